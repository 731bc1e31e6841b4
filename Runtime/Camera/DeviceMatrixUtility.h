#pragma once
// Small operations on the graphics device's matrices used by draws outside a camera's own set-up
// (blits, shadow maps, GUI, text, cubemap faces): pixel-exact and unit orthographic projections,
// scopes that save and restore the device's matrices, the built-in camera clip planes, and a scope
// that suspends single-pass stereo.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/Rectf.h"

class GfxDevice;

// Projection = orthographic (x, x + width, y, y + height, -1, 100); with setView, view = identity.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setView);
// Projection = orthographic (0, 1, 0, 1, near, far); view = identity.
void LoadFullScreenOrthoMatrix(float nearValue, float farValue);
void LoadFullScreenOrthoMatrix(GfxDevice& device, float nearValue, float farValue);
// Viewport = the display's screen rectangle, rounded; then the pixel matrix of it with an identity view.
void SetupPixelCorrectCoordinates(int display = 0);
void SetupPixelCorrectCoordinates(GfxDevice& device, int display);
// The rounded rectangle becomes the device viewport.
void SetViewportFromRect(GfxDevice& device, const Rectf& rect);
// The built-in "velto_CameraWorldClipPlanes" from the device's projection x view.
void UpdateDeviceCameraClipPlanes(GfxDevice& device);

class DeviceMVPMatricesState
{
public:
    explicit DeviceMVPMatricesState(GfxDevice& device);
    ~DeviceMVPMatricesState();
    DeviceMVPMatricesState(const DeviceMVPMatricesState&) = delete;
    DeviceMVPMatricesState& operator=(const DeviceMVPMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

class DeviceViewProjectionMatricesState
{
public:
    explicit DeviceViewProjectionMatricesState(GfxDevice& device);
    ~DeviceViewProjectionMatricesState();
    DeviceViewProjectionMatricesState(const DeviceViewProjectionMatricesState&) = delete;
    DeviceViewProjectionMatricesState& operator=(const DeviceViewProjectionMatricesState&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

class SinglePassStereoSuspendScope
{
public:
    explicit SinglePassStereoSuspendScope(GfxDevice& device);
    ~SinglePassStereoSuspendScope();
    SinglePassStereoSuspendScope(const SinglePassStereoSuspendScope&) = delete;
    SinglePassStereoSuspendScope& operator=(const SinglePassStereoSuspendScope&) = delete;

private:
    GfxDevice& m_Device;
    bool m_Suspended;
};
