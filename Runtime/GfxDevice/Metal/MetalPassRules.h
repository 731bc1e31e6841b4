#pragma once
// The rules of the Metal device's render passes that need no Metal object: the store-action
// mapping, the load actions, where an attachment points inside its texture, the sample-count rule,
// the render-texture pixel formats, the table of render-target format sets and the frame-in-flight
// limiter.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Threads/PlatformSemaphore.h"

namespace metal
{
    // Metal's load and store actions (the values Metal sends).
    enum LoadAction : uint32_t
    {
        kLoadDontCare = 0,
        kLoadLoad = 1,
        kLoadClear = 2,
    };
    enum StoreAction : uint32_t
    {
        kStoreDontCare = 0,
        kStoreStore = 1,
        kStoreMultisampleResolve = 2,
        kStoreStoreAndMultisampleResolve = 3,
        kStoreUnknown = 4,
    };

    // Resolve-option flag 4: the multisample contents are kept as well as resolved.
    enum
    {
        kResolveKeepMultisample = 4,
    };

    // Engine store action (0 store, 1 resolve, 2 store and resolve, 3 don't care) to Metal's.
    StoreAction GetStoreAction(int engineStore, int resolveFlags, bool hasResolveTexture, bool hasStoreAndResolve);
    // Engine load byte (0 load, 1 clear, 2 don't care) to Metal's.
    LoadAction GetLoadAction(int engineLoad);

    // Level, slice and depth plane of an attachment.
    struct AttachmentPlace
    {
        int level = 0;
        int slice = 0;
        int depthPlane = 0;
    };
    // levelCount 0: the attachment has no texture (level 0).
    AttachmentPlace GetAttachmentPlace(int dimension, int mip, int face, int slice, int levelCount);

    // Requested 0 means 1, above 4 means 4; a count the device does not support becomes 4.
    int ApplySampleCountRule(int requested, bool (*supports)(void* context, int count), void* context);

    // The pixel format of a render-texture format (0 for none), sRGB when asked and there is one.
    uint32_t RenderTextureFormatToPixelFormat(int renderTextureFormat, bool srgb);

    // Metal pixel formats the device names.
    enum : uint32_t
    {
        kPixelDepth32Float = 252,
        kPixelStencil8 = 253,
    };

    // The 22-byte render-target format signature.
    struct FormatSignature
    {
        uint16_t colorFormats[8];
        uint16_t depthFormat;
        uint16_t stencilFormat;
        uint8_t sampleCount;
        uint8_t colorCount;
    };
    static_assert(sizeof(FormatSignature) == 22, "the format signature is 22 bytes");
    struct FormatSignatureLess
    {
        bool operator()(const FormatSignature& a, const FormatSignature& b) const { return std::memcmp(&a, &b, sizeof(a)) < 0; }
    };

    // Signature -> small index; indices are never reused while the table lives.
    class FormatSetTable
    {
    public:
        FormatSetTable() { m_Signatures.reserve(16); }
        uint16_t Get(const FormatSignature& signature);
        const FormatSignature& At(uint16_t index) const { return m_Signatures[index]; }
        size_t Size() const { return m_Signatures.size(); }

    private:
        std::map<FormatSignature, uint16_t, FormatSignatureLess> m_Indices;
        std::vector<FormatSignature> m_Signatures;
    };

    // Bounds the frames in flight: Acquire blocks while the count is 0 or less; Release gives back.
    class FrameLimiter
    {
    public:
        explicit FrameLimiter(int64_t maximum);
        ~FrameLimiter();
        FrameLimiter(const FrameLimiter&) = delete;
        FrameLimiter& operator=(const FrameLimiter&) = delete;

        void Acquire();
        void Release(int n);
        int GetCount() const { return m_Count.load(); }
        int64_t GetMaximum() const { return m_Maximum; }

    private:
        std::atomic<int> m_Count{0};
        int64_t m_Maximum;
        PlatformSemaphore m_Semaphore;
    };
}
