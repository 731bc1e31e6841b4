/*
 * Holds a camera's settings and state, and keeps the camera registered in two places: a locked
 * global list, from construction until clean-up, and the RenderManager, while the camera is
 * active. Changes to lens, viewport or target end in MarkProjectionDirty, and ResetAspect
 * recomputes the aspect from the viewport unless SetAspect has pinned it. Targets pass through
 * SetTargetBuffers, which either redirects a render in progress or registers the camera anew. Work
 * belonging to higher layers goes through the CameraServices table, whose entries are tested
 * before each call because they may be unset. CameraRenderInfo::FromCamera finally copies what a
 * render needs out of the camera.
 */
#include "Runtime/Camera/Camera.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/CameraRenderInfo.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialize/BitFieldTransfer.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Transform/RectfField.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // A function-local static is built on first use, so the list exists however early the first
    // camera is constructed.
    std::vector<Camera*>& AllCameras()
    {
        static std::vector<Camera*> cameras;
        return cameras;
    }

    // Cameras may be produced on the loading thread: additions and removals of the list are locked.
    Mutex& AllCamerasLock()
    {
        static Mutex lock;
        return lock;
    }

    void AddToAllCameras(Camera* camera)
    {
        Mutex::AutoLock lock(AllCamerasLock());
        AllCameras().push_back(camera);
    }

    // The last entry moves into the gap, so list order is not creation order: removing A from [A,
    // B, C] leaves [C, B]. A camera that is not in the list is ignored, which lets both
    // CleanupBeforeDelete and the destructor call this.
    void RemoveFromAllCameras(Camera* camera)
    {
        Mutex::AutoLock lock(AllCamerasLock());
        std::vector<Camera*>& all = AllCameras();
        std::vector<Camera*>::iterator it = std::find(all.begin(), all.end(), camera);
        if (it != all.end())
        {
            *it = all.back();
            all.pop_back();
        }
    }

    const ColorRGBAf kDefaultBackgroundColor(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);

    // Meta flags of the stored layout.
    enum : uint32_t
    {
        kMetaFlagSettingHint = 0x800000,
    };

    // "PPtr<RenderTexture>" held as an instance id (the render texture class lives above this layer).
    struct RenderTexturePointerField
    {
        // A reference, so a read through this wrapper writes straight into the camera's own field.
        int32_t& instanceID;
        static const char* GetTypeString() { return GetPPtrTypeString(TYPEOF(RenderTexture)); }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID, kMetaFlagHidden | kMetaFlagPPtrField);
        }
    };

    Object* ResolveTexture(int32_t instanceID)
    {
        return instanceID != 0 ? PPtrResolveInstanceID(instanceID, TYPEOF(RenderTexture)) : nullptr;
    }
}

RectInt RoundRectfToRectInt(const Rectf& r)
{
    RectInt out;
    out.x = int(std::floor(r.x + 0.5f));
    out.y = int(std::floor(r.y + 0.5f));
    out.width = int(std::trunc(r.x + r.width + 0.5f)) - out.x;
    out.height = int(std::trunc(r.y + r.height + 0.5f)) - out.y;
    return out;
}

// Rectangles that do not overlap give a zero size, not a negative one. For spans 0..10 and 20..30,
// x is 20 and the width is max(10 - 20, 0) = 0, so callers must test the size and not the
// position.
Rectf IntersectRects(const Rectf& a, const Rectf& b)
{
    const float x = std::max(a.x, b.x);
    const float y = std::max(a.y, b.y);
    const float width = std::max(std::min(a.x + a.width, b.x + b.width) - x, 0.0f);
    const float height = std::max(std::min(a.y + a.height, b.y + b.height) - y, 0.0f);
    return Rectf(x, y, width, height);
}

// ---- Life cycle -----------------------------------------------------------------------------------------

Camera::Camera(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_ClearFlags(kCameraClearSkybox)
    , m_BackGroundColor(kDefaultBackgroundColor)
    , m_NormalizedViewPortRect(0, 0, 1, 1)
    , m_NearClip(0.3f)
    , m_FarClip(1000.0f)
    , m_FieldOfView(60.0f)
    , m_Orthographic(false)
    , m_OrthographicSize(5.0f)
    , m_Depth(0.0f)
    , m_CullingMask(0xFFFFFFFFu)
    , m_RenderingPath(-1)
    , m_TargetTexture(0)
    , m_TargetDisplay(0)
    , m_TargetEye(3)
    , m_HDR(true)
    , m_AllowMSAA(true)
    , m_AllowDynamicResolution(false)
    , m_ForceIntoRT(false)
    , m_OcclusionCulling(true)
    , m_StereoConvergence(10.0f)
    , m_StereoSeparation(0.022f)
    , m_ImplicitWorldToCamera(true)
    , m_ImplicitProjection(true)
    , m_DirtyProjection(true)
    , m_ImplicitBaseProjection(true)
    , m_DirtyBaseProjection(true)
    , m_ImplicitCullingMatrix(true)
    , m_NonJitteredProjectionSet(false)
    , m_Aspect(1.0f)
    , m_ImplicitAspect(true)
    , m_EventMask(0xFFFFFFFFu)
    , m_LayerCullSpherical(false)
    , m_TransparencySortMode(0)
    , m_TransparencySortAxis(0, 0, 1)
    , m_UseGraphicsSettingsSort(true)
    , m_CameraKind(1)
    , m_DepthTextureMode(0)
    , m_Velocity(0, 0, 0)
    , m_LastPosition(0, 0, 0)
    , m_ReplacementShader(0)
    , m_ReplacementTag(kMemCamera)
    , m_SceneHandle(-1)
    , m_TargetColorCount(1)
    , m_TargetDepthBuffer(nullptr)
    , m_ExplicitTargetBuffers(false)
    , m_CurrentTargetTexture(0)
    , m_DepthTexture(0)
    , m_DepthNormalsTexture(0)
    , m_IsRendering(false)
    , m_UseJitteredProjectionForTransparent(true)
    , m_RenderLoop(nullptr)
    , m_ShadowMapCache(nullptr)
{
    for (Matrix4x4f* m : {&m_WorldToCameraMatrix, &m_ProjectionMatrix, &m_BaseProjectionMatrix, &m_CullingMatrix, &m_NonJitteredProjection,
                          &m_PreviousViewProjection, &m_CurrentViewProjection, &m_StereoViewMatrices[0], &m_StereoViewMatrices[1],
                          &m_StereoProjectionMatrices[0], &m_StereoProjectionMatrices[1]})
        *m = Matrix4x4f::identity;
    for (float& distance : m_LayerCullDistances)
        distance = 0;
    for (int i = 0; i < 8; ++i)
    {
        m_TargetColorBuffers[i] = nullptr;
        m_TargetColorTextures[i] = 0;
    }
    for (bool& allowed : m_BuiltinMSAAAllowed)
        allowed = true;
    // When the graphics settings do not exist yet, the mode and axis from the initialiser list
    // stay in force.
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        m_TransparencySortMode = settings->GetTransparencySortMode();
        m_TransparencySortAxis = settings->GetTransparencySortAxis();
    }
    // Either service may be unset, which leaves the matching pointer null; the destructor and the
    // image filter methods check for that.
    const CameraServices& services = GetCameraServices();
    if (services.createRenderLoop)
        m_RenderLoop = services.createRenderLoop(*this);
    if (services.createShadowMapCache)
        m_ShadowMapCache = services.createShadowMapCache();
    // Added last, so code walking the list from another thread does not meet a camera whose fields
    // are still being set here.
    AddToAllCameras(this);
}

Camera::~Camera()
{
    const CameraServices& services = GetCameraServices();
    if (m_RenderLoop != nullptr && services.deleteRenderLoop)
        services.deleteRenderLoop(m_RenderLoop);
    m_RenderLoop = nullptr;
    if (m_ShadowMapCache != nullptr && services.destroyShadowMapCache)
        services.destroyShadowMapCache(m_ShadowMapCache);
    m_ShadowMapCache = nullptr;
    // Each entry holds the reference that AddCommandBuffer took, so one release is made per entry,
    // even when the same buffer appears several times.
    for (std::vector<CameraCommandBuffer>& list : m_CommandBuffers)
    {
        for (CameraCommandBuffer& entry : list)
            if (services.releaseCommandBuffer)
                services.releaseCommandBuffer(*entry.buffer);
        list.clear();
    }
    // A camera deleted without its clean-up (never registered) still leaves the list.
    RemoveFromAllCameras(this);
}

// Returns the live list itself and takes no lock here; cameras added or removed later show through
// the reference.
const std::vector<Camera*>& Camera::GetAllCameras() { return AllCameras(); }

void Camera::InitializeClass() {}

void Camera::CleanupClass() {}

// Restores only part of the constructor's defaults: the culling mask, target texture, occlusion
// culling and stereo values, among others, are left as they are. m_ImplicitAspect is not touched
// either, so an automatic aspect is computed again at the next ResetAspect.
void Camera::Reset()
{
    Behaviour::Reset();
    m_ClearFlags = kCameraClearSkybox;
    m_BackGroundColor = kDefaultBackgroundColor;
    m_NormalizedViewPortRect = Rectf(0, 0, 1, 1);
    m_Depth = 0;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = -1;
    m_Aspect = 1.0f;
    m_Orthographic = false;
    m_HDR = true;
    m_AllowMSAA = true;
    m_ForceIntoRT = false;
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        m_TransparencySortMode = settings->GetTransparencySortMode();
        m_TransparencySortAxis = settings->GetTransparencySortAxis();
    }
    m_OrthographicSize = 5.0f;
    m_FieldOfView = 60.0f;
    MarkProjectionDirty();
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_SceneHandle = -1;
}

// Brings loaded or edited values into range. The near plane is fixed before the far plane because
// the far limit depends on it: a perspective camera with near -5 and far 0 ends with near 0.01 and
// far 0.02. An orthographic camera may keep a near plane that is zero or negative.
void Camera::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 3);
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    if (m_FarClip < m_NearClip + 0.01f)
        m_FarClip = m_NearClip + 0.01f;
}

void Camera::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeAfterLoad(mode);
    // With the lowest mode bit clear, the camera is registered again, so that the manager takes it
    // in with the values just loaded.
    if ((int(mode) & 1) == 0)
        ReAddToManager();
    const CameraServices& services = GetCameraServices();
    GameObject* go = GetGameObjectPtr();
    // Offers the camera's sibling scripts to the image effect service in component order. Only
    // scripts that are enabled and already added to their manager are passed on, and the type test
    // must come before the cast to Behaviour.
    if ((int(mode) & 4) != 0 && go != nullptr && services.addImageEffectToCamera)
    {
        for (size_t i = 0; i < go->GetComponentCount(); ++i)
        {
            Component* component = go->GetComponentPtrAtIndex(i);
            if (component->Is(TYPEOF(MonoBehaviour)) && component->GetEnabled() && static_cast<Behaviour*>(component)->IsAddedToManager())
                services.addImageEffectToCamera(*component);
        }
    }
    // ResetAspect also marks the projection dirty, but it is skipped for a pinned aspect, so the
    // loaded near, far and field of view need this separate call.
    MarkProjectionDirty();
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::AddToManager()
{
    if (RenderManager* manager = GetRenderManager())
        manager->AddCamera(*this);
    // Must precede the projection read below, which would otherwise be taken with the aspect of an
    // earlier viewport or target.
    if (m_ImplicitAspect)
        ResetAspect();
    // Starts the velocity history at the present position; without this, the first UpdateVelocity
    // would measure a jump from wherever the camera was last tracked.
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0, 0, 0);
    // Seeds the view-projection history. Previous and current are made equal, so a newly added
    // camera starts without apparent motion. The projection is converted to the device's
    // conventions first; with no device it is used unconverted.
    Matrix4x4f projection = GetProjectionMatrix();
    if (GfxDevice* device = GetGfxDevicePointer())
        device->CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().usesOpenGLDepthRange, false);
    m_CurrentViewProjection = projection * GetWorldToCameraMatrix();
    m_PreviousViewProjection = m_CurrentViewProjection;
    m_NonJitteredProjectionSet = false;
}

// The intermediate renderers queued for this camera are found by its instance id and cleared
// before it leaves the manager.
void Camera::RemoveFromManager()
{
    const CameraServices& services = GetCameraServices();
    if (services.clearCameraIntermediateRenderers)
        services.clearCameraIntermediateRenderers(GetInstanceID());
    if (RenderManager* manager = GetRenderManager())
        manager->RemoveCamera(this);
}

// Renews only the registration in the manager. Unlike RemoveFromManager followed by AddToManager,
// it keeps the velocity, the view-projection history and the intermediate renderers, so it can be
// used when just a target or a loaded value changed.
void Camera::ReAddToManager()
{
    if (!IsAddedToManager())
        return;
    if (RenderManager* manager = GetRenderManager())
    {
        manager->RemoveCamera(this);
        manager->AddCamera(*this);
    }
}

void Camera::CleanupBeforeDelete()
{
    const CameraServices& services = GetCameraServices();
    // What a render leaves: command-buffer temporaries, the render loop context, the render's
    // temporary textures and the shadow maps.
    CleanupAfterRender();
    // The stored id may no longer resolve to a texture, in which case there is nothing to release.
    if (Object* texture = ResolveTexture(m_TargetTexture))
        if (services.releaseRenderTexture)
            services.releaseRenderTexture(*texture);
    if (services.removeCameraFromLODCaches)
        services.removeCameraFromLODCaches(GetInstanceID());
    // From here on, the release notifications that walk the list no longer reach this camera; the
    // destructor's own removal then finds nothing.
    RemoveFromAllCameras(this);
    if (services.removeCameraIntermediateRenderers)
        services.removeCameraIntermediateRenderers(GetInstanceID());
    Behaviour::CleanupBeforeDelete();
}

// The order of these calls is the stored layout, and the strings are the stored field names, some
// of them with spaces. Reordering, renaming or dropping one changes how existing data is read.
template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    RectfField viewport{m_NormalizedViewPortRect};
    transfer.Transfer(viewport, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view");
    transfer.Transfer(m_Orthographic, "orthographic");
    // Pads after the lone flag so that the float behind it starts on an aligned position; the run
    // of flags further down is closed the same way.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    BitFieldTransfer cullingMask{m_CullingMask};
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath", kMetaFlagSettingHint);
    RenderTexturePointerField target{m_TargetTexture};
    transfer.Transfer(target, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", kMetaFlagSettingHint);
    // Read through a temporary that is written back whether or not the field was stored.
    int32_t targetEye = m_TargetEye;
    transfer.Transfer(targetEye, "m_TargetEye");
    m_TargetEye = targetEye;
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_AllowMSAA, "m_AllowMSAA");
    transfer.Transfer(m_AllowDynamicResolution, "m_AllowDynamicResolution", kMetaFlagSettingHint);
    transfer.Transfer(m_ForceIntoRT, "m_ForceIntoRT");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(Camera)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(Camera)

void ProvideCameraClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::Camera, ConcreteClassImplementation<Camera>(&Camera::InitializeClass, &Camera::CleanupClass));
    ProvideGUILayerClassImplementations();
}

// ---- Properties -----------------------------------------------------------------------------------------

void Camera::MarkProjectionDirty()
{
    // Only the flags are raised and nothing is computed, so setters may be called in any order and
    // number before a matrix is needed.
    m_DirtyProjection = true;
    m_DirtyBaseProjection = true;
}

// The value is stored as given: the limits in CheckConsistency are not applied by this setter or
// by SetFar.
void Camera::SetNear(float value)
{
    m_NearClip = value;
    MarkProjectionDirty();
}

void Camera::SetFar(float value)
{
    m_FarClip = value;
    MarkProjectionDirty();
}

void Camera::SetFov(float value)
{
    // Without a VR device the field of view is always the camera's own.
    m_FieldOfView = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool value)
{
    m_Orthographic = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    MarkProjectionDirty();
}

// Pins the aspect: later changes of viewport or target leave it alone until ResetAspect is called.
void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    MarkProjectionDirty();
    m_ImplicitAspect = false;
}

// Takes the aspect from the viewport and returns the camera to automatic mode. A 1920 by 1080
// viewport gives about 1.78; a viewport of zero height gives 1 instead of dividing by zero.
void Camera::ResetAspect()
{
    const Rectf rect = GetScreenViewportRect(true, true);
    m_Aspect = rect.height != 0 ? rect.width / rect.height : 1.0f;
    MarkProjectionDirty();
    m_ImplicitAspect = true;
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    // With a pinned aspect only the rectangle changes, and the projection is not marked dirty.
    if (m_ImplicitAspect)
        ResetAspect();
}

// Keeps the rule that motion vectors imply depth: asking for motion vectors alone logs a warning
// and stores both flags.
void Camera::SetDepthTextureMode(int mode)
{
    if ((mode & kDepthTextureModeMotionVectors) != 0 && (mode & kDepthTextureModeDepth) == 0)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, GetInstanceID(),
                             "Motion vectors require depth texture for camera with name '%s'. Adding this flag to depthTextureMode.", GetName());
        mode |= kDepthTextureModeDepth;
    }
    m_DepthTextureMode = mode;
}

void Camera::SetReplacementShader(int32_t shaderInstanceID, const char* tag)
{
    m_ReplacementShader = shaderInstanceID;
    m_ReplacementTag = tag != nullptr ? tag : "";
}

// Function and user data must both match. Every matching registration goes, duplicates included,
// and the remaining callbacks keep their order.
void Camera::RemoveRenderCallback(void (*function)(Camera&, void*), void* userData)
{
    m_RenderCallbacks.erase(std::remove_if(m_RenderCallbacks.begin(), m_RenderCallbacks.end(),
                                           [&](const RenderCallback& c) { return c.function == function && c.userData == userData; }),
                            m_RenderCallbacks.end());
}

void Camera::ResetReplacementShader()
{
    m_ReplacementShader = 0;
    m_ReplacementTag.clear();
}

// While m_UseGraphicsSettingsSort is set, the settings are read on every call, so a change there
// takes effect at once. The camera's own copy serves when the flag is off or no settings exist.
int32_t Camera::GetTransparencySortMode() const
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return m_UseGraphicsSettingsSort && settings != nullptr ? settings->GetTransparencySortMode() : m_TransparencySortMode;
}

// Chooses its source by the same test as the sort mode, so mode and axis come from the same place.
Vector3f Camera::GetTransparencySortAxis() const
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return m_UseGraphicsSettingsSort && settings != nullptr ? settings->GetTransparencySortAxis() : m_TransparencySortAxis;
}

Transform* Camera::GetTransformPtr() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? static_cast<Transform*>(go->GetTransformComponent()) : nullptr;
}

Vector3f Camera::GetPosition() const
{
    Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

// Multiplies the movement since the last call by the inverse time step: 0.5 units in 0.02 seconds
// gives 0.5 * 50 = 25 units per second. The last position is overwritten, so a second call in the
// same frame would report zero for a camera that has not moved in between. Without a time manager
// the velocity is zero.
void Camera::UpdateVelocity()
{
    const Vector3f position = GetPosition();
    const TimeManager* time = GetTimeManagerPtr();
    m_Velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInverseDeltaTime() : 0.0f);
    m_LastPosition = position;
}

// ---- Targets --------------------------------------------------------------------------------------------

void Camera::SetTargetTexture(int32_t textureInstanceID)
{
    const CameraServices& services = GetCameraServices();
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    // The texture is asked to create itself before its surfaces are requested, since the surfaces
    // are what SetTargetBuffers stores.
    if (Object* texture = ResolveTexture(textureInstanceID))
    {
        if (services.ensureRenderTextureCreated)
            services.ensureRenderTextureCreated(*texture);
        if (services.getRenderTextureSurfaces)
            services.getRenderTextureSurfaces(*texture, color, depth);
    }
    else
    {
        // An id that does not resolve is treated like 0, so the camera falls back to the back
        // buffer and does not keep a dead id.
        textureInstanceID = 0;
        if (GfxDevice* device = GetGfxDevicePointer())
        {
            color = device->GetBackBufferColorSurface();
            depth = device->GetBackBufferDepthSurface();
        }
    }
    const int32_t colorTexture = textureInstanceID;
    SetTargetBuffers(textureInstanceID, 1, &color, depth, &colorTexture);
    // SetTargetBuffers marks its buffers as explicit; this undoes that, since here they were
    // derived from the texture or the back buffer. It has to follow the call.
    m_ExplicitTargetBuffers = false;
}

void Camera::SetTargetBuffers(int32_t textureInstanceID, int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                              const int32_t* colorTextures)
{
    // The target arrays have eight slots, so the count is limited before it is used as a loop
    // bound.
    colorCount = std::clamp(colorCount, 0, 8);
    // The same non-zero texture id is taken as no change without comparing surfaces. Id 0 covers
    // both the back buffer and explicitly given buffers, so there the count, depth and each colour
    // buffer decide.
    if (textureInstanceID == m_TargetTexture)
    {
        if (textureInstanceID != 0)
            return;
        bool same = colorCount == m_TargetColorCount && depth == m_TargetDepthBuffer;
        for (int i = 0; same && i < colorCount; ++i)
            same = colors[i] == m_TargetColorBuffers[i];
        if (same)
            return;
    }
    // Has to be read before the fields below are overwritten, because it describes the old target.
    const bool hadTexture = m_TargetTexture != 0 || m_TargetColorTextures[0] != 0;
    m_TargetTexture = textureInstanceID;
    m_CurrentTargetTexture = textureInstanceID;
    // Writes all eight slots, so that going from four colour buffers to one leaves no old pointers
    // in slots 1 to 3.
    for (int i = 0; i < 8; ++i)
    {
        m_TargetColorBuffers[i] = i < colorCount ? colors[i] : nullptr;
        m_TargetColorTextures[i] = i < colorCount && colorTextures != nullptr ? colorTextures[i] : 0;
    }
    m_TargetColorCount = colorCount;
    m_TargetDepthBuffer = depth;
    m_ExplicitTargetBuffers = true;
    // The new target may have another size, and an automatic aspect must follow it.
    if (m_ImplicitAspect)
        ResetAspect();

    if (!IsAddedToManager())
        return;
    RenderManager* manager = GetRenderManager();
    const bool getsTexture = textureInstanceID != 0 || (colorTextures != nullptr && colorCount > 0 && colorTextures[0] != 0);
    const bool isCurrent = manager != nullptr && manager->GetCurrentCamera() == this;
    // A switch from one texture to another during this camera's own render only redirects the
    // output, leaving the registration untouched while the manager is working with it. A switch to
    // or from the back buffer goes on to ReAddToManager, as does one outside rendering. isCurrent
    // is false without a manager, so the pointer is non-null inside this branch.
    if (isCurrent && m_IsRendering && hadTexture && getsTexture)
    {
        manager->SetCurrentRenderTarget(textureInstanceID);
        return;
    }
    ReAddToManager();
}

// Types 1 to 4 are answered from the camera and the active texture; any other type is looked up in
// the camera stack being rendered, giving 0 when no stack is active.
int32_t Camera::GetBuiltinRenderTexture(int builtinType) const
{
    const CameraServices& services = GetCameraServices();
    switch (builtinType)
    {
        case 4: return m_DepthNormalsTexture;
        case 3: return m_DepthTexture;
        case 2: return m_CurrentTargetTexture;
        case 1: return services.getActiveRenderTexture ? services.getActiveRenderTexture() : 0;
        default:
        {
            const RenderManager* manager = GetRenderManager();
            const CameraStackRenderingState* state = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
            return state != nullptr ? GetCameraStackBuiltinTexture(*state, builtinType) : 0;
        }
    }
}

void Camera::OnRenderTextureReleased(int32_t textureInstanceID)
{
    if (textureInstanceID == 0)
        return;
    // Works on a copy so that the list lock is not held while SetTargetTexture calls into the
    // device, the services and the manager.
    std::vector<Camera*> cameras;
    {
        Mutex::AutoLock lock(AllCamerasLock());
        cameras = AllCameras();
    }
    for (Camera* camera : cameras)
    {
        if (camera->m_TargetTexture != textureInstanceID)
            continue;
        // Disabled cameras are moved to the back buffer too; only enabled ones report an error.
        camera->SetTargetTexture(0);
        if (camera->GetEnabled())
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, camera->GetInstanceID(), "Releasing render texture that is set as Camera.targetTexture!");
    }
}

// Drops the camera's pointers to a surface that is going away. A camera is affected if one of its
// buffers is the surface or if its target is the texture owning it; m_TargetTexture itself is not
// changed here.
void Camera::OnRenderSurfaceReleased(RenderSurfaceBase* surface, int32_t textureInstanceID)
{
    std::vector<Camera*> cameras;
    {
        Mutex::AutoLock lock(AllCamerasLock());
        cameras = AllCameras();
    }
    for (Camera* camera : cameras)
    {
        bool matched = false;
        for (int i = 0; i < camera->m_TargetColorCount; ++i)
            matched = matched || camera->m_TargetColorBuffers[i] == surface;
        matched = matched || (surface != nullptr && camera->m_TargetDepthBuffer == surface);
        const bool usesTexture = textureInstanceID != 0 && camera->m_TargetTexture == textureInstanceID;
        if (matched || usesTexture)
        {
            // Leaves one empty colour slot and no depth; with the count at 1, loops bounded by it
            // do not reach the remaining slots.
            camera->m_TargetColorBuffers[0] = nullptr;
            camera->m_TargetDepthBuffer = nullptr;
            camera->m_TargetColorCount = 1;
        }
        if (textureInstanceID != 0 && camera->m_CurrentTargetTexture == textureInstanceID)
            camera->m_CurrentTargetTexture = 0;
        // Only cameras set up through SetTargetBuffers are warned about here, since a camera with
        // a target texture gets its message from OnRenderTextureReleased.
        if (matched && camera->m_TargetTexture == 0 && camera->GetEnabled())
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, camera->GetInstanceID(),
                                 "Releasing a render texture which is being used as a camera target (via Camera.SetTargetBuffers) for camera with name '%s'.",
                                 camera->GetName());
    }
}

// ---- Command buffers and image filters ------------------------------------------------------------------

void Camera::AddCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    // An unknown event or a null buffer is ignored silently, so the lists hold no null from here
    // and the release code can dereference each entry.
    if (event < 0 || event >= kCameraEventCount || buffer == nullptr)
        return;
    const CameraServices& services = GetCameraServices();
    if (services.setCommandBufferExecutionFlags)
        services.setCommandBufferExecutionFlags(*buffer, 3);
    // One reference is taken per entry. Adding a buffer twice to an event makes two entries and
    // takes two references.
    if (services.retainCommandBuffer)
        services.retainCommandBuffer(*buffer);
    m_CommandBuffers[event].push_back(CameraCommandBuffer{buffer, -1});
}

// Removes every entry of the buffer at this event and gives back one reference for each: removing
// A from [A, B, A] leaves [B]. The same buffer at other events is untouched.
void Camera::RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    if (event < 0 || event >= kCameraEventCount)
        return;
    const CameraServices& services = GetCameraServices();
    std::vector<CameraCommandBuffer>& list = m_CommandBuffers[event];
    for (size_t i = 0; i < list.size();)
    {
        if (list[i].buffer != buffer)
        {
            ++i;
            continue;
        }
        if (services.releaseCommandBuffer)
            services.releaseCommandBuffer(*buffer);
        // The next entry slides into position i, so the index is not advanced after an erase.
        list.erase(list.begin() + std::ptrdiff_t(i));
    }
}

// Counts entries over all events, so a buffer added to two events counts twice.
int Camera::GetCommandBufferCount() const
{
    size_t count = 0;
    for (const std::vector<CameraCommandBuffer>& list : m_CommandBuffers)
        count += list.size();
    return int(count);
}

// Filters are kept by the render loop and not by the camera; without a loop the request is
// dropped.
void Camera::AddImageFilter(const ImageFilter& filter)
{
    const CameraServices& services = GetCameraServices();
    if (m_RenderLoop != nullptr && services.addImageFilter)
        services.addImageFilter(*m_RenderLoop, filter);
}

void Camera::RemoveImageFilter(const ImageFilter& filter)
{
    const CameraServices& services = GetCameraServices();
    if (m_RenderLoop != nullptr && services.removeImageFilter)
        services.removeImageFilter(*m_RenderLoop, filter);
}

// ---- Render information ---------------------------------------------------------------------------------

CameraRenderInfo CameraRenderInfo::FromCamera(Camera& camera, const Matrix4x4f& viewMatrix)
{
    CameraRenderInfo info;
    info.kind = camera.GetCameraKind();
    // The caller's view matrix is stored beside the camera's own world-to-camera matrix, because
    // the two may differ.
    info.viewMatrix = viewMatrix;
    info.worldToCamera = camera.GetWorldToCameraMatrix();
    info.orthographic = camera.GetOrthographic() ? 1 : 0;
    const RectInt rect = camera.GetScreenViewportRectInt();
    // Measures the view width in world units at the far distance, between the two ends of the
    // viewport's edge at rect.y. If either point cannot be converted, for instance when the
    // matrices cannot be inverted, viewWidth keeps its initial value.
    Vector3f left, right;
    if (camera.TryScreenToWorldPoint(Vector3f(float(rect.x), float(rect.y), camera.GetFar()), left) &&
        camera.TryScreenToWorldPoint(Vector3f(float(rect.x + rect.width), float(rect.y), camera.GetFar()), right))
        info.viewWidth = Magnitude(right - left);
    info.farDistance = camera.GetFar();
    info.velocity = camera.GetVelocity();
    info.cullingMatrix = camera.GetCullingMatrix();
    return info;
}
