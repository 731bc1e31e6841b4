#pragma once
// The sky sample of --sky and the sky data every bundle carries. Every bundle's default resources
// hold the three cube-map shaders the cube-map rendering finds by name ("Hidden/CubeBlend",
// "Hidden/CubeCopy", "Hidden/CubeBlur"). The sky sample's camera clears with the skybox: the render
// settings' sky material draws "Sample/SixSidedSky", one colour per face of the sky box
// (kSkyFaceColours); its default reflection is the custom cube map "SampleReflection" of six face
// colours (kSampleReflectionColours) at intensity 1, and the sample's "Quad" is drawn with
// "Sample/Reflective", which reads "velto_SpecCube0" along the view ray reflected off the surface.
#include <cstdint>
#include <functional>
#include <string>

class Camera;
class Cubemap;
class Material;
class MeshRenderer;
class Object;
class PreloadData;
class RenderSettings;
class TypeTree;
struct TypeRecord;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    struct ShaderAssetDescription;

    // The cube-map shaders in every bundle's default resources, named in the shader name table.
    inline constexpr const char* kCubeBlendShaderName = "Hidden/CubeBlend";
    inline constexpr const char* kCubeCopyShaderName = "Hidden/CubeCopy";
    inline constexpr const char* kCubeBlurShaderName = "Hidden/CubeBlur";
    inline constexpr int64_t kCubeBlendShaderLocalID = 75;
    inline constexpr int64_t kCubeCopyShaderLocalID = 76;
    inline constexpr int64_t kCubeBlurShaderLocalID = 77;

    // The sky sample's assets in the first scene's shared assets.
    inline constexpr int64_t kSixSidedSkyShaderLocalID = 180;
    inline constexpr int64_t kSkyMaterialLocalID = 181;
    inline constexpr int64_t kReflectiveShaderLocalID = 182;
    inline constexpr int64_t kReflectiveMaterialLocalID = 183;
    inline constexpr int64_t kSampleReflectionLocalID = 184;

    // The sky's colours in the sky box's face order: +Z, -Z, +X, -X, +Y, -Y (bytes).
    inline constexpr uint8_t kSkyFaceColours[6][3] = {{200, 60, 40}, {40, 200, 60}, {60, 40, 200}, {200, 200, 40}, {200, 40, 200}, {40, 200, 200}};
    // The reflection cube's colours in the cube's face order: +X, -X, +Y, -Y, +Z, -Z (bytes).
    inline constexpr uint8_t kSampleReflectionColours[6][3] = {{250, 120, 20}, {20, 250, 120}, {120, 20, 250},
                                                               {250, 250, 120}, {120, 250, 250}, {30, 170, 90}};
    inline constexpr int kSampleReflectionSize = 4;
    // The sample's camera, unrotated, looking along +Z at the quad about the origin.
    inline constexpr float kSkySampleCameraPosition[3] = {0.0f, 0.0f, -5.0f};

    // "Hidden/CubeCopy": level "_Level" of the cube "_MainTex" along the face quad's direction
    // coordinates (texture coordinate 0, xyz). "Hidden/CubeBlur": seven taps of "_MainTex" at "_Level"
    // spread across the direction by "_Radius" x "_Texel" x "_Scale". "Hidden/CubeBlend": "_TexA"
    // and "_TexB" at "_Level" mixed by "_value". Each one pass without depth test, depth writes or
    // culling.
    ShaderAssetDescription MakeCubeCopyShaderDescription();
    ShaderAssetDescription MakeCubeBlurShaderDescription();
    ShaderAssetDescription MakeCubeBlendShaderDescription();

    // "Sample/SixSidedSky": six unlit passes, pass i drawing sky box face i in kSkyFaceColours[i],
    // without depth writes or culling.
    ShaderAssetDescription MakeSixSidedSkyShaderDescription();
    // A sky box's shader of the name: one background sub-shader of the six face passes ("FACE0" to
    // "FACE5", always drawn, behind everything and seen from inside the box), each the face's program
    // over the object-to-world and view-projection matrices.
    ShaderAssetDescription MakeSkyBoxShaderDescription(const char* name, const std::function<std::string(int face)>& faceProgram);
    // "Sample/Reflective": a forward base pass drawing "velto_SpecCube0" along the view ray from
    // "_WorldSpaceCameraPos" reflected about the surface's normal, alpha 1.
    ShaderAssetDescription MakeReflectiveShaderDescription();

    struct SkySample
    {
        Object* skyShader = nullptr;  // stand for the shaders written from their descriptions
        Object* reflectiveShader = nullptr;
        Material* skyMaterial = nullptr;
        Material* reflectiveMaterial = nullptr;
        Cubemap* reflection = nullptr;
    };
    // Makes the sky sample's materials and cube map, mapped into the first scene's shared assets;
    // false with the reason in error.
    [[nodiscard]] bool MakeSkySample(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level,
                                     int32_t levelShared, SkySample& sample, std::string& error);
    // The camera clears with the skybox, the render settings draw the sample's sky and reflect its
    // cube map (custom mode 1, intensity 1), and the quad's renderer draws the reflective material.
    void ConfigureSkySampleScene(const SkySample& sample, Camera* camera, RenderSettings& settings, MeshRenderer& quadRenderer);
    // The shaders, materials and cube map into the shared assets and their preload list.
    void AddSkySampleAssets(const SkySample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload, const TypeTree& shaderTree);
}
