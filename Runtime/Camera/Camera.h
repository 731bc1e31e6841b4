#pragma once
// The camera component: its serialized view settings (clear mode, background, viewport, clip planes,
// field of view or orthographic size, depth order, culling mask, rendering path, target texture and
// display), the matrices derived from them and from its transform, its render targets and
// command-buffer lists, and the screen-space conversions.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Transform/Rectf.h"
#include "Runtime/Utilities/CoreString.h"

class RenderingCommandBuffer;
struct CameraCullingKey;
struct CameraCullingParameters;
struct CameraCullingRequest;
struct CullResults;
struct Plane;
struct SceneCullingParameters;
class RenderLoop;
class ShadowMapCache;
class Transform;
struct RenderSurfaceBase;

enum CameraClearFlags
{
    kCameraClearSkybox = 1,
    kCameraClearSolidColor = 2,
    kCameraClearDepth = 3,
    kCameraClearNothing = 4,
};

enum DepthTextureModeBits
{
    kDepthTextureModeDepth = 1,
    kDepthTextureModeDepthNormals = 2,
    kDepthTextureModeMotionVectors = 4,
};

enum { kCameraEventCount = 25, kBuiltinRenderTextureTypeCount = 20 };

// An image filter of a camera's render loop: the behaviour that renders it, its callback, its kind
// (0 opaque, 1 default, 2 after scale) and whether it turns the image into LDR.
struct ImageFilter
{
    Object* component = nullptr;
    void (*callback)(Object* component, Object* source, Object* destination) = nullptr;
    int kind = 1;
    bool transformsToLDR = false;
    // Whether the effect has nothing to do this frame (null: never idle). An idle effect is left out
    // of its list: a camera whose effects are all idle draws to its own target, with no copy.
    bool (*idle)(Object* component) = nullptr;

    bool IsIdle() const { return idle != nullptr && idle(component); }

    bool operator==(const ImageFilter& o) const { return component == o.component && callback == o.callback && kind == o.kind; }
};

// One command buffer of a camera event, with its mask.
struct CameraCommandBuffer
{
    RenderingCommandBuffer* buffer;
    int mask;
};

// Rounding a float rectangle to pixels: x' = floor(x + 0.5), width = trunc(x + w + 0.5) - x'.
RectInt RoundRectfToRectInt(const Rectf& rect);
// (x, y, w, h) clipped to (0, 0, W, H) is the intersection of the two.
Rectf IntersectRects(const Rectf& a, const Rectf& b);

struct ShaderPassContext;
class RenderNodeQueue;

// Bits of the flags handed down one camera render.
enum CameraRenderFlags : uint32_t
{
    kRenderFlagEvenWhenDisabled = 1,
    kRenderFlagSinglePassStereo = 2,
    kRenderFlagSetViewport = 4,
    kRenderFlagKeepDeviceState = 0x10,
    kRenderFlagNoScriptCallbacks = 0x40,
    kRenderFlagStereoInstancing = 0x100,
    kRenderFlagStereoMultiview = 0x200,
};

// What one render of a camera loads into the device: its view and projection, its position and the
// stereo separation.
struct CameraRenderingParams
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
    float stereoSeparation = 0.0f;
};

class Camera : public Behaviour
{
public:
    Camera(MemLabelId label, ObjectCreationMode mode);
    ~Camera() override;

    const TypeRecord* GetType() const override { return TYPEOF(Camera); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Camera); }

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AddToManager() override;
    void RemoveFromManager() override;

    static void InitializeClass();
    static void CleanupClass();
    // Every camera, in construction order (a deleted camera's slot takes the last one).
    static const std::vector<Camera*>& GetAllCameras();

    // ---- Serialized settings -------------------------------------------------------------------
    int GetClearFlags() const { return int(m_ClearFlags); }
    void SetClearFlags(int flags) { m_ClearFlags = uint32_t(flags); }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    float GetNear() const { return m_NearClip; }
    void SetNear(float value);
    float GetFar() const { return m_FarClip; }
    void SetFar(float value);
    float GetFov() const { return m_FieldOfView; }
    void SetFov(float value);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value);
    float GetDepth() const { return m_Depth; }
    void SetDepth(float depth) { m_Depth = depth; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    int GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    int32_t GetTargetTextureID() const { return m_TargetTexture; }
    int GetTargetDisplay() const { return m_TargetDisplay; }
    void SetTargetDisplay(int display) { m_TargetDisplay = display; }
    int GetTargetEye() const { return m_TargetEye; }
    bool GetAllowHDR() const { return m_HDR; }
    void SetAllowHDR(bool value) { m_HDR = value; }
    bool GetAllowMSAA() const { return m_AllowMSAA; }
    void SetAllowMSAA(bool value) { m_AllowMSAA = value; }
    bool GetAllowDynamicResolution() const { return m_AllowDynamicResolution; }
    // The camera's own intermediate target (the image effects' source) follows the dynamic scale.
    void SetAllowDynamicResolution(bool value) { m_AllowDynamicResolution = value; }
    bool GetForceIntoRT() const { return m_ForceIntoRT; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    float GetStereoSeparation() const { return m_StereoSeparation; }

    // ---- Run-time state ------------------------------------------------------------------------
    float GetAspect() const { return m_Aspect; }
    void SetAspect(float aspect);
    void ResetAspect();
    bool IsImplicitAspect() const { return m_ImplicitAspect; }
    int GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(int mode);
    int GetCameraKind() const { return m_CameraKind; }
    void SetCameraKind(int kind) { m_CameraKind = kind; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    void UpdateVelocity();
    void SetUseJitteredProjectionForTransparentRendering(bool value) { m_UseJitteredProjectionForTransparent = value; }
    bool GetUseJitteredProjectionForTransparentRendering() const { return m_UseJitteredProjectionForTransparent; }
    bool IsRendering() const { return m_IsRendering; }
    void SetIsRendering(bool value) { m_IsRendering = value; }
    // Per-layer cull distances (0: the far plane) and whether they are measured spherically.
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    // The transparency sort mode and axis the render loop uses: the graphics settings' while the
    // camera follows them, else its own.
    int32_t GetTransparencySortMode() const;
    Vector3f GetTransparencySortAxis() const;
    // The temporary depth and depth-normals textures of the current render (0 none).
    void SetDepthTexture(int32_t textureInstanceID) { m_DepthTexture = textureInstanceID; }
    void SetDepthNormalsTexture(int32_t textureInstanceID) { m_DepthNormalsTexture = textureInstanceID; }
    // The scene whose culling mask restricts what the camera culls (-1 none).
    void SetSceneHandle(int handle) { m_SceneHandle = handle; }
    int GetSceneHandle() const { return m_SceneHandle; }
    // Native callbacks of a render: kind 0 runs at event 16, 1 at event 10, 2 at event 17.
    struct RenderCallback
    {
        void (*function)(Camera& camera, void* userData);
        void* userData;
        int kind;
    };
    void AddRenderCallback(const RenderCallback& callback) { m_RenderCallbacks.push_back(callback); }
    void RemoveRenderCallback(void (*function)(Camera&, void*), void* userData);
    const std::vector<RenderCallback>& GetRenderCallbacks() const { return m_RenderCallbacks; }
    // The replacement shader (instance id, 0 none) and tag of replacement renders.
    void SetReplacementShader(int32_t shaderInstanceID, const char* tag);
    void ResetReplacementShader();
    int32_t GetReplacementShader() const { return m_ReplacementShader; }
    const core::string& GetReplacementTag() const { return m_ReplacementTag; }
    RenderLoop* GetRenderLoop() const { return m_RenderLoop; }
    ShadowMapCache* GetShadowMapCache() const { return m_ShadowMapCache; }

    // ---- Targets -------------------------------------------------------------------------------
    // Sets the target texture (instance id, 0 for the screen).
    void SetTargetTexture(int32_t textureInstanceID);
    void SetTargetBuffers(int32_t textureInstanceID, int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                          const int32_t* colorTextures);
    int GetTargetColorCount() const { return m_TargetColorCount; }
    RenderSurfaceBase* GetTargetColorBuffer(int index) const { return m_TargetColorBuffers[index]; }
    // The texture behind an explicit colour buffer (instance id, 0 none).
    int32_t GetTargetColorTexture(int index) const { return m_TargetColorTextures[index]; }
    // Whether stack temporaries of the built-in type may be multisampled for this camera.
    bool IsBuiltinMSAAAllowed(int builtinType) const
    {
        return builtinType >= 0 && builtinType < kBuiltinRenderTextureTypeCount && m_BuiltinMSAAAllowed[builtinType];
    }
    RenderSurfaceBase* GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    // Whether the targets were set as explicit buffers rather than through a target texture.
    bool HasExplicitTargetBuffers() const { return m_ExplicitTargetBuffers; }
    int32_t GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    void SetCurrentTargetTexture(int32_t id) { m_CurrentTargetTexture = id; }
    // The texture of a built-in render-texture type (4 depth-normals, 3 depth, 2 current target,
    // 1 active, others the render manager's stack target); 0 for none.
    int32_t GetBuiltinRenderTexture(int builtinType) const;
    // Per built-in type, whether the texture may still be multisampled; command buffers that bind a
    // created built-in texture clear its flag.
    bool* GetBuiltinMSAAAllowedFlags() { return m_BuiltinMSAAAllowed; }
    // Hooks of the render textures: a texture (or a surface of it) is being released.
    static void OnRenderTextureReleased(int32_t textureInstanceID);
    static void OnRenderSurfaceReleased(RenderSurfaceBase* surface, int32_t textureInstanceID);

    // ---- Command buffers and image filters -----------------------------------------------------
    void AddCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer);
    int GetCommandBufferCount() const;
    const std::vector<CameraCommandBuffer>& GetCommandBuffers(int event) const { return m_CommandBuffers[event]; }
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);

    // ---- Matrices ------------------------------------------------------------------------------
    Matrix4x4f GetWorldToCameraMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    bool IsImplicitWorldToCameraMatrix() const { return m_ImplicitWorldToCamera; }
    const Matrix4x4f& GetProjectionMatrix() const;
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    void ResetProjectionMatrix();
    bool IsImplicitProjectionMatrix() const { return m_ImplicitProjection; }
    const Matrix4x4f& GetBaseProjectionMatrix() const;
    Matrix4x4f GetWorldToClipMatrix() const;
    const Matrix4x4f& GetCullingMatrix() const;
    void SetCullingMatrix(const Matrix4x4f& matrix);
    void ResetCullingMatrix();
    Matrix4x4f GetNonJitteredProjectionMatrix() const;
    void SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix);
    Matrix4x4f GetSkyboxProjectionMatrix(float nearValue) const;
    Matrix4x4f CalculateProjectionMatrix(float nearValue, float farValue, float fov, float aspect) const;
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    const Matrix4x4f& GetPreviousViewProjectionMatrix() const { return m_PreviousViewProjection; }
    const Matrix4x4f& GetCurrentViewProjectionMatrix() const { return m_CurrentViewProjection; }
    void SetCurrentViewProjectionMatrix(const Matrix4x4f& matrix) { m_CurrentViewProjection = matrix; }
    // The frame's start: the current view-projection becomes the previous one.
    void CopyCurrentToPreviousViewProjection() { m_PreviousViewProjection = m_CurrentViewProjection; }
    Vector3f GetPosition() const;

    struct SavedMatrices
    {
        Matrix4x4f worldToCamera;
        Matrix4x4f projection;
        Matrix4x4f baseProjection;
        bool implicitWorldToCamera;
        bool implicitProjection;
        bool implicitBaseProjection;
    };
    SavedMatrices GetSavedMatrices() const;
    void RestoreSavedMatrices(const SavedMatrices& saved);

    // ---- Viewport and conversions --------------------------------------------------------------
    // The target's size in pixels by the target rule.
    void GetTargetSize(bool useStereo, bool useDynamicScale, int& width, int& height) const;
    Rectf GetScreenViewportRect(bool useStereo = true, bool useDynamicScale = true) const;
    RectInt GetScreenViewportRectInt() const { return RoundRectfToRectInt(GetScreenViewportRect(true, true)); }
    int GetPixelWidth() const;
    int GetPixelHeight() const;
    // The size the camera draws its scene at: the pixel size at the dynamic resolution's scale
    // (rounded up, as a scaled target's size is) when the camera allows dynamic resolution on a
    // device that has it, else the pixel size. A camera with image effects draws into a target of
    // this size; full-size temporaries for such a camera's effects would be drawn and read in vain.
    int GetScaledPixelWidth() const;
    int GetScaledPixelHeight() const;
    bool IsValidToRender() const;

    // False (and (0, 0, 0)) for a point on the camera plane.
    bool WorldToScreenPoint(const Vector3f& p, Vector3f& out) const;
    Vector3f WorldToScreenPoint(const Vector3f& p) const;
    Vector3f ScreenToViewportPoint(const Vector3f& s) const;
    Vector3f WorldToViewportPoint(const Vector3f& p) const;
    Vector3f ViewportToWorldPoint(const Vector3f& v) const;
    Vector3f ScreenToWorldPoint(const Vector3f& s) const;
    // The same without the error: false when the point cannot be unprojected.
    bool TryScreenToWorldPoint(const Vector3f& s, Vector3f& out) const;
    Ray ScreenPointToRay(const Vector2f& s) const;
    Vector3f ViewportToCameraPoint(const Vector3f& v) const;
    // Four corners (x, y), (x, y + h), (x + w, y + h), (x + w, y) at the distance; eye 2 is mono.
    void CalculateFrustumCorners(const Rectf& viewport, float z, int eye, Vector3f out[4]) const;
    float GetFarPlaneWidth() const;
    Matrix4x4f CalculateObliqueMatrix(const Vector4f& clipPlane) const;
    // The game object of the closest collider along the ray within the distance, or null.
    GameObject* RaycastTry(const Ray& ray, float distance) const;
    GameObject* RaycastTry2D(const Ray& ray, float distance) const;

    // ---- Rendering -----------------------------------------------------------------------------
    // What draws a culled camera: the default one runs the camera's render loop.
    class PerformRenderFunction
    {
    public:
        virtual void Perform(Camera& camera, int renderingPath, CullResults& results) = 0;
        virtual ~PerformRenderFunction() = default;
    };
    static PerformRenderFunction& DefaultPerformRenderFunction();

    // Renders the culled camera (flags: CameraRenderFlags); postFlareCallback runs after the lens
    // flares when given.
    void Render(CullResults& results, ShaderPassContext& passContext, uint32_t flags, PerformRenderFunction& renderFunction,
                void (*postFlareCallback)(Camera&) = nullptr);
    void RenderDefault(CullResults& results, ShaderPassContext& passContext, uint32_t flags);
    // The standalone render scripts start (Camera.Render: flags 4, no shader, empty tag).
    void RenderFromScript(uint32_t flags, int32_t replacementShader, int32_t replacementTag);
    // The rendering path actually used (0 vertex lit, 1 forward, 2 legacy deferred, 3 deferred).
    int CalculateRenderingPath() const;
    void SetupRender(ShaderPassContext& passContext, const CameraRenderingParams& params, uint32_t flags);
    void SetupRenderDefault(ShaderPassContext& passContext, uint32_t flags);
    CameraRenderingParams GetDefaultRenderingParams() const;
    void SetCameraShaderProps(ShaderPassContext& passContext, const CameraRenderingParams& params);
    RectInt GetViewportForTarget() const;
    // Binds the camera's targets; true when the bound colour surface is the back buffer.
    bool SetRenderTargetsForCamera();
    void Clear(bool onlyColor);
    void RenderSkybox();
    // Runs the camera's native callbacks of the event's kind, then the event's command buffers.
    void ExecuteCommandBuffers(int event, ShaderPassContext& passContext, RenderNodeQueue& queue);
    // The stereo keywords and device mode of a stereo render (flags 2, 0x100, 0x200), and their end.
    void SetupStereoState(ShaderPassContext& passContext, uint32_t flags);
    void EndStereoState(ShaderPassContext& passContext);
    // Whether the last set-up found a high-dynamic-range target.
    bool IsHDRActive() const { return m_HDRActive; }
    bool IsStandaloneRendering() const { return m_IsStandaloneRendering; }

    // ---- Culling -------------------------------------------------------------------------------
    // Culls with the camera's settings (lighting culling, occlusion when set, plus extraFlags).
    void Cull(CullResults& results, uint32_t extraFlags = 0);
    // The standalone render's cull: also a disabled camera; the shader (instance id) and tag, when a
    // shader is given, replace the camera's own.
    void CullForRender(int32_t replacementShader, int32_t replacementTag, CullResults& results);
    void CustomCull(const CameraCullingRequest& request, CullResults& results);
    bool IsCulling() const { return m_IsCulling; }
    // False, with the record untouched, when the camera is not valid to render.
    [[nodiscard]] bool PrepareCullingParameters(CameraCullingParameters& out);
    // The common part: LOD inputs, the planes (near and far perpendicular to the view while the
    // world-to-camera matrix is implicit), mask, scene mask and layer distances by mode.
    void CalculateCullingParameters(SceneCullingParameters& out) const;
    // The six planes of the matrix with near and far replaced (far at farDistance); answers the far
    // plane's base term.
    float CalculateCullingPlanes(Plane out[6], const Matrix4x4f& cullingMatrix, bool replaceNearFar, float farDistance) const;
    void FillCullingKey(CameraCullingKey& key) const;

private:
    // Rendering: whether the camera may go on drawing (enabled and active, or flag 1); the viewport
    // of set-up; the lens-flare step with "OnRenderObject"; the GUI layer; the clean-up after a
    // render; the render through a scriptable pipeline.
    bool IsEnabledForRender(uint32_t flags) const;
    void SetupViewport();
    void RenderFlaresAndObjects(ShaderPassContext& passContext, uint32_t flags, void (*postFlareCallback)(Camera&));
    void RenderGUILayer(ShaderPassContext& passContext, uint32_t flags);
    void CleanupAfterRender();
    void RenderWithPipeline(uint32_t flags);

    // Sends OnPreCull; false when culling is to be skipped.
    bool RunPreCull(uint32_t flags);
    bool Unproject(const Vector3f& screen, const RectInt& rect, float depth, Vector3f& out) const;
    void MarkProjectionDirty();
    Transform* GetTransformPtr() const;
    void ReAddToManager();

    // Serialized, in stream order.
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    float m_NearClip;
    float m_FarClip;
    float m_FieldOfView;
    bool m_Orthographic;
    float m_OrthographicSize;
    float m_Depth;
    uint32_t m_CullingMask;
    int32_t m_RenderingPath;
    int32_t m_TargetTexture;
    int32_t m_TargetDisplay;
    int32_t m_TargetEye;
    bool m_HDR;
    bool m_AllowMSAA;
    bool m_AllowDynamicResolution;
    bool m_ForceIntoRT;
    bool m_OcclusionCulling;
    float m_StereoConvergence;
    float m_StereoSeparation;

    // Matrices.
    mutable Matrix4x4f m_WorldToCameraMatrix;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_BaseProjectionMatrix;
    mutable Matrix4x4f m_CullingMatrix;
    Matrix4x4f m_StereoViewMatrices[2];
    Matrix4x4f m_StereoProjectionMatrices[2];
    Matrix4x4f m_NonJitteredProjection;
    Matrix4x4f m_PreviousViewProjection;
    Matrix4x4f m_CurrentViewProjection;
    bool m_ImplicitWorldToCamera;
    bool m_ImplicitProjection;
    mutable bool m_DirtyProjection;
    bool m_ImplicitBaseProjection;
    mutable bool m_DirtyBaseProjection;
    bool m_ImplicitCullingMatrix;
    bool m_NonJitteredProjectionSet;

    float m_Aspect;
    bool m_ImplicitAspect;
    uint32_t m_EventMask;
    float m_LayerCullDistances[32];
    bool m_LayerCullSpherical;
    int32_t m_TransparencySortMode;
    Vector3f m_TransparencySortAxis;
    bool m_UseGraphicsSettingsSort;
    int m_CameraKind;
    int m_DepthTextureMode;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    int32_t m_ReplacementShader;
    core::string m_ReplacementTag;
    int m_SceneHandle;
    std::vector<RenderCallback> m_RenderCallbacks;

    RenderSurfaceBase* m_TargetColorBuffers[8];
    int32_t m_TargetColorTextures[8];
    int m_TargetColorCount;
    RenderSurfaceBase* m_TargetDepthBuffer;
    bool m_ExplicitTargetBuffers;
    int32_t m_CurrentTargetTexture;
    int32_t m_DepthTexture;
    int32_t m_DepthNormalsTexture;

    std::vector<CameraCommandBuffer> m_CommandBuffers[kCameraEventCount];
    bool m_IsRendering;
    bool m_UseJitteredProjectionForTransparent;
    bool m_BuiltinMSAAAllowed[kBuiltinRenderTextureTypeCount];
    RenderLoop* m_RenderLoop;
    ShadowMapCache* m_ShadowMapCache;
    bool m_IsCulling = false;
    bool m_IsStandaloneRendering = false;
    bool m_HDRActive = false;
    bool m_StereoStateActive = false;
};

// "_ZBufferParams" of a near and far plane (computed in double precision), for a conventional or a
// reversed depth buffer.
Vector4f CalculateZBufferParams(float nearValue, float farValue, bool reversedDepth);

void ProvideCameraClassImplementation();
