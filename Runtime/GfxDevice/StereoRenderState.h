#pragma once
// The single-pass stereo object every device embeds: per-eye matrices, viewports and scissor
// rectangles of a stereo camera, mirrored into the stereo constant blocks that stereo-aware shaders
// read, and the eye switching and per-eye draws, through the callbacks a device implements.
// Modes: 0 off, 1 double-wide (a draw per active eye), 2 instanced (one draw for both), 3 multiview.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;

// The draw a stereo draw issues (the arguments of DrawBuffers).
struct StereoDrawArgs
{
    GfxBuffer* indexBuffer = nullptr;
    int indexSize = 0;
    const VertexStreamSource* streams = nullptr;
    int streamCount = 0;
    const DrawBuffersRange* ranges = nullptr;
    int rangeCount = 0;
    VertexDeclaration* declaration = nullptr;
};

enum
{
    kStereoBlockSize = 1088,
};

// What a device does for the stereo object.
class ISinglePassStereoImpl
{
public:
    virtual ~ISinglePassStereoImpl() = default;
    virtual void SetViewport(const RectInt* rect) = 0;
    virtual void EnableScissor() = 0;
    virtual void SetScissorRect(const RectInt* rect) = 0;
    virtual void SetStereoConstants(int eye, bool eyeSwitched) = 0;
    virtual void CreateStereoConstantBuffer(int block, uint64_t key, const void* data) = 0;
    virtual void UpdateStereoConstantBuffer(int block, const void* data) = 0;
    virtual void UpdateStereoMatrixConstant(int block, int offset, const Matrix4x4f& matrix) = 0;
    virtual void UpdateStereoVectorConstant(int block, int offset, const float vector[4]) = 0;
    virtual void DrawStereo(const StereoDrawArgs& args, bool bothEyes) = 0;

    // Set by devices that can take the 32-byte instanced eye-index buffer.
    uint8_t m_InstancedEyeIndexFlag = 0;
};

// The implementation of devices without stereo support: nothing happens.
class DefaultGfxDeviceImpl final : public ISinglePassStereoImpl
{
public:
    void SetViewport(const RectInt*) override {}
    void EnableScissor() override {}
    void SetScissorRect(const RectInt*) override {}
    void SetStereoConstants(int, bool) override {}
    void CreateStereoConstantBuffer(int, uint64_t, const void*) override {}
    void UpdateStereoConstantBuffer(int, const void*) override {}
    void UpdateStereoMatrixConstant(int, int, const Matrix4x4f&) override {}
    void UpdateStereoVectorConstant(int, int, const float*) override {}
    void DrawStereo(const StereoDrawArgs&, bool) override {}
};

// Stereo matrix kinds.
enum StereoMatrixKind
{
    kStereoMatrixProjection = 0,
    kStereoMatrixView = 1,
    kStereoMatrixViewProjection = 3,
    kStereoMatrixWorldToCamera = 4,
    kStereoMatrixCameraToWorld = 5,
    kStereoMatrixCameraProjection = 16,
    kStereoMatrixCameraInverseProjection = 17,
};

// The 1088-byte block layout: matrix pairs (eye 0 at the offset, eye 1 64 bytes on), then the
// camera positions and the eyes' scale and offset.
enum StereoBlockOffset
{
    kStereoOffsetProjection = 0,
    kStereoOffsetView = 128,
    kStereoOffsetInverseView = 256,
    kStereoOffsetViewProjection = 384,
    kStereoOffsetCameraProjection = 512,
    kStereoOffsetCameraInverseProjection = 640,
    kStereoOffsetWorldToCamera = 768,
    kStereoOffsetCameraToWorld = 896,
    kStereoOffsetCameraPosition = 1024,
    kStereoOffsetScaleOffset = 1056,
};

struct StereoConstantBlock
{
    alignas(16) uint8_t bytes[kStereoBlockSize];

    Matrix4x4f& MatrixAt(int offset) { return *reinterpret_cast<Matrix4x4f*>(bytes + offset); }
    const Matrix4x4f& MatrixAt(int offset) const { return *reinterpret_cast<const Matrix4x4f*>(bytes + offset); }
    float* FloatsAt(int offset) { return reinterpret_cast<float*>(bytes + offset); }
};

class StereoRenderState
{
public:
    StereoRenderState();

    // The device's single-pass stereo mode word.
    int mode = 0;

    void Bind(ISinglePassStereoImpl* implementation, GfxDevice* device);
    void SetMode(int newMode);
    void SetMirrorFlag(bool mirror) { m_Mirror = mirror; }
    bool GetMirrorFlag() const { return m_Mirror; }
    int GetCurrentEye() const { return m_CurrentEye; }
    const RectInt& GetViewport(int eye) const { return m_Viewports[eye & 1]; }
    const RectInt& GetScissor(int eye) const { return m_Scissors[eye & 1]; }
    const StereoConstantBlock& GetBlock(int index) const { return m_Blocks[index & 1]; }
    bool IsSuspended() const { return m_Suspended; }
    bool GetBothEyesDrawFlag() const { return m_BothEyesDraw; }
    GfxDevice* GetDevice() const { return m_Device; }

    void SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix);
    void GetStereoMatrix(int eye, int kind, Matrix4x4f& out) const;
    void UpdateStereoViewProjection(int eye, bool storeOnly);
    void SetStereoViewport(int eye, const RectInt& rect, bool storeOnly);
    void SetStereoScissor(const RectInt rects[2]);
    void Suspend();
    void Resume();

    void UploadMonoProjection();
    void UploadMonoViewProjection();
    void UploadMonoProjectionAndViewProjection();
    void UploadMonoView();

    void PrepareStereoDraw();
    void StereoDraw(const StereoDrawArgs& args);
    void FinishStereoDraw();
    void SwitchEye();

private:
    void StoreMatrix(int eye, int kind, const Matrix4x4f& matrix);
    void WriteBlockMatrix(int eye, int kind, const Matrix4x4f& matrix);
    void ApplyScissorIfEnabled(int eye);
    int ActiveEyeMask() const;

    StereoConstantBlock m_Blocks[2];
    StereoConstantBlock m_SavedBlock;
    RectInt m_Viewports[2];
    RectInt m_Scissors[2];
    Matrix4x4f m_DeviceProjection[2];
    Matrix4x4f m_View[2];
    Matrix4x4f m_ViewProjection[2];
    Matrix4x4f m_CameraProjection[2];
    Matrix4x4f m_CameraInverseProjection[2];
    Matrix4x4f m_WorldToCamera[2];
    Matrix4x4f m_CameraToWorld[2];
    Matrix4x4f m_ProjectionAsSet[2];
    int m_CurrentEye = 2;
    ISinglePassStereoImpl* m_Implementation;
    GfxDevice* m_Device = nullptr;
    bool m_Mirror = false;
    bool m_Suspended = false;
    bool m_BothEyesDraw = true;
};
