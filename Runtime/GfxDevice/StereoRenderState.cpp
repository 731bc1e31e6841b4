/*
 * Stores camera matrices twice: in plain members that can be read back, and in two constant blocks
 * whose changed parts go to the bound implementation. Block 0 holds mono data (eye 2) and block 1
 * the pair for eyes 0 and 1, while the plain members have two slots, so mono shares eye 0's. Bind
 * creates the buffers and SetMode picks the starting eye. A draw then runs as PrepareStereoDraw,
 * StereoDraw and FinishStereoDraw, where the first blanks an inactive eye and the last restores it
 * from block 1.
 */
#include "Runtime/GfxDevice/StereoRenderState.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    DefaultGfxDeviceImpl s_DefaultStereoImpl;

    int Slot(int eye) { return eye == 2 ? 0 : (eye & 1); }
    int BlockOf(int eye) { return eye == 2 ? 0 : 1; }
    // The size goes in the upper 32 bits and the name's ID in the lower 32. The ID passes through
    // uint32_t first because a negative int widened directly would set the upper bits and spoil
    // the size.
    uint64_t BufferKey(const char* name, uint32_t size) { return (uint64_t)size << 32 | (uint32_t)ShaderPropertyNameToID(name); }

    void WriteScaleOffset(StereoConstantBlock& block, int eye, float x, float y, float z, float w)
    {
        // Eye 1 fills bytes 1072 to 1087, the end of the 1088-byte block, so eye must be 0 or 1.
        float* values = block.FloatsAt(kStereoOffsetScaleOffset + 16 * eye);
        values[0] = x;
        values[1] = y;
        values[2] = z;
        values[3] = w;
    }

    Matrix4x4f ZeroMatrix()
    {
        Matrix4x4f zero;
        zero.SetZero();
        return zero;
    }
}

StereoRenderState::StereoRenderState() : m_Implementation(&s_DefaultStereoImpl)
{
    std::memset(m_Blocks, 0, sizeof(m_Blocks));
    std::memset(&m_SavedBlock, 0, sizeof(m_SavedBlock));
    for (int eye = 0; eye < 2; ++eye)
    {
        m_DeviceProjection[eye].SetZero();
        m_View[eye].SetZero();
        m_ViewProjection[eye].SetZero();
        m_CameraProjection[eye].SetZero();
        m_CameraInverseProjection[eye].SetZero();
        m_WorldToCamera[eye].SetZero();
        m_CameraToWorld[eye].SetZero();
        m_ProjectionAsSet[eye].SetZero();
    }
}

// Without a device the blocks and their buffers are still set up, but the eye-index buffers and
// the device's state are left alone. A null implementation keeps the current one.
void StereoRenderState::Bind(ISinglePassStereoImpl* implementation, GfxDevice* device)
{
    if (implementation != nullptr)
        m_Implementation = implementation;
    m_Device = device;

    // The scale and offset go in before the create call, which receives the whole block as its
    // data.
    WriteScaleOffset(m_Blocks[0], 0, 1, 1, 0, 0);
    WriteScaleOffset(m_Blocks[0], 1, 1, 1, 0, 0);
    m_Implementation->CreateStereoConstantBuffer(0, BufferKey("VeltoStereoGlobals", kStereoBlockSize), &m_Blocks[0]);
    // Each eye gets half of a double-wide target. An x of 0.25 becomes 0.25 * 0.5 = 0.125 for eye
    // 0 and 0.125 + 0.5 = 0.625 for eye 1.
    WriteScaleOffset(m_Blocks[1], 0, 0.5f, 1, 0, 0);
    WriteScaleOffset(m_Blocks[1], 1, 0.5f, 1, 0.5f, 0);
    m_Implementation->CreateStereoConstantBuffer(1, BufferKey("VeltoStereoGlobals_LeftRight", kStereoBlockSize), &m_Blocks[1]);
    if (m_Device == nullptr)
        return;

    const int leftRight = ShaderPropertyNameToID("VeltoStereoGlobals_LeftRight");
    m_Device->SetStereoConstantBuffers(leftRight, leftRight, ShaderPropertyNameToID("VeltoStereoGlobals"));
    if (m_Implementation->m_InstancedEyeIndexFlag != 0)
    {
        const float zeroes[8] = {};
        // Four floats per eye, 32 bytes in all, so one buffer serves as both left and right below.
        // The other branch needs a separate 16-byte buffer for each eye.
        const float indices[8] = {0, 0, 0, 0, 1, 1, 1, 1};
        m_Device->UpdateConstantBuffer(ShaderPropertyNameToID("VeltoStereoEyeIndices"), zeroes, 32);
        const int eyeIndices = ShaderPropertyNameToID("VeltoStereoEyeIndices_LeftRight");
        m_Device->UpdateConstantBuffer(eyeIndices, indices, 32);
        m_Device->SetStereoConstantBuffers(eyeIndices, eyeIndices, ShaderPropertyNameToID("VeltoStereoEyeIndices"));
    }
    else
    {
        const int32_t zeroes[4] = {0, 0, 0, 0};
        const int32_t left[4] = {0, 0, 0, 0};
        const int32_t right[4] = {1, 0, 0, 0};
        m_Device->UpdateConstantBuffer(ShaderPropertyNameToID("VeltoStereoEyeIndex"), zeroes, 16);
        m_Device->UpdateConstantBuffer(ShaderPropertyNameToID("VeltoEyeIndex_Left"), left, 16);
        m_Device->UpdateConstantBuffer(ShaderPropertyNameToID("VeltoEyeIndex_Right"), right, 16);
        m_Device->SetStereoConstantBuffers(ShaderPropertyNameToID("VeltoEyeIndex_Left"), ShaderPropertyNameToID("VeltoEyeIndex_Right"), ShaderPropertyNameToID("VeltoStereoEyeIndex"));
    }
    m_Device->SetSinglePassStereo(0);
    m_CurrentEye = 2;
    m_Device->SetStereoActiveEye(3);
    m_Suspended = false;
}

// Entering a stereo mode starts at eye 0, and mode 0 goes back to eye 2. Mode 1 also sets a
// viewport, as its eyes are drawn one after the other into their own rectangles.
void StereoRenderState::SetMode(int newMode)
{
    if (newMode == 1)
        m_Implementation->SetViewport(&m_Viewports[0]);
    if (newMode != 0)
        m_CurrentEye = 0;
    if (newMode == 0)
    {
        // The member still holds the old mode here, which is how leaving double-wide is
        // recognised. Assigning it before this test would keep the display's viewport from being
        // restored.
        if (mode == 1 && m_Device != nullptr)
        {
            const RectInt display = m_Device->GetViewportForDisplay();
            m_Implementation->SetViewport(&display);
        }
        m_CurrentEye = 2;
    }
    mode = newMode;
    if (m_Device != nullptr)
        m_Device->MarkRenderStateDirty();
}

// Updates the plain members and leaves the blocks alone. View-projection is derived, so asking to
// set it ends in the error case.
void StereoRenderState::StoreMatrix(int eye, int kind, const Matrix4x4f& matrix)
{
    const int s = Slot(eye);
    switch (kind)
    {
        case kStereoMatrixProjection:
        {
            // The projection is kept as passed for GetStereoMatrix and in device form for
            // multiplying. The view-projection isn't refreshed here, so set the projection before
            // the view or call UpdateStereoViewProjection afterwards.
            m_ProjectionAsSet[s] = matrix;
            m_DeviceProjection[s] = matrix;
            if (m_Device != nullptr)
            {
                GfxDevice* real = GetRealGfxDevicePointer();
                (real != nullptr ? real : m_Device)->CalculateDeviceProjectionMatrix(m_DeviceProjection[s], GetGraphicsCaps().usesOpenGLDepthRange, m_Device->GetRenderState().invertProjection);
            }
            break;
        }
        case kStereoMatrixView:
            m_View[s] = matrix;
            UpdateStereoViewProjection(eye, true);
            break;
        case kStereoMatrixWorldToCamera: m_WorldToCamera[s] = matrix; break;
        case kStereoMatrixCameraToWorld: m_CameraToWorld[s] = matrix; break;
        case kStereoMatrixCameraProjection: m_CameraProjection[s] = matrix; break;
        case kStereoMatrixCameraInverseProjection: m_CameraInverseProjection[s] = matrix; break;
        default: ErrorString("Trying to set an unsupported stereo matrix."); break;
    }
    if (eye == 2 && m_Mirror)
    {
        m_View[0] = matrix;
        UpdateStereoViewProjection(0, true);
        m_View[1] = matrix;
        UpdateStereoViewProjection(1, true);
    }
}

// Changes the CPU copy of a block and uploads the touched constants. A view for eye 1 lands in
// block 1 at 128 + 64 = 192, and one for eye 2 in block 0 at 128.
void StereoRenderState::WriteBlockMatrix(int eye, int kind, const Matrix4x4f& matrix)
{
    const int b = BlockOf(eye);
    const int pair = 64 * Slot(eye);
    StereoConstantBlock& block = m_Blocks[b];
    switch (kind)
    {
        case kStereoMatrixProjection:
        {
            Matrix4x4f& projection = block.MatrixAt(kStereoOffsetProjection + pair);
            projection = matrix;
            if (m_Device != nullptr)
                m_Device->CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().usesOpenGLDepthRange, m_Device->GetRenderState().invertProjection);
            m_Implementation->UpdateStereoMatrixConstant(b, kStereoOffsetProjection + pair, projection);
            break;
        }
        case kStereoMatrixView:
        {
            block.MatrixAt(kStereoOffsetView + pair) = matrix;
            InvertAffineMatrix4x4(matrix, block.MatrixAt(kStereoOffsetInverseView + pair));
            m_Implementation->UpdateStereoMatrixConstant(b, kStereoOffsetView + pair, block.MatrixAt(kStereoOffsetView + pair));
            m_Implementation->UpdateStereoMatrixConstant(b, kStereoOffsetInverseView + pair, block.MatrixAt(kStereoOffsetInverseView + pair));
            m_Implementation->UpdateStereoMatrixConstant(b, kStereoOffsetViewProjection + pair, block.MatrixAt(kStereoOffsetViewProjection + pair));
            // Multiplies the block's projection by the view just written, so this eye's projection
            // has to be in the block already.
            UpdateStereoViewProjection(eye, false);
            break;
        }
        case kStereoMatrixWorldToCamera:
        case kStereoMatrixCameraProjection:
        case kStereoMatrixCameraInverseProjection:
        {
            const int offset = (kind == kStereoMatrixWorldToCamera ? kStereoOffsetWorldToCamera
                                : kind == kStereoMatrixCameraProjection ? kStereoOffsetCameraProjection
                                                                         : kStereoOffsetCameraInverseProjection) + pair;
            block.MatrixAt(offset) = matrix;
            m_Implementation->UpdateStereoMatrixConstant(b, offset, block.MatrixAt(offset));
            break;
        }
        case kStereoMatrixCameraToWorld:
        {
            block.MatrixAt(kStereoOffsetCameraToWorld + pair) = matrix;
            float* position = block.FloatsAt(kStereoOffsetCameraPosition + 16 * Slot(eye));
            // Elements 12 to 14 are the translation of the column-major matrix, which for
            // camera-to-world is the camera's position.
            position[0] = matrix[12];
            position[1] = matrix[13];
            position[2] = matrix[14];
            position[3] = 1.0f;
            m_Implementation->UpdateStereoMatrixConstant(b, kStereoOffsetCameraToWorld + pair, block.MatrixAt(kStereoOffsetCameraToWorld + pair));
            m_Implementation->UpdateStereoVectorConstant(b, kStereoOffsetCameraPosition + 16 * Slot(eye), position);
            break;
        }
        default: ErrorString("Invalid param to SetStereoMatrix()"); break;
    }
}

void StereoRenderState::SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix)
{
    StoreMatrix(eye, kind, matrix);
    WriteBlockMatrix(eye, kind, matrix);
}

// The projection comes back as it was set, although the view-projection was built from its device
// form. An unknown kind leaves out unchanged.
void StereoRenderState::GetStereoMatrix(int eye, int kind, Matrix4x4f& out) const
{
    const int s = Slot(eye);
    switch (kind)
    {
        case kStereoMatrixProjection: out = m_ProjectionAsSet[s]; break;
        case kStereoMatrixView: out = m_View[s]; break;
        case kStereoMatrixViewProjection: out = m_ViewProjection[s]; break;
        case kStereoMatrixWorldToCamera: out = m_WorldToCamera[s]; break;
        case kStereoMatrixCameraToWorld: out = m_CameraToWorld[s]; break;
        case kStereoMatrixCameraProjection: out = m_CameraProjection[s]; break;
        case kStereoMatrixCameraInverseProjection: out = m_CameraInverseProjection[s]; break;
        default: ErrorString("Trying to get an unsupported stereo matrix."); break;
    }
}

// Computes projection times view for the members and, unless storeOnly is set, again from the
// block's own matrices. The results can differ, because mono and eye 0 share a member slot but not
// a block.
void StereoRenderState::UpdateStereoViewProjection(int eye, bool storeOnly)
{
    const int s = Slot(eye);
    MultiplyMatrices4x4(&m_DeviceProjection[s], &m_View[s], &m_ViewProjection[s]);
    if (storeOnly)
        return;
    const int b = BlockOf(eye);
    const int pair = 64 * s;
    StereoConstantBlock& block = m_Blocks[b];
    MultiplyMatrices4x4(&block.MatrixAt(kStereoOffsetProjection + pair), &block.MatrixAt(kStereoOffsetView + pair), &block.MatrixAt(kStereoOffsetViewProjection + pair));
    m_Implementation->UpdateStereoMatrixConstant(b, kStereoOffsetViewProjection + pair, block.MatrixAt(kStereoOffsetViewProjection + pair));
}

// The rectangle is stored in any case for a later switch. It reaches the implementation at once
// only in mode 1, and only for the current eye.
void StereoRenderState::SetStereoViewport(int eye, const RectInt& rect, bool storeOnly)
{
    m_Viewports[eye & 1] = rect;
    if (!storeOnly && mode == 1 && eye == m_CurrentEye)
        m_Implementation->SetViewport(&m_Viewports[eye & 1]);
}

void StereoRenderState::SetStereoScissor(const RectInt rects[2])
{
    m_Implementation->EnableScissor();
    m_Scissors[0] = rects[0];
    m_Scissors[1] = rects[1];
    // Without a stereo mode (eye 2) the mono rectangle is eye 0's, as mono data uses eye 0's slots.
    m_Implementation->SetScissorRect(&m_Scissors[m_CurrentEye == 1 ? 1 : 0]);
}

// Saves block 1 but neither the mono block nor the plain members. There is one save slot, so a
// second Suspend before Resume replaces the first copy.
void StereoRenderState::Suspend()
{
    m_SavedBlock = m_Blocks[1];
    m_Suspended = true;
}

void StereoRenderState::Resume()
{
    m_Blocks[1] = m_SavedBlock;
    // The whole block is sent, since any of its matrices may have changed since Suspend.
    m_Implementation->UpdateStereoConstantBuffer(1, &m_SavedBlock);
    m_Suspended = false;
}

void StereoRenderState::UploadMonoProjection()
{
    if (m_Device == nullptr)
        return;
    // The device's matrix is already in device form, so it is copied without conversion.
    m_Blocks[0].MatrixAt(kStereoOffsetProjection) = m_Device->GetDeviceProjectionMatrix();
    m_Implementation->UpdateStereoMatrixConstant(0, kStereoOffsetProjection, m_Blocks[0].MatrixAt(kStereoOffsetProjection));
}

void StereoRenderState::UploadMonoViewProjection()
{
    if (m_Device == nullptr)
        return;
    m_Blocks[0].MatrixAt(kStereoOffsetViewProjection) = m_Device->GetBuiltinParamValues().matrices[kShaderMatViewProj];
    m_Implementation->UpdateStereoMatrixConstant(0, kStereoOffsetViewProjection, m_Blocks[0].MatrixAt(kStereoOffsetViewProjection));
}

void StereoRenderState::UploadMonoProjectionAndViewProjection()
{
    UploadMonoProjection();
    UploadMonoViewProjection();
}

void StereoRenderState::UploadMonoView()
{
    if (m_Device == nullptr)
        return;
    const BuiltinShaderParamValues& values = m_Device->GetBuiltinParamValues();
    m_Blocks[0].MatrixAt(kStereoOffsetView) = values.matrices[kShaderMatView];
    m_Blocks[0].MatrixAt(kStereoOffsetInverseView) = values.matrices[kShaderMatInvView];
    m_Implementation->UpdateStereoMatrixConstant(0, kStereoOffsetView, m_Blocks[0].MatrixAt(kStereoOffsetView));
    m_Implementation->UpdateStereoMatrixConstant(0, kStereoOffsetInverseView, m_Blocks[0].MatrixAt(kStereoOffsetInverseView));
    UploadMonoViewProjection();
}

// Bit 0 stands for eye 0 and bit 1 for eye 1, so 3 means both, which is also the answer without a
// device.
int StereoRenderState::ActiveEyeMask() const { return m_Device != nullptr ? m_Device->GetStereoActiveEye() : 3; }

void StereoRenderState::ApplyScissorIfEnabled(int eye)
{
    if (m_Device != nullptr && m_Device->IsScissorEnabled())
        m_Implementation->SetScissorRect(&m_Scissors[eye]);
}

// Flips between 0 and 1, so a stereo mode must already have moved the eye off 2. Viewport, scissor
// and constants change together, or the next draw would mix the state of both eyes.
void StereoRenderState::SwitchEye()
{
    m_CurrentEye = 1 - m_CurrentEye;
    m_Implementation->SetViewport(&m_Viewports[m_CurrentEye & 1]);
    ApplyScissorIfEnabled(m_CurrentEye & 1);
    m_Implementation->SetStereoConstants(m_CurrentEye, true);
}

// Modes 2 and 3 issue one draw for both eyes, so an inactive eye is hidden by zeroing its
// projection and view-projection in the buffer, which collapses the vertices they transform. The
// CPU block keeps the real matrices for FinishStereoDraw.
void StereoRenderState::PrepareStereoDraw()
{
    const int mask = ActiveEyeMask();
    if (mask != 3 && (mode == 2 || mode == 3))
    {
        m_BothEyesDraw = mask != 1;
        const Matrix4x4f zero = ZeroMatrix();
        // For mask 1 the offsets are eye 1's, 0 + 64 = 64 and 384 + 64 = 448. For mask 2 they are
        // eye 0's, 0 and 384.
        m_Implementation->UpdateStereoMatrixConstant(1, mask == 1 ? 64 : 0, zero);
        m_Implementation->UpdateStereoMatrixConstant(1, mask == 1 ? 448 : 384, zero);
        if (mask == 2)
        {
            m_Implementation->SetViewport(&m_Viewports[1]);
            ApplyScissorIfEnabled(1);
        }
    }
    m_Implementation->SetStereoConstants(m_CurrentEye, false);
}

void StereoRenderState::StereoDraw(const StereoDrawArgs& args)
{
    if (mode > 3)
        return;
    if (mode == 2)
    {
        m_Implementation->DrawStereo(args, m_BothEyesDraw);
        return;
    }
    // With both eyes active a render-event plug-in may claim double-wide draws (query 8): one draw.
    if (mode == 1 && !(ActiveEyeMask() == 3 && AskRenderEventPlugins(8, 1)))
    {
        // The current eye goes first and the switch isn't undone, so with both eyes active
        // successive calls draw 0, 1, then 1, 0, with one switch each. With mask 2 and current eye
        // 0, 2 & 1 is 0 and skips the first draw, then 2 & 2 leads on to SwitchEye and the draw
        // below.
        const int mask = ActiveEyeMask();
        const int current = m_CurrentEye & 1;
        if ((mask & (1 << current)) != 0)
            m_Implementation->DrawStereo(args, false);
        if ((mask & (1 << (1 - current))) == 0)
            return;
        SwitchEye();
    }
    m_Implementation->DrawStereo(args, false);
}

// Works out the same offsets as PrepareStereoDraw to undo it, so the mode and the active-eye mask
// must not change between the two calls.
void StereoRenderState::FinishStereoDraw()
{
    const int mask = ActiveEyeMask();
    if (mask == 3 || (mode != 2 && mode != 3))
        return;
    m_BothEyesDraw = true;
    const int projection = mask == 1 ? 64 : 0;
    const int viewProjection = mask == 1 ? 448 : 384;
    m_Implementation->UpdateStereoMatrixConstant(1, projection, m_Blocks[1].MatrixAt(projection));
    m_Implementation->UpdateStereoMatrixConstant(1, viewProjection, m_Blocks[1].MatrixAt(viewProjection));
    if (mask == 2)
    {
        m_Implementation->SetViewport(&m_Viewports[0]);
        ApplyScissorIfEnabled(0);
    }
}
