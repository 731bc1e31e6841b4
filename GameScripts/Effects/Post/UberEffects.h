#pragma once
// The stack's colour effects, each a render-texture component that writes its parameters and
// keywords into the material the frame hands it (the uber material, or FXAA's for grain and
// dithering): bloom (with its own blur pyramid), colour grading (a baked 1024 x 32 lookup), user
// lookup, vignette, chromatic aberration, grain, dithering, and FXAA, which draws the frame's last
// pass itself.
#include <cstdint>

#include "GameScripts/Effects/Post/PostProcessingComponents.h"

namespace PostProcessing
{
    // ---- Shader names, keywords and property names of the stack's own shaders ----
    namespace Shaders
    {
        inline constexpr const char* kUber = "Hidden/Velto/PostFx/Uber";
        inline constexpr const char* kBloom = "Hidden/Velto/PostFx/Bloom";
        inline constexpr const char* kLutGenerator = "Hidden/Velto/PostFx/LutGenerator";
        inline constexpr const char* kGrainGenerator = "Hidden/Velto/PostFx/GrainGenerator";
        inline constexpr const char* kFxaa = "Hidden/Velto/PostFx/Fxaa";
    }
    namespace Keywords
    {
        inline constexpr const char* kGammaColorSpace = "POSTFX_GAMMA_SPACE";
        inline constexpr const char* kBloom = "BLOOM";
        inline constexpr const char* kBloomLensDirt = "BLOOM_LENS_DIRT";
        inline constexpr const char* kAntiFlicker = "ANTI_FLICKER";
        inline constexpr const char* kColorGrading = "COLOR_GRADING";
        inline constexpr const char* kColorGradingLogView = "COLOR_GRADING_LOG_VIEW";
        inline constexpr const char* kTonemappingFilmic = "TONEMAPPING_FILMIC";
        inline constexpr const char* kTonemappingNeutral = "TONEMAPPING_NEUTRAL";
        inline constexpr const char* kUserLut = "USER_LUT";
        inline constexpr const char* kVignetteClassic = "VIGNETTE_CLASSIC";
        inline constexpr const char* kVignetteMasked = "VIGNETTE_MASKED";
        inline constexpr const char* kChromaticAberration = "CHROMATIC_ABERRATION";
        inline constexpr const char* kGrain = "GRAIN";
        inline constexpr const char* kDithering = "DITHERING";
        // The uber pass antialiases its source before its colour effects (FXAA folded into it).
        inline constexpr const char* kFxaaFolded = "FXAA_FOLDED";
    }
    namespace Uniforms
    {
        inline constexpr const char* kMainTex = "_MainTex";
        inline constexpr const char* kAutoExposure = "_AutoExposure";
        // Bloom.
        inline constexpr const char* kThreshold = "_Threshold";
        inline constexpr const char* kCurve = "_Curve";
        inline constexpr const char* kPrefilterOffs = "_PrefilterOffs";
        inline constexpr const char* kSampleScale = "_SampleScale";
        inline constexpr const char* kBaseTex = "_BaseTex";
        inline constexpr const char* kBloomTex = "_BloomTex";
        inline constexpr const char* kBloomSettings = "_Bloom_Settings";
        inline constexpr const char* kBloomDirtTex = "_Bloom_DirtTex";
        inline constexpr const char* kBloomDirtIntensity = "_Bloom_DirtIntensity";
        // Colour grading.
        inline constexpr const char* kLutParams = "_LutParams";
        inline constexpr const char* kNeutralTonemapperParams1 = "_NeutralTonemapperParams1";
        inline constexpr const char* kNeutralTonemapperParams2 = "_NeutralTonemapperParams2";
        inline constexpr const char* kHueShift = "_HueShift";
        inline constexpr const char* kSaturation = "_Saturation";
        inline constexpr const char* kContrast = "_Contrast";
        inline constexpr const char* kBalance = "_Balance";
        inline constexpr const char* kLift = "_Lift";
        inline constexpr const char* kInvGamma = "_InvGamma";
        inline constexpr const char* kGain = "_Gain";
        inline constexpr const char* kSlope = "_Slope";
        inline constexpr const char* kPower = "_Power";
        inline constexpr const char* kOffset = "_Offset";
        inline constexpr const char* kChannelMixerRed = "_ChannelMixerRed";
        inline constexpr const char* kChannelMixerGreen = "_ChannelMixerGreen";
        inline constexpr const char* kChannelMixerBlue = "_ChannelMixerBlue";
        inline constexpr const char* kCurves = "_Curves";
        inline constexpr const char* kLogLut = "_LogLut";
        inline constexpr const char* kLogLutParams = "_LogLut_Params";
        inline constexpr const char* kExposureEV = "_ExposureEV";
        // User lookup.
        inline constexpr const char* kUserLut = "_UserLut";
        inline constexpr const char* kUserLutParams = "_UserLut_Params";
        // Vignette.
        inline constexpr const char* kVignetteColor = "_Vignette_Color";
        inline constexpr const char* kVignetteCenter = "_Vignette_Center";
        inline constexpr const char* kVignetteSettings = "_Vignette_Settings";
        inline constexpr const char* kVignetteMask = "_Vignette_Mask";
        inline constexpr const char* kVignetteOpacity = "_Vignette_Opacity";
        // Chromatic aberration.
        inline constexpr const char* kChromaticAmount = "_ChromaticAberration_Amount";
        inline constexpr const char* kChromaticSpectrum = "_ChromaticAberration_Spectrum";
        // Grain.
        inline constexpr const char* kGrainParams1 = "_Grain_Params1";
        inline constexpr const char* kGrainParams2 = "_Grain_Params2";
        inline constexpr const char* kGrainTex = "_GrainTex";
        inline constexpr const char* kPhase = "_Phase";
        // Dithering.
        inline constexpr const char* kDitheringTex = "_DitheringTex";
        inline constexpr const char* kDitheringCoords = "_DitheringCoords";
        // FXAA.
        inline constexpr const char* kQualitySettings = "_QualitySettings";
        inline constexpr const char* kConsoleSettings = "_ConsoleSettings";
    }
    // The resource path of dithering noise texture i ("{0}" replaced by i).
    inline constexpr const char* kDitheringNoisePath = "PostNoise/Dither{0}";
    inline constexpr int32_t kDitheringTextureCount = 64;

    // ---- Bloom ----
    class BloomComponent : public PostProcessingComponentRenderTexture<BloomModel>
    {
    public:
        ve::RenderTexture* m_BlurBuffer1[16];
        ve::RenderTexture* m_BlurBuffer2[16];

        using PostProcessingComponentRenderTexture<BloomModel>::Prepare;
        bool active() override;
        // halfResolution: the image pass draws at half size, the pyramid starts at half its size.
        void Prepare(ve::RenderTexture* source, ve::Material* uberMaterial, ve::Texture* autoExposure, bool halfResolution = false);
    };
    // The pyramid depth of a camera pixel height and radius (1 to 16), and the blur's sample scale.
    int32_t BloomIterations(int32_t pixelHeight, float radius, float* sampleScale);

    // ---- Colour grading ----
    class ColorGradingComponent : public PostProcessingComponentRenderTexture<ColorGradingModel>
    {
    public:
        ve::Texture2D* m_GradingCurves;
        managed::Array* m_pixels;  // Color[256]

        bool active() override;
        void Prepare(ve::Material* uberMaterial) override;
        void OnDisable() override;
        void GenerateLut();
        ve::Texture2D* GetCurveTexture();
        void OnGUI();
    };
    bool ColorGradingComponent_IsLogLutValid(ve::RenderTexture* lut);
    ve::Color ColorGrading_NormalizeColor(ve::Color c);
    ve::Vector3 ColorGrading_GetLiftValue(ve::Color lift);
    ve::Vector3 ColorGrading_GetGammaValue(ve::Color gamma);
    ve::Vector3 ColorGrading_GetGainValue(ve::Color gain);
    ve::Vector3 ColorGrading_GetSlopeValue(ve::Color slope);
    ve::Vector3 ColorGrading_GetPowerValue(ve::Color power);
    ve::Vector3 ColorGrading_GetOffsetValue(ve::Color offset);
    ve::Vector3 ColorGrading_CalculateColorBalance(float temperature, float tint);
    float ColorGrading_StandardIlluminantY(float x);
    ve::Vector3 ColorGrading_CIExyToLMS(float x, float y);
    // The neutral tonemapper's two parameter vectors.
    void ColorGrading_NeutralParams(const TonemappingSettings& t, ve::Vector4* params1, ve::Vector4* params2);

    // ---- User lookup and vignette ----
    class UserLutComponent : public PostProcessingComponentRenderTexture<UserLutModel>
    {
    public:
        bool active() override;
        void Prepare(ve::Material* uberMaterial) override;
        void OnGUI();
    };

    class VignetteComponent : public PostProcessingComponentRenderTexture<VignetteModel>
    {
    public:
        bool active() override;
        void Prepare(ve::Material* uberMaterial) override;
    };

    // ---- Chromatic aberration ----
    class ChromaticAberrationComponent : public PostProcessingComponentRenderTexture<ChromaticAberrationModel>
    {
    public:
        ve::Texture2D* m_SpectrumLut;

        bool active() override;
        void Prepare(ve::Material* uberMaterial) override;
        void OnDisable() override;
    };

    // ---- Grain and dithering ----
    class GrainComponent : public PostProcessingComponentRenderTexture<GrainModel>
    {
    public:
        ve::RenderTexture* m_GrainLookupRT;

        bool active() override;
        void Prepare(ve::Material* material) override;
        void OnDisable() override;
    };

    class DitheringComponent : public PostProcessingComponentRenderTexture<DitheringModel>
    {
    public:
        managed::Array* noiseTextures;  // Texture2D[64], or null
        int32_t textureIndex;
        bool missingLogged;

        bool active() override;
        void Prepare(ve::Material* material) override;
        void OnDisable() override;
        void LoadNoiseTextures();
    };

    // ---- FXAA ----
    class FxaaComponent : public PostProcessingComponentRenderTexture<AntialiasingModel>
    {
    public:
        bool active() override;
        void Render(ve::RenderTexture* source, ve::RenderTexture* destination);
        // Writes the settings into a material whose pass antialiases its source itself (the uber
        // pass with FXAA folded in), or, with fold false, tells that material not to.
        void PrepareFolded(ve::Material* material, bool fold);
    };
}

void DeclareUberEffectClasses(managed::Image* image);
