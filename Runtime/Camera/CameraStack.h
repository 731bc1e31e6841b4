#pragma once
// Camera stacks: consecutive cameras that draw into the same place in the same way render as one
// stack, sharing whether they draw straight into their final target or through an intermediate
// texture, and the temporary textures the render loops ask for by built-in type.
#include <cstdint>
#include <vector>

#include "Runtime/Transform/Rectf.h"

class Camera;
struct RenderSurfaceBase;

enum { kCameraStackBuiltinSlotCount = 20 };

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
    int32_t builtinTemporaries[kCameraStackBuiltinSlotCount] = {};  // render texture instance ids by built-in type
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

// Cuts the render manager's ordered camera list into stacks.
void BuildCameraStacks(const std::vector<Camera*>& cameras, std::vector<CameraStack>& stacks);
void BeginCameraStack(CameraStackRenderingState& state, const CameraStack& stack, bool singleCamera);
// After the stack's first camera culled: its pre-cull callbacks may have made an image effect idle
// or busy. While the stack has made no intermediate texture yet, whether it needs one (and so its
// target) follows the effects as they are now.
void RefreshCameraStackTarget(CameraStackRenderingState& state, const CameraStack& stack);
void EndCameraStack(CameraStackRenderingState& state);
void ReleaseCameraStackTemporaries(CameraStackRenderingState& state);
// The texture (instance id) the current camera renders into; 0: the back buffer.
int32_t GetCurrentStackTarget(CameraStackRenderingState& state);
int32_t GetStackSourceTarget(CameraStackRenderingState& state);
int32_t GetStackDestinationTarget(CameraStackRenderingState& state);
int32_t GetStackFinalTarget(const CameraStackRenderingState& state);
bool IsLastCameraOfStack(const CameraStackRenderingState& state);
// A stack temporary by built-in type (instance id, 0: none).
int32_t GetTemporaryBuiltinRenderTexture(CameraStackRenderingState& state, int builtinType, int width, int height, int depthCode, int colorFormat,
                                         int flags, int readWrite, int descriptorValue, int samples);
// The stack's temporary of a built-in type as it stands (instance id, 0: none); a type outside the
// 20 slots logs an error naming it and answers 0.
int32_t GetCameraStackBuiltinTexture(const CameraStackRenderingState& state, int builtinType);
int GetCameraTargetColorFormat(bool hdr, bool deferred, bool withAlpha);
int GetQualityMSAASamples();
// The first camera of a stack drawing into a texture of its own starts from what its target holds.
void CopyStackPreviousContents(Camera& camera);
// The key a camera contributes to the cut into stacks.
CameraStackKey MakeCameraStackKey(const Camera& camera);
// The target type the stack state's flags and key choose.
int ChooseCameraStackTargetType(const CameraStackRenderingState& state);

// Opens a one-camera stack around a standalone render and restores the render manager's camera and
// state when it closes.
class SingleCameraStackScope
{
public:
    explicit SingleCameraStackScope(Camera& camera);
    ~SingleCameraStackScope();
    SingleCameraStackScope(const SingleCameraStackScope&) = delete;
    SingleCameraStackScope& operator=(const SingleCameraStackScope&) = delete;

private:
    CameraStackRenderingState m_State;
    Camera* m_PreviousCamera = nullptr;
    CameraStackRenderingState* m_PreviousState = nullptr;
};
