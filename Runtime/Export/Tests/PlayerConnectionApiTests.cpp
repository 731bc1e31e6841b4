// The player connection over the real scriptable-object calls, with counting doubles of the
// native player-connection calls, the engine's real-time clock and the log's internal call.
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/PlayerConnectionApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Objects/Core/BaseObject.h"

namespace ve = VeltoEngine;
namespace pc = VeltoEngine::Networking::PlayerConnection;

namespace player_connection_tests
{
    // What the doubles of the seven native calls saw, in order ("Register 0123...", "Poll", ...).
    std::vector<std::string> g_NativeCalls;
    int g_PollsUntilMessage = -1;  // the poll that delivers a message of g_PollMessage; -1: none
    std::string g_PollMessage;
    float g_Realtime = 0.0f;  // seconds; each read advances it by g_RealtimeStep
    // With a step of 0 the clock stands still, so a test that waits with a real timeout has to set
    // a step first, or the timeout would never be reached.
    float g_RealtimeStep = 0.0f;
    std::vector<std::string> g_Errors;

    // The doubles receive a string as a pointer to its reference, so the reference is read once
    // here before the text is converted.
    std::string Text(const ScriptingStringPtr* text) { return NativeText(*text); }
    void Initialize() { g_NativeCalls.push_back("Initialize"); }
    bool IsConnected()
    {
        g_NativeCalls.push_back("IsConnected");
        return false;
    }
    void RegisterInternal(const ScriptingStringPtr* id) { g_NativeCalls.push_back("Register " + Text(id)); }
    void UnregisterInternal(const ScriptingStringPtr* id) { g_NativeCalls.push_back("Unregister " + Text(id)); }
    // The record holds kind, byte count and player, for example "Send 0f8f... 4 to 0". A null
    // array is written as length 0, so this text does not tell null from empty.
    void SendMessage(const ScriptingStringPtr* id, ScriptingArrayPtr data, int32_t playerId)
    {
        g_NativeCalls.push_back("Send " + Text(id) + " " + std::to_string(managed::ArrayGetLengthOrZero(data)) + " to " + std::to_string(playerId));
    }
    void PollInternal()
    {
        g_NativeCalls.push_back("Poll");
        // The count goes down once per poll: from 3 the first two polls leave 2 and 1, and the
        // third reaches 0 and delivers. Afterwards it stays at 0 and the first test fails, so the
        // message comes once. A start of -1 never passes that test and is left unchanged.
        if (g_PollsUntilMessage > 0 && --g_PollsUntilMessage == 0)
        {
            const char payload[] = "hi";
            // The message is delivered from inside the poll, so the subscribers have run before
            // PollInternal returns to the waiting code. The size of 2 leaves out the terminating
            // zero of the literal, and 7 is the sending player.
            pc::PlayerConnection_MessageCallbackInternal(const_cast<char*>(payload), 2, 7, ManagedText(g_PollMessage.c_str()));
        }
    }
    void DisconnectAll() { g_NativeCalls.push_back("DisconnectAll"); }
    float Realtime()
    {
        const float now = g_Realtime;
        // The value from before the step is returned. With a step of 0.010 and a start of 0,
        // successive reads give 0, 0.010, 0.020 and so on.
        g_Realtime += g_RealtimeStep;
        return now;
    }
    void InternalLog(int32_t type, const ScriptingStringPtr* text, ScriptingObjectPtr)
    {
        // Entries of type 0 are kept as errors; other types are dropped without a record, so a
        // test that checks g_Errors does not see them.
        if (type == 0)
            g_Errors.push_back(Text(text));
    }

    // Receives the messages and connection events as a script would.
    class Listener : public managed::Object
    {
    public:
        // The list is static, so it belongs to no single listener object. It therefore outlives
        // the listener of a test and has to be cleared in SetUp.
        static inline std::vector<std::string> heard;
        // Null data is written as "null" and an empty array as "0 bytes", so a test can tell the
        // two apart.
        void OnMessage(pc::MessageEventArgs* args)
        {
            heard.push_back(std::string(args->data == nullptr ? "null" : std::to_string(args->data->Length()) + " bytes") + " from " +
                            std::to_string(args->playerId));
        }
        // Ignores its argument and leaves a fixed word, which makes the order of two callbacks on
        // the same message visible in heard.
        void OnOther(pc::MessageEventArgs*) { heard.push_back("other"); }
        void OnConnected(int32_t playerId) { heard.push_back("connected " + std::to_string(playerId)); }
        void OnDisconnected(int32_t playerId) { heard.push_back("disconnected " + std::to_string(playerId)); }
    };
    // Filled in by DeclareListener on the first SetUp and kept for the later tests; null means
    // that the class has not been declared yet.
    managed::Class* g_ListenerClass = nullptr;
    managed::Object* g_Listener = nullptr;  // static data: a root of the collector
    // Callback finds the methods by the names given here, so a renamed method must be changed in
    // the tests' callback names as well.
    void DeclareListener(managed::Image* image)
    {
        auto listener = managed::DeclareClass<Listener>(image, "ConnectionTests", "Listener");
        listener.Method<&Listener::OnMessage>("OnMessage");
        listener.Method<&Listener::OnOther>("OnOther");
        listener.Method<&Listener::OnConnected>("OnConnected");
        listener.Method<&Listener::OnDisconnected>("OnDisconnected");
        g_ListenerClass = listener.Get();
    }

    const char* const kKind = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // The same kind as kKind without the hyphens. The native calls are expected to receive this
    // form, while incoming messages may carry either one.
    const char* const kKindDigits = "0f8fad5bd9cb469fa16570867728950e";

    class PlayerConnectionApiTest : public ExportCallTest
    {
    protected:
        void SetUp() override
        {
            ExportCallTest::SetUp();
            // The class is declared once and reused by later tests, so the registration is skipped
            // when g_ListenerClass is already set.
            if (g_ListenerClass == nullptr)
                managed::RegisterImageContents("PlayerConnectionTests.dll", &DeclareListener);  // runs at once
            // Stops the test here if the declaration did not run, because ObjectNew below needs
            // the class.
            ASSERT_NE(nullptr, g_ListenerClass);
            // The doubles are plain functions and write to globals, which outlive the fixture, so
            // each test has to start from cleared records. g_PollMessage may keep its old text
            // because it is read only when the countdown of g_PollsUntilMessage reaches 0.
            g_NativeCalls.clear();
            g_Errors.clear();
            Listener::heard.clear();
            g_PollsUntilMessage = -1;
            g_Realtime = 0.0f;
            g_RealtimeStep = 0.0f;
            g_Listener = managed::ObjectNew(g_ListenerClass);
            // A fresh singleton per test: the one of the test before went with its scene.
            pc::PlayerConnection::s_Instance = nullptr;
        }
        void TearDown() override
        {
            // A destroyed object still has a non-null managed reference, so the second condition
            // asks whether it is alive. A test that destroyed its singleton without asking for a
            // new one is not made to destroy it twice.
            if (pc::PlayerConnection::s_Instance != nullptr && ve::Object_op_Implicit(pc::PlayerConnection::s_Instance))
                ve::Object_DestroyImmediate(pc::PlayerConnection::s_Instance);
            pc::PlayerConnection::s_Instance = nullptr;
            ExportCallTest::TearDown();
        }

        // Builds a one-argument action closed over the given argument class and binds it to
        // g_Listener. The argument class must be the parameter type of the named method:
        // MessageEventArgs for OnMessage and OnOther, Int32 for the two player callbacks. The
        // final 1 asks for the overload with one parameter.
        managed::Delegate* Callback(const char* method, managed::Class* argument)
        {
            managed::Class* action = managed::ClassInflate(ve::Events::VeltoAction1Definition(), &argument, 1);
            return managed::DelegateNew(action, g_Listener, managed::ClassGetMethodFromName(g_ListenerClass, method, 1));
        }
        managed::Delegate* MessageCallback(const char* method = "OnMessage")
        {
            return Callback(method, managed::ClassOf<pc::MessageEventArgs>());
        }
        managed::Delegate* PlayerCallback(const char* method) { return Callback(method, managed::GetCoreClass("System", "Int32")); }

        // As members of the fixture the doubles are constructed before SetUp and destroyed after
        // TearDown, so they exist for the whole of a test, including the destruction of the
        // singleton.
        CallDouble initialize{"VeltoEngine.PlayerConnectionInternal::Initialize", reinterpret_cast<const void*>(&Initialize)};
        CallDouble isConnected{"VeltoEngine.PlayerConnectionInternal::IsConnected", reinterpret_cast<const void*>(&IsConnected)};
        CallDouble registerCall{"VeltoEngine.PlayerConnectionInternal::RegisterInternal", reinterpret_cast<const void*>(&RegisterInternal)};
        CallDouble unregisterCall{"VeltoEngine.PlayerConnectionInternal::UnregisterInternal", reinterpret_cast<const void*>(&UnregisterInternal)};
        CallDouble sendCall{"VeltoEngine.PlayerConnectionInternal::SendMessage", reinterpret_cast<const void*>(&SendMessage)};
        CallDouble pollCall{"VeltoEngine.PlayerConnectionInternal::PollInternal", reinterpret_cast<const void*>(&PollInternal)};
        CallDouble disconnectCall{"VeltoEngine.PlayerConnectionInternal::DisconnectAll", reinterpret_cast<const void*>(&DisconnectAll)};
        CallDouble realtime{"VeltoEngine.Time::get_realtimeSinceStartup", reinterpret_cast<const void*>(&Realtime)};
        CallDouble log{"VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&InternalLog)};
    };

    // Parses a new value on each call. The tests register with one value and unregister with
    // another, so they depend on kinds being compared by content.
    managed::GuidValue Kind(const char* text = kKind) { return managed::GuidParse(ManagedText(text)); }
}
using namespace player_connection_tests;

TEST_F(PlayerConnectionApiTest, TheSingletonIsHiddenInitialisedOnceAndReplacedWhenDestroyed)
{
    pc::PlayerConnection* first = pc::PlayerConnection_get_instance();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, pc::PlayerConnection_get_instance());
    ::Object* native = static_cast<::Object*>(first->m_CachedPtr);
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(61, int(native->GetHideFlags()));
    // Two reads of the instance leave one entry, so the second did not initialise again. The
    // comparison has to come before get_isConnected, whose double adds an entry of its own.
    EXPECT_EQ((std::vector<std::string>{"Initialize"}), g_NativeCalls);
    EXPECT_FALSE(pc::PlayerConnection_get_isConnected(first));

    // s_Instance is not reset here, so the getter itself has to notice that the object is dead and
    // make another one.
    ve::Object_DestroyImmediate(first);
    pc::PlayerConnection* second = pc::PlayerConnection_get_instance();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(ve::Object_op_Implicit(second));
    EXPECT_EQ(61, int(static_cast<::Object*>(second->m_CachedPtr)->GetHideFlags()));
}

TEST_F(PlayerConnectionApiTest, AKindIsRegisteredNativelyAtItsFirstCallbackAndDroppedWithItsLast)
{
    pc::PlayerConnection* connection = pc::PlayerConnection_get_instance();
    // Drops the "Initialize" left by creating the singleton, so the entries below count from the
    // registration.
    g_NativeCalls.clear();
    managed::Delegate* a = MessageCallback();
    managed::Delegate* b = MessageCallback("OnOther");
    pc::PlayerConnection_Register(connection, Kind(), a);
    pc::PlayerConnection_Register(connection, Kind(), b);
    // Two registrations of one kind give a single native call; the second callback only raises the
    // subscriber count in the existing record.
    EXPECT_EQ((std::vector<std::string>{std::string("Register ") + kKindDigits}), g_NativeCalls);
    managed::ListOf<pc::MessageTypeSubscribers*> records(connection->m_PlayerEditorConnectionEvents->messageTypeSubscribers);
    ASSERT_EQ(1, records.Count());
    EXPECT_EQ(2, records[0]->subscriberCount);

    // Both callbacks hear a message; the upper-case text of the kind is the same kind.
    pc::PlayerConnection_MessageCallbackInternal(nullptr, 0, 3, ManagedText("0F8FAD5BD9CB469FA16570867728950E"));
    // The callbacks run in the order they were registered, a before b, and a null payload reaches
    // them as null data.
    EXPECT_EQ((std::vector<std::string>{"null from 3", "other"}), Listener::heard);

    pc::PlayerConnection_Unregister(connection, Kind(), a);
    // Removing the first of two callbacks lowers the count from 2 to 1 and makes no native call,
    // so the "Register" entry is still alone. The removal of b takes the count to 0, and that
    // sends "Unregister".
    EXPECT_EQ(1u, g_NativeCalls.size());
    ASSERT_EQ(1, records.Count());
    EXPECT_EQ(1, records[0]->subscriberCount);
    pc::PlayerConnection_Unregister(connection, Kind(), b);
    EXPECT_EQ((std::vector<std::string>{std::string("Register ") + kKindDigits, std::string("Unregister ") + kKindDigits}), g_NativeCalls);
    // The list is read from the field again instead of through records, so the check also holds if
    // removing the last callback puts a new list in the field.
    EXPECT_EQ(0, managed::ListOf<pc::MessageTypeSubscribers*>(connection->m_PlayerEditorConnectionEvents->messageTypeSubscribers).Count());

    // Sending goes out as player 0.
    managed::Array* bytes = managed::ArrayNew(managed::GetCoreClass("System", "Byte"), 4);
    pc::PlayerConnection_Send(connection, Kind(), bytes);
    pc::PlayerConnection_DisconnectAll(connection);
    // Entries 0 and 1 are the registration and its removal, so the send is entry 2 and the
    // disconnect entry 3.
    EXPECT_EQ(std::string("Send ") + kKindDigits + " 4 to 0", g_NativeCalls[2]);
    EXPECT_EQ("DisconnectAll", g_NativeCalls[3]);
}

TEST_F(PlayerConnectionApiTest, TheEmptyKindIsRefusedBeforeAnythingHappens)
{
    pc::PlayerConnection* connection = pc::PlayerConnection_get_instance();
    g_NativeCalls.clear();
    const managed::GuidValue empty{};
    managed::Array* bytes = managed::ArrayNew(managed::GetCoreClass("System", "Byte"), 1);
    EXPECT_EQ("System.ArgumentException", CatchManaged([&] { pc::PlayerConnection_Register(connection, empty, MessageCallback()); }).className);
    EXPECT_EQ("System.ArgumentException", CatchManaged([&] { pc::PlayerConnection_Send(connection, empty, bytes); }).className);
    // Neither refused call got as far as a double, and the next check shows that the refused
    // registration left no record behind either.
    EXPECT_TRUE(g_NativeCalls.empty());
    EXPECT_EQ(0, managed::ListOf<pc::MessageTypeSubscribers*>(connection->m_PlayerEditorConnectionEvents->messageTypeSubscribers).Count());

    // The binding itself refuses the empty kind too; any other kind goes through.
    auto* native = static_cast<ve::PlayerConnectionInternal*>(managed::ObjectNew(managed::ClassOf<ve::PlayerConnectionInternal>()));
    // Calling the binding directly goes around the checks in PlayerConnection, so the exception
    // here comes from the binding's own test.
    EXPECT_EQ("System.ArgumentException", CatchManaged([&] { ve::PlayerConnectionInternal_SendMessage(native, empty, bytes, 1); }).className);
    EXPECT_TRUE(g_NativeCalls.empty());
    // The same call with a real kind is the counterpart: it raises nothing, and its player 1
    // arrives unchanged, where PlayerConnection_Send used 0.
    EXPECT_FALSE(CatchManaged([&] { ve::PlayerConnectionInternal_SendMessage(native, Kind(), bytes, 1); }).raised);
    EXPECT_EQ((std::vector<std::string>{std::string("Send ") + kKindDigits + " 1 to 1"}), g_NativeCalls);
}

TEST_F(PlayerConnectionApiTest, MessagesReachTheirSubscribersAndAnUnknownKindLogsOneError)
{
    pc::PlayerConnection* connection = pc::PlayerConnection_get_instance();
    pc::PlayerConnection_Register(connection, Kind(), MessageCallback());
    const unsigned char payload[] = {1, 2, 3};
    pc::PlayerConnection_MessageCallbackInternal(const_cast<unsigned char*>(payload), 3, 5, ManagedText(kKind));
    // The first message names the kind with hyphens and this one without; both find the one
    // registration. A null pointer with size 0 gives null data, not an empty array.
    pc::PlayerConnection_MessageCallbackInternal(nullptr, 0, 6, ManagedText(kKindDigits));
    EXPECT_EQ((std::vector<std::string>{"3 bytes from 5", "null from 6"}), Listener::heard);
    EXPECT_TRUE(g_Errors.empty());

    pc::PlayerConnection_MessageCallbackInternal(nullptr, 0, 6, ManagedText("00000000-0000-0000-0000-000000000001"));
    // The call above is not wrapped in CatchManaged: a kind without subscribers is expected to be
    // logged, with its text in the message, and not raised.
    ASSERT_EQ(1u, g_Errors.size());
    EXPECT_NE(std::string::npos, g_Errors[0].find("00000000-0000-0000-0000-000000000001")) << g_Errors[0];
    EXPECT_EQ(2u, Listener::heard.size());

    // A size no byte array holds raises instead of allocating.
    EXPECT_EQ("System.OverflowException",
              CatchManaged([&] { pc::PlayerConnection_MessageCallbackInternal(const_cast<unsigned char*>(payload), uint64_t(1) << 40, 5, ManagedText(kKind)); })
                  .className);
}

TEST_F(PlayerConnectionApiTest, ConnectionsAreReplayedInOrderAndDisconnectionsAlwaysRaiseTheEvent)
{
    pc::PlayerConnection* connection = pc::PlayerConnection_get_instance();
    // Nobody listens yet. The players are remembered, and RegisterConnection below calls the new
    // callback once for each of them, 11 and then 12.
    pc::PlayerConnection_ConnectedCallbackInternal(11);
    pc::PlayerConnection_ConnectedCallbackInternal(12);
    pc::PlayerConnection_RegisterConnection(connection, PlayerCallback("OnConnected"));
    EXPECT_EQ((std::vector<std::string>{"connected 11", "connected 12"}), Listener::heard);
    pc::PlayerConnection_ConnectedCallbackInternal(13);
    EXPECT_EQ("connected 13", Listener::heard.back());

    pc::PlayerConnection_RegisterDisconnection(connection, PlayerCallback("OnDisconnected"));
    pc::PlayerConnection_DisconnectedCallback(12);
    // Player 99 never connected, yet the callback hears it. The list of players goes from 11, 12,
    // 13 to 11, 13 through the first call and is not changed by this one.
    pc::PlayerConnection_DisconnectedCallback(99);
    EXPECT_EQ((std::vector<std::string>{"connected 11", "connected 12", "connected 13", "disconnected 12", "disconnected 99"}), Listener::heard);
    managed::ListOf<int32_t> players(connection->m_connectedPlayers);
    ASSERT_EQ(2, players.Count());
    EXPECT_EQ(11, players[0]);
    EXPECT_EQ(13, players[1]);
}

TEST_F(PlayerConnectionApiTest, BlockingWaitsOnTheEnginesRealTime)
{
    pc::PlayerConnection* connection = pc::PlayerConnection_get_instance();
    g_NativeCalls.clear();
    // A timeout of 0 never polls.
    EXPECT_FALSE(pc::PlayerConnection_BlockUntilRecvMsg(connection, Kind(), 0));
    // Even a wait that never polls registers its own callback for the kind and removes it again,
    // which gives this pair of native calls.
    EXPECT_EQ((std::vector<std::string>{std::string("Register ") + kKindDigits, std::string("Unregister ") + kKindDigits}), g_NativeCalls);

    // Each read of the clock moves it 10 ms: a 50 ms wait without messages polls until 50 ms have
    // passed on the engine's clock, then gives up and unregisters.
    g_NativeCalls.clear();
    g_RealtimeStep = 0.010f;
    EXPECT_FALSE(pc::PlayerConnection_BlockUntilRecvMsg(connection, Kind(), 50));
    // The subtraction below is unsigned and would wrap to a huge number with fewer than two
    // entries, so the size is checked first.
    ASSERT_GE(g_NativeCalls.size(), 2u);
    // The two entries taken off are the "Register" and "Unregister" around the wait; the rest are
    // polls.
    const size_t polls = g_NativeCalls.size() - 2;
    // A range is accepted because the count depends on how often the wait reads the clock and on
    // float rounding. With one read at the start and one per turn, 0.01 to 0.04 allow four polls,
    // and rounding near 0.05 decides on a fifth.
    EXPECT_GE(polls, 3u);
    EXPECT_LE(polls, 5u);
    EXPECT_EQ(std::string("Unregister ") + kKindDigits, g_NativeCalls.back());

    // A message arriving on the third poll ends the wait with true.
    g_NativeCalls.clear();
    // Steps of 1 ms keep three polls far from the 1000 ms timeout, so the message and not the
    // clock ends the wait.
    g_RealtimeStep = 0.001f;
    g_PollsUntilMessage = 3;
    g_PollMessage = kKind;
    EXPECT_TRUE(pc::PlayerConnection_BlockUntilRecvMsg(connection, Kind(), 1000));
    // Exactly three polls are expected: the message arrives during the third, and the wait must
    // not poll again before it unregisters.
    EXPECT_EQ((std::vector<std::string>{std::string("Register ") + kKindDigits, "Poll", "Poll", "Poll", std::string("Unregister ") + kKindDigits}),
              g_NativeCalls);
    // The temporary callbacks of all three waits are gone, so a wait leaves no record that a later
    // message could reach.
    EXPECT_EQ(0, managed::ListOf<pc::MessageTypeSubscribers*>(connection->m_PlayerEditorConnectionEvents->messageTypeSubscribers).Count());
}
