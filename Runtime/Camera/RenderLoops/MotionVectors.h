#pragma once
// The camera's motion-vector texture ("_CameraMotionVectorsTexture"), drawn after the opaque objects
// of a camera whose depth texture mode asks for motion vectors. A full-screen pass of the graphics
// settings' motion-vector shader writes the motion the camera's own movement causes, read back from
// the depth buffer; then the opaque objects that move by themselves (or must show no motion) are
// redrawn with a motion-vector pass in render jobs on the device. Both compare the previous frame's
// view-projection, which the camera keeps, with this frame's non-jittered one, which the pass then
// stores as the camera's current view-projection. What ends up in the texture (two half floats per
// pixel, the velocity in viewport units) is the shader's business.
#include <cstdint>

#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class Shader;
struct SharedMaterialData;
namespace Prism
{
    class Pass;
}

// Eye argument of GetNonJitteredViewProjection for a camera rendering one image.
enum { kMotionVectorsMonoEye = 2 };

// The render texture of the motion-vector texture: the camera stack's temporary of this built-in
// type, in render-texture format 13 (two half floats).
enum { kMotionVectorsBuiltinTexture = 15, kMotionVectorsTextureFormat = 13 };

// What the camera-motion pass reads, and the template of every object draw: the draw (the
// motion-vector material's shared data, its shader, its "MOTIONVECTORS" pass and that pass's index)
// and the matrices. previousWorld is the object's previous world matrix in object draws.
struct CameraMotionRecord
{
    SharedMaterialData* material = nullptr;
    Shader* shader = nullptr;
    Prism::Pass* pass = nullptr;
    int passIndex = -1;
    Matrix4x4f previousVP = Matrix4x4f::identity;
    Matrix4x4f previousWorld = Matrix4x4f::identity;
    Matrix4x4f nonJitteredVP = Matrix4x4f::identity;
    // Filled under single-pass stereo only: eye 0, then eye 1.
    Matrix4x4f stereoPreviousVP[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Matrix4x4f stereoNonJitteredVP[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
};

// One redrawn object: the camera record with the object's own draw when its shader has a
// "MOTIONVECTORS" pass, its previous world matrix, and the index of its record in the opaque list.
struct MotionVectorDraw : CameraMotionRecord
{
    int32_t recordIndex = -1;
};

// Whether motion vectors can be drawn: the graphics settings' motion-vector shader exists and is
// supported, and the device renders into two half floats (graphics format 46).
bool SupportsMotionVectors();

// The camera's non-jittered projection adjusted for the device, times its world-to-camera matrix
// (eye kMotionVectorsMonoEye), or the eye's (0 or 1).
Matrix4x4f GetNonJitteredViewProjection(const Camera& camera, int eye);
// The previous and the non-jittered view-projections of the camera (per eye under single-pass
// stereo) into the record.
void FillCameraMotionRecord(const Camera& camera, CameraMotionRecord& record);
// After the pass: what the record compared against becomes the camera's current view-projection.
void StoreCameraMotionMatrices(Camera& camera, const CameraMotionRecord& record);

// What the object draws are ordered by: the record a draw points to, its node's canvas order and
// the record's index in the opaque list.
struct MotionVectorSortKey
{
    const RenderObjectData* record;
    uint16_t canvasOrder;
    int32_t recordIndex;
};
// Sorting key, render queue (signed), the top byte of the sort distance's bits, static batch key
// (descending), sort distance (descending, nearer first), canvas order (descending), record index
// (signed). True when a goes first. The index makes it a total order, so every sort of a list gives
// the same result.
bool CompareMotionVectorDraws(const MotionVectorSortKey& a, const MotionVectorSortKey& b);

// Records per render job for a draw count over the job system's workers (at least one): at least
// 128, else count / workers + 1. The jobs take consecutive ranges; an empty list is one empty job.
int GetMotionVectorRecordsPerJob(int drawCount, int workerCount);
int GetMotionVectorJobCount(int drawCount, int workerCount);

// The argument of the object-motion jobs (reference counted; the device holds one while it runs the
// jobs): the render context, a copy of the opaque list, the draws and the motion-vector material's
// shared data (one reference, dropped with the argument), with the sort job's fence and the property
// name ids the jobs set.
class MotionVectorRenderLoop : public GfxDeviceAsyncCommandArg
{
public:
    MotionVectorRenderLoop(RenderLoopContext& context, SharedMaterialData* material);
    ~MotionVectorRenderLoop() override;
    MotionVectorRenderLoop(const MotionVectorRenderLoop&) = delete;
    MotionVectorRenderLoop& operator=(const MotionVectorRenderLoop&) = delete;

    RenderLoopContext* context;
    dynamic_array<RenderObjectData> opaque;
    dynamic_array<MotionVectorDraw> draws;
    SharedMaterialData* material;
    JobFence sortFence;
    bool singlePassStereo = false;
    float depthBias = 0.0f;
    struct PropertyIDs
    {
        int32_t hasLastPositionData, forceNoMotion, previousM, previousVP, nonJitteredVP, stereoPreviousVP, stereoNonJitteredVP, depthBias;
    } ids{};
};

// One render job's part: the device, a copy of the caller's pass context, a reference on the render
// context (dropped when the job is done, or with the scratch when it never ran) and the range.
class MotionVectorRenderLoopScratch : public GfxDeviceAsyncCommandArg
{
public:
    explicit MotionVectorRenderLoopScratch(RenderLoopContext& context);
    ~MotionVectorRenderLoopScratch() override;
    MotionVectorRenderLoopScratch(const MotionVectorRenderLoopScratch&) = delete;
    MotionVectorRenderLoopScratch& operator=(const MotionVectorRenderLoopScratch&) = delete;
    void OnJobComplete() override;

    ShaderPassContext state;
    RenderLoopContext* context;
    int first = 0;
    int end = 0;
};

// The job body the device calls once per scratch (the user data is the MotionVectorRenderLoop).
void RenderMotionVectorJob(GfxDeviceAsyncCommandArg* scratch, void* argument);

// The pass over the context's camera and opaque list; nothing is drawn, and no texture set, unless
// the camera asks for depth and motion vectors, motion vectors are supported and the shader has its
// passes.
void RenderCameraMotionVectors(RenderLoopContext& context);

// Forgets the motion-vector material (the layer's clean-up).
void CleanupMotionVectors();
