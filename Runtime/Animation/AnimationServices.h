#pragma once
// What the animation clips, controllers and avatars need from the animation runtime above them:
// delivering one event to the target's scripts, the table of clip muscle curve names, the legacy
// animation's clip states, the shared bindings of a controller's clips, the binding cache of
// property curves and the root bone of a skinned mesh. Each provider fills its members once at
// start-up (copy the current record, set the members, install it). Without a provider the member
// does what its comment names.
#include <cstdint>

#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;
class Object;
class Transform;
struct BoundCurve;

namespace jorvane
{
    struct AnimationEvent;
    class AnimationClip;
    struct AnimationStateLink;
    struct AnimationSetBindings;
    struct GenericBinding;
    namespace memory
    {
        class Allocator;
    }
}

struct AnimationServices
{
    // Calls the script method the event names on the target's game object (state, state information
    // and clip information are handed through as they come). Null: nothing is delivered.
    // Filled by VeltoAnimation.
    void (*deliverAnimationEvent)(jorvane::AnimationEvent& event, Object* target, void* state, void* stateInformation,
                                  void* clipInformation) = nullptr;
    // The index (0 to 199) of the clip muscle curve whose name has the CRC-32, or -1. Null: -1.
    // Filled by VeltoAnimation.
    int32_t (*findHumanCurveSlot)(uint32_t nameCRC) = nullptr;
    // Tells the legacy animation's states of a clip that it woke (clip given) or is being deleted
    // (clip null), with the clip's list of states. Null: nothing is told.
    // Filled by VeltoAnimation.
    void (*clipStatesChanged)(jorvane::AnimationClip* clip, jorvane::AnimationStateLink& states) = nullptr;
    // Builds the shared bindings of the clips (unresolved clips give empty entries) inside the
    // allocator, whose release frees them. Null: a controller has no bindings.
    // Filled by VeltoAnimation.
    jorvane::AnimationSetBindings* (*createAnimationSetBindings)(const dynamic_array<PPtr<jorvane::AnimationClip>>& clips,
                                                                 jorvane::memory::Allocator& allocator) = nullptr;
    // Bind a float or discrete binding / an object-reference binding to the matching property of the
    // transform's game object or one of its components, filling the record (left zeroed when nothing
    // matches). Null: property curves stay unbound. The binding cache binds game object active states,
    // engine component fields, script fields and the classes with binding handlers.
    // Filled by VeltoAnimation.
    void (*bindGeneric)(const jorvane::GenericBinding& binding, Transform& transform, BoundCurve& out) = nullptr;
    // Filled by VeltoAnimation.
    void (*bindPPtrGeneric)(const jorvane::GenericBinding& binding, Transform& transform, BoundCurve& out) = nullptr;
    // The root bone name hash of the mesh of the game object's skinned mesh renderer, or 0. Null: 0.
    // Filled by VeltoPlayerStartup.
    uint32_t (*rootBoneNameHash)(GameObject& gameObject) = nullptr;
};

const AnimationServices& GetAnimationServices();
// Replaces the whole record.
void InstallAnimationServices(const AnimationServices& services);
// Back to the defaults (all null).
void ResetAnimationServices();
