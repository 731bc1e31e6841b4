/*
 * Keeps a networked view listed with a manager, decides who owns it, and moves its observed
 * component's state in both directions. SendState sorts the manager's players into those due an
 * initial state and those due an update, packs one message per kind with PackState and sends it to
 * each of them. ReceiveState decodes such a payload on the other end. The last sent and last
 * received states are the two ends of the delta chain, so they are replaced only once a message
 * was really packed for sending or completely read. The player bits are indexed by init index.
 */
#include "Modules/Networking/NetworkView.h"

#include "Modules/Networking/NetworkLog.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkViewIDStream.h"
#include "Modules/Networking/NetworkViewState.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    // The state path runs for every view each send tick: its full-level lines are formatted (the
    // view id's text included) only when that level is on.
    bool ViewLogsFull()
    {
        const NetworkManager* manager = GetNetworkManagerPtr();
        return manager != nullptr && manager->GetDebugLevel() >= kNetworkLogFull;
    }
}

NetworkView::NetworkView(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

NetworkView::~NetworkView()
{
    // A view destroyed while listed must not stay behind in the manager's lists.
    LeaveLists();
}

// Both callbacks are empty because the view has no class-wide state; they exist for the
// registration below, which takes their addresses.
void NetworkView::InitializeClass() {}
void NetworkView::CleanupClass() {}

void ProvideNetworkViewClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::NetworkView,
                                     ConcreteClassImplementation<NetworkView>(&NetworkView::InitializeClass, &NetworkView::CleanupClass));
}

template<class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    // The base fields come first, and the names are the keys of the serialized data, so renaming
    // one would lose stored values. The view id is flattened into three entries. Owner, group,
    // player bits and delta states are not transferred and start from their defaults in a loaded
    // view.
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.Transfer(m_Observed, "m_Observed");
    transfer.Transfer(m_ViewID.levelPrefix, "m_ViewIDLevelPrefix");
    transfer.Transfer(m_ViewID.id, "m_ViewIDNumber");
    transfer.Transfer(m_ViewID.type, "m_ViewIDType");
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(NetworkView)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(NetworkView)

// ---------------------------------------------------------------------------------------------
// The manager's lists

NetworkManager* NetworkView::GetNetworkManager() const
{
    // An assigned manager takes precedence even when it no longer resolves: the answer is then
    // null, not the fallback manager, so the view does not silently switch networks.
    if (m_Manager.GetInstanceID() != 0)
        return m_Manager.Resolve();
    return GetNetworkManagerPtr();
}

void NetworkView::SetNetworkManager(NetworkManager* manager)
{
    // Read before LeaveLists, so that a view that was not listed stays unlisted under its new
    // manager. Passing null clears the assignment and returns the view to the fallback manager.
    const bool listed = IsAddedToManager();
    if (listed)
        LeaveLists();
    m_Manager = manager;
    if (listed)
        AddToManager();
}

void NetworkView::AddToManager()
{
    // Leaving first makes the call repeatable: the view is not listed twice, and after a mode
    // change it does not stay in its former list. Without a manager it ends up in no list.
    LeaveLists();
    NetworkManager* manager = GetNetworkManager();
    if (manager == nullptr)
        return;
    manager->AddView(*this, m_StateSynchronization != kNetworkStateSyncOff);
    // The manager is remembered separately from m_Manager, since the result of GetNetworkManager
    // can change while the view is listed and the removal must reach the manager that really holds
    // it.
    m_ListedIn = manager;
}

void NetworkView::RemoveFromManager() { LeaveLists(); }

void NetworkView::LeaveLists()
{
    // Nothing to do for an unlisted view, so the destructor, RemoveFromManager and AddToManager
    // can all call this without checking first.
    if (m_ListedIn.GetInstanceID() == 0)
        return;
    // A manager destroyed in the meantime resolves to null; its lists went with it and only the
    // reference is left to clear.
    if (NetworkManager* manager = m_ListedIn.Resolve())
        manager->RemoveView(*this);
    m_ListedIn = nullptr;
}

void NetworkView::SetStateSynchronization(int32_t mode)
{
    if (mode == m_StateSynchronization)
        return;
    m_StateSynchronization = mode;
    // AddToManager picks the list from the mode, so the new mode must be stored before this call.
    if (IsAddedToManager())
        AddToManager();
}

// ---------------------------------------------------------------------------------------------
// Identity

void NetworkView::SetViewID(const NetworkViewID& viewID)
{
    NetworkManager* manager = GetNetworkManager();
    // Without a manager there are no batches to look the owner up in, so only the id changes; the
    // owner and the scope bits stay as they were.
    if (manager == nullptr)
    {
        m_ViewID = viewID;
        return;
    }
    NetworkLogFull(this, "Assigning a view ID: old view ID '%s', new view ID '%s'\n", m_ViewID.ToString().c_str(), viewID.ToString().c_str());
    // The owner follows from the id alone, in three cases: this peer's own id gives its internal
    // address, a server looks up the address of the owning player, and a client only marks the
    // view as not its own. An owner the server has no entry for gives the unassigned address.
    const int32_t owner = manager->m_ViewIDAllocator.FindOwner(viewID);
    if (owner == manager->m_PlayerID)
        m_Owner = manager->m_Peer != nullptr ? manager->m_Peer->GetInternalID() : peernet::UNASSIGNED_SYSTEM_ADDRESS;
    else if (manager->m_PeerType == kNetworkServer)
    {
        const NetworkPlayerEntry* entry = manager->FindPlayerByID(owner);
        m_Owner = entry != nullptr ? entry->address : peernet::UNASSIGNED_SYSTEM_ADDRESS;
    }
    else
        ClearOwnerBinaryAddress();
    ResizeScope(manager->m_UsedInitIndices.size());
    m_ViewID = viewID;
}

// ---------------------------------------------------------------------------------------------
// Per-player bits

bool NetworkView::GetScope(int32_t initIndex)
{
    // A negative index has no bit to consult and counts as in scope; SetScope likewise ignores it.
    if (initIndex < 0)
        return true;
    if (size_t(initIndex) < m_Scope.size())
        return m_Scope[size_t(initIndex)];
    SetScope(initIndex, true);
    return true;
}

void NetworkView::SetScope(int32_t initIndex, bool inScope)
{
    if (initIndex < 0)
        return;
    const char* state = inScope ? "in" : "out of";
    if (size_t(initIndex) >= m_Scope.size())
    {
        m_Scope.resize(size_t(initIndex) + 1, false);
        m_Scope[size_t(initIndex)] = inScope;
        NetworkLogInfo(this, "New scope index %d is now %s scope for %s", initIndex, state, m_ViewID.ToString().c_str());
        return;
    }
    m_Scope[size_t(initIndex)] = inScope;
    NetworkLogInfo(this, "Scope index %d is now %s scope for %s", initIndex, state, m_ViewID.ToString().c_str());
}

bool NetworkView::GetInitialStateSent(int32_t initIndex) const
{
    // An index that is negative or beyond the stored bits reads as not sent, so a newly joined
    // player gets a full state without any setup.
    return initIndex >= 0 && size_t(initIndex) < m_InitialStateSent.size() && m_InitialStateSent[size_t(initIndex)];
}

void NetworkView::SetInitialStateSent(int32_t initIndex, bool sent)
{
    if (initIndex < 0)
        return;
    if (size_t(initIndex) < m_InitialStateSent.size())
    {
        m_InitialStateSent[size_t(initIndex)] = sent;
        NetworkLogInfo(this, "Initial state being sent to index %d", initIndex);
        return;
    }
    // Clearing a missing bit needs no storage, because it already reads as false. Growing fills
    // the gap with false: setting index 3 on an empty set gives 0, 0, 0, 1, so players 0 to 2 are
    // still due their initial state.
    if (sent)
    {
        m_InitialStateSent.resize(size_t(initIndex) + 1, false);
        m_InitialStateSent[size_t(initIndex)] = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Sending

namespace
{
    // What a state send needs of a player entry.
    struct ViewStateRecipient
    {
        peernet::SystemAddress address;
        int32_t initIndex;
        bool disconnected;
        // Chooses the route: through the proxy when true, otherwise straight to the address.
        bool relayed;
    };

    // One state message to one player: directly, or inside a relay header through the proxy.
    void SendViewStateToPlayer(NetworkManager& manager, const NetworkView& view, const peernet::BitStream& message,
                               const ViewStateRecipient& player, peernet::PacketReliability reliability, bool initial)
    {
        peernet::RakPeerInterface* peer = manager.m_Peer;
        if (player.relayed)
        {
            // The header is the relay id followed by the final destination, then the whole
            // message. It goes into a stream of its own because the caller sends the same message
            // to further players.
            peernet::BitStream relayed;
            relayed.Write(uint8_t(ID_PROXY_RELAY_TO_CLIENT));
            relayed.Write(player.address);
            relayed.Write(message);
            if (peer == nullptr || !peer->Send(&relayed, peernet::HIGH_PRIORITY, reliability, 0, manager.m_ProxyAddress, false))
                NetworkLogError(&view, initial ? "Failed to send relayed initial update" : "Failed to send relayed state update");
            NetworkLogFull(&view,
                           initial ? "Sending initial state relay message through proxy, destination is %s"
                                   : "Sending state update relay message through proxy, destination is %s",
                           player.address.ToString().c_str());
            return;
        }
        if (peer == nullptr || !peer->Send(&message, peernet::HIGH_PRIORITY, reliability, 0, player.address, false))
            NetworkLogError(&view, initial ? "Failed to send initial update" : "Failed to send state update");
    }
}

void NetworkView::SendState(const peernet::SystemAddress& target, bool broadcast)
{
    NetworkManager* manager = GetNetworkManager();
    if (manager == nullptr)
        return;

    // A copy of what the sends need: the eligibility checks may log, and nothing here may change the
    // table under the walk.
    std::vector<ViewStateRecipient> players;
    players.reserve(manager->m_Players.size());
    for (const NetworkPlayerEntry& entry : manager->m_Players)
        players.push_back({entry.address, entry.initIndex, entry.disconnected, entry.relayed});
    // Both lists point into players, which must therefore not grow from here on.
    std::vector<const ViewStateRecipient*> updates;
    std::vector<const ViewStateRecipient*> initials;
    const bool client = manager->m_PeerType == kNetworkClient;
    for (const ViewStateRecipient& player : players)
    {
        // A player whose "OnPlayerDisconnected" is running gets nothing more.
        if (player.disconnected)
            continue;
        // With players A, B and C and target A, a broadcast addresses B and C, while a direct send
        // addresses only A. Addressed players must also have the view's group enabled for sending.
        // A client skips both tests, so its entries pass whatever the target is.
        const bool addressed = broadcast ? player.address != target : player.address == target;
        if (!((addressed && manager->IsSendGroupEnabled(player.address, m_Group)) || client))
            continue;
        if (!GetScope(player.initIndex))
            continue;
        // Each player lands in exactly one list. The bit is set while sorting, before the message
        // goes out, so the next call already treats the player as one that takes updates.
        if (GetInitialStateSent(player.initIndex))
            updates.push_back(&player);
        else
        {
            initials.push_back(&player);
            SetInitialStateSent(player.initIndex, true);
        }
    }

    const bool delta = m_StateSynchronization == kNetworkStateSyncReliableDeltaCompressed;
    // The scratch stream is shared by both messages. The updates must be sent before the initial
    // state is packed, because PackState resets the stream.
    peernet::BitStream& stream = manager->m_ScratchStream;
    if (!updates.empty())
    {
        std::vector<uint8_t> newState;
        const bool changed = PackState(stream, delta ? &newState : nullptr, m_LastSentState.data(), int32_t(m_LastSentState.size()),
                                       kNetworkViewStateUpdateMessage);
        if (changed)
        {
            // Each delta builds on the one before it, so a lost or reordered message would break
            // decoding; that mode needs ordered, reliable delivery. The other mode keeps no delta
            // base, so a lost update is simply replaced by a later one.
            const peernet::PacketReliability reliability = delta ? peernet::RELIABLE_ORDERED : peernet::UNRELIABLE_SEQUENCED;
            for (const ViewStateRecipient* player : updates)
                SendViewStateToPlayer(*manager, *this, stream, *player, reliability, false);
            if (ViewLogsFull())
                NetworkLogFull(this, "Sending generic state update, broadcast %s, view ID '%s'\n", broadcast ? "on" : "off",
                               m_ViewID.ToString().c_str());
            // Swapped only when something was sent, so the base stays equal to what the receivers
            // hold. Outside delta mode newState is empty and this clears the base.
            m_LastSentState.swap(newState);
        }
    }
    if (!initials.empty())
    {
        // Packed once against an empty previous state (every value sent) for all new players.
        std::vector<uint8_t> newState;
        (void)PackState(stream, delta ? &newState : nullptr, nullptr, 0, kNetworkViewStateInitialMessage);
        // Initial states go out reliably and in order in both modes, since later updates may
        // depend on them, and they are sent whatever the changed flag says.
        for (const ViewStateRecipient* player : initials)
            SendViewStateToPlayer(*manager, *this, stream, *player, peernet::RELIABLE_ORDERED, true);
        if (ViewLogsFull())
            NetworkLogFull(this, "Sending generic initial state update, broadcast %s, view ID '%s'\n", broadcast ? "on" : "off",
                           m_ViewID.ToString().c_str());
        // All players share a single base, so the state just packed becomes the one the next
        // update is compared with, for old and new players alike.
        m_LastSentState.swap(newState);
    }
}

bool NetworkView::PackState(peernet::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previousState, int32_t previousSize,
                            uint8_t messageID)
{
    stream.Reset();
    NetworkManager* manager = GetNetworkManager();
    // A client behind a proxy puts the proxy's id in front of everything else, so that the message
    // is forwarded to the server.
    if (manager != nullptr && manager->m_UseProxy && manager->m_PeerType == kNetworkClient)
        stream.Write(uint8_t(ID_PROXY_TO_SERVER));
    stream.Write(uint8_t(peernet::ID_TIMESTAMP));
    stream.Write(uint64_t(peernet::GetTime()));
    stream.Write(messageID);
    WriteCompressedViewID(stream, m_ViewID);

    // The last argument selects the direction: false writes into the stream here, true reads from
    // it in ReceiveState.
    StatePacker packer(stream, newState, previousState, previousSize, false);
    NetworkMessageInfo info;
    info.viewID = m_ViewID;
    return SerializeObservedState(*this, packer, info);
}

// ---------------------------------------------------------------------------------------------
// Receiving

void NetworkView::ReceiveState(peernet::BitStream& stream, const NetworkMessageInfo& info, uint8_t messageID)
{
    const bool delta = m_StateSynchronization == kNetworkStateSyncReliableDeltaCompressed;
    const bool initial = messageID == kNetworkViewStateInitialMessage;
    // A delta update only makes sense on top of a known state, so it is dropped until an initial
    // one arrived. The unreliable mode has no such dependency and lets updates through.
    if (!initial && delta && !m_HasReceivedInitialState)
    {
        NetworkLogError(this, "Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n",
                        m_ViewID.ToString().c_str());
        return;
    }

    // An initial state is read against an empty previous state (every value is in it).
    std::vector<uint8_t> newState;
    const uint8_t* previous = initial ? nullptr : m_LastReceivedState.data();
    const int32_t previousSize = initial ? 0 : int32_t(m_LastReceivedState.size());
    StatePacker packer(stream, delta ? &newState : nullptr, previous, previousSize, true);
    (void)SerializeObservedState(*this, packer, info);
    if (!packer.IsOk())
    {
        // A short message leaves the observed component as it was (the kinds apply only complete
        // states) and the delta base and initial-state flag untouched, so the next message still
        // decodes against what was really received.
        NetworkLogError(this, "Received a truncated state for view ID %s. Ignoring message.\n", m_ViewID.ToString().c_str());
        return;
    }
    if (initial)
        m_HasReceivedInitialState = true;
    if (ViewLogsFull())
        NetworkLogFull(this, "Received state update for view ID %s\n", m_ViewID.ToString().c_str());
    // Reached only after a complete read. The decoded state becomes the base of the next update,
    // mirroring m_LastSentState on the sender.
    m_LastReceivedState.swap(newState);
}
