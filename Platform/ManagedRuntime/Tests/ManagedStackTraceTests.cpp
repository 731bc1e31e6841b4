// Managed stack traces: frames of the runtime invoke, of the internal-call boundary and of C++
// managed code, captured by System.Diagnostics.StackTrace and kept by raised exceptions.

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

using namespace managed;

namespace stack_trace_tests
{
    // Checks managed stack traces against exact text, using a C++ class declared to the runtime as
    // a managed one. Probe's methods mostly call each other through RuntimeInvoke rather than
    // directly, so that each such call appears as a frame. g_Probe stays null until DeclareProbe
    // runs, and both the tests and Probe's own bodies look methods up through it, so a test calls
    // EnsureProbe first. Expected texts list the innermost frame first, one frame to a line.
    Class* g_Probe = nullptr;

    // The UTF-8 text belongs to the caller and goes back through FreeText, so it is copied into a
    // std::string before it is released.
    std::string Text(String* string)
    {
        char* text = StringToUtf8(string);
        std::string copy(text);
        FreeText(text);
        return copy;
    }

    std::string TraceText(Object* trace)
    {
        char* text = StackTraceGetText(trace);
        std::string copy(text);
        FreeText(text);
        return copy;
    }

    // The lookup passes -1 instead of a parameter count. Each name is declared once on Probe, so
    // the name alone picks the method.
    Object* InvokeOrRaise(const char* name, Object* self, void** args)
    {
        // No slot: an exception of the callee passes through the calling frame.
        return RuntimeInvoke(ClassGetMethodFromName(g_Probe, name, -1), self, args, nullptr);
    }

    class Probe : public Object
    {
    public:
        // Outer -> Inner, which captures the stack through the managed StackTrace constructor.
        Object* Outer(int32_t depth) { void* args[] = {&depth}; return InvokeOrRaise("Inner", this, args); }
        // The argument is not read; its type is what shows as "(System.Int32)" in the expected
        // frame text.
        Object* Inner(int32_t)
        {
            Object* exception = nullptr;
            return ObjectNewAndConstruct(GetCoreClass("System.Diagnostics", "StackTrace"), &exception);
        }
        // A frame pushed by C++ code for a callee it calls directly, with a file and line.
        Object* Direct()
        {
            // Inner does not run here, only its frame is pushed. The capture is evaluated before
            // the local frame is destroyed, so the trace holds Inner at Probe.cs:12 above Direct,
            // and the frame is popped on return.
            ManagedFrame frame(ClassGetMethodFromName(g_Probe, "Inner", 1), "Probe.cs", 12);
            return StackTraceCapture(0);
        }
        // Top -> Middle -> Thrower, which raises an exception with an inner one.
        int32_t Top(String* message) { void* args[] = {message}; InvokeOrRaise("Middle", this, args); return 0; }
        // A reference argument goes into args as the object pointer itself, while Outer passes the
        // address of its int32_t.
        int32_t Middle(String* message) { void* args[] = {message}; InvokeOrRaise("Thrower", this, args); return 0; }
        int32_t Thrower(String* message)
        {
            char* text = StringToUtf8(message);
            Object* exception = ExceptionNewByName(nullptr, "System", "InvalidOperationException", text);
            // Released before the raise, since control does not come back from RaiseException;
            // that is also why the method has no return statement.
            FreeText(text);
            // The inner exception is only created and attached, not raised, and the test relies on
            // this when it expects a null trace for it.
            ExceptionSetInner(exception, ExceptionNewArgument("inner cause", "value"));
            RaiseException(exception);
        }
        // An invoke that fails itself (null target) into a slot, returning the exception.
        Object* CallOnNull()
        {
            Object* exception = nullptr;
            // With no target the body of Poke is not entered, so no Poke frame may show up in the
            // trace of the resulting exception.
            RuntimeInvoke(ClassGetMethodFromName(g_Probe, "Poke", 0), nullptr, nullptr, &exception);
            return exception;
        }
        // Raises from an internal call.
        void Poke()
        {
            // The slot's name carries the parameter list, while AddInternalCall registers the same
            // name without "()". The slot's spelling is the one expected as the text of the
            // boundary frame.
            static InternalCallSlot slot{"Tests.Probe::INTERNAL_Raise()"};
            CallInternal<void()>(slot);
        }
    };

    void RaiseFromInternal() { RaiseByName("System", "NotSupportedException", "from native code"); }

    void DeclareProbe(Image* image)
    {
        auto probe = DeclareClass<Probe>(image, "Tests", "Probe");
        // Must be set before the first Probe method runs, because the bodies find their callees
        // through it.
        g_Probe = probe;
        probe.Method<&Probe::Outer>("Outer");
        probe.Method<&Probe::Inner>("Inner");
        probe.Method<&Probe::Direct>("Direct");
        probe.Method<&Probe::Top>("Top");
        probe.Method<&Probe::Middle>("Middle");
        // Private access does not hide the method here: Middle still finds it by name and invokes
        // it.
        probe.Method<&Probe::Thrower>("Thrower", kMethodPrivate);
        probe.Method<&Probe::Poke>("Poke");
        probe.Method<&Probe::CallOnNull>("CallOnNull");
        // The cast drops the function's type, so the compiler cannot check that it agrees with the
        // void() named by CallInternal in Poke. Change both together.
        AddInternalCall("Tests.Probe::INTERNAL_Raise", reinterpret_cast<const void*>(&RaiseFromInternal));
    }

    void EnsureProbe()
    {
        // Tests may run alone or in any order, so each one asks for the registration and the flag
        // lets only the first request through.
        static std::once_flag once;
        std::call_once(once, [] { RegisterImageContents("StackTraceFixtures.dll", &DeclareProbe); });
    }

    // A frame can lack a method, in which case the placeholder is returned instead of passing null
    // to MethodGetName.
    std::string FrameMethodName(Object* trace, int index)
    {
        Method* method = StackFrameGetMethod(StackTraceGetFrame(trace, index));
        return method ? MethodGetName(method) : "(internal)";
    }
}

using namespace stack_trace_tests;

TEST(ManagedStackTrace, CapturesTheMethodsOnTheStackInnermostFirst)
{
    EnsureProbe();
    EXPECT_EQ(StackTraceGetFrameCount(StackTraceCapture(0)), 0) << "no managed frame on the test's own stack";

    Object* probe = ObjectNew(g_Probe);
    int32_t depth = 2;
    void* args[] = {&depth};
    Object* exception = nullptr;
    Object* trace = RuntimeInvoke(ClassGetMethodFromName(g_Probe, "Outer", 1), probe, args, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(ClassGetName(ObjectGetClass(trace)), std::string("StackTrace"));
    ASSERT_EQ(StackTraceGetFrameCount(trace), 2) << "the StackTrace constructor leaves its own frame out";
    EXPECT_EQ(FrameMethodName(trace, 0), "Inner");
    EXPECT_EQ(FrameMethodName(trace, 1), "Outer");
    EXPECT_EQ(TraceText(trace), "Tests.Probe:Inner (System.Int32)\nTests.Probe:Outer (System.Int32)\n");

    // The same through the managed members of StackTrace and StackFrame.
    Object* count = RuntimeInvoke(ClassGetMethodFromName(ObjectGetClass(trace), "get_FrameCount", 0), trace, nullptr, &exception);
    // An int32_t result comes back boxed, so it is read through the pointer that ObjectUnbox
    // gives.
    EXPECT_EQ(*static_cast<int32_t*>(ObjectUnbox(count)), 2);
    // Index 0 is Inner, the innermost frame, so index 1 must give its caller, Outer.
    int32_t index = 1;
    void* indexArgs[] = {&index};
    Object* frame = RuntimeInvoke(ClassGetMethodFromName(ObjectGetClass(trace), "GetFrame", 1), trace, indexArgs, &exception);
    Object* frameText = RuntimeInvoke(ClassGetMethodFromName(ObjectGetClass(frame), "ToString", 0), frame, nullptr, &exception);
    EXPECT_EQ(Text(static_cast<String*>(frameText)), "Tests.Probe:Outer (System.Int32)");

    // A frame pushed by C++ code carries its file and line.
    Object* direct = RuntimeInvoke(ClassGetMethodFromName(g_Probe, "Direct", 0), probe, nullptr, &exception);
    // Only the first line has a location: the frame of Direct comes from the invoke, which
    // supplies no file or line.
    EXPECT_EQ(TraceText(direct), "Tests.Probe:Inner (System.Int32) (at Probe.cs:12)\nTests.Probe:Direct ()\n");
    EXPECT_EQ(StackTraceGetFrameCount(StackTraceCapture(0)), 0) << "every frame popped again";
}

TEST(ManagedStackTrace, AnExceptionKeepsTheTraceMessageAndInnerOfWhereItWasRaised)
{
    EnsureProbe();
    Object* probe = ObjectNew(g_Probe);
    void* args[] = {StringNew("two calls deep")};
    Object* exception = nullptr;
    // Top returns an int32_t, so a null result shows that it was left by the exception before it
    // could return its 0.
    EXPECT_EQ(RuntimeInvoke(ClassGetMethodFromName(g_Probe, "Top", 1), probe, args, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ClassGetName(ObjectGetClass(exception)), std::string("InvalidOperationException"));
    EXPECT_EQ(Text(ExceptionGetMessage(exception)), "two calls deep");
    Object* inner = ExceptionGetInner(exception);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(Text(ExceptionGetMessage(inner)), "inner cause");

    const std::string expected = "Tests.Probe:Thrower (System.String)\nTests.Probe:Middle (System.String)\nTests.Probe:Top (System.String)\n";
    EXPECT_EQ(Text(ExceptionGetStackTrace(exception)), expected);
    Object* managedText = RuntimeInvoke(ClassGetMethodFromName(GetCoreClass("System", "Exception"), "get_StackTrace", 0), exception,
                                        nullptr, nullptr);
    EXPECT_EQ(Text(static_cast<String*>(managedText)), expected);
    EXPECT_EQ(ExceptionGetStackTrace(inner), nullptr) << "an exception never raised has no trace";

    // A StackTrace built from the exception has its frames.
    Object* trace = ObjectNew(GetCoreClass("System.Diagnostics", "StackTrace"));
    // The constructor is found by walking the methods for a ".ctor" with one parameter. The loop
    // does not stop at a match, so the last one found is used.
    Method* fromException = nullptr;
    for (int i = 0; i < ClassGetMethodCount(ObjectGetClass(trace)); ++i)
        if (MethodGetParamCount(ClassGetMethod(ObjectGetClass(trace), i)) == 1 &&
            MethodGetName(ClassGetMethod(ObjectGetClass(trace), i)) == std::string(".ctor"))
            fromException = ClassGetMethod(ObjectGetClass(trace), i);
    ASSERT_NE(fromException, nullptr);
    void* ctorArgs[] = {exception};
    RuntimeInvoke(fromException, trace, ctorArgs, nullptr);
    EXPECT_EQ(TraceText(trace), expected);

    // Raised again, it keeps the trace of where it was first raised.
    try
    {
        RaiseException(exception);
    }
    catch (const Raised& raised)
    {
        // The test's own stack has no managed frames, so a trace taken afresh at this raise could
        // not equal the expected three lines.
        EXPECT_EQ(Text(ExceptionGetStackTrace(raised.GetException())), expected);
    }
}

TEST(ManagedStackTrace, TheInternalCallBoundaryIsAFrame)
{
    EnsureProbe();
    Object* probe = ObjectNew(g_Probe);
    Object* exception = nullptr;
    RuntimeInvoke(ClassGetMethodFromName(g_Probe, "Poke", 0), probe, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ClassGetName(ObjectGetClass(exception)), std::string("NotSupportedException"));
    // The boundary frame prints "::" and no space before its parentheses, unlike the managed frame
    // below it.
    EXPECT_EQ(Text(ExceptionGetStackTrace(exception)), "Tests.Probe::INTERNAL_Raise()\nTests.Probe:Poke ()\n");

    // An exception the invoke stores itself carries the frames of its caller.
    Object* failed = RuntimeInvoke(ClassGetMethodFromName(g_Probe, "CallOnNull", 0), probe, nullptr, &exception);
    // CallOnNull caught the exception in its own slot and returned it, so it arrives as the result
    // and not through the test's slot.
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(ClassGetName(ObjectGetClass(failed)), std::string("NullReferenceException"));
    EXPECT_EQ(Text(ExceptionGetStackTrace(failed)), "Tests.Probe:CallOnNull ()\n");
}
