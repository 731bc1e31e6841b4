/*
 * Carries texture data from resource files to the graphics device in the order it was queued. A
 * queued command waits in the incoming queue until IssueReads gives it a read slot and ring buffer
 * bytes. CompleteReads then takes finished slots oldest first, runs a convert or decrunch job
 * where the format or flags ask for one, and moves the command to the ready queue. ProcessUploads
 * drives the cycle: it hands ready commands to the device, releases their bytes, raises their
 * version and issues new reads last, so a command needs at least two passes. Read slots, ring
 * buffer and ready queue share one first-in, first-out order, and the buffer's Release depends on
 * it.
 */
#include "Runtime/Graphics/Texture/AsyncUploadManager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/GLTextureSettings.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/CrunchDecoder.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Files/DataDamage.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicStack.h"

namespace
{
    AsyncUploadManager* s_AsyncUploadManager = nullptr;

    // Every command the manager ever made, for its destruction (commands sit in pools, queues and
    // slots at that point).
    std::vector<AsyncUploadCommand*>& AsyncUploadAllCommands()
    {
        // One list for the whole process: the manager's destructor deletes what it holds and
        // clears it, so two managers must not be alive together. AllocateCommand appends under the
        // manager's lock.
        static std::vector<AsyncUploadCommand*> commands;
        return commands;
    }

    // These are the values held in bits 14-17 of the packed word, and the same numbers go to
    // ApplySamplerSettings as literals. A value outside 2 to 6 makes AsyncUploadToDevice report
    // failure.
    enum : uint32_t
    {
        kAsyncUploadDimension2D = 2,
        kAsyncUploadDimension3D = 3,
        kAsyncUploadDimensionCube = 4,
        kAsyncUploadDimension2DArray = 5,
        kAsyncUploadDimensionCubeArray = 6,
    };

    uint32_t AsyncUploadNextPowerOfTwo(uint32_t v)
    {
        uint32_t p = 1;
        // Stopping at the top bit matters: one more shift would give 0 and the loop would not end.
        // For example 5000 gives 8192, 4096 stays 4096 and 0 gives 1; a value above 0x80000000
        // comes back unchanged.
        while (p < v && p != 0x80000000u)
            p <<= 1;
        return p < v ? v : p;
    }

    // Clearing the lowest set bit leaves 0 just for a power of two: 64 & 63 is 0, but 96 & 95 is
    // 64. Zero and negative sizes count as not a power of two.
    bool AsyncUploadIsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

    // Bytes a format needs past its images: one pixel for the plain formats (their readers may touch
    // one past the end), none for the block-compressed ones.
    uint64_t AsyncUploadExtraBytes(int32_t format) { return IsBlockCompressedTextureFormat(format) ? 0 : uint64_t(std::max(GetBytesPerPixel(format), 0)); }

    // Example of the packed word: 0x40840C holds 12 mips (0x0C), anisotropic level 4 (0x400),
    // dimension 2 (2 << 14 = 0x8000), usage mode 0 and filter mode 1 (1 << 22 = 0x400000).
    uint32_t AsyncUploadDimension(const AsyncUploadCommand& command) { return (command.packed >> 14) & 0xFu; }
    int AsyncUploadUsageMode(const AsyncUploadCommand& command) { return int((command.packed >> 18) & 0xFu); }

    // Unpacks the sampler state. The format is a parameter of its own because the filter
    // restriction at the end depends on it, and decrunching may have changed the command's format
    // by then.
    GLTextureSettings AsyncUploadSettings(const AsyncUploadCommand& command, int32_t format)
    {
        GLTextureSettings settings;
        settings.m_FilterMode = int32_t((command.packed >> 22) & 0x7u);
        settings.m_Aniso = int32_t((command.packed >> 8) & 0x3Fu);
        settings.m_MipBias = command.mipBias;
        settings.m_WrapU = int32_t((command.packed >> 25) & 0x3u);
        settings.m_WrapV = int32_t((command.packed >> 27) & 0x3u);
        settings.m_WrapW = int32_t((command.packed >> 29) & 0x3u);
        Texture::RestrictFilterForTextureFormat(settings, format);
        return settings;
    }

    int AsyncUploadColorSpace(const AsyncUploadCommand& command) { return command.flags & kAsyncUploadColorSpaceMask; }

    int AsyncUploadGraphicsFormat(const AsyncUploadCommand& command)
    {
        // Asks first with the command's color space; a result of 0 is taken as no match and the
        // lookup is repeated with the color space flag off.
        uint32_t format = GetGraphicsFormat(command.format, AsyncUploadColorSpace(command) != 0);
        if (format == 0)
            format = GetGraphicsFormat(command.format, false);
        return int(format);
    }

    // Levels lie one behind the other, largest first, so the offset is the sum of the sizes before
    // it. For an 8x8 image of 4-byte pixels, level 2 starts at 256 + 64 = 320. Sizes stop at 1, so
    // level 2 of an 8x2 image counts as 2x1.
    uint64_t AsyncUploadLevelOffset(int32_t width, int32_t height, int32_t format, int level)
    {
        uint64_t offset = 0;
        for (int k = 0; k < level; ++k)
            offset += CalculateImageSize(std::max(width >> k, 1), std::max(height >> k, 1), format);
        return offset;
    }

    // Job kind 1: the file data made into the device-size images.
    void AsyncUploadConvertImagesJob(void* userData)
    {
        // Reads the file bytes at command.data and writes through the pixel pointers of
        // scaledImage and paddedImage, which IssueRead placed in the same ring buffer allocation.
        // Those bytes must stay taken until the job's fence is done.
        AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(userData);
        if (command.width == 0 || command.height == 0 || command.data == nullptr)
            return;
        const int imageCount = std::max(command.imageCount, 1);
        // The extraction reads a texture's pixel block: the file bytes are copied into a temporary one.
        SharedTextureData* source = NewSharedTextureData(kMemTempJobAlloc, command.dataWidth, command.dataHeight, command.format,
                                                         command.dataSize, imageCount, command.MipCount(), true, false);
        if (source == nullptr || source->GetData() == nullptr)
        {
            if (source != nullptr)
                source->Release();
            return;
        }
        // dataSize covers one image with its levels, so the copy takes dataSize times the image
        // count, the same product IssueRead asked the file for.
        memcpy(source->GetData(), command.data, size_t(command.dataSize * uint64_t(imageCount)));
        // In usage mode 6 AsyncUploadToDevice uploads paddedImage to the first texture and does
        // not look at scaledImage, so the scaling work is left out.
        const bool paddedOnly = AsyncUploadUsageMode(command) == 6;
        auto fill = [&](AsyncUploadImage& image, int index, int level, int blitMode) {
            // A target may be absent or have fewer levels than the file; such levels are skipped,
            // since writing them would run past the space reserved for the image.
            if (image.pixels == nullptr || level >= image.mipCount)
                return;
            const int w = std::max(image.width >> level, 1), h = std::max(image.height >> level, 1);
            uint8_t* levelStart = image.pixels + image.imageSize * uint64_t(index) + AsyncUploadLevelOffset(image.width, image.height, image.format, level);
            // A block-compressed level has no single pixels to address, so a plain copy goes block
            // by block through CopyCompressedLevel instead of through a pixel view.
            if (blitMode == kImageBlitCopy && IsBlockCompressedTextureFormat(image.format))
            {
                CopyCompressedLevel(*source, levelStart, w, h, index);
                return;
            }
            // The view wraps the target memory itself, so the extraction writes straight into the
            // ring buffer and nothing has to be copied back.
            ImageReference view(w, h, w * GetBytesPerPixel(image.format), image.format, levelStart);
            (void)ExtractImage(*source, view, blitMode, true, index);
        };
        for (int index = 0; index < imageCount; ++index)
            for (int level = 0; level < command.MipCount(); ++level)
            {
                if (!paddedOnly)
                    fill(command.scaledImage, index, level, kImageBlitBilinear);
                fill(command.paddedImage, index, level, kImageBlitCopy);
            }
        source->Release();
    }

    // Job kind 2: crunched file data decoded into its block format.
    void AsyncUploadDecrunchJob(void* userData)
    {
        // The result goes into memory of its own, because the ring buffer allocation has room just
        // for the crunched bytes. ProcessUploads frees it after the upload, or the manager's
        // destructor does if the command never got that far.
        AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(userData);
        if (command.data == nullptr)
            return;
        crnd_info info;
        // The decoder takes a 32-bit size, so a larger one is clamped. If the header can't be
        // read, the counts passed on are 0.
        const bool known = crnd_get_info(command.data, uint32_t(std::min<uint64_t>(command.dataSize, 0xFFFFFFFFu)), &info);
        uint64_t size = command.dataSize;
        int32_t format = command.format;
        uint8_t* decoded = DecrunchTexture(command.data, size, format, known ? int32_t(info.levels) : 0, known ? int32_t(info.width) : 0,
                                           known ? int32_t(info.height) : 0, known ? int32_t(info.faces) : 0, kMemTempJobAlloc,
                                           command.path.c_str());
        if (decoded == nullptr)
            return;
        // From here format and dataSize describe the decoded data and no longer the file's. Other
        // code must wait for the job fence before it relies on them.
        command.decrunchedData = decoded;
        command.format = format;
        command.dataSize = size;
        // The decoded size covers the six faces, which are equally large: 393216 bytes give a
        // faceSize of 65536.
        if (AsyncUploadDimension(command) == kAsyncUploadDimensionCube)
            command.faceSize = size / 6;
    }

    void AsyncUploadScheduleJobOrRun(AsyncUploadCommand& command, JobFunc* function)
    {
        // Without worker threads the job runs here and the fence stays empty, so the work is
        // finished on return. The callers test the fence and need not know which way was taken.
        if (GetJobQueueThreadCount() > 0)
            ScheduleJob(command.jobFence, function, &command);
        else
            function(&command);
    }

    // Prepares a reused command. The version is left counting, since textures may still hold
    // fences from earlier uses: going back to an old value would make a finished upload look
    // pending. decrunchedData is dropped without a free, so it must have been released before the
    // command went back to the pool.
    void AsyncUploadResetCommand(AsyncUploadCommand& c)
    {
        c.textureID = c.secondTextureID = 0;
        c.dataSize = c.faceSize = c.elementSize = 0;
        c.imageCount = c.cubeCount = 0;
        c.width = c.height = c.depth = c.dataWidth = c.dataHeight = 0;
        c.uploadFlags = 0;
        c.mipBias = 0;
        c.format = c.forcedFallbackFormat = 0;
        c.packed = 0;
        c.flags = 0;
        c.data = c.decrunchedData = nullptr;
        c.paddedImage = AsyncUploadImage();
        c.scaledImage = AsyncUploadImage();
        c.texture = nullptr;
        c.fileOffset = 0;
        c.bufferBytes = 0;
        c.skipMips = 0;
        c.jobFence = JobFence();
        c.path.clear();
        c.name.clear();
        c.jobKind = 0;
        c.cancelled.store(false);
        // The counter skips 0 if it ever runs over, to keep the rule that a version is not 0.
        if (c.version.load() == 0)
            c.version.store(1);
    }

    // One finished command to the device; false when the upload failed.
    bool AsyncUploadToDevice(GfxDevice& device, AsyncUploadCommand& command)
    {
        const uint32_t dimension = AsyncUploadDimension(command);
        const GLTextureSettings settings = AsyncUploadSettings(command, command.format);
        const bool hasMips = (command.flags & kAsyncUploadHasMips) != 0;
        const int colorSpace = AsyncUploadColorSpace(command);
        const TextureID id{command.textureID};
        const GraphicsCaps& caps = GetGraphicsCaps();
        // Decrunched data replaces the file bytes when there is any; format and dataSize were
        // rewritten along with it.
        const uint8_t* data = command.decrunchedData != nullptr ? command.decrunchedData : command.data;
        switch (dimension)
        {
            case kAsyncUploadDimension2D:
            {
                TextureUploadRequest request;
                request.mipCount = command.MipCount();
                request.forcedFallbackFormat = command.forcedFallbackFormat;
                request.uploadFlags = command.uploadFlags;
                request.usageMode = AsyncUploadUsageMode(command);
                request.colorSpace = colorSpace;
                request.masterTextureLimit = Texture::GetMasterTextureLimit();
                request.device = &device;
                request.downscaleFallback = (command.flags & kAsyncUploadDownscaleFallback) != 0;
                // Shares the request between the two textures: what belongs to the image is
                // replaced, including the mip count set above, while flags, usage mode and color
                // space stay.
                auto uploadImage = [&](TextureID target, const AsyncUploadImage& image, bool dataLarger) {
                    request.textureID = target;
                    request.data = image.pixels;
                    request.dataSize = image.imageSize;
                    request.width = image.width;
                    request.height = image.height;
                    request.mipCount = image.mipCount;
                    request.format = image.format;
                    request.paddedCopy = dataLarger;
                    return Texture::UploadTexture2DData(request);
                };
                bool ok = true;
                // Without conversion the file data is uploaded as it is, and the second texture
                // gets the same bytes. Its upload is tried even if the first one failed; the
                // result is true just when both worked.
                if ((command.flags & kAsyncUploadConvert) == 0)
                {
                    request.data = data;
                    request.dataSize = command.dataSize;
                    request.width = command.width;
                    request.height = command.height;
                    request.format = command.format;
                    const bool npot = !AsyncUploadIsPowerOfTwo(command.width) || !AsyncUploadIsPowerOfTwo(command.height);
                    request.textureID = id;
                    device.DeleteTexture(id);
                    ok = Texture::UploadTexture2DData(request);
                    Texture::ApplySamplerSettings(settings, device, id, 2, hasMips, colorSpace, 2, npot);
                    if ((command.flags & kAsyncUploadSecondTexture) != 0)
                    {
                        const TextureID second{command.secondTextureID};
                        request.textureID = second;
                        device.DeleteTexture(second);
                        ok = Texture::UploadTexture2DData(request) && ok;
                        Texture::ApplySamplerSettings(settings, device, second, 2, hasMips, colorSpace, 2, npot);
                    }
                    return ok;
                }
                // True when the file's image is smaller than the padded target in either
                // direction, for example 100x64 data in a 128x64 target. It applies to paddedImage
                // alone; scaledImage was filled to its whole size.
                const bool dataLarger = command.dataWidth < command.paddedImage.width || command.dataHeight < command.paddedImage.height;
                device.DeleteTexture(id);
                // The choice matches the convert job: mode 6 has no scaled image, so the padded
                // one goes to the first texture. In the other modes the padded image is used just
                // for the second texture.
                if (request.usageMode == 6)
                    ok = uploadImage(id, command.paddedImage, dataLarger);
                else
                    ok = uploadImage(id, command.scaledImage, false);
                Texture::ApplySamplerSettings(settings, device, id, 2, hasMips, colorSpace, 2, false);
                if ((command.flags & kAsyncUploadSecondTexture) != 0)
                {
                    const TextureID second{command.secondTextureID};
                    device.DeleteTexture(second);
                    ok = uploadImage(second, command.paddedImage, dataLarger) && ok;
                    Texture::ApplySamplerSettings(settings, device, second, 2, hasMips, colorSpace, 2, false);
                }
                return ok;
            }
            case kAsyncUploadDimension3D:
                // A device without 3D textures skips the upload and still reports success, so no
                // error is logged for it. The two array kinds below do the same.
                if (caps.features.has3DTextures)
                {
                    device.UploadTexture3D(id, command.data, int(command.dataSize), command.width, command.height, command.depth,
                                           AsyncUploadGraphicsFormat(command), command.MipCount(), command.uploadFlags);
                    Texture::ApplySamplerSettings(settings, device, id, 3, hasMips, colorSpace, 2, false);
                }
                return true;
            case kAsyncUploadDimensionCube:
            {
                device.DeleteTexture(id);
                const bool ok = Cubemap::UploadCubeFaces(id, command.format, data, command.dataSize, command.faceSize, command.width,
                                                         command.height, command.MipCount(), AsyncUploadGraphicsFormat(command),
                                                         command.uploadFlags, device);
                Texture::ApplySamplerSettings(settings, device, id, 4, hasMips, colorSpace, 2, false);
                return ok;
            }
            case kAsyncUploadDimension2DArray:
                if (caps.features.has2DArrayTextures)
                {
                    device.UploadTexture2DArray(id, command.data, size_t(command.elementSize), command.width, command.height, command.depth,
                                                AsyncUploadGraphicsFormat(command), command.MipCount(), command.uploadFlags);
                    Texture::ApplySamplerSettings(settings, device, id, 5, hasMips, colorSpace, 2, false);
                }
                return true;
            case kAsyncUploadDimensionCubeArray:
                if ((caps.shaderCaps & kShaderCapsCubeArray) != 0)
                {
                    device.UploadTextureCubeArray(id, command.data, size_t(command.elementSize), command.width, command.cubeCount,
                                                  AsyncUploadGraphicsFormat(command), command.MipCount(), command.uploadFlags);
                    Texture::ApplySamplerSettings(settings, device, id, 6, hasMips, colorSpace, 2, false);
                }
                return true;
            default: return false;
        }
    }
}

// ---- ring buffer ----------------------------------------------------------------------------------

AsyncUploadRingBuffer::AsyncUploadRingBuffer(uint32_t capacity)
    : m_Capacity(AsyncUploadNextPowerOfTwo(std::max(capacity, 16u)))
{
    m_Storage = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemGfxDevice, m_Capacity, 16));
}

AsyncUploadRingBuffer::~AsyncUploadRingBuffer() { VELTO_FREE(kMemGfxDevice, m_Storage); }

// Hands out n bytes in one piece or null, without waiting. With a capacity of 1024, read at 600
// and write at 900, a request for 200 does not fit the 124 bytes of tail, so 900 is kept as the
// end mark and the block starts at 0, leaving write at 200. The write position is read relaxed,
// which supposes one allocating thread at a time.
uint8_t* AsyncUploadRingBuffer::Allocate(uint32_t n)
{
    const uint32_t read = m_Read.load(std::memory_order_acquire);
    const uint32_t write = m_Write.load(std::memory_order_relaxed);
    uint32_t room = 0;
    uint32_t position = write;
    // Once wrapped, the free room is the gap between write and the oldest held byte, less one
    // byte.
    if (m_Wrapped.load(std::memory_order_relaxed) == 1)
        room = read > write ? read - write - 1 : 0;
    else if (read > write)
        room = 0;
    else
    {
        const uint32_t tail = m_Capacity - write;
        // With read behind write the start of the storage is free up to read. With both equal
        // nothing is held, so the whole capacity may be used from 0.
        const uint32_t limit = read < write ? read : m_Capacity;
        // The tail is also chosen when the start is too small; the room test below then turns the
        // request down.
        if (tail >= n || limit < n)
            room = tail;
        else
        {
            room = limit;
            position = 0;
        }
    }
    if (room < n)
        return nullptr;
    // The end mark tells Release where the used part of the tail stops, so the unused bytes behind
    // it are not counted as held.
    if (position == 0 && write != 0)
    {
        m_EndMark.store(write, std::memory_order_relaxed);
        m_Write.store(0, std::memory_order_relaxed);
        m_Wrapped.fetch_add(1, std::memory_order_relaxed);
    }
    // The release order publishes the end mark and the wrap count together with the new position,
    // for the acquiring load in Release.
    m_Write.fetch_add(n, std::memory_order_release);
    return m_Storage + position;
}

// Gives back the oldest n bytes; no address is passed, so callers must release in the order of
// allocation and with the same sizes. Continuing the example of 1024 bytes: releasing 300 moves
// read from 600 to the end mark 900, and releasing 200 then finds the tail empty, restarts read at
// 0, ends the wrap and leaves read at 200. A size of 0 takes nothing.
void AsyncUploadRingBuffer::Release(uint32_t n)
{
    const uint32_t read = m_Read.load(std::memory_order_relaxed);
    const uint32_t write = m_Write.load(std::memory_order_acquire);
    uint32_t taken = 0;
    if (m_Wrapped.load(std::memory_order_relaxed) == 1)
    {
        const uint32_t end = m_EndMark.load(std::memory_order_relaxed);
        const uint32_t readable = end >= read ? end - read : 0;
        if (readable == 0 && write != 0)
        {
            // The tail is used up, so the oldest bytes now lie at the start of the storage. The
            // wrap count goes back down, and Allocate may use the tail again.
            taken = std::min(n, write);
            if (read != 0)
                m_Read.store(0, std::memory_order_relaxed);
            m_Wrapped.fetch_sub(1, std::memory_order_relaxed);
        }
        else
            taken = std::min(n, readable);
    }
    else
        taken = write > read ? std::min(n, write - read) : 0;
    m_Read.fetch_add(taken, std::memory_order_release);
}

// ---- manager ----------------------------------------------------------------------------------------

AsyncUploadManager::AsyncUploadManager()
{
    m_Incoming = CreateAtomicQueue(kMemGfxDevice);
    m_Ready = CreateAtomicQueue(kMemGfxDevice);
    m_IncomingNodes = CreateAtomicStack();
    m_ReadyNodes = CreateAtomicStack();
    m_Commands = CreateAtomicStack();
    m_Slots = new AsyncReadCommand[kReadSlotCount];
    for (int i = 0; i < kReadSlotCount; ++i)
        m_Slots[i].status.store(kSlotFree);
    // Stocks the pools with one node of each kind and one command per read slot. These are no
    // upper bounds: TakeNode and AllocateCommand make more when a pool is empty.
    for (int i = 0; i < kReadSlotCount; ++i)
    {
        m_IncomingNodes->Push(static_cast<AtomicNode*>(VELTO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(AtomicNode), 16)));
        m_ReadyNodes->Push(static_cast<AtomicNode*>(VELTO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(AtomicNode), 16)));
        AsyncUploadCommand* command = VELTO_NEW(AsyncUploadCommand, kMemGfxDevice);
        // Data slot 0 of the link points back to its command; AllocateCommand gets from the popped
        // node to the command through it.
        command->poolLink.SetData(0, command);
        AsyncUploadAllCommands().push_back(command);
        m_Commands->Push(&command->poolLink);
    }
}

AsyncUploadManager::~AsyncUploadManager()
{
    // The read thread may still write into the buffer, and jobs read it: both end first.
    for (int i = 0; i < kReadSlotCount; ++i)
        if (m_Slots[i].status.load() == kSlotPending)
            AsyncReadWaitDone(m_Slots[i]);
    // Goes through the list of all commands, because a command with a running job may still belong
    // to a read slot and be in no queue.
    for (AsyncUploadCommand* command : AsyncUploadAllCommands())
        if (!command->jobFence.IsEmpty())
            SyncFence(command->jobFence);
    auto freeNodes = [](AtomicStack* stack) {
        while (AtomicNode* node = stack->Pop())
            VELTO_FREE(kMemGfxDevice, node);
        DestroyAtomicStack(stack);
    };
    auto freeQueue = [](AtomicQueue* queue) {
        while (AtomicNode* node = queue->Dequeue())
            VELTO_FREE(kMemGfxDevice, node);
        DestroyAtomicQueue(queue, kMemGfxDevice);
    };
    // A deferred entry was taken out of the incoming queue and is not back in a pool, so neither
    // loop below would free it.
    if (m_Deferred != nullptr)
        VELTO_FREE(kMemGfxDevice, m_Deferred);
    freeQueue(m_Incoming);
    freeQueue(m_Ready);
    freeNodes(m_IncomingNodes);
    freeNodes(m_ReadyNodes);
    // These nodes are members of the commands and are not freed on their own; the stack is just
    // emptied before the commands are deleted.
    while (m_Commands->Pop() != nullptr)
    {
    }
    DestroyAtomicStack(m_Commands);
    for (AsyncUploadCommand* command : AsyncUploadAllCommands())
    {
        VELTO_FREE(kMemTempJobAlloc, command->decrunchedData);
        VELTO_DELETE(command, kMemGfxDevice);
    }
    AsyncUploadAllCommands().clear();
    delete m_Buffer;
    delete[] m_Slots;
}

// Reuses a pooled node or makes a new one. The next pointer is cleared, since a popped node may
// still carry its link from the pool.
AtomicNode* AsyncUploadManager::TakeNode(AtomicStack* pool)
{
    AtomicNode* node = pool->Pop();
    if (node == nullptr)
        node = static_cast<AtomicNode*>(VELTO_MALLOC_ALIGNED(kMemGfxDevice, sizeof(AtomicNode), 16));
    node->SetNext(nullptr);
    return node;
}

AsyncUploadCommand* AsyncUploadManager::AllocateCommand()
{
    if (AtomicNode* node = m_Commands->Pop())
    {
        AsyncUploadCommand* command = static_cast<AsyncUploadCommand*>(node->Data(0));
        AsyncUploadResetCommand(*command);
        return command;
    }
    AsyncUploadCommand* command = VELTO_NEW(AsyncUploadCommand, kMemGfxDevice);
    command->poolLink.SetData(0, command);
    // The lock covers the shared list alone; the pool itself is an atomic stack.
    Mutex::AutoLock lock(m_Lock);
    AsyncUploadAllCommands().push_back(command);
    return command;
}

void AsyncUploadManager::ReturnCommand(AsyncUploadCommand* command)
{
    command->texture = nullptr;
    command->poolLink.SetNext(nullptr);
    m_Commands->Push(&command->poolLink);
}

// The version is read before the command is queued: afterwards another thread could finish it, and
// the fence would hold the raised value and look pending. From the enqueue on the command belongs
// to the manager, which puts it back in the pool by itself.
AsyncUploadFence AsyncUploadManager::QueueUploadCommand(AsyncUploadCommand* command)
{
    AsyncUploadFence fence{command, command->version.load(std::memory_order_acquire)};
    AtomicNode* node = TakeNode(m_IncomingNodes);
    node->SetData(0, command);
    m_Incoming->Enqueue(node);
    m_QueuedCount.fetch_add(1);
    return fence;
}

bool AsyncUploadManager::IsUploadDone(const AsyncUploadCommand* command, uint64_t version)
{
    // A null command counts as done, so a texture with an empty fence has nothing to wait for. A
    // command already reused for another texture has a different version and counts as done too.
    return command == nullptr || command->version.load(std::memory_order_acquire) != version;
}

AsyncUploadFence AsyncUploadManager::GetTextureUploadFence(Object* object)
{
    if (object == nullptr || !object->Is(TYPEOF(Texture)))
        return AsyncUploadFence();
    return static_cast<Texture*>(object)->GetUploadFence();
}

void AsyncUploadManager::CancelUpload(AsyncUploadCommand* command, uint64_t version)
{
    // The version test keeps an old fence from cancelling the upload its command now serves.
    // Nothing is waited for: the command still runs through reading and ProcessUploads, which
    // skips the device for it.
    if (command == nullptr || IsUploadDone(command, version))
        return;
    command->cancelled.store(true, std::memory_order_release);
}

void AsyncUploadManager::WaitForCurrentRead()
{
    if (m_QueuedCount.load() == 0)
        return;
    // Looks at the oldest slot alone, since the slots behind it can't be completed before it. It
    // returns at once if that slot is not pending, for instance while its job is still running.
    AsyncReadCommand& slot = m_Slots[m_ReadIndex];
    if (slot.status.load(std::memory_order_acquire) == kSlotPending)
        AsyncReadWaitDone(slot);
}

// Clears the user data as well, so the caller must have taken the command out of the slot before.
void AsyncUploadManager::FreeSlot(AsyncReadCommand& slot)
{
    Mutex::AutoLock lock(m_Lock);
    slot.status.store(kSlotFree, std::memory_order_release);
    slot.cancel.store(0);
    slot.fileName.clear();
    slot.waiting = false;
    slot.buffer = nullptr;
    slot.size = 0;
    slot.userData = nullptr;
}

void AsyncUploadManager::CompleteReads(bool waitForWork)
{
    // Passes each slot at most once per call and leaves at the first one that is free or still
    // reading, even if later reads are finished. That keeps the ready queue in the order of the
    // ring buffer allocations.
    for (int i = 0; i < kReadSlotCount; ++i)
    {
        AsyncReadCommand& slot = m_Slots[m_ReadIndex];
        if (waitForWork && slot.status.load(std::memory_order_acquire) == kSlotPending)
            AsyncReadWaitDone(slot);
        const int32_t status = slot.status.load(std::memory_order_acquire);
        if (status == kSlotPending || status == kSlotFree)
            return;
        AsyncUploadCommand* command = static_cast<AsyncUploadCommand*>(slot.userData);
        if (status == kSlotDone)
        {
            const bool convert = (command->flags & kAsyncUploadConvert) != 0;
            if (IsCrunchedTextureFormat(command->format) || convert)
            {
                // A slot whose job isn't done is met again on the next call; jobKind keeps the job
                // from being started twice. A command flagged for conversion gets kind 1 even if
                // its format is crunched.
                if (command->jobKind == 0)
                {
                    command->jobKind = convert ? 1 : 2;
                    AsyncUploadScheduleJobOrRun(*command, convert ? &AsyncUploadConvertImagesJob : &AsyncUploadDecrunchJob);
                }
                if (waitForWork && !command->jobFence.IsEmpty())
                    SyncFence(command->jobFence);
                // Later slots wait: uploads keep the order of the reads.
                if (!IsFenceDone(command->jobFence))
                    return;
            }
        }
        // A failed read goes through the ready queue too, so that its bytes leave the ring buffer in
        // the order they were taken.
        AtomicNode* node = TakeNode(m_ReadyNodes);
        node->SetData(0, command);
        // Data slot 1 carries the outcome: null for a good read, 1 for a failed one.
        // ProcessUploads sets it back to null before the node returns to its pool.
        node->SetData(1, reinterpret_cast<void*>(uintptr_t(status == kSlotDone ? 0 : 1)));
        m_Ready->Enqueue(node);
        FreeSlot(slot);
        m_ReadIndex = (m_ReadIndex + 1) % kReadSlotCount;
    }
}

void AsyncUploadManager::IssueReads()
{
    if (m_Buffer == nullptr)
        return;
    // An entry put off earlier goes first, because it was queued before what the incoming queue
    // still holds. While it waits, later entries wait as well, even small ones that would fit.
    AtomicNode* entry = m_Deferred != nullptr ? m_Deferred : m_Incoming->Dequeue();
    while (entry != nullptr)
    {
        AsyncReadCommand& candidate = m_Slots[m_WriteIndex];
        // Slots are used in turn, so if this one is busy, none beyond it is tried; the read index
        // would otherwise meet them out of order.
        AsyncReadCommand* slot = candidate.status.load(std::memory_order_acquire) == kSlotFree ? &candidate : nullptr;
        if (!IssueRead(entry, slot))
            return;
        m_WriteIndex = (m_WriteIndex + 1) % kReadSlotCount;
        m_Deferred = nullptr;
        entry = m_Incoming->Dequeue();
    }
}

// Returns false when the entry must wait for a slot or for buffer room, and keeps it in
// m_Deferred. On true the entry has its slot and its node is back in the pool, even if the read
// was failed at once for its size.
bool AsyncUploadManager::IssueRead(AtomicNode* entry, AsyncReadCommand* slot)
{
    if (slot == nullptr)
    {
        m_Deferred = entry;
        return false;
    }
    AsyncUploadCommand& command = *static_cast<AsyncUploadCommand*>(entry->Data(0));
    const uint64_t fileBytes = command.dataSize * uint64_t(std::max(command.imageCount, 1));
    // One allocation holds the file bytes, then the scaled images, then the padded ones, each part
    // with its extra bytes. Converting one 100x100 image of 4-byte pixels to 128x128 without mips
    // takes 40004 + 65540 + 65540 = 171084 bytes.
    uint64_t total = fileBytes + AsyncUploadExtraBytes(command.format);
    const bool convert = (command.flags & kAsyncUploadConvert) != 0;
    const uint64_t scaledBytes = command.scaledImage.imageSize * uint64_t(std::max(command.scaledImage.imageCount, 0)) +
                                 AsyncUploadExtraBytes(command.scaledImage.format);
    if (convert)
    {
        total += scaledBytes;
        total += command.paddedImage.imageSize * uint64_t(std::max(command.paddedImage.imageCount, 0)) + AsyncUploadExtraBytes(command.paddedImage.format);
    }
    // Rounded up to a multiple of 4, so 10 becomes 12 and the next block starts on a 4-byte
    // boundary. Release must get this same rounded size, which is why it is kept in bufferBytes.
    total = (total + 3) & ~uint64_t(3);
    // A command past what one buffer can hold fails its read rather than waiting for ever.
    const uint32_t bytes = total > 0x80000000ull ? 0x80000000u : uint32_t(total);
    // Leaves a request for a larger buffer. ResizeBuffer can honor it once the issued commands are
    // through; until then the entry stays deferred if it does not fit.
    if (bytes >= m_BufferSize)
        m_RequestedSize = bytes;
    uint8_t* data = total > 0x80000000ull ? nullptr : m_Buffer->Allocate(bytes);
    if (data == nullptr && total <= 0x80000000ull)
    {
        m_Deferred = entry;
        return false;
    }
    {
        Mutex::AutoLock lock(m_Lock);
        command.bufferBytes = data != nullptr ? bytes : 0;
        command.data = data;
        if (convert && data != nullptr)
        {
            command.scaledImage.pixels = data + fileBytes + AsyncUploadExtraBytes(command.format);
            command.paddedImage.pixels = command.scaledImage.pixels + scaledBytes;
        }
        slot->buffer = data;
        // Just the file bytes are read; the rest of the allocation is output space for the convert
        // job.
        slot->size = fileBytes;
        slot->offset = command.fileOffset;
        slot->fileName = command.path;
        slot->userData = &command;
        // An oversized command starts no read. Its slot is marked failed, so CompleteReads and
        // ProcessUploads take it through the normal path and its version still moves on.
        if (data != nullptr)
            AsyncReadRequest(*slot);
        else
            slot->status.store(kSlotFailed, std::memory_order_release);
        // Failed commands count too, because ProcessUploads counts them as completed. If the two
        // counts drifted apart, the buffer could no longer be resized or freed.
        ++m_IssuedCount;
    }
    entry->SetNext(nullptr);
    m_IncomingNodes->Push(entry);
    return true;
}

void AsyncUploadManager::ResizeBuffer(int bufferSizeMB)
{
    // An issued command that is not completed still points into the buffer, so the buffer may be
    // replaced only when both counts agree.
    if (m_IssuedCount != m_CompletedCount)
        return;
    uint32_t expected = m_IssuedCount;
    if (m_QueuedCount.load() == expected)
    {
        // With nothing queued beyond what is done, the buffer is freed and counting starts again
        // at 0. The exchange fails if another thread queued a command since the load; its count is
        // then kept and the code goes on to provide a buffer.
        if (m_QueuedCount.compare_exchange_strong(expected, 0))
        {
            delete m_Buffer;
            m_Buffer = nullptr;
            m_BufferSize = m_RequestedSize = 0;
            m_IssuedCount = m_CompletedCount = 0;
            return;
        }
    }
    // A quality level of 0 megabytes still reads: one megabyte at the least.
    const uint32_t setting = uint32_t(std::clamp(bufferSizeMB, 1, 2047)) << 20;
    // The buffer only grows while work remains. With a setting of 4 MB and a waiting command of 5
    // MB, m_BufferSize becomes 5 MB and the ring buffer rounds its capacity up to 8 MB.
    m_RequestedSize = std::max(m_RequestedSize, setting);
    if (m_RequestedSize > m_BufferSize)
    {
        delete m_Buffer;
        m_BufferSize = m_RequestedSize;
        m_Buffer = new AsyncUploadRingBuffer(m_BufferSize);
    }
}

void AsyncUploadManager::ProcessUploads(GfxDevice& device, int timeSliceMs, int bufferSizeMB, uint32_t stopTextureID)
{
    // At a fixed frame time the frame's step does not follow the wall clock: it waits for the reads
    // and jobs issued before it and uploads everything ready, so a texture reaches the device at the
    // same frame on any machine. A step that waits for one texture keeps its own bound.
    const bool wholeStep = stopTextureID == 0 && GetFixedFrameTime() > 0;
    const double budget = double(timeSliceMs) / 1000.0;
    const auto start = std::chrono::steady_clock::now();
    CompleteReads(wholeStep);
    for (;;)
    {
        const double elapsed = double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()) * 1e-9;
        // The budget is tested between commands, so a single large upload may overrun it. A slice
        // of 0 uploads nothing unless the whole step is asked for.
        if (!wholeStep && elapsed >= budget)
            break;
        AtomicNode* node = m_Ready->Dequeue();
        if (node == nullptr)
            break;
        AsyncUploadCommand* command = static_cast<AsyncUploadCommand*>(node->Data(0));
        const bool readFailed = node->Data(1) != nullptr;
        // The decrunch job writes the command's format, size and data pointer, so it must be over
        // before they are used below.
        if (!command->jobFence.IsEmpty())
            SyncFence(command->jobFence);
        const bool cancelled = command->cancelled.load(std::memory_order_acquire);
        if (readFailed)
        {
            LogPrintf("async texture load: failed to load %s from %s\n", command->name.c_str(), command->path.c_str());
            // The image bytes the texture's file gives a place for are not there: the data is damaged.
            if (command->data != nullptr)
            {
                const std::string problem = "The image data of texture '" + std::string(command->name.c_str()) + "' did not read";
                NoteDamagedDataFile(command->path.c_str(), problem.c_str());
            }
        }
        else if (!cancelled)
        {
            if (!AsyncUploadToDevice(device, *command))
                ErrorString("AsyncResourceUpload failed.");
            if (!command->name.empty())
                device.SetTextureName(TextureID{command->textureID}, command->name.c_str());
        }
        // Runs for failed and cancelled commands as well, since their jobs may have decoded data
        // before the cancel was seen.
        VELTO_FREE(kMemTempJobAlloc, command->decrunchedData);
        command->decrunchedData = nullptr;
        // Taken now, while the command still belongs to this upload; once it is back in the pool
        // another thread may reset it.
        const bool stop = stopTextureID != 0 && command->textureID == stopTextureID;
        ++m_CompletedCount;
        // Commands arrive here in the order of their allocations, as Release requires. A command
        // without a block has bufferBytes 0.
        if (m_Buffer != nullptr)
            m_Buffer->Release(command->bufferBytes);
        // The version moves on before the command can be handed out again.
        command->version.fetch_add(1, std::memory_order_acq_rel);
        ReturnCommand(command);
        node->SetData(1, nullptr);
        node->SetNext(nullptr);
        m_ReadyNodes->Push(node);
        if (stop)
            break;
    }
    // Resizing comes first, so that an entry that waited for a larger buffer can be issued in this
    // same pass.
    ResizeBuffer(bufferSizeMB);
    IssueReads();
}

// ---- the global manager and the device's steps -----------------------------------------------------

AsyncUploadManager* GetAsyncUploadManager() { return s_AsyncUploadManager; }

void CreateAsyncUploadManager()
{
    if (s_AsyncUploadManager == nullptr)
        s_AsyncUploadManager = VELTO_NEW(AsyncUploadManager, kMemManager);
}

void DestroyAsyncUploadManager()
{
    VELTO_DELETE(s_AsyncUploadManager, kMemManager);
    s_AsyncUploadManager = nullptr;
}

int GetAsyncUploadBufferSizeSetting()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    // The size is in megabytes; 4 is used when there are no quality settings.
    return quality != nullptr ? quality->GetCurrent().asyncUploadBufferSize : 4;
}

void RunAsyncUploadStep()
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    GfxDevice* real = GetRealGfxDevicePointer();
    if (device == nullptr || real == nullptr || s_AsyncUploadManager == nullptr)
        return;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int slice = quality != nullptr ? quality->GetCurrent().asyncUploadTimeSlice : 2;
    // The uploads run here, on the real device: a render worker in front of it lets go of the
    // device first (it has run everything recorded before) and takes it back after.
    const bool borrowed = device != real;
    // The front device differs from the real one when a worker stands between; the ownership must
    // be given back after the uploads, on the same condition.
    if (borrowed)
        device->AcquireThreadOwnership();
    // The last argument 0 names no texture to stop at, so the time slice or an empty ready queue
    // ends the step.
    real->AsyncUploadProcess(slice, GetAsyncUploadBufferSizeSetting(), 0);
    if (borrowed)
        device->ReleaseThreadOwnership();
}

void ProcessAsyncUploads(GfxDevice& device, int timeSliceMs, int bufferSizeMB, int stopTextureID)
{
    if (s_AsyncUploadManager != nullptr)
        s_AsyncUploadManager->ProcessUploads(device, timeSliceMs, bufferSizeMB, uint32_t(stopTextureID));
}

// Blocks until the given upload is done, identified by command and version. Commands queued
// earlier are uploaded on the way, as the order is kept; the texture ID ends a pass once its own
// command is through. Each pass has 2 ms for uploads, and the wait for the oldest read between
// passes keeps the loop from spinning while the file is read.
void SyncAsyncUpload(GfxDevice& device, uint32_t textureID, void* command, uint64_t version, int bufferSizeMB)
{
    AsyncUploadManager* manager = s_AsyncUploadManager;
    if (manager == nullptr)
        return;
    while (!AsyncUploadManager::IsUploadDone(static_cast<const AsyncUploadCommand*>(command), version))
    {
        manager->ProcessUploads(device, 2, bufferSizeMB, textureID);
        manager->WaitForCurrentRead();
    }
}
