#pragma once
// Assets and their tracks. An asset is made from a URL at once and opens its media only when asked:
// loadValuesAsynchronouslyForKeys loads "tracks", "playable" and "duration" on the kit thread and
// calls its completion there, once, after every key has its status; statusOfValueForKey then
// answers loaded or failed (with the error). Reading tracks(), isPlayable() or duration() before
// they are loaded loads them on the calling thread first. Assets are shared: the kit's players,
// items and readers keep what they use alive.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/MediaKit/MediaKitTypes.h"

inline constexpr const char* AVMediaTypeVideo = "vide";
inline constexpr const char* AVMediaTypeAudio = "soun";
inline constexpr const char* AVMediaTypeText = "text";
inline constexpr const char* AVMediaTypeSubtitle = "sbtl";
inline constexpr const char* AVMediaTypeMetadata = "meta";

enum AVKeyValueStatus : int
{
    AVKeyValueStatusUnknown = 0,
    AVKeyValueStatusLoading = 1,
    AVKeyValueStatusLoaded = 2,
    AVKeyValueStatusFailed = 3,
    AVKeyValueStatusCancelled = 4,
};

// Audio formats as the platform describes them (compressed formats have 0 bits per channel).
inline constexpr FourCharCode kAudioFormatLinearPCM = MKFourCharCode('l', 'p', 'c', 'm');
inline constexpr FourCharCode kAudioFormatMPEG4AAC = MKFourCharCode('a', 'a', 'c', ' ');
inline constexpr FourCharCode kAudioFormatMPEGLayer3 = MKFourCharCode('.', 'm', 'p', '3');

struct AudioStreamBasicDescription
{
    double mSampleRate = 0;
    FourCharCode mFormatID = 0;
    uint32_t mFormatFlags = 0;
    uint32_t mBytesPerPacket = 0;
    uint32_t mFramesPerPacket = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
};

// Video codec subtypes ('avc1', 'hvc1', 'mp4v', 'jpeg', …; a codec without a code of its own has
// its container tag) and the sample description's depth (24 for 8-bit colour, 30 for 10-bit, 32
// with alpha).
inline constexpr FourCharCode kCMVideoCodecType_H264 = MKFourCharCode('a', 'v', 'c', '1');
inline constexpr FourCharCode kCMVideoCodecType_HEVC = MKFourCharCode('h', 'v', 'c', '1');
inline constexpr FourCharCode kCMVideoCodecType_MPEG4Video = MKFourCharCode('m', 'p', '4', 'v');

struct CMFormatDescription
{
    std::string mediaType;         // AVMediaTypeVideo, AVMediaTypeAudio, …
    FourCharCode mediaSubType = 0; // the codec's code
    // Video
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    // Audio
    AudioStreamBasicDescription audio;
};

class AVAsset;

class AVAssetTrack
{
public:
    int32_t trackID() const { return m_TrackID; }
    const std::string& mediaType() const { return m_MediaType; }
    bool isEnabled() const { return m_Enabled; }
    bool isPlayable() const { return m_Playable; }  // a decoder for it exists
    // Video: the coded picture's size with its aspect applied; zero for other media.
    CGSize naturalSize() const { return m_NaturalSize; }
    int32_t naturalTimeScale() const { return m_NaturalTimeScale; }
    CMTimeRange timeRange() const { return m_TimeRange; }
    float nominalFrameRate() const { return m_NominalFrameRate; }  // 0 for other media
    float estimatedDataRate() const { return m_EstimatedDataRate; }  // bits per second, 0 when unknown
    // ISO 639-2/T code ("eng"); "" when the track names none.
    const std::string& languageCode() const { return m_LanguageCode; }
    const std::vector<CMFormatDescription>& formatDescriptions() const { return m_FormatDescriptions; }
    std::shared_ptr<AVAsset> asset() const { return m_Asset.lock(); }

    // Internal: the kit's stream index behind the track.
    int streamIndex() const { return m_StreamIndex; }

private:
    friend class AVAsset;
    friend struct MKAssetLoader;
    int32_t m_TrackID = 0;
    std::string m_MediaType;
    bool m_Enabled = true;
    bool m_Playable = false;
    CGSize m_NaturalSize;
    int32_t m_NaturalTimeScale = 0;
    CMTimeRange m_TimeRange;
    float m_NominalFrameRate = 0;
    float m_EstimatedDataRate = 0;
    std::string m_LanguageCode;
    std::vector<CMFormatDescription> m_FormatDescriptions;
    std::weak_ptr<AVAsset> m_Asset;
    int m_StreamIndex = -1;
};
using AVAssetTrackRef = std::shared_ptr<const AVAssetTrack>;

// Options of URLAssetWithURL: precise duration and timing (the kit is always precise).
inline constexpr const char* AVURLAssetPreferPreciseDurationAndTimingKey = "AVURLAssetPreferPreciseDurationAndTimingKey";

class AVAsset : public std::enable_shared_from_this<AVAsset>
{
public:
    virtual ~AVAsset();

    // Loads the keys ("tracks", "playable", "duration"; any other key fails) on the kit thread, then
    // calls completion there. Keys already loaded are not loaded again.
    void loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> completion);
    // The key's status; a failed key's error goes to *error (when error is not null).
    AVKeyValueStatus statusOfValueForKey(const std::string& key, NSErrorRef* error) const;
    void cancelLoading();

    std::vector<AVAssetTrackRef> tracks();
    std::vector<AVAssetTrackRef> tracksWithMediaType(const std::string& mediaType);
    AVAssetTrackRef trackWithTrackID(int32_t trackID);
    // Whether the asset opens and has at least one audio or video track with a decoder.
    bool isPlayable();
    // The longest track's end (kCMTimeIndefinite when the media names no duration); invalid when
    // the asset cannot be opened.
    CMTime duration();

    const NSURL& URL() const { return m_URL; }

    struct State;
    // Internal: the kit's loaded state, loading it first (null when the asset does not open), and
    // the error of a failed load.
    std::shared_ptr<const State> loadedState();
    NSErrorRef loadError() const;

protected:
    explicit AVAsset(NSURL url);
    // A composition's: reads the source's media under its URL, with its loaded keys.
    void AdoptSource(const std::shared_ptr<AVAsset>& source);

private:
    friend struct MKAssetLoader;
    void LoadNow();
    NSURL m_URL;
    mutable std::mutex m_Lock;
    std::shared_ptr<State> m_State;
    AVKeyValueStatus m_Status = AVKeyValueStatusUnknown;  // one status for the three keys
    NSErrorRef m_Error;
    bool m_Cancelled = false;
};
using AVAssetRef = std::shared_ptr<AVAsset>;

class AVAssetResourceLoader;

class AVURLAsset : public AVAsset
{
public:
    // Null for a URL the kit cannot read: empty, a file URL without a path, or a scheme other than
    // file, http, https and those registered for resource loaders (MKRegisterResourceLoaderScheme),
    // whose "scheme://…" assets are read through the asset's resource loader (without a delegate
    // there their keys fail).
    static std::shared_ptr<AVURLAsset> URLAssetWithURL(const NSURL& url, const void* options = nullptr);

    explicit AVURLAsset(NSURL url);
    ~AVURLAsset() override;
    AVAssetResourceLoader* resourceLoader() const { return m_ResourceLoader.get(); }

private:
    std::shared_ptr<AVAssetResourceLoader> m_ResourceLoader;
};
