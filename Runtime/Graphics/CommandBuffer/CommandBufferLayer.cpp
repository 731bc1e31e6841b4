// The command buffers' parts of the camera record: the references, the execution and the clean-up of
// the buffers cameras and lights hold; and the fence records marking buffers run on other queues.
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferServices.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Texture/GPUFencePool.h"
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

    // The pool exists only on a device with GPU fences; the record stays pending until the device
    // reports its fence passed.
    GfxGPUFenceRecord* TakePooledGPUFence()
    {
        GPUFencePool* pool = GetGPUFencePool();
        return pool != nullptr ? AcquireGPUFence(*pool) : nullptr;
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

    CommandBufferServices buffers = GetCommandBufferServices();
    buffers.takePooledGPUFence = &TakePooledGPUFence;
    InstallCommandBufferServices(buffers);
}

namespace
{
    LayerRegistration s_CommandBufferLayer({"VeltoCommandBuffer", &InstallCommandBufferLayer, nullptr, nullptr});
}
