// The walk boxes' point hash against the scan it replaces: on tables grown as AddNormal and AddVert
// grow them (a point is looked up, and appended when nothing matches), every lookup must give the
// index the scan gives. The points cluster within a few tolerances of each other, sit on the
// hash's cube edges, lie past the range it clamps, or are not finite; the long runs look up far
// more points than they add, which refiles the table under every cube a point reaches.

#include "walking/PointHash.h"
#include "walking/WalkBoxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

class Lcg {
public:
    explicit Lcg(unsigned seed) : mState(seed) {}
    unsigned Next()
    {
        mState = mState * 1103515245u + 12345u;
        return (mState >> 8) & 0xFFFFFF;
    }
    float Unit() { return float(Next()) / 16777216.0f; }

private:
    unsigned mState;
};

int Scan(const std::vector<Vector3>& table, const Vector3& q, float toleranceSquared)
{
    for (size_t i = 0; i < table.size(); ++i)
        if ((table[i] - q).LengthSquared() < toleranceSquared)
            return int(i);
    return -1;
}

struct Case {
    const char* mName;
    float mToleranceSquared;
    float mStep;    // how far apart a cluster's points lie, about the tolerance
    float mSpread;  // how far apart the clusters lie
    int mLookups;
    int mClusters;
};

TEST(PointHash, FindsWhatTheScanFinds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"directions", WalkBoxes::kSameDirection, 1e-3f, 2.0f, 3000, 40},
        {"directions, mostly found again", WalkBoxes::kSameDirection, 1e-3f, 0.05f, 20000, 3},
        {"vertices", WalkBoxes::kSameVertex, 1e-6f, 100.0f, 3000, 40},
        {"vertices, mostly found again", WalkBoxes::kSameVertex, 1e-6f, 10.0f, 20000, 2},
        {"past the clamp", WalkBoxes::kSameDirection, 1e-3f, 6e6f, 8000, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        Lcg random(17);
        PointHash hash(c.mToleranceSquared, 16);
        std::vector<Vector3> table;
        std::vector<Vector3> centres;
        for (int k = 0; k < c.mClusters; ++k)
            centres.emplace_back((random.Unit() - 0.5f) * c.mSpread,
                                 k % 3 == 0 ? 0.0f : (random.Unit() - 0.5f) * c.mSpread,
                                 (random.Unit() - 0.5f) * c.mSpread);
        int mismatches = 0;
        for (int i = 0; i < c.mLookups; ++i) {
            Vector3 q;
            switch (random.Next() % 16) {
            case 0:  // a table point again
                q = table.empty() ? Vector3(0.0f, 1.0f, 0.0f) : table[random.Next() % table.size()];
                break;
            case 1:
                q = Vector3(nan, 0.0f, 0.0f);
                break;
            case 2:
                q = Vector3(0.0f, -inf, 1.0f);
                break;
            case 3:  // round values, and negative zero, on or near cube edges
                q = Vector3(-0.0f, 0.0f, float(random.Next() % 5) * 0.00390625f + c.mStep * float(random.Next() % 3));
                break;
            default: {
                const Vector3 centre = centres[random.Next() % centres.size()];
                const float reach = c.mStep * float(1 + random.Next() % 6);
                q = centre + Vector3(random.Unit() - 0.5f, random.Unit() - 0.5f, random.Unit() - 0.5f) * reach;
            }
            }
            const int want = Scan(table, q, c.mToleranceSquared);
            if (hash.FindFirst(q) != want && ++mismatches <= 5)
                ADD_FAILURE() << "lookup " << i << " (" << q.x << ", " << q.y << ", " << q.z << ") gives another index";
            if (want < 0) {
                table.push_back(q);
                hash.Add(q, int(table.size()) - 1);
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

}  // namespace
