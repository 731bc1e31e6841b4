#pragma once
// Per-frame skinning of skinned mesh renderers: each renderer that is visible or updates off-screen
// gets a SkinRecord describing one frame's work (bones, blend shapes, source and destination
// vertices), its skin matrices from the bone Transforms, the manager's cached bone hierarchy or an
// Animator's skeleton (through the animation module's skin-matrix job), and is skinned either by the
// device (GPU skinning) or by one device geometry job running the CPU kernels into the renderer's
// skinned vertex buffer.
#include <cstdint>

#include "Runtime/GfxDevice/GeometryJobs.h"

class GfxDevice;
class JobBatchDispatcher;
class Matrix4x4f;
class SkinnedMeshRenderer;
struct SkinMatrixJobData;
struct SkinRecord;

// The skinned pose of one renderer for code that skins single sampled vertices itself (particles
// starting on a skinned mesh): the blend shapes in use, the bone influences (per vertex one int32
// bone index; or two f32 weights then two int32 indices; or four and four) and one skin matrix per
// bone. Lives in one "TempJobAlloc" block (64-byte aligned) beside the record that owns the
// matrices and weights; freed with SkinPose::Free.
struct SkinPose
{
    int32_t activeBlendShapeCount;
    bool hasBones;
    int32_t bonesPerVertex; // 1, 2 or 4 with bones
    const void* boneInfluences;
    int32_t boneCount;
    const Matrix4x4f* boneMatrices;
    SkinRecord* record;

    // Null allowed.
    static void Free(SkinPose* pose);
};

// PrepareSkin flags.
enum SkinPrepareFlags : uint32_t
{
    // Neither create nor check the renderer's skinned vertex buffer.
    kSkinPrepareNoVertexBuffer = 1,
    // The record's destination is the renderer's CPU output array (sized to the vertices).
    kSkinPrepareCPUOutput = 2,
    // The device may skin the record (GPU skinning).
    kSkinPrepareAllowGPU = 8,
};

// What the device's ScheduleGeometryJobs takes per skinning job.
typedef GeometryJobInstruction SkinGeometryJobEntry;

// A new record for this frame's skinning of the renderer, or null when it has nothing to skin, its
// bone weights do not match its bones ("Bone weights do not match bones.") or its skin matrices
// cannot be made (the renderer then keeps last frame's vertices). Animator skin-matrix jobs go into
// the batch when one is given, else are scheduled at once. Main thread.
[[nodiscard]] SkinRecord* PrepareSkin(SkinnedMeshRenderer& renderer, uint32_t flags, JobBatchDispatcher* batch);
// PrepareSkin, then for a GPU record the mesh's GPU skin buffer for its bones per vertex.
[[nodiscard]] SkinRecord* PrepareSkinForRendering(SkinnedMeshRenderer& renderer, uint32_t flags, JobBatchDispatcher* batch);
// A record holding only the skin matrices (root x bone x bind pose) and the blend-shape weights, for
// callers that skin sampled vertices themselves; its vertex fields stay zero.
[[nodiscard]] SkinRecord* PrepareSkinForSampling(SkinnedMeshRenderer& renderer, const Matrix4x4f& root);
// The renderer's pose for sampling: skin matrices root x bone x bind pose, the blend-shape weights
// (trailing weights up to 1e-4 dropped); bones only when the mesh's bone indices fit its bind poses.
// Null when the renderer has no mesh or the block cannot be had.
[[nodiscard]] SkinPose* CreateEmissionPose(SkinnedMeshRenderer& renderer, const Matrix4x4f& root);
// Adds the pose's weighted blend-shape deltas (with in-between frames) to four vertices held as
// structure of arrays (four x, four y, four z); normals may be null.
void ApplyBlendShapes4(const SkinPose& pose, const uint32_t vertices[4], float* positions, float* normals);

// A self-owned skin-matrix job for the animation module writing count matrices into pose (with the
// mesh's bind poses multiplied in unless raw), or null when the renderer has no Animator skeleton or
// the module installed no skin-matrix function.
[[nodiscard]] SkinMatrixJobData* CreateSkinMatrixJob(SkinnedMeshRenderer& renderer, Matrix4x4f* pose, int count, bool withBindPoses, bool raw);

// The world matrices of the renderer's first n bones (identity for a missing bone); false when no bone
// was found.
[[nodiscard]] bool GetBoneWorldMatrices(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int n);
// n skin matrices: root x bone world matrix x bind pose (bindPoses may be null: identity).
[[nodiscard]] bool GetSkinMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f& root, const Matrix4x4f* bindPoses, Matrix4x4f* out, int n);

// Hands a prepared record to the device: a GPU record uploads its pose and is skinned by the device
// (isLastGPURecord flushes the device's queued skinning); a CPU record appends one geometry-job entry
// (the record's job writes the renderer's skinned vertex buffer). Takes over the creator's reference.
void DispatchSkin(SkinnedMeshRenderer& renderer, SkinRecord* record, bool isLastGPURecord, GfxDevice& device, SkinGeometryJobEntry* entries,
                  int& entryCount);

// Prepares and dispatches the renderer alone, now; false when it had nothing to skin.
bool SkinNow(SkinnedMeshRenderer& renderer);

// Makes sure the renderer's skinned vertex buffer matches the skinning path (CPU or GPU); a buffer
// with another descriptor is deleted and a new one made without data.
void EnsureSkinnedVertexBuffer(SkinnedMeshRenderer& renderer, bool gpu);

// The per-frame pass over the renderers (those with cloth when withoutCloth is false, else the others).
void SkinRenderers(bool withoutCloth, SkinnedMeshRenderer* const* renderers, int count);

// The player-loop step "PostLateUpdate/UpdateAllSkinnedMeshes": skins the manager's visible renderers
// when this loop run renders and the device is valid. Installed and removed by the renderer's class
// start-up and shutdown.
void UpdateAllSkinnedMeshes();
void InstallUpdateAllSkinnedMeshesStep();
void RemoveUpdateAllSkinnedMeshesStep();
