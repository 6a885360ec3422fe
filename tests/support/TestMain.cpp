#include "meta/TypeRegistry.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

// The services of every subsystem the program links, as engine start-up installs them, around
// all the tests (an engine started and stopped inside a test nests within).
class SubsystemServices : public ::testing::Environment {
public:
    void SetUp() override { Meta::InstallServices(); }
    void TearDown() override { Meta::RemoveServices(); }
};

}  // namespace

// In the sanitizer build, a frame's locals stay poisoned after it returns, so the engine writing
// through a pointer to a test's local that is gone (a stack object it still holds) is reported
// where it happens. ASAN_OPTIONS set for a run still add to or override this.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new SubsystemServices);
    return RUN_ALL_TESTS();
}
