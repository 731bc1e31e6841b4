#pragma once
// The small shared types of the graphics device layer: handles, primitive types, threading modes and
// renderer ids, rectangles, buffer and fixed-function state descriptions, texture bindings and the
// render surface record. Records owned by later parts of the layer are only declared here.
#include <cstddef>
#include <cstdint>
#include <vector>

// 32-bit handles; 0 is "none". Handed out by the device from process-wide counters starting at 1.
struct TextureID
{
    uint32_t id = 0;
    bool IsValid() const { return id != 0; }
};
inline bool operator==(TextureID a, TextureID b) { return a.id == b.id; }
inline bool operator!=(TextureID a, TextureID b) { return a.id != b.id; }

struct ComputeBufferID
{
    uint32_t id = 0;
    bool IsValid() const { return id != 0; }
};
inline bool operator==(ComputeBufferID a, ComputeBufferID b) { return a.id == b.id; }
inline bool operator!=(ComputeBufferID a, ComputeBufferID b) { return a.id != b.id; }

enum GfxPrimitiveType
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// How device calls reach the real device.
enum GfxThreadingMode
{
    kGfxThreadingModeDirect = 0,                  // the real device alone, from the main thread
    kGfxThreadingModeNonThreadedClient = 1,       // the client in front, no worker thread
    kGfxThreadingModeThreaded = 2,                // the client in front, with its worker thread
    kGfxThreadingModeClientWorkerJobs = 3,        // graphics jobs through the client: as 2
    kGfxThreadingModeClientWorkerNativeJobs = 4,  // native graphics jobs: the real device alone
    kGfxThreadingModeClientNoWorkerJobs = 5,      // graphics jobs without worker: as 1
};

// Renderer ids. 8, 11 and 17 are served by the OpenGL ES device (ES 2.0, ES 3 and desktop contexts),
// 16 by Metal; 4 is given to an unrecognised rendering API, for which no device exists.
enum GfxDeviceRenderer
{
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
};

struct RectInt
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

enum GfxShaderStage
{
    kShaderVertex = 0,
    kShaderFragment,
    kShaderHull,
    kShaderDomain,
    kShaderGeometry,
    kShaderStageCount,
};

// Creation descriptor of a device buffer.
struct GfxBufferDesc
{
    size_t size = 0;
    int target = 0;
    int usage = 0;
    int stride = 0;
    ComputeBufferID computeBufferID;
};

// Plain descriptions of fixed-function state; the device interns equal descriptions into one state
// object.
struct GfxRenderTargetBlendState
{
    uint8_t writeMask = 0xF;
    uint8_t srcBlend = 1;
    uint8_t dstBlend = 0;
    uint8_t srcBlendAlpha = 1;
    uint8_t dstBlendAlpha = 0;
    uint8_t blendOp = 0;
    uint8_t blendOpAlpha = 0;
    uint8_t padding = 0;
};

struct GfxBlendState
{
    GfxRenderTargetBlendState renderTargets[8];
    uint8_t separateMRTBlend = 0;
    uint8_t alphaToMask = 0;
};

struct GfxDepthState
{
    uint8_t depthWrite = 1;
    int8_t depthFunc = 4;  // compare function: less-equal
};

struct GfxStencilFaceState
{
    uint8_t compare = 8;
    uint8_t pass = 0;
    uint8_t fail = 0;
    uint8_t depthFail = 0;
};

struct GfxStencilState
{
    uint8_t stencilEnable = 0;
    uint8_t readMask = 0xFF;
    uint8_t writeMask = 0xFF;
    GfxStencilFaceState front;
    GfxStencilFaceState back;
};

struct GfxRasterState
{
    int cullMode = 2;
    int depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
    int flags = 0;
};

// One texture bound to a stage: texture and sampler units (sampler -1 none), a flag byte and the id.
struct GfxTextureBinding
{
    int textureUnit = 0;
    int samplerUnit = -1;
    uint8_t flags = 0;
    TextureID texture;
};

struct GfxTextureSamplerBinding
{
    int samplerUnit = 0;
    uint32_t samplerState = 0;
};

// Sampling settings of one texture.
struct GfxTextureSamplingParams
{
    int filterMode = 1;
    int wrapU = 0;
    int wrapV = 0;
    int wrapW = 0;
    int anisoLevel = 1;
    float mipBias = 0.0f;
    int dimension = 2;      // 2 two-dimensional, 3 volume, 4 cube, 5 array, 6 cube array
    bool hasMips = false;
    int colorSpace = 0;     // 1: sampled as sRGB
    int compareMode = 2;    // 2: no comparison sampling
};

// A render target (colour or depth). Devices allocate the record at the size
// RenderSurfaceStructMemorySize reports and keep their own fields after these.
struct RenderSurfaceBase
{
    TextureID textureID;
    int width = 0;
    int height = 0;
    int layers = 1;
    int samples = 1;
    int flags = 0;
    int dimension = 2;
    uint8_t loadAction = 0;
    uint8_t storeAction = 0;
    uint8_t isColor = 0;
    uint8_t isBackBuffer = 0;
    // The load and store actions stay after a binding (otherwise the binding takes them).
    uint8_t keepActions = 0;
    int* sharedRefCount = nullptr;
    // The single-sample target an MSAA surface resolves into; may be null.
    RenderSurfaceBase* resolveSurface = nullptr;
};

// Surface flags the device base reads.
enum RenderSurfaceFlags : int
{
    kSurfaceCreateFailed = 0x40,
    kSurfaceDynamicScale = 0x100,
    kSurfaceDepthNotScaled = 0x1000,
    kSurfaceMemoryless = 0x2000,
    kSurfaceUpsideDown = 0x8000,
};

enum
{
    kMaxColorRenderTargets = 8,
};

// The argument of SetRenderTargets.
struct RenderTargetSetup
{
    RenderSurfaceBase* color[kMaxColorRenderTargets] = {};
    RenderSurfaceBase* depth = nullptr;
    int colorCount = 0;
    int mipLevel = 0;
    int cubemapFace = -1;
    int depthSlice = 0;
    uint32_t flags = 0;  // 0x20: built from a render pass; 0x40: the subpass's flag is set
    uint8_t colorLoadAction[kMaxColorRenderTargets] = {};
    uint8_t colorStoreAction[kMaxColorRenderTargets] = {};
    uint8_t depthLoadAction = 0;
    uint8_t depthStoreAction = 0;
};

// One attachment of a render pass. The target word packs the cube face (bits 28-31), the mip level
// (bits 20-27) and the depth slice (bits 0-19), each signed.
struct RenderPassAttachment
{
    RenderSurfaceBase* surface = nullptr;
    int loadAction = 0;
    int storeAction = 0;
    float clearColor[4] = {};  // colour; a depth attachment keeps its depth in clearColor[0]
    uint32_t clearStencil = 0;
    int32_t targetWord = 0;

    static int32_t PackTarget(int cubeFace, int mipLevel, int depthSlice)
    {
        return (int32_t)(((uint32_t)cubeFace & 0xFu) << 28 | ((uint32_t)mipLevel & 0xFFu) << 20 | ((uint32_t)depthSlice & 0xFFFFFu));
    }
    int CubeFace() const { return targetWord >> 28; }
    int MipLevel() const { return (int32_t)((uint32_t)targetWord << 4) >> 24; }
    int DepthSlice() const { return (int32_t)((uint32_t)targetWord << 12) >> 12; }
};

struct RenderPassSubpass
{
    std::vector<int> inputAttachments;
    std::vector<int> colorAttachments;
    uint8_t flags = 0;
};

// The argument of BeginRenderPass.
struct RenderPassSetup
{
    std::vector<RenderPassSubpass> subpasses;
    std::vector<RenderPassAttachment> attachments;
    int depthAttachment = -1;
};

// Declared here, defined by the parts of the layer (or the modules) that build them.
class GfxBuffer;
class GpuProgram;
class GpuProgramParameters;
class ShaderPropertySheet;
class VertexDeclaration;
class DynamicVBO;
class SharedMeshData;
class SharedTextureData;
class GPUSkinPoseBuffer;
class ImageReference;
class Matrix4x4f;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;
struct VertexChannelsInfo;
struct VertexStreamSource;
struct DrawBuffersRange;
struct DynamicVBOChunkHandle;
struct GfxAsyncReadbackData;
struct GeometryJobInstruction;
struct GeometryJobData;
struct VertexStreamsLayout;
struct SkinMeshInfo;
struct ComputeProgramHandle;
struct ComputeBufferResources;
struct ComputeConstantBuffers;
struct GfxGPUFenceRecord;
struct PluginTextureUpdateParams;
struct JobFence;

// One asynchronous readback: a region of a texture mip, or a byte range of a compute buffer, read
// back into the request's record (56 bytes, copied whole by the threaded client).
struct AsyncReadbackRequestDesc
{
    int32_t sourceKind = 0;  // 0 texture, 1 compute buffer
    uint32_t textureID = 0;
    uint32_t bufferID = 0;
    int32_t mipLevel = 0;
    int32_t x = 0, y = 0, z = 0;
    int32_t width = 0, height = 0, depth = 0;
    int32_t graphicsFormat = 0;
    uint32_t bufferOffset = 0;
    uint32_t bufferSize = 0;
    int32_t reserved = 0;
};
static_assert(sizeof(AsyncReadbackRequestDesc) == 56, "the readback request the threaded client copies");

// What the display module needs to refresh one display: its index and the update flags.
struct GfxXRDisplayParams
{
    int32_t displayIndex = 0;
    int32_t flags = 0;
};

typedef uint32_t GeometryJobHandle;
typedef uint64_t GfxGPUFence;
typedef void GeometryJobFunc(GeometryJobData* data);
typedef void GeometryJobPostScheduleFunc(void* userData);
typedef void GfxPluginRenderEvent(int eventID);
typedef void GfxPluginRenderEventAndData(int eventID, void* data);
typedef void GfxPluginTextureUpdateCallback(int eventID, void* data);
