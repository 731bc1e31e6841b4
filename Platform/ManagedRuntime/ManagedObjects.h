#pragma once
// The layouts of managed objects as C++ code of managed classes sees them, the C++ exception that
// carries a raised managed exception, and the binding slot of an internal call.
//
// Every managed object starts with a 16-byte header: the C++ vtable pointer and the class pointer.
// Fields start at offset 16, a boxed value's data at 16, array elements at 32.

#include <atomic>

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
    const void* BindInternalCall(InternalCallSlot& slot);  // raises when missing

    template <class Function>
    Function* BindInternalCallAs(InternalCallSlot& slot)
    {
        return reinterpret_cast<Function*>(const_cast<void*>(BindInternalCall(slot)));
    }
}
