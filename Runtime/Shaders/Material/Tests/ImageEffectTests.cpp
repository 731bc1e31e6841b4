// Blits and image effects on the headless OpenGL ES device: the built-in copy material, material
// passes, grabbing without a source, and effect chains through pooled temporaries.
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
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
#include "Runtime/Shaders/Material/ImageEffects.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsServices.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Tests/MaterialTestSupport.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Material/ComputeShader.h"
#include "Testing/ContentBuilder/PostDepthShaderWriter.h"

using namespace material_tests;

void InstallImageLayer();

namespace
{
    // Owners of test effects: objects without a game object (component index -1).
    std::vector<Object*> s_Owners;
    // The list must be emptied along with the deletion: EffectOwner hands out whatever is stored
    // at an index, so a leftover pointer would reach the next test as a deleted object.
    void DeleteOwners()
    {
        for (Object* owner : s_Owners)
            DeleteEngineObject(owner);
        s_Owners.clear();
    }

    // Answers the camera's pixel size with a fixed 4 x 4, the size of most render textures here,
    // so that no camera has to exist.
    bool CameraSize(int& width, int& height)
    {
        width = 4;
        height = 4;
        return true;
    }

    // Adds to the material fixture what blits need: the surface map, the render buffer pool, a
    // script mapper in its manager slot and the copy shader. The objects a test pushes into the
    // list are deleted in TearDown.
    class ImageEffectTest : public MaterialDeviceTest
    {
    protected:
        void SetUp() override
        {
            MaterialDeviceTest::SetUp();
            // Without a device nothing further is created, and TearDown makes the same check so
            // that it does not take down a pool or mapper that was never there.
            if (device == nullptr)
                return;
            InstallImageLayer();
            RenderTexture::InitializeSurfaceMap();
            CreateRenderBufferManager();
            // The current table is copied and one entry replaced, so the other texture services
            // stay as installed.
            TextureServices textures = GetTextureServices();
            textures.getCurrentCameraPixelSize = &CameraSize;
            InstallTextureServices(textures);
            mapper = CreateObjectOfType<ScriptMapper>();
            SetManagerInSlot(kScriptMapperSlot, mapper);
            // The copy shader is built here but not entered in the mapper. Each test that needs it
            // adds it under its name, which lets one test start with the shader missing.
            blitCopy = BuildShader(contentbuilder::MakeBlitCopyShaderDescription());
            objects.push_back(blitCopy);
        }
        void TearDown() override
        {
            if (device == nullptr)
                return;
            // The cached blit materials go first, while the shader they were made from, which sits
            // in the object list, is still alive. The pool is emptied before its manager is
            // destroyed.
            ClearBlitMaterials();
            DeleteOwners();
            GetRenderBufferManager()->Cleanup();
            DestroyRenderBufferManager();
            for (Object* object : objects)
                DeleteEngineObject(object);
            // The slot is cleared before the mapper is deleted, so no lookup can reach a dead
            // manager.
            SetManagerInSlot(kScriptMapperSlot, nullptr);
            DeleteEngineObject(mapper);
            RenderTexture::CleanupSurfaceMap();
            ResetTextureServices();
            MaterialDeviceTest::TearDown();
        }
        // The texture belongs to the object list, so callers must not delete it. The settings are
        // made before the wake-up call, and there is no depth format beside the colour.
        RenderTexture* NewRenderTexture(int width, int height, int format = 0)
        {
            RenderTexture* texture = CreateObjectOfType<RenderTexture>();
            texture->SetWidth(width);
            texture->SetHeight(height);
            texture->SetColorFormat(format);
            texture->SetDepthFormat(0);
            texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
            objects.push_back(texture);
            return texture;
        }
        // Returns tightly packed RGBA rows, so index 0 is the red byte of the first texel. The
        // texture stays the active target afterwards, which matters to a later grab without a
        // source.
        std::vector<uint8_t> ReadBack(RenderTexture* texture)
        {
            EXPECT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0, 0));
            const int w = texture->GetWidth(), h = texture->GetHeight();
            // The fill value 0xEE differs from the 0 and 255 most tests expect, so bytes the
            // read-back did not write stand out.
            std::vector<uint8_t> pixels(size_t(w * h * 4), 0xEE);
            ImageReference image(w, h, w * 4, kTexFormatRGBA32, pixels.data());
            EXPECT_TRUE(device->ReadbackImage(image, 0, 0, w, h, 0, 0));
            return pixels;
        }
        // The count keeps running over the frame, so tests take it before a step and compare the
        // difference.
        int DrawCalls() const { return device->GetFrameStats().drawCalls; }

        ScriptMapper* mapper = nullptr;
        Shader* blitCopy = nullptr;
        std::vector<Object*> objects;
        ShaderPassContext& Context() { return *GetGlobalPassContext(); }
    };

    TEST_F(ImageEffectTest, ACopyBlitReadsTheFourTexelsBack)
    {
        mapper->AddShader(blitCopy, "Hidden/BlitCopy");
        Texture2D* source = CreateObjectOfType<Texture2D>();
        objects.push_back(source);
        // Source and destination are both 2 x 2, so each target texel falls on one source texel
        // and the bytes can be compared exactly. SetPixel takes x before y: red and green form the
        // first row, blue and white the second.
        ASSERT_TRUE(source->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1, 0, 2));
        source->SetPixel(0, 0, 0, ColorRGBAf(1, 0, 0, 1));
        source->SetPixel(0, 1, 0, ColorRGBAf(0, 1, 0, 1));
        source->SetPixel(0, 0, 1, ColorRGBAf(0, 0, 1, 1));
        source->SetPixel(0, 1, 1, ColorRGBAf(1, 1, 1, 1));
        source->GetSettingsForWrite().m_FilterMode = 0;
        source->Apply(false, false);
        RenderTexture* destination = NewRenderTexture(2, 2);
        // A world matrix left squashed by an earlier draw does not reach the blit's quad.
        Matrix4x4f squashed = Matrix4x4f::identity;
        // Element 0 scales x, so a quad drawn with this matrix would collapse to zero width and
        // cover no pixel.
        squashed[0] = 0.0f;
        device->SetWorldMatrix(squashed);
        BlitTexture(Context(), source, destination, 0, Vector2f(1, 1), Vector2f(0, 0), false);
        // The blit also has to hand the caller's matrix back, squashed as it was.
        EXPECT_EQ(device->GetWorldMatrix()[0], 0.0f);
        const std::vector<uint8_t> pixels = ReadBack(destination);
        const std::vector<uint8_t> expected = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        EXPECT_EQ(pixels, expected);
    }

    TEST_F(ImageEffectTest, AnAntiAliasedTextureResolvesWhenItStopsBeingTheTarget)
    {
        if (!GetGraphicsCaps().hasRenderTextureMultisampling)
            GTEST_SKIP() << "no multisampled render textures on this context";
        mapper->AddShader(blitCopy, "Hidden/BlitCopy");
        RenderTexture* antiAliased = NewRenderTexture(4, 4);
        // The sample count is set before the first SetActive, and the resolved surface is looked
        // for only after it.
        antiAliased->SetAntiAliasing(4);
        ASSERT_TRUE(RenderTexture::SetActive(antiAliased, 0, -1, 0, 0));
        ASSERT_NE(antiAliased->GetResolvedColorSurface(), nullptr);
        const float green[4] = {0, 1, 0, 1};
        device->Clear(1, green, 1.0f, 0);
        RenderTexture* plain = NewRenderTexture(4, 4);
        // The clear went into the multisampled target. This blit makes the plain texture the
        // target, and the copy can only read green if the samples were resolved on that switch.
        BlitTexture(Context(), antiAliased, plain, 0, Vector2f(1, 1), Vector2f(0, 0), false);
        const std::vector<uint8_t> pixels = ReadBack(plain);
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{0, 255, 0, 255}));
    }

    TEST_F(ImageEffectTest, AMissingBlitShaderIsLookedUpAgainNextTime)
    {
        {
            MaterialLogCapture log;
            // The mapper does not know the shader yet, so the answer is null with one logged
            // message. The failure must not be remembered, or the lookup after AddShader would
            // fail as well.
            EXPECT_EQ(GetBlitMaterial(kBlitCopy), nullptr);
            EXPECT_EQ(log.Count("Unable to blit. Shader is not yet initialized!"), 1);
        }
        mapper->AddShader(blitCopy, "Hidden/BlitCopy");
        Material* material = GetBlitMaterial(kBlitCopy);
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetHideFlags(), 61);
        // A success is remembered: the second call returns the very same material instead of
        // making another.
        EXPECT_EQ(GetBlitMaterial(kBlitCopy), material);
        objects.push_back(material);
    }

    TEST_F(ImageEffectTest, SourceEqualToDestinationDrawsNothingAndNoSourceGrabs)
    {
        mapper->AddShader(blitCopy, "Hidden/BlitCopy");
        RenderTexture* texture = NewRenderTexture(4, 4);
        const int draws = DrawCalls();
        // A texture cannot be copied onto itself while it is the target, so the blit is expected
        // to end without a draw.
        BlitTexture(Context(), texture, texture, 0, Vector2f(1, 1), Vector2f(0, 0), false);
        EXPECT_EQ(DrawCalls(), draws);
        // Without a source the active target (the 8 x 8 red-cleared fixture target) is grabbed.
        const float red[4] = {1, 0, 0, 1};
        device->Clear(1, red, 1.0f, 0);
        // The grab counter is compared like the draw counter, before and after, to show that
        // exactly one grab supplied the missing source.
        const int grabs = device->GetFrameStats().grabs;
        BlitTexture(Context(), nullptr, texture, 0, Vector2f(1, 1), Vector2f(0, 0), false);
        EXPECT_EQ(device->GetFrameStats().grabs, grabs + 1);
        EXPECT_EQ(ReadBack(texture)[0], 255);
    }

    TEST_F(ImageEffectTest, AnInvalidPassIsRefusedAndMinusOneDrawsEveryPass)
    {
        contentbuilder::ShaderAssetDescription description = MaterialShaderDescription("Test/TwoPass");
        // Appending the first pass once more gives two equal passes, 0 and 1. That makes 3 an
        // invalid number and lets -1 show up as two draws.
        description.subShaders[0].passes.push_back(description.subShaders[0].passes[0]);
        Shader* shader = BuildShader(description);
        objects.push_back(shader);
        Material* material = Material::CreateMaterial(shader, 0);
        material->SetName("TwoPass");
        objects.push_back(material);
        RenderTexture* destination = NewRenderTexture(4, 4);
        const int32_t mainTex = ShaderPropertyNameToID("_MainTex");
        // A scale of 2 and an offset of 1 are set beforehand so that the reset to (1, 1, 0, 0),
        // which comes with binding the render texture, can be seen.
        material->SetTextureScaleAndOffset(mainTex, Vector2f(2, 2), Vector2f(1, 1));
        SetRenderTextureProperty(destination, mainTex, *material);
        EXPECT_EQ(material->GetTextureFromScript(mainTex), destination);
        EXPECT_EQ(material->GetTextureScaleAndOffsetFromScript(mainTex), Vector4f(1, 1, 0, 0));
        // All counts below refer to this one: the refused pass adds nothing, -1 adds two draws and
        // pass 1 one more, three in total.
        const int draws = DrawCalls();
        {
            MaterialLogCapture log;
            BlitTextureWithMaterial(Context(), nullptr, destination, 0, *material, 3, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
            EXPECT_EQ(log.Count("Invalid pass number (3) for Graphics.Blit (Material \"TwoPass\" with 2 passes)"), 1);
        }
        EXPECT_EQ(DrawCalls(), draws);
        BlitTextureWithMaterial(Context(), nullptr, destination, 0, *material, -1, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
        EXPECT_EQ(DrawCalls(), draws + 2);
        BlitTextureWithMaterial(Context(), nullptr, destination, 0, *material, 1, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
        EXPECT_EQ(DrawCalls(), draws + 3);
        EXPECT_EQ(ReadBack(destination)[0], 255);
    }

    // Effects record the order they ran in and what they read and wrote.
    struct EffectCall
    {
        // The position of the owner in s_Owners, which is the index the test gave to Effect. The
        // two textures are plain pointers without ownership; a temporary among them may already be
        // back in the pool when a test looks at it.
        int effect;
        Object* source;
        Object* destination;
    };
    std::vector<EffectCall> s_Calls;
    // Fills the list up to the index: asking for 2 on an empty list creates owners 0, 1 and 2. The
    // same index gives the same object until DeleteOwners, and a texture serves only because some
    // object is needed.
    Object* EffectOwner(int index)
    {
        while (int(s_Owners.size()) <= index)
            s_Owners.push_back(CreateObjectOfType<Texture2D>());
        return s_Owners[size_t(index)];
    }
    // Only records and never draws. Any draw call counted around a chain of these effects
    // therefore comes from the chain's own copies, which is what the tests below count.
    void RecordEffect(Object* owner, Object* source, Object* destination)
    {
        const int index = int(std::find(s_Owners.begin(), s_Owners.end(), owner) - s_Owners.begin());
        s_Calls.push_back({index, source, destination});
    }
    // Filters made with the same index share their component, so a second one can replace or
    // remove the first although it is a separate value.
    ImageFilter Effect(int index, int kind, bool toLDR = false)
    {
        ImageFilter filter;
        filter.component = EffectOwner(index);
        filter.callback = &RecordEffect;
        filter.kind = kind;
        filter.transformsToLDR = toLDR;
        return filter;
    }

    TEST(ImageFilterListTest, KindsOrderTheListsAndARegistrationReplacesItsEntry)
    {
        ImageFilters filters;
        filters.AddImageFilter(Effect(1, 2));
        filters.AddImageFilter(Effect(2, 1));
        filters.AddImageFilter(Effect(3, 0));
        filters.AddImageFilter(Effect(4, 1));
        // Owner 2 is registered a second time with the same kind. Its old entry goes and the new
        // one is placed behind owner 4, so the final list reads 4, 2, 1 and not 2, 4, 2, 1.
        filters.AddImageFilter(Effect(2, 1));
        ASSERT_EQ(filters.opaque.size(), 1u);
        ASSERT_EQ(filters.final.size(), 3u);
        EXPECT_EQ(filters.final[0].component, EffectOwner(4));
        EXPECT_EQ(filters.final[1].component, EffectOwner(2));
        EXPECT_EQ(filters.final[2].component, EffectOwner(1));
        // The filter passed here is newly built, so the entry has to be found by what it holds and
        // not by its address.
        filters.RemoveImageFilter(Effect(4, 1));
        EXPECT_EQ(filters.final.size(), 2u);
        // This test runs without the fixture, whose TearDown would otherwise delete the owners.
        DeleteOwners();
    }

    // Instance IDs in the order the service answers them. Effects read slot 0 and write slot 1,
    // and slot 2 is the answer of the final list for the last camera of a stack.
    int32_t s_StackIDs[4] = {};
    // Kept at namespace scope so that a lambda without captures can read it. It outlives a test,
    // so whoever sets it must reset it.
    bool s_LastOfStack = false;

    // The installed services, with the camera stack's targets answered from s_StackIDs.
    MaterialsServices StackTargetServices()
    {
        // Starts from the installed table so that only the stack's targets change; the caller
        // still has to install the result and reset it afterwards.
        MaterialsServices services = GetMaterialsServices();
        services.getCameraStackTargets = [](int32_t& a, int32_t& b, int32_t& c, int32_t& d) {
            a = s_StackIDs[0];
            b = s_StackIDs[1];
            c = s_StackIDs[2];
            d = s_StackIDs[3];
            // True tells the caller that there is a camera stack and that the four IDs count.
            return true;
        };
        return services;
    }

    TEST_F(ImageEffectTest, CameraListsRunFromTheStackStateAndAnswerTheTargetAfter)
    {
        mapper->AddShader(blitCopy, "Hidden/BlitCopy");
        RenderTexture* source = NewRenderTexture(4, 4);
        RenderTexture* destination = NewRenderTexture(4, 4);
        RenderTexture* finalTarget = NewRenderTexture(4, 4);
        s_StackIDs[0] = source->GetInstanceID();
        s_StackIDs[1] = destination->GetInstanceID();
        s_StackIDs[2] = finalTarget->GetInstanceID();
        s_StackIDs[3] = source->GetInstanceID();
        MaterialsServices services = StackTargetServices();
        services.isLastCameraOfStack = [] { return s_LastOfStack; };
        InstallMaterialsServices(services);
        ImageFilters filters;
        // Kind 0 lands in the opaque list and kind 1 in the final one, so each of the two render
        // calls below runs exactly one effect.
        filters.AddImageFilter(Effect(1, 0));
        filters.AddImageFilter(Effect(2, 1));
        s_Calls.clear();
        EXPECT_EQ(RenderImageFiltersOpaque(filters), source);
        ASSERT_EQ(s_Calls.size(), 1u);
        EXPECT_EQ(s_Calls[0].source, source);
        s_Calls.clear();
        // This camera is not the last of its stack, so the answer is the source again although the
        // effect wrote to the destination. With the flag set, the same call answers the final
        // target.
        EXPECT_EQ(RenderImageFiltersFinal(filters), source);
        ASSERT_EQ(s_Calls.size(), 1u);
        EXPECT_EQ(s_Calls[0].source, source);
        EXPECT_EQ(s_Calls[0].destination, destination);
        s_LastOfStack = true;
        EXPECT_EQ(RenderImageFiltersFinal(filters), finalTarget);
        s_LastOfStack = false;
        ResetMaterialsServices();
        // Without stack state everything is the back buffer: empty lists draw nothing.
        const int draws = DrawCalls();
        // A null answer means the back buffer. Source and target are then the same, so not even
        // the copy of an empty list is made.
        EXPECT_EQ(RenderImageFiltersFinal(ImageFilters()), nullptr);
        EXPECT_EQ(DrawCalls(), draws);
    }

    // Effects whose owner index is in the set have nothing to do this frame.
    std::vector<int> s_IdleEffects;
    ImageFilter IdleableEffect(int index, int kind)
    {
        ImageFilter filter = Effect(index, kind);
        // The callback looks the owner up in s_IdleEffects when the list is run, not when the
        // filter is registered, so a test can change the set between runs and keep its
        // registrations.
        filter.idle = [](Object* owner) {
            const int at = int(std::find(s_Owners.begin(), s_Owners.end(), owner) - s_Owners.begin());
            return std::find(s_IdleEffects.begin(), s_IdleEffects.end(), at) != s_IdleEffects.end();
        };
        return filter;
    }

    TEST_F(ImageEffectTest, IdleEffectsAreLeftOutAndAllIdleRunsAsAnEmptyList)
    {
        mapper->AddShader(blitCopy, "Hidden/BlitCopy");
        RenderTexture* source = NewRenderTexture(4, 4);
        RenderTexture* destination = NewRenderTexture(4, 4);
        // Slots are paired so that source and destination differ; that difference is what makes
        // the all-idle run copy.
        s_StackIDs[0] = s_StackIDs[3] = source->GetInstanceID();
        s_StackIDs[1] = s_StackIDs[2] = destination->GetInstanceID();
        MaterialsServices services = StackTargetServices();
        InstallMaterialsServices(services);
        ImageFilters filters;
        filters.AddImageFilter(IdleableEffect(1, 1));
        filters.AddImageFilter(IdleableEffect(2, 1));
        // The owner indices that are idle, and those expected to run, in order.
        struct Case
        {
            std::vector<int> idle;
            std::vector<int> ran;
        };
        // Covers no, either and both effects idle. With {1} idle, owner 2 becomes the whole chain
        // and must get the real source and destination, not a temporary left from a chain of two.
        for (const Case& c : {Case{{}, {1, 2}}, Case{{1}, {2}}, Case{{2}, {1}}, Case{{1, 2}, {}}})
        {
            s_IdleEffects = c.idle;
            s_Calls.clear();
            const int draws = DrawCalls();
            (void)RenderImageFiltersFinal(filters);
            std::vector<int> ran;
            for (const EffectCall& call : s_Calls)
                ran.push_back(call.effect);
            EXPECT_EQ(ran, c.ran) << c.idle.size() << " idle";
            if (c.ran.size() == 1)
            {
                // The one busy effect reads the source and writes the destination itself.
                EXPECT_EQ(s_Calls[0].source, source);
                EXPECT_EQ(s_Calls[0].destination, destination);
            }
            // The recording effects draw nothing, so the single draw here can only be the copy
            // from source to destination.
            if (c.ran.empty())
                EXPECT_EQ(DrawCalls(), draws + 1) << "all idle: the one copy of an empty list";
        }
        EXPECT_EQ(filters.final.size(), 2u) << "idle effects stay registered";
        // The idle set and the installed services outlive the test, so both are put back for the
        // next one.
        s_IdleEffects.clear();
        ResetMaterialsServices();
        DeleteOwners();
    }

    TEST_F(ImageEffectTest, ChainsRunThroughTemporariesAndCopyBackIntoTheirSource)
    {
        mapper->AddShader(blitCopy, "Hidden/BlitCopy");
        // The source gets a colour format other than the destination's, so that the change of the
        // temporary's format after the LDR effect can be noticed.
        RenderTexture* source = NewRenderTexture(4, 4, 2);
        RenderTexture* destination = NewRenderTexture(4, 4);
        s_Calls.clear();
        // Two effects need one texture between them: the first reads the source and writes the
        // temporary, the second reads the temporary and writes the destination.
        DoRenderImageFilters(Context(), source, destination, {Effect(1, 1, true), Effect(2, 1)});
        ASSERT_EQ(s_Calls.size(), 2u);
        EXPECT_EQ(s_Calls[0].source, source);
        ASSERT_NE(s_Calls[0].destination, nullptr);
        EXPECT_NE(s_Calls[0].destination, destination);
        EXPECT_EQ(s_Calls[1].source, s_Calls[0].destination);
        EXPECT_EQ(s_Calls[1].destination, destination);
        // After the LDR effect the temporary has the plain format.
        RenderTexture* temporary = static_cast<RenderTexture*>(s_Calls[0].destination);
        EXPECT_EQ(temporary->GetColorFormat(), device->GetDefaultRenderTextureFormat());
        EXPECT_EQ(std::string(temporary->GetName()), "ImageEffects Temp");
        // The temporary is back in the pool once the chain returns. Its format and name could
        // still be read above because the pool keeps released textures alive.
        EXPECT_EQ(GetRenderBufferManager()->CountInUse(), 0u);

        // One effect reading and writing the same texture renders into a temporary copied back.
        s_Calls.clear();
        const int draws = DrawCalls();
        DoRenderImageFilters(Context(), destination, destination, {Effect(3, 0)});
        ASSERT_EQ(s_Calls.size(), 1u);
        EXPECT_EQ(s_Calls[0].source, destination);
        EXPECT_NE(s_Calls[0].destination, destination);
        // The effect itself draws nothing, so this one draw is the copy from the temporary back
        // into the texture.
        EXPECT_EQ(DrawCalls(), draws + 1);
        EXPECT_EQ(GetRenderBufferManager()->CountInUse(), 0u);

        // Without effects a differing source is copied; the same one is left alone.
        const int before = DrawCalls();
        DoRenderImageFilters(Context(), source, destination, {});
        EXPECT_EQ(DrawCalls(), before + 1);
        DoRenderImageFilters(Context(), destination, destination, {});
        EXPECT_EQ(DrawCalls(), before + 1);
    }

    // The eye adaptation's passes on an ES 3.1 context, over a histogram with every count in the bin
    // of a uniform grey frame: the fixed pass writes the target exposure, the progressive one moves
    // toward it by the speed and the frame time, so a dark start brightens frame by frame. The counts
    // are those of a small frame and of a full screen's half-size copy (750 x 1334 halved), whose
    // count lies past what a fragment stage's default integer precision holds.
    class EyeAdaptationShaderTest : public ImageEffectTest
    {
    protected:
        // The only difference from ImageEffectTest. The context may still lack compute support, so
        // the test checks the capability itself and skips.
        int RenderingAPI() const override { return 4; }
    };

    TEST_F(EyeAdaptationShaderTest, FixedJumpsToTheTargetAndProgressiveMovesTowardIt)
    {
        if ((GetGraphicsCaps().shaderCaps & kShaderCapsCompute) == 0)
            GTEST_SKIP() << "no ES 3.1 on this context";
        contentbuilder::ShaderAssetDescription description;
        // The description is copied out because the list lives only as long as the loop. If no
        // name matches, it stays empty.
        for (const contentbuilder::ShaderAssetDescription& shader : contentbuilder::MakePostDepthShaderDescriptions())
            if (shader.name == "Hidden/Velto/PostFx/EyeAdaptation")
                description = shader;
        Shader* shader = BuildShader(description);
        objects.push_back(shader);
        Material* material = Material::CreateMaterial(shader, 0);
        objects.push_back(material);

        // log2 range -8 .. 4: the grey of 0.5 counts into bin 36.
        ComputeBuffer bins(64, 4, 0);
        material->SetBufferFromScript(ShaderPropertyNameToID("_Histogram"), &bins);
        // The last two values are 2 to the power of -5 and 1, or 0.03125 and 2. The bin's
        // luminance of about 0.45 lies well between them.
        material->SetVectorUnsaved(ShaderPropertyNameToID("_Params"), Vector4f(0.45f, 0.95f, std::exp2(-5.0f), std::exp2(1.0f)));
        material->SetVectorUnsaved(ShaderPropertyNameToID("_Speed"), Vector4f(1.0f, 2.0f, 0, 0));
        // Scale 1/12 and offset 8/12 map log2 values from -8 to 4 onto 0 to 1. Grey 0.5 has log2
        // -1, which gives 7/12; times 63 that is 36.75, hence bin 36.
        material->SetVectorUnsaved(ShaderPropertyNameToID("_ScaleOffsetRes"), Vector4f(1.0f / 12.0f, 8.0f / 12.0f, 4, 4));
        material->SetFloatFromScript(ShaderPropertyNameToID("_ExposureCompensation"), 0.25f);
        int deltaTime = -1;
        ASSERT_TRUE(FindBuiltinVectorParam("velto_DeltaTime", &deltaTime));
        // A frame time of 0.1 seconds with its reciprocal beside it; the expected step below uses
        // the same 0.1.
        device->GetBuiltinParamValues().SetVector(deltaTime, Vector4f(0.1f, 10.0f, 0.1f, 10.0f));
        // Runs the mapping backwards: 36/63 - 8/12 is about -0.095, times 12 about -1.14, and 2 to
        // that power about 0.453. The target 0.25 / 0.453 is then about 0.552, or 141 as a byte.
        const float binLuminance = std::exp2((36.0f / 63.0f - 8.0f / 12.0f) * 12.0f);
        const float target = 0.25f / binLuminance;
        // An 8-bit target cannot hold more than 1, so a larger exposure would be clamped and the
        // comparisons below would prove nothing.
        ASSERT_LT(target, 1.0f);

        // The counts are 400 and 250125. All pixels sit in one bin, so both must give the same
        // exposure, and the larger count would show a sum that overflows 16 bits.
        for (const uint32_t pixels : {400u, 375u * 667u})
        {
            SCOPED_TRACE(pixels);
            std::vector<uint32_t> counts(64, 0);
            counts[36] = pixels;
            device->SetComputeBufferData(bins.GetGfxBuffer(), counts.data(), 256, 0);
            RenderTexture* fixed = NewRenderTexture(1, 1);
            BlitTextureWithMaterial(Context(), nullptr, fixed, 0, *material, 1, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
            EXPECT_NEAR(int(ReadBack(fixed)[0]), int(std::lround(target * 255.0f)), 2);
        }

        // From black, each progressive step closes 1 - exp(-0.1 * 2) of the gap (speed up).
        Texture2D* dark = CreateObjectOfType<Texture2D>();
        objects.push_back(dark);
        ASSERT_TRUE(dark->InitTexture(1, 1, kTexFormatRGBA32, 0, 1, 1, 0, 2));
        dark->SetPixel(0, 0, 0, ColorRGBAf(0, 0, 0, 1));
        dark->Apply(false, false);
        RenderTexture* first = NewRenderTexture(1, 1);
        RenderTexture* second = NewRenderTexture(1, 1);
        BlitTextureWithMaterial(Context(), dark, first, 0, *material, 0, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
        // The first result is the source of the second step, as one frame's exposure feeds the
        // next. The histogram still holds the last counts from the loop.
        BlitTextureWithMaterial(Context(), first, second, 0, *material, 0, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
        // 1 - exp(-0.2) is about 0.181, so the first step reaches about 26 of 141 and the second
        // about 46: brighter, but still short of the target.
        const float step = 1.0f - std::exp(-0.2f);
        const int afterOne = ReadBack(first)[0], afterTwo = ReadBack(second)[0];
        EXPECT_NEAR(afterOne, int(std::lround(target * step * 255.0f)), 2);
        EXPECT_GT(afterTwo, afterOne);
        EXPECT_LT(afterTwo, int(std::lround(target * 255.0f)));
    }

    // The TAA resolve (the orthographic pass: no motion) over textures of known values: a still
    // frame resolved against itself comes back within 2, a changed one is blended with its history by
    // the stationary blend.
    TEST_F(ImageEffectTest, TheTemporalResolveKeepsAStillFrameAndBlendsAChangedOneWithItsHistory)
    {
        contentbuilder::ShaderAssetDescription description;
        for (const contentbuilder::ShaderAssetDescription& shader : contentbuilder::MakePostDepthShaderDescriptions())
            if (shader.name == "Hidden/Velto/PostFx/TemporalAntialiasing")
                description = shader;
        Shader* shader = BuildShader(description);
        objects.push_back(shader);
        Material* material = Material::CreateMaterial(shader, 0);
        objects.push_back(material);
        // All texels are equal, so the resolve reads the same value wherever it samples, and the
        // result depends on two known numbers alone.
        auto flat = [&](float value) {
            Texture2D* texture = CreateObjectOfType<Texture2D>();
            objects.push_back(texture);
            EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1, 0, 2));
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    texture->SetPixel(0, x, y, ColorRGBAf(value, value, value, 1));
            texture->Apply(false, false);
            return texture;
        };
        material->SetVectorUnsaved(ShaderPropertyNameToID("_Jitter"), Vector4f(0, 0, 0, 0));
        material->SetVectorUnsaved(ShaderPropertyNameToID("_SharpenParameters"), Vector4f(0.3f, 0, 0, 0));
        // The first value, 0.95, is the history's share for a pixel without motion; the expected
        // result of the changed frame is worked out from it.
        material->SetVectorUnsaved(ShaderPropertyNameToID("_FinalBlendParameters"), Vector4f(0.95f, 0.85f, 6000.0f, 0));
        const int32_t history = ShaderPropertyNameToID("_HistoryTex");

        // Dividing by 255 gives a value that the 8-bit texture stores as exactly 128.
        Texture2D* grey = flat(128.0f / 255.0f);
        material->SetTextureFromScript(history, grey);
        RenderTexture* still = NewRenderTexture(4, 4);
        // The grey texture is both the current frame and its history, so whatever the blend
        // weight, the result must stay at 128.
        BlitTextureWithMaterial(Context(), grey, still, 0, *material, 1, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
        EXPECT_NEAR(int(ReadBack(still)[0]), 128, 2);

        Texture2D* bright = flat(200.0f / 255.0f);
        Texture2D* dim = flat(100.0f / 255.0f);
        material->SetTextureFromScript(history, dim);
        RenderTexture* changed = NewRenderTexture(4, 4);
        BlitTextureWithMaterial(Context(), bright, changed, 0, *material, 1, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
        // The history takes 95 percent and the new frame 5: 200 + (100 - 200) * 0.95 gives 105,
        // much closer to the dim history than to the bright frame.
        EXPECT_NEAR(int(ReadBack(changed)[0]), int(std::lround(200.0f + (100.0f - 200.0f) * 0.95f)), 2);
    }

    // The depth, temporal and debug effects' shaders over camera textures bound under their built-in
    // names: 4 x 4 or 32 x 32 textures of known values, the depth's raw values in red read back
    // through _ZBufferParams (x = 0, y = 1 / far-ish: linear 0..1 = 1 / y; z, w for the eye depth).
    class DepthEffectShaderTest : public ImageEffectTest
    {
    protected:
        // Picks the shader by its exact name and hands shader and material to the object list, so
        // the caller owns neither. A name that is not found leaves the description empty.
        Material* MaterialOf(const char* name)
        {
            contentbuilder::ShaderAssetDescription description;
            for (const contentbuilder::ShaderAssetDescription& shader : contentbuilder::MakePostDepthShaderDescriptions())
                if (shader.name == name)
                    description = shader;
            Shader* shader = BuildShader(description);
            objects.push_back(shader);
            Material* material = Material::CreateMaterial(shader, 0);
            objects.push_back(material);
            return material;
        }
        Texture2D* MakeTexture(int size, const std::function<float(int x, int y)>& red, int filter = 0)
        {
            Texture2D* texture = CreateObjectOfType<Texture2D>();
            objects.push_back(texture);
            EXPECT_TRUE(texture->InitTexture(size, size, kTexFormatRGBA32, 0, 1, 1, 0, 2));
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    // Called once per texel. The value goes into red, green and blue alike and is
                    // stored in 8 bits, so 0 and 1 come back exactly while 0.3 is rounded.
                    const float value = red(x, y);
                    texture->SetPixel(0, x, y, ColorRGBAf(value, value, value, 1));
                }
            texture->GetSettingsForWrite().m_FilterMode = filter;
            texture->Apply(false, false);
            return texture;
        }
        void BindGlobal(const char* name, Texture* texture)
        {
            // Set on the global pass context and not on a material, the way a camera's textures
            // reach every shader that asks for the name.
            Context().properties.SetTexture(ShaderTexturePropertyNames(ShaderPropertyNameToID(name)), ResolveMaterialTexture(texture->GetInstanceID()));
        }
        // Eye depth = 1 / (z d + w), linear 0..1 = 1 / (x d + y).
        void SetZBufferParams(const Vector4f& value)
        {
            int index = -1;
            // ASSERT_TRUE needs a function that returns void, and a failure leaves this helper
            // only, not the test that called it.
            ASSERT_TRUE(FindBuiltinVectorParam("_ZBufferParams", &index));
            device->GetBuiltinParamValues().SetVector(index, value);
        }
        std::vector<int> Row(RenderTexture* texture, int y)
        {
            const std::vector<uint8_t> pixels = ReadBack(texture);
            std::vector<int> row;
            for (int x = 0; x < texture->GetWidth(); ++x)
                row.push_back(pixels[size_t(y * texture->GetWidth() + x) * 4]);
            return row;
        }
    };

    TEST_F(DepthEffectShaderTest, TheDepthViewShowsTheBoundDepthAsGrey)
    {
        Material* views = MaterialOf("Hidden/Velto/PostFx/BuiltinDebugViews");
        // Linear 0..1 depth = d: x = 1 / d - ..., here x = 0 and y = 1 / 0.5 gives 0.5 everywhere,
        // scaled by _DepthScale.
        SetZBufferParams(Vector4f(0.0f, 2.0f, 0.0f, 1.0f));
        BindGlobal("_CameraDepthTexture", MakeTexture(4, [](int, int) { return 0.3f; }));
        // A scale of 1 leaves the depth as it is, so 1 / (0 * 0.3 + 2) = 0.5 should arrive as
        // about 128. As x is 0, the raw 0.3 has no influence.
        Context().properties.SetFloat(ShaderPropertyNameToID("_DepthScale"), 0, 1.0f);
        RenderTexture* view = NewRenderTexture(4, 4);
        BlitTextureWithMaterial(Context(), nullptr, view, 0, *views, 0, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
        const std::vector<uint8_t> pixels = ReadBack(view);
        EXPECT_NEAR(int(pixels[0]), 128, 2);
        // Equal channels show that the depth is drawn as grey and not in a single channel.
        EXPECT_EQ(pixels[0], pixels[1]);
        EXPECT_EQ(pixels[0], pixels[2]);
    }

    TEST_F(DepthEffectShaderTest, OcclusionDarkensTheFarSideOfAStepAndLeavesTheFlatPartsAlone)
    {
        Material* occlusion = MaterialOf("Hidden/Velto/PostFx/AmbientOcclusion");
        occlusion->EnableKeyword("FOG_OFF");
        // Raw depth 0 is eye depth 2, raw 1 eye depth 2.5 (z = 0.4 / 2.5 - ..., w = 0.5).
        SetZBufferParams(Vector4f(0.0f, 1.0f, -0.1f, 0.5f));
        int projection = -1;
        ASSERT_TRUE(FindBuiltinVectorParam("_ProjectionParams", &projection));
        // The last entry is the reciprocal of the third, so the two have to be changed together.
        device->GetBuiltinParamValues().SetVector(projection, Vector4f(1.0f, 0.3f, 100.0f, 0.01f));
        // Left half near (raw 0), right half far (raw 1): the crease runs down the middle.
        BindGlobal("_CameraDepthTexture", MakeTexture(32, [](int x, int) { return x < 16 ? 0.0f : 1.0f; }));
        occlusion->SetFloatFromScript(ShaderPropertyNameToID("_Intensity"), 1.0f);
        occlusion->SetFloatFromScript(ShaderPropertyNameToID("_Radius"), 0.3f);
        occlusion->SetFloatFromScript(ShaderPropertyNameToID("_SampleCount"), 10.0f);
        RenderTexture* estimate = NewRenderTexture(32, 32);
        BlitTextureWithMaterial(Context(), nullptr, estimate, 0, *occlusion, 0, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
        // Row 16 lies in the middle of the texture, away from the upper and lower edges. The step
        // falls between columns 15 and 16.
        const std::vector<int> row = Row(estimate, 16);
        // The pass writes the amount of occlusion, so a higher value means darker. Column 17 is
        // just behind the step, while 28 and 4 have only flat surface around them and must stay at
        // exactly 0.
        EXPECT_GT(row[17], 20) << "just past the step";
        EXPECT_EQ(0, row[28]) << "the flat far part";
        EXPECT_EQ(0, row[4]) << "the flat near part";
    }

    TEST_F(DepthEffectShaderTest, TheBokehBlursTheOutOfFocusHalfAndKeepsTheFocusedOne)
    {
        Material* dof = MaterialOf("Hidden/Velto/PostFx/DepthOfField");
        // Eye depth 2 on the left (raw 0), 20 on the right (raw 1); focus at 2.
        SetZBufferParams(Vector4f(0.0f, 1.0f, -0.45f, 0.5f));
        BindGlobal("_CameraDepthTexture", MakeTexture(32, [](int x, int) { return x < 16 ? 0.0f : 1.0f; }));
        // The focus distance equals the eye depth of the left half, so its circle of confusion is
        // zero.
        dof->SetFloatFromScript(ShaderPropertyNameToID("_Distance"), 2.0f);
        dof->SetFloatFromScript(ShaderPropertyNameToID("_LensCoeff"), 0.05f);
        dof->SetFloatFromScript(ShaderPropertyNameToID("_MaxCoC"), 0.05f);
        // The reciprocal of _MaxCoC, 1 / 0.05 = 20; the two must be changed together.
        dof->SetFloatFromScript(ShaderPropertyNameToID("_RcpMaxCoC"), 20.0f);
        dof->SetFloatFromScript(ShaderPropertyNameToID("_RcpAspect"), 1.0f);
        RenderTexture* coc = NewRenderTexture(32, 32);
        BlitTextureWithMaterial(Context(), nullptr, coc, 0, *dof, 0, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
        const std::vector<int> cocRow = Row(coc, 16);
        // Zero confusion is stored as the middle value, 128, so that an unsigned byte can hold
        // both signs. Values above it lie behind the focus, as the far half does.
        EXPECT_NEAR(cocRow[4], 128, 2) << "in focus";
        EXPECT_GT(cocRow[28], 200) << "far behind the focus";

        // A one-pixel checker: after the gather the far half's contrast is gone (the confusion behind
        // the focus is positive, so an 8-bit alpha holds it).
        Texture2D* checker = MakeTexture(32, [](int x, int y) { return (x + y) % 2 == 0 ? 1.0f : 0.0f; });
        // The confusion texture written by pass 0 is an input of the passes below, so this order
        // cannot be changed.
        dof->SetTextureFromScript(ShaderPropertyNameToID("_CoCTex"), coc);
        // Each pass gets a target of its own, because a pass cannot read the texture it is
        // writing.
        RenderTexture* prepared = NewRenderTexture(32, 32);
        RenderTexture* blurred = NewRenderTexture(32, 32);
        BlitTextureWithMaterial(Context(), checker, prepared, 0, *dof, 2, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
        // The gather reads what the preparing pass wrote, not the checker itself.
        BlitTextureWithMaterial(Context(), prepared, blurred, 0, *dof, 6, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
        const std::vector<int> row = Row(blurred, 16);
        // Neighbours in the checker differ by the full 255. Columns 4 and 5 must keep most of
        // that, while 26 and 27 may keep less than 60; both pairs lie well away from the seam at
        // column 16.
        EXPECT_GT(std::abs(row[4] - row[5]), 200) << "the focused half keeps its checker";
        EXPECT_LT(std::abs(row[26] - row[27]), 60) << "the far half is averaged";
    }
}
