/*
 * Keeps a behaviour registered with a manager while it is enabled and its game object is active in
 * the hierarchy, and runs the registered ones scene by scene. Enabling, loading and deactivating
 * lead to AddToManager or RemoveFromManager, with m_IsAddedToManager guarding against doing either
 * twice. Newcomers wait in a scene's added list until the next CommonUpdate merges it into the run
 * list. InitializeClass has to come before the manager getters are used, and CleanupClass after
 * the last behaviour has left.
 */
#include "Runtime/Objects/Behaviour.h"

#include "Runtime/Serialize/ObjectTransfer.h"

Behaviour::Behaviour(MemLabelId label, ObjectCreationMode mode) : Component(label, mode), m_Enabled(1), m_IsAddedToManager(0) {}
Behaviour::~Behaviour() {}

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kMetaFlagHidden | kMetaFlagByteIsBoolean);
    transfer.Align();
    // Any byte other than 0 reads as enabled.
    if (transfer.IsReading())
        m_Enabled = m_Enabled != 0 ? 1 : 0;
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(Behaviour)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(Behaviour)

void Behaviour::UpdateEnabledState(bool active)
{
    if (active)
    {
        // Equal values mean that the registration already fits: enabled and added, or disabled and
        // not added. This needs both to be 0 or 1, which is why Transfer reduces a loaded byte; a
        // raw 5 would never equal 1, and the behaviour would be added again on each call.
        if (m_Enabled == m_IsAddedToManager)
            return;
        if (m_Enabled)
        {
            // The flag changes before the call, so a nested update finds the state settled and
            // does not register twice.
            m_IsAddedToManager = 1;
            AddToManager();
        }
        else
        {
            m_IsAddedToManager = 0;
            RemoveFromManager();
        }
    }
    else if (m_IsAddedToManager)
    {
        m_IsAddedToManager = 0;
        RemoveFromManager();
    }
}

void Behaviour::SetEnabled(bool enabled)
{
    uint8_t value = enabled ? 1 : 0;
    if (value == m_Enabled)
        return;
    m_Enabled = value;
    // Without a game object the behaviour counts as inactive and stays out of the managers.
    UpdateEnabledState(GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy());
}

void Behaviour::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Component::AwakeAfterLoad(mode);
    UpdateEnabledState(GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy());
}

void Behaviour::Deactivate(int operation)
{
    Component::Deactivate(operation);
    // m_Enabled is left alone, so a later activation can register the behaviour again.
    if (m_IsAddedToManager)
    {
        m_IsAddedToManager = 0;
        RemoveFromManager();
    }
}

// ---------------------------------------------------------------------------------------------

static BehaviourManager* gBehaviourManager = nullptr;
static FixedBehaviourManager* gFixedBehaviourManager = nullptr;
static LateBehaviourManager* gLateBehaviourManager = nullptr;

void Behaviour::InitializeClass()
{
    if (gBehaviourManager != nullptr)
        return;
    gBehaviourManager = VELTO_NEW(BehaviourManager, kMemBaseObject);
    gFixedBehaviourManager = VELTO_NEW(FixedBehaviourManager, kMemBaseObject);
    gLateBehaviourManager = VELTO_NEW(LateBehaviourManager, kMemBaseObject);
}

void Behaviour::CleanupClass()
{
    VELTO_DELETE(gBehaviourManager, kMemBaseObject);
    VELTO_DELETE(gFixedBehaviourManager, kMemBaseObject);
    VELTO_DELETE(gLateBehaviourManager, kMemBaseObject);
    gBehaviourManager = nullptr;
    gFixedBehaviourManager = nullptr;
    gLateBehaviourManager = nullptr;
}

// The getters are valid only between InitializeClass and CleanupClass; outside that span the
// pointers are null.
BaseBehaviourManager& GetBehaviourManager() { return *gBehaviourManager; }
BaseBehaviourManager& GetFixedBehaviourManager() { return *gFixedBehaviourManager; }
BaseBehaviourManager& GetLateBehaviourManager() { return *gLateBehaviourManager; }

BaseBehaviourManager::~BaseBehaviourManager()
{
    // By now no behaviour is registered; the heads go, the nodes are not touched.
    for (auto& entry : m_Lists)
    {
        VELTO_DELETE(entry.second.runList, kMemBaseObject);
        VELTO_DELETE(entry.second.addedList, kMemBaseObject);
    }
}

void BaseBehaviourManager::GetListForScene(BehaviourListNode& node, int sceneHandle)
{
    auto found = m_Lists.find(sceneHandle);
    if (found == m_Lists.end())
    {
        SceneLists lists;
        lists.runList = VELTO_NEW(List<Behaviour>, kMemBaseObject);
        lists.addedList = VELTO_NEW(List<Behaviour>, kMemBaseObject);
        found = m_Lists.emplace(sceneHandle, lists).first;
    }
    node.RemoveFromList();
    // The node goes to the added list and not the run list, so a behaviour registered during an
    // update waits for the next IntegrateLists.
    found->second.addedList->push_back(node);
}

void BaseBehaviourManager::IntegrateLists()
{
    for (auto& entry : m_Lists)
        entry.second.runList->append(*entry.second.addedList);
}

void BaseBehaviourManager::CommonUpdate(BehaviourFunction function)
{
    IntegrateLists();
    for (auto& entry : m_Lists)
    {
        SafeIterator<Behaviour> iterator(*entry.second.runList);
        while (Behaviour* behaviour = iterator.Next())
            (behaviour->*function)();
    }
}
