#pragma once
// A master server for tests, on 127.0.0.1 over the peer transport on a port the kernel picks: hosts
// register rows in a table named by their game type through the database requests (76 adds or updates
// a row and is answered with 200 and the row id, 77 removes one, 75 asks for a table: 78, or 79 for
// an unknown one, 80 for a wrong password). A table's columns are the server's own four (the
// registrant's address and port, the server times of the row's creation and last update), the
// eight columns of a host registration, then the registrant's GUID text (cell 12). A test adds rows of
// its own, sends redirects (201), notices (202) and raw bytes to a connected system, and reads what
// arrived. The server runs on its service thread until it is stopped or destroyed.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Platform/PeerTransport/LightweightDatabaseClient.h"
#include "Platform/PeerTransport/RakPeerInterface.h"
#include "Testing/NetworkServices/LoopbackService.h"

namespace netservices
{
    // The columns of every table, in order.
    enum MasterServerColumn
    {
        kMasterColumnRegistrantAddress = 0,
        kMasterColumnRegistrantPort = 1,
        kMasterColumnCreated = 2,
        kMasterColumnUpdated = 3,
        kMasterColumnNAT = 4,
        kMasterColumnGameName = 5,
        kMasterColumnConnectedPlayers = 6,
        kMasterColumnPlayerLimit = 7,
        kMasterColumnPasswordProtected = 8,
        kMasterColumnIPAddress = 9,
        kMasterColumnPort = 10,
        kMasterColumnComment = 11,
        kMasterColumnGUID = 12,
        kMasterColumnCount = 13,
    };

    // One request as it arrived.
    struct MasterServerRequest
    {
        peernet::DatabaseRequest request;
        peernet::SystemAddress sender;
        peernet::RakNetGUID senderGuid;
    };

    // Start (up to 32 connections), Stop, Port and Address are the loopback service's.
    class MasterServer : public LoopbackService
    {
    public:
        MasterServer() = default;
        ~MasterServer() override;

        // ---- Scripting ----
        // Queries and row changes must carry this password (empty: none).
        void SetPassword(const std::string& password);
        // A row of the test's own in the game type's table (made when missing); cells past the given
        // ones are empty. Its id.
        uint32_t AddRow(const std::string& gameType, const std::vector<peernet::DatabaseCell>& cells);
        // 201 with the two addresses, 202 with the text, or the given bytes, to the connected system
        // with the GUID; false when none is connected.
        [[nodiscard]] bool SendRedirect(const peernet::RakNetGUID& target, const peernet::SystemAddress& masterServer, const peernet::SystemAddress& facilitator);
        [[nodiscard]] bool SendNotice(const peernet::RakNetGUID& target, const std::string& text);
        [[nodiscard]] bool SendRaw(const peernet::RakNetGUID& target, const std::vector<uint8_t>& bytes);

        // ---- What arrived ----
        std::vector<MasterServerRequest> Requests() const;
        int CountRequests(uint8_t messageId) const;
        // The game type's table (no columns when there is none).
        peernet::DatabaseTable Table(const std::string& gameType) const;
        // Systems that connected, by GUID, while connected.
        bool IsConnected(const peernet::RakNetGUID& guid) const;

    protected:
        void OnPacket(peernet::Packet& packet) override;

    private:
        void HandleRequest(const peernet::Packet& packet, const peernet::DatabaseRequest& request);
        peernet::DatabaseTable& TableFor(const std::string& gameType);
        [[nodiscard]] bool SendTo(const peernet::RakNetGUID& target, const peernet::BitStream& stream);

        // Guarded by the service's mutex.
        std::string m_Password;
        std::map<std::string, peernet::DatabaseTable> m_Tables;
        uint32_t m_NextRowId = 1;
        std::vector<MasterServerRequest> m_Requests;
        std::map<peernet::RakNetGUID, peernet::SystemAddress> m_Connected;
    };
}
