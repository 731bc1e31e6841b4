/*
 * Carries GUID-tagged byte messages between managed scripts and the engine's native player
 * connection, and keeps the list of connected player ids. Calls going out pass from
 * PlayerConnection through the PlayerConnectionInternal wrappers to native entries, with the id
 * turned into text. Calls coming in arrive at the three static callbacks, which look up the
 * current instance and raise events held in its PlayerEditorConnectionEvents. That object keeps
 * one counted record per message id, and the native side is told of an id when its first record
 * appears and again when none is left. DeclarePlayerConnectionClasses must run first, because it
 * fills the class globals from which the other functions create their objects.
 */
#include "ManagedApi/CoreModule/PlayerConnectionApi.h"

#include <cstring>
#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        using managed::GuidValue;
        using managed::InternalCallSlot;
        using managed::String;

        // A value-initialised GuidValue has all its bits zero, and that value counts as "no id"
        // for both sending and registering.
        bool IsEmpty(const GuidValue& guid) { return managed::GuidEquals(guid, GuidValue{}); }
        // The text the native side receives: 32 hexadecimal digits.
        String* NativeText(const GuidValue& guid) { return managed::GuidToString(guid, 'N'); }
    }

    // Checks the id again although PlayerConnection_Send has already done so, because this method
    // is also declared to managed code and can be called directly. The receiver is unnamed and
    // unused: the wrappers in this group keep no state of their own.
    void PlayerConnectionInternal_SendMessage(PlayerConnectionInternal*, GuidValue messageId, managed::Array* data, int32_t playerId)
    {
        if (IsEmpty(messageId))
            managed::RaiseException(managed::ExceptionNewArgument("Cannot send a message with an empty message id.", nullptr));
        // The slot is a function-local static, so one slot serves every call to this entry. Its
        // text names the managed signature, and the template argument of CallInternal has to agree
        // with it in parameter order and types.
        static InternalCallSlot slot{"VeltoEngine.PlayerConnectionInternal::SendMessage(System.String,System.Byte[],System.Int32)"};
        String* text = NativeText(messageId);
        // The string travels as the address of the local that holds it, while the array is passed
        // directly. The local must therefore stay in scope until the call returns.
        managed::CallInternal<void(String* const*, managed::Array*, int32_t)>(slot, &text, data, playerId);
    }

    void PlayerConnectionInternal_Poll(PlayerConnectionInternal*)
    {
        static InternalCallSlot slot{"VeltoEngine.PlayerConnectionInternal::PollInternal()"};
        managed::CallInternal<void()>(slot);
    }

    // Tells the native side that messages of this id are wanted. It does no counting:
    // PlayerConnection_Register calls it just when the id has no record yet.
    void PlayerConnectionInternal_Register(PlayerConnectionInternal*, GuidValue messageId)
    {
        static InternalCallSlot slot{"VeltoEngine.PlayerConnectionInternal::RegisterInternal(System.String)"};
        String* text = NativeText(messageId);
        managed::CallInternal<void(String* const*)>(slot, &text);
    }

    void PlayerConnectionInternal_Unregister(PlayerConnectionInternal*, GuidValue messageId)
    {
        static InternalCallSlot slot{"VeltoEngine.PlayerConnectionInternal::UnregisterInternal(System.String)"};
        String* text = NativeText(messageId);
        managed::CallInternal<void(String* const*)>(slot, &text);
    }

    void PlayerConnectionInternal_Initialize(PlayerConnectionInternal*)
    {
        static InternalCallSlot slot{"VeltoEngine.PlayerConnectionInternal::Initialize()"};
        managed::CallInternal<void()>(slot);
    }

    bool PlayerConnectionInternal_IsConnected(PlayerConnectionInternal*)
    {
        static InternalCallSlot slot{"VeltoEngine.PlayerConnectionInternal::IsConnected()"};
        // The result comes straight from the engine on each call; it is not worked out from
        // m_connectedPlayers.
        return managed::CallInternal<bool()>(slot);
    }

    void PlayerConnectionInternal_DisconnectAll(PlayerConnectionInternal*)
    {
        static InternalCallSlot slot{"VeltoEngine.PlayerConnectionInternal::DisconnectAll()"};
        managed::CallInternal<void()>(slot);
    }
}

namespace VeltoEngine::Networking::PlayerConnection
{
    // Declared below as a public static field. While it is null, GetConnectionNativeApi makes a
    // wrapper object for each call instead.
    PlayerConnectionInternal* PlayerConnection::connectionNative = nullptr;
    PlayerConnection* PlayerConnection::s_Instance = nullptr;

    namespace
    {
        using managed::GuidValue;

        // These globals are filled by DeclarePlayerConnectionClasses and read whenever an object
        // of the class is needed. The two event classes and the two lists are closed over
        // particular type arguments, so they are kept here rather than looked up by C++ type.
        managed::Class* g_SubscribersClass = nullptr;
        managed::Class* g_SubscriberListClass = nullptr;
        managed::Class* g_MessageEventClass = nullptr;
        managed::Class* g_ConnectionEventClass = nullptr;
        managed::Class* g_IntListClass = nullptr;
        managed::Class* g_WaitClass = nullptr;
        managed::Class* g_MessageActionClass = nullptr;
        managed::Method* g_WaitReceived = nullptr;

        // Runs the managed constructor and raises whatever exception it reported, so callers use
        // the result without checking for a failed construction.
        managed::Object* NewConstructed(managed::Class* klass)
        {
            managed::Object* exception = nullptr;
            managed::Object* object = managed::ObjectNewAndConstruct(klass, &exception);
            if (exception != nullptr)
                managed::RaiseException(exception);
            return object;
        }

        // Removes element index of a List`1 through its own RemoveAt (the list's version moves on).
        void ListRemoveAt(managed::ListObject* list, int32_t index)
        {
            // The method is looked up on the list's own class, so the same helper serves both the
            // record list and the list of player ids. The index is a value type, which is why the
            // argument array holds its address.
            managed::Method* method = managed::ClassGetMethodFromName(managed::ObjectGetClass(list), "RemoveAt", 1);
            void* args[] = {&index};
            (void)managed::RuntimeInvoke(method, list, args, nullptr);
        }

        // The records of the kind, compared as GUIDs parsed from their text.
        bool RecordIs(MessageTypeSubscribers* record, const GuidValue& messageId)
        {
            // The stored text is parsed on every comparison, so two texts that spell the same GUID
            // differently, for example in letter case, still match.
            return managed::GuidEquals(managed::GuidParse(record->m_messageTypeId), messageId);
        }

        // The single record of the kind (-1 when none); two records raise InvalidOperationException.
        int32_t SingleRecord(PlayerEditorConnectionEvents* self, const GuidValue& messageId)
        {
            managed::ListOf<MessageTypeSubscribers*> records(self->messageTypeSubscribers);
            int32_t found = -1;
            for (int32_t i = 0; i < records.Count(); ++i)
            {
                if (!RecordIs(records[i], messageId))
                    continue;
                // The scan goes on after the first hit precisely to detect this case. With matches
                // at positions 1 and 3, found is 1 when position 3 is reached, and the exception
                // is raised instead of silently choosing one of them.
                if (found >= 0)
                    managed::RaiseByName("System", "InvalidOperationException", "Sequence contains more than one matching element");
                found = i;
            }
            return found;
        }

        // Stops at the first match and, unlike SingleRecord, does not object to a second one.
        // Register and Unregister use it to decide whether the native side has to hear about the
        // id.
        bool HasRecord(PlayerEditorConnectionEvents* self, const GuidValue& messageId)
        {
            managed::ListOf<MessageTypeSubscribers*> records(self->messageTypeSubscribers);
            for (int32_t i = 0; i < records.Count(); ++i)
                if (RecordIs(records[i], messageId))
                    return true;
            return false;
        }

        PlayerConnectionInternal* GetConnectionNativeApi()
        {
            // The wrapper made on the next line is not stored in connectionNative, so the field
            // stays null until something sets it. This works because the wrapper functions ignore
            // their receiver.
            if (PlayerConnection::connectionNative != nullptr)
                return PlayerConnection::connectionNative;
            return static_cast<PlayerConnectionInternal*>(NewConstructed(managed::ClassOf<PlayerConnectionInternal>()));
        }

        // Replaces s_Instance without moving anything over from an earlier instance: the new
        // object starts with the empty event table and the empty player list that Construct gives
        // it.
        PlayerConnection* CreateInstance()
        {
            PlayerConnection* instance = ScriptableObject_CreateInstance<PlayerConnection>();
            PlayerConnection::s_Instance = instance;
            Object_set_hideFlags(instance, int32_t(HideFlags::HideAndDontSave));
            return instance;
        }

        // The managed constructor of PlayerConnection. The event table and the player list are
        // created here because the other methods use both without a null check.
        void Construct(PlayerConnection* self)
        {
            self->m_PlayerEditorConnectionEvents = static_cast<PlayerEditorConnectionEvents*>(NewConstructed(managed::ClassOf<PlayerEditorConnectionEvents>()));
            self->m_connectedPlayers = static_cast<managed::ListObject*>(NewConstructed(g_IntListClass));
            ScriptableObject_ctor(self);
        }

        // Initialises the native side once per instance. The flag is set before the call, so a
        // nested or repeated OnEnable on the same object returns at the check above.
        void OnEnable(PlayerConnection* self)
        {
            if (self->m_IsInitilized)
                return;
            self->m_IsInitilized = true;
            PlayerConnectionInternal_Initialize(GetConnectionNativeApi());
        }

        // What BlockUntilRecvMsg registers: a callback that notes the arrival.
        class MessageWait : public managed::Object
        {
        public:
            bool received;
        };
        // The target of the delegate made in BlockUntilRecvMsg. The message contents are ignored;
        // only the arrival counts.
        void MessageWaitReceived(MessageWait* self, MessageEventArgs*) { self->received = true; }

        // AddAndCreate as the managed class declares it (its result class is given at the declaration).
        managed::Object* AddAndCreateThunk(PlayerEditorConnectionEvents* self, GuidValue messageId)
        {
            return PlayerEditorConnectionEvents_AddAndCreate(self, messageId);
        }

        // These functions are plain C++ functions taking self as a parameter, so a null receiver
        // would not be noticed by the call itself. Checking first turns it into a managed
        // exception before a member is touched.
        void RequireReceiver(managed::Object* self)
        {
            if (self == nullptr)
                managed::RaiseNullReference("The player connection is null.");
        }
    }

    // ---- PlayerEditorConnectionEvents ----
    void PlayerEditorConnectionEvents_ctor(PlayerEditorConnectionEvents* self)
    {
        // The record list and both connection events exist from construction on. Each connection
        // event passes one Int32, the player id, to its listeners.
        self->messageTypeSubscribers = static_cast<managed::ListObject*>(NewConstructed(g_SubscriberListClass));
        self->connectionEvent = static_cast<Events::VeltoEvent1*>(NewConstructed(g_ConnectionEventClass));
        self->disconnectionEvent = static_cast<Events::VeltoEvent1*>(NewConstructed(g_ConnectionEventClass));
    }

    // Returns the event for the id and counts one more subscriber on its record. The first call
    // for an id creates the record with a count of 1, and a second call finds it and raises the
    // count to 2. The caller adds the listener itself, so each call should be paired with one
    // added callback.
    Events::VeltoEvent1* PlayerEditorConnectionEvents_AddAndCreate(PlayerEditorConnectionEvents* self, GuidValue messageId)
    {
        const int32_t index = SingleRecord(self, messageId);
        if (index >= 0)
        {
            MessageTypeSubscribers* record = managed::ListOf<MessageTypeSubscribers*>(self->messageTypeSubscribers)[index];
            ++record->subscriberCount;
            return record->messageCallback;
        }
        auto* record = static_cast<MessageTypeSubscribers*>(NewConstructed(g_SubscribersClass));
        // Stored in the dashed 'D' form, whereas the native side receives the 'N' form without
        // dashes. The two are never compared as text; RecordIs parses this one back to a GUID.
        record->m_messageTypeId = managed::GuidToString(messageId, 'D');
        record->messageCallback = static_cast<Events::VeltoEvent1*>(NewConstructed(g_MessageEventClass));
        managed::ListOf<MessageTypeSubscribers*>(self->messageTypeSubscribers).Add(record);
        ++record->subscriberCount;
        return record->messageCallback;
    }

    // Undoes one AddAndCreate and its listener. With two subscribers the first call takes the
    // count from 2 to 1 and keeps the record; the second takes it to 0 and removes the record from
    // the list. An id without a record is ignored.
    void PlayerEditorConnectionEvents_UnregisterManagedCallback(PlayerEditorConnectionEvents* self, GuidValue messageId, managed::Delegate* callback)
    {
        const int32_t index = SingleRecord(self, messageId);
        if (index < 0)
            return;
        MessageTypeSubscribers* record = managed::ListOf<MessageTypeSubscribers*>(self->messageTypeSubscribers)[index];
        --record->subscriberCount;
        Events::VeltoEvent1_RemoveListener(record->messageCallback, callback);
        // The index found above is still valid here, because nothing in between adds to or removes
        // from the record list.
        if (record->subscriberCount <= 0)
            ListRemoveAt(self->messageTypeSubscribers, index);
    }

    void PlayerEditorConnectionEvents_InvokeMessageIdSubscribers(PlayerEditorConnectionEvents* self, GuidValue messageId, managed::Array* data, int32_t playerId)
    {
        // The matching records first, so that a callback changing the list does not change this delivery.
        managed::ListOf<MessageTypeSubscribers*> records(self->messageTypeSubscribers);
        // A separate list object is needed, as a second ListOf over the same list would still show
        // changes made by callbacks. A record removed during delivery stays referenced from here,
        // so its event is still invoked in this round.
        auto* selected = static_cast<managed::ListObject*>(NewConstructed(g_SubscriberListClass));
        for (int32_t i = 0; i < records.Count(); ++i)
            if (RecordIs(records[i], messageId))
                managed::ListOf<MessageTypeSubscribers*>(selected).Add(records[i]);
        managed::ListOf<MessageTypeSubscribers*> matches(selected);
        // A message nobody subscribed to is reported as an error in the log and then dropped; no
        // exception is raised.
        if (matches.Count() == 0)
        {
            char* text = managed::StringToUtf8(managed::GuidToString(messageId, 'D'));
            const std::string line = std::string("No actions found for messageId: ") + text;
            // The UTF-8 buffer has to be released with FreeText, and that can happen now because
            // the std::string holds its own copy.
            managed::FreeText(text);
            Debug_LogError(managed::StringNew(line.c_str()));
            return;
        }
        // One argument object is shared by all the callbacks of this message, so a change one
        // callback makes to it, or to the data array, is seen by those that run later.
        auto* args = static_cast<MessageEventArgs*>(NewConstructed(managed::ClassOf<MessageEventArgs>()));
        args->playerId = playerId;
        args->data = data;
        for (int32_t i = 0; i < matches.Count(); ++i)
            Events::VeltoEvent1_InvokeWith(matches[i]->messageCallback, static_cast<managed::Object*>(args));
    }

    // ---- PlayerConnection ----
    PlayerConnection* PlayerConnection_get_instance()
    {
        // A non-null reference is not enough: when Object_op_Implicit reports the object as false,
        // a new instance is created in its place. Callers should therefore fetch the instance anew
        // rather than hold on to the pointer.
        if (PlayerConnection::s_Instance == nullptr || !Object_op_Implicit(PlayerConnection::s_Instance))
            return CreateInstance();
        return PlayerConnection::s_Instance;
    }

    bool PlayerConnection_get_isConnected(PlayerConnection* self)
    {
        RequireReceiver(self);
        return PlayerConnectionInternal_IsConnected(GetConnectionNativeApi());
    }

    void PlayerConnection_Register(PlayerConnection* self, GuidValue messageId, managed::Delegate* callback)
    {
        RequireReceiver(self);
        if (IsEmpty(messageId))
            managed::RaiseException(managed::ExceptionNewArgument("Cannot register a callback for an empty message id.", "messageId"));
        // This test must come before AddAndCreate, which creates the record and would make the id
        // look already known. For two callbacks on one id, the native side is told at the first
        // registration and not at the second.
        if (!HasRecord(self->m_PlayerEditorConnectionEvents, messageId))
            PlayerConnectionInternal_Register(GetConnectionNativeApi(), messageId);
        Events::VeltoEvent1_AddListener(PlayerEditorConnectionEvents_AddAndCreate(self->m_PlayerEditorConnectionEvents, messageId), callback);
    }

    void PlayerConnection_Unregister(PlayerConnection* self, GuidValue messageId, managed::Delegate* callback)
    {
        RequireReceiver(self);
        PlayerEditorConnectionEvents_UnregisterManagedCallback(self->m_PlayerEditorConnectionEvents, messageId, callback);
        // Tested after the removal, so the native side keeps delivering the id while another
        // callback is still subscribed and is told to stop once no record remains.
        if (!HasRecord(self->m_PlayerEditorConnectionEvents, messageId))
            PlayerConnectionInternal_Unregister(GetConnectionNativeApi(), messageId);
    }

    // Calls the callback for each player already connected and then subscribes it to later
    // connections. With players 1 and 2 connected, it is called with 1 and then 2 before this
    // function returns, so a late subscriber does not miss them.
    void PlayerConnection_RegisterConnection(PlayerConnection* self, managed::Delegate* callback)
    {
        RequireReceiver(self);
        // A copy of the ids: a callback that connects or disconnects changes the list, not the replay.
        managed::ListOf<int32_t> players(self->m_connectedPlayers);
        auto* replay = static_cast<managed::ListObject*>(NewConstructed(g_IntListClass));
        for (int32_t i = 0; i < players.Count(); ++i)
            managed::ListOf<int32_t>(replay).Add(players[i]);
        managed::ListOf<int32_t> ids(replay);
        for (int32_t i = 0; i < ids.Count(); ++i)
        {
            int32_t playerId = ids[i];
            void* args[] = {&playerId};
            managed::Object* exception = nullptr;
            (void)managed::DelegateInvoke(callback, args, &exception);
            // An exception from the callback ends the replay at that player, and the callback is
            // then not added as a listener.
            if (exception != nullptr)
                managed::RaiseException(exception);
        }
        Events::VeltoEvent1_AddListener(self->m_PlayerEditorConnectionEvents->connectionEvent, callback);
    }

    // Adds the listener without any replay: disconnections that happened earlier are not reported.
    void PlayerConnection_RegisterDisconnection(PlayerConnection* self, managed::Delegate* callback)
    {
        RequireReceiver(self);
        Events::VeltoEvent1_AddListener(self->m_PlayerEditorConnectionEvents->disconnectionEvent, callback);
    }

    void PlayerConnection_Send(PlayerConnection* self, GuidValue messageId, managed::Array* data)
    {
        RequireReceiver(self);
        if (IsEmpty(messageId))
            managed::RaiseException(managed::ExceptionNewArgument("Cannot send a message with an empty message id.", "messageId"));
        // Unlike the wrapper, this method gives the caller no choice of player: the last argument
        // is fixed at 0.
        PlayerConnectionInternal_SendMessage(GetConnectionNativeApi(), messageId, data, 0);
    }

    void PlayerConnection_DisconnectAll(PlayerConnection* self)
    {
        RequireReceiver(self);
        PlayerConnectionInternal_DisconnectAll(GetConnectionNativeApi());
    }

    // Registers a temporary callback and polls the native side until the message arrives or
    // timeout milliseconds have passed, then returns whether it arrived. An empty id raises the
    // argument exception from PlayerConnection_Register before the loop is entered.
    bool PlayerConnection_BlockUntilRecvMsg(PlayerConnection* self, GuidValue messageId, int32_t timeout)
    {
        RequireReceiver(self);
        auto* wait = static_cast<MessageWait*>(NewConstructed(g_WaitClass));
        managed::Delegate* callback = managed::DelegateNew(g_MessageActionClass, wait, g_WaitReceived);
        // The engine's real time since start-up only moves forward, whatever happens to the wall clock.
        const double start = Time_get_realtimeSinceStartup();
        // Registration has to come before the first poll, since a message delivered during a poll
        // is dropped when its id has no record.
        PlayerConnection_Register(self, messageId, callback);
        for (;;)
        {
            const double elapsedMilliseconds = (double(Time_get_realtimeSinceStartup()) - start) * 1000.0;
            // Checked before each poll. With a timeout of 500, an elapsed time of 499 leads to
            // another poll and 500 ends the wait; a timeout of 0 or less returns without polling
            // at all. A message that arrives during a poll which overruns the limit still counts,
            // because the result is the received flag and not the clock.
            if (!(elapsedMilliseconds < double(timeout)) || wait->received)
            {
                // Both ways out of the loop pass through here, so the temporary callback is gone
                // whether the message came or the time ran out. Other subscribers to the same id
                // keep their record.
                PlayerConnection_Unregister(self, messageId, callback);
                return wait->received;
            }
            PlayerConnectionInternal_Poll(GetConnectionNativeApi());
        }
    }

    // The id is added before the event is raised, so a listener that calls RegisterConnection with
    // another callback gets the new player in that replay too.
    void PlayerConnection_ConnectedCallbackInternal(int32_t playerId)
    {
        PlayerConnection* instance = PlayerConnection_get_instance();
        managed::ListOf<int32_t>(instance->m_connectedPlayers).Add(playerId);
        Events::VeltoEvent1_InvokeWith(instance->m_PlayerEditorConnectionEvents->connectionEvent, playerId);
    }

    void PlayerConnection_DisconnectedCallback(int32_t playerId)
    {
        PlayerConnection* instance = PlayerConnection_get_instance();
        managed::ListOf<int32_t> players(instance->m_connectedPlayers);
        // Removes the first match only. If the list were 4, 7, 4 and player 4 disconnected, 7, 4
        // would remain. Leaving the loop at once also means the scan does not continue over
        // positions that have just shifted.
        for (int32_t i = 0; i < players.Count(); ++i)
            if (players[i] == playerId)
            {
                ListRemoveAt(instance->m_connectedPlayers, i);
                break;
            }
        // Raised after the removal, and also when the id was not in the list.
        Events::VeltoEvent1_InvokeWith(instance->m_PlayerEditorConnectionEvents->disconnectionEvent, playerId);
    }

    // Entry for a message from the native side: raw bytes, the sender and the id as text. It turns
    // them into managed values and hands them to the subscribers of the current instance.
    void PlayerConnection_MessageCallbackInternal(void* data, uint64_t size, uint64_t playerId, managed::String* messageId)
    {
        managed::Array* bytes = nullptr;
        // For a size of 0 the data pointer is not looked at, and subscribers receive a null array
        // rather than an empty one.
        if (size != 0)
        {
            // A managed array holds at most 2^31 - 1 elements.
            if (size > uint64_t(INT32_MAX))
                managed::RaiseByName("System", "OverflowException", "The message is larger than a byte array can hold.");
            if (data == nullptr)
                managed::RaiseArgumentNull("data");
            bytes = managed::ArrayNew(managed::GetCoreClass("System", "Byte"), size_t(size));
            // Subscribers get a managed copy, so they may keep the array after this call without
            // depending on the native buffer.
            std::memcpy(bytes->Data(), data, size_t(size));
        }
        // Parsing gives a GUID value, so the text the native side uses need not have the same form
        // as the text stored in the records.
        const GuidValue guid = managed::GuidParse(messageId);
        PlayerEditorConnectionEvents_InvokeMessageIdSubscribers(PlayerConnection_get_instance()->m_PlayerEditorConnectionEvents, guid, bytes,
                                                                int32_t(playerId));
    }
}

// Declares the classes in order of dependency: a class, list or event type must exist before a
// field or parameter that names it. The class globals are set along the way, so moving a block can
// leave a later one working with a null class.
void DeclarePlayerConnectionClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::Networking::PlayerConnection;
    // The message and connection classes share this namespace; PlayerConnectionInternal is
    // declared directly in VeltoEngine, which is also the prefix of its internal call names.
    const char* const ns = "VeltoEngine.Networking.PlayerConnection";
    Class* systemObject = GetCoreClass("System", "Object");
    Class* int32 = GetCoreClass("System", "Int32");
    Class* byteArray = ArrayClassOf(GetCoreClass("System", "Byte"), 1);

    auto native = DeclareClass<PlayerConnectionInternal>(image, "VeltoEngine", "PlayerConnectionInternal", systemObject, kClassPublic | kClassSealed);
    // Param counts the managed parameters from 0 and leaves out the receiver. In SendMessage the
    // id is 0, data is 1 and playerId is 2, so this names the array's element type, which the C++
    // type managed::Array* does not show.
    native.InstanceMethod<&PlayerConnectionInternal_SendMessage>("SendMessage").Param(1, byteArray);
    native.InstanceMethod<&PlayerConnectionInternal_Poll>("Poll");
    native.InstanceMethod<&PlayerConnectionInternal_Register>("Register");
    native.InstanceMethod<&PlayerConnectionInternal_Unregister>("Unregister");
    native.InstanceMethod<&PlayerConnectionInternal_Initialize>("Initialize");
    native.InstanceMethod<&PlayerConnectionInternal_IsConnected>("IsConnected");
    native.InstanceMethod<&PlayerConnectionInternal_DisconnectAll>("DisconnectAll");

    auto args = DeclareClass<MessageEventArgs>(image, ns, "MessageEventArgs", systemObject, kClassPublic | kClassSerializable);
    args.Field("playerId", &MessageEventArgs::playerId);
    args.FieldOf("data", &MessageEventArgs::data, TypeRef{byteArray});

    // Declared before its own fields, because the event and record classes below are nested in it
    // and need its class, while its fields in turn need theirs.
    auto events = DeclareClass<PlayerEditorConnectionEvents>(image, ns, "PlayerEditorConnectionEvents", systemObject, kClassPublic | kClassSerializable);
    Class* argsClass = args.Get();
    g_MessageEventClass = DeclareDerivedClass(image, ns, "MessageEvent", ClassInflate(Events::VeltoEvent1Definition(), &argsClass, 1),
                                              kClassPublic | kClassSerializable, events.Get())
                              .Get();
    g_ConnectionEventClass = DeclareDerivedClass(image, ns, "ConnectionChangeEvent", ClassInflate(Events::VeltoEvent1Definition(), &int32, 1),
                                                 kClassPublic | kClassSerializable, events.Get())
                                 .Get();
    auto subscribers = DeclareClass<MessageTypeSubscribers>(image, ns, "MessageTypeSubscribers", systemObject, kClassPublic | kClassSerializable, events.Get());
    g_SubscribersClass = subscribers.Get();
    subscribers.Field("m_messageTypeId", &MessageTypeSubscribers::m_messageTypeId, kFieldPrivate);
    subscribers.Field("subscriberCount", &MessageTypeSubscribers::subscriberCount);
    subscribers.FieldOf("messageCallback", &MessageTypeSubscribers::messageCallback, TypeRef{g_MessageEventClass});
    Class* subscribersClass = g_SubscribersClass;
    Class* listDefinition = GetCoreClass("System.Collections.Generic", "List`1");
    // The list is closed over MessageTypeSubscribers, so that class has to be declared by now.
    // ClassInflate takes the address of an array of type arguments; a single class is passed as
    // the address of a local with a length of 1.
    g_SubscriberListClass = ClassInflate(listDefinition, &subscribersClass, 1);
    g_IntListClass = ClassInflate(listDefinition, &int32, 1);
    events.FieldOf("messageTypeSubscribers", &PlayerEditorConnectionEvents::messageTypeSubscribers, TypeRef{g_SubscriberListClass});
    events.FieldOf("connectionEvent", &PlayerEditorConnectionEvents::connectionEvent, TypeRef{g_ConnectionEventClass});
    events.FieldOf("disconnectionEvent", &PlayerEditorConnectionEvents::disconnectionEvent, TypeRef{g_ConnectionEventClass});
    events.InstanceMethod<&PlayerEditorConnectionEvents_ctor>(".ctor");
    // The thunk returns a plain managed::Object*, so the exact event class is stated here for the
    // managed signature.
    events.InstanceMethod<&AddAndCreateThunk>("AddAndCreate").Returns(g_MessageEventClass);
    // The delegate type for message callbacks, taking one MessageEventArgs. BlockUntilRecvMsg
    // creates its own delegate from this class, and Register and Unregister declare their callback
    // parameter with it.
    g_MessageActionClass = ClassInflate(Events::VeltoAction1Definition(), &argsClass, 1);
    Class* intActionClass = ClassInflate(Events::VeltoAction1Definition(), &int32, 1);
    events.InstanceMethod<&PlayerEditorConnectionEvents_UnregisterManagedCallback>("UnregisterManagedCallback").Param(1, g_MessageActionClass);
    events.InstanceMethod<&PlayerEditorConnectionEvents_InvokeMessageIdSubscribers>("InvokeMessageIdSubscribers").Param(1, byteArray);

    auto connection = DeclareClass<PlayerConnection>(image, ns, "PlayerConnection", ClassOf<ScriptableObject>(), kClassPublic | kClassSerializable);
    connection.StaticField("connectionNative", &PlayerConnection::connectionNative, kFieldPublic);
    connection.StaticField("s_Instance", &PlayerConnection::s_Instance, kFieldPrivate);
    connection.Field("m_PlayerEditorConnectionEvents", &PlayerConnection::m_PlayerEditorConnectionEvents, kFieldPrivate);
    connection.FieldOf("m_connectedPlayers", &PlayerConnection::m_connectedPlayers, TypeRef{g_IntListClass}, kFieldPrivate);
    connection.Field("m_IsInitilized", &PlayerConnection::m_IsInitilized, kFieldPrivate);
    // Construct, OnEnable and the getter below are bound under the names managed code uses, which
    // need not match the C++ names.
    connection.InstanceMethod<&Construct>(".ctor");
    connection.InstanceMethod<&OnEnable>("OnEnable", kMethodPrivate);
    connection.Method<&PlayerConnection_get_instance>("get_instance");
    connection.InstanceMethod<&PlayerConnection_get_isConnected>("get_isConnected");
    connection.InstanceMethod<&PlayerConnection_Register>("Register").Param(1, g_MessageActionClass);
    connection.InstanceMethod<&PlayerConnection_Unregister>("Unregister").Param(1, g_MessageActionClass);
    connection.InstanceMethod<&PlayerConnection_RegisterConnection>("RegisterConnection").Param(0, intActionClass);
    connection.InstanceMethod<&PlayerConnection_RegisterDisconnection>("RegisterDisconnection").Param(0, intActionClass);
    connection.InstanceMethod<&PlayerConnection_Send>("Send").Param(1, byteArray);
    connection.InstanceMethod<&PlayerConnection_DisconnectAll>("DisconnectAll");
    connection.InstanceMethod<&PlayerConnection_BlockUntilRecvMsg>("BlockUntilRecvMsg");
    // The three native-to-managed callbacks are static and private: they take no receiver and find
    // the instance themselves.
    connection.Method<&PlayerConnection_ConnectedCallbackInternal>("ConnectedCallbackInternal", kMethodPrivate);
    connection.Method<&PlayerConnection_DisconnectedCallback>("DisconnectedCallback", kMethodPrivate);
    connection.Method<&PlayerConnection_MessageCallbackInternal>("MessageCallbackInternal", kMethodPrivate);

    auto wait = DeclareClass<MessageWait>(image, ns, "<>c__DisplayClass_BlockUntilRecvMsg", systemObject, kClassSealed,
                                          connection.Get());
    g_WaitClass = wait.Get();
    wait.Field("received", &MessageWait::received);
    // Keeps the method handle along with the class, because DelegateNew needs both the target
    // object and the method to call on it.
    g_WaitReceived = wait.InstanceMethod<&MessageWaitReceived>("Received").Get();
}
