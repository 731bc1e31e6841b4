// GL buffer objects, pooled data buffers, the device's buffers and constant buffers on the
// recording GL.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/BuffersGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/Tests/RecordingGL.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
    // An ES 3.0 API on the recording GL with the cache on, and a fresh process pool.
    struct BufferFixture
    {
        // Members are built in this order and destroyed in reverse, so the recording GL exists
        // before the API and outlives it. The destructor body runs before either goes, so the pool
        // is destroyed while GL calls can still be recorded.
        RecordingGL gl;
        ApiGLES api;
        // Limits are scripted before Init so that initialisation runs against them. A pool left by
        // an earlier test is dropped so that frame numbers and free lists start afresh, and the
        // log is cleared last so that a test sees only its own calls.
        BufferFixture()
        {
            gl.ScriptES3Limits();
            int level = 2;
            api.Init(level);
            api.Invalidate(nullptr);
            DataBufferPoolGLES::Destroy();
            gl.ClearLog();
        }
        ~BufferFixture() { DataBufferPoolGLES::Destroy(); }
        DataBufferPoolGLES& Pool() { return DataBufferPoolGLES::Get(); }
        // Ends frames until the pool's current frame is `frame`.
        void RunTo(uint32_t frame)
        {
            // Frames only move forward, so asking for a frame already reached does nothing.
            while (Pool().GetCurrentFrame() < frame)
                Pool().EndFrame();
        }
        // Filters the log by the start of each call and keeps its order. "glBuffer" picks up both
        // glBufferData and glBufferSubData but not glBindBuffer.
        std::vector<std::string> Only(const char* prefix) const
        {
            std::vector<std::string> out;
            for (const std::string& call : gl.calls)
                if (call.rfind(prefix, 0) == 0)
                    out.push_back(call);
            return out;
        }
    };
}

TEST(DataBufferGLES, UploadIntoFreshStorageSendsDataWithTheStorageOnlyWhenItCoversTheBuffer)
{
    struct Case
    {
        size_t offset, size;
        std::vector<std::string> expected;
    };
    // The third logged value of glBufferData is 1 when data is passed and 0 when it is not. An
    // upload of all 64 bytes fits in that one call; 16 bytes at offset 32 need empty storage for
    // all 64 first, then a partial write.
    const Case cases[] = {
        {0, 64, {GLCall("glBufferData", {GL_COPY_WRITE_BUFFER, 64, 1, GL_DYNAMIC_DRAW})}},
        {32, 16, {GLCall("glBufferData", {GL_COPY_WRITE_BUFFER, 64, 0, GL_DYNAMIC_DRAW}), GLCall("glBufferSubData", {GL_COPY_WRITE_BUFFER, 32, 16})}},
    };
    for (const Case& c : cases)
    {
        BufferFixture t;
        DataBufferGLES* buffer = t.Pool().Acquire(64, 1, false);
        uint8_t bytes[64] = {};
        buffer->Upload(c.offset, c.size, bytes);
        std::vector<std::string> issued = t.Only("glBuffer");
        EXPECT_EQ(issued, c.expected) << "offset " << c.offset;
        EXPECT_EQ(buffer->GetModifiedFrame(), t.Pool().GetCurrentFrame());
        buffer->Release();
    }
}

TEST(DataBufferGLES, ClassesGiveUsageHintsAndAnInvalidClassIsReported)
{
    BufferFixture t;
    // Indexed by usage class, 0 to 10.
    const uint32_t hints[] = {GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, GL_STATIC_COPY, GL_STATIC_DRAW, GL_DYNAMIC_DRAW,
                              GL_STREAM_DRAW, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW};
    for (int usageClass = 0; usageClass < 11; ++usageClass)
        EXPECT_EQ(GetDataBufferUsageHintGLES(usageClass), hints[usageClass]) << usageClass;

    // Class 12 lies outside the table. The buffer is still built, falls back to the dynamic hint
    // and prints an error. It is made directly, not acquired from the pool.
    DataBufferGLES invalid(t.Pool(), 16, 12, false);
    EXPECT_EQ(invalid.GetUsageHint(), (uint32_t)GL_DYNAMIC_DRAW);
    EXPECT_NE(t.gl.printed.find("ERROR: Invalid DataBufferGLES usage: 12"), std::string::npos);
}

TEST(DataBufferGLES, TargetFollowsTheClassAndTheDriversBindingRules)
{
    BufferFixture t;
    GLESCaps& gles = GetGraphicsCaps().gles;
    // These two flags decide the target for class 8 alone among the classes tried here: index 2
    // while buffers may bind anywhere, index 1 once that and copy buffers are both off. Classes 0
    // and 5 keep 1 and 0 either way.
    gles.bufferBindAnyTarget = true;
    EXPECT_EQ(GetDataBufferTargetIndexGLES(0), 1);
    EXPECT_EQ(GetDataBufferTargetIndexGLES(5), 0);
    EXPECT_EQ(GetDataBufferTargetIndexGLES(8), 2);
    gles.bufferBindAnyTarget = false;
    gles.hasCopyBuffer = false;
    EXPECT_EQ(GetDataBufferTargetIndexGLES(0), 1);
    EXPECT_EQ(GetDataBufferTargetIndexGLES(5), 0);
    EXPECT_EQ(GetDataBufferTargetIndexGLES(8), 1);
    // Class 11 is past the last class and gives a marker value instead of an index. The cast is
    // needed because the constant does not fit a signed int.
    EXPECT_EQ(GetDataBufferTargetIndexGLES(11), (int)0xDEADDEAD);
}

TEST(DataBufferGLES, MappingAndCopyingReachGLAndAReadOnlyMappingLeavesTheBufferUnmodified)
{
    BufferFixture t;
    DataBufferGLES* source = t.Pool().Acquire(64, 8, false);
    DataBufferGLES* buffer = t.Pool().Acquire(64, 8, false);
    // Moves off the starting frame, so that a modified frame of 7 can only come from the copy, and
    // 0 means never modified.
    t.RunTo(7);
    void* mapped = buffer->Map(0, 16, GL_MAP_READ_BIT);
    ASSERT_NE(mapped, nullptr);
    buffer->Unmap();
    EXPECT_EQ(buffer->GetModifiedFrame(), 0u);
    // The arguments are source, source offset, destination offset and size: bytes 4 to 19 of the
    // source land at 8 to 23.
    buffer->CopyFrom(*source, 4, 8, 16);
    EXPECT_EQ(buffer->GetModifiedFrame(), 7u);
    EXPECT_EQ(t.gl.Count(GLCall("glCopyBufferSubData", {GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 4, 8, 16})), 1);
    EXPECT_EQ(t.gl.Count(GLCall("glBindBuffer", {GL_COPY_READ_BUFFER, source->GetName()})), 1);
    source->Release();
    buffer->Release();
}

TEST(ApiGLESBuffers, DeletingABufferUnbindsItFromEveryBindingPointFirst)
{
    BufferFixture t;
    // Creation goes through the copy-write target, and the next two lines add a uniform slot and
    // the array target, so the name is bound in three places when it is deleted.
    const uint32_t name = t.api.CreateBufferObject(2, 32, nullptr, GL_DYNAMIC_DRAW);
    t.api.BindUniformBuffer(5, name);
    t.api.BindArrayBuffer(name);
    t.gl.ClearLog();
    uint32_t deleted = name;
    t.api.DeleteBufferObject(deleted);
    EXPECT_EQ(deleted, kGLESInvalidName);
    const std::vector<std::string>& calls = t.gl.calls;
    // Gives the position of the first matching call, or the size of the log when there is none.
    // Since the delete call is asserted to be present, an unbind that never happened also fails
    // the comparisons below.
    auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
    const long uniform = at(GLCall("glBindBufferBase", {GL_UNIFORM_BUFFER, 5, 0}));
    const long deleteCall = at(GLCall("glDeleteBuffers", {name}));
    ASSERT_LT(deleteCall, (long)calls.size());
    EXPECT_LT(uniform, deleteCall);
    EXPECT_LT(at(GLCall("glBindBuffer", {GL_ARRAY_BUFFER, 0})), deleteCall);
    EXPECT_LT(at(GLCall("glBindBuffer", {GL_COPY_WRITE_BUFFER, 0})), deleteCall);

    t.gl.ClearLog();
    // The first delete reset the caller's variable to the invalid name, so deleting it again is
    // harmless. Name 0 is ignored in the same way.
    t.api.DeleteBufferObject(deleted);
    uint32_t none = 0;
    t.api.DeleteBufferObject(none);
    EXPECT_TRUE(t.gl.calls.empty());
}

TEST(DataBufferPoolGLES, ReusesAFreeBufferOnlyWithinTheClassLimit)
{
    struct Case
    {
        size_t freeSize;
        int usageClass;
        size_t request;
        bool reused;
    };
    // For classes 1 and 2 a free buffer may be up to one and a half times the request: 150 serves
    // 100, 151 does not. In class 8, 64 serves 30 because requests below 64 are raised to 64,
    // while 99 is too small for 100. Class 9 takes only an exact size, so 64 does not serve 60.
    const Case cases[] = {
        {150, 1, 100, true}, {151, 1, 100, false}, {64, 8, 30, true}, {99, 8, 100, false},
        {64, 9, 64, true}, {64, 9, 60, false}, {150, 2, 100, true},
    };
    for (const Case& c : cases)
    {
        BufferFixture t;
        DataBufferGLES* free = t.Pool().Acquire(c.freeSize, c.usageClass, false);
        // The buffer was never marked used, so it goes straight to the free list without waiting
        // for the GPU.
        free->Release();
        ASSERT_EQ(t.Pool().GetFreeCount(c.usageClass), 1u);
        DataBufferGLES* got = t.Pool().Acquire(c.request, c.usageClass, false);
        EXPECT_EQ(got == free, c.reused) << c.freeSize << " for " << c.request << " in class " << c.usageClass;
        // A new buffer gets at least 64 bytes, except in class 9, which keeps the exact request:
        // 60 stays 60.
        if (!c.reused)
            EXPECT_EQ(got->GetSize(), c.usageClass == 9 ? c.request : std::max<size_t>(c.request, 64));
        got->Release();
    }
}

TEST(DataBufferPoolGLES, AReleasedBufferReturnsFourFramesLaterWithoutSyncObjects)
{
    BufferFixture t;
    GetGraphicsCaps().gles.hasSyncObjects = false;
    DataBufferGLES* buffer = t.Pool().Acquire(128, 1, false);
    buffer->MarkUsed();
    const uint32_t used = t.Pool().GetCurrentFrame();
    buffer->Release();
    EXPECT_EQ(t.Pool().GetInFlightCount(), 1u);
    // Without fences the age in frames stands in for GPU progress. Three frames after its last use
    // the buffer is still held; the next frame end makes it four and frees it.
    t.RunTo(used + 3);
    EXPECT_EQ(t.Pool().GetFreeCount(1), 0u);
    t.Pool().EndFrame();
    EXPECT_EQ(t.Pool().GetFreeCount(1), 1u);
    EXPECT_EQ(t.Pool().GetInFlightCount(), 0u);
    EXPECT_TRUE(t.Only("glFenceSync").empty());
}

TEST(DataBufferPoolGLES, WithSyncObjectsABufferReturnsOnceItsFrameFenceSignals)
{
    BufferFixture t;
    ASSERT_TRUE(GetGraphicsCaps().gles.hasSyncObjects);
    DataBufferGLES* buffer = t.Pool().Acquire(128, 1, false);
    buffer->MarkUsed();
    buffer->Release();
    // No fence has signalled yet, so the buffer stays in flight however many frames pass; the
    // four-frame rule does not apply when sync objects are in use.
    for (int i = 0; i < 8; ++i)
        t.Pool().EndFrame();
    EXPECT_EQ(t.Pool().GetInFlightCount(), 1u);
    EXPECT_EQ(t.Pool().GetCompletedFrame(), 0u);
    t.gl.signaledFences = 1;  // the fence of the frame the buffer was used in
    t.gl.ClearLog();
    t.Pool().EndFrame();
    EXPECT_EQ(t.Pool().GetCompletedFrame(), 4u);
    EXPECT_EQ(t.Pool().GetFreeCount(1), 1u);
    // The GPU is still seven frames behind: the frame's end waits (in vain here) for the oldest.
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glDeleteSync", {1}), GLCall("glFenceSync", {9}), GLCall("glClientWaitSync", {2})}));
}

TEST(DataBufferPoolGLES, AFrameEndWaitsForTheFramesBeyondTheLastTwoSoTheQueueStaysBounded)
{
    // A GPU that never finishes on its own (a headless driver behind the frames): only the end of a
    // frame's wait lets it catch up. A GPU that does not finish within the wait leaves the fence
    // for the next frame, and nothing is retired early.
    for (const bool finishes : {true, false})
    {
        BufferFixture t;
        ASSERT_TRUE(GetGraphicsCaps().gles.hasSyncObjects);
        t.gl.finishesWaitedFences = finishes;
        DataBufferGLES* buffer = t.Pool().Acquire(128, 1, false);
        buffer->MarkUsed();
        const uint32_t used = t.Pool().GetCurrentFrame();
        buffer->Release();
        for (int frame = 1; frame <= 12; ++frame)
        {
            t.Pool().EndFrame();
            // Fences created minus fences deleted are those still outstanding. This relies on the
            // log not being cleared inside the loop.
            const long long live = (long long)t.Only("glFenceSync").size() - (long long)t.Only("glDeleteSync").size();
            if (finishes)
                EXPECT_LE(live, (long long)DataBufferPoolGLES::kMaxFramesInFlight) << "after frame " << frame;
            else
                EXPECT_EQ(live, frame) << "after frame " << frame;
        }
        if (finishes)
        {
            // The last ended frame is the current one minus 1, and the newest kMaxFramesInFlight
            // ended frames may still be pending. Everything older must have completed.
            EXPECT_EQ(t.Pool().GetCompletedFrame(), t.Pool().GetCurrentFrame() - 1 - DataBufferPoolGLES::kMaxFramesInFlight);
            EXPECT_EQ(t.Pool().GetInFlightCount(), 0u);
            EXPECT_GT(t.Pool().GetCompletedFrame(), used);
        }
        else
        {
            // A wait that runs out must not count as completion, or the buffer would be handed out
            // again while the GPU may still read it.
            EXPECT_EQ(t.Pool().GetCompletedFrame(), 0u);
            EXPECT_EQ(t.Pool().GetInFlightCount(), 1u);
            EXPECT_FALSE(t.Only("glClientWaitSync").empty());
        }
    }
}

TEST(DataBufferPoolGLES, FreeBuffersArePurgedOnTheTenthFramesBigOnesSooner)
{
    struct Case
    {
        size_t size;
        uint32_t usedIn;
        uint32_t deletedAt;
    };
    // Purging happens only on frames divisible by ten. A 600000-byte buffer used in frame 11 is 9
    // frames old at 20 and goes, while one used in 12 is only 8 old and lasts until 30. For 1000
    // bytes the same edge lies between 58 and 59 frames: used in 11 it goes at 70, used in 12 at
    // 80.
    const Case cases[] = {{600000, 11, 20}, {600000, 12, 30}, {1000, 11, 70}, {1000, 12, 80}};
    for (const Case& c : cases)
    {
        BufferFixture t;
        GetGraphicsCaps().gles.hasSyncObjects = false;
        t.RunTo(c.usedIn);
        DataBufferGLES* buffer = t.Pool().Acquire(c.size, 1, false);
        // Gives the buffer its GL storage now, so there is a name to look for in the delete call
        // later.
        buffer->EnsureSize(c.size);
        buffer->MarkUsed();
        const uint32_t name = buffer->GetName();
        buffer->Release();
        // Stops one frame short, so the next EndFrame is the one expected to purge.
        t.RunTo(c.deletedAt - 1);
        EXPECT_EQ(t.Pool().GetFreeCount(1) + t.Pool().GetInFlightCount(), 1u) << c.size << " used in " << c.usedIn;
        t.gl.ClearLog();
        t.Pool().EndFrame();
        EXPECT_EQ(t.Pool().GetFreeCount(1), 0u) << c.size << " used in " << c.usedIn;
        EXPECT_EQ(t.gl.Count(GLCall("glDeleteBuffers", {name})), 1);
    }
}

TEST(BufferGLES, UsageClassFollowsKindAndMode)
{
    struct Case
    {
        int target, mode, usageClass;
    };
    // Targets are bit masks and some bits outrank others: 0x4 together with 2 gives class 9
    // whatever 2 alone would give. The same mode can also map differently, as mode 3 gives class 3
    // for target 1 but 5 for target 2. Mode 7 falls back to class 1.
    const Case cases[] = {{1, 0, 0}, {1, 3, 3}, {1, 7, 1}, {2, 2, 6}, {2, 3, 5}, {3, 1, 5}, {0x4 | 2, 0, 9}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(BufferGLES::UsageClassOf(c.target, c.mode), c.usageClass) << c.target << "/" << c.mode;
}

TEST(BufferGLES, GPUWrittenVertexDataGetsStaticCopyStorageAtOnce)
{
    BufferFixture t;
    GfxBufferDesc desc;
    desc.size = 256;
    desc.target = 1;
    desc.usage = 3;
    {
        // No data is passed, yet storage is allocated in the constructor, because the GPU will
        // write into it and no later upload would create it.
        BufferGLES buffer(desc, nullptr);
        EXPECT_EQ(buffer.GetUsageClass(), 3);
        ASSERT_NE(buffer.GetDataBuffer(), nullptr);
        EXPECT_TRUE(buffer.GetDataBuffer()->HasStorage());
        EXPECT_EQ(t.Only("glBufferData"), (std::vector<std::string>{GLCall("glBufferData", {GL_COPY_WRITE_BUFFER, 256, 0, GL_STATIC_COPY})}));
    }
    // Leaving the scope released the data buffer. It was never marked used, so it is already free.
    EXPECT_EQ(t.Pool().GetFreeCount(3), 1u);

    t.gl.ClearLog();
    // Usage 0 maps to class 0, so the free class 3 buffer is not picked up and fresh storage is
    // created together with the data.
    desc.usage = 0;
    uint8_t bytes[256] = {1};
    BufferGLES withData(desc, bytes);
    EXPECT_EQ(t.Only("glBuffer"), (std::vector<std::string>{GLCall("glBufferData", {GL_COPY_WRITE_BUFFER, 256, 1, GL_STATIC_DRAW})}));
}

TEST(BufferGLES, ComputeBuffersWithoutComputeShadersGetNoStorageAndCounterKindsGetACounter)
{
    BufferFixture t;
    GfxBufferDesc desc;
    desc.size = 64;
    desc.target = 0x10;
    GetGraphicsCaps().shaderCaps &= ~kShaderCapsCompute;
    {
        BufferGLES none(desc, nullptr);
        // Without compute support the object exists but owns no data buffer, so callers must
        // expect null here.
        EXPECT_EQ(none.GetDataBuffer(), nullptr);
    }
    GetGraphicsCaps().shaderCaps |= kShaderCapsCompute;
    BufferGLES counted(desc, nullptr);
    ASSERT_NE(counted.GetCounterBuffer(), nullptr);
    // The counter is a separate buffer that holds a single 32-bit value.
    EXPECT_EQ(counted.GetCounterBuffer()->GetSize(), 4u);
    EXPECT_EQ(counted.GetUsageClass(), 9);
}

TEST(ConstantBuffersGLES, UnchangedWritesLeaveTheRecordCleanAndChangedOnesDirty)
{
    BufferFixture t;
    ConstantBuffersGLES buffers;
    const float initial[4] = {1, 2, 3, 4};
    const int index = buffers.FindOrCreate(ConstantBuffersGLES::MakeKey(7, 16), initial, 16);
    EXPECT_EQ(buffers.FindOrCreate(ConstantBuffersGLES::MakeKey(7, 16), nullptr, 16), index);
    // The size is part of the key, so the same id with another size is another record.
    EXPECT_EQ(buffers.Find(ConstantBuffersGLES::MakeKey(7, 32)), -1);
    // A new record still has to be uploaded; this clears its dirty flag so that the writes below
    // start from a clean one.
    buffers.UpdateAndBind(2, false);
    EXPECT_FALSE(buffers.GetRecord(index).dirty);

    // Bytes 4 to 7 already hold 2 and bytes 8 to 15 hold 3 and 4. Writes are compared with the
    // shadow copy, and equal bytes cause no upload.
    const float same = 2;
    buffers.SetData(index, 4, &same, 4);
    const float sameTwo[2] = {3, 4};
    buffers.SetData(index, 8, sameTwo, 8);
    EXPECT_FALSE(buffers.GetRecord(index).dirty);
    const float other = 9;
    buffers.SetData(index, 4, &other, 4);
    EXPECT_TRUE(buffers.GetRecord(index).dirty);
    buffers.SetData(5, 0, &other, 4);  // outside the list: ignored
}

TEST(ConstantBuffersGLES, AWritePastTheRecordIsCutAtItsEndAndReportedOnce)
{
    BufferFixture t;
    ConstantBuffersGLES buffers;
    const int index = buffers.FindOrCreate(ConstantBuffersGLES::MakeKey(1, 16), nullptr, 16);
    const uint8_t bytes[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The record has 16 bytes, so of 32 bytes written at offset 8 only the first 8 fit. The next
    // write starts past the end and stores nothing, and the report is not repeated for it.
    buffers.SetData(index, 8, bytes, 32);
    buffers.SetData(index, 64, bytes, 4);
    const uint8_t* shadow = buffers.GetRecord(index).shadow;
    EXPECT_EQ(std::memcmp(shadow + 8, bytes, 8), 0);
    EXPECT_EQ(shadow[0], 0);
    size_t reports = 0;
    for (size_t at = t.gl.posted.find("reaches past"); at != std::string::npos; at = t.gl.posted.find("reaches past", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u);
}

TEST(ConstantBuffersGLES, ADirtyBufferStillInFlightIsUploadedIntoAnotherGLBuffer)
{
    BufferFixture t;
    GetGraphicsCaps().gles.hasSyncObjects = false;
    ConstantBuffersGLES buffers;
    const float values[4] = {1, 2, 3, 4};
    const int index = buffers.FindOrCreate(ConstantBuffersGLES::MakeKey(3, 16), values, 16);
    buffers.SetBinding(index, 2);
    buffers.UpdateAndBind(2, false);
    const uint32_t first = buffers.GetRecord(index).buffer->GetName();
    EXPECT_EQ(t.gl.Count(GLCall("glBindBufferBase", {GL_UNIFORM_BUFFER, 2, first})), 1);
    buffers.MarkUsed();
    // The buffer was marked used in the frame that ends here. Without fences it counts as in
    // flight for four frames, so it is still busy at the next update.
    t.Pool().EndFrame();

    const float changed = 5;
    buffers.SetData(index, 0, &changed, 4);
    buffers.UpdateAndBind(2, false);
    const uint32_t second = buffers.GetRecord(index).buffer->GetName();
    // Overwriting a buffer the GPU may still be reading could change earlier draws. The update
    // takes another one, binds it to the same slot and leaves the old one to the pool's in-flight
    // list.
    EXPECT_NE(second, first);
    EXPECT_EQ(t.gl.Count(GLCall("glBindBufferBase", {GL_UNIFORM_BUFFER, 2, second})), 1);
    EXPECT_EQ(t.Pool().GetInFlightCount(), 1u);

    // Not in flight: the same GL buffer takes the new data.
    buffers.SetData(index, 0, values, 4);
    buffers.UpdateAndBind(2, false);
    EXPECT_EQ(buffers.GetRecord(index).buffer->GetName(), second);
}

TEST(ConstantBuffersGLES, BindingsMoveAndStereoEyesUseTheirOwnRecords)
{
    BufferFixture t;
    ConstantBuffersGLES buffers;
    const int left = buffers.FindOrCreate(ConstantBuffersGLES::MakeKey(1, 16), nullptr, 16);
    const int right = buffers.FindOrCreate(ConstantBuffersGLES::MakeKey(2, 16), nullptr, 16);
    const int combined = buffers.FindOrCreate(ConstantBuffersGLES::MakeKey(3, 16), nullptr, 16);
    buffers.SetBinding(left, 4);
    // A move takes the slot away from the source record, so two records never claim binding 4 at
    // once.
    buffers.MoveBinding(left, combined);
    EXPECT_EQ(buffers.GetRecord(left).binding, -1);
    EXPECT_EQ(buffers.GetRecord(combined).binding, 4);
    // Any negative slot is stored as -1, the unbound value.
    buffers.SetBinding(right, -3);
    EXPECT_EQ(buffers.GetRecord(right).binding, -1);

    buffers.LinkStereo(1, 2, 3, 16);
    // Eye 1 selects the right-hand record. Its buffer is bound at slot 4, which belongs to the
    // combined record, although the right record has no binding of its own.
    buffers.UpdateAndBind(1, false);
    EXPECT_EQ(t.gl.Count(GLCall("glBindBufferBase", {GL_UNIFORM_BUFFER, 4, buffers.GetRecord(right).buffer->GetName()})), 1);
    buffers.ResetBindings();
    EXPECT_EQ(buffers.GetRecord(combined).binding, -1);
    buffers.Clear();
    EXPECT_EQ(buffers.GetCount(), 0u);
}
