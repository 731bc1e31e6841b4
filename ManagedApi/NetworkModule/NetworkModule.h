#pragma once
// "VeltoEngine.NetworkModule.dll": the managed types that the multiplayer layer's engine messages
// and RPC parameters name. Scripts receive players, view ids, message infos and the connection
// enums through them, and a bit stream bound to the native state packer while a view's state is
// serialized. The types carry data only; the layer itself has no managed entry points.
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    inline constexpr const char* kNetworkModuleImageName = "VeltoEngine.NetworkModule.dll";

    // A player by its id.
    struct NetworkPlayer
    {
        int32_t index;
    };

    // The network view id record (levelPrefix, id, type: 1 scene, 0 allocated).
    struct NetworkViewID
    {
        uint32_t levelPrefix;
        uint32_t id;
        uint32_t type;
    };

    // What a script learns of an arriving state or RPC: the send time in seconds (-1 when unknown),
    // the sending player and the view addressed.
    struct NetworkMessageInfo
    {
        double timestamp;
        NetworkPlayer sender;
        NetworkViewID viewID;
    };

    // The value "OnFailedToConnect" and "OnFailedToConnectToMasterServer" report: the transport's
    // failure message id, or a negative failure of the layer's own.
    enum class NetworkConnectionError : int32_t
    {
        NoError = 0,
        CreateSocketOrThreadFailure = -2,  // the query peer did not start
        ConnectNotQueued = -3,             // the connection attempt could not be queued
        InternalDirectConnectFailed = -5,  // no answer from the NAT targets within 5 seconds
        ConnectionFailed = 15,
        AlreadyConnectedToServer = 16,
        TooManyConnectedPlayers = 18,
        RSAPublicKeyMismatch = 21,
        ConnectionBanned = 22,
        InvalidPassword = 23,
        NATTargetNotConnected = 69,
        NATTargetConnectionLost = 71,
        NATPunchthroughFailed = 73,
    };

    // The value of "OnDisconnectedFromServer" and "OnDisconnectedFromMasterServer".
    enum class NetworkDisconnection : int32_t
    {
        Disconnected = 19,
        LostConnection = 20,
    };

    // The value of "OnMasterServerEvent".
    enum class MasterServerEvent : int32_t
    {
        RegistrationFailedGameType = 0,
        RegistrationFailedGameName = 1,
        RegistrationFailedNoServer = 2,
        RegistrationSucceeded = 3,
        HostListReceived = 4,
    };

    // A managed bit stream: only the native pointer of the state packer it is bound to (null while
    // unbound).
    class BitStream : public managed::Object
    {
    public:
        void* m_Ptr;
    };
}

// Declares the image's contents (once; the image is made when first looked up).
void RegisterNetworkModuleImage();
