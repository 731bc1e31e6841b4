#pragma once
// What a texture hands the asynchronous upload for data that lies in a resource file: where the
// bytes are, how many, and how they become the device texture. The common part (sizes, sampling,
// flags) is the texture base's; each texture class fills its own part.
#include <atomic>
#include <cstdint>

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Utilities/CoreString.h"

class Texture;

// One conversion target: {pixels, bytes of one image, width, height, image count, format, mip count}.
struct AsyncUploadImage
{
    uint8_t* pixels = nullptr;
    uint64_t imageSize = 0;
    int32_t width = 0, height = 0;
    int32_t imageCount = 0;
    int32_t format = 0;
    int32_t mipCount = 0;
};

enum AsyncUploadCommandFlags : uint8_t
{
    kAsyncUploadColorSpaceMask = 0x3,
    kAsyncUploadConvert = 1 << 2,
    kAsyncUploadSecondTexture = 1 << 3,
    kAsyncUploadHasMips = 1 << 4,
    kAsyncUploadDownscaleFallback = 1 << 5,
};

struct AsyncUploadCommand
{
    // The command pool's link: a free command sits in the pool as it is.
    AtomicNode poolLink = {};
    uint32_t textureID = 0;
    uint32_t secondTextureID = 0;
    uint64_t dataSize = 0;      // one image with all its levels; rewritten by decrunching
    uint64_t faceSize = 0;      // one cube face
    uint64_t elementSize = 0;   // one element of an array
    int32_t imageCount = 0;
    int32_t cubeCount = 0;
    int32_t width = 0, height = 0;
    int32_t depth = 0;
    int32_t dataWidth = 0, dataHeight = 0;
    uint32_t uploadFlags = 0;
    float mipBias = 0;
    int32_t format = 0;
    int32_t forcedFallbackFormat = 0;
    // Bits 0-7 mip count, 8-13 anisotropic level, 14-17 dimension, 18-21 usage mode, 22-24 filter
    // mode, 25-26, 27-28, 29-30 wrap mode U, V, W.
    uint32_t packed = 0;
    uint8_t flags = 0;
    uint8_t* data = nullptr;
    uint8_t* decrunchedData = nullptr;
    AsyncUploadImage paddedImage;
    AsyncUploadImage scaledImage;
    Texture* texture = nullptr;
    uint64_t fileOffset = 0;
    // Completion counter: never 0, raised by one each time the command finishes. The texture keeps
    // the value it saw at queueing; a different value means done.
    std::atomic<uint64_t> version{1};
    uint32_t bufferBytes = 0;
    int32_t skipMips = 0;
    JobFence jobFence;
    core::string path;
    core::string name;
    uint8_t jobKind = 0;
    // Set when the texture went away before its upload: the bytes are still read and released, but
    // nothing reaches the device texture (whose id may already serve another texture).
    std::atomic<bool> cancelled{false};

    int MipCount() const { return int(packed & 0xFFu); }
    // Sets the three wrap modes of the packed word.
    void SetWrapModes(int u, int v, int w)
    {
        packed = (packed & ~(0x3Fu << 25)) | (uint32_t(u & 3) << 25) | (uint32_t(v & 3) << 27) | (uint32_t(w & 3) << 29);
    }
    void SetHasMips(bool hasMips) { flags = uint8_t(hasMips ? flags | kAsyncUploadHasMips : flags & ~kAsyncUploadHasMips); }
};

// What a texture keeps of its queued upload: the command and its version at queueing.
struct AsyncUploadFence
{
    AsyncUploadCommand* command = nullptr;
    uint64_t version = 0;
};
