#pragma once
// The stack's depth, temporal and debug-view components as the frame sees them: debug views, ambient
// occlusion, screen-space reflections, fog and motion blur record command buffers; temporal
// antialiasing, eye adaptation and depth of field work in the image pass. Until their effects land
// each answers inactive, so the frame skips them.
#include "GameScripts/Effects/Post/PostProcessingComponents.h"
#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"

namespace PostProcessing
{
    class BuiltinDebugViewsComponent : public PostProcessingComponentCommandBuffer<BuiltinDebugViewsModel>
    {
    public:
        bool active() override { return false; }
        int32_t GetCameraEvent() override { return 12; }
        const char* GetName() override { return "Builtin Debug Views"; }
        void PopulateCommandBuffer(ve::Rendering::CommandBuffer*) override {}
    };

    class AmbientOcclusionComponent : public PostProcessingComponentCommandBuffer<AmbientOcclusionModel>
    {
    public:
        bool active() override { return false; }
        int32_t GetCameraEvent() override { return 12; }
        const char* GetName() override { return "Ambient Occlusion"; }
        void PopulateCommandBuffer(ve::Rendering::CommandBuffer*) override {}
    };

    class ScreenSpaceReflectionComponent : public PostProcessingComponentCommandBuffer<ScreenSpaceReflectionModel>
    {
    public:
        bool active() override { return false; }
        int32_t GetCameraEvent() override { return 12; }
        const char* GetName() override { return "Screen-space Reflections"; }
        void PopulateCommandBuffer(ve::Rendering::CommandBuffer*) override {}
    };

    class FogComponent : public PostProcessingComponentCommandBuffer<FogModel>
    {
    public:
        bool active() override { return false; }
        int32_t GetCameraEvent() override { return 12; }
        const char* GetName() override { return "Fog"; }
        void PopulateCommandBuffer(ve::Rendering::CommandBuffer*) override {}
    };

    class MotionBlurComponent : public PostProcessingComponentCommandBuffer<MotionBlurModel>
    {
    public:
        bool active() override { return false; }
        int32_t GetCameraEvent() override { return 18; }
        const char* GetName() override { return "Motion Blur"; }
        void PopulateCommandBuffer(ve::Rendering::CommandBuffer*) override {}
        virtual void ResetHistory() {}
    };

    // The jittered projection's builder (offset in pixels to projection), may be null.
    using JitteredMatrixFunc = managed::Delegate*;

    class TaaComponent : public PostProcessingComponentRenderTexture<AntialiasingModel>
    {
    public:
        ve::Vector2 jitterVector;
        bool resetHistory;

        bool active() override { return false; }
        virtual void SetProjectionMatrix(JitteredMatrixFunc) {}
        virtual void Render(ve::RenderTexture* source, ve::RenderTexture* destination) { ve::Graphics_Blit(source, destination); }
        virtual void ResetHistory() { resetHistory = true; }
    };

    class EyeAdaptationComponent : public PostProcessingComponentRenderTexture<EyeAdaptationModel>
    {
    public:
        using PostProcessingComponentRenderTexture<EyeAdaptationModel>::Prepare;
        bool active() override { return false; }
        // The exposure texture for the image (the white texture until measured).
        virtual ve::Texture* Prepare(ve::RenderTexture*, ve::Material*) { return GraphicsUtils_get_whiteTexture(); }
        virtual void OnGUI() {}
        virtual void ResetHistory() {}
    };

    class DepthOfFieldComponent : public PostProcessingComponentRenderTexture<DepthOfFieldModel>
    {
    public:
        using PostProcessingComponentRenderTexture<DepthOfFieldModel>::Prepare;
        bool active() override { return false; }
        virtual void Prepare(ve::RenderTexture*, ve::Material*, bool, ve::Vector2, float) {}
    };
}

// The managed classes of these components.
void DeclareDepthTemporalComponentClasses(managed::Image* image);
