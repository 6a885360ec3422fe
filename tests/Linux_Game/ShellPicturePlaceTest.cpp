// The picture's place in a full-screen window of another size: the fit on the screens players have,
// and pointer positions mapped both ways through it.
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

}  // namespace
