// Assets: opening media through FFmpeg and describing its tracks.
#include "Platform/MediaKit/AVAsset.h"

#include <algorithm>
#include <cstring>

#include "Platform/MediaKit/AVAssetResourceLoader.h"
#include "Platform/MediaKit/AVComposition.h"
#include "Platform/MediaKit/MediaKitInternal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace
{
    // Loads media on demand and turns its streams into tracks that can be read without the file
    // being open. LoadNow is the path for opening an asset's own media: it opens the input, lets
    // MKAssetLoader::Describe build a State, then stores that under m_Lock with one status for all
    // keys. The asynchronous call runs it through the kit's dispatch, while the plain getters
    // reach it through loadedState and can block on the open. AdoptSource fills the same fields
    // from another asset instead.
    const char* const kAssetKeys[] = {"tracks", "playable", "duration"};

    bool AssetKeyKnown(const std::string& key)
    {
        return std::find(std::begin(kAssetKeys), std::end(kAssetKeys), key) != std::end(kAssetKeys);
    }

    // Codecs with a fixed code come first, then PCM as a family, and what remains keeps the
    // container's own tag.
    FourCharCode AssetCodecCode(const AVCodecParameters* parameters)
    {
        switch (parameters->codec_id)
        {
        case AV_CODEC_ID_H264: return kCMVideoCodecType_H264;
        case AV_CODEC_ID_HEVC: return kCMVideoCodecType_HEVC;
        case AV_CODEC_ID_MPEG4: return kCMVideoCodecType_MPEG4Video;
        case AV_CODEC_ID_MJPEG: return MKFourCharCode('j', 'p', 'e', 'g');
        case AV_CODEC_ID_VP9: return MKFourCharCode('v', 'p', '0', '9');
        case AV_CODEC_ID_AV1: return MKFourCharCode('a', 'v', '0', '1');
        case AV_CODEC_ID_AAC: return kAudioFormatMPEG4AAC;
        case AV_CODEC_ID_MP3: return kAudioFormatMPEGLayer3;
        case AV_CODEC_ID_MOV_TEXT: return MKFourCharCode('t', 'x', '3', 'g');
        default: break;
        }
        // The bit count alone is not enough, since FFmpeg also reports one for some ADPCM codecs;
        // the "pcm_" prefix keeps those out.
        if (av_get_exact_bits_per_sample(parameters->codec_id) > 0 && parameters->codec_type == AVMEDIA_TYPE_AUDIO &&
            avcodec_descriptor_get(parameters->codec_id) && std::strncmp(avcodec_descriptor_get(parameters->codec_id)->name, "pcm_", 4) == 0)
            return kAudioFormatLinearPCM;
        // The container's tag, its first byte first.
        const uint32_t tag = parameters->codec_tag;
        // FFmpeg keeps a tag's first character in the low byte, so 0x6E637061 is taken apart as
        // 'a', 'p', 'c', 'n'.
        return MKFourCharCode(char(tag & 0xFF), char((tag >> 8) & 0xFF), char((tag >> 16) & 0xFF), char(tag >> 24));
    }

    // Counts the first component's depth once per channel and ignores chroma subsampling: 10-bit
    // 4:2:0 gives 10 * 3 = 30, although it stores 15 bits per pixel. A format without a descriptor
    // counts as 24.
    int32_t AssetPictureDepth(const AVCodecParameters* parameters)
    {
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(parameters->format));
        if (!descriptor || descriptor->nb_components == 0)
            return 24;
        const int bits = descriptor->comp[0].depth;
        const bool alpha = (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
        return alpha ? bits * 4 : bits * 3;
    }

    std::string AssetMediaType(const AVCodecParameters* parameters)
    {
        switch (parameters->codec_type)
        {
        case AVMEDIA_TYPE_VIDEO: return AVMediaTypeVideo;
        case AVMEDIA_TYPE_AUDIO: return AVMediaTypeAudio;
        case AVMEDIA_TYPE_SUBTITLE:
            return parameters->codec_id == AV_CODEC_ID_MOV_TEXT ? AVMediaTypeText : AVMediaTypeSubtitle;
        default: return AVMediaTypeMetadata;
        }
    }
}

// Reads what the keys describe from an open input.
struct MKAssetLoader
{
    static std::shared_ptr<AVAsset::State> Describe(AVAsset& asset, AVFormatContext* input)
    {
        auto state = std::make_shared<AVAsset::State>();
        // Filled in a pass of its own, because whether one track is enabled depends on all streams
        // of its type. With two audio streams of which only the second is marked default, the
        // first becomes disabled.
        bool defaultOfType[AVMEDIA_TYPE_NB] = {};
        for (unsigned i = 0; i < input->nb_streams; ++i)
        {
            const int type = input->streams[i]->codecpar->codec_type;
            // An unknown stream type is -1 in FFmpeg, so the range is checked before the type is
            // used as an index.
            if (type >= 0 && type < AVMEDIA_TYPE_NB && (input->streams[i]->disposition & AV_DISPOSITION_DEFAULT))
                defaultOfType[type] = true;
        }
        CMTime longest = kCMTimeInvalid;
        for (unsigned i = 0; i < input->nb_streams; ++i)
        {
            const AVStream* stream = input->streams[i];
            const AVCodecParameters* parameters = stream->codecpar;
            if (parameters->codec_type != AVMEDIA_TYPE_VIDEO && parameters->codec_type != AVMEDIA_TYPE_AUDIO &&
                parameters->codec_type != AVMEDIA_TYPE_SUBTITLE)
                continue;
            // Cover art is exposed by FFmpeg as a video stream; without this check a music file
            // would gain a video track.
            if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
                continue;
            auto track = std::make_shared<AVAssetTrack>();
            // Streams without a positive id are numbered from their index plus one, so stream 0
            // becomes track 1 and not track 0.
            track->m_TrackID = stream->id > 0 ? stream->id : int32_t(i) + 1;
            track->m_MediaType = AssetMediaType(parameters);
            const int type = parameters->codec_type;
            // Where the media marks no track of a kind as enabled, all of them are.
            track->m_Enabled = !defaultOfType[type] || (stream->disposition & AV_DISPOSITION_DEFAULT) != 0;
            track->m_Playable = (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) && avcodec_find_decoder(parameters->codec_id) != nullptr;
            // A time base of 1/90000 gives 90000. Other numerators are inverted and truncated:
            // 1001/30000 gives 29. A base longer than a second would give 0, hence the std::max(1,
            // ...) where the scale is used below.
            track->m_NaturalTimeScale = stream->time_base.num == 1 ? stream->time_base.den : int32_t(av_q2d(av_inv_q(stream->time_base)));
            const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
            CMTime startTime = MKStreamTime(start, stream->time_base.num, stream->time_base.den);
            CMTime duration = MKStreamTime(stream->duration, stream->time_base.num, stream->time_base.den);
            // A stream without its own duration takes the container's, which counts in
            // AV_TIME_BASE units: 2500000 becomes 225000 at a scale of 90000, both 2.5 seconds.
            if (!CMTimeIsNumeric(duration) && input->duration != AV_NOPTS_VALUE)
                duration = CMTimeConvertScale(CMTimeMake(input->duration, AV_TIME_BASE), std::max(1, track->m_NaturalTimeScale));
            if (!CMTimeIsNumeric(startTime))
                startTime = CMTimeMake(0, std::max(1, track->m_NaturalTimeScale));
            track->m_TimeRange = CMTimeRangeMake(startTime, duration);
            track->m_EstimatedDataRate = float(parameters->bit_rate);
            if (const AVDictionaryEntry* language = av_dict_get(stream->metadata, "language", nullptr, 0))
                track->m_LanguageCode = language->value;
            CMFormatDescription format;
            format.mediaType = track->m_MediaType;
            format.mediaSubType = AssetCodecCode(parameters);
            if (type == AVMEDIA_TYPE_VIDEO)
            {
                double width = parameters->width;
                // The stream's aspect ratio wins over the codec's. A 1440x1080 picture with 4:3
                // pixels gets a natural width of 1440 * 4 / 3 = 1920, while the format description
                // keeps the coded 1440.
                const AVRational aspect = stream->sample_aspect_ratio.num > 0 ? stream->sample_aspect_ratio : parameters->sample_aspect_ratio;
                if (aspect.num > 0 && aspect.den > 0)
                    width = width * aspect.num / aspect.den;
                track->m_NaturalSize = CGSize{width, double(parameters->height)};
                const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
                track->m_NominalFrameRate = rate.den > 0 ? float(av_q2d(rate)) : 0.0f;
                format.width = parameters->width;
                format.height = parameters->height;
                format.depth = AssetPictureDepth(parameters);
                // The first video stream that yields keyframes supplies them for the asset; one
                // with an empty index leaves the next stream to be tried.
                if (state->keyframeSeconds.empty())
                    state->keyframeSeconds = Keyframes(stream);
            }
            else if (type == AVMEDIA_TYPE_AUDIO)
            {
                AudioStreamBasicDescription& audio = format.audio;
                audio.mSampleRate = parameters->sample_rate;
                audio.mFormatID = format.mediaSubType;
                audio.mChannelsPerFrame = uint32_t(std::max(0, parameters->ch_layout.nb_channels));
                audio.mFramesPerPacket = uint32_t(std::max(0, parameters->frame_size));
                const int bits = av_get_exact_bits_per_sample(parameters->codec_id);
                if (format.mediaSubType == kAudioFormatLinearPCM && bits > 0)
                {
                    // In PCM a packet is a single frame, so 16-bit stereo has 16 / 8 * 2 = 4 bytes
                    // for both. Compressed formats leave these fields at 0.
                    audio.mBitsPerChannel = uint32_t(bits);
                    audio.mBytesPerFrame = uint32_t(bits / 8) * audio.mChannelsPerFrame;
                    audio.mBytesPerPacket = audio.mBytesPerFrame;
                    audio.mFramesPerPacket = 1;
                }
            }
            track->m_FormatDescriptions.push_back(format);
            // Weak, because the asset's state owns its tracks and a strong pointer back would keep
            // both alive for good.
            track->m_Asset = asset.weak_from_this();
            track->m_StreamIndex = int(i);
            if (track->m_Playable)
                state->playable = true;
            const CMTime end = CMTimeRangeGetEnd(track->m_TimeRange);
            // An end that is not numeric is passed over, so one track of unknown length does not
            // spoil the asset's duration.
            if (CMTimeIsNumeric(end) && (!CMTimeIsValid(longest) || CMTimeCompare(end, longest) > 0))
                longest = end;
            state->tracks.push_back(std::move(track));
        }
        // Reached with no usable track end, for instance when no stream became a track; the
        // container's own duration stands in if it has one.
        if (!CMTimeIsValid(longest))
            longest = input->duration != AV_NOPTS_VALUE ? CMTimeMake(input->duration, AV_TIME_BASE) : kCMTimeIndefinite;
        state->duration = longest;
        return state;
    }

    // Reads the index the demuxer has already built and does not scan packets, so the result is
    // empty without one. Timestamps become seconds by the time base: 180000 at 1/90000 gives 2.0.
    static std::vector<double> Keyframes(const AVStream* stream)
    {
        std::vector<double> seconds;
        const int count = avformat_index_get_entries_count(stream);
        for (int i = 0; i < count; ++i)
        {
            const AVIndexEntry* entry = avformat_index_get_entry(const_cast<AVStream*>(stream), i);
            if (entry && (entry->flags & AVINDEX_KEYFRAME) && entry->timestamp != AV_NOPTS_VALUE)
                seconds.push_back(double(entry->timestamp) * av_q2d(stream->time_base));
        }
        std::sort(seconds.begin(), seconds.end());
        return seconds;
    }
};

AVAsset::AVAsset(NSURL url) : m_URL(std::move(url)) {}
AVAsset::~AVAsset() = default;

// Claims the load under the lock, opens the media without it, then publishes under it again. Two
// threads may both open the media; the first to finish stores its result and the other drops its
// own.
void AVAsset::LoadNow()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Status == AVKeyValueStatusLoaded || m_Status == AVKeyValueStatusFailed)
            return;
        // The flag is tested before a load starts, so an asset cancelled earlier does not open its
        // media.
        if (m_Cancelled)
        {
            m_Status = AVKeyValueStatusCancelled;
            return;
        }
        m_Status = AVKeyValueStatusLoading;
    }
    NSErrorRef error;
    // Opening can take long, and with the lock free other threads can still ask for the status or
    // cancel.
    MKInput input = MKOpenInput(m_URL, &error, MKResourceLoaderOf(this));
    std::shared_ptr<State> state = input ? MKAssetLoader::Describe(*this, input.get()) : nullptr;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Status != AVKeyValueStatusLoading)
        return;  // loaded meanwhile on another thread
    if (state)
    {
        m_State = std::move(state);
        m_Status = AVKeyValueStatusLoaded;
    }
    else
    {
        m_Error = error;
        m_Status = AVKeyValueStatusFailed;
    }
}

void AVAsset::loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> completion)
{
    // Keeps the asset alive until the completion has run. The asset must already be owned by a
    // shared_ptr, or shared_from_this throws.
    std::shared_ptr<AVAsset> self = shared_from_this();
    (void)keys;  // the three keys load together; unknown keys answer failed
    MKKitDispatch([self, completion = std::move(completion)] {
        // LoadNow has released the lock when it returns, so the completion may query the asset. It
        // is called after a failed or cancelled load too.
        self->LoadNow();
        if (completion)
            completion();
    });
}

// An unknown key fails whatever the load state is. *error is written only together with a failed
// status and is otherwise left as it was.
AVKeyValueStatus AVAsset::statusOfValueForKey(const std::string& key, NSErrorRef* error) const
{
    if (!AssetKeyKnown(key))
    {
        if (error)
            *error = MKMakeError(AVErrorUnknown, "The requested value is not available", "\"" + key + "\" is not a key of an asset");
        return AVKeyValueStatusFailed;
    }
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Status == AVKeyValueStatusFailed && error)
        *error = m_Error;
    return m_Status;
}

// Takes effect at once only before a load has begun. A load under way keeps its Loading status and
// still publishes its result.
void AVAsset::cancelLoading()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Cancelled = true;
    if (m_Status == AVKeyValueStatusUnknown)
        m_Status = AVKeyValueStatusCancelled;
}

// LoadNow takes the same non-recursive mutex, so it has to run before the lock here. The result is
// null after a failed or cancelled load.
std::shared_ptr<const AVAsset::State> AVAsset::loadedState()
{
    LoadNow();
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_State;
}

NSErrorRef AVAsset::loadError() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Error;
}

// Returns a copy of the list, which stays valid for the caller independently of the asset's state.
std::vector<AVAssetTrackRef> AVAsset::tracks()
{
    std::shared_ptr<const State> state = loadedState();
    return state ? state->tracks : std::vector<AVAssetTrackRef>();
}

std::vector<AVAssetTrackRef> AVAsset::tracksWithMediaType(const std::string& mediaType)
{
    std::vector<AVAssetTrackRef> result;
    for (const AVAssetTrackRef& track : tracks())
        if (track->mediaType() == mediaType)
            result.push_back(track);
    return result;
}

AVAssetTrackRef AVAsset::trackWithTrackID(int32_t trackID)
{
    for (const AVAssetTrackRef& track : tracks())
        if (track->trackID() == trackID)
            return track;
    return nullptr;
}

bool AVAsset::isPlayable()
{
    std::shared_ptr<const State> state = loadedState();
    return state && state->playable;
}

CMTime AVAsset::duration()
{
    std::shared_ptr<const State> state = loadedState();
    return state ? state->duration : kCMTimeInvalid;
}

std::shared_ptr<AVURLAsset> AVURLAsset::URLAssetWithURL(const NSURL& url, const void*)
{
    const std::string scheme = url.scheme();
    if (scheme == "file")
    {
        if (url.path().empty())
            return nullptr;
    }
    else if (scheme != "http" && scheme != "https" &&
             (!MKIsResourceLoaderScheme(scheme) || url.absoluteString().compare(scheme.size(), 3, "://") != 0))
        return nullptr;  // only registered schemes, as hierarchical URLs, go to a resource loader
    return std::make_shared<AVURLAsset>(url);
}

AVURLAsset::AVURLAsset(NSURL url) : AVAsset(std::move(url)), m_ResourceLoader(std::make_shared<AVAssetResourceLoader>()) {}

// A composition has its media read through its source, so the search goes on there. The shared
// result keeps the loader alive for as long as the caller holds it; null means that the asset has
// none.
std::shared_ptr<AVAssetResourceLoader> MKResourceLoaderOf(const AVAsset* asset)
{
    if (const auto* composition = dynamic_cast<const AVMutableComposition*>(asset))
    {
        AVAssetRef source = composition->sourceAsset();
        return source ? MKResourceLoaderOf(source.get()) : nullptr;
    }
    const auto* urlAsset = dynamic_cast<const AVURLAsset*>(asset);
    return urlAsset && urlAsset->resourceLoader() ? urlAsset->resourceLoader()->shared_from_this() : nullptr;
}

AVURLAsset::~AVURLAsset() = default;

void AVAsset::AdoptSource(const std::shared_ptr<AVAsset>& source)
{
    // Loads the source before taking this asset's lock, so a slow open does not hold up other
    // users of this asset.
    std::shared_ptr<const State> state = source->loadedState();
    std::lock_guard<std::mutex> guard(m_Lock);
    m_URL = source->URL();
    // The state is shared, not copied, so its tracks still name the source as their asset.
    m_State = std::const_pointer_cast<State>(state);
    // The status is final for LoadNow, which will not open the URL again. A cancelled source has
    // no state and so counts as failed here.
    m_Status = state ? AVKeyValueStatusLoaded : AVKeyValueStatusFailed;
    // This takes the source's lock while this asset's is held, so an asset must not adopt itself.
    m_Error = source->loadError();
}
