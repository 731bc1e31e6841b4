#pragma once
// The first byte of the messages the peer transport reports or reserves. Messages of a layer above
// (state, setup, proxy, master server) take ids from kFirstUserMessageId on.
#include <cstdint>

namespace peernet
{
    enum PeerMessageId : uint8_t
    {
        // Kept for the transport's own use; never reported.
        ID_INTERNAL_PING = 1,
        // A remote procedure call; Receive runs it, ReceiveRaw hands it over.
        ID_RPC = 11,
        // Our connection attempt was accepted (its packet names the remote system).
        ID_CONNECTION_REQUEST_ACCEPTED = 14,
        // Our connection attempt got no answer after its attempts, or the handshake broke off.
        ID_CONNECTION_ATTEMPT_FAILED = 15,
        // The remote system (or this peer) already holds a connection for this address or GUID.
        ID_ALREADY_CONNECTED = 16,
        // A remote system connected to us and passed the handshake.
        ID_NEW_INCOMING_CONNECTION = 17,
        // The remote system is full.
        ID_NO_FREE_INCOMING_CONNECTIONS = 18,
        // The remote system closed the connection and told us.
        ID_DISCONNECTION_NOTIFICATION = 19,
        // The remote system stopped answering within the time-out.
        ID_CONNECTION_LOST = 20,
        // Ids of security and banning features the transport does not have; never reported.
        ID_RSA_PUBLIC_KEY_MISMATCH = 21,
        ID_CONNECTION_BANNED = 22,
        // The remote system wants another password than the one we gave.
        ID_INVALID_PASSWORD = 23,
        ID_MODIFIED_PACKET = 26,
        // Prefix of a timestamped message: an 8-byte big-endian time of the sender's clock follows,
        // then the real id.
        ID_TIMESTAMP = 27,
        // The answer to an unconnected ping: an 8-byte big-endian time, the ping's send time.
        ID_PONG = 28,
        // Ids of the plug-ins (NAT punch-through, database client, NAT type detection).
        ID_NAT_TARGET_NOT_CONNECTED = 69,
        ID_NAT_CONNECTION_TO_TARGET_LOST = 71,
        ID_NAT_PUNCHTHROUGH_FAILED = 73,
        ID_NAT_PUNCHTHROUGH_SUCCEEDED = 74,
        ID_DATABASE_QUERY_REQUEST = 75,
        ID_DATABASE_UPDATE_ROW = 76,
        ID_DATABASE_REMOVE_ROW = 77,
        ID_DATABASE_QUERY_REPLY = 78,
        ID_DATABASE_UNKNOWN_TABLE = 79,
        ID_DATABASE_INCORRECT_PASSWORD = 80,
        ID_NAT_TYPE_RESULT = 108,
    };

    inline constexpr uint8_t kFirstUserMessageId = 127;
}
