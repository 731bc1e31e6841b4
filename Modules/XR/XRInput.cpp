/*
 * Keeps the input devices that XR providers report, stores their feature values and assigns
 * devices to tracking slots. A provider's connection events wait in its subsystem's queue until
 * ProcessXRInputSubsystems, called from the engine's update and frame-started lists, turns them
 * into added or removed devices and then asks the provider for new state. Device changes pass
 * through the manager, which records the connected ids and tells its listeners, the tracking
 * object among them. A device id holds the subsystem's index in its high 32 bits and the
 * provider's own id in the low 32. Tracking keeps a reference to the manager, so the manager must
 * outlive it.
 */
#include "Modules/XR/XRInput.h"

#include <cstring>
#include <iterator>

#include "Modules/XR/XREngineCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // The mode of the provider-facing messages: logged without a source file.
    const int kXRInputLogMode = 0x40200;

    void XRInputLog(const char* message)
    {
        LogEntry entry;
        entry.message = message;
        entry.file = "";
        entry.mode = kXRInputLogMode;
        PostLogEntry(entry);
    }

    // The limit includes the terminator, so the longest accepted name is one character shorter.
    // strnlen stops at the limit, which bounds the read for an unterminated name; an empty name
    // passes.
    bool XRInputNameValid(const char* name) { return name != nullptr && strnlen(name, kXRInputNameLimit) < size_t(kXRInputNameLimit); }

    // Which slot a device of a role takes with its first feature of a usage; later rows win.
    struct XRTrackingRow
    {
        int32_t role;
        uint32_t usage;
        int slot;
    };
    // For example, a role 1 device with features of usages 4 and 6 matches two rows for slot 2,
    // and the usage 6 feature stays because its row comes later.
    const XRTrackingRow kXRTrackingRows[] = {{1, 2, 0}, {1, 3, 1}, {1, 4, 2}, {1, 6, 2}, {1, 1, 3}, {2, 1, 4}, {3, 1, 5}, {0, 0, 0}};

    // Searches in the order the provider added the features and gives the index of the first
    // match, or -1 when the usage is absent or out of range.
    int32_t XRFirstFeatureWithUsage(const XRInputDevice& device, uint32_t usage)
    {
        if (usage >= uint32_t(kXRInputUsageCount))
            return -1;
        const dynamic_array<XRInputFeature>& features = device.definition.features;
        for (size_t i = 0; i < features.size(); ++i)
            if (features[i].usageHint == usage)
                return int32_t(i);
        return -1;
    }

    XRInputManager* s_XRInputManager = nullptr;
    XRInputTracking* s_XRInputTracking = nullptr;

    void XRInputManagerInitialize(void*)
    {
        if (s_XRInputManager == nullptr)
            s_XRInputManager = VELTO_NEW(XRInputManager, kMemVR);
    }
    void XRInputManagerCleanup(void*)
    {
        if (s_XRInputManager != nullptr)
            VELTO_DELETE(s_XRInputManager, kMemVR);
        s_XRInputManager = nullptr;
    }
    void XRInputTrackingInitialize(void*)
    {
        // Tracking cannot exist without a manager to listen to, so it stays null if the manager
        // was not made.
        if (s_XRInputTracking == nullptr && s_XRInputManager != nullptr)
            s_XRInputTracking = VELTO_NEW(XRInputTracking, kMemVR, *s_XRInputManager);
    }
    void XRInputTrackingCleanup(void*)
    {
        if (s_XRInputTracking != nullptr)
            VELTO_DELETE(s_XRInputTracking, kMemVR);
        s_XRInputTracking = nullptr;
    }

    // After the engine callbacks (-100), before the other XR objects (0).
    RegisterRuntimeInitializeAndCleanup s_XRInputManagerRegistration(&XRInputManagerInitialize, &XRInputManagerCleanup, -1);
    RegisterRuntimeInitializeAndCleanup s_XRInputTrackingRegistration(&XRInputTrackingInitialize, &XRInputTrackingCleanup, 0);
}

uint32_t XRInputFeatureValueSize(int32_t featureType)
{
    // Indexed by feature type, in bytes; these are the same sizes the state setters pass to Write.
    // Other types give 0, so Layout reserves no room for them.
    static const uint32_t kSizes[] = {1, 4, 8, 12, 16, 28};
    return featureType >= 0 && featureType < int32_t(std::size(kSizes)) ? kSizes[featureType] : 0;
}

// ---- Definitions ----------------------------------------------------------------------------------

XRInputDeviceDefinition::XRInputDeviceDefinition() : features(kMemVR) {}

// Returns 0 on success and 1 on refusal, as SetRole does; a refused value leaves the earlier one
// in place.
uint32_t XRInputDeviceDefinition::SetName(const char* deviceName)
{
    if (!XRInputNameValid(deviceName))
    {
        XRInputLog("XRInput Plugin SDK: XRInputDeviceDefinition::SetName Failed. deviceName was invalid.");
        return 1;
    }
    name = deviceName;
    return 0;
}

uint32_t XRInputDeviceDefinition::SetRole(uint32_t deviceRole)
{
    if (deviceRole >= uint32_t(kXRInputRoleCount))
    {
        XRInputLog("XRInput Plugin SDK: XRInputDeviceDefinition::SetRole Failed. deviceRole was out of range. See VeltoXRInputDeviceRole.");
        return 1;
    }
    role = int32_t(deviceRole);
    return 0;
}

// The checks come before the list grows, so a refused feature leaves no entry behind. The result
// is the index to pass to the state setters later: the third feature added gets 2. The failure
// value, uint32_t(-1), lies beyond the feature count, and Write refuses it.
uint32_t XRInputDeviceDefinition::AddFeature(const char* featureName, uint32_t usageHint, int32_t featureType)
{
    if (featureType == -1)
    {
        XRInputLog("XRInput Plugin SDK: XRInputDeviceDefinition::AddFeature Failed.  featureType was out of range. See VeltoXRInputFeatureType.");
        return uint32_t(-1);
    }
    if (!XRInputNameValid(featureName))
    {
        XRInputLog("XRInput Plugin SDK: XRInputDeviceDefinition::AddFeature Failed. The name was invalid.");
        return uint32_t(-1);
    }
    if (usageHint >= uint32_t(kXRInputUsageCount))
    {
        XRInputLog("XRInput Plugin SDK: XRInputDeviceDefinition::AddFeature Failed. usageHint was out of range. See VeltoXRInputFeatureUsage.");
        return uint32_t(-1);
    }
    XRInputFeature& feature = features.emplace_back();
    feature.name = featureName;
    feature.usageHint = usageHint;
    feature.featureType = featureType;
    return uint32_t(features.size() - 1);
}

// ---- State ----------------------------------------------------------------------------------------

XRInputDeviceState::~XRInputDeviceState()
{
    if (buffer != nullptr)
        VELTO_FREE(kMemVR, buffer);
}

// Packs the values in feature order without padding. Types 0, 1 and 5 take 1, 4 and 28 bytes,
// giving offsets 0, 1 and 5 and a total of 33. Calling it again discards the stored values.
void XRInputDeviceState::Layout(const dynamic_array<XRInputFeature>& features)
{
    offsets.set_memory_label(kMemVR);
    offsets.clear();
    uint32_t total = 0;
    for (const XRInputFeature& feature : features)
    {
        offsets.push_back(total);
        total += XRInputFeatureValueSize(feature.featureType);
    }
    featureCount = int32_t(features.size());
    if (buffer != nullptr)
        VELTO_FREE(kMemVR, buffer);
    buffer = total != 0 ? static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemVR, total, 16)) : nullptr;
    // Features read as zero until the provider first writes them.
    if (buffer != nullptr)
        std::memset(buffer, 0, total);
    bufferSize = buffer != nullptr ? total : 0;
}

uint32_t XRInputDeviceState::FeatureSize(uint32_t featureIndex) const
{
    if (featureIndex >= uint32_t(featureCount) || featureIndex >= offsets.size())
        return 0;
    // A size is the distance to the next offset, or to the end of the buffer for the last feature.
    // With offsets 0, 1 and 5 in 33 bytes, feature 1 has 5 - 1 = 4 bytes and feature 2 has 33 - 5
    // = 28.
    const uint32_t end = featureIndex + 1 < offsets.size() ? offsets[featureIndex + 1] : bufferSize;
    return end - offsets[featureIndex];
}

uint32_t XRInputDeviceState::Write(uint32_t featureIndex, const void* value, uint32_t size)
{
    // The size must match exactly, which is how a setter of the wrong type is caught:
    // SetAxis2DValue passes 8, so a 12-byte feature refuses it and keeps its value.
    if (featureIndex >= uint32_t(featureCount) || FeatureSize(featureIndex) != size || value == nullptr || buffer == nullptr)
        return 1;
    // Packed offsets need not be aligned for the value's type, so the bytes are copied instead of
    // assigned through a typed pointer.
    std::memcpy(buffer + offsets[featureIndex], value, size);
    return 0;
}

uint32_t XRInputDeviceState::SetBinaryValue(uint32_t featureIndex, const uint8_t* value) { return Write(featureIndex, value, 1); }
uint32_t XRInputDeviceState::SetDiscreteValue(uint32_t featureIndex, const uint32_t* value) { return Write(featureIndex, value, 4); }
uint32_t XRInputDeviceState::SetAxis2DValue(uint32_t featureIndex, const float* value) { return Write(featureIndex, value, 8); }
uint32_t XRInputDeviceState::SetAxis3DValue(uint32_t featureIndex, const float* value) { return Write(featureIndex, value, 12); }
uint32_t XRInputDeviceState::SetRotationValue(uint32_t featureIndex, const float* value) { return Write(featureIndex, value, 16); }
uint32_t XRInputDeviceState::SetPoseValue(uint32_t featureIndex, const float* value) { return Write(featureIndex, value, 28); }

// ---- Subsystems -----------------------------------------------------------------------------------

XRInputSubsystem::XRInputSubsystem(IVeltoXRInputProvider* provider, int32_t index)
    : m_Provider(provider), m_Index(index), m_Devices(kMemVR), m_PendingEvents(CreateAtomicQueue(kMemVR)), m_FreeEvents(CreateAtomicQueue(kMemVR))
{
}

XRInputSubsystem::~XRInputSubsystem()
{
    // Devices go through RemoveDevice so that listeners hear of each one before it is freed.
    while (!m_Devices.empty())
        RemoveDevice(uint32_t(m_Devices.back()->definition.deviceId));
    for (AtomicQueue* queue : {m_PendingEvents, m_FreeEvents})
    {
        // Events still pending are dropped unprocessed; their nodes are freed like the spare ones.
        while (AtomicNode* node = queue->Dequeue())
            VELTO_FREE(kMemVR, node);
        DestroyAtomicQueue(queue, kMemVR);
    }
}

// Only records the event; the device list changes later, in Process. Nodes circulate between the
// two queues, so memory is allocated only when no spare node is available. If that allocation
// fails, the event is lost.
void XRInputSubsystem::QueueConnectionEvent(uint32_t providerDeviceId, int32_t kind)
{
    AtomicNode* node = m_FreeEvents->Dequeue();
    if (node == nullptr)
        node = static_cast<AtomicNode*>(VELTO_MALLOC_ALIGNED(kMemVR, sizeof(AtomicNode), 16));
    if (node == nullptr)
        return;
    // The id and the kind travel as pointer-sized integers and are never dereferenced.
    node->SetData(0, reinterpret_cast<void*>(uintptr_t(providerDeviceId)));
    node->SetData(1, reinterpret_cast<void*>(intptr_t(kind)));
    m_PendingEvents->Enqueue(node);
}

void XRInputSubsystem::Process()
{
    // Events are handled before the state updates, so a device that connects here gets its first
    // state in the same call.
    while (AtomicNode* node = m_PendingEvents->Dequeue())
    {
        const uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(node->Data(0)));
        const intptr_t kind = reinterpret_cast<intptr_t>(node->Data(1));
        if (kind == kXRInputDisconnected)
            RemoveDevice(id);
        else if (kind == kXRInputConnected)
            AddDevice(id);
        // The node is recycled only after both values have been read, since QueueConnectionEvent
        // may refill it at once. An event of an unknown kind changes nothing, but its node still
        // returns.
        m_FreeEvents->Enqueue(node);
    }
    // Indexing each time: a provider's update never changes the list, but it costs nothing to be safe.
    for (size_t i = 0; i < m_Devices.size(); ++i)
    {
        XRInputDevice* device = m_Devices[i];
        (void)m_Provider->UpdateDeviceState(uint32_t(device->definition.deviceId), &device->state);
    }
}

XRInputDevice* XRInputSubsystem::FindDevice(uint32_t providerDeviceId) const
{
    // Comparing the low half is enough, because the devices of one subsystem share the high half.
    for (XRInputDevice* device : m_Devices)
        if (uint32_t(device->definition.deviceId) == providerDeviceId)
            return device;
    return nullptr;
}

void XRInputSubsystem::AddDevice(uint32_t providerDeviceId)
{
    // A repeated connection event leaves the existing device and its state untouched.
    if (FindDevice(providerDeviceId) != nullptr)
        return;
    XRInputDevice* device = VELTO_NEW(XRInputDevice, kMemVR);
    if (device == nullptr)
        return;
    // Subsystem 2 and provider id 5 give 0x0000000200000005. The index is widened before the
    // shift, which would otherwise exceed a 32-bit value.
    device->definition.deviceId = (uint64_t(uint32_t(m_Index)) << 32) | providerDeviceId;
    // The provider fills the definition through SetName, SetRole and AddFeature.
    m_Provider->DescribeDevice(providerDeviceId, &device->definition);
    // Must follow DescribeDevice, because the offsets are computed from the features it added.
    device->state.Layout(device->definition.features);
    // The device joins the list before the notification, so a listener can already find it by id.
    m_Devices.push_back(device);
    if (s_XRInputManager != nullptr)
        s_XRInputManager->NotifyDeviceConnected(*device);
}

void XRInputSubsystem::RemoveDevice(uint32_t providerDeviceId)
{
    for (size_t i = 0; i < m_Devices.size(); ++i)
    {
        XRInputDevice* device = m_Devices[i];
        if (uint32_t(device->definition.deviceId) != providerDeviceId)
            continue;
        // Listeners get the device while it is still alive and must drop any pointer to it before
        // returning, as it is deleted just below. When the whole subsystem is being removed, the
        // manager's FindDevice already returns null, so they should use the reference they are
        // given.
        if (s_XRInputManager != nullptr)
            s_XRInputManager->NotifyDeviceDisconnected(*device);
        m_Devices.erase(m_Devices.begin() + i);
        VELTO_DELETE(device, kMemVR);
        return;
    }
}

// ---- The manager ----------------------------------------------------------------------------------

XRInputManager::XRInputManager() : m_Subsystems(kMemVR), m_ConnectedDeviceIds(kMemVR), m_Listeners(kMemVR)
{
    XREngineCallbacks& callbacks = GetXREngineCallbacks();
    // Registered in two lists, so input is processed in the XR update step and again at frame
    // start.
    if (!callbacks.update.IsRegistered(&ProcessXRInputSubsystems))
        (void)callbacks.update.Register(&ProcessXRInputSubsystems);
    if (!callbacks.frameStarted.IsRegistered(&ProcessXRInputSubsystems))
        (void)callbacks.frameStarted.Register(&ProcessXRInputSubsystems);
}

XRInputManager::~XRInputManager()
{
    // RemoveSubsystem nulls entries without erasing them, so the size stays fixed and the loop
    // reaches each one.
    for (size_t i = 0; i < m_Subsystems.size(); ++i)
        RemoveSubsystem(int32_t(i));
    // Asks for the object only if it exists; GetXREngineCallbacks could create a new one during
    // shutdown.
    if (XREngineCallbacks* callbacks = GetXREngineCallbacksIfCreated())
    {
        callbacks->update.Unregister(&ProcessXRInputSubsystems);
        callbacks->frameStarted.Unregister(&ProcessXRInputSubsystems);
    }
}

// A listener already present is not added again, so it hears each change once. The manager does
// not own listeners; they must remove themselves before they are destroyed.
void XRInputManager::AddListener(IXRInputSubsystemListener* listener)
{
    for (IXRInputSubsystemListener* present : m_Listeners)
        if (present == listener)
            return;
    m_Listeners.push_back(listener);
}

void XRInputManager::RemoveListener(IXRInputSubsystemListener* listener)
{
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        if (m_Listeners[i] == listener)
        {
            m_Listeners.erase(m_Listeners.begin() + i);
            return;
        }
}

XRInputDevice* XRInputManager::FindDevice(uint64_t deviceId) const
{
    // Splits the id built in AddDevice: 0x0000000200000005 asks subsystem 2 for its device 5. An
    // index past the end or a removed subsystem gives null.
    const uint64_t index = deviceId >> 32;
    if (index >= m_Subsystems.size() || m_Subsystems[index] == nullptr)
        return nullptr;
    return m_Subsystems[index]->FindDevice(uint32_t(deviceId));
}

void XRInputManager::NotifyDeviceConnected(XRInputDevice& device)
{
    bool present = false;
    for (uint64_t id : m_ConnectedDeviceIds)
        present = present || id == device.definition.deviceId;
    // The id is recorded once, but listeners are told even if it was already there.
    if (!present)
        m_ConnectedDeviceIds.push_back(device.definition.deviceId);
    // The size is read again on each pass, so a listener added during these calls is told as well.
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->OnDeviceConnected(device);
}

void XRInputManager::NotifyDeviceDisconnected(XRInputDevice& device)
{
    for (size_t i = 0; i < m_ConnectedDeviceIds.size(); ++i)
    {
        if (m_ConnectedDeviceIds[i] != device.definition.deviceId)
            continue;
        // Only a recorded id is announced, and it stays in the connected list until the listeners
        // have returned.
        for (size_t k = 0; k < m_Listeners.size(); ++k)
            m_Listeners[k]->OnDeviceDisconnected(device);
        m_ConnectedDeviceIds.erase(m_ConnectedDeviceIds.begin() + i);
        return;
    }
}

XRInputSubsystem* XRInputManager::AddSubsystem(IVeltoXRInputProvider* provider)
{
    if (provider == nullptr)
        return nullptr;
    // The index is the position the subsystem is about to take. Since entries are never erased,
    // indices are not reused: with two added and the first removed, the next one gets 2.
    XRInputSubsystem* subsystem = VELTO_NEW(XRInputSubsystem, kMemVR, provider, int32_t(m_Subsystems.size()));
    if (subsystem != nullptr)
        m_Subsystems.push_back(subsystem);
    return subsystem;
}

void XRInputManager::RemoveSubsystem(int32_t index)
{
    if (index < 0 || size_t(index) >= m_Subsystems.size() || m_Subsystems[index] == nullptr)
        return;
    XRInputSubsystem* subsystem = m_Subsystems[index];
    // The entry stays (as null) so that the other subsystems keep their indices and device ids.
    m_Subsystems[index] = nullptr;
    // The subsystem's devices leave through the manager's notifications while it is destroyed:
    // device lookups no longer reach it.
    VELTO_DELETE(subsystem, kMemVR);
}

XRInputManager* GetXRInputManager() { return s_XRInputManager; }

void ProcessXRInputSubsystems()
{
    if (s_XRInputManager == nullptr)
        return;
    const dynamic_array<XRInputSubsystem*>& subsystems = s_XRInputManager->GetSubsystems();
    // Removed subsystems leave null entries, which are skipped.
    for (size_t i = 0; i < subsystems.size(); ++i)
        if (subsystems[i] != nullptr)
            subsystems[i]->Process();
}

// ---- Tracking -------------------------------------------------------------------------------------

XRInputTracking::XRInputTracking(XRInputManager& manager) : m_Manager(manager)
{
    m_Manager.AddListener(this);
    // Filling each byte with 0xFF makes the signed fields -1, the same empty slot that
    // OnDeviceDisconnected writes. This must precede the loop below, or it would wipe the slots
    // just filled.
    std::memset(m_Slots, 0xFF, sizeof(m_Slots));
    const dynamic_array<uint64_t>& connected = m_Manager.GetConnectedDeviceIds();
    // Devices that connected before this object existed sent their notices without it, so they are
    // replayed here.
    for (size_t i = 0; i < connected.size(); ++i)
        if (XRInputDevice* device = m_Manager.FindDevice(connected[i]))
            OnDeviceConnected(*device);
}

// The manager holds a plain pointer to this object and would otherwise call it after its
// destruction.
XRInputTracking::~XRInputTracking() { m_Manager.RemoveListener(this); }

// One device can fill several slots, and a newly connected device replaces an earlier holder of
// the same slot. A row whose usage the device lacks leaves its slot unchanged.
void XRInputTracking::OnDeviceConnected(XRInputDevice& device)
{
    for (const XRTrackingRow& row : kXRTrackingRows)
    {
        if (row.role != device.definition.role)
            continue;
        const int32_t feature = XRFirstFeatureWithUsage(device, row.usage);
        if (feature < 0)
            continue;
        // The last value is the device's first pose feature, or -1 if it has none; the slot is
        // taken either way.
        m_Slots[row.slot] = Slot{int64_t(device.definition.deviceId), feature, XRFirstFeatureWithUsage(device, kXRInputUsagePose)};
    }
}

void XRInputTracking::OnDeviceDisconnected(XRInputDevice& device)
{
    // A device may hold more than one slot, so all are checked. A cleared slot stays empty until a
    // matching device connects; devices already connected are not searched for a replacement.
    for (Slot& slot : m_Slots)
        if (slot.deviceId == int64_t(device.definition.deviceId))
            slot = Slot{-1, -1, -1};
}

XRInputTracking* GetXRInputTracking() { return s_XRInputTracking; }
