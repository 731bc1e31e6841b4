/*
 * Draws one camera's motion vectors in a fixed sequence run by RenderCameraMotionVectors: check
 * the conditions, fill a camera record, bind the texture, draw the full-screen quad, redraw the
 * moving objects, restore the target, store the matrices. The camera record is the template for
 * the object draws, so it has to be complete before the draw list is built. That list lives in a
 * reference-counted loop object, which one sort job reorders and several render jobs then read in
 * separate ranges. The sort fence keeps the render jobs behind the sort, and references keep the
 * loop, the render context and the material data alive until the jobs are done. The only state
 * kept here between frames is the material's instance id; the matrices for the next comparison are
 * stored on the camera.
 */
#include "Runtime/Camera/RenderLoops/MotionVectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/DeviceMatrixUtility.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // The three mode values are compared with the two-bit field that MotionVectorMode extracts.
    // The two camera pass values are indices handed to SetPass, and the highest is 2, which is why
    // a shader needs at least 3 passes. Raising a pass index means raising the minimum with it.
    enum
    {
        kMotionModeCameraOnly = 0,
        kMotionModePerObject = 1,
        kMotionModeForceNoMotion = 2,
        kMotionMinimumPasses = 3,
        kMotionCameraPassSharedDepth = 1,
        kMotionCameraPassOwnDepth = 2,
        kMotionDepthCodeOwn = 2,
        kMotionDepthCodeNone = 0,
        kMotionReadWriteLinear = 1,
        kMotionGraphicsFormatRG16F = 46,
        kMotionMinimumRecordsPerJob = 128,
        kMotionMaxStackJobs = 64,
    };

    const char* const kMotionTextureName = "_CameraMotionVectorsTexture";
    // MotionPropertyIDs picks these names by position, 0 to 7, so reordering them or inserting one
    // in the middle would send values to the wrong shader properties. The texture name comes last
    // because it is looked up by its own constant.
    const char* const kMotionPropertyNames[] = {"_HasLastPositionData", "_ForceNoMotion",       "_PreviousM",           "_PreviousVP",
                                                 "_NonJitteredVP",       "_StereoPreviousVP",    "_StereoNonJitteredVP", "_MotionVectorDepthBias",
                                                 kMotionTextureName};

    // The motion-vector material (instance id; 0 none), made from the graphics settings' shader.
    int32_t s_MotionVectorsMaterial = 0;

    void StartMotionVectors(void*)
    {
        // Without the registry there is nothing to register the names in. The ids are not kept
        // here; MotionPropertyIDs asks for them again by name.
        if (!IsShaderPropertyNameRegistryCreated())
            return;
        for (const char* name : kMotionPropertyNames)
            (void)ShaderPropertyNameToID(name);
    }
    void StopMotionVectors(void*) { s_MotionVectorsMaterial = 0; }
    // After the property-name registry.
    RegisterRuntimeInitializeAndCleanup s_MotionVectorsRegistration(&StartMotionVectors, &StopMotionVectors, kRuntimeInitOrderDefault + 1);

    // Without a VR device no camera renders in stereo: the eyes of a single-pass stereo render both
    // see the camera's own matrices, so its previous and current view-projections serve each eye.
    bool MotionCameraInStereo(const Camera&) { return false; }

    Shader* MotionVectorsShader()
    {
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        if (settings == nullptr)
            return nullptr;
        // Id 0 means that no shader is assigned. An id that belongs to an object of another type
        // also ends as null, through the dynamic_cast, so callers have a single failure value to
        // test.
        const int32_t id = settings->GetBuiltinShaderSettings(GraphicsSettings::kMotionVectors).shader.instanceID;
        return id != 0 ? dynamic_cast<Shader*>(FindRegisteredObject(id)) : nullptr;
    }

    // Returns the index of the first motion-vector pass in the active subshader, or -1. It serves
    // both the settings' shader and each object's own shader; a result of 0 or more also proves
    // that the runtime shader exists, which later code relies on when it fetches the pass without
    // a null test.
    int FindMotionVectorsPass(const Shader* shader)
    {
        const Prism::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
            return -1;
        const Prism::SubShader& subShader = runtime->GetActiveSubShader();
        for (int i = 0; i < subShader.GetPassCount(); ++i)
            if (subShader.GetPass(i)->m_PassType == kPassMotionVectors)
                return i;
        return -1;
    }

    // The material of the settings' shader when the shader is supported and has the three passes
    // (checked first, so a short shader skips the pass without the material's complaint).
    Material* MotionVectorsMaterial()
    {
        Shader* shader = MotionVectorsShader();
        const Prism::RuntimeShader* runtime = shader != nullptr && shader->IsSupported() ? shader->GetRuntimeShader() : nullptr;
        // The subshader count is tested before the active subshader is touched, so the order of
        // these conditions matters.
        if (runtime == nullptr || runtime->GetSubShaderCount() == 0 || runtime->GetActiveSubShader().GetPassCount() < kMotionMinimumPasses)
            return nullptr;
        // The id is kept between frames, so the material is normally reused. An id that is still 0
        // after this call means there is no material, and the pass is skipped.
        GetGraphicsSettingsPtr()->GetBuiltinShaderSettings(GraphicsSettings::kMotionVectors).CreateMaterialIfNeeded(s_MotionVectorsMaterial,
                                                                                                                      kMotionMinimumPasses);
        if (s_MotionVectorsMaterial == 0)
            return nullptr;
        Material* material = PPtr<Material>(s_MotionVectorsMaterial);
        if (material == nullptr)
        {
            // The material went away (a scene unload destroys unsaved objects): made anew next time.
            s_MotionVectorsMaterial = 0;
            return nullptr;
        }
        // The pass count was checked on the settings' shader, so a material that uses a different
        // shader is refused: the fixed pass indices would not be known to exist in it.
        return material->GetShader() == shader ? material : nullptr;
    }

    // Shifts the mode down to the lowest bits and keeps two of them, so the result lies in 0 to 3.
    int MotionVectorMode(const RenderNode& node) { return int((node.rendererFlags >> kRendererMotionVectorsShift) & 3u); }
    bool HasLastPositionData(const RenderNode& node) { return (node.rendererFlags & kRendererLastPositionBit) != 0; }

    // Compares the matrices element by element against a fixed absolute tolerance. A translation
    // that changes by 0.00002 counts as movement, one that changes by 0.000005 does not. The
    // tolerance does not scale with the values: near 1000 adjacent floats are about 0.00006 apart,
    // so there even the smallest change counts.
    bool WorldMatrixMoved(const RenderNode& node)
    {
        for (int i = 0; i < 16; ++i)
            if (std::fabs(node.worldMatrix.m_Data[i] - node.previousWorldMatrix.m_Data[i]) > 1e-5f)
                return true;
        return false;
    }

    uint32_t MotionFloatBits(float value)
    {
        // Copying the bytes keeps the bit pattern and avoids reading a float through an integer
        // pointer, which the language does not allow.
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    bool MotionBuildAllowsDynamicBatching()
    {
        // Missing build settings count as no dynamic batching, which leaves the depth bias at 0.
        const BuildSettings* build = GetBuildSettingsPtr();
        return build != nullptr && build->EnableDynamicBatching();
    }

    // Returns null for id 0, for an unknown id and for an object that is not a render texture, so
    // the result can stand for "the camera has no target texture".
    RenderTexture* MotionRenderTexture(int32_t id) { return id != 0 ? dynamic_cast<RenderTexture*>(FindRegisteredObject(id)) : nullptr; }

    // The full-screen quad after the orthographic set-up: the viewport corners in 0..1 with the
    // viewport coordinate as the first texture coordinate and the world-space point of the corner at
    // the distance from the camera (the view ray) as the second.
    void DrawMotionFullScreenQuad(GfxDevice& device, const Camera& camera, float distance)
    {
        // The corners run round the edge of the viewport, as a quad primitive needs; swapping two
        // neighbours would fold the quad over itself.
        static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        device.ImmediateBegin(kPrimitiveQuads, 0xFFFFFFFFu);
        for (const float* corner : kCorners)
        {
            const Vector3f ray = camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], distance));
            // In immediate mode the coordinates belong to the vertex that follows, so both must be
            // set before ImmediateVertex.
            device.ImmediateTexCoord(0, corner[0], corner[1], 0.0f);
            device.ImmediateTexCoord(1, ray.x, ray.y, ray.z);
            device.ImmediateVertex(corner[0], corner[1], -distance);
        }
        device.ImmediateEnd();
    }
}

// ---- Support and matrices --------------------------------------------------------------------------

bool SupportsMotionVectors()
{
    // The number of passes is not looked at here. MotionVectorsMaterial checks it, so a true
    // answer can still be followed by a skipped pass.
    const Shader* shader = MotionVectorsShader();
    return shader != nullptr && shader->IsSupported() && GetGraphicsCaps().IsFormatSupported(kMotionGraphicsFormatRG16F, 0, 0);
}

// Leaving the jitter out matters because an offset that changes from frame to frame would
// otherwise show up as motion on things that stand still.
Matrix4x4f GetNonJitteredViewProjection(const Camera& camera, int eye)
{
    // Without a VR device an eye's projection and view are the camera's own.
    (void)eye;
    // This is a local copy, which the device conversion below changes in place; the camera's own
    // projection stays as it was. With the projection on the left of the product, points go
    // through the view matrix first.
    Matrix4x4f projection = camera.GetNonJitteredProjectionMatrix();
    const bool glDepth = GetGraphicsCaps().usesOpenGLDepthRange;
    GetGfxDevice().CalculateDeviceProjectionMatrix(projection, glDepth, !glDepth);
    return projection * camera.GetWorldToCameraMatrix();
}

void FillCameraMotionRecord(const Camera& camera, CameraMotionRecord& record)
{
    // Only one set of matrices is filled: the stereo arrays here, or the two single matrices
    // below. The other set stays identity, so whoever reads the record must choose by the same
    // stereo mode, and the mode must not change before StoreCameraMotionMatrices runs.
    if (GetGfxDevice().GetSinglePassStereoMode() != 0)
    {
        for (int eye = 0; eye < 2; ++eye)
        {
            record.stereoPreviousVP[eye] = camera.GetPreviousViewProjectionMatrix();
            record.stereoNonJitteredVP[eye] = GetNonJitteredViewProjection(camera, eye);
        }
        return;
    }
    // The shift turns an active-eye mask into an index, 1 into 0 and 2 into 1.
    // MotionCameraInStereo answers false, so the eye passed on is the mono value 2.
    const int eye = MotionCameraInStereo(camera) ? std::clamp(GetGfxDevice().GetStereoActiveEye() >> 1, 0, 1) : int(kMotionVectorsMonoEye);
    record.previousVP = camera.GetPreviousViewProjectionMatrix();
    record.nonJitteredVP = GetNonJitteredViewProjection(camera, eye);
}

void StoreCameraMotionMatrices(Camera& camera, const CameraMotionRecord& record)
{
    // The camera keeps one view-projection for both eyes (see MotionCameraInStereo).
    if (GetGfxDevice().GetSinglePassStereoMode() != 0)
        camera.SetCurrentViewProjectionMatrix(record.stereoNonJitteredVP[0]);
    else
        camera.SetCurrentViewProjectionMatrix(record.nonJitteredVP);
}

// ---- Order and job split ---------------------------------------------------------------------------

bool CompareMotionVectorDraws(const MotionVectorSortKey& a, const MotionVectorSortKey& b)
{
    const RenderObjectData& x = *a.record;
    const RenderObjectData& y = *b.record;
    if (x.sortingKey != y.sortingKey)
        return x.sortingKey < y.sortingKey;
    if (x.renderQueue != y.renderQueue)
        return x.renderQueue < y.renderQueue;
    // The top byte holds the sign and the seven high exponent bits, so it groups distances into
    // bands a factor of four wide. For example, -3 gives 0xC0 and goes before -10, which gives
    // 0xC1, while -10 and -30 share 0xC1 and are left to the keys below.
    const uint32_t coarseX = MotionFloatBits(x.sortDistance) >> 24, coarseY = MotionFloatBits(y.sortDistance) >> 24;
    if (coarseX != coarseY)
        return coarseX < coarseY;
    // Coming after the coarse band and before the exact distance, this key keeps draws of one
    // static batch next to each other within a band, even when their exact distances interleave
    // with those of other draws.
    if (x.staticBatchKey != y.staticBatchKey)
        return x.staticBatchKey > y.staticBatchKey;
    if (x.sortDistance != y.sortDistance)
        return x.sortDistance > y.sortDistance;
    if (a.canvasOrder != b.canvasOrder)
        return a.canvasOrder > b.canvasOrder;
    // Each opaque record yields at most one draw, so two different draws never share an index.
    // std::sort does not keep the order of equal elements, and this last key leaves it none.
    return a.recordIndex < b.recordIndex;
}

int GetMotionVectorRecordsPerJob(int drawCount, int workerCount)
{
    // The added 1 keeps the number of jobs from exceeding the workers. With 1000 draws and 4
    // workers a job gets 1000 / 4 + 1 = 251 records, which makes 4 jobs, the last with 247. With
    // 100 draws the minimum of 128 applies and one job takes them all. A worker count of 0 is
    // treated as 1.
    return std::max(int(kMotionMinimumRecordsPerJob), drawCount / std::max(1, workerCount) + 1);
}

int GetMotionVectorJobCount(int drawCount, int workerCount)
{
    if (drawCount <= 0)
        return 1;
    const int perJob = GetMotionVectorRecordsPerJob(drawCount, workerCount);
    // Rounds up so that a partly filled last range still gets a job: 300 draws at 151 per job give
    // (300 + 150) / 151 = 2.
    return (drawCount + perJob - 1) / perJob;
}

// ---- Job arguments ---------------------------------------------------------------------------------

MotionVectorRenderLoop::MotionVectorRenderLoop(RenderLoopContext& renderContext, SharedMaterialData* sharedMaterial)
    : context(&renderContext), opaque(kMemTempJobAlloc), draws(kMemTempJobAlloc), material(sharedMaterial)
{
    // The loop takes a reference of its own, so the caller can release its reference as soon as
    // the loop exists. The destructor gives this one back under the same null test.
    if (material != nullptr)
        material->AddRef();
}

MotionVectorRenderLoop::~MotionVectorRenderLoop()
{
    if (material != nullptr)
        material->Release();
}

// The reference keeps the render context alive until this scratch's job has run, which can be
// after the function that scheduled it has returned.
MotionVectorRenderLoopScratch::MotionVectorRenderLoopScratch(RenderLoopContext& renderContext) : context(&renderContext) { context->AddRef(); }

MotionVectorRenderLoopScratch::~MotionVectorRenderLoopScratch()
{
    // A scratch whose job never ran still holds its reference.
    if (context != nullptr)
        context->Release();
}

void MotionVectorRenderLoopScratch::OnJobComplete()
{
    device = nullptr;
    if (context != nullptr)
        context->Release();
    // Clearing the pointer tells the destructor that the reference is already gone; without it the
    // context would be released twice.
    context = nullptr;
}

// ---- The render jobs -------------------------------------------------------------------------------

namespace
{
    // Reorders the draw list in place. The job owns one reference on the loop, taken by
    // ScheduleMotionVectorJobs, so each way out must release it, and nothing may touch the loop
    // after that.
    void MotionVectorSortJob(void* userData)
    {
        MotionVectorRenderLoop& loop = *static_cast<MotionVectorRenderLoop*>(userData);
        if (loop.draws.size() < 2 || loop.context->queue == nullptr)
        {
            loop.Release();
            return;
        }
        const RenderNodeQueue& queue = *loop.context->queue;
        // The key points into the opaque list, which must therefore stay unchanged while the sort
        // runs.
        auto keyOf = [&loop, &queue](int drawIndex) {
            const MotionVectorDraw& draw = loop.draws[size_t(drawIndex)];
            const RenderObjectData& record = loop.opaque[size_t(draw.recordIndex)];
            return MotionVectorSortKey{&record, queue.GetNode(int(record.nodeIndex)).sortingTieBreak, draw.recordIndex};
        };
        // Indices are sorted instead of the draws because each draw carries seven matrices, which
        // would be costly to move on every swap.
        std::vector<int> order(loop.draws.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::sort(order.begin(), order.end(), [&keyOf](int a, int b) { return CompareMotionVectorDraws(keyOf(a), keyOf(b)); });
        // The result is gathered in a second list first. With the order 2, 0, 1, writing straight
        // into slot 0 would destroy the draw that slot 1 still needs.
        std::vector<MotionVectorDraw> sorted;
        sorted.reserve(order.size());
        for (int index : order)
            sorted.push_back(loop.draws[size_t(index)]);
        for (size_t i = 0; i < sorted.size(); ++i)
            loop.draws[i] = sorted[i];
        loop.Release();
    }
}

// Draws the range from first up to, but not including, end. Several of these jobs can share one
// loop because they only read its lists; what a job changes sits in its own scratch, its batch
// renderer and the device. The range refers to sorted positions, so the sort must have finished.
void RenderMotionVectorJob(GfxDeviceAsyncCommandArg* argument, void* userData)
{
    MotionVectorRenderLoopScratch& scratch = *static_cast<MotionVectorRenderLoopScratch*>(argument);
    MotionVectorRenderLoop& loop = *static_cast<MotionVectorRenderLoop*>(userData);
    if (loop.context->queue == nullptr)
        return;
    // A scratch that was given no device draws on the current one.
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : GetGfxDevice();
    RenderNodeQueue& queue = *loop.context->queue;
    ShaderPassContext& state = scratch.state;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    const MotionVectorRenderLoop::PropertyIDs& ids = loop.ids;

    BatchRenderer batch(queue, false, false);
    batch.BindDevice(device);
    const int end = std::min(scratch.end, int(loop.draws.size()));
    for (int i = scratch.first; i < end; ++i)
    {
        const MotionVectorDraw& draw = loop.draws[size_t(i)];
        const RenderObjectData& record = loop.opaque[size_t(draw.recordIndex)];
        const RenderNode& node = queue.GetNode(int(record.nodeIndex));
        // The flush comes before this object's values are written, so that draws the batch may
        // still hold are not issued with them.
        batch.Flush();
        // The node's own fade, so the redraw dithers like its colour pass (the keyword mode follows
        // its sign).
        SetLODFadeDirect(builtins, state, node.lodFade);
        SetNegativeScaleSign(builtins, (node.transformType & 4u) != 0);

        ShaderPropertySheet& sheet = batch.GetPerDrawProperties();
        const bool lastPosition = HasLastPositionData(node);
        // Both flags are written as 0 as well as 1, so that a value set for an earlier object
        // cannot carry over to this one.
        sheet.SetFloat(ids.hasLastPositionData, 0, lastPosition ? 1.0f : 0.0f);
        sheet.SetFloat(ids.forceNoMotion, 0, MotionVectorMode(node) == kMotionModeForceNoMotion ? 1.0f : 0.0f);
        sheet.SetFloat(ids.depthBias, 0, loop.depthBias);
        // The branch has to match the one in FillCameraMotionRecord, since the set of matrices
        // that was not filled holds only identity.
        if (loop.singlePassStereo)
        {
            sheet.SetArray(ids.stereoNonJitteredVP, kShaderPropertyMatrix, draw.stereoNonJitteredVP, 2);
            sheet.SetArray(ids.stereoPreviousVP, kShaderPropertyMatrix, draw.stereoPreviousVP, 2);
        }
        else
        {
            sheet.SetMatrix(ids.nonJitteredVP, draw.nonJitteredVP, 0);
            sheet.SetMatrix(ids.previousVP, draw.previousVP, 0);
        }
        sheet.SetMatrix(ids.previousM, draw.previousWorld, 0);
        // The sheet is marked once all its values are in place and before the draw that uses them.
        batch.MarkPerDrawPending();
        batch.RenderSingle(state, *draw.material, draw.shader, *draw.pass, draw.passIndex, int(record.nodeIndex), int(record.subMeshIndex), nullptr,
                           lastPosition ? kRenderSingleUseAlternate : 0u);
    }
    // The loop flushes only at the start of each object, so the last object needs this one.
    batch.Flush();
}

// ---- The pass --------------------------------------------------------------------------------------

namespace
{
    MotionVectorRenderLoop::PropertyIDs MotionPropertyIDs()
    {
        // The ids are looked up once per pass and copied into the loop, so the render jobs do not
        // search by name.
        MotionVectorRenderLoop::PropertyIDs ids;
        ids.hasLastPositionData = ShaderPropertyNameToID(kMotionPropertyNames[0]);
        ids.forceNoMotion = ShaderPropertyNameToID(kMotionPropertyNames[1]);
        ids.previousM = ShaderPropertyNameToID(kMotionPropertyNames[2]);
        ids.previousVP = ShaderPropertyNameToID(kMotionPropertyNames[3]);
        ids.nonJitteredVP = ShaderPropertyNameToID(kMotionPropertyNames[4]);
        ids.stereoPreviousVP = ShaderPropertyNameToID(kMotionPropertyNames[5]);
        ids.stereoNonJitteredVP = ShaderPropertyNameToID(kMotionPropertyNames[6]);
        ids.depthBias = ShaderPropertyNameToID(kMotionPropertyNames[7]);
        return ids;
    }

    // Step 5: the objects that are redrawn, in list order.
    void BuildMotionVectorDraws(MotionVectorRenderLoop& loop, const CameraMotionRecord& camera)
    {
        if (loop.context->queue == nullptr)
            return;
        const RenderNodeQueue& queue = *loop.context->queue;
        for (size_t i = 0; i < loop.opaque.size(); ++i)
        {
            const RenderObjectData& record = loop.opaque[i];
            // A record can name a node that the queue does not have; it is skipped before the node
            // is read.
            if (int(record.nodeIndex) >= queue.GetNodeCount())
                continue;
            const RenderNode& node = queue.GetNode(int(record.nodeIndex));
            const int mode = MotionVectorMode(node);
            // These objects keep the motion that the full-screen pass has already written for
            // their pixels.
            if (mode == kMotionModeCameraOnly)
                continue;
            const int ownPass = FindMotionVectorsPass(record.shader);
            // Any one of the four reasons is enough. An object in per-object mode that has not
            // moved, has no earlier vertex positions and has no motion pass of its own is left
            // out, because the camera's motion is already right for it. Objects forced to show no
            // motion are redrawn even when still, to replace the camera motion beneath them.
            const bool drawn = HasLastPositionData(node) || ownPass >= 0 || WorldMatrixMoved(node) || mode == kMotionModeForceNoMotion;
            if (!drawn)
                continue;
            MotionVectorDraw draw;
            // Copies the matrices and the default material, shader and pass. An object without a
            // motion pass of its own is drawn with exactly these.
            static_cast<CameraMotionRecord&>(draw) = camera;
            draw.previousWorld = node.previousWorldMatrix;
            // This is the position in the opaque list, not in the draw list. The sort moves draws
            // around, and the index still leads each one back to its record.
            draw.recordIndex = int32_t(i);
            if (ownPass >= 0)
            {
                SharedMaterialData* material = node.materials != nullptr && int(record.materialIndex) < node.materialCount
                                                   ? node.materials[record.materialIndex].sharedData
                                                   : nullptr;
                // An object whose own pass has no material data is dropped; it does not fall back
                // to the default material.
                if (material == nullptr)
                    continue;
                // No reference is added here, so the node's material data has to stay alive until
                // the render jobs have finished.
                draw.material = material;
                draw.shader = record.shader;
                draw.pass = record.shader->GetRuntimeShader()->GetActiveSubShader().GetPass(ownPass);
                draw.passIndex = ownPass;
            }
            loop.draws.push_back(draw);
        }
    }

    // Step 6: the sort on a worker, then the render jobs on the device after it.
    void ScheduleMotionVectorJobs(MotionVectorRenderLoop& loop, GfxDevice& device, const ShaderPassContext& passContext)
    {
        // This reference belongs to the sort job, which releases it whether it runs on a worker or
        // directly below.
        loop.AddRef();
        if (IsJobQueueCreated())
            ScheduleJob(loop.sortFence, &MotionVectorSortJob, &loop);
        else
            MotionVectorSortJob(&loop);

        // Reading the size while the sort may be running works because the sort only reorders the
        // draws and never changes how many there are.
        const int drawCount = int(loop.draws.size());
        const int workers = std::max(1, GetJobQueueThreadCount());
        const int perJob = GetMotionVectorRecordsPerJob(drawCount, workers);
        const int jobCount = GetMotionVectorJobCount(drawCount, workers);
        GfxDeviceAsyncCommandArg* onStack[kMotionMaxStackJobs];
        std::vector<GfxDeviceAsyncCommandArg*> onHeap;
        GfxDeviceAsyncCommandArg** scratches = onStack;
        // Up to 64 pointers fit in the local array; from 65 jobs on the heap list is used instead.
        if (jobCount > kMotionMaxStackJobs)
        {
            onHeap.resize(size_t(jobCount));
            scratches = onHeap.data();
        }
        for (int j = 0; j < jobCount; ++j)
        {
            MotionVectorRenderLoopScratch* scratch = new MotionVectorRenderLoopScratch(*loop.context);
            // Each job gets its own copy of the pass context, because the caller goes on to change
            // the original when it publishes the texture.
            scratch->state.CopyFrom(passContext);
            // The ranges join without gaps or overlap. With 300 draws and 2 workers they are 0 to
            // 151 and 151 to 300, the end not included; with no draws the single job gets 0 to 0.
            scratch->first = j * perJob;
            scratch->end = std::min(drawCount, scratch->first + perJob);
            scratches[j] = scratch;
        }
        // Passing the sort fence makes the render jobs wait for the sorted list without blocking
        // this thread.
        device.ExecuteAsyncJobs(jobCount, &RenderMotionVectorJob, scratches, &loop, loop.sortFence);
        for (int j = 0; j < jobCount; ++j)
            device.ReleaseAsyncCommandArg(scratches[j]);
    }

    // The camera's target colour surface and depth surface (null colour: the back buffer's).
    void MotionCameraTargetSurfaces(const Camera& camera, RenderSurfaceBase*& color, RenderSurfaceBase*& depth)
    {
        color = nullptr;
        depth = nullptr;
        if (RenderTexture* target = MotionRenderTexture(camera.GetCurrentTargetTexture()))
        {
            // The surfaces are asked for just below, so a target that has not been created yet is
            // created first.
            if (!target->IsCreated())
                (void)target->Create();
            color = target->GetColorSurface();
            depth = target->GetDepthSurface();
        }
    }
}

void RenderCameraMotionVectors(RenderLoopContext& context)
{
    Camera& camera = *context.camera;
    // 1. The conditions.
    const int wanted = kDepthTextureModeDepth | kDepthTextureModeMotionVectors;
    // Both bits must be set; a camera that asks for motion vectors without depth is skipped, since
    // its motion is worked out from the depth buffer.
    if ((camera.GetDepthTextureMode() & wanted) != wanted || !SupportsMotionVectors())
        return;
    Material* material = MotionVectorsMaterial();
    if (material == nullptr)
        return;
    Shader* shader = material->GetShader();

    // 2. The material's snapshot, the camera record and the default draw.
    SharedMaterialData* shared = material->AcquireSharedMaterialData();
    // Nothing has been acquired yet at this point. From here until the loop takes over, each early
    // return has to release the shared data.
    if (shared == nullptr)
        return;
    CameraMotionRecord record;
    FillCameraMotionRecord(camera, record);
    // MotionVectorsMaterial counted the passes but did not look at their types, so a shader with
    // three passes can still lack the one that objects need.
    record.passIndex = FindMotionVectorsPass(shader);
    if (record.passIndex < 0)
    {
        shared->Release();
        return;
    }
    record.material = shared;
    record.shader = shader;
    record.pass = shader->GetRuntimeShader()->GetActiveSubShader().GetPass(record.passIndex);

    // 3. The texture and its depth.
    GfxDevice& device = GetGfxDevice();
    RenderTexture* currentTarget = MotionRenderTexture(camera.GetCurrentTargetTexture());
    // The texture needs its own depth when there is no target texture to borrow from or when the
    // target is multisampled: an anti-aliasing value of 1 shares the target's depth, 4 does not.
    // The same flag picks the depth code, the depth surface and the camera pass below, and these
    // have to agree.
    const bool ownDepth = currentTarget == nullptr || currentTarget->GetAntiAliasing() >= 2;
    RenderManager* manager = GetRenderManager();
    CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
    RenderTexture* texture = nullptr;
    if (stack != nullptr)
        texture = MotionRenderTexture(GetTemporaryBuiltinRenderTexture(*stack, kMotionVectorsBuiltinTexture, -1, -1,
                                                                       ownDepth ? kMotionDepthCodeOwn : kMotionDepthCodeNone,
                                                                       kMotionVectorsTextureFormat, 0, kMotionReadWriteLinear, 0, 1));
    if (texture == nullptr || (!texture->IsCreated() && !texture->Create()))
    {
        // No stack temporary (no camera stack is rendering, or the pool has none): nothing is drawn.
        shared->Release();
        return;
    }
    RenderSurfaceBase* targetColor = nullptr;
    RenderSurfaceBase* targetDepth = nullptr;
    MotionCameraTargetSurfaces(camera, targetColor, targetDepth);
    RenderSurfaceBase* depth = nullptr;
    // Explicit target buffers take priority over the other two choices. The surface chosen here is
    // used again when explicit targets are restored at the end.
    if (camera.HasExplicitTargetBuffers())
        depth = camera.GetTargetDepthBuffer();
    else if (ownDepth)
        depth = texture->GetDepthSurface();
    else
        depth = targetDepth;
    RenderSurfaceBase* color = texture->GetColorSurface();
    RenderTexture* textures[1] = {texture};
    (void)RenderTexture::SetRenderTargetSurfaces(1, &color, depth, textures, 0, -1, 0, 0);

    // 4. The camera's own motion over the whole screen.
    ShaderPassContext& passContext = GetRenderLoopPassContext();
    const bool singlePassStereo = device.GetSinglePassStereoMode() != 0;
    const MotionVectorRenderLoop::PropertyIDs ids = MotionPropertyIDs();
    {
        // The full-screen projection is confined to this block, so the object draws that follow do
        // not run with it.
        DeviceViewProjectionMatricesState savedMatrices(device);
        // The depth range starts at 0 and ends at the far distance, so the quad, placed at the
        // near distance, falls inside it.
        LoadFullScreenOrthoMatrix(device, 0.0f, camera.GetProjectionFar());
        device.SetWorldMatrix(Matrix4x4f::identity);
        // The matrices go onto the material before SetPass, which applies the material's values
        // for the quad.
        if (singlePassStereo)
        {
            material->SetMatrixArray(ids.stereoPreviousVP, record.stereoPreviousVP, 2);
            material->SetMatrixArray(ids.stereoNonJitteredVP, record.stereoNonJitteredVP, 2);
        }
        else
        {
            material->SetMatrixFromScript(ids.previousVP, record.previousVP);
            material->SetMatrixFromScript(ids.nonJitteredVP, record.nonJitteredVP);
        }
        (void)material->SetPass(ownDepth ? kMotionCameraPassOwnDepth : kMotionCameraPassSharedDepth, passContext, shader->GetActiveSubShaderIndex());
        const float nearDistance = camera.GetProjectionNear();
        if (singlePassStereo)
        {
            // One quad per eye, each drawn into its own eye.
            const int activeEye = device.GetStereoActiveEye();
            device.SuspendSinglePassStereo();
            for (int eye = 0; eye < 2; ++eye)
            {
                device.SetStereoActiveEye(1 << eye);
                DrawMotionFullScreenQuad(device, camera, nearDistance);
            }
            device.SetStereoActiveEye(activeEye);
            device.ResumeSinglePassStereo();
        }
        else
            DrawMotionFullScreenQuad(device, camera, nearDistance);
    }

    // 5 and 6. The objects that move by themselves, redrawn in render jobs.
    MotionVectorRenderLoop* loop = new MotionVectorRenderLoop(context, shared);
    // The loop now holds its own reference, so this one can go. The default draws copy the plain
    // pointer from the record and depend on the loop's reference until the jobs end.
    shared->Release();
    // The jobs may still be running after this function returns, so they read a copy and not the
    // context's list.
    loop->opaque = context.opaque;
    loop->singlePassStereo = singlePassStereo;
    loop->depthBias = MotionBuildAllowsDynamicBatching() ? -0.001f : 0.0f;
    loop->ids = ids;
    // The list must be complete before scheduling, because the number of jobs and their ranges are
    // computed from its size.
    BuildMotionVectorDraws(*loop, record);
    ScheduleMotionVectorJobs(*loop, device, passContext);
    // The fence is dropped without waiting for it; the render jobs have already been given it as
    // their dependency.
    ClearFenceWithoutSync(loop->sortFence);
    // Gives up the creator's reference. The loop may be destroyed from here on, so it must not be
    // used again below.
    device.ReleaseAsyncCommandArg(loop);

    // 7. The camera's target again.
    if (camera.HasExplicitTargetBuffers())
    {
        RenderSurfaceBase* restoreColor = device.GetBackBufferColorSurface();
        // A camera with a target texture gets its first explicit colour buffer back, or the
        // texture's own colour surface when that buffer is missing. Without a target texture the
        // back buffer's colour is bound again.
        if (camera.GetCurrentTargetTexture() != 0)
            restoreColor = camera.GetTargetColorCount() > 0 && camera.GetTargetColorBuffer(0) != nullptr ? camera.GetTargetColorBuffer(0) : targetColor;
        RenderTexture* restoreTextures[1] = {currentTarget};
        (void)RenderTexture::SetRenderTargetSurfaces(1, &restoreColor, depth, restoreTextures, 0, -1, 0, 0);
    }
    else
    {
        const CameraServices& services = GetCameraServices();
        // The service takes the target's instance id, where 0 means no texture; the direct call in
        // the other branch takes the texture pointer already looked up.
        if (services.setActiveRenderTexture != nullptr)
            services.setActiveRenderTexture(camera.GetCurrentTargetTexture());
        else
            (void)RenderTexture::SetActive(currentTarget, 0, -1, 0, 0);
    }

    // 8. What later passes and image effects read.
    passContext.properties.SetTexture(ShaderTexturePropertyNames(ShaderPropertyNameToID(kMotionTextureName)),
                                      ResolveMaterialTexture(texture->GetInstanceID()));

    // 9. This frame's view-projection is the one the next frame compares against.
    StoreCameraMotionMatrices(camera, record);
}

// Only the id is forgotten and the material object is not destroyed here. With the id at 0, the
// next pass asks the settings for a material again.
void CleanupMotionVectors() { s_MotionVectorsMaterial = 0; }
