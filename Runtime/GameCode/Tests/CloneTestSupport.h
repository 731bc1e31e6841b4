#pragma once
// Start-up and doubles for the cloning tests: the engine classes registered with the real Transform,
// components and an asset with serialized fields and references, a rect-transform double, a script
// double, and a log of the wake-ups they receive.
#include <string>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/Transform.h"

void EnsureCloneTestStartup();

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

// Registered as RectTransform: a transform whose local values are serialized, recording the world
// position it has when it is woken and when its pending changes are processed.
class RectTransformDouble : public Transform
{
public:
    RectTransformDouble(MemLabelId label, ObjectCreationMode mode) : Transform(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(RectTransform); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(RectTransform); }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void TransferStreamedWrite(StreamedBinaryWrite& transfer) override;
    void TransferStreamedRead(StreamedBinaryRead& transfer) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Quaternionf rotation = GetSerializedLocalRotation();
        Vector3f position = GetSerializedLocalPosition();
        Vector3f scale = GetSerializedLocalScale();
        transfer.Transfer(rotation, "m_LocalRotation");
        transfer.Transfer(position, "m_LocalPosition");
        transfer.Transfer(scale, "m_LocalScale");
        transfer.Transfer(pivotX, "m_PivotX");
        if (transfer.IsReading())
            SetSerializedLocalValues(position, rotation, scale);
    }

    float pivotX = 0.5f;
    std::vector<Vector3f> positionsAtAwake;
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
