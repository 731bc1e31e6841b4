#pragma once
// Delivering one animation event to the scripts of a game object: every script behaviour whose class
// has the event's method gets it called with the argument its one parameter asks for (none, the float,
// int, string or enum parameter, the object reference, or a managed AnimationEvent record).
#include "Runtime/Animation/AnimationClip.h"

class Object;

namespace jorvane
{
    // False (nothing called) when the target's game object is not active in the hierarchy.
    [[nodiscard]] bool FireAnimationEvent(AnimationEvent& event, Object* target, void* state, void* stateInformation, void* clipInformation);
    // The animation services' delivery member.
    void DeliverAnimationEvent(AnimationEvent& event, Object* target, void* state, void* stateInformation, void* clipInformation);
}
