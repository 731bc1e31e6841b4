/*
 * Moves the state of a view's observed component through a StatePacker, in whichever direction the
 * packer runs, and checks arriving state messages before they reach a view. SerializeObservedState
 * picks a routine by the component's type; the built-in routines load the component's present
 * values, pass them through the packer, and store them back only when it is reading and still ok.
 * HandleStateUpdate reads a message already placed in the manager's scratch stream, checks view,
 * group and sender, then hands the rest to the view's ReceiveState. The order of the Serialize
 * calls is the wire order, so both ends must agree on it.
 */
#include "Modules/Networking/NetworkViewState.h"

#include "ManagedApi/NetworkModule/NetworkModule.h"
#include "Modules/Networking/NetworkLog.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkView.h"
#include "Modules/Networking/NetworkViewIDStream.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Animation/LegacyAnimation.h"
#include "Runtime/Misc/AnimationStateNetworkProvider.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/PhysicsModuleInterface.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    bool ViewStateIsKind(const Component& component, const TypeRecord* kind) { return component.GetType()->IsDerivedFrom(kind); }

    // Works on copies because the packer takes its values by reference. They are copied back in
    // both directions: a reading caller stores the record in the body, a writing one drops it.
    void SerializeRigidbodyRecord(RigidbodyState& state, StatePacker& packer)
    {
        Vector3f position(state.position);
        Quaternionf rotation(state.rotation[0], state.rotation[1], state.rotation[2], state.rotation[3]);
        Vector3f velocity(state.velocity);
        Vector3f angularVelocity(state.angularVelocity);
        packer.SerializeVector3(position, kNetworkPositionTolerance);
        packer.SerializeQuaternion(rotation, kNetworkRotationTolerance);
        // Both velocities share the position's tolerance, so with delta marks a change below
        // 0.00001 on an axis costs a single bit.
        packer.SerializeVector3(velocity, kNetworkPositionTolerance);
        packer.SerializeVector3(angularVelocity, kNetworkPositionTolerance);
        for (int i = 0; i < 3; ++i)
        {
            state.position[i] = position[i];
            state.velocity[i] = velocity[i];
            state.angularVelocity[i] = angularVelocity[i];
        }
        for (int i = 0; i < 4; ++i)
            state.rotation[i] = rotation[i];
    }
}

void PackTransformState(Transform& transform, StatePacker& packer)
{
    // Only these copies go to the packer; the transform itself is left alone when writing.
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.SerializeVector3(position, kNetworkPositionTolerance);
    packer.SerializeQuaternion(rotation, kNetworkRotationTolerance);
    packer.SerializeVector3(scale, kNetworkPositionTolerance);
}

void UnpackTransformState(Transform& transform, StatePacker& packer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.SerializeVector3(position, kNetworkPositionTolerance);
    packer.SerializeQuaternion(rotation, kNetworkRotationTolerance);
    packer.SerializeVector3(scale, kNetworkPositionTolerance);
    // A message that ends after the position moves nothing, instead of joining a new position to
    // the old rotation and scale.
    if (packer.IsOk())
        transform.SetLocalTRS(position, rotation, scale);
}

void SerializeRigidbodyState(Component& rigidbody, StatePacker& packer)
{
    IPhysics* physics = GetIPhysics();
    // Without the module no bit is written or read, so the packer stays as the caller left it.
    if (physics == nullptr)
        return;
    RigidbodyState state;
    // Loaded when reading too, so the packer starts from the body's present values in both
    // directions.
    physics->GetRigidbodyState(rigidbody, state);
    SerializeRigidbodyRecord(state, packer);
    if (packer.IsReading() && packer.IsOk())
        physics->SetRigidbodyState(rigidbody, state);
}

bool SerializeAnimationState(Component& component, StatePacker& packer)
{
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    if (provider == nullptr)
        return false;
    // The cast relies on the type check in SerializeObservedState; another caller has to make sure
    // of the type itself.
    Animation& animation = static_cast<Animation&>(component);
    // The count does not travel: each side takes it from its own animation.
    const int count = provider->GetStateCount(animation);
    // An animation without states adds no bits. As no count is sent, both ends need the same
    // number of states in the same order, or the reader takes one state's bits for another's.
    if (count <= 0)
        return packer.HasChanged();
    std::vector<AnimationStateNetworkRecord> records(static_cast<size_t>(count));
    provider->ReadStates(animation, records.data(), count);
    for (AnimationStateNetworkRecord& record : records)
    {
        // The record keeps this as a number, so any nonzero value comes back as 1. With delta
        // marks an unchanged state costs 3 bits (enabled, weight, time), and one whose weight and
        // time both moved costs 1 + 33 + 33 = 67.
        bool enabled = record.enabled != 0;
        packer.SerializeBool(enabled);
        record.enabled = enabled ? 1 : 0;
        packer.SerializeFloat(record.weight, kNetworkAnimationTolerance);
        packer.SerializeFloat(record.time, kNetworkAnimationTolerance);
    }
    // All states are handed over together after the last one is read, so a truncated message
    // changes none of them.
    if (packer.IsReading() && packer.IsOk())
        provider->WriteStates(animation, records.data(), count);
    return packer.HasChanged();
}

void SerializeScriptState(NetworkView& view, MonoBehaviour& script, StatePacker& packer, const NetworkMessageInfo& info)
{
    // This and the other early returns come before the packer is used, so a skipped script adds no
    // bits and takes none.
    if (view.GetGameObjectPtr() == nullptr || !view.GetGameObject().IsActiveInHierarchy())
        return;
    ScriptingObjectPtr instance = script.GetInstance();
    if (instance == nullptr)
        return;
    ScriptingMethodPtr method = script.FindMethod("OnSerializeNetworkView");
    if (method == nullptr)
        return;
    // Looked up each time: the runtime (and with it the class) may be made again.
    managed::Image* image = managed::ImageFromName(VeltoEngine::kNetworkModuleImageName);
    ScriptingClassPtr streamClass = image != nullptr ? managed::ClassFromName(image, "VeltoEngine", "BitStream") : nullptr;
    if (streamClass == nullptr)
        return;

    // Made without its constructor: the stream only carries the packer while the method runs.
    auto* stream = static_cast<VeltoEngine::BitStream*>(ScriptingObjectNew(streamClass));
    if (stream == nullptr)
        return;
    // The script's calls on the managed stream work on the caller's packer itself, so what it
    // writes lands directly in the outgoing message.
    stream->m_Ptr = &packer;
    VeltoEngine::NetworkMessageInfo managedInfo;
    managedInfo.timestamp = info.timestamp;
    managedInfo.sender.index = info.sender;
    managedInfo.viewID.levelPrefix = info.viewID.levelPrefix;
    managedInfo.viewID.id = info.viewID.id;
    managedInfo.viewID.type = info.viewID.type;

    ScriptingInvocation invocation(instance, method);
    invocation.arguments.AddObject(stream);
    invocation.arguments.AddStruct(&managedInfo);
    invocation.instanceID = script.GetInstanceID();
    // Neither the result nor the exception is looked at; the caller learns the outcome from the
    // packer's flags alone.
    ScriptingObjectPtr exception = nullptr;
    (void)invocation.Invoke(&exception);
    // A script can keep the managed stream after the call, while the packer belongs to the caller
    // and may be gone by then. Clearing the pointer ends the link.
    stream->m_Ptr = nullptr;
}

bool SerializeObservedState(NetworkView& view, StatePacker& packer, const NetworkMessageInfo& info)
{
    Component* observed = view.GetObserved();
    if (observed == nullptr)
    {
        // Only a reader logs this. When writing, a view without an observed component just answers
        // false and sends nothing.
        if (packer.IsReading())
            NetworkMessage(&view, "Receiving state for an object whose network view exists but the observed object no longer exists");
        return false;
    }
    // The first match wins, and a derived type matches its base, so a script class lands in the
    // MonoBehaviour branch. The Animation branch returns its own answer because false there can
    // also mean that the provider is missing.
    if (ViewStateIsKind(*observed, TYPEOF(Rigidbody)))
        SerializeRigidbodyState(*observed, packer);
    else if (ViewStateIsKind(*observed, TYPEOF(Transform)))
    {
        if (packer.IsReading())
            UnpackTransformState(static_cast<Transform&>(*observed), packer);
        else
            PackTransformState(static_cast<Transform&>(*observed), packer);
    }
    else if (ViewStateIsKind(*observed, TYPEOF(Animation)))
        return SerializeAnimationState(*observed, packer);
    else if (ViewStateIsKind(*observed, TYPEOF(MonoBehaviour)))
        SerializeScriptState(view, static_cast<MonoBehaviour&>(*observed), packer, info);
    else
    {
        if (packer.IsReading())
            NetworkLogError(&view, "Network View synchronization error. Received packet but the observed class is not supported as a synchronization type");
        else
            NetworkLogError(&view, "Network View synchronization of  %s is not supported. Pack the state manually from a script.",
                            observed->GetType()->GetName());
        return false;
    }
    return packer.HasChanged();
}

// ---------------------------------------------------------------------------------------------
// The manager's side of an arriving state

void NetworkManager::HandleStateUpdate(const peernet::SystemAddress& sender)
{
    // Reading starts at the stream's present position. For a relayed message
    // HandleProxyRelayedMessage has already consumed the relay's id and the client's address, so
    // the next byte is the inner message's id.
    peernet::BitStream& stream = m_ScratchStream;
    uint8_t messageID = 0;
    bool timed = false;
    peernet::Time time = 0;
    if (!stream.Read(messageID))
        return;
    // A timed message puts a marker byte and the time ahead of its real id, so the id is read a
    // second time.
    if (messageID == peernet::ID_TIMESTAMP)
    {
        if (!stream.Read(time) || !stream.Read(messageID))
        {
            NetworkLogError(nullptr, "Received a truncated state update from %s", sender.ToString().c_str());
            return;
        }
        timed = true;
    }

    NetworkViewID viewID;
    (void)ReadCompressedViewID(stream, viewID);  // a failed read leaves the zero id, which names no view
    NetworkMessageInfo info;
    // Milliseconds become seconds: 2500 gives 2.5. A message without a time carries -1.0.
    info.timestamp = timed ? double(time) / 1000.0 : -1.0;
    info.sender = GetPlayerIndex(sender);
    info.viewID = viewID;

    NetworkView* view = FindView(viewID);
    if (view == nullptr)
    {
        NetworkLogError(nullptr, "Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToString().c_str());
        return;
    }

    const NetworkPlayerEntry* player = FindPlayer(sender);
    const int32_t group = view->GetGroup();
    // The range test must come before the shift, since shifting a 32-bit value by a negative count
    // or by 32 or more is undefined. Group 3 tests mask bit 8. A sender without a player entry
    // counts as disabled too.
    const bool groupEnabled = player != nullptr && group >= 0 && group < 32 && (player->receiveGroupMask & (1u << unsigned(group))) != 0;
    if (!groupEnabled)
    {
        NetworkLogInfo(view, "Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                       viewID.ToString().c_str(), group);
        return;
    }

    if (m_PeerType == kNetworkClient)
    {
        // The owner is the source of its view's state, so an update coming back would overwrite
        // newer local values.
        if (m_Peer != nullptr && view->GetOwnerAddress() == m_Peer->GetInternalID())
        {
            NetworkLogError(view, "State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        // In proxy mode the server's messages arrive from the proxy's address, so comparing with
        // the server's own would refuse them all.
        const peernet::SystemAddress& expected = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
        if (sender != expected)
        {
            NetworkLogError(view, "State update was received from someone else than the server. Packet was ignored. Sender was %s",
                            sender.ToString().c_str());
            return;
        }
    }
    // The stream now stands just behind the view id. The message id goes along because both the
    // plain and the initial state update come through here.
    view->ReceiveState(stream, info, messageID);
}
