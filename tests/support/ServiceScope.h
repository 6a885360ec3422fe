#pragma once
// Puts a services implementation in place for the life of a scope and the one it replaced back
// afterwards: the test-side half of the engine's seams (core/ServiceSeam.h).
//
//   zqtest::ServiceScope<SceneServices> mScene{&mRecordingScene};   // a fixture member

namespace zqtest {

template <class S>
class ServiceScope {
public:
    explicit ServiceScope(S* services) : mpBefore(S::Install(services)) {}
    ~ServiceScope() { S::Install(mpBefore); }
    ServiceScope(const ServiceScope&) = delete;
    ServiceScope& operator=(const ServiceScope&) = delete;

private:
    S* mpBefore;
};

}  // namespace zqtest
