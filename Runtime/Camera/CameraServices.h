#pragma once
// What the cameras and the renderer base need from the layers above them: render loops, shadow-map caches, LOD caches, intermediate renderers, render textures,
// the screen's size, the physics ray cast, command buffers, materials and shaders, probes, projectors,
// the scene's render settings and the per-frame updates of renderers and lights. Each provider fills
// its members once at start-up (copy the current record, set the members, install it). Without a
// provider a member does what its comment names.
#include <cstdint>
#include <vector>

#include "Runtime/Jobs/JobTypes.h"

class BaseRenderer;
class Camera;
class Matrix4x4f;
class GameObject;
class Object;
class RenderingCommandBuffer;
class RenderLoop;
class Renderer;
class ShadowMapCache;
class Shader;
struct AABB;
struct ImageFilter;
struct LightProbeSample;
struct Ray;
class RenderNodeQueue;
struct RenderNode;
struct MeshBatchSource;
struct MeshDrawBuffers;
struct DrawBuffersRange;
struct RenderSurfaceBase;
struct SceneNode;
struct SceneRenderSettings;
struct SharedMaterialData;
struct ShaderPassContext;
struct Vector3f;
struct RectInt;
class PerThreadPageAllocator;
struct CameraCullingKey;
struct CullResults;
struct SharedSceneRenderData;
struct LODParameters;
class CullingGroup;
struct CullingGroupEvent;
class GfxBuffer;
namespace UI { struct CanvasBuffers; }

struct CameraServices
{
    // ---- Per-camera objects ----------------------------------------------------------------------
    // The camera's render loop. Null: none (image filters then have nowhere to go).
    // Filled by VeltoRenderLoops.
    RenderLoop* (*createRenderLoop)(Camera& camera) = nullptr;
    // Filled by VeltoRenderLoops.
    void (*deleteRenderLoop)(RenderLoop* loop) = nullptr;
    // Draws the culled scene through the camera's render loop on the rendering path (the default
    // render function's work). Null: nothing is drawn.
    // Filled by VeltoRenderLoops.
    void (*doRenderLoop)(RenderLoop& loop, int renderingPath, CullResults& results, ShadowMapCache* shadowMaps, bool callbacksDisabled) = nullptr;
    // Whether the render loop has image filters (opaque or final). Null: none.
    // Filled by VeltoRenderLoops.
    bool (*renderLoopHasImageFilters)(const RenderLoop& loop) = nullptr;
    // Adds or removes an image filter of the camera's render loop. Null: nothing.
    // Filled by VeltoRenderLoops.
    void (*addImageFilter)(RenderLoop& loop, const ImageFilter& filter) = nullptr;
    // Filled by VeltoRenderLoops.
    void (*removeImageFilter)(RenderLoop& loop, const ImageFilter& filter) = nullptr;
    // The camera's shadow-map cache. Null: none.
    // Filled by VeltoLighting.
    ShadowMapCache* (*createShadowMapCache)() = nullptr;
    // Filled by VeltoLighting.
    void (*destroyShadowMapCache)(ShadowMapCache* cache) = nullptr;
    // Gives the cache's shadow maps back to the temporary pool and empties it. Null: nothing.
    // Filled by VeltoLighting.
    void (*clearShadowMapCache)(ShadowMapCache* cache) = nullptr;
    // Removes the camera's records from every LOD group's per-camera cache. Null: nothing.
    // Filled by VeltoMeshRenderers.
    void (*removeCameraFromLODCaches)(int32_t cameraInstanceID) = nullptr;
    // Empties the camera's list of intermediate renderers. Null: nothing.
    // Filled by VeltoCamera.
    void (*clearCameraIntermediateRenderers)(int32_t cameraInstanceID) = nullptr;
    // Removes the camera's entry of the per-camera intermediate renderer lists. Null: nothing.
    // Filled by VeltoCamera.
    void (*removeCameraIntermediateRenderers)(int32_t cameraInstanceID) = nullptr;

    // ---- One camera render ------------------------------------------------------------------------
    // Creates the render loop context of one render from the culling output's shared scene data.
    // Null: no context.
    // Filled by VeltoRenderLoops.
    void (*createRenderLoopContext)(RenderLoop& loop, Camera& camera, CullResults& results) = nullptr;
    // Releases the render's context (and the frame's grab-pass textures). Null: nothing.
    // Filled by VeltoRenderLoops.
    void (*releaseRenderLoopContext)(RenderLoop& loop) = nullptr;
    // Runs the camera's final image filters. Null: nothing.
    // Filled by VeltoRenderLoops.
    void (*renderFinalImageFilters)(RenderLoop& loop) = nullptr;
    // Renders the camera's depth and depth-normals textures when it needs them. Null: nothing.
    // Filled by VeltoRenderLoops.
    void (*renderDepthTextures)(Camera& camera, CullResults& results, ShaderPassContext& passContext) = nullptr;
    // Runs the managed static pre-render and post-render callbacks with the camera's managed object.
    // Null: nothing.
    // Filled by VeltoExport.
    void (*invokeManagedPreRender)(Camera& camera) = nullptr;
    // Filled by VeltoExport.
    void (*invokeManagedPostRender)(Camera& camera) = nullptr;
    // Draws the camera's flare layer (when its game object has an enabled one) with the view
    // matrix. Null: nothing.
    // Filled by VeltoRenderLoops.
    void (*renderFlareLayer)(Camera& camera, const Matrix4x4f& view) = nullptr;
    // Draws the camera's legacy GUI layer (when its game object has an enabled one) with the render's
    // pass context. Null: nothing.
    // Filled by VeltoCamera.
    void (*renderGUILayer)(Camera& camera, ShaderPassContext& passContext) = nullptr;
    // Applies the shader system's queued re-resolutions and releases. Null: nothing.
    // Filled by VeltoCamera.
    void (*applyPendingShaderUpdates)() = nullptr;
    // Draws the GI debug overlay into the camera's render, once per render after its drawing. Null:
    // nothing.
    // Filled by VeltoGI.
    void (*renderGIDebugOverlay)(Camera& camera) = nullptr;
    // The scene's skybox material (instance id; 0 when none or it does not resolve). Null: 0.
    // Filled by VeltoLighting.
    int32_t (*getSkyboxMaterial)() = nullptr;
    // The sky material of the camera's own game object: its enabled Skybox component's material
    // (instance id) when it resolves, else 0 (the scene's then counts). Null: 0.
    // Filled by VeltoRenderLoops.
    int32_t (*getCameraSkyboxMaterial)(const Camera& camera) = nullptr;
    // Draws the skybox material for the camera, the device's matrices kept. Null: nothing.
    // Filled by VeltoRenderLoops.
    void (*drawSkybox)(int32_t materialInstanceID, Camera& camera) = nullptr;
    // Whether the graphics settings name a render pipeline asset while scripting runs. Null: false.
    // Filled by VeltoScriptableRenderLoop.
    bool (*isRenderPipelineActive)() = nullptr;
    // Hands the camera, as a one-camera list, to the render pipeline's managed render loop. Null:
    // nothing.
    // Filled by VeltoScriptableRenderLoop.
    void (*renderWithRenderPipeline)(Camera& camera) = nullptr;
    // Hands the cameras, in order, to the render pipeline's managed render loop (the render manager's
    // frame). Null: nothing.
    // Filled by VeltoScriptableRenderLoop.
    void (*renderCameraListWithRenderPipeline)(const std::vector<Camera*>& cameras) = nullptr;
    // Takes or drops a use of a canvas's buffer pair (the last use deletes the buffers). Null:
    // nothing (the pair is not counted).
    // Filled by VeltoUI.
    void (*retainCanvasBuffers)(UI::CanvasBuffers& buffers) = nullptr;
    // Filled by VeltoUI.
    void (*releaseCanvasBuffers)(UI::CanvasBuffers& buffers) = nullptr;
    // The vertex and index buffers of a canvas's pair. Null: none (a canvas batch draws nothing).
    // Filled by VeltoUI.
    void (*getCanvasBuffers)(const UI::CanvasBuffers& buffers, GfxBuffer*& vertexBuffer, GfxBuffer*& indexBuffer) = nullptr;
    // The before-render hooks of the UI canvas module, each when registered. Null: nothing.
    // Filled by VeltoUI.
    void (*invokeCanvasRenderHooks)() = nullptr;

    // Registers a script behaviour with its game object's camera as an image effect when its script
    // renders images. Null: nothing.
    // Filled by VeltoCamera.
    void (*addImageEffectToCamera)(Object& behaviour) = nullptr;

    // ---- Renderers of game objects ---------------------------------------------------------------
    // The renderer of a game object, or null. Null member: none.
    // Filled by VeltoCamera.
    BaseRenderer* (*getRendererOfGameObject)(GameObject& gameObject) = nullptr;
    // Brings the renderer's cached world matrix and bounds up to date. Null: nothing.
    // Filled by VeltoCamera.
    void (*updateRendererBounds)(BaseRenderer& renderer) = nullptr;
    // The world-to-local matrix of the renderer's reference transform (its own, or its static batch
    // root's); false when it has none. Null: false.
    // Filled by VeltoCamera.
    bool (*getRendererReferenceWorldToLocal)(BaseRenderer& renderer, Matrix4x4f& worldToLocal) = nullptr;

    // ---- What renderers register elsewhere --------------------------------------------------------
    // The LOD group listing the renderer: its index and the mask of its LOD levels that list the
    // renderer; false without a group. Null: no group.
    // Filled by VeltoMeshRenderers.
    bool (*getRendererLODGroup)(const Renderer& renderer, uint32_t& groupIndex, uint8_t& lodMask) = nullptr;
    // The LOD group listing the renderer takes it out of its list. Null: nothing.
    // Filled by VeltoMeshRenderers.
    void (*removeRendererFromLODGroup)(Renderer& renderer) = nullptr;
    // Adds or drops one reference to a probe anchor (a transform's instance id) in the reflection
    // probes' anchor manager. Null: nothing.
    // Filled by VeltoRenderLoops.
    void (*addProbeAnchorReference)(int32_t anchorInstanceID) = nullptr;
    // Filled by VeltoRenderLoops.
    void (*removeProbeAnchorReference)(int32_t anchorInstanceID) = nullptr;
    // The index of the light-probe proxy volume the renderer uses, -1 for none. Null: -1.
    // Filled by VeltoRenderLoops.
    int16_t (*getRendererLightProbeVolumeIndex)(const Renderer& renderer) = nullptr;
    // The sorting-group system finds the renderer's group again and marks it for re-sorting. Null:
    // nothing.
    // Filled by VeltoSprites.
    void (*updateRendererSortingGroup)(Renderer& renderer) = nullptr;
    // Copies the sorting groups' sort records (bounds and sorting key by group index) into a
    // camera's new shared scene render data. Null: the data has no sorting groups.
    // Filled by VeltoSprites.
    void (*copySortingGroupRecords)(SharedSceneRenderData& data) = nullptr;

    // ---- Render textures and the screen ----------------------------------------------------------
    // Creates the texture's GPU surfaces when needed. Null: nothing.
    // Filled by VeltoMaterials.
    void (*ensureRenderTextureCreated)(Object& texture) = nullptr;
    // Releases the texture's GPU surfaces. Null: nothing.
    // Filled by VeltoMaterials.
    void (*releaseRenderTexture)(Object& texture) = nullptr;
    // The texture's size, scaled by dynamic resolution when asked. Null: 0 x 0.
    // Filled by VeltoMaterials.
    void (*getRenderTextureSize)(Object& texture, bool scaled, int& width, int& height) = nullptr;
    // The texture's colour and depth surfaces. Null: none.
    // Filled by VeltoMaterials.
    void (*getRenderTextureSurfaces)(Object& texture, RenderSurfaceBase*& color, RenderSurfaceBase*& depth) = nullptr;
    // The active render texture's instance id (0: the back buffer). Null: 0.
    // Filled by VeltoMaterials.
    int32_t (*getActiveRenderTexture)() = nullptr;
    // Makes the render texture (instance id, 0: the back buffer) the active target. Null: nothing.
    // Filled by VeltoMaterials.
    void (*setActiveRenderTexture)(int32_t textureInstanceID) = nullptr;
    // The texture's colour format, sample count and whether it was created for dynamic scaling;
    // false when it is no render texture. Null: false.
    // Filled by VeltoMaterials.
    bool (*getRenderTextureFormat)(Object& texture, int& colorFormat, int& samples, bool& dynamicScale) = nullptr;
    // A temporary render texture from the pool (width and height -1: the current camera's size;
    // request flags 0x20 two-dimensional array, 0x40 dynamic scaling; read-write 1 linear, any other
    // value sRGB; memorylessMode handed on). Its instance id, 0 when none could be made. Null: 0.
    // Filled by VeltoMaterials.
    int32_t (*getTemporaryRenderTexture)(int width, int height, int depthCode, int colorFormat, uint32_t requestFlags, int readWrite, int samples,
                                         int memorylessMode) = nullptr;
    // Returns a temporary to the pool. Null: nothing.
    // Filled by VeltoMaterials.
    void (*releaseTemporaryRenderTexture)(int32_t textureInstanceID) = nullptr;
    // Copies the rectangle of the active target into the destination texture at the same place
    // (through a temporary and a copy blit when the sample counts differ); with clearDepth the
    // destination's depth and stencil are cleared afterwards. Null: nothing.
    // Filled by VeltoMaterials.
    void (*copyActiveTargetRect)(int32_t destinationInstanceID, const RectInt& rect, bool clearDepth) = nullptr;
    // The display's screen size in pixels. Null: 0 x 0.
    // Filled by VeltoEngineEntry.
    void (*getScreenSize)(int display, int& width, int& height) = nullptr;

    // ---- Physics ---------------------------------------------------------------------------------
    // The game object of the closest collider the ray hits within the distance on the layers of the
    // mask, or null. Null member: no physics ray-cast interface.
    // Filled by VeltoPhysics.
    GameObject* (*raycastClosest)(const Ray& ray, float distance, uint32_t layerMask) = nullptr;

    // ---- Command buffers -------------------------------------------------------------------------
    // Takes a reference on the buffer. Null: none is taken.
    // Filled by VeltoCommandBuffer.
    void (*retainCommandBuffer)(RenderingCommandBuffer& buffer) = nullptr;
    // Drops a reference. Null: nothing.
    // Filled by VeltoCommandBuffer.
    void (*releaseCommandBuffer)(RenderingCommandBuffer& buffer) = nullptr;
    // Runs the buffer (as a camera event's, with the camera's instance id) in the pass context over the
    // node queue. Null: nothing runs.
    // Filled by VeltoCommandBuffer.
    void (*executeCommandBuffer)(RenderingCommandBuffer& buffer, ShaderPassContext& passContext, RenderNodeQueue* queue, int32_t cameraInstanceID) = nullptr;
    // Sets the buffer's execution flags. Null: nothing.
    // Empty in the player: command buffers keep no execution flags; a camera's buffers run on the graphics queue they were recorded for.
    void (*setCommandBufferExecutionFlags)(RenderingCommandBuffer& buffer, int flags) = nullptr;
    // Returns the temporaries and material data the buffer kept from its executions. Null: nothing.
    // Filled by VeltoCommandBuffer.
    void (*releaseCommandBufferResources)(RenderingCommandBuffer& buffer) = nullptr;

    // ---- Materials and shaders -------------------------------------------------------------------
    // The shared material data of a material (instance id) with a reference taken and its custom
    // render queue; with loadedOnly, only a material already loaded whose data is ready, else null.
    // Null member: null (no material data).
    // Filled by VeltoMaterials.
    SharedMaterialData* (*acquireSharedMaterialData)(int32_t materialInstanceID, bool loadedOnly, int32_t& customRenderQueue) = nullptr;
    // The empty-slot material's shared data with a reference taken. Null: null.
    // Filled by VeltoMaterials.
    SharedMaterialData* (*acquireEmptySlotMaterialData)() = nullptr;
    // Takes count more references on data a caller already holds one on. Null: references are taken
    // one by one through the acquire members.
    // Filled by VeltoMaterials.
    void (*retainSharedMaterialData)(SharedMaterialData* data, int count) = nullptr;
    // Drops a reference (the last frees it). Null: nothing.
    // Filled by VeltoMaterials.
    void (*releaseSharedMaterialData)(SharedMaterialData* data) = nullptr;
    // The material's shader, or null. Null member: null.
    // Filled by VeltoMaterials.
    Shader* (*getMaterialShader)(int32_t materialInstanceID) = nullptr;
    // Whether the material exists and has the property (as scripts ask); fills its colour (color
    // true, four values) or its float (out[0]) as scripts read them. Null member: false.
    // Filled by VeltoMaterials.
    bool (*readMaterialPropertyFromScript)(int32_t materialInstanceID, int nameID, bool color, float* out) = nullptr;
    // The instance of the material (instance id, 0 for none: a new default material) that the
    // renderer's scripts may change: the material itself when it is already this renderer's
    // instance, else a copy owned by the renderer. Its instance id, 0 when none was made. Null: 0.
    // Filled by VeltoMaterials.
    int32_t (*getInstantiatedMaterial)(int32_t materialInstanceID, Renderer& renderer, int flags) = nullptr;
    // The texture id of the built-in white texture. Null: 0.
    // Filled by VeltoMaterials.
    int32_t (*getWhiteTextureID)() = nullptr;
    // The shader's active subshader index. Null: 0.
    // Filled by VeltoPlayerStartup.
    int (*getActiveSubShaderIndex)(const Shader& shader) = nullptr;
    // The number of subshaders. Null: 0.
    // Filled by VeltoPlayerStartup.
    int (*getSubShaderCount)(const Shader& shader) = nullptr;
    // Whether the material (instance id, loaded when needed) has the keyword on: 1 on, 0 off, -1
    // when it does not resolve. Null: -1.
    // Filled by VeltoMaterials.
    int (*getMaterialKeyword)(int32_t materialInstanceID, const char* keyword) = nullptr;
    // Switches the material's keyword on or off. Null: nothing.
    // Filled by VeltoMaterials.
    void (*setMaterialKeyword)(int32_t materialInstanceID, const char* keyword, bool enabled) = nullptr;
    // The value of a tag in a subshader's tag map, 0 when absent. Null: 0.
    // Filled by VeltoPlayerStartup.
    int32_t (*getSubShaderTag)(const Shader& shader, int subShader, int32_t tagName) = nullptr;
    // Whether a pass of the shader's active subshader requires soft vegetation. Null: false.
    // Filled by VeltoPlayerStartup.
    bool (*passRequiresSoftVegetation)(const Shader& shader, int passIndex) = nullptr;

    // ---- Probes, projectors and scene data -------------------------------------------------------
    // Brings the reflection-probe system's per-probe data up to date (the probes' and anchors'
    // positions). Null: nothing.
    // Filled by VeltoRenderLoops.
    void (*updateReflectionProbeData)() = nullptr;
    // The reflection-probe blend for an anchor (or the bounds without one): the probe box and, when
    // the anchor carries a probe, that probe's index and importance (else -1, -1). Null: the bounds
    // and no probes (-1, -1).
    // Filled by VeltoRenderLoops.
    void (*getReflectionProbeBlend)(Object* anchor, const AABB& worldBounds, AABB& probeBox, int16_t indices[2]) = nullptr;
    // The anchor's position for probe lookups; false when the anchor has none. Null: false.
    // Filled by VeltoRenderLoops.
    bool (*getProbeAnchorPosition)(Object& anchor, Vector3f& position) = nullptr;
    // Whether the scene has light probes. Null: false.
    // Filled by VeltoLighting.
    bool (*hasLightProbes)() = nullptr;
    // Fills the light-probe sample of a position from the tetrahedron hint. Null: no tetrahedron.
    // Filled by VeltoLighting.
    void (*findProbeInterpolation)(const Vector3f& position, int32_t hint, LightProbeSample& sample) = nullptr;
    // Makes the sample refer to one probe. Null: the index stored, no weights.
    // Filled by VeltoRenderLoops.
    void (*setSingleProbeInterpolation)(int32_t probeIndex, LightProbeSample& sample) = nullptr;
    // The number of projectors of the render manager. Null: 0.
    // Filled by VeltoLighting.
    int (*getProjectorCount)() = nullptr;
    // Adds the nodes of every projector, in the render manager's order, at firstIndex; the count
    // added. Null: 0.
    // Filled by VeltoLighting.
    int (*addProjectorNodes)(RenderNodeQueue& queue, int firstIndex, PerThreadPageAllocator& pages) = nullptr;
    // Captures the scene's ambient probe, lightmaps mode and lightmaps (the snapshot holds the
    // lightmap settings' shared block while it or a copy lives). Null: an empty snapshot.
    // Filled by VeltoLighting.
    void (*captureSceneRenderSettings)(SceneRenderSettings& settings) = nullptr;
    // The LOD cross-fade value of a scene record (its manager index, LOD group and mask) from the
    // culling output's fade data (written by the LOD selection member, in its own form). Null: 0.
    // Filled by VeltoMeshRenderers.
    float (*getLODFade)(const void* lodFadeData, const SceneNode& record) = nullptr;

    // ---- Culling ---------------------------------------------------------------------------------
    // Runs the managed pre-cull callback with the camera's managed object. Null: nothing.
    // Filled by VeltoExport.
    void (*invokeManagedPreCull)(Camera& camera) = nullptr;
    // LOD selection for one cull: flushes the LOD groups' pending state and writes, per LOD group
    // manager (by id), the camera's active-LOD masks (byte g for group g) into results.lodMaskSets,
    // and the cross-fade data into results.lodFadeData. Null: no LOD groups; grouped nodes pass the
    // LOD step.
    // Filled by VeltoMeshRenderers.
    void (*selectLODs)(const CameraCullingKey& key, const LODParameters& parameters, float deltaTime, CullResults& results) = nullptr;
    // The number of lights of the light manager. Null: 0.
    // Filled by VeltoLighting.
    int (*getLightCount)() = nullptr;
    // Schedules light culling into results.visibleLights (and the per-light shadow records) after
    // the scene-culling fence; its fence goes to results.lightCullingFence. Null: no light is culled.
    // Filled by VeltoLighting.
    void (*scheduleLightCulling)(CullResults& results, const JobFence& sceneCullingFence) = nullptr;
    // The number of reflection probes. Null: 0.
    // Filled by VeltoRenderLoops.
    int (*getReflectionProbeCount)() = nullptr;
    // Schedules reflection-probe culling into results.visibleReflectionProbes after the
    // scene-culling fence; its fence goes to results.probeCullingFence. Null: nothing.
    // Filled by VeltoRenderLoops.
    void (*scheduleReflectionProbeCulling)(CullResults& results, const JobFence& sceneCullingFence) = nullptr;
    // Calls the managed SendEvents of the group with its events. Null: nothing.
    // Filled by VeltoExport.
    void (*sendCullingGroupEvents)(CullingGroup& group, const CullingGroupEvent* events, int count) = nullptr;
    // Whether a material draws after the opaque queues or lacks a pass of the deferred pass type
    // (3 legacy deferred, 4 deferred shading): its node then needs per-object lights. Null: only a
    // custom render queue above 2500 counts.
    // Filled by VeltoRenderLoops.
    bool (*materialNeedsForwardLighting)(const SharedMaterialData* data, int32_t customRenderQueue, int passType) = nullptr;

    // ---- The per-frame update of renderers and lights --------------------------------------------
    // Synchronises all particle systems. Null: nothing.
    // Filled by VeltoParticleSystem.
    void (*synchronizeParticleSystems)() = nullptr;
    // Runs the renderer update manager (bounds, transform changes into the renderer scene). Null:
    // nothing.
    // Filled by VeltoCamera.
    void (*updateRenderers)() = nullptr;
    // Updates the lights whose transform changed. Null: nothing.
    // Filled by VeltoLighting.
    void (*updateLightTransforms)() = nullptr;
    // Updates the light-probe proxy volumes. Null: nothing.
    // Filled by VeltoRenderLoops.
    void (*updateLightProbeProxyVolumes)() = nullptr;
    // The reflection probes' per-frame update (the refreshes due this frame), which the render
    // manager runs after the render-texture cameras and before the display cameras. Null: nothing.
    // Filled by VeltoRenderLoops.
    void (*updateReflectionProbes)() = nullptr;

    // ---- Instanced and batched drawing ------------------------------------------------------------
    // Whether the node is a sprite renderer's (its renderer data then leads with the colour and the
    // flip flags). Null: no node is.
    // Filled by VeltoSprites.
    bool (*isSpriteRendererNode)(const RenderNode& node) = nullptr;
    // The mesh data of a mesh renderer's node (renderer type 1, with whether it has additional vertex
    // streams) or of another mesh-like node (type 12 and above), and its draw buffers for the shader
    // channels; false when the node has no mesh data or its buffers cannot be gathered. Null: no
    // node is batched or drawn instanced through its mesh.
    // Filled by VeltoMeshRenderers.
    bool (*getNodeMeshData)(const RenderNode& node, uint32_t channels, MeshBatchSource& out) = nullptr;
    // A mesh renderer node's draw buffers for the shader channels and its range for the sub-mesh (one
    // past the last draws the last), as the node's own draw takes them; false when the node has no
    // mesh data or its buffers cannot be gathered. Null: no node is drawn instanced.
    // Filled by VeltoMeshRenderers.
    bool (*getNodeDrawBuffers)(const RenderNode& node, uint32_t channels, int subMesh, MeshDrawBuffers& buffers, DrawBuffersRange& range) = nullptr;
};

const CameraServices& GetCameraServices();
// Replaces the whole record.
void InstallCameraServices(const CameraServices& services);
// Back to the defaults (all null).
void ResetCameraServices();
