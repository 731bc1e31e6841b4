#pragma once
// What the command buffers need from the layers above them: the device's pool of GPU fences, which
// the event lists mark around a buffer that runs on another queue. Every member may be null; its
// comment names the default. A provider copies the current record, sets its members and installs it.
struct GfxGPUFenceRecord;

struct CommandBufferServices
{
    // A fence from the device's GPU fence pool, or null when the pool has none. Null: no pool (no
    // markers are placed).
    // Filled by VeltoCommandBuffer.
    GfxGPUFenceRecord* (*takePooledGPUFence)() = nullptr;
};

const CommandBufferServices& GetCommandBufferServices();
// Replaces the whole record.
void InstallCommandBufferServices(const CommandBufferServices& services);
// Back to the defaults (all null).
void ResetCommandBufferServices();
