// The recording Metal layer: misuse is one validation text and no record, committed buffers complete
// in enqueue order on the device's thread, textures and buffers keep what passes, resolves and blits
// write, refused creations answer null with their error, and nothing outlives its last reference.
#include <gtest/gtest.h>

#include <malloc.h>

#include <array>
#include <cstring>
#include <thread>

#include "Platform/Metal/MetalLayer.h"

namespace
{
    // Builds the descriptor and hands it to the device, so a combination the device refuses comes
    // back as a null reference. The defaults give a private, single-level texture that can be
    // rendered to and sampled. Callers that use ReplaceRegion or GetBytes have to ask for shared
    // storage.
    mtl::TextureRef MakeTexture(mtl::Device& device, mtl::PixelFormat format, int width, int height, int samples = 1,
                                uint32_t usage = mtl::kTextureUsageRenderTarget | mtl::kTextureUsageShaderRead,
                                mtl::StorageMode storage = mtl::kStorageModePrivate, int mips = 1)
    {
        mtl::TextureDescriptor d = mtl::TextureDescriptor::Texture2D(format, width, height);
        // The type has to follow the sample count: the device refuses a plain 2D descriptor with 4
        // samples, as RefusedCreationsAnswerNullWithTheirError shows. Passing samples = 4
        // therefore gives 2DMultisample, and the default 1 gives 2D.
        d.type = samples > 1 ? mtl::kTextureType2DMultisample : mtl::kTextureType2D;
        d.sampleCount = samples;
        d.usage = usage;
        d.storageMode = storage;
        d.mipmapLevelCount = mips;
        return device.NewTexture(d);
    }

    // Describes a pass with one attachment in colour slot 0. Its clear colour reads back from an
    // 8-bit target as 64, 128, 191, 255, because 0.25 * 255 = 63.75, 0.5 * 255 = 127.5 and 0.75 *
    // 255 = 191.25 are rounded to nearest. Many expectations below hold these four numbers, so
    // changing the colour changes them too.
    mtl::RenderPassDescriptorRef ColourPass(const mtl::TextureRef& texture, mtl::LoadAction load = mtl::kLoadActionClear,
                                            mtl::StoreAction store = mtl::kStoreActionStore, const mtl::TextureRef& resolve = nullptr)
    {
        // The class is looked up by name in the shared bundle, so this helper depends on that
        // bundle still holding the class. The bundle test removes a class from a Bundle of its own
        // for that reason.
        mtl::RenderPassDescriptorRef pass = mtl::MetalBundle()->ClassNamed("MTLRenderPassDescriptor")->New<mtl::RenderPassDescriptor>();
        mtl::RenderPassColorAttachmentDescriptorRef colour = pass->ColorAttachment(0);
        colour->texture = texture;
        colour->loadAction = load;
        colour->storeAction = store;
        colour->resolveTexture = resolve;
        colour->clearColor = {0.25, 0.5, 0.75, 1.0};
        return pass;
    }

    // The indices, parameter names and function order in this source are checked further down.
    // ftextured needs texture 0, sampler 0 and buffer 2, kmain needs buffer 0, and vpatch takes
    // quad patches of 4 control points. A function added here also has to be added to the expected
    // name list, in source order.
    const char* kShaders = R"(
        struct VertexIn { float4 position [[attribute(0)]]; float2 uv [[attribute(1)]]; };
        vertex float4 vmain(VertexIn in [[stage_in]], constant float4x4& m [[buffer(1)]]) { return m * in.position; }
        vertex float4 vplain(uint id [[vertex_id]]) { return float4(0); }
        fragment half4 fmain() { return half4(1); }
        fragment half4 ftextured(float4 p [[position]], texture2d<half> tex [[texture(0)]], sampler s [[sampler(0)]],
                                 constant float4& tint [[buffer(2)]]) { return tex.sample(s, p.xy); }
        kernel void kmain(device float* out [[buffer(0)]], uint id [[thread_position_in_grid]]) { out[id] = 1; }
        struct ControlPoint { float4 position [[attribute(0)]]; };
        struct PatchIn { patch_control_point<ControlPoint> points; float2 factor [[attribute(1)]]; };
        // vertex float4 commented(uint id [[vertex_id]]) is not a function
        [[patch(quad, 4)]] vertex float4 vpatch(PatchIn in [[stage_in]], float2 uv [[position_in_patch]]) { return float4(0); }
    )";

    // The members are public because the case tables reach them through a MetalLayerTest& from
    // inside a derived test class, where C++ would refuse access to protected members.
    class MetalLayerTest : public ::testing::Test
    {
    public:
        // Can be run again within one test: every member is replaced, so the new device starts
        // with an empty failure list and the new buffer with an empty record.
        // EachMisuseIsOneValidationTextAndNoRecord relies on that between its cases.
        void SetUp() override
        {
            device = std::make_shared<mtl::Device>();
            queue = device->NewCommandQueue();
            buffer = queue->MakeCommandBuffer();
            target = MakeTexture(*device, mtl::kPixelFormatBGRA8Unorm, 8, 4);
        }
        // A pipeline for a single-sample BGRA8 pass, drawing without vertex buffers.
        mtl::RenderPipelineStateRef PlainPipeline(mtl::PixelFormat format = mtl::kPixelFormatBGRA8Unorm, const char* fragment = "fmain")
        {
            // The error is local and is not handed on, so a caller sees a refused pipeline as
            // null. Choosing "ftextured" as the fragment function makes later draws need its
            // texture, sampler and buffer.
            mtl::ErrorRef error;
            mtl::LibraryRef library = device->NewLibraryWithSource(kShaders, nullptr, &error);
            mtl::RenderPipelineDescriptorRef d = std::make_shared<mtl::RenderPipelineDescriptor>();
            d->vertexFunction = library->NewFunctionWithName("vplain");
            d->fragmentFunction = library->NewFunctionWithName(fragment);
            d->ColorAttachment(0)->pixelFormat = format;
            return device->NewRenderPipelineState(d, &error);
        }
        // The count runs from the creation of the device or the last ClearValidationFailures, so a
        // caller compares it before and after a step.
        size_t Failures() const { return device->ValidationFailures().size(); }

        mtl::DeviceRef device;
        mtl::CommandQueueRef queue;
        // Neither enqueued nor committed at first, so it holds no place in the queue: tests that
        // leave it alone can commit other buffers and see them complete.
        mtl::CommandBufferRef buffer;
        // 8 x 4 with one level and one sample. Its last pixel is (7, 3), a scissor 9 wide is too
        // large, and level 1 is the first level past the end.
        mtl::TextureRef target;
    };
}

TEST_F(MetalLayerTest, EachMisuseIsOneValidationTextAndNoRecord)
{
    // setup takes the permitted steps, misuse makes the one call that must be refused, and text is
    // a fragment of the message it has to leave. Anything setup records or reports is taken as the
    // starting point and not blamed on the misuse.
    struct Case
    {
        const char* name;
        std::function<void(MetalLayerTest&, mtl::RenderCommandEncoderRef&)> setup;
        std::function<void(MetalLayerTest&, mtl::RenderCommandEncoderRef&)> misuse;
        const char* text;
    };
    // The encoder goes into the caller's reference and so stays alive after setup. One released
    // while still open would add a "without endEncoding" text of its own.
    auto openPass = [](MetalLayerTest& t, mtl::RenderCommandEncoderRef& e) { e = t.buffer->MakeRenderCommandEncoder(ColourPass(t.target)); };
    auto nothing = [](MetalLayerTest&, mtl::RenderCommandEncoderRef&) {};
    // Delays building the pass until the case runs, because its textures must come from the device
    // that SetUp has just made. The inner lambda copies make, since it outlives this call's
    // parameter. It serves as setup when the pass is valid and as misuse when opening the pass is
    // the error.
    auto passWith = [](std::function<mtl::RenderPassDescriptorRef(MetalLayerTest&)> make) {
        return [make](MetalLayerTest& t, mtl::RenderCommandEncoderRef& e) { e = t.buffer->MakeRenderCommandEncoder(make(t)); };
    };
    const Case cases[] = {
        {"a second open encoder", openPass, [](MetalLayerTest& t, mtl::RenderCommandEncoderRef&) { EXPECT_FALSE(t.buffer->MakeBlitCommandEncoder()); },
         "while the encoder"},
        {"a draw after endEncoding",
         [](MetalLayerTest& t, mtl::RenderCommandEncoderRef& e) {
             e = t.buffer->MakeRenderCommandEncoder(ColourPass(t.target));
             // With a pipeline set, the ended encoder is the one thing wrong with the draw.
             // Without it the draw would also lack a render pipeline state.
             e->SetRenderPipelineState(t.PlainPipeline());
             e->EndEncoding();
         },
         [](MetalLayerTest&, mtl::RenderCommandEncoderRef& e) { e->DrawPrimitives(mtl::kPrimitiveTypeTriangle, 0, 3); }, "after endEncoding"},
        {"commit twice", [](MetalLayerTest& t, mtl::RenderCommandEncoderRef&) { t.buffer->Commit(); },
         [](MetalLayerTest& t, mtl::RenderCommandEncoderRef&) { t.buffer->Commit(); }, "already committed"},
        {"a completed handler after commit", [](MetalLayerTest& t, mtl::RenderCommandEncoderRef&) { t.buffer->Commit(); },
         [](MetalLayerTest& t, mtl::RenderCommandEncoderRef&) { t.buffer->AddCompletedHandler([](const mtl::CommandBufferRef&) {}); }, "addCompletedHandler"},
        {"a commit with an open encoder", openPass, [](MetalLayerTest& t, mtl::RenderCommandEncoderRef&) { t.buffer->Commit(); }, "is open"},
        {"an MSAA texture as its own resolve", nothing,
         passWith([](MetalLayerTest& t) {
             // The same 4-sample texture is both attachment and resolve target. The action and the
             // source are right for a resolve, so the complaint is about the target's sample
             // count.
             mtl::TextureRef msaa = MakeTexture(*t.device, mtl::kPixelFormatBGRA8Unorm, 8, 4, 4);
             return ColourPass(msaa, mtl::kLoadActionClear, mtl::kStoreActionMultisampleResolve, msaa);
         }),
         "is not a single-sample texture"},
        {"MultisampleResolve without a resolve texture", nothing,
         passWith([](MetalLayerTest& t) {
             return ColourPass(MakeTexture(*t.device, mtl::kPixelFormatBGRA8Unorm, 8, 4, 4), mtl::kLoadActionClear, mtl::kStoreActionMultisampleResolve);
         }),
         "without a resolve texture"},
        {"Unknown left at endEncoding",
         passWith([](MetalLayerTest& t) { return ColourPass(t.target, mtl::kLoadActionClear, mtl::kStoreActionUnknown); }),
         [](MetalLayerTest&, mtl::RenderCommandEncoderRef& e) { e->EndEncoding(); }, "left Unknown"},
        {"attachments of unequal size", nothing,
         passWith([](MetalLayerTest& t) {
             mtl::RenderPassDescriptorRef pass = ColourPass(t.target);
             // 4 x 4 beside the 8 x 4 target: same format and samples, so just the width
             // disagrees.
             pass->ColorAttachment(1)->texture = MakeTexture(*t.device, mtl::kPixelFormatBGRA8Unorm, 4, 4);
             return pass;
         }),
         "differ in size"},
        {"attachments of unequal samples", nothing,
         passWith([](MetalLayerTest& t) {
             mtl::RenderPassDescriptorRef pass = ColourPass(t.target);
             // Same 8 x 4 size and a proper depth format, so the 4 samples against the target's 1
             // are the remaining difference.
             pass->DepthAttachment()->texture = MakeTexture(*t.device, mtl::kPixelFormatDepth32Float, 8, 4, 4);
             return pass;
         }),
         "differ in sample count"},
        {"a depth format in a colour slot", nothing,
         passWith([](MetalLayerTest& t) { return ColourPass(MakeTexture(*t.device, mtl::kPixelFormatDepth32Float, 8, 4)); }), "not a colour-renderable format"},
        {"a colour format in the depth slot", nothing,
         passWith([](MetalLayerTest& t) {
             mtl::RenderPassDescriptorRef pass = ColourPass(t.target);
             pass->DepthAttachment()->texture = MakeTexture(*t.device, mtl::kPixelFormatBGRA8Unorm, 8, 4);
             return pass;
         }),
         "not a depth format"},
        {"a texture without render-target usage", nothing,
         passWith([](MetalLayerTest& t) { return ColourPass(MakeTexture(*t.device, mtl::kPixelFormatBGRA8Unorm, 8, 4, 1, mtl::kTextureUsageShaderRead)); }),
         "no render-target usage"},
        {"a level past the texture", nothing,
         passWith([](MetalLayerTest& t) {
             mtl::RenderPassDescriptorRef pass = ColourPass(t.target);
             pass->ColorAttachment(0)->level = 1;
             return pass;
         }),
         "levels of"},
        {"Load on memoryless", nothing,
         passWith([](MetalLayerTest& t) {
             // Memoryless storage has no earlier contents to load. DontCare is chosen as the store
             // action so that the load is what gets refused, and the usage leaves out shader
             // reads.
             return ColourPass(MakeTexture(*t.device, mtl::kPixelFormatBGRA8Unorm, 8, 4, 1, mtl::kTextureUsageRenderTarget, mtl::kStorageModeMemoryless),
                               mtl::kLoadActionLoad, mtl::kStoreActionDontCare);
         }),
         "memoryless"},
        {"a buffer index past the limit", openPass,
         [](MetalLayerTest& t, mtl::RenderCommandEncoderRef& e) { e->SetVertexBuffer(t.device->NewBuffer(64, 0), 0, mtl::kMaxBufferIndex); },
         "past the limit"},
        {"a scissor past the target", openPass, [](MetalLayerTest&, mtl::RenderCommandEncoderRef& e) { e->SetScissorRect({0, 0, 9, 4}); },
         "past the render target"},
        {"a draw with a texture its function reads unbound",
         [](MetalLayerTest& t, mtl::RenderCommandEncoderRef& e) {
             e = t.buffer->MakeRenderCommandEncoder(ColourPass(t.target));
             e->SetRenderPipelineState(t.PlainPipeline(mtl::kPixelFormatBGRA8Unorm, "ftextured"));
             // The 16 bytes cover the float4 tint at buffer 2, and the next line binds sampler 0.
             // That leaves tex as the one unbound argument, which the message has to name.
             e->SetFragmentBuffer(t.device->NewBuffer(16, 0), 0, 2);
             e->SetFragmentSamplerState(t.device->NewSamplerState(std::make_shared<mtl::SamplerDescriptor>()), 0);
         },
         [](MetalLayerTest&, mtl::RenderCommandEncoderRef& e) { e->DrawPrimitives(mtl::kPrimitiveTypeTriangle, 0, 3); }, "reads tex at texture 0"},
        {"an indirect draw past its buffer",
         [](MetalLayerTest& t, mtl::RenderCommandEncoderRef& e) {
             e = t.buffer->MakeRenderCommandEncoder(ColourPass(t.target));
             // The draw that follows reads its arguments from byte 4 of a 16-byte buffer. Metal's
             // indirect draw arguments are four 32-bit values, so they would end at 4 + 16 = 20,
             // past the buffer.
             e->SetRenderPipelineState(t.PlainPipeline());
         },
         [](MetalLayerTest& t, mtl::RenderCommandEncoderRef& e) { e->DrawPrimitivesIndirect(mtl::kPrimitiveTypeTriangle, t.device->NewBuffer(16, 0), 4); },
         "argument bytes"},
        {"drawPatches with a pipeline that does not tessellate",
         [](MetalLayerTest& t, mtl::RenderCommandEncoderRef& e) {
             e = t.buffer->MakeRenderCommandEncoder(ColourPass(t.target));
             e->SetRenderPipelineState(t.PlainPipeline());
         },
         [](MetalLayerTest&, mtl::RenderCommandEncoderRef& e) { e->DrawPatches(4, 0, 1, nullptr, 0, 1, 0); }, "does not tessellate"},
        {"a draw without a pipeline", openPass, [](MetalLayerTest&, mtl::RenderCommandEncoderRef& e) { e->DrawPrimitives(mtl::kPrimitiveTypeTriangle, 0, 3); },
         "without a render pipeline state"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once for the test. Running it again gives the case a
        // new device and buffer, so that a committed buffer or an open encoder from the case
        // before has no effect.
        SetUp();
        // Lives until the end of the iteration, after the checks. Whatever is reported when an
        // open encoder is released therefore does not enter this case's count.
        mtl::RenderCommandEncoderRef encoder;
        c.setup(*this, encoder);
        // Read after setup, so the +1 below covers the misuse alone.
        const size_t failures = Failures();
        const std::vector<std::string> record = buffer->Record();
        c.misuse(*this, encoder);
        const std::vector<std::string> after = device->ValidationFailures();
        // Exactly one more: a misuse that reported twice would fail as surely as one that passed
        // unnoticed. The assertion also guarantees that the list is not empty before back() is
        // used.
        ASSERT_EQ(failures + 1, after.size());
        EXPECT_NE(std::string::npos, after.back().find(c.text)) << after.back();
        // A refused call leaves no line, so the record holds accepted calls and can be read as
        // what would execute.
        EXPECT_EQ(record, buffer->Record());
    }
}

// Separates two things: the failure list grows with each refused call, while stderr shows a given
// text once in the life of the process.
TEST_F(MetalLayerTest, AValidationTextIsPrintedOncePerDistinctText)
{
    mtl::RenderCommandEncoderRef encoder = buffer->MakeRenderCommandEncoder(ColourPass(target));
    // Texts printed in this process stay printed: each run uses indices of its own.
    static int s_Run = 0;
    // Two indices are used up by a run, hence the step of 2: the first run takes 1000 and 1001, a
    // repeat in the same process takes 1002 and 1003. With a step of 1 the repeat would reuse
    // 1001, already printed, and miss a line.
    const int index = 1000 + 2 * s_Run++;
    ::testing::internal::CaptureStderr();
    encoder->SetFragmentSamplerState(nullptr, index);
    encoder->SetFragmentSamplerState(nullptr, index);
    encoder->SetFragmentSamplerState(nullptr, index + 1);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // Three refused calls are listed although two lines were printed: the repeated index counts
    // twice here and shows once there.
    EXPECT_EQ(3u, device->ValidationFailures().size());
    EXPECT_EQ("Metal validation: setFragmentSamplerState:atIndex: index " + std::to_string(index) + " is past the limit 15\n"
              "Metal validation: setFragmentSamplerState:atIndex: index " + std::to_string(index + 1) + " is past the limit 15\n",
              printed);
}

TEST_F(MetalLayerTest, CommittedBuffersCompleteInEnqueueOrderOnTheDevicesThread)
{
    // While completion is held, a committed buffer completes only against a permit from
    // ReleaseCompletion, which makes the states in between observable without racing the device's
    // thread.
    device->HoldCompletion(true);
    std::vector<mtl::CommandBufferRef> buffers;
    // The handlers write order and handlerThread on the device's thread while this thread later
    // reads them, so both sides take this mutex. They are captured by reference, so the buffers
    // must have completed before this function returns.
    std::mutex mutex;
    std::vector<int> order;
    std::thread::id handlerThread;
    for (int i = 0; i < 3; ++i)
    {
        buffers.push_back(queue->MakeCommandBuffer());
        EXPECT_EQ(mtl::kCommandBufferStatusNotEnqueued, buffers.back()->Status());
        // Enqueue fixes the place in the queue, here 0, 1, 2, without committing. The later
        // commits in the order 2, 1, 0 cannot change it.
        buffers.back()->Enqueue();
        EXPECT_EQ(mtl::kCommandBufferStatusEnqueued, buffers.back()->Status());
        // The handler has to be added before the commit, since adding one afterwards is a misuse.
        // i is captured by value because the loop variable is gone by the time the handler runs.
        // The buffer already reports Completed inside it.
        buffers.back()->AddCompletedHandler([&, i](const mtl::CommandBufferRef& done) {
            EXPECT_EQ(mtl::kCommandBufferStatusCompleted, done->Status());
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
            handlerThread = std::this_thread::get_id();
        });
    }
    // Committed last to first: the first enqueued still completes first, and a release waits for it.
    buffers[2]->Commit();
    buffers[1]->Commit();
    EXPECT_EQ(mtl::kCommandBufferStatusCommitted, buffers[2]->Status());
    // Grants one completion while buffer 0, the head of the queue, is still uncommitted. Nothing
    // may complete yet, and the permit is not lost.
    device->ReleaseCompletion(1);
    // Idle means that the thread can do nothing more for now, not that the queue is empty: this
    // returns with buffers 1 and 2 committed and still waiting.
    device->WaitUntilIdle();
    EXPECT_EQ(mtl::kCommandBufferStatusCommitted, buffers[1]->Status());
    EXPECT_EQ(mtl::kCommandBufferStatusCommitted, buffers[2]->Status());
    buffers[0]->Commit();
    // Returns without another release because buffer 0 uses the permit kept from before its
    // commit.
    buffers[0]->WaitUntilCompleted();
    // Lets the thread go as far as it can before the next checks. Buffer 1 is now at the head and
    // committed, but the single permit is spent, so it has to stay Committed.
    device->WaitUntilIdle();
    EXPECT_EQ(mtl::kCommandBufferStatusCompleted, buffers[0]->Status());
    EXPECT_EQ(mtl::kCommandBufferStatusCommitted, buffers[1]->Status());
    EXPECT_EQ(2, device->PendingCommandBuffers());
    device->ReleaseCompletion(2);
    // Waiting for the last in the order is enough, as it cannot complete before buffer 1.
    buffers[2]->WaitUntilCompleted();
    // The lock covers the read but does not wait for a handler. That the last handler has run
    // rests on WaitUntilCompleted returning after the handlers.
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), order);
    EXPECT_NE(std::this_thread::get_id(), handlerThread);
    EXPECT_EQ(0, device->PendingCommandBuffers());
}

TEST_F(MetalLayerTest, PassesClearAndResolveWhenTheBufferExecutes)
{
    // Held so that the target can be read between the commit and its execution.
    device->HoldCompletion(true);
    mtl::TextureRef msaa = MakeTexture(*device, mtl::kPixelFormatBGRA8Unorm, 8, 4, 4);
    mtl::TextureRef resolved = MakeTexture(*device, mtl::kPixelFormatBGRA8Unorm, 8, 4);
    mtl::TextureRef depth = MakeTexture(*device, mtl::kPixelFormatDepth32Float, 8, 4);
    mtl::RenderPassDescriptorRef pass = ColourPass(target);
    // The depth texture shares the target's 8 x 4 size and single sample, which a pass requires of
    // its attachments.
    pass->DepthAttachment()->texture = depth;
    pass->DepthAttachment()->loadAction = mtl::kLoadActionClear;
    pass->DepthAttachment()->clearDepth = 0.25;
    buffer->MakeRenderCommandEncoder(pass)->EndEncoding();
    // Deferred: the store action is decided at the end.
    mtl::RenderCommandEncoderRef second = buffer->MakeRenderCommandEncoder(ColourPass(msaa, mtl::kLoadActionClear, mtl::kStoreActionUnknown, resolved));
    // A store action left Unknown would be refused at endEncoding, so it has to be set before the
    // next line. The second argument is the colour slot.
    second->SetColorStoreAction(mtl::kStoreActionMultisampleResolve, 0);
    second->EndEncoding();
    buffer->Commit();
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 0}), target->ReadRGBA8(7, 3));  // nothing before it runs
    // Both passes belong to one command buffer, so one permit lets both take effect.
    device->ReleaseCompletion(1);
    buffer->WaitUntilCompleted();
    EXPECT_EQ((std::array<uint8_t, 4>{64, 128, 191, 255}), target->ReadRGBA8(7, 3));
    // PixelBytes gives the bytes as stored, blue first in BGRA8, whereas ReadRGBA8 puts red first.
    // The same pixel therefore reads 191, 128, 64, 255 here and 64, 128, 191, 255 above.
    EXPECT_EQ((std::vector<uint8_t>{191, 128, 64, 255}), target->PixelBytes(0, 0));
    EXPECT_FLOAT_EQ(0.25f, depth->ReadFloat(3, 2));
    // Every sample holds the clear colour, so resolving them gives that colour unchanged.
    EXPECT_EQ((std::array<uint8_t, 4>{64, 128, 191, 255}), resolved->ReadRGBA8(5, 1));

    // A packed format clears to its packed value; a 3D attachment clears its depth plane only.
    device->HoldCompletion(false);
    mtl::TextureRef packed = MakeTexture(*device, mtl::kPixelFormatB5G6R5Unorm, 2, 2);
    mtl::TextureDescriptor d = mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatRGBA8Unorm, 2, 2);
    d.type = mtl::kTextureType3D;
    // 2 x 2 pixels of 4 bytes make 16 bytes a plane and 48 for the three planes. Plane 1 is thus
    // bytes 16 to 31, the range checked below.
    d.depth = 3;
    d.usage = mtl::kTextureUsageRenderTarget;
    mtl::TextureRef volume = device->NewTexture(d);
    mtl::CommandBufferRef next = queue->MakeCommandBuffer();
    mtl::RenderPassDescriptorRef red = ColourPass(packed);
    red->ColorAttachment(0)->clearColor = {1, 0, 0, 1};
    next->MakeRenderCommandEncoder(red)->EndEncoding();
    mtl::RenderPassDescriptorRef plane = ColourPass(volume);
    plane->ColorAttachment(0)->depthPlane = 1;
    next->MakeRenderCommandEncoder(plane)->EndEncoding();
    next->Commit();
    next->WaitUntilCompleted();
    // Full red in 5-6-5 bits is 31 << 11 = 0xF800, stored low byte first as 00 F8.
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0xF8}), packed->PixelBytes(1, 1));
    const std::vector<uint8_t> planes = volume->CopyImage(0, 0);
    ASSERT_EQ(48u, planes.size());
    EXPECT_EQ(0, planes[0]);
    EXPECT_EQ((std::vector<uint8_t>{64, 128, 191, 255}), std::vector<uint8_t>(planes.begin() + 16, planes.begin() + 20));
    EXPECT_EQ(0, planes[32]);
    // Every pixel of the cleared plane and none of the others.
    for (size_t at = 0; at < planes.size(); ++at)
        EXPECT_EQ(at >= 16 && at < 32 ? (std::array<uint8_t, 4>{64, 128, 191, 255})[at % 4] : 0, planes[at]) << "byte " << at;
    EXPECT_TRUE(device->ValidationFailures().empty());
}

// A clear of the whole image stands until the image is next looked at: a later clear replaces it, a
// write of part of the image keeps it around the part, and a resolve of the whole image replaces it.
TEST_F(MetalLayerTest, AClearStandsUntilItsImageIsWrittenOrReadAndTheLastOneWins)
{
    mtl::TextureRef shared =
        MakeTexture(*device, mtl::kPixelFormatRGBA8Unorm, 4, 4, 1, mtl::kTextureUsageRenderTarget | mtl::kTextureUsageShaderRead, mtl::kStorageModeShared);
    // Same size and format as target, so that it can resolve into the whole of it later on.
    mtl::TextureRef msaa = MakeTexture(*device, mtl::kPixelFormatBGRA8Unorm, 8, 4, 4);
    // Kept in a variable because this red pass is encoded again further down, to bring shared back
    // to a plain clear.
    mtl::RenderPassDescriptorRef first = ColourPass(shared);
    first->ColorAttachment(0)->clearColor = {1, 0, 0, 1};
    buffer->MakeRenderCommandEncoder(first)->EndEncoding();
    // Clears the same image again in the same command buffer with the helper's colour, which must
    // win over the red.
    buffer->MakeRenderCommandEncoder(ColourPass(shared))->EndEncoding();
    // The target cleared red, then resolved from a multisampled pass whose clear it takes whole.
    mtl::RenderPassDescriptorRef red = ColourPass(target);
    red->ColorAttachment(0)->clearColor = {1, 0, 0, 1};
    buffer->MakeRenderCommandEncoder(red)->EndEncoding();
    // The multisampled texture is cleared and the result resolved over all of target. Neither the
    // red cleared before nor the msaa texture's earlier contents may show through, so the green
    // set below is expected everywhere.
    mtl::RenderPassDescriptorRef resolve = ColourPass(msaa, mtl::kLoadActionClear, mtl::kStoreActionMultisampleResolve, target);
    resolve->ColorAttachment(0)->clearColor = {0, 1, 0, 1};
    buffer->MakeRenderCommandEncoder(resolve)->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
    EXPECT_EQ((std::array<uint8_t, 4>{64, 128, 191, 255}), shared->ReadRGBA8(3, 3)) << "the second clear";
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), target->ReadRGBA8(7, 3)) << "the resolve over the red";

    const uint8_t white[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    mtl::CommandBufferRef next = queue->MakeCommandBuffer();
    // Leaves shared holding nothing but a red clear, so that the partial write below meets an
    // image whose pixels were never written one by one.
    next->MakeRenderCommandEncoder(first)->EndEncoding();
    next->Commit();
    next->WaitUntilCompleted();
    // Two pixels wide at (1, 1) in a 4-wide image: 1 * 4 + 1 = 5, so pixels 5 and 6 turn white.
    // The other fourteen have to show the red clear, not zeros or the values from before it.
    shared->ReplaceRegion(mtl::Region::Make2D(1, 1, 2, 1), 0, white, 8);
    const std::vector<uint8_t> image = shared->CopyImage(0, 0);
    ASSERT_EQ(64u, image.size());
    for (int pixel = 0; pixel < 16; ++pixel)
    {
        const bool written = pixel == 5 || pixel == 6;
        const std::array<uint8_t, 4> expected = written ? std::array<uint8_t, 4>{255, 255, 255, 255} : std::array<uint8_t, 4>{255, 0, 0, 255};
        EXPECT_EQ(expected, (std::array<uint8_t, 4>{image[size_t(pixel) * 4], image[size_t(pixel) * 4 + 1], image[size_t(pixel) * 4 + 2], image[size_t(pixel) * 4 + 3]}))
            << "pixel " << pixel;
    }

    // A copy from an image that holds nothing but its clear takes the clear over what it held; a
    // write into either afterwards changes that one alone.
    const auto sharedTexture = [&] {
        return MakeTexture(*device, mtl::kPixelFormatRGBA8Unorm, 4, 4, 1, mtl::kTextureUsageRenderTarget | mtl::kTextureUsageShaderRead,
                           mtl::kStorageModeShared);
    };
    mtl::TextureRef cleared = sharedTexture(), copy = sharedTexture();
    cleared->FillImage(0, 0, {10, 20, 30, 40});
    // The value 200 occurs nowhere in the clear colour, so any byte of the old contents that
    // survives the copy is seen.
    copy->WriteImage(0, 0, std::vector<uint8_t>(64, 200));
    copy->WriteImageFrom(0, 0, *cleared, 0, 0);
    // The two writes go to opposite corners, (0, 0) in the copy and (3, 3) in the source. If the
    // images shared their clear or their pixels after the copy, a white pixel would appear in the
    // wrong one.
    copy->ReplaceRegion(mtl::Region::Make2D(0, 0, 1, 1), 0, white, 4);
    cleared->ReplaceRegion(mtl::Region::Make2D(3, 3, 1, 1), 0, white, 4);
    EXPECT_EQ((std::array<uint8_t, 4>{255, 255, 255, 255}), copy->ReadRGBA8(0, 0));
    EXPECT_EQ((std::array<uint8_t, 4>{10, 20, 30, 40}), copy->ReadRGBA8(3, 3));
    EXPECT_EQ((std::array<uint8_t, 4>{10, 20, 30, 40}), cleared->ReadRGBA8(0, 0));
    EXPECT_EQ((std::array<uint8_t, 4>{255, 255, 255, 255}), cleared->ReadRGBA8(3, 3));
    const std::vector<uint8_t> copied = copy->CopyImage(0, 0);
    ASSERT_EQ(64u, copied.size());
    const uint8_t clear[4] = {10, 20, 30, 40};
    // Starts at 4 to pass over the first pixel, which was overwritten with white.
    for (size_t at = 4; at < copied.size(); ++at)
        EXPECT_EQ(clear[at % 4], copied[at]) << "byte " << at;
    EXPECT_TRUE(device->ValidationFailures().empty());
}

TEST_F(MetalLayerTest, TexturesAndBuffersKeepWhatTheyAreGiven)
{
    // Three levels of 4 x 4, 2 x 2 and 1 x 1. Shared storage is what allows ReplaceRegion and
    // GetBytes from the CPU.
    mtl::TextureRef shared = MakeTexture(*device, mtl::kPixelFormatRGBA8Unorm, 4, 4, 1, mtl::kTextureUsageShaderRead, mtl::kStorageModeShared, 3);
    const uint8_t red[4] = {255, 0, 0, 255};
    std::vector<uint8_t> rows(2 * 2 * 4);
    for (size_t i = 0; i < rows.size(); i += 4)
        std::memcpy(&rows[i], red, 4);
    shared->ReplaceRegion(mtl::Region::Make2D(2, 2, 2, 2), 0, rows.data(), 8);
    std::vector<uint8_t> read(16);
    // Reads the texels (1, 1), (2, 1), (1, 2) and (2, 2). The write began at (2, 2), so just the
    // last four bytes are red and the rest still have the zeros a new texture starts with.
    shared->GetBytes(read.data(), 8, mtl::Region::Make2D(1, 1, 2, 2), 0);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255}), read);

    mtl::TextureRef copy = MakeTexture(*device, mtl::kPixelFormatRGBA8Unorm, 4, 4);
    mtl::BufferRef source = device->NewBuffer(16, mtl::kResourceStorageModeShared);
    mtl::BufferRef destination = device->NewBuffer(16, mtl::kResourceStorageModePrivate);
    // Private storage gives the CPU no pointer. Bytes(), used further down, still shows the
    // contents for checking.
    EXPECT_EQ(nullptr, destination->Contents());
    std::memset(source->Contents(), 7, 16);
    mtl::BlitCommandEncoderRef blit = buffer->MakeBlitCommandEncoder();
    // Takes the red 2 x 2 corner at (2, 2) of shared to the origin of copy. Pixel (1, 1) of copy
    // then comes from (3, 3), while (2, 2) lies outside the copied size and stays zero.
    blit->CopyFromTexture(shared, 0, 0, {2, 2, 0}, {2, 2, 1}, copy, 0, 0, {0, 0, 0});
    blit->GenerateMipmapsForTexture(shared);
    blit->CopyFromBuffer(source, 0, destination, 4, 8);
    // Comes after the copy out of the same buffer, and the order matters: destination receives 7s
    // in bytes 4 to 11 and none of the 9s. The range is a start and a length, so bytes 0 and 1 are
    // filled and byte 2 keeps its 7.
    blit->FillBuffer(source, {0, 2}, 9);
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), copy->ReadRGBA8(1, 1));
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 0}), copy->ReadRGBA8(2, 2));
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), shared->ReadRGBA8(1, 1, 1));  // level 1 samples (2, 2)
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 7, 7, 7, 7, 7, 7, 7, 7, 0, 0, 0, 0}), std::vector<uint8_t>(destination->Bytes(), destination->Bytes() + 16));
    EXPECT_EQ(9, source->Bytes()[1]);
    EXPECT_EQ(7, source->Bytes()[2]);
    // Blit passes are counted per encoder, so four operations in one encoder make 1.
    EXPECT_EQ(1, buffer->BlitPasses());
    EXPECT_TRUE(device->ValidationFailures().empty());

    // Views share the pixels; another format needs the PixelFormatView usage.
    EXPECT_FALSE(shared->NewTextureView(mtl::kPixelFormatRGBA8Unorm_sRGB, mtl::kTextureType2D, {0, 1}, {0, 1}));
    // The range is a first level and a count, here levels 1 and 2. Level 0 of the view is level 1
    // of the texture, hence the width of 2 and the red pixel at (1, 1).
    mtl::TextureRef level1 = shared->NewTextureView(mtl::kPixelFormatRGBA8Unorm, mtl::kTextureType2D, {1, 2}, {0, 1});
    ASSERT_TRUE(level1);
    EXPECT_EQ(2, level1->Width());
    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), level1->ReadRGBA8(1, 1));
    // Two levels starting at 2 would need level 3, and the texture ends at level 2.
    EXPECT_FALSE(shared->NewTextureView(mtl::kPixelFormatRGBA8Unorm, mtl::kTextureType2D, {2, 2}, {0, 1}));
    mtl::TextureDescriptor viewable = shared->Descriptor();
    viewable.usage |= mtl::kTextureUsagePixelFormatView;
    // R32Float has the same 4 bytes a pixel as RGBA8. The texture behind the view is a temporary
    // here, so the view must do without the caller's reference to it. The short form spans the
    // whole chain, hence 3 levels.
    mtl::TextureRef floats = device->NewTexture(viewable)->NewTextureView(mtl::kPixelFormatR32Float);
    ASSERT_TRUE(floats);
    EXPECT_EQ(3, floats->MipmapLevelCount());
    EXPECT_EQ(2u, device->ValidationFailures().size());
    // The two refused views are dropped so that the count at the end covers the CPU accesses
    // alone.
    device->ClearValidationFailures();

    // CPU access is checked as the rest.
    shared->ReplaceRegion(mtl::Region::Make2D(3, 3, 2, 2), 0, rows.data(), 8);
    // Levels run from 0 to 2, so 3 is the first one past the end. The write before it failed on
    // its region, which reached 3 + 2 = 5 in a texture 4 wide.
    shared->ReplaceRegion(mtl::Region::Make2D(0, 0, 2, 2), 3, rows.data(), 8);
    copy->ReplaceRegion(mtl::Region::Make2D(0, 0, 2, 2), 0, rows.data(), 8);  // private storage
    mtl::Layer layer;
    layer.SetDevice(device);
    layer.SetDrawableSize(4, 4);
    const mtl::TextureRef drawable = layer.NextDrawable()->GetTexture();
    drawable->GetBytes(read.data(), 16, mtl::Region::Make2D(0, 0, 1, 1), 0);  // framebuffer only
    EXPECT_EQ(4u, device->ValidationFailures().size());
}

TEST_F(MetalLayerTest, RefusedCreationsAnswerNullWithTheirError)
{
    struct TextureCase
    {
        const char* name;
        std::function<void(mtl::TextureDescriptor&)> change;
    };
    const TextureCase textures[] = {
        {"no width", [](mtl::TextureDescriptor& d) { d.width = 0; }},
        {"an unsupported sample count", [](mtl::TextureDescriptor& d) { d.type = mtl::kTextureType2DMultisample, d.sampleCount = 3; }},
        {"samples on a 2D texture", [](mtl::TextureDescriptor& d) { d.sampleCount = 4; }},
        {"mips on a multisample texture", [](mtl::TextureDescriptor& d) { d.type = mtl::kTextureType2DMultisample, d.sampleCount = 4, d.mipmapLevelCount = 2; }},
        {"more mips than the chain", [](mtl::TextureDescriptor& d) { d.mipmapLevelCount = 6; }},
        {"a cube that is not square", [](mtl::TextureDescriptor& d) { d.type = mtl::kTextureTypeCube; }},
        {"an invalid format", [](mtl::TextureDescriptor& d) { d.pixelFormat = mtl::kPixelFormatInvalid; }},
    };
    for (const TextureCase& c : textures)
    {
        SCOPED_TRACE(c.name);
        // The starting point is valid and each case spoils one property of it. A 16 x 8 texture
        // has the levels 16, 8, 4, 2 and 1 wide, five in all, so asking for six is one too many.
        mtl::TextureDescriptor d = mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatRGBA8Unorm, 16, 8);
        c.change(d);
        EXPECT_FALSE(device->NewTexture(d));
    }
    mtl::TextureDescriptor memoryless = mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatRGBA8Unorm, 16, 8);
    memoryless.storageMode = mtl::kStorageModeMemoryless;
    EXPECT_TRUE(device->NewTexture(memoryless));
    // The same descriptor was accepted under the default version of 120000 and is refused under
    // this lower one. The setting stays for the rest of the test, so the libraries and pipelines
    // below are made under it too.
    device->SetSystemVersion(90300);
    EXPECT_FALSE(device->NewTexture(memoryless));
    EXPECT_FALSE(device->NewBuffer(0, 0));
    EXPECT_FALSE(device->NewBuffer(16, mtl::kResourceStorageModeMemoryless));

    mtl::ErrorRef error;
    EXPECT_FALSE(device->NewLibraryWithSource("vertex float4 v() { return 0; ", nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ("Compilation failed", error->LocalizedDescription());
    EXPECT_NE(std::string::npos, error->LocalizedFailureReason().find("unbalanced"));
    mtl::LibraryRef library = device->NewLibraryWithSource(kShaders, nullptr, &error);
    ASSERT_TRUE(library);
    // The reference still held the failure from the call before. A successful compilation has to
    // clear it, or a caller that tests the error would see a stale one.
    EXPECT_FALSE(error);
    // The failed compilation counts as well as the good one.
    EXPECT_EQ(2, device->LibrariesCompiled());
    EXPECT_EQ(kShaders, device->LastLibrarySource());
    // Source order, with the function inside the comment left out and the structs not listed.
    EXPECT_EQ((std::vector<std::string>{"vmain", "vplain", "fmain", "ftextured", "kmain", "vpatch"}), library->FunctionNames());
    // Counts lines from 1: the third has a ']' arriving while the '(' before it is still open, and
    // the reason names both the line and the character.
    EXPECT_FALSE(device->NewLibraryWithSource("kernel void k(device float* out [[buffer(0)]]) {\n  out[0] = 1;\n  out[(1] = 2;\n}", nullptr, &error));
    EXPECT_EQ("program_source:3: error: unbalanced ']'", error->LocalizedFailureReason());
    // An ordinary function alone does not make a library: the source has no vertex, fragment or
    // kernel function.
    EXPECT_FALSE(device->NewLibraryWithSource("float f() { return 1; }", nullptr, &error));
    // The scan's argument tables and attributes.
    const mtl::FunctionRef textured = library->NewFunctionWithName("ftextured");
    // ftextured has four parameters, but p is a [[position]] input and not something the encoder
    // binds. The table holds tex, s and tint, and tint keeps its buffer index 2, which is also its
    // place here by coincidence.
    ASSERT_EQ(3u, textured->Arguments().size());
    EXPECT_EQ(mtl::kArgumentTexture, textured->Arguments()[0].kind);
    EXPECT_EQ("s", textured->Arguments()[1].name);
    EXPECT_EQ(2, textured->Arguments()[2].index);
    const mtl::FunctionRef patch = library->NewFunctionWithName("vpatch");
    EXPECT_EQ(2u, patch->PatchType());
    EXPECT_EQ(4, patch->PatchControlPointCount());
    // The inputs of a patch function are reported as stage-input attributes and not as vertex
    // attributes, which is where vmain's are found below.
    EXPECT_TRUE(patch->VertexAttributes().empty());
    ASSERT_EQ(2u, patch->StageInputAttributes().size());
    // position comes through patch_control_point and is read per control point, while factor is a
    // direct member of PatchIn and is read per patch.
    EXPECT_TRUE(patch->StageInputAttributes()[0].isPatchControlPointData);
    EXPECT_TRUE(patch->StageInputAttributes()[1].isPatchData);
    EXPECT_EQ(mtl::kDataTypeFloat2, patch->StageInputAttributes()[1].attributeType);
    EXPECT_FALSE(library->NewFunctionWithName("missing"));
    mtl::FunctionRef vmain = library->NewFunctionWithName("vmain");
    // Two attributes from VertexIn; the matrix m is a buffer argument and does not count.
    ASSERT_EQ(2u, vmain->VertexAttributes().size());
    EXPECT_EQ(mtl::kDataTypeFloat2, vmain->VertexAttributes()[1].attributeType);
    EXPECT_EQ(1, vmain->VertexAttributes()[1].attributeIndex);

    // change spoils one thing in a descriptor already known to be good, and reason is a fragment
    // of the failure reason it must give.
    struct PipelineCase
    {
        const char* name;
        std::function<void(mtl::RenderPipelineDescriptor&)> change;
        const char* reason;
    };
    const PipelineCase pipelines[] = {
        {"no vertex function", [](mtl::RenderPipelineDescriptor& d) { d.vertexFunction.reset(); }, "No vertex function"},
        {"blending on a float target",
         [](mtl::RenderPipelineDescriptor& d) {
             d.ColorAttachment(0)->pixelFormat = mtl::kPixelFormatRGBA32Float;
             d.ColorAttachment(0)->blendingEnabled = true;
         },
         "cannot blend"},
        {"an attribute the descriptor lacks", [](mtl::RenderPipelineDescriptor& d) { d.vertexDescriptor->Attribute(1)->format = mtl::kVertexFormatInvalid; },
         "lacks"},
        {"an attribute past its stride", [](mtl::RenderPipelineDescriptor& d) { d.vertexDescriptor->Attribute(1)->offset = 20; }, "past the stride"},
        {"a float attribute from an integer format", [](mtl::RenderPipelineDescriptor& d) { d.vertexDescriptor->Attribute(1)->format = mtl::kVertexFormatUInt2; },
         "as a float from an integer format"},
        {"unsupported samples", [](mtl::RenderPipelineDescriptor& d) { d.sampleCount = 3; }, "Sample count 3"},
        {"a colour format in the depth slot", [](mtl::RenderPipelineDescriptor& d) { d.depthAttachmentPixelFormat = mtl::kPixelFormatBGRA8Unorm; },
         "not a depth format"},
    };
    for (const PipelineCase& c : pipelines)
    {
        SCOPED_TRACE(c.name);
        // Rebuilt for every case, so a change made by one does not carry over to the next.
        mtl::RenderPipelineDescriptorRef d = std::make_shared<mtl::RenderPipelineDescriptor>();
        d->vertexFunction = vmain;
        d->fragmentFunction = library->NewFunctionWithName("fmain");
        d->ColorAttachment(0)->pixelFormat = mtl::kPixelFormatBGRA8Unorm;
        d->vertexDescriptor = std::make_shared<mtl::VertexDescriptor>();
        d->vertexDescriptor->Attribute(0)->format = mtl::kVertexFormatFloat4;
        d->vertexDescriptor->Attribute(1)->format = mtl::kVertexFormatFloat2;
        d->vertexDescriptor->Attribute(1)->offset = 16;
        // 24 is exactly full: the float4 takes bytes 0 to 15 and the float2 at 16 ends at 24.
        // Moving the float2 to offset 20, as one case does, makes it end at 28, past the stride.
        d->vertexDescriptor->Layout(0)->stride = 24;
        // Proves that the descriptor is accepted before the change, so the refusal that follows
        // can be put down to the change alone.
        ASSERT_TRUE(device->NewRenderPipelineState(d, &error));
        c.change(*d);
        EXPECT_FALSE(device->NewRenderPipelineState(d, &error));
        ASSERT_TRUE(error);
        EXPECT_NE(std::string::npos, error->LocalizedFailureReason().find(c.reason)) << error->LocalizedFailureReason();
    }
    // A compute pipeline needs a kernel function, so a vertex function is refused, and kmain is
    // accepted next.
    EXPECT_FALSE(device->NewComputePipelineState(vmain, &error));
    EXPECT_TRUE(device->NewComputePipelineState(library->NewFunctionWithName("kmain"), &error));
    // Refused creations report through null and the error, not through the validation list.
    // Encoding misuse goes the other way.
    EXPECT_TRUE(device->ValidationFailures().empty());
}

TEST_F(MetalLayerTest, TheDeviceAnswersAsSetAndTheBundleHoldsTheNineteenClasses)
{
    // These first checks pin the defaults of a new device. They have to come before the setters
    // below.
    EXPECT_TRUE(device->SupportsFeatureSet(1) && device->SupportsFeatureSet(7));
    EXPECT_EQ(120000, device->SystemVersion());
    for (int samples : {1, 2, 4, 8})
        EXPECT_TRUE(device->SupportsTextureSampleCount(samples));
    EXPECT_TRUE(device->ProtocolDeclaresInstanceMethod("MTLRenderCommandEncoder", "setVertexBufferOffset:atIndex:"));
    EXPECT_TRUE(device->ProtocolDeclaresInstanceMethod("MTLTexture", "newTextureViewWithPixelFormat:textureType:levels:slices:"));
    EXPECT_TRUE(device->ProtocolDeclaresInstanceMethod("MTLFunction", "setLabel:"));
    EXPECT_FALSE(device->ProtocolDeclaresInstanceMethod("MTLFunction", "setColor:"));
    device->SetName("AMD Radeon");
    // The new set replaces the old one and is not added to it: feature set 1, supported a moment
    // ago, is refused afterwards. The sample counts behave the same way, so 2 is gone.
    device->SetSupportedFeatureSets({4});
    device->SetSupportedSampleCounts({1, 4});
    device->SetProtocolDeclaresInstanceMethod("MTLFunction", "setLabel:", false);
    // Set on the protocol and seen on the object: an encoder made afterwards no longer responds to
    // the selector.
    device->SetProtocolDeclaresInstanceMethod("MTLRenderCommandEncoder", "setDepthClipMode:", false);
    EXPECT_EQ("AMD Radeon", device->Name());
    EXPECT_FALSE(device->SupportsFeatureSet(1));
    EXPECT_TRUE(device->SupportsFeatureSet(4));
    EXPECT_FALSE(device->SupportsTextureSampleCount(2));
    EXPECT_FALSE(device->ProtocolDeclaresInstanceMethod("MTLFunction", "setLabel:"));
    EXPECT_FALSE(buffer->MakeRenderCommandEncoder(ColourPass(target))->RespondsToSelector("setDepthClipMode:"));

    // A bundle of its own, so that removing a class here cannot break ColourPass, which takes its
    // descriptors from the shared one.
    mtl::Bundle bundle;
    ASSERT_EQ(19u, mtl::Bundle::ClassNames().size());
    for (const std::string& name : mtl::Bundle::ClassNames())
        EXPECT_TRUE(bundle.ClassNamed(name)) << name;
    EXPECT_FALSE(bundle.ClassNamed("MTLHeapDescriptor"));
    // New checks the type asked for against the class. The right type gives an object, and the
    // next line shows that another type gives null.
    EXPECT_TRUE(bundle.ClassNamed("MTLStencilDescriptor")->New<mtl::StencilDescriptor>());
    EXPECT_FALSE(bundle.ClassNamed("MTLStencilDescriptor")->New<mtl::DepthStencilDescriptor>());
    bundle.RemoveClass("MTLSamplerDescriptor");
    EXPECT_FALSE(bundle.ClassNamed("MTLSamplerDescriptor"));
    // Puts back what RemoveClass took out.
    bundle.Reset();
    EXPECT_TRUE(bundle.ClassNamed("MTLSamplerDescriptor"));
}

// The device keeps the records of its latest buffers only: however many frames a long run commits,
// the memory the records hold stops growing once a few frames are in.
TEST_F(MetalLayerTest, TheKeptRecordsStopGrowingAfterAFewFrames)
{
    // Made once, before the measurement, so that the frames add records and not pipelines.
    mtl::RenderPipelineStateRef pipeline = PlainPipeline();
    // A frame of 500 draws, each its own line of text (about 150 bytes held with its entry).
    auto frame = [&]() {
        // The local references go when the lambda returns. What a finished frame leaves behind is
        // then what the device itself keeps.
        mtl::CommandBufferRef committed = queue->MakeCommandBuffer();
        mtl::RenderCommandEncoderRef encoder = committed->MakeRenderCommandEncoder(ColourPass(target));
        encoder->SetRenderPipelineState(pipeline);
        for (int draw = 0; draw < 500; ++draw)
            encoder->DrawPrimitives(mtl::kPrimitiveTypeTriangle, draw, 3);
        encoder->EndEncoding();
        committed->Commit();
        // The completion runs on the device's thread, so waiting for it keeps the frame's work out
        // of the memory reading that follows.
        committed->WaitUntilCompleted();
    };
    // Fills the device's history first, so that later frames replace records instead of adding to
    // them.
    for (int i = 0; i < 16; ++i)
        frame();
    const size_t warm = mallinfo2().uordblks;
    for (int i = 0; i < 80; ++i)
        frame();
    // uordblks is the number of allocated bytes in use. The margin of 64 * 1024 = 65536 bytes is
    // below one frame's record, about 500 * 150 = 75000, so even one extra record kept would be
    // noticed.
    const size_t later = mallinfo2().uordblks;
    // Kept for 64 buffers, the 48 more records of this run would hold over 3 MB more.
    EXPECT_LT(later, warm + 64 * 1024) << "from " << warm << " to " << later << " bytes in use";
    const std::vector<mtl::CommandBufferRecord> records = device->RecentRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ("drawPrimitives:Triangle vertexStart:499 vertexCount:3 instanceCount:1", records.back().lines[501]);
}

TEST_F(MetalLayerTest, EachCallIsOneLineAndEachFrameHasASummary)
{
    // Labelled before the pass is opened, because the text of record[0] names the attachment by
    // its label.
    target->SetLabel("Target");
    mtl::RenderCommandEncoderRef encoder = buffer->MakeRenderCommandEncoder(ColourPass(target));
    mtl::RenderPipelineStateRef pipeline = PlainPipeline();
    // Twelve bytes hold exactly six 16-bit indices. The indexed draw at offset 0 fits to the last
    // byte, and the one at offset 2 would end at 14 and is refused.
    mtl::BufferRef indices = device->NewBuffer(12, 0);
    encoder->SetRenderPipelineState(pipeline);
    encoder->DrawPrimitives(mtl::kPrimitiveTypeTriangle, 0, 3);
    encoder->DrawIndexedPrimitives(mtl::kPrimitiveTypeTriangle, 6, mtl::kIndexTypeUInt16, indices, 0);
    encoder->DrawIndexedPrimitives(mtl::kPrimitiveTypeTriangle, 6, mtl::kIndexTypeUInt16, indices, 2);  // past the buffer
    encoder->EndEncoding();
    mtl::ErrorRef error;
    mtl::ComputeCommandEncoderRef compute = buffer->MakeComputeCommandEncoder();
    compute->SetComputePipelineState(device->NewComputePipelineState(device->NewLibraryWithSource(kShaders, nullptr, &error)->NewFunctionWithName("kmain"), &error));
    compute->SetBuffer(device->NewBuffer(256, 0), 0, 0);
    compute->DispatchThreadgroups({4, 1, 1}, {64, 1, 1});
    compute->EndEncoding();
    buffer->MakeBlitCommandEncoder()->EndEncoding();
    mtl::Layer layer;
    layer.SetDevice(device);
    layer.SetDrawableSize(8, 4);
    mtl::DrawableRef drawable = layer.NextDrawable();
    // Has to come before the commit. The drawable counts as presented once the buffer has
    // completed.
    buffer->PresentDrawable(drawable);
    buffer->Commit();
    buffer->WaitUntilCompleted();
    EXPECT_TRUE(drawable->IsPresented());

    const std::vector<std::string> record = buffer->Record();
    ASSERT_GE(record.size(), 4u);
    EXPECT_EQ("renderCommandEncoderWithDescriptor: [colour attachment 0 Target level 0 slice 0 load Clear(0.25, 0.5, 0.75, 1) store Store]", record[0]);
    // The pipeline's number is taken from the object, since it depends on what was made before.
    EXPECT_EQ("setRenderPipelineState:RenderPipelineState#" + std::to_string(pipeline->Number()), record[1]);
    EXPECT_EQ("drawPrimitives:Triangle vertexStart:0 vertexCount:3 instanceCount:1", record[2]);
    // Index 4 also proves the refusal: pass, pipeline, draw and indexed draw take 0 to 3, and the
    // indexed draw past its buffer left no line.
    EXPECT_EQ("endEncoding", record[4]);
    EXPECT_EQ("commit", record.back());
    // The device's own copy of the record matches the buffer's line for line.
    EXPECT_EQ(record, device->RecentRecords().back().lines);

    ASSERT_FALSE(device->Frames().empty());
    // By the time the presenting buffer has completed, its frame is closed and stands last in the
    // list. The counters of the current frame have started again at 0, as the last line checks.
    const mtl::FrameSummary frame = device->Frames().back();
    EXPECT_EQ(1, frame.commandBuffers);
    EXPECT_EQ(1, frame.passes);
    // Two of the three draws: the refused one is counted under validationFailures instead.
    EXPECT_EQ(2, frame.draws);
    EXPECT_EQ(1, frame.dispatches);
    // An encoder that was opened and ended without any work is still a blit pass.
    EXPECT_EQ(1, frame.blitPasses);
    EXPECT_EQ(1, frame.presents);
    EXPECT_EQ(1, frame.validationFailures);
    EXPECT_EQ("command buffers 1, passes 1, draws 2, dispatches 1, blit passes 1, presents 1, validation failures 1", frame.Text());
    EXPECT_EQ(0, device->CurrentFrame().commandBuffers);
}

TEST_F(MetalLayerTest, NothingOutlivesItsLastReferenceAndPoolsReleaseAtPop)
{
    // Taken after SetUp, so the fixture's own objects are part of it. The block below must come
    // back to the same number, whatever that is.
    const int baseline = mtl::LiveObjectCount();
    {
        mtl::DeviceRef local = std::make_shared<mtl::Device>();
        // Keeps the committed buffer pending while the outside references to it are dropped.
        local->HoldCompletion(true);
        mtl::CommandQueueRef localQueue = local->NewCommandQueue();
        mtl::TextureRef texture = MakeTexture(*local, mtl::kPixelFormatBGRA8Unorm, 4, 4);
        // Watches the texture without keeping it alive. An ordinary reference would hide whether
        // the others had gone.
        std::weak_ptr<mtl::Texture> watched = texture;
        mtl::CommandBufferRef held = localQueue->MakeCommandBuffer();
        held->MakeRenderCommandEncoder(ColourPass(texture))->EndEncoding();
        held->AddCompletedHandler([texture](const mtl::CommandBufferRef&) {});  // the handler holds the texture
        held->Commit();
        texture.reset();
        held.reset();
        EXPECT_FALSE(watched.expired());  // the held buffer keeps its work
        // The check on the next line does not wait, so ending the device has to finish the held
        // work, permits or not, and release the handlers and their captures before reset()
        // returns.
        local.reset();  // completes what was committed, then stops its thread
        EXPECT_TRUE(watched.expired());
        // After the device, a commit completes at once on the committing thread.
        mtl::CommandBufferRef late = localQueue->MakeCommandBuffer();
        late->Commit();
        // Checked without any wait, as no thread is left to complete it later. The queue remains
        // usable after its device.
        EXPECT_EQ(mtl::kCommandBufferStatusCompleted, late->Status());
    }
    EXPECT_EQ(baseline, mtl::LiveObjectCount());

    // A device whose last reference goes with a completed handler ends on its own thread.
    {
        mtl::DeviceRef last = std::make_shared<mtl::Device>();
        std::weak_ptr<mtl::Device> watched = last;
        mtl::CommandBufferRef held = last->NewCommandQueue()->MakeCommandBuffer();
        // The handler holds the device, and after the commit the device holds the handler's
        // buffer. This circle is broken when the handler is released after running, which happens
        // on the device's thread, so the device ends there and cannot wait for that thread to
        // finish.
        held->AddCompletedHandler([last](const mtl::CommandBufferRef&) {});
        last.reset();
        held->Commit();
        held.reset();
        // No reference is left to wait on, so the weak one is polled, for 2000 sleeps of 1 ms,
        // about two seconds at least, before giving up.
        for (int i = 0; i < 2000 && !watched.expired(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(watched.expired());
    }

    // A buffer enqueued and released without a commit leaves its queue (a misuse), and the ones
    // behind it complete.
    mtl::CommandBufferRef dropped = queue->MakeCommandBuffer();
    // Takes the place ahead of next, which therefore cannot complete while this buffer is still
    // enqueued.
    dropped->Enqueue();
    mtl::CommandBufferRef next = queue->MakeCommandBuffer();
    next->Commit();
    // If the release did not free the place in the queue, the wait on the next line would never
    // end.
    dropped.reset();
    next->WaitUntilCompleted();
    // The count starts from zero here: the devices used above had failure lists of their own.
    ASSERT_EQ(1u, device->ValidationFailures().size());
    EXPECT_NE(std::string::npos, device->ValidationFailures()[0].find("without a commit"));

    // An encoder released without endEncoding is a misuse; the buffer can go on.
    mtl::CommandBufferRef open = queue->MakeCommandBuffer();
    // The returned encoder is not kept, so it is released in this very statement while still open.
    open->MakeBlitCommandEncoder();
    EXPECT_NE(std::string::npos, device->ValidationFailures().back().find("without endEncoding"));
    EXPECT_TRUE(open->MakeBlitCommandEncoder());  // released at once as well
    open->Commit();
    // One for the dropped buffer and one for each of the two dropped encoders.
    EXPECT_EQ(3u, device->ValidationFailures().size());

    std::weak_ptr<mtl::Object> outer, inner;
    {
        // Destroyed at the end of the block, which is what releases a.
        mtl::AutoreleasePool pool;
        mtl::ObjectRef a = std::make_shared<mtl::StencilDescriptor>();
        outer = a;
        // Moved, not copied, so that the pool holds the last reference. With a copy left here,
        // outer would not show when the pool lets go.
        mtl::Autorelease(std::move(a));
        const mtl::AutoreleasePoolToken token = mtl::AutoreleasePoolPush();
        mtl::ObjectRef b = std::make_shared<mtl::StencilDescriptor>();
        inner = b;
        mtl::Autorelease(std::move(b));
        // The count covers both nested pools, one object in each.
        EXPECT_EQ(2u, mtl::AutoreleasedCount());
        // Pops back to the token: b goes, and a, added before the push, stays with the outer pool.
        mtl::AutoreleasePoolPop(token);
        EXPECT_TRUE(inner.expired());
        EXPECT_FALSE(outer.expired());
    }
    EXPECT_TRUE(outer.expired());
    EXPECT_EQ(0u, mtl::AutoreleasedCount());
}

TEST_F(MetalLayerTest, ATessellatedDrawNeedsItsFactorsAndControlPoints)
{
    mtl::ErrorRef error;
    mtl::LibraryRef library = device->NewLibraryWithSource(kShaders, nullptr, &error);
    mtl::RenderPipelineDescriptorRef d = std::make_shared<mtl::RenderPipelineDescriptor>();
    d->vertexFunction = library->NewFunctionWithName("vpatch");
    d->fragmentFunction = library->NewFunctionWithName("fmain");
    d->ColorAttachment(0)->pixelFormat = mtl::kPixelFormatBGRA8Unorm;
    d->vertexDescriptor = std::make_shared<mtl::VertexDescriptor>();
    d->vertexDescriptor->Attribute(0)->format = mtl::kVertexFormatFloat4;
    d->vertexDescriptor->Layout(0)->stride = 16;
    // Ties the buffers to the shader: attribute 0 advances per control point from buffer 0, and
    // attribute 1 per patch from buffer 1, as vpatch declares them in PatchIn.
    d->vertexDescriptor->Layout(0)->stepFunction = mtl::kVertexStepFunctionPerPatchControlPoint;
    d->vertexDescriptor->Attribute(1)->format = mtl::kVertexFormatFloat2;
    d->vertexDescriptor->Attribute(1)->bufferIndex = 1;
    d->vertexDescriptor->Layout(1)->stride = 8;
    d->vertexDescriptor->Layout(1)->stepFunction = mtl::kVertexStepFunctionPerPatch;
    mtl::RenderPipelineStateRef pipeline = device->NewRenderPipelineState(d, &error);
    // The streamed reason is evaluated just when the assertion fails, so a null error after
    // success is not dereferenced.
    ASSERT_TRUE(pipeline) << error->LocalizedFailureReason();

    mtl::RenderCommandEncoderRef encoder = buffer->MakeRenderCommandEncoder(ColourPass(target));
    encoder->SetRenderPipelineState(pipeline);
    // Room to spare for the draws below: 2 patches of 4 control points at 16 bytes need 128 of the
    // 256 bytes, and 2 patches at 8 bytes need 16 of the 64 in the next buffer.
    encoder->SetVertexBuffer(device->NewBuffer(256, 0), 0, 0);
    encoder->SetVertexBuffer(device->NewBuffer(64, 0), 0, 1);
    encoder->DrawPatches(4, 0, 2, nullptr, 0, 1, 0);  // no factor buffer yet
    encoder->DrawPrimitives(mtl::kPrimitiveTypeTriangle, 0, 3);  // not with a tessellation pipeline
    // Bound before the next draw, so that the wrong number of control points is what that draw is
    // refused for.
    encoder->SetTessellationFactorBuffer(device->NewBuffer(64, 0), 0, 0);
    encoder->DrawPatches(3, 0, 2, nullptr, 0, 1, 0);  // the function takes 4
    EXPECT_EQ(3u, device->ValidationFailures().size());
    encoder->DrawPatches(4, 0, 2, nullptr, 0, 1, 0);
    EXPECT_EQ(3u, device->ValidationFailures().size());
    // The three refused calls are not counted as draws.
    EXPECT_EQ(1, encoder->Draws());
    encoder->EndEncoding();

    // The compute pass before it: a stage-in region needs a pipeline made with a stage-input descriptor.
    mtl::ComputePipelineDescriptorRef plain = std::make_shared<mtl::ComputePipelineDescriptor>();
    plain->computeFunction = library->NewFunctionWithName("kmain");
    mtl::ComputePipelineDescriptorRef staged = std::make_shared<mtl::ComputePipelineDescriptor>();
    staged->computeFunction = plain->computeFunction;
    // The descriptor is left empty, as its presence is enough for SetStageInRegion to be accepted.
    // Both pipelines use the same function.
    staged->stageInputDescriptor = std::make_shared<mtl::StageInputOutputDescriptor>();
    mtl::ComputeCommandEncoderRef compute = buffer->MakeComputeCommandEncoder();
    compute->SetComputePipelineState(device->NewComputePipelineState(plain, &error));
    compute->SetStageInRegion(mtl::Region{{0, 0, 0}, {8, 1, 1}});
    EXPECT_EQ(4u, device->ValidationFailures().size());
    compute->SetComputePipelineState(device->NewComputePipelineState(staged, &error));
    compute->SetStageInRegion(mtl::Region{{0, 0, 0}, {8, 1, 1}});
    compute->DispatchThreadgroups({1, 1, 1}, {8, 1, 1});  // buffer 0 unbound
    // Fills the slot for buffer 0, so the dispatches from here on have what kmain reads.
    compute->SetBytes("12345678", 8, 0);
    compute->DispatchThreadgroups({1, 1, 1}, {8, 1, 1});
    // 32 * 32 * 1 = 1024 threads, exactly the limit, is accepted. With a depth of 2 the next one
    // asks for 2048.
    compute->DispatchThreadgroups({1, 1, 1}, {32, 32, 1});
    compute->DispatchThreadgroups({1, 1, 1}, {32, 32, 2});  // past 1024 threads
    device->SetMaxTotalThreadsPerThreadgroup(256);
    // The pipeline is made again after the limit was lowered, so the dispatch below runs with one
    // created under 256; it asks for 32 * 16 = 512.
    compute->SetComputePipelineState(device->NewComputePipelineState(plain, &error));
    compute->DispatchThreadgroups({1, 1, 1}, {32, 16, 1});  // past the 256 a test set
    // Dispatch arguments are three 32-bit counts, 12 bytes, so from offset 4 they would end at 16
    // in a 12-byte buffer. The group of 8 threads is within the limit, which leaves the arguments
    // as the error.
    compute->DispatchThreadgroupsWithIndirectBuffer(device->NewBuffer(12, 0), 4, {8, 1, 1});  // arguments past the buffer
    compute->EndEncoding();
    // Three from the patches, one from the stage-in region, and four refused dispatches: unbound,
    // 2048 threads, 512 threads, and the indirect one.
    EXPECT_EQ(8u, device->ValidationFailures().size());
    EXPECT_EQ(2, compute->Dispatches());
}

TEST_F(MetalLayerTest, CompressedTexturesAreWrittenInWholeBlocks)
{
    // 6 x 6 in 4 x 4 blocks of 8 bytes: 2 x 2 blocks, the right and bottom ones partly outside.
    mtl::TextureRef etc = MakeTexture(*device, mtl::kPixelFormatETC2_RGB8, 6, 6, 1, mtl::kTextureUsageShaderRead, mtl::kStorageModeShared);
    ASSERT_TRUE(etc);
    // Counted in blocks and rounded up: 6 pixels in blocks of 4 need 2.
    EXPECT_EQ(2, etc->LevelBlocks(0).width);
    std::vector<uint8_t> block(16);
    // Two blocks with different bytes, 1 to 8 and 9 to 16, so that a swapped or repeated row would
    // show.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i + 1);
    etc->ReplaceRegion(mtl::Region::Make2D(4, 0, 2, 6), 0, block.data(), 8);  // the right column, to the edge
    EXPECT_TRUE(device->ValidationFailures().empty());
    // A pixel of a compressed texture answers with the whole block around it: (5, 1) lies in the
    // upper right block and (4, 4) in the lower right one.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}), etc->PixelBytes(5, 1));
    EXPECT_EQ((std::vector<uint8_t>{9, 10, 11, 12, 13, 14, 15, 16}), etc->PixelBytes(4, 4));
    etc->ReplaceRegion(mtl::Region::Make2D(2, 0, 4, 4), 0, block.data(), 8);  // starts inside a block
    etc->ReplaceRegion(mtl::Region::Make2D(0, 0, 3, 4), 0, block.data(), 8);  // ends inside one short of the edge
    EXPECT_EQ(2u, device->ValidationFailures().size());

    // PVRTC goes in whole levels with a row pitch of 0 (16 x 8 at 4 bpp: 4 x 2 blocks of 8 bytes).
    mtl::TextureRef pvrtc = MakeTexture(*device, mtl::kPixelFormatPVRTC_RGBA_4BPP, 16, 8, 1, mtl::kTextureUsageShaderRead, mtl::kStorageModeShared);
    std::vector<uint8_t> level(64, 3);
    pvrtc->ReplaceRegion(mtl::Region::Make2D(0, 0, 16, 8), 0, level.data(), 0);
    EXPECT_EQ((std::vector<uint8_t>(8, 3)), pvrtc->PixelBytes(15, 7));
    // 32 is the true size of a row, 4 blocks of 8 bytes, and is still refused: for this format the
    // pitch has to be 0. The write after it has the right pitch but covers half of the level.
    pvrtc->ReplaceRegion(mtl::Region::Make2D(0, 0, 16, 8), 0, level.data(), 32);
    pvrtc->ReplaceRegion(mtl::Region::Make2D(0, 0, 8, 8), 0, level.data(), 0);
    EXPECT_EQ(4u, device->ValidationFailures().size());
    device->ClearValidationFailures();

    mtl::BufferRef out = device->NewBuffer(32, 0);
    mtl::BlitCommandEncoderRef blit = buffer->MakeBlitCommandEncoder();
    // The column is one block wide and two high, so at 8 bytes a row it fills 16 of the 32 bytes,
    // the same 16 that were written in.
    blit->CopyFromTextureToBuffer(etc, 0, 0, {4, 0, 0}, {2, 6, 1}, out, 0, 8);
    blit->GenerateMipmapsForTexture(etc);  // not on compressed formats
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();
    EXPECT_EQ(block, std::vector<uint8_t>(out->Bytes(), out->Bytes() + 16));
    EXPECT_EQ(1u, device->ValidationFailures().size());
    // Needs a new command buffer, as the fixture's one is committed. The texture itself is
    // accepted with render-target usage, and the format is refused when the pass is opened.
    EXPECT_FALSE(queue->MakeCommandBuffer()->MakeRenderCommandEncoder(ColourPass(MakeTexture(*device, mtl::kPixelFormatETC2_RGB8, 8, 8))));
    EXPECT_NE(std::string::npos, device->ValidationFailures().back().find("not a colour-renderable format"));
    mtl::TextureDescriptor msaa = mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatASTC_4x4_LDR, 8, 8);
    msaa.type = mtl::kTextureType2DMultisample;
    // Four samples are fine for BGRA8 elsewhere in these tests, so the compressed format is what
    // makes the device refuse.
    msaa.sampleCount = 4;
    EXPECT_FALSE(device->NewTexture(msaa));
}
