#pragma once
// Writes material assets from a short description: the stored layout of a material (its name, the
// shader reference, keywords, flags, queue, tag overrides, disabled passes and the saved values)
// written through the engine's transfers, with the type tree of that layout. The saved values are
// written as listed (so a description can repeat a name), with plain string keys or, for an older
// property sheet version, "FastPropertyName" records.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ComputeShader;
class Material;
class TypeTree;

namespace contentbuilder
{
    struct MaterialTexEnvDescription
    {
        int32_t textureInstanceID = 0;
        float scale[2] = {1, 1};
        float offset[2] = {0, 0};
    };

    struct MaterialAssetDescription
    {
        std::string name;
        int32_t shaderInstanceID = 0;  // written with path id 0, as outside a serialized file
        std::string keywords;          // space separated
        uint32_t lightmapFlags = 4;
        bool enableInstancingVariants = false;
        bool doubleSidedGI = false;
        int32_t customRenderQueue = -1;
        std::vector<std::pair<std::string, std::string>> tags;
        std::vector<std::string> disabledPasses;
        bool writeDisabledPasses = true;  // false: the layout has no "disabledShaderPasses"
        int32_t propertySheetVersion = 3; // 2 or less: keys are "FastPropertyName" records
        std::vector<std::pair<std::string, MaterialTexEnvDescription>> textures;
        std::vector<std::pair<std::string, float>> floats;
        std::vector<std::pair<std::string, std::array<float, 4>>> colors;
    };

    // The streamed bytes of the described material.
    std::vector<uint8_t> WriteMaterialObjectData(const MaterialAssetDescription& description);
    // The type tree of the described layout.
    void GenerateMaterialTypeTree(const MaterialAssetDescription& description, TypeTree& tree);
    // The streamed bytes of a material object, written by the material's own transfer.
    std::vector<uint8_t> WriteMaterialObject(Material& material);

    // Compute shaders: per variant (renderer and level) its kernels, each a program text with its
    // output buffers (name and binding) and the textures it samples (name and texture unit, the
    // program's own layout binding). A Metal kernel (renderer 16) is its source with the threadgroup
    // size appended as three little-endian words; its values lie in a constant buffer (the name, its
    // buffer index and each 4-float vector's name and byte offset), where OpenGL ES programs take
    // them as loose uniforms. A Metal texture slot's sampler half (its high 16 bits) is -1 for a
    // texture the kernel only reads by texel.
    struct ComputeKernelDescription
    {
        std::string name;
        std::string source;
        std::vector<std::pair<std::string, int32_t>> outBuffers;
        std::vector<std::pair<std::string, int32_t>> textures;
        uint32_t threadGroupSize[3] = {4, 1, 1};
        std::string constantBuffer;
        int32_t constantBufferIndex = 0;
        std::vector<std::pair<std::string, int32_t>> vectors;
    };
    inline constexpr int32_t kComputeMetalRenderer = 16;
    struct ComputeVariantDescription
    {
        int32_t renderer = 11;
        int32_t level = 3;
        std::vector<ComputeKernelDescription> kernels;
    };
    // The stored code of a kernel of a variant for the renderer.
    std::vector<uint8_t> ComputeKernelCode(int32_t renderer, const ComputeKernelDescription& kernel);
    // Fills the shader's stored variants from the description.
    void FillComputeShader(ComputeShader& shader, const std::vector<ComputeVariantDescription>& variants);
    // The streamed bytes of such a compute shader, written by its own transfer (the object model must
    // be started).
    std::vector<uint8_t> WriteComputeShaderObjectData(const std::string& name, const std::vector<ComputeVariantDescription>& variants);
    // "CSMain" writing element i of "_Result" (binding 0) as 3 i + 1 with ES 3.10 programs at level 3
    // and as 3 i + 7 at level 1, and "CSCounter" whose only output is "_counterBuf".
    std::vector<ComputeVariantDescription> MakeBufferFillComputeVariants();
}
