/*
 * Plugs mesh code into two service tables, so that loading can upload a mesh and the device side
 * can hold shared mesh data. The installer copies each table, sets one entry and installs the
 * copy, which keeps the other entries.
 */
#include "Runtime/Graphics/Mesh/MeshLayer.h"

#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // Without a device (a headless tool) there is nothing to upload to: the CPU copy stays.
    void UploadLoadedMesh(Mesh& mesh, bool releaseCPUCopy)
    {
        if (GetGfxDevicePointer() != nullptr)
            mesh.UploadMeshData(releaseCPUCopy);
    }

    // One callback serves both directions, so each call with true needs a later call with false.
    void HoldSharedMeshData(SharedMeshData* data, bool hold)
    {
        if (hold)
            data->AddRef();
        else
            data->Release();
    }
}

void FillMeshServices(MeshServices& services) { services.uploadMeshData = &UploadLoadedMesh; }

void InstallMeshLayer()
{
    MeshServices services = GetMeshServices();
    FillMeshServices(services);
    InstallMeshServices(services);
    GfxDeviceServices gfx = GetGfxDeviceServices();
    gfx.holdSharedMeshData = &HoldSharedMeshData;
    InstallGfxDeviceServices(gfx);
}

namespace
{
    LayerRegistration s_MeshLayer({"VeltoMesh", &InstallMeshLayer, nullptr, nullptr});
}
