#include "GameScripts/StandardAssets/WaterSurface.h"
#include "GameScripts/StandardAssets/WaterTiles.h"

#include <cmath>
#include <string>

#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"
#include "ManagedApi/CoreModule/LightingQualityApi.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RenderTextureApi.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/SendMouseEventsApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;
    using ve::Vector4;

    managed::Class* g_WaterCameraMap = nullptr;  // Dictionary<Camera, Camera>
    bool g_WaterRenderingNow = false;

    // The camera's clear flag that draws the skybox.
    constexpr int32_t kWaterClearSkybox = 1;

    float WaterDot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    Vector3 WaterScaled(Vector3 v, float s) { return Vector3{v.x * s, v.y * s, v.z * s}; }
    Vector3 WaterSum(Vector3 a, Vector3 b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
    Vector3 WaterUnit(Vector3 v)
    {
        const float length = std::sqrt(WaterDot(v, v));
        return length > 1e-5f ? WaterScaled(v, 1.0f / length) : Vector3{0.0f, 0.0f, 0.0f};
    }
    managed::String* WaterText(const std::string& text) { return managed::StringNew(text.c_str()); }

    void WaterSurfaceCtor(WaterSurface* self)
    {
        self->requestedMode = WaterRenderMode::Refractive;
        self->dimPixelLights = true;
        self->targetSize = 256;
        self->clipOffset = 0.07f;
        self->reflectionLayers = -1;
        self->refractionLayers = -1;
        self->reflectionCameraByCamera = managed::DictionaryNew(g_WaterCameraMap, 0, nullptr);
        self->refractionCameraByCamera = managed::DictionaryNew(g_WaterCameraMap, 0, nullptr);
        self->supportedMode = WaterRenderMode::Refractive;
    }

    ve::Renderer* WaterRendererOf(ve::Component* self) { return ve::Component_GetComponent<ve::Renderer>(self); }

    ve::Camera* WaterMapLookup(managed::KeyedStoreObject* map, ve::Camera* key)
    {
        const int32_t index = managed::DictionaryFindRaw(map, &key);
        return index >= 0 ? map->m_Values->Elements<ve::Camera*>()[index] : nullptr;
    }

    // The texture of one kind: made anew when missing or made for another size (the old one goes at once).
    void WaterEnsureTexture(WaterSurface* self, ve::RenderTexture*& target, int32_t& madeSize, const char* prefix)
    {
        if (ve::Object_op_Implicit(target) && madeSize == self->targetSize)
            return;
        if (ve::Object_op_Implicit(target))
            ve::Object_DestroyImmediate(target);
        target = ve::RenderTexture_New(self->targetSize, self->targetSize, 16);
        ve::Object_set_name(target, WaterText(prefix + std::to_string(ve::Object_GetInstanceID(self))));
        ve::Object_set_hideFlags(target, StandardAssets::kWaterTextureHideFlags);
        madeSize = self->targetSize;
    }

    // The rendering camera's auxiliary camera of one kind: the live one of the map, or a new one.
    ve::Camera* WaterEnsureCamera(WaterSurface* self, ve::Camera* camera, managed::KeyedStoreObject* map, const char* prefix)
    {
        ve::Camera* existing = WaterMapLookup(map, camera);
        if (ve::Object_op_Implicit(existing))
            return existing;
        const std::string name = prefix + std::to_string(ve::Object_GetInstanceID(self)) + StandardAssets::kWaterCameraInfix +
                                 std::to_string(ve::Object_GetInstanceID(camera));
        ve::GameObject* object = ve::GameObject_New(WaterText(name));
        auto* made = ve::GameObject_AddComponent<ve::Camera>(object);
        (void)ve::GameObject_AddComponent<ve::Skybox>(object);
        ve::Behaviour_set_enabled(made, false);  // it renders only when asked
        ve::Transform* own = ve::Component_get_transform(self);
        ve::Transform* placed = ve::GameObject_get_transform(object);
        ve::Transform_set_position(placed, ve::Transform_get_position(own));
        ve::Transform_set_rotation(placed, ve::Transform_get_rotation(own));
        // An engine component the water needs nothing from; the auxiliary objects carry it as the
        // scene's cameras do.
        (void)ve::GameObject_AddComponent<ve::GUILayer>(object);
        ve::Object_set_hideFlags(object, StandardAssets::kWaterCameraHideFlags);
        managed::DictionarySetRaw(map, &camera, &made);
        return made;
    }

    void WaterDestroyCameras(managed::KeyedStoreObject* map)
    {
        const int32_t* next = map->m_Next != nullptr ? map->m_Next->Elements<int32_t>() : nullptr;
        for (int32_t i = 0; i < map->m_Used; ++i)
        {
            if (next == nullptr || next[i] == -1)
                continue;  // a free entry
            ve::Camera* camera = map->m_Values->Elements<ve::Camera*>()[i];
            if (ve::Object_op_Implicit(camera))
                ve::Object_DestroyImmediate(ve::Component_get_gameObject(camera));
        }
        managed::DictionaryClearRaw(map);
    }

    void WaterSetKeyword(const char* keyword, bool on)
    {
        if (on)
            ve::Shader_EnableKeyword(managed::StringNew(keyword));
        else
            ve::Shader_DisableKeyword(managed::StringNew(keyword));
    }

    // The culling of an auxiliary camera follows the rendering camera's own view.
    ve::Matrix4x4 WaterCullingMatrix(ve::Camera* camera)
    {
        return ve::Matrix4x4_op_Multiply(ve::Camera_get_projectionMatrix(camera), ve::Camera_get_worldToCameraMatrix(camera));
    }

    void WaterRenderMirror(WaterSurface* self, ve::Camera* current, ve::Camera* mirror, ve::Material* material, Vector3 p, Vector3 n)
    {
        const ve::Matrix4x4 reflection = WaterBuildReflectionMatrix(WaterPlane(p, n, self->clipOffset));
        ve::Transform* currentTransform = ve::Component_get_transform(current);
        const Vector3 origin = ve::Transform_get_position(currentTransform);
        ve::Matrix4x4 mirrorMatrix = reflection;
        const Vector3 mirrored = ve::Matrix4x4_MultiplyPoint(&mirrorMatrix, origin);
        ve::Camera_set_worldToCameraMatrix(mirror, ve::Matrix4x4_op_Multiply(ve::Camera_get_worldToCameraMatrix(current), reflection));
        const Vector4 clip = WaterSurface_ClipPlaneInCameraSpace(self, mirror, p, n, 1.0f);
        ve::Camera_set_projectionMatrix(mirror, ve::Camera_CalculateObliqueMatrix(current, clip));
        ve::Camera_set_cullingMatrix(mirror, WaterCullingMatrix(current));
        ve::Camera_set_cullingMask(mirror, self->reflectionLayers & ~(1 << StandardAssets::kWaterLayer));
        ve::Camera_set_targetTexture(mirror, self->reflectionTarget);
        const bool invert = ve::GL_get_invertCulling();
        ve::GL_set_invertCulling(!invert);  // the mirror turns the winding of every face
        ve::Transform* mirrorTransform = ve::Component_get_transform(mirror);
        ve::Transform_set_position(mirrorTransform, mirrored);
        const Vector3 euler = ve::Transform_get_eulerAngles(currentTransform);
        ve::Transform_set_eulerAngles(mirrorTransform, Vector3{-euler.x, euler.y, euler.z});
        ve::Camera_Render(mirror);
        ve::Transform_set_position(mirrorTransform, origin);
        ve::GL_set_invertCulling(invert);
        ve::Material_SetTexture(material, managed::StringNew(StandardAssets::kWaterMirrorTexProperty), self->reflectionTarget);
    }

    void WaterRenderBelow(WaterSurface* self, ve::Camera* current, ve::Camera* below, ve::Material* material, Vector3 p, Vector3 n)
    {
        ve::Camera_set_worldToCameraMatrix(below, ve::Camera_get_worldToCameraMatrix(current));
        const Vector4 clip = WaterSurface_ClipPlaneInCameraSpace(self, below, p, n, -1.0f);
        ve::Camera_set_projectionMatrix(below, ve::Camera_CalculateObliqueMatrix(current, clip));
        ve::Camera_set_cullingMatrix(below, WaterCullingMatrix(current));
        ve::Camera_set_cullingMask(below, self->refractionLayers & ~(1 << StandardAssets::kWaterLayer));
        ve::Camera_set_targetTexture(below, self->refractionTarget);
        ve::Transform* currentTransform = ve::Component_get_transform(current);
        ve::Transform* belowTransform = ve::Component_get_transform(below);
        ve::Transform_set_position(belowTransform, ve::Transform_get_position(currentTransform));
        ve::Transform_set_rotation(belowTransform, ve::Transform_get_rotation(currentTransform));
        ve::Camera_Render(below);
        ve::Material_SetTexture(material, managed::StringNew(StandardAssets::kWaterBelowTexProperty), self->refractionTarget);
    }
}

bool& WaterSurface_renderingNow() { return g_WaterRenderingNow; }

ve::Matrix4x4 WaterBuildReflectionMatrix(Vector4 plane)
{
    const float n[3] = {plane.x, plane.y, plane.z};
    ve::Matrix4x4 m{};
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            m.m[row + 4 * column] = (row == column ? 1.0f : 0.0f) - 2.0f * n[row] * n[column];
        m.m[row + 4 * 3] = -2.0f * plane.w * n[row];
    }
    m.m[3 + 4 * 3] = 1.0f;
    return m;
}

Vector4 WaterPlane(Vector3 position, Vector3 normal, float clipOffset)
{
    return Vector4{normal.x, normal.y, normal.z, -WaterDot(normal, position) - clipOffset};
}

Vector4 WaterClipPlaneInCameraSpace(ve::Camera* camera, Vector3 point, Vector3 normal, float side, float clipOffset)
{
    const Vector3 moved = WaterSum(point, WaterScaled(normal, clipOffset));
    ve::Matrix4x4 view = ve::Camera_get_worldToCameraMatrix(camera);
    const Vector3 viewPoint = ve::Matrix4x4_MultiplyPoint(&view, moved);
    const Vector3 viewNormal = WaterScaled(WaterUnit(ve::Matrix4x4_MultiplyVector(&view, normal)), side);
    return Vector4{viewNormal.x, viewNormal.y, viewNormal.z, -WaterDot(viewPoint, viewNormal)};
}

Vector4 WaterSurface_ClipPlaneInCameraSpace(WaterSurface* self, ve::Camera* camera, Vector3 point, Vector3 normal, float side)
{
    return WaterClipPlaneInCameraSpace(camera, point, normal, side, self->clipOffset);
}

WaterRenderMode WaterSurface_EffectiveMode(WaterSurface* self)
{
    return self->supportedMode < self->requestedMode ? self->supportedMode : self->requestedMode;
}

WaterRenderMode WaterSurface_SupportedModeFromMaterial(WaterSurface* self)
{
    ve::Renderer* renderer = WaterRendererOf(self);
    if (!ve::Object_op_Implicit(renderer))
        return WaterRenderMode::Simple;
    ve::Material* material = ve::Renderer_get_sharedMaterial(renderer);
    if (!ve::Object_op_Implicit(material))
        return WaterRenderMode::Simple;
    managed::String* tag = ve::Material_GetTag(material, managed::StringNew(StandardAssets::kWaterQualityTag), false);
    if (tag != nullptr && managed::StringEquals(tag, StandardAssets::kWaterQualityFull))
        return WaterRenderMode::Refractive;
    if (tag != nullptr && managed::StringEquals(tag, StandardAssets::kWaterQualityMirror))
        return WaterRenderMode::Reflective;
    return WaterRenderMode::Simple;
}

void WaterSurface_EnsureAuxiliaryObjects(WaterSurface* self, ve::Camera* camera, ve::Camera*& reflectionCamera, ve::Camera*& refractionCamera)
{
    reflectionCamera = nullptr;
    refractionCamera = nullptr;
    const WaterRenderMode mode = WaterSurface_EffectiveMode(self);
    if (mode == WaterRenderMode::Simple)
        return;
    WaterEnsureTexture(self, self->reflectionTarget, self->reflectionTargetSize, StandardAssets::kWaterMirrorTexturePrefix);
    reflectionCamera = WaterEnsureCamera(self, camera, self->reflectionCameraByCamera, StandardAssets::kWaterMirrorCameraPrefix);
    if (mode < WaterRenderMode::Refractive)
        return;
    WaterEnsureTexture(self, self->refractionTarget, self->refractionTargetSize, StandardAssets::kWaterBelowTexturePrefix);
    refractionCamera = WaterEnsureCamera(self, camera, self->refractionCameraByCamera, StandardAssets::kWaterBelowCameraPrefix);
}

void WaterSurface_CopyCameraSettings(WaterSurface*, ve::Camera* source, ve::Camera* destination)
{
    if (!ve::Object_op_Implicit(destination))
        return;
    const int32_t clearFlags = ve::Camera_get_clearFlags(source);
    ve::Camera_set_clearFlags(destination, clearFlags);
    ve::Camera_set_backgroundColor(destination, ve::Camera_get_backgroundColor(source));
    if (clearFlags == kWaterClearSkybox)
    {
        ve::Skybox* sourceSky = ve::Component_GetComponent<ve::Skybox>(source);
        ve::Skybox* destinationSky = ve::Component_GetComponent<ve::Skybox>(destination);
        ve::Material* skyMaterial = ve::Object_op_Implicit(sourceSky) ? ve::Skybox_get_material(sourceSky) : nullptr;
        if (ve::Object_op_Implicit(destinationSky))
        {
            if (!ve::Object_op_Implicit(skyMaterial))
                ve::Behaviour_set_enabled(destinationSky, false);
            else
            {
                ve::Behaviour_set_enabled(destinationSky, true);
                ve::Skybox_set_material(destinationSky, skyMaterial);
            }
        }
    }
    ve::Camera_set_farClipPlane(destination, ve::Camera_get_farClipPlane(source));
    ve::Camera_set_nearClipPlane(destination, ve::Camera_get_nearClipPlane(source));
    ve::Camera_set_orthographic(destination, ve::Camera_get_orthographic(source));
    ve::Camera_set_fieldOfView(destination, ve::Camera_get_fieldOfView(source));
    ve::Camera_set_aspect(destination, ve::Camera_get_aspect(source));
    ve::Camera_set_orthographicSize(destination, ve::Camera_get_orthographicSize(source));
}

void WaterSurface_OnWillRenderObject(WaterSurface* self)
{
    ve::Renderer* renderer = WaterRendererOf(self);
    if (!ve::Behaviour_get_enabled(self) || !ve::Object_op_Implicit(renderer))
        return;
    ve::Material* material = ve::Renderer_get_sharedMaterial(renderer);
    if (!ve::Object_op_Implicit(material) || !ve::Renderer_get_enabled(renderer))
        return;
    ve::Camera* current = ve::Camera_get_current();
    if (!ve::Object_op_Implicit(current))
        return;
    // An auxiliary camera drawing this or another surface: no nested water rendering.
    if (g_WaterRenderingNow)
        return;
    // Cleared however the render step ends: an exception out of a camera's render must not leave
    // every surface refusing to render for good.
    struct RenderingNowScope
    {
        RenderingNowScope() { g_WaterRenderingNow = true; }
        ~RenderingNowScope() { g_WaterRenderingNow = false; }
    } renderingNow;

    self->supportedMode = WaterSurface_SupportedModeFromMaterial(self);
    const WaterRenderMode mode = WaterSurface_EffectiveMode(self);
    ve::Camera* mirror = nullptr;
    ve::Camera* below = nullptr;
    WaterSurface_EnsureAuxiliaryObjects(self, current, mirror, below);
    ve::Transform* own = ve::Component_get_transform(self);
    const Vector3 p = ve::Transform_get_position(own);
    const Vector3 n = ve::Transform_get_up(own);
    const int32_t savedPixelLights = ve::QualitySettings_get_pixelLightCount();
    if (self->dimPixelLights)
        ve::QualitySettings_set_pixelLightCount(0);
    WaterSurface_CopyCameraSettings(self, current, mirror);
    WaterSurface_CopyCameraSettings(self, current, below);
    if (mode >= WaterRenderMode::Reflective)
        WaterRenderMirror(self, current, mirror, material, p, n);
    if (mode == WaterRenderMode::Refractive)
        WaterRenderBelow(self, current, below, material, p, n);
    if (self->dimPixelLights)
        ve::QualitySettings_set_pixelLightCount(savedPixelLights);
    WaterSetKeyword(StandardAssets::kWaterPlainKeyword, mode == WaterRenderMode::Simple);
    WaterSetKeyword(StandardAssets::kWaterMirrorKeyword, mode == WaterRenderMode::Reflective);
    WaterSetKeyword(StandardAssets::kWaterFullKeyword, mode == WaterRenderMode::Refractive);
}

void WaterSurface_Update(WaterSurface* self)
{
    ve::Renderer* renderer = WaterRendererOf(self);
    if (!ve::Object_op_Implicit(renderer))
        return;
    ve::Material* material = ve::Renderer_get_sharedMaterial(renderer);
    if (!ve::Object_op_Implicit(material))
        return;
    const ve::Color speed = ve::Material_GetColor(material, managed::StringNew(StandardAssets::kWaterWaveSpeedsProperty));
    const float s = ve::Material_GetFloat(material, managed::StringNew(StandardAssets::kWaterWaveScaleProperty));
    const Vector4 scale4{s, s, 0.4f * s, 0.45f * s};
    const float dt = ve::Time_get_deltaTime();
    float* state[4] = {&self->waveOffsetState.x, &self->waveOffsetState.y, &self->waveOffsetState.z, &self->waveOffsetState.w};
    const float speeds[4] = {speed.r, speed.g, speed.b, speed.a};
    const float scales[4] = {scale4.x, scale4.y, scale4.z, scale4.w};
    for (int i = 0; i < 4; ++i)
    {
        // Summed in single precision; the remainder (to the nearest whole, ties even) keeps -0.5..0.5.
        const float sum = *state[i] + speeds[i] * scales[i] * dt / 20.0f;
        *state[i] = float(std::remainder(double(sum), 1.0));
    }
    ve::Material_SetVector(material, managed::StringNew(StandardAssets::kWaterWaveShiftProperty), self->waveOffsetState);
    ve::Material_SetVector(material, managed::StringNew(StandardAssets::kWaterWaveScales4Property), scale4);
}

void WaterSurface_OnDisable(WaterSurface* self)
{
    if (ve::Object_op_Implicit(self->reflectionTarget))
        ve::Object_DestroyImmediate(self->reflectionTarget);
    self->reflectionTarget = nullptr;
    if (ve::Object_op_Implicit(self->refractionTarget))
        ve::Object_DestroyImmediate(self->refractionTarget);
    self->refractionTarget = nullptr;
    WaterDestroyCameras(self->reflectionCameraByCamera);
    WaterDestroyCameras(self->refractionCameraByCamera);
}

void DeclareWaterSurfaceClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* cameraClass = ClassOf<ve::Camera>();
    Class* cameraPair[] = {cameraClass, cameraClass};
    g_WaterCameraMap = ClassInflate(GetCoreClass("System.Collections.Generic", "Dictionary`2"), cameraPair, 2);

    auto mode = DeclareEnum<WaterRenderMode>(image, "", "WaterRenderMode");
    mode.Constant("Simple", WaterRenderMode::Simple, mode.Get());
    mode.Constant("Reflective", WaterRenderMode::Reflective, mode.Get());
    mode.Constant("Refractive", WaterRenderMode::Refractive, mode.Get());

    auto surface = DeclareClass<WaterSurface>(image, "", "WaterSurface", ClassOf<ve::MonoBehaviour>());
    surface.FieldOf("requestedMode", &WaterSurface::requestedMode, TypeRef{mode.Get()});
    surface.Field("dimPixelLights", &WaterSurface::dimPixelLights);
    surface.Field("targetSize", &WaterSurface::targetSize);
    surface.Field("clipOffset", &WaterSurface::clipOffset);
    surface.Field("reflectionLayers", &WaterSurface::reflectionLayers);
    surface.Field("refractionLayers", &WaterSurface::refractionLayers);
    surface.FieldOf("reflectionCameraByCamera", &WaterSurface::reflectionCameraByCamera, TypeRef{g_WaterCameraMap}, kState);
    surface.FieldOf("refractionCameraByCamera", &WaterSurface::refractionCameraByCamera, TypeRef{g_WaterCameraMap}, kState);
    surface.Field("reflectionTarget", &WaterSurface::reflectionTarget, kState);
    surface.Field("refractionTarget", &WaterSurface::refractionTarget, kState);
    surface.FieldOf("supportedMode", &WaterSurface::supportedMode, TypeRef{mode.Get()}, kState);
    surface.Field("reflectionTargetSize", &WaterSurface::reflectionTargetSize, kState);
    surface.Field("refractionTargetSize", &WaterSurface::refractionTargetSize, kState);
    surface.StaticField("renderingNow", &g_WaterRenderingNow, kState);
    surface.Field("waveOffsetState", &WaterSurface::waveOffsetState, kState);
    surface.InstanceMethod<&WaterSurfaceCtor>(".ctor");
    surface.InstanceMethod<&WaterSurface_OnWillRenderObject>("OnWillRenderObject", kMethodPrivate);
    surface.InstanceMethod<&WaterSurface_Update>("Update", kMethodPrivate);
    surface.InstanceMethod<&WaterSurface_OnDisable>("OnDisable", kMethodPrivate);
    surface.InstanceMethod<&WaterSurface_EffectiveMode>("EffectiveMode", kMethodPrivate).Returns(mode.Get());
    surface.InstanceMethod<&WaterSurface_SupportedModeFromMaterial>("SupportedModeFromMaterial", kMethodPrivate).Returns(mode.Get());
    surface.InstanceMethod<&WaterSurface_EnsureAuxiliaryObjects>("EnsureAuxiliaryObjects", kMethodPrivate);
    surface.InstanceMethod<&WaterSurface_CopyCameraSettings>("CopyCameraSettings", kMethodPrivate);
    surface.InstanceMethod<&WaterSurface_ClipPlaneInCameraSpace>("ClipPlaneInCameraSpace", kMethodPrivate);
    surface.Method<&WaterBuildReflectionMatrix>("BuildReflectionMatrix", kMethodPrivate);
}

void DeclareWaterClasses(managed::Image* image)
{
    DeclareWaterSurfaceClasses(image);
    DeclareWaterTileClasses(image);
}
