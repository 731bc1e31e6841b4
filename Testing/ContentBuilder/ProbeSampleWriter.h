#pragma once
// The probe sample of --probes: a quad lit by light probes alone and a quad lit by a lightmap alone.
// "ProbeLit" stands at kProbeLitQuadPosition inside one tetrahedron of four light probes, two at
// z = -1 lit (200, 0, 0) and two at z = +1 lit (0, 0, 200), with the tetrahedron's four hull cells
// and the probes' hull rays; "Sample/ProbeLit" draws white times the spherical harmonics the render
// loop hands it ("velto_SHAr" to "velto_SHC"), so its centre, at the tetrahedron's centroid, reads the
// even blend (100, 0, 100). "Lightmapped" stands at kLightmappedQuadPosition with lightmap 0 at
// scale-offset (1, 1, 0, 0); "Sample/Lightmapped" draws its lightmap texture ("velto_Lightmap") at
// uv1, and lightmap 0 is a constant (64, 192, 64) texture. The scene's LightmapSettings hold the
// lightmap (non-directional) and the light probes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class LightmapSettings;
class Material;
class Mesh;
class Object;
class PreloadData;
class Texture2D;
class TypeTree;
struct TypeRecord;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    struct ShaderAssetDescription;

    // The probe sample's assets in the first scene's shared assets.
    inline constexpr int64_t kProbeLitShaderLocalID = 170;
    inline constexpr int64_t kLightmappedShaderLocalID = 171;
    inline constexpr int64_t kProbeLitMaterialLocalID = 172;
    inline constexpr int64_t kLightmappedMaterialLocalID = 173;
    inline constexpr int64_t kLightmappedQuadMeshLocalID = 174;
    inline constexpr int64_t kProbeSampleLightmapLocalID = 175;
    inline constexpr int64_t kProbeSampleLightProbesLocalID = 176;

    // Where the two quads stand (the sample's quad mesh at kProbeSampleQuadScale), in front of the
    // sample's camera five units back looking along +Z.
    inline constexpr float kProbeLitQuadPosition[3] = {0.0f, 1.25f, 0.0f};
    inline constexpr float kLightmappedQuadPosition[3] = {0.0f, -1.25f, 0.0f};
    inline constexpr float kProbeSampleQuadScale = 0.8f;
    // The sample's camera, unrotated.
    inline constexpr float kProbeSampleCameraPosition[3] = {0.0f, 0.0f, -5.0f};

    // "Sample/ProbeLit": white times the spherical harmonics at the surface's normal.
    ShaderAssetDescription MakeProbeLitShaderDescription();
    // "Sample/Lightmapped": "velto_Lightmap" at uv1 through "velto_LightmapST".
    ShaderAssetDescription MakeLightmappedShaderDescription();

    struct ProbeSample
    {
        Object* probeLitShader = nullptr;  // stand for the shaders written from their descriptions
        Object* lightmappedShader = nullptr;
        Material* probeLitMaterial = nullptr;
        Material* lightmappedMaterial = nullptr;
        Mesh* lightmappedQuad = nullptr;  // the sample's quad with uv1 = uv0
        Texture2D* lightmap = nullptr;
        Object* lightProbes = nullptr;  // stands for the probes written as raw data
        LightmapSettings* lightmapSettings = nullptr;
        std::shared_ptr<TypeTree> lightProbesTree;  // the probes' stored layout, kept until the file is built
    };
    // Adds the two quads and the scene's LightmapSettings to the scene from the given local id on;
    // false with the reason in error.
    [[nodiscard]] bool AddProbeSampleObjects(const std::function<Object*(const TypeRecord*)>& make, int32_t quadMeshID,
                                             serializedwriter::SerializedFileWriter& level, int32_t levelShared, int64_t& localID, ProbeSample& sample,
                                             std::string& error);
    // The shaders, materials, mesh, lightmap and light probes into the shared assets and their
    // preload list.
    void AddProbeSampleAssets(const ProbeSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload, const TypeTree& shaderTree);
}
