// Compute on a Mesa context made at level 3 (ES 3.1): compute programs and their uniforms,
// random-write target slots and the barrier bookkeeping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
    // The shader stores the fourth column of _M, which keeps the uniform in use. An unused one
    // could be dropped by the linker, and its location would then be -1.
    const char kMatrixCompute[] =
        "#version 310 es\n"
        "layout(local_size_x = 1) in;\n"
        "uniform highp mat4 _M;\n"
        "layout(std430, binding = 0) buffer Out { highp vec4 v; };\n"
        "void main() { v = _M[3]; }\n";

    // Level 3 is what the compute tests need; callers check for null before using the device.
    GfxDeviceGLES* StartLevel3()
    {
        return static_cast<GfxDeviceGLES*>(StartMesaDevice(3));
    }

    // Counts matches by moving one character past the start of the last one, so overlapping
    // matches count too: "aa" is found twice in "aaa".
    size_t Occurrences(const std::string& text, const std::string& what)
    {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++count;
        return count;
    }
}

TEST(ComputeGLESMesa, TheLevelThreeContextHasCompute)
{
    GfxDeviceGLES* device = StartLevel3();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetDeviceLevel(), 3);
    // Bit 0x4000 marks compute support. The constant buffer test further down clears the same bit
    // to turn compute off.
    EXPECT_NE(GetGraphicsCaps().shaderCaps & 0x4000u, 0u);
}

TEST(ComputeGLESMesa, RandomWriteIndexesOutsideTheTableAreRefused)
{
    GfxDeviceGLES* device = StartLevel3();
    ASSERT_NE(device, nullptr);
    // The posted text is emptied first, so the count of three covers just the calls below.
    MesaPosted().clear();
    TextureID texture;
    texture.id = 5;
    // The index 8 is one past the last slot, as 7 is accepted further down. With the two negative
    // indexes this makes three refusals, and none may mark a slot as active.
    device->SetRandomWriteTargetTexture(8, texture);
    device->SetRandomWriteTargetTexture(-1, texture);
    ComputeBufferID buffer;
    buffer.id = 3;
    device->SetRandomWriteTargetBuffer(-4, buffer);
    EXPECT_EQ(Occurrences(MesaPosted(), "Random write target index out of bounds"), 3u) << MesaPosted();
    EXPECT_FALSE(device->HasActiveRandomWriteTarget());

    device->SetRandomWriteTargetTexture(7, texture);
    // A slot holds either a texture or a buffer. Setting the buffer on slot 7 resets the texture
    // id there to 0, as the checks below show.
    device->SetRandomWriteTargetBuffer(7, buffer);
    EXPECT_TRUE(device->HasActiveRandomWriteTarget());
    // The highest slot in use is tracked, here 7, although the slots below it are empty.
    EXPECT_EQ(device->GetRandomWriteTargets().maxTarget, 7);
    EXPECT_EQ(device->GetRandomWriteTargets().textures[7].id, 0u);
    EXPECT_EQ(device->GetRandomWriteTargets().buffers[7].id, 3u);
    device->ClearRandomWriteTargets();
    EXPECT_FALSE(device->HasActiveRandomWriteTarget());
}

TEST(ComputeGLESMesa, UniformsTakeTheExpectedCountAndDropTheExcess)
{
    GfxDeviceGLES* device = StartLevel3();
    ASSERT_NE(device, nullptr);
    ComputeProgramHandle* program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(kMatrixCompute), sizeof(kMatrixCompute) - 1, "M");
    ASSERT_NE(program, nullptr);
    ApiGLES& api = device->GetApi();
    // The description is filled in by hand. Four rows and four columns make 16 floats the expected
    // count.
    ComputeUniformGLES uniform;
    uniform.location = reinterpret_cast<PFNGLGETUNIFORMLOCATIONPROC>(api.GetEntry(kGL_glGetUniformLocation))(program->program, "_M");
    ASSERT_NE(uniform.location, -1);
    uniform.rows = 4;
    uniform.columns = 4;

    // Each element holds its own index, so a value read back also tells which position it came
    // from.
    std::vector<float> values(20);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = (float)i;
    MesaLog().clear();
    // The size is in bytes, 20 * 4 = 80, while the message counts elements. The first 16 are used
    // and the last 4 dropped.
    device->SetComputeUniform(program, &uniform, values.size() * 4, values.data());
    EXPECT_NE(MesaLog().find("ComputeShader: Trying to set uniform with 20 elements whereas only 16 were expected. The excess data is being discarded."),
              std::string::npos)
        << MesaLog();
    float read[16] = {};
    // Reads the uniform from GL itself, so the check does not rest on what the device believes it
    // has set.
    GetUniformFloat(api, program->program, "_M", read);
    EXPECT_EQ(read[0], 0.0f);
    EXPECT_EQ(read[15], 15.0f);

    // Too few values set nothing.
    const std::vector<float> few(15, 99.0f);
    device->SetComputeUniform(program, &uniform, few.size() * 4, few.data());
    EXPECT_NE(MesaLog().find("ComputeShader: Trying to set uniform with 15 elements whereas 16 were expected. Could not set uniform."), std::string::npos);
    GetUniformFloat(api, program->program, "_M", read);
    EXPECT_EQ(read[15], 15.0f);
    // The pointer is passed by reference and set to null, which the next line checks.
    device->DestroyComputeProgram(program);
    EXPECT_EQ(program, nullptr);

    // A source that does not compile gives no program.
    const char broken[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() { broken }\n";
    EXPECT_EQ(device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(broken), sizeof(broken) - 1, "Broken"), nullptr);
}

TEST(ComputeGLESMesa, AWriteNeedsOneBarrierBeforeItsFirstUseOnly)
{
    GfxDeviceGLES* device = StartLevel3();
    ASSERT_NE(device, nullptr);
    BarriersGLES& barriers = device->GetBarriers();
    // One above the current counter stands for a write newer than the barriers issued so far.
    const int64_t written = barriers.counter + 1;  // stamped by a random write
    // This just marks the barrier as pending. The draw that follows issues it, which is when the
    // count goes up.
    barriers.RequireIfWritten(written, kBarrierTextureFetch);
    device->DrawNullGeometry(kPrimitivePoints, 0, 1);
    EXPECT_EQ(barriers.issuedCount[kBarrierTextureFetch], 1u);
    // The stamp is unchanged but the barrier issued by the draw already covers it, so nothing
    // becomes pending and the second draw leaves the count at 1.
    barriers.RequireIfWritten(written, kBarrierTextureFetch);
    EXPECT_EQ(barriers.pending, 0u);
    device->DrawNullGeometry(kPrimitivePoints, 0, 1);
    EXPECT_EQ(barriers.issuedCount[kBarrierTextureFetch], 1u);

    // A dispatch may only issue the kinds its filter allows; the rest waits for the next draw.
    ComputeProgramHandle* program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(kMatrixCompute), sizeof(kMatrixCompute) - 1, "M");
    ASSERT_NE(program, nullptr);
    // Two kinds are made pending by hand: shader storage, which the dispatch may issue, and
    // command, which it must leave.
    barriers.pending = BarriersGLES::Bit(kBarrierCommand) | BarriersGLES::Bit(kBarrierShaderStorage);
    device->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_EQ(barriers.pending, BarriersGLES::Bit(kBarrierCommand));
    // The filter has to be back at its default after the dispatch, or later draws would go on
    // holding barriers back.
    EXPECT_EQ(barriers.filter, (uint32_t)kBarrierFilterDefault);
    device->DestroyComputeProgram(program);
}

TEST(ComputeGLESMesa, ConstantBuffersUploadWhenDirtyAndBindAtTheirBinding)
{
    GfxDeviceGLES* device = StartLevel3();
    ASSERT_NE(device, nullptr);
    // The sizes are in bytes. Together they make 48, exactly the 12 floats of data below.
    const uint32_t sizes[2] = {16, 32};
    void* handles[2] = {};
    device->CreateComputeConstantBuffers(2, sizes, handles);
    ASSERT_NE(handles[0], nullptr);
    // Two requests must give two different buffers, even though they are made by one call.
    ASSERT_NE(handles[1], handles[0]);
    float data[12];
    for (int i = 0; i < 12; ++i)
        data[i] = (float)i;
    // Buffer 0 takes floats 0 to 3 from byte 0, and buffer 1 takes floats 4 to 11 from byte 16.
    const uint32_t offsets[2] = {0, 16};
    // The first buffer goes to binding point 3, the one queried below. The second has -1 in place
    // of a binding point.
    const int bindings[2] = {3, -1};
    // The mask 0x3 has bits 0 and 1 set, marking both buffers as dirty.
    device->UpdateComputeConstantBuffers(2, handles, 0x3, reinterpret_cast<const uint8_t*>(data), sizes, offsets, bindings);
    GLint bound = 0;
    reinterpret_cast<PFNGLGETINTEGERI_VPROC>(device->GetApi().GetEntry(kGL_glGetIntegeri_v))(GL_UNIFORM_BUFFER_BINDING, 3, &bound);
    EXPECT_NE(bound, 0);
    device->DestroyComputeConstantBuffers(2, handles);

    // Without compute nothing is made.
    GetGraphicsCaps().shaderCaps &= ~0x4000u;
    // The array still exists from the first half, and the call must write null into both entries
    // so that a caller can tell nothing was made.
    device->CreateComputeConstantBuffers(2, sizes, handles);
    EXPECT_EQ(handles[0], nullptr);
    EXPECT_EQ(handles[1], nullptr);
}

namespace
{
    TextureID ComputeTextureID(uint32_t value)
    {
        TextureID id;
        id.id = value;
        return id;
    }

    // The length is taken from the string, so the source must end in a zero. The caller destroys
    // the program, and gets null when the source does not compile.
    ComputeProgramHandle* Compile(GfxDeviceGLES& device, const char* source)
    {
        return device.CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), std::strlen(source), "test");
    }

    GfxBuffer* ComputeBuffer(GfxDeviceGLES& device, size_t size, int target)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = target;
        desc.stride = 4;
        // The id has to be in the description before the buffer is created, because the bind calls
        // find the buffer by this id and not by its pointer.
        desc.computeBufferID = device.CreateComputeBufferID();
        // Created without data, so the contents must be written by a shader or from the CPU before
        // a test reads them.
        return device.CreateBuffer(desc, nullptr, 0);
    }

    // Each invocation writes red at its own x and y, so the number of groups decides how many
    // texels are covered.
    const char kImageWrite[] =
        "#version 310 es\nlayout(local_size_x = 1) in;\nlayout(rgba8, binding = 0) writeonly uniform highp image2D img;\n"
        "void main() { imageStore(img, ivec2(gl_GlobalInvocationID.xy), vec4(1.0, 0.0, 0.0, 1.0)); }\n";
    // Element i receives 3 * i, so four groups of one invocation give 0, 3, 6 and 9.
    const char kBufferWrite[] =
        "#version 310 es\nlayout(local_size_x = 1) in;\nlayout(std430, binding = 0) buffer Out { highp uint v[]; };\n"
        "void main() { v[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x * 3u; }\n";
}

TEST(ComputeGLESMesa, AnImageWrittenByADispatchNeedsOneFetchBarrierBeforeItIsSampled)
{
    GfxDeviceGLES* device = StartLevel3();
    ASSERT_NE(device, nullptr);
    const std::vector<uint8_t> zeros(4 * 4 * 4, 0);
    const TextureID texture = ComputeTextureID(4001);
    device->UploadTexture2D(texture, 2, zeros.data(), (int)zeros.size(), 4, 4, 8, 1, 0, 0);
    ComputeProgramHandle* program = Compile(*device, kImageWrite);
    ASSERT_NE(program, nullptr);
    device->BindImageTexture(texture, 0);
    // Groups of size 1 in a 4 x 4 x 1 dispatch reach all 16 texels.
    device->DispatchComputeProgram(program, 4, 4, 1);
    BarriersGLES& barriers = device->GetBarriers();
    // The write alone issues no fetch barrier. It is due when the texture is about to be sampled.
    EXPECT_EQ(barriers.issuedCount[kBarrierTextureFetch], 0u);

    GfxTextureBinding binding;
    binding.textureUnit = 0;
    binding.texture = texture;
    // Setting the texture for sampling is what asks for the barrier, and the draw after it issues
    // it.
    device->SetTextures(1, 1, &binding);
    device->DrawNullGeometry(kPrimitivePoints, 0, 1);
    EXPECT_EQ(barriers.issuedCount[kBarrierTextureFetch], 1u);
    // No new write has happened since the barrier, so setting the same texture again must not cost
    // a second one.
    device->SetTextures(1, 1, &binding);
    device->DrawNullGeometry(kPrimitivePoints, 0, 1);
    EXPECT_EQ(barriers.issuedCount[kBarrierTextureFetch], 1u);
    device->DestroyComputeProgram(program);
}

TEST(ComputeGLESMesa, WrittenBufferValuesReadBack)
{
    GfxDeviceGLES* device = StartLevel3();
    ASSERT_NE(device, nullptr);
    // 16 bytes hold the four unsigned integers that the dispatch below writes.
    GfxBuffer* buffer = ComputeBuffer(*device, 16, 0x4);
    ComputeProgramHandle* program = Compile(*device, kBufferWrite);
    ASSERT_NE(program, nullptr);
    // The two -1 arguments stand where the append buffer test passes a counter slot and an offset,
    // as this buffer has no counter.
    device->BindStorageBuffer(buffer->GetDesc().computeBufferID, 0, -1, -1, true, true);
    device->DispatchComputeProgram(program, 4, 1, 1);
    uint32_t values[4] = {};
    // The read has to see the shader's writes, so it first needs a buffer update barrier. The
    // count of 1 below comes from this call.
    device->GetComputeBufferData(buffer, values, sizeof(values), 0);
    EXPECT_EQ(values[0], 0u);
    EXPECT_EQ(values[1], 3u);
    EXPECT_EQ(values[3], 9u);
    EXPECT_EQ(device->GetBarriers().issuedCount[kBarrierBufferUpdate], 1u);

    // Written from the CPU, read back as written.
    const uint32_t written[2] = {7, 8};
    // Eight bytes at byte offset 8 replace elements 2 and 3 and leave the first two as they were.
    device->SetComputeBufferData(buffer, written, sizeof(written), 8);
    device->GetComputeBufferData(buffer, values, sizeof(values), 0);
    EXPECT_EQ(values[2], 7u);
    EXPECT_EQ(values[3], 8u);
    device->DestroyComputeProgram(program);
    device->DeleteBuffer(buffer);
}

TEST(ComputeGLESMesa, AppendBuffersSharingACounterSlotKeepBothCounts)
{
    GfxDeviceGLES* device = StartLevel3();
    ASSERT_NE(device, nullptr);
    GfxBuffer* first = ComputeBuffer(*device, 16, 0x10);
    GfxBuffer* second = ComputeBuffer(*device, 16, 0x10);
    // Two unsigned integers, one for each of the counts copied out below.
    GfxBuffer* counts = ComputeBuffer(*device, 8, 0x4);
    // The counts differ, so swapped or overwritten counters would show up in the result.
    device->SetComputeBufferCounterValue(first, 5);
    device->SetComputeBufferCounterValue(second, 9);
    // The buffers take storage slots 0 and 1 but share counter slot 0. Binding one must therefore
    // first save the count of the other. The order first, second, first makes both go through that
    // exchange.
    device->BindStorageBuffer(first->GetDesc().computeBufferID, 0, 0, 0, true, true);
    device->BindStorageBuffer(second->GetDesc().computeBufferID, 1, 0, 0, true, true);
    device->BindStorageBuffer(first->GetDesc().computeBufferID, 0, 0, 0, true, true);
    device->CopyComputeBufferCount(first, counts, 0);
    // The last argument is the byte offset in the destination, so this count lands in values[1].
    device->CopyComputeBufferCount(second, counts, 4);
    uint32_t values[2] = {};
    device->GetComputeBufferData(counts, values, sizeof(values), 0);
    EXPECT_EQ(values[0], 5u);
    EXPECT_EQ(values[1], 9u);

    // A counter offset past the 1,024-byte counter buffer is not bound.
    MesaPosted().clear();
    // A counter takes 4 bytes, so the last offset that fits in 1,024 bytes is 1020, and 1024 is
    // the first one refused.
    device->BindStorageBuffer(second->GetDesc().computeBufferID, 1, 0, 1024, true, true);
    EXPECT_NE(MesaPosted().find("lies outside the counter buffer"), std::string::npos) << MesaPosted();
    // The refused binding must not cost the buffer its count, which is still 9.
    device->CopyComputeBufferCount(second, counts, 4);
    device->GetComputeBufferData(counts, values, sizeof(values), 0);
    EXPECT_EQ(values[1], 9u);
    device->DeleteBuffer(first);
    device->DeleteBuffer(second);
    device->DeleteBuffer(counts);
}

TEST(ComputeGLESMesa, AnSRGBTextureIsNoImageWithoutTextureViews)
{
    GfxDeviceGLES* device = StartLevel3();
    ASSERT_NE(device, nullptr);
    // OpenGL ES has no sRGB format for image access. Such a texture would need a view in a linear
    // format, and this takes that route away.
    GetGraphicsCaps().gles.hasTextureView = false;
    const std::vector<uint8_t> zeros(4 * 4 * 4, 0);
    const TextureID srgb = ComputeTextureID(4002), linear = ComputeTextureID(4003);
    // The two uploads differ in the id and in the format argument, 4 for sRGB and 8 for linear, so
    // the format alone explains the different outcome.
    device->UploadTexture2D(srgb, 2, zeros.data(), (int)zeros.size(), 4, 4, 4, 1, 0, 0);
    device->UploadTexture2D(linear, 2, zeros.data(), (int)zeros.size(), 4, 4, 8, 1, 0, 0);
    auto getIndexed = reinterpret_cast<PFNGLGETINTEGERI_VPROC>(device->GetApi().GetEntry(kGL_glGetIntegeri_v));
    // Starting at -1 means that the 0 expected below must have come from the query.
    GLint name = -1;
    device->BindImageTexture(srgb, 1);
    getIndexed(GL_IMAGE_BINDING_NAME, 1, &name);
    // A name of 0 means that no texture is bound to the image unit.
    EXPECT_EQ(name, 0);
    device->BindImageTexture(linear, 1);
    getIndexed(GL_IMAGE_BINDING_NAME, 1, &name);
    EXPECT_NE(name, 0);
}

namespace
{
    int s_IndirectDraws = 0;
    PFNGLDRAWARRAYSINDIRECTPROC s_RealArraysIndirect;
    // Takes the place of the real entry, so its signature and calling convention must match. It
    // counts the call and passes it on.
    void GL_APIENTRY CountingArraysIndirect(GLenum mode, const void* offset)
    {
        ++s_IndirectDraws;
        s_RealArraysIndirect(mode, offset);
    }
}

TEST(ComputeGLESMesa, IndirectDrawsNeedAKnownArgumentsBuffer)
{
    GfxDeviceGLES* device = StartLevel3();
    ASSERT_NE(device, nullptr);
    ApiGLES& api = device->GetApi();
    // The real entry is fetched before the table is changed. In the other order the wrapper would
    // call itself without end.
    s_RealArraysIndirect = reinterpret_cast<PFNGLDRAWARRAYSINDIRECTPROC>(api.GetEntry(kGL_glDrawArraysIndirect));
    api.SetEntry(kGL_glDrawArraysIndirect, reinterpret_cast<void*>(&CountingArraysIndirect));
    s_IndirectDraws = 0;
    GfxBuffer* arguments = ComputeBuffer(*device, 16, 0x44);
    // The words are vertex count, instance count, first vertex and a reserved zero. With no
    // vertices the GL call is made and counted, but nothing is drawn.
    const uint32_t command[4] = {0, 1, 0, 0};
    device->SetComputeBufferData(arguments, command, sizeof(command), 0);
    ComputeBufferID unknown;
    unknown.id = 0x7FFF0000u;
    // An id without a buffer has to end the draw before GL is reached, as no arguments buffer
    // could be bound for it.
    device->DrawNullGeometryIndirect(kPrimitivePoints, unknown, 0);
    EXPECT_EQ(s_IndirectDraws, 0);
    device->DrawNullGeometryIndirect(kPrimitivePoints, arguments->GetDesc().computeBufferID, 0);
    EXPECT_EQ(s_IndirectDraws, 1);
    // As after a dispatch, the barrier filter must be back at its default once the draw is done.
    EXPECT_EQ(device->GetBarriers().filter, (uint32_t)kBarrierFilterDefault);
    device->DeleteBuffer(arguments);
}

TEST(ComputeGLESMesa, AnUploadAfterARandomWriteWaitsForItOnce)
{
    GfxDeviceGLES* device = StartLevel3();
    ASSERT_NE(device, nullptr);
    const std::vector<uint8_t> zeros(4 * 4 * 4, 0);
    const TextureID texture = ComputeTextureID(4004);
    device->UploadTexture2D(texture, 2, zeros.data(), (int)zeros.size(), 4, 4, 8, 1, 0, 0);
    // There is no dispatch in this test: binding the texture as an image is enough to count as a
    // write.
    device->BindImageTexture(texture, 0);
    BarriersGLES& barriers = device->GetBarriers();
    // 16 bytes are 2 x 2 texels of 4 bytes. The upload must not overtake the shader's write, so it
    // issues a texture update barrier first.
    device->UploadTextureSubData2D(texture, zeros.data(), 16, 0, 0, 0, 2, 2, 8);
    EXPECT_EQ(barriers.issuedCount[kBarrierTextureUpdate], 1u);
    // The texture has not been bound as an image again, so the barrier of the first upload still
    // covers it.
    device->UploadTextureSubData2D(texture, zeros.data(), 16, 0, 0, 0, 2, 2, 8);
    EXPECT_EQ(barriers.issuedCount[kBarrierTextureUpdate], 1u);
}
