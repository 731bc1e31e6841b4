/*
 * Creates and destroys networked objects on all systems by sending a prefab's asset id, a pose and
 * one view id per network view. The creating side allocates the ids, writes the call, sends it and
 * then feeds the same bits to its own receive path, so local and remote clones are built by the
 * same code. That path clones the prefab, hands out the ids in hierarchy order, wakes the clone
 * and then tells its scripts. The writer and the reader must therefore agree on the field order,
 * and all systems on the prefab's views and their order. A server also passes on the calls it
 * receives.
 */
#include "Modules/Networking/NetworkInstantiate.h"

#include <array>
#include <string>
#include <vector>

#include "Modules/Networking/DeltaStatePacker.h"
#include "Modules/Networking/NetworkLog.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkRPC.h"
#include "Modules/Networking/NetworkView.h"
#include "Modules/Networking/NetworkViewIDStream.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    constexpr const char* kInstantiateCallName = "__RPCNetworkInstantiate";
    constexpr const char* kDestroyCallName = "__RPCNetworkDestroy";
    // The fewest bits a compressed view id takes.
    constexpr unsigned kInstantiateMinViewIDBits = 16;
    // Ids read into a buffer on the stack below this many bytes.
    constexpr size_t kInstantiateStackBytes = 2000;

    // The call's argument bits as a stream of exactly that length.
    peernet::BitStream InstantiateCallStream(const peernet::RPCParameters& call)
    {
        // The bits are copied, so the stream can be rewound and sent on independently of the
        // call's buffer. False tells WriteBits that a last partial byte holds its bits at the high
        // end: a call of 13 bits is one full byte and the upper 5 bits of the next.
        peernet::BitStream stream;
        stream.WriteBits(call.input, call.numberOfBitsOfData, false);
        return stream;
    }

    // Carried through the whole recursion, so ids continue from one object to the next. The value
    // of remaining ends at 0 for an exact match, above 0 when ids are left over and at -1 when
    // there were too few.
    struct InstantiateAssignState
    {
        const NetworkViewID* ids;
        int32_t next = 0;
        int32_t remaining;
        bool assign;
        int32_t views = 0;
    };

    // Visits an object's own components first, then its children in order. The ids travel without
    // names, so this order alone decides which view gets which id; changing it on one system would
    // pair ids with the wrong views on the others.
    void InstantiateAssignIn(Transform& transform, InstantiateAssignState& state)
    {
        GameObject& gameObject = transform.GetGameObject();
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            NetworkView* view = dynamic_engine_cast<NetworkView>(gameObject.GetComponentPtrAtIndex(i));
            if (view == nullptr)
                continue;
            ++state.views;
            if (!state.assign)
                continue;
            if (state.remaining == 0)
            {
                // More views than ids: the rest keep theirs.
                state.remaining = -1;
                // Stops the handing out for the rest of the walk. Were it left on, the next view
                // would find remaining at -1, pass the test for 0 and read beyond the ids. With 2
                // ids and 3 views, the third view ends up here and the result is -1.
                state.assign = false;
                continue;
            }
            view->SetViewID(state.ids[state.next++]);
            --state.remaining;
        }
        for (size_t i = 0; i < transform.GetChildCount(); ++i)
            InstantiateAssignIn(transform.GetChild(i), state);
    }

    // The clone's views belong to the manager that made it (several managers may share a process;
    // a view that names none would take the one in slot 13).
    void InstantiateAdoptViews(Transform& transform, NetworkManager& manager)
    {
        GameObject& gameObject = transform.GetGameObject();
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
            if (NetworkView* view = dynamic_engine_cast<NetworkView>(gameObject.GetComponentPtrAtIndex(i)))
                view->SetNetworkManager(&manager);
        for (size_t i = 0; i < transform.GetChildCount(); ++i)
            InstantiateAdoptViews(transform.GetChild(i), manager);
    }

    // The clone can be a game object or one of its components; both lead to the transform of the
    // object. Null stands for any other kind, a null clone, or a component without a game object.
    Transform* InstantiateTransformOf(Object* clone)
    {
        if (GameObject* gameObject = dynamic_engine_cast<GameObject>(clone))
            return gameObject->QueryComponent<Transform>();
        if (Component* component = dynamic_engine_cast<Component>(clone))
            return component->GetGameObjectPtr() != nullptr ? component->GetGameObject().QueryComponent<Transform>() : nullptr;
        return nullptr;
    }
}

// Does two jobs. Without assign it changes nothing, never reads ids (null is allowed) and returns
// the number of views. With assign it returns what is left of count: 3 ids for 2 views give 1, 2
// for 2 give 0, and 1 for 2 gives -1.
int32_t AssignViewIDsInHierarchy(Transform& transform, const NetworkViewID* ids, int32_t count, bool assign)
{
    InstantiateAssignState state{ids, 0, count, assign, 0};
    InstantiateAssignIn(transform, state);
    return assign ? state.remaining : state.views;
}

// Tells the scripts of an object before those of its children. It must run after the clone is
// awake and its views have their ids, because the handlers are script code that may use both.
void SendNetworkInstantiateMessage(NetworkManager& manager, Transform& transform, peernet::Time callTime, const peernet::SystemAddress& sender)
{
    GameObject& gameObject = transform.GetGameObject();
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = dynamic_engine_cast<MonoBehaviour>(gameObject.GetComponentPtrAtIndex(i));
        if (behaviour == nullptr)
            continue;
        // A behaviour without a script instance has nothing to call; it is reported and the
        // remaining components still get the message.
        if (behaviour->GetInstance() == nullptr)
        {
            NetworkError(&gameObject, "Network instantiated object, %s, has a missing script component attached", gameObject.GetName());
            continue;
        }
        if (ScriptingMethodPtr method = behaviour->FindMethod("OnNetworkInstantiate"))
        {
            peernet::BitStream empty;
            (void)InvokeNetworkMessage(manager, *behaviour, method, empty, sender, NetworkViewID(), callTime, behaviour);
        }
    }
    for (size_t i = 0; i < transform.GetChildCount(); ++i)
        SendNetworkInstantiateMessage(manager, transform.GetChild(i), callTime, sender);
}

// Builds the object described by a call, for remote calls and for the creator's own. The stream
// must stand at the start of the call. Everything is read and checked before the clone is made, so
// a malformed call or an unknown asset returns null and leaves the scene as it was.
GameObject* NetworkInstantiateReceived(NetworkManager& manager, peernet::BitStream& stream, const peernet::SystemAddress& sender, peernet::Time callTime)
{
    StatePacker packer(stream, nullptr, nullptr, 0, true);
    int32_t group = 0;
    GUID asset;
    uint8_t componentIndex = 0;
    Vector3f position(0.0f, 0.0f, 0.0f);
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    int32_t count = 0;
    // From here the reads must follow WriteNetworkInstantiateCall field by field. The group is
    // read only to get past it: the checks and the sending that use it are done by the callers.
    packer.SerializeInt(group);
    for (int i = 0; i < 4; ++i)
    {
        int32_t word = 0;
        packer.SerializeInt(word);
        asset.data[i] = uint32_t(word);
    }
    packer.SerializeByte(componentIndex);
    packer.SerializeVector3(position, 0.0f);
    packer.SerializeQuaternion(rotation, 0.0f);
    packer.SerializeInt(count);
    // Each id takes 16 bits at least: a count the rest of the call cannot hold is refused before
    // anything is allocated or made.
    if (!packer.IsOk() || count < 0 || uint64_t(count) * kInstantiateMinViewIDBits > stream.GetNumberOfUnreadBits())
    {
        // With a count of 10 the rest of the call must hold 160 bits, so 159 end up here. The
        // product is formed in 64 bits, since a large count times 16 would overflow 32.
        NetworkError(&manager, "Network.Instantiate call from %s is malformed: it cannot hold its %d view id's", sender.ToString().c_str(), count);
        return nullptr;
    }
    std::array<NetworkViewID, kInstantiateStackBytes / sizeof(NetworkViewID)> onStack;
    std::vector<NetworkViewID> onHeap;
    NetworkViewID* ids = onStack.data();
    // The array's length is rounded down, yet everything under the limit fits. If an id took 12
    // bytes, the array would hold 166: 166 ids are 1992 bytes and stay on the stack, 167 are 2004
    // and go to the heap.
    if (size_t(count) * sizeof(NetworkViewID) >= kInstantiateStackBytes)
    {
        onHeap.resize(size_t(count));
        ids = onHeap.data();
    }
    for (int32_t i = 0; i < count; ++i)
        packer.SerializeViewID(ids[i]);
    // A second check is needed because the first one assumed the smallest size for each id; longer
    // ids can still run past the end.
    if (!packer.IsOk())
    {
        NetworkError(&manager, "Network.Instantiate call from %s is malformed: it cannot hold its %d view id's", sender.ToString().c_str(), count);
        return nullptr;
    }

    auto found = manager.m_AssetToPrefab.find(asset);
    if (found == manager.m_AssetToPrefab.end())
    {
        NetworkError(&manager, "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return nullptr;
    }
    GameObject* prefab = found->second;
    if (prefab == nullptr)
    {
        NetworkError(&manager, "Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    // One index value stands for the prefab itself and is tested before the range check. Any other
    // picks the component to clone from, and comes from the network, so it has to be below the
    // component count.
    if (componentIndex != kNetworkInstantiateGameObject)
    {
        if (componentIndex >= prefab->GetComponentCount())
        {
            NetworkError(&manager, "Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = prefab->GetComponentPtrAtIndex(componentIndex);
    }
    CloneRemapTable table;
    Object* clone = InstantiateWithPose(*source, nullptr, position, rotation, table);
    Transform* transform = InstantiateTransformOf(clone);
    if (clone == nullptr || transform == nullptr)
        return nullptr;
    // Manager and ids are set between cloning and waking, so the views already have their final
    // owner and id when the clone's start-up code runs.
    InstantiateAdoptViews(*transform, manager);
    // Any result but 0 is a mismatch, with too many or too few ids. It is only reported: the clone
    // is kept, and views that got no id keep the one they were cloned with.
    if (AssignViewIDsInHierarchy(*transform, ids, count, true) != 0)
        NetworkError(&manager, "Network.Instantiate received non-matching number of view id's as contained in prefab");
    AwakeClonedObjects(clone, table);
    // Looked up afresh after the wake step, which can run code that changes the object; null ends
    // the call before any script is told.
    transform = InstantiateTransformOf(clone);
    if (transform == nullptr)
        return nullptr;
    SendNetworkInstantiateMessage(manager, *transform, callTime, sender);
    return &transform->GetGameObject();
}

// Accepts the call only from a known player whose mask allows the group; group 5, for example,
// tests bit value 32. The range check comes before the shift, because shifting by a negative
// amount or by 32 and more is undefined.
void NetworkManager::HandleNetworkInstantiateRPC(const peernet::RPCParameters& call)
{
    peernet::BitStream stream = InstantiateCallStream(call);
    int32_t group = 0;
    const NetworkPlayerEntry* player = FindPlayer(call.sender);
    const bool read = stream.Read(group);
    if (!read || player == nullptr || group < 0 || group > 31 || (player->receiveGroupMask & (1u << group)) == 0)
    {
        NetworkLogInfo(this, "Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    // The group was read ahead for the check, and the receive path reads the call from its first
    // field again. The second rewind does the same for the relay, which happens whatever the local
    // result was.
    stream.ResetReadPointer();
    (void)NetworkInstantiateReceived(*this, stream, call.sender, call.remoteTimestamp);
    stream.ResetReadPointer();
    RelayRPC(call.functionName != nullptr ? call.functionName : kInstantiateCallName, kRPCAllBuffered, NetworkViewID(), group, call.remoteTimestamp,
             call.sender, stream);
}

void NetworkManager::HandleNetworkDestroyRPC(const peernet::RPCParameters& call)
{
    // As an instantiate: from a player of this server, or a client's server.
    if (FindPlayer(call.sender) == nullptr)
    {
        NetworkError(this, "Ignored a Network.Destroy from %s: it is not a player of this system.", call.sender.ToString().c_str());
        return;
    }
    peernet::BitStream stream = InstantiateCallStream(call);
    NetworkViewID viewID;
    (void)ReadCompressedViewID(stream, viewID);
    NetworkLogFull(this, "Network destroying view ID '%s'", viewID.ToString().c_str());
    int32_t group = 0;
    if (NetworkView* view = FindView(viewID))
    {
        // The group is taken from the view before its object is destroyed, as the broadcast below
        // needs it. When the view is not found, the group stays 0 and a server still passes the
        // call on.
        group = view->GetGroup();
        ScriptingDestroyObject(view->GetGameObjectInstanceID(), -1.0f);
    }
    else
        NetworkError(this, "Couldn't perform remote Network.Destroy because the network view '%s' could not be located.", viewID.ToString().c_str());
    stream.ResetReadPointer();
    if (m_PeerType == kNetworkServer)
        BroadcastRPC(call.functionName != nullptr ? call.functionName : kDestroyCallName, stream, peernet::HIGH_PRIORITY, call.sender, nullptr, group);
}

// ---- The sending side ----

void WriteNetworkInstantiateCall(peernet::BitStream& stream, int32_t group, const GUID& asset, uint8_t componentIndex, const Vector3f& position,
                                 const Quaternionf& rotation, const NetworkViewID* ids, int32_t count)
{
    // The group has to stay the first field: HandleNetworkInstantiateRPC reads it alone, before
    // the rest, to decide whether to accept the call.
    stream.Write(group);
    for (int i = 0; i < 4; ++i)
        stream.Write(asset.data[i]);
    stream.Write(componentIndex);
    for (float value : {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w})
        stream.Write(value);
    stream.Write(count);
    for (int32_t i = 0; i < count; ++i)
        WriteCompressedViewID(stream, ids[i]);
}

// The creator's side. Returns the local clone, or null when not connected, when the prefab is not
// registered or has no transform, when no view id can be had, or when a client cannot send. All of
// these are found before anything is cloned here.
GameObject* NetworkInstantiate(NetworkManager& manager, GameObject& prefab, const Vector3f& position, const Quaternionf& rotation, int32_t group)
{
    if (manager.m_PeerType == kNetworkDisconnected)
    {
        NetworkError(&manager, "Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    auto asset = manager.m_PrefabToAsset.find(prefab.GetInstanceID());
    Transform* root = prefab.QueryComponent<Transform>();
    if (asset == manager.m_PrefabToAsset.end() || root == nullptr)
    {
        NetworkError(&manager, "Network.Instantiate of %s failed: the prefab is not in the network manager's asset list", prefab.GetName());
        return nullptr;
    }
    // A first walk over the prefab only counts its views, and each then gets a freshly allocated
    // id. A prefab with no views is allowed and sends a count of 0.
    std::vector<NetworkViewID> ids(size_t(AssignViewIDsInHierarchy(*root, nullptr, 0, false)));
    for (NetworkViewID& id : ids)
        if (!manager.AllocateViewID(id))
            return nullptr;
    peernet::BitStream call;
    WriteNetworkInstantiateCall(call, group, asset->second, kNetworkInstantiateGameObject, position, rotation, ids.data(), int32_t(ids.size()));
    const peernet::Time now = peernet::GetTime();
    if (manager.m_PeerType == kNetworkServer)
    {
        // A server sends the call to its players and also buffers it under its own player id. A
        // client sends it to the server alone, whose handler relays it.
        manager.BroadcastRPC(kInstantiateCallName, call, peernet::HIGH_PRIORITY, peernet::UNASSIGNED_SYSTEM_ADDRESS, &now, group);
        manager.AddRPCToBuffer(kInstantiateCallName, manager.m_PlayerID, NetworkViewID(), group, call);
    }
    else if (!manager.GetPeer()->RPC(kInstantiateCallName, &call, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, manager.m_ServerAddress, false,
                                     &now))
    {
        NetworkError(&manager, "Couldn't send RPC function '%s'\n", kInstantiateCallName);
        return nullptr;
    }
    call.ResetReadPointer();
    // The local clone comes from the bits just sent, with the same time stamp, so the creator's
    // scripts get the same call time as was sent to the others.
    return NetworkInstantiateReceived(manager, call, manager.GetPeer()->GetInternalID(), now);
}

// Destroys the local object first and then tells the others, so false means that the message was
// not sent, not that nothing was destroyed. An id with no local view is still sent, with group 0.
bool NetworkDestroy(NetworkManager& manager, const NetworkViewID& viewID)
{
    NetworkView* view = manager.FindView(viewID);
    const int32_t group = view != nullptr ? view->GetGroup() : 0;
    if (view != nullptr)
        ScriptingDestroyObject(view->GetGameObjectInstanceID(), -1.0f);
    peernet::BitStream call;
    WriteCompressedViewID(call, viewID);
    if (manager.m_PeerType == kNetworkServer)
    {
        manager.BroadcastRPC(kDestroyCallName, call, peernet::HIGH_PRIORITY, peernet::UNASSIGNED_SYSTEM_ADDRESS, nullptr, group);
        return true;
    }
    // Only a connected client gets as far as the send. Any other state than server or client skips
    // it and ends in the error below.
    if (manager.m_PeerType == kNetworkClient &&
        manager.GetPeer()->RPC(kDestroyCallName, &call, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, manager.m_ServerAddress, false, nullptr))
        return true;
    NetworkError(&manager, "Couldn't send RPC function '%s'\n", kDestroyCallName);
    return false;
}
