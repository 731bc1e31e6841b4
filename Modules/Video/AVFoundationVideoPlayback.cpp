// The engine's video playback over the media loader: opening, the texture copy of new pictures,
// and the audio track records.
#include "Modules/Video/AVFoundationVideoPlayback.h"

#include <cstddef>
#include <cstring>

#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"

// Takes over the other handle's reference without changing the provider's count, and leaves the
// other handle empty. The self check matters: without it, moving a handle onto itself would
// release its provider and leave it null.
AudioSampleProviderHandle& AudioSampleProviderHandle::operator=(AudioSampleProviderHandle&& other) noexcept
{
    if (this != &other)
    {
        Release();
        m_Provider = other.m_Provider;
        other.m_Provider = nullptr;
    }
    return *this;
}

// Takes the new reference before dropping the old one, so a failed acquire returns false with the
// handle still holding its earlier provider.
bool AudioSampleProviderHandle::Acquire(uint32_t providerId)
{
    AudioSampleProvider* provider = nullptr;
    if (!AudioSampleProvider::Acquire(providerId, &provider))
        return false;
    Release();
    m_Provider = provider;
    return true;
}

// Clears the pointer after giving the reference back, so a second call, or a call on an empty
// handle, does nothing.
void AudioSampleProviderHandle::Release()
{
    if (m_Provider != nullptr)
        m_Provider->Release();
    m_Provider = nullptr;
}

uint32_t AudioSampleProviderHandle::GetId() const { return m_Provider != nullptr ? m_Provider->GetId() : 0; }

AVFoundationVideoPlayback::AVFoundationVideoPlayback(bool hasSplitAlpha, std::unique_ptr<VideoMediaSession> session, VideoMainQueue* mainQueue)
    : m_HasSplitAlpha(hasSplitAlpha)
{
    // The loader is handed a pointer to m_Priv, a member of this object, so the back pointer is
    // set before Create runs and the loader has to be detached before this object goes.
    m_Priv.playback = this;
    m_Loader = AVFoundationMediaLoader::Create(&m_Priv, hasSplitAlpha, std::move(session), mainQueue);
    m_Priv.loader = m_Loader;
}

AVFoundationVideoPlayback::~AVFoundationVideoPlayback()
{
    // Detach first: work already waiting on the main queue can keep the loader alive beyond this
    // destructor, and after StopOutput it no longer reaches m_Priv.
    m_Loader->StopOutput();
    m_Loader->Close();
    m_Priv.loader.reset();
    // Deletes just a texture that CopyFrameForTime made; one given through SetTargetTexture stays
    // with its caller.
    if (m_OwnsTexture && m_Priv.blitter.texture != nullptr)
        DeleteEngineObject(m_Priv.blitter.texture);
    for (VideoAudioTrackOutput& output : m_AudioTrackOutputs)
    {
        VELTO_DELETE(output.audioData, kMemVideo);  // made by the audio source under this label
        output.audioData = nullptr;
    }
}

// Closing the loader clears its callbacks, so the copies kept here are put back after Close and
// before the next open, which may already report through them.
void AVFoundationVideoPlayback::RestoreCallbacks()
{
    m_Loader->SetErrorCallback(m_ErrorCallback, m_ErrorTarget);
    m_Loader->SetReadyCallback(m_ReadyCallback, m_ReadyTarget);
    m_Loader->SetReachedEndCallback(m_ReachedEndCallback, m_ReachedEndTarget);
}

// A whole file takes the URL route; only OpenRange passes an offset and size.
bool AVFoundationVideoPlayback::OpenFile(const core::string& path) { return OpenURL(path); }

bool AVFoundationVideoPlayback::OpenRange(const core::string& path, uint64_t offset, uint64_t size)
{
    Close();
    RestoreCallbacks();
    return m_Loader->OpenWithFile(path, offset, size);
}

bool AVFoundationVideoPlayback::OpenURL(const core::string& url)
{
    Close();
    RestoreCallbacks();
    return m_Loader->OpenWithURL(url);
}

// The target texture and the stored callbacks stay for the next open; only the mark that a picture
// has been copied is reset.
void AVFoundationVideoPlayback::Close()
{
    m_Loader->Close();
    m_Priv.frameCopied = false;
}

void AVFoundationVideoPlayback::Seek(double seconds, AVFoundationMediaLoader::SeekCompletedCallback completion, void* target)
{
    // The position is expressed in units of the clip's time scale: at a scale of 600, 1.5 seconds
    // becomes 900/600.
    const CMTime time = CMTimeMakeWithSeconds(seconds, m_Loader->GetTimeScale());
    // Zero tolerance on both sides asks for the exact time rather than a nearby frame that is
    // cheaper to reach.
    m_Loader->SeekTo(time, true, completion, target, kCMTimeZero, kCMTimeZero);
}

double AVFoundationVideoPlayback::GetTime() const { return CMTimeGetSeconds(m_Loader->GetCurrentTime()); }

void AVFoundationVideoPlayback::SetErrorCallback(AVFoundationMediaLoader::ErrorCallback callback, void* target)
{
    m_ErrorCallback = callback;
    m_ErrorTarget = target;
    m_Loader->SetErrorCallback(callback, target);
}

void AVFoundationVideoPlayback::SetReadyCallback(AVFoundationMediaLoader::Callback callback, void* target)
{
    m_ReadyCallback = callback;
    m_ReadyTarget = target;
    m_Loader->SetReadyCallback(callback, target);
}

void AVFoundationVideoPlayback::SetReachedEndCallback(AVFoundationMediaLoader::Callback callback, void* target)
{
    m_ReachedEndCallback = callback;
    m_ReachedEndTarget = target;
    m_Loader->SetReachedEndCallback(callback, target);
}

void AVFoundationVideoPlayback::SetTargetTexture(Texture2D* texture)
{
    // Passing the texture already in use does not delete it, but ownership moves to the caller.
    // After null, the next copied picture creates a texture owned here.
    if (m_OwnsTexture && m_Priv.blitter.texture != nullptr && m_Priv.blitter.texture != texture)
        DeleteEngineObject(m_Priv.blitter.texture);
    m_OwnsTexture = false;
    m_Priv.blitter.texture = texture;
}

bool AVFoundationVideoPlayback::Update()
{
    // Runs the queued main-thread work first, so readiness that arrived since the last call counts
    // in the check below. Loader callbacks can therefore run inside this call.
    RunVideoMainQueue();
    if (!m_Loader->IsReady())
        return false;
    return CopyFrameForTime(m_Loader->GetCurrentTime());
}

// Returns true only when a new picture has reached the texture; no new picture, another pixel
// format or an unusable buffer gives false.
bool AVFoundationVideoPlayback::CopyFrameForTime(CMTime mediaTime)
{
    CVImageBufferRef picture = m_Loader->copyPixelBufferForItemTime(mediaTime);
    if (!picture || picture->pixelFormatType() != kCVPixelFormatType_32BGRA)
        return false;
    // Split alpha: colour from the left half, alpha from the red of the right half.
    const int32_t width = m_HasSplitAlpha ? picture->width() / 2 : picture->width();
    const int32_t height = picture->height();
    if (width <= 0 || height <= 0)
        return false;
    Texture2D* texture = m_Priv.blitter.texture;
    if (texture == nullptr)
    {
        texture = CreateObjectOfType<Texture2D>();
        if (texture == nullptr)
            return false;
        texture->Reset();
        m_Priv.blitter.texture = texture;
        m_OwnsTexture = true;
    }
    // Storage is set up again only when size or format differs. A 3840x1080 split-alpha picture
    // needs a 1920x1080 texture.
    if (texture->GetDataWidth() != width || texture->GetDataHeight() != height || texture->GetTextureFormat() != kTexFormatRGBA32)
    {
        if (!texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, 1))
            return false;
    }
    ImageReference image;
    if (!texture->GetWritableImageReference(image, 0, 0) || image.GetWidth() != width || image.GetHeight() != height)
        return false;
    // A whole picture converts from the decoded frame straight into the texture as RGBA, its top
    // row last (texture rows go bottom up): no BGRA copy of it is made, nor read again.
    if (!m_HasSplitAlpha && picture->convertToRGBA(image.GetRowPtr(height - 1), -ptrdiff_t(image.GetRowBytes())))
    {
        FinishFrameCopy(*texture);
        return true;
    }
    // Reached for split alpha, or when the direct conversion returned false.
    const uint8_t* source = picture->baseAddress();
    const int32_t stride = picture->bytesPerRow();
    // Ensures the loops stay inside the buffer. With split alpha a source row holds two halves, so
    // a width of 960 needs a stride of at least 7680 bytes.
    if (source == nullptr || picture->dataSize() < size_t(stride) * size_t(height) || stride < (m_HasSplitAlpha ? 8 : 4) * width)
        return false;
    for (int32_t row = 0; row < height; ++row)
    {
        // Texture rows go bottom up; the picture's top down.
        const uint8_t* in = source + size_t(height - 1 - row) * size_t(stride);
        uint8_t* out = image.GetRowPtr(row);
        if (!m_HasSplitAlpha)
        {
            // Whole pixels at a time (the compiler vectorises it): swap blue and red.
            for (int32_t x = 0; x < width; ++x)
            {
                uint32_t pixel;
                // Copying through memcpy avoids alignment and aliasing trouble with a plain byte
                // pointer.
                std::memcpy(&pixel, in + size_t(x) * 4, 4);
                // Green and alpha stay in place. On a little-endian machine the bytes 10 20 30 40
                // (hex, BGRA) read as 0x40302010, become 0x40102030 and are stored as 30 20 10 40.
                pixel = (pixel & 0xFF00FF00u) | ((pixel & 0xFFu) << 16) | ((pixel >> 16) & 0xFFu);
                std::memcpy(out + size_t(x) * 4, &pixel, 4);
            }
            continue;
        }
        for (int32_t x = 0; x < width; ++x)
        {
            const uint8_t* bgra = in + size_t(x) * 4;
            out[x * 4 + 0] = bgra[2];
            out[x * 4 + 1] = bgra[1];
            out[x * 4 + 2] = bgra[0];
            // With a width of 960, x = 0 reads byte 3842, the red of the right half's first pixel.
            // The left half's own alpha is ignored.
            out[x * 4 + 3] = in[size_t(x + width) * 4 + 2];
        }
    }
    FinishFrameCopy(*texture);
    return true;
}

void AVFoundationVideoPlayback::FinishFrameCopy(Texture2D& texture)
{
    // Without a graphics device the pixels stay in the texture's own data, and the frame still
    // counts as copied.
    if (IsGfxDeviceCreated())
        texture.Apply(false, false);
    m_Priv.frameCopied = true;
}

bool AVFoundationVideoPlayback::IsAudioTrackEnabled(uint16_t track) const
{
    return track < m_AudioTrackOutputs.size() && m_AudioTrackOutputs[track].enabled != 0;
}

bool AVFoundationVideoPlayback::HasAudioTrackOutput(uint16_t track) const
{
    if (track >= m_AudioTrackOutputs.size())
        return false;
    const VideoAudioTrackOutput& output = m_AudioTrackOutputs[track];
    return output.directOutput != 0 || output.targetAudioSource.Resolve() != nullptr;
}

// The reference points into the track's record, so it must not outlive that record.
AudioSampleProviderHandle& AVFoundationVideoPlayback::GetAudioTrackProviderHandle(uint16_t track)
{
    // Tracks without a provider share one empty handle, released when the process exits.
    static AudioSampleProviderHandle s_Empty;
    if (track < m_AudioTrackOutputs.size() && m_AudioTrackOutputs[track].providerSet != 0)
        return m_AudioTrackOutputs[track].sampleProvider;
    return s_Empty;
}

uint32_t AVFoundationVideoPlayback::GetAudioTrackProviderId(uint16_t track)
{
    const AudioSampleProviderHandle& handle = GetAudioTrackProviderHandle(track);
    return handle.IsEmpty() ? 0 : handle.GetId();
}

// Returns true when there is nothing to set up: no channels, no sample rate, an unknown track or
// no output. False means the provider could not be acquired or the audio source made no audio
// data.
bool AVFoundationVideoPlayback::ConfigureAudioTrackOutput(uint16_t track, uint16_t channelCount, uint32_t sampleRate)
{
    if (channelCount == 0 || sampleRate == 0 || track >= m_AudioTrackOutputs.size())
        return true;
    VideoAudioTrackOutput& output = m_AudioTrackOutputs[track];
    AudioSource* source = output.targetAudioSource.Resolve();
    if (source == nullptr && output.directOutput == 0)
        return true;
    const uint32_t id = AudioSampleProvider::Create(channelCount, sampleRate, sampleRate);
    const bool acquired = output.sampleProvider.Acquire(id);
    // The record's handle, and the tap and audio data that acquire the provider in turn, keep it
    // alive; the creator's reference goes, so the provider goes with the last of them.
    AudioSampleProvider::ReleaseById(id);
    if (!acquired)
        return false;
    output.providerSet = 1;
    // Direct output without an audio source needs the provider alone.
    if (source == nullptr)
        return true;
    // A track configured again (a new open) lets its earlier audio data go first.
    VELTO_DELETE(output.audioData, kMemVideo);
    output.audioData = source->CreateVideoAudio(id);
    return output.audioData != nullptr;
}

// Goes by the handle itself, so tracks without a provider are skipped.
void AVFoundationVideoPlayback::DiscardAudioTrackSamples()
{
    for (VideoAudioTrackOutput& output : m_AudioTrackOutputs)
        if (!output.sampleProvider.IsEmpty())
            output.sampleProvider.Get()->SkipBufferedFrames();
}
