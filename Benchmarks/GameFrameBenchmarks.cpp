// The shipped game's frame as it is played: the player started headless (750 x 1334, OpenGL ES on
// Mesa) on the game's bundle as main starts it, at the game's fixed frame time of 0.02 s and seed 1,
// in a fresh home whose preferences hold the quality level of the run, driven by an input script of
// careful hands (AppShell/Tests/GameCarefulHands.h): the tutorial skipped, PLAY, the fire key held,
// the cards' and the continue offer's buttons clicked, weaving from lane to lane, the level's end
// and "Again", round after round, with the game's own log off as a person plays. The figures are
// those of the played frames after the first run's start (the frame in which the HUD's pause button
// first shows): each frame's processor time over all the process's threads and its wall time, their
// median and 95th percentile.
//
// Each run is a child process of its own (the engine starts once per process). Two kinds of child:
//   - this executable ("--child"), which starts the player in its own process as main does and
//     drives its frames, measuring each around the display link's tick; only here can a run turn
//     the look off or leave one effect out, which a user's player cannot;
//   - the real velto-player on the same script with VELTO_FRAME_TIMES=1, which prints each tick's
//     figures itself. Its figures are what a user's run costs; the goal that the benchmark's own
//     run comes within 10 % of them keeps the in-process figures (the look's and the effects'
//     costs) honest.
// The runs: the game's look as shipped at each quality level (0, 1 = the software renderer's level,
// 2) at the dynamic resolution's scale the game picks (as a shipped run: "auto"), in this process
// and in the player, the two played by turns on the same cores (fifty frames of one while the other
// is stopped, the frame each was stopped in left out: two runs a minute apart met different loads of
// a shared machine, and their wall times swung 1.5x); at level 1, whose figures the goals read, two rounds of
// the two and a third while a median swings more than 1.5x between them (each figure the median
// of the rounds'). Then the look on and off at the fixed scale 1 (where both draw the scene at the
// full size, the same way), the two by turns in each round, at least two and more while one of their medians
// swings more than 1.5x between the last two; and one run at level 1, scale 1, with every draw
// finished and timed alone (the OpenGL ES device's VELTO_GLES_DRAW_TIMES diagnostic), whose blocks of
// four frames alternate the look as shipped and the look without one of its effects, effect after
// effect. An effect's cost is the time of its own passes (the draws of its own shader: bloom's blur
// pyramid, FXAA's pass, grading's lookup baking, motion blur's), their sum a frame over the settled
// frames of the look as shipped (each block's last two; the first two settle after the switch), the
// median of those frames: a sum of measured times, never below zero. Vignette, chromatic aberration
// and dithering have no pass of their own, nor have effects whose own passes draw in no steady frame
// (grading's lookup is baked only when its settings change): they are drawn within the look's last
// passes (the uber pass, FXAA's), whose time with the effect and without it (the settled frames of the
// blocks without it) is given instead, each the median of a frame's sum. The frame times of that run
// are not used (the finished draws slow every frame alike).
// Memory: the resident anonymous memory (the process's own pages, not those of the files it maps)
// after each frame of the longest played run at each quality level (the
// level's first round in this process, 10,000 frames: several level ends and "Again"). It rises and
// falls with the heap (a busy frame's draws take megabytes that are given back after it; the load's
// freed blocks go in the first frames; while the first run's first card shows, 4 to 11 MB more), so
// a single frame's figure says little: the most of the last 1,000
// frames is read against the most of the 1,000 that follow the run's first 100, and so is their
// median, what the frames hold apart from their passing blocks (the first stretch's passing blocks
// can hide a creep from the most; the median sees it).
//
// Goals: at level 1, a played frame's median wall time at most 20 ms and processor time at most
// 40 ms; the look at most 1.5x the look off at the same scale; the benchmark's played frame within
// 10 % of the player's (processor and wall time, the larger of the two ratios either way); at each
// level, the resident anonymous memory of the last 1,000 frames at most 2 MB above that of the run's settled start, the most
// and the median each; each
// effect measured by its own
// passes at most 5 ms of draw time a frame, each one drawn within the last passes at most 1.25x those
// passes' time without it. A figure that was not measured misses (an effect not on at level 1 too).
// Pin it to two cores to measure the frame budget (scripts/benchmarks.py --pin 13,14, or
// taskset -c 13,14 build/Benchmarks/GameFrameBenchmarks; "--effects" runs the effects' part alone,
// "--played" level 1's played rounds in this process and the player alone, with their goals).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "AppShell/AppShellLayer.h"
#include "AppShell/InputScript.h"
#include "AppShell/Tests/GameCarefulHands.h"
#include "AppShell/VeltoAppController.h"
#include "AppShell/VeltoShellInit.h"
#include "GameScripts/Effects/Post/DepthTemporalComponents.h"
#include "GameScripts/Effects/Post/PostProcessingBehaviour.h"
#include "GameScripts/Effects/Post/PostProcessingModels.h"
#include "GameScripts/Effects/Post/UberEffects.h"
#include "GameScripts/Game/Flow/OptionsPause.h"
#include "GameScripts/LogViewer/LogViewer.h"
#include "GameScripts/Sample/SampleScript.h"
#include "GameScripts/StandardAssets/StandardAssets.h"
#include "GameScripts/UI/GameUIScripts.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Platform/Shell/ShellApplication.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "Runtime/GfxDevice/DynamicResolution.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/DynamicScaleManager.h"
#include "Runtime/Math/Random.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Utilities/ProcessorTime.h"
#include "Runtime/Utilities/RepeatableRun.h"
#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/PlayedFrameReader.h"

namespace ve = VeltoEngine;

namespace
{
    using namespace PlayedRun;

    constexpr double kFrameTime = 0.02;
    constexpr uint32_t kSeed = 1;
    constexpr int kPlayedFrames = 1000;      // the frames each played run measures after its start
    constexpr int kMemoryFrames = 10000;     // each level's first run in this process: through level ends and "Again"
    constexpr int kMemorySettleFrames = 100; // after the run's start, before the first stretch the memory is read over
    constexpr int kLookFrames = 400;         // each round of the look on and off at scale 1
    // The effects' run: blocks of frames, the look as shipped and without one effect by turns, the
    // first frames of each block left to settle after the switch (an effect switched back on remakes
    // its targets and its history), each effect left out in this many blocks.
    constexpr int kEffectBlockFrames = 4;
    constexpr int kEffectSettleFrames = 2;
    constexpr int kEffectBlocks = 24;
    constexpr const char* kLookShaderPrefix = "Hidden/Velto/PostFx/";

    // From a fresh home: the tutorial skipped, the lobby's PLAY; then careful runs to their ends,
    // each followed by "Again" (the level end's and the defeat summary's), as many as the frames need.
    std::string PlayedScript()
    {
        std::string script = "wait-text Skip within 900\nclick-text Skip\nwait-text PLAY within 900\nwait-frames 30\nclick-text PLAY\n";
        script += std::string(kRunShownWait) + " within 1500\n";
        for (int run = 0; run < 16; ++run)
            script += CarefulRunToTheLevelsEnd() + "wait-text " + kRunOverText + " within 3000\nwait-frames 30\nclick-text " + kRunOverText +
                      "\nwait-gone " + kRunOverText + " within 900\n" + kRunShownWait + " within 900\n";
        return script;
    }

    // The process's own resident memory: its anonymous pages (the heap, the managed heap, the
    // stacks, the rasteriser's buffers and compiled code), without the pages of the files it maps,
    // the libraries' code among them, which the system shares, drops and reads again as it likes
    // (6.5 MB of the shader compiler's library's pages went within a hundred frames on a loaded
    // machine) and which hold nothing a run could leak.
    long AnonymousResidentKB()
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("RssAnon:", 0) == 0)
                return std::strtol(line.c_str() + 8, nullptr, 10);
        return -1;
    }

    std::vector<PostProcessing::PostProcessingBehaviour*> EnabledStacks()
    {
        std::vector<PostProcessing::PostProcessingBehaviour*> enabled;
        managed::Array* stacks = ve::Object_FindObjectsOfType<PostProcessing::PostProcessingBehaviour>();
        const size_t count = stacks == nullptr ? 0 : managed::ArrayGetLength(stacks);
        for (size_t i = 0; i < count; ++i)
        {
            auto* stack = reinterpret_cast<PostProcessing::PostProcessingBehaviour*>(managed::ArrayGetRef(stacks, i));
            if (stack != nullptr && ve::Behaviour_get_enabled(stack))
                enabled.push_back(stack);
        }
        return enabled;
    }

    // The look's effects one frame can leave out, by the profile's model, with the shader of their
    // own passes (none for those drawn within the look's last passes).
    struct Effect
    {
        const char* name;
        PostProcessing::PostProcessingModel* (*model)(PostProcessing::PostProcessingProfile*);
        const char* ownShader;
    };
    const Effect kEffects[] = {
        {"bloom", [](PostProcessing::PostProcessingProfile* p) -> PostProcessing::PostProcessingModel* { return p->bloom; },
         PostProcessing::Shaders::kBloom},
        {"fxaa", [](PostProcessing::PostProcessingProfile* p) -> PostProcessing::PostProcessingModel* { return p->antialiasing; },
         PostProcessing::Shaders::kFxaa},
        {"grading", [](PostProcessing::PostProcessingProfile* p) -> PostProcessing::PostProcessingModel* { return p->colorGrading; },
         PostProcessing::Shaders::kLutGenerator},
        {"vignette", [](PostProcessing::PostProcessingProfile* p) -> PostProcessing::PostProcessingModel* { return p->vignette; }, nullptr},
        {"chromatic", [](PostProcessing::PostProcessingProfile* p) -> PostProcessing::PostProcessingModel* { return p->chromaticAberration; },
         nullptr},
        {"dithering", [](PostProcessing::PostProcessingProfile* p) -> PostProcessing::PostProcessingModel* { return p->dithering; }, nullptr},
        {"motionblur", [](PostProcessing::PostProcessingProfile* p) -> PostProcessing::PostProcessingModel* { return p->motionBlur; },
         PostProcessing::DepthShaders::kMotionBlur},
    };
    // The look's last passes, within which the effects without passes of their own are drawn.
    const char* const kLastPassShaders[] = {PostProcessing::Shaders::kUber, PostProcessing::Shaders::kFxaa};
    constexpr int kEffectCount = int(sizeof kEffects / sizeof kEffects[0]);

    // Switches the effect off in every enabled stack's profile; the models it switched off.
    std::vector<PostProcessing::PostProcessingModel*> DisableEffect(const Effect& effect)
    {
        std::vector<PostProcessing::PostProcessingModel*> disabled;
        for (PostProcessing::PostProcessingBehaviour* stack : EnabledStacks())
        {
            if (stack->profile == nullptr)
                continue;
            PostProcessing::PostProcessingModel* model = effect.model(stack->profile);
            if (model != nullptr && PostProcessing::PostProcessingModel_get_enabled(model))
            {
                PostProcessing::PostProcessingModel_set_enabled(model, false);
                disabled.push_back(model);
            }
        }
        return disabled;
    }

    // What a child run of this executable does to the look before each frame.
    enum class LookMode
    {
        kShipped,   // as the game sets it
        kOff,       // every post-processing behaviour disabled
        kEffects,   // frames alternate: as shipped, then without one effect, effect after effect
    };

    // One run in this process: the player as main starts it, played by the script, its figures
    // printed after each frame on a line of their own: "game frame: <what> <processor ms> <wall ms>
    // <resident anonymous KB> <scale>", <what> being "on", "off" or the effect left out ("!" before the name of
    // an effect that was not on), after "~" in a frame that settles after a switch. The parent stops it once it has the frames it needs.
    int RunChild(const char* bundle, const char* scriptFile, LookMode mode, float fixedScale)
    {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        std::vector<InputStep> steps;
        std::string error;
        if (!LoadInputScript(scriptFile, steps, error))
        {
            std::printf("the input script '%s' does not read: %s\n", scriptFile, error.c_str());
            return 2;
        }
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The effects' run times every draw finished alone, its sums taken after each frame (the
        // diagnostic's own report left to a frame count never reached).
        if (mode == LookMode::kEffects)
            setenv("VELTO_GLES_DRAW_TIMES", "2000000000", 1);
        static const char* const arguments[] = {"velto-player"};
        VeltoInitShell("velto-player");
        SetAppShellBundleFolder(bundle);
        VeltoInitRuntime(bundle, 1, arguments);
        SetFixedFrameTime(kFrameTime);
        SeedGlobalRandom(kSeed);
        SetRepeatableRunClock([]() { return GetPlayerLoopFrameClock(); });
        SetRepeatableRun(true, kSeed);
        // 0: the scale follows the measured frames, as a shipped run's (a fixed frame time alone would fix it at 1).
        GetDynamicResolution().SetFixedScale(fixedScale);
        RegisterSampleScripts();
        RegisterLogViewerScripts();
        RegisterStandardAssetsScripts();
        RegisterGameUIScripts();
        RegisterUIToolkitImage();

        VeltoAppController controller(bundle, 0);
        ShellApplication application(controller, ShellWindowOptions());
        controller.SetApplication(&application);
        controller.SetInputScript(std::make_unique<InputScriptRunner>(std::move(steps)));
        (void)application.Input().Start();  // the script's events go through SDL's queue
        controller.DidFinishLaunching();
        application.PostEvent(kShellEventBecomeActive);
        if (!application.ProcessPending() || !controller.Flags().appReady || controller.DisplayLink() == nullptr)
        {
            std::printf("no headless OpenGL ES 3 context or no player: nothing to measure\n");
            return 3;
        }
        std::vector<PostProcessing::PostProcessingModel*> leftOut;
        std::string what = mode == LookMode::kOff ? "off" : "on";
        for (long frame = 0;; ++frame)
        {
            if (mode == LookMode::kOff)
            {
                for (PostProcessing::PostProcessingBehaviour* stack : EnabledStacks())
                    ve::Behaviour_set_enabled(stack, false);
            }
            else if (mode == LookMode::kEffects && frame % kEffectBlockFrames == 0)
            {
                // A new block: the last one's effect back on, and every other block one effect off.
                for (PostProcessing::PostProcessingModel* model : leftOut)
                    PostProcessing::PostProcessingModel_set_enabled(model, true);
                leftOut.clear();
                const long block = frame / kEffectBlockFrames;
                what = "on";
                if (block % 2 == 1)
                {
                    const Effect& effect = kEffects[(block / 2) % kEffectCount];
                    leftOut = DisableEffect(effect);
                    what = std::string(leftOut.empty() ? "!" : "") + effect.name;
                }
            }
            // The frames of a block that settle after the switch are marked "~".
            const bool settling = mode == LookMode::kEffects && frame % kEffectBlockFrames < kEffectSettleFrames;
            const double processor = ProcessProcessorSeconds();
            const auto wall = std::chrono::steady_clock::now();
            controller.DisplayLink()->Fire();
            if (!application.ProcessPending() || controller.DisplayLink() == nullptr)
                break;
            const double wallMs = 1e3 * std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
            const double processorMs = 1e3 * (ProcessProcessorSeconds() - processor);
            if (mode == LookMode::kEffects)
                for (const auto& [label, seconds] : ApiGLES::TakeDrawTimesByProgramLabel())
                    if (label.rfind(kLookShaderPrefix, 0) == 0)
                        std::printf("%s%.4f %s\n", kDrawTag, 1e3 * seconds, label.c_str());
            std::printf("%s%s%s %.3f %.3f %ld %.3f\n", kBenchmarkFrameTag, settling ? "~" : "", what.c_str(), processorMs, wallMs, AnonymousResidentKB(),
                        double(GetDynamicScaleManager().GetWidthScale()));
        }
        std::fflush(stdout);
        std::_Exit(0);
    }

    // Writes the preferences of a fresh home's player: the one entry of the graphics quality level
    // (the file's layout: the signature, the entry count, then a type byte, the key's length and
    // bytes and the int's 4 bytes, little-endian).
    bool WriteQualityPreference(const std::filesystem::path& home, int level)
    {
        const std::filesystem::path documents = home / ".local" / "share" / "velto3d" / "Documents";
        std::error_code error;
        std::filesystem::create_directories(documents, error);
        std::ofstream file(documents / "GameBundle.prefs", std::ios::binary);
        const std::string key = "VeltoGraphicsQuality";
        auto u32 = [&file](uint32_t value) {
            const char bytes[4] = {char(value & 0xff), char((value >> 8) & 0xff), char((value >> 16) & 0xff), char((value >> 24) & 0xff)};
            file.write(bytes, 4);
        };
        file.write("VPREFS1\n", 8);
        u32(1);
        file.put(0);
        u32(uint32_t(key.size()));
        file.write(key.data(), std::streamsize(key.size()));
        u32(uint32_t(level));
        return bool(file);
    }

    // One child (the arguments, argv[0] first) started in a fresh home at the quality level, its
    // standard output and error on `output`; no process (-1) where it could not be started.
    struct Child
    {
        pid_t pid = -1;
        int output = -1;
        std::string home;
    };

    Child StartChild(const std::vector<std::string>& command, bool player, int level)
    {
        Child child;
        const char* temporary = std::getenv("TMPDIR");
        std::string home = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/velto-game-frame-XXXXXX";
        if (mkdtemp(home.data()) == nullptr)
            return child;
        std::error_code ignored;
        int ends[2];
        if (!WriteQualityPreference(home, level) || pipe(ends) != 0)
        {
            std::filesystem::remove_all(home, ignored);
            return child;
        }
        const pid_t pid = fork();
        if (pid < 0)
        {
            close(ends[0]);
            close(ends[1]);
            std::filesystem::remove_all(home, ignored);
            return child;
        }
        if (pid == 0)
        {
            setenv("HOME", home.c_str(), 1);
            unsetenv("XDG_DATA_HOME");
            unsetenv("XDG_CACHE_HOME");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("VELTO_GAME_CONTROLS");
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            unsetenv("VELTO_GAME_LOG");  // as a person plays: the game's own log and the log viewer's store of it off
            if (player)
                setenv("VELTO_FRAME_TIMES", "1", 1);
            dup2(ends[1], STDOUT_FILENO);
            dup2(ends[1], STDERR_FILENO);
            close(ends[0]);
            close(ends[1]);
            std::vector<char*> argv;
            for (const std::string& word : command)
                argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(ends[1]);
        child.pid = pid;
        child.output = ends[0];
        child.home = home;
        return child;
    }

    // Ends the child and says how it had ended: by itself (its exit code or the signal that ended it)
    // or at this process's stop.
    std::string StopChild(Child& child)
    {
        if (child.pid < 0)
            return "";
        int status = 0;
        const bool endedItself = waitpid(child.pid, &status, WNOHANG) == child.pid && (WIFEXITED(status) || WIFSIGNALED(status));
        if (!endedItself)
        {
            kill(child.pid, SIGKILL);
            (void)waitpid(child.pid, &status, 0);
        }
        close(child.output);
        std::error_code ignored;
        std::filesystem::remove_all(child.home, ignored);
        child.pid = -1;
        if (!endedItself)
            return "stopped by this benchmark";
        return WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status)) : "ended by signal " + std::to_string(WTERMSIG(status));
    }

    // Reads the child's output into the reader until it has its frames, or `frames` more of them
    // (0: no limit), or the output ends; false once it ended.
    bool ReadFrames(Child& child, FrameReader& reader, size_t frames)
    {
        const size_t until = frames == 0 ? size_t(-1) : reader.run.frames.size() + frames;
        char buffer[8192];
        while (!reader.Done() && reader.run.frames.size() < until)
        {
            const ssize_t count = read(child.output, buffer, sizeof buffer);
            if (count < 0)
                reader.readError = std::strerror(errno);
            if (count <= 0)
                return false;
            reader.Feed(buffer, size_t(count));
        }
        return true;
    }

    // Runs one child in a fresh home at the quality level and reads its frames after the first
    // run's start until it has `wanted`.
    ChildRun RunPlayed(const std::vector<std::string>& command, bool player, int level, int wanted)
    {
        FrameReader reader;
        reader.player = player;
        reader.wanted = wanted;
        Child child = StartChild(command, player, level);
        if (child.pid < 0)
            return reader.run;
        (void)ReadFrames(child, reader, 0);
        reader.ending = StopChild(child);
        reader.ReportShort();
        return reader.run;
    }

    // Two children played by turns on the same cores: one runs kTurnFrames measured frames while the
    // other is stopped (SIGSTOP), then the other, so that both meet the same stretches of a shared
    // machine's load, as two runs one after the other a minute apart do not (their wall times, whose
    // second core the other processes take or leave, swung 1.5x between such runs). Once stopped,
    // a child's lines already written are read; the frame it was stopped in (the first after it
    // goes on) holds the stop and is left out. One that has its frames or ended leaves the other to
    // run alone.
    constexpr size_t kTurnFrames = 50;

    std::pair<ChildRun, ChildRun> RunPlayedByTurns(const std::vector<std::string>& firstCommand, bool firstPlayer,
                                                   const std::vector<std::string>& secondCommand, bool secondPlayer, int level, int firstWanted,
                                                   int secondWanted)
    {
        FrameReader readers[2];
        readers[0].player = firstPlayer;
        readers[0].wanted = firstWanted;
        readers[1].player = secondPlayer;
        readers[1].wanted = secondWanted;
        // The second starts at its first turn: the first's start-up runs alone, and no child waits
        // stopped before it has even started its program.
        const std::vector<std::string>* commands[2] = {&firstCommand, &secondCommand};
        Child children[2];
        bool started[2] = {false, false};
        bool running[2] = {true, true};
        const auto resume = [&](int which) {
            if (started[which] && running[which] && children[which].pid >= 0)
                kill(children[which].pid, SIGCONT);
        };
        for (int turn = 0; running[0] || running[1]; turn = 1 - turn)
        {
            if (!running[turn])
                continue;
            Child& child = children[turn];
            FrameReader& reader = readers[turn];
            if (!started[turn])
            {
                started[turn] = true;
                child = StartChild(*commands[turn], reader.player, level);
                if (child.pid < 0)
                {
                    running[turn] = false;
                    resume(1 - turn);
                    continue;
                }
            }
            const bool other = running[1 - turn];
            if (!ReadFrames(child, reader, other ? kTurnFrames : 0) || reader.Done())
            {
                running[turn] = false;
                reader.ending = StopChild(child);
                resume(1 - turn);
                continue;
            }
            if (!other)
                continue;
            // Stopped for the other's turn: what it wrote before the stop is read.
            kill(child.pid, SIGSTOP);
            int status = 0;
            (void)waitpid(child.pid, &status, WUNTRACED);
            const int flags = fcntl(child.output, F_GETFL);
            (void)fcntl(child.output, F_SETFL, flags | O_NONBLOCK);
            char buffer[8192];
            for (ssize_t count; !reader.Done() && (count = read(child.output, buffer, sizeof buffer)) > 0;)
                reader.Feed(buffer, size_t(count));
            (void)fcntl(child.output, F_SETFL, flags);
            if (reader.run.begun)
                reader.skipNextFrame = true;
            resume(1 - turn);
        }
        readers[0].ReportShort();
        readers[1].ReportShort();
        return {std::move(readers[0].run), std::move(readers[1].run)};
    }

    struct Summary
    {
        double processorMedian = kNotMeasured, processorP95 = kNotMeasured, wallMedian = kNotMeasured, wallP95 = kNotMeasured;
        size_t frames = 0;
        float lastScale = 0;
    };

    // The figures of the first `count` frames (all with a negative count).
    Summary Summarise(const std::vector<Frame>& frames, int count, int wanted)
    {
        Summary summary;
        std::vector<double> processor, wall;
        for (size_t i = 0; i < frames.size() && (count < 0 || int(i) < count); ++i)
        {
            processor.push_back(frames[i].processorMs);
            wall.push_back(frames[i].wallMs);
            summary.lastScale = frames[i].scale;
        }
        summary.frames = processor.size();
        if (int(summary.frames) < wanted)
            return summary;  // a run that ended early measured nothing whole
        summary.processorMedian = PercentileOf(processor, 0.5);
        summary.processorP95 = PercentileOf(processor, 0.95);
        summary.wallMedian = PercentileOf(wall, 0.5);
        summary.wallP95 = PercentileOf(wall, 0.95);
        return summary;
    }

    void PrintSummary(const char* name, const Summary& s)
    {
        std::printf("%-34s processor ms a frame: median %6.2f, p95 %6.2f; wall ms: median %6.2f, p95 %6.2f (%zu frames)", name, s.processorMedian,
                    s.processorP95, s.wallMedian, s.wallP95, s.frames);
        if (s.lastScale > 0)
            std::printf(", scale at the end %.2f", double(s.lastScale));
        std::printf("\n");
        std::fflush(stdout);
    }

    // The larger of a/b and b/a: how far two figures lie apart, either way.
    double Apart(double a, double b)
    {
        const double ratio = MeasuredRatio(a, b);
        return std::isfinite(ratio) ? std::max(ratio, 1.0 / ratio) : kNotMeasured;
    }

    // Whether the last two rounds' medians lie within 1.5x of each other (false before two rounds).
    bool Steady(const std::vector<Summary>& rounds)
    {
        if (rounds.size() < 2)
            return false;
        const Summary& a = rounds[rounds.size() - 2];
        const Summary& b = rounds.back();
        return Apart(a.processorMedian, b.processorMedian) <= 1.5 && Apart(a.wallMedian, b.wallMedian) <= 1.5;
    }

    // Each figure the median of the rounds' (a round that measured nothing makes it unmeasured).
    Summary MedianOfRounds(const std::vector<Summary>& rounds)
    {
        Summary summary;
        std::vector<double> figures[4];
        for (const Summary& s : rounds)
        {
            figures[0].push_back(s.processorMedian);
            figures[1].push_back(s.processorP95);
            figures[2].push_back(s.wallMedian);
            figures[3].push_back(s.wallP95);
            summary.frames += s.frames;
            summary.lastScale = s.lastScale;
        }
        double* out[4] = {&summary.processorMedian, &summary.processorP95, &summary.wallMedian, &summary.wallP95};
        for (int f = 0; f < 4; ++f)
            *out[f] = std::all_of(figures[f].begin(), figures[f].end(), [](double v) { return std::isfinite(v); }) ? PercentileOf(figures[f], 0.5)
                                                                                                                    : kNotMeasured;
        return summary;
    }

    std::vector<std::string> BenchmarkCommand(const std::string& script, const char* mode, const char* scale)
    {
        return {"/proc/self/exe", "--child", script, mode, scale};
    }

    std::vector<std::string> PlayerCommand(const std::string& script)
    {
        return {VELTO_PLAYER_EXECUTABLE, "--bundle", VELTO_GAME_BUNDLE, "--frame-time", "0.02", "--random-seed", std::to_string(kSeed),
                "--graphics-api", "gles", "--resolution-scale", "auto", "--input-script", script};
    }
}

int main(int argc, char** argv)
{
    // "--child SCRIPT MODE SCALE": one run in this process (MODE "on", "off" or "effects"; SCALE 0 for auto).
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
    {
        const LookMode mode = std::strcmp(argv[3], "off") == 0 ? LookMode::kOff : std::strcmp(argv[3], "effects") == 0 ? LookMode::kEffects : LookMode::kShipped;
        return RunChild(VELTO_GAME_BUNDLE, argv[2], mode, float(std::atof(argv[4])));
    }
    // "--effects": the effects' run and goals alone.
    const bool effectsOnly = argc == 2 && std::strcmp(argv[1], "--effects") == 0;
    // "--played": level 1's played rounds and their goals alone.
    const bool playedOnly = argc == 2 && std::strcmp(argv[1], "--played") == 0;
    int exitCode = 0;
    const char* temporary = std::getenv("TMPDIR");
    const std::string script = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/velto-game-frame-" +
                               std::to_string(getpid()) + ".steps";
    std::ofstream(script) << PlayedScript();

    std::printf("The game as played (careful hands at seed %u, %.2f s a frame, 750 x 1334 headless), the frames after the first run's start:\n", kSeed,
                kFrameTime);
    // The look as shipped at each quality level, here and in the player, rounds interleaved; at
    // level 1, whose figures the goals read, at least two rounds and more while one of the medians
    // swings more than 1.5x between the last two (at most three).
    const int levels[] = {GameFlow::kLowQualityLevel, GameFlow::kSoftwareRendererQualityLevel, GameFlow::kHighQualityLevel};
    Summary here[3], player[3];
    bool nothingToMeasure = false;
    double memoryGrowthMB[3] = {kNotMeasured, kNotMeasured, kNotMeasured};
    double heldMemoryGrowthMB[3] = {kNotMeasured, kNotMeasured, kNotMeasured};
    for (int i = 0; !effectsOnly && !nothingToMeasure && i < 3; ++i)
    {
        const int level = levels[i];
        const bool goalLevel = level == GameFlow::kSoftwareRendererQualityLevel;
        if (playedOnly && !goalLevel)
            continue;
        std::vector<Summary> hereRounds, playerRounds;
        while (hereRounds.size() < (goalLevel ? 3u : 1u) && !(hereRounds.size() >= (goalLevel ? 2u : 1u) && Steady(hereRounds) && Steady(playerRounds)))
        {
            // The first round at each level is also its longest played run: its memory.
            const bool memoryRun = hereRounds.empty();
            // This process and the player by turns (the player's frames are in after this one's
            // first kMemoryFrames in a memory run: then this process plays on alone).
            const auto [ran, playerRan] = RunPlayedByTurns(BenchmarkCommand(script, "on", "0"), false, PlayerCommand(script), true, level,
                                                           memoryRun ? kMemoryFrames : kPlayedFrames, kPlayedFrames);
            if (ran.nothingToMeasure)
            {
                // Every goal is still printed: unmeasured, each misses.
                std::printf("no headless OpenGL ES 3 context or no player: nothing to measure\n");
                nothingToMeasure = true;
                break;
            }
            hereRounds.push_back(Summarise(ran.frames, kPlayedFrames, kPlayedFrames));
            char name[64];
            std::snprintf(name, sizeof name, "level %d, this process, round %zu:", level, hereRounds.size());
            PrintSummary(name, hereRounds.back());
            if (memoryRun && int(ran.frames.size()) == kMemoryFrames)
            {
                // A stretch's least, most and median: the median is what the frames hold apart from a
                // frame's own passing blocks.
                struct Stretch
                {
                    long least, most, median;
                };
                const std::vector<Frame>& frames = ran.frames;
                const auto stretch = [&frames](size_t first, size_t count) {
                    std::vector<long> values;
                    for (size_t k = first; k < first + count; ++k)
                        values.push_back(frames[k].residentKB);
                    std::sort(values.begin(), values.end());
                    return Stretch{values.front(), values.back(), values[count / 2]};
                };
                const Stretch early = stretch(kMemorySettleFrames, kPlayedFrames);
                const Stretch late = stretch(kMemoryFrames - kPlayedFrames, kPlayedFrames);
                const Stretch run = stretch(0, frames.size());
                memoryGrowthMB[i] = (late.most - early.most) / 1024.0;
                heldMemoryGrowthMB[i] = (late.median - early.median) / 1024.0;
                // The first frame's figure, the least and the most are for the reader: the first still
                // holds the load's freed blocks.
                std::printf("memory, level %d: resident anonymous %.1f MB after the run's start, at most %.1f MB in frames %d to %d and %.1f MB in the last %d, "
                            "the least %.1f MB, the most %.1f MB: %+.2f MB\n",
                            level, frames.front().residentKB / 1024.0, early.most / 1024.0, kMemorySettleFrames + 1, kMemorySettleFrames + kPlayedFrames,
                            late.most / 1024.0, kPlayedFrames, run.least / 1024.0, run.most / 1024.0, memoryGrowthMB[i]);
                std::printf("memory, level %d: the median %.1f MB in frames %d to %d and %.1f MB in the last %d: %+.2f MB\n", level, early.median / 1024.0,
                            kMemorySettleFrames + 1, kMemorySettleFrames + kPlayedFrames, late.median / 1024.0, kPlayedFrames, heldMemoryGrowthMB[i]);
            }
            else if (memoryRun)
                std::printf("memory, level %d: the run ended after %zu of its %d frames\n", level, ran.frames.size(), kMemoryFrames);
            playerRounds.push_back(Summarise(playerRan.frames, kPlayedFrames, kPlayedFrames));
            std::snprintf(name, sizeof name, "level %d, velto-player, round %zu:", level, playerRounds.size());
            PrintSummary(name, playerRounds.back());
        }
        here[i] = MedianOfRounds(hereRounds);
        player[i] = MedianOfRounds(playerRounds);
        char name[64];
        std::snprintf(name, sizeof name, "level %d, this process:", level);
        PrintSummary(name, here[i]);
        std::snprintf(name, sizeof name, "level %d, velto-player:", level);
        PrintSummary(name, player[i]);
        if (!std::isfinite(here[i].processorMedian) || !std::isfinite(player[i].processorMedian))
            exitCode = 1;
    }

    // The look on and off at scale 1, rounds interleaved until no median swings more than 1.5x
    // between the last two rounds (at most four).
    const int lookLevel = GameFlow::kSoftwareRendererQualityLevel;
    std::vector<Summary> onRounds, offRounds;
    while (!effectsOnly && !playedOnly && !nothingToMeasure && onRounds.size() < 4 && !(Steady(onRounds) && Steady(offRounds)))
    {
        const auto [on, off] = RunPlayedByTurns(BenchmarkCommand(script, "on", "1"), false, BenchmarkCommand(script, "off", "1"), false, lookLevel,
                                                kLookFrames, kLookFrames);
        onRounds.push_back(Summarise(on.frames, -1, kLookFrames));
        offRounds.push_back(Summarise(off.frames, -1, kLookFrames));
    }
    for (size_t r = 0; r < onRounds.size(); ++r)
    {
        char name[64];
        std::snprintf(name, sizeof name, "level %d, scale 1, look on, round %zu:", lookLevel, r + 1);
        PrintSummary(name, onRounds[r]);
        std::snprintf(name, sizeof name, "level %d, scale 1, look off, round %zu:", lookLevel, r + 1);
        PrintSummary(name, offRounds[r]);
    }
    const Summary on = MedianOfRounds(onRounds), off = MedianOfRounds(offRounds);
    const double lookOn = on.processorMedian, lookOff = off.processorMedian, lookOnWall = on.wallMedian, lookOffWall = off.wallMedian;
    if (!effectsOnly && !playedOnly)
        std::printf("the look's own cost at level %d, scale 1 (the median of the rounds' medians): %.2f ms processor time a frame (%.2f against %.2f), "
                    "%.2f ms wall (%.2f against %.2f)\n",
                    lookLevel, lookOn - lookOff, lookOn, lookOff, lookOnWall - lookOffWall, lookOnWall, lookOffWall);

    // Each effect: its own passes' draw time a frame over the settled frames of the look as shipped,
    // or, drawn within the last passes, those passes' time with it and over the settled frames
    // without it; each the median of the frames' sums.
    struct EffectCost
    {
        double ownMs = kNotMeasured, lastWithMs = kNotMeasured, lastWithoutMs = kNotMeasured;
        bool notOn = false;
        bool byOwnPasses = false;
    };
    EffectCost effectCosts[kEffectCount];
    if (!playedOnly && !nothingToMeasure)
    {
        const ChildRun ran = RunPlayed(BenchmarkCommand(script, "effects", "1"), false, lookLevel,
                                       2 * kEffectBlockFrames * kEffectBlocks * kEffectCount + 2 * kEffectBlockFrames);
        const auto sumOf = [](const Frame& frame, const char* const* shaders, size_t count) {
            double ms = 0;
            for (size_t i = 0; i < count; ++i)
                if (const auto found = frame.drawMs.find(shaders[i]); found != frame.drawMs.end())
                    ms += found->second;
            return ms;
        };
        const size_t lastCount = sizeof kLastPassShaders / sizeof kLastPassShaders[0];
        std::vector<double> lastWith;
        for (const Frame& frame : ran.frames)
            if (frame.what == "on")
                lastWith.push_back(sumOf(frame, kLastPassShaders, lastCount));
        for (int e = 0; e < kEffectCount; ++e)
        {
            const Effect& effect = kEffects[e];
            EffectCost& cost = effectCosts[e];
            std::vector<double> own, lastWithout;
            bool ownDrawn = false;  // its own shader drew in a settled frame of the look as shipped
            for (const Frame& frame : ran.frames)
            {
                cost.notOn = cost.notOn || frame.what == std::string("!") + effect.name || frame.what == std::string("~!") + effect.name;
                if (frame.what == "on" && effect.ownShader != nullptr)
                {
                    own.push_back(sumOf(frame, &effect.ownShader, 1));
                    ownDrawn = ownDrawn || frame.drawMs.count(effect.ownShader) != 0;
                }
                if (frame.what == effect.name)
                    lastWithout.push_back(sumOf(frame, kLastPassShaders, lastCount));
            }
            // An effect whose own passes do not draw in steady frames (grading's lookup is baked when
            // its settings change; FXAA folded into the uber pass) is measured as one drawn within the
            // last passes.
            cost.byOwnPasses = ownDrawn;
            if (cost.notOn)
                std::printf("%-10s not on in the look at this level\n", effect.name);
            else if (ownDrawn)
            {
                cost.ownMs = PercentileOf(own, 0.5);
                std::printf("%-10s %6.2f ms of draw time a frame in its own passes (%s; the median of %zu frames)\n", effect.name, cost.ownMs,
                            effect.ownShader, own.size());
            }
            else
            {
                cost.lastWithMs = PercentileOf(lastWith, 0.5);
                cost.lastWithoutMs = PercentileOf(lastWithout, 0.5);
                std::printf("%-10s no pass of its own in steady frames; the last passes' draw time a frame %6.2f ms with it, %6.2f ms without it (medians of %zu and "
                            "%zu frames)\n",
                            effect.name, cost.lastWithMs, cost.lastWithoutMs, lastWith.size(), lastWithout.size());
            }
        }
    }
    std::filesystem::remove(script);

    if (!effectsOnly)
    {
        const Summary& level1 = here[1];
        const Summary& player1 = player[1];
        ReportGoal("GameFrame played at level 1, median ms of wall time a frame", level1.wallMedian, 20.0, GoalBound::kAtMost);
        ReportGoal("GameFrame played at level 1, median ms of processor time a frame", level1.processorMedian, 40.0, GoalBound::kAtMost);
        if (!playedOnly)
            ReportGoal("GameFrame played at level 1, look on / off at scale 1, processor time", MeasuredRatio(lookOn, lookOff), 1.5, GoalBound::kAtMost);
        ReportGoal("GameFrame played at level 1, this process / velto-player, processor time (either way)",
                   Apart(level1.processorMedian, player1.processorMedian), 1.1, GoalBound::kAtMost);
        ReportGoal("GameFrame played at level 1, this process / velto-player, wall time (either way)", Apart(level1.wallMedian, player1.wallMedian), 1.1,
                   GoalBound::kAtMost);
        for (int i = 0; i < 3; ++i)
        {
            ReportGoal("GameFrame played at level " + std::to_string(levels[i]) + ", resident anonymous memory growth over 10,000 frames after the run's start, MB",
                       memoryGrowthMB[i], 2.0, GoalBound::kAtMost);
            ReportGoal("GameFrame played at level " + std::to_string(levels[i]) +
                           ", resident anonymous memory held (the median of 1,000 frames) growth over 10,000 frames after the run's start, MB",
                       heldMemoryGrowthMB[i], 2.0, GoalBound::kAtMost);
        }
    }
    for (int e = 0; !playedOnly && e < kEffectCount; ++e)
    {
        const Effect& effect = kEffects[e];
        const EffectCost& cost = effectCosts[e];
        if (cost.byOwnPasses)
            ReportGoal(std::string("GameFrame played at level 1, ") + effect.name + ", ms of draw time a frame in its own passes",
                       cost.notOn ? kNotMeasured : cost.ownMs, 5.0, GoalBound::kAtMost);
        else
            ReportGoal(std::string("GameFrame played at level 1, ") + effect.name + ", the last passes' draw time with it / without it",
                       cost.notOn ? kNotMeasured : MeasuredRatio(cost.lastWithMs, cost.lastWithoutMs), 1.25, GoalBound::kAtMost);
    }
    return exitCode;
}
