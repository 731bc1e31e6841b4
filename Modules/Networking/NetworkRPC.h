#pragma once
// RPCs of the multiplayer layer: named calls carried by the transport's RPC mechanism with their
// arguments in a BitStream. Clients send them to the server; the server relays each arriving call to
// the other players by its mode and keeps the buffered ones for players who join later
// (NetworkManager::RelayRPC, BroadcastRPC, AddRPCToBuffer, SendBufferedRPCs, RemoveRPCs in
// NetworkRPC.cpp). InvokeNetworkMessage reads a script method's arguments from a stream by their
// declared types and calls it.
//
// Script RPCs travel as transport calls of their own name whose bits are the 8-bit mode, the view id
// in its compressed form and then the arguments, written as InvokeNetworkMessage reads them.
#include <cstdint>

#include "Modules/Networking/NetworkViewID.h"
#include "Platform/PeerTransport/BitStream.h"
#include "Platform/PeerTransport/PeerTypes.h"

namespace managed
{
    struct Method;
    class String;
}
class MonoBehaviour;
class NetworkManager;
class NetworkView;
class Object;

// The low two bits are the audience; bit 4 marks a buffered call.
enum NetworkRPCMode : int32_t
{
    kRPCServer = 0,
    kRPCOthers = 1,
    kRPCAll = 2,
    kRPCOthersBuffered = 5,
    kRPCAllBuffered = 6,
};
inline constexpr int32_t kRPCAudienceMask = 3;
inline constexpr int32_t kRPCBufferedBit = 4;

// The longest string argument, with its terminator.
inline constexpr int kRPCStringMaxBytes = 4096;

// Reads the method's arguments from the stream by their declared types and calls it on the
// behaviour's script instance: bool (1 bit), int and float (32 bits), string (a StringCompressor
// text), NetworkPlayer (32 bits), NetworkViewID (compressed), Vector3 and Quaternion (floats),
// NetworkMessageInfo (nothing: the call time in seconds, the sender's player id and the view id),
// and one-dimensional arrays of bool, byte, int, float, string and those four value types (a 32-bit
// count, then the elements' little-endian bytes, or one text per string). Any other type, a count the
// remaining bits cannot hold, or a short stream is a mismatch: logged with the log context, not
// called. An exception is logged with the behaviour's instance id; a returned enumerator starts a
// coroutine. True when the method ran without exception. manager answers the sender's player id.
bool InvokeNetworkMessage(NetworkManager& manager, MonoBehaviour& behaviour, managed::Method* method, peernet::BitStream& stream,
                          const peernet::SystemAddress& sender, const NetworkViewID& viewID, peernet::Time callTime, Object* logContext);
// One string argument: null when the text does not decode.
managed::String* DecodeRPCString(peernet::BitStream& stream);

// ---- Script RPCs (the layer's own operations, for tests and test scripts) ----
// Registers the transport handler of a script RPC name on the manager's peer.
[[nodiscard]] bool RegisterScriptRPC(NetworkManager& manager, const char* name);
// Sends the call on the view's id: a server runs it itself for audiences 0 and 2 and sends it to
// every player for audiences 1 and 2 (buffering a buffered mode); a client sends it to the server and
// runs it itself for audience 2. False when a send failed or the manager is not connected.
[[nodiscard]] bool SendScriptRPC(NetworkManager& manager, const char* name, int32_t mode, const NetworkViewID& viewID,
                                 const peernet::BitStream& arguments);
// Runs an arrived call on every script of the view's game object that has a method of the name;
// arguments starts at the call's arguments. The number of methods that ran without exception.
int InvokeScriptRPC(NetworkManager& manager, NetworkView& view, const char* name, peernet::BitStream& arguments,
                    const peernet::SystemAddress& sender, peernet::Time callTime);
