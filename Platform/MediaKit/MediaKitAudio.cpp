// The player's sound over SDL2: a decoding thread fills the kit's audio stream, SDL's audio thread
// drains it into the device.
#include "Platform/MediaKit/MediaKitAudio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>

#include "Platform/MediaKit/MediaKitInternal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace
{
    // Decodes the chosen audio streams of one URL, brings them to 48 kHz stereo floats, mixes them
    // and feeds the result to an SDL device. Open sets up decoders, taps and device, then starts a
    // decoding thread that reads a packet, drains its decoder into the track's pending frames and
    // mixes what the running tracks have in common. The device callback pulls from the audio
    // stream on SDL's thread, so the decoding thread touches that stream under the device lock.
    // Destruction stops the decoding thread before it releases anything that thread uses.
    constexpr int kAudioRate = 48000;
    constexpr int kAudioChannels = 2;
    // How far ahead of the device the stream is kept filled.
    constexpr double kAudioAheadSeconds = 0.25;

    std::mutex g_AudioDriverLock;
    std::string g_AudioDriverName;

    // The audio subsystem, started for each playback (SDL counts the starts); the dummy driver when
    // no other starts.
    bool AudioStartSubsystem()
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
            return true;
        // The override priority makes this hint win over a driver named in the environment.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }

    // A driver that starts but has no device to open (a machine without sound): where nothing else
    // uses SDL's audio, it is started again with the dummy driver.
    bool AudioFallBackToDummy()
    {
        const char* driver = SDL_GetCurrentAudioDriver();
        // Already on the dummy driver, so a restart would gain nothing; the subsystem stays
        // started.
        if (driver && std::strcmp(driver, "dummy") == 0)
            return false;
        // Gives back this playback's own start. If the subsystem is still up afterwards, someone
        // else holds a start of it, and the driver cannot be changed under them.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (SDL_WasInit(SDL_INIT_AUDIO) != 0)
        {
            // Another user keeps the driver: stay on it.
            (void)SDL_InitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }

    // One decoded stream and its queue of frames waiting to be mixed. The codec and both
    // resamplers are raw pointers that the playback frees in its destructor, so a copy of a track
    // must not be freed as well.
    struct AudioTrack
    {
        int stream = -1;
        int32_t trackID = 0;
        AVCodecContext* codec = nullptr;
        SwrContext* resampler = nullptr;
        std::vector<float> pending;  // interleaved stereo frames at kAudioRate
        bool ended = false;
        bool positioned = false;  // the first frames before the start are dropped
        // A tapped track: planar float frames in the track's own layout and rate go to the tap.
        MTAudioProcessingTapRef tap;
        SwrContext* tapResampler = nullptr;
        int tapChannels = 0;
        int tapRate = 0;
        int64_t tapNextFrame = -1;  // the source frame the next block starts at
        std::vector<std::vector<float>> tapPlanes;
        std::vector<std::vector<float>> tapBuffers;
    };

    // The largest block a tap is handed at once.
    constexpr int64_t kTapMaxFrames = 4096;

    // Owns the whole chain for one run from one start position. It has no seek or pause: a new
    // position takes a new object. Open runs on the caller's thread; after it succeeds, the
    // tracks, input, packet and frame belong to the decoding thread until the destructor has
    // joined it.
    class AudioPlaybackImpl final : public MKAudioPlayback
    {
    public:
        ~AudioPlaybackImpl() override
        {
            // The order matters. The decoding thread uses the device, the stream and the tracks,
            // so it is joined first; closing the device then ends the callbacks, and only after
            // that can the stream they read from be freed.
            m_Stop = true;
            if (m_Thread.joinable())
                m_Thread.join();
            if (m_Device != 0)
                SDL_CloseAudioDevice(m_Device);
            if (m_Stream)
                SDL_FreeAudioStream(m_Stream);
            for (AudioTrack& track : m_Tracks)
            {
                // Unprepare is called just for a tap that PrepareTap has prepared, and after the
                // join, so it cannot overlap a process call.
                if (track.tap && track.tap->callbacks.unprepare && track.tap->preparedFrames != 0)
                    track.tap->callbacks.unprepare(track.tap.get());
                if (track.tap)
                    track.tap->preparedFrames = 0;
                // These free functions accept null pointers, so a playback whose Open stopped
                // halfway is cleaned up the same way.
                swr_free(&track.tapResampler);
                swr_free(&track.resampler);
                avcodec_free_context(&track.codec);
            }
            av_packet_free(&m_Packet);
            av_frame_free(&m_Frame);
            if (m_Subsystem)
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }

        uint64_t MixedFrames() const override { return m_Mixed.load(); }

        // Builds the chain from input to device and returns false at the first step that leaves
        // nothing to play. What was made by then stays in the members for the destructor to
        // release. A single stream that cannot be decoded is skipped and does not fail the call.
        bool Open(const NSURL& url, const std::vector<int>& streams, double fromSeconds, Volume volume, Stalled stalled, const Taps& taps,
                  const std::shared_ptr<AVAssetResourceLoader>& loader)
        {
            m_From = std::max(0.0, fromSeconds);
            m_Volume = std::move(volume);
            m_Stalled = std::move(stalled);
            m_Input = MKOpenInput(url, nullptr, loader);
            m_Packet = av_packet_alloc();
            m_Frame = av_frame_alloc();
            if (!m_Input || !m_Packet || !m_Frame)
                return false;
            AVChannelLayout stereo;
            av_channel_layout_default(&stereo, kAudioChannels);
            for (int index : streams)
            {
                if (index < 0 || unsigned(index) >= m_Input->nb_streams)
                    continue;
                const AVStream* stream = m_Input->streams[index];
                const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
                AudioTrack track;
                track.stream = index;
                // Uses the container's id where it is positive, else the index plus one, so the id
                // is never 0: stream 0 without an id becomes track 1. The volume and tap lookups
                // are asked with this id.
                track.trackID = stream->id > 0 ? stream->id : index + 1;
                track.codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
                // Each step relies on the one before it, and the chain stops at the first failure.
                // The sample rate is checked because it is divided by later.
                if (!track.codec || avcodec_parameters_to_context(track.codec, stream->codecpar) < 0 || avcodec_open2(track.codec, decoder, nullptr) < 0 ||
                    track.codec->sample_rate <= 0 ||
                    swr_alloc_set_opts2(&track.resampler, &stereo, AV_SAMPLE_FMT_FLT, kAudioRate, &track.codec->ch_layout, track.codec->sample_fmt,
                                        track.codec->sample_rate, 0, nullptr) < 0 ||
                    swr_init(track.resampler) < 0)
                {
                    swr_free(&track.resampler);
                    avcodec_free_context(&track.codec);
                    continue;
                }
                if (MTAudioProcessingTapRef tap = taps ? taps(track.trackID) : nullptr)
                {
                    track.tapChannels = track.codec->ch_layout.nb_channels;
                    track.tapRate = track.codec->sample_rate;
                    // This resampler changes only the sample layout, to planar floats; rate and
                    // channels stay the track's own. If it cannot be set up, the track keeps no
                    // tap and is mixed straight from its decoder.
                    if (track.tapChannels > 0 &&
                        swr_alloc_set_opts2(&track.tapResampler, &track.codec->ch_layout, AV_SAMPLE_FMT_FLTP, track.tapRate, &track.codec->ch_layout,
                                            track.codec->sample_fmt, track.tapRate, 0, nullptr) >= 0 &&
                        swr_init(track.tapResampler) >= 0)
                    {
                        track.tap = std::move(tap);
                        PrepareTap(track);
                    }
                    else
                        swr_free(&track.tapResampler);
                }
                // Hands the raw pointers over to the list, whose tracks the destructor frees.
                m_Tracks.push_back(std::move(track));
            }
            if (m_Tracks.empty())
                return false;
            // Tells the demuxer to drop packets of streams that nobody here decodes, such as the
            // video.
            for (unsigned i = 0; i < m_Input->nb_streams; ++i)
                if (std::none_of(m_Tracks.begin(), m_Tracks.end(), [&](const AudioTrack& t) { return t.stream == int(i); }))
                    m_Input->streams[i]->discard = AVDISCARD_ALL;
            // With stream -1 the target is in microseconds: 2.5 s gives 2500000. The seek lands at
            // or before the target, and Drain drops what comes too early. A failed seek is
            // ignored, since the same dropping then covers the way from the beginning.
            if (m_From > 0)
                (void)av_seek_frame(m_Input.get(), -1, int64_t(m_From * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);

            m_Subsystem = AudioStartSubsystem();
            if (!m_Subsystem)
                return false;
            SDL_AudioSpec want{};
            want.freq = kAudioRate;
            want.format = AUDIO_F32SYS;
            want.channels = kAudioChannels;
            want.samples = 1024;
            want.callback = &AudioPlaybackImpl::Callback;
            want.userdata = this;
            SDL_AudioSpec have{};
            // The device may answer with another format, rate or channel count than asked for; the
            // audio stream made below converts to whatever it chose. A device opens paused, so the
            // callback does not run before that stream exists.
            m_Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
            if (m_Device == 0)
            {
                const bool dummy = AudioFallBackToDummy();
                // The fallback may have given up this playback's start without getting a new one.
                // Reading the state again keeps the destructor's quit in balance.
                m_Subsystem = SDL_WasInit(SDL_INIT_AUDIO) != 0;
                if (dummy)
                    m_Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
            }
            if (m_Device == 0)
                return false;
            m_Stream = SDL_NewAudioStream(AUDIO_F32SYS, kAudioChannels, kAudioRate, have.format, have.channels, have.freq);
            if (!m_Stream)
                return false;
            // Counted in the device's own format, to compare with what Buffered returns: 48 kHz
            // stereo floats give 12000 frames * 2 channels * 4 bytes = 96000 bytes.
            m_AheadBytes = int(kAudioAheadSeconds * have.freq) * have.channels * int(SDL_AUDIO_BITSIZE(have.format) / 8);
            {
                std::lock_guard<std::mutex> lock(g_AudioDriverLock);
                const char* driver = SDL_GetCurrentAudioDriver();
                g_AudioDriverName = driver ? driver : "";
            }
            m_Thread = std::thread([this] { Run(); });
            // Last step, once the stream and the thread that fills it are in place.
            SDL_PauseAudioDevice(m_Device, 0);
            return true;
        }

    private:
        // Runs on SDL's audio thread with the device lock held. When the stream has less than
        // asked, or reports an error, the rest of the buffer is zeroed: 3000 bytes out of 8192
        // leave 5192 zero bytes.
        static void Callback(void* user, Uint8* bytes, int length)
        {
            auto* self = static_cast<AudioPlaybackImpl*>(user);
            const int got = std::max(0, SDL_AudioStreamGet(self->m_Stream, bytes, length));
            if (got < length)
                std::memset(bytes + got, 0, size_t(length - got));
        }

        // Bytes ready for the device, after conversion to its format. The lock keeps the callback
        // from draining the stream during the look.
        int Buffered()
        {
            SDL_LockAudioDevice(m_Device);
            const int available = SDL_AudioStreamAvailable(m_Stream);
            SDL_UnlockAudioDevice(m_Device);
            return available;
        }

        // Body of the decoding thread. Each pass reads at most one packet and then mixes, until a
        // stop is asked for or Mix reports that all is played into the stream.
        void Run()
        {
            bool reading = true;
            while (!m_Stop)
            {
                if (Buffered() > m_AheadBytes)
                {
                    // Enough is queued, so the thread naps briefly; a stop is noticed after the
                    // nap.
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                if (reading)
                {
                    const int result = av_read_frame(m_Input.get(), m_Packet);
                    if (result < 0)
                    {
                        // Any error ends the reading for good, the plain end of the file included,
                        // so a stall is reported at most once. The callback runs on this thread
                        // and must not destroy the playback, whose destructor joins it.
                        reading = false;
                        if (MKIsStallError(result) && m_Stalled)
                            m_Stalled();
                        // A null packet makes a decoder give out the frames it still holds. Only
                        // after these are drained is a track marked as ended, which lets Mix go on
                        // without it.
                        for (AudioTrack& track : m_Tracks)
                        {
                            (void)avcodec_send_packet(track.codec, nullptr);
                            Drain(track);
                            track.ended = true;
                        }
                    }
                    else
                    {
                        for (AudioTrack& track : m_Tracks)
                            if (track.stream == m_Packet->stream_index && avcodec_send_packet(track.codec, m_Packet) >= 0)
                                Drain(track);
                        av_packet_unref(m_Packet);
                    }
                }
                if (!Mix(!reading))
                    break;
            }
        }

        // Takes every frame the decoder has ready, so that it can accept the next packet, and
        // turns each into pending stereo frames. Frames lying wholly before the start position are
        // thrown away; the first one kept is cut to begin at that position.
        void Drain(AudioTrack& track)
        {
            while (avcodec_receive_frame(track.codec, m_Frame) == 0)
            {
                const AVStream* stream = m_Input->streams[track.stream];
                const int64_t timestamp = m_Frame->best_effort_timestamp != AV_NOPTS_VALUE ? m_Frame->best_effort_timestamp : m_Frame->pts;
                // A frame without any timestamp counts as starting at the start position, so it is
                // neither dropped nor cut.
                const double start = timestamp != AV_NOPTS_VALUE ? double(timestamp) * av_q2d(stream->time_base) : m_From;
                const double end = start + double(m_Frame->nb_samples) / track.codec->sample_rate;
                if (!track.positioned && end <= m_From)
                {
                    av_frame_unref(m_Frame);
                    continue;
                }
                // A tapped track bypasses the mixing resampler; RunTap appends to the pending
                // frames in its place.
                if (track.tap)
                {
                    TapFrame(track, start);
                    track.positioned = true;
                    av_frame_unref(m_Frame);
                    continue;
                }
                // An upper bound that includes samples held back in the resampler. The buffer is
                // grown to it and then trimmed to the count actually converted.
                const int room = swr_get_out_samples(track.resampler, m_Frame->nb_samples);
                if (room > 0)
                {
                    const size_t before = track.pending.size();
                    track.pending.resize(before + size_t(room) * kAudioChannels);
                    uint8_t* out = reinterpret_cast<uint8_t*>(track.pending.data() + before);
                    const int converted = swr_convert(track.resampler, &out, room, const_cast<const uint8_t**>(m_Frame->extended_data), m_Frame->nb_samples);
                    track.pending.resize(before + size_t(std::max(0, converted)) * kAudioChannels);
                    if (!track.positioned)
                    {
                        // Drop what lies before the start within the first frame.
                        const size_t drop = std::min(track.pending.size(),
                                                     size_t(std::max(0.0, std::round((m_From - start) * kAudioRate))) * kAudioChannels);
                        track.pending.erase(track.pending.begin(), track.pending.begin() + std::ptrdiff_t(drop));
                    }
                }
                track.positioned = true;
                av_frame_unref(m_Frame);
            }
        }

        // Announces the format and the largest block to the tap before its first process call, and
        // makes the buffers it will work in. These are reused for each block.
        void PrepareTap(AudioTrack& track)
        {
            MTAudioProcessingTap* tap = track.tap.get();
            AudioStreamBasicDescription format;
            format.mSampleRate = track.tapRate;
            format.mFormatID = kAudioFormatLinearPCM;
            format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsNonInterleaved;
            // With one buffer per channel, a packet or frame within a buffer is a single float,
            // whatever the channel count.
            format.mBytesPerPacket = sizeof(float);
            format.mFramesPerPacket = 1;
            format.mBytesPerFrame = sizeof(float);
            format.mChannelsPerFrame = uint32_t(track.tapChannels);
            format.mBitsPerChannel = 32;
            if (tap->callbacks.prepare)
                tap->callbacks.prepare(tap, kTapMaxFrames, &format);
            tap->preparedFrames = kTapMaxFrames;
            track.tapBuffers.assign(size_t(track.tapChannels), std::vector<float>(size_t(kTapMaxFrames)));
        }

        // Hands one source block to the tap; what it gives back (in the mix's format only) is mixed,
        // else the block's length of silence keeps the other tracks in time.
        void RunTap(AudioTrack& track, const std::vector<const float*>& planes, int64_t frames, int64_t firstFrame, uint32_t flags)
        {
            MTAudioProcessingTap* tap = track.tap.get();
            MKTapSource source;
            source.channels = planes;
            source.frames = frames;
            source.timeRange = CMTimeRangeMake(CMTimeMake(firstFrame, track.tapRate), CMTimeMake(frames, track.tapRate));
            source.flags = flags;
            std::vector<AudioBuffer> buffers(size_t(track.tapChannels));
            for (size_t b = 0; b < buffers.size(); ++b)
            {
                buffers[b].mNumberChannels = 1;
                // Set afresh for each block, because fetching the source audio shrinks it to the
                // bytes written.
                buffers[b].mDataByteSize = uint32_t(kTapMaxFrames * sizeof(float));
                buffers[b].mData = track.tapBuffers[b].data();
            }
            AudioBufferList list;
            list.mNumberBuffers = uint32_t(buffers.size());
            list.mBuffers = buffers.data();
            CMItemCount framesOut = 0;
            MTAudioProcessingTapFlags flagsOut = 0;
            // The source lives on this stack frame, so the tap sees it during the process call
            // only; fetching outside of it is answered with an error.
            tap->source = &source;
            tap->callbacks.process(tap, frames, flags, &list, &framesOut, &flagsOut);
            tap->source = nullptr;
            const bool mixable = track.tapChannels == kAudioChannels && track.tapRate == kAudioRate;
            // The block's length at the mix rate, rounded up: 1024 frames at 44100 Hz take 1115
            // frames. An empty block takes none. At 48000 Hz it equals the block itself.
            const int64_t mixFrames = (frames * kAudioRate + track.tapRate - 1) / track.tapRate;
            const size_t before = track.pending.size();
            track.pending.resize(before + size_t(mixFrames) * kAudioChannels, 0.0f);
            if (mixable && framesOut > 0)
            {
                // A tap that claims more frames than it was given is held to the block; fewer
                // leave silence behind them.
                const int64_t count = std::min<int64_t>(framesOut, frames);
                for (int c = 0; c < kAudioChannels; ++c)
                {
                    // A channel whose buffer says it holds less than the claimed frames stays
                    // silent.
                    if (buffers[size_t(c)].mDataByteSize < count * sizeof(float))
                        continue;
                    // Reads the track's own buffers, so a tap must write into the memory it was
                    // given; pointing mData elsewhere is not heard.
                    for (int64_t n = 0; n < count; ++n)
                        track.pending[before + size_t(n) * kAudioChannels + size_t(c)] = track.tapBuffers[size_t(c)][size_t(n)];
                }
            }
        }

        // Converts one decoded frame to planar floats and passes it to the tap in blocks it can
        // take. The source frame number runs on from block to block, so rounded timestamps cause
        // no gaps or overlaps in the ranges a tap sees.
        void TapFrame(AudioTrack& track, double startSeconds)
        {
            const int frames = m_Frame->nb_samples;
            if (frames <= 0)
                return;
            track.tapPlanes.resize(size_t(track.tapChannels));
            for (std::vector<float>& plane : track.tapPlanes)
                plane.resize(size_t(frames));
            std::vector<uint8_t*> out(size_t(track.tapChannels));
            for (size_t c = 0; c < out.size(); ++c)
                out[c] = reinterpret_cast<uint8_t*>(track.tapPlanes[c].data());
            const int converted = swr_convert(track.tapResampler, out.data(), frames, const_cast<const uint8_t**>(m_Frame->extended_data), frames);
            if (converted <= 0)
                return;
            int64_t skip = 0;
            int64_t first = int64_t(std::llround(startSeconds * track.tapRate));
            if (track.tapNextFrame < 0)
            {
                // The start: an empty range marks where playback begins, then the frames from there.
                const int64_t from = int64_t(std::llround(m_From * track.tapRate));
                // At 44100 Hz, a start at 1.00 s and a frame from 0.99 s give 44100 - 43659 = 441
                // frames to skip. The clamp keeps the skip at 0 when the frame begins later than
                // the start.
                skip = std::clamp<int64_t>(from - first, 0, converted);
                first += skip;
                RunTap(track, {}, 0, first, kMTAudioProcessingTapFlag_StartOfStream);
            }
            else
                first = track.tapNextFrame;
            // 10000 converted frames go out as blocks of 4096, 4096 and 1808.
            for (int64_t at = skip; at < converted; at += kTapMaxFrames)
            {
                const int64_t count = std::min<int64_t>(kTapMaxFrames, converted - at);
                std::vector<const float*> planes(size_t(track.tapChannels));
                for (size_t c = 0; c < planes.size(); ++c)
                    planes[c] = track.tapPlanes[c].data() + at;
                RunTap(track, planes, count, first, 0);
                first += count;
            }
            track.tapNextFrame = first;
        }

        // Mixes what every running track has; false once everything is played into the stream.
        bool Mix(bool finishing)
        {
            size_t frames = std::numeric_limits<size_t>::max();
            size_t longest = 0;
            for (const AudioTrack& track : m_Tracks)
            {
                const size_t count = track.pending.size() / kAudioChannels;
                longest = std::max(longest, count);
                // Only tracks that may still deliver hold the mix back: with 1024 and 2048 frames
                // pending, 1024 are mixed and the rest waits for the shorter track.
                if (!track.ended)
                    frames = std::min(frames, count);
            }
            // No running track is left, so the longest remainder decides and the shorter ones are
            // filled up with silence.
            if (frames == std::numeric_limits<size_t>::max())
                frames = longest;
            if (frames > 0)
            {
                m_Mix.assign(frames * kAudioChannels, 0.0f);
                for (AudioTrack& track : m_Tracks)
                {
                    // Asked once per track and pass on the decoding thread. A new volume is heard
                    // after what is already buffered.
                    const float gain = m_Volume ? m_Volume(track.trackID) : 1.0f;
                    const size_t count = std::min(frames * kAudioChannels, track.pending.size());
                    for (size_t i = 0; i < count; ++i)
                        m_Mix[i] += track.pending[i] * gain;
                    track.pending.erase(track.pending.begin(), track.pending.begin() + std::ptrdiff_t(count));
                }
                // The sum of tracks can leave the valid range: 0.8 + 0.7 is cut to 1.0.
                for (float& sample : m_Mix)
                    sample = std::clamp(sample, -1.0f, 1.0f);
                SDL_LockAudioDevice(m_Device);
                (void)SDL_AudioStreamPut(m_Stream, m_Mix.data(), int(m_Mix.size() * sizeof(float)));
                SDL_UnlockAudioDevice(m_Device);
                // Counts 48 kHz frames handed to the stream, not yet those heard. It is atomic
                // because MixedFrames may be called from other threads.
                m_Mixed += frames;
            }
            // Reached in the pass after the last remainders were mixed. The flush pushes out
            // samples the stream still holds back for its conversion.
            if (finishing && frames == 0)
            {
                SDL_LockAudioDevice(m_Device);
                (void)SDL_AudioStreamFlush(m_Stream);
                SDL_UnlockAudioDevice(m_Device);
                return false;
            }
            return true;
        }

        double m_From = 0;
        Volume m_Volume;
        Stalled m_Stalled;
        MKInput m_Input;
        AVPacket* m_Packet = nullptr;
        AVFrame* m_Frame = nullptr;
        std::vector<AudioTrack> m_Tracks;
        std::vector<float> m_Mix;
        bool m_Subsystem = false;
        SDL_AudioDeviceID m_Device = 0;
        SDL_AudioStream* m_Stream = nullptr;
        int m_AheadBytes = 0;
        std::thread m_Thread;
        std::atomic<bool> m_Stop{false};
        std::atomic<uint64_t> m_Mixed{0};
    };
}

std::unique_ptr<MKAudioPlayback> MKAudioPlayback::Start(const NSURL& url, const std::vector<int>& streams, double fromSeconds, Volume volume,
                                                        Stalled stalled, Taps taps, const std::shared_ptr<AVAssetResourceLoader>& loader)
{
    // When Open fails, the destructor releases whatever it had set up, and the caller gets null.
    auto playback = std::make_unique<AudioPlaybackImpl>();
    if (!playback->Open(url, streams, fromSeconds, std::move(volume), std::move(stalled), taps, loader))
        return nullptr;
    return playback;
}

const char* MKAudioDriverName()
{
    std::lock_guard<std::mutex> lock(g_AudioDriverLock);
    // The copy belongs to the calling thread, so the pointer outlives the lock and stays valid
    // until that thread asks again. The name is empty until a device has been opened.
    static thread_local std::string copy;
    copy = g_AudioDriverName;
    return copy.c_str();
}
