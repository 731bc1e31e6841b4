/*
 * Connects lower layers to the player's shader, mesh and screen code through records of function
 * pointers. The installer copies each layer's current record, overwrites some of its entries and
 * installs the copy, so a layer sees the new functions only after its install call. The small
 * functions ahead of it are the camera and animation entries; they turn a missing object or an
 * index out of range into 0 or false.
 */
#include "Runtime/Misc/PlayerStartup/PlayerStartup.h"

#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Misc/Assets/AssetsServices.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // The camera's questions about shaders, answered from their runtime shaders (a shader without one
    // answers as having no subshader).
    int ActiveSubShaderIndex(const Shader& shader) { return shader.GetActiveSubShaderIndex(); }
    int SubShaderCount(const Shader& shader)
    {
        const Prism::RuntimeShader* runtime = shader.GetRuntimeShader();
        return runtime != nullptr ? runtime->GetSubShaderCount() : 0;
    }
    // The index is checked against the subshader count before use: with two subshaders, 0 and 1
    // reach GetTag, while -1 and 2 give 0, the same answer as for no runtime shader.
    int32_t SubShaderTag(const Shader& shader, int subShader, int32_t tagName)
    {
        const Prism::RuntimeShader* runtime = shader.GetRuntimeShader();
        if (runtime == nullptr || subShader < 0 || subShader >= runtime->GetSubShaderCount())
            return 0;
        return runtime->GetSubShader(subShader).GetTag(tagName);
    }
    // The pass index counts within the active subshader, not across the whole shader.
    bool PassRequiresSoftVegetation(const Shader& shader, int passIndex)
    {
        const Prism::RuntimeShader* runtime = shader.GetRuntimeShader();
        // The count is tested first because the active subshader is fetched next, and an empty
        // shader has none to give.
        if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
            return false;
        const Prism::SubShader& sub = runtime->GetActiveSubShader();
        if (passIndex < 0 || passIndex >= sub.GetPassCount())
            return false;
        return (sub.GetPass(passIndex)->m_LightingFlags & Prism::kPassLightingSoftVegetation) != 0;
    }

    // The avatar binding of an optimized hierarchy places an exposed bone by the root bone of the mesh
    // its skinned mesh renderer draws.
    uint32_t SkinnedRootBoneNameHash(GameObject& gameObject)
    {
        // An object with no skinned renderer, or a renderer with no mesh, gives the hash 0.
        const SkinnedMeshRenderer* renderer = gameObject.QueryComponent<SkinnedMeshRenderer>();
        const Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
        return mesh != nullptr ? mesh->GetRootBoneNameHash() : 0;
    }
}

void InstallPlayerStartupLayer()
{
    // Starting from the installed record keeps the entries that are not assigned here; a blank
    // record would drop them.
    CameraServices camera = GetCameraServices();
    camera.getActiveSubShaderIndex = &ActiveSubShaderIndex;
    camera.getSubShaderCount = &SubShaderCount;
    camera.getSubShaderTag = &SubShaderTag;
    camera.passRequiresSoftVegetation = &PassRequiresSoftVegetation;
    InstallCameraServices(camera);

    AnimationServices animation = GetAnimationServices();
    animation.rootBoneNameHash = &SkinnedRootBoneNameHash;
    InstallAnimationServices(animation);

    SettingsServices settings = GetSettingsServices();
    MonoServices mono = GetMonoServices();
    AssetsServices assets = GetAssetsServices();
    // This one copy passes through both fill functions, so it must be installed after the second,
    // or the cursor entries would be lost.
    PlayerServices player = GetPlayerServices();
    FillPlayerStartupLayer(settings, mono, assets, player);
    PlayerLoopServices loop = GetPlayerLoopServices();
    ExportSystemServices exports = GetExportSystemServices();
    FillScreenAndFrameServices(loop, player, exports);
    InstallPlayerLoopServices(loop);
    InstallExportSystemServices(exports);
    InstallSettingsServices(settings);
    InstallMonoServices(mono);
    InstallAssetsServices(assets);
    InstallPlayerServices(player);
}

namespace
{
    // Passes the installer by address; nothing else in this file calls it.
    LayerRegistration s_PlayerStartupLayer({"VeltoPlayerStartup", &InstallPlayerStartupLayer, nullptr, nullptr});
}
