/*
 * Keeps short-lived renderers that are not scene objects: each one sits in a list, either the
 * scene's own or one per camera, and fills a render node when asked. A list owns the renderers it
 * accepted and destroys them when it shrinks. The canvas batch kind also hangs on an asset user
 * list, through which its geometry and property sheets can be taken away while it is still listed.
 * Its node gets its own copy of the sub-draws with their own sheet references, so drawing reads
 * only the node and the cleanup callback drops those references. Canvas batches come from a memory
 * pool when one exists, so the pools have to outlive the lists.
 */
#include "Runtime/Camera/IntermediateRenderer.h"

#include <new>
#include <unordered_map>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

const char* const kIntermediateAddAfterCullingError =
    "Unable to add Renderer to the Scene after Culling.\n"
    "Possible cause: A Camera callback, such as OnPreRender, called Graphics.DrawMesh.\n"
    "Solution: If this is the cause, move the callback to earlier in the frame, to in OnPreCull, for example.";

// ---- Asset users --------------------------------------------------------------------------------

void AssetUserLink::Unlink()
{
    // A null next means the link is in no list, so unlinking twice, or unlinking a link never
    // pushed, does nothing. A link in a list has non-null neighbours, because the list is a ring
    // closed by its root.
    if (next == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    next = nullptr;
    prev = nullptr;
}

AssetUserList::AssetUserList()
{
    // The root is a sentinel that points at itself when the list is empty. Insertion and removal
    // therefore need no special case for the first or last link.
    m_Root.next = &m_Root;
    m_Root.prev = &m_Root;
}

void AssetUserList::PushFront(AssetUserLink& link)
{
    // Leaving the old list first lets a link move straight from one list to another, or to the
    // front of the same one.
    link.Unlink();
    link.next = m_Root.next;
    link.prev = &m_Root;
    // This has to read the old first link before the next line overwrites m_Root.next. With root
    // and A in the ring, pushing B gives root, B, A.
    m_Root.next->prev = &link;
    m_Root.next = &link;
}

void AssetUserList::UnlinkAll()
{
    while (!IsEmpty())
        m_Root.next->Unlink();
}

void AssetUserList::NotifyAll()
{
    for (AssetUserLink* link = m_Root.next; link != &m_Root;)
    {
        // The successor is read before the callback, so a user may unlink or destroy itself while
        // it is notified. The successor itself must still be in the list when the callback
        // returns.
        AssetUserLink* following = link->next;
        if (link->user != nullptr)
            link->user->OnAssetsNotified();
        link = following;
    }
}

// The users let go of their assets in a first pass, while they are still linked, and the links are
// dropped afterwards. The users themselves stay alive: a canvas batch remains in its renderer list
// but yields no node from then on.
void AssetUserList::ReleaseAllAndUnlink()
{
    for (AssetUserLink* link = m_Root.next; link != &m_Root;)
    {
        AssetUserLink* following = link->next;
        if (link->user != nullptr)
            link->user->ReleaseAssets();
        link = following;
    }
    UnlinkAll();
}

int AssetUserList::GetCount() const
{
    int count = 0;
    for (const AssetUserLink* link = m_Root.next; link != &m_Root; link = link->next)
        ++count;
    return count;
}

// ---- Pools --------------------------------------------------------------------------------------

namespace
{
    enum { kIntermediatePoolBubbleSize = 64 * 1024 };

    MemoryPool* s_MeshRendererPool = nullptr;
    MemoryPool* s_CanvasBatchRendererPool = nullptr;
    // Raised in Create and lowered in DestroyIntermediate, for pool and heap blocks alike. It is a
    // plain int, so those two must not run on several threads at once.
    int s_LiveCanvasBatchRenderers = 0;

    void CreateIntermediatePools(void*)
    {
        // The null tests let this run again without replacing a pool that already has blocks
        // handed out.
        if (s_MeshRendererPool == nullptr)
            s_MeshRendererPool = VELTO_NEW(MemoryPool, kMemPoolAlloc, kMemPoolAlloc, "MeshIntermediateRenderer", int(sizeof(IntermediateRenderer)),
                                           kIntermediatePoolBubbleSize, 16);
        if (s_CanvasBatchRendererPool == nullptr)
            s_CanvasBatchRendererPool = VELTO_NEW(MemoryPool, kMemPoolAlloc, kMemPoolAlloc, "CanvasBatchIntermediateRenderer",
                                                  int(sizeof(CanvasBatchIntermediateRenderer)), kIntermediatePoolBubbleSize, 16);
    }

    void DestroyIntermediatePools(void*)
    {
        // Renderers still listed live in the pool's blocks: they go first (the camera lists are
        // emptied by their own cleanup, which runs before this one).
        GetRendererScene().ClearIntermediateRenderers();
        VELTO_DELETE(s_MeshRendererPool, kMemPoolAlloc);
        s_MeshRendererPool = nullptr;
        VELTO_DELETE(s_CanvasBatchRendererPool, kMemPoolAlloc);
        s_CanvasBatchRendererPool = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_IntermediatePoolsRegistration(&CreateIntermediatePools, &DestroyIntermediatePools, -1);
}

MemoryPool* GetMeshIntermediateRendererPool() { return s_MeshRendererPool; }
MemoryPool* GetCanvasBatchIntermediateRendererPool() { return s_CanvasBatchRendererPool; }
int GetLiveCanvasBatchRendererCount() { return s_LiveCanvasBatchRenderers; }

// ---- IntermediateRenderer -----------------------------------------------------------------------

IntermediateRenderer::IntermediateRenderer(int rendererType)
    : BaseRenderer(rendererType)
{
}

IntermediateRenderer::~IntermediateRenderer()
{
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = nullptr;
}

void IntermediateRenderer::SetCustomProperties(ShaderPropertySheet* sheet)
{
    // The new sheet gains its reference before the old one loses its own. If both are the same
    // sheet and this renderer holds the last reference, the reverse order would destroy it before
    // it is stored again. Null just clears the sheet.
    if (sheet != nullptr)
        sheet->AddRef();
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = sheet;
}

void IntermediateRenderer::DestroyIntermediate() { VELTO_DELETE(this, kMemRenderer); }

// Must run before the renderer is added to a list, because Add copies the layer, the shadow mode
// and the world bounds into the list's arrays and does not read them again.
void IntermediateRenderer::Initialize(const Matrix4x4f& worldMatrix, const AABB& localBounds, int32_t materialInstanceID, int layer, int castShadows,
                                      bool receiveShadows)
{
    m_Material = materialInstanceID;
    // A layer outside 0 to 31 falls back to layer 0: 31 is kept, while 32 and -1 both become 0.
    m_Layer = layer >= 0 && layer <= 31 ? layer : 0;

    BaseRendererData& data = m_RendererData;
    const uint32_t shadowBits = (3u << kRendererCastShadowsShift) | kRendererReceiveShadowsBit;
    // Only the shadow bits are replaced and the intermediate flag is added; the other flags
    // survive. The shadow mode is cut to two bits, so it cannot spill into its neighbours.
    data.flags = (data.flags & ~shadowBits) | ((uint32_t(castShadows) & 3u) << kRendererCastShadowsShift) |
                 (receiveShadows ? kRendererReceiveShadowsBit : 0u) | kIntermediateRendererFlag;

    data.worldMatrix = worldMatrix;
    data.transformType = uint32_t(ClassifyMatrixScale(worldMatrix, 1e-5f));
    data.localBounds = localBounds;
    TransformAABB(localBounds, worldMatrix, data.worldBounds);
}

// Fills the node the caller already reserved at context.nodeIndex and returns that same index. The
// node has no way to draw yet: a derived class calls this first and then sets its callbacks and
// data, as the canvas batch does.
int IntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context)
{
    RenderNode& node = queue.GetNode(context.nodeIndex);
    FillRenderNodeCommon(node, context.lodFade);
    ShaderPropertySheet* sheet = m_CustomProperties;
    (void)CopyCustomPropertiesToRenderNode(&sheet, 1, *context.pages, node);
    node.lodFadeMode = 0;
    node.reservedWord = 0;
    ClearRenderNodeProbes(node);
    // When the materials cannot be copied the node stays in the queue with a count of zero, so
    // nothing goes on to read material entries that were not filled.
    if (!CopyRendererMaterialsToRenderNode(*this, *context.pages, node))
        node.materialCount = 0;
    // The callbacks and the data are cleared explicitly, so a derived class that gives up halfway
    // leaves a node without callbacks rather than one with stale pointers.
    node.drawCallback = nullptr;
    node.alternateDrawCallback = nullptr;
    node.batchDrawCallback = nullptr;
    node.cleanupCallback = nullptr;
    node.nodeData = nullptr;
    return context.nodeIndex;
}

// ---- IntermediateRendererList -------------------------------------------------------------------

IntermediateRendererList::IntermediateRendererList()
    : m_Nodes(kMemRenderer)
    , m_Bounds(kMemRenderer)
{
}

IntermediateRendererList::~IntermediateRendererList() { Resize(0); }

// On true the list owns the renderer and will destroy it in Resize. On false ownership stays with
// the caller, which has to destroy it, as Create does.
bool IntermediateRendererList::Add(IntermediateRenderer& renderer, uint64_t key)
{
    if (m_CullingLockCount != 0)
    {
        ErrorString(kIntermediateAddAfterCullingError);
        return false;
    }
    RendererSceneNode node;
    node.sceneCullingMask = key;
    node.renderer = &renderer;
    node.layer = renderer.GetLayer();
    const uint32_t castShadows = (renderer.GetRendererData().flags >> kRendererCastShadowsShift) & 3u;
    // The shadow mode goes into the top two bits and the lower 30 are kept. Mode 2, for example,
    // sets 0x80000000 and leaves bit 30 clear.
    node.flags = int32_t((uint32_t(node.flags) & 0x3FFFFFFFu) | (castShadows << 30));
    // Nodes and bounds are parallel arrays: index i in both belongs to the same renderer, so they
    // must be pushed and resized together.
    m_Nodes.push_back(node);
    m_Bounds.push_back(renderer.GetRendererData().worldBounds);
    return true;
}

// Shrinking destroys the renderers from count onwards and keeps those before it: with five
// entries, Resize(2) destroys indices 2, 3 and 4. A negative count acts as 0.
void IntermediateRendererList::Resize(int count)
{
    if (count < 0)
        count = 0;
    const int current = GetCount();
    for (int i = count; i < current; ++i)
    {
        // A destroyed renderer may not reach back into this list, but its slot is cleared first all
        // the same.
        IntermediateRenderer* renderer = GetRenderer(i);
        m_Nodes[size_t(i)].renderer = nullptr;
        if (renderer != nullptr)
            renderer->DestroyIntermediate();
    }
    m_Nodes.resize_initialized(size_t(count));
    m_Bounds.resize_initialized(size_t(count));
}

IntermediateRenderer* IntermediateRendererList::GetRenderer(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    // The downcast holds because Add is where renderers enter m_Nodes and it accepts nothing but
    // an IntermediateRenderer.
    SceneRenderer* renderer = m_Nodes[size_t(index)].renderer;
    return renderer != nullptr ? static_cast<IntermediateRenderer*>(renderer) : nullptr;
}

// ---- CanvasBatchIntermediateRenderer ------------------------------------------------------------

namespace
{
    // The batch's node data: its buffers, channels and a copy of its sub-draws from the node pages.
    struct CanvasBatchNodeData
    {
        GfxBuffer* vertexBuffer;
        GfxBuffer* indexBuffer;
        uint32_t channelMask;
        uint32_t subDrawCount;
        CanvasBatchSubDraw* subDraws;
    };
    // Two pointers, two 32-bit values and one more pointer: 16 + 8 + 8 bytes, with no padding on a
    // 64-bit platform.
    static_assert(sizeof(CanvasBatchNodeData) == 32);

    // One interleaved stream of the channels in the mask with the default formats, in channel order;
    // the stride is the sum of the channel sizes.
    VertexChannelsInfo BatchVertexLayout(uint32_t channelMask, uint32_t neededChannels, uint32_t& stride)
    {
        VertexChannelsInfo layout = {};
        uint32_t offset = 0;
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            if ((channelMask & (1u << channel)) == 0)
                continue;
            const uint32_t format = kDefaultChannelFormats.GetFormat(channel);
            const uint32_t dimension = kDefaultChannelFormats.GetDimension(channel);
            // A channel that is present but not needed gets no entry, yet its size still moves the
            // offset, because its bytes are in the buffer. If channels 0, 1 and 2 took 12, 12 and
            // 4 bytes and only 0 and 2 were needed, channel 2 would sit at offset 24 and the
            // stride would be 28. A needed channel missing from channelMask is skipped above.
            if ((neededChannels & (1u << channel)) != 0)
            {
                ChannelInfo& info = layout.channels[channel];
                info.stream = 0;
                info.offset = uint8_t(offset);
                info.format = uint8_t(format);
                info.dimension = uint8_t(dimension);
            }
            offset += GetVertexFormatSize(format) * dimension;
        }
        stride = offset;
        return layout;
    }

    // Draws the whole batch in one call, so the sub-mesh argument is ignored. Missing data or a
    // missing buffer means nothing is drawn.
    void CanvasBatchDraw(const RenderNode* nodes, int nodeIndex, int, void* extra)
    {
        const RenderNode& node = nodes[nodeIndex];
        const CanvasBatchNodeData* data = static_cast<const CanvasBatchNodeData*>(node.nodeData);
        if (data == nullptr || data->vertexBuffer == nullptr || data->indexBuffer == nullptr)
            return;
        GfxDevice& device = GetGfxDevice();
        // The extra argument starts with the channel mask the shader needs, both for a single draw
        // and for a BatchedDrawContext. Without it, the batch's full set of channels is declared.
        const uint32_t needed = extra != nullptr ? *static_cast<const uint32_t*>(extra) : data->channelMask;
        uint32_t stride = 0;
        const VertexChannelsInfo layout = BatchVertexLayout(data->channelMask, needed, stride);
        // One declaration and one stream serve the loop below, since the sub-draws share the
        // vertex buffer and differ only in range and sheet.
        VertexDeclaration* declaration = device.GetVertexDeclarationCached(layout, 0);
        VertexStreamSource stream;
        stream.buffer = data->vertexBuffer;
        stream.stride = stride;
        for (uint32_t i = 0; i < data->subDrawCount; ++i)
        {
            const CanvasBatchSubDraw& subDraw = data->subDraws[i];
            if (subDraw.sheet != nullptr)
                device.SetShaderPropertiesCopied(*subDraw.sheet);
            device.DrawBuffersFromIndexBuffer(data->indexBuffer, &stream, 1, &subDraw.range, 1, declaration);
        }
    }

    // Gives back the sheet references that AddAsRenderNode took for the node's copies. Each
    // pointer is cleared, so a second call releases nothing. The sub-draw memory belongs to the
    // node pages and is not freed here.
    void CanvasBatchNodeCleanup(RenderNodeQueue& queue, int nodeIndex)
    {
        RenderNode& node = queue.GetNode(nodeIndex);
        CanvasBatchNodeData* data = static_cast<CanvasBatchNodeData*>(node.nodeData);
        if (data == nullptr)
            return;
        for (uint32_t i = 0; i < data->subDrawCount; ++i)
        {
            if (data->subDraws[i].sheet != nullptr)
                data->subDraws[i].sheet->Release();
            data->subDraws[i].sheet = nullptr;
        }
    }
}

CanvasBatchIntermediateRenderer::CanvasBatchIntermediateRenderer()
    : IntermediateRenderer(kRendererTypeCanvasBatch)
    , m_SubDraws(kMemDynamicArray)
{
    m_CanvasLink.user = this;
}

CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    // Both steps may already have happened through the asset user list; each then finds nothing
    // left to do.
    ReleaseAssets();
    m_CanvasLink.Unlink();
}

// Returns null when no memory is available or no list accepts the renderer. Otherwise the list
// owns the result, and the pointer is good only until that list shrinks past it or is freed.
CanvasBatchIntermediateRenderer* CanvasBatchIntermediateRenderer::Create(AssetUserList* canvasList, UI::CanvasBuffers* geometry, uint32_t channelMask,
                                                                         const Matrix4x4f& worldMatrix, int16_t sequenceNumber, const AABB& localBounds,
                                                                         int32_t materialInstanceID, int layer, int castShadows, bool receiveShadows,
                                                                         Camera* camera, bool clipRect)
{
    MemoryPool* pool = s_CanvasBatchRendererPool;
    void* block = pool != nullptr ? pool->Allocate() : VELTO_MALLOC(kMemRenderer, sizeof(CanvasBatchIntermediateRenderer));
    if (block == nullptr)
        return nullptr;
    CanvasBatchIntermediateRenderer* renderer = new (block) CanvasBatchIntermediateRenderer();
    // Remembers where the block came from, so that DestroyIntermediate returns it to the same
    // place even if a pool has been created since.
    renderer->m_FromPool = pool != nullptr ? 1 : 0;
    ++s_LiveCanvasBatchRenderers;

    if (canvasList != nullptr)
        canvasList->PushFront(renderer->m_CanvasLink);
    renderer->m_SequenceNumber = sequenceNumber;
    renderer->m_ClipRect = clipRect ? 1 : 0;
    renderer->m_Geometry = geometry;
    const CameraServices& services = GetCameraServices();
    // The renderer holds its own hold on the geometry from here until ReleaseAssets. This comes
    // before the list is tried, so the failure path can undo it through the ordinary destruction.
    if (geometry != nullptr && services.retainCanvasBuffers != nullptr)
        services.retainCanvasBuffers(*geometry);
    renderer->m_ChannelMask = channelMask;
    renderer->Initialize(worldMatrix, localBounds, materialInstanceID, layer, castShadows, receiveShadows);

    IntermediateRendererList* list = nullptr;
    if (camera != nullptr)
    {
        PerCameraIntermediateRenderers* map = GetPerCameraIntermediateRenderers();
        if (map != nullptr)
            list = &GetOrCreateCameraIntermediateRenderers(*map, camera->GetInstanceID());
    }
    else
        list = &GetRendererScene().GetIntermediateRenderers();

    // No list took it (the list is being culled, or there is no camera map): nobody else holds it.
    if (list == nullptr || !list->Add(*renderer, kSceneNodeNoScene))
    {
        renderer->DestroyIntermediate();
        return nullptr;
    }
    return renderer;
}

void CanvasBatchIntermediateRenderer::DestroyIntermediate()
{
    // Read before the destructor runs, because the member may not be used once the object's
    // lifetime has ended. The memory goes back only after that.
    const bool fromPool = m_FromPool != 0;
    this->~CanvasBatchIntermediateRenderer();
    --s_LiveCanvasBatchRenderers;
    if (fromPool && s_CanvasBatchRendererPool != nullptr)
        s_CanvasBatchRendererPool->Deallocate(this);
    else if (!fromPool)
        VELTO_FREE(kMemRenderer, this);
}

// Takes its own reference on the sheet, so the caller keeps and releases the one it has. A null
// sheet is allowed.
void CanvasBatchIntermediateRenderer::AddSubDraw(const DrawBuffersRange& range, ShaderPropertySheet* sheet)
{
    if (sheet != nullptr)
        sheet->AddRef();
    CanvasBatchSubDraw subDraw;
    subDraw.range = range;
    subDraw.sheet = sheet;
    m_SubDraws.push_back(subDraw);
}

void CanvasBatchIntermediateRenderer::ReleaseAssets()
{
    for (CanvasBatchSubDraw& subDraw : m_SubDraws)
    {
        if (subDraw.sheet != nullptr)
            subDraw.sheet->Release();
        subDraw.sheet = nullptr;
    }
    UI::CanvasBuffers* geometry = m_Geometry;
    // The member is cleared before the service is called, so a nested or later call finds no
    // geometry and cannot release it twice.
    m_Geometry = nullptr;
    const CameraServices& services = GetCameraServices();
    if (geometry != nullptr && services.releaseCanvasBuffers != nullptr)
        services.releaseCanvasBuffers(*geometry);
    m_SubDraws.clear_dealloc();
}

// Returns -1, leaving the queue's node untouched, when the batch has no sub-draws or its assets
// have been released.
int CanvasBatchIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context)
{
    if (m_SubDraws.empty() || m_Geometry == nullptr)
        return -1;

    // The node takes the material with the clip-rect keyword as this batch needs it; the material
    // gets its own state back afterwards.
    const CameraServices& services = GetCameraServices();
    const int keywordBefore = services.getMaterialKeyword != nullptr ? services.getMaterialKeyword(m_Material, kCanvasClipRectKeyword) : -1;
    // The keyword is touched only if its state is known and differs from what the batch wants.
    // State 0 with a clip rect switches it on for the copy and off again after; state 1 with a
    // clip rect changes nothing. A negative state means unknown and leaves the material alone.
    const bool switchKeyword = keywordBefore >= 0 && (keywordBefore == 1) != (m_ClipRect != 0) && services.setMaterialKeyword != nullptr;
    if (switchKeyword)
        services.setMaterialKeyword(m_Material, kCanvasClipRectKeyword, m_ClipRect != 0);
    const int index = IntermediateRenderer::AddAsRenderNode(queue, context);
    if (switchKeyword)
        services.setMaterialKeyword(m_Material, kCanvasClipRectKeyword, keywordBefore == 1);
    if (index < 0)
        return index;

    RenderNode& node = queue.GetNode(index);
    CanvasBatchNodeData* data = static_cast<CanvasBatchNodeData*>(AllocateRenderNodeData(*context.pages, sizeof(CanvasBatchNodeData)));
    CanvasBatchSubDraw* subDraws =
        data != nullptr ? static_cast<CanvasBatchSubDraw*>(AllocateRenderNodeData(*context.pages, sizeof(CanvasBatchSubDraw) * m_SubDraws.size())) : nullptr;
    // Both allocations are checked before any sheet reference is taken. This exit therefore owes
    // no release, and the cleanup callback can stay null.
    if (data == nullptr || subDraws == nullptr)
    {
        // No page for the node's data: the node draws nothing.
        node.nodeData = nullptr;
        node.sortingTieBreak = uint16_t(m_SequenceNumber);
        return index;
    }
    for (size_t i = 0; i < m_SubDraws.size(); ++i)
    {
        subDraws[i] = m_SubDraws[i];
        if (subDraws[i].sheet != nullptr)
            subDraws[i].sheet->AddRef();
    }
    // Null buffers are the defaults if the service is absent; CanvasBatchDraw then returns early,
    // while the cleanup still releases the sheets.
    data->vertexBuffer = nullptr;
    data->indexBuffer = nullptr;
    if (services.getCanvasBuffers != nullptr)
        services.getCanvasBuffers(*m_Geometry, data->vertexBuffer, data->indexBuffer);
    data->channelMask = m_ChannelMask;
    data->subDrawCount = uint32_t(m_SubDraws.size());
    data->subDraws = subDraws;
    node.nodeData = data;
    // The signed sequence number keeps its bit pattern, so -1 is stored as 65535.
    node.sortingTieBreak = uint16_t(m_SequenceNumber);
    node.drawCallback = &CanvasBatchDraw;
    node.cleanupCallback = &CanvasBatchNodeCleanup;
    return index;
}

// ---- Per-camera lists --------------------------------------------------------------------------

class PerCameraIntermediateRenderers
{
public:
    // The map owns the lists and holds them by pointer, so a list reference stays valid while
    // other cameras are added and the table rehashes. It ends when that camera's entry is removed.
    std::unordered_map<int32_t, IntermediateRendererList*> lists;
};

namespace
{
    PerCameraIntermediateRenderers* s_PerCameraLists = nullptr;

    void FreeCameraList(IntermediateRendererList* list)
    {
        list->Resize(0);
        VELTO_DELETE(list, kMemRenderer);
    }

    void CreatePerCameraLists(void*)
    {
        if (s_PerCameraLists == nullptr)
            s_PerCameraLists = VELTO_NEW(PerCameraIntermediateRenderers, kMemRenderer);
    }

    void DestroyPerCameraLists(void*)
    {
        if (s_PerCameraLists == nullptr)
            return;
        for (auto& entry : s_PerCameraLists->lists)
            FreeCameraList(entry.second);
        s_PerCameraLists->lists.clear();
        VELTO_DELETE(s_PerCameraLists, kMemRenderer);
        s_PerCameraLists = nullptr;
    }

    // Registered with 0 against the pools' -1: destroying a canvas batch hands its block back to
    // the pool, so these lists must be emptied while the pool still exists.
    RegisterRuntimeInitializeAndCleanup s_PerCameraListsRegistration(&CreatePerCameraLists, &DestroyPerCameraLists, 0);
}

PerCameraIntermediateRenderers* GetPerCameraIntermediateRenderers() { return s_PerCameraLists; }

IntermediateRendererList& GetOrCreateCameraIntermediateRenderers(PerCameraIntermediateRenderers& map, int32_t cameraInstanceID)
{
    auto found = map.lists.find(cameraInstanceID);
    if (found != map.lists.end())
        return *found->second;
    IntermediateRendererList* list = VELTO_NEW(IntermediateRendererList, kMemRenderer);
    map.lists.emplace(cameraInstanceID, list);
    return *list;
}

IntermediateRendererList* FindCameraIntermediateRenderers(PerCameraIntermediateRenderers& map, int32_t cameraInstanceID)
{
    auto found = map.lists.find(cameraInstanceID);
    return found != map.lists.end() ? found->second : nullptr;
}

// Keeps the camera's first newSize renderers and destroys the rest. A camera without a list is
// left without one.
void ClearCameraIntermediateRenderers(PerCameraIntermediateRenderers& map, int32_t cameraInstanceID, int newSize)
{
    if (IntermediateRendererList* list = FindCameraIntermediateRenderers(map, cameraInstanceID))
        list->Resize(newSize);
}

// The lists are emptied but stay in the map, so references to them remain valid and the list count
// does not change.
void ClearAllCameraIntermediateRenderers(PerCameraIntermediateRenderers& map)
{
    for (auto& entry : map.lists)
        entry.second->Resize(0);
}

void RemoveCameraIntermediateRenderers(PerCameraIntermediateRenderers& map, int32_t cameraInstanceID)
{
    auto found = map.lists.find(cameraInstanceID);
    if (found == map.lists.end())
        return;
    IntermediateRendererList* list = found->second;
    // The entry leaves the map before the list is freed, so a lookup made while its renderers are
    // being destroyed cannot find a dying list.
    map.lists.erase(found);
    FreeCameraList(list);
}

// Counts cameras that have a list, including lists that are currently empty.
int GetCameraIntermediateListCount(const PerCameraIntermediateRenderers& map) { return int(map.lists.size()); }
