#pragma once
// NetworkView: the component that puts one component of its game object (a Transform, a
// Rigidbody, an Animation or a script) on the network. The view is addressed by its view id, owned
// by one player, belongs to one of 32 groups and sends its observed component's state each send
// tick of the network manager: a full initial state to a player that has none yet, then updates
// (only what changed, in the reliable delta mode). Per-player scope bits hide it from chosen
// players. An enabled view is listed by its network manager: in its synced or unsynced views by the
// synchronisation mode, and in all views. Its manager is the one in slot 13 unless the view was
// given another (a process that runs a server and a client side by side, as the tests do). Main
// thread only; the component has no managed API.
#include <cstdint>
#include <vector>

#include "Modules/Networking/NetworkViewID.h"
#include "Platform/PeerTransport/PeerTypes.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Core/PPtr.h"

namespace peernet { class BitStream; }
class NetworkManager;

// How a view's state travels.
enum NetworkStateSynchronization : int32_t
{
    kNetworkStateSyncOff = 0,
    kNetworkStateSyncReliableDeltaCompressed = 1,
    kNetworkStateSyncUnreliable = 2,
};

// The state message ids.
enum : uint8_t
{
    kNetworkViewStateUpdateMessage = 127,   // ID_VIEW_STATE_UPDATE
    kNetworkViewStateInitialMessage = 128,  // ID_VIEW_STATE_INITIAL
};

// What a script's state serializer and RPC methods learn of the message (the managed
// NetworkMessageInfo carries the same three values).
struct NetworkMessageInfo
{
    double timestamp = -1.0;  // seconds of the sender's clock; -1 when the message had none
    int32_t sender = -1;      // the sender's player id
    NetworkViewID viewID;
};

class NetworkView : public Behaviour
{
public:
    explicit NetworkView(MemLabelId label, ObjectCreationMode mode);
    ~NetworkView() override;

    const TypeRecord* GetType() const override { return TYPEOF(NetworkView); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(NetworkView); }

    VELTO_DECLARE_OBJECT_TRANSFERS()
    // "m_StateSynchronization", "m_Observed" and "m_ViewID" after the behaviour's fields.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Enters the network manager's lists (synced or unsynced by the mode, and all views); leaves them.
    void AddToManager() override;
    void RemoveFromManager() override;

    // --- Identity and ownership ---------------------------------------------------------------------
    const NetworkViewID& GetViewID() const { return m_ViewID; }
    // Gives the view a new id and the owner the id's batch names; sizes the scope bits to the
    // manager's init indices (new bits in scope).
    void SetViewID(const NetworkViewID& viewID);
    const peernet::SystemAddress& GetOwnerAddress() const { return m_Owner; }
    void SetOwnerAddress(const peernet::SystemAddress& owner) { m_Owner = owner; }
    // A client's mark for a view it does not own: binary address 0.
    void ClearOwnerBinaryAddress() { m_Owner.binaryAddress = 0; }
    int32_t GetGroup() const { return m_Group; }
    void SetGroup(int32_t group) { m_Group = group; }

    // --- Observed component and mode ----------------------------------------------------------------
    Component* GetObserved() const { return m_Observed.Resolve(); }
    void SetObserved(Component* observed) { m_Observed = observed; }
    int32_t GetStateSynchronization() const { return m_StateSynchronization; }
    // Moves a listed view between the synced and unsynced lists.
    void SetStateSynchronization(int32_t mode);

    // --- Per-player bits (by the player's init index) -----------------------------------------------
    // A missing bit counts as in scope: it is set (growing the set) and true is answered.
    bool GetScope(int32_t initIndex);
    void SetScope(int32_t initIndex, bool inScope);
    bool GetInitialStateSent(int32_t initIndex) const;
    void SetInitialStateSent(int32_t initIndex, bool sent);
    // Frees the initial-state bits (the manager's disconnect).
    void ClearInitialStateSent() { std::vector<bool>().swap(m_InitialStateSent); }
    // Sizes the scope bits, new bits in scope.
    void ResizeScope(size_t bitCount) { m_Scope.resize(bitCount, true); }
    size_t GetScopeBitCount() const { return m_Scope.size(); }

    // --- State ------------------------------------------------------------------------------------
    // Sends the state to the eligible players: with broadcast every one but the target, without the
    // one at the target (a client: the server). New players get the initial state, the others an
    // update, sent only when something changed.
    void SendState(const peernet::SystemAddress& target, bool broadcast);
    // Resets the stream and writes a state message: its header, then the observed kind's payload.
    // Delta bookkeeping when newState is not null. Answers the changed flag.
    bool PackState(peernet::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previousState, int32_t previousSize,
                   uint8_t messageID);
    // Reads the payload of a state message whose header was read (the stream at the payload).
    void ReceiveState(peernet::BitStream& stream, const NetworkMessageInfo& info, uint8_t messageID);

    const std::vector<uint8_t>& GetLastSentState() const { return m_LastSentState; }
    const std::vector<uint8_t>& GetLastReceivedState() const { return m_LastReceivedState; }
    bool HasReceivedInitialState() const { return m_HasReceivedInitialState; }

    // The manager the view belongs to: the one it was given, else the one in slot 13 (null when
    // neither exists). Giving another manager moves a listed view to its lists.
    NetworkManager* GetNetworkManager() const;
    void SetNetworkManager(NetworkManager* manager);

    static void InitializeClass();
    static void CleanupClass();

private:
    void LeaveLists();

    NetworkViewID m_ViewID;
    PPtr<Component> m_Observed;
    peernet::SystemAddress m_Owner;
    int32_t m_Group = 0;
    int32_t m_StateSynchronization = kNetworkStateSyncReliableDeltaCompressed;
    std::vector<uint8_t> m_LastSentState;
    std::vector<uint8_t> m_LastReceivedState;
    std::vector<bool> m_InitialStateSent;
    std::vector<bool> m_Scope;
    bool m_HasReceivedInitialState = false;
    PPtr<NetworkManager> m_Manager;     // none: slot 13
    PPtr<NetworkManager> m_ListedIn;    // the manager whose lists hold the view
};

// Hands the view's factory and class callbacks to the class registration.
void ProvideNetworkViewClassImplementation();
