/*
 * Implements the managed event classes of VeltoEngine.Events: events that keep listeners, call
 * objects that wrap a listener delegate, and stored records that are turned into calls by looking
 * up a method name on a target. An event owns an InvokableCallList; raising it rebinds the stored
 * records when m_CallsDirty is set, refreshes the merged list when m_NeedsUpdate is set, and then
 * walks that list. One C++ type stands for a whole generic family, so the type arguments are read
 * at run time from the object's managed class. DeclareEventClasses has to run before events or
 * calls are made, because it fills the class globals that creation and type tests read.
 */
#include "ManagedApi/CoreModule/Events.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/RuntimeSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::Events
{
    namespace
    {
        // Filled by DeclareEventClasses and used without a null test wherever objects are made or
        // generics are inflated. The names ending in 1 hold open generic definitions, which must
        // first be inflated with an argument class before an object can be created from them.
        managed::Class* g_VeltoAction = nullptr;
        managed::Class* g_VeltoAction1 = nullptr;
        managed::Class* g_BaseInvokableCall = nullptr;
        managed::Class* g_InvokableCall = nullptr;
        managed::Class* g_InvokableCall1 = nullptr;
        managed::Class* g_CachedInvokableCall1 = nullptr;
        managed::Class* g_InvokableCallList = nullptr;
        managed::Class* g_ArgumentCache = nullptr;
        managed::Class* g_PersistentCall = nullptr;
        managed::Class* g_PersistentCallGroup = nullptr;
        managed::Class* g_VeltoEvent = nullptr;
        managed::Class* g_VeltoEvent1 = nullptr;
        // The multi-argument families by arity (2 to 4).
        managed::Class* g_VeltoActionN[5] = {};
        // The arity itself is the index, so slots 0 and 1 stay null; the one-argument definitions
        // have their own globals above.
        managed::Class* g_InvokableCallN[5] = {};
        managed::Class* g_VeltoEventN[5] = {};

        // Shared by the one-argument and the multi-argument array calls, which raise it before
        // they look at the argument types.
        constexpr const char* kInvalidSizeMessage = "Passed argument 'args' is of the wrong size for the listener's parameters.";

        // Starts with the comma so that it can be appended directly to a bare type name to form an
        // assembly-qualified one.
        constexpr const char* kCoreModuleAssembly = ", VeltoEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

        // Closes a definition with one type parameter over an argument class; the families with
        // two to four parameters call ClassInflate themselves with an array.
        managed::Class* Inflate(managed::Class* definition, managed::Class* argument)
        {
            managed::Class* const arguments[] = {argument};
            return managed::ClassInflate(definition, arguments, 1);
        }

        // The type argument of the generic definition somewhere in the class's ancestry (a script's
        // IntEvent : VeltoEvent<int> gives int).
        managed::Class* GenericArgumentOf(managed::Class* klass, managed::Class* definition)
        {
            // The walk begins at the class itself, so VeltoEvent<int> and a script class derived
            // from it end at the same instance. Comparing the definition keeps some other generic
            // class in the chain from supplying its own argument.
            for (managed::Class* current = klass; current != nullptr; current = managed::ClassGetParent(current))
                if (managed::ClassIsInflated(current) && managed::ClassGetGenericDefinition(current) == definition)
                    return managed::ClassGetGenericArgument(current, 0);
            return nullptr;
        }

        // The instance of a multi-argument family in the class's ancestry, and its arity; null when
        // the class has none.
        managed::Class* FamilyInstance(managed::Class* klass, managed::Class* const (&family)[5], int* arity)
        {
            // *arity is written only on a match, so a caller that tests it afterwards must set it
            // to 0 first, as FamilyArguments and VeltoEvent2_Invoke do.
            for (managed::Class* current = klass; current != nullptr; current = managed::ClassGetParent(current))
            {
                if (!managed::ClassIsInflated(current))
                    continue;
                managed::Class* definition = managed::ClassGetGenericDefinition(current);
                // n is both the slot and the number of type parameters: an instance of
                // VeltoEvent`3 equals family[3] and reports 3.
                for (int n = 2; n <= 4; ++n)
                    if (family[n] != nullptr && family[n] == definition)
                    {
                        *arity = n;
                        return current;
                    }
            }
            return nullptr;
        }

        // The type arguments of a multi-argument family member; raises when the class is none.
        int FamilyArguments(managed::Class* klass, managed::Class* const (&family)[5], managed::Class* (&arguments)[4])
        {
            // Fills the first arity entries and leaves the rest of the caller's array as it was.
            // Callers pass an uninitialised array of four, so their loops must stop at the
            // returned arity.
            int arity = 0;
            managed::Class* instance = FamilyInstance(klass, family, &arity);
            if (instance == nullptr)
                managed::RaiseByName("System", "InvalidOperationException", "The object's class has no multi-argument generic base.");
            for (int i = 0; i < arity; ++i)
                arguments[i] = managed::ClassGetGenericArgument(instance, i);
            return arity;
        }

        // Runs the list's managed constructor instead of a bare ObjectNew, so that the list sets
        // up its own fields. An exception from that constructor comes back through the out
        // parameter and is raised again here.
        managed::ListObject* NewCallList()
        {
            managed::Object* exception = nullptr;
            managed::Object* list = managed::ObjectNewAndConstruct(Inflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), g_BaseInvokableCall), &exception);
            if (exception != nullptr)
                managed::RaiseException(exception);
            return static_cast<managed::ListObject*>(list);
        }

        // Empties the list in place and keeps its backing array for later use. The slots are
        // nulled so that the array no longer keeps old calls reachable for the collector, and the
        // version goes up, as List<T>.Clear does, so that a managed enumeration in progress
        // notices the change.
        void ListClearRefs(managed::ListObject* list)
        {
            for (int32_t i = 0; i < list->m_Size; ++i)
                list->m_Items->Elements<managed::Object*>()[i] = nullptr;
            list->m_Size = 0;
            ++list->m_Version;
        }

        // Adds or removes a delegate on a listener field: read, combine, compare-and-exchange
        // against the value read, and start again when another writer got in between. The result
        // must be exactly of the field's delegate class.
        void ExchangeListener(managed::Delegate*& field, managed::Delegate* value, managed::Class* fieldClass, bool remove)
        {
            // The field is an ordinary pointer inside a managed object; atomic_ref gives atomic
            // access to it without changing the object's layout.
            std::atomic_ref<managed::Delegate*> slot(field);
            managed::Delegate* current = slot.load();
            // When the exchange fails it writes the value it found into current, so the next round
            // combines with the other writer's result and neither listener is lost. The weak form
            // may also fail without another writer, which the loop covers.
            for (;;)
            {
                managed::Delegate* next = remove ? managed::DelegateRemove(current, value) : managed::DelegateCombine(current, value);
                // A null result is accepted, since it just leaves the field empty. The class must
                // be equal and not merely related, because the typed calls later pass raw argument
                // pointers that suit that delegate type alone: a VeltoAction<float> offered to an
                // InvokableCall<int> raises here.
                if (next != nullptr && managed::ObjectGetClass(next) != fieldClass)
                    managed::RaiseByName("System", "InvalidCastException", "The listener is not of the field's delegate type.");
                if (slot.compare_exchange_weak(current, next))
                    return;
            }
        }

        // CreateDelegate is asked by System.Type and gives back a plain object, so the result is
        // cast to delegateClass before a call stores it.
        managed::Delegate* CreateListener(managed::Class* delegateClass, managed::Object* target, managed::Method* method)
        {
            managed::Object* created = DelegateUtility_CreateDelegate(managed::ClassGetSystemType(delegateClass), target, method);
            return static_cast<managed::Delegate*>(CastStrict(created, delegateClass));
        }

        // The target is compared by pointer and not by the engine's own equality, and the method
        // by its handle. A call with an empty listener does not match, so a removal leaves it in
        // the list.
        bool FindIn(managed::Delegate* listener, managed::Object* target, managed::Method* method)
        {
            return listener != nullptr && listener->m_Target == target && DelegateUtility_GetMethodInfo(listener) == method;
        }

        // Decides how an argument travels to DelegateInvoke: for a value type as a pointer to the
        // raw value, for a class as the object reference itself. The typed and the cached calls
        // follow the same convention.
        bool IsValueArgument(managed::Class* klass) { return managed::ClassIsValueType(klass); }

        // The argument class of a record: its stored type name, tried in the core module first when
        // it has no assembly part; VeltoEngine.Object when nothing resolves.
        managed::Class* ResolveArgumentType(ArgumentCache* cache)
        {
            if (cache == nullptr)
                managed::RaiseNullReference("The argument cache is null.");
            managed::Class* type = managed::ClassOf<VeltoEngine::Object>();
            // VeltoEventBase_FindPersistentMethod comes through here whatever the record's mode
            // is, including modes that use no object argument, so an unset name must give an
            // answer and not an error.
            if (cache->m_ObjectArgumentAssemblyTypeName == nullptr || managed::StringGetLength(cache->m_ObjectArgumentAssemblyTypeName) == 0)
                return type;
            char* text = managed::StringToUtf8(cache->m_ObjectArgumentAssemblyTypeName);
            const std::string name = text;
            managed::FreeText(text);
            managed::Class* found = nullptr;
            // A name without a comma, such as "VeltoEngine.Texture", is first tried with the core
            // module's assembly appended and then as it stands. "Game.Item, Game" has a comma and
            // goes straight to the lookup by its stored name.
            if (name.find(',') == std::string::npos)
                found = managed::ClassFromAssemblyQualifiedName((name + kCoreModuleAssembly).c_str());
            if (found == nullptr)
                found = managed::ClassFromAssemblyQualifiedName(name.c_str());
            return found != nullptr ? found : type;
        }
    }

    // ---- BaseInvokableCall ----

    void BaseInvokableCall::Invoke(managed::Array*) { managed::RaiseByName("System", "NotImplementedException", "The call has no Invoke."); }
    // A bare base call matches no target and method, so RemoveRuntimeCalls keeps it.
    bool BaseInvokableCall::Find(managed::Object*, managed::Method*) { return false; }

    // Validates and stores nothing, because the listener field belongs to the derived classes.
    // Callers run it before they create the delegate, so a null target or method raises an
    // argument error by name. It also means that a method without a target cannot be bound this
    // way; such a listener has to come in as a finished delegate.
    void BaseInvokableCall_ctor(BaseInvokableCall*, managed::Object* target, managed::Method* method)
    {
        if (target == nullptr)
            managed::RaiseArgumentNull("target");
        if (method == nullptr)
            managed::RaiseArgumentNull("function");
    }

    // Tells whether the listener's target can still receive the call. A delegate without a target,
    // or with a target that is not an engine object, passes. For an engine object a non-null
    // reference is not enough: the engine's inequality operator has the last word, and when it
    // says null the callers skip the listener without an error.
    bool BaseInvokableCall_CanInvoke(managed::Delegate* listener)
    {
        // An empty listener is an error and not a skip, so invoking a call whose Delegate was
        // emptied through remove_Delegate raises here.
        if (listener == nullptr)
            managed::RaiseNullReference("Object reference not set to an instance of an object.");
        managed::Object* target = listener->m_Target;
        if (target == nullptr || !managed::ObjectIsInstanceOf(target, managed::ClassOf<VeltoEngine::Object>()))
            return true;
        return Object_op_Inequality(static_cast<VeltoEngine::Object*>(target), nullptr);
    }

    // Raises an argument error unless the argument is null or an instance of the expected class.
    // Null passes for value types too; the Invoke methods raise for that case themselves when they
    // come to unbox it.
    void BaseInvokableCall_CheckArgumentType(managed::Object* argument, managed::Class* expected)
    {
        if (argument == nullptr || managed::ObjectIsInstanceOf(argument, expected))
            return;
        managed::Class* object = managed::GetCoreClass("System", "Object");
        // The message is filled by the managed string formatter, which takes its values as an
        // object array. A string passed to an int listener gives "Passed argument is of the wrong
        // type. Type:System.String Expected:System.Int32".
        managed::Array* values = managed::ArrayNew(object, 2);
        char* actualName = managed::ClassGetFullName(managed::ObjectGetClass(argument));
        char* expectedName = managed::ClassGetFullName(expected);
        managed::ArraySetRef(values, 0, managed::StringNew(actualName));
        managed::ArraySetRef(values, 1, managed::StringNew(expectedName));
        managed::FreeText(actualName);
        managed::FreeText(expectedName);
        managed::String* message = VeltoString_Format(managed::StringNew("Passed argument is of the wrong type. Type:{0} Expected:{1}"), values);
        char* text = managed::StringToUtf8(message);
        managed::Object* exception = managed::ExceptionNewArgument(text, nullptr);
        // The text has to be freed before the raise, because control does not come back from
        // RaiseException.
        managed::FreeText(text);
        managed::RaiseException(exception);
    }

    // ---- InvokableCall ----

    void InvokableCall::Invoke(managed::Array*) { InvokeListener(); }
    bool InvokableCall::Find(managed::Object* target, managed::Method* method) { return FindIn(Delegate, target, method); }
    // The path without an argument array, used by events of various arities for a listener that
    // takes no parameters. When the target is gone it returns without calling anything.
    void InvokableCall::InvokeListener()
    {
        if (BaseInvokableCall_CanInvoke(Delegate))
            managed::DelegateInvoke(Delegate, nullptr, nullptr);
    }

    // Allocates the object and carries out the constructor's steps itself instead of running the
    // managed constructor. Delegate is still null in the new object, so the exchange just stores
    // the new listener.
    InvokableCall* NewInvokableCall(managed::Object* target, managed::Method* method)
    {
        auto* call = static_cast<InvokableCall*>(managed::ObjectNew(g_InvokableCall));
        BaseInvokableCall_ctor(call, target, method);
        ExchangeListener(call->Delegate, CreateListener(g_VeltoAction, target, method), g_VeltoAction, false);
        return call;
    }
    // Used for listeners added at run time. The delegate must be exactly a VeltoAction, otherwise
    // the exchange raises InvalidCastException.
    InvokableCall* NewInvokableCall(managed::Delegate* listener)
    {
        auto* call = static_cast<InvokableCall*>(managed::ObjectNew(g_InvokableCall));
        ExchangeListener(call->Delegate, listener, g_VeltoAction, false);
        return call;
    }

    // ---- InvokableCall<T0> ----

    void InvokableCall1::Invoke(managed::Array* args)
    {
        // A null array counts as length zero and gets the same size error as an array that is too
        // short or too long.
        if (managed::ArrayGetLengthOrZero(args) != 1)
            managed::RaiseException(managed::ExceptionNewArgument(kInvalidSizeMessage, nullptr));
        managed::Class* argumentClass = GenericArgumentOf(managed::ObjectGetClass(this), g_InvokableCall1);
        managed::Object* argument = managed::ArrayGetRef(args, 0);
        // Done before the target is examined, so a wrong argument raises even when the listener
        // would have been skipped.
        BaseInvokableCall_CheckArgumentType(argument, argumentClass);
        if (!BaseInvokableCall_CanInvoke(Delegate))
            return;
        void* converted = argument;
        if (IsValueArgument(argumentClass))
        {
            // Null got through the type check above, but a value type has nothing to unbox from
            // it. For a class type null is handed on to the listener as a normal argument.
            if (argument == nullptr)
                managed::RaiseNullReference("Object reference not set to an instance of an object.");
            converted = managed::ObjectUnbox(argument);
        }
        void* invokeArgs[] = {converted};
        managed::DelegateInvoke(Delegate, invokeArgs, nullptr);
    }
    bool InvokableCall1::Find(managed::Object* target, managed::Method* method) { return FindIn(Delegate, target, method); }
    // The typed path, without count check, type check or boxing, so the caller must already know
    // that the argument fits T0. It points to the value when T0 is a value type and is the
    // reference itself otherwise.
    void InvokableCall1::InvokeTyped(void* argument)
    {
        if (!BaseInvokableCall_CanInvoke(Delegate))
            return;
        void* invokeArgs[] = {argument};
        managed::DelegateInvoke(Delegate, invokeArgs, nullptr);
    }

    // The call class and the delegate class are inflated with the same argument: Int32 gives an
    // InvokableCall<int> that holds a VeltoAction<int>.
    InvokableCall1* NewInvokableCall1(managed::Class* argumentClass, managed::Object* target, managed::Method* method)
    {
        auto* call = static_cast<InvokableCall1*>(managed::ObjectNew(Inflate(g_InvokableCall1, argumentClass)));
        BaseInvokableCall_ctor(call, target, method);
        managed::Class* actionClass = Inflate(g_VeltoAction1, argumentClass);
        ExchangeListener(call->Delegate, CreateListener(actionClass, target, method), actionClass, false);
        return call;
    }
    // The listener must be exactly the VeltoAction instance for argumentClass; the exchange raises
    // when it is not.
    InvokableCall1* NewInvokableCall1(managed::Class* argumentClass, managed::Delegate* listener)
    {
        auto* call = static_cast<InvokableCall1*>(managed::ObjectNew(Inflate(g_InvokableCall1, argumentClass)));
        ExchangeListener(call->Delegate, listener, Inflate(g_VeltoAction1, argumentClass), false);
        return call;
    }

    // ---- CachedInvokableCall<T> ----

    namespace
    {
        // Brings the stored argument into the form that InvokeTyped takes. With a fixed int of 5
        // the result is the address of the bytes holding 5 inside the call; with a fixed string it
        // is the string reference read out of the same storage.
        void* CachedArgument(CachedInvokableCall1* call)
        {
            managed::Class* argumentClass = GenericArgumentOf(managed::ObjectGetClass(call), g_CachedInvokableCall1);
            if (IsValueArgument(argumentClass))
                return &call->m_Arg1;
            managed::Object* reference;
            // m_Arg1 is storage shared by values and references, so the pointer is copied out byte
            // by byte and not read through a cast of the field's address.
            std::memcpy(&reference, &call->m_Arg1, sizeof reference);
            return reference;
        }

        // Shared by NewCachedInvokableCall and the managed constructor. The argument comes in the
        // same form that CachedArgument gives out: a pointer to the value for a value type,
        // otherwise the reference.
        void CachedConstruct(CachedInvokableCall1* call, managed::Class* argumentClass, managed::Object* target, managed::Method* method, void* argument)
        {
            BaseInvokableCall_ctor(call, target, method);
            managed::Class* actionClass = Inflate(g_VeltoAction1, argumentClass);
            ExchangeListener(call->Delegate, CreateListener(actionClass, target, method), actionClass, false);
            if (IsValueArgument(argumentClass))
            {
                const int32_t size = managed::ClassGetValueSize(argumentClass);
                // The C++ storage has a fixed size whatever T is, so a larger value would
                // overwrite the memory behind it; it is refused before the copy.
                if (size > int32_t(sizeof call->m_Arg1))
                    managed::RaiseException(managed::ExceptionNewArgument("The fixed argument's type is too large for a cached call.", "argument"));
                std::memcpy(&call->m_Arg1, argument, size_t(size));
            }
            else
            {
                // The argument already is the reference, so the pointer is stored and not what it
                // points to. Null is stored as null, which PersistentCall_BindObjectArgument
                // counts on when the stored object does not fit.
                managed::Object* reference = static_cast<managed::Object*>(argument);
                std::memcpy(&call->m_Arg1, &reference, sizeof reference);
            }
        }
    }

    // The array is ignored, so neither its length nor its element types are checked; the listener
    // gets the fixed value whatever the event was raised with.
    void CachedInvokableCall1::Invoke(managed::Array*) { InvokableCall1::InvokeTyped(CachedArgument(this)); }
    // The qualified call is needed: a plain InvokeTyped would enter this same method again without
    // end.
    void CachedInvokableCall1::InvokeTyped(void*) { InvokableCall1::InvokeTyped(CachedArgument(this)); }

    // The value behind argument is copied into the call. A later change to the record it came from
    // does not reach this call; it takes a new binding.
    CachedInvokableCall1* NewCachedInvokableCall(managed::Class* argumentClass, managed::Object* target, managed::Method* method, void* argument)
    {
        auto* call = static_cast<CachedInvokableCall1*>(managed::ObjectNew(Inflate(g_CachedInvokableCall1, argumentClass)));
        CachedConstruct(call, argumentClass, target, method, argument);
        return call;
    }

    // ---- InvokableCall<T0, T1>, <T0, T1, T2>, <T0, T1, T2, T3> ----

    void InvokableCallN::Invoke(managed::Array* args)
    {
        managed::Class* types[4];
        // The same C++ class serves two, three and four arguments, so the arity and the expected
        // types come from the object's managed class.
        const int arity = FamilyArguments(managed::ObjectGetClass(this), g_InvokableCallN, types);
        if (managed::ArrayGetLengthOrZero(args) != size_t(arity))
            managed::RaiseException(managed::ExceptionNewArgument(kInvalidSizeMessage, nullptr));
        managed::Object* elements[4];
        // The whole array is checked before anything is unboxed, so a wrong last argument raises
        // before the listener has run.
        for (int i = 0; i < arity; ++i)
        {
            elements[i] = managed::ArrayGetRef(args, size_t(i));
            BaseInvokableCall_CheckArgumentType(elements[i], types[i]);
        }
        if (!BaseInvokableCall_CanInvoke(Delegate))
            return;
        // The first arity entries are filled and the others left unset, which is enough because
        // the delegate was created with that many parameters.
        void* converted[4];
        for (int i = 0; i < arity; ++i)
        {
            converted[i] = elements[i];
            if (IsValueArgument(types[i]))
            {
                // As in the one-argument call, null passed the type check but cannot be unboxed to
                // a value.
                if (elements[i] == nullptr)
                    managed::RaiseNullReference("Object reference not set to an instance of an object.");
                converted[i] = managed::ObjectUnbox(elements[i]);
            }
        }
        managed::DelegateInvoke(Delegate, converted, nullptr);
    }
    bool InvokableCallN::Find(managed::Object* target, managed::Method* method) { return FindIn(Delegate, target, method); }
    // Copies four entries whatever the arity, so the caller must pass an array of four and pad it
    // with null, as VeltoEvent2_Invoke does.
    void InvokableCallN::InvokeTyped(void* const* arguments)
    {
        if (!BaseInvokableCall_CanInvoke(Delegate))
            return;
        void* invokeArgs[4] = {};
        for (int i = 0; i < 4; ++i)
            invokeArgs[i] = arguments[i];
        managed::DelegateInvoke(Delegate, invokeArgs, nullptr);
    }

    namespace
    {
        // The base checks, then the listener of the call's arity for (target, method), assigned once.
        void ConstructInvokableCallN(InvokableCallN* call, managed::Class* const* types, int arity, managed::Object* target, managed::Method* method)
        {
            BaseInvokableCall_ctor(call, target, method);
            managed::Class* actionClass = managed::ClassInflate(g_VeltoActionN[arity], types, arity);
            // A plain store is enough where the other calls use ExchangeListener: the call is
            // still under construction, so there is no earlier listener to combine with.
            call->Delegate = CreateListener(actionClass, target, method);
        }
    }

    InvokableCallN* NewInvokableCallN(managed::Class* const* argumentClasses, int count, managed::Object* target, managed::Method* method)
    {
        // count is used as the index into the family arrays, which end at 4 and hold null in slots
        // 0 and 1. A count of 1 therefore raises here instead of inflating a null definition.
        if (count < 2 || count > 4)
            managed::RaiseException(managed::ExceptionNewArgument("A multi-argument call takes two to four type arguments.", "count"));
        auto* call = static_cast<InvokableCallN*>(managed::ObjectNew(managed::ClassInflate(g_InvokableCallN[count], argumentClasses, count)));
        ConstructInvokableCallN(call, argumentClasses, count, target, method);
        return call;
    }

    // ---- InvokableCallList ----

    void InvokableCallList_AddPersistentCall(InvokableCallList* self, BaseInvokableCall* call)
    {
        // ListAddRaw takes the address of the element, so the address of the pointer variable is
        // passed. The flag set afterwards makes the next GetCallsToInvoke build its merged list
        // again.
        managed::ListAddRaw(self->m_PersistentCalls, &call);
        self->m_NeedsUpdate = true;
    }
    // Runtime calls have a list of their own, so rebinding the stored records, which empties the
    // persistent list, leaves them untouched.
    void InvokableCallList_AddRuntimeCall(InvokableCallList* self, BaseInvokableCall* call)
    {
        managed::ListAddRaw(self->m_RuntimeCalls, &call);
        self->m_NeedsUpdate = true;
    }
    // Removes every call that matches, so a listener added twice is gone after one removal. The
    // list is compacted in place: kept is the next write position and cannot pass i, so no entry
    // is overwritten before it was looked at. With A, B, A and a match on A, B moves to slot 0 and
    // kept ends at 1.
    void InvokableCallList_RemoveRuntimeCalls(InvokableCallList* self, managed::Object* target, managed::Method* method)
    {
        managed::ListOf<BaseInvokableCall*> calls(self->m_RuntimeCalls);
        int32_t kept = 0;
        for (int32_t i = 0; i < calls.Count(); ++i)
        {
            BaseInvokableCall* call = calls[i];
            if (call != nullptr && call->Find(target, method))
                continue;
            calls[kept++] = call;
        }
        // The slots behind the kept calls still hold old references. They are nulled up to the old
        // count, before m_Size is lowered, so that the backing array does not keep the removed
        // calls reachable.
        for (int32_t i = kept; i < calls.Count(); ++i)
            calls[i] = nullptr;
        self->m_RuntimeCalls->m_Size = kept;
        ++self->m_RuntimeCalls->m_Version;
        // Set even when nothing matched; that costs one extra rebuild of the merged list.
        self->m_NeedsUpdate = true;
    }
    // RemoveAllListeners ends here, so calls bound from stored records survive it.
    void InvokableCallList_ClearRuntimeCalls(InvokableCallList* self)
    {
        ListClearRefs(self->m_RuntimeCalls);
        self->m_NeedsUpdate = true;
    }
    // Drops the bound calls but not the records they came from; the next
    // PersistentCallGroup_BindAll creates them anew.
    void InvokableCallList_ClearPersistentCalls(InvokableCallList* self)
    {
        ListClearRefs(self->m_PersistentCalls);
        self->m_NeedsUpdate = true;
    }
    // Returns the same merged list until something changes: persistent calls first, then runtime
    // calls, both in the order they were added. Persistent P and runtime R, S give P, R, S. A
    // listener that adds or removes listeners while the event runs changes the source lists and
    // sets the flag, but the merged list stays as it is until this method is called again.
    managed::ListObject* InvokableCallList_GetCallsToInvoke(InvokableCallList* self)
    {
        if (!self->m_NeedsUpdate)
            return self->m_ExecutingCalls;
        ListClearRefs(self->m_ExecutingCalls);
        for (managed::ListObject* source : {self->m_PersistentCalls, self->m_RuntimeCalls})
            for (int32_t i = 0; i < source->m_Size; ++i)
                managed::ListAddRaw(self->m_ExecutingCalls, &source->m_Items->Elements<managed::Object*>()[i]);
        // Lowered after both lists were copied, so if an add raises, the next call starts over
        // from an empty list.
        self->m_NeedsUpdate = false;
        return self->m_ExecutingCalls;
    }

    namespace
    {
        // Needs a freshly allocated object; it serves as the managed constructor and is also
        // called by hand after ObjectNew. The list objects must exist before a call is added,
        // since the other methods use them without a null test.
        void InvokableCallList_ctor(InvokableCallList* self)
        {
            self->m_PersistentCalls = NewCallList();
            self->m_RuntimeCalls = NewCallList();
            self->m_ExecutingCalls = NewCallList();
            self->m_NeedsUpdate = true;
        }
    }

    // ---- ArgumentCache, PersistentCall, PersistentCallGroup ----

    void ArgumentCache_TrimTypeName(ArgumentCache* self)
    {
        if (self->m_ObjectArgumentAssemblyTypeName == nullptr || managed::StringGetLength(self->m_ObjectArgumentAssemblyTypeName) == 0)
            return;
        char* text = managed::StringToUtf8(self->m_ObjectArgumentAssemblyTypeName);
        std::string name = text;
        managed::FreeText(text);
        // INT_MAX stands for no separator found. The smallest position wins, so the order in which
        // the three parts appear in the name does not matter.
        size_t cut = size_t(INT_MAX);
        for (const char* separator : {", Version=", ", Culture=", ", PublicKeyToken="})
            if (const size_t at = name.find(separator); at != std::string::npos && at < cut)
                cut = at;
        if (cut != size_t(INT_MAX))
            name.resize(cut);
        // Types may move between the engine's module assemblies: keep the engine assembly's name.
        constexpr std::string_view kMarker = ", VeltoEngine.";
        constexpr std::string_view kSuffix = "Module";
        // The suffix test works because the version parts were cut off before; with them still
        // attached the name would not end in "Module". A name such as "Game.Item, Game" has no
        // engine marker and keeps its assembly.
        if (const size_t at = name.find(kMarker); at != std::string::npos && name.ends_with(kSuffix))
            name = name.substr(0, at) + ", VeltoEngine";
        self->m_ObjectArgumentAssemblyTypeName = managed::StringNew(name.c_str());
    }

    namespace
    {
        void ArgumentCache_ctor(ArgumentCache*) {}
        // Registered for both serialization callbacks, so a long name is shortened when it is
        // saved and also when it comes in from loaded data.
        void ArgumentCache_Callback(ArgumentCache* self) { ArgumentCache_TrimTypeName(self); }
        VeltoEngine::Object* ArgumentCache_get_objectArgument(ArgumentCache* self) { return self->m_ObjectArgument; }
        managed::String* ArgumentCache_get_objectArgumentAssemblyTypeName(ArgumentCache* self) { return self->m_ObjectArgumentAssemblyTypeName; }
        int32_t ArgumentCache_get_intArgument(ArgumentCache* self) { return self->m_IntArgument; }
        float ArgumentCache_get_floatArgument(ArgumentCache* self) { return self->m_FloatArgument; }
        managed::String* ArgumentCache_get_stringArgument(ArgumentCache* self) { return self->m_StringArgument; }
        bool ArgumentCache_get_boolArgument(ArgumentCache* self) { return self->m_BoolArgument; }

        void PersistentCall_ctor(PersistentCall* self)
        {
            self->m_Mode = int32_t(PersistentCallMode::EventArguments);
            // The cache is allocated without its constructor, whose body is empty, so its
            // arguments start as zero, false and null.
            self->m_Arguments = static_cast<ArgumentCache*>(managed::ObjectNew(g_ArgumentCache));
            // PersistentCall_Bind skips a record whose state is 0; a new record starts with a
            // non-zero state and so takes part.
            self->m_ListenerState = 2;
        }
        VeltoEngine::Object* PersistentCall_get_target(PersistentCall* self) { return self->m_TargetObject; }
        managed::String* PersistentCall_get_methodName(PersistentCall* self) { return self->m_MethodName; }
        int32_t PersistentCall_get_mode(PersistentCall* self) { return self->m_Mode; }
        ArgumentCache* PersistentCall_get_arguments(PersistentCall* self) { return self->m_Arguments; }

        // Builds the record list the way NewCallList builds a call list, but with PersistentCall
        // as the element class.
        void PersistentCallGroup_ctor(PersistentCallGroup* self)
        {
            managed::Object* exception = nullptr;
            managed::Object* list = managed::ObjectNewAndConstruct(Inflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), g_PersistentCall), &exception);
            if (exception != nullptr)
                managed::RaiseException(exception);
            self->m_ListenerRecords = static_cast<managed::ListObject*>(list);
        }
    }

    // The target goes through the engine's inequality operator, so a record can be refused
    // although its reference is not null. PersistentCallGroup_BindAll passes over records that
    // fail this test without raising.
    bool PersistentCall_IsValid(PersistentCall* self)
    {
        return Object_op_Inequality(self->m_TargetObject, nullptr) && self->m_MethodName != nullptr && managed::StringGetLength(self->m_MethodName) > 0;
    }

    // Turns a record into a call, or gives null when there is nothing to bind: no event, state 0,
    // or no fitting method on the target. PersistentCallGroup_BindAll drops a null, so a record
    // whose method no longer exists is passed over without an error.
    BaseInvokableCall* PersistentCall_Bind(PersistentCall* self, VeltoEventBase* event)
    {
        if (event == nullptr || self->m_ListenerState == 0)
            return nullptr;
        managed::Method* method = VeltoEventBase_FindPersistentMethod(event, self);
        if (method == nullptr)
            return nullptr;
        // A record made without its constructor may have no cache. The modes with a fixed argument
        // read from it, so an empty one is stored here and such a call then passes zero, false or
        // null.
        if (self->m_Arguments == nullptr)
            self->m_Arguments = static_cast<ArgumentCache*>(managed::ObjectNew(g_ArgumentCache));
        ArgumentCache* arguments = self->m_Arguments;
        switch (PersistentCallMode(self->m_Mode))
        {
            // The event chooses the call class through its CreateCall override, because it knows
            // its own type arguments: a VeltoEvent makes a plain InvokableCall and a
            // VeltoEvent<int> an InvokableCall<int>.
            case PersistentCallMode::EventArguments:
                return event->CreateCall(self->m_TargetObject, method);
            case PersistentCallMode::NoArgument:
                return NewInvokableCall(self->m_TargetObject, method);
            case PersistentCallMode::ObjectArgument:
                return PersistentCall_BindObjectArgument(self->m_TargetObject, method, arguments);
            case PersistentCallMode::IntArgument:
                // Int32 is a value type, so the address of the field is passed and the call copies
                // the value from there. The string case below passes the reference itself, as a
                // class argument requires.
                return NewCachedInvokableCall(managed::GetCoreClass("System", "Int32"), self->m_TargetObject, method, &arguments->m_IntArgument);
            case PersistentCallMode::FloatArgument:
                return NewCachedInvokableCall(managed::GetCoreClass("System", "Single"), self->m_TargetObject, method, &arguments->m_FloatArgument);
            case PersistentCallMode::StringArgument:
                return NewCachedInvokableCall(managed::GetCoreClass("System", "String"), self->m_TargetObject, method, arguments->m_StringArgument);
            case PersistentCallMode::BoolArgument:
                return NewCachedInvokableCall(managed::GetCoreClass("System", "Boolean"), self->m_TargetObject, method, &arguments->m_BoolArgument);
        }
        // A mode outside the enum does not normally get this far, since the method search above
        // gives null for it.
        return nullptr;
    }

    BaseInvokableCall* PersistentCall_BindObjectArgument(VeltoEngine::Object* target, managed::Method* method, ArgumentCache* arguments)
    {
        // ResolveArgumentType raises for a null cache, so it must run before the cache is read on
        // the next line.
        managed::Class* type = ResolveArgumentType(arguments);
        VeltoEngine::Object* argument = arguments->m_ObjectArgument;
        // A stored object that is not of the stored type is replaced by null, so the listener
        // still runs but gets null. An argument that counts as null by the engine's operator skips
        // the class test and is stored as it is.
        if (Object_op_Inequality(argument, nullptr) && !managed::ObjectIsInstanceOf(argument, type))
            argument = nullptr;
        return NewCachedInvokableCall(type, target, method, argument);
    }

    // Binds in the order of the records, which becomes the order in which the persistent calls
    // run. It appends without clearing, so the caller has to empty the persistent list first, as
    // RebindIfDirty does.
    void PersistentCallGroup_BindAll(PersistentCallGroup* self, InvokableCallList* calls, VeltoEventBase* event)
    {
        managed::ListOf<PersistentCall*> records(self->m_ListenerRecords);
        for (int32_t i = 0; i < records.Count(); ++i)
        {
            PersistentCall* record = records[i];
            if (record == nullptr || !PersistentCall_IsValid(record))
                continue;
            if (BaseInvokableCall* call = PersistentCall_Bind(record, event))
                InvokableCallList_AddPersistentCall(calls, call);
        }
    }

    // ---- VeltoEventBase ----

    managed::Method* VeltoEventBase::FindEventMethod(managed::String*, managed::Object*) { return nullptr; }
    // The base class answers null here and in FindEventMethod, so an event type without its own
    // overrides binds no record in EventArguments mode.
    BaseInvokableCall* VeltoEventBase::CreateCall(managed::Object*, managed::Method*) { return nullptr; }

    namespace
    {
        // Writes the name of the object's actual class, so an event class derived in a script
        // stores its own name and not that of its base. After loading, this replaces the name that
        // the data contained.
        void WriteEventTypeName(VeltoEventBase* self)
        {
            char* name = managed::ClassGetAssemblyQualifiedName(managed::ObjectGetClass(self));
            self->m_EventTypeName = managed::StringNew(name);
            managed::FreeText(name);
        }
        // An event made without its constructor gets its call list on first use.
        InvokableCallList* CallsOf(VeltoEventBase* self)
        {
            if (self->m_Calls == nullptr)
            {
                self->m_Calls = static_cast<InvokableCallList*>(managed::ObjectNew(g_InvokableCallList));
                InvokableCallList_ctor(self->m_Calls);
                // The new list is empty, so the flag goes up with it and the next rebind fills it
                // from the stored records.
                self->m_CallsDirty = true;
            }
            return self->m_Calls;
        }
        // Drops the old bound calls at once and leaves the new binding to the next PrepareCalls.
        // Listeners added at run time stay.
        void MarkPersistentCallsDirty(VeltoEventBase* self)
        {
            InvokableCallList_ClearPersistentCalls(CallsOf(self));
            self->m_CallsDirty = true;
        }
        void RebindIfDirty(VeltoEventBase* self)
        {
            (void)CallsOf(self);
            // The CallsOf call above has to come before this test: when it makes a missing list it
            // sets m_CallsDirty, which a test made earlier would not see.
            if (!self->m_CallsDirty)
                return;
            // A binding that raised left the calls bound before the failing record in the list:
            // start from an empty list so that they are not bound twice.
            InvokableCallList_ClearPersistentCalls(CallsOf(self));
            if (self->m_StoredListeners != nullptr)
                PersistentCallGroup_BindAll(self->m_StoredListeners, CallsOf(self), self);
            // Lowered last, so a binding that raises leaves the flag up and the next PrepareCalls
            // tries again.
            self->m_CallsDirty = false;
        }
        void VeltoEventBase_OnBeforeSerialize(VeltoEventBase*) {}
    }

    void VeltoEventBase_ctor(VeltoEventBase* self)
    {
        RequireReceiver(self);
        // Starts true so that the first PrepareCalls binds whatever records the group holds by
        // then.
        self->m_CallsDirty = true;
        self->m_Calls = static_cast<InvokableCallList*>(managed::ObjectNew(g_InvokableCallList));
        InvokableCallList_ctor(self->m_Calls);
        self->m_StoredListeners = static_cast<PersistentCallGroup*>(managed::ObjectNew(g_PersistentCallGroup));
        PersistentCallGroup_ctor(self->m_StoredListeners);
        WriteEventTypeName(self);
    }
    // Loading may have replaced the records, so calls bound from the earlier ones must not run any
    // more. No method is looked up here; that waits until the event is next prepared.
    void VeltoEventBase_OnAfterDeserialize(VeltoEventBase* self)
    {
        MarkPersistentCallsDirty(self);
        WriteEventTypeName(self);
    }
    // Goes through CallsOf, so a listener can also be added to an event that was made without its
    // constructor.
    void VeltoEventBase_AddRuntimeCall(VeltoEventBase* self, BaseInvokableCall* call) { InvokableCallList_AddRuntimeCall(CallsOf(self), call); }
    void VeltoEventBase_RemoveRuntimeCalls(VeltoEventBase* self, managed::Object* target, managed::Method* method)
    {
        InvokableCallList_RemoveRuntimeCalls(CallsOf(self), target, method);
    }
    void VeltoEventBase_RemoveAllListeners(VeltoEventBase* self) { InvokableCallList_ClearRuntimeCalls(CallsOf(self)); }
    managed::ListObject* VeltoEventBase_PrepareCalls(VeltoEventBase* self)
    {
        // Has to come before the merge: rebinding changes the persistent list and sets
        // m_NeedsUpdate, which GetCallsToInvoke then acts on. When nothing changed, both steps
        // come down to testing a flag.
        RebindIfDirty(self);
        return InvokableCallList_GetCallsToInvoke(CallsOf(self));
    }

    // The resolved type matters for ObjectArgument alone; VeltoEventBase_FindMethodForMode picks
    // the parameter class itself in the other modes. A record without a cache gets the engine's
    // Object class as its type.
    managed::Method* VeltoEventBase_FindPersistentMethod(VeltoEventBase* self, PersistentCall* call)
    {
        managed::Class* type = call->m_Arguments != nullptr ? ResolveArgumentType(call->m_Arguments) : managed::ClassOf<VeltoEngine::Object>();
        return VeltoEventBase_FindMethodForMode(self, call->m_MethodName, call->m_TargetObject, call->m_Mode, type);
    }

    // Maps a mode to the one parameter that the target method must take. IntArgument with the name
    // "SetCount" searches for SetCount(int). For NoArgument type stays null, which becomes a
    // parameter count of 0 in the search at the end.
    managed::Method* VeltoEventBase_FindMethodForMode(VeltoEventBase* self, managed::String* name, managed::Object* target, int32_t mode,
                                                      managed::Class* argumentType)
    {
        managed::Class* type = nullptr;
        switch (PersistentCallMode(mode))
        {
            case PersistentCallMode::EventArguments:
                // In this mode the signature comes from the event's own type arguments, so the
                // search is left to the event class's override.
                return self->FindEventMethod(name, target);
            case PersistentCallMode::NoArgument:
                break;
            case PersistentCallMode::ObjectArgument:
                type = argumentType != nullptr ? argumentType : managed::ClassOf<VeltoEngine::Object>();
                break;
            case PersistentCallMode::IntArgument:
                type = managed::GetCoreClass("System", "Int32");
                break;
            case PersistentCallMode::FloatArgument:
                type = managed::GetCoreClass("System", "Single");
                break;
            case PersistentCallMode::StringArgument:
                type = managed::GetCoreClass("System", "String");
                break;
            case PersistentCallMode::BoolArgument:
                type = managed::GetCoreClass("System", "Boolean");
                break;
            default:
                return nullptr;
        }
        char* text = managed::StringToUtf8(name);
        const std::string methodName = text;
        managed::FreeText(text);
        // The address of type is passed even when type is null; with a count of 0 the search does
        // not read it.
        return VeltoEventBase_FindBindableMethod(target, methodName.c_str(), &type, type != nullptr ? 1 : 0);
    }

    namespace
    {
        // The default binder's choice among a class's own instance methods of that name: a method
        // whose parameters are exactly the request, else the first whose parameters take it.
        managed::Method* SelectMethod(managed::Class* klass, const char* name, managed::Class* const* types, int count)
        {
            // Holds the first method that would take the arguments while the scan goes on, because
            // an exact match may be declared later. With a Sprite requested and Show(Object)
            // declared before Show(Sprite), the second one is returned.
            managed::Method* assignable = nullptr;
            const int methods = managed::ClassGetMethodCount(klass);
            for (int m = 0; m < methods; ++m)
            {
                managed::Method* method = managed::ClassGetMethod(klass, m);
                // Static methods and other parameter counts are passed over, and the name must
                // match in case too. Visibility is not examined, so a private method can be
                // chosen.
                if (!managed::MethodIsInstance(method) || managed::MethodGetParamCount(method) != count || std::strcmp(managed::MethodGetName(method), name) != 0)
                    continue;
                bool exact = true;
                bool takes = true;
                for (int i = 0; i < count; ++i)
                {
                    managed::Type* parameter = managed::MethodGetParamType(method, i);
                    managed::Class* parameterClass = managed::ClassFromType(parameter);
                    // A by-ref parameter rules the method out for both kinds of match. Otherwise a
                    // differing class still fits when the requested class derives from the
                    // parameter's class, and takes stays true only if that holds for each
                    // parameter.
                    if (managed::TypeIsByRef(parameter))
                        exact = takes = false;
                    else if (parameterClass != types[i])
                        exact = false, takes = takes && managed::ClassIsSubclassOf(types[i], parameterClass);
                }
                if (exact)
                    return method;
                if (takes && assignable == nullptr)
                    assignable = method;
            }
            return assignable;
        }
    }

    // Searches from the target's own class upwards and stops before System.Object, so methods
    // declared on Object itself are not offered. The nearest class with a usable method wins, even
    // if a base class has a closer match. Null means that none was found.
    managed::Method* VeltoEventBase_FindBindableMethod(managed::Object* target, const char* name, managed::Class* const* types, int count)
    {
        if (target == nullptr)
            managed::RaiseNullReference("Object reference not set to an instance of an object.");
        managed::Class* root = managed::GetCoreClass("System", "Object");
        for (managed::Class* klass = managed::ObjectGetClass(target); klass != nullptr && klass != root; klass = managed::ClassGetParent(klass))
        {
            managed::Method* method = SelectMethod(klass, name, types, count);
            if (method == nullptr)
                continue;
            // Refuses a match in which one side is a primitive and the other is not. An int
            // request is accepted by a method taking object, since Int32 derives from it, but the
            // int would have to be boxed for that. After a refusal the search goes on with the
            // parent class and not with other methods of the same class.
            bool agrees = true;
            for (int i = 0; agrees && i < count; ++i)
                agrees = managed::ClassIsPrimitive(types[i]) == managed::ClassIsPrimitive(managed::ClassFromType(managed::MethodGetParamType(method, i)));
            if (agrees)
                return method;
        }
        return nullptr;
    }

    // ---- VeltoEvent ----

    managed::Method* VeltoEvent::FindEventMethod(managed::String* name, managed::Object* target)
    {
        // An event without arguments binds to a method without parameters, so the type array may
        // be null.
        char* text = managed::StringToUtf8(name);
        const std::string methodName = text;
        managed::FreeText(text);
        return VeltoEventBase_FindBindableMethod(target, methodName.c_str(), nullptr, 0);
    }
    BaseInvokableCall* VeltoEvent::CreateCall(managed::Object* target, managed::Method* method) { return NewInvokableCall(target, method); }

    // Each add makes a new call, with no test for one that is already there, so a listener added
    // twice runs twice.
    void VeltoEvent_AddListener(VeltoEvent* self, managed::Delegate* listener) { VeltoEventBase_AddRuntimeCall(self, NewInvokableCall(listener)); }
    void VeltoEvent_RemoveListener(VeltoEvent* self, managed::Delegate* listener)
    {
        if (listener == nullptr)
            managed::RaiseNullReference("Object reference not set to an instance of an object.");
        // The match is by target and method, so a different delegate object over the same pair
        // also removes the listener. Both are read from the delegate here, which is why null was
        // refused above.
        VeltoEventBase_RemoveRuntimeCalls(self, listener->m_Target, DelegateUtility_GetMethodInfo(listener));
    }
    void VeltoEvent_Invoke(VeltoEvent* self)
    {
        RequireReceiver(self);
        managed::ListObject* calls = VeltoEventBase_PrepareCalls(self);
        for (int32_t i = 0; i < calls->m_Size; ++i)
        {
            auto* call = static_cast<BaseInvokableCall*>(calls->m_Items->Elements<managed::Object*>()[i]);
            // A plain call needs no argument array. Calls of other classes, such as one with a
            // fixed argument, go through the virtual Invoke instead.
            if (auto* plain = dynamic_cast<InvokableCall*>(call))
            {
                plain->InvokeListener();
                continue;
            }
            // The empty array is made on first need and kept for later raises. A call with a fixed
            // argument ignores it, so its length of 0 does not matter there.
            if (self->m_InvokeArray == nullptr)
                self->m_InvokeArray = managed::ArrayNew(managed::GetCoreClass("System", "Object"), 0);
            call->Invoke(self->m_InvokeArray);
        }
    }

    // ---- VeltoEvent<T0> ----

    managed::Method* VeltoEvent1::FindEventMethod(managed::String* name, managed::Object* target)
    {
        // The argument class comes from the event's ancestry, so a script's event derived from
        // VeltoEvent<int> searches for a method that takes an int.
        managed::Class* argument = GenericArgumentOf(managed::ObjectGetClass(this), g_VeltoEvent1);
        char* text = managed::StringToUtf8(name);
        const std::string methodName = text;
        managed::FreeText(text);
        return VeltoEventBase_FindBindableMethod(target, methodName.c_str(), &argument, 1);
    }
    BaseInvokableCall* VeltoEvent1::CreateCall(managed::Object* target, managed::Method* method)
    {
        return NewInvokableCall1(GenericArgumentOf(managed::ObjectGetClass(this), g_VeltoEvent1), target, method);
    }

    void VeltoEvent1_AddListener(VeltoEvent1* self, managed::Delegate* listener)
    {
        // Has to come first, because the class of self is read to find the type argument before
        // AddRuntimeCall gets to run.
        RequireReceiver(self);
        VeltoEventBase_AddRuntimeCall(self, NewInvokableCall1(GenericArgumentOf(managed::ObjectGetClass(self), g_VeltoEvent1), listener));
    }
    // The event's type argument is not needed, because calls are matched by target and method.
    void VeltoEvent1_RemoveListener(VeltoEvent1* self, managed::Delegate* listener)
    {
        if (listener == nullptr)
            managed::RaiseNullReference("Object reference not set to an instance of an object.");
        VeltoEventBase_RemoveRuntimeCalls(self, listener->m_Target, DelegateUtility_GetMethodInfo(listener));
    }
    // The argument has the form InvokeTyped takes: a pointer to the value for a value type, the
    // reference otherwise. It is boxed only for a call that has to go through the argument array.
    void VeltoEvent1_Invoke(VeltoEvent1* self, void* argument)
    {
        RequireReceiver(self);
        managed::Class* argumentClass = GenericArgumentOf(managed::ObjectGetClass(self), g_VeltoEvent1);
        managed::ListObject* calls = VeltoEventBase_PrepareCalls(self);
        // How a call is made depends on its class alone: decided once for a run of calls of one class.
        enum class Way { Typed, Plain, Boxed };
        // Null differs from the class of the first call, so that call is classified. A list of one
        // CachedInvokableCall<int> followed by two InvokableCall<int> is classified twice, the
        // third call reusing the second's answer.
        managed::Class* decidedClass = nullptr;
        Way way = Way::Boxed;
        for (int32_t i = 0; i < calls->m_Size; ++i)
        {
            auto* call = static_cast<BaseInvokableCall*>(calls->m_Items->Elements<managed::Object*>()[i]);
            managed::Class* callClass = managed::ObjectGetClass(call);
            if (callClass != decidedClass)
            {
                decidedClass = callClass;
                // InvokableCall1 is the C++ type for whatever T0, so the type arguments must be
                // compared too before a raw pointer is passed. The call's own definition is used,
                // which suits both InvokableCall and CachedInvokableCall. A fixed float bound to a
                // VeltoEvent<int> fails the comparison and takes the boxed way, where it ignores
                // the array.
                if (dynamic_cast<InvokableCall1*>(call) != nullptr &&
                    GenericArgumentOf(callClass, managed::ClassGetGenericDefinition(callClass)) == argumentClass)
                    way = Way::Typed;
                else
                    way = dynamic_cast<InvokableCall*>(call) != nullptr ? Way::Plain : Way::Boxed;
            }
            if (way == Way::Typed)
            {
                static_cast<InvokableCall1*>(call)->InvokeTyped(argument);
                continue;
            }
            if (way == Way::Plain)
            {
                static_cast<InvokableCall*>(call)->InvokeListener();
                continue;
            }
            // The array has one slot to match T0 and is reused by later raises, which overwrite
            // that slot.
            if (self->m_InvokeArray == nullptr)
                self->m_InvokeArray = managed::ArrayNew(managed::GetCoreClass("System", "Object"), 1);
            // A typed or plain listener does not reach this line, so an event with such listeners
            // alone allocates no box.
            managed::Object* boxed = IsValueArgument(argumentClass) ? managed::ValueBox(argumentClass, argument) : static_cast<managed::Object*>(argument);
            managed::ArraySetRef(self->m_InvokeArray, 0, boxed);
            call->Invoke(self->m_InvokeArray);
        }
    }

    // ---- VeltoEvent<T0, T1>, <T0, T1, T2>, <T0, T1, T2, T3> ----

    managed::Method* VeltoEventN::FindEventMethod(managed::String* name, managed::Object* target)
    {
        managed::Class* types[4];
        // Both the number and the order of the parameters come from the event's class: a
        // VeltoEvent<int, string> searches for a method taking an int and then a string.
        const int arity = FamilyArguments(managed::ObjectGetClass(this), g_VeltoEventN, types);
        char* text = managed::StringToUtf8(name);
        const std::string methodName = text;
        managed::FreeText(text);
        return VeltoEventBase_FindBindableMethod(target, methodName.c_str(), types, arity);
    }
    BaseInvokableCall* VeltoEventN::CreateCall(managed::Object* target, managed::Method* method)
    {
        managed::Class* types[4];
        const int arity = FamilyArguments(managed::ObjectGetClass(this), g_VeltoEventN, types);
        return NewInvokableCallN(types, arity, target, method);
    }

    void VeltoEvent2_Invoke(VeltoEventN* self, void* argument0, void* argument1)
    {
        RequireReceiver(self);
        managed::Class* types[4];
        // Fills types for the comparison below and at the same time refuses events of another
        // arity, for which two arguments would be too few.
        if (FamilyArguments(managed::ObjectGetClass(self), g_VeltoEventN, types) != 2)
            managed::RaiseByName("System", "InvalidOperationException", "Only a two-argument event is raised with two arguments.");
        // Padded to four entries because InvokableCallN::InvokeTyped copies four.
        void* const arguments[4] = {argument0, argument1, nullptr, nullptr};
        managed::ListObject* calls = VeltoEventBase_PrepareCalls(self);
        for (int32_t i = 0; i < calls->m_Size; ++i)
        {
            auto* call = static_cast<BaseInvokableCall*>(calls->m_Items->Elements<managed::Object*>()[i]);
            if (auto* typed = dynamic_cast<InvokableCallN*>(call))
            {
                // Stays 0 when the call's class has no multi-argument base; the test for 2 then
                // stops the condition before instance is used.
                int arity = 0;
                managed::Class* instance = FamilyInstance(managed::ObjectGetClass(call), g_InvokableCallN, &arity);
                // Both type arguments must equal the event's, since InvokeTyped passes raw
                // pointers unchecked. An InvokableCall<int, float> in a VeltoEvent<int, int> falls
                // through to the array path, where the type check raises an argument error.
                if (arity == 2 && managed::ClassGetGenericArgument(instance, 0) == types[0] && managed::ClassGetGenericArgument(instance, 1) == types[1])
                {
                    typed->InvokeTyped(arguments);
                    continue;
                }
            }
            if (auto* plain = dynamic_cast<InvokableCall*>(call))
            {
                plain->InvokeListener();
                continue;
            }
            // The arity of an event object does not change, so an array of two, once made, fits
            // its later raises as well.
            if (self->m_InvokeArray == nullptr)
                self->m_InvokeArray = managed::ArrayNew(managed::GetCoreClass("System", "Object"), 2);
            for (int a = 0; a < 2; ++a)
            {
                managed::Object* boxed = IsValueArgument(types[a]) ? managed::ValueBox(types[a], arguments[a]) : static_cast<managed::Object*>(arguments[a]);
                // The slots are written again for each call that takes this way, so a listener
                // that changed the array does not affect the next one.
                managed::ArraySetRef(self->m_InvokeArray, size_t(a), boxed);
            }
            call->Invoke(self->m_InvokeArray);
        }
    }

    // An arity outside 2 to 4 gives null and does not index the array; the definitions with one
    // type parameter have their own accessors below.
    managed::Class* VeltoActionDefinition(int arity) { return arity >= 2 && arity <= 4 ? g_VeltoActionN[arity] : nullptr; }
    managed::Class* InvokableCallDefinition(int arity) { return arity >= 2 && arity <= 4 ? g_InvokableCallN[arity] : nullptr; }
    managed::Class* VeltoEventDefinition(int arity) { return arity >= 2 && arity <= 4 ? g_VeltoEventN[arity] : nullptr; }

    // This and the accessors after it give null until DeclareEventClasses has run.
    managed::Class* VeltoActionClass() { return g_VeltoAction; }
    managed::Class* VeltoAction1Definition() { return g_VeltoAction1; }
    managed::Class* VeltoEventClass() { return g_VeltoEvent; }
    managed::Class* VeltoEvent1Definition() { return g_VeltoEvent1; }
    managed::Class* InvokableCall1Definition() { return g_InvokableCall1; }
    managed::Class* CachedInvokableCall1Definition() { return g_CachedInvokableCall1; }
    managed::Class* PersistentCallClass() { return g_PersistentCall; }

    // ---- Managed entry points ----

    namespace
    {
        // A raw thunk gets an object argument as args[i] itself, but a value type as a pointer to
        // the value. IntPtr is a value type, so a method handle has to be read through the
        // pointer.
        void* AsPointer(void* argument) { return *static_cast<void**>(argument); }

        void BaseCallInvokeThunk(BaseInvokableCall* self, managed::Array* args)
        {
            // The receiver is checked by hand because the next line dispatches through the object.
            // The derived managed classes declare no Invoke with an argument array of their own,
            // so this one entry reaches their C++ overrides.
            RequireReceiver(self);
            self->Invoke(args);
        }
        bool BaseCallFindThunk(BaseInvokableCall* self, managed::Object* target, void* method)
        {
            RequireReceiver(self);
            return self->Find(target, static_cast<managed::Method*>(method));
        }
        bool CanInvokeThunk(managed::Object* listener) { return BaseInvokableCall_CanInvoke(static_cast<managed::Delegate*>(listener)); }
        void BaseCallConstruct(BaseInvokableCall*) {}
        void BaseCallConstructBound(BaseInvokableCall* self, managed::Object* target, void* method)
        {
            BaseInvokableCall_ctor(self, target, static_cast<managed::Method*>(method));
        }

        // Takes the same steps as NewInvokableCall, on an object that has already been allocated.
        void InvokableCallConstruct(InvokableCall* self, managed::Object* target, void* method)
        {
            BaseInvokableCall_ctor(self, target, static_cast<managed::Method*>(method));
            ExchangeListener(self->Delegate, CreateListener(g_VeltoAction, target, static_cast<managed::Method*>(method)), g_VeltoAction, false);
        }
        void InvokableCallConstructListener(InvokableCall* self, managed::Object* listener)
        {
            ExchangeListener(self->Delegate, static_cast<managed::Delegate*>(listener), g_VeltoAction, false);
        }
        void InvokableCallInvoke(InvokableCall* self)
        {
            RequireReceiver(self);
            self->InvokeListener();
        }
        // This and the remove accessor below share ExchangeListener with the constructors, so two
        // threads that add at the same time both keep their listener.
        void InvokableCallAddDelegate(InvokableCall* self, managed::Object* value)
        {
            ExchangeListener(self->Delegate, static_cast<managed::Delegate*>(value), g_VeltoAction, false);
        }
        void InvokableCallRemoveDelegate(InvokableCall* self, managed::Object* value)
        {
            ExchangeListener(self->Delegate, static_cast<managed::Delegate*>(value), g_VeltoAction, true);
        }

        // The raw thunks serve different instances of the generic class and are not told the type
        // argument, so it is read from the object's class.
        managed::Class* CallArgument(void* self) { return GenericArgumentOf(managed::ObjectGetClass(static_cast<managed::Object*>(self)), g_InvokableCall1); }
        void InvokableCall1ConstructThunk(managed::Method*, void* self, void** args, void*)
        {
            // The cast goes through managed::Object first, because a void pointer cast straight to
            // the derived class would skip any address adjustment between base and derived.
            auto* call = static_cast<InvokableCall1*>(static_cast<managed::Object*>(self));
            auto* method = static_cast<managed::Method*>(AsPointer(args[1]));
            BaseInvokableCall_ctor(call, static_cast<managed::Object*>(args[0]), method);
            managed::Class* actionClass = Inflate(g_VeltoAction1, CallArgument(self));
            ExchangeListener(call->Delegate, CreateListener(actionClass, static_cast<managed::Object*>(args[0]), method), actionClass, false);
        }
        void InvokableCall1ConstructListenerThunk(managed::Method*, void* self, void** args, void*)
        {
            auto* call = static_cast<InvokableCall1*>(static_cast<managed::Object*>(self));
            ExchangeListener(call->Delegate, static_cast<managed::Delegate*>(args[0]), Inflate(g_VeltoAction1, CallArgument(self)), false);
        }
        void InvokableCall1InvokeThunk(managed::Method*, void* self, void** args, void*)
        {
            RequireReceiver(static_cast<managed::Object*>(self));
            // args[0] already has the form InvokeTyped takes, a pointer to the value or the
            // reference, so it is passed on unchanged.
            static_cast<InvokableCall1*>(static_cast<managed::Object*>(self))->InvokeTyped(args[0]);
        }
        void CachedConstructThunk(managed::Method*, void* self, void** args, void*)
        {
            auto* call = static_cast<CachedInvokableCall1*>(static_cast<managed::Object*>(self));
            managed::Class* argumentClass = GenericArgumentOf(managed::ObjectGetClass(call), g_CachedInvokableCall1);
            // The managed parameters are the target, the method handle and the fixed argument. The
            // last one is handed over as it arrives, since CachedConstruct takes it in the same
            // form.
            CachedConstruct(call, argumentClass, static_cast<managed::Object*>(args[0]), static_cast<managed::Method*>(AsPointer(args[1])), args[2]);
        }

        void InvokableCallNConstructThunk(managed::Method*, void* self, void** args, void*)
        {
            auto* call = static_cast<InvokableCallN*>(static_cast<managed::Object*>(self));
            managed::Class* types[4];
            // One constructor thunk is registered for the three arities; the object's class tells
            // which delegate type to create.
            const int arity = FamilyArguments(managed::ObjectGetClass(call), g_InvokableCallN, types);
            ConstructInvokableCallN(call, types, arity, static_cast<managed::Object*>(args[0]), static_cast<managed::Method*>(AsPointer(args[1])));
        }
        void InvokableCall2InvokeThunk(managed::Method*, void* self, void** args, void*)
        {
            RequireReceiver(static_cast<managed::Object*>(self));
            // The two unused entries are null because InvokeTyped reads four.
            void* const arguments[4] = {args[0], args[1], nullptr, nullptr};
            static_cast<InvokableCallN*>(static_cast<managed::Object*>(self))->InvokeTyped(arguments);
        }

        void ListAddPersistent(InvokableCallList* self, BaseInvokableCall* call) { InvokableCallList_AddPersistentCall(self, call); }
        void ListAddRuntime(InvokableCallList* self, BaseInvokableCall* call) { InvokableCallList_AddRuntimeCall(self, call); }
        void ListRemoveRuntime(InvokableCallList* self, managed::Object* target, void* method)
        {
            InvokableCallList_RemoveRuntimeCalls(self, target, static_cast<managed::Method*>(method));
        }
        managed::Object* ListGetCalls(InvokableCallList* self) { return InvokableCallList_GetCallsToInvoke(self); }

        void* FindPersistentMethodThunk(VeltoEventBase* self, PersistentCall* call) { return VeltoEventBase_FindPersistentMethod(self, call); }
        void* FindEventMethodThunk(VeltoEventBase* self, managed::String* name, managed::Object* target)
        {
            RequireReceiver(self);
            return self->FindEventMethod(name, target);
        }
        BaseInvokableCall* CreateCallThunk(VeltoEventBase* self, managed::Object* target, void* method)
        {
            RequireReceiver(self);
            return self->CreateCall(target, static_cast<managed::Method*>(method));
        }
        void* FindBindableMethodThunk(managed::Object* target, managed::String* name, managed::Array* types)
        {
            // A null type array counts as no parameters. The vector is then empty, and the search
            // does not read its data pointer with a count of 0.
            const size_t count = managed::ArrayGetLengthOrZero(types);
            std::vector<managed::Class*> classes(count);
            for (size_t i = 0; i < count; ++i)
                classes[i] = managed::ClassFromSystemType(managed::ArrayGetRef(types, i));
            char* text = managed::StringToUtf8(name);
            const std::string methodName = text;
            managed::FreeText(text);
            return VeltoEventBase_FindBindableMethod(target, methodName.c_str(), classes.data(), int(count));
        }
        managed::Object* PrepareCallsThunk(VeltoEventBase* self) { return VeltoEventBase_PrepareCalls(self); }
        void RemoveRuntimeCallsThunk(VeltoEventBase* self, managed::Object* target, void* method)
        {
            VeltoEventBase_RemoveRuntimeCalls(self, target, static_cast<managed::Method*>(method));
        }
        // Gives the class's full name twice with a space between: an event of class Game.HitEvent
        // reads "Game.HitEvent Game.HitEvent".
        managed::String* EventToString(VeltoEventBase* self)
        {
            RequireReceiver(self);
            char* name = managed::ClassGetFullName(managed::ObjectGetClass(self));
            std::string text = std::string(name) + " " + name;
            managed::FreeText(name);
            return managed::StringNew(text.c_str());
        }
        BaseInvokableCall* PersistentCallBind(PersistentCall* self, VeltoEventBase* event) { return PersistentCall_Bind(self, event); }
        BaseInvokableCall* BindObjectArgumentThunk(VeltoEngine::Object* target, void* method, ArgumentCache* arguments)
        {
            return PersistentCall_BindObjectArgument(target, static_cast<managed::Method*>(method), arguments);
        }

        void VeltoEventConstruct(VeltoEvent* self)
        {
            // No array is made here; the first raise that has to go through an argument array
            // creates one of the right length.
            self->m_InvokeArray = nullptr;
            VeltoEventBase_ctor(self);
        }
        void VeltoEvent1Construct(VeltoEvent1* self)
        {
            self->m_InvokeArray = nullptr;
            VeltoEventBase_ctor(self);
        }
        void VeltoEventNConstruct(VeltoEventN* self)
        {
            self->m_InvokeArray = nullptr;
            VeltoEventBase_ctor(self);
        }
        void VeltoEvent2InvokeThunk(managed::Method*, void* self, void** args, void*)
        {
            VeltoEvent2_Invoke(static_cast<VeltoEventN*>(static_cast<managed::Object*>(self)), args[0], args[1]);
        }
        void VeltoEvent1AddListenerThunk(VeltoEvent1* self, managed::Object* listener)
        {
            VeltoEvent1_AddListener(self, static_cast<managed::Delegate*>(listener));
        }
        void VeltoEvent1RemoveListenerThunk(VeltoEvent1* self, managed::Object* listener)
        {
            VeltoEvent1_RemoveListener(self, static_cast<managed::Delegate*>(listener));
        }
        void VeltoEvent1InvokeThunk(managed::Method*, void* self, void** args, void*)
        {
            VeltoEvent1_Invoke(static_cast<VeltoEvent1*>(static_cast<managed::Object*>(self)), args[0]);
        }
        void VeltoEventAddListenerThunk(VeltoEvent* self, managed::Object* listener) { VeltoEvent_AddListener(self, static_cast<managed::Delegate*>(listener)); }
        void VeltoEventRemoveListenerThunk(VeltoEvent* self, managed::Object* listener)
        {
            VeltoEvent_RemoveListener(self, static_cast<managed::Delegate*>(listener));
        }
    }
}

// Declares the classes in the order they depend on each other, since a class must exist before
// another names it as parent, field type or parameter: delegates and the enum, then the calls, the
// call list, the records and last the events. The globals are set along the way because later
// declarations and the code above read them.
void DeclareEventClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine::Events;
    Class* object = GetCoreClass("System", "Object");
    Class* intPtr = GetCoreClass("System", "IntPtr");
    Class* voidClass = GetCoreClass("System", "Void");
    Class* delegateClass = GetCoreClass("System", "Delegate");
    Class* engineObject = ClassOf<VeltoEngine::Object>();
    // These classes are looked up by name in the same image, so they have to be declared there
    // before this function runs.
    Class* serializeField = ClassFromName(image, "VeltoEngine", "SerializeField");
    Class* formerly = ClassFromName(image, "VeltoEngine.Serialization", "FormerlySerializedAsAttribute");
    Class* receiver = ClassFromName(image, "VeltoEngine", "ISerializationCallbackReceiver");
    const TypeRef voidType{voidClass};
    // Stands for the first type parameter in a signature; inflating the class puts the real type
    // in its place.
    const TypeRef t0 = GenericParameter(0);
    const uint32_t kSerializable = kClassPublic | kClassSerializable;
    const uint32_t kVirtual = kMethodPublic | kMethodVirtual;
    const char* ns = "VeltoEngine.Events";

    g_VeltoAction = DeclareDelegateClass(image, ns, "VeltoAction", 0, {}, voidType);
    // The number after the backtick is the metadata convention for the count of type parameters
    // and must agree with the count passed next to it.
    g_VeltoAction1 = DeclareDelegateClass(image, ns, "VeltoAction`1", 1, {t0}, voidType);
    g_VeltoActionN[2] = DeclareDelegateClass(image, ns, "VeltoAction`2", 2, {t0, GenericParameter(1)}, voidType);
    g_VeltoActionN[3] = DeclareDelegateClass(image, ns, "VeltoAction`3", 3, {t0, GenericParameter(1), GenericParameter(2)}, voidType);
    g_VeltoActionN[4] = DeclareDelegateClass(image, ns, "VeltoAction`4", 4, {t0, GenericParameter(1), GenericParameter(2), GenericParameter(3)}, voidType);

    // A record's m_Mode is serialized as this enum, so giving a member another number would change
    // the meaning of saved records.
    auto mode = DeclareEnum<PersistentCallMode>(image, ns, "PersistentCallMode");
    mode.Constant("EventArguments", PersistentCallMode::EventArguments, mode.Get());
    mode.Constant("NoArgument", PersistentCallMode::NoArgument, mode.Get());
    mode.Constant("ObjectArgument", PersistentCallMode::ObjectArgument, mode.Get());
    mode.Constant("IntArgument", PersistentCallMode::IntArgument, mode.Get());
    mode.Constant("FloatArgument", PersistentCallMode::FloatArgument, mode.Get());
    mode.Constant("StringArgument", PersistentCallMode::StringArgument, mode.Get());
    mode.Constant("BoolArgument", PersistentCallMode::BoolArgument, mode.Get());

    auto baseCall = DeclareClass<BaseInvokableCall>(image, ns, "BaseInvokableCall", object, kClassPublic | kClassAbstract);
    g_BaseInvokableCall = baseCall.Get();
    baseCall.InstanceMethod<&BaseCallConstruct>(".ctor", kMethodPublic);
    // The C++ parameter is a void pointer, so the managed type has to be named: method handles
    // appear to managed code as IntPtr.
    baseCall.InstanceMethod<&BaseCallConstructBound>(".ctor", kMethodPublic).Param(1, intPtr);
    baseCall.InstanceMethod<&BaseCallInvokeThunk>("Invoke", kVirtual).Param(0, ArrayOf(object));
    baseCall.InstanceMethod<&BaseCallFindThunk>("Find", kVirtual);
    baseCall.Method<&CanInvokeThunk>("CanInvoke", kMethodPrivate | kMethodStatic).Param(0, delegateClass);

    auto call = DeclareClass<InvokableCall>(image, ns, "InvokableCall", g_BaseInvokableCall);
    g_InvokableCall = call.Get();
    // The C++ field is typed as a general delegate, so its exact managed type is stated here;
    // ExchangeListener enforces the same type when it writes.
    call.FieldOf("Delegate", &InvokableCall::Delegate, TypeRef{g_VeltoAction}, kFieldPrivate);
    call.InstanceMethod<&InvokableCallConstruct>(".ctor");
    call.InstanceMethod<&InvokableCallConstructListener>(".ctor").Param(0, g_VeltoAction);
    call.InstanceMethod<&InvokableCallAddDelegate>("add_Delegate", kMethodPrivate).Param(0, g_VeltoAction);
    call.InstanceMethod<&InvokableCallRemoveDelegate>("remove_Delegate", kMethodPrivate).Param(0, g_VeltoAction);
    call.InstanceMethod<&InvokableCallInvoke>("Invoke");

    auto call1 = DeclareClass<InvokableCall1>(image, ns, "InvokableCall`1", g_BaseInvokableCall, kClassPublic, nullptr, 1);
    g_InvokableCall1 = call1.Get();
    // Declared as a plain Delegate and not as VeltoAction of T0. The signature therefore does not
    // guard the type; ExchangeListener does, by comparing with the inflated action class.
    call1.FieldOf("Delegate", &InvokableCall1::Delegate, TypeRef{delegateClass}, kFieldPrivate);
    call1.RawMethod(".ctor", kMethodPublic, &InvokableCall1ConstructThunk, {TypeRef{object}, TypeRef{intPtr}}, voidType);
    call1.RawMethod(".ctor", kMethodPublic, &InvokableCall1ConstructListenerThunk, {TypeRef{delegateClass}}, voidType);
    // T0 has no fixed C++ type, so this cannot be bound from a typed function like the methods
    // above; the raw thunk gets its arguments as untyped pointers.
    call1.RawMethod("Invoke", kVirtual, &InvokableCall1InvokeThunk, {t0}, voidType);

    auto cached = DeclareClass<CachedInvokableCall1>(image, ns, "CachedInvokableCall`1", g_InvokableCall1, kClassPublic, nullptr, 1);
    g_CachedInvokableCall1 = cached.Get();
    // The managed field has type T while the C++ storage has a fixed size, which is why
    // CachedConstruct compares the sizes before it copies.
    cached.FieldOf("m_Arg1", &CachedInvokableCall1::m_Arg1, t0, kFieldPrivate);
    cached.RawMethod(".ctor", kMethodPublic, &CachedConstructThunk, {TypeRef{engineObject}, TypeRef{intPtr}, t0}, voidType);

    // Indexed by arity like the family arrays; the first two entries are placeholders that the
    // loop does not reach.
    const char* const callNames[5] = {nullptr, nullptr, "InvokableCall`2", "InvokableCall`3", "InvokableCall`4"};
    for (int arity = 2; arity <= 4; ++arity)
    {
        auto callN = DeclareClass<InvokableCallN>(image, ns, callNames[arity], g_BaseInvokableCall, kClassPublic, nullptr, arity);
        g_InvokableCallN[arity] = callN.Get();
        callN.FieldOf("Delegate", &InvokableCallN::Delegate, TypeRef{delegateClass}, kFieldPrivate);
        callN.RawMethod(".ctor", kMethodPublic, &InvokableCallNConstructThunk, {TypeRef{object}, TypeRef{intPtr}}, voidType);
        // InvokableCall2InvokeThunk reads exactly two arguments, so it is registered for this
        // arity alone.
        if (arity == 2)
            callN.RawMethod("Invoke", kMethodPublic, &InvokableCall2InvokeThunk, {t0, GenericParameter(1)}, voidType);
    }

    auto list = DeclareClass<InvokableCallList>(image, ns, "InvokableCallList", object, kClassPublic | kClassSealed);
    g_InvokableCallList = list.Get();
    // Needs g_BaseInvokableCall, set above. It is the same list type that NewCallList creates, so
    // the field types agree with the objects stored in them.
    Class* callList = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &g_BaseInvokableCall, 1);
    list.FieldOf("m_PersistentCalls", &InvokableCallList::m_PersistentCalls, TypeRef{callList}, kFieldPrivate);
    list.FieldOf("m_RuntimeCalls", &InvokableCallList::m_RuntimeCalls, TypeRef{callList}, kFieldPrivate);
    list.FieldOf("m_ExecutingCalls", &InvokableCallList::m_ExecutingCalls, TypeRef{callList}, kFieldPrivate);
    list.Field("m_NeedsUpdate", &InvokableCallList::m_NeedsUpdate, kFieldPrivate);
    list.InstanceMethod<&InvokableCallList_ctor>(".ctor");
    list.InstanceMethod<&ListAddPersistent>("AddPersistentCall");
    list.InstanceMethod<&ListAddRuntime>("AddRuntimeCall");
    list.InstanceMethod<&ListRemoveRuntime>("RemoveRuntimeCalls").Param(1, intPtr);
    list.InstanceMethod<&InvokableCallList_ClearRuntimeCalls>("ClearRuntimeCalls");
    list.InstanceMethod<&InvokableCallList_ClearPersistentCalls>("ClearPersistentCalls");
    list.InstanceMethod<&ListGetCalls>("GetCallsToInvoke").Returns(callList);

    auto cache = DeclareClass<ArgumentCache>(image, ns, "ArgumentCache", object, kSerializable);
    g_ArgumentCache = cache.Get();
    // Makes the class take part in the serialization callbacks, through which the stored type name
    // gets trimmed.
    cache.Implements(receiver);
    // The FormerlySerializedAs attribute lets data saved under the old field name load into this
    // field; removing it would lose the value from such data. The same holds for the other fields
    // that carry it.
    cache.FieldOf("m_ObjectArgument", &ArgumentCache::m_ObjectArgument, TypeRef{engineObject}, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"objectArgument"});
    cache.Field("m_ObjectArgumentAssemblyTypeName", &ArgumentCache::m_ObjectArgumentAssemblyTypeName, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"objectArgumentAssemblyTypeName"});
    cache.Field("m_IntArgument", &ArgumentCache::m_IntArgument, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"intArgument"});
    cache.Field("m_FloatArgument", &ArgumentCache::m_FloatArgument, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"floatArgument"});
    cache.Field("m_StringArgument", &ArgumentCache::m_StringArgument, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"stringArgument"});
    cache.Field("m_BoolArgument", &ArgumentCache::m_BoolArgument, kFieldPrivate).Attribute(serializeField);
    cache.InstanceMethod<&ArgumentCache_ctor>(".ctor");
    cache.InstanceMethod<&ArgumentCache_Callback>("OnBeforeSerialize", kVirtual);
    cache.InstanceMethod<&ArgumentCache_Callback>("OnAfterDeserialize", kVirtual);
    cache.InstanceMethod<&ArgumentCache_TrimTypeName>("TrimTypeName", kMethodPrivate);
    cache.InstanceMethod<&ArgumentCache_get_objectArgument>("get_objectArgument").Returns(engineObject);
    cache.InstanceMethod<&ArgumentCache_get_objectArgumentAssemblyTypeName>("get_objectArgumentAssemblyTypeName");
    cache.InstanceMethod<&ArgumentCache_get_intArgument>("get_intArgument");
    cache.InstanceMethod<&ArgumentCache_get_floatArgument>("get_floatArgument");
    cache.InstanceMethod<&ArgumentCache_get_stringArgument>("get_stringArgument");
    cache.InstanceMethod<&ArgumentCache_get_boolArgument>("get_boolArgument");

    auto record = DeclareClass<PersistentCall>(image, ns, "PersistentCall", object, kSerializable);
    g_PersistentCall = record.Get();
    record.FieldOf("m_TargetObject", &PersistentCall::m_TargetObject, TypeRef{engineObject}, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"instance"});
    record.Field("m_MethodName", &PersistentCall::m_MethodName, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"methodName"});
    // The field is a plain int32_t in C++ and gets the enum as its managed type here.
    record.FieldOf("m_Mode", &PersistentCall::m_Mode, TypeRef{mode.Get()}, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"mode"});
    record.FieldOf("m_Arguments", &PersistentCall::m_Arguments, TypeRef{g_ArgumentCache}, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"arguments"});
    // Data saved under either of the two former names is read into this field.
    record.Field("m_ListenerState", &PersistentCall::m_ListenerState, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"enabled"})
        .Attribute(formerly, {"m_Enabled"});
    record.InstanceMethod<&PersistentCall_ctor>(".ctor");
    record.InstanceMethod<&PersistentCall_get_target>("get_target").Returns(engineObject);
    record.InstanceMethod<&PersistentCall_get_methodName>("get_methodName");
    record.InstanceMethod<&PersistentCall_get_mode>("get_mode").Returns(mode.Get());
    record.InstanceMethod<&PersistentCall_get_arguments>("get_arguments");
    record.InstanceMethod<&PersistentCall_IsValid>("IsValid");

    auto group = DeclareClass<PersistentCallGroup>(image, ns, "PersistentCallGroup", object, kSerializable);
    g_PersistentCallGroup = group.Get();
    // Inflated with g_PersistentCall, which must be set by now, to the same list type that
    // PersistentCallGroup_ctor creates.
    group.FieldOf("m_ListenerRecords", &PersistentCallGroup::m_ListenerRecords,
                  TypeRef{ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &g_PersistentCall, 1)}, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"m_Listeners"});
    group.InstanceMethod<&PersistentCallGroup_ctor>(".ctor");

    auto eventBase = DeclareClass<VeltoEventBase>(image, ns, "VeltoEventBase", object, kSerializable | kClassAbstract);
    eventBase.Implements(receiver);
    // The call list, the dirty flag and the argument array exist at run time alone and are kept
    // out of saved data. The records and the type name are saved, and the calls are made from the
    // records again after loading.
    eventBase.Field("m_Calls", &VeltoEventBase::m_Calls, kFieldPrivate | kFieldNotSerialized);
    eventBase.Field("m_StoredListeners", &VeltoEventBase::m_StoredListeners, kFieldPrivate)
        .Attribute(serializeField)
        .Attribute(formerly, {"m_PersistentListeners"});
    eventBase.Field("m_EventTypeName", &VeltoEventBase::m_EventTypeName, kFieldPrivate).Attribute(serializeField);
    eventBase.Field("m_CallsDirty", &VeltoEventBase::m_CallsDirty, kFieldPrivate | kFieldNotSerialized);
    eventBase.FieldOf("m_InvokeArray", &VeltoEventBase::m_InvokeArray, ArrayOf(object), kFieldPrivate | kFieldNotSerialized);
    eventBase.InstanceMethod<&VeltoEventBase_ctor>(".ctor", kMethodPublic);
    eventBase.InstanceMethod<&VeltoEventBase_OnBeforeSerialize>("OnBeforeSerialize", kVirtual);
    eventBase.InstanceMethod<&VeltoEventBase_OnAfterDeserialize>("OnAfterDeserialize", kVirtual);
    // Registered once on the base class. The thunks for this and CreateCall dispatch in C++, so
    // the concrete event classes below declare no managed overrides of them.
    eventBase.InstanceMethod<&FindEventMethodThunk>("FindEventMethod", kMethodPublic | kMethodVirtual);
    eventBase.InstanceMethod<&CreateCallThunk>("CreateCall", kMethodPublic | kMethodVirtual).Param(1, intPtr);
    eventBase.InstanceMethod<&FindPersistentMethodThunk>("FindPersistentMethod", kMethodPrivate);
    eventBase.Method<&FindBindableMethodThunk>("FindBindableMethod", kMethodPublic | kMethodStatic).Param(2, ArrayOf(GetCoreClass("System", "Type")));
    eventBase.InstanceMethod<&PrepareCallsThunk>("PrepareCalls", kMethodPublic).Returns(callList);
    eventBase.InstanceMethod<&VeltoEventBase_AddRuntimeCall>("AddRuntimeCall", kMethodPublic);
    eventBase.InstanceMethod<&RemoveRuntimeCallsThunk>("RemoveRuntimeCalls", kMethodPublic).Param(1, intPtr);
    eventBase.InstanceMethod<&VeltoEventBase_RemoveAllListeners>("RemoveAllListeners");
    eventBase.InstanceMethod<&EventToString>("ToString", kVirtual);
    // Bind and BindAll take an event as a parameter, so they are added to the record classes here,
    // after the event base class has been declared.
    record.InstanceMethod<&PersistentCallBind>("Bind");
    group.InstanceMethod<&PersistentCallGroup_BindAll>("BindAll");
    record.Method<&BindObjectArgumentThunk>("BindObjectArgument", kMethodPrivate | kMethodStatic).Param(1, intPtr);

    auto event = DeclareClass<VeltoEvent>(image, ns, "VeltoEvent", eventBase.Get(), kSerializable);
    g_VeltoEvent = event.Get();
    event.InstanceMethod<&VeltoEventConstruct>(".ctor");
    // The thunk takes a general object, so the delegate type that managed callers must pass is
    // stated here.
    event.InstanceMethod<&VeltoEventAddListenerThunk>("AddListener").Param(0, g_VeltoAction);
    event.InstanceMethod<&VeltoEventRemoveListenerThunk>("RemoveListener").Param(0, g_VeltoAction);
    event.InstanceMethod<&VeltoEvent_Invoke>("Invoke");

    auto event1 = DeclareClass<VeltoEvent1>(image, ns, "VeltoEvent`1", eventBase.Get(), kSerializable, nullptr, 1);
    g_VeltoEvent1 = event1.Get();
    event1.InstanceMethod<&VeltoEvent1Construct>(".ctor");
    // Managed code may pass a delegate of another type here; adding it then raises when the call
    // is created.
    event1.InstanceMethod<&VeltoEvent1AddListenerThunk>("AddListener").Param(0, delegateClass);
    event1.InstanceMethod<&VeltoEvent1RemoveListenerThunk>("RemoveListener").Param(0, delegateClass);
    event1.RawMethod("Invoke", kMethodPublic, &VeltoEvent1InvokeThunk, {t0}, voidType);

    const char* const eventNames[5] = {nullptr, nullptr, "VeltoEvent`2", "VeltoEvent`3", "VeltoEvent`4"};
    for (int arity = 2; arity <= 4; ++arity)
    {
        auto eventN = DeclareClass<VeltoEventN>(image, ns, eventNames[arity], eventBase.Get(), kSerializable, nullptr, arity);
        // FamilyArguments finds an event's arity by comparing with this slot, so it must be set
        // before such an event is raised or bound.
        g_VeltoEventN[arity] = eventN.Get();
        eventN.InstanceMethod<&VeltoEventNConstruct>(".ctor");
        if (arity == 2)
            eventN.RawMethod("Invoke", kMethodPublic, &VeltoEvent2InvokeThunk, {t0, GenericParameter(1)}, voidType);
    }
}
