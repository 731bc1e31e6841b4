// The streamed upload against a recording device: the time slice bounds how many ready commands one
// step uploads, and data whose size the device cannot take goes up as the converted device-size
// images, the scaled one under the texture id and the padded one under the second id; crunched data
// is decoded on its job before the upload, and data that cannot be decoded fails its upload.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/AsyncUploadManager.h"
#include "Runtime/Graphics/Texture/CrunchDecoder.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestSupport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Testing/CrunchWriter/CrunchWriter.h"

namespace
{
    // Each 2D upload takes the given time, as a large texture does on a real device.
    class SlowUploadDevice : public TextureRecordingDevice
    {
    public:
        void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int graphicsFormat,
                             int mipCount, uint32_t flags, int usage) override
        {
            // The delay comes before the recording and on the calling thread, so it counts against
            // the time slice of the step that makes the upload.
            std::this_thread::sleep_for(std::chrono::milliseconds(uploadMs));
            TextureRecordingDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, graphicsFormat, mipCount, flags, usage);
        }
        // Zero unless a test sets it; only the slice test needs uploads that take measurable time.
        int uploadMs = 0;
    };
}

// Fixture that joins the real read and upload managers to the recording device. A test describes
// textures with Streamed, which gathers their bytes in `file`, writes them with WriteFile, queues
// them with AfterReload, and then drives the steps by hand, first through ReadEverything and then
// with a real slice.
class AsyncUploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetRealGfxDevice(&device);
        GetGraphicsCaps().maxTextureSize = 4096;
        GetGraphicsCaps().features.npotSupport = 2;
        // The table is copied, changed in two entries and installed again, so its other services
        // stay as they were.
        GfxDeviceServices services = GetGfxDeviceServices();
        services.asyncUploadProcess = &ProcessAsyncUploads;
        services.asyncUploadSync = &SyncAsyncUpload;
        InstallGfxDeviceServices(services);
        CreateFileSystem();
        CreateAsyncReadManager();
        CreateAsyncUploadManager();
        char pattern[] = "/tmp/velto-upload-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
    }
    void TearDown() override
    {
        // Textures go while the managers, the file system and the device still exist, because
        // deleting one may have to deal with its upload. A test that deletes a texture itself has
        // to take it out of this list first.
        for (Texture2D* texture : textures)
            DeleteEngineObject(texture);
        DestroyAsyncUploadManager();
        DestroyAsyncReadManager();
        DestroyFileSystem();
        SetRealGfxDevice(nullptr);
        ResetGfxDeviceServices();
        Texture::ResetGlobalTextureSettings();
        (void)system(("rm -rf '" + folder + "'").c_str());
    }

    // A texture of the given size and format whose stored pixels were moved into the resource file.
    Texture2D* Streamed(int width, int height, int format, std::vector<uint8_t>& pixels)
    {
        Texture2D* texture = CreateObjectOfType<Texture2D>();
        texture->Reset();
        textures.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, format, 0, 1, 1));
        SharedTextureData* data = texture->GetImageData();
        // Byte i is (11 * i + 5) mod 256: 5, 16, 27 and so on, wrapping to 2 at i = 23. As 11 is
        // odd, 256 bytes in a row are all different, which exposes data read from a wrong offset.
        for (uint64_t i = 0; i < data->GetDataSize(); ++i)
            data->GetData()[i] = uint8_t(i * 11 + 5);
        pixels.assign(data->GetData(), data->GetData() + data->GetDataSize());
        texture->GetStreamData().path = (folder + "/stream.resS").c_str();
        // Taken before the bytes are appended, so it is where this texture's data starts: 0 for
        // the first texture, the end of the previous one for the next.
        texture->GetStreamData().offset = file.size();
        texture->GetStreamData().size = uint32_t(pixels.size());
        file.insert(file.end(), pixels.begin(), pixels.end());
        texture->SetIsReadable(false);
        // From here the pixels exist only in `file` and in the caller's vector, so what the device
        // receives must have come through the read.
        texture->ReleaseImageDataAndDeviceTextures();
        return texture;
    }

    // Has to run before AfterReload queues the reads. The default name is the one Streamed puts in
    // its textures' paths; another name serves commands that are built by hand.
    void WriteFile(const std::string& name = "stream.resS")
    {
        FILE* out = fopen((folder + "/" + name).c_str(), "wb");
        ASSERT_NE(nullptr, out);
        fwrite(file.data(), 1, file.size(), out);
        fclose(out);
    }

    // Steps with no time for uploads until every read has ended and its command waits ready.
    void ReadEverything(size_t count)
    {
        // The slice of 0 ms lets steps issue reads but leaves no time for uploads. The issued
        // count must end at exactly `count`, so commands of an earlier round must have finished
        // before this is called again.
        AsyncUploadManager& manager = *GetAsyncUploadManager();
        for (int i = 0; i < 200 && manager.GetIssuedCount() < count; ++i)
            device.AsyncUploadProcess(0, 4, 0);
        ASSERT_EQ(count, manager.GetIssuedCount());
        // An issued read is not yet a finished one; the pause gives the reads time to end. The
        // step after it then meets ready commands with a spent slice, which is what the check on
        // the uploads is about.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        device.AsyncUploadProcess(0, 4, 0);
        EXPECT_TRUE(device.uploads.empty()) << "a spent slice uploads nothing";
    }

    SlowUploadDevice device;
    std::vector<Texture2D*> textures;
    std::string folder;
    std::vector<uint8_t> file;
};

TEST_F(AsyncUploadTest, AStepUploadsReadyCommandsOnlyWhileItsSliceLastsButAlwaysTheFirst)
{
    // Three times the 1 ms slice used below, so a single upload is enough to use a step up.
    device.uploadMs = 3;
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 3; ++i)
        Streamed(16, 16, kTexFormatRGBA32, pixels);
    WriteFile();
    for (Texture2D* texture : textures)
        texture->AfterReload();
    ReadEverything(3);
    for (size_t step = 1; step <= 3; ++step)
    {
        // The first ready command goes up even though it overruns the slice, and the remaining
        // ones wait: after step 1 there is one upload, after step 2 two, after step 3 three.
        // Without that first one, a short slice could hold uploads back for good.
        device.AsyncUploadProcess(1, 4, 0);
        EXPECT_EQ(step, device.uploads.size()) << "an upload outlasts the 1 ms slice: one a step";
    }
    for (Texture2D* texture : textures)
        EXPECT_TRUE(AsyncUploadManager::IsUploadDone(texture->GetUploadFence().command, texture->GetUploadFence().version));

    // With time to spare, one step takes all of them.
    device.uploads.clear();
    // Reloading queues new commands for the same textures, read from the same stored bytes.
    for (Texture2D* texture : textures)
        texture->AfterReload();
    ReadEverything(3);
    // Three uploads of 3 ms take about 9 ms, well inside 100 ms.
    device.AsyncUploadProcess(100, 4, 0);
    EXPECT_EQ(3u, device.uploads.size());
}

TEST_F(AsyncUploadTest, DataTheDeviceCannotTakeGoesUpScaledUnderTheIdAndPaddedUnderTheSecondId)
{
    struct Case
    {
        const char* what;
        int width, height, format;
        int npotSupport;
        size_t comparedBytes;  // of the padded image's start, equal to the stored data's start
    };
    // The first case compares one stored row, 6 texels of 4 bytes; padding to 8 texels adds to the
    // row's end and leaves its start alone. The second compares one DXT1 block, 8 bytes for 4 x 4
    // texels.
    const Case cases[] = {
        {"RGBA32 6 x 5 on a device without non-power-of-two sizes", 6, 5, kTexFormatRGBA32, 0, 4 * 6},
        {"DXT1 6 x 6, not whole blocks", 6, 6, kTexFormatDXT1, 2, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GetGraphicsCaps().features.npotSupport = c.npotSupport;
        device.uploads.clear();
        // Emptied so that this case's texture starts at offset 0 of the file written for it.
        file.clear();
        std::vector<uint8_t> pixels;
        Texture2D* texture = Streamed(c.width, c.height, c.format, pixels);
        WriteFile();
        texture->AfterReload();
        ReadEverything(1);
        device.AsyncUploadProcess(100, 4, 0);
        // This has to stop the test when it fails, since both entries are referenced right after
        // it.
        ASSERT_EQ(2u, device.uploads.size());
        const RecordedUpload& scaled = device.uploads[0];
        const RecordedUpload& padded = device.uploads[1];
        EXPECT_EQ(texture->GetMainTextureID().id, scaled.texture);
        EXPECT_EQ(texture->GetUnscaledTextureID().id, padded.texture);
        EXPECT_TRUE(texture->UsesScaledPair());
        // Both images are 8 x 8: the next power of two for 6 and 5, and for 6 x 6 DXT1 the size
        // that covers two whole blocks each way.
        for (const RecordedUpload* upload : {&scaled, &padded})
        {
            EXPECT_EQ(8, upload->width);
            EXPECT_EQ(8, upload->height);
        }
        EXPECT_EQ(int(GetGraphicsFormat(kTexFormatRGBA32, false)), scaled.graphicsFormat) << "the scaled image is RGBA32";
        EXPECT_EQ(int(GetGraphicsFormat(c.format, false)), padded.graphicsFormat) << "the padded image keeps the format";
        // The device records only the start of an upload, so the comparison is cut to the bytes it
        // kept.
        const size_t compared = std::min(c.comparedBytes, padded.firstBytes.size());
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + compared), std::vector<uint8_t>(padded.firstBytes.begin(), padded.firstBytes.begin() + compared))
            << "the padded image starts with the stored row, unscaled";
        // The texture just made is the last in the list; left there, TearDown would delete it a
        // second time.
        textures.pop_back();
        DeleteEngineObject(texture);
    }
}

TEST_F(AsyncUploadTest, CrunchedDataIsDecodedBeforeItsUploadAndUndecodableDataFailsIt)
{
    // An 8 x 8 crunched DXT1 file of one level: four new blocks.
    CrunchWriterTexture crunched;
    crunched.width = crunched.height = 8;
    crunched.colorEndpoints = {0x001F | (0xF800u << 16), 0x07E0 | (0x001Fu << 16)};
    crunched.colorSelectors = {0x00000000u, 0x1B1B1B1Bu};
    std::vector<CrunchWriterBlock> blocks(4);
    // Blocks 0 to 3 take colours 0, 1, 0, 1 and selectors 0, 0, 1, 1, so each pairing occurs once.
    for (uint32_t i = 0; i < 4; ++i)
    {
        blocks[i].color = i & 1;
        blocks[i].colorSelector = i >> 1;
    }
    crunched.levels.push_back(blocks);
    const std::vector<uint8_t> good = WriteCrunchFile(crunched);
    // As long as the good file, so its read succeeds and only the decoding can fail.
    std::vector<uint8_t> bad(good.size(), 0x5A);

    const int32_t kDXT1Crunched = 28;
    int32_t decodedFormat = 0;
    uint8_t* decoded = nullptr;
    uint64_t decodedSize = 0;
    // Decoded directly for comparison with what the upload path delivers. The buffer belongs to
    // the caller, who frees it under the label kMemTempAlloc.
    ASSERT_TRUE(DecrunchTextureData(kDXT1Crunched, good.data(), good.size(), &decodedFormat, &decoded, &decodedSize));
    const std::vector<uint8_t> expected(decoded, decoded + decodedSize);
    VELTO_FREE(kMemTempAlloc, decoded);
    ASSERT_GE(expected.size(), 32u) << "at least the top level's four DXT1 blocks";

    struct Case
    {
        const char* what;
        const std::vector<uint8_t>& bytes;
        bool uploads;
    };
    const Case cases[] = {{"a good file", good, true}, {"bytes no decoder takes", bad, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        device.uploads.clear();
        // A file of its own: the read thread keeps recently read files open.
        const std::string name = std::string(c.uploads ? "good" : "bad") + ".resS";
        file = c.bytes;
        WriteFile(name);
        AsyncUploadManager& manager = *GetAsyncUploadManager();
        // Filled in by hand instead of through a texture, so the upload is tested with just these
        // fields. dataSize is the crunched size, the number of bytes to read.
        AsyncUploadCommand* command = manager.AllocateCommand();
        command->textureID = 77;
        command->format = kDXT1Crunched;
        command->dataSize = c.bytes.size();
        command->imageCount = 1;
        command->width = command->height = command->dataWidth = command->dataHeight = 8;
        command->packed = 1u | (2u << 14);  // one level, two-dimensional
        command->path = (folder + "/" + name).c_str();
        command->name = "Crunchy";
        const AsyncUploadFence fence = manager.QueueUploadCommand(command);
        ReadEverything(1);
        // Capturing starts after the reading steps, so the failure has to be reported by the step
        // that would have uploaded.
        GfxLogCapture log;
        device.AsyncUploadProcess(100, 4, 0);
        // Holds for both cases: a failed upload also completes its fence, or whoever waits on it
        // would wait forever.
        EXPECT_TRUE(AsyncUploadManager::IsUploadDone(fence.command, fence.version));
        if (c.uploads)
        {
            ASSERT_EQ(1u, device.uploads.size());
            EXPECT_EQ(77u, device.uploads[0].texture);
            EXPECT_EQ(int(GetGraphicsFormat(kTexFormatDXT1, false)), device.uploads[0].graphicsFormat);
            // The size passed on is that of the decoded blocks, not the crunched size the command
            // was queued with.
            EXPECT_EQ(int(expected.size()), device.uploads[0].dataSize);
            EXPECT_EQ(std::vector<uint8_t>(expected.begin(), expected.begin() + 16), device.uploads[0].firstBytes);
            EXPECT_FALSE(log.Contains("AsyncResourceUpload failed."));
        }
        else
        {
            EXPECT_TRUE(device.uploads.empty());
            EXPECT_TRUE(log.Contains("AsyncResourceUpload failed.")) << log.Text();
        }
    }
}
