#pragma once
// The post-processing stack's frame on a camera ("Assembly-CSharp.dll", global namespace):
// sixteen effect components in a fixed order, each paired with a model of the profile. OnPreCull
// fills the context, follows the models' enabled flags and sets the camera's depth-texture mode;
// OnPreRender keeps each command-buffer effect's buffer on the camera while the effect is active;
// OnRenderImage runs the image pass: temporal antialiasing first, then bloom and the colour effects
// into one uber material drawn once, then FXAA (or a plain copy) into the destination. Every
// temporary texture of the frame goes back to the pool at its end.
// Below the game's high quality level (the level it starts at on a software renderer, and the
// options screen's low quality) the image pass draws at half resolution: bloom's pyramid from an
// eighth of the camera's size, the uber pass into a half-size temporary without FXAA (which a
// half-size image upscaled does not need; no larger than the source, which the camera may have drawn
// at the dynamic resolution's scale), then one bilinear copy up to the destination. At the high
// level the uber pass writes the destination itself, upscaling a scaled source as it draws.
#include <cstdint>

#include "GameScripts/Effects/Post/DepthTemporalComponents.h"
#include "GameScripts/Effects/Post/UberEffects.h"

namespace PostProcessing
{
    inline constexpr int32_t kComponentCount = 16;
    // The command-buffer components' slots: debug views, ambient occlusion, reflections, fog, motion blur.
    inline constexpr int32_t kCommandBufferSlots = 5;

    class PostProcessingBehaviour : public ve::MonoBehaviour
    {
    public:
        PostProcessingProfile* profile;
        managed::Delegate* jitteredMatrixFunc;

        // The command-buffer table: per command-buffer component, its camera event and attached buffer
        // (null when none).
        int32_t m_CommandBufferEvents[kCommandBufferSlots];
        ve::Rendering::CommandBuffer* m_CommandBuffers[kCommandBufferSlots];
        // The component list and each component's model state as last acted on.
        PostProcessingComponentBase* m_Components[kComponentCount];
        bool m_ComponentStates[kComponentCount];
        int32_t m_ComponentCount;
        MaterialFactory* m_MaterialFactory;
        RenderTextureFactory* m_RenderTextureFactory;
        PostProcessingContext* m_Context;
        ve::Camera* m_Camera;
        PostProcessingProfile* m_PreviousProfile;

        BuiltinDebugViewsComponent* m_DebugViews;
        AmbientOcclusionComponent* m_AmbientOcclusion;
        ScreenSpaceReflectionComponent* m_ScreenSpaceReflection;
        FogComponent* m_FogComponent;
        MotionBlurComponent* m_MotionBlur;
        TaaComponent* m_Taa;
        EyeAdaptationComponent* m_EyeAdaptation;
        DepthOfFieldComponent* m_DepthOfField;
        BloomComponent* m_Bloom;
        ChromaticAberrationComponent* m_ChromaticAberration;
        ColorGradingComponent* m_ColorGrading;
        UserLutComponent* m_UserLut;
        GrainComponent* m_Grain;
        VignetteComponent* m_Vignette;
        DitheringComponent* m_Dithering;
        FxaaComponent* m_Fxaa;

        // The scratch lists of the state check (indices into the component list).
        int32_t m_ComponentsToEnable[kComponentCount];
        int32_t m_ComponentsToDisable[kComponentCount];
    };

    void PostProcessingBehaviour_OnEnable(PostProcessingBehaviour* self);
    void PostProcessingBehaviour_OnPreCull(PostProcessingBehaviour* self);
    void PostProcessingBehaviour_OnPreRender(PostProcessingBehaviour* self);
    void PostProcessingBehaviour_OnRenderImage(PostProcessingBehaviour* self, ve::RenderTexture* source, ve::RenderTexture* destination);
    // Whether the current quality level draws the image pass at half resolution.
    bool PostProcessingBehaviour_DrawsAtHalfResolution();
    void PostProcessingBehaviour_OnPostRender(PostProcessingBehaviour* self);
    void PostProcessingBehaviour_OnGUI(PostProcessingBehaviour* self);
    void PostProcessingBehaviour_OnDisable(PostProcessingBehaviour* self);
    void PostProcessingBehaviour_ResetTemporalEffects(PostProcessingBehaviour* self);
    // Prepares the component into the material when it is active; whether it was.
    template <class T>
    bool TryPrepareUberEffect(PostProcessingComponentRenderTexture<T>* component, ve::Material* material)
    {
        if (!component->active())
            return false;
        component->Prepare(material);
        return true;
    }
    // The attached buffer of a command-buffer slot (null when none).
    ve::Rendering::CommandBuffer* PostProcessingBehaviour_AttachedBuffer(PostProcessingBehaviour* self, int32_t slot, int32_t* cameraEvent);
}

void DeclarePostProcessingBehaviourClasses(managed::Image* image);
