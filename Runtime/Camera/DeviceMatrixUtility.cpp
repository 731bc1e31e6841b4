/*
 * Loads projection, view and viewport state straight into the graphics device for draws that bring
 * no camera set-up. The free functions overwrite the device's matrices without keeping a copy, so
 * a caller that needs the old ones back wraps them in a matrix scope. Those scopes copy the
 * matrices on construction and write them back on destruction, then recompute the clip planes. The
 * stereo scope follows the same pattern for a mode instead of matrices.
 */
#include "Runtime/Camera/DeviceMatrixUtility.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setView)
{
    Matrix4x4f projection;
    // A rect at (10, 20) sized 100 by 50 spans x from 10 to 110 and y from 20 to 70, so one unit
    // is one pixel in a viewport of that size.
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    if (setView)
        device.SetViewMatrix(Matrix4x4f::identity);
}

void LoadFullScreenOrthoMatrix(GfxDevice& device, float nearValue, float farValue)
{
    Matrix4x4f projection;
    projection.SetOrtho(0, 1, 0, 1, nearValue, farValue);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}

void LoadFullScreenOrthoMatrix(float nearValue, float farValue) { LoadFullScreenOrthoMatrix(GetGfxDevice(), nearValue, farValue); }

void SetViewportFromRect(GfxDevice& device, const Rectf& rect) { device.SetViewport(RoundRectfToRectInt(rect)); }

void SetupPixelCorrectCoordinates(int display) { SetupPixelCorrectCoordinates(GetGfxDevice(), display); }

void SetupPixelCorrectCoordinates(GfxDevice& device, int display)
{
    int width = 0, height = 0;
    const CameraServices& services = GetCameraServices();
    if (services.getScreenSize)
        services.getScreenSize(display, width, height);
    const RectInt viewport = RoundRectfToRectInt(Rectf(0, 0, float(width), float(height)));
    device.SetViewport(viewport);
    // Built from the rounded viewport, so that matrix and viewport agree.
    LoadPixelMatrix(Rectf(float(viewport.x), float(viewport.y), float(viewport.width), float(viewport.height)), device, true);
}

void UpdateDeviceCameraClipPlanes(GfxDevice& device)
{
    int firstPlane = -1;
    if (!FindBuiltinVectorParam("velto_CameraWorldClipPlanes0", &firstPlane))
        return;
    const Matrix4x4f viewProjection = device.GetProjectionMatrix() * device.GetViewMatrix();
    Plane planes[6];
    ExtractProjectionPlanes(viewProjection, planes);
    // The six planes go into consecutive vector slots from the index found for plane 0, normal in
    // xyz and distance in w.
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    for (int i = 0; i < 6; ++i)
        builtins.SetVector(firstPlane + i, Vector4f(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance));
}

DeviceMVPMatricesState::DeviceMVPMatricesState(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

DeviceMVPMatricesState::~DeviceMVPMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    // Must follow the restores, because the planes are computed from the matrices the device holds
    // at this moment.
    UpdateDeviceCameraClipPlanes(m_Device);
}

DeviceViewProjectionMatricesState::DeviceViewProjectionMatricesState(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

// The world matrix is not saved by this scope, so changes made to it meanwhile stay.
DeviceViewProjectionMatricesState::~DeviceViewProjectionMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    UpdateDeviceCameraClipPlanes(m_Device);
}

SinglePassStereoSuspendScope::SinglePassStereoSuspendScope(GfxDevice& device) : m_Device(device), m_Suspended(false)
{
    if (device.GetSinglePassStereoMode() != 0)
    {
        device.SuspendSinglePassStereo();
        // Remembered so that the destructor resumes just what this scope suspended.
        m_Suspended = true;
    }
}

SinglePassStereoSuspendScope::~SinglePassStereoSuspendScope()
{
    if (m_Suspended)
        m_Device.ResumeSinglePassStereo();
}
