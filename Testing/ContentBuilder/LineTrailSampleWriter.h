#pragma once
// The line, trail and projector sample added to the first scene of a sample bundle: "Line" (world
// space, (-1.2, 1.8, 0) to (1.2, 1.8, 0), width 0.2, red to blue), "Trail" (time 5, width 0.2, yellow,
// starting at (-1.2, -1.8, 0)), both drawn with "Sample/VertexColor", and "Projector" (orthographic,
// size 0.4, one unit in front of the quad looking along +Z) whose material halves the colour beneath
// it ("Sample/ProjectorHalve", a multiplicative blend). The shaders and materials go into the first
// scene's shared assets.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GameObject;
class Material;
class MonoBehaviour;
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

    // "Sample/VertexColor": the mesh's vertex colours, unlit, no culling.
    ShaderAssetDescription MakeVertexColorShaderDescription();
    // "Sample/ProjectorHalve": where "velto_Projector" maps the receiver inside 0..1, the colour
    // beneath is halved (destination colour times 0.5); elsewhere it is kept. No depth writes.
    ShaderAssetDescription MakeProjectorHalveShaderDescription();

    // Their places in the first scene's shared assets.
    inline constexpr int64_t kVertexColorShaderLocalID = 120;
    inline constexpr int64_t kLineMaterialLocalID = 121;
    inline constexpr int64_t kTrailMaterialLocalID = 122;
    inline constexpr int64_t kProjectorHalveShaderLocalID = 123;
    inline constexpr int64_t kProjectorMaterialLocalID = 124;

    typedef std::function<Object*(const TypeRecord*)> MakeBuiltObject;

    struct LineTrailSample
    {
        Shader* vertexColorShader = nullptr;     // stand-ins for the shaders written from descriptions
        Shader* projectorShader = nullptr;
        Material* lineMaterial = nullptr;
        Material* trailMaterial = nullptr;
        Material* projectorMaterial = nullptr;
    };

    // Makes the three game objects (the behaviour, when given, goes on "Trail") and adds them with
    // their components to the scene from localID on; the materials are referenced in the shared
    // assets file levelShared. False with the reason when a class is missing.
    [[nodiscard]] bool AddLineTrailSampleObjects(const MakeBuiltObject& make, MonoBehaviour* trailBehaviour, serializedwriter::SerializedFileWriter& level,
                                                 int32_t levelShared, int64_t& localID, LineTrailSample& sample, std::string& error);
    // Writes the shaders and materials into the shared assets and lists them for preloading.
    void AddLineTrailSampleAssets(const LineTrailSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload,
                                  const TypeTree& shaderTree);
}
