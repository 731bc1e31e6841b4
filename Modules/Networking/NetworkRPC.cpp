/*
 * Carries named calls between networked peers and runs them on scripts. SendScriptRPC frames a
 * call as mode, view id and arguments; HandleScriptRPCCall parses that frame on arrival, gives the
 * whole of it to RelayRPC, then has InvokeScriptRPC run the arguments on the view's scripts. On a
 * server, RelayRPC forwards calls and keeps buffered ones in m_RPCBuffer, which SendBufferedRPCs
 * replays to one player and RemoveRPCs prunes. InvokeNetworkMessage turns the argument bits into
 * managed values by the method's parameter types. The stream's read offset is shared by these
 * steps, so it is set back to the arguments before each script reads them.
 */
#include "Modules/Networking/NetworkRPC.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Networking/DeltaStatePacker.h"
#include "Modules/Networking/NetworkLog.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkView.h"
#include "Modules/Networking/NetworkViewIDStream.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/PeerTransport/StringCompressor.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
    // Returns the string by value: a c_str() taken from it lasts only to the end of the full
    // expression, which is why it is used directly inside the log calls.
    std::string RPCAddressText(const peernet::SystemAddress& address) { return address.ToString(); }

    bool RPCIsServer(const NetworkManager& manager) { return manager.m_PeerType == kNetworkServer; }
}

// ---- Relay, broadcast and the buffer ----

void NetworkManager::RelayRPC(const char* name, int mode, const NetworkViewID& viewID, int32_t group, peernet::Time callTime,
                              const peernet::SystemAddress& sender, peernet::BitStream& stream)
{
    (void)viewID;
    NetworkLogFull(this, "Relay RPC - name: %s - mode %d - sender %s", name, mode & kRPCAudienceMask, RPCAddressText(sender).c_str());
    // On a client an arriving call goes no further; HandleScriptRPCCall still runs it after this
    // returns.
    if (m_PeerType != kNetworkServer)
        return;
    // Mode 5 is audience 1 with the buffered bit, and 6 is audience 2 with it. The sender is left
    // out because SendScriptRPC runs an audience 2 call on the calling side itself, so echoing it
    // back would run it twice there.
    if (mode == kRPCOthers || mode == kRPCAll || mode == kRPCOthersBuffered || mode == kRPCAllBuffered)
        BroadcastRPC(name, stream, peernet::HIGH_PRIORITY, sender, &callTime, group);
    // Buffering depends on its own bit, apart from the broadcast: mode 6 (binary 110) is both sent
    // on and kept, mode 2 is only sent on, and mode 0 is neither.
    if ((mode & kRPCBufferedBit) != 0)
        AddRPCToBuffer(name, GetPlayerIndex(sender), viewID, group, stream);
}

// Sends one framed call to the players that pass the filter. A failed send is logged and the loop
// goes on, so one bad connection does not keep the call from the rest. Callers with nobody to
// leave out pass UNASSIGNED_SYSTEM_ADDRESS.
void NetworkManager::BroadcastRPC(const char* name, const peernet::BitStream& stream, peernet::PacketPriority priority,
                                  const peernet::SystemAddress& excluded, const peernet::Time* callTime, int32_t group)
{
    for (NetworkPlayerEntry& player : m_Players)
    {
        // The group is checked per player, so the same call can reach one player and be held back
        // from another.
        if (player.address == excluded || player.disconnected || !IsSendGroupEnabled(player.address, group))
            continue;
        // A relayed player is reached through the proxy: the packet goes to m_ProxyAddress, with
        // the player's address as its final target.
        if (player.relayed)
        {
            if (!m_Peer->RPCThroughProxy(name, &stream, priority, peernet::RELIABLE_ORDERED, 0, m_ProxyAddress, player.address, callTime))
                NetworkError(this, "Couldn't send RPC function '%s' through proxy\n", name);
        }
        else if (!m_Peer->RPC(name, &stream, priority, peernet::RELIABLE_ORDERED, 0, player.address, false, callTime))
            NetworkError(this, "Couldn't send RPC function '%s'\n", name);
    }
}

// Stores a call for later players. The buffer owns both the entry and its stream, and RemoveRPCs
// frees the two together; code that takes entries out must do the same.
void NetworkManager::AddRPCToBuffer(const char* name, int32_t senderPlayerID, const NetworkViewID& viewID, int32_t group,
                                    const peernet::BitStream& stream)
{
    auto* buffered = new BufferedRPC;
    buffered->name = name;
    buffered->viewID = viewID;
    buffered->senderPlayerID = senderPlayerID;
    buffered->group = group;
    // A copy is needed because the callers pass a local stream that is gone once they return. It
    // holds the whole frame, mode and view id included, so a replayed call is parsed just like a
    // live one.
    buffered->stream = new peernet::BitStream(stream);
    buffered->stream->ResetReadPointer();
    // Appending keeps the calls in the order they were made, which is the order SendBufferedRPCs
    // replays them in.
    m_RPCBuffer.push_back(buffered);
    NetworkLogInfo(this, "Added RPC '%s' to buffer.", name);
}

// Replays the buffer to one player, oldest call first. The sends share one ordered channel (0), so
// a later call that relies on an earlier one does not overtake it. Entries stay in the buffer for
// the next player.
void NetworkManager::SendBufferedRPCs(const NetworkPlayerEntry& player)
{
    // Every call carries the time the player joined; groups and scope are not consulted.
    const peernet::Time now = peernet::GetTime();
    for (BufferedRPC* buffered : m_RPCBuffer)
    {
        if (player.relayed)
        {
            if (!m_Peer->RPCThroughProxy(buffered->name.c_str(), buffered->stream, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, m_ProxyAddress,
                                         player.address, &now))
                NetworkError(this, "Couldn't send buffered RPCs to proxied client");
        }
        else if (!m_Peer->RPC(buffered->name.c_str(), buffered->stream, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, player.address, false,
                              &now))
            NetworkError(this, "Couldn't send buffered RPCs to client");
    }
}

// Removes the buffered calls that match all three filters. Player -1 and a zero view id act as
// wildcards, but the group mask has none: a mask of 0 removes nothing, and all 32 bits must be set
// to cover groups 0 to 31.
void NetworkManager::RemoveRPCs(int32_t playerID, const NetworkViewID& viewID, uint32_t groupMask)
{
    // A client does not search its own buffer but asks the server. The fields must be written in
    // the order HandleRemoveBufferedRPCs reads them: player id, view id, group mask, after the
    // one-byte message id.
    if (m_PeerType == kNetworkClient)
    {
        m_ScratchStream.Reset();
        m_ScratchStream.Write(uint8_t(ID_REMOVE_BUFFERED_RPCS));
        m_ScratchStream.Write(playerID);
        WriteCompressedViewID(m_ScratchStream, viewID);
        m_ScratchStream.Write(groupMask);
        if (m_Peer->Send(&m_ScratchStream, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, m_ServerAddress, false))
            NetworkLogInfo(this, "Sent remove RPCs player command to server");
        else
            NetworkLogError(this, "Failed to send remove RPCs command to network");
        return;
    }
    int removed = 0;
    // The index advances only when an entry is kept; after an erase the next entry has moved into
    // slot i.
    for (size_t i = 0; i < m_RPCBuffer.size();)
    {
        BufferedRPC* buffered = m_RPCBuffer[i];
        // Bit n of the mask stands for group n: a mask of 5 (binary 101) matches groups 0 and 2.
        // The range test comes first because shifting a 32-bit value by a negative amount or by 32
        // or more is undefined; a call with such a group never matches.
        const bool groupMatches = buffered->group >= 0 && buffered->group < 32 && (groupMask & (1u << buffered->group)) != 0;
        const bool viewMatches = viewID.IsZero() || viewID == buffered->viewID;
        const bool playerMatches = playerID == -1 || playerID == buffered->senderPlayerID;
        if (!(groupMatches && viewMatches && playerMatches))
        {
            ++i;
            continue;
        }
        // Logged before the deletes, since the message reads the entry's name, view id, player and
        // group.
        NetworkLogInfo(this, "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", buffered->name.c_str(),
                       buffered->viewID.ToString().c_str(), buffered->senderPlayerID, buffered->group);
        delete buffered->stream;
        delete buffered;
        m_RPCBuffer.erase(m_RPCBuffer.begin() + ptrdiff_t(i));
        ++removed;
    }
    NetworkLogInfo(this, "%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::HandleRemoveBufferedRPCs()
{
    const peernet::Packet& packet = *m_CurrentPacket;
    // Only a server keeps buffered calls: a client handed this command would pass it on to its server
    // in its own name.
    if (m_PeerType != kNetworkServer)
    {
        NetworkLogError(this, "Ignored a remove RPCs command from %s: only a server keeps buffered RPCs", RPCAddressText(packet.systemAddress).c_str());
        return;
    }
    // The command comes from a player: a system that connected without being set up has no calls
    // to remove.
    if (FindPlayer(packet.systemAddress) == nullptr)
    {
        NetworkLogError(this, "Ignored a remove RPCs command from %s: it is not a player of this server", RPCAddressText(packet.systemAddress).c_str());
        return;
    }
    m_ScratchStream = peernet::BitStream(packet.data, packet.length, true);
    // Skips the message id byte that RemoveRPCs writes in front of the fields.
    m_ScratchStream.IgnoreBytes(1);
    int32_t playerID = -1;
    NetworkViewID viewID;
    uint32_t groupMask = 0;
    // The reads stop at the first failure, and a command cut short removes nothing. The starting
    // values must never reach RemoveRPCs by themselves, as player -1 and a zero view id would
    // match everything there.
    if (!m_ScratchStream.Read(playerID) || !ReadCompressedViewID(m_ScratchStream, viewID) || !m_ScratchStream.Read(groupMask))
    {
        NetworkLogError(this, "Failed to read the remove RPCs command from %s", RPCAddressText(packet.systemAddress).c_str());
        return;
    }
    // The peer is known to be a server here, so this call takes the local branch and does not send
    // the command on again.
    RemoveRPCs(playerID, viewID, groupMask);
}

// ---- Invocation ----

namespace
{
    // Argument storage of one invocation: blocks of at least 1024 bytes, freed together.
    class ArgumentArena
    {
    public:
        // Hands out zeroed memory that stays put until the arena is destroyed. Growing m_Blocks
        // moves only the owning pointers, not the blocks, so earlier argument pointers remain
        // valid.
        void* Allocate(size_t size)
        {
            // Rounds up to a multiple of 8: 1 becomes 8, 12 becomes 16 and 24 stays 24. Every
            // offset is thus a multiple of 8, too.
            size = (size + 7) & ~size_t(7);  // 8: a message info holds a double
            // A new block is started when the request does not fit, and the rest of the old one is
            // left unused. With 1016 bytes used of 1024, a request for 8 still fits, while one for
            // 16 opens a new block.
            if (m_Blocks.empty() || m_Used + size > m_Capacity)
            {
                m_Capacity = size > 1024 ? size : 1024;
                // Allocating 64-bit words gives the block 8-byte alignment; 1024 bytes make 128
                // words. The trailing parentheses zero them.
                m_Blocks.emplace_back(new uint64_t[(m_Capacity + 7) / 8]());
                m_Used = 0;
            }
            void* memory = reinterpret_cast<uint8_t*>(m_Blocks.back().get()) + m_Used;
            m_Used += size;
            return memory;
        }

    private:
        std::vector<std::unique_ptr<uint64_t[]>> m_Blocks;
        // Bytes handed out from the last block only; earlier blocks are not returned to.
        size_t m_Used = 0;
        size_t m_Capacity = 0;
    };

    // The value types RPC parameters may name, looked up by name once.
    struct RPCValueClasses
    {
        managed::Class* networkPlayer = nullptr;
        managed::Class* networkViewID = nullptr;
        managed::Class* networkMessageInfo = nullptr;
        managed::Class* vector3 = nullptr;
        managed::Class* quaternion = nullptr;
    };
    const RPCValueClasses& RPCClasses()
    {
        static RPCValueClasses classes;
        // networkPlayer doubles as the mark that the lookup succeeded. While it is null each call
        // tries again; once it is set, the other classes are not looked up any more, even if one
        // of them is null.
        if (classes.networkPlayer == nullptr)
        {
            managed::Image* network = managed::ImageFromName("VeltoEngine.NetworkModule.dll");
            managed::Image* core = managed::ImageFromName("VeltoEngine.CoreModule.dll");
            classes.networkPlayer = network ? managed::ClassFromName(network, "VeltoEngine", "NetworkPlayer") : nullptr;
            classes.networkViewID = network ? managed::ClassFromName(network, "VeltoEngine", "NetworkViewID") : nullptr;
            classes.networkMessageInfo = network ? managed::ClassFromName(network, "VeltoEngine", "NetworkMessageInfo") : nullptr;
            classes.vector3 = core ? managed::ClassFromName(core, "VeltoEngine", "Vector3") : nullptr;
            classes.quaternion = core ? managed::ClassFromName(core, "VeltoEngine", "Quaternion") : nullptr;
        }
        return classes;
    }

    // The managed NetworkMessageInfo's layout: the time, the sender and the view id.
    struct RPCMessageInfo
    {
        // The fields are copied as raw bytes into the managed value, so their order and sizes must
        // match the managed struct exactly: 8 bytes of time and four 4-byte fields, 24 in all
        // without padding.
        double timestamp;
        int32_t sender;
        uint32_t levelPrefix;
        uint32_t id;
        uint32_t type;
    };

    // The wire kinds of the value types (kinds the stream holds besides the primitives).
    enum class RPCValueKind
    {
        None,
        Player,
        ViewID,
        Vector3,
        Quaternion,
        MessageInfo,
    };
    RPCValueKind RPCKindOf(managed::Class* klass)
    {
        const RPCValueClasses& classes = RPCClasses();
        // Must come before the comparisons: a class whose lookup failed is null in the table, and
        // a null klass would be taken for it.
        if (klass == nullptr)
            return RPCValueKind::None;
        if (klass == classes.networkPlayer)
            return RPCValueKind::Player;
        if (klass == classes.networkViewID)
            return RPCValueKind::ViewID;
        if (klass == classes.vector3)
            return RPCValueKind::Vector3;
        if (klass == classes.quaternion)
            return RPCValueKind::Quaternion;
        if (klass == classes.networkMessageInfo)
            return RPCValueKind::MessageInfo;
        return RPCValueKind::None;
    }

    // Tells which element types RPCReadArray may fill. The list matters because everything but
    // strings is read there as raw memory: any other type, such as a class or a nested array,
    // would have references overwritten with bytes from the wire.
    bool IsSupportedRPCArrayElement(managed::Class* element)
    {
        switch (managed::TypeGetTag(managed::ClassGetType(element)))
        {
            case managed::kTypeBoolean:
            case managed::kTypeU1:
            case managed::kTypeI4:
            case managed::kTypeR4:
            case managed::kTypeString:
                return true;
            case managed::kTypeValueType:
            {
                const RPCValueKind kind = RPCKindOf(element);
                // A message info is made up on the receiving side and has no form on the wire, so
                // an array of it cannot be read.
                return kind != RPCValueKind::None && kind != RPCValueKind::MessageInfo;
            }
            default:
                return false;
        }
    }

    // Reads one value of a value type through the packer (no delta).
    bool RPCReadValue(StatePacker& packer, RPCValueKind kind, void* out)
    {
        // Each case copies a fixed number of bytes to out: 4 for a player, 12 for a view id or a
        // vector, 16 for a quaternion. The caller must provide at least that much.
        switch (kind)
        {
            case RPCValueKind::Player:
            {
                int32_t index = 0;
                packer.SerializeInt(index);
                std::memcpy(out, &index, sizeof index);
                return packer.IsOk();
            }
            case RPCValueKind::ViewID:
            {
                NetworkViewID viewID;
                packer.SerializeViewID(viewID);
                const uint32_t words[3] = {viewID.levelPrefix, viewID.id, viewID.type};
                std::memcpy(out, words, sizeof words);
                return packer.IsOk();
            }
            case RPCValueKind::Vector3:
            {
                Vector3f value(0.0f, 0.0f, 0.0f);
                packer.SerializeVector3(value, 0.0f);
                const float floats[3] = {value.x, value.y, value.z};
                std::memcpy(out, floats, sizeof floats);
                return packer.IsOk();
            }
            case RPCValueKind::Quaternion:
            {
                Quaternionf value(0.0f, 0.0f, 0.0f, 1.0f);
                packer.SerializeQuaternion(value, 0.0f);
                const float floats[4] = {value.x, value.y, value.z, value.w};
                std::memcpy(out, floats, sizeof floats);
                return packer.IsOk();
            }
            default:
                return false;
        }
    }

    // A one-dimensional array: a 32-bit count, then the elements. A count the remaining bits cannot
    // hold is refused before anything is allocated.
    managed::Array* RPCReadArray(peernet::BitStream& stream, managed::Class* element, bool& ok)
    {
        // Stays false on every early return, so the caller can tell a refused array by the flag.
        ok = false;
        int32_t count = 0;
        if (!stream.Read(count) || count < 0)
            return nullptr;
        const bool isString = managed::TypeGetTag(managed::ClassGetType(element)) == managed::kTypeString;
        // A text takes its 16-bit length at least; other elements their in-memory bytes.
        const uint64_t elementBits = isString ? 16u : uint64_t(managed::ClassArrayElementSize(element)) * 8u;
        // The product is formed in 64 bits so that a huge count cannot wrap and slip through.
        // Three elements of 12 bytes need 288 bits; with 200 left the array is refused. For
        // strings this is only a lower bound, and the loop below still has to notice the end of
        // the stream.
        if (elementBits == 0 || uint64_t(count) * elementBits > stream.GetNumberOfUnreadBits())
            return nullptr;
        managed::Array* array = ScriptingArrayNew(element, size_t(managed::ClassArrayElementSize(element)), size_t(count));
        if (isString)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                std::string text;
                if (!peernet::StringCompressor::Instance()->DecodeString(text, kRPCStringMaxBytes, &stream))
                {
                    if (stream.GetNumberOfUnreadBits() == 0)
                        return nullptr;  // the stream ended inside the text
                    continue;            // an undecodable text stays null
                }
                managed::ArraySetRef(array, size_t(i), ScriptingStringNewLen(text.data(), text.size()));
            }
        }
        else if (count > 0)
        {
            // The check above already keeps this product within the unread bits. Elements are
            // copied in one go in their memory layout, so a view id inside an array is not in the
            // compressed form used for a single view id argument.
            const unsigned bytes = unsigned(count) * unsigned(managed::ClassArrayElementSize(element));
            if (!stream.Read(managed::ArrayElementAddress(array, size_t(managed::ClassArrayElementSize(element)), 0), bytes))
                return nullptr;
        }
        ok = true;
        return array;
    }
}

managed::String* DecodeRPCString(peernet::BitStream& stream)
{
    std::string text;
    if (!peernet::StringCompressor::Instance()->DecodeString(text, kRPCStringMaxBytes, &stream))
        return nullptr;
    return ScriptingStringNewLen(text.data(), text.size());
}

// Builds one argument slot per parameter and invokes the method only if all of them could be
// filled. A slot for a value type points to storage in the arena, while a slot for a string or
// array holds the managed object itself. The stream must stand at the first argument, and its
// offset is not restored afterwards.
bool InvokeNetworkMessage(NetworkManager& manager, MonoBehaviour& behaviour, managed::Method* method, peernet::BitStream& stream,
                          const peernet::SystemAddress& sender, const NetworkViewID& viewID, peernet::Time callTime, Object* logContext)
{
    ArgumentArena arena;
    // The packer reads from the same stream that DecodeRPCString and RPCReadArray read directly,
    // so the parameters must be taken strictly in declaration order.
    StatePacker packer(stream, nullptr, nullptr, 0, true);
    const int count = managed::MethodGetParamCount(method);
    std::vector<void*> arguments(size_t(count), nullptr);
    // The strings and arrays made for the call stay reachable from this managed array (a local the
    // collector sees) while the others are made: the argument slots live on the C++ heap.
    managed::Array* references = managed::ArrayNew(managed::GetCoreClass("System", "Object"), size_t(count));
    bool mismatch = false;
    for (int i = 0; i < count && !mismatch; ++i)
    {
        managed::Type* type = managed::MethodGetParamType(method, i);
        // A by-reference parameter would let the method write back to the caller, which a call
        // from the wire cannot serve, so it counts as a mismatch.
        if (managed::TypeIsByRef(type))
        {
            mismatch = true;
            break;
        }
        managed::Class* klass = managed::ClassFromType(type);
        switch (managed::TypeGetTag(type))
        {
            case managed::kTypeBoolean:
            {
                bool* value = static_cast<bool*>(arena.Allocate(sizeof(bool)));
                packer.SerializeBool(*value);
                arguments[size_t(i)] = value;
                break;
            }
            case managed::kTypeI4:
            {
                int32_t* value = static_cast<int32_t*>(arena.Allocate(sizeof(int32_t)));
                packer.SerializeInt(*value);
                arguments[size_t(i)] = value;
                break;
            }
            case managed::kTypeR4:
            {
                float* value = static_cast<float*>(arena.Allocate(sizeof(float)));
                packer.SerializeFloat(*value, 0.0f);
                arguments[size_t(i)] = value;
                break;
            }
            case managed::kTypeString:
            {
                // An undecodable text becomes a null argument and does not set mismatch.
                managed::String* text = DecodeRPCString(stream);
                managed::ArraySetRef(references, size_t(i), text);
                arguments[size_t(i)] = text;
                break;
            }
            case managed::kTypeValueType:
            {
                const RPCValueKind kind = RPCKindOf(klass);
                if (kind == RPCValueKind::None)
                {
                    // The break leaves only the switch; it is the loop's condition on mismatch
                    // that ends the reading.
                    mismatch = true;
                    break;
                }
                void* value = arena.Allocate(size_t(managed::ClassGetValueSize(klass)));
                // Takes no bits from the stream, so this parameter may stand anywhere in the list
                // without shifting the others.
                if (kind == RPCValueKind::MessageInfo)
                {
                    // A call this peer made itself comes from its own player.
                    const bool own = manager.GetPeer() != nullptr && sender == manager.GetPeer()->GetInternalID();
                    const int32_t senderID = own ? manager.m_PlayerID : manager.GetPlayerIndex(sender);
                    // The call time is in milliseconds and the managed field in seconds: 2500
                    // becomes 2.5.
                    RPCMessageInfo info{double(callTime) / 1000.0, senderID, viewID.levelPrefix, viewID.id, viewID.type};
                    std::memcpy(value, &info, sizeof info);
                }
                else if (!RPCReadValue(packer, kind, value))
                    mismatch = true;
                arguments[size_t(i)] = value;
                break;
            }
            case managed::kTypeSZArray:
            {
                managed::Class* element = managed::ClassGetElementClass(klass);
                bool ok = false;
                managed::Array* array = element != nullptr && IsSupportedRPCArrayElement(element) ? RPCReadArray(stream, element, ok) : nullptr;
                // Covers both an element type that is not supported, where nothing is read, and an
                // array that could not be read.
                if (!ok)
                    mismatch = true;
                managed::ArraySetRef(references, size_t(i), array);
                arguments[size_t(i)] = array;
                break;
            }
            default:
                mismatch = true;
                break;
        }
    }

    // The bool, int and float cases do not check their reads one by one; a failure there shows up
    // in the packer's state here. Bits left over are not an error: a method that declares only the
    // first of two sent arguments is still called.
    if (mismatch || !packer.IsOk())
    {
        ScriptingClassPtr klass = managed::MethodGetClass(method);
        NetworkError(logContext, "Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '%s' of '%s'.",
                     managed::MethodGetName(method), klass != nullptr ? managed::ClassGetName(klass) : "");
        return false;
    }

    ScriptingObjectPtr instance = behaviour.GetInstance();
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = managed::RuntimeInvoke(method, instance, arguments.data(), &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, behaviour.GetInstanceID(), nullptr, true);
        return false;
    }
    // A result that does not start a coroutine is ignored, and the call still counts as run.
    if (result != nullptr)
        (void)behaviour.TryStartCoroutine(method, result);
    return true;
}

// ---- Script RPCs ----

namespace
{
    // The script calls that arrive: relayed on a server by their mode, then run on the view's scripts.
    void HandleScriptRPCCall(peernet::RPCParameters* call)
    {
        NetworkManager* manager = call != nullptr ? FindNetworkManagerForPeer(call->recipient) : nullptr;
        if (manager == nullptr || call->functionName == nullptr)
            return;
        // A server hears its players' calls, a client its server's (the proxy's, when relayed):
        // anyone else would have its calls relayed and buffered in a player's name.
        if (manager->FindPlayer(call->sender) == nullptr)
        {
            NetworkError(manager, "Ignored the RPC '%s' from %s: it is not a player of this system", call->functionName,
                         RPCAddressText(call->sender).c_str());
            return;
        }
        peernet::BitStream stream;
        // Copies the raw call into a stream of its own, whose read offset can be moved back and
        // forth below.
        stream.WriteBits(call->input, call->numberOfBitsOfData, false);
        uint8_t mode = 0;
        NetworkViewID viewID;
        if (!stream.Read(mode) || !ReadCompressedViewID(stream, viewID))
        {
            NetworkError(manager, "Couldn't read the arriving RPC '%s' from %s", call->functionName, RPCAddressText(call->sender).c_str());
            return;
        }
        // Remembers where the arguments begin, because the compressed view id has no fixed length
        // to compute it from.
        const unsigned argumentsStart = stream.GetReadOffset();
        NetworkView* view = manager->FindView(viewID);
        // A server without the view still relays the call, under group 0, since other players may
        // have it.
        const int32_t group = view != nullptr ? view->GetGroup() : 0;
        stream.ResetReadPointer();
        // Relaying comes before running, so calls that the scripts send in response go out after
        // this one. The mode steers only the relaying: an arrived call runs here whatever its
        // mode.
        manager->RelayRPC(call->functionName, mode, viewID, group, call->remoteTimestamp, call->sender, stream);
        if (view == nullptr)
            return;
        stream.SetReadOffset(argumentsStart);
        (void)InvokeScriptRPC(*manager, *view, call->functionName, stream, call->sender, call->remoteTimestamp);
    }
}

bool RegisterScriptRPC(NetworkManager& manager, const char* name)
{
    return manager.GetPeer() != nullptr && manager.GetPeer()->RegisterAsRemoteProcedureCall(name, &HandleScriptRPCCall);
}

// Runs the call on each script component that has a method of this name, so one call can run
// several methods. A script that fails or does not match is not counted and does not stop the
// others.
int InvokeScriptRPC(NetworkManager& manager, NetworkView& view, const char* name, peernet::BitStream& arguments, const peernet::SystemAddress& sender,
                    peernet::Time callTime)
{
    GameObject* gameObject = view.GetGameObjectPtr();
    if (gameObject == nullptr)
        return 0;
    // Each method reads the same arguments from the beginning; without going back to this offset
    // the second script would start where the first one stopped.
    const unsigned start = arguments.GetReadOffset();
    int ran = 0;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = dynamic_engine_cast<MonoBehaviour>(gameObject->GetComponentPtrAtIndex(i));
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            continue;
        ScriptingMethodPtr method = behaviour->FindMethod(name);
        if (method == nullptr)
            continue;
        arguments.SetReadOffset(start);
        // The view serves as the log context, so a mismatch is reported against the object the
        // call was meant for.
        ran += InvokeNetworkMessage(manager, *behaviour, method, arguments, sender, view.GetViewID(), callTime, &view) ? 1 : 0;
    }
    return ran;
}

bool SendScriptRPC(NetworkManager& manager, const char* name, int32_t mode, const NetworkViewID& viewID, const peernet::BitStream& arguments)
{
    if (manager.m_PeerType == kNetworkDisconnected)
    {
        NetworkError(&manager, "Can't send RPC function '%s' since no connection was started.", name);
        return false;
    }
    // The frame must match what HandleScriptRPCCall reads: one byte of mode, the compressed view
    // id, then the arguments. The mode therefore has to fit into 8 bits.
    peernet::BitStream call;
    call.Write(uint8_t(mode));
    WriteCompressedViewID(call, viewID);
    const unsigned argumentsStart = call.GetNumberOfBitsUsed();
    call.Write(arguments);
    NetworkView* view = manager.FindView(viewID);
    const int32_t group = view != nullptr ? view->GetGroup() : 0;
    // Masking lets the buffered modes share the tests below: 5 & 3 is 1 and 6 & 3 is 2.
    const int32_t audience = mode & kRPCAudienceMask;
    const peernet::Time now = peernet::GetTime();
    bool sent = true;
    if (RPCIsServer(manager))
    {
        if (audience == kRPCOthers || audience == kRPCAll)
            manager.BroadcastRPC(name, call, peernet::HIGH_PRIORITY, peernet::UNASSIGNED_SYSTEM_ADDRESS, &now, group);
        // The stored sender is this server's own player id, so RemoveRPCs can later pick out the
        // server's calls by it.
        if ((mode & kRPCBufferedBit) != 0)
            manager.AddRPCToBuffer(name, manager.m_PlayerID, viewID, group, call);
    }
    else if (!manager.GetPeer()->RPC(name, &call, peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED, 0, manager.m_ServerAddress, false, &now))
    {
        NetworkError(&manager, "Couldn't send RPC function '%s'\n", name);
        sent = false;
    }
    // A server is the target of audience 0 and so runs that call at once, while a client leaves it
    // to the server. Audience 1 runs on neither calling side.
    const bool runHere = RPCIsServer(manager) ? audience == kRPCServer || audience == kRPCAll : audience == kRPCAll;
    if (runHere && view != nullptr)
    {
        // Runs after sending, so calls made by the script itself follow this one. Passing the
        // peer's internal id as sender makes InvokeNetworkMessage report m_PlayerID in the message
        // info.
        call.SetReadOffset(argumentsStart);
        (void)InvokeScriptRPC(manager, *view, name, call, manager.GetPeer()->GetInternalID(), now);
    }
    return sent;
}
