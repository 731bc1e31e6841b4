// The calls of VeltoEngine.Texture, Texture2D and ImageConversion, reached through their full names
// as the managed side binds them.
#include <cstring>
#include <vector>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/Tests/TextureCallTest.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureArrays.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace ve = VeltoEngine;

// The renderer and material doubles of the graphics calls (GraphicsCallTests.cpp).
void ProvideGraphicsCallDoubles();

// Adds what the texture calls need to the shared export environment. The base hook runs first,
// then the class implementations for textures, texture arrays and render textures, and last the
// doubles of the graphics calls.
class TextureCallEnvironment : public ExportTestEnvironment
{
protected:
    void BeforeEngineClasses() override
    {
        ExportTestEnvironment::BeforeEngineClasses();
        ProvideTextureClassImplementations();
        ProvideTextureArrayClassImplementations();
        ProvideRenderTextureClassImplementation();
        ProvideGraphicsCallDoubles();
    }
};
VELTO_TEST_ENVIRONMENT(TextureCallEnvironment);

namespace texture_calls
{

    // Finds a bound call by its full managed name and casts the untyped address to Function.
    // Nothing checks that cast, so the signature written at the call site has to match the bound
    // function argument by argument. An unknown name fails the expectation and is printed with it.
    template<class Function>
    Function* Call(const char* name)
    {
        const void* function = managed::LookupInternalCall(name);
        EXPECT_NE(nullptr, function) << name;
        return reinterpret_cast<Function*>(const_cast<void*>(function));
    }

    using CreateCall = int32_t(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t, intptr_t);
    using IntGetter = int32_t(ScriptingObjectPtr);
}

class TextureCallTest : public TextureCallTestBase
{
protected:
    // A new managed object and the call's result for it.
    ve::Object* Create(int width, int height, int format, int flags, bool& ok)
    {
        // The managed object comes first, as it does for a script: the call receives it empty and
        // binds an engine texture to it on success.
        auto* wrapper = static_cast<ve::Object*>(managed::ObjectNew(managed::ClassOf<ve::Object>()));
        // The two trailing zeros are linear and nativeTexture, so these textures are non-linear
        // and wrap no existing device texture.
        ok = texture_calls::Call<texture_calls::CreateCall>("VeltoEngine.Texture2D::Internal_CreateImpl")(wrapper, width, height, format, flags, 0, 0) != 0;
        // Recorded even when creation was refused, because TearDown skips a wrapper whose
        // m_CachedPtr is null.
        created.push_back(wrapper);
        return wrapper;
    }
};

TEST_F(TextureCallTest, ScriptCreationBindsANewTextureOrDeletesIt)
{
    bool ok = false;
    ve::Object* wrapper = Create(256, 128, 4, Texture2D::kMipmapMask, ok);
    ASSERT_TRUE(ok);
    Texture2D* texture = Native(wrapper);
    ASSERT_NE(nullptr, texture);
    EXPECT_NE(0, texture->GetInstanceID());
    EXPECT_EQ(texture_calls::Call<texture_calls::IntGetter>("VeltoEngine.Texture2D::get_format")(wrapper), 4);
    // The longer side sets the length of the chain: 256, 128, 64, 32, 16, 8, 4, 2, 1 makes nine
    // levels.
    EXPECT_EQ(texture_calls::Call<texture_calls::IntGetter>("VeltoEngine.Texture2D::get_mipmapCount")(wrapper), 9);
    EXPECT_EQ(texture_calls::Call<texture_calls::IntGetter>("VeltoEngine.Texture2D::IsReadable")(wrapper), 1);
    EXPECT_EQ(texture_calls::Call<texture_calls::IntGetter>("VeltoEngine.Texture::GetDataWidth")(wrapper), 256);
    EXPECT_EQ(1, texture->GetStoredColorSpace());  // created as a non-linear texture
    EXPECT_TRUE(texture->IsUploaded());            // the run-time awake step uploads

    Vector2f texel(0, 0);
    texture_calls::Call<void(ScriptingObjectPtr, void*)>("VeltoEngine.Texture::get_texelSize_Injected")(wrapper, &texel);
    EXPECT_FLOAT_EQ(1.0f / 256, texel.x);
    texture_calls::Call<void(ScriptingObjectPtr, int32_t)>("VeltoEngine.Texture::set_wrapMode")(wrapper, 1);
    // The getter answers with the U axis setting, so this shows that the single mode written above
    // reached at least that axis.
    EXPECT_EQ(texture_calls::Call<texture_calls::IntGetter>("VeltoEngine.Texture::get_wrapMode")(wrapper), 1);

    // The arguments are updateMipmaps = 0 and makeNoLongerReadable = 1. The second one is what
    // turns IsReadable from 1 to 0.
    texture_calls::Call<void(ScriptingObjectPtr, int32_t, int32_t)>("VeltoEngine.Texture2D::ApplyImpl")(wrapper, 0, 1);
    EXPECT_EQ(texture_calls::Call<texture_calls::IntGetter>("VeltoEngine.Texture2D::IsReadable")(wrapper), 0);

    // Counted before the refused creation, so that an equal count afterwards proves the half-made
    // texture was deleted and not merely left unbound.
    const size_t objects = GetRegisteredObjectCount();
    ScriptLogCapture log;
    // Only the width is out of range. The refusal happens before the wrapper is connected, which
    // is why m_CachedPtr is still null below.
    ve::Object* refused = Create(16385, 4, 4, 0, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(nullptr, refused->m_CachedPtr);
    EXPECT_EQ(objects, GetRegisteredObjectCount());
    EXPECT_TRUE(log.Contains("Texture has out of range width / height"));
}

TEST_F(TextureCallTest, PixelsGoInAndComeBackOutThroughTheCalls)
{
    bool ok = false;
    ve::Object* wrapper = Create(4, 4, 4, 0, ok);
    ASSERT_TRUE(ok);
    // The whole level green, then one pixel red at x 5 (wrapped to 1).
    const CoreScriptingClasses* classes = GetCoreScriptingClasses();
    ASSERT_NE(nullptr, classes);
    ScriptingArrayPtr green = ScriptingArrayNew(classes->color, sizeof(ColorRGBAf), 16);
    ColorRGBAf* fill = static_cast<ColorRGBAf*>(ScriptingArrayElementAddress(green, 0, sizeof(ColorRGBAf)));
    for (int i = 0; i < 16; ++i)
        fill[i] = ColorRGBAf(0, 1, 0, 1);
    using SetPixelsCall = void(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, ScriptingArrayPtr, int32_t, int32_t);
    // The rectangle is the whole 4 x 4 level, matching the 16 colours. The last two arguments are
    // the mip and then the image, while SetPixelImpl takes the image first.
    texture_calls::Call<SetPixelsCall>("VeltoEngine.Texture2D::SetPixelsImpl")(wrapper, 0, 0, 4, 4, green, 0, 0);
    // Starts with all channels at zero, so a green of 1 can only have been written by the call.
    ColorRGBAf sample(0, 0, 0, 0);
    // Every texel is green at this point, so any filtered position has to give pure green,
    // whatever weights u and v lead to.
    texture_calls::Call<void(ScriptingObjectPtr, int32_t, float, float, void*)>("VeltoEngine.Texture2D::GetPixelBilinearImpl_Injected")(wrapper, 0, 0.3f,
                                                                                                                                       0.6f, &sample);
    EXPECT_FLOAT_EQ(0.0f, sample.r);
    EXPECT_FLOAT_EQ(1.0f, sample.g);
    const ColorRGBAf red(1, 0, 0, 1);
    texture_calls::Call<void(ScriptingObjectPtr, int32_t, int32_t, int32_t, const void*)>("VeltoEngine.Texture2D::SetPixelImpl_Injected")(wrapper, 0, 5, 1,
                                                                                                                                         &red);

    using GetPixelsCall = ScriptingArrayPtr(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t);
    // A rectangle of 2 x 1 from (1, 1) at level 0: read[0] is the pixel just set to red, and
    // read[1] is its untouched green neighbour at (2, 1).
    ScriptingArrayPtr pixels = texture_calls::Call<GetPixelsCall>("VeltoEngine.Texture2D::GetPixels")(wrapper, 1, 1, 2, 1, 0);
    ASSERT_NE(nullptr, pixels);
    ASSERT_EQ(2u, GetScriptingArraySize(pixels));
    const ColorRGBAf* read = static_cast<const ColorRGBAf*>(ScriptingArrayElementAddress(pixels, 0, sizeof(ColorRGBAf)));
    EXPECT_FLOAT_EQ(1.0f, read[0].r);
    EXPECT_FLOAT_EQ(0.0f, read[0].g);
    EXPECT_FLOAT_EQ(0.0f, read[1].r);
    EXPECT_FLOAT_EQ(1.0f, read[1].g);

    // Not readable any more: the script call raises, naming the texture.
    Native(wrapper)->SetName("Pixels");
    texture_calls::Call<void(ScriptingObjectPtr, int32_t, int32_t)>("VeltoEngine.Texture2D::ApplyImpl")(wrapper, 0, 1);
    // Readability is tested before anything else about the request, so even this valid 1 x 1
    // rectangle raises instead of returning an array.
    const RaisedException raised = CatchManaged([&] { (void)texture_calls::Call<GetPixelsCall>("VeltoEngine.Texture2D::GetPixels")(wrapper, 0, 0, 1, 1, 0); });
    EXPECT_EQ("VeltoEngine.VeltoException", raised.className);
    EXPECT_NE(std::string::npos, raised.message.find("Texture 'Pixels' is not readable"));
}

TEST_F(TextureCallTest, EncodedPngBytesLoadBackIntoAnotherTexture)
{
    bool ok = false;
    ve::Object* source = Create(3, 2, 4, 0, ok);
    ASSERT_TRUE(ok);
    using EncodeCall = ScriptingArrayPtr(ScriptingObjectPtr);
    ScriptingArrayPtr png = texture_calls::Call<EncodeCall>("VeltoEngine.ImageConversion::EncodeToPNG")(source);
    ASSERT_NE(nullptr, png);
    // A PNG file opens with an eight-byte signature whose first byte is 0x89, so a real image has
    // to be longer than that.
    ASSERT_GT(GetScriptingArraySize(png), 8u);
    EXPECT_EQ(0x89, *static_cast<const uint8_t*>(ScriptingArrayElementAddress(png, 0, 1)));

    // Size and format both differ from the source, so the 3 x 2 found after loading can only come
    // from the image.
    ve::Object* target = Create(8, 8, 3, 0, ok);
    ASSERT_TRUE(ok);
    using LoadCall = int32_t(ScriptingObjectPtr, ScriptingArrayPtr, int32_t);
    EXPECT_EQ(1, texture_calls::Call<LoadCall>("VeltoEngine.ImageConversion::LoadImage")(target, png, 0));
    EXPECT_EQ(3, Native(target)->GetDataWidth());
    EXPECT_EQ(2, Native(target)->GetDataHeight());

    // A destroyed texture raises the null-reference exception.
    DeleteEngineObject(Native(source));
    // With the pointer null the next call sees a destroyed texture, and TearDown passes over this
    // wrapper instead of deleting the same texture twice.
    source->m_CachedPtr = nullptr;
    EXPECT_EQ("System.NullReferenceException", CatchManaged([&] { (void)texture_calls::Call<EncodeCall>("VeltoEngine.ImageConversion::EncodeToPNG")(source); }).className);
}

TEST_F(TextureCallTest, RenderTextureCallsReachTheTextureThePoolAndTheActiveTarget)
{
    using namespace texture_calls;
    // Sets the render bit on each entry of the format table and keeps the other bits, so that no
    // format is turned down as a render target.
    for (uint32_t& bits : GetGraphicsCaps().formatCaps)
        bits |= 1u << kFormatRenderBit;
    GetGraphicsCaps().maxRenderTextureSize = 4096;
    RenderTexture::InitializeSurfaceMap();
    CreateRenderBufferManager();
    // Made directly in native code and not through Create, so it is not in the created list and
    // the test has to delete it itself.
    RenderTexture* texture = CreateObjectOfType<RenderTexture>();
    texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ScriptingObjectPtr self = Wrap<ve::Object>(texture);

    Call<void(ScriptingObjectPtr, int32_t)>("VeltoEngine.RenderTexture::set_width")(self, 64);
    Call<void(ScriptingObjectPtr, int32_t)>("VeltoEngine.RenderTexture::set_height")(self, 32);
    struct DepthCase
    {
        int32_t written, read;
    };
    // The depth is rounded to a supported size: 8 reads back as 16 and 32 as 24, while 0 and 16
    // are kept. The last row leaves the texture with 24 bits when it is created below.
    for (const DepthCase& c : {DepthCase{0, 0}, DepthCase{8, 16}, DepthCase{16, 16}, DepthCase{32, 24}})
    {
        Call<void(ScriptingObjectPtr, int32_t)>("VeltoEngine.RenderTexture::set_depth")(self, c.written);
        EXPECT_EQ(Call<IntGetter>("VeltoEngine.RenderTexture::get_depth")(self), c.read) << c.written;
    }
    EXPECT_EQ(Call<IntGetter>("VeltoEngine.RenderTexture::IsCreated")(self), 0);
    EXPECT_EQ(Call<IntGetter>("VeltoEngine.RenderTexture::Create")(self), 1);
    EXPECT_EQ(Call<IntGetter>("VeltoEngine.RenderTexture::IsCreated")(self), 1);
    {
        ScriptLogCapture log;
        // Width can only change before creation. The write is logged and dropped, so the getter
        // still answers 64.
        Call<void(ScriptingObjectPtr, int32_t)>("VeltoEngine.RenderTexture::set_width")(self, 128);
        EXPECT_TRUE(log.Contains("Setting width of already created render texture is not supported!"));
    }
    EXPECT_EQ(Call<IntGetter>("VeltoEngine.RenderTexture::get_width")(self), 64);

    // Has the layout the call writes: the instance ID, then the surface pointer. The ID starts at
    // -1 so that a call that writes nothing is noticed.
    struct Buffer
    {
        int32_t instanceID;
        RenderSurfaceBase* surface;
    } buffer{-1, nullptr};
    Call<void(ScriptingObjectPtr, void*)>("VeltoEngine.RenderTexture::GetColorBuffer_Injected")(self, &buffer);
    EXPECT_EQ(buffer.instanceID, texture->GetInstanceID());
    EXPECT_EQ(buffer.surface, texture->GetColorSurface());
    // A null texture is accepted here and does not raise. The same buffer is reused, so the 0 and
    // the null must overwrite the values of the previous call.
    Call<void(ScriptingObjectPtr, void*)>("VeltoEngine.RenderTexture::GetDepthBuffer_Injected")(nullptr, &buffer);
    EXPECT_EQ(buffer.instanceID, 0);
    EXPECT_EQ(buffer.surface, nullptr);

    // The double device keeps what it was last given as its active colour surface.
    Call<void(ScriptingObjectPtr)>("VeltoEngine.RenderTexture::set_active")(self);
    ASSERT_FALSE(device.renderTargetCalls.empty());
    EXPECT_EQ(device.renderTargetCalls.back().color[0], texture->GetColorSurface());
    // The test copies the recorded surface into activeColor by hand, because get_active works from
    // the device's state. It then has to lead from that surface back to the same managed object.
    device.activeColor = device.renderTargetCalls.back().color[0];
    EXPECT_EQ(Call<ScriptingObjectPtr()>("VeltoEngine.RenderTexture::get_active")(), self);
    Call<void(ScriptingObjectPtr)>("VeltoEngine.RenderTexture::set_active")(nullptr);
    // Whatever surface the null target selected must not lead back to a render texture.
    device.activeColor = device.renderTargetCalls.back().color[0];
    EXPECT_EQ(Call<ScriptingObjectPtr()>("VeltoEngine.RenderTexture::get_active")(), nullptr);

    RenderTextureDescriptor desc;
    desc.width = 16;
    desc.height = 8;
    ScriptingObjectPtr temporary = Call<ScriptingObjectPtr(const void*)>("VeltoEngine.RenderTexture::GetTemporary_Internal_Injected")(&desc);
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(Call<IntGetter>("VeltoEngine.RenderTexture::get_height")(temporary), 8);
    // Only the temporary one counts. The texture created above did not come from the pool.
    EXPECT_EQ(GetRenderBufferManager()->CountInUse(), 1u);
    Call<void(ScriptingObjectPtr)>("VeltoEngine.RenderTexture::ReleaseTemporary")(temporary);
    // Releasing hands the buffer back to the pool for reuse, so it moves from in use to free and
    // is not destroyed.
    EXPECT_EQ(GetRenderBufferManager()->CountFree(), 1u);

    // The pool is emptied before its manager goes, and the surface map goes last, after the render
    // textures that were made while it existed.
    GetRenderBufferManager()->Cleanup();
    DestroyRenderBufferManager();
    DeleteEngineObject(texture);
    RenderTexture::CleanupSurfaceMap();
}
