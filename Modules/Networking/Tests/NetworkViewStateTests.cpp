// Network view state synchronisation: which players a view's state goes to (initial state, updates,
// scope, groups), what a receiving manager accepts, and the payload of each observed kind. The
// managers here talk through a recording peer: each sent message is kept, and tests hand it (or a
// message built by hand) to the receiving manager as its dispatch would.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/NetworkModule/NetworkModule.h"
#include "Modules/Networking/DeltaStatePacker.h"
#include "Modules/Networking/NetworkLog.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkView.h"
#include "Modules/Networking/NetworkViewIDStream.h"
#include "Modules/Networking/NetworkViewState.h"
#include "Modules/Networking/NetworkingLayer.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Animation/LegacyAnimation.h"
#include "Runtime/Misc/AnimationStateNetworkProvider.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/PhysicsModuleInterface.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // The name links two places: the environment registers the script declarations under it, and
    // the fixture asks for an image of that name.
    const char kViewScriptsAssembly[] = "NetworkViewTestScripts.dll";

    // ---- A peer that keeps what it is asked to send ----------------------------------------------
    struct SentMessage
    {
        // A copy of the payload, so it outlives the stream it was sent from and tests can cut it
        // or deliver it several times.
        std::vector<uint8_t> bytes;
        peernet::PacketReliability reliability;
        peernet::SystemAddress target;
        // A message that starts with a timestamp has its own id after the marker byte and 8 bytes
        // of time, at index 9. A timestamped message of 9 bytes or fewer answers with the marker
        // itself, and an empty one with 0.
        uint8_t MessageID() const { return bytes.size() > 9 && bytes[0] == peernet::ID_TIMESTAMP ? bytes[9] : (bytes.empty() ? 0 : bytes[0]); }
    };

    // Takes the place of the transport under a manager. It claims to be active and connected, so
    // the manager goes ahead and sends; both Send overloads append to one list in call order, and
    // nothing is ever received, so messages move between managers only when a test delivers them.
    class ViewRecordingPeer final : public peernet::RakPeerInterface
    {
    public:
        explicit ViewRecordingPeer(const peernet::SystemAddress& own) : m_Own(own) {}
        std::vector<SentMessage> sent;

        bool Startup(unsigned short, int, const peernet::SocketDescriptor*, unsigned, int) override { return true; }
        void Shutdown(unsigned, unsigned char, peernet::PacketPriority) override {}
        bool IsActive() const override { return true; }
        bool Connect(const char*, unsigned short, const char*, int, unsigned, unsigned, unsigned, uint32_t) override { return false; }
        void CloseConnection(const peernet::AddressOrGUID&, bool, unsigned char, peernet::PacketPriority) override {}
        bool IsConnected(const peernet::AddressOrGUID&, bool, bool) const override { return true; }
        unsigned short NumberOfConnections() const override { return 1; }
        unsigned short GetMaximumNumberOfPeers() const override { return 8; }
        bool Send(const peernet::BitStream* stream, peernet::PacketPriority, peernet::PacketReliability reliability, char,
                  const peernet::AddressOrGUID& target, bool) override
        {
            // Keeps whole bytes, so the unused bits of the last byte travel along.
            const unsigned char* data = stream->GetData();
            sent.push_back({std::vector<uint8_t>(data, data + stream->GetNumberOfBytesUsed()), reliability, target.systemAddress});
            return true;
        }
        bool Send(const char* data, int length, peernet::PacketPriority, peernet::PacketReliability reliability, char,
                  const peernet::AddressOrGUID& target, bool) override
        {
            // Recorded in the same shape as a stream, so a test needn't know which overload the
            // manager chose.
            sent.push_back({std::vector<uint8_t>(data, data + length), reliability, target.systemAddress});
            return true;
        }
        peernet::Packet* Receive() override { return nullptr; }
        peernet::Packet* ReceiveRaw() override { return nullptr; }
        void DeallocatePacket(peernet::Packet*) override {}
        bool RegisterAsRemoteProcedureCall(const char*, peernet::RPCFunction) override { return true; }
        const char* DispatchRPC(const unsigned char*, unsigned, const peernet::SystemAddress&) override { return "not here"; }
        bool RPC(const char*, const peernet::BitStream*, peernet::PacketPriority, peernet::PacketReliability, char, const peernet::AddressOrGUID&,
                 bool, const peernet::Time*, peernet::NetworkID, peernet::BitStream*) override
        {
            return true;
        }
        bool RPCThroughProxy(const char*, const peernet::BitStream*, peernet::PacketPriority, peernet::PacketReliability, char,
                             const peernet::SystemAddress&, const peernet::SystemAddress&, const peernet::Time*) override
        {
            return true;
        }
        void SetIncomingPassword(const char*, int) override {}
        void GetIncomingPassword(char*, int* length) const override { *length = 0; }
        void DisableSecurity() override {}
        void SetOccasionalPing(bool) override {}
        void SetTimeoutTime(uint32_t, const peernet::SystemAddress&) override {}
        // The address given to the constructor is returned whatever address is asked about; tests
        // compare a view's owner with it.
        peernet::SystemAddress GetInternalID(const peernet::SystemAddress&) const override { return m_Own; }
        // Derived from the port, so managers on different ports have different guids.
        peernet::RakNetGUID GetMyGUID() const override { return peernet::RakNetGUID(m_Own.port); }
        peernet::RakNetGUID GetGuidFromSystemAddress(const peernet::SystemAddress&) const override { return peernet::UNASSIGNED_RAKNET_GUID; }
        bool Ping(const char*, unsigned short, bool, unsigned) override { return false; }
        void AttachPlugin(peernet::PluginInterface*) override {}
        void DetachPlugin(peernet::PluginInterface*) override {}

    private:
        peernet::SystemAddress m_Own;
    };

    // The number holds the address with its first part in the lowest byte: 0x7F is 127 and the top
    // byte 0x01 is the final 1.
    peernet::SystemAddress ViewTestAddress(uint16_t port) { return peernet::SystemAddress(0x0100007Fu, port); }  // 127.0.0.1

    // ---- Observed components of the kinds the tests need -----------------------------------------
    // Registered as Rigidbody: the physics double below keeps its state.
    class ViewTestBody : public Component
    {
    public:
        ViewTestBody(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        // State code that asks for the type sees a Rigidbody and so goes through the physics
        // interface, where the double answers.
        const TypeRecord* GetType() const override { return TYPEOF(Rigidbody); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Rigidbody); }
    };

    // Registered as MeshFilter: a component no state kind covers.
    class ViewTestUnsupported : public Component
    {
    public:
        ViewTestUnsupported(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        // Reporting MeshFilter also decides the class name that the "not supported" log line
        // shows.
        const TypeRecord* GetType() const override { return TYPEOF(MeshFilter); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshFilter); }
    };

    // The physics module as the state routines see it: a rigid-body state per object.
    class ViewTestPhysics final : public IPhysics
    {
    public:
        // Keyed by object, so server and client bodies in one test share the double without mixing
        // their states.
        std::map<const Object*, RigidbodyState> states;

        void OverlapBox(const float*, const float*, const float*, int32_t, int, PhysicsOverlapCallback&) override {}
        bool DescribeColliderShape(Object&, ColliderShapeDescription&) override { return false; }
        void CollectColliders(GameObject&, int, int, std::vector<Object*>&) override {}
        // The set and get pair is the working part of this double; the other overrides do nothing
        // or return an empty answer.
        void SetRigidbodyState(Object& body, const RigidbodyState& state) override { states[&body] = state; }
        // A body that was never given a state gets a default one, which the lookup also inserts.
        void GetRigidbodyState(Object& body, RigidbodyState& state) override { state = states[&body]; }
        bool GetRigidbodyVelocity(Object&, float*) override { return false; }
        void GetGravity(float* gravity) override { gravity[0] = gravity[1] = gravity[2] = 0; }
        bool IsRigidbodyKinematic(Object&) override { return false; }
        void SetCapsuleHeight(Object&, float) override {}
        managed::Object* CreateCollision(const CollisionReport&) override { return nullptr; }
        int32_t GetColliderMaterialID(Object&) override { return 0; }
        int32_t GetMeshColliderMeshID(Object&) override { return 0; }
        void* CookMesh(Mesh&, bool, int32_t, const float*, int, float) override { return nullptr; }
        bool BakeMeshCollisionData(Mesh&, bool, bool, bool, std::vector<uint8_t>&) override { return false; }
        void ReleaseHeightField(void*) override {}
        void* CreateHeightField(const void*, uint32_t) override { return nullptr; }
        void ReleaseConvexMesh(void*) override {}
        void ReleaseTriangleMesh(void*) override {}
        void* CreateMeshFromData(bool, const void*, uint32_t) override { return nullptr; }
        void FreeData(void*) override {}
        void AutoSyncTransforms() override {}
        bool GetAutoSyncTransforms() override { return false; }
        void SetAutoSyncTransforms(bool) override {}
    };

    // The animation module's provider as the state routines see it: the states of each animation.
    class ViewTestAnimationStates final : public IAnimationStateNetworkProvider
    {
    public:
        std::map<const Animation*, std::vector<AnimationStateNetworkRecord>> states;

        // Looking up an animation the test did not set up inserts an empty list, so its count is
        // 0.
        int GetStateCount(Animation& animation) override { return int(states[&animation].size()); }
        // The count must not exceed the animation's list, as there is no bounds check;
        // GetStateCount gives the right number.
        void ReadStates(Animation& animation, AnimationStateNetworkRecord* records, int count) override
        {
            for (int i = 0; i < count; ++i)
                records[i] = states[&animation][size_t(i)];
        }
        // Overwrites in place and never grows the list, so a test has to give the receiving
        // animation its entries before a state is delivered.
        void WriteStates(Animation& animation, const AnimationStateNetworkRecord* records, int count) override
        {
            for (int i = 0; i < count; ++i)
                states[&animation][size_t(i)] = records[i];
        }
    };

    // ---- A script with a state serializer -------------------------------------------------------
    // It writes its score and speed when packing, and keeps what it read, with the message info.
    struct ViewScriptRecord
    {
        // Counts serializer runs in both directions, which shows that it ran even when no message
        // came out of it.
        int calls = 0;
        int32_t score = 0;
        float speed = 0;
        bool reading = false;
        VeltoEngine::NetworkMessageInfo info{};
    };
    // Keyed by the managed instance. Inserting into a map leaves references to other entries
    // valid, so a test can hold the sender's record while the receiver's is created.
    std::map<const managed::Object*, ViewScriptRecord>& ViewScriptRecords()
    {
        static std::map<const managed::Object*, ViewScriptRecord> records;
        return records;
    }

    // One function serves both directions: when packing, the record's values are written out, and
    // when reading, the same calls overwrite them. The order and types of the calls therefore
    // match on both sides.
    void ViewScriptSerialize(VeltoEngine::MonoBehaviour* self, VeltoEngine::BitStream* stream, VeltoEngine::NetworkMessageInfo info)
    {
        // The first call for an instance creates a zeroed record, unless the test has already
        // filled one in through ScriptRecord.
        ViewScriptRecord& record = ViewScriptRecords()[self];
        ++record.calls;
        record.info = info;
        // The managed stream is a thin wrapper whose pointer is the native packer, so the script's
        // calls go directly to it.
        StatePacker* packer = static_cast<StatePacker*>(stream->m_Ptr);
        record.reading = packer->IsReading();
        packer->SerializeInt(record.score);
        packer->SerializeFloat(record.speed, 0.0f);
    }

    // Null until DeclareViewScripts has run; NewView needs it for Observe::Script.
    managed::Class* g_ViewScriptClass = nullptr;

    void DeclareViewScripts(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareDerivedClass(image, "NetworkTests", "StateScript", ClassOf<VeltoEngine::MonoBehaviour>());
        // The two parameter classes are looked up in the networking module's image, which the
        // fixture lists ahead of the script image.
        script.InstanceMethod<&ViewScriptSerialize>("OnSerializeNetworkView", kMethodPrivate)
            .Param(0, ClassFromName(ImageFromName(VeltoEngine::kNetworkModuleImageName), "VeltoEngine", "BitStream"))
            .Param(1, ClassFromName(ImageFromName(VeltoEngine::kNetworkModuleImageName), "VeltoEngine", "NetworkMessageInfo"));
        g_ViewScriptClass = script.Get();
    }

    class NetworkViewTestEnvironment : public ScriptComponentTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            // The script environment's own set-up comes first and the networking classes and
            // doubles are added on top of it.
            ScriptComponentTestEnvironment::BeforeEngineClasses();
            ProvideNetworkingClassImplementations();
            ProvideEngineClassImplementation(ClassID::Rigidbody, ConcreteClassImplementation<ViewTestBody>());
            ProvideEngineClassImplementation(ClassID::MeshFilter, ConcreteClassImplementation<ViewTestUnsupported>());
            // The legacy animation component alone: its states come from the provider double.
            ProvideEngineClassImplementation(ClassID::Animation, ConcreteClassImplementation<Animation>());
        }
        void AfterEngineClasses() override
        {
            ScriptComponentTestEnvironment::AfterEngineClasses();
            InstallNetworkingLayer();
            managed::RegisterImageContents(kViewScriptsAssembly, &DeclareViewScripts);
        }
    };

    // ---- The fixture: managers on recording peers, views on game objects --------------------------
    class NetworkViewStateTest : public ScriptComponentTest
    {
    protected:
        NetworkViewStateTest() : ScriptComponentTest({VeltoEngine::kNetworkModuleImageName, kViewScriptsAssembly}) {}

        void SetUp() override
        {
            ScriptComponentTest::SetUp();
            // The module pointers and the manager slot are global, while the doubles are members
            // of this fixture. The old values are saved here and put back in TearDown, so that no
            // global points into a destroyed fixture.
            m_SavedPhysics = GetIPhysics();
            SetIPhysics(&physics);
            m_SavedAnimationStates = GetIAnimationStateNetworkProvider();
            SetIAnimationStateNetworkProvider(&animationStates);
            m_SavedSlot = GetManagerInSlot(kNetworkManagerSlot);
            // Records from an earlier test are dropped: a new script instance could get the
            // address of an old one and would inherit its values.
            ViewScriptRecords().clear();
        }
        void TearDown() override
        {
            // The game objects and views go with the environment's clean-up after the test.
            SetManagerInSlot(kNetworkManagerSlot, m_SavedSlot);
            for (auto& [manager, original] : m_Managers)
            {
                // The recording peer was allocated by NewManager and is freed here. The manager
                // gets its original peer back before it is deleted, so it never tears down the
                // double.
                delete manager->m_Peer;
                manager->m_Peer = original;  // the manager's own peer goes with it
                DeleteEngineObject(manager);
            }
            m_Managers.clear();
            // These managers kept the peer they were created with, so there is nothing to swap
            // back.
            for (NetworkManager* manager : m_LoopbackManagers)
                DeleteEngineObject(manager);
            m_LoopbackManagers.clear();
            SetIPhysics(m_SavedPhysics);
            SetIAnimationStateNetworkProvider(m_SavedAnimationStates);
            ScriptComponentTest::TearDown();
        }

        // A manager of the peer type on a recording peer at the address; playerID 0 for a server.
        NetworkManager* NewManager(int32_t peerType, int32_t playerID, uint16_t port)
        {
            NetworkManager* manager = CreateObjectOfType<NetworkManager>();
            manager->Reset();
            // The original peer is noted before the next line replaces it; TearDown relies on this
            // pair.
            m_Managers.emplace_back(manager, manager->m_Peer);
            manager->m_Peer = new ViewRecordingPeer(ViewTestAddress(port));
            // Role and player id are written straight into the fields, which gives a manager in a
            // connected state without a handshake.
            manager->m_PeerType = peerType;
            manager->m_PlayerID = playerID;
            // All 32 send groups are on, so a test that wants one off has to clear its bit.
            manager->m_SendGroupMask = ~0u;
            // Many tests look for log lines. The layer reads its level from the manager in the
            // slot, so those tests also install one of their managers there.
            manager->m_DebugLevel = kNetworkLogFull;
            return manager;
        }
        // Valid just for managers from NewManager; a loopback manager has a peer of another type.
        static ViewRecordingPeer& PeerOf(NetworkManager* manager) { return *static_cast<ViewRecordingPeer*>(manager->m_Peer); }

        // A manager on the real transport, as a player's would be.
        NetworkManager* NewLoopbackManager()
        {
            NetworkManager* manager = CreateObjectOfType<NetworkManager>();
            manager->Reset();
            m_LoopbackManagers.push_back(manager);
            return manager;
        }
        // Polls the managers as the frames would until the condition holds; false after the seconds.
        static bool PumpUntil(const std::vector<NetworkManager*>& managers, const std::function<bool()>& condition, double seconds = 30.0)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            // The condition is checked before any polling, so one that already holds returns true
            // at once, even with zero seconds.
            while (!condition())
            {
                if (std::chrono::steady_clock::now() > end)
                    return false;
                for (NetworkManager* manager : managers)
                    manager->PollNetwork();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return true;
        }

        // A player entry (as the handshake adds it) and its init index marked used.
        static void AddPlayer(NetworkManager* manager, int32_t playerID, int32_t initIndex, uint16_t port)
        {
            NetworkPlayerEntry entry;
            entry.playerID = playerID;
            entry.initIndex = initIndex;
            entry.address = ViewTestAddress(port);
            manager->m_Players.push_back(entry);
            // The list grows to reach the index and the gap stays unused: index 6 on an empty list
            // makes 7 entries, of which 0 to 5 are false and 6 is true.
            if (manager->m_UsedInitIndices.size() <= size_t(initIndex))
                manager->m_UsedInitIndices.resize(size_t(initIndex) + 1, false);
            manager->m_UsedInitIndices[size_t(initIndex)] = true;
        }

        // An active game object whose view (of the manager, id, mode) observes its transform, the
        // given component, or a script of the state class.
        enum class Observe
        {
            Transform,
            Body,
            Animation,
            Unsupported,
            Script,
        };
        // Builds the object while it is inactive, so that the component and the view are in place
        // when it is activated. For the script kind the transform serves as a placeholder until
        // the script is attached further down.
        NetworkView* NewView(NetworkManager* manager, const NetworkViewID& viewID, int32_t mode, Observe observe = Observe::Transform)
        {
            GameObject* gameObject = NewGameObject("Viewed", false);
            Component* observed = gameObject->QueryComponent<Transform>();
            if (observe == Observe::Body)
                observed = CreateObjectOfType<ViewTestBody>();
            else if (observe == Observe::Animation)
                observed = CreateObjectOfType<::Animation>();
            else if (observe == Observe::Unsupported)
                observed = CreateObjectOfType<ViewTestUnsupported>();
            // The transform is already on the object; just a newly made component has to be added.
            if (observed != gameObject->QueryComponent<Transform>())
                gameObject->AddComponentInternal(observed);
            NetworkView* view = CreateObjectOfType<NetworkView>();
            // Manager and mode are set before the view is enabled, so activation puts it into the
            // right list of the right manager.
            view->SetNetworkManager(manager);
            view->SetStateSynchronization(mode);
            gameObject->AddComponentInternal(view);
            view->SetEnabledFlagInternal(true);
            gameObject->Activate();
            // Attached after activation, unlike the other kinds, and it replaces the transform as
            // the observed component.
            if (observe == Observe::Script)
                observed = AddScript(gameObject, g_ViewScriptClass);
            // Set once the view is already listed. Nothing is sent in between, because sending
            // takes a SendState call or a poll from the test.
            view->SetObserved(observed);
            view->SetViewID(viewID);
            return view;
        }

        // Hands a sent message to the receiving manager as its dispatch does.
        static void Deliver(NetworkManager* receiver, const SentMessage& message, const peernet::SystemAddress& sender)
        {
            // The last argument makes the stream copy the bytes, so the manager reads its own
            // buffer and the message can be delivered again unchanged.
            receiver->m_ScratchStream = peernet::BitStream(message.bytes.data(), unsigned(message.bytes.size()), true);
            receiver->HandleStateUpdate(sender);
        }

        static ViewScriptRecord& ScriptRecord(NetworkView* view)
        {
            // The view must observe a script. The key is the same instance that the serializer
            // receives as self, so both reach one record.
            return ViewScriptRecords()[static_cast<MonoBehaviour*>(view->GetObserved())->GetInstance()];
        }

        ViewTestPhysics physics;
        ViewTestAnimationStates animationStates;
        ScriptLogCapture log;

    private:
        // Each manager with the peer it had before the recording one took over.
        std::vector<std::pair<NetworkManager*, peernet::RakPeerInterface*>> m_Managers;
        std::vector<NetworkManager*> m_LoopbackManagers;
        IPhysics* m_SavedPhysics = nullptr;
        IAnimationStateNetworkProvider* m_SavedAnimationStates = nullptr;
        GameManager* m_SavedSlot = nullptr;
    };

    // A server (playerID 0 at port 1000) with one client (player 1, init index 0, at port 2001).
    constexpr uint16_t kServerPort = 1000;
    constexpr uint16_t kClientPort = 2001;
}

VELTO_TEST_ENVIRONMENT(NetworkViewTestEnvironment);

TEST_F(NetworkViewStateTest, AnEnabledViewIsListedByItsManagerUntilDisabledOrDestroyed)
{
    NetworkManager* first = NewManager(kNetworkServer, 0, kServerPort);
    NetworkManager* second = NewManager(kNetworkServer, 0, 1001);
    // Names the lists that hold the view exactly once; a view listed twice would show up as
    // missing. A synchronised view gives "all synced".
    auto listed = [](NetworkManager* manager, NetworkView* view) {
        auto has = [view](const std::vector<NetworkView*>& list) { return std::count(list.begin(), list.end(), view) == 1; };
        return std::string(has(manager->m_AllViews) ? "all" : "") + (has(manager->m_SyncedViews) ? " synced" : "") +
               (has(manager->m_UnsyncedViews) ? " unsynced" : "");
    };
    NetworkView* view = NewView(first, NetworkViewID::Allocated(1), kNetworkStateSyncReliableDeltaCompressed);
    EXPECT_EQ("all synced", listed(first, view));
    // Turning synchronisation off moves the view between the two mode lists without taking it out
    // of the full list.
    view->SetStateSynchronization(kNetworkStateSyncOff);
    EXPECT_EQ("all unsynced", listed(first, view));
    view->SetEnabled(false);
    EXPECT_EQ("", listed(first, view));
    view->SetEnabled(true);
    // The view was re-enabled with synchronisation off, so this also shows a move from the
    // unsynced list to the synced one.
    view->SetStateSynchronization(kNetworkStateSyncUnreliable);
    EXPECT_EQ("all synced", listed(first, view));
    // Given to another manager, it moves over.
    view->SetNetworkManager(second);
    EXPECT_EQ("", listed(first, view));
    EXPECT_EQ("all synced", listed(second, view));
    // Without a manager of its own it is the slot's.
    view->SetNetworkManager(nullptr);
    EXPECT_EQ("", listed(second, view));
    // The slot is filled after the view has lost its manager, so the view is disabled and enabled
    // again to be listed anew.
    SetManagerInSlot(kNetworkManagerSlot, first);
    view->SetEnabled(false);
    view->SetEnabled(true);
    EXPECT_EQ("all synced", listed(first, view));
    GameObject& owner = view->GetGameObject();
    // Detached from its game object first, so the object isn't left holding a deleted component.
    owner.RemoveComponentAtIndex(size_t(owner.GetComponentIndex(view)));
    DeleteEngineObject(view);
    EXPECT_TRUE(first->m_AllViews.empty());
    EXPECT_TRUE(first->m_SyncedViews.empty());
}

TEST_F(NetworkViewStateTest, TheSerializedFieldsRoundTrip)
{
    NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
    NetworkView* view = NewView(server, NetworkViewID::Scene(3, 77), kNetworkStateSyncUnreliable);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryStreamWriter stream(bytes);
        StreamWriteTransfer transfer(stream, 0);
        view->TransferStreamedWrite(transfer);
    }
    NetworkView* read = CreateObjectOfType<NetworkView>();
    {
        // Reads the bytes back into a view that belongs to no game object, so whatever it holds
        // afterwards came from the stream.
        MemoryStreamReader stream(bytes.data(), bytes.size());
        StreamReadTransfer transfer(stream, 0);
        read->TransferStreamedRead(transfer);
    }
    EXPECT_EQ(kNetworkStateSyncUnreliable, read->GetStateSynchronization());
    EXPECT_EQ(NetworkViewID::Scene(3, 77), read->GetViewID());
    // Compares pointers: the stored reference has to resolve to the same live transform.
    EXPECT_EQ(view->GetObserved(), read->GetObserved());
    EXPECT_TRUE(read->GetEnabled());
    // No game object owns this view, so the test deletes it itself.
    DeleteEngineObject(read);
}

TEST_F(NetworkViewStateTest, AnUnchangedDeltaViewSendsNothingWhileANewPlayerStillGetsTheInitialState)
{
    NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
    SetManagerInSlot(kNetworkManagerSlot, server);
    AddPlayer(server, 1, 0, kClientPort);
    NetworkView* view = NewView(server, NetworkViewID::Allocated(1), kNetworkStateSyncReliableDeltaCompressed);
    std::vector<SentMessage>& sent = PeerOf(server).sent;

    // The first send to this player: it has no initial state yet, so the message is an initial
    // one, and reliable because later deltas build on it.
    view->SendState(view->GetOwnerAddress(), true);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(kNetworkViewStateInitialMessage, sent[0].MessageID());
    EXPECT_EQ(peernet::RELIABLE_ORDERED, sent[0].reliability);
    EXPECT_EQ(ViewTestAddress(kClientPort), sent[0].target);

    sent.clear();
    // Same call with nothing moved. The player already has the current state, so no message is
    // due.
    view->SendState(view->GetOwnerAddress(), true);
    EXPECT_TRUE(sent.empty());

    // A second player joins: only it hears, and only the initial state.
    AddPlayer(server, 2, 1, 2002);
    // The player with init index 0 is up to date and nothing changed, so it is skipped. Index 1
    // has never had the initial state and gets it in spite of the unchanged transform.
    view->SendState(view->GetOwnerAddress(), true);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(kNetworkViewStateInitialMessage, sent[0].MessageID());
    EXPECT_EQ(ViewTestAddress(2002), sent[0].target);

    // A change goes to both as a reliable update.
    sent.clear();
    view->GetGameObject().QueryComponent<Transform>()->SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    // Both players now have an initial state, so the change produces two updates and no further
    // initial message.
    view->SendState(view->GetOwnerAddress(), true);
    ASSERT_EQ(2u, sent.size());
    for (const SentMessage& message : sent)
    {
        EXPECT_EQ(kNetworkViewStateUpdateMessage, message.MessageID());
        EXPECT_EQ(peernet::RELIABLE_ORDERED, message.reliability);
    }
    EXPECT_TRUE(log.Contains("Sending generic state update, broadcast on, view ID 'AllocatedID: 1'"));
}

TEST_F(NetworkViewStateTest, WhoGetsAViewsStateFollowsBroadcastGroupsScopeAndMode)
{
    NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
    SetManagerInSlot(kNetworkManagerSlot, server);
    AddPlayer(server, 1, 0, kClientPort);
    AddPlayer(server, 2, 1, 2002);
    AddPlayer(server, 3, 2, 2003);
    NetworkView* view = NewView(server, NetworkViewID::Allocated(1), kNetworkStateSyncUnreliable);
    std::vector<SentMessage>& sent = PeerOf(server).sent;
    // Gives the target ports in sending order, which follows the player list, and empties the
    // record so that the next check sees new messages alone.
    auto targets = [&] {
        std::vector<uint16_t> ports;
        for (const SentMessage& message : sent)
            ports.push_back(message.target.port);
        sent.clear();
        return ports;
    };

    // Broadcast skips the target (a client's own view goes back to everyone else).
    view->SendState(ViewTestAddress(2002), true);
    // Player 2 is the target and is left out. Players 1 and 3 receive their initial state in this
    // round, which matters for the update check below.
    EXPECT_EQ((std::vector<uint16_t>{kClientPort, 2003}), targets());
    // Without broadcast only the target; as it never had the initial state, it gets that.
    view->SendState(ViewTestAddress(2002), false);
    EXPECT_EQ(std::vector<uint16_t>{2002}, targets());

    // Unreliable mode sends every tick, changed or not, unreliable sequenced.
    view->SendState(ViewTestAddress(9), true);
    // Port 9 belongs to no player, so the broadcast skips nobody. By now all three players have
    // had an initial state, so each message must be an update.
    for (const SentMessage& message : sent)
    {
        EXPECT_EQ(kNetworkViewStateUpdateMessage, message.MessageID());
        EXPECT_EQ(peernet::UNRELIABLE_SEQUENCED, message.reliability);
    }
    EXPECT_EQ((std::vector<uint16_t>{kClientPort, 2002, 2003}), targets());

    // A relayed player's copy goes to the proxy, behind the relay header naming the player.
    server->m_ProxyAddress = ViewTestAddress(10746);
    server->m_Players[1].relayed = true;
    view->SendState(ViewTestAddress(9), true);
    // Relaying changes where a copy goes, not how many there are or their order, so player 2's
    // copy is still the second one.
    ASSERT_EQ(3u, sent.size());
    const SentMessage& relayed = sent[1];
    EXPECT_EQ(ViewTestAddress(10746), relayed.target);
    // Reads the recorded bytes in place without copying them; the message stays alive in the list
    // meanwhile.
    peernet::BitStream header(relayed.bytes.data(), unsigned(relayed.bytes.size()), false);
    uint8_t relayID = 0;
    peernet::SystemAddress destination;
    ASSERT_TRUE(header.Read(relayID) && header.Read(destination));
    EXPECT_EQ(ID_PROXY_RELAY_TO_CLIENT, relayID);
    EXPECT_EQ(ViewTestAddress(2002), destination);
    // The header takes 7 bytes: 1 for the id, 4 for the address and 2 for the port. What follows
    // must equal the copy sent directly to player 1, byte for byte.
    EXPECT_EQ(sent[0].bytes, std::vector<uint8_t>(relayed.bytes.begin() + 7, relayed.bytes.end()));
    EXPECT_TRUE(log.Contains("Sending state update relay message through proxy, destination is 127.0.0.1:2002"));
    server->m_Players[1].relayed = false;
    sent.clear();

    // A player whose send group is off, and one out of scope, hear nothing.
    server->m_Players[0].sendGroupMask = ~1u;
    // Scope goes by init index, not player id: index 2 is player 3 at port 2003. Player 1 has just
    // had group 0, the view's group, masked off, so player 2 is the one left.
    view->SetScope(2, false);
    EXPECT_TRUE(log.Contains("Scope index 2 is now out of scope for AllocatedID: 1"));
    view->SendState(ViewTestAddress(9), true);
    EXPECT_EQ(std::vector<uint16_t>{2002}, targets());
}

TEST_F(NetworkViewStateTest, AScopeIndexPastTheSetCountsAsInScopeAndGrowsIt)
{
    NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
    SetManagerInSlot(kNetworkManagerSlot, server);
    NetworkView* view = NewView(server, NetworkViewID::Allocated(1), kNetworkStateSyncReliableDeltaCompressed);
    ASSERT_EQ(0u, view->GetScopeBitCount());

    // Asking is enough to change the set: with no bits yet, index 3 grows it to 4 bits and sets
    // bit 3.
    EXPECT_TRUE(view->GetScope(3));
    EXPECT_EQ(4u, view->GetScopeBitCount());
    EXPECT_TRUE(log.Contains("New scope index 3 is now in scope for AllocatedID: 1"));
    // Index 1 now lies inside the set, so its stored bit counts and the rule for unknown indices
    // no longer applies.
    EXPECT_FALSE(view->GetScope(1));  // grown bits start clear; only the asked one is set

    // A player whose index lies past the set gets the state.
    AddPlayer(server, 1, 6, kClientPort);
    // The target matches no player, so nobody is skipped. Init index 6 lies past the 4 bits, so
    // the send itself grows the set to 7 and treats the player as in scope.
    view->SendState(peernet::UNASSIGNED_SYSTEM_ADDRESS, true);
    EXPECT_EQ(1u, PeerOf(server).sent.size());
    EXPECT_EQ(7u, view->GetScopeBitCount());
}

TEST_F(NetworkViewStateTest, AClientTakesStatesOnlyFromItsServerAndNeverForItsOwnViews)
{
    NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
    AddPlayer(server, 1, 0, kClientPort);
    NetworkManager* client = NewManager(kNetworkClient, 1, kClientPort);
    SetManagerInSlot(kNetworkManagerSlot, client);
    // The client tells its server by this address, so it must match the sender passed to Deliver
    // for a state to be accepted.
    client->m_ServerAddress = ViewTestAddress(kServerPort);
    AddPlayer(client, 0, 0, kServerPort);
    // Batches of 50 ids, with this manager being player 1. Ids outside its batches count as the
    // server's, so id 7 belongs to the server and id 60 to the client.
    client->m_ViewIDAllocator.Clear(50, 100, 0, 1);
    client->m_ViewIDAllocator.FeedBatch(1);  // ids 50..99 are the client's

    // The same id on two managers: each one looks the view up in its own list, so the pair can
    // live in one process.
    NetworkView* sender = NewView(server, NetworkViewID::Allocated(7), kNetworkStateSyncUnreliable);
    NetworkView* receiver = NewView(client, NetworkViewID::Allocated(7), kNetworkStateSyncUnreliable);
    Transform* received = receiver->GetGameObject().QueryComponent<Transform>();
    sender->GetGameObject().QueryComponent<Transform>()->SetLocalTRS(Vector3f(4, 5, 6), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    sender->SendState(sender->GetOwnerAddress(), true);
    ASSERT_EQ(1u, PeerOf(server).sent.size());
    // Copied, because the record is cleared further down. The same bytes are delivered three times
    // and just the sender or the proxy setting differs.
    const SentMessage message = PeerOf(server).sent[0];

    // From a peer the client has no player entry for: ignored.
    Deliver(client, message, ViewTestAddress(2002));
    // An unknown sender is reported in the same way as a disabled group; channel 0 is the view's
    // group.
    EXPECT_TRUE(log.Contains("Received state update for view 'AllocatedID: 7' and ignored it because the channel 0 is disabled."));
    EXPECT_EQ(0.0f, received->GetLocalPosition().x);

    // Through the relay proxy only the proxy speaks for the server: the server's own address is
    // someone else then, and is named.
    client->m_UseProxy = true;
    client->m_ProxyAddress = ViewTestAddress(10746);
    // This sender has a player entry and was the right one without the proxy, so what rejects it
    // is the proxy rule alone.
    Deliver(client, message, ViewTestAddress(kServerPort));
    EXPECT_TRUE(log.Contains("State update was received from someone else than the server. Packet was ignored. Sender was 127.0.0.1:1000"));
    EXPECT_EQ(0.0f, received->GetLocalPosition().x);
    client->m_UseProxy = false;

    // From the server: applied.
    Deliver(client, message, ViewTestAddress(kServerPort));
    EXPECT_EQ(Vector3f(4, 5, 6), received->GetLocalPosition());

    // For a view the client owns: ignored, even from the server.
    NetworkView* owned = NewView(client, NetworkViewID::Allocated(60), kNetworkStateSyncUnreliable);
    // Id 60 is in the batch fed above. The check makes sure the view really counts as the client's
    // own before the refusal is tested.
    ASSERT_EQ(client->m_Peer->GetInternalID(), owned->GetOwnerAddress());
    NetworkView* serverCopy = NewView(server, NetworkViewID::Allocated(60), kNetworkStateSyncUnreliable);
    serverCopy->GetGameObject().QueryComponent<Transform>()->SetLocalTRS(Vector3f(9, 9, 9), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    PeerOf(server).sent.clear();
    // An unassigned target skips nobody, so the server sends to the client although the client
    // owns this id.
    serverCopy->SendState(peernet::UNASSIGNED_SYSTEM_ADDRESS, true);
    ASSERT_EQ(1u, PeerOf(server).sent.size());
    Deliver(client, PeerOf(server).sent[0], ViewTestAddress(kServerPort));
    EXPECT_TRUE(log.Contains("State update for an object this players owns has been received. Packet was ignored."));
    EXPECT_EQ(0.0f, owned->GetGameObject().QueryComponent<Transform>()->GetLocalPosition().x);

    // An id nobody has.
    SentMessage unknown = message;
    peernet::BitStream rebuilt;
    // A message id and a view id, with no timestamp and no state. Id 300 matches no view, so the
    // message is dropped before any state would be needed.
    rebuilt.Write(uint8_t(kNetworkViewStateInitialMessage));
    WriteCompressedViewID(rebuilt, NetworkViewID::Allocated(300));
    unknown.bytes.assign(rebuilt.GetData(), rebuilt.GetData() + rebuilt.GetNumberOfBytesUsed());
    Deliver(client, unknown, ViewTestAddress(kServerPort));
    EXPECT_TRUE(log.Contains("Received state update for view id' AllocatedID: 300' but the NetworkView doesn't exist"));
}

TEST_F(NetworkViewStateTest, AServerTakesAStateFromAnyPlayerWhoseGroupIsOn)
{
    NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
    SetManagerInSlot(kNetworkManagerSlot, server);
    AddPlayer(server, 1, 0, kClientPort);
    NetworkManager* client = NewManager(kNetworkClient, 1, kClientPort);
    client->m_ServerAddress = ViewTestAddress(kServerPort);
    AddPlayer(client, 0, 0, kServerPort);

    NetworkView* sender = NewView(client, NetworkViewID::Allocated(60), kNetworkStateSyncUnreliable);
    // Both copies use group 3, so the result doesn't depend on which side's group is consulted.
    sender->SetGroup(3);
    NetworkView* receiver = NewView(server, NetworkViewID::Allocated(60), kNetworkStateSyncUnreliable);
    receiver->SetGroup(3);
    sender->GetGameObject().QueryComponent<Transform>()->SetLocalTRS(Vector3f(1, 1, 1), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
    // Without broadcast the state goes to the target alone, here the server.
    sender->SendState(ViewTestAddress(kServerPort), false);
    ASSERT_EQ(1u, PeerOf(client).sent.size());
    Transform* received = receiver->GetGameObject().QueryComponent<Transform>();

    // Clears bit 3 and leaves the other 31 groups on, so the refusal comes from this group alone.
    server->m_Players[0].receiveGroupMask = ~(1u << 3);
    Deliver(server, PeerOf(client).sent[0], ViewTestAddress(kClientPort));
    EXPECT_TRUE(log.Contains("Received state update for view 'AllocatedID: 60' and ignored it because the channel 3 is disabled."));
    // A new transform has scale (1, 1, 1), so the sent scale of 2 would be visible if the state
    // had been applied.
    EXPECT_EQ(Vector3f(1, 1, 1), received->GetLocalScale());

    server->m_Players[0].receiveGroupMask = ~0u;
    // The identical bytes are accepted now; the refused delivery has left nothing behind that
    // would block them.
    Deliver(server, PeerOf(client).sent[0], ViewTestAddress(kClientPort));
    EXPECT_EQ(Vector3f(2, 2, 2), received->GetLocalScale());
}

TEST_F(NetworkViewStateTest, AnUpdateBeforeAnyInitialStateIsDroppedInDeltaModeAndAppliedInUnreliableMode)
{
    // Each round makes its own managers, so id 8 can be used twice without the rounds meeting.
    for (const int32_t mode : {kNetworkStateSyncReliableDeltaCompressed, kNetworkStateSyncUnreliable})
    {
        SCOPED_TRACE(mode);
        NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
        AddPlayer(server, 1, 0, kClientPort);
        NetworkManager* client = NewManager(kNetworkClient, 1, kClientPort);
        SetManagerInSlot(kNetworkManagerSlot, client);
        client->m_ServerAddress = ViewTestAddress(kServerPort);
        AddPlayer(client, 0, 0, kServerPort);
        NetworkView* sender = NewView(server, NetworkViewID::Allocated(8), mode);
        NetworkView* receiver = NewView(client, NetworkViewID::Allocated(8), mode);
        sender->GetGameObject().QueryComponent<Transform>()->SetLocalTRS(Vector3f(3, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));

        // An update packed as if the client had its initial state already.
        peernet::BitStream stream;
        (void)sender->PackState(stream, nullptr, nullptr, 0, kNetworkViewStateUpdateMessage);
        // Packed without state buffers, so the message holds plain values. This form suits the
        // unreliable mode; the delta mode replaces the bytes below.
        SentMessage update{std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()), peernet::RELIABLE_ORDERED,
                           ViewTestAddress(kClientPort)};
        if (mode == kNetworkStateSyncReliableDeltaCompressed)
        {
            // A delta update against nothing: every value marked as sent.
            std::vector<uint8_t> newState;
            (void)sender->PackState(stream, &newState, nullptr, 0, kNetworkViewStateUpdateMessage);
            update.bytes.assign(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
        }
        Deliver(client, update, ViewTestAddress(kServerPort));
        const float x = receiver->GetGameObject().QueryComponent<Transform>()->GetLocalPosition().x;
        // A delta means something only relative to an earlier state, so without one it is dropped
        // and x stays 0. An unreliable update carries the full state and can be applied on its
        // own, giving x = 3.
        if (mode == kNetworkStateSyncReliableDeltaCompressed)
        {
            EXPECT_TRUE(log.Contains("Received state update for view ID AllocatedID: 8 but no initial state has ever been sent. Ignoring message."));
            EXPECT_EQ(0.0f, x);
        }
        else
            EXPECT_EQ(3.0f, x);
    }
}

TEST_F(NetworkViewStateTest, TransformAndRigidbodyStatesArriveWithinTheirTolerances)
{
    NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
    AddPlayer(server, 1, 0, kClientPort);
    NetworkManager* client = NewManager(kNetworkClient, 1, kClientPort);
    SetManagerInSlot(kNetworkManagerSlot, client);
    client->m_ServerAddress = ViewTestAddress(kServerPort);
    AddPlayer(client, 0, 0, kServerPort);
    std::vector<SentMessage>& sent = PeerOf(server).sent;
    // Delivers everything recorded and then empties the list, so a later size check counts new
    // messages alone.
    auto deliverAll = [&] {
        for (const SentMessage& message : sent)
            Deliver(client, message, ViewTestAddress(kServerPort));
        sent.clear();
    };

    // A transform in delta mode, moved by less than the tolerance after its initial state, then by more.
    NetworkView* moving = NewView(server, NetworkViewID::Allocated(1), kNetworkStateSyncReliableDeltaCompressed);
    NetworkView* copy = NewView(client, NetworkViewID::Allocated(1), kNetworkStateSyncReliableDeltaCompressed);
    Transform* source = moving->GetGameObject().QueryComponent<Transform>();
    Transform* target = copy->GetGameObject().QueryComponent<Transform>();
    // A turn of 45 degrees about y: the sine and cosine of 22.5 degrees are about 0.3827 and
    // 0.9239.
    const Quaternionf turned(0, 0.38268343f, 0, 0.92387953f);
    source->SetLocalTRS(Vector3f(1.5f, -2, 0.25f), turned, Vector3f(1, 2, 1));
    moving->SendState(moving->GetOwnerAddress(), true);
    deliverAll();
    EXPECT_EQ(Vector3f(1.5f, -2, 0.25f), target->GetLocalPosition());
    EXPECT_EQ(Vector3f(1, 2, 1), target->GetLocalScale());
    const Quaternionf arrived = target->GetLocalRotation();
    // Position and scale were compared exactly, whereas the rotation gets a tolerance of 1e-4 per
    // component.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(turned[i], arrived[i], 1e-4f);

    // x moves by about 0.000004, which is too little to count as a change, so nothing is sent. The
    // next step moves it to 1.6, about 0.1 away, and does send.
    source->SetLocalTRS(Vector3f(1.500004f, -2, 0.25f), turned, Vector3f(1, 2, 1));
    moving->SendState(moving->GetOwnerAddress(), true);
    EXPECT_TRUE(sent.empty());
    source->SetLocalTRS(Vector3f(1.6f, -2, 0.25f), turned, Vector3f(1, 2, 1));
    moving->SendState(moving->GetOwnerAddress(), true);
    ASSERT_EQ(1u, sent.size());
    deliverAll();
    EXPECT_NEAR(1.6f, target->GetLocalPosition().x, 1e-5f);
    // The scale did not change in this update, so the receiver must have kept it from the initial
    // state.
    EXPECT_EQ(Vector3f(1, 2, 1), target->GetLocalScale());

    // A rigid body: its world state through the physics module.
    NetworkView* body = NewView(server, NetworkViewID::Allocated(2), kNetworkStateSyncReliableDeltaCompressed, Observe::Body);
    NetworkView* bodyCopy = NewView(client, NetworkViewID::Allocated(2), kNetworkStateSyncReliableDeltaCompressed, Observe::Body);
    RigidbodyState state;
    state.position[0] = 10;
    // 0.6 and 0.8 make a unit rotation, since 0.36 + 0.64 = 1.
    state.rotation[1] = 0.6f;
    state.rotation[3] = 0.8f;
    state.velocity[2] = -3;
    state.angularVelocity[0] = 0.5f;
    // Stored under the server's body before the send, because packing fetches the state from the
    // physics double.
    physics.states[body->GetObserved()] = state;
    body->SendState(body->GetOwnerAddress(), true);
    deliverAll();
    // The entry under the client's own body, which was filled when the delivered state was
    // applied.
    const RigidbodyState& got = physics.states[bodyCopy->GetObserved()];
    EXPECT_NEAR(10.0f, got.position[0], 1e-5f);
    EXPECT_NEAR(0.6f, got.rotation[1], 1e-4f);
    EXPECT_NEAR(0.8f, got.rotation[3], 1e-4f);
    EXPECT_NEAR(-3.0f, got.velocity[2], 1e-5f);
    EXPECT_NEAR(0.5f, got.angularVelocity[0], 1e-5f);
}

TEST_F(NetworkViewStateTest, AnimationStatesTravelByEachSidesOwnCountAndNothingWithoutTheProvider)
{
    NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
    AddPlayer(server, 1, 0, kClientPort);
    NetworkManager* client = NewManager(kNetworkClient, 1, kClientPort);
    SetManagerInSlot(kNetworkManagerSlot, client);
    client->m_ServerAddress = ViewTestAddress(kServerPort);
    AddPlayer(client, 0, 0, kServerPort);
    NetworkView* sender = NewView(server, NetworkViewID::Allocated(6), kNetworkStateSyncReliableDeltaCompressed, Observe::Animation);
    NetworkView* receiver = NewView(client, NetworkViewID::Allocated(6), kNetworkStateSyncReliableDeltaCompressed, Observe::Animation);
    const Animation* source = static_cast<const Animation*>(sender->GetObserved());
    const Animation* target = static_cast<const Animation*>(receiver->GetObserved());
    // Each entry holds enabled, weight and time. The target starts with the opposite enabled
    // flags, so an untouched target can't pass the checks. Both lists have two entries, as either
    // side goes by its own count.
    animationStates.states[source] = {{1, 0.5f, 1.25f}, {0, 1.0f, 0.0f}};
    animationStates.states[target] = {{0, 0, 0}, {1, 0, 0}};

    sender->SendState(sender->GetOwnerAddress(), true);
    ASSERT_EQ(1u, PeerOf(server).sent.size());
    Deliver(client, PeerOf(server).sent[0], ViewTestAddress(kServerPort));
    const std::vector<AnimationStateNetworkRecord>& got = animationStates.states[target];
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(1, got[0].enabled);
    // Weight and time are checked to within 0.01, not for exact equality.
    EXPECT_NEAR(0.5f, got[0].weight, 0.01f);
    EXPECT_NEAR(1.25f, got[0].time, 0.01f);
    EXPECT_EQ(0, got[1].enabled);
    EXPECT_NEAR(1.0f, got[1].weight, 0.01f);

    // Without the provider nothing is written and nothing counts as changed.
    SetIAnimationStateNetworkProvider(nullptr);
    peernet::BitStream stream;
    // False means that nothing counted as changed. TearDown puts the saved provider back
    // afterwards.
    EXPECT_FALSE(sender->PackState(stream, nullptr, nullptr, 0, kNetworkViewStateUpdateMessage));
    // The timestamp marker, 8 bytes of time and the message id make 80 bits, and id 6 fits the
    // 16-bit view id form, so the header comes to 96 bits.
    EXPECT_EQ(8u * (1 + 8 + 1) + 16u, stream.GetNumberOfBitsUsed());  // the header alone
}

TEST_F(NetworkViewStateTest, AScriptsSerializerRunsOnBothSidesWithTheMessageInfo)
{
    NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
    AddPlayer(server, 1, 0, kClientPort);
    NetworkManager* client = NewManager(kNetworkClient, 1, kClientPort);
    SetManagerInSlot(kNetworkManagerSlot, client);
    client->m_ServerAddress = ViewTestAddress(kServerPort);
    AddPlayer(client, 0, 0, kServerPort);

    NetworkView* sender = NewView(server, NetworkViewID::Allocated(5), kNetworkStateSyncReliableDeltaCompressed, Observe::Script);
    NetworkView* receiver = NewView(client, NetworkViewID::Allocated(5), kNetworkStateSyncReliableDeltaCompressed, Observe::Script);
    // Creates the sender's record before the first send, so the serializer finds these values. The
    // reference stays valid when the receiver's record is added.
    ViewScriptRecord& written = ScriptRecord(sender);
    written.score = 321;
    written.speed = 4.5f;
    sender->SendState(sender->GetOwnerAddress(), true);
    ASSERT_EQ(1u, PeerOf(server).sent.size());
    EXPECT_EQ(1, written.calls);
    EXPECT_FALSE(written.reading);
    // When packing there is no incoming message to describe, so timestamp and sender are both -1;
    // the view id is filled in on either side.
    EXPECT_EQ(-1.0, written.info.timestamp);
    EXPECT_EQ(-1, written.info.sender.index);
    EXPECT_EQ(5u, written.info.viewID.id);

    Deliver(client, PeerOf(server).sent[0], ViewTestAddress(kServerPort));
    const ViewScriptRecord& read = ScriptRecord(receiver);
    EXPECT_EQ(1, read.calls);
    EXPECT_TRUE(read.reading);
    EXPECT_EQ(321, read.score);
    EXPECT_EQ(4.5f, read.speed);
    EXPECT_EQ(0, read.info.sender.index);  // the server's player id
    // The receiving side gets a real time from the message, unlike the -1 seen when packing.
    EXPECT_GE(read.info.timestamp, 0.0);
    EXPECT_EQ(5u, read.info.viewID.id);

    // Nothing changed: the serializer runs, nothing is sent.
    PeerOf(server).sent.clear();
    sender->SendState(sender->GetOwnerAddress(), true);
    // The serializer has to run before the manager can tell whether anything changed, so the call
    // count rises although no message follows.
    EXPECT_EQ(2, written.calls);
    EXPECT_TRUE(PeerOf(server).sent.empty());
}

TEST_F(NetworkViewStateTest, AnUnsupportedOrMissingObservedComponentIsLoggedOnEachSide)
{
    NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
    AddPlayer(server, 1, 0, kClientPort);
    NetworkManager* client = NewManager(kNetworkClient, 1, kClientPort);
    SetManagerInSlot(kNetworkManagerSlot, client);
    client->m_ServerAddress = ViewTestAddress(kServerPort);
    AddPlayer(client, 0, 0, kServerPort);

    NetworkView* sender = NewView(server, NetworkViewID::Allocated(4), kNetworkStateSyncUnreliable, Observe::Unsupported);
    peernet::BitStream stream;
    // An observed component of an unsupported kind packs no state and reports no change; the log
    // line names its type, MeshFilter.
    EXPECT_FALSE(sender->PackState(stream, nullptr, nullptr, 0, kNetworkViewStateUpdateMessage));
    EXPECT_TRUE(log.Contains("Network View synchronization of  MeshFilter is not supported. Pack the state manually from a script."));

    // The receiving side: a transform state for a view that observes something else, or nothing.
    NetworkView* transformSender = NewView(server, NetworkViewID::Allocated(4), kNetworkStateSyncUnreliable);
    // The receiver has the same id, so it is found in the client's list, and the failure comes
    // from what it observes and not from the lookup.
    NetworkView* receiver = NewView(client, NetworkViewID::Allocated(4), kNetworkStateSyncUnreliable, Observe::Unsupported);
    (void)transformSender->PackState(stream, nullptr, nullptr, 0, kNetworkViewStateUpdateMessage);
    // Built from PackState directly, so neither scope nor groups nor the initial state rule has a
    // part in it. Reliability and target are there to fill the struct; Deliver uses the bytes
    // alone.
    const SentMessage message{std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()),
                              peernet::UNRELIABLE_SEQUENCED, ViewTestAddress(kClientPort)};
    Deliver(client, message, ViewTestAddress(kServerPort));
    EXPECT_TRUE(log.Contains("Network View synchronization error. Received packet but the observed class is not supported as a synchronization type"));
    // The view stays listed and is still found, so the same message now ends in the error for a
    // missing object.
    receiver->SetObserved(nullptr);
    Deliver(client, message, ViewTestAddress(kServerPort));
    EXPECT_TRUE(log.Contains("Receiving state for an object whose network view exists but the observed object no longer exists"));
}

TEST_F(NetworkViewStateTest, ATruncatedStateLeavesTheObjectAndTheDeltaBaseAsTheyWere)
{
    NetworkManager* server = NewManager(kNetworkServer, 0, kServerPort);
    AddPlayer(server, 1, 0, kClientPort);
    NetworkManager* client = NewManager(kNetworkClient, 1, kClientPort);
    SetManagerInSlot(kNetworkManagerSlot, client);
    client->m_ServerAddress = ViewTestAddress(kServerPort);
    AddPlayer(client, 0, 0, kServerPort);
    NetworkView* sender = NewView(server, NetworkViewID::Allocated(3), kNetworkStateSyncReliableDeltaCompressed);
    NetworkView* receiver = NewView(client, NetworkViewID::Allocated(3), kNetworkStateSyncReliableDeltaCompressed);
    Transform* target = receiver->GetGameObject().QueryComponent<Transform>();
    sender->GetGameObject().QueryComponent<Transform>()->SetLocalTRS(Vector3f(7, 7, 7), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    sender->SendState(sender->GetOwnerAddress(), true);
    ASSERT_EQ(1u, PeerOf(server).sent.size());

    // A cut initial state counts as none: later updates are still refused.
    SentMessage cutInitial = PeerOf(server).sent[0];
    // Six bytes off the end leave the header whole: the view is found and the shortage shows up
    // while its values are read.
    cutInitial.bytes.resize(cutInitial.bytes.size() - 6);
    Deliver(client, cutInitial, ViewTestAddress(kServerPort));
    EXPECT_FALSE(receiver->HasReceivedInitialState());
    EXPECT_EQ(0.0f, target->GetLocalPosition().x);

    // The same message uncut. It is accepted because the failed attempt did not mark the initial
    // state as received.
    Deliver(client, PeerOf(server).sent[0], ViewTestAddress(kServerPort));
    EXPECT_TRUE(receiver->HasReceivedInitialState());
    ASSERT_EQ(Vector3f(7, 7, 7), target->GetLocalPosition());
    // A copy, not a reference, so it still shows the old base after the next delivery.
    const std::vector<uint8_t> base = receiver->GetLastReceivedState();

    // An update cut in the middle of its values, as a hostile or broken peer might send it.
    PeerOf(server).sent.clear();
    sender->GetGameObject().QueryComponent<Transform>()->SetLocalTRS(Vector3f(8, 9, 10), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    sender->SendState(sender->GetOwnerAddress(), true);
    ASSERT_EQ(1u, PeerOf(server).sent.size());
    SentMessage cut = PeerOf(server).sent[0];
    cut.bytes.resize(cut.bytes.size() - 6);
    Deliver(client, cut, ViewTestAddress(kServerPort));
    // None of the new values may show, not even one that was read in full before the cut.
    EXPECT_EQ(Vector3f(7, 7, 7), target->GetLocalPosition());
    // The sender already counts this update as sent. Had the cut message altered the receiver's
    // base, the two sides would no longer agree on what the next delta refers to.
    EXPECT_EQ(base, receiver->GetLastReceivedState());
    EXPECT_TRUE(log.Contains("Received a truncated state for view ID AllocatedID: 3. Ignoring message."));

    // The whole update still decodes against the kept base.
    Deliver(client, PeerOf(server).sent[0], ViewTestAddress(kServerPort));
    // Delivering the complete update afterwards gives the full new position, which proves that the
    // base was still usable.
    EXPECT_EQ(Vector3f(8, 9, 10), target->GetLocalPosition());
}

TEST_F(NetworkViewStateTest, TwoPlayersOnLoopbackKeepAServerMovedTransformInStep)
{
    NetworkManager* server = NewLoopbackManager();
    NetworkManager* client = NewLoopbackManager();
    // Port 0 leaves the choice to the system, so the test doesn't depend on a fixed port being
    // free; the client asks GetListenPort for the result.
    ASSERT_TRUE(server->InitializeServer(4, 0));
    ASSERT_NE(0, server->GetListenPort());
    ASSERT_EQ(0, client->ConnectToServer("127.0.0.1", server->GetListenPort(), ""));
    // Waits for both ends: the client must have taken its role and the server must have entered
    // the player, or a view's state would have nobody to go to.
    ASSERT_TRUE(PumpUntil({server, client}, [&] { return client->m_PeerType == kNetworkClient && server->m_Players.size() == 1; }));

    NetworkViewID viewID;
    // The id comes from the server's own allocation, so the server owns the view and the client
    // will accept its state.
    ASSERT_TRUE(server->AllocateViewID(viewID));
    for (const int32_t mode : {kNetworkStateSyncReliableDeltaCompressed, kNetworkStateSyncUnreliable})
    {
        SCOPED_TRACE(mode);
        NetworkView* moving = NewView(server, viewID, mode);
        NetworkView* copy = NewView(client, viewID, mode);
        EXPECT_EQ(server->m_Peer->GetInternalID(), moving->GetOwnerAddress());
        Transform* source = moving->GetGameObject().QueryComponent<Transform>();
        Transform* target = copy->GetGameObject().QueryComponent<Transform>();
        // Compares each coordinate to within 1e-5, the same tolerance as the other transform test
        // uses for x.
        auto arrived = [&](const Vector3f& position) {
            const Vector3f at = target->GetLocalPosition();
            return std::fabs(at.x - position.x) <= 1e-5f && std::fabs(at.y - position.y) <= 1e-5f && std::fabs(at.z - position.z) <= 1e-5f;
        };
        // The initial state, then updates of a moving object, as the send ticks go by.
        for (const Vector3f position : {Vector3f(1, 2, 3), Vector3f(1.25f, 2, 3), Vector3f(-4, 0.5f, 8)})
        {
            // Each position has to arrive before the next is set, so every step is seen by itself
            // and a late final state can't hide a lost one.
            source->SetLocalTRS(position, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
            EXPECT_TRUE(PumpUntil({server, client}, [&] { return arrived(position); }));
        }
        EXPECT_TRUE(copy->HasReceivedInitialState());
        // Disabled views leave their managers' lists: the next pair takes the id over.
        moving->SetEnabled(false);
        copy->SetEnabled(false);
        // The server's list must be empty before the second round, since the new pair reuses the
        // same view id.
        EXPECT_TRUE(server->m_AllViews.empty());
    }
}
