/*
 * Lets RPC tests drive network managers either over the real transport or with a peer that records
 * each send and reports success. A recorded call goes from the manager into the peer's sent list,
 * while Arrive takes the opposite way and hands bits to the manager as if a sender had delivered
 * them. The script class declared here writes what it is called with, as lines of text, to the
 * single list behind Heard, which the managers in a process share. The fixture owns the managers
 * it makes, and its TearDown must know which of them had their peer swapped.
 */
#include "Modules/Networking/Tests/NetworkRPCTestSupport.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/NetworkModule/NetworkModule.h"
#include "Modules/Networking/NetworkLog.h"
#include "Modules/Networking/NetworkRPC.h"
#include "Modules/Networking/NetworkingLayer.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Transform/Transform.h"

namespace rpctests
{
    namespace
    {
        const char kRPCScriptsAssembly[] = "NetworkRPCTestScripts.dll";
        // Null until DeclareRPCScripts has run for the script image; NewView needs it to attach
        // the script.
        ScriptingClassPtr g_RPCScriptClass = nullptr;

        // The common end of the recording sends. It copies what it is given, so a test can look at
        // the call after the sender's stream is gone.
        SentCall Recorded(const char* name, const peernet::BitStream* stream, const peernet::SystemAddress& target, const peernet::Time* time,
                          peernet::PacketPriority priority, peernet::PacketReliability reliability)
        {
            SentCall call;
            // An empty name marks a plain message as opposed to an RPC; CallTargets relies on
            // that.
            call.name = name != nullptr ? name : "";
            if (stream != nullptr)
            {
                call.bytes.assign(stream->GetData(), stream->GetData() + stream->GetNumberOfBytesUsed());
                // The bit count is kept beside the bytes because the last byte may be partly used:
                // 9 bits fill two bytes, and only the count tells that seven bits are padding.
                call.bits = stream->GetNumberOfBitsUsed();
            }
            call.target = target;
            // Tells a call sent without a time from one sent with time 0, which the value alone
            // could not.
            call.hasTime = time != nullptr;
            call.time = time != nullptr ? *time : 0;
            call.priority = priority;
            call.reliability = reliability;
            return call;
        }

        std::string FloatText(float value)
        {
            char text[32];
            // %g keeps six significant digits and drops trailing zeros, so 0.1f reads "0.1" and
            // 2.0f reads "2", which keeps expected lines short.
            std::snprintf(text, sizeof text, "%g", double(value));
            return text;
        }
        // Null becomes the word "null", so a script that gets no string still writes a line
        // instead of failing.
        std::string Utf8(managed::String* text)
        {
            if (text == nullptr)
                return "null";
            char* utf8 = managed::StringToUtf8(text);
            // Copied into the result before the converted text is freed.
            std::string result = utf8;
            managed::FreeText(utf8);
            return result;
        }
        std::string InfoText(const VeltoEngine::NetworkMessageInfo& info)
        {
            char text[96];
            // The time is cut to three decimals to allow exact comparison: time 1.25 from player 1
            // on prefix 0, id 50, type 0 gives "info 1.250 from 1 on 0/50/0".
            std::snprintf(text, sizeof text, "info %.3f from %d on %u/%u/%u", info.timestamp, info.sender.index, info.viewID.levelPrefix, info.viewID.id,
                          info.viewID.type);
            return text;
        }

        // ---- The RPC script's methods ----
        using Behaviour = VeltoEngine::MonoBehaviour;
        void ScriptPing(Behaviour*, int32_t value) { Heard().push_back("Ping " + std::to_string(value)); }
        void ScriptKinds(Behaviour*, bool flag, int32_t number, float real, managed::String* text, VeltoEngine::NetworkPlayer player,
                         VeltoEngine::NetworkViewID viewID, VeltoEngine::Vector3 position, VeltoEngine::Quaternion rotation)
        {
            // One line holds every argument in order, so a value that lands in the wrong parameter
            // shows. Of the rotation only w is written, and of the view ID only id and type.
            Heard().push_back("Kinds " + std::string(flag ? "true" : "false") + " " + std::to_string(number) + " " + FloatText(real) + " " + Utf8(text) +
                              " " + std::to_string(player.index) + " " + std::to_string(viewID.id) + "/" + std::to_string(viewID.type) + " " +
                              FloatText(position.x) + "," + FloatText(position.y) + "," + FloatText(position.z) + " " + FloatText(rotation.w));
        }
        // The info stands between two plain numbers, so if it upset the reading of the arguments,
        // the number after it would come out wrong.
        void ScriptWithInfo(Behaviour*, int32_t before, VeltoEngine::NetworkMessageInfo info, int32_t after)
        {
            Heard().push_back("WithInfo " + std::to_string(before) + " " + InfoText(info) + " " + std::to_string(after));
        }
        // Writes the length and then one value per element: {1, 2, 3} gives "3[1,2,3]" and an
        // empty array "0[]". Structs are represented by a single field, such as z for a vector.
        template <class T>
        std::string ArrayText(managed::Array* array)
        {
            std::string text = std::to_string(managed::ArrayGetLength(array)) + "[";
            for (size_t i = 0; i < managed::ArrayGetLength(array); ++i)
            {
                // The elements are read in place, so T must have the size and layout of the
                // managed element type that DeclareRPCScripts gives for that parameter.
                const T& value = *static_cast<T*>(managed::ArrayElementAddress(array, sizeof(T), i));
                // The choice is made at compile time, since a branch such as value.z would not
                // compile for a number.
                if constexpr (std::is_same_v<T, float>)
                    text += (i ? "," : "") + FloatText(value);
                else if constexpr (std::is_same_v<T, VeltoEngine::Vector3>)
                    text += (i ? "," : "") + FloatText(value.z);
                else if constexpr (std::is_same_v<T, VeltoEngine::Quaternion>)
                    text += (i ? "," : "") + FloatText(value.w);
                else if constexpr (std::is_same_v<T, VeltoEngine::NetworkPlayer>)
                    text += (i ? "," : "") + std::to_string(value.index);
                else if constexpr (std::is_same_v<T, VeltoEngine::NetworkViewID>)
                    text += (i ? "," : "") + std::to_string(value.id);
                else
                    text += (i ? "," : "") + std::to_string(int(value));
            }
            return text + "]";
        }
        void ScriptArrays(Behaviour*, managed::Array* flags, managed::Array* bytes, managed::Array* numbers, managed::Array* reals, managed::Array* texts,
                          managed::Array* players, managed::Array* viewIDs, managed::Array* positions, managed::Array* rotations)
        {
            std::string line = "Arrays " + ArrayText<bool>(flags) + " " + ArrayText<uint8_t>(bytes) + " " + ArrayText<int32_t>(numbers) + " " +
                               ArrayText<float>(reals) + " " + std::to_string(managed::ArrayGetLength(texts)) + "[";
            // Strings are references, not values stored in the array, so they cannot go through
            // ArrayText and are fetched one by one.
            for (size_t i = 0; i < managed::ArrayGetLength(texts); ++i)
                line += (i ? "," : "") + Utf8(static_cast<managed::String*>(managed::ArrayGetRef(texts, i)));
            line += "] " + ArrayText<VeltoEngine::NetworkPlayer>(players) + " " + ArrayText<VeltoEngine::NetworkViewID>(viewIDs) + " " +
                    ArrayText<VeltoEngine::Vector3>(positions) + " " + ArrayText<VeltoEngine::Quaternion>(rotations);
            Heard().push_back(line);
        }
        // std::to_string writes six decimals, so 1.5 reads "TakesDouble 1.500000", unlike the
        // floats above.
        void ScriptTakesDouble(Behaviour*, double value) { Heard().push_back("TakesDouble " + std::to_string(value)); }
        // Writes nothing to Heard, so a test can only tell that it ran from the exception's
        // effects.
        void ScriptThrows(Behaviour*) { managed::RaiseByName("System", "InvalidOperationException", "the RPC failed"); }
        // The second line is written only when something resumes the iterator after the yield, so
        // Heard shows whether the routine was really run on as a coroutine.
        managed::Iterator ScriptRoutine(Behaviour*)
        {
            Heard().push_back("Routine step 1");
            co_yield nullptr;
            Heard().push_back("Routine step 2");
        }
        void ScriptInstantiated(Behaviour*, VeltoEngine::NetworkMessageInfo info) { Heard().push_back("OnNetworkInstantiate " + InfoText(info)); }

        void DeclareRPCScripts(managed::Image* image)
        {
            using namespace managed;
            Image* network = ImageFromName(VeltoEngine::kNetworkModuleImageName);
            Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
            Class* player = ClassFromName(network, "VeltoEngine", "NetworkPlayer");
            Class* viewID = ClassFromName(network, "VeltoEngine", "NetworkViewID");
            Class* info = ClassFromName(network, "VeltoEngine", "NetworkMessageInfo");
            Class* vector3 = ClassFromName(core, "VeltoEngine", "Vector3");
            Class* quaternion = ClassFromName(core, "VeltoEngine", "Quaternion");
            auto script = DeclareDerivedClass(image, "NetworkTests", "RPCScript", ClassOf<VeltoEngine::MonoBehaviour>());
            script.InstanceMethod<&ScriptPing>("Ping", kMethodPrivate);
            // Positions count from 0 and leave out the behaviour: flag, number, real and text are
            // 0 to 3, so the player is 4. The network and vector structs are given their managed
            // classes here.
            script.InstanceMethod<&ScriptKinds>("Kinds", kMethodPrivate).Param(4, player).Param(5, viewID).Param(6, vector3).Param(7, quaternion);
            script.InstanceMethod<&ScriptWithInfo>("WithInfo", kMethodPrivate).Param(1, info);
            // In C++ all nine parameters are the same managed::Array*, so the element types have
            // to be stated here, in the order ScriptArrays takes them.
            script.InstanceMethod<&ScriptArrays>("Arrays", kMethodPrivate)
                .Param(0, ArrayOf(GetCoreClass("System", "Boolean")))
                .Param(1, ArrayOf(GetCoreClass("System", "Byte")))
                .Param(2, ArrayOf(GetCoreClass("System", "Int32")))
                .Param(3, ArrayOf(GetCoreClass("System", "Single")))
                .Param(4, ArrayOf(GetCoreClass("System", "String")))
                .Param(5, ArrayOf(player))
                .Param(6, ArrayOf(viewID))
                .Param(7, ArrayOf(vector3))
                .Param(8, ArrayOf(quaternion));
            script.InstanceMethod<&ScriptTakesDouble>("TakesDouble", kMethodPrivate);
            script.InstanceMethod<&ScriptThrows>("Throws", kMethodPrivate);
            // The native function returns managed::Iterator, so the managed return type is stated
            // as the interface a routine is known by.
            script.InstanceMethod<&ScriptRoutine>("Routine", kMethodPrivate).Returns(GetCoreClass("System.Collections", "IEnumerator"));
            script.InstanceMethod<&ScriptInstantiated>("OnNetworkInstantiate", kMethodPrivate).Param(0, info);
            g_RPCScriptClass = script.Get();
        }

        class NetworkRPCTestEnvironment : public ScriptComponentTestEnvironment
        {
        protected:
            void BeforeEngineClasses() override
            {
                // The base class's part is kept in both hooks; these overrides add the networking
                // classes, layer and scripts to the script environment.
                ScriptComponentTestEnvironment::BeforeEngineClasses();
                ProvideNetworkingClassImplementations();
            }
            void AfterEngineClasses() override
            {
                ScriptComponentTestEnvironment::AfterEngineClasses();
                InstallNetworkingLayer();
                // The fixture's constructor asks for this image under the same constant, so the
                // two cannot drift apart.
                managed::RegisterImageContents(kRPCScriptsAssembly, &DeclareRPCScripts);
            }
        };
    }

    peernet::BitStream SentCall::Stream() const
    {
        peernet::BitStream stream;
        // The bits lie from the top of each byte, as GetData gave them, hence false for
        // right-aligned. With true, the ninth bit of a 9-bit call would be taken from the low end
        // of its byte and be lost.
        stream.WriteBits(bytes.data(), bits, false);
        return stream;
    }

    // Reports success without sending, so the manager carries on as after a real send. Channel and
    // broadcast flag are not recorded.
    bool RecordingPeer::Send(const peernet::BitStream* stream, peernet::PacketPriority priority, peernet::PacketReliability reliability, char,
                             const peernet::AddressOrGUID& target, bool)
    {
        sent.push_back(Recorded(nullptr, stream, target.systemAddress, nullptr, priority, reliability));
        return true;
    }
    bool RecordingPeer::Send(const char* data, int length, peernet::PacketPriority priority, peernet::PacketReliability reliability, char channel,
                             const peernet::AddressOrGUID& target, bool broadcast)
    {
        // Wraps the raw bytes so that both overloads record alike; three bytes are recorded as 24
        // bits.
        peernet::BitStream stream(reinterpret_cast<const unsigned char*>(data), unsigned(length), true);
        return Send(&stream, priority, reliability, channel, target, broadcast);
    }
    bool RecordingPeer::RPC(const char* name, const peernet::BitStream* stream, peernet::PacketPriority priority, peernet::PacketReliability reliability,
                            char, const peernet::AddressOrGUID& target, bool, const peernet::Time* time, peernet::NetworkID, peernet::BitStream*)
    {
        // The network ID and the reply stream are ignored: nothing ever answers a recorded call.
        sent.push_back(Recorded(name, stream, target.systemAddress, time, priority, reliability));
        return true;
    }
    bool RecordingPeer::RPCThroughProxy(const char* name, const peernet::BitStream* stream, peernet::PacketPriority priority,
                                        peernet::PacketReliability reliability, char, const peernet::SystemAddress& proxy,
                                        const peernet::SystemAddress& destination, const peernet::Time* time)
    {
        // The target is the final destination, not the proxy, so CallTargets names the player a
        // call is meant for whichever way it goes. The proxy is added to the same entry
        // afterwards.
        sent.push_back(Recorded(name, stream, destination, time, priority, reliability));
        sent.back().proxy = proxy;
        return true;
    }
    // Gives each send as name and port, in order: "Ping>1001" for an RPC and "message>1001" for a
    // plain message. The port is enough, since Address uses one host for all.
    std::vector<std::string> RecordingPeer::CallTargets() const
    {
        std::vector<std::string> targets;
        for (const SentCall& call : sent)
            targets.push_back((call.name.empty() ? std::string("message") : call.name) + ">" + std::to_string(call.target.port));
        return targets;
    }

    namespace
    {
        // The capture that hears the log (one at a time: the fixture's), and the services it replaced.
        EntryCapture* s_EntryCapture = nullptr;
        // Kept outside the capture object, so a second capture alive at the same time would
        // overwrite it.
        CoreServices s_EntryCapturePrevious;
        // A plain function with no object of its own, so it reaches the capture through the static
        // pointer. Entries are not passed on to the handler it replaces.
        void CaptureEntry(const LogEntry& entry, LogType, bool)
        {
            s_EntryCapture->entries.push_back({entry.message != nullptr ? entry.message : "", entry.instanceID});
        }
    }
    EntryCapture::EntryCapture()
    {
        // Set before the handler is installed, because an entry logged in between would go through
        // a null pointer. The destructor goes the other way round for the same reason.
        s_EntryCapture = this;
        s_EntryCapturePrevious = GetCoreServices();
        CoreServices services = s_EntryCapturePrevious;
        services.logEntryHandlersInvoker = &CaptureEntry;
        InstallCoreServices(services);
    }
    EntryCapture::~EntryCapture()
    {
        InstallCoreServices(s_EntryCapturePrevious);
        s_EntryCapture = nullptr;
    }
    // Returns the first match in log order, or null. The pointer is into this capture's entries
    // and must not be used after it is gone.
    const EntryCapture::Entry* EntryCapture::Find(const std::string& text) const
    {
        for (const Entry& entry : entries)
            if (entry.message.find(text) != std::string::npos)
                return &entry;
        return nullptr;
    }
    // Counts entries, not occurrences: one entry that holds the text twice counts once.
    int EntryCapture::Count(const std::string& text) const
    {
        int count = 0;
        for (const Entry& entry : entries)
            count += entry.message.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    // On a little-endian machine this value lies in memory as 7F 00 00 01, the loopback host in
    // network order. Test addresses therefore differ only by port.
    peernet::SystemAddress Address(uint16_t port) { return peernet::SystemAddress(0x0100007Fu, port); }

    std::vector<std::string>& Heard()
    {
        // Built at first use and kept for the whole process, so lines would pass from one test to
        // the next if SetUp did not clear them.
        static std::vector<std::string> heard;
        return heard;
    }
    ScriptingClassPtr RPCScriptClass() { return g_RPCScriptClass; }

    NetworkRPCTest::NetworkRPCTest() : ScriptComponentTest({VeltoEngine::kNetworkModuleImageName, kRPCScriptsAssembly}) {}

    void NetworkRPCTest::SetUp()
    {
        ScriptComponentTest::SetUp();
        m_SavedSlot = GetManagerInSlot(kNetworkManagerSlot);
        Heard().clear();
    }
    void NetworkRPCTest::TearDown()
    {
        // Goes first, as the slot may hold one of the managers deleted below.
        SetManagerInSlot(kNetworkManagerSlot, m_SavedSlot);
        for (auto& [manager, original] : m_Managers)
        {
            // A stored peer marks a manager from NewManager. Its recording peer is deleted here
            // and the original given back, so the manager ends with the peer it was built with.
            if (original != nullptr)
            {
                delete manager->m_Peer;
                manager->m_Peer = original;  // the manager's own peer goes with it
            }
            else
                manager->Disconnect(0);
            DeleteEngineObject(manager);
        }
        // Emptied before the base class tears down, so no pointer to a deleted manager is left.
        m_Managers.clear();
        ScriptComponentTest::TearDown();
    }

    NetworkManager* NetworkRPCTest::NewManager(int32_t peerType, int32_t playerID, uint16_t port)
    {
        NetworkManager* manager = CreateObjectOfType<NetworkManager>();
        manager->Reset();
        // Has to come before the next line replaces m_Peer, or the original peer would be lost.
        m_Managers.emplace_back(manager, manager->m_Peer);
        manager->m_Peer = new RecordingPeer(Address(port));
        // Role and player ID are simply set, so the manager counts as connected without any
        // handshake.
        manager->m_PeerType = peerType;
        manager->m_PlayerID = playerID;
        // All groups are open for sending, so a test that means to see one held back has to clear
        // its bit.
        manager->m_SendGroupMask = ~0u;
        manager->m_DebugLevel = kNetworkLogFull;
        // Each new manager takes the slot from the one before; a test with several must set the
        // slot itself if another should hold it.
        SetManagerInSlot(kNetworkManagerSlot, manager);
        return manager;
    }

    NetworkManager* NetworkRPCTest::NewLiveManager()
    {
        NetworkManager* manager = CreateObjectOfType<NetworkManager>();
        manager->Reset();
        // The null marks a manager on its own transport, which TearDown disconnects before
        // deleting. Unlike NewManager, this leaves the slot alone.
        m_Managers.emplace_back(manager, nullptr);
        return manager;
    }

    bool NetworkRPCTest::PumpUntil(const std::vector<NetworkManager*>& managers, const std::function<bool()>& condition, double seconds)
    {
        // The steady clock is unaffected by changes to the system time, so the limit holds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            // Every manager is polled before the condition is looked at, so one round can move
            // both ends of a connection.
            for (NetworkManager* manager : managers)
                manager->PollNetwork();
            if (condition())
                return true;
            // Leaves the transport some time to move packets between rounds instead of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // One last look, for a condition that came true during the final sleep. With a limit of 0
        // this is the only look, and nothing is polled.
        return condition();
    }

    NetworkPlayerEntry& NetworkRPCTest::AddPlayer(NetworkManager* manager, int32_t playerID, uint16_t port)
    {
        NetworkPlayerEntry entry;
        entry.playerID = playerID;
        // Taken before the entry is added, so the first player gets 0 and the second 1. The
        // manager's m_UsedInitIndices is not touched.
        entry.initIndex = int32_t(manager->m_Players.size());
        entry.address = Address(port);
        manager->m_Players.push_back(entry);
        // Refers to the entry in the manager's list, not to the local copy, so a test can go on to
        // change it.
        return manager->m_Players.back();
    }

    NetworkView* NetworkRPCTest::NewView(NetworkManager* manager, const NetworkViewID& viewID, int32_t group, bool withScript)
    {
        GameObject* gameObject = NewGameObject("Viewed", false);
        NetworkView* view = CreateObjectOfType<NetworkView>();
        // Manager and group are set before the object is activated, so the view does not become
        // active while belonging to another manager.
        view->SetNetworkManager(manager);
        view->SetGroup(group);
        gameObject->AddComponentInternal(view);
        view->SetEnabledFlagInternal(true);
        gameObject->Activate();
        if (withScript)
            (void)AddScript(gameObject, g_RPCScriptClass);
        // Comes last, when the view is already active and belongs to its manager.
        view->SetViewID(viewID);
        return view;
    }

    void NetworkRPCTest::Arrive(NetworkManager* manager, const char* name, const peernet::BitStream& bits, const peernet::SystemAddress& sender,
                                peernet::Time time)
    {
        peernet::RPCParameters call;
        // Only a pointer to the bits is passed, which is enough because the handler runs before
        // this function returns.
        call.input = bits.GetData();
        call.numberOfBitsOfData = bits.GetNumberOfBitsUsed();
        call.sender = sender;
        call.recipient = manager->m_Peer;
        call.remoteTimestamp = time;
        call.functionName = name;
        // The manager's own calls were registered on its transport peer at construction; their
        // handlers hand the call on as these do.
        if (std::string(name) == "__RPCNetworkInstantiate")
            manager->HandleNetworkInstantiateRPC(call);
        else if (std::string(name) == "__RPCNetworkDestroy")
            manager->HandleNetworkDestroyRPC(call);
        else
        {
            // Works only for managers from NewManager, since it needs the recording peer and the
            // handlers registered on it.
            RecordingPeer& peer = PeerOf(manager);
            auto handler = peer.handlers.find(name);
            // A failed ASSERT leaves only this helper, and the test goes on. The name is printed
            // to show which call had no handler.
            ASSERT_NE(peer.handlers.end(), handler) << name;
            handler->second(&call);
        }
    }
}

using rpctests::NetworkRPCTestEnvironment;
VELTO_TEST_ENVIRONMENT(NetworkRPCTestEnvironment);
