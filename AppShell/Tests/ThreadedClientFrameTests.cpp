// The player's frames through the threaded device client on Mesa: the sample's first frame and the
// 1,000-quad grid of the first-frame benchmark, rendered by the render manager's on-screen cameras
// with a threaded client (its worker owning the OpenGL ES device) and with a non-threaded client in
// front of the device, read back through the client, are byte for byte the frames the device draws
// directly. Each stack runs in a child process of its own (the engine starts once per process).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <mutex>

#include "AppShell/AppShellLayer.h"
#include "AppShell/Tests/ThreadedClientPlayer.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/GfxDevice/GLES/GLESServices.h"
#include "Runtime/Misc/PlayerStartup/PlayerFrameRendering.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Color.h"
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

    // Fills the texture's 4 x 4 pixels with one colour and uploads them to the device.
    bool RecolourTexture(Texture2D& texture, ColorRGBA32 colour)
    {
        const std::vector<ColorRGBA32> pixels(size_t(texture.GetDataWidth()) * size_t(texture.GetDataHeight()), colour);
        texture.SetIsReadable(true);
        texture.SetPixels32(0, pixels.data(), int64_t(pixels.size()));
        texture.Apply(false, false);
        return texture.IsUploaded();
    }

    // The frames around two uploads of the sample texture's pixels in the middle of a frame: the
    // sample's frame, then a frame drawn once with the old pixels, the texture filled with blue and
    // uploaded, and drawn again; then the same with yellow. Answers whether the uploads were recorded
    // into the client's stream while the worker owned the device, then the three pictures.
    std::vector<uint8_t> DrawTextureUploadFrames(ThreadedClientPlayerStack stack)
    {
        ThreadedClientPlayer player(VELTO_SAMPLE_ONE_SCENE_BUNDLE, stack);
        Texture2D* texture = player.Started() ? FindSampleTexture() : nullptr;
        if (texture == nullptr)
        {
            std::printf("stack %d: the player did not start on the stack, or has no sample texture\n", int(stack));
            return {};
        }
        GfxDeviceClient* client = ThreadedClientPlayer::Client();
        bool uploadsRecorded = client != nullptr && client->IsThreaded() && !IsRealGfxDeviceThread();
        std::vector<std::vector<uint8_t>> pictures;
        pictures.push_back(RenderAndReadThreadedPlayerFrame());
        for (const ColorRGBA32 colour : {ColorRGBA32(0, 0, 255), ColorRGBA32(255, 255, 0)})
        {
            GetRenderManager()->RenderDisplayCameras(0);
            const uint32_t before = client != nullptr ? client->GetMainQueue()->GetWritePosition() : 0;
            if (!RecolourTexture(*texture, colour))
            {
                std::printf("stack %d: the texture was not uploaded\n", int(stack));
                return {};
            }
            uploadsRecorded = uploadsRecorded && client->GetMainQueue()->GetWritePosition() != before;
            pictures.push_back(RenderAndReadThreadedPlayerFrame());
        }
        std::vector<uint8_t> answer(1, uploadsRecorded ? 1 : 0);
        for (const std::vector<uint8_t>& picture : pictures)
        {
            if (picture.empty())
                return {};
            answer.insert(answer.end(), picture.begin(), picture.end());
        }
        return answer;
    }

    struct TextureUploadPictures
    {
        bool uploadsRecorded = false;
        std::vector<uint8_t> frames[3];
    };

    TextureUploadPictures DrawTextureUploadFramesInChild(ThreadedClientPlayerStack stack)
    {
        const std::vector<uint8_t> bytes = RunInChildProcess([stack] { return DrawTextureUploadFrames(stack); });
        TextureUploadPictures pictures;
        if (bytes.empty() || (bytes.size() - 1) % 3 != 0)
            return pictures;
        pictures.uploadsRecorded = bytes[0] != 0;
        const size_t size = (bytes.size() - 1) / 3;
        for (size_t i = 0; i < 3; ++i)
            pictures.frames[i].assign(bytes.begin() + 1 + long(i * size), bytes.begin() + 1 + long((i + 1) * size));
        return pictures;
    }

    // The records the device's present hands the shell, kept as it presents (on the thread that
    // owns the device): the shell's present step, with the record copied on its way.
    std::mutex s_PresentedLock;
    std::vector<VeltoFrameStats> s_Presented;

    void RecordPresented()
    {
        VeltoFrameStats stats;
        FillPresentedFrameStats(stats);
        {
            std::lock_guard<std::mutex> lock(s_PresentedLock);
            s_Presented.push_back(stats);
        }
        VeltoNotifyPresent(&stats);
    }

    // Three frames of the sample presented, each with the device's counters reset before it; answers
    // the three records the present handed the shell.
    std::vector<uint8_t> PresentFramesWithStats(ThreadedClientPlayerStack stack)
    {
        ThreadedClientPlayer player(VELTO_SAMPLE_ONE_SCENE_BUNDLE, stack);
        GLESServices services = GetGLESServices();
        if (!player.Started() || services.reportGfxDeviceStatsToAppShell == nullptr)
        {
            std::printf("stack %d: the player did not start on the stack, or hands the shell nothing at present\n", int(stack));
            return {};
        }
        services.reportGfxDeviceStatsToAppShell = &RecordPresented;
        InstallGLESServices(services);
        for (int frame = 0; frame < 3; ++frame)
        {
            GetGfxDevice().ResetFrameStats();
            GetRenderManager()->RenderDisplayCameras(0);
            PresentFrame();
        }
        if (RenderAndReadThreadedPlayerFrame().empty())  // waits for the worker's presents
            return {};
        std::lock_guard<std::mutex> lock(s_PresentedLock);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(s_Presented.data());
        return std::vector<uint8_t>(bytes, bytes + s_Presented.size() * sizeof(VeltoFrameStats));
    }

    std::vector<VeltoFrameStats> PresentFramesWithStatsInChild(ThreadedClientPlayerStack stack)
    {
        const std::vector<uint8_t> bytes = RunInChildProcess([stack] { return PresentFramesWithStats(stack); });
        std::vector<VeltoFrameStats> records(bytes.size() / sizeof(VeltoFrameStats));
        if (!records.empty())
            std::memcpy(records.data(), bytes.data(), records.size() * sizeof(VeltoFrameStats));
        return records;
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

// Texture uploads in the middle of a frame while the worker owns the OpenGL ES device: the quad drawn
// after the upload shows the new pixels, as the device draws it directly.
TEST(ThreadedClientFrameTests, TextureUploadsInTheMiddleOfAThreadedFrameShowTheNewPixels)
{
    const TextureUploadPictures direct = DrawTextureUploadFramesInChild(kPlayerStackDirect);
    ASSERT_FALSE(direct.frames[2].empty()) << "the player did not draw the uploads directly";
    // Each upload changes the picture.
    EXPECT_FALSE(SamePicture(direct.frames[1], direct.frames[0]));
    EXPECT_FALSE(SamePicture(direct.frames[2], direct.frames[1]));

    const TextureUploadPictures threaded = DrawTextureUploadFramesInChild(kPlayerStackThreadedClient);
    ASSERT_FALSE(threaded.frames[2].empty()) << "the player did not draw the uploads through the threaded client";
    EXPECT_TRUE(threaded.uploadsRecorded) << "the uploads did not go through the worker";
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(SamePicture(threaded.frames[i], direct.frames[i])) << "frame " << i;
}

// The device's present hands the shell the frame's statistics record: consecutive frame numbers and
// present times, one display, and the draw counters of the device that drew the frame, the same
// through the threaded client (its worker's counters) as drawn directly.
TEST(ThreadedClientFrameTests, PresentHandsTheShellTheFrameStatisticsOfTheDeviceThatDrew)
{
    const std::vector<VeltoFrameStats> direct = PresentFramesWithStatsInChild(kPlayerStackDirect);
    ASSERT_EQ(3u, direct.size()) << "the presents handed the shell no records";
    const std::vector<VeltoFrameStats> threaded = PresentFramesWithStatsInChild(kPlayerStackThreadedClient);
    ASSERT_EQ(3u, threaded.size()) << "the presents through the threaded client handed the shell no records";
    for (const std::vector<VeltoFrameStats>* records : {&direct, &threaded})
    {
        for (size_t i = 0; i < records->size(); ++i)
        {
            const VeltoFrameStats& stats = (*records)[i];
            SCOPED_TRACE(::testing::Message() << (records == &direct ? "direct" : "threaded") << " frame " << i << " (number " << stats.frameNumber
                                              << ", presented at " << stats.presentTime << " ns)");
            EXPECT_GT(stats.frameNumber, 0u);
            EXPECT_EQ(1, stats.displaysRendered);
            EXPECT_GT(stats.presentTime, stats.previousPresentTime);
            EXPECT_EQ(stats.presentTime - stats.previousPresentTime, stats.frameInterval);
            EXPECT_GT(stats.screenMemoryBytes, 0u);
            EXPECT_GT(stats.drawCalls, 0);
            EXPECT_GE(stats.triangles, 2u * uint64_t(stats.drawCalls));
            EXPECT_GT(stats.vertices, 0u);
            if (i > 0)
            {
                const VeltoFrameStats& previous = (*records)[i - 1];
                EXPECT_EQ(previous.frameNumber + 1, stats.frameNumber);
                EXPECT_EQ(previous.presentTime, stats.previousPresentTime);
                // Each frame's counters start from the reset before it: every frame counts the same.
                EXPECT_EQ(previous.drawCalls, stats.drawCalls);
                EXPECT_EQ(previous.triangles, stats.triangles);
            }
            const VeltoFrameStats& drawnDirectly = direct[i];
            EXPECT_EQ(drawnDirectly.drawCalls, stats.drawCalls);
            EXPECT_EQ(drawnDirectly.triangles, stats.triangles);
            EXPECT_EQ(drawnDirectly.vertices, stats.vertices);
            EXPECT_EQ(drawnDirectly.setPassCalls, stats.setPassCalls);
        }
    }
}
