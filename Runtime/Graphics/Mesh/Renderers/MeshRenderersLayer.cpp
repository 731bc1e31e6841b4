/*
 * Connects LOD selection, LOD-group bookkeeping and mesh buffer lookup to the camera, settings and
 * materials layers through records of function pointers. Installing copies the current records,
 * sets this layer's members and installs the copies. During a cull, SelectLODs asks the LOD group
 * managers for masks and fades, writes the masks into the cull results and keeps the fades in a
 * per-camera record that the results point to. That record is rewritten by the camera's next
 * selection and freed when the camera is removed or the layer is destroyed.
 */
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersLayer.h"

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/MeshBatching.h"
#include "Runtime/Graphics/Mesh/Renderers/LODGroup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/LODGroupManager.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Shaders/Material/MaterialsServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // The selection a camera's last cull handed to render-node preparation: one entry per manager
    // id, pointing into the managers' per-camera states.
    struct CameraLODSelection
    {
        // The key the linear searches compare. SelectLODs adds a record only when no entry has the
        // id, so an id occurs once in the list.
        int32_t cameraID = 0;
        dynamic_array<LODData> managers{kMemRenderer};
        // The cull results hold the address of this member. Records are therefore allocated one by
        // one and the list stores pointers, so growth of the list does not move them.
        LODDataArray array;
    };

    dynamic_array<CameraLODSelection*>& CameraLODSelections()
    {
        // A function-local static: the list is constructed at its first use, whatever the order of
        // static initialisation.
        static dynamic_array<CameraLODSelection*> selections(kMemRenderer);
        return selections;
    }

    void RemoveCameraLODSelection(int32_t cameraInstanceID)
    {
        dynamic_array<CameraLODSelection*>& selections = CameraLODSelections();
        for (size_t i = 0; i < selections.size(); ++i)
            if (selections[i]->cameraID == cameraInstanceID)
            {
                VELTO_DELETE(selections[i], kMemRenderer);
                // The last entry fills the gap, so nothing is shifted but the order of the list
                // changes. If the removed entry is the last one, the slot is written onto itself
                // and then popped.
                selections[i] = selections.back();
                selections.pop_back();
                return;
            }
    }

    void DestroyMeshRenderersLayer()
    {
        for (CameraLODSelection* selection : CameraLODSelections())
            VELTO_DELETE(selection, kMemRenderer);
        CameraLODSelections().clear();
        DestroyLODGroupManager();
    }

    void RemoveCameraFromLODCaches(int32_t cameraInstanceID)
    {
        dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
        GetLODGroupManagers(managers);
        for (LODGroupManager* manager : managers)
            if (manager != nullptr)
                manager->RemoveCameraLODData(cameraInstanceID);
        // The selection points into the per-camera states the managers have just been told to
        // drop, so it has to go with them.
        RemoveCameraLODSelection(cameraInstanceID);
    }

    void SelectLODs(const CameraCullingKey& key, const LODParameters& parameters, float deltaTime, CullResults& results)
    {
        dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
        GetLODGroupManagers(managers);
        CameraLODSelection* selection = nullptr;
        for (CameraLODSelection* candidate : CameraLODSelections())
            if (candidate->cameraID == key.cameraInstanceID)
                selection = candidate;
        if (selection == nullptr)
        {
            selection = VELTO_NEW(CameraLODSelection, kMemRenderer);
            selection->cameraID = key.cameraInstanceID;
            CameraLODSelections().push_back(selection);
        }
        LODCameraParameters camera;
        camera.orthographic = parameters.orthographic;
        camera.position = parameters.cameraPosition;
        camera.fieldOfView = parameters.fieldOfView;
        camera.orthographicSize = parameters.orthoSize;
        // Masks and fades by manager id: the cull reads the masks, render-node preparation the fades.
        selection->managers.resize_initialized(managers.size(), LODData());
        // One slot per manager id on both sides. Null managers are skipped, not compacted: with
        // managers {A, null, B}, the masks of B stay at index 2.
        results.lodMaskSets.resize_initialized(managers.size(), LODMaskSet());
        for (size_t id = 0; id < managers.size(); ++id)
        {
            if (managers[id] == nullptr)
                continue;
            // The transforms are updated first, so that the LOD data requested next is built on
            // them.
            managers[id]->UpdateTransforms();
            const LODData data = managers[id]->GetLODData(key.cameraInstanceID, camera, deltaTime);
            selection->managers[id] = data;
            results.lodMaskSets[id].masks = data.activeMasks;
            results.lodMaskSets[id].count = data.count;
        }
        // Set after the resize, which may have moved the storage this pointer refers to.
        selection->array.managers = selection->managers.data();
        selection->array.count = uint32_t(selection->managers.size());
        results.lodFadeData = &selection->array;
    }


    // On false neither output has been written, so a caller may read them only after true.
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

    // On false `out` stays as it was. With four slots, a mesh with three streams and two extra
    // ones ends at streamCount 4, and the second extra stream is left out.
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
        // The slots past streamCount are copied too, so `out` keeps no stream from an earlier use.
        for (int i = 0; i < kMaxVertexStreams; ++i)
            out.streams[i] = buffers.streams[i];
        out.declaration = buffers.vertexDeclaration;
        return true;
    }

    // Mesh renderer nodes only (renderer type 1): their mesh and its streams for the channels.
    bool NodeMeshData(const RenderNode& node, uint32_t channels, MeshBatchSource& out)
    {
        // nodeData carries no type of its own. The cleanup callback serves as the tag: only a node
        // that MeshNodeCleanup will release is taken to hold MeshRenderingData, which makes the
        // cast below valid.
        if ((node.rendererFlags & kRendererTypeMask) != kRendererTypeMeshRenderer || node.cleanupCallback != &MeshNodeCleanup)
            return false;
        const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.nodeData);
        if (data == nullptr || data->sharedMesh == nullptr)
            return false;
        out.mesh = data->sharedMesh;
        out.additionalStreams = data->additionalBuffers != nullptr;
        out.channelMask = data->sharedMesh->m_VertexData.GetChannelMask();
        // Motion vectors are off, so the previous-position stream is not among these. The members
        // set above are already written if this returns false.
        return data->GetStreams(channels, out.buffers, false);
    }

    // Mesh renderer nodes only: their draw buffers and sub-mesh range, as the node's own draw takes them.
    bool NodeDrawBuffers(const RenderNode& node, uint32_t channels, int subMesh, MeshDrawBuffers& buffers, DrawBuffersRange& range)
    {
        if ((node.rendererFlags & kRendererTypeMask) != kRendererTypeMeshRenderer || node.cleanupCallback != &MeshNodeCleanup)
            return false;
        const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.nodeData);
        return data != nullptr && data->GetDrawBuffers(channels, subMesh, buffers, range);
    }

    void SetLODBias(float bias) { GetLODGroupManager().SetLODBias(bias); }
    void SetMaximumLODLevel(int32_t level) { GetLODGroupManager().SetMaximumLODLevel(level); }
}

void FillMeshRenderersServices(CameraServices& camera, SettingsServices& settings, MaterialsServices& materials)
{
    materials.getMeshDrawBuffers = &MeshDrawBuffersOf;
    camera.removeCameraFromLODCaches = &RemoveCameraFromLODCaches;
    camera.selectLODs = &SelectLODs;
    camera.getLODFade = &SceneNodeLODFade;
    camera.getRendererLODGroup = &RendererLODGroup;
    camera.removeRendererFromLODGroup = &RemoveRendererFromLODGroup;
    camera.getNodeMeshData = &NodeMeshData;
    camera.getNodeDrawBuffers = &NodeDrawBuffers;
    settings.setLODBias = &SetLODBias;
    settings.setMaximumLODLevel = &SetMaximumLODLevel;
}

void InstallMeshRenderersLayer()
{
    // Starting from the current records keeps the members that other layers have filled.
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
    ProvideSkinnedMeshRendererClassImplementation();
}

namespace
{
    // The constructor of this static object registers the layer's name with its install and
    // destroy functions during static initialisation.
    LayerRegistration s_MeshRenderersLayer({"VeltoMeshRenderers", &InstallMeshRenderersLayer, nullptr, &DestroyMeshRenderersLayer});
}
