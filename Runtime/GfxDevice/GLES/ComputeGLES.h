#pragma once
// The OpenGL ES device's compute side: compute programs, random-write targets, and the memory
// barrier bookkeeping that stamps every GPU-written resource with a barrier counter and issues a
// barrier only when a later use needs one.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ApiGLES;

// A compute program of the device.
struct ComputeProgramHandle
{
    uint32_t program = 0;
};

// What SetComputeUniform receives as the uniform's description.
struct ComputeUniformGLES
{
    int kind = 0;  // 0 float, 1 int, anything else unsigned
    int location = -1;
    int arraySize = 1;
    int columns = 1;
    int rows = 1;
};

// Barrier kinds, in the order of their GL bits.
enum BarrierKindGLES
{
    kBarrierVertexAttribArray,
    kBarrierElementArray,
    kBarrierUniform,
    kBarrierTextureFetch,
    kBarrierShaderImageAccess,
    kBarrierCommand,
    kBarrierPixelBuffer,
    kBarrierTextureUpdate,
    kBarrierBufferUpdate,
    kBarrierFramebuffer,
    kBarrierTransformFeedback,
    kBarrierAtomicCounter,
    kBarrierShaderStorage,
    kBarrierKindCount
};

enum : uint32_t
{
    kBarrierFilterDefault = 0x3C2F,
    kBarrierFilterIndirect = 0x3C6F,
    kBarrierFilterDispatch = 0x382C,
};

struct BarriersGLES
{
    int64_t counter = 1;
    int64_t last[kBarrierKindCount] = {};
    uint32_t pending = 0;
    uint32_t filter = kBarrierFilterDefault;
    // How many glMemoryBarrier calls were made, by kind (for tests and statistics).
    uint32_t issuedCount[kBarrierKindCount] = {};

    static uint32_t Bit(int kind);
    // A resource written at stamp needs the kind's barrier before this use when it was written
    // after that barrier was last issued.
    bool NeedsBarrier(int64_t stamp, int kind) const { return stamp > last[kind]; }
    void RequireIfWritten(int64_t stamp, int kind)
    {
        if (NeedsBarrier(stamp, kind))
            pending |= Bit(kind);
    }
    // One glMemoryBarrier for the pending bits the filter allows; the filter returns to the default.
    void Issue(ApiGLES& api);
    // The kind's barrier at once when the resource was written after it was last issued.
    void IssueNow(ApiGLES& api, int64_t stamp, int kind);
};

enum { kRandomWriteTargetCount = 8 };

struct RandomWriteTargetsGLES
{
    int maxTarget = -1;
    TextureID textures[kRandomWriteTargetCount];
    ComputeBufferID buffers[kRandomWriteTargetCount];
};
