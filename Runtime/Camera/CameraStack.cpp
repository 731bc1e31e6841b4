/*
 * Cuts an ordered camera list into stacks and decides, per stack, whether its cameras draw
 * straight into their final target or through an intermediate texture. BuildCameraStacks merges
 * the flags of neighbouring cameras with equal keys, BeginCameraStack copies the result into a
 * CameraStackRenderingState, and ChooseCameraStackTargetType turns flags and key into a target
 * type that the target getters then read. Textures are held as instance ids, with 0 meaning none
 * or the back buffer, and are requested lazily on first use. Whoever owns the state must call
 * ReleaseCameraStackTemporaries to give them back. SingleCameraStackScope runs the same steps for
 * one camera outside a built list.
 */
#include "Runtime/Camera/CameraStack.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/PPtr.h"

namespace
{
    // Render-texture format codes the stack choice knows by number.
    enum
    {
        kFormatHalf = 2,
        kFormatDepth = 1,
        kFormatShadowMap = 3,
        kFormatDefault = 7,
        kFormatPackedFloat = 8,
        kFormatDefaultHDR = 9,
        kFormatFloat32 = 22,
    };

    // The request flags of the temporary pool.
    enum : uint32_t
    {
        kRequestArray = 0x20,
        kRequestDynamicScale = 0x40,
    };

    // Stacks keep instance ids rather than pointers, so each use looks the camera up again and has
    // to cope with a null result.
    Camera* ResolveStackCamera(int32_t instanceID)
    {
        return instanceID != 0 ? static_cast<Camera*>(PPtrResolveInstanceID(instanceID, TYPEOF(Camera))) : nullptr;
    }

    Object* ResolveStackTexture(int32_t instanceID)
    {
        return instanceID != 0 ? PPtrResolveInstanceID(instanceID, TYPEOF(RenderTexture)) : nullptr;
    }

    // Without graphics settings this answers false and leaves hdrMode untouched, so callers must
    // initialise the variable they pass in.
    bool TierUsesHDR(int* hdrMode = nullptr)
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        if (settings == nullptr)
            return false;
        // The clamp keeps the tier lookup within 0 to 2; an active tier of 5 would read tier 2.
        const int tier = std::clamp(GetGraphicsCaps().activeTier, 0, 2);
        const TierGraphicsSettings& tierSettings = settings->GetTierSettings(tier);
        if (hdrMode != nullptr)
            *hdrMode = tierSettings.hdrMode;
        return tierSettings.useHDR;
    }

    bool RendersInto(int graphicsFormat) { return GetGraphicsCaps().IsFormatSupported(graphicsFormat, 0, 0); }

    bool CameraHasImageFilters(const Camera& camera)
    {
        const CameraServices& services = GetCameraServices();
        return camera.GetRenderLoop() != nullptr && services.renderLoopHasImageFilters != nullptr &&
               services.renderLoopHasImageFilters(*camera.GetRenderLoop());
    }

    bool DeviceHasDynamicResolution() { return GetGraphicsCaps().hasDynamicResolution; }

    bool TextureFormatInfo(int32_t textureID, int& colorFormat, int& samples, bool& dynamicScale)
    {
        // The outputs get defaults before anything can fail, so a caller may ignore a false result
        // and still work with format 7, one sample and no dynamic scaling.
        colorFormat = kFormatDefault;
        samples = 1;
        dynamicScale = false;
        Object* texture = ResolveStackTexture(textureID);
        const CameraServices& services = GetCameraServices();
        return texture != nullptr && services.getRenderTextureFormat != nullptr && services.getRenderTextureFormat(*texture, colorFormat, samples, dynamicScale);
    }

    int32_t RequestTemporary(int width, int height, int depthCode, int colorFormat, uint32_t requestFlags, int readWrite, int samples, int memorylessMode)
    {
        const CameraServices& services = GetCameraServices();
        if (services.getTemporaryRenderTexture == nullptr)
            return 0;
        return services.getTemporaryRenderTexture(width, height, depthCode, colorFormat, requestFlags, readWrite, samples, memorylessMode);
    }

    // Takes the id by reference and zeroes it, so a second release of the same slot does nothing
    // and the next request makes a new texture.
    void ReleaseTemporary(int32_t& textureID)
    {
        if (textureID == 0)
            return;
        const CameraServices& services = GetCameraServices();
        if (services.releaseTemporaryRenderTexture != nullptr)
            services.releaseTemporaryRenderTexture(textureID);
        textureID = 0;
    }

    int32_t ActiveRenderTexture()
    {
        const CameraServices& services = GetCameraServices();
        return services.getActiveRenderTexture != nullptr ? services.getActiveRenderTexture() : 0;
    }

    // The stack's intermediate texture of the current eye, made on first use.
    int32_t IntermediateTexture(CameraStackRenderingState& state)
    {
        // Only two eye slots exist, so an eye outside 0 to 1 is pulled to the nearest one instead
        // of indexing past the array.
        const int eye = std::clamp(state.eye, 0, 1);
        int32_t& texture = state.intermediateTextures[eye];
        // A failed request leaves the slot at 0, so the next call tries again.
        if (texture == 0)
        {
            const int samples = state.msaa ? GetQualityMSAASamples() : 1;
            const int colorFormat = GetCameraTargetColorFormat(state.hdr, state.deferred, true);
            // Stereo types would size the texture from the VR device's eye texture; no such device
            // exists, so every type takes the camera target's size.
            texture = RequestTemporary(-1, -1, 2, colorFormat, state.dynamicResolution ? kRequestDynamicScale : 0u, 0, samples, 0);
        }
        return texture;
    }

    // Copies only what the target choice and later requests read. The texture ids, cameras and eye
    // already in the state stay as they are.
    void CopyFlags(CameraStackRenderingState& state, const CameraStack& stack)
    {
        state.intermediateNeeded = stack.intermediateNeeded;
        state.hdr = stack.hdr;
        state.deferred = stack.deferred;
        state.msaa = stack.msaa;
        state.dynamicResolution = stack.dynamicResolution;
        state.commandBuffers = stack.commandBuffers;
        state.key = stack.key;
    }
}

// explicitColorCount is left out of the comparison because it is derived from the colour surfaces,
// which are compared. Viewports are compared exactly, so even a tiny difference in one coordinate
// separates two cameras.
bool CameraStackKey::operator==(const CameraStackKey& other) const
{
    if (reserved != other.reserved || stereoEnabled != other.stereoEnabled || singlePassStereo != other.singlePassStereo)
        return false;
    if (viewport.x != other.viewport.x || viewport.y != other.viewport.y || viewport.width != other.viewport.width ||
        viewport.height != other.viewport.height)
        return false;
    if (targetTexture != other.targetTexture || depthSurface != other.depthSurface)
        return false;
    // All eight slots are compared whatever the camera's count, which works because
    // MakeCameraStackKey leaves unused slots null.
    for (int i = 0; i < 8; ++i)
        if (colorSurfaces[i] != other.colorSurfaces[i])
            return false;
    return true;
}

CameraStackKey MakeCameraStackKey(const Camera& camera)
{
    CameraStackKey key;
    key.viewport = camera.GetNormalizedViewportRect();
    key.targetTexture = camera.GetTargetTextureID();
    GfxDevice* device = GetGfxDevicePointer();
    RenderSurfaceBase* backBuffer = device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
    // The count is limited to the eight slots of the key, so a larger one cannot write past
    // colorSurfaces.
    const int count = std::clamp(camera.GetTargetColorCount(), 0, 8);
    for (int i = 0; i < count; ++i)
    {
        key.colorSurfaces[i] = camera.GetTargetColorBuffer(i);
        // An empty slot is no explicit surface: only real surfaces other than the back buffer count.
        if (key.colorSurfaces[i] != nullptr && key.colorSurfaces[i] != backBuffer)
            ++key.explicitColorCount;
    }
    key.depthSurface = camera.GetTargetDepthBuffer();
    key.stereoEnabled = 0;  // no VR device renders in stereo here
    key.singlePassStereo = 0;
    return key;
}

// Compares each camera only with the one before it, which preserves render order: keys A, A, B, A
// give three stacks, not two. The output is cleared first, so a list without enabled cameras
// yields no stacks.
void BuildCameraStacks(const std::vector<Camera*>& cameras, std::vector<CameraStack>& stacks)
{
    stacks.clear();
    // Disabled cameras are dropped before keys are compared, so one sitting between two cameras
    // with equal keys does not split their stack.
    std::vector<Camera*> enabled;
    for (Camera* camera : cameras)
        if (camera != nullptr && camera->GetEnabled())
            enabled.push_back(camera);
    if (enabled.empty())
        return;

    CameraStackKey previous;
    for (size_t i = 0; i < enabled.size(); ++i)
    {
        Camera& camera = *enabled[i];
        const CameraStackKey key = MakeCameraStackKey(camera);
        // The test for the first index guarantees that a stack exists before stacks.back() is
        // used, even if the first key equals the default one.
        if (i == 0 || key != previous)
            stacks.emplace_back();
        previous = key;
        CameraStack& stack = stacks.back();
        stack.cameras.push_back(camera.GetInstanceID());
        // The flags are joined with "or" across the stack: a single camera that needs something
        // switches it on for all of them, since they share one target.
        stack.intermediateNeeded = stack.intermediateNeeded || CameraHasImageFilters(camera) || camera.GetForceIntoRT();
        stack.hdr = stack.hdr || camera.GetAllowHDR();
        const int path = camera.CalculateRenderingPath();
        // Rendering paths 2 and 3 are the ones treated as deferred, here and in
        // SingleCameraStackScope.
        stack.deferred = stack.deferred || path == 2 || path == 3;
        stack.msaa = stack.msaa || camera.GetAllowMSAA();
        stack.dynamicResolution = stack.dynamicResolution || (camera.GetAllowDynamicResolution() && DeviceHasDynamicResolution());
        stack.commandBuffers = stack.commandBuffers || camera.GetCommandBufferCount() > 0;
        stack.key = key;
    }

    // These limits are applied only after the loop because they depend on the finished flags. If
    // the third camera of a stack is deferred, multisampling must go off for the first two as
    // well.
    const bool tierHDR = TierUsesHDR();
    const int samples = GetQualityMSAASamples();
    for (CameraStack& stack : stacks)
    {
        if (stack.deferred || samples <= 1)
            stack.msaa = false;
        stack.hdr = stack.hdr && tierHDR;
    }
}

// Reads only the state's key and flags, so both must be filled in before the call. It requests no
// texture; that happens when a getter first needs one.
int ChooseCameraStackTargetType(const CameraStackRenderingState& state)
{
    const CameraStackKey& key = state.key;
    // Without a VR device there is no eye texture to draw into directly: a stereo stack renders
    // through its stereo intermediate texture.
    if (key.stereoEnabled != 0)
        return kStackTargetStereoIntermediate;
    if (key.targetTexture == 0)
    {
        // Cameras given explicit colour surfaces without a target texture draw into those surfaces
        // directly, unless the stack is deferred, which goes through the intermediate texture.
        if (!state.deferred && key.explicitColorCount > 0)
            return kStackTargetOwn;
        // The back buffer is drawn into directly only when none of these four flags is set; HDR
        // alone is enough to require the intermediate texture.
        if (!state.intermediateNeeded && !state.hdr && !state.deferred && !state.dynamicResolution)
            return kStackTargetBackBuffer;
        return kStackTargetIntermediate;
    }
    int colorFormat = kFormatDefault, samples = 1;
    bool dynamicScale = false;
    (void)TextureFormatInfo(key.targetTexture, colorFormat, samples, dynamicScale);
    // An HDR stack cannot keep its range in a target of a non-HDR format, so a target of format 7
    // leads to the intermediate texture. Default HDR, depth and shadow map targets are exempt and
    // go on to the sample test.
    if (state.hdr && !IsHDRRenderTextureFormat(colorFormat) && colorFormat != kFormatDefaultHDR && colorFormat != kFormatDepth &&
        colorFormat != kFormatShadowMap)
        return kStackTargetIntermediate;
    // A deferred stack draws directly only into a target with one sample. With a four-sample
    // target, a forward stack still gets its own target while a deferred one gets the intermediate
    // texture.
    if (!state.deferred || samples <= 1)
        return kStackTargetOwn;
    return kStackTargetIntermediate;
}

// Prepares the state for a stack's cameras. It does not set currentCamera, which the getters below
// depend on, and it does not release textures left from an earlier stack.
void BeginCameraStack(CameraStackRenderingState& state, const CameraStack& stack, bool singleCamera)
{
    CopyFlags(state, stack);
    state.singleCamera = singleCamera;
    Camera* first = stack.cameras.empty() ? nullptr : ResolveStackCamera(stack.cameras.front());
    Camera* last = stack.cameras.empty() ? nullptr : ResolveStackCamera(stack.cameras.back());
    // Both eye cameras are cleared first so that none survives from the previous stack; at most
    // one is then set, from the last camera's target eye.
    state.leftEyeCamera = state.rightEyeCamera = nullptr;
    if (last != nullptr)
    {
        if (last->GetTargetEye() == 1)
            state.leftEyeCamera = last;
        else if (last->GetTargetEye() == 2)
            state.rightEyeCamera = last;
        // The second-to-last camera would become the other eye's camera when it rendered in
        // stereo; no camera does without a VR device.
    }
    // Must follow CopyFlags, since the choice would otherwise be made from the previous stack's
    // key and flags.
    state.targetType = ChooseCameraStackTargetType(state);
    state.firstCamera = first;
    state.lastCamera = last;
}

void RefreshCameraStackTarget(CameraStackRenderingState& state, const CameraStack& stack)
{
    // Once an intermediate texture exists, earlier drawing may already be in it, and changing the
    // target now would split the stack's image across two places.
    if (state.intermediateTextures[0] != 0 || state.intermediateTextures[1] != 0)
        return;
    bool needed = false;
    // The need is worked out again from the cameras that still resolve and are still enabled, so
    // one disabled since the stack was built no longer counts. The other flags keep their values.
    for (int32_t id : stack.cameras)
    {
        const Camera* camera = ResolveStackCamera(id);
        if (camera != nullptr && camera->GetEnabled())
            needed = needed || CameraHasImageFilters(*camera) || camera->GetForceIntoRT();
    }
    // The target type depends on this flag alone among what can change here, so an unchanged
    // answer needs no new choice.
    if (needed == state.intermediateNeeded)
        return;
    state.intermediateNeeded = needed;
    state.targetType = ChooseCameraStackTargetType(state);
}

void EndCameraStack(CameraStackRenderingState&)
{
    // The hand-over of stereo targets to a VR device: none is ever present.
}

// Returns every held texture and zeroes its slot, which makes repeated calls harmless. Ids fetched
// from the state earlier must not be used afterwards.
void ReleaseCameraStackTemporaries(CameraStackRenderingState& state)
{
    for (int32_t& texture : state.builtinTemporaries)
        ReleaseTemporary(texture);
    for (int32_t& texture : state.intermediateTextures)
        ReleaseTemporary(texture);
}

// Not a plain getter: for the intermediate types the first call requests the texture. For a stack
// with explicit surfaces and no target texture the answer is 0, as it is for the back buffer.
int32_t GetCurrentStackTarget(CameraStackRenderingState& state)
{
    switch (state.targetType)
    {
        case kStackTargetOwn: return state.key.targetTexture;
        case kStackTargetBackBuffer: return 0;
        case kStackTargetEyeTexture: return 0;  // the VR device's eye texture: no device
        case kStackTargetIntermediate:
        case kStackTargetStereoIntermediate:
        case kStackTargetStereoArray: return IntermediateTexture(state);
        default: return 0;
    }
}

namespace
{
    // Shared by the source and destination getters. With working true it names the texture the
    // stack accumulates in; with false, the place the current camera's result should end up, which
    // differs for the last camera.
    int32_t StackTarget(CameraStackRenderingState& state, bool working)
    {
        const int type = state.targetType;
        if (type == kStackTargetBackBuffer)
            return 0;
        if (type == kStackTargetOwn)
        {
            if (state.key.targetTexture != 0)
                return state.key.targetTexture;
            // Explicit surfaces without a target texture: cameras before the last answer their
            // first colour target, while the last one answers 0.
            if (state.currentCamera != nullptr && state.currentCamera != state.lastCamera)
                return state.currentCamera->GetTargetColorTexture(0);
            return 0;
        }
        if (type == kStackTargetIntermediate)
        {
            // The last camera carries the result out of the stack. For cameras A, B, C with an
            // intermediate texture, A and B have it as both source and destination, while C reads
            // from it and writes to its own target texture, or to the back buffer when that id is
            // 0.
            if (!working && state.currentCamera != nullptr && state.currentCamera == state.lastCamera)
                return state.currentCamera->GetTargetTextureID();
            return IntermediateTexture(state);
        }
        switch (type)
        {
            case kStackTargetStereoArray: return IntermediateTexture(state);
            case kStackTargetEyeTexture: return 0;
            case kStackTargetStereoIntermediate:
            {
                const bool eyeCamera = state.currentCamera != nullptr &&
                                       (state.currentCamera == state.leftEyeCamera || state.currentCamera == state.rightEyeCamera);
                return working || !eyeCamera ? IntermediateTexture(state) : 0;
            }
            default:
                ErrorStringFormat("Unknown camera stack stereo target type: %d.", type);
                return 0;
        }
    }
}

int32_t GetStackSourceTarget(CameraStackRenderingState& state) { return StackTarget(state, true); }
int32_t GetStackDestinationTarget(CameraStackRenderingState& state) { return StackTarget(state, false); }

// Takes a const state and never requests a texture, so it can be asked without side effects,
// unlike the source and destination getters.
int32_t GetStackFinalTarget(const CameraStackRenderingState& state)
{
    if (state.targetType == kStackTargetBackBuffer)
        return 0;
    // The range test relies on the three stereo types having consecutive values, 3 to 5; a new
    // target type must not be placed between them.
    if (state.targetType >= kStackTargetStereoIntermediate && state.targetType <= kStackTargetStereoArray)
        return 0;  // the VR device's eye texture: no device
    return state.currentCamera != nullptr ? state.currentCamera->GetTargetTextureID() : 0;
}

// The null test matters because two null pointers compare equal: without it, a state with no
// cameras would claim to be at its last one.
bool IsLastCameraOfStack(const CameraStackRenderingState& state) { return state.currentCamera != nullptr && state.currentCamera == state.lastCamera; }

namespace
{
    // Guards every index into builtinTemporaries. Types 0 to 19 pass; 20 or a negative type logs
    // an error.
    bool IsStackSlot(int builtinType)
    {
        if (builtinType >= 0 && builtinType < kCameraStackBuiltinSlotCount)
            return true;
        ErrorStringFormat("Invalid built-in render texture type %d: a camera stack keeps types 0 to %d.", builtinType, kCameraStackBuiltinSlotCount - 1);
        return false;
    }
}

int32_t GetCameraStackBuiltinTexture(const CameraStackRenderingState& state, int builtinType)
{
    // Reads the slot without filling it, so 0 also means that nobody has requested this type yet.
    return IsStackSlot(builtinType) ? state.builtinTemporaries[builtinType] : 0;
}

// Each slot is filled once and then shared until the temporaries are released. The first request
// fixes size and format: if type 5 is requested at 256x256 and later at 512x512, the second caller
// gets the 256x256 texture.
int32_t GetTemporaryBuiltinRenderTexture(CameraStackRenderingState& state, int builtinType, int width, int height, int depthCode, int colorFormat,
                                         int flags, int readWrite, int descriptorValue, int samples)
{
    // Type 1 stands for whatever target is active now. Returning before the slot is touched keeps
    // that texture out of the release loop, which would otherwise give back something the stack
    // does not own.
    if (builtinType == 1)
        return ActiveRenderTexture();
    // Command buffers hand in any built-in type: only the stack's slots answer.
    if (!IsStackSlot(builtinType))
        return 0;
    int32_t& slot = state.builtinTemporaries[builtinType];
    if (slot != 0)
        return slot;

    uint32_t requestFlags = uint32_t(flags);
    bool dynamicScale = state.dynamicResolution;
    // Even when the stack itself does not scale, its target texture may. Its temporaries must then
    // scale too, or their sizes would no longer match.
    if (!dynamicScale)
    {
        int format = 0, targetSamples = 1;
        bool scaled = false;
        if (TextureFormatInfo(state.key.targetTexture, format, targetSamples, scaled))
            dynamicScale = scaled;
    }
    // The bit is added to the caller's flags, so 0x20 becomes 0x60 and an array request stays one.
    if (dynamicScale)
        requestFlags |= kRequestDynamicScale;
    // Without a current camera nobody can allow multisampling, so the caller's sample count is
    // replaced by 0.
    const bool msaaAllowed = state.currentCamera != nullptr && state.currentCamera->IsBuiltinMSAAAllowed(builtinType);
    slot = RequestTemporary(width, height, depthCode, colorFormat, requestFlags, readWrite == 1 ? 1 : 0, msaaAllowed ? samples : 0, descriptorValue);
    // The slot stays 0 after a failure, so each later request for this type tries, and warns,
    // again.
    if (slot == 0)
        WarningStringFormat("Failed to create temporary builtin render texture (type %i size %ix%i color format %i depth format %i)", builtinType, width,
                            height, colorFormat, depthCode);
    return slot;
}

// Walks from the preferred format to ones more likely to be supported, checking the device at each
// step. The final default is returned unchecked, so there is always an answer.
int GetCameraTargetColorFormat(bool hdr, bool deferred, bool withAlpha)
{
    int hdrMode = 0;
    const bool tierHDR = TierUsesHDR(&hdrMode);
    GfxDevice* device = GetGfxDevicePointer();
    const bool gles2 = device != nullptr && device->GetRenderer() == kGfxRendererOpenGLES20;
    // HDR needs both the caller's wish and the graphics tier's consent, and is refused for
    // deferred rendering on OpenGL ES 2.0.
    if (hdr && tierHDR && !(gles2 && deferred))
    {
        if (hdrMode == 1 && RendersInto(48))
            return kFormatHalf;
        if (hdrMode == 2 && RendersInto(57))
            return kFormatFloat32;
        // Fallback for a mode whose own format is unsupported: with mode 2 and no support for 57,
        // support for 48 still gives the half format. If that fails too, the non-HDR choices below
        // apply.
        if (RendersInto(48))
            return kFormatHalf;
    }
    // This format is offered only to callers that can do without alpha. The stack's intermediate
    // texture is requested with alpha and so never gets it.
    if (!withAlpha && RendersInto(53))
        return kFormatPackedFloat;
    return kFormatDefault;  // no VR device supplies an eye texture format
}

// Answers 1 to 8, where 1 means no multisampling. A quality setting of 0 becomes 1, so callers can
// test for "more than 1" and pass the value on as a sample count.
int GetQualityMSAASamples()
{
    if (!GetGraphicsCaps().hasRenderTextureMultisampling)
        return 1;
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || quality->GetLevelCount() == 0)
        return 1;
    return std::clamp(int(quality->GetCurrent().antiAliasing), 1, 8);
}

// Does nothing when the camera draws into the back buffer or directly into its own target, as
// there is then no separate texture to fill.
void CopyStackPreviousContents(Camera& camera)
{
    const int32_t source = camera.GetTargetTextureID();
    const int32_t destination = camera.GetCurrentTargetTexture();
    if (destination == 0 || destination == source)
        return;
    const CameraServices& services = GetCameraServices();
    RectInt rect = camera.GetScreenViewportRectInt();
    if (Object* texture = ResolveStackTexture(source))
    {
        // Where render textures are stored flipped, the rectangle is mirrored vertically within
        // the source texture: with height 1080, y 100 and rectangle height 200, y becomes 780. A
        // back buffer source has no texture object and keeps its rectangle.
        if (!GetGraphicsCaps().renderTexturesNeedNoFlip && services.getRenderTextureSize != nullptr)
        {
            int width = 0, height = 0;
            services.getRenderTextureSize(*texture, false, width, height);
            rect.y = height - rect.y - rect.height;
        }
    }
    // The copy reads from the active target, so the source is made active for it and the former
    // target put back afterwards; otherwise later drawing would land in the source.
    const int32_t previous = ActiveRenderTexture();
    if (services.setActiveRenderTexture != nullptr)
        services.setActiveRenderTexture(source);
    if (services.copyActiveTargetRect != nullptr)
        services.copyActiveTargetRect(destination, rect, camera.GetClearFlags() == kCameraClearNothing);
    if (services.setActiveRenderTexture != nullptr)
        services.setActiveRenderTexture(previous);
}

// Derives the same flags as BuildCameraStacks and its closing limits, but for one camera that is
// first, current and last at once. Its destination is therefore its own target, even when it works
// in an intermediate texture.
SingleCameraStackScope::SingleCameraStackScope(Camera& camera)
{
    RenderManager* manager = GetRenderManager();
    if (manager != nullptr)
    {
        // Must be read before SetCurrentCamera below replaces them, or the destructor would
        // restore this scope's own camera and state.
        m_PreviousCamera = manager->GetCurrentCamera();
        m_PreviousState = manager->GetCurrentStackState();
    }
    const int path = camera.CalculateRenderingPath();
    m_State.singleCamera = true;
    m_State.intermediateNeeded = CameraHasImageFilters(camera) || camera.GetForceIntoRT();
    m_State.hdr = camera.GetAllowHDR() && TierUsesHDR();
    m_State.deferred = path == 2 || path == 3;
    m_State.msaa = !m_State.deferred && camera.GetAllowMSAA() && GetQualityMSAASamples() > 1;
    m_State.dynamicResolution = camera.GetAllowDynamicResolution() && DeviceHasDynamicResolution();
    m_State.commandBuffers = camera.GetCommandBufferCount() > 0;
    m_State.key = MakeCameraStackKey(camera);
    m_State.currentCamera = m_State.firstCamera = m_State.lastCamera = &camera;
    m_State.targetType = ChooseCameraStackTargetType(m_State);
    // The manager receives a pointer to this object's member state, which is valid only while the
    // scope lives; the destructor has to replace it.
    if (manager != nullptr)
        manager->SetCurrentCamera(&camera, &m_State);
    // Comes last because it needs the chosen target type, and it may already request the
    // intermediate texture here.
    camera.SetCurrentTargetTexture(GetCurrentStackTarget(m_State));
}

// Gives back the textures this scope requested, then reinstates the saved camera and state. Scopes
// may nest as long as they close in reverse order, each one restoring the one around it.
SingleCameraStackScope::~SingleCameraStackScope()
{
    ReleaseCameraStackTemporaries(m_State);
    if (RenderManager* manager = GetRenderManager())
        manager->SetCurrentCamera(m_PreviousCamera, m_PreviousState);
}
