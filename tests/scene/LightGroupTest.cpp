// Light-group searches on a table of layouts, and the group's change counting. The expected picks
// come from tools/fixtures/light_model.py, a brute-force model of the search rules (every usable
// light's range-adjusted distance in float32, then a stable sort under the start limit), which
// shares nothing with the engine; the block between its BEGIN and END lines is its output,
// verbatim (tools/ci/check_fixtures.sh compares them).

#include "LightTestHelpers.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// One light of a layout, turned into LightKeys field by field in Build. The golden table fills it
// by position, so the field order here must match the order the table's rows are written in, or
// values land in the wrong keys without any compile error. type goes to LightKeys::type as it
// stands.
struct LightSpec {
    int type;
    float position[3];
    bool on;
    float intensity, dimmer;
    float color[4];
    bool dynamic;
    float minDistance, maxDistance;
};

// One search case. lights are created in table order; members are indexes into lights, given to
// AddLight in this order, and may repeat a light. The expected fields are also indexes into
// lights, with -1 for no light.
struct SearchCase {
    const char* name;
    std::vector<LightSpec> lights;
    // Indexes into lights in the order the group receives them; every entry must be below
    // lights.size(), because Build indexes with them unchecked.
    std::vector<int> members;
    // The point every search of the case is asked about.
    float query[3];
    // Only the three-point search takes a radius.
    float radius;
    // useRanges goes to the two- and three-point searches, dynamicOnly to those and the
    // directional one; the ambient search takes neither.
    bool useRanges, dynamicOnly;
    // Expected index from FindDirectionalLight, or -1.
    int directional;
    // Expected first and second from FindLight2PointLights.
    int two[2];
    // Expected three outputs of FindLight3PointLights, in the order the call fills them.
    int three[3];
    // Expected index from FindLightLocalAmbient, which gets only the point.
    int ambient;
};

// clang-format off
// BEGIN light search golden (tools/fixtures/light_model.py --search)
const SearchCase kSearchCases[] = {
    {"directional limit",
     {{0, {0.0f, 0.0f, 1000999.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {0, {0.0f, 0.0f, 1001001.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {1, {0.0f, 0.0f, 9999990.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {1, {0.0f, 0.0f, 10000002.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f}},
     {1, 0, 3, 2}, {0.0f, 0.0f, 0.0f}, 0.0f, false, false,
     0, {2, -1}, {2, -1, -1}, -1},
    {"only beyond the directional limit",
     {{0, {0.0f, 0.0f, 1001001.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f}},
     {0}, {0.0f, 0.0f, 0.0f}, 0.0f, false, false,
     -1, {-1, -1}, {-1, -1, -1}, -1},
    {"opaque black is unusable, clear black is not",
     {{1, {1.0f, 0.0f, 0.0f}, true, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 1.0f, 2.0f},
      {1, {2.0f, 0.0f, 0.0f}, true, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, false, 1.0f, 2.0f},
      {0, {0.0f, 0.0f, 5.0f}, true, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 1.0f, 2.0f}},
     {0, 1, 2}, {0.0f, 0.0f, 0.0f}, 0.0f, false, false,
     -1, {1, -1}, {1, -1, -1}, -1},
    {"off, unlit and dimmed lights are skipped",
     {{1, {1.0f, 0.0f, 0.0f}, false, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {1, {2.0f, 0.0f, 0.0f}, true, 0.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {1, {3.0f, 0.0f, 0.0f}, true, 1.0f, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {1, {4.0f, 0.0f, 0.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {2, {0.5f, 0.0f, 0.0f}, false, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {2, {9.0f, 0.0f, 0.0f}, true, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 1.0f, 2.0f}},
     {0, 1, 2, 3, 4, 5}, {0.0f, 0.0f, 0.0f}, 0.0f, false, false,
     -1, {3, -1}, {3, -1, -1}, 5},
    {"ties keep the earlier light",
     {{1, {1.0f, 0.0f, 0.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {1, {-1.0f, 0.0f, 0.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {1, {0.0f, 1.0f, 0.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {1, {0.0f, -1.0f, 0.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {0, {0.0f, 1.0f, 1000.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {0, {0.0f, -1.0f, 1000.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {2, {0.0f, 0.0f, 2.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {2, {0.0f, 0.0f, -2.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f}},
     {3, 2, 1, 0, 5, 4, 7, 6}, {0.0f, 0.0f, 0.0f}, 0.0f, false, false,
     5, {3, 2}, {3, 2, 1}, 7},
    {"a light listed twice fills two places",
     {{1, {1.0f, 0.0f, 0.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {1, {2.0f, 0.0f, 0.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f}},
     {0, 0, 1}, {0.0f, 0.0f, 0.0f}, 0.0f, false, false,
     -1, {0, 0}, {0, 0, 1}, -1},
    {"two-point ranges: beyond the maximum ranks at 9999999",
     {{1, {50.0f, 0.0f, 0.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 10.0f},
      {1, {0.0f, 100.0f, 0.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 5.0f},
      {1, {0.0f, 0.0f, 7.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 6.0f, 9.0f}},
     {0, 1, 2}, {0.0f, 0.0f, 0.0f}, 0.0f, true, false,
     -1, {2, 0}, {2, -1, -1}, -1},
    {"three-point ranges: skipped beyond the radius, at the maximum within it",
     {{1, {20.0f, 0.0f, 0.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 10.0f},
      {1, {0.0f, 13.0f, 0.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 10.0f},
      {1, {0.0f, 0.0f, 4.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 3.0f, 10.0f},
      {1, {0.0f, 0.0f, -2.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 3.0f, 10.0f},
      {1, {0.0f, 11.5f, 0.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 10.0f}},
     {0, 1, 2, 3, 4}, {0.0f, 0.0f, 0.0f}, 2.0f, true, false,
     -1, {3, 2}, {3, 2, 4}, -1},
    {"dynamic only",
     {{1, {1.0f, 0.0f, 0.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {1, {2.0f, 0.0f, 0.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true, 1.0f, 2.0f},
      {0, {0.0f, 0.0f, 1.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {0, {0.0f, 0.0f, 2.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true, 1.0f, 2.0f},
      {2, {1.0f, 1.0f, 1.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f}},
     {0, 1, 2, 3, 4}, {0.0f, 0.0f, 0.0f}, 0.0f, false, true,
     3, {1, -1}, {1, -1, -1}, 4},
    {"shadow types are found by no search",
     {{3, {0.0f, 0.0f, 1.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f},
      {4, {1.0f, 0.0f, 0.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 2.0f}},
     {0, 1}, {0.0f, 0.0f, 0.0f}, 0.0f, true, false,
     -1, {-1, -1}, {-1, -1, -1}, -1},
    {"random 0",
     {{0, {-12.0f, 6.0f, -3.0f}, true, 1.0f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 1.0f, 3.0f},
      {2, {2.0f, -12.0f, -9.0f}, false, 2.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true, 0.0f, 15.0f},
      {1, {12.0f, -11.0f, -6.0f}, true, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, true, 1.0f, 16.0f},
      {2, {12.0f, -1.0f, 6.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true, 1.0f, 3.0f},
      {1, {6.0f, 2.0f, 9.0f}, true, 0.5f, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}, true, 2.5f, 17.5f},
      {2, {-9.0f, -10.0f, -9.0f}, true, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, true, 0.0f, 6.0f},
      {1, {-3.0f, 5.0f, -3.0f}, true, 2.0f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 0.0f, 2.0f},
      {0, {10.0f, 3.0f, -5.0f}, true, 0.5f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true, 2.5f, 4.5f},
      {0, {-11.0f, 8.0f, 1.0f}, true, 0.5f, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true, 1.0f, 16.0f}},
     {3, 4, 1, 3, 6, 2, 8, 5, 7, 0}, {-6.0f, -5.0f, -2.0f}, 1.5f, false, false,
     7, {-1, -1}, {-1, -1, -1}, 5},
    {"random 1",
     {{1, {-3.0f, -6.0f, -10.0f}, false, 0.5f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 0.0f, 6.0f},
      {0, {2.0f, 12.0f, -2.0f}, true, 2.0f, 0.0f, {0.5f, 0.2f, 0.1f, 1.0f}, false, 0.0f, 15.0f},
      {1, {5.0f, -3.0f, 1.0f}, true, 0.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 2.5f, 4.5f},
      {2, {11.0f, 1.0f, -5.0f}, true, 0.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 1.0f, 16.0f},
      {1, {10.0f, -4.0f, -12.0f}, true, 0.0f, 0.0f, {0.5f, 0.2f, 0.1f, 1.0f}, false, 1.0f, 16.0f},
      {1, {8.0f, 2.0f, 11.0f}, true, 0.0f, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, false, 0.0f, 15.0f},
      {2, {-7.0f, 4.0f, 5.0f}, true, 0.0f, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true, 2.5f, 8.5f}},
     {5, 2, 1, 4, 6, 0, 3}, {0.0f, -1.0f, 6.0f}, 1.5f, true, false,
     -1, {-1, -1}, {-1, -1, -1}, 6},
    {"random 2",
     {{1, {0.0f, -11.0f, 1.0f}, true, 2.0f, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, true, 1.0f, 16.0f},
      {1, {-6.0f, -4.0f, -8.0f}, true, 0.0f, 1.0f, {0.5f, 0.2f, 0.1f, 1.0f}, true, 0.0f, 6.0f},
      {1, {-12.0f, -11.0f, -4.0f}, true, 0.0f, 0.0f, {0.5f, 0.2f, 0.1f, 1.0f}, false, 2.5f, 4.5f},
      {1, {-1.0f, 6.0f, -8.0f}, true, 0.0f, 0.0f, {0.5f, 0.2f, 0.1f, 1.0f}, true, 1.0f, 7.0f},
      {0, {7.0f, 10.0f, 8.0f}, true, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, true, 1.0f, 3.0f}},
     {0, 3, 2, 1, 4}, {1.0f, 5.0f, -2.0f}, 4.0f, false, true,
     -1, {0, -1}, {0, -1, -1}, -1},
    {"random 3",
     {{0, {7.0f, 12.0f, 6.0f}, false, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}, false, 0.0f, 2.0f},
      {1, {-2.0f, 12.0f, 7.0f}, true, 2.0f, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, true, 0.0f, 2.0f},
      {2, {11.0f, -3.0f, 2.0f}, true, 0.5f, 1.0f, {0.5f, 0.2f, 0.1f, 1.0f}, true, 2.5f, 8.5f},
      {1, {0.0f, -1.0f, 11.0f}, true, 0.5f, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}, false, 0.0f, 2.0f},
      {1, {11.0f, 1.0f, 3.0f}, true, 2.0f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, true, 0.0f, 2.0f},
      {1, {2.0f, -7.0f, 0.0f}, true, 2.0f, 0.0f, {0.5f, 0.2f, 0.1f, 1.0f}, true, 2.5f, 4.5f},
      {1, {9.0f, 12.0f, 1.0f}, true, 2.0f, 0.0f, {0.5f, 0.2f, 0.1f, 1.0f}, true, 1.0f, 7.0f},
      {0, {1.0f, 0.0f, -1.0f}, true, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 0.0f, 2.0f},
      {2, {2.0f, 5.0f, 12.0f}, false, 0.0f, 1.0f, {0.5f, 0.2f, 0.1f, 1.0f}, true, 2.5f, 17.5f}},
     {3, 5, 2, 7, 6, 0, 8, 1, 4}, {-1.0f, 6.0f, -2.0f}, 1.5f, true, false,
     -1, {1, -1}, {-1, -1, -1}, 2},
    {"random 4",
     {{1, {3.0f, 5.0f, 5.0f}, true, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 1.0f, 3.0f},
      {0, {10.0f, -3.0f, -4.0f}, false, 0.0f, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true, 2.5f, 17.5f},
      {2, {-4.0f, -4.0f, 5.0f}, true, 0.0f, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true, 0.0f, 2.0f},
      {1, {3.0f, -11.0f, 11.0f}, true, 0.5f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true, 0.0f, 6.0f},
      {2, {12.0f, 6.0f, 1.0f}, true, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, true, 0.0f, 6.0f},
      {2, {4.0f, 5.0f, 1.0f}, false, 2.0f, 0.0f, {0.5f, 0.2f, 0.1f, 1.0f}, false, 2.5f, 17.5f},
      {2, {-11.0f, -7.0f, -6.0f}, true, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 2.5f, 17.5f},
      {0, {7.0f, 1.0f, 12.0f}, true, 0.5f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, true, 2.5f, 8.5f}},
     {3, 5, 2, 0, 7, 3, 4, 6, 1}, {-5.0f, -3.0f, 4.0f}, 4.0f, false, false,
     -1, {3, 3}, {3, 3, -1}, 2},
    {"random 5",
     {{0, {10.0f, -5.0f, -8.0f}, true, 2.0f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 1.0f, 16.0f},
      {1, {-11.0f, 6.0f, 6.0f}, true, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 0.0f, 6.0f},
      {0, {12.0f, -11.0f, 2.0f}, true, 0.5f, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, true, 2.5f, 8.5f},
      {1, {-3.0f, -10.0f, 1.0f}, true, 0.0f, 1.0f, {0.5f, 0.2f, 0.1f, 1.0f}, false, 2.5f, 17.5f},
      {1, {6.0f, 8.0f, -10.0f}, false, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 0.0f, 15.0f},
      {1, {0.0f, 8.0f, 10.0f}, false, 1.0f, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}, true, 2.5f, 17.5f}},
     {1, 0, 2, 3, 4, 5}, {3.0f, -2.0f, 0.0f}, 4.0f, true, true,
     2, {-1, -1}, {-1, -1, -1}, -1},
    {"random 6",
     {{1, {-12.0f, -2.0f, -3.0f}, true, 2.0f, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, true, 2.5f, 4.5f},
      {0, {-4.0f, -7.0f, -9.0f}, false, 0.5f, 1.0f, {0.5f, 0.2f, 0.1f, 1.0f}, true, 1.0f, 3.0f},
      {0, {8.0f, 4.0f, 10.0f}, true, 0.5f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, true, 2.5f, 4.5f},
      {1, {11.0f, 12.0f, 11.0f}, true, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, true, 1.0f, 16.0f},
      {1, {-2.0f, 6.0f, 11.0f}, false, 0.0f, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 0.0f, 6.0f}},
     {4, 0, 3, 1, 2}, {-5.0f, 4.0f, -1.0f}, 1.5f, false, false,
     -1, {0, -1}, {0, -1, -1}, -1},
    {"random 7",
     {{1, {11.0f, 7.0f, -6.0f}, true, 2.0f, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, true, 2.5f, 4.5f},
      {1, {11.0f, 8.0f, -11.0f}, true, 2.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 2.5f, 4.5f},
      {1, {8.0f, 2.0f, 12.0f}, true, 0.5f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, true, 2.5f, 8.5f},
      {1, {-9.0f, -3.0f, 3.0f}, true, 0.0f, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, false, 2.5f, 8.5f},
      {2, {1.0f, 1.0f, -6.0f}, false, 0.5f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true, 0.0f, 2.0f}},
     {4, 0, 3, 1, 2}, {-3.0f, -3.0f, -6.0f}, 4.0f, true, false,
     -1, {0, 1}, {-1, -1, -1}, -1},
    {"random 8",
     {{2, {-6.0f, 1.0f, -10.0f}, true, 2.0f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, true, 1.0f, 3.0f},
      {1, {-10.0f, 11.0f, -12.0f}, false, 1.0f, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true, 2.5f, 17.5f},
      {2, {3.0f, 8.0f, 12.0f}, false, 0.5f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true, 1.0f, 3.0f},
      {0, {-11.0f, -6.0f, -9.0f}, false, 0.5f, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true, 0.0f, 6.0f},
      {1, {3.0f, 3.0f, 4.0f}, true, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 2.5f, 17.5f},
      {1, {-12.0f, 6.0f, 0.0f}, true, 0.0f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 2.5f, 4.5f},
      {1, {10.0f, -2.0f, 8.0f}, true, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 0.0f, 15.0f},
      {0, {-10.0f, -2.0f, 0.0f}, true, 2.0f, 1.0f, {0.5f, 0.2f, 0.1f, 1.0f}, true, 0.0f, 2.0f}},
     {2, 0, 3, 6, 5, 7, 4, 1, 2}, {-5.0f, 1.0f, 3.0f}, 4.0f, false, true,
     7, {-1, -1}, {-1, -1, -1}, 0},
    {"random 9",
     {{1, {-10.0f, 0.0f, -9.0f}, true, 0.5f, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}, true, 1.0f, 3.0f},
      {1, {-11.0f, 10.0f, 11.0f}, true, 1.0f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 2.5f, 4.5f},
      {1, {-1.0f, 11.0f, 10.0f}, true, 2.0f, 0.0f, {0.5f, 0.2f, 0.1f, 1.0f}, false, 2.5f, 4.5f}},
     {0, 1, 2}, {-3.0f, 3.0f, -3.0f}, 1.5f, true, false,
     -1, {-1, -1}, {-1, -1, -1}, -1},
    {"random 10",
     {{0, {6.0f, 5.0f, 7.0f}, true, 0.5f, 0.0f, {0.5f, 0.2f, 0.1f, 1.0f}, true, 1.0f, 7.0f},
      {0, {2.0f, -1.0f, 8.0f}, true, 2.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true, 0.0f, 6.0f},
      {1, {-2.0f, -6.0f, -12.0f}, true, 2.0f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 0.0f, 2.0f},
      {0, {12.0f, -11.0f, -1.0f}, false, 0.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 2.5f, 17.5f}},
     {2, 3, 1, 0}, {-1.0f, 3.0f, 5.0f}, 0.0f, false, false,
     1, {-1, -1}, {-1, -1, -1}, -1},
    {"random 11",
     {{1, {-8.0f, 6.0f, -5.0f}, true, 0.5f, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, true, 1.0f, 3.0f},
      {1, {-5.0f, -7.0f, 6.0f}, true, 2.0f, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, true, 1.0f, 16.0f},
      {2, {10.0f, 0.0f, 7.0f}, true, 2.0f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 0.0f, 6.0f},
      {2, {10.0f, -10.0f, 7.0f}, true, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}, true, 0.0f, 2.0f}},
     {2, 3, 1, 0}, {1.0f, 5.0f, -1.0f}, 1.5f, true, true,
     -1, {1, 0}, {1, -1, -1}, 2},
    {"random 12",
     {{2, {12.0f, 8.0f, -1.0f}, true, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, true, 2.5f, 17.5f},
      {1, {8.0f, 1.0f, -2.0f}, true, 0.5f, 0.0f, {0.5f, 0.2f, 0.1f, 1.0f}, false, 1.0f, 7.0f},
      {1, {10.0f, 1.0f, 8.0f}, true, 0.5f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 0.0f, 2.0f},
      {2, {-12.0f, -8.0f, 8.0f}, true, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true, 0.0f, 2.0f},
      {1, {-9.0f, 3.0f, -5.0f}, true, 2.0f, 1.0f, {0.5f, 0.2f, 0.1f, 1.0f}, true, 1.0f, 3.0f}},
     {4, 4, 0, 1, 2, 3}, {-3.0f, 0.0f, 5.0f}, 0.0f, false, false,
     -1, {4, 4}, {4, 4, 2}, 3},
    {"random 13",
     {{1, {5.0f, -11.0f, 12.0f}, true, 0.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true, 0.0f, 15.0f},
      {2, {11.0f, -6.0f, 6.0f}, true, 2.0f, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, true, 0.0f, 6.0f},
      {1, {10.0f, -1.0f, 6.0f}, false, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f, 1.0f}, false, 0.0f, 15.0f},
      {1, {-7.0f, -12.0f, 8.0f}, false, 2.0f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, true, 2.5f, 8.5f},
      {1, {9.0f, 9.0f, 2.0f}, true, 1.0f, 0.0f, {1.0f, 1.0f, 1.0f, 1.0f}, true, 1.0f, 16.0f},
      {0, {0.0f, 4.0f, 2.0f}, true, 0.5f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false, 1.0f, 7.0f},
      {1, {-4.0f, 3.0f, 12.0f}, true, 0.0f, 0.0f, {0.5f, 0.2f, 0.1f, 1.0f}, false, 2.5f, 8.5f},
      {2, {-1.0f, -1.0f, 7.0f}, true, 1.0f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, true, 2.5f, 17.5f}},
     {7, 1, 2, 4, 0, 5, 3, 6}, {0.0f, -6.0f, -5.0f}, 4.0f, true, false,
     -1, {-1, -1}, {-1, -1, -1}, 7},
};
// END light search golden
// clang-format on

class LightGroupTest : public zqtest::LightTest {
protected:
    // The case's lights as agents of the scene, in no group; the group gets the members in order.
    std::vector<LightInstance*> Build(const SearchCase& c, LightGroup& group)
    {
        // Built in the same order as c.lights, so lights[i] is the table's light i and the indexes
        // in members and in the expectations refer to it.
        std::vector<LightInstance*> lights;
        for (size_t i = 0; i < c.lights.size(); ++i) {
            const LightSpec& s = c.lights[i];
            zqtest::LightKeys keys;
            keys.type = s.type;
            keys.position = Vector3(s.position[0], s.position[1], s.position[2]);
            keys.on = s.on;
            keys.intensity = s.intensity;
            keys.dimmer = s.dimmer;
            keys.color = Color(s.color[0], s.color[1], s.color[2], s.color[3]);
            keys.dynamic = s.dynamic;
            keys.minDistance = s.minDistance;
            keys.maxDistance = s.maxDistance;
            // Empty groups keep the light out of every group at creation, so only the AddLight
            // calls below decide membership; NewLight without this puts the light in the default
            // group, as the later tests rely on.
            keys.groups = {};
            // mNext is never reset, so names stay distinct across all cases of one test, whose
            // lights all live in the same scene.
            const std::string name = std::string("L") + std::to_string(mNext++);
            lights.push_back(NewLight(name.c_str(), keys));
        }
        // Added in table order, a repeated index adding the same light again. The order matters to
        // the expectations, because equal distances keep the light added first.
        for (int m : c.members)
            group.AddLight(lights[m]);
        // Handed back so results can be mapped to table indexes by IndexOf.
        return lights;
    }
    // Turns a search output into its index in lights: a null pointer gives -1, matching the
    // table's "none"; a light that is not in the list gives -2, which no expectation uses, so such
    // a result always fails.
    static int IndexOf(const std::vector<LightInstance*>& lights, const Ptr<LightInstance>& light)
    {
        // Linear scan comparing raw pointers; with a repeated light the first index is the one
        // returned.
        for (size_t i = 0; i < lights.size(); ++i) {
            if (lights[i] == light.Get())
                return int(i);
        }
        // Reached only when no entry matched, so the null check alone separates "nothing found"
        // from "found a light from elsewhere".
        return light ? -2 : -1;
    }
    int mNext = 0;
};

// Every golden case runs in turn against its own fresh group, and each search's output is checked
// against the model's pick.
TEST_F(LightGroupTest, SearchesPickWhatTheModelPicks)
{
    for (const SearchCase& c : kSearchCases) {
        SCOPED_TRACE(c.name);
        // A new group per case, named by the case's name, so members from earlier cases never leak
        // into later searches; the table's names are all different.
        LightGroup* group = mpScene->CreateLightGroup(Symbol(c.name));
        const std::vector<LightInstance*> lights = Build(c, *group);
        // Checked before any search so that a failed light creation stops the test instead of
        // being read as a wrong index.
        ASSERT_EQ(lights.size(), c.lights.size());
        for (LightInstance* light : lights)
            ASSERT_NE(light, nullptr);
        // The query point, copied out of the table's plain float array.
        const Vector3 q(c.query[0], c.query[1], c.query[2]);

        // Declared inside the loop, so every output starts null; a search that leaves its output
        // untouched when nothing qualifies therefore reads as -1, the same as one that clears it.
        Ptr<LightInstance> directional, first, second, a, b, third, ambient;
        // dynamicOnly limits this search, as it does the two- and three-point searches below.
        group->FindDirectionalLight(q, directional, c.dynamicOnly);
        group->FindLight2PointLights(q, first, second, c.useRanges, c.dynamicOnly);
        // The radius goes only here; the golden "three-point ranges" case shows lights beyond it
        // skipped and lights inside it ranked at their maximum distance.
        group->FindLight3PointLights(q, c.radius, a, b, third, c.useRanges, c.dynamicOnly);
        // Takes neither range nor dynamic flag, so it can pick a light the other searches skip, as
        // in "dynamic only", where the ambient pick is light 4.
        group->FindLightLocalAmbient(q, ambient);
        // Each expectation compares indexes, so a failure message shows which table light was
        // picked instead.
        EXPECT_EQ(IndexOf(lights, directional), c.directional);
        EXPECT_EQ(IndexOf(lights, first), c.two[0]);
        EXPECT_EQ(IndexOf(lights, second), c.two[1]);
        EXPECT_EQ(IndexOf(lights, a), c.three[0]);
        EXPECT_EQ(IndexOf(lights, b), c.three[1]);
        EXPECT_EQ(IndexOf(lights, third), c.three[2]);
        EXPECT_EQ(IndexOf(lights, ambient), c.ambient);
    }
}

// The directional and two-point searches leave their outputs alone when nothing qualifies; the
// three-point and ambient searches clear theirs. A shadow type makes a shadow group.
TEST_F(LightGroupTest, OutputsClearedOnlyWhereTheSearchSaysSo)
{
    // Default keys apart from the type; the groups are left as they are, so each light created
    // here joins the default group.
    zqtest::LightKeys keys;
    keys.type = LightType::ePointShadows;
    // A shadow-type light, which turns the default group into a shadow group (checked below).
    LightInstance* shadow = NewLight("Shadow", keys);
    keys.type = LightType::ePointLight;
    keys.on = false;
    // An off light is never usable, so a search can never return it; it serves as the marker value
    // put in every output.
    LightInstance* off = NewLight("Off", keys);
    LightGroup* group = mpScene->GetLightGroup(Symbol("default"), false);
    // Both lights joined at creation, so the group must already exist.
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->IsShadowLightGroup());

    // Every output starts as the off light, so after the calls an output still holding it was left
    // alone, and a null one was cleared.
    Ptr<LightInstance> d = off, p1 = off, p2 = off, t1 = off, t2 = off, t3 = off, amb = off;
    // The default group holds only the shadow light and the off light, so no search finds
    // anything.
    group->FindDirectionalLight(Vector3(), d, false);
    group->FindLight2PointLights(Vector3(), p1, p2, false, false);
    group->FindLight3PointLights(Vector3(), 0.0f, t1, t2, t3, false, false);
    group->FindLightLocalAmbient(Vector3(), amb);
    // Directional and two-point outputs keep the marker when nothing qualifies.
    EXPECT_EQ(d.Get(), off);
    EXPECT_EQ(p1.Get(), off);
    EXPECT_EQ(p2.Get(), off);
    // Three-point and ambient outputs are reset to null when nothing qualifies.
    EXPECT_EQ(t1.Get(), nullptr);
    EXPECT_EQ(t3.Get(), nullptr);
    EXPECT_EQ(amb.Get(), nullptr);

    // With the only shadow-type member gone, the group is a shadow group no more; the flag follows
    // membership, not how the group was created.
    group->RemoveLight(shadow);
    EXPECT_FALSE(group->IsShadowLightGroup());
}

// Joining or leaving counts once and rebuilds; positions count from a squared distance of 1e-8
// (a move of 1e-4), on flags exactly; removing a non-member changes nothing; one removal takes
// out every entry of a light listed twice.
TEST_F(LightGroupTest, ChangeCountingAndMembership)
{
    // Lamp keeps its default groups, so it joins the default group at (1, 2, 3).
    LightInstance* lamp = NewLight("Lamp", zqtest::LightKeys{.position = Vector3(1, 2, 3)});
    // Other is created outside every group, so removing it later is removing a non-member.
    LightInstance* other = NewLight("Other", zqtest::LightKeys{.groups = {}});
    LightGroup* group = mpScene->GetLightGroup(Symbol("default"), false);
    ASSERT_NE(group, nullptr);
    // The first periodic call rebuilds the stored positions and on flags, counting 2, and clears
    // the membership flag.
    group->PeriodicCall();
    EXPECT_EQ(group->mChangeCount, 2u);  // positions and on flags rebuilt
    EXPECT_FALSE(group->mbMembershipChanged);
    // Nothing changed since the last call, so the count stays.
    group->PeriodicCall();
    EXPECT_EQ(group->mChangeCount, 2u);

    // Moving the lamp's node is what moves the light the group tracks.
    Node* node = lamp->GetAgent()->mpNode;
    // Each move and the count it must add. Distances are taken from the last stored position, not
    // the previous move: the second move is 5e-5 on each axis, squared 3 * 2.5e-9 = 7.5e-9, below
    // 1e-8, so (1, 2, 3) stays stored. The third is 2e-4 on x, squared 4e-8, above the threshold,
    // so it counts and is stored, and repeating it adds nothing.
    const struct {
        Vector3 position;
        uint32_t added;
    } moves[] = {
        {Vector3(1.00005f, 2, 3), 0},                // 5e-5: below the threshold
        {Vector3(1.00005f, 2.00005f, 3.00005f), 0},  // 8.7e-5 from the stored (1, 2, 3)
        {Vector3(1.0002f, 2, 3), 1},                 // 2e-4: stored anew
        {Vector3(1.0002f, 2, 3), 0},
    };
    // Counts are checked relative to the value after the initial rebuild, not as absolute numbers.
    uint32_t expected = group->mChangeCount;
    for (const auto& m : moves) {
        // Identity rotation, so only the translation changes.
        node->SetWorldTransform(Transform(Quaternion(), m.position));
        group->PeriodicCall();
        expected += m.added;
        EXPECT_EQ(group->mChangeCount, expected) << m.position.x << " " << m.position.y;
    }

    // The light is turned off through its runtime property; UpdatePropertyChanges applies the
    // change before IsOn is read.
    Runtime(lamp).SetKeyValue<bool>(Symbol("Light Turned On"), false);
    PropertySet::UpdatePropertyChanges();
    EXPECT_FALSE(lamp->IsOn());
    // An on-flag change counts exactly once, with no threshold.
    group->PeriodicCall();
    EXPECT_EQ(group->mChangeCount, ++expected);

    // Other was never a member, so the removal leaves the membership flag unset.
    group->RemoveLight(other);
    EXPECT_FALSE(group->mbMembershipChanged);
    // Lamp is already a member, so this adds a second entry for the same light rather than being
    // ignored.
    group->AddLight(lamp);
    EXPECT_EQ(group->mLights.size(), 2u);
    // The membership change adds 2 on the next periodic call, the same as the first call's
    // rebuild.
    group->PeriodicCall();
    EXPECT_EQ(group->mChangeCount, expected += 2);
    // One stored position per entry, the duplicate included.
    EXPECT_EQ(group->mLightPositions.mSize, 2);
    // A single removal drops both of the lamp's entries and marks the membership as changed.
    group->RemoveLight(lamp);
    EXPECT_TRUE(group->mLights.empty());
    EXPECT_TRUE(group->mbMembershipChanged);
}

// A light whose position is not a number counts a change every frame and is found by no plain
// search; a point that is not a number finds nothing, except that the range rule ranks a distance
// that is neither beyond the maximum nor above the minimum at 0, so the first usable light wins.
TEST_F(LightGroupTest, NaNPositionsNeitherCrashNorWin)
{
    // A quiet NaN, so no comparison involving it is true.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Lost is created first and joins the default group first, so it precedes Near in the group.
    LightInstance* lost = NewLight("Lost", zqtest::LightKeys{.position = Vector3(nan, 0, 0)});
    LightInstance* near = NewLight("Near", zqtest::LightKeys{.position = Vector3(3, 0, 0)});
    LightGroup* group = mpScene->GetLightGroup(Symbol("default"), false);
    // Reused across the three searches; the three-point search resets outputs it does not fill.
    Ptr<LightInstance> a, b, c;
    // From the origin, Lost's NaN distance never ranks, so Near is the only pick and the second
    // output is cleared.
    group->FindLight3PointLights(Vector3(), 0.0f, a, b, c, false, false);
    EXPECT_EQ(a.Get(), near);
    EXPECT_EQ(b.Get(), nullptr);
    // A NaN query makes every distance NaN, so without ranges no light qualifies.
    group->FindLight3PointLights(Vector3(nan, nan, nan), 0.0f, a, b, c, false, false);
    EXPECT_EQ(a.Get(), nullptr);
    // With ranges, each NaN distance is neither beyond the maximum nor above the minimum, so both
    // rank at 0; the tie keeps the earlier member, Lost, and Near follows.
    group->FindLight3PointLights(Vector3(nan, nan, nan), 0.0f, a, b, c, true, false);
    EXPECT_EQ(a.Get(), lost);
    EXPECT_EQ(b.Get(), near);
    // A NaN position never compares within the threshold of its stored value, so every periodic
    // call counts one more change.
    group->PeriodicCall();
    const uint32_t count = group->mChangeCount;
    group->PeriodicCall();
    EXPECT_EQ(group->mChangeCount, count + 1);
}

}  // namespace
