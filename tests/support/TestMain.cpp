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

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new SubsystemServices);
    return RUN_ALL_TESTS();
}
