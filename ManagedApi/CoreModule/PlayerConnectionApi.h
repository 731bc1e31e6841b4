#pragma once
// The player connection: VeltoEngine.PlayerConnectionInternal, whose members forward the native
// player-connection interface's seven operations to internal calls (the message kind as 32
// hexadecimal digits), and VeltoEngine.Networking.PlayerConnection.PlayerConnection, the hidden
// singleton through which scripts register callbacks for message kinds (GUIDs), send messages,
// learn of connections and block until a message arrives. The engine calls its three static
// entries by name (ConnectedCallbackInternal, DisconnectedCallback, MessageCallbackInternal).
//
// Message kinds are registered natively at their first managed registration and unregistered at
// their last managed unregistration. BlockUntilRecvMsg measures its timeout on the engine's real
// time since start-up, so a change of the wall clock neither shortens nor stretches the wait.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Events.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace VeltoEngine
{
    class PlayerConnectionInternal : public managed::Object
    {
    };
    // An empty GUID raises System.ArgumentException (nothing is sent).
    void PlayerConnectionInternal_SendMessage(PlayerConnectionInternal* self, managed::GuidValue messageId, managed::Array* data, int32_t playerId);
    void PlayerConnectionInternal_Poll(PlayerConnectionInternal* self);
    void PlayerConnectionInternal_Register(PlayerConnectionInternal* self, managed::GuidValue messageId);
    void PlayerConnectionInternal_Unregister(PlayerConnectionInternal* self, managed::GuidValue messageId);
    void PlayerConnectionInternal_Initialize(PlayerConnectionInternal* self);
    bool PlayerConnectionInternal_IsConnected(PlayerConnectionInternal* self);
    void PlayerConnectionInternal_DisconnectAll(PlayerConnectionInternal* self);
}

namespace VeltoEngine::Networking::PlayerConnection
{
    class MessageEventArgs : public managed::Object
    {
    public:
        int32_t playerId;
        managed::Array* data;  // Byte[]; null for an empty message
    };

    // PlayerEditorConnectionEvents/MessageTypeSubscribers: one message kind's callbacks.
    class MessageTypeSubscribers : public managed::Object
    {
    public:
        managed::String* m_messageTypeId;  // the GUID's text
        int32_t subscriberCount;
        Events::VeltoEvent1* messageCallback;  // a PlayerEditorConnectionEvents/MessageEvent
    };

    class PlayerEditorConnectionEvents : public managed::Object
    {
    public:
        managed::ListObject* messageTypeSubscribers;  // List<MessageTypeSubscribers>
        Events::VeltoEvent1* connectionEvent;         // ConnectionChangeEvent (VeltoEvent<int>)
        Events::VeltoEvent1* disconnectionEvent;
    };
    void PlayerEditorConnectionEvents_ctor(PlayerEditorConnectionEvents* self);
    // Counts one more subscriber of the kind (making its record on the first) and answers its event.
    Events::VeltoEvent1* PlayerEditorConnectionEvents_AddAndCreate(PlayerEditorConnectionEvents* self, managed::GuidValue messageId);
    // Counts one subscriber less and removes the callback; the record goes with the last one.
    void PlayerEditorConnectionEvents_UnregisterManagedCallback(PlayerEditorConnectionEvents* self, managed::GuidValue messageId,
                                                              managed::Delegate* callback);
    // Invokes the events of the kind's records in order; a kind without records logs one error.
    void PlayerEditorConnectionEvents_InvokeMessageIdSubscribers(PlayerEditorConnectionEvents* self, managed::GuidValue messageId,
                                                                managed::Array* data, int32_t playerId);

    class PlayerConnection : public ScriptableObject
    {
    public:
        PlayerEditorConnectionEvents* m_PlayerEditorConnectionEvents;
        managed::ListObject* m_connectedPlayers;  // List<int>
        bool m_IsInitilized;

        static PlayerConnectionInternal* connectionNative;  // null: a new PlayerConnectionInternal per use
        static PlayerConnection* s_Instance;
    };
    // The live singleton, or a new one (hide flags 61) when there is none or it was destroyed.
    PlayerConnection* PlayerConnection_get_instance();
    bool PlayerConnection_get_isConnected(PlayerConnection* self);
    // An empty GUID raises System.ArgumentException and registers nothing.
    void PlayerConnection_Register(PlayerConnection* self, managed::GuidValue messageId, managed::Delegate* callback);
    void PlayerConnection_Unregister(PlayerConnection* self, managed::GuidValue messageId, managed::Delegate* callback);
    // Calls the callback at once for every player connected so far, in order, then on each connection.
    void PlayerConnection_RegisterConnection(PlayerConnection* self, managed::Delegate* callback);
    void PlayerConnection_RegisterDisconnection(PlayerConnection* self, managed::Delegate* callback);
    // An empty GUID raises System.ArgumentException and sends nothing.
    void PlayerConnection_Send(PlayerConnection* self, managed::GuidValue messageId, managed::Array* data);
    void PlayerConnection_DisconnectAll(PlayerConnection* self);
    // Polls the connection until a message of the kind arrives or timeout milliseconds of real time
    // have passed; answers whether one arrived.
    bool PlayerConnection_BlockUntilRecvMsg(PlayerConnection* self, managed::GuidValue messageId, int32_t timeout);
    // The engine's entries.
    void PlayerConnection_ConnectedCallbackInternal(int32_t playerId);
    void PlayerConnection_DisconnectedCallback(int32_t playerId);
    void PlayerConnection_MessageCallbackInternal(void* data, uint64_t size, uint64_t playerId, managed::String* messageId);
}

// Adds the player connection's classes to "VeltoEngine.CoreModule.dll" (after the event classes).
void DeclarePlayerConnectionClasses(managed::Image* image);
