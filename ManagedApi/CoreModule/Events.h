#pragma once
// VeltoEngine.Events: events that scripts and components expose as fields. An event calls its
// persistent calls (records stored with the owning object, bound to methods lazily at the first
// Invoke after construction or load) in stored order, then its run-time listeners in the order
// added. A listener whose target engine object is destroyed is skipped.
//
// Generic classes share one C++ type for all their instances; a typed argument travels as the
// runtime invoke does it: the address of a value-type value, the reference itself otherwise.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace VeltoEngine::Events
{
    enum class PersistentCallMode : int32_t
    {
        EventArguments = 0,
        NoArgument = 1,
        ObjectArgument = 2,
        IntArgument = 3,
        FloatArgument = 4,
        StringArgument = 5,
        BoolArgument = 6,
    };

    // One bound listener.
    class BaseInvokableCall : public managed::Object
    {
    public:
        virtual void Invoke(managed::Array* args);
        virtual bool Find(managed::Object* target, managed::Method* method);
    };
    // Raises System.ArgumentNullException for a null target, then for a null method.
    void BaseInvokableCall_ctor(BaseInvokableCall* self, managed::Object* target, managed::Method* method);
    // The allow rule: a listener on a static method or on a plain object always runs; one on an
    // engine object only while that object is alive. A null delegate raises NullReferenceException.
    bool BaseInvokableCall_CanInvoke(managed::Delegate* listener);
    // Returns when the argument is null or an instance of the class; otherwise raises
    // System.ArgumentException naming the argument's type and the expected one.
    void BaseInvokableCall_CheckArgumentType(managed::Object* argument, managed::Class* expected);

    // The parameterless listener call around a VeltoAction.
    class InvokableCall : public BaseInvokableCall
    {
    public:
        managed::Delegate* Delegate;
        void Invoke(managed::Array* args) override;  // args ignored
        bool Find(managed::Object* target, managed::Method* method) override;
        void InvokeListener();
    };
    InvokableCall* NewInvokableCall(managed::Object* target, managed::Method* method);
    InvokableCall* NewInvokableCall(managed::Delegate* listener);

    // InvokableCall<T0>: one argument of the class's generic argument.
    class InvokableCall1 : public BaseInvokableCall
    {
    public:
        managed::Delegate* Delegate;
        void Invoke(managed::Array* args) override;
        bool Find(managed::Object* target, managed::Method* method) override;
        virtual void InvokeTyped(void* argument);
    };
    InvokableCall1* NewInvokableCall1(managed::Class* argumentClass, managed::Object* target, managed::Method* method);
    InvokableCall1* NewInvokableCall1(managed::Class* argumentClass, managed::Delegate* listener);

    // CachedInvokableCall<T>: passes its fixed argument (bool, int, float or a reference, kept in an
    // 8-byte slot) whatever the event raises.
    class CachedInvokableCall1 : public InvokableCall1
    {
    public:
        uint64_t m_Arg1;
        void Invoke(managed::Array* args) override;
        void InvokeTyped(void* argument) override;
    };
    // argument: the address of the value for a value type, the reference itself otherwise.
    CachedInvokableCall1* NewCachedInvokableCall(managed::Class* argumentClass, managed::Object* target, managed::Method* method, void* argument);

    // InvokableCall<T0, T1>, <T0, T1, T2> and <T0, T1, T2, T3>: the listener of their arity, assigned
    // once by the constructor. The arity is the generic definition's.
    class InvokableCallN : public BaseInvokableCall
    {
    public:
        managed::Delegate* Delegate;
        void Invoke(managed::Array* args) override;
        bool Find(managed::Object* target, managed::Method* method) override;
        // The typed form: one pointer per argument, each as the runtime invoke takes it.
        void InvokeTyped(void* const* arguments);
    };
    // argumentClasses: two to four classes, the call's type arguments.
    InvokableCallN* NewInvokableCallN(managed::Class* const* argumentClasses, int count, managed::Object* target, managed::Method* method);

    class InvokableCallList : public managed::Object
    {
    public:
        managed::ListObject* m_PersistentCalls;
        managed::ListObject* m_RuntimeCalls;
        managed::ListObject* m_ExecutingCalls;
        bool m_NeedsUpdate;
    };
    void InvokableCallList_AddPersistentCall(InvokableCallList* self, BaseInvokableCall* call);
    void InvokableCallList_AddRuntimeCall(InvokableCallList* self, BaseInvokableCall* call);
    void InvokableCallList_RemoveRuntimeCalls(InvokableCallList* self, managed::Object* target, managed::Method* method);
    void InvokableCallList_ClearRuntimeCalls(InvokableCallList* self);
    void InvokableCallList_ClearPersistentCalls(InvokableCallList* self);
    managed::ListObject* InvokableCallList_GetCallsToInvoke(InvokableCallList* self);

    class ArgumentCache : public managed::Object
    {
    public:
        VeltoEngine::Object* m_ObjectArgument;
        managed::String* m_ObjectArgumentAssemblyTypeName;
        int32_t m_IntArgument;
        float m_FloatArgument;
        managed::String* m_StringArgument;
        bool m_BoolArgument;
    };
    void ArgumentCache_TrimTypeName(ArgumentCache* self);

    class PersistentCall : public managed::Object
    {
    public:
        VeltoEngine::Object* m_TargetObject;
        managed::String* m_MethodName;
        int32_t m_Mode;
        ArgumentCache* m_Arguments;
        int32_t m_ListenerState;
    };
    class VeltoEventBase;
    bool PersistentCall_IsValid(PersistentCall* self);
    BaseInvokableCall* PersistentCall_Bind(PersistentCall* self, VeltoEventBase* event);
    BaseInvokableCall* PersistentCall_BindObjectArgument(VeltoEngine::Object* target, managed::Method* method, ArgumentCache* arguments);

    class PersistentCallGroup : public managed::Object
    {
    public:
        managed::ListObject* m_ListenerRecords;  // List<PersistentCall>
    };
    void PersistentCallGroup_BindAll(PersistentCallGroup* self, InvokableCallList* calls, VeltoEventBase* event);

    class VeltoEventBase : public managed::Object
    {
    public:
        InvokableCallList* m_Calls;
        PersistentCallGroup* m_StoredListeners;
        managed::String* m_EventTypeName;
        bool m_CallsDirty;
        managed::Array* m_InvokeArray;  // the typed events' cached argument array (not serialized)

        virtual managed::Method* FindEventMethod(managed::String* name, managed::Object* target);
        virtual BaseInvokableCall* CreateCall(managed::Object* target, managed::Method* method);
    };
    void VeltoEventBase_ctor(VeltoEventBase* self);
    void VeltoEventBase_OnAfterDeserialize(VeltoEventBase* self);
    void VeltoEventBase_AddRuntimeCall(VeltoEventBase* self, BaseInvokableCall* call);
    void VeltoEventBase_RemoveRuntimeCalls(VeltoEventBase* self, managed::Object* target, managed::Method* method);
    void VeltoEventBase_RemoveAllListeners(VeltoEventBase* self);
    managed::ListObject* VeltoEventBase_PrepareCalls(VeltoEventBase* self);
    managed::Method* VeltoEventBase_FindPersistentMethod(VeltoEventBase* self, PersistentCall* call);
    managed::Method* VeltoEventBase_FindMethodForMode(VeltoEventBase* self, managed::String* name, managed::Object* target, int32_t mode,
                                                      managed::Class* argumentType);
    // Instance methods only (public and non-public), searched from the target's class up to (not
    // including) System.Object; a match counts only when each requested type and the parameter's
    // type agree on being primitive. A null target raises NullReferenceException.
    managed::Method* VeltoEventBase_FindBindableMethod(managed::Object* target, const char* name, managed::Class* const* types, int count);

    // The parameterless event.
    class VeltoEvent : public VeltoEventBase
    {
    public:
        managed::Method* FindEventMethod(managed::String* name, managed::Object* target) override;
        BaseInvokableCall* CreateCall(managed::Object* target, managed::Method* method) override;
    };
    void VeltoEvent_AddListener(VeltoEvent* self, managed::Delegate* listener);
    void VeltoEvent_RemoveListener(VeltoEvent* self, managed::Delegate* listener);
    void VeltoEvent_Invoke(VeltoEvent* self);

    // VeltoEvent<T0>.
    class VeltoEvent1 : public VeltoEventBase
    {
    public:
        managed::Method* FindEventMethod(managed::String* name, managed::Object* target) override;
        BaseInvokableCall* CreateCall(managed::Object* target, managed::Method* method) override;
    };
    void VeltoEvent1_AddListener(VeltoEvent1* self, managed::Delegate* listener);
    void VeltoEvent1_RemoveListener(VeltoEvent1* self, managed::Delegate* listener);
    void VeltoEvent1_Invoke(VeltoEvent1* self, void* argument);
    template <class T>
    void VeltoEvent1_InvokeWith(VeltoEvent1* self, T value)
    {
        if constexpr (std::is_pointer_v<T>)
            VeltoEvent1_Invoke(self, value);
        else
            VeltoEvent1_Invoke(self, &value);
    }

    // VeltoEvent<T0, T1>, <T0, T1, T2> and <T0, T1, T2, T3>: persistent calls bind to methods taking
    // their argument types; only the two-argument event is raised.
    class VeltoEventN : public VeltoEventBase
    {
    public:
        managed::Method* FindEventMethod(managed::String* name, managed::Object* target) override;
        BaseInvokableCall* CreateCall(managed::Object* target, managed::Method* method) override;
    };
    // Each argument: the address of a value-type value, the reference itself otherwise.
    void VeltoEvent2_Invoke(VeltoEventN* self, void* argument0, void* argument1);

    // The classes, once the core module is declared: the parameterless delegate and event, and the
    // generic definitions (inflate them with ClassInflate).
    managed::Class* VeltoActionClass();
    managed::Class* VeltoAction1Definition();
    managed::Class* VeltoEventClass();
    managed::Class* VeltoEvent1Definition();
    managed::Class* InvokableCall1Definition();
    managed::Class* CachedInvokableCall1Definition();
    managed::Class* PersistentCallClass();
    // arity 2 to 4: the generic definitions of the multi-argument families.
    managed::Class* VeltoActionDefinition(int arity);
    managed::Class* InvokableCallDefinition(int arity);
    managed::Class* VeltoEventDefinition(int arity);
}

void DeclareEventClasses(managed::Image* image);
