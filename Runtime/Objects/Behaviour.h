#pragma once
// Behaviour: the component that can be switched on and off, and the three per-frame update
// managers (Update, FixedUpdate, LateUpdate) that keep, per scene, the lists of behaviours to call.
#include <map>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Core/IntrusiveList.h"

class Behaviour;
typedef ListNode<Behaviour> BehaviourListNode;

class Behaviour : public Component
{
public:
    explicit Behaviour(MemLabelId label, ObjectCreationMode mode);
    ~Behaviour() override;

    const TypeRecord* GetType() const override { return TYPEOF(Behaviour); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Behaviour); }

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int operation) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    // "m_Enabled" after the component's fields; every behaviour class runs it first.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    // Registers with or leaves the managers by "enabled" and the game object's activity.
    void UpdateEnabledState(bool active);
    bool IsAddedToManager() const { return m_IsAddedToManager != 0; }

    // The serialized flag, set without re-evaluating the registration (used by loading).
    void SetEnabledFlagInternal(bool enabled) { m_Enabled = enabled ? 1 : 0; }

    static void InitializeClass();
    static void CleanupClass();

private:
    uint8_t m_Enabled;
    uint8_t m_IsAddedToManager;
};

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // Integrates the added lists, then runs every scene's run list (the newest scene first).
    virtual void Update() = 0;

    // Moves the node to the end of the scene's added list (creating the scene's lists on first use).
    void GetListForScene(BehaviourListNode& node, int sceneHandle);
    // Appends every scene's added list to the end of its run list.
    void IntegrateLists();

    size_t GetSceneCount() const { return m_Lists.size(); }

protected:
    typedef void (Behaviour::*BehaviourFunction)();
    void CommonUpdate(BehaviourFunction function);
    // Calls visit(behaviour) for every behaviour of every scene's run list, scenes in handle order;
    // a behaviour may leave its list during the walk.
    template<class Visit>
    void VisitRunLists(Visit&& visit)
    {
        for (auto& entry : m_Lists)
        {
            SafeIterator<Behaviour> iterator(*entry.second.runList);
            while (Behaviour* behaviour = iterator.Next())
                visit(*behaviour);
        }
    }

private:
    struct SceneLists
    {
        List<Behaviour>* runList;
        List<Behaviour>* addedList;
    };
    std::map<int, SceneLists> m_Lists;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate(&Behaviour::Update); }
};

class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate(&Behaviour::FixedUpdate); }
};

class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate(&Behaviour::LateUpdate); }
};

BaseBehaviourManager& GetBehaviourManager();
BaseBehaviourManager& GetFixedBehaviourManager();
BaseBehaviourManager& GetLateBehaviourManager();
