#pragma once
// What the UI toolkit needs from managed modules built after it: the animator a selectable's
// animation transition drives. The provider fills the members once at start-up (copy the current
// record, set the members, install it). Without a provider each member does what its comment names.
namespace managed
{
    class String;
}

namespace VeltoEngine
{
    class Behaviour;
    class GameObject;
}

struct UIToolkitServices
{
    // The animator component on the game object (a VeltoEngine.Animator), or null when it has none.
    // Null: no animator is ever found, so animation transitions do nothing.
    // Filled by VeltoAnimation.
    VeltoEngine::Behaviour* (*findAnimator)(VeltoEngine::GameObject* gameObject) = nullptr;
    // Whether playables are bound to the animator (it has a controller to evaluate). Null: false.
    // Filled by VeltoAnimation.
    bool (*animatorHasBoundPlayables)(VeltoEngine::Behaviour* animator) = nullptr;
    // Clears the animator's trigger of that name. Null: nothing.
    // Filled by VeltoAnimation.
    void (*resetAnimatorTrigger)(VeltoEngine::Behaviour* animator, managed::String* name) = nullptr;
    // Sets the animator's trigger of that name. Null: nothing.
    // Filled by VeltoAnimation.
    void (*setAnimatorTrigger)(VeltoEngine::Behaviour* animator, managed::String* name) = nullptr;
};

const UIToolkitServices& GetUIToolkitServices();
// Replaces the whole record.
void InstallUIToolkitServices(const UIToolkitServices& services);
// Back to the defaults (all null).
void ResetUIToolkitServices();
