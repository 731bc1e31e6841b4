#pragma once
// What the kit's files share: the kit thread's queue, opening media through FFmpeg (with the URL's
// protocols limited to the kit's), and a video decoder that hands out BGRA pictures.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/MediaKit/AVAsset.h"
#include "Platform/MediaKit/CMSampleBuffer.h"
#include "Platform/MediaKit/MediaKitTypes.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

// The kit thread: tasks run one at a time in the order queued (timed ones once due).
void MKKitDispatch(std::function<void()> task);
void MKKitDispatchAfter(double seconds, std::function<void()> task);
bool MKIsKitThread();

// The URL as messages show it: without a user name and password.
std::string MKDisplayURL(const NSURL& url);

// An open input; null with *error set ("Cannot Open" and the reason naming the URL and the problem).
struct MKInputCloser
{
    void operator()(AVFormatContext* context) const;
};
using MKInput = std::unique_ptr<AVFormatContext, MKInputCloser>;
// A URL of another scheme than file, http and https is read through the resource loader given
// (the asset's; see MKResourceLoaderOf).
MKInput MKOpenInput(const NSURL& url, NSErrorRef* error, const std::shared_ptr<AVAssetResourceLoader>& loader = nullptr);
// A read failure of the input that is not its end: a stalled source.
bool MKIsStallError(int code);
std::string MKErrorText(int code);

// A time of a stream's time base.
CMTime MKStreamTime(int64_t timestamp, int timeBaseNum, int timeBaseDen);

struct MKFrameDeleter
{
    void operator()(AVFrame* frame) const;
};
using MKFrame = std::unique_ptr<AVFrame, MKFrameDeleter>;

struct MKDecodedPicture
{
    MKFrame frame;
    CMTime time = kCMTimeInvalid;
    CMTime duration = kCMTimeInvalid;
    double seconds = 0;
};

struct MKPictureStore;

// Pictures of one video stream decoded in order from its own input.
class MKVideoDecoder
{
public:
    MKVideoDecoder() = default;
    ~MKVideoDecoder();
    MKVideoDecoder(const MKVideoDecoder&) = delete;
    MKVideoDecoder& operator=(const MKVideoDecoder&) = delete;

    [[nodiscard]] bool Open(const NSURL& url, int streamIndex, NSErrorRef* error, const std::shared_ptr<AVAssetResourceLoader>& loader = nullptr);
    // The next pictures start at the keyframe at or before seconds.
    [[nodiscard]] bool SeekBefore(double seconds);
    // Whether the input seeks at all (a plain HTTP source without ranges reads only forward).
    bool CanSeek() const;
    enum Result
    {
        kPicture,
        kEnd,
        kFailed,
    };
    // kFailed sets *error; *stalled tells a source that stopped delivering from damaged data.
    Result Next(MKDecodedPicture* picture, NSErrorRef* error, bool* stalled);
    // The picture as BGRA; null (with *error) when it cannot be converted. The picture keeps the
    // decoded frame and converts it when its bytes are first read, or straight into another
    // layout for a reader that asks for one.
    CVImageBufferRef ToBGRA(const AVFrame* frame, NSErrorRef* error);

private:
    NSURL m_URL;
    MKInput m_Input;
    AVCodecContext* m_Codec = nullptr;
    AVPacket* m_Packet = nullptr;
    // The pictures' conversions and the pixel storage of released pictures (shared with the
    // pictures, which may be read and released on any thread after the decoder is gone).
    std::shared_ptr<MKPictureStore> m_Pictures;
    int m_Stream = -1;
    int m_TimeBaseNum = 1;
    int m_TimeBaseDen = 1;
    double m_FrameSeconds = 0;
    bool m_Draining = false;
};

// What an asset's keys load.
struct AVAsset::State
{
    std::vector<AVAssetTrackRef> tracks;
    bool playable = false;
    CMTime duration = kCMTimeInvalid;
    // Presentation times of the first video stream's keyframes, in seconds, ascending.
    std::vector<double> keyframeSeconds;
};

// The asset's first video track's keyframe times in seconds, ascending.
inline const std::vector<double>& MKAssetKeyframes(const AVAsset::State& state) { return state.keyframeSeconds; }

// What a tap's process callback may fetch while it runs: planar float frames of the track.
struct MKTapSource
{
    std::vector<const float*> channels;
    int64_t frames = 0;
    CMTimeRange timeRange;
    uint32_t flags = 0;
};

#include "Platform/MediaKit/MTAudioProcessingTap.h"

struct MTAudioProcessingTap
{
    ~MTAudioProcessingTap();
    MTAudioProcessingTapCallbacks callbacks;
    uint32_t flags = 0;
    void* storage = nullptr;
    // Set by the audio thread around a process call.
    const MKTapSource* source = nullptr;
    // The largest block prepared for, and the format; 0 before the first prepare.
    int64_t preparedFrames = 0;
};

// The resource loader an asset's media is read through: a URL asset's own, a composition's
// source's; null for other assets.
std::shared_ptr<AVAssetResourceLoader> MKResourceLoaderOf(const AVAsset* asset);
