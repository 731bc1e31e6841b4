/*
 * Runs the texture code against the recording device and compares what the device stored with
 * worked expectations. The TextureTest cases start from the fixture's device and caps, then change
 * the caps, limits or service callbacks they depend on before the call under test. Tests that loop
 * over cases clear the recorder at the start of a pass, so index 0 is that pass's first call. The
 * SharedTextureDataTest cases use no fixture: they build pixel blocks directly and give each one
 * back with Release.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture/TextureServices.h"

namespace
{
    std::vector<uint32_t> s_Cleared;
    void RecordCleared(uint32_t id) { s_Cleared.push_back(id); }
}

TEST_F(TextureTest, SettersReachTheDeviceOnlyWhenAValueChanges)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
    // These three values match what a new texture already holds, so none of the calls may reach
    // the device.
    texture->SetFilterMode(1);
    texture->SetWrapMode(0);
    texture->SetAnisoLevel(1);
    EXPECT_TRUE(device.samplers.empty());

    texture->SetWrapMode(1);
    texture->SetFilterMode(0);
    ASSERT_EQ(2u, device.samplers.size());
    // Each change sends the full set of parameters: the second record, caused by the filter, still
    // carries the wrap value 1 set just before it.
    EXPECT_EQ(1, device.samplers[1].params.wrapV);
    EXPECT_EQ(0, device.samplers[1].params.filterMode);
}

TEST_F(TextureTest, SamplerSettingsFollowTheDeviceAndTheGlobalLimits)
{
    struct Case
    {
        int filter, aniso, wrap;
        bool hasMips, npot;
        int npotSupport, minAniso, maxAniso;
        int expectedFilter, expectedAniso, expectedWrap;
    };
    // The last three columns are the values the device must receive. In the sixth row an
    // anisotropy of 0 is raised to 1; in the seventh, wrap 0 turns into 1 because the texture is
    // not a power of two and support is 1 rather than 2.
    const Case cases[] = {
        {2, 1, 0, false, false, 2, 1, 16, 1, 1, 0},   // trilinear without mips samples bilinear
        {2, 1, 0, true, false, 2, 1, 16, 2, 1, 0},
        {1, 4, 0, true, false, 2, 9, 16, 1, 9, 0},    // below the minimum: the minimum
        {1, 20, 0, true, false, 2, 1, 16, 1, 16, 0},  // above the maximum: the maximum
        {0, 8, 0, true, false, 2, 1, 16, 0, 1, 0},    // point filtering: no anisotropy
        {1, 0, 0, true, false, 2, 1, 16, 1, 1, 0},
        {1, 1, 0, false, true, 1, 1, 16, 1, 1, 1},    // restricted non-power-of-two support clamps
        {1, 1, 3, false, false, 2, 1, 16, 1, 1, 2},   // mirror once without support: mirror
    };
    for (const Case& c : cases)
    {
        device.samplers.clear();
        GetGraphicsCaps().features.npotSupport = c.npotSupport;
        // The limits are global, so each row sets its own pair; otherwise the minimum of 9 from
        // the third row would carry over into the later ones.
        Texture::SetAnisoLimits(c.minAniso, c.maxAniso);
        GLTextureSettings settings;
        settings.m_FilterMode = c.filter;
        settings.m_Aniso = c.aniso;
        // All three axes get the same wrap value, which lets the check on wrapU alone stand for
        // the row.
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = c.wrap;
        Texture::ApplySamplerSettings(settings, device, TextureID{7}, 2, c.hasMips, 0, 2, c.npot);
        ASSERT_EQ(1u, device.samplers.size());
        const GfxTextureSamplingParams& p = device.samplers[0].params;
        EXPECT_EQ(c.expectedFilter, p.filterMode) << c.filter << " " << c.aniso;
        EXPECT_EQ(c.expectedAniso, p.anisoLevel) << c.filter << " " << c.aniso;
        EXPECT_EQ(c.expectedWrap, p.wrapU) << c.wrap;
        EXPECT_EQ(c.hasMips, p.hasMips);
    }
}

TEST_F(TextureTest, AnisotropicModeSetsTheLimits)
{
    // Mode 2 raises the minimum to 9, so even a texture asking for level 1 is filtered at 9; mode
    // 0 brings the maximum down to 1.
    Texture::SetAnisotropicMode(2, false);
    int minimum = 0, maximum = 0;
    Texture::GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(9, minimum);
    EXPECT_EQ(16, maximum);
    Texture::SetAnisotropicMode(0, false);
    Texture::GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(1, maximum);
}

TEST_F(TextureTest, MasterTextureLimitSkipsLevelsDownToEightPixels)
{
    struct Case
    {
        int size, mips, limit, expectedSize, expectedMips;
    };
    // With limit 3, size 64 drops 64, 32 and 16 and starts at 8, leaving 7 - 3 = 4 levels. Size 32
    // drops just two levels, since a third would go below 8, leaving 6 - 2 = 4. Size 4 is already
    // under 8 and keeps its whole chain.
    const Case cases[] = {{64, 7, 3, 8, 4}, {32, 6, 3, 8, 4}, {64, 7, 0, 64, 7}, {4, 3, 2, 4, 3}};
    for (const Case& c : cases)
    {
        device.uploads.clear();
        std::vector<uint8_t> pixels(size_t(CalculateMipChainSize(c.size, c.size, kTexFormatRGBA32, c.mips)), 0);
        // Marks the first byte of the level that should go up first. For 64 with three levels
        // skipped, that is 16384 + 4096 + 1024 = 21504 bytes in. Finding the mark at the start of
        // the upload shows that the data pointer moved along with the size.
        pixels[size_t(CalculateMipChainSize(c.size, c.size, kTexFormatRGBA32, c.mips - c.expectedMips))] = 0x5A;
        TextureUploadRequest request;
        request.textureID = TextureID{3};
        request.data = pixels.data();
        request.dataSize = pixels.size();
        request.width = request.height = c.size;
        request.mipCount = c.mips;
        request.format = kTexFormatRGBA32;
        request.masterTextureLimit = c.limit;
        request.device = &device;
        ASSERT_TRUE(Texture::UploadTexture2DData(request));
        ASSERT_EQ(1u, device.uploads.size());
        EXPECT_EQ(c.expectedSize, device.uploads[0].width) << c.size;
        EXPECT_EQ(c.expectedMips, device.uploads[0].mipCount) << c.size;
        EXPECT_EQ(0x5A, device.uploads[0].firstBytes[0]) << c.size;
    }
}

// The 64 x 64 request exceeds the limit of 16, yet the call still succeeds: a single ARGB32 texel
// replaces the image. Comparing the whole firstBytes vector also proves that exactly four bytes
// were sent, not the zeroed source pixels.
TEST_F(TextureTest, ATextureTooLargeForTheDeviceUploadsTheOneTexelPlaceholder)
{
    GetGraphicsCaps().maxTextureSize = 16;
    std::vector<uint8_t> pixels(64 * 64 * 4, 0);
    TextureUploadRequest request;
    request.textureID = TextureID{3};
    request.data = pixels.data();
    request.dataSize = pixels.size();
    request.width = request.height = 64;
    request.format = kTexFormatRGBA32;
    request.device = &device;
    ASSERT_TRUE(Texture::UploadTexture2DData(request));
    ASSERT_EQ(1u, device.uploads.size());
    EXPECT_EQ(1, device.uploads[0].width);
    EXPECT_EQ(1, device.uploads[0].height);
    EXPECT_EQ(int(GetGraphicsFormat(kTexFormatARGB32, false)), device.uploads[0].graphicsFormat);
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x80, 0x80, 0xFF}), device.uploads[0].firstBytes);
}

TEST_F(TextureTest, DeletingATextureClearsItsGlobalShaderPropertiesAndItsMapEntries)
{
    // The list lives at file level and outlasts a test, so it is emptied before use.
    s_Cleared.clear();
    TextureServices services;
    services.clearGlobalTextureReferences = &RecordCleared;
    InstallTextureServices(services);
    // Created directly rather than through NewTexture, because the test deletes it itself and
    // TearDown would otherwise delete it a second time.
    Texture2D* texture = CreateObjectOfType<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
    texture->UploadTexture();
    // The id must be read now; after the deletion there is no texture left to ask.
    const TextureID id = texture->GetTextureID();
    EXPECT_EQ(texture, Texture::FindTextureByTextureID(id));
    DeleteEngineObject(texture);
    // Comparing the whole list demands exactly one callback, with this texture's id.
    EXPECT_EQ(std::vector<uint32_t>{id.id}, s_Cleared);
    EXPECT_EQ(nullptr, Texture::FindTextureByTextureID(id));
    EXPECT_EQ(nullptr, Texture::FindTextureByTextureID(TextureID{0}));
}

TEST_F(TextureTest, InitTextureChecksSizeAndFormatAndResolvesTheMipCount)
{
    Texture2D* texture = NewTexture();
    GfxLogCapture log;
    // The failed calls leave the object usable: the same texture is initialised successfully
    // further down.
    EXPECT_FALSE(texture->InitTexture(16385, 4, kTexFormatRGBA32, 0));
    EXPECT_TRUE(log.Contains("Texture has out of range width / height"));
    EXPECT_FALSE(texture->InitTexture(4, 4, 40, 0));
    EXPECT_TRUE(log.Contains("TextureFormat is invalid!"));

    // A mip count of -1 asks for the full chain, counted from the larger side: 256, 128, 64, 32,
    // 16, 8, 4, 2, 1 gives 9 levels.
    ASSERT_TRUE(texture->InitTexture(256, 128, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, -1));
    EXPECT_EQ(9, texture->CountMipmaps());
    // Twelve levels are more than the 9 that fit, and the result is a single level, not a count
    // clamped to 9.
    ASSERT_TRUE(texture->InitTexture(256, 128, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, 12));
    EXPECT_EQ(1, texture->CountMipmaps());
}

TEST_F(TextureTest, WithoutNonPowerOfTwoSupportAScaledAndAPaddedCopyGoUp)
{
    GetGraphicsCaps().features.npotSupport = 0;
    // In both modes 100 is rounded up to 128, the next power of two. Usage 0 sends two copies, the
    // main texture first and the unscaled one second; usage 6 sends just the main one.
    for (int usage : {0, 6})
    {
        device.uploads.clear();
        Texture2D* texture = NewTexture();
        texture->SetUsageMode(usage);
        ASSERT_TRUE(texture->InitTexture(100, 100, kTexFormatRGBA32, 0));
        ImageReference pixels;
        ASSERT_TRUE(texture->GetWritableImageReference(pixels, 0, 0));
        const uint8_t red[4] = {255, 0, 0, 255};
        pixels.ClearImage(red);
        texture->UploadTexture();
        float tx = 0, ty = 0;
        texture->GetTexelSize(tx, ty);
        if (usage == 0)
        {
            ASSERT_EQ(2u, device.uploads.size());
            EXPECT_EQ(texture->GetMainTextureID().id, device.uploads[0].texture);
            EXPECT_EQ(128, device.uploads[0].width);
            EXPECT_EQ(texture->GetUnscaledTextureID().id, device.uploads[1].texture);
            EXPECT_EQ(128, device.uploads[1].width);
            // The id handed out decides the texel size: with the unscaled texture it is 1/100,
            // from the original width, while usage 6 hands out the main texture and reports 1/128,
            // from the enlarged width.
            EXPECT_EQ(texture->GetUnscaledTextureID(), texture->GetTextureID());
            EXPECT_FLOAT_EQ(1.0f / 100.0f, tx);
        }
        else
        {
            ASSERT_EQ(1u, device.uploads.size());
            EXPECT_EQ(128, device.uploads[0].width);
            EXPECT_EQ(texture->GetMainTextureID(), texture->GetTextureID());
            EXPECT_FLOAT_EQ(1.0f / 128.0f, tx);
        }
        // The last upload is the unscaled copy for usage 0 and the sole copy for usage 6. Either
        // way its first pixel must still be the red written above.
        EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(device.uploads.back().firstBytes.begin(),
                                                                                 device.uploads.back().firstBytes.begin() + 4));
    }
}

TEST_F(TextureTest, ANonReadableTextureDropsItsPixelsAfterTheUpload)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, 0));
    // Must come before the upload, as it is the upload that drops the pixels of a non-readable
    // texture.
    texture->SetIsReadable(false);
    texture->UploadTexture();
    EXPECT_EQ(nullptr, texture->GetImageData());
    EXPECT_TRUE(texture->IsUploaded());
    GfxLogCapture log;
    // With the pixels gone, a second upload logs a message and sends nothing, so the count stays
    // at 1.
    texture->UploadTexture();
    EXPECT_TRUE(log.Contains("No texture data available to upload"));
    EXPECT_EQ(1u, device.uploads.size());
}

TEST_F(TextureTest, ASharedBlockIsCopiedBeforeAWrite)
{
    Texture2D* a = NewTexture();
    Texture2D* b = NewTexture();
    ASSERT_TRUE(a->InitTexture(4, 4, kTexFormatRGBA32, 0));
    ASSERT_TRUE(b->InitTexture(4, 4, kTexFormatRGBA32, 0));
    ASSERT_TRUE(b->ShareImageData(a->GetImageData()));
    ImageReference view;
    // Asking for a writable reference is the step that separates the blocks: b gets its own copy,
    // and the write below lands there.
    ASSERT_TRUE(b->GetWritableImageReference(view, 0, 0));
    view.GetImageData()[0] = 7;
    EXPECT_NE(a->GetImageData(), b->GetImageData());
    // Still the 0xCD that new blocks are filled with, so the 7 did not reach a.
    EXPECT_EQ(0xCD, a->GetImageData()->GetData()[0]);
    EXPECT_EQ(1, b->GetContentVersion());
}

TEST_F(TextureTest, AStreamedTextureSaysItHasNoDataAndUploadsNothing)
{
    // Streamed pixels would go through the asynchronous upload, which this build leaves out: the
    // awake step names the missing data, drops the block and sends nothing to the device.
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, 0));
    // Setting a stream path and size is what marks the texture as streamed; 256 is 8 x 8 pixels of
    // 4 bytes. InitTexture has already given it a block, so the null check at the end shows that
    // the awake step dropped it.
    texture->GetStreamData().path = "archive:/stream/texture.resS";
    texture->GetStreamData().size = 256;
    GfxLogCapture log;
    texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(log.Contains("No texture data available. Please mark the texture readable or don't instantiate it."));
    EXPECT_EQ(nullptr, texture->GetImageData());
    EXPECT_TRUE(device.uploads.empty());
}

TEST_F(TextureTest, TheFormatForACopyFollowsTheClass)
{
    Texture2D* texture = CreateObjectOfType<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
    RenderTextureDouble* renderTexture = CreateObjectOfType<RenderTextureDouble>();
    Texture3DDouble* volume = CreateObjectOfType<Texture3DDouble>();
    // Without callbacks, a null texture and a volume give -1, a Texture2D gives its own format and
    // a render texture gives 5.
    EXPECT_EQ(GetTextureFormatForCopy(nullptr), -1);
    EXPECT_EQ(GetTextureFormatForCopy(texture), kTexFormatRGBA32);
    EXPECT_EQ(GetTextureFormatForCopy(renderTexture), 5) << "no render textures: an unset descriptor format";
    EXPECT_EQ(GetTextureFormatForCopy(volume), -1);

    TextureServices services;
    // A callback result of -1 counts as no answer for a render texture, which falls back to 5,
    // while the stored format 20 is passed on for the volume.
    services.getRenderTextureFormat = [](const Object&) { return int32_t(-1); };
    services.getStoredTextureFormat = [](const Object&) { return int32_t(20); };
    InstallTextureServices(services);
    EXPECT_EQ(GetTextureFormatForCopy(renderTexture), 5);
    EXPECT_EQ(GetTextureFormatForCopy(volume), 20);
    // Any change to the callbacks is followed by a new install before the next query; a result of
    // 2 is then returned unchanged.
    services.getRenderTextureFormat = [](const Object&) { return int32_t(2); };
    InstallTextureServices(services);
    EXPECT_EQ(GetTextureFormatForCopy(renderTexture), 2);
    // The callbacks are removed before the objects are deleted, so the deletions run with default
    // services.
    ResetTextureServices();
    DeleteEngineObject(volume);
    DeleteEngineObject(renderTexture);
    DeleteEngineObject(texture);
}

TEST(SharedTextureDataTest, AllocationFlagsSizeAndFillTheBlockWithOneSparePixel)
{
    // One RGBA32 pixel takes 4 bytes and the spare pixel 4 more, which makes 8. The loop covers
    // all 8, so the spare pixel must be filled too.
    SharedTextureData* filled = NewSharedTextureData(kMemTexture, 1, 1, kTexFormatRGBA32, 4, 1, 1, kSharedTextureAllocateAndFill);
    ASSERT_EQ(8u, filled->GetAllocatedSize());
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(0xCD, filled->GetData()[i]) << i;
    filled->Release();

    // With the flags value 255 the block exists without pixel memory, and it still has to be
    // released.
    SharedTextureData* none = NewSharedTextureData(kMemTexture, 1, 1, kTexFormatRGBA32, 4, 1, 1, 255u);
    EXPECT_FALSE(none->HasBytes());
    none->Release();

    // Block-compressed: no spare pixel and no image reference.
    SharedTextureData* compressed = NewSharedTextureData(kMemTexture, 4, 4, kTexFormatDXT1, 8, 2, 1, kSharedTextureAllocate);
    // Two images of 8 bytes each make 16, with nothing added.
    EXPECT_EQ(16u, compressed->GetAllocatedSize());
    ImageReference reference;
    EXPECT_FALSE(compressed->GetImageReference(reference, 0, 0));
    compressed->Release();
}

TEST(SharedTextureDataTest, ImagesAndMipsAreAddressedFromTheBlockAndFromItsView)
{
    // A 4 x 2 image with four levels (4x2, 2x1, 1x1, 1x1): 32 + 8 + 4 + 4 bytes.
    SharedTextureData* block = NewSharedTextureData(kMemTexture, 4, 2, kTexFormatRGBA32, 48, 2, 4, kSharedTextureAllocateAndFill);
    ImageReference mip3;
    ASSERT_TRUE(block->GetImageReference(mip3, 1, 3));
    EXPECT_EQ(1, mip3.GetWidth());
    EXPECT_EQ(1, mip3.GetHeight());
    // Image 1 starts 48 bytes in, one whole image further on. Its level 3 follows levels of 32, 8
    // and 4 bytes, another 44, so the address is 92 bytes from the start.
    EXPECT_EQ(block->GetData() + 48 + 44, mip3.GetImageData());
    const ImageReference viewMip = GetImageReference(block->GetView(), 1, 3);
    EXPECT_EQ(mip3.GetImageData(), viewMip.GetImageData());
    EXPECT_EQ(1, viewMip.GetWidth());
    EXPECT_EQ(1, viewMip.GetHeight());
    // Indices start at 0, so with two images and four levels, image 2 and level 4 are the first
    // ones out of range.
    EXPECT_FALSE(block->GetImageReference(mip3, 2, 0));
    EXPECT_FALSE(block->GetImageReference(mip3, 0, 4));
    EXPECT_EQ(nullptr, SharedTextureDataView().pixels);

    // Each of the six layout values on its own makes the layouts differ.
    struct Layout
    {
        int32_t width, height, format;
        uint64_t imageSize;
        int32_t imageCount, mipCount;
    };
    // The first row repeats the block's own layout and must match; each later row changes exactly
    // one value, such as 44 for an image size of 48.
    const Layout layouts[] = {{4, 2, kTexFormatRGBA32, 48, 2, 4}, {8, 2, kTexFormatRGBA32, 48, 2, 4}, {4, 4, kTexFormatRGBA32, 48, 2, 4},
                              {4, 2, kTexFormatARGB32, 48, 2, 4}, {4, 2, kTexFormatRGBA32, 44, 2, 4}, {4, 2, kTexFormatRGBA32, 48, 1, 4},
                              {4, 2, kTexFormatRGBA32, 48, 2, 3}};
    for (size_t i = 0; i < std::size(layouts); ++i)
    {
        const Layout& l = layouts[i];
        // Created with flags 0 while the block was allocated and filled. The first row must match
        // all the same, so the flags are not part of the layout.
        SharedTextureData* other = NewSharedTextureData(kMemTexture, l.width, l.height, l.format, l.imageSize, l.imageCount, l.mipCount, 0u);
        // Compared in both directions, so that the answer cannot depend on which block is asked.
        EXPECT_EQ(i == 0, block->HasSameLayout(*other)) << i;
        EXPECT_EQ(i == 0, other->HasSameLayout(*block)) << i;
        other->Release();
    }
    block->Release();
}
