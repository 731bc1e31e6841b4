// Compositions in scaled time, reading through a resource loader's delegate, timer sources, the
// player's action at the item's end, and audio taps on the kit's audio thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "Platform/MediaKit/MediaKit.h"
#include "Platform/MediaKit/MediaKitAudio.h"
#include "Testing/MediaWriter/MediaWriter.h"

namespace
{
    template<class Condition>
    bool KitAdditionsEventually(Condition condition, double seconds = 10.0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::string KitAdditionsBytes(const char* name)
    {
        std::ifstream in(MediaClipPath(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::shared_ptr<AVURLAsset> KitAdditionsClip(const char* name)
    {
        return AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(MediaClipPath(name)));
    }

    // The colour of the picture's centre (0xRRGGBB) at an item time, or -1 without a picture.
    int64_t KitAdditionsCentre(const AVPlayerItemVideoOutputRef& output, double seconds)
    {
        CVImageBufferRef picture = output->copyPixelBufferForItemTime(CMTimeMakeWithSeconds(seconds, 600), nullptr);
        if (!picture)
            return -1;
        return int64_t(picture->pixelARGB(picture->width() / 2, picture->height() / 2) & 0xFFFFFF);
    }

    bool KitAdditionsNear(int64_t rgb, uint32_t expected)
    {
        if (rgb < 0)
            return false;
        for (int shift : {16, 8, 0})
            if (std::abs(int((rgb >> shift) & 255) - int((expected >> shift) & 255)) > 8)
                return false;
        return true;
    }

    // A delegate that serves one clip from memory, answering on its queue (or later, from another
    // thread) and recording what it was asked.
    class KitMemoryDelegate : public AVAssetResourceLoaderDelegate
    {
    public:
        explicit KitMemoryDelegate(std::string bytes) : m_Bytes(std::move(bytes)) {}

        bool resourceLoaderShouldWaitForLoadingOfRequestedResource(AVAssetResourceLoader*, const AVAssetResourceLoadingRequestRef& request) override
        {
            {
                std::lock_guard<std::mutex> guard(lock);
                ++requests;
                if (request->contentInformationRequest())
                    ++informationRequests;
                threads.push_back(std::this_thread::get_id());
            }
            if (refuse)
                return false;
            auto answer = [this, request] {
                if (auto* information = request->contentInformationRequest())
                {
                    information->contentType = "public.mpeg-4";
                    information->contentLength = int64_t(m_Bytes.size());
                    information->byteRangeAccessSupported = true;
                }
                if (auto* data = request->dataRequest())
                {
                    const int64_t offset = std::min<int64_t>(data->requestedOffset(), int64_t(m_Bytes.size()));
                    const int64_t length = std::min<int64_t>(data->requestedLength(), int64_t(m_Bytes.size()) - offset);
                    data->respondWithData(NSData::dataWithBytes(m_Bytes.data() + offset, uint64_t(length)));
                }
                request->finishLoading();
            };
            if (answerLater)
                std::thread([answer] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    answer();
                }).detach();
            else
                answer();
            return true;
        }
        void resourceLoaderDidCancelLoadingRequest(AVAssetResourceLoader*, const AVAssetResourceLoadingRequestRef&) override {}

        std::mutex lock;
        int requests = 0;
        int informationRequests = 0;
        std::vector<std::thread::id> threads;
        bool refuse = false;
        bool answerLater = false;

    private:
        std::string m_Bytes;
    };
}

TEST(MediaKitCompositionTests, ItemsPlayTheScaledTime)
{
    auto asset = KitAdditionsClip(kMediaClipRgb);
    auto composition = AVMutableComposition::composition();
    NSErrorRef error;
    ASSERT_TRUE(composition->insertTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()), asset, kCMTimeZero, &error));
    EXPECT_EQ(composition->tracksWithMediaType(AVMediaTypeVideo).size(), 1u);
    EXPECT_EQ(composition->sourceSecondsPerSecond(), 1.0);
    // Half the length: the item's clock runs through the clip twice as fast.
    composition->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, composition->duration()), CMTimeMultiplyByFloat64(asset->duration(), 0.5));
    EXPECT_NEAR(composition->sourceSecondsPerSecond(), 2.0, 1e-9);
    EXPECT_NEAR(CMTimeGetSeconds(composition->timeForSourceTime(CMTimeMake(3, 1))), 1.5, 1e-6);

    AVPlayerItemRef item = AVPlayerItem::playerItemWithAsset(composition);
    ASSERT_TRUE(KitAdditionsEventually([&] { return item->status() == AVPlayerItemStatusReadyToPlay; }));
    EXPECT_NEAR(CMTimeGetSeconds(item->duration()), 1.5, 0.03);
    AVPlayerItemVideoOutputRef output = AVPlayerItemVideoOutput::outputWithPixelFormat();
    item->addOutput(output);
    EXPECT_TRUE(KitAdditionsNear(KitAdditionsCentre(output, 0.25), 0xFF0000));
    EXPECT_TRUE(KitAdditionsNear(KitAdditionsCentre(output, 0.75), 0x00FF00));
    EXPECT_TRUE(KitAdditionsNear(KitAdditionsCentre(output, 1.25), 0x0000FF));

    // Seeks land on keyframes of the source, given in item time: 1.1 (source 2.2) goes back to 1.0.
    AVPlayerRef player = AVPlayer::playerWithPlayerItem(item);
    player->seekToTime(CMTimeMakeWithSeconds(1.1, 600));
    EXPECT_NEAR(CMTimeGetSeconds(item->currentTime()), 1.0, 0.01);
    player->seekToTime(CMTimeMakeWithSeconds(1.1, 600), kCMTimeZero, kCMTimeZero);
    EXPECT_NEAR(CMTimeGetSeconds(item->currentTime()), 1.1, 0.01);
    // Scaled back to the source's length, the same item plays it at its own speed.
    composition->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, composition->duration()), asset->duration());
    EXPECT_NEAR(CMTimeGetSeconds(item->duration()), 3.0, 0.03);

    // What a composition does not hold.
    struct Case
    {
        const char* name;
        CMTimeRange range;
        AVAssetRef source;
        CMTime at;
    };
    auto second = AVMutableComposition::composition();
    ASSERT_TRUE(second->insertTimeRange(CMTimeRangeMake(kCMTimeZero, asset->duration()), asset, kCMTimeZero, nullptr));
    const Case cases[] = {
        {"a second range", CMTimeRangeMake(kCMTimeZero, asset->duration()), asset, kCMTimeZero},
        {"a range not from zero", CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(1, 1)), asset, kCMTimeZero},
        {"placed later", CMTimeRangeMake(kCMTimeZero, asset->duration()), asset, CMTimeMake(1, 1)},
        {"an asset that does not open", CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), KitAdditionsClip(kMediaClipDamaged), kCMTimeZero},
        {"no asset", CMTimeRangeMake(kCMTimeZero, CMTimeMake(1, 1)), nullptr, kCMTimeZero},
    };
    for (const Case& c : cases)
    {
        auto target = std::string(c.name) == "a second range" ? second : AVMutableComposition::composition();
        NSErrorRef failure;
        EXPECT_FALSE(target->insertTimeRange(c.range, c.source, c.at, &failure)) << c.name;
        EXPECT_NE(failure, nullptr) << c.name;
    }
}

TEST(MediaKitResourceLoaderTests, OtherSchemesReadThroughTheDelegate)
{
    // Only registered schemes make assets, and only as "scheme://…". Registrations are the process's
    // and stay: the unregistered scheme is one no run registers.
    EXPECT_FALSE(MKIsResourceLoaderScheme("kitnever"));
    EXPECT_EQ(AVURLAsset::URLAssetWithURL(NSURL::URLWithString("kitnever://clips/rgb.mp4")), nullptr);
    MKRegisterResourceLoaderScheme("KitMemory");
    EXPECT_TRUE(MKIsResourceLoaderScheme("kitmemory"));
    EXPECT_EQ(AVURLAsset::URLAssetWithURL(NSURL::URLWithString("kitmemory:clips/rgb.mp4")), nullptr);
    EXPECT_EQ(AVURLAsset::URLAssetWithURL(NSURL::URLWithString("ftp://host/clip.mp4")), nullptr);
    const std::string bytes = KitAdditionsBytes(kMediaClipRgb);
    for (bool later : {false, true})
    {
        SCOPED_TRACE(later ? "answered later" : "answered at once");
        const NSURL url = NSURL::URLWithString(std::string("kitmemory://clips/rgb") + (later ? "-later" : "") + ".mp4");
        auto asset = AVURLAsset::URLAssetWithURL(url);
        ASSERT_NE(asset, nullptr);
        ASSERT_NE(asset->resourceLoader(), nullptr);
        auto delegate = std::make_shared<KitMemoryDelegate>(bytes);
        delegate->answerLater = later;
        asset->resourceLoader()->setDelegate(delegate, MKDispatchQueue::kGlobalHigh);
        std::atomic<bool> loaded{false};
        asset->loadValuesAsynchronouslyForKeys({"tracks", "playable", "duration"}, [&] { loaded = true; });
        ASSERT_TRUE(KitAdditionsEventually([&] { return loaded.load(); }));
        ASSERT_EQ(asset->statusOfValueForKey("tracks", nullptr), AVKeyValueStatusLoaded);
        EXPECT_EQ(asset->tracksWithMediaType(AVMediaTypeVideo).size(), 1u);
        EXPECT_EQ(asset->tracksWithMediaType(AVMediaTypeAudio).size(), 2u);
        EXPECT_NEAR(CMTimeGetSeconds(asset->duration()), 3.0, 0.05);

        AVPlayerItemRef item = AVPlayerItem::playerItemWithAsset(asset);
        ASSERT_TRUE(KitAdditionsEventually([&] { return item->status() == AVPlayerItemStatusReadyToPlay; }));
        AVPlayerItemVideoOutputRef output = AVPlayerItemVideoOutput::outputWithPixelFormat();
        item->addOutput(output);
        EXPECT_TRUE(KitAdditionsNear(KitAdditionsCentre(output, 0.5), 0xFF0000));
        EXPECT_TRUE(KitAdditionsNear(KitAdditionsCentre(output, 2.5), 0x0000FF));
        EXPECT_TRUE(KitAdditionsNear(KitAdditionsCentre(output, 1.5), 0x00FF00));  // backwards: read again

        std::lock_guard<std::mutex> guard(delegate->lock);
        EXPECT_GT(delegate->requests, delegate->informationRequests);
        EXPECT_GE(delegate->informationRequests, 1);
        for (std::thread::id id : delegate->threads)
            EXPECT_NE(id, std::this_thread::get_id());
    }

    // A refusing delegate, and none at all, fail the keys and name the URL ("unsupported URL scheme"
    // without one).
    for (bool withDelegate : {true, false})
    {
        const NSURL url = NSURL::URLWithString(withDelegate ? "kitmemory://clips/refused.mp4" : "kitmemory://clips/nobody.mp4");
        auto asset = AVURLAsset::URLAssetWithURL(url);
        auto delegate = std::make_shared<KitMemoryDelegate>(bytes);
        delegate->refuse = true;
        if (withDelegate)
            asset->resourceLoader()->setDelegate(delegate, MKDispatchQueue::kGlobalHigh);
        NSErrorRef error;
        EXPECT_TRUE(asset->tracks().empty());
        EXPECT_EQ(asset->statusOfValueForKey("tracks", &error), AVKeyValueStatusFailed);
        ASSERT_NE(error, nullptr);
        EXPECT_NE(error->localizedFailureReason.find(url.absoluteString()), std::string::npos) << error->localizedFailureReason;
    }
}

TEST(MediaKitDispatchTests, TimerSourcesTickUntilCancelled)
{
    std::atomic<int> ticks{0};
    std::atomic<bool> onQueue{true};
    const std::thread::id caller = std::this_thread::get_id();
    MKTimerSourceRef timer = MKTimerSource::create(MKDispatchQueue::kGlobalBackground, 20000000, 1000000, [&] {
        if (std::this_thread::get_id() == caller)
            onQueue = false;
        ++ticks;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.load(), 0);  // not before resume
    timer->resume();
    // The first tick comes at once, then one per interval.
    ASSERT_TRUE(KitAdditionsEventually([&] { return ticks.load() >= 1; }, 1.0));
    ASSERT_TRUE(KitAdditionsEventually([&] { return ticks.load() >= 4; }, 5.0));
    timer->cancel();
    EXPECT_TRUE(timer->isCancelled());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int after = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(ticks.load(), after);
    EXPECT_TRUE(onQueue.load());
}

TEST(MediaKitPlayerTests, NothingAtTheItemsEndKeepsTheRateForTheNextSeek)
{
    auto asset = KitAdditionsClip(kMediaClipRgb);
    AVPlayerItemRef item = AVPlayerItem::playerItemWithAsset(asset);
    AVPlayerRef player = AVPlayer::playerWithPlayerItem(item);
    ASSERT_TRUE(KitAdditionsEventually([&] { return item->status() == AVPlayerItemStatusReadyToPlay; }));
    EXPECT_EQ(player->actionAtItemEnd(), AVPlayerActionAtItemEndPause);
    player->setActionAtItemEnd(AVPlayerActionAtItemEndNone);
    std::atomic<int> ends{0};
    item->addNotificationObserver(AVPlayerItemDidPlayToEndTimeNotification, [&](const std::string&) { ++ends; });
    player->seekToTime(CMTimeMakeWithSeconds(2.9, 600), kCMTimeZero, kCMTimeZero);
    player->setRate(2.0f);
    ASSERT_TRUE(KitAdditionsEventually([&] { return ends.load() == 1; }));
    EXPECT_EQ(player->rate(), 2.0f);
    EXPECT_NEAR(CMTimeGetSeconds(item->currentTime()), 3.0, 0.05);
    player->seekToTime(kCMTimeZero, kCMTimeZero, kCMTimeZero);
    ASSERT_TRUE(KitAdditionsEventually([&] { return CMTimeGetSeconds(item->currentTime()) > 0.05; }));
    player->pause();
}

namespace
{
    // A tap that takes track 0's audio and gives the player silence.
    struct KitTapRecord
    {
        std::mutex lock;
        int prepared = 0;
        int64_t maxFrames = 0;
        AudioStreamBasicDescription format;
        int emptyRanges = 0;
        std::vector<float> left;
        double firstStart = -1;
        std::thread::id thread;
        bool finalized = false;
    };

    void KitTapInit(MTAudioProcessingTap*, void* client, void** storage) { *storage = client; }
    void KitTapFinalize(MTAudioProcessingTap* tap) { static_cast<KitTapRecord*>(MTAudioProcessingTapGetStorage(tap))->finalized = true; }
    void KitTapPrepare(MTAudioProcessingTap* tap, CMItemCount maxFrames, const AudioStreamBasicDescription* format)
    {
        auto* record = static_cast<KitTapRecord*>(MTAudioProcessingTapGetStorage(tap));
        std::lock_guard<std::mutex> guard(record->lock);
        ++record->prepared;
        record->maxFrames = maxFrames;
        record->format = *format;
    }
    void KitTapProcess(MTAudioProcessingTap* tap, CMItemCount frames, MTAudioProcessingTapFlags, AudioBufferList* list, CMItemCount* framesOut,
                       MTAudioProcessingTapFlags* flagsOut)
    {
        auto* record = static_cast<KitTapRecord*>(MTAudioProcessingTapGetStorage(tap));
        CMTimeRange range;
        CMItemCount got = 0;
        const int32_t status = MTAudioProcessingTapGetSourceAudio(tap, frames, list, flagsOut, &range, &got);
        *framesOut = 0;
        if (status != 0)
            return;
        std::lock_guard<std::mutex> guard(record->lock);
        record->thread = std::this_thread::get_id();
        if (CMTimeCompare(range.duration, kCMTimeZero) == 0)
        {
            ++record->emptyRanges;
            return;
        }
        if (record->firstStart < 0)
            record->firstStart = CMTimeGetSeconds(range.start);
        const float* left = static_cast<const float*>(list->mBuffers[0].mData);
        record->left.insert(record->left.end(), left, left + got);
    }
}

TEST(MediaKitTapTests, ATapTakesItsTracksAudioOnTheAudioThread)
{
    auto asset = KitAdditionsClip(kMediaClipRgb);
    const auto audio = asset->tracksWithMediaType(AVMediaTypeAudio);
    ASSERT_EQ(audio.size(), 2u);
    KitTapRecord record;
    MTAudioProcessingTapCallbacks callbacks;
    callbacks.clientInfo = &record;
    callbacks.init = &KitTapInit;
    callbacks.finalize = &KitTapFinalize;
    callbacks.prepare = &KitTapPrepare;
    callbacks.process = &KitTapProcess;
    MTAudioProcessingTapRef tap;
    ASSERT_EQ(MTAudioProcessingTapCreate(&callbacks, kMTAudioProcessingTapCreationFlag_PreEffects, &tap), 0);
    EXPECT_EQ(MTAudioProcessingTapGetStorage(tap.get()), &record);
    MTAudioProcessingTapCallbacks wrong = callbacks;
    wrong.version = 7;
    MTAudioProcessingTapRef refused;
    EXPECT_NE(MTAudioProcessingTapCreate(&wrong, 0, &refused), 0);
    EXPECT_EQ(refused, nullptr);

    // Started at 1 s: an empty range marks the start, then the 440 Hz tone from there.
    auto mix = [&](int32_t trackID) { return trackID == audio[0]->trackID() ? tap : nullptr; };
    auto playback = MKAudioPlayback::Start(asset->URL(), {audio[0]->streamIndex(), audio[1]->streamIndex()}, 1.0, nullptr, nullptr, mix);
    ASSERT_NE(playback, nullptr);
    ASSERT_TRUE(KitAdditionsEventually([&] {
        std::lock_guard<std::mutex> guard(record.lock);
        return record.left.size() >= 24000;
    }));
    playback.reset();
    std::lock_guard<std::mutex> guard(record.lock);
    EXPECT_EQ(record.prepared, 1);
    EXPECT_GT(record.maxFrames, 0);
    EXPECT_EQ(record.format.mChannelsPerFrame, 2u);
    EXPECT_EQ(record.format.mSampleRate, 48000.0);
    EXPECT_EQ(record.emptyRanges, 1);
    EXPECT_NEAR(record.firstStart, 1.0, 0.001);
    EXPECT_NE(record.thread, std::this_thread::get_id());
    // Zero crossings of half a second of 440 Hz: 440.
    int crossings = 0;
    for (size_t i = 1; i < 24000; ++i)
        if ((record.left[i - 1] < 0) != (record.left[i] < 0))
            ++crossings;
    EXPECT_NEAR(crossings, 440, 6);
    EXPECT_FALSE(record.finalized);
    tap.reset();
    EXPECT_TRUE(record.finalized);
}
