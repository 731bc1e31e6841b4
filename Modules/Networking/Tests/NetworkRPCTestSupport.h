#pragma once
// What the RPC and instantiate tests share: managers on recording peers (each sent message and call
// is kept, and the transport handlers a manager registers are kept by name, so a test hands a call
// to them as the transport would), script components whose RPC methods record what they get, and
// prefabs of game objects with network views.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkView.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

namespace rpctests
{
    // One call or message a recording peer was asked to send.
    struct SentCall
    {
        std::string name;                // the RPC's name; empty for a plain message
        std::vector<uint8_t> bytes;      // the call's argument bits, or the message
        unsigned bits = 0;
        peernet::SystemAddress target;
        peernet::SystemAddress proxy;    // set for a call through the relay proxy
        bool hasTime = false;
        peernet::Time time = 0;
        peernet::PacketPriority priority = peernet::LOW_PRIORITY;
        peernet::PacketReliability reliability = peernet::UNRELIABLE;
        // The call's bits as a stream to read.
        peernet::BitStream Stream() const;
    };

    class RecordingPeer final : public peernet::RakPeerInterface
    {
    public:
        explicit RecordingPeer(const peernet::SystemAddress& own) : m_Own(own) {}
        std::vector<SentCall> sent;
        std::map<std::string, peernet::RPCFunction> handlers;

        bool Startup(unsigned short, int, const peernet::SocketDescriptor*, unsigned, int) override { return true; }
        void Shutdown(unsigned, unsigned char, peernet::PacketPriority) override {}
        bool IsActive() const override { return true; }
        bool Connect(const char*, unsigned short, const char*, int, unsigned, unsigned, unsigned, uint32_t) override { return false; }
        void CloseConnection(const peernet::AddressOrGUID&, bool, unsigned char, peernet::PacketPriority) override {}
        bool IsConnected(const peernet::AddressOrGUID&, bool, bool) const override { return true; }
        unsigned short NumberOfConnections() const override { return 1; }
        unsigned short GetMaximumNumberOfPeers() const override { return 8; }
        bool Send(const peernet::BitStream* stream, peernet::PacketPriority priority, peernet::PacketReliability reliability, char,
                  const peernet::AddressOrGUID& target, bool) override;
        bool Send(const char* data, int length, peernet::PacketPriority priority, peernet::PacketReliability reliability, char,
                  const peernet::AddressOrGUID& target, bool) override;
        peernet::Packet* Receive() override { return nullptr; }
        peernet::Packet* ReceiveRaw() override { return nullptr; }
        void DeallocatePacket(peernet::Packet*) override {}
        bool RegisterAsRemoteProcedureCall(const char* name, peernet::RPCFunction function) override
        {
            handlers[name] = function;
            return true;
        }
        const char* DispatchRPC(const unsigned char*, unsigned, const peernet::SystemAddress&) override { return "not here"; }
        bool RPC(const char* name, const peernet::BitStream* stream, peernet::PacketPriority priority, peernet::PacketReliability reliability, char,
                 const peernet::AddressOrGUID& target, bool, const peernet::Time* time, peernet::NetworkID, peernet::BitStream*) override;
        bool RPCThroughProxy(const char* name, const peernet::BitStream* stream, peernet::PacketPriority priority, peernet::PacketReliability reliability,
                             char, const peernet::SystemAddress& proxy, const peernet::SystemAddress& destination, const peernet::Time* time) override;
        void SetIncomingPassword(const char*, int) override {}
        void GetIncomingPassword(char*, int* length) const override { *length = 0; }
        void DisableSecurity() override {}
        void SetOccasionalPing(bool) override {}
        void SetTimeoutTime(uint32_t, const peernet::SystemAddress&) override {}
        peernet::SystemAddress GetInternalID(const peernet::SystemAddress&) const override { return m_Own; }
        peernet::RakNetGUID GetMyGUID() const override { return peernet::RakNetGUID(m_Own.port); }
        peernet::RakNetGUID GetGuidFromSystemAddress(const peernet::SystemAddress&) const override { return peernet::UNASSIGNED_RAKNET_GUID; }
        bool Ping(const char*, unsigned short, bool, unsigned) override { return false; }
        void AttachPlugin(peernet::PluginInterface*) override {}
        void DetachPlugin(peernet::PluginInterface*) override {}

        // The names of the calls sent, with the target's port: "Ping>2002".
        std::vector<std::string> CallTargets() const;

    private:
        peernet::SystemAddress m_Own;
    };

    // The log entries posted while it lives, with the instance id each names.
    class EntryCapture
    {
    public:
        EntryCapture();
        ~EntryCapture();
        EntryCapture(const EntryCapture&) = delete;
        EntryCapture& operator=(const EntryCapture&) = delete;
        struct Entry
        {
            std::string message;
            int32_t instanceID;
        };
        std::vector<Entry> entries;
        // The first entry holding the text, or null.
        const Entry* Find(const std::string& text) const;
        int Count(const std::string& text) const;
    };

    // The ports of the tests' peers (all on 127.0.0.1).
    constexpr uint16_t kServerPort = 1000;
    constexpr uint16_t kFirstClientPort = 2001;
    constexpr uint16_t kSecondClientPort = 2002;

    // 127.0.0.1 on the port.
    peernet::SystemAddress Address(uint16_t port);

    // What the scripts' RPC methods heard, one line a call.
    std::vector<std::string>& Heard();
    // The classes of the test scripts: the RPC script (Ping, Kinds, WithInfo, Arrays, TakesDouble,
    // Throws, Routine, OnNetworkInstantiate).
    ScriptingClassPtr RPCScriptClass();

    class NetworkRPCTest : public ScriptComponentTest
    {
    protected:
        NetworkRPCTest();
        void SetUp() override;
        void TearDown() override;

        // A manager of the peer type on a recording peer at the port, in slot 13, logging in full.
        NetworkManager* NewManager(int32_t peerType, int32_t playerID, uint16_t port);
        // A manager on its own transport peer (not started), logging errors only.
        NetworkManager* NewLiveManager();
        // Polls the managers until the condition holds or the seconds pass; true when it held.
        static bool PumpUntil(const std::vector<NetworkManager*>& managers, const std::function<bool()>& condition, double seconds = 30.0);
        static RecordingPeer& PeerOf(NetworkManager* manager) { return *static_cast<RecordingPeer*>(manager->m_Peer); }
        // A player entry as the handshake adds it.
        static NetworkPlayerEntry& AddPlayer(NetworkManager* manager, int32_t playerID, uint16_t port);
        // An active game object with a network view of the manager and id (and group) and the RPC script.
        NetworkView* NewView(NetworkManager* manager, const NetworkViewID& viewID, int32_t group = 0, bool withScript = true);
        // Hands a call to the handler of the name, as the transport does.
        static void Arrive(NetworkManager* manager, const char* name, const peernet::BitStream& bits, const peernet::SystemAddress& sender,
                           peernet::Time time = 0);

        EntryCapture log;

    private:
        std::vector<std::pair<NetworkManager*, peernet::RakPeerInterface*>> m_Managers;
        GameManager* m_SavedSlot = nullptr;
    };
}
