/*
 * Runs jobs on a job queue of its own and collects callbacks that wait until
 * RunMainThreadCallbacks is called. Callback nodes circulate: queuing takes one from the free
 * stack or allocates it, running returns it, and the destructor frees them all. A single instance
 * sits behind the create, destroy and get functions.
 */
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    BackgroundWorker* s_BackgroundWorker = nullptr;
    const char* const kBackgroundWorkerName = "BackgroundWorker";
}

BackgroundWorker::BackgroundWorker(MemLabelId label)
    : m_Queue(nullptr)
    , m_Label(label)
    , m_MainThreadCallbacks(CreateAtomicQueue(kMemThread))
    , m_FreeCallbackNodes(CreateAtomicStack())
{
    // Created after both callback containers, so a job can't find them missing.
    m_Queue = VELTO_NEW(JobQueue, kMemJobScheduler, int(kThreadCount), size_t(kTempAllocatorBlockSize),
                        int(Thread::kDefaultAffinityMask), kBackgroundWorkerName, kBackgroundWorkerName);
    m_Queue->SetThreadPriority(kThreadPriority);
}

BackgroundWorker::~BackgroundWorker()
{
    // Must come first: jobs finishing during the drain may still queue callbacks. Callbacks left
    // over after that are discarded without being run.
    m_Queue->Shutdown(JobQueue::kDrainThenStop);
    while (AtomicNode* node = m_MainThreadCallbacks->Dequeue())
        m_FreeCallbackNodes->Push(node);
    while (AtomicNode* node = m_FreeCallbackNodes->Pop())
        VELTO_FREE(kMemThread, node);
    DestroyAtomicQueue(m_MainThreadCallbacks, kMemThread);
    DestroyAtomicStack(m_FreeCallbackNodes);
    VELTO_DELETE(m_Queue, kMemJobScheduler);
}

JobFence BackgroundWorker::ScheduleJob(JobFunc* function, void* userData, const JobFence& dependency)
{
    return m_Queue->ScheduleJob(function, userData, dependency, kJobScheduleHandOver);
}

void BackgroundWorker::QueueMainThreadCallback(JobFunc* callback, void* userData)
{
    AtomicNode* node = m_FreeCallbackNodes->Pop();
    if (node == nullptr)
    {
        // Allocates only when no returned node is free, so memory follows the peak of pending
        // callbacks.
        node = static_cast<AtomicNode*>(VELTO_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
        *node = AtomicNode();
    }
    // Slot 0 holds the function and slot 1 its argument; RunMainThreadCallbacks reads them back in
    // the same layout.
    node->SetData(0, reinterpret_cast<void*>(callback));
    node->SetData(1, userData);
    m_MainThreadCallbacks->Enqueue(node);
}

void BackgroundWorker::RunMainThreadCallbacks()
{
    // Runs until the queue is empty, so a callback queued by another callback runs in this same
    // call.
    while (AtomicNode* node = m_MainThreadCallbacks->Dequeue())
    {
        JobFunc* callback = reinterpret_cast<JobFunc*>(node->Data(0));
        void* userData = node->Data(1);
        callback(userData);
        // Returned only after the callback has finished, so a callback that queues another gets a
        // different node.
        m_FreeCallbackNodes->Push(node);
    }
}

void CreateBackgroundWorker(MemLabelId label)
{
    // A second call keeps the existing worker and ignores its label. The label is passed twice:
    // for the allocation, and for the worker to keep until its deletion.
    if (s_BackgroundWorker == nullptr)
        s_BackgroundWorker = VELTO_NEW(BackgroundWorker, label, label);
}

void DestroyBackgroundWorker()
{
    if (s_BackgroundWorker == nullptr)
        return;
    BackgroundWorker* worker = s_BackgroundWorker;
    // Cleared before the delete, so GetBackgroundWorker already returns null while the destructor
    // drains the jobs.
    s_BackgroundWorker = nullptr;
    // Read out now because the label is stored in the object about to be deleted.
    MemLabelId label = worker->GetLabel();
    VELTO_DELETE(worker, label);
}

BackgroundWorker* GetBackgroundWorker()
{
    return s_BackgroundWorker;
}
