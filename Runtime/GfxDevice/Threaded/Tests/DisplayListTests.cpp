// Display lists through the client over the recording double: values patched from each replay's
// sheet (missing ones zero or identity, short arrays zero-filled), recordings that cannot be replayed,
// the shader stage flags after a replay, where a list runs, and lists called inside a recording.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/Threaded/Tests/ThreadedTestDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // The values one program bind handed the device, by property name id.
    struct ListTestBind
    {
        // The floats are kept as they stood in the block: one for _ListScale, twelve for the three
        // offsets, sixteen for the matrix. Comparing whole maps also catches a value that is
        // missing or was not expected.
        std::map<int32_t, std::vector<float>> values;
        // The thread the device call ran on, which is what tells mode 1 from mode 2 in the checks.
        ThreadId thread;
    };

    // The double, also decoding the global value block of the vertex stage of every bind.
    class ListTestDevice : public ThreadedTestDevice
    {
    public:
        explicit ListTestDevice(ThreadedTestLog& log) : ThreadedTestDevice(log) {}
        // The base call does its own logging first. An entry is stored even when there is no
        // vertex program or no values, so the indices in binds match the order of the binds: a
        // fragment-only bind gives an empty map.
        void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const uint8_t* const* values) override
        {
            ThreadedTestDevice::SetShadersThreadable(programs, parameters, values);
            ListTestBind bind;
            bind.thread = CurrentThreadID();
            if (programs[kShaderVertex] != nullptr && values[kShaderVertex] != nullptr)
            {
                const GpuProgramParameters& description = *parameters[kShaderVertex];
                const uint32_t scalars = description.GetScalarCount();
                const uint32_t vectors = description.GetVectorCount();
                const uint8_t* cursor = values[kShaderVertex];
                // A block is a run of 32-bit words, each followed by its floats: the upper half is
                // the element count, the lower half the position. Positions count scalars first,
                // then vectors, then matrices. With one scalar and two vectors, 0x00030002 means
                // three elements at position 2, which is a vector, so 12 floats or 48 bytes
                // follow.
                for (;;)
                {
                    uint32_t word = 0;
                    std::memcpy(&word, cursor, 4);
                    cursor += 4;
                    // The terminator has to be recognised before the word is split, or it would be
                    // taken for a count and a position and the copy would run past the block.
                    if (word == kValueBlockTerminator)
                        break;
                    const uint32_t count = word >> 16;
                    const uint32_t position = word & 0xFFFF;
                    const uint32_t floatsPerElement = position < scalars ? 1 : position < scalars + vectors ? 4 : 16;
                    std::vector<float> floats(count * floatsPerElement);
                    std::memcpy(floats.data(), cursor, floats.size() * 4);
                    cursor += floats.size() * 4;
                    bind.values[description.m_Values[position].nameID] = floats;
                }
            }
            binds.push_back(bind);
        }
        std::vector<ListTestBind> binds;
    };

    // A client in mode 1 or 2 in front of the decoding double.
    struct ListTestStack
    {
        // The real device is handed to the client and set as the global one before the worker
        // starts, so the worker thread finds it in place from its first command. Mode 1 starts no
        // thread and runs the commands on the caller's.
        explicit ListTestStack(int mode)
        {
            real = VELTO_NEW(ListTestDevice, kMemGfxDevice, log);
            client = VELTO_NEW(GfxDeviceClient, kMemGfxDevice, kMemGfxDevice, 0, kGfxMainQueueSize, mode);
            client->SetRealGfxDevice(real);
            SetRealGfxDevice(real);
            if (mode == 2)
                client->GetWorker()->StartThread();
        }
        // Deleting the client takes the real device with it, so that pointer is not deleted here.
        // The log is a member and still exists while this body runs, which the device needs
        // because it keeps a reference to it.
        ~ListTestStack() { VELTO_DELETE(client, kMemGfxDevice); }
        ListTestStack(const ListTestStack&) = delete;
        ListTestStack& operator=(const ListTestStack&) = delete;

        // Counts lines that match completely, so a command with one different argument does not
        // count.
        int Count(const std::string& line) const
        {
            int count = 0;
            for (const std::string& logged : log.lines)
                count += logged == line ? 1 : 0;
            return count;
        }

        ThreadedTestLog log;
        ListTestDevice* real = nullptr;
        GfxDeviceClient* client = nullptr;
    };

    // A program for both stages reading a float, a vector, a three-vector array and a matrix.
    struct ListTestProgram
    {
        ListTestProgram()
        {
            program.m_StageWord = 6;
            // The four parameters cover the three widths the decoder knows, 1, 4 and 16 floats,
            // and an array.
            parameters.AddValueParameter("_ListScale", 0, 0, 0, 1, -1, -1, nullptr);
            parameters.AddValueParameter("_ListTint", 1, 0, 0, 4, -1, -1, nullptr);
            parameters.AddValueParameter("_ListOffsets", 2, 3, 0, 4, -1, -1, nullptr);
            parameters.AddMatrixParameter("_ListXform", 5, 0, 0, 4, 4, -1, (int)(0xFFFFu | (1u << 16)), nullptr);
            parameters.FinishParameters();
            // The arrays have no initialisers, so each stage is cleared before the vertex entry is
            // set. The device is given the whole array and would otherwise find stray pointers.
            for (int stage = 0; stage < kShaderStageCount; ++stage)
            {
                programs[stage] = nullptr;
                descriptions[stage] = nullptr;
            }
            programs[kShaderVertex] = &program;
            descriptions[kShaderVertex] = &parameters;
        }
        // No ready-made values are passed. What the device gets comes from the sheet given to
        // EndRecording or to a replay.
        void Bind(GfxDevice& device) { device.SetShadersMainThread(programs, descriptions, nullptr); }

        GpuProgram program;
        GpuProgramParameters parameters;
        GpuProgram* programs[kShaderStageCount];
        const GpuProgramParameters* descriptions[kShaderStageCount];
    };

    // Owns one reference to a sheet and gives it up with Release, not delete, since a device may
    // hold references too. Copying is disabled because two copies would release the same
    // reference.
    struct ListTestSheet
    {
        ListTestSheet() : sheet(VELTO_NEW(ShaderPropertySheet, kMemShader, kMemShader)) {}
        ~ListTestSheet() { sheet->Release(); }
        ListTestSheet(const ListTestSheet&) = delete;
        ListTestSheet& operator=(const ListTestSheet&) = delete;
        ShaderPropertySheet* sheet;
    };

    int32_t ListTestID(const char* name) { return ShaderPropertyNameToID(name); }

    // What a replay has to supply for a matrix its sheet lacks: ones at 0, 5, 10 and 15, zeros
    // elsewhere.
    std::vector<float> ListTestIdentity()
    {
        std::vector<float> floats(16, 0.0f);
        floats[0] = floats[5] = floats[10] = floats[15] = 1.0f;
        return floats;
    }

    // Sheet A holds every value; sheet B lacks the tint and the matrix and holds one offset.
    void ListTestFillFull(ShaderPropertySheet& sheet)
    {
        sheet.SetFloat(ListTestID("_ListScale"), 0, 2.0f);
        sheet.SetVector(ListTestID("_ListTint"), Vector4f(1, 2, 3, 4), 0);
        const Vector4f offsets[3] = {Vector4f(5, 6, 7, 8), Vector4f(9, 10, 11, 12), Vector4f(13, 14, 15, 16)};
        (void)sheet.SetArray(ListTestID("_ListOffsets"), kShaderPropertyVector, offsets, 3);
        Matrix4x4f matrix;
        // The elements run from 20 to 35 without a repeat, so a transposed or shifted matrix would
        // not compare equal.
        for (int i = 0; i < 16; ++i)
            matrix.m_Data[i] = float(20 + i);
        sheet.SetMatrix(ListTestID("_ListXform"), matrix, 0);
    }
    void ListTestFillShort(ShaderPropertySheet& sheet)
    {
        sheet.SetFloat(ListTestID("_ListScale"), 0, 3.0f);
        // One negative vector for an array of three. If a replay kept the values of the recording,
        // the last two elements would read 9 to 16 instead of zeros.
        const Vector4f offsets[1] = {Vector4f(-1, -2, -3, -4)};
        (void)sheet.SetArray(ListTestID("_ListOffsets"), kShaderPropertyVector, offsets, 1);
    }
    std::map<int32_t, std::vector<float>> ListTestFullValues()
    {
        std::vector<float> xform;
        for (int i = 0; i < 16; ++i)
            xform.push_back(float(20 + i));
        return {{ListTestID("_ListScale"), {2}},
                {ListTestID("_ListTint"), {1, 2, 3, 4}},
                {ListTestID("_ListOffsets"), {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
                {ListTestID("_ListXform"), xform}};
    }
    // Expected after a replay with the short sheet: the tint falls back to zeros, the matrix to
    // identity, and the offsets have their four given floats followed by eight zeros.
    std::map<int32_t, std::vector<float>> ListTestShortValues()
    {
        return {{ListTestID("_ListScale"), {3}},
                {ListTestID("_ListTint"), {0, 0, 0, 0}},
                {ListTestID("_ListOffsets"), {-1, -2, -3, -4, 0, 0, 0, 0, 0, 0, 0, 0}},
                {ListTestID("_ListXform"), ListTestIdentity()}};
    }

    // ThreadId is compared with pthread_equal because POSIX does not promise that thread ids work
    // with ==.
    bool ListTestOnThisThread(ThreadId thread) { return pthread_equal(thread, CurrentThreadID()) != 0; }
}

// One list is recorded with the full sheet and replayed with the short one, the full one and none.
// Going back to the full sheet shows that patching for one replay leaves nothing behind in the
// next.
TEST(ThreadedDisplayList, ReplaysPatchEachSheetsValuesAndRestoreTheStageFlags)
{
    for (int mode : {1, 2})
    {
        SCOPED_TRACE(mode);
        ListTestStack stack(mode);
        GfxDevice& device = *stack.client;
        ListTestProgram program;
        ListTestSheet full, shorter;
        ListTestFillFull(*full.sheet);
        ListTestFillShort(*shorter.sheet);

        ASSERT_TRUE(device.BeginRecording());
        program.Bind(device);
        GfxDisplayList* list = nullptr;
        // Ending the recording also runs it once with the full sheet, which is the first of the
        // six binds counted below.
        ASSERT_TRUE(device.EndRecording(&list, full.sheet));
        ASSERT_NE(nullptr, list);

        // A fragment-only bind in between: each replay brings back the flags the recording left.
        GpuProgram fragmentOnly;
        fragmentOnly.m_StageWord = 2;
        GpuProgram* fragmentPrograms[kShaderStageCount] = {};
        const GpuProgramParameters* fragmentDescriptions[kShaderStageCount] = {};
        fragmentPrograms[kShaderFragment] = &fragmentOnly;
        fragmentDescriptions[kShaderFragment] = &program.parameters;
        device.SetShadersMainThread(fragmentPrograms, fragmentDescriptions, nullptr);
        // Confirms that the vertex flag is off now. Without this, finding it on after the replay
        // would prove nothing.
        EXPECT_FALSE(device.IsShaderActive(kShaderVertex));

        // Two replays in one frame with different sheets, then a sheet lacking everything.
        list->Call(shorter.sheet);
        EXPECT_TRUE(device.IsShaderActive(kShaderVertex));
        EXPECT_TRUE(device.IsShaderActive(kShaderFragment));
        // Switches the vertex flag off again, so the second replay has something to restore.
        device.SetShadersMainThread(fragmentPrograms, fragmentDescriptions, nullptr);
        list->Call(full.sheet);
        EXPECT_TRUE(device.IsShaderActive(kShaderVertex));
        list->Call(nullptr);
        // In mode 2 the worker fills binds from its own thread, so the vector may be read only
        // after this call has waited for it.
        stack.client->FinishRendering();

        // Binds: end of recording, fragment-only, replay, fragment-only, replay, replay.
        const std::vector<ListTestBind>& binds = stack.real->binds;
        ASSERT_EQ(6u, binds.size());
        EXPECT_EQ(ListTestFullValues(), binds[0].values);
        EXPECT_EQ(ListTestShortValues(), binds[2].values);
        EXPECT_EQ(ListTestFullValues(), binds[4].values);
        // A replay without a sheet has the tint and matrix defaults of the short case, so just the
        // scale and the offsets need to be set to zero.
        std::map<int32_t, std::vector<float>> empty = ListTestShortValues();
        empty[ListTestID("_ListScale")] = {0};
        empty[ListTestID("_ListOffsets")] = std::vector<float>(12, 0.0f);
        EXPECT_EQ(empty, binds[5].values);
        // Mode 1 runs every list on the calling thread, mode 2 on the worker.
        for (const ListTestBind& bind : binds)
            EXPECT_EQ(mode == 1, ListTestOnThisThread(bind.thread));
        list->Release();
    }
}

// A recording that contains a texture upload cannot become a list, yet its commands must not be
// lost: they run once, and the caller gets false and a null list.
TEST(ThreadedDisplayList, RecordingWithAnUploadRunsOnceAndGivesNoList)
{
    for (int mode : {1, 2})
    {
        SCOPED_TRACE(mode);
        ListTestStack stack(mode);
        GfxDevice& device = *stack.client;
        const uint8_t texels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        TextureID texture;
        texture.id = 77;

        ASSERT_TRUE(device.BeginRecording());
        device.Clear(1, color, 1.0f, 0);
        device.UploadTexture2D(texture, 2, texels, 16, 2, 2, 4, 1, 0, 0);
        device.Clear(2, color, 0.5f, 3);
        // A pointer that is not null goes in, so the null check afterwards proves that
        // EndRecording wrote to it.
        GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
        EXPECT_FALSE(device.EndRecording(&list, nullptr));
        EXPECT_EQ(nullptr, list);
        stack.client->FinishRendering();

        // A count of one for each command rules out both a dropped command and a second run.
        EXPECT_EQ(1, stack.Count(ThreadedTestDevice::Join("UploadTexture2D", 77, 2, 16, 2, 2, 4, 1, 0u, 0, ThreadedTestDevice::Sum(texels, 16))));
        EXPECT_EQ(1, stack.Count(ThreadedTestDevice::Join("Clear", 1, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 0u)));
        EXPECT_EQ(1, stack.Count(ThreadedTestDevice::Join("Clear", 2, 0.25f, 0.5f, 0.75f, 1.0f, 0.5f, 3u)));

        // The recording context is clean again: the next recording gives a list.
        ASSERT_TRUE(device.BeginRecording());
        device.Clear(4, color, 1.0f, 0);
        ASSERT_TRUE(device.EndRecording(&list, nullptr));
        ASSERT_NE(nullptr, list);
        list->Release();
    }
}

// The outer recording must keep its own reference to a list called inside it, since it plays that
// list again on each replay.
TEST(ThreadedDisplayList, AListCalledInsideARecordingLivesAsLongAsTheOuterList)
{
    for (int mode : {1, 2})
    {
        SCOPED_TRACE(mode);
        ListTestStack stack(mode);
        GfxDevice& device = *stack.client;
        const float color[4] = {1, 0, 0, 1};
        const std::string innerClear = ThreadedTestDevice::Join("Clear", 1, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0u);

        ASSERT_TRUE(device.BeginRecording());
        device.Clear(1, color, 1.0f, 0);
        GfxDisplayList* inner = nullptr;
        ASSERT_TRUE(device.EndRecording(&inner, nullptr));

        ASSERT_TRUE(device.BeginRecording());
        inner->Call(nullptr);
        GfxDisplayList* outer = nullptr;
        ASSERT_TRUE(device.EndRecording(&outer, nullptr));
        // The caller lets go of the inner list; replays of the outer one still reach it.
        inner->Release();
        outer->Call(nullptr);
        outer->Call(nullptr);
        stack.client->FinishRendering();
        // Reading the count after the test's own Release is valid because the outer list still
        // holds the one remaining reference. The check therefore has to come before the outer list
        // is released.
        EXPECT_EQ(1, inner->GetRefCount());
        // Once at each end of recording, then once per replay of the outer list.
        EXPECT_EQ(4, stack.Count(innerClear));
        outer->Release();
    }
}

// A device without a client in front refuses to record, and EndRecording still clears the caller's
// pointer. No client owns this device, so the test deletes it itself.
TEST(ThreadedDisplayList, DevicesThatDrawDirectlyDoNotRecord)
{
    ThreadedTestLog log;
    ThreadedTestDevice* real = VELTO_NEW(ThreadedTestDevice, kMemGfxDevice, log);
    EXPECT_FALSE(real->BeginRecording());
    GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
    EXPECT_FALSE(real->EndRecording(&list, nullptr));
    EXPECT_EQ(nullptr, list);
    VELTO_DELETE(real, kMemGfxDevice);
}
