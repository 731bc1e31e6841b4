// The stack-trace utility: frames formatted as the runtime writes them, exceptions flattened into
// one message and one stack text, and raw traces cleaned for display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagedApi/CoreModule/StackTraceUtility.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using coremoduletests::RaisedBy;
using coremoduletests::Text;

namespace
{
    // The bodies are never the point; the signatures are. The leading object is the instance and
    // isn't printed, so Fire shows only System.Int32 and System.String.
    void Run(managed::Object*) {}
    void Fire(managed::Object*, int32_t, managed::String*) {}

    managed::Method* g_GlobalRun = nullptr;  // "GlobalScript:Run ()", a class without a namespace
    managed::Method* g_PlayerFire = nullptr; // "Game.Player:Fire (System.Int32,System.String)"

    // Passed to RegisterImageContents as a callback. It fills the two globals above, which the
    // tests use as the methods of their frames.
    void DeclareTraceScripts(managed::Image* image)
    {
        using namespace managed;
        Class* object = GetCoreClass("System", "Object");
        g_GlobalRun = DeclareDerivedClass(image, "", "GlobalScript", object).InstanceMethod<&Run>("Run").Get();
        g_PlayerFire = DeclareDerivedClass(image, "Game", "Player", object).InstanceMethod<&Fire>("Fire").Get();
    }

    // Describes one frame to build. A null method makes an internal-call frame, and a null file a
    // frame without a known location.
    struct FrameWanted
    {
        managed::Method* method;
        const char* file;
        int32_t line;
    };

    // Builds a stack trace object by filling its fields directly. No constructor runs, so the
    // trace holds exactly the wanted frames in the given order and nothing of the real stack.
    managed::Object* TraceOf(const std::vector<FrameWanted>& wanted)
    {
        managed::Class* frameClass = managed::GetCoreClass("System.Diagnostics", "StackFrame");
        auto* trace = static_cast<managed::StackTraceObject*>(managed::ObjectNew(managed::GetCoreClass("System.Diagnostics", "StackTrace")));
        managed::Array* frames = managed::ArrayNew(frameClass, wanted.size());
        trace->m_Frames = frames;
        for (size_t i = 0; i < wanted.size(); ++i)
        {
            auto* frame = static_cast<managed::StackFrameObject*>(managed::ObjectNew(frameClass));
            frame->m_Method = wanted[i].method;
            // A frame without a method still gets a name, so a formatter that printed by name
            // alone would be caught by the test that expects such a frame to print nothing.
            frame->m_MethodName = managed::StringNew(wanted[i].method != nullptr ? managed::MethodGetName(wanted[i].method) : "Game.Native::Call()");
            frame->m_FileName = wanted[i].file != nullptr ? managed::StringNew(wanted[i].file) : nullptr;
            frame->m_Line = wanted[i].line;
            managed::ArraySetRef(frames, i, frame);
        }
        return trace;
    }

    // Finds a member of the utility as managed code would, for tests that must go through
    // RuntimeInvoke and so have the invoked method's own frame on the stack.
    managed::Method* UtilityMethod(const char* name, int count)
    {
        managed::Class* utility = managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "StackTraceUtility");
        return managed::ClassGetMethodFromName(utility, name, count);
    }

    // Makes an exception from the System namespace and writes its trace text straight into the
    // field, so nothing has to be raised. A null trace leaves it like an exception that was never
    // thrown.
    managed::Exception* ExceptionWithTrace(const char* name, const char* message, const char* trace)
    {
        auto* exception = static_cast<managed::Exception*>(managed::ExceptionNewByName(managed::GetCoreImage(), "System", name, message));
        exception->m_StackTraceText = trace != nullptr ? managed::StringNew(trace) : nullptr;
        return exception;
    }

    class StackTraceUtilityTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // SetUp runs before each test, but the classes may be declared only once in the
            // process, so the flag outlives the fixture object.
            static bool s_Declared = false;
            if (!s_Declared)
                managed::RegisterImageContents("StackTraceTests.dll", &DeclareTraceScripts);
            s_Declared = true;
            // The project folder is kept by the utility between calls. It is reset here and again
            // in TearDown, so a folder set in one test can't shorten the paths expected in
            // another.
            StackTraceUtility_SetProjectFolder(managed::StringNew(""));
        }
        void TearDown() override { StackTraceUtility_SetProjectFolder(managed::StringNew("")); }
    };
}

TEST_F(StackTraceUtilityTest, FramesPrintLikeTheRuntimesOwnText)
{
    managed::Method* debugLog = managed::ClassGetMethodFromName(
        managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "Debug"), "Log", 1);
    // This has to stop the test: a null method would turn the second frame into an internal-call
    // frame, and the text would be short of a line for the wrong reason.
    ASSERT_NE(nullptr, debugLog);
    // An internal-call frame (no method) prints nothing; a class without a namespace no separator;
    // the logging classes never print their location.
    managed::Object* trace = TraceOf({{nullptr, "native.cpp", 3},
                                      {debugLog, "Runtime/Debug.cpp", 5},
                                      {g_PlayerFire, "/work/game/Assets/Player.cpp", 12},
                                      {g_GlobalRun, nullptr, 0}});
    // Four frames give three lines. The location follows in brackets only where the frame has a
    // file, and Debug:Log goes without one although its frame names Runtime/Debug.cpp.
    const std::string full = "VeltoEngine.Debug:Log (System.Object)\n"
                             "Game.Player:Fire (System.Int32,System.String) (at /work/game/Assets/Player.cpp:12)\n"
                             "GlobalScript:Run ()\n";
    EXPECT_EQ(full, Text(StackTraceUtility_FormatStackTrace(trace)));
    // The engine hands the folder with its trailing slash; files under it print relative to it.
    StackTraceUtility_SetProjectFolder(managed::StringNew("/work/game/"));
    // Removing /work/game/ from /work/game/Assets/Player.cpp leaves Assets/Player.cpp; the line
    // number is not touched.
    EXPECT_EQ("VeltoEngine.Debug:Log (System.Object)\nGame.Player:Fire (System.Int32,System.String) (at Assets/Player.cpp:12)\nGlobalScript:Run ()\n",
              Text(StackTraceUtility_FormatStackTrace(trace)));
    // A folder given with backslashes matches too, and the cut is made on the name as the frame has it.
    StackTraceUtility_SetProjectFolder(managed::StringNew("C:\\game\\"));
    EXPECT_EQ("Game.Player:Fire (System.Int32,System.String) (at Assets\\Player.cpp:12)\n",
              Text(StackTraceUtility_FormatStackTrace(TraceOf({{g_PlayerFire, "C:\\game\\Assets\\Player.cpp", 12}}))));
    // A folder that isn't the start of the path leaves it whole, so the first text comes back
    // unchanged.
    StackTraceUtility_SetProjectFolder(managed::StringNew("/elsewhere/"));
    EXPECT_EQ(full, Text(StackTraceUtility_FormatStackTrace(trace)));
}

TEST_F(StackTraceUtilityTest, TheCurrentStackLeavesOutTheUtilitysOwnFrame)
{
    // Puts a script frame on the managed stack for as long as the variable lives. It has to be a
    // named local, since a temporary would be gone before the stack is read.
    managed::ManagedFrame caller(g_GlobalRun, "Assets/Global.cpp", 40);
    // Called by the engine through the runtime: the invoked method's own frame is left out.
    managed::Object* exception = nullptr;
    // The method is static, so there is no target object, and it takes no arguments.
    managed::Object* text = managed::RuntimeInvoke(UtilityMethod("ExtractStackTrace", 0), nullptr, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ("GlobalScript:Run () (at Assets/Global.cpp:40)\n", Text(static_cast<managed::String*>(text)));
    // Called directly from C++ code, no frame of its own is on the stack.
    EXPECT_EQ("GlobalScript:Run () (at Assets/Global.cpp:40)\n", Text(StackTraceUtility_ExtractStackTrace()));
}

TEST_F(StackTraceUtilityTest, NestedExceptionsGiveTheInnermostMessageAndEveryStackInnermostFirst)
{
    managed::Exception* inner = ExceptionWithTrace("FormatException", "bad digits", "Game.Parser:Digit ()\n");
    managed::Exception* middle = ExceptionWithTrace("ArgumentException", "bad level", "Game.Level:Load ()\n");
    managed::Exception* outer = ExceptionWithTrace("InvalidOperationException", "cannot start", nullptr);  // never raised: no trace
    // The chain runs from outer through middle to inner. Only outer is handed over; the utility
    // has to follow the links itself.
    managed::ExceptionSetInner(outer, middle);
    managed::ExceptionSetInner(middle, inner);

    // This frame has no file. It supplies the current stack, which the utility appends after the
    // stacks of the exceptions.
    managed::ManagedFrame caller(g_GlobalRun);
    managed::String* message = nullptr;
    managed::String* stackTrace = nullptr;
    // The two strings are out parameters, so the array holds the addresses of the local pointers
    // and the invoked method writes its results through them. The exception is a reference and
    // goes in as it is.
    void* args[] = {outer, &message, &stackTrace};
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(UtilityMethod("ExtractStringFromExceptionInternal", 3), nullptr, args, &exception);
    ASSERT_EQ(nullptr, exception);
    // Only the innermost exception supplies the message; the others appear as headings in the
    // stack text.
    EXPECT_EQ("FormatException: bad digits", Text(message));
    // The inner trace comes first, closed by a blank line. Each wrapper then adds its heading, its
    // own trace if it has one, and another blank line. The outer exception has no trace, so its
    // heading is followed directly by the blank line, and the caller's frame ends the text.
    EXPECT_EQ("Game.Parser:Digit ()\n\n"
              "Wrapped in ArgumentException: bad level\nGame.Level:Load ()\n\n"
              "Wrapped in InvalidOperationException: cannot start\n\n"
              "GlobalScript:Run ()\n",
              Text(stackTrace));
}

TEST_F(StackTraceUtilityTest, AMessageOfWhiteSpaceGivesTheTypeNameAlone)
{
    managed::String* message = nullptr;
    managed::String* stackTrace = nullptr;
    StackTraceUtility_ExtractStringFromExceptionInternal(ExceptionWithTrace("NotSupportedException", " \t\n ", "Game.A:B ()\n"), message, stackTrace);
    EXPECT_EQ("NotSupportedException", Text(message));
    // No managed frame is pushed in this test, so the text ends after the exception's own trace
    // and its blank line.
    EXPECT_EQ("Game.A:B ()\n\n", Text(stackTrace));
    // A null message is treated like a blank one. Both strings are written again, so nothing of
    // the first call remains in message.
    StackTraceUtility_ExtractStringFromExceptionInternal(ExceptionWithTrace("NotSupportedException", nullptr, nullptr), message, stackTrace);
    EXPECT_EQ("NotSupportedException", Text(message));
}

TEST_F(StackTraceUtilityTest, ANullObjectOrANonExceptionRaisesArgumentExceptions)
{
    managed::String* message = nullptr;
    managed::String* stackTrace = nullptr;
    EXPECT_EQ("System.ArgumentException: The exception to describe is null.",
              RaisedBy([&] { StackTraceUtility_ExtractStringFromExceptionInternal(nullptr, message, stackTrace); }));
    // A string is a valid object but no exception, so it gets a message of its own, distinct from
    // the one for null.
    EXPECT_EQ("System.ArgumentException: The object to describe is not an exception.",
              RaisedBy([&] { StackTraceUtility_ExtractStringFromExceptionInternal(managed::StringNew("text"), message, stackTrace); }));
    // The parameter is a plain object that must be a string. A boxed Int32 is neither null nor a
    // string, so the cast itself raises.
    int32_t number = 3;
    EXPECT_EQ("System.InvalidCastException: Specified cast is not valid.",
              RaisedBy([&] { (void)StackTraceUtility_IsSystemFrameLine(managed::ValueBox(managed::GetCoreClass("System", "Int32"), &number)); }));
    EXPECT_TRUE(StackTraceUtility_IsSystemFrameLine(managed::StringNew("VeltoEngine.Logger:Log (System.Object)")));
    EXPECT_FALSE(StackTraceUtility_IsSystemFrameLine(managed::StringNew("Game.Player:Fire ()")));
}

// Cleaning always trims lines, drops blank ones and internal-call frames, shortens paths and
// rewrites the location marker. The flag only decides about the engine's own frames, the coroutine
// cut and the appended location line.
TEST_F(StackTraceUtilityTest, PostprocessingDropsTheEnginesFramesOnlyWhenStripping)
{
    // Each line is a case of its own: an internal-call frame written with a double colon, two
    // engine frames of which the second has spaces around it, an empty line, a path under the
    // project folder, the other location marker, the coroutine step with a frame after it, and a
    // location line without a final newline.
    const char* raw = "VeltoEngine.DebugLogHandler::Internal_Log(VeltoEngine.LogType,System.String,VeltoEngine.Object)\n"
                      "VeltoEngine.Logger:Log (System.Object) (at Runtime/Logger.cpp:10)\n"
                      "  VeltoEngine.Debug:Log (System.Object) (at Runtime/Debug.cpp:5)  \n"
                      "\n"
                      "Game.Player:Update () (at C:\\game\\Player.cpp:7)\n"
                      "Game.Player:Fire () in: Player.cpp:9\n"
                      "VeltoEngine.SetupCoroutine:InvokeMoveNext (System.Collections.IEnumerator,System.IntPtr)\n"
                      "Game.Outer:After ()\n"
                      "[Runtime/Export/Debug.bindings line 43]";
    // Serves both calls on the raw text below: C:\\game\\Player.cpp becomes Player.cpp, while
    // Runtime/Logger.cpp lies outside the folder and stays as it is. With stripping, Logger:Log
    // goes because another engine frame follows it, and Debug:Log stays because script code comes
    // next.
    StackTraceUtility_SetProjectFolder(managed::StringNew("C:\\game\\"));
    // Stripped: the engine's frames before script code go but the last, without its location; the
    // internal-call frame goes; paths lose the project folder; the location marker is rewritten;
    // the coroutine stepping ends the text.
    EXPECT_EQ("VeltoEngine.Debug:Log (System.Object)\n"
              "Game.Player:Update () (at Player.cpp:7)\n"
              "Game.Player:Fire () (at Player.cpp:9)\n",
              Text(StackTraceUtility_PostprocessStacktrace(managed::StringNew(raw), true)));
    // Not stripped: the system frames and the appended location line stay.
    EXPECT_EQ("VeltoEngine.Logger:Log (System.Object) (at Runtime/Logger.cpp:10)\n"
              "VeltoEngine.Debug:Log (System.Object) (at Runtime/Debug.cpp:5)\n"
              "Game.Player:Update () (at Player.cpp:7)\n"
              "Game.Player:Fire () (at Player.cpp:9)\n"
              "VeltoEngine.SetupCoroutine:InvokeMoveNext (System.Collections.IEnumerator,System.IntPtr)\n"
              "Game.Outer:After ()\n"
              "[Runtime/Export/Debug.bindings line 43]\n",
              Text(StackTraceUtility_PostprocessStacktrace(managed::StringNew(raw), false)));
    // A system frame that is the last line keeps its location.
    EXPECT_EQ("Game.A:B ()\nVeltoEngine.Debug:Log (System.Object) (at Runtime/Debug.cpp:5)\n",
              Text(StackTraceUtility_PostprocessStacktrace(managed::StringNew("Game.A:B ()\nVeltoEngine.Debug:Log (System.Object) (at Runtime/Debug.cpp:5)"), true)));
    EXPECT_EQ("", Text(StackTraceUtility_PostprocessStacktrace(managed::StringNew(""), true)));
    // Null is accepted input: the call is made without RaisedBy, so a managed exception here would
    // fail the test.
    EXPECT_EQ("", Text(StackTraceUtility_PostprocessStacktrace(nullptr, true)));
}
