// The command buffers' parts of the camera record: the references, the execution and the clean-up of
// the buffers cameras and lights hold.
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    void RetainBuffer(RenderingCommandBuffer& buffer) { buffer.Retain(); }
    void ReleaseBuffer(RenderingCommandBuffer& buffer) { buffer.Release(); }
    void CleanupBuffer(RenderingCommandBuffer& buffer) { buffer.CleanupAfterExecution(); }
    // A camera event's buffer runs on its own queue type with its own temporaries; the
    // camera's built-in textures come from the current camera.
    void ExecuteBuffer(RenderingCommandBuffer& buffer, ShaderPassContext& passContext, RenderNodeQueue* queue, int32_t)
    {
        buffer.ExecuteCommandBuffer(passContext, queue, false, nullptr, buffer.GetQueueType(), nullptr);
    }
}

void InstallCommandBufferLayer()
{
    CameraServices camera = GetCameraServices();
    camera.retainCommandBuffer = &RetainBuffer;
    camera.releaseCommandBuffer = &ReleaseBuffer;
    camera.releaseCommandBufferResources = &CleanupBuffer;
    camera.executeCommandBuffer = &ExecuteBuffer;
    InstallCameraServices(camera);
}

namespace
{
    LayerRegistration s_CommandBufferLayer({"VeltoCommandBuffer", &InstallCommandBufferLayer, nullptr, nullptr});
}
