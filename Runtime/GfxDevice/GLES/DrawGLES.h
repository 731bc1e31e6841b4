#pragma once
// What the OpenGL ES device keeps for its draw path: the bound GLSL program with its parameter
// description, the program-change counter handed to its uniform uploads, and the stereo object's
// constant buffers.
#include <cstdint>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class GlslGpuProgramGLES;

// One channel of a vertex layout (channel order 0 to 11); dimension 0 means absent.
struct VertexChannelGLES
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension;
};

// The device's vertex declaration: the layout's channel table.
class VertexDeclarationGLES final : public VertexDeclaration
{
public:
    VertexChannelGLES channels[12];
};

class VertexDeclarationCacheGLES final : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

struct DrawStateGLES
{
    VertexDeclarationCacheGLES declarations;
    GlslGpuProgramGLES* program = nullptr;
    const GpuProgramParameters* parameters = nullptr;
    // A program was bound that cannot be used: draws are skipped until another is bound.
    bool skipDraws = false;
    int64_t programChanges = 1;
    // The stamp of the last SetConstantBuffers.
    int constantBufferStamp = 0;
    // The GL program of the last draw.
    uint32_t lastGLProgram = 0;
    // The constant-buffer index kept in each stereo slot (-1 none).
    int stereoBuffers[2] = {-1, -1};
    GpuProgramValueStream scratch;
};

class ApiGLES;

// A vertex stream as GL sees it.
struct VertexStreamGLES
{
    uint32_t buffer;
    uint32_t stride;
};

// Points attribute a (counting the channels of the input mask, 0 to 11) at its stream for each
// masked channel present in the layout; a stream index equal to the count reads the default
// stream, skipped when there is none. Attributes 1 and up that were not bound are disabled.
// Returns the mask of the attributes bound.
uint32_t BindVertexAttributesGLES(ApiGLES& api, uint32_t inputMask, const VertexChannelGLES channels[12], const VertexStreamGLES* streams,
                                  int streamCount, uint32_t baseVertex, const VertexStreamGLES* defaultStream);

// The primitives of an element count for a topology (triangles n / 3, strips n - 2, quads
// (n / 4) * 2, lines n / 2, line strips n - 1, points n).
int CountPrimitivesGLES(int topology, int elements);
