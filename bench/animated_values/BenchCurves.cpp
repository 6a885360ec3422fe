// Curve and rotation blending cost, each against the obvious plain alternative:
//  - Catmull-Rom of Vector3 from stored coefficients vs. the textbook formula
//    evaluated from the four points on every call;
//  - Slerp vs. a plain normalized linear blend (nlerp);
//  - the rotation curve's slerp pyramid vs. the same pyramid of nlerps.
// "s_per_Mcall" is the time of one million calls.

#include "animated_values/Curve.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Each iteration of every benchmark below makes kBatch calls, one per input entry, and CountCalls
// scales the reported rates by the same count.
constexpr int kBatch = 1024;

// Entry i is mT[i] together with points and rotations 4*i to 4*i+3, and mVecCurves[i] and
// mRotCurves[i] are built from those same four, so the stored-coefficient and from-the-points
// benchmarks evaluate identical curves.
struct Inputs {
    std::vector<float> mT;
    std::vector<Vector3> mPoints;   // 4 per entry
    std::vector<Quaternion> mRots;  // 4 per entry
    std::vector<CatmullRomCurve<Vector3>> mVecCurves;
    std::vector<CatmullRomCurve<Quaternion>> mRotCurves;

    Inputs()
    {
        // A fixed seed gives the same inputs on every run, so timings compare across runs.
        std::mt19937 gen(7);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f), t01(0.0f, 1.0f);
        for (int i = 0; i < kBatch; ++i) {
            mT.push_back(t01(gen));
            for (int k = 0; k < 4; ++k) {
                mPoints.emplace_back(10 * u(gen), 10 * u(gen), 10 * u(gen));
                Quaternion q(u(gen), u(gen), u(gen), u(gen));
                // Normalized so that Slerp, PlainNLerp and the rotation curves all start from unit
                // quaternions.
                q.Normalize();
                mRots.push_back(q);
            }
            // The pointer is taken after the inner loop has pushed this entry's four points and is
            // used before the next push_back, which could reallocate mPoints.
            const Vector3* p = &mPoints[4 * i];
            mVecCurves.emplace_back(p[0], p[1], p[2], p[3]);
            const Quaternion* r = &mRots[4 * i];
            mRotCurves.emplace_back(r[0], r[1], r[2], r[3]);
        }
    }
};

// The function-local static builds the inputs on first use; every benchmark calls this before its
// timed loop, so building is never timed.
const Inputs& Data()
{
    static const Inputs sInputs;
    return sInputs;
}

// kIsRate divides the value by elapsed seconds, giving million calls per second, and kInvert turns
// that into seconds per million calls. Example: 2000 iterations in 0.5 s is 2.048 Mcalls, a rate
// of 4.096 per second, reported as about 0.244.
void CountCalls(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["s_per_Mcall"] = benchmark::Counter(double(state.iterations()) * kBatch / 1e6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Textbook uniform Catmull-Rom straight from the points.
inline float NaiveCatmullRom(float p0, float p1, float p2, float p3, float t)
{
    // At t = 0 this returns p1, and at t = 1 the terms add up to 0.5 * 2 * p2, which is p2, so the
    // segment runs from p1 to p2.
    const float t2 = t * t, t3 = t2 * t;
    return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
}

// Plain normalized linear blend along the shorter arc.
inline void PlainNLerp(const Quaternion& a, const Quaternion& b, float t, Quaternion& out)
{
    // When the dot product is negative, b is in effect negated (s = -t), so the blend takes the
    // shorter arc. r = (1 - t)a + s*b; for t = 0.25 and a negative dot, r = 0.75a - 0.25b.
    const float s = a.Dot(b) < 0.0f ? -t : t;
    Quaternion r(a.x + (b.x * s - a.x * t), a.y + (b.y * s - a.y * t), a.z + (b.z * s - a.z * t),
                 a.w + (b.w * s - a.w * t));
    // The linear blend of two unit quaternions is shorter than unit length between the ends, so it
    // is normalized again.
    r.Normalize();
    out = r;
}

// The curves were built in Inputs, so only GetPoint is timed here.
void BM_CatmullRomVector3(benchmark::State& state)
{
    const Inputs& d = Data();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            Vector3 v = d.mVecCurves[i].GetPoint(d.mT[i]);
            // DoNotOptimize keeps the result alive so the compiler cannot drop the call.
            benchmark::DoNotOptimize(v);
        }
    }
    CountCalls(state);
}
BENCHMARK(BM_CatmullRomVector3);

void BM_CatmullRomVector3Naive(benchmark::State& state)
{
    const Inputs& d = Data();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const Vector3* p = &d.mPoints[4 * i];
            const float t = d.mT[i];
            Vector3 v(NaiveCatmullRom(p[0].x, p[1].x, p[2].x, p[3].x, t),
                      NaiveCatmullRom(p[0].y, p[1].y, p[2].y, p[3].y, t),
                      NaiveCatmullRom(p[0].z, p[1].z, p[2].z, p[3].z, t));
            benchmark::DoNotOptimize(v);
        }
    }
    CountCalls(state);
}
BENCHMARK(BM_CatmullRomVector3Naive);

// A curve is built for each call, so this measures coefficient setup plus one evaluation, for
// comparison with the naive version that also starts from the four points.
void BM_CatmullRomVector3SetupAndPoint(benchmark::State& state)
{
    const Inputs& d = Data();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const Vector3* p = &d.mPoints[4 * i];
            const CatmullRomCurve<Vector3> c(p[0], p[1], p[2], p[3]);
            Vector3 v = c.GetPoint(d.mT[i]);
            benchmark::DoNotOptimize(v);
        }
    }
    CountCalls(state);
}
BENCHMARK(BM_CatmullRomVector3SetupAndPoint);

// Blends the first two rotations of each entry with the entry's t.
void BM_Slerp(benchmark::State& state)
{
    const Inputs& d = Data();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            Quaternion out;
            d.mRots[4 * i].Slerp(d.mRots[4 * i + 1], d.mT[i], out);
            benchmark::DoNotOptimize(out);
        }
    }
    CountCalls(state);
}
BENCHMARK(BM_Slerp);

void BM_PlainNLerp(benchmark::State& state)
{
    const Inputs& d = Data();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            Quaternion out;
            PlainNLerp(d.mRots[4 * i], d.mRots[4 * i + 1], d.mT[i], out);
            benchmark::DoNotOptimize(out);
        }
    }
    CountCalls(state);
}
BENCHMARK(BM_PlainNLerp);

void BM_CatmullRomQuaternion(benchmark::State& state)
{
    const Inputs& d = Data();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            Quaternion q = d.mRotCurves[i].GetPoint(d.mT[i]);
            benchmark::DoNotOptimize(q);
        }
    }
    CountCalls(state);
}
BENCHMARK(BM_CatmullRomQuaternion);

// This is the uniform-knot pyramid with knots -1, 0, 1, 2. The first level blends consecutive
// pairs with t+1, t and t-1, which extrapolates outside [0,1]. The second level uses (t+1)/2 and
// t/2, and the last uses t. At t = 0, a1 and a2 are both p[1], so b1 and r are p[1].
void BM_CatmullRomQuaternionNLerpPyramid(benchmark::State& state)
{
    const Inputs& d = Data();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const Quaternion* p = &d.mRots[4 * i];
            const float t = d.mT[i];
            Quaternion a1, a2, a3, b1, b2, r;
            PlainNLerp(p[0], p[1], t + 1.0f, a1);
            PlainNLerp(p[1], p[2], t, a2);
            PlainNLerp(p[2], p[3], t - 1.0f, a3);
            PlainNLerp(a1, a2, (t + 1.0f) * 0.5f, b1);
            PlainNLerp(a2, a3, t * 0.5f, b2);
            PlainNLerp(b1, b2, t, r);
            benchmark::DoNotOptimize(r);
        }
    }
    CountCalls(state);
}
BENCHMARK(BM_CatmullRomQuaternionNLerpPyramid);

}  // namespace
