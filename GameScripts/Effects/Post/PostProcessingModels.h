/*
 * Holds the data side of the post-processing stack: plain value records nested inside model
 * objects, which a profile object points to. Work is done by free functions that take the object
 * as self, while the few virtual methods serve code that only has a base pointer. A record travels
 * by value in both directions, so changing a copy does nothing to the model until it is handed
 * back through that model's SetSettings. Textures and grading curves are the exception: the
 * records hold pointers to them, so copies share the same objects. Looping curves also depend on a
 * cached copy that has to be rebuilt after their keys change.
 */
#pragma once
// The post-processing stack's settings ("Assembly-CSharp.dll", global namespace):
// the model base, the fifteen models with their settings records and defaults, the colour-grading
// curve and the profile asset that holds one model of each kind. A model's settings are read and
// replaced whole (GetSettings, SetSettings); Reset puts the defaults back. The effects read them
// afresh every frame.
#include <cstdint>

#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/AttributesApi.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    // Only pointers to this type are stored below, so the forward declaration is enough. Code that
    // reads the texture, or passes it on as a ve::Texture, needs the full definition.
    class Texture2D;
}

namespace PostProcessing
{
    namespace ve = VeltoEngine;

    // ---- Editor annotations of the settings (no effect on rendering) ----
    class MinAttribute : public ve::PropertyAttribute
    {
    public:
        float min;
    };
    class TrackballAttribute : public ve::PropertyAttribute
    {
    public:
        // A managed string, not a function pointer, so the compiler cannot check that it refers to
        // anything.
        managed::String* method;
    };
    // Carries no data; its presence on a field is all the information it gives.
    class TrackballGroupAttribute : public ve::PropertyAttribute
    {
    };

    // ---- The model base: the enabled flag ----
    class PostProcessingModel : public managed::Object
    {
    public:
        // Writing this field directly skips the validation that PostProcessingModel_set_enabled
        // runs for true.
        bool m_Enabled;

        // Virtual so that a model can be destroyed correctly through a PostProcessingModel
        // pointer.
        virtual ~PostProcessingModel() = default;
        // Puts the model's default settings back.
        virtual void Reset() {}
        // Empty by default, so for a model without an override, switching it on does no more than
        // store the flag. Of the models here, ColorGradingModel is the one that overrides it.
        virtual void OnValidate() {}
    };
    bool PostProcessingModel_get_enabled(PostProcessingModel* self);
    // Keeps the value; true also validates the model.
    void PostProcessingModel_set_enabled(PostProcessingModel* self, bool value);

    // ---- Debug views ----
    struct DebugDepthSettings
    {
        float scale;
    };
    struct DebugMotionVectorsSettings
    {
        float sourceOpacity;
        float motionImageOpacity;
        float motionImageAmplitude;
        float arrowOpacity;
        int32_t arrowDensity;
        float arrowAmplitude;
    };
    struct DebugViewsSettings
    {
        // Takes one of the DebugMode numbers below. It is a plain integer, so the type does not
        // keep it within 0 to 9.
        int32_t mode;
        DebugDepthSettings depth;
        DebugMotionVectorsSettings motionVectors;
    };
    namespace DebugMode
    {
        // The numbers matter, because BuiltinDebugViewsModel_get_willInterrupt sorts the views by
        // value. Depth, normals, motion vectors, ambient occlusion and focus plane (1, 2, 3, 4, 6)
        // replace the image; none, eye adaptation and the three grading and lookup views (0, 5, 7,
        // 8, 9) do not. A new constant 10 would count as replacing the image until that function
        // is told otherwise.
        inline constexpr int32_t kNone = 0;
        inline constexpr int32_t kDepth = 1;
        inline constexpr int32_t kNormals = 2;
        inline constexpr int32_t kMotionVectors = 3;
        inline constexpr int32_t kAmbientOcclusion = 4;
        inline constexpr int32_t kEyeAdaptation = 5;
        inline constexpr int32_t kFocusPlane = 6;
        inline constexpr int32_t kPreGradingLog = 7;
        inline constexpr int32_t kLogLut = 8;
        inline constexpr int32_t kUserLut = 9;
    }
    class BuiltinDebugViewsModel : public PostProcessingModel
    {
    public:
        DebugViewsSettings m_Settings;
        // Lets code that holds only a PostProcessingModel pointer restore this model's own record;
        // the base version does nothing. The other models override it for the same reason.
        void Reset() override;
    };
    // Returns a fresh record by value and needs no model, so a caller can start from the defaults,
    // change a few values and pass the result to SetSettings.
    DebugViewsSettings BuiltinDebugViewsModel_DefaultSettings();
    bool BuiltinDebugViewsModel_IsModeActive(BuiltinDebugViewsModel* self, int32_t mode);
    // True for the views that replace the image (1, 2, 3, 4, 6) and for any mode outside 0 to 9.
    bool BuiltinDebugViewsModel_get_willInterrupt(BuiltinDebugViewsModel* self);

    // ---- Fog ----
    struct FogSettings
    {
        bool affectsSkybox;
    };
    class FogModel : public PostProcessingModel
    {
    public:
        FogSettings m_Settings;
        void Reset() override;
    };
    FogSettings FogModel_DefaultSettings();

    // ---- Antialiasing (FXAA and temporal) ----
    struct FxaaSettings
    {
        // One index serves both preset tables, FxaaQualityPreset and FxaaConsolePreset. With five
        // entries each, the valid range is 0 to 4, and 0 is the cheapest.
        int32_t preset;
    };
    struct TaaSettings
    {
        float jitterSpread;
        float sharpen;
        float stationaryBlending;
        float motionBlending;
    };
    struct AntialiasingSettings
    {
        int32_t method;  // 0 FXAA, 1 temporal
        // Both techniques keep their records whatever method says, so switching from one to the
        // other and back loses no values.
        FxaaSettings fxaaSettings;
        TaaSettings taaSettings;
    };
    struct FxaaQualitySettings
    {
        float subpixelAliasingRemovalAmount;
        float edgeDetectionThreshold;
        float minimumRequiredLuminance;
    };
    struct FxaaConsoleSettings
    {
        float subpixelSpreadAmount;
        float edgeSharpnessAmount;
        float edgeDetectionThreshold;
        float minimumRequiredLuminance;
    };
    // The five presets of each table, cheapest first.
    const FxaaQualitySettings& FxaaQualityPreset(int32_t preset);
    // Like the quality lookup, this returns a const reference, so reading a preset copies nothing
    // and callers cannot alter it through the result.
    const FxaaConsoleSettings& FxaaConsolePreset(int32_t preset);
    class AntialiasingModel : public PostProcessingModel
    {
    public:
        AntialiasingSettings m_Settings;
        void Reset() override;
    };
    AntialiasingSettings AntialiasingModel_DefaultSettings();

    // ---- Ambient occlusion ----
    struct AmbientOcclusionSettings
    {
        float intensity;
        float radius;
        int32_t sampleCount;
        bool downsampling;
        bool forceForwardCompatibility;
        bool ambientOnly;
        bool highPrecision;
    };
    class AmbientOcclusionModel : public PostProcessingModel
    {
    public:
        AmbientOcclusionSettings m_Settings;
        void Reset() override;
    };
    AmbientOcclusionSettings AmbientOcclusionModel_DefaultSettings();

    // ---- Screen-space reflections ----
    struct SsrReflectionSettings
    {
        int32_t blendType;
        int32_t reflectionQuality;
        float maxDistance;
        int32_t iterationCount;
        int32_t stepSize;
        float widthModifier;
        float reflectionBlur;
        bool reflectBackfaces;
    };
    struct SsrIntensitySettings
    {
        float reflectionMultiplier;
        float fadeDistance;
        float fresnelFade;
        float fresnelFadePower;
    };
    struct SsrScreenEdgeMask
    {
        float intensity;
    };
    struct ScreenSpaceReflectionSettings
    {
        // The three groups are nested by value and replaced together. To change only
        // reflection.maxDistance, take the whole record from GetSettings, alter that member and
        // hand the whole record back; a record built from scratch would overwrite the other groups
        // as well.
        SsrReflectionSettings reflection;
        SsrIntensitySettings intensity;
        SsrScreenEdgeMask screenEdgeMask;
    };
    class ScreenSpaceReflectionModel : public PostProcessingModel
    {
    public:
        ScreenSpaceReflectionSettings m_Settings;
        void Reset() override;
    };
    ScreenSpaceReflectionSettings ScreenSpaceReflectionModel_DefaultSettings();

    // ---- Depth of field ----
    struct DepthOfFieldSettings
    {
        float focusDistance;
        float aperture;
        float focalLength;
        // This bool usually sits at byte 12 and kernelSize, which needs four-byte alignment, at
        // byte 16, leaving bytes 13 to 15 as padding. Compare such records member by member, since
        // a bytewise comparison can differ for equal settings.
        bool useCameraFov;
        int32_t kernelSize;
    };
    class DepthOfFieldModel : public PostProcessingModel
    {
    public:
        DepthOfFieldSettings m_Settings;
        void Reset() override;
    };
    DepthOfFieldSettings DepthOfFieldModel_DefaultSettings();

    // ---- Motion blur and frame blending ----
    struct MotionBlurSettings
    {
        float shutterAngle;
        int32_t sampleCount;
        // Frame blending shares this record and the model's single enabled flag with motion blur,
        // so the flag cannot switch one off without the other.
        float frameBlending;
    };
    class MotionBlurModel : public PostProcessingModel
    {
    public:
        MotionBlurSettings m_Settings;
        void Reset() override;
    };
    MotionBlurSettings MotionBlurModel_DefaultSettings();

    // ---- Eye adaptation ----
    struct EyeAdaptationSettings
    {
        // The record does no checking of its own, so the code that fills it has to keep each low
        // or minimum value from passing its high or maximum partner.
        float lowPercent;
        float highPercent;
        float minLuminance;
        float maxLuminance;
        float keyValue;
        bool dynamicKeyValue;
        int32_t adaptationType;
        float speedUp;
        float speedDown;
        int32_t logMin;
        int32_t logMax;
    };
    class EyeAdaptationModel : public PostProcessingModel
    {
    public:
        EyeAdaptationSettings m_Settings;
        void Reset() override;
    };
    EyeAdaptationSettings EyeAdaptationModel_DefaultSettings();

    // ---- Bloom ----
    struct BloomSettings
    {
        float intensity;
        float threshold;  // gamma space
        float softKnee;
        float radius;
        bool antiFlicker;
    };
    // Derived from threshold on request instead of being stored, so there is no second value to
    // keep in step with the gamma-space one.
    float BloomSettings_get_thresholdLinear(const BloomSettings& self);
    // Takes a linear value and stores its gamma-space form in threshold. It changes only the
    // record it is given; when that is a copy from BloomModel_GetSettings, the change reaches the
    // model once the copy goes back through BloomModel_SetSettings.
    void BloomSettings_set_thresholdLinear(BloomSettings& self, float value);
    struct LensDirtSettings
    {
        // Typed as the base texture class, so a render texture fits here as well as a Texture2D.
        // Copying the record copies the pointer, not the image.
        ve::Texture* texture;
        float intensity;
    };
    struct BloomModelSettings
    {
        BloomSettings bloom;
        LensDirtSettings lensDirt;
    };
    class BloomModel : public PostProcessingModel
    {
    public:
        BloomModelSettings m_Settings;
        void Reset() override;
    };
    BloomModelSettings BloomModel_DefaultSettings();

    // ---- Colour grading ----
    // A curve of the grading: its zero value stands in when it has no keys; a looping curve is
    // evaluated on a copy wrapped around its range at both ends (made by Cache).
    class ColorGradingCurve : public managed::Object
    {
    public:
        // The source keys, and the place to edit them. The looping copy below is built from this
        // curve.
        ve::AnimationCurve* curve;
        bool m_Loop;
        float m_ZeroValue;
        // A single length, kept in place of the two-component bounds given to
        // NewColorGradingCurve. It is the distance keys are shifted by when the curve is wrapped:
        // with a range of 1, a last key at 0.9 is repeated at -0.1 and a first key at 0.1 is
        // repeated at 1.1, so values run on across the seam.
        float m_Range;
        // Derived data: an edit to curve shows up here only after ColorGradingCurve_Cache has run
        // again.
        ve::AnimationCurve* m_InternalLoopingCurve;
    };
    ColorGradingCurve* NewColorGradingCurve(ve::AnimationCurve* curve, float zeroValue, bool loop, ve::Vector2 bounds);
    // Concerns looping curves; a curve that does not loop is read straight from its own keys.
    void ColorGradingCurve_Cache(ColorGradingCurve* self);
    // Chooses its source by state: the zero value for a curve without keys, the wrapped copy for a
    // looping one, otherwise the curve itself. A curve without keys made with a zeroValue of 0.5
    // therefore gives 0.5 for every t.
    float ColorGradingCurve_Evaluate(ColorGradingCurve* self, float t);

    struct TonemappingSettings
    {
        int32_t tonemapper;  // 0 none, 1 filmic, 2 neutral
        // The neutral values are stored whichever tonemapper is chosen, so they survive a change
        // of tonemapper.
        float neutralBlackIn;
        float neutralWhiteIn;
        float neutralBlackOut;
        float neutralWhiteOut;
        float neutralWhiteLevel;
        float neutralWhiteClip;
    };
    struct BasicSettings
    {
        float postExposure;
        float temperature;
        float tint;
        float hueShift;
        float saturation;
        float contrast;
    };
    struct ChannelMixerSettings
    {
        ve::Vector3 red;
        ve::Vector3 green;
        ve::Vector3 blue;
        int32_t currentEditingChannel;
    };
    struct LogWheelsSettings
    {
        ve::Color slope;
        ve::Color power;
        ve::Color offset;
    };
    struct LinearWheelsSettings
    {
        ve::Color lift;
        ve::Color gamma;
        ve::Color gain;
    };
    struct ColorWheelsSettings
    {
        int32_t mode;  // 0 linear, 1 log (editor state)
        // Both sets of wheels are held side by side, so changing mode discards neither.
        LogWheelsSettings log;
        LinearWheelsSettings linear;
    };
    struct CurvesSettings
    {
        // The curves are held by pointer, so a copied CurvesSettings refers to the same curve
        // objects. Editing keys through a record from ColorGradingModel_GetSettings changes the
        // model's curves at once, without SetSettings. This is also why the defaults build new
        // curves on each call: shared ones would let an edit in one model show up in another.
        ColorGradingCurve* master;
        ColorGradingCurve* red;
        ColorGradingCurve* green;
        ColorGradingCurve* blue;
        ColorGradingCurve* hueVsHue;
        ColorGradingCurve* hueVsSat;
        ColorGradingCurve* satVsSat;
        ColorGradingCurve* lumVsSat;
        int32_t e_CurrentEditingCurve;
        bool e_CurveY;
        bool e_CurveR;
        bool e_CurveG;
        bool e_CurveB;
    };
    struct ColorGradingSettings
    {
        TonemappingSettings tonemapping;
        BasicSettings basic;
        ChannelMixerSettings channelMixer;
        ColorWheelsSettings colorWheels;
        CurvesSettings curves;
    };
    class ColorGradingModel : public PostProcessingModel
    {
    public:
        ColorGradingSettings m_Settings;
        // This flag and bakedLut are state of the model, outside m_Settings, so the record passed
        // through GetSettings and SetSettings does not carry them.
        bool isDirty;
        ve::RenderTexture* bakedLut;
        void Reset() override;
        // Reached through PostProcessingModel_set_enabled when the value is true, so switching
        // grading on runs this as well as storing the flag.
        void OnValidate() override;
    };
    // The defaults (new curves each call).
    ColorGradingSettings ColorGradingModel_DefaultSettings();

    // ---- User lookup texture ----
    struct UserLutSettings
    {
        // Must be a Texture2D, unlike the lens dirt texture and the vignette mask, which accept
        // any texture kind.
        ve::Texture2D* lut;
        float contribution;
    };
    class UserLutModel : public PostProcessingModel
    {
    public:
        UserLutSettings m_Settings;
        void Reset() override;
    };
    UserLutSettings UserLutModel_DefaultSettings();

    // ---- Chromatic aberration ----
    struct ChromaticAberrationSettings
    {
        ve::Texture2D* spectralTexture;
        float intensity;
    };
    class ChromaticAberrationModel : public PostProcessingModel
    {
    public:
        ChromaticAberrationSettings m_Settings;
        void Reset() override;
    };
    ChromaticAberrationSettings ChromaticAberrationModel_DefaultSettings();

    // ---- Grain ----
    struct GrainSettings
    {
        bool colored;
        float intensity;
        float size;
        float luminanceContribution;
    };
    class GrainModel : public PostProcessingModel
    {
    public:
        GrainSettings m_Settings;
        void Reset() override;
    };
    GrainSettings GrainModel_DefaultSettings();

    // ---- Vignette ----
    struct VignetteSettings
    {
        int32_t mode;  // 0 classic, 1 masked
        ve::Color color;
        ve::Vector2 center;
        float intensity;
        float smoothness;
        float roundness;
        // Stored in both modes, together with opacity, so going to classic and back keeps the
        // mask.
        ve::Texture* mask;
        float opacity;
        bool rounded;
    };
    class VignetteModel : public PostProcessingModel
    {
    public:
        VignetteSettings m_Settings;
        void Reset() override;
    };
    VignetteSettings VignetteModel_DefaultSettings();

    // ---- Dithering (no settings of its own) ----
    struct DitheringSettings
    {
        // Nothing here affects the dithering. The record type exists so that the model has the
        // same shape as the others and fits the member macro below, which needs a record for its
        // GetSettings and SetSettings.
        uint8_t unused;
    };
    class DitheringModel : public PostProcessingModel
    {
    public:
        DitheringSettings m_Settings;
        void Reset() override;
    };

    // ---- The profile asset ----
    class PostProcessingProfile : public ve::ScriptableObject
    {
    public:
        // These pointers have no initialisers here; PostProcessingProfile_ctor fills them in.
        // Everyone who holds the profile reaches the same model objects, so a change to a model is
        // seen through each of them. A new kind of model needs a field here, a line in the macro
        // list below and its own creation in that constructor.
        BuiltinDebugViewsModel* debugViews;
        FogModel* fog;
        AntialiasingModel* antialiasing;
        AmbientOcclusionModel* ambientOcclusion;
        ScreenSpaceReflectionModel* screenSpaceReflection;
        DepthOfFieldModel* depthOfField;
        MotionBlurModel* motionBlur;
        EyeAdaptationModel* eyeAdaptation;
        BloomModel* bloom;
        ColorGradingModel* colorGrading;
        UserLutModel* userLut;
        ChromaticAberrationModel* chromaticAberration;
        GrainModel* grain;
        VignetteModel* vignette;
        DitheringModel* dithering;
    };
    // Every model with its defaults and switched off.
    void PostProcessingProfile_ctor(PostProcessingProfile* self);
    // A new profile object (a script asset made in memory).
    PostProcessingProfile* NewPostProcessingProfile();

    // Each model's own settings members: read and replace the record whole, Reset, and the
    // constructor starting from the defaults.
#define VELTO_POST_MODEL_MEMBERS(Model, Record)                  \
    void Model##_ctor(Model* self);                              \
    Record Model##_GetSettings(Model* self);                     \
    void Model##_SetSettings(Model* self, Record value);         \
    void Model##_Reset(Model* self);                             \
    Model* New##Model();
    // Each line declares five functions by joining names; this one yields
    // BuiltinDebugViewsModel_ctor, _GetSettings, _SetSettings and _Reset, and
    // NewBuiltinDebugViewsModel. A text search for a full name such as FogModel_GetSettings will
    // not find its declaration here. The record type must match the model's m_Settings. The macro
    // is undefined after the list so that it does not leak into files that include this header.
    VELTO_POST_MODEL_MEMBERS(BuiltinDebugViewsModel, DebugViewsSettings)
    VELTO_POST_MODEL_MEMBERS(FogModel, FogSettings)
    VELTO_POST_MODEL_MEMBERS(AntialiasingModel, AntialiasingSettings)
    VELTO_POST_MODEL_MEMBERS(AmbientOcclusionModel, AmbientOcclusionSettings)
    VELTO_POST_MODEL_MEMBERS(ScreenSpaceReflectionModel, ScreenSpaceReflectionSettings)
    VELTO_POST_MODEL_MEMBERS(DepthOfFieldModel, DepthOfFieldSettings)
    VELTO_POST_MODEL_MEMBERS(MotionBlurModel, MotionBlurSettings)
    VELTO_POST_MODEL_MEMBERS(EyeAdaptationModel, EyeAdaptationSettings)
    VELTO_POST_MODEL_MEMBERS(BloomModel, BloomModelSettings)
    VELTO_POST_MODEL_MEMBERS(ColorGradingModel, ColorGradingSettings)
    VELTO_POST_MODEL_MEMBERS(UserLutModel, UserLutSettings)
    VELTO_POST_MODEL_MEMBERS(ChromaticAberrationModel, ChromaticAberrationSettings)
    VELTO_POST_MODEL_MEMBERS(GrainModel, GrainSettings)
    VELTO_POST_MODEL_MEMBERS(VignetteModel, VignetteSettings)
    VELTO_POST_MODEL_MEMBERS(DitheringModel, DitheringSettings)
#undef VELTO_POST_MODEL_MEMBERS
}

// Declared outside the PostProcessing namespace, so it is called without that prefix, and it works
// on a whole image instead of a single model.
void DeclarePostProcessingModelClasses(managed::Image* image);
