#pragma once
// The lights of the deferred paths: after the G-buffer is filled every visible light is drawn into
// the light buffer with the built-in deferred shading material, as a full-screen quad (directional
// lights and lights whose volume spans the whole depth range) or as a light-volume mesh (icosahedron
// or icosphere for point lights, pyramid for spot lights). Stencil tests keep a light to the pixels
// the G-buffer drew, to the layers its culling mask includes and, for volumes, to the pixels inside
// the volume (a stencil pre-pass marks them). The light-list builder and the shape drawing serve the
// legacy deferred lighting loop too.
//
// The layer-to-stencil table is shared with the deferred loops, which build it; it is defined here.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class GfxDevice;
class Material;
class Mesh;
class RenderTexture;
class ShadowMapCache;
struct ActiveLights;
struct CulledLight;
struct CullResults;
struct RenderLoopContext;
struct ShaderPassContext;
struct ShadowCasterCullRecord;
struct ShadowMapCacheEntry;

// Per object layer the stencil bit number (0 to 3) the G-buffer pass marks that layer's pixels with,
// or -1 for a layer without one; count is the number of bits handed out (at most four).
struct DeferredLayerStencilTable
{
    int8_t bits[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t count = 0;
};

// Stencil bits of the deferred G-buffer: 128 every drawn pixel, 64 pixels lit by realtime lights
// only (no static lightmap, lighting class below 2), 16 the light-volume pre-pass mark, 0..3 layers.
enum DeferredStencilBits
{
    kDeferredStencilDrawn = 128,
    kDeferredStencilRealtimeLit = 64,
    kDeferredStencilVolumeMark = 16,
    kDeferredStencilLayerMask = 15,
};

// The G-buffer's render textures: 0 and 1 sRGB, 2 normals, 3 the light buffer, 4 the shadowmask.
enum { kDeferredGBufferCount = 5, kDeferredGBufferNormals = 2, kDeferredGBufferLight = 3 };

// A light's lightmapping mode as the deferred loops read it: 2 baked (and area lights), 1 mixed
// baked-indirect-with-shadowmask-distance lights (mixed lighting mode 1), 0 otherwise.
enum DeferredLightmappingMode
{
    kDeferredLightRealtime = 0,
    kDeferredLightMixedLightmapped = 1,
    kDeferredLightBaked = 2,
};
int GetDeferredLightmappingMode(const CulledLight& light);

// One visible light to draw: its culled record (kept alive by the culling results), its lightmapping
// mode, the frame's cached shadow map of it, or the shadow-caster culling to render one from.
struct DeferredLightEntry
{
    const CulledLight* light = nullptr;
    int32_t lightmappingMode = kDeferredLightRealtime;
    const ShadowMapCacheEntry* cachedShadowMap = nullptr;
    ShadowCasterCullRecord* shadowCulling = nullptr;  // the entry holds it until the list is freed
};

// The lights of one deferred render: the directional, spot and point lights of the visible list in
// order, and the main light held apart (drawn last).
struct DeferredLightList
{
    dynamic_array<DeferredLightEntry> lights;
    DeferredLightEntry mainLight;
    bool hasMainLight = false;
    // The receivers' bounds the shadow casters were culled for (and their maps are prepared for).
    MinMaxAABB receiverBounds;
};

// The list of the visible lights of the culling results; each light without a cached map in the
// camera's shadow-map cache (null: none) but with a shadow record gets its casters culled for the
// receiver bounds when the quality level's shadows are on. Waits for the light culling. Freed by
// FreeDeferredLightList.
[[nodiscard]] DeferredLightList* BuildDeferredLightList(const ActiveLights& visibleLights, CullResults& results, ShadowMapCache* shadowMaps,
                                                        const MinMaxAABB& receiverBounds);
// Drops the shadow culling the entries still hold and frees the list; null does nothing.
void FreeDeferredLightList(DeferredLightList* list);

// The stencil bits of the layers the culling mask excludes that have a bit in the table (0 for a
// mask of all ones).
uint32_t GetExcludedLayerStencilBits(uint32_t cullingMask, const DeferredLayerStencilTable& layers);

// The material of the graphics settings' deferred shading shader (made once, kept), or null when the
// shader is missing or has no pass.
Material* GetDeferredShadingMaterial();
// The same for any built-in shader slot of the graphics settings, kept in cachedInstanceID (0: not
// made yet); a kept material that went away with an unloaded scene is made anew at once.
Material* GetDeferredBuiltinMaterial(int builtinShaderType, int32_t& cachedInstanceID);

// Device states the light and reflection passes share: one stencil state for both faces, and a
// cull mode with a depth test that never writes depth.
const DeviceStencilState* CreateDeferredStencilState(GfxDevice& device, uint8_t compare, uint8_t readMask, uint8_t writeMask, uint8_t pass,
                                                     uint8_t fail, uint8_t depthFail);
void SetDeferredRasterAndDepth(GfxDevice& device, int cullMode, int depthFunc);
// Runs the camera's command buffers of one event with the loop's node queue (an empty one without).
void ExecuteDeferredCameraEvent(RenderLoopContext& context, int event, ShaderPassContext& passContext);

// The light volume meshes of the built-in resources, loaded once (null while a mesh is missing).
struct DeferredLightMeshes
{
    Mesh* icosahedron = nullptr;
    Mesh* icosphere = nullptr;
    Mesh* pyramid = nullptr;
};
const DeferredLightMeshes& LoadDeferredLightMeshes();

// The full-screen quad, drawn after LoadFullScreenOrthoMatrix: its vertices the viewport corners in
// 0..1, its texture coordinates the world-space points of those corners at the given distance from
// the camera (the light passes use the near distance x 1.001). In stereo one quad per eye with that
// eye's matrices.
void DrawFullScreenQuad(GfxDevice& device, const Camera& camera, float distance);
void DrawFullScreenQuadForEye(GfxDevice& device, const Camera& camera, float distance, int eye);

// Draws a light's shape with the pass already applied (channels are what applying it returned): the
// full-screen quad when asQuad, else the spot light's pyramid or the point light's icosphere (screen
// rectangle taller than 0.25) or icosahedron, placed by the light's local-to-world matrix and scaled
// by its range.
void DrawDeferredLightShape(GfxDevice& device, const Camera& camera, const CulledLight& light, const Vector3f& position, float range,
                            const Matrix4x4f& lightToWorld, bool asQuad, uint32_t channels);

// What every light of one deferred render shares.
struct DeferredLightPassState
{
    RenderLoopContext* context = nullptr;
    CullResults* results = nullptr;
    ShaderPassContext* passContext = nullptr;
    const DeferredLayerStencilTable* layers = nullptr;
    RenderTexture* lightBuffer = nullptr;     // null: the back buffer
    RenderSurfaceBase* depthSurface = nullptr;
    RenderTexture* normals = nullptr;
    Vector4f shadowFade = Vector4f(0, 0, 0, 0);
    MinMaxAABB receiverBounds;
    int32_t qualityShadows = 0;
    int32_t qualityShadowProjection = 1;
    bool leftoversHaveReceivers = false;
    bool highDynamicRange = false;
    bool softShadows = false;
    int32_t shadowmaskMode = 0;
    // The cookie of spot lights without one (the render settings' spot cookie, resolved once per
    // render) and the attenuation lookup.
    int32_t spotCookie = 0;
    int32_t attenuationTexture = 0;
    // The light buffer with depthSurface is the bound target.
    bool lightBufferBound = false;
};

// Draws all lights into the light buffer: G-buffer target 3, or the camera target when the G-buffer
// has none there (high dynamic range). The G-buffer normals are target 2. Lights are drawn in list
// order, the main light last, between the camera events 6 and 7. shadowFade is the loop's
// "velto_LightmapFade" vector; depthSurface the surface the lights test against (the camera's
// explicit depth target or the target's own).
void RenderDeferredLights(RenderLoopContext& context, CullResults& results, DeferredLightList& lights, RenderTexture* cameraTarget,
                          RenderTexture* const gbuffer[kDeferredGBufferCount], const Vector4f& shadowFade, const DeferredLayerStencilTable& layers,
                          bool leftoversHaveReceivers, RenderSurfaceBase* depthSurface);
// Draws one light of the list; a shadow-caster culling the entry holds is used up.
void RenderDeferredLight(DeferredLightPassState& state, DeferredLightEntry& entry);
