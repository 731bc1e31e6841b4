#pragma once
// The layouts of managed objects as C++ code of managed classes sees them, the C++ exception that
// carries a raised managed exception, and the binding slot of an internal call.
//
// Every managed object starts with a 16-byte header: the C++ vtable pointer and the class pointer.
// Fields start at offset 16, a boxed value's data at 16, array elements at 32.

#include <atomic>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace managed
{
    // System.Object. C++ classes of managed classes derive from it; their C++ constructors take no
    // arguments and must leave fields as they are (the memory comes zeroed), since creating an
    // object without a managed constructor runs only the C++ one, to set the vtable.
    class Object
    {
    public:
        virtual ~Object() = default;
        Class* GetClass() const { return m_Class; }

        Class* m_Class;
    };
    static_assert(sizeof(Object) == 16, "the object header is two pointer words");

    // System.String: length at 16, UTF-16 characters at 20, NUL-terminated.
    class String : public Object
    {
    public:
        int32_t m_Length;
        char16_t m_FirstChar;

        int32_t Length() const { return m_Length; }
        const char16_t* Chars() const { return &m_FirstChar; }
        char16_t* Chars() { return &m_FirstChar; }
    };

    // One-dimensional arrays: bounds (unused, null) at 16, length at 24, elements at 32.
    class Array : public Object
    {
    public:
        void* m_Bounds;
        uintptr_t m_Length;

        size_t Length() const { return m_Length; }
        void* Data() { return reinterpret_cast<char*>(this) + 32; }
        template <class T>
        T* Elements() { return static_cast<T*>(Data()); }
    };

    // System.Type: the native class it stands for.
    class TypeObject : public Object
    {
    public:
        Class* m_Native;
    };

    // System.Exception and the classes derived from it.
    class Exception : public Object
    {
    public:
        String* m_Message;
        Exception* m_InnerException;
        Object* m_StackTrace;        // the frames captured where it was raised (or null)
        String* m_StackTraceText;
        int32_t m_HResult;
    };

    // System.ArgumentException and its subclasses.
    class ArgumentException : public Exception
    {
    public:
        String* m_ParamName;
    };

    // System.Attribute: a base for attribute classes.
    class AttributeObject : public Object
    {
    };

    // What RaiseException throws: it keeps the managed exception alive through a strong GC handle
    // while the C++ exception object (on the C++ runtime's heap, unseen by the collector) exists.
    class Raised
    {
    public:
        explicit Raised(Object* exception);
        Raised(const Raised& other);
        Raised& operator=(const Raised& other) = delete;
        ~Raised();
        Object* GetException() const;

    private:
        GCHandle m_Handle;
    };

    // The binding slot of one internal call, a static of the managed member that calls it. The
    // first call resolves the name and caches the function; a name registered again is resolved
    // again. A missing function raises System.MissingMethodException naming it, and is looked up
    // again on the next call.
    struct InternalCallSlot
    {
        const char* fullName;
        std::atomic<const void*> function{nullptr};
        std::atomic<uint32_t> generation{0};
    };
    // The internal-call table's generation: every registration or removal moves it on, and a slot
    // bound in an older generation resolves its name again.
    inline constinit std::atomic<uint32_t> g_InternalCallGeneration{1};
    const void* BindInternalCallSlow(InternalCallSlot& slot);  // resolves the name; raises when missing
    // Every internal call passes here: a slot bound in the current generation costs two loads.
    inline const void* BindInternalCall(InternalCallSlot& slot)
    {
        if (slot.generation.load(std::memory_order_acquire) == g_InternalCallGeneration.load(std::memory_order_acquire))
            if (const void* function = slot.function.load(std::memory_order_relaxed))
                return function;
        return BindInternalCallSlow(slot);
    }

    template <class Function>
    Function* BindInternalCallAs(InternalCallSlot& slot)
    {
        return reinterpret_cast<Function*>(const_cast<void*>(BindInternalCall(slot)));
    }

    // ---- Managed frames ----
    // One record a managed frame, on the C++ stack of the frame's code, linked innermost first
    // through a thread-local list: pushing and popping are two stores. A record names a method, or
    // (at the internal-call boundary) the internal call's full name.
    struct FrameRecord
    {
        FrameRecord* previous;
        Method* method;
        const char* internalCall;
        const char* file;
        int32_t line;
    };
    inline constinit thread_local FrameRecord* t_TopFrame = nullptr;

    // Pushes a frame for its scope. The runtime invoke pushes one for the method it runs; C++ code
    // of a managed method that calls another directly may push one for the callee, with its file
    // and line. Not to be kept across a co_yield.
    class ManagedFrame
    {
    public:
        explicit ManagedFrame(Method* method, const char* file = nullptr, int32_t line = 0)
            : m_Record{t_TopFrame, method, nullptr, file, line}
        {
            t_TopFrame = &m_Record;
        }
        explicit ManagedFrame(const InternalCallSlot& slot) : m_Record{t_TopFrame, nullptr, slot.fullName, nullptr, 0}
        {
            t_TopFrame = &m_Record;
        }
        ~ManagedFrame() { t_TopFrame = m_Record.previous; }
        // True for the thread's first frame record: nothing managed called it.
        bool IsOutermost() const { return m_Record.previous == nullptr; }
        ManagedFrame(const ManagedFrame&) = delete;
        ManagedFrame& operator=(const ManagedFrame&) = delete;

    private:
        FrameRecord m_Record;
    };

    // Calls an internal call through its slot with a frame record naming it.
    template <class Function, class... A>
    decltype(auto) CallInternal(InternalCallSlot& slot, A&&... args)
    {
        ManagedFrame frame(slot);
        return BindInternalCallAs<Function>(slot)(std::forward<A>(args)...);
    }

    // ---- Calls deferred to the main thread ----
    using DeferredCall = void (*)(void* block);
    // A block the collector scans (its managed references stay alive) until the call has run.
    void* DeferredCallAllocate(size_t size);
    // Queues function(block) for RunMainThreadCalls; the block is released after it ran.
    void DeferredCallQueue(DeferredCall function, void* block);

    // Calls a void internal call on the main thread: at once when called there, otherwise (a
    // finalizer releasing engine state, say) queued with copies of the arguments for the main
    // thread's next RunMainThreadCalls.
    template <class... A>
    void CallInternalOnMainThread(InternalCallSlot& slot, A... args)
    {
        static_assert((std::is_trivially_copyable_v<A> && ...), "deferred arguments are plain values");
        if (IsMainThread())
        {
            CallInternal<void(A...)>(slot, args...);
            return;
        }
        struct Call
        {
            InternalCallSlot* slot;
            std::tuple<A...> args;
        };
        void* block = DeferredCallAllocate(sizeof(Call));
        new (block) Call{&slot, std::tuple<A...>(args...)};
        DeferredCallQueue(
            [](void* memory) {
                Call* call = static_cast<Call*>(memory);
                std::apply([&](A... values) { CallInternal<void(A...)>(*call->slot, values...); }, call->args);
            },
            block);
    }

    // System.Diagnostics.StackFrame: the method (native handle), its names, file and line.
    class StackFrameObject : public Object
    {
    public:
        void* m_Method;
        String* m_MethodName;     // "Name" or the internal call's full name
        String* m_TypeName;       // "Ns.Class" (empty for an internal call)
        String* m_ParameterTypes; // "Type,Type"
        String* m_FileName;       // null when not known
        int32_t m_Line;
    };

    // System.Diagnostics.StackTrace: its frames, innermost first.
    class StackTraceObject : public Object
    {
    public:
        Array* m_Frames;  // StackFrame[]
    };
}
