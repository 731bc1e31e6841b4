#pragma once
// The base of the game's managers: a scene component that exists once and is reached from anywhere.
// A manager X derives from SingletonBehaviour<X>; each closed type keeps one registered instance, so
// a subclass of a manager (a run mode of the director) registers in its base manager's slot.
//
// Registration happens in Awake: a live registered copy makes the newcomer destroy its own component
// (not its game object); otherwise the newcomer registers. Nothing marks a manager as surviving a
// scene load and nothing clears the slot: after its scene is gone the slot holds a destroyed copy,
// which the engine's comparisons treat as null, and the next scene's copy registers over it.
//
// In the managed metadata each manager declares the base's members on its own class
// (DeclareSingletonMembers): the static "instance" slot, "GetInstance" and "Awake".
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

template <class T>
class SingletonBehaviour : public VeltoEngine::MonoBehaviour
{
public:
    // The registered instance exactly as stored: null before any copy registered, a destroyed copy's
    // stale reference when it left without a successor. Never searches and never creates.
    static T* GetInstance() { return s_Instance; }
    // The slot itself (declared as the class's static field, so the collector sees it).
    static T*& InstanceSlot() { return s_Instance; }

private:
    inline static T* s_Instance = nullptr;
};

// The registration step of every manager's Awake.
template <class T>
void SingletonBehaviour_Awake(SingletonBehaviour<T>* self)
{
    T*& slot = SingletonBehaviour<T>::InstanceSlot();
    if (VeltoEngine::Object_op_Implicit(slot))
    {
        // The engine removes the duplicate component later in this frame; its object stays.
        VeltoEngine::Object_Destroy(self);
        return;
    }
    if (!managed::ObjectIsInstanceOf(self, managed::ClassOf<T>()))
        managed::RaiseByName("System", "InvalidCastException", "the component is not of its manager's type");
    slot = static_cast<T*>(self);
}

namespace singleton_detail
{
    template <class T>
    T* GetInstanceOf() { return SingletonBehaviour<T>::GetInstance(); }
    template <class T>
    void AwakeOf(T* self) { SingletonBehaviour_Awake<T>(self); }
}

// The base's members on the manager's class; withAwake false for a manager whose own Awake runs the
// registration.
template <class T>
void DeclareSingletonMembers(managed::ClassBuilder<T>& manager, bool withAwake = true)
{
    manager.StaticFieldOf("instance", &SingletonBehaviour<T>::InstanceSlot(), managed::TypeRef{manager.Get()},
                          managed::kFieldPrivate | managed::kFieldNotSerialized);
    manager.template Method<&singleton_detail::GetInstanceOf<T>>("GetInstance");
    if (withAwake)
        manager.template InstanceMethod<&singleton_detail::AwakeOf<T>>("Awake", managed::kMethodPrivate);
}
