#pragma once
// The standard assets' lighter water set-up, in "Assembly-CSharp.dll" (global namespace), built from
// small components on a water object and its child tiles:
// - PlanarReflector renders one mirrored view of the scene into its texture for the water material,
//   at most once per rendering camera and frame (one reflection camera and texture for all cameras,
//   made for the first camera that draws one of the tiles).
// - WaterTileRelay, on each tile, tells its parent's reflector and material settings that a camera is
//   about to draw the tile.
// - WaterMaterialSettings owns the shared water material, its quality level and the soft-edge switch.
// - WaterSpecularLight feeds a light's forward axis to the material.
// - WaterDisplacementToggle switches the global displacement keywords with its enabled state;
//   WaterDisplacementMarker only requires the material settings on its object.
// - WaterWaveScroller scrolls a material's wave offsets by game time, each kept in [0, 1).
// - MeshBufferCache keeps a mesh with copies of its positions and normals and writes them back.
// The plane helpers and the material names are those of WaterSurface.h.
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
    class Mesh;
    class RenderTexture;
}

namespace StandardAssets
{
    // The layer never drawn into a reflection, looked up by name each time.
    inline constexpr const char* kWaterLayerName = "Water";
    // A reflector's camera object: "<reflector object's name><infix><rendering camera's name>".
    inline constexpr const char* kWaterReflectorCameraInfix = " MirrorCamera ";
    inline constexpr const char* kWaterSpecularDirProperty = "_SpecularDir";
    inline constexpr const char* kWaterSoftEdgesOnKeyword = "VELTO_WATER_SOFT_EDGES_ON";
    inline constexpr const char* kWaterSoftEdgesOffKeyword = "VELTO_WATER_SOFT_EDGES_OFF";
    inline constexpr const char* kWaterDisplaceOnKeyword = "VELTO_WATER_DISPLACE_ON";
    inline constexpr const char* kWaterDisplaceOffKeyword = "VELTO_WATER_DISPLACE_OFF";
}

enum class WaterQualityLevel : int32_t
{
    Low = 0,
    Medium = 1,
    High = 2,
};

class WaterMaterialSettings : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Material* material;
    WaterQualityLevel quality;
    bool softEdges;
};
void WaterMaterialSettings_Update(WaterMaterialSettings* self);
void WaterMaterialSettings_OnTileRendered(WaterMaterialSettings* self, VeltoEngine::Transform* tile, VeltoEngine::Camera* camera);
void WaterMaterialSettings_ApplyQualitySettings(WaterMaterialSettings* self);

class PlanarReflector : public VeltoEngine::MonoBehaviour
{
public:
    int32_t cullMask;
    bool mirrorSkybox;
    VeltoEngine::Color backdropColor;
    managed::String* textureProperty;
    float clipOffset;
    VeltoEngine::Vector3 lastCameraPosition;
    VeltoEngine::Camera* reflectionCamera;
    VeltoEngine::Material* material;
    managed::KeyedStoreObject* renderedThisFrame;  // Dictionary<Camera, bool>, made on first use
};
void PlanarReflector_Start(PlanarReflector* self);
void PlanarReflector_OnEnable(PlanarReflector* self);
void PlanarReflector_OnDisable(PlanarReflector* self);
void PlanarReflector_LateUpdate(PlanarReflector* self);
void PlanarReflector_OnTileRendered(PlanarReflector* self, VeltoEngine::Transform* tile, VeltoEngine::Camera* camera);
void PlanarReflector_RenderForCamera(PlanarReflector* self, VeltoEngine::Camera* camera);
VeltoEngine::Camera* PlanarReflector_MakeReflectionCamera(PlanarReflector* self, VeltoEngine::Camera* camera);
VeltoEngine::RenderTexture* PlanarReflector_MakeReflectionTexture(PlanarReflector* self, VeltoEngine::Camera* camera);
void PlanarReflector_ApplyCameraDefaults(PlanarReflector* self, VeltoEngine::Camera* camera, int32_t mask);
void PlanarReflector_ResetCameraState(PlanarReflector* self, VeltoEngine::Camera* camera);
void PlanarReflector_RenderReflection(PlanarReflector* self, VeltoEngine::Camera* camera, VeltoEngine::Camera* reflectionCamera);
// The projection with its near plane replaced by the view-space clip plane.
VeltoEngine::Matrix4x4 PlanarReflector_ObliqueProjection(VeltoEngine::Matrix4x4 projection, VeltoEngine::Vector4 clipPlane);
float PlanarReflector_SignOrZero(float value);

class WaterTileRelay : public VeltoEngine::MonoBehaviour
{
public:
    PlanarReflector* reflector;
    WaterMaterialSettings* settings;
};
void WaterTileRelay_Start(WaterTileRelay* self);
void WaterTileRelay_FindParentComponents(WaterTileRelay* self);
void WaterTileRelay_OnWillRenderObject(WaterTileRelay* self);

class WaterSpecularLight : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Transform* lightSource;
    WaterMaterialSettings* settings;
};
void WaterSpecularLight_Start(WaterSpecularLight* self);
void WaterSpecularLight_Update(WaterSpecularLight* self);

class WaterDisplacementToggle : public VeltoEngine::MonoBehaviour
{
};
void WaterDisplacementToggle_Awake(WaterDisplacementToggle* self);
void WaterDisplacementToggle_OnEnable(WaterDisplacementToggle* self);
void WaterDisplacementToggle_OnDisable(WaterDisplacementToggle* self);

class WaterDisplacementMarker : public VeltoEngine::MonoBehaviour
{
};

class WaterWaveScroller : public VeltoEngine::MonoBehaviour
{
};
void WaterWaveScroller_Update(WaterWaveScroller* self);

class MeshBufferCache : public managed::Object
{
public:
    VeltoEngine::Mesh* mesh;
    managed::Array* vertices;  // Vector3[]
    managed::Array* normals;   // Vector3[]
};
MeshBufferCache* MeshBufferCache_New(VeltoEngine::Mesh* mesh);
void MeshBufferCache_WriteBack(MeshBufferCache* self);

void DeclareWaterTileClasses(managed::Image* image);
