/*
 * Turns stack traces and exceptions into log text and tidies traces that are already text.
 * FormatFrames writes one line per frame and serves the current stack, a given trace object and
 * the tail of an exception's trace; PostprocessStacktrace works on text alone, line by line. Both
 * shorten file names with s_ProjectPathPrefix, which SetProjectFolder stores with forward slashes.
 * DeclareStackTraceUtilityClass has to run first, because it sets the initial prefix and records
 * the two method handles by which CurrentStack recognises the utility's own frame.
 */
#include "ManagedApi/CoreModule/StackTraceUtility.h"

#include <string>
#include <string_view>
#include <vector>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // The texts of a frame line, as the runtime writes its own traces.
        constexpr std::string_view kNamespaceSeparator = ".";
        // Used twice in a line: between class and method, and between file and line number.
        constexpr std::string_view kMemberSeparator = ":";
        constexpr std::string_view kParameterListOpen = " (";
        constexpr std::string_view kParameterSeparator = ",";
        constexpr std::string_view kClosingText = ")";
        constexpr std::string_view kLocationOpen = " (at ";
        constexpr std::string_view kLineEnd = "\n";
        constexpr std::string_view kPathFrom = "\\";
        constexpr std::string_view kPathTo = "/";
        constexpr std::string_view kBracketClose = "]";
        constexpr std::string_view kMessageSeparator = ": ";
        constexpr std::string_view kInnerExceptionPrefix = "Wrapped in ";

        // Frames of the runtime's class library and of the engine (its logging classes among them).
        constexpr std::string_view kSystemFramePrefixes[] = {"VeltoEngine.", "VeltoEngineInternal.", "VeltoEditor.", "Velto.Collections.",
                                                             "System.", "Mono."};

        // Frames whose file and line never print: the logging classes and the behaviour's print.
        struct FrameIdentity
        {
            std::string_view method;  // empty: any method of the class
            std::string_view klass;
            std::string_view nameSpace;
        };
        // An entry matches on class and namespace, and on the method too when one is given. So
        // every method of Debug loses its location, but of MonoBehaviour only print does.
        constexpr FrameIdentity kFramesWithoutLocation[] = {
            {"", "Debug", "VeltoEngine"},
            {"", "Logger", "VeltoEngine"},
            {"", "DebugLogHandler", "VeltoEngine"},
            {"", "Assert", "VeltoEngine.Assertions"},
            {"print", "MonoBehaviour", "VeltoEngine"},
        };

        // The clean-up markers.
        // The runtime's compiler-support frames (an iterator's MoveNext around a coroutine body).
        constexpr std::string_view kDropLinePrefix = "System.Runtime.CompilerServices.";
        // The engine's coroutine stepping: everything from there outwards is the engine's.
        constexpr std::string_view kStopPrefix = "VeltoEngine.SetupCoroutine:";
        // The same text as kLocationOpen, so the cut finds the location that FormatFrames writes.
        constexpr std::string_view kCutText = " (at ";
        // Internal-call boundary frames ("Ns.Class::Name(Args)") and delegate dispatch.
        constexpr std::string_view kDropTexts[] = {"::", "System.Delegate:", "System.MulticastDelegate:"};
        // The "[file line N]" line the engine appends to a log message's trace.
        constexpr std::string_view kDropBracketPrefix = "[";
        constexpr std::string_view kAtPrefix = "at ";
        constexpr std::string_view kBracketOpen = "[0x";
        constexpr std::string_view kRemovedEverywhere = " (at <unknown>:0)";
        // Another tool's "Method in: file:line", rewritten to " (at file:line)".
        constexpr std::string_view kLocationMarker = " in: ";
        static_assert(kLocationMarker.size() == 5);

        // Shared by FormatFrames and PostprocessStacktrace and also exposed as a managed static
        // field. Null or empty means that file names are not shortened.
        managed::String* s_ProjectPathPrefix = nullptr;
        // Both handles stay null until the class is declared; CurrentStack then skips no frame.
        managed::Method* g_ExtractStackTrace = nullptr;
        managed::Method* g_ExtractStringFromException = nullptr;

        // Copies a managed string to UTF-8 and frees the runtime's buffer before returning. Null
        // gives an empty string, so callers need no null check of their own.
        std::string TextOf(managed::String* text)
        {
            if (text == nullptr)
                return std::string();
            char* chars = managed::StringToUtf8(text);
            std::string copy(chars);
            managed::FreeText(chars);
            return copy;
        }

        managed::String* NewText(const std::string& text) { return managed::StringNewLength(text.data(), text.size()); }

        // substr clamps to the length of the text, so a text shorter than the prefix simply
        // compares unequal.
        bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
        bool EndsWith(std::string_view text, std::string_view suffix)
        {
            // The size test must come first: the subtraction is unsigned and would wrap for a text
            // shorter than the suffix.
            return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
        }
        bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

        void ReplaceEvery(std::string& text, std::string_view from, std::string_view to)
        {
            // An empty search text is found at every position, so the loop below would never end.
            if (from.empty())
                return;
            // The search resumes after the inserted text, so a replacement containing the searched
            // text is not replaced again. When to is empty, a match formed by joining the text
            // before and after a removal can be left in place.
            for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        }

        bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
        std::string Trimmed(std::string_view text)
        {
            size_t begin = 0;
            size_t end = text.size();
            while (begin < end && IsWhiteSpace(text[begin]))
                ++begin;
            while (end > begin && IsWhiteSpace(text[end - 1]))
                --end;
            return std::string(text.substr(begin, end - begin));
        }

        // The prefixes end in a dot, so "VeltoEngine." does not cover "VeltoEngineInternal.",
        // which has its own entry, and a user class named Systematic is not taken for System.
        bool IsSystemFrame(std::string_view line)
        {
            for (std::string_view prefix : kSystemFramePrefixes)
                if (StartsWith(line, prefix))
                    return true;
            return false;
        }

        bool PrintsLocation(managed::Method* method, std::string_view klass, std::string_view nameSpace)
        {
            for (const FrameIdentity& identity : kFramesWithoutLocation)
                if (identity.klass == klass && identity.nameSpace == nameSpace && (identity.method.empty() || identity.method == managed::MethodGetName(method)))
                    return false;
            return true;
        }

        // Builds one line per frame, such as "Game.Player:Update () (at Assets/Player.cs:12)". The
        // location part is left out when the frame has no file name or belongs to a class or
        // method in kFramesWithoutLocation. Each line ends in a newline, so a trace without
        // printable frames gives an empty text.
        std::string FormatFrames(managed::Object* stackTrace)
        {
            std::string text;
            text.reserve(255);
            const std::string prefix = TextOf(s_ProjectPathPrefix);
            const int count = managed::StackTraceGetFrameCount(stackTrace);
            for (int i = 0; i < count; ++i)
            {
                auto* frame = static_cast<managed::StackFrameObject*>(managed::StackTraceGetFrame(stackTrace, i));
                managed::Method* method = managed::StackFrameGetMethod(frame);
                // A frame without a method or class has nothing to print and yields no line, so
                // the text can have fewer lines than the trace has frames.
                if (method == nullptr)
                    continue;
                managed::Class* klass = managed::MethodGetClass(method);
                if (klass == nullptr)
                    continue;
                const std::string_view nameSpace = managed::ClassGetNamespace(klass);
                const std::string_view className = managed::ClassGetName(klass);
                if (!nameSpace.empty())
                {
                    text += nameSpace;
                    text += kNamespaceSeparator;
                }
                text += className;
                text += kMemberSeparator;
                text += managed::MethodGetName(method);
                text += kParameterListOpen;
                for (int p = 0; p < managed::MethodGetParamCount(method); ++p)
                {
                    if (p > 0)
                        text += kParameterSeparator;
                    // The type name is a buffer handed to this code, so each one is freed as soon
                    // as it has been appended.
                    char* typeName = managed::TypeGetName(managed::MethodGetParamType(method, p));
                    text += typeName;
                    managed::FreeText(typeName);
                }
                text += kClosingText;
                if (frame->m_FileName != nullptr && PrintsLocation(method, className, nameSpace))
                {
                    text += kLocationOpen;
                    std::string file = TextOf(frame->m_FileName);
                    if (!prefix.empty())
                    {
                        // The prefix has forward slashes, so the comparison needs a normalised
                        // copy. One character replaces one, so the lengths agree and the cut fits
                        // the original name: with prefix "C:/Game/", eight characters go from
                        // "C:\Game\Assets\A.cs" and "Assets\A.cs" remains, its backslash kept.
                        std::string normalised = file;
                        ReplaceEvery(normalised, kPathFrom, kPathTo);
                        // The cut is made on the name as the frame gives it.
                        if (StartsWith(normalised, prefix))
                            file.erase(0, prefix.size());
                    }
                    text += file;
                    text += kMemberSeparator;
                    text += std::to_string(frame->m_Line);
                    text += kClosingText;
                }
                text += kLineEnd;
            }
            return text;
        }

        // The current stack without the frame of the utility's method that was invoked, when it was.
        std::string CurrentStack(managed::Method* ownMethod)
        {
            // Called from managed code, the utility's own method is the top frame and is skipped.
            // Called directly from native code it has no such frame, and skipping one would lose
            // the caller.
            const bool ownFrameOnTop = managed::t_TopFrame != nullptr && ownMethod != nullptr && managed::t_TopFrame->method == ownMethod;
            return FormatFrames(managed::StackTraceCapture(ownFrameOnTop ? 1 : 0));
        }
    }

    void StackTraceUtility_SetProjectFolder(managed::String* folder)
    {
        // Stored as given first, so null or empty clears an earlier folder. Any other text is
        // replaced below by its forward-slash form, which both users of the prefix compare
        // against. No trailing slash is added.
        s_ProjectPathPrefix = folder;
        if (folder == nullptr || folder->Length() == 0)
            return;
        std::string text = TextOf(folder);
        ReplaceEvery(text, kPathFrom, kPathTo);
        s_ProjectPathPrefix = NewText(text);
    }

    managed::String* StackTraceUtility_ExtractStackTrace() { return NewText(CurrentStack(g_ExtractStackTrace)); }

    managed::String* StackTraceUtility_FormatStackTrace(managed::Object* stackTrace) { return NewText(FormatFrames(stackTrace)); }

    bool StackTraceUtility_IsSystemFrameLine(managed::Object* name)
    {
        // The parameter is a plain object, so its class is checked before the cast. Null passes,
        // becomes the empty text and answers false.
        if (name != nullptr && managed::ObjectGetClass(name) != managed::GetCoreClass("System", "String"))
            managed::RaiseByName("System", "InvalidCastException", "Specified cast is not valid.");
        return IsSystemFrame(TextOf(static_cast<managed::String*>(name)));
    }

    // Walks from the outermost exception to the innermost. The message ends up as the innermost
    // one's, while the trace lists the innermost first and the wrapping exceptions after it. Both
    // outputs are assigned only at the end, so a rejected argument leaves them untouched.
    void StackTraceUtility_ExtractStringFromExceptionInternal(managed::Object* exceptionObject, managed::String*& message, managed::String*& stackTrace)
    {
        if (exceptionObject == nullptr)
            managed::RaiseException(managed::ExceptionNewArgument("The exception to describe is null.", "exceptionObject"));
        if (!managed::ObjectIsInstanceOf(exceptionObject, managed::GetCoreClass("System", "Exception")))
            managed::RaiseException(managed::ExceptionNewArgument("The object to describe is not an exception.", "exceptionObject"));

        std::string messageText;
        std::string traceText;
        for (auto* e = static_cast<managed::Exception*>(exceptionObject); e != nullptr; e = e->m_InnerException)
        {
            const std::string ownTrace = TextOf(e->m_StackTraceText);
            // Each inner trace goes in front of what was gathered so far. For E1 wrapping E2 the
            // result is E2's trace, then "Wrapped in E1: message", then E1's trace.
            traceText = traceText.empty() ? ownTrace : ownTrace + std::string(kLineEnd) + traceText;
            std::string text = managed::ClassGetName(managed::ObjectGetClass(e));
            const std::string ownMessage = TextOf(e->m_Message);
            // A message that is null or only white space adds nothing, leaving the bare class name
            // without a dangling ": ".
            if (!Trimmed(ownMessage).empty())
                text += std::string(kMessageSeparator) + ownMessage;
            // Overwritten on every pass, so the last and innermost exception decides the message.
            messageText = text;
            if (e->m_InnerException != nullptr)
                traceText = std::string(kInnerExceptionPrefix) + text + std::string(kLineEnd) + traceText;
        }
        message = NewText(messageText);
        // The stack of this call follows the exception's own traces, showing how the code that
        // reports the exception was reached.
        stackTrace = NewText(traceText + std::string(kLineEnd) + CurrentStack(g_ExtractStringFromException));
    }

    // Cleans a trace line by line; strip additionally removes engine and class library noise. The
    // order of the steps matters, as the later ones rely on the text the earlier ones leave. Null
    // gives the empty string.
    managed::String* StackTraceUtility_PostprocessStacktrace(managed::String* oldString, bool strip)
    {
        if (oldString == nullptr)
            return managed::StringEmpty();
        const std::string old = TextOf(oldString);
        std::vector<std::string> pieces;
        // Splits at newlines and trims each piece, which also removes the carriage return of a
        // "\r\n" ending. A text ending in a newline yields one more, empty, piece at the end.
        for (size_t begin = 0;;)
        {
            const size_t end = old.find('\n', begin);
            pieces.push_back(Trimmed(std::string_view(old).substr(begin, end == std::string::npos ? std::string::npos : end - begin)));
            if (end == std::string::npos)
                break;
            begin = end + 1;
        }
        const std::string prefix = TextOf(s_ProjectPathPrefix);
        std::string output;
        output.reserve(old.size());
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            std::string line = pieces[i];
            if (line.empty() || line[0] == '\n')
                continue;
            if (StartsWith(line, kDropLinePrefix))
                continue;
            // This must precede the system-frame test, which would match the same line by its
            // "VeltoEngine." prefix and merely skip it instead of ending the output.
            if (strip && StartsWith(line, kStopPrefix))
                break;
            // Of a run of system frames only the last is kept, as the call the user's code made,
            // and it loses its location. The look-ahead reads the untouched pieces, not the edited
            // line. The very last piece has no successor and is left as it is; after a closing
            // newline that is the empty piece, so the last real frame is still handled.
            if (strip && i + 1 < pieces.size() && IsSystemFrame(line))
            {
                if (IsSystemFrame(pieces[i + 1]))
                    continue;
                const size_t cut = line.find(kCutText);
                if (cut != std::string::npos)
                    line.erase(cut);
            }
            // These texts drop a line whether or not strip is set; the bracketed line goes only
            // with strip.
            bool dropped = false;
            for (std::string_view text : kDropTexts)
                dropped = dropped || Contains(line, text);
            if (dropped || (strip && StartsWith(line, kDropBracketPrefix) && EndsWith(line, kBracketClose)))
                continue;
            if (StartsWith(line, kAtPrefix))
                line.erase(0, kAtPrefix.size());
            // Removes the first "[0x...]" offset, both brackets included. If the closing bracket
            // is missing, the line stays as it is.
            const size_t open = line.find(kBracketOpen);
            if (open != std::string::npos)
            {
                const size_t close = line.find(kBracketClose, open);
                if (close != std::string::npos && open < close)
                    line.erase(open, close - open + 1);
            }
            ReplaceEvery(line, kRemovedEverywhere, "");
            // Slashes are normalised before the prefix is removed, because the prefix is stored
            // with forward slashes and would not match otherwise. It is removed anywhere in the
            // line, since a path usually follows the method.
            ReplaceEvery(line, kPathFrom, kPathTo);
            if (!prefix.empty())
                ReplaceEvery(line, prefix, "");
            ReplaceEvery(line, "\\", "/");
            // Takes the last marker, as the location runs to the end of the line. "Tool.Run () in:
            // a/b.cs:7" becomes "Tool.Run () (at a/b.cs:7)".
            const size_t marker = line.rfind(kLocationMarker);
            if (marker != std::string::npos)
            {
                line.erase(marker, kLocationMarker.size());
                line.insert(marker, kLocationOpen);
                line += kClosingText;
            }
            output += line;
            output += kLineEnd;
        }
        return NewText(output);
    }
}

// Registers the utility and completes the shared state of the functions above.
void DeclareStackTraceUtilityClass(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* systemObject = GetCoreClass("System", "Object");
    // Starts with an empty prefix, so traces formatted before SetProjectFolder is called keep
    // their full file names.
    s_ProjectPathPrefix = StringEmpty();
    auto utility = DeclareDerivedClass(image, "VeltoEngine", "StackTraceUtility", systemObject, kClassPublic | kClassSealed);
    utility.StaticField("projectPathPrefix", &s_ProjectPathPrefix, kFieldPrivate);
    utility.Method<&StackTraceUtility_SetProjectFolder>("SetProjectFolder");
    // The handle is kept so that CurrentStack can compare it with the method of the top frame; the
    // same is done for ExtractStringFromExceptionInternal below.
    g_ExtractStackTrace = utility.Method<&StackTraceUtility_ExtractStackTrace>("ExtractStackTrace").Get();
    // The C++ parameter is only a managed::Object*, so the managed signature is given its real
    // type, StackTrace, here.
    utility.Method<&StackTraceUtility_FormatStackTrace>("FormatStackTrace").Param(0, GetCoreClass("System.Diagnostics", "StackTrace"));
    utility.Method<&StackTraceUtility_IsSystemFrameLine>("IsSystemFrameLine");
    g_ExtractStringFromException = utility.Method<&StackTraceUtility_ExtractStringFromExceptionInternal>("ExtractStringFromExceptionInternal").Get();
    utility.Method<&StackTraceUtility_PostprocessStacktrace>("PostprocessStacktrace");
}
