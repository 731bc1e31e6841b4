#pragma once
// The player's --input-script FILE: a list of steps that drive the player as a person at the keyboard,
// the mouse or a touch screen would, one step starting per engine frame at most, before the frame
// reads its input. The steps' events go onto SDL's event queue and through the shell's input listener
// like the window's own, so the game cannot tell them apart; the script reads only what a person
// sees and what the player logs (the visible UI texts, the log's lines, the displayed picture) and
// never touches the game's state. Points are fractions (0..1) of the window from its top left.
//
// The file: one step a line; blank lines and lines beginning with '#' are skipped. A TEXT is the rest
// of the line as written (inner spaces kept); a wait and click-text may end in "within N" (frames).
//   wait-frames N | wait-log TEXT | wait-text TEXT | wait-gone TEXT
//   key-down NAME | key-up NAME | key NAME | hold NAME N        (NAME as SDL names keys)
//   mouse-move X Y | mouse-down [left|middle|right] | mouse-up [left|middle|right] | click X Y
//   click-text TEXT | drag X0 Y0 X1 Y1 N
//   touch-down X Y | touch-move X Y | touch-up
//   texts | save-frame FILE | quit
//   until-text TEXT ... end-until   (the steps between, until a visible UI text holds TEXT)
//   until-log TEXT ... end-until    (the steps between, until a log line printed since holds TEXT)
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Shell/ShellInput.h"

enum class InputStepKind : uint8_t
{
    WaitFrames,
    WaitLog,
    WaitText,
    WaitGone,
    KeyDown,
    KeyUp,
    Key,
    Hold,
    MouseMove,
    MouseDown,
    MouseUp,
    Click,
    ClickText,
    Drag,
    TouchDown,
    TouchMove,
    TouchUp,
    Texts,
    SaveFrame,
    Quit,
    UntilText,
    UntilLog,
    EndUntil,
};

// The frames a wait (and click-text) waits without "within N".
inline constexpr int kInputScriptWaitFrames = 3000;
// The largest frame count a step takes, and the largest script file read.
inline constexpr int kInputScriptMaxFrames = 100000000;
inline constexpr size_t kInputScriptMaxFileBytes = 4u << 20;

struct InputStep
{
    InputStepKind kind = InputStepKind::Quit;
    int line = 0;        // the line's number in the file, from 1
    std::string source;  // the line without the spaces at its ends
    // The TEXT of the waits and click-text, the key's name, save-frame's file.
    std::string text;
    int32_t sdlKey = 0;  // the keys' SDL key symbol
    int32_t button = 0;  // mouse-down, mouse-up: 0 left, 1 right, 2 middle
    // wait-frames, hold and drag: their N; the waits and click-text: the frames they wait;
    // until-text and until-log: the index of its end-until in the script.
    int frames = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One line: isStep false for a blank or comment line; false with the problem (without the line's
// number) in error for a line that is not a step.
[[nodiscard]] bool ParseInputScriptLine(const std::string& line, InputStep& step, bool& isStep, std::string& error);
// A whole script; false with "line N: <problem>" in error at the first line that is not a step.
[[nodiscard]] bool ParseInputScript(const std::string& text, std::vector<InputStep>& steps, std::string& error);
// Reads and parses the file; false with the problem (a missing or unreadable file, one too large,
// or "line N: ...") in error. save-frame's relative files are taken from the current folder.
[[nodiscard]] bool LoadInputScript(const std::string& file, std::vector<InputStep>& steps, std::string& error);

// A UI text on the screen: its words and its rectangle as fractions of the screen from the top left.
struct InputScriptText
{
    std::string words;
    float x = 0, y = 0, width = 0, height = 0;
    float size = 0;  // its font's size on the screen, a fraction of the screen's height
    bool cut = false;  // its words do not all show in its rect
};

// What the script acts and reads through.
class InputScriptHost
{
public:
    virtual ~InputScriptHost() = default;
    // The window's size in points (headless: the screen's in pixels), for the mouse's fractions.
    virtual void PointerArea(float& width, float& height) = 0;
    virtual void Post(const ShellMadeEvent& event) = 0;
    // The visible UI texts, top to bottom; each marked cut or not only with measureCut (the listing
    // prints the mark; a wait or a click reads the words alone).
    virtual std::vector<InputScriptText> VisibleTexts(bool measureCut) = 0;
    // Writes the displayed picture as a PNG; false with the reason.
    virtual bool SaveFrame(const std::string& file, std::string& error) = 0;
    // Ends the player through its normal end with the exit code.
    virtual void End(int exitCode) = 0;
};

class InputScriptRunner
{
public:
    explicit InputScriptRunner(std::vector<InputStep> steps);
    ~InputScriptRunner();
    InputScriptRunner(const InputScriptRunner&) = delete;
    InputScriptRunner& operator=(const InputScriptRunner&) = delete;

    // This frame's part of the script; true when it posted events (to be pumped before the frame
    // reads its input).
    bool RunFrame(InputScriptHost& host);
    // A printed log line (any thread): what a wait-log step looks for.
    void HearLogLine(const char* text);
    // Hands every line the log prints to this runner from now on (the previous print hook still
    // gets them), until the runner is destroyed.
    void ListenToLog();
    bool Ended() const { return m_Ended; }

private:
    // Runs the active step's frame; true when it is over.
    bool Continue(InputScriptHost& host, bool& posted);
    void Start(InputScriptHost& host, bool& posted);
    bool WaitMet(InputScriptHost& host, const InputStep& step);
    void TimedOut(InputScriptHost& host, const InputStep& step);
    void PostMouse(InputScriptHost& host, ShellMadeEventKind kind, int32_t button, float x, float y);
    void PostFinger(InputScriptHost& host, ShellMadeEventKind kind, float x, float y);
    void PostKey(InputScriptHost& host, ShellMadeEventKind kind, int32_t sdlKey);
    // Starts hearing the log for the next step when it is a wait-log and the step before it is over.
    void ArmLogWait();
    // Inside an until-text's steps whose text shows (an until-log's whose line was heard): on to
    // its end-until.
    void LeaveMetUntil(InputScriptHost& host);

    std::vector<InputStep> m_Steps;
    size_t m_Next = 0;        // the next step to start
    bool m_Active = false;    // the step m_Next - 1 takes more frames
    bool m_Ended = false;
    int64_t m_Frame = 0;      // frames run
    int64_t m_StartFrame = 0; // the active step's start
    int m_Phase = 0;          // click-text: 0 looking, 1 pressed
    // The until-text or until-log whose steps run (its index), SIZE_MAX outside one.
    size_t m_Until = SIZE_MAX;
    float m_ClickX = 0, m_ClickY = 0;
    float m_MouseX = 0, m_MouseY = 0;
    float m_FingerX = 0, m_FingerY = 0;
    // The wait-log step's text and whether a line held it since the step started.
    std::mutex m_LogMutex;
    std::string m_LogNeedle;
    bool m_LogHeard = false;
    size_t m_LogArmedFor = SIZE_MAX;  // the wait-log step (its index) the needle is for
    // The running until-log's text and whether a line held it since the until-log started.
    std::string m_UntilNeedle;
    bool m_UntilHeard = false;
    bool m_Listening = false;
};
