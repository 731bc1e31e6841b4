#pragma once
// The cloning tests' environment and doubles: the engine classes registered with the real Transform
// and RectTransform, components and an asset with serialized fields and references, a script double
// and a log of the wake-ups they receive; the transform tests' scene double takes root transforms
// when they wake.
#include <string>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/Tests/SceneRootsDouble.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

// The object model with the transform library's classes and the dispatches, and the doubles below.
class CloneTestEnvironment : public ObjectModelTestEnvironment
{
protected:
    void BeforeEngineClasses() override;
};

// "<class>:<name>:<mode>" for every AwakeAfterLoad of the doubles, in order.
std::vector<std::string>& AwakeLog();

// Registered as MeshRenderer: values and every kind of reference.
class RefComponent : public Component
{
public:
    RefComponent(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(MeshRenderer); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshRenderer); }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    VELTO_DECLARE_OBJECT_TRANSFERS()

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "m_Value");
        transfer.Transfer(label, "m_Label");
        transfer.Transfer(tint, "m_Tint");
        transfer.Transfer(asset, "m_Asset", kMetaFlagStrongPPtr);
        transfer.Transfer(sibling, "m_Sibling");
        transfer.Transfer(other, "m_Other");
        transfer.Transfer(list, "m_List");
        TransferObjectPointer(transfer, owner, "m_Owner");
    }

    // What had been woken when this component was: its game object, and its transform (which joins
    // the scene's root list when it wakes without a parent).
    bool sawGameObjectAwake = false;
    bool sawTransformAwake = false;

    float value = 0;
    core::string label;
    ColorRGBAf tint = ColorRGBAf(0, 0, 0, 0);
    PPtr<Object> asset;
    PPtr<Component> sibling;
    PPtr<Object> other;
    std::vector<PPtr<Object>> list;
    GameObject* owner = nullptr;
};

// Registered as MeshFilter: a number and one reference.
class TagComponent : public Component
{
public:
    TagComponent(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(MeshFilter); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshFilter); }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    VELTO_DECLARE_OBJECT_TRANSFERS()

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(number, "m_Number");
        transfer.Transfer(link, "m_Link");
    }

    int32_t number = 0;
    PPtr<Object> link;
};

// Registered as Material: a named asset with a colour, values and a reference.
class MaterialDouble : public NamedObject
{
public:
    MaterialDouble(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(Material); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Material); }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    VELTO_DECLARE_OBJECT_TRANSFERS()

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        core::string name(GetName());
        transfer.Transfer(name, "m_Name");
        if (transfer.IsReading())
            SetName(name.c_str());
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(values, "m_Values");
        transfer.Transfer(texture, "m_Texture");
    }

    ColorRGBAf color = ColorRGBAf(0, 0, 0, 0);
    std::vector<float> values;
    PPtr<Object> texture;
};

// Registered as MonoBehaviour.
class ScriptDouble : public Behaviour
{
public:
    ScriptDouble(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(MonoBehaviour); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MonoBehaviour); }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    VELTO_DECLARE_OBJECT_TRANSFERS()

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(speed, "m_Speed");
        transfer.Transfer(target, "m_Target");
    }

    float speed = 0;
    PPtr<Object> target;
    int scriptID = 0;   // what the script hook hands over
};

// A game object with a Transform (or the given transform class), named, active.
GameObject* NewObject(const char* name, const TypeRecord* transformType = nullptr);
Transform& TransformOf(GameObject* go);
template<class T>
T* AddComponent(GameObject* go)
{
    T* component = CreateObjectOfType<T>();
    go->AddComponentInternal(component);
    return component;
}
// Destroys a game object, its subtree and all their components.
void DestroyObject(GameObject* go);
