/*
 * Shows an enemy's flight state and hits, and holds three small components beside it.
 * FlightEffects gathers its emitters and one material in Awake; OnEnable and the flash coroutine
 * then tint that material and put it on the listed renderers, while SetFlying swaps the flying set
 * against the ground set. EnemyGunEvents sets single guns of a weapon firing, PlayerTriggerZone
 * starts the boss phase when the player enters, and ArrowKeySpinner turns a body by key and passes
 * its spin to a shader. Missing objects are mostly skipped, some with a log line.
 */
#include "GameScripts/Play/Enemies/FlightEffects.h"

#include <string>
#include <vector>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    namespace ge = GameEnemies;

    std::string FxName(ve::Component* component)
    {
        // The UTF-8 buffer has to go back through FreeText, so the text is copied into a
        // std::string first. A null buffer gives an empty name.
        char* utf8 = managed::StringToUtf8(ve::Object_get_name(ve::Component_get_gameObject(component)));
        std::string text(utf8 != nullptr ? utf8 : "");
        managed::FreeText(utf8);
        return text;
    }

    // Flattens the particle systems found under all the objects into one managed array: two
    // objects with 2 and 3 systems give 5 entries. If one listed object sits below another, its
    // systems appear twice, which does no harm because FxEmit only sets a flag.
    managed::Array* FxCollect(managed::Array* objects)
    {
        std::vector<ve::ParticleSystem*> found;
        for (size_t i = 0; i < managed::ArrayGetLengthOrZero(objects); ++i)
        {
            auto* object = pm::RefAt<ve::GameObject>(objects, i);
            if (!pm::Exists(object))
                continue;
            managed::Array* systems = ve::GameObject_GetComponentsInChildren<ve::ParticleSystem>(object, true);
            for (size_t j = 0; j < managed::ArrayGetLengthOrZero(systems); ++j)
                found.push_back(pm::RefAt<ve::ParticleSystem>(systems, j));
        }
        // The length of a managed array is fixed when it is created, hence the count through a
        // vector first.
        managed::Array* result = managed::ArrayNew(managed::ClassOf<ve::ParticleSystem>(), found.size());
        for (size_t i = 0; i < found.size(); ++i)
            managed::ArraySetRef(result, i, found[i]);
        return result;
    }

    void FxEmit(managed::Array* emitters, bool on)
    {
        for (size_t i = 0; i < managed::ArrayGetLengthOrZero(emitters); ++i)
            if (auto* system = pm::RefAt<ve::ParticleSystem>(emitters, i); pm::Exists(system))
            {
                // The module is a small handle on its system, so setting the flag through this
                // local variable acts on the system itself. Particles already in the air live on
                // after emission stops.
                ve::ParticleSystem_EmissionModule emission = ve::ParticleSystem_get_emission(system);
                ve::EmissionModule_set_enabled(&emission, on);
            }
    }
    void FxActivate(managed::Array* objects, bool on)
    {
        for (size_t i = 0; i < managed::ArrayGetLengthOrZero(objects); ++i)
            if (auto* object = pm::RefAt<ve::GameObject>(objects, i); pm::Exists(object))
                ve::GameObject_SetActive(object, on);
    }

    // Callers must have checked flashMaterial, as OnEnable and FxFlash do. The renderers share
    // this one material, so a single colour change tints them together.
    void FxApply(FlightEffects* self, ve::Color color)
    {
        ve::Material_set_color(self->flashMaterial, color);
        // Assigned again on every call, so a renderer whose material was swapped in between gets
        // the shared one back.
        for (size_t i = 0; i < managed::ArrayGetLengthOrZero(self->renderers); ++i)
            if (auto* renderer = pm::RefAt<ve::Renderer>(self->renderers, i); pm::Exists(renderer))
                ve::Renderer_set_material(renderer, self->flashMaterial);
    }

    managed::Iterator FxFlash(FlightEffects* self, ve::Color flash)
    {
        // Awake leaves the material unset when there is no first renderer; the flash then ends
        // before it draws anything.
        if (!pm::Exists(self->flashMaterial))
            co_return;
        // Each direction takes half of flashTime, which must be above zero because it is divided
        // by. With flashTime 0.5 the rate is 4 per second; at 0.0625 s a frame t grows by 0.25,
        // giving four frames up to the flash colour and four back.
        const float rate = 1.0f / (self->flashTime * 0.5f);
        float t = 0.0f;
        while (t < 1.0f)
        {
            // Timed by the engine's frame delta, not by the TimeScaler that Update prefers for the
            // spinners.
            t += ve::Time_get_deltaTime() * rate;
            FxApply(self, ve::Color_Lerp(self->baseColor, flash, t));
            co_yield ve::NewWaitForEndOfFrame();
        }
        t = 0.0f;
        for (;;)
        {
            t += ve::Time_get_deltaTime() * rate;
            FxApply(self, ve::Color_Lerp(flash, self->baseColor, t));
            co_yield ve::NewWaitForEndOfFrame();
            // Tested after the yield, so the step that reaches the base colour is applied and gets
            // its frame before the routine ends.
            if (t >= 1.0f)
                co_return;
        }
    }

    // A missing weapon is passed over silently, whereas a weapon without the wanted gun is logged.
    // Only the upper end of the index is tested, so callers must not pass a negative one; the four
    // events use 0 and 1.
    void FxPull(EnemyGunEvents* self, bool secondary, int32_t index)
    {
        if (!pm::Exists(self->weapon))
            return;
        managed::ListObject* list = secondary ? self->weapon->secondaryGuns : self->weapon->guns;
        WeaponGun* gun = index < pm::Count(list) ? pm::At<WeaponGun*>(list, index) : nullptr;
        if (!pm::Exists(gun))
        {
            LogTool_Log(std::string(ge::kMissingGunText) + (secondary ? "secondary " : "") + std::to_string(index) + " on " + FxName(self), 4, 12);
            return;
        }
        // Only ever switches firing on; nothing in this component switches it off again.
        WeaponGun_SetFiring(gun, true);
    }

    // The spinner's property id, computed once for the class.
    int32_t SpinPropertyId()
    {
        // Set at the first call instead of at program load, because it needs a managed string.
        static int32_t s_Id = ve::Shader_PropertyToID(managed::StringNew(ge::kSpinProperty));
        return s_Id;
    }
}

void FlightEffects_OnDestroy(FlightEffects* self)
{
    // As for the enemy: the engine stops the flash; its handle must not keep the routine's record.
    self->flashRoutine = nullptr;
}

void FlightEffects_ctor(FlightEffects* self)
{
    // The lists start empty instead of null, though the loops here accept both, since they count
    // with ArrayGetLengthOrZero.
    self->flyingObjects = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), 0);
    self->groundObjects = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), 0);
    self->spinners = managed::ArrayNew(managed::ClassOf<ve::Transform>(), 0);
    self->renderers = managed::ArrayNew(managed::ClassOf<ve::Renderer>(), 0);
    self->flashTime = ge::kDefaultFlashTime;
    self->baseColor = ve::Color_get_white();
    self->healthyColor = ve::Color_get_green();
    self->woundedColor = ve::Color_get_yellow();
    self->criticalColor = ve::Color_get_red();
}

void FlightEffects_Awake(FlightEffects* self)
{
    // useParticles must be settled before Awake. Turned on later, SetFlying would find the emitter
    // arrays unset and switch nothing.
    if (self->useParticles)
    {
        self->flyingEmitters = FxCollect(self->flyingObjects);
        self->groundEmitters = FxCollect(self->groundObjects);
    }
    // The order of the list matters: the first renderer's material becomes the one that FxApply
    // puts on the others too, replacing their own.
    auto* first = pm::RefAt<ve::Renderer>(self->renderers, 0);
    if (pm::Exists(first))
        self->flashMaterial = ve::Renderer_get_material(first);
    else
        LogTool_Log(ge::kNoRenderersText + FxName(self), 4, 12);
}

void FlightEffects_OnEnable(FlightEffects* self)
{
    // Clears any tilt left on the flying objects, so an enemy that is switched on again starts
    // with them level.
    for (size_t i = 0; i < managed::ArrayGetLengthOrZero(self->flyingObjects); ++i)
        if (auto* object = pm::RefAt<ve::GameObject>(self->flyingObjects, i); pm::Exists(object))
            ve::Transform_set_localEulerAngles(ve::GameObject_get_transform(object), ve::Vector3{0.0f, 0.0f, 0.0f});
    // A flash cut off when the enemy was switched off would otherwise leave its half-way tint on
    // the material.
    if (pm::Exists(self->flashMaterial))
        FxApply(self, self->baseColor);
}

void FlightEffects_Update(FlightEffects* self)
{
    if (managed::ArrayGetLengthOrZero(self->spinners) == 0 || self->spinSpeed == 0.0f)
        return;
    TimeScaler* clock = TimeScaler::GetInstance();
    // Falls back to the engine's delta in a scene without a live time scaler.
    const float delta = pm::Exists(clock) ? TimeScaler_GetDeltaTime(clock) : ve::Time_get_deltaTime();
    for (size_t i = 0; i < managed::ArrayGetLengthOrZero(self->spinners); ++i)
        if (auto* spinner = pm::RefAt<ve::Transform>(self->spinners, i); pm::Exists(spinner))
            ve::Transform_Rotate(spinner, ve::Vector3{0.0f, 0.0f, self->spinSpeed * delta}, int32_t(ve::Space::Self));
}

// The two sets are always switched in opposite directions. With useParticles the objects stay
// active and only their emission changes; without it whole objects are turned on and off.
void FlightEffects_SetFlying(FlightEffects* self, bool on)
{
    if (self->useParticles)
    {
        FxEmit(self->flyingEmitters, on);
        FxEmit(self->groundEmitters, !on);
        return;
    }
    FxActivate(self->flyingObjects, on);
    FxActivate(self->groundObjects, !on);
}

ve::Color FlightEffects_FlashColor(FlightEffects* self, float damageFraction)
{
    if (damageFraction <= 0.5f)
        return ve::Color_Lerp(self->healthyColor, self->woundedColor, 2.0f * damageFraction);
    return ve::Color_Lerp(self->woundedColor, self->criticalColor, 2.0f * (damageFraction - 0.5f));
}

void FlightEffects_Flash(FlightEffects* self, float damageFraction)
{
    const ve::Color flash = FlightEffects_FlashColor(self, damageFraction);
    // A second hit replaces the running flash; two routines at once would fight over the same
    // material. The handle is not cleared when a flash runs out by itself, so this may also be a
    // finished one.
    if (self->flashRoutine != nullptr)
        ve::MonoBehaviour_StopCoroutine(self, self->flashRoutine);
    // Cleared before the test below, so that leaving early does not keep the handle of a stopped
    // routine.
    self->flashRoutine = nullptr;
    // A coroutine cannot be started on an inactive object, so a hit that arrives then gets no
    // flash.
    if (!ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(self)))
        return;
    self->flashRoutine = ve::MonoBehaviour_StartCoroutine(self, FlightEffects_FlashRoutine(self, flash));
}

managed::Object* FlightEffects_FlashRoutine(FlightEffects* self, ve::Color flashColor) { return FxFlash(self, flashColor).Get(); }

// The list and index are fixed in each of these four, so they need no argument and can be called
// by name alone.
void EnemyGunEvents_FireGun0(EnemyGunEvents* self) { FxPull(self, false, 0); }
void EnemyGunEvents_FireGun1(EnemyGunEvents* self) { FxPull(self, false, 1); }
void EnemyGunEvents_FireSecondary0(EnemyGunEvents* self) { FxPull(self, true, 0); }
void EnemyGunEvents_FireSecondary1(EnemyGunEvents* self) { FxPull(self, true, 1); }

void PlayerTriggerZone_OnTriggerEnter(PlayerTriggerZone* self, ve::Collider* other)
{
    (void)self;
    if (!pm::Exists(other))
        return;
    ve::GameObject* object = ve::Component_get_gameObject(other);
    // Searched upwards because the collider that enters may sit on a child of the player's object.
    // Anything without a PlayerController above it is ignored.
    PlayerController* player = ve::GameObject_GetComponentInParent<PlayerController>(object);
    if (!pm::Exists(player))
        return;
    LogTool_Log(ge::kZoneEnteredText + FxName(other), 1, 12);
    // There is no latch here: each entry of a player's collider calls the director again. Without
    // a director only the log line remains.
    if (GameDirector* director = GameDirector_Find(); director != nullptr)
        director->EnableBossPhase();
}

void ArrowKeySpinner_Awake(ArrowKeySpinner* self)
{
    self->body = ve::Component_GetComponent<ve::Rigidbody>(self);
    // Raises or lowers the physics cap on spin speed, which would otherwise limit what the torque
    // in Update can reach.
    if (pm::Exists(self->body))
        ve::Rigidbody_set_maxAngularVelocity(self->body, ge::kSpinnerMaxAngularVelocity);
}

// The sign is turned round and the value scaled down before the clamp: an angular velocity of 50
// gives -0.5, then held within kSpinValueLimit on either side.
float ArrowKeySpinner_SpinValue(float angularVelocityX)
{
    return ve::Mathf_Clamp(angularVelocityX / -100.0f, -ge::kSpinValueLimit, ge::kSpinValueLimit);
}

void ArrowKeySpinner_Update(ArrowKeySpinner* self)
{
    // In acceleration mode the body's mass is left out, so the same torque value spins light and
    // heavy bodies up alike.
    constexpr int32_t kAccelerationMode = 5;
    if (pm::Exists(self->body))
    {
        // The up key wins when both are held, and the two keys push with opposite signs about the
        // body's own x axis.
        if (ve::Input_GetKey(ge::kSpinnerUpKey))
            ve::Rigidbody_AddRelativeTorque(self->body, ve::Vector3{-self->torque, 0.0f, 0.0f}, kAccelerationMode);
        else if (ve::Input_GetKey(ge::kSpinnerDownKey))
            ve::Rigidbody_AddRelativeTorque(self->body, ve::Vector3{self->torque, 0.0f, 0.0f}, kAccelerationMode);
    }
    // Comes after the torque on purpose of order: a spinner without a renderer still turns, it
    // just has no shader value to write.
    if (!pm::Exists(self->targetRenderer) || !pm::Exists(self->body))
        return;
    const float value = ArrowKeySpinner_SpinValue(ve::Rigidbody_get_angularVelocity(self->body).x);
    ve::Material_SetFloat(ve::Renderer_get_material(self->targetRenderer), SpinPropertyId(), value);
}

void DeclareFlightEffectsClasses(managed::Image* image)
{
    using namespace managed;
    // Marks what is filled at run time (emitters, material, coroutine handle, body), so it is
    // neither serialized nor public. Awake and Flash set these fields anew.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    // Built once here because two fields share each of these array types.
    Class* objects = ArrayClassOf(ClassOf<ve::GameObject>(), 1);
    Class* particles = ArrayClassOf(ClassOf<ve::ParticleSystem>(), 1);

    auto effects = DeclareClass<FlightEffects>(image, "", "FlightEffects", ClassOf<ve::MonoBehaviour>());
    effects.FieldOf("flyingObjects", &FlightEffects::flyingObjects, TypeRef{objects});
    effects.FieldOf("groundObjects", &FlightEffects::groundObjects, TypeRef{objects});
    effects.FieldOf("spinners", &FlightEffects::spinners, TypeRef{ArrayClassOf(ClassOf<ve::Transform>(), 1)});
    effects.Field("spinSpeed", &FlightEffects::spinSpeed);
    effects.Field("useParticles", &FlightEffects::useParticles);
    effects.FieldOf("flyingEmitters", &FlightEffects::flyingEmitters, TypeRef{particles}, kState);
    effects.FieldOf("groundEmitters", &FlightEffects::groundEmitters, TypeRef{particles}, kState);
    effects.FieldOf("renderers", &FlightEffects::renderers, TypeRef{ArrayClassOf(ClassOf<ve::Renderer>(), 1)});
    effects.Field("flashTime", &FlightEffects::flashTime);
    effects.Field("flashMaterial", &FlightEffects::flashMaterial, kState);
    effects.Field("flashRoutine", &FlightEffects::flashRoutine, kState);
    effects.Field("baseColor", &FlightEffects::baseColor);
    effects.Field("healthyColor", &FlightEffects::healthyColor);
    effects.Field("woundedColor", &FlightEffects::woundedColor);
    effects.Field("criticalColor", &FlightEffects::criticalColor);
    effects.InstanceMethod<&FlightEffects_ctor>(".ctor");
    // The engine calls these messages by name, so they can stay private; SetFlying and Flash are
    // left public for other scripts.
    effects.InstanceMethod<&FlightEffects_Awake>("Awake", kMethodPrivate);
    effects.InstanceMethod<&FlightEffects_OnEnable>("OnEnable", kMethodPrivate);
    effects.InstanceMethod<&FlightEffects_OnDestroy>("OnDestroy", kMethodPrivate);
    effects.InstanceMethod<&FlightEffects_Update>("Update", kMethodPrivate);
    effects.InstanceMethod<&FlightEffects_SetFlying>("SetFlying");
    effects.InstanceMethod<&FlightEffects_Flash>("Flash");
    effects.InstanceMethod<&FlightEffects_FlashRoutine>("FlashRoutine", kMethodPrivate);

    auto events = DeclareClass<EnemyGunEvents>(image, "", "EnemyGunEvents", ClassOf<ve::MonoBehaviour>());
    events.Field("weapon", &EnemyGunEvents::weapon);
    events.InstanceMethod<&EnemyGunEvents_FireGun0>("FireGun0");
    events.InstanceMethod<&EnemyGunEvents_FireGun1>("FireGun1");
    events.InstanceMethod<&EnemyGunEvents_FireSecondary0>("FireSecondary0");
    events.InstanceMethod<&EnemyGunEvents_FireSecondary1>("FireSecondary1");

    auto zone = DeclareClass<PlayerTriggerZone>(image, "", "PlayerTriggerZone", ClassOf<ve::MonoBehaviour>());
    zone.InstanceMethod<&PlayerTriggerZone_OnTriggerEnter>("OnTriggerEnter", kMethodPrivate);

    auto spinner = DeclareClass<ArrowKeySpinner>(image, "", "ArrowKeySpinner", ClassOf<ve::MonoBehaviour>());
    spinner.Field("torque", &ArrowKeySpinner::torque);
    spinner.Field("targetRenderer", &ArrowKeySpinner::targetRenderer);
    spinner.Field("body", &ArrowKeySpinner::body, kState);
    spinner.InstanceMethod<&ArrowKeySpinner_Awake>("Awake", kMethodPrivate);
    spinner.InstanceMethod<&ArrowKeySpinner_Update>("Update", kMethodPrivate);
}
