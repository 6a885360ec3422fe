// The picture's place in a window of another size: the fit on the screens players have, pointer
// positions mapped both ways through it, and a window kept to the usable area of its display.
#include "ShellPicturePlace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace {

struct ScreenCase {
    int mWidth;
    int mHeight;
    int mPlace[4];  // left, top, width, height
};

// The game's 1024 x 768 picture on each: bands beside it on wide screens, above and below on tall
// ones, none where only the scale differs.
const ScreenCase kScreens[] = {
    {800, 600, {0, 0, 800, 600}},     {1024, 600, {112, 0, 800, 600}},    {1280, 720, {160, 0, 960, 720}},
    {1280, 1024, {0, 32, 1280, 960}}, {1920, 1080, {240, 0, 1440, 1080}}, {2048, 1536, {0, 0, 2048, 1536}},
    {1366, 768, {171, 0, 1024, 768}},
};

TEST(ShellPicturePlace, FitsThePictureCentredAtTheLargestScaleThatKeepsItsAspect)
{
    for (const ScreenCase& screen : kScreens) {
        SCOPED_TRACE(std::to_string(screen.mWidth) + "x" + std::to_string(screen.mHeight));
        const ShellPicturePlace place(1024, 768, screen.mWidth, screen.mHeight);
        EXPECT_EQ(place.GetLeft(), screen.mPlace[0]);
        EXPECT_EQ(place.GetTop(), screen.mPlace[1]);
        EXPECT_EQ(place.GetWidth(), screen.mPlace[2]);
        EXPECT_EQ(place.GetHeight(), screen.mPlace[3]);
        EXPECT_EQ(place.GetBottomUp(), screen.mHeight - screen.mPlace[1] - screen.mPlace[3]);
        EXPECT_FALSE(place.IsWholeWindow());
    }
    // The game's own size is drawn as it is; so is nothing at all.
    EXPECT_TRUE(ShellPicturePlace(1024, 768, 1024, 768).IsWholeWindow());
    EXPECT_TRUE(ShellPicturePlace().IsWholeWindow());
    EXPECT_TRUE(ShellPicturePlace(0, 768, 1920, 1080).IsWholeWindow());
}

TEST(ShellPicturePlace, PointerPositionsGoThroughTheSameScaleAndOffsetBothWays)
{
    for (const ScreenCase& screen : kScreens) {
        SCOPED_TRACE(std::to_string(screen.mWidth) + "x" + std::to_string(screen.mHeight));
        const ShellPicturePlace place(1024, 768, screen.mWidth, screen.mHeight);
        const int left = screen.mPlace[0], top = screen.mPlace[1];
        const int right = left + screen.mPlace[2] - 1, bottom = top + screen.mPlace[3] - 1;
        const struct {
            float mX, mY;
            float mPictureX, mPictureY;
            bool mbBand;
        } points[] = {
            {float(left), float(top), 0, 0, false},
            {float(right), float(bottom), 1023, 767, false},
            {left + screen.mPlace[2] / 2.0f, top + screen.mPlace[3] / 2.0f, 512, 384, false},
            // The window's corners, in the bands where there are bands, at the picture's edges.
            {0, 0, 0, 0, left > 0 || top > 0},
            {float(screen.mWidth - 1), float(screen.mHeight - 1), 1023, 767, left > 0 || top > 0},
            {float(screen.mWidth - 1), 0, 1023, 0, left > 0 || top > 0},
        };
        for (const auto& point : points) {
            float x = point.mX, y = point.mY;
            EXPECT_EQ(place.IsInBand(x, y), point.mbBand) << x << "," << y;
            place.WindowToPicture(x, y);
            EXPECT_EQ(std::make_pair(x, y), std::make_pair(point.mPictureX, point.mPictureY))
                << point.mX << "," << point.mY;
        }
        // A picture pixel goes to a window pixel that shows it: the window's pixel comes back as
        // the same picture pixel wherever the picture is shown at least its size, and within the
        // scale's reach where it is shown smaller.
        const int slack = screen.mPlace[2] < 1024 ? 1 : 0;
        for (const auto& pixel : {std::make_pair(0, 0), std::make_pair(1023, 767), std::make_pair(10, 10),
                                  std::make_pair(700, 360), std::make_pair(333, 555)}) {
            int wx = pixel.first, wy = pixel.second;
            place.PictureToWindow(wx, wy);
            EXPECT_FALSE(place.IsInBand(float(wx), float(wy))) << wx << "," << wy;
            float x = float(wx), y = float(wy);
            place.WindowToPicture(x, y);
            EXPECT_NEAR(x, pixel.first, slack) << pixel.first;
            EXPECT_NEAR(y, pixel.second, slack) << pixel.second;
        }
        // Placing the pointer outside the picture puts it at the picture's edge.
        int wx = -40, wy = 5000, edgeX = 0, edgeY = 767;
        place.PictureToWindow(wx, wy);
        place.PictureToWindow(edgeX, edgeY);
        EXPECT_EQ(std::make_pair(wx, wy), std::make_pair(edgeX, edgeY));
        EXPECT_LE(std::abs(edgeX - left) + std::abs(edgeY - bottom), 2);
    }
}

// A point pushed into the band right of or below the picture goes as far inside the picture as
// what is drawn beside it reaches (the game's arrow: 25 right, 23 down), so that it shows whole;
// the left and top bands keep the edge, where the arrow, drawn right of and below, shows already.
TEST(ShellPicturePlace, BandsRightAndBelowKeepTheArrowsReachInside)
{
    const ShellPicturePlace wide(1024, 768, 1920, 1080);  // bands left and right
    const ShellPicturePlace tall(1024, 768, 1280, 1024);  // bands above and below
    const struct {
        const ShellPicturePlace* mpPlace;
        float mX, mY;
        float mPictureX, mPictureY;
    } points[] = {
        {&wide, 1900, 540, 999, 384},   {&wide, 10, 540, 0, 384}, {&wide, 1679, 540, 1023, 384},
        {&tall, 640, 1010, 512, 745},   {&tall, 640, 10, 512, 0}, {&tall, 640, 991, 512, 767},
        {&tall, 1279, 1023, 1023, 745},
    };
    for (const auto& point : points) {
        float x = point.mX, y = point.mY;
        point.mpPlace->WindowToPicture(x, y, 25.0f, 23.0f);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(point.mPictureX, point.mPictureY))
            << point.mX << "," << point.mY;
    }
    // A reach wider than the picture leaves the point at its left or top edge.
    float x = 1900, y = 540;
    wide.WindowToPicture(x, y, 5000.0f, 0.0f);
    EXPECT_EQ(x, 0.0f);
}

TEST(ShellPicturePlace, ThePlaceOfNothingLeavesPointsAsTheyAre)
{
    const ShellPicturePlace nothing;
    float x = -3.0f, y = 2000.0f;
    nothing.WindowToPicture(x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(-3.0f, 2000.0f));
    int wx = 5, wy = 6;
    nothing.PictureToWindow(wx, wy);
    EXPECT_EQ(std::make_pair(wx, wy), std::make_pair(5, 6));
    EXPECT_FALSE(nothing.IsInBand(-3.0f, 2000.0f));
}

// A window of the game's 1024 x 768 picture, asked for at (100, 100), on displays players have,
// with the frame window managers add (openbox: a title bar of 20, borders of 1).
TEST(ShellPlaceWindow, KeepsTheFramedWindowWhollyInTheUsableArea)
{
    const int openbox[4] = {20, 1, 1, 1};  // top, left, bottom, right
    const int none[4] = {0, 0, 0, 0};
    const struct {
        const char* mName;
        int mUsable[4];  // x, y, width, height
        const int* mpFrame;
        ShellWindowPlace mPlace;
    } cases[] = {
        // Too large: the largest window of the picture's shape, centred in the room the frame leaves.
        {"1280x720", {0, 0, 1280, 720}, openbox, {174, 20, 932, 699}},
        {"1024x768", {0, 0, 1024, 768}, openbox, {14, 20, 996, 747}},
        {"1366x768 above a panel of 32", {0, 0, 1366, 736}, openbox, {206, 20, 953, 715}},
        // It fits where it is: nothing changes.
        {"1920x1080", {0, 0, 1920, 1080}, openbox, {100, 100, 1024, 768}},
        {"1280x1024 without a window manager", {0, 0, 1280, 1024}, none, {100, 100, 1024, 768}},
        // It fits, but not where it is: it moves the least that puts it wholly inside.
        {"1024x768 without a window manager", {0, 0, 1024, 768}, none, {0, 0, 1024, 768}},
        {"1100x900", {0, 0, 1100, 900}, openbox, {75, 100, 1024, 768}},
        {"right of a dock of 48, on the second screen", {1968, 0, 1872, 1080}, openbox, {1969, 100, 1024, 768}},
        // No room at all: left alone.
        {"a usable area the frame fills", {0, 0, 2, 21}, openbox, {100, 100, 1024, 768}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        const ShellWindowPlace place = ShellPlaceWindow(1024, 768, 100, 100, c.mUsable, c.mpFrame);
        EXPECT_EQ(place.mX, c.mPlace.mX);
        EXPECT_EQ(place.mY, c.mPlace.mY);
        EXPECT_EQ(place.mWidth, c.mPlace.mWidth);
        EXPECT_EQ(place.mHeight, c.mPlace.mHeight);
        if (c.mUsable[2] > 2) {
            // The frame lies wholly in the usable area.
            EXPECT_GE(place.mX - c.mpFrame[1], c.mUsable[0]);
            EXPECT_GE(place.mY - c.mpFrame[0], c.mUsable[1]);
            EXPECT_LE(place.mX + place.mWidth + c.mpFrame[3], c.mUsable[0] + c.mUsable[2]);
            EXPECT_LE(place.mY + place.mHeight + c.mpFrame[2], c.mUsable[1] + c.mUsable[3]);
        }
    }
}

// In a window made smaller than the picture, the picture fills it, and the pointer goes both ways
// through the scale.
TEST(ShellPicturePlace, AWindowSmallerThanThePictureShowsItWhole)
{
    const ShellPicturePlace place(1024, 768, 932, 699);
    EXPECT_FALSE(place.IsWholeWindow());
    EXPECT_EQ(place.GetLeft(), 0);
    EXPECT_EQ(place.GetTop(), 0);
    EXPECT_EQ(place.GetWidth(), 932);
    EXPECT_EQ(place.GetHeight(), 699);
    const struct {
        float mX, mY;
        float mPictureX, mPictureY;
    } points[] = {{0, 0, 0, 0}, {931, 698, 1023, 767}, {466, 349, 512, 384}, {100, 600, 110, 659}};
    for (const auto& point : points) {
        float x = point.mX, y = point.mY;
        EXPECT_FALSE(place.IsInBand(x, y));
        place.WindowToPicture(x, y);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(point.mPictureX, point.mPictureY))
            << point.mX << "," << point.mY;
        int wx = int(point.mPictureX), wy = int(point.mPictureY);
        place.PictureToWindow(wx, wy);
        EXPECT_EQ(std::make_pair(wx, wy), std::make_pair(int(point.mX), int(point.mY))) << point.mX << "," << point.mY;
    }
}

}  // namespace
