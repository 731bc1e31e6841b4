// The media loader's audio output. Each enabled audio track with an engine target gets a processing
// tap: the kit's audio thread hands the tap the track's audio, the tap silences the player's copy,
// interleaves the samples and queues them to the track's sample provider, which the engine's mixer
// drains. Enabled tracks without a target play through the player, with the volume and mute of the
// direct table applied through the item's audio mix.
#include <cstring>
#include <mutex>

#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Video/AVFoundationMediaLoader.h"
#include "Modules/Video/AVFoundationVideoPlayback.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // One tap's own state; the tap's client data is the owner's record.
    struct VideoAudioTapStorage
    {
        PlayerPriv* playerPriv = nullptr;
        dynamic_array<float> samples{kMemVideo};
        uint16_t trackIndex = 0;
        // Set by the main thread when the owner lets go; the process callback holds the lock while it
        // reads the flag and touches the owner, so once StopOutput returns no callback is still
        // inside the owner.
        bool stopped = false;
        std::mutex stopLock;
        AudioSampleProvider* provider = nullptr;
    };

    VideoAudioTapStorage* VideoAudioStorageOf(MTAudioProcessingTap* tap) { return static_cast<VideoAudioTapStorage*>(MTAudioProcessingTapGetStorage(tap)); }

    void VideoAudioTapInit(MTAudioProcessingTap*, void* clientInfo, void** tapStorageOut)
    {
        VideoAudioTapStorage* storage = VELTO_NEW(VideoAudioTapStorage, kMemVideo);
        storage->playerPriv = static_cast<PlayerPriv*>(clientInfo);
        *tapStorageOut = storage;
    }

    void VideoAudioTapPrepare(MTAudioProcessingTap* tap, CMItemCount maxFrames, const AudioStreamBasicDescription* processingFormat)
    {
        VideoAudioTapStorage* storage = VideoAudioStorageOf(tap);
        if (storage == nullptr || processingFormat == nullptr || maxFrames <= 0)
            return;
        // Sized once for the largest block announced: the process callback never allocates.
        storage->samples.resize_initialized(size_t(maxFrames) * processingFormat->mChannelsPerFrame, 0.0f);
    }

    bool VideoAudioRangeIsEmpty(const CMTimeRange& range)
    {
        return CMTimeIsValid(range.start) && CMTimeIsValid(range.duration) && range.duration.epoch == 0 && range.duration.value >= 0 &&
               range.duration.value == 0;
    }

    void VideoAudioTapProcess(MTAudioProcessingTap* tap, CMItemCount numberFrames, MTAudioProcessingTapFlags, AudioBufferList* bufferList,
                              CMItemCount* numberFramesOut, MTAudioProcessingTapFlags* flagsOut)
    {
        CMTimeRange range;
        CMItemCount delivered = 0;
        if (MTAudioProcessingTapGetSourceAudio(tap, numberFrames, bufferList, flagsOut, &range, &delivered) != 0)
        {
            *numberFramesOut = 0;
            return;
        }
        // Unless the tap takes them below, the player plays the frames it delivered.
        *numberFramesOut = delivered;
        VideoAudioTapStorage* storage = VideoAudioStorageOf(tap);
        if (storage == nullptr)
            return;
        // The source started again from nothing: what the providers hold is stale.
        if (VideoAudioRangeIsEmpty(range))
        {
            std::lock_guard<std::mutex> guard(storage->stopLock);
            if (!storage->stopped && storage->playerPriv != nullptr && storage->playerPriv->playback != nullptr)
                storage->playerPriv->playback->DiscardAudioTrackSamples();
            *numberFramesOut = 0;
            return;
        }
        const uint32_t buffers = bufferList->mNumberBuffers;
        if (numberFrames < 0 || storage->samples.size() < size_t(buffers) * size_t(numberFrames))
            return;  // does not fit: the player keeps the samples
        float* interleaved = storage->samples.data();
        for (uint32_t b = 0; b < buffers; ++b)
        {
            AudioBuffer& buffer = bufferList->mBuffers[b];
            const float* in = static_cast<const float*>(buffer.mData);
            for (CMItemCount n = 0; n < numberFrames; ++n)
                interleaved[size_t(n) * buffers + b] = in != nullptr ? in[n] : 0.0f;
            buffer.mDataByteSize = 0;
        }
        *numberFramesOut = 0;
        std::lock_guard<std::mutex> guard(storage->stopLock);
        if (!storage->stopped && storage->provider != nullptr && storage->playerPriv != nullptr && storage->playerPriv->playback != nullptr &&
            storage->playerPriv->playback->IsAudioTrackEnabled(storage->trackIndex))
            (void)storage->provider->QueueSampleFrames(interleaved, uint32_t(numberFrames));
    }

    void VideoAudioTapFinalize(MTAudioProcessingTap* tap)
    {
        VideoAudioTapStorage* storage = VideoAudioStorageOf(tap);
        if (storage == nullptr)
            return;
        storage->samples.clear_dealloc();
        if (storage->provider != nullptr)
            storage->provider->Release();
        storage->provider = nullptr;
        VELTO_DELETE(storage, kMemVideo);
    }

    // The input parameters of an audio track of the asset with a volume from time zero.
    VideoMediaMixInput VideoAudioVolumeInput(const VideoMediaTrack& track, float volume)
    {
        VideoMediaMixInput input;
        input.trackID = track.trackID;
        input.hasVolume = true;
        input.volume = volume;
        input.volumeTime = kCMTimeZero;
        return input;
    }

    void VideoAudioApplyDirectVolume(VideoMediaSession& session, uint16_t track, float volume)
    {
        const std::vector<VideoMediaTrack> audio = session.AssetTracks(AVMediaTypeAudio);
        if (track >= audio.size())
            return;
        // A new mix holding only this track replaces the item's whole mix.
        session.SetItemAudioMix({VideoAudioVolumeInput(audio[track], volume)});
    }
}

void MarkVideoAudioTapStopped(void* tapStorage)
{
    VideoAudioTapStorage* storage = static_cast<VideoAudioTapStorage*>(tapStorage);
    std::lock_guard<std::mutex> guard(storage->stopLock);
    storage->stopped = true;
}

bool AVFoundationMediaLoader::ConfigureAudioOutput()
{
    const std::vector<VideoMediaTrack> audio = m_Session->AssetTracks(AVMediaTypeAudio);
    if (audio.empty())
        return true;
    m_AudioTaps.resize(audio.size());
    PlayerPriv* priv = m_PlayerPriv.load();
    AVFoundationVideoPlayback* playback = priv != nullptr ? priv->playback : nullptr;
    const std::vector<VideoMediaTrack> itemTracks = m_Session->ItemTracks();
    std::vector<VideoMediaMixInput> inputs;
    bool direct = false;
    for (size_t i = 0; i < audio.size(); ++i)
    {
        const uint16_t track = uint16_t(i);
        const bool enabled = playback != nullptr && playback->IsAudioTrackEnabled(track);
        for (size_t k = 0; k < itemTracks.size(); ++k)
            if (itemTracks[k].trackID == audio[i].trackID && itemTracks[k].mediaType == AVMediaTypeAudio)
            {
                m_Session->SetItemTrackEnabled(k, enabled);
                break;
            }
        if (!enabled)
            continue;
        if (!playback->HasAudioTrackOutput(track))
        {
            direct = true;
            continue;
        }
        const bool hasFormat = audio[i].hasFormat;
        const uint16_t channels = hasFormat ? uint16_t(audio[i].format.audio.mChannelsPerFrame) : 0;
        const uint32_t sampleRate = hasFormat ? uint32_t(audio[i].format.audio.mSampleRate) : 0;
        if (!playback->ConfigureAudioTrackOutput(track, channels, sampleRate))
            return false;
        MTAudioProcessingTapCallbacks callbacks;
        callbacks.version = kMTAudioProcessingTapCallbacksVersion_0;
        callbacks.clientInfo = priv;
        callbacks.init = &VideoAudioTapInit;
        callbacks.finalize = &VideoAudioTapFinalize;
        callbacks.prepare = &VideoAudioTapPrepare;
        callbacks.unprepare = nullptr;
        callbacks.process = &VideoAudioTapProcess;
        if (MTAudioProcessingTapCreate(&callbacks, kMTAudioProcessingTapCreationFlag_PreEffects, &m_AudioTaps[i]) != 0 || !m_AudioTaps[i])
            return false;
        VideoAudioTapStorage* storage = VideoAudioStorageOf(m_AudioTaps[i].get());
        storage->trackIndex = track;
        AudioSampleProvider* provider = nullptr;
        if (AudioSampleProvider::Acquire(playback->GetAudioTrackProviderId(track), &provider))
            storage->provider = provider;
        VideoMediaMixInput input;
        input.trackID = audio[i].trackID;
        input.tap = m_AudioTaps[i];
        inputs.push_back(input);
    }
    // The table only grows: volumes and mutes set before survive a re-open.
    if (direct && m_DirectAudioInfos.size() < audio.size())
        m_DirectAudioInfos.resize(audio.size());
    m_Session->SetItemAudioMix(inputs);
    return true;
}

core::string AVFoundationMediaLoader::GetAudioLanguageCode(uint16_t track) const
{
    const std::vector<VideoMediaTrack> audio = m_Session->AssetTracks(AVMediaTypeAudio);
    if (track >= audio.size())
        return core::string(kMemVideo);
    return core::string(audio[track].languageCode.c_str(), kMemVideo);
}

uint16_t AVFoundationMediaLoader::GetNumAudioChannels(uint16_t track) const
{
    const std::vector<VideoMediaTrack> audio = m_Session->AssetTracks(AVMediaTypeAudio);
    if (track >= audio.size() || !audio[track].hasFormat)
        return 0;
    return uint16_t(audio[track].format.audio.mChannelsPerFrame);
}

void AVFoundationMediaLoader::SetDirectAudioVolume(float volume, uint16_t track)
{
    if (track >= m_DirectAudioInfos.size() || m_DirectAudioInfos[track].volume == volume)
        return;
    m_DirectAudioInfos[track].volume = volume;
    // A muted track takes its volume when it is unmuted.
    if (m_DirectAudioInfos[track].mute != 0)
        return;
    VideoAudioApplyDirectVolume(*m_Session, track, volume);
}

float AVFoundationMediaLoader::GetDirectAudioVolume(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() ? m_DirectAudioInfos[track].volume : 0.0f;
}

void AVFoundationMediaLoader::SetDirectAudioMute(bool mute, uint16_t track)
{
    const float value = mute ? 1.0f : 0.0f;
    if (track >= m_DirectAudioInfos.size() || m_DirectAudioInfos[track].mute == value)
        return;
    m_DirectAudioInfos[track].mute = value;
    VideoAudioApplyDirectVolume(*m_Session, track, mute ? 0.0f : m_DirectAudioInfos[track].volume);
}

bool AVFoundationMediaLoader::GetDirectAudioMute(uint16_t track) const
{
    return track < m_DirectAudioInfos.size() && m_DirectAudioInfos[track].mute != 0;
}
