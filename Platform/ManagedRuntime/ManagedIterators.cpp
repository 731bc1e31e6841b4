// The iterator object behind iterator methods written as C++20 coroutines.

#define GC_THREADS
#include <gc/gc.h>

#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedMetadata.h"

namespace managed
{
    namespace iterators
    {
        using Handle = std::coroutine_handle<Iterator::promise_type>;

        // Set by DeclareIteratorClasses, which must run before IteratorCreate makes its first
        // object.
        Class* g_IteratorClass = nullptr;

        bool IteratorMoveNext(IteratorObject* self)
        {
            // A finished or disposed iterator has no frame, so further calls keep returning false.
            if (!self->m_Frame)
                return false;
            Handle handle = Handle::from_address(self->m_Frame);
            {
                // Puts the iterator's own method on the managed stack while the body runs. The
                // scope ends before the outcome is handled, so the frame is gone when an error is
                // thrown again.
                ManagedFrame frame(self->m_Method);
                handle.resume();
            }
            if (!handle.done())
                return true;
            // The body is done but, as final_suspend always suspends, its frame still exists. The
            // error lives in that frame and must be moved out before destroy. Clearing m_Frame
            // first keeps later calls, and destructors that come back here, from using the dead
            // frame.
            std::exception_ptr error = std::move(handle.promise().error);
            self->m_Frame = nullptr;
            self->m_Current = nullptr;
            handle.destroy();
            if (error)
                std::rethrow_exception(error);
            return false;
        }

        // Null once the body has ended or been disposed, as both clear the field.
        Object* IteratorCurrent(IteratorObject* self) { return self->m_Current; }

        void IteratorReset(IteratorObject*)
        {
            RaiseByName("System", "NotSupportedException", "An iterator method cannot be reset.");
        }

        // Calling it again does nothing. The frame pointer is cleared before destroy, so
        // destructors of the body's locals that reach this iterator find it already disposed.
        void IteratorDispose(IteratorObject* self)
        {
            if (!self->m_Frame)
                return;
            Handle handle = Handle::from_address(self->m_Frame);
            self->m_Frame = nullptr;
            self->m_Current = nullptr;
            handle.destroy();
        }
    }

    // Collected memory is scanned for pointers, so objects held only by a suspended body's locals
    // stay alive, which an ordinary C++ heap block would not ensure.
    void* AllocateIteratorFrame(size_t size)
    {
        CountAllocation();
        void* frame = GC_MALLOC(size);
        if (!frame)
            throw std::bad_alloc();
        return frame;
    }

    // Reached through the promise's operator delete when a handle is destroyed, which returns the
    // memory at once instead of waiting for a collection.
    void FreeIteratorFrame(void* frame) { GC_FREE(frame); }

    namespace
    {
        // A suspended iterator nobody steps or disposes any more is disposed when the collector
        // finds it unreachable, on the finalizer thread: its frame's locals (strings, containers,
        // the C++ memory they hold) are destroyed, and the frame goes back to the collected heap.
        void DisposeAbandonedIterator(void* object, void*) { iterators::IteratorDispose(static_cast<IteratorObject*>(object)); }
    }

    IteratorObject* IteratorCreate(void* frame)
    {
        IteratorObject* object = static_cast<IteratorObject*>(ObjectNew(iterators::g_IteratorClass));
        object->m_Frame = frame;
        // Read at creation because the iterator method is then on top of the managed stack; at a
        // later MoveNext it no longer is. Null when no managed frame is active.
        object->m_Method = t_TopFrame ? t_TopFrame->method : nullptr;
        // The object points to its frame and the promise in that frame points back. The
        // collector's ordered finalization never runs for such a cycle, so the no-order variant is
        // needed.
        GC_register_finalizer_no_order(object, &DisposeAbandonedIterator, nullptr, nullptr, nullptr);
        return object;
    }

    void DeclareIteratorClasses(Image* image)
    {
        using namespace iterators;
        CoreClasses& core = GetCoreClasses();
        Class* enumerator = ClassFromName(image, "System.Collections", "IEnumerator");
        // Iterator methods declare IEnumerator as their return type.
        ClassSlot<Iterator>::value = enumerator;
        auto iterator = DeclareClass<IteratorObject>(image, "System.Runtime.CompilerServices", "CoroutineIterator", nullptr,
                                                     kClassSealed);
        g_IteratorClass = iterator.Get();
        iterator.Implements(enumerator);
        iterator.Implements(ClassFromName(image, "System", "IDisposable"));
        iterator.Field("<>2__current", &IteratorObject::m_Current, kFieldPrivate);
        // The frame and the method are declared as plain pointers, since neither is a managed
        // object that a reference field could describe.
        iterator.FieldOf("<>frame", &IteratorObject::m_Frame, TypeRef{core.intPtr}, kFieldPrivate);
        iterator.FieldOf("<>method", &IteratorObject::m_Method, TypeRef{core.intPtr}, kFieldPrivate);
        iterator.InstanceMethod<&IteratorMoveNext>("MoveNext", kMethodPublic | kMethodVirtual);
        iterator.InstanceMethod<&IteratorCurrent>("get_Current", kMethodPublic | kMethodVirtual);
        iterator.InstanceMethod<&IteratorReset>("Reset", kMethodPublic | kMethodVirtual);
        iterator.InstanceMethod<&IteratorDispose>("Dispose", kMethodPublic | kMethodVirtual);
    }
}
