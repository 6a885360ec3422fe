// The benchmark programs' main: the services of every subsystem the program links, as engine
// start-up installs them, around the runs. A run that reports an error (SkipWithError) makes the
// program fail, so a broken measure fails its ctest entry instead of passing with no figure.
#include "meta/TypeRegistry.h"

#include <benchmark/benchmark.h>

#include <clocale>
#include <memory>

namespace {

// The reporter --benchmark_format asks for, noting whether any run reported an error.
class ErrorNotingReporter : public benchmark::BenchmarkReporter {
public:
    explicit ErrorNotingReporter(benchmark::BenchmarkReporter* display) : mpDisplay(display) {}

    bool ReportContext(const Context& context) override { return mpDisplay->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            mbErrorOccurred = mbErrorOccurred || run.error_occurred;
        mpDisplay->ReportRuns(runs);
    }
    void Finalize() override { mpDisplay->Finalize(); }

    bool mbErrorOccurred = false;

private:
    benchmark::BenchmarkReporter* mpDisplay;
};

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());
    ErrorNotingReporter reporter(display.get());
    Meta::InstallServices();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Meta::RemoveServices();
    benchmark::Shutdown();
    return reporter.mbErrorOccurred ? 1 : 0;
}
