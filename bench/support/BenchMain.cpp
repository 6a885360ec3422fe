// The benchmark programs' main: the services of every subsystem the program links, as engine
// start-up installs them, around the runs.
#include "meta/TypeRegistry.h"

#include <benchmark/benchmark.h>

#include <clocale>

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Meta::InstallServices();
    benchmark::RunSpecifiedBenchmarks();
    Meta::RemoveServices();
    benchmark::Shutdown();
    return 0;
}
