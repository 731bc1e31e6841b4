#pragma once
// ComputeShader (class 72): precompiled compute kernels for one or more target renderers. At its
// awake the kernels of the variant for the current device become device programs; scripts and command
// buffers then bind values, textures and buffers per kernel and dispatch. Values never set explicitly
// are taken from the pass context's (or the global) properties at every dispatch. ComputeBuffer is the
// native side of a managed compute buffer. Main thread.
#include <cstdint>
#include <set>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxBuffer;
class GfxDevice;
struct ComputeProgramHandle;
struct ShaderPassContext;

enum { kComputeMaxSlots = 16 };

struct ComputeShaderResource
{
    static const char* GetTypeString() { return "ComputeShaderResource"; }
    int32_t name = -1;
    int32_t generatedName = -1;
    int32_t bindPoint = 0;
    uint8_t deviceData[8] = {};  // filled by the device when it resolves the kernel; not stored
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderBuiltinSampler
{
    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    uint32_t sampler = 0;
    int32_t bindPoint = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderParam
{
    static const char* GetTypeString() { return "ComputeShaderParam"; }
    int32_t name = -1;
    int32_t type = 0;  // 1 and 4 signed, 5 unsigned integers
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 1;
    int32_t colCount = 1;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderCB
{
    static const char* GetTypeString() { return "ComputeShaderCB"; }
    int32_t name = -1;
    int32_t byteSize = 0;
    dynamic_array<ComputeShaderParam> params;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderKernel
{
    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    int32_t name = -1;
    dynamic_array<ComputeShaderResource> cbs, textures;
    dynamic_array<ComputeShaderBuiltinSampler> builtinSamplers;
    dynamic_array<ComputeShaderResource> inBuffers, outBuffers;
    dynamic_array<uint8_t> code;
    uint32_t threadGroupSize[3] = {0, 0, 0};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderVariant
{
    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    int32_t targetRenderer = 0;
    int32_t targetLevel = 0;
    dynamic_array<ComputeShaderKernel> kernels;
    dynamic_array<ComputeShaderCB> constantBuffers;
    bool resourcesResolved = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A parameter or resource no script has set: taken from the properties at each dispatch.
struct ComputeShaderPendingParam
{
    int32_t name;
    int32_t kind;  // 0 scalar, 1 vector, 2 matrix, 3 texture, 4 buffer
    int32_t count;
    bool operator<(const ComputeShaderPendingParam& other) const { return name < other.name; }
};

struct ComputeShaderKernelState
{
    ComputeProgramHandle* program = nullptr;
    int32_t cbBindPoints[kComputeMaxSlots];
    int textureCount = 0;
    int32_t textureBindPoints[kComputeMaxSlots] = {};
    TextureID textures[kComputeMaxSlots];
    int32_t textureDimensions[kComputeMaxSlots];
    int builtinSamplerCount = 0;
    uint32_t builtinSamplers[kComputeMaxSlots] = {};
    int inputCount = 0;
    int32_t inputBindPoints[kComputeMaxSlots] = {};
    uint8_t inputDeviceData[kComputeMaxSlots][8] = {};
    ComputeBufferID inputBuffers[kComputeMaxSlots];
    int outputCount = 0;
    uint32_t outputBindPoints[kComputeMaxSlots] = {};
    uint8_t outputDeviceData[kComputeMaxSlots][8] = {};
    ComputeBufferID outputBuffers[kComputeMaxSlots];
    TextureID outputTextures[kComputeMaxSlots];
    int32_t outputTextureDimensions[kComputeMaxSlots];
    dynamic_array<int32_t> looseUniforms;  // six words per record, the first the name id

    ComputeShaderKernelState();
};

class ComputeShader : public NamedObject
{
public:
    ComputeShader(MemLabelId label, ObjectCreationMode mode);
    ~ComputeShader() override;

    const TypeRecord* GetType() const override { return TYPEOF(ComputeShader); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(ComputeShader); }
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    dynamic_array<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    // The variant for a renderer (24: the current device, whose OpenGL family level may then fall back
    // to a lower one of its range); a new empty one is appended when none matches.
    ComputeShaderVariant& GetVariant(int renderer, int level);
    int FindKernel(int32_t name);
    int GetKernelCount() const { return m_KernelCount; }
    const ComputeShaderKernelState* GetKernelState(int kernel) const { return kernel >= 0 && kernel < m_KernelCount ? &m_Kernels[kernel] : nullptr; }

    bool SetValueParam(int32_t name, int byteCount, const void* data, bool fromGlobals);
    [[nodiscard]] bool SetTextureParam(int kernel, int32_t name, TextureID texture, int dimension, bool fromGlobals);
    [[nodiscard]] bool SetBufferParam(int kernel, int32_t name, ComputeBufferID buffer, bool fromGlobals);
    [[nodiscard]] bool DispatchComputeShader(int kernel, int x, int y, int z, const ShaderPassContext* context);
    [[nodiscard]] bool DispatchComputeShaderIndirect(int kernel, ComputeBufferID arguments, uint32_t offset, const ShaderPassContext* context);

    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    size_t GetPendingValueCount() const { return m_PendingValues.size(); }

private:
    void CreateKernels();
    void DestroyKernels();
    void ReleaseKernelData();
    bool PrepareDispatch(int kernel, const ShaderPassContext* context);
    bool CheckAllParamsSet(int kernel);
    void ClearDirtyConstantBuffers(int kernel);

    dynamic_array<ComputeShaderVariant> m_Variants;
    ComputeShaderVariant* m_CurrentVariant = nullptr;
    ComputeShaderKernelState* m_Kernels = nullptr;
    int m_KernelCount = 0;
    uint8_t* m_CBData = nullptr;
    int32_t m_CBTotalSize = 0;
    uint32_t m_DirtyMask = 0;
    uint32_t m_CBOffsets[kComputeMaxSlots] = {};
    uint32_t m_CBSizes[kComputeMaxSlots] = {};
    void* m_CBHandles[kComputeMaxSlots] = {};
    int m_CBCount = 0;
    std::set<ComputeShaderPendingParam> m_PendingValues;
    std::set<ComputeShaderPendingParam>* m_PendingResources = nullptr;  // one set per kernel
};

class ComputeBuffer
{
public:
    ComputeBuffer(uint64_t count, uint64_t stride, int32_t type);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    void InitBuffer();
    void ReleaseBuffer();
    void SetData(GfxDevice& device, bool secondary, const void* data, size_t byteCount, size_t destinationOffset);
    void SetCounterValue(uint32_t value);
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset);

    uint64_t GetCount() const { return m_Count; }
    uint64_t GetStride() const { return m_Stride; }
    GfxBuffer* GetGfxBuffer() const { return m_Buffer; }
    ComputeBufferID GetBufferID() const;

private:
    uint64_t m_Count;
    uint64_t m_Stride;
    int32_t m_Type;
    GfxBuffer* m_Buffer = nullptr;
    ComputeBuffer* m_Previous = nullptr;
    ComputeBuffer* m_Next = nullptr;
};

void ProvideComputeShaderClassImplementation();
