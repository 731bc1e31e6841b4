#pragma once
// The shadow sample of --shadows and the shadow data every bundle carries: the cube mesh, the
// shadow caster pass the sample shaders draw their casters with, "Sample/ShadowLit" (lit by the main
// directional light, with the variant reading the screen-space shadow texture), and the built-in
// screen-space shadows shader that collects a directional light's shadow map into that texture
// (its passes tagged "ShadowmapFilter", named by the graphics settings' m_ScreenSpaceShadows).
#include <cstdint>
#include <functional>
#include <string>

class Material;
class Mesh;
class Object;
class PreloadData;
class Shader;
class TypeTree;
struct TypeRecord;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    struct ShaderAssetDescription;
    struct ShaderPassDescription;

    // The screen-space shadows shader in the default resources, named in the shader name table.
    inline constexpr const char* kScreenSpaceShadowsShaderName = "Hidden/Internal-ScreenSpaceShadows";
    inline constexpr int64_t kScreenSpaceShadowsShaderLocalID = 74;
    // The shadow sample's assets in the first scene's shared assets.
    inline constexpr int64_t kShadowLitShaderLocalID = 160;
    inline constexpr int64_t kShadowMaterialLocalID = 161;
    inline constexpr int64_t kCubeMeshLocalID = 162;

    // "Cube": a unit cube about the origin, four vertices per face with the face's normal and uv0
    // over the face, two triangles per face wound to face outwards, 16-bit indices, readable.
    void BuildCubeMesh(Mesh& cube);

    // A "SHADOWCASTER" pass: the mesh's depth as the light sees it, pushed away from the light by
    // "velto_LightShadowBias" (x in clip depth, z along the normal; y 1 holds casters before the
    // near plane of a directional light's map).
    ShaderPassDescription MakeShadowCasterPass();

    // "Sample/ShadowLit": "_Color" lit by the main directional light ("_LightColor0" times the
    // normal's cosine to "_WorldSpaceLightPos0") plus the ambient spherical harmonics; its
    // SHADOWS_SCREEN variant scales the light by the screen-space shadow texture "_ShadowMapTexture"
    // at the fragment; its DYNAMICLIGHTMAP_ON variant adds the realtime GI lightmap
    // "velto_DynamicLightmap" at the second UV set (by "velto_DynamicLightmapST"; RGBM decoded by
    // "velto_DynamicLightmap_HDR" when its x is positive, else as sampled); the shadow caster pass
    // and the GI meta pass (GIMetaShaderWriter.h).
    ShaderAssetDescription MakeShadowLitShaderDescription();

    // The screen-space shadows shader: four passes tagged "ShadowmapFilter" ("HardShadow",
    // "HardShadow_FORCE_INV_PROJECTION_IN_PS", "PCF_SOFT", "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS"),
    // each reconstructing the world position of every pixel from "_CameraDepthTexture" (along the
    // far-plane corner ray of texture coordinate 1, or through "velto_CameraInvProjection" in the
    // inverse-projection passes), choosing its cascade (by view depth, by split sphere with
    // SHADOWS_SPLIT_SPHERES, the first with SHADOWS_SINGLE_CASCADE), comparing against
    // "_ShadowMapTexture" (one tap, or nine in the soft passes) and writing the light's attenuation:
    // 1 - "_LightShadowData".x in full shadow, faded to 1 towards the shadow distance.
    ShaderAssetDescription MakeScreenSpaceShadowsShaderDescription();

    // "Sample/ShadowLocalLit": "_Color" under the ambient spherical harmonics in its "FORWARDBASE"
    // pass, and in its additive "FORWARDADD" pass lit by a point (POINT) or spot (SPOT) light by the
    // cosine of the normal to "_WorldSpaceLightPos0" alone (no falloff, no cone). Its shadowed
    // variants read the light's map "_ShadowMapTexture": SHADOWS_DEPTH the spot light's depth map
    // through "velto_WorldToShadow0" (texels outside the map lit), SHADOWS_CUBE the point light's cube
    // of depths along the direction from "_LightPositionRange", comparing the face depth of the
    // fragment's distance (through "_LightProjectionParams") pulled towards the light by its w; the
    // shadow caster pass.
    ShaderAssetDescription MakeShadowLocalLitShaderDescription();

    // The shadow sample's objects: "Floor", the sample's "Quad" mesh lying face up at y = 0 scaled
    // to 10 x 10, and "Cube", the unit cube centred at (0, 1.5, 0), both drawn white with
    // "ShadowMaterial" ("Sample/ShadowLit"); their shader and material are made here.
    // With localLights (--shadows local) the sun is dark and casts nothing; a red point light and a
    // green spot light, both with hard shadows at full strength, light the floor and the cube from
    // either side, and the material's shader is "Sample/ShadowLocalLit".
    struct ShadowSample
    {
        Shader* shader = nullptr;  // stands for the shader written from its description
        Material* material = nullptr;
        Mesh* cube = nullptr;
        bool localLights = false;
    };
    // The local lights: the point light at (-3, 3, 0) with range 10, the spot light at (3, 3, 0)
    // pointing along (-1, -1, 0) normalised, 100 degrees wide, range 12.
    inline constexpr float kShadowPointLightPosition[3] = {-3.0f, 3.0f, 0.0f};
    inline constexpr float kShadowPointLightRange = 10.0f;
    inline constexpr float kShadowSpotLightPosition[3] = {3.0f, 3.0f, 0.0f};
    inline constexpr float kShadowSpotLightDirection[3] = {-1.0f, -1.0f, 0.0f};
    inline constexpr float kShadowSpotLightAngle = 100.0f;
    inline constexpr float kShadowSpotLightRange = 12.0f;
    // The cube's box (centre and half size) and the floor's half size, as the scene places them.
    inline constexpr float kShadowCubeCenter[3] = {0.0f, 1.5f, 0.0f};
    inline constexpr float kShadowCubeHalfSize = 0.5f;
    inline constexpr float kShadowFloorHalfSize = 5.0f;
    // The camera and the light of the shadow sample: the camera at (0, 6, -6) looking at the origin,
    // the directional light shining along (1, -1, 0) normalised.
    inline constexpr float kShadowCameraPosition[3] = {0.0f, 6.0f, -6.0f};
    [[nodiscard]] bool ShadowCameraRotation(float out[4]);
    [[nodiscard]] bool ShadowLightRotation(float out[4]);
    // Adds the floor and the cube (and, with localLights, the two lights) to the scene from the given
    // local id on; false with the reason in error.
    [[nodiscard]] bool AddShadowSampleObjects(const std::function<Object*(const TypeRecord*)>& make, int32_t quadMeshID,
                                              serializedwriter::SerializedFileWriter& level, int32_t levelShared, int64_t& localID,
                                              ShadowSample& sample, std::string& error);
    // The shader, material and cube mesh into the shared assets and their preload list.
    void AddShadowSampleAssets(const ShadowSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload,
                               const TypeTree& shaderTree);
}
