// The media kit over the clips the media writer made at build time: key loading, tracks, readers,
// items, players, pixel outputs and a clip served over HTTP.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/MediaKit/MediaKit.h"
#include "Platform/MediaKit/MediaKitAudio.h"
#include "Platform/MediaKit/MediaKitInternal.h"
#include "Testing/HttpServer/HttpServer.h"
#include "Testing/HttpServer/TestCertificates.h"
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
        [[nodiscard]] bool WaitFor(int count, double seconds = 60.0)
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
    // Only files, http and https make assets (and the schemes registered for resource loaders).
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

    // A script naming other files is no media: the kit reads only what the URL names.
    const std::string script = ::testing::TempDir() + "media-kit-script.mp4";
    const std::string named = ::testing::TempDir() + "media-kit-named.mp4";
    {
        std::ifstream in(MediaClipPath(kMediaClipRgb), std::ios::binary);
        std::ofstream copy(named, std::ios::binary | std::ios::trunc);
        copy << in.rdbuf();
        std::ofstream out(script, std::ios::binary | std::ios::trunc);
        out << "ffconcat version 1.0\nfile media-kit-named.mp4\n";
    }
    auto listed = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(script));
    EXPECT_FALSE(listed->isPlayable());
    EXPECT_TRUE(listed->tracks().empty());
    std::remove(script.c_str());
    std::remove(named.c_str());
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

// A picture read in RGBA straight from its decoded frame has exactly the pixels of its BGRA bytes
// with blue and red swapped, in rows going down or (negative stride) up; a buffer made of bytes
// alone has no frame to convert.
TEST(MediaKitReaderTests, PicturesConvertStraightToRGBAWithTheirBGRAPixels)
{
    struct Clip
    {
        const char* name;
        bool rawBGRA;
    };
    for (const Clip& clip : {Clip{"convert-yuv.mp4", false}, Clip{"convert-bgra.mov", true}})
    {
        SCOPED_TRACE(clip.name);
        const std::string path = ::testing::TempDir() + clip.name;
        MediaWriterVideo video;
        video.width = 96;
        video.height = 64;
        video.colours = {0xFF8040, 0x102030};
        video.rightColours = {0x20C060, 0xE0E0E0};
        video.bottomColours = {0x4010E0, 0x00FF7F};
        video.rawBGRA = clip.rawBGRA;
        video.alpha = clip.rawBGRA ? 100 : 255;
        std::string writeError;
        ASSERT_TRUE(WriteMediaClip(path, &video, {}, 0.0, &writeError)) << writeError;
        auto asset = AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
        NSErrorRef error;
        auto reader = AVAssetReader::assetReaderWithAsset(asset, &error);
        ASSERT_NE(reader, nullptr);
        auto output = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(asset->tracksWithMediaType(AVMediaTypeVideo)[0], {});
        reader->addOutput(output);
        ASSERT_TRUE(reader->startReading());
        int pictures = 0;
        while (CMSampleBufferRef sample = output->copyNextSampleBuffer())
        {
            if (pictures++ % 15 != 0)
                continue;
            const CVImageBufferRef& image = sample->imageBuffer();
            ASSERT_NE(image, nullptr);
            const int32_t width = image->width(), height = image->height(), rowBytes = width * 4;
            // Converted first, read as BGRA after: the order does not change either.
            std::vector<uint8_t> down(size_t(rowBytes) * size_t(height), 0x55), up(down.size(), 0x55);
            ASSERT_TRUE(image->convertToRGBA(down.data(), rowBytes));
            ASSERT_TRUE(image->convertToRGBA(up.data() + size_t(height - 1) * size_t(rowBytes), -ptrdiff_t(rowBytes)));
            ASSERT_EQ(image->dataSize(), down.size());
            const uint8_t* bgra = image->baseAddress();
            int differing = 0;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                {
                    const uint8_t* in = bgra + size_t(y) * size_t(image->bytesPerRow()) + size_t(x) * 4;
                    const uint8_t expected[4] = {in[2], in[1], in[0], in[3]};
                    const uint8_t* gotDown = down.data() + size_t(y) * size_t(rowBytes) + size_t(x) * 4;
                    const uint8_t* gotUp = up.data() + size_t(height - 1 - y) * size_t(rowBytes) + size_t(x) * 4;
                    differing += std::memcmp(expected, gotDown, 4) != 0 || std::memcmp(expected, gotUp, 4) != 0;
                }
            EXPECT_EQ(differing, 0) << "picture " << pictures - 1;
            if (clip.rawBGRA)
                EXPECT_EQ(down[3], 100);
        }
        EXPECT_EQ(pictures, 60);
        std::remove(path.c_str());
    }

    const CVImageBuffer bytesOnly(2, 1, kCVPixelFormatType_32BGRA, 8, std::vector<uint8_t>(8, 1));
    uint8_t row[8] = {};
    EXPECT_FALSE(bytesOnly.convertToRGBA(row, 8));
    EXPECT_EQ(bytesOnly.pixelARGB(1, 0), 0x01010101u);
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

namespace
{
    // An item of a clip whose status reached a final value.
    AVPlayerItemRef MediaKitReadyItem(const char* clip, AVPlayerItemStatus expected = AVPlayerItemStatusReadyToPlay)
    {
        AVPlayerItemRef item = AVPlayerItem::playerItemWithAsset(MediaKitClip(clip));
        auto signal = std::make_shared<MediaKitSignal>();
        item->addStatusObserver([signal](AVPlayerItemStatus status) {
            if (status != AVPlayerItemStatusUnknown)
                signal->Raise();
        }, true);
        EXPECT_TRUE(signal->WaitFor(1));
        EXPECT_EQ(item->status(), expected);
        return item;
    }

    double MediaKitSeconds(CMTime time) { return CMTimeGetSeconds(time); }

    // Waits until the condition holds or seconds pass.
    template <typename Condition>
    bool MediaKitEventually(Condition condition, double seconds = 60.0)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
}

TEST(MediaKitItemTests, StatusReachesObserversOnTheKitThread)
{
    AVPlayerItemRef item = AVPlayerItem::playerItemWithAsset(MediaKitClip(kMediaClipRgb));
    std::mutex lock;
    std::vector<std::pair<AVPlayerItemStatus, bool>> seen;  // status, on the test's thread
    const std::thread::id caller = std::this_thread::get_id();
    MediaKitSignal ready;
    item->addStatusObserver([&](AVPlayerItemStatus status) {
        {
            std::lock_guard<std::mutex> guard(lock);
            seen.emplace_back(status, std::this_thread::get_id() == caller);
        }
        if (status == AVPlayerItemStatusReadyToPlay)
            ready.Raise();
    }, true);
    ASSERT_TRUE(ready.WaitFor(1));
    MKWaitForKitThread();
    std::lock_guard<std::mutex> guard(lock);
    // The initial value on the adding thread, the change on the kit thread; an item that was ready
    // before the observer came (a loaded machine) reports only its initial value, on the adding thread.
    ASSERT_FALSE(seen.empty());
    ASSERT_LE(seen.size(), 2u);
    if (seen.size() == 2)
    {
        EXPECT_EQ(seen.front(), std::make_pair(AVPlayerItemStatusUnknown, true));
        EXPECT_EQ(seen.back(), std::make_pair(AVPlayerItemStatusReadyToPlay, false));
    }
    else
    {
        EXPECT_EQ(seen.back(), std::make_pair(AVPlayerItemStatusReadyToPlay, true));
    }
    EXPECT_NEAR(MediaKitSeconds(item->duration()), 3.0, 0.05);
    EXPECT_EQ(item->presentationSize(), (CGSize{1280, 720}));
    EXPECT_EQ(item->tracks().size(), 3u);
}

TEST(MediaKitItemTests, ClipsThatCannotPlayFailWithTheirError)
{
    for (const char* clip : {kMediaClipDamaged, kMediaClipTextOnly})
    {
        SCOPED_TRACE(clip);
        AVPlayerItemRef item = MediaKitReadyItem(clip, AVPlayerItemStatusFailed);
        ASSERT_NE(item->error(), nullptr);
        EXPECT_NE(item->error()->localizedFailureReason.find(clip), std::string::npos) << item->error()->localizedFailureReason;
        EXPECT_FALSE(CMTimeIsValid(item->duration()));
        EXPECT_TRUE(item->tracks().empty());
    }
    // A clip without pictures plays its sound.
    AVPlayerItemRef sound = MediaKitReadyItem(kMediaClipNoVideo);
    EXPECT_EQ(sound->presentationSize(), CGSize{});
    EXPECT_FALSE(sound->canStepForward());
}

TEST(MediaKitPlayerTests, SeeksLandWithinTheirTolerances)
{
    AVPlayerItemRef item = MediaKitReadyItem(kMediaClipRgb);
    AVPlayerRef player = AVPlayer::playerWithPlayerItem(item);
    const CMTime zero = kCMTimeZero, infinite = kCMTimePositiveInfinity;
    struct Case
    {
        double target;
        CMTime before;
        CMTime after;
        double landing;
    };
    const Case cases[] = {
        {1.5, zero, zero, 1.5},                          // exact
        {1.5, infinite, infinite, 1.0},                  // the keyframe before
        {1.5, zero, infinite, 2.0},                      // only after: the next keyframe
        {1.2, CMTimeMakeWithSeconds(0.1, 600), infinite, 2.0},
        {1.2, CMTimeMakeWithSeconds(0.1, 600), CMTimeMakeWithSeconds(0.1, 600), 1.2},
        {2.0, zero, zero, 2.0},                          // on a keyframe
        {9.0, zero, zero, 3.0},                          // clamped to the end
        {9.0, infinite, infinite, 2.0},                  // the end's keyframe before
        {-1.0, zero, zero, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        MediaKitSignal done;
        bool finished = false;
        player->seekToTime(CMTimeMakeWithSeconds(c.target, 600), c.before, c.after, [&](bool f) {
            finished = f;
            done.Raise();
        });
        ASSERT_TRUE(done.WaitFor(1));
        EXPECT_TRUE(finished);
        EXPECT_NEAR(MediaKitSeconds(player->currentTime()), c.landing, 1e-6);
    }
    // Whole seconds: 2.7 s at a time scale of 1 is 3 s, whose keyframe before is at 2 s.
    player->seekToTime(CMTimeMakeWithSeconds(2.7, 1));
    EXPECT_NEAR(MediaKitSeconds(player->currentTime()), 2.0, 1e-6);
}

TEST(MediaKitPlayerTests, SupersededSeekCompletesWithFalse)
{
    AVPlayerRef player = AVPlayer::playerWithPlayerItem(MediaKitReadyItem(kMediaClipRgb));
    std::mutex lock;
    std::vector<std::pair<int, bool>> completions;
    MediaKitSignal done;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> onCaller{false};
    // The kit thread is held while both seeks are asked for, so the first is superseded before its
    // completion runs.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    MKKitDispatch([released] { released.wait(); });
    for (int i = 0; i < 2; ++i)
        player->seekToTime(CMTimeMake(i + 1, 1), [&, i](bool finished) {
            onCaller = onCaller || std::this_thread::get_id() == caller;
            std::lock_guard<std::mutex> guard(lock);
            completions.emplace_back(i, finished);
            done.Raise();
        });
    release.set_value();
    ASSERT_TRUE(done.WaitFor(2));
    EXPECT_FALSE(onCaller);
    EXPECT_EQ(completions, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}}));
    // Without an item nothing moves: the completion says so.
    AVPlayerRef empty = AVPlayer::playerWithPlayerItem(nullptr);
    MediaKitSignal none;
    bool finished = true;
    empty->seekToTime(kCMTimeZero, [&](bool f) {
        finished = f;
        none.Raise();
    });
    ASSERT_TRUE(none.WaitFor(1));
    EXPECT_FALSE(finished);
    EXPECT_EQ(empty->currentTime(), kCMTimeZero);
}

TEST(MediaKitPlayerTests, PlaysToTheEndAndNotifiesOnce)
{
    AVPlayerItemRef item = MediaKitReadyItem(kMediaClipRgb);
    MediaKitSignal ended;
    item->addNotificationObserver(AVPlayerItemDidPlayToEndTimeNotification, [&](const std::string&) { ended.Raise(); });
    AVPlayerRef player = AVPlayer::playerWithPlayerItem(item);
    player->seekToTime(CMTimeMakeWithSeconds(2.5, 600), kCMTimeZero, kCMTimeZero);
    player->setRate(2.0f);
    EXPECT_EQ(player->rate(), 2.0f);
    EXPECT_TRUE(MediaKitEventually([&] { return MediaKitSeconds(player->currentTime()) > 2.55; }));
    ASSERT_TRUE(ended.WaitFor(1));
    EXPECT_EQ(player->rate(), 0.0f);
    EXPECT_EQ(player->currentTime(), item->duration());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ended.Count(), 1);
    // Backwards to the start: the clock stops there without an end notification.
    player->seekToTime(CMTimeMakeWithSeconds(0.2, 600), kCMTimeZero, kCMTimeZero);
    player->setRate(-2.0f);
    EXPECT_TRUE(MediaKitEventually([&] { return player->rate() == 0.0f; }));
    EXPECT_EQ(player->currentTime(), kCMTimeZero);
    EXPECT_EQ(ended.Count(), 1);
}

TEST(MediaKitPlayerTests, ItemWaitingForItsMediaStartsAtTheRateWhenReady)
{
    AVPlayerItemRef item = AVPlayerItem::playerItemWithAsset(MediaKitClip(kMediaClipRgb));
    AVPlayerRef player = AVPlayer::playerWithPlayerItem(item);
    std::vector<AVPlayerItemRef> seen;
    player->addCurrentItemObserver([&](const AVPlayerItemRef& current) { seen.push_back(current); }, true);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], item);
    player->play();
    ASSERT_TRUE(MediaKitEventually([&] { return item->status() == AVPlayerItemStatusReadyToPlay; }));
    EXPECT_TRUE(MediaKitEventually([&] { return MediaKitSeconds(item->currentTime()) > 0.05; }));
    // A new item is announced on the kit thread and plays at the player's rate.
    AVPlayerItemRef next = MediaKitReadyItem(kMediaClipNoVideo);
    player->replaceCurrentItemWithPlayerItem(next);
    MKWaitForKitThread();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], next);
    const double left = MediaKitSeconds(item->currentTime());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(MediaKitSeconds(item->currentTime()), left);  // the old item's clock stopped
    EXPECT_TRUE(MediaKitEventually([&] { return MediaKitSeconds(next->currentTime()) > 0.02; }));
    // Sound of the enabled tracks goes through the kit's own SDL device.
    EXPECT_STREQ(MKAudioDriverName(), "dummy");
}

TEST(MediaKitOutputTests, PicturesByItemTimeForwardsAndBackwards)
{
    AVPlayerItemRef item = MediaKitReadyItem(kMediaClipRgb);
    AVPlayerItemVideoOutputRef output = AVPlayerItemVideoOutput::outputWithPixelFormat(kCVPixelFormatType_32BGRA);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(AVPlayerItemVideoOutput::outputWithPixelFormat(MKFourCharCode('y', 'u', 'v', 's')), nullptr);
    EXPECT_EQ(output->copyPixelBufferForItemTime(kCMTimeZero, nullptr), nullptr);  // no item yet
    item->addOutput(output);
    struct Case
    {
        double seconds;
        uint32_t colour;
        double shown;  // the picture's time
    };
    // Forward, far ahead, then back (decoded again from the keyframe before).
    const Case cases[] = {{0.5, 0xFF0000, 15 / 30.0}, {1.51, 0x00FF00, 45 / 30.0}, {2.5, 0x0000FF, 75 / 30.0}, {0.2, 0xFF0000, 6 / 30.0},
                          {1.99, 0x00FF00, 59 / 30.0}, {2.0, 0x0000FF, 2.0}, {5.0, 0x0000FF, 89 / 30.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        const CMTime at = CMTimeMakeWithSeconds(c.seconds, 600);
        EXPECT_TRUE(output->hasNewPixelBufferForItemTime(at));
        CMTime shown = kCMTimeInvalid;
        CVImageBufferRef image = output->copyPixelBufferForItemTime(at, &shown);
        EXPECT_TRUE(MediaKitCentreIs(image, c.colour));
        EXPECT_NEAR(MediaKitSeconds(shown), c.shown, 0.002);
        EXPECT_FALSE(output->hasNewPixelBufferForItemTime(at));
    }
    // The item's time through the host clock.
    EXPECT_TRUE(CMTimeIsValid(output->itemTimeForHostTime(MKHostTimeSeconds())));
}

TEST(MediaKitOutputTests, DisabledVideoTrackGivesNoPictures)
{
    AVPlayerItemRef item = MediaKitReadyItem(kMediaClipRgb);
    AVPlayerItemVideoOutputRef output = AVPlayerItemVideoOutput::outputWithPixelFormat();
    item->addOutput(output);
    AVPlayerItemTrackRef video;
    for (const AVPlayerItemTrackRef& track : item->tracks())
        if (track->assetTrack()->mediaType() == AVMediaTypeVideo)
            video = track;
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->isEnabled());
    video->setEnabled(false);
    EXPECT_FALSE(video->isEnabled());
    EXPECT_EQ(output->copyPixelBufferForItemTime(CMTimeMakeWithSeconds(0.5, 600), nullptr), nullptr);
    EXPECT_EQ(item->presentationSize(), CGSize{});
    EXPECT_FALSE(item->canStepForward());
    video->setEnabled(true);
    EXPECT_TRUE(MediaKitCentreIs(output->copyPixelBufferForItemTime(CMTimeMakeWithSeconds(0.5, 600), nullptr), 0xFF0000));
    item->removeOutput(output);
    EXPECT_EQ(output->copyPixelBufferForItemTime(CMTimeMakeWithSeconds(0.5, 600), nullptr), nullptr);
}

TEST(MediaKitItemTests, SteppingMovesByWholePicturesAndPauses)
{
    AVPlayerItemRef item = MediaKitReadyItem(kMediaClipRgb);
    AVPlayerRef player = AVPlayer::playerWithPlayerItem(item);
    player->play();
    item->stepByCount(0);
    EXPECT_EQ(player->rate(), 0.0f);
    player->seekToTime(kCMTimeZero, kCMTimeZero, kCMTimeZero);
    struct Case
    {
        int64_t count;
        double seconds;
    };
    const Case steps[] = {{3, 0.1}, {-1, 2 / 30.0}, {-10, 0.0}, {1000, 89 / 30.0}, {1, 89 / 30.0}};
    for (const Case& step : steps)
    {
        item->stepByCount(step.count);
        EXPECT_NEAR(MediaKitSeconds(item->currentTime()), step.seconds, 1e-6) << step.count;
    }
    EXPECT_TRUE(item->canStepForward());
    EXPECT_TRUE(item->canStepBackward());
}

namespace
{
    std::string MediaKitFileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    HttpRoute MediaKitClipRoute()
    {
        HttpRoute route;
        route.body = MediaKitFileBytes(MediaClipPath(kMediaClipRgb));
        route.headers = {{"Content-Type", "video/mp4"}};
        return route;
    }
}

TEST(MediaKitNetworkTests, ClipOverHttpLoadsPlaysAndReads)
{
    HttpServer server;
    ASSERT_TRUE(server.Start());
    server.SetRoute("/rgb.mp4", MediaKitClipRoute());
    const NSURL url = NSURL::URLWithString(server.Url("/rgb.mp4"));
    EXPECT_FALSE(url.isFileURL());
    auto asset = AVURLAsset::URLAssetWithURL(url);
    ASSERT_NE(asset, nullptr);
    MediaKitSignal loaded;
    asset->loadValuesAsynchronouslyForKeys({"tracks", "playable"}, [&] { loaded.Raise(); });
    ASSERT_TRUE(loaded.WaitFor(1));
    ASSERT_EQ(asset->statusOfValueForKey("tracks", nullptr), AVKeyValueStatusLoaded);
    EXPECT_TRUE(asset->isPlayable());
    ASSERT_EQ(asset->tracksWithMediaType(AVMediaTypeVideo).size(), 1u);
    EXPECT_EQ(asset->tracksWithMediaType(AVMediaTypeVideo)[0]->naturalSize(), (CGSize{1280, 720}));

    // Played: pictures follow the item's time forward.
    AVPlayerItemRef item = AVPlayerItem::playerItemWithAsset(asset);
    ASSERT_TRUE(MediaKitEventually([&] { return item->status() == AVPlayerItemStatusReadyToPlay; }));
    AVPlayerItemVideoOutputRef output = AVPlayerItemVideoOutput::outputWithPixelFormat();
    item->addOutput(output);
    EXPECT_TRUE(MediaKitCentreIs(output->copyPixelBufferForItemTime(CMTimeMakeWithSeconds(0.5, 600), nullptr), 0xFF0000));
    EXPECT_TRUE(MediaKitCentreIs(output->copyPixelBufferForItemTime(CMTimeMakeWithSeconds(1.5, 600), nullptr), 0x00FF00));

    // Read: the first picture.
    NSErrorRef error;
    auto reader = AVAssetReader::assetReaderWithAsset(asset, &error);
    ASSERT_NE(reader, nullptr);
    auto track = AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(asset->tracksWithMediaType(AVMediaTypeVideo)[0], {});
    reader->addOutput(track);
    ASSERT_TRUE(reader->startReading());
    CMSampleBufferRef first = track->copyNextSampleBuffer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->presentationTimeStamp(), kCMTimeZero);
    EXPECT_TRUE(MediaKitCentreIs(first->imageBuffer(), 0xFF0000));

    // A missing clip fails its keys with the URL named, and never with the password it carries.
    auto guarded = AVURLAsset::URLAssetWithURL(NSURL::URLWithString("http://viewer:s3cret@127.0.0.1:" + std::to_string(server.Port()) + "/gone.mp4"));
    NSErrorRef guardedError;
    EXPECT_EQ(guarded->statusOfValueForKey("tracks", &guardedError), AVKeyValueStatusUnknown);
    EXPECT_FALSE(guarded->isPlayable());
    ASSERT_EQ(guarded->statusOfValueForKey("tracks", &guardedError), AVKeyValueStatusFailed);
    ASSERT_NE(guardedError, nullptr);
    EXPECT_NE(guardedError->localizedFailureReason.find("127.0.0.1"), std::string::npos) << guardedError->localizedFailureReason;
    EXPECT_EQ(guardedError->localizedFailureReason.find("s3cret"), std::string::npos) << guardedError->localizedFailureReason;

    // A missing clip fails its keys with the URL named.
    auto missing = AVURLAsset::URLAssetWithURL(NSURL::URLWithString(server.Url("/missing.mp4")));
    EXPECT_FALSE(missing->isPlayable());
    NSErrorRef missingError;
    EXPECT_EQ(missing->statusOfValueForKey("tracks", &missingError), AVKeyValueStatusFailed);
    ASSERT_NE(missingError, nullptr);
    EXPECT_NE(missingError->localizedFailureReason.find("/missing.mp4"), std::string::npos);
}

TEST(MediaKitNetworkTests, HttpsChecksTheServersCertificate)
{
    const TestCertificates* certificates = GetTestCertificates();
    ASSERT_NE(certificates, nullptr);
    HttpServer server;
    ASSERT_TRUE(server.Start(&certificates->server));
    server.SetRoute("/rgb.mp4", MediaKitClipRoute());
    const NSURL url = NSURL::URLWithString(server.Url("/rgb.mp4"));
    ASSERT_EQ(url.scheme(), "https");
    // Not trusted: the asset does not open.
    MKSetExtraTrustedCertificateFile("");
    auto untrusted = AVURLAsset::URLAssetWithURL(url);
    EXPECT_FALSE(untrusted->isPlayable());
    EXPECT_EQ(untrusted->statusOfValueForKey("tracks", nullptr), AVKeyValueStatusFailed);
    // Signed by an authority the kit is told to trust: it does.
    const std::string authority = ::testing::TempDir() + "media-kit-authority.pem";
    {
        std::ofstream out(authority, std::ios::binary | std::ios::trunc);
        out << certificates->authority.certificatePem;
    }
    MKSetExtraTrustedCertificateFile(authority);
    auto trusted = AVURLAsset::URLAssetWithURL(url);
    EXPECT_TRUE(trusted->isPlayable());
    EXPECT_EQ(trusted->tracks().size(), 3u);
    MKSetExtraTrustedCertificateFile("");
    std::remove(authority.c_str());
}

TEST(MediaKitAudioTests, MixesTheEnabledTracksWithTheirVolumes)
{
    auto asset = MediaKitClip(kMediaClipRgb);
    const auto audio = asset->tracksWithMediaType(AVMediaTypeAudio);
    ASSERT_EQ(audio.size(), 2u);
    struct Case
    {
        std::vector<int> streams;
        std::set<int32_t> asked;
    };
    const Case cases[] = {
        {{audio[0]->streamIndex(), audio[1]->streamIndex()}, {audio[0]->trackID(), audio[1]->trackID()}},
        {{audio[1]->streamIndex()}, {audio[1]->trackID()}},
    };
    for (const Case& c : cases)
    {
        std::mutex lock;
        std::set<int32_t> asked;
        auto playback = MKAudioPlayback::Start(asset->URL(), c.streams, 1.0, [&](int32_t trackID) {
            std::lock_guard<std::mutex> guard(lock);
            asked.insert(trackID);
            return 0.5f;
        }, nullptr);
        ASSERT_NE(playback, nullptr);
        EXPECT_STREQ(MKAudioDriverName(), "dummy");
        // The stream is kept a quarter second ahead of the device.
        EXPECT_TRUE(MediaKitEventually([&] { return playback->MixedFrames() >= 48000 / 4; }));
        playback.reset();
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(asked, c.asked);
    }
    // Nothing to decode, nothing started.
    EXPECT_EQ(MKAudioPlayback::Start(asset->URL(), {}, 0.0, nullptr, nullptr), nullptr);
    EXPECT_EQ(MKAudioPlayback::Start(asset->URL(), {asset->tracksWithMediaType(AVMediaTypeVideo)[0]->streamIndex() + 99}, 0.0, nullptr, nullptr),
              nullptr);
}

TEST(MediaKitNetworkTests, SourceThatStopsDeliveringStallsThePlayer)
{
    HttpServer server;
    ASSERT_TRUE(server.Start());
    HttpRoute route = MediaKitClipRoute();
    route.kind = HttpRoute::kCut;
    route.cutAfter = route.body.size() * 2 / 3;  // the description and the first seconds
    server.SetRoute("/cut.mp4", route);
    AVPlayerItemRef item = AVPlayerItem::playerItemWithURL(NSURL::URLWithString(server.Url("/cut.mp4")));
    ASSERT_TRUE(MediaKitEventually([&] { return item->status() != AVPlayerItemStatusUnknown; }));
    ASSERT_EQ(item->status(), AVPlayerItemStatusReadyToPlay);
    MediaKitSignal stalled, ended;
    item->addNotificationObserver(AVPlayerItemPlaybackStalledNotification, [&](const std::string&) { stalled.Raise(); });
    item->addNotificationObserver(AVPlayerItemDidPlayToEndTimeNotification, [&](const std::string&) { ended.Raise(); });
    AVPlayerRef player = AVPlayer::playerWithPlayerItem(item);
    player->setMuted(true);
    player->play();
    AVPlayerItemVideoOutputRef output = AVPlayerItemVideoOutput::outputWithPixelFormat();
    item->addOutput(output);
    EXPECT_TRUE(MediaKitCentreIs(output->copyPixelBufferForItemTime(CMTimeMakeWithSeconds(0.5, 600), nullptr), 0xFF0000));
    // The pictures past the cut never come: the item stalls, the clock holds.
    (void)output->copyPixelBufferForItemTime(CMTimeMakeWithSeconds(2.9, 600), nullptr);
    ASSERT_TRUE(stalled.WaitFor(1));
    EXPECT_TRUE(MediaKitEventually([&] { return player->rate() == 0.0f; }));
    const CMTime held = player->currentTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(player->currentTime(), held);
    EXPECT_EQ(ended.Count(), 0);
}

TEST(MediaKitOutputTests, PlayingBackwardsShowsEarlierPicturesUntilTheStart)
{
    AVPlayerItemRef item = MediaKitReadyItem(kMediaClipRgb);
    AVPlayerItemVideoOutputRef output = AVPlayerItemVideoOutput::outputWithPixelFormat();
    item->addOutput(output);
    AVPlayerRef player = AVPlayer::playerWithPlayerItem(item);
    player->seekToTime(CMTimeMakeWithSeconds(2.9, 600), kCMTimeZero, kCMTimeZero);
    ASSERT_TRUE(MediaKitCentreIs(output->copyPixelBufferForItemTime(player->currentTime(), nullptr), 0x0000FF));
    // Slow enough that a loaded machine still looks in on every second of the clip (the kit's clock
    // is the real one).
    player->setRate(-2.0f);
    double previous = 3.0;
    std::set<uint32_t> colours;
    int pictures = 0;
    while (player->rate() != 0.0f)
    {
        const CMTime now = player->currentTime();
        CMTime shown = kCMTimeInvalid;
        if (CVImageBufferRef image = output->copyPixelBufferForItemTime(now, &shown))
        {
            // The picture on screen at that time, never a later one than before.
            EXPECT_LE(MediaKitSeconds(shown), MediaKitSeconds(now) + 1e-6);
            EXPECT_GT(MediaKitSeconds(shown), MediaKitSeconds(now) - 1 / 30.0 - 1e-6);
            EXPECT_LE(MediaKitSeconds(shown), previous);
            previous = MediaKitSeconds(shown);
            const uint32_t expected = previous < 1.0 ? 0xFF0000 : (previous < 2.0 ? 0x00FF00 : 0x0000FF);
            EXPECT_TRUE(MediaKitCentreIs(image, expected)) << previous;
            colours.insert(expected);
            ++pictures;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(colours.size(), 3u);
    EXPECT_GE(pictures, 3);
    EXPECT_EQ(player->currentTime(), kCMTimeZero);
    EXPECT_TRUE(MediaKitCentreIs(output->copyPixelBufferForItemTime(kCMTimeZero, nullptr), 0xFF0000));
}
