// The player's process entry: velto-player [--frames N] [--bundle FOLDER] [engine options].
//   --frames N       run N engine frames, then take the terminate path (exit code 0)
//   --bundle FOLDER  the bundle folder holding "Data" (default: the executable's own folder)
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "AppShell/VeltoAppController.h"
#include "AppShell/VeltoShellInit.h"
#include "Runtime/Misc/PlayerStartup/PlayerStartup.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
    std::string ExecutableFolder()
    {
        char path[PATH_MAX] = {};
        const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
        std::string folder = length > 0 ? std::string(path, size_t(length)) : std::string(".");
        const size_t slash = folder.rfind('/');
        return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
    }
}

int main(int argc, char** argv)
{
    VeltoRecordStartupTime();
    // Life-cycle and engine lines appear as they are written, also through a pipe or into a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    VeltoInitShell("velto-player");
    std::string bundle = ExecutableFolder();
    int frames = 0;
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp(argv[i], "--frames") == 0)
            frames = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--bundle") == 0)
            bundle = argv[i + 1];
    }
    // The engine makes the data folder its current directory: the bundle path must not depend on it.
    char absolute[PATH_MAX];
    if (realpath(bundle.c_str(), absolute) != nullptr)
        bundle = absolute;
    EngineCoreStartup();
    LoadBootConfigAndCommandLine(bundle.c_str(), argc, argv);
    ShellApplication::InstallSignalHandlers();

    VeltoAppController controller(bundle, frames);
    ShellWindowOptions window;
    window.openWindow = true;  // when a display exists; headless otherwise
    ShellApplication application(controller, window);
    controller.SetApplication(&application);
    application.Run();
    return 0;
}
