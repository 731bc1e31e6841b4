#pragma once
// What a device shares with everything it made: its answers, the validation list and the frame
// summaries, and the completion of committed command buffers (on the device's thread while the
// device lives, on the committing thread after).
#include "Platform/Metal/MetalLayer.h"

namespace mtl::detail
{
    // A clear value as one pixel of the format (zeros for formats the layer cannot encode).
    std::vector<uint8_t> EncodeClearColor(PixelFormat format, const ClearColor& color);
    std::vector<uint8_t> EncodeClearDepth(PixelFormat format, double depth);
    std::vector<uint8_t> EncodeClearStencil(PixelFormat format, uint32_t stencil);

    struct DeviceState
    {
        // Answers.
        mutable std::mutex configMutex;
        std::string name = "Recording GPU";
        bool allFeatureSets = true;
        std::set<int> featureSets;
        std::set<int> sampleCounts{1, 2, 4, 8};
        int systemVersion = 120000;
        int maxThreadsPerThreadgroup = 1024;
        std::map<std::pair<std::string, std::string>, bool> protocolAnswers;

        // Creations (tests).
        std::vector<TextureDescriptor> createdTextures;
        int refusedTextures = 0;
        int commandQueues = 0;
        int depthStencilStates = 0;
        int renderPipelineStates = 0;
        int samplerStates = 0;
        int librariesCompiled = 0;
        std::string lastLibrarySource;

        // Validation and records.
        mutable std::mutex logMutex;
        std::vector<std::string> failures;
        FrameSummary current;
        std::deque<FrameSummary> frames;
        // The latest committed buffers' names and record entries, written out when read.
        std::deque<std::pair<std::string, std::shared_ptr<const std::vector<RecordEntry>>>> recent;
        // Record storage of buffers that left that list with nobody else holding it, emptied and
        // handed to the next command buffers: a steady run of frames records without allocating.
        std::vector<std::shared_ptr<std::vector<RecordEntry>>> spareRecords;
        size_t lastRecordEntries = 0;
        std::shared_ptr<std::vector<RecordEntry>> TakeRecordStorage();
        void Validation(const std::string& text);
        void Committed(const CommandBuffer& buffer);
        void CloseFrame();

        // Completion.
        mutable std::mutex mutex;
        std::condition_variable changed;
        // Per queue, in enqueue order: buffers are held strongly only once committed, so one released
        // without a commit leaves its queue (Forget) instead of living on.
        struct Entry
        {
            CommandBuffer* buffer = nullptr;
            CommandBufferRef committed;
        };
        std::map<uint32_t, std::deque<Entry>> enqueued;
        uint64_t nextEnqueueSerial = 0;
        uint64_t nextCommitSerial = 0;
        bool hold = false;
        int releases = 0;
        bool threadAlive = false;
        bool stop = false;
        bool busy = false;
        int pending = 0;
        void Enqueue(CommandBuffer& buffer);
        void Commit(CommandBuffer& buffer);
        void Forget(CommandBuffer& buffer);
        // Under the mutex: the runnable buffer with the lowest commit serial, popped.
        CommandBufferRef TakeRunnable();
        bool AnyRunnable() const;
        void Run(const CommandBufferRef& buffer);
        void ThreadLoop();
        void RunInline();
    };
}
