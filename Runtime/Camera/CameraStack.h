#pragma once
// Camera stacks: consecutive cameras that draw into the same place in the same way render as one
// stack, sharing whether they draw straight into their final target or through an intermediate
// texture, and the temporary textures the render loops ask for by built-in type.
#include <cstdint>
#include <vector>

#include "Runtime/Transform/Rectf.h"

class Camera;
struct RenderSurfaceBase;

// One camera's stack key: cameras with equal keys share a stack.
struct CameraStackKey
{
    Rectf viewport;
    int32_t targetTexture = 0;
    RenderSurfaceBase* colorSurfaces[8] = {};
    RenderSurfaceBase* depthSurface = nullptr;
    void* reserved = nullptr;
    int32_t stereoEnabled = 0;
    int32_t singlePassStereo = 0;
    int32_t explicitColorCount = 0;

    bool operator==(const CameraStackKey& other) const;
    bool operator!=(const CameraStackKey& other) const { return !(*this == other); }
};

// Target types of a stack.
enum CameraStackTargetType
{
    kStackTargetIntermediate = 0,
    kStackTargetOwn = 1,
    kStackTargetBackBuffer = 2,
    kStackTargetStereoIntermediate = 3,
    kStackTargetEyeTexture = 4,
    kStackTargetStereoArray = 5,
};

struct CameraStack
{
    std::vector<int32_t> cameras;  // instance ids in render order
    CameraStackKey key;
    bool intermediateNeeded = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool dynamicResolution = false;
    bool commandBuffers = false;
};

struct CameraStackRenderingState
{
    int32_t builtinTemporaries[20] = {};  // render texture instance ids by built-in type
    int32_t intermediateTextures[2] = {}; // per eye
    int targetType = kStackTargetBackBuffer;
    Camera* currentCamera = nullptr;
    Camera* firstCamera = nullptr;
    Camera* lastCamera = nullptr;
    Camera* leftEyeCamera = nullptr;
    Camera* rightEyeCamera = nullptr;
    CameraStackKey key;
    int eye = 0;
    bool intermediateNeeded = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool dynamicResolution = false;
    bool singleCamera = false;
    bool commandBuffers = false;
};
