/*
 * Lets managed scripts attach a command buffer to a camera event and detach it again. Both calls
 * check the buffer, then hand camera, event and buffer to the engine. The declaring function at
 * the end exposes them on the Camera class, so that class has to be in the image beforehand.
 */
#include "ManagedApi/CoreModule/CameraCommandBufferApi.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    void Camera_AddCommandBuffer(Camera* self, int32_t evt, Rendering::CommandBuffer* buffer)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::AddCommandBufferImpl(VeltoEngine.Rendering.CameraEvent,VeltoEngine.Rendering.CommandBuffer)"};
        if (buffer == nullptr)
            managed::RaiseNullReference(kAddCommandBufferNullMessage);
        // The signature text lists only the event and the buffer; the camera goes first because it
        // is the receiver of an instance method.
        CallInternal<void(managed::Object*, int32_t, managed::Object*)>(slot, self, evt, buffer);
    }

    void Camera_RemoveCommandBuffer(Camera* self, int32_t evt, Rendering::CommandBuffer* buffer)
    {
        static InternalCallSlot slot{"VeltoEngine.Camera::RemoveCommandBufferImpl(VeltoEngine.Rendering.CameraEvent,VeltoEngine.Rendering.CommandBuffer)"};
        if (buffer == nullptr)
            managed::RaiseNullReference(kRemoveCommandBufferNullMessage);
        CallInternal<void(managed::Object*, int32_t, managed::Object*)>(slot, self, evt, buffer);
    }
}

void DeclareCameraCommandBufferMembers(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    // Looked up, not declared: these methods extend a class that other code put in the image.
    Class* camera = ClassFromName(image, "VeltoEngine", "Camera");
    if (camera == nullptr)
        return;
    ClassBuilder<void> members(camera);
    members.InstanceMethod<&Camera_AddCommandBuffer>("AddCommandBuffer");
    members.InstanceMethod<&Camera_RemoveCommandBuffer>("RemoveCommandBuffer");
}
