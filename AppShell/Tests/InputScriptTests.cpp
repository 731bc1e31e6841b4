// The player's input script: its lines read into steps (or refused with their line's number), and
// the steps run frame by frame against a recording host: which events go out in which frame, where
// a fraction of the window lands, when a wait gives up.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AppShell/InputScript.h"

namespace
{
    struct GoodLine
    {
        const char* line;
        InputStepKind kind;
        std::string text;
        int frames;
        float x0, y0, x1, y1;
        int32_t button;
    };

    struct BadLine
    {
        const char* line;
        const char* problem;  // a part of the error
    };
}

TEST(InputScriptParseTest, StepsReadTheirArguments)
{
    const GoodLine cases[] = {
        {"wait-frames 12", InputStepKind::WaitFrames, "", 12, 0, 0, 0, 0, 0},
        {"wait-log GameDirector: run started", InputStepKind::WaitLog, "GameDirector: run started", kInputScriptWaitFrames, 0, 0, 0, 0, 0},
        {"  wait-text   Skip  ", InputStepKind::WaitText, "Skip", kInputScriptWaitFrames, 0, 0, 0, 0, 0},
        {"wait-text Climb and dive within 40", InputStepKind::WaitText, "Climb and dive", 40, 0, 0, 0, 0, 0},
        {"wait-gone Loading within 7", InputStepKind::WaitGone, "Loading", 7, 0, 0, 0, 0, 0},
        // "within" only counts with a number after it, at the end.
        {"wait-text Fight within reach", InputStepKind::WaitText, "Fight within reach", kInputScriptWaitFrames, 0, 0, 0, 0, 0},
        {"click-text PLAY within 90", InputStepKind::ClickText, "PLAY", 90, 0, 0, 0, 0, 0},
        {"key Left Ctrl", InputStepKind::Key, "Left Ctrl", 0, 0, 0, 0, 0, 0},
        {"hold Left Shift 15", InputStepKind::Hold, "Left Shift", 15, 0, 0, 0, 0, 0},
        {"mouse-move 0.25 1", InputStepKind::MouseMove, "", 0, 0.25f, 1, 0, 0, 0},
        {"mouse-down", InputStepKind::MouseDown, "", 0, 0, 0, 0, 0, 0},
        {"mouse-up right", InputStepKind::MouseUp, "", 0, 0, 0, 0, 0, 1},
        {"mouse-down middle", InputStepKind::MouseDown, "", 0, 0, 0, 0, 0, 2},
        {"click .5 0", InputStepKind::Click, "", 0, 0.5f, 0, 0, 0, 0},
        {"drag 0.1 0.9 0.9 0.1 6", InputStepKind::Drag, "", 6, 0.1f, 0.9f, 0.9f, 0.1f, 0},
        {"touch-down 0.8 0.8", InputStepKind::TouchDown, "", 0, 0.8f, 0.8f, 0, 0, 0},
        {"touch-up", InputStepKind::TouchUp, "", 0, 0, 0, 0, 0, 0},
        {"texts", InputStepKind::Texts, "", 0, 0, 0, 0, 0, 0},
        {"save-frame frames/lobby one.png", InputStepKind::SaveFrame, "frames/lobby one.png", 0, 0, 0, 0, 0, 0},
        {"quit", InputStepKind::Quit, "", 0, 0, 0, 0, 0, 0},
    };
    for (const GoodLine& good : cases)
    {
        InputStep step;
        bool isStep = false;
        std::string error;
        ASSERT_TRUE(ParseInputScriptLine(good.line, step, isStep, error)) << good.line << ": " << error;
        EXPECT_TRUE(isStep) << good.line;
        EXPECT_EQ(good.kind, step.kind) << good.line;
        EXPECT_EQ(good.text, step.text) << good.line;
        EXPECT_EQ(good.frames, step.frames) << good.line;
        EXPECT_FLOAT_EQ(good.x0, step.x0) << good.line;
        EXPECT_FLOAT_EQ(good.y0, step.y0) << good.line;
        EXPECT_FLOAT_EQ(good.x1, step.x1) << good.line;
        EXPECT_FLOAT_EQ(good.y1, step.y1) << good.line;
        EXPECT_EQ(good.button, step.button) << good.line;
    }
}

TEST(InputScriptParseTest, KeysAreNamedAsSDLNamesThem)
{
    // The names differ from the engine's key codes: each must give the key SDL reports for it.
    const std::pair<const char*, int32_t> keys[] = {
        {"Left", 276}, {"Right", 275}, {"Up", 273}, {"Down", 274}, {"Return", 13}, {"Escape", 27}, {"Space", 32},
        {"P", 'p'},    {"z", 'z'},     {"1", '1'},  {"Left Ctrl", 306}, {"left shift", 304}, {"Left Alt", 308},
    };
    for (const auto& [name, engineCode] : keys)
    {
        InputStep step;
        bool isStep = false;
        std::string error;
        ASSERT_TRUE(ParseInputScriptLine(std::string("key-down ") + name, step, isStep, error)) << name << ": " << error;
        EXPECT_EQ(engineCode, ShellKeyCodeForSDLKey(step.sdlKey)) << name;
    }
}

TEST(InputScriptParseTest, LinesThatAreNoStepSayWhy)
{
    const BadLine cases[] = {
        {"jump", "'jump' is not a step"},
        {"Wait-frames 3", "'Wait-frames' is not a step"},
        {"wait-frames", "needs a number of frames"},
        {"wait-frames 0", "1 or more"},
        {"wait-frames -2", "1 or more"},
        {"wait-frames 3 4", "needs a number of frames"},
        {"wait-frames 999999999999", "1 or more"},
        {"wait-text", "needs a text"},
        {"wait-log within 5", "needs a text"},
        {"wait-text Skip within 0", "'within' needs a number of frames"},
        {"key", "a key needs its name"},
        {"key-up Bogus Key", "'Bogus Key' is not a key's name"},
        {"hold Right", "needs a key's name and a number of frames"},
        {"hold Right many", "'many'"},
        {"mouse-move 0.5", "needs a point"},
        {"click 1.5 0.5", "fractions from 0 to 1"},
        {"touch-down -0.1 0.5", "fractions from 0 to 1"},
        {"click 1e-1 0.5", "fractions from 0 to 1"},
        {"mouse-down left right", "at most a button"},
        {"mouse-up thumb", "'thumb' is not a mouse button"},
        {"drag 0 0 1 1", "two points and a number of frames"},
        {"drag 0 0 1 1 0", "1 or more"},
        {"save-frame", "needs a file"},
        {"quit now", "nothing after it"},
        {"texts all", "nothing after it"},
        {"until-text", "needs a text"},
        {"end-until now", "nothing after it"},
    };
    for (const BadLine& bad : cases)
    {
        InputStep step;
        bool isStep = false;
        std::string error;
        EXPECT_FALSE(ParseInputScriptLine(bad.line, step, isStep, error)) << bad.line;
        EXPECT_NE(std::string::npos, error.find(bad.problem)) << bad.line << ": " << error;
    }
}

TEST(InputScriptParseTest, AScriptSkipsBlankAndCommentLinesAndNamesTheLineOfItsFirstFault)
{
    std::vector<InputStep> steps;
    std::string error;
    ASSERT_TRUE(ParseInputScript("# the tutorial\n\nwait-text Skip\r\n   \n  # indented comment\nclick-text Skip\nquit", steps, error)) << error;
    ASSERT_EQ(3u, steps.size());
    EXPECT_EQ(3, steps[0].line);
    EXPECT_EQ("wait-text Skip", steps[0].source);
    EXPECT_EQ(6, steps[1].line);
    EXPECT_EQ(7, steps[2].line);

    EXPECT_FALSE(ParseInputScript("wait-frames 2\n# fine\nkey Right\nkey Sideways\nquit\n", steps, error));
    EXPECT_EQ("line 4: 'Sideways' is not a key's name", error);
    EXPECT_TRUE(steps.empty());
}

TEST(InputScriptParseTest, AnUntilTextOrUntilLogIsClosedByOneEndUntilBeforeTheNext)
{
    std::vector<InputStep> steps;
    std::string error;
    ASSERT_TRUE(ParseInputScript("until-text Level complete\nkey X\nend-until\nuntil-log Continue: taken\nend-until\nquit\n", steps, error)) << error;
    ASSERT_EQ(6u, steps.size());
    EXPECT_EQ("Level complete", steps[0].text);
    EXPECT_EQ(2, steps[0].frames) << "the index of its end-until";
    EXPECT_EQ(InputStepKind::UntilLog, steps[3].kind);
    EXPECT_EQ("Continue: taken", steps[3].text);
    EXPECT_EQ(4, steps[3].frames);
    const struct
    {
        const char* script;
        const char* error;
    } cases[] = {
        {"key X\nuntil-text A\nkey Y\n", "line 2: 'until-text' without an end-until"},
        {"until-text A\n# a comment\nuntil-text B\nend-until\nend-until\n", "line 3: 'until-text' inside the until-text of line 1"},
        {"key X\nend-until\n", "line 2: 'end-until' without an until-text or until-log"},
        {"until-text A\nend-until\nend-until\n", "line 3: 'end-until' without an until-text or until-log"},
        {"until-log A\nkey Y\n", "line 1: 'until-log' without an end-until"},
        {"until-text A\nuntil-log B\nend-until\n", "line 2: 'until-log' inside the until-text of line 1"},
        {"until-log A\nuntil-text B\nend-until\n", "line 2: 'until-text' inside the until-log of line 1"},
        {"until-log\nend-until\n", "line 1: 'until-log' needs a text"},
    };
    for (const auto& bad : cases)
    {
        EXPECT_FALSE(ParseInputScript(bad.script, steps, error)) << bad.script;
        EXPECT_EQ(bad.error, error) << bad.script;
        EXPECT_TRUE(steps.empty());
    }
}

TEST(InputScriptParseTest, AFileThatCannotBeReadIsNamedAsSuch)
{
    std::vector<InputStep> steps;
    std::string error;
    EXPECT_FALSE(LoadInputScript("/nonexistent/velto-input-script.txt", steps, error));
    EXPECT_EQ("does not exist", error);
    EXPECT_FALSE(LoadInputScript(::testing::TempDir(), steps, error));
    EXPECT_EQ("is not a file", error);
}

namespace
{
    // Records what the script does, frame by frame ("f<frame> <event>").
    class RecordingHost final : public InputScriptHost
    {
    public:
        int frame = 0;
        std::vector<std::string> events;
        std::vector<InputScriptText> texts;
        int endedWith = -1;

        void PointerArea(float& width, float& height) override
        {
            width = 200;
            height = 100;
        }
        void Post(const ShellMadeEvent& event) override
        {
            static const char* const kNames[] = {"key-down", "key-up", "mouse-move", "mouse-down", "mouse-up", "finger-down", "finger-move", "finger-up"};
            std::string line = "f" + std::to_string(frame) + " " + kNames[event.kind];
            if (event.kind <= kShellMadeKeyUp)
                line += " " + std::to_string(ShellKeyCodeForSDLKey(event.sdlKey));
            else
            {
                char point[64];
                std::snprintf(point, sizeof point, " %g %g", double(event.x), double(event.y));
                line += point;
                if (event.kind == kShellMadeMouseDown || event.kind == kShellMadeMouseUp)
                    line += " b" + std::to_string(event.button);
            }
            events.push_back(line);
        }
        std::vector<InputScriptText> VisibleTexts(bool) override { return texts; }
        bool SaveFrame(const std::string&, std::string&) override { return true; }
        void End(int exitCode) override { endedWith = exitCode; }
    };

    std::vector<InputStep> Script(const char* text)
    {
        std::vector<InputStep> steps;
        std::string error;
        EXPECT_TRUE(ParseInputScript(text, steps, error)) << error;
        return steps;
    }

    // Runs frames until the script ends or the frame limit passes; the frame it ended in.
    int RunFrames(InputScriptRunner& runner, RecordingHost& host, int limit)
    {
        for (host.frame = 1; host.frame <= limit; ++host.frame)
        {
            (void)runner.RunFrame(host);
            if (runner.Ended())
                return host.frame;
        }
        return -1;
    }

    // Runs up to 20 frames with the script's printing captured, calling `beforeFrame3` just before
    // frame 3 runs (where a test makes its text show or its line heard); what the script printed.
    std::string RunPrintingWithFrame3(InputScriptRunner& runner, RecordingHost& host, const std::function<void()>& beforeFrame3)
    {
        ::testing::internal::CaptureStdout();
        for (host.frame = 1; host.frame <= 20 && !runner.Ended(); ++host.frame)
        {
            if (host.frame == 3)
                beforeFrame3();
            (void)runner.RunFrame(host);
        }
        return ::testing::internal::GetCapturedStdout();
    }
}

TEST(InputScriptRunTest, InputStepsSendTheirEventsInTheirFramesOneStepStartingAFrame)
{
    InputScriptRunner runner(Script("key Right\nhold X 3\nclick 0.5 0.25\ndrag 0 0 1 1 2\nmouse-down right\nmouse-up right\n"
                                    "touch-down 0.9 0.1\ntouch-move 0.8 0.2\ntouch-up\nwait-frames 2\nkey-down P\nquit\n"));
    RecordingHost host;
    EXPECT_EQ(21, RunFrames(runner, host, 100));
    EXPECT_EQ(0, host.endedWith);
    const std::vector<std::string> expected = {
        "f1 key-down 275", "f2 key-up 275",
        "f3 key-down 120", "f6 key-up 120",
        "f7 mouse-move 100 25", "f7 mouse-down 100 25 b0", "f8 mouse-up 100 25 b0",
        // A fraction of 1 is the window's last point.
        "f9 mouse-move 0 0", "f9 mouse-down 0 0 b0", "f10 mouse-move 100 50", "f11 mouse-move 199 99", "f12 mouse-up 199 99 b0",
        "f13 mouse-down 199 99 b1", "f14 mouse-up 199 99 b1",
        "f15 finger-down 0.9 0.1", "f16 finger-move 0.8 0.2", "f17 finger-up 0.8 0.2",
        // wait-frames 2 starts in frame 18; the next step two frames later.
        "f20 key-down 112",
    };
    EXPECT_EQ(expected, host.events);
}

TEST(InputScriptRunTest, WaitsEndWhenMetAndGiveUpWithExitCodeThree)
{
    {
        // A text shown from frame 5: the wait is met there and the click starts in the same frame,
        // at the middle of the text's rectangle, preferring the text that is the words themselves.
        InputScriptRunner runner(Script("wait-text Play\nclick-text Play\nwait-gone Play within 5\nquit\n"));
        RecordingHost host;
        for (host.frame = 1; host.frame <= 20 && !runner.Ended(); ++host.frame)
        {
            if (host.frame == 5)
                host.texts = {{"Playing soon", 0, 0, 0.1f, 0.1f}, {"Play", 0.5f, 0.5f, 0.2f, 0.1f}};
            if (host.frame == 9)
                host.texts.clear();
            (void)runner.RunFrame(host);
        }
        EXPECT_EQ(0, host.endedWith);
        const std::vector<std::string> expected = {"f5 mouse-move 120 55", "f5 mouse-down 120 55 b0", "f6 mouse-up 120 55 b0"};
        EXPECT_EQ(expected, host.events);
    }
    {
        InputScriptRunner runner(Script("wait-text Never within 10\nquit\n"));
        RecordingHost host;
        ::testing::internal::CaptureStdout();
        const int ended = RunFrames(runner, host, 100);
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(11, ended);
        EXPECT_EQ(3, host.endedWith);
        EXPECT_NE(std::string::npos, output.find("Input script: step 1: wait-text Never within 10\n")) << output;
        EXPECT_NE(std::string::npos, output.find("Input script: step 1 timed out: wait-text Never within 10\n")) << output;
    }
    {
        // A click-text whose text never shows fails the same way.
        InputScriptRunner runner(Script("wait-frames 1\nclick-text Gone within 3\n"));
        RecordingHost host;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(5, RunFrames(runner, host, 100));
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(3, host.endedWith);
        EXPECT_NE(std::string::npos, output.find("Input script: step 2 timed out: click-text Gone within 3\n")) << output;
        EXPECT_TRUE(host.events.empty());
    }
}

TEST(InputScriptRunTest, AWaitLogHearsTheLinesSinceTheStepBeforeItEnded)
{
    InputScriptRunner runner(Script("key Return\nwait-log Lobby: selected\nwait-log Lobby: selected\nquit\n"));
    RecordingHost host;
    host.frame = 1;
    (void)runner.RunFrame(host);  // key down
    runner.HearLogLine("Lobby: selected level timed (before the key is up)");
    host.frame = 2;
    (void)runner.RunFrame(host);  // key up: from here the wait listens
    runner.HearLogLine("Lobby: selected level target");
    for (host.frame = 3; host.frame <= 4; ++host.frame)
        (void)runner.RunFrame(host);
    // The first wait started in frame 3 and was met in frame 4, where the second started: the line
    // heard before that is not its line.
    EXPECT_FALSE(runner.Ended());
    for (host.frame = 5; host.frame <= 8; ++host.frame)
        (void)runner.RunFrame(host);
    EXPECT_FALSE(runner.Ended());
    runner.HearLogLine("<color=#ffa040>Lobby: selected level weapon</color>");
    host.frame = 9;
    (void)runner.RunFrame(host);
    host.frame = 10;
    (void)runner.RunFrame(host);
    EXPECT_TRUE(runner.Ended());
    EXPECT_EQ(0, host.endedWith);
}

TEST(InputScriptRunTest, AnUntilTextsStepsStopWhenItsTextShowsAndTheScriptGoesOnAtItsEnd)
{
    const char* const script = "until-text Level complete\nhold Right 3\nkey X\nkey Z\nend-until\nkey Y\nquit\n";
    {
        // The text shows in frame 3, while the hold is under way: the hold ends as written, the
        // steps left in the stretch are passed over, and the step after end-until follows.
        InputScriptRunner runner(Script(script));
        RecordingHost host;
        const std::string output = RunPrintingWithFrame3(runner, host, [&] { host.texts = {{"Level complete!", 0.2f, 0.2f, 0.5f, 0.1f}}; });
        EXPECT_EQ(0, host.endedWith);
        const std::vector<std::string> expected = {"f2 key-down 275", "f5 key-up 275", "f7 key-down 121", "f8 key-up 121"};
        EXPECT_EQ(expected, host.events);
        EXPECT_NE(std::string::npos, output.find("Input script: step 1 met: until-text Level complete (steps 3 to 4 passed over)\n")) << output;
        EXPECT_EQ(std::string::npos, output.find("step 3: key X")) << output;
    }
    {
        // Never shown: every step of the stretch runs.
        InputScriptRunner runner(Script(script));
        RecordingHost host;
        EXPECT_EQ(13, RunFrames(runner, host, 100));
        const std::vector<std::string> expected = {"f2 key-down 275", "f5 key-up 275", "f6 key-down 120",  "f7 key-up 120",
                                                   "f8 key-down 122", "f9 key-up 122", "f11 key-down 121", "f12 key-up 121"};
        EXPECT_EQ(expected, host.events);
    }
}

TEST(InputScriptRunTest, AnUntilLogsStepsStopWhenALinePrintedSinceItStartedHoldsItsText)
{
    {
        // Heard in frame 3, while the hold is under way: as with an until-text, the hold ends as
        // written and the steps left in the stretch are passed over.
        InputScriptRunner runner(Script("until-log Continue: taken\nhold Right 3\nkey X\nkey Z\nend-until\nkey Y\nquit\n"));
        RecordingHost host;
        const std::string output = RunPrintingWithFrame3(runner, host, [&] { runner.HearLogLine("<color=#40ff40>Continue: taken</color>"); });
        EXPECT_EQ(0, host.endedWith);
        const std::vector<std::string> expected = {"f2 key-down 275", "f5 key-up 275", "f7 key-down 121", "f8 key-up 121"};
        EXPECT_EQ(expected, host.events);
        EXPECT_NE(std::string::npos, output.find("Input script: step 1 met: until-log Continue: taken (steps 3 to 4 passed over)\n")) << output;
    }
    {
        // A line printed before the until-log started, and one printed after its end-until, leave
        // its steps to run; a wait-log among them hears its own line.
        InputScriptRunner runner(Script("key Return\nuntil-log Over\nwait-log Ready\nkey X\nend-until\nkey Y\nquit\n"));
        RecordingHost host;
        host.frame = 1;
        (void)runner.RunFrame(host);
        runner.HearLogLine("Over");
        for (host.frame = 2; host.frame <= 4; ++host.frame)
            (void)runner.RunFrame(host);
        runner.HearLogLine("Ready");
        for (host.frame = 5; host.frame <= 30 && !runner.Ended(); ++host.frame)
        {
            if (host.frame == 9)
                runner.HearLogLine("Over");
            (void)runner.RunFrame(host);
        }
        EXPECT_TRUE(runner.Ended());
        EXPECT_EQ(0, host.endedWith);
        const std::vector<std::string> expected = {"f1 key-down 13", "f2 key-up 13", "f5 key-down 120", "f6 key-up 120", "f8 key-down 121", "f9 key-up 121"};
        EXPECT_EQ(expected, host.events);
    }
}
