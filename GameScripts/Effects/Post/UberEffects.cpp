/*
 * Computes the inputs of a set of screen effects and hands them to a caller's material as shader
 * properties, textures and keywords. An effect is first asked through active() whether it should
 * run; its preparation step then fills the material, and bloom, colour grading and grain first
 * render textures of their own for it to sample. Apart from folded FXAA, the preparation steps
 * switch keywords on in that material and never off, so leftovers from an earlier frame have to be
 * cleared before they run. Textures built on demand are kept between frames and dropped in
 * OnDisable, after which the next preparation builds them again. The last function registers the
 * effect classes with the managed runtime.
 */
#include "GameScripts/Effects/Post/UberEffects.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "GameScripts/Game/Core/LogTool.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PostProcessing
{
    namespace
    {
        constexpr int32_t kFilterBilinear = 1;
        // Only the grain lookup repeats, because its coordinates run past 1 to tile the screen.
        // The other textures created here clamp, so that bilinear filtering at one border does not
        // mix in texels from the opposite one.
        constexpr int32_t kWrapRepeat = 0;
        constexpr int32_t kWrapClamp = 1;

        ve::Vector4 V4(float x, float y, float z, float w) { return ve::Vector4{x, y, z, w}; }
        // Widens to four components with w = 0, which is how the three-channel grading values
        // reach the LUT material.
        ve::Vector4 V4(ve::Vector3 v) { return ve::Vector4{v.x, v.y, v.z, 0.0f}; }

        void SetVector(ve::Material* material, const char* name, ve::Vector4 value) { ve::Material_SetVector(material, PostPropertyID(name), value); }
        void SetFloat(ve::Material* material, const char* name, float value) { ve::Material_SetFloat(material, PostPropertyID(name), value); }
        void SetTexture(ve::Material* material, const char* name, ve::Texture* value) { ve::Material_SetTexture(material, PostPropertyID(name), value); }

        // t is not limited to 0..1, so a ratio above 1 extrapolates past b.
        // ColorGrading_NeutralParams depends on this and bounds the results itself.
        float Lerp(float a, float b, float t) { return a + (b - a) * t; }

        ve::Vector3 Clamp3(ve::Vector3 v, float min, float max)
        {
            return {std::clamp(v.x, min, max), std::clamp(v.y, min, max), std::clamp(v.z, min, max)};
        }

        // Per channel of the normalised colour minus its average.
        ve::Vector3 Deviation(ve::Color c)
        {
            // Normalising first removes brightness from the wheel colour, so that only its tint
            // counts: (0.2, 0.4, 0.6) becomes (0.5, 1, 1.5) and yields (-0.5, 0, 0.5). Any grey,
            // black included, yields zero on all three channels. Alpha is not part of the result;
            // the callers read it from the original colour.
            const ve::Color n = ColorGrading_NormalizeColor(c);
            const float avg = (n.r + n.g + n.b) / 3.0f;
            return {n.r - avg, n.g - avg, n.b - avg};
        }

    }

    // ---- Bloom ----
    bool BloomComponent::active() { return EnabledAndRunning() && model->m_Settings.bloom.intensity > 0.0f; }

    // Derives the number of blur levels from the base-2 logarithm of half the height, shifted by
    // the radius. For a height of 1080 and a radius of 4, log2(540) is about 9.08, so logh is
    // about 5.08: five levels and a sample scale of about 0.58. pixelHeight has to be at least 2,
    // since the logarithm of zero is not finite.
    int32_t BloomIterations(int32_t pixelHeight, float radius, float* sampleScale)
    {
        const int32_t th = pixelHeight / 2;
        const float logh = std::log(float(th)) / std::log(2.0f) + radius - 8.0f;
        const int32_t loghInt = int32_t(logh);
        // The fraction lost by rounding to whole levels goes into the sample scale, so a gradual
        // change of radius or height does not show only as jumps between level counts. It uses the
        // unclamped level number.
        if (sampleScale != nullptr)
            *sampleScale = 0.5f + logh - float(loghInt);
        // At least one level is needed because Prepare always fills level 0. The upper limit of 16
        // matches the loop that releases the blur buffers.
        return std::clamp(loghInt, 1, 16);
    }

    // Builds the bloom texture in three stages: prefilter into level 0, downsample level by level,
    // then upsample back to level 0 while combining with the stored levels. The result goes to
    // uberMaterial together with the intensity; the blur itself runs on a separate material from
    // the factory.
    void BloomComponent::Prepare(ve::RenderTexture* source, ve::Material* uberMaterial, ve::Texture* autoExposure, bool halfResolution)
    {
        const BloomSettings bloom = model->m_Settings.bloom;
        const LensDirtSettings lensDirt = model->m_Settings.lensDirt;
        ve::Material* material = MaterialFactory_Get(context->materialFactory, Shaders::kBloom);
        // The factory's material may still carry the anti-flicker keyword from an earlier call, so
        // the keywords are cleared before the settings decide again.
        ClearKeywords(material);
        SetTexture(material, Uniforms::kAutoExposure, autoExposure);

        // The pyramid's first level, at a quarter of the camera's size (an eighth at half
        // resolution): the prefilter writes it straight from the source (its pass 4), without a
        // half-size image first. At half resolution the pyramid is one level shorter, so that the
        // blur keeps its extent on the screen.
        const int32_t shift = halfResolution ? 1 : 0;
        // For a 1920x1080 camera this gives 480x270, or 240x135 at half resolution.
        const int32_t tw = (PostProcessingContext_get_width(context) >> shift) / 2 / 2;
        const int32_t th = (PostProcessingContext_get_height(context) >> shift) / 2 / 2;
        const ve::RenderTextureFormat format =
            ve::Application_get_isMobilePlatform() ? ve::RenderTextureFormat::Default : ve::RenderTextureFormat::DefaultHDR;

        float sampleScale = 0.0f;
        // Uses the shifted height, not th. With a radius of 4, a 1080 camera gets 5 levels and its
        // half-resolution variant, computed from 540, gets 4 with the same sample scale.
        const int32_t iterations = BloomIterations(PostProcessingContext_get_height(context) >> shift, bloom.radius, &sampleScale);

        const float lthresh = BloomSettings_get_thresholdLinear(bloom);
        SetFloat(material, Uniforms::kThreshold, lthresh);
        // The small constant keeps knee above zero when softKnee is 0, as the curve below divides
        // by it. A linear threshold of 1 with softKnee 0.5 gives a knee of about 0.5 and a curve
        // of about (0.5, 1, 0.5).
        const float knee = lthresh * bloom.softKnee + 1e-5f;
        SetVector(material, Uniforms::kCurve, V4(lthresh - knee, knee * 2.0f, 0.25f / knee, 0.0f));
        SetFloat(material, Uniforms::kPrefilterOffs, bloom.antiFlicker ? -0.5f : 0.0f);
        SetFloat(material, Uniforms::kSampleScale, sampleScale);
        if (bloom.antiFlicker)
            EnableKeyword(material, Keywords::kAntiFlicker);

        RenderTextureFactory* factory = context->renderTextureFactory;
        managed::String* name = PostText(kFactoryTextureName);
        m_BlurBuffer1[0] = RenderTextureFactory_Get(factory, tw, th, 0, format, kFilterBilinear, kWrapClamp, name);
        ve::Graphics_Blit(source, m_BlurBuffer1[0], material, 4);

        ve::RenderTexture* last = m_BlurBuffer1[0];
        // Each level halves the one before it, rounding down: 480x270, 240x135, 120x67, 60x33,
        // 30x16 for five levels. With a single iteration neither this loop nor the next one runs,
        // and level 0 is already the result.
        for (int32_t level = 1; level < iterations; ++level)
        {
            m_BlurBuffer1[level] = RenderTextureFactory_Get(factory, ve::RenderTexture_get_width(last) / 2, ve::RenderTexture_get_height(last) / 2, 0,
                                                            format, kFilterBilinear, kWrapClamp, name);
            ve::Graphics_Blit(last, m_BlurBuffer1[level], material, 2);
            last = m_BlurBuffer1[level];
        }
        // Starts one below the smallest level, which is the first source. Every step draws the
        // smaller image in last into a new target of the size of level, so the second buffer array
        // has no entry at iterations - 1.
        for (int32_t level = iterations - 2; level >= 0; --level)
        {
            ve::RenderTexture* baseTexture = m_BlurBuffer1[level];
            // Has to be set before the blit, since pass 3 takes two inputs: the blit source and
            // this stored level of the same size as the target.
            SetTexture(material, Uniforms::kBaseTex, baseTexture);
            m_BlurBuffer2[level] = RenderTextureFactory_Get(factory, ve::RenderTexture_get_width(baseTexture), ve::RenderTexture_get_height(baseTexture),
                                                            0, format, kFilterBilinear, kWrapClamp, name);
            ve::Graphics_Blit(last, m_BlurBuffer2[level], material, 3);
            last = m_BlurBuffer2[level];
        }
        // This is the one texture that must outlive the function, because uberMaterial samples it
        // later. The loop below gives back all the others.
        ve::RenderTexture* bloomTexture = last;
        for (int32_t i = 0; i < 16; ++i)
        {
            if (m_BlurBuffer1[i] != nullptr && m_BlurBuffer1[i] != bloomTexture)
                RenderTextureFactory_Release(factory, m_BlurBuffer1[i]);
            if (m_BlurBuffer2[i] != nullptr && m_BlurBuffer2[i] != bloomTexture)
                RenderTextureFactory_Release(factory, m_BlurBuffer2[i]);
            // Both slots are cleared, including the one holding the result. Otherwise a later call
            // with fewer levels would find old pointers here and release textures it no longer
            // holds.
            m_BlurBuffer1[i] = nullptr;
            m_BlurBuffer2[i] = nullptr;
        }

        SetTexture(uberMaterial, Uniforms::kBloomTex, bloomTexture);
        SetVector(uberMaterial, Uniforms::kBloomSettings, V4(sampleScale, bloom.intensity, 0.0f, 0.0f));
        // Exactly one of the two bloom keywords is enabled. Lens dirt needs both a positive
        // intensity and a live texture; otherwise plain bloom is used.
        if (lensDirt.intensity > 0.0f && Alive(lensDirt.texture))
        {
            SetTexture(uberMaterial, Uniforms::kBloomDirtTex, lensDirt.texture);
            SetFloat(uberMaterial, Uniforms::kBloomDirtIntensity, lensDirt.intensity);
            EnableKeyword(uberMaterial, Keywords::kBloomLensDirt);
        }
        else
            EnableKeyword(uberMaterial, Keywords::kBloom);
    }

    // ---- Colour grading ----
    bool ColorGradingComponent::active() { return EnabledAndRunning(); }

    // A render texture object can outlive its GPU contents, so being alive is not enough and
    // IsCreated is tested too. The height of 32 is the one GenerateLut allocates; a texture of
    // another height is rebuilt.
    bool ColorGradingComponent_IsLogLutValid(ve::RenderTexture* lut)
    {
        return Alive(lut) && ve::RenderTexture_IsCreated(lut) && ve::RenderTexture_get_height(lut) == 32;
    }

    ve::Color ColorGrading_NormalizeColor(ve::Color c)
    {
        // Despite its name, sum holds the mean of the three channels, so the normalised colour
        // averages 1.
        const float sum = (c.r + c.g + c.b) / 3.0f;
        // Black has no tint and would divide by zero, so it is treated as white. Alpha passes
        // through unchanged in both cases.
        if (ve::Mathf_Approximately(sum, 0.0f))
            return ve::Color{1.0f, 1.0f, 1.0f, c.a};
        return ve::Color{c.r / sum, c.g / sum, c.b / sum, c.a};
    }

    // In this and the other wheel functions the tint shifts the channels apart while alpha moves
    // them together. Here (0.2, 0.4, 0.6) with alpha 0.1 gives (0.05, 0.1, 0.15); a grey wheel
    // with alpha 0 gives 0.
    ve::Vector3 ColorGrading_GetLiftValue(ve::Color lift)
    {
        const ve::Vector3 d = Deviation(lift);
        return Clamp3({d.x * 0.1f + lift.a, d.y * 0.1f + lift.a, d.z * 0.1f + lift.a}, -1.0f, 1.0f);
    }

    ve::Vector3 ColorGrading_GetGammaValue(ve::Color gamma)
    {
        const ve::Vector3 d = Deviation(gamma);
        // Alpha is scaled differently on each side of zero so that both directions have a useful
        // range after the reciprocal: for a grey wheel, -1 gives 1 / 0.2 = 5, exactly the upper
        // clamp, and 1 gives 1 / 6.
        const float a = gamma.a < 0.0f ? gamma.a * 0.8f : gamma.a * 5.0f;
        // Returns the reciprocal, as the shader receives an inverse gamma. The 0.01 floor prevents
        // a division by zero or a change of sign; the values it produces, up to 100, are then cut
        // to 5.
        auto channel = [&](float dev) { return 1.0f / std::max(0.01f, std::pow(2.0f, dev * 0.5f) + a); };
        return Clamp3({channel(d.x), channel(d.y), channel(d.z)}, 0.0f, 5.0f);
    }

    ve::Vector3 ColorGrading_GetGainValue(ve::Color gain)
    {
        const ve::Vector3 d = Deviation(gain);
        // For a grey wheel, alpha from -1 to 1 covers the whole clamped range: -1 gives 1 - 1 = 0,
        // 0 gives the neutral 1, and 1 gives 1 + 3 = 4.
        const float a = gain.a > 0.0f ? gain.a * 3.0f : gain.a;
        auto channel = [&](float dev) { return std::pow(2.0f, dev * 0.5f) + a; };
        return Clamp3({channel(d.x), channel(d.y), channel(d.z)}, 0.0f, 4.0f);
    }

    ve::Vector3 ColorGrading_GetSlopeValue(ve::Color slope)
    {
        const ve::Vector3 d = Deviation(slope);
        // Neutral is 1. For a grey wheel, alpha -1 gives 0.5 and alpha 1 gives 1.5.
        auto channel = [&](float dev) { return dev * 0.1f + slope.a * 0.5f + 1.0f; };
        return Clamp3({channel(d.x), channel(d.y), channel(d.z)}, 0.0f, 2.0f);
    }

    ve::Vector3 ColorGrading_GetPowerValue(ve::Color power)
    {
        const ve::Vector3 d = Deviation(power);
        // A reciprocal with the same 0.01 floor as gamma. Raising alpha therefore lowers the
        // power: a grey wheel gives 1 at alpha 0, about 0.67 at 1 and 2 at -1.
        auto channel = [&](float dev) { return 1.0f / std::max(0.01f, dev * 0.1f + power.a * 0.5f + 1.0f); };
        return Clamp3({channel(d.x), channel(d.y), channel(d.z)}, 0.5f, 2.5f);
    }

    ve::Vector3 ColorGrading_GetOffsetValue(ve::Color offset)
    {
        const ve::Vector3 d = Deviation(offset);
        // An additive term, so neutral is 0 and not 1 as for slope and power. A grey wheel with
        // alpha 0.2 gives 0.1.
        auto channel = [&](float dev) { return dev * 0.05f + offset.a * 0.5f; };
        return Clamp3({channel(d.x), channel(d.y), channel(d.z)}, -0.8f, 0.8f);
    }

    // Approximates the y chromaticity of daylight for a given x. At x = 0.31271 it returns about
    // 0.3290, which is the D65 white point.
    float ColorGrading_StandardIlluminantY(float x) { return 2.87f * x - 3.0f * x * x - 0.27509508f; }

    // Goes from xy chromaticity to XYZ with the luminance fixed at 1, then to cone responses
    // through the CAT02 matrix. y must not be zero, since X and Z are divided by it.
    ve::Vector3 ColorGrading_CIExyToLMS(float x, float y)
    {
        const float Y = 1.0f;
        const float X = Y * x / y;
        const float Z = Y * (1.0f - x - y) / y;
        const float L = 0.7328f * X + 0.4296f * Y - 0.1624f * Z;
        const float M = -0.7036f * X + 1.6975f * Y + 0.0061f * Z;
        const float S = 0.0030f * X + 0.0136f * Y + 0.9834f * Z;
        return {L, M, S};
    }

    ve::Vector3 ColorGrading_CalculateColorBalance(float temperature, float tint)
    {
        const float t1 = temperature / 55.0f;
        const float t2 = tint / 55.0f;
        // Positive temperatures lower x and negative ones raise it at twice the rate: 55 gives x =
        // 0.26271 and -55 gives 0.41271. Tint then moves y alone, off the daylight curve.
        const float x = 0.31271f - t1 * (t1 < 0.0f ? 0.1f : 0.05f);
        const float y = ColorGrading_StandardIlluminantY(x) + t2 * 0.05f;
        // The cone response of D65, the white that temperature 0 and tint 0 produce. Dividing it
        // by the response of the chosen white gives balance factors of about (1, 1, 1) at the
        // neutral setting, so a change to the 0.31271 above must be matched here.
        const ve::Vector3 w1{0.949237f, 1.03542f, 1.08728f};
        const ve::Vector3 w2 = ColorGrading_CIExyToLMS(x, y);
        return {w1.x / w2.x, w1.y / w2.y, w1.z / w2.z};
    }

    void ColorGrading_NeutralParams(const TonemappingSettings& t, ve::Vector4* params1, ve::Vector4* params2)
    {
        // With a black-in of 0.02 and a black-out of 0 the ratio is 1.4, so the interpolations
        // below run past their end values, to 0.29 and 0.272. At a ratio of 3 the first one would
        // be -0.03, which the max turns into 0.
        const float blackRatio = (t.neutralBlackIn * 20.0f + 1.0f) / (t.neutralBlackOut * 10.0f + 1.0f);
        // A white-in of 10 and a white-out of 0 give 0.5, which interpolates to 0.125. The divisor
        // requires neutralWhiteOut to differ from 20.
        const float whiteRatio = (t.neutralWhiteIn / 20.0f) / (1.0f - t.neutralWhiteOut / 20.0f);
        *params1 = V4(0.2f, std::max(0.0f, Lerp(0.57f, 0.37f, blackRatio)), Lerp(0.01f, 0.24f, whiteRatio),
                      std::max(0.0f, Lerp(0.02f, 0.20f, blackRatio)));
        *params2 = V4(0.02f, 0.30f, t.neutralWhiteLevel, t.neutralWhiteClip / 10.0f);
    }

    // Returns a 128x2 texture holding eight curves, one per channel and row. The texture and its
    // pixel array are reused between calls, but the contents are sampled afresh each time, so the
    // caller decides when that work is worth doing.
    ve::Texture2D* ColorGradingComponent::GetCurveTexture()
    {
        if (!Alive(m_GradingCurves))
        {
            // ObjectNew only allocates the managed object; the explicit constructor call that
            // follows is needed before any other call on the texture.
            auto* texture = static_cast<ve::Texture2D*>(managed::ObjectNew(managed::ClassOf<ve::Texture2D>()));
            ve::Texture2D_ctor(texture, 128, 2, 17, false, true);
            ve::Object_set_name(texture, PostText("Internal Curves Texture"));
            ve::Object_set_hideFlags(texture, kHideAndDontSave);
            ve::Texture_set_anisoLevel(texture, 0);
            ve::Texture_set_wrapMode(texture, kWrapClamp);
            ve::Texture_set_filterMode(texture, kFilterBilinear);
            m_GradingCurves = texture;
        }
        if (m_pixels == nullptr)
            m_pixels = managed::ArrayNew(managed::ClassOf<ve::Color>(), 256);
        // A non-const reference, because the two cache calls work on the model's own curves and
        // not on a copy. They come before the curves are evaluated below.
        CurvesSettings& curves = model->m_Settings.curves;
        ColorGradingCurve_Cache(curves.hueVsHue);
        ColorGradingCurve_Cache(curves.hueVsSat);
        ve::Color* pixels = m_pixels->Elements<ve::Color>();
        for (int32_t i = 0; i < 128; ++i)
        {
            // Samples start at 0 and stop at 127/128, so t = 1 itself is never evaluated. i = 64
            // gives t = 0.5 and fills pixels[64] in the first row and pixels[192] in the second.
            const float t = float(i) / 128.0f;
            pixels[i] = ve::Color{ColorGradingCurve_Evaluate(curves.hueVsHue, t), ColorGradingCurve_Evaluate(curves.hueVsSat, t),
                                  ColorGradingCurve_Evaluate(curves.satVsSat, t), ColorGradingCurve_Evaluate(curves.lumVsSat, t)};
            // The offset of 128 is the width of one row: the hue and saturation curves are in row
            // 0, the red, green, blue and master curves in row 1.
            pixels[i + 128] = ve::Color{ColorGradingCurve_Evaluate(curves.red, t), ColorGradingCurve_Evaluate(curves.green, t),
                                        ColorGradingCurve_Evaluate(curves.blue, t), ColorGradingCurve_Evaluate(curves.master, t)};
        }
        ve::Texture2D_SetPixels(m_GradingCurves, m_pixels);
        // SetPixels changes only the CPU copy; without Apply the GPU would keep the old curves.
        ve::Texture2D_Apply(m_GradingCurves, false, false);
        return m_GradingCurves;
    }

    // Bakes the grading settings into one lookup texture, so that the final pass needs a lookup
    // instead of the full calculation. Post exposure is left out of the bake and is passed on by
    // Prepare.
    void ColorGradingComponent::GenerateLut()
    {
        const ColorGradingSettings& settings = model->m_Settings;
        if (!ColorGradingComponent_IsLogLutValid(model->bakedLut))
        {
            // Whatever failed the check is destroyed before its pointer is overwritten, so a lost
            // or wrongly sized texture does not stay allocated.
            GraphicsUtils_Destroy(model->bakedLut);
            // 1024x32 is a 32x32x32 colour cube laid out as 32 slices side by side. The 32s in the
            // LUT parameters below and in the validity check have to change along with it.
            ve::RenderTexture* lut = ve::RenderTexture_New(1024, 32, 0, ve::RenderTextureFormat::ARGBHalf);
            ve::Object_set_name(lut, PostText("Color Grading Log LUT"));
            ve::Object_set_hideFlags(lut, kHideAndDontSave);
            ve::Texture_set_filterMode(lut, kFilterBilinear);
            ve::Texture_set_wrapMode(lut, kWrapClamp);
            ve::Texture_set_anisoLevel(lut, 0);
            model->bakedLut = lut;
        }
        ve::Material* material = MaterialFactory_Get(context->materialFactory, Shaders::kLutGenerator);
        // Holds the cube size, half a texel in width (0.5 / 1024), half a texel in height (0.5 /
        // 32), and a factor that stretches the last step, 31/32, to exactly 1.
        SetVector(material, Uniforms::kLutParams, V4(32.0f, 0.5f / (32.0f * 32.0f), 0.5f / 32.0f, 32.0f / 31.0f));
        ClearKeywords(material);
        const TonemappingSettings& tonemapping = settings.tonemapping;
        // Any tonemapper value other than 1 or 2 leaves both keywords off, and the LUT is baked
        // without tonemapping.
        if (tonemapping.tonemapper == 1)
            EnableKeyword(material, Keywords::kTonemappingFilmic);
        else if (tonemapping.tonemapper == 2)
        {
            EnableKeyword(material, Keywords::kTonemappingNeutral);
            ve::Vector4 params1, params2;
            ColorGrading_NeutralParams(tonemapping, &params1, &params2);
            SetVector(material, Uniforms::kNeutralTonemapperParams1, params1);
            SetVector(material, Uniforms::kNeutralTonemapperParams2, params2);
        }
        // Turns degrees into a fraction of a full turn: 180 becomes 0.5.
        SetFloat(material, Uniforms::kHueShift, settings.basic.hueShift / 360.0f);
        SetFloat(material, Uniforms::kSaturation, settings.basic.saturation);
        SetFloat(material, Uniforms::kContrast, settings.basic.contrast);
        SetVector(material, Uniforms::kBalance, V4(ColorGrading_CalculateColorBalance(settings.basic.temperature, settings.basic.tint)));
        SetVector(material, Uniforms::kLift, V4(ColorGrading_GetLiftValue(settings.colorWheels.linear.lift)));
        SetVector(material, Uniforms::kInvGamma, V4(ColorGrading_GetGammaValue(settings.colorWheels.linear.gamma)));
        SetVector(material, Uniforms::kGain, V4(ColorGrading_GetGainValue(settings.colorWheels.linear.gain)));
        SetVector(material, Uniforms::kSlope, V4(ColorGrading_GetSlopeValue(settings.colorWheels.log.slope)));
        SetVector(material, Uniforms::kPower, V4(ColorGrading_GetPowerValue(settings.colorWheels.log.power)));
        SetVector(material, Uniforms::kOffset, V4(ColorGrading_GetOffsetValue(settings.colorWheels.log.offset)));
        SetVector(material, Uniforms::kChannelMixerRed, V4(settings.channelMixer.red));
        SetVector(material, Uniforms::kChannelMixerGreen, V4(settings.channelMixer.green));
        SetVector(material, Uniforms::kChannelMixerBlue, V4(settings.channelMixer.blue));
        SetTexture(material, Uniforms::kCurves, GetCurveTexture());
        // There is no source image; the material's properties are the whole input, so all of them
        // must be set by now. The result stays in model->bakedLut.
        ve::Graphics_Blit(nullptr, model->bakedLut, material, 0);
    }

    void ColorGradingComponent::Prepare(ve::Material* uberMaterial)
    {
        // Baking is skipped while the settings are unchanged. The validity test also catches a LUT
        // whose GPU contents were lost although nothing marked the model dirty. The flag is
        // cleared only after the bake.
        if (model->isDirty || !ColorGradingComponent_IsLogLutValid(model->bakedLut))
        {
            GenerateLut();
            model->isDirty = false;
        }
        BuiltinDebugViewsModel* debugViews = context->profile->debugViews;
        // One keyword or the other is set: the log debug view replaces normal grading and does not
        // add to it.
        EnableKeyword(uberMaterial, debugViews != nullptr && BuiltinDebugViewsModel_IsModeActive(debugViews, DebugMode::kPreGradingLog)
                                        ? Keywords::kColorGradingLogView
                                        : Keywords::kColorGrading);
        ve::RenderTexture* lut = model->bakedLut;
        SetTexture(uberMaterial, Uniforms::kLogLut, lut);
        const float width = float(ve::RenderTexture_get_width(lut));
        const float height = float(ve::RenderTexture_get_height(lut));
        // For the 1024x32 LUT this is (1/1024, 1/32, 31): the texel size and the index of the last
        // slice.
        SetVector(uberMaterial, Uniforms::kLogLutParams, V4(1.0f / width, 1.0f / height, height - 1.0f, 0.0f));
        // 0.6931472 is ln 2, so this is 2 raised to the exposure: 1 doubles the brightness and -1
        // halves it.
        SetFloat(uberMaterial, Uniforms::kExposureEV, std::exp(model->m_Settings.basic.postExposure * 0.6931472f));
    }

    void ColorGradingComponent::OnGUI()
    {
        ve::RenderTexture* lut = model->bakedLut;
        if (!Alive(lut))
            return;
        const ve::Rect viewport = PostProcessingContext_get_viewport(context);
        // viewport.x is a fraction of the screen width, so a camera starting at 0.5 on a 1920
        // screen draws its LUT at x = 968. The LUT is shown at its own pixel size.
        const ve::Rect rect{viewport.x * float(ve::Screen_get_width()) + 8.0f, 8.0f, float(ve::RenderTexture_get_width(lut)),
                            float(ve::RenderTexture_get_height(lut))};
        ve::GUI_DrawTexture(rect, lut);
    }

    void ColorGradingComponent::OnDisable()
    {
        GraphicsUtils_Destroy(m_GradingCurves);
        // The component may be disabled without a model. The baked LUT is stored in the model but
        // made by this component, so it is destroyed here; the null pointer makes the next Prepare
        // bake again.
        if (model != nullptr)
        {
            GraphicsUtils_Destroy(model->bakedLut);
            model->bakedLut = nullptr;
        }
        m_GradingCurves = nullptr;
    }

    // ---- User lookup ----
    bool UserLutComponent::active()
    {
        if (!EnabledAndRunning())
            return false;
        const UserLutSettings& settings = model->m_Settings;
        if (!Alive(settings.lut) || settings.contribution <= 0.0f)
            return false;
        const int32_t width = ve::Texture_get_width(settings.lut);
        // Accepts only a strip of square slices, as many as the texture is high: 1024x32 and
        // 256x16 pass, 512x32 does not, since the root of 512 truncates to 22.
        return ve::Texture_get_height(settings.lut) == int32_t(std::sqrt(float(width)));
    }

    // Reads the LUT without testing it, so active() must have returned true for the same settings.
    void UserLutComponent::Prepare(ve::Material* uberMaterial)
    {
        const UserLutSettings& settings = model->m_Settings;
        EnableKeyword(uberMaterial, Keywords::kUserLut);
        SetTexture(uberMaterial, Uniforms::kUserLut, settings.lut);
        const float width = float(ve::Texture_get_width(settings.lut));
        const float height = float(ve::Texture_get_height(settings.lut));
        SetVector(uberMaterial, Uniforms::kUserLutParams, V4(1.0f / width, 1.0f / height, height - 1.0f, settings.contribution));
    }

    // Like Prepare, this needs a live LUT; unlike the colour grading variant it has no early
    // return.
    void UserLutComponent::OnGUI()
    {
        ve::Texture2D* lut = model->m_Settings.lut;
        const ve::Rect viewport = PostProcessingContext_get_viewport(context);
        const ve::Rect rect{viewport.x * float(ve::Screen_get_width()) + 8.0f, 8.0f, float(ve::Texture_get_width(lut)),
                            float(ve::Texture_get_height(lut))};
        ve::GUI_DrawTexture(rect, lut);
    }

    // ---- Vignette ----
    bool VignetteComponent::active() { return EnabledAndRunning(); }

    void VignetteComponent::Prepare(ve::Material* uberMaterial)
    {
        const VignetteSettings& settings = model->m_Settings;
        ve::Material_SetColor(uberMaterial, PostPropertyID(Uniforms::kVignetteColor), settings.color);
        // Mode 1 without a live mask or with zero opacity enables no keyword, so the vignette is
        // not drawn although active() is true. The same holds for any mode other than 0 and 1.
        if (settings.mode == 1)
        {
            if (Alive(settings.mask) && settings.opacity > 0.0f)
            {
                EnableKeyword(uberMaterial, Keywords::kVignetteMasked);
                SetTexture(uberMaterial, Uniforms::kVignetteMask, settings.mask);
                SetFloat(uberMaterial, Uniforms::kVignetteOpacity, settings.opacity);
            }
        }
        else if (settings.mode == 0)
        {
            SetVector(uberMaterial, Uniforms::kVignetteCenter, V4(settings.center.x, settings.center.y, 0.0f, 0.0f));
            EnableKeyword(uberMaterial, Keywords::kVignetteClassic);
            // Rescales the settings for the shader. Roundness is reversed: 1 gives 1, 0.5 gives
            // 3.5 and 0 gives 6. An intensity of 0.45 becomes 1.35.
            SetVector(uberMaterial, Uniforms::kVignetteSettings,
                      V4(settings.intensity * 3.0f, settings.smoothness * 5.0f, (1.0f - settings.roundness) * 6.0f + settings.roundness,
                         settings.rounded ? 1.0f : 0.0f));
        }
    }

    // ---- Chromatic aberration ----
    bool ChromaticAberrationComponent::active() { return EnabledAndRunning() && model->m_Settings.intensity > 0.0f; }

    void ChromaticAberrationComponent::Prepare(ve::Material* uberMaterial)
    {
        const ChromaticAberrationSettings& settings = model->m_Settings;
        ve::Texture2D* spectrum = settings.spectralTexture;
        // A texture from the settings takes precedence. The built-in one is made on first need and
        // kept in m_SpectrumLut, the only one of the two that OnDisable destroys.
        if (!Alive(spectrum))
        {
            if (!Alive(m_SpectrumLut))
            {
                auto* texture = static_cast<ve::Texture2D*>(managed::ObjectNew(managed::ClassOf<ve::Texture2D>()));
                ve::Texture2D_ctor(texture, 3, 1, 3, false);
                ve::Object_set_name(texture, PostText("Chromatic Aberration Spectrum Lookup"));
                ve::Texture_set_filterMode(texture, kFilterBilinear);
                ve::Texture_set_wrapMode(texture, kWrapClamp);
                ve::Texture_set_anisoLevel(texture, 0);
                ve::Object_set_hideFlags(texture, kHideAndDontSave);
                managed::Array* pixels = managed::ArrayNew(managed::ClassOf<ve::Color>(), 3);
                // Three texels in red, green and blue are enough, as bilinear filtering supplies
                // the mixed colours between them.
                pixels->Elements<ve::Color>()[0] = ve::Color{1, 0, 0, 1};
                pixels->Elements<ve::Color>()[1] = ve::Color{0, 1, 0, 1};
                pixels->Elements<ve::Color>()[2] = ve::Color{0, 0, 1, 1};
                ve::Texture2D_SetPixels(texture, pixels);
                ve::Texture2D_Apply(texture);
                m_SpectrumLut = texture;
            }
            spectrum = m_SpectrumLut;
        }
        EnableKeyword(uberMaterial, Keywords::kChromaticAberration);
        // Scaled down to a small shift: full intensity gives 0.03.
        SetFloat(uberMaterial, Uniforms::kChromaticAmount, settings.intensity * 0.03f);
        SetTexture(uberMaterial, Uniforms::kChromaticSpectrum, spectrum);
    }

    void ChromaticAberrationComponent::OnDisable()
    {
        GraphicsUtils_Destroy(m_SpectrumLut);
        m_SpectrumLut = nullptr;
    }

    // ---- Grain ----
    bool GrainComponent::active()
    {
        // The format test matches the ARGBHalf lookup created in Prepare; on a device without that
        // format grain stays off.
        return EnabledAndRunning() && model->m_Settings.intensity > 0.0f && ve::SystemInfo_SupportsRenderTextureFormat(ve::RenderTextureFormat::ARGBHalf);
    }

    // Renders a fresh noise tile on every call and gives the caller's material the scale and
    // offset with which to spread it over the screen.
    void GrainComponent::Prepare(ve::Material* material)
    {
        const GrainSettings& settings = model->m_Settings;
        EnableKeyword(material, Keywords::kGrain);
        const float time = ve::Time_get_realtimeSinceStartup();
        const float rndOffsetX = ve::Random_get_value();
        const float rndOffsetY = ve::Random_get_value();
        // The tile is rebuilt when missing and also when its GPU contents are gone; the old object
        // is destroyed first.
        if (!Alive(m_GrainLookupRT) || !ve::RenderTexture_IsCreated(m_GrainLookupRT))
        {
            GraphicsUtils_Destroy(m_GrainLookupRT);
            ve::RenderTexture* lookup = ve::RenderTexture_New(192, 192, 0, ve::RenderTextureFormat::ARGBHalf);
            ve::Texture_set_filterMode(lookup, kFilterBilinear);
            ve::Texture_set_wrapMode(lookup, kWrapRepeat);
            ve::Texture_set_anisoLevel(lookup, 0);
            ve::Object_set_name(lookup, PostText("Grain Lookup Texture"));
            (void)ve::RenderTexture_Create(lookup);
            m_GrainLookupRT = lookup;
        }
        ve::Material* grainMaterial = MaterialFactory_Get(context->materialFactory, Shaders::kGrainGenerator);
        // Time drives the phase, so the noise differs from frame to frame; 10 seconds give 0.5.
        SetFloat(grainMaterial, Uniforms::kPhase, time / 20.0f);
        ve::Graphics_Blit(nullptr, m_GrainLookupRT, grainMaterial, settings.colored ? 1 : 0);

        SetTexture(material, Uniforms::kGrainTex, m_GrainLookupRT);
        SetVector(material, Uniforms::kGrainParams1, V4(settings.luminanceContribution, settings.intensity * 20.0f, 0.0f, 0.0f));
        const float lookupWidth = float(ve::RenderTexture_get_width(m_GrainLookupRT));
        const float lookupHeight = float(ve::RenderTexture_get_height(m_GrainLookupRT));
        // The first two values count how often the tile repeats across the screen: 1920 / 192 is
        // 10 at size 1 and 5 at size 2. size must not be zero. The random offsets move the tile on
        // each call, which hides the repetition.
        SetVector(material, Uniforms::kGrainParams2,
                  V4(float(PostProcessingContext_get_width(context)) / lookupWidth / settings.size,
                     float(PostProcessingContext_get_height(context)) / lookupHeight / settings.size, rndOffsetX, rndOffsetY));
    }

    void GrainComponent::OnDisable()
    {
        GraphicsUtils_Destroy(m_GrainLookupRT);
        m_GrainLookupRT = nullptr;
    }

    // ---- Dithering ----
    bool DitheringComponent::active() { return EnabledAndRunning(); }

    void DitheringComponent::LoadNoiseTextures()
    {
        noiseTextures = managed::ArrayNew(managed::ClassOf<ve::Texture2D>(), kDitheringTextureCount);
        const std::string pattern = kDitheringNoisePath;
        // The pattern has to contain the placeholder "{0}"; its three characters are replaced by
        // the index, and the text on both sides is kept.
        const size_t at = pattern.find("{0}");
        for (int32_t i = 0; i < kDitheringTextureCount; ++i)
        {
            const std::string path = pattern.substr(0, at) + std::to_string(i) + pattern.substr(at + 3);
            ve::Texture2D* noise = ve::Resources_Load<ve::Texture2D>(managed::StringNew(path.c_str()));
            // The array is no reference the unused-asset unload of a scene load sees: the textures
            // keep themselves loaded for as long as the stack may use them.
            if (Alive(noise))
                ve::Object_set_hideFlags(noise, int32_t(ve::HideFlags::DontUnloadUnusedAsset));
            // A failed load is stored as well, so that the slots stay aligned with the indices.
            // Prepare tests the entry before using it.
            noiseTextures->Elements<ve::Texture2D*>()[i] = noise;
        }
    }

    void DitheringComponent::Prepare(ve::Material* material)
    {
        // Advances before use and wraps to 0, so consecutive calls go through all the noise
        // textures in turn. It also advances when a texture turns out to be missing, so the next
        // call tries another one.
        if (++textureIndex >= kDitheringTextureCount)
            textureIndex = 0;
        // Drawn before the missing-texture test, so each call takes two values from the random
        // generator whether or not dithering is applied.
        const float rndOffsetX = ve::Random_get_value();
        const float rndOffsetY = ve::Random_get_value();
        if (noiseTextures == nullptr)
            LoadNoiseTextures();
        ve::Texture2D* noise = noiseTextures->Elements<ve::Texture2D*>()[textureIndex];
        if (!Alive(noise))
        {
            // A missing noise texture leaves dithering off for this frame.
            if (!missingLogged)
                LogTool_Log(std::string("Dithering: a noise texture is missing from the resources; dithering stays off while it is"), 4, 12);
            // Limits the message to one for the life of this component object, since Prepare may
            // come here again on later frames.
            missingLogged = true;
            return;
        }
        EnableKeyword(material, Keywords::kDithering);
        SetTexture(material, Uniforms::kDitheringTex, noise);
        // The screen size divided by the noise size gives the number of repeats that maps one
        // noise texel to one pixel.
        SetVector(material, Uniforms::kDitheringCoords,
                  V4(float(PostProcessingContext_get_width(context)) / float(ve::Texture_get_width(noise)),
                     float(PostProcessingContext_get_height(context)) / float(ve::Texture_get_height(noise)), rndOffsetX, rndOffsetY));
    }

    // Drops only the array. The textures are loaded assets and not objects made here, so they are
    // not destroyed; the next Prepare loads the set again.
    void DitheringComponent::OnDisable() { noiseTextures = nullptr; }

    // ---- FXAA ----
    bool FxaaComponent::active() { return EnabledAndRunning() && model->m_Settings.method == 0; }

    namespace
    {
        // Shared by the separate pass and the folded variant, so both give the same quality for a
        // preset. The one preset index selects from both the quality and the console table.
        void SetFxaaSettings(ve::Material* material, int32_t preset)
        {
            const FxaaQualitySettings& q = FxaaQualityPreset(preset);
            const FxaaConsoleSettings& c = FxaaConsolePreset(preset);
            SetVector(material, Uniforms::kQualitySettings, V4(q.subpixelAliasingRemovalAmount, q.edgeDetectionThreshold, q.minimumRequiredLuminance, 0.0f));
            SetVector(material, Uniforms::kConsoleSettings,
                      V4(c.subpixelSpreadAmount, c.edgeSharpnessAmount, c.edgeDetectionThreshold, c.minimumRequiredLuminance));
        }
    }

    // Runs FXAA as a full-screen pass of its own, with its own material, from source to
    // destination.
    void FxaaComponent::Render(ve::RenderTexture* source, ve::RenderTexture* destination)
    {
        ve::Material* material = MaterialFactory_Get(context->materialFactory, Shaders::kFxaa);
        SetFxaaSettings(material, model->m_Settings.fxaaSettings.preset);
        ve::Graphics_Blit(source, destination, material, 0);
    }

    // Lets the pass that uses this material do the FXAA work itself, in place of the separate blit
    // in Render. Both cases set the keyword state explicitly, so the result does not depend on
    // what the material held before.
    void FxaaComponent::PrepareFolded(ve::Material* material, bool fold)
    {
        // A variant of its own: the pass without the fold has no FXAA code to run (a software
        // renderer shades both sides of a branch).
        if (fold)
        {
            SetFxaaSettings(material, model->m_Settings.fxaaSettings.preset);
            EnableKeyword(material, Keywords::kFxaaFolded);
        }
        else
            ve::Material_DisableKeyword(material, PostText(Keywords::kFxaaFolded));
    }
}

void DeclareUberEffectClasses(managed::Image* image)
{
    using namespace managed;
    using namespace PostProcessing;
    const char* ns = "";
    // The base is looked up by name in the same image, so it has to be declared before this
    // function runs.
    Class* base = ClassFromName(image, ns, "PostProcessingComponentBase");
    DeclareClass<BloomComponent>(image, ns, "BloomComponent", base, kClassPublic | kClassSealed);
    DeclareClass<ColorGradingComponent>(image, ns, "ColorGradingComponent", base, kClassPublic | kClassSealed);
    DeclareClass<UserLutComponent>(image, ns, "UserLutComponent", base, kClassPublic | kClassSealed);
    DeclareClass<VignetteComponent>(image, ns, "VignetteComponent", base, kClassPublic | kClassSealed);
    DeclareClass<ChromaticAberrationComponent>(image, ns, "ChromaticAberrationComponent", base, kClassPublic | kClassSealed);
    DeclareClass<GrainComponent>(image, ns, "GrainComponent", base, kClassPublic | kClassSealed);
    DeclareClass<DitheringComponent>(image, ns, "DitheringComponent", base, kClassPublic | kClassSealed);
    DeclareClass<FxaaComponent>(image, ns, "FxaaComponent", base, kClassPublic | kClassSealed);
}
