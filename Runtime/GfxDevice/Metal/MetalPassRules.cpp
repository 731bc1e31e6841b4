/*
 * Decides how a Metal render pass is set up and paces frames. The free functions derive load and
 * store actions, attachment positions, sample counts and pixel formats purely from their
 * arguments. FormatSetTable gives equal format signatures the same small index, which the device
 * can keep as an id. FrameLimiter is a counting semaphore whose atomic count handles the
 * uncontended case, so the system semaphore is used only when a thread has to wait or be woken.
 */
#include "Runtime/GfxDevice/Metal/MetalPassRules.h"

#include <algorithm>

namespace metal
{
    StoreAction GetStoreAction(int engineStore, int resolveFlags, bool hasResolveTexture, bool hasStoreAndResolve)
    {
        int action = engineStore;
        // First reduces the engine's value to what the attachment can do. With a resolve texture 0
        // becomes 2 and 3 becomes 1; without one 1 and 2 become 0, as there is nothing to resolve
        // into. So 3 ends as a resolve with a texture and as "don't care" without.
        if (hasResolveTexture)
        {
            if (action == 0 || action == 2)
                action = 2;
            else if (action == 1 || action == 3)
                action = 1;
        }
        else if (action == 0 || action == 1 || action == 2)
        {
            action = 0;
        }
        // Overrides the choice above: if samples must be kept and the combined action is
        // unavailable, they are stored and the store action does not resolve.
        if ((resolveFlags & kResolveKeepMultisample) != 0 && !hasStoreAndResolve)
            return kStoreStore;
        switch (action)
        {
            case 2: return hasStoreAndResolve ? kStoreStoreAndMultisampleResolve : kStoreMultisampleResolve;
            case 1: return kStoreMultisampleResolve;
            case 0: return kStoreStore;
            default: return kStoreDontCare;
        }
    }

    LoadAction GetLoadAction(int engineLoad)
    {
        if (engineLoad == 2)
            return kLoadDontCare;
        if (engineLoad == 1)
            return kLoadClear;
        // Unknown values load, which preserves the existing contents.
        return kLoadLoad;
    }

    AttachmentPlace GetAttachmentPlace(int dimension, int mip, int face, int slice, int levelCount)
    {
        AttachmentPlace place;
        // Mip 7 of a 5-level texture becomes level 4; a level count of 0 gives level 0.
        place.level = levelCount > 0 ? std::clamp(mip, 0, levelCount - 1) : 0;
        // Only the field that suits the dimension is written, and the others keep their defaults.
        // The face is limited to the six faces of a cube.
        if (dimension == 3)
            place.depthPlane = std::max(slice, 0);
        else if (dimension == 5)
            place.slice = std::max(slice, 0);
        else if (dimension == 4)
            place.slice = std::clamp(face, 0, 5);
        return place;
    }

    int ApplySampleCountRule(int requested, bool (*supports)(void* context, int count), void* context)
    {
        // Requests are limited to 1 to 4, so 0 gives 1 and 8 gives 4. If the callback rejects the
        // count, 4 is used without asking again; a null callback accepts the count.
        int count = requested <= 0 ? 1 : std::min(requested, 4);
        if (supports != nullptr && !supports(context, count))
            count = 4;
        return count;
    }

    uint32_t RenderTextureFormatToPixelFormat(int renderTextureFormat, bool srgb)
    {
        struct Pair
        {
            uint16_t linear;
            uint16_t srgb;
        };
        // Indexed directly by the render texture format, so the order of the rows matters. Equal
        // numbers mean that sRGB makes no difference, and 0 is Metal's invalid pixel format, also
        // returned for values out of range.
        static const Pair kFormats[28] = {
            {80, 81},   // 0 BGRA8Unorm
            {0, 0},     // 1 depth
            {115, 115}, // 2 RGBA16Float
            {0, 0},     // 3 shadow map
            {40, 40},   // 4 B5G6R5Unorm
            {42, 42},   // 5 ABGR4Unorm
            {41, 41},   // 6 A1BGR5Unorm
            {70, 71},   // 7 RGBA8Unorm
            {90, 90},   // 8 RGB10A2Unorm
            {92, 92},   // 9 RG11B10Float
            {110, 110}, // 10 RGBA16Unorm
            {125, 125}, // 11 RGBA32Float
            {105, 105}, // 12 RG32Float
            {65, 65},   // 13 RG16Float
            {55, 55},   // 14 R32Float
            {25, 25},   // 15 R16Float
            {10, 11},   // 16 R8Unorm
            {123, 123}, // 17 RGBA32Uint
            {103, 103}, // 18 RG32Uint
            {53, 53},   // 19 R32Uint
            {80, 81},   // 20 BGRA8Unorm
            {0, 0},     // 21
            {92, 92},   // 22 RG11B10Float
            {60, 60},   // 23 RG16Unorm
            {113, 113}, // 24 RGBA16Uint
            {30, 31},   // 25 RG8Unorm
            {552, 553}, // 26 BGRA10_XR
            {554, 555}, // 27 BGR10_XR
        };
        if (renderTextureFormat < 0 || renderTextureFormat >= 28)
            return 0;
        return srgb ? kFormats[renderTextureFormat].srgb : kFormats[renderTextureFormat].linear;
    }

    uint16_t FormatSetTable::Get(const FormatSignature& signature)
    {
        auto found = m_Indices.find(signature);
        if (found != m_Indices.end())
            return found->second;
        // The index is the position the signature is about to take. Entries are only appended
        // here, so indices given out earlier stay valid.
        const uint16_t index = (uint16_t)m_Signatures.size();
        m_Indices.emplace(signature, index);
        m_Signatures.push_back(signature);
        return index;
    }

    FrameLimiter::FrameLimiter(int64_t maximum) : m_Maximum(maximum)
    {
        m_Semaphore.Create();
    }

    FrameLimiter::~FrameLimiter() { m_Semaphore.Destroy(); }

    void FrameLimiter::Acquire()
    {
        int previous = m_Count.load();
        for (;;)
        {
            if (previous == -2147483647)
                return;
            // A failed exchange reloads "previous", so the loop retries with the current count.
            if (m_Count.compare_exchange_weak(previous, previous - 1))
                break;
        }
        // A count below zero is the number of waiting threads. Going from 1 to 0 takes a free
        // slot; going from 0 to -1 has to wait for Release.
        if (previous <= 0)
            m_Semaphore.Wait();
    }

    void FrameLimiter::Release(int n)
    {
        int previous = m_Count.load();
        int next = 0;
        for (;;)
        {
            if (previous >= m_Maximum)
                return;
            // Adding in 64 bits avoids an overflow before the sum is capped at the maximum.
            next = (int)std::min<int64_t>(m_Maximum, (int64_t)previous + n);
            if (m_Count.compare_exchange_weak(previous, next))
                break;
        }
        // Wakes just as many threads as the release has covered. From -2 with n = 3 the count
        // becomes 1 if the maximum allows it, and both waiters are signalled; from -3 with n = 1
        // it becomes -2, and one is.
        const int unblocked = std::max(0, -previous) - std::max(0, -next);
        for (int i = 0; i < unblocked; ++i)
            m_Semaphore.Signal();
    }
}
