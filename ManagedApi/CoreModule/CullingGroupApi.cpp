/*
 * Carries culling state changes from the engine to a managed callback and ties the engine's group
 * to a managed object's lifetime. After a cull the engine enters CullingGroup_SendEvents, which
 * runs the group's delegate once per record. Dispose releases the group directly, while a group
 * collected with m_Ptr still set is released through its finaliser.
 */
#include "ManagedApi/CoreModule/CullingGroupApi.h"

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // Null until DeclareCullingGroupClasses has run.
        managed::Class* g_StateChangedClass = nullptr;

        // The finaliser's thread reports an undisposed group; the engine frees it on the main thread.
        void CullingGroupFinalizerFailure(CullingGroup* self)
        {
            static managed::InternalCallSlot slot{"VeltoEngine.CullingGroup::FinalizerFailure()"};
            managed::CallInternalOnMainThread(slot, static_cast<managed::Object*>(self));
        }

        void CullingGroupFinalize(CullingGroup* self)
        {
            if (self->m_Ptr != nullptr)
                CullingGroupFinalizerFailure(self);
        }
    }

    void CullingGroup_Dispose(CullingGroup* self)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.CullingGroup::Dispose()"};
        managed::CallInternal<void(managed::Object*)>(slot, self);
    }

    void CullingGroup_SendEvents(CullingGroup* group, void* events, int32_t count)
    {
        if (group == nullptr)
            managed::RaiseNullReference("The culling group is null.");
        if (group->m_OnStateChanged == nullptr || count < 1)
            return;
        // Six bytes of fields round up to eight for the int32_t's alignment, so record 2 starts 16
        // bytes in.
        auto* records = static_cast<CullingGroupEvent*>(events);
        for (int32_t i = 0; i < count; ++i)
        {
            // With three events and a callback that clears the field during the first, event 0 is
            // delivered and the second pass raises; if it swaps the delegate instead, event 1 goes
            // to the new one.
            auto* callback = static_cast<managed::Delegate*>(group->m_OnStateChanged);
            if (callback == nullptr)
                managed::RaiseNullReference("The culling group's state-change callback was cleared.");
            // The delegate takes a value-type argument by address; the local copy keeps the
            // callback away from the engine's own buffer.
            CullingGroupEvent record = records[i];
            void* args[] = {&record};
            managed::Object* exception = nullptr;
            (void)managed::DelegateInvoke(callback, args, &exception);
            // The first exception ends the loop, so later events of the batch aren't delivered.
            if (exception != nullptr)
                managed::RaiseException(exception);
        }
    }

    managed::Class* CullingGroup_StateChangedClass() { return g_StateChangedClass; }
}

void DeclareCullingGroupClasses(managed::Image* image)
{
    using namespace managed;
    using VeltoEngine::CullingGroup;
    using VeltoEngine::CullingGroupEvent;
    // Order matters: the delegate takes the event record and is nested in the group, so both come
    // before it, and the m_OnStateChanged field needs the finished delegate class.
    auto record = DeclareValueType<CullingGroupEvent>(image, "VeltoEngine", "CullingGroupEvent");
    record.Field("m_Index", &CullingGroupEvent::m_Index, kFieldPrivate);
    record.Field("m_PrevState", &CullingGroupEvent::m_PrevState, kFieldPrivate);
    record.Field("m_ThisState", &CullingGroupEvent::m_ThisState, kFieldPrivate);

    auto group = DeclareClass<CullingGroup>(image, "VeltoEngine", "CullingGroup", GetCoreClass("System", "Object"), kClassPublic | kClassSealed);
    VeltoEngine::g_StateChangedClass = DeclareDelegateClass(image, "VeltoEngine", "StateChanged", 0, {TypeRef{record.Get()}},
                                                            TypeRef{GetCoreClass("System", "Void")}, group.Get());
    group.Field("m_Ptr", &CullingGroup::m_Ptr, kFieldPrivate);
    group.FieldOf("m_OnStateChanged", &CullingGroup::m_OnStateChanged, TypeRef{VeltoEngine::g_StateChangedClass}, kFieldPrivate);
    group.InstanceMethod<&VeltoEngine::CullingGroup_Dispose>("Dispose");
    group.InstanceMethod<&VeltoEngine::CullingGroupFinalize>("Finalize", kMethodPrivate | kMethodVirtual);
    group.InstanceMethod<&VeltoEngine::CullingGroupFinalizerFailure>("FinalizerFailure", kMethodPrivate);
    group.Method<&VeltoEngine::CullingGroup_SendEvents>("SendEvents", kMethodPrivate);
}
