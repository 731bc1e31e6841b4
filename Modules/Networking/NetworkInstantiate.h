#pragma once
// Network instantiate and destroy, the receiving side: "__RPCNetworkInstantiate" makes the same
// prefab clone with the same view ids on every peer (a server relays the call to the other players
// and buffers it for later ones); "__RPCNetworkDestroy" removes a view's game object everywhere (a
// server relays it, unbuffered). NetworkManager::HandleNetworkInstantiateRPC and
// HandleNetworkDestroyRPC (NetworkInstantiate.cpp) are the transport handlers.
//
// The instantiate call's bits (big-endian): 32-bit group, the asset GUID (4 x 32 bits), the 8-bit
// component index (255: the prefab's game object), position (3 floats), rotation (4 floats), a 32-bit
// view id count and the compressed view ids in hierarchy order. The destroy call's: one compressed
// view id.
#include <cstdint>

#include "Modules/Networking/NetworkViewID.h"
#include "Platform/PeerTransport/BitStream.h"
#include "Platform/PeerTransport/PeerTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/GUID.h"

class GameObject;
class NetworkManager;
class Object;
class Transform;

// The component index that clones the prefab's whole game object.
inline constexpr uint8_t kNetworkInstantiateGameObject = 255;

// Reads an instantiate call and makes its clone: the prefab by GUID, the game object or one of its
// components cloned at the pose, the ids given to its views in hierarchy order, the clone woken and
// "OnNetworkInstantiate" sent to its scripts. Null (with an error) when the asset is unknown or no
// prefab, the component index is out of bounds, or the call is short or holds more ids than its
// bits can carry; a count that does not match the views is logged and the clone stays.
GameObject* NetworkInstantiateReceived(NetworkManager& manager, peernet::BitStream& stream, const peernet::SystemAddress& sender,
                                       peernet::Time callTime);
// Gives the views of the hierarchy (per transform its components in order, then its children depth
// first) the ids in turn while assign is set; answers what is left of count: 0 when ids and views
// matched, -1 when a view was met after the last id, more when ids were left over. Without assign it
// answers the number of views.
int32_t AssignViewIDsInHierarchy(Transform& transform, const NetworkViewID* ids, int32_t count, bool assign);
// Calls "OnNetworkInstantiate" on every script of the hierarchy that has it (an empty argument
// stream: its message info gets the call time and the sender); a script component without an
// instance is logged.
void SendNetworkInstantiateMessage(NetworkManager& manager, Transform& transform, peernet::Time callTime, const peernet::SystemAddress& sender);

// ---- The sending side (the layer's own operations, for tests and test scripts) ----
// Writes an instantiate call's bits.
void WriteNetworkInstantiateCall(peernet::BitStream& stream, int32_t group, const GUID& asset, uint8_t componentIndex, const Vector3f& position,
                                 const Quaternionf& rotation, const NetworkViewID* ids, int32_t count);
// Sends an instantiate of the prefab with ids taken from this player's available ids: the call goes
// to the server (a client) or to every player and into the buffer (a server), and the clone is made
// here too. The clone, or null (logged) when the prefab has no asset entry or ids ran out.
GameObject* NetworkInstantiate(NetworkManager& manager, GameObject& prefab, const Vector3f& position, const Quaternionf& rotation, int32_t group);
// Destroys the view's game object here and sends the destroy call (a client to the server, a server
// to every player). False when the call could not be sent.
[[nodiscard]] bool NetworkDestroy(NetworkManager& manager, const NetworkViewID& viewID);
