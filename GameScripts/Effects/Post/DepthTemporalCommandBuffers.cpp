// The command-buffer effects among the depth, temporal and debug components: the debug views,
// ambient occlusion, screen-space reflections, deferred fog, and motion blur with frame blending.
#include <cmath>
#include <vector>

#include "GameScripts/Effects/Post/DepthTemporalShared.h"
#include "GameScripts/Effects/Post/PostProcessingDepthMaths.h"
#include "ManagedApi/CoreModule/LightingQualityApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PostProcessing
{
    using namespace depthfx;
    namespace
    {
        using ve::Rendering::RenderTargetIdentifier;
        using ve::Rendering::CommandBuffer;

        // Blits from no source: the pass reads what it binds itself.
        void BlitInto(CommandBuffer* cb, RenderTargetIdentifier destination, ve::Material* material, int32_t pass)
        {
            // The cast picks the overload that takes a texture as its source, not the
            // RenderTargetIdentifier one used by most blits here. The pass gets nothing through
            // the blit itself, so its inputs have to be bound or set on the material beforehand.
            ve::Rendering::CommandBuffer_Blit(cb, static_cast<ve::Texture*>(nullptr), destination, material, pass);
        }

        // The keyword of the scene's fog mode (none for other modes).
        void EnableFogModeKeyword(ve::Material* material, int32_t fogMode)
        {
            // Entry 0 is a placeholder, so an index of 1 to 3 can be used directly. The test below
            // keeps the null entry from reaching EnableKeyword.
            static const char* const kKeywords[4] = {nullptr, DepthKeywords::kFogLinear, DepthKeywords::kFogExp, DepthKeywords::kFogExp2};
            const int32_t index = postfx::FogKeywordIndex(fogMode);
            // With index 0 no fog keyword is enabled and the material keeps what the caller left
            // on it. Both callers clear the keywords first, so that means no mode keyword at all.
            if (index != 0)
                EnableKeyword(material, kKeywords[index]);
        }

    }

    // ---- Debug views ----

    void ArrowArray_BuildMesh(ArrowArray* self, int32_t columns, int32_t rows)
    {
        // The vertices are built in native vectors first because the managed arrays need their
        // final length when they are created. The builder fills both vectors, and the loop below
        // relies on there being one uv per position.
        std::vector<ve::Vector3> positions;
        std::vector<ve::Vector2> uvs;
        postfx::BuildArrowVertices(columns, rows, positions, uvs);
        managed::Array* vertexArray = managed::ArrayNew(managed::ClassOf<ve::Vector3>(), positions.size());
        managed::Array* uvArray = managed::ArrayNew(managed::ClassOf<ve::Vector2>(), uvs.size());
        // There is one index per vertex, counting up from 0. No vertex is shared, and each
        // consecutive pair (0 and 1, 2 and 3, and so on) forms one line.
        managed::Array* indexArray = managed::ArrayNew(managed::ClassOf<int32_t>(), positions.size());
        for (size_t i = 0; i < positions.size(); ++i)
        {
            vertexArray->Elements<ve::Vector3>()[i] = positions[i];
            uvArray->Elements<ve::Vector2>()[i] = uvs[i];
            indexArray->Elements<int32_t>()[i] = int32_t(i);
        }
        ve::Mesh* mesh = ve::Mesh_New();
        // A mesh with this flag is neither saved nor unloaded with a scene, so it lives until it
        // is destroyed explicitly. ArrowArray_Release does that.
        ve::Object_set_hideFlags(mesh, kHideAndDontSave);
        ve::Mesh_set_vertices(mesh, vertexArray);
        ve::Mesh_set_uv(mesh, uvArray);
        ve::Mesh_SetIndices(mesh, indexArray, 3, 0);  // a line list
        // Passing true gives up the CPU copy after the upload, so the mesh can't be edited
        // afterwards. A new grid size therefore means a release and a rebuild, not an update.
        ve::Mesh_UploadMeshData(mesh, true);
        self->mesh = mesh;
        // The grid size is kept beside the mesh so that PopulateCommandBuffer can tell whether the
        // mesh still fits the wanted arrow grid.
        self->columnCount = columns;
        self->rowCount = rows;
    }

    // Destroys the mesh but leaves columnCount and rowCount as they were. A caller that wants to
    // draw again has to check the mesh as well as the counts, which PopulateCommandBuffer does
    // with Alive.
    void ArrowArray_Release(ArrowArray* self)
    {
        GraphicsUtils_Destroy(self->mesh);
        self->mesh = nullptr;
    }

    // The mode alone decides this. Unlike the effects below, there is no EnabledAndRunning test
    // here.
    bool BuiltinDebugViewsComponent::active() { return postfx::DebugViewDrawnByComponent(ModeOf(model)); }
    int32_t BuiltinDebugViewsComponent::GetCameraFlags() { return postfx::DebugViewCameraFlags(ModeOf(model)); }
    int32_t BuiltinDebugViewsComponent::GetCameraEvent() { return postfx::DebugViewCameraEvent(ModeOf(model)); }

    // The mesh is an engine object that garbage collection does not free, so it is destroyed here
    // before the wrapper is dropped. The next motion vector view with arrows then builds a new
    // one.
    void BuiltinDebugViewsComponent::OnDisable()
    {
        if (m_Arrows != nullptr)
            ArrowArray_Release(m_Arrows);
        m_Arrows = nullptr;
    }

    // Records the view chosen by the settings into the command buffer. Depth and normals are a
    // single blit to the camera target. Motion vectors go through a chain of temporaries: the
    // dimmed source, then optionally the motion image, then optionally the arrows, and last a copy
    // back to the camera.
    void BuiltinDebugViewsComponent::PopulateCommandBuffer(CommandBuffer* cb)
    {
        ve::Material* material = MaterialFactory_Get(context->materialFactory, DepthShaders::kDebugViews);
        // Keywords stay on a material between frames. Without this the G-buffer keyword would
        // remain set after the camera stopped providing a G-buffer.
        ClearKeywords(material);
        if (PostProcessingContext_get_isGBufferAvailable(context))
            EnableKeyword(material, DepthKeywords::kSourceGBuffer);
        const DebugViewsSettings& settings = model->m_Settings;
        const int32_t width = PostProcessingContext_get_width(context), height = PostProcessingContext_get_height(context);
        switch (settings.mode)
        {
            case DebugMode::kDepth:
                // The shader receives the reciprocal, so a scale of 4 is recorded as 0.25. The
                // setting has to be non-zero for the result to be finite.
                ve::Rendering::CommandBuffer_SetGlobalFloat(cb, ID(DepthUniforms::kDepthScale), 1.0f / settings.depth.scale);
                BlitInto(cb, CameraTarget(), material, 0);
                break;
            case DebugMode::kNormals:
                BlitInto(cb, CameraTarget(), material, 1);
                break;
            case DebugMode::kMotionVectors:
            {
                const DebugMotionVectorsSettings& s = settings.motionVectors;
                // The names first, second and current are shader property ids of temporaries, not
                // textures. The variable current follows whichever temporary holds the newest
                // image, so the steps after it need not know which optional steps ran.
                const int32_t first = ID(DepthUniforms::kTempRT);
                ve::Rendering::CommandBuffer_GetTemporaryRT(cb, first, width, height, 0, kBilinear, postfx::kFormatDefault);
                // Opacity is recorded as a global in the command buffer and not set on the
                // material. This view records it up to three times with different values, and a
                // material property would hold only the last one by the time the buffer runs.
                ve::Rendering::CommandBuffer_SetGlobalFloat(cb, ID(DepthUniforms::kOpacity), s.sourceOpacity);
                ve::Rendering::CommandBuffer_SetGlobalTexture(cb, ID(DepthUniforms::kMainTex), CameraTarget());
                ve::Rendering::CommandBuffer_Blit(cb, CameraTarget(), Temporary(first), material, 2);
                int32_t current = first;
                // An opacity or amplitude of 0 skips the step entirely, and current stays on the
                // first temporary.
                if (s.motionImageOpacity > 0.0f && s.motionImageAmplitude > 0.0f)
                {
                    // The pass reads the first temporary, so it needs a second one to write to.
                    // The first can be released right after the blit is recorded, since commands
                    // run in recorded order.
                    const int32_t second = ID(DepthUniforms::kTempRT2);
                    ve::Rendering::CommandBuffer_GetTemporaryRT(cb, second, width, height, 0, kBilinear, postfx::kFormatDefault);
                    ve::Rendering::CommandBuffer_SetGlobalFloat(cb, ID(DepthUniforms::kOpacity), s.motionImageOpacity);
                    ve::Rendering::CommandBuffer_SetGlobalFloat(cb, ID(DepthUniforms::kAmplitude), s.motionImageAmplitude);
                    ve::Rendering::CommandBuffer_SetGlobalTexture(cb, ID(DepthUniforms::kMainTex), Temporary(first));
                    ve::Rendering::CommandBuffer_Blit(cb, Temporary(first), Temporary(second), material, 3);
                    ve::Rendering::CommandBuffer_ReleaseTemporaryRT(cb, first);
                    current = second;
                }
                if (s.arrowOpacity > 0.0f && s.arrowAmplitude > 0.0f)
                {
                    const int32_t rows = s.arrowDensity;
                    // The setting gives the number of rows, and the columns are derived from the
                    // screen's width and height. The grid therefore also changes when the screen
                    // is resized.
                    const int32_t columns = postfx::ArrowColumns(rows, ve::Screen_get_width(), ve::Screen_get_height());
                    if (m_Arrows == nullptr)
                        m_Arrows = static_cast<ArrowArray*>(managed::ObjectNew(managed::ClassOf<ArrowArray>()));
                    // The mesh is rebuilt only when the grid changed or the mesh is gone, for
                    // instance destroyed from outside while the wrapper was kept. In other frames
                    // the existing mesh is reused.
                    if (m_Arrows->columnCount != columns || m_Arrows->rowCount != rows || !Alive(m_Arrows->mesh))
                    {
                        ArrowArray_Release(m_Arrows);
                        ArrowArray_BuildMesh(m_Arrows, columns, rows);
                    }
                    // The scale corrects for the aspect ratio so that arrows keep their
                    // proportions. With a density of 60 at 1920 x 1080, sy is 1/60 = 0.01667 and
                    // sx is 0.01667 * 1080 / 1920 = 0.009375.
                    const float sy = 1.0f / float(s.arrowDensity);
                    const float sx = sy * float(height) / float(width);
                    ve::Rendering::CommandBuffer_SetGlobalVector(cb, ID(DepthUniforms::kScale), {sx, sy, 0.0f, 0.0f});
                    ve::Rendering::CommandBuffer_SetGlobalFloat(cb, ID(DepthUniforms::kOpacity), s.arrowOpacity);
                    ve::Rendering::CommandBuffer_SetGlobalFloat(cb, ID(DepthUniforms::kAmplitude), s.arrowAmplitude);
                    // The array is made for this call because its single entry depends on current,
                    // which differs with the motion image step on or off.
                    managed::Array* targets = managed::ArrayNew(managed::ClassOf<RenderTargetIdentifier>(), 1);
                    targets->Elements<RenderTargetIdentifier>()[0] = Temporary(current);
                    ve::Rendering::CommandBuffer_SetRenderTarget(cb, targets, Temporary(current));
                    // The arrows are drawn over the image already in the current temporary, with
                    // no clear in between.
                    ve::Rendering::CommandBuffer_DrawMesh(cb, m_Arrows->mesh, Identity(), material, 0, 4);
                }
                ve::Rendering::CommandBuffer_SetGlobalTexture(cb, ID(DepthUniforms::kMainTex), Temporary(current));
                // A blit without a material is a plain copy. It brings the composed image back to
                // the camera target, after which the one temporary still held can be released.
                ve::Rendering::CommandBuffer_Blit(cb, Temporary(current), CameraTarget());
                ve::Rendering::CommandBuffer_ReleaseTemporaryRT(cb, current);
                break;
            }
            default:
                break;
        }
        // This runs for every mode that gets here, including the default case that records
        // nothing. Effects that check for an interrupted frame, such as motion blur, then stay out
        // of the debug picture.
        PostProcessingContext_Interrupt(context);
    }

    // ---- Ambient occlusion ----

    int32_t AmbientOcclusionComponent::occlusionSource()
    {
        // The value returned here serves two purposes: it selects the camera flags in
        // GetCameraFlags and it is the index of the occlusion pass in PopulateCommandBuffer. A
        // change to the numbering has to match the shader's pass order.
        const AmbientOcclusionSettings& s = model->m_Settings;
        return postfx::OcclusionSource(PostProcessingContext_get_isGBufferAvailable(context), s.forceForwardCompatibility, s.highPrecision);
    }

    // Tells whether occlusion can be applied to the ambient light alone. GetCameraEvent and
    // PopulateCommandBuffer both ask this, so the event the buffer is attached to agrees with the
    // way the result is composed.
    bool AmbientOcclusionComponent::ambientOnlySupported()
    {
        const AmbientOcclusionSettings& s = model->m_Settings;
        return postfx::AmbientOnlySupported(PostProcessingContext_get_isHdr(context), s.ambientOnly, PostProcessingContext_get_isGBufferAvailable(context),
                                            s.forceForwardCompatibility);
    }

    // At zero intensity the effect would cost several full-screen passes for no visible result, so
    // it counts as inactive.
    bool AmbientOcclusionComponent::active() { return EnabledAndRunning() && model->m_Settings.intensity > 0.0f; }
    int32_t AmbientOcclusionComponent::GetCameraFlags() { return postfx::OcclusionCameraFlags(occlusionSource()); }
    // The event depends on the debug mode and on ambient-only support, the same two conditions
    // that choose the branch at the end of PopulateCommandBuffer. They need to stay in step.
    int32_t AmbientOcclusionComponent::GetCameraEvent() { return postfx::OcclusionCameraEvent(ambientOnlySupported(), ProfileDebugMode(context)); }

    // Records the occlusion estimate, two filter passes and one of three ways to use the result:
    // the debug view, ambient only, or a composite over the camera image. The temporaries are
    // handed along so that no pass reads the target it writes.
    void AmbientOcclusionComponent::PopulateCommandBuffer(CommandBuffer* cb)
    {
        const AmbientOcclusionSettings& s = model->m_Settings;
        ve::Material* copy = MaterialFactory_Get(context->materialFactory, DepthShaders::kCopy);
        ve::Material* material = MaterialFactory_Get(context->materialFactory, DepthShaders::kAmbientOcclusion);
        ClearKeywords(material);
        ve::Material_SetFloat(material, ID(DepthUniforms::kIntensity), s.intensity);
        ve::Material_SetFloat(material, ID(DepthUniforms::kRadius), s.radius);
        // This is the same factor as the divisor below, seen from the shader's side: 0.5 goes with
        // a divisor of 2. The two have to change together.
        ve::Material_SetFloat(material, ID(DepthUniforms::kDownsample), s.downsampling ? 0.5f : 1.0f);
        ve::Material_SetInt(material, ID(DepthUniforms::kSampleCount), s.sampleCount);
        const bool gBuffer = PostProcessingContext_get_isGBufferAvailable(context);
        // Fog values are given to the shader only when there is no G-buffer and the scene has fog.
        // With a G-buffer, FogComponent draws the fog as its own effect, so the occlusion pass is
        // told that fog is off.
        if (!gBuffer && ve::RenderSettings_get_fog())
        {
            ve::Material_SetVector(material, ID(DepthUniforms::kFogParams),
                                   {ve::RenderSettings_get_fogDensity(), ve::RenderSettings_get_fogStartDistance(), ve::RenderSettings_get_fogEndDistance(), 0.0f});
            EnableFogModeKeyword(material, ve::RenderSettings_get_fogMode());
        }
        else
            EnableKeyword(material, DepthKeywords::kFogOff);

        const int32_t width = PostProcessingContext_get_width(context), height = PostProcessingContext_get_height(context);
        // Only the first target is reduced. At 1920 x 1080 with downsampling it is 960 x 540, and
        // the later targets return to 1920 x 1080.
        const int32_t divisor = s.downsampling ? 2 : 1;
        const int32_t source = occlusionSource();
        const int32_t occlusion1 = ID(DepthUniforms::kOcclusionTexture1), occlusion2 = ID(DepthUniforms::kOcclusionTexture2);
        const int32_t occlusion = ID(DepthUniforms::kOcclusionTexture), mainTex = ID(DepthUniforms::kMainTex);
        ve::Rendering::CommandBuffer_GetTemporaryRT(cb, occlusion1, width / divisor, height / divisor, 0, kBilinear, postfx::kFormatARGB32, kReadWriteLinear);
        // The occlusion source is used directly as the pass index.
        BlitInto(cb, Temporary(occlusion1), material, source);
        ve::Rendering::CommandBuffer_GetTemporaryRT(cb, occlusion2, width, height, 0, kBilinear, postfx::kFormatARGB32, kReadWriteLinear);
        ve::Rendering::CommandBuffer_SetGlobalTexture(cb, mainTex, Temporary(occlusion1));
        // The first filter pass comes in two variants, and the G-buffer source needs its own (4
        // instead of 3). The second filter pass, 5, is common to all sources.
        ve::Rendering::CommandBuffer_Blit(cb, Temporary(occlusion1), Temporary(occlusion2), material, source == postfx::kOcclusionFromGBuffer ? 4 : 3);
        ve::Rendering::CommandBuffer_ReleaseTemporaryRT(cb, occlusion1);
        // The finished occlusion stays allocated until the end of the method, because whichever
        // branch runs below still needs it.
        ve::Rendering::CommandBuffer_GetTemporaryRT(cb, occlusion, width, height, 0, kBilinear, postfx::kFormatARGB32, kReadWriteLinear);
        ve::Rendering::CommandBuffer_SetGlobalTexture(cb, mainTex, Temporary(occlusion2));
        ve::Rendering::CommandBuffer_Blit(cb, Temporary(occlusion2), Temporary(occlusion), material, 5);
        ve::Rendering::CommandBuffer_ReleaseTemporaryRT(cb, occlusion2);

        if (ProfileDebugMode(context) == DebugMode::kAmbientOcclusion)
        {
            ve::Rendering::CommandBuffer_SetGlobalTexture(cb, mainTex, Temporary(occlusion));
            // The debug view replaces the camera image with the occlusion and then interrupts the
            // frame, so later effects that honour the interrupt do not draw over it.
            ve::Rendering::CommandBuffer_Blit(cb, Temporary(occlusion), CameraTarget(), material, 8);
            PostProcessingContext_Interrupt(context);
        }
        else if (ambientOnlySupported())
        {
            // Both identifiers name fixed built-in targets and not textures of this frame, so the
            // array can be built once and kept for the component's lifetime.
            if (m_MRT == nullptr)
            {
                m_MRT = managed::ArrayNew(managed::ClassOf<RenderTargetIdentifier>(), 2);
                m_MRT->Elements<RenderTargetIdentifier>()[0] = ve::Rendering::RenderTargetIdentifier_FromBuiltin(ve::BuiltinRenderTextureType(10));
                m_MRT->Elements<RenderTargetIdentifier>()[1] = CameraTarget();
            }
            ve::Rendering::CommandBuffer_SetRenderTarget(cb, m_MRT, CameraTarget());
            // A blit writes to one destination, while this pass writes to two at once. The targets
            // are therefore set by hand and a quad is drawn.
            ve::Rendering::CommandBuffer_DrawMesh(cb, GraphicsUtils_get_quad(), Identity(), material, 0, 7);
        }
        else
        {
            // The composite reads the camera image and writes it too, so the image is first copied
            // into a temporary. The temporary uses an HDR format for an HDR camera, as a plain one
            // would clip bright values.
            const int32_t temp = ID(DepthUniforms::kTempRT);
            const int32_t format = PostProcessingContext_get_isHdr(context) ? postfx::kFormatDefaultHDR : postfx::kFormatDefault;
            ve::Rendering::CommandBuffer_GetTemporaryRT(cb, temp, width, height, 0, kBilinear, format);
            ve::Rendering::CommandBuffer_Blit(cb, CameraTarget(), Temporary(temp), copy, 0);
            ve::Rendering::CommandBuffer_SetGlobalTexture(cb, mainTex, Temporary(temp));
            ve::Rendering::CommandBuffer_Blit(cb, Temporary(temp), CameraTarget(), material, 6);
            ve::Rendering::CommandBuffer_ReleaseTemporaryRT(cb, temp);
        }
        ve::Rendering::CommandBuffer_ReleaseTemporaryRT(cb, occlusion);
    }

    // ---- Screen-space reflections ----

    bool ScreenSpaceReflectionComponent::active() { return EnabledAndRunning() && PostProcessingContext_get_isGBufferAvailable(context); }

    // Resolves the ids of the five reflection levels once. PopulateCommandBuffer uses them without
    // checking, so this has to run before it.
    void ScreenSpaceReflectionComponent::OnEnable()
    {
        static const char* const kNames[5] = {"_ReflectionTexture0", "_ReflectionTexture1", "_ReflectionTexture2", "_ReflectionTexture3",
                                              "_ReflectionTexture4"};
        for (int i = 0; i < 5; ++i)
            m_ReflectionTextures[i] = ID(kNames[i]);
    }

    // Sets up the material, then records the whole reflection chain: surface data, hit points,
    // reflected colour, a series of ever blurrier levels, their combination, and the composite
    // over the camera image. Later passes depend on earlier targets, so the recording order
    // matters.
    void ScreenSpaceReflectionComponent::PopulateCommandBuffer(CommandBuffer* cb)
    {
        const ScreenSpaceReflectionSettings& s = model->m_Settings;
        ve::Camera* camera = context->camera;
        const int32_t width = PostProcessingContext_get_width(context), height = PostProcessingContext_get_height(context);
        // The quality setting fixes the size of the tracing targets and of the five blur levels.
        // Everything below takes its sizes from here, except the surface data and the last copy,
        // which use the camera's size.
        const postfx::ReflectionSizes sizes = postfx::ReflectionSizesFor(width, height, s.reflection.reflectionQuality);
        ve::Material* material = MaterialFactory_Get(context->materialFactory, DepthShaders::kScreenSpaceReflection);

        ve::Material_SetInt(material, ID("_RayStepSize"), s.reflection.stepSize);
        // Only blend type 1 turns additive blending on; other values fall back to 0.
        ve::Material_SetInt(material, ID("_AdditiveReflection"), s.reflection.blendType == 1 ? 1 : 0);
        ve::Material_SetInt(material, ID("_BilateralUpsampling"), 1);
        ve::Material_SetInt(material, ID("_TreatBackfaceHitAsMiss"), 0);
        ve::Material_SetInt(material, ID("_AllowBackwardsRays"), s.reflection.reflectBackfaces ? 1 : 0);
        ve::Material_SetInt(material, ID("_TraceBehindObjects"), 1);
        ve::Material_SetInt(material, ID("_MaxSteps"), s.reflection.iterationCount);
        ve::Material_SetInt(material, ID("_FullResolutionFiltering"), 0);
        // Quality 0 is the full-resolution case. Any other value tells the shader that the tracing
        // targets are smaller than the screen.
        ve::Material_SetInt(material, ID("_HalfResolution"), s.reflection.reflectionQuality != 0 ? 1 : 0);
        ve::Material_SetInt(material, ID("_HighlightSuppression"), 0);

        const float fieldOfView = ve::Camera_get_fieldOfView(camera);
        ve::Material_SetFloat(material, ID("_PixelsPerMeterAtOneMeter"), postfx::PixelsPerMeterAtOneMeter(width, fieldOfView));
        ve::Material_SetFloat(material, ID("_ScreenEdgeFading"), s.screenEdgeMask.intensity);
        ve::Material_SetFloat(material, ID("_ReflectionBlur"), s.reflection.reflectionBlur);
        ve::Material_SetFloat(material, ID("_MaxRayTraceDistance"), s.reflection.maxDistance);
        ve::Material_SetFloat(material, ID("_FadeDistance"), s.intensity.fadeDistance);
        ve::Material_SetFloat(material, ID("_LayerThickness"), s.reflection.widthModifier);
        ve::Material_SetFloat(material, ID("_SSRMultiplier"), s.intensity.reflectionMultiplier);
        ve::Material_SetFloat(material, ID("_FresnelFade"), s.intensity.fresnelFade);
        ve::Material_SetFloat(material, ID("_FresnelFadePower"), s.intensity.fresnelFadePower);

        const ve::Matrix4x4 projection = ve::Camera_get_projectionMatrix(camera);
        ve::Material_SetVector(material, ID("_ReflectionBufferSize"), {float(sizes.width), float(sizes.height), 0.0f, 0.0f});
        ve::Material_SetVector(material, ID("_ScreenSize"), {float(width), float(height), 0.0f, 0.0f});
        // The reciprocals are calculated once here, so a width of 1920 is passed as about 0.00052
        // and the shader can multiply instead of divide.
        ve::Material_SetVector(material, ID("_InvScreenSize"), {1.0f / float(width), 1.0f / float(height), 0.0f, 0.0f});
        ve::Material_SetVector(material, ID("_ProjInfo"), postfx::ReflectionProjectionInfo(projection, width, height));
        ve::Material_SetVector(material, ID("_CameraClipInfo"),
                               postfx::ReflectionCameraClipInfo(ve::Camera_get_nearClipPlane(camera), ve::Camera_get_farClipPlane(camera)));
        ve::Material_SetMatrix(material, ID("_ProjectToPixelMatrix"), postfx::ProjectToPixelMatrix(projection, width, height));
        const ve::Matrix4x4 worldToCamera = ve::Camera_get_worldToCameraMatrix(camera);
        ve::Material_SetMatrix(material, ID("_WorldToCameraMatrix"), worldToCamera);
        // The inverse is taken from the very matrix passed on the line above, so the two are a
        // matching pair and a point taken to camera space and back returns to its place.
        ve::Material_SetMatrix(material, ID("_CameraToWorldMatrix"), ve::Matrix4x4_Inverse(worldToCamera));

        const int32_t format = postfx::ReflectionIntermediateFormat(PostProcessingContext_get_isHdr(context));
        const int32_t normalAndRoughness = ID("_NormalAndRoughnessTexture"), hitPoint = ID("_HitPointTexture");
        const int32_t filtered = ID("_FilteredReflections"), finalReflection = ID("_FinalReflectionTexture"), blur = ID("_BlurTexture");
        const int32_t temp = ID("_TempTexture");
        // A size of -1 stands for the camera's own pixel size. The surface data therefore keeps
        // full resolution even when the tracing targets are reduced, and point filtering keeps
        // neighbouring values from mixing.
        ve::Rendering::CommandBuffer_GetTemporaryRT(cb, normalAndRoughness, -1, -1, 0, kPoint, postfx::kFormatARGB32, kReadWriteLinear);
        ve::Rendering::CommandBuffer_GetTemporaryRT(cb, hitPoint, sizes.width, sizes.height, 0, kBilinear, postfx::kFormatARGBHalf, kReadWriteLinear);
        for (int i = 0; i < 5; ++i)
            ve::Rendering::CommandBuffer_GetTemporaryRT(cb, m_ReflectionTextures[i], sizes.mipWidth[i], sizes.mipHeight[i], 0, kBilinear, format);
        ve::Rendering::CommandBuffer_GetTemporaryRT(cb, filtered, sizes.width, sizes.height, 0, kPoint, format);
        ve::Rendering::CommandBuffer_GetTemporaryRT(cb, finalReflection, sizes.width, sizes.height, 0, kPoint, format);
        ve::Rendering::CommandBuffer_Blit(cb, CameraTarget(), Temporary(normalAndRoughness), material, 6);
        ve::Rendering::CommandBuffer_Blit(cb, CameraTarget(), Temporary(hitPoint), material, 0);
        ve::Rendering::CommandBuffer_Blit(cb, CameraTarget(), Temporary(filtered), material, 5);
        // Level 0 is made from the reflected colour by its own pass. It has to be ready before the
        // loop, which derives each further level from the one before.
        ve::Rendering::CommandBuffer_Blit(cb, Temporary(filtered), Temporary(m_ReflectionTextures[0]), material, 8);
        // Each level is blurred from its predecessor in two steps, horizontally into a scratch
        // target and then vertically into the level. For i = 1, level 0 goes into the scratch
        // target and from there into level 1, at the size of level 1. The scratch target is
        // requested again each time because the level size changes.
        for (int i = 1; i < 5; ++i)
        {
            ve::Rendering::CommandBuffer_GetTemporaryRT(cb, blur, sizes.mipWidth[i], sizes.mipHeight[i], 0, kBilinear, format);
            // The axis is recorded as a global because both directions use the same material and
            // pass. Each blit sees the value recorded just before it.
            ve::Rendering::CommandBuffer_SetGlobalVector(cb, ID("_Axis"), {1.0f, 0.0f, 0.0f, 0.0f});
            // The level passed is that of the source, so it runs from 0 to 3 while i runs from 1
            // to 4. It stays valid for the vertical step as well.
            ve::Rendering::CommandBuffer_SetGlobalFloat(cb, ID("_CurrentMipLevel"), float(i - 1));
            ve::Rendering::CommandBuffer_Blit(cb, Temporary(m_ReflectionTextures[i - 1]), Temporary(blur), material, 2);
            ve::Rendering::CommandBuffer_SetGlobalVector(cb, ID("_Axis"), {0.0f, 1.0f, 0.0f, 0.0f});
            ve::Rendering::CommandBuffer_Blit(cb, Temporary(blur), Temporary(m_ReflectionTextures[i]), material, 2);
            ve::Rendering::CommandBuffer_ReleaseTemporaryRT(cb, blur);
        }
        // The blit names only level 0 as its source, but this has to come after the loop so that
        // the blurrier levels are filled by the time the pass runs.
        ve::Rendering::CommandBuffer_Blit(cb, Temporary(m_ReflectionTextures[0]), Temporary(finalReflection), material, 3);
        ve::Rendering::CommandBuffer_GetTemporaryRT(cb, temp, ve::Camera_get_pixelWidth(camera), ve::Camera_get_pixelHeight(camera), 0, kBilinear, format);
        // The composite reads the camera image, so it is written to a temporary first and then
        // copied back with a plain blit.
        ve::Rendering::CommandBuffer_Blit(cb, CameraTarget(), Temporary(temp), material, 1);
        ve::Rendering::CommandBuffer_Blit(cb, Temporary(temp), CameraTarget());
        ve::Rendering::CommandBuffer_ReleaseTemporaryRT(cb, temp);
    }

    // ---- Deferred fog ----

    bool FogComponent::active() { return EnabledAndRunning() && PostProcessingContext_get_isGBufferAvailable(context) && ve::RenderSettings_get_fog(); }

    // Reads the scene's fog settings afresh for each recording, so changes made to them during
    // play are picked up. The fog is then applied from a copy of the camera image back onto the
    // camera target.
    void FogComponent::PopulateCommandBuffer(CommandBuffer* cb)
    {
        ve::Material* material = MaterialFactory_Get(context->materialFactory, DepthShaders::kFog);
        // Removes the keyword of the previous fog mode. Without this, switching the scene from
        // linear to exponential fog would leave both keywords enabled.
        ClearKeywords(material);
        // The scene's colour is adapted to the project's colour space, so that the fog matches in
        // linear and gamma rendering.
        const ve::Color color = postfx::FogColor(ve::RenderSettings_get_fogColor(), GraphicsUtils_get_isLinearColorSpace());
        ve::Material_SetColor(material, ID(DepthUniforms::kFogColor), color);
        ve::Material_SetFloat(material, ID(DepthUniforms::kDensity), ve::RenderSettings_get_fogDensity());
        ve::Material_SetFloat(material, ID(DepthUniforms::kStart), ve::RenderSettings_get_fogStartDistance());
        ve::Material_SetFloat(material, ID(DepthUniforms::kEnd), ve::RenderSettings_get_fogEndDistance());
        EnableFogModeKeyword(material, ve::RenderSettings_get_fogMode());
        const int32_t temp = ID(DepthUniforms::kTempRT);
        const int32_t format = PostProcessingContext_get_isHdr(context) ? postfx::kFormatDefaultHDR : postfx::kFormatDefault;
        ve::Rendering::CommandBuffer_GetTemporaryRT(cb, temp, PostProcessingContext_get_width(context), PostProcessingContext_get_height(context), 24,
                                                    kBilinear, format);
        ve::Rendering::CommandBuffer_Blit(cb, CameraTarget(), Temporary(temp));
        // Pass 1 includes the skybox and pass 0 leaves it out. Both read the copy, since the
        // camera target is being written.
        ve::Rendering::CommandBuffer_Blit(cb, Temporary(temp), CameraTarget(), material, model->m_Settings.affectsSkybox ? 1 : 0);
        ve::Rendering::CommandBuffer_ReleaseTemporaryRT(cb, temp);
    }

    // ---- Motion blur and frame blending ----

    FrameBlendingFilter* NewFrameBlendingFilter()
    {
        // Builds a filter with four empty history slots and picks its storage format from what the
        // device supports. The choice is made once and holds for the filter's lifetime.
        auto* self = static_cast<FrameBlendingFilter*>(managed::ObjectNew(managed::ClassOf<FrameBlendingFilter>()));
        self->m_Luma = managed::ArrayNew(managed::ClassOf<ve::RenderTexture>(), 4);
        self->m_Chroma = managed::ArrayNew(managed::ClassOf<ve::RenderTexture>(), 4);
        // Compression writes luma and chroma in one draw, so it takes both the R8 format and at
        // least two simultaneous render targets. If either is missing, frames are stored whole in
        // m_RawFormat.
        self->m_UseCompression = ve::SystemInfo_SupportsRenderTextureFormat(ve::RenderTextureFormat(postfx::kFormatR8)) &&
                                 ve::SystemInfo_get_supportedRenderTargetCount() > 1;
        // The compact colour formats first, then the default.
        self->m_RawFormat = postfx::kFormatDefault;
        // The first supported format wins. If the device lacks RGB565 but has ARGB4444, the loop
        // stops at 5 and never asks about 6; if it has none of them, the default set above stays.
        for (int32_t format : {4 /* RGB565 */, 5 /* ARGB4444 */, 6 /* ARGB1555 */})
            if (ve::SystemInfo_SupportsRenderTextureFormat(ve::RenderTextureFormat(format)))
            {
                self->m_RawFormat = format;
                break;
            }
        // No real frame count is -1, so the first PushFrame is not mistaken for a repeat.
        self->m_LastFrameCount = -1;
        return self;
    }

    namespace
    {
        // Returns a reference into the managed array, so callers can store or clear the slot's
        // texture through it.
        ve::RenderTexture*& LumaAt(FrameBlendingFilter* self, int32_t slot) { return self->m_Luma->Elements<ve::RenderTexture*>()[slot]; }
        ve::RenderTexture*& ChromaAt(FrameBlendingFilter* self, int32_t slot) { return self->m_Chroma->Elements<ve::RenderTexture*>()[slot]; }

        // Gives a slot's textures back to the engine's pool and clears the entries. Clearing them
        // makes a second release harmless and tells BlendFrames that the slot is empty. Without
        // compression the chroma entry is null and is skipped.
        void ReleaseSlot(FrameBlendingFilter* self, int32_t slot)
        {
            for (ve::RenderTexture** texture : {&LumaAt(self, slot), &ChromaAt(self, slot)})
            {
                if (*texture != nullptr)
                    ve::RenderTexture_ReleaseTemporary(*texture);
                *texture = nullptr;
            }
        }

        ve::RenderTexture* PointTemporary(int32_t width, int32_t height, int32_t format, ve::RenderTextureReadWrite readWrite)
        {
            ve::RenderTexture* texture = ve::RenderTexture_GetTemporary(width, height, 0, ve::RenderTextureFormat(format), readWrite);
            // Pooled textures may come back with the filter mode of an earlier user, so it is set
            // on every request.
            ve::Texture_set_filterMode(texture, kPoint);
            return texture;
        }
    }

    // Empties all four slots but keeps the arrays and the chosen formats, so the same filter can
    // take frames again afterwards.
    void FrameBlendingFilter_Dispose(FrameBlendingFilter* self)
    {
        for (int32_t slot = 0; slot < 4; ++slot)
        {
            ReleaseSlot(self, slot);
            self->m_Times[slot] = 0.0f;
        }
    }

    // Stores the given image as the newest history frame. The four slots form a ring indexed by
    // frame count, so a frame replaces the one stored four frames earlier. The textures are
    // acquired at once, while the copy into them is only recorded.
    void FrameBlendingFilter_PushFrame(FrameBlendingFilter* self, CommandBuffer* cb, RenderTargetIdentifier source, int32_t width, int32_t height,
                                       ve::Material* material)
    {
        const int32_t frameCount = ve::Time_get_frameCount();
        // A second call in the same frame would release the texture that commands recorded by the
        // first call still write to, so it is ignored.
        if (frameCount == self->m_LastFrameCount)
            return;
        // Frame 10 goes to slot 2, and frame 14 will overwrite it. When frames are skipped, a slot
        // simply keeps its older picture and its older time.
        const int32_t slot = frameCount % 4;
        ReleaseSlot(self, slot);
        ve::Rendering::CommandBuffer_SetGlobalTexture(cb, ID(DepthUniforms::kMainTex), source);
        if (self->m_UseCompression)
        {
            // The linear setting prevents an sRGB conversion, which would alter the encoded luma
            // and chroma values on their way in and out.
            ve::RenderTexture* luma = PointTemporary(width, height, postfx::kFormatR8, ve::RenderTextureReadWrite::Linear);
            ve::RenderTexture* chroma = PointTemporary(width, height, postfx::kFormatR8, ve::RenderTextureReadWrite::Linear);
            LumaAt(self, slot) = luma;
            ChromaAt(self, slot) = chroma;
            if (self->m_MRT == nullptr)
                self->m_MRT = managed::ArrayNew(managed::ClassOf<RenderTargetIdentifier>(), 2);
            // The array is reused, but its entries are written on every push because the slot's
            // textures are new each time.
            self->m_MRT->Elements<RenderTargetIdentifier>()[0] = ve::Rendering::RenderTargetIdentifier_FromTexture(luma);
            self->m_MRT->Elements<RenderTargetIdentifier>()[1] = ve::Rendering::RenderTargetIdentifier_FromTexture(chroma);
            // The compression pass draws the quad mesh, which binds no source of its own.
            ve::Rendering::CommandBuffer_SetGlobalTexture(cb, ID("_CompressSource"), source);
            ve::Rendering::CommandBuffer_SetRenderTarget(cb, self->m_MRT, ve::Rendering::RenderTargetIdentifier_FromTexture(luma));
            ve::Rendering::CommandBuffer_DrawMesh(cb, GraphicsUtils_get_quad(), Identity(), material, 0, 6);
        }
        else
        {
            // Without compression the luma slot holds the complete colour image and the chroma
            // slot stays null. A non-null luma entry therefore marks a filled slot in both storage
            // modes.
            ve::RenderTexture* luma = PointTemporary(width, height, self->m_RawFormat, ve::RenderTextureReadWrite::Default);
            LumaAt(self, slot) = luma;
            ve::Rendering::CommandBuffer_Blit(cb, source, ve::Rendering::RenderTargetIdentifier_FromTexture(luma));
        }
        // The time is kept beside the picture because the blend weight depends on the frame's age
        // in seconds, not on the number of frames in between.
        self->m_Times[slot] = ve::Time_get_time();
        self->m_LastFrameCount = frameCount;
    }

    // Blends the source with up to four stored frames in a single pass. Textures and weights go
    // straight onto the material, so one material can serve only one such blend per execution of
    // the command buffer.
    void FrameBlendingFilter_BlendFrames(FrameBlendingFilter* self, CommandBuffer* cb, float strength, RenderTargetIdentifier source,
                                         RenderTargetIdentifier destination, ve::Material* material)
    {
        static const char* const kLuma[4] = {"_History1LumaTex", "_History2LumaTex", "_History3LumaTex", "_History4LumaTex"};
        static const char* const kChroma[4] = {"_History1ChromaTex", "_History2ChromaTex", "_History3ChromaTex", "_History4ChromaTex"};
        static const char* const kWeight[4] = {"_History1Weight", "_History2Weight", "_History3Weight", "_History4Weight"};
        const float now = ve::Time_get_time();
        int32_t slots[4];
        // The helper turns the current frame count into the slots to read. The k-th entry feeds
        // the shader's history input k + 1.
        postfx::FrameBlendingSlots(ve::Time_get_frameCount(), slots);
        for (int k = 0; k < 4; ++k)
        {
            const int32_t slot = slots[k];
            ve::Material_SetTexture(material, ID(kLuma[k]), LumaAt(self, slot));
            ve::Material_SetTexture(material, ID(kChroma[k]), ChromaAt(self, slot));
            // A slot without a texture never blends, whatever its time says.
            const float weight = LumaAt(self, slot) != nullptr ? postfx::FrameBlendingWeight(self->m_Times[slot], now, strength) : 0.0f;
            ve::Material_SetFloat(material, ID(kWeight[k]), weight);
        }
        ve::Rendering::CommandBuffer_SetGlobalTexture(cb, ID(DepthUniforms::kMainTex), source);
        // The pass has to match the way PushFrame stored the frames: 7 decodes separate luma and
        // chroma, 8 reads whole colours.
        ve::Rendering::CommandBuffer_Blit(cb, source, destination, material, self->m_UseCompression ? 7 : 8);
    }

    bool MotionBlurComponent::active()
    {
        // The device is asked only for an enabled model of a running frame.
        if (!EnabledAndRunning())
            return false;
        const MotionBlurSettings& s = model->m_Settings;
        return postfx::MotionBlurActive(model->m_Enabled, s.shutterAngle, s.frameBlending, ve::SystemInfo_get_supportsMotionVectors(),
                                        ve::SystemInfo_get_graphicsDeviceType(), context->interrupted);
    }

    // What the camera has to render depends on the shutter angle alone, as frame blending works
    // from finished images.
    int32_t MotionBlurComponent::GetCameraFlags() { return postfx::MotionBlurCameraFlags(model->m_Settings.shutterAngle); }

    // Returns the history textures to the pool but keeps the filter object, so that enabling the
    // effect again starts with empty slots and the formats already chosen.
    void MotionBlurComponent::OnDisable()
    {
        if (m_FrameBlendingFilter != nullptr)
            FrameBlendingFilter_Dispose(m_FrameBlendingFilter);
    }

    // Goes further than OnDisable and drops the filter as well. PopulateCommandBuffer creates a
    // new one, with empty history, the next time frame blending is wanted.
    void MotionBlurComponent::ResetHistory()
    {
        if (m_FrameBlendingFilter != nullptr)
            FrameBlendingFilter_Dispose(m_FrameBlendingFilter);
        m_FrameBlendingFilter = nullptr;
    }

    // Blurs the source along its motion into the destination. The velocity is reduced in steps to
    // a coarse grid of tile maxima, which is then widened to neighbouring tiles, and the last pass
    // uses both velocity and grid. Source and destination must be different targets, because the
    // last pass reads one while writing the other.
    void MotionBlurComponent::Reconstruct(CommandBuffer* cb, RenderTargetIdentifier source, RenderTargetIdentifier destination, ve::Material* material)
    {
        // The packed 10-bit format is preferred for its finer steps in the velocity data, and the
        // 8-bit format is the fallback.
        const int32_t packedFormat = ve::SystemInfo_SupportsRenderTextureFormat(ve::RenderTextureFormat(postfx::kFormatARGB2101010))
                                         ? postfx::kFormatARGB2101010
                                         : postfx::kFormatARGB32;
        const MotionBlurSettings& s = model->m_Settings;
        const int32_t width = PostProcessingContext_get_width(context), height = PostProcessingContext_get_height(context);
        // The blur radius and tile size follow from the height alone, so the blur covers the same
        // share of the picture at different resolutions.
        const postfx::ReconstructionSizes sizes = postfx::ReconstructionSizesFor(height);
        auto temporary = [&](int32_t id, int32_t w, int32_t h, int32_t format) {
            ve::Rendering::CommandBuffer_GetTemporaryRT(cb, id, w, h, 0, kPoint, format, kReadWriteLinear);
        };
        auto pass = [&](int32_t from, int32_t to, int32_t index) {
            ve::Rendering::CommandBuffer_SetGlobalTexture(cb, ID(DepthUniforms::kMainTex), Temporary(from));
            ve::Rendering::CommandBuffer_Blit(cb, Temporary(from), Temporary(to), material, index);
        };
        // A full turn of 360 degrees means the whole frame's motion. An angle of 270 gives 0.75,
        // so the blur covers three quarters of it.
        ve::Rendering::CommandBuffer_SetGlobalFloat(cb, ID(DepthUniforms::kVelocityScale), s.shutterAngle / 360.0f);
        ve::Rendering::CommandBuffer_SetGlobalFloat(cb, ID(DepthUniforms::kMaxBlurRadius), float(sizes.maxBlurRadius));
        ve::Rendering::CommandBuffer_SetGlobalFloat(cb, ID(DepthUniforms::kRcpMaxBlurRadius), 1.0f / float(sizes.maxBlurRadius));
        const int32_t velocity = ID(DepthUniforms::kVelocityTex), tile2 = ID(DepthUniforms::kTile2RT), tile4 = ID(DepthUniforms::kTile4RT);
        const int32_t tile8 = ID(DepthUniforms::kTile8RT), tileV = ID(DepthUniforms::kTileVRT), neighborMax = ID(DepthUniforms::kNeighborMaxTex);
        temporary(velocity, width, height, packedFormat);
        BlitInto(cb, Temporary(velocity), material, 0);
        // The reduction halves the size step by step. From 1920 x 1080 it goes to 960 x 540, 480 x
        // 270 and 240 x 135, and each source is released as soon as the next level is recorded.
        temporary(tile2, width / 2, height / 2, postfx::kFormatRGHalf);
        pass(velocity, tile2, 1);
        temporary(tile4, width / 4, height / 4, postfx::kFormatRGHalf);
        pass(tile2, tile4, 2);
        ve::Rendering::CommandBuffer_ReleaseTemporaryRT(cb, tile2);
        temporary(tile8, width / 8, height / 8, postfx::kFormatRGHalf);
        pass(tile4, tile8, 2);
        ve::Rendering::CommandBuffer_ReleaseTemporaryRT(cb, tile4);
        ve::Rendering::CommandBuffer_SetGlobalVector(cb, ID(DepthUniforms::kTileMaxOffs), sizes.tileMaxOffset);
        ve::Rendering::CommandBuffer_SetGlobalFloat(cb, ID(DepthUniforms::kTileMaxLoop), float(sizes.tileMaxLoop));
        // The last reduction goes straight to one texel per tile, by integer division. With a tile
        // size of 16, for example, 1920 x 1080 becomes 120 x 67. The loop count and offset
        // recorded above tell the pass how many texels of the previous level to cover.
        temporary(tileV, width / sizes.tileSize, height / sizes.tileSize, postfx::kFormatRGHalf);
        pass(tile8, tileV, 3);
        ve::Rendering::CommandBuffer_ReleaseTemporaryRT(cb, tile8);
        temporary(neighborMax, width / sizes.tileSize, height / sizes.tileSize, postfx::kFormatRGHalf);
        pass(tileV, neighborMax, 4);
        ve::Rendering::CommandBuffer_ReleaseTemporaryRT(cb, tileV);
        ve::Rendering::CommandBuffer_SetGlobalFloat(cb, ID(DepthUniforms::kLoopCount), float(postfx::ReconstructionLoopCount(s.sampleCount)));
        ve::Rendering::CommandBuffer_SetGlobalTexture(cb, ID(DepthUniforms::kMainTex), source);
        ve::Rendering::CommandBuffer_Blit(cb, source, destination, material, 5);
        // Velocity and the neighbour maxima are released only now, because the final pass needs
        // them besides its source image.
        ve::Rendering::CommandBuffer_ReleaseTemporaryRT(cb, velocity);
        ve::Rendering::CommandBuffer_ReleaseTemporaryRT(cb, neighborMax);
    }

    // Chooses between blur with blending, blur alone and blending alone. In all three cases the
    // temporary frame keeps the pass from reading the camera target while writing to it.
    void MotionBlurComponent::PopulateCommandBuffer(CommandBuffer* cb)
    {
        // The first call records nothing and only clears the flag. Returning before the temporary
        // is requested leaves nothing to release.
        if (m_FirstFrame)
        {
            m_FirstFrame = false;
            return;
        }
        ve::Material* material = MaterialFactory_Get(context->materialFactory, DepthShaders::kMotionBlur);
        ve::Material* blit = MaterialFactory_Get(context->materialFactory, DepthShaders::kCopy);
        const MotionBlurSettings& s = model->m_Settings;
        const int32_t width = PostProcessingContext_get_width(context), height = PostProcessingContext_get_height(context);
        const int32_t format = PostProcessingContext_get_isHdr(context) ? postfx::kFormatDefaultHDR : postfx::kFormatDefault;
        const int32_t tempFrame = ID(DepthUniforms::kTempFrame);
        ve::Rendering::CommandBuffer_GetTemporaryRT(cb, tempFrame, width, height, 0, kPoint, format);
        // The filter is created on first need. The branches that use it below all require frame
        // blending above 0, so they find it in place.
        if (m_FrameBlendingFilter == nullptr && s.frameBlending > 0.0f)
            m_FrameBlendingFilter = NewFrameBlendingFilter();
        if (s.shutterAngle > 0.0f && s.frameBlending > 0.0f)
        {
            // The blurred image goes into the temporary and is then blended with the history onto
            // the camera target.
            Reconstruct(cb, CameraTarget(), Temporary(tempFrame), material);
            FrameBlendingFilter_BlendFrames(m_FrameBlendingFilter, cb, s.frameBlending, Temporary(tempFrame), CameraTarget(), material);
            // The push comes after the blend, so a frame is not blended with itself. What is
            // stored is the image before blending; storing the blended result would feed old
            // frames back into the history and leave long trails.
            FrameBlendingFilter_PushFrame(m_FrameBlendingFilter, cb, Temporary(tempFrame), width, height, material);
        }
        else if (s.shutterAngle > 0.0f)
        {
            ve::Rendering::CommandBuffer_SetGlobalTexture(cb, ID(DepthUniforms::kMainTex), CameraTarget());
            // Here the temporary is the source, so the camera image is copied into it first and
            // the blur writes straight back to the camera target.
            ve::Rendering::CommandBuffer_Blit(cb, CameraTarget(), Temporary(tempFrame), blit, 0);
            Reconstruct(cb, Temporary(tempFrame), CameraTarget(), material);
        }
        else if (s.frameBlending > 0.0f)
        {
            ve::Rendering::CommandBuffer_SetGlobalTexture(cb, ID(DepthUniforms::kMainTex), CameraTarget());
            ve::Rendering::CommandBuffer_Blit(cb, CameraTarget(), Temporary(tempFrame), blit, 0);
            FrameBlendingFilter_BlendFrames(m_FrameBlendingFilter, cb, s.frameBlending, Temporary(tempFrame), CameraTarget(), material);
            // As above, the unblended copy is stored once the blend has been recorded.
            FrameBlendingFilter_PushFrame(m_FrameBlendingFilter, cb, Temporary(tempFrame), width, height, material);
        }
        ve::Rendering::CommandBuffer_ReleaseTemporaryRT(cb, tempFrame);
    }
}
