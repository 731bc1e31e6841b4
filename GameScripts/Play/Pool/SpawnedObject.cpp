/*
 * Runs a spawned object's life between leaving the pool and going back: it picks a visual variant,
 * counts frames to a single player reaction, ages, scrolls and scales itself, and hands itself
 * back when its time or depth is reached. OnEnable resets the state of each spawn and Update uses
 * it up, while a coroutine polls the time scale and passes changes on to the particle effects. The
 * pooled flag gates the countdown, the reaction, the return and the world scroll; variants, effect
 * scrolling and depth scaling also work on an unmarked object. The class declaration at the end
 * fills the method handles, so it has to run before the interface helpers or the component lookup
 * are used.
 */
#include "GameScripts/Play/Pool/SpawnedObject.h"

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PlayWorld.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;

    // Handles filled by DeclareSpawnedObjectClasses and null until then. The three interface
    // handles pair with the three class methods that implement them; the last three serve the
    // engine callbacks when they are called from C++.
    struct SpawnedMethods
    {
        managed::Class* pooledInterface = nullptr;
        managed::Method* interfaceGet = nullptr;
        managed::Method* interfaceSet = nullptr;
        managed::Method* interfaceMark = nullptr;
        managed::Method* getPoolPrefab = nullptr;
        managed::Method* setPoolPrefab = nullptr;
        managed::Method* markPooled = nullptr;
        managed::Method* onEnable = nullptr;
        managed::Method* fixedUpdate = nullptr;
        managed::Method* update = nullptr;
    };
    SpawnedMethods g_SpawnedMethods;

    // Folds a clock that fails the existence test into null, so the two readers below have a
    // single case to check.
    TimeScaler* SpawnedClock()
    {
        TimeScaler* clock = TimeScaler::GetInstance();
        return playmanaged::Exists(clock) ? clock : nullptr;
    }
    // Without a clock no time passes: lifetimes stop running down and world scrolling stands
    // still.
    float SpawnedScaledDelta()
    {
        TimeScaler* clock = SpawnedClock();
        return clock != nullptr ? TimeScaler_GetDeltaTime(clock) : 0.0f;
    }
    // Without a clock the scale is 1, the same value the constructor puts in appliedTimeScale, so
    // a fresh object's watcher finds nothing to change.
    float SpawnedTimeScale()
    {
        TimeScaler* clock = SpawnedClock();
        return clock != nullptr ? TimeScaler_GetTimeScale(clock) : 1.0f;
    }

    // Sets every listed object's active state to `on` where it differs (null entries skipped).
    void SpawnedSwitchParts(managed::Array* parts, bool on)
    {
        const size_t count = managed::ArrayGetLengthOrZero(parts);
        for (size_t i = 0; i < count; ++i)
        {
            auto* part = reinterpret_cast<ve::GameObject*>(managed::ArrayGetRef(parts, i));
            // Compares the part's own flag, not its state in the hierarchy, so a part under an
            // inactive parent still gets its setting.
            if (playmanaged::Exists(part) && ve::GameObject_get_activeSelf(part) != on)
                ve::GameObject_SetActive(part, on);
        }
    }

    // The detailed set is chosen only when the option store exists and asks for it; a missing
    // store gives the plain set.
    void SpawnedSelectVariants(SpawnedObject* self)
    {
        const PlayWorldEffects option = PlayWorldEffectsOption();
        const bool detailed = option.storeExists && option.detailed;
        // The unwanted list goes off before the wanted one goes on, so an object placed in both
        // lists ends up active.
        SpawnedSwitchParts(detailed ? self->plainParts : self->detailedParts, false);
        SpawnedSwitchParts(detailed ? self->detailedParts : self->plainParts, true);
    }

    // Undoes SpawnedObject_StopTrailsBelowFloor. Without it, a reused instance whose trails were
    // cut on its last trip would come out with emission still off.
    void SpawnedEnableTrails(SpawnedObject* self)
    {
        const size_t count = managed::ArrayGetLengthOrZero(self->trailEmitters);
        for (size_t i = 0; i < count; ++i)
        {
            auto* emitter = reinterpret_cast<ve::ParticleSystem*>(managed::ArrayGetRef(self->trailEmitters, i));
            if (!playmanaged::Exists(emitter))
                continue;
            // The module is a handle onto the emitter, so a change through this local reaches the
            // emitter with nothing to store back.
            ve::ParticleSystem_EmissionModule emission = ve::ParticleSystem_get_emission(emitter);
            ve::EmissionModule_set_enabled(&emission, true);
        }
    }

    // The existence test has to come first, because the second half reads the effect's game
    // object.
    bool SpawnedEffectLive(ve::ParticleSystem* effect)
    {
        return playmanaged::Exists(effect) && ve::GameObject_get_activeSelf(ve::Component_get_gameObject(effect));
    }

    // Hands over the stored prefab so that the pool can go straight to the right record; the final
    // false means the entry in the active record is not kept.
    void SpawnedReturn(SpawnedObject* self)
    {
        PrefabPool_Despawn(PrefabPoolInstance(), ve::Component_get_transform(self), self->poolPrefab, false);
    }

    // Polls instead of listening for changes, so a new time scale reaches the effects up to one
    // poll interval late.
    managed::Iterator SpawnedWatch(SpawnedObject* self)
    {
        for (;;)
        {
            // Ends the watch once the object is switched off, and on the first pass for an object
            // never marked as pooled. The next OnEnable starts a new one if syncing is on.
            if (!ve::GameObject_get_activeSelf(ve::Component_get_gameObject(self)) || !self->pooled)
                co_return;
            const float scale = SpawnedTimeScale();
            if (scale != self->appliedTimeScale)
            {
                // Stored before the call because the method reads the scale from this field. Going
                // from 1 to 0.5 writes 0.5 here, then to the effects; the next pass finds them
                // equal and does nothing.
                self->appliedTimeScale = scale;
                SpawnedObject_ApplyTimeScaleToEffects(self);
            }
            co_yield self->pollWait;
        }
    }
}

// ---- IPooledObject ----
managed::Class* IPooledObjectClass() { return g_SpawnedMethods.pooledInterface; }

// Takes a plain object because any class may implement the interface. The arguments are the
// interface method, then this class's own method and function for it.
ve::Transform* IPooledObject_GetPoolPrefab(managed::Object* pooled)
{
    return playmanaged::CallVirtual(g_SpawnedMethods.interfaceGet, g_SpawnedMethods.getPoolPrefab, &SpawnedObject_GetPoolPrefab, pooled);
}
void IPooledObject_SetPoolPrefab(managed::Object* pooled, ve::Transform* prefab)
{
    playmanaged::CallVirtual(g_SpawnedMethods.interfaceSet, g_SpawnedMethods.setPoolPrefab, &SpawnedObject_SetPoolPrefab, pooled, prefab);
}
void IPooledObject_MarkPooled(managed::Object* pooled)
{
    playmanaged::CallVirtual(g_SpawnedMethods.interfaceMark, g_SpawnedMethods.markPooled, &SpawnedObject_MarkPooled, pooled);
}
// Searches by the interface type, so it finds whichever component implements it; null when the
// object does not exist or has no such component.
managed::Object* FindPooledObject(ve::Component* onObject)
{
    if (!playmanaged::Exists(onObject))
        return nullptr;
    return ve::Component_GetComponent(onObject, managed::ClassGetSystemType(g_SpawnedMethods.pooledInterface));
}

// ---- SpawnedObject ----
void SpawnedObject_ctor(SpawnedObject* self)
{
    // One wait object is made per instance and yielded again on every pass of the watcher, which
    // saves an allocation per poll.
    self->pollWait = ve::NewWaitForSeconds(GamePlay::kSpawnedPollSeconds);
    self->appliedTimeScale = 1.0f;
    // From here on these are only defaults: the fields are serialized, so values saved with the
    // prefab or scene replace them.
    self->startDelayFrames = GamePlay::kSpawnedStartDelayFrames;
    self->scaleDepth = GamePlay::kSpawnedScaleDepth;
    self->farScale = GamePlay::kSpawnedFarScale;
    self->nearScale = GamePlay::kSpawnedNearScale;
    self->floorHeight = GamePlay::kSpawnedFloorHeight;
}

ve::Transform* SpawnedObject_GetPoolPrefab(SpawnedObject* self) { return self->poolPrefab; }
void SpawnedObject_SetPoolPrefab(SpawnedObject* self, ve::Transform* prefab) { self->poolPrefab = prefab; }
// One way: no method here clears the mark, so an instance stays pooled through its later spawns.
void SpawnedObject_MarkPooled(SpawnedObject* self) { self->pooled = true; }

// Runs on every activation, including the first one during instantiation, before the pool has
// marked the object; that run stops after the variants. A reused instance is still at its old pose
// at this point, so nothing here may depend on position.
void SpawnedObject_OnEnable(SpawnedObject* self)
{
    SpawnedSelectVariants(self);
    if (!self->pooled)
        return;
    // A lifetime of 0 or less means no time limit; Update makes the same test before counting
    // down.
    if (self->lifetime > 0.0f)
    {
        if (PrefabPoolInstance() == nullptr)
            LogTool_Log(std::string(GamePlay::kSpawnedNoPoolLifetimeText), 4, 12);
        self->remainingLifetime = self->lifetime;
    }
    // appliedTimeScale is not reset on reuse, so the watcher acts only if the clock differs from
    // what the effects were last given.
    if (self->syncEffectsToTimeScale)
        (void)ve::MonoBehaviour_StartCoroutine(self, SpawnedObject_WatchTimeScale(self));
    // Without this reset, started would still be true from the previous spawn and a reused
    // instance would never trigger its reaction again.
    self->started = false;
    self->frameCountingEnabled = true;
    self->framesCounted = 0;
    if (self->stopTrailsBelowFloor)
        SpawnedEnableTrails(self);
}

// Both returns to the pool leave the method at once, so an instance that has just gone idle is not
// moved or aged any further in that frame.
void SpawnedObject_Update(SpawnedObject* self)
{
    if (self->scrollEffects)
        SpawnedObject_ScrollEffectParticles(self);
    if (self->scaleByDepth)
        SpawnedObject_ScaleByDepth(self);
    if (!self->pooled)
        return;
    // With startDelayFrames at 3, the first three updates raise the count to 1, 2 and 3, and the
    // fourth triggers the reaction. A delay of 0 triggers it on the first update.
    if (self->frameCountingEnabled && !self->started)
    {
        if (self->framesCounted < self->startDelayFrames)
            ++self->framesCounted;
        else
            SpawnedObject_TriggerPlayerReaction(self);
    }
    ve::Transform* transform = ve::Component_get_transform(self);
    // A despawnDepth of 0 switches this return off, so depth 0 itself cannot serve as the mark.
    if (self->despawnDepth != 0.0f && ve::Transform_get_position(transform).z == self->despawnDepth)
    {
        if (PrefabPoolInstance() != nullptr)
        {
            // Runs the fixed step once more, through the virtual call so that an override takes
            // part, before the object is deactivated.
            SpawnedObject_CallFixedUpdate(self);
            SpawnedReturn(self);
            return;
        }
        LogTool_Log(std::string(GamePlay::kSpawnedNoPoolDepthText), 4, 12);
    }
    // Counts in scaled time, so a time scale of 0 holds the countdown. A lifetime of 2 with scaled
    // steps of 0.5 leaves 1.5, 1, 0.5 and then 0, and the fourth update returns the object.
    if (self->lifetime > 0.0f)
    {
        self->remainingLifetime -= SpawnedScaledDelta();
        if (self->remainingLifetime <= 0.0f)
        {
            SpawnedReturn(self);
            return;
        }
    }
    // Moves along the world axis, so the object's own rotation does not bend its path. A world
    // speed of 10 and a scaled step of 0.02 shift z by -0.2.
    if (self->scrollWithWorld)
        ve::Transform_Translate(transform, Vector3{0.0f, 0.0f, -PlayWorldSpeed() * SpawnedScaledDelta()}, int32_t(ve::Space::World));
}

// Follows the option while the object is out, but only in one direction: detailed parts go off as
// soon as the plain look is chosen, while switching any part on waits for the next OnEnable.
void SpawnedObject_FixedUpdate(SpawnedObject* self)
{
    const PlayWorldEffects option = PlayWorldEffectsOption();
    if (option.storeExists && !option.detailed)
        SpawnedSwitchParts(self->detailedParts, false);
    if (self->stopTrailsBelowFloor)
        SpawnedObject_StopTrailsBelowFloor(self);
}

// No interface is involved in these three calls, so the same handle fills both method arguments.
void SpawnedObject_CallOnEnable(SpawnedObject* self)
{
    playmanaged::CallVirtual(g_SpawnedMethods.onEnable, g_SpawnedMethods.onEnable, &SpawnedObject_OnEnable, self);
}
void SpawnedObject_CallFixedUpdate(SpawnedObject* self)
{
    playmanaged::CallVirtual(g_SpawnedMethods.fixedUpdate, g_SpawnedMethods.fixedUpdate, &SpawnedObject_FixedUpdate, self);
}
void SpawnedObject_CallUpdate(SpawnedObject* self)
{
    playmanaged::CallVirtual(g_SpawnedMethods.update, g_SpawnedMethods.update, &SpawnedObject_Update, self);
}

// Gives one chance per spawn. The started flag is set before any test, so a missing player or one
// out of range is not tried again later.
void SpawnedObject_TriggerPlayerReaction(SpawnedObject* self)
{
    self->started = true;
    ve::MonoBehaviour* player = PlayWorldPlayer();
    // Only the sign of the two reaction values counts here; neither amount is passed on. A
    // positive playerReaction works at any distance and takes priority over the near one.
    if (self->playerReaction > 0.0f)
    {
        if (playmanaged::Exists(player))
            PlayWorldTriggerPlayerReaction(player);
    }
    else if (self->nearPlayerReaction > 0.0f && self->nearPlayerRadius > 0.0f && playmanaged::Exists(player))
    {
        const Vector3 offset = ve::Vector3_op_Subtraction(ve::Transform_get_position(ve::Component_get_transform(self)),
                                                          ve::Transform_get_position(ve::Component_get_transform(player)));
        // Comparing squares avoids a square root. With a radius of 5, an offset of (3, 0, 3) gives
        // 18 < 25 and triggers; (3, 0, 4) gives 25, so a player exactly on the edge does not.
        if (ve::Vector3_SqrMagnitude(offset) < self->nearPlayerRadius * self->nearPlayerRadius)
            PlayWorldTriggerPlayerReaction(player);
    }
}

// With near 1, far 0.5 and depth 100, z = 50 gives 0.75 and z = 150 gives 0.5. A negative z gives
// 1, because Lerp clamps its factor to the range 0 to 1.
float SpawnedObjectDepthScale(float z, float nearScale, float farScale, float scaleDepth)
{
    if (z > scaleDepth)
        return farScale;
    return ve::Mathf_Lerp(nearScale, farScale, z / scaleDepth);
}

void SpawnedObject_ScaleByDepth(SpawnedObject* self)
{
    ve::Transform* transform = ve::Component_get_transform(self);
    const float s = SpawnedObjectDepthScale(ve::Transform_get_position(transform).z, self->nearScale, self->farScale, self->scaleDepth);
    // Testing x alone is enough for a scale written here, since all three axes get the same value.
    // It skips the write while the scale holds still, as it does beyond scaleDepth.
    if (ve::Transform_get_localScale(transform).x != s)
        ve::Transform_set_localScale(transform, Vector3{s, s, s});
}

// Cuts emission only, so particles already in the air live out their time. The cut lasts until the
// next pooled OnEnable switches emission on again.
void SpawnedObject_StopTrailsBelowFloor(SpawnedObject* self)
{
    const size_t count = managed::ArrayGetLengthOrZero(self->trailEmitters);
    for (size_t i = 0; i < count; ++i)
    {
        auto* emitter = reinterpret_cast<ve::ParticleSystem*>(managed::ArrayGetRef(self->trailEmitters, i));
        if (!playmanaged::Exists(emitter) || !ve::ParticleSystem_get_isEmitting(emitter))
            continue;
        // Uses the emitter's own height rather than the object's, so several trails on one object
        // can stop at different moments; a height equal to the floor counts as below.
        if (ve::Transform_get_position(ve::Component_get_transform(emitter)).y <= self->floorHeight)
        {
            ve::ParticleSystem_EmissionModule emission = ve::ParticleSystem_get_emission(emitter);
            ve::EmissionModule_set_enabled(&emission, false);
        }
    }
}

// Moves each live particle by hand, by its own velocity plus the world's scroll. With a velocity z
// of 2, world speed 10, factor 0.5 and a step of 0.1, the sum is 2 - 5 = -3 and the particle moves
// -0.3 along z.
void SpawnedObject_ScrollEffectParticles(SpawnedObject* self)
{
    const size_t count = managed::ArrayGetLengthOrZero(self->effects);
    const size_t factors = managed::ArrayGetLengthOrZero(self->effectScrollFactors);
    const float worldSpeed = PlayWorldSpeed();
    const float delta = SpawnedScaledDelta();
    // Advances only for live effects, so factors are handed out in the order of the live ones: if
    // the first effect is inactive, the second takes factor 0 of the list.
    size_t k = 0;
    for (size_t i = 0; i < count; ++i)
    {
        auto* effect = reinterpret_cast<ve::ParticleSystem*>(managed::ArrayGetRef(self->effects, i));
        if (!SpawnedEffectLive(effect))
            continue;
        const int32_t live = ve::ParticleSystem_get_particleCount(effect);
        managed::Array* particles = ve::NewParticleArray(size_t(live > 0 ? live : 0));
        const int32_t read = ve::ParticleSystem_GetParticles(effect, particles);
        // Live effects beyond the end of the factor list scroll at full world speed.
        const float factor = k < factors ? *static_cast<float*>(managed::ArrayElementAddress(self->effectScrollFactors, sizeof(float), k)) : 1.0f;
        auto* records = static_cast<ve::ParticleSystem_Particle*>(managed::ArrayElementAddress(particles, sizeof(ve::ParticleSystem_Particle), 0));
        for (int32_t p = 0; p < read; ++p)
        {
            // The sum stays in a local and the particle's stored velocity is untouched; writing it
            // back would add the scroll again every frame.
            const Vector3 velocity = ve::Vector3_op_Addition(records[p].m_Velocity, Vector3{0.0f, 0.0f, -(worldSpeed * factor)});
            records[p].m_Position = ve::Vector3_op_Addition(records[p].m_Position, ve::Vector3_op_Multiply(velocity, delta));
        }
        // The particles were read into a separate array, so the new positions take effect only
        // once they are written back.
        ve::ParticleSystem_SetParticles(effect, particles, read);
        ++k;
    }
}

// Uses two controls: a scale of 0 pauses the effect, and any other scale resumes it if paused; the
// simulation speed is then matched in both cases.
void SpawnedObject_ApplyTimeScaleToEffects(SpawnedObject* self)
{
    const size_t count = managed::ArrayGetLengthOrZero(self->effects);
    for (size_t i = 0; i < count; ++i)
    {
        auto* effect = reinterpret_cast<ve::ParticleSystem*>(managed::ArrayGetRef(self->effects, i));
        if (!SpawnedEffectLive(effect))
            continue;
        if (self->appliedTimeScale == 0.0f)
        {
            if (!ve::ParticleSystem_get_isPaused(effect))
                ve::ParticleSystem_Pause(effect, true);
        }
        else if (ve::ParticleSystem_get_isPaused(effect))
            ve::ParticleSystem_Play(effect, true);
        ve::ParticleSystem_MainModule main = ve::ParticleSystem_get_main(effect);
        if (ve::MainModule_get_simulationSpeed(&main) != self->appliedTimeScale)
            ve::MainModule_set_simulationSpeed(&main, self->appliedTimeScale);
    }
}

// Starts the time-scale watch outside OnEnable. An empty effects list is first filled from the
// children, inactive ones included, and is kept for later calls. On an object never marked as
// pooled, the watch ends on its first pass.
void SpawnedObject_PlayEffects(SpawnedObject* self)
{
    if (!self->syncEffectsToTimeScale)
        return;
    if (managed::ArrayGetLengthOrZero(self->effects) == 0)
        self->effects = ve::GameObject_GetComponentsInChildren<ve::ParticleSystem>(ve::Component_get_gameObject(self), true);
    (void)ve::MonoBehaviour_StartCoroutine(self, SpawnedObject_WatchTimeScale(self));
}

managed::Object* SpawnedObject_WatchTimeScale(SpawnedObject* self)
{
    ve::RequireReceiver(self);
    return SpawnedWatch(self).Get();
}

// The interface is declared before the class that implements it, and the class methods repeat the
// interface's names and signatures, which is how they are matched. Renaming one side alone breaks
// the pairing.
void DeclareSpawnedObjectClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
    // Marks state that belongs to a running instance and must not be saved with the prefab or
    // scene.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* transform = ClassOf<ve::Transform>();
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");

    auto pooledInterface = DeclareInterface(image, "", "IPooledObject");
    g_SpawnedMethods.pooledInterface = pooledInterface.Get();
    g_SpawnedMethods.interfaceGet = pooledInterface.AbstractMethod("GetPoolPrefab", {}, TypeRef{transform}).Get();
    g_SpawnedMethods.interfaceSet = pooledInterface.AbstractMethod("SetPoolPrefab", {TypeRef{transform}}, TypeRef{GetCoreClass("System", "Void")}).Get();
    g_SpawnedMethods.interfaceMark = pooledInterface.AbstractMethod("MarkPooled", {}, TypeRef{GetCoreClass("System", "Void")}).Get();

    Class* particles = ArrayClassOf(ClassOf<ve::ParticleSystem>(), 1);
    Class* objects = ArrayClassOf(ClassOf<ve::GameObject>(), 1);
    auto spawned = DeclareClass<SpawnedObject>(image, "", "SpawnedObject", ClassOf<ve::MonoBehaviour>());
    spawned.Implements(pooledInterface.Get());
    spawned.Field("poolPrefab", &SpawnedObject::poolPrefab);
    spawned.Field("lifetime", &SpawnedObject::lifetime);
    spawned.Field("despawnDepth", &SpawnedObject::despawnDepth);
    spawned.Field("syncEffectsToTimeScale", &SpawnedObject::syncEffectsToTimeScale);
    spawned.Field("scrollWithWorld", &SpawnedObject::scrollWithWorld);
    spawned.FieldOf("effects", &SpawnedObject::effects, TypeRef{particles});
    spawned.FieldOf("effectScrollFactors", &SpawnedObject::effectScrollFactors, TypeRef{ArrayClassOf(GetCoreClass("System", "Single"), 1)});
    spawned.FieldOf("pollWait", &SpawnedObject::pollWait, TypeRef{ClassOf<ve::WaitForSeconds>()}, kState);
    spawned.Field("appliedTimeScale", &SpawnedObject::appliedTimeScale, kState);
    // Not serialized, so a fresh copy of a prefab starts unmarked until MarkPooled is called on
    // it.
    spawned.Field("pooled", &SpawnedObject::pooled, kState);
    spawned.Field("playerReaction", &SpawnedObject::playerReaction);
    spawned.Field("nearPlayerReaction", &SpawnedObject::nearPlayerReaction);
    spawned.Field("nearPlayerRadius", &SpawnedObject::nearPlayerRadius);
    spawned.Field("remainingLifetime", &SpawnedObject::remainingLifetime, kState);
    spawned.Field("started", &SpawnedObject::started, kState);
    spawned.Field("frameCountingEnabled", &SpawnedObject::frameCountingEnabled, kState);
    spawned.Field("startDelayFrames", &SpawnedObject::startDelayFrames);
    spawned.Field("framesCounted", &SpawnedObject::framesCounted, kState);
    spawned.Field("scrollEffects", &SpawnedObject::scrollEffects);
    spawned.Field("scaleByDepth", &SpawnedObject::scaleByDepth);
    spawned.Field("scaleDepth", &SpawnedObject::scaleDepth);
    spawned.Field("farScale", &SpawnedObject::farScale);
    spawned.Field("nearScale", &SpawnedObject::nearScale);
    spawned.FieldOf("detailedParts", &SpawnedObject::detailedParts, TypeRef{objects});
    spawned.FieldOf("plainParts", &SpawnedObject::plainParts, TypeRef{objects});
    spawned.FieldOf("trailEmitters", &SpawnedObject::trailEmitters, TypeRef{particles});
    spawned.Field("stopTrailsBelowFloor", &SpawnedObject::stopTrailsBelowFloor);
    spawned.Field("floorHeight", &SpawnedObject::floorHeight);
    spawned.InstanceMethod<&SpawnedObject_ctor>(".ctor");
    // The virtual methods have their handles kept, because the call helpers above dispatch through
    // them.
    g_SpawnedMethods.getPoolPrefab = spawned.InstanceMethod<&SpawnedObject_GetPoolPrefab>("GetPoolPrefab", kVirtual).Get();
    g_SpawnedMethods.setPoolPrefab = spawned.InstanceMethod<&SpawnedObject_SetPoolPrefab>("SetPoolPrefab", kVirtual).Get();
    g_SpawnedMethods.markPooled = spawned.InstanceMethod<&SpawnedObject_MarkPooled>("MarkPooled", kVirtual).Get();
    g_SpawnedMethods.onEnable = spawned.InstanceMethod<&SpawnedObject_OnEnable>("OnEnable", kVirtual).Get();
    g_SpawnedMethods.fixedUpdate = spawned.InstanceMethod<&SpawnedObject_FixedUpdate>("FixedUpdate", kVirtual).Get();
    g_SpawnedMethods.update = spawned.InstanceMethod<&SpawnedObject_Update>("Update", kVirtual).Get();
    spawned.InstanceMethod<&SpawnedObject_PlayEffects>("PlayEffects");
    spawned.InstanceMethod<&SpawnedObject_TriggerPlayerReaction>("TriggerPlayerReaction", kMethodPrivate);
    spawned.InstanceMethod<&SpawnedObject_ScaleByDepth>("ScaleByDepth", kMethodPrivate);
    spawned.InstanceMethod<&SpawnedObject_StopTrailsBelowFloor>("StopTrailsBelowFloor", kMethodPrivate);
    spawned.InstanceMethod<&SpawnedObject_ScrollEffectParticles>("ScrollEffectParticles", kMethodPrivate);
    spawned.InstanceMethod<&SpawnedObject_ApplyTimeScaleToEffects>("ApplyTimeScaleToEffects", kMethodPrivate);
    // The function returns a plain object, so the enumerator type is stated here for the managed
    // signature.
    spawned.InstanceMethod<&SpawnedObject_WatchTimeScale>("WatchTimeScale", kMethodPrivate).Returns(enumerator);
}
