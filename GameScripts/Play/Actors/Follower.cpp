/*
 * Makes one transform follow another at a stored offset in position and Euler angles. The offsets
 * are target minus moved, measured at start or when the target changes, and each Update subtracts
 * them from the target's current pose to get the goal. When either transform is gone, Update turns
 * to the lost case: it may release a pooled sound, look at the target or return its own object to
 * the prefab pool. Smoothing runs on the game's TimeScaler clock.
 */
#include "GameScripts/Play/Actors/Follower.h"

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    using ve::Transform;
    using ve::Vector3;

    // The player's tag, the default target of a follower found by tag.
    constexpr const char* kFollowerPlayerTag = "Player";

    // Without a clock the step is 0, so a smoothed follower holds its position while an unsmoothed
    // one still follows.
    float FollowerDelta()
    {
        TimeScaler* clock = TimeScaler::GetInstance();
        return pm::Exists(clock) ? TimeScaler_GetDeltaTime(clock) : 0.0f;
    }

    // The pooled sound on the follower's own object (a class of the effects library, found by name).
    ve::MonoBehaviour* FollowerPooledSound(Follower* self)
    {
        static managed::Class* s_Sound = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", "PooledSound");
        // The static is initialised just once, so a first call made before the class was declared
        // would leave it null for good; this repeats the lookup until it succeeds.
        if (s_Sound == nullptr)
            s_Sound = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", "PooledSound");
        if (s_Sound == nullptr)
            return nullptr;
        return static_cast<ve::MonoBehaviour*>(ve::Component_GetComponent(self, managed::ClassGetSystemType(s_Sound)));
    }
}

void Follower_ctor(Follower* self)
{
    self->followPosition = true;
    self->followRotation = true;
    self->smooth = true;
    self->smoothing = GamePlay::kFollowerDefaultSmoothing;
    self->targetTag = managed::StringNew(kFollowerPlayerTag);
    self->despawnWhenLost = true;
}

// Both transforms must exist; the callers check that. A target at (0, 2, 10) and moved at (0, 5,
// 4) give the offset (0, -3, 6). When the target reaches z 20, Update's goal is (0, 5, 14), the
// same separation as before.
void Follower_MeasureOffsets(Follower* self)
{
    self->positionOffset = ve::Vector3_op_Subtraction(ve::Transform_get_position(self->target), ve::Transform_get_position(self->moved));
    self->rotationOffset = ve::Vector3_op_Subtraction(ve::Transform_get_eulerAngles(self->target), ve::Transform_get_eulerAngles(self->moved));
}

void Follower_Start(Follower* self)
{
    // The roll turns the follower's own transform, not moved, and happens with or without a
    // target. Pitch and yaw are kept.
    if (self->randomRoll)
    {
        Transform* own = ve::Component_get_transform(self);
        const Vector3 euler = ve::Transform_get_localEulerAngles(own);
        ve::Transform_set_localEulerAngles(own, Vector3{euler.x, euler.y, ve::Random_Range(0.0f, 360.0f)});
    }
    const bool hasTarget = pm::Exists(self->target);
    const bool hasMoved = pm::Exists(self->moved);
    if (hasTarget && hasMoved)
    {
        // With keepOffsets set, the values already in the offset fields are used as they are.
        if (!self->keepOffsets)
            Follower_MeasureOffsets(self);
        return;
    }
    // The search by tag is just for a follower that has something to move but no target yet, and
    // it needs a non-empty tag.
    if (!hasMoved || hasTarget || !self->findTargetByTag || self->targetTag == nullptr || managed::StringGetLength(self->targetTag) == 0)
        return;
    ve::GameObject* found = ve::GameObject_FindGameObjectWithTag(self->targetTag);
    if (!pm::Exists(found))
        return;
    self->target = ve::GameObject_get_transform(found);
    // Zero offsets bring moved right onto the found target; otherwise the distance at this moment
    // is kept.
    if (self->zeroOffsetsWhenFound)
    {
        self->positionOffset = Vector3{0.0f, 0.0f, 0.0f};
        self->rotationOffset = Vector3{0.0f, 0.0f, 0.0f};
    }
    else
        Follower_MeasureOffsets(self);
}

namespace
{
    // Releases the pooled sound on the follower's object; false when it carries none.
    bool FollowerReleaseSound(Follower* self)
    {
        // Needs both the sound component and the release service. Update relies on the result:
        // once a lost target's sound has been released it returns early and skips the despawn,
        // while false lets the lost case run on.
        const GameServices& services = GetGameServices();
        ve::MonoBehaviour* sound = FollowerPooledSound(self);
        if (sound == nullptr || services.pooledSoundRelease == nullptr)
            return false;
        services.pooledSoundRelease(sound, false);
        return true;
    }
}

// Follows while both transforms exist, otherwise handles the loss. A follower that never got a
// target counts as lost too, so with the default despawnWhenLost it goes back to the pool.
void Follower_Update(Follower* self)
{
    if (pm::Exists(self->moved) && pm::Exists(self->target))
    {
        // activeSelf is the target's own switch; a target hidden by an inactive parent does not
        // count as off. Following goes on either way.
        if (self->releaseSoundWhenTargetOff && !ve::GameObject_get_activeSelf(ve::Component_get_gameObject(self->target)))
            FollowerReleaseSound(self);
        if (self->followPosition)
        {
            const Vector3 goal = ve::Vector3_op_Subtraction(ve::Transform_get_position(self->target), self->positionOffset);
            // Each frame covers a share of the remaining gap: smoothing 5 and a delta of 0.02 give
            // a tenth. A smoothing of 0 would never move anything, so it takes the direct path.
            if (self->smooth && self->smoothing > 0.0f)
                ve::Transform_set_position(self->moved, ve::Vector3_Lerp(ve::Transform_get_position(self->moved), goal, self->smoothing * FollowerDelta()));
            else
                ve::Transform_set_position(self->moved, goal);
        }
        // Rotation is applied at once, even when smooth is set.
        if (self->followRotation)
            ve::Transform_set_eulerAngles(self->moved, ve::Vector3_op_Subtraction(ve::Transform_get_eulerAngles(self->target), self->rotationOffset));
        return;
    }
    // A target destroyed with its scene takes no sound with it: the sound goes back to its pool,
    // as for a switched-off target (nothing else would ever release it).
    if (self->releaseSoundWhenTargetOff && pm::Exists(self->moved) && !pm::Exists(self->target) && FollowerReleaseSound(self))
        return;
    // Reaching this line with a live target means that moved is the one missing, so the follower
    // turns its own transform instead.
    if (self->lookAtWhenLost && pm::Exists(self->target))
        ve::Transform_LookAt(ve::Component_get_transform(self), ve::Transform_get_position(self->target));
    if (self->despawnWhenLost)
    {
        LogTool_LogPlain(std::string(GamePlay::kFollowerLostText));
        // Without a pool the loss is logged and the object stays.
        if (PrefabPool* pool = PrefabPoolInstance())
            PrefabPool_DespawnAny(pool, ve::Component_get_transform(self), false);
    }
}

// The target is stored before any check, so passing null clears it and the next Update takes the
// lost path.
void Follower_SetTarget(Follower* self, Transform* newTarget, bool snap)
{
    self->target = newTarget;
    if (!pm::Exists(newTarget) || !pm::Exists(self->moved))
        return;
    if (snap)
    {
        // Snapping drops the offsets and places moved on the target immediately; its rotation
        // follows in the next Update if followRotation is set. Without snap the present separation
        // becomes the new offset.
        self->positionOffset = Vector3{0.0f, 0.0f, 0.0f};
        self->rotationOffset = Vector3{0.0f, 0.0f, 0.0f};
        ve::Transform_set_position(self->moved, ve::Transform_get_position(newTarget));
    }
    else
        Follower_MeasureOffsets(self);
}

// Replaces both ends of the link and keeps their present separation. If either is missing, the old
// offsets stay as they were.
void Follower_Attach(Follower* self, Transform* newTarget, Transform* newMoved)
{
    self->target = newTarget;
    self->moved = newMoved;
    if (pm::Exists(newTarget) && pm::Exists(newMoved))
        Follower_MeasureOffsets(self);
}

void DeclareFollowerClasses(managed::Image* image)
{
    using namespace managed;
    auto follower = DeclareClass<Follower>(image, "", "Follower", ClassOf<ve::MonoBehaviour>());
    follower.Field("findTargetByTag", &Follower::findTargetByTag);
    follower.Field("target", &Follower::target);
    follower.Field("moved", &Follower::moved);
    follower.Field("followPosition", &Follower::followPosition);
    follower.Field("followRotation", &Follower::followRotation);
    follower.Field("keepOffsets", &Follower::keepOffsets);
    // Measured offsets are written to these same declared fields, so Follower_MeasureOffsets
    // overwrites whatever a prefab put there.
    follower.Field("positionOffset", &Follower::positionOffset);
    follower.Field("rotationOffset", &Follower::rotationOffset);
    follower.Field("smooth", &Follower::smooth);
    follower.Field("randomRoll", &Follower::randomRoll);
    follower.Field("smoothing", &Follower::smoothing);
    follower.Field("targetTag", &Follower::targetTag);
    follower.Field("despawnWhenLost", &Follower::despawnWhenLost);
    follower.Field("releaseSoundWhenTargetOff", &Follower::releaseSoundWhenTargetOff);
    follower.Field("lookAtWhenLost", &Follower::lookAtWhenLost);
    follower.Field("zeroOffsetsWhenFound", &Follower::zeroOffsetsWhenFound);
    follower.InstanceMethod<&Follower_ctor>(".ctor");
    // Start and Update are engine messages, found by name, so they can stay private; SetTarget and
    // Attach are for other scripts.
    follower.InstanceMethod<&Follower_Start>("Start", kMethodPrivate);
    follower.InstanceMethod<&Follower_Update>("Update", kMethodPrivate);
    follower.InstanceMethod<&Follower_SetTarget>("SetTarget");
    follower.InstanceMethod<&Follower_Attach>("Attach");
}
