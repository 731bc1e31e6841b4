// The player's process entry: velto-player [--frames N] [--bundle FOLDER] [engine options].
//   --frames N       run N engine frames, then take the terminate path (exit code 0); 0: no limit.
//                    Anything but a whole number of 0 or more ends the process with exit code 2.
//   --bundle FOLDER  the bundle folder holding "Data" (default: the executable's own folder)
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AppShell/VeltoAppController.h"
#include "AppShell/VeltoShellInit.h"
#include "GameScripts/Sample/SampleScript.h"
#include "Runtime/Files/PlatformFolders.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"

namespace
{
    bool ParseFrameCount(const char* text, int& frames)
    {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(text, &end, 10);
        if (text[0] == '\0' || *end != '\0' || errno != 0 || value < 0 || value > INT_MAX)
            return false;
        frames = int(value);
        return true;
    }
}

int main(int argc, char** argv)
{
    VeltoRecordStartupTime();
    // Life-cycle and engine lines appear as they are written, also through a pipe or into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    VeltoInitShell("velto-player");
    // The file layer's bundle path, the executable's own folder; "." when it cannot be found.
    std::string bundle = VeltoDataBundlePath().c_str();
    if (bundle.empty())
        bundle = ".";
    int frames = 0;
    for (int i = 1; i < argc; ++i)
    {
        const bool isFrames = std::strcmp(argv[i], "--frames") == 0;
        if (!isFrames && std::strcmp(argv[i], "--bundle") != 0)
            continue;  // an engine option
        if (i + 1 >= argc)
        {
            std::fprintf(stderr, "velto-player: %s needs a value\n", argv[i]);
            return 2;
        }
        if (isFrames && !ParseFrameCount(argv[i + 1], frames))
        {
            std::fprintf(stderr, "velto-player: --frames needs a number of frames (0 or more), not '%s'\n", argv[i + 1]);
            return 2;
        }
        if (!isFrames)
            bundle = argv[i + 1];
        ++i;
    }
    // The engine makes the data folder its current directory: the bundle path must not depend on it.
    char absolute[PATH_MAX];
    if (realpath(bundle.c_str(), absolute) != nullptr)
        bundle = absolute;
    VeltoInitRuntime(bundle.c_str(), argc, argv);
    RegisterSampleScripts();  // the game's assembly
    ShellApplication::InstallSignalHandlers();

    VeltoAppController controller(bundle, frames);
    ShellWindowOptions window;
    window.openWindow = true;  // when a display exists; headless otherwise
    ShellApplication application(controller, window);
    controller.SetApplication(&application);
    application.Run();
    return 0;
}
