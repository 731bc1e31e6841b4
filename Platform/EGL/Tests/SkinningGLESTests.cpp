// GPU skinning by transform feedback on Mesa: method choice, the generated programs of every method,
// and a vertex blended from two translated bones read back from the destination buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/BuffersGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/SkinningGLES.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
    // Elements 12 to 14 hold the translation, so Translation(2, 0, 0) carries a point at the
    // origin to (2, 0, 0).
    Matrix4x4f Translation(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetIdentity();
        m.m_Data[12] = x;
        m.m_Data[13] = y;
        m.m_Data[14] = z;
        return m;
    }

    // Makes the pose buffer choose the method: uniforms, a uniform buffer or a texture.
    void ForceMethod(int kind)
    {
        // These are the shared caps that the method choice reads, so they have to be set before
        // the pose buffer is updated.
        GLESCaps& gles = GetGraphicsCaps().gles;
        // A limit of 0 leaves no room for bones in plain uniforms. The texture method is reached
        // by ruling out both others: no uniform components and no uniform buffers.
        gles.maxVertexUniformComponents = kind == kTFMethodUniform ? 4096 : 0;
        gles.hasUniformBuffers = kind != kTFMethodTexture;
        gles.maxUniformBlockSize = 16384;
    }

    // The caller gives the parts back in two ways: Release for the destination, DeleteBufferObject
    // for the two raw buffer names.
    struct Geometry
    {
        uint32_t source = 0, influences = 0;
        DataBufferGLES* destination = nullptr;
    };

    // One vertex at the origin on bones 0 and 1 with weights 0.5 and 0.5.
    Geometry MakeGeometry(ApiGLES& api)
    {
        Geometry g;
        const float position[3] = {0, 0, 0};
        g.source = api.CreateBufferObject(1, sizeof(position), position, GL_STATIC_DRAW);
        // One influence record for two bones: bytes 0 to 7 hold the float weights, bytes 8 to 15
        // the bone indices. The request's influences of 2 must agree with this layout.
        uint8_t influence[16];
        const float weights[2] = {0.5f, 0.5f};
        const uint32_t indices[2] = {0, 1};
        std::memcpy(influence, weights, 8);
        std::memcpy(influence + 8, indices, 8);
        g.influences = api.CreateBufferObject(1, sizeof(influence), influence, GL_STATIC_DRAW);
        g.destination = DataBufferPoolGLES::Get().Acquire(12, 3, true);
        return g;
    }

    // The result goes out through a parameter because ASSERT_NE needs a function that returns
    // void. A failed map ends this helper but not the test, and leaves out as it was.
    void ReadBack(DataBufferGLES* buffer, float out[3])
    {
        const void* mapped = buffer->Map(0, 12, GL_MAP_READ_BIT);
        ASSERT_NE(mapped, nullptr);
        std::memcpy(out, mapped, 12);
        buffer->Unmap();
    }
}

TEST(SkinningGLESMesa, BoneCountsRoundUpAndChooseTheirMethod)
{
    ASSERT_NE(StartMesaDevice(), nullptr);
    GLESCaps& gles = GetGraphicsCaps().gles;
    gles.hasUniformBuffers = true;
    gles.maxUniformBlockSize = 65536;
    gles.maxVertexUniformComponents = 4096;
    // The counts are neighbouring multiples of 8 on either side of the limit. The expected switch
    // agrees with twelve components per bone: 336 × 12 = 4032 fits in 4096, 344 × 12 = 4128 does
    // not. With 1024 components the edge lies between 80 (960) and 88 (1056).
    EXPECT_EQ(ChooseTFMethodKind(336), kTFMethodUniform);
    EXPECT_EQ(ChooseTFMethodKind(344), kTFMethodUniformBuffer);
    gles.maxVertexUniformComponents = 1024;
    EXPECT_EQ(ChooseTFMethodKind(80), kTFMethodUniform);
    EXPECT_EQ(ChooseTFMethodKind(88), kTFMethodUniformBuffer);
    gles.hasUniformBuffers = false;
    EXPECT_EQ(ChooseTFMethodKind(88), kTFMethodTexture);

    gles.maxVertexUniformComponents = 4096;
    TransformFeedbackSkinPoseBuffer pose;
    Matrix4x4f bones[13];
    for (Matrix4x4f& bone : bones)
        bone.SetIdentity();
    pose.Update(bones, 13);
    EXPECT_EQ(pose.GetBoneCount(), 16);
    TFMethod* method = pose.GetMethod();
    // 9 bones round up to 16 just as 13 do. The pointers are compared, so a second method object
    // of the same kind would fail too.
    pose.Update(bones, 9);
    EXPECT_EQ(pose.GetMethod(), method) << "a method that can take the new count stays";
}

TEST(SkinningGLESMesa, TwoHalfWeightedBonesMoveTheVertexWithEveryMethod)
{
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(StartMesaDevice());
    ASSERT_NE(device, nullptr);
    ApiGLES& api = device->GetApi();
    const Matrix4x4f bones[2] = {Translation(2, 0, 0), Translation(0, 2, 0)};
    for (int kind : {kTFMethodUniform, kTFMethodUniformBuffer, kTFMethodTexture})
    {
        SCOPED_TRACE(kind);
        ForceMethod(kind);
        // A new pose buffer for each pass starts without the previous kind's method, which Update
        // could otherwise keep.
        TransformFeedbackSkinPoseBuffer pose;
        pose.Update(bones, 2);
        ASSERT_EQ(pose.GetMethod()->GetKind(), kind);
        Geometry g = MakeGeometry(api);
        SkinRequestGLES request;
        request.sourceBuffer = g.source;
        request.sourceStride = 12;
        request.influenceBuffer = g.influences;
        request.destination = g.destination;
        // The pose is held by address, so it has to stay alive until the queued request is flushed
        // below.
        request.pose = &pose;
        request.vertexCount = 1;
        request.influences = 2;

        // Queued without a flush: nothing is written yet.
        SkinOnGPUGLES(api, request, false);
        EXPECT_EQ(GetQueuedSkinRequestCountGLES(), 1u);
        // The 9s show whether the read took place: after a failed map they would remain, and the
        // comparison with 0 would fail.
        float position[3] = {9, 9, 9};
        ReadBack(g.destination, position);
        EXPECT_EQ(position[0], 0.0f);

        // An empty request with the flush flag set runs the one queued before it. The count of 0
        // shows that neither is left waiting.
        SkinRequestGLES nothing;
        SkinOnGPUGLES(api, nothing, true);
        EXPECT_EQ(GetQueuedSkinRequestCountGLES(), 0u);
        ReadBack(g.destination, position);
        // 0.5 × (2, 0, 0) + 0.5 × (0, 2, 0) = (1, 1, 0).
        EXPECT_NEAR(position[0], 1.0f, 1e-5f);
        EXPECT_NEAR(position[1], 1.0f, 1e-5f);
        EXPECT_NEAR(position[2], 0.0f, 1e-5f);
        g.destination->Release();
        api.DeleteBufferObject(g.source);
        api.DeleteBufferObject(g.influences);
    }
}

TEST(SkinningGLESMesa, EveryMethodAndInfluenceCountBuildsItsProgramOnce)
{
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(StartMesaDevice());
    ASSERT_NE(device, nullptr);
    ApiGLES& api = device->GetApi();
    // Programs cached earlier are dropped so that the count below is exact, and the log is emptied
    // so that the search for ERROR covers just these builds.
    DeleteSkinningProgramsGLES(api);
    MesaLog().clear();
    for (int kind : {kTFMethodUniform, kTFMethodUniformBuffer, kTFMethodTexture})
        for (int influences : {1, 2, 4})
            for (uint32_t flags : {1u, 3u, 7u})
                EXPECT_TRUE(GetSkinningProgramGLES(api, 16, kind, influences, flags).linked) << kind << " " << influences << " " << flags;
    // Three methods × three influence counts × three flag sets make 27 programs. Asking again for
    // one of them must leave the count at 27.
    EXPECT_EQ(GetSkinningProgramCountGLES(), 27u);
    EXPECT_EQ(MesaLog().find("ERROR"), std::string::npos) << MesaLog();
    (void)GetSkinningProgramGLES(api, 16, kTFMethodUniform, 4, 7);
    EXPECT_EQ(GetSkinningProgramCountGLES(), 27u);
    DeleteSkinningProgramsGLES(api);
}

TEST(SkinningGLESMesa, TheDeviceSkinsIntoItsBuffersWhenSkinningIsSupported)
{
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(StartMesaDevice());
    ASSERT_NE(device, nullptr);
    GetGraphicsCaps().features.hasGPUSkinning = false;
    EXPECT_EQ(device->CreateGPUSkinPoseBuffer(), nullptr);
    GetGraphicsCaps().features.hasGPUSkinning = true;
    GPUSkinPoseBuffer* poses = device->CreateGPUSkinPoseBuffer();
    ASSERT_NE(poses, nullptr);
    const Matrix4x4f bones[2] = {Translation(2, 0, 0), Translation(0, 2, 0)};
    device->UpdateSkinPoseBuffer(poses, bones, 2);
    EXPECT_EQ(poses->GetBoneCount(), 8);

    // Position and normal; four influences of which two weigh.
    const float source[6] = {0, 0, 0, 0, 0, 1};
    // Four weights in bytes 0 to 15, then four indices in bytes 16 to 31. The two idle influences
    // have weight 0 and still name bone 0, an index that exists.
    uint8_t influence[32] = {};
    const float weights[4] = {0.5f, 0.5f, 0, 0};
    const uint32_t indices[4] = {0, 1, 0, 0};
    std::memcpy(influence, weights, 16);
    std::memcpy(influence + 16, indices, 16);
    auto make = [device](size_t size, const void* data) {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = kGfxBufferTargetVertex;
        desc.usage = data != nullptr ? 0 : 3;
        return device->CreateBuffer(desc, data, 0);
    };
    GfxBuffer* sourceBuffer = make(sizeof(source), source);
    GfxBuffer* influenceBuffer = make(sizeof(influence), influence);
    GfxBuffer* destination = make(24, nullptr);
    SkinMeshInfo info;
    info.sourceBuffer = sourceBuffer;
    info.sourceStride = 24;
    info.influenceBuffer = influenceBuffer;
    info.poses = poses;
    info.vertexCount = 1;
    info.bonesPerVertex = 4;
    info.channels = kSkinPosition | kSkinNormal;
    device->SkinOnGPU(info, destination, nullptr, 1);
    float out[6] = {};
    DataBufferGLES* written = static_cast<BufferGLES*>(destination)->GetDataBuffer();
    const void* mapped = written->Map(0, 24, GL_MAP_READ_BIT);
    ASSERT_NE(mapped, nullptr);
    std::memcpy(out, mapped, 24);
    written->Unmap();
    EXPECT_NEAR(out[0], 1.0f, 1e-5f);
    EXPECT_NEAR(out[1], 1.0f, 1e-5f);
    EXPECT_NEAR(out[2], 0.0f, 1e-5f);
    // out[3] to out[5] are the normal. Both bones only translate, which leaves a direction as it
    // is, so z stays 1.
    EXPECT_NEAR(out[5], 1.0f, 1e-5f);
    device->DeleteBuffer(sourceBuffer);
    device->DeleteBuffer(influenceBuffer);
    device->DeleteBuffer(destination);
    device->DeleteGPUSkinPoseBuffer(poses);
}
