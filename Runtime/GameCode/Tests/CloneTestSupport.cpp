/*
 * Builds and tears down the objects that the cloning tests work on, and logs their wake-ups. The
 * environment binds four engine class ids to the doubles, so that creating an object by engine
 * type yields a double. NewObject assembles a game object around a transform, and DestroyObject
 * takes a whole subtree apart. The doubles' AwakeAfterLoad overrides append to one shared log,
 * which tests clear before the action they observe.
 */
#include "Runtime/GameCode/Tests/CloneTestSupport.h"

#include <string>

#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Transform/TransformServices.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

// A function-local static: one log for the whole process, built on first use and kept until
// cleared.
std::vector<std::string>& AwakeLog()
{
    static std::vector<std::string> log;
    return log;
}

namespace
{
    void Record(const Object& object, AwakeFromLoadMode mode)
    {
        AwakeLog().push_back(std::string(object.GetClassName()) + ":" + object.GetName() + ":" + std::to_string(int(mode)));
    }
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(RefComponent)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(TagComponent)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(MaterialDouble)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(ScriptDouble)

void RefComponent::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Component::AwakeAfterLoad(mode);
    if (GameObject* go = GetGameObjectPtr())
    {
        // Membership of the active list and of the scene's root list serves as evidence that the
        // game object and the transform woke earlier. The second can only be true for a parentless
        // transform with scene hooks installed.
        sawGameObjectAwake = go->IsInActiveList();
        Transform* transform = static_cast<Transform*>(go->GetTransformComponent());
        sawTransformAwake = transform != nullptr && transform->IsInSceneRootList();
    }
    Record(*this, mode);
}

void TagComponent::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Component::AwakeAfterLoad(mode);
    Record(*this, mode);
}

void MaterialDouble::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeAfterLoad(mode);
    Record(*this, mode);
}

void CloneTestEnvironment::BeforeEngineClasses()
{
    CreateTransformChangeDispatch();
    CreateTransformHierarchyChangeDispatch();
    ProvideTransformClassImplementations();
    ProvideEngineClassImplementation(ClassID::MeshRenderer, ConcreteClassImplementation<RefComponent>());
    ProvideEngineClassImplementation(ClassID::MeshFilter, ConcreteClassImplementation<TagComponent>());
    ProvideEngineClassImplementation(ClassID::Material, ConcreteClassImplementation<MaterialDouble>());
    ProvideEngineClassImplementation(ClassID::MonoBehaviour, ConcreteClassImplementation<ScriptDouble>());
}

// The transform is added before anything else, so it is component 0. It is produced from a
// run-time type so that a caller can ask for a RectTransform.
GameObject* NewObject(const char* name, const TypeRecord* transformType)
{
    GameObject* go = CreateObjectOfType<GameObject>();
    go->SetName(name);
    const TypeRecord* type = transformType != nullptr ? transformType : TYPEOF(Transform);
    Object* transform = ProduceObjectFromType(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    transform->Reset();
    go->AddComponentInternal(static_cast<Component*>(transform));
    go->SetActive(true);
    return go;
}

Transform& TransformOf(GameObject* go) { return *static_cast<Transform*>(go->GetTransformComponent()); }

void DestroyObject(GameObject* go)
{
    if (Transform* t = static_cast<Transform*>(go->GetTransformComponent()))
    {
        // Each recursive call detaches the last child from this transform, which is what ends the
        // loop.
        while (t->GetChildCount() > 0)
            DestroyObject(t->GetChild(t->GetChildCount() - 1).GetGameObjectPtr());
    }
    go->MarkBeingDestroyed();
    // Unlinked from the hierarchy while the transform still exists; the components are deleted
    // only after that.
    if (Transform* t = static_cast<Transform*>(go->GetTransformComponent()))
        RemoveFromHierarchyForDestroy(*t);
    while (go->GetComponentCount() > 0)
    {
        Component* component = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
        // Popped before deletion, so the container never holds a deleted component. Working from
        // the back leaves the transform at index 0 until last.
        go->GetComponentContainerInternal().pop_back();
        DeleteEngineObject(component);
    }
    DeleteEngineObject(go);
}
