/*
 * Sets up the process the networking tests run in and gives them helpers to drive managers by
 * hand. The environment supplies the transform, networking and input classes, puts a recorder
 * component in the place of MeshFilter, and binds a recording handler to nine engine messages. A
 * dispatched message becomes a line in the shared list and is then passed to the hook, so a test
 * can look at the state while the message is still being handled. Managers made here are
 * remembered, as is the earlier occupant of the manager slot, and ResetAfterTest uses both records
 * to undo what a test left behind.
 */
#include "Modules/Networking/Tests/NetworkTestSupport.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Modules/Networking/NetworkView.h"
#include "Modules/Networking/NetworkingLayer.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace networktest
{
    namespace
    {
        // Registered as MeshFilter: records the layer's messages.
        class NetworkMessageRecorder : public Component
        {
        public:
            // The recorder has no type record of its own: both type queries answer MeshFilter, so
            // handlers registered for that type reach it.
            NetworkMessageRecorder(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
            const TypeRecord* GetType() const override { return TYPEOF(MeshFilter); }
            static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshFilter); }
        };

        // The descriptor is a template argument, so every message gets a function of its own that
        // still has the plain handler signature, and the body can read the name and parameter type
        // from the descriptor itself.
        template<const MessageDescriptor* Message>
        void NetworkRecord(Component* receiver, int, MessageData& data)
        {
            // The receiver's name becomes a prefix: an object called "server" that gets
            // OnPlayerConnected with 1 records "server: OnPlayerConnected 1", while an object with
            // an empty name records "OnPlayerConnected 1".
            std::string line = std::string(receiver->GetGameObject().GetName());
            line += line.empty() ? "" : ": ";
            line += Message->name;
            // The payload is read as an int32 just when the descriptor declares a parameter; a
            // message without one adds nothing after its name.
            if (Message->parameterType != nullptr)
                line += " " + std::to_string(data.GetData<int32_t>());
            // Stored before the hook runs, so the hook already finds its own message at the end of
            // the list. It is handed the local string, which stays valid even if the hook clears
            // the list.
            ReceivedMessages().push_back(line);
            if (OnMessage())
                OnMessage()(line);
        }

        // The managers still to be deleted: NewNetworkManager adds to this list and
        // DeleteNetworkManager takes out.
        std::vector<NetworkManager*>& MadeManagers()
        {
            static std::vector<NetworkManager*> managers;
            return managers;
        }

        // Has a meaning only while SlotTaken is true, and may be null then, when the slot was
        // empty before the first install.
        GameManager*& PreviousSlotManager()
        {
            static GameManager* previous = nullptr;
            return previous;
        }
        // Kept apart from the pointer because null is a valid earlier occupant and can't double as
        // "nothing saved".
        bool& SlotTaken()
        {
            static bool taken = false;
            return taken;
        }

        class NetworkTestEnvironment : public ObjectModelTestEnvironment
        {
        protected:
            void BeforeEngineClasses() override
            {
                // A file system that already exists is kept.
                if (GetFileSystem() == nullptr)
                    CreateFileSystem();
                CreateTransformChangeDispatch();
                CreateTransformHierarchyChangeDispatch();
                ProvideTransformClassImplementations();
                ProvideNetworkingClassImplementations();
                ProvideInputManagerClassImplementation();
                ProvideEngineClassImplementation(ClassID::MeshFilter, ConcreteClassImplementation<NetworkMessageRecorder>());
            }
            void AfterEngineClasses() override
            {
                MessageHandlerTable& table = GetMessageHandlerTable();
                const TypeRecord* recorder = TYPEOF(MeshFilter);
                table.RegisterHandler(recorder, kOnPlayerConnectedMessage, &NetworkRecord<&kOnPlayerConnectedMessage>, TYPEOF_BUILTIN(int));
                table.RegisterHandler(recorder, kOnPlayerDisconnectedMessage, &NetworkRecord<&kOnPlayerDisconnectedMessage>, TYPEOF_BUILTIN(int));
                // Registered without a parameter type, unlike the other eight.
                table.RegisterHandler(recorder, kOnConnectedToServerMessage, &NetworkRecord<&kOnConnectedToServerMessage>, nullptr);
                table.RegisterHandler(recorder, kOnDisconnectedFromServerMessage, &NetworkRecord<&kOnDisconnectedFromServerMessage>,
                                      TYPEOF_BUILTIN(int));
                table.RegisterHandler(recorder, kOnFailedToConnectMessage, &NetworkRecord<&kOnFailedToConnectMessage>, TYPEOF_BUILTIN(int));
                table.RegisterHandler(recorder, kOnServerInitializedMessage, &NetworkRecord<&kOnServerInitializedMessage>, TYPEOF_BUILTIN(int));
                table.RegisterHandler(recorder, kOnMasterServerEventMessage, &NetworkRecord<&kOnMasterServerEventMessage>, TYPEOF_BUILTIN(int));
                table.RegisterHandler(recorder, kOnFailedToConnectToMasterServerMessage, &NetworkRecord<&kOnFailedToConnectToMasterServerMessage>,
                                      TYPEOF_BUILTIN(int));
                table.RegisterHandler(recorder, kOnDisconnectedFromMasterServerMessage, &NetworkRecord<&kOnDisconnectedFromMasterServerMessage>,
                                      TYPEOF_BUILTIN(int));
                InstallMiscLayer();
                InstallNetworkingLayer();
            }
            void ResetAfterTest() override
            {
                // Iterates over a copy, because DeleteNetworkManager erases from the list during
                // the loop.
                for (NetworkManager* manager : std::vector<NetworkManager*>(MadeManagers()))
                    DeleteNetworkManager(manager);
                // Still set here when the slot's last occupant was not among the managers just
                // deleted, for instance after InstallInSlot(nullptr). Otherwise the deletion has
                // already put the slot back.
                if (SlotTaken())
                {
                    SetManagerInSlot(kNetworkManagerSlot, PreviousSlotManager());
                    SlotTaken() = false;
                }
                ReceivedMessages().clear();
                // A hook may capture a finished test's locals by reference, so it must not survive
                // into the next test.
                OnMessage() = nullptr;
                ObjectModelTestEnvironment::ResetAfterTest();
            }
        };
    }

    std::vector<std::string>& ReceivedMessages()
    {
        static std::vector<std::string> messages;
        return messages;
    }

    std::function<void(const std::string& message)>& OnMessage()
    {
        static std::function<void(const std::string& message)> hook;
        return hook;
    }

    // Feeds bytes straight to the manager, bypassing the transport. The packet is a local, so the
    // manager's pointer to it is set just for the length of ProcessPacket and cleared before
    // returning.
    void DispatchPacket(NetworkManager& manager, const peernet::SystemAddress& sender, const std::vector<uint8_t>& bytes, peernet::RakNetGUID guid)
    {
        std::vector<uint8_t> data = bytes;
        peernet::Packet packet;
        packet.systemAddress = sender;
        packet.guid = guid;
        packet.length = uint32_t(data.size());
        // Counts whole bytes: 5 bytes give 40 bits, even if the sender used fewer bits of the last
        // one.
        packet.bitSize = packet.length * 8u;
        packet.data = data.data();
        manager.m_CurrentPacket = &packet;
        manager.ProcessPacket(peernet::GetPacketIdentifier(packet));
        manager.m_CurrentPacket = nullptr;
    }

    // Passes on whole bytes and takes the default guid, so a 17-bit stream arrives as 3 bytes, or
    // 24 bits.
    void DispatchPacket(NetworkManager& manager, const peernet::SystemAddress& sender, const peernet::BitStream& stream)
    {
        DispatchPacket(manager, sender, std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()));
    }

    peernet::SystemAddress LoopbackAddress(uint16_t port)
    {
        peernet::SystemAddress address;
        (void)address.SetBinaryAddress("127.0.0.1");
        address.port = port;
        return address;
    }

    // The callback holds a raw pointer to this object, so the destructor has to unregister the
    // same function and pointer pair; a later log entry would otherwise write to a dead object.
    NetworkLogCapture::NetworkLogCapture() { GetGlobalCallbacks().onLogEntry.Register(&NetworkLogCapture::OnLogEntry, this); }
    NetworkLogCapture::~NetworkLogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&NetworkLogCapture::OnLogEntry, this); }

    // Counts matches that don't overlap: "aa" is found twice in "aaaa". The text must not be
    // empty, since the search moves on by its length.
    int NetworkLogCapture::Count(const std::string& text) const
    {
        int count = 0;
        for (size_t at = m_Text.find(text); at != std::string::npos; at = m_Text.find(text, at + text.size()))
            ++count;
        return count;
    }

    void NetworkLogCapture::OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
    {
        // The constructor registered a non-const this, so casting the const away again is valid.
        NetworkLogCapture* capture = const_cast<NetworkLogCapture*>(static_cast<const NetworkLogCapture*>(self));
        capture->m_Text += entry.message;
        capture->m_Text += "\n";
    }

    NetworkManager* NewNetworkManager()
    {
        NetworkManager* manager = CreateObjectOfType<NetworkManager>();
        manager->Reset();
        MadeManagers().push_back(manager);
        return manager;
    }

    void DeleteNetworkManager(NetworkManager* manager)
    {
        std::vector<NetworkManager*>& made = MadeManagers();
        made.erase(std::remove(made.begin(), made.end(), manager), made.end());
        // The slot must not keep pointing at a deleted manager. It gets the saved occupant back,
        // or null if the manager came there without InstallInSlot.
        if (GetManagerInSlot(kNetworkManagerSlot) == manager)
        {
            SetManagerInSlot(kNetworkManagerSlot, SlotTaken() ? PreviousSlotManager() : nullptr);
            SlotTaken() = false;
        }
        DeleteEngineObject(manager);
    }

    void InstallInSlot(NetworkManager* manager)
    {
        // Saves the occupant on the first install alone: after installing A and then B, the saved
        // manager is still the one from before A.
        if (!SlotTaken())
        {
            PreviousSlotManager() = GetManagerInSlot(kNetworkManagerSlot);
            SlotTaken() = true;
        }
        SetManagerInSlot(kNetworkManagerSlot, manager);
    }

    GameObject* NewRecorderObject(const char* name)
    {
        GameObject* go = CreateObjectOfType<GameObject>();
        go->SetName(name);
        Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
        transform->Reset();
        go->AddComponentInternal(static_cast<Component*>(transform));
        go->AddComponentInternal(CreateObjectOfType<NetworkMessageRecorder>());
        // Activated last, once the transform and the recorder are both attached.
        go->SetActive(true);
        return go;
    }

    NetworkView* NewNetworkView(NetworkManager* manager)
    {
        GameObject* go = CreateObjectOfType<GameObject>();
        go->SetName("Viewed");
        Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
        transform->Reset();
        go->AddComponentInternal(static_cast<Component*>(transform));
        NetworkView* view = CreateObjectOfType<NetworkView>();
        // Set before the view is enabled and its object activated, so that the view is listed by
        // this manager from the start.
        view->SetNetworkManager(manager);
        go->AddComponentInternal(view);
        view->SetEnabledFlagInternal(true);
        go->SetActive(true);
        return view;
    }

    // With a positive time, every manager is polled at least once before the condition is first
    // checked. With zero or less nothing is polled and the condition alone decides.
    bool PumpUntil(const std::vector<NetworkManager*>& managers, const std::function<bool()>& condition, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            for (NetworkManager* manager : managers)
                manager->PollNetwork();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The time can run out during the sleep, so the condition gets one last look without
        // another poll.
        return condition();
    }
}

using networktest::NetworkTestEnvironment;
VELTO_TEST_ENVIRONMENT(NetworkTestEnvironment);
