/*
 * Moves readback requests through three circular lists: pending, done and free. A request enters
 * at the pending tail, Update moves it to done once its status is no longer 1, and the following
 * Update releases it and puts its node on the free list for reuse. The list heads are nodes
 * themselves, so linking needs no special case for an empty list. The global manager is driven by
 * a player-loop callback that does nothing while no manager exists.
 */
#include "Runtime/GfxDevice/AsyncReadbackManager.h"

#include <climits>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
    AsyncReadbackManager* s_Manager = nullptr;

    void UpdateAsyncReadbackManagerStep()
    {
        if (s_Manager != nullptr)
            s_Manager->Update();
    }

    // A request without a device record reports INT_MAX, which is not the in-progress value 1, so
    // the next Update moves it to done.
    int PollStatus(AsyncReadbackRequest& request)
    {
        if (request.data == nullptr)
            return INT_MAX;
        GetGfxDevice().UpdateAsyncReadbackData(request.data, false);
        return request.data->state;
    }
}

bool AsyncReadbackRequest::AllocateResult(size_t size, MemLabelId label)
{
    // The old size tells whether a heap block exists, and it must be freed under its old label
    // before both are replaced. Size 64 stays inline, 65 goes to the heap.
    if (resultSize > kInlineResultBytes)
        VELTO_FREE(resultLabel, heapResult);
    // Cleared before the allocation, so that a failure leaves an empty request and not a dangling
    // pointer.
    heapResult = nullptr;
    resultSize = 0;
    if (size > kInlineResultBytes)
    {
        heapResult = static_cast<uint8_t*>(VELTO_MALLOC(label, size));
        if (heapResult == nullptr)
            return false;
    }
    resultLabel = label;
    resultSize = size;
    return true;
}

AsyncReadbackManager::AsyncReadbackManager()
{
    // An empty list is a head that points to itself; the loops over a list stop on reaching the
    // head again.
    for (AsyncReadbackNode* head : {&m_Pending, &m_Done, &m_Free})
        head->next = head->previous = head;
}

AsyncReadbackManager::~AsyncReadbackManager()
{
    // Moves every listed node to the free list, so the loop below deletes them all. Node pointers
    // held by callers dangle afterwards.
    CancelAll();
    while (m_Free.next != &m_Free)
    {
        AsyncReadbackNode* node = m_Free.next;
        Unlink(*node);
        VELTO_DELETE(node, kMemDefault);
    }
}

void AsyncReadbackManager::Unlink(AsyncReadbackNode& node)
{
    // A node in no list has null links, which makes unlinking it again harmless.
    if (node.next != nullptr)
    {
        node.previous->next = node.next;
        node.next->previous = node.previous;
    }
    node.next = node.previous = nullptr;
}

// Inserts before the head, which is the tail of the circle. The node must already be unlinked,
// since its old links are overwritten.
void AsyncReadbackManager::Append(AsyncReadbackNode& head, AsyncReadbackNode& node)
{
    node.previous = head.previous;
    node.next = &head;
    head.previous->next = &node;
    head.previous = &node;
}

bool AsyncReadbackManager::Contains(const AsyncReadbackNode& head, const AsyncReadbackNode& node)
{
    for (const AsyncReadbackNode* n = head.next; n != &head; n = n->next)
        if (n == &node)
            return true;
    return false;
}

size_t AsyncReadbackManager::Count(const AsyncReadbackNode& head)
{
    size_t count = 0;
    for (const AsyncReadbackNode* n = head.next; n != &head; n = n->next)
        ++count;
    return count;
}

AsyncReadbackNode* AsyncReadbackManager::AddPendingRequest(GfxAsyncReadbackData* data)
{
    AsyncReadbackNode* node = m_Free.next;
    if (node != &m_Free)
        Unlink(*node);
    else
        node = VELTO_NEW(AsyncReadbackNode, kMemDefault);
    // From here the request owns the record: ReleaseRequest deletes it. The version of a reused
    // node carries on from its earlier uses.
    node->request.data = data;
    Append(m_Pending, *node);
    return node;
}

// Leaves the node in no list with its version unchanged; Recycle adds the raise and the return to
// the free list.
void AsyncReadbackManager::ReleaseRequest(AsyncReadbackNode& node)
{
    AsyncReadbackRequest& request = node.request;
    if (request.data != nullptr)
    {
        GfxDevice& device = GetGfxDevice();
        // State 1 means still in progress, so the readback is completed before its record is
        // deleted.
        if (request.data->state == 1)
            device.UpdateAsyncReadbackData(request.data, true);
        device.DeleteAsyncReadbackData(request.data);
        request.data = nullptr;
    }
    if (request.resultSize > AsyncReadbackRequest::kInlineResultBytes)
        VELTO_FREE(request.resultLabel, request.heapResult);
    request.heapResult = nullptr;
    request.resultSize = 0;
    request.resultLabel = kMemDefault;
    std::memset(request.inlineResult, 0, sizeof(request.inlineResult));
    request.layerCount = 0;
    request.layerDataSize = 0;
    Unlink(node);
}

void AsyncReadbackManager::Recycle(AsyncReadbackNode& node)
{
    ReleaseRequest(node);
    ++node.version;
    Append(m_Free, node);
}

void AsyncReadbackManager::RecycleAll(AsyncReadbackNode& head)
{
    // Ends because Recycle takes the first node off this list. It must not be given m_Free, where
    // the node would come straight back.
    while (head.next != &head)
        Recycle(*head.next);
}

void AsyncReadbackManager::Update()
{
    if (m_Done.next == &m_Done && m_Pending.next == &m_Pending)
        return;
    // Has to precede the polling, or requests that finish in this update would be recycled before
    // anyone could read them.
    RecycleAll(m_Done);
    for (AsyncReadbackNode* node = m_Pending.next; node != &m_Pending;)
    {
        // Saved first, because Append points node->next into the done list.
        AsyncReadbackNode* next = node->next;
        if (PollStatus(node->request) != 1)
        {
            Unlink(*node);
            Append(m_Done, *node);
        }
        node = next;
    }
}

void AsyncReadbackManager::CancelAll()
{
    RecycleAll(m_Done);
    RecycleAll(m_Pending);
}

AsyncReadbackManager* GetAsyncReadbackManager() { return s_Manager; }

int FindUpdateAsyncReadbackManagerStep()
{
    for (int step = 0; step < kPlayerLoopStepCount; ++step)
        if (std::strcmp(GetPlayerLoopStepName(step), "UpdateAsyncReadbackManager") == 0 &&
            std::strcmp(GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(step)), "EarlyUpdate") == 0)
            return step;
    return -1;
}

void CreateAsyncReadbackManager()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = VELTO_NEW(AsyncReadbackManager, kMemDefault);
    // If the loop has no such step, the manager still exists but nothing here calls its Update.
    const int step = FindUpdateAsyncReadbackManagerStep();
    if (step >= 0)
        GetPlayerLoopCallbacks().steps[step] = &UpdateAsyncReadbackManagerStep;
}

void DestroyAsyncReadbackManager()
{
    const int step = FindUpdateAsyncReadbackManagerStep();
    // Clears the slot only if it still holds this callback, so a replacement installed by other
    // code survives.
    if (step >= 0 && GetPlayerLoopCallbacks().steps[step] == &UpdateAsyncReadbackManagerStep)
        GetPlayerLoopCallbacks().steps[step] = nullptr;
    if (s_Manager == nullptr)
        return;
    AsyncReadbackManager* manager = s_Manager;
    // Cleared before the delete, so the getter returns null while the destructor cancels requests.
    // That cancelling may call the graphics device, which therefore has to outlive the manager.
    s_Manager = nullptr;
    VELTO_DELETE(manager, kMemDefault);
}
