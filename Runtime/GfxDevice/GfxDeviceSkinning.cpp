// The device base's compute skinning: bone poses go into a compute buffer and the built-in skinning
// compute shader deforms the vertices into an output buffer.
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    struct SkinningPropertyNames
    {
        int32_t bones, sourceVBO, sourceSkin, vertsOut, vertCount;
    };

    // The names are resolved to ids on the first call and kept in a function-local static, which
    // C++ initialises once even when several threads call.
    const SkinningPropertyNames& GetSkinningPropertyNames()
    {
        static const SkinningPropertyNames s_Names = {ShaderPropertyNameToID("g_mBones"), ShaderPropertyNameToID("g_SourceVBO"),
                                                      ShaderPropertyNameToID("g_SourceSkin"), ShaderPropertyNameToID("g_MeshVertsOut"),
                                                      ShaderPropertyNameToID("g_VertCount")};
        return s_Names;
    }

    uint32_t ComputeIDOf(const GfxBuffer* buffer) { return buffer != nullptr ? buffer->GetDesc().computeBufferID.id : 0; }
}

void GfxDevice::UpdateSkinBonePoses(GfxBuffer* boneBuffer, GfxSkinBonePoses& poses)
{
    // The fence is synced before the poses are read, since jobs may still be writing them.
    if (!poses.fence.IsEmpty())
        SyncFence(poses.fence);
    if (boneBuffer != nullptr && poses.poses != nullptr)
        SetComputeBufferData(boneBuffer, poses.poses, size_t(poses.boneCount) * 64, 0);
    // This call takes over the pose array: it is freed even when boneBuffer is null and nothing
    // was uploaded. With the fields reset, a second call has nothing to upload or free.
    if (poses.poses != nullptr)
        VELTO_FREE(kMemTempJobAlloc, poses.poses);
    poses.poses = nullptr;
    poses.boneCount = 0;
}

void GfxDevice::SkinOnGPUCompute(GfxBuffer* source, GfxBuffer* skin, GfxBuffer* bones, GfxBuffer* output, int vertexCount, int channelKind, int skinFlags)
{
    const GfxDeviceServices& services = GetGfxDeviceServices();
    if (services.dispatchSkinningKernel == nullptr)
        return;
    const SkinningPropertyNames& names = GetSkinningPropertyNames();
    // Bit 0 must be set and bits above 2 clear, so 1, 3, 5 and 7 pass while 0 or 9 dispatch
    // nothing.
    if ((skinFlags & ~6) != 1)
        return;
    GfxSkinningDispatch dispatch;
    // Each pair of channel kinds has four kernels, and flag bits 1 and 2 choose among them:
    // channelKind 3 with skinFlags 5 gives 1 * 4 + 2 = 6.
    dispatch.kernel = (channelKind / 2) * 4 + ((skinFlags >> 1) & 3);
    dispatch.vertexCount = vertexCount;
    dispatch.vertexCountName = names.vertCount;
    dispatch.bufferNames[0] = names.bones;
    dispatch.bufferNames[1] = names.sourceVBO;
    dispatch.bufferNames[2] = names.sourceSkin;
    dispatch.bufferNames[3] = names.vertsOut;
    dispatch.bufferIDs[0] = ComputeIDOf(bones);
    dispatch.bufferIDs[1] = ComputeIDOf(source);
    dispatch.bufferIDs[2] = ComputeIDOf(skin);
    dispatch.bufferIDs[3] = ComputeIDOf(output);
    // Rounds up so a partly filled group is still dispatched: 64 vertices give 1 group, 65 give 2
    // and 0 gives 0.
    dispatch.groupsX = (vertexCount + 63) / 64;
    (void)services.dispatchSkinningKernel(dispatch);
}
