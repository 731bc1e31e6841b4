// The player's process entry; kUsage below is its usage text.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AppShell/AppShellLayer.h"
#include "AppShell/InputScript.h"
#include "AppShell/MetalFramework.h"
#include "AppShell/VeltoAppController.h"
#include "AppShell/VeltoShellInit.h"
#include "GameScripts/UI/GameUIScripts.h"
#include "Platform/EGL/EGLShell.h"
#include "GameScripts/LogViewer/LogViewer.h"
#include "GameScripts/Sample/SampleScript.h"
#include "GameScripts/StandardAssets/StandardAssets.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Runtime/Files/PlatformFolders.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Utilities/RepeatableRun.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Utilities/BootConfig.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "Runtime/GfxDevice/DynamicResolution.h"

namespace
{
    // Goes to stdout with exit code 0 for --help, and to stderr with exit code 2 after an unknown
    // option. The ranges, defaults and exit codes told here are enforced by the parsers below and
    // by main, so a change to one needs the same change in the other.
    const char kUsage[] =
        "usage: velto-player [--frames N] [--frame-time SECONDS] [--random-seed N] [--resolution-scale SCALE|auto] [--save-frame N FILE] [--bundle FOLDER] [--screen WIDTHxHEIGHT] [--movie FILE] [--input-script FILE] [-engine-option [value ...]] ...\n"
        "  --frames N       end after N engine frames (exit code 0), counting the two frames every start\n"
        "                   runs, the first of them silent: 1 and 2 both run those two. 0, the default,\n"
        "                   sets no limit; anything but a whole number of 0 or more gives exit code 2.\n"
        "  --frame-time SECONDS\n"
        "                   the engine's clock advances by exactly SECONDS (a decimal above 0, such as\n"
        "                   0.02) in every frame instead of following the real time, so every frame's\n"
        "                   delta time, the fixed steps and all engine times come out the same however\n"
        "                   fast the machine is; anything else gives exit code 2. A bundle may ask for\n"
        "                   it with the line frame-time=SECONDS in Data/boot.config; this option wins.\n"
        "                   Headless the frames then follow each other at once, without waiting for\n"
        "                   the real time (in a window they keep the display's pace).\n"
        "  --random-seed N  seed the engine's random generator (what the scripts' Random draws from)\n"
        "                   with N, a whole number from 0 to 4294967295, instead of the calendar time in\n"
        "                   seconds; anything else gives exit code 2. With a fixed frame time as well\n"
        "                   (--frame-time or the bundle's), a run repeats: the same input gives the\n"
        "                   same frames and the same log, and the game's clock and its own random\n"
        "                   choices follow the seed and the frame clock instead of the calendar.\n"
        "  --resolution-scale SCALE|auto\n"
        "                   the scale of the screen the game's cameras draw at before their image\n"
        "                   effects' last pass fills the screen (the HUD and the screens' texts always\n"
        "                   draw at the full size). SCALE: a decimal from 0.125 to 1, the same in every\n"
        "                   frame. auto: the scale at which a frame's work fits 20 ms of wall time,\n"
        "                   between 0.35 and 1, measured as the frames run. Without the option: auto,\n"
        "                   but with --frame-time (or a bundle's frame-time) 1, so a run at a fixed\n"
        "                   frame time draws the same frames on any machine. Anything else gives exit\n"
        "                   code 2.\n"
        "  --graphics-api metal|gles\n"
        "                   metal: the Metal framework is there, so a bundle whose graphics APIs list\n"
        "                   Metal runs on the Metal device over the recording Metal layer, which draws\n"
        "                   nothing: no window opens, and each frame prints one line of what the layer\n"
        "                   recorded (\"Metal frame N: ...\"). gles (the default): OpenGL ES, as the\n"
        "                   bundle's list allows. Any other value gives exit code 2.\n"
        "  --save-frame N FILE\n"
        "                   after engine frame N (counted as --frames counts them, from 1) write the\n"
        "                   main display's picture to FILE as a PNG. N must be a whole number of 1 or\n"
        "                   more and not above a --frames limit (exit code 2 otherwise); a FILE that\n"
        "                   cannot be written, or a run that ends before frame N, gives exit code 1.\n"
        "                   It may be given more than once, each N with its own FILE. On Metal it is\n"
        "                   the drawable presented in frame N as the layer holds it: clears and\n"
        "                   copies, never geometry.\n"
        "  --bundle FOLDER  the bundle folder holding Data (default: the executable's folder)\n"
        "  --screen WIDTHxHEIGHT\n"
        "                   without a window, the screen is WIDTH x HEIGHT pixels (each from 1 to 8192,\n"
        "                   such as 375x667) instead of the bundle's requested size on the virtual\n"
        "                   screen of 750 x 1334; it draws and saves pictures at that size. In a window\n"
        "                   the window's size decides. Anything else gives exit code 2.\n"
        "  --movie FILE     once the start's two frames ran, play the movie FILE full-screen over the\n"
        "                   paused game (black background, no controls, aspect fit; a touch ends it);\n"
        "                   the game runs on when it ends. A file that cannot be played ends it at once.\n"
        "  --input-script FILE\n"
        "                   drive the player from FILE as a person would: one step a line (blank lines\n"
        "                   and lines beginning with # are skipped), at most one step starting in each\n"
        "                   engine frame, before the frame reads its input; each prints \"Input script:\n"
        "                   step <n>: <line>\" as it starts. Points are fractions (0..1) of the window\n"
        "                   from its top left; keys are named as SDL names them (Left, Return, Space,\n"
        "                   Left Ctrl, P, 1, ...). The steps:\n"
        "                     wait-frames N            let N engine frames pass\n"
        "                     wait-log TEXT            until a log line holding TEXT is printed\n"
        "                     wait-text TEXT           until a visible UI text holds TEXT\n"
        "                     wait-gone TEXT           until no visible UI text holds TEXT\n"
        "                     key-down NAME, key-up NAME, key NAME (down, up in the next frame),\n"
        "                     hold NAME N              (down, up N frames later)\n"
        "                     mouse-move X Y, mouse-down [left|middle|right], mouse-up [...],\n"
        "                     click X Y                (press, release in the next frame)\n"
        "                     click-text TEXT          click the middle of the visible text\n"
        "                     drag X0 Y0 X1 Y1 N       press, move in N frames, release\n"
        "                     touch-down X Y, touch-move X Y, touch-up   (one finger)\n"
        "                     texts                    print each visible UI text: Input script: text\n"
        "                                              \"<words>\" at (x, y, w, h), then Input script:\n"
        "                                              texts end\n"
        "                     save-frame FILE          write the displayed picture as a PNG\n"
        "                     quit                     end the player normally (exit code 0)\n"
        "                     until-text TEXT ... end-until   the steps between, until a visible\n"
        "                                              UI text holds TEXT (looked at before each\n"
        "                                              starts); then on at end-until\n"
        "                   A wait (and click-text) gives up after 3000 frames, or N with a trailing\n"
        "                   \"within N\": the player prints \"Input script: step <n> timed out: <line>\"\n"
        "                   and ends with exit code 3. A missing or unreadable FILE, or a line that is\n"
        "                   not a step, gives exit code 2 before the engine starts; a save-frame whose\n"
        "                   file cannot be written ends the run with exit code 1.\n"
        "  --help           this text\n"
        "Words beginning with a single '-' (-force-clamped, -stackTraceLogType Full, ...) are engine\n"
        "options with their values, read after Data/boot.config. Any other word beginning with '--' is\n"
        "refused with exit code 2.\n";

    // The bundle folder must exist and be a folder whose entries can be read; otherwise says so by name.
    bool CheckBundleFolder(const std::string& bundle)
    {
        struct stat info;
        std::string problem;
        // The tests run from the path itself to its contents, so the message names the first thing
        // that stands in the way. The folder needs both read permission, to list its entries, and
        // execute permission, to reach them. Opening it comes last as a real trial, and the handle
        // is closed at once. Each branch reads errno straight after the call that failed.
        if (stat(bundle.c_str(), &info) != 0)
            problem = errno == ENOENT ? "does not exist" : std::string("cannot be read (") + std::strerror(errno) + ")";
        else if (!S_ISDIR(info.st_mode))
            problem = "is not a folder";
        else if (access(bundle.c_str(), R_OK | X_OK) != 0)
            problem = std::string("cannot be read (") + std::strerror(errno) + ")";
        else if (DIR* folder = opendir(bundle.c_str()))
            closedir(folder);
        else
            problem = std::string("cannot be read (") + std::strerror(errno) + ")";
        if (problem.empty())
            return true;
        std::fprintf(stderr, "velto-player: the bundle folder '%s' %s\n", bundle.c_str(), problem.c_str());
        return false;
    }

    // Also reads the frame number of --save-frame. The whole text must be used up: "12" gives 12,
    // while "12x" stops at the x and is refused. An empty text needs its own test, because strtol
    // reports no error for it and leaves end on the terminator. Values above INT_MAX are refused
    // before the cast could change them. The out value is written only on success.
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

    // A plain decimal above 0 ("0.02", "1", ".5"): no sign, exponent, hexadecimal or words.
    bool ParseFrameTime(const char* text, double& seconds)
    {
        // The scan settles the form before strtod sees the text, since strtod alone would also
        // take "1e3", "0x10", "inf" and "-1". A second point ends the scan, so "1.2.3" is refused,
        // and the digit flag catches "" and ".".
        bool digit = false;
        bool point = false;
        for (const char* c = text; *c != '\0'; ++c)
        {
            if (*c >= '0' && *c <= '9')
                digit = true;
            else if (*c == '.' && !point)
                point = true;
            else
                return false;
        }
        if (!digit)
            return false;
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(text, &end);
        // "0" and "0.00" have the right form but fail the last test, so a successful parse never
        // gives 0. The callers depend on that, because they use 0 for "not given". A number too
        // large for a double sets errno and is refused too.
        if (*end != '\0' || errno != 0 || !std::isfinite(value) || !(value > 0))
            return false;
        seconds = value;
        return true;
    }

    // A whole number from 0 to 2^32 - 1, digits only.
    bool ParseRandomSeed(const char* text, uint32_t& seed)
    {
        // Ten digits are enough for 4294967295 and keep strtoull far from overflow, so no errno
        // check is needed. 4294967296 also has ten digits; it passes here and is stopped by the
        // comparison below. Leading zeros count towards the ten.
        if (text[0] == '\0' || std::strlen(text) > 10 || std::strspn(text, "0123456789") != std::strlen(text))
            return false;
        const unsigned long long value = std::strtoull(text, nullptr, 10);
        if (value > 0xFFFFFFFFull)
            return false;
        seed = uint32_t(value);
        return true;
    }

    // "WIDTHxHEIGHT", two whole numbers of 1 to kEGLMaxDisplaySide without signs or spaces.
    bool ParseScreenSize(const char* text, int& width, int& height)
    {
        const char* times = std::strchr(text, 'x');
        if (times == nullptr)
            return false;
        // Splits at the first x: "375x667" gives "375" and "667". A further x stays in the second
        // part, so "1x2x3" leaves "2x3", which the digit test refuses. Five digits at the most
        // keep atoi within int.
        const std::string first(text, size_t(times - text));
        const std::string second(times + 1);
        for (const std::string* side : {&first, &second})
            if (side->empty() || side->size() > 5 || side->find_first_not_of("0123456789") != std::string::npos)
                return false;
        // Both out values are written before the range is checked, so after a false answer they
        // may hold refused numbers, such as 0 for "0x100". The caller ends the process then and
        // does not use them.
        width = std::atoi(first.c_str());
        height = std::atoi(second.c_str());
        return width >= 1 && height >= 1 && width <= kEGLMaxDisplaySide && height <= kEGLMaxDisplaySide;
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
    // 0 means that no frame time was given. ParseFrameTime never yields it, so no separate flag is
    // needed.
    double frameTime = 0;
    // The seed needs a flag of its own, because 0 is a valid seed and cannot stand for "not
    // given".
    bool seeded = false;
    uint32_t randomSeed = 0;
    double resolutionScale = 0;  // 0: not given; -1: auto; else the fixed scale
    struct SaveRequest
    {
        int frame = 0;
        std::string file;
    };
    std::vector<SaveRequest> saves;
    std::string movieFile;
    std::string inputScriptFile;
    bool metal = false;
    int screenWidth = 0, screenHeight = 0;
    // Each option moves i past its own values and the loop's ++i passes the option word: in
    // "--frames 5 --movie a" the loop looks at i = 1 and then at i = 3. A repeated option
    // overwrites the earlier value, except --save-frame, which collects. Words are handled
    // strictly in order, so a bad option before --help still ends with code 2.
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--save-frame") == 0)
        {
            // Two words must follow, and the bounds test comes first so that argv is not read past
            // its end.
            if (i + 2 >= argc || argv[i + 2][0] == '\0')
            {
                std::fprintf(stderr, "velto-player: --save-frame needs a frame number and a file\n");
                return 2;
            }
            int saveFrame = 0;
            // ParseFrameCount accepts 0, which means "no limit" for --frames, but engine frames
            // are counted from 1 and there is no frame 0 to save.
            if (!ParseFrameCount(argv[i + 1], saveFrame) || saveFrame < 1)
            {
                std::fprintf(stderr, "velto-player: --save-frame needs a frame number (1 or more), not '%s'\n", argv[i + 1]);
                return 2;
            }
            saves.push_back(SaveRequest{saveFrame, argv[i + 2]});
            i += 2;
            continue;
        }
        if (std::strcmp(argv[i], "--movie") == 0)
        {
            // An empty name is refused because an empty movieFile later means that no movie was
            // asked for. The same holds for the input script's name.
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
            {
                std::fprintf(stderr, "velto-player: --movie needs a file\n");
                return 2;
            }
            movieFile = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--input-script") == 0)
        {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
            {
                std::fprintf(stderr, "velto-player: --input-script needs a file\n");
                return 2;
            }
            inputScriptFile = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--frame-time") == 0)
        {
            // With no word after the option the parser is not called, and the message shows an
            // empty value instead of reading argv past its last word.
            if (i + 1 >= argc || !ParseFrameTime(argv[i + 1], frameTime))
            {
                std::fprintf(stderr, "velto-player: --frame-time needs a number of seconds above 0, not '%s'\n", i + 1 < argc ? argv[i + 1] : "");
                return 2;
            }
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "--random-seed") == 0)
        {
            if (i + 1 >= argc || !ParseRandomSeed(argv[i + 1], randomSeed))
            {
                std::fprintf(stderr, "velto-player: --random-seed needs a whole number from 0 to 4294967295, not '%s'\n", i + 1 < argc ? argv[i + 1] : "");
                return 2;
            }
            seeded = true;
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "--screen") == 0)
        {
            if (i + 1 >= argc || !ParseScreenSize(argv[i + 1], screenWidth, screenHeight))
            {
                std::fprintf(stderr, "velto-player: --screen needs WIDTHxHEIGHT in pixels, each from 1 to %d (such as 375x667), not '%s'\n",
                             kEGLMaxDisplaySide, i + 1 < argc ? argv[i + 1] : "");
                return 2;
            }
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "--resolution-scale") == 0)
        {
            double scale = 0;
            const bool automatic = i + 1 < argc && std::strcmp(argv[i + 1], "auto") == 0;
            // The frame time's parser is reused for its strict decimal form, and the range is
            // checked here: "0.5" is kept, while "2" parses and is then refused for being above 1.
            // "auto" skips the parse and is stored as -1, which no parsed scale can equal.
            if (!automatic && (i + 1 >= argc || !ParseFrameTime(argv[i + 1], scale) || scale < 0.125 || scale > 1))
            {
                std::fprintf(stderr, "velto-player: --resolution-scale needs auto or a number from 0.125 to 1, not '%s'\n", i + 1 < argc ? argv[i + 1] : "");
                return 2;
            }
            resolutionScale = automatic ? -1.0 : scale;
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "--graphics-api") == 0)
        {
            if (i + 1 >= argc || (std::strcmp(argv[i + 1], "metal") != 0 && std::strcmp(argv[i + 1], "gles") != 0))
            {
                std::fprintf(stderr, "velto-player: --graphics-api needs metal or gles, not '%s'\n", i + 1 < argc ? argv[i + 1] : "");
                return 2;
            }
            // The ++i inside the index takes the value word. A later "gles" puts the flag back to
            // false after an earlier "metal".
            metal = std::strcmp(argv[++i], "metal") == 0;
            continue;
        }
        const bool isFrames = std::strcmp(argv[i], "--frames") == 0;
        if (!isFrames && std::strcmp(argv[i], "--bundle") != 0)
        {
            // Words without the double dash are passed over silently, since argv goes whole to
            // VeltoInitRuntime. The value of an engine option is not recognised as one, so a value
            // that itself begins with "--" is refused here as an unknown option.
            if (std::strncmp(argv[i], "--", 2) != 0)
                continue;  // an engine option or one of its values
            std::fprintf(stderr, "velto-player: unknown option '%s'\n%s", argv[i], kUsage);
            return 2;
        }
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
    // Done after the loop because --frames may stand after --save-frame on the command line. With
    // --frames 5, a save at frame 5 is accepted and one at 6 refused; a limit of 0 is no limit and
    // skips the test.
    for (const SaveRequest& save : saves)
        if (frames > 0 && save.frame > frames)
        {
            std::fprintf(stderr, "velto-player: --save-frame %d comes after the --frames limit of %d\n", save.frame, frames);
            return 2;
        }
    // Read before anything starts: the script's files are taken from the current folder.
    std::unique_ptr<InputScriptRunner> inputScript;
    if (!inputScriptFile.empty())
    {
        std::vector<InputStep> steps;
        std::string error;
        // The loader's message completes the sentence in one of two ways. One that begins with
        // "line " gets "has a problem at " put before it; any other follows the file name
        // directly. rfind with position 0 looks at the very start of the text only.
        if (!LoadInputScript(inputScriptFile, steps, error))
        {
            std::fprintf(stderr, "velto-player: the input script '%s' %s%s\n", inputScriptFile.c_str(),
                         error.rfind("line ", 0) == 0 ? "has a problem at " : "", error.c_str());
            return 2;
        }
        inputScript = std::make_unique<InputScriptRunner>(std::move(steps));
    }
    // The engine makes the data folder its current directory: no path may depend on it.
    std::vector<std::string*> paths = {&movieFile};
    // These pointers reach into the elements of saves, so the vector must not grow from here on.
    // The input script's name is left out because that file has been read already, and the bundle
    // is resolved separately below.
    for (SaveRequest& save : saves)
        paths.push_back(&save.file);
    for (std::string* path : paths)
    {
        // An empty movie name must stay empty, or the start would take the working folder for a
        // movie. Absolute names stay as they are.
        if (path->empty() || (*path)[0] == '/')
            continue;
        char working[PATH_MAX];
        // Joined as plain text, so "out.png" started in /tmp/run becomes "/tmp/run/out.png".
        // realpath would not do here, since a picture's file need not exist yet.
        if (getcwd(working, sizeof(working)) != nullptr)
            *path = std::string(working) + "/" + *path;
    }
    char absolute[PATH_MAX];
    // realpath fails for a folder that does not exist. The name then stays as it was typed, and
    // CheckBundleFolder reports it in that form with exit code 1, where a malformed command line
    // gives 2.
    if (realpath(bundle.c_str(), absolute) != nullptr)
        bundle = absolute;
    if (!CheckBundleFolder(bundle))
        return 1;
    SetAppShellBundleFolder(bundle);  // the data and streaming-assets folders lie in the bundle
    VeltoInitRuntime(bundle.c_str(), argc, argv);
    // The bundle's frame time (boot.config, or an engine option -frame-time) when the command line
    // gives none.
    if (frameTime == 0 && GetGlobalBootConfig().HasKey("frame-time"))
    {
        // A key without a value may come back as null. As an empty text it fails the parse like
        // any other bad value and can be printed in the message. With frame-time=0.02 in the
        // bundle the clock steps by 0.02, but after --frame-time 0.05 this block is not entered at
        // all.
        const char* value = GetGlobalBootConfig().GetValue("frame-time");
        if (value == nullptr)
            value = "";
        if (!ParseFrameTime(value, frameTime))
        {
            std::fprintf(stderr, "velto-player: the engine option frame-time (from '%s/Data/boot.config' or -frame-time) needs a number of seconds above 0, not '%s'\n",
                         bundle.c_str(), value);
            return 1;
        }
    }
    // frameTime is final here: from the command line, else from the boot configuration, else 0 for
    // none. The repeatable run and the resolution scale below depend on it too, so they have to
    // follow the lookup above.
    SetFixedFrameTime(frameTime);
    if (seeded)
    {
        SeedGlobalRandom(randomSeed);
        SetRepeatableRunClock([]() { return GetPlayerLoopFrameClock(); });
        // The seed alone is not enough for a repeatable run: without a fixed frame time this
        // passes false, although the generator has been seeded. The clock is installed first, so
        // it is in place when the mode is switched on.
        SetRepeatableRun(frameTime > 0, randomSeed);
    }
    // There are three outcomes. A given scale such as 0.5 is fixed. No option together with a
    // fixed frame time fixes 1, so that the machine's speed cannot change the picture. In the
    // remaining cases, "auto" (-1) or neither option, nothing is set and the scale is left to be
    // measured. Comparing with exactly 0 works because 0 is the untouched start value and parsed
    // scales begin at 0.125.
    if (resolutionScale > 0)
        GetDynamicResolution().SetFixedScale(float(resolutionScale));
    else if (resolutionScale == 0 && frameTime > 0)
        GetDynamicResolution().SetFixedScale(1.0f);
    RegisterSampleScripts();  // the game's assembly
    RegisterLogViewerScripts();  // the in-game log viewer, in the game's assembly
    RegisterStandardAssetsScripts();  // the standard assets' scene scripts, in the game's assembly
    RegisterGameUIScripts();  // the game's own scripts (all its libraries), in the game's assembly
    RegisterUIToolkitImage();  // the UI toolkit's assembly
    ShellApplication::InstallSignalHandlers();
    SetMetalFrameworkPresent(metal);

    // Declared before the application, so it is destroyed after it: the application is built on
    // the controller and must not outlive it.
    VeltoAppController controller(bundle, frames);
    // Testing the width is enough, because an accepted --screen sets both sides to at least 1 and
    // 0 means that the option was not given.
    if (screenWidth > 0 && !controller.SetHeadlessScreen(screenWidth, screenHeight))
        return 2;  // checked above: cannot happen before the display opens
    ShellWindowOptions window;
    // When a display exists; headless otherwise. The Metal layer has nothing to show: no window.
    window.openWindow = !metal;
    ShellApplication application(controller, window);
    // The two refer to each other, and the application exists only now, so the controller gets its
    // pointer in a second step, before Run.
    controller.SetApplication(&application);
    // The file names are moved out, so this must remain the last use of saves.
    for (SaveRequest& save : saves)
        controller.SetSaveFrame(save.frame, std::move(save.file));
    if (!movieFile.empty())
        controller.SetStartMovie(movieFile);
    if (inputScript)
        controller.SetInputScript(std::move(inputScript));
    application.Run();
    // Asked for after Run has returned and while both objects still live; the answer becomes the
    // process's exit code.
    return controller.FinishRun();
}
