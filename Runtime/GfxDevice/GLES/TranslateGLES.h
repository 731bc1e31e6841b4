#pragma once
// The OpenGL ES device's translation record: the GL enums of the engine's small integers (formats,
// vertex formats, topologies, blend factors, compare functions, buffer targets, capabilities ...),
// fixed rows and rows built once from the capabilities, and the reverse look-ups.
#include <cstdint>

struct GLESCaps;
struct GraphicsCaps;

struct GLFormatRow
{
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
    uint32_t useStorage;
};

struct GLVertexFormatRow
{
    uint32_t type;
    bool isInteger;
    bool normalized;
};

class TranslateGLES
{
public:
    // Builds the rows that depend on the capabilities and the level.
    void Build(const GraphicsCaps& caps, int level);

    const GLFormatRow& GetFormat(int graphicsFormat) const { return m_Formats[graphicsFormat]; }
    const GLVertexFormatRow& GetVertexFormat(int vertexFormat) const { return m_VertexFormats[vertexFormat]; }
    uint32_t GetObjectType(int kind) const;
    // 0 draw, 1 read.
    uint32_t GetFramebufferTarget(int kind) const { return m_FramebufferTargets[kind]; }
    // -1 when the type is no sampler of a known dimension.
    int GetSamplerDimension(uint32_t samplerType) const;
    static bool IsMultisampledSampler(uint32_t samplerType);
    static int GetTargetDimension(uint32_t target);
    static uint32_t GetDefaultTarget(int dimension);

    static uint32_t Capability(int index);
    static uint32_t BufferTarget(int index);
    static uint32_t Topology(int topology);
    static uint32_t BlendFactor(int factor);
    static uint32_t BlendOperation(int operation);
    static uint32_t CompareFunction(int function);
    static uint32_t StencilOperation(int operation);
    static uint32_t BlitMask(int kind);
    static uint32_t ShaderStage(int stage);
    static uint32_t Swizzle(int channel);
    static uint32_t SRGBDecode(int decode);
    static uint32_t WrapMode(int mode);
    static uint32_t MagFilter(int filter);
    static uint32_t MinFilter(int filter, bool mipmaps);
    // The GL matrix type of columns x rows (2 to 4 each).
    static uint32_t MatrixType(int columns, int rows);
    // Attachment 1 (depth) sets no read buffer: 0.
    static uint32_t ReadBuffer(int attachment);

private:
    GLFormatRow m_Formats[145] = {};
    GLVertexFormatRow m_VertexFormats[13] = {};
    uint32_t m_FramebufferTargets[2] = {};
};

// The graphics format a GL internal format stands for (8 for unlisted values).
int GetGraphicsFormatForGLFormat(uint32_t internalFormat);

// A blend descriptor: 8 render targets {write mask, source colour, destination colour, source
// alpha, destination alpha, colour operation, alpha operation, unused}, then alpha-to-coverage.
struct GLESBlendDescriptor
{
    uint8_t targets[8][8];
    uint8_t alphaToCoverage;
};
struct GLESBlendRecord
{
    GLESBlendDescriptor descriptor;
    // Per target: source colour, destination colour, source alpha, destination alpha, colour
    // equation, alpha equation, operation kind (bit 0 min/max, bit 1 advanced).
    uint16_t targets[8][7];
    bool blendingEnabled;
};
GLESBlendRecord TranslateBlendState(const GLESBlendDescriptor& descriptor);

// A stencil descriptor (enabled, read mask, write mask, unused, then front and back compare, pass,
// fail and depth-fail) with its GL values.
struct GLESStencilRecord
{
    uint8_t descriptor[12];
    // Front compare, pass, fail, depth-fail; then the same for the back faces.
    uint16_t values[8];
};
GLESStencilRecord TranslateStencilState(const uint8_t descriptor[12]);
