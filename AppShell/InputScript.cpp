/*
 * Reads a text script of input steps and plays it against an InputScriptHost, at most one new step
 * a frame. LoadInputScript checks and reads the file, and ParseInputScript turns it into a flat
 * list of InputStep, pairing each until step with its end-until. RunFrame drives the rest:
 * Continue advances the running step, LeaveMetUntil may jump ahead, Start begins the next step and
 * ArmLogWait prepares a wait-log that comes after it. Log lines arrive through HearPrint, possibly
 * while a frame runs, so the needles and heard flags are guarded by m_LogMutex. Where both locks
 * are held, g_LogListenerMutex is taken before m_LogMutex.
 */
#include "AppShell/InputScript.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CoreServices.h"

namespace
{
    // The carriage return is here so that lines ending in CR LF parse like those ending in LF.
    const char kSpaces[] = " \t\r";

    std::string Trim(const std::string& text)
    {
        const size_t first = text.find_first_not_of(kSpaces);
        if (first == std::string::npos)
            return std::string();
        const size_t last = text.find_last_not_of(kSpaces);
        return text.substr(first, last - first + 1);
    }

    // Runs of white space collapse here, so steps that carry free text take it from the trimmed
    // rest of the line instead of joining these words.
    std::vector<std::string> Words(const std::string& text)
    {
        std::vector<std::string> words;
        std::istringstream in(text);
        for (std::string word; in >> word;)
            words.push_back(word);
        return words;
    }

    // A whole number from 0 to kInputScriptMaxFrames.
    bool ParseCount(const std::string& text, int& value)
    {
        // Digits only, which rules out signs, and at most ten of them, which a 64-bit long holds;
        // the comparison with the limit is therefore made on the true value.
        if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const long parsed = std::strtol(text.c_str(), nullptr, 10);
        if (parsed > kInputScriptMaxFrames)
            return false;
        value = int(parsed);
        return true;
    }

    // A plain decimal from 0 to 1 ("0.5", "1", ".25").
    bool ParseFraction(const std::string& text, float& value)
    {
        // A lone "." has no digit and is refused, as are signs, exponents and a second point.
        bool digit = false;
        bool point = false;
        for (char c : text)
        {
            if (c >= '0' && c <= '9')
                digit = true;
            else if (c == '.' && !point)
                point = true;
            else
                return false;
        }
        if (!digit)
            return false;
        const double parsed = std::strtod(text.c_str(), nullptr);
        if (!(parsed >= 0.0 && parsed <= 1.0))
            return false;
        value = float(parsed);
        return true;
    }

    // Reads words[at] and words[at + 1] without a bounds check, so callers must have checked the
    // word count with Expect first.
    bool ParsePoint(const std::vector<std::string>& words, size_t at, float& x, float& y, std::string& error)
    {
        if (!ParseFraction(words[at], x) || !ParseFraction(words[at + 1], y))
        {
            error = "a point needs two fractions from 0 to 1, not '" + words[at] + " " + words[at + 1] + "'";
            return false;
        }
        return true;
    }

    // One row of the step table: the word that opens a line and the kind it selects. A new kind
    // needs its row here and its cases in ParseInputScriptLine and Start, and in Continue if it
    // lasts beyond its first frame.
    struct Command
    {
        const char* name;
        InputStepKind kind;
    };
    constexpr Command kCommands[] = {
        {"wait-frames", InputStepKind::WaitFrames}, {"wait-log", InputStepKind::WaitLog},
        {"wait-text", InputStepKind::WaitText},     {"wait-gone", InputStepKind::WaitGone},
        {"key-down", InputStepKind::KeyDown},       {"key-up", InputStepKind::KeyUp},
        {"key", InputStepKind::Key},                {"hold", InputStepKind::Hold},
        {"mouse-move", InputStepKind::MouseMove},   {"mouse-down", InputStepKind::MouseDown},
        {"mouse-up", InputStepKind::MouseUp},       {"click", InputStepKind::Click},
        {"click-text", InputStepKind::ClickText},   {"drag", InputStepKind::Drag},
        {"touch-down", InputStepKind::TouchDown},   {"touch-move", InputStepKind::TouchMove},
        {"touch-up", InputStepKind::TouchUp},       {"texts", InputStepKind::Texts},
        {"save-frame", InputStepKind::SaveFrame},   {"quit", InputStepKind::Quit},
        {"until-text", InputStepKind::UntilText},   {"until-log", InputStepKind::UntilLog},
        {"end-until", InputStepKind::EndUntil},
    };

    // Counts the words after the step's name, so words must hold at least that name; an empty list
    // would wrap the subtraction.
    bool Expect(const std::vector<std::string>& words, size_t count, const char* what, std::string& error)
    {
        if (words.size() - 1 == count)
            return true;
        error = std::string("'") + words[0] + "' needs " + what;
        return false;
    }

    bool ParseKeyName(const std::string& name, int32_t& key, std::string& error)
    {
        if (name.empty())
        {
            error = "a key needs its name";
            return false;
        }
        // The lookup's 0 stands for "no such key", so a step that parsed carries a nonzero key.
        key = ShellSDLKeyForName(name.c_str());
        if (key == 0)
        {
            error = "'" + name + "' is not a key's name";
            return false;
        }
        return true;
    }

    // The runner that hears the log (one at a time) and the print hook before it.
    InputScriptRunner* g_LogListener = nullptr;
    // Stored before HearPrint is installed, so HearPrint can pass on every print it gets. Null
    // means there was no hook, and the print is then allowed with true.
    LogPrintHook g_PreviousPrintHook = nullptr;
    std::mutex g_LogListenerMutex;

    // Formats the message for the listener, then forwards the untouched arguments to the previous
    // hook. Formatting works on a va_copy because a va_list that has been read cannot be read
    // again. The lock is held while the listener hears the line, so a runner being destroyed waits
    // for it; nothing under this lock may log, since that would lock the same mutex twice.
    bool HearPrint(int printType, const char* format, va_list args)
    {
        {
            std::lock_guard<std::mutex> lock(g_LogListenerMutex);
            if (g_LogListener != nullptr)
            {
                va_list copy;
                va_copy(copy, args);
                char small[1024];
                const int length = std::vsnprintf(small, sizeof small, format, copy);
                va_end(copy);
                // vsnprintf returns the length without the terminator, so 1023 characters still
                // fit the small buffer. At 1024 the message is formatted again into 1025 bytes; a
                // negative length is a formatting error and the line is not heard.
                if (length >= 0 && size_t(length) < sizeof small)
                    g_LogListener->HearLogLine(small);
                else if (length >= 0)
                {
                    std::vector<char> large(size_t(length) + 1);
                    va_copy(copy, args);
                    std::vsnprintf(large.data(), large.size(), format, copy);
                    va_end(copy);
                    g_LogListener->HearLogLine(large.data());
                }
            }
        }
        return g_PreviousPrintHook != nullptr ? g_PreviousPrintHook(printType, format, args) : true;
    }

    bool Contains(const InputScriptText& text, const std::string& part) { return text.words.find(part) != std::string::npos; }

    // The text a click aims at: one whose words are the text itself, else the first holding it.
    const InputScriptText* FindText(const std::vector<InputScriptText>& texts, const std::string& part)
    {
        // An exact match ends the search even after a partial one was noted: with "Play again"
        // before "Play", a search for "Play" returns the second. The pointer returned points into
        // texts, so that vector must outlive it.
        const InputScriptText* holding = nullptr;
        for (const InputScriptText& text : texts)
        {
            if (Trim(text.words) == part)
                return &text;
            if (holding == nullptr && Contains(text, part))
                holding = &text;
        }
        return holding;
    }
}

// Returns true with isStep false for a blank line or a # comment, leaving step as it was. On
// false, error holds a phrase without the line number, which ParseInputScript puts in front.
bool ParseInputScriptLine(const std::string& rawLine, InputStep& step, bool& isStep, std::string& error)
{
    const std::string line = Trim(rawLine);
    isStep = !line.empty() && line[0] != '#';
    if (!isStep)
        return true;
    step = InputStep();
    step.source = line;
    const size_t nameEnd = line.find_first_of(kSpaces);
    const std::string name = line.substr(0, nameEnd);
    const std::string rest = nameEnd == std::string::npos ? std::string() : Trim(line.substr(nameEnd));
    const Command* command = nullptr;
    for (const Command& known : kCommands)
        if (name == known.name)
            command = &known;
    if (command == nullptr)
    {
        error = "'" + name + "' is not a step";
        return false;
    }
    step.kind = command->kind;
    std::vector<std::string> words = Words(line);
    switch (step.kind)
    {
        case InputStepKind::WaitFrames:
            if (!Expect(words, 1, "a number of frames", error))
                return false;
            if (!ParseCount(words[1], step.frames) || step.frames < 1)
            {
                error = "'wait-frames' needs a number of frames (1 or more), not '" + words[1] + "'";
                return false;
            }
            return true;
        case InputStepKind::WaitLog:
        case InputStepKind::WaitText:
        case InputStepKind::WaitGone:
        case InputStepKind::ClickText:
        {
            step.text = rest;
            step.frames = kInputScriptWaitFrames;
            // A trailing "within N" (N digits) sets the frames it waits; other words are the text's.
            if (words.size() >= 3 && words[words.size() - 2] == "within" && words.back().find_first_not_of("0123456789") == std::string::npos)
            {
                int within = 0;
                if (!ParseCount(words.back(), within) || within < 1)
                {
                    error = "'within' needs a number of frames (1 or more), not '" + words.back() + "'";
                    return false;
                }
                step.frames = within;
                step.text = Trim(rest.substr(0, rest.rfind("within")));
            }
            if (step.text.empty())
            {
                error = "'" + name + "' needs a text";
                return false;
            }
            return true;
        }
        case InputStepKind::KeyDown:
        case InputStepKind::KeyUp:
        case InputStepKind::Key:
            step.text = rest;
            return ParseKeyName(rest, step.sdlKey, error);
        case InputStepKind::Hold:
        {
            if (words.size() < 3)
            {
                error = "'hold' needs a key's name and a number of frames";
                return false;
            }
            if (!ParseCount(words.back(), step.frames) || step.frames < 1)
            {
                error = "'hold' needs a number of frames (1 or more), not '" + words.back() + "'";
                return false;
            }
            // A key's name may contain spaces, so only the last word is cut off: "hold Left Shift
            // 30" gives the name "Left Shift" and 30 frames.
            step.text = Trim(rest.substr(0, rest.find_last_of(kSpaces)));
            return ParseKeyName(step.text, step.sdlKey, error);
        }
        case InputStepKind::MouseMove:
        case InputStepKind::Click:
        case InputStepKind::TouchDown:
        case InputStepKind::TouchMove:
            // Expect must come first: it proves that both words exist before ParsePoint indexes
            // them.
            return Expect(words, 2, "a point (X Y)", error) && ParsePoint(words, 1, step.x0, step.y0, error);
        case InputStepKind::MouseDown:
        case InputStepKind::MouseUp:
            if (words.size() > 2)
            {
                error = "'" + name + "' takes at most a button (left, middle or right)";
                return false;
            }
            // Without a button the left one is meant. The numbers run left 0, right 1, middle 2,
            // which is not the order in the messages.
            if (words.size() == 1 || words[1] == "left")
                step.button = 0;
            else if (words[1] == "right")
                step.button = 1;
            else if (words[1] == "middle")
                step.button = 2;
            else
            {
                error = "'" + words[1] + "' is not a mouse button (left, middle or right)";
                return false;
            }
            return true;
        case InputStepKind::Drag:
            // Word 0 is the name, words 1 and 2 the start, 3 and 4 the end, and 5 the frame count.
            if (!Expect(words, 5, "two points and a number of frames (X0 Y0 X1 Y1 N)", error) ||
                !ParsePoint(words, 1, step.x0, step.y0, error) || !ParsePoint(words, 3, step.x1, step.y1, error))
                return false;
            if (!ParseCount(words[5], step.frames) || step.frames < 1)
            {
                error = "'drag' needs a number of frames (1 or more), not '" + words[5] + "'";
                return false;
            }
            return true;
        case InputStepKind::SaveFrame:
        case InputStepKind::UntilText:
        case InputStepKind::UntilLog:
            // The rest of the line, spaces and all: a file to save to, or the text to wait for.
            step.text = rest;
            if (step.text.empty())
            {
                error = step.kind == InputStepKind::SaveFrame ? "'save-frame' needs a file" : "'" + name + "' needs a text";
                return false;
            }
            return true;
        case InputStepKind::TouchUp:
        case InputStepKind::Texts:
        case InputStepKind::Quit:
        case InputStepKind::EndUntil:
            return Expect(words, 0, "nothing after it", error);
    }
    return true;
}

// Parses line by line and then pairs the until steps. Any failure empties steps, so a caller never
// gets part of a script; an empty text or one of comments alone succeeds with no steps.
bool ParseInputScript(const std::string& text, std::vector<InputStep>& steps, std::string& error)
{
    steps.clear();
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);)
    {
        ++number;
        InputStep step;
        bool isStep = false;
        std::string problem;
        if (!ParseInputScriptLine(line, step, isStep, problem))
        {
            error = "line " + std::to_string(number) + ": " + problem;
            steps.clear();
            return false;
        }
        if (!isStep)
            continue;
        // The line counts blank and comment lines too, so messages match the file as an editor
        // shows it.
        step.line = number;
        steps.push_back(std::move(step));
    }
    // Each until-text or until-log closed by an end-until before the next; each end-until closing one.
    const auto nameOf = [](const InputStep& step) { return std::string(step.kind == InputStepKind::UntilLog ? "until-log" : "until-text"); };
    // Index of the until step still waiting for its end, SIZE_MAX when there is none. One variable
    // is enough because nesting is refused.
    size_t open = SIZE_MAX;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const InputStep& step = steps[i];
        const bool opens = step.kind == InputStepKind::UntilText || step.kind == InputStepKind::UntilLog;
        const bool closes = step.kind == InputStepKind::EndUntil;
        if ((opens && open != SIZE_MAX) || (closes && open == SIZE_MAX))
        {
            error = "line " + std::to_string(step.line) + ": " +
                    (opens ? "'" + nameOf(step) + "' inside the " + nameOf(steps[open]) + " of line " + std::to_string(steps[open].line)
                           : std::string("'end-until' without an until-text or until-log"));
            steps.clear();
            return false;
        }
        if (opens)
            open = i;
        else if (closes)
        {
            // For an until step, frames holds the index of its end-until and not a duration: with
            // until-text at 0, a key at 1 and end-until at 2 it becomes 2. LeaveMetUntil jumps to
            // that index.
            steps[open].frames = int(i);
            open = SIZE_MAX;
        }
    }
    if (open != SIZE_MAX)
    {
        error = "line " + std::to_string(steps[open].line) + ": '" + nameOf(steps[open]) + "' without an end-until";
        steps.clear();
        return false;
    }
    return true;
}

// Errors are phrases without the file's name, such as "does not exist", so the caller can put the
// name before them. Errors from parsing carry their line number.
bool LoadInputScript(const std::string& file, std::vector<InputStep>& steps, std::string& error)
{
    struct stat info;
    if (stat(file.c_str(), &info) != 0)
    {
        error = errno == ENOENT ? "does not exist" : std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    // Directories and pipes are refused before the size is used, since st_size tells the length of
    // the content only for a regular file.
    if (!S_ISREG(info.st_mode))
    {
        error = "is not a file";
        return false;
    }
    if (size_t(info.st_size) > kInputScriptMaxFileBytes)
    {
        error = "is larger than " + std::to_string(kInputScriptMaxFileBytes) + " bytes";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in)
    {
        error = std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    std::string text(size_t(info.st_size), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // If the file became shorter after stat, the read stops early; cutting to gcount keeps the
    // zero padding out of the parser.
    text.resize(size_t(in.gcount()));
    if (in.bad())
    {
        error = "cannot be read";
        return false;
    }
    if (!ParseInputScript(text, steps, error))
        return false;
    char working[PATH_MAX];
    // Relative save paths are fixed to the working directory at load, so a later change of
    // directory does not move them: "a.png" loaded in /tmp/run becomes /tmp/run/a.png. Indexing
    // the first character relies on the parser having refused an empty file name. If getcwd fails
    // the path stays relative.
    for (InputStep& step : steps)
        if (step.kind == InputStepKind::SaveFrame && step.text[0] != '/' && getcwd(working, sizeof working) != nullptr)
            step.text = std::string(working) + "/" + step.text;
    return true;
}

InputScriptRunner::InputScriptRunner(std::vector<InputStep> steps) : m_Steps(std::move(steps)) {}

InputScriptRunner::~InputScriptRunner()
{
    if (!m_Listening)
        return;
    // Taking the lock waits for a print that is using this runner. The pointer is cleared only if
    // it is still ours, as a later runner may have taken over. HearPrint stays installed and then
    // simply forwards.
    std::lock_guard<std::mutex> lock(g_LogListenerMutex);
    if (g_LogListener == this)
        g_LogListener = nullptr;
}

void InputScriptRunner::ListenToLog()
{
    std::lock_guard<std::mutex> lock(g_LogListenerMutex);
    // HearPrint must not be saved as its own previous hook, or each print would call itself
    // without end.
    if (g_LogListener == nullptr && GetCoreServices().logPrintHook != &HearPrint)
    {
        g_PreviousPrintHook = GetCoreServices().logPrintHook;
        SetLogPrintHook(&HearPrint);
    }
    g_LogListener = this;
    m_Listening = true;
    ArmLogWait();  // a first wait-log hears the start's lines too
}

// Called from HearPrint on whichever thread logs. Each needle matches as a substring of one print,
// so a text spread over two prints is not found. A heard flag stays set until its needle is armed
// anew, which lets a frame notice a line that went by earlier.
void InputScriptRunner::HearLogLine(const char* text)
{
    std::lock_guard<std::mutex> lock(m_LogMutex);
    if (!m_LogNeedle.empty() && !m_LogHeard && std::strstr(text, m_LogNeedle.c_str()) != nullptr)
        m_LogHeard = true;
    if (!m_UntilNeedle.empty() && !m_UntilHeard && std::strstr(text, m_UntilNeedle.c_str()) != nullptr)
        m_UntilHeard = true;
}

void InputScriptRunner::PostKey(InputScriptHost& host, ShellMadeEventKind kind, int32_t sdlKey)
{
    ShellMadeEvent event;
    event.kind = kind;
    event.sdlKey = sdlKey;
    host.Post(event);
}

// Turns fractions of the pointer area into whole positions: in an area 800 wide, 0.5 gives 400,
// and 1 gives 800, which is pulled back to 799. An area of zero width or height gives 0 and not
// -1.
void InputScriptRunner::PostMouse(InputScriptHost& host, ShellMadeEventKind kind, int32_t button, float x, float y)
{
    float width = 0;
    float height = 0;
    host.PointerArea(width, height);
    // The last point inside the window for a fraction of 1.
    ShellMadeEvent event;
    event.kind = kind;
    event.button = button;
    event.x = std::fmin(std::floor(x * width), std::fmax(width - 1, 0.0f));
    event.y = std::fmin(std::floor(y * height), std::fmax(height - 1, 0.0f));
    host.Post(event);
}

// Finger events keep their fractions, unlike the mouse's, which PostMouse scales to the pointer
// area.
void InputScriptRunner::PostFinger(InputScriptHost& host, ShellMadeEventKind kind, float x, float y)
{
    ShellMadeEvent event;
    event.kind = kind;
    event.x = x;
    event.y = y;
    host.Post(event);
}

// Tells whether a waiting step's condition holds now. For click-text it also leaves the centre of
// the found text in m_ClickX and m_ClickY, so Continue must read them only after a true result.
bool InputScriptRunner::WaitMet(InputScriptHost& host, const InputStep& step)
{
    switch (step.kind)
    {
        case InputStepKind::WaitLog:
        {
            std::lock_guard<std::mutex> lock(m_LogMutex);
            return m_LogHeard;
        }
        case InputStepKind::WaitText:
        case InputStepKind::WaitGone:
        {
            bool shown = false;
            for (const InputScriptText& text : host.VisibleTexts(false))
                shown = shown || Contains(text, step.text);
            // One comparison serves both waits: wait-text is met when the text is shown, wait-gone
            // when it is not. With no texts on screen wait-gone is met at once.
            return shown == (step.kind == InputStepKind::WaitText);
        }
        case InputStepKind::ClickText:
        {
            const std::vector<InputScriptText> texts = host.VisibleTexts(false);
            const InputScriptText* found = FindText(texts, step.text);
            if (found == nullptr)
                return false;
            // The centre of the text: x 0.4 with width 0.2 gives 0.5, a fraction that PostMouse
            // then scales.
            m_ClickX = found->x + found->width * 0.5f;
            m_ClickY = found->y + found->height * 0.5f;
            return true;
        }
        default: return true;
    }
}

void InputScriptRunner::TimedOut(InputScriptHost& host, const InputStep& step)
{
    // m_Next has already moved past the running step's index, so it equals that step's number
    // counted from 1.
    std::printf("Input script: step %zu timed out: %s\n", m_Next, step.source.c_str());
    std::fflush(stdout);
    // The state is closed before the host is told. Callers see no success from a timeout; RunFrame
    // checks m_Ended so that no further step starts. The code 3 differs from 0 for quit and 1 for
    // a frame that could not be written.
    m_Ended = true;
    m_Active = false;
    host.End(3);
}

// Begins step m_Next, which must exist, and moves m_Next past it; from here on the running step is
// m_Steps[m_Next - 1]. Cases that leave the switch by break have posted events and reach the last
// line, which sets posted; those that return have posted nothing, or let Continue set it. m_Active
// is set for steps that need later frames.
void InputScriptRunner::Start(InputScriptHost& host, bool& posted)
{
    const InputStep& step = m_Steps[m_Next++];
    std::printf("Input script: step %zu: %s\n", m_Next, step.source.c_str());
    std::fflush(stdout);
    m_StartFrame = m_Frame;
    m_Phase = 0;
    m_Active = false;
    switch (step.kind)
    {
        case InputStepKind::WaitFrames: m_Active = true; return;
        case InputStepKind::WaitLog:
        {
            // Listening since the step before it ended (ArmLogWait), or from now.
            std::lock_guard<std::mutex> lock(m_LogMutex);
            // If ArmLogWait already armed this very step, the flag may hold a line heard before
            // the step began, and resetting it would lose that line.
            if (m_LogArmedFor != m_Next - 1)
            {
                m_LogNeedle = step.text;
                m_LogHeard = false;
                m_LogArmedFor = m_Next - 1;
            }
            m_Active = true;
            return;
        }
        case InputStepKind::WaitText:
        case InputStepKind::WaitGone:
        case InputStepKind::ClickText:
            // Met at once: the next step starts in the next frame.
            m_Active = true;
            // The first look happens in the starting frame. A click-text that finds its text
            // presses here, and since Continue returns false for the press, the step stays active
            // for its release.
            if (Continue(host, posted))
                m_Active = false;
            return;
        case InputStepKind::KeyDown: PostKey(host, kShellMadeKeyDown, step.sdlKey); break;
        case InputStepKind::KeyUp: PostKey(host, kShellMadeKeyUp, step.sdlKey); break;
        case InputStepKind::Key:
        case InputStepKind::Hold:
            // Only the press goes out now; Continue posts the release, one frame later for key and
            // after the given frames for hold.
            PostKey(host, kShellMadeKeyDown, step.sdlKey);
            m_Active = true;
            break;
        case InputStepKind::MouseMove:
            // The position is kept because mouse-down and mouse-up name no point and use the last
            // one.
            m_MouseX = step.x0;
            m_MouseY = step.y0;
            PostMouse(host, kShellMadeMouseMotion, 0, m_MouseX, m_MouseY);
            break;
        case InputStepKind::MouseDown: PostMouse(host, kShellMadeMouseDown, step.button, m_MouseX, m_MouseY); break;
        case InputStepKind::MouseUp: PostMouse(host, kShellMadeMouseUp, step.button, m_MouseX, m_MouseY); break;
        case InputStepKind::Click:
        case InputStepKind::Drag:
            m_MouseX = step.x0;
            m_MouseY = step.y0;
            // The move goes before the press so that the pointer is already at the point when the
            // button goes down.
            PostMouse(host, kShellMadeMouseMotion, 0, m_MouseX, m_MouseY);
            PostMouse(host, kShellMadeMouseDown, 0, m_MouseX, m_MouseY);
            m_Active = true;
            break;
        case InputStepKind::TouchDown:
        case InputStepKind::TouchMove:
            m_FingerX = step.x0;
            m_FingerY = step.y0;
            PostFinger(host, step.kind == InputStepKind::TouchDown ? kShellMadeFingerDown : kShellMadeFingerMotion, m_FingerX, m_FingerY);
            break;
        case InputStepKind::TouchUp: PostFinger(host, kShellMadeFingerUp, m_FingerX, m_FingerY); break;
        case InputStepKind::Texts:
            for (const InputScriptText& text : host.VisibleTexts(true))
                std::printf("Input script: text \"%s\" at (%.4f, %.4f, %.4f, %.4f) size %.4f%s\n", text.words.c_str(), double(text.x), double(text.y),
                            double(text.width), double(text.height), double(text.size), text.cut ? " cut" : "");
            // The closing line tells a reader of the output that the list is complete, even when
            // it is empty.
            std::printf("Input script: texts end\n");
            std::fflush(stdout);
            return;
        case InputStepKind::SaveFrame:
        {
            std::string error;
            if (!host.SaveFrame(step.text, error))
            {
                std::fprintf(stderr, "velto-player: the input script cannot write the frame to '%s': %s\n", step.text.c_str(), error.c_str());
                m_Ended = true;
                host.End(1);
            }
            return;
        }
        case InputStepKind::Quit:
            m_Ended = true;
            host.End(0);
            return;
        case InputStepKind::UntilText: m_Until = m_Next - 1; return;
        case InputStepKind::UntilLog:
        {
            // Hears the lines from its start on, beside any wait-log among its steps.
            std::lock_guard<std::mutex> lock(m_LogMutex);
            m_Until = m_Next - 1;
            m_UntilNeedle = step.text;
            m_UntilHeard = false;
            return;
        }
        // Reached both when the steps between ran through and when LeaveMetUntil jumped here, so
        // this is the one place that closes the until and stops HearLogLine looking for its text.
        case InputStepKind::EndUntil:
        {
            std::lock_guard<std::mutex> lock(m_LogMutex);
            m_Until = SIZE_MAX;
            m_UntilNeedle.clear();
            return;
        }
    }
    posted = true;
}

// Looked at only between steps, so a running key, click or drag gets its release before the jump.
// Nothing is done when the end-until is next, as no step is left to pass over.
void InputScriptRunner::LeaveMetUntil(InputScriptHost& host)
{
    if (m_Until == SIZE_MAX || m_Next >= m_Steps.size() || m_Steps[m_Next].kind == InputStepKind::EndUntil)
        return;
    const InputStep& until = m_Steps[m_Until];
    bool met = false;
    if (until.kind == InputStepKind::UntilLog)
    {
        std::lock_guard<std::mutex> lock(m_LogMutex);
        met = m_UntilHeard;
    }
    else
        for (const InputScriptText& text : host.VisibleTexts(false))
            met = met || Contains(text, until.text);
    if (!met)
        return;
    const size_t end = size_t(until.frames);
    // Numbers count from 1: with the until at index 2, its end at index 6 and m_Next at 4, this
    // prints "step 3 met" and "steps 5 to 6 passed over". m_Next then becomes 6, so the end-until
    // itself still runs.
    std::printf("Input script: step %zu met: %s (steps %zu to %zu passed over)\n", m_Until + 1, until.source.c_str(), m_Next + 1, end);
    std::fflush(stdout);
    m_Next = end;
}

// Advances the running step by one frame and returns true once it is over. False means it goes on
// or has just timed out, which the caller tells apart by m_Ended.
bool InputScriptRunner::Continue(InputScriptHost& host, bool& posted)
{
    const InputStep& step = m_Steps[m_Next - 1];
    const int64_t elapsed = m_Frame - m_StartFrame;
    switch (step.kind)
    {
        // A wait-frames 3 started in frame 10 is over in frame 13, and the next step starts in
        // that same frame.
        case InputStepKind::WaitFrames: return elapsed >= step.frames;
        case InputStepKind::Key:
        case InputStepKind::Hold:
            // A key pressed in frame 10 is released in frame 11; a hold of 30 is released in frame
            // 40.
            if (elapsed < (step.kind == InputStepKind::Key ? 1 : step.frames))
                return false;
            PostKey(host, kShellMadeKeyUp, step.sdlKey);
            posted = true;
            return true;
        case InputStepKind::Click:
            PostMouse(host, kShellMadeMouseUp, 0, m_MouseX, m_MouseY);
            posted = true;
            return true;
        case InputStepKind::Drag:
        {
            // With 4 frames the press is in the starting frame, the moves at 0.25, 0.5, 0.75 and 1
            // of the way follow in the next four, and the release comes in the fifth. The parser's
            // minimum of 1 frame keeps the division below from being by zero.
            if (elapsed > step.frames)
            {
                PostMouse(host, kShellMadeMouseUp, 0, m_MouseX, m_MouseY);
                posted = true;
                return true;
            }
            const float share = float(elapsed) / float(step.frames);
            m_MouseX = step.x0 + (step.x1 - step.x0) * share;
            m_MouseY = step.y0 + (step.y1 - step.y0) * share;
            PostMouse(host, kShellMadeMouseMotion, 0, m_MouseX, m_MouseY);
            posted = true;
            return false;
        }
        case InputStepKind::ClickText:
            // The release is handled before any search, since the press may have made the text
            // vanish. It goes to the point of the press.
            if (m_Phase == 1)
            {
                PostMouse(host, kShellMadeMouseUp, 0, m_MouseX, m_MouseY);
                posted = true;
                return true;
            }
            if (WaitMet(host, step))
            {
                m_MouseX = m_ClickX;
                m_MouseY = m_ClickY;
                PostMouse(host, kShellMadeMouseMotion, 0, m_MouseX, m_MouseY);
                PostMouse(host, kShellMadeMouseDown, 0, m_MouseX, m_MouseY);
                posted = true;
                m_Phase = 1;
                return false;
            }
            // Tested after the condition, so a text that appears in the very last frame still
            // counts.
            if (elapsed >= step.frames)
                TimedOut(host, step);
            return false;
        case InputStepKind::WaitLog:
        case InputStepKind::WaitText:
        case InputStepKind::WaitGone:
            if (WaitMet(host, step))
            {
                if (step.kind == InputStepKind::WaitLog)
                {
                    std::lock_guard<std::mutex> lock(m_LogMutex);
                    // Stops the search once the wait is met; otherwise HearLogLine would go on
                    // carrying a finished needle.
                    m_LogNeedle.clear();
                }
                return true;
            }
            if (elapsed >= step.frames)
                TimedOut(host, step);
            return false;
        default: return true;
    }
}

// To be called once a frame; returns whether events were posted in it. After the script has ended
// it does nothing and returns false.
bool InputScriptRunner::RunFrame(InputScriptHost& host)
{
    bool posted = false;
    if (m_Ended)
        return false;
    ++m_Frame;
    if (m_Active)
    {
        const bool over = Continue(host, posted);
        // A timeout sets m_Ended and returns false, so either test leaves before another step can
        // start.
        if (m_Ended || !over)
            return posted;
        m_Active = false;
        // A step whose last event went out this frame is followed in the next; a met wait at once.
        if (posted)
        {
            ArmLogWait();
            return posted;
        }
    }
    // Comes before Start so that a met until is left before one more of its steps begins.
    LeaveMetUntil(host);
    if (m_Next < m_Steps.size())
        Start(host, posted);
    // A step that was done within its starting frame is already over here, so a wait-log after it
    // begins to listen now; after a step still active this does nothing.
    ArmLogWait();
    return posted;
}

void InputScriptRunner::ArmLogWait()
{
    // A wait-log hears the lines from the end of the step before it: the frame that reacts to that
    // step's last event logs before the wait itself can start.
    if (m_Active || m_Ended || m_Next >= m_Steps.size() || m_Steps[m_Next].kind != InputStepKind::WaitLog)
        return;
    std::lock_guard<std::mutex> lock(m_LogMutex);
    // Already armed for this step: arming again would forget a line it has heard. The index is
    // compared as well as the text, so a second wait-log with the same words waits for a new line.
    if (m_LogNeedle == m_Steps[m_Next].text && m_LogArmedFor == m_Next)
        return;
    m_LogNeedle = m_Steps[m_Next].text;
    m_LogHeard = false;
    m_LogArmedFor = m_Next;
}
