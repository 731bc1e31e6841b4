#pragma once
// What the OpenGL ES device keeps for its draw path: the bound GLSL program with its parameter
// description, the program-change counter handed to its uniform uploads, and the stereo object's
// constant buffers.
#include <cstdint>

#include "Runtime/GfxDevice/GpuProgramParameters.h"

class GlslGpuProgramGLES;

struct DrawStateGLES
{
    GlslGpuProgramGLES* program = nullptr;
    const GpuProgramParameters* parameters = nullptr;
    // A program was bound that cannot be used: draws are skipped until another is bound.
    bool skipDraws = false;
    int64_t programChanges = 1;
    // The stamp of the last SetConstantBuffers.
    int constantBufferStamp = 0;
    // The constant-buffer index kept in each stereo slot (-1 none).
    int stereoBuffers[2] = {-1, -1};
    GpuProgramValueStream scratch;
};

// The primitives of an element count for a topology (triangles n / 3, strips n - 2, quads
// (n / 4) * 2, lines n / 2, line strips n - 1, points n).
int CountPrimitivesGLES(int topology, int elements);
