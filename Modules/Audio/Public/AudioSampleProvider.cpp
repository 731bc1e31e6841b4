/*
 * Queues float audio frames from a producer to a consumer through a ring buffer, and finds
 * providers by numeric id. Create registers a provider; Acquire and Release count its users, and
 * the last Release unlists and deletes it. QueueSampleFrames writes and raises events to a native
 * handler and a managed object, while ConsumeSampleFrames reads and shapes gaps with short fades.
 * Both move bytes through Transfer, where the writer advances m_WriteIndex and the reader
 * m_ReadIndex, so audio passes without a lock as long as each side stays on one thread at a time.
 */
#include "Modules/Audio/Public/AudioSampleProvider.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    struct Registry
    {
        std::shared_mutex lock;
        std::map<uint32_t, AudioSampleProvider*> providers;
        std::atomic<uint32_t> nextId{1};
    };
    Registry& GetRegistry()
    {
        static Registry registry;
        return registry;
    }
}

const float* AudioSampleFadeGains()
{
    // Rising half of a 128-point raised cosine: g[0] is 0, g[32] is 0.5 and g[63] about 0.9994. It
    // is built once, on first use.
    static const struct Table
    {
        float g[64];
        Table()
        {
            for (int i = 0; i < 64; ++i)
                g[i] = float(0.5 - 0.5 * std::cos(double(i) * 2.0 * 3.14159265358979323846 / 128.0));
        }
    } table;
    return table.g;
}

void AudioSampleApplyFadeIn(float* data, uint32_t frames, int channels)
{
    const float* g = AudioSampleFadeGains();
    const uint32_t m = std::min<uint32_t>(frames, 64);
    if (m == 0)
        return;
    // Stretches the 64-entry ramp over a shorter block. With 48 frames e is 1.333, so frame 1
    // lands at 1.333 and its gain is g[1] plus a third of the step to g[2]. The cap at 63 below
    // keeps the last frames inside the table.
    const float e = 64.0f / float(m);
    for (uint32_t k = 0; k < m; ++k)
    {
        const float s = float(k) * e;
        const int at = int(s);
        const int next = std::min(63, int(float(at) + e));
        const float gain = g[at] + (s - float(at)) * (g[next] - g[at]);
        for (int c = 0; c < channels; ++c)
            data[size_t(k) * size_t(channels) + size_t(c)] *= gain;
    }
}

void AudioSampleApplyFadeOut(const float* in, float* out, uint32_t frames, int channels)
{
    const float* g = AudioSampleFadeGains();
    const uint32_t m = std::min<uint32_t>(frames, 64);
    if (m == 0)
        return;
    const float e = 64.0f / float(m);
    // Only the last m frames are written: with 100 frames the ramp covers 36 to 99. A caller
    // passing separate buffers has to copy the earlier frames itself; passing the same buffer
    // twice works in place.
    const uint32_t first = frames - m;
    for (uint32_t k = 0; k < m; ++k)
    {
        const float s = float(k) * e;
        const int at = int(s);
        const int next = std::min(63, int(e + float(at)));
        const float gain = g[63 - at] + (s - float(at)) * (g[63 - next] - g[63 - at]);
        for (int c = 0; c < channels; ++c)
        {
            const size_t i = size_t(first + k) * size_t(channels) + size_t(c);
            out[i] = in[i] * gain;
        }
    }
}

AudioSampleProvider::AudioSampleProvider(uint16_t channels, uint32_t maxFrames, uint32_t sampleRate)
    : m_Channels(channels), m_MaxFrames(maxFrames), m_BytesPerFrame(uint32_t(channels) * 4u), m_SampleRate(sampleRate)
{
    // The smallest power of two not below 4 x channels x frames bytes.
    const uint64_t limit = 8ull * channels * maxFrames;
    // A power of two lets Transfer find a position with a mask and lets the 32-bit indices wrap
    // freely. For 2 channels and 1000 frames, limit is 16000 and the loop stops at 8192, enough
    // for the 8000 bytes needed.
    uint64_t capacity = 1;
    while (capacity * 2 < limit)
        capacity *= 2;
    m_Capacity = uint32_t(std::min<uint64_t>(capacity, 0x80000000ull));
    m_Data = static_cast<uint8_t*>(VELTO_MALLOC(kMemAudio, m_Capacity));
}

AudioSampleProvider::~AudioSampleProvider()
{
    if (m_ScriptingHandle != 0xFFFFFFFFu)
        managed::GCHandleFree(m_ScriptingHandle);
    VELTO_FREE(kMemAudio, m_Data);
}

AudioSampleProvider::ProviderId AudioSampleProvider::Create(uint16_t channels, uint32_t maxFrames, uint32_t sampleRate)
{
    if (channels == 0 || maxFrames == 0)
        return 0;
    AudioSampleProvider* provider = VELTO_NEW(AudioSampleProvider, kMemAudio, channels, maxFrames, sampleRate);
    Registry& registry = GetRegistry();
    uint32_t id = registry.nextId.fetch_add(1);
    if (id == 0)
        id = registry.nextId.fetch_add(1);  // ids skip 0 when the counter wraps
    provider->m_Id = id;
    std::unique_lock<std::shared_mutex> guard(registry.lock);
    registry.providers[id] = provider;
    return id;
}

void AudioSampleProvider::ReleaseById(ProviderId id)
{
    AudioSampleProvider* provider = nullptr;
    if (!Acquire(id, &provider))
        return;
    // Acquire raised the count, so this cannot reach zero: 1 goes to 2, back to 1, and Release
    // takes it to 0 and deletes. With another holder left, the provider lives until that one
    // releases. Call it once per Create, or a second call takes away somebody else's reference.
    provider->m_References.fetch_sub(1);  // the creator's; the acquired one goes below
    provider->Release();
}

void AudioSampleProvider::SetNextIdForTests(ProviderId next) { GetRegistry().nextId.store(next); }

bool AudioSampleProvider::Acquire(ProviderId id, AudioSampleProvider** out)
{
    Registry& registry = GetRegistry();
    std::shared_lock<std::shared_mutex> guard(registry.lock);
    auto it = registry.providers.find(id);
    if (it == registry.providers.end())
        return false;
    // A provider whose last reference is going is no longer handed out.
    int count = it->second->m_References.load();
    // Raises the count only while it is above zero; a failed exchange reloads count and tries
    // again. The object cannot vanish meanwhile, because Release needs the exclusive lock to
    // unlist it before deleting.
    while (count > 0 && !it->second->m_References.compare_exchange_weak(count, count + 1))
    {
    }
    if (count <= 0)
        return false;
    *out = it->second;
    return true;
}

void AudioSampleProvider::Release()
{
    if (m_References.fetch_sub(1) != 1)
        return;
    Registry& registry = GetRegistry();
    {
        std::unique_lock<std::shared_mutex> guard(registry.lock);
        auto it = registry.providers.find(m_Id);
        if (it != registry.providers.end() && it->second == this)
            registry.providers.erase(it);
    }
    AudioSampleProvider* self = this;
    VELTO_DELETE(self, kMemAudio);
}

bool AudioSampleProvider::BindScriptingObject(ProviderId id, ScriptingObjectPtr object)
{
    AudioSampleProvider* provider = nullptr;
    if (!Acquire(id, &provider))
        return false;
    provider->SetScriptingObject(object);
    provider->Release();
    return true;
}

void AudioSampleProvider::SetScriptingObject(ScriptingObjectPtr object)
{
    if (m_ScriptingHandle != 0xFFFFFFFFu)
        managed::GCHandleFree(m_ScriptingHandle);
    m_ScriptingHandle = object != nullptr ? managed::GCHandleNewWeak(object) : 0xFFFFFFFFu;
    m_Domain = managed::GetRootDomain();
}

uint32_t AudioSampleProvider::GetBufferedFrames() const { return (m_WriteIndex.load() - m_ReadIndex.load()) / m_BytesPerFrame; }

uint32_t AudioSampleProvider::Transfer(bool writing, uint8_t* user, uint32_t requested)
{
    const uint32_t mask = m_Capacity - 1;
    std::atomic<uint32_t>& own = writing ? m_WriteIndex : m_ReadIndex;
    const std::atomic<uint32_t>& other = writing ? m_ReadIndex : m_WriteIndex;
    uint32_t moved = 0;
    for (int pass = 0; pass < 2 && moved < requested; ++pass)
    {
        // The own index has one mover, so a relaxed load will do; the acquire load of the other
        // pairs with its fetch_add and makes the bytes copied before it visible.
        const uint32_t index = own.load(std::memory_order_relaxed);
        const uint32_t otherIndex = other.load(std::memory_order_acquire);
        const uint32_t position = index & mask;
        const uint32_t contiguous = m_Capacity - position;
        // Bytes free for the writer or filled for the reader. The unsigned difference holds across
        // a wrap: write index 16 less read index 0xFFFFFFF0 is 32.
        const uint32_t left = writing ? m_Capacity - (index - otherIndex) : otherIndex - index;
        const uint32_t span = std::min({contiguous, left, requested - moved});
        const uint32_t copied = span - span % m_BytesPerFrame;
        if (writing)
            std::memcpy(m_Data + position, user + moved, copied);
        else
            std::memcpy(user + moved, m_Data + position, copied);
        moved += copied;
        // A tail shorter than a frame at the end of the buffer is skipped by both sides.
        own.fetch_add(span == contiguous ? span : copied, std::memory_order_seq_cst);
        // Only a span that ran to the buffer's end earns a second pass, which goes on from
        // position 0.
        if (span != contiguous)
            break;
    }
    return moved;
}

uint32_t AudioSampleProvider::Write(const float* samples, uint32_t count)
{
    return Transfer(true, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(samples)), count * 4u) / 4u;
}

uint32_t AudioSampleProvider::Read(float* samples, uint32_t count) { return Transfer(false, reinterpret_cast<uint8_t*>(samples), count * 4u) / 4u; }

void AudioSampleProvider::RaiseEvent(ScriptingMethodPtr method, FramesHandler handler, void* userData, uint32_t frames)
{
    if (handler != nullptr)
        handler(userData, m_Id, frames);
    if (method == nullptr || m_ScriptingHandle == 0xFFFFFFFFu || m_Domain == nullptr)
        return;
    // A thread unknown to the managed runtime is attached just for this call and detached after
    // it; one already attached stays so.
    managed::Thread* attached = !managed::IsThreadAttached() ? managed::ThreadAttach(m_Domain) : nullptr;
    if (ScriptingObjectPtr object = managed::GCHandleGetTarget(m_ScriptingHandle))
    {
        ScriptingInvocation invocation(object, method);
        invocation.arguments.AddInt(int32_t(frames));
        ScriptingObjectPtr exception = nullptr;
        (void)invocation.Invoke(&exception);
    }
    if (attached != nullptr)
        managed::ThreadDetach(attached);
}

uint32_t AudioSampleProvider::QueueSampleFrames(const float* frames, uint32_t frameCount)
{
    if (m_Data == nullptr || frames == nullptr || frameCount == 0)
        return 0;
    const uint32_t freeBefore = (m_Capacity - (m_WriteIndex.load() - m_ReadIndex.load())) / m_BytesPerFrame;
    const uint32_t accepted = Write(frames, frameCount * m_Channels) / m_Channels;
    const uint32_t freeAfter = (m_Capacity - (m_WriteIndex.load() - m_ReadIndex.load())) / m_BytesPerFrame;
    AudioScriptingClasses* classes = GetAudioScriptingClasses();
    // Fires on the crossing alone: with a threshold of 256, free frames going from 400 to 200
    // raise the event, and 200 to 100 do not. m_AvailableEventEnabled holds back the managed call
    // only; the native handler is called either way.
    if (m_FreeFrameThreshold >= freeAfter && m_FreeFrameThreshold < freeBefore)
    {
        const int64_t available = int64_t(GetBufferedFrames()) - int64_t(m_FramesToSkip.load());
        RaiseEvent(m_AvailableEventEnabled && classes != nullptr ? classes->audioSampleProvider_InvokeSampleFramesAvailable : nullptr, m_AvailableHandler,
                   m_AvailableUserData, uint32_t(std::max<int64_t>(available, 0)));
    }
    if (accepted < frameCount)
    {
        const uint32_t discarded = frameCount - accepted;
        RaiseEvent(classes != nullptr ? classes->audioSampleProvider_InvokeSampleFramesOverflow : nullptr, m_OverflowHandler, m_OverflowUserData,
                   discarded);
        WarningStringFormat("AudioSampleProvider buffer overflow. %u sample frames discarded.", discarded);
    }
    return accepted;
}

uint32_t AudioSampleProvider::ConsumeSampleFrames(float* out, uint32_t sampleCount)
{
    const uint32_t channels = m_Channels;
    const uint32_t frames = sampleCount / channels;
    if (frames == 0 || m_Data == nullptr)
        return 0;
    const uint32_t samples = frames * channels;
    if (m_WriteIndex.load() == m_ReadIndex.load())
    {
        if (!m_SilenceFill)
            return 0;
        std::fill_n(out, samples, 0.0f);
        return frames;
    }
    const uint32_t fadeLength = channels * 64u;
    uint32_t offset = 0;
    const uint64_t skip = m_FramesToSkip.load();
    if (skip > 0)
    {
        // Plays out up to 64 frames of the skipped audio under a fade, so the sound does not stop
        // abruptly. A stereo request for 512 frames with 1000 to skip reads 128 samples here, then
        // drops the other 936 frames, 7488 bytes, if they are buffered.
        const uint32_t wanted = uint32_t(std::min<uint64_t>({uint64_t(fadeLength), uint64_t(channels) * skip, uint64_t(samples)}));
        const uint32_t read = Read(out, wanted);
        AudioSampleApplyFadeOut(out, out, read / channels, int(channels));
        m_FadedOut = true;
        offset = read;
        const uint64_t readFrames = read / channels;
        // Drop the rest of the skip from what is buffered.
        uint64_t dropBytes = std::min<uint64_t>((skip - std::min(skip, readFrames)) * m_BytesPerFrame, m_WriteIndex.load() - m_ReadIndex.load());
        uint64_t dropped = 0;
        for (int pass = 0; pass < 2 && dropBytes > 0; ++pass)
        {
            const uint32_t position = m_ReadIndex.load() & (m_Capacity - 1);
            const uint32_t step = uint32_t(std::min<uint64_t>(dropBytes, m_Capacity - position));
            m_ReadIndex.fetch_add(step);
            dropBytes -= step;
            dropped += step;
        }
        // Takes off only what was really passed, by subtraction, so a remainder stays for the next
        // call and a skip added meanwhile by another thread is not lost.
        m_FramesToSkip.fetch_sub(std::min(skip, readFrames + dropped / m_BytesPerFrame));
    }
    else if (m_FadedOut)
    {
        const uint32_t gap = std::min(fadeLength, samples);
        std::fill_n(out, gap, 0.0f);
        offset = gap;
    }
    const uint32_t rest = samples - offset;
    const uint32_t read = rest > 0 ? Read(out + offset, rest) : 0;
    if (read > 0 && m_FadedOut)
    {
        AudioSampleApplyFadeIn(out + offset, read / channels, int(channels));
        m_FadedOut = false;
    }
    uint32_t written = offset + read;
    // The buffer ran dry, so the frames just read end in a fade: 300 stereo samples give a tail of
    // 128, starting at sample 172 of them. With nothing read the tail is 0 and the fade returns at
    // once.
    if (m_WriteIndex.load() == m_ReadIndex.load() || read < rest)
    {
        const uint32_t tail = std::min(fadeLength, read);
        float* last = out + offset + read - tail;
        AudioSampleApplyFadeOut(last, last, tail / channels, int(channels));
        m_FadedOut = true;
        if (m_SilenceFill)
        {
            std::fill(out + written, out + samples, 0.0f);
            written = samples;
        }
    }
    return written / channels;
}

void AudioSampleProvider::SetEnableSilencePadding(bool enabled)
{
    if (enabled != m_SilenceFill)
        m_FadedOut = true;
    m_SilenceFill = enabled;
}

// Moves no data: it only notes the count, and a later ConsumeSampleFrames does the dropping, so
// m_ReadIndex is moved by the reader alone.
void AudioSampleProvider::SkipBufferedFrames() { m_FramesToSkip.fetch_add(GetBufferedFrames()); }
