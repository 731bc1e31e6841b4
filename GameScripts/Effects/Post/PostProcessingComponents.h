#pragma once
// The post-processing stack's per-frame context and its effect component bases ("Assembly-CSharp.dll",
// global namespace). A component pairs with one model of the profile; the frame
// (PostProcessingBehaviour) calls Init with the context and that model every frame, then either
// lets the component record a command buffer at its camera event or prepare the uber material.
// The replaceable operations are C++ virtual members.
#include <cstdint>

#include "GameScripts/Effects/Post/PostProcessingFactories.h"
#include "GameScripts/Effects/Post/PostProcessingModels.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CommandBufferApi.h"

namespace PostProcessing
{
    class PostProcessingContext : public managed::Object
    {
    public:
        PostProcessingProfile* profile;
        ve::Camera* camera;
        MaterialFactory* materialFactory;
        RenderTextureFactory* renderTextureFactory;
        bool interrupted;
    };
    PostProcessingContext* NewPostProcessingContext();
    void PostProcessingContext_Reset(PostProcessingContext* self);
    void PostProcessingContext_Interrupt(PostProcessingContext* self);
    bool PostProcessingContext_get_isGBufferAvailable(PostProcessingContext* self);
    bool PostProcessingContext_get_isHdr(PostProcessingContext* self);
    int32_t PostProcessingContext_get_width(PostProcessingContext* self);
    int32_t PostProcessingContext_get_height(PostProcessingContext* self);
    ve::Rect PostProcessingContext_get_viewport(PostProcessingContext* self);

    // Depth-texture flags a component asks of the camera.
    inline constexpr int32_t kDepthTextureDepth = 1;
    inline constexpr int32_t kDepthTextureDepthNormals = 2;
    inline constexpr int32_t kDepthTextureMotionVectors = 4;

    class PostProcessingComponentBase : public managed::Object
    {
    public:
        PostProcessingContext* context;

        virtual ~PostProcessingComponentBase() = default;
        virtual int32_t GetCameraFlags() { return 0; }
        virtual bool active() { return false; }
        virtual void OnEnable() {}
        virtual void OnDisable() {}
        virtual PostProcessingModel* GetModel() { return nullptr; }
    };

    template <class T>
    class PostProcessingComponent : public PostProcessingComponentBase
    {
    public:
        T* model;

        virtual void Init(PostProcessingContext* pcontext, T* pmodel)
        {
            context = pcontext;
            model = pmodel;
        }
        PostProcessingModel* GetModel() override { return model; }
        // The model's enabled flag with the context not interrupted (a null model reads as off).
        bool EnabledAndRunning() const { return model != nullptr && model->m_Enabled && !context->interrupted; }
    };

    template <class T>
    class PostProcessingComponentCommandBuffer : public PostProcessingComponent<T>
    {
    public:
        virtual int32_t GetCameraEvent() = 0;
        virtual const char* GetName() = 0;
        virtual void PopulateCommandBuffer(ve::Rendering::CommandBuffer* cb) = 0;
    };

    template <class T>
    class PostProcessingComponentRenderTexture : public PostProcessingComponent<T>
    {
    public:
        virtual void Prepare(ve::Material*) {}
    };
}

void DeclarePostProcessingComponentClasses(managed::Image* image);
