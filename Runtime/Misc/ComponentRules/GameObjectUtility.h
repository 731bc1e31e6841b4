#pragma once
// The small game-object utilities beside the add and destroy rules: adding by class name, tag
// lookups, the main camera, component searches, the hierarchy path and the text form of an object.
// Main thread only.
#include <vector>

#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreStringFwd.h"

class Component;
class GameObject;
class Object;
struct TypeRecord;

// Drops a leading "VeltoEngine.", then adds the engine component of that name with its requirements.
// Null with the reason in error (when given) for a name that is no component class.
Component* AddComponentByName(GameObject& gameObject, const char* className, core::string* error);

// A new game object of the name with the hide flags, active only when asked, with the named
// components added in order (a refused one is logged and the next one tried).
GameObject* CreateGameObjectWithComponentsAndFlags(const char* name, bool activate, int hideFlags, const char* const* componentNames, int count);

// The first active game object with the tag; all of them, in the active list's order.
GameObject* FindGameObjectWithTag(int tag);
void FindGameObjectsWithTag(int tag, std::vector<GameObject*>& out);
// The first active and enabled Camera of the game objects tagged "MainCamera".
Component* FindMainCamera();
// The tag of the name; -1 with a logged error (the context object's id) for an empty or unknown name.
int TagFromNameOrLog(const char* name, int contextInstanceID);

// The first component deriving from the type (for MonoBehaviour: whose script class is the class
// or derives from it).
Component* FindComponentOfScriptClass(const GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr klass);
// The components of the type on the object and then its descendants, depth first; an inactive
// object contributes only when asked for, the walk goes on below it either way.
void CollectComponentsOfType(GameObject& gameObject, bool includeInactive, const TypeRecord* type, std::vector<Component*>& out);
// The first component of the type on the object, its parent and so on upward.
Component* FindComponentInParents(GameObject& gameObject, const TypeRecord* type);
// The Transform of a game object or of a component's game object; null otherwise.
Component* GetTransformOfGameObject(Object* object);

// "Scene hierarchy path \"Root/Child\"", or empty for an object outside any hierarchy.
core::string GetSceneHierarchyPathText(Object* object);
// "null", or "Name (VeltoEngine.Class)" (a script behaviour: its script's full class name).
core::string ObjectToString(Object* object);

// Reset, ResetWithContext, then AwakeAfterLoad for an object a script created.
void AwakeObjectCreatedFromScript(Object& object);
