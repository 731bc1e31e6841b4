// Asset readers: decoded pictures of a video track in order.
#include "Platform/MediaKit/AVAssetReader.h"

struct AVAssetReaderTrackOutput::Impl {};

AVAssetReaderTrackOutput::AVAssetReaderTrackOutput(AVAssetTrackRef track, AVOutputSettings settings)
    : m_Track(std::move(track)), m_Settings(settings), m_Impl(std::make_unique<Impl>())
{
}
AVAssetReaderTrackOutput::~AVAssetReaderTrackOutput() = default;
std::shared_ptr<AVAssetReaderTrackOutput> AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(const AVAssetTrackRef& track,
                                                                                                   const AVOutputSettings& settings)
{
    if (!track)
        return nullptr;
    return std::shared_ptr<AVAssetReaderTrackOutput>(new AVAssetReaderTrackOutput(track, settings));
}
CMSampleBufferRef AVAssetReaderTrackOutput::copyNextSampleBuffer() { return nullptr; }

AVAssetReader::AVAssetReader(AVAssetRef asset) : m_Asset(std::move(asset)) {}
AVAssetReader::~AVAssetReader() = default;
std::shared_ptr<AVAssetReader> AVAssetReader::assetReaderWithAsset(const AVAssetRef& asset, NSErrorRef*)
{
    return std::shared_ptr<AVAssetReader>(new AVAssetReader(asset));
}
bool AVAssetReader::canAddOutput(const std::shared_ptr<AVAssetReaderOutput>&) const { return false; }
void AVAssetReader::addOutput(const std::shared_ptr<AVAssetReaderOutput>& output) { m_Outputs.push_back(output); }
bool AVAssetReader::startReading() { return false; }
void AVAssetReader::cancelReading() { m_Status = AVAssetReaderStatusCancelled; }
void AVAssetReader::MarkCompleted() { m_Status = AVAssetReaderStatusCompleted; }
void AVAssetReader::MarkFailed(NSErrorRef error)
{
    m_Status = AVAssetReaderStatusFailed;
    m_Error = std::move(error);
}
