// The XR layer as the player starts it (runtime initialisation), with a provider double registered
// by the tests: the steps and hooks over the callback lists, the provider-facing definition and
// state calls with their refusals, device connection and tracking, the callback limit, the
// plug-ins' subsystem descriptors and the device ownership around the render list.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Modules/XR/XREngineCallbacks.h"
#include "Modules/XR/XRInput.h"
#include "Modules/XR/XRSubsystems.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Misc/Settings/SettingsLayer.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/VRDeviceInterface.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // The object model with the settings classes (the build settings name the enabled XR devices)
    // and the log entries reaching the engine's log callbacks.
    class XRTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override { ProvideSettingsClassImplementations(); }
        void AfterEngineClasses() override { InstallMiscLayer(); }
    };

    // The callbacks are plain functions without user data, so what they see goes into these
    // file-wide records. SetUp empties the first, each XRLogCapture the second.
    std::vector<std::string> g_XRRecord;
    std::vector<std::string> g_XRLog;

    void XRRecordLog(const LogEntry& entry, LogType, bool) { g_XRLog.push_back(entry.message); }

    // Collects the engine's log messages for as long as it lives. Construction empties the record
    // first, so a capture made inside a loop body sees only the messages of its own pass.
    struct XRLogCapture
    {
        XRLogCapture()
        {
            g_XRLog.clear();
            (void)GetGlobalCallbacks().onLogEntry.Register(&XRRecordLog);
        }
        ~XRLogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&XRRecordLog); }
    };

    // Each N makes a function with its own address, so the lists can be given distinct callbacks
    // that are registered and unregistered one by one, and the recorded number tells which list
    // ran.
    template<int N>
    void XRRecordList() { g_XRRecord.push_back("list " + std::to_string(N)); }
    void XRRecordPause(bool paused) { g_XRRecord.push_back(std::string("list 7 ") + (paused ? "true" : "false")); }
    void XRRecordRender(int argument) { g_XRRecord.push_back("list 8 " + std::to_string(argument)); }

    // A provider that describes its devices from a script and records what the registry asks.
    struct XRFeatureScript
    {
        const char* name;
        uint32_t usage;
        int32_t type;
    };
    struct XRDeviceScript
    {
        uint32_t id;
        const char* name;
        uint32_t role;
        std::vector<XRFeatureScript> features;
    };
    class XRScriptedProvider : public IVeltoXRInputProvider
    {
    public:
        // The order of the scripted features becomes their index in the definition, which the
        // tracking test relies on. An id without a script still counts as a call but leaves the
        // definition untouched.
        void DescribeDevice(uint32_t id, IVeltoXRInputDeviceDefinition* definition) override
        {
            ++describes;
            for (const XRDeviceScript& device : devices)
            {
                if (device.id != id)
                    continue;
                (void)definition->SetName(device.name);
                (void)definition->SetRole(device.role);
                for (const XRFeatureScript& feature : device.features)
                    (void)definition->AddFeature(feature.name, feature.usage, feature.type);
            }
        }
        // Writes a one-byte value into feature 0, so every scripted device starts with a feature
        // of type 0; the state refuses a value whose size differs from the feature's. The recorded
        // id shows which devices were polled, and how often.
        uint32_t UpdateDeviceState(uint32_t id, IVeltoXRInputDeviceState* state) override
        {
            updates.push_back(id);
            const uint8_t pressed = 1;
            return state->SetBinaryValue(0, &pressed);
        }

        std::vector<XRDeviceScript> devices;
        int describes = 0;
        std::vector<uint32_t> updates;
    };

    class XRCountingListener : public IXRInputSubsystemListener
    {
    public:
        void OnDeviceConnected(XRInputDevice&) override { ++connected; }
        void OnDeviceDisconnected(XRInputDevice&) override { ++disconnected; }
        int connected = 0;
        int disconnected = 0;
    };

    // The recording device: ownership changes land in its call list beside the render list's calls.
    class XRRecordingDevice : public TestGfxDevice
    {
    public:
        XRRecordingDevice() : TestGfxDevice(kGfxRendererOpenGLES3x) {}
        void AcquireThreadOwnership() override { calls.push_back("AcquireThreadOwnership"); }
        void ReleaseThreadOwnership() override { calls.push_back("ReleaseThreadOwnership"); }
    };
    // A render callback receives only an int, so it reaches the device through this pointer,
    // without a null check. It must be set for as long as XRRecordRenderOnDevice is registered.
    XRRecordingDevice* g_XRDevice = nullptr;
    void XRRecordRenderOnDevice(int argument) { g_XRDevice->calls.push_back("list 8 " + std::to_string(argument)); }

    class XRTest : public ::testing::Test
    {
    protected:
        // The asserts stop a test before its body when the layer is not up, since the tests use
        // the callbacks and the manager without checking them again.
        void SetUp() override
        {
            g_XRRecord.clear();
            ASSERT_NE(nullptr, GetXREngineCallbacksIfCreated());
            ASSERT_NE(nullptr, GetXRInputManager());
        }
        // Runs even when an ASSERT has ended the test body early, so no live subsystem stays
        // behind in the shared manager. The first test depends on this: it expects every entry of
        // the subsystem list to be null, whatever ran before it.
        void TearDown() override
        {
            for (XRInputSubsystem* subsystem : m_Subsystems)
                GetXRInputManager()->RemoveSubsystem(subsystem->GetIndex());
        }
        // Tests add their subsystems through this helper so that TearDown knows what to remove.
        // The provider is handed over by address and must stay alive while the subsystem is being
        // processed.
        XRInputSubsystem* AddSubsystem(XRScriptedProvider& provider)
        {
            XRInputSubsystem* subsystem = GetXRInputManager()->AddSubsystem(&provider);
            m_Subsystems.push_back(subsystem);
            return subsystem;
        }
        std::vector<XRInputSubsystem*> m_Subsystems;
    };
}

VELTO_TEST_ENVIRONMENT(XRTestEnvironment);

// Checks the wiring of the loop first, then a run with nothing but the engine's own callbacks, and
// last which lists each hook runs and in what order.
TEST_F(XRTest, TheStepsAndHooksRunTheirListsInOrderAndDoNothingWithoutASubsystem)
{
    const PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    // The numbers are positions in the player loop's step table. Moving an XR step there means
    // changing them here and in the calls further down.
    EXPECT_EQ(&XREarlyUpdate, loop.steps[4]);
    EXPECT_EQ(&XRUpdate, loop.steps[27]);
    EXPECT_EQ(&XRFixedUpdate, loop.steps[45]);
    EXPECT_EQ(&XRFrameStarted, loop.xrFrameStarted);
    EXPECT_EQ(&XRFrameComplete, loop.xrFrameComplete);
    EXPECT_EQ(&XRFramePostPresent, loop.xrFramePostPresent);

    // The input processing sits in the update list and the frame-started list, and with no
    // subsystem it finds nothing to do.
    XREngineCallbacks& callbacks = GetXREngineCallbacks();
    EXPECT_TRUE(callbacks.update.IsRegistered(&ProcessXRInputSubsystems));
    EXPECT_TRUE(callbacks.frameStarted.IsRegistered(&ProcessXRInputSubsystems));
    // No live subsystem (a removed one leaves its entry empty, so that the others keep their indices).
    for (XRInputSubsystem* subsystem : GetXRInputManager()->GetSubsystems())
        EXPECT_EQ(nullptr, subsystem);
    {
        // The hooks run before the test registers callbacks of its own, so an empty log shows that
        // input processing does not complain about a missing subsystem.
        XRLogCapture log;
        loop.steps[4]();
        loop.steps[27]();
        loop.steps[45]();
        loop.xrFrameStarted();
        loop.xrFrameComplete();
        loop.xrFramePostPresent();
        EXPECT_TRUE(g_XRLog.empty());
    }

    (void)callbacks.earlyUpdate.Register(&XRRecordList<0>);
    (void)callbacks.lateEarlyUpdate.Register(&XRRecordList<1>);
    (void)callbacks.update.Register(&XRRecordList<2>);
    (void)callbacks.fixedUpdate.Register(&XRRecordList<3>);
    (void)callbacks.frameStarted.Register(&XRRecordList<4>);
    (void)callbacks.frameComplete.Register(&XRRecordList<5>);
    (void)callbacks.framePostPresent.Register(&XRRecordList<6>);
    (void)callbacks.pauseChanged.Register(&XRRecordPause);
    (void)callbacks.beforeFrameStarted.Register(&XRRecordRender);
    struct Case
    {
        void (*run)();
        std::vector<std::string> expected;
    };
    // Whole vectors are compared, so a case fails on a wrong order as well as on a hook that
    // reaches a list it should not. The early step runs two lists, and the frame-started hook runs
    // the render list, with argument 0, before its own.
    const Case cases[] = {
        {loop.steps[4], {"list 0", "list 1"}},
        {loop.steps[27], {"list 2"}},
        {loop.steps[45], {"list 3"}},
        {loop.xrFrameStarted, {"list 8 0", "list 4"}},
        {loop.xrFrameComplete, {"list 5"}},
        {loop.xrFramePostPresent, {"list 6"}},
        {[] { GetGlobalCallbacks().onPauseChanged.Invoke(true); }, {"list 7 true"}},
        {[] { GetGlobalCallbacks().onPauseChanged.Invoke(false); }, {"list 7 false"}},
    };
    for (const Case& c : cases)
    {
        g_XRRecord.clear();
        c.run();
        EXPECT_EQ(c.expected, g_XRRecord);
    }
    // The suppression flag skips only the render list.
    callbacks.suppressRenderList = true;
    g_XRRecord.clear();
    loop.xrFrameStarted();
    EXPECT_EQ(std::vector<std::string>{"list 4"}, g_XRRecord);
    // The flag lives in the shared callbacks object. Left set, it would keep the render list from
    // running in the test of device ownership.
    callbacks.suppressRenderList = false;

    // The lists outlive the test, and later tests call XRUpdate and XRFrameStarted themselves, so
    // a callback left here would go on recording there.
    callbacks.earlyUpdate.Unregister(&XRRecordList<0>);
    callbacks.lateEarlyUpdate.Unregister(&XRRecordList<1>);
    callbacks.update.Unregister(&XRRecordList<2>);
    callbacks.fixedUpdate.Unregister(&XRRecordList<3>);
    callbacks.frameStarted.Unregister(&XRRecordList<4>);
    callbacks.frameComplete.Unregister(&XRRecordList<5>);
    callbacks.framePostPresent.Unregister(&XRRecordList<6>);
    callbacks.pauseChanged.Unregister(&XRRecordPause);
    callbacks.beforeFrameStarted.Unregister(&XRRecordRender);
}

// One definition takes a series of good and bad calls. A refused call must leave nothing behind,
// which is why the two accepted features get the indices 0 and 1 although they come fifth and
// sixth.
TEST_F(XRTest, TheDefinitionRefusesInvalidValuesWithItsOwnLineAndKeepsTheValidOnes)
{
    // The two lengths stand on either side of the limit: a name of 127 characters is accepted, one
    // of 128 is refused.
    const std::string longName(128, 'n');
    const std::string longestName(127, 'n');
    const char* kTypeError = "XRInput Plugin SDK: XRInputDeviceDefinition::AddFeature Failed.  featureType was out of range. See VeltoXRInputFeatureType.";
    const char* kNameError = "XRInput Plugin SDK: XRInputDeviceDefinition::AddFeature Failed. The name was invalid.";
    const char* kUsageError = "XRInput Plugin SDK: XRInputDeviceDefinition::AddFeature Failed. usageHint was out of range. See VeltoXRInputFeatureUsage.";
    struct Case
    {
        const char* name;
        uint32_t usage;
        int32_t type;
        // The index of the new feature, or all bits set when the call is refused.
        uint32_t answer;
        // The single line the call must log, or null when it must stay silent.
        const char* logged;
    };
    // The rows mark the edges of the ranges: usage 6 passes and 7 does not, while type -1 is
    // refused and 9 is kept. The first row is wrong in all three values, so its message shows
    // which check wins.
    const Case cases[] = {
        {nullptr, 7, -1, uint32_t(-1), kTypeError},  // the type is checked first: one line only
        {nullptr, 0, 0, uint32_t(-1), kNameError},
        {longName.c_str(), 0, 0, uint32_t(-1), kNameError},
        {"trigger", 7, 0, uint32_t(-1), kUsageError},
        {longestName.c_str(), 6, 5, 0, nullptr},
        {"grip", 0, 9, 1, nullptr},  // an unknown type is kept, with no value bytes
    };
    XRInputDeviceDefinition definition;
    for (const Case& c : cases)
    {
        // A new capture for each row keeps the messages of earlier rows out of the comparison.
        XRLogCapture log;
        EXPECT_EQ(c.answer, definition.AddFeature(c.name, c.usage, c.type)) << c.usage << " " << c.type;
        EXPECT_EQ(c.logged != nullptr ? std::vector<std::string>{c.logged} : std::vector<std::string>{}, g_XRLog) << c.usage << " " << c.type;
    }
    ASSERT_EQ(2u, definition.features.size());
    EXPECT_EQ(longestName, definition.features[0].name.c_str());
    EXPECT_EQ(6u, definition.features[0].usageHint);

    // Unlike AddFeature, these setters answer 0 for success and 1 for a refusal. One capture spans
    // all five calls, so the three expected lines also prove that the two accepted calls logged
    // nothing.
    XRLogCapture log;
    EXPECT_EQ(1u, definition.SetName(nullptr));
    EXPECT_EQ(1u, definition.SetName(longName.c_str()));
    EXPECT_EQ(0u, definition.SetName("headset"));
    EXPECT_EQ(1u, definition.SetRole(4));
    EXPECT_EQ(0u, definition.SetRole(3));
    EXPECT_STREQ("headset", definition.name.c_str());
    EXPECT_EQ(3, definition.role);
    EXPECT_EQ((std::vector<std::string>{"XRInput Plugin SDK: XRInputDeviceDefinition::SetName Failed. deviceName was invalid.",
                                        "XRInput Plugin SDK: XRInputDeviceDefinition::SetName Failed. deviceName was invalid.",
                                        "XRInput Plugin SDK: XRInputDeviceDefinition::SetRole Failed. deviceRole was out of range. See VeltoXRInputDeviceRole."}),
              g_XRLog);
}

// Works on a state alone, with no device or manager: Layout gives each feature its slice of one
// buffer, and the setters then write into a slice by feature index.
TEST_F(XRTest, TheStateLaysOutTheFeaturesAndWritesOnlyValuesOfTheFeaturesSize)
{
    dynamic_array<XRInputFeature> features(kMemVR);
    for (int32_t type : {0, 3, 5})
        features.emplace_back().featureType = type;
    XRInputDeviceState state;
    state.Layout(features);
    ASSERT_EQ(3, state.featureCount);
    // The features are packed without padding. Types 0, 3 and 5 take 1, 12 and 28 bytes, so the
    // offsets are 0, 0 + 1 = 1 and 1 + 12 = 13, and the buffer ends at 13 + 28 = 41.
    EXPECT_EQ(0u, state.offsets[0]);
    EXPECT_EQ(1u, state.offsets[1]);
    EXPECT_EQ(13u, state.offsets[2]);
    EXPECT_EQ(41u, state.bufferSize);
    // Only the start of the buffer is aligned. The vector at offset 1 is not aligned for floats,
    // so the values are compared as bytes further down.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(state.buffer) % 16);
    // A feature that has not been written yet must read as zero.
    for (uint32_t i = 0; i < state.bufferSize; ++i)
        ASSERT_EQ(0, state.buffer[i]);

    // None of the source values is all zero bytes, so even a partial write by a refused call would
    // show up in the zero check that follows.
    const uint32_t word = 0xA5A5A5A5u;
    const float vector3[3] = {1.0f, 2.0f, 3.0f};
    const float pose[7] = {1, 2, 3, 4, 5, 6, 7};
    const uint8_t on = 1;
    // A 4-byte value into the 12-byte feature, any value past the last feature: refused, untouched.
    EXPECT_EQ(1u, state.SetDiscreteValue(1, &word));
    EXPECT_EQ(1u, state.SetBinaryValue(3, &on));
    // Too large is refused like too small: 28 bytes written into the 12-byte feature at offset 1
    // would run on into the pose at offset 13.
    EXPECT_EQ(1u, state.SetPoseValue(1, pose));
    for (uint32_t i = 0; i < state.bufferSize; ++i)
        ASSERT_EQ(0, state.buffer[i]);
    // Each of these calls matches its feature's size exactly: one byte, three floats, seven
    // floats.
    EXPECT_EQ(0u, state.SetBinaryValue(0, &on));
    EXPECT_EQ(0u, state.SetAxis3DValue(1, vector3));
    EXPECT_EQ(0u, state.SetPoseValue(2, pose));
    EXPECT_EQ(1, state.buffer[0]);
    EXPECT_EQ(0, std::memcmp(state.buffer + 1, vector3, sizeof(vector3)));
    EXPECT_EQ(0, std::memcmp(state.buffer + 13, pose, sizeof(pose)));
}

// Follows two devices from connection through description, tracking and updates to disconnection.
// QueueConnectionEvent only queues; the effects are looked for after XRUpdate or XRFrameStarted
// has processed the queue, so each stage queues, processes and then checks.
TEST_F(XRTest, ConnectedDevicesAreDescribedOnceTrackedByRoleAndUpdatedEachProcessing)
{
    XRScriptedProvider provider;
    // Each triple is a feature's name, usage and type, and its position is the index the slots are
    // checked against. For device 7 the button is 0, the pointer 1, the device pose 2, the grip 3
    // and the trigger 4.
    provider.devices = {
        {7, "right hand", 1, {{"button", 0, 0}, {"pointer", 4, 5}, {"device pose", 5, 5}, {"grip", 6, 5}, {"trigger", 2, 1}}},
        {9, "head", 0, {{"centre", 0, 0}, {"head pose", 5, 5}}},
    };
    XRCountingListener listener;
    GetXRInputManager()->AddListener(&listener);
    // Were the listener entered twice, the single connection below would count as 2.
    GetXRInputManager()->AddListener(&listener);  // no duplicates
    XRInputSubsystem* subsystem = AddSubsystem(provider);
    // A full device id has the subsystem's index in its upper 32 bits and the provider's own id in
    // the lower ones: index 1 and device 7 give 0x100000007. Providers can therefore use the same
    // small ids without a clash.
    const uint64_t high = uint64_t(subsystem->GetIndex()) << 32;

    // Events from another thread; the second connection of 7 and an unknown kind change nothing.
    std::thread producer([subsystem] {
        subsystem->QueueConnectionEvent(7, kXRInputConnected);
        subsystem->QueueConnectionEvent(7, kXRInputConnected);
        subsystem->QueueConnectionEvent(9, 2);
    });
    // The join comes before the processing, so all three events are in the queue and the counts
    // below are exact.
    producer.join();
    XRUpdate();
    EXPECT_EQ(1, provider.describes);
    EXPECT_EQ(1, listener.connected);
    ASSERT_EQ(1u, subsystem->GetDevices().size());
    XRInputDevice* hand = GetXRInputManager()->FindDevice(high | 7);
    ASSERT_NE(nullptr, hand);
    EXPECT_EQ(high | 7, hand->definition.deviceId);
    // The same provider id under the next subsystem index must find nothing, which shows that the
    // upper half takes part in the lookup.
    EXPECT_EQ(nullptr, GetXRInputManager()->FindDevice((high + (uint64_t(1) << 32)) | 7));
    // The provider is asked with its own short id, not the combined one, and once for this one
    // processing.
    EXPECT_EQ(std::vector<uint32_t>{7}, provider.updates);
    // This byte was written by the provider during the same XRUpdate, so a new device has its
    // buffer laid out before its first update.
    EXPECT_EQ(1, hand->state.buffer[0]);

    // Role 1: slot 0 the usage-2 feature, slot 2 the usage-6 feature (it overrides usage 4), each
    // with the first pose feature; no usage-3 or usage-1 feature: slots 1 and 3 stay empty.
    const XRInputTracking* tracking = GetXRInputTracking();
    ASSERT_NE(nullptr, tracking);
    struct Slot
    {
        int64_t device;
        int32_t feature;
        int32_t pose;
    };
    // The pose index is 2 rather than 1: the pointer is of type 5 too, but its usage is 4, while
    // the pose features found here have usage 5. Slot 2 holds the grip at index 3, not the pointer
    // at 1.
    const Slot expected[] = {{int64_t(high | 7), 4, 2}, {-1, -1, -1}, {int64_t(high | 7), 3, 2}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
    for (int i = 0; i < XRInputTracking::kSlotCount; ++i)
    {
        EXPECT_EQ(expected[i].device, tracking->GetSlot(i).deviceId) << i;
        EXPECT_EQ(expected[i].feature, tracking->GetSlot(i).featureIndex) << i;
        EXPECT_EQ(expected[i].pose, tracking->GetSlot(i).poseFeatureIndex) << i;
    }

    // A listener made later tracks the devices already there; the frame-started hook processes too.
    XRInputTracking late(*GetXRInputManager());
    EXPECT_EQ(int64_t(high | 7), late.GetSlot(2).deviceId);
    subsystem->QueueConnectionEvent(9, kXRInputConnected);
    XRFrameStarted();
    EXPECT_EQ(2u, subsystem->GetDevices().size());
    // The head (role 0) takes slot 0 with its usage-0 feature.
    EXPECT_EQ(int64_t(high | 9), tracking->GetSlot(0).deviceId);
    // Device 7 held this slot until now, so the device connected later has taken it over. Its
    // indices are its own: the centre is feature 0 and the head pose feature 1.
    EXPECT_EQ(0, tracking->GetSlot(0).featureIndex);
    EXPECT_EQ(1, tracking->GetSlot(0).poseFeatureIndex);

    // By the second event the device is already gone, so the listener must hear of one
    // disconnection only.
    subsystem->QueueConnectionEvent(7, kXRInputDisconnected);
    subsystem->QueueConnectionEvent(7, kXRInputDisconnected);
    XRUpdate();
    EXPECT_EQ(1, listener.disconnected);
    // A disconnection clears only the slots the leaving device still holds. Slot 0 had passed to
    // the head and stays, while slot 2 falls back to -1 in all its fields.
    EXPECT_EQ(int64_t(high | 9), tracking->GetSlot(0).deviceId);
    EXPECT_EQ(-1, tracking->GetSlot(2).deviceId);
    EXPECT_EQ(-1, tracking->GetSlot(2).featureIndex);
    // The tracker built by hand follows later events as well, not just the devices it found when
    // it was made.
    EXPECT_EQ(-1, late.GetSlot(2).poseFeatureIndex);
    EXPECT_EQ(std::vector<uint64_t>{high | 9}, std::vector<uint64_t>(GetXRInputManager()->GetConnectedDeviceIds().begin(),
                                                                       GetXRInputManager()->GetConnectedDeviceIds().end()));
    // The manager holds the address of a local object, so the listener has to be taken out before
    // the test returns. One removal is enough, as the second AddListener added nothing.
    GetXRInputManager()->RemoveListener(&listener);
}

// Fills one list up to its limit, checks that the next registration is refused with a message, and
// empties the list again for the tests that follow.
TEST_F(XRTest, The129thCallbackOfAListIsRefusedWithTheLimitMessage)
{
    XREngineCallbacks& callbacks = GetXREngineCallbacks();
    // The function is the same in every registration, so the address of a different element sets
    // each one apart. The extra element belongs to the refused call; the values themselves are not
    // read.
    static int slots[CallbackArrayBase::kMaxCallback + 1];
    auto callback = [](const void*) {};
    {
        XRLogCapture log;
        for (int i = 0; i < CallbackArrayBase::kMaxCallback; ++i)
            ASSERT_TRUE(callbacks.fixedUpdate.Register(callback, &slots[i]));
        // Filling the list right up to the limit must be silent, so the one message expected below
        // comes from the call beyond it.
        EXPECT_TRUE(g_XRLog.empty());
        EXPECT_FALSE(callbacks.fixedUpdate.Register(callback, &slots[CallbackArrayBase::kMaxCallback]));
        EXPECT_EQ(std::vector<std::string>{"Callback registration failed. Increase kMaxCallback."}, g_XRLog);
    }
    // Removal needs the same pair of function and data as registration. The refused pair never
    // entered the list, so the loop stops at the limit.
    for (int i = 0; i < CallbackArrayBase::kMaxCallback; ++i)
        callbacks.fixedUpdate.Unregister(callback, &slots[i]);
    EXPECT_EQ(0u, callbacks.fixedUpdate.GetCount());
}

// Takes the route of a plug-in: it finds the registry by its GUID among the plug-in interfaces and
// registers descriptors, which are checked against the enabled devices in the build settings.
TEST_F(XRTest, APluginsDescriptorIsTakenOnlyForAnEnabledDeviceAndReplacesItsNamesake)
{
    const PluginInterfaces* interfaces = GetPluginInterfaces();
    ASSERT_NE(nullptr, interfaces);
    // The lookup answers a general interface pointer, so the cast has to name the type that
    // belongs to this GUID; the compiler cannot notice a wrong pair.
    const auto* registry = reinterpret_cast<const IVeltoXRSubsystemRegistry*>(interfaces->FindInterface(&kXRSubsystemRegistryGUID));
    ASSERT_NE(nullptr, registry);
    // A reference and not a copy, so the size checks further down see what the registrations
    // change.
    const dynamic_array<XRSubsystemDescriptorRecord>& list = *GetXRSubsystemDescriptors();
    // The list is the process's: a repeated run of this test finds the two descriptors it took before,
    // which the same registrations replace.
    static bool s_RanBefore = false;
    ASSERT_EQ(s_RanBefore ? 2u : 0u, list.size());
    s_RanBefore = true;

    VeltoXRSubsystemDescriptor first = {"StereoDisplay", "first", nullptr};
    EXPECT_FALSE(registry->RegisterDescriptor(&first));  // no build settings yet
    BuildSettings* build = CreateObjectOfType<BuildSettings>();
    ASSERT_NE(nullptr, build);
    // The case differs on purpose from the ids registered below: "stereodisplay" must match
    // "StereoDisplay", and "Lens Viewer" must match "LENS VIEWER".
    build->GetEnabledVRDevices().push_back(core::string("stereodisplay"));
    build->GetEnabledVRDevices().push_back(core::string("Lens Viewer"));
    // The registry finds the build settings through this slot, so the enabled devices count only
    // from here on.
    SetManagerInSlot(kBuildSettingsSlot, build);

    int data = 0;
    // Shares its id with the first descriptor but differs in plug-in name and user data, so the
    // checks can tell which of the two is in the list.
    VeltoXRSubsystemDescriptor second = {"StereoDisplay", "second", &data};
    VeltoXRSubsystemDescriptor other = {"LENS VIEWER", "other", nullptr};
    VeltoXRSubsystemDescriptor unknown = {"MonoDisplay", "unknown", nullptr};
    VeltoXRSubsystemDescriptor unnamed = {nullptr, "unnamed", nullptr};
    EXPECT_TRUE(registry->RegisterDescriptor(&first));
    EXPECT_TRUE(registry->RegisterDescriptor(&other));
    EXPECT_TRUE(registry->RegisterDescriptor(&second));
    EXPECT_FALSE(registry->RegisterDescriptor(&unknown));
    EXPECT_FALSE(registry->RegisterDescriptor(&unnamed));
    ASSERT_EQ(2u, list.size());
    // The replacement goes to the end of the list: "StereoDisplay" was registered before "LENS
    // VIEWER", yet it stands behind it once its namesake has arrived. The ids keep the plug-in's
    // spelling, not that of the settings.
    EXPECT_STREQ("LENS VIEWER", list[0].id.c_str());
    EXPECT_STREQ("StereoDisplay", list[1].id.c_str());
    EXPECT_STREQ("second", list[1].pluginName.c_str());
    EXPECT_EQ(&data, list[1].userData);

    // The query goes through the engine's VR device slot.
    struct ActiveDevice : IVRDevice
    {
        bool GetActive() const override { return true; }
    } device;
    EXPECT_FALSE(registry->IsVRDeviceActive());
    SetIVRDevice(&device);
    EXPECT_TRUE(registry->IsVRDeviceActive());
    // The device is a local object, so the engine's slot must let go of it before the test
    // returns.
    SetIVRDevice(nullptr);

    // The slot is emptied before the object is deleted, so it does not point at freed memory. A
    // repeated run also needs it empty, because its first registration must again find no build
    // settings.
    SetManagerInSlot(kBuildSettingsSlot, nullptr);
    DeleteEngineObject(build);
}

// Looks at the order of ownership changes and render callbacks in one call list, first with an
// empty render list, then in threaded mode and last in the two modes that need no change of owner.
TEST_F(XRTest, UnderThreadedRenderingTheRenderListRunsWhileTheMainThreadOwnsTheDevice)
{
    XRRecordingDevice device;
    g_XRDevice = &device;
    SetGfxDeviceForTests(&device);
    // Device and threading mode are process-wide, so the mode found here is put back at the end.
    const GfxThreadingMode before = GetCurrentGfxThreadingMode();
    XREngineCallbacks& callbacks = GetXREngineCallbacks();

    // Nothing to run: the device is left alone.
    SetCurrentGfxThreadingMode(kGfxThreadingModeThreaded);
    XRFrameStarted();
    EXPECT_TRUE(device.calls.empty());

    (void)callbacks.beforeFrameStarted.Register(&XRRecordRenderOnDevice);
    XRFrameStarted();
    EXPECT_EQ((std::vector<std::string>{"AcquireThreadOwnership", "list 8 0", "ReleaseThreadOwnership"}), device.calls);
    for (GfxThreadingMode mode : {kGfxThreadingModeDirect, kGfxThreadingModeNonThreadedClient})
    {
        // Calls of the previous mode are dropped, so each comparison covers a single frame start.
        device.calls.clear();
        SetCurrentGfxThreadingMode(mode);
        XRFrameStarted();
        EXPECT_EQ(std::vector<std::string>{"list 8 0"}, device.calls) << int(mode);
    }
    // The callback goes first because it uses g_XRDevice unchecked; only then can the pointer be
    // cleared and the device go out of scope.
    callbacks.beforeFrameStarted.Unregister(&XRRecordRenderOnDevice);
    SetCurrentGfxThreadingMode(before);
    SetGfxDeviceForTests(nullptr);
    g_XRDevice = nullptr;
}

// The defaults must exist and give neutral answers, 0 or an empty name, even for null arguments to
// the camera provider. The second half checks how a manager ends the instances it holds.
TEST_F(XRTest, TheDefaultProvidersAndTheSubsystemManagerExistAndDoNothing)
{
    ASSERT_NE(nullptr, GetXRSubsystemManager());
    ASSERT_NE(nullptr, GetDefaultXRCameraProvider());
    ASSERT_NE(nullptr, GetDefaultXRExampleProvider());
    ASSERT_NE(nullptr, GetDefaultXRInputProvider());
    EXPECT_EQ(0u, GetDefaultXRCameraProvider()->GetFrameInfo(nullptr));
    EXPECT_EQ(0u, GetDefaultXRCameraProvider()->GetCameraImage(nullptr));
    EXPECT_STREQ("", GetDefaultXRExampleProvider()->GetName());
    // This state has not been laid out and so has no features, yet the answer is 0, the value the
    // state's setters use for success.
    XRInputDeviceState state;
    EXPECT_EQ(0u, GetDefaultXRInputProvider()->UpdateDeviceState(0, &state));

    // A live instance is shut down and destroyed with the manager.
    static std::vector<std::string> events;
    // The record is static because a local class cannot use the function's automatic variables, so
    // entries from an earlier run in the same process have to be cleared.
    events.clear();
    struct Instance : IXRSubsystemInstance
    {
        void Shutdown() override { events.push_back("shutdown"); }
        ~Instance() override { events.push_back("destroyed"); }
    };
    // A manager of the test's own leaves the engine's one alone. It takes over the instance pushed
    // into it: deleting the manager also deletes the instance, so the test must not.
    XRSubsystemManager* manager = VELTO_NEW(XRSubsystemManager, kMemVR);
    manager->instances.push_back(VELTO_NEW(Instance, kMemVR));
    VELTO_DELETE(manager, kMemVR);
    // The order matters: Shutdown is virtual and has to run while the instance is still whole,
    // before its destructor.
    EXPECT_EQ((std::vector<std::string>{"shutdown", "destroyed"}), events);
}
