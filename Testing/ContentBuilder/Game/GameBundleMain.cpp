// Writes the game's bundle at build time: VeltoGameBundleTool <bundle folder> [--driver <class>] (a
// "Driver" root carrying PlayerTests.<class> of the player's test scripts in the first scene)
// [--development] (the build settings' debug-build switch on) [--play-test <scene>] (a play-test scene
// first, GameContentPlay.h) [--web-base URL] (the cloud save's version and definitions addresses
// under URL). Exit code 0 when written, 1 when it
// could not be (the reason on stderr), 2 for a wrong command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "GameScripts/LogViewer/LogViewer.h"
#include "GameScripts/UI/GameUIScripts.h"
#include "GameScripts/Sample/SampleScript.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/ContentBuilder/Game/GameBundle.h"

int main(int argc, char** argv)
{
    contentbuilder::GameBundleOptions options;
    bool usable = argc >= 2 && argv[1][0] != '-';
    for (int i = 2; usable && i < argc;)
    {
        if (std::strcmp(argv[i], "--driver") == 0 && i + 1 < argc && argv[i + 1][0] != '\0')
        {
            options.driverClass = argv[i + 1];
            i += 2;
        }
        else if (std::strcmp(argv[i], "--play-test") == 0 && i + 1 < argc && argv[i + 1][0] != '\0')
        {
            options.playTestScene = argv[i + 1];
            i += 2;
        }
        else if (std::strcmp(argv[i], "--web-base") == 0 && i + 1 < argc && argv[i + 1][0] != '\0')
        {
            options.webBase = argv[i + 1];
            i += 2;
        }
        else if (std::strcmp(argv[i], "--development") == 0)
        {
            options.development = true;
            ++i;
        }
        else
            usable = false;
    }
    if (!usable)
    {
        std::fprintf(stderr, "usage: %s <bundle folder> [--driver <class>] [--development] [--play-test <scene>] [--web-base URL]\n", argv[0]);
        return 2;
    }
    // The scripts the bundle's managers name are compiled in, as for the sample bundle.
    RegisterSampleScripts();
    RegisterGameUIScripts();  // the game's own classes (all its libraries), whose components the scenes carry
    RegisterLogViewerScripts();  // the log viewer test scene's viewer stores its pictures
    if (!StartEngine(EngineStartProfile::kEngine))
    {
        std::fprintf(stderr, "VeltoGameBundleTool: the engine did not start\n");
        return 1;
    }
    (void)InitializeScriptingRuntime("", "", 1, argv);
    std::string error;
    const bool written = contentbuilder::WriteGameBundle(argv[1], options, error);
    if (!written)
        std::fprintf(stderr, "VeltoGameBundleTool: %s\n", error.c_str());
    ShutdownScriptingRuntime();
    return written ? 0 : 1;
}
