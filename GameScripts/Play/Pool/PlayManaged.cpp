/*
 * Closes the generic list class over an element class for the lists that the play scripts keep
 * their state in, and runs a managed method so that its exception is raised on to the C++ caller.
 */
#include "GameScripts/Play/Pool/PlayManaged.h"

namespace playmanaged
{
    managed::Class* ListClassOf(managed::Class* element)
    {
        return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
    }
    managed::ListObject* NewList(managed::Class* element) { return static_cast<managed::ListObject*>(managed::ObjectNew(ListClassOf(element))); }
    managed::Class* Int32Class() { return managed::GetCoreClass("System", "Int32"); }
    managed::Class* BooleanClass() { return managed::GetCoreClass("System", "Boolean"); }
    managed::Class* StringClass() { return managed::GetCoreClass("System", "String"); }

    namespace detail
    {
        managed::Object* Invoke(managed::Method* implementation, managed::Object* self, void** arguments)
        {
            managed::Object* exception = nullptr;
            managed::Object* result = managed::RuntimeInvoke(implementation, self, arguments, &exception);
            // Raised before the result is handed back, since a call that threw has no result the
            // caller could unbox.
            if (exception != nullptr)
                managed::RaiseException(exception);
            return result;
        }
    }
}
