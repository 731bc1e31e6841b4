#pragma once
// The audio sample provider: a single-producer, single-consumer ring of float sample frames between a
// producer thread (a decoder) and the kit's mixer thread, found by its id. The consumer hides gaps
// with short fades. The video audio output drains it.
#include <atomic>
#include <cstdint>


namespace managed
{
    class Object;
    struct Method;
    struct Domain;
}

// The fades of 64 frames over the rising half of a 128-point Hann window.
const float* AudioSampleFadeGains();
// In place over the first min(frames, 64) frames.
void AudioSampleApplyFadeIn(float* data, uint32_t frames, int channels);
// From in to out over the last min(frames, 64) frames (in and out may be the same block).
void AudioSampleApplyFadeOut(const float* in, float* out, uint32_t frames, int channels);

class AudioSampleProvider
{
public:
    typedef uint32_t ProviderId;
    // A native handler of the available and overflow events: (user data, id, frames).
    typedef void (*FramesHandler)(void* userData, ProviderId id, uint32_t frames);

    // A new provider, registered under the next id (skipping 0); the registry holds its first
    // reference until the provider is destroyed.
    static ProviderId Create(uint16_t channels, uint32_t maxFrames, uint32_t sampleRate = 48000);
    // A counted reference to the provider of the id; false when none has it.
    [[nodiscard]] static bool Acquire(ProviderId id, AudioSampleProvider** out);
    static bool BindScriptingObject(ProviderId id, managed::Object* object);
    // The id the next provider would take (tests start the counter near its wrap).
    static void SetNextIdForTests(ProviderId next);
    // Drops the creator's reference of the id (the provider goes with its last reference).
    static void ReleaseById(ProviderId id);

    void Retain() { m_References.fetch_add(1); }
    void Release();

    // Producer thread: the frames accepted.
    uint32_t QueueSampleFrames(const float* frames, uint32_t frameCount);
    // Mixer thread: fills the block of samples; the frames delivered.
    uint32_t ConsumeSampleFrames(float* out, uint32_t sampleCount);
    void SetEnableSilencePadding(bool enabled);
    void SkipBufferedFrames();
    void SetScriptingObject(managed::Object* object);

    void SetFreeFrameThreshold(uint32_t frames) { m_FreeFrameThreshold = frames; }
    void SetAvailableEventEnabled(bool enabled) { m_AvailableEventEnabled = enabled; }
    void SetFramesAvailableHandler(FramesHandler handler, void* userData) { m_AvailableHandler = handler, m_AvailableUserData = userData; }
    void SetOverflowHandler(FramesHandler handler, void* userData) { m_OverflowHandler = handler, m_OverflowUserData = userData; }

    ProviderId GetId() const { return m_Id; }
    uint16_t GetChannelCount() const { return m_Channels; }
    uint32_t GetMaxFrameCount() const { return m_MaxFrames; }
    uint32_t GetCapacityBytes() const { return m_Capacity; }
    uint32_t GetSampleRate() const { return m_SampleRate; }
    uint32_t GetOutputMode() const { return m_OutputMode; }
    void SetOutputMode(uint32_t mode) { m_OutputMode = mode; }
    uint32_t GetBufferedFrames() const;
    uint64_t GetFramesToSkip() const { return m_FramesToSkip.load(); }
    bool IsFadedOut() const { return m_FadedOut; }

    // Made by Create, destroyed by the last Release.
    AudioSampleProvider(uint16_t channels, uint32_t maxFrames, uint32_t sampleRate);
    ~AudioSampleProvider();

private:
    // Whole frames of samples, at most count samples; the samples moved.
    uint32_t Write(const float* samples, uint32_t count);
    uint32_t Read(float* samples, uint32_t count);
    // One side's lock-free copy of whole frames: up to the buffer's end, then once from its start.
    uint32_t Transfer(bool writing, uint8_t* user, uint32_t bytes);
    void RaiseEvent(managed::Method* method, FramesHandler handler, void* userData, uint32_t frames);

    std::atomic<int> m_References{1};
    ProviderId m_Id = 0;
    uint16_t m_Channels = 0;
    uint32_t m_MaxFrames = 0;
    uint32_t m_BytesPerFrame = 0;
    uint32_t m_SampleRate = 48000;
    uint32_t m_OutputMode = 0;
    uint32_t m_ScriptingHandle = 0xFFFFFFFFu;  // a weak handle, or none
    managed::Domain* m_Domain = nullptr;
    uint32_t m_FreeFrameThreshold = 0;
    bool m_AvailableEventEnabled = false;
    FramesHandler m_AvailableHandler = nullptr;
    void* m_AvailableUserData = nullptr;
    FramesHandler m_OverflowHandler = nullptr;
    void* m_OverflowUserData = nullptr;
    std::atomic<uint64_t> m_FramesToSkip{0};
    uint8_t* m_Data = nullptr;
    uint32_t m_Capacity = 0;
    std::atomic<uint32_t> m_ReadIndex{0};
    std::atomic<uint32_t> m_WriteIndex{0};
    bool m_SilenceFill = false;
    bool m_FadedOut = true;
};
