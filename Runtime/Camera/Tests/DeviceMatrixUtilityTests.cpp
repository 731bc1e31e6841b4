// The device matrix utilities on a device that records its viewport.
#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/DeviceMatrixUtility.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

namespace
{
    // Checks pixel and full-screen projections, viewport rounding, matrix scopes and stereo
    // suspension on a test device that keeps its last viewport in a field. Each test sets device
    // state, runs a helper and reads the state back from the same device. Projections are judged
    // by sending corner points through Transform4, while the matrix scope test compares raw bytes,
    // so a restored matrix must match to the bit. The screen size comes from globally installed
    // camera services, which the test that needs them resets at its end.
    class ViewportDevice : public TestGfxDevice
    {
    public:
        ViewportDevice() : TestGfxDevice(11) {}
        void SetViewport(const RectInt& rect) override { viewport = rect; }
        RectInt GetViewport() const override { return viewport; }
        RectInt viewport;
    };

    // Treats v as a column vector and does not divide by w, which is enough for the orthographic
    // projections checked here.
    Vector4f Transform4(const Matrix4x4f& m, const Vector4f& v)
    {
        return Vector4f(Dot(m.GetRow(0), v), Dot(m.GetRow(1), v), Dot(m.GetRow(2), v), Dot(m.GetRow(3), v));
    }

    // The six planes sit in consecutive slots from this one, so callers read slot + i for i from 0
    // to 5.
    int ClipPlaneSlot()
    {
        int slot = -1;
        EXPECT_TRUE(FindBuiltinVectorParam("velto_CameraWorldClipPlanes0", &slot));
        return slot;
    }
}

TEST(DeviceMatrixUtility, PixelMatrixMapsTheRectangleCornersToTheClipCube)
{
    ViewportDevice device;
    Matrix4x4f view;
    // A view other than identity, so that the identity check below can only pass if
    // LoadPixelMatrix replaced it.
    view.SetTranslate(Vector3f(4, 5, 6));
    device.SetViewMatrix(view);
    LoadPixelMatrix(Rectf(0, 0, 640, 480), device, true);
    const Matrix4x4f& projection = device.GetProjectionMatrix();
    const Vector4f low = Transform4(projection, Vector4f(0, 0, 0, 1));
    const Vector4f high = Transform4(projection, Vector4f(640, 480, 0, 1));
    EXPECT_FLOAT_EQ(low.x, -1.0f);
    EXPECT_FLOAT_EQ(low.y, -1.0f);
    EXPECT_FLOAT_EQ(high.x, 1.0f);
    EXPECT_FLOAT_EQ(high.y, 1.0f);
    EXPECT_TRUE(device.GetViewMatrix().IsIdentity());

    LoadPixelMatrix(Rectf(0, 0, 2, 2), device, false);
    device.SetViewMatrix(view);
    LoadPixelMatrix(Rectf(0, 0, 2, 2), device, false);
    EXPECT_FALSE(device.GetViewMatrix().IsIdentity()) << "the view is kept without set view";

    LoadFullScreenOrthoMatrix(device, -1, 100);
    // The full-screen projection spans the unit square: its far corner (1, 1) lands on the clip
    // corner (1, 1).
    const Vector4f one = Transform4(device.GetProjectionMatrix(), Vector4f(1, 1, 0, 1));
    EXPECT_FLOAT_EQ(one.x, 1.0f);
    EXPECT_FLOAT_EQ(one.y, 1.0f);
    EXPECT_TRUE(device.GetViewMatrix().IsIdentity());
}

TEST(DeviceMatrixUtility, ViewportsAreTheRoundedRectangles)
{
    ViewportDevice device;
    // The halfway value 10.5 goes up to 11, where rounding to even would give 10.
    SetViewportFromRect(device, Rectf(10.4f, 10.5f, 99.6f, 20.2f));
    EXPECT_EQ(device.viewport.x, 10);
    EXPECT_EQ(device.viewport.y, 11);
    EXPECT_EQ(device.viewport.width, 100);
    EXPECT_EQ(device.viewport.height, 20);
}

TEST(DeviceMatrixUtility, MatrixScopesBringBackTheExactMatricesAndClipPlanes)
{
    ViewportDevice device;
    Matrix4x4f world, view, projection;
    // The rotation is already of unit length: 0.36 + 0.64 = 1.
    world.SetTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2));
    view.SetTranslate(Vector3f(0, 0, -10));
    projection.SetPerspective(70, 1.5f, 0.1f, 500);
    device.SetViewMatrix(view);  // the view resets the world matrix: it comes first
    device.SetWorldMatrix(world);
    device.SetProjectionMatrix(projection);
    UpdateDeviceCameraClipPlanes(device);
    const int slot = ClipPlaneSlot();
    Vector4f planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = device.GetBuiltinParamValues().GetVector(slot + i);
    {
        // Copies the state on construction and puts it back at the closing brace, so everything
        // set in this block is temporary.
        DeviceMVPMatricesState saved(device);
        device.SetWorldMatrix(Matrix4x4f::identity);
        device.SetViewMatrix(Matrix4x4f::identity);
        LoadPixelMatrix(Rectf(0, 0, 10, 10), device, true);
        // Overwrites the plane parameters as well; otherwise the plane comparison below would pass
        // even if the scope ignored them.
        UpdateDeviceCameraClipPlanes(device);
    }
    EXPECT_EQ(0, std::memcmp(&device.GetWorldMatrix(), &world, sizeof(world)));
    EXPECT_EQ(0, std::memcmp(&device.GetViewMatrix(), &view, sizeof(view)));
    EXPECT_EQ(0, std::memcmp(&device.GetProjectionMatrix(), &projection, sizeof(projection)));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(0, std::memcmp(&device.GetBuiltinParamValues().GetVector(slot + i), &planes[i], sizeof(Vector4f))) << i;
    {
        // This scope covers the view and projection, and the orthographic helper changes both.
        DeviceViewProjectionMatricesState saved(device);
        LoadFullScreenOrthoMatrix(device, 0, 1);
    }
    EXPECT_EQ(0, std::memcmp(&device.GetProjectionMatrix(), &projection, sizeof(projection)));
    EXPECT_EQ(0, std::memcmp(&device.GetViewMatrix(), &view, sizeof(view)));

    // The planes are those of projection x view: the camera's position is inside, a point behind is not.
    Plane extracted[6];
    // The view moves the world by -10 in z, so (0, 0, 5) ends at view z -5, beyond the near
    // distance of 0.1, and (0, 0, 20) ends at +10, behind the camera.
    ExtractProjectionPlanes(projection * view, extracted);
    EXPECT_GT(extracted[kPlaneFrustumNear].GetDistanceToPoint(Vector3f(0, 0, 5)), 0.0f);
    EXPECT_LT(extracted[kPlaneFrustumNear].GetDistanceToPoint(Vector3f(0, 0, 20)), 0.0f);
    EXPECT_EQ(planes[kPlaneFrustumNear].z, extracted[kPlaneFrustumNear].normal.z);
}

TEST(DeviceMatrixUtility, StereoIsSuspendedOnlyInASinglePassMode)
{
    ViewportDevice device;
    {
        SinglePassStereoSuspendScope scope(device);
        EXPECT_FALSE(device.GetStereoState().IsSuspended());
    }
    // The mode must be set before the scope is constructed, because the suspension happens on
    // entry.
    device.SetSinglePassStereoMode(2);
    {
        SinglePassStereoSuspendScope scope(device);
        EXPECT_TRUE(device.GetStereoState().IsSuspended());
    }
    EXPECT_FALSE(device.GetStereoState().IsSuspended());
}

TEST(DeviceMatrixUtility, PixelCorrectCoordinatesFollowTheScreen)
{
    ViewportDevice device;
    CameraServices services;
    services.getScreenSize = [](int, int& width, int& height) {
        width = 300;
        height = 200;
    };
    // The services are global. The checks below are non-fatal, so the reset at the end is reached
    // even when one fails.
    InstallCameraServices(services);
    SetupPixelCorrectCoordinates(device, 0);
    EXPECT_EQ(device.viewport.width, 300);
    EXPECT_EQ(device.viewport.height, 200);
    const Vector4f corner = Transform4(device.GetProjectionMatrix(), Vector4f(300, 200, 0, 1));
    EXPECT_FLOAT_EQ(corner.x, 1.0f);
    EXPECT_FLOAT_EQ(corner.y, 1.0f);
    EXPECT_TRUE(device.GetViewMatrix().IsIdentity());
    ResetCameraServices();
}
