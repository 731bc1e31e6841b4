/*
 * Divides eight effects between two base templates, each instantiated with the effect's settings
 * model. Five fill a command buffer handed to PopulateCommandBuffer; the other three work on
 * render textures through Render or Prepare. Each answers active() for itself. What must outlive a
 * frame, such as recorded frames, history textures and exposure, is kept in the component or a
 * helper it points to, with OnEnable, OnDisable and ResetHistory overrides around it. The
 * constants at the top are the text by which shaders, keywords and properties are addressed.
 */
#pragma once
// The stack's depth, temporal and debug-view components ("Assembly-CSharp.dll",
// "VeltoEngine.PostProcessing"): debug views, ambient occlusion, screen-space reflections, fog and
// motion blur with frame blending record command buffers at their camera events; temporal
// antialiasing, eye adaptation and depth of field work in the frame's image pass. Their sizes,
// weights and matrices are the plain functions of PostProcessingDepthMaths.h.
#include <cstdint>

#include "GameScripts/Effects/Post/PostProcessingComponents.h"
#include "ManagedApi/CoreModule/ComputeApi.h"
#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"

namespace PostProcessing
{
    // ---- Shader names, keywords and property names of these effects' shaders ----
    namespace DepthShaders
    {
        // These paths are matched as text, so the compiler cannot notice when one no longer agrees
        // with the shader it names.
        inline constexpr const char* kDebugViews = "Hidden/Velto/PostFx/BuiltinDebugViews";
        inline constexpr const char* kAmbientOcclusion = "Hidden/Velto/PostFx/AmbientOcclusion";
        inline constexpr const char* kScreenSpaceReflection = "Hidden/Velto/PostFx/ScreenSpaceReflection";
        inline constexpr const char* kFog = "Hidden/Velto/PostFx/Fog";
        inline constexpr const char* kMotionBlur = "Hidden/Velto/PostFx/MotionBlur";
        inline constexpr const char* kTaa = "Hidden/Velto/PostFx/TemporalAntialiasing";
        inline constexpr const char* kEyeAdaptation = "Hidden/Velto/PostFx/EyeAdaptation";
        // DepthKeywords has a kDepthOfField too, holding a keyword rather than a path. Qualify the
        // name: with using directives for both namespaces, the bare name is ambiguous.
        inline constexpr const char* kDepthOfField = "Hidden/Velto/PostFx/DepthOfField";
        // A plain copy of _MainTex (one pass).
        inline constexpr const char* kCopy = "Hidden/Velto/PostFx/Copy";
        // The histogram compute program's resource path and names.
        inline constexpr const char* kHistogramProgram = "Shaders/EyeHistogram";
        // Names the entry point inside the compute program above, so the two strings have to
        // change together with that program.
        inline constexpr const char* kHistogramKernel = "KEyeHistogram";
    }
    namespace DepthKeywords
    {
        inline constexpr const char* kSourceGBuffer = "SOURCE_GBUFFER";
        inline constexpr const char* kFogOff = "FOG_OFF";
        inline constexpr const char* kFogLinear = "FOG_LINEAR";
        inline constexpr const char* kFogExp = "FOG_EXP";
        inline constexpr const char* kFogExp2 = "FOG_EXP2";
        inline constexpr const char* kDynamicKey = "AUTO_KEY_VALUE";
        // The uber material's depth-of-field mix and its focus-plane view.
        inline constexpr const char* kDepthOfField = "DEPTH_OF_FIELD";
        inline constexpr const char* kDepthOfFieldCoCView = "DEPTH_OF_FIELD_COC_VIEW";
    }
    namespace DepthUniforms
    {
        // Property names shared by several effects come first, then each effect's own. A rename
        // here has to be matched in the shaders that read the property.
        inline constexpr const char* kMainTex = "_MainTex";
        inline constexpr const char* kTempRT = "_TempRT";
        inline constexpr const char* kTempRT2 = "_TempRT2";
        // Debug views.
        inline constexpr const char* kDepthScale = "_DepthScale";
        inline constexpr const char* kOpacity = "_Opacity";
        inline constexpr const char* kAmplitude = "_Amplitude";
        inline constexpr const char* kScale = "_Scale";
        // Ambient occlusion.
        inline constexpr const char* kIntensity = "_Intensity";
        inline constexpr const char* kRadius = "_Radius";
        // Listed with ambient occlusion, separate from the fog effect's own colour, density, start
        // and end properties further down.
        inline constexpr const char* kFogParams = "_FogParams";
        inline constexpr const char* kDownsample = "_Downsample";
        inline constexpr const char* kSampleCount = "_SampleCount";
        // Three distinct properties whose names differ only in the suffix; swapping two of them
        // still compiles.
        inline constexpr const char* kOcclusionTexture1 = "_OcclusionTexture1";
        inline constexpr const char* kOcclusionTexture2 = "_OcclusionTexture2";
        inline constexpr const char* kOcclusionTexture = "_OcclusionTexture";
        // Fog.
        inline constexpr const char* kFogColor = "_FogColor";
        inline constexpr const char* kDensity = "_Density";
        inline constexpr const char* kStart = "_Start";
        inline constexpr const char* kEnd = "_End";
        // Motion blur and frame blending.
        inline constexpr const char* kVelocityScale = "_VelocityScale";
        inline constexpr const char* kMaxBlurRadius = "_MaxBlurRadius";
        inline constexpr const char* kRcpMaxBlurRadius = "_RcpMaxBlurRadius";
        inline constexpr const char* kVelocityTex = "_VelocityTex";
        inline constexpr const char* kTile2RT = "_Tile2RT";
        inline constexpr const char* kTile4RT = "_Tile4RT";
        inline constexpr const char* kTile8RT = "_Tile8RT";
        inline constexpr const char* kTileMaxOffs = "_TileMaxOffs";
        inline constexpr const char* kTileMaxLoop = "_TileMaxLoop";
        inline constexpr const char* kTileVRT = "_TileVRT";
        inline constexpr const char* kNeighborMaxTex = "_NeighborMaxTex";
        inline constexpr const char* kLoopCount = "_LoopCount";
        inline constexpr const char* kTempFrame = "_TempFrame";
        // Temporal antialiasing.
        inline constexpr const char* kJitter = "_Jitter";
        inline constexpr const char* kSharpenParameters = "_SharpenParameters";
        inline constexpr const char* kFinalBlendParameters = "_FinalBlendParameters";
        inline constexpr const char* kHistoryTex = "_HistoryTex";
        // Eye adaptation.
        inline constexpr const char* kParams = "_Params";
        inline constexpr const char* kSpeed = "_Speed";
        inline constexpr const char* kScaleOffsetRes = "_ScaleOffsetRes";
        inline constexpr const char* kExposureCompensation = "_ExposureCompensation";
        inline constexpr const char* kAutoExposure = "_AutoExposure";
        inline constexpr const char* kDebugWidth = "_DebugWidth";
        inline constexpr const char* kHistogram = "_Histogram";
        inline constexpr const char* kSource = "_Source";
        // Depth of field (the last three are the uber material's).
        inline constexpr const char* kDepthOfFieldTex = "_DepthOfFieldTex";
        inline constexpr const char* kDepthOfFieldCoCTex = "_DepthOfFieldCoCTex";
        inline constexpr const char* kDistance = "_Distance";
        inline constexpr const char* kLensCoeff = "_LensCoeff";
        inline constexpr const char* kMaxCoC = "_MaxCoC";
        inline constexpr const char* kRcpMaxCoC = "_RcpMaxCoC";
        inline constexpr const char* kRcpAspect = "_RcpAspect";
        inline constexpr const char* kCoCTex = "_CoCTex";
        // Grouped with depth of field, not with temporal antialiasing, whose own properties are
        // listed above under that heading.
        inline constexpr const char* kTaaParams = "_TaaParams";
        inline constexpr const char* kDepthOfFieldParams = "_DepthOfFieldParams";
    }

    // ---- Debug views ----
    class ArrowArray : public managed::Object
    {
    public:
        // The mesh belongs with the two counts after it: BuildMesh takes a column and a row count,
        // and Release is the counterpart that takes the record alone.
        ve::Mesh* mesh;
        int32_t columnCount;
        int32_t rowCount;
    };
    // Free functions with an explicit self, used for the helper records here, add no virtual
    // methods to these managed objects.
    void ArrowArray_BuildMesh(ArrowArray* self, int32_t columns, int32_t rows);
    void ArrowArray_Release(ArrowArray* self);

    class BuiltinDebugViewsComponent : public PostProcessingComponentCommandBuffer<BuiltinDebugViewsModel>
    {
    public:
        // A reference to a separate managed object, so it is declared to the runtime as a field of
        // this component.
        ArrowArray* m_Arrows;

        bool active() override;
        // Unlike the reflection, fog and motion blur components, which return a fixed camera event
        // in the class body, this one leaves both its flags and its event to out-of-line code.
        int32_t GetCameraFlags() override;
        int32_t GetCameraEvent() override;
        const char* GetName() override { return "Builtin Debug Views"; }
        void PopulateCommandBuffer(ve::Rendering::CommandBuffer* cb) override;
        void OnDisable() override;
    };

    // ---- Ambient occlusion ----
    class AmbientOcclusionComponent : public PostProcessingComponentCommandBuffer<AmbientOcclusionModel>
    {
    public:
        managed::Array* m_MRT;  // RenderTargetIdentifier[2]: the first G-buffer target and the camera target

        bool active() override;
        int32_t GetCameraFlags() override;
        int32_t GetCameraEvent() override;
        const char* GetName() override { return "Ambient Occlusion"; }
        void PopulateCommandBuffer(ve::Rendering::CommandBuffer* cb) override;
        // This and the next method are plain non-virtual helpers of this component, not part of
        // the interface the base template calls through.
        int32_t occlusionSource();
        bool ambientOnlySupported();
    };

    // ---- Screen-space reflections ----
    class ScreenSpaceReflectionComponent : public PostProcessingComponentCommandBuffer<ScreenSpaceReflectionModel>
    {
    public:
        // Five integers stored inside the component itself, not a managed array, so the collector
        // has nothing to follow here and the class declares no field for them.
        int32_t m_ReflectionTextures[5];

        bool active() override;
        // Asks for the camera's depth texture regardless of settings.
        int32_t GetCameraFlags() override { return kDepthTextureDepth; }
        int32_t GetCameraEvent() override { return 9; }
        const char* GetName() override { return "Screen-space Reflections"; }
        void OnEnable() override;
        void PopulateCommandBuffer(ve::Rendering::CommandBuffer* cb) override;
    };

    // ---- Deferred fog ----
    class FogComponent : public PostProcessingComponentCommandBuffer<FogModel>
    {
    public:
        bool active() override;
        int32_t GetCameraFlags() override { return kDepthTextureDepth; }
        int32_t GetCameraEvent() override { return 13; }
        const char* GetName() override { return "Fog"; }
        void PopulateCommandBuffer(ve::Rendering::CommandBuffer* cb) override;
    };

    // ---- Motion blur and frame blending ----
    // The ring of four recorded frames and their blend.
    class FrameBlendingFilter : public managed::Object
    {
    public:
        // The two arrays and m_Times all have four entries, one per slot of the ring. Changing the
        // ring's length means changing all three together.
        managed::Array* m_Luma;    // RenderTexture[4]
        managed::Array* m_Chroma;  // RenderTexture[4]
        managed::Array* m_MRT;     // RenderTargetIdentifier[2], made on the first compressed recording
        // Stored inline, unlike the two texture arrays, so it needs no allocation of its own.
        float m_Times[4];
        bool m_UseCompression;
        int32_t m_RawFormat;
        int32_t m_LastFrameCount;
    };
    FrameBlendingFilter* NewFrameBlendingFilter();
    // Records one frame into the ring by way of the command buffer. The size is passed explicitly
    // because a RenderTargetIdentifier names a target without giving its dimensions.
    void FrameBlendingFilter_PushFrame(FrameBlendingFilter* self, ve::Rendering::CommandBuffer* cb, ve::Rendering::RenderTargetIdentifier source,
                                       int32_t width, int32_t height, ve::Material* material);
    // Works from frames that earlier PushFrame calls recorded, which is why it needs a strength
    // and a destination but no size.
    void FrameBlendingFilter_BlendFrames(FrameBlendingFilter* self, ve::Rendering::CommandBuffer* cb, float strength,
                                         ve::Rendering::RenderTargetIdentifier source, ve::Rendering::RenderTargetIdentifier destination,
                                         ve::Material* material);
    // Returns every recorded texture to the pool.
    void FrameBlendingFilter_Dispose(FrameBlendingFilter* self);

    class MotionBlurComponent : public PostProcessingComponentCommandBuffer<MotionBlurModel>
    {
    public:
        // Holds the recorded frames in an object of its own; its textures come from a pool and go
        // back through FrameBlendingFilter_Dispose.
        FrameBlendingFilter* m_FrameBlendingFilter;
        bool m_FirstFrame;

        bool active() override;
        int32_t GetCameraFlags() override;
        int32_t GetCameraEvent() override { return 18; }
        const char* GetName() override { return "Motion Blur"; }
        // Each enable marks the next frame as the first, so a component switched off and on again
        // does not start as if its earlier frames were still current.
        void OnEnable() override { m_FirstFrame = true; }
        void OnDisable() override;
        void PopulateCommandBuffer(ve::Rendering::CommandBuffer* cb) override;
        virtual void ResetHistory();
        // Takes source, destination and material as arguments and records into the caller's
        // command buffer, so the caller decides where the blurred image goes.
        void Reconstruct(ve::Rendering::CommandBuffer* cb, ve::Rendering::RenderTargetIdentifier source,
                         ve::Rendering::RenderTargetIdentifier destination, ve::Material* material);
    };

    // ---- Temporal antialiasing ----
    // The jittered projection's builder (offset in pixels to projection), may be null.
    using JitteredMatrixFunc = managed::Delegate*;

    class TaaComponent : public PostProcessingComponentRenderTexture<AntialiasingModel>
    {
    public:
        // Public, like resetHistory, so code outside the component can read the current jitter.
        // Depth of field takes a jitter as a Prepare argument rather than reaching into this
        // class.
        ve::Vector2 jitterVector;
        bool resetHistory;
        int32_t m_SampleIndex;
        // Carries the image from one frame to the next, so it has to survive between Render calls.
        ve::RenderTexture* m_HistoryTexture;
        // Holds render buffers, whereas the ambient occlusion and frame blending arrays of the
        // same name hold identifiers for use in command buffers.
        managed::Array* m_MRT;  // RenderBuffer[2]

        bool active() override;
        // Combines two flag bits: besides depth, this effect asks for motion vectors.
        int32_t GetCameraFlags() override { return kDepthTextureDepth | kDepthTextureMotionVectors; }
        void OnDisable() override;
        // The parameter type is a bare delegate pointer, so the compiler accepts a delegate of any
        // signature; the caller must pass one that maps an offset to a projection matrix.
        virtual void SetProjectionMatrix(JitteredMatrixFunc func);
        virtual void Render(ve::RenderTexture* source, ve::RenderTexture* destination);
        // Only raises a flag. The history texture is neither released nor cleared at this point,
        // so the call is cheap and repeating it changes nothing.
        virtual void ResetHistory() { resetHistory = true; }
        ve::Vector2 GenerateRandomOffset();
    };

    // ---- Eye adaptation ----
    class EyeAdaptationComponent : public PostProcessingComponentRenderTexture<EyeAdaptationModel>
    {
    public:
        ve::ComputeShader* m_EyeCompute;
        ve::ComputeBuffer* m_HistogramBuffer;
        // Two textures, with the index after it selecting between them, so that one exposure can
        // be read while the other is written.
        managed::Array* m_AutoExposurePool;  // RenderTexture[2]
        int32_t m_AutoExposurePingPing;
        ve::RenderTexture* m_CurrentAutoExposure;
        ve::RenderTexture* m_DebugHistogram;
        bool m_FirstFrame;

        bool active() override;
        // Does the same as ResetHistory below: both just set the flag, leaving textures and
        // buffers as they are.
        void OnEnable() override { m_FirstFrame = true; }
        void OnDisable() override;
        virtual void ResetHistory() { m_FirstFrame = true; }
        ve::Vector4 GetHistogramScaleOffsetRes();
        // The exposure texture for the image.
        using PostProcessingComponentRenderTexture<EyeAdaptationModel>::Prepare;
        // Adding this overload would hide the base template's Prepare from calls on this class;
        // the using declaration above keeps the inherited one visible. The same pairing appears in
        // the depth-of-field component.
        virtual ve::Texture* Prepare(ve::RenderTexture* source, ve::Material* uberMaterial);
        virtual void OnGUI();
    };

    // ---- Depth of field ----
    class DepthOfFieldComponent : public PostProcessingComponentRenderTexture<DepthOfFieldModel>
    {
    public:
        // The single reference this component holds, kept across frames. CheckHistory takes a
        // width and height because a history is only usable at a matching size.
        ve::RenderTexture* m_CoCHistory;

        bool active() override;
        int32_t GetCameraFlags() override { return kDepthTextureDepth; }
        void OnDisable() override;
        float CalculateFocalLength();
        // Takes the screen height because the radius depends on the resolution, so it must be
        // worked out again when the height changes.
        float CalculateMaxCoCRadius(int32_t screenHeight);
        bool CheckHistory(int32_t width, int32_t height);
        using PostProcessingComponentRenderTexture<DepthOfFieldModel>::Prepare;
        // The last three arguments bring in the temporal antialiasing state by value, so this
        // component holds no pointer to TaaComponent and the caller must supply values for the
        // current frame.
        virtual void Prepare(ve::RenderTexture* source, ve::Material* uberMaterial, bool antialiasCoC, ve::Vector2 taaJitter, float taaBlending);
    };
}

// The managed classes of these components.
void DeclareDepthTemporalComponentClasses(managed::Image* image);
