/*
 * Checks how a two-dimensional texture is written and read back: by plain streamed transfer, by a
 * read guided by a type tree, and through a whole serialized file, in both byte orders. Valid
 * textures are written by Texture2D itself, while old, odd or damaged records come from a
 * hand-laid struct whose fields a test changes before writing it. A refused record must log its
 * problem, note it in the global damage record and leave the texture empty, so tests clear that
 * record around such reads. One further test covers copying a mip level or a padded image out of a
 * texture block.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/DataDamage.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace
{
    // A two-dimensional texture's stored fields laid out by hand: version 2, or version 1 with
    // "m_MipMap" in place of "m_MipCount".
    struct StoredTexture2D
    {
        // The defaults together form one valid record: 4 x 4 pixels of 4 bytes make 64, which is
        // both completeImageSize and the length of bytes. A test that changes the size, format or
        // mip count must bring these two along, unless the mismatch is what it tests.
        int version = 2;
        core::string name = "stored";
        int32_t forcedFallbackFormat = 4;
        bool downscaleFallback = false;
        int32_t width = 4, height = 4, completeImageSize = 64, format = 4, mipCount = 1;
        bool mipMap = false;
        bool isReadable = true;
        int32_t imageCount = 1, dimension = 2;
        GLTextureSettings settings;
        int32_t lightmapFormat = 0, colorSpace = 1;
        std::vector<uint8_t> bytes = std::vector<uint8_t>(64, 0x11);
        StreamingInfo streamData;

        static const char* GetTypeString() { return "Texture2D"; }
        // One body serves both the writer and the type tree generator, so the tree given to the
        // guided read describes the same layout as the bytes. A streamed read takes fields by
        // position alone: moving a field or an Align here shifts everything after it.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(forcedFallbackFormat, "m_ForcedFallbackFormat");
            transfer.Transfer(downscaleFallback, "m_DownscaleFallback");
            transfer.Align();
            transfer.Transfer(width, "m_Width");
            transfer.Transfer(height, "m_Height");
            transfer.Transfer(completeImageSize, "m_CompleteImageSize");
            transfer.Transfer(format, "m_TextureFormat");
            // The two versions differ in the width of this field as well as its name; the Align
            // after m_IsReadable brings both layouts back to the same boundary.
            if (version == 1)
                transfer.Transfer(mipMap, "m_MipMap");
            else
                transfer.Transfer(mipCount, "m_MipCount");
            transfer.Transfer(isReadable, "m_IsReadable");
            transfer.Align();
            transfer.Transfer(imageCount, "m_ImageCount");
            transfer.Transfer(dimension, "m_TextureDimension");
            transfer.Transfer(settings, "m_TextureSettings");
            transfer.Transfer(lightmapFormat, "m_LightmapFormat");
            transfer.Transfer(colorSpace, "m_ColorSpace");
            // The byte count comes from the vector and not from completeImageSize, so a test can
            // make the two disagree.
            uint32_t size = uint32_t(bytes.size());
            transfer.TransferTypelessDataHeader("image data", size);
            transfer.TransferTypelessData(size, bytes.data());
            transfer.Align();
            transfer.TransferStreamingInfo("m_StreamData", streamData);
        }
    };

    // Runs the texture's own streamed write. The flags choose the byte order, and the later read
    // has to be given the same ones.
    dynamic_array<uint8_t> WriteTexture(Texture2D& texture, uint32_t flags)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer, flags);
        texture.TransferStreamedWrite(transfer);
        return bytes;
    }

    // Writes a hand-laid record, which may hold sizes and counts that contradict each other, in
    // the layout that Texture2D reads.
    template<class T>
    dynamic_array<uint8_t> WriteStored(T& stored, uint32_t flags = 0)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer, flags);
        TransferRoot(transfer, stored);
        return bytes;
    }

    // Reads fields in order with no description of the layout. Callers may pass a temporary array,
    // as it lives until the call returns.
    void ReadStreamed(Texture2D& texture, const dynamic_array<uint8_t>& bytes, uint32_t flags)
    {
        MemoryStreamReader reader(bytes.data(), bytes.size());
        StreamReadTransfer transfer(reader, flags);
        texture.TransferStreamedRead(transfer);
    }

    // Reads the same record with the help of a type tree. The tree is generated from the very
    // object that is written, after the test has set its version, so a version 1 record is
    // described with m_MipMap and a version 2 record with m_MipCount.
    void SafeRead(Texture2D& texture, StoredTexture2D& stored, uint32_t flags = 0)
    {
        TypeTree tree;
        GenerateTypeTreeOf(stored, tree);
        dynamic_array<uint8_t> bytes = WriteStored(stored, flags);
        MemoryStreamReader reader(bytes.data(), bytes.size());
        TypeTreeReadTransfer transfer(reader);
        // Setup ties the reader to the tree root and the byte range 0 to size, and has to come
        // before the texture starts its transfer.
        transfer.Setup(tree.Root(), 0, int64_t(bytes.size()), flags);
        texture.TransferSafeRead(transfer);
    }
}

TEST_F(TextureTest, Version2RoundTripsInBothByteOrders)
{
    for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
    {
        Texture2D* source = NewTexture();
        source->SetName("bricks");
        // The full chain of 8 x 4 has levels 8 x 4, 4 x 2, 2 x 1 and 1 x 1, which is the count of
        // 4 expected below.
        ASSERT_TRUE(source->InitTexture(8, 4, kTexFormatRGB565, Texture2D::kMipmapMask));
        source->GetSettingsForWrite().m_FilterMode = 2;
        source->GetSettingsForWrite().m_WrapV = 1;
        for (int i = 0; i < 32; ++i)
        {
            // The values run from 0x1234 to 0x1253, so the two bytes of a pixel always differ and
            // a missed or doubled swap shows in the comparison.
            const uint16_t value = uint16_t(0x1234 + i);
            memcpy(source->GetImageData()->GetData() + i * 2, &value, 2);
        }
        const dynamic_array<uint8_t> bytes = WriteTexture(*source, flags);

        Texture2D* back = NewTexture();
        ReadStreamed(*back, bytes, flags);
        EXPECT_STREQ("bricks", back->GetName());
        EXPECT_EQ(8, back->GetDataWidth());
        EXPECT_EQ(4, back->GetDataHeight());
        EXPECT_EQ(kTexFormatRGB565, back->GetTextureFormat());
        EXPECT_EQ(4, back->CountMipmaps());
        EXPECT_EQ(2, back->GetSettings().m_FilterMode);
        EXPECT_EQ(1, back->GetSettings().m_WrapV);
        ASSERT_NE(nullptr, back->GetImageData());
        // The whole data size is compared, which includes the smaller levels and not just the 32
        // pixels filled above.
        EXPECT_EQ(0, memcmp(source->GetImageData()->GetData(), back->GetImageData()->GetData(), size_t(source->GetImageData()->GetDataSize())))
            << flags;
    }
}

TEST_F(TextureTest, PixelsOfTheOtherByteOrderAreSwappedBySampleSize)
{
    struct Case
    {
        int format;
        int pixelBytes;
        // Leading bytes of the pixel before and after the read; for the 16-byte format only the
        // first float is listed and the rest stays zero.
        std::vector<uint8_t> stored, expected;
    };
    // The swap unit is the sample: 2 bytes for the packed 16-bit formats, 4 for each float. RGBA32
    // has one-byte channels, so its bytes must keep their order.
    const Case cases[] = {
        {kTexFormatARGB4444, 2, {0x12, 0x34}, {0x34, 0x12}},
        {kTexFormatRGB565, 2, {0x12, 0x34}, {0x34, 0x12}},
        {kTexFormatRGBA4444, 2, {0x12, 0x34}, {0x34, 0x12}},
        {kTexFormatARGBFloat, 16, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {kTexFormatRGBA32, 4, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        StoredTexture2D stored;
        // A single pixel makes the image size equal to the pixel size, which keeps the record
        // consistent for every format in the table.
        stored.width = stored.height = 1;
        stored.format = c.format;
        stored.completeImageSize = c.pixelBytes;
        stored.bytes.assign(size_t(c.pixelBytes), 0);
        std::copy(c.stored.begin(), c.stored.end(), stored.bytes.begin());
        Texture2D* texture = NewTexture();
        // The pixel bytes are written as a typeless block in the order listed, so the reordering
        // checked below happens in the texture's read, once it knows the format.
        ReadStreamed(*texture, WriteStored(stored, kTransferSwapEndianess), kTransferSwapEndianess);
        ASSERT_NE(nullptr, texture->GetImageData()) << c.format;
        const uint8_t* pixels = texture->GetImageData()->GetData();
        EXPECT_EQ(c.expected, std::vector<uint8_t>(pixels, pixels + c.expected.size())) << c.format;
    }
}

TEST_F(TextureTest, Version1WithMipMapCountsTheRoundedChain)
{
    // Without support for sizes that are not powers of two, the device size is rounded up. This
    // has to be set before the read, which works out the mip count from it.
    GetGraphicsCaps().features.npotSupport = 0;
    StoredTexture2D stored;
    stored.version = 1;
    stored.width = 100;
    stored.height = 60;
    stored.mipMap = true;
    // The chain of the rounded 128 x 64 size has 8 levels; the stored bytes describe the data size.
    stored.completeImageSize = int32_t(CalculateMipChainSize(100, 60, kTexFormatRGBA32, 8));
    stored.bytes.assign(size_t(stored.completeImageSize), 0x22);
    Texture2D* texture = NewTexture();
    SafeRead(*texture, stored);
    // The stored size alone would give 7 levels (widths 100, 50, 25, 12, 6, 3, 1); 8 comes from
    // 128, 64, 32, 16, 8, 4, 2, 1, so this shows which size was counted.
    EXPECT_EQ(8, texture->CountMipmaps());
    EXPECT_EQ(128, texture->GetDeviceWidth());
    EXPECT_EQ(64, texture->GetDeviceHeight());
    ASSERT_NE(nullptr, texture->GetImageData());
    EXPECT_EQ(0x22, texture->GetImageData()->GetData()[0]);
}

TEST_F(TextureTest, StoredSizesThatDisagreeLeaveTheTextureWithoutData)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*damage)(StoredTexture2D&);
        const char* problem;  // the damage named, where one check alone can see it
    };
    // Measured against the valid 64-byte record: the first row claims 128 bytes for an image, the
    // second stores 200 bytes for one image of 64, and a mip count of 30 exceeds the 3 levels that
    // a 4 x 4 image can have.
    const Case cases[] = {
        {"image size larger than the chain", [](StoredTexture2D& s) { s.completeImageSize = 128; }, ""},
        {"byte count larger than the images", [](StoredTexture2D& s) { s.bytes.assign(200, 0); }, ""},
        {"width beyond the limit", [](StoredTexture2D& s) { s.width = 20000; }, "width or height out of range"},
        {"invalid format", [](StoredTexture2D& s) { s.format = 40; }, "invalid texture format"},
        {"negative image count", [](StoredTexture2D& s) { s.imageCount = -3; }, ""},
        {"mip count beyond the chain", [](StoredTexture2D& s) { s.mipCount = 30; }, "invalid mip or image count"},
        // Each a single field of a 16 x 32 texture's record (a count that, summed level by level,
        // would take 2^31 steps; a width whose row bytes overflow).
        {"mip count 2^31-1", [](StoredTexture2D& s) { s.width = 16, s.height = 32, s.completeImageSize = 2048, s.bytes.assign(2048, 0), s.mipCount = 0x7FFFFFFF; },
         "invalid mip or image count"},
        {"width 2^30", [](StoredTexture2D& s) { s.width = 0x40000000; }, "width or height out of range"},
        {"width 2^31-1", [](StoredTexture2D& s) { s.width = 0x7FFFFFFF; }, "width or height out of range"},
        {"negative height", [](StoredTexture2D& s) { s.height = -8; }, "width or height out of range"},
    };
    for (const Case& c : cases)
    {
        StoredTexture2D stored;
        c.damage(stored);
        Texture2D* texture = NewTexture();
        GfxLogCapture log;
        // The damage record is global and outlives a read, so without this a case that noted
        // nothing could pass on the note of the case before it.
        ClearDamagedDataFile();
        ReadStreamed(*texture, WriteStored(stored), 0);
        EXPECT_TRUE(log.Contains("has damaged data (" + std::string(c.problem))) << c.what << ": " << log.Text();
        EXPECT_TRUE(log.Contains("stored")) << c.what;
        // The damage is noted: a start that read it ends.
        EXPECT_TRUE(GetDamagedDataFile().problem.starts_with("Texture 'stored' has damaged data (")) << c.what << ": " << GetDamagedDataFile().problem;
        EXPECT_EQ(nullptr, texture->GetImageData()) << c.what;
        // A refused record also loses its sizes, so later code does not see dimensions without
        // pixels behind them.
        EXPECT_EQ(0, texture->GetDataWidth()) << c.what;
    }
    ClearDamagedDataFile();
    // The undamaged layout reads.
    StoredTexture2D stored;
    Texture2D* texture = NewTexture();
    ReadStreamed(*texture, WriteStored(stored), 0);
    ASSERT_NE(nullptr, texture->GetImageData());
    // Index 63 is the last byte of the 64, so the image was read to its end.
    EXPECT_EQ(0x11, texture->GetImageData()->GetData()[63]);
}

TEST_F(TextureTest, AnImageCountWithoutStoredBytesMustFitTheStreamedDataAndTheStreamItsFile)
{
    // No stored bytes: the images can only lie in the streamed data, and the count is checked
    // against it, and the streamed range against its resource file (64 bytes here), before a block
    // is sized from it.
    const bool ownFileSystem = GetFileSystem() == nullptr;
    // The file system is shared by the process: it is created only if none exists, and only then
    // destroyed at the end of the test.
    if (ownFileSystem)
        CreateFileSystem();
    char pattern[] = "/tmp/velto-texture-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the pattern must be a writable array
    // and is copied into a string only after the call.
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string folder = pattern;
    const std::string resource = folder + "/sharedassets0.resource";
    {
        FILE* file = fopen(resource.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        const std::vector<uint8_t> pixels(64, 0x5A);
        ASSERT_EQ(pixels.size(), fwrite(pixels.data(), 1, pixels.size(), file));
        // The file is closed before any texture is read, so that its 64 bytes are flushed and its
        // size is what the range check finds.
        fclose(file);
    }
    // Never created, although its folder exists; the expected message reports it as 0 bytes long.
    const std::string missing = folder + "/missing.resource";
    const char* const kCountProblem = "m_ImageCount: with no stored image bytes the images are more than the streamed data holds";
    struct Case
    {
        const char* what;
        int32_t imageCount;
        uint32_t streamOffset;
        uint32_t streamSize;
        std::string streamPath;
        bool readable;
        std::string problem;  // empty: accepted
    };
    // One image takes 4 * 4 * 4 = 64 bytes. Two need 128 and do not fit a 64-byte stream; a range
    // of 64 starting at 1 ends at 65, one past the file. With 2^31-1 images the total is
    // 137438953408 bytes, far beyond 32 bits, so the product cannot be checked in 32-bit
    // arithmetic.
    const Case cases[] = {
        {"2^31-1 images, nothing streamed, readable", 0x7FFFFFFF, 0, 0, "", true, kCountProblem},
        {"2^31-1 images, nothing streamed", 0x7FFFFFFF, 0, 0, "", false, kCountProblem},
        {"2^31-1 images in a 64-byte stream", 0x7FFFFFFF, 0, 64, resource, false, kCountProblem},
        {"two images in a 64-byte stream", 2, 0, 64, resource, false, kCountProblem},
        {"a size without a path", 1, 0, 64, "", false, kCountProblem},
        {"a stream claiming 4 GiB of a 64-byte file", 1, 0, 0xFFFFFFFFu, resource, true,
         "m_StreamData: offset 0 and size 4294967295 run past the 64 bytes of '" + resource + "'"},
        {"a stream starting inside the file and ending past it", 1, 1, 64, resource, false,
         "m_StreamData: offset 1 and size 64 run past the 64 bytes of '" + resource + "'"},
        {"a stream of a missing file", 1, 0, 64, missing, false, "m_StreamData: offset 0 and size 64 run past the 0 bytes of '" + missing + "'"},
        {"one image in a 64-byte stream", 1, 0, 64, resource, false, ""},
        {"no image", 0, 0, 0, "", true, ""},
    };
    for (const Case& c : cases)
    {
        StoredTexture2D stored;
        // Only the stored bytes go; completeImageSize keeps its 64, so the record still says how
        // large an image should be.
        stored.bytes.clear();
        stored.imageCount = c.imageCount;
        stored.isReadable = c.readable;
        stored.streamData.offset = c.streamOffset;
        stored.streamData.size = c.streamSize;
        stored.streamData.path = c.streamPath.c_str();
        // Both ways of reading must reach the same verdict on the same record.
        for (bool safe : {false, true})
        {
            Texture2D* texture = NewTexture();
            GfxLogCapture log;
            ClearDamagedDataFile();
            if (safe)
                SafeRead(*texture, stored);
            else
                ReadStreamed(*texture, WriteStored(stored), 0);
            if (c.problem.empty())
            {
                EXPECT_FALSE(log.Contains("has damaged data")) << c.what;
                EXPECT_FALSE(DamagedDataFileNoted()) << c.what;
                EXPECT_EQ(4, texture->GetDataWidth()) << c.what;
                // An accepted record keeps its count and its stream path as stored, even when the
                // count is 0.
                EXPECT_EQ(c.imageCount, texture->GetImageCount()) << c.what;
                EXPECT_EQ(c.streamPath, texture->GetStreamData().path.c_str()) << c.what;
                // The checks below describe refused records only.
                continue;
            }
            EXPECT_TRUE(log.Contains(("Texture 'stored' in file '<no file>' has damaged data (" + c.problem + "): left without pixel data").c_str()))
                << c.what << " safe " << safe << ": " << log.Text();
            // The resource file a range does not fit is the damaged one; a count the range cannot
            // hold damages the texture's own file (none here: the test reads it from no file).
            const DamagedDataFile damage = GetDamagedDataFile();
            // The absolute path is copied into a string within this statement, so no pointer into
            // a temporary is kept.
            const std::string damaged = c.problem.starts_with("m_StreamData") ? PathToAbsolutePath(core::string(c.streamPath.c_str())).c_str() : "<no file>";
            EXPECT_EQ(damaged, damage.path) << c.what;
            // The noted text is shorter than the logged one: the file is held apart in the path
            // field, and the part after the bracket is left out.
            EXPECT_EQ("Texture 'stored' has damaged data (" + c.problem + ")", damage.problem) << c.what;
            EXPECT_EQ(nullptr, texture->GetImageData()) << c.what;
            EXPECT_EQ(0, texture->GetImageCount()) << c.what;
            EXPECT_EQ(0, texture->GetDataWidth()) << c.what;
            EXPECT_TRUE(texture->GetStreamData().path.empty()) << c.what << ": a refused texture streams nothing";
        }
    }
    // Clears the note of the last refused case, so that tests run later in the process do not find
    // it.
    ClearDamagedDataFile();
    (void)system(("rm -rf '" + folder + "'").c_str());
    if (ownFileSystem)
        DestroyFileSystem();
}

TEST_F(TextureTest, AStoredImageCountOfZeroKeepsTheSizesButGivesNoPixelsToReadOrUpload)
{
    // Readable records that claim no image and store no bytes, of a 4 x 4 and of a 16 x 16 texture
    // with its mip chain: they load as they always did (sizes, format and count as stored, no
    // message), but no reader and no upload may take a whole image from the block.
    struct Case
    {
        // Square sizes, each with its full chain: 4 x 4 with one level only would be 3 short of
        // nothing to test, so 16 x 16 adds levels 16, 8, 4, 2 and 1.
        int32_t size, mipCount;
    };
    for (const Case c : {Case{4, 1}, Case{16, 5}})
    {
        StoredTexture2D stored;
        stored.width = stored.height = c.size;
        stored.mipCount = c.mipCount;
        // The size of one image stays truthful, 64 bytes for the small texture and (256 + 64 + 16
        // + 4 + 1) * 4 = 1364 for the large one; only the count says that there is none.
        stored.completeImageSize = int32_t(CalculateMipChainSize(c.size, c.size, kTexFormatRGBA32, c.mipCount));
        stored.imageCount = 0;
        stored.bytes.clear();
        for (bool safe : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.size << " x " << c.size << (safe ? " safe read" : " streamed read"));
            Texture2D* texture = NewTexture();
            GfxLogCapture log;
            if (safe)
                SafeRead(*texture, stored);
            else
                ReadStreamed(*texture, WriteStored(stored), 0);
            EXPECT_FALSE(log.Contains("has damaged data")) << log.Text();
            EXPECT_EQ(c.size, texture->GetDataWidth());
            EXPECT_EQ(0, texture->GetImageCount());
            // The block object exists although it holds no bytes, so a null test on the image data
            // does not tell whether there are pixels to read.
            ASSERT_NE(nullptr, texture->GetImageData());
            EXPECT_EQ(0u, texture->GetImageData()->GetAllocatedSize()) << "no bytes for an image the texture lacks";

            // Known values placed in both output buffers show whether a refused read wrote
            // anything before returning false.
            const ColorRGBA32 untouched(1, 2, 3, 4);
            std::vector<ColorRGBA32> buffer(size_t(c.size) * size_t(c.size), untouched);
            // Each level is tried, since a guard on level 0 alone would let the smaller ones
            // through.
            for (int mip = 0; mip < c.mipCount; ++mip)
                EXPECT_FALSE(texture->GetPixels32(mip, buffer.data(), int64_t(buffer.size()))) << "mip " << mip;
            std::vector<ColorRGBAf> floats(buffer.size(), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
            EXPECT_FALSE(texture->GetPixels(0, 0, c.size, c.size, 0, floats.data(), 0));
            for (size_t i = 0; i < buffer.size(); ++i)
            {
                ASSERT_EQ(untouched.r, buffer[i].r) << i;
                ASSERT_EQ(0.5f, floats[i].r) << i;
            }
            texture->SetPixel(0, 1, 1, ColorRGBAf(1, 0, 0, 1));
            // The upper bound printed is the image count minus one, here 0 - 1 = -1.
            EXPECT_TRUE(log.Contains("SetPixel called on an undefined image (valid values are 0 - -1")) << log.Text();

            // The device keeps its uploads across the loop passes, so the count is compared with
            // the one just before the call and not with zero.
            const size_t uploadsBefore = device.uploads.size();
            texture->UploadTexture();
            EXPECT_EQ(uploadsBefore, device.uploads.size()) << "the device is handed no image the block does not hold";

            // The record writes back as it was read: the sizes, no image and no bytes.
            Texture2D* back = NewTexture();
            ReadStreamed(*back, WriteTexture(*texture, 0), 0);
            EXPECT_EQ(c.size, back->GetDataWidth());
            EXPECT_EQ(0, back->GetImageCount());
            ASSERT_NE(nullptr, back->GetImageData());
            // The second read again gives a block without bytes, so a zero count survives a write
            // by Texture2D itself.
            EXPECT_FALSE(back->GetImageData()->HasBytes());
        }
    }

    // The same holds for a texture made with no image: its block holds the spare pixel only.
    Texture2D* made = NewTexture();
    ASSERT_TRUE(made->InitTexture(4, 4, kTexFormatRGBA32, 0, 0));
    std::vector<ColorRGBA32> buffer(16, ColorRGBA32(1, 2, 3, 4));
    EXPECT_FALSE(made->GetPixels32(0, buffer.data(), 16));
    // The last element still has its initial 1, so the refused read wrote nothing there; the same
    // buffer then receives the valid image below.
    EXPECT_EQ(1, buffer[15].r);
    const size_t uploadsBefore = device.uploads.size();
    made->UploadTexture();
    EXPECT_EQ(uploadsBefore, device.uploads.size());

    // A readable record of one image still reads, converts and uploads that image.
    StoredTexture2D one;
    Texture2D* texture = NewTexture();
    ReadStreamed(*texture, WriteStored(one), 0);
    ASSERT_TRUE(texture->GetPixels32(0, buffer.data(), 16));
    EXPECT_EQ(0x11, buffer[15].r);
    texture->UploadTexture();
    // The count was taken before the upload of the texture without images, which added nothing, so
    // the one new entry belongs to this texture.
    ASSERT_EQ(uploadsBefore + 1, device.uploads.size());
    EXPECT_EQ(64, device.uploads.back().dataSize);
}

TEST_F(TextureTest, ATextureWithoutPixelsWritesZeroSizesAndOneMip)
{
    // InitTexture is not called, so the texture has no image block when it is written.
    Texture2D* texture = NewTexture();
    const dynamic_array<uint8_t> bytes = WriteTexture(*texture, 0);
    Texture2D* back = NewTexture();
    ReadStreamed(*back, bytes, 0);
    EXPECT_EQ(0, back->GetDataWidth());
    // The mip count reads back as 1 and not 0 even though the width is 0.
    EXPECT_EQ(1, back->CountMipmaps());
}

TEST_F(TextureTest, ExtractionFitsTheLevelOrRepeatsTheEdges)
{
    // 256 x 256 with 9 levels, each level filled with its index: a 64 x 64 view with fit reads level 2.
    SharedTextureData* chain = NewSharedTextureData(kMemTexture, 256, 256, kTexFormatAlpha8,
                                                    CalculateMipChainSize(256, 256, kTexFormatAlpha8, 9), 1, 9, true, false);
    for (int level = 0; level < 9; ++level)
    {
        ImageReference view;
        ASSERT_TRUE(chain->GetImageReference(view, 0, level));
        // An alpha-only image takes the fourth component, so the level index goes there.
        const uint8_t value[4] = {0, 0, 0, uint8_t(level)};
        view.ClearImage(value);
    }
    Image target(64, 64, kTexFormatAlpha8);
    ASSERT_TRUE(ExtractImage(*chain, target, 0, true, 0));
    // Level 2 is 256 / 4 = 64 pixels wide, an exact fit. The first and the last pixel are both
    // checked, so the fill must reach the far corner.
    EXPECT_EQ(2, target.GetImageData()[0]);
    EXPECT_EQ(2, target.GetRowPtr(63)[63]);
    // The block was created directly and not through a texture, so the test has to release its own
    // reference.
    chain->Release();

    // 100 x 60 placed into 128 x 128 by mode 0: column 99 repeats to the right, row 59 below.
    SharedTextureData* small = NewSharedTextureData(kMemTexture, 100, 60, kTexFormatAlpha8, 6000, 1, 1, true, false);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            small->GetData()[y * 100 + x] = uint8_t(x + y);
    Image padded(128, 128, kTexFormatAlpha8);
    ASSERT_TRUE(ExtractImage(*small, padded, 0, false, 0));
    // Column 127 lies right of the image and takes column 99 of its row, giving 109; the next
    // check takes row 59 for row 127, giving 69. The corner repeats both edges, 158, and the last
    // check lies inside the image, where pixels keep their place.
    EXPECT_EQ(99 + 10, padded.GetRowPtr(10)[127]);
    EXPECT_EQ(10 + 59, padded.GetRowPtr(127)[10]);
    EXPECT_EQ(99 + 59, padded.GetRowPtr(127)[127]);
    EXPECT_EQ(5 + 7, padded.GetRowPtr(7)[5]);
    small->Release();
}

TEST_F(TextureTest, SerializedFilesOfEitherByteOrderReadBackThroughTheFileReader)
{
    // As before, shared services are made only if missing; here the read manager is made after the
    // file system and destroyed before it.
    const bool ownFileSystem = GetFileSystem() == nullptr;
    if (ownFileSystem)
    {
        CreateFileSystem();
        CreateAsyncReadManager();
    }
    for (bool bigEndian : {false, true})
    {
        Texture2D* source = NewTexture();
        source->SetName("ramp");
        ASSERT_TRUE(source->InitTexture(4, 2, kTexFormatRGBA4444, 0));
        for (int i = 0; i < 8; ++i)
        {
            // The values go from 0x0123 to 0x7123 and the high byte never equals the low byte
            // 0x23, so pixels left in the wrong byte order cannot compare equal.
            const uint16_t value = uint16_t(0x1000 * i + 0x0123);
            memcpy(source->GetImageData()->GetData() + i * 2, &value, 2);
        }
        serializedwriter::SerializedFileWriter writer;
        // The byte order is set before the object is added and the file written.
        writer.options.bigEndian = bigEndian;
        writer.AddObject(*source, 2);
        Texture2D* back = NewTexture();
        // The identifier 2 is the one given to AddObject; it is how the read back finds the
        // texture in the file.
        ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 2, *back)) << bigEndian;
        EXPECT_STREQ("ramp", back->GetName());
        ASSERT_NE(nullptr, back->GetImageData()) << bigEndian;
        EXPECT_EQ(kTexFormatRGBA4444, back->GetTextureFormat());
        // 4 x 2 pixels of 2 bytes make the 16 bytes compared.
        EXPECT_EQ(0, memcmp(source->GetImageData()->GetData(), back->GetImageData()->GetData(), 16)) << bigEndian;
    }
    if (ownFileSystem)
    {
        DestroyAsyncReadManager();
        DestroyFileSystem();
    }
}
