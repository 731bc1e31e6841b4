#pragma once
// Small helpers the play library's scripts share: the managed lists they keep their state in, the
// call of a managed virtual or interface method through the object's class (its own C++ code
// directly when the class did not override it), and engine-object existence.
#include <cstdint>
#include <type_traits>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace playmanaged
{
    // The class List<element> and a new empty list of it.
    managed::Class* ListClassOf(managed::Class* element);
    managed::ListObject* NewList(managed::Class* element);
    // The core classes of the lists the scripts keep.
    managed::Class* Int32Class();
    managed::Class* BooleanClass();
    managed::Class* StringClass();

    inline int32_t Count(managed::ListObject* list) { return list != nullptr ? list->m_Size : 0; }
    template <class T>
    T& At(managed::ListObject* list, int32_t index)
    {
        return list->m_Items->Elements<T>()[index];
    }
    template <class T>
    void Add(managed::ListObject* list, T value)
    {
        managed::ListAddRaw(list, &value);
    }
    inline void RemoveAt(managed::ListObject* list, int32_t index) { managed::ListRemoveAtRaw(list, index); }
    inline void Clear(managed::ListObject* list) { managed::ListClearRaw(list); }
    template <class T>
    int32_t IndexOf(managed::ListObject* list, T value)
    {
        const int32_t count = Count(list);
        for (int32_t i = 0; i < count; ++i)
            if (At<T>(list, i) == value)
                return i;
        return -1;
    }

    // A live engine object (not null, not destroyed).
    inline bool Exists(VeltoEngine::Object* object) { return object != nullptr && VeltoEngine::Object_op_Implicit(object); }

    // Element i of a managed array of references, null outside it.
    template <class T>
    T* RefAt(managed::Array* array, size_t index)
    {
        return index < managed::ArrayGetLengthOrZero(array) ? reinterpret_cast<T*>(managed::ArrayGetRef(array, index)) : nullptr;
    }

    namespace detail
    {
        template <class A>
        void* Address(A& argument)
        {
            if constexpr (std::is_pointer_v<A>)
                return static_cast<void*>(const_cast<std::remove_cv_t<std::remove_pointer_t<A>>*>(argument));
            else
                return static_cast<void*>(&argument);
        }
        // The managed implementation of the method on the object's class, through the runtime.
        managed::Object* Invoke(managed::Method* implementation, managed::Object* self, void** arguments);
    }

    // Runs the object's implementation of `declared` (a virtual or an interface method): `own`, the
    // C++ code of `ownMethod`, when that is the implementation, else the runtime's invoke (an
    // exception raised on). A null receiver raises System.NullReferenceException.
    template <class R, class Self, class... A>
    R CallVirtual(managed::Method* declared, managed::Method* ownMethod, R (*own)(Self*, A...), managed::Object* self, A... args)
    {
        VeltoEngine::RequireReceiver(self);
        managed::Method* implementation = managed::ObjectGetVirtualMethod(self, declared);
        if (implementation == nullptr || implementation == ownMethod)
            return own(static_cast<Self*>(self), args...);
        void* pointers[sizeof...(A) > 0 ? sizeof...(A) : 1] = {detail::Address(args)...};
        managed::Object* result = detail::Invoke(implementation, self, pointers);
        if constexpr (std::is_void_v<R>)
            return;
        else if constexpr (std::is_pointer_v<R>)
            return static_cast<R>(result);
        else
            return result != nullptr ? *static_cast<R*>(managed::ObjectUnbox(result)) : R{};
    }
}
