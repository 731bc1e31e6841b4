/*
 * Implements the platform-independent half of a graphics device: it checks arguments, records
 * matrices, render state, statistics and render passes, and leaves the platform work to hooks.
 * Matrix and depth-bias setters store their values and mark them dirty, so derived products and
 * device state can follow later. A render pass runs through BeginRenderPass, NextSubPass and
 * EndRenderPass in that order, sharing a stored setup and a current subpass index. Render surfaces
 * are allocated here, filled in by the platform and freed here again. Device resources go in
 * ReleaseDeviceResources, before the base destructor tears down the shared containers.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "Runtime/GfxDevice/DynamicScaleManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevicePrivate.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Threads/Mutex.h"

void BuiltinShaderParamValues::SetDefaults()
{
    // Clears the whole block first, because the loops below set just a few entries. The raw fill
    // relies on the type holding plain data.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    // Relies on the eight light-position indices being consecutive enum values.
    for (int i = kShaderVecLightPosition0; i <= kShaderVecLightPosition7; ++i)
        vectors[i].x = 1.0f;
    for (BuiltinTextureEntry& texture : textures)
    {
        // Copied as raw words because a zero fill is not enough: words 2 and 5 must be 1 and -1.
        const int32_t words[6] = {0, 0, 1, 0, 0, -1};
        std::memcpy(texture.words, words, sizeof(words));
    }
    dirty = false;
}

void DeviceRenderState::SetDefaults()
{
    insideFrame = false;
    // SetRenderTargets overwrites the face, mip level and depth slice with those of the accepted
    // setup.
    activeCubeFace = -1;
    activeMipLevel = 0;
    activeDepthSlice = 0;
    currentStereoEye = 0;
    singlePassStereoMode = 0;
    // 3 sets bits 1 and 2, the same two eye bits that IsStereoEyeSelected tests, so both eyes
    // start active.
    stereoActiveEyeMask = 3;
    invertProjection = false;
    userBackface = false;
    // -1 means that no cull mode is forced; InvalidateState returns to the same value.
    forceCullMode = -1;
    globalDepthBias = 0.0f;
    globalSlopeDepthBias = 0.0f;
    for (int& word : reserved)
        word = 0;
    // Starts dirty so that the defaults are not mistaken for state the device already has.
    renderStateDirty = true;
}

// Drops one reference and returns true when it was the last and the object is gone; the caller
// must not touch the pointer after that. The object has to come from plain new, since it deletes
// itself.
bool GfxDeviceAsyncCommandArg::Release()
{
    // Acquire-release ordering makes the writes of the other holders, done before they let go,
    // visible to the thread that deletes the object.
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) != 0)
        return false;
    delete this;
    return true;
}

// A counter added to the record must also be copied (and so reset) by CopyDrawCounters.
static_assert(sizeof(GfxDeviceStats) == 248, "copy the new counter in CopyDrawCounters, then update this size");

namespace
{
    // Copies the counters but not renderTime, workerRenderTime or the timing fields; a caller that
    // wants the times copies them itself.
    void CopyDrawCounters(GfxDeviceStats& to, const GfxDeviceStats& from)
    {
        to.state = from.state;
        to.setPassCalls = from.setPassCalls;
        to.drawCalls = from.drawCalls;
        to.batches = from.batches;
        to.triangles = from.triangles;
        to.vertices = from.vertices;
        to.dynamicBatchedDrawCalls = from.dynamicBatchedDrawCalls;
        to.instancedBatchedDrawCalls = from.instancedBatchedDrawCalls;
        to.grabs = from.grabs;
        to.shadowCasters = from.shadowCasters;
        to.dynamicBatches = from.dynamicBatches;
        to.dynamicBatchedMeshes = from.dynamicBatchedMeshes;
        to.dynamicBatchedPrimitives = from.dynamicBatchedPrimitives;
        to.dynamicBatchedVertices = from.dynamicBatchedVertices;
        to.dynamicBatchingTime = from.dynamicBatchingTime;
        to.vertexUploadBytes = from.vertexUploadBytes;
        to.indexUploadBytes = from.indexUploadBytes;
        to.dynamicVertexUploadBytes = from.dynamicVertexUploadBytes;
        to.vertexUploads = from.vertexUploads;
        to.indexUploads = from.indexUploads;
        to.dynamicVertexUploads = from.dynamicVertexUploads;
        std::memcpy(to.furtherCounters, from.furtherCounters, sizeof(to.furtherCounters));
    }
}

void GfxDeviceStats::ResetCounters()
{
    // Resetting means copying from a fresh record, so a reset covers exactly the fields that a
    // copy does. The render times and a running measurement survive it.
    GfxDeviceStats fresh;
    // Must come before the copy, which overwrites state as a whole and would lose the kept word.
    fresh.state.keptWord = state.keptWord;
    CopyDrawCounters(*this, fresh);
}

// Leaves workerRenderTime and the named draw counters as they are.
void GfxDeviceStats::ResetFurtherCountersAndRenderTime()
{
    std::memset(furtherCounters, 0, sizeof(furtherCounters));
    renderTime = 0.0f;
}

void GfxDeviceStats::CopyCountersAndTimesFrom(const GfxDeviceStats& other)
{
    CopyDrawCounters(*this, other);
    renderTime = other.renderTime;
    workerRenderTime = other.workerRenderTime;
}

void GfxDeviceStats::CopyCountersFrom(const GfxDeviceStats& other) { CopyDrawCounters(*this, other); }

// Opens a measurement that EndTiming closes; a second call before that restarts it from the
// current time.
void GfxDeviceStats::BeginTiming()
{
    timingActive = true;
    frameStartTime = GetPlayerLoopTimeSinceStartup();
}

// Adds the time since BeginTiming to one of two totals, chosen by worker. The totals accumulate:
// intervals of 2 and 3 units leave 5, until something resets or overwrites them.
void GfxDeviceStats::EndTiming(bool worker)
{
    timingActive = false;
    const float elapsed = float(GetPlayerLoopTimeSinceStartup() - frameStartTime);
    (worker ? workerRenderTime : renderTime) += elapsed;
}

// The numbered steps depend on their order: step 6 reserves the job table inside the containers
// that step 3 creates. A derived device is not constructed yet, so nothing here may count on its
// overrides.
GfxDevice::GfxDevice(MemLabelId label) : m_MemoryLabel(label)
{
    // 1, 2: the stereo object is a member; the built-in values.
    m_BuiltinParamValues.SetDefaults();
    m_WorldMatrix.SetZero();
    m_ProjectionMatrix.SetZero();
    m_WorldViewMatrix.SetZero();

    // 3: statistics (fresh records), render-pass records and the shared containers.
    m_Containers = VELTO_NEW(SharedContainers, label, label);

    // 4: the framebuffer-fetch inputs.
    for (int& id : m_FramebufferFetchInputIDs)
        id = -1;
    // The first eight slots get the ids of _VeltoFBInput0 to _VeltoFBInput7. NextSubPassImpl
    // publishes the k-th input attachment of a subpass under slot k, so the order of the slots
    // matters.
    for (int i = 0; i < 8; ++i)
    {
        char name[] = "_VeltoFBInput0";
        // sizeof(name) is 15 with the terminator, so this is index 13, the digit. For i = 3 the
        // name becomes _VeltoFBInput3. A single character is replaced, so the scheme ends at 9.
        name[sizeof(name) - 2] = (char)('0' + i);
        m_FramebufferFetchInputIDs[i] = ShaderPropertyNameToID(name);
    }

    // 5: the render-state block.
    m_State.SetDefaults();

    // 6: the immediate-mode context.
    m_ImmediateContext = VELTO_NEW(ImmediateModeContext, label);
    ImmediateModeContext& immediate = *m_ImmediateContext;
    immediate.channelMask = 0;
    immediate.writePointer = nullptr;
    immediate.chunk = DynamicVBOChunkHandle();
    std::memset(&immediate.current, 0, sizeof(immediate.current));
    immediate.ResetCurrentVertex();
    // Copied after ResetCurrentVertex, so the saved vertex starts with the same default values as
    // the current one.
    immediate.savedStrip = immediate.current;
    immediate.primitiveType = kPrimitiveTriangles;
    immediate.vertexCount = 0;
    immediate.skipPassCheck = false;
    m_Containers->geometryJobs.reserve(kGeometryJobTableReserve);

    // 7: the device buffer list, empty and circular.
    m_BufferList = static_cast<BufferListHead*>(VELTO_MALLOC(label, sizeof(BufferListHead)));
    // An empty list is a head that points to itself, so linking and unlinking need no null checks
    // at the ends.
    m_BufferList->previous = m_BufferList;
    m_BufferList->next = m_BufferList;

    // 8: the stereo object belongs to this device, mode 0, without a device implementation yet.
    m_Stereo.Bind(nullptr, this);
}

GfxDevice::~GfxDevice()
{
    // Comes first because the job table lives in the containers deleted at the end, and running
    // jobs may still write to their memory.
    EndAllGeometryJobs();
    DestroyDynamicBatchContext();
    // The real device's destructor released the dynamic VBO (ReleaseDeviceResources).
    m_DynamicVBO = nullptr;

    // Takes the head out of the ring before it is freed. With an empty ring both writes land in
    // the head itself; otherwise the remaining entries are joined to each other and do not point
    // at freed memory.
    m_BufferList->previous->next = m_BufferList->next;
    m_BufferList->next->previous = m_BufferList->previous;
    VELTO_FREE(m_MemoryLabel, m_BufferList);
    m_BufferList = nullptr;

    // Null here when ReleaseDeviceResources has already deleted the context.
    if (m_ImmediateContext != nullptr)
    {
        VELTO_DELETE(m_ImmediateContext, m_MemoryLabel);
        m_ImmediateContext = nullptr;
    }

    // In reverse of their creation: load/store list, render-pass map, scratch, attachments,
    // subpasses, fences, handles, then the job table with its mutex.
    SharedContainers* containers = m_Containers;
    containers->subpassLoadStore.clear();
    containers->renderPassMap.clear();
    containers->parameterScratch.clear();
    containers->renderPass = RenderPassSetup();
    containers->pendingFences.clear();
    containers->freeGeometryJobHandles.clear();
    VELTO_DELETE(containers, m_MemoryLabel);
    m_Containers = nullptr;
}

// Forwards to a registered service; when none is registered the call does nothing.
void GfxDevice::AsyncUploadProcess(int timeSliceMs, int bufferSizeMB, int stopTextureID)
{
    if (GetGfxDeviceServices().asyncUploadProcess != nullptr)
        GetGfxDeviceServices().asyncUploadProcess(*this, timeSliceMs, bufferSizeMB, stopTextureID);
}

void GfxDevice::AsyncUploadSync(uint32_t textureID, void* command, uint64_t version, int bufferSizeMB)
{
    if (GetGfxDeviceServices().asyncUploadSync != nullptr)
        GetGfxDeviceServices().asyncUploadSync(*this, textureID, command, version, bufferSizeMB);
}

void GfxDevice::ReleaseDeviceResources()
{
    // Jobs still writing into device buffers end first; the dynamic VBO's buffers go back through
    // this device, so it goes while the device is whole.
    EndAllGeometryJobs();
    ReleaseDynamicVBO();
    // Pointers are cleared after deletion here, so the base destructor's own check, or a second
    // call, finds nothing left to delete.
    if (m_ImmediateContext != nullptr)
    {
        VELTO_DELETE(m_ImmediateContext, m_MemoryLabel);
        m_ImmediateContext = nullptr;
    }
    for (GfxBuffer*& buffer : m_DefaultChannelBuffers)
    {
        if (buffer != nullptr)
            DeleteBuffer(buffer);
        buffer = nullptr;
    }
    if (m_QuadIndexBuffer16 != nullptr)
        DeleteBuffer(m_QuadIndexBuffer16);
    m_QuadIndexBuffer16 = nullptr;
    if (m_QuadIndexBuffer32 != nullptr)
        DeleteBuffer(m_QuadIndexBuffer32);
    m_QuadIndexBuffer32 = nullptr;
    // The count describes the 32-bit quad index buffer just deleted, so it has to go back to zero
    // with it.
    m_QuadCount32 = 0;
}

// ---- Validating entry points -------------------------------------------------------------------

void GfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    // The checks come before any change, so a refused setup leaves the previous targets and the
    // recorded state as they were.
    if (setup.colorCount < 0 || setup.colorCount > kMaxColorRenderTargets)
    {
        ErrorString("SetRenderTargets: Color surface count out of range");
        return;
    }
    for (int i = 0; i < setup.colorCount; ++i)
    {
        // A null colour slot is accepted; just the surfaces that are present have their kind
        // checked.
        if (setup.color[i] != nullptr && setup.color[i]->isColor == 0)
        {
            ErrorString("SetRenderTargets: Cannot set a depth surface as a color render target");
            return;
        }
    }
    if (setup.depth != nullptr && setup.depth->isColor != 0)
    {
        ErrorString("SetRenderTargets: Cannot set a color surface as a depth render target");
        return;
    }
    // Recorded before the platform call, so SetRenderTargetsImpl already sees the new face, mip
    // level and slice in m_State.
    m_State.activeCubeFace = setup.cubemapFace;
    m_State.activeMipLevel = setup.mipLevel;
    m_State.activeDepthSlice = setup.depthSlice;
    m_State.renderStateDirty = true;
    SetRenderTargetsImpl(setup);
}

// Checks in two rounds: first the counts and indices, then the surfaces they name. A setup that
// fails is logged and dropped before the stored pass or the subpass index changes.
void GfxDevice::BeginRenderPass(const RenderPassSetup& setup)
{
    if (setup.attachments.empty())
    {
        ErrorString("BeginRenderPass: No attachments specified");
        return;
    }
    if (setup.subpasses.empty())
    {
        ErrorString("BeginRenderPass: No subpasses specified");
        return;
    }
    // Indices must name attachments, and a subpass writes at most eight colours: a setup that breaks
    // these is refused before anything reads through its indices.
    const int attachmentCount = (int)setup.attachments.size();
    // -1 stands for a pass without depth; valid indices run from 0 to attachmentCount - 1.
    if (setup.depthAttachment < -1 || setup.depthAttachment >= attachmentCount)
    {
        ErrorString("BeginRenderPass: Depth attachment index out of range");
        return;
    }
    for (const RenderPassSubpass& subpass : setup.subpasses)
    {
        if (subpass.colorAttachments.size() > (size_t)kMaxColorRenderTargets || subpass.inputAttachments.size() > (size_t)kMaxColorRenderTargets)
        {
            ErrorString("BeginRenderPass: Too many attachments in a subpass");
            return;
        }
        for (const std::vector<int>* indices : {&subpass.colorAttachments, &subpass.inputAttachments})
        {
            for (int index : *indices)
            {
                if (index < 0 || index >= attachmentCount)
                {
                    ErrorString("BeginRenderPass: Subpass attachment index out of range");
                    return;
                }
            }
        }
    }

    int referenceWidth = 0, referenceHeight = 0, referenceSamples = 0;
    for (int i = 0; i < attachmentCount; ++i)
    {
        const RenderSurfaceBase* surface = setup.attachments[i].surface;
        if (surface == nullptr)
        {
            ErrorString("BeginRenderPass: Attachment surface == NULL");
            return;
        }
        // The reference comes from the first attachment with a real size. With sizes 0x0, 1280x720
        // and 640x360, the second replaces the empty reference and the third is then reported as a
        // mismatch.
        if (i == 0 || referenceWidth == 0 || referenceHeight == 0)
        {
            referenceWidth = surface->width;
            referenceHeight = surface->height;
            referenceSamples = surface->samples;
        }
        // An attachment without a size is compared neither by resolution nor by sample count.
        if (surface->width == 0 || surface->height == 0)
            continue;
        if (surface->width != referenceWidth || surface->height != referenceHeight)
        {
            ErrorStringFormat("BeginRenderPass: Attachment resolutions must match: (%dx%d) vs (%dx%d) in attachment %d", referenceWidth, referenceHeight, surface->width,
                              surface->height, i);
            return;
        }
        if (surface->samples != referenceSamples)
        {
            ErrorString("BeginRenderPass: Attachment AA sample counts must match");
            return;
        }
    }
    // The surface can be read without a null test because the loop above has refused setups with a
    // missing surface.
    if (setup.depthAttachment >= 0 && setup.attachments[setup.depthAttachment].surface->isColor != 0)
    {
        ErrorString("BeginRenderPass: Cannot use color surface as depth attachment");
        return;
    }
    for (const RenderPassSubpass& subpass : setup.subpasses)
    {
        for (int index : subpass.colorAttachments)
        {
            if (setup.attachments[index].surface->isColor == 0)
            {
                ErrorString("BeginRenderPass: Cannot use depth surface as color attachment");
                return;
            }
        }
    }

    RenderPassSetup& current = m_Containers->renderPass;
    // The caller may pass the stored record itself, which GetCurrentRenderPass hands out; there is
    // nothing to copy then.
    if (&setup != &current)
        current = setup;
    m_DepthAttachmentIndex = current.depthAttachment;
    // Must be set before the Impl call, because NextSubPassImpl uses it as the index of the
    // subpass to bind.
    m_CurrentSubpass = 0;
    BeginRenderPassImpl(current);
}

void GfxDevice::NextSubPass()
{
    // A negative index means that no pass is open. In a pass with two subpasses, one call moves
    // from 0 to 1 and binds it; the next call is refused.
    if (m_CurrentSubpass < 0)
    {
        ErrorString("NextSubPass: Not inside a renderpass");
        return;
    }
    ++m_CurrentSubpass;
    if (m_CurrentSubpass >= (int)m_Containers->renderPass.subpasses.size())
    {
        ErrorString("NextSubPass: Already at the last subpass");
        return;
    }
    NextSubPassImpl();
}

void GfxDevice::EndRenderPass()
{
    if (m_CurrentSubpass < 0)
    {
        ErrorString("EndRenderPass: Not inside a renderpass");
        return;
    }
    // The platform step runs while the pass still counts as open, and the index is set back to -1
    // once it returns.
    EndRenderPassImpl();
    m_CurrentSubpass = -1;
}

// The reference points at the stored record. It keeps the last setup after EndRenderPass, and the
// next accepted BeginRenderPass overwrites it.
const RenderPassSetup& GfxDevice::GetCurrentRenderPass() const { return m_Containers->renderPass; }

namespace
{
    // The range of subpasses that write an attachment and whether some subpass reads it as input;
    // from this the per-subpass load and store actions are derived.
    struct AttachmentUsage
    {
        // A start value above real subpass indices, so std::min replaces it at the first write. An
        // attachment that is not written keeps it and matches no subpass.
        int firstWrite = 134217727;
        int lastWrite = 0;
        bool readAsInput = false;
    };

    // Lets load actions 1 and 2 through just in the first subpass that writes the attachment. With
    // action 1 and writes in subpasses 1 and 2, the results are 1 and then 0; a repeat in subpass
    // 2 would clear what subpass 1 had drawn.
    int SubpassLoadAction(int load, const AttachmentUsage& usage, int subpass)
    {
        if (load == 1 || load == 2)
            return subpass == usage.firstWrite ? load : 0;
        return 0;
    }

    // Lets store action 3 through just in the last writing subpass, and not at all when the
    // attachment is read as input. Other actions become 0 here; the resolving ones, 1 and 2, are
    // handled by EndRenderPassImpl when the pass ends.
    int SubpassStoreAction(int store, const AttachmentUsage& usage, int subpass)
    {
        if (store == 3)
            return subpass == usage.lastWrite && !usage.readAsInput ? 3 : 0;
        return 0;
    }
}

// Turns the actions given for the whole pass into one record per subpass, then binds the first
// subpass. It relies on the index checks of BeginRenderPass, since it indexes the usage list
// directly.
void GfxDevice::BeginRenderPassImpl(const RenderPassSetup& setup)
{
    const int subpassCount = (int)setup.subpasses.size();
    std::vector<AttachmentUsage> usage(setup.attachments.size());
    if (setup.depthAttachment >= 0)
    {
        // Depth is bound in every subpass of the pass, so its range runs from the first to the
        // last; with three subpasses that is 0 to 2.
        usage[setup.depthAttachment].firstWrite = 0;
        usage[setup.depthAttachment].lastWrite = subpassCount - 1;
    }
    for (int i = 0; i < subpassCount; ++i)
    {
        // Inputs must be collected over the whole pass before the records are built, because a
        // read in one subpass changes the store action in another.
        for (int index : setup.subpasses[i].inputAttachments)
            usage[index].readAsInput = true;
        for (int index : setup.subpasses[i].colorAttachments)
        {
            usage[index].firstWrite = std::min(usage[index].firstWrite, i);
            usage[index].lastWrite = std::max(usage[index].lastWrite, i);
        }
    }

    std::vector<SharedContainers::SubpassLoadStore>& records = m_Containers->subpassLoadStore;
    // Replaces the records of the previous pass, so none of its actions remain.
    records.assign(subpassCount, SharedContainers::SubpassLoadStore());
    for (int i = 0; i < subpassCount; ++i)
    {
        SharedContainers::SubpassLoadStore& record = records[i];
        // Entries are added in the order of the subpass's colour list, so NextSubPassImpl can use
        // the same j for the attachment and for its actions.
        for (int index : setup.subpasses[i].colorAttachments)
        {
            const RenderPassAttachment& attachment = setup.attachments[index];
            record.colorLoad.push_back(SubpassLoadAction(attachment.loadAction, usage[index], i));
            record.colorStore.push_back(SubpassStoreAction(attachment.storeAction, usage[index], i));
        }
        if (setup.depthAttachment >= 0)
        {
            const RenderPassAttachment& depth = setup.attachments[setup.depthAttachment];
            record.depthLoad = SubpassLoadAction(depth.loadAction, usage[setup.depthAttachment], i);
            record.depthStore = SubpassStoreAction(depth.storeAction, usage[setup.depthAttachment], i);
        }
    }
    NextSubPassImpl();
}

// Binds the targets of the current subpass, clears what starts there and publishes the input
// attachments. BeginRenderPassImpl uses it for subpass 0 too, so there is one path for all
// subpasses.
void GfxDevice::NextSubPassImpl()
{
    const RenderPassSetup& pass = m_Containers->renderPass;
    const int current = m_CurrentSubpass;
    // Does nothing when the index lies outside the pass or when no load/store record exists for
    // it.
    if (current < 0 || current >= (int)pass.subpasses.size() || current >= (int)m_Containers->subpassLoadStore.size())
        return;
    const RenderPassSubpass& subpass = pass.subpasses[current];
    const SharedContainers::SubpassLoadStore& record = m_Containers->subpassLoadStore[current];

    RenderTargetSetup targets;
    targets.colorCount = (int)subpass.colorAttachments.size();
    targets.flags = 0x20;
    float clearColor[4] = {0, 0, 0, 0};
    float clearDepth = 1.0f;
    uint32_t clearStencil = 0;
    int clearFlags = 0;
    for (int j = 0; j < targets.colorCount; ++j)
    {
        const RenderPassAttachment& attachment = pass.attachments[subpass.colorAttachments[j]];
        targets.color[j] = attachment.surface;
        targets.colorLoadAction[j] = (uint8_t)record.colorLoad[j];
        targets.colorStoreAction[j] = (uint8_t)record.colorStore[j];
        // Load action 1 is the one that asks for a clear. SubpassLoadAction has already limited it
        // to the attachment's first write, so later subpasses skip this branch.
        if (record.colorLoad[j] == 1)
        {
            std::memcpy(clearColor, attachment.clearColor, sizeof(clearColor));
            clearFlags |= 1;
        }
    }
    // The mip level, face and slice of the first colour attachment are used for the whole setup. A
    // subpass without colour keeps the defaults of RenderTargetSetup.
    if (targets.colorCount > 0)
    {
        const RenderPassAttachment& first = pass.attachments[subpass.colorAttachments[0]];
        targets.mipLevel = first.MipLevel();
        targets.cubemapFace = first.CubeFace();
        targets.depthSlice = first.DepthSlice();
    }
    if (pass.depthAttachment >= 0)
    {
        const RenderPassAttachment& depth = pass.attachments[pass.depthAttachment];
        targets.depth = depth.surface;
        targets.depthLoadAction = (uint8_t)record.depthLoad;
        targets.depthStoreAction = (uint8_t)record.depthStore;
        if (record.depthLoad == 1)
        {
            // For a depth attachment the clear value is kept in the first component of clearColor.
            clearDepth = depth.clearColor[0];
            clearStencil = depth.clearStencil;
            clearFlags |= 6;
        }
        if (subpass.flags != 0)
            targets.flags |= 0x40;
    }
    // Goes through the checking entry point, so m_State records the new targets as well. It must
    // come before Clear, which works on the targets that are bound.
    SetRenderTargets(targets);
    if (clearFlags != 0)
        Clear(clearFlags, clearColor, clearDepth, clearStencil);

    // The service is optional; without it the targets are still bound, but no input textures are
    // published.
    void (*setGlobalTexture)(int, int32_t) = GetGfxDeviceServices().setGlobalTextureByID;
    for (size_t k = 0; k < subpass.inputAttachments.size(); ++k)
    {
        // The k-th input of the subpass is published under the k-th input name, whatever its index
        // among the pass attachments. BeginRenderPass has limited the number of inputs to
        // kMaxColorRenderTargets.
        const RenderSurfaceBase* surface = pass.attachments[subpass.inputAttachments[k]].surface;
        if (setGlobalTexture != nullptr)
            setGlobalTexture(m_FramebufferFetchInputIDs[k], (int32_t)surface->textureID.id);
    }
}

void GfxDevice::EndRenderPassImpl()
{
    for (const RenderPassAttachment& attachment : m_Containers->renderPass.attachments)
    {
        // Store actions 1 and 2 are the ones that resolve. They wait until the end of the pass,
        // when the last subpass has written its samples.
        if (attachment.storeAction != 1 && attachment.storeAction != 2)
            continue;
        RenderSurfaceBase* surface = attachment.surface;
        // A missing resolve target, or a surface with one sample, is logged and skipped; the
        // remaining attachments are still resolved.
        if (surface == nullptr || surface->resolveSurface == nullptr)
        {
            ErrorString("Error: Attempting to resolve render surface with no resolve target specified.");
            continue;
        }
        if (surface->samples <= 1)
        {
            ErrorString("Error: Attempting to resolve a render surface that isn't antialiased.");
            continue;
        }
        if (surface->isColor != 0)
            ResolveColorSurface(surface, surface->resolveSurface);
        else
            ResolveDepthIntoTexture(surface, surface->resolveSurface);
    }
}

// ---- Lifetime and state ------------------------------------------------------------------------

void GfxDevice::InvalidateState()
{
    // Forgets the backface and forced-cull choices and marks the state dirty, so what the device
    // was last given is no longer relied on.
    m_State.userBackface = false;
    m_State.forceCullMode = -1;
    m_State.renderStateDirty = true;
    // The context is null once ReleaseDeviceResources has run.
    if (m_ImmediateContext != nullptr)
        m_ImmediateContext->ResetCurrentVertex();
}

void GfxDevice::OverrideCapsFlag(int value) { GetGraphicsCaps().overrideFlag = value; }

void GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    // The early return is needed because the negation below is a toggle: a second call with the
    // same value would turn the projection back while the flag still said it was inverted.
    if (invert == m_State.invertProjection)
        return;
    m_State.invertProjection = invert;
    m_State.renderStateDirty = true;
    m_BuiltinParamValues.vectors[kShaderVecProjectionParams].x = invert ? -1.0f : 1.0f;
    Matrix4x4f& projection = m_BuiltinParamValues.matrices[kShaderMatProj];
    projection[5] = -projection[5];
    projection[13] = -projection[13];
    m_MatrixChangeFlags |= 2;
    m_BuiltinParamValues.dirty = true;
    // The view-projection product was built from the old projection, so it is rebuilt at once.
    UpdateViewProjectionMatrix();
}

// ---- Transforms --------------------------------------------------------------------------------

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    SetWorldMatrix(matrix);
    // Bit 2 of the type selects the backface mode: types 4 to 7 switch it on, types 0 to 3 switch
    // it off.
    SetBackfaceMode(((transformType >> 2) & 1) != 0);
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    // The product with the view is not computed here; GetWorldViewMatrix does that when it is next
    // asked for.
    m_WorldViewDirty = true;
}

void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_WorldViewDirty = true;
    BuiltinShaderParamValues& values = m_BuiltinParamValues;
    values.dirty = true;
    values.matrices[kShaderMatView] = matrix;
    // Uses an inverse for affine matrices, so the view must not contain a projective part.
    InvertAffineMatrix4x4(matrix, values.matrices[kShaderMatInvView]);
    // Setting the view resets the world matrix to identity. Callers must set the world matrix
    // after the view, or it is lost.
    m_WorldMatrix.SetIdentity();
    MultiplyMatrices4x4(&values.matrices[kShaderMatProj], &matrix, &values.matrices[kShaderMatViewProj]);
    m_MatrixChangeFlags |= 1;
    // In stereo both eyes receive the same view, stored as kind 1. Different matrices per eye have
    // to be set after this call, since it overwrites them.
    if (m_Stereo.mode != 0 || m_Stereo.GetMirrorFlag())
    {
        SetStereoMatrix(0, 1, matrix);
        SetStereoMatrix(1, 1, matrix);
    }
}

// Keeps two forms: the built-in value is converted to the device's clip space, while
// m_ProjectionMatrix stays as the caller gave it. The view-projection product is not rebuilt here;
// UpdateViewProjectionMatrix or the next SetViewMatrix does that.
void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    BuiltinShaderParamValues& values = m_BuiltinParamValues;
    values.dirty = true;
    values.matrices[kShaderMatProj] = matrix;
    // The conversion is asked of the real device when there is one, because this object may be
    // another device standing in front of it.
    GfxDevice* real = GetRealGfxDevicePointer();
    (real != nullptr ? real : this)->CalculateDeviceProjectionMatrix(values.matrices[kShaderMatProj], GetGraphicsCaps().usesOpenGLDepthRange, m_State.invertProjection);
    m_ProjectionMatrix = matrix;
    m_MatrixChangeFlags |= 2;
    // The eyes get the matrix as the caller gave it, without the device conversion, stored as kind
    // 0.
    if (m_Stereo.mode != 0 || m_Stereo.GetMirrorFlag())
    {
        SetStereoMatrix(0, 0, matrix);
        SetStereoMatrix(1, 0, matrix);
    }
}

void GfxDevice::UpdateViewProjectionMatrix()
{
    BuiltinShaderParamValues& values = m_BuiltinParamValues;
    values.dirty = true;
    MultiplyMatrices4x4(&values.matrices[kShaderMatProj], &values.matrices[kShaderMatView], &values.matrices[kShaderMatViewProj]);
}

void GfxDevice::SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix) { m_Stereo.SetStereoMatrix(eye, kind, matrix); }

Matrix4x4f GfxDevice::GetStereoMatrix(int eye, int kind) const
{
    Matrix4x4f result;
    // Zeroed first, so the result is defined even if the stereo object writes nothing to it.
    result.SetZero();
    m_Stereo.GetStereoMatrix(eye, kind, result);
    return result;
}

void GfxDevice::SetStereoViewport(int eye, const RectInt& rect) { m_Stereo.SetStereoViewport(eye, rect, false); }

void GfxDevice::SetStereoScissor(int eye, const RectInt& rect)
{
    // The stereo object takes both scissors together, so the other eye's rectangle is read back
    // and passed on unchanged. The mask keeps the index at 0 or 1.
    RectInt rects[2] = {m_Stereo.GetScissor(0), m_Stereo.GetScissor(1)};
    rects[eye & 1] = rect;
    m_Stereo.SetStereoScissor(rects);
}

void GfxDevice::SetStereoActiveEye(int eyeMask)
{
    m_State.stereoActiveEyeMask = eyeMask;
    m_State.renderStateDirty = true;
}

const Matrix4x4f& GfxDevice::GetWorldViewMatrix() const
{
    // Computed on the first read after the world or view matrix changed, then reused. Code that
    // changes either matrix must set m_WorldViewDirty, or this returns the old product.
    if (m_WorldViewDirty)
    {
        MultiplyMatrices4x4(&m_BuiltinParamValues.matrices[kShaderMatView], &m_WorldMatrix, &m_WorldViewMatrix);
        m_WorldViewDirty = false;
    }
    return m_WorldViewMatrix;
}

// Works on the matrix in place. Element 4 * c + r is row r of column c, so each loop over c
// changes one whole row.
void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesGLDepthRange, bool invertY) const
{
    const bool reversedZ = GetGraphicsCaps().usesReverseZ;
    if (usesGLDepthRange)
    {
        // With the OpenGL depth range z stays within [-1, 1], and reversing it is a plain sign
        // change. invertY has no effect on this path.
        if (reversedZ)
            for (int c = 0; c < 4; ++c)
                m[4 * c + 2] = -m[4 * c + 2];
        return;
    }
    if (invertY)
        for (int c = 0; c < 4; ++c)
            m[4 * c + 1] = -m[4 * c + 1];
    // Clip z from [-1, 1] to [0, 1] (or [1, 0] with reversed Z).
    const float scale = reversedZ ? -0.5f : 0.5f;
    // Computes z' = 0.5 * z + 0.5 * w, so z = -w gives 0 and z = w gives w. With reversed Z the
    // scale is -0.5 and the two ends swap. The w row is read but not changed.
    for (int c = 0; c < 4; ++c)
        m[4 * c + 2] = scale * m[4 * c + 2] + 0.5f * m[4 * c + 3];
}

// ---- GPU programs and buffers ------------------------------------------------------------------

GpuProgram* GfxDevice::CreateGpuProgram(int programType, const void* source, int* outResult)
{
    // The untyped source must point to a GpuProgramSource. A null request or one without params
    // creates no program; the result is then null and outResult, if given, is 0.
    const GpuProgramSource* request = static_cast<const GpuProgramSource*>(source);
    GpuProgram* program = nullptr;
    if (request != nullptr && request->params != nullptr)
        program = ::CreateGpuProgram(programType, request->data, request->size, *request->params);
    if (outResult != nullptr)
        *outResult = program != nullptr ? 1 : 0;
    return program;
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    // The label has to match the one the program was allocated with.
    if (program != nullptr)
        VELTO_DELETE(program, kMemGfxDevice);
}



void GfxDevice::ReleaseAsyncCommandArg(GfxDeviceAsyncCommandArg* argument)
{
    if (argument != nullptr)
        argument->Release();
}

VertexDeclaration* GfxDevice::GetVertexDeclarationCached(const VertexChannelsInfo& layout, int cacheIndex)
{
    // The mask picks one of four caches, so index 5 uses cache 1 and no value reaches outside the
    // array.
    return m_Containers->vertexDeclarationCaches[cacheIndex & 3].Get(*this, layout);
}

// ---- Render surfaces ---------------------------------------------------------------------------

namespace
{
    // Shared by the colour and depth entry points: fills in the common fields, lets the platform
    // create its part, then registers the surface for dynamic scaling if it takes part.
    RenderSurfaceBase* CreateRenderSurface(GfxDevice& device, bool color, TextureID id, int width, int height, int samples, int depth, int dimension, int format, int flags)
    {
        RenderSurfaceBase* surface = device.AllocRenderSurface(color);
        surface->textureID = id;
        surface->width = width;
        surface->height = height;
        surface->layers = depth;
        surface->flags = flags;
        surface->dimension = dimension;
        surface->samples = samples;
        surface->isBackBuffer = 0;
        // Set before the platform call, so that the platform sees the final load and store actions
        // when it creates the surface.
        if ((flags & kSurfaceMemoryless) != 0 && GetGraphicsCaps().hasMemorylessRenderTargets)
        {
            surface->loadAction = 2;
            surface->storeAction = 3;
        }
        const bool created = color ? device.CreateColorSurfacePlatform(surface, format) : device.CreateDepthSurfacePlatform(surface, format);
        // A failure still returns a surface, marked by this flag; callers have to test the flag,
        // not the pointer. The surface must be destroyed like a working one.
        if (!created)
            surface->flags |= kSurfaceCreateFailed;
        if (SurfaceFollowsDynamicScale(color, surface->flags))
            GetDynamicScaleManager().RegisterRenderSurface(surface);
        return surface;
    }
}

RenderSurfaceBase* GfxDevice::CreateRenderColorSurface(TextureID id, int width, int height, int samples, int depth, int dimension, int colorFormat, int flags)
{
    return CreateRenderSurface(*this, true, id, width, height, samples, depth, dimension, colorFormat, flags);
}

RenderSurfaceBase* GfxDevice::CreateRenderDepthSurface(TextureID id, int width, int height, int samples, int depth, int dimension, int depthFormat, int flags)
{
    return CreateRenderSurface(*this, false, id, width, height, samples, depth, dimension, depthFormat, flags);
}

RenderSurfaceBase* GfxDevice::CloneRenderSurface(TextureID newID, const RenderSurfaceBase& source)
{
    RenderSurfaceBase* surface = AllocRenderSurface(source.isColor != 0);
    AliasRenderSurface(surface, &source);
    // The byte copy also brought over the source's texture id. It is kept here so that the new id
    // can be tied to the same texture afterwards.
    const TextureID previous = surface->textureID;
    surface->textureID = newID;
    AliasRenderSurfaceTexture(surface, previous);
    // Registration belongs to the surface object, not to its copied fields, so the clone needs its
    // own.
    if (SurfaceFollowsDynamicScale(surface->isColor != 0, surface->flags))
        GetDynamicScaleManager().RegisterRenderSurface(surface);
    return surface;
}

// Mirrors a rectangle vertically for surfaces stored upside down and for the back buffer; others,
// and null, leave it unchanged. With height 100, y = 10 and height 20 become y = 70 and height 20.
// A rectangle that would start below 0 is cut: y = 90 and height 20 become y = 0 and height 10.
void FlipRectForSurface(const RenderSurfaceBase* surface, RectInt& rect)
{
    if (surface == nullptr || (surface->isBackBuffer == 0 && (surface->flags & kSurfaceUpsideDown) == 0))
        return;
    const int top = surface->height - rect.y;
    const int bottom = top - rect.height;
    rect.y = std::max(0, std::min(top, bottom));
    rect.height = std::max(0, std::max(top, bottom) - rect.y);
}

namespace
{
    // Integer division where a zero divisor gives 0 and -1 negates (without overflow traps).
    int SafeDivide(int a, int b)
    {
        if (b == 0)
            return 0;
        // Dividing the smallest int by -1 has no int result and can trap, so the negation is done
        // on unsigned values and wraps.
        if (b == -1)
            return (int)(0u - (uint32_t)a);
        return a / b;
    }

    // Multiplies as unsigned, since signed overflow is undefined; large sizes wrap around instead.
    int WrappingMultiply(int a, int b) { return (int)((uint32_t)a * (uint32_t)b); }
}

// Returns the largest centred rectangle with the source's aspect ratio, comparing cross products
// to avoid fractions. A 1920x1080 source in 1000x1000 gives a = 1080000 and b = 1920000, so the
// width is 1000, the height 562 and y 219. A 100x200 source in 400x400 takes the other branch:
// 200x400 at x = 100. A zero source size gives a zero extent through SafeDivide.
RectInt FitRectKeepingAspect(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight)
{
    const int a = WrappingMultiply(sourceHeight, targetWidth);
    const int b = WrappingMultiply(sourceWidth, targetHeight);
    RectInt rect;
    if (b < a)
    {
        rect.width = SafeDivide(b, sourceHeight);
        rect.height = targetHeight;
    }
    else
    {
        rect.width = targetWidth;
        rect.height = SafeDivide(a, sourceWidth);
    }
    rect.x = (int)((uint32_t)targetWidth - (uint32_t)rect.width) / 2;
    rect.y = (int)((uint32_t)targetHeight - (uint32_t)rect.height) / 2;
    return rect;
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceBase*& surface)
{
    // Back-buffer surfaces are left alone and the caller's pointer keeps its value; for other
    // surfaces it is set to null at the end.
    if (surface == nullptr || surface->isBackBuffer != 0)
        return;
    // Pending geometry jobs are finished before the surface goes away. They are waited for on the
    // global device when it exists, as it may be a different object from this one.
    if (IsGfxDeviceCreated())
        GetGfxDevice().WaitForPendingGeometryJobs();
    else
        WaitForPendingGeometryJobs();
    // Must happen before the memory is freed, or the manager would keep a pointer to a dead
    // surface. The manager is not created just to unregister.
    if (DynamicScaleManager* scale = GetDynamicScaleManagerIfCreated())
        (void)scale->UnregisterRenderSurface(surface, false);
    // The platform releases its part while the structure is still intact; the memory follows after
    // that.
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurface(surface);
    surface = nullptr;
}

// outColor must have room for as many entries as there are active colour targets, which is also
// the returned count.
int GfxDevice::GetActiveRenderSurfaces(RenderSurfaceBase** outColor, RenderSurfaceBase*& outDepth) const
{
    int count = GetActiveRenderTargetCount();
    for (int i = 0; i < count; ++i)
        outColor[i] = GetActiveRenderColorSurface(i);
    outDepth = GetActiveRenderDepthSurface();
    return count;
}

// Looks at colour slot 0 alone, so the result is 0 when that slot is empty, even if a depth
// surface is bound.
int GfxDevice::GetActiveRenderSurfaceWidth() const
{
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->width : 0;
}

int GfxDevice::GetActiveRenderSurfaceHeight() const
{
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->height : 0;
}

bool GfxDevice::IsRenderingToBackBuffer() const
{
    const RenderSurfaceBase* surface = GetActiveRenderColorSurface(0);
    return surface != nullptr && surface->isBackBuffer != 0;
}

void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
}

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool color)
{
    size_t size = RenderSurfaceStructMemorySize(color);
    // The platform's size may cover a larger derived structure, but it must not fall below the
    // base that is constructed in this memory.
    if (size < sizeof(RenderSurfaceBase))
        size = sizeof(RenderSurfaceBase);
    void* memory = VELTO_MALLOC_ALIGNED(m_MemoryLabel, size, 16);
    // The placement new below constructs just the base, so a larger platform structure relies on
    // this fill for the fields behind it.
    std::memset(memory, 0, size);
    RenderSurfaceBase* surface = new (memory) RenderSurfaceBase();
    surface->layers = 0;
    surface->dimension = 0;
    surface->samples = 1;
    surface->isColor = color ? 1 : 0;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    // Frees the memory without running a destructor, so what the platform part holds must have
    // been released before.
    if (surface != nullptr)
        VELTO_FREE(m_MemoryLabel, surface);
}

void GfxDevice::AliasRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // A raw copy whose size depends on the source's kind. The destination must have been allocated
    // for the same kind, as CloneRenderSurface does, or the copy could run past its end.
    std::memcpy(static_cast<void*>(destination), source, RenderSurfaceStructMemorySize(source->isColor != 0));
}

bool GfxDevice::IsTextureSizeSupported(int width, int height) const
{
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    return width <= maxSize && height <= maxSize;
}

// ---- Textures and compute ids ------------------------------------------------------------------

namespace
{
    // The counters belong to the process, not to a device, so ids stay distinct across devices.
    uint32_t s_LastTextureID = 0;
    uint32_t s_LastComputeBufferID = 0;
}

TextureID GfxDevice::CreateTextureID()
{
    TextureID texture;
    // The new value is returned after adding, so the first id is 1. Relaxed order is enough,
    // because the counter hands out distinct numbers and guards no other data.
    texture.id = __atomic_add_fetch(&s_LastTextureID, 1, __ATOMIC_RELAXED);
    return texture;
}

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    ComputeBufferID buffer;
    buffer.id = __atomic_add_fetch(&s_LastComputeBufferID, 1, __ATOMIC_RELAXED);
    return buffer;
}

void GfxDevice::RegisterNativeTexture(TextureID id, intptr_t nativeTexture) { (void)TextureIdMap::Update(id, (uint64_t)nativeTexture); }

void GfxDevice::UnregisterNativeTexture(TextureID id) { TextureIdMap::Remove(id); }

void GfxDevice::CreateSparseTexture(TextureID, int, int, int, int, int* outTileWidth, int* outTileHeight)
{
    // The base creates no texture and reports tiles of 1x1, so callers that divide by the tile
    // size do not divide by zero.
    if (outTileWidth != nullptr)
        *outTileWidth = 1;
    if (outTileHeight != nullptr)
        *outTileHeight = 1;
}

// ---- Frames ------------------------------------------------------------------------------------

void GfxDevice::FinishDynamicVBOFrame(uint32_t frame)
{
    // Ending a frame does not create a dynamic VBO; without one, the frame number goes to the
    // shared static function.
    if (m_DynamicVBO != nullptr)
        m_DynamicVBO->ResetFrame(frame);
    else
        DynamicVBO::StartRenderThreadFrame(frame);
}

DynamicVBO* GfxDevice::GetDynamicVBO()
{
    if (m_DynamicVBO != nullptr)
        return m_DynamicVBO;
    Mutex::AutoLock lock(GetDynamicVBOCreationMutex());
    // Tested again under the lock: another thread may have created the object while this one
    // waited, and a second creation would replace the first.
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = CreateDynamicVBO();
    return m_DynamicVBO;
}

// ---- Statistics and plug-ins -------------------------------------------------------------------

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_State.globalDepthBias = bias;
    m_State.globalSlopeDepthBias = slopeBias;
    m_State.renderStateDirty = true;
}

void GfxDevice::GetGlobalDepthBias(float& outBias, float& outSlopeBias) const
{
    outBias = m_State.globalDepthBias;
    outSlopeBias = m_State.globalSlopeDepthBias;
}

void GfxDevice::InsertCustomMarkerCallbackAndData(GfxPluginRenderEventAndData* callback, int eventID, void* data, int)
{
    if (callback != nullptr)
        callback(eventID, data);
}

void GfxDevice::InsertCustomMarkerCallback(GfxPluginRenderEventAndData* callback, void* data)
{
    InsertCustomMarkerCallbackAndData(callback, 6, data, 0);
}

void GfxDevice::IssuePluginEvent(GfxPluginRenderEvent* callback, int eventID)
{
    // The hooks around the callback run even when the callback is null, so they stay paired.
    BeforePluginRender();
    if (callback != nullptr)
        callback(eventID);
    AfterPluginRender();
}

// ---- Stereo, state copies and jobs -------------------------------------------------------------

void GfxDevice::SetSinglePassStereo(int mode)
{
    // Setting the current mode again does not reach the stereo object.
    if (mode != m_Stereo.mode)
        m_Stereo.SetMode(mode);
}

bool GfxDevice::IsStereoEyeSelected(int eye, uint32_t eyeMask, int pass) const
{
    // Outside mode 1 there is no selection and both eyes count as selected.
    if (m_Stereo.mode != 1)
        return true;
    uint32_t bit = eye == 1 ? 2u : 1u;
    // The second pass swaps the eyes: eye 0 in pass 1 tests bit 2, so a mask of 2 selects it and a
    // mask of 1 does not.
    if (pass == 1)
        bit = bit == 2u ? 1u : 2u;
    return (eyeMask & bit) != 0;
}

// Copies the built-in values, matrices and render state into the caller's record. The stereo
// object and m_MatrixChangeFlags are not part of it.
void GfxDevice::SaveState(GfxDeviceSavedState* state) const
{
    state->builtins.dirty = m_BuiltinParamValues.dirty;
    std::memcpy(static_cast<void*>(state->builtins.vectors), m_BuiltinParamValues.vectors, sizeof(m_BuiltinParamValues.vectors));
    std::memcpy(static_cast<void*>(state->builtins.matrices), m_BuiltinParamValues.matrices, sizeof(m_BuiltinParamValues.matrices));
    std::memcpy(static_cast<void*>(state->builtins.textures), m_BuiltinParamValues.textures, sizeof(m_BuiltinParamValues.textures));
    state->worldMatrix = m_WorldMatrix;
    state->projectionMatrix = m_ProjectionMatrix;
    state->worldViewMatrix = m_WorldViewMatrix;
    // The flag has to travel with the cached matrix; without it, a stale world-view product could
    // pass for a current one after the state is applied.
    state->worldViewDirty = m_WorldViewDirty;
    state->renderState = m_State;
}

void GfxDevice::ApplySavedState(const GfxDeviceSavedState* state)
{
    // The dirty flags are restored as they were saved, not forced on.
    m_BuiltinParamValues.dirty = state->builtins.dirty;
    std::memcpy(static_cast<void*>(m_BuiltinParamValues.vectors), state->builtins.vectors, sizeof(m_BuiltinParamValues.vectors));
    std::memcpy(static_cast<void*>(m_BuiltinParamValues.matrices), state->builtins.matrices, sizeof(m_BuiltinParamValues.matrices));
    std::memcpy(static_cast<void*>(m_BuiltinParamValues.textures), state->builtins.textures, sizeof(m_BuiltinParamValues.textures));
    m_WorldMatrix = state->worldMatrix;
    m_ProjectionMatrix = state->projectionMatrix;
    m_WorldViewMatrix = state->worldViewMatrix;
    m_WorldViewDirty = state->worldViewDirty;
    m_State = state->renderState;
}

void GfxDevice::CopyStateFrom(const GfxDevice& other)
{
    // About 4 KB: kept off the stack of the render worker.
    GfxDeviceSavedState* state = static_cast<GfxDeviceSavedState*>(VELTO_MALLOC(kMemTempAlloc, sizeof(GfxDeviceSavedState)));
    // The memory is raw and no constructor has run on it, so the built-in values get a defined
    // content first.
    state->builtins.SetDefaults();
    other.SaveState(state);
    ApplySavedState(state);
    VELTO_FREE(kMemTempAlloc, state);
}

// Runs the jobs one after another on the calling thread, once the given fence is done, so they are
// finished when the call returns.
void GfxDevice::ExecuteAsyncJobs(int count, GfxDeviceAsyncJobFunc* job, GfxDeviceAsyncCommandArg** arguments, void* userData, JobFence& fence)
{
    SyncFenceNoClear(fence);
    for (int i = 0; i < count; ++i)
    {
        GfxDeviceAsyncCommandArg* argument = arguments[i];
        // Set before the job runs, so the job can reach the device through its argument.
        argument->device = this;
        job(argument, userData);
        // Comes last for this argument, which is not touched again in the loop afterwards.
        argument->OnJobComplete();
    }
}

// ---- The threadable base -----------------------------------------------------------------------

void GfxThreadableDevice::SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*, const ShaderPropertySheet*)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

// Allocated under this device's label; DeleteAsyncReadbackData frees with the label of the device
// it is called on, so the two must match.
GfxAsyncReadbackData* GfxDevice::CreateAsyncReadbackData() { return VELTO_NEW(GfxAsyncReadbackData, m_MemoryLabel); }

void GfxDevice::DeleteAsyncReadbackData(GfxAsyncReadbackData* data)
{
    if (data != nullptr)
        VELTO_DELETE(data, m_MemoryLabel);
}

void GfxDevice::RequestAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequestDesc&)
{
    if (data == nullptr)
        return;
    ErrorString("This GfxDevice does not support asynchronous readback");
    // Gives the request a final state, so code that checks it can see that no data will come. A
    // null request returns before the error is logged.
    data->state = GfxAsyncReadbackData::kStateRefused;
}

void GfxDevice::SendDeviceEvent(int eventType)
{
    // Adapts the device to the Before and After calls that InvokeAround expects, so event
    // callbacks are wrapped in the same hooks as IssuePluginEvent uses.
    struct AroundPluginRender
    {
        GfxDevice* device;
        void Before() { device->BeforePluginRender(); }
        void After() { device->AfterPluginRender(); }
    } around{this};
    GetGlobalCallbacks().onGfxDeviceEvent.InvokeAround(around, eventType);
}
