#pragma once
// What the shadow map tests share: a shader whose one pass is a shadow caster pass running the given
// program text, read the way a loaded shader is, and caster records over a hand-built node queue.
#include <string>
#include <vector>

#include "Runtime/Camera/RenderLoops/ShadowMapJobs.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

namespace shadow_map_tests
{
    // One subshader with one "SHADOWCASTER" pass without culling; the programs are read for the
    // device current when the shader is built.
    inline Shader* BuildShadowCasterShader(const std::string& programText)
    {
        contentbuilder::ShaderAssetDescription description;
        description.name = "Test/ShadowCaster";
        contentbuilder::ShaderSubShaderDescription subShader;
        contentbuilder::ShaderPassDescription pass;
        pass.tags = {{"LIGHTMODE", "SHADOWCASTER"}};
        pass.culling = 0.0f;
        contentbuilder::ShaderVariantDescription variant;
        variant.programText = programText;
        pass.variants = {variant};
        subShader.passes.push_back(pass);
        description.subShaders.push_back(subShader);
        return contentbuilder::CreateShaderObject(description);
    }

    // A caster for node nodeIndex of the header's queue drawing subset 0 of the material with the shader.
    inline void AddCaster(ShadowMapJobHeader& header, int nodeIndex, Shader* shader, SharedMaterialData* material, uint32_t passMask)
    {
        CasterMaterialRecord record;
        record.shader = shader;
        record.material = material;
        CasterNodeRecord caster;
        caster.bounds = &header.casterQueue.GetNode(nodeIndex).worldBounds;
        caster.nodeIndex = uint32_t(nodeIndex);
        caster.firstMaterial = uint32_t(header.casterMaterials.size());
        caster.endMaterial = caster.firstMaterial + 1;
        caster.passMask = passMask;
        header.casterMaterials.push_back(record);
        header.casterNodes.push_back(caster);
    }
}
