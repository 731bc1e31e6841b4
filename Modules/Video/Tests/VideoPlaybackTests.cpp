// The playback over the media kit and FFmpeg: pictures of the test clips at times, a zero-tolerance
// seek, the same pictures through the custom scheme from a range of a larger file and over
// loopback http, sizes and pixel formats of the alpha clips, and the errors of clips without video
// or with a damaged description.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "Modules/Video/AVFoundationVideoPlayback.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Testing/HttpServer/HttpServer.h"
#include "Testing/MediaWriter/MediaWriter.h"

namespace
{
    // Runs the module's main queue until the condition holds (or the time is up).
    template<class Condition>
    bool VideoPumpUntil(Condition condition, double seconds = 60.0)
    {
        // The deadline is read only after the queue has run and the condition has been tested, so
        // even zero seconds gives the condition one try. The queue has to be run here: the
        // callbacks the tests wait for are delivered from it, and a plain wait on this thread
        // would hold them back.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;)
        {
            RunVideoMainQueue();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Texels are packed row by row without padding, in the texture's row order: At(3, 3) of a
    // picture 1280 wide reads index 3 * 1280 + 3 = 3843. At checks no range, and an empty picture
    // has no centre, so check the size first.
    struct VideoPixels
    {
        int width = 0, height = 0;
        std::vector<ColorRGBA32> texels;
        ColorRGBA32 At(int x, int y) const { return texels[size_t(y) * size_t(width) + size_t(x)]; }
        ColorRGBA32 Centre() const { return At(width / 2, height / 2); }
    };

    VideoPixels VideoTexturePixels(Texture2D* texture)
    {
        VideoPixels pixels;
        // No texture gives a 0 x 0 picture, which the callers' size checks then report.
        if (texture == nullptr)
            return pixels;
        pixels.width = texture->GetDataWidth();
        pixels.height = texture->GetDataHeight();
        // The read-back writes through a bare pointer, so the vector must have its full size
        // before the call.
        pixels.texels.resize(size_t(pixels.width) * size_t(pixels.height));
        EXPECT_TRUE(texture->GetPixels32(0, pixels.texels.data(), int64_t(pixels.texels.size())));
        return pixels;
    }

    ::testing::AssertionResult VideoColourNear(ColorRGBA32 actual, uint32_t rgb, int tolerance = 8)
    {
        // The colour is packed as 0xRRGGBB, so 0x00FF00 expects 0, 255, 0. Each channel is
        // compared by itself: with a tolerance of 8, an expected 255 accepts 247 to 255. Alpha is
        // not looked at; tests that care check it separately.
        const int expected[3] = {int(rgb >> 16) & 255, int(rgb >> 8) & 255, int(rgb) & 255};
        const int got[3] = {actual.r, actual.g, actual.b};
        for (int i = 0; i < 3; ++i)
            if (std::abs(got[i] - expected[i]) > tolerance)
                return ::testing::AssertionFailure() << "colour " << got[0] << "," << got[1] << "," << got[2] << " is not near " << expected[0] << ","
                                                     << expected[1] << "," << expected[2];
        return ::testing::AssertionSuccess();
    }

    std::string VideoClipBytes(const char* name)
    {
        // Binary mode keeps the bytes as they are in the file, since their count serves as the
        // length of the embedded range and the bytes themselves as the http body. A file that
        // cannot be opened gives an empty string.
        std::ifstream in(MediaClipPath(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    class VideoPlaybackFixture : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            // The playback goes first and the queue runs after it, so that work still queued by
            // this test is not left for the next one. The sink is still alive while both happen.
            playback.reset();
            RunVideoMainQueue();
        }

        // Opens with the callbacks attached and waits until the playback is ready.
        ::testing::AssertionResult OpenReady(const std::function<bool(AVFoundationVideoPlayback&)>& open, bool splitAlpha = false)
        {
            playback = std::make_unique<AVFoundationVideoPlayback>(splitAlpha);
            // The callbacks are attached before the open, so an error reported while it starts is
            // not lost.
            playback->SetErrorCallback(&VideoErrorSink::OnError, &sink);
            playback->SetReadyCallback(&VideoErrorSink::OnReady, &sink);
            if (!open(*playback))
                return ::testing::AssertionFailure() << "the open did not start";
            // An error ends the wait as well as readiness does, so a broken clip fails at once
            // with its message and not after the full minute.
            if (!VideoPumpUntil([this] { return playback->IsReady() || !sink.errors.empty(); }))
                return ::testing::AssertionFailure() << "not ready in time";
            if (!sink.errors.empty())
                return ::testing::AssertionFailure() << "error: " << sink.errors[0];
            return ::testing::AssertionSuccess();
        }

        // The texture's pixels for the picture at each time.
        std::vector<VideoPixels> PicturesAt(const std::vector<double>& seconds)
        {
            std::vector<VideoPixels> pictures;
            for (double at : seconds)
            {
                // The times must lead to a different picture each time, because copying the
                // picture already shown returns false and would fail here. On a scale of 600, 1.5
                // s becomes 900/600.
                EXPECT_TRUE(playback->CopyFrameForTime(CMTimeMakeWithSeconds(at, 600))) << at;
                // The pixels are read out before the next copy, so every entry keeps its own
                // picture. An entry is added even when the copy failed, which keeps the result as
                // long as the list of times.
                pictures.push_back(VideoTexturePixels(playback->GetTexture()));
            }
            return pictures;
        }

        // Declared before the playback and therefore destroyed after it: the playback's callbacks
        // hold a pointer to this sink.
        VideoErrorSink sink;
        std::unique_ptr<AVFoundationVideoPlayback> playback;
    };

    // Each time lies in the middle of one second of the clip, half a second from the colour
    // changes. The colours below share the index: 1.5 s is entry 1, green.
    const std::vector<double> kVideoTimes = {0.5, 1.5, 2.5};
    const uint32_t kVideoColours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
}

TEST_F(VideoPlaybackFixture, FilePicturesFollowTheMediaTime)
{
    ASSERT_TRUE(OpenReady([](AVFoundationVideoPlayback& p) { return p.OpenFile(MediaClipPath(kMediaClipRgb).c_str()); }));
    EXPECT_EQ(sink.ready, 1);
    EXPECT_EQ(playback->GetWidth(), 1280u);
    EXPECT_EQ(playback->GetHeight(), 720u);
    EXPECT_NEAR(playback->GetDuration(), 3.0, 0.05);
    EXPECT_NEAR(playback->GetFrameRate(), 30.0, 0.01);
    EXPECT_EQ(playback->GetLoader().GetPixelFormat(), 0u);
    const std::vector<VideoPixels> pictures = PicturesAt(kVideoTimes);
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        SCOPED_TRACE(kVideoTimes[i]);
        ASSERT_EQ(pictures[i].width, 1280);
        ASSERT_EQ(pictures[i].height, 720);
        EXPECT_TRUE(VideoColourNear(pictures[i].Centre(), kVideoColours[i]));
        // A texel near the corner as well as the centre shows that the colour fills the picture
        // and not just its middle.
        EXPECT_TRUE(VideoColourNear(pictures[i].At(3, 3), kVideoColours[i]));
        EXPECT_EQ(pictures[i].Centre().a, 255);
    }
    // The same picture again is not new: nothing is copied.
    EXPECT_FALSE(playback->CopyFrameForTime(CMTimeMakeWithSeconds(2.5, 600)));
}

TEST_F(VideoPlaybackFixture, AZeroToleranceSeekShowsThePictureAtItsTime)
{
    ASSERT_TRUE(OpenReady([](AVFoundationVideoPlayback& p) { return p.OpenFile(MediaClipPath(kMediaClipRgb).c_str()); }));
    struct Done
    {
        // The callback is a plain function with a target pointer, so the counter is passed as the
        // target and cast back here.
        static void OnSeek(void* target) { ++*static_cast<int*>(target); }
    };
    int seeks = 0;
    playback->Seek(2.2, &Done::OnSeek, &seeks);
    ASSERT_TRUE(VideoPumpUntil([&] { return seeks == 1; }));
    // Not the keyframe at 2 s: exactly where asked.
    EXPECT_NEAR(playback->GetTime(), 2.2, 0.01);
    ASSERT_TRUE(playback->Update());
    // 2.2 s lies in the clip's third second, the same blue as at 2.5 s.
    EXPECT_TRUE(VideoColourNear(VideoTexturePixels(playback->GetTexture()).Centre(), 0x0000FF));
    // Playing moves the time on from there.
    playback->Play();
    EXPECT_TRUE(playback->IsPlaying());
    // The check above lets the time be up to 2.21, so passing 2.25 needs real playing and not just
    // an inexact seek.
    EXPECT_TRUE(VideoPumpUntil([&] { return playback->GetTime() > 2.25; }));
    playback->Pause();
    EXPECT_FALSE(playback->IsPlaying());
}

TEST_F(VideoPlaybackFixture, RangeOfALargerFileAndLoopbackHttpGiveTheSamePictures)
{
    ASSERT_TRUE(OpenReady([](AVFoundationVideoPlayback& p) { return p.OpenFile(MediaClipPath(kMediaClipRgb).c_str()); }));
    const std::vector<VideoPixels> plain = PicturesAt(kVideoTimes);
    playback.reset();

    const std::string clip = VideoClipBytes(kMediaClipRgb);
    ASSERT_TRUE(OpenReady([&clip](AVFoundationVideoPlayback& p) {
        // The range starts at the clip's offset inside the larger file and is exactly as long as
        // the stand-alone clip.
        return p.OpenRange(MediaClipPath(kMediaClipEmbedded).c_str(), kMediaClipEmbeddedOffset, clip.size());
    }));
    EXPECT_EQ(playback->GetWidth(), 1280u);
    // The track's data rate chose the read chunk.
    EXPECT_GE(playback->GetLoader().GetReadChunkSize(), 131072u);
    const std::vector<VideoPixels> embedded = PicturesAt(kVideoTimes);
    playback.reset();

    HttpServer server;
    ASSERT_TRUE(server.Start());
    HttpRoute route;
    route.body = clip;
    route.headers = {{"Content-Type", "video/mp4"}};
    server.SetRoute("/rgb.mp4", route);
    ASSERT_TRUE(OpenReady([&server](AVFoundationVideoPlayback& p) { return p.OpenURL(server.Url("/rgb.mp4").c_str()); }));
    const std::vector<VideoPixels> network = PicturesAt(kVideoTimes);
    // The playback is closed while the server still runs; the server is a local and ends with this
    // test, before the fixture's TearDown.
    playback.reset();

    for (size_t i = 0; i < kVideoTimes.size(); ++i)
    {
        SCOPED_TRACE(kVideoTimes[i]);
        EXPECT_TRUE(VideoColourNear(plain[i].Centre(), kVideoColours[i]));
        // Only the plain file is held against the expected colours with a tolerance. The other two
        // carry the same bytes, so their pictures must match it texel for texel.
        EXPECT_TRUE(plain[i].texels == embedded[i].texels);
        EXPECT_TRUE(plain[i].texels == network[i].texels);
    }
}

TEST_F(VideoPlaybackFixture, TextureRowsGoBottomUp)
{
    // A picture red above and blue below: the texture's first row is the picture's bottom.
    const std::string path = ::testing::TempDir() + "video-top-bottom.mp4";
    MediaWriterVideo video;
    video.width = 64;
    video.height = 64;
    video.colours = {0xFF0000};
    video.bottomColours = {0x0000FF};
    std::string error;
    ASSERT_TRUE(WriteMediaClip(path, &video, {}, 0.0, &error)) << error;
    ASSERT_TRUE(OpenReady([&path](AVFoundationVideoPlayback& p) { return p.OpenFile(path.c_str()); }));
    ASSERT_TRUE(playback->CopyFrameForTime(CMTimeMakeWithSeconds(0.5, 600)));
    const VideoPixels pixels = VideoTexturePixels(playback->GetTexture());
    ASSERT_EQ(pixels.height, 64);
    // Row 8 from the texture's start is row 64 - 1 - 8 = 55 from the picture's top, in the blue
    // half; row 56 is picture row 7, in the red one. Both stay well away from the border at row
    // 32.
    EXPECT_TRUE(VideoColourNear(pixels.At(32, 8), 0x0000FF));
    EXPECT_TRUE(VideoColourNear(pixels.At(32, 56), 0xFF0000));
    // The playback lets go of the clip before the file is deleted.
    playback.reset();
    std::remove(path.c_str());
}

TEST_F(VideoPlaybackFixture, AlphaClips)
{
    // Split alpha: half the width, colour from the left half and alpha from the right.
    ASSERT_TRUE(OpenReady([](AVFoundationVideoPlayback& p) { return p.OpenFile(MediaClipPath(kMediaClipSplitAlpha).c_str()); }, true));
    EXPECT_EQ(playback->GetWidth(), 960u);
    EXPECT_EQ(playback->GetHeight(), 1080u);
    EXPECT_EQ(playback->GetLoader().GetPixelFormat(), 1u);
    ASSERT_TRUE(playback->CopyFrameForTime(CMTimeMakeWithSeconds(0.5, 600)));
    VideoPixels split = VideoTexturePixels(playback->GetTexture());
    ASSERT_EQ(split.width, 960);
    EXPECT_TRUE(VideoColourNear(split.Centre(), 0xFF0000));
    // This alpha was stored as picture colour and decoded with it, so it gets the same tolerance
    // as a colour. The uncompressed clip below must give 128 exactly.
    EXPECT_NEAR(split.Centre().a, 128, 8);
    playback.reset();

    // Uncompressed BGRA carries its alpha.
    ASSERT_TRUE(OpenReady([](AVFoundationVideoPlayback& p) { return p.OpenFile(MediaClipPath(kMediaClipAlphaMov).c_str()); }));
    EXPECT_EQ(playback->GetLoader().GetPixelFormat(), 1u);
    EXPECT_EQ(playback->GetWidth(), 64u);
    ASSERT_TRUE(playback->CopyFrameForTime(CMTimeMakeWithSeconds(0.5, 600)));
    VideoPixels alpha = VideoTexturePixels(playback->GetTexture());
    EXPECT_TRUE(VideoColourNear(alpha.Centre(), 0xFF0000));
    EXPECT_EQ(alpha.Centre().a, 128);
}

TEST_F(VideoPlaybackFixture, ClipsThatDoNotPlayReportWhy)
{
    struct Case
    {
        const char* clip;
        std::string error;
    };
    const Case cases[] = {
        {kMediaClipNoVideo, "No video tracks found in " + NSURL::fileURLWithPath(MediaClipPath(kMediaClipNoVideo)).absoluteString()},
        // The kit cannot read the damaged description: its keys fail (after the re-opens).
        {kMediaClipDamaged, "Player failed to load \"" + NSURL::fileURLWithPath(MediaClipPath(kMediaClipDamaged)).absoluteString() + "\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.clip);
        // A fresh sink for each case: an error left from the previous clip would end the wait at
        // once and be compared with the wrong text.
        sink = VideoErrorSink();
        playback = std::make_unique<AVFoundationVideoPlayback>();
        playback->SetErrorCallback(&VideoErrorSink::OnError, &sink);
        // The open itself succeeds for these clips too; the failure arrives later through the
        // error callback.
        ASSERT_TRUE(playback->OpenFile(MediaClipPath(c.clip).c_str()));
        ASSERT_TRUE(VideoPumpUntil([this] { return !sink.errors.empty(); }));
        EXPECT_EQ(sink.errors[0], c.error);
        EXPECT_FALSE(playback->IsReady());
        playback.reset();
    }
}
