/*
 * Keeps tiled water up to date: a planar reflection, quality and soft edge settings, specular
 * direction, displacement keywords and wave scrolling. When a camera is about to draw a tile, its
 * relay passes that camera to the parent's reflector, which renders the mirrored scene and binds
 * the texture, and to the parent's settings, which request depth. The reflector's per-frame map
 * limits this to one reflection per camera however many tiles call in, and LateUpdate empties it.
 * Shader keywords are global, so the components that switch them affect all water at once.
 * DeclareWaterTileClasses has to run before any reflector renders, because it builds the map's
 * class.
 */
#include "GameScripts/StandardAssets/WaterTiles.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "GameScripts/StandardAssets/WaterSurface.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/LightingQualityApi.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RenderTextureApi.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;
    using ve::Vector4;

    // Filled in by DeclareWaterTileClasses and read by PlanarReflector_RenderForCamera when a
    // reflector first needs its map.
    managed::Class* g_TileRenderedMap = nullptr;  // Dictionary<Camera, bool>

    constexpr int32_t kTileClearSkybox = 1;
    constexpr int32_t kTileClearSolidColour = 2;
    constexpr int32_t kTileRenderingPathForward = 1;
    constexpr int32_t kTileDepthTextureFlag = 1;
    constexpr ve::Color kTileBlack{0.0f, 0.0f, 0.0f, 1.0f};

    // Keywords are switched in pairs so that one variant replaces the other; callers swap the two
    // arguments to go back.
    void TileSetKeywords(const char* on, const char* off)
    {
        ve::Shader_EnableKeyword(managed::StringNew(on));
        ve::Shader_DisableKeyword(managed::StringNew(off));
    }

    // The mask without the water layer's bit (a scene without that layer keeps the mask).
    int32_t TileMaskWithoutWater(int32_t mask)
    {
        // The lookup goes by name, and a result outside 0..31 leaves the mask alone, which also
        // keeps the shift defined. With the water on layer 4, mask 0xFF becomes 0xEF.
        const int32_t layer = ve::LayerMask_NameToLayer(managed::StringNew(StandardAssets::kWaterLayerName));
        return layer >= 0 && layer < 32 ? int32_t(uint32_t(mask) & ~(1u << uint32_t(layer))) : mask;
    }

    // Returns an owned copy, so the UTF-8 buffer can be released here; a null string gives an
    // empty one.
    std::string TileText(managed::String* text)
    {
        if (text == nullptr)
            return "";
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8 != nullptr ? utf8 : "");
        managed::FreeText(utf8);
        return copy;
    }

    // Evaluated at camera creation and again before each reflection, so toggling mirrorSkybox
    // shows at the next render.
    int32_t TileClearFlags(PlanarReflector* self) { return self->mirrorSkybox ? kTileClearSkybox : kTileClearSolidColour; }

    // With cullMask at 0 the reflection contains no scene layers, just the cleared background,
    // until layers are chosen.
    void ReflectorCtor(PlanarReflector* self)
    {
        self->cullMask = 0;
        self->mirrorSkybox = false;
        self->backdropColor = ve::Color{0.5f, 0.5f, 0.5f, 1.0f};
        self->textureProperty = managed::StringNew(StandardAssets::kWaterMirrorTexProperty);
        self->clipOffset = 0.07f;
    }
    // These defaults select the highest shader LOD; softEdges can still be turned off by
    // ApplyQualitySettings on a device without depth textures.
    void SettingsCtor(WaterMaterialSettings* self)
    {
        self->quality = WaterQualityLevel::High;
        self->softEdges = true;
    }

    // Reads both arrays once. Nothing here fetches them again, so WriteBack assigns whatever the
    // two fields hold by then.
    void MeshCacheCtor(MeshBufferCache* self, ve::Mesh* mesh)
    {
        self->mesh = mesh;
        self->vertices = ve::Mesh_get_vertices(mesh);
        self->normals = ve::Mesh_get_normals(mesh);
    }

    // Negates the pitch and keeps yaw and roll: a camera at (30, 90, 0), looking down, gives (-30,
    // 90, 0), looking up from below the water.
    void TileEuler(ve::Transform* from, ve::Transform* to)
    {
        const Vector3 euler = ve::Transform_get_eulerAngles(from);
        ve::Transform_set_eulerAngles(to, Vector3{-euler.x, euler.y, euler.z});
    }

    // The component itself is not consulted: the keywords are global, so with several toggles the
    // latest call decides.
    void DisplacementOn(WaterDisplacementToggle*) { TileSetKeywords(StandardAssets::kWaterDisplaceOnKeyword, StandardAssets::kWaterDisplaceOffKeyword); }
    void DisplacementOff(WaterDisplacementToggle*) { TileSetKeywords(StandardAssets::kWaterDisplaceOffKeyword, StandardAssets::kWaterDisplaceOnKeyword); }
}

// ---- WaterMaterialSettings ----

void WaterMaterialSettings_Update(WaterMaterialSettings* self)
{
    // Applied every frame, so a changed quality or softEdges takes effect at the next Update.
    // ApplyQualitySettings reads the material's shader without a check of its own, hence the test
    // here.
    if (ve::Object_op_Implicit(self->material))
        WaterMaterialSettings_ApplyQualitySettings(self);
}

// Covers whichever camera draws a tile, while ApplyQualitySettings reaches only the main camera.
// The depth bit is or-ed in, so other depth modes the camera already uses survive.
void WaterMaterialSettings_OnTileRendered(WaterMaterialSettings* self, ve::Transform*, ve::Camera* camera)
{
    if (ve::Object_op_Implicit(camera) && self->softEdges)
        ve::Camera_set_depthTextureMode(camera, ve::Camera_get_depthTextureMode(camera) | kTileDepthTextureFlag);
}

void WaterMaterialSettings_ApplyQualitySettings(WaterMaterialSettings* self)
{
    // The comparisons rely on the enum rising from Low to High. The result caps the shader's LOD:
    // a subshader of LOD 500 is eligible at High (501) but not at Medium (301). The cap sits on
    // the shader, so it reaches every material using it.
    const int32_t level = int32_t(self->quality);
    const int32_t lod = level >= int32_t(WaterQualityLevel::High) ? 501 : level >= int32_t(WaterQualityLevel::Medium) ? 301 : 201;
    ve::Shader* shader = ve::Material_get_shader(self->material);
    if (ve::Object_op_Implicit(shader))
        ve::Shader_set_maximumLOD(shader, lod);
    // Without depth render textures soft edges cannot work: off for good.
    if (!ve::SystemInfo_SupportsRenderTextureFormat(ve::RenderTextureFormat::Depth))
        self->softEdges = false;
    // Both branches set both keywords, so switching soft edges either way never leaves the two on
    // together.
    if (self->softEdges)
    {
        TileSetKeywords(StandardAssets::kWaterSoftEdgesOnKeyword, StandardAssets::kWaterSoftEdgesOffKeyword);
        if (ve::Camera* view = ve::Camera_get_main(); ve::Object_op_Implicit(view))
            ve::Camera_set_depthTextureMode(view, ve::Camera_get_depthTextureMode(view) | kTileDepthTextureFlag);
    }
    else
        TileSetKeywords(StandardAssets::kWaterSoftEdgesOffKeyword, StandardAssets::kWaterSoftEdgesOnKeyword);
}

// ---- PlanarReflector ----

void PlanarReflector_Start(PlanarReflector* self)
{
    // The material is read once, so replacing it in the settings later does not reach the
    // reflector. Without settings it stays null: reflections still render, but no texture is
    // bound.
    WaterMaterialSettings* settings = ve::Component_GetComponent<WaterMaterialSettings>(self);
    self->material = ve::Object_op_Implicit(settings) ? settings->material : nullptr;
}
void PlanarReflector_OnEnable(PlanarReflector*) { TileSetKeywords(StandardAssets::kWaterMirrorKeyword, StandardAssets::kWaterPlainKeyword); }
void PlanarReflector_OnDisable(PlanarReflector*) { TileSetKeywords(StandardAssets::kWaterPlainKeyword, StandardAssets::kWaterMirrorKeyword); }

// Runs after the frame's updates and before its rendering, so each camera starts with no entry and
// gets a fresh reflection. The map object is kept and only its entries go; it is null until the
// first tile is drawn.
void PlanarReflector_LateUpdate(PlanarReflector* self)
{
    if (self->renderedThisFrame != nullptr)
        managed::DictionaryClearRaw(self->renderedThisFrame);
}

// Rendering comes first because it creates the reflection camera on demand. The binding is
// repeated for every tile, including those whose render was skipped as already done.
void PlanarReflector_OnTileRendered(PlanarReflector* self, ve::Transform*, ve::Camera* camera)
{
    PlanarReflector_RenderForCamera(self, camera);
    if (ve::Object_op_Implicit(self->reflectionCamera) && ve::Object_op_Implicit(self->material))
        ve::Material_SetTexture(self->material, self->textureProperty, ve::Camera_get_targetTexture(self->reflectionCamera));
}

void PlanarReflector_RenderForCamera(PlanarReflector* self, ve::Camera* camera)
{
    if (!ve::Object_op_Implicit(camera))
        return;  // nothing draws the tile: no camera to mirror
    if (self->renderedThisFrame == nullptr)
        self->renderedThisFrame = managed::DictionaryNew(g_TileRenderedMap, 0, nullptr);
    // A negative index means the camera has no entry yet. One is added as false and looked up
    // again, so that the read below uses a real slot.
    int32_t index = managed::DictionaryFindRaw(self->renderedThisFrame, &camera);
    if (index < 0)
    {
        const bool notYet = false;
        managed::DictionaryAddRaw(self->renderedThisFrame, &camera, &notYet);
        index = managed::DictionaryFindRaw(self->renderedThisFrame, &camera);
    }
    // With 16 tiles under one reflector, a camera causes 16 calls but one render: the first call
    // sets the flag and the other 15 return here.
    if (self->renderedThisFrame->m_Values->Elements<bool>()[index])
        return;
    // One reflection camera serves all rendering cameras; its name and texture size come from the
    // camera that caused its creation.
    if (!ve::Object_op_Implicit(self->reflectionCamera))
        self->reflectionCamera = PlanarReflector_MakeReflectionCamera(self, camera);
    PlanarReflector_RenderReflection(self, camera, self->reflectionCamera);
    const bool done = true;
    // Set even when RenderReflection returned early, so a skipped reflection is not tried again
    // for this camera before the next LateUpdate.
    managed::DictionarySetRaw(self->renderedThisFrame, &camera, &done);
}

// Searches by a name built from the reflector's and the camera's names before creating anything,
// so an existing object is reused along with its Camera. Those names therefore act as the key:
// equal names lead to the same object.
ve::Camera* PlanarReflector_MakeReflectionCamera(PlanarReflector* self, ve::Camera* camera)
{
    const std::string name = TileText(ve::Object_get_name(ve::Component_get_gameObject(self))) + StandardAssets::kWaterReflectorCameraInfix +
                             TileText(ve::Object_get_name(camera));
    managed::String* text = managed::StringNew(name.c_str());
    ve::GameObject* object = ve::GameObject_Find(text);
    if (!ve::Object_op_Implicit(object))
        object = ve::GameObject_New(text);
    ve::Camera* made = ve::GameObject_GetComponent<ve::Camera>(object);
    if (!ve::Object_op_Implicit(made))
        made = ve::GameObject_AddComponent<ve::Camera>(object);
    ve::Camera_set_backgroundColor(made, self->backdropColor);
    ve::Camera_set_clearFlags(made, TileClearFlags(self));
    // This sets the background to black; RenderReflection restores backdropColor before every
    // render.
    PlanarReflector_ApplyCameraDefaults(self, made, self->cullMask);
    // A reused camera keeps the texture it already has, so a new one is made only when none is
    // attached.
    if (!ve::Object_op_Implicit(ve::Camera_get_targetTexture(made)))
        ve::Camera_set_targetTexture(made, PlanarReflector_MakeReflectionTexture(self, camera));
    return made;
}

ve::RenderTexture* PlanarReflector_MakeReflectionTexture(PlanarReflector*, ve::Camera* camera)
{
    // Half the camera's pixels; never an empty texture for a camera of a pixel or less.
    const int32_t width = std::max(1, int32_t(std::floor(0.5f * float(ve::Camera_get_pixelWidth(camera)))));
    // Halving rounds down: 1079 pixels give 539, while 1 pixel gives 0 and is raised to 1.
    const int32_t height = std::max(1, int32_t(std::floor(0.5f * float(ve::Camera_get_pixelHeight(camera)))));
    ve::RenderTexture* texture = ve::RenderTexture_New(width, height, 24);
    ve::Object_set_hideFlags(texture, StandardAssets::kWaterTextureHideFlags);
    return texture;
}

void PlanarReflector_ApplyCameraDefaults(PlanarReflector*, ve::Camera* camera, int32_t mask)
{
    // Tiles on the water layer must stay out of the reflection: drawing them there would put the
    // water in its own mirror and call the relays again from inside the render.
    ve::Camera_set_cullingMask(camera, TileMaskWithoutWater(mask));
    ve::Camera_set_backgroundColor(camera, kTileBlack);
    ve::Behaviour_set_enabled(camera, false);  // it renders only when asked
}

// Brings the camera to a known state before each reflection. It overwrites the background and
// clear flags, so the caller must set its own values afterwards.
void PlanarReflector_ResetCameraState(PlanarReflector*, ve::Camera* camera)
{
    ve::Camera_set_depthTextureMode(camera, 0);
    ve::Camera_set_backgroundColor(camera, kTileBlack);
    ve::Camera_set_clearFlags(camera, kTileClearSolidColour);
    ve::Camera_set_renderingPath(camera, kTileRenderingPathForward);
}

// Mirrors the rendering camera in the plane through this object's position along its up axis, and
// draws into the reflection camera's target texture. Settings are reapplied on each call, so edits
// to the reflector's fields need no rebuild of the camera.
void PlanarReflector_RenderReflection(PlanarReflector* self, ve::Camera* camera, ve::Camera* reflectionCamera)
{
    if (!ve::Object_op_Implicit(reflectionCamera))
        return;
    // A material lacking the texture property has nowhere to show the result, so the render is
    // saved. Having no material at all does not stop it.
    if (ve::Object_op_Implicit(self->material) && !ve::Material_HasProperty(self->material, self->textureProperty))
        return;
    ve::Camera_set_cullingMask(reflectionCamera, TileMaskWithoutWater(self->cullMask));
    PlanarReflector_ResetCameraState(self, reflectionCamera);
    ve::Camera_set_backgroundColor(reflectionCamera, self->backdropColor);
    ve::Camera_set_clearFlags(reflectionCamera, TileClearFlags(self));
    if (self->mirrorSkybox)
    {
        // A Skybox component on the rendering camera overrides the scene's sky, so its material is
        // carried over; the reflection camera gets such a component the first time it is needed.
        ve::Skybox* sourceSky = ve::Component_GetComponent<ve::Skybox>(camera);
        if (ve::Object_op_Implicit(sourceSky))
        {
            ve::Skybox* sky = ve::Component_GetComponent<ve::Skybox>(reflectionCamera);
            if (!ve::Object_op_Implicit(sky))
                sky = ve::GameObject_AddComponent<ve::Skybox>(ve::Component_get_gameObject(reflectionCamera));
            ve::Skybox_set_material(sky, ve::Skybox_get_material(sourceSky));
        }
    }
    // Mirroring reverses triangle winding, so without this the front faces would be culled. The
    // switch is global and must be undone after the render, so any return added in between has to
    // reset it too.
    ve::GL_set_invertCulling(true);
    ve::Transform* cameraTransform = ve::Component_get_transform(camera);
    ve::Transform* mirrorTransform = ve::Component_get_transform(reflectionCamera);
    TileEuler(cameraTransform, mirrorTransform);
    ve::Transform_set_position(mirrorTransform, ve::Transform_get_position(cameraTransform));

    ve::Transform* own = ve::Component_get_transform(self);
    const Vector3 p = ve::Transform_get_position(own);
    const Vector3 n = ve::Transform_get_up(own);
    // With the surface at y = 2, normal up and clipOffset 0.07, d is -2.07 and the mirror lies at
    // y = 2.07. An eye at y = 5 is then mirrored to 2 * 2.07 - 5 = -0.86.
    ve::Matrix4x4 reflection = WaterBuildReflectionMatrix(WaterPlane(p, n, self->clipOffset));
    self->lastCameraPosition = ve::Transform_get_position(cameraTransform);
    const Vector3 mirrored = ve::Matrix4x4_MultiplyPoint(&reflection, self->lastCameraPosition);
    // The reflection is the right-hand factor, so world points are mirrored first and then seen
    // through the camera's ordinary view. This must precede the clip plane, which is expressed in
    // the reflection camera's own view space.
    ve::Camera_set_worldToCameraMatrix(reflectionCamera, ve::Matrix4x4_op_Multiply(ve::Camera_get_worldToCameraMatrix(camera), reflection));
    const Vector4 clip = WaterClipPlaneInCameraSpace(reflectionCamera, p, n, 1.0f, self->clipOffset);
    // Starting from the rendering camera's projection keeps the mirror image aligned with its
    // screen. Making the water plane the near plane cuts off what lies beneath the surface, which
    // would otherwise show up in the reflection.
    ve::Camera_set_projectionMatrix(reflectionCamera, PlanarReflector_ObliqueProjection(ve::Camera_get_projectionMatrix(camera), clip));
    // Both matrices are set by now; the transform takes the mirrored eye in place of the position
    // it was given above.
    ve::Transform_set_position(mirrorTransform, mirrored);
    TileEuler(cameraTransform, mirrorTransform);
    ve::Camera_Render(reflectionCamera);
    ve::GL_set_invertCulling(false);
}

// Zero stays zero, so a clip plane with no x or y component picks the middle of that axis in
// ObliqueProjection.
float PlanarReflector_SignOrZero(float value) { return value > 0.0f ? 1.0f : value < 0.0f ? -1.0f : 0.0f; }

// Replaces the near plane by clipPlane, given in view space, and returns a changed copy. Only the
// third row is altered, so points keep their place on screen and just their depth changes.
ve::Matrix4x4 PlanarReflector_ObliqueProjection(ve::Matrix4x4 projection, Vector4 clipPlane)
{
    // q is the view-space point on the far plane, towards the side the clip plane faces, whose
    // clip coordinates are (sign x, sign y, 1, 1).
    const Vector4 q = ve::Matrix4x4_op_MultiplyVector4(ve::Matrix4x4_Inverse(projection),
                                                       Vector4{PlanarReflector_SignOrZero(clipPlane.x), PlanarReflector_SignOrZero(clipPlane.y), 1.0f, 1.0f});
    // Scales the plane so that its product with q is 2: a dot of 4 gives s = 0.5. The plane must
    // not pass through q, because dot is the divisor.
    const float dot = clipPlane.x * q.x + clipPlane.y * q.y + clipPlane.z * q.z + clipPlane.w * q.w;
    const float s = 2.0f / dot;
    const float c[4] = {clipPlane.x * s, clipPlane.y * s, clipPlane.z * s, clipPlane.w * s};
    // Elements are stored by column, so 2 + 4 * column walks the third row and 3 + 4 * column the
    // fourth. With z = c.v - w, a point on the plane gets z = -w, the near limit, and q gets 2 - 1
    // = 1, the far limit.
    for (int column = 0; column < 4; ++column)
        projection.m[2 + 4 * column] = c[column] - projection.m[3 + 4 * column];
    return projection;
}

// ---- WaterTileRelay ----

void WaterTileRelay_Start(WaterTileRelay* self) { WaterTileRelay_FindParentComponents(self); }

// Fills only empty references, so ones assigned beforehand win. It looks at the direct parent and
// no higher.
void WaterTileRelay_FindParentComponents(WaterTileRelay* self)
{
    ve::Transform* parent = ve::Transform_get_parent(ve::Component_get_transform(self));
    if (!ve::Object_op_Implicit(parent))
        return;
    if (!ve::Object_op_Implicit(self->reflector))
        self->reflector = ve::Component_GetComponent<PlanarReflector>(parent);
    if (!ve::Object_op_Implicit(self->settings))
        self->settings = ve::Component_GetComponent<WaterMaterialSettings>(parent);
}

void WaterTileRelay_OnWillRenderObject(WaterTileRelay* self)
{
    ve::Transform* own = ve::Component_get_transform(self);
    // Read once, before the reflector renders with another camera, so that both receivers get the
    // camera drawing this tile. Each of them checks it for null.
    ve::Camera* current = ve::Camera_get_current();
    if (ve::Object_op_Implicit(self->reflector))
        PlanarReflector_OnTileRendered(self->reflector, own, current);
    if (ve::Object_op_Implicit(self->settings))
        WaterMaterialSettings_OnTileRendered(self->settings, own, current);
}

// ---- WaterSpecularLight ----

void WaterSpecularLight_Start(WaterSpecularLight* self) { self->settings = ve::Component_GetComponent<WaterMaterialSettings>(self); }

void WaterSpecularLight_Update(WaterSpecularLight* self)
{
    // Tries again when Start found no settings, so the component may be added later.
    if (!ve::Object_op_Implicit(self->settings))
        self->settings = ve::Component_GetComponent<WaterMaterialSettings>(self);
    if (!ve::Object_op_Implicit(self->lightSource) || !ve::Object_op_Implicit(self->settings) || !ve::Object_op_Implicit(self->settings->material))
        return;
    // Sent every frame so that turning the light shows on the water. The zero w marks a direction,
    // which a translation leaves unchanged.
    const Vector3 forward = ve::Transform_get_forward(self->lightSource);
    ve::Material_SetVector(self->settings->material, managed::StringNew(StandardAssets::kWaterSpecularDirProperty), Vector4{forward.x, forward.y, forward.z, 0.0f});
}

// ---- WaterDisplacementToggle ----

void WaterDisplacementToggle_Awake(WaterDisplacementToggle* self)
{
    // A component that starts disabled gets no OnEnable call, so the initial keywords are chosen
    // here from its enabled flag.
    if (ve::Behaviour_get_enabled(self))
        DisplacementOn(self);
    else
        DisplacementOff(self);
}
void WaterDisplacementToggle_OnEnable(WaterDisplacementToggle* self) { DisplacementOn(self); }
void WaterDisplacementToggle_OnDisable(WaterDisplacementToggle* self) { DisplacementOff(self); }

// ---- WaterWaveScroller ----

void WaterWaveScroller_Update(WaterWaveScroller* self)
{
    ve::Renderer* renderer = ve::Component_GetComponent<ve::Renderer>(self);
    if (!ve::Object_op_Implicit(renderer))
        return;
    // Uses the shared material, so no copy is made for this renderer and everything drawn with the
    // material scrolls together.
    ve::Material* material = ve::Renderer_get_sharedMaterial(renderer);
    if (!ve::Object_op_Implicit(material))
        return;
    const ve::Color speed = ve::Material_GetColor(material, managed::StringNew(StandardAssets::kWaterWaveSpeedsProperty));
    const float s = ve::Material_GetFloat(material, managed::StringNew(StandardAssets::kWaterWaveScaleProperty));
    // The shift is computed from absolute time rather than accumulated, so several scrollers on
    // one material write the same value instead of adding up.
    const float t = ve::Time_get_time() / 20.0f;
    const float values[4] = {speed.r * (s * t), speed.g * (s * t), speed.b * (s * t), speed.a * (s * t)};
    float wrapped[4];
    // Keeps the fractional part so the shift stays small however long the game runs. Speed 10,
    // scale 0.5 and time 30 give 10 * (0.5 * 1.5) = 7.5, stored as 0.5; a negative -0.25 becomes
    // 0.75.
    for (int i = 0; i < 4; ++i)
        wrapped[i] = values[i] - std::floor(values[i]);
    ve::Material_SetVector(material, managed::StringNew(StandardAssets::kWaterWaveShiftProperty), Vector4{wrapped[0], wrapped[1], wrapped[2], wrapped[3]});
}

// ---- MeshBufferCache ----

MeshBufferCache* MeshBufferCache_New(ve::Mesh* mesh)
{
    // Native counterpart of constructing the object in managed code: it allocates the registered
    // class and runs the same constructor that is registered as ".ctor".
    auto* cache = static_cast<MeshBufferCache*>(managed::ObjectNew(managed::ClassOf<MeshBufferCache>()));
    MeshCacheCtor(cache, mesh);
    return cache;
}

// Edits made to the cached arrays are assigned to the mesh here. Vertices go first, since a mesh
// holds one normal per vertex.
void MeshBufferCache_WriteBack(MeshBufferCache* self)
{
    ve::RequireReceiver(self);
    ve::Mesh_set_vertices(self->mesh, self->vertices);
    ve::Mesh_set_normals(self->mesh, self->normals);
}

void DeclareWaterTileClasses(managed::Image* image)
{
    using namespace managed;
    // For runtime state: these fields are not saved with the scene and are found or rebuilt while
    // running.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* behaviour = ClassOf<ve::MonoBehaviour>();
    Class* cameraBool[] = {ClassOf<ve::Camera>(), GetCoreClass("System", "Boolean")};
    // Has to be built before the reflector's fields are declared, as renderedThisFrame takes it as
    // its type.
    g_TileRenderedMap = ClassInflate(GetCoreClass("System.Collections.Generic", "Dictionary`2"), cameraBool, 2);

    auto level = DeclareEnum<WaterQualityLevel>(image, "", "WaterQualityLevel");
    level.Constant("Low", WaterQualityLevel::Low, level.Get());
    level.Constant("Medium", WaterQualityLevel::Medium, level.Get());
    level.Constant("High", WaterQualityLevel::High, level.Get());

    // Classes first: they name each other.
    auto settings = DeclareClass<WaterMaterialSettings>(image, "", "WaterMaterialSettings", behaviour);
    auto reflector = DeclareClass<PlanarReflector>(image, "", "PlanarReflector", behaviour);
    auto relay = DeclareClass<WaterTileRelay>(image, "", "WaterTileRelay", behaviour);
    auto specular = DeclareClass<WaterSpecularLight>(image, "", "WaterSpecularLight", behaviour);
    auto toggle = DeclareClass<WaterDisplacementToggle>(image, "", "WaterDisplacementToggle", behaviour);
    auto marker = DeclareClass<WaterDisplacementMarker>(image, "", "WaterDisplacementMarker", behaviour);
    auto scroller = DeclareClass<WaterWaveScroller>(image, "", "WaterWaveScroller", behaviour);
    // Declared without the behaviour base: it is a plain object made through MeshBufferCache_New,
    // not a component.
    auto cache = DeclareClass<MeshBufferCache>(image, "", "MeshBufferCache");
    const AttributeArgument needsSettings[] = {AttributeArgument(settings.Get())};
    // These four belong on the object carrying the settings, which the attribute demands. The
    // relay is left out because it looks to its parent, and the scroller because it works from its
    // renderer's material.
    for (Class* klass : {reflector.Get(), specular.Get(), toggle.Get(), marker.Get()})
        ClassAddAttribute(klass, ve::RequireComponentClass(), needsSettings, 1);

    settings.Field("material", &WaterMaterialSettings::material);
    settings.FieldOf("quality", &WaterMaterialSettings::quality, TypeRef{level.Get()});
    settings.Field("softEdges", &WaterMaterialSettings::softEdges);
    settings.InstanceMethod<&SettingsCtor>(".ctor");
    // The engine finds callbacks such as Update by these registered names, private or not, so
    // changing a string here would silently stop the calls.
    settings.InstanceMethod<&WaterMaterialSettings_Update>("Update", kMethodPrivate);
    settings.InstanceMethod<&WaterMaterialSettings_OnTileRendered>("OnTileRendered");
    settings.InstanceMethod<&WaterMaterialSettings_ApplyQualitySettings>("ApplyQualitySettings", kMethodPrivate);

    reflector.Field("cullMask", &PlanarReflector::cullMask);
    reflector.Field("mirrorSkybox", &PlanarReflector::mirrorSkybox);
    reflector.Field("backdropColor", &PlanarReflector::backdropColor);
    reflector.Field("textureProperty", &PlanarReflector::textureProperty);
    reflector.Field("clipOffset", &PlanarReflector::clipOffset);
    reflector.Field("lastCameraPosition", &PlanarReflector::lastCameraPosition, kState);
    reflector.Field("reflectionCamera", &PlanarReflector::reflectionCamera, kState);
    reflector.Field("material", &PlanarReflector::material, kState);
    reflector.FieldOf("renderedThisFrame", &PlanarReflector::renderedThisFrame, TypeRef{g_TileRenderedMap}, kState);
    reflector.InstanceMethod<&ReflectorCtor>(".ctor");
    reflector.InstanceMethod<&PlanarReflector_Start>("Start", kMethodPrivate);
    reflector.InstanceMethod<&PlanarReflector_OnEnable>("OnEnable", kMethodPrivate);
    reflector.InstanceMethod<&PlanarReflector_OnDisable>("OnDisable", kMethodPrivate);
    reflector.InstanceMethod<&PlanarReflector_LateUpdate>("LateUpdate", kMethodPrivate);
    reflector.InstanceMethod<&PlanarReflector_OnTileRendered>("OnTileRendered");
    reflector.InstanceMethod<&PlanarReflector_RenderForCamera>("RenderForCamera", kMethodPrivate);
    reflector.InstanceMethod<&PlanarReflector_MakeReflectionCamera>("MakeReflectionCamera", kMethodPrivate);
    reflector.InstanceMethod<&PlanarReflector_MakeReflectionTexture>("MakeReflectionTexture", kMethodPrivate);
    reflector.InstanceMethod<&PlanarReflector_ApplyCameraDefaults>("ApplyCameraDefaults", kMethodPrivate);
    reflector.InstanceMethod<&PlanarReflector_ResetCameraState>("ResetCameraState", kMethodPrivate);
    reflector.InstanceMethod<&PlanarReflector_RenderReflection>("RenderReflection", kMethodPrivate);
    // Registered with Method rather than InstanceMethod because this function and SignOrZero take
    // no receiver.
    reflector.Method<&PlanarReflector_ObliqueProjection>("ObliqueProjection", kMethodPrivate);
    reflector.Method<&PlanarReflector_SignOrZero>("SignOrZero", kMethodPrivate);

    // Both references are declared without kState, so they can be assigned in the scene;
    // FindParentComponents respects such values.
    relay.Field("reflector", &WaterTileRelay::reflector);
    relay.Field("settings", &WaterTileRelay::settings);
    relay.InstanceMethod<&WaterTileRelay_Start>("Start", kMethodPrivate);
    relay.InstanceMethod<&WaterTileRelay_FindParentComponents>("FindParentComponents", kMethodPrivate);
    relay.InstanceMethod<&WaterTileRelay_OnWillRenderObject>("OnWillRenderObject", kMethodPrivate);

    specular.Field("lightSource", &WaterSpecularLight::lightSource);
    // Looked up on the same object at run time, so unlike lightSource it is kept as private state.
    specular.Field("settings", &WaterSpecularLight::settings, kState);
    specular.InstanceMethod<&WaterSpecularLight_Start>("Start", kMethodPrivate);
    specular.InstanceMethod<&WaterSpecularLight_Update>("Update", kMethodPrivate);

    toggle.InstanceMethod<&WaterDisplacementToggle_Awake>("Awake", kMethodPrivate);
    toggle.InstanceMethod<&WaterDisplacementToggle_OnEnable>("OnEnable", kMethodPrivate);
    toggle.InstanceMethod<&WaterDisplacementToggle_OnDisable>("OnDisable", kMethodPrivate);

    scroller.InstanceMethod<&WaterWaveScroller_Update>("Update", kMethodPrivate);

    Class* vectors = ArrayClassOf(ClassOf<Vector3>(), 1);
    cache.Field("mesh", &MeshBufferCache::mesh);
    cache.FieldOf("vertices", &MeshBufferCache::vertices, TypeRef{vectors});
    cache.FieldOf("normals", &MeshBufferCache::normals, TypeRef{vectors});
    cache.InstanceMethod<&MeshCacheCtor>(".ctor");
    cache.InstanceMethod<&MeshBufferCache_WriteBack>("WriteBack");
}
