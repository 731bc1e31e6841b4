#include "GameScripts/Play/Damage/ShockwaveField.h"

#include <algorithm>
#include <string>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Damage/DamageRules.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    namespace gd = GameDamage;
    using ve::Transform;
    using ve::Vector3;

    ve::GameObject* FieldVisualRoot(ShockwaveField* self)
    {
        if (!pm::Exists(self->growingPart))
            return nullptr;
        Transform* parent = ve::Transform_get_parent(self->growingPart);
        return pm::Exists(parent) ? ve::Component_get_gameObject(parent) : nullptr;
    }

    Vector3 FieldLerp(Vector3 a, Vector3 b, float t) { return gd::Add(a, gd::Scale(gd::Sub(b, a), t)); }

    managed::Iterator FieldGrow(ShockwaveField* self)
    {
        if (pm::Exists(self->mover))
            ve::GameObject_SetActive(ve::Component_get_gameObject(self->mover), true);
        float t = 0.0f;
        while (t < 1.0f)
        {
            t = self->growDuration > 0.0f ? t + gd::Delta() / self->growDuration : 1.0f;
            const float clamped = std::min(t, 1.0f);
            // The last step lands on the end scale itself, not on a rounded blend.
            if (pm::Exists(self->growingPart))
                ve::Transform_set_localScale(self->growingPart, clamped >= 1.0f ? self->endScale : FieldLerp(self->startScale, self->endScale, clamped));
            co_yield ve::NewWaitForEndOfFrame();
        }
        co_yield ve::NewWaitForSeconds(gd::kShockwaveHoldSeconds);
        if (ve::GameObject* root = FieldVisualRoot(self))
            ve::GameObject_SetActive(root, false);
        if (pm::Exists(self->mover))
            ve::GameObject_SetActive(ve::Component_get_gameObject(self->mover), false);
        ve::GameObject_SetActive(ve::Component_get_gameObject(self), false);
    }
}

void ShockwaveField_ctor(ShockwaveField* self)
{
    self->growDuration = 5.0f;
    self->startScale = Vector3{1.0f, 1.0f, 1.0f};
    self->endScale = Vector3{15.0f, 15.0f, 15.0f};
    self->shot = NewShotInfo();
}

void ShockwaveField_Launch(ShockwaveField* self)
{
    if (ve::GameObject* root = FieldVisualRoot(self))
        ve::GameObject_SetActive(root, true);
    (void)ve::MonoBehaviour_StartCoroutine(self, ShockwaveField_GrowRoutine(self));
    GameDirector* director = GameDirector_Find();
    if (director != nullptr)
        if (PlayerController* player = ve::CastAs<PlayerController>(director->player); pm::Exists(player))
            PlayerController_TriggerAllAnimators(player);
    if (!pm::Exists(self->mover))
        return;
    if (!gd::IsZero(self->startPosition))
        ve::Transform_set_position(self->mover, self->startPosition);
    else
        self->startPosition = ve::Transform_get_position(self->mover);
}

void ShockwaveField_SetShot(ShockwaveField* self, ShotInfo* shot) { self->shot = shot; }
Transform* ShockwaveField_GetTransform(ShockwaveField* self) { return ve::Component_get_transform(self); }
ShotInfo* ShockwaveField_GetShot(ShockwaveField* self) { return self->shot; }

void ShockwaveField_OnFieldEnter(ShockwaveField* self, ve::Collider* other)
{
    if (!pm::Exists(other))
        return;
    const std::string name = gd::NameOf(other);
    LogTool_LogPlain(std::string(gd::kShockwaveEnterText) + name);
    Enemy* enemy = ve::Component_GetComponent<Enemy>(other);
    if (!pm::Exists(enemy))
        enemy = ve::Component_GetComponentInParent<Enemy>(other);
    if (pm::Exists(enemy))
    {
        (void)Actor_CallOnHit(enemy, self, true);
        return;
    }
    Transform* parent = ve::Transform_get_parent(ve::Component_get_transform(other));
    const std::string parentName = pm::Exists(parent) ? gd::NameOf(parent) : std::string();
    if (pm::Exists(parent))
    {
        PlayerController* player = ve::Component_GetComponentInParent<PlayerController>(other);
        if (pm::Exists(player))
            PlayerController_Celebrate(player);
        else
            LogTool_Log(std::string(gd::kShockwaveStrayText) + name + gd::kShockwaveParentText + parentName, 5, 12);
    }
    LogTool_Log(std::string(gd::kShockwaveEnterText) + name + (parentName.empty() ? std::string() : gd::kShockwaveParentText + parentName), 5, 12);
}

void ShockwaveField_Update(ShockwaveField* self)
{
    if (pm::Exists(self->mover))
        ve::Transform_Translate(self->mover, Vector3{0.0f, 0.0f, -gd::Delta() * gd::WorldSpeed()}, int32_t(ve::Space::World));
}

managed::Object* ShockwaveField_GrowRoutine(ShockwaveField* self) { return FieldGrow(self).Get(); }

void ShockwaveRelay_OnTriggerEnter(ShockwaveRelay* self, ve::Collider* other)
{
    if (pm::Exists(self->owner))
        ShockwaveField_OnFieldEnter(self->owner, other);
}

void DeclareShockwaveFieldClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    auto field = DeclareClass<ShockwaveField>(image, "", "ShockwaveField", ClassOf<ve::MonoBehaviour>());
    field.Implements(IDamageSourceClass());
    field.Field("growDuration", &ShockwaveField::growDuration);
    field.Field("startScale", &ShockwaveField::startScale);
    field.Field("endScale", &ShockwaveField::endScale);
    field.Field("growingPart", &ShockwaveField::growingPart);
    field.Field("shot", &ShockwaveField::shot);
    field.Field("mover", &ShockwaveField::mover);
    field.Field("startPosition", &ShockwaveField::startPosition);
    field.InstanceMethod<&ShockwaveField_ctor>(".ctor");
    field.InstanceMethod<&ShockwaveField_Launch>("Launch", kVirtual);
    field.InstanceMethod<&ShockwaveField_SetShot>("SetShot", kVirtual);
    field.InstanceMethod<&ShockwaveField_GetTransform>("GetTransform", kVirtual);
    field.InstanceMethod<&ShockwaveField_GetShot>("GetShot", kVirtual);
    field.InstanceMethod<&ShockwaveField_OnFieldEnter>("OnFieldEnter");
    field.InstanceMethod<&ShockwaveField_Update>("Update", kMethodPrivate);
    field.InstanceMethod<&ShockwaveField_GrowRoutine>("GrowRoutine").Returns(enumerator);

    auto relay = DeclareClass<ShockwaveRelay>(image, "", "ShockwaveRelay", ClassOf<ve::MonoBehaviour>());
    relay.Field("owner", &ShockwaveRelay::owner);
    relay.InstanceMethod<&ShockwaveRelay_OnTriggerEnter>("OnTriggerEnter", kMethodPrivate);
}
