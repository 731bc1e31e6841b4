/*
 * Implements lookups and creation helpers on top of the component rules. Tag searches share one
 * visitor over the active game objects, and the main camera search builds on them. Component
 * searches read a game object's component container or follow its Transform links up or down.
 * Adding by name resolves the type and leaves requirements and refusals to
 * AddComponentWithRequirements. Script classes come through a hook in the script services, which
 * may be unset.
 */
#include "Runtime/Misc/ComponentRules/GameObjectUtility.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    Transform* TransformComponentOf(const GameObject& gameObject) { return static_cast<Transform*>(gameObject.QueryComponent(TYPEOF(Transform))); }

    // Null when the hook is not installed, which callers handle like a behaviour without a class.
    ScriptingClassPtr BehaviourScriptClass(Component& component)
    {
        ScriptingClassPtr (*getScriptClass)(Object&) = GetMonoServices().getScriptClass;
        return getScriptClass != nullptr ? getScriptClass(component) : nullptr;
    }

    struct TagSearch
    {
        int tag;
        // Selects the mode: null stops at the first match and stores it in first; otherwise every
        // match is appended here and first stays null.
        std::vector<GameObject*>* all;
        GameObject* first;
    };

    bool VisitForTag(GameObject& gameObject, void* userData)
    {
        TagSearch& search = *static_cast<TagSearch*>(userData);
        if (gameObject.GetTag() != search.tag)
            return true;
        if (search.all == nullptr)
        {
            search.first = &gameObject;
            // False ends the walk, since one match is enough in this mode.
            return false;
        }
        search.all->push_back(&gameObject);
        return true;
    }

    // Appends a parent's matches before its children's and recurses once per hierarchy level, so
    // the stack depth follows the depth of the tree. Null component entries are skipped.
    void CollectBelow(GameObject& gameObject, bool includeInactive, const TypeRecord* type, std::vector<Component*>& out)
    {
        if (includeInactive || gameObject.IsActiveInHierarchy())
            for (const ComponentPair& pair : gameObject.GetComponentContainer())
                if (pair.component != nullptr && pair.component->Is(type))
                    out.push_back(pair.component);
        if (Transform* transform = TransformComponentOf(gameObject))
            for (size_t i = 0; i < transform->GetChildCount(); ++i)
                if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                    CollectBelow(*child, includeInactive, type, out);
    }

    GameObject* GameObjectOf(Object* object)
    {
        if (object == nullptr)
            return nullptr;
        if (object->Is(TYPEOF(GameObject)))
            return static_cast<GameObject*>(object);
        if (object->Is(TYPEOF(Component)))
            return static_cast<Component*>(object)->GetGameObjectPtr();
        return nullptr;
    }
}

Component* AddComponentByName(GameObject& gameObject, const char* className, core::string* error)
{
    const char kEnginePrefix[] = "VeltoEngine.";
    // The size less one leaves out the terminating null, so exactly the 12 prefix characters are
    // compared and skipped: "VeltoEngine.Camera" becomes "Camera". Other names pass unchanged.
    // className must not be null.
    if (std::strncmp(className, kEnginePrefix, sizeof(kEnginePrefix) - 1) == 0)
        className += sizeof(kEnginePrefix) - 1;
    const TypeRecord* type = GetTypeRegistry().FindTypeByName(className);
    if (type != nullptr && type->IsDerivedFrom(TYPEOF(Component)))
        return AddComponentWithRequirements(gameObject, type, nullptr, error);
    // The reason is appended, so text already in error stays, and it shows the name without the
    // prefix.
    if (error != nullptr)
        *error += type != nullptr ? Format("Can't add component because '%s' is not derived from Component.", className)
                                  : Format("Can't add component because class '%s' doesn't exist!", className);
    return nullptr;
}

GameObject* CreateGameObjectWithComponentsAndFlags(const char* name, bool activate, int hideFlags, const char* const* componentNames, int count)
{
    GameObject* gameObject = CreateObjectOfType<GameObject>();
    if (gameObject == nullptr)
        return nullptr;
    // Name and hide flags are set before the awake call, and activation comes before the loop, so
    // with activate set the components join an already active object.
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->SetHideFlags(hideFlags);
    gameObject->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    if (activate)
        gameObject->Activate();
    for (int i = 0; i < count; ++i)
    {
        // A fresh string for each name, because AddComponentByName appends and an earlier refusal
        // would otherwise show up again in the next log entry.
        core::string error;
        if (AddComponentByName(*gameObject, componentNames[i], &error) == nullptr)
            ErrorStringObject(error.c_str(), gameObject->GetInstanceID());
    }
    return gameObject;
}

GameObject* FindGameObjectWithTag(int tag)
{
    TagSearch search{tag, nullptr, nullptr};
    GameObject::ForEachActiveGameObject(&VisitForTag, &search);
    return search.first;
}

void FindGameObjectsWithTag(int tag, std::vector<GameObject*>& out)
{
    // Matches are added behind whatever out already holds; it is not cleared.
    TagSearch search{tag, &out, nullptr};
    GameObject::ForEachActiveGameObject(&VisitForTag, &search);
}

Component* FindMainCamera()
{
    std::vector<GameObject*> tagged;
    FindGameObjectsWithTag(kMainCameraTag, tagged);
    // A tagged object without a Camera, or whose queried Camera is inactive or disabled, is passed
    // over and the search goes on with the next one.
    for (GameObject* gameObject : tagged)
        if (Component* camera = gameObject->QueryComponent(TYPEOF(Camera)))
            if (camera->IsActive() && camera->GetEnabled())
                return camera;
    return nullptr;
}

int TagFromNameOrLog(const char* name, int contextInstanceID)
{
    if (name == nullptr || name[0] == '\0')
    {
        ErrorStringObject("Tag: tag name is null or empty.", contextInstanceID);
        return -1;
    }
    const TagManager* tags = GetTagManagerPtr();
    // Without a tag manager every name counts as undefined, and is logged as such below.
    const int tag = tags != nullptr ? tags->StringToTag(core::string(name)) : -1;
    if (tag < 0)
        ErrorStringObject(Format("Tag: %s is not defined.", name).c_str(), contextInstanceID);
    return tag;
}

Component* FindComponentOfScriptClass(const GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr klass)
{
    for (const ComponentPair& pair : gameObject.GetComponentContainer())
    {
        Component* component = pair.component;
        if (component == nullptr || !component->Is(type))
            continue;
        // The class narrows the search only when the type is exactly MonoBehaviour. For any other
        // type, or a null class, the first component of the type is the answer.
        if (type != TYPEOF(MonoBehaviour) || klass == nullptr)
            return component;
        ScriptingClassPtr own = BehaviourScriptClass(*component);
        // A behaviour without a script class never matches a requested class.
        if (own != nullptr && (own == klass || ScriptingClassIsSubclassOf(own, klass)))
            return component;
    }
    return nullptr;
}

void CollectComponentsOfType(GameObject& gameObject, bool includeInactive, const TypeRecord* type, std::vector<Component*>& out)
{
    CollectBelow(gameObject, includeInactive, type, out);
}

Component* FindComponentInParents(GameObject& gameObject, const TypeRecord* type)
{
    // Starts with the object itself and ignores whether objects are active. It ends at a root, or
    // where a Transform or its game object is missing.
    for (GameObject* current = &gameObject; current != nullptr;)
    {
        if (Component* found = current->QueryComponent(type))
            return found;
        Transform* transform = TransformComponentOf(*current);
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        current = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return nullptr;
}

Component* GetTransformOfGameObject(Object* object)
{
    GameObject* gameObject = GameObjectOf(object);
    return gameObject != nullptr ? TransformComponentOf(*gameObject) : nullptr;
}

core::string GetSceneHierarchyPathText(Object* object)
{
    Transform* transform = static_cast<Transform*>(GetTransformOfGameObject(object));
    if (transform == nullptr)
        return core::string();
    std::vector<const char*> names;
    // Names are gathered from the object up to the root, as borrowed pointers that are used before
    // anything can rename the objects.
    for (Transform* current = transform; current != nullptr; current = current->GetParent())
        names.push_back(current->GetName());
    core::string path;
    // Runs backwards to put the root first. The test happens before the decrement, so the unsigned
    // index never wraps inside the loop. For Root/Child the names are {Child, Root}: i = 1 appends
    // "Root/", and i = 0 appends "Child" without a slash.
    for (size_t i = names.size(); i-- > 0;)
    {
        path += names[i];
        if (i != 0)
            path += "/";
    }
    return Format("Scene hierarchy path \"%s\"", path.c_str());
}

core::string ObjectToString(Object* object)
{
    if (object == nullptr)
        return core::string("null");
    // A behaviour whose class cannot be found falls through to the engine form at the end.
    if (object->Is(TYPEOF(MonoBehaviour)))
        if (ScriptingClassPtr klass = BehaviourScriptClass(*static_cast<Component*>(object)))
        {
            const char* space = ScriptingClassGetNamespace(klass);
            // The dot appears only with a non-empty namespace: class Mover in Game gives "Player
            // (Game.Mover)", and without a namespace "Player (Mover)".
            return Format("%s (%s%s%s)", object->GetName(), space != nullptr ? space : "", space != nullptr && space[0] != '\0' ? "." : "",
                          ScriptingClassGetName(klass));
        }
    return Format("%s (VeltoEngine.%s)", object->GetName(), object->GetClassName());
}

void AwakeObjectCreatedFromScript(Object& object)
{
    // Both resets run before the awake call, so it sees the values they set.
    object.Reset();
    object.ResetWithContext();
    object.AwakeAfterLoad(AwakeFromLoadMode(0));
}
