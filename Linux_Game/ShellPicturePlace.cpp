/*
 * Fits a picture into a window by the largest scale that keeps its aspect, centres it, and maps
 * points both ways through that one rectangle; ShellPlaceWindow reuses the same fit to shrink a
 * window too large for the usable area. A default or refused place keeps mPicture[0] at 0, which
 * every mapping checks first, leaving points as they are.
 */
#include "ShellPicturePlace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

ShellPicturePlace::ShellPicturePlace(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight)
{
    if (pictureWidth < 1 || pictureHeight < 1 || windowWidth < 1 || windowHeight < 1)
        return;
    mPicture[0] = pictureWidth;
    mPicture[1] = pictureHeight;
    mWindowWidth = windowWidth;
    mWindowHeight = windowHeight;
    // The side that meets the window's first decides the scale; the other is rounded to the pixel.
    const int64_t pw = pictureWidth, ph = pictureHeight, ww = windowWidth, wh = windowHeight;
    // Cross-multiplied in 64 bits so large sizes cannot overflow: a 1920x1080 picture in a
    // 1280x1024 window gives 1382400 <= 1966080, so the width fills and the height is
    // (1080*1280+960)/1920 = 720, leaving mTop = (1024-720)/2 = 152.
    if (ww * ph <= wh * pw) {
        mWidth = windowWidth;
        mHeight = int(std::max<int64_t>(1, (ph * ww + pw / 2) / pw));
    } else {
        mHeight = windowHeight;
        mWidth = int(std::max<int64_t>(1, (pw * wh + ph / 2) / ph));
    }
    mLeft = (windowWidth - mWidth) / 2;
    mTop = (windowHeight - mHeight) / 2;
}

bool ShellPicturePlace::IsWholeWindow() const
{
    return mPicture[0] == 0 || (mPicture[0] == mWindowWidth && mPicture[1] == mWindowHeight);
}

bool ShellPicturePlace::IsInBand(float x, float y) const
{
    if (mPicture[0] == 0)
        return false;
    return x < float(mLeft) || x >= float(mLeft + mWidth) || y < float(mTop) || y >= float(mTop + mHeight);
}

void ShellPicturePlace::WindowToPicture(float& x, float& y, float reachRight, float reachDown) const
{
    if (mPicture[0] == 0)
        return;
    const auto map = [](float at, int start, int shown, int size, float reach) {
        // The point's pixel centre is scaled and floored. At or right of the shown edge it is
        // instead pulled the reach inside: size 640 with reach 32 gives 608, so the arrow's 32
        // pixels stay on the picture; the clamp then keeps 0..size-1.
        double pixel = std::floor((double(at) - start + 0.5) * size / shown);
        if (at >= float(start + shown))
            pixel = std::floor(size - std::max(double(reach), 1.0));
        return float(std::min(std::max(pixel, 0.0), double(size - 1)));
    };
    x = map(x, mLeft, mWidth, mPicture[0], reachRight);
    y = map(y, mTop, mHeight, mPicture[1], reachDown);
}

void ShellPicturePlace::PictureToWindow(int& x, int& y) const
{
    if (mPicture[0] == 0)
        return;
    const auto map = [](int at, int start, int shown, int size) {
        const int pixel = std::min(std::max(at, 0), size - 1);
        // The clamped pixel's centre scaled to the shown size: picture 640 shown as 1280 from
        // start 0 maps pixel 10 to floor(10.5*2) = 21.
        return start + int(std::floor((pixel + 0.5) * shown / size));
    };
    x = map(x, mLeft, mWidth, mPicture[0]);
    y = map(y, mTop, mHeight, mPicture[1]);
}

ShellWindowPlace ShellPlaceWindow(int pictureWidth, int pictureHeight, int x, int y, const int usable[4],
                                  const int frame[4])
{
    ShellWindowPlace place;
    place.mX = x;
    place.mY = y;
    place.mWidth = pictureWidth;
    place.mHeight = pictureHeight;
    // The room inside the usable area once the frame is taken off, from its top-left corner.
    const int roomX = usable[0] + frame[1], roomY = usable[1] + frame[0];
    const int roomWidth = usable[2] - frame[1] - frame[3], roomHeight = usable[3] - frame[0] - frame[2];
    if (pictureWidth < 1 || pictureHeight < 1 || roomWidth < 1 || roomHeight < 1)
        return place;
    // Too large either way: the picture's shape is fitted into the room and centred there, and the
    // requested position is dropped.
    if (pictureWidth > roomWidth || pictureHeight > roomHeight) {
        const ShellPicturePlace fitted(pictureWidth, pictureHeight, roomWidth, roomHeight);
        place.mWidth = fitted.GetWidth();
        place.mHeight = fitted.GetHeight();
        place.mX = roomX + fitted.GetLeft();
        place.mY = roomY + fitted.GetTop();
        return place;
    }
    // It fits, so clamping to the room moves it the least; the upper bound never falls below roomX
    // because the picture is no larger than the room.
    place.mX = std::min(std::max(x, roomX), roomX + roomWidth - pictureWidth);
    place.mY = std::min(std::max(y, roomY), roomY + roomHeight - pictureHeight);
    return place;
}
