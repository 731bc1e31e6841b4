#pragma once
// The scriptable render pipeline's managed side and the render-texture descriptor:
// RenderPipelineManager keeps the pipeline made from the configured pipeline asset (the engine's
// render loop calls "DoRenderLoop_Internal" and "CleanupRenderPipeline"), the two pipeline
// interfaces, ScriptableRenderContext (the engine's render context by address),
// SupportedRenderingFeatures (what the active pipeline supports of lighting and lightmapping, asked
// by the engine through its "...ByRef" entries) and RenderTextureDescriptor, the record handed by
// reference to the native render-texture code. Also the sprite-bone record.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    struct Image;
}

namespace VeltoEngine
{
    // The engine's render context, by address; what a pipeline's Render receives.
    struct ScriptableRenderContext
    {
        void* m_Ptr;
    };

    // ---- RenderPipelineManager ----
    // Objects implementing the pipeline-asset interface ("DestroyCreatedInstances", "CreatePipeline")
    // and the pipeline interface ("get_disposed", "Render(ScriptableRenderContext, Camera[])").
    managed::Object* RenderPipelineManager_get_currentPipeline();
    void RenderPipelineManager_set_currentPipeline(managed::Object* value);
    // The asset the current pipeline came from (null: none).
    managed::Object* RenderPipelineManager_get_currentPipelineAsset();
    // The current asset destroys what it created; then no asset and no pipeline are current.
    void RenderPipelineManager_CleanupRenderPipeline();
    // Makes asset current (cleaning up after another one) and makes a pipeline from it unless a
    // pipeline that is not disposed is current.
    void RenderPipelineManager_PrepareRenderPipeline(managed::Object* asset);
    // The engine's render loop: prepares the pipeline of asset and renders the cameras through it
    // with the engine's context at contextPointer.
    void RenderPipelineManager_DoRenderLoop_Internal(managed::Object* asset, managed::Array* cameras, void* contextPointer);

    // ---- SupportedRenderingFeatures ----
    // Mixed lighting mode flags: 1, 2 and 4 stand for the engine's mixed lighting modes 0, 1 and 2.
    class SupportedRenderingFeatures : public managed::Object
    {
    public:
        int32_t m_ReflectionProbeSupportFlags;
        int32_t m_DefaultMixedLightingMode;
        int32_t m_SupportedMixedLightingModes;
        int32_t m_SupportedLightmapBakeTypes;
        int32_t m_SupportedLightmapsModes;
        bool m_RendererSupportsLightProbeProxyVolumes;
        bool m_RendererSupportsMotionVectors;
        bool m_RendererSupportsReceiveShadows;
        bool m_RendererSupportsReflectionProbes;
    };
    void SupportedRenderingFeatures_ctor(SupportedRenderingFeatures* self);
    // The active features, made with the constructor's values when there are none.
    SupportedRenderingFeatures* SupportedRenderingFeatures_get_active();
    void SupportedRenderingFeatures_set_active(SupportedRenderingFeatures* value);
    void SupportedRenderingFeatures_set_reflectionProbeSupportFlags(SupportedRenderingFeatures* self, int32_t value);
    int32_t SupportedRenderingFeatures_get_defaultMixedLightingMode(SupportedRenderingFeatures* self);
    int32_t SupportedRenderingFeatures_get_supportedMixedLightingModes(SupportedRenderingFeatures* self);
    int32_t SupportedRenderingFeatures_get_supportedLightmapBakeTypes(SupportedRenderingFeatures* self);
    int32_t SupportedRenderingFeatures_get_supportedLightmapsModes(SupportedRenderingFeatures* self);
    // The engine's entries write their answer through the address of its variable (32-bit mode,
    // one-byte bool); a null address is ignored.
    void SupportedRenderingFeatures_FallbackMixedLightingModeByRef(void* fallbackModePtr);
    bool SupportedRenderingFeatures_IsMixedLightingModeSupported(int32_t mixedMode);
    void SupportedRenderingFeatures_IsMixedLightingModeSupportedByRef(int32_t mixedMode, void* isSupportedPtr);
    bool SupportedRenderingFeatures_IsLightmapBakeTypeSupported(int32_t bakeType);
    void SupportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef(int32_t bakeType, void* isSupportedPtr);
    void SupportedRenderingFeatures_IsLightmapsModeSupportedByRef(int32_t lightmapsMode, void* isSupportedPtr);

    // ---- RenderTextureDescriptor ----
    struct RenderTextureDescriptor
    {
        int32_t _width;
        int32_t _height;
        int32_t _msaaSamples;
        int32_t _volumeDepth;
        int32_t _mipCount;  // set to 0 by the constructor, not read here
        int32_t _colorFormat;
        int32_t _depthBufferBits;  // index: 0 none, 1 16 bits, 2 24 bits
        int32_t _dimension;
        int32_t _shadowSamplingMode;
        int32_t _vrUsage;
        int32_t _flags;
        int32_t _memoryless;
    };
    static_assert(sizeof(RenderTextureDescriptor) == 48);
    void RenderTextureDescriptor_ctor(RenderTextureDescriptor* self, int32_t width, int32_t height, int32_t colorFormat, int32_t depthBufferBits);
    int32_t RenderTextureDescriptor_get_width(RenderTextureDescriptor* self);
    void RenderTextureDescriptor_set_width(RenderTextureDescriptor* self, int32_t value);
    int32_t RenderTextureDescriptor_get_height(RenderTextureDescriptor* self);
    void RenderTextureDescriptor_set_height(RenderTextureDescriptor* self, int32_t value);
    int32_t RenderTextureDescriptor_get_msaaSamples(RenderTextureDescriptor* self);
    void RenderTextureDescriptor_set_msaaSamples(RenderTextureDescriptor* self, int32_t value);
    int32_t RenderTextureDescriptor_get_volumeDepth(RenderTextureDescriptor* self);
    void RenderTextureDescriptor_set_volumeDepth(RenderTextureDescriptor* self, int32_t value);
    void RenderTextureDescriptor_set_colorFormat(RenderTextureDescriptor* self, int32_t value);
    // 0 or less: none; 1 to 16: 16 bits; more: 24 bits.
    void RenderTextureDescriptor_set_depthBufferBits(RenderTextureDescriptor* self, int32_t value);
    int32_t RenderTextureDescriptor_get_depthBufferBits(RenderTextureDescriptor* self);
    void RenderTextureDescriptor_set_dimension(RenderTextureDescriptor* self, int32_t value);
    void RenderTextureDescriptor_set_shadowSamplingMode(RenderTextureDescriptor* self, int32_t value);
    void RenderTextureDescriptor_set_vrUsage(RenderTextureDescriptor* self, int32_t value);
    void RenderTextureDescriptor_set_memoryless(RenderTextureDescriptor* self, int32_t value);
    void RenderTextureDescriptor_SetOrClearRenderTextureCreationFlag(RenderTextureDescriptor* self, bool value, int32_t flag);
    void RenderTextureDescriptor_set_sRGB(RenderTextureDescriptor* self, bool value);
    void RenderTextureDescriptor_set_createdFromScript(RenderTextureDescriptor* self, bool value);
    void RenderTextureDescriptor_set_useDynamicScale(RenderTextureDescriptor* self, bool value);

    // ---- SpriteBone ----
    struct SpriteBone
    {
        managed::String* m_Name;
        Vector3 m_Position;
        Quaternion m_Rotation;
        float m_Length;
        int32_t m_ParentId;
    };
}

// Adds the classes above to "VeltoEngine.CoreModule.dll" (after the engine objects and value types).
void DeclareRenderPipelineClasses(managed::Image* image);
