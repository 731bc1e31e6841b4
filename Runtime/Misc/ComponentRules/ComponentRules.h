#pragma once
// The engine's rules for changing the component make-up of game objects and for destroying objects:
// adding a component with the components it requires, creating a game object with components,
// removing and destroying components, destroying game objects with their hierarchy, and a message
// to every active game object. Every refusal leaves the game object unchanged and explains itself
// in the caller's error text or in the log. Main thread only.
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreStringFwd.h"

class Component;
class GameObject;
class Object;
struct MessageData;
struct MessageDescriptor;
struct TypeRecord;

// Adds a component of the type (a script behaviour: of the class) after the components it requires,
// each required one before the one that required it. Null when refused, with the reason appended to
// error (when given); the requested component otherwise.
Component* AddComponentWithRequirements(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr klass, core::string* error);

// A new active game object of the name with the components of the types, added in order with their
// requirements; a refused component is logged and the next one tried.
GameObject* CreateGameObjectWithComponents(const char* name, const TypeRecord* const* types, int count);

// Whether the component may leave its game object: not a Transform, and nothing else on the object
// depends on it unless a second one of its kind is there. The reason goes to error (when given).
[[nodiscard]] bool CanRemoveComponent(Component& component, core::string* error);

// Destroys the object now under the rules above (refusals are logged); true when it was destroyed.
[[nodiscard]] bool DestroyObjectChecked(Object* object, bool skipDependencyCheck);

// Deactivates the game object for destruction, takes it out of its parent and hands it with its
// whole subtree and their components to the batch deletion.
void DestroyGameObjectHierarchy(GameObject& gameObject);

// False, with a logged error, for an object whose hide flags forbid destroying it.
[[nodiscard]] bool CheckDestroyAllowed(Object& object);

// Sends the message to every game object that is still loaded and active in the hierarchy when its
// turn comes (the objects are gathered first, so receivers may destroy others).
void SendEngineMessageToAllActiveGameObjects(const MessageDescriptor& message, MessageData& data);

// Wires the rules into the layers below: the object model's component adding and delayed destroy,
// the scene loader's destroy and message to all game objects, and the script operations' add,
// create and destroy hooks; and fills this library's own record from the script component (a
// class's script asset with the reason it cannot be attached, whether a behaviour is being
// destroyed).
void InstallComponentRulesLayer();
// What InstallComponentRulesLayer writes into the records of the layers below (ComponentRulesLayer.cpp writes them).
struct ObjectServices;
struct LoadingServices;
struct MonoServices;
void FillComponentRulesLayer(ObjectServices& objects, LoadingServices& loading, MonoServices& mono);
