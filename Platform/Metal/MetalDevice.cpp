// The device: its answers, its creations and their checks, the validation list and frame summaries,
// and the thread on which committed command buffers complete.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>

#include "Platform/Metal/MetalDeviceState.h"

namespace mtl
{
    namespace
    {
        // The committed buffers whose records are kept: a few frames' worth. Each record holds every
        // call of its buffer (a played frame's is some hundreds of kilobytes), so this bounds what
        // the recording costs in memory however long the device runs.
        const size_t kRecentRecords = 8;
        // Spare record storage: a few frames' worth, none larger than a heavy frame's record.
        const size_t kSpareRecords = 4;
        // At 65536 entries this limit works in two places: it caps what TakeRecordStorage reserves
        // for new storage, and Committed drops any old record whose capacity is above it instead
        // of keeping it as a spare.
        const size_t kSpareRecordEntries = size_t(1) << 16;
    }

    namespace detail
    {
        // Every occurrence goes into the failure list and the open frame's count, but stderr gets
        // each distinct text once per process, because the printed set is static and shared by all
        // devices. The two locks are taken one after the other, never nested, so a slow print does
        // not hold up other users of logMutex.
        void DeviceState::Validation(const std::string& text)
        {
            {
                std::lock_guard<std::mutex> lock(logMutex);
                failures.push_back(text);
                ++current.validationFailures;
            }
            static std::mutex s_PrintMutex;
            // The set is allocated and never deleted, so a failure reported while static objects
            // are being destroyed still finds it alive.
            static std::set<std::string>* s_Printed = new std::set<std::string>();
            std::lock_guard<std::mutex> lock(s_PrintMutex);
            if (s_Printed->insert(text).second)
                std::fprintf(stderr, "Metal validation: %s\n", text.c_str());
        }

        // Hands out an empty vector that already has capacity. Spares were cleared by Committed
        // before they were put in the list, so a caller may append at once.
        std::shared_ptr<std::vector<RecordEntry>> DeviceState::TakeRecordStorage()
        {
            std::lock_guard<std::mutex> lock(logMutex);
            if (spareRecords.empty())
            {
                // Sized as the last committed record, so that a frame like the last one never regrows it.
                std::shared_ptr<std::vector<RecordEntry>> storage = std::make_shared<std::vector<RecordEntry>>();
                // A last record of 3000 entries reserves 3000, and one of 100000 reserves only
                // 65536; such a record has to grow past that by itself.
                storage->reserve(std::min(lastRecordEntries, kSpareRecordEntries));
                return storage;
            }
            std::shared_ptr<std::vector<RecordEntry>> storage = std::move(spareRecords.back());
            spareRecords.pop_back();
            return storage;
        }

        // Books a committed buffer into the open frame and keeps its record. A buffer that
        // presents something also closes the frame, so buffers without a present are counted with
        // the next one that has one: two offscreen buffers and then a presenting one make a single
        // frame with commandBuffers at 3.
        void DeviceState::Committed(const CommandBuffer& buffer)
        {
            std::lock_guard<std::mutex> lock(logMutex);
            ++current.commandBuffers;
            current.passes += buffer.Passes();
            current.draws += buffer.Draws();
            current.dispatches += buffer.Dispatches();
            current.blitPasses += buffer.BlitPasses();
            current.presents += int(buffer.Presented().size());
            // The list shares the entries with the buffer through the shared pointer instead of
            // copying them, which is why the use count below tells whether anybody else still
            // reads them.
            recent.emplace_back(buffer.Name(), buffer.RecordEntries());
            lastRecordEntries = recent.back().second->size();
            while (recent.size() > kRecentRecords)
            {
                // The pointer is moved out before the pop, so the count is not raised by a second
                // copy and a value of 1 means that this local is the last owner.
                std::shared_ptr<const std::vector<RecordEntry>> dropped = std::move(recent.front().second);
                recent.pop_front();
                // Only the list held it (the buffer and every reader are gone): its storage is reused.
                if (dropped.use_count() == 1 && spareRecords.size() < kSpareRecords && dropped->capacity() <= kSpareRecordEntries)
                {
                    // The cast only removes the const and shares the same ownership. Clearing
                    // destroys the entries but keeps the capacity, which is the point of reusing
                    // the storage; it must come before the push, since TakeRecordStorage hands
                    // spares out as they are.
                    std::shared_ptr<std::vector<RecordEntry>> storage = std::const_pointer_cast<std::vector<RecordEntry>>(dropped);
                    storage->clear();
                    spareRecords.push_back(std::move(storage));
                }
            }
            if (!buffer.Presented().empty())
            {
                // The summary is stored after this buffer's own counts were added, so the
                // presenting buffer belongs to the frame it ends. Beyond 256 frames the oldest are
                // dropped.
                frames.push_back(current);
                current = FrameSummary();
                while (frames.size() > 256)
                    frames.pop_front();
            }
        }

        // Ends the open frame without a present. It stores the summary even when nothing was
        // counted, so calling it twice in a row adds an empty frame.
        void DeviceState::CloseFrame()
        {
            std::lock_guard<std::mutex> lock(logMutex);
            frames.push_back(current);
            current = FrameSummary();
            while (frames.size() > 256)
                frames.pop_front();
        }

        // Reserves the buffer's place in its queue. The entry holds a plain pointer and no
        // ownership until Commit fills in the second field, so an uncommitted buffer must be taken
        // out with Forget before it is destroyed.
        void DeviceState::Enqueue(CommandBuffer& buffer)
        {
            std::lock_guard<std::mutex> lock(mutex);
            buffer.m_EnqueueSerial = ++nextEnqueueSerial;
            enqueued[buffer.Queue()->Number()].push_back(Entry{&buffer, nullptr});
        }

        // Turns the reserved place into a runnable one. The buffer must have been enqueued before:
        // without an entry nothing would ever run it, while pending would still go up. It must
        // also be owned by a shared pointer, as shared_from_this requires; from here on the entry
        // keeps it alive until it has run.
        void DeviceState::Commit(CommandBuffer& buffer)
        {
            bool inlineRun = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                for (Entry& entry : enqueued[buffer.Queue()->Number()])
                    if (entry.buffer == &buffer)
                        entry.committed = buffer.shared_from_this();
                // Queues keep the order of Enqueue, while this serial records the order of Commit,
                // by which TakeRunnable chooses between queues.
                buffer.m_CommitSerial = ++nextCommitSerial;
                buffer.m_Status = kCommandBufferStatusCommitted;
                ++pending;
                // Read under the same lock as the marking above. ThreadLoop clears threadAlive
                // under this lock too, so a buffer is either seen by the thread or run by the
                // caller, and cannot fall between the two.
                inlineRun = !threadAlive;
            }
            changed.notify_all();
            // Called after the lock is released, because RunInline locks the same non-recursive
            // mutex.
            if (inlineRun)
                RunInline();
        }

        // Gives up the place of a buffer that was enqueued but not committed; a committed entry is
        // left alone and still runs.
        void DeviceState::Forget(CommandBuffer& buffer)
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                std::deque<Entry>& queue = enqueued[buffer.Queue()->Number()];
                for (auto it = queue.begin(); it != queue.end(); ++it)
                    if (it->buffer == &buffer && !it->committed)
                    {
                        queue.erase(it);
                        break;
                    }
            }
            // Removing an entry can make work runnable: with A uncommitted in front of a committed
            // B, B has to wait, and once A is gone B is at the front. The thread must be woken to
            // notice that.
            changed.notify_all();
        }

        // The caller must hold the mutex. Only the front of each queue counts, so a committed
        // buffer behind an uncommitted one is not runnable. While completion is held, nothing is
        // runnable unless a release is left.
        bool DeviceState::AnyRunnable() const
        {
            if (hold && releases <= 0)
                return false;
            for (const auto& entry : enqueued)
                if (!entry.second.empty() && entry.second.front().committed)
                    return true;
            return false;
        }

        // Takes the next buffer out of its queue, or returns null; the caller must hold the mutex.
        // The conditions must stay the same as in AnyRunnable, otherwise the thread would wake and
        // find nothing to take.
        CommandBufferRef DeviceState::TakeRunnable()
        {
            if (hold && releases <= 0)
                return nullptr;
            std::deque<Entry>* best = nullptr;
            for (auto& entry : enqueued)
            {
                std::deque<Entry>& queue = entry.second;
                if (queue.empty() || !queue.front().committed)
                    continue;
                // Among the queue fronts, the earliest commit wins: with fronts of serial 5 and 3,
                // the one with 3 goes first. Inside one queue the enqueue order rules, so a front
                // with serial 7 runs before a buffer behind it with serial 2.
                if (best == nullptr || queue.front().committed->m_CommitSerial < best->front().committed->m_CommitSerial)
                    best = &queue;
            }
            if (best == nullptr)
                return nullptr;
            // The owning reference is moved out before the pop destroys the entry.
            CommandBufferRef buffer = std::move(best->front().committed);
            best->pop_front();
            // Releases are used up only while completion is held, one for each buffer taken.
            if (hold)
                --releases;
            return buffer;
        }

        // Called without the mutex and with busy already set by the caller. Execute runs unlocked
        // so that other threads can enqueue, commit and query in the meantime. The finished mark,
        // the pending count and busy change together under the lock, so a waiter never sees only
        // some of them.
        void DeviceState::Run(const CommandBufferRef& buffer)
        {
            buffer->Execute();
            {
                std::lock_guard<std::mutex> lock(mutex);
                buffer->m_Finished = true;
                --pending;
                busy = false;
            }
            changed.notify_all();
        }

        // The body of the device's thread: sleep until something is runnable, take it under the
        // lock, run it without the lock. It works on the shared state only and never touches the
        // Device object, which may be gone before the loop ends.
        void DeviceState::ThreadLoop()
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (true)
            {
                // Stop wakes the loop but does not end it at once: runnable buffers are still
                // taken one by one, and only when TakeRunnable returns null does the loop break.
                changed.wait(lock, [this] { return stop || AnyRunnable(); });
                CommandBufferRef buffer = TakeRunnable();
                if (!buffer)
                {
                    if (stop)
                        break;
                    continue;
                }
                busy = true;
                lock.unlock();
                Run(buffer);
                // Dropped while the mutex is free. This may be the last reference, and if
                // destroying the buffer leads to Forget or to the device's destructor, both of
                // them lock this mutex.
                buffer.reset();
                lock.lock();
            }
            // Still under the lock, so a Commit that comes later sees false and runs its buffer on
            // its own thread.
            threadAlive = false;
        }

        // Does the thread's work on the committing thread once the thread has ended. If another
        // buffer is running it returns at once; whoever runs that buffer loops again afterwards
        // and picks up the new one. This also covers a commit made from inside Execute, which
        // therefore does not nest.
        void DeviceState::RunInline()
        {
            while (true)
            {
                // Declared outside the locked block, so that the reference is dropped at the end
                // of each round, when the mutex is free.
                CommandBufferRef buffer;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (busy)
                        return;
                    buffer = TakeRunnable();
                    if (!buffer)
                        return;
                    busy = true;
                }
                Run(buffer);
            }
        }
    }

    Device::Device() : m_State(std::make_shared<detail::DeviceState>())
    {
        // Set before the thread starts, so that a buffer committed before the thread first gets to
        // run is left to it and not run inline.
        m_State->threadAlive = true;
        // The thread captures its own reference to the state instead of the device, which keeps
        // the state alive when the destructor has to detach the thread.
        detail::DeviceStateRef state = m_State;
        m_Thread = std::thread([state] { state->ThreadLoop(); });
    }

    // Lets the thread finish the runnable buffers and then waits for it. On the device's own
    // thread a join would wait for itself, so the thread is detached there instead.
    Device::~Device()
    {
        {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            m_State->stop = true;
            // Held buffers become runnable again. With the hold left on, the thread would find
            // nothing to take, stop, and leave them unfinished.
            m_State->hold = false;
        }
        m_State->changed.notify_all();
        // A device whose last reference goes in one of its own completed handlers lets its thread
        // finish on its own.
        if (m_Thread.joinable() && m_Thread.get_id() == std::this_thread::get_id())
            m_Thread.detach();
        else if (m_Thread.joinable())
            m_Thread.join();
    }

    std::string Device::Name() const
    {
        std::lock_guard<std::mutex> lock(m_State->configMutex);
        return m_State->name;
    }

    void Device::SetName(std::string name)
    {
        std::lock_guard<std::mutex> lock(m_State->configMutex);
        m_State->name = std::move(name);
    }

    bool Device::SupportsFeatureSet(int featureSet) const
    {
        std::lock_guard<std::mutex> lock(m_State->configMutex);
        return m_State->allFeatureSets || m_State->featureSets.count(featureSet) != 0;
    }

    // Replaces the whole set and ends the answer-yes-to-everything mode, so an empty set means
    // that no feature set is supported.
    void Device::SetSupportedFeatureSets(std::set<int> featureSets)
    {
        std::lock_guard<std::mutex> lock(m_State->configMutex);
        m_State->allFeatureSets = false;
        m_State->featureSets = std::move(featureSets);
    }

    void Device::SupportAllFeatureSets()
    {
        std::lock_guard<std::mutex> lock(m_State->configMutex);
        m_State->allFeatureSets = true;
        m_State->featureSets.clear();
    }

    void Device::SetSupportedSampleCounts(std::set<int> counts)
    {
        std::lock_guard<std::mutex> lock(m_State->configMutex);
        m_State->sampleCounts = std::move(counts);
    }

    bool Device::SupportsTextureSampleCount(int count) const
    {
        std::lock_guard<std::mutex> lock(m_State->configMutex);
        return m_State->sampleCounts.count(count) != 0;
    }

    int Device::SystemVersion() const
    {
        std::lock_guard<std::mutex> lock(m_State->configMutex);
        return m_State->systemVersion;
    }

    void Device::SetSystemVersion(int packed)
    {
        std::lock_guard<std::mutex> lock(m_State->configMutex);
        m_State->systemVersion = packed;
    }

    int Device::MaxTotalThreadsPerThreadgroup() const
    {
        std::lock_guard<std::mutex> lock(m_State->configMutex);
        return m_State->maxThreadsPerThreadgroup;
    }

    void Device::SetMaxTotalThreadsPerThreadgroup(int threads)
    {
        std::lock_guard<std::mutex> lock(m_State->configMutex);
        m_State->maxThreadsPerThreadgroup = threads;
    }

    // An answer given through SetProtocolDeclaresInstanceMethod wins over the built-in list, also
    // when it is false. A pair found in neither place is answered with false.
    bool Device::ProtocolDeclaresInstanceMethod(const std::string& protocol, const std::string& selector) const
    {
        static const std::set<std::pair<std::string, std::string>> s_Known = {
            {"MTLRenderCommandEncoder", "setVertexBufferOffset:atIndex:"},
            {"MTLTexture", "newTextureViewWithPixelFormat:textureType:levels:slices:"},
            {"MTLFunction", "setLabel:"},
            {"MTLRenderCommandEncoder", "setDepthClipMode:"},
        };
        std::lock_guard<std::mutex> lock(m_State->configMutex);
        auto it = m_State->protocolAnswers.find({protocol, selector});
        if (it != m_State->protocolAnswers.end())
            return it->second;
        return s_Known.count({protocol, selector}) != 0;
    }

    void Device::SetProtocolDeclaresInstanceMethod(const std::string& protocol, const std::string& selector, bool declares)
    {
        std::lock_guard<std::mutex> lock(m_State->configMutex);
        m_State->protocolAnswers[{protocol, selector}] = declares;
    }

    // ----- Creations -----

    namespace
    {
        // Counts the levels down to a largest side of 1, rounding down at each halving. A size of
        // 256 by 64 takes eight halvings and gives 9 levels; 300 goes 150, 75, 37, 18, 9, 4, 2, 1
        // and gives 9 as well.
        int FullMipChain(int width, int height, int depth)
        {
            int largest = std::max(width, std::max(height, depth));
            int levels = 1;
            while (largest > 1)
            {
                largest >>= 1;
                ++levels;
            }
            return levels;
        }
    }

    // Checks the whole descriptor first and returns null for an invalid one, which is counted as
    // refused and not added to the list of created textures.
    TextureRef Device::NewTexture(const TextureDescriptor& d)
    {
        const bool multisample = d.type == kTextureType2DMultisample;
        const bool is3D = d.type == kTextureType3D;
        const bool isArray = d.type == kTextureType1DArray || d.type == kTextureType2DArray || d.type == kTextureTypeCubeArray;
        const bool isCube = d.type == kTextureTypeCube || d.type == kTextureTypeCubeArray;
        const bool is1D = d.type == kTextureType1D || d.type == kTextureType1DArray;
        // Worked out before configMutex is taken, because SupportsTextureSampleCount and
        // SystemVersion lock it themselves. Sizes that do not belong to the type must be exactly
        // 1: the depth outside 3D, the array length outside arrays, the height in 1D. Multisample
        // type and a sample count above 1 go together, with one mip level and no compressed
        // format. Depth counts in the mip limit only for 3D: 16 by 16 by 64 allows 7 levels, where
        // 16 by 16 in 2D allows 5.
        bool valid = d.width > 0 && d.height > 0 && d.width <= 16384 && d.height <= 16384 && FormatLayout(d.pixelFormat).bytesPerBlock > 0 &&
                     !(multisample && IsCompressedFormat(d.pixelFormat)) &&
                     d.type <= kTextureType3D && d.depth >= 1 && (is3D ? d.depth <= 2048 : d.depth == 1) && d.arrayLength >= 1 &&
                     d.arrayLength <= 2048 && (isArray || d.arrayLength == 1) && d.mipmapLevelCount >= 1 &&
                     d.mipmapLevelCount <= FullMipChain(d.width, d.height, is3D ? d.depth : 1) && SupportsTextureSampleCount(d.sampleCount) &&
                     (multisample == (d.sampleCount > 1)) && (!multisample || d.mipmapLevelCount == 1) && (!isCube || d.width == d.height) &&
                     (!is1D || d.height == 1) && d.storageMode <= kStorageModeMemoryless &&
                     (d.storageMode != kStorageModeMemoryless || SystemVersion() >= 100000);
        if (!valid)
        {
            std::lock_guard<std::mutex> lock(m_State->configMutex);
            ++m_State->refusedTextures;
            return nullptr;
        }
        {
            std::lock_guard<std::mutex> lock(m_State->configMutex);
            // The latest ones: a long run makes a drawable every frame.
            if (m_State->createdTextures.size() >= 1024)
                m_State->createdTextures.erase(m_State->createdTextures.begin(), m_State->createdTextures.begin() + 512);
            // Reaching 1024 entries removes the oldest 512 at once, so the list then holds 513
            // with this one and is not shifted again for another 511 textures.
            m_State->createdTextures.push_back(d);
        }
        return std::make_shared<Texture>(d, m_State);
    }

    BufferRef Device::NewBuffer(size_t length, uint32_t options)
    {
        // The storage mode sits in bits 4 to 7 of the options, so 0x20 gives mode 2. A buffer
        // cannot be memoryless, and values above that mode are refused with it.
        const uint32_t storage = (options >> 4) & 0xF;
        if (length == 0 || length > MaxBufferLength() || storage >= kStorageModeMemoryless)
            return nullptr;
        return std::make_shared<Buffer>(length, options, m_State);
    }

    // The source must have at least length readable bytes. A null source is allowed and copies
    // nothing, and a request refused by the other overload comes back as null without touching the
    // source.
    BufferRef Device::NewBuffer(const void* bytes, size_t length, uint32_t options)
    {
        BufferRef buffer = NewBuffer(length, options);
        if (buffer && bytes != nullptr)
            std::memcpy(buffer->Bytes(), bytes, length);
        return buffer;
    }

    CommandQueueRef Device::NewCommandQueue()
    {
        {
            std::lock_guard<std::mutex> lock(m_State->configMutex);
            ++m_State->commandQueues;
        }
        return std::make_shared<CommandQueue>(m_State);
    }

    DepthStencilStateRef Device::NewDepthStencilState(const DepthStencilDescriptorRef& descriptor)
    {
        if (!descriptor)
            return nullptr;
        {
            std::lock_guard<std::mutex> lock(m_State->configMutex);
            ++m_State->depthStencilStates;
        }
        return std::make_shared<DepthStencilState>(*descriptor);
    }

    // Anisotropy must lie between 1 and 16, and the lower clamp must be neither negative nor above
    // the upper one; equal clamps are accepted. Refused descriptors give null and are not counted.
    SamplerStateRef Device::NewSamplerState(const SamplerDescriptorRef& descriptor)
    {
        if (!descriptor || descriptor->maxAnisotropy < 1 || descriptor->maxAnisotropy > 16 || descriptor->lodMinClamp > descriptor->lodMaxClamp ||
            descriptor->lodMinClamp < 0.0f)
            return nullptr;
        {
            std::lock_guard<std::mutex> lock(m_State->configMutex);
            ++m_State->samplerStates;
        }
        return std::make_shared<SamplerState>(*descriptor);
    }

    namespace
    {
        // Knows the listed spellings only; any other type name, such as a typedef in the shader,
        // gives kDataTypeNone and no error.
        DataType DataTypeNamed(const std::string& name)
        {
            static const std::map<std::string, DataType> s_Types = {
                {"float", kDataTypeFloat},   {"float2", kDataTypeFloat2}, {"float3", kDataTypeFloat3}, {"float4", kDataTypeFloat4},
                {"half", kDataTypeHalf},     {"half2", kDataTypeHalf2},   {"half3", kDataTypeHalf3},   {"half4", kDataTypeHalf4},
                {"int", kDataTypeInt},       {"int2", kDataTypeInt2},     {"int3", kDataTypeInt3},     {"int4", kDataTypeInt4},
                {"uint", kDataTypeUInt},     {"uint2", kDataTypeUInt2},   {"uint3", kDataTypeUInt3},   {"uint4", kDataTypeUInt4},
                {"ushort2", kDataTypeUShort2}, {"ushort3", kDataTypeUShort3}, {"ushort4", kDataTypeUShort4},
                {"uchar2", kDataTypeUChar2}, {"uchar3", kDataTypeUChar3}, {"uchar4", kDataTypeUChar4},
            };
            auto it = s_Types.find(name);
            return it != s_Types.end() ? it->second : kDataTypeNone;
        }

        int LineAt(const std::string& text, size_t position)
        {
            return 1 + int(std::count(text.begin(), text.begin() + long(std::min(position, text.size())), '\n'));
        }

        // Comments become spaces (line breaks kept), so brackets and qualifiers in them count for nothing.
        std::string StripComments(const std::string& source)
        {
            // Characters are overwritten and never removed, so positions and line numbers in the
            // result agree with the source that was passed in, and the error messages can name its
            // lines.
            std::string out = source;
            for (size_t i = 0; i + 1 < out.size(); ++i)
            {
                if (out[i] == '/' && out[i + 1] == '/')
                    for (; i < out.size() && out[i] != '\n'; ++i)
                        out[i] = ' ';
                else if (out[i] == '/' && out[i + 1] == '*')
                {
                    size_t j = i;
                    for (; j < out.size() && !(j > i + 1 && out[j - 1] == '*' && out[j] == '/'); ++j)
                        if (out[j] != '\n')
                            out[j] = ' ';
                    if (j < out.size())
                        out[j] = ' ';
                    i = j;
                }
            }
            return out;
        }

        // The first unbalanced bracket as a compiler message naming its line, or empty.
        std::string BracketError(const std::string& text)
        {
            // Each open bracket waits here with its position until a closing one of the same kind
            // meets it on top. In "(a[b)" the round bracket finds the square one on top, so the
            // error names the ')'. Angle brackets are not tracked.
            std::vector<std::pair<char, size_t>> open;
            for (size_t i = 0; i < text.size(); ++i)
            {
                const char c = text[i];
                if (c == '(' || c == '[' || c == '{')
                    open.emplace_back(c, i);
                else if (c == ')' || c == ']' || c == '}')
                {
                    const char expected = c == ')' ? '(' : c == ']' ? '[' : '{';
                    if (open.empty() || open.back().first != expected)
                        return "program_source:" + std::to_string(LineAt(text, i)) + ": error: unbalanced '" + std::string(1, c) + "'";
                    open.pop_back();
                }
            }
            // With several brackets left open, the one opened last is reported, at the line where
            // it was opened.
            if (!open.empty())
                return "program_source:" + std::to_string(LineAt(text, open.back().second)) + ": error: unbalanced '" +
                       std::string(1, open.back().first) + "'";
            return {};
        }

        // Cuts at separators outside all brackets, angle ones included: "map<a, b> x, c" at commas
        // gives "map<a, b> x" and " c". Parts keep their surrounding blanks. A last part of blanks
        // only is dropped, so an empty parameter list gives no parts.
        std::vector<std::string> SplitTopLevel(const std::string& text, char separator)
        {
            std::vector<std::string> parts;
            int depth = 0;
            std::string current;
            for (char c : text)
            {
                depth += (c == '(' || c == '[' || c == '<' || c == '{') ? 1 : (c == ')' || c == ']' || c == '>' || c == '}') ? -1 : 0;
                if (c == separator && depth == 0)
                {
                    parts.push_back(current);
                    current.clear();
                }
                else
                    current += c;
            }
            if (current.find_first_not_of(" \t\r\n") != std::string::npos)
                parts.push_back(current);
            return parts;
        }

        // Returns the text between the struct's opening brace and the first closing one, or an
        // empty string when no such struct is found, which then splits into no members. The name
        // goes into the pattern unescaped, so it must be a plain identifier; both callers pass a
        // captured word.
        std::string StructBody(const std::string& source, const std::string& name)
        {
            const std::regex head("struct\\s+" + name + "\\s*\\{([^}]*)\\}");
            std::smatch match;
            return std::regex_search(source, match, head) ? match[1].str() : std::string();
        }

        // The [[attribute(n)]] members of a struct; a patch_control_point<T> member adds T's members as
        // control-point data.
        void StructAttributes(const std::string& source, const std::string& name, bool patch, bool controlPoints, std::vector<FunctionAttribute>& out)
        {
            // From "float3 position [[attribute(2)]]" the groups are the type float3, the name
            // position and the index 2. Members without the attribute are passed over.
            static const std::regex attribute("(\\w+)\\s+(\\w+)\\s*\\[\\[\\s*attribute\\s*\\(\\s*(\\d+)\\s*\\)\\s*\\]\\]");
            static const std::regex controlPoint("patch_control_point\\s*<\\s*(\\w+)\\s*>");
            for (const std::string& member : SplitTopLevel(StructBody(source, name), ';'))
            {
                std::smatch match;
                if (std::regex_search(member, match, attribute))
                {
                    FunctionAttribute a;
                    a.attributeType = DataTypeNamed(match[1].str());
                    a.name = match[2].str();
                    a.attributeIndex = std::stoi(match[3].str());
                    // A patch function's own members are per-patch data, while those reached
                    // through patch_control_point are per-control-point data. The recursion below
                    // passes controlPoints as true, so exactly one of the two flags is set for a
                    // patch and neither for an ordinary vertex function.
                    a.isPatchData = patch && !controlPoints;
                    a.isPatchControlPointData = controlPoints;
                    out.push_back(a);
                }
                else if (patch && std::regex_search(member, match, controlPoint))
                    StructAttributes(source, match[1].str(), true, true, out);
            }
        }

        // One parameter: a resource binding becomes an argument, [[stage_in]] the attributes.
        void ScanParameter(const std::string& source, const std::string& parameter, FunctionInfo& info)
        {
            // The captured name is the word directly before the brackets: "constant Globals& g
            // [[buffer(1)]]" becomes a buffer argument g with index 1. A parameter that matches
            // neither pattern, such as a vertex id, adds nothing to the function's info.
            static const std::regex binding("(\\w+)\\s*\\[\\[\\s*(buffer|texture|sampler)\\s*\\(\\s*(\\d+)\\s*\\)\\s*\\]\\]");
            static const std::regex stageIn("(\\w+)(?:\\s*<[^>]*>)?\\s+(\\w+)\\s*\\[\\[\\s*stage_in\\s*\\]\\]");
            std::smatch match;
            if (std::regex_search(parameter, match, binding))
            {
                FunctionArgument argument;
                const std::string kind = match[2].str();
                argument.kind = kind == "buffer" ? kArgumentBuffer : kind == "texture" ? kArgumentTexture : kArgumentSampler;
                argument.index = std::stoi(match[3].str());
                argument.name = match[1].str();
                info.arguments.push_back(argument);
            }
            else if (std::regex_search(parameter, match, stageIn))
                StructAttributes(source, match[1].str(), info.patchType != 0, false, info.attributes);
        }
    }

    // Does not compile anything: it scans the text for errors it can recognise and for function
    // heads, from which the Function objects are built. The options are ignored. Failed attempts
    // count as compiled libraries too, and their source is kept as the last one, because both are
    // recorded before the checks.
    LibraryRef Device::NewLibraryWithSource(const std::string& original, const CompileOptionsRef& /*options*/, ErrorRef* error)
    {
        auto refuse = [&](const std::string& reason) -> LibraryRef {
            if (error != nullptr)
                *error = std::make_shared<Error>(3, "Compilation failed", reason);
            return nullptr;
        };
        {
            std::lock_guard<std::mutex> lock(m_State->configMutex);
            ++m_State->librariesCompiled;
            m_State->lastLibrarySource = original;
        }
        // All later checks work on the stripped text, so a bracket, an #error or a function head
        // inside a comment has no effect.
        const std::string source = StripComments(original);
        const std::string brackets = BracketError(source);
        if (!brackets.empty())
            return refuse(brackets);
        // There is no preprocessing, so the directive refuses the source even inside an #if branch
        // that would not be taken.
        const size_t fault = source.find("#error");
        if (fault != std::string::npos)
            return refuse("program_source:" + std::to_string(LineAt(source, fault)) + ": error: #error in the source");
        // The groups are the whole patch attribute, its kind, its count, the qualifier and the
        // function name. "[[patch(quad, 16)]] vertex Out hull(" gives quad, 16, vertex and hull;
        // without the attribute the first three stay unmatched. The match ends with the opening
        // parenthesis, on which the next step relies.
        static const std::regex function(
            "(\\[\\[\\s*patch\\s*\\(\\s*(\\w+)\\s*(?:,\\s*(\\d+))?\\s*\\)\\s*\\]\\]\\s*)?\\b(vertex|fragment|kernel)\\s+[\\w:<>,\\s]+?\\s+(\\w+)\\s*\\(");
        std::vector<FunctionRef> functions;
        for (std::sregex_iterator it(source.begin(), source.end(), function), end; it != end; ++it)
        {
            // The parameters run to the matching parenthesis; a body must follow.
            const size_t open = size_t(it->position(0) + it->length(0)) - 1;
            // The loop starts on the opening parenthesis itself, so depth becomes 1 in the first
            // round and returns to 0 only at its partner. Parentheses inside attributes such as
            // [[buffer(0)]] are counted in and out on the way.
            int depth = 0;
            size_t close = open;
            for (; close < source.size(); ++close)
            {
                depth += source[close] == '(' ? 1 : source[close] == ')' ? -1 : 0;
                if (depth == 0)
                    break;
            }
            const size_t body = source.find_first_not_of(" \t\r\n", close + 1);
            // Without a brace after the parameters this is only a declaration, or not a function
            // at all, and it is skipped without an error.
            if (close >= source.size() || body == std::string::npos || source[body] != '{')
                continue;
            FunctionInfo info;
            const std::string qualifier = (*it)[4].str();
            info.type = qualifier == "vertex" ? kFunctionTypeVertex : qualifier == "fragment" ? kFunctionTypeFragment : kFunctionTypeKernel;
            info.name = (*it)[5].str();
            // The patch attribute counts only on vertex functions. Any kind other than quad gives
            // type 1, and a missing control point count is stored as 0.
            if ((*it)[1].matched && info.type == kFunctionTypeVertex)
            {
                info.patchType = (*it)[2].str() == "quad" ? 2u : 1u;
                info.patchControlPointCount = (*it)[3].matched ? std::stoi((*it)[3].str()) : 0;
            }
            // The patch type must be set before this loop, because ScanParameter reads it to
            // decide how the stage_in attributes are flagged.
            for (const std::string& parameter : SplitTopLevel(source.substr(open + 1, close - open - 1), ','))
                ScanParameter(source, parameter, info);
            functions.push_back(std::make_shared<Function>(std::move(info), m_State));
        }
        if (functions.empty())
            return refuse("program_source:1: error: no vertex, fragment or kernel function");
        // Success clears the caller's error, so one left from an earlier call is not taken for
        // this result.
        if (error != nullptr)
            error->reset();
        return std::make_shared<Library>(std::move(functions));
    }

    namespace
    {
        // Compares enum positions, so it depends on the order of VertexFormat: two closed ranges,
        // and everything from kVertexFormatInt on. A float format added after that one would count
        // as an integer format.
        bool IsIntegerVertexFormat(VertexFormat format)
        {
            return (format >= kVertexFormatUChar2 && format <= kVertexFormatChar4) || (format >= kVertexFormatUShort2 && format <= kVertexFormatShort4) ||
                   format >= kVertexFormatInt;
        }

        // A list of what is allowed: a format added to the enum cannot blend until it is named
        // here.
        bool CanBlend(PixelFormat format)
        {
            switch (format)
            {
                case kPixelFormatR8Unorm: case kPixelFormatR8Unorm_sRGB: case kPixelFormatR16Unorm: case kPixelFormatR16Float:
                case kPixelFormatRG8Unorm: case kPixelFormatRG8Unorm_sRGB: case kPixelFormatB5G6R5Unorm: case kPixelFormatA1BGR5Unorm:
                case kPixelFormatABGR4Unorm: case kPixelFormatR32Float: case kPixelFormatRG16Unorm: case kPixelFormatRG16Float:
                case kPixelFormatRGBA8Unorm: case kPixelFormatRGBA8Unorm_sRGB: case kPixelFormatBGRA8Unorm: case kPixelFormatBGRA8Unorm_sRGB:
                case kPixelFormatRGB10A2Unorm: case kPixelFormatRG11B10Float: case kPixelFormatRGB9E5Float: case kPixelFormatRG32Float:
                case kPixelFormatRGBA16Unorm: case kPixelFormatRGBA16Float: case kPixelFormatBGRA10_XR: case kPixelFormatBGR10_XR:
                    return true;
                default:
                    return false;
            }
        }
    }

    // The checks run in a fixed order and the first one that fails gives the reason, so the caller
    // learns of one problem at a time. Refused pipelines return null and are not counted.
    RenderPipelineStateRef Device::NewRenderPipelineState(const RenderPipelineDescriptorRef& descriptor, ErrorRef* error)
    {
        auto refuse = [&](const std::string& reason) -> RenderPipelineStateRef {
            if (error != nullptr)
                *error = std::make_shared<Error>(1, "Render pipeline state creation failed", reason);
            return nullptr;
        };
        if (!descriptor)
            return refuse("no descriptor");
        const RenderPipelineDescriptor& d = *descriptor;
        if (!d.vertexFunction)
            return refuse("No vertex function was set");
        if (d.vertexFunction->GetFunctionType() != kFunctionTypeVertex)
            return refuse("The vertex function " + d.vertexFunction->FunctionName() + " is not a vertex function");
        if (d.fragmentFunction && d.fragmentFunction->GetFunctionType() != kFunctionTypeFragment)
            return refuse("The fragment function " + d.fragmentFunction->FunctionName() + " is not a fragment function");
        if (!SupportsTextureSampleCount(d.sampleCount))
            return refuse("Sample count " + std::to_string(d.sampleCount) + " is not supported");
        for (int i = 0; i < kMaxColorAttachments; ++i)
        {
            const RenderPipelineColorAttachmentDescriptorRef& a = d.PeekColorAttachment(i);
            // An absent attachment or one with the invalid format is an unused slot and is not
            // checked, even when its blending flag is set.
            if (!a || a->pixelFormat == kPixelFormatInvalid)
                continue;
            if (BytesPerPixel(a->pixelFormat) == 0 || IsDepthFormat(a->pixelFormat) || IsStencilFormat(a->pixelFormat) || IsCompressedFormat(a->pixelFormat))
                return refuse("Colour attachment " + std::to_string(i) + " has the pixel format " + PixelFormatName(a->pixelFormat) +
                              ", which is not colour renderable");
            if (a->blendingEnabled && !CanBlend(a->pixelFormat))
                return refuse("Colour attachment " + std::to_string(i) + " with the pixel format " + PixelFormatName(a->pixelFormat) +
                              " cannot blend");
        }
        if (d.depthAttachmentPixelFormat != kPixelFormatInvalid && !IsDepthFormat(d.depthAttachmentPixelFormat))
            return refuse(std::string("The depth attachment pixel format ") + PixelFormatName(d.depthAttachmentPixelFormat) + " is not a depth format");
        if (d.stencilAttachmentPixelFormat != kPixelFormatInvalid && !IsStencilFormat(d.stencilAttachmentPixelFormat))
            return refuse(std::string("The stencil attachment pixel format ") + PixelFormatName(d.stencilAttachmentPixelFormat) +
                          " is not a stencil format");
        if (d.vertexDescriptor)
        {
            for (int i = 0; i < kMaxVertexAttributes; ++i)
            {
                const VertexAttributeDescriptorRef& a = d.vertexDescriptor->PeekAttribute(i);
                if (!a || a->format == kVertexFormatInvalid)
                    continue;
                const VertexBufferLayoutDescriptorRef& layout = d.vertexDescriptor->PeekLayout(a->bufferIndex);
                // A stride of 0 is accepted only with the constant step function, where the
                // reading does not advance from vertex to vertex.
                if (a->bufferIndex < 0 || a->bufferIndex >= kMaxBufferIndex || !layout || (layout->stride == 0 && layout->stepFunction != kVertexStepFunctionConstant))
                    return refuse("Vertex attribute " + std::to_string(i) + " reads buffer " + std::to_string(a->bufferIndex) + ", which has no layout");
                // The attribute must end within the stride: 12 bytes at offset 12 need a stride of
                // at least 24, and a stride of 20 is refused.
                if (layout->stepFunction != kVertexStepFunctionConstant && a->offset + VertexFormatSize(a->format) > layout->stride)
                    return refuse("Vertex attribute " + std::to_string(i) + " at offset " + std::to_string(a->offset) + " is past the stride " +
                                  std::to_string(layout->stride) + " of buffer " + std::to_string(a->bufferIndex));
            }
            // The loop above checks what the descriptor declares, and this one checks what the
            // function reads. An attribute that is declared but not read is therefore fine, while
            // one that is read but not declared is refused.
            for (const FunctionAttribute& attribute : d.vertexFunction->StageInputAttributes())
            {
                const VertexAttributeDescriptorRef& a = d.vertexDescriptor->PeekAttribute(attribute.attributeIndex);
                const std::string what = "Vertex function " + d.vertexFunction->FunctionName() + " reads attribute " + attribute.name + "(" +
                                         std::to_string(attribute.attributeIndex) + ")";
                if (!a || a->format == kVertexFormatInvalid)
                    return refuse(what + ", which the vertex descriptor lacks");
                // Depends on the order of DataType, in which the values from kDataTypeInt up are
                // taken as integers. An int4 input fed from a float format is refused, and so is a
                // float4 input fed from an integer format.
                const bool integerRead = attribute.attributeType >= kDataTypeInt;
                if (integerRead != IsIntegerVertexFormat(a->format))
                    return refuse(what + (integerRead ? " as an integer from a float format" : " as a float from an integer format"));
            }
        }
        else if (!d.vertexFunction->StageInputAttributes().empty())
            return refuse("Vertex function " + d.vertexFunction->FunctionName() + " has attributes but the pipeline has no vertex descriptor");
        if (error != nullptr)
            error->reset();
        {
            std::lock_guard<std::mutex> lock(m_State->configMutex);
            ++m_State->renderPipelineStates;
        }
        return std::make_shared<RenderPipelineState>(d);
    }

    // The simple form: the state gets the device's own thread limit and no stage input. A null
    // function and a function of another type are both refused, each with its own reason.
    ComputePipelineStateRef Device::NewComputePipelineState(const FunctionRef& function, ErrorRef* error)
    {
        if (!function || function->GetFunctionType() != kFunctionTypeKernel)
        {
            if (error != nullptr)
                *error = std::make_shared<Error>(1, "Compute pipeline state creation failed", function ? "The function is not a kernel" : "No function was set");
            return nullptr;
        }
        if (error != nullptr)
            error->reset();
        return std::make_shared<ComputePipelineState>(function, false, MaxTotalThreadsPerThreadgroup());
    }

    ComputePipelineStateRef Device::NewComputePipelineState(const ComputePipelineDescriptorRef& descriptor, ErrorRef* error)
    {
        if (!descriptor)
        {
            if (error != nullptr)
                *error = std::make_shared<Error>(1, "Compute pipeline state creation failed", "No descriptor");
            return nullptr;
        }
        // The other overload does the checking of the function and fills in or clears the error.
        // Its state serves only as proof of success and is replaced below by one with the
        // descriptor's settings.
        ComputePipelineStateRef state = NewComputePipelineState(descriptor->computeFunction, error);
        if (!state)
            return nullptr;
        const int limit = MaxTotalThreadsPerThreadgroup();
        // The descriptor can lower the device's limit but not raise it: with a limit of 1024, a
        // request for 512 gives 512, while 2000 and 0 both give 1024.
        const int maxThreads = descriptor->maxTotalThreadsPerThreadgroup > 0 ? std::min(descriptor->maxTotalThreadsPerThreadgroup, limit) : limit;
        state = std::make_shared<ComputePipelineState>(descriptor->computeFunction, descriptor->stageInputDescriptor != nullptr, maxThreads);
        state->SetLabel(descriptor->label);
        return state;
    }

    // ----- What was made, validation, frames, completion -----

    const std::vector<TextureDescriptor>& Device::CreatedTextures() const { return m_State->createdTextures; }
    int Device::RefusedTextures() const { return m_State->refusedTextures; }
    int Device::CommandQueues() const { return m_State->commandQueues; }
    int Device::DepthStencilStatesMade() const { return m_State->depthStencilStates; }
    int Device::RenderPipelineStatesMade() const
    {
        std::lock_guard<std::mutex> lock(m_State->configMutex);
        return m_State->renderPipelineStates;
    }
    int Device::SamplerStatesMade() const
    {
        std::lock_guard<std::mutex> lock(m_State->configMutex);
        return m_State->samplerStates;
    }

    int Device::LibrariesCompiled() const
    {
        std::lock_guard<std::mutex> lock(m_State->configMutex);
        return m_State->librariesCompiled;
    }

    std::string Device::LastLibrarySource() const
    {
        std::lock_guard<std::mutex> lock(m_State->configMutex);
        return m_State->lastLibrarySource;
    }

    // Returns a copy made under the lock, so the caller can walk it while other threads report
    // further failures.
    std::vector<std::string> Device::ValidationFailures() const
    {
        std::lock_guard<std::mutex> lock(m_State->logMutex);
        return m_State->failures;
    }

    // Empties the list only. The open frame's failure count stays, and texts already printed are
    // still not printed again.
    void Device::ClearValidationFailures()
    {
        std::lock_guard<std::mutex> lock(m_State->logMutex);
        m_State->failures.clear();
    }

    FrameSummary Device::CurrentFrame() const
    {
        std::lock_guard<std::mutex> lock(m_State->logMutex);
        return m_State->current;
    }

    // Closed frames only, oldest first and at most 256; the one still being counted comes from
    // CurrentFrame.
    std::vector<FrameSummary> Device::Frames() const
    {
        std::lock_guard<std::mutex> lock(m_State->logMutex);
        return std::vector<FrameSummary>(m_State->frames.begin(), m_State->frames.end());
    }

    void Device::CloseFrame() { m_State->CloseFrame(); }

    // The entries are turned into text here, when somebody asks, and not at commit time. That
    // happens under logMutex, so commits and validation reports wait until all kept records are
    // written out. The oldest record comes first.
    std::vector<CommandBufferRecord> Device::RecentRecords() const
    {
        std::lock_guard<std::mutex> lock(m_State->logMutex);
        std::vector<CommandBufferRecord> records;
        records.reserve(m_State->recent.size());
        for (const auto& kept : m_State->recent)
        {
            CommandBufferRecord& record = records.emplace_back();
            record.name = kept.first;
            record.lines.reserve(kept.second->size());
            for (const RecordEntry& entry : *kept.second)
                record.lines.push_back(entry.Text());
        }
        return records;
    }

    // Both switching on and switching off set the releases back to 0, so an allowance given
    // earlier does not carry over into a new hold.
    void Device::HoldCompletion(bool hold)
    {
        {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            m_State->hold = hold;
            m_State->releases = 0;
        }
        m_State->changed.notify_all();
    }

    // Adds to the allowance: during a hold, a call with 2 lets two buffers run, after which the
    // rest wait again. The buffers need not be committed yet, since unused releases stay until the
    // next HoldCompletion.
    void Device::ReleaseCompletion(int buffers)
    {
        {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            m_State->releases += buffers;
        }
        m_State->changed.notify_all();
    }

    // Idle means that nothing is running and nothing can be taken. Buffers held back, or waiting
    // behind an uncommitted one, do not count, so pending may be above 0 on return. It must not be
    // called from within a buffer's Execute, because busy is cleared only after that returns.
    void Device::WaitUntilIdle()
    {
        std::unique_lock<std::mutex> lock(m_State->mutex);
        m_State->changed.wait(lock, [this] { return !m_State->busy && !m_State->AnyRunnable(); });
    }

    // Counts buffers from Commit until Run has finished them, including held ones and the one
    // running now. Buffers that are only enqueued are not in it.
    int Device::PendingCommandBuffers() const
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        return m_State->pending;
    }
}
