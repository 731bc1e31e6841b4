#pragma once
// GPU skinning without compute: a generated vertex shader blends bone matrices per vertex and
// writes the skinned position, normal and tangent into the destination buffer through transform
// feedback. Bone matrices reach the shader by plain uniforms, a uniform buffer or a float texture,
// chosen by bone count and capabilities; requests are queued and run together at a flush.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxBuffer.h"

class ApiGLES;
class DataBufferGLES;
class Matrix4x4f;

enum TFMethodKind
{
    kTFMethodUniform = 0,
    kTFMethodUniformBuffer = 1,
    kTFMethodTexture = 2,
};

// Flags of a skinning request: the channels written.
enum
{
    kSkinPosition = 1,
    kSkinNormal = 2,
    kSkinTangent = 4,
};

class TFMethod
{
public:
    explicit TFMethod(int kind) : m_Kind(kind) {}
    virtual ~TFMethod() = default;
    TFMethod(const TFMethod&) = delete;
    TFMethod& operator=(const TFMethod&) = delete;

    virtual float* Map(size_t floatCount) = 0;
    virtual void Unmap() = 0;
    virtual void Bind(int location) = 0;
    virtual void AfterDraw() = 0;
    virtual bool CanHandle(int boneCount) const = 0;
    int GetKind() const { return m_Kind; }

private:
    int m_Kind;
};

class TransformFeedbackSkinPoseBuffer final : public GPUSkinPoseBuffer
{
public:
    ~TransformFeedbackSkinPoseBuffer() override;
    int GetBoneCount() const override { return m_BoneCount; }
    // Bone count rounded up to a multiple of 8; the method is replaced when it cannot take it.
    void Update(const Matrix4x4f* bones, int count);
    TFMethod* GetMethod() const { return m_Method; }

private:
    int m_BoneCount = 0;
    TFMethod* m_Method = nullptr;
};

// The method for n bones (a multiple of 8) on this device's capabilities.
int ChooseTFMethodKind(int boneCount);

// The generated vertex shader of a program key.
std::string GenerateSkinningVertexShader(int level, int boneCount, int methodKind, int influences, uint32_t flags);
std::string GenerateSkinningFragmentShader(int level);

struct SkinningProgramGLES
{
    uint32_t program = 0;
    uint32_t vertexShader = 0;
    int bonesLocation = -1;  // uniform location, or the uniform block index for the uniform-buffer method
    bool linked = false;
};

// The cached program of the key, built on first use.
const SkinningProgramGLES& GetSkinningProgramGLES(ApiGLES& api, int boneCount, int methodKind, int influences, uint32_t flags);
// Deletes every cached program and the shared fragment shader (device destruction).
void DeleteSkinningProgramsGLES(ApiGLES& api);
size_t GetSkinningProgramCountGLES();

// One queued skinning request.
struct SkinRequestGLES
{
    uint32_t sourceBuffer = 0;  // GL names
    uint32_t sourceStride = 0;
    uint32_t influenceBuffer = 0;
    DataBufferGLES* destination = nullptr;
    TransformFeedbackSkinPoseBuffer* pose = nullptr;
    int vertexCount = 0;
    int influences = 1;
    uint32_t flags = kSkinPosition;
};

// Queues the request; with flush every queued request runs, in program order.
void SkinOnGPUGLES(ApiGLES& api, const SkinRequestGLES& request, bool flush);
size_t GetQueuedSkinRequestCountGLES();
