#pragma once
// The XR input layer: the interfaces through which an input provider describes its devices and
// writes their current values, the registry of input subsystems (one per provider) with their
// devices, and the listener that tracks devices by role. Providers may queue connection events from
// any thread; everything else runs on the main thread, where the queued events are applied once per
// XR update and once per frame start. No provider exists in this player.
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class AtomicQueue;

enum
{
    kXRInputNameLimit = 128,  // names are shorter than this many bytes
    kXRInputRoleCount = 4,
    kXRInputUsageCount = 7,
    kXRInputUsagePose = 5,  // the usage whose first feature the tracking slots remember
    kXRInputConnected = 0,
    kXRInputDisconnected = 1,
};

// The value size of a feature type: 0 -> 1 byte, 1 -> 4, 2 -> 8, 3 -> 12, 4 -> 16, 5 -> 28, any other
// type 0.
uint32_t XRInputFeatureValueSize(int32_t featureType);

// What a provider calls while describing a device. Answers 0 when accepted, 1 (or the feature
// index -1 as unsigned) when refused with a log line naming the problem.
class IVeltoXRInputDeviceDefinition
{
public:
    virtual uint32_t SetName(const char* name) = 0;
    virtual uint32_t SetRole(uint32_t role) = 0;
    // The new feature's index.
    virtual uint32_t AddFeature(const char* name, uint32_t usageHint, int32_t featureType) = 0;

protected:
    ~IVeltoXRInputDeviceDefinition() = default;
};

// What a provider calls to write a device's current values: each writes a value of one size into
// its feature; 0 on success, 1 when the index is out of range or the feature's size differs.
class IVeltoXRInputDeviceState
{
public:
    virtual uint32_t SetBinaryValue(uint32_t featureIndex, const uint8_t* value) = 0;        // 1 byte
    virtual uint32_t SetDiscreteValue(uint32_t featureIndex, const uint32_t* value) = 0;     // 4 bytes
    virtual uint32_t SetAxis2DValue(uint32_t featureIndex, const float* value) = 0;          // 8 bytes
    virtual uint32_t SetAxis3DValue(uint32_t featureIndex, const float* value) = 0;          // 12 bytes
    virtual uint32_t SetRotationValue(uint32_t featureIndex, const float* value) = 0;        // 16 bytes
    virtual uint32_t SetPoseValue(uint32_t featureIndex, const float* value) = 0;            // 28 bytes

protected:
    ~IVeltoXRInputDeviceState() = default;
};

// What the registry calls of a provider.
class IVeltoXRInputProvider
{
public:
    virtual void DescribeDevice(uint32_t providerDeviceId, IVeltoXRInputDeviceDefinition* definition) = 0;
    virtual uint32_t UpdateDeviceState(uint32_t providerDeviceId, IVeltoXRInputDeviceState* state) = 0;
    virtual ~IVeltoXRInputProvider() = default;
};

struct XRInputFeature
{
    core::string name;
    uint32_t usageHint = uint32_t(-1);
    int32_t featureType = -1;
};

class XRInputDeviceDefinition : public IVeltoXRInputDeviceDefinition
{
public:
    XRInputDeviceDefinition();
    uint32_t SetName(const char* name) override;
    uint32_t SetRole(uint32_t role) override;
    uint32_t AddFeature(const char* name, uint32_t usageHint, int32_t featureType) override;

    core::string name;
    int32_t role = -1;
    // (subsystem index << 32) | provider device id.
    uint64_t deviceId = 0;
    dynamic_array<XRInputFeature> features;
};

class XRInputDeviceState : public IVeltoXRInputDeviceState
{
public:
    XRInputDeviceState() = default;
    ~XRInputDeviceState();
    XRInputDeviceState(const XRInputDeviceState&) = delete;
    XRInputDeviceState& operator=(const XRInputDeviceState&) = delete;

    // Offsets as the running sum of the features' value sizes; a zeroed buffer of their total.
    void Layout(const dynamic_array<XRInputFeature>& features);
    // The size of feature index (0 when out of range).
    uint32_t FeatureSize(uint32_t featureIndex) const;

    uint32_t SetBinaryValue(uint32_t featureIndex, const uint8_t* value) override;
    uint32_t SetDiscreteValue(uint32_t featureIndex, const uint32_t* value) override;
    uint32_t SetAxis2DValue(uint32_t featureIndex, const float* value) override;
    uint32_t SetAxis3DValue(uint32_t featureIndex, const float* value) override;
    uint32_t SetRotationValue(uint32_t featureIndex, const float* value) override;
    uint32_t SetPoseValue(uint32_t featureIndex, const float* value) override;

    int32_t featureCount = 0;
    dynamic_array<uint32_t> offsets;
    uint8_t* buffer = nullptr;  // 16-byte aligned, label "VR"
    uint32_t bufferSize = 0;

private:
    uint32_t Write(uint32_t featureIndex, const void* value, uint32_t size);
};

struct XRInputDevice
{
    XRInputDeviceDefinition definition;
    XRInputDeviceState state;
};

// The input subsystem of one provider, with its devices in connection order.
class XRInputSubsystem
{
public:
    XRInputSubsystem(IVeltoXRInputProvider* provider, int32_t index);
    ~XRInputSubsystem();
    XRInputSubsystem(const XRInputSubsystem&) = delete;
    XRInputSubsystem& operator=(const XRInputSubsystem&) = delete;

    // Any thread: queues a connection event (kind 0 connected, 1 disconnected).
    void QueueConnectionEvent(uint32_t providerDeviceId, int32_t kind);
    // Main thread: applies the queued events, then asks the provider for every device's state.
    void Process();

    // A device with that provider id already present is kept as it is.
    void AddDevice(uint32_t providerDeviceId);
    void RemoveDevice(uint32_t providerDeviceId);
    XRInputDevice* FindDevice(uint32_t providerDeviceId) const;

    IVeltoXRInputProvider* GetProvider() const { return m_Provider; }
    int32_t GetIndex() const { return m_Index; }
    const dynamic_array<XRInputDevice*>& GetDevices() const { return m_Devices; }

private:
    IVeltoXRInputProvider* m_Provider;
    int32_t m_Index;
    dynamic_array<XRInputDevice*> m_Devices;
    AtomicQueue* m_PendingEvents;
    AtomicQueue* m_FreeEvents;
};

class IXRInputSubsystemListener
{
public:
    virtual ~IXRInputSubsystemListener() = default;
    virtual void OnDeviceConnected(XRInputDevice& device) = 0;
    virtual void OnDeviceDisconnected(XRInputDevice& device) = 0;
};

class XRInputManager
{
public:
    XRInputManager();
    ~XRInputManager();
    XRInputManager(const XRInputManager&) = delete;
    XRInputManager& operator=(const XRInputManager&) = delete;

    void AddListener(IXRInputSubsystemListener* listener);
    void RemoveListener(IXRInputSubsystemListener* listener);
    // The subsystem by the high 32 bits, then the device by the low 32 bits; null when either is absent.
    XRInputDevice* FindDevice(uint64_t deviceId) const;
    void NotifyDeviceConnected(XRInputDevice& device);
    void NotifyDeviceDisconnected(XRInputDevice& device);

    // A subsystem for the provider at the next index (the provider stays the caller's), and its
    // removal: the entry becomes null and its devices are disconnected.
    XRInputSubsystem* AddSubsystem(IVeltoXRInputProvider* provider);
    void RemoveSubsystem(int32_t index);

    const dynamic_array<XRInputSubsystem*>& GetSubsystems() const { return m_Subsystems; }
    const dynamic_array<uint64_t>& GetConnectedDeviceIds() const { return m_ConnectedDeviceIds; }
    const dynamic_array<IXRInputSubsystemListener*>& GetListeners() const { return m_Listeners; }

private:
    dynamic_array<XRInputSubsystem*> m_Subsystems;
    dynamic_array<uint64_t> m_ConnectedDeviceIds;
    dynamic_array<IXRInputSubsystemListener*> m_Listeners;
};

// The process's manager (made at runtime initialisation; null outside it).
XRInputManager* GetXRInputManager();
// Every non-null subsystem in index order: its queued events, then its devices' states.
void ProcessXRInputSubsystems();

// Devices tracked by role: six slots, each the device, the feature and the device's first
// pose-usage feature (all -1 for none).
class XRInputTracking : public IXRInputSubsystemListener
{
public:
    struct Slot
    {
        int64_t deviceId;
        int32_t featureIndex;
        int32_t poseFeatureIndex;
    };
    enum { kSlotCount = 6 };

    // Registers with the manager and tracks the devices already connected.
    explicit XRInputTracking(XRInputManager& manager);
    ~XRInputTracking() override;
    void OnDeviceConnected(XRInputDevice& device) override;
    void OnDeviceDisconnected(XRInputDevice& device) override;

    const Slot& GetSlot(int slot) const { return m_Slots[slot]; }

private:
    XRInputManager& m_Manager;
    Slot m_Slots[kSlotCount];
};

// The process's tracking listener (made at runtime initialisation; null outside it).
XRInputTracking* GetXRInputTracking();
