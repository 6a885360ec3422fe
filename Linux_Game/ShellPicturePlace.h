#pragma once
// Where the game's picture lies in a window whose size is not the picture's (full screen on a display
// without the game's mode, or a window made smaller to fit a small screen): scaled by the largest
// factor that keeps its aspect, centred, with bands beside it. Pointer positions go both ways through the same scale
// and offset; a window pixel maps to the picture pixel under its centre, and a picture pixel back to the window pixel
// under its centre. Window pixels count from the window's top-left corner, as the window system's do.

class ShellPicturePlace {
public:
    // The place of nothing: every mapping leaves its point as it is.
    ShellPicturePlace() = default;
    // The picture of `pictureWidth` x `pictureHeight` fitted into the window. Sizes below 1 give
    // the place of nothing.
    ShellPicturePlace(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight);

    // Whether the picture fills the window as it is (same size, or nothing to place): it is drawn
    // straight into the window, without a copy.
    bool IsWholeWindow() const;

    // The picture's rectangle in the window's pixels.
    int GetLeft() const { return mLeft; }
    int GetTop() const { return mTop; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    // The same rectangle's bottom row counted from the window's bottom, OpenGL's origin.
    int GetBottomUp() const { return mWindowHeight - mTop - mHeight; }

    // Whether a window point lies in the bands beside the picture.
    bool IsInBand(float x, float y) const;
    // A window point to the picture's pixels. A point in the bands goes to the nearest pixel of
    // the picture's edge; right of the picture `reachRight` pixels inside its right edge, below it
    // `reachDown` inside its bottom, so that what is drawn that far right of and below the point
    // (the game's arrow) shows whole.
    void WindowToPicture(float& x, float& y, float reachRight = 0.0f, float reachDown = 0.0f) const;
    // A picture point (clamped to the picture) to the window pixel that shows it.
    void PictureToWindow(int& x, int& y) const;

private:
    int mPicture[2] = {0, 0};
    int mWindowWidth = 0;
    int mWindowHeight = 0;
    int mLeft = 0;
    int mTop = 0;
    int mWidth = 0;
    int mHeight = 0;
};

// A window showing a picture on a display: its place and size in the display's pixels, counted as
// the window system counts a window's (the inside, without the frame the window manager adds).
struct ShellWindowPlace {
    int mX = 0;
    int mY = 0;
    int mWidth = 0;
    int mHeight = 0;
};

// Where a window of the picture's size at (x, y) goes so that it shows on a display whose usable
// area (without panels and docks) is `usable` (x, y, width, height), with a frame of `frame` pixels
// (top, left, bottom, right) around it. Where the framed window fits at its place it stays as it
// is; where it fits elsewhere it moves the least that puts it wholly inside; where it is too large
// it takes the largest size of the picture's shape that fits, centred in the usable area. A usable
// area too small for any window leaves the window as it is.
ShellWindowPlace ShellPlaceWindow(int pictureWidth, int pictureHeight, int x, int y, const int usable[4],
                                  const int frame[4]);
