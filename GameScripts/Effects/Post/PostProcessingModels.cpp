/*
 * Keeps the settings of the post-processing effects as plain records and wraps them in managed
 * model objects with defaults, a reset and a getter and setter. One macro writes these members for
 * the models, except for colour grading, which also has to mark itself dirty when its settings
 * change. A profile's constructor makes one model per effect. Grading curves are managed objects
 * inside a record, so copying the record shares them. The last function registers everything in
 * dependency order: the model base and the curve, then inner records before the ones that hold
 * them, then the models and the profile.
 */
#include "GameScripts/Effects/Post/PostProcessingModels.h"

#include <cmath>

#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PostProcessing
{
    namespace
    {
        // Allocates without running a constructor, so the caller fills the fields. What it leaves
        // alone stays zero; a new model is therefore disabled, since the model constructors don't
        // touch m_Enabled.
        template <class T>
        T* NewModelObject()
        {
            return static_cast<T*>(managed::ObjectNew(managed::ClassOf<T>()));
        }

        // An empty list passes null and not a zero-length array, the same call
        // ColorGradingCurve_Cache makes for its looping copy.
        ve::AnimationCurve* NewCurveOf(std::initializer_list<ve::Keyframe> keys)
        {
            return ve::NewAnimationCurve(keys.size() == 0 ? nullptr : ve::NewKeyframeArray(keys.begin(), keys.size()));
        }

        ve::Keyframe Key(float time, float value, float inSlope, float outSlope)
        {
            ve::Keyframe key{};
            key.time = time;
            key.value = value;
            key.inSlope = inSlope;
            key.outSlope = outSlope;
            // A weight of one third puts the handles where an unweighted tangent has them, so the
            // weights don't bend the curve.
            key.inWeight = key.outWeight = 1.0f / 3.0f;
            return key;
        }
    }

    bool PostProcessingModel_get_enabled(PostProcessingModel* self) { return self->m_Enabled; }

    // Turning a model on runs the virtual OnValidate, also when it was on already; turning it off
    // doesn't. For colour grading this means that enabling marks the settings dirty.
    void PostProcessingModel_set_enabled(PostProcessingModel* self, bool value)
    {
        self->m_Enabled = value;
        if (value)
            self->OnValidate();
    }

    // ---- Defaults ----
    DebugViewsSettings BuiltinDebugViewsModel_DefaultSettings()
    {
        DebugViewsSettings s{};
        s.mode = DebugMode::kNone;
        s.depth.scale = 1.0f;
        // Filled by position, so the line depends on the order of the record's fields. A field
        // inserted in the middle would shift the values after it, and the compiler may not notice.
        s.motionVectors = {1.0f, 0.0f, 16.0f, 1.0f, 24, 64.0f};
        return s;
    }

    // kNone counts as a mode here: asked about kNone, it returns true while no view is chosen.
    bool BuiltinDebugViewsModel_IsModeActive(BuiltinDebugViewsModel* self, int32_t mode) { return self->m_Settings.mode == mode; }

    // Judges by the chosen mode alone and doesn't look at m_Enabled, so a caller that cares
    // whether the model is on has to test that as well.
    bool BuiltinDebugViewsModel_get_willInterrupt(BuiltinDebugViewsModel* self)
    {
        switch (self->m_Settings.mode)
        {
            case DebugMode::kNone:
            case DebugMode::kEyeAdaptation:
            case DebugMode::kPreGradingLog:
            case DebugMode::kLogLut:
            case DebugMode::kUserLut:
                return false;
            // A mode added later lands here and interrupts unless it joins the list above. So does
            // a number outside the known modes.
            default:
                return true;
        }
    }

    FogSettings FogModel_DefaultSettings()
    {
        FogSettings s{};
        s.affectsSkybox = true;
        return s;
    }

    AntialiasingSettings AntialiasingModel_DefaultSettings()
    {
        AntialiasingSettings s{};
        s.method = 0;
        // An index into the two preset tables below, not a value in itself. Row 2 of 0..4 gives a
        // subpixel amount of 0.75 and an edge threshold of 0.166 in the quality table.
        s.fxaaSettings.preset = 2;
        s.taaSettings = {0.75f, 0.3f, 0.95f, 0.85f};
        return s;
    }

    // Returns a reference into a static table, which stays valid for the program's life. The
    // preset must lie within 0..4, since it indexes the table directly.
    const FxaaQualitySettings& FxaaQualityPreset(int32_t preset)
    {
        // Each row holds the subpixel amount, the edge threshold and the minimum luminance. From
        // row 0 to row 4 the subpixel amount rises from 0 to 1 and the threshold falls from 0.333
        // to 0.063, so higher presets smooth fainter edges.
        static const FxaaQualitySettings kPresets[5] = {
            {0.0f, 0.333f, 0.0833f}, {0.25f, 0.25f, 0.0833f}, {0.75f, 0.166f, 0.0833f}, {1.0f, 0.125f, 0.0625f}, {1.0f, 0.063f, 0.0312f}};
        return kPresets[preset];
    }

    // Takes the same 0..4 index as FxaaQualityPreset, so one stored preset number selects a row in
    // either table.
    const FxaaConsoleSettings& FxaaConsolePreset(int32_t preset)
    {
        // Each row holds the subpixel spread, edge sharpness, edge threshold and minimum
        // luminance. Sharpness falls from 8 to 2 in the last rows, which gives softer edges, while
        // the threshold stays at 0.125 from row 1 on.
        static const FxaaConsoleSettings kPresets[5] = {
            {0.33f, 8.0f, 0.25f, 0.06f}, {0.33f, 8.0f, 0.125f, 0.06f}, {0.5f, 8.0f, 0.125f, 0.05f}, {0.5f, 4.0f, 0.125f, 0.04f}, {0.5f, 2.0f, 0.125f, 0.04f}};
        return kPresets[preset];
    }

    // By position: intensity 1, radius 0.3, 10 samples and downsampling on, with forward
    // compatibility, ambient-only mode and high precision off.
    AmbientOcclusionSettings AmbientOcclusionModel_DefaultSettings() { return {1.0f, 0.3f, 10, true, false, false, false}; }

    ScreenSpaceReflectionSettings ScreenSpaceReflectionModel_DefaultSettings()
    {
        ScreenSpaceReflectionSettings s{};
        // The second value is the quality. ReflectionSizesFor treats 0 as full resolution and
        // anything else as half, so the default of 2 reflects at half size.
        s.reflection = {0, 2, 100.0f, 256, 3, 0.5f, 1.0f, false};
        s.intensity = {1.0f, 100.0f, 1.0f, 1.0f};
        s.screenEdgeMask.intensity = 0.03f;
        return s;
    }

    // With useCameraFov off, FocalLength turns the 50 millimetres into 0.05 metres. Kernel size 1
    // at a height of 1080 gives MaxCoCRadius (1 * 4 + 6) / 1080, about 0.0093, well under its cap
    // of 0.05.
    DepthOfFieldSettings DepthOfFieldModel_DefaultSettings() { return {10.0f, 5.6f, 50.0f, false, 1}; }

    // A shutter angle of 270, 10 samples and no frame blending. ReconstructionLoopCount halves the
    // sample count, so the default comes to 5 loop steps.
    MotionBlurSettings MotionBlurModel_DefaultSettings() { return {270.0f, 10, 0.0f}; }

    // The percents 45 and 95 already lie inside the ranges that ClampPercents keeps, so they pass
    // through it unchanged. The last two values, -8 and 4, are logMin and logMax, the whole-number
    // bounds that HistogramScaleOffsetRes takes.
    EyeAdaptationSettings EyeAdaptationModel_DefaultSettings() { return {45.0f, 95.0f, -5.0f, 1.0f, 0.25f, true, 0, 2.0f, 1.0f, -8, 4}; }

    // The record stores the threshold in gamma space and converts on each linear read or write.
    // With one stored value the two forms can't drift apart, though a value written and read back
    // may differ by rounding.
    float BloomSettings_get_thresholdLinear(const BloomSettings& self) { return ve::Mathf_GammaToLinearSpace(self.threshold); }
    void BloomSettings_set_thresholdLinear(BloomSettings& self, float value) { self.threshold = ve::Mathf_LinearToGammaSpace(value); }

    BloomModelSettings BloomModel_DefaultSettings()
    {
        BloomModelSettings s{};
        s.bloom = {0.5f, 1.1f, 0.5f, 4.0f, false};
        s.lensDirt.texture = nullptr;
        s.lensDirt.intensity = 3.0f;
        return s;
    }

    // m_Range is the length of the bounds vector: {0, 1} gives sqrt(0 + 1) = 1.
    // ColorGradingCurve_Cache uses it as the loop's period, so bounds should start at 0 for it to
    // equal the interval's width. The looping copy stays null until Cache runs.
    ColorGradingCurve* NewColorGradingCurve(ve::AnimationCurve* curve, float zeroValue, bool loop, ve::Vector2 bounds)
    {
        auto* self = NewModelObject<ColorGradingCurve>();
        self->curve = curve;
        self->m_ZeroValue = zeroValue;
        self->m_Loop = loop;
        self->m_Range = std::sqrt(bounds.x * bounds.x + bounds.y * bounds.y);
        return self;
    }

    // Builds a copy of the curve with the last key repeated one period earlier and the first key
    // one period later, so interpolation carries on across the ends. With a range of 1, keys at
    // 0.1 and 0.9 become -0.1, 0.1, 0.9 and 1.1. Call it again after changing the keys, since
    // Evaluate reads the copy.
    void ColorGradingCurve_Cache(ColorGradingCurve* self)
    {
        if (!self->m_Loop || self->curve == nullptr)
            return;
        const int32_t length = ve::AnimationCurve_get_length(self->curve);
        // With fewer than two keys there is nothing to join across the ends. A copy left from an
        // earlier call may remain, but Evaluate doesn't use it at these lengths.
        if (length < 2)
            return;
        // Made once and refilled on later calls, so repeated caching adds no further curve
        // objects.
        if (self->m_InternalLoopingCurve == nullptr)
            self->m_InternalLoopingCurve = ve::NewAnimationCurve(nullptr);
        // The keyframe is a value, so moving its time leaves the source curve alone. Its value and
        // slopes travel with it, which keeps the curve's shape the same on both sides of the seam.
        ve::Keyframe prev = ve::AnimationCurve_get_Item(self->curve, length - 1);
        prev.time -= self->m_Range;
        ve::Keyframe next = ve::AnimationCurve_get_Item(self->curve, 0);
        next.time += self->m_Range;
        // Replaces the whole key list, including the two extra keys of the last call. It has to
        // come before the AddKey calls, or it would wipe what they add.
        ve::AnimationCurve_set_keys(self->m_InternalLoopingCurve, ve::AnimationCurve_get_keys(self->curve));
        ve::AnimationCurve_AddKey(self->m_InternalLoopingCurve, prev);
        ve::AnimationCurve_AddKey(self->m_InternalLoopingCurve, next);
    }

    // Without a curve or keys the result is m_ZeroValue at any t, so a new hue curve reads 0.5
    // everywhere. Otherwise the looping copy is used if there is one and it applies, else the
    // curve itself. The method doesn't build the copy; Cache has to run first.
    float ColorGradingCurve_Evaluate(ColorGradingCurve* self, float t)
    {
        const int32_t length = self->curve == nullptr ? 0 : ve::AnimationCurve_get_length(self->curve);
        if (length == 0)
            return self->m_ZeroValue;
        // A looping curve that hasn't been cached still gives a value here, just without the join
        // across its ends.
        if (!self->m_Loop || length == 1 || self->m_InternalLoopingCurve == nullptr)
            return ve::AnimationCurve_Evaluate(self->curve, t);
        return ve::AnimationCurve_Evaluate(self->m_InternalLoopingCurve, t);
    }

    // Makes new managed curve objects on each call, so two models filled from it share no curve.
    // That also makes it dearer than the other defaults, and a poor choice for code that runs per
    // frame.
    ColorGradingSettings ColorGradingModel_DefaultSettings()
    {
        ColorGradingSettings s{};
        // By position: tonemapper 2, then black in, white in, black out, white out, white level
        // and white clip of the neutral curve.
        s.tonemapping = {2, 0.02f, 10.0f, 0.0f, 10.0f, 5.3f, 10.0f};
        // The first four are offsets and rest at 0; saturation and contrast are factors and rest
        // at 1. Together they leave the image as it is.
        s.basic = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
        // The three rows form an identity matrix: each output channel takes its own input alone,
        // so the mixer changes nothing at first.
        s.channelMixer.red = {1, 0, 0};
        s.channelMixer.green = {0, 1, 0};
        s.channelMixer.blue = {0, 0, 1};
        s.channelMixer.currentEditingChannel = 0;
        s.colorWheels.mode = 1;
        const ve::Vector2 bounds{0, 1};
        // Called once per channel, so master, red, green and blue get separate objects and editing
        // one leaves the others alone. The two keys with slope 1 draw the straight line from (0,
        // 0) to (1, 1): an input of 0.3 gives 0.3.
        auto identity = [&] { return NewColorGradingCurve(NewCurveOf({Key(0, 0, 1, 1), Key(1, 1, 1, 1)}), 0.0f, false, bounds); };
        s.curves.master = identity();
        s.curves.red = identity();
        s.curves.green = identity();
        s.curves.blue = identity();
        // Hue wraps around, so the two curves over hue loop, while those over saturation and
        // luminance don't. They start without keys, and Evaluate then returns their zero value of
        // 0.5.
        s.curves.hueVsHue = NewColorGradingCurve(NewCurveOf({}), 0.5f, true, bounds);
        s.curves.hueVsSat = NewColorGradingCurve(NewCurveOf({}), 0.5f, true, bounds);
        s.curves.satVsSat = NewColorGradingCurve(NewCurveOf({}), 0.5f, false, bounds);
        s.curves.lumVsSat = NewColorGradingCurve(NewCurveOf({}), 0.5f, false, bounds);
        s.curves.e_CurrentEditingCurve = 0;
        // The matching flags for R, G and B stay false from the zeroed record.
        s.curves.e_CurveY = true;
        return s;
    }

    UserLutSettings UserLutModel_DefaultSettings() { return {nullptr, 1.0f}; }

    ChromaticAberrationSettings ChromaticAberrationModel_DefaultSettings() { return {nullptr, 0.1f}; }

    // By position: colored grain on, intensity 0.5, size 1 and luminance contribution 0.8.
    GrainSettings GrainModel_DefaultSettings() { return {true, 0.5f, 1.0f, 0.8f}; }

    VignetteSettings VignetteModel_DefaultSettings()
    {
        VignetteSettings s{};
        s.mode = 0;
        s.color = {0, 0, 0, 1};
        s.center = {0.5f, 0.5f};
        s.intensity = 0.45f;
        s.smoothness = 0.2f;
        s.roundness = 1.0f;
        s.mask = nullptr;
        s.opacity = 1.0f;
        s.rounded = false;
        return s;
    }

    namespace
    {
        // The record has nothing to fill in, but the shared macro pastes the name
        // Model_DefaultSettings together for each model and needs a function to call. The unnamed
        // namespace keeps it local to this source.
        DitheringSettings DitheringModel_DefaultSettings() { return {}; }
    }

    // ---- The members every model shares ----
#define VELTO_POST_MODEL_BODY(Model, Record)                                         \
    void Model::Reset() { m_Settings = Model##_DefaultSettings(); }                  \
    void Model##_ctor(Model* self) { self->m_Settings = Model##_DefaultSettings(); } \
    Record Model##_GetSettings(Model* self) { return self->m_Settings; }             \
    void Model##_Reset(Model* self) { self->Reset(); }                               \
    Model* New##Model()                                                              \
    {                                                                                \
        Model* model = NewModelObject<Model>();                                      \
        Model##_ctor(model);                                                         \
        return model;                                                                \
    }
    // The macro pastes names together, so a model listed here needs a matching default function:
    // FogModel needs FogModel_DefaultSettings. The constructor sets the settings alone and leaves
    // m_Enabled as it is. The getter returns a copy, so changes reach the model only through the
    // setter below.
    VELTO_POST_MODEL_BODY(BuiltinDebugViewsModel, DebugViewsSettings)
    VELTO_POST_MODEL_BODY(FogModel, FogSettings)
    VELTO_POST_MODEL_BODY(AntialiasingModel, AntialiasingSettings)
    VELTO_POST_MODEL_BODY(AmbientOcclusionModel, AmbientOcclusionSettings)
    VELTO_POST_MODEL_BODY(ScreenSpaceReflectionModel, ScreenSpaceReflectionSettings)
    VELTO_POST_MODEL_BODY(DepthOfFieldModel, DepthOfFieldSettings)
    VELTO_POST_MODEL_BODY(MotionBlurModel, MotionBlurSettings)
    VELTO_POST_MODEL_BODY(EyeAdaptationModel, EyeAdaptationSettings)
    VELTO_POST_MODEL_BODY(BloomModel, BloomModelSettings)
    VELTO_POST_MODEL_BODY(UserLutModel, UserLutSettings)
    VELTO_POST_MODEL_BODY(ChromaticAberrationModel, ChromaticAberrationSettings)
    VELTO_POST_MODEL_BODY(GrainModel, GrainSettings)
    VELTO_POST_MODEL_BODY(VignetteModel, VignetteSettings)
    VELTO_POST_MODEL_BODY(DitheringModel, DitheringSettings)
#undef VELTO_POST_MODEL_BODY

#define VELTO_POST_PLAIN_SET(Model, Record) \
    void Model##_SetSettings(Model* self, Record value) { self->m_Settings = value; }
    VELTO_POST_PLAIN_SET(BuiltinDebugViewsModel, DebugViewsSettings)
    VELTO_POST_PLAIN_SET(FogModel, FogSettings)
    VELTO_POST_PLAIN_SET(AntialiasingModel, AntialiasingSettings)
    VELTO_POST_PLAIN_SET(AmbientOcclusionModel, AmbientOcclusionSettings)
    VELTO_POST_PLAIN_SET(ScreenSpaceReflectionModel, ScreenSpaceReflectionSettings)
    VELTO_POST_PLAIN_SET(DepthOfFieldModel, DepthOfFieldSettings)
    VELTO_POST_PLAIN_SET(MotionBlurModel, MotionBlurSettings)
    VELTO_POST_PLAIN_SET(EyeAdaptationModel, EyeAdaptationSettings)
    VELTO_POST_PLAIN_SET(BloomModel, BloomModelSettings)
    VELTO_POST_PLAIN_SET(UserLutModel, UserLutSettings)
    VELTO_POST_PLAIN_SET(ChromaticAberrationModel, ChromaticAberrationSettings)
    VELTO_POST_PLAIN_SET(GrainModel, GrainSettings)
    VELTO_POST_PLAIN_SET(VignetteModel, VignetteSettings)
    VELTO_POST_PLAIN_SET(DitheringModel, DitheringSettings)
#undef VELTO_POST_PLAIN_SET

    // Colour grading marks itself dirty on every change of its settings.
    void ColorGradingModel::Reset()
    {
        // Brings in new curve objects, so a curve pointer taken from the model earlier no longer
        // belongs to it. The settings are replaced before the flag goes up.
        m_Settings = ColorGradingModel_DefaultSettings();
        OnValidate();
    }
    // The flag is raised here and not lowered; whoever acts on it has to clear it, or the settings
    // count as changed for good.
    void ColorGradingModel::OnValidate() { isDirty = true; }
    void ColorGradingModel_ctor(ColorGradingModel* self)
    {
        self->m_Settings = ColorGradingModel_DefaultSettings();
        // A new model has no bakedLut yet, so it starts out dirty.
        self->isDirty = true;
    }
    // The copy holds the same curve pointers as the model. Changing a curve through it changes the
    // model's curve as well, but raises no flag, so call OnValidate or
    // ColorGradingModel_SetSettings afterwards.
    ColorGradingSettings ColorGradingModel_GetSettings(ColorGradingModel* self) { return self->m_Settings; }
    // Marks the model dirty without comparing, so setting equal values counts as a change too.
    // Avoid calling it per frame with unchanged settings.
    void ColorGradingModel_SetSettings(ColorGradingModel* self, ColorGradingSettings value)
    {
        self->m_Settings = value;
        self->OnValidate();
    }
    void ColorGradingModel_Reset(ColorGradingModel* self) { self->Reset(); }
    ColorGradingModel* NewColorGradingModel()
    {
        auto* model = NewModelObject<ColorGradingModel>();
        ColorGradingModel_ctor(model);
        return model;
    }

    // Gives the profile its own set of models at their defaults, all disabled. A new effect needs
    // a line here as well as a field in the registration below, or its model stays null.
    void PostProcessingProfile_ctor(PostProcessingProfile* self)
    {
        self->debugViews = NewBuiltinDebugViewsModel();
        self->fog = NewFogModel();
        self->antialiasing = NewAntialiasingModel();
        self->ambientOcclusion = NewAmbientOcclusionModel();
        self->screenSpaceReflection = NewScreenSpaceReflectionModel();
        self->depthOfField = NewDepthOfFieldModel();
        self->motionBlur = NewMotionBlurModel();
        self->eyeAdaptation = NewEyeAdaptationModel();
        self->bloom = NewBloomModel();
        self->colorGrading = NewColorGradingModel();
        self->userLut = NewUserLutModel();
        self->chromaticAberration = NewChromaticAberrationModel();
        self->grain = NewGrainModel();
        self->vignette = NewVignetteModel();
        self->dithering = NewDitheringModel();
    }

    // A ScriptableObject has an engine side as well as a managed one, so it is made through
    // CreateInstance and not through the plain allocation the models use.
    PostProcessingProfile* NewPostProcessingProfile() { return ve::ScriptableObject_CreateInstance<PostProcessingProfile>(); }
}

namespace
{
    using namespace PostProcessing;

    void MinAttribute_ctor(MinAttribute* self, float min) { self->min = min; }
    void TrackballAttribute_ctor(TrackballAttribute* self, managed::String* method) { self->method = method; }
    void TrackballGroupAttribute_ctor(TrackballGroupAttribute*) {}
    // The counterpart of NewColorGradingCurve for curves made from managed code, on an object
    // already allocated. Both have to work out m_Range the same way, or looping would depend on
    // who made the curve.
    void ColorGradingCurve_ctor(ColorGradingCurve* self, ve::AnimationCurve* curve, float zeroValue, bool loop, ve::Vector2 bounds)
    {
        self->curve = curve;
        self->m_ZeroValue = zeroValue;
        self->m_Loop = loop;
        self->m_Range = std::sqrt(bounds.x * bounds.x + bounds.y * bounds.y);
    }
    float ColorGradingCurve_EvaluateMember(ColorGradingCurve* self, float t) { return ColorGradingCurve_Evaluate(self, t); }
    void ColorGradingCurve_CacheMember(ColorGradingCurve* self) { ColorGradingCurve_Cache(self); }
    // An instance method of a value type gets a pointer to the record, while the native helpers
    // take a reference. Writing through that pointer changes the caller's own record and not a
    // copy.
    float BloomThresholdLinear(BloomSettings* self) { return BloomSettings_get_thresholdLinear(*self); }
    void SetBloomThresholdLinear(BloomSettings* self, float value) { BloomSettings_set_thresholdLinear(*self, value); }
    // Registered once on the base class, these two go through the C++ virtual call. A
    // ColorGradingModel reached through its base therefore still raises isDirty.
    void ModelReset(PostProcessingModel* self) { self->Reset(); }
    void ModelOnValidate(PostProcessingModel* self) { self->OnValidate(); }
}

void DeclarePostProcessingModelClasses(managed::Image* image)
{
    using namespace managed;
    const char* ns = "";
    // For fields that are rebuilt at run time and have no place in saved data, such as the looping
    // curve, the dirty flag and the baked LUT.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    constexpr uint32_t kRecord = kClassPublic | kClassSealed | kClassSerializable;
    constexpr uint32_t kModelClass = kClassPublic | kClassSerializable;

    Class* propertyAttribute = ClassOf<ve::PropertyAttribute>();
    // The engine's serializer skips private fields unless they carry this attribute, so the
    // private settings below are marked with it one by one. Without the mark their values would be
    // lost on saving.
    Class* serializeField = ClassFromName(ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "SerializeField");
    auto min = DeclareClass<MinAttribute>(image, ns, "MinAttribute", propertyAttribute, kClassPublic | kClassSealed);
    min.Field("min", &MinAttribute::min);
    min.InstanceMethod<&MinAttribute_ctor>(".ctor");
    auto trackball = DeclareClass<TrackballAttribute>(image, ns, "TrackballAttribute", propertyAttribute, kClassPublic | kClassSealed);
    trackball.Field("method", &TrackballAttribute::method);
    trackball.InstanceMethod<&TrackballAttribute_ctor>(".ctor");
    DeclareClass<TrackballGroupAttribute>(image, ns, "TrackballGroupAttribute", propertyAttribute, kClassPublic | kClassSealed)
        .InstanceMethod<&TrackballGroupAttribute_ctor>(".ctor");

    // The model base and the curve first: the records refer to them.
    auto model = DeclareClass<PostProcessingModel>(image, ns, "PostProcessingModel", nullptr, kClassPublic | kClassAbstract | kClassSerializable);
    // Declared before its members are filled in, so that the curve fields of CurvesSettings can
    // name this class further down.
    auto curve = DeclareClass<ColorGradingCurve>(image, ns, "ColorGradingCurve", nullptr, kClassPublic | kClassSealed | kClassSerializable);
    model.Field("m_Enabled", &PostProcessingModel::m_Enabled, kFieldPrivate).Attribute(serializeField);
    model.InstanceMethod<&PostProcessingModel_get_enabled>("get_enabled");
    model.InstanceMethod<&PostProcessingModel_set_enabled>("set_enabled");
    model.InstanceMethod<&ModelReset>("Reset", kMethodPublic | kMethodVirtual);
    model.InstanceMethod<&ModelOnValidate>("OnValidate", kMethodPublic | kMethodVirtual);

    curve.FieldOf("curve", &ColorGradingCurve::curve, TypeRef{ClassOf<ve::AnimationCurve>()});
    curve.Field("m_Loop", &ColorGradingCurve::m_Loop, kFieldPrivate).Attribute(serializeField);
    curve.Field("m_ZeroValue", &ColorGradingCurve::m_ZeroValue, kFieldPrivate).Attribute(serializeField);
    curve.Field("m_Range", &ColorGradingCurve::m_Range, kFieldPrivate).Attribute(serializeField);
    // Cache can rebuild this copy from the curve at any time, so it isn't saved. After loading, a
    // looping curve needs Cache again before it wraps.
    curve.FieldOf("m_InternalLoopingCurve", &ColorGradingCurve::m_InternalLoopingCurve, TypeRef{ClassOf<ve::AnimationCurve>()}, kState);
    curve.InstanceMethod<&ColorGradingCurve_ctor>(".ctor");
    curve.InstanceMethod<&ColorGradingCurve_CacheMember>("Cache");
    curve.InstanceMethod<&ColorGradingCurve_EvaluateMember>("Evaluate");

    // ---- Records ----
    auto depth = DeclareValueType<DebugDepthSettings>(image, ns, "DepthSettings", kRecord);
    depth.Field("scale", &DebugDepthSettings::scale);
    // The managed name is shorter than the C++ one; a lookup by class name has to use the
    // registered name.
    auto motionVectors = DeclareValueType<DebugMotionVectorsSettings>(image, ns, "MotionVectorsSettings", kRecord);
    motionVectors.Field("sourceOpacity", &DebugMotionVectorsSettings::sourceOpacity);
    motionVectors.Field("motionImageOpacity", &DebugMotionVectorsSettings::motionImageOpacity);
    motionVectors.Field("motionImageAmplitude", &DebugMotionVectorsSettings::motionImageAmplitude);
    motionVectors.Field("arrowOpacity", &DebugMotionVectorsSettings::arrowOpacity);
    motionVectors.Field("arrowDensity", &DebugMotionVectorsSettings::arrowDensity);
    motionVectors.Field("arrowAmplitude", &DebugMotionVectorsSettings::arrowAmplitude);
    // Follows the two records it contains, because the types of its fields have to be known by
    // now.
    auto debug = DeclareValueType<DebugViewsSettings>(image, ns, "DebugViewsSettings", kRecord);
    debug.Field("mode", &DebugViewsSettings::mode);
    debug.Field("depth", &DebugViewsSettings::depth);
    debug.Field("motionVectors", &DebugViewsSettings::motionVectors);

    DeclareValueType<FogSettings>(image, ns, "FogSettings", kRecord).Field("affectsSkybox", &FogSettings::affectsSkybox);

    DeclareValueType<FxaaSettings>(image, ns, "FxaaSettings", kRecord).Field("preset", &FxaaSettings::preset);
    auto taa = DeclareValueType<TaaSettings>(image, ns, "TaaSettings", kRecord);
    taa.Field("jitterSpread", &TaaSettings::jitterSpread);
    taa.Field("sharpen", &TaaSettings::sharpen);
    taa.Field("stationaryBlending", &TaaSettings::stationaryBlending);
    taa.Field("motionBlending", &TaaSettings::motionBlending);
    auto aa = DeclareValueType<AntialiasingSettings>(image, ns, "AntialiasingSettings", kRecord);
    aa.Field("method", &AntialiasingSettings::method);
    aa.Field("fxaaSettings", &AntialiasingSettings::fxaaSettings);
    aa.Field("taaSettings", &AntialiasingSettings::taaSettings);
    // The preset values are not part of AntialiasingSettings, which stores the preset number
    // alone; these records describe the rows of the two tables.
    auto quality = DeclareValueType<FxaaQualitySettings>(image, ns, "FxaaQualitySettings", kRecord);
    quality.Field("subpixelAliasingRemovalAmount", &FxaaQualitySettings::subpixelAliasingRemovalAmount);
    quality.Field("edgeDetectionThreshold", &FxaaQualitySettings::edgeDetectionThreshold);
    quality.Field("minimumRequiredLuminance", &FxaaQualitySettings::minimumRequiredLuminance);
    auto console = DeclareValueType<FxaaConsoleSettings>(image, ns, "FxaaConsoleSettings", kRecord);
    console.Field("subpixelSpreadAmount", &FxaaConsoleSettings::subpixelSpreadAmount);
    console.Field("edgeSharpnessAmount", &FxaaConsoleSettings::edgeSharpnessAmount);
    console.Field("edgeDetectionThreshold", &FxaaConsoleSettings::edgeDetectionThreshold);
    console.Field("minimumRequiredLuminance", &FxaaConsoleSettings::minimumRequiredLuminance);

    auto ao = DeclareValueType<AmbientOcclusionSettings>(image, ns, "AmbientOcclusionSettings", kRecord);
    ao.Field("intensity", &AmbientOcclusionSettings::intensity);
    ao.Field("radius", &AmbientOcclusionSettings::radius);
    ao.Field("sampleCount", &AmbientOcclusionSettings::sampleCount);
    ao.Field("downsampling", &AmbientOcclusionSettings::downsampling);
    ao.Field("forceForwardCompatibility", &AmbientOcclusionSettings::forceForwardCompatibility);
    ao.Field("ambientOnly", &AmbientOcclusionSettings::ambientOnly);
    ao.Field("highPrecision", &AmbientOcclusionSettings::highPrecision);

    // Registered without the Ssr prefix of the C++ type, as are the intensity and screen edge
    // records after it.
    auto ssrReflection = DeclareValueType<SsrReflectionSettings>(image, ns, "ReflectionSettings", kRecord);
    ssrReflection.Field("blendType", &SsrReflectionSettings::blendType);
    ssrReflection.Field("reflectionQuality", &SsrReflectionSettings::reflectionQuality);
    ssrReflection.Field("maxDistance", &SsrReflectionSettings::maxDistance);
    ssrReflection.Field("iterationCount", &SsrReflectionSettings::iterationCount);
    ssrReflection.Field("stepSize", &SsrReflectionSettings::stepSize);
    ssrReflection.Field("widthModifier", &SsrReflectionSettings::widthModifier);
    ssrReflection.Field("reflectionBlur", &SsrReflectionSettings::reflectionBlur);
    ssrReflection.Field("reflectBackfaces", &SsrReflectionSettings::reflectBackfaces);
    auto ssrIntensity = DeclareValueType<SsrIntensitySettings>(image, ns, "IntensitySettings", kRecord);
    ssrIntensity.Field("reflectionMultiplier", &SsrIntensitySettings::reflectionMultiplier);
    ssrIntensity.Field("fadeDistance", &SsrIntensitySettings::fadeDistance);
    ssrIntensity.Field("fresnelFade", &SsrIntensitySettings::fresnelFade);
    ssrIntensity.Field("fresnelFadePower", &SsrIntensitySettings::fresnelFadePower);
    DeclareValueType<SsrScreenEdgeMask>(image, ns, "ScreenEdgeMask", kRecord).Field("intensity", &SsrScreenEdgeMask::intensity);
    auto ssr = DeclareValueType<ScreenSpaceReflectionSettings>(image, ns, "ScreenSpaceReflectionSettings", kRecord);
    ssr.Field("reflection", &ScreenSpaceReflectionSettings::reflection);
    ssr.Field("intensity", &ScreenSpaceReflectionSettings::intensity);
    ssr.Field("screenEdgeMask", &ScreenSpaceReflectionSettings::screenEdgeMask);

    auto dof = DeclareValueType<DepthOfFieldSettings>(image, ns, "DepthOfFieldSettings", kRecord);
    dof.Field("focusDistance", &DepthOfFieldSettings::focusDistance);
    dof.Field("aperture", &DepthOfFieldSettings::aperture);
    dof.Field("focalLength", &DepthOfFieldSettings::focalLength);
    dof.Field("useCameraFov", &DepthOfFieldSettings::useCameraFov);
    dof.Field("kernelSize", &DepthOfFieldSettings::kernelSize);

    auto blur = DeclareValueType<MotionBlurSettings>(image, ns, "MotionBlurSettings", kRecord);
    blur.Field("shutterAngle", &MotionBlurSettings::shutterAngle);
    blur.Field("sampleCount", &MotionBlurSettings::sampleCount);
    blur.Field("frameBlending", &MotionBlurSettings::frameBlending);

    auto eye = DeclareValueType<EyeAdaptationSettings>(image, ns, "EyeAdaptationSettings", kRecord);
    eye.Field("lowPercent", &EyeAdaptationSettings::lowPercent);
    eye.Field("highPercent", &EyeAdaptationSettings::highPercent);
    eye.Field("minLuminance", &EyeAdaptationSettings::minLuminance);
    eye.Field("maxLuminance", &EyeAdaptationSettings::maxLuminance);
    eye.Field("keyValue", &EyeAdaptationSettings::keyValue);
    eye.Field("dynamicKeyValue", &EyeAdaptationSettings::dynamicKeyValue);
    eye.Field("adaptationType", &EyeAdaptationSettings::adaptationType);
    eye.Field("speedUp", &EyeAdaptationSettings::speedUp);
    eye.Field("speedDown", &EyeAdaptationSettings::speedDown);
    eye.Field("logMin", &EyeAdaptationSettings::logMin);
    eye.Field("logMax", &EyeAdaptationSettings::logMax);

    auto bloomSettings = DeclareValueType<BloomSettings>(image, ns, "BloomSettings", kRecord);
    bloomSettings.Field("intensity", &BloomSettings::intensity);
    bloomSettings.Field("threshold", &BloomSettings::threshold);
    bloomSettings.Field("softKnee", &BloomSettings::softKnee);
    bloomSettings.Field("radius", &BloomSettings::radius);
    bloomSettings.Field("antiFlicker", &BloomSettings::antiFlicker);
    // The linear threshold is bound as a pair of accessors and not as a field, so the record
    // carries the gamma value alone.
    bloomSettings.InstanceMethod<&BloomThresholdLinear>("get_thresholdLinear");
    bloomSettings.InstanceMethod<&SetBloomThresholdLinear>("set_thresholdLinear");
    auto dirt = DeclareValueType<LensDirtSettings>(image, ns, "LensDirtSettings", kRecord);
    dirt.FieldOf("texture", &LensDirtSettings::texture, TypeRef{ClassOf<ve::Texture>()});
    dirt.Field("intensity", &LensDirtSettings::intensity);
    auto bloomModelSettings = DeclareValueType<BloomModelSettings>(image, ns, "BloomModelSettings", kRecord);
    bloomModelSettings.Field("bloom", &BloomModelSettings::bloom);
    bloomModelSettings.Field("lensDirt", &BloomModelSettings::lensDirt);

    auto tone = DeclareValueType<TonemappingSettings>(image, ns, "TonemappingSettings", kRecord);
    tone.Field("tonemapper", &TonemappingSettings::tonemapper);
    tone.Field("neutralBlackIn", &TonemappingSettings::neutralBlackIn);
    tone.Field("neutralWhiteIn", &TonemappingSettings::neutralWhiteIn);
    tone.Field("neutralBlackOut", &TonemappingSettings::neutralBlackOut);
    tone.Field("neutralWhiteOut", &TonemappingSettings::neutralWhiteOut);
    tone.Field("neutralWhiteLevel", &TonemappingSettings::neutralWhiteLevel);
    tone.Field("neutralWhiteClip", &TonemappingSettings::neutralWhiteClip);
    auto basic = DeclareValueType<BasicSettings>(image, ns, "BasicSettings", kRecord);
    basic.Field("postExposure", &BasicSettings::postExposure);
    basic.Field("temperature", &BasicSettings::temperature);
    basic.Field("tint", &BasicSettings::tint);
    basic.Field("hueShift", &BasicSettings::hueShift);
    basic.Field("saturation", &BasicSettings::saturation);
    basic.Field("contrast", &BasicSettings::contrast);
    auto mixer = DeclareValueType<ChannelMixerSettings>(image, ns, "ChannelMixerSettings", kRecord);
    mixer.Field("red", &ChannelMixerSettings::red);
    mixer.Field("green", &ChannelMixerSettings::green);
    mixer.Field("blue", &ChannelMixerSettings::blue);
    mixer.Field("currentEditingChannel", &ChannelMixerSettings::currentEditingChannel);
    auto logWheels = DeclareValueType<LogWheelsSettings>(image, ns, "LogWheelsSettings", kRecord);
    logWheels.Field("slope", &LogWheelsSettings::slope);
    logWheels.Field("power", &LogWheelsSettings::power);
    logWheels.Field("offset", &LogWheelsSettings::offset);
    auto linearWheels = DeclareValueType<LinearWheelsSettings>(image, ns, "LinearWheelsSettings", kRecord);
    linearWheels.Field("lift", &LinearWheelsSettings::lift);
    linearWheels.Field("gamma", &LinearWheelsSettings::gamma);
    linearWheels.Field("gain", &LinearWheelsSettings::gain);
    auto wheels = DeclareValueType<ColorWheelsSettings>(image, ns, "ColorWheelsSettings", kRecord);
    wheels.Field("mode", &ColorWheelsSettings::mode);
    wheels.Field("log", &ColorWheelsSettings::log);
    wheels.Field("linear", &ColorWheelsSettings::linear);
    auto curves = DeclareValueType<CurvesSettings>(image, ns, "CurvesSettings", kRecord);
    // The eight curve fields differ in name and member pointer alone, so a loop declares them.
    // Their member pointers share one type, which is what lets the pairs form a single list. A
    // curve added to the record needs a pair here.
    for (auto [name, member] : {std::pair{"master", &CurvesSettings::master}, std::pair{"red", &CurvesSettings::red},
                                std::pair{"green", &CurvesSettings::green}, std::pair{"blue", &CurvesSettings::blue},
                                std::pair{"hueVsHue", &CurvesSettings::hueVsHue}, std::pair{"hueVsSat", &CurvesSettings::hueVsSat},
                                std::pair{"satVsSat", &CurvesSettings::satVsSat}, std::pair{"lumVsSat", &CurvesSettings::lumVsSat}})
        curves.FieldOf(name, member, TypeRef{curve.Get()});
    curves.Field("e_CurrentEditingCurve", &CurvesSettings::e_CurrentEditingCurve);
    curves.Field("e_CurveY", &CurvesSettings::e_CurveY);
    curves.Field("e_CurveR", &CurvesSettings::e_CurveR);
    curves.Field("e_CurveG", &CurvesSettings::e_CurveG);
    curves.Field("e_CurveB", &CurvesSettings::e_CurveB);
    auto grading = DeclareValueType<ColorGradingSettings>(image, ns, "ColorGradingSettings", kRecord);
    grading.Field("tonemapping", &ColorGradingSettings::tonemapping);
    grading.Field("basic", &ColorGradingSettings::basic);
    grading.Field("channelMixer", &ColorGradingSettings::channelMixer);
    grading.Field("colorWheels", &ColorGradingSettings::colorWheels);
    grading.Field("curves", &ColorGradingSettings::curves);

    auto userLut = DeclareValueType<UserLutSettings>(image, ns, "UserLutSettings", kRecord);
    userLut.FieldOf("lut", &UserLutSettings::lut, TypeRef{ClassOf<ve::Texture2D>()});
    userLut.Field("contribution", &UserLutSettings::contribution);

    auto chroma = DeclareValueType<ChromaticAberrationSettings>(image, ns, "ChromaticAberrationSettings", kRecord);
    chroma.FieldOf("spectralTexture", &ChromaticAberrationSettings::spectralTexture, TypeRef{ClassOf<ve::Texture2D>()});
    chroma.Field("intensity", &ChromaticAberrationSettings::intensity);

    auto grain = DeclareValueType<GrainSettings>(image, ns, "GrainSettings", kRecord);
    grain.Field("colored", &GrainSettings::colored);
    grain.Field("intensity", &GrainSettings::intensity);
    grain.Field("size", &GrainSettings::size);
    grain.Field("luminanceContribution", &GrainSettings::luminanceContribution);

    auto vignette = DeclareValueType<VignetteSettings>(image, ns, "VignetteSettings", kRecord);
    vignette.Field("mode", &VignetteSettings::mode);
    vignette.Field("color", &VignetteSettings::color);
    vignette.Field("center", &VignetteSettings::center);
    vignette.Field("intensity", &VignetteSettings::intensity);
    vignette.Field("smoothness", &VignetteSettings::smoothness);
    vignette.Field("roundness", &VignetteSettings::roundness);
    vignette.FieldOf("mask", &VignetteSettings::mask, TypeRef{ClassOf<ve::Texture>()});
    vignette.Field("opacity", &VignetteSettings::opacity);
    vignette.Field("rounded", &VignetteSettings::rounded);

    // Has no fields, yet must be registered because it is the type of DitheringModel's m_Settings.
    DeclareValueType<DitheringSettings>(image, ns, "DitheringSettings", kRecord);

    // ---- Models ----
#define VELTO_POST_DECLARE_MODEL(Model)                                                   \
    {                                                                                     \
        auto klass = DeclareClass<Model>(image, ns, #Model, model.Get(), kModelClass);    \
        klass.Field("m_Settings", &Model::m_Settings, kFieldPrivate).Attribute(serializeField); \
        klass.InstanceMethod<&Model##_ctor>(".ctor");                                     \
    }
    // Each line declares one class under the model base with its settings field and constructor.
    // The enabled property, Reset and OnValidate are inherited from the base registration, so they
    // aren't repeated. The records have to be registered before this point.
    VELTO_POST_DECLARE_MODEL(BuiltinDebugViewsModel)
    VELTO_POST_DECLARE_MODEL(FogModel)
    VELTO_POST_DECLARE_MODEL(AntialiasingModel)
    VELTO_POST_DECLARE_MODEL(AmbientOcclusionModel)
    VELTO_POST_DECLARE_MODEL(ScreenSpaceReflectionModel)
    VELTO_POST_DECLARE_MODEL(DepthOfFieldModel)
    VELTO_POST_DECLARE_MODEL(MotionBlurModel)
    VELTO_POST_DECLARE_MODEL(EyeAdaptationModel)
    VELTO_POST_DECLARE_MODEL(BloomModel)
    VELTO_POST_DECLARE_MODEL(UserLutModel)
    VELTO_POST_DECLARE_MODEL(ChromaticAberrationModel)
    VELTO_POST_DECLARE_MODEL(GrainModel)
    VELTO_POST_DECLARE_MODEL(VignetteModel)
    VELTO_POST_DECLARE_MODEL(DitheringModel)
#undef VELTO_POST_DECLARE_MODEL
    {
        // Written out for its two extra fields. Since isDirty isn't saved, a loaded model depends
        // on its constructor to start out dirty and have its LUT baked anew.
        auto klass = DeclareClass<ColorGradingModel>(image, ns, "ColorGradingModel", model.Get(), kModelClass);
        klass.Field("m_Settings", &ColorGradingModel::m_Settings, kFieldPrivate).Attribute(serializeField);
        klass.Field("isDirty", &ColorGradingModel::isDirty, kState);
        klass.FieldOf("bakedLut", &ColorGradingModel::bakedLut, TypeRef{ClassOf<ve::RenderTexture>()}, kState);
        klass.InstanceMethod<&ColorGradingModel_ctor>(".ctor");
    }
    // The builder inside the macro has gone out of scope, so the class is found again by name to
    // add the two methods that the debug model alone has.
    Class* debugClass = ClassFromName(image, ns, "BuiltinDebugViewsModel");
    ClassBuilder<BuiltinDebugViewsModel>(debugClass).InstanceMethod<&BuiltinDebugViewsModel_IsModeActive>("IsModeActive");
    ClassBuilder<BuiltinDebugViewsModel>(debugClass).InstanceMethod<&BuiltinDebugViewsModel_get_willInterrupt>("get_willInterrupt");

    // ---- The profile ----
    auto profile = DeclareClass<PostProcessingProfile>(image, ns, "PostProcessingProfile", ClassOf<ve::ScriptableObject>());
    // The profile's fields refer to the model classes, so it is registered last. As a
    // ScriptableObject it can be stored as an asset, and its models are then saved with it.
    profile.Field("debugViews", &PostProcessingProfile::debugViews);
    profile.Field("fog", &PostProcessingProfile::fog);
    profile.Field("antialiasing", &PostProcessingProfile::antialiasing);
    profile.Field("ambientOcclusion", &PostProcessingProfile::ambientOcclusion);
    profile.Field("screenSpaceReflection", &PostProcessingProfile::screenSpaceReflection);
    profile.Field("depthOfField", &PostProcessingProfile::depthOfField);
    profile.Field("motionBlur", &PostProcessingProfile::motionBlur);
    profile.Field("eyeAdaptation", &PostProcessingProfile::eyeAdaptation);
    profile.Field("bloom", &PostProcessingProfile::bloom);
    profile.Field("colorGrading", &PostProcessingProfile::colorGrading);
    profile.Field("userLut", &PostProcessingProfile::userLut);
    profile.Field("chromaticAberration", &PostProcessingProfile::chromaticAberration);
    profile.Field("grain", &PostProcessingProfile::grain);
    profile.Field("vignette", &PostProcessingProfile::vignette);
    profile.Field("dithering", &PostProcessingProfile::dithering);
    // Binding the constructor is what fills the models of a profile made through CreateInstance;
    // NewPostProcessingProfile sets nothing itself.
    profile.InstanceMethod<&PostProcessingProfile_ctor>(".ctor");
}
