#pragma once
// Follower ("Assembly-CSharp.dll", global namespace): keeps `moved` at a fixed offset from `target`.
// Offsets are measured as target minus moved (world position, and world Euler angles per component),
// and each Update puts moved at target position - positionOffset (interpolated by smoothing x the
// game clock's delta when smooth) and at target Euler angles - rotationOffset. Start may give the
// follower a random roll, measure the offsets, or find the target by tag. While the target's object
// is switched off the pooled sound on the follower's object can be released each frame; when target
// or moved is gone the follower can look at what is left and returns itself to the pool.
// Attach(target, moved) is how a freshly spawned effect rides along with a body.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace GamePlay
{
    inline constexpr float kFollowerDefaultSmoothing = 0.4f;
    // The plain line of a follower that lost its target or moved transform.
    inline constexpr const char* kFollowerLostText = "Follower: target lost, back to the pool";
}

class Follower : public VeltoEngine::MonoBehaviour
{
public:
    bool findTargetByTag;
    VeltoEngine::Transform* target;
    VeltoEngine::Transform* moved;
    bool followPosition;
    bool followRotation;
    bool keepOffsets;
    VeltoEngine::Vector3 positionOffset;
    VeltoEngine::Vector3 rotationOffset;
    bool smooth;
    bool randomRoll;
    float smoothing;
    managed::String* targetTag;
    bool despawnWhenLost;
    bool releaseSoundWhenTargetOff;
    bool lookAtWhenLost;
    bool zeroOffsetsWhenFound;
};

void Follower_ctor(Follower* self);
void Follower_Start(Follower* self);
void Follower_Update(Follower* self);
// Follows newTarget: with snap the offsets become zero and moved jumps to it, else they are measured.
void Follower_SetTarget(Follower* self, VeltoEngine::Transform* newTarget, bool snap);
// Follows newTarget with newMoved, the offsets measured.
void Follower_Attach(Follower* self, VeltoEngine::Transform* newTarget, VeltoEngine::Transform* newMoved);
// positionOffset and rotationOffset from the current poses.
void Follower_MeasureOffsets(Follower* self);

void DeclareFollowerClasses(managed::Image* image);
