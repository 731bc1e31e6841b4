#include "Modules/Physics/PhysicsScripting.h"

#include <cstring>

#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/PhysicsModuleInterface.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
    VeltoEngine::Vector3 ToManaged(const Vector3f& value) { return VeltoEngine::Vector3{value.x, value.y, value.z}; }
}

managed::Object* CreateScriptingCollision(const CollisionReport& report)
{
    PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
    if (classes == nullptr || classes->collision == nullptr || classes->contactPoint == nullptr)
        return nullptr;
    const bool first = report.side == 0;
    const int other = first ? 1 : 0;
    const float normalSign = first ? 1.0f : -1.0f;

    const size_t count = report.contacts.size();
    ScriptingArrayPtr contacts = ScriptingArrayNew(classes->contactPoint, sizeof(VeltoEngine::ContactPoint), count);
    for (size_t i = 0; i < count; ++i)
    {
        const ContactReportPoint& point = report.contacts[i];
        Collider* self = first ? point.collider0 : point.collider1;
        Collider* otherCollider = first ? point.collider1 : point.collider0;
        VeltoEngine::ContactPoint contact{};
        contact.m_Point = ToManaged(point.point);
        contact.m_Normal = ToManaged(point.normal * normalSign);
        contact.m_ThisColliderInstanceID = self != nullptr ? self->GetInstanceID() : 0;
        contact.m_OtherColliderInstanceID = otherCollider != nullptr ? otherCollider->GetInstanceID() : 0;
        contact.m_Separation = point.separation;
        std::memcpy(ScriptingArrayElementAddress(contacts, i, sizeof(contact)), &contact, sizeof(contact));
    }

    auto* collision = static_cast<VeltoEngine::Collision*>(ScriptingObjectNew(classes->collision));
    if (collision == nullptr)
        return nullptr;
    collision->m_Impulse = ToManaged(report.impulse);
    collision->m_RelativeVelocity = ToManaged(first ? -report.relativeVelocity : report.relativeVelocity);
    collision->m_Rigidbody = static_cast<VeltoEngine::Rigidbody*>(GetOrCreateScriptingWrapper(report.userObjects[other]));
    collision->m_Collider = static_cast<VeltoEngine::Collider*>(GetOrCreateScriptingWrapper(report.colliders[other]));
    collision->m_Contacts = contacts;
    return collision;
}

namespace
{
    class PhysicsModuleInterface final : public IPhysics
    {
    public:
        managed::Object* CreateCollision(const CollisionReport& report) override { return CreateScriptingCollision(report); }
        bool GetRigidbodyVelocity(Object& body, float velocity[3]) override
        {
            if (!body.Is(TYPEOF(Rigidbody)))
                return false;
            const Vector3f v = static_cast<Rigidbody&>(body).GetVelocity();
            velocity[0] = v.x, velocity[1] = v.y, velocity[2] = v.z;
            return true;
        }
    };
    PhysicsModuleInterface g_PhysicsModuleInterface;

    // The component calls of the managed physics API.
    bool Collider_Get_Enabled(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Collider>(self).GetEnabled(); }
    void Collider_Set_Enabled(ScriptingObjectPtr self, bool value) { ScriptingObjectToNativeOrThrow<Collider>(self).SetEnabled(value); }
    ScriptingObjectPtr Collider_Get_AttachedRigidbody(ScriptingObjectPtr self)
    {
        return GetOrCreateScriptingWrapper(ScriptingObjectToNativeOrThrow<Collider>(self).GetRigidbody());
    }
    void Rigidbody_Set_Velocity(ScriptingObjectPtr self, const void* value)
    {
        ScriptingObjectToNativeOrThrow<Rigidbody>(self).SetVelocity(ValueIn<Vector3f>(value));
    }
    bool Rigidbody_Get_IsKinematic(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Rigidbody>(self).GetIsKinematic(); }
    void Rigidbody_Set_IsKinematic(ScriptingObjectPtr self, bool value) { ScriptingObjectToNativeOrThrow<Rigidbody>(self).SetIsKinematic(value); }

    void RegisterPhysicsInternalCalls()
    {
        RegisterInternalCallFunction("VeltoEngine.Collider::get_enabled", &Collider_Get_Enabled);
        RegisterInternalCallFunction("VeltoEngine.Collider::set_enabled", &Collider_Set_Enabled);
        RegisterInternalCallFunction("VeltoEngine.Collider::get_attachedRigidbody", &Collider_Get_AttachedRigidbody);
        RegisterInternalCallFunction("VeltoEngine.Rigidbody::INTERNAL_set_velocity", &Rigidbody_Set_Velocity);
        RegisterInternalCallFunction("VeltoEngine.Rigidbody::get_isKinematic", &Rigidbody_Get_IsKinematic);
        RegisterInternalCallFunction("VeltoEngine.Rigidbody::set_isKinematic", &Rigidbody_Set_IsKinematic);
    }
    InternalCallRegistration s_PhysicsInternalCalls(&RegisterPhysicsInternalCalls);
}

void InstallPhysicsModuleInterface()
{
    RegisterPhysicsModuleImage();
    SetIPhysics(&g_PhysicsModuleInterface);
}

void RemovePhysicsModuleInterface()
{
    if (GetIPhysics() == &g_PhysicsModuleInterface)
        SetIPhysics(nullptr);
}
