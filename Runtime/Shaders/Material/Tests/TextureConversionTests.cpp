// Texture conversion on the headless OpenGL ES device: a 2D texture drawn through a pooled temporary
// and copied into a texture of another format keeps its texels, and the conversion shader draws the
// cube face it is given.
#include <gtest/gtest.h>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/ImageEffects.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/Tests/MaterialTestSupport.h"
#include "Runtime/Shaders/Material/TextureConversion.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"

using namespace material_tests;

// Declared at global scope on purpose: inside the unnamed namespace below, the same line would
// name a different function, one with internal linkage and no definition.
void InstallImageLayer();

namespace
{
    // Builds what a blit needs on a real device: the surface map, the pool of temporaries and a
    // script mapper that knows the copy shader. The device is null where no context could be made.
    // Returning early from SetUp does not stop the test body, so each test has to check the device
    // again and skip.
    class TextureConversionTest : public MaterialDeviceTest
    {
    protected:
        void SetUp() override
        {
            MaterialDeviceTest::SetUp();
            if (device == nullptr)
                return;
            InstallImageLayer();
            RenderTexture::InitializeSurfaceMap();
            CreateRenderBufferManager();
            mapper = CreateObjectOfType<ScriptMapper>();
            // The mapper goes into its manager slot before shaders are registered with it by name.
            SetManagerInSlot(kScriptMapperSlot, mapper);
            objects.push_back(BuildShader(contentbuilder::MakeBlitCopyShaderDescription()));
            mapper->AddShader(static_cast<Shader*>(objects.back()), "Hidden/BlitCopy");
        }
        void TearDown() override
        {
            if (device == nullptr)
                return;
            // Teardown starts with the users of the objects: blit materials and pooled temporaries
            // go before the textures and shaders in the list.
            ClearBlitMaterials();
            GetRenderBufferManager()->Cleanup();
            DestroyRenderBufferManager();
            for (Object* object : objects)
                DeleteEngineObject(object);
            // The slot is emptied first, so it never points at a deleted mapper.
            SetManagerInSlot(kScriptMapperSlot, nullptr);
            DeleteEngineObject(mapper);
            // Comes after the loop above, which deletes the render textures made by the tests.
            RenderTexture::CleanupSurfaceMap();
            ResetTextureServices();
            MaterialDeviceTest::TearDown();
        }
        Texture2D* NewTexture(int format)
        {
            Texture2D* texture = CreateObjectOfType<Texture2D>();
            objects.push_back(texture);
            // The helper returns a value, so it cannot use an ASSERT macro, which needs a void
            // function. A failure is recorded here and the test goes on.
            EXPECT_TRUE(texture->InitTexture(2, 2, format, 0, 1, 1, 0, 2));
            texture->GetSettingsForWrite().m_FilterMode = 0;
            return texture;
        }

        // A square render texture without depth: a cube for size 4, else 2D.
        RenderTexture* NewRenderTexture(int size)
        {
            RenderTexture* texture = CreateObjectOfType<RenderTexture>();
            objects.push_back(texture);
            texture->SetWidth(size);
            texture->SetHeight(size);
            texture->SetColorFormat(0);
            texture->SetDepthFormat(0);
            if (size == 4)
                texture->SetDimension(4);
            texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
            EXPECT_TRUE(texture->Create());
            return texture;
        }

        ScriptMapper* mapper = nullptr;
        // Everything listed here is deleted in TearDown, in order of creation, so a test must not
        // delete a listed object itself.
        std::vector<Object*> objects;
    };

    TEST_F(TextureConversionTest, A2DTextureConvertedIntoAnotherFormatKeepsItsTexels)
    {
        if (device == nullptr)
            GTEST_SKIP() << "no headless OpenGL ES context";
        // The check at the end copies the destination into a render texture, so a context without
        // this support skips the test instead of failing it.
        if ((GetGraphicsCaps().features.copyTextureSupport & 16) == 0)
            GTEST_SKIP() << "no texture copies on this context";
        Texture2D* source = NewTexture(kTexFormatRGBA32);
        // Four different colours make a swapped row, column or channel visible. Red, for example,
        // is 255, 0, 0, 255 in RGBA order but would read 255, 255, 0, 0 if ARGB bytes were taken
        // as they lie.
        source->SetPixel(0, 0, 0, ColorRGBAf(1, 0, 0, 1));
        source->SetPixel(0, 1, 0, ColorRGBAf(0, 1, 0, 1));
        source->SetPixel(0, 0, 1, ColorRGBAf(0, 0, 1, 1));
        source->SetPixel(0, 1, 1, ColorRGBAf(1, 1, 1, 1));
        source->Apply(false, false);
        Texture2D* destination = NewTexture(kTexFormatARGB32);
        // No pixel of the destination is set here, so the expected colours have to come from the
        // conversion.
        destination->Apply(false, true);

        // Starts after the textures are made, so only messages from the conversion onwards are
        // counted.
        LogMessageCapture log;
        ASSERT_TRUE(ConvertTexture(source, 0, destination, 0));
        // The streamed text is evaluated only when the check fails, that is when there is at least
        // one message, so front() is never called on an empty list.
        EXPECT_TRUE(log.messages.empty()) << log.messages.front();
        EXPECT_EQ(GetRenderBufferManager()->CountInUse(), 0u) << "the temporary went back to the pool";

        // The destination's device texels, read through a render texture of the same size class.
        RenderTexture* readable = NewRenderTexture(2);
        device->CopyTexture(destination->GetTextureID(), readable->GetTextureID());
        // Readback takes its pixels from the active render target, hence the copy and this call
        // before it.
        ASSERT_TRUE(RenderTexture::SetActive(readable, 0, -1, 0, 0));
        // Sixteen bytes are 2 x 2 texels of four bytes. The filler 0xEE does not occur in the
        // expected data, so a byte that was never written fails the comparison.
        std::vector<uint8_t> pixels(16, 0xEE);
        // The row length of 8 bytes is two texels of four bytes, with no padding.
        ImageReference image(2, 2, 8, kTexFormatRGBA32, pixels.data());
        ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 2, 2, 0, 0));
        // Texels run along x first and then y: red and green, then blue and white.
        const std::vector<uint8_t> expected = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        EXPECT_EQ(pixels, expected);
        (void)RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    }

    // The default resources' conversion shader draws the face "_faceIndex" names.
    TEST_F(TextureConversionTest, TheConversionShaderDrawsTheFaceItIsGiven)
    {
        if (device == nullptr)
            GTEST_SKIP() << "no headless OpenGL ES context";
        objects.push_back(BuildShader(contentbuilder::MakeConvertTextureShaderDescription()));
        // Registered before GetBlitMaterial asks for the conversion material below.
        mapper->AddShader(static_cast<Shader*>(objects.back()), "Hidden/ConvertTexture");
        RenderTexture* cube = NewRenderTexture(4);
        RenderTexture* target = NewRenderTexture(2);
        for (int face = 0; face < 6; ++face)
        {
            ASSERT_TRUE(RenderTexture::SetActive(cube, 0, face, 0, 0));
            // Gives each face its own red and green. Face 1 gets 0.2, 0.8, 0 and face 4 gets 0.8,
            // 0.2, 1.
            const float colour[4] = {float(face) / 5.0f, 1.0f - float(face) / 5.0f, face % 2 == 0 ? 1.0f : 0.0f, 1.0f};
            device->Clear(1, colour, 1.0f, 0);
        }
        Material* material = GetBlitMaterial(kBlitConvertTexture);
        ASSERT_NE(material, nullptr);
        // Handed to the fixture's list, so it is deleted together with the shaders and textures.
        objects.push_back(material);
        // These two faces differ in all three colour channels. Material and target are reused, so
        // the second round also shows that a changed "_faceIndex" takes effect.
        for (int face : {1, 4})
        {
            material->SetFloatFromScript(ShaderPropertyNameToID("_faceIndex"), float(face));
            BlitTextureWithMaterial(*GetGlobalPassContext(), cube, target, 0, *material, 0, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
            // Makes the target active for the readback, whatever the blit left bound.
            ASSERT_TRUE(RenderTexture::SetActive(target, 0, -1, 0, 0));
            std::vector<uint8_t> pixels(16, 0xEE);
            ImageReference image(2, 2, 8, kTexFormatRGBA32, pixels.data());
            ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 2, 2, 0, 0));
            // Face 1 gives 51 and face 4 gives 204, with green as the remainder to 255. Red and
            // green may be off by one from rounding to 8 bits; blue is exactly 0 or 1 in the clear
            // colour and is compared exactly.
            const int red = face * 255 / 5;
            EXPECT_NEAR(pixels[0], red, 1) << "face " << face;
            EXPECT_NEAR(pixels[1], 255 - red, 1) << "face " << face;
            EXPECT_EQ(pixels[2], face % 2 == 0 ? 255 : 0) << "face " << face;
        }
        (void)RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    }
}
