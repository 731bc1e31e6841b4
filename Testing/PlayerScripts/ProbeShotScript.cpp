/*
 * Declares a pooled projectile that logs its launch and then flies straight ahead, while a counter
 * shared by all instances tells how many are in flight. A caller takes or sets the shot record,
 * then calls Launch, which logs position, damage and shooter and sets the flying flag. Update
 * moves the object only while that flag is set, and disabling the object ends the flight. Reuse
 * from the pool relies on OnEnable and OnDisable clearing the flag.
 */
#include "Testing/PlayerScripts/ProbeShotScript.h"

#include <cstdio>
#include <string>

#include "GameScripts/Play/Actors/Actor.h"
#include "GameScripts/Play/Pool/SpawnedObject.h"
#include "GameScripts/Play/Weapons/WeaponLinks.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        namespace ve = VeltoEngine;

        // Rises when flying turns true in Launch and falls in OnDisable, so each flight is counted
        // once.
        int32_t g_ProbeShotsInFlight = 0;

        class ProbeShot : public SpawnedObject
        {
        public:
            ShotInfo* shot;
            bool flying;
        };

        void ProbeShotCtor(ProbeShot* self)
        {
            // The base constructor runs first, so the lifetime assigned next is the one that
            // stands.
            SpawnedObject_ctor(self);
            self->lifetime = kProbeShotLifetime;
        }

        // A copy out of the pool carries no record of its own until a gun asks for it.
        ShotInfo* ProbeShotGetShot(ProbeShot* self)
        {
            if (self->shot == nullptr)
            {
                // The new record is kept, so later calls return the same one with the caller's
                // changes, until SetShot replaces it.
                self->shot = NewShotInfo();
                self->shot->speed = kProbeShotSpeed;
                self->shot->damage = kProbeShotDamage;
                self->shot->lifetime = kProbeShotLifetime;
            }
            return self->shot;
        }
        void ProbeShotSetShot(ProbeShot* self, ShotInfo* shot) { self->shot = shot; }
        ve::Transform* ProbeShotGetTransform(ProbeShot* self) { return ve::Component_get_transform(self); }

        // Gives "-" when there is no transform or no name text; otherwise the name is copied
        // before the runtime's text is freed.
        std::string ProbeShotName(ve::Transform* transform)
        {
            if (!ve::Object_op_Implicit(transform))
                return "-";
            char* utf8 = managed::StringToUtf8(ve::Object_get_name(ve::Component_get_gameObject(transform)));
            std::string name = utf8 != nullptr ? utf8 : "-";
            managed::FreeText(utf8);
            return name;
        }

        void ProbeShotLaunch(ProbeShot* self)
        {
            ShotInfo* shot = ProbeShotGetShot(self);
            // A second Launch without a disable in between logs again but isn't counted again.
            if (!self->flying)
                ++g_ProbeShotsInFlight;
            self->flying = true;
            const ve::Vector3 at = ve::Transform_get_position(ve::Component_get_transform(self));
            char line[192];
            // snprintf cuts the line to the buffer, so a very long shooter name is shortened and
            // can't overrun it.
            std::snprintf(line, sizeof line, "%s%.2f %.2f %.2f damage %.1f shooter %s", kProbeShotLaunchText, double(at.x), double(at.y), double(at.z),
                          double(shot->damage), ProbeShotName(shot->shooter).c_str());
            ve::Debug_Log(managed::StringNew(line));
        }

        void ProbeShotOnEnable(ProbeShot* self)
        {
            SpawnedObject_OnEnable(self);
            // An enabled instance stays put until Launch is called.
            self->flying = false;
        }

        void ProbeShotOnDisable(ProbeShot* self)
        {
            // An instance disabled before any Launch was never counted, so it must not lower the
            // count.
            if (self->flying)
                --g_ProbeShotsInFlight;
            self->flying = false;
        }

        void ProbeShotUpdate(ProbeShot* self)
        {
            SpawnedObject_Update(self);
            if (!self->flying)
                return;
            // Reads the field directly, so no record is created here. A null record or a speed of
            // zero or less falls back to kProbeShotSpeed. With speed 10 and a delta of 0.02, the
            // step is 0.2 along the object's own z axis.
            const float speed = self->shot != nullptr && self->shot->speed > 0.0f ? self->shot->speed : kProbeShotSpeed;
            ve::Transform_Translate(ve::Component_get_transform(self), ve::Vector3{0.0f, 0.0f, speed * WeaponLinks::GameDelta()}, int32_t(ve::Space::Self));
        }
    }

    int32_t ProbeShotsInFlight() { return g_ProbeShotsInFlight; }

    void DeclareProbeShotScript(managed::Image* image)
    {
        using namespace managed;
        constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
        auto probe = DeclareClass<ProbeShot>(image, "PlayerTests", kProbeShotClass, ClassOf<SpawnedObject>());
        probe.Implements(IDamageSourceClass());
        probe.Field("shot", &ProbeShot::shot, kFieldPrivate);
        probe.Field("flying", &ProbeShot::flying, kFieldPrivate);
        probe.InstanceMethod<&ProbeShotCtor>(".ctor");
        // OnEnable and Update call the SpawnedObject versions themselves, so the base behaviour is
        // kept.
        probe.InstanceMethod<&ProbeShotOnEnable>("OnEnable", kVirtual);
        probe.InstanceMethod<&ProbeShotUpdate>("Update", kVirtual);
        probe.InstanceMethod<&ProbeShotOnDisable>("OnDisable", kMethodPrivate);
        probe.InstanceMethod<&ProbeShotLaunch>("Launch", kVirtual);
        probe.InstanceMethod<&ProbeShotSetShot>("SetShot", kVirtual);
        probe.InstanceMethod<&ProbeShotGetTransform>("GetTransform", kVirtual);
        probe.InstanceMethod<&ProbeShotGetShot>("GetShot", kVirtual);
    }
}
