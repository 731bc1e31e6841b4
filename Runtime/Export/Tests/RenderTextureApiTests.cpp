// The managed RenderTexture over the engine's render-texture calls and pool: a constructed texture
// has its settings and no surfaces until its colour buffer is read, a destroyed one hands out an
// empty buffer and stands for the screen as the active target, and temporary textures come from the
// pool without surfaces and go back to it.
#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/RenderTextureApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ExportServices.h"
#include "Runtime/Export/Tests/TextureCallTest.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Testing/Harness/ScopedServices.h"

namespace ve = VeltoEngine;

namespace
{
    // 0 stands for gamma space and 1 for linear space in these tests. SetUp puts it back to 0,
    // since the variable outlives the fixture.
    int32_t s_ColorSpace = 0;
    // The quality settings' colour space is read by calls of a higher layer; this stands in for it.
    int32_t ActiveColorSpace() { return s_ColorSpace; }

    // Installed in the export services below as the function that makes the native object of a
    // scripted texture. Reset gives the object its default settings before anything is set on it.
    Object* NewScriptRenderTexture()
    {
        RenderTexture* texture = CreateObjectOfType<RenderTexture>();
        texture->Reset();
        return texture;
    }

    class RenderTextureApiTest : public TextureCallTestBase
    {
    protected:
        void SetUp() override
        {
            TextureCallTestBase::SetUp();
            // Marks every format as renderable, so that no texture format is turned down for
            // missing device support.
            for (uint32_t& bits : GetGraphicsCaps().formatCaps)
                bits |= 1u << kFormatRenderBit;
            GetGraphicsCaps().maxRenderTextureSize = 4096;
            RenderTexture::InitializeSurfaceMap();
            CreateRenderBufferManager();
            managed::AddInternalCall("VeltoEngine.QualitySettings::get_activeColorSpace", reinterpret_cast<const void*>(&ActiveColorSpace));
            s_ColorSpace = 0;
        }
        void TearDown() override
        {
            managed::AddInternalCall("VeltoEngine.QualitySettings::get_activeColorSpace", nullptr);
            GetRenderBufferManager()->Cleanup();
            DestroyRenderBufferManager();
            TextureCallTestBase::TearDown();
            // The surface map is cleaned up after the base class's TearDown, so it still exists
            // for whatever is released there. The pool goes earlier, emptied by Cleanup before it
            // is destroyed.
            RenderTexture::CleanupSurfaceMap();
        }

        // Textures made here are noted in the fixture's created list. Those from GetTemporary are
        // not, because they belong to the pool and go back through ReleaseTemporary.
        ve::RenderTexture* New(int32_t width, int32_t height, int32_t depth, ve::RenderTextureReadWrite readWrite = ve::RenderTextureReadWrite::Default)
        {
            ve::RenderTexture* texture = ve::RenderTexture_New(width, height, depth, ve::RenderTextureFormat::Default, readWrite);
            created.push_back(texture);
            return texture;
        }
        // Gives null once the texture has been destroyed, because m_CachedPtr is cleared then.
        static RenderTexture* NativeOf(ve::RenderTexture* texture) { return static_cast<RenderTexture*>(texture->m_CachedPtr); }
        // The engine's active colour surface follows the last target the device was given.
        void FollowDevice() { device.activeColor = device.renderTargetCalls.empty() ? nullptr : device.renderTargetCalls.back().color[0]; }

        // Starts from the services already installed and replaces one entry, so the others keep
        // working. It must stay declared before scoped, because members are initialised in the
        // order of declaration and scoped takes this value.
        ExportServices services = [] {
            ExportServices s = GetExportServices();
            s.newScriptRenderTexture = &NewScriptRenderTexture;
            return s;
        }();
        ScopedServices<ExportServices, GetExportServices, InstallExportServices> scoped{services};
    };
}

TEST_F(RenderTextureApiTest, ANewTextureHasItsSettingsAndGetsSurfacesWhenItsColorBufferIsRead)
{
    ve::RenderTexture* texture = New(64, 32, 16);
    RenderTexture* native = NativeOf(texture);
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(managed::ClassOf<ve::RenderTexture>(), managed::ObjectGetClass(texture));
    EXPECT_EQ(64, ve::RenderTexture_get_width(texture));
    EXPECT_EQ(32, ve::RenderTexture_get_height(texture));
    EXPECT_EQ(16, ve::RenderTexture_get_depth(texture));
    // The texture was asked for the Default format, so the check compares with the format the
    // native texture really holds.
    EXPECT_EQ(native->GetColorFormat(), int32_t(ve::RenderTexture_get_format(texture)));
    EXPECT_FALSE(ve::RenderTexture_get_sRGB(texture)) << "default read-write in gamma space";
    EXPECT_FALSE(ve::RenderTexture_IsCreated(texture));

    const ve::RenderBuffer color = ve::RenderTexture_get_colorBuffer(texture);
    EXPECT_TRUE(ve::RenderTexture_IsCreated(texture));
    EXPECT_EQ(native->GetInstanceID(), color.m_RenderTextureInstanceID);
    ASSERT_NE(nullptr, color.m_BufferPtr);
    EXPECT_EQ(static_cast<void*>(native->GetColorSurface()), color.m_BufferPtr);
    const ve::RenderBuffer depth = ve::RenderTexture_get_depthBuffer(texture);
    EXPECT_EQ(static_cast<void*>(native->GetDepthSurface()), depth.m_BufferPtr);

    // Release drops the surfaces but not the texture: the same object can be created again right
    // after.
    ve::RenderTexture_Release(texture);
    EXPECT_FALSE(ve::RenderTexture_IsCreated(texture));
    EXPECT_TRUE(ve::RenderTexture_Create(texture));
    EXPECT_TRUE(ve::RenderTexture_IsCreated(texture));

    // The read-write mode and the colour space choose sRGB, as the engine keeps it.
    s_ColorSpace = 1;
    // Default follows the colour space, so it gives sRGB with 1 and did not with 0 above. Linear
    // stays off even in linear space, and sRGB stays on even in gamma space.
    EXPECT_TRUE(ve::RenderTexture_get_sRGB(New(8, 8, 0)));
    EXPECT_FALSE(ve::RenderTexture_get_sRGB(New(8, 8, 0, ve::RenderTextureReadWrite::Linear)));
    s_ColorSpace = 0;
    EXPECT_TRUE(ve::RenderTexture_get_sRGB(New(8, 8, 0, ve::RenderTextureReadWrite::sRGB)));
}

TEST_F(RenderTextureApiTest, ADestroyedTextureGivesAnEmptyBufferAndAsTheActiveTargetMeansTheScreen)
{
    ve::RenderTexture* kept = New(16, 16, 0);
    ve::RenderTexture* destroyed = New(16, 16, 24);
    // The surfaces are created first, so the empty buffers below come from the destruction and not
    // from a texture that never had any.
    ASSERT_TRUE(ve::RenderTexture_Create(destroyed));
    ve::Object_DestroyImmediate(destroyed);
    ASSERT_EQ(nullptr, destroyed->m_CachedPtr);

    int sentinel = 0;
    // Both buffers start with -1 and a non-null pointer, so the 0 and null checked below can only
    // come from the getters.
    ve::RenderBuffer color{-1, &sentinel}, depth{-1, &sentinel};
    const RaisedException none = CatchManaged([&] {
        color = ve::RenderTexture_get_colorBuffer(destroyed);
        depth = ve::RenderTexture_get_depthBuffer(destroyed);
    });
    // An empty class name means that neither getter raised anything.
    EXPECT_TRUE(none.className.empty()) << none.className;
    EXPECT_EQ(0, color.m_RenderTextureInstanceID);
    EXPECT_EQ(nullptr, color.m_BufferPtr);
    EXPECT_EQ(0, depth.m_RenderTextureInstanceID);
    EXPECT_EQ(nullptr, depth.m_BufferPtr);
    // Its other members raise the null-reference exception.
    EXPECT_EQ("System.NullReferenceException", CatchManaged([&] { (void)ve::RenderTexture_get_width(destroyed); }).className);
    EXPECT_EQ("System.NullReferenceException", CatchManaged([&] { (void)ve::RenderTexture_Create(destroyed); }).className);

    ve::RenderTexture_set_active(kept);
    // The device double does not update its active surface by itself, so this has to run after
    // set_active and before get_active is trusted to show the change.
    FollowDevice();
    ASSERT_EQ(kept, ve::RenderTexture_get_active());
    EXPECT_TRUE(ve::RenderTexture_IsCreated(kept)) << "becoming the target creates the surfaces";
    ve::RenderTexture_set_active(nullptr);
    // Setting null selects the screen; its surface is kept to compare with what the destroyed
    // texture selects.
    RenderSurfaceBase* const screen = device.renderTargetCalls.back().color[0];
    // Going back to the live texture first makes the next change a real one. Without it the last
    // recorded target would already be the screen, and the comparison would prove nothing.
    ve::RenderTexture_set_active(kept);
    FollowDevice();
    ve::RenderTexture_set_active(destroyed);
    FollowDevice();
    EXPECT_EQ(screen, device.renderTargetCalls.back().color[0]);
    EXPECT_EQ(nullptr, ve::RenderTexture_get_active());
}

TEST_F(RenderTextureApiTest, TemporaryTexturesComeFromThePoolWithoutSurfacesAndGoBack)
{
    RenderBufferManager& pool = *GetRenderBufferManager();
    // The count before the refused request; the same count afterwards shows that a width of 0 is
    // turned down before a texture is made.
    const size_t textures = RenderTexture::CountRenderTextures();
    EXPECT_EQ("System.ArgumentException", CatchManaged([] { (void)ve::RenderTexture_GetTemporary(0, 64); }).className);
    EXPECT_EQ(0u, pool.CountInUse());
    EXPECT_EQ(textures, RenderTexture::CountRenderTextures());

    ve::RenderTexture* temporary = ve::RenderTexture_GetTemporary(32, 16, 24, ve::RenderTextureFormat::Default);
    ASSERT_NE(nullptr, temporary);
    EXPECT_EQ(1u, pool.CountInUse());
    EXPECT_EQ(32, ve::RenderTexture_get_width(temporary));
    EXPECT_EQ(16, ve::RenderTexture_get_height(temporary));
    EXPECT_EQ(24, ve::RenderTexture_get_depth(temporary));
    EXPECT_FALSE(ve::RenderTexture_IsCreated(temporary)) << "made from a script: surfaces on first use";
    EXPECT_FALSE(ve::RenderTexture_get_sRGB(temporary)) << "the pool drops sRGB outside linear space";
    // Reading the colour buffer creates the surfaces of a pooled texture too, just as it does for
    // a constructed one.
    EXPECT_NE(nullptr, ve::RenderTexture_get_colorBuffer(temporary).m_BufferPtr);

    ve::RenderTexture_ReleaseTemporary(temporary);
    EXPECT_EQ(0u, pool.CountInUse());
    // The released texture moves from in use to free and is not destroyed, which is what allows
    // the next request to get it back.
    EXPECT_EQ(1u, pool.CountFree());
    // Compares the managed objects, so the reuse covers the script's wrapper as well as the native
    // texture.
    EXPECT_EQ(temporary, ve::RenderTexture_GetTemporary(32, 16, 24, ve::RenderTextureFormat::Default)) << "the same request reuses it";
    ve::RenderTexture_ReleaseTemporary(temporary);
    // Releasing null is accepted and changes nothing: the one free texture is the one returned
    // just before.
    ve::RenderTexture_ReleaseTemporary(nullptr);
    EXPECT_EQ(1u, pool.CountFree());
}
