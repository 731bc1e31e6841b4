#pragma once
// The Metal objects the engine uses, as a recording layer: there is no Metal on this platform, so
// devices, queues, command buffers, encoders, textures, buffers, states, libraries and drawables are
// plain records held by strong reference (std::shared_ptr). Every call is checked as the system
// checks it and recorded; nothing is drawn, but textures keep their pixels (replaceRegion, load-action
// clears, multisample-resolve stores and blit copies change them) and buffers have real contents.
//
// - A creation the system refuses answers null, with an Error (description, failure reason) where
//   the system's call has an error out-parameter.
// - Misuse (an encoder used after EndEncoding, two open encoders, a commit in the wrong status, an
//   index or range past its limit, a texture without the usage its role needs, a pass descriptor the
//   system rejects) is a validation failure: the call is dropped (a creation answers null), the text
//   is kept in the device's list and printed once per distinct text on stderr as
//   "Metal validation: <text>".
// - Each call encoded into a command buffer is one text line of that buffer's record, objects named
//   by label (else kind and number, "Texture#3"). Each frame (closed when a command buffer that
//   presents a drawable is committed) gets a summary.
// - Committed command buffers complete in enqueue order (per queue) on the device's own thread,
//   which performs their encoded pixel work and then runs the completed handlers. Tests can hold
//   completion and release it buffer by buffer.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mtl
{
    // ----- Enumerations (values as the system's) -----

    enum PixelFormat : uint32_t
    {
        kPixelFormatInvalid = 0,
        kPixelFormatA8Unorm = 1,
        kPixelFormatR8Unorm = 10,
        kPixelFormatR8Unorm_sRGB = 11,
        kPixelFormatR16Unorm = 20,
        kPixelFormatR16Float = 25,
        kPixelFormatRG8Unorm = 30,
        kPixelFormatRG8Unorm_sRGB = 31,
        kPixelFormatB5G6R5Unorm = 40,
        kPixelFormatA1BGR5Unorm = 41,
        kPixelFormatABGR4Unorm = 42,
        kPixelFormatR32Uint = 53,
        kPixelFormatR32Float = 55,
        kPixelFormatRG16Unorm = 60,
        kPixelFormatRG16Float = 65,
        kPixelFormatRGBA8Unorm = 70,
        kPixelFormatRGBA8Unorm_sRGB = 71,
        kPixelFormatBGRA8Unorm = 80,
        kPixelFormatBGRA8Unorm_sRGB = 81,
        kPixelFormatRGB10A2Unorm = 90,
        kPixelFormatRG11B10Float = 92,
        kPixelFormatRGB9E5Float = 93,
        kPixelFormatRG32Uint = 103,
        kPixelFormatRG32Float = 105,
        kPixelFormatRGBA16Unorm = 110,
        kPixelFormatRGBA16Uint = 113,
        kPixelFormatRGBA16Float = 115,
        kPixelFormatRGBA32Uint = 123,
        kPixelFormatRGBA32Float = 125,
        // Block-compressed formats.
        kPixelFormatPVRTC_RGB_2BPP = 160,
        kPixelFormatPVRTC_RGB_2BPP_sRGB = 161,
        kPixelFormatPVRTC_RGB_4BPP = 162,
        kPixelFormatPVRTC_RGB_4BPP_sRGB = 163,
        kPixelFormatPVRTC_RGBA_2BPP = 164,
        kPixelFormatPVRTC_RGBA_2BPP_sRGB = 165,
        kPixelFormatPVRTC_RGBA_4BPP = 166,
        kPixelFormatPVRTC_RGBA_4BPP_sRGB = 167,
        kPixelFormatEAC_R11Unorm = 170,
        kPixelFormatEAC_R11Snorm = 172,
        kPixelFormatEAC_RG11Unorm = 174,
        kPixelFormatEAC_RG11Snorm = 176,
        kPixelFormatEAC_RGBA8 = 178,
        kPixelFormatEAC_RGBA8_sRGB = 179,
        kPixelFormatETC2_RGB8 = 180,
        kPixelFormatETC2_RGB8_sRGB = 181,
        kPixelFormatETC2_RGB8A1 = 182,
        kPixelFormatETC2_RGB8A1_sRGB = 183,
        kPixelFormatASTC_4x4_sRGB = 186,
        kPixelFormatASTC_5x5_sRGB = 188,
        kPixelFormatASTC_6x6_sRGB = 190,
        kPixelFormatASTC_8x8_sRGB = 194,
        kPixelFormatASTC_10x10_sRGB = 198,
        kPixelFormatASTC_12x12_sRGB = 200,
        kPixelFormatASTC_4x4_LDR = 204,
        kPixelFormatASTC_5x5_LDR = 206,
        kPixelFormatASTC_6x6_LDR = 208,
        kPixelFormatASTC_8x8_LDR = 212,
        kPixelFormatASTC_10x10_LDR = 216,
        kPixelFormatASTC_12x12_LDR = 218,
        kPixelFormatDepth32Float = 252,
        kPixelFormatStencil8 = 253,
        kPixelFormatBGRA10_XR = 552,
        kPixelFormatBGRA10_XR_sRGB = 553,
        kPixelFormatBGR10_XR = 554,
        kPixelFormatBGR10_XR_sRGB = 555,
    };
    // Bytes per pixel of an uncompressed format (0 for Invalid, compressed formats and formats the
    // layer does not know).
    int BytesPerPixel(PixelFormat format);
    // How a format stores its pixels: blocks of width x height pixels, bytes each (1 x 1 for
    // uncompressed formats; 0 bytes for formats the layer does not know).
    struct PixelFormatLayout
    {
        int bytesPerBlock = 0;
        int blockWidth = 1;
        int blockHeight = 1;
    };
    PixelFormatLayout FormatLayout(PixelFormat format);
    bool IsCompressedFormat(PixelFormat format);
    bool IsDepthFormat(PixelFormat format);
    bool IsStencilFormat(PixelFormat format);
    const char* PixelFormatName(PixelFormat format);

    enum TextureType : uint32_t
    {
        kTextureType1D = 0,
        kTextureType1DArray = 1,
        kTextureType2D = 2,
        kTextureType2DArray = 3,
        kTextureType2DMultisample = 4,
        kTextureTypeCube = 5,
        kTextureTypeCubeArray = 6,
        kTextureType3D = 7,
    };

    // Usage bits: 1 shader read, 2 shader write, 4 render target.
    enum TextureUsage : uint32_t
    {
        kTextureUsageUnknown = 0,
        kTextureUsageShaderRead = 1,
        kTextureUsageShaderWrite = 2,
        kTextureUsageRenderTarget = 4,
        kTextureUsagePixelFormatView = 0x10,
    };

    enum StorageMode : uint32_t
    {
        kStorageModeShared = 0,
        kStorageModeManaged = 1,
        kStorageModePrivate = 2,
        kStorageModeMemoryless = 3,
    };

    // Resource options of buffers: the storage mode sits in bits 4 to 7.
    enum ResourceOptions : uint32_t
    {
        kResourceCPUCacheModeDefaultCache = 0,
        kResourceCPUCacheModeWriteCombined = 1,
        kResourceStorageModeShared = 0x00,
        kResourceStorageModeManaged = 0x10,
        kResourceStorageModePrivate = 0x20,
        kResourceStorageModeMemoryless = 0x30,
    };

    enum LoadAction : uint32_t
    {
        kLoadActionDontCare = 0,
        kLoadActionLoad = 1,
        kLoadActionClear = 2,
    };

    enum StoreAction : uint32_t
    {
        kStoreActionDontCare = 0,
        kStoreActionStore = 1,
        kStoreActionMultisampleResolve = 2,
        kStoreActionStoreAndMultisampleResolve = 3,
        kStoreActionUnknown = 4,
    };

    enum CompareFunction : uint32_t
    {
        kCompareFunctionNever = 0,
        kCompareFunctionLess = 1,
        kCompareFunctionEqual = 2,
        kCompareFunctionLessEqual = 3,
        kCompareFunctionGreater = 4,
        kCompareFunctionNotEqual = 5,
        kCompareFunctionGreaterEqual = 6,
        kCompareFunctionAlways = 7,
    };

    enum StencilOperation : uint32_t
    {
        kStencilOperationKeep = 0,
        kStencilOperationZero = 1,
        kStencilOperationReplace = 2,
        kStencilOperationIncrementClamp = 3,
        kStencilOperationDecrementClamp = 4,
        kStencilOperationInvert = 5,
        kStencilOperationIncrementWrap = 6,
        kStencilOperationDecrementWrap = 7,
    };

    enum CullMode : uint32_t
    {
        kCullModeNone = 0,
        kCullModeFront = 1,
        kCullModeBack = 2,
    };

    enum Winding : uint32_t
    {
        kWindingClockwise = 0,
        kWindingCounterClockwise = 1,
    };

    enum DepthClipMode : uint32_t
    {
        kDepthClipModeClip = 0,
        kDepthClipModeClamp = 1,
    };

    enum TriangleFillMode : uint32_t
    {
        kTriangleFillModeFill = 0,
        kTriangleFillModeLines = 1,
    };

    enum PrimitiveType : uint32_t
    {
        kPrimitiveTypePoint = 0,
        kPrimitiveTypeLine = 1,
        kPrimitiveTypeLineStrip = 2,
        kPrimitiveTypeTriangle = 3,
        kPrimitiveTypeTriangleStrip = 4,
    };

    enum IndexType : uint32_t
    {
        kIndexTypeUInt16 = 0,
        kIndexTypeUInt32 = 1,
    };

    enum CommandBufferStatus : uint32_t
    {
        kCommandBufferStatusNotEnqueued = 0,
        kCommandBufferStatusEnqueued = 1,
        kCommandBufferStatusCommitted = 2,
        kCommandBufferStatusScheduled = 3,
        kCommandBufferStatusCompleted = 4,
        kCommandBufferStatusError = 5,
    };

    enum SamplerMinMagFilter : uint32_t
    {
        kSamplerMinMagFilterNearest = 0,
        kSamplerMinMagFilterLinear = 1,
    };

    enum SamplerMipFilter : uint32_t
    {
        kSamplerMipFilterNotMipmapped = 0,
        kSamplerMipFilterNearest = 1,
        kSamplerMipFilterLinear = 2,
    };

    enum SamplerAddressMode : uint32_t
    {
        kSamplerAddressModeClampToEdge = 0,
        kSamplerAddressModeMirrorClampToEdge = 1,
        kSamplerAddressModeRepeat = 2,
        kSamplerAddressModeMirrorRepeat = 3,
        kSamplerAddressModeClampToZero = 4,
    };

    enum BlendFactor : uint32_t
    {
        kBlendFactorZero = 0,
        kBlendFactorOne = 1,
        kBlendFactorSourceColor = 2,
        kBlendFactorOneMinusSourceColor = 3,
        kBlendFactorSourceAlpha = 4,
        kBlendFactorOneMinusSourceAlpha = 5,
        kBlendFactorDestinationColor = 6,
        kBlendFactorOneMinusDestinationColor = 7,
        kBlendFactorDestinationAlpha = 8,
        kBlendFactorOneMinusDestinationAlpha = 9,
        kBlendFactorSourceAlphaSaturated = 10,
    };

    enum BlendOperation : uint32_t
    {
        kBlendOperationAdd = 0,
        kBlendOperationSubtract = 1,
        kBlendOperationReverseSubtract = 2,
        kBlendOperationMin = 3,
        kBlendOperationMax = 4,
    };

    // Colour write mask bits: red 8, green 4, blue 2, alpha 1.
    enum ColorWriteMask : uint32_t
    {
        kColorWriteMaskNone = 0,
        kColorWriteMaskAlpha = 1,
        kColorWriteMaskBlue = 2,
        kColorWriteMaskGreen = 4,
        kColorWriteMaskRed = 8,
        kColorWriteMaskAll = 15,
    };

    enum VertexFormat : uint32_t
    {
        kVertexFormatInvalid = 0,
        kVertexFormatUChar2 = 1,
        kVertexFormatUChar3 = 2,
        kVertexFormatUChar4 = 3,
        kVertexFormatChar2 = 4,
        kVertexFormatChar3 = 5,
        kVertexFormatChar4 = 6,
        kVertexFormatUChar2Normalized = 7,
        kVertexFormatUChar3Normalized = 8,
        kVertexFormatUChar4Normalized = 9,
        kVertexFormatChar2Normalized = 10,
        kVertexFormatChar3Normalized = 11,
        kVertexFormatChar4Normalized = 12,
        kVertexFormatUShort2 = 13,
        kVertexFormatUShort3 = 14,
        kVertexFormatUShort4 = 15,
        kVertexFormatShort2 = 16,
        kVertexFormatShort3 = 17,
        kVertexFormatShort4 = 18,
        kVertexFormatUShort2Normalized = 19,
        kVertexFormatUShort3Normalized = 20,
        kVertexFormatUShort4Normalized = 21,
        kVertexFormatShort2Normalized = 22,
        kVertexFormatShort3Normalized = 23,
        kVertexFormatShort4Normalized = 24,
        kVertexFormatHalf2 = 25,
        kVertexFormatHalf3 = 26,
        kVertexFormatHalf4 = 27,
        kVertexFormatFloat = 28,
        kVertexFormatFloat2 = 29,
        kVertexFormatFloat3 = 30,
        kVertexFormatFloat4 = 31,
        kVertexFormatInt = 32,
        kVertexFormatInt2 = 33,
        kVertexFormatInt3 = 34,
        kVertexFormatInt4 = 35,
        kVertexFormatUInt = 36,
        kVertexFormatUInt2 = 37,
        kVertexFormatUInt3 = 38,
        kVertexFormatUInt4 = 39,
    };
    // Bytes one vertex of the format reads (0 for Invalid).
    int VertexFormatSize(VertexFormat format);

    enum VertexStepFunction : uint32_t
    {
        kVertexStepFunctionConstant = 0,
        kVertexStepFunctionPerVertex = 1,
        kVertexStepFunctionPerInstance = 2,
        kVertexStepFunctionPerPatch = 3,
        kVertexStepFunctionPerPatchControlPoint = 4,
    };

    enum FunctionType : uint32_t
    {
        kFunctionTypeVertex = 1,
        kFunctionTypeFragment = 2,
        kFunctionTypeKernel = 3,
    };

    // Shader data types of function attributes (a subset: the types the engine's shaders use).
    enum DataType : uint32_t
    {
        kDataTypeNone = 0,
        kDataTypeFloat = 3,
        kDataTypeFloat2 = 4,
        kDataTypeFloat3 = 5,
        kDataTypeFloat4 = 6,
        kDataTypeHalf = 16,
        kDataTypeHalf2 = 17,
        kDataTypeHalf3 = 18,
        kDataTypeHalf4 = 19,
        kDataTypeInt = 29,
        kDataTypeInt2 = 30,
        kDataTypeInt3 = 31,
        kDataTypeInt4 = 32,
        kDataTypeUInt = 33,
        kDataTypeUInt2 = 34,
        kDataTypeUInt3 = 35,
        kDataTypeUInt4 = 36,
        kDataTypeUShort2 = 42,
        kDataTypeUShort3 = 43,
        kDataTypeUShort4 = 44,
        kDataTypeUChar2 = 50,
        kDataTypeUChar3 = 51,
        kDataTypeUChar4 = 52,
    };

    // The system's binding limits: 31 buffer and texture indices per stage, 16 samplers, 8 colour
    // attachments.
    constexpr int kMaxBufferIndex = 31;
    constexpr int kMaxTextureIndex = 31;
    constexpr int kMaxSamplerIndex = 16;
    constexpr int kMaxColorAttachments = 8;
    constexpr int kMaxVertexAttributes = 31;

    // ----- Plain argument records -----

    struct Origin
    {
        int x = 0, y = 0, z = 0;
    };
    struct Size
    {
        int width = 0, height = 0, depth = 1;
    };
    struct Region
    {
        Origin origin;
        Size size;
        static Region Make2D(int x, int y, int width, int height) { return Region{{x, y, 0}, {width, height, 1}}; }
    };
    struct Range
    {
        size_t location = 0, length = 0;
    };
    struct ClearColor
    {
        double red = 0, green = 0, blue = 0, alpha = 1;
    };
    struct Viewport
    {
        double originX = 0, originY = 0, width = 0, height = 0, znear = 0, zfar = 1;
    };
    struct ScissorRect
    {
        int x = 0, y = 0, width = 0, height = 0;
    };

    // ----- Objects -----

    namespace detail
    {
        struct DeviceState;
        using DeviceStateRef = std::shared_ptr<DeviceState>;
    }

    // Every layer record: a kind ("Texture"), a number per kind and an optional label. The number of
    // live records is counted so tests can see that nothing a device user made is left behind.
    class Object
    {
    public:
        explicit Object(const char* kind);
        Object(const Object&) = delete;
        Object& operator=(const Object&) = delete;
        virtual ~Object();
        const char* Kind() const { return m_Kind; }
        uint32_t Number() const { return m_Number; }
        void SetLabel(std::string label);
        std::string Label() const;
        // The label, else "<kind>#<number>".
        std::string Name() const;

    private:
        const char* m_Kind;
        uint32_t m_Number;
        mutable std::mutex m_LabelMutex;
        std::string m_Label;
    };
    using ObjectRef = std::shared_ptr<Object>;

    // Layer records alive in the process, all kinds.
    int LiveObjectCount();
    // Live records of one kind ("Texture", "CommandBuffer", ...).
    int LiveObjectCount(const std::string& kind);

    // A Foundation error object: what the system's calls with an error out-parameter answer.
    class Error : public Object
    {
    public:
        Error(int code, std::string description, std::string failureReason)
            : Object("Error"), m_Code(code), m_Description(std::move(description)), m_FailureReason(std::move(failureReason))
        {
        }
        int Code() const { return m_Code; }
        const std::string& LocalizedDescription() const { return m_Description; }
        const std::string& LocalizedFailureReason() const { return m_FailureReason; }

    private:
        int m_Code;
        std::string m_Description;
        std::string m_FailureReason;
    };
    using ErrorRef = std::shared_ptr<Error>;

    // ----- Autorelease pools -----

    // Pools of the calling thread: Push returns a token, Pop(token) releases everything autoreleased
    // since (inner pools left open are popped with it). Autorelease without a pool holds nothing.
    using AutoreleasePoolToken = size_t;
    AutoreleasePoolToken AutoreleasePoolPush();
    void AutoreleasePoolPop(AutoreleasePoolToken token);
    void Autorelease(ObjectRef object);
    // Objects held by the calling thread's open pools.
    size_t AutoreleasedCount();
    class AutoreleasePool
    {
    public:
        AutoreleasePool() : m_Token(AutoreleasePoolPush()) {}
        ~AutoreleasePool() { AutoreleasePoolPop(m_Token); }
        AutoreleasePool(const AutoreleasePool&) = delete;
        AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    private:
        AutoreleasePoolToken m_Token;
    };

    // ----- Descriptors -----

    struct TextureDescriptor
    {
        static constexpr const char* kClassName = "MTLTextureDescriptor";
        TextureType type = kTextureType2D;
        PixelFormat pixelFormat = kPixelFormatInvalid;
        int width = 0;
        int height = 0;
        int depth = 1;
        int mipmapLevelCount = 1;
        int arrayLength = 1;
        int sampleCount = 1;
        uint32_t usage = kTextureUsageShaderRead;
        StorageMode storageMode = kStorageModeShared;
        // A 2D descriptor without mipmaps (the system's texture2DDescriptor... convenience).
        static TextureDescriptor Texture2D(PixelFormat format, int width, int height);
    };

    class Texture;
    using TextureRef = std::shared_ptr<Texture>;

    // One attachment of a render pass: texture, level, slice, depth plane, load and store actions
    // and the multisample resolve target. Defaults are the system's: don't care, don't care.
    class RenderPassAttachmentDescriptor : public Object
    {
    public:
        static constexpr const char* kClassName = "MTLRenderPassAttachmentDescriptor";
        RenderPassAttachmentDescriptor() : Object("RenderPassAttachmentDescriptor") {}
        explicit RenderPassAttachmentDescriptor(const char* kind) : Object(kind) {}
        TextureRef texture;
        int level = 0;
        int slice = 0;
        int depthPlane = 0;
        LoadAction loadAction = kLoadActionDontCare;
        StoreAction storeAction = kStoreActionDontCare;
        TextureRef resolveTexture;
        int resolveLevel = 0;
        int resolveSlice = 0;
        int resolveDepthPlane = 0;
    };
    class RenderPassColorAttachmentDescriptor : public RenderPassAttachmentDescriptor
    {
    public:
        static constexpr const char* kClassName = "MTLRenderPassColorAttachmentDescriptor";
        RenderPassColorAttachmentDescriptor() : RenderPassAttachmentDescriptor("RenderPassColorAttachmentDescriptor") {}
        ClearColor clearColor{0, 0, 0, 1};
    };
    class RenderPassDepthAttachmentDescriptor : public RenderPassAttachmentDescriptor
    {
    public:
        static constexpr const char* kClassName = "MTLRenderPassDepthAttachmentDescriptor";
        RenderPassDepthAttachmentDescriptor() : RenderPassAttachmentDescriptor("RenderPassDepthAttachmentDescriptor") {}
        double clearDepth = 1.0;
    };
    class RenderPassStencilAttachmentDescriptor : public RenderPassAttachmentDescriptor
    {
    public:
        static constexpr const char* kClassName = "MTLRenderPassStencilAttachmentDescriptor";
        RenderPassStencilAttachmentDescriptor() : RenderPassAttachmentDescriptor("RenderPassStencilAttachmentDescriptor") {}
        uint32_t clearStencil = 0;
    };
    using RenderPassAttachmentDescriptorRef = std::shared_ptr<RenderPassAttachmentDescriptor>;
    using RenderPassColorAttachmentDescriptorRef = std::shared_ptr<RenderPassColorAttachmentDescriptor>;
    using RenderPassDepthAttachmentDescriptorRef = std::shared_ptr<RenderPassDepthAttachmentDescriptor>;
    using RenderPassStencilAttachmentDescriptorRef = std::shared_ptr<RenderPassStencilAttachmentDescriptor>;

    // A render pass: up to eight colour attachments, a depth and a stencil attachment. The colour
    // accessor makes the attachment on first use, as the system's array does; SetColorAttachment
    // replaces it (null removes it).
    class RenderPassDescriptor : public Object
    {
    public:
        static constexpr const char* kClassName = "MTLRenderPassDescriptor";
        RenderPassDescriptor();
        // Null for an index past the limit.
        RenderPassColorAttachmentDescriptorRef ColorAttachment(int index);
        void SetColorAttachment(int index, RenderPassColorAttachmentDescriptorRef attachment);
        // The attachment at the index without making one (null when there is none).
        const RenderPassColorAttachmentDescriptorRef& PeekColorAttachment(int index) const;
        const RenderPassDepthAttachmentDescriptorRef& DepthAttachment() const { return m_Depth; }
        void SetDepthAttachment(RenderPassDepthAttachmentDescriptorRef attachment) { m_Depth = std::move(attachment); }
        const RenderPassStencilAttachmentDescriptorRef& StencilAttachment() const { return m_Stencil; }
        void SetStencilAttachment(RenderPassStencilAttachmentDescriptorRef attachment) { m_Stencil = std::move(attachment); }

    private:
        std::array<RenderPassColorAttachmentDescriptorRef, kMaxColorAttachments> m_Colors;
        RenderPassDepthAttachmentDescriptorRef m_Depth;
        RenderPassStencilAttachmentDescriptorRef m_Stencil;
    };
    using RenderPassDescriptorRef = std::shared_ptr<RenderPassDescriptor>;

    class StencilDescriptor : public Object
    {
    public:
        static constexpr const char* kClassName = "MTLStencilDescriptor";
        StencilDescriptor() : Object("StencilDescriptor") {}
        CompareFunction stencilCompareFunction = kCompareFunctionAlways;
        StencilOperation stencilFailureOperation = kStencilOperationKeep;
        StencilOperation depthFailureOperation = kStencilOperationKeep;
        StencilOperation depthStencilPassOperation = kStencilOperationKeep;
        uint32_t readMask = 0xFFFFFFFF;
        uint32_t writeMask = 0xFFFFFFFF;
    };
    using StencilDescriptorRef = std::shared_ptr<StencilDescriptor>;

    class DepthStencilDescriptor : public Object
    {
    public:
        static constexpr const char* kClassName = "MTLDepthStencilDescriptor";
        DepthStencilDescriptor() : Object("DepthStencilDescriptor") {}
        CompareFunction depthCompareFunction = kCompareFunctionAlways;
        bool depthWriteEnabled = false;
        StencilDescriptorRef frontFaceStencil;
        StencilDescriptorRef backFaceStencil;
        std::string label;
    };
    using DepthStencilDescriptorRef = std::shared_ptr<DepthStencilDescriptor>;

    class SamplerDescriptor : public Object
    {
    public:
        static constexpr const char* kClassName = "MTLSamplerDescriptor";
        SamplerDescriptor() : Object("SamplerDescriptor") {}
        SamplerMinMagFilter minFilter = kSamplerMinMagFilterNearest;
        SamplerMinMagFilter magFilter = kSamplerMinMagFilterNearest;
        SamplerMipFilter mipFilter = kSamplerMipFilterNotMipmapped;
        SamplerAddressMode sAddressMode = kSamplerAddressModeClampToEdge;
        SamplerAddressMode tAddressMode = kSamplerAddressModeClampToEdge;
        SamplerAddressMode rAddressMode = kSamplerAddressModeClampToEdge;
        int maxAnisotropy = 1;
        float lodMinClamp = 0.0f;
        float lodMaxClamp = 3.402823466e+38f;
        CompareFunction compareFunction = kCompareFunctionNever;
        bool normalizedCoordinates = true;
        std::string label;
    };
    using SamplerDescriptorRef = std::shared_ptr<SamplerDescriptor>;

    class VertexAttributeDescriptor : public Object
    {
    public:
        static constexpr const char* kClassName = "MTLVertexAttributeDescriptor";
        VertexAttributeDescriptor() : Object("VertexAttributeDescriptor") {}
        VertexFormat format = kVertexFormatInvalid;
        int offset = 0;
        int bufferIndex = 0;
    };
    using VertexAttributeDescriptorRef = std::shared_ptr<VertexAttributeDescriptor>;

    class VertexBufferLayoutDescriptor : public Object
    {
    public:
        static constexpr const char* kClassName = "MTLVertexBufferLayoutDescriptor";
        VertexBufferLayoutDescriptor() : Object("VertexBufferLayoutDescriptor") {}
        int stride = 0;
        VertexStepFunction stepFunction = kVertexStepFunctionPerVertex;
        int stepRate = 1;
    };
    using VertexBufferLayoutDescriptorRef = std::shared_ptr<VertexBufferLayoutDescriptor>;

    // Attributes and buffer layouts by index; the accessors make the entry on first use.
    class VertexDescriptor : public Object
    {
    public:
        static constexpr const char* kClassName = "MTLVertexDescriptor";
        VertexDescriptor() : Object("VertexDescriptor") {}
        // Null for an index past the limit.
        VertexAttributeDescriptorRef Attribute(int index);
        VertexBufferLayoutDescriptorRef Layout(int index);
        const VertexAttributeDescriptorRef& PeekAttribute(int index) const;
        const VertexBufferLayoutDescriptorRef& PeekLayout(int index) const;

    private:
        std::array<VertexAttributeDescriptorRef, kMaxVertexAttributes> m_Attributes;
        std::array<VertexBufferLayoutDescriptorRef, kMaxBufferIndex> m_Layouts;
    };
    using VertexDescriptorRef = std::shared_ptr<VertexDescriptor>;

    class RenderPipelineColorAttachmentDescriptor : public Object
    {
    public:
        static constexpr const char* kClassName = "MTLRenderPipelineColorAttachmentDescriptor";
        RenderPipelineColorAttachmentDescriptor() : Object("RenderPipelineColorAttachmentDescriptor") {}
        PixelFormat pixelFormat = kPixelFormatInvalid;
        bool blendingEnabled = false;
        BlendFactor sourceRGBBlendFactor = kBlendFactorOne;
        BlendFactor destinationRGBBlendFactor = kBlendFactorZero;
        BlendOperation rgbBlendOperation = kBlendOperationAdd;
        BlendFactor sourceAlphaBlendFactor = kBlendFactorOne;
        BlendFactor destinationAlphaBlendFactor = kBlendFactorZero;
        BlendOperation alphaBlendOperation = kBlendOperationAdd;
        uint32_t writeMask = kColorWriteMaskAll;
    };
    using RenderPipelineColorAttachmentDescriptorRef = std::shared_ptr<RenderPipelineColorAttachmentDescriptor>;

    class Function;
    using FunctionRef = std::shared_ptr<Function>;

    class RenderPipelineDescriptor : public Object
    {
    public:
        static constexpr const char* kClassName = "MTLRenderPipelineDescriptor";
        RenderPipelineDescriptor() : Object("RenderPipelineDescriptor") {}
        // Null for an index past the limit; made on first use.
        RenderPipelineColorAttachmentDescriptorRef ColorAttachment(int index);
        void SetColorAttachment(int index, RenderPipelineColorAttachmentDescriptorRef attachment);
        const RenderPipelineColorAttachmentDescriptorRef& PeekColorAttachment(int index) const;
        std::string label;
        FunctionRef vertexFunction;
        FunctionRef fragmentFunction;
        VertexDescriptorRef vertexDescriptor;
        PixelFormat depthAttachmentPixelFormat = kPixelFormatInvalid;
        PixelFormat stencilAttachmentPixelFormat = kPixelFormatInvalid;
        int sampleCount = 1;
        bool alphaToCoverageEnabled = false;
        // Tessellation (post-tessellation vertex functions only).
        int maxTessellationFactor = 16;
        bool tessellationFactorScaleEnabled = false;
        uint32_t tessellationPartitionMode = 0;
        uint32_t tessellationOutputWindingOrder = 0;
        uint32_t tessellationFactorStepFunction = 0;
        uint32_t tessellationFactorFormat = 0;
        uint32_t tessellationControlPointIndexType = 0;

    private:
        std::array<RenderPipelineColorAttachmentDescriptorRef, kMaxColorAttachments> m_Colors;
    };
    using RenderPipelineDescriptorRef = std::shared_ptr<RenderPipelineDescriptor>;

    // Stage-input descriptors of tessellation pipelines: kept as records, the layer checks nothing.
    class AttributeDescriptor : public Object
    {
    public:
        static constexpr const char* kClassName = "MTLAttributeDescriptor";
        AttributeDescriptor() : Object("AttributeDescriptor") {}
        uint32_t format = 0;
        int offset = 0;
        int bufferIndex = 0;
    };
    class BufferLayoutDescriptor : public Object
    {
    public:
        static constexpr const char* kClassName = "MTLBufferLayoutDescriptor";
        BufferLayoutDescriptor() : Object("BufferLayoutDescriptor") {}
        int stride = 0;
        uint32_t stepFunction = 1;
        int stepRate = 1;
    };
    class StageInputOutputDescriptor : public Object
    {
    public:
        static constexpr const char* kClassName = "MTLStageInputOutputDescriptor";
        StageInputOutputDescriptor() : Object("StageInputOutputDescriptor") {}
        std::map<int, std::shared_ptr<AttributeDescriptor>> attributes;
        std::map<int, std::shared_ptr<BufferLayoutDescriptor>> layouts;
        uint32_t indexType = 0;
        int indexBufferIndex = 0;
    };
    using StageInputOutputDescriptorRef = std::shared_ptr<StageInputOutputDescriptor>;

    class ComputePipelineDescriptor : public Object
    {
    public:
        static constexpr const char* kClassName = "MTLComputePipelineDescriptor";
        ComputePipelineDescriptor() : Object("ComputePipelineDescriptor") {}
        std::string label;
        FunctionRef computeFunction;
        StageInputOutputDescriptorRef stageInputDescriptor;
        bool threadGroupSizeIsMultipleOfThreadExecutionWidth = false;
        int maxTotalThreadsPerThreadgroup = 0;
    };
    using ComputePipelineDescriptorRef = std::shared_ptr<ComputePipelineDescriptor>;

    class CompileOptions : public Object
    {
    public:
        static constexpr const char* kClassName = "MTLCompileOptions";
        CompileOptions() : Object("CompileOptions") {}
        std::map<std::string, std::string> preprocessorMacros;
        bool fastMathEnabled = true;
        uint32_t languageVersion = 0;
    };
    using CompileOptionsRef = std::shared_ptr<CompileOptions>;

    // ----- The framework bundle and its classes -----

    // A class looked up by name: descriptors are made from it with New<T>(), which answers null when
    // the class is not T's.
    class Class
    {
    public:
        explicit Class(std::string name) : m_Name(std::move(name)) {}
        const std::string& Name() const { return m_Name; }
        template <class T>
        std::shared_ptr<T> New() const
        {
            if (m_Name != T::kClassName)
                return nullptr;
            return std::make_shared<T>();
        }

    private:
        std::string m_Name;
    };
    using ClassRef = std::shared_ptr<const Class>;

    // The Metal framework bundle: answers the nineteen descriptor classes by name. Tests can take a
    // class out (and put every one back with Reset).
    class Bundle
    {
    public:
        Bundle();
        // Null for a name the bundle does not hold.
        ClassRef ClassNamed(const std::string& name) const;
        void RemoveClass(const std::string& name);
        void Reset();
        static const std::vector<std::string>& ClassNames();

    private:
        mutable std::mutex m_Mutex;
        std::map<std::string, ClassRef> m_Classes;
    };
    using BundleRef = std::shared_ptr<Bundle>;
    // The process's framework bundle.
    const BundleRef& MetalBundle();

    // ----- Resources -----

    class Texture : public Object, public std::enable_shared_from_this<Texture>
    {
    public:
        Texture(const TextureDescriptor& descriptor, detail::DeviceStateRef device);
        ~Texture() override;
        const TextureDescriptor& Descriptor() const { return m_Descriptor; }
        TextureType GetTextureType() const { return m_Descriptor.type; }
        int Width() const { return m_Descriptor.width; }
        int Height() const { return m_Descriptor.height; }
        int Depth() const { return m_Descriptor.depth; }
        int MipmapLevelCount() const { return m_Descriptor.mipmapLevelCount; }
        int ArrayLength() const { return m_Descriptor.arrayLength; }
        int SampleCount() const { return m_Descriptor.sampleCount; }
        uint32_t Usage() const { return m_Descriptor.usage; }
        StorageMode GetStorageMode() const { return m_Descriptor.storageMode; }
        PixelFormat Format() const { return m_Descriptor.pixelFormat; }
        // Width, height and depth of a mip level (at least 1 each), and the same in blocks of the
        // texture's format.
        Size LevelSize(int level) const;
        Size LevelBlocks(int level) const;
        // A pixel region as blocks: false when it does not start on a block or ends inside one short
        // of the level's edge.
        bool RegionBlocks(const Region& region, int level, Region& blocks) const;
        // Slices: the array length, times 6 for cubes.
        int SliceCount() const;

        // CPU access, checked: a region inside the level, a level and slice the texture has, a
        // bytes-per-row that holds a row; not on memoryless or multisample textures.
        void ReplaceRegion(const Region& region, int level, int slice, const void* bytes, size_t bytesPerRow, size_t bytesPerImage = 0);
        void ReplaceRegion(const Region& region, int level, const void* bytes, size_t bytesPerRow) { ReplaceRegion(region, level, 0, bytes, bytesPerRow); }
        void GetBytes(void* bytes, size_t bytesPerRow, const Region& region, int level, int slice = 0, size_t bytesPerImage = 0) const;
        // A view of other format, type, levels and slices over the same pixels. Null (validation) when
        // the ranges are past the texture, the pixel size differs, or the format differs without the
        // PixelFormatView usage.
        TextureRef NewTextureView(PixelFormat format, TextureType type, Range levels, Range slices);
        // The same with every level and slice and the texture's own type.
        TextureRef NewTextureView(PixelFormat format);

        // Tests: the pixel's bytes as stored (the block holding it for compressed formats), and 8-bit
        // colour formats read as RGBA (BGRA swapped).
        std::vector<uint8_t> PixelBytes(int x, int y, int level = 0, int slice = 0) const;
        std::array<uint8_t, 4> ReadRGBA8(int x, int y, int level = 0, int slice = 0) const;
        // Depth32Float and R32Float as a float, Stencil8 as its byte value.
        float ReadFloat(int x, int y, int level = 0, int slice = 0) const;

        // Drawable textures of a framebuffer-only layer: only render passes may use them.
        bool IsFramebufferOnly() const { return m_FramebufferOnly; }
        void SetFramebufferOnly(bool only) { m_FramebufferOnly = only; }

        // The layer's own: pixel storage of one level and slice (zeros until written). Views share
        // the storage of the texture they were made from.
        struct Storage;
        std::vector<uint8_t> CopyImage(int level, int slice) const;
        void WriteImage(int level, int slice, const std::vector<uint8_t>& pixels);
        // WriteImage(level, slice, source.CopyImage(sourceLevel, sourceSlice)) without the copy in
        // between (a resolve into the drawable each frame).
        void WriteImageFrom(int level, int slice, const Texture& source, int sourceLevel, int sourceSlice);
        // Every pixel of the level and slice, or of one depth plane of a 3D texture.
        void FillImage(int level, int slice, const std::vector<uint8_t>& pixel, int plane = -1);
        const detail::DeviceStateRef& DeviceState() const { return m_Device; }

    private:
        std::string CheckCPUAccess(const Region& region, int level, int slice, const void* bytes, size_t bytesPerRow, Region& blocks) const;
        TextureDescriptor m_Descriptor;
        detail::DeviceStateRef m_Device;
        std::shared_ptr<Storage> m_Storage;
        int m_BaseLevel = 0;
        int m_BaseSlice = 0;
        bool m_FramebufferOnly = false;
    };

    class Buffer : public Object
    {
    public:
        Buffer(size_t length, uint32_t options, detail::DeviceStateRef device);
        size_t Length() const { return m_Bytes.size(); }
        uint32_t Options() const { return m_Options; }
        StorageMode GetStorageMode() const { return StorageMode((m_Options >> 4) & 0xF); }
        // The CPU address of the contents; null for private and memoryless storage.
        void* Contents();
        // The layer's own: the bytes whatever the storage mode (blits and tests).
        uint8_t* Bytes() { return m_Bytes.data(); }
        const uint8_t* Bytes() const { return m_Bytes.data(); }
        void DidModifyRange(Range range);

    private:
        std::vector<uint8_t> m_Bytes;
        uint32_t m_Options;
        detail::DeviceStateRef m_Device;
    };
    using BufferRef = std::shared_ptr<Buffer>;

    // ----- States -----

    class DepthStencilState : public Object
    {
    public:
        DepthStencilState(const DepthStencilDescriptor& descriptor);
        CompareFunction DepthCompareFunction() const { return m_DepthCompare; }
        bool DepthWriteEnabled() const { return m_DepthWrite; }
        // Copies of the face descriptors (null where there was none).
        const StencilDescriptorRef& FrontFaceStencil() const { return m_Front; }
        const StencilDescriptorRef& BackFaceStencil() const { return m_Back; }

    private:
        CompareFunction m_DepthCompare;
        bool m_DepthWrite;
        StencilDescriptorRef m_Front;
        StencilDescriptorRef m_Back;
    };
    using DepthStencilStateRef = std::shared_ptr<DepthStencilState>;

    class SamplerState : public Object
    {
    public:
        explicit SamplerState(const SamplerDescriptor& descriptor);
        const SamplerDescriptor& Descriptor() const { return m_Descriptor; }

    private:
        SamplerDescriptor m_Descriptor;
    };
    using SamplerStateRef = std::shared_ptr<SamplerState>;

    // A shader function's attribute (vertex attributes and stage-input attributes).
    struct FunctionAttribute
    {
        std::string name;
        int attributeIndex = 0;
        DataType attributeType = kDataTypeNone;
        bool active = true;
        bool isPatchData = false;
        bool isPatchControlPointData = false;
    };

    // A resource a function names in its argument table: [[buffer(n)]], [[texture(n)]], [[sampler(n)]].
    enum ArgumentKind : uint32_t
    {
        kArgumentBuffer = 0,
        kArgumentTexture = 1,
        kArgumentSampler = 2,
    };
    struct FunctionArgument
    {
        ArgumentKind kind = kArgumentBuffer;
        int index = 0;
        std::string name;
    };

    // What the library's scan found of one function.
    struct FunctionInfo
    {
        std::string name;
        FunctionType type = kFunctionTypeVertex;
        // Stage-in attributes of a vertex function; for a post-tessellation function they are its
        // stage-input attributes (patch and control-point data) and it has no vertex attributes.
        std::vector<FunctionAttribute> attributes;
        std::vector<FunctionArgument> arguments;
        // 0 none, 1 triangle, 2 quad (post-tessellation vertex functions, [[patch(...)]]).
        uint32_t patchType = 0;
        int patchControlPointCount = 0;
    };

    class Function : public Object
    {
    public:
        Function(FunctionInfo info, detail::DeviceStateRef device);
        const std::string& FunctionName() const { return m_Info.name; }
        FunctionType GetFunctionType() const { return m_Info.type; }
        const std::vector<FunctionAttribute>& VertexAttributes() const { return m_Info.patchType == 0 ? m_Info.attributes : m_None; }
        const std::vector<FunctionAttribute>& StageInputAttributes() const { return m_Info.attributes; }
        const std::vector<FunctionArgument>& Arguments() const { return m_Info.arguments; }
        uint32_t PatchType() const { return m_Info.patchType; }
        int PatchControlPointCount() const { return m_Info.patchControlPointCount; }
        const FunctionInfo& Info() const { return m_Info; }
        const detail::DeviceStateRef& DeviceState() const { return m_Device; }

    private:
        FunctionInfo m_Info;
        std::vector<FunctionAttribute> m_None;
        detail::DeviceStateRef m_Device;
    };

    class Library : public Object
    {
    public:
        Library(std::vector<FunctionRef> functions);
        // Null for a name the library does not hold.
        FunctionRef NewFunctionWithName(const std::string& name) const;
        std::vector<std::string> FunctionNames() const;

    private:
        std::vector<FunctionRef> m_Functions;
    };
    using LibraryRef = std::shared_ptr<Library>;

    class RenderPipelineState : public Object
    {
    public:
        explicit RenderPipelineState(const RenderPipelineDescriptor& descriptor);
        const FunctionRef& VertexFunction() const { return m_Vertex; }
        const FunctionRef& FragmentFunction() const { return m_Fragment; }
        PixelFormat ColorPixelFormat(int index) const { return index >= 0 && index < kMaxColorAttachments ? m_ColorFormats[size_t(index)] : kPixelFormatInvalid; }
        // The colour attachment as the state was made (null for one never set).
        const RenderPipelineColorAttachmentDescriptorRef& ColorAttachment(int index) const;
        PixelFormat DepthPixelFormat() const { return m_Depth; }
        PixelFormat StencilPixelFormat() const { return m_Stencil; }
        int SampleCount() const { return m_SampleCount; }
        bool AlphaToCoverageEnabled() const { return m_AlphaToCoverage; }
        const VertexDescriptorRef& GetVertexDescriptor() const { return m_VertexDescriptor; }
        int MaxTessellationFactor() const { return m_MaxTessellationFactor; }

    private:
        FunctionRef m_Vertex;
        FunctionRef m_Fragment;
        std::array<PixelFormat, kMaxColorAttachments> m_ColorFormats{};
        std::array<RenderPipelineColorAttachmentDescriptorRef, kMaxColorAttachments> m_Colors;
        PixelFormat m_Depth;
        PixelFormat m_Stencil;
        int m_SampleCount;
        bool m_AlphaToCoverage;
        VertexDescriptorRef m_VertexDescriptor;
        int m_MaxTessellationFactor;
    };
    using RenderPipelineStateRef = std::shared_ptr<RenderPipelineState>;

    class ComputePipelineState : public Object
    {
    public:
        explicit ComputePipelineState(FunctionRef function, bool stageInput = false, int maxThreads = 1024)
            : Object("ComputePipelineState"), m_Function(std::move(function)), m_StageInput(stageInput), m_MaxThreads(maxThreads)
        {
        }
        const FunctionRef& GetFunction() const { return m_Function; }
        int MaxTotalThreadsPerThreadgroup() const { return m_MaxThreads; }
        int ThreadExecutionWidth() const { return 32; }
        // Made with a stage-input descriptor (setStageInRegion: needs one).
        bool HasStageInput() const { return m_StageInput; }

    private:
        FunctionRef m_Function;
        bool m_StageInput;
        int m_MaxThreads;
    };
    using ComputePipelineStateRef = std::shared_ptr<ComputePipelineState>;

    // ----- Commands -----

    class CommandBuffer;
    using CommandBufferRef = std::shared_ptr<CommandBuffer>;
    class Drawable;
    using DrawableRef = std::shared_ptr<Drawable>;

    // What encoders share: the command buffer they record into, EndEncoding, labels and debug groups.
    // Every call after EndEncoding is a validation failure.
    class CommandEncoder : public Object
    {
    public:
        CommandEncoder(const char* kind, CommandBufferRef commandBuffer);
        // Released without EndEncoding: a validation failure, and the buffer may take another encoder.
        ~CommandEncoder() override;
        void EndEncoding();
        bool IsEnded() const { return m_Ended; }
        void PushDebugGroup(const std::string& name);
        void PopDebugGroup();
        void InsertDebugSignpost(const std::string& name);

    protected:
        // False (with the validation failure reported) when the encoder has ended.
        bool Usable(const char* call);
        void Record(const std::string& line);
        void Validation(const std::string& text);
        // Work done when the command buffer executes, in encoding order.
        void Perform(std::function<void()> work);
        // Subclasses check and finish at the end; false keeps the encoder open (the call dropped).
        virtual bool WillEnd() { return true; }
        CommandBufferRef m_CommandBuffer;
        bool m_Ended = false;
        int m_DebugGroups = 0;
    };

    // One attachment of an open pass as the encoder took it from the pass descriptor.
    struct PassAttachment
    {
        TextureRef texture;
        int level = 0;
        int slice = 0;
        int depthPlane = 0;
        LoadAction loadAction = kLoadActionDontCare;
        StoreAction storeAction = kStoreActionDontCare;
        TextureRef resolveTexture;
        int resolveLevel = 0;
        int resolveSlice = 0;
        // The clear value as one pixel of the texture's format.
        std::vector<uint8_t> clearPixel;
    };

    class RenderCommandEncoder : public CommandEncoder
    {
    public:
        // Slots 0 to 7 colour, 8 depth, 9 stencil.
        static constexpr int kDepthSlot = kMaxColorAttachments;
        static constexpr int kStencilSlot = kMaxColorAttachments + 1;
        RenderCommandEncoder(CommandBufferRef commandBuffer, RenderPassDescriptorRef descriptor, std::array<PassAttachment, kMaxColorAttachments + 2> attachments,
                             int width, int height);
        const PassAttachment& Attachment(int slot) const { return m_Attachments[size_t(slot)]; }
        // The pass's attachments and their size.
        int RenderTargetWidth() const { return m_Width; }
        int RenderTargetHeight() const { return m_Height; }
        const RenderPassDescriptorRef& PassDescriptor() const { return m_Descriptor; }

        void SetRenderPipelineState(const RenderPipelineStateRef& state);
        void SetDepthStencilState(const DepthStencilStateRef& state);
        void SetStencilReferenceValue(uint32_t value);
        void SetCullMode(CullMode mode);
        void SetFrontFacingWinding(Winding winding);
        void SetDepthBias(float depthBias, float slopeScale, float clamp);
        void SetDepthClipMode(DepthClipMode mode);
        void SetTriangleFillMode(TriangleFillMode mode);
        void SetViewport(const Viewport& viewport);
        void SetScissorRect(const ScissorRect& rect);
        void SetBlendColor(float red, float green, float blue, float alpha);
        void SetVertexBuffer(const BufferRef& buffer, size_t offset, int index);
        void SetVertexBufferOffset(size_t offset, int index);
        void SetVertexBytes(const void* bytes, size_t length, int index);
        void SetFragmentBuffer(const BufferRef& buffer, size_t offset, int index);
        void SetFragmentBufferOffset(size_t offset, int index);
        void SetFragmentBytes(const void* bytes, size_t length, int index);
        void SetVertexTexture(const TextureRef& texture, int index);
        void SetFragmentTexture(const TextureRef& texture, int index);
        void SetVertexSamplerState(const SamplerStateRef& sampler, int index);
        void SetFragmentSamplerState(const SamplerStateRef& sampler, int index);
        void DrawPrimitives(PrimitiveType type, size_t vertexStart, size_t vertexCount, size_t instanceCount = 1);
        void DrawIndexedPrimitives(PrimitiveType type, size_t indexCount, IndexType indexType, const BufferRef& indexBuffer, size_t indexBufferOffset,
                                   size_t instanceCount = 1);
        // Indirect draws read {vertex count, instance count, vertex start, base instance} (16 bytes),
        // indexed {index count, instance count, index start, base vertex, base instance} (20 bytes).
        void DrawPrimitivesIndirect(PrimitiveType type, const BufferRef& indirectBuffer, size_t indirectBufferOffset);
        void DrawIndexedPrimitivesIndirect(PrimitiveType type, IndexType indexType, const BufferRef& indexBuffer, size_t indexBufferOffset,
                                           const BufferRef& indirectBuffer, size_t indirectBufferOffset);
        // Tessellation: the factor buffer must be set before drawPatches.
        void SetTessellationFactorBuffer(const BufferRef& buffer, size_t offset, size_t instanceStride);
        void SetTessellationFactorScale(float scale);
        void DrawPatches(int numberOfPatchControlPoints, size_t patchStart, size_t patchCount, const BufferRef& patchIndexBuffer,
                         size_t patchIndexBufferOffset, size_t instanceCount, size_t baseInstance);
        // Final store actions of attachments opened with kStoreActionUnknown.
        void SetColorStoreAction(StoreAction action, int index);
        void SetDepthStoreAction(StoreAction action);
        void SetStencilStoreAction(StoreAction action);
        // Whether the encoder answers a selector (the device's answer, settable in tests).
        bool RespondsToSelector(const std::string& selector) const;

        // What is bound now (tests).
        const RenderPipelineStateRef& BoundRenderPipelineState() const { return m_Pipeline; }
        const DepthStencilStateRef& BoundDepthStencilState() const { return m_DepthStencil; }
        uint32_t StencilReferenceValue() const { return m_StencilRef; }
        CullMode GetCullMode() const { return m_CullMode; }
        Winding GetFrontFacingWinding() const { return m_Winding; }
        std::array<float, 3> GetDepthBias() const { return m_DepthBias; }
        DepthClipMode GetDepthClipMode() const { return m_DepthClip; }
        TriangleFillMode GetTriangleFillMode() const { return m_FillMode; }
        const Viewport& GetViewport() const { return m_Viewport; }
        const ScissorRect& GetScissorRect() const { return m_Scissor; }
        const BufferRef& VertexBuffer(int index) const;
        size_t VertexBufferOffset(int index) const;
        const BufferRef& FragmentBuffer(int index) const;
        const TextureRef& FragmentTexture(int index) const;
        int Draws() const { return m_Draws; }

    private:
        bool WillEnd() override;
        bool BufferIndexOk(const char* call, int index);
        bool TextureIndexOk(const char* call, int index);
        bool DrawReady(const char* call, bool patches = false);
        bool IndirectOk(const char* call, const BufferRef& buffer, size_t offset, size_t bytes);
        void CountDraw(const std::string& line);
        RenderPassDescriptorRef m_Descriptor;
        BufferRef m_FactorBuffer;
        std::array<PassAttachment, kMaxColorAttachments + 2> m_Attachments;
        int m_Width = 0;
        int m_Height = 0;
        RenderPipelineStateRef m_Pipeline;
        DepthStencilStateRef m_DepthStencil;
        uint32_t m_StencilRef = 0;
        CullMode m_CullMode = kCullModeNone;
        Winding m_Winding = kWindingClockwise;
        std::array<float, 3> m_DepthBias{};
        DepthClipMode m_DepthClip = kDepthClipModeClip;
        TriangleFillMode m_FillMode = kTriangleFillModeFill;
        Viewport m_Viewport;
        ScissorRect m_Scissor;
        std::array<BufferRef, kMaxBufferIndex> m_VertexBuffers;
        std::array<size_t, kMaxBufferIndex> m_VertexOffsets{};
        std::array<bool, kMaxBufferIndex> m_VertexBytes{};
        std::array<BufferRef, kMaxBufferIndex> m_FragmentBuffers;
        std::array<size_t, kMaxBufferIndex> m_FragmentOffsets{};
        std::array<bool, kMaxBufferIndex> m_FragmentBytes{};
        std::array<TextureRef, kMaxTextureIndex> m_VertexTextures;
        std::array<TextureRef, kMaxTextureIndex> m_FragmentTextures;
        std::array<SamplerStateRef, kMaxSamplerIndex> m_VertexSamplers;
        std::array<SamplerStateRef, kMaxSamplerIndex> m_FragmentSamplers;
        int m_Draws = 0;
    };
    using RenderCommandEncoderRef = std::shared_ptr<RenderCommandEncoder>;

    struct ThreadgroupSize
    {
        int width = 1, height = 1, depth = 1;
    };

    class ComputeCommandEncoder : public CommandEncoder
    {
    public:
        explicit ComputeCommandEncoder(CommandBufferRef commandBuffer);
        void SetComputePipelineState(const ComputePipelineStateRef& state);
        void SetBuffer(const BufferRef& buffer, size_t offset, int index);
        void SetBufferOffset(size_t offset, int index);
        void SetBytes(const void* bytes, size_t length, int index);
        void SetTexture(const TextureRef& texture, int index);
        void SetSamplerState(const SamplerStateRef& sampler, int index);
        void DispatchThreadgroups(const ThreadgroupSize& threadgroups, const ThreadgroupSize& threadsPerThreadgroup);
        // Reads {x, y, z} threadgroups (12 bytes) from the buffer.
        void DispatchThreadgroupsWithIndirectBuffer(const BufferRef& indirectBuffer, size_t indirectBufferOffset, const ThreadgroupSize& threadsPerThreadgroup);
        void SetStageInRegion(const Region& region);
        const ComputePipelineStateRef& BoundComputePipelineState() const { return m_Pipeline; }
        const BufferRef& BoundBuffer(int index) const;
        int Dispatches() const { return m_Dispatches; }

    private:
        bool DispatchReady(const char* call, const ThreadgroupSize& threads);
        ComputePipelineStateRef m_Pipeline;
        std::array<bool, kMaxBufferIndex> m_Bytes{};
        std::array<SamplerStateRef, kMaxSamplerIndex> m_Samplers;
        std::array<BufferRef, kMaxBufferIndex> m_Buffers;
        std::array<size_t, kMaxBufferIndex> m_Offsets{};
        std::array<TextureRef, kMaxTextureIndex> m_Textures;
        int m_Dispatches = 0;
    };
    using ComputeCommandEncoderRef = std::shared_ptr<ComputeCommandEncoder>;

    class BlitCommandEncoder : public CommandEncoder
    {
    public:
        explicit BlitCommandEncoder(CommandBufferRef commandBuffer);
        void CopyFromTexture(const TextureRef& source, int sourceSlice, int sourceLevel, Origin sourceOrigin, Size sourceSize, const TextureRef& destination,
                             int destinationSlice, int destinationLevel, Origin destinationOrigin);
        void CopyFromBuffer(const BufferRef& source, size_t sourceOffset, const BufferRef& destination, size_t destinationOffset, size_t size);
        void CopyFromBufferToTexture(const BufferRef& source, size_t sourceOffset, size_t sourceBytesPerRow, Size sourceSize, const TextureRef& destination,
                                     int destinationSlice, int destinationLevel, Origin destinationOrigin);
        void CopyFromTextureToBuffer(const TextureRef& source, int sourceSlice, int sourceLevel, Origin sourceOrigin, Size sourceSize,
                                     const BufferRef& destination, size_t destinationOffset, size_t destinationBytesPerRow);
        void FillBuffer(const BufferRef& buffer, Range range, uint8_t value);
        // Each level below the first becomes a point-sampled reduction of the one above.
        void GenerateMipmapsForTexture(const TextureRef& texture);
        void SynchronizeResource(const ObjectRef& resource);

    private:
        bool TextureRegionOk(const char* call, const TextureRef& texture, int slice, int level, Origin origin, Size size);
    };
    using BlitCommandEncoderRef = std::shared_ptr<BlitCommandEncoder>;

    class CommandQueue;
    using CommandQueueRef = std::shared_ptr<CommandQueue>;

    // One line of a command buffer's record: its text, or for the frequent offset-only rebinding a
    // call name with its offset and index, written out as text only when the record is read. The
    // text lives beside the entry, so that an offset line takes 32 bytes: a frame of draws records
    // several thousand of them, and the device keeps many frames' records.
    struct RecordEntry
    {
        std::unique_ptr<std::string> text;
        const char* call = nullptr;
        uint64_t offset = 0;
        int index = 0;
        std::string Text() const;
    };

    // Passes through NotEnqueued, Enqueued, Committed, Scheduled and Completed. Completed handlers run
    // on the device's thread, after the buffer's encoded work, and are dropped once run.
    class CommandBuffer : public Object, public std::enable_shared_from_this<CommandBuffer>
    {
    public:
        using Handler = std::function<void(const CommandBufferRef&)>;
        CommandBuffer(CommandQueueRef queue, detail::DeviceStateRef device);
        ~CommandBuffer() override;
        CommandBufferStatus Status() const { return m_Status.load(); }
        const CommandQueueRef& Queue() const { return m_Queue; }

        // One open encoder at a time; null (validation) while another is open or after commit, or
        // for a pass descriptor the system rejects.
        RenderCommandEncoderRef MakeRenderCommandEncoder(const RenderPassDescriptorRef& descriptor);
        ComputeCommandEncoderRef MakeComputeCommandEncoder();
        BlitCommandEncoderRef MakeBlitCommandEncoder();

        void Enqueue();
        void Commit();
        void AddScheduledHandler(Handler handler);
        void AddCompletedHandler(Handler handler);
        // Block until the status is reached; a buffer never committed answers at once (validation).
        void WaitUntilScheduled();
        void WaitUntilCompleted();
        void PresentDrawable(const DrawableRef& drawable);
        const std::vector<DrawableRef>& Presented() const { return m_Presented; }

        // The record: one line per call, in order.
        std::vector<std::string> Record() const;
        std::string RecordText() const;
        // Counts of this buffer's work.
        int Passes() const { return m_Passes; }
        int Draws() const { return m_Draws; }
        int Dispatches() const { return m_Dispatches; }
        int BlitPasses() const { return m_BlitPasses; }
        // Enqueue order on the queue (0 until enqueued).
        uint64_t EnqueueSerial() const { return m_EnqueueSerial; }

        // The layer's own, for encoders and the completion thread.
        const detail::DeviceStateRef& DeviceState() const { return m_Device; }
        void RecordLine(std::string line);
        // "<call><offset> atIndex:<index>", formatted when read.
        void RecordOffsetLine(const char* call, uint64_t offset, int index);
        // The entries as they are kept, shared with the device once the buffer is committed (nothing
        // is recorded after the commit); written out as text only when read.
        std::shared_ptr<const std::vector<RecordEntry>> RecordEntries() const;
        void AddWork(std::function<void()> work);
        void EncoderEnded(CommandEncoder* encoder);
        void CountDraw() { ++m_Draws; }
        void CountDispatch() { ++m_Dispatches; }
        void Execute();

    private:
        bool CanEncode(const char* call);
        void DoEnqueue();
        CommandQueueRef m_Queue;
        detail::DeviceStateRef m_Device;
        std::atomic<CommandBufferStatus> m_Status{kCommandBufferStatusNotEnqueued};
        CommandEncoder* m_OpenEncoder = nullptr;
        mutable std::mutex m_RecordMutex;
        std::shared_ptr<std::vector<RecordEntry>> m_Record;
        std::vector<std::function<void()>> m_Work;
        std::vector<Handler> m_ScheduledHandlers;
        std::vector<Handler> m_CompletedHandlers;
        std::vector<DrawableRef> m_Presented;
        int m_Passes = 0;
        int m_Draws = 0;
        int m_Dispatches = 0;
        int m_BlitPasses = 0;
        uint64_t m_EnqueueSerial = 0;
        uint64_t m_CommitSerial = 0;
        bool m_Finished = false;
        friend struct detail::DeviceState;
    };

    class CommandQueue : public Object, public std::enable_shared_from_this<CommandQueue>
    {
    public:
        explicit CommandQueue(detail::DeviceStateRef device);
        // The system's commandBuffer: a new buffer in status NotEnqueued.
        CommandBufferRef MakeCommandBuffer();
        const detail::DeviceStateRef& DeviceState() const { return m_Device; }

    private:
        detail::DeviceStateRef m_Device;
    };

    // ----- The device -----

    // A frame's summary: what its command buffers held. A frame closes when a command buffer that
    // presents a drawable is committed (or at CloseFrame).
    struct FrameSummary
    {
        int commandBuffers = 0;
        int passes = 0;
        int draws = 0;
        int dispatches = 0;
        int blitPasses = 0;
        int presents = 0;
        int validationFailures = 0;
        std::string Text() const;
    };

    // A committed command buffer's record as the device keeps it after the buffer is gone.
    struct CommandBufferRecord
    {
        std::string name;
        std::vector<std::string> lines;
    };

    class Device
    {
    public:
        Device();
        ~Device();
        Device(const Device&) = delete;
        Device& operator=(const Device&) = delete;

        // What the device answers, settable in tests.
        std::string Name() const;
        void SetName(std::string name);
        // Every feature set unless a set is given.
        bool SupportsFeatureSet(int featureSet) const;
        void SetSupportedFeatureSets(std::set<int> featureSets);
        void SupportAllFeatureSets();
        // Sample counts 1, 2, 4 and 8 unless the set is replaced.
        void SetSupportedSampleCounts(std::set<int> counts);
        bool SupportsTextureSampleCount(int count) const;
        // The packed system version (major * 10000 + minor * 100 + patch), 120000 by default.
        int SystemVersion() const;
        void SetSystemVersion(int packed);
        // Whether a protocol declares an instance method. The three the engine asks
        // ("MTLRenderCommandEncoder" "setVertexBufferOffset:atIndex:", "MTLTexture"
        // "newTextureViewWithPixelFormat:textureType:levels:slices:", "MTLFunction" "setLabel:")
        // and the render encoder's "setDepthClipMode:" answer yes until set otherwise; others no.
        bool ProtocolDeclaresInstanceMethod(const std::string& protocol, const std::string& selector) const;
        // The threads a compute pipeline takes in one threadgroup, 1024 unless set.
        int MaxTotalThreadsPerThreadgroup() const;
        void SetMaxTotalThreadsPerThreadgroup(int threads);
        void SetProtocolDeclaresInstanceMethod(const std::string& protocol, const std::string& selector, bool declares);

        // Creations. Null for what the system refuses.
        TextureRef NewTexture(const TextureDescriptor& descriptor);
        BufferRef NewBuffer(size_t length, uint32_t options);
        BufferRef NewBuffer(const void* bytes, size_t length, uint32_t options);
        CommandQueueRef NewCommandQueue();
        DepthStencilStateRef NewDepthStencilState(const DepthStencilDescriptorRef& descriptor);
        SamplerStateRef NewSamplerState(const SamplerDescriptorRef& descriptor);
        // Shading-language source: functions are found by their vertex, fragment and kernel
        // qualifiers. Refused (null, error) when the source has none or unbalanced braces, or holds
        // the text "#error".
        LibraryRef NewLibraryWithSource(const std::string& source, const CompileOptionsRef& options, ErrorRef* error);
        RenderPipelineStateRef NewRenderPipelineState(const RenderPipelineDescriptorRef& descriptor, ErrorRef* error);
        ComputePipelineStateRef NewComputePipelineState(const FunctionRef& function, ErrorRef* error);
        ComputePipelineStateRef NewComputePipelineState(const ComputePipelineDescriptorRef& descriptor, ErrorRef* error);
        size_t MaxBufferLength() const { return size_t(256) << 20; }

        // What was made (tests; the textures' descriptors are the latest 512 to 1024).
        const std::vector<TextureDescriptor>& CreatedTextures() const;
        int RefusedTextures() const;
        int CommandQueues() const;
        int DepthStencilStatesMade() const;
        int RenderPipelineStatesMade() const;
        int SamplerStatesMade() const;
        // newLibraryWithSource calls (refused ones too) and the source of the latest.
        int LibrariesCompiled() const;
        std::string LastLibrarySource() const;

        // Validation failures, in order.
        std::vector<std::string> ValidationFailures() const;
        void ClearValidationFailures();
        // The open frame's summary, the closed frames' (latest last, at most 256 kept), and closing
        // the open one by hand.
        FrameSummary CurrentFrame() const;
        std::vector<FrameSummary> Frames() const;
        void CloseFrame();
        // The records of the last 8 committed command buffers, oldest first.
        std::vector<CommandBufferRecord> RecentRecords() const;

        // Completion. Held: committed buffers wait until released, one per ReleaseCompletion.
        void HoldCompletion(bool hold);
        void ReleaseCompletion(int buffers = 1);
        // Blocks until every committed buffer that may complete has completed.
        void WaitUntilIdle();
        // Buffers committed and not yet completed.
        int PendingCommandBuffers() const;

        const detail::DeviceStateRef& State() const { return m_State; }

    private:
        detail::DeviceStateRef m_State;
        std::thread m_Thread;
    };
    using DeviceRef = std::shared_ptr<Device>;

    // ----- Display: drawables and the view's layer -----

    class Drawable : public Object
    {
    public:
        explicit Drawable(TextureRef texture) : Object("Drawable"), m_Texture(std::move(texture)) {}
        const TextureRef& GetTexture() const { return m_Texture; }
        // Set once the command buffer that presents it has completed.
        bool IsPresented() const { return m_Presented.load(); }
        void MarkPresented() { m_Presented = true; }

    private:
        TextureRef m_Texture;
        std::atomic<bool> m_Presented{false};
    };

    // The view's layer: its device, pixel format and drawable size; hands out drawables whose
    // texture has the layer's size and format.
    class Layer
    {
    public:
        void SetDevice(DeviceRef device) { m_Device = std::move(device); }
        const DeviceRef& GetDevice() const { return m_Device; }
        void SetPixelFormat(PixelFormat format) { m_PixelFormat = format; }
        PixelFormat GetPixelFormat() const { return m_PixelFormat; }
        void SetFramebufferOnly(bool only) { m_FramebufferOnly = only; }
        bool IsFramebufferOnly() const { return m_FramebufferOnly; }
        void SetPresentsWithTransaction(bool value) { m_PresentsWithTransaction = value; }
        bool PresentsWithTransaction() const { return m_PresentsWithTransaction; }
        void SetDrawsAsynchronously(bool value) { m_DrawsAsynchronously = value; }
        bool DrawsAsynchronously() const { return m_DrawsAsynchronously; }
        void SetDrawableSize(int width, int height);
        int DrawableWidth() const { return m_Width; }
        int DrawableHeight() const { return m_Height; }
        // Tests: whether the system has a drawable to give.
        void SetDrawablesAvailable(bool available) { m_DrawablesAvailable = available; }
        // Null without a device, a size or an available drawable.
        DrawableRef NextDrawable();
        int DrawablesTaken() const { return m_DrawablesTaken; }

    private:
        DeviceRef m_Device;
        PixelFormat m_PixelFormat = kPixelFormatBGRA8Unorm;
        bool m_FramebufferOnly = true;
        bool m_PresentsWithTransaction = false;
        bool m_DrawsAsynchronously = false;
        int m_Width = 0;
        int m_Height = 0;
        bool m_DrawablesAvailable = true;
        int m_DrawablesTaken = 0;
    };
}
