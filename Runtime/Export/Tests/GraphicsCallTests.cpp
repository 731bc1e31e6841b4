// The calls of VeltoEngine.GL and the Renderer's material and lightmap calls, reached through their
// full names as the managed side binds them.
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include <memory>
#include <string>

#include "Runtime/Math/Color.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    template<class Function>
    Function* GraphicsCall(const char* name)
    {
        const void* function = managed::LookupInternalCall(name);
        EXPECT_NE(nullptr, function) << name;
        return reinterpret_cast<Function*>(const_cast<void*>(function));
    }

    bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                if (a.Get(r, c) != b.Get(r, c))
                    return false;
        return true;
    }

    class GraphicsCallTest : public ExportCallTest
    {
    protected:
        void SetUp() override
        {
            ExportCallTest::SetUp();
            services = std::make_unique<ScopedServices<GfxDeviceServices, GetGfxDeviceServices, InstallGfxDeviceServices>>(MakeDoubleGfxDeviceServices());
            GetGfxServiceDoubles().renderingAPI = 3;
            devicePointer = static_cast<TestGfxDevice*>(InitializeGfxDevice());
            ASSERT_NE(devicePointer, nullptr);
        }
        void TearDown() override
        {
            if (devicePointer != nullptr)
                DestroyGfxDevice();
            services.reset();
            ExportCallTest::TearDown();
        }
        std::unique_ptr<ScopedServices<GfxDeviceServices, GetGfxDeviceServices, InstallGfxDeviceServices>> services;
        TestGfxDevice* devicePointer = nullptr;
        TestGfxDevice& Device() { return *devicePointer; }
    };
}

TEST_F(GraphicsCallTest, GLBeginRefusesModesOutsideTheTableWithTheMode)
{
    auto* begin = GraphicsCall<void(int32_t)>("VeltoEngine.GL::Begin");
    auto* end = GraphicsCall<void()>("VeltoEngine.GL::End");
    for (int mode : {3, 6, 0, 8})
    {
        const RaisedException raised = CatchManaged([&] { begin(mode); });
        EXPECT_EQ(raised.className, "System.ArgumentException") << mode;
        EXPECT_EQ(raised.message, "Invalid mode for GL.Begin: " + std::to_string(mode));
    }
    EXPECT_NE(end, nullptr);
}

TEST_F(GraphicsCallTest, GLClearWithDepthClearsStencilToo)
{
    auto* clear = GraphicsCall<void(int32_t, int32_t, const void*, float)>("VeltoEngine.GL::GLClear_Injected");
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1);
    clear(1, 0, &color, 0.5f);
    clear(0, 1, &color, 1.0f);
    ASSERT_EQ(Device().clearCalls.size(), 2u);
    EXPECT_EQ(Device().clearCalls[0].flags, 6);
    EXPECT_EQ(Device().clearCalls[0].depth, 0.5f);
    EXPECT_EQ(Device().clearCalls[1].flags, 1);
    EXPECT_EQ(Device().clearCalls[1].color[2], 0.75f);
}

TEST_F(GraphicsCallTest, PushLoadOrthoAndPopBringBackTheMatrices)
{
    Matrix4x4f projection;
    projection.SetPerspective(60, 1.5f, 0.3f, 1000);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    Device().SetProjectionMatrix(projection);
    Device().SetViewMatrix(view);
    Device().SetSinglePassStereoMode(2);
    GraphicsCall<void()>("VeltoEngine.GL::PushMatrix")();
    GraphicsCall<void()>("VeltoEngine.GL::LoadOrtho")();
    Matrix4x4f ortho;
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    EXPECT_TRUE(SameMatrix(Device().GetProjectionMatrix(), ortho));
    EXPECT_TRUE(SameMatrix(Device().GetViewMatrix(), Matrix4x4f::identity));
    for (int eye = 0; eye < 2; ++eye)
    {
        EXPECT_TRUE(SameMatrix(Device().GetStereoMatrix(eye, 0), Device().GetProjectionMatrix()));
        EXPECT_TRUE(SameMatrix(Device().GetStereoMatrix(eye, 1), Matrix4x4f::identity));
    }
    GraphicsCall<void()>("VeltoEngine.GL::PopMatrix")();
    EXPECT_TRUE(SameMatrix(Device().GetViewMatrix(), view));
    EXPECT_TRUE(SameMatrix(Device().GetProjectionMatrix(), projection));
    Device().SetSinglePassStereoMode(0);
}
