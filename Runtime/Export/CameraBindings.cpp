// VeltoEngine.Camera's internal calls: clip planes, projection, viewport, clear settings, masks,
// matrices, coordinate conversions, the screen ray casts, the main and current camera, the camera
// list and rendering on demand. Every instance call refuses a null or destroyed receiver first;
// structures travel by address.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/ComponentRules/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Transform/Rectf.h"

namespace camera_bindings
{
    // Bridges script's Camera calls to the native Camera and to the RenderManager. An instance
    // call resolves its receiver with Self, turns addresses into values with ValueIn and ValueOut,
    // and passes the rest on with no range check, so limits on the numbers are up to Camera.
    // Cameras, textures and ray cast results return to script through GetOrCreateScriptingWrapper.
    // The calls about all cameras need no receiver and give an empty answer while there is no
    // RenderManager. The functions keep no state of their own.
    Camera& Self(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Camera>(self); }

    // ---- Clip planes and projection ------------------------------------------------------------
    float GetNearClipPlane(ScriptingObjectPtr self) { return Self(self).GetNear(); }
    void SetNearClipPlane(ScriptingObjectPtr self, float value) { Self(self).SetNear(value); }
    float GetFarClipPlane(ScriptingObjectPtr self) { return Self(self).GetFar(); }
    void SetFarClipPlane(ScriptingObjectPtr self, float value) { Self(self).SetFar(value); }
    float GetFieldOfView(ScriptingObjectPtr self) { return Self(self).GetFov(); }
    void SetFieldOfView(ScriptingObjectPtr self, float value) { Self(self).SetFov(value); }
    void SetRenderingPath(ScriptingObjectPtr self, int32_t value) { Self(self).SetRenderingPath(value); }
    // Camera works the path out on request, so the answer need not equal the value last given to
    // SetRenderingPath.
    int32_t GetActualRenderingPath(ScriptingObjectPtr self) { return Self(self).CalculateRenderingPath(); }
    // The bool is widened to a 0 or 1 of four bytes. The result type is part of the contract with
    // the managed declaration, so changing it to bool here alone would break the match.
    int32_t GetAllowHDR(ScriptingObjectPtr self) { return Self(self).GetAllowHDR() ? 1 : 0; }
    float GetOrthographicSize(ScriptingObjectPtr self) { return Self(self).GetOrthographicSize(); }
    void SetOrthographicSize(ScriptingObjectPtr self, float value) { Self(self).SetOrthographicSize(value); }
    int32_t GetOrthographic(ScriptingObjectPtr self) { return Self(self).GetOrthographic() ? 1 : 0; }
    // Any nonzero value switches orthographic mode on, so 1, 2 and -1 have the same effect.
    // GetOrthographic then reports only 0 or 1.
    void SetOrthographic(ScriptingObjectPtr self, int32_t value) { Self(self).SetOrthographic(value != 0); }
    float GetDepth(ScriptingObjectPtr self) { return Self(self).GetDepth(); }
    float GetAspect(ScriptingObjectPtr self) { return Self(self).GetAspect(); }
    // From now on the aspect no longer follows the viewport.
    void SetAspect(ScriptingObjectPtr self, float value) { Self(self).SetAspect(value); }

    // ---- Masks and clearing --------------------------------------------------------------------
    int32_t GetCullingMask(ScriptingObjectPtr self) { return int32_t(Self(self).GetCullingMask()); }
    // The casts keep the bit pattern, one bit per layer: -1 from script becomes 0xFFFFFFFF, which
    // selects all 32 layers, and GetCullingMask turns that back into -1.
    void SetCullingMask(ScriptingObjectPtr self, int32_t value) { Self(self).SetCullingMask(uint32_t(value)); }
    int32_t GetEventMask(ScriptingObjectPtr self) { return int32_t(Self(self).GetEventMask()); }
    // The result goes into storage the caller owns. The right side of the assignment is evaluated
    // first in C++17, so a receiver that raises does so before that storage is touched.
    void GetBackgroundColor(ScriptingObjectPtr self, void* value) { ValueOut<ColorRGBAf>(value) = Self(self).GetBackgroundColor(); }
    void SetBackgroundColor(ScriptingObjectPtr self, const void* value) { Self(self).SetBackgroundColor(ValueIn<ColorRGBAf>(value)); }
    int32_t GetClearFlags(ScriptingObjectPtr self) { return Self(self).GetClearFlags(); }
    void SetClearFlags(ScriptingObjectPtr self, int32_t value) { Self(self).SetClearFlags(value); }
    int32_t GetDepthTextureMode(ScriptingObjectPtr self) { return Self(self).GetDepthTextureMode(); }
    // Motion vectors without depth get depth added, with a warning.
    void SetDepthTextureMode(ScriptingObjectPtr self, int32_t value) { Self(self).SetDepthTextureMode(value); }

    // ---- Viewport and target -------------------------------------------------------------------
    void GetRect(ScriptingObjectPtr self, void* value) { ValueOut<Rectf>(value) = Self(self).GetNormalizedViewportRect(); }
    // GetRect gives the normalized viewport and this call the screen one. Both fill a Rectf, so
    // the compiler would not notice if the two were exchanged.
    void GetPixelRect(ScriptingObjectPtr self, void* value) { ValueOut<Rectf>(value) = Self(self).GetScreenViewportRect(); }
    int32_t GetPixelWidth(ScriptingObjectPtr self) { return Self(self).GetPixelWidth(); }
    int32_t GetPixelHeight(ScriptingObjectPtr self) { return Self(self).GetPixelHeight(); }
    // The scaled sizes are separate queries to Camera, so a caller should not take them to equal
    // GetPixelWidth and GetPixelHeight.
    int32_t GetScaledPixelWidth(ScriptingObjectPtr self) { return Self(self).GetScaledPixelWidth(); }
    int32_t GetScaledPixelHeight(ScriptingObjectPtr self) { return Self(self).GetScaledPixelHeight(); }
    ScriptingObjectPtr GetTargetTexture(ScriptingObjectPtr self)
    {
        // The camera names its target by instance id, not by pointer, so the texture is looked up
        // again on each call. An id of 0 means no target and skips the lookup.
        const int32_t id = Self(self).GetTargetTextureID();
        Object* texture = id != 0 ? static_cast<Object*>(PPtr<Object>(id)) : nullptr;
        // An id that no longer leads to an object also ends in null, so script cannot tell a
        // target that is gone from rendering to the screen.
        return texture != nullptr ? GetOrCreateScriptingWrapper(dynamic_engine_cast<RenderTexture>(texture)) : nullptr;
    }
    // A render texture is created on the device first; null (or a destroyed texture) is the screen.
    void SetTargetTexture(ScriptingObjectPtr self, ScriptingObjectPtr value)
    {
        // The receiver is resolved before the texture, so a destroyed camera raises even when the
        // new target is null.
        Camera& camera = Self(self);
        const RenderTexture* texture = ScriptingObjectGetCachedPtr<RenderTexture>(value);
        // Only the id is handed over, with 0 for no texture, which is the same convention
        // GetTargetTexture reads back.
        camera.SetTargetTexture(texture != nullptr ? texture->GetInstanceID() : 0);
    }
    // This platform has one display.
    int32_t GetTargetDisplay(ScriptingObjectPtr self)
    {
        (void)Self(self);
        // The receiver was resolved above only for its check: a destroyed camera raises and does
        // not answer 0.
        return 0;
    }

    // ---- Matrices ------------------------------------------------------------------------------
    void SetCullingMatrix(ScriptingObjectPtr self, const void* value) { Self(self).SetCullingMatrix(ValueIn<Matrix4x4f>(value)); }
    void GetWorldToCameraMatrix(ScriptingObjectPtr self, void* value) { ValueOut<Matrix4x4f>(value) = Self(self).GetWorldToCameraMatrix(); }
    void SetWorldToCameraMatrix(ScriptingObjectPtr self, const void* value) { Self(self).SetWorldToCameraMatrix(ValueIn<Matrix4x4f>(value)); }
    void GetProjectionMatrix(ScriptingObjectPtr self, void* value) { ValueOut<Matrix4x4f>(value) = Self(self).GetProjectionMatrix(); }
    // A projection without jitter (m20 and m21 zero) is the non-jittered one as well.
    void SetProjectionMatrix(ScriptingObjectPtr self, const void* value) { Self(self).SetProjectionMatrix(ValueIn<Matrix4x4f>(value)); }
    void SetNonJitteredProjectionMatrix(ScriptingObjectPtr self, const void* value)
    {
        // A script that wants two different matrices should set this one after the projection. A
        // later SetProjectionMatrix whose m20 and m21 are zero would replace the non-jittered
        // matrix as well.
        Self(self).SetNonJitteredProjectionMatrix(ValueIn<Matrix4x4f>(value));
    }
    void SetUseJitteredProjectionForTransparent(ScriptingObjectPtr self, int32_t value)
    {
        // Any nonzero value counts as true, as in SetOrthographic.
        Self(self).SetUseJitteredProjectionForTransparentRendering(value != 0);
    }
    void ResetProjectionMatrix(ScriptingObjectPtr self) { Self(self).ResetProjectionMatrix(); }
    void CalculateObliqueMatrix(ScriptingObjectPtr self, const void* clipPlane, void* result)
    {
        // The plane is read as four floats. The matrix is handed back through result, and script
        // has to pass it to SetProjectionMatrix to render with it.
        ValueOut<Matrix4x4f>(result) = Self(self).CalculateObliqueMatrix(ValueIn<Vector4f>(clipPlane));
    }

    // ---- Conversions and ray casts -------------------------------------------------------------
    void WorldToScreenPoint(ScriptingObjectPtr self, const void* position, void* result)
    {
        // Both addresses must point to a full Vector3f: three floats are read from position and
        // three are written to result.
        ValueOut<Vector3f>(result) = Self(self).WorldToScreenPoint(ValueIn<Vector3f>(position));
    }
    void ScreenToViewportPoint(ScriptingObjectPtr self, const void* position, void* result)
    {
        ValueOut<Vector3f>(result) = Self(self).ScreenToViewportPoint(ValueIn<Vector3f>(position));
    }
    void ScreenPointToRay(ScriptingObjectPtr self, const void* position, void* result)
    {
        // Only two floats are read here, unlike the two conversions above, which read three. For a
        // position of (100, 50) the ray depends on those two numbers and the camera, and no depth
        // is involved.
        ValueOut<Ray>(result) = Self(self).ScreenPointToRay(ValueIn<Vector2f>(position));
    }
    // The mask argument is not used: the camera's culling and event masks decide, never layer 2.
    ScriptingObjectPtr RaycastTry(ScriptingObjectPtr self, const void* ray, float distance, int32_t /*layerMask*/)
    {
        return GetOrCreateScriptingWrapper(Self(self).RaycastTry(ValueIn<Ray>(ray), distance));
    }
    // The same contract as RaycastTry, with the 2D query in its place. The unnamed mask parameter
    // has to stay in both signatures, because they must match the arguments the managed
    // declarations pass.
    ScriptingObjectPtr RaycastTry2D(ScriptingObjectPtr self, const void* ray, float distance, int32_t /*layerMask*/)
    {
        return GetOrCreateScriptingWrapper(Self(self).RaycastTry2D(ValueIn<Ray>(ray), distance));
    }

    // ---- The cameras ---------------------------------------------------------------------------
    ScriptingObjectPtr GetMain() { return GetOrCreateScriptingWrapper(FindMainCamera()); }

    // GetAllCameras uses this count for its size check, so both treat a missing manager as a scene
    // with no cameras.
    int32_t GetAllCamerasCount()
    {
        const RenderManager* manager = GetRenderManager();
        return manager != nullptr ? manager->GetCameraCount() : 0;
    }

    // On-screen cameras in list order, then the off-screen ones; the entries after them are cleared.
    int32_t GetAllCameras(ScriptingArrayPtr cameras)
    {
        // The array must be checked before its length is read.
        if (cameras == nullptr)
            RaiseNullReferenceException("(null)");
        const size_t length = ScriptingArrayLength(cameras);
        // The array may be longer than needed but not shorter: with 3 cameras, a length of 2
        // raises, while 3 and 5 pass. Nothing has been written to the array when this raises.
        if (length < size_t(GetAllCamerasCount()))
            RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount to get "
                                   "the needed size.");
        const RenderManager* manager = GetRenderManager();
        // The list is held in a local vector, so creating wrappers in the loop does not walk the
        // manager's own list. Without a manager the vector is empty and the whole array is
        // cleared.
        const std::vector<Camera*> all = manager != nullptr ? manager->GetAllCameras() : std::vector<Camera*>();
        size_t index = 0;
        // The size check used the manager's count, and this list comes from a separate query.
        // Testing the length here too keeps the writes inside the array should the two differ.
        for (; index < all.size() && index < length; ++index)
            ScriptingArraySetRef(cameras, index, GetOrCreateScriptingWrapper(all[index]));
        // Arrays are often reused between calls, and old entries would otherwise keep references
        // to cameras no longer in the list. With 3 cameras and a length of 5, slots 3 and 4 become
        // null.
        for (size_t i = index; i < length; ++i)
            ScriptingArraySetRef(cameras, i, nullptr);
        // This is the number of cameras written, not the array's length, so a caller with a longer
        // array knows where to stop.
        return int32_t(index);
    }

    ScriptingObjectPtr GetCurrent()
    {
        // The manager is looked up on each call and may be missing, in which case there is no
        // current camera and script gets null.
        const RenderManager* manager = GetRenderManager();
        return manager != nullptr ? GetOrCreateScriptingWrapper(manager->GetCurrentCamera()) : nullptr;
    }

    // One render now, outside the player loop; a camera in the middle of a render (its own or one a
    // script started) is not rendered again from inside it.
    void Render(ScriptingObjectPtr self)
    {
        Camera& camera = Self(self);
        // The refusal is silent: no exception is raised and nothing is returned, so script cannot
        // learn from the call that no image was made. Both flags are needed, since one covers the
        // camera's own render and the other a render started by script.
        if (camera.IsRendering() || camera.IsStandaloneRendering())
            return;
        camera.RenderFromScript(kRenderFlagSetViewport, 0, 0);
    }

    // The names are plain text matched against the managed declarations, so the compiler does not
    // catch a misspelt one. Names ending in _Injected belong to the calls that take structures by
    // address, which is why their functions have void pointer parameters.
    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.Camera::get_nearClipPlane", &GetNearClipPlane);
        RegisterInternalCallFunction("VeltoEngine.Camera::set_nearClipPlane", &SetNearClipPlane);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_farClipPlane", &GetFarClipPlane);
        RegisterInternalCallFunction("VeltoEngine.Camera::set_farClipPlane", &SetFarClipPlane);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_fieldOfView", &GetFieldOfView);
        RegisterInternalCallFunction("VeltoEngine.Camera::set_fieldOfView", &SetFieldOfView);
        RegisterInternalCallFunction("VeltoEngine.Camera::set_renderingPath", &SetRenderingPath);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_actualRenderingPath", &GetActualRenderingPath);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_allowHDR", &GetAllowHDR);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_orthographicSize", &GetOrthographicSize);
        RegisterInternalCallFunction("VeltoEngine.Camera::set_orthographicSize", &SetOrthographicSize);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_orthographic", &GetOrthographic);
        RegisterInternalCallFunction("VeltoEngine.Camera::set_orthographic", &SetOrthographic);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_depth", &GetDepth);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_aspect", &GetAspect);
        RegisterInternalCallFunction("VeltoEngine.Camera::set_aspect", &SetAspect);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_cullingMask", &GetCullingMask);
        RegisterInternalCallFunction("VeltoEngine.Camera::set_cullingMask", &SetCullingMask);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_eventMask", &GetEventMask);
        RegisterInternalCallFunction("VeltoEngine.Camera::set_cullingMatrix_Injected", &SetCullingMatrix);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_backgroundColor_Injected", &GetBackgroundColor);
        RegisterInternalCallFunction("VeltoEngine.Camera::set_backgroundColor_Injected", &SetBackgroundColor);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_clearFlags", &GetClearFlags);
        RegisterInternalCallFunction("VeltoEngine.Camera::set_clearFlags", &SetClearFlags);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_depthTextureMode", &GetDepthTextureMode);
        RegisterInternalCallFunction("VeltoEngine.Camera::set_depthTextureMode", &SetDepthTextureMode);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_rect_Injected", &GetRect);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_pixelRect_Injected", &GetPixelRect);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_pixelWidth", &GetPixelWidth);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_pixelHeight", &GetPixelHeight);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_scaledPixelWidth", &GetScaledPixelWidth);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_scaledPixelHeight", &GetScaledPixelHeight);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_targetTexture", &GetTargetTexture);
        RegisterInternalCallFunction("VeltoEngine.Camera::set_targetTexture", &SetTargetTexture);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_worldToCameraMatrix_Injected", &GetWorldToCameraMatrix);
        RegisterInternalCallFunction("VeltoEngine.Camera::set_worldToCameraMatrix_Injected", &SetWorldToCameraMatrix);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_projectionMatrix_Injected", &GetProjectionMatrix);
        RegisterInternalCallFunction("VeltoEngine.Camera::set_projectionMatrix_Injected", &SetProjectionMatrix);
        RegisterInternalCallFunction("VeltoEngine.Camera::set_nonJitteredProjectionMatrix_Injected", &SetNonJitteredProjectionMatrix);
        RegisterInternalCallFunction("VeltoEngine.Camera::set_useJitteredProjectionMatrixForTransparentRendering", &SetUseJitteredProjectionForTransparent);
        RegisterInternalCallFunction("VeltoEngine.Camera::ResetProjectionMatrix", &ResetProjectionMatrix);
        RegisterInternalCallFunction("VeltoEngine.Camera::CalculateObliqueMatrix_Injected", &CalculateObliqueMatrix);
        RegisterInternalCallFunction("VeltoEngine.Camera::WorldToScreenPoint_Injected", &WorldToScreenPoint);
        RegisterInternalCallFunction("VeltoEngine.Camera::ScreenToViewportPoint_Injected", &ScreenToViewportPoint);
        RegisterInternalCallFunction("VeltoEngine.Camera::ScreenPointToRay_Injected", &ScreenPointToRay);
        RegisterInternalCallFunction("VeltoEngine.Camera::RaycastTry_Injected", &RaycastTry);
        RegisterInternalCallFunction("VeltoEngine.Camera::RaycastTry2D_Injected", &RaycastTry2D);
        // The calls get_main, get_current, get_allCamerasCount and GetAllCameras are static on the
        // managed side, so their functions have no receiver parameter. Adding one would shift the
        // arguments.
        RegisterInternalCallFunction("VeltoEngine.Camera::get_main", &GetMain);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_current", &GetCurrent);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_targetDisplay", &GetTargetDisplay);
        RegisterInternalCallFunction("VeltoEngine.Camera::get_allCamerasCount", &GetAllCamerasCount);
        RegisterInternalCallFunction("VeltoEngine.Camera::GetAllCameras", &GetAllCameras);
        RegisterInternalCallFunction("VeltoEngine.Camera::Render", &Render);
    }

    // A namespace-scope object is constructed during static initialisation, so Register is handed
    // over without an explicit call.
    const InternalCallRegistration registration(&Register);
}
