#pragma once
// The standard assets' reflective and refractive water, in "Assembly-CSharp.dll" (global namespace).
// WaterSurface sits on the object carrying the water mesh and its renderer. For every camera about
// to draw the water it renders the scene mirrored in the water plane into the mirror texture and, in
// the full mode, the scene below the plane into the below texture, each with a hidden auxiliary
// camera of its own per rendering camera; it hands both textures to the water material, scrolls the
// material's waves by frame time, and switches the global keywords so that the water shader draws
// the variant of the mode in effect.
//
// The plane helpers and the shader-facing names here are shared with the planar reflector
// (WaterTiles.h). A plane is (nx, ny, nz, d) with unit normal n: point p lies on it when n.p + d = 0.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace managed
{
    class KeyedStoreObject;
}

namespace VeltoEngine
{
    class Camera;
    class Material;
    class RenderTexture;
}

namespace StandardAssets
{
    // Material properties of the water shaders.
    inline constexpr const char* kWaterMirrorTexProperty = "_MirrorTex";
    inline constexpr const char* kWaterBelowTexProperty = "_BelowTex";
    inline constexpr const char* kWaterWaveSpeedsProperty = "_WaveSpeeds";
    inline constexpr const char* kWaterWaveScaleProperty = "_WaveScale";
    inline constexpr const char* kWaterWaveShiftProperty = "_WaveShift";
    inline constexpr const char* kWaterWaveScales4Property = "_WaveScales4";
    // The material tag declaring the best mode its shader draws, and its two values.
    inline constexpr const char* kWaterQualityTag = "WaterQuality";
    inline constexpr const char* kWaterQualityFull = "Full";
    inline constexpr const char* kWaterQualityMirror = "Mirror";
    // The global keywords of the three shader variants: exactly one is on after a surface renders.
    inline constexpr const char* kWaterPlainKeyword = "VELTO_WATER_PLAIN";
    inline constexpr const char* kWaterMirrorKeyword = "VELTO_WATER_MIRROR";
    inline constexpr const char* kWaterFullKeyword = "VELTO_WATER_FULL";
    // Name parts of what a surface makes: "<texture prefix><surface id>" and
    // "<camera prefix><surface id><infix><rendering camera id>" (instance ids in decimal).
    inline constexpr const char* kWaterMirrorTexturePrefix = "WaterMirrorTexture";
    inline constexpr const char* kWaterBelowTexturePrefix = "WaterBelowTexture";
    inline constexpr const char* kWaterMirrorCameraPrefix = "WaterMirrorCamera";
    inline constexpr const char* kWaterBelowCameraPrefix = "WaterBelowCamera";
    inline constexpr const char* kWaterCameraInfix = "ForCamera";
    // Hide flags of the textures (kept out of saved scenes) and of the camera objects (also hidden).
    inline constexpr int32_t kWaterTextureHideFlags = 52;
    inline constexpr int32_t kWaterCameraHideFlags = 61;
    // The layer the auxiliary cameras never draw (the water's own).
    inline constexpr int32_t kWaterLayer = 4;
}

// Ordered: a higher mode includes everything of the lower ones.
enum class WaterRenderMode : int32_t
{
    Simple = 0,      // no auxiliary rendering
    Reflective = 1,  // the mirror only
    Refractive = 2,  // the mirror and the view below the surface
};

class WaterSurface : public VeltoEngine::MonoBehaviour
{
public:
    WaterRenderMode requestedMode;
    bool dimPixelLights;
    int32_t targetSize;
    float clipOffset;
    int32_t reflectionLayers;
    int32_t refractionLayers;
    managed::KeyedStoreObject* reflectionCameraByCamera;  // Dictionary<Camera, Camera>
    managed::KeyedStoreObject* refractionCameraByCamera;  // Dictionary<Camera, Camera>
    VeltoEngine::RenderTexture* reflectionTarget;
    VeltoEngine::RenderTexture* refractionTarget;
    WaterRenderMode supportedMode;
    int32_t reflectionTargetSize;
    int32_t refractionTargetSize;
    VeltoEngine::Vector4 waveOffsetState;
};

// Set while any surface renders its auxiliary cameras (one for all surfaces).
bool& WaterSurface_renderingNow();

void WaterSurface_OnWillRenderObject(WaterSurface* self);
void WaterSurface_Update(WaterSurface* self);
void WaterSurface_OnDisable(WaterSurface* self);
WaterRenderMode WaterSurface_EffectiveMode(WaterSurface* self);
WaterRenderMode WaterSurface_SupportedModeFromMaterial(WaterSurface* self);
// Makes or rebuilds the textures and finds or makes the camera's auxiliary cameras; both null in the
// simple mode, the below camera null in the mirror mode.
void WaterSurface_EnsureAuxiliaryObjects(WaterSurface* self, VeltoEngine::Camera* camera, VeltoEngine::Camera*& reflectionCamera,
                                         VeltoEngine::Camera*& refractionCamera);
// Makes the destination draw like the source; nothing for a null destination.
void WaterSurface_CopyCameraSettings(WaterSurface* self, VeltoEngine::Camera* source, VeltoEngine::Camera* destination);
VeltoEngine::Vector4 WaterSurface_ClipPlaneInCameraSpace(WaterSurface* self, VeltoEngine::Camera* camera, VeltoEngine::Vector3 point,
                                                         VeltoEngine::Vector3 normal, float side);

// The shared plane helpers.
// The matrix mirroring points in the plane.
VeltoEngine::Matrix4x4 WaterBuildReflectionMatrix(VeltoEngine::Vector4 plane);
// The plane through point (moved by clipOffset along the normal) in the camera's view space, facing
// the normal's side for side +1 and the other for -1.
VeltoEngine::Vector4 WaterClipPlaneInCameraSpace(VeltoEngine::Camera* camera, VeltoEngine::Vector3 point, VeltoEngine::Vector3 normal, float side,
                                                 float clipOffset);
// The water plane of a surface at position with the given normal: d = -(n.p) - clipOffset.
VeltoEngine::Vector4 WaterPlane(VeltoEngine::Vector3 position, VeltoEngine::Vector3 normal, float clipOffset);

void DeclareWaterSurfaceClasses(managed::Image* image);
// The surface's classes, then the reflector's and the tiles' (WaterTiles.h).
void DeclareWaterClasses(managed::Image* image);
