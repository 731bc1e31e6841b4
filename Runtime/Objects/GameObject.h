#pragma once
// GameObject: a named scene object carrying a list of components, entry 0 being its transform.
// Component: the base of everything attached to a game object.
#include <cstdint>
#include <vector>

#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Utilities/ConstantString.h"
#include "Runtime/Utilities/dynamic_array.h"

class AwakeFromLoadQueue;
class GameObject;

class Component : public EditorExtension
{
public:
    explicit Component(MemLabelId label, ObjectCreationMode mode);
    ~Component() override;

    const TypeRecord* GetType() const override { return TYPEOF(Component); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Component); }

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    const char* GetName() const override;
    void SetName(const char* name) override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    // "m_GameObject" (left out of object copies); every component class runs it first.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The mask of engine messages this component wants.
    virtual uint32_t GetSupportedMessages();
    virtual void SupportedMessagesDidChange(uint32_t mask);
    virtual void WillDestroyComponent();
    // The game object stopped being active in the hierarchy.
    virtual void Deactivate(int operation);
    virtual bool HasEnabledState() const;
    virtual bool GetEnabled() const;
    virtual void SetEnabled(bool enabled);

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    GameObject& GetGameObject() const { return *m_GameObject; }
    int32_t GetGameObjectInstanceID() const;
    bool IsActive() const;

    void SendEngineMessage(const MessageDescriptor& message, MessageData& data);
    void SendEngineMessage(const MessageDescriptor& message);
    void SendEngineMessageDirect(const MessageDescriptor& message, MessageData& data);

    // The unused-asset collection's references: the game object's instance id (0 when detached).
    void CollectReferences(std::vector<int32_t>& out) const;

private:
    friend class GameObject;
    GameObject* m_GameObject;
};

struct ComponentPair
{
    uint32_t typeIndex;     // runtime type index of the component's class; 0x80000000 for none
    Component* component;

    static ComponentPair FromComponent(Component* component);

    // Serialized form: "component" ("PPtr<Component>"); the type index is not stored but taken from
    // the component read.
    static const char* GetTypeString() { return "ComponentPair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

enum GameObjectActivationState
{
    kActivationIdle = 0,
    kActivatingChildren = 1,
    kActivatingComponents = 2,
    kDeactivatingChildren = 4,
    kDeactivatingComponents = 8,
    kBeingDestroyed = 16,
};

class GameObject : public EditorExtension
{
public:
    explicit GameObject(MemLabelId label, ObjectCreationMode mode);
    ~GameObject() override;

    const TypeRecord* GetType() const override { return TYPEOF(GameObject); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(GameObject); }

    // Leaves the active lists while the object table is still in use (the destructor may run on
    // the batch-deletion thread).
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    void SetHideFlags(int flags) override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    // Version 5: "m_Component", "m_Layer", "m_Name", "m_Tag", "m_IsActive".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Components.
    void AddComponentInternal(Component* component);
    // A transform that names this object but is missing from its list (damaged data) comes back at
    // index 0 in place of any transform the object was given meanwhile: their parent, children and
    // scene-root entry move to it and they are deleted, so the object never holds two.
    void ReadoptTransform(Component* transform);
    void InsertComponentFirst(Component* component);
    void AddComponentAndLink(Component* component);
    void SetTransformComponent(Component* transform);
    void RemoveComponentAtIndex(size_t index);
    Component* QueryComponent(const TypeRecord* type) const;
    Component* QueryComponentExactType(const TypeRecord* type) const;
    template<class T> T* QueryComponent() const { return static_cast<T*>(QueryComponent(T::GetClassTypeRecord())); }
    int GetComponentIndex(const Component* component) const;
    Component* GetComponentPtrAtIndex(size_t index) const { return m_Components[index].component; }
    size_t GetComponentCount() const { return m_Components.size(); }
    typedef dynamic_array<ComponentPair> Container;
    const Container& GetComponentContainer() const { return m_Components; }
    Container& GetComponentContainerInternal() { return m_Components; }
    // The first component of the Transform subtree, or null.
    Component* GetTransformComponent() const;
    // Produces a component of the type and adds it (through the component-adding rules when they are
    // installed); the component is reset and woken with mode 4.
    Component* CreateAndAddComponent(const TypeRecord* type);

    // Layer, tag, name.
    uint32_t GetLayer() const { return m_Layer; }
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    uint64_t GetSceneMask() const { return m_SceneMask; }
    int GetSceneHandle() const;
    void CopyStateFrom(const GameObject& source);

    // Activation.
    bool IsActive() const { return m_IsActive; }  // the object's own flag
    bool IsActiveInHierarchy() const;
    void Activate();
    void Deactivate(int operation = 0);
    void SetActive(bool active);
    void ReevaluateActivation();
    void MarkBeingDestroyed();
    int GetActivationState() const { return m_ActivationState; }
    void SetActiveFlagInternal(bool active) { m_IsActive = active; m_ActiveCache = 255; }

    // Messages.
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void UpdateSupportedMessages();
    void SendEngineMessage(const MessageDescriptor& message, MessageData& data);
    void SendEngineMessage(const MessageDescriptor& message);
    bool HasComponentHandlingMessage(const MessageDescriptor& message);

    // The unused-asset collection's references: every component's instance id.
    void CollectReferences(std::vector<int32_t>& out) const;

    // The active game-object lists (tagged and untagged), created by the class's type callbacks.
    static void InitializeClass();
    static void CleanupClass();
    bool IsInActiveList() const { return m_ActiveNode.next != nullptr; }
    static size_t CountActiveGameObjects(bool tagged);
    // Visits the game objects of the active lists, the tagged list first, then the untagged one,
    // each from its front (the most recently linked first), until visit answers false. visit must
    // not change the lists.
    static void ForEachActiveGameObject(bool (*visit)(GameObject& gameObject, void* userData), void* userData);

    struct ActiveListNode
    {
        ActiveListNode* next = nullptr;
        ActiveListNode* prev = nullptr;
        GameObject* owner = nullptr;
    };

private:
    // The component takes this object as its own (its object, hide flags, the object's messages);
    // linking awakes it as well.
    void AttachComponent(Component* component);
    void LinkComponent(Component* component);
    // The loser's links move to the survivor (a rect transform's way with asRect), and the loser
    // leaves the list and is deleted.
    void MergeTransformAway(Component* survivor, Component* loser, bool asRect);
    void ActivateRecursively(AwakeFromLoadQueue& queue, int operation);
    void RunActivationWalk(int operation);
    void UpdateActiveListMembership(bool active);
    void RemoveFromActiveList();
    void RepairTransforms();
    void RemoveComponentEntry(size_t index);
    // The component list of version 4 and older data: pairs of an ignored int and the component.
    template<class TransferFunction>
    void TransferOldComponentList(TransferFunction& transfer);

    // Most game objects carry one or two components: their list starts in m_InlineComponents (not
    // owned by the array, so never freed) and moves to a block under the object's label once it
    // needs more room. The list is never moved or swapped out of the object.
    enum { kInlineComponentCount = 2 };
    Container m_Components;  // under the object's label
    uint64_t m_SceneMask;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    mutable uint8_t m_ActiveCache;
    int32_t m_ActivationState;
    uint32_t m_SupportedMessages;
    ConstantString m_Name;   // under the object's label
    ActiveListNode m_ActiveNode;
    ComponentPair m_InlineComponents[kInlineComponentCount];
};

// The component-adding rules (requirements, exclusions; createAndAddComponent in the object service
// record) wrap the plain creation when installed. The plain form: produce, add, Reset,
// ResetWithContext, AwakeAfterLoad with mode 4.
Component* CreateAndAddComponentUnchecked(GameObject& gameObject, const TypeRecord* type);
