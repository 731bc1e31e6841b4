#pragma once
// What the core sees of a VR device (its slot: GetIVRDevice, null without one): whether it is
// active, and the facts the analytics client reports about it (name, model, display and play-area
// values). A device that lacks a fact leaves the default answer: empty, zero, no points, -1.
// No module of this system fills the slot on this platform; tests set a double.
#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

struct VRDeviceVector3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

class IVRDevice
{
public:
    virtual ~IVRDevice() = default;
    virtual bool GetActive() const = 0;

    virtual const char* GetDeviceName() const { return ""; }
    virtual const char* GetDeviceModel() const { return ""; }
    virtual float GetRefreshRate() const { return 0.0f; }
    virtual VRDeviceVector3 GetPlayAreaDimension() const { return VRDeviceVector3(); }
    virtual VRDeviceVector3 GetTrackedAreaDimension() const { return VRDeviceVector3(); }
    // The boundary points, replacing the list's content.
    virtual void GetPlayAreaGeometry(dynamic_array<VRDeviceVector3>& points) const { points.clear(); }
    virtual void GetTrackedAreaGeometry(dynamic_array<VRDeviceVector3>& points) const { points.clear(); }
    virtual float GetRenderScale() const { return 0.0f; }
    virtual float GetFieldOfView() const { return 0.0f; }
    virtual float GetUserIPD() const { return 0.0f; }
    virtual int32_t GetMirrorMode() const { return -1; }
};
