// The shipped game's frame: the player started headless (750 x 1334, OpenGL ES on Mesa) on the game's
// bundle as main starts it, with the game's scripts, at the game's fixed frame time of 0.02 s. The
// start runs into the game's run scene (runner, enemies, particles, HUD); after the warm-up frames a
// fixed number of frames is measured. Each run is a child process of its own (the engine starts once
// per process) in a fresh home of its own (each the first start of a new save), and each look runs twice, the two rounds interleaved; the best of a look's two runs
// counts. The looks: on (the level cameras' post-processing stack as shipped), off (every
// post-processing behaviour disabled before the measured frames), the two again at the fixed scale 1
// ("unscaled", "unscaled off"), the stack with every effect off (its image effect idle: the camera
// draws straight to the screen), the full look (the high quality level, set before the measured
// frames) and the look without one of its effects: what the effect costs is the look's processor time
// less that look's, both the best of two runs.
// Printed for each: processor time per frame over all threads (the driver's included), the main
// thread's processor time per frame, wall time per frame, and the resident memory at the start of
// the measured frames and at their end.
// The runs play at the quality level the game's start chose (on a software renderer, when no level
// was chosen in the player's preferences, the software renderer's level, whose look draws at half
// resolution).
// The cameras draw at the player's dynamic resolution as a shipped run does (the scale at which a
// frame's work fits 20 ms of wall time on this machine, between 0.35 and 1), although the clock
// advances by the fixed frame time; each run prints the scale its last frame drew at. The look on
// against the look off as shipped compares the frames each settles at; the goal compares the two at
// the same scale, 1.
// Goals: the look on at most 40 ms of processor time and 20 ms of wall time a frame, the look at most
// 1.5x the look off at the same scale, and, from one run of 10,000 frames for the look at each quality
// level (low, the software renderer's, high) and for the look off, resident memory after 10,000 frames
// at most 2 MB above that after frame 300 ("--no-memory" leaves these long runs out, "--memory-only"
// runs only them). A child reports its figures on a line of its own; a run that reported none misses
// its goal and makes the exit status 1. Pin it to two cores to measure the frame budget:
// taskset -c 13,14 build/Benchmarks/GameFrameBenchmarks
// VELTO_GLES_DRAW_TIMES=100 build/Benchmarks/GameFrameBenchmarks --child on 300 prints the time of
// each target's draws and clears (each finished alone) every 100 frames on stderr.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <string>
#include <utility>
#include <vector>

#include "AppShell/AppShellLayer.h"
#include "AppShell/VeltoAppController.h"
#include "AppShell/VeltoShellInit.h"
#include "GameScripts/Effects/Post/PostProcessingBehaviour.h"
#include "GameScripts/Effects/Post/PostProcessingModels.h"
#include "GameScripts/Game/Flow/OptionsPause.h"
#include "GameScripts/LogViewer/LogViewer.h"
#include "GameScripts/Sample/SampleScript.h"
#include "GameScripts/StandardAssets/StandardAssets.h"
#include "GameScripts/UI/GameUIScripts.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/Shell/ShellApplication.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "Runtime/GfxDevice/DynamicResolution.h"
#include "Runtime/GfxDevice/DynamicScaleManager.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Benchmarks/BenchmarkGoal.h"

namespace ve = VeltoEngine;

namespace
{
    constexpr int kWarmUpFrames = 150;  // the launch, the menu's start and the run scene's first frames
    constexpr int kMeasuredFrames = 300;
    constexpr double kFrameTime = 0.02;

    struct Figures
    {
        double processMsPerFrame = 0;  // user + system time of every thread
        double mainMsPerFrame = 0;
        double wallMsPerFrame = 0;
        long residentStartKB = 0;
        long residentEndKB = 0;
        int stacksDisabled = 0;
        int qualityLevel = -1;  // during the measured frames
        float scale = 1.0f;     // the dynamic resolution's scale at the end of the measured frames
    };

    double ProcessSeconds()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    }

    double MainThreadSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
    }

    long ResidentKB()
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                return std::strtol(line.c_str() + 6, nullptr, 10);
        return -1;
    }

    // Disables every enabled post-processing behaviour; how many it disabled.
    int DisableLooks()
    {
        managed::Array* stacks = ve::Object_FindObjectsOfType<PostProcessing::PostProcessingBehaviour>();
        const size_t count = stacks == nullptr ? 0 : managed::ArrayGetLength(stacks);
        int disabled = 0;
        for (size_t i = 0; i < count; ++i)
        {
            auto* stack = reinterpret_cast<PostProcessing::PostProcessingBehaviour*>(managed::ArrayGetRef(stacks, i));
            if (stack != nullptr && ve::Behaviour_get_enabled(stack))
            {
                ve::Behaviour_set_enabled(stack, false);
                ++disabled;
            }
        }
        return disabled;
    }

    // The look's effects one run can leave out, by the profile's model.
    struct Effect
    {
        const char* name;
        PostProcessing::PostProcessingModel* (*model)(PostProcessing::PostProcessingProfile*);
    };
    const Effect kEffects[] = {
        {"bloom", [](PostProcessing::PostProcessingProfile* p) -> PostProcessing::PostProcessingModel* { return p->bloom; }},
        {"fxaa", [](PostProcessing::PostProcessingProfile* p) -> PostProcessing::PostProcessingModel* { return p->antialiasing; }},
        {"grading", [](PostProcessing::PostProcessingProfile* p) -> PostProcessing::PostProcessingModel* { return p->colorGrading; }},
        {"vignette", [](PostProcessing::PostProcessingProfile* p) -> PostProcessing::PostProcessingModel* { return p->vignette; }},
        {"chromatic", [](PostProcessing::PostProcessingProfile* p) -> PostProcessing::PostProcessingModel* { return p->chromaticAberration; }},
        {"dithering", [](PostProcessing::PostProcessingProfile* p) -> PostProcessing::PostProcessingModel* { return p->dithering; }},
        {"motionblur", [](PostProcessing::PostProcessingProfile* p) -> PostProcessing::PostProcessingModel* { return p->motionBlur; }},
    };

    // Switches the named effect off in every enabled stack's profile; how many stacks had it on.
    int DisableEffect(const char* name)
    {
        const Effect* effect = nullptr;
        for (const Effect& candidate : kEffects)
            if (std::strcmp(candidate.name, name) == 0)
                effect = &candidate;
        if (effect == nullptr)
            return 0;
        managed::Array* stacks = ve::Object_FindObjectsOfType<PostProcessing::PostProcessingBehaviour>();
        const size_t count = stacks == nullptr ? 0 : managed::ArrayGetLength(stacks);
        int disabled = 0;
        for (size_t i = 0; i < count; ++i)
        {
            auto* stack = reinterpret_cast<PostProcessing::PostProcessingBehaviour*>(managed::ArrayGetRef(stacks, i));
            if (stack == nullptr || !ve::Behaviour_get_enabled(stack) || stack->profile == nullptr)
                continue;
            PostProcessing::PostProcessingModel* model = effect->model(stack->profile);
            if (model != nullptr && PostProcessing::PostProcessingModel_get_enabled(model))
            {
                PostProcessing::PostProcessingModel_set_enabled(model, false);
                ++disabled;
            }
        }
        return disabled;
    }

    // The tags of the lines a child prints its figures on, each at the start of a line of its own
    // (the engine's log shares the child's output: a line break goes before the tag, in case the
    // log's last line was left open).
    constexpr const char* kFiguresTag = "game frame figures: ";
    constexpr const char* kMemoryTag = "game frame memory: ";

    // The rest of the first line of output that starts with tag; empty when there is none.
    std::string OwnLine(const std::string& output, const char* tag)
    {
        const size_t length = std::strlen(tag);
        for (size_t at = 0; at < output.size();)
        {
            const size_t end = std::min(output.find('\n', at), output.size());
            if (end - at >= length && output.compare(at, length, tag) == 0)
                return output.substr(at + length, end - at - length);
            at = end + 1;
        }
        return std::string();
    }

    bool LookOff(const char* look) { return std::strcmp(look, "off") == 0 || std::strcmp(look, "unscaled-off") == 0; }
    bool LookUnscaled(const char* look) { return std::strcmp(look, "unscaled") == 0 || std::strcmp(look, "unscaled-off") == 0; }

    // One run in this process: prints "game frame figures: <look> <process ms> <main ms> <wall ms> <start KB> <end KB> <disabled>
    // <level> <scale>", or with memoryRun "game frame memory: <look> <KB after 300> <after 2,000> <after 10,000> <level> <scale>".
    // look: "on", "off", "unscaled" and "unscaled-off" (the look on and off at the fixed scale 1), "bare", "full" (the look at
    // the high quality level), "low" (the look at the low quality level) or the name of the one effect to leave out.
    int RunChild(const char* bundle, const char* look, int measuredFrames, bool memoryRun)
    {
        const bool lookOn = !LookOff(look);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        static const char* const arguments[] = {"velto-player"};
        VeltoInitShell("velto-player");
        SetAppShellBundleFolder(bundle);
        VeltoInitRuntime(bundle, 1, arguments);
        SetFixedFrameTime(kFrameTime);
        // As a shipped run: the scale follows the measured frames (a fixed frame time alone would fix it at 1).
        GetDynamicResolution().SetFixedScale(LookUnscaled(look) ? 1.0f : 0.0f);
        RegisterSampleScripts();
        RegisterLogViewerScripts();
        RegisterStandardAssetsScripts();
        RegisterGameUIScripts();
        RegisterUIToolkitImage();

        VeltoAppController controller(bundle, 0);
        ShellApplication application(controller, ShellWindowOptions());
        controller.SetApplication(&application);
        controller.DidFinishLaunching();
        application.PostEvent(kShellEventBecomeActive);
        if (!application.ProcessPending() || !controller.Flags().appReady || controller.DisplayLink() == nullptr)
        {
            std::printf("no headless OpenGL ES 3 context or no player: nothing to measure\n");
            return 3;
        }
        for (int frame = 0; frame < kWarmUpFrames; ++frame)
        {
            controller.DisplayLink()->Fire();
            (void)application.ProcessPending();
        }
        Figures figures;
        if (!lookOn)
            figures.stacksDisabled = DisableLooks();
        else if (std::strcmp(look, "bare") == 0)
        {
            // The stack on with every effect off: its image effect idle, the camera straight to the screen.
            for (const Effect& effect : kEffects)
                figures.stacksDisabled = std::max(figures.stacksDisabled, DisableEffect(effect.name));
        }
        else if (std::strcmp(look, "full") == 0)
            ve::QualitySettings_SetQualityLevel(GameFlow::kHighQualityLevel, false);
        else if (std::strcmp(look, "low") == 0)
            ve::QualitySettings_SetQualityLevel(GameFlow::kLowQualityLevel, false);
        else if (std::strcmp(look, "on") != 0 && std::strcmp(look, "unscaled") != 0)
            figures.stacksDisabled = DisableEffect(look);
        figures.qualityLevel = ve::QualitySettings_GetQualityLevel();

        figures.residentStartKB = ResidentKB();
        if (memoryRun)
        {
            // Resident memory after the look's first 300 frames, at 2,000 and at 10,000 frames.
            long resident[3] = {0, 0, 0};
            const int marks[3] = {300, 2000, 10000};
            for (int frame = 1, mark = 0; mark < 3; ++frame)
            {
                controller.DisplayLink()->Fire();
                (void)application.ProcessPending();
                if (frame == marks[mark])
                {
                    resident[mark++] = ResidentKB();
                    if (std::getenv("VELTO_BENCHMARK_TRACE_MEMORY") != nullptr)
                        std::fprintf(stderr, "frame %d: %ld KB\n", frame, resident[mark - 1]);
                }
                else if (std::getenv("VELTO_BENCHMARK_TRACE_MEMORY") != nullptr && frame % 100 == 0)
                    std::fprintf(stderr, "frame %d: %ld KB; managed heap %llu KB, %llu KB of it used\n", frame, ResidentKB(),
                                 (unsigned long long)(managed::GCGetHeapSize() >> 10), (unsigned long long)(managed::GCGetUsedBytes() >> 10));
            }
            std::printf("\n%s%s %ld %ld %ld %d %.3f\n", kMemoryTag, look, resident[0], resident[1], resident[2], figures.qualityLevel,
                        GetDynamicScaleManager().GetWidthScale());
            std::fflush(stdout);
            std::_Exit(0);
        }
        const double process = ProcessSeconds();
        const double main = MainThreadSeconds();
        const auto wall = std::chrono::steady_clock::now();
        for (int frame = 0; frame < measuredFrames; ++frame)
        {
            controller.DisplayLink()->Fire();
            (void)application.ProcessPending();
        }
        figures.processMsPerFrame = 1e3 * (ProcessSeconds() - process) / measuredFrames;
        figures.mainMsPerFrame = 1e3 * (MainThreadSeconds() - main) / measuredFrames;
        figures.wallMsPerFrame = 1e3 * std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count() / measuredFrames;
        figures.residentEndKB = ResidentKB();
        figures.scale = GetDynamicScaleManager().GetWidthScale();
        std::printf("\n%s%s %.3f %.3f %.3f %ld %ld %d %d %.3f\n", kFiguresTag, look, figures.processMsPerFrame, figures.mainMsPerFrame,
                    figures.wallMsPerFrame, figures.residentStartKB, figures.residentEndKB, figures.stacksDisabled, figures.qualityLevel,
                    double(figures.scale));
        std::fflush(stdout);
        // The engine is not torn down: the measured figures are out, and the process ends here.
        std::_Exit(0);
    }

    // The output of this executable run as a child with the mode ("--child" or "--memory") and the look.
    // Each child plays in a fresh home of its own (removed after it), so no run starts from what an
    // earlier one saved: every run is the first start of a new save.
    std::string ChildOutput(const char* self, const char* mode, const char* look)
    {
        const char* temporary = std::getenv("TMPDIR");
        std::string home = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/velto-game-frame-XXXXXX";
        if (mkdtemp(home.data()) == nullptr)
            return std::string();
        int ends[2];
        std::error_code ignored;
        if (pipe(ends) != 0)
        {
            std::filesystem::remove_all(home, ignored);
            return std::string();
        }
        const pid_t pid = fork();
        if (pid < 0)
        {
            close(ends[0]);
            close(ends[1]);
            std::filesystem::remove_all(home, ignored);
            return std::string();
        }
        if (pid == 0)
        {
            setenv("HOME", home.c_str(), 1);
            unsetenv("XDG_DATA_HOME");
            unsetenv("XDG_CACHE_HOME");
            dup2(ends[1], STDOUT_FILENO);
            close(ends[0]);
            close(ends[1]);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0)
                dup2(null, STDERR_FILENO);
            execl(self, self, mode, look, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        std::string output;
        char buffer[4096];
        for (ssize_t count; (count = read(ends[0], buffer, sizeof buffer)) > 0;)
            output.append(buffer, size_t(count));
        close(ends[0]);
        int status = 0;
        (void)waitpid(pid, &status, 0);
        std::filesystem::remove_all(home, ignored);
        return output;
    }

    // Resident memory of one look after 300, 2,000 and 10,000 frames; false when it reported nothing.
    bool RunMemory(const char* self, const char* look, long (&residentKB)[3], int& qualityLevel, float& scale)
    {
        const std::string line = OwnLine(ChildOutput(self, "--memory", look), kMemoryTag);
        char name[16] = {};
        return std::sscanf(line.c_str(), "%15s %ld %ld %ld %d %f", name, &residentKB[0], &residentKB[1], &residentKB[2], &qualityLevel, &scale) == 6 &&
               std::strcmp(name, look) == 0;
    }

    // Runs this executable as a child for one look; false when it reported nothing.
    bool RunOnce(const char* self, const char* look, Figures& figures, bool& nothingToMeasure)
    {
        const std::string output = ChildOutput(self, "--child", look);
        nothingToMeasure = output.find("nothing to measure") != std::string::npos;
        const std::string line = OwnLine(output, kFiguresTag);
        char name[16] = {};
        return std::sscanf(line.c_str(), "%15s %lf %lf %lf %ld %ld %d %d %f", name, &figures.processMsPerFrame, &figures.mainMsPerFrame,
                           &figures.wallMsPerFrame, &figures.residentStartKB, &figures.residentEndKB, &figures.stacksDisabled, &figures.qualityLevel,
                           &figures.scale) == 9 &&
               std::strcmp(name, look) == 0;
    }

    void Print(const char* name, const Figures& f)
    {
        std::printf("%-9s %8.2f ms processor time a frame, main thread %6.2f ms, wall %6.2f ms; resident %6.1f MB at the start, %6.1f MB at the end", name,
                    f.processMsPerFrame, f.mainMsPerFrame, f.wallMsPerFrame, f.residentStartKB / 1024.0, f.residentEndKB / 1024.0);
        if (f.stacksDisabled > 0)
            std::printf(" (%d post-processing stack%s off)", f.stacksDisabled, f.stacksDisabled == 1 ? "" : "s");
        // The cameras with effects draw at the dynamic resolution's scale (the others at the full
        // size); below the high level the look's image pass draws at half of the camera's target and
        // its last copy writes the full screen.
        std::printf(", quality level %d, resolution scale: scene %.2f, image pass %.2f\n", f.qualityLevel, double(f.scale),
                    f.qualityLevel < GameFlow::kHighQualityLevel ? 0.5 : 1.0);
    }
}

int main(int argc, char** argv)
{
    // "--child LOOK [FRAMES]": one run in this process, its figures on one line.
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--child") == 0)
        return RunChild(VELTO_GAME_BUNDLE, argv[2], argc == 4 ? std::max(1, std::atoi(argv[3])) : kMeasuredFrames, false);
    // "--memory LOOK": resident memory after 300, 2,000 and 10,000 frames of the look.
    if (argc == 3 && std::strcmp(argv[1], "--memory") == 0)
        return RunChild(VELTO_GAME_BUNDLE, argv[2], kMeasuredFrames, true);
    const bool memoryRuns = !(argc == 2 && std::strcmp(argv[1], "--no-memory") == 0);
    const bool frameRuns = !(argc == 2 && std::strcmp(argv[1], "--memory-only") == 0);
    int exitCode = 0;

    if (frameRuns)
    {
        // Every look twice, the rounds interleaved, the best of its two runs counting for each: the
        // effect costs subtract like from like.
        struct Look
        {
            const char* name;
            Figures best;
            bool have = false;
        };
        std::vector<Look> looks = {{"on", {}}, {"off", {}}, {"unscaled", {}}, {"unscaled-off", {}}, {"bare", {}}, {"full", {}}};
        for (const Effect& effect : kEffects)
            looks.push_back({effect.name, {}});
        for (int round = 0; round < 2; ++round)
            for (Look& look : looks)
            {
                Figures figures;
                bool nothing = false;
                if (!RunOnce("/proc/self/exe", look.name, figures, nothing))
                {
                    if (nothing)
                    {
                        std::printf("no headless OpenGL ES 3 context or no player: nothing to measure\n");
                        return 0;
                    }
                    std::printf("the look-%s run reported nothing\n", look.name);
                    exitCode = 1;
                    continue;
                }
                if (!look.have || figures.processMsPerFrame < look.best.processMsPerFrame)
                    look.best = figures;
                look.have = true;
            }
        auto find = [&looks](const char* name) -> const Look& {
            for (const Look& look : looks)
                if (std::strcmp(look.name, name) == 0)
                    return look;
            return looks.front();
        };
        const Look& on = find("on");
        const Look& off = find("off");
        const Look& unscaled = find("unscaled");
        const Look& unscaledOff = find("unscaled-off");
        const Look& bare = find("bare");
        const Look& full = find("full");
        std::printf("The game's run scene, %d frames after %d warm-up frames at %.2f s a frame, 750 x 1334 headless, the best of two runs each:\n",
                    kMeasuredFrames, kWarmUpFrames, kFrameTime);
        if (on.have)
            Print("look on", on.best);
        if (off.have)
            Print("look off", off.best);
        if (unscaled.have)
            Print("unscaled", unscaled.best);
        if (unscaledOff.have)
            Print("unscaled off", unscaledOff.best);
        if (full.have)
            Print("full look", full.best);
        for (const Effect& effect : kEffects)
        {
            const Look& without = find(effect.name);
            if (!without.have || !on.have)
                continue;
            if (without.best.stacksDisabled == 0)
                std::printf("%-10s not on in the look\n", effect.name);
            else
                std::printf("%-10s %7.2f ms processor time a frame (the look without it: %.2f ms)\n", effect.name,
                            on.best.processMsPerFrame - without.best.processMsPerFrame, without.best.processMsPerFrame);
        }
        if (off.have && off.best.stacksDisabled == 0)
            std::printf("warning: no post-processing stack was on in the look-off run\n");
        const double offMs = off.have ? off.best.processMsPerFrame : 0.0;
        if (bare.have && offMs > 0)
            std::printf("the stack with every effect off (the camera straight to the screen): %.2f ms processor time a frame, %.2fx the look off\n",
                        bare.best.processMsPerFrame, bare.best.processMsPerFrame / offMs);
        if (full.have && offMs > 0)
            std::printf("full look / look off, processor time a frame: %.2fx\n", full.best.processMsPerFrame / offMs);
        if (on.have && offMs > 0)
            std::printf("look on / look off as shipped (each at its own dynamic resolution's scale: %.2f and %.2f), processor time a frame: %.2fx\n",
                        double(on.best.scale), double(off.best.scale), on.best.processMsPerFrame / offMs);
        const double sameScale = unscaled.have && unscaledOff.have ? MeasuredRatio(unscaled.best.processMsPerFrame, unscaledOff.best.processMsPerFrame)
                                                                   : kNotMeasured;
        ReportGoal("GameFrame look on / off at the same scale, processor time", sameScale, 1.5, GoalBound::kAtMost);
        ReportGoal("GameFrame ms of processor time a frame with the look on", on.have ? on.best.processMsPerFrame : kNotMeasured, 40.0, GoalBound::kAtMost);
        ReportGoal("GameFrame ms of wall time a frame with the look on", on.have ? on.best.wallMsPerFrame : kNotMeasured, 20.0, GoalBound::kAtMost);
    }
    if (memoryRuns)
        // The look at each quality level (low, the software renderer's, high) and the look off.
        for (const char* look : {"low", "on", "full", "off"})
        {
            long resident[3] = {0, 0, 0};
            int level = -1;
            float scale = 1.0f;
            const std::string name = std::string("GameFrame memory growth after frame 300, look ") + look + ", MB";
            if (!RunMemory("/proc/self/exe", look, resident, level, scale))
            {
                std::printf("the look-%s memory run reported nothing\n", look);
                ReportGoal(name, kNotMeasured, 2.0, GoalBound::kAtMost);
                exitCode = 1;
                continue;
            }
            std::printf("memory, look %-4s resident %6.1f MB after 300 frames, %6.1f MB after 2,000, %6.1f MB after 10,000: %+.1f MB after frame 300 "
                        "(goal: at most 2 MB), quality level %d, resolution scale %.2f\n",
                        look, resident[0] / 1024.0, resident[1] / 1024.0, resident[2] / 1024.0, (resident[2] - resident[0]) / 1024.0, level,
                        double(scale));
            ReportGoal(name, (resident[2] - resident[0]) / 1024.0, 2.0, GoalBound::kAtMost);
        }
    return exitCode;
}
