// The data provider's ranges, the read-buffer pool with its trim ticks, and the custom scheme's
// answers to loading requests.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "Modules/Video/AVFoundationMediaLoader.h"
#include "Modules/Video/AVFoundationVideoPlayback.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Modules/Video/VideoDataProvider.h"
#include "Modules/Video/VideoModule.h"
#include "Runtime/Utilities/ModuleRegistry.h"
#include "Testing/MediaWriter/MediaWriter.h"

namespace
{
    // Reads the whole file into memory. A file that does not open gives an empty vector and no
    // error, so a test that relies on the bytes has to check the size first.
    std::vector<uint8_t> VideoFileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The pool ticks only when the test says so; the timers it made and stopped are counted.
    struct VideoPoolTicks
    {
        int started = 0;
        int stopped = 0;
        // The pool owns the timer through the unique_ptr the factory returns, so construction
        // counts a start and destruction counts a stop. The tick callback is dropped by the
        // factory below, so nothing trims until a test calls Trim itself.
        struct Timer : VideoReadBufferPool::Timer
        {
            explicit Timer(VideoPoolTicks& ticks) : owner(ticks) { ++owner.started; }
            ~Timer() override { ++owner.stopped; }
            // Refers to the fixture's counters. Assigning a new VideoPoolTicks to them resets the
            // numbers in place and leaves this reference valid, but the timer must be gone before
            // the fixture is.
            VideoPoolTicks& owner;
        };
    };

    class VideoPoolFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The pool is shared by the whole process. Buffers or a running timer left from
            // earlier use would change the counts, and a timer that already runs would keep the
            // pool from asking the new factory for one.
            VideoReadBufferPool::Get().FreeAll();
            VideoReadBufferPool::Get().SetTimerFactoryForTests(
                [this](std::function<void()>) { return std::make_unique<VideoPoolTicks::Timer>(ticks); });
        }
        void TearDown() override
        {
            // Freeing comes first: it destroys the pool's timer, whose destructor writes to ticks.
            // Left alive past this fixture, the timer would write to a dead object. After that the
            // factory, which captures this, can go too.
            VideoReadBufferPool::Get().FreeAll();
            VideoReadBufferPool::Get().SetTimerFactoryForTests(nullptr);
        }
        VideoPoolTicks ticks;
    };

    // A loader over the scripted session with a range open, and requests for its URL.
    class VideoAnswerFixture : public VideoPoolFixture
    {
    protected:
        // An offset and size of 0 open the whole file. With a dataRate of 0 the item is never
        // reported ready, so the loader has no track values and no chunk size. The ASSERT lines
        // return from Open alone; the calling test goes on after a failure here.
        void Open(uint64_t offset, uint64_t size, float dataRate = 0)
        {
            script = std::make_shared<VideoScript>();
            VideoMediaTrack track = VideoTestTrack(1280, 720);
            track.estimatedDataRate = dataRate;
            // The track is complete, data rate included, before the loader gets the session, since
            // opening and readiness work from what the script holds by then.
            script->videoTracks = {track};
            loader = AVFoundationMediaLoader::Create(&priv, false, MakeScriptedVideoSession(script), &queue);
            ASSERT_TRUE(loader->OpenWithFile(MediaClipPath(kMediaClipEmbedded).c_str(), offset, size));
            queue.Run();
            ASSERT_EQ(script->delegate, loader);
            ASSERT_EQ(script->assetURLs.size(), 1u);
            // The loader makes up this URL for the range. Requests have to carry it, because the
            // loader looks at the scheme before it answers.
            url = script->assetURLs[0];
            if (dataRate != 0)
            {
                script->SetItemStatus(AVPlayerItemStatusReadyToPlay);
                queue.Run();
            }
        }
        void TearDown() override
        {
            // A test that failed early may have no loader. Otherwise output stops before the
            // close, and the queue runs once more so that work still waiting is used up while
            // script and priv exist. The pool is emptied last, after buffers the loader gave back.
            if (loader)
            {
                loader->StopOutput();
                loader->Close();
                queue.Run();
            }
            VideoPoolFixture::TearDown();
        }
        // By default a plain data request for the opened URL. information adds the content
        // information part, data set to false leaves the data part out, and other replaces the
        // URL.
        AVAssetResourceLoadingRequestRef Request(int64_t offset, int64_t length, bool information = false, bool data = true,
                                                 const NSURL* other = nullptr)
        {
            return std::make_shared<AVAssetResourceLoadingRequest>(other ? *other : url, information, offset, length, data);
        }
        // Calls the delegate method directly, as the kit would. True means the loader took the
        // request, false that it refuses it; pieces may have been delivered in either case.
        bool Answer(const AVAssetResourceLoadingRequestRef& request)
        {
            return loader->resourceLoaderShouldWaitForLoadingOfRequestedResource(nullptr, request);
        }
        // Keeps the order of delivery, so one comparison checks the number of pieces and the size
        // of each.
        static std::vector<uint64_t> PieceSizes(const std::vector<NSDataRef>& pieces)
        {
            std::vector<uint64_t> sizes;
            for (const NSDataRef& piece : pieces)
                sizes.push_back(piece->length());
            return sizes;
        }

        std::shared_ptr<VideoScript> script;
        VideoTestMainQueue queue;
        PlayerPriv priv;
        // Declared after queue and priv, whose addresses the loader is given: members are
        // destroyed in reverse, so the fixture lets go of the loader before those two.
        std::shared_ptr<AVFoundationMediaLoader> loader;
        NSURL url;
    };

    constexpr uint64_t kMiB = 1u << 20;
}

TEST(VideoDataProviderTests, RangesOfAFile)
{
    const std::string path = MediaClipPath(kMediaClipEmbedded);
    const std::vector<uint8_t> file = VideoFileBytes(path);
    const std::vector<uint8_t> clip = VideoFileBytes(MediaClipPath(kMediaClipRgb));
    // Catches an unreadable file, which VideoFileBytes returns as empty, before the comparisons
    // below index into the bytes.
    ASSERT_EQ(file.size(), kMediaClipEmbeddedFileSize);

    VideoDataFileProvider provider;
    EXPECT_EQ(provider.GetSize(), 0u);
    EXPECT_EQ(provider.Read(4, nullptr), 0u);  // no file yet
    EXPECT_FALSE(provider.Seek(0));
    // A size of 0 reaches to the end of the file.
    ASSERT_TRUE(provider.Init(path.c_str(), kMediaClipEmbeddedOffset, 0));
    // The embedded clip starts at the offset and the file goes on for 6 MiB from there, so the
    // size counts from the offset and not from the file's start.
    EXPECT_EQ(provider.GetSize(), 6 * kMiB);
    EXPECT_EQ(provider.GetPosition(), 0u);

    // A second Init on an open provider replaces the range; no close is needed between them.
    ASSERT_TRUE(provider.Init(path.c_str(), kMediaClipEmbeddedOffset, clip.size()));
    EXPECT_EQ(provider.GetSize(), clip.size());
    std::vector<uint8_t> bytes(64);
    ASSERT_EQ(provider.ReadAt(0, 16, bytes.data()), 16u);
    EXPECT_EQ(std::memcmp(bytes.data(), clip.data(), 16), 0);
    // ReadAt moves the position as well: 0 plus the 16 bytes read.
    EXPECT_EQ(provider.GetPosition(), 16u);
    // Reads stop at the range's end, not the file's.
    EXPECT_EQ(provider.ReadAt(clip.size() - 5, 64, bytes.data()), 5u);
    EXPECT_EQ(std::memcmp(bytes.data(), clip.data() + clip.size() - 5, 5), 0);
    EXPECT_EQ(provider.ReadAt(clip.size(), 64, bytes.data()), 0u);
    // An offset past the end has to be caught before any subtraction: in unsigned arithmetic the
    // size minus this offset would wrap round to a huge count instead of giving 0.
    EXPECT_EQ(provider.ReadAt(clip.size() + 100, 64, bytes.data()), 0u);
    // Read goes on from the position, which Seek sets.
    ASSERT_TRUE(provider.Seek(100));
    EXPECT_EQ(provider.GetPosition(), 100u);
    ASSERT_EQ(provider.Read(8, bytes.data()), 8u);
    EXPECT_EQ(std::memcmp(bytes.data(), clip.data() + 100, 8), 0);
    ASSERT_EQ(provider.Read(8, bytes.data()), 8u);
    EXPECT_EQ(std::memcmp(bytes.data(), clip.data() + 108, 8), 0);
    // Two reads of 8 from 100 leave the position at 116.
    EXPECT_EQ(provider.GetPosition(), 116u);
    ASSERT_TRUE(provider.Seek(clip.size() - 3));
    // Three bytes are left, so 8 wanted gives 3; the position is then at the end and the next read
    // gives 0.
    EXPECT_EQ(provider.Read(8, bytes.data()), 3u);
    EXPECT_EQ(provider.Read(8, bytes.data()), 0u);

    // A file that does not open fails, and a later Init starts over.
    EXPECT_FALSE(provider.Init("/no/such/video.bin", 0, 0));
    // The failed Init also dropped the clip's range. The provider is empty again and does not go
    // on serving the earlier file.
    EXPECT_EQ(provider.GetSize(), 0u);
    EXPECT_EQ(provider.ReadAt(0, 4, bytes.data()), 0u);
    ASSERT_TRUE(provider.Init(path.c_str(), 0, 0));
    EXPECT_EQ(provider.GetSize(), file.size());
}

TEST(VideoReadBufferPoolTests, SizeClasses)
{
    // Class n holds 131072 << n bytes, and a size is rounded up to the next class. The pairs sit
    // on both sides of a border: 131072 still fits class 0, one byte more needs class 1, and
    // 8388609 already needs the 16 MiB of class 7.
    const std::pair<uint64_t, int> cases[] = {{1, 0},       {131072, 0},  {131073, 1},  {262144, 1},  {262145, 2},
                                              {1 << 20, 3}, {4 << 20, 5}, {8388608, 6}, {8388609, 7}, {16777216, 7}};
    for (const auto& [bytes, sizeClass] : cases)
        EXPECT_EQ(VideoReadBufferPool::SizeClass(bytes), sizeClass) << bytes;
    EXPECT_EQ(VideoReadBufferPool::ClassBytes(0), 131072u);
    EXPECT_EQ(VideoReadBufferPool::ClassBytes(7), 16777216u);
}

TEST_F(VideoPoolFixture, BuffersAreReusedNewestFirstAndFreedByAge)
{
    VideoReadBufferPool& pool = VideoReadBufferPool::Get();
    // All three sizes are at most 131072 and so fall in class 0, which makes the buffers
    // interchangeable for the reuse checks below.
    void* a = pool.Allocate(100);
    void* b = pool.Allocate(131072);
    void* c = pool.Allocate(5000);
    ASSERT_NE(a, nullptr);
    // The whole class size is usable.
    std::memset(b, 0xAB, 131072);
    // Buffers in use need no trimming, so allocating alone starts no timer.
    EXPECT_EQ(ticks.started, 0);
    pool.Release(a, 100);
    EXPECT_EQ(ticks.started, 1);  // the first held buffer starts the timer
    pool.Release(b, 131072);
    pool.Release(c, 5000);
    EXPECT_EQ(ticks.started, 1);
    EXPECT_EQ(pool.HeldCount(), 3);
    // c was returned last and is handed out first. The request for 1 byte gets the buffer once
    // taken for 5000, since the class decides and not the exact size.
    EXPECT_EQ(pool.Allocate(1), c);
    pool.Release(c, 1);
    // Another class does not hand out class 0's buffers.
    void* large = pool.Allocate(200000);
    EXPECT_NE(large, a);
    EXPECT_NE(large, b);
    EXPECT_NE(large, c);
    pool.Release(large, 200000);
    EXPECT_EQ(pool.HeldInClass(1), 1);
    pool.FreeAll();
    EXPECT_EQ(ticks.stopped, 1);

    // Three idle buffers of class 0: the passes at ages 8, 9 and 10 free one each.
    ticks = VideoPoolTicks();
    // All three are taken before any is returned; returning each at once would hand out the same
    // buffer three times and leave one held.
    void* buffers[3] = {pool.Allocate(1), pool.Allocate(1), pool.Allocate(1)};
    for (void* buffer : buffers)
        pool.Release(buffer, 1);
    EXPECT_EQ(ticks.started, 1);
    std::vector<int32_t> held;
    for (int tick = 1; tick <= 11; ++tick)
    {
        pool.Trim();
        held.push_back(pool.HeldCount());
    }
    // Ages start at 0 on the first pass. The counts fit an age bar of 10 minus the buffers held:
    // with 3 held the bar is 7, so age 8 at tick 9 frees one. The bar is then 8 and the pass
    // stops; ages 9 and 10 free the other two in the same way.
    EXPECT_EQ(held, (std::vector<int32_t>{3, 3, 3, 3, 3, 3, 3, 3, 2, 1, 0}));
    EXPECT_EQ(ticks.stopped, 1);
    EXPECT_FALSE(pool.TimerRunning());
    // A later return starts the timer again.
    pool.Release(pool.Allocate(1), 1);
    EXPECT_EQ(ticks.started, 2);
    EXPECT_TRUE(pool.TimerRunning());
}

TEST_F(VideoPoolFixture, ManyIdleBuffersGoAfterTwoTicks)
{
    VideoReadBufferPool& pool = VideoReadBufferPool::Get();
    std::vector<void*> buffers;
    // Twelve separate buffers, hence one loop to take them and another to return them.
    for (int i = 0; i < 12; ++i)
        buffers.push_back(pool.Allocate(1));
    for (void* buffer : buffers)
        pool.Release(buffer, 1);
    std::vector<int32_t> held;
    for (int tick = 0; tick < 4; ++tick)
    {
        pool.Trim();
        held.push_back(pool.HeldCount());
    }
    // Twelve held: after two idle ticks entries older than 1 go, each freed one raising the bar by
    // one (four go at the third tick), then the bar is 10 minus what is left.
    EXPECT_EQ(held, (std::vector<int32_t>{12, 12, 8, 7}));
}

TEST_F(VideoAnswerFixture, TwoBytesAtTheStartWithTheContentInformation)
{
    const std::vector<uint8_t> clip = VideoFileBytes(MediaClipPath(kMediaClipRgb));
    Open(kMediaClipEmbeddedOffset, clip.size());
    AVAssetResourceLoadingRequestRef request = Request(0, 2, true);
    ASSERT_TRUE(Answer(request));
    EXPECT_TRUE(request->isFinished());
    ASSERT_NE(request->contentInformationRequest(), nullptr);
    EXPECT_EQ(request->contentInformationRequest()->contentType, "public.mpeg-4");
    // The length is that of the opened range, not of the file around it; the player must see the
    // clip as a file of its own.
    EXPECT_EQ(request->contentInformationRequest()->contentLength, int64_t(clip.size()));
    EXPECT_TRUE(request->contentInformationRequest()->byteRangeAccessSupported);
    // takeData moves the pieces out of the request, so this vector is what keeps them alive and
    // clearing it below lets the buffer go.
    std::vector<NSDataRef> pieces = request->dataRequest()->takeData();
    ASSERT_EQ(PieceSizes(pieces), (std::vector<uint64_t>{2}));
    EXPECT_EQ(std::memcmp(pieces[0]->bytes(), clip.data(), 2), 0);
    // The piece's storage is a pooled 128 KiB buffer: it returns to class 0 with the data.
    EXPECT_EQ(VideoReadBufferPool::Get().HeldInClass(0), 0);
    pieces.clear();
    EXPECT_EQ(VideoReadBufferPool::Get().HeldInClass(0), 1);
}

TEST_F(VideoAnswerFixture, ChunksAndTheLimitOfOneCall)
{
    struct Case
    {
        float dataRate;  // 0: the track values are not known
        int64_t offset, length;
        std::vector<uint64_t> pieces;
    };
    const uint64_t k256 = 262144;
    // With the chunk known, 8 MiB wanted gives eight pieces of 256 KiB, 2 MiB in all. Without it
    // the pieces are 4 MiB and two of them end the call, so 10 MiB wanted gives 8. The third case
    // stays below that limit and ends with the 1 MiB left over; the last is smaller than one chunk
    // and starts at an odd offset.
    const Case cases[] = {
        {float(k256) * 30, 0, int64_t(8 * kMiB), std::vector<uint64_t>(8, k256)},
        {0, 0, int64_t(10 * kMiB), {4 * kMiB, 4 * kMiB}},
        {0, int64_t(kMiB), int64_t(5 * kMiB), {4 * kMiB, kMiB}},
        {float(k256) * 30, int64_t(kMiB) + 3, 1000, {1000}},
    };
    const std::vector<uint8_t> file = VideoFileBytes(MediaClipPath(kMediaClipEmbedded));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        Open(0, 0, c.dataRate);
        // The track has 30 frames a second, so the rate of 262144 * 30 gives a chunk of 262144.
        // Before readiness the size is 0, which selects the 4 MiB pieces.
        EXPECT_EQ(loader->GetReadChunkSize(), c.dataRate != 0 ? k256 : 0u);
        AVAssetResourceLoadingRequestRef request = Request(c.offset, c.length);
        ASSERT_TRUE(Answer(request));
        // A request cut short by the limit of one call still counts as finished, unlike one that
        // meets the end of the data.
        EXPECT_TRUE(request->isFinished());
        std::vector<NSDataRef> pieces = request->dataRequest()->takeData();
        EXPECT_EQ(PieceSizes(pieces), c.pieces);
        // Runs on by each piece's length, so a gap, an overlap or a wrong order between pieces
        // shows up as differing bytes.
        uint64_t at = uint64_t(c.offset);
        for (const NSDataRef& piece : pieces)
        {
            EXPECT_EQ(std::memcmp(piece->bytes(), file.data() + at, piece->length()), 0);
            at += piece->length();
        }
        // Open replaces both script and loader for the next case, so this loader has to be closed
        // here; TearDown sees just the last one.
        loader->StopOutput();
        loader->Close();
        queue.Run();
    }
}

TEST_F(VideoAnswerFixture, RefusalsAndShortReads)
{
    Open(0, 0);
    const uint64_t size = kMediaClipEmbeddedFileSize;
    // Other schemes, and this one in capitals, are not handled here.
    const NSURL other = NSURL::URLWithString("https://example.invalid/clip.mp4");
    // Keeps everything after the scheme, so the capitals are the one difference from a URL the
    // loader accepts.
    const std::string upper = "VARUVIREZU" + url.absoluteString().substr(std::strlen(kVideoDataScheme));
    const NSURL capitals = NSURL::URLWithString(upper);
    EXPECT_FALSE(Answer(Request(0, 2, true, true, &other)));
    EXPECT_FALSE(Answer(Request(0, 2, true, true, &capitals)));
    EXPECT_TRUE(AVFoundationMediaLoader::SchemeSupported("varuvirezu"));
    // The scheme is compared letter for letter: one capital is enough to refuse it.
    EXPECT_FALSE(AVFoundationMediaLoader::SchemeSupported("Varuvirezu"));

    // An early end delivers what was read, then refuses the rest (the request stays unfinished).
    AVAssetResourceLoadingRequestRef tail = Request(int64_t(size - 100), 1000);
    // 1000 bytes are wanted where 100 are left. The 100 go out as a piece, the next read gives
    // nothing, and that turns the answer into a refusal.
    EXPECT_FALSE(Answer(tail));
    EXPECT_FALSE(tail->isFinished());
    EXPECT_EQ(PieceSizes(tail->dataRequest()->takeData()), (std::vector<uint64_t>{100}));
    // Nothing to read refuses at once.
    AVAssetResourceLoadingRequestRef past = Request(int64_t(size), 10);
    EXPECT_FALSE(Answer(past));
    EXPECT_TRUE(past->dataRequest()->takeData().empty());
    // A request without a data request, or with a length of 0, is finished at once.
    AVAssetResourceLoadingRequestRef information = Request(0, 0, true, false);
    EXPECT_TRUE(Answer(information));
    EXPECT_TRUE(information->isFinished());
    // The range was opened with a size of 0, so the length reported is the whole file's.
    EXPECT_EQ(information->contentInformationRequest()->contentLength, int64_t(size));
    AVAssetResourceLoadingRequestRef empty = Request(0, 0);
    EXPECT_TRUE(Answer(empty));
    EXPECT_TRUE(empty->isFinished());
    // A closed loader has no provider: its pending requests read nothing.
    loader->Close();
    // The test's own pointer keeps the closed loader callable. Asking for content information does
    // not help: without a provider both kinds of request are refused.
    EXPECT_FALSE(Answer(Request(0, 2, true)));
    EXPECT_FALSE(Answer(Request(0, 2)));
    EXPECT_EQ(script->Count("ClearDelegate"), 1u);
}

TEST(VideoModuleTests, TheModuleRegistersOnce)
{
    ModuleRegistry& registry = ModuleRegistry::Get();
    RegisterVideoModule();
    // Another test or the start of the program may have registered the module already, so the
    // counts are taken after the first call and just the second must change nothing.
    const size_t tables = registry.classTables.size();
    const uint32_t initialisers = registry.initialize.GetCount();
    RegisterVideoModule();
    EXPECT_EQ(registry.classTables.size(), tables);
    EXPECT_EQ(registry.initialize.GetCount(), initialisers);
    // One function serves all three phases, so each list is asked for the same pointer.
    EXPECT_TRUE(registry.initialize.IsRegistered(&VideoModulePhase));
    EXPECT_TRUE(registry.secondPhase.IsRegistered(&VideoModulePhase));
    EXPECT_TRUE(registry.cleanup.IsRegistered(&VideoModulePhase));
    // The registry may hold tables of other modules too, so the whole list is searched for one
    // without classes instead of looking at a fixed place.
    bool emptyTable = false;
    for (const ModuleClassTable& table : registry.classTables)
        emptyTable = emptyTable || (table.pairs == nullptr && table.count == 0);
    EXPECT_TRUE(emptyTable);
}
