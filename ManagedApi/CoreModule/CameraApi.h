#pragma once
// VeltoEngine.Camera of the core module: the managed face of the engine's camera. Its settings,
// matrices, conversions, ray tests and the camera lists are internal calls by full name (structures
// by reference); the class adds the overload of ScreenPointToRay that drops z, and the three
// class-wide handler fields with the entries the engine calls for every camera it renders.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace managed
{
    struct Image;
    class Delegate;
}

namespace VeltoEngine
{
    class Camera : public Behaviour
    {
    };

    // The handler fields (Camera.CameraRenderHandler delegates, null until a script assigns them);
    // scripts assign or combine into them directly.
    managed::Delegate*& Camera_preCullHandlers();
    managed::Delegate*& Camera_preRenderHandlers();
    managed::Delegate*& Camera_postRenderHandlers();
    // The delegate class Camera.CameraRenderHandler (one parameter, the camera; no result).
    managed::Class* Camera_CameraRenderHandlerClass();
    // The engine's entries: each reads its field once and runs the handlers in combination order
    // with the camera; nothing without handlers. A handler's exception leaves the entry.
    void Camera_FireOnPreCull(Camera* camera);
    void Camera_FireOnPreRender(Camera* camera);
    void Camera_FireOnPostRender(Camera* camera);

    // ---- Clip planes and projection ----
    float Camera_get_nearClipPlane(Camera* self);
    void Camera_set_nearClipPlane(Camera* self, float value);
    float Camera_get_farClipPlane(Camera* self);
    void Camera_set_farClipPlane(Camera* self, float value);
    float Camera_get_fieldOfView(Camera* self);
    void Camera_set_fieldOfView(Camera* self, float value);
    void Camera_set_renderingPath(Camera* self, int32_t value);
    int32_t Camera_get_actualRenderingPath(Camera* self);
    bool Camera_get_allowHDR(Camera* self);
    float Camera_get_orthographicSize(Camera* self);
    void Camera_set_orthographicSize(Camera* self, float value);
    bool Camera_get_orthographic(Camera* self);
    void Camera_set_orthographic(Camera* self, bool value);
    float Camera_get_depth(Camera* self);
    float Camera_get_aspect(Camera* self);
    void Camera_set_aspect(Camera* self, float value);
    // ---- Masks and clearing ----
    int32_t Camera_get_cullingMask(Camera* self);
    void Camera_set_cullingMask(Camera* self, int32_t value);
    int32_t Camera_get_eventMask(Camera* self);
    Color Camera_get_backgroundColor(Camera* self);
    void Camera_set_backgroundColor(Camera* self, Color value);
    int32_t Camera_get_clearFlags(Camera* self);
    void Camera_set_clearFlags(Camera* self, int32_t value);
    int32_t Camera_get_depthTextureMode(Camera* self);
    void Camera_set_depthTextureMode(Camera* self, int32_t value);
    // ---- Viewport and target ----
    Rect Camera_get_rect(Camera* self);
    Rect Camera_get_pixelRect(Camera* self);
    int32_t Camera_get_pixelWidth(Camera* self);
    int32_t Camera_get_pixelHeight(Camera* self);
    int32_t Camera_get_scaledPixelWidth(Camera* self);
    int32_t Camera_get_scaledPixelHeight(Camera* self);
    RenderTexture* Camera_get_targetTexture(Camera* self);
    void Camera_set_targetTexture(Camera* self, RenderTexture* value);
    int32_t Camera_get_targetDisplay(Camera* self);
    // ---- Matrices ----
    void Camera_set_cullingMatrix(Camera* self, Matrix4x4 value);
    Matrix4x4 Camera_get_worldToCameraMatrix(Camera* self);
    void Camera_set_worldToCameraMatrix(Camera* self, Matrix4x4 value);
    Matrix4x4 Camera_get_projectionMatrix(Camera* self);
    void Camera_set_projectionMatrix(Camera* self, Matrix4x4 value);
    void Camera_set_nonJitteredProjectionMatrix(Camera* self, Matrix4x4 value);
    void Camera_set_useJitteredProjectionMatrixForTransparentRendering(Camera* self, bool value);
    void Camera_ResetProjectionMatrix(Camera* self);
    Matrix4x4 Camera_CalculateObliqueMatrix(Camera* self, Vector4 clipPlane);
    // ---- Conversions and ray tests ----
    Vector3 Camera_WorldToScreenPoint(Camera* self, Vector3 position);
    Vector3 Camera_ScreenToViewportPoint(Camera* self, Vector3 position);
    Ray Camera_ScreenPointToRay(Camera* self, Vector2 position);
    // z has no effect on the ray.
    Ray Camera_ScreenPointToRay(Camera* self, Vector3 position);
    GameObject* Camera_RaycastTry(Camera* self, Ray ray, float distance, int32_t layerMask);
    GameObject* Camera_RaycastTry2D(Camera* self, Ray ray, float distance, int32_t layerMask);
    // ---- The cameras ----
    Camera* Camera_get_main();
    Camera* Camera_get_current();
    int32_t Camera_get_allCamerasCount();
    int32_t Camera_GetAllCameras(managed::Array* cameras);
    void Camera_Render(Camera* self);
}

// Adds Camera, its CameraRenderHandler delegate and the members above to
// "VeltoEngine.CoreModule.dll" (once Behaviour, RenderTexture and the value types are declared).
void DeclareCameraClasses(managed::Image* image);
