/*
 * Hands its game object to the engine on Awake, and tells the managed runtime of the marker's
 * class.
 */
#include "GameScripts/Game/Core/PersistAcrossScenes.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

void PersistAcrossScenes_Awake(PersistAcrossScenes* self)
{
    // The whole game object is passed, not the marker alone.
    VeltoEngine::Object_DontDestroyOnLoad(VeltoEngine::Component_get_gameObject(self));
}

void DeclarePersistAcrossScenesClasses(managed::Image* image)
{
    using namespace managed;
    auto marker = DeclareClass<PersistAcrossScenes>(image, "", "PersistAcrossScenes", ClassOf<VeltoEngine::MonoBehaviour>());
    marker.InstanceMethod<&PersistAcrossScenes_Awake>("Awake", kMethodPrivate);
}
