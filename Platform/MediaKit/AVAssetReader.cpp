// Asset readers: decoded pictures of a video track in order, as BGRA sample buffers.
#include "Platform/MediaKit/AVAssetReader.h"

#include <algorithm>
#include <limits>

#include "Platform/MediaKit/MediaKitInternal.h"

// Hands out the decoded pictures of one video track inside a time range. An output is tied to a
// reader by addOutput, startReading opens and positions its decoder, and copyNextSampleBuffer then
// pulls one picture per call until the range ends. The reader owns its outputs while they point
// back weakly, so an output whose reader is gone returns null. Ends and failures found while
// decoding travel back through MarkCompleted and MarkFailed, and the reader's status then gates
// further calls. Outputs must be added, and the time range set, before startReading.
struct AVAssetReaderTrackOutput::Impl
{
    std::weak_ptr<AVAssetReader> reader;
    MKVideoDecoder decoder;
    bool started = false;
    bool ended = false;
    double startSeconds = 0;
    double endSeconds = 0;  // infinite for the whole asset
};

AVAssetReaderTrackOutput::AVAssetReaderTrackOutput(AVAssetTrackRef track, AVOutputSettings settings)
    : m_Track(std::move(track)), m_Settings(settings), m_Impl(std::make_unique<Impl>())
{
    m_MediaType = m_Track->mediaType();
}

AVAssetReaderTrackOutput::~AVAssetReaderTrackOutput() = default;

std::shared_ptr<AVAssetReaderTrackOutput> AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(const AVAssetTrackRef& track,
                                                                                                   const AVOutputSettings& settings)
{
    if (!track)
        return nullptr;
    // Plain new, because the constructor is private and std::make_shared cannot reach it.
    return std::shared_ptr<AVAssetReaderTrackOutput>(new AVAssetReaderTrackOutput(track, settings));
}

CMSampleBufferRef AVAssetReaderTrackOutput::copyNextSampleBuffer()
{
    std::shared_ptr<AVAssetReader> reader = m_Impl->reader.lock();
    // The status test makes a cancelled or failed reader stop its outputs at their next call,
    // without touching them.
    if (!reader || reader->status() != AVAssetReaderStatusReading || !m_Impl->started || m_Impl->ended)
        return nullptr;
    for (;;)
    {
        MKDecodedPicture picture;
        NSErrorRef error;
        bool stalled = false;
        const MKVideoDecoder::Result result = m_Impl->decoder.Next(&picture, &error, &stalled);
        if (result == MKVideoDecoder::kFailed)
        {
            m_Impl->ended = true;
            reader->MarkFailed(error);
            return nullptr;
        }
        // The range is half open: with an end of 4 s, a picture at exactly 4 s is not handed out
        // and completes the reading.
        if (result == MKVideoDecoder::kEnd || picture.seconds >= m_Impl->endSeconds)
        {
            m_Impl->ended = true;
            reader->MarkCompleted();
            return nullptr;
        }
        // Pictures before the range (decoded from the keyframe before its start) are skipped,
        // except the one on screen at its start.
        const double pictureEnd = picture.seconds + std::max(0.0, CMTimeGetSeconds(picture.duration));
        // With a start of 1 s, a picture at 0.5 s lasting 0.5 s ends at 1 s and is skipped, while
        // one at 0.75 s lasting 0.5 s is still on screen and kept. The second test keeps a picture
        // of zero duration that lies exactly at the start.
        if (pictureEnd <= m_Impl->startSeconds && picture.seconds < m_Impl->startSeconds)
            continue;
        CVImageBufferRef image = m_Impl->decoder.ToBGRA(picture.frame.get(), &error);
        if (!image)
        {
            m_Impl->ended = true;
            reader->MarkFailed(error);
            return nullptr;
        }
        return std::make_shared<CMSampleBuffer>(picture.time, picture.duration, std::move(image));
    }
}

AVAssetReader::AVAssetReader(AVAssetRef asset) : m_Asset(std::move(asset)), m_TimeRange(CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity)) {}

AVAssetReader::~AVAssetReader() = default;

std::shared_ptr<AVAssetReader> AVAssetReader::assetReaderWithAsset(const AVAssetRef& asset, NSErrorRef* error)
{
    if (!asset)
    {
        if (error)
            *error = MKMakeError(AVErrorUnknown, "Cannot Open", "no asset");
        return nullptr;
    }
    if (!asset->loadedState())
    {
        if (error)
            *error = asset->loadError();
        return nullptr;
    }
    return std::shared_ptr<AVAssetReader>(new AVAssetReader(asset));
}

// Refuses null and outputs of other kinds (the cast gives null), and outputs that a living reader
// already holds. The track may come from another asset object as long as its URL is the same,
// since startReading opens the reader's own asset by URL.
bool AVAssetReader::canAddOutput(const std::shared_ptr<AVAssetReaderOutput>& output) const
{
    auto trackOutput = std::dynamic_pointer_cast<AVAssetReaderTrackOutput>(output);
    if (!trackOutput || m_Status != AVAssetReaderStatusUnknown)
        return false;
    if (std::find(m_Outputs.begin(), m_Outputs.end(), output) != m_Outputs.end() || trackOutput->m_Impl->reader.lock())
        return false;
    const AVAssetTrackRef& track = trackOutput->track();
    const std::shared_ptr<AVAsset> owner = track->asset();
    if (!owner || (owner != m_Asset && owner->URL().absoluteString() != m_Asset->URL().absoluteString()))
        return false;
    const FourCharCode format = trackOutput->outputSettings().pixelFormat;
    return track->mediaType() == AVMediaTypeVideo && track->isPlayable() && (format == kCVPixelFormatType_32BGRA || format == 0);
}

void AVAssetReader::addOutput(const std::shared_ptr<AVAssetReaderOutput>& output)
{
    // A refused output is dropped silently, so callers who need to know ask canAddOutput first.
    // Its checked cast is also what allows the static casts here and in startReading.
    if (!canAddOutput(output))
        return;
    // Weak, because m_Outputs holds the output strongly and a strong pointer back would keep both
    // alive for good.
    std::static_pointer_cast<AVAssetReaderTrackOutput>(output)->m_Impl->reader = weak_from_this();
    m_Outputs.push_back(output);
}

// A reader starts once. A second call fails it even while it reads, but a reader that failed
// earlier keeps its first error.
bool AVAssetReader::startReading()
{
    if (m_Status != AVAssetReaderStatusUnknown)
    {
        if (m_Status != AVAssetReaderStatusFailed)
            MarkFailed(MKMakeError(AVErrorUnknown, "Cannot Read", MKDisplayURL(m_Asset->URL()) + ": reading started already"));
        return false;
    }
    if (m_Outputs.empty())
    {
        MarkFailed(MKMakeError(AVErrorUnknown, "Cannot Read", MKDisplayURL(m_Asset->URL()) + ": no outputs"));
        return false;
    }
    // A negative or non-numeric start reads from zero, and a non-numeric end means no limit. A
    // range starting at 2 s and lasting 3 s gives 2 and 5.
    const double start = CMTimeIsNumeric(m_TimeRange.start) ? std::max(0.0, CMTimeGetSeconds(m_TimeRange.start)) : 0.0;
    const CMTime end = CMTimeRangeGetEnd(m_TimeRange);
    const double endSeconds = CMTimeIsNumeric(end) ? CMTimeGetSeconds(end) : std::numeric_limits<double>::infinity();
    for (const auto& output : m_Outputs)
    {
        auto& impl = *std::static_pointer_cast<AVAssetReaderTrackOutput>(output)->m_Impl;
        NSErrorRef error;
        const AVAssetTrackRef& track = std::static_pointer_cast<AVAssetReaderTrackOutput>(output)->track();
        // A start of zero needs no seek, because the decoder was just opened.
        if (!impl.decoder.Open(m_Asset->URL(), track->streamIndex(), &error, MKResourceLoaderOf(m_Asset.get())) || (start > 0 && !impl.decoder.SeekBefore(start)))
        {
            // SeekBefore reports no error of its own, so an empty error here means that the seek
            // failed.
            MarkFailed(error ? error : MKMakeError(AVErrorUnknown, "Cannot Read", MKDisplayURL(m_Asset->URL()) + ": cannot seek"));
            return false;
        }
        impl.startSeconds = start;
        impl.endSeconds = endSeconds;
        impl.started = true;
    }
    // Set last, so outputs that were already opened stay silent when a later one fails.
    m_Status = AVAssetReaderStatusReading;
    return true;
}

void AVAssetReader::cancelReading()
{
    // A finished or failed reader keeps its status, so its result is not lost.
    if (m_Status == AVAssetReaderStatusUnknown || m_Status == AVAssetReaderStatusReading)
        m_Status = AVAssetReaderStatusCancelled;
}

void AVAssetReader::MarkCompleted()
{
    // Only a reading reader can complete; a cancellation or failure that came first stays.
    if (m_Status == AVAssetReaderStatusReading)
        m_Status = AVAssetReaderStatusCompleted;
}

void AVAssetReader::MarkFailed(NSErrorRef error)
{
    m_Status = AVAssetReaderStatusFailed;
    m_Error = std::move(error);
}
