#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersLayer.h"

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/MeshBatching.h"
#include "Runtime/Graphics/Mesh/Renderers/LODGroup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/LODGroupManager.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderingData.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Shaders/Material/MaterialsServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    void RemoveCameraFromLODCaches(int32_t cameraInstanceID)
    {
        dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
        GetLODGroupManagers(managers);
        for (LODGroupManager* manager : managers)
            if (manager != nullptr)
                manager->RemoveCameraLODData(cameraInstanceID);
    }

    bool RendererLODGroup(const Renderer& renderer, uint32_t& groupIndex, uint8_t& lodMask)
    {
        const LODGroup* group = renderer.GetLODGroup();
        if (group == nullptr)
            return false;
        group->GetRendererLODMask(renderer, groupIndex, lodMask);
        return true;
    }

    void RemoveRendererFromLODGroup(Renderer& renderer)
    {
        if (LODGroup* group = renderer.GetLODGroup())
            group->RemoveRenderer(renderer);
    }

    bool MeshDrawBuffersOf(Mesh& mesh, uint32_t channels, const MeshDrawBuffers* extraStreams, MeshDrawSetup& out)
    {
        MeshDrawBuffers buffers;
        if (!mesh.GetMeshBuffers(buffers, channels))
            return false;
        // Streams handed in by the caller go behind the mesh's own while slots remain.
        if (extraStreams != nullptr)
            for (int i = 0; i < extraStreams->streamCount && buffers.streamCount < kMaxVertexStreams; ++i)
                buffers.streams[buffers.streamCount++] = extraStreams->streams[i];
        out.indexBuffer = buffers.indexBuffer;
        out.streamCount = buffers.streamCount;
        for (int i = 0; i < kMaxVertexStreams; ++i)
            out.streams[i] = buffers.streams[i];
        out.declaration = buffers.vertexDeclaration;
        return true;
    }

    bool MeshNodeDrawBuffers(void* nodeData, uint32_t channels, int materialIndex, MeshDrawSetup& out, DrawBuffersRange& range)
    {
        const MeshRenderingData* data = static_cast<const MeshRenderingData*>(nodeData);
        MeshDrawBuffers buffers;
        if (data == nullptr || !data->GetDrawBuffers(channels, materialIndex, buffers, range))
            return false;
        out.indexBuffer = buffers.indexBuffer;
        out.streamCount = buffers.streamCount;
        for (int i = 0; i < kMaxVertexStreams; ++i)
            out.streams[i] = buffers.streams[i];
        out.declaration = buffers.vertexDeclaration;
        return true;
    }

    void ReleaseMeshNodeData(void* nodeData)
    {
        if (MeshRenderingData* data = static_cast<MeshRenderingData*>(nodeData))
            data->Release();
    }

    // Mesh renderer nodes only (renderer type 1): their mesh and its streams for the channels.
    bool NodeMeshData(const RenderNode& node, uint32_t channels, MeshBatchSource& out)
    {
        if ((node.rendererFlags & kRendererTypeMask) != kRendererTypeMeshRenderer || node.cleanupCallback != &MeshNodeCleanup)
            return false;
        const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.nodeData);
        if (data == nullptr || data->sharedMesh == nullptr)
            return false;
        out.mesh = data->sharedMesh;
        out.additionalStreams = data->additionalBuffers != nullptr;
        out.channelMask = data->sharedMesh->m_VertexData.GetChannelMask();
        return data->GetStreams(channels, out.buffers, false);
    }

    void SetLODBias(float bias) { GetLODGroupManager().SetLODBias(bias); }
    void SetMaximumLODLevel(int32_t level) { GetLODGroupManager().SetMaximumLODLevel(level); }
}

void FillMeshRenderersServices(CameraServices& camera, SettingsServices& settings, MaterialsServices& materials)
{
    materials.getMeshDrawBuffers = &MeshDrawBuffersOf;
    materials.getMeshNodeDrawBuffers = &MeshNodeDrawBuffers;
    materials.releaseMeshNodeData = &ReleaseMeshNodeData;
    camera.removeCameraFromLODCaches = &RemoveCameraFromLODCaches;
    camera.getRendererLODGroup = &RendererLODGroup;
    camera.removeRendererFromLODGroup = &RemoveRendererFromLODGroup;
    camera.getNodeMeshData = &NodeMeshData;
    settings.setLODBias = &SetLODBias;
    settings.setMaximumLODLevel = &SetMaximumLODLevel;
}

void InstallMeshRenderersLayer()
{
    CameraServices camera = GetCameraServices();
    SettingsServices settings = GetSettingsServices();
    MaterialsServices materials = GetMaterialsServices();
    FillMeshRenderersServices(camera, settings, materials);
    InstallCameraServices(camera);
    InstallSettingsServices(settings);
    InstallMaterialsServices(materials);
}

void ProvideMeshRendererClassImplementations()
{
    ProvideLODGroupClassImplementation();
    ProvideMeshFilterClassImplementation();
    ProvideMeshRendererClassImplementation();
}

namespace
{
    LayerRegistration s_MeshRenderersLayer({"VeltoMeshRenderers", &InstallMeshRenderersLayer, nullptr, &DestroyLODGroupManager});
}
