#pragma once
// The client-side objects of the threaded device: what the client hands out at once in place of a
// real device resource. Each carries what the worker needs to make the real resource and a slot the
// worker fills with it when it executes the creating command; callers never see the real resource.
#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// A render surface of the client. The common part is the device's own surface record, so that the
// worker can copy it over the real surface before platform creation and aliasing.
struct ThreadedRenderSurface : RenderSurfaceBase
{
    RenderSurfaceBase* realSurface;  // the worker-side surface; null until the worker allocated it
    int32_t aliasWord;               // carried along on aliasing
    int32_t writeState;              // 0 none, 1 cleared, 2 drawn into, 3 switched away after writing
};

// The four fixed-function state objects: the descriptor as the caller gave it and the real
// device's state object, null until the worker executed the creation.
struct ThreadedBlendState
{
    GfxBlendState descriptor;
    const DeviceBlendState* realState = nullptr;
};
struct ThreadedDepthState
{
    GfxDepthState descriptor;
    const DeviceDepthState* realState = nullptr;
};
struct ThreadedStencilState
{
    GfxStencilState descriptor;
    const DeviceStencilState* realState = nullptr;
};
struct ThreadedRasterState
{
    GfxRasterState descriptor;
    const DeviceRasterState* realState = nullptr;
};

// A device buffer of the client: the descriptor, and the real buffer once the worker created it.
class ThreadedBuffer : public GfxBuffer
{
public:
    explicit ThreadedBuffer(const GfxBufferDesc& desc) : GfxBuffer(desc) {}
    GfxBuffer* realBuffer = nullptr;
};

// A vertex declaration of the client: the channel layout (48 bytes) and the real declaration, made
// by the worker from the layout on first use and kept.
class ThreadedVertexDeclaration : public VertexDeclaration
{
public:
    explicit ThreadedVertexDeclaration(const void* layoutBytes, uint32_t streamMask)
    {
        std::memcpy(layout, layoutBytes, sizeof(layout));
        SetStreamMask(streamMask);
    }
    alignas(8) uint8_t layout[48];
    VertexDeclaration* realDeclaration = nullptr;
};

// A GPU program creation handed to the worker through its request queue.
struct GpuProgramCreateRequest;
