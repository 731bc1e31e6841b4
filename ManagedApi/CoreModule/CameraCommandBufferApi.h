#pragma once
// The camera's command-buffer members: attaching a command buffer at one of the camera's events and
// detaching it. A null buffer is refused here, before the engine is reached.
#include <cstdint>

#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CommandBufferApi.h"
#include "ManagedApi/CoreModule/CoreModule.h"

namespace VeltoEngine
{
    // The event crosses as its 32-bit value, unchecked. A null buffer raises NullReferenceException.
    void Camera_AddCommandBuffer(Camera* self, int32_t evt, Rendering::CommandBuffer* buffer);
    void Camera_RemoveCommandBuffer(Camera* self, int32_t evt, Rendering::CommandBuffer* buffer);

    inline constexpr const char* kAddCommandBufferNullMessage = "Camera.AddCommandBuffer: the command buffer is null";
    inline constexpr const char* kRemoveCommandBufferNullMessage = "Camera.RemoveCommandBuffer: the command buffer is null";
}

// Adds the members to the managed Camera class of "VeltoEngine.CoreModule.dll" (run once the camera
// class is declared; nothing is added without it).
void DeclareCameraCommandBufferMembers(managed::Image* image);
