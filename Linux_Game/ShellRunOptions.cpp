/*
 * Reads the game program's arguments left to right into ShellRunOptions, stopping at the first one
 * it refuses with mError set. Options that take a value consume the next argument whatever it is;
 * every other argument not starting with "--" is joined into the engine's command line. Unless
 * help was asked, the options are then checked against each other and the command line against
 * GameEngineCommand::Check. ShellAbsolutePath anchors --out and --sound to the start folder, and
 * ShellShotPath names each shot file.
 */
#include "ShellRunOptions.h"

#include "lifecycle/GameEngineCommand.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A whole positive decimal number, or 0.
int PositiveNumber(const std::string& text)
{
    // At most nine digits, so atoi cannot overflow an int; empty text, a sign or any other
    // non-digit gives 0, which callers read as refused ("12a" and "+5" both give 0), as does "0"
    // itself.
    if (text.empty() || text.size() > 9)
        return 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
    }
    return std::atoi(text.c_str());
}

bool TakesValue(const std::string& arg)
{
    // These are the names whose next argument ShellParseOptions consumes as a value; each has its
    // own branch there.
    return arg == "--frames" || arg == "--shots" || arg == "--out" || arg == "--sound" || arg == "--console-level";
}

}  // namespace

const char* ShellUsage()
{
    return "Usage: zqgame [options] [start-up command...]\n"
           "Runs the game whose data lies in ZQ_RESOURCE_DIR (default: the program's folder): in a window\n"
           "when there is a display, else headless on SDL2's offscreen driver.\n"
           "\n"
           "Options for unattended runs:\n"
           "  --frames N         run N frames on a fixed 1/60 s step, in a window whatever the preferences\n"
           "                     say (storing nothing of it), then quit\n"
           "  --shots a,b,c      write the back buffer of those frames (counted from 1) as frame_NNNN.png\n"
           "                     (needs --out; with --frames, none past the last frame)\n"
           "  --out DIR          where the shots and console.txt go (the folder is made when missing)\n"
           "  --sound FILE       play on the loopback sound device and write what it plays to this WAV file\n"
           "  --mark-frames      write \"-- frame N\" to the console as each frame starts\n"
           "  --console-level N  print console lines up to level N (default 0; 1 adds the engine's notes)\n"
           "  --help             print this and exit\n"
           "\n"
           "Paths are taken from the folder the program was started in; one that starts with \"-\" is\n"
           "refused (write ./-x). The arguments are read in order: --help after a refused option is not\n"
           "reached, and right after an option that takes a value it is that value. The other arguments\n"
           "are the engine's start-up command, which runs once the engine has started; the game then\n"
           "runs as without one (the options above apply, an interrupt, SIGTERM or a hang-up quits):\n"
           "  Run                         nothing more\n"
           "  LoadScript <script>         the first frame runs this script in place of _boot.lua\n"
           "  SetLanguageDatabase <name>  the game's language database becomes <name>.langdb, when the\n"
           "                              game has it (a preference, kept for the next start)\n"
           "\n"
           "Exit status: 0 after a normal quit; the engine's start-up error (3: no game data); 2 when a\n"
           "requested shot was not taken; 64 for options or a start-up command not understood; 73 when\n"
           "--out or --sound cannot be written; 69 when the display is lost, or no window opens on the\n"
           "one DISPLAY or WAYLAND_DISPLAY names.\n";
}

std::string ShellAbsolutePath(const std::string& path, const std::string& folder)
{
    // Empty, absolute, or with no folder known, the path is returned unchanged; otherwise it is
    // joined with one slash, so "shots" in "/home/x/" gives "/home/x/shots". Nothing like ".." is
    // resolved.
    if (path.empty() || path[0] == '/' || folder.empty())
        return path;
    return folder.back() == '/' ? folder + path : folder + "/" + path;
}

ShellRunOptions ShellParseOptions(const std::vector<std::string>& args, const std::string& startFolder)
{
    ShellRunOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help is only noted: reading goes on, so a later refused argument still ends the loop
        // with mError set, while the checks after the loop are skipped.
        if (arg == "--help" || arg == "-h") {
            options.mbHelp = true;
            continue;
        }
        if (arg == "--mark-frames") {
            options.mbMarkFrames = true;
            continue;
        }
        if (!TakesValue(arg)) {
            // Only words starting with "--" are refused here; a single-dash word such as "-x"
            // becomes part of the command line.
            if (arg.compare(0, 2, "--") == 0) {
                options.mError = "Unknown option " + arg + " (--help lists the options)";
                return options;
            }
            if (!options.mCommandLine.empty())
                options.mCommandLine += " ";
            options.mCommandLine += arg;
            continue;
        }
        // A value-taking option given last has nothing to take.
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
            // The <= lets the part after the last comma be read, so "2," or "1,,3" leave an empty
            // part that PositiveNumber turns into 0 and is refused; a repeated number collapses in
            // the set.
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
        } else if (arg == "--console-level") {
            // "0" is matched on its own because PositiveNumber also returns 0 for bad text; so
            // "00" is refused.
            const bool zero = value == "0";
            options.mConsoleLevel = zero ? 0 : PositiveNumber(value);
            if (!zero && options.mConsoleLevel == 0) {
                options.mError = "--console-level needs a number from 0, not \"" + value + "\"";
                return options;
            }
        } else if (value.empty()) {
            options.mError = arg + " needs a path";
            return options;
        } else if (value[0] == '-') {
            // Most likely a forgotten value followed by the next option ("--out --help").
            options.mError =
                arg + " needs a path, not \"" + value + "\" (write \"./" + value + "\" for a path of that name)";
            return options;
        } else if (arg == "--sound") {
            options.mSoundFile = ShellAbsolutePath(value, startFolder);
        } else {
            options.mOutDir = ShellAbsolutePath(value, startFolder);
        }
    }
    if (options.mbHelp)
        return options;
    // Filled by GameEngineCommand::Check with its reason when it refuses the command line.
    String problem;
    if (!options.mShots.empty() && options.mOutDir.empty()) {
        options.mError = "--shots needs --out";
    } else if (options.FixedStep() && !options.mShots.empty() && *options.mShots.rbegin() > options.mFrames) {
        options.mError = "--shots: frame " + std::to_string(*options.mShots.rbegin()) + " lies past the last frame (" +
                         std::to_string(options.mFrames) + ")";
    } else if (!GameEngineCommand::Check(options.mCommandLine.c_str(), problem)) {
        // Told before start-up, as a mistyped option is.
        options.mError = problem.c_str();
    }
    return options;
}

std::string ShellShotPath(const std::string& outDir, int frame)
{
    char name[32];
    // Zero-padded to four digits, so frame 60 gives frame_0060.png; larger numbers just grow
    // wider, and 32 bytes hold the name for any int.
    std::snprintf(name, sizeof(name), "frame_%04d.png", frame);
    return outDir + "/" + name;
}
