// The image-pass effects among the depth, temporal and debug components: temporal antialiasing,
// eye adaptation from the compute histogram and depth of field; and the components' managed classes.
#include <algorithm>
#include <cmath>

#include "GameScripts/Effects/Post/DepthTemporalShared.h"
#include "GameScripts/Effects/Post/PostProcessingDepthMaths.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PostProcessing
{
    using namespace depthfx;
    namespace
    {
        // Wraps the engine's temporary pool. The caller owns the result and hands it back with
        // RenderTexture_ReleaseTemporary; the stack's RenderTextureFactory doesn't know of it, so
        // its ReleaseAll leaves the texture alone. That is what lets the antialiasing history
        // outlive a frame.
        ve::RenderTexture* TemporaryNamed(int32_t width, int32_t height, ve::RenderTextureFormat format, const char* name)
        {
            ve::RenderTexture* texture = ve::RenderTexture_GetTemporary(width, height, 0, format);
            ve::Object_set_name(texture, PostText(name));
            return texture;
        }

        // A persistent render texture of the stack (hide flags 52), created on the device.
        ve::RenderTexture* NewKeptTexture(int32_t width, int32_t height, ve::RenderTextureFormat format, int32_t filter)
        {
            ve::RenderTexture* texture = ve::RenderTexture_New(width, height, 0, format);
            // The hide flags keep the engine from saving the texture or dropping it on a scene
            // change, so whoever holds it must free it explicitly.
            ve::Object_set_hideFlags(texture, kHideAndDontSave);
            ve::Texture_set_filterMode(texture, filter);
            ve::Texture_set_wrapMode(texture, kClamp);
            (void)ve::RenderTexture_Create(texture);
            return texture;
        }

        // Liveness is tested first because IsCreated is only meaningful on a live object. A
        // texture can also be alive while its device memory is gone, and callers treat both cases
        // as a reason to build a new one.
        bool AliveAndCreated(ve::RenderTexture* texture) { return Alive(texture) && ve::RenderTexture_IsCreated(texture); }
    }

    // ---- Temporal antialiasing ----

    bool TaaComponent::active()
    {
        // The FXAA component is initialised with the same antialiasing model, so an enabled model
        // isn't enough: the method has to be 1 for this component to run. The remaining conditions
        // depend on the device's motion vector support, its render target count and whether the
        // context was interrupted.
        return EnabledAndRunning() && model->m_Settings.method == 1 && postfx::TaaActive(model->m_Enabled, model->m_Settings.method, ve::SystemInfo_get_supportsMotionVectors(),
                                                     ve::SystemInfo_get_supportedRenderTargetCount(), context->interrupted);
    }

    // Returns the offset of the current index and then steps the index, so each call consumes one
    // sample. Call it once per frame; a second call would skip a sample of the sequence. OnDisable
    // puts the index back to 0.
    ve::Vector2 TaaComponent::GenerateRandomOffset()
    {
        const ve::Vector2 offset = postfx::TaaJitterOffset(m_SampleIndex);
        m_SampleIndex = postfx::NextTaaSample(m_SampleIndex);
        return offset;
    }

    // Runs from the behaviour's OnPreCull, so culling and drawing use the shifted matrix, and
    // OnPostRender resets it afterwards. The offset is kept in pixels while the matrix is built
    // and is turned into a fraction of the image only at the end.
    void TaaComponent::SetProjectionMatrix(JitteredMatrixFunc func)
    {
        const TaaSettings& settings = model->m_Settings.taaSettings;
        ve::Vector2 jitter = GenerateRandomOffset();
        // The spread scales the offset while it is in pixels: an offset of 0.5 with a spread of
        // 0.75 moves the image by 0.375 pixel.
        jitter.x *= settings.jitterSpread;
        jitter.y *= settings.jitterSpread;
        ve::Camera* camera = context->camera;
        // The plain matrix has to be stored before the projection is replaced below; read later,
        // it would already contain the jitter.
        ve::Camera_set_nonJitteredProjectionMatrix(camera, ve::Camera_get_projectionMatrix(camera));
        const float width = float(PostProcessingContext_get_width(context)), height = float(PostProcessingContext_get_height(context));
        bool supplied = false;
        if (func != nullptr)
        {
            // The runtime takes a value-type argument as a pointer to its data, hence the address
            // of the local vector.
            void* args[] = {&jitter};
            managed::Object* exception = nullptr;
            managed::Object* result = managed::DelegateInvoke(func, args, &exception);
            // A delegate that throws or returns null leaves supplied false, and the built-in
            // matrix is used. The exception goes no further, so the frame is still drawn.
            if (exception == nullptr && result != nullptr)
            {
                // The unboxed data is read as a Matrix4x4 without a type check, so a delegate
                // stored in jitteredMatrixFunc must return exactly that type.
                ve::Camera_set_projectionMatrix(camera, *static_cast<ve::Matrix4x4*>(managed::ObjectUnbox(result)));
                supplied = true;
            }
        }
        // Both built-in variants start from the camera's own lens values and not from its current
        // matrix, so an offset can't pile up from frame to frame.
        if (!supplied)
        {
            const float nearPlane = ve::Camera_get_nearClipPlane(camera), farPlane = ve::Camera_get_farClipPlane(camera);
            const float aspect = ve::Camera_get_aspect(camera);
            ve::Camera_set_projectionMatrix(camera, ve::Camera_get_orthographic(camera)
                                                        ? postfx::JitteredOrthographic(ve::Camera_get_orthographicSize(camera), aspect, nearPlane, farPlane,
                                                                                       width, height, jitter)
                                                        : postfx::JitteredPerspective(ve::Camera_get_fieldOfView(camera), aspect, nearPlane, farPlane, width,
                                                                                      height, jitter));
        }
        // Transparent geometry is drawn with the unshifted matrix stored above.
        ve::Camera_set_useJitteredProjectionMatrixForTransparentRendering(camera, false);
        // From here on the offset is a fraction of the image: 0.375 pixel at a width of 1920
        // becomes about 0.000195. The division must follow the matrix code, which takes the offset
        // in pixels together with the width and height.
        jitter.x /= width;
        jitter.y /= height;
        ve::Material* material = MaterialFactory_Get(context->materialFactory, DepthShaders::kTaa);
        ve::Material_SetVector(material, ID(DepthUniforms::kJitter), {jitter.x, jitter.y, 0.0f, 0.0f});
        // Kept for the rest of the frame: OnRenderImage passes it to the depth of field, which
        // filters its confusion texture with the same offset.
        jitterVector = jitter;
    }

    // Resolves source against the history into two targets at once: destination gets the image for
    // this frame and a new temporary gets the history for the next. The two history textures then
    // change places, so exactly one is held between frames.
    void TaaComponent::Render(ve::RenderTexture* source, ve::RenderTexture* destination)
    {
        static const char* const kHistoryName = "TAA History";
        ve::Material* material = MaterialFactory_Get(context->materialFactory, DepthShaders::kTaa);
        ClearKeywords(material);
        const int32_t width = ve::RenderTexture_get_width(source), height = ve::RenderTexture_get_height(source);
        const ve::RenderTextureFormat format = ve::RenderTexture_get_format(source);
        // The history must match the source in size. After a reset, on first use or after a resize
        // it is replaced and filled from the current source with pass 2, so the resolve below
        // doesn't blend in an unrelated image.
        if (resetHistory || m_HistoryTexture == nullptr || ve::RenderTexture_get_width(m_HistoryTexture) != width ||
            ve::RenderTexture_get_height(m_HistoryTexture) != height)
        {
            if (m_HistoryTexture != nullptr)
                ve::RenderTexture_ReleaseTemporary(m_HistoryTexture);
            m_HistoryTexture = TemporaryNamed(width, height, format, kHistoryName);
            ve::Graphics_Blit(source, m_HistoryTexture, material, 2);
        }
        const TaaSettings& settings = model->m_Settings.taaSettings;
        ve::Material_SetVector(material, ID(DepthUniforms::kSharpenParameters), {settings.sharpen, 0.0f, 0.0f, 0.0f});
        ve::Material_SetVector(material, ID(DepthUniforms::kFinalBlendParameters), {settings.stationaryBlending, settings.motionBlending, 6000.0f, 0.0f});
        ve::Material_SetTexture(material, ID(DepthUniforms::kMainTex), source);
        ve::Material_SetTexture(material, ID(DepthUniforms::kHistoryTex), m_HistoryTexture);
        // The old history is read by the same draw that writes the new one, so a second texture is
        // needed; a texture can't be sampled and rendered to at once.
        ve::RenderTexture* history = TemporaryNamed(width, height, format, kHistoryName);
        // The two-element array is created once and refilled on each call, which avoids a managed
        // allocation per frame.
        if (m_MRT == nullptr)
            m_MRT = managed::ArrayNew(managed::ClassOf<ve::RenderBuffer>(), 2);
        // Element 0 is the visible image and element 1 the next history; the order must match the
        // shader's output slots.
        m_MRT->Elements<ve::RenderBuffer>()[0] = ve::RenderTexture_get_colorBuffer(destination);
        m_MRT->Elements<ve::RenderBuffer>()[1] = ve::RenderTexture_get_colorBuffer(history);
        // The depth buffer of source is bound along with the two colour targets, as neither
        // target's own depth is used here.
        ve::Graphics_SetRenderTarget(m_MRT, ve::RenderTexture_get_depthBuffer(source));
        // The projection type picks the pass: 1 for an orthographic camera, 0 for a perspective
        // one.
        GraphicsUtils_Blit(material, ve::Camera_get_orthographic(context->camera) ? 1 : 0);
        // The old history may go back to the pool only now, after the draw that sampled it. The
        // new one stays checked out until the next Render or OnDisable.
        ve::RenderTexture_ReleaseTemporary(m_HistoryTexture);
        m_HistoryTexture = history;
        resetHistory = false;
    }

    // Returns the held history and clears the pointer, so a repeated call releases nothing twice
    // and the next Render builds a fresh history. The jitter sequence restarts at its first
    // sample.
    void TaaComponent::OnDisable()
    {
        if (m_HistoryTexture != nullptr)
            ve::RenderTexture_ReleaseTemporary(m_HistoryTexture);
        m_HistoryTexture = nullptr;
        m_SampleIndex = 0;
        ResetHistory();
    }

    // ---- Eye adaptation ----

    bool EyeAdaptationComponent::active() { return EnabledAndRunning() && ve::SystemInfo_get_supportsComputeShaders(); }

    // The pool array itself survives and only its two elements are destroyed and nulled; Prepare
    // sees the empty elements and creates new textures. The null tests matter because this can be
    // called before Prepare has ever run.
    void EyeAdaptationComponent::OnDisable()
    {
        if (m_AutoExposurePool != nullptr)
            for (int i = 0; i < 2; ++i)
            {
                GraphicsUtils_Destroy(m_AutoExposurePool->Elements<ve::RenderTexture*>()[i]);
                m_AutoExposurePool->Elements<ve::RenderTexture*>()[i] = nullptr;
            }
        if (m_HistogramBuffer != nullptr)
            ve::ComputeBuffer_Release(m_HistogramBuffer);
        m_HistogramBuffer = nullptr;
        if (m_DebugHistogram != nullptr)
            ve::RenderTexture_Release(m_DebugHistogram);
        m_DebugHistogram = nullptr;
    }

    // Packs what the compute program and the material both need. Prepare uses z and w as the width
    // and height of its reduced image, so the histogram's mapping and the image it is built from
    // stay consistent.
    ve::Vector4 EyeAdaptationComponent::GetHistogramScaleOffsetRes()
    {
        const EyeAdaptationSettings& s = model->m_Settings;
        return postfx::HistogramScaleOffsetRes(s.logMin, s.logMax, ve::Camera_get_pixelWidth(context->camera), ve::Camera_get_pixelHeight(context->camera));
    }

    // Turns the image into a 1 x 1 exposure texture: shrink source, count it into a 64-bin
    // histogram on the GPU, then let the material reduce the histogram to a single value. The
    // result is owned by this component and stays valid until OnDisable; the caller binds it for
    // the uber pass and hands it to bloom.
    ve::Texture* EyeAdaptationComponent::Prepare(ve::RenderTexture* source, ve::Material* uberMaterial)
    {
        (void)uberMaterial;
        const EyeAdaptationSettings& s = model->m_Settings;
        if (m_EyeCompute == nullptr)
            m_EyeCompute = ve::Resources_Load<ve::ComputeShader>(PostText(DepthShaders::kHistogramProgram));
        ve::Material* material = MaterialFactory_Get(context->materialFactory, DepthShaders::kEyeAdaptation);
        ClearKeywords(material);
        if (m_HistogramBuffer == nullptr)
        {
            m_HistogramBuffer = static_cast<ve::ComputeBuffer*>(managed::ObjectNew(managed::ClassOf<ve::ComputeBuffer>()));
            // 64 bins of 4 bytes each, 256 bytes in total. The zero array below has the same 64
            // elements, so one upload clears the whole buffer.
            ve::ComputeBuffer_ctor(m_HistogramBuffer, 64, 4);
        }
        // One zero array serves all instances. No managed object refers to it, so the handle is
        // what keeps the collector from freeing it.
        static managed::GCHandle s_Zeros = 0;
        if (s_Zeros == 0)
            s_Zeros = managed::GCHandleNew(managed::ArrayNew(managed::ClassOf<uint32_t>(), 64), false);

        const ve::Vector4 scaleOffsetRes = GetHistogramScaleOffsetRes();
        ve::RenderTexture* half = RenderTextureFactory_Get(context->renderTextureFactory, int32_t(scaleOffsetRes.z), int32_t(scaleOffsetRes.w), 0,
                                                           ve::RenderTexture_get_format(source), kBilinear, kClamp, PostText(kFactoryTextureName));
        ve::Graphics_Blit(source, half);

        if (m_AutoExposurePool == nullptr)
            m_AutoExposurePool = managed::ArrayNew(managed::ClassOf<ve::RenderTexture>(), 2);
        ve::RenderTexture** pool = m_AutoExposurePool->Elements<ve::RenderTexture*>();
        // Checked on every call, since a texture can lose its device memory while the component
        // keeps running.
        for (int i = 0; i < 2; ++i)
            if (!AliveAndCreated(pool[i]))
                pool[i] = NewKeptTexture(1, 1, ve::RenderTextureFormat(postfx::kFormatRFloat), kPoint);

        // The buffer lives across frames, so it is cleared before each dispatch; otherwise the
        // counts of earlier frames would still be in it.
        ve::ComputeBuffer_SetData(m_HistogramBuffer, static_cast<managed::Array*>(managed::GCHandleGetTarget(s_Zeros)));
        // If the compute program didn't load, the dispatch is skipped and the material below reads
        // a histogram of zeros.
        if (Alive(m_EyeCompute))
        {
            const int32_t kernel = ve::ComputeShader_FindKernel(m_EyeCompute, PostText(DepthShaders::kHistogramKernel));
            ve::ComputeShader_SetBuffer(m_EyeCompute, kernel, PostText(DepthUniforms::kHistogram), m_HistogramBuffer);
            ve::ComputeShader_SetTexture(m_EyeCompute, kernel, PostText(DepthUniforms::kSource), half);
            ve::ComputeShader_SetVector(m_EyeCompute, PostText(DepthUniforms::kScaleOffsetRes), scaleOffsetRes);
            // The group counts come from the real size of the reduced image, so a changed camera
            // size needs no further adjustment.
            ve::ComputeShader_Dispatch(m_EyeCompute, kernel, postfx::HistogramGroups(ve::RenderTexture_get_width(half)),
                                       postfx::HistogramGroups(ve::RenderTexture_get_height(half)), 1);
        }
        // The dispatch was the last reader of the reduced image, so it can be reused by the
        // effects that follow.
        RenderTextureFactory_Release(context->renderTextureFactory, half);

        float low = 0.0f, high = 0.0f;
        postfx::ClampPercents(s.lowPercent, s.highPercent, low, high);
        ve::Material_SetBuffer(material, PostText(DepthUniforms::kHistogram), m_HistogramBuffer);
        // Percentages become fractions, 45 giving 0.45. The luminance limits are exponents of two:
        // 0.6931472 is the natural logarithm of 2, so exp(-5 * 0.6931472) is 2 to the power of -5,
        // or 0.03125.
        ve::Material_SetVector(material, ID(DepthUniforms::kParams),
                               {low * 0.01f, high * 0.01f, std::exp(s.minLuminance * 0.6931472f), std::exp(s.maxLuminance * 0.6931472f)});
        ve::Material_SetVector(material, ID(DepthUniforms::kSpeed), {s.speedDown, s.speedUp, 0.0f, 0.0f});
        ve::Material_SetVector(material, ID(DepthUniforms::kScaleOffsetRes), scaleOffsetRes);
        ve::Material_SetFloat(material, ID(DepthUniforms::kExposureCompensation), s.keyValue);
        if (s.dynamicKeyValue)
            EnableKeyword(material, DepthKeywords::kDynamicKey);

        // There is no earlier exposure to adapt from on the first frame, and outside play mode
        // none is wanted, so pass 1 writes the value directly. Copying it to the second texture
        // means the adapting branch finds a valid previous value whichever of the two it reads
        // first.
        if (m_FirstFrame || !ve::Application_get_isPlaying())
        {
            m_CurrentAutoExposure = pool[0];
            ve::Graphics_Blit(nullptr, m_CurrentAutoExposure, material, 1);
            ve::Graphics_Blit(pool[0], pool[1]);
        }
        else
        {
            // The two textures alternate between previous and current. With p at 0, pool[1] is
            // read, pool[0] is written and p becomes 1; with p at 1, pool[0] is read, pool[1] is
            // written and p returns to 0. So each frame reads what the last one wrote.
            const int32_t p = m_AutoExposurePingPing;
            ve::RenderTexture* from = pool[(p + 1) % 2];
            ve::RenderTexture* to = pool[(p + 2) % 2];
            // The adaptation type is used directly as the pass index, so its values have to follow
            // the order of the shader's passes.
            ve::Graphics_Blit(from, to, material, s.adaptationType);
            m_AutoExposurePingPing = (p + 3) % 2;
            m_CurrentAutoExposure = to;
        }

        // The histogram picture is drawn only while its debug view is selected; OnGUI then puts it
        // on the screen. It reuses the material state set above, so it has to come after those
        // calls.
        if (ProfileDebugMode(context) == DebugMode::kEyeAdaptation)
        {
            if (!AliveAndCreated(m_DebugHistogram))
                m_DebugHistogram = NewKeptTexture(256, 128, ve::RenderTextureFormat::ARGB32, kPoint);
            ve::Material_SetFloat(material, ID(DepthUniforms::kDebugWidth), float(ve::RenderTexture_get_width(m_DebugHistogram)));
            ve::Graphics_Blit(nullptr, m_DebugHistogram, material, 2);
        }
        m_FirstFrame = false;
        return m_CurrentAutoExposure;
    }

    // Draws the picture left by Prepare, unscaled, and does nothing when there is none.
    void EyeAdaptationComponent::OnGUI()
    {
        if (!AliveAndCreated(m_DebugHistogram))
            return;
        const ve::Rect viewport = PostProcessingContext_get_viewport(context);
        // The rectangle starts 8 pixels inside the camera's own part of the screen: a viewport x
        // of 0.5 on a 1920 pixel screen gives 968. The top offset is a plain 8 and ignores the
        // viewport's y.
        const ve::Rect rect = {viewport.x * float(ve::Screen_get_width()) + 8.0f, 8.0f, float(ve::RenderTexture_get_width(m_DebugHistogram)),
                               float(ve::RenderTexture_get_height(m_DebugHistogram))};
        ve::GUI_DrawTexture(rect, m_DebugHistogram);
    }

    // ---- Depth of field ----

    namespace
    {
        // Returns the first format the device supports, in order of preference, and otherwise the
        // engine's default, so the caller always has something to allocate with.
        ve::RenderTextureFormat SelectFormat(ve::RenderTextureFormat first, ve::RenderTextureFormat second)
        {
            if (ve::SystemInfo_SupportsRenderTextureFormat(first))
                return first;
            if (ve::SystemInfo_SupportsRenderTextureFormat(second))
                return second;
            return ve::RenderTextureFormat::Default;
        }
    }

    // The half-size images use this format with no fallback, so the effect stays off on devices
    // that can't render to it.
    bool DepthOfFieldComponent::active()
    {
        return EnabledAndRunning() && ve::SystemInfo_SupportsRenderTextureFormat(ve::RenderTextureFormat(postfx::kFormatARGBHalf));
    }

    // The history comes straight from the engine's pool, so the texture factory won't release it
    // and it has to be returned here.
    void DepthOfFieldComponent::OnDisable()
    {
        if (m_CoCHistory != nullptr)
            ve::RenderTexture_ReleaseTemporary(m_CoCHistory);
        m_CoCHistory = nullptr;
    }

    float DepthOfFieldComponent::CalculateFocalLength()
    {
        const DepthOfFieldSettings& s = model->m_Settings;
        // The field of view is read from the camera only when the settings ask for it; otherwise 0
        // is passed along with the flag that is off.
        return postfx::FocalLength(s.useCameraFov, s.focalLength, s.useCameraFov ? ve::Camera_get_fieldOfView(context->camera) : 0.0f);
    }

    float DepthOfFieldComponent::CalculateMaxCoCRadius(int32_t screenHeight) { return postfx::MaxCoCRadius(model->m_Settings.kernelSize, float(screenHeight)); }

    // Tells whether the stored confusion texture can be blended with: it must exist, still have
    // its device memory and match the size asked for. Prepare turns a false result into a history
    // weight of 0.
    bool DepthOfFieldComponent::CheckHistory(int32_t width, int32_t height)
    {
        return m_CoCHistory != nullptr && ve::RenderTexture_IsCreated(m_CoCHistory) && ve::RenderTexture_get_width(m_CoCHistory) == width &&
               ve::RenderTexture_get_height(m_CoCHistory) == height;
    }

    // Computes a circle of confusion texture, optionally smooths it over time, blurs a half-size
    // copy of the image with it and leaves the results on the uber material. The uber pass does
    // the final mix, so the textures bound here must remain valid after this method returns.
    void DepthOfFieldComponent::Prepare(ve::RenderTexture* source, ve::Material* uberMaterial, bool antialiasCoC, ve::Vector2 taaJitter, float taaBlending)
    {
        const DepthOfFieldSettings& s = model->m_Settings;
        // One channel is enough for the circle of confusion, so the smallest single-channel format
        // is tried first.
        const ve::RenderTextureFormat cocFormat = SelectFormat(ve::RenderTextureFormat(postfx::kFormatR8), ve::RenderTextureFormat(postfx::kFormatRHalf));
        const ve::RenderTextureFormat imageFormat = ve::RenderTextureFormat(postfx::kFormatARGBHalf);
        const float focalLength = CalculateFocalLength();
        const int32_t sourceWidth = ve::RenderTexture_get_width(source), sourceHeight = ve::RenderTexture_get_height(source);
        const postfx::LensValues lens = postfx::LensValuesFor(focalLength, s.focusDistance, s.aperture, s.kernelSize, float(sourceHeight));
        const float aspect = float(sourceWidth) / float(sourceHeight);

        ve::Material* material = MaterialFactory_Get(context->materialFactory, DepthShaders::kDepthOfField);
        ve::Material_SetFloat(material, ID(DepthUniforms::kDistance), lens.focusDistance);
        ve::Material_SetFloat(material, ID(DepthUniforms::kLensCoeff), lens.coefficient);
        ve::Material_SetFloat(material, ID(DepthUniforms::kMaxCoC), lens.maxCoC);
        ve::Material_SetFloat(material, ID(DepthUniforms::kRcpMaxCoC), 1.0f / lens.maxCoC);
        ve::Material_SetFloat(material, ID(DepthUniforms::kRcpAspect), 1.0f / aspect);

        const int32_t width = PostProcessingContext_get_width(context), height = PostProcessingContext_get_height(context);
        RenderTextureFactory* factory = context->renderTextureFactory;
        ve::RenderTexture* coc = RenderTextureFactory_Get(factory, width, height, 0, cocFormat, kBilinear, kClamp, PostText(kFactoryTextureName));
        // Pass 0 gets no source image; it works from the values set on the material above.
        ve::Graphics_Blit(nullptr, coc, material, 0);
        if (antialiasCoC)
        {
            ve::Material_SetTexture(material, ID(DepthUniforms::kCoCTex), coc);
            // A weight of 0 keeps a missing or wrongly sized history out of the result, so the
            // first filtered frame shows the current values alone.
            const float blend = CheckHistory(width, height) ? taaBlending : 0.0f;
            ve::Material_SetVector(material, ID(DepthUniforms::kTaaParams), {taaJitter.x, taaJitter.y, blend, 0.0f});
            // Taken from the engine's pool and not from the factory, because it must survive the
            // ReleaseAll at the end of OnRenderImage to serve as the next frame's history.
            ve::RenderTexture* filtered = ve::RenderTexture_GetTemporary(width, height, 0, cocFormat);
            ve::Graphics_Blit(m_CoCHistory, filtered, material, 1);
            // The unfiltered texture was read by the blit above and has no more readers. The old
            // history follows for the same reason; releasing either one earlier would free a
            // texture still in use.
            RenderTextureFactory_Release(factory, coc);
            if (m_CoCHistory != nullptr)
                ve::RenderTexture_ReleaseTemporary(m_CoCHistory);
            m_CoCHistory = filtered;
            // From here coc is the history texture itself and belongs to m_CoCHistory, so it must
            // not be given to the factory.
            coc = filtered;
        }

        ve::RenderTexture* half = RenderTextureFactory_Get(factory, width / 2, height / 2, 0, imageFormat, kBilinear, kClamp, PostText(kFactoryTextureName));
        ve::Material_SetTexture(material, ID(DepthUniforms::kCoCTex), coc);
        ve::Graphics_Blit(source, half, material, 2);
        ve::RenderTexture* bokeh = RenderTextureFactory_Get(factory, width / 2, height / 2, 0, imageFormat, kBilinear, kClamp, PostText(kFactoryTextureName));
        // Each kernel size has its own pass: size 0 uses pass 3 and size 2 uses pass 5. The sizes
        // must stay within 0 to 3, since 4 would land on pass 7, the filter that follows.
        ve::Graphics_Blit(half, bokeh, material, 3 + s.kernelSize);
        // The filtered result goes back into half, which needs no third texture and leaves bokeh
        // free for release.
        ve::Graphics_Blit(bokeh, half, material, 7);

        ve::Material_SetVector(uberMaterial, ID(DepthUniforms::kDepthOfFieldParams), {lens.focusDistance, lens.coefficient, lens.maxCoC, 0.0f});
        // The focus-plane view draws the confusion texture, so it is bound in both modes.
        ve::Material_SetTexture(uberMaterial, ID(DepthUniforms::kDepthOfFieldCoCTex), coc);
        if (ProfileDebugMode(context) == DebugMode::kFocusPlane)
        {
            EnableKeyword(uberMaterial, DepthKeywords::kDepthOfFieldCoCView);
            // Marks the context as interrupted, which effects that test the flag take as a sign to
            // stand down for this view.
            PostProcessingContext_Interrupt(context);
        }
        else
        {
            ve::Material_SetTexture(uberMaterial, ID(DepthUniforms::kDepthOfFieldTex), half);
            EnableKeyword(uberMaterial, DepthKeywords::kDepthOfField);
        }
        // Only bokeh is finished with. The uber pass still has to sample half and coc, so half,
        // and coc when it came from the factory, are left to ReleaseAll in OnRenderImage.
        RenderTextureFactory_Release(factory, bokeh);
    }
}
