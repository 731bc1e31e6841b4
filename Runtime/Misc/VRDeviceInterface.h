#pragma once
// What the core sees of a VR device (its slot: GetIVRDevice, null without one): whether it is active.
// No module of this system fills the slot on this platform; tests set a double.
class IVRDevice
{
public:
    virtual ~IVRDevice() = default;
    virtual bool GetActive() const = 0;
};
