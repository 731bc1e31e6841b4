// The media kit over the clips the media writer made at build time: key loading, tracks, readers,
// items, players, pixel outputs and a clip served over HTTP.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "Platform/MediaKit/MediaKit.h"
#include "Testing/HttpServer/HttpServer.h"
#include "Testing/MediaWriter/MediaWriter.h"

namespace
{
    // What a kit-thread callback hands the test thread.
    class MediaKitSignal
    {
    public:
        void Raise()
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            ++m_Count;
            m_Changed.notify_all();
        }
        [[nodiscard]] bool WaitFor(int count, double seconds = 10.0)
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            return m_Changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_Count >= count; });
        }
        int Count()
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            return m_Count;
        }

    private:
        std::mutex m_Lock;
        std::condition_variable m_Changed;
        int m_Count = 0;
    };

    std::shared_ptr<AVURLAsset> MediaKitClip(const char* name)
    {
        return AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(MediaClipPath(name)));
    }

    // The colour a BGRA picture shows at its centre, within tolerance of 0xRRGGBB.
    ::testing::AssertionResult MediaKitCentreIs(const CVImageBufferRef& image, uint32_t rgb, int tolerance = 8)
    {
        if (!image)
            return ::testing::AssertionFailure() << "no picture";
        const uint32_t argb = image->pixelARGB(image->width() / 2, image->height() / 2);
        for (int shift : {16, 8, 0})
        {
            const int got = int((argb >> shift) & 0xFF), want = int((rgb >> shift) & 0xFF);
            if (std::abs(got - want) > tolerance)
                return ::testing::AssertionFailure() << "centre " << std::hex << (argb & 0xFFFFFF) << ", expected " << rgb;
        }
        return ::testing::AssertionSuccess();
    }

    class MediaKitEnvironment : public ::testing::Environment
    {
    public:
        // No sound device in the tests: SDL's dummy driver takes the kit's audio.
        void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    };
    [[maybe_unused]] ::testing::Environment* const g_MediaKitEnvironment = ::testing::AddGlobalTestEnvironment(new MediaKitEnvironment);
}

TEST(MediaKitTimeTests, ArithmeticAndOrder)
{
    EXPECT_EQ(CMTimeMakeWithSeconds(2.7, 1).value, 3);
    EXPECT_EQ(CMTimeMakeWithSeconds(2.2, 1).value, 2);
    EXPECT_EQ(CMTimeCompare(CMTimeMake(1, 3), CMTimeMake(10, 30)), 0);
    EXPECT_LT(CMTimeMake(1, 3), CMTimeMake(334, 1000));
    EXPECT_LT(kCMTimeInvalid, kCMTimeNegativeInfinity);
    EXPECT_LT(CMTimeMake(INT64_MAX / 2, 1), kCMTimeIndefinite);
    EXPECT_LT(kCMTimeIndefinite, kCMTimePositiveInfinity);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(CMTimeAdd(CMTimeMake(1, 3), CMTimeMake(1, 2))), 5.0 / 6.0);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(CMTimeSubtract(CMTimeMake(1, 2), CMTimeMake(3, 4))), -0.25);
    EXPECT_FALSE(CMTimeIsValid(CMTimeAdd(kCMTimeInvalid, kCMTimeZero)));
    EXPECT_FALSE(CMTimeIsValid(CMTimeAdd(kCMTimePositiveInfinity, kCMTimeNegativeInfinity)));
    EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeIndefinite)));
    EXPECT_EQ(CMTimeConvertScale(CMTimeMake(1, 3), 600).value, 200);
    // Large scales and values keep their order instead of overflowing.
    EXPECT_GT(CMTimeMake(INT64_MAX, 1), CMTimeMake(INT64_MAX, 2));
}

TEST(MediaKitURLTests, SchemesAndPaths)
{
    EXPECT_EQ(NSURL::fileURLWithPath("/a b/c#d.mp4").absoluteString(), "file:///a%20b/c%23d.mp4");
    EXPECT_EQ(NSURL::fileURLWithPath("/a b/c#d.mp4").path(), "/a b/c#d.mp4");
    EXPECT_TRUE(NSURL::URLWithString("/plain/path.mp4").isFileURL());
    EXPECT_EQ(NSURL::URLWithString("file://otherhost/x.mp4").path(), "");
    EXPECT_EQ(NSURL::URLWithString("HTTP://h/x").scheme(), "http");
    // Only files, http and https make assets.
    EXPECT_EQ(AVURLAsset::URLAssetWithURL(NSURL()), nullptr);
    EXPECT_EQ(AVURLAsset::URLAssetWithURL(NSURL::URLWithString("ftp://host/clip.mp4")), nullptr);
    EXPECT_EQ(AVURLAsset::URLAssetWithURL(NSURL::URLWithString("concat:a|b")), nullptr);
    EXPECT_EQ(AVURLAsset::URLAssetWithURL(NSURL::URLWithString("no scheme")), nullptr);
    EXPECT_NE(AVURLAsset::URLAssetWithURL(NSURL::URLWithString("https://example.invalid/clip.mp4")), nullptr);
}

TEST(MediaKitAssetTests, KeysLoadOnTheKitThreadThenAnswer)
{
    auto asset = MediaKitClip(kMediaClipRgb);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->statusOfValueForKey("tracks", nullptr), AVKeyValueStatusUnknown);
    MediaKitSignal done;
    std::atomic<bool> onCaller{true};
    const std::thread::id caller = std::this_thread::get_id();
    asset->loadValuesAsynchronouslyForKeys({"tracks", "playable", "duration"}, [&] {
        onCaller = std::this_thread::get_id() == caller;
        done.Raise();
    });
    ASSERT_TRUE(done.WaitFor(1));
    EXPECT_FALSE(onCaller);
    for (const char* key : {"tracks", "playable", "duration"})
        EXPECT_EQ(asset->statusOfValueForKey(key, nullptr), AVKeyValueStatusLoaded) << key;
    NSErrorRef error;
    EXPECT_EQ(asset->statusOfValueForKey("lyrics", &error), AVKeyValueStatusFailed);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(asset->isPlayable());
    EXPECT_NEAR(CMTimeGetSeconds(asset->duration()), 3.0, 0.05);
}

TEST(MediaKitAssetTests, TracksOfTheRgbClip)
{
    auto asset = MediaKitClip(kMediaClipRgb);
    const auto video = asset->tracksWithMediaType(AVMediaTypeVideo);
    const auto audio = asset->tracksWithMediaType(AVMediaTypeAudio);
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(asset->tracks().size(), 3u);

    const AVAssetTrack& picture = *video[0];
    EXPECT_EQ(picture.naturalSize(), (CGSize{1280, 720}));
    EXPECT_NEAR(picture.nominalFrameRate(), 30.0f, 0.01f);
    EXPECT_GT(picture.naturalTimeScale(), 0);
    EXPECT_NEAR(CMTimeGetSeconds(picture.timeRange().duration), 3.0, 0.04);
    EXPECT_GT(picture.estimatedDataRate(), 0.0f);
    EXPECT_TRUE(picture.isEnabled());
    EXPECT_TRUE(picture.isPlayable());
    ASSERT_EQ(picture.formatDescriptions().size(), 1u);
    const CMFormatDescription& format = picture.formatDescriptions()[0];
    EXPECT_EQ(MKFourCharCodeString(format.mediaSubType), "avc1");
    EXPECT_EQ(format.depth, 24);
    EXPECT_EQ(format.width, 1280);
    EXPECT_EQ(format.height, 720);
    EXPECT_EQ(asset->trackWithTrackID(picture.trackID()), video[0]);

    const char* const languages[] = {"eng", "fra"};
    for (size_t i = 0; i < audio.size(); ++i)
    {
        const AVAssetTrack& sound = *audio[i];
        EXPECT_EQ(sound.naturalTimeScale(), 48000) << i;
        EXPECT_EQ(sound.languageCode(), languages[i]);
        EXPECT_TRUE(sound.isEnabled()) << i;
        EXPECT_EQ(sound.naturalSize(), CGSize{}) << i;
        ASSERT_EQ(sound.formatDescriptions().size(), 1u);
        const AudioStreamBasicDescription& asbd = sound.formatDescriptions()[0].audio;
        EXPECT_EQ(asbd.mFormatID, kAudioFormatMPEG4AAC);
        EXPECT_EQ(asbd.mSampleRate, 48000.0);
        EXPECT_EQ(asbd.mChannelsPerFrame, 2u);
        EXPECT_EQ(asbd.mFramesPerPacket, 1024u);
        EXPECT_NE(sound.trackID(), picture.trackID());
    }
    EXPECT_NE(audio[0]->trackID(), audio[1]->trackID());
}

// The clips that are not the picture clip: what each key and the tracks say.
TEST(MediaKitAssetTests, DamagedNoVideoAndTextOnlyClips)
{
    struct Case
    {
        const char* clip;
        AVKeyValueStatus status;
        bool playable;
        size_t videoTracks;
        size_t audioTracks;
    };
    const Case cases[] = {
        {kMediaClipDamaged, AVKeyValueStatusFailed, false, 0, 0},
        {kMediaClipNoVideo, AVKeyValueStatusLoaded, true, 0, 1},
        {kMediaClipTextOnly, AVKeyValueStatusLoaded, false, 0, 0},
        {"missing.mp4", AVKeyValueStatusFailed, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.clip);
        auto asset = MediaKitClip(c.clip);
        ASSERT_NE(asset, nullptr);
        MediaKitSignal done;
        asset->loadValuesAsynchronouslyForKeys({"tracks", "playable"}, [&] { done.Raise(); });
        ASSERT_TRUE(done.WaitFor(1));
        NSErrorRef error;
        EXPECT_EQ(asset->statusOfValueForKey("tracks", &error), c.status);
        if (c.status == AVKeyValueStatusFailed)
        {
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->localizedDescription, "Cannot Open");
            // The reason names the file.
            EXPECT_NE(error->localizedFailureReason.find(c.clip), std::string::npos) << error->localizedFailureReason;
        }
        EXPECT_EQ(asset->isPlayable(), c.playable);
        EXPECT_EQ(asset->tracksWithMediaType(AVMediaTypeVideo).size(), c.videoTracks);
        EXPECT_EQ(asset->tracksWithMediaType(AVMediaTypeAudio).size(), c.audioTracks);
    }
    EXPECT_NEAR(CMTimeGetSeconds(MediaKitClip(kMediaClipNoVideo)->duration()), 2.0, 0.05);
    EXPECT_EQ(MediaKitClip(kMediaClipTextOnly)->tracksWithMediaType(AVMediaTypeText).size(), 1u);
}

TEST(MediaKitReaderTests, FramesInOrderWithTheirColoursAndTimes)
{
    auto asset = MediaKitClip(kMediaClipRgb);
    NSErrorRef error;
    auto reader = AVAssetReader::assetReaderWithAsset(asset, &error);
    ASSERT_NE(reader, nullptr);
    auto output = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(asset->tracksWithMediaType(AVMediaTypeVideo)[0], {});
    ASSERT_TRUE(reader->canAddOutput(output));
    reader->addOutput(output);
    EXPECT_FALSE(reader->canAddOutput(output));
    ASSERT_TRUE(reader->startReading());
    EXPECT_EQ(reader->status(), AVAssetReaderStatusReading);
    int count = 0;
    CMTime previous = kCMTimeInvalid;
    while (CMSampleBufferRef sample = output->copyNextSampleBuffer())
    {
        const double seconds = CMTimeGetSeconds(sample->presentationTimeStamp());
        EXPECT_NEAR(seconds, count / 30.0, 0.002) << count;
        EXPECT_GT(sample->presentationTimeStamp(), previous);
        previous = sample->presentationTimeStamp();
        const CVImageBufferRef& image = sample->imageBuffer();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pixelFormatType(), kCVPixelFormatType_32BGRA);
        EXPECT_EQ(image->width(), 1280);
        EXPECT_EQ(image->height(), 720);
        const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
        EXPECT_TRUE(MediaKitCentreIs(image, colours[count / 30])) << count;
        ++count;
    }
    EXPECT_EQ(count, 90);
    EXPECT_EQ(reader->status(), AVAssetReaderStatusCompleted);
    EXPECT_EQ(output->copyNextSampleBuffer(), nullptr);
}

TEST(MediaKitReaderTests, TimeRangeStartsAtThePictureOnScreen)
{
    auto asset = MediaKitClip(kMediaClipRgb);
    NSErrorRef error;
    auto reader = AVAssetReader::assetReaderWithAsset(asset, &error);
    auto output = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(asset->tracksWithMediaType(AVMediaTypeVideo)[0], {});
    reader->addOutput(output);
    reader->setTimeRange(CMTimeRangeMake(CMTimeMakeWithSeconds(1.5, 600), CMTimeMakeWithSeconds(1.0, 600)));
    ASSERT_TRUE(reader->startReading());
    CMSampleBufferRef first = output->copyNextSampleBuffer();
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(CMTimeGetSeconds(first->presentationTimeStamp()), 1.5, 0.002);
    EXPECT_TRUE(MediaKitCentreIs(first->imageBuffer(), 0x00FF00));
    int count = 1;
    CMSampleBufferRef last = first;
    while (CMSampleBufferRef sample = output->copyNextSampleBuffer())
        last = sample, ++count;
    EXPECT_EQ(count, 30);
    EXPECT_TRUE(MediaKitCentreIs(last->imageBuffer(), 0x0000FF));
}

TEST(MediaKitReaderTests, RefusesWhatItCannotRead)
{
    NSErrorRef error;
    EXPECT_EQ(AVAssetReader::assetReaderWithAsset(MediaKitClip(kMediaClipDamaged), &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->localizedFailureReason.find(kMediaClipDamaged), std::string::npos);

    auto asset = MediaKitClip(kMediaClipRgb);
    auto reader = AVAssetReader::assetReaderWithAsset(asset, &error);
    ASSERT_NE(reader, nullptr);
    // An audio track, and a track of another asset, take no picture output.
    EXPECT_FALSE(reader->canAddOutput(AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(asset->tracksWithMediaType(AVMediaTypeAudio)[0], {})));
    auto other = MediaKitClip(kMediaClipNoVideo);
    EXPECT_FALSE(reader->canAddOutput(AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(other->tracks()[0], {})));
    EXPECT_FALSE(reader->startReading());
    EXPECT_EQ(reader->status(), AVAssetReaderStatusFailed);
    EXPECT_NE(reader->error(), nullptr);
    // A cancelled reader hands out nothing more.
    auto cancelled = AVAssetReader::assetReaderWithAsset(asset, &error);
    auto output = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(asset->tracksWithMediaType(AVMediaTypeVideo)[0], {});
    cancelled->addOutput(output);
    ASSERT_TRUE(cancelled->startReading());
    EXPECT_NE(output->copyNextSampleBuffer(), nullptr);
    cancelled->cancelReading();
    EXPECT_EQ(cancelled->status(), AVAssetReaderStatusCancelled);
    EXPECT_EQ(output->copyNextSampleBuffer(), nullptr);
}
