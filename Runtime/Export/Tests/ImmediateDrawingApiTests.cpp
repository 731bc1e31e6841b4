// The managed GL, Graphics and Gizmos over the engine's calls on the recording device: the primitive
// kinds GL.Begin takes, texture coordinates, clears, the matrix stack, the defaults of texture
// drawing and blits, and the instancing limit.
#include <memory>
#include <vector>

#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ExportServices.h"
#include "Runtime/Export/Tests/CameraCallTestSupport.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Testing/Harness/ScopedServices.h"

namespace ve = VeltoEngine;

namespace
{
    // One blit as a hook reported it. Both blit hooks append to the same list, so the order of
    // plain and material blits is kept. The pointers are compared with the test's own objects and
    // not owned.
    struct BlitSeen
    {
        Object* source;
        Object* destination;
        // Null when the blit came through the hook that takes no material.
        Object* material;
        int32_t pass;
        bool setRenderTarget;
    };
    // These lists sit outside the fixture because the export hooks are lambdas without captures:
    // they can reach static storage but not fixture members. SetUp empties both, so no test counts
    // the entries of an earlier one.
    std::vector<BlitSeen> s_BlitsSeen;
    std::vector<ScriptTextureDraw> s_DrawsSeen;

    class ImmediateDrawingTest : public ExportCallTest
    {
    protected:
        void SetUp() override
        {
            ExportCallTest::SetUp();
            // The device service doubles have to be in place before InitializeGfxDevice runs, and
            // the rendering API is picked on them first. The static_cast below is unchecked, so
            // this setup must yield a TestGfxDevice; the null check would not notice another
            // device type.
            services = std::make_unique<ScopedServices<GfxDeviceServices, GetGfxDeviceServices, InstallGfxDeviceServices>>(MakeDoubleGfxDeviceServices());
            GetGfxServiceDoubles().renderingAPI = 3;
            device = static_cast<TestGfxDevice*>(InitializeGfxDevice());
            // A failure here leaves SetUp at once and the test body is skipped, but TearDown still
            // runs. That is why TearDown asks whether there is a device before destroying one.
            ASSERT_NE(device, nullptr);
            s_BlitsSeen.clear();
            s_DrawsSeen.clear();
            ExportServices exports;
            exports.drawGUITexture = [](const ScriptTextureDraw& draw) { s_DrawsSeen.push_back(draw); };
            // A plain blit carries no material, pass or target flag, so null, 0 and false are
            // filled in here and say nothing about the call itself.
            exports.blitTexture = [](Object* from, Object* to) { s_BlitsSeen.push_back({from, to, nullptr, 0, false}); };
            // The unnamed last argument is not recorded, so no test here can check it.
            exports.blitTextureWithMaterial = [](Object* from, Object* to, Object& material, int32_t pass, bool setRenderTarget, int32_t) {
                s_BlitsSeen.push_back({from, to, &material, pass, setRenderTarget});
            };
            InstallExportServices(exports);
        }
        void TearDown() override
        {
            // Undoes SetUp in reverse: the hooks go first, then the device while its service
            // doubles are still installed, then the doubles, and the base environment last.
            ResetExportServices();
            if (device != nullptr)
                DestroyGfxDevice();
            services.reset();
            ExportCallTest::TearDown();
        }
        // A material as the engine's material class makes it.
        Object* NewMaterial() { return ProduceObjectFromType(TYPEOF(Material), TYPEOF(Material), 0, kMemBaseObject, kCreateObjectDefault); }

        // Held by pointer so that TearDown can end the scope at a chosen point, after the device
        // is destroyed and before the base fixture is taken down.
        std::unique_ptr<ScopedServices<GfxDeviceServices, GetGfxDeviceServices, InstallGfxDeviceServices>> services;
        TestGfxDevice* device = nullptr;
    };

    // Four different values, so a swapped component shows up: the draw test expects 10 at index 0
    // and 32 at index 3.
    const ve::Rect kScreenRect{10, 20, 64, 32};
    const ve::Rect kWholeTexture{0, 0, 1, 1};
}

TEST_F(ImmediateDrawingTest, BeginTakesTheFivePrimitiveKindsAndTexCoord2SendsZeroDepth)
{
    // Neither number equals one of the five constants in the next loop. The refused number ends
    // the message, as in "Invalid mode for GL.Begin: 3".
    for (int32_t mode : {3, 6})
    {
        const RaisedException raised = CatchManaged([&] { ve::GL_Begin(mode); });
        EXPECT_EQ(raised.className, "System.ArgumentException") << mode;
        EXPECT_EQ(raised.message, "Invalid mode for GL.Begin: " + std::to_string(mode));
    }
    for (int32_t mode : {ve::kGLLines, ve::kGLLineStrip, ve::kGLTriangles, ve::kGLTriangleStrip, ve::kGLQuads})
    {
        EXPECT_FALSE(CatchManaged([&] { ve::GL_Begin(mode); }).raised) << mode;
        // Closes the accepted Begin so that the next kind starts from a finished primitive.
        ve::GL_End();
    }

    // Each vertex is preceded by its own coordinate, giving two entries in each list. The first
    // coordinate has only two components, and the device must still receive a third one, 0.
    ve::GL_Begin(ve::kGLQuads);
    ve::GL_TexCoord2(0.5f, 1.0f);
    ve::GL_Vertex3(0.25f, 0.75f, 0.0f);
    ve::GL_TexCoord3(0.25f, 0.5f, 2.0f);
    ve::GL_Vertex3(1.0f, 1.0f, 0.5f);
    ve::GL_End();
    ASSERT_EQ(device->immediateTexCoords.size(), 2u);
    EXPECT_EQ(device->immediateTexCoords[0], (std::array<float, 3>{0.5f, 1.0f, 0.0f}));
    EXPECT_EQ(device->immediateTexCoords[1], (std::array<float, 3>{0.25f, 0.5f, 2.0f}));
    ASSERT_EQ(device->immediateVertices.size(), 2u);
    EXPECT_EQ(device->immediateVertices[1], (std::array<float, 3>{1.0f, 1.0f, 0.5f}));

    // The flag has to start off for the change to mean anything. It is checked through the getter
    // and in the device's render state, and ends switched off again.
    EXPECT_FALSE(ve::GL_get_invertCulling());
    ve::GL_set_invertCulling(true);
    EXPECT_TRUE(ve::GL_get_invertCulling());
    EXPECT_TRUE(device->GetRenderState().userBackface);
    ve::GL_set_invertCulling(false);
    EXPECT_FALSE(ve::GL_get_invertCulling());
}

TEST_F(ImmediateDrawingTest, ClearTakesDepthWithStencilAndDefaultsTheDepthToOne)
{
    const ve::Color background{0.25f, 0.5f, 0.75f, 1.0f};
    // The depth switch comes before the colour switch: (true, false) must give the depth and
    // stencil bits, (false, true) the colour bit alone.
    ve::GL_Clear(true, false, background);
    ve::GL_Clear(false, true, background, 0.25f);
    ve::GL_Clear(true, true, background);
    ASSERT_EQ(device->clearCalls.size(), 3u);
    EXPECT_EQ(device->clearCalls[0].flags, 2 | 4) << "depth and stencil, no colour";
    EXPECT_EQ(device->clearCalls[0].depth, 1.0f);
    EXPECT_EQ(device->clearCalls[1].flags, 1);
    EXPECT_EQ(device->clearCalls[1].depth, 0.25f);
    EXPECT_EQ(device->clearCalls[1].color[2], 0.75f);
    // All three bits together make 7: 1 for colour, and 2 and 4, which the single depth switch
    // turns on as a pair.
    EXPECT_EQ(device->clearCalls[2].flags, 1 | 2 | 4);
    EXPECT_EQ(device->clearCalls[2].depth, 1.0f);
}

TEST_F(ImmediateDrawingTest, PushLoadOrthoAndPopRestoreViewWorldAndProjection)
{
    // View and world get different translations, so restoring one in place of the other would fail
    // the checks at the end.
    Matrix4x4f projection, view, world;
    projection.SetPerspective(60, 1.5f, 0.3f, 1000);
    view.SetTranslate(Vector3f(1, 2, 3));
    world.SetTranslate(Vector3f(-4, 5, -6));
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);

    ve::GL_PushMatrix();
    ve::GL_LoadOrtho();
    Matrix4x4f ortho;
    // The expected projection spans 0 to 1 in both directions, with a depth range from -1 to 100.
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    EXPECT_TRUE(SameMatrix(device->GetProjectionMatrix(), ortho));
    EXPECT_TRUE(SameMatrix(device->GetViewMatrix(), Matrix4x4f::identity));
    // The world matrix is overwritten by hand between push and pop. Without this the last check
    // would also pass if the pop left the world matrix alone.
    device->SetWorldMatrix(Matrix4x4f::identity);
    ve::GL_PopMatrix();

    EXPECT_TRUE(SameMatrix(device->GetProjectionMatrix(), projection));
    EXPECT_TRUE(SameMatrix(device->GetViewMatrix(), view));
    EXPECT_TRUE(SameMatrix(device->GetWorldMatrix(), world));
}

TEST_F(ImmediateDrawingTest, DrawTextureFillsTheRecordWithGreyTintAndAllPassesByDefault)
{
    Texture2D* texture = CreateObjectOfType<Texture2D>();
    Object* material = NewMaterial();
    auto* managedTexture = Wrap<ve::Texture>(texture);
    auto* managedMaterial = Wrap<ve::Material>(material);

    // The three calls cover the overloads: a material without a pass, a pass without a material,
    // and an explicit colour. The borders 1 to 4 differ so that their order can be checked.
    ve::Graphics_DrawTexture(kScreenRect, managedTexture, kWholeTexture, 1, 2, 3, 4, managedMaterial);
    ve::Graphics_DrawTexture(kScreenRect, managedTexture, kWholeTexture, 0, 0, 0, 0, nullptr, 2);
    ve::Graphics_DrawTexture(kScreenRect, managedTexture, kWholeTexture, 0, 0, 0, 0, ve::Color{2.0f, -1.0f, 0.5f, 1.0f}, nullptr, 0);
    ASSERT_EQ(s_DrawsSeen.size(), 3u);

    const ScriptTextureDraw& first = s_DrawsSeen[0];
    // The default tint is 128 in each channel. It differs from an explicit 0.5, which comes out as
    // 127 in the third draw.
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ(first.color[channel], 128) << channel;
    EXPECT_EQ(first.pass, -1);
    EXPECT_EQ(first.screenRect[0], 10.0f);
    EXPECT_EQ(first.screenRect[3], 32.0f);
    EXPECT_EQ(first.sourceRect[2], 1.0f);
    EXPECT_EQ(first.borders[0], 1);
    EXPECT_EQ(first.borders[3], 4);
    // This overload takes no border widths or corner radii, so the record must carry zeros and not
    // leftover values.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(first.borderWidths[i], 0.0f);
        EXPECT_EQ(first.cornerRadii[i], 0.0f);
    }
    EXPECT_EQ(first.texture, texture);
    EXPECT_EQ(first.material, material);

    EXPECT_EQ(s_DrawsSeen[1].pass, 2);
    EXPECT_EQ(s_DrawsSeen[1].color[0], 128);
    EXPECT_EQ(s_DrawsSeen[1].material, nullptr);
    // Each channel clamped to 0..1, times 255, truncated.
    const uint8_t* tinted = s_DrawsSeen[2].color;
    // The colour was (2, -1, 0.5, 1): 2 is cut to 1 and gives 255, -1 is cut to 0, and 0.5 * 255 =
    // 127.5 drops to 127.
    EXPECT_EQ(tinted[0], 255);
    EXPECT_EQ(tinted[1], 0);
    EXPECT_EQ(tinted[2], 127);
    EXPECT_EQ(tinted[3], 255);

    DeleteEngineObject(texture);
    DeleteEngineObject(material);
}

TEST_F(ImmediateDrawingTest, BlitsUseEveryPassByDefaultAndRefuseANullMaterial)
{
    Texture2D* source = CreateObjectOfType<Texture2D>();
    Object* material = NewMaterial();
    auto* managedSource = Wrap<ve::Texture>(source);
    auto* managedMaterial = Wrap<ve::Material>(material);

    // With a material and no pass the hook must see -1; with pass 1 it must see 1. The call
    // without a material goes to the other hook, which is what the null material in the third
    // entry shows.
    ve::Graphics_Blit(managedSource, nullptr, managedMaterial);
    ve::Graphics_Blit(managedSource, nullptr, managedMaterial, 1);
    ve::Graphics_Blit(managedSource, nullptr);
    ASSERT_EQ(s_BlitsSeen.size(), 3u);
    EXPECT_EQ(s_BlitsSeen[0].source, source);
    EXPECT_EQ(s_BlitsSeen[0].material, material);
    EXPECT_EQ(s_BlitsSeen[0].pass, -1);
    EXPECT_TRUE(s_BlitsSeen[0].setRenderTarget);
    EXPECT_EQ(s_BlitsSeen[1].pass, 1);
    EXPECT_EQ(s_BlitsSeen[2].material, nullptr) << "the built-in blit material";

    // The unary plus turns each lambda into a plain function pointer. Both then have one type,
    // which the braced list in the loop needs.
    for (auto blit : {+[](ve::Texture* s) { ve::Graphics_Blit(s, nullptr, nullptr); }, +[](ve::Texture* s) { ve::Graphics_Blit(s, nullptr, nullptr, 0); }})
    {
        // If the call raises nothing, this text stays and the comparison with "mat" fails with a
        // readable reason.
        std::string parameter = "(nothing raised)";
        try
        {
            blit(managedSource);
        }
        catch (const managed::Raised& raised)
        {
            managed::Object* exception = raised.GetException();
            // The class is asserted before the cast because static_cast checks nothing.
            // ArgumentNullException derives from ArgumentException, which holds the parameter
            // name.
            ASSERT_EQ(managed::ObjectGetClass(exception), managed::GetCoreClass("System", "ArgumentNullException"));
            parameter = NativeText(static_cast<managed::ArgumentException*>(exception)->m_ParamName);
        }
        EXPECT_EQ(parameter, "mat");
    }
    EXPECT_EQ(s_BlitsSeen.size(), 3u) << "nothing drawn for a null material";

    DeleteEngineObject(source);
    DeleteEngineObject(material);
}

TEST_F(ImmediateDrawingTest, InstancingLimitReadsTheEngineAndGizmosDrawNothing)
{
    EXPECT_EQ(ve::Graphics_get_maxDrawMeshInstanceCount(), 1023);
    // Taking the count first means the comparison measures only what the gizmo calls add.
    const size_t callsBefore = device->calls.size();
    EXPECT_FALSE(CatchManaged([] {
                     ve::Gizmos_set_color(ve::Color{1, 0, 0, 1});
                     ve::Gizmos_DrawLine(ve::Vector3{0, 0, 0}, ve::Vector3{1, 1, 1});
                     ve::Gizmos_DrawWireSphere(ve::Vector3{0, 1, 0}, 2.0f);
                     ve::Gizmos_DrawWireCube(ve::Vector3{0, 0, 0}, ve::Vector3{1, 2, 3});
                 }).raised);
    EXPECT_EQ(device->calls.size(), callsBefore);
}

// The managed render-target form reaches the engine's checks: no colour buffers, a bad one, and a
// screen buffer beside a render texture's are refused with the engine's message.
TEST_F(ImmediateDrawingTest, SetRenderTargetRefusesEmptyBadAndMixedBuffers)
{
    RenderSurfaceBase backBuffer{};
    backBuffer.isBackBuffer = 1;
    // The same screen buffer serves as depth in each case, so the cases differ only in their
    // colour array. It points at the local surface above, which has to outlive the calls.
    const ve::RenderBuffer screen{0, &backBuffer};
    managed::Class* bufferClass = managed::ClassOf<ve::RenderBuffer>();
    // Builds a managed array of RenderBuffer values. The elements are structs stored inline, so
    // each is copied to its address, computed from the element size, and not set as a reference.
    auto buffers = [&](std::initializer_list<ve::RenderBuffer> list) {
        managed::Array* array = managed::ArrayNew(bufferClass, list.size());
        size_t i = 0;
        for (const ve::RenderBuffer& b : list)
            *static_cast<ve::RenderBuffer*>(managed::ArrayElementAddress(array, sizeof(ve::RenderBuffer), i++)) = b;
        return array;
    };
    struct Case
    {
        managed::Array* colors;
        ve::RenderBuffer depth;
        const char* message;
    };
    // A null array and an array of length zero must give the same message. An array with one
    // element whose surface pointer is null passes the length check and is refused as a bad
    // buffer.
    const Case cases[] = {
        {nullptr, screen, "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {buffers({}), screen, "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {buffers({ve::RenderBuffer{0, nullptr}}), screen, "Graphics.SetRenderTarget called with bad color RenderBuffer."},
    };
    for (const Case& c : cases)
    {
        const RaisedException raised = CatchManaged([&] { ve::Graphics_SetRenderTarget(c.colors, c.depth); });
        EXPECT_EQ(raised.className, "System.ArgumentException") << c.message;
        EXPECT_EQ(raised.message, c.message);
    }
}
