// Vertex attributes bound from a channel table on the recording GL: attribute numbering by the
// program's input mask, the default stream, and the attribute limit.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/DrawGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/RecordingGL.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // Uses a complete device, because BindVertexAttributesGLES works on the device's own api. The
    // log is cleared after creation so that start-up calls are not counted.
    struct AttributeFixture
    {
        RecordingGL gl;
        GfxDeviceGLES* device = nullptr;
        AttributeFixture()
        {
            gl.ScriptES3Limits();
            device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
            gl.ClearLog();
        }
        // A destructor's body runs before members are destroyed, so the device is deleted while
        // the recording GL it calls is still alive.
        ~AttributeFixture() { VELTO_DELETE(device, kMemGfxDevice); }
        // Returns just the pointer calls. Their recorded arguments are index, component count,
        // type, normalised flag and stride; the byte offset is not among them.
        std::vector<std::string> Pointers() const
        {
            std::vector<std::string> out;
            for (const std::string& call : gl.calls)
                if (call.rfind("glVertexAttribPointer", 0) == 0)
                    out.push_back(call);
            return out;
        }
    };
}

TEST(VertexAttributesGLES, MaskedChannelsNumberAttributesAndTheDefaultStreamNeedsASize)
{
    AttributeFixture t;
    // Each entry is stream, offset, format and component count. Entries left at zero have no
    // components, which marks the channel as absent.
    VertexChannelGLES channels[12] = {};
    channels[0] = {0, 0, 0, 3};   // position
    channels[2] = {0, 12, 0, 4};  // tangent; the normal (channel 1) is absent
    channels[3] = {1, 0, 2, 4};   // colour from the default stream (index 1 of one stream)
    const VertexStreamGLES streams[1] = {{200, 28}};
    // Position, normal, tangent and colour are inputs: the tangent is attribute 2, the colour 3.
    uint32_t bound = BindVertexAttributesGLES(t.device->GetApi(), 0xF, channels, streams, 1, 0, nullptr);
    // 0x5 is binary 0101: attributes 0 and 2. The absent normal still uses up number 1, since
    // numbering follows the input mask 0xF, and the colour is left out because no default stream
    // was passed.
    EXPECT_EQ(bound, 0x5u);
    EXPECT_EQ(t.Pointers(), (std::vector<std::string>{GLCall("glVertexAttribPointer", {0, 3, GL_FLOAT, 0, 28}),
                                                       GLCall("glVertexAttribPointer", {2, 4, GL_FLOAT, 0, 28})}));
    const VertexStreamGLES scratch = {201, 16};
    t.gl.ClearLog();
    // With a default stream the colour is bound too, giving binary 1101. The result lists all
    // bound attributes, but GL gets one pointer call, because attributes 0 and 2 are unchanged
    // since the first bind.
    bound = BindVertexAttributesGLES(t.device->GetApi(), 0xF, channels, streams, 1, 0, &scratch);
    EXPECT_EQ(bound, 0xDu);
    EXPECT_EQ(t.Pointers(), (std::vector<std::string>{GLCall("glVertexAttribPointer", {3, 4, GL_UNSIGNED_BYTE, 1, 16})}));
}

// Four channels meet a limit of two. Attributes 0 and 1 are bound, giving 0x3, while 2 and 3 each
// produce their own warning and are skipped.
TEST(VertexAttributesGLES, AttributesPastTheLimitAreReportedAndSkipped)
{
    AttributeFixture t;
    GetGraphicsCaps().gles.maxVertexAttributes = 2;
    VertexChannelGLES channels[12] = {};
    // Four single floats at offsets 0, 4, 8 and 12 fill the 16-byte stride.
    for (int c = 0; c < 4; ++c)
        channels[c] = {0, (uint8_t)(c * 4), 0, 1};
    const VertexStreamGLES streams[1] = {{200, 16}};
    t.gl.printed.clear();
    EXPECT_EQ(BindVertexAttributesGLES(t.device->GetApi(), 0xF, channels, streams, 1, 0, nullptr), 0x3u);
    EXPECT_NE(t.gl.printed.find("OpenGL warning: Trying to bind too many vertex attributes (got 2 max is 2).\n"), std::string::npos) << t.gl.printed;
    EXPECT_NE(t.gl.printed.find("(got 3 max is 2)"), std::string::npos);
    // The capability record is shared with other tests, so the lowered limit is raised again.
    GetGraphicsCaps().gles.maxVertexAttributes = 15;
}
