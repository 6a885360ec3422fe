#include "ShellRunOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// A whole positive decimal number, or 0.
int PositiveNumber(const std::string& text)
{
    if (text.empty() || text.size() > 9)
        return 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
    }
    return std::atoi(text.c_str());
}

}  // namespace

ShellRunOptions ShellParseOptions(const std::vector<std::string>& args)
{
    ShellRunOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--mark-frames") {
            options.mbMarkFrames = true;
            continue;
        }
        const bool ours = arg == "--frames" || arg == "--shots" || arg == "--out" || arg == "--sound";
        if (!ours) {
            if (!options.mCommandLine.empty())
                options.mCommandLine += " ";
            options.mCommandLine += arg;
            continue;
        }
        if (i + 1 >= args.size()) {
            options.mError = arg + " needs a value";
            return options;
        }
        const std::string& value = args[++i];
        if (arg == "--frames") {
            options.mFrames = PositiveNumber(value);
            if (options.mFrames == 0) {
                options.mError = "--frames needs a positive number, not \"" + value + "\"";
                return options;
            }
        } else if (arg == "--shots") {
            size_t start = 0;
            while (start <= value.size()) {
                size_t comma = value.find(',', start);
                if (comma == std::string::npos)
                    comma = value.size();
                const int frame = PositiveNumber(value.substr(start, comma - start));
                if (frame == 0) {
                    options.mError = "--shots needs frame numbers from 1, separated by commas, not \"" + value + "\"";
                    return options;
                }
                options.mShots.insert(frame);
                start = comma + 1;
            }
        } else if (arg == "--sound") {
            options.mSoundFile = value;
        } else {
            options.mOutDir = value;
        }
    }
    if (!options.mShots.empty() && options.mOutDir.empty())
        options.mError = "--shots needs --out";
    return options;
}

std::string ShellShotPath(const std::string& outDir, int frame)
{
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%04d.png", frame);
    return outDir + "/" + name;
}
