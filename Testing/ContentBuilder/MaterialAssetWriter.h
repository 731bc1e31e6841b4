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
}
