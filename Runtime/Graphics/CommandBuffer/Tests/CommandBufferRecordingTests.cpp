/*
 * Checks the bytes and side lists that recording produces, without executing anything. A command
 * is a 4-byte kind followed by its payload; objects such as textures, materials and property
 * sheets go into lists of the buffer, and the payload holds their indices. The tests record
 * through the Add methods and read fields back at fixed offsets, so a changed payload struct shows
 * up here. Stream growth, clearing and copying of a buffer are covered too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // Owns the single reference that Create returns and drops it at the end of the scope, also
    // when an ASSERT leaves the test early. Do not copy a holder, since each copy would release
    // the same reference again.
    struct BufferHolder
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        ~BufferHolder() { buffer->Release(); }
        RenderingCommandBuffer* operator->() { return buffer; }
    };

    // Reads through memcpy because a payload field may sit at an offset that is not aligned for T.
    // The offset is not checked against the size of the stream.
    template<class T> T At(const RenderingCommandBuffer& buffer, size_t offset)
    {
        T value;
        std::memcpy(&value, buffer.GetStream().GetData() + offset, sizeof(T));
        return value;
    }

    // Gives the elements the values 1 to 16, all different, so a transposed or shifted matrix in
    // the stream would be noticed.
    Matrix4x4f Numbered()
    {
        float values[16];
        for (int i = 0; i < 16; ++i)
            values[i] = float(i + 1);
        return Matrix4x4f(values);
    }

    TEST(CommandBufferRecording, NewBufferIsEmptyAndNamed)
    {
        BufferHolder buffer;
        EXPECT_EQ(buffer->GetStream().GetSize(), 0u);
        EXPECT_EQ(buffer->GetStream().GetCapacity(), 256u);
        EXPECT_STREQ(buffer->GetName().c_str(), "Unnamed command buffer");
        EXPECT_EQ(buffer->GetQueueType(), 3);
        EXPECT_EQ(buffer->GetRefCount(), 1);
        // The storage starts on a 64-byte boundary, so offsets aligned within the stream are
        // aligned in memory too.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->GetStream().GetData()) % 64, 0u);
    }

    TEST(CommandBufferRecording, DrawMeshLaysOutMatrixIndicesAndSheet)
    {
        BufferHolder buffer;
        ShaderPropertySheet block(kMemShader);
        block.SetFloat(77, 0, 2.5f);
        // The payload is 64 bytes of matrix, a material index, two 16-bit values, a sheet index
        // and one more index: 64 + 4 + 2 + 2 + 4 + 4 = 80. With its kind a draw takes 84 bytes,
        // and two take 168.
        buffer->AddDrawMesh(Numbered(), nullptr, nullptr, 3, -1, nullptr);
        buffer->AddDrawMesh(Numbered(), nullptr, nullptr, 1, 7, &block);

        // Kind 1 at 0, the 80-byte payload at 4; the second at 84 and 88.
        ASSERT_EQ(buffer->GetStream().GetSize(), 168u);
        EXPECT_EQ(At<int32_t>(*buffer.buffer, 0), 1);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(At<float>(*buffer.buffer, 4 + 4 * i), float(i + 1));
        EXPECT_EQ(At<uint32_t>(*buffer.buffer, 4 + 64), 0u);
        EXPECT_EQ(At<int16_t>(*buffer.buffer, 4 + 68), 3);
        EXPECT_EQ(At<int16_t>(*buffer.buffer, 4 + 70), -1);
        EXPECT_EQ(At<int32_t>(*buffer.buffer, 4 + 72), -1);  // no block: no sheet
        EXPECT_EQ(At<uint32_t>(*buffer.buffer, 4 + 76), 0u);

        EXPECT_EQ(At<int32_t>(*buffer.buffer, 84), 1);
        EXPECT_EQ(At<uint32_t>(*buffer.buffer, 88 + 64), 1u);  // a second material entry, not shared
        EXPECT_EQ(At<int16_t>(*buffer.buffer, 88 + 70), 7);
        // Sheet indices count sheets and not draws: the first draw stored none and has -1, so the
        // second draw gets index 0.
        EXPECT_EQ(At<int32_t>(*buffer.buffer, 88 + 72), 0);
        EXPECT_EQ(At<uint32_t>(*buffer.buffer, 88 + 76), 1u);

        // Both draws pass a null material and still add an entry each; equal materials are not
        // merged.
        EXPECT_EQ(buffer->GetMaterialIDs().size(), 2u);
        ASSERT_EQ(buffer->GetDrawEntries().size(), 2u);
        EXPECT_EQ(buffer->GetDrawEntries()[1].materialIndex, 1u);
        ASSERT_EQ(buffer->GetPropertySheets().size(), 1u);
        // The sheet is a private copy.
        EXPECT_NE(buffer->GetPropertySheets()[0], &block);
        EXPECT_EQ(buffer->GetPropertySheets()[0]->FindFloatProperty(77) >= 0, true);
    }

    TEST(CommandBufferRecording, TemporaryRenderTextureDescriptor)
    {
        struct Case
        {
            int depthBits, readWrite;
            bool randomWrite, dynamicScale;
            int32_t depthFormat;
            uint32_t flags;
        };
        // The flags 0x82 appear in all three rows. The second row adds 0x04, and the third adds
        // 0x10 and 0x400 to that. Depth bits of 0, 16 and 24 become the depth formats 0, 1 and 2.
        const Case cases[] = {
            {0, 1, false, false, 0, 0x82},
            {16, 0, false, false, 1, 0x86},
            {24, 2, true, true, 2, 0x496},
        };
        for (const Case& c : cases)
        {
            BufferHolder buffer;
            buffer->AddGetTempRT(42, 640, 480, 9, c.depthBits, 1, c.readWrite, 4, c.randomWrite, 2, c.dynamicScale);
            // 4 bytes of kind, 14 words or 56 bytes, and one byte padded to four: 4 + 56 + 4 = 64.
            ASSERT_EQ(buffer->GetStream().GetSize(), 64u);
            EXPECT_EQ(At<int32_t>(*buffer.buffer, 0), 23);
            // The words do not follow the argument order: the 9 passed fourth lands in word 6, and
            // the 4 passed eighth lands in word 3.
            const int32_t expected[] = {42, 640, 480, 4, 1, 0, 9, c.depthFormat, 2, 2, 0, int32_t(c.flags), 2, 1};
            for (int i = 0; i < 14; ++i)
                EXPECT_EQ(At<int32_t>(*buffer.buffer, 4 + 4 * i), expected[i]) << "field " << i << ", depth " << c.depthBits;
            EXPECT_EQ(At<uint8_t>(*buffer.buffer, 4 + 56), 1);
        }
    }

    TEST(CommandBufferRecording, BlitTargetsAndGlobalsLayOut)
    {
        BufferHolder buffer;
        const float scale[2] = {2.0f, 3.0f};
        const float offset[2] = {0.25f, 0.5f};
        buffer->AddBlit(RenderTargetIdentifier{20, -1, 11}, RenderTargetIdentifier{1, -1, 0}, nullptr, 2, scale, offset);
        // Blit at 0: list A 0, list C 0, material 0, pass 2, scale and offset at 32 and 40.
        EXPECT_EQ(At<int32_t>(*buffer.buffer, 0), 21);
        const int32_t words[] = {0, 20, -1, 0, 1, -1, 0};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(At<int32_t>(*buffer.buffer, 4 + 4 * i), words[i]) << i;
        EXPECT_EQ(At<int16_t>(*buffer.buffer, 4 + 28), 2);
        EXPECT_EQ(At<float>(*buffer.buffer, 4 + 36), 3.0f);
        EXPECT_EQ(At<float>(*buffer.buffer, 4 + 44), 0.5f);
        EXPECT_EQ(buffer->GetTextureIDs()[0], 11);

        const RenderTargetIdentifier colors[2] = {{20, -1, 5}, {20, 99, 0}};
        buffer->AddSetRenderTargetMultiple(2, colors, RenderTargetIdentifier{2, -1, 0}, 0, -1, 0);
        // The blit takes 4 + 48 = 52 bytes, so the next kind is at 52 and its payload at 56.
        const size_t mrt = 52 + 4;
        EXPECT_EQ(At<int32_t>(*buffer.buffer, 52), 12);
        EXPECT_EQ(At<int32_t>(*buffer.buffer, mrt), 2);
        EXPECT_EQ(At<uint32_t>(*buffer.buffer, mrt + 4), 1u);   // after the blit's destination
        EXPECT_EQ(At<uint32_t>(*buffer.buffer, mrt + 8), 2u);
        // The colour names start at + 68, after the count and the arrays of indices and types, so
        // the second target's name is at + 72. Eight slots of 4 bytes lead up to the depth index
        // at + 100.
        EXPECT_EQ(At<int32_t>(*buffer.buffer, mrt + 72), 99);
        EXPECT_EQ(At<int32_t>(*buffer.buffer, mrt + 76), -1);  // unused colour slots name -1
        EXPECT_EQ(At<uint32_t>(*buffer.buffer, mrt + 100), 3u);
        EXPECT_EQ(At<int32_t>(*buffer.buffer, mrt + 104), 2);
        EXPECT_EQ(At<int32_t>(*buffer.buffer, mrt + 116), -1);
        // The blit's destination took entry 0, the two colours 1 and 2, and the depth target 3.
        // The list is shared by all commands of the buffer.
        EXPECT_EQ(buffer->GetRenderTargetIDs().size(), 4u);

        // The payload is 124 bytes long, so the next kind is at 56 + 124 = 180. From here each
        // step adds the size of the command just checked: 8, 12 and 24 bytes.
        size_t position = mrt + 124;
        buffer->AddReleaseTempRT(99);
        buffer->AddSetGlobalFloat(5, 1.5f);
        buffer->AddSetGlobalVector(6, Vector4f(1, 2, 3, 4));
        buffer->AddSetGlobalTexture(7, RenderTargetIdentifier{20, -1, 13});
        EXPECT_EQ(At<int32_t>(*buffer.buffer, position), 24);
        EXPECT_EQ(At<int32_t>(*buffer.buffer, position + 4), 99);
        position += 8;
        EXPECT_EQ(At<int32_t>(*buffer.buffer, position), 25);
        EXPECT_EQ(At<float>(*buffer.buffer, position + 8), 1.5f);
        position += 12;
        EXPECT_EQ(At<int32_t>(*buffer.buffer, position), 26);
        EXPECT_EQ(At<float>(*buffer.buffer, position + 20), 4.0f);
        position += 24;
        EXPECT_EQ(At<int32_t>(*buffer.buffer, position), 28);
        // Index 1, because the blit's source already holds entry 0 of the texture list.
        EXPECT_EQ(At<uint32_t>(*buffer.buffer, position + 8), 1u);
        EXPECT_EQ(At<int32_t>(*buffer.buffer, position + 12), 20);
        EXPECT_EQ(buffer->GetStream().GetSize(), position + 20);
    }

    TEST(CommandBufferRecording, StreamGrowthCoversLargePayloads)
    {
        // A full stream grows by exactly a payload larger than the growth step.
        CommandStream stream(kMemRenderer);
        std::vector<uint8_t> bytes(256, 1);
        stream.Append(bytes.data(), bytes.size(), 4);
        ASSERT_EQ(stream.GetCapacity(), 256u);
        bytes.assign(10000, 2);
        // Append returns where the value was placed, here right behind the 256 bytes already
        // there. The growth is the larger of the step and the payload: 10000 exceeds 8192, which
        // gives 10256.
        EXPECT_EQ(stream.Append(bytes.data(), bytes.size(), 4), 256u);
        EXPECT_EQ(stream.GetCapacity(), 10256u);
        // A small value grows by the step.
        CommandStream small(kMemRenderer);
        small.Append(bytes.data(), 256, 4);
        small.Append(bytes.data(), 4, 4);
        EXPECT_EQ(small.GetCapacity(), 256u + 8192u);
        // An 8-aligned value after padding still fits in what was grown.
        CommandStream padded(kMemRenderer);
        padded.Append(bytes.data(), 252, 4);
        // 252 is rounded up to 256 for the alignment of 8, so the value ends at 256 + 9000 = 9256.
        // The growth has to cover the 4 padding bytes as well as the payload.
        const size_t at = padded.Append(bytes.data(), 9000, 8);
        EXPECT_EQ(at, 256u);
        EXPECT_GE(padded.GetCapacity(), padded.GetSize());
        EXPECT_EQ(padded.GetData()[at + 8999], 2);
        // Pointer kinds put their payload at the next multiple of 8.
        BufferHolder buffer;
        buffer->AddReleaseTempRT(1);
        // The release takes 8 bytes and the new kind fills 8 to 12. The payload then moves on from
        // 12 to 16, leaving 4 bytes between the kind and its data.
        uint8_t* payload = buffer->AppendCommand(kRenderCommandIssuePluginEvent, 16);
        EXPECT_EQ(payload - buffer->GetStream().GetData(), 16);
    }

    TEST(CommandBufferRecording, ClearKeepsNameAndStartsOver)
    {
        BufferHolder buffer;
        buffer->SetName("Shadows");
        ShaderPropertySheet block(kMemShader);
        buffer->AddDrawMesh(Numbered(), nullptr, nullptr, 0, 0, &block);
        buffer->AddSetGlobalTexture(7, RenderTargetIdentifier{20, -1, 13});
        // Taken before Clear to show that the storage is kept, so a buffer that is refilled does
        // not have to grow again.
        const size_t capacity = buffer->GetStream().GetCapacity();
        buffer->Clear();
        EXPECT_STREQ(buffer->GetName().c_str(), "Shadows");
        EXPECT_EQ(buffer->GetLabel().identifier, kMemRenderer.identifier);
        EXPECT_EQ(buffer->GetStream().GetCapacity(), capacity);
        EXPECT_TRUE(buffer->GetPropertySheets().empty());
        EXPECT_TRUE(buffer->GetDrawEntries().empty());
        EXPECT_TRUE(buffer->GetTextureIDs().empty());
        EXPECT_TRUE(buffer->GetMaterialIDs().empty());
        // The first command after Clear is written at offset 0, which shows that the write
        // position was reset along with the lists.
        buffer->AddReleaseTempRT(3);
        EXPECT_EQ(At<int32_t>(*buffer.buffer, 0), 24);
        EXPECT_EQ(buffer->GetStream().GetSize(), 8u);
    }

    TEST(CommandBufferRecording, CopySharesSheetsAndResetsQueueType)
    {
        BufferHolder buffer;
        buffer->SetName("Copied");
        buffer->SetQueueType(1);
        ShaderPropertySheet block(kMemShader);
        buffer->AddDrawMesh(Numbered(), nullptr, nullptr, 0, 0, &block);
        ShaderPropertySheet* sheet = buffer->GetPropertySheets()[0];
        // The buffer's own copy of the block starts with one reference, the baseline for the
        // counts of 2 and 1 further down.
        ASSERT_EQ(sheet->GetRefCount(), 1);

        // The copy has its own stream bytes and a reference count of 1, but points to the same
        // sheets and adds a reference to each. A sheet changed through one buffer is therefore
        // seen by the other.
        RenderingCommandBuffer* copy = RenderingCommandBuffer::CreateCopy(*buffer.buffer);
        EXPECT_EQ(copy->GetQueueType(), 3);
        EXPECT_EQ(copy->GetRefCount(), 1);
        EXPECT_STREQ(copy->GetName().c_str(), "Copied");
        EXPECT_EQ(copy->GetPropertySheets()[0], sheet);
        EXPECT_EQ(sheet->GetRefCount(), 2);
        ASSERT_EQ(copy->GetStream().GetSize(), buffer->GetStream().GetSize());
        EXPECT_EQ(std::memcmp(copy->GetStream().GetData(), buffer->GetStream().GetData(), copy->GetStream().GetSize()), 0);
        EXPECT_NE(copy->GetStream().GetData(), buffer->GetStream().GetData());
        EXPECT_EQ(copy->GetDrawEntries().size(), 1u);
        copy->Release();
        EXPECT_EQ(sheet->GetRefCount(), 1);
    }
}
