// Iterator methods written as C++20 coroutines behind IEnumerator.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"

using namespace managed;

namespace iterator_tests
{
    // Checks that coroutine bodies returning Iterator act as objects stepped through the
    // IEnumerator interface methods. EnsureWalker has to run before anything reads g_Walker; Start
    // then invokes a body by name to obtain its iterator, and MoveNext and Current step it through
    // RuntimeInvoke. The other globals carry facts out of the bodies: a weak handle to an object
    // held by a suspended frame, and a count of destroyed C++ locals. Where lifetime matters, the
    // iterators are made on a short-lived attached thread, so the test thread's stack holds no
    // reference to them.
    Class* g_Walker = nullptr;
    GCHandle g_LocalWeak = 0;
    // Atomic because frames can be torn down on a different thread from the one that reads the
    // count.
    std::atomic<int> g_FrameLocalsDestroyed{0};

    struct FrameLocal
    {
        std::string text = std::string(200, 'x');  // C++ memory, outside the collected heap
        ~FrameLocal() { ++g_FrameLocalsDestroyed; }
    };

    class Walker : public Object
    {
    public:
        int32_t m_Base;

        // Yields m_Base, m_Base + 1, ... (steps values).
        Iterator Walk(int32_t steps)
        {
            Class* int32 = GetCoreClass("System", "Int32");
            for (int32_t i = 0; i < steps; ++i)
            {
                // m_Base is read again on each step, so a change between steps shows in the later
                // values. With m_Base 10 and steps 3 the values are 10, 11 and 12; steps of zero
                // or less yields nothing.
                const int32_t value = m_Base + i;
                co_yield ValueBox(int32, &value);
            }
        }

        // Keeps a local object only its frame refers to; yields it after a first step.
        Iterator Keep()
        {
            Object* local = StringNew("kept by the suspended frame");
            // The weak handle lets the test see whether the object still lives without keeping it
            // alive itself.
            g_LocalWeak = GCHandleNewWeak(local);
            // Yielding null first means the object has not yet been the current value when the
            // collections run, so the frame's local is what must keep it.
            co_yield nullptr;
            co_yield local;
        }

        // Holds a C++ local whose destructor counts, across a yield.
        Iterator Hold()
        {
            FrameLocal local;
            // One step leaves the frame suspended with the local alive; the third MoveNext runs
            // off the end and destroys it.
            co_yield nullptr;
            co_yield nullptr;
        }

        // Yields once, then raises.
        Iterator Explode(String* message)
        {
            co_yield message;
            char* text = StringToUtf8(message);
            Object* exception = ExceptionNewByName(nullptr, "System", "InvalidOperationException", text);
            // Freed before raising, because RaiseException does not come back here.
            FreeText(text);
            RaiseException(exception);
        }
    };

    void DeclareWalker(Image* image)
    {
        auto walker = DeclareClass<Walker>(image, "Tests", "Walker");
        g_Walker = walker;
        walker.Field("m_Base", &Walker::m_Base);
        walker.Method<&Walker::Walk>("Walk");
        walker.Method<&Walker::Keep>("Keep");
        walker.Method<&Walker::Hold>("Hold");
        walker.Method<&Walker::Explode>("Explode");
    }

    void EnsureWalker()
    {
        static std::once_flag once;
        std::call_once(once, [] { RegisterImageContents("IteratorFixtures.dll", &DeclareWalker); });
    }

    Method* EnumeratorMethod(const char* name)
    {
        // Found on the interface rather than on the iterator's class, so the invoke has to
        // dispatch to the implementation.
        return ClassGetMethodFromName(GetCoreClass("System.Collections", "IEnumerator"), name, 0);
    }

    // MoveNext through the IEnumerator interface method, as the engine steps a coroutine.
    bool MoveNext(Object* iterator, Object** exception)
    {
        Object* result = RuntimeInvoke(EnumeratorMethod("MoveNext"), iterator, nullptr, exception);
        // A raise leaves a null result, which also reads as false. To tell the end from a failure,
        // the caller must look at exception too.
        return result && *static_cast<bool*>(ObjectUnbox(result));
    }

    Object* Current(Object* iterator)
    {
        return RuntimeInvoke(EnumeratorMethod("get_Current"), iterator, nullptr, nullptr);
    }

    Object* Start(const char* name, Object* walker, void** args)
    {
        Object* exception = nullptr;
        // A count of -1 looks the method up by name alone, which suits Walk with one parameter as
        // well as Keep with none.
        Object* iterator = RuntimeInvoke(ClassGetMethodFromName(g_Walker, name, -1), walker, args, &exception);
        EXPECT_EQ(exception, nullptr);
        return iterator;
    }
}

using namespace iterator_tests;

TEST(ManagedIterators, AreSteppedThroughIEnumerator)
{
    EnsureWalker();
    Method* walk = ClassGetMethodFromName(g_Walker, "Walk", 1);
    EXPECT_EQ(ClassFromType(MethodGetReturnType(walk)), GetCoreClass("System.Collections", "IEnumerator"));

    Object* walker = ObjectNew(g_Walker);
    static_cast<Walker*>(walker)->m_Base = 10;
    int32_t steps = 3;
    // A value-type argument is passed as a pointer to the value; a reference argument, such as
    // Explode's message, is the object pointer itself.
    void* args[] = {&steps};
    Object* iterator = Start("Walk", walker, args);
    ASSERT_NE(iterator, nullptr);
    EXPECT_TRUE(ObjectIsInstanceOf(iterator, GetCoreClass("System.Collections", "IEnumerator")));
    EXPECT_TRUE(ObjectIsInstanceOf(iterator, GetCoreClass("System", "IDisposable")));
    Method* moveNext = ObjectGetVirtualMethod(iterator, EnumeratorMethod("MoveNext"));
    EXPECT_EQ(MethodGetClass(moveNext), ObjectGetClass(iterator)) << "virtual lookup finds the iterator's MoveNext";
    EXPECT_EQ(MethodGetClass(ObjectGetVirtualMethod(iterator, EnumeratorMethod("get_Current"))), ObjectGetClass(iterator));

    Object* exception = nullptr;
    for (int32_t expected = 10; expected < 13; ++expected)
    {
        ASSERT_TRUE(MoveNext(iterator, &exception));
        Object* current = Current(iterator);
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(*static_cast<int32_t*>(ObjectUnbox(current)), expected);
    }
    EXPECT_FALSE(MoveNext(iterator, &exception));
    EXPECT_FALSE(MoveNext(iterator, &exception)) << "a finished iterator stays finished";
    EXPECT_EQ(exception, nullptr);

    // Reset is not supported; Dispose ends a suspended iterator.
    RuntimeInvoke(EnumeratorMethod("Reset"), iterator, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ClassGetName(ObjectGetClass(exception)), std::string("NotSupportedException"));
    Object* second = Start("Walk", walker, args);
    // The slot still holds the exception from Reset here, so the null check after Dispose also
    // relies on a successful invoke clearing it.
    ASSERT_TRUE(MoveNext(second, &exception));
    RuntimeInvoke(ClassGetMethodFromName(GetCoreClass("System", "IDisposable"), "Dispose", 0), second, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    // Only 10 of the three values was taken, so the end comes from Dispose and not from running
    // out.
    EXPECT_FALSE(MoveNext(second, &exception));
}

TEST(ManagedIterators, ASuspendedIteratorKeepsItsLocalsAliveAcrossCollections)
{
    EnsureWalker();
    // Started and first stepped on another thread, so only the iterator's frame refers to the local.
    GCHandle iteratorHandle = 0;
    std::thread([&] {
        Thread* thread = ThreadAttach(GetRootDomain());
        Object* walker = ObjectNew(g_Walker);
        Object* iterator = Start("Keep", walker, nullptr);
        Object* exception = nullptr;
        EXPECT_TRUE(MoveNext(iterator, &exception));
        // The strong handle must exist before the thread ends, since afterwards nothing on a stack
        // refers to the iterator.
        iteratorHandle = GCHandleNew(iterator, false);
        ThreadDetach(thread);
    }).join();

    for (int i = 0; i < 3; ++i)
    {
        // Garbage in between, so collections have work to do.
        for (int k = 0; k < 1000; ++k)
            StringNew("garbage");
        GCCollect();
    }
    Object* local = GCHandleGetTarget(g_LocalWeak);
    ASSERT_NE(local, nullptr) << "the suspended frame keeps its local alive";
    Object* iterator = GCHandleGetTarget(iteratorHandle);
    Object* exception = nullptr;
    // The second step resumes after the null yield and hands out the local itself.
    ASSERT_TRUE(MoveNext(iterator, &exception));
    EXPECT_EQ(Current(iterator), local);
    EXPECT_TRUE(StringEquals(static_cast<String*>(local), "kept by the suspended frame"));
    EXPECT_FALSE(MoveNext(iterator, &exception));
    GCHandleFree(iteratorHandle);
    GCHandleFree(g_LocalWeak);
}

// A suspended iterator that is dropped (a coroutine stopped half-way) gives its frame's C++ locals
// back once collected; one disposed or finished is not destroyed a second time.
TEST(ManagedIterators, AnAbandonedSuspendedIteratorDestroysItsLocalsOnceCollected)
{
    EnsureWalker();
    g_FrameLocalsDestroyed = 0;
    // Stepped on another thread, so no stale word on this thread's stack keeps them.
    std::thread([] {
        Thread* thread = ThreadAttach(GetRootDomain());
        Object* walker = ObjectNew(g_Walker);
        Object* exception = nullptr;
        Object* abandoned = Start("Hold", walker, nullptr);
        EXPECT_TRUE(MoveNext(abandoned, &exception));
        Object* disposed = Start("Hold", walker, nullptr);
        EXPECT_TRUE(MoveNext(disposed, &exception));
        RuntimeInvoke(ClassGetMethodFromName(GetCoreClass("System", "IDisposable"), "Dispose", 0), disposed, nullptr, &exception);
        Object* finished = Start("Hold", walker, nullptr);
        // Two steps answer true; the third leaves Hold's scope and answers false.
        while (MoveNext(finished, &exception))
        {
        }
        EXPECT_EQ(exception, nullptr);
        ThreadDetach(thread);
    }).join();
    EXPECT_EQ(g_FrameLocalsDestroyed.load(), 2) << "the disposed and the finished iterators' locals";

    for (int i = 0; i < 2; ++i)
    {
        // The frame need not be gone when GCCollect returns, so pending finalizers are waited for
        // before the count is read.
        GCCollect();
        GCWaitForPendingFinalizers();
    }
    // A count above 3 would mean that the disposed or the finished frame was destroyed again.
    EXPECT_EQ(g_FrameLocalsDestroyed.load(), 3) << "the abandoned iterator's local, once";
}

TEST(ManagedIterators, AnExceptionFromTheBodyArrivesInTheInvokeSlot)
{
    EnsureWalker();
    Object* walker = ObjectNew(g_Walker);
    void* args[] = {StringNew("boom")};
    Object* iterator = Start("Explode", walker, args);
    Object* exception = nullptr;
    ASSERT_TRUE(MoveNext(iterator, &exception));
    EXPECT_TRUE(StringEquals(static_cast<String*>(Current(iterator)), "boom"));
    // This step resumes the body, which raises, so the false comes with a filled slot.
    EXPECT_FALSE(MoveNext(iterator, &exception));
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ClassGetName(ObjectGetClass(exception)), std::string("InvalidOperationException"));
    EXPECT_TRUE(StringEquals(ExceptionGetMessage(exception), "boom"));
    char* trace = StringToUtf8(ExceptionGetStackTrace(exception));
    // Position 0 means the trace begins with the coroutine body, not with the code that stepped
    // it.
    EXPECT_EQ(std::string(trace).find("Tests.Walker:Explode (System.String)\n"), 0u) << trace;
    FreeText(trace);
    EXPECT_FALSE(MoveNext(iterator, &exception)) << "the iterator ended with the exception";
    EXPECT_EQ(exception, nullptr);
}
