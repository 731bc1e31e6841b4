#pragma once
// Iterator methods written as C++20 coroutines. A managed method returning managed::Iterator is
// declared with the return type System.Collections.IEnumerator; calling it creates the iterator
// object (class System.Runtime.CompilerServices.CoroutineIterator, implementing IEnumerator and
// IDisposable) with the body suspended before its first statement:
//
//   managed::Iterator Walker::Walk(int32_t steps)
//   {
//       for (int32_t i = 0; i < steps; ++i)
//           co_yield managed::ValueBox(int32Class, &i);   // Current
//   }
//
// MoveNext resumes the body up to its next co_yield (true) or its end (false). An exception
// raised in the body ends the iterator and is raised again from MoveNext, so it arrives in the
// invoke's slot. The coroutine frame lives on the collected heap and is reachable from the
// iterator object: a suspended iterator keeps its parameters and locals (managed references
// included) alive across collections. Dispose ends a suspended body (its locals are destroyed);
// an iterator that is simply dropped is collected with its frame, without running the locals'
// destructors, so a local that owns a C++ resource should not live across a co_yield. A
// ManagedFrame must not either. Reset raises System.NotSupportedException.

#include <coroutine>
#include <cstddef>
#include <exception>

#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    // The iterator object behind IEnumerator.
    class IteratorObject : public Object
    {
    public:
        Object* m_Current;
        void* m_Frame;      // the suspended coroutine's frame; null once finished or disposed
        Method* m_Method;   // the iterator method (named in stack traces of its body)
    };

    // Frames of iterator coroutines: memory of the collected heap that the collector scans.
    void* AllocateIteratorFrame(size_t size);
    void FreeIteratorFrame(void* frame);
    // A new iterator object for a coroutine frame, taking the method being invoked as its method.
    IteratorObject* IteratorCreate(void* frame);

    // The return type of iterator methods: one reference to the iterator object, which the
    // invoke returns as the method's IEnumerator result.
    class Iterator
    {
    public:
        struct promise_type
        {
            IteratorObject* object = nullptr;
            std::exception_ptr error;

            static void* operator new(size_t size) { return AllocateIteratorFrame(size); }
            static void operator delete(void* frame) { FreeIteratorFrame(frame); }

            Iterator get_return_object()
            {
                object = IteratorCreate(std::coroutine_handle<promise_type>::from_promise(*this).address());
                return Iterator(object);
            }
            std::suspend_always initial_suspend() noexcept { return {}; }
            std::suspend_always final_suspend() noexcept { return {}; }
            std::suspend_always yield_value(Object* value) noexcept
            {
                object->m_Current = value;
                return {};
            }
            void return_void() noexcept {}
            void unhandled_exception() noexcept { error = std::current_exception(); }
        };

        explicit Iterator(IteratorObject* object) : m_Object(object) {}
        IteratorObject* Get() const { return m_Object; }

    private:
        IteratorObject* m_Object;
    };
    static_assert(sizeof(Iterator) == sizeof(void*), "the invoke stores an Iterator as one reference");
}
