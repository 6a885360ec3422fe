// Display modes, window and full-screen sizes, and the forced content aspect ratio with its
// letter- or pillar-box viewport and bars.

#include "Platforms/Linux/RenderDeviceGL.h"
#include "core/containers/DCArray.h"
#include "engine/GameEngine.h"
#include "meta/props/PropertySet.h"
#include "render/device/RenderDevice.h"

#include <algorithm>

namespace {

// Sizes count as equal when the squared length of their difference is under 1e-6, so float noise
// from conversions or stored preferences does not make two equal sizes look different.
bool SameDisplaySize(const Vector2& a, const Vector2& b) { return (a - b).LengthSquared() < 1e-6f; }

// trunc() of a product that may be negative, as a non-negative int.
int TruncNonNegative(float value) { return value > 0.0f ? int(value) : 0; }

}  // namespace

// Keeps only modes at the current bit depth that are safe for hardware and not stretched, and
// keeps one entry per width and height with the highest refresh rate. For example, 1920x1080 at 60
// and at 75 leave only the 75 entry. A mode that matches a kept entry in both size and refresh
// rate is appended again; GetDisplayResolutions later removes repeats by size.
std::vector<RenderDeviceGL_DisplayMode>
RenderDevice::FilterDisplayModes(const std::vector<RenderDeviceGL_DisplayMode>& available, long currentBits)
{
    std::vector<RenderDeviceGL_DisplayMode> useful;
    for (const RenderDeviceGL_DisplayMode& mode : available) {
        if (mode.mBitsPerPixel != currentBits || !mode.mbSafeForHardware || mode.mbStretched)
            continue;
        // Set when the mode has replaced a kept entry or lost to one. It stays false when no entry
        // of that size exists yet, or when the refresh rates are equal.
        bool placed = false;
        for (RenderDeviceGL_DisplayMode& entry : useful) {
            if (entry.mWidth != mode.mWidth || entry.mHeight != mode.mHeight)
                continue;
            if (entry.mRefreshRate < mode.mRefreshRate) {
                entry = mode;
                placed = true;
                break;
            }
            if (entry.mRefreshRate > mode.mRefreshRate) {
                placed = true;  // dropped
                break;
            }
        }
        if (!placed)
            useful.push_back(mode);
    }
    // stable_sort keeps the scan order for modes that CompareModes ranks equal.
    std::stable_sort(useful.begin(), useful.end(), &CompareModes);
    return useful;
}

// Orders modes by pixel count, then bit depth, then refresh rate, all ascending. The product is
// taken in long long so large sizes cannot overflow int. For example, 1600x900 (1440000 pixels)
// sorts between 1280x1024 (1310720) and 1920x1080 (2073600).
bool RenderDevice::CompareModes(const RenderDeviceGL_DisplayMode& a, const RenderDeviceGL_DisplayMode& b)
{
    const long long pixelsA = (long long)a.mWidth * a.mHeight;
    const long long pixelsB = (long long)b.mWidth * b.mHeight;
    if (pixelsA != pixelsB)
        return pixelsA < pixelsB;
    if (a.mBitsPerPixel != b.mBitsPerPixel)
        return a.mBitsPerPixel < b.mBitsPerPixel;
    return a.mRefreshRate < b.mRefreshRate;
}

// Returns an empty list when the mode query fails. Otherwise it filters against the bit depth that
// the query reports.
std::vector<RenderDeviceGL_DisplayMode> RenderDevice::GSCGDisplayAvailableModesUsefulForOpenGL(int display)
{
    std::vector<RenderDeviceGL_DisplayMode> available;
    long currentBits = 0;
    if (!RenderDeviceGL_GetDisplayModes(display, available, currentBits))
        return {};
    return FilterDisplayModes(available, currentBits);
}

// Appends the sizes of display 0 in the sorted order from FilterDisplayModes. It does not clear
// the array first, so a size already present, from this call or from before it, is not added
// twice.
void RenderDevice::GetDisplayResolutions(DCArray<Vector2>& resolutions)
{
    for (const RenderDeviceGL_DisplayMode& mode : GSCGDisplayAvailableModesUsefulForOpenGL(0)) {
        const Vector2 size(float(mode.mWidth), float(mode.mHeight));
        bool known = false;
        for (int i = 0; i < resolutions.mSize && !known; ++i)
            known = SameDisplaySize(resolutions[i], size);
        if (!known)
            resolutions.Push_Back(size);
    }
}

// Reads the stored preference rather than mbWindowed. It returns false when there is no preference
// set or the key yields no value.
bool RenderDevice::Windowed()
{
    PropertySet* prefs = GameEngine::GetPreferencesSet();
    const bool* windowed = prefs ? prefs->GetKeyValue<bool>("Windowed", true) : nullptr;
    return windowed ? *windowed : false;
}

// Flips only the in-memory flag and optionally persists it. Unlike the size setters, it neither
// marks the device for reinitialisation nor touches the context.
void RenderDevice::ToggleWindowed(bool store)
{
    mbWindowed = !mbWindowed;
    PropertySet* prefs = GameEngine::GetPreferencesSet();
    if (prefs && store)
        prefs->SetKeyValue<bool>("Windowed", mbWindowed);
}

// An unchanged size returns early, so the device is not rebuilt. A real change is stored and
// persisted, then the device is flagged for reinitialisation and the context is marked not ready.
void RenderDevice::SetWindowSize(const Vector2& size)
{
    if (SameDisplaySize(size, mWindowSize))
        return;
    mWindowSize = size;
    if (PropertySet* prefs = GameEngine::GetPreferencesSet())
        prefs->SetKeyValue<Vector2>("Window Size", size);
    mbReInitializeDevice = true;
    RenderDeviceGL_ObjC_SetContextReady(false);
}

// Same sequence as SetWindowSize, applied to the full-screen size and its preference key.
void RenderDevice::SetFullScreenSize(const Vector2& size)
{
    if (SameDisplaySize(size, mFullScreenSize))
        return;
    mFullScreenSize = size;
    if (PropertySet* prefs = GameEngine::GetPreferencesSet())
        prefs->SetKeyValue<Vector2>("Fullscreen Size", size);
    mbReInitializeDevice = true;
    RenderDeviceGL_ObjC_SetContextReady(false);
}

float RenderDevice::GetGameContentAspectRatio()
{
    return sbForceAspectRatio ? sfGameContentAspectRatio : GetCurrentAspectRatio();
}

// A target wider than the content ratio gets a full-height, horizontally centred viewport (pillar
// box); otherwise it gets a full-width, vertically centred one (letter box). For 2560x1080 at
// 16:9, w=1920 and x=320. For 1920x1200, h=1080 and y=60.
void RenderDevice::Compute_ForcedAspectRatio_Viewport(int width, int height, int& x, int& y, int& w, int& h)
{
    const float ratio = GetGameContentAspectRatio();
    if (float(width) / float(height) > ratio) {
        h = height;
        w = TruncNonNegative(float(height) * ratio);
        x = (width - w) / 2;
        y = 0;
    } else {
        w = width;
        h = TruncNonNegative(float(width) * (1.0f / ratio));
        x = 0;
        y = (height - h) / 2;
    }
}

namespace {

// Fills in one horizontal bar of a letter box. It returns false for the pillar-box case and for
// bars of 0 or 1 rows. When it returns false at the bar-height check, w and h have already been
// written.
bool LetterBoxBar(int width, int height, bool up, int& x, int& y, int& w, int& h)
{
    const float ratio = RenderDevice::GetGameContentAspectRatio();
    if (float(width) / float(height) > ratio)
        return false;
    w = width;
    // The bar is half of the height left over after the content. For 1920x1200 at 16:9 this is
    // (1200-1080)/2 = 60, so the bottom bar starts at y=1140.
    const int bar = (height - TruncNonNegative(float(width) * (1.0f / ratio))) / 2;
    h = bar;
    if (bar == 0 || bar == 1)
        return false;
    x = 0;
    y = up ? 0 : height - bar;
    return true;
}

}  // namespace

bool RenderDevice::ComputeLetterBoxViewportUP(int width, int height, int& x, int& y, int& w, int& h)
{
    return LetterBoxBar(width, height, true, x, y, w, h);
}

bool RenderDevice::ComputeLetterBoxViewportDown(int width, int height, int& x, int& y, int& w, int& h)
{
    return LetterBoxBar(width, height, false, x, y, w, h);
}

// The depth range is always 0 to 1. Both the forced ratio and m16By9RenderingEnabled are needed
// for the boxed viewport; otherwise the viewport covers the whole target.
void RenderDevice::ComputeAdjustedViewport(unsigned width, unsigned height, ZqRenderViewport& viewport)
{
    viewport.mMinZ = 0.0f;
    viewport.mMaxZ = 1.0f;
    if (sbForceAspectRatio && m16By9RenderingEnabled) {
        Compute_ForcedAspectRatio_Viewport(int(width), int(height), viewport.mX, viewport.mY, viewport.mWidth,
                                           viewport.mHeight);
    } else {
        viewport.mX = 0;
        viewport.mY = 0;
        viewport.mWidth = int(width);
        viewport.mHeight = int(height);
    }
}

// Paints the top and bottom bars opaque black whenever the ratio is forced; it does not check
// m16By9RenderingEnabled. Pillar-box side bars are never cleared here.
void RenderDevice::ClearLetterBoxes()
{
    if (!sbForceAspectRatio)
        return;
    // SetCurrentViewport changes the active viewport for each bar, so the caller's viewport is
    // copied first and restored at the end.
    const ZqRenderViewport saved = mViewport;
    unsigned long width = 0;
    unsigned long height = 0;
    GetBackBufferResolution(width, height);
    int up[4];
    int down[4];
    // Both bars come from the same size and ratio, so they succeed or fail together. On failure
    // nothing is drawn and the viewport is left untouched.
    if (!ComputeLetterBoxViewportUP(int(width), int(height), up[0], up[1], up[2], up[3]) ||
        !ComputeLetterBoxViewportDown(int(width), int(height), down[0], down[1], down[2], down[3]))
        return;
    for (const int* bar : {up, down}) {
        SetCurrentViewport(bar[0], bar[1], bar[2], bar[3], 0.0f, 1.0f);
        ClearColor(false, Color(0.0f, 0.0f, 0.0f, 1.0f));
    }
    SetCurrentViewport(saved);
}
