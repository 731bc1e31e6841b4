#pragma once
// Reading an asset's decoded samples in order, outside playback: a reader over an asset with track
// outputs; a video track output with BGRA output settings hands out one sample buffer per picture
// with its presentation time, from the reader's time range. Calls are made on one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/MediaKit/AVAsset.h"
#include "Platform/MediaKit/CMSampleBuffer.h"
#include "Platform/MediaKit/MediaKitTypes.h"

enum AVAssetReaderStatus : int
{
    AVAssetReaderStatusUnknown = 0,
    AVAssetReaderStatusReading = 1,
    AVAssetReaderStatusCompleted = 2,
    AVAssetReaderStatusFailed = 3,
    AVAssetReaderStatusCancelled = 4,
};

// Output settings of a track output: the pixel format of decoded pictures (kCVPixelFormatType_32BGRA;
// 0 hands out the same).
struct AVOutputSettings
{
    FourCharCode pixelFormat = kCVPixelFormatType_32BGRA;
};

class AVAssetReader;

class AVAssetReaderOutput
{
public:
    virtual ~AVAssetReaderOutput() = default;
    // The next sample, null at the end of the range, after a failure (the reader's status then
    // says which) or when the reader is not reading.
    virtual CMSampleBufferRef copyNextSampleBuffer() = 0;
    bool alwaysCopiesSampleData() const { return m_AlwaysCopies; }
    void setAlwaysCopiesSampleData(bool copies) { m_AlwaysCopies = copies; }
    const std::string& mediaType() const { return m_MediaType; }

protected:
    std::string m_MediaType;
    bool m_AlwaysCopies = true;
};

class AVAssetReaderTrackOutput : public AVAssetReaderOutput
{
public:
    // Null for a null track.
    static std::shared_ptr<AVAssetReaderTrackOutput> assetReaderTrackOutputWithTrack(const AVAssetTrackRef& track,
                                                                                    const AVOutputSettings& settings);
    ~AVAssetReaderTrackOutput() override;
    CMSampleBufferRef copyNextSampleBuffer() override;
    const AVAssetTrackRef& track() const { return m_Track; }
    const AVOutputSettings& outputSettings() const { return m_Settings; }

    struct Impl;

private:
    friend class AVAssetReader;
    AVAssetReaderTrackOutput(AVAssetTrackRef track, AVOutputSettings settings);
    AVAssetTrackRef m_Track;
    AVOutputSettings m_Settings;
    std::unique_ptr<Impl> m_Impl;
};
using AVAssetReaderTrackOutputRef = std::shared_ptr<AVAssetReaderTrackOutput>;

class AVAssetReader : public std::enable_shared_from_this<AVAssetReader>
{
public:
    // Null with *error set when the asset cannot be read (it does not open).
    static std::shared_ptr<AVAssetReader> assetReaderWithAsset(const AVAssetRef& asset, NSErrorRef* error);
    ~AVAssetReader();

    const AVAssetRef& asset() const { return m_Asset; }
    AVAssetReaderStatus status() const { return m_Status; }
    NSErrorRef error() const { return m_Error; }
    // The range read (the whole asset by default); set before startReading.
    CMTimeRange timeRange() const { return m_TimeRange; }
    void setTimeRange(CMTimeRange range) { m_TimeRange = range; }

    // Video track outputs of this asset with BGRA settings, before reading starts.
    bool canAddOutput(const std::shared_ptr<AVAssetReaderOutput>& output) const;
    void addOutput(const std::shared_ptr<AVAssetReaderOutput>& output);
    const std::vector<std::shared_ptr<AVAssetReaderOutput>>& outputs() const { return m_Outputs; }

    // Opens the media and the outputs' decoders; false with status failed and the error set.
    [[nodiscard]] bool startReading();
    void cancelReading();

    // Internal: the outputs' end and failure reports.
    void MarkCompleted();
    void MarkFailed(NSErrorRef error);

private:
    explicit AVAssetReader(AVAssetRef asset);
    AVAssetRef m_Asset;
    AVAssetReaderStatus m_Status = AVAssetReaderStatusUnknown;
    NSErrorRef m_Error;
    CMTimeRange m_TimeRange;
    std::vector<std::shared_ptr<AVAssetReaderOutput>> m_Outputs;
};
using AVAssetReaderRef = std::shared_ptr<AVAssetReader>;
