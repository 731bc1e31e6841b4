#pragma once
// The water sample of --water: the first scene's camera at (0, 6, -6) looking at the origin (45
// degrees above the water), "Water" (the mesh "WaterPlane", facing up along its object's up axis,
// 10 x 10 at y = 0, on the built-in layer 4 "Water") drawn with "Sample/Water" and carrying the
// standard assets' WaterSurface, and "Cube", the unit cube centred at (0, 1.5, 0) drawn red with
// "Sample/UnlitColor", in place of the sample's "Quad". --water plain writes the same scene with the surface's requested mode at its
// simple mode.
//
// "Sample/Water" declares its best mode with the "WaterQuality" tag ("Full") and has one variant for
// each of the global keywords "VELTO_WATER_PLAIN" (the water's own colour "_Color"),
// "VELTO_WATER_MIRROR" ("_MirrorTex" over it) and "VELTO_WATER_FULL" ("_MirrorTex" over "_Color"
// mixed with "_BelowTex"). Both textures are sampled at the fragment's projected screen position,
// moved a little by waves that scroll with "_WaveShift" scaled by "_WaveScales4" (the surface
// writes both from "_WaveSpeeds" and "_WaveScale").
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

    // The WaterSurface script, kept by "globalgamemanagers.assets".
    inline constexpr int64_t kWaterSurfaceScriptLocalID = 45;
    // The sample's assets in the first scene's shared assets.
    inline constexpr int64_t kWaterShaderLocalID = 190;
    inline constexpr int64_t kWaterMaterialLocalID = 191;
    inline constexpr int64_t kUnlitColorShaderLocalID = 192;
    inline constexpr int64_t kWaterCubeMaterialLocalID = 193;
    inline constexpr int64_t kWaterCubeMeshLocalID = 194;
    inline constexpr int64_t kWaterPlaneMeshLocalID = 195;

    // The water's own colour and the cube's (linear, 0..1).
    inline constexpr float kWaterColour[3] = {0.1f, 0.3f, 0.5f};
    inline constexpr float kWaterCubeColour[3] = {1.0f, 0.0f, 0.0f};
    // Where the cube stands; the camera is the shadow sample's (kShadowCameraPosition).
    inline constexpr float kWaterCubeCentre[3] = {0.0f, 1.5f, 0.0f};
    // How far the mirror shows over the water's own colour (and over the view below).
    inline constexpr float kWaterMirrorWeight = 0.75f;

    ShaderAssetDescription MakeWaterShaderDescription();
    // "Sample/UnlitColor": one forward base pass drawing "_Color".
    ShaderAssetDescription MakeUnlitColorShaderDescription();

    struct WaterSample
    {
        Object* script = nullptr;  // the WaterSurface script asset (a MonoScript)
        Shader* waterShader = nullptr;  // stand for the shaders written from their descriptions
        Shader* cubeShader = nullptr;
        Material* waterMaterial = nullptr;
        Material* cubeMaterial = nullptr;
        Mesh* cube = nullptr;
        Mesh* plane = nullptr;
    };
    // The WaterSurface script asset ("Assembly-CSharp.dll", global namespace).
    [[nodiscard]] bool MakeWaterScript(const std::function<Object*(const TypeRecord*)>& make, WaterSample& sample, std::string& error);
    // The water and the cube in the scene from the given local id on, the shaders, materials and mesh
    // mapped into the shared assets. The script's class must be loaded (its asset reloaded): the
    // surface's requested mode is set on its instance (plain: the simple mode).
    [[nodiscard]] bool AddWaterSampleObjects(const std::function<Object*(const TypeRecord*)>& make, bool plain,
                                             serializedwriter::SerializedFileWriter& level, int32_t levelShared, int64_t& localID,
                                             WaterSample& sample, std::string& error);
    // The shaders, materials and meshes into the shared assets and their preload list.
    void AddWaterSampleAssets(const WaterSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload, const TypeTree& shaderTree);
}
