/*
 * Drives the stereo render state with a recording implementation and a test device, then compares
 * the sequence of callbacks, the bytes kept in the constant blocks and the current eye. Calls go
 * into the state from the device or straight from a test, and the state answers through the
 * recorder's overrides. The expected strings put eyes 0 and 1 in block 1 and eye 2 in block 0. The
 * recorder's lists keep growing until cleared, so tests empty them before the step they want to
 * look at.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/GfxDevice/StereoRenderState.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    // Records the stereo callbacks: "matrix <block> <offset>", "vector ...", "viewport <x>",
    // "scissor <x>", "constants <eye> <switched>", "draw <both>", "create <block>", "update <block>".
    class RecordingStereoImpl : public ISinglePassStereoImpl
    {
    public:
        // One list for the different callbacks, so a comparison also checks the order between,
        // say, a viewport change and a draw.
        std::vector<std::string> calls;
        // Grows only with matrix uploads, so its indices count those and not the entries of calls:
        // after a viewport and then a matrix callback, the matrix is at index 0.
        std::vector<Matrix4x4f> matrices;

        void SetViewport(const RectInt* rect) override { calls.push_back("viewport " + std::to_string(rect->x)); }
        void EnableScissor() override { calls.push_back("enable scissor"); }
        void SetScissorRect(const RectInt* rect) override { calls.push_back("scissor " + std::to_string(rect->x)); }
        void SetStereoConstants(int eye, bool switched) override { calls.push_back("constants " + std::to_string(eye) + " " + std::to_string(switched)); }
        void CreateStereoConstantBuffer(int block, uint64_t key, const void*) override
        {
            // Only the upper half of the key is recorded; the Bind test expects 1088 there for
            // both blocks.
            calls.push_back("create " + std::to_string(block) + " " + std::to_string(key >> 32));
        }
        void UpdateStereoConstantBuffer(int block, const void*) override { calls.push_back("update " + std::to_string(block)); }
        void UpdateStereoMatrixConstant(int block, int offset, const Matrix4x4f& matrix) override
        {
            calls.push_back("matrix " + std::to_string(block) + " " + std::to_string(offset));
            matrices.push_back(matrix);
        }
        void UpdateStereoVectorConstant(int block, int offset, const float*) override
        {
            calls.push_back("vector " + std::to_string(block) + " " + std::to_string(offset));
        }
        void DrawStereo(const StereoDrawArgs&, bool both) override { calls.push_back("draw " + std::to_string(both)); }
    };

    // Gives sixteen different values, so a mix-up of elements shows: Sequence(1)[5] is 6.
    Matrix4x4f Sequence(float start)
    {
        Matrix4x4f m;
        for (int i = 0; i < 16; ++i)
            m[i] = start + (float)i;
        return m;
    }

    // Puts the offset in elements 12 to 14, where the tests read it back; inverting such a matrix
    // just negates them.
    Matrix4x4f Translation(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetIdentity();
        m[12] = x;
        m[13] = y;
        m[14] = z;
        return m;
    }

    bool IsZero(const Matrix4x4f& m)
    {
        for (int i = 0; i < 16; ++i)
            if (m[i] != 0.0f)
                return false;
        return true;
    }

    // Only x varies because it is the one field the recorder writes down.
    RectInt Rect(int x) { return RectInt{x, 0, 100, 100}; }

    class StereoRenderStateTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            device.calls.clear();
            stereo().Bind(&impl, &device);
            // Bind itself creates the two buffers through impl, so its records are dropped and a
            // test starts with empty lists.
            impl.calls.clear();
            impl.matrices.clear();
        }
        StereoRenderState& stereo() { return device.GetStereoState(); }
        TestGfxDevice device{kGfxRendererOpenGLES3x};
        RecordingStereoImpl impl;
    };
}

// Works without the fixture because the flag has to be set on the implementation before Bind acts
// on it.
TEST(StereoRenderStateBind, CreatesBothBlocksAndTheEyeIndexBuffersByTheFlag)
{
    for (uint8_t flag : {0, 1})
    {
        TestGfxDevice device(kGfxRendererOpenGLES3x);
        RecordingStereoImpl impl;
        impl.m_InstancedEyeIndexFlag = flag;
        device.calls.clear();
        device.GetStereoState().Bind(&impl, &device);
        EXPECT_EQ((std::vector<std::string>{"create 0 1088", "create 1 1088"}), impl.calls);
        const StereoConstantBlock& left = device.GetStereoState().GetBlock(1);
        EXPECT_EQ(0.5f, reinterpret_cast<const float*>(left.bytes + 1072)[0]);
        EXPECT_EQ(0.5f, reinterpret_cast<const float*>(left.bytes + 1072)[2]);
        EXPECT_EQ(1.0f, reinterpret_cast<const float*>(device.GetStereoState().GetBlock(0).bytes + 1056)[0]);
        // The leading space makes the size match as a whole last word: a call ending in " 16"
        // counts, one ending in "116" does not.
        const std::string size = flag ? " 32" : " 16";
        const int updates = (int)std::count_if(device.calls.begin(), device.calls.end(), [&](const std::string& call) {
            return call.rfind("UpdateConstantBuffer", 0) == 0 && call.size() > size.size() && call.compare(call.size() - size.size(), size.size(), size) == 0;
        });
        // With the flag set, two updates of 32 bytes are expected; without it, three of 16 bytes.
        EXPECT_EQ(flag ? 2 : 3, updates) << (int)flag;
        const int leftRight = ShaderPropertyNameToID("VeltoStereoGlobals_LeftRight");
        EXPECT_EQ(1, device.CountCalls("SetStereoConstantBuffers " + std::to_string(leftRight) + " " + std::to_string(leftRight) + " " +
                                       std::to_string(ShaderPropertyNameToID("VeltoStereoGlobals"))));
        // Eye 2 is the current eye while no stereo mode is on, the same index whose matrices go to
        // block 0.
        EXPECT_EQ(2, device.GetStereoState().GetCurrentEye());
        EXPECT_EQ(3, device.GetStereoActiveEye());
    }
}

namespace
{
    // Starts at -1, so the 8 read later proves that the callback was asked.
    int s_LastQuery = -1;
    bool ClaimsDoubleWide(int query, void*)
    {
        s_LastQuery = query;
        return query == 8;
    }
}

TEST_F(StereoRenderStateTest, MatricesGoToTheirBlockSlotsAndUploadInOrder)
{
    stereo().SetStereoMatrix(2, kStereoMatrixProjection, Translation(1, 2, 3));
    EXPECT_EQ((std::vector<std::string>{"matrix 0 0"}), impl.calls);
    // Offset 64 is the block's second matrix slot; a write for eye 2 must leave it untouched.
    EXPECT_TRUE(IsZero(stereo().GetBlock(0).MatrixAt(64)));

    impl.calls.clear();
    impl.matrices.clear();
    // An identity projection makes the view-projection equal to the view, so the 5 set below can
    // be looked for in the product.
    stereo().SetStereoMatrix(0, kStereoMatrixProjection, Matrix4x4f::identity);
    // Taken as a copy, since the view change below overwrites this slot of the block.
    const Matrix4x4f oldViewProjection = stereo().GetBlock(1).MatrixAt(384);
    impl.calls.clear();
    impl.matrices.clear();
    const Matrix4x4f view = Translation(5, 0, 0);
    stereo().SetStereoMatrix(0, kStereoMatrixView, view);
    // Eye 0 has its view at 128, the inverse at 256 and the view-projection at 384. Eye 1's
    // projection and view-projection lie 64 bytes after eye 0's, at 64 and 448.
    EXPECT_EQ((std::vector<std::string>{"matrix 1 128", "matrix 1 256", "matrix 1 384", "matrix 1 384"}), impl.calls);
    EXPECT_EQ(-5.0f, impl.matrices[1][12]);  // the inverse view
    EXPECT_TRUE(IsZero(oldViewProjection));
    EXPECT_TRUE(IsZero(impl.matrices[2]));   // the view-projection before the change
    EXPECT_EQ(5.0f, impl.matrices[3][12]);   // then the new one
    Matrix4x4f stored;
    stereo().GetStereoMatrix(0, kStereoMatrixViewProjection, stored);
    EXPECT_EQ(5.0f, stored[12]);

    impl.calls.clear();
    stereo().SetStereoMatrix(1, kStereoMatrixCameraToWorld, Translation(7, 8, 9));
    // Setting camera-to-world also stores the camera position, taken from the translation elements
    // with 1 as the fourth component.
    EXPECT_EQ((std::vector<std::string>{"matrix 1 960", "vector 1 1040"}), impl.calls);
    const float* position = reinterpret_cast<const float*>(stereo().GetBlock(1).bytes + 1040);
    EXPECT_EQ(7.0f, position[0]);
    EXPECT_EQ(9.0f, position[2]);
    EXPECT_EQ(1.0f, position[3]);

    impl.calls.clear();
    GfxLogCapture log;
    // The view-projection is derived from the other matrices and cannot be set directly; the call
    // logs both messages and uploads nothing.
    stereo().SetStereoMatrix(0, kStereoMatrixViewProjection, Sequence(1));
    EXPECT_TRUE(log.Contains("Trying to set an unsupported stereo matrix."));
    EXPECT_TRUE(log.Contains("Invalid param to SetStereoMatrix()"));
    EXPECT_TRUE(impl.calls.empty());
    // A refused get leaves the output alone, so stored still holds the 5 read earlier.
    stereo().GetStereoMatrix(0, 2, stored);
    EXPECT_TRUE(log.Contains("Trying to get an unsupported stereo matrix."));
    EXPECT_EQ(5.0f, stored[12]);
}

TEST_F(StereoRenderStateTest, MirrorFlagSendsMonoViewsToBothEyes)
{
    stereo().SetMirrorFlag(true);
    const Matrix4x4f view = Translation(0, 3, 0);
    device.SetViewMatrix(view);  // mode 0, mirrored: both eyes get the view
    Matrix4x4f stored;
    for (int eye = 0; eye < 2; ++eye)
    {
        stereo().GetStereoMatrix(eye, kStereoMatrixView, stored);
        EXPECT_EQ(3.0f, stored[13]) << eye;
    }
    stereo().SetMirrorFlag(false);
    device.SetViewMatrix(Translation(0, 4, 0));
    stereo().GetStereoMatrix(1, kStereoMatrixView, stored);
    // With the flag off, the device's view no longer reaches the eyes, so eye 1 keeps the 3 and
    // does not take the 4.
    EXPECT_EQ(3.0f, stored[13]);
}

TEST_F(StereoRenderStateTest, InstancedDrawForOneEyeCollapsesTheOtherAndRestoresIt)
{
    // Projection and view both get content so that eye 1's view-projection is not zero; otherwise
    // its restored value could not be told from the collapsed one.
    stereo().SetStereoMatrix(1, kStereoMatrixProjection, Sequence(1));
    stereo().SetStereoMatrix(1, kStereoMatrixView, Matrix4x4f::identity);
    device.SetSinglePassStereo(2);
    // The active value 1 means drawing for eye 0 here: the slots zeroed below, 64 and 448, are eye
    // 1's.
    device.SetStereoActiveEye(1);
    impl.calls.clear();
    impl.matrices.clear();

    stereo().PrepareStereoDraw();
    stereo().StereoDraw(StereoDrawArgs());
    stereo().FinishStereoDraw();
    // Two zero uploads come before the draw and two restoring ones after it, so matrices[0] and
    // [1] are the zeros and [2] and [3] the real values.
    EXPECT_EQ((std::vector<std::string>{"matrix 1 64", "matrix 1 448", "constants 0 0", "draw 0", "matrix 1 64", "matrix 1 448"}), impl.calls);
    EXPECT_TRUE(IsZero(impl.matrices[0]));
    EXPECT_TRUE(IsZero(impl.matrices[1]));
    EXPECT_EQ(stereo().GetBlock(1).MatrixAt(64)[5], impl.matrices[2][5]);
    EXPECT_FALSE(IsZero(impl.matrices[2]));
    EXPECT_FALSE(IsZero(impl.matrices[3]));
    EXPECT_TRUE(stereo().GetBothEyesDrawFlag());
}

TEST_F(StereoRenderStateTest, DoubleWideDrawsOncePerEyeAndModeChangesSetViewports)
{
    stereo().SetStereoViewport(0, Rect(10), true);
    stereo().SetStereoViewport(1, Rect(20), true);
    device.SetSinglePassStereo(1);
    // Storing the two viewports made no call of its own; the change to mode 1 is what applies eye
    // 0's rectangle.
    EXPECT_EQ((std::vector<std::string>{"viewport 10"}), impl.calls);
    EXPECT_EQ(0, stereo().GetCurrentEye());

    impl.calls.clear();
    stereo().StereoDraw(StereoDrawArgs());
    // The draw starts with the current eye and then switches: eye 0 is drawn, viewport and
    // constants change to eye 1, and eye 1 is drawn.
    EXPECT_EQ((std::vector<std::string>{"draw 0", "viewport 20", "constants 1 1", "draw 0"}), impl.calls);
    EXPECT_EQ(1, stereo().GetCurrentEye());
    impl.calls.clear();
    stereo().StereoDraw(StereoDrawArgs());
    // The eyes alternate: this draw started on eye 1, where the last one ended, and finished on
    // eye 0.
    EXPECT_EQ(0, stereo().GetCurrentEye());

    impl.calls.clear();
    device.SetSinglePassStereo(0);
    EXPECT_EQ((std::vector<std::string>{"viewport 0"}), impl.calls);  // the display viewport
    EXPECT_EQ(2, stereo().GetCurrentEye());
}

// A plugin that answers yes to the query suppresses the switch to the second eye: there is one
// draw and no viewport or constants call, where the test above gets two draws.
TEST_F(StereoRenderStateTest, ARenderEventPluginClaimingDoubleWideLeavesOneDrawForBothEyes)
{
    device.SetSinglePassStereo(1);
    AddRenderEventPlugin({nullptr, nullptr, &ClaimsDoubleWide});
    impl.calls.clear();
    stereo().StereoDraw(StereoDrawArgs());
    EXPECT_EQ((std::vector<std::string>{"draw 0"}), impl.calls);
    EXPECT_EQ(8, s_LastQuery);
    // Plugins are registered outside the device, so the list is emptied here to keep the claim
    // from reaching other tests.
    ClearExtensionPlugins();
    device.SetSinglePassStereo(0);
}

TEST_F(StereoRenderStateTest, ScissorWithoutStereoModeAppliesEyeZerosRectangle)
{
    device.SetStereoScissor(0, Rect(30));
    device.SetStereoScissor(1, Rect(40));
    // Both calls apply eye 0's rectangle; eye 1's 40 is only stored.
    EXPECT_EQ((std::vector<std::string>{"enable scissor", "scissor 30", "enable scissor", "scissor 30"}), impl.calls);
    EXPECT_EQ(40, stereo().GetScissor(1).x);
}

TEST_F(StereoRenderStateTest, ResumeRestoresTheBlockSavedBySuspend)
{
    stereo().SetStereoMatrix(0, kStereoMatrixWorldToCamera, Sequence(2));
    device.SuspendSinglePassStereo();
    EXPECT_TRUE(stereo().IsSuspended());
    // Written while suspended and therefore undone by the resume: element 0 goes back from 50 to
    // 2.
    stereo().SetStereoMatrix(0, kStereoMatrixWorldToCamera, Sequence(50));
    impl.calls.clear();
    device.ResumeSinglePassStereo();
    // The restore goes out as one update of the whole block, not matrix by matrix.
    EXPECT_EQ((std::vector<std::string>{"update 1"}), impl.calls);
    EXPECT_EQ(2.0f, stereo().GetBlock(1).MatrixAt(768)[0]);
    EXPECT_FALSE(stereo().IsSuspended());
}
