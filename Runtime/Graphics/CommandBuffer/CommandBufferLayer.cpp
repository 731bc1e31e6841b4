// The command buffers' parts of the camera record: the references and the clean-up of the buffers
// cameras hold.
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    void RetainBuffer(RenderingCommandBuffer& buffer) { buffer.Retain(); }
    void ReleaseBuffer(RenderingCommandBuffer& buffer) { buffer.Release(); }
    void CleanupBuffer(RenderingCommandBuffer& buffer) { buffer.CleanupAfterExecution(); }
}

void InstallCommandBufferLayer()
{
    CameraServices camera = GetCameraServices();
    camera.retainCommandBuffer = &RetainBuffer;
    camera.releaseCommandBuffer = &ReleaseBuffer;
    camera.releaseCommandBufferResources = &CleanupBuffer;
    InstallCameraServices(camera);
}

namespace
{
    LayerRegistration s_CommandBufferLayer({"VeltoCommandBuffer", &InstallCommandBufferLayer, nullptr, nullptr});
}
