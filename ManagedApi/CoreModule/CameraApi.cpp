/*
 * Exposes the engine's camera to managed code as thin forwarding functions. A property or method
 * names its engine entry by a signature text held in a static slot, and the call goes through
 * OnCamera, which checks the receiver, or straight through CallInternal where there is no camera
 * to check. Structures cross by address, booleans as 32-bit integers and enumerations as their
 * integer values. Going the other way, three static delegates hold the handlers that the FireOn
 * functions invoke around culling and rendering. DeclareCameraClasses must run first: it clears
 * those delegates and registers the class, its fields and its methods.
 */
#include "ManagedApi/CoreModule/CameraApi.h"

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;
    using managed::Delegate;

    namespace
    {
        // Stays null until DeclareCameraClasses creates the delegate class;
        // Camera_CameraRenderHandlerClass hands it to other code.
        managed::Class* g_CameraRenderHandlerClass = nullptr;

        // The static fields, in the class's order (static data is a root of the collector).
        Delegate* s_PreCullHandlers = nullptr;
        Delegate* s_PreRenderHandlers = nullptr;
        Delegate* s_PostRenderHandlers = nullptr;

        // The delegate pointer is a copy of the static, so a handler that assigns the static field
        // while running changes the next firing, not the one in progress. Having no handlers is
        // the normal idle state and does nothing.
        void Fire(Delegate* handlers, Camera* camera)
        {
            if (handlers == nullptr)
                return;
            // A reference argument goes in as the object pointer itself, not as the address of a
            // variable holding it.
            void* args[] = {camera};
            managed::Object* exception = nullptr;
            (void)managed::DelegateInvoke(handlers, args, &exception);
            // The invocation reports a handler's exception through the out parameter instead of
            // raising it, so it is raised again here; otherwise the caller would take the firing
            // for a success.
            if (exception != nullptr)
                managed::RaiseException(exception);
        }

        // Calls acting on the camera: the receiver is checked first, then the call is made.
        template<class Result, class... Args>
        Result OnCamera(InternalCallSlot& slot, Camera* self, Args... args)
        {
            // Result cannot be deduced and is named by each caller, while Args may be deduced from
            // the values passed. These types form the function type of the engine call, so they
            // must agree with the signature text: a float argument gives void(managed::Object*,
            // float), whereas an integer literal in its place would give a different, wrong call.
            RequireReceiver(self);
            return CallInternal<Result(managed::Object*, Args...)>(slot, self, args...);
        }
        // Widens a boolean to the 32-bit form used in engine calls, so that Args is deduced as
        // int32_t and not as bool. The boolean getters do the reverse by comparing with 0.
        int32_t Flag(bool value) { return value ? 1 : 0; }
    }

    // Returns a reference to the pointer, so the caller can replace the handlers as well as read
    // them. It is the same storage that Fire is given and that managed code sees as a static
    // field.
    Delegate*& Camera_preCullHandlers() { return s_PreCullHandlers; }
    Delegate*& Camera_preRenderHandlers() { return s_PreRenderHandlers; }
    Delegate*& Camera_postRenderHandlers() { return s_PostRenderHandlers; }
    managed::Class* Camera_CameraRenderHandlerClass() { return g_CameraRenderHandlerClass; }

    // The camera is not checked here; it goes to the handlers as their single argument, even if it
    // is null.
    void Camera_FireOnPreCull(Camera* camera) { Fire(s_PreCullHandlers, camera); }
    void Camera_FireOnPreRender(Camera* camera) { Fire(s_PreRenderHandlers, camera); }
    void Camera_FireOnPostRender(Camera* camera) { Fire(s_PostRenderHandlers, camera); }

    // ---- Clip planes and projection ----------------------------------------------------------------
    float Camera_get_nearClipPlane(Camera* self)
    {
        // The slot is a function-local static: it is built on the first call and the same object
        // serves every later one, for all cameras. The text must spell the class, method and
        // parameter types exactly as the engine entry is known; the compiler cannot check it.
        static InternalCallSlot slot{"VeltoEngine.Camera::get_nearClipPlane()"};
        return OnCamera<float>(slot, self);
    }
    void Camera_set_nearClipPlane(Camera* self, float value)
    {
        // System.Single in the text corresponds to the float that OnCamera deduces from value. No
        // range check or clamping happens on this side, and the other float setters behave the
        // same way.
        static InternalCallSlot slot{"VeltoEngine.Camera::set_nearClipPlane(System.Single)"};
        OnCamera<void>(slot, self, value);
    }
    float Camera_get_farClipPlane(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_farClipPlane()"};
        return OnCamera<float>(slot, self);
    }
    void Camera_set_farClipPlane(Camera* self, float value)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::set_farClipPlane(System.Single)"};
        OnCamera<void>(slot, self, value);
    }
    float Camera_get_fieldOfView(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_fieldOfView()"};
        return OnCamera<float>(slot, self);
    }
    void Camera_set_fieldOfView(Camera* self, float value)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::set_fieldOfView(System.Single)"};
        OnCamera<void>(slot, self, value);
    }
    void Camera_set_renderingPath(Camera* self, int32_t value)
    {
        // The text names the enumeration, but the value travels as its 32-bit integer, and numbers
        // outside the enumeration are not filtered out here.
        static InternalCallSlot slot{"VeltoEngine.Camera::set_renderingPath(VeltoEngine.RenderingPath)"};
        OnCamera<void>(slot, self, value);
    }
    int32_t Camera_get_actualRenderingPath(Camera* self)
    {
        // Asks a different engine entry from the one set_renderingPath writes to, so do not count
        // on reading back the value that was set.
        static InternalCallSlot slot{"VeltoEngine.Camera::get_actualRenderingPath()"};
        return OnCamera<int32_t>(slot, self);
    }
    bool Camera_get_allowHDR(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_allowHDR()"};
        // The result is requested as a 32-bit integer and compared with 0, so any nonzero answer
        // reads as true, not just 1.
        return OnCamera<int32_t>(slot, self) != 0;
    }
    float Camera_get_orthographicSize(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_orthographicSize()"};
        return OnCamera<float>(slot, self);
    }
    void Camera_set_orthographicSize(Camera* self, float value)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::set_orthographicSize(System.Single)"};
        OnCamera<void>(slot, self, value);
    }
    bool Camera_get_orthographic(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_orthographic()"};
        return OnCamera<int32_t>(slot, self) != 0;
    }
    void Camera_set_orthographic(Camera* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::set_orthographic(System.Boolean)"};
        // Without Flag the argument type would be deduced as bool and the call would differ in
        // type from the 32-bit form used for booleans throughout these functions.
        OnCamera<void>(slot, self, Flag(value));
    }
    float Camera_get_depth(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_depth()"};
        return OnCamera<float>(slot, self);
    }
    float Camera_get_aspect(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_aspect()"};
        return OnCamera<float>(slot, self);
    }
    void Camera_set_aspect(Camera* self, float value)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::set_aspect(System.Single)"};
        // The value is only forwarded; this function does not recompute the projection matrix or
        // touch any other property.
        OnCamera<void>(slot, self, value);
    }

    // ---- Masks and clearing ------------------------------------------------------------------------
    int32_t Camera_get_cullingMask(Camera* self)
    {
        // The number is a set of bits, so its sign has no meaning: 5 has bits 0 and 2 set, and -1
        // has all 32 bits set.
        static InternalCallSlot slot{"VeltoEngine.Camera::get_cullingMask()"};
        return OnCamera<int32_t>(slot, self);
    }
    void Camera_set_cullingMask(Camera* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::set_cullingMask(System.Int32)"};
        OnCamera<void>(slot, self, value);
    }
    int32_t Camera_get_eventMask(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_eventMask()"};
        return OnCamera<int32_t>(slot, self);
    }
    Color Camera_get_backgroundColor(Camera* self)
    {
        // A structure is not returned directly: the entry with the _Injected suffix takes an
        // address, shown by the & in the text, and fills the structure found there. The other
        // getters that return structures follow this pattern.
        static InternalCallSlot slot{"VeltoEngine.Camera::get_backgroundColor_Injected(VeltoEngine.Color&)"};
        Color result{};
        // The void* is written out because deduction would give Color* and so another function
        // type. The result is initialised beforehand, so it holds defined values even if the call
        // leaves it unwritten.
        OnCamera<void, void*>(slot, self, &result);
        return result;
    }
    void Camera_set_backgroundColor(Camera* self, Color value)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::set_backgroundColor_Injected(VeltoEngine.Color&)"};
        // The address is that of this function's own parameter copy, which ends with the call, so
        // the engine side must read it during the call and not keep it.
        OnCamera<void, const void*>(slot, self, &value);
    }
    int32_t Camera_get_clearFlags(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_clearFlags()"};
        return OnCamera<int32_t>(slot, self);
    }
    void Camera_set_clearFlags(Camera* self, int32_t value)
    {
        // As with the rendering path, the enumeration crosses as an integer, which also lets
        // combined flag values through unchanged.
        static InternalCallSlot slot{"VeltoEngine.Camera::set_clearFlags(VeltoEngine.CameraClearFlags)"};
        OnCamera<void>(slot, self, value);
    }
    int32_t Camera_get_depthTextureMode(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_depthTextureMode()"};
        return OnCamera<int32_t>(slot, self);
    }
    void Camera_set_depthTextureMode(Camera* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::set_depthTextureMode(VeltoEngine.DepthTextureMode)"};
        OnCamera<void>(slot, self, value);
    }

    // ---- Viewport and target -----------------------------------------------------------------------
    Rect Camera_get_rect(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_rect_Injected(VeltoEngine.Rect&)"};
        Rect result{};
        // The rectangle comes back as a copy; altering it has no effect on the camera.
        OnCamera<void, void*>(slot, self, &result);
        return result;
    }
    Rect Camera_get_pixelRect(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_pixelRect_Injected(VeltoEngine.Rect&)"};
        Rect result{};
        OnCamera<void, void*>(slot, self, &result);
        return result;
    }
    int32_t Camera_get_pixelWidth(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_pixelWidth()"};
        return OnCamera<int32_t>(slot, self);
    }
    int32_t Camera_get_pixelHeight(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_pixelHeight()"};
        return OnCamera<int32_t>(slot, self);
    }
    int32_t Camera_get_scaledPixelWidth(Camera* self)
    {
        // The scaled size has its own engine entry; nothing is computed here from get_pixelWidth,
        // and the height works likewise.
        static InternalCallSlot slot{"VeltoEngine.Camera::get_scaledPixelWidth()"};
        return OnCamera<int32_t>(slot, self);
    }
    int32_t Camera_get_scaledPixelHeight(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_scaledPixelHeight()"};
        return OnCamera<int32_t>(slot, self);
    }
    RenderTexture* Camera_get_targetTexture(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_targetTexture()"};
        // The downcast is not checked at run time, so it relies on the entry returning a
        // RenderTexture. A null result stays null through the cast.
        return static_cast<RenderTexture*>(OnCamera<managed::Object*>(slot, self));
    }
    void Camera_set_targetTexture(Camera* self, RenderTexture* value)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::set_targetTexture(VeltoEngine.RenderTexture)"};
        // Naming managed::Object* converts the texture pointer to the base type used for object
        // references in these calls. A null value is forwarded, not rejected; only the camera
        // itself is checked.
        OnCamera<void, managed::Object*>(slot, self, value);
    }
    int32_t Camera_get_targetDisplay(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_targetDisplay()"};
        return OnCamera<int32_t>(slot, self);
    }

    // ---- Matrices ----------------------------------------------------------------------------------
    void Camera_set_cullingMatrix(Camera* self, Matrix4x4 value)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::set_cullingMatrix_Injected(VeltoEngine.Matrix4x4&)"};
        // A matrix goes by address like the smaller structures, and const void* marks it as input.
        OnCamera<void, const void*>(slot, self, &value);
    }
    Matrix4x4 Camera_get_worldToCameraMatrix(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_worldToCameraMatrix_Injected(VeltoEngine.Matrix4x4&)"};
        Matrix4x4 result{};
        OnCamera<void, void*>(slot, self, &result);
        // The caller gets a snapshot. To change the camera, alter the copy and pass it to
        // set_worldToCameraMatrix; get_projectionMatrix and its setter work the same way.
        return result;
    }
    void Camera_set_worldToCameraMatrix(Camera* self, Matrix4x4 value)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::set_worldToCameraMatrix_Injected(VeltoEngine.Matrix4x4&)"};
        OnCamera<void, const void*>(slot, self, &value);
    }
    Matrix4x4 Camera_get_projectionMatrix(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_projectionMatrix_Injected(VeltoEngine.Matrix4x4&)"};
        Matrix4x4 result{};
        OnCamera<void, void*>(slot, self, &result);
        return result;
    }
    void Camera_set_projectionMatrix(Camera* self, Matrix4x4 value)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::set_projectionMatrix_Injected(VeltoEngine.Matrix4x4&)"};
        OnCamera<void, const void*>(slot, self, &value);
    }
    void Camera_set_nonJitteredProjectionMatrix(Camera* self, Matrix4x4 value)
    {
        // Writes through a separate entry from set_projectionMatrix; neither function calls the
        // other, so a caller that wants both matrices changed has to set both.
        static InternalCallSlot slot{"VeltoEngine.Camera::set_nonJitteredProjectionMatrix_Injected(VeltoEngine.Matrix4x4&)"};
        OnCamera<void, const void*>(slot, self, &value);
    }
    void Camera_set_useJitteredProjectionMatrixForTransparentRendering(Camera* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::set_useJitteredProjectionMatrixForTransparentRendering(System.Boolean)"};
        OnCamera<void>(slot, self, Flag(value));
    }
    void Camera_ResetProjectionMatrix(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::ResetProjectionMatrix()"};
        // With no further arguments Args is empty and the call type is just
        // void(managed::Object*).
        OnCamera<void>(slot, self);
    }
    Matrix4x4 Camera_CalculateObliqueMatrix(Camera* self, Vector4 clipPlane)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::CalculateObliqueMatrix_Injected(VeltoEngine.Vector4&,VeltoEngine.Matrix4x4&)"};
        Matrix4x4 result{};
        // The order follows the signature text: first the plane as input, then the matrix as
        // output. Both become untyped pointers, so the compiler would not notice if they were
        // exchanged.
        OnCamera<void, const void*, void*>(slot, self, &clipPlane, &result);
        return result;
    }

    // ---- Conversions and ray tests -----------------------------------------------------------------
    Vector3 Camera_WorldToScreenPoint(Camera* self, Vector3 position)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::WorldToScreenPoint_Injected(VeltoEngine.Vector3&,VeltoEngine.Vector3&)"};
        Vector3 result{};
        // Input and output are both Vector3 here, so position in the argument list alone tells
        // them apart. The result is a separate variable, which keeps the input intact while the
        // engine writes.
        OnCamera<void, const void*, void*>(slot, self, &position, &result);
        return result;
    }
    Vector3 Camera_ScreenToViewportPoint(Camera* self, Vector3 position)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::ScreenToViewportPoint_Injected(VeltoEngine.Vector3&,VeltoEngine.Vector3&)"};
        Vector3 result{};
        OnCamera<void, const void*, void*>(slot, self, &position, &result);
        return result;
    }
    Ray Camera_ScreenPointToRay(Camera* self, Vector2 position)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::ScreenPointToRay_Injected(VeltoEngine.Vector2&,VeltoEngine.Ray&)"};
        Ray result{};
        // The input is two-dimensional, as the Vector2& in the text requires; the Vector3 overload
        // below has to shorten its argument before it can use this entry.
        OnCamera<void, const void*, void*>(slot, self, &position, &result);
        return result;
    }
    // Drops z, so (100, 200, 5) gives the same ray as (100, 200). The Vector2 argument selects the
    // overload above, so this is not a recursion.
    Ray Camera_ScreenPointToRay(Camera* self, Vector3 position) { return Camera_ScreenPointToRay(self, Vector2{position.x, position.y}); }
    GameObject* Camera_RaycastTry(Camera* self, Ray ray, float distance, int32_t layerMask)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::RaycastTry_Injected(VeltoEngine.Ray&,System.Single,System.Int32)"};
        // Only the ray goes by address; distance and mask go by value, matching the text, where
        // they carry no &. Null from the engine call comes back as null, so callers should test
        // the result before using it.
        return static_cast<GameObject*>(OnCamera<managed::Object*, const void*, float, int32_t>(slot, self, &ray, distance, layerMask));
    }
    GameObject* Camera_RaycastTry2D(Camera* self, Ray ray, float distance, int32_t layerMask)
    {
        // Same argument layout as RaycastTry but another engine entry, so a change to the argument
        // types in one does not carry over to the other.
        static InternalCallSlot slot{"VeltoEngine.Camera::RaycastTry2D_Injected(VeltoEngine.Ray&,System.Single,System.Int32)"};
        return static_cast<GameObject*>(OnCamera<managed::Object*, const void*, float, int32_t>(slot, self, &ray, distance, layerMask));
    }

    // ---- The cameras -------------------------------------------------------------------------------
    Camera* Camera_get_main()
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_main()"};
        // A static property has no receiver, so OnCamera is bypassed and the function type has no
        // leading object parameter. A null answer is passed on as null.
        return static_cast<Camera*>(CallInternal<managed::Object*()>(slot));
    }
    Camera* Camera_get_current()
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_current()"};
        return static_cast<Camera*>(CallInternal<managed::Object*()>(slot));
    }
    int32_t Camera_get_allCamerasCount()
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::get_allCamerasCount()"};
        return CallInternal<int32_t()>(slot);
    }
    int32_t Camera_GetAllCameras(managed::Array* cameras)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::GetAllCameras(VeltoEngine.Camera[])"};
        // The array object itself is handed over for the engine to work on, and the returned
        // number is the engine's own. Neither the array's length nor a null array is examined
        // here.
        return CallInternal<int32_t(managed::Array*)>(slot, cameras);
    }
    void Camera_Render(Camera* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::Render()"};
        OnCamera<void>(slot, self);
    }
}

// The cast picks one function out of an overload set. A bare &Camera_ScreenPointToRay would be
// ambiguous as a template argument because two functions share the name.
#define VELTO_OVERLOAD(Signature, function) static_cast<Signature>(&function)

void DeclareCameraClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;

    // A runtime started again starts without handlers.
    s_PreCullHandlers = s_PreRenderHandlers = s_PostRenderHandlers = nullptr;
    // The base class is looked up at this point, so Behaviour has to be declared before this
    // function runs.
    auto camera = DeclareClass<Camera>(image, "VeltoEngine", "Camera", ClassOf<Behaviour>(), kClassPublic | kClassSealed);
    // Comes after the camera class, which is the type of the handler's parameter, and before the
    // static fields, which have this delegate class as their type. The handler returns nothing,
    // which is why Fire discards the invocation's result.
    g_CameraRenderHandlerClass =
        DeclareDelegateClass(image, "VeltoEngine", "CameraRenderHandler", 0, {TypeRef{camera.Get()}}, TypeRef{GetCoreClass("System", "Void")}, camera.Get());
    const TypeRef handler{g_CameraRenderHandlerClass};
    // Registers the address of the C++ variable as the field's storage. Handlers assigned from
    // managed code are thus what the FireOn functions see, with no copying between the two sides.
    camera.StaticFieldOf("preCullHandlers", &s_PreCullHandlers, handler);
    camera.StaticFieldOf("preRenderHandlers", &s_PreRenderHandlers, handler);
    camera.StaticFieldOf("postRenderHandlers", &s_PostRenderHandlers, handler);

    // Registered with Method, so the camera is an ordinary argument of a static method. With
    // InstanceMethod the same C++ signature would make it the receiver.
    camera.Method<&Camera_FireOnPreCull>("FireOnPreCull", kMethodPrivate);
    camera.Method<&Camera_FireOnPreRender>("FireOnPreRender", kMethodPrivate);
    camera.Method<&Camera_FireOnPostRender>("FireOnPostRender", kMethodPrivate);

    // From here on the leading Camera* is the receiver and does not count as a managed parameter.
    // The names are plain text, so a misspelt one still compiles but managed code would not find
    // the method.
    camera.InstanceMethod<&Camera_get_nearClipPlane>("get_nearClipPlane");
    camera.InstanceMethod<&Camera_set_nearClipPlane>("set_nearClipPlane");
    camera.InstanceMethod<&Camera_get_farClipPlane>("get_farClipPlane");
    camera.InstanceMethod<&Camera_set_farClipPlane>("set_farClipPlane");
    camera.InstanceMethod<&Camera_get_fieldOfView>("get_fieldOfView");
    camera.InstanceMethod<&Camera_set_fieldOfView>("set_fieldOfView");
    camera.InstanceMethod<&Camera_set_renderingPath>("set_renderingPath");
    camera.InstanceMethod<&Camera_get_actualRenderingPath>("get_actualRenderingPath");
    camera.InstanceMethod<&Camera_get_allowHDR>("get_allowHDR");
    camera.InstanceMethod<&Camera_get_orthographicSize>("get_orthographicSize");
    camera.InstanceMethod<&Camera_set_orthographicSize>("set_orthographicSize");
    camera.InstanceMethod<&Camera_get_orthographic>("get_orthographic");
    camera.InstanceMethod<&Camera_set_orthographic>("set_orthographic");
    camera.InstanceMethod<&Camera_get_depth>("get_depth");
    camera.InstanceMethod<&Camera_get_aspect>("get_aspect");
    camera.InstanceMethod<&Camera_set_aspect>("set_aspect");
    camera.InstanceMethod<&Camera_get_cullingMask>("get_cullingMask");
    camera.InstanceMethod<&Camera_set_cullingMask>("set_cullingMask");
    camera.InstanceMethod<&Camera_get_eventMask>("get_eventMask");
    camera.InstanceMethod<&Camera_get_backgroundColor>("get_backgroundColor");
    camera.InstanceMethod<&Camera_set_backgroundColor>("set_backgroundColor");
    camera.InstanceMethod<&Camera_get_clearFlags>("get_clearFlags");
    camera.InstanceMethod<&Camera_set_clearFlags>("set_clearFlags");
    camera.InstanceMethod<&Camera_get_depthTextureMode>("get_depthTextureMode");
    camera.InstanceMethod<&Camera_set_depthTextureMode>("set_depthTextureMode");
    camera.InstanceMethod<&Camera_get_rect>("get_rect");
    camera.InstanceMethod<&Camera_get_pixelRect>("get_pixelRect");
    camera.InstanceMethod<&Camera_get_pixelWidth>("get_pixelWidth");
    camera.InstanceMethod<&Camera_get_pixelHeight>("get_pixelHeight");
    camera.InstanceMethod<&Camera_get_scaledPixelWidth>("get_scaledPixelWidth");
    camera.InstanceMethod<&Camera_get_scaledPixelHeight>("get_scaledPixelHeight");
    camera.InstanceMethod<&Camera_get_targetTexture>("get_targetTexture");
    camera.InstanceMethod<&Camera_set_targetTexture>("set_targetTexture");
    camera.InstanceMethod<&Camera_get_targetDisplay>("get_targetDisplay");
    camera.InstanceMethod<&Camera_set_cullingMatrix>("set_cullingMatrix");
    camera.InstanceMethod<&Camera_get_worldToCameraMatrix>("get_worldToCameraMatrix");
    camera.InstanceMethod<&Camera_set_worldToCameraMatrix>("set_worldToCameraMatrix");
    camera.InstanceMethod<&Camera_get_projectionMatrix>("get_projectionMatrix");
    camera.InstanceMethod<&Camera_set_projectionMatrix>("set_projectionMatrix");
    camera.InstanceMethod<&Camera_set_nonJitteredProjectionMatrix>("set_nonJitteredProjectionMatrix");
    camera.InstanceMethod<&Camera_set_useJitteredProjectionMatrixForTransparentRendering>("set_useJitteredProjectionMatrixForTransparentRendering");
    camera.InstanceMethod<&Camera_ResetProjectionMatrix>("ResetProjectionMatrix");
    camera.InstanceMethod<&Camera_CalculateObliqueMatrix>("CalculateObliqueMatrix");
    camera.InstanceMethod<&Camera_WorldToScreenPoint>("WorldToScreenPoint");
    camera.InstanceMethod<&Camera_ScreenToViewportPoint>("ScreenToViewportPoint");
    // Both overloads are registered under one name and are told apart by their parameter type,
    // Vector2 or Vector3.
    camera.InstanceMethod<VELTO_OVERLOAD(Ray (*)(Camera*, Vector2), Camera_ScreenPointToRay)>("ScreenPointToRay");
    camera.InstanceMethod<VELTO_OVERLOAD(Ray (*)(Camera*, Vector3), Camera_ScreenPointToRay)>("ScreenPointToRay");
    camera.InstanceMethod<&Camera_RaycastTry>("RaycastTry");
    camera.InstanceMethod<&Camera_RaycastTry2D>("RaycastTry2D");
    camera.InstanceMethod<&Camera_Render>("Render");

    // These belong to the class and not to one camera, hence Method, as for the FireOn functions.
    camera.Method<&Camera_get_main>("get_main");
    camera.Method<&Camera_get_current>("get_current");
    camera.Method<&Camera_get_allCamerasCount>("get_allCamerasCount");
    // managed::Array* says nothing about its elements, so the parameter is stated to be a
    // one-dimensional array of Camera, built from the class declared above.
    camera.Method<&Camera_GetAllCameras>("GetAllCameras").Param(0, ArrayClassOf(camera.Get(), 1));
}
