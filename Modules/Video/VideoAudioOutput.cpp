// The media loader's audio output, first form: every enabled audio track plays through the player
// (direct), with the volume and mute of the direct table; tracks follow the playback's enabled
// flags. Taps into the engine's sample providers come with the tracks' engine targets.
#include "Modules/Video/AVFoundationMediaLoader.h"
#include "Modules/Video/AVFoundationVideoPlayback.h"
#include "Runtime/Memory/MemoryMacros.h"

void MarkVideoAudioTapStopped(void*) {}

bool AVFoundationMediaLoader::ConfigureAudioOutput()
{
    const std::vector<VideoMediaTrack> audio = m_Session->AssetTracks(AVMediaTypeAudio);
    if (audio.empty())
        return true;
    m_AudioTaps.resize(audio.size());
    PlayerPriv* priv = m_PlayerPriv.load();
    AVFoundationVideoPlayback* playback = priv != nullptr ? priv->playback : nullptr;
    const std::vector<VideoMediaTrack> itemTracks = m_Session->ItemTracks();
    bool direct = false;
    for (size_t i = 0; i < audio.size(); ++i)
    {
        const bool enabled = playback != nullptr && playback->IsAudioTrackEnabled(uint16_t(i));
        for (size_t k = 0; k < itemTracks.size(); ++k)
            if (itemTracks[k].trackID == audio[i].trackID && itemTracks[k].mediaType == AVMediaTypeAudio)
            {
                m_Session->SetItemTrackEnabled(k, enabled);
                break;
            }
        if (enabled)
            direct = true;
    }
    if (direct && m_DirectAudioInfos.size() < audio.size())
        m_DirectAudioInfos.resize(audio.size());
    m_Session->SetItemAudioMix({});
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

namespace
{
    void VideoAudioApplyDirectVolume(VideoMediaSession& session, uint16_t track, float volume)
    {
        const std::vector<VideoMediaTrack> audio = session.AssetTracks(AVMediaTypeAudio);
        if (track >= audio.size())
            return;
        VideoMediaMixInput input;
        input.trackID = audio[track].trackID;
        input.hasVolume = true;
        input.volume = volume;
        input.volumeTime = kCMTimeZero;
        session.SetItemAudioMix({input});
    }
}

void AVFoundationMediaLoader::SetDirectAudioVolume(float volume, uint16_t track)
{
    if (track >= m_DirectAudioInfos.size() || m_DirectAudioInfos[track].volume == volume)
        return;
    m_DirectAudioInfos[track].volume = volume;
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
