// The post-processing stack and the camera's image effects drawing on the headless Mesa device in a
// wired player on the "PostTest" bundle (its shaders found by name, as the game finds them): known
// frames drawn into render textures go through the stack's frame or an effect's OnRenderImage and
// are read back; the camera lists each enabled image effect with its stage and tone-mapping flag, and
// the stack's OnGUI draws the baked or the user lookup for debug modes 8 and 9 on repaint.
// The engine starts once per process, so the checks run in one test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "GameScripts/Effects/Camera/CameraImageEffects.h"
#include "GameScripts/Effects/GameEffectsScripts.h"
#include "GameScripts/Effects/Post/DepthTemporalComponents.h"
#include "GameScripts/Effects/Post/PostProcessingBehaviour.h"
#include "GameScripts/Game/Flow/OptionsPause.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"
#include "ManagedApi/CoreModule/RenderTextureApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/ImageEffects.h"
#include "Runtime/Shaders/Material/Material.h"

namespace ve = VeltoEngine;
namespace pp = PostProcessing;

namespace
{
    // One read-back or source pixel in 8-bit levels. The channels are int, not bytes, so that
    // subtracting two pixels can go below zero and std::abs sees the true distance. Alpha is not
    // kept, so no check here says anything about it.
    struct Pixel
    {
        int r, g, b;
    };
    using Frame = std::function<Pixel(int x, int y)>;

    // Side of the default square picture. It divides evenly into the four colour bands of the
    // grading check (16 columns each), but not into the three bands of the depth of field check,
    // which are 22, 21 and 21 columns wide.
    constexpr int kSize = 64;

    // Builds a texture by asking frame for each pixel. The default filter mode 0 keeps texels
    // exact for frames that are compared level by level; the lookup strips pass false, since a
    // lookup is read between its entries and must blend them.
    ve::Texture2D* NewTexture(int width, int height, const Frame& frame, bool point = true)
    {
        auto* texture = static_cast<ve::Texture2D*>(managed::ObjectNew(managed::ClassOf<ve::Texture2D>()));
        ve::Texture2D_ctor(texture, width, height, 5, false);
        managed::Array* colors = managed::ArrayNew(managed::ClassOf<ve::Color>(), size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const Pixel p = frame(x, y);
                // Row-major, row y starting at y * width. Read returns its pixels in the same
                // order, so frame(x, y) and At(pixels, x, y) name the same place; the colour
                // lookup checks, whose frame differs by row, depend on that. Level 128 becomes 128
                // / 255 = 0.502, and alpha is always 1.
                colors->Elements<ve::Color>()[size_t(y) * size_t(width) + size_t(x)] = ve::Color{p.r / 255.0f, p.g / 255.0f, p.b / 255.0f, 1.0f};
            }
        ve::Texture2D_SetPixels(texture, colors);
        ve::Texture_set_filterMode(texture, point ? 0 : 1);
        ve::Texture_set_wrapMode(texture, 1);
        ve::Texture2D_Apply(texture);
        return texture;
    }

    // Nothing is drawn into the target here, so its pixels mean something only after a blit or an
    // effect has written it.
    ve::RenderTexture* NewTarget(int width = kSize, int height = kSize)
    {
        ve::RenderTexture* target = ve::RenderTexture_New(width, height, 0, ve::RenderTextureFormat::ARGB32);
        (void)ve::RenderTexture_Create(target);
        return target;
    }

    // The stack and the effects take a render texture as their source, so the frame is drawn into
    // one first. Texture and target have the same size, which puts one texel on one pixel and
    // leaves the known levels unchanged.
    ve::RenderTexture* FrameTarget(const Frame& frame, int width = kSize, int height = kSize)
    {
        ve::RenderTexture* target = NewTarget(width, height);
        ve::Graphics_Blit(NewTexture(width, height, frame), target);
        return target;
    }

    // Reads a whole target back as RGB. The target has to be the active one during the readback,
    // and the active target is cleared afterwards so that later drawing does not land in it. A
    // failed readback is reported with EXPECT, because ASSERT cannot be used in a function that
    // returns a value; if nothing was written the picture comes back black.
    std::vector<Pixel> Read(ve::RenderTexture* target)
    {
        const int width = ve::RenderTexture_get_width(target), height = ve::RenderTexture_get_height(target);
        ve::RenderTexture_set_active(target);
        std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4, 0);
        ImageReference image(width, height, width * 4, kTexFormatRGBA32, bytes.data());
        EXPECT_TRUE(GetRealGfxDevicePointer()->ReadbackImage(image, 0, 0, width, height, 0, 0));
        ve::RenderTexture_set_active(nullptr);
        std::vector<Pixel> pixels;
        for (size_t i = 0; i < bytes.size(); i += 4)
            pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
        return pixels;
    }

    // The index is not checked, and width must be the width of the picture that was read. For a
    // 256-wide picture (164, 128) is index 128 * 256 + 164 = 32932; with the default of 64 it
    // would be 8356, a pixel of another row.
    Pixel At(const std::vector<Pixel>& pixels, int x, int y, int width = kSize) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

    // The tolerance is inclusive and holds for each channel by itself, so 0 asks for equal pixels.
    bool Near(Pixel a, Pixel b, int tolerance) { return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance; }

    // How far two pictures of the same size lie apart, channel by channel.
    struct Difference
    {
        int largest = 0;
        double mean = 0;
        std::vector<size_t> over;  // pixels whose largest channel difference passes 2, 8, 32
    };
    // Takes the largest channel difference of each pixel pair as its step; mean is the average
    // step per pixel, not per channel. For (100, 50, 20) against (104, 40, 20) the step is 10,
    // which counts in over[0] and over[1] but not in over[2]. Both pictures should have the same
    // size: the loop stops at the shorter one, while the mean divides by the size of a.
    Difference Compare(const std::vector<Pixel>& a, const std::vector<Pixel>& b)
    {
        Difference d;
        d.over.assign(3, 0);
        const int limits[3] = {2, 8, 32};
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        {
            const int step = std::max({std::abs(a[i].r - b[i].r), std::abs(a[i].g - b[i].g), std::abs(a[i].b - b[i].b)});
            d.largest = std::max(d.largest, step);
            d.mean += step;
            for (int k = 0; k < 3; ++k)
                d.over[size_t(k)] += step > limits[k] ? 1 : 0;
        }
        // Until here mean holds the sum of the steps. The lower bound of 1 keeps two empty
        // pictures at a mean of 0 instead of dividing by zero.
        d.mean /= double(std::max<size_t>(a.size(), 1));
        return d;
    }
    std::string Text(const Difference& d)
    {
        return "largest " + std::to_string(d.largest) + ", mean " + std::to_string(d.mean) + ", over 2/8/32: " + std::to_string(d.over[0]) + "/" +
               std::to_string(d.over[1]) + "/" + std::to_string(d.over[2]);
    }

    std::string Text(Pixel p) { return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")"; }

    // The sRGB curve for values in 0..1, straight near black and a power above. The checks use it
    // to predict levels for effects that work in linear light: 128 / 255 = 0.502 is about 0.216
    // linear.
    float ToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
    // The inverse of ToLinear, with the exponent 1 / 2.4. A linear 0.2126729 gives about 0.4985,
    // which is level 127.
    float ToGamma(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 0.416666667f) - 0.055f; }

    // The immediate-mode GUI's texture draws, as the engine receives them.
    struct GUIDraw
    {
        ve::Rect rect;
        managed::Object* texture;
    };
    // A global, because RecordGUIDraw is installed as a plain function pointer and can carry no
    // state of its own. It has to be cleared before each debug mode, or the draws of the mode
    // before would count.
    std::vector<GUIDraw> g_GUIDraws;
    // Takes the place of the engine's texture draw while it is installed, so those draws are
    // recorded and not carried out. The rectangle and the texture pointer are copied out of the
    // arguments; the checks only compare the texture's identity.
    void RecordGUIDraw(const ve::Internal_DrawTextureArguments* arguments) { g_GUIDraws.push_back({arguments->screenRect, arguments->texture}); }

    const Frame kGrey = [](int, int) { return Pixel{128, 128, 128}; };

    // The look's frame on the bundle's screen: hard diagonal stripes (what FXAA smooths) over a
    // dark-to-mid ramp, and a white square (what blooms).
    constexpr int kLookWidth = 750, kLookHeight = 1334;
    // Depends on the coordinates alone, so each call with it gives the same picture. The square
    // covers rows 600 to 749 and the stripes stay below row 500, so a band of plain ramp always
    // separates the two and their effects can be checked apart.
    const Frame kLookScene = [](int x, int y) {
        if (x >= 300 && x < 450 && y >= 600 && y < 750)
            return Pixel{255, 255, 255};
        // Stripes 40 columns wide that shift by two columns per row. In row 10, x = 19 gives 39 /
        // 40 = 0 and is striped, while x = 20 gives 40 / 40 = 1 and shows the ramp, so (20, 10)
        // sits directly on an edge.
        if (y < 500 && ((x + 2 * y) / 40) % 2 == 0)
            return Pixel{230, 200, 40};
        // Integer steps from 20 at the left to 159 at the right. At x = 100 the ramp is 20 + 14000
        // / 750 = 38, and the pixel is (38, 49, 141).
        const int ramp = 20 + (x * 140) / kLookWidth;
        return Pixel{ramp, ramp / 2 + 30, 160 - ramp / 2};
    };
    const Frame kRed = [](int, int) { return Pixel{255, 0, 0}; };

    // A strip of 16 slices of 16 x 16 (red across a slice, blue by slice) through the map; green up
    // the rows (the uber pass's lookups), or down them (the colour lookup effect's strips, which it
    // turns upside down as it converts them).
    ve::Texture2D* Strip(const std::function<Pixel(int r, int g, int b)>& map, bool greenDown = false)
    {
        // The factor 17 spreads the 16 entries exactly over 0..255, since 15 * 17 = 255. Texel
        // (35, 3) lies in slice 2 and asks map for r = 51, g = 51, b = 34; with greenDown its
        // green is (15 - 3) * 17 = 204.
        return NewTexture(256, 16, [&](int x, int y) { return map((x % 16) * 17, (greenDown ? 15 - y : y) * 17, (x / 16) * 17); }, false);
    }
}

TEST(PostProcessingPixelTest, TheStackAndTheCameraEffectsDrawKnownFramesOnTheHeadlessDevice)
{
    // A failed ASSERT in here returns from the lambda and skips the blocks after it, while a
    // failed EXPECT lets them run. Each block names itself with SCOPED_TRACE, so a failure tells
    // which one it came from.
    RunInFreshProcess([&] {
        RegisterGameEffectsScripts();  // the game's scripts up to the effects library, as the player registers them
        WiredPlayer player(VELTO_POST_TEST_BUNDLE);
        ASSERT_TRUE(player.LaunchAndRunOneFrame());
        ASSERT_NE(nullptr, GetRealGfxDevicePointer());
        pp::PostProcessingBehaviour* stack = nullptr;
        // The stack is looked for after each frame, ten at the most, so the test does not depend
        // on the exact frame in which the bundle's scene brings it in.
        for (int frame = 0; frame < 10 && stack == nullptr; ++frame)
        {
            player.Controller().DisplayLink()->Fire();
            stack = ve::Object_FindObjectOfType<pp::PostProcessingBehaviour>();
        }
        ASSERT_NE(nullptr, stack);
        // Draws one stack frame by hand: OnPreCull first, since that is where the components take
        // up the profile, then OnRenderImage. The profile stays on the stack afterwards. The first
        // three blocks need the bundle's own look in stack->profile, so they must stay ahead of
        // the blocks that put a new profile there.
        auto render = [&](pp::PostProcessingProfile* profile, ve::RenderTexture* source) {
            stack->profile = profile;
            pp::PostProcessingBehaviour_OnPreCull(stack);
            ve::RenderTexture* destination = NewTarget(ve::RenderTexture_get_width(source), ve::RenderTexture_get_height(source));
            pp::PostProcessingBehaviour_OnRenderImage(stack, source, destination);
            return Read(destination);
        };

        {
            SCOPED_TRACE("warm frames of the bundle's look allocate no managed memory");
            pp::PostProcessingProfile* look = stack->profile;
            ASSERT_NE(nullptr, look);
            ve::RenderTexture* source = FrameTarget(kGrey, 750, 1334);
            ve::RenderTexture* destination = NewTarget(750, 1334);
            // Three frames go ahead uncounted, so that whatever is created once, on first use, is
            // already there when the count begins.
            for (int frame = 0; frame < 3; ++frame)
            {
                pp::PostProcessingBehaviour_OnPreCull(stack);
                pp::PostProcessingBehaviour_OnRenderImage(stack, source, destination);
            }
            // Source and destination were made before this reading, so the difference covers the
            // stack's three callbacks and nothing that the test allocates itself.
            const uint64_t before = managed::GCGetAllocatedBytes();
            for (int frame = 0; frame < 3; ++frame)
            {
                pp::PostProcessingBehaviour_OnPreCull(stack);
                pp::PostProcessingBehaviour_OnPreRender(stack);
                pp::PostProcessingBehaviour_OnRenderImage(stack, source, destination);
            }
            const uint64_t after = managed::GCGetAllocatedBytes();
            EXPECT_EQ(0u, after - before);
            (void)managed::StringNew("the counter sees an allocation");
            // Proves that the counter moves at all; with a counter that stood still, the
            // difference of 0 above would say nothing.
            EXPECT_GT(managed::GCGetAllocatedBytes(), after);
            EXPECT_EQ(0, pp::RenderTextureFactory_Count(stack->m_RenderTextureFactory)) << "every temporary is back in the pool";
        }
        {
            SCOPED_TRACE("the look's frame in one full-size pass, bloom from a quarter-size prefilter: near the two full-size passes and the half-size prefilter");
            ASSERT_NE(nullptr, stack->profile);
            constexpr int kWidth = kLookWidth, kHeight = kLookHeight;
            ve::RenderTexture* source = FrameTarget(kLookScene, kWidth, kHeight);
            // Only OnPreCull runs here. The passes that OnRenderImage would draw are set up one by
            // one below, so that two ways of drawing the same look can be compared.
            pp::PostProcessingBehaviour_OnPreCull(stack);
            ve::Texture* white = pp::GraphicsUtils_get_whiteTexture();

            // Bloom's first level: today's half-size prefilter and first downsample against pass 4.
            ve::Material* uber = ve::Object_Instantiate<ve::Material>(pp::MaterialFactory_Get(stack->m_MaterialFactory, pp::Shaders::kUber));
            // The block works on its own copy of the uber material, cleared of keywords, so the
            // effects that are on in it are those whose Prepare is called below.
            pp::ClearKeywords(uber);
            ve::Material_SetTexture(uber, managed::StringNew(pp::Uniforms::kAutoExposure), white);
            // Prepare is called for the parameters it leaves on the bloom material, which the
            // three blits below draw with. The bloom texture it sets on the uber material is
            // replaced further down by quarterNow.
            stack->m_Bloom->Prepare(source, uber, white);
            // No OnRenderImage ends this frame, so the temporaries that Prepare took have to be
            // given back by hand.
            pp::RenderTextureFactory_ReleaseAll(stack->m_RenderTextureFactory);
            ve::Material* bloom = pp::MaterialFactory_Get(stack->m_MaterialFactory, pp::Shaders::kBloom);
            ve::RenderTexture* half = NewTarget(kWidth / 2, kHeight / 2);
            // Integer division gives 187 x 333 for both quarter-size targets, so Compare can match
            // them pixel by pixel although one came through the 375 x 667 step and the other
            // straight from the source.
            ve::RenderTexture* quarterThen = NewTarget(kWidth / 4, kHeight / 4);
            ve::RenderTexture* quarterNow = NewTarget(kWidth / 4, kHeight / 4);
            ve::Graphics_Blit(source, half, bloom, 0);
            ve::Graphics_Blit(half, quarterThen, bloom, 1);
            ve::Graphics_Blit(source, quarterNow, bloom, 4);
            const std::vector<Pixel> bloomThen = Read(quarterThen), bloomNow = Read(quarterNow);
            // Pixel (93, 166) of the quarter-size picture is the middle of the full one, inside
            // the white square. A prefilter that gave black in both routes would pass the
            // comparison below, and this check rules that out.
            EXPECT_GT(At(bloomNow, kWidth / 8, kHeight / 8, kWidth / 4).r, 10) << "the white square blooms";
            const Difference bloomDifference = Compare(bloomThen, bloomNow);
            EXPECT_LE(bloomDifference.largest, 48) << Text(bloomDifference);  // only along the square's edges
            EXPECT_LE(bloomDifference.mean, 1.0) << Text(bloomDifference);

            // The uber pass with the look's effects (its bloom the level above) and FXAA folded in,
            // against the uber pass into a full-size temporary and the FXAA pass, as the look drew
            // them (this bundle has no dithering noise: the noise stays off in both).
            ve::Material_SetTexture(uber, managed::StringNew(pp::Uniforms::kBloomTex), quarterNow);
            stack->m_ChromaticAberration->Prepare(uber);
            stack->m_ColorGrading->Prepare(uber);
            stack->m_Vignette->Prepare(uber);
            // The FXAA material belongs to the factory and is shared with the stack frames drawn
            // before, so keywords left from those are removed; otherwise the separate FXAA pass
            // could add an effect that the folded pass lacks.
            pp::ClearKeywords(pp::MaterialFactory_Get(stack->m_MaterialFactory, pp::Shaders::kFxaa));

            ve::RenderTexture* temporary = NewTarget(kWidth, kHeight);
            ve::RenderTexture* then = NewTarget(kWidth, kHeight);
            ve::RenderTexture* now = NewTarget(kWidth, kHeight);
            // The same uber material serves both ways, so the order matters: folded FXAA is on for
            // the single pass, then turned off before the temporary is drawn. Left on, the
            // two-pass picture would be smoothed twice.
            stack->m_Fxaa->PrepareFolded(uber, true);
            ve::Graphics_Blit(source, now, uber, 0);
            stack->m_Fxaa->PrepareFolded(uber, false);
            ve::Graphics_Blit(source, temporary, uber, 0);
            stack->m_Fxaa->Render(temporary, then);
            const std::vector<Pixel> frameThen = Read(then), frameNow = Read(now);
            const Difference frameDifference = Compare(frameThen, frameNow);
            // The stripes' edges are antialiased in both.
            const Pixel edgeThen = At(frameThen, 20, 10, kWidth), edgeNow = At(frameNow, 20, 10, kWidth);
            // The pixel (20, 10) is the first ramp pixel after a stripe, where the smoothing
            // shows. The tolerance is wide because one way filters a finished picture and the
            // other filters inside the pass that makes it.
            EXPECT_TRUE(Near(edgeThen, edgeNow, 24)) << Text(edgeThen) << " " << Text(edgeNow);
            EXPECT_LE(frameDifference.largest, 64) << Text(frameDifference);
            EXPECT_LE(frameDifference.mean, 1.0) << Text(frameDifference);
            // The picture has 750 * 1334 = 1,000,500 pixels, so at most 20,010 of them may be off
            // by more than 8 levels.
            EXPECT_LE(frameDifference.over[1], size_t(kWidth) * size_t(kHeight) / 50) << Text(frameDifference);  // 2 % by more than 8 levels
            // Printed on success too, so that a drift towards the limits can be seen before a
            // check fails.
            std::printf("one-pass look against two passes: %s; quarter-size bloom against half-size: %s\n", Text(frameDifference).c_str(),
                        Text(bloomDifference).c_str());
        }
        {
            SCOPED_TRACE("below the high quality level the look draws at half resolution without FXAA: near the full look");
            ASSERT_NE(nullptr, stack->profile);
            constexpr int kWidth = kLookWidth, kHeight = kLookHeight;
            ve::RenderTexture* source = FrameTarget(kLookScene, kWidth, kHeight);
            // The quality level is global to the player, so it is kept here and set again at the
            // end of the block; the blocks after this one compare exact levels and need the
            // full-size path.
            const int32_t level = ve::QualitySettings_GetQualityLevel();
            ASSERT_EQ(GameFlow::kHighQualityLevel, level) << "the bundle's level draws the full look";
            EXPECT_FALSE(pp::PostProcessingBehaviour_DrawsAtHalfResolution());
            // The reference has to be drawn before the loop changes the quality level.
            const std::vector<Pixel> full = render(stack->profile, source);
            EXPECT_EQ(0, pp::RenderTextureFactory_Count(stack->m_RenderTextureFactory));
            struct Row
            {
                int32_t level;
                bool half;
            };
            for (const Row& row : {Row{GameFlow::kSoftwareRendererQualityLevel, true}, Row{GameFlow::kLowQualityLevel, true}})
            {
                SCOPED_TRACE(row.level);
                ve::QualitySettings_SetQualityLevel(row.level, false);
                EXPECT_EQ(row.half, pp::PostProcessingBehaviour_DrawsAtHalfResolution());
                const std::vector<Pixel> reduced = render(stack->profile, source);
                EXPECT_EQ(0, pp::RenderTextureFactory_Count(stack->m_RenderTextureFactory)) << "every temporary is back in the pool";
                const Difference difference = Compare(full, reduced);
                // Flat areas and the ramp stay; the stripes' and the square's edges soften.
                EXPECT_LE(difference.mean, 4.0) << Text(difference);
                // A twentieth of 1,000,500 is 50,025 pixels, which leaves room for the softened
                // stripe edges but not for a shifted or wrongly scaled picture.
                EXPECT_LE(difference.over[2], size_t(kWidth) * size_t(kHeight) / 20) << Text(difference);  // 5 % by more than 32 levels
                // In the source this pixel is (38, 49, 141), 250 rows past the square and far from
                // the stripes, so lower resolution alone should hardly change it.
                EXPECT_TRUE(Near(At(full, 100, 1000, kWidth), At(reduced, 100, 1000, kWidth), 4)) << "the ramp, away from edges";
                EXPECT_TRUE(Near(At(full, 20, 1320, kWidth), At(reduced, 20, 1320, kWidth), 6)) << "the vignette's corner";
                // Both pixels have the same red in the source, 20 + 375 * 140 / 750 = 90. The
                // first is about 30 rows past the square and the second about 150, so the nearer
                // one is brighter only if the bloom's light reaches it.
                EXPECT_GT(At(reduced, 375, 780, kWidth).r, At(reduced, 375, 900, kWidth).r) << "the square still blooms";
                std::printf("the look at half resolution (level %d) against the full look: %s\n", int(row.level), Text(difference).c_str());
            }
            ve::QualitySettings_SetQualityLevel(level, false);
        }
        {
            SCOPED_TRACE("effect parameters: bloom's anti-flicker, dirt and knee, grain's tiling, grading's exposure, the user lookup's");
            pp::PostProcessingProfile* profile = pp::NewPostProcessingProfile();
            stack->profile = profile;
            // Hands the new profile to the components. No frame is drawn in this block: each
            // Prepare is called directly and the material parameters are read back.
            pp::PostProcessingBehaviour_OnPreCull(stack);
            ve::RenderTexture* source = FrameTarget(kGrey);
            // Keywords are asked of the native material behind the managed one, found through
            // m_CachedPtr; a destroyed or empty material would make this a bad pointer.
            auto keyword = [](ve::Material* material, const char* name) { return static_cast<Material*>(material->m_CachedPtr)->IsKeywordEnabled(name); };
            auto value = [](ve::Material* material, const char* name) { return ve::Material_GetFloat(material, managed::StringNew(name)); };
            // Reads a four-part vector parameter as a colour, so its x, y, z and w come back as r,
            // g, b and a.
            auto vector = [](ve::Material* material, const char* name) { return ve::Material_GetColor(material, managed::StringNew(name)); };
            ve::Material* bloomMaterial = pp::MaterialFactory_Get(stack->m_MaterialFactory, pp::Shaders::kBloom);
            ve::Texture2D* dirtTexture = NewTexture(4, 4, kGrey);
            // Lens dirt needs both a texture and an intensity above 0. The first row has the
            // intensity but no texture, the third the texture but intensity 0, and both must fall
            // back to plain bloom; only the second turns the dirt on.
            const struct
            {
                bool antiFlicker;
                float softKnee;
                ve::Texture* dirt;
                float dirtIntensity;
                const char* uberKeyword;
            } rows[] = {{true, 0.5f, nullptr, 3.0f, pp::Keywords::kBloom},
                        {false, 0.0f, dirtTexture, 3.0f, pp::Keywords::kBloomLensDirt},
                        {false, 0.5f, dirtTexture, 0.0f, pp::Keywords::kBloom}};
            for (const auto& row : rows)
            {
                pp::BloomModelSettings bloom = pp::BloomModel_GetSettings(profile->bloom);
                bloom.bloom.antiFlicker = row.antiFlicker;
                bloom.bloom.softKnee = row.softKnee;
                bloom.lensDirt.texture = row.dirt;
                bloom.lensDirt.intensity = row.dirtIntensity;
                pp::BloomModel_SetSettings(profile->bloom, bloom);
                ve::Material* uber = ve::Object_Instantiate<ve::Material>(pp::MaterialFactory_Get(stack->m_MaterialFactory, pp::Shaders::kUber));
                pp::ClearKeywords(uber);
                stack->m_Bloom->Prepare(source, uber, pp::GraphicsUtils_get_whiteTexture());
                // Every row's Prepare takes temporaries, and no frame end gives them back in this
                // block.
                pp::RenderTextureFactory_ReleaseAll(stack->m_RenderTextureFactory);
                EXPECT_EQ(row.antiFlicker ? -0.5f : 0.0f, value(bloomMaterial, pp::Uniforms::kPrefilterOffs));
                EXPECT_EQ(row.antiFlicker, keyword(bloomMaterial, pp::Keywords::kAntiFlicker));
                EXPECT_TRUE(keyword(uber, row.uberKeyword)) << row.uberKeyword;
                // The two bloom keywords exclude each other. The name is compared as a
                // std::string, by content, because comparing the two char pointers would depend on
                // where the literals lie.
                EXPECT_FALSE(keyword(uber, std::string(row.uberKeyword) == pp::Keywords::kBloom ? pp::Keywords::kBloomLensDirt : pp::Keywords::kBloom));
                // The second row sets the knee to 0, where a curve that divides by the knee would
                // turn infinite; the parameter has to stay finite there as well.
                EXPECT_TRUE(std::isfinite(vector(bloomMaterial, pp::Uniforms::kCurve).b));
            }

            // Grain: size 2 halves the tiling factors.
            std::vector<float> tiling;
            for (float size : {1.0f, 2.0f})
            {
                profile->grain->m_Settings.size = size;
                ve::Material* material = ve::Object_Instantiate<ve::Material>(pp::MaterialFactory_Get(stack->m_MaterialFactory, pp::Shaders::kFxaa));
                stack->m_Grain->Prepare(material);
                tiling.push_back(vector(material, pp::Uniforms::kGrainParams2).r);
                EXPECT_TRUE(keyword(material, pp::Keywords::kGrain));
            }
            EXPECT_NEAR(tiling[0] / 2.0f, tiling[1], 1e-5f);

            // Grading: exposure +1 and -1 give 2 and 0.5; the lookup parameters of the 1024 x 32 bake; a
            // lost lookup is baked again even though nothing changed.
            for (auto [exposure, expected] : {std::pair{1.0f, 2.0f}, std::pair{-1.0f, 0.5f}})
            {
                // The exposure is a power of two: 2 to the power 1 is 2, and 2 to the power -1 is
                // 0.5.
                pp::ColorGradingSettings grading = pp::ColorGradingModel_GetSettings(profile->colorGrading);
                grading.basic.postExposure = exposure;
                pp::ColorGradingModel_SetSettings(profile->colorGrading, grading);
                ve::Material* uber = ve::Object_Instantiate<ve::Material>(pp::MaterialFactory_Get(stack->m_MaterialFactory, pp::Shaders::kUber));
                stack->m_ColorGrading->Prepare(uber);
                EXPECT_NEAR(expected, value(uber, pp::Uniforms::kExposureEV), 1e-5f);
                const ve::Color lutParams = vector(uber, pp::Uniforms::kLogLutParams);
                // One texel's width, one texel's height and the number of slices less one: 1/1024,
                // 1/32 and 32 - 1 = 31. The floats are compared exactly.
                EXPECT_EQ((std::vector<float>{1.0f / 1024.0f, 1.0f / 32.0f, 31.0f}), (std::vector<float>{lutParams.r, lutParams.g, lutParams.b}));
                EXPECT_FALSE(profile->colorGrading->isDirty);
            }
            ve::RenderTexture* baked = profile->colorGrading->bakedLut;
            // Only the texture's contents are given up; the profile still points at it and isDirty
            // is false. Prepare therefore has to notice the loss through the validity check, since
            // the dirty flag would not make it bake. The lookup is read again from the profile
            // afterwards, because the new bake may sit in another texture.
            ve::RenderTexture_Release(baked);
            EXPECT_FALSE(pp::ColorGradingComponent_IsLogLutValid(baked));
            stack->m_ColorGrading->Prepare(ve::Object_Instantiate<ve::Material>(pp::MaterialFactory_Get(stack->m_MaterialFactory, pp::Shaders::kUber)));
            EXPECT_TRUE(pp::ColorGradingComponent_IsLogLutValid(profile->colorGrading->bakedLut));

            // User lookup: 256 x 16 gives (1/256, 1/16, 15, contribution); 256 x 32 or contribution 0 stays off.
            pp::PostProcessingModel_set_enabled(profile->userLut, true);
            profile->userLut->m_Settings.lut = NewTexture(256, 16, kGrey);
            profile->userLut->m_Settings.contribution = 0.75f;
            ASSERT_TRUE(stack->m_UserLut->active());
            ve::Material* uber = ve::Object_Instantiate<ve::Material>(pp::MaterialFactory_Get(stack->m_MaterialFactory, pp::Shaders::kUber));
            stack->m_UserLut->Prepare(uber);
            const ve::Color params = vector(uber, pp::Uniforms::kUserLutParams);
            // The first three values describe the strip, with 16 - 1 = 15, and the contribution
            // travels in the fourth. A strip's width must be its height squared, as 16 * 16 = 256.
            EXPECT_EQ((std::vector<float>{1.0f / 256.0f, 1.0f / 16.0f, 15.0f, 0.75f}), (std::vector<float>{params.r, params.g, params.b, params.a}));
            profile->userLut->m_Settings.contribution = 0.0f;
            EXPECT_FALSE(stack->m_UserLut->active());
            // The contribution goes back to 1 first, so that the wrong size is the only reason
            // left for the lookup to be off: a height of 32 would need a width of 1024.
            profile->userLut->m_Settings.contribution = 1.0f;
            profile->userLut->m_Settings.lut = NewTexture(256, 32, kGrey);
            EXPECT_FALSE(stack->m_UserLut->active());
            pp::RenderTextureFactory_ReleaseAll(stack->m_RenderTextureFactory);
        }
        {
            SCOPED_TRACE("depth of field: the blurred image where the confusion is large, the sharp one where it is 0; the focus-plane view");
            // No depth of field component runs here. The confusion and the blurred picture are
            // made up and set on the uber material, so only its final blend is checked.
            ve::Material* uber = ve::Object_Instantiate<ve::Material>(pp::MaterialFactory_Get(stack->m_MaterialFactory, pp::Shaders::kUber));
            // Three bands of confusion: none (r one half), the largest behind the focus (r 1), the largest in front (r 0).
            const Frame bands = [](int x, int) {
                // The bands cover columns 0 to 21, 22 to 42 and 43 to 63.
                const int band = x * 3 / kSize;
                return Pixel{band == 0 ? 128 : band == 1 ? 255 : 0, 0, 0};
            };
            const Frame green = [](int, int) { return Pixel{0, 255, 0}; };
            ve::Material_SetTexture(uber, managed::StringNew(pp::DepthUniforms::kDepthOfFieldCoCTex), NewTexture(kSize, kSize, bands));
            // The blurred picture is half size, as a reduced blur would be, and plain green, so
            // that the sampling position cannot change the result and any green in the output must
            // come from it.
            ve::Material_SetTexture(uber, managed::StringNew(pp::DepthUniforms::kDepthOfFieldTex), NewTexture(kSize / 2, kSize / 2, green));
            // Largest radius a tenth of the height: 6.4 px, past the blend's 3 px.
            ve::Material_SetVector(uber, managed::StringNew(pp::DepthUniforms::kDepthOfFieldParams), ve::Vector4{1.0f, 1.0f, 0.1f, 0.0f});
            ve::Material_SetTexture(uber, managed::StringNew(pp::Uniforms::kAutoExposure), pp::GraphicsUtils_get_whiteTexture());
            // Both draws share one material. Clearing its keywords first keeps the blend and the
            // focus-plane view from being on together.
            auto draw = [&](const char* keyword) {
                pp::ClearKeywords(uber);
                pp::EnableKeyword(uber, keyword);
                ve::RenderTexture* destination = NewTarget();
                ve::Graphics_Blit(FrameTarget(kGrey), destination, uber, 0);
                return Read(destination);
            };
            // Columns 10, 32 and 53, one well inside each band, so that filtering at the band
            // borders does not reach them.
            const int centres[3] = {kSize / 6, kSize / 2, kSize * 5 / 6};
            const std::vector<Pixel> mixed = draw(pp::DepthKeywords::kDepthOfField);
            const Pixel expectedMix[3] = {{128, 128, 128}, {0, 255, 0}, {0, 255, 0}};
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(Near(expectedMix[i], At(mixed, centres[i], kSize / 2), 3)) << i << ": " << Text(At(mixed, centres[i], kSize / 2));
            const std::vector<Pixel> view = draw(pp::DepthKeywords::kDepthOfFieldCoCView);
            const Pixel expectedView[3] = {{128, 128, 128}, {255, 0, 0}, {0, 0, 255}};
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(Near(expectedView[i], At(view, centres[i], kSize / 2), 3)) << i << ": " << Text(At(view, centres[i], kSize / 2));
        }
        {
            SCOPED_TRACE("vignette: the classic curve darkens the corners and leaves the centre");
            pp::PostProcessingProfile* profile = pp::NewPostProcessingProfile();
            pp::PostProcessingModel_set_enabled(profile->vignette, true);
            const std::vector<Pixel> out = render(profile, FrameTarget(kGrey));
            EXPECT_TRUE(Near(Pixel{128, 128, 128}, At(out, kSize / 2, kSize / 2), 2)) << Text(At(out, kSize / 2, kSize / 2));
            // Two opposite corners and the middle of the left edge; the edge point is darkened
            // less, which tells a round falloff from an even dimming.
            for (auto [x, y] : {std::pair{0, 0}, std::pair{kSize - 1, kSize - 1}, std::pair{0, kSize / 2}})
            {
                // Distances run from pixel centre to picture centre. For pixel (0, 0) u and v are
                // -0.492, dx and dy are 0.664, and the factor is 1 - 0.883 = 0.117.
                const float u = (float(x) + 0.5f) / kSize - 0.5f, v = (float(y) + 0.5f) / kSize - 0.5f;
                const float dx = std::abs(u) * 1.35f, dy = std::abs(v) * 1.35f;
                const float factor = std::clamp(1.0f - (dx * dx + dy * dy), 0.0f, 1.0f);
                // The factor applies in linear light, so the level is taken to linear, scaled and
                // brought back. For the corner, 0.216 * 0.117 = 0.0253 linear is level 44; scaling
                // the gamma value directly would give 15.
                const int expected = int(std::lround(ToGamma(ToLinear(128 / 255.0f) * factor) * 255.0f));
                EXPECT_NEAR(expected, At(out, x, y).r, 2) << x << " " << y;
            }
        }
        {
            SCOPED_TRACE("grading: saturation 0 turns red into its luma grey; no tonemapper keeps colours");
            pp::PostProcessingProfile* profile = pp::NewPostProcessingProfile();
            pp::PostProcessingModel_set_enabled(profile->colorGrading, true);
            pp::ColorGradingSettings grading = pp::ColorGradingModel_GetSettings(profile->colorGrading);
            grading.tonemapping.tonemapper = 0;
            pp::ColorGradingModel_SetSettings(profile->colorGrading, grading);
            const Frame colours = [](int x, int) {
                const Pixel table[4] = {{255, 0, 0}, {40, 160, 220}, {128, 128, 128}, {250, 240, 10}};
                return table[x * 4 / kSize];
            };
            const std::vector<Pixel> kept = render(profile, FrameTarget(colours));
            for (int i = 0; i < 4; ++i)
            {
                // Columns 8, 24, 40 and 56, the middles of the four bands, away from the borders
                // where two colours meet.
                const int x = i * kSize / 4 + kSize / 8;
                EXPECT_TRUE(Near(colours(x, 0), At(kept, x, kSize / 2), 4)) << Text(colours(x, 0)) << " became " << Text(At(kept, x, kSize / 2));
            }
            // The local settings still hold tonemapper 0 from above, so saturation is the only
            // thing that changes. They reach the model only through SetSettings.
            grading.basic.saturation = 0.0f;
            pp::ColorGradingModel_SetSettings(profile->colorGrading, grading);
            const std::vector<Pixel> grey = render(profile, FrameTarget(kRed));
            // 0.2126729 is the share of red in Rec. 709 luminance. Pure red has that linear
            // luminance, which is level 127 after the gamma curve.
            const int luma = int(std::lround(ToGamma(0.2126729f) * 255.0f));
            EXPECT_TRUE(Near(Pixel{luma, luma, luma}, At(grey, kSize / 2, kSize / 2), 3)) << Text(At(grey, kSize / 2, kSize / 2)) << " for " << luma;
        }
        {
            SCOPED_TRACE("user lookup: a red-blue swapping strip makes red blue");
            pp::PostProcessingProfile* profile = pp::NewPostProcessingProfile();
            pp::PostProcessingModel_set_enabled(profile->userLut, true);
            pp::UserLutSettings lut = pp::UserLutModel_GetSettings(profile->userLut);
            // The map receives the colour an entry stands for and returns what it becomes, so
            // handing back b, g, r swaps red and blue and leaves green alone.
            lut.lut = Strip([](int r, int g, int b) { return Pixel{b, g, r}; });
            pp::UserLutModel_SetSettings(profile->userLut, lut);
            const std::vector<Pixel> out = render(profile, FrameTarget(kRed));
            EXPECT_TRUE(Near(Pixel{0, 0, 255}, At(out, kSize / 2, kSize / 2), 2)) << Text(At(out, kSize / 2, kSize / 2));
        }
        {
            SCOPED_TRACE("bloom lights pixels 20 px outside a white square; intensity 0 leaves them black");
            // White covers columns and rows 113 to 143; everything else is exactly 0, so any light
            // outside the square must come from the bloom.
            const Frame square = [](int x, int y) {
                const bool inside = std::abs(x - 128) < 16 && std::abs(y - 128) < 16;
                return inside ? Pixel{255, 255, 255} : Pixel{0, 0, 0};
            };
            pp::PostProcessingProfile* profile = pp::NewPostProcessingProfile();
            pp::PostProcessingModel_set_enabled(profile->bloom, true);
            pp::BloomModelSettings bloom = pp::BloomModel_GetSettings(profile->bloom);
            // The threshold lies just under white, so the square passes it.
            bloom.bloom.threshold = 0.9f;
            pp::BloomModel_SetSettings(profile->bloom, bloom);
            const std::vector<Pixel> lit = render(profile, FrameTarget(square, 256, 256));
            EXPECT_GT(At(lit, 128 + 16 + 20, 128, 256).r, 0) << Text(At(lit, 128 + 36, 128, 256));
            bloom.bloom.intensity = 0.0f;
            pp::BloomModel_SetSettings(profile->bloom, bloom);
            const std::vector<Pixel> dark = render(profile, FrameTarget(square, 256, 256));
            // The same pixel as above, now required to be exactly black: with intensity 0 nothing
            // may leak into the picture.
            EXPECT_EQ(0, At(dark, 128 + 36, 128, 256).r);
        }
        {
            SCOPED_TRACE("chromatic aberration fringes a thin white line near the border");
            const Frame line = [](int x, int) { return x == kSize - 6 ? Pixel{255, 255, 255} : Pixel{0, 0, 0}; };
            pp::PostProcessingProfile* profile = pp::NewPostProcessingProfile();
            pp::PostProcessingModel_set_enabled(profile->chromaticAberration, true);
            pp::ChromaticAberrationSettings chroma = pp::ChromaticAberrationModel_GetSettings(profile->chromaticAberration);
            chroma.intensity = 1.0f;
            pp::ChromaticAberrationModel_SetSettings(profile->chromaticAberration, chroma);
            const std::vector<Pixel> out = render(profile, FrameTarget(line));
            bool fringed = false;
            // Looks at a few columns on both sides of the line at x = 58, in a row near the
            // picture's edge. The source has equal red and blue everywhere, so a gap of more than
            // 20 between them can only come from the effect.
            for (int x = kSize - 12; x < kSize; ++x)
            {
                const Pixel p = At(out, x, 2);
                fringed |= std::abs(p.r - p.b) > 20;
            }
            EXPECT_TRUE(fringed);
        }
        {
            SCOPED_TRACE("FXAA puts intermediate values on a hard diagonal edge");
            const Frame edge = [](int x, int y) { return x > y ? Pixel{255, 255, 255} : Pixel{0, 0, 0}; };
            pp::PostProcessingProfile* profile = pp::NewPostProcessingProfile();
            pp::PostProcessingModel_set_enabled(profile->antialiasing, true);
            const std::vector<Pixel> out = render(profile, FrameTarget(edge));
            int intermediate = 0;
            // Rows 4 to 59 with three pixels each around the diagonal, 168 in all. The source
            // holds only 0 and 255, so each value between 20 and 235 was made by the filter, and
            // more than 32 are asked for.
            for (int i = 4; i < kSize - 4; ++i)
                for (int d = -1; d <= 1; ++d)
                {
                    const int r = At(out, i + d, i).r;
                    intermediate += (r > 20 && r < 235) ? 1 : 0;
                }
            EXPECT_GT(intermediate, kSize / 2);
        }
        {
            SCOPED_TRACE("colour lookup: an identity strip keeps the frame and an inverted one inverts it");
            auto* lookup = ve::Object_FindObjectOfType<ColorLookupEffect>();
            ASSERT_NE(nullptr, lookup);
            const Frame colours = [](int x, int y) { return Pixel{x * 4, y * 4, 255 - x * 2}; };
            for (bool inverted : {false, true})
            {
                // Both strips run green down the rows, because the effect turns them over when it
                // converts them.
                lookup->lookupTexture = inverted ? Strip([](int r, int g, int b) { return Pixel{255 - r, 255 - g, 255 - b}; }, true)
                                                 : Strip([](int r, int g, int b) { return Pixel{r, g, b}; }, true);
                // Update is what turns a new lookupTexture into the effect's table, so it has to
                // run before the image is drawn; lutSize then shows that the strip was taken.
                ColorLookupEffect_Update(lookup);
                ASSERT_EQ(16, lookup->lutSize);
                ve::RenderTexture* destination = NewTarget();
                ColorLookupEffect_OnRenderImage(lookup, FrameTarget(colours), destination);
                const std::vector<Pixel> out = Read(destination);
                // At (40, 20) the source is (160, 80, 175), and the inverted strip should give
                // (95, 175, 80). The three channels differ, so a swapped channel or an upside-down
                // strip would show.
                for (auto [x, y] : {std::pair{3, 5}, std::pair{40, 20}, std::pair{60, 60}})
                {
                    Pixel expected = colours(x, y);
                    if (inverted)
                        expected = {255 - expected.r, 255 - expected.g, 255 - expected.b};
                    EXPECT_TRUE(Near(expected, At(out, x, y), 3)) << (inverted ? "inverted " : "identity ") << Text(At(out, x, y)) << " for " << Text(expected);
                }
            }
            // A 1024 x 32 strip gives a 32-texel table, scale 31/32 and offset 1/64; sharpness 1 sends 4.2 and 0.8.
            lookup->lookupTexture = NewTexture(1024, 32, [](int x, int y) { return Pixel{(x % 32) * 8, (31 - y) * 8, (x / 32) * 8}; }, false);
            lookup->sharpness = 1.0f;
            ColorLookupEffect_Update(lookup);
            ASSERT_EQ(32, lookup->lutSize);
            // The picture is thrown away; the effect is run so that it writes its parameters to
            // its material, where they are read below.
            ColorLookupEffect_OnRenderImage(lookup, FrameTarget(colours), NewTarget());
            auto value = [&](const char* name) { return ve::Material_GetFloat(lookup->material, managed::StringNew(name)); };
            // Scale and offset move 0..1 onto texel centres: 0 lands on 1/64, the centre of the
            // first of 32 texels, and 1 on 31/32 + 1/64 = 63/64, the centre of the last.
            EXPECT_NEAR(31.0f / 32.0f, value(CameraEffectNames::kScale), 1e-6f);
            EXPECT_NEAR(1.0f / 64.0f, value(CameraEffectNames::kOffset), 1e-6f);
            EXPECT_NEAR(4.2f, value(CameraEffectNames::kSharpenCenter), 1e-5f);
            EXPECT_NEAR(0.8f, value(CameraEffectNames::kSharpenSide), 1e-6f);
            lookup->sharpness = 0.0f;
            // A device without 3D textures gets the image copied (the inverted strip is not applied).
            ColorLookupEffect_ReleaseLookup(lookup);
            // The capability flag is global to the process, so it is off only for the next few
            // lines. They use EXPECT and not ASSERT, since an early return would leave the flag
            // off.
            GetGraphicsCaps().has3DTextures = false;
            EXPECT_FALSE(ColorLookupEffect_Convert(lookup, Strip([](int r, int g, int b) { return Pixel{255 - r, 255 - g, 255 - b}; }, true)));
            ve::RenderTexture* copied = NewTarget();
            ColorLookupEffect_OnRenderImage(lookup, FrameTarget(colours), copied);
            GetGraphicsCaps().has3DTextures = true;
            EXPECT_TRUE(Near(colours(40, 20), At(Read(copied), 40, 20), 1)) << Text(At(Read(copied), 40, 20));
        }
        {
            SCOPED_TRACE("retro pixel: a 16 x 9 target gives uniform blocks");
            auto* retro = ve::Object_FindObjectOfType<RetroPixelEffect>();
            ASSERT_NE(nullptr, retro);
            retro->horizontalResolution = 16;
            retro->verticalResolution = 9;
            // The levels rise across the whole picture, by about 1.6 per column and 2.9 per row,
            // so a block of equal pixels cannot be there by chance.
            const Frame gradient = [](int x, int y) { return Pixel{x * 255 / 159, y * 255 / 89, 128}; };
            ve::RenderTexture* destination = NewTarget(160, 90);
            RetroPixelEffect_OnRenderImage(retro, FrameTarget(gradient, 160, 90), destination);
            EXPECT_EQ(128, retro->appliedColorCount);
            const std::vector<Pixel> out = Read(destination);
            for (auto [bx, by] : {std::pair{0, 0}, std::pair{7, 4}, std::pair{15, 8}})
            {
                // Each retro pixel covers 10 x 10 pixels of the 160 x 90 target. The comparison
                // leaves out the outermost pixels of a block and allows no difference among the
                // inner 8 x 8.
                const Pixel first = At(out, bx * 10 + 1, by * 10 + 1, 160);
                for (int y = 1; y < 9; ++y)
                    for (int x = 1; x < 9; ++x)
                        EXPECT_TRUE(Near(first, At(out, bx * 10 + x, by * 10 + y, 160), 0)) << bx << " " << by;
            }
        }
        {
            SCOPED_TRACE("registration: the camera lists each enabled image effect with its stage and tone-mapping flag");
            auto* retro = ve::Object_FindObjectOfType<RetroPixelEffect>();
            ASSERT_NE(nullptr, retro);
            Object* stackNative = static_cast<Object*>(stack->m_CachedPtr);
            Object* retroNative = static_cast<Object*>(retro->m_CachedPtr);
            // Goes from the managed script to its native component, then to the game object and
            // the camera beside it, since the list of image effects belongs to that camera's
            // render loop.
            GameObject& go = static_cast<MonoBehaviour*>(stackNative)->GetGameObject();
            Camera* camera = go.QueryComponent<Camera>();
            ASSERT_NE(nullptr, camera);
            ASSERT_NE(nullptr, camera->GetRenderLoop());
            // Looks through both of the camera's lists, the one for the opaque stage and the final
            // one. The pointer it returns points into the camera's own vector, so it holds only
            // until an effect is added or removed; that is why it is asked for again after each
            // change of enabled.
            auto entryOf = [&](Object* component) -> const ImageFilter* {
                const ImageFilters& filters = GetRenderLoopImageFilters(*camera->GetRenderLoop());
                for (const std::vector<ImageFilter>* list : {&filters.opaque, &filters.final})
                    for (const ImageFilter& filter : *list)
                        if (filter.component == component)
                            return &filter;
                return nullptr;
            };
            const ImageFilter* stackEntry = entryOf(stackNative);
            ASSERT_NE(nullptr, stackEntry);
            EXPECT_EQ(1, stackEntry->kind);
            EXPECT_TRUE(stackEntry->transformsToLDR);
            EXPECT_EQ(nullptr, entryOf(retroNative)) << "a disabled effect is not listed";
            ve::Behaviour_set_enabled(retro, true);
            const ImageFilter* retroEntry = entryOf(retroNative);
            ASSERT_NE(nullptr, retroEntry);
            EXPECT_EQ(1, retroEntry->kind);
            EXPECT_FALSE(retroEntry->transformsToLDR);
            ve::Behaviour_set_enabled(retro, false);
            EXPECT_EQ(nullptr, entryOf(retroNative));

            // An effect on an object without a camera is listed nowhere; a camera added after it lists it.
            ve::GameObject* late = ve::GameObject_New(managed::StringNew("LateCamera"));
            // The effect is added before the camera on purpose, so that the camera has to pick up
            // an effect that is already there.
            auto* lateEffect = ve::GameObject_AddComponent<RetroPixelEffect>(late);
            ASSERT_NE(nullptr, lateEffect);
            Object* lateNative = static_cast<Object*>(lateEffect->m_CachedPtr);
            EXPECT_EQ(nullptr, entryOf(lateNative));
            auto* lateCamera = ve::GameObject_AddComponent<ve::Camera>(late);
            ASSERT_NE(nullptr, lateCamera);
            Camera* lateNativeCamera = static_cast<Camera*>(static_cast<Object*>(lateCamera->m_CachedPtr));
            ASSERT_NE(nullptr, lateNativeCamera->GetRenderLoop());
            bool listed = false;
            for (const ImageFilter& filter : GetRenderLoopImageFilters(*lateNativeCamera->GetRenderLoop()).final)
                listed |= filter.component == lateNative;
            EXPECT_TRUE(listed);
            // Destroyed at once, so that the extra camera takes no part in the frames that the
            // next block fires.
            ve::Object_DestroyImmediate(late);
        }
        {
            SCOPED_TRACE("OnGUI: debug mode 9 draws the user lookup at (viewport x * width + 8, 8) on repaint; mode 0 draws nothing");
            const char* drawCall = "VeltoEngine.Graphics::Internal_DrawTexture(VeltoEngine.Internal_DrawTextureArguments&)";
            // The engine's own draw function is kept so that it can be registered again at the end
            // of the block.
            const void* saved = managed::LookupInternalCall(drawCall);
            managed::AddInternalCall(drawCall, reinterpret_cast<const void*>(&RecordGUIDraw));
            pp::PostProcessingProfile* profile = pp::NewPostProcessingProfile();
            pp::PostProcessingModel_set_enabled(profile->userLut, true);
            pp::UserLutSettings lut = pp::UserLutModel_GetSettings(profile->userLut);
            lut.lut = Strip([](int r, int g, int b) { return Pixel{r, g, b}; });
            pp::UserLutModel_SetSettings(profile->userLut, lut);
            stack->profile = profile;
            // The profile has its lookup on in both rounds; only the debug mode differs, so mode 0
            // shows that the draw comes from the view and not from the lookup being active.
            for (int32_t mode : {0, 9})
            {
                profile->debugViews->m_Settings.mode = mode;
                g_GUIDraws.clear();
                // Whole player frames are fired here, since OnGUI is called by the player's own
                // GUI events and not by the test.
                for (int frame = 0; frame < 2; ++frame)
                    player.Controller().DisplayLink()->Fire();
                if (mode == 0)
                {
                    EXPECT_TRUE(g_GUIDraws.empty());
                    continue;
                }
                ASSERT_FALSE(g_GUIDraws.empty());
                const GUIDraw& draw = g_GUIDraws.back();
                // The very texture of the settings must arrive, not a copy. It is drawn at its own
                // size, 256 x 16, with the 8-pixel margin from the left and the top.
                EXPECT_EQ(lut.lut, draw.texture);
                EXPECT_EQ((std::vector<float>{8, 8, 256, 16}), (std::vector<float>{draw.rect.x, draw.rect.y, draw.rect.width, draw.rect.height}));
            }
            // Mode 8: the baked grading lookup, 1024 x 32.
            pp::PostProcessingModel_set_enabled(profile->colorGrading, true);
            profile->debugViews->m_Settings.mode = 8;
            g_GUIDraws.clear();
            for (int frame = 0; frame < 2; ++frame)
                player.Controller().DisplayLink()->Fire();
            ASSERT_FALSE(g_GUIDraws.empty());
            // The baked lookup is read from the profile only now, because the frames just fired
            // are what bake it for this new profile.
            EXPECT_EQ(profile->colorGrading->bakedLut, g_GUIDraws.back().texture);
            EXPECT_EQ((std::vector<float>{8, 8, 1024, 32}),
                      (std::vector<float>{g_GUIDraws.back().rect.x, g_GUIDraws.back().rect.y, g_GUIDraws.back().rect.width, g_GUIDraws.back().rect.height}));
            managed::AddInternalCall(drawCall, saved);
        }
        // Takes the test's last profile off the stack before the player shuts down.
        stack->profile = nullptr;
        EXPECT_TRUE(player.Terminate());
    });
}
