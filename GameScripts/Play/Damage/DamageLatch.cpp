#include "GameScripts/Play/Damage/DamageLatch.h"

#include <string>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Damage/DamageRules.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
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

    bool LatchTargetGone(Enemy* target)
    {
        return !pm::Exists(target) || !ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(target)) || target->stats == nullptr ||
               target->stats->health <= 0;
    }

    managed::Iterator LatchLoop(DamageLatch* self)
    {
        // The lifetime is read once, on the first resume.
        const float lifetime = self->lifetime;
        for (;;)
        {
            if (!(lifetime > 0.0f) || LatchTargetGone(self->target))
            {
                Actor_CallDespawn(self);
                co_return;
            }
            if (pm::Exists(self->anchor))
                ve::Transform_set_localPosition(self->anchor, Vector3{0.0f, 0.0f, 0.0f});
            if (pm::Exists(self->follower))
                ve::Transform_set_position(self->follower, ve::Transform_get_position(ve::Component_get_transform(self->target)));
            if (gd::TimeScale() > 0.0f && self->shot != nullptr)
            {
                self->shot->damage = self->damagePerSecond * gd::Delta();
                (void)Actor_CallOnHit(self->target, self, false);
            }
            co_yield ve::NewWaitForEndOfFrame();
        }
    }
}

void DamageLatch_ctor(DamageLatch* self)
{
    Actor_ctor(self);
    self->damagePerSecond = gd::kLatchDamagePerSecond;
    self->shot = NewShotInfo();
}

void DamageLatch_OnEnable(DamageLatch* self)
{
    Actor_OnEnable(self);
    if (pm::Exists(self->anchor))
        ve::Transform_set_localPosition(self->anchor, Vector3{0.0f, 0.0f, 0.0f});
    if (pm::Exists(self->follower))
        ve::Transform_set_localPosition(self->follower, Vector3{0.0f, 0.0f, 0.0f});
}

void DamageLatch_OnContact(DamageLatch* self, ve::Collider* other)
{
    if (!pm::Exists(other))
        return;
    const std::string otherName = gd::NameOf(other);
    LogTool_LogPlain(otherName + gd::kLatchContactText);
    Enemy* enemy = ve::Component_GetComponent<Enemy>(other);
    if (!pm::Exists(enemy))
        enemy = ve::Component_GetComponentInParent<Enemy>(other);
    if (!pm::Exists(enemy))
    {
        std::string text = gd::kLatchNoEnemyText + otherName;
        if (Transform* parent = ve::Transform_get_parent(ve::Component_get_transform(other)); pm::Exists(parent))
            text += std::string("; ") + gd::kLatchParentText + gd::NameOf(parent);
        LogTool_Log(text, 5, 12);
        return;
    }
    if (!pm::Exists(self->poolPrefab))
    {
        LogTool_Log(std::string(gd::kLatchNoPrefabText), 4, 12);
        return;
    }
    LogTool_Log(std::string(gd::kLatchTouchText) + otherName + " / " + gd::NameOf(enemy), 4, 12);
    Transform* own = ve::Component_get_transform(self);
    PrefabPool* pool = PrefabPoolInstance();
    Transform* copy =
        pool != nullptr ? PrefabPool_SpawnUnder(pool, self->poolPrefab, ve::Transform_get_position(own), ve::Transform_get_rotation(own), own) : nullptr;
    if (!pm::Exists(copy))
    {
        LogTool_Log(std::string(gd::kLatchNoCopyText), 4, 12);
        return;
    }
    DamageLatch* latch = ve::Component_GetComponent<DamageLatch>(copy);
    if (!pm::Exists(latch))
    {
        LogTool_Log(std::string(gd::kLatchNoComponentText), 4, 12);
        return;
    }
    LogTool_Log(std::string(gd::kLatchAttachText) + gd::NameOf(enemy), 1, 12);
    DamageLatch_AttachTo(latch, enemy);
}

void DamageLatch_OnTriggerEnter(DamageLatch* self, ve::Collider* other) { DamageLatch_OnContact(self, other); }

void DamageLatch_AttachTo(DamageLatch* self, Enemy* enemy)
{
    self->target = enemy;
    if (pm::Exists(self->follower) && pm::Exists(enemy))
        ve::Transform_set_position(self->follower, ve::Transform_get_position(ve::Component_get_transform(enemy)));
    (void)ve::MonoBehaviour_StartCoroutine(self, DamageLatch_LatchRoutine(self));
}

managed::Object* DamageLatch_LatchRoutine(DamageLatch* self) { return LatchLoop(self).Get(); }
void DamageLatch_Launch(DamageLatch* self) { (void)self; }
void DamageLatch_SetShot(DamageLatch* self, ShotInfo* shot) { self->shot = shot; }
Transform* DamageLatch_GetTransform(DamageLatch* self) { return ve::Component_get_transform(self); }
ShotInfo* DamageLatch_GetShot(DamageLatch* self) { return self->shot; }

void DeclareDamageLatchClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    auto latch = DeclareClass<DamageLatch>(image, "", "DamageLatch", ClassOf<Actor>());
    latch.Implements(IDamageSourceClass());
    latch.Field("follower", &DamageLatch::follower);
    latch.Field("anchor", &DamageLatch::anchor);
    latch.Field("target", &DamageLatch::target, kState);
    latch.Field("damagePerSecond", &DamageLatch::damagePerSecond);
    latch.Field("shot", &DamageLatch::shot);
    latch.InstanceMethod<&DamageLatch_ctor>(".ctor");
    latch.InstanceMethod<&DamageLatch_OnEnable>("OnEnable", kVirtual);
    latch.InstanceMethod<&DamageLatch_OnContact>("OnContact");
    latch.InstanceMethod<&DamageLatch_OnTriggerEnter>("OnTriggerEnter", kMethodPrivate);
    latch.InstanceMethod<&DamageLatch_AttachTo>("AttachTo");
    latch.InstanceMethod<&DamageLatch_LatchRoutine>("LatchRoutine").Returns(enumerator);
    latch.InstanceMethod<&DamageLatch_Launch>("Launch", kVirtual);
    latch.InstanceMethod<&DamageLatch_SetShot>("SetShot", kVirtual);
    latch.InstanceMethod<&DamageLatch_GetTransform>("GetTransform", kVirtual);
    latch.InstanceMethod<&DamageLatch_GetShot>("GetShot", kVirtual);
}
