/*
 * Checks how a mesh's vertex channels are matched with those a pass reads, and what stands in for
 * the missing ones. Layouts are built from channel masks and turned into declarations on a test
 * device, whose stored layout and default buffers the helpers read back. The later tests cover the
 * sharing of formats through the manager and the static formats, which are registered at start-up,
 * resolved, and cleared again.
 */
#include <gtest/gtest.h>
#include <cstring>

#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/MeshVertexFormat.h"

namespace
{
    constexpr uint32_t Bit(int channel) { return 1u << channel; }

    VertexChannelsInfo LayoutOf(uint32_t channels)
    {
        VertexChannelsInfo layout = {};
        BuildDefaultChannelLayout(layout, channels, 0);
        return layout;
    }

    const VertexChannelsInfo& DeclaredLayout(VertexDeclaration* declaration)
    {
        // Works only for declarations made by BufferTestDevice, since neither cast is checked. The
        // result refers to memory inside the declaration and must not outlive it.
        return *reinterpret_cast<const VertexChannelsInfo*>(static_cast<BufferTestDevice::Declaration*>(declaration)->layout);
    }

    bool SameChannel(const ChannelInfo& a, const ChannelInfo& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

    // The bytes a channel of the declared layout reads from the device's default stream of a kind.
    std::vector<uint8_t> DefaultBytes(BufferTestDevice& device, int kind, const ChannelInfo& channel)
    {
        int stride = 0;
        const BufferTestDevice::Buffer* scratch = static_cast<const BufferTestDevice::Buffer*>(device.GetScratchBuffer(kind, 1, &stride));
        // The channel's offset is taken within the first vertex of the default buffer. The bytes
        // are copied, so the caller does not depend on the buffer.
        const uint8_t* at = scratch->bytes.data() + channel.offset;
        return std::vector<uint8_t>(at, at + channel.GetSize());
    }

    TEST(MeshVertexFormat, ChannelsThePassNeedsComeFromTheLayoutOrTheDefaultStream)
    {
        BufferTestDevice device;
        const uint32_t all = Bit(kShaderChannelVertex) | Bit(kShaderChannelNormal) | Bit(kShaderChannelTexCoord0);
        MeshVertexFormat complete(LayoutOf(all));
        VertexDeclaration* full = complete.GetVertexDeclaration(device, all);
        // The layout's own data is in stream 0, so a default stream would appear as stream 1.
        EXPECT_FALSE(full->UsesStream(1));
        EXPECT_FALSE(NeedsDefaultVertexStream(all, complete.GetAvailableChannels()));
        EXPECT_FALSE(VertexChannelsDiffer(complete.GetLayout(), DeclaredLayout(full)));
        // Slot 0 is built once.
        EXPECT_EQ(full, complete.GetVertexDeclaration(device, Bit(kShaderChannelVertex)));

        const uint32_t withUV1 = Bit(kShaderChannelVertex) | Bit(kShaderChannelTexCoord1);
        MeshVertexFormat onlyUV1(LayoutOf(withUV1));
        const uint32_t available = onlyUV1.GetAvailableChannels();
        // A pass reading uv0 binds the default stream (zeros); one reading uv2 reads uv1's data.
        EXPECT_TRUE(NeedsDefaultVertexStream(Bit(kShaderChannelTexCoord0), available));
        EXPECT_FALSE(NeedsDefaultVertexStream(Bit(kShaderChannelTexCoord2), available));
        const VertexChannelsInfo& texLayout = DeclaredLayout(onlyUV1.GetVertexDeclaration(device, Bit(kShaderChannelTexCoord2)));
        EXPECT_TRUE(SameChannel(onlyUV1.GetLayout().channels[kShaderChannelTexCoord1], texLayout.channels[kShaderChannelTexCoord2]));
        // The pass asked only for uv2, but the declaration also points the absent uv0 at the
        // default stream. That is why uv0 is reported as a missing default below, although
        // NeedsDefaultVertexStream is false for a pass that reads uv2 alone.
        EXPECT_EQ(1, texLayout.channels[kShaderChannelTexCoord0].stream);
        EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), DefaultBytes(device, 0, texLayout.channels[kShaderChannelTexCoord0]));
        EXPECT_EQ(Bit(kShaderChannelTexCoord0), GetMissingDefaultChannels(Bit(kShaderChannelTexCoord2), available));

        // A missing colour reads opaque white; a missing normal (0, 0, 1) in bytes through kind 0.
        const VertexChannelsInfo& defaults =
            DeclaredLayout(onlyUV1.GetVertexDeclaration(device, Bit(kShaderChannelColor) | Bit(kShaderChannelNormal)));
        EXPECT_EQ(1, defaults.channels[kShaderChannelColor].stream);
        EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 255}), DefaultBytes(device, 0, defaults.channels[kShaderChannelColor]));
        EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 0}), DefaultBytes(device, 0, defaults.channels[kShaderChannelNormal]));
        EXPECT_TRUE(NeedsDefaultVertexStream(Bit(kShaderChannelColor), available));
    }

    TEST(MeshVertexFormat, DefaultStreamsOfBothKinds)
    {
        BufferTestDevice device;
        const uint32_t position = Bit(kShaderChannelVertex);
        const VertexChannelsInfo layout = LayoutOf(position);
        const uint32_t required = position | Bit(kShaderChannelNormal) | Bit(kShaderChannelColor);

        // Kind 1: a float normal (0, 0, -1) in its own stream, behind kind 0's.
        const VertexChannelsInfo floats = BuildLayoutWithDefaults(layout, position, required, true);
        const ChannelInfo& normal = floats.channels[kShaderChannelNormal];
        EXPECT_EQ(kChannelFormatFloat, normal.format);
        EXPECT_EQ(3u, normal.GetDimension());
        EXPECT_EQ(1, normal.stream);
        EXPECT_EQ(2, floats.channels[kShaderChannelColor].stream);
        const std::vector<uint8_t> bytes = DefaultBytes(device, 1, normal);
        float value[3];
        std::memcpy(value, bytes.data(), sizeof(value));
        EXPECT_EQ(0.0f, value[0]);
        EXPECT_EQ(-1.0f, value[2]);

        MeshDrawBuffers buffers;
        VertexStreamSource* streams = buffers.streams;
        // Stands for the mesh's own stream. The defaults are appended behind it, and their order
        // must match the stream numbers in the layout above, or the normal would be read from the
        // colour's buffer.
        buffers.streamCount = 1;
        AddDefaultVertexStreams(device, buffers, 10, required, position, true);
        ASSERT_EQ(3, buffers.streamCount);
        EXPECT_EQ(28u, streams[1].stride);  // the normal comes first: kind 1
        EXPECT_EQ(16u, streams[2].stride);

        // Without float normals one kind-0 stream serves both.
        const VertexChannelsInfo bytesLayout = BuildLayoutWithDefaults(layout, position, required, false);
        EXPECT_EQ(bytesLayout.channels[kShaderChannelNormal].stream, bytesLayout.channels[kShaderChannelColor].stream);
        // With byte normals both channels share a stream and are told apart by their offset only;
        // the colour starts 8 bytes into it.
        EXPECT_EQ(8, bytesLayout.channels[kShaderChannelColor].offset);
    }

    TEST(MeshVertexFormat, IdenticalLayoutsShareOneFormat)
    {
        MeshVertexFormatManager& manager = GetMeshVertexFormatManager();
        const VertexChannelsInfo a = LayoutOf(Bit(kShaderChannelVertex) | Bit(kShaderChannelColor));
        const VertexChannelsInfo b = LayoutOf(Bit(kShaderChannelVertex) | Bit(kShaderChannelColor));
        MeshVertexFormat* format = manager.GetMeshVertexFormat(a);
        // Compares pointers: two layouts built separately must lead to the same object, not just
        // to equal ones.
        EXPECT_EQ(format, manager.GetMeshVertexFormat(b));
        EXPECT_NE(format, manager.GetMeshVertexFormat(LayoutOf(Bit(kShaderChannelVertex))));
    }

    // Declared the way units declare theirs: statics registered at start-up.
    struct StaticFormats
    {
        StaticVertexFormat byMask;
        StaticVertexFormat byLayout;
        // Runs before the tests, so it only registers. The formats themselves stay null until
        // ResolveStaticVertexFormats is called.
        StaticFormats()
        {
            RegisterStaticVertexFormat(byMask, 25);
            VertexChannelsInfo layout = {};
            // The only channel is in stream 1 and stream 0 stays empty. The format still counts
            // two streams, as the last checks of the test show.
            layout.channels[kShaderChannelTexCoord4] = ChannelInfo{1, 0, kChannelFormatFloat, 3};
            RegisterStaticVertexFormatLayout(byLayout, layout);
        }
    };
    StaticFormats s_StaticFormats;

    TEST(MeshVertexFormat, StaticFormatsResolveWithGraphicsAndClearAfter)
    {
        // Holds only while nothing in the process has resolved the formats yet. The clearing at
        // the end restores this state, so the test can be repeated.
        EXPECT_EQ(nullptr, s_StaticFormats.byMask.resolved);
        ResolveStaticVertexFormats();
        ASSERT_NE(nullptr, s_StaticFormats.byMask.resolved);
        // A static format resolves through the shared manager, so a layout requested by other
        // means leads to the same object.
        EXPECT_EQ(GetMeshVertexFormatManager().GetMeshVertexFormat(LayoutOf(25)), s_StaticFormats.byMask.resolved);
        EXPECT_EQ(25u, s_StaticFormats.byMask.resolved->GetAvailableChannels());
        ASSERT_NE(nullptr, s_StaticFormats.byLayout.resolved);
        EXPECT_EQ(2u, s_StaticFormats.byLayout.resolved->GetStreamCount());
        ClearStaticVertexFormats();
        EXPECT_EQ(nullptr, s_StaticFormats.byMask.resolved);
        EXPECT_EQ(nullptr, s_StaticFormats.byLayout.resolved);
    }
}
