// The point queries and the path search against tools/fixtures/walkbox_model.py, which works the
// same questions out in float32 on its own (tests/data/wbox/walk_cases.txt): one line per case,
// its arguments, then "|" and what the model gives. Points within 1e-4, flags and counts exactly.
// For paths the model adds whether a breadth-first walk over the gates into enabled triangles
// gets from the start's triangle to the goal's: a search without the fallback must succeed
// exactly then.

#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "support/MemoryCacheScope.h"
#include "walking/WalkPath.h"
#include "walking/WalkTestHelpers.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using walktest::ExpectNear;

// Each case line is split at " | " into its arguments and what the model gives, its mesh is loaded
// afresh with the listed triangles disabled, and its kind picks the query whose answer is compared
// with the model's. A mesh file goes into the memory cache once, through mAdded, but is read back
// for every case, so triangles disabled in one case never carry into the next. Path cases run the
// search twice: once as the line asks, then once without the fallback to check reachability.
// Points are compared within this tolerance.
constexpr float kModelTolerance = 1e-4f;
// Outputs start at this value, so where a query writes nothing the model's line must carry these
// same numbers.
const Vector3 kUntouched(-99, -99, -99);

Vector3 ReadVector(std::istream& in)
{
    Vector3 v;
    in >> v.x >> v.y >> v.z;
    return v;
}

// Any nonzero integer reads as true; a missing value leaves the stream failed, which the check
// after each case catches.
bool ReadFlag(std::istream& in)
{
    int flag = 0;
    in >> flag;
    return flag != 0;
}

class WalkModelCases : public ::testing::Test {
protected:
    void SetUp() override { mMemory.emplace(); }
    void TearDown() override { mMemory.reset(); }

    // The mesh, loaded afresh, with the listed triangles ("-" for none) disabled.
    bool Load(const std::string& name, const std::string& disabled, WalkBoxes& boxes)
    {
        // insert(...).second is true only the first time a name is seen, so each fixture file is
        // added to the cache once per test.
        if (mAdded.insert(name).second)
            mMemory->AddFile(name, zqtest::MemoryFileSysScope::ReadFixture("wbox/" + name));
        MetaStream stream;
        if (!stream.Open(name.c_str(), eMetaStream_Read, 0))
            return false;
        const MetaOpResult result =
            PerformMetaOperation(&boxes, MetaClassDescription_Typed<WalkBoxes>::GetMetaClassDescription(), nullptr,
                                 eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
        stream.Close();
        // The list is comma-separated triangle indexes: "3,7" sets eTriDisabled on triangles 3 and
        // 7 of the mesh just read.
        if (disabled != "-") {
            std::istringstream list(disabled);
            std::string index;
            while (std::getline(list, index, ','))
                boxes.mTris[std::stoi(index)].mFlags.mFlags |= WalkBoxes::eTriDisabled;
        }
        return result == eMetaOp_Succeed;
    }

    void CheckPath(WalkBoxes& boxes, std::istream& args, std::istream& expected)
    {
        const Vector3 start = ReadVector(args), goal = ReadVector(args);
        float radius = 0.0f;
        args >> radius;
        const bool fallback = ReadFlag(args);
        // The expected side holds, in order: found, reachable, actual start, actual end, requested
        // end, the point count, then the points.
        const bool found = ReadFlag(expected), reachable = ReadFlag(expected);
        const Vector3 actualStart = ReadVector(expected), actualEnd = ReadVector(expected);
        const Vector3 requestedEnd = ReadVector(expected);
        int count = 0;
        expected >> count;

        WalkPath path;
        ASSERT_EQ(boxes.FindPath(start, goal, radius, path, fallback), found);
        if (!found) {
            EXPECT_TRUE(path.mSegments.empty());
        } else {
            ExpectNear(path.mActualStart, actualStart, kModelTolerance);
            ExpectNear(path.mActualEnd, actualEnd, kModelTolerance);
            ExpectNear(path.mRequestedEnd, requestedEnd, kModelTolerance);
            // The model lists the first piece's start and then each piece's end, so count points
            // make count - 1 pieces; for example, 3 points make 2 pieces.
            ASSERT_EQ(path.mSegments.size(), count - 1);
            int i = 0;
            for (PathBase* piece : path.mSegments) {
                SCOPED_TRACE(i);
                // Only the first piece's start appears in the expected line; every later start is
                // the previous piece's end.
                if (i == 0)
                    ExpectNear(piece->GetStart(), ReadVector(expected), kModelTolerance);
                ExpectNear(piece->GetEnd(), ReadVector(expected), kModelTolerance);
                EXPECT_NEAR(piece->GetLength(), (piece->GetEnd() - piece->GetStart()).Length(), 1e-6f);
                ++i;
            }
        }
        // Without the fallback a path comes out exactly when the goal's triangle can be reached;
        // where it cannot, a fallback path ends short of the goal asked for.
        WalkPath plain;
        EXPECT_EQ(boxes.FindPath(start, goal, radius, plain, false), reachable);
        if (found && fallback && !reachable) {
            EXPECT_GT((path.mActualEnd - goal).Length(), 0.01f);
        }
    }

    std::optional<zqtest::MemoryCacheScope> mMemory;
    std::set<std::string> mAdded;
};

TEST_F(WalkModelCases, QueriesAndPathsMatchTheModel)
{
    std::istringstream rows(zqtest::MemoryFileSysScope::ReadFixture("wbox/walk_cases.txt"));
    std::string line;
    std::set<std::string> kinds;
    while (std::getline(rows, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        SCOPED_TRACE(line);
        // The separator includes its spaces, so bar + 3 skips all three characters.
        const size_t bar = line.find(" | ");
        ASSERT_NE(bar, std::string::npos);
        std::istringstream args(line.substr(0, bar)), expected(line.substr(bar + 3));
        std::string kind, mesh, disabled;
        args >> kind >> mesh >> disabled;
        WalkBoxes boxes;
        ASSERT_TRUE(Load(mesh, disabled, boxes));
        kinds.insert(kind);

        if (kind == "tri") {
            int tri = 0;
            float radius = 0.0f;
            args >> tri;
            const Vector3 point = ReadVector(args);
            args >> radius;
            const bool inside = ReadFlag(expected), result = ReadFlag(expected);
            // With a null output only the inside test is asked; the second call also gives the
            // point it places.
            EXPECT_EQ(boxes.GetPointOnTri(tri, point, radius, nullptr), inside);
            Vector3 out = kUntouched;
            EXPECT_EQ(boxes.GetPointOnTri(tri, point, radius, &out), result);
            ExpectNear(out, ReadVector(expected), kModelTolerance);
        } else if (kind == "contain") {
            const Vector3 point = ReadVector(args);
            int tri = -2;
            expected >> tri;
            EXPECT_EQ(boxes.GetTriangleContainingPoint(point), tri);
        } else if (kind == "on" || kind == "line") {
            const Vector3 origin = ReadVector(args);
            // A point query has no direction, so dir stays a default Vector3 and only "line" cases
            // read one.
            const Vector3 dir = kind == "line" ? ReadVector(args) : Vector3();
            float radius = 0.0f, height = 0.0f;
            args >> radius;
            const bool includeDisabled = ReadFlag(args);
            args >> height;
            const bool result = ReadFlag(expected);
            Vector3 out = kUntouched;
            if (kind == "on")
                EXPECT_EQ(boxes.GetPointOnWalkBoxes(origin, radius, &out, includeDisabled, height), result);
            else
                EXPECT_EQ(boxes.IntersectsWalkBoxes(origin, dir, radius, &out, includeDisabled, height), result);
            ExpectNear(out, ReadVector(expected), kModelTolerance);
        } else {
            ASSERT_EQ(kind, "path");
            CheckPath(boxes, args, expected);
        }
        // A line shorter than its kind needs makes a read on one side fail, and the case fails
        // here.
        EXPECT_FALSE(args.fail() || expected.fail());
    }
    // Every kind must appear at least once, so a fixture that lost a kind fails.
    EXPECT_EQ(kinds, (std::set<std::string>{"tri", "contain", "on", "line", "path"}));
}

}  // namespace
