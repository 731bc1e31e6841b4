#pragma once
// The engine's video playback over the media kit: it owns one media loader, opens a file, a range
// of a file or a URL, plays, pauses, seeks, loops and changes rate, and copies each new picture
// into an RGBA32 texture when it updates (main thread). It also keeps the output record of each
// audio track the loader asks about while it configures its audio.
#include <cstdint>
#include <memory>
#include <vector>

#include "Modules/Video/AVFoundationMediaLoader.h"
#include "Platform/MediaKit/MediaKitTypes.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Utilities/CoreString.h"

class AudioSource;
class AudioSampleProvider;
class Texture2D;
class TextureCache;
class VideoAudioData;
class AVFoundationVideoPlayback;

// Copies pictures into the texture (a texture cache is not used by this system: always null).
struct PixelBufferBlitter
{
    TextureCache* textureCache = nullptr;
    Texture2D* texture = nullptr;
};

// The playback's record that the loader holds: the loader reads only the playback pointer, and the
// record's address is the audio taps' client data.
struct PlayerPriv
{
    std::shared_ptr<AVFoundationMediaLoader> loader;
    AVFoundationVideoPlayback* playback = nullptr;
    bool frameCopied = false;
    PixelBufferBlitter blitter;
};

// A counted reference to an audio sample provider; empty when it holds none.
class AudioSampleProviderHandle
{
public:
    AudioSampleProviderHandle() = default;
    ~AudioSampleProviderHandle() { Release(); }
    AudioSampleProviderHandle(const AudioSampleProviderHandle&) = delete;
    AudioSampleProviderHandle& operator=(const AudioSampleProviderHandle&) = delete;
    AudioSampleProviderHandle(AudioSampleProviderHandle&& other) noexcept : m_Provider(other.m_Provider) { other.m_Provider = nullptr; }
    AudioSampleProviderHandle& operator=(AudioSampleProviderHandle&& other) noexcept;

    // Points the handle at the provider of the id (a counted reference); false when none has it.
    [[nodiscard]] bool Acquire(uint32_t providerId);
    void Release();
    bool IsEmpty() const { return m_Provider == nullptr; }
    AudioSampleProvider* Get() const { return m_Provider; }
    uint32_t GetId() const;

private:
    AudioSampleProvider* m_Provider = nullptr;
};

// One audio track's output.
struct VideoAudioTrackOutput
{
    PPtr<AudioSource> targetAudioSource;
    VideoAudioData* audioData = nullptr;
    AudioSampleProviderHandle sampleProvider;
    uint8_t enabled = 0;
    uint8_t providerSet = 0;
    uint8_t directOutput = 0;
};

class AVFoundationVideoPlayback
{
public:
    // split alpha: the pictures hold colour in their left half and alpha in the right half.
    explicit AVFoundationVideoPlayback(bool hasSplitAlpha = false, std::unique_ptr<VideoMediaSession> session = nullptr,
                                       VideoMainQueue* mainQueue = nullptr);
    ~AVFoundationVideoPlayback();
    AVFoundationVideoPlayback(const AVFoundationVideoPlayback&) = delete;
    AVFoundationVideoPlayback& operator=(const AVFoundationVideoPlayback&) = delete;

    // Opening (each closes what was open first). False when the open could not start; errors that
    // come later go to the error callback.
    [[nodiscard]] bool OpenFile(const core::string& path);
    [[nodiscard]] bool OpenRange(const core::string& path, uint64_t offset, uint64_t size);
    [[nodiscard]] bool OpenURL(const core::string& url);
    void Close();

    void Play() { m_Loader->Play(); }
    void Pause() { m_Loader->Pause(); }
    void Stop() { m_Loader->Stop(); }
    bool IsPlaying() const { return m_Loader->IsPlaying(); }
    // Seeks with zero tolerances (the picture at the time exactly); completion on the main thread.
    void Seek(double seconds, AVFoundationMediaLoader::SeekCompletedCallback completion = nullptr, void* target = nullptr);
    void SetLoop(bool loop) { m_Loader->SetLoop(loop); }
    bool GetLoop() const { return m_Loader->GetLoop(); }
    void SetPlaybackRate(float rate) { m_Loader->SetPlaybackRate(rate); }
    float GetPlaybackRate() const { return m_Loader->GetPlaybackRate(); }
    double GetTime() const;
    bool IsReady() const { return m_Loader->IsReady(); }
    bool IsPrepared() const { return m_Loader->IsReady(); }
    uint32_t GetWidth() const { return m_Loader->GetWidth(); }
    uint32_t GetHeight() const { return m_Loader->GetHeight(); }
    double GetDuration() const { return m_Loader->GetDuration(); }
    double GetFrameRate() const { return m_Loader->GetFrameRate(); }
    int32_t GetStatus() const { return m_Loader->GetStatus(); }

    void SetErrorCallback(AVFoundationMediaLoader::ErrorCallback callback, void* target);
    void SetReadyCallback(AVFoundationMediaLoader::Callback callback, void* target);
    void SetReachedEndCallback(AVFoundationMediaLoader::Callback callback, void* target);

    // The texture pictures go to (made RGBA32 at the video's size on the first picture when null).
    void SetTargetTexture(Texture2D* texture);
    Texture2D* GetTexture() const { return m_Priv.blitter.texture; }
    // Main thread, once per frame: runs the loader's queued work, then copies the picture of the
    // current time into the texture when it is new. Whether a picture was copied.
    bool Update();
    // Copies the picture for the media time when it is new; whether one was copied.
    bool CopyFrameForTime(CMTime mediaTime);

    // Audio track records.
    std::vector<VideoAudioTrackOutput>& GetAudioTrackOutputs() { return m_AudioTrackOutputs; }
    bool IsAudioTrackEnabled(uint16_t track) const;
    bool HasAudioTrackOutput(uint16_t track) const;
    AudioSampleProviderHandle& GetAudioTrackProviderHandle(uint16_t track);
    uint32_t GetAudioTrackProviderId(uint16_t track);
    [[nodiscard]] bool ConfigureAudioTrackOutput(uint16_t track, uint16_t channelCount, uint32_t sampleRate);
    void DiscardAudioTrackSamples();

    AVFoundationMediaLoader& GetLoader() { return *m_Loader; }
    PlayerPriv& GetPlayerPriv() { return m_Priv; }

private:
    // After a picture is in the texture's memory: the texture uploaded (with a device), the copy noted.
    void FinishFrameCopy(Texture2D& texture);
    void RestoreCallbacks();
    PlayerPriv m_Priv;
    std::shared_ptr<AVFoundationMediaLoader> m_Loader;
    bool m_HasSplitAlpha;
    bool m_OwnsTexture = false;
    AVFoundationMediaLoader::ErrorCallback m_ErrorCallback = nullptr;
    AVFoundationMediaLoader::Callback m_ReadyCallback = nullptr;
    AVFoundationMediaLoader::Callback m_ReachedEndCallback = nullptr;
    void* m_ErrorTarget = nullptr;
    void* m_ReadyTarget = nullptr;
    void* m_ReachedEndTarget = nullptr;
    std::vector<uint8_t> m_Pixels;
    std::vector<VideoAudioTrackOutput> m_AudioTrackOutputs;
};
