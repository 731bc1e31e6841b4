// A camera's per-render services: the device set-up for the camera (HDR keyword, viewport and
// render targets, view and projection, the camera's built-in shader values and the billboard
// basis), the clear and the skybox the render loops ask for, and the stereo state around the
// sub-steps of a render.
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/DeviceMatrixUtility.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BillboardParameters.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // Built-in vector and matrix slots of the camera's values (the device's built-in name tables).
    enum
    {
        kWorldSpaceCameraPos = 36,
        kProjectionParams = 38,
        kScreenParams = 39,
        kZBufferParams = 40,
        kOrthoParams = 41,
    };
    enum
    {
        kWorldToCameraMatrix = 4,
        kCameraToWorldMatrix = 5,
        kCameraProjectionMatrix = 16,
        kCameraInvProjectionMatrix = 17,
    };
    // Built-in keywords the set-up switches.
    enum
    {
        // SetupRender switches the HDR keyword; the three stereo ones are turned on by
        // SetupStereoState and off by EndStereoState.
        kKeywordHDROn = 23,
        kKeywordSinglePassStereo = 28,
        kKeywordStereoInstancing = 30,
        kKeywordStereoMultiview = 31,
    };

    // Id 0 means no texture and is answered without a lookup. Callers take null as "draw to the
    // camera's colour buffers or the back buffer".
    Object* ResolveRenderTexture(int32_t instanceID)
    {
        return instanceID != 0 ? PPtrResolveInstanceID(instanceID, TYPEOF(RenderTexture)) : nullptr;
    }

    // Alpha is not gamma encoded, so it passes through unchanged.
    ColorRGBAf GammaToLinear(const ColorRGBAf& c)
    {
        return ColorRGBAf(GammaToLinearSpaceValue(c.r), GammaToLinearSpaceValue(c.g), GammaToLinearSpaceValue(c.b), c.a);
    }

    // The camera's own sky material first, else the scene's.
    int32_t SkyboxMaterial(const Camera& camera)
    {
        const CameraServices& services = GetCameraServices();
        // An own material of 0 falls through to the scene's, so the result is 0 only when neither
        // source has one.
        if (services.getCameraSkyboxMaterial != nullptr)
            if (const int32_t own = services.getCameraSkyboxMaterial(camera); own != 0)
                return own;
        return services.getSkyboxMaterial != nullptr ? services.getSkyboxMaterial() : 0;
    }
}

// Builds the factors that let a shader turn a depth sample z into linear depth: 1 / (x * z + y) is
// the fraction of the far distance, 1 / (z * Z + W) the distance itself, with Z and W the last two
// values. Near 0.5 and far 100 give (-199, 200, -1.99, 2), so z = 0 yields 0.5 and z = 1 yields
// 100.
Vector4f CalculateZBufferParams(float nearValue, float farValue, bool reversedDepth)
{
    const double x = 1.0 - double(farValue) / double(nearValue);
    const double y = double(farValue) / double(nearValue);
    const double f = double(farValue);
    // With reversed depth the near plane is at z = 1. Near 0.5 and far 100 give (199, 1, 1.99,
    // 0.01): z = 1 yields 0.5 and z = 0 yields 100. The last term is a small difference of larger
    // numbers, which the doubles keep accurate.
    if (reversedDepth)
        return Vector4f(float(-x), 1.0f, float(-x / f), float(y / f + x / f));
    return Vector4f(float(x), float(y), float(x / f), float(y / f));
}

CameraRenderingParams Camera::GetDefaultRenderingParams() const
{
    CameraRenderingParams params;
    params.worldToCamera = GetWorldToCameraMatrix();
    params.projection = GetProjectionMatrix();
    params.position = GetCameraToWorldMatrix().GetPosition();
    params.stereoSeparation = m_StereoSeparation;
    return params;
}

void Camera::SetupRenderDefault(ShaderPassContext& passContext, uint32_t flags) { SetupRender(passContext, GetDefaultRenderingParams(), flags); }

// Binds the targets first and sets the viewport last, because the rectangle depends on which
// target was bound.
void Camera::SetupViewport()
{
    const CameraServices& services = GetCameraServices();
    // The surfaces have to exist before SetRenderTargetsForCamera asks for them.
    if (Object* texture = ResolveRenderTexture(m_CurrentTargetTexture))
        if (services.ensureRenderTextureCreated != nullptr)
            services.ensureRenderTextureCreated(*texture);
    // This call can change m_CurrentTargetTexture, which GetViewportForTarget reads, so the two
    // must stay in this order.
    const bool backBuffer = SetRenderTargetsForCamera();
    const RectInt rect = backBuffer ? RoundRectfToRectInt(GetScreenViewportRect(false, true)) : GetViewportForTarget();
    GetGfxDevice().SetViewport(rect);
}

// Sets up the device and the pass context for one render with the matrices in params, which need
// not be the camera's own. SetupRenderDefault passes the camera's own.
void Camera::SetupRender(ShaderPassContext& passContext, const CameraRenderingParams& params, uint32_t flags)
{
    // The temporary pool's stereo mode stays 0 for the call: no render is stereo without a VR device.
    const CameraServices& services = GetCameraServices();
    Object* target = ResolveRenderTexture(m_CurrentTargetTexture);
    int colorFormat = 0, samples = 1;
    bool dynamicScale = false;
    // HDR needs a current target that resolves to a render texture with an HDR format; with no
    // such texture the flag is false.
    m_HDRActive = target != nullptr && services.getRenderTextureFormat != nullptr && services.getRenderTextureFormat(*target, colorFormat, samples, dynamicScale) &&
                  IsHDRRenderTextureFormat(colorFormat);
    // The keyword is switched both ways, since a context used before could still carry it from
    // another render.
    if (m_HDRActive)
        passContext.keywords.Enable(kKeywordHDROn);
    else
        passContext.keywords.Disable(kKeywordHDROn);

    // Without the flag, the targets and viewport already on the device stay in use.
    if ((flags & kRenderFlagSetViewport) != 0)
        SetupViewport();

    GfxDevice& device = GetGfxDevice();
    // The device gets its matrices before SetCameraShaderProps, which updates the clip planes from
    // the device alone.
    device.SetProjectionMatrix(params.projection);
    device.SetViewMatrix(params.worldToCamera);
    SetCameraShaderProps(passContext, params);

    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool faceCameraPosition = quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition;
    (void)SetBillboardParameters(passContext.keywords, device.GetBuiltinParamValues(), faceCameraPosition, params.worldToCamera, params.position);
}

void Camera::SetCameraShaderProps(ShaderPassContext& passContext, const CameraRenderingParams& params)
{
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();

    // Without a time manager the built-in time values stay as they were last set.
    if (const TimeManager* time = GetTimeManagerPtr())
        SetBuiltinTimeValues(builtins, time->GetCurTime(), time->GetDeltaTime(), time->GetSmoothDeltaTime());

    builtins.SetVector(kWorldSpaceCameraPos, Vector4f(params.position.x, params.position.y, params.position.z, 0.0f));

    // Multiplying by flipZ from the left negates the third row, so a point the view matrix puts at
    // z = -5 gets z = 5 in the matrices shaders read. The device's own view matrix is not flipped.
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1, 1, -1));
    const Matrix4x4f worldToCamera = flipZ * params.worldToCamera;
    Matrix4x4f cameraToWorld;
    // A view matrix with a zero scale on an axis has no inverse; shaders then get the identity.
    if (!InvertAffineMatrix4x4(worldToCamera, cameraToWorld))
        cameraToWorld.SetIdentity();
    builtins.SetMatrix(kWorldToCameraMatrix, worldToCamera);
    builtins.SetMatrix(kCameraToWorldMatrix, cameraToWorld);

    if (IsShaderPropertyNameRegistryCreated())
    {
        // The static id is looked up once, on the first pass through here. It sits inside the
        // registry check so that the lookup cannot run before the registry exists.
        static const int reflectionName = ShaderPropertyNameToID("_Reflection");
        // Clearing the translation leaves a matrix for directions only. flipY stands on the right,
        // so a direction's y is mirrored before it is rotated into camera space.
        Matrix4x4f rotation = worldToCamera;
        rotation.Get(0, 3) = rotation.Get(1, 3) = rotation.Get(2, 3) = 0.0f;
        Matrix4x4f flipY;
        flipY.SetScale(Vector3f(1, -1, 1));
        passContext.properties.SetMatrix(reflectionName, rotation * flipY, 0);
    }

    UpdateDeviceCameraClipPlanes(device);

    const float nearValue = GetProjectionNear();
    const float farValue = GetProjectionFar();
    const float flip = device.GetRenderState().invertProjection ? -1.0f : 1.0f;
    // Near 0.3 and far 1000 give (1, 0.3, 1000, 0.001), with -1 in front when the device inverts
    // the projection. A far distance of 0 puts 1 in the last place instead of dividing by zero.
    builtins.SetVector(kProjectionParams, Vector4f(flip, nearValue, farValue, farValue != 0.0f ? 1.0f / farValue : 1.0f));

    const Rectf screen = GetScreenViewportRect(true, true);
    const float w = screen.width, h = screen.height;
    // The last two values are one plus the size of a pixel: 1920 x 1080 gives about 1.00052 and
    // 1.00093. An empty side gives 2 instead of a division by zero.
    builtins.SetVector(kScreenParams, Vector4f(w, h, 1.0f + (w != 0.0f ? 1.0f / w : 1.0f), 1.0f + (h != 0.0f ? 1.0f / h : 1.0f)));

    builtins.SetVector(kZBufferParams, CalculateZBufferParams(nearValue, farValue, GetGraphicsCaps().usesReverseZ));

    const Matrix4x4f& p = params.projection;
    // A last row of (0, 0, 0, 1) leaves w at 1, so there is no perspective divide. Testing the
    // matrix also classifies a projection passed in through params correctly, whatever the
    // camera's own setting.
    const bool orthographic = p.Get(3, 0) == 0.0f && p.Get(3, 1) == 0.0f && p.Get(3, 2) == 0.0f && p.Get(3, 3) == 1.0f;
    // Half the width and half the height of the orthographic view: size 5 at aspect 2 gives 10 and
    // 5. They are written for perspective cameras too, so shaders must check the last value.
    builtins.SetVector(kOrthoParams, Vector4f(m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f, orthographic ? 1.0f : 0.0f));

    Matrix4x4f inverseProjection;
    (void)InvertMatrix4x4Full(params.projection, inverseProjection);  // zero for a singular matrix
    builtins.SetMatrix(kCameraProjectionMatrix, params.projection);
    builtins.SetMatrix(kCameraInvProjectionMatrix, inverseProjection);

    // Index 2 lies beyond the eyes 0 and 1 that SetupStereoState fills; it gets the same matrices
    // as the built-in slots above.
    device.SetStereoMatrix(2, kStereoMatrixCameraInverseProjection, inverseProjection);
    device.SetStereoMatrix(2, kStereoMatrixWorldToCamera, worldToCamera);
    device.SetStereoMatrix(2, kStereoMatrixCameraToWorld, cameraToWorld);
    // No pass context renders omni-directional stereo, so the half stereo separation stays as it is.
}

// A current texture that is neither the camera's target texture nor its first colour texture is
// covered whole, from 0, 0. In the other cases the camera's own viewport rectangle applies.
RectInt Camera::GetViewportForTarget() const
{
    const CameraServices& services = GetCameraServices();
    Object* current = ResolveRenderTexture(m_CurrentTargetTexture);
    // Only the stereo render draws through a stack target, so a dynamically scaled texture is taken
    // at its scaled size as any other.
    if (current != nullptr && m_CurrentTargetTexture != m_TargetTexture && m_CurrentTargetTexture != m_TargetColorTextures[0])
    {
        // The size stays 0 x 0, and the rectangle empty, when no provider is installed.
        int width = 0, height = 0;
        if (services.getRenderTextureSize != nullptr)
            services.getRenderTextureSize(*current, true, width, height);
        return RectInt{0, 0, width, height};
    }
    return RoundRectfToRectInt(GetScreenViewportRect(false, true));
}

// Chooses the surfaces in order: the current texture, the first colour texture, the explicit
// buffers, then the back buffer for whatever is still null. Returns whether the first colour
// surface is the back buffer's.
bool Camera::SetRenderTargetsForCamera()
{
    const CameraServices& services = GetCameraServices();
    GfxDevice& device = GetGfxDevice();
    Object* current = ResolveRenderTexture(m_CurrentTargetTexture);
    const bool explicitBuffers = m_TargetColorCount > 0 && m_TargetColorBuffers[0] != nullptr;
    // Explicit buffers take precedence over the colour texture. The adopted texture is stored in
    // the member, so it remains the current target after this call.
    if (current == nullptr && !explicitBuffers && m_TargetColorTextures[0] != 0)
    {
        m_CurrentTargetTexture = m_TargetColorTextures[0];
        current = ResolveRenderTexture(m_CurrentTargetTexture);
    }

    RenderSurfaceBase* colors[8] = {};
    RenderSurfaceBase* depth = nullptr;
    int count = 1;
    if (current != nullptr)
    {
        if (services.getRenderTextureSurfaces != nullptr)
            services.getRenderTextureSurfaces(*current, colors[0], depth);
    }
    else
    {
        // The array holds eight surfaces, so m_TargetColorCount must not exceed 8. A count of 0
        // still binds one surface, which the fallback below can replace with the back buffer.
        count = m_TargetColorCount > 0 ? m_TargetColorCount : 1;
        for (int i = 0; i < count; ++i)
            colors[i] = m_TargetColorBuffers[i];
        depth = m_TargetDepthBuffer;
    }
    if (colors[0] == nullptr)
        colors[0] = device.GetBackBufferColorSurface();
    if (depth == nullptr)
        depth = device.GetBackBufferDepthSurface();
    // Matters when a texture supplied the surfaces: an explicit depth buffer then replaces the
    // texture's own depth.
    if (m_ExplicitTargetBuffers && m_TargetDepthBuffer != nullptr)
        depth = m_TargetDepthBuffer;

    // Without a VR device there is no single-pass instanced stereo: depth slice 0.
    SetRenderTargetsFromSurfaces(device, count, colors, depth, 0, -1, 0, 0);
    return colors[0] == device.GetBackBufferColorSurface();
}

// Works out the colour and the surfaces from the clear flags, then clears only the camera's own
// area. Targets must already be bound, as the stereo path measures the active surface.
void Camera::Clear(bool onlyColor)
{
    const int32_t skybox = SkyboxMaterial(*this);
    int mode = int(m_ClearFlags);
    ColorRGBAf color = m_BackGroundColor;
    if (skybox != 0 && mode == kCameraClearSkybox)
        color = ColorRGBAf(0, 0, 0, 0);
    else
    {
        GfxDevice& device = GetGfxDevice();
        const GfxDeviceRenderer renderer = device.GetRenderer();
        // OpenGL ES 3 and Metal go by the active colour space, other devices by their current sRGB
        // write state. Where linear values are expected, a gamma grey of 0.5 is cleared as about
        // 0.214.
        const bool writesLinear = renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererMetal ? GetActiveColorSpace() == kLinearColorSpace
                                                                                                       : device.GetSRGBWrite();
        if (writesLinear)
            color = GammaToLinear(color);
    }

    int surfaces = 0;
    // Bit 0 is the colour. A skybox that resolves gives 6, leaving the colour to the sky; without
    // a material the background colour is cleared as well. Other modes clear nothing.
    switch (mode)
    {
        // No device of this engine needs the colour cleared under a skybox.
        case kCameraClearSkybox: surfaces = skybox != 0 ? 6 : 7; break;
        case kCameraClearSolidColor: surfaces = 7; break;
        case kCameraClearDepth: surfaces = 6; break;
        default: return;
    }
    // Only a mode that includes colour survives this: 7 becomes 1, while 6 becomes 0 and returns
    // below.
    if (onlyColor)
        surfaces &= 1;
    if (surfaces == 0)
        return;

    GfxDevice& device = GetGfxDevice();
    // The scissor keeps a camera that covers part of the target from wiping the rest, as a clear
    // is not bound by the viewport.
    const RectInt rect = GetViewportForTarget();
    if (device.GetSinglePassStereoMode() != 0)
    {
        int targetWidth = device.GetActiveRenderSurfaceWidth();
        int targetHeight = device.GetActiveRenderSurfaceHeight();
        const bool sideBySide = device.GetSinglePassStereoMode() == 1;
        // Mode 1 splits the target between the eyes: a width of 2048 gives 1024 each, with eye 1
        // starting at x = 1024. Otherwise both eyes cover the full width. The minimum of 1 keeps
        // the viewports from being empty.
        const int eyeWidth = std::max(1, sideBySide ? int(std::floor(targetWidth * 0.5f + 0.5f)) : targetWidth);
        targetHeight = std::max(1, targetHeight);
        device.SetStereoViewport(0, RectInt{0, 0, eyeWidth, targetHeight});
        device.SetStereoViewport(1, RectInt{sideBySide ? eyeWidth : 0, 0, eyeWidth, targetHeight});
    }
    else
        device.SetScissorRect(rect);

    ShaderPassContext* context = GetGlobalPassContext();
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    GraphicsHelperClear(device, surfaces, rgba, 1.0f, 0, context != nullptr ? &context->properties : nullptr);
    // Later draws must not be clipped to the clear's rectangle. The scissor is turned off, not
    // restored, so one set by the caller is gone.
    device.DisableScissor();
}

// Draws only in the case where Clear left the colour alone: skybox mode with a material that
// resolves. Otherwise the command buffers around the sky do not run either.
void Camera::RenderSkybox()
{
    const int32_t skybox = SkyboxMaterial(*this);
    if (m_ClearFlags != kCameraClearSkybox || skybox == 0)
        return;
    ShaderPassContext* context = GetGlobalPassContext();
    // The queue stays empty; it is here because ExecuteCommandBuffers takes one.
    RenderNodeQueue queue(kMemTempAlloc);
    if (context != nullptr)
        ExecuteCommandBuffers(14, *context, queue);
    const CameraServices& services = GetCameraServices();
    if (services.drawSkybox != nullptr)
        services.drawSkybox(skybox, *this);
    if (context != nullptr)
        ExecuteCommandBuffers(15, *context, queue);
}

// Call it after the viewport is set, because both eyes copy the device's viewport as it is now.
// EndStereoState undoes the mode and keywords and needs the same pass context.
void Camera::SetupStereoState(ShaderPassContext& passContext, uint32_t flags)
{
    if ((flags & (kRenderFlagSinglePassStereo | kRenderFlagStereoInstancing | kRenderFlagStereoMultiview)) == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    if ((flags & kRenderFlagSinglePassStereo) != 0)
    {
        device.SetSinglePassStereo(1);
        passContext.keywords.Enable(kKeywordSinglePassStereo);
    }
    // With both flags set, this later call leaves the device in mode 2, while both keywords stay
    // on.
    if ((flags & kRenderFlagStereoInstancing) != 0)
    {
        device.SetSinglePassStereo(2);
        passContext.keywords.Enable(kKeywordStereoInstancing);
    }
    // Multiview switches the keyword only; the device's single-pass mode is not touched.
    if ((flags & kRenderFlagStereoMultiview) != 0)
        passContext.keywords.Enable(kKeywordStereoMultiview);
    // Without a VR device both eyes see the camera's own matrices and the device viewport.
    const Matrix4x4f worldToCamera = GetWorldToCameraMatrix();
    Matrix4x4f cameraToWorld;
    if (!InvertAffineMatrix4x4(worldToCamera, cameraToWorld))
        cameraToWorld.SetIdentity();
    const RectInt viewport = device.GetViewport();
    for (int eye = 0; eye < 2; ++eye)
    {
        device.SetStereoMatrix(eye, kStereoMatrixProjection, GetProjectionMatrix());
        device.SetStereoMatrix(eye, kStereoMatrixView, worldToCamera);
        device.SetStereoMatrix(eye, kStereoMatrixWorldToCamera, worldToCamera);
        device.SetStereoMatrix(eye, kStereoMatrixCameraToWorld, cameraToWorld);
        device.SetStereoViewport(eye, viewport);
    }
    // Set only when a stereo flag was given, so EndStereoState does nothing after a mono set-up.
    m_StereoStateActive = true;
}

void Camera::EndStereoState(ShaderPassContext& passContext)
{
    if (!m_StereoStateActive)
        return;
    // All three are disabled without tracking which ones were enabled. Clearing the flag at the
    // end makes a second call do nothing.
    passContext.keywords.Disable(kKeywordSinglePassStereo);
    passContext.keywords.Disable(kKeywordStereoInstancing);
    passContext.keywords.Disable(kKeywordStereoMultiview);
    GetGfxDevice().SetSinglePassStereo(0);
    m_StereoStateActive = false;
}
