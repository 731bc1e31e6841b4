// The player's frames through the threaded device client on Mesa: the sample's first frame and the
// 1,000-quad grid of the first-frame benchmark, rendered by the render manager's on-screen cameras
// with a threaded client (its worker owning the OpenGL ES device) and with a non-threaded client in
// front of the device, read back through the client, are byte for byte the frames the device draws
// directly. Each stack runs in a child process of its own (the engine starts once per process).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "AppShell/Tests/ThreadedClientPlayer.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
    // What a stack's child answers: whether the frames went through the worker, then the two pictures.
    struct ThreadedFramePictures
    {
        bool throughWorker = false;
        std::vector<uint8_t> sample;
        std::vector<uint8_t> grid;
    };

    std::vector<uint8_t> DrawThreadedFrames(ThreadedClientPlayerStack stack)
    {
        ThreadedClientPlayer player(VELTO_SAMPLE_ONE_SCENE_BUNDLE, stack);
        if (!player.Started())
        {
            std::printf("stack %d: the player did not start, or not on the stack\n", int(stack));
            return {};
        }
        GfxDeviceClient* client = ThreadedClientPlayer::Client();
        const uint32_t before = client != nullptr && client->GetMainQueue() != nullptr ? client->GetMainQueue()->GetWritePosition() : 0;
        std::vector<uint8_t> sample = RenderAndReadThreadedPlayerFrame();
        if (sample.empty() || !BuildThreadedPlayerQuadGrid())
        {
            std::printf("stack %d: the sample frame was not read back, or the grid not built\n", int(stack));
            return {};
        }
        std::vector<uint8_t> grid = RenderAndReadThreadedPlayerFrame();
        if (grid.empty())
        {
            std::printf("stack %d: the grid frame was not read back\n", int(stack));
            return {};
        }
        // The threaded frames were recorded into the main queue while the worker owned the device.
        const bool throughWorker = client != nullptr && client->IsThreaded() && client->IsSerializing() && !IsRealGfxDeviceThread() &&
                                   client->GetMainQueue()->GetWritePosition() != before;
        std::vector<uint8_t> answer;
        const uint32_t sampleSize = uint32_t(sample.size());
        answer.push_back(throughWorker ? 1 : 0);
        answer.insert(answer.end(), reinterpret_cast<const uint8_t*>(&sampleSize), reinterpret_cast<const uint8_t*>(&sampleSize) + 4);
        answer.insert(answer.end(), sample.begin(), sample.end());
        answer.insert(answer.end(), grid.begin(), grid.end());
        return answer;
    }

    ThreadedFramePictures DrawThreadedFramesInChild(ThreadedClientPlayerStack stack)
    {
        const std::vector<uint8_t> bytes = RunInChildProcess([stack] { return DrawThreadedFrames(stack); });
        ThreadedFramePictures pictures;
        if (bytes.size() < 5)
            return pictures;
        uint32_t sampleSize = 0;
        std::memcpy(&sampleSize, bytes.data() + 1, 4);
        if (bytes.size() < 5 + size_t(sampleSize))
            return pictures;
        pictures.throughWorker = bytes[0] != 0;
        pictures.sample.assign(bytes.begin() + 5, bytes.begin() + 5 + sampleSize);
        pictures.grid.assign(bytes.begin() + 5 + sampleSize, bytes.end());
        return pictures;
    }

    // Equal pictures, or where the first texel differs and how many bytes do.
    ::testing::AssertionResult SamePicture(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
    {
        if (actual.size() != expected.size())
            return ::testing::AssertionFailure() << actual.size() << " bytes read back, " << expected.size() << " drawn directly";
        size_t first = actual.size(), count = 0;
        for (size_t i = 8; i < actual.size(); ++i)
            if (actual[i] != expected[i])
            {
                first = std::min(first, i);
                ++count;
            }
        if (count == 0 && std::memcmp(actual.data(), expected.data(), 8) == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << count << " bytes differ, the first at texel " << (first - 8) / 4;
    }

    // The texels of a picture that are not the first texel's colour.
    size_t ThreadedFrameOtherTexels(const std::vector<uint8_t>& picture)
    {
        size_t count = 0;
        for (size_t i = 8; i + 4 <= picture.size(); i += 4)
            if (std::memcmp(picture.data() + i, picture.data() + 8, 4) != 0)
                ++count;
        return count;
    }
}

TEST(ThreadedClientFrameTests, SampleAndQuadGridFramesReadBackThroughTheClientAsDrawnDirectly)
{
    const ThreadedFramePictures direct = DrawThreadedFramesInChild(kPlayerStackDirect);
    ASSERT_FALSE(direct.sample.empty()) << "the player did not draw the sample directly";
    ASSERT_FALSE(direct.grid.empty());
    // The frames show something: the quad over the clear, and the grid's quads over more of it.
    const size_t sampleTexels = ThreadedFrameOtherTexels(direct.sample), gridTexels = ThreadedFrameOtherTexels(direct.grid);
    EXPECT_GT(sampleTexels, 0u);
    EXPECT_GT(gridTexels, sampleTexels);

    const ThreadedFramePictures threaded = DrawThreadedFramesInChild(kPlayerStackThreadedClient);
    ASSERT_FALSE(threaded.sample.empty()) << "the player did not draw the sample through the threaded client";
    EXPECT_TRUE(threaded.throughWorker) << "the frames did not go through the worker";
    EXPECT_TRUE(SamePicture(threaded.sample, direct.sample));
    EXPECT_TRUE(SamePicture(threaded.grid, direct.grid));

    const ThreadedFramePictures nonThreaded = DrawThreadedFramesInChild(kPlayerStackNonThreadedClient);
    ASSERT_FALSE(nonThreaded.sample.empty()) << "the player did not draw the sample through the non-threaded client";
    EXPECT_FALSE(nonThreaded.throughWorker);
    EXPECT_TRUE(SamePicture(nonThreaded.sample, direct.sample));
    EXPECT_TRUE(SamePicture(nonThreaded.grid, direct.grid));
}
