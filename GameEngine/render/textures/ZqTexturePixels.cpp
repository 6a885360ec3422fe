// Reads and overlap tests on a texture's pixel copy in main memory.
//
// TestCollision walks the overlap of two rectangles in fixed point, 1024 units to a pixel. Every
// fixed-point value is 64-bit and taken from its float only when it lies within its texture, and
// every pixel index is held inside its texture, so no input converts out of range. A step that
// truncates to 0 becomes 1, so each loop ends; with finite ratios a row then takes at most about
// four samples per pixel of a or one per pixel of b.

#include "core/math/Vector.h"
#include "render/textures/ZqTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kFixedShift = 10;
constexpr int64_t kFixedOne = int64_t(1) << kFixedShift;

bool HasPixels(const ZqTexture& texture)
{
    return texture.mPixelsWidth > 0 && texture.mPixelsHeight > 0 &&
           int64_t(texture.mPixels.mSize) >= int64_t(texture.mPixelsWidth) * texture.mPixelsHeight;
}

// The pixel under fixed-point coordinates, held inside the copy.
bool Solid(const ZqTexture& texture, int64_t x, int64_t y)
{
    const int64_t column = std::clamp<int64_t>(x >> kFixedShift, 0, texture.mPixelsWidth - 1);
    const int64_t row = std::clamp<int64_t>(y >> kFixedShift, 0, texture.mPixelsHeight - 1);
    return texture.mPixels[int(row * texture.mPixelsWidth + column)].a != 0;
}

// A fixed-point value truncated toward zero and held within 0..limit (NaN gives 0).
int64_t Fixed(float value, int64_t limit)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= float(limit))
        return limit;
    return int64_t(value);
}

// The finer texture of an axis steps a quarter pixel, the coarser one by the ratio of the two.
void Steps(float ratioA, float ratioB, int64_t& stepA, int64_t& stepB)
{
    if (ratioA > ratioB) {
        stepA = kFixedOne / 4;
        stepB = std::max<int64_t>(Fixed(ratioB / ratioA * float(kFixedOne), kFixedOne), 1);
    } else {
        stepA = std::max<int64_t>(Fixed(ratioA / ratioB * float(kFixedOne), kFixedOne), 1);
        stepB = kFixedOne / 4;
    }
}

}  // namespace

Color8 ZqTexture::GetPixel(float u, float v) const
{
    const Color8 none = {0, 0, 0, 0};
    if (!HasPixels(*this))
        return none;
    const float x = u * float(mPixelsWidth);
    const float y = v * float(mPixelsHeight);
    // Truncation toward zero keeps (-1, width) inside; NaN fails both tests.
    if (!(x > -1.0f && x < float(mPixelsWidth)) || !(y > -1.0f && y < float(mPixelsHeight)))
        return none;
    const int64_t column = std::min<int64_t>(int64_t(x), mPixelsWidth - 1);
    const int64_t row = std::min<int64_t>(int64_t(y), mPixelsHeight - 1);
    return mPixels[int(row * mPixelsWidth + column)];
}

int ZqTexture::TestCollision(const ZqTexture& a, const Vector2& posA, const Vector2& sizeA, const ZqTexture& b,
                             const Vector2& posB, const Vector2& sizeB)
{
    if (!HasPixels(a) || !HasPixels(b))
        return 0;
    for (float value : {posA.x, posA.y, sizeA.x, sizeA.y, posB.x, posB.y, sizeB.x, sizeB.y})
        if (!std::isfinite(value))
            return 0;
    if (!(sizeA.x > 0.0f && sizeA.y > 0.0f && sizeB.x > 0.0f && sizeB.y > 0.0f))
        return 0;
    // Rectangles that only touch overlap.
    if (posA.x > posB.x + sizeB.x || posB.x > posA.x + sizeA.x || posA.y > posB.y + sizeB.y ||
        posB.y > posA.y + sizeA.y)
        return 0;

    // Pixels per unit of the plane.
    const float rAx = float(a.mPixelsWidth) / sizeA.x;
    const float rBx = float(b.mPixelsWidth) / sizeB.x;
    const float rAy = float(a.mPixelsHeight) / sizeA.y;
    const float rBy = float(b.mPixelsHeight) / sizeB.y;
    if (!std::isfinite(rAx) || !std::isfinite(rBx) || !std::isfinite(rAy) || !std::isfinite(rBy))
        return 0;
    int64_t stepAx, stepBx, stepAy, stepBy;
    Steps(rAx, rBx, stepAx, stepBx);
    Steps(rAy, rBy, stepAy, stepBy);

    const float x0 = std::max(posA.x, posB.x);
    const float x1 = std::min(posA.x + sizeA.x, posB.x + sizeB.x);
    const float y0 = std::max(posA.y, posB.y);
    const float y1 = std::min(posA.y + sizeA.y, posB.y + sizeB.y);
    const float one = float(kFixedOne);
    const int64_t aWidth = int64_t(a.mPixelsWidth) * kFixedOne;
    const int64_t aHeight = int64_t(a.mPixelsHeight) * kFixedOne;
    const int64_t bWidth = int64_t(b.mPixelsWidth) * kFixedOne;
    const int64_t bHeight = int64_t(b.mPixelsHeight) * kFixedOne;
    const int64_t ax0 = Fixed((x0 - posA.x) * rAx * one, aWidth);
    const int64_t bx0 = Fixed((x0 - posB.x) * rBx * one, bWidth);
    const int64_t axEnd = Fixed((x1 - posA.x) * rAx * one, aWidth);
    const int64_t ay0 = Fixed((y0 - posA.y) * rAy * one, aHeight);
    const int64_t by0 = Fixed((y0 - posB.y) * rBy * one, bHeight);
    const int64_t ayEnd = Fixed((y1 - posA.y) * rAy * one, aHeight);
    const int64_t bxLast = bWidth - kFixedOne;
    const int64_t byLast = bHeight - kFixedOne;

    int64_t count = 0;
    for (int64_t ay = ay0, by = by0; ay < ayEnd; ay += stepAy, by = std::min(by + stepBy, byLast))
        for (int64_t ax = ax0, bx = bx0; ax < axEnd; ax += stepAx, bx = std::min(bx + stepBx, bxLast))
            if (Solid(a, ax, ay) && Solid(b, bx, by))
                ++count;
    return int(std::min<int64_t>(count, INT32_MAX));
}

unsigned ZqTexture::TestCollision2(const ZqTexture& a, const ZqTexture& b, const Vector2& offset, float scale)
{
    if (!HasPixels(a) || !HasPixels(b))
        return 0;
    // Rows and columns are checked against a before they become integers (NaN fails the checks).
    const double rowOffset = std::trunc(double(offset.y));
    unsigned count = 0;
    for (int i = 0; i < b.mPixelsHeight; ++i) {
        const double y = rowOffset + std::trunc(double(float(i) * scale));
        if (!(y >= 0.0 && y <= double(a.mPixelsHeight - 1)))
            continue;
        const int64_t rowA = int64_t(y) * a.mPixelsWidth;
        const int64_t rowB = int64_t(i) * b.mPixelsWidth;
        for (int j = 0; j < b.mPixelsWidth; ++j) {
            const float x = float(j) * scale + offset.x;
            if (!(x > -1.0f && x < float(a.mPixelsWidth)))
                continue;
            const int64_t column = std::min<int64_t>(int64_t(x), a.mPixelsWidth - 1);
            if (a.mPixels[int(rowA + column)].a != 0 && b.mPixels[int(rowB + j)].a != 0)
                ++count;
        }
    }
    return count;
}
