/*
 * Tests of the state that the base graphics device keeps itself: matrices, dirty flags, stereo
 * selection, render surfaces, shared buffers and async jobs. Each test builds its own
 * TestGfxDevice, drives it through public calls, then checks the getters or the strings recorded
 * in the device's calls list. Matrices are flat arrays in column order, so element 4 * c + r is
 * row r of column c. Many tests call ClearDirtyFlags first, so that a flag found set afterwards
 * must come from the call under test. Some also write to the caps from GetGraphicsCaps(), which
 * the device reads when it computes a result.
 */
#include <gtest/gtest.h>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    // The sixteen values all differ, so a swapped, skipped or negated element shows up in a
    // comparison. A start of 1 gives m[0] = 1, m[5] = 6 and m[15] = 16.
    Matrix4x4f MakeSequenceMatrix(float start)
    {
        Matrix4x4f m;
        for (int i = 0; i < 16; ++i)
            m[i] = start + (float)i;
        return m;
    }

    // Uses EXPECT rather than ASSERT, so one run reports every element that differs. The
    // comparison allows for float rounding, which products of matrices need.
    void ExpectMatricesEqual(const Matrix4x4f& expected, const Matrix4x4f& actual)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(expected[i], actual[i]) << "element " << i;
    }
}

TEST(GfxDeviceBase, ConstructorSetsTheDefaults)
{
    TestGfxDevice device(kGfxRendererOpenGLES3x);
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    EXPECT_FALSE(values.dirty);
    for (int i = 0; i < kBuiltinVectorCount; ++i)
    {
        // Vectors 8 to 15 start with x = 1; the rest are all zero.
        float x = (i >= 8 && i <= 15) ? 1.0f : 0.0f;
        EXPECT_EQ(Vector4f(x, 0, 0, 0), values.vectors[i]) << i;
    }
    for (int i = 0; i < kBuiltinMatrixCount; ++i)
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(0.0f, values.matrices[i][e]);
    for (const BuiltinTextureEntry& texture : values.textures)
    {
        const int32_t expected[6] = {0, 0, 1, 0, 0, -1};
        EXPECT_EQ(0, std::memcmp(expected, texture.words, sizeof(expected)));
    }
    const DeviceRenderState& state = device.GetRenderState();
    // The render state starts dirty although the builtin values start clean, so the two flags must
    // be tracked separately.
    EXPECT_TRUE(state.renderStateDirty);
    EXPECT_FALSE(state.insideFrame);
    EXPECT_EQ(-1, state.activeCubeFace);
    EXPECT_EQ(-1, state.forceCullMode);
    EXPECT_EQ(3, state.stereoActiveEyeMask);
    EXPECT_FALSE(state.invertProjection);
    EXPECT_EQ(-1, device.GetCurrentSubpass());
    EXPECT_EQ(0, device.GetSinglePassStereoMode());
    EXPECT_EQ(0u, device.GetMatrixChangeFlags());
    EXPECT_EQ(0, device.GetStencilRefOnly());
    EXPECT_EQ(0, device.GetFallbackDepthFormat());
    EXPECT_EQ(nullptr, device.GetBackBufferColorSurface());
    EXPECT_EQ(nullptr, device.GetDynamicVBOIfCreated());
    EXPECT_EQ(kGfxRendererOpenGLES3x, device.GetRenderer());
    EXPECT_TRUE(device.IsThreadable());
    // The framebuffer-fetch inputs are the registered names, registered in order.
    for (int i = 0; i < 8; ++i)
    {
        std::string name = "_VeltoFBInput" + std::to_string(i);
        EXPECT_EQ(ShaderPropertyNameToID(name.c_str()), device.GetFramebufferFetchInputID(i));
        EXPECT_STREQ(name.c_str(), FastPropertyName{device.GetFramebufferFetchInputID(i)}.GetName());
        if (i > 0)
        {
            // The IDs must be consecutive. This holds only if the eight names are registered in
            // one run, with no other new name in between.
            EXPECT_EQ(device.GetFramebufferFetchInputID(i - 1) + 1, device.GetFramebufferFetchInputID(i));
        }
    }
}

TEST(GfxDeviceBase, SetInvertProjectionMatrixWithTheStoredValueChangesNothing)
{
    TestGfxDevice device(kGfxRendererMetal);
    device.SetProjectionMatrix(MakeSequenceMatrix(1));
    Matrix4x4f before = device.GetDeviceProjectionMatrix();
    // Setting the projection raised flags of its own; without this reset the checks below could
    // not show that storing the same value is a no-op.
    device.ClearDirtyFlags();
    device.SetInvertProjectionMatrix(false);
    EXPECT_FALSE(device.GetBuiltinParamValues().dirty);
    EXPECT_FALSE(device.GetRenderState().renderStateDirty);
    EXPECT_EQ(0u, device.GetMatrixChangeFlags());
    ExpectMatricesEqual(before, device.GetDeviceProjectionMatrix());

    device.SetInvertProjectionMatrix(true);
    EXPECT_TRUE(device.GetBuiltinParamValues().dirty);
    EXPECT_TRUE(device.GetRenderState().renderStateDirty);
    // Bit 2 records a projection change and bit 1 a view change. The flip is applied at once,
    // without another SetProjectionMatrix call.
    EXPECT_EQ(2u, device.GetMatrixChangeFlags());
    EXPECT_EQ(-1.0f, device.GetBuiltinParamValues().vectors[kShaderVecProjectionParams].x);
    const Matrix4x4f& after = device.GetDeviceProjectionMatrix();
    // Only row 1 of columns 1 and 3 changes sign. Elements 1 and 9 are in the same row and are not
    // zero in the sequence matrix, so negating the whole row would fail here.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ((i == 5 || i == 13) ? -before[i] : before[i], after[i]) << i;
    // The view-projection follows the flipped projection.
    ExpectMatricesEqual(after * device.GetViewMatrix(), device.GetBuiltinParamValues().matrices[kShaderMatViewProj]);
}

TEST(GfxDeviceBase, InvertedProjectionOnAZeroToOneDepthDevice)
{
    TestGfxDevice device(kGfxRendererMetal);
    device.SetInvertProjectionMatrix(true);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    device.SetProjectionMatrix(projection);
    // The getter returns the matrix exactly as it was passed in; the flip and the depth change go
    // only into the device projection.
    ExpectMatricesEqual(projection, device.GetProjectionMatrix());
    Matrix4x4f expected = projection;
    // Row 1 is negated for the inversion. Row 2 becomes 0.5 * z + 0.5 * w, which maps clip depth
    // from -w..w to 0..w: z = -w gives 0 and z = w gives w. Row 3 is never written, so the loop
    // can read it in place.
    for (int c = 0; c < 4; ++c)
    {
        expected[4 * c + 1] = -expected[4 * c + 1];
        expected[4 * c + 2] = 0.5f * expected[4 * c + 2] + 0.5f * expected[4 * c + 3];
    }
    ExpectMatricesEqual(expected, device.GetDeviceProjectionMatrix());
    EXPECT_EQ(2u, device.GetMatrixChangeFlags() & 2u);
}

// Calls the calculation directly with the last argument true in each case, so differences in row 1
// come from the depth range alone. Reversal negates z before the remap: column 0 has z = 3 and w =
// 4, giving 3.5 normally and -1.5 + 2 = 0.5 reversed.
TEST(GfxDeviceBase, DeviceProjectionForDepthRangeAndReversedZ)
{
    struct Case
    {
        bool glDepthRange;
        bool reversedZ;
        // Row 2 of the result for the sequence matrix (rows 2 and 3 of column c are 4c+2+s, 4c+3+s).
        float row2[4];
        float row1Sign;
    };
    // Sequence matrix starting at 1: column c holds 4c+1 .. 4c+4; row 2 = 4c+3, row 3 = 4c+4.
    const Case cases[] = {
        {true, false, {3, 7, 11, 15}, 1.0f},
        {true, true, {-3, -7, -11, -15}, 1.0f},
        {false, false, {0.5f * 3 + 0.5f * 4, 0.5f * 7 + 0.5f * 8, 0.5f * 11 + 0.5f * 12, 0.5f * 15 + 0.5f * 16}, -1.0f},
        {false, true, {-0.5f * 3 + 0.5f * 4, -0.5f * 7 + 0.5f * 8, -0.5f * 11 + 0.5f * 12, -0.5f * 15 + 0.5f * 16}, -1.0f},
    };
    TestGfxDevice device(kGfxRendererMetal);
    for (const Case& c : cases)
    {
        // The caps are read during each calculation, so a device created before the loop still
        // follows the change.
        GetGraphicsCaps().usesReverseZ = c.reversedZ;
        // The calculation overwrites its argument, so each case needs a fresh matrix.
        Matrix4x4f m = MakeSequenceMatrix(1);
        device.CalculateDeviceProjectionMatrix(m, c.glDepthRange, true);
        for (int column = 0; column < 4; ++column)
        {
            EXPECT_FLOAT_EQ(c.row2[column], m[4 * column + 2]) << c.glDepthRange << c.reversedZ << " column " << column;
            // Y is flipped only outside the GL depth range.
            EXPECT_FLOAT_EQ(c.row1Sign * (4.0f * column + 2.0f), m[4 * column + 1]);
            EXPECT_FLOAT_EQ(4.0f * column + 1.0f, m[4 * column]);
            EXPECT_FLOAT_EQ(4.0f * column + 4.0f, m[4 * column + 3]);
        }
    }
}

TEST(GfxDeviceBase, ViewMatrixResetsTheWorldAndFillsTheBuiltins)
{
    TestGfxDevice device(kGfxRendererMetal);
    Matrix4x4f projection;
    projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    device.SetProjectionMatrix(projection);
    // A world matrix other than identity makes the reset by SetViewMatrix visible. Because of that
    // reset, callers must set the view before the world.
    device.SetWorldMatrix(MakeSequenceMatrix(3));
    device.ClearDirtyFlags();
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    device.SetViewMatrix(view);
    EXPECT_TRUE(device.GetWorldMatrix().IsIdentity(0.0f));
    EXPECT_TRUE(device.GetBuiltinParamValues().dirty);
    // The flags equal 1 exactly, so resetting the world along with the view adds no bit of its
    // own.
    EXPECT_EQ(1u, device.GetMatrixChangeFlags());
    ExpectMatricesEqual(view, device.GetViewMatrix());
    // The inverse of a translation is the translation by the negated vector, so the expected
    // matrix does not depend on the inversion code.
    Matrix4x4f inverse;
    inverse.SetTranslate(Vector3f(-1, -2, -3));
    ExpectMatricesEqual(inverse, device.GetBuiltinParamValues().matrices[kShaderMatInvView]);
    ExpectMatricesEqual(device.GetDeviceProjectionMatrix() * view, device.GetBuiltinParamValues().matrices[kShaderMatViewProj]);
}

TEST(GfxDeviceBase, WorldViewIsComputedOnceAfterAChange)
{
    TestGfxDevice device(kGfxRendererMetal);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -5));
    device.SetViewMatrix(view);
    Matrix4x4f world;
    world.SetScale(Vector3f(2, 2, 2));
    device.SetWorldMatrix(world);
    // The first read after a change computes the product and keeps it.
    Matrix4x4f first = device.GetWorldViewMatrix();
    ExpectMatricesEqual(view * world, first);
    // Changing the view behind the cache's back shows whether the product is computed again.
    device.GetBuiltinParamValues().matrices[kShaderMatView].SetIdentity();
    // The stored view is now identity, so a new computation would return the plain scale matrix
    // without the translation by -5.
    ExpectMatricesEqual(first, device.GetWorldViewMatrix());
    // Setting the world matrix discards the kept product even when the value is the same. The next
    // read uses the identity view, so the result equals the world matrix.
    device.SetWorldMatrix(world);
    ExpectMatricesEqual(world, device.GetWorldViewMatrix());
}

TEST(GfxDeviceBase, WorldMatrixAndTypeSetsTheBackfaceModeFromTheNegativeScaleBit)
{
    TestGfxDevice device(kGfxRendererMetal);
    // Type 4 has bit 4 set and gives mode 1, while 3 has only bits 1 and 2 and gives mode 0. The
    // matrix is identity both times, so the type alone decides and not the matrix.
    device.SetWorldMatrixAndType(Matrix4x4f::identity, 4);
    device.SetWorldMatrixAndType(Matrix4x4f::identity, 3);
    ASSERT_EQ(2u, device.calls.size());
    EXPECT_EQ("SetBackfaceMode 1", device.calls[0]);
    EXPECT_EQ("SetBackfaceMode 0", device.calls[1]);
}

TEST(GfxDeviceBase, CopyStateFromCarriesBuiltinsMatricesAndTheRenderState)
{
    TestGfxDevice source(kGfxRendererMetal);
    TestGfxDevice target(kGfxRendererMetal);
    source.GetBuiltinParamValues().SetVector(kShaderVecTime, Vector4f(1, 2, 3, 4));
    source.GetBuiltinParamValues().textures[5].words[0] = 77;
    source.SetProjectionMatrix(MakeSequenceMatrix(2));
    source.SetViewMatrix(MakeSequenceMatrix(5));
    source.SetWorldMatrix(MakeSequenceMatrix(9));
    source.SetGlobalDepthBias(1.5f, 2.5f);
    source.SetStereoActiveEye(2);
    // Inverting after the projection was set negates only elements 5 and 13. A target that rebuilt
    // its device projection from the stored one would negate all of row 1, so the comparison below
    // requires the finished matrix to be carried over.
    source.SetInvertProjectionMatrix(true);
    source.SetRenderStateReservedWord(3, 42);

    target.CopyStateFrom(source);
    EXPECT_EQ(Vector4f(1, 2, 3, 4), target.GetBuiltinParamValues().vectors[kShaderVecTime]);
    EXPECT_EQ(77, target.GetBuiltinParamValues().textures[5].words[0]);
    EXPECT_TRUE(target.GetBuiltinParamValues().dirty);
    ExpectMatricesEqual(source.GetDeviceProjectionMatrix(), target.GetDeviceProjectionMatrix());
    ExpectMatricesEqual(source.GetProjectionMatrix(), target.GetProjectionMatrix());
    ExpectMatricesEqual(source.GetViewMatrix(), target.GetViewMatrix());
    ExpectMatricesEqual(source.GetWorldViewMatrix(), target.GetWorldViewMatrix());
    float bias = 0, slope = 0;
    target.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(1.5f, bias);
    EXPECT_EQ(2.5f, slope);
    EXPECT_EQ(2, target.GetStereoActiveEye());
    EXPECT_TRUE(target.GetRenderState().invertProjection);
    EXPECT_EQ(42, target.GetRenderState().reserved[3]);
}

TEST(GfxDeviceBase, ThreadableDeviceRefusesSetShadersMainThread)
{
    TestGfxDevice device(kGfxRendererMetal);
    // The capture must exist before the call in order to see its message.
    GfxLogCapture log;
    device.SetShadersMainThread(nullptr, nullptr, nullptr);
    EXPECT_TRUE(log.Contains("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
    EXPECT_TRUE(device.calls.empty());
}

TEST(GfxDeviceBase, StateSettersMarkTheRenderStateDirty)
{
    TestGfxDevice device(kGfxRendererMetal);
    // A new device is already dirty, so the flags are cleared before each setter to tie the result
    // to that one call.
    device.ClearDirtyFlags();
    device.SetStereoActiveEye(1);
    EXPECT_TRUE(device.GetRenderState().renderStateDirty);
    EXPECT_EQ(1, device.GetStereoActiveEye());

    device.ClearDirtyFlags();
    device.SetGlobalDepthBias(0.25f, 0.5f);
    EXPECT_TRUE(device.GetRenderState().renderStateDirty);

    device.ClearDirtyFlags();
    device.InvalidateState();
    EXPECT_TRUE(device.GetRenderState().renderStateDirty);
    EXPECT_EQ(-1, device.GetRenderState().forceCullMode);
    EXPECT_FALSE(device.GetRenderState().userBackface);

    device.SetStencilRefOnly(7);
    EXPECT_EQ(7, device.GetStencilRefOnly());
    device.SetMaxBufferedFrames(3);
    EXPECT_EQ(3, device.GetMaxBufferedFrames());
}

TEST(GfxDeviceBase, StereoEyeSelectionInSinglePassModeOne)
{
    TestGfxDevice device(kGfxRendererMetal);
    EXPECT_TRUE(device.IsStereoEyeSelected(1, 0, 0));  // mode 0: always
    device.SetSinglePassStereo(1);
    EXPECT_EQ(1, device.GetSinglePassStereoMode());
    struct Case
    {
        int eye;
        uint32_t mask;
        int pass;
        bool selected;
    };
    // In pass 0 an eye is selected by its own bit, 1 << eye; in pass 1 by the bit of the other
    // eye. Eye 0 in pass 1 therefore looks at bit 2: mask 2 selects it and mask 1 does not.
    const Case cases[] = {
        {0, 1, 0, true}, {0, 2, 0, false}, {1, 2, 0, true}, {1, 1, 0, false},
        {0, 2, 1, true}, {0, 1, 1, false}, {1, 1, 1, true}, {1, 3, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.selected, device.IsStereoEyeSelected(c.eye, c.mask, c.pass)) << c.eye << " " << c.mask << " " << c.pass;
}

namespace
{
    // A plugin event callback receives only an ID, so the log has to be reached through a global.
    // It borrows the device's own calls list, which puts callback entries and device entries in
    // one sequence, and it must be set before any callback runs.
    std::vector<std::string>* s_PluginCalls = nullptr;
    void RecordPluginEvent(int eventID) { s_PluginCalls->push_back("event " + std::to_string(eventID)); }
    void RecordMarker(int eventID, void* data) { s_PluginCalls->push_back("marker " + std::to_string(eventID) + (data != nullptr ? " data" : "")); }
}

TEST(GfxDeviceBase, PluginEventsRunBetweenStateInvalidations)
{
    TestGfxDevice device(kGfxRendererMetal);
    s_PluginCalls = &device.calls;
    device.IssuePluginEvent(&RecordPluginEvent, 5);
    int data = 0;
    device.InsertCustomMarkerCallback(&RecordMarker, &data);
    // The list belongs to the device and dies with it, so the pointer must not outlive this test.
    s_PluginCalls = nullptr;
    // Each callback is preceded by its own invalidation and none follows the last. The 6 is
    // supplied by the device, since InsertCustomMarkerCallback is given no ID.
    const std::vector<std::string> expected = {"InvalidateState", "event 5", "InvalidateState", "marker 6 data"};
    EXPECT_EQ(expected, device.calls);
}

TEST(GfxDeviceBase, RenderSurfacesAreAllocatedAliasedAndDestroyed)
{
    TestGfxDevice device(kGfxRendererMetal);
    RenderSurfaceBase* surface = device.AllocRenderSurface(true);
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(1, surface->isColor);
    EXPECT_EQ(0, surface->width);
    surface->width = 320;
    surface->height = 200;
    surface->isBackBuffer = 1;
    // Writing the last byte of surfaceSize checks that allocation and aliasing cover the device's
    // full surface block and not just the fields of RenderSurfaceBase.
    reinterpret_cast<uint8_t*>(surface)[device.surfaceSize - 1] = 0xAB;  // a device's own field

    RenderSurfaceBase* alias = device.AllocRenderSurface(false);
    device.AliasRenderSurface(alias, surface);
    EXPECT_EQ(320, alias->width);
    EXPECT_EQ(0xAB, reinterpret_cast<uint8_t*>(alias)[device.surfaceSize - 1]);

    device.activeColor = surface;
    EXPECT_EQ(320, device.GetActiveRenderSurfaceWidth());
    EXPECT_EQ(200, device.GetActiveRenderSurfaceHeight());
    EXPECT_TRUE(device.IsRenderingToBackBuffer());
    RenderSurfaceBase* colors[8] = {};
    // Starts non-null so that the check below proves the call overwrites it with null.
    RenderSurfaceBase* depth = surface;
    EXPECT_EQ(1, device.GetActiveRenderSurfaces(colors, depth));
    EXPECT_EQ(surface, colors[0]);
    EXPECT_EQ(nullptr, depth);
    device.activeColor = nullptr;
    EXPECT_EQ(0, device.GetActiveRenderSurfaceWidth());

    // DestroyRenderSurface changes the caller's pointer, so a copy is passed to keep surface
    // usable for the steps that follow.
    RenderSurfaceBase* backBuffer = surface;
    device.DestroyRenderSurface(backBuffer);  // a back-buffer surface belongs to the device
    EXPECT_EQ(surface, backBuffer);
    EXPECT_EQ(0, device.CountCalls("DestroyRenderSurfacePlatform"));
    // The flag must be cleared or the surfaces would be skipped again. Once they are destroyed the
    // pointers become null, which makes a repeated call harmless.
    surface->isBackBuffer = 0;
    alias->isBackBuffer = 0;
    device.DestroyRenderSurface(surface);
    device.DestroyRenderSurface(alias);
    EXPECT_EQ(nullptr, surface);
    EXPECT_EQ(nullptr, alias);
    EXPECT_EQ(2, device.CountCalls("DestroyRenderSurfacePlatform"));
    device.DestroyRenderSurface(surface);  // null: nothing
    EXPECT_EQ(2, device.CountCalls("DestroyRenderSurfacePlatform"));
}

TEST(GfxDeviceBase, ReleaseDeviceResourcesDeletesTheSharedBuffers)
{
    // The counter is static and other tests destroy devices too, so only the difference is
    // meaningful.
    int before = TestGfxDevice::s_Destroyed;
    std::vector<std::string> calls;
    {
        TestGfxDevice device(kGfxRendererMetal);
        // Only a non-null address is needed. It points at no real GfxBuffer, so it must never be
        // dereferenced as one.
        GfxBuffer* fake = reinterpret_cast<GfxBuffer*>(&calls);
        // The same pointer in two slots counts as two deletions, and the null slot is skipped.
        device.SetSharedBuffers(fake, fake, nullptr);
        device.ReleaseDeviceResources();
        EXPECT_EQ(2, device.CountCalls("DeleteBuffer"));
        EXPECT_EQ(0, device.GetQuadCount32());
        device.ReleaseDeviceResources();  // nothing left to delete
        EXPECT_EQ(2, device.CountCalls("DeleteBuffer"));
    }
    EXPECT_EQ(before + 1, TestGfxDevice::s_Destroyed);
}

TEST(GfxDeviceBase, TextureSizeLimitComesFromTheCaps)
{
    TestGfxDevice device(kGfxRendererMetal);
    // A size equal to the limit is accepted, and one side over it is enough to refuse: 257 fails
    // on width, 512 on height.
    EXPECT_TRUE(device.IsTextureSizeSupported(256, 256));
    EXPECT_FALSE(device.IsTextureSizeSupported(257, 16));
    EXPECT_FALSE(device.IsTextureSizeSupported(16, 512));
    // The limit is looked up on each call, so raising it affects a device that already exists.
    GetGraphicsCaps().maxTextureSize = 4096;
    EXPECT_TRUE(device.IsTextureSizeSupported(4096, 1024));
}

namespace
{
    // Records its completion and destruction. The log is borrowed and must outlive the object,
    // because the destructor still writes to it.
    class CountingArg : public GfxDeviceAsyncCommandArg
    {
    public:
        explicit CountingArg(std::vector<std::string>* inLog) : log(inLog) {}
        ~CountingArg() override { log->push_back("destroyed"); }
        void OnJobComplete() override { log->push_back("complete"); }
        std::vector<std::string>* log;
    };

    // The test passes the device as userData, so comparing it with argument->device shows that the
    // argument was tied to that device before the job ran. The cast requires every argument to be
    // a CountingArg.
    void RunCountingJob(GfxDeviceAsyncCommandArg* argument, void* userData)
    {
        CountingArg* arg = static_cast<CountingArg*>(argument);
        arg->log->push_back(argument->device == userData ? "job on device" : "job elsewhere");
    }
}

TEST(GfxDeviceBase, AsyncJobsRunOnTheDeviceAndArgumentsAreReferenceCounted)
{
    TestGfxDevice device(kGfxRendererMetal);
    std::vector<std::string> log;
    CountingArg* first = new CountingArg(&log);
    CountingArg* second = new CountingArg(&log);
    GfxDeviceAsyncCommandArg* arguments[2] = {first, second};
    JobFence fence;
    // The log is read straight afterwards without waiting on the fence, so both jobs must have
    // finished by the time the call returns. Completion does not destroy the arguments; they stay
    // valid until released.
    device.ExecuteAsyncJobs(2, &RunCountingJob, arguments, &device, fence);
    const std::vector<std::string> expected = {"job on device", "complete", "job on device", "complete"};
    EXPECT_EQ(expected, log);

    // Each argument holds one reference at this point, so AddRef raises first to two. Its first
    // release destroys nothing and the log stays at 4; its second release and the single one for
    // second add two entries, making 6.
    first->AddRef();
    device.ReleaseAsyncCommandArg(first);
    EXPECT_EQ(4u, log.size());
    device.ReleaseAsyncCommandArg(first);
    device.ReleaseAsyncCommandArg(second);
    EXPECT_EQ(6u, log.size());
    EXPECT_EQ("destroyed", log.back());
}
