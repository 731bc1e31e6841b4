#pragma once
// What a standalone camera render (a render from script or into a cube map) saves on the device and
// the render manager before it starts and puts back when it is done: the viewport and scissor, the
// active render texture, sRGB writes, the current camera with its stack state, the device matrices
// and the global depth and depth-normals textures.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class Camera;
class GfxDevice;
struct CameraStackRenderingState;

// A global texture value of the pass context (reference, texel size, scale and offset), kept around
// a standalone render.
struct CameraSavedGlobalTexture
{
    ShaderTexturePropertyNames names;
    ShaderTextureRecord record;
    bool present = false;

    void Save(const char* name);
    void Restore() const;
};

struct CameraRenderOldState
{
    RectInt viewport;
    RectInt scissor;
    bool scissorEnabled = false;
    int32_t activeRenderTexture = 0;
    bool sRGBWrite = false;
    Camera* currentCamera = nullptr;
    CameraStackRenderingState* currentStackState = nullptr;
    Matrix4x4f view;
    Matrix4x4f world;
    Matrix4x4f projection;
    CameraSavedGlobalTexture depthTexture;
    CameraSavedGlobalTexture depthNormalsTexture;

    void Save(GfxDevice& device);
    // The current camera is set up again for its own render (when there is one).
    void Restore(GfxDevice& device);
};
