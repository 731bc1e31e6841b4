#pragma once
// What managed code does to engine objects: destroying them, sending messages to their scripts,
// delayed invokes of script methods, creating game objects and adding components, and the argument
// check of playable handles.
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

class GameObject;
class Object;

// Schedules the destruction of the object of the id after the delay. With a delay of 0 or less the
// behaviours of the object, script and engine ones alike (a behaviour itself, or those of a game
// object and of its direct children), are disabled at once. Outside play mode only an error.
void ScriptingDestroyObject(int32_t instanceID, float delay);
// Destroys at once under the engine's rules; whether destroyed.
bool ScriptingDestroyObjectImmediate(Object* object);

// Calls the method of that name on every script behaviour of the active game object that has one;
// whether any had it. Stops at once (true) when a receiver destroys the game object.
bool GameObjectSendMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument);
// The same on the game object and, recursively, on its children that still exist after each send.
bool GameObjectBroadcastMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument);
bool ScriptingSendMessage(GameObject& gameObject, ScriptingStringPtr methodName, ScriptingObjectPtr argument);
bool ScriptingBroadcastMessage(GameObject& gameObject, ScriptingStringPtr methodName, ScriptingObjectPtr argument);

// Delayed invokes of a behaviour's parameterless method (delayed-call flags 3), repeating every
// repeatRate seconds when that is not 0.
void MonoBehaviourInvokeDelayed(Object& behaviour, const char* methodName, float delay, float repeatRate);
void MonoBehaviourCancelInvoke(Object& behaviour, const char* methodName);
void MonoBehaviourCancelInvokeAll(Object& behaviour);
bool MonoBehaviourIsInvoking(Object& behaviour, const char* methodName);
bool MonoBehaviourIsInvokingAll(Object& behaviour);

// A game object of the name ("New Game Object" for null) with a Transform.
GameObject* CreateGameObjectFromScript(const char* name);
// Adds a component of the managed type; its wrapper, or null (with the reason logged).
ScriptingObjectPtr AddComponentFromScript(GameObject& gameObject, ScriptingObjectPtr systemType);

// A playable's handle as managed code passes it.
struct PlayableHandleArgument
{
    void* graphEntry = nullptr;
    uint32_t version = 0;
};
// True for a valid handle (and for a null one when allowed); raises otherwise.
bool CheckPlayableHandleArgument(const PlayableHandleArgument& handle, bool allowNull);
