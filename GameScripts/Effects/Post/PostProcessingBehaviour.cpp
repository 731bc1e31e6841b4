/*
 * Drives the post-processing stack of one camera through the engine's per-frame messages. OnEnable
 * builds the effect components and one shared context; OnPreCull fills that context, attaches the
 * profile's models, notifies components that were switched on or off and jitters the projection.
 * OnPreRender then refreshes the command buffers, OnRenderImage chains the image effects into as
 * few full-screen draws as it can, and OnPostRender undoes the jitter. The later steps rely on the
 * camera and context set in OnPreCull. Effects that share the uber pass only set up its material,
 * and a single draw applies them together.
 */
#include "GameScripts/Effects/Post/PostProcessingBehaviour.h"

#include "GameScripts/Game/Flow/OptionsPause.h"
#include "ManagedApi/CoreModule/CameraCommandBufferApi.h"
#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"
#include "ManagedApi/CoreModule/RenderTextureApi.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

#include <algorithm>
#include <cmath>

namespace PostProcessing
{
    namespace
    {
        constexpr int32_t kHalfImageFilterBilinear = 1;
        constexpr int32_t kHalfImageWrapClamp = 1;

        template <class T>
        T* NewComponent()
        {
            return static_cast<T*>(managed::ObjectNew(managed::ClassOf<T>()));
        }

        template <class T>
        T* AddComponent(PostProcessingBehaviour* self, T* component)
        {
            // The position in m_Components is also the index into m_ComponentStates, so the order
            // of the calls defines both. There is no bounds check: the array must have room for
            // each component OnEnable adds.
            self->m_Components[self->m_ComponentCount++] = component;
            return component;
        }

        // The command-buffer components in their slot order.
        template <class F>
        void ForEachCommandBufferComponent(PostProcessingBehaviour* self, F&& f)
        {
            f(0, self->m_DebugViews);
            f(1, self->m_AmbientOcclusion);
            f(2, self->m_ScreenSpaceReflection);
            f(3, self->m_FogComponent);
            f(4, self->m_MotionBlur);
        }

        // Detaches and frees the buffer of one slot; an empty slot is left as it is, so repeated
        // calls do no harm. The camera may already be destroyed, in which case only the buffer is
        // freed.
        void RemoveCommandBuffer(PostProcessingBehaviour* self, int32_t slot)
        {
            ve::Rendering::CommandBuffer* buffer = self->m_CommandBuffers[slot];
            if (buffer == nullptr)
                return;
            // The camera files buffers by event, so the event stored at attach time is needed
            // here, not the one the component would name now.
            if (Alive(self->m_Camera))
                ve::Camera_RemoveCommandBuffer(self->m_Camera, self->m_CommandBufferEvents[slot], buffer);
            // The slot is emptied before the dispose, so it never points at a disposed buffer.
            self->m_CommandBuffers[slot] = nullptr;
            ve::Rendering::CommandBuffer_Dispose(buffer);
        }

        ve::Rendering::CommandBuffer* AddCommandBuffer(PostProcessingBehaviour* self, int32_t slot, int32_t cameraEvent, const char* name)
        {
            auto* buffer = static_cast<ve::Rendering::CommandBuffer*>(managed::ObjectNew(managed::ClassOf<ve::Rendering::CommandBuffer>()));
            ve::Rendering::CommandBuffer_ctor(buffer);
            ve::Rendering::CommandBuffer_set_name(buffer, PostText(name));
            // The event is remembered next to the buffer because both GetCommandBuffer and
            // RemoveCommandBuffer depend on it.
            self->m_CommandBufferEvents[slot] = cameraEvent;
            self->m_CommandBuffers[slot] = buffer;
            ve::Camera_AddCommandBuffer(self->m_Camera, cameraEvent, buffer);
            return buffer;
        }

        // Reuses the slot's buffer from frame to frame. A component can change its camera event
        // while running, and since an attached buffer can't be moved, it is then removed and a new
        // one is attached to the new event.
        ve::Rendering::CommandBuffer* GetCommandBuffer(PostProcessingBehaviour* self, int32_t slot, int32_t cameraEvent, const char* name)
        {
            if (self->m_CommandBuffers[slot] == nullptr)
                return AddCommandBuffer(self, slot, cameraEvent, name);
            if (self->m_CommandBufferEvents[slot] != cameraEvent)
            {
                RemoveCommandBuffer(self, slot);
                return AddCommandBuffer(self, slot, cameraEvent, name);
            }
            return self->m_CommandBuffers[slot];
        }

        template <class T>
        void TryExecuteCommandBuffer(PostProcessingBehaviour* self, int32_t slot, PostProcessingComponentCommandBuffer<T>* component)
        {
            // An inactive component loses its buffer altogether; left attached, it would go on
            // replaying its last commands each frame.
            if (component->active())
            {
                ve::Rendering::CommandBuffer* buffer = GetCommandBuffer(self, slot, component->GetCameraEvent(), component->GetName());
                // The buffer stays attached between frames and recording appends to it, so without
                // the clear the commands of all earlier frames would run again.
                ve::Rendering::CommandBuffer_Clear(buffer);
                component->PopulateCommandBuffer(buffer);
            }
            else
                RemoveCommandBuffer(self, slot);
        }

        // Calls OnDisable on the components whose current model is enabled. It leaves
        // m_ComponentStates alone, so it doesn't count as a transition for CheckObservers.
        void DisableComponents(PostProcessingBehaviour* self)
        {
            for (int32_t i = 0; i < self->m_ComponentCount; ++i)
            {
                PostProcessingModel* model = self->m_Components[i]->GetModel();
                if (model != nullptr && model->m_Enabled)
                    self->m_Components[i]->OnDisable();
            }
        }

        // Compares each model's enabled flag with the state seen last time and calls OnEnable or
        // OnDisable only on a change. A missing model counts as disabled. The changes are
        // collected first so that all the disabling runs before any enabling, which frees
        // resources before new ones are made.
        void CheckObservers(PostProcessingBehaviour* self)
        {
            int32_t enableCount = 0;
            int32_t disableCount = 0;
            for (int32_t i = 0; i < self->m_ComponentCount; ++i)
            {
                PostProcessingModel* model = self->m_Components[i]->GetModel();
                const bool state = model != nullptr && model->m_Enabled;
                if (state == self->m_ComponentStates[i])
                    continue;
                if (state)
                    self->m_ComponentsToEnable[enableCount++] = i;
                else
                    self->m_ComponentsToDisable[disableCount++] = i;
            }
            for (int32_t k = 0; k < disableCount; ++k)
            {
                const int32_t i = self->m_ComponentsToDisable[k];
                // The state is stored before the callback, so it is already up to date if the
                // callback leads back here.
                self->m_ComponentStates[i] = false;
                self->m_Components[i]->OnDisable();
            }
            for (int32_t k = 0; k < enableCount; ++k)
            {
                const int32_t i = self->m_ComponentsToEnable[k];
                self->m_ComponentStates[i] = true;
                self->m_Components[i]->OnEnable();
            }
        }

        bool ReadyToRender(PostProcessingBehaviour* self) { return Alive(self->profile) && Alive(self->m_Camera); }
    }

    void PostProcessingBehaviour_OnEnable(PostProcessingBehaviour* self)
    {
        ve::RequireReceiver(self);
        // Starts with no buffers attached, so the first OnPreRender creates the ones it needs.
        for (int32_t slot = 0; slot < kCommandBufferSlots; ++slot)
        {
            self->m_CommandBuffers[slot] = nullptr;
            self->m_CommandBufferEvents[slot] = 0;
        }
        self->m_MaterialFactory = NewMaterialFactory();
        self->m_RenderTextureFactory = NewRenderTextureFactory();
        self->m_Context = NewPostProcessingContext();
        // AddComponent appends at this count, so it must return to 0 before the components are
        // built again on a later enable.
        self->m_ComponentCount = 0;
        // The first five components are the ones that record command buffers, in the same order as
        // the slots 0 to 4 used by OnPreRender. The rest are image effects.
        self->m_DebugViews = AddComponent(self, NewComponent<BuiltinDebugViewsComponent>());
        self->m_AmbientOcclusion = AddComponent(self, NewComponent<AmbientOcclusionComponent>());
        self->m_ScreenSpaceReflection = AddComponent(self, NewComponent<ScreenSpaceReflectionComponent>());
        self->m_FogComponent = AddComponent(self, NewComponent<FogComponent>());
        self->m_MotionBlur = AddComponent(self, NewComponent<MotionBlurComponent>());
        self->m_Taa = AddComponent(self, NewComponent<TaaComponent>());
        self->m_EyeAdaptation = AddComponent(self, NewComponent<EyeAdaptationComponent>());
        self->m_DepthOfField = AddComponent(self, NewComponent<DepthOfFieldComponent>());
        self->m_Bloom = AddComponent(self, NewComponent<BloomComponent>());
        self->m_ChromaticAberration = AddComponent(self, NewComponent<ChromaticAberrationComponent>());
        self->m_ColorGrading = AddComponent(self, NewComponent<ColorGradingComponent>());
        self->m_UserLut = AddComponent(self, NewComponent<UserLutComponent>());
        self->m_Grain = AddComponent(self, NewComponent<GrainComponent>());
        self->m_Vignette = AddComponent(self, NewComponent<VignetteComponent>());
        self->m_Dithering = AddComponent(self, NewComponent<DitheringComponent>());
        self->m_Fxaa = AddComponent(self, NewComponent<FxaaComponent>());
        // The loop runs to kComponentCount and not to the number added, so the constant has to
        // equal the number of AddComponent calls above; a component without its call would be a
        // null entry here.
        for (int32_t i = 0; i < kComponentCount; ++i)
        {
            // With all states false, the first CheckObservers reports each enabled model as newly
            // enabled and its component gets its OnEnable.
            self->m_ComponentStates[i] = false;
            self->m_Components[i]->context = self->m_Context;
        }
        // OnGUI draws at fixed rectangles, so the engine needn't run its layout step for this
        // object.
        ve::MonoBehaviour_set_useGUILayout(self, false);
        ve::MonoBehaviour_set_imageEffectIdle(self, false);
    }

    void PostProcessingBehaviour_OnPreCull(PostProcessingBehaviour* self)
    {
        ve::RequireReceiver(self);
        // Looked up again for each cull, so a camera added or replaced after OnEnable is picked
        // up.
        self->m_Camera = ve::Component_GetComponent<ve::Camera>(self);
        if (!ReadyToRender(self) || self->m_Context == nullptr)
        {
            // OnRenderImage would copy the image unchanged: the camera draws without it.
            ve::MonoBehaviour_set_imageEffectIdle(self, true);
            return;
        }
        PostProcessingContext* context = self->m_Context;
        // The context is shared by all components, so what the last frame left in it is cleared
        // before the new values go in.
        PostProcessingContext_Reset(context);
        context->profile = self->profile;
        context->renderTextureFactory = self->m_RenderTextureFactory;
        context->materialFactory = self->m_MaterialFactory;
        context->camera = self->m_Camera;

        PostProcessingProfile* p = self->profile;
        // Init runs each frame, so a swapped profile or model takes effect at once. It has to
        // precede the code below, which reads the models through GetModel. Antialiasing is handed
        // to two components, m_Taa and m_Fxaa, whose active tests decide which one runs.
        self->m_DebugViews->Init(context, p->debugViews);
        self->m_AmbientOcclusion->Init(context, p->ambientOcclusion);
        self->m_ScreenSpaceReflection->Init(context, p->screenSpaceReflection);
        self->m_FogComponent->Init(context, p->fog);
        self->m_MotionBlur->Init(context, p->motionBlur);
        self->m_Taa->Init(context, p->antialiasing);
        self->m_EyeAdaptation->Init(context, p->eyeAdaptation);
        self->m_DepthOfField->Init(context, p->depthOfField);
        self->m_Bloom->Init(context, p->bloom);
        self->m_ChromaticAberration->Init(context, p->chromaticAberration);
        self->m_ColorGrading->Init(context, p->colorGrading);
        self->m_UserLut->Init(context, p->userLut);
        self->m_Grain->Init(context, p->grain);
        self->m_Vignette->Init(context, p->vignette);
        self->m_Dithering->Init(context, p->dithering);
        self->m_Fxaa->Init(context, p->antialiasing);

        // This also holds the first time a profile is seen, so OnDisable can reach a component
        // that owns nothing yet. Implementations must therefore cope with null resources.
        if (self->profile != self->m_PreviousProfile)
        {
            DisableComponents(self);
            self->m_PreviousProfile = self->profile;
        }
        CheckObservers(self);

        // Each active effect adds the depth textures it needs. The flags are combined bit by bit,
        // so effects asking for 1 and 4 give 5, and a texture wanted by several is still drawn
        // once.
        int32_t flags = 0;
        bool anyActive = false;
        for (int32_t i = 0; i < self->m_ComponentCount; ++i)
            if (self->m_Components[i]->active())
            {
                anyActive = true;
                flags |= self->m_Components[i]->GetCameraFlags();
            }
        // Replaces the camera's mode outright, including anything other code set on it, and clears
        // it when no effect is active.
        ve::Camera_set_depthTextureMode(self->m_Camera, flags);
        // With no effect active OnRenderImage would only copy the image: the camera then draws
        // straight to its own target (no target of the stack's, no copy).
        ve::MonoBehaviour_set_imageEffectIdle(self, !anyActive);

        // The shift must be in place before culling. It is left out when a debug view is going to
        // interrupt the stack, because the temporal resolve that would average it out doesn't run
        // then and the picture would shake.
        if (self->m_Taa->active() && (p->debugViews == nullptr || !BuiltinDebugViewsModel_get_willInterrupt(p->debugViews)))
            self->m_Taa->SetProjectionMatrix(self->jitteredMatrixFunc);
    }

    void PostProcessingBehaviour_OnPreRender(PostProcessingBehaviour* self)
    {
        ve::RequireReceiver(self);
        if (!Alive(self->profile) || self->m_Context == nullptr)
            return;
        // The slot numbers are fixed per effect and must differ, since each slot holds one buffer
        // and one event. The buffers are recorded here, just before the camera renders, so they
        // carry this frame's values.
        TryExecuteCommandBuffer(self, 0, self->m_DebugViews);
        TryExecuteCommandBuffer(self, 1, self->m_AmbientOcclusion);
        TryExecuteCommandBuffer(self, 2, self->m_ScreenSpaceReflection);
        TryExecuteCommandBuffer(self, 3, self->m_FogComponent);
        TryExecuteCommandBuffer(self, 4, self->m_MotionBlur);
    }

    // Quality levels below the high one draw the uber pass at half size and do without FXAA.
    bool PostProcessingBehaviour_DrawsAtHalfResolution() { return ve::QualitySettings_GetQualityLevel() < GameFlow::kHighQualityLevel; }

    // Runs the image effects in a fixed order: temporal antialiasing, eye adaptation, depth of
    // field, bloom, then the colour effects. Src follows the latest image. One of three endings
    // writes destination: FXAA folded into the uber pass, FXAA as a pass of its own, or no FXAA at
    // all.
    void PostProcessingBehaviour_OnRenderImage(PostProcessingBehaviour* self, ve::RenderTexture* source, ve::RenderTexture* destination)
    {
        ve::RequireReceiver(self);
        if (!ReadyToRender(self) || self->m_Context == nullptr || self->m_Context->profile == nullptr)
        {
            // Destination has to be written even when there is nothing to do, otherwise the
            // camera's image would be lost.
            ve::Graphics_Blit(source, destination);
            return;
        }
        const bool half = PostProcessingBehaviour_DrawsAtHalfResolution();
        // At half resolution FXAA is left out; the colours stay those of the look's FXAA path.
        const bool fxaaWanted = self->m_Fxaa->active();
        const bool fxaaActive = fxaaWanted && !half;
        const bool taaActive = self->m_Taa->active();
        const bool dofActive = self->m_DepthOfField->active();
        bool uberActive = false;

        ve::Material* uberMaterial = MaterialFactory_Get(self->m_MaterialFactory, Shaders::kUber);
        // The material is reused between frames and its keywords persist, so an effect switched
        // off since the last frame would otherwise still be compiled into the pass.
        ClearKeywords(uberMaterial);

        ve::RenderTexture* src = source;
        if (taaActive)
        {
            // The resolve gets its own target because it reads src while writing. All effects
            // below then work on the antialiased image.
            ve::RenderTexture* tempRT = RenderTextureFactory_Get(self->m_RenderTextureFactory, src);
            self->m_Taa->Render(src, tempRT);
            src = tempRT;
        }

        // The uber material and bloom both expect an exposure texture, so white stands in when eye
        // adaptation is off.
        ve::Texture* autoExposure = GraphicsUtils_get_whiteTexture();
        if (self->m_EyeAdaptation->active())
        {
            uberActive = true;
            autoExposure = self->m_EyeAdaptation->Prepare(src, uberMaterial);
        }
        ve::Material_SetTexture(uberMaterial, PostPropertyID(Uniforms::kAutoExposure), autoExposure);

        if (dofActive)
        {
            uberActive = true;
            // The jitter vector was stored by SetProjectionMatrix in OnPreCull. The confusion
            // texture is filtered over time only when the image itself is, so both settle
            // together.
            self->m_DepthOfField->Prepare(src, uberMaterial, taaActive, self->m_Taa->jitterVector,
                                          self->profile->antialiasing->m_Settings.taaSettings.motionBlending);
        }
        if (self->m_Bloom->active())
        {
            uberActive = true;
            self->m_Bloom->Prepare(src, uberMaterial, autoExposure, half);
        }
        // The operator |= doesn't short-circuit, so each effect still gets to set up the material
        // after an earlier one has turned uberActive on. Written with || the later effects would
        // be skipped.
        uberActive |= TryPrepareUberEffect(self->m_ChromaticAberration, uberMaterial);
        uberActive |= TryPrepareUberEffect(self->m_ColorGrading, uberMaterial);
        uberActive |= TryPrepareUberEffect(self->m_Vignette, uberMaterial);
        uberActive |= TryPrepareUberEffect(self->m_UserLut, uberMaterial);

        if (fxaaActive && uberActive && !dofActive)
        {
            // FXAA folded into the uber pass: the pass antialiases its source before the colour
            // effects, and grain and dithering follow them, in one full-size draw to destination
            // (no full-size temporary, no second full-size pass). Depth of field's variant has no
            // fold: with it the uber pass writes a temporary that the FXAA pass reads.
            (void)TryPrepareUberEffect(self->m_Grain, uberMaterial);
            (void)TryPrepareUberEffect(self->m_Dithering, uberMaterial);
            self->m_Fxaa->PrepareFolded(uberMaterial, true);
            ve::Graphics_Blit(src, destination, uberMaterial, 0);
        }
        else if (fxaaActive)
        {
            // Grain and dithering go on the FXAA material here because it makes the last draw;
            // applied in the uber pass, FXAA would smooth them away.
            ve::Material* fxaaMaterial = MaterialFactory_Get(self->m_MaterialFactory, Shaders::kFxaa);
            ClearKeywords(fxaaMaterial);
            (void)TryPrepareUberEffect(self->m_Grain, fxaaMaterial);
            (void)TryPrepareUberEffect(self->m_Dithering, fxaaMaterial);
            if (uberActive)
            {
                ve::RenderTexture* graded = RenderTextureFactory_Get(self->m_RenderTextureFactory, src);
                // Clears the way for a plain uber draw: FXAA follows as a separate pass, so it
                // must not be folded in as well.
                self->m_Fxaa->PrepareFolded(uberMaterial, false);
                ve::Graphics_Blit(src, graded, uberMaterial, 0);
                src = graded;
            }
            self->m_Fxaa->Render(src, destination);
        }
        else
        {
            // Grain and dithering belong to the last draw, which is the uber pass in this branch,
            // and either one alone is enough to make that pass necessary.
            self->m_Fxaa->PrepareFolded(uberMaterial, false);
            uberActive |= TryPrepareUberEffect(self->m_Grain, uberMaterial);
            uberActive |= TryPrepareUberEffect(self->m_Dithering, uberMaterial);
            if (uberActive)
            {
                // The test uses fxaaWanted and not fxaaActive, so dropping FXAA at half resolution
                // doesn't switch the colour handling.
                if (!GraphicsUtils_get_isLinearColorSpace() && !fxaaWanted)
                    EnableKeyword(uberMaterial, Keywords::kGammaColorSpace);
                if (half)
                {
                    // The uber pass's bilinear taps at half size read each 2 x 2 block of the source
                    // once; the copy up is the frame's one full-size pass.
                    // Half of the camera's target, and no more than the source holds: a source drawn at
                    // the dynamic resolution's scale (its texel the scaled size's) of a half or less
                    // is not sampled up into a larger image.
                    const ve::Vector2 texel = ve::Texture_get_texelSize(src);
                    // The inverse of the texel size gives the width really drawn; its sign can be
                    // negative, hence the absolute value, and a zero falls back to the texture's
                    // width. For a 1920 wide texture with a texel of 1/800 this gives 800, and the
                    // smaller of 960 and 800 is used. At full scale it gives 1920, and the half,
                    // 960, wins.
                    const int32_t drawnWidth = texel.x != 0.0f ? int32_t(std::lround(1.0f / std::fabs(texel.x))) : ve::RenderTexture_get_width(src);
                    const int32_t drawnHeight = texel.y != 0.0f ? int32_t(std::lround(1.0f / std::fabs(texel.y))) : ve::RenderTexture_get_height(src);
                    // The lower limit of 1 keeps the size valid for a source only one pixel wide
                    // or high, where the halving gives 0.
                    ve::RenderTexture* halfImage = RenderTextureFactory_Get(
                        self->m_RenderTextureFactory, std::max(std::min(ve::RenderTexture_get_width(src) / 2, drawnWidth), 1),
                        std::max(std::min(ve::RenderTexture_get_height(src) / 2, drawnHeight), 1), 0, ve::RenderTexture_get_format(src),
                        kHalfImageFilterBilinear, kHalfImageWrapClamp, PostText(kFactoryTextureName));
                    ve::Graphics_Blit(src, halfImage, uberMaterial, 0);
                    ve::Graphics_Blit(halfImage, destination);
                }
                else
                    ve::Graphics_Blit(src, destination, uberMaterial, 0);
            }
            else
                ve::Graphics_Blit(src, destination);
        }
        // Hands back the intermediates of this frame that are still out, including those the
        // effects left bound to the uber material. It must come after the last draw. Histories
        // taken directly from the engine's pool aren't affected.
        RenderTextureFactory_ReleaseAll(self->m_RenderTextureFactory);
    }

    // Undoes the projection set in OnPreCull, so code that reads the camera between frames sees
    // the plain matrix. Its condition has to mirror the one there, so that a jittered camera is
    // always restored.
    void PostProcessingBehaviour_OnPostRender(PostProcessingBehaviour* self)
    {
        ve::RequireReceiver(self);
        if (!ReadyToRender(self) || self->m_Context == nullptr)
            return;
        if (self->m_Taa->active() && !BuiltinDebugViewsModel_get_willInterrupt(self->profile->debugViews))
            ve::Camera_ResetProjectionMatrix(self->m_Context->camera);
    }

    void PostProcessingBehaviour_OnGUI(PostProcessingBehaviour* self)
    {
        ve::RequireReceiver(self);
        ve::Event* current = ve::Event_get_current();
        // The engine calls OnGUI for each GUI event, input included. Letting a single type through
        // keeps the debug picture from being handled several times per frame.
        if (current == nullptr || ve::Event_get_type(current) != 7)
            return;
        if (!ReadyToRender(self) || self->m_Context == nullptr || self->profile->debugViews == nullptr)
            return;
        BuiltinDebugViewsModel* debugViews = self->profile->debugViews;
        // At most one picture is drawn. Each needs both its effect running and its view selected,
        // because the effect is what produces the texture being shown.
        if (self->m_EyeAdaptation->active() && BuiltinDebugViewsModel_IsModeActive(debugViews, DebugMode::kEyeAdaptation))
            self->m_EyeAdaptation->OnGUI();
        else if (self->m_ColorGrading->active() && BuiltinDebugViewsModel_IsModeActive(debugViews, DebugMode::kLogLut))
            self->m_ColorGrading->OnGUI();
        else if (self->m_UserLut->active() && BuiltinDebugViewsModel_IsModeActive(debugViews, DebugMode::kUserLut))
            self->m_UserLut->OnGUI();
    }

    // Takes the stack down in dependency order: buffers leave the camera first, then the
    // components give up their resources, and the factories go last because components may still
    // be using what they handed out.
    void PostProcessingBehaviour_OnDisable(PostProcessingBehaviour* self)
    {
        ve::RequireReceiver(self);
        for (int32_t slot = 0; slot < kCommandBufferSlots; ++slot)
            RemoveCommandBuffer(self, slot);
        // The components reach their models through the profile, so they are told to disable only
        // while it is alive.
        if (Alive(self->profile))
            DisableComponents(self);
        self->m_ComponentCount = 0;
        for (int32_t i = 0; i < kComponentCount; ++i)
            self->m_Components[i] = nullptr;
        // Undoes the depth texture request made in OnPreCull; otherwise the camera would go on
        // drawing those textures with no effect to read them.
        if (Alive(self->m_Camera))
            ve::Camera_set_depthTextureMode(self->m_Camera, 0);
        if (self->m_MaterialFactory != nullptr)
            MaterialFactory_Dispose(self->m_MaterialFactory);
        if (self->m_RenderTextureFactory != nullptr)
            RenderTextureFactory_Dispose(self->m_RenderTextureFactory);
        GraphicsUtils_Dispose();
    }

    // For cuts and teleports, where the last frames say nothing about the next: it drops the
    // histories of the three effects that accumulate over time.
    void PostProcessingBehaviour_ResetTemporalEffects(PostProcessingBehaviour* self)
    {
        ve::RequireReceiver(self);
        // OnEnable assigns all the components together, so this one test also covers the motion
        // blur and eye adaptation used below.
        if (self->m_Taa == nullptr)
            return;
        self->m_Taa->ResetHistory();
        self->m_MotionBlur->ResetHistory();
        self->m_EyeAdaptation->ResetHistory();
    }

    // The out pointer is optional. The event is meaningful only when a buffer is returned, since
    // removing a buffer leaves the slot's old event in place. The slot isn't range-checked and
    // must be below kCommandBufferSlots.
    ve::Rendering::CommandBuffer* PostProcessingBehaviour_AttachedBuffer(PostProcessingBehaviour* self, int32_t slot, int32_t* cameraEvent)
    {
        if (cameraEvent != nullptr)
            *cameraEvent = self->m_CommandBufferEvents[slot];
        return self->m_CommandBuffers[slot];
    }
}

// Registers the behaviour with the managed runtime. The engine finds its messages by name, so
// strings such as "OnPreCull" must keep this exact spelling or the step is silently never called.
void DeclarePostProcessingBehaviourClasses(managed::Image* image)
{
    using namespace managed;
    using namespace PostProcessing;
    // Runtime state: private and kept out of serialized data, since OnEnable and OnPreCull rebuild
    // it. Only profile is declared without these flags and so is stored with the object.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    auto behaviour = DeclareClass<PostProcessingBehaviour>(image, "", "PostProcessingBehaviour",
                                                           ClassOf<ve::MonoBehaviour>());
    behaviour.Field("profile", &PostProcessingBehaviour::profile);
    behaviour.Field("jitteredMatrixFunc", &PostProcessingBehaviour::jitteredMatrixFunc, kState);
    behaviour.Field("m_MaterialFactory", &PostProcessingBehaviour::m_MaterialFactory, kState);
    behaviour.Field("m_RenderTextureFactory", &PostProcessingBehaviour::m_RenderTextureFactory, kState);
    behaviour.Field("m_Context", &PostProcessingBehaviour::m_Context, kState);
    behaviour.Field("m_Camera", &PostProcessingBehaviour::m_Camera, kState);
    behaviour.Field("m_PreviousProfile", &PostProcessingBehaviour::m_PreviousProfile, kState);
    behaviour.InstanceMethod<&PostProcessingBehaviour_OnEnable>("OnEnable", kMethodPrivate);
    behaviour.InstanceMethod<&PostProcessingBehaviour_OnPreCull>("OnPreCull", kMethodPrivate);
    behaviour.InstanceMethod<&PostProcessingBehaviour_OnPreRender>("OnPreRender", kMethodPrivate);
    // The attribute tells the engine that this effect turns an HDR image into an LDR one, so the
    // effects after it in the chain receive LDR.
    behaviour.InstanceMethod<&PostProcessingBehaviour_OnRenderImage>("OnRenderImage", kMethodPrivate)
        .Attribute(ClassOf<ve::ImageEffectTransformsToLDR>());
    behaviour.InstanceMethod<&PostProcessingBehaviour_OnPostRender>("OnPostRender", kMethodPrivate);
    behaviour.InstanceMethod<&PostProcessingBehaviour_OnGUI>("OnGUI", kMethodPrivate);
    behaviour.InstanceMethod<&PostProcessingBehaviour_OnDisable>("OnDisable", kMethodPrivate);
    // Declared without the private flag, as it is meant to be called by other code and not by the
    // engine.
    behaviour.InstanceMethod<&PostProcessingBehaviour_ResetTemporalEffects>("ResetTemporalEffects");
}
