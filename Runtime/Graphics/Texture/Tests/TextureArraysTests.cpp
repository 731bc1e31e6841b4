// Texture arrays and volume textures against a device that records their uploads: what creation
// accepts and refuses (a refusal keeps the old contents), the buffer layout behind the mip levels,
// pixel writes into one volume level, and what an upload hands the device.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Files/DataDamage.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureArrays.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

// Called by the builtin texture test before it uses the function pointers in GetTextureServices;
// the fixture's TearDown resets those services.
void InstallTexturesLayer();

namespace
{
    // One record serves both kinds of upload, so size has to be read by kind: an array's bytes
    // hold size * depth bytes, a volume's hold size bytes, or none when it was uploaded without
    // data.
    struct StackUpload
    {
        uint32_t texture;
        uint64_t size;  // the slice size of an array, the data size of a volume
        int width, height, depth, graphicsFormat, mipCount;
        // A copy of its own, because a texture applied as unreadable drops its pixels before the
        // test looks at the upload.
        std::vector<uint8_t> bytes;
    };

    // Stands in for the real device and keeps what each overridden call was given, in call order.
    // The lists grow for as long as the fixture object lives, so a test that wants a difference
    // has to note the earlier size.
    class StackRecordingDevice : public TestGfxDevice
    {
    public:
        StackRecordingDevice() : TestGfxDevice(8) {}
        // The data pointer must cover depth slices of sliceSize bytes each, mip levels included;
        // unlike the volume call below, null is not accepted here.
        void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t sliceSize, int width, int height, int depth, int format, int mipCount,
                                  uint32_t) override
        {
            arrays.push_back({texture.id, sliceSize, width, height, depth, format, mipCount, std::vector<uint8_t>(data, data + sliceSize * size_t(depth))});
        }
        // Here dataSize already covers the whole volume with its levels, so it is not multiplied
        // by the depth.
        void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount,
                             uint32_t) override
        {
            volumes.push_back({texture.id, uint64_t(dataSize), width, height, depth, format, mipCount,
                               data != nullptr ? std::vector<uint8_t>(data, data + dataSize) : std::vector<uint8_t>()});
        }
        // Stored as the id, a space and the name, so one string comparison checks both.
        void SetTextureName(TextureID texture, const char* name) override { names.push_back(std::to_string(texture.id) + " " + name); }
        void DeleteTexture(TextureID texture) override { deleted.push_back(texture.id); }

        std::vector<StackUpload> arrays, volumes;
        std::vector<std::string> names;
        std::vector<uint32_t> deleted;
    };

    // Puts the recording device and generous limits in place for each test, and owns the objects
    // made through New. A test that gets a texture from elsewhere adds it to m_Objects to have it
    // deleted as well.
    class TextureArraysTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetRealGfxDevice(&device);
            GraphicsCaps& caps = GetGraphicsCaps();
            // GetGraphicsCaps returns a reference to shared state that SetUp and the tests both
            // write to, so the copy has to be taken before the first change.
            m_SavedCaps = caps;
            caps.maxTextureSize = 16384;
            caps.maxTextureArraySlices = 2048;
            caps.features.has2DArrayTextures = true;
            caps.features.has3DTextures = true;
            // The volume creation test replaces this value case by case: 0 refuses a side that is
            // not a power of two, and 1 refuses it when mips are asked for.
            caps.features.npotSupport = 2;
        }
        void TearDown() override
        {
            // The objects go while the recording device is still set, since deleting an uploaded
            // texture can call into the device.
            for (Object* object : m_Objects)
                DeleteEngineObject(object);
            // Needed because the refused array test calls TearDown itself and gtest calls it once
            // more at the end; with the old pointers left in the list the objects would be deleted
            // twice.
            m_Objects.clear();
            SetRealGfxDevice(nullptr);
            GetGraphicsCaps() = m_SavedCaps;
            ResetTextureServices();
        }
        // Every texture made here belongs to the fixture, so tests must not delete it themselves.
        template<class T>
        T* New()
        {
            T* texture = CreateObjectOfType<T>();
            texture->Reset();
            m_Objects.push_back(texture);
            return texture;
        }

        // A member of the fixture, so its records survive a TearDown and SetUp pair inside one
        // test.
        StackRecordingDevice device;
        std::vector<Object*> m_Objects;
        GraphicsCaps m_SavedCaps;
    };

    // True for a size of 0, so callers check the size or the pointer separately where an empty
    // buffer would matter.
    bool AllBytesAre(const uint8_t* data, uint64_t size, uint8_t value)
    {
        for (uint64_t i = 0; i < size; ++i)
            if (data[i] != value)
                return false;
        return true;
    }
}

TEST_F(TextureArraysTest, AnArrayKeepsEverySliceWithItsMipChainFilledWithWhite)
{
    Texture2DArray* array = New<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(256, 256, 4, kTexFormatRGBA32, true));
    EXPECT_EQ(array->CountMipmaps(), 9);
    // The nine levels from 256 down to 1 hold 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1
    // = 87381 pixels, and at 4 bytes each that is 349524.
    EXPECT_EQ(array->GetSliceSize(), 349524u);
    EXPECT_EQ(array->GetDataSize(), 4u * 349524u);
    EXPECT_TRUE(AllBytesAre(array->GetData(), array->GetDataSize(), 0xFF));
    float x = 0, y = 0;
    array->GetTexelSize(x, y);
    EXPECT_FLOAT_EQ(x, 1.0f / 256);
    // The same number is passed to makeBuiltinArrayTexture further down to ask for an array.
    EXPECT_EQ(array->GetDimension(), 5);
    EXPECT_EQ(array->GetDataDepth(), 4);

    // A second InitTexture on the same object replaces its size and buffer. The slice size is one
    // slice's bytes, 128 here, whatever the depth.
    ASSERT_TRUE(array->InitTexture(8, 4, 3, kTexFormatRGBA32, false));
    EXPECT_EQ(array->CountMipmaps(), 1);
    EXPECT_EQ(array->GetSliceSize(), 8u * 4u * 4u);
}

TEST_F(TextureArraysTest, ARefusedArrayKeepsItsOldContents)
{
    struct Case
    {
        const char* what;
        // Empty when the default limits are enough to cause the refusal.
        std::function<void(GraphicsCaps&)> caps;
        int width, height, depth, format;
        const char* message;
    };
    // The limit cases go one past a lowered maximum (65 against 64, 9 against 8), and the message
    // carries both numbers, which shows which limit was applied.
    const Case cases[] = {
        {"no array support", [](GraphicsCaps& c) { c.features.has2DArrayTextures = false; }, 4, 4, 2, kTexFormatRGBA32,
         "Texture2DArray is not supported on this platform/GPU"},
        {"invalid format", nullptr, 4, 4, 2, 0, "Invalid texture format (0) for Texture2DArray"},
        {"width 0", nullptr, 0, 4, 2, kTexFormatRGBA32, "Texture2DArray has out of range width (got 0 max supported 16384)"},
        {"width over the maximum", [](GraphicsCaps& c) { c.maxTextureSize = 64; }, 65, 4, 2, kTexFormatRGBA32,
         "Texture2DArray has out of range width (got 65 max supported 64)"},
        {"height over the maximum", [](GraphicsCaps& c) { c.maxTextureSize = 64; }, 4, 65, 2, kTexFormatRGBA32,
         "Texture2DArray has out of range height (got 65 max supported 64)"},
        {"depth 0", nullptr, 4, 4, 0, kTexFormatRGBA32, "Texture2DArray has out of range depth (got 0 max supported 2048)"},
        {"depth over the slices", [](GraphicsCaps& c) { c.maxTextureArraySlices = 8; }, 4, 4, 9, kTexFormatRGBA32,
         "Texture2DArray has out of range depth (got 9 max supported 8)"},
        // 8192 x 8192 RGBA32 is 2^28 bytes a slice: eight slices reach 2^31 exactly.
        {"2 GB", nullptr, 8192, 8192, 8, kTexFormatRGBA32, "Texture2DArray is too large; only support up to 2GB sizes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Texture2DArray* array = New<Texture2DArray>();
        // The contents to be kept: two slices of 2 x 2 x 4 = 16 bytes. The 7 written next stands
        // out from the 0xFF a new array is filled with, so a buffer that was made anew would show.
        ASSERT_TRUE(array->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
        array->GetData()[0] = 7;
        // Uploaded first, so that there is a device texture a refusal could wrongly delete.
        array->Apply(false, false);
        const uint8_t* data = array->GetData();
        // Earlier cases may have recorded deletions in the same device, hence a difference and not
        // a count of 0.
        const size_t deletedBefore = device.deleted.size();
        GfxLogCapture log;
        // Applied after the starting array is made, because limits such as missing array support
        // would refuse that one too.
        if (c.caps)
            c.caps(GetGraphicsCaps());
        EXPECT_FALSE(array->InitTexture(c.width, c.height, c.depth, c.format, false));
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        // The same pointer as before means that the buffer was not even reallocated, so the checks
        // come before the old one is given up.
        EXPECT_EQ(array->GetData(), data);
        EXPECT_EQ(array->GetData()[0], 7);
        EXPECT_EQ(array->GetDataSize(), 16u * 2u);
        EXPECT_EQ(array->GetDataWidth(), 2);
        EXPECT_TRUE(array->IsUploaded());
        EXPECT_EQ(device.deleted.size(), deletedBefore) << "the device texture stays";
        // Restores the limits a case has changed before the next one starts: without this the
        // missing array support of the first case would refuse the starting array of the second.
        // It also deletes this case's texture.
        TearDown();
        SetUp();
    }
}

TEST_F(TextureArraysTest, VolumeCreationChecksPowerOfTwoFormatAndSize)
{
    struct Case
    {
        const char* what;
        int npotSupport;
        int width, height, depth, format;
        bool mipChain;
        const char* message;  // null: accepted
    };
    // One bad side is enough: 4 x 4 x 3 fails by its depth alone. The 4096 case passes
    // maxTextureSize (16384 here), so volumes have a limit of 2048 of their own. The last case is
    // 2^11 * 2^11 * 2^7 pixels of 4 bytes, exactly 2^31 bytes.
    const Case cases[] = {
        {"non-power-of-two without mips", 1, 100, 64, 64, kTexFormatRGBA32, false, nullptr},
        {"non-power-of-two with mips", 1, 100, 64, 64, kTexFormatRGBA32, true, "NPOT Texture3D is not supported (100x64x64)"},
        {"no non-power-of-two support", 0, 4, 4, 3, kTexFormatRGBA32, false, "NPOT Texture3D is not supported (4x4x3)"},
        {"past 2048", 2, 4096, 1, 1, kTexFormatRGBA32, false, "Texture3D has out of range width / height / depth (4096x1x1, max allowed 2048)"},
        {"negative side", 2, 4, -1, 4, kTexFormatRGBA32, false, "Texture3D has out of range width / height / depth (4x-1x4, max allowed 2048)"},
        {"compressed", 2, 4, 4, 4, kTexFormatDXT1, false, "Texture3D does not support compressed formats (format 10)"},
        {"invalid format", 2, 4, 4, 4, 0, false, "Invalid texture format (0) for Texture3D"},
        {"2 GB", 2, 2048, 2048, 128, kTexFormatRGBA32, false, "Texture3D (2048x2048x128) is too large, currently up to 2GB is allowed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set in every case, since this loop does not go through SetUp again. The starting volume
        // of 2 x 2 x 2 has power of two sides and is accepted at each of the values.
        GetGraphicsCaps().features.npotSupport = c.npotSupport;
        Texture3D* volume = New<Texture3D>();
        ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
        const uint8_t* old = volume->GetData();
        GfxLogCapture log;
        const bool made = volume->InitTexture(c.width, c.height, c.depth, c.format, c.mipChain);
        EXPECT_EQ(made, c.message == nullptr);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
            EXPECT_EQ(volume->GetData(), old);
            EXPECT_EQ(volume->GetDataSize(), 32u);
        }
        else
        {
            // The cast comes first so that the whole product is computed in 64 bits; the accepted
            // case gives 100 * 64 * 64 * 4 = 1638400.
            EXPECT_EQ(volume->GetDataSize(), uint64_t(c.width) * c.height * c.depth * 4);
            // Reads 4 bytes beyond GetDataSize, which is valid because the volume's allocation is
            // larger than the size it reports. New volumes are filled with 0xCD where arrays get
            // 0xFF.
            EXPECT_TRUE(AllBytesAre(volume->GetData(), volume->GetDataSize() + 4, 0xCD)) << "one spare pixel past the data";
        }
    }
}

TEST_F(TextureArraysTest, SetPixelsWritesOneWholeVolumeLevel)
{
    Texture3D* volume = New<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(64, 64, 64, kTexFormatRGBA32, true));
    ASSERT_EQ(volume->CountMipmaps(), 7);
    // Levels lie one after the other, each with all its depth slices: level 0 takes bytes 0 to
    // 1048575, level 1 the next 131072, and level 2 follows. Depth halves along with width and
    // height, unlike the slice count of an array.
    const uint64_t level0 = 64u * 64u * 64u * 4u;
    const uint64_t level1 = 32u * 32u * 32u * 4u;
    EXPECT_EQ(volume->GetDataSize(), Texture3D::VolumeSize(64, 64, 64, kTexFormatRGBA32, 7));

    std::vector<ColorRGBAf> colors(32 * 32 * 32, ColorRGBAf(1, 0, 0, 1));
    // A different last colour shows that the write reaches the end of the level and not just its
    // start.
    colors.back() = ColorRGBAf(0, 0, 1, 1);
    // A successful write raises the version by exactly one; the refused calls below must leave it
    // alone, which the check after them confirms.
    const int version = volume->GetContentVersion();
    ASSERT_TRUE(volume->SetPixels(int64_t(colors.size()), colors.data(), 1));
    EXPECT_EQ(volume->GetContentVersion(), version + 1);
    const uint8_t* data = volume->GetData();
    EXPECT_TRUE(AllBytesAre(data, level0, 0xCD)) << "level 0 untouched";
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(data + level0, data + level0 + 4));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), std::vector<uint8_t>(data + level0 + level1 - 4, data + level0 + level1));
    EXPECT_EQ(data[level0 + level1], 0xCD) << "level 2 untouched";

    GfxLogCapture log;
    // One colour fewer than the 32768 of level 1 is refused as a whole. Level 7 is the first past
    // the seven levels that exist, and a count of 0 is refused as well.
    EXPECT_FALSE(volume->SetPixels(int64_t(colors.size()) - 1, colors.data(), 1));
    EXPECT_TRUE(log.Contains("Array size must be at least width*height")) << log.Text();
    EXPECT_FALSE(volume->SetPixels(int64_t(colors.size()), colors.data(), 7));
    EXPECT_FALSE(volume->SetPixels(int64_t(colors.size()), colors.data(), -1));
    EXPECT_TRUE(log.Contains("Invalid mip level"));
    EXPECT_FALSE(volume->SetPixels(0, colors.data(), 0));
    EXPECT_EQ(volume->GetContentVersion(), version + 1);

    // The second argument gives up the pixels in memory after the upload. From then on SetPixels
    // fails for want of data, even with a level and count that were accepted before.
    volume->Apply(false, true);
    EXPECT_FALSE(volume->IsReadable());
    EXPECT_EQ(volume->GetData(), nullptr);
    EXPECT_FALSE(volume->SetPixels(int64_t(colors.size()), colors.data(), 1));
    EXPECT_TRUE(log.Contains("Texture has no data"));
}

TEST_F(TextureArraysTest, UploadsHandTheDeviceTheWholeBuffer)
{
    Texture2DArray* array = New<Texture2DArray>();
    // A slice is 64 + 16 + 4 = 84 bytes in three levels, so slice 1 starts at byte 84 with its own
    // level 0, not behind the level 0 of slice 0.
    ASSERT_TRUE(array->InitTexture(4, 4, 2, kTexFormatRGBA32, true));
    array->SetName("Layers");
    // Slice 1's level 0 black: its rebuilt 2 x 2 level is black too, slice 0's stays white.
    std::memset(array->GetData() + array->GetSliceSize(), 0, 4 * 4 * 4);
    // The first argument rebuilds the smaller levels from level 0 before the upload; without it
    // the 2 x 2 level of slice 1 would still hold its white fill.
    array->Apply(true, false);
    ASSERT_EQ(device.arrays.size(), 1u);
    const StackUpload& upload = device.arrays[0];
    EXPECT_EQ(upload.size, array->GetSliceSize());
    EXPECT_EQ(upload.depth, 2);
    EXPECT_EQ(upload.mipCount, 3);
    EXPECT_EQ(uint32_t(upload.graphicsFormat), GetGraphicsFormat(kTexFormatRGBA32, false)) << "gamma rendering: the linear entry";
    // Byte 64 of a slice is where its 2 x 2 level begins, so slice 1's is at 84 + 64 = 148. Three
    // bytes on is the alpha, which the memset cleared too.
    EXPECT_EQ(upload.bytes[64], 0xFF);
    EXPECT_EQ(upload.bytes[array->GetSliceSize() + 64], 0x00);
    EXPECT_EQ(upload.bytes[array->GetSliceSize() + 64 + 3], 0x00);
    // After the upload the texture can be found by its device id.
    EXPECT_EQ(Texture::FindTextureByTextureID(array->GetTextureID()), array);
    EXPECT_EQ(device.names.back(), std::to_string(array->GetTextureID().id) + " Layers");
    EXPECT_NE(array->GetData(), nullptr) << "readable: the pixels stay";

    Texture3D* volume = New<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(4, 2, 2, kTexFormatRGBA32, true));
    // Set to the other colour space on purpose: the format expected below is still the linear one.
    volume->SetStoredColorSpace(1);
    volume->Apply(false, true);
    ASSERT_EQ(device.volumes.size(), 1u);
    // The levels are 4 x 2 x 2, 2 x 1 x 1 and 1 x 1 x 1, so 16 + 2 + 1 = 19 pixels or 76 bytes.
    EXPECT_EQ(device.volumes[0].size, Texture3D::VolumeSize(4, 2, 2, kTexFormatRGBA32, 3));
    EXPECT_EQ(device.volumes[0].mipCount, 3);
    EXPECT_EQ(uint32_t(device.volumes[0].graphicsFormat), GetGraphicsFormat(kTexFormatRGBA32, false)) << "always the linear entry";
    EXPECT_EQ(volume->GetData(), nullptr);
    EXPECT_EQ(volume->GetDataSize(), 0u);
    EXPECT_TRUE(volume->IsUploaded());
    // With the pixels gone from memory there is nothing to upload again, so the request to unload
    // is not followed.
    volume->UnloadFromDevice(false);
    EXPECT_TRUE(volume->IsUploaded()) << "made unreadable: the device copy is all there is";

    // With the features gone Apply sends nothing and the counts stay at 1. The volume's
    // InitTexture still succeeds without 3D support, whereas an array's is refused without array
    // support.
    GetGraphicsCaps().features.has2DArrayTextures = false;
    GetGraphicsCaps().features.has3DTextures = false;
    array->Apply(false, false);
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, kTexFormatRGBA32, false));
    volume->Apply(false, false);
    EXPECT_EQ(device.arrays.size(), 1u);
    EXPECT_EQ(device.volumes.size(), 1u);
}

TEST_F(TextureArraysTest, CompressedArraysKeepTheirMipLevels)
{
    Texture2DArray* array = New<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(8, 8, 2, kTexFormatDXT1, true));
    GfxLogCapture log;
    // Refused with a message and no change to the bytes, which still hold the fill of a new array.
    array->RebuildMipMap();
    EXPECT_TRUE(log.Contains("Rebuilding mipmaps of compressed 2DArray textures is not supported"));
    EXPECT_TRUE(AllBytesAre(array->GetData(), array->GetDataSize(), 0xFF));
}

TEST_F(TextureArraysTest, BuiltinVolumeAndArrayTexturesAreHiddenAndUploaded)
{
    InstallTexturesLayer();
    const TextureServices& services = GetTextureServices();
    ASSERT_NE(services.makeBuiltinVolumeTexture, nullptr);
    ASSERT_NE(services.makeBuiltinArrayTexture, nullptr);

    // At one byte a pixel the 4 x 4 x 16 volume takes 256 bytes, and each value from 0 to 255
    // occurs once, so a misplaced byte shows in the comparison.
    uint8_t mask[4 * 4 * 16];
    for (size_t i = 0; i < sizeof(mask); ++i)
        mask[i] = uint8_t(i);
    Texture* mask3D = services.makeBuiltinVolumeTexture("Mask", 4, 4, 16, kTexFormatAlpha8, mask, true);
    ASSERT_NE(mask3D, nullptr);
    // The maker hands the texture over to its caller, so it joins the list that TearDown deletes.
    m_Objects.push_back(mask3D);
    EXPECT_EQ(mask3D->GetHideFlags(), 61);
    EXPECT_STREQ(mask3D->GetName(), "Mask");
    EXPECT_EQ(mask3D->GetStoredColorSpace(), 0) << "one channel: linear data";
    EXPECT_EQ(mask3D->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(mask3D->GetSettings().m_Aniso, 0);
    // The upload has already happened inside the maker; the test never calls Apply.
    ASSERT_EQ(device.volumes.size(), 1u);
    EXPECT_EQ(device.volumes[0].bytes, std::vector<uint8_t>(mask, mask + sizeof(mask)));
    EXPECT_EQ(device.volumes[0].mipCount, 1);

    const uint8_t grey[4] = {128, 128, 128, 128};
    // The four grey bytes are the whole contents: one pixel in one slice. Dimension 5 is accepted,
    // while 6 below returns null.
    Texture* layer = services.makeBuiltinArrayTexture("Layer", 5, grey);
    ASSERT_NE(layer, nullptr);
    m_Objects.push_back(layer);
    EXPECT_EQ(layer->GetDimension(), 5);
    EXPECT_EQ(layer->GetStoredColorSpace(), 1);
    ASSERT_EQ(device.arrays.size(), 1u);
    EXPECT_EQ(device.arrays[0].bytes, std::vector<uint8_t>(grey, grey + 4));
    EXPECT_EQ(services.makeBuiltinArrayTexture("Cubes", 6, grey), nullptr);

    // The stored format of each, as the format queries of other textures read it.
    ASSERT_NE(services.getStoredTextureFormat, nullptr);
    EXPECT_EQ(services.getStoredTextureFormat(*mask3D), kTexFormatAlpha8);
    EXPECT_EQ(services.getStoredTextureFormat(*layer), static_cast<const Texture2DArray*>(layer)->GetTextureFormat());
    EXPECT_EQ(services.getStoredTextureFormat(*layer), kTexFormatRGBA32);

    // The side of 3 is not a power of two, so creation is refused and the maker returns null to
    // its caller.
    GetGraphicsCaps().features.npotSupport = 0;
    EXPECT_EQ(services.makeBuiltinVolumeTexture("Odd", 3, 1, 1, kTexFormatRGBA32, nullptr, false), nullptr) << "a refused size leaves nothing";
}

namespace
{
    // A volume texture's stored fields laid out by hand: version 2, or version 1 with "m_MipMap" in
    // place of "m_MipCount".
    struct StoredTexture3D
    {
        int version = 1;
        core::string name = "stored volume";
        int32_t forcedFallbackFormat = 4;
        bool downscaleFallback = false;
        int32_t width = 4, height = 2, depth = 2, format = kTexFormatRGBA32, mipCount = 1;
        bool mipMap = true;
        uint32_t dataSize = 0;
        GLTextureSettings settings;
        bool isReadable = true;
        std::vector<uint8_t> bytes;
        StreamingInfo streamData;

        static const char* GetTypeString() { return "Texture3D"; }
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
            transfer.Transfer(depth, "m_Depth");
            transfer.Transfer(format, "m_Format");
            if (version == 1)
                transfer.Transfer(mipMap, "m_MipMap");
            else
                transfer.Transfer(mipCount, "m_MipCount");
            transfer.Align();
            // Written from its own field and not from the size of bytes, so that a test can make
            // the two disagree.
            transfer.Transfer(dataSize, "m_DataSize");
            transfer.Transfer(settings, "m_TextureSettings");
            transfer.Transfer(isReadable, "m_IsReadable");
            transfer.Align();
            uint32_t size = uint32_t(bytes.size());
            transfer.TransferTypelessDataHeader("image data", size);
            transfer.TransferTypelessData(size, bytes.data());
            transfer.Align();
            transfer.TransferStreamingInfo("m_StreamData", streamData);
        }
    };

    template<class T>
    dynamic_array<uint8_t> WriteStack(T& texture)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer, 0);
        texture.TransferStreamedWrite(transfer);
        return bytes;
    }

    template<class T>
    void ReadStack(T& texture, const dynamic_array<uint8_t>& bytes)
    {
        MemoryStreamReader reader(bytes.data(), bytes.size());
        StreamReadTransfer transfer(reader, 0);
        texture.TransferStreamedRead(transfer);
    }

    void SafeReadVolume(Texture3D& texture, StoredTexture3D& stored)
    {
        TypeTree tree;
        GenerateTypeTreeOf(stored, tree);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer write(writer, 0);
        TransferRoot(write, stored);
        MemoryStreamReader reader(bytes.data(), bytes.size());
        TypeTreeReadTransfer transfer(reader);
        transfer.Setup(tree.Root(), 0, int64_t(bytes.size()), 0);
        texture.TransferSafeRead(transfer);
    }
}

TEST_F(TextureArraysTest, BothKindsRoundTripTheirFieldsAndPixels)
{
    Texture2DArray* array = New<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 2, 3, kTexFormatRGBA32, true));
    array->SetName("layers");
    array->SetStoredColorSpace(1);
    array->GetSettingsForWrite().m_FilterMode = 0;
    for (uint64_t i = 0; i < array->GetDataSize(); ++i)
        array->GetData()[i] = uint8_t(i * 7);
    Texture2DArray* arrayBack = New<Texture2DArray>();
    ReadStack(*arrayBack, WriteStack(*array));
    EXPECT_STREQ(arrayBack->GetName(), "layers");
    EXPECT_EQ(arrayBack->GetDataDepth(), 3);
    EXPECT_EQ(arrayBack->CountMipmaps(), 3);
    EXPECT_EQ(arrayBack->GetStoredColorSpace(), 1);
    EXPECT_EQ(arrayBack->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(arrayBack->GetSliceSize(), array->GetSliceSize()) << "the stored data size over the depth";
    // Must hold before the memcmp, which reads the full size of the original from both buffers.
    ASSERT_EQ(arrayBack->GetDataSize(), array->GetDataSize());
    EXPECT_EQ(0, std::memcmp(arrayBack->GetData(), array->GetData(), size_t(array->GetDataSize())));

    Texture3D* volume = New<Texture3D>();
    // One byte a pixel: the three levels take 32 + 4 + 1 = 37 bytes, and the depth of 2 falls to 1
    // at the second.
    ASSERT_TRUE(volume->InitTexture(4, 4, 2, kTexFormatAlpha8, true));
    for (uint64_t i = 0; i < volume->GetDataSize(); ++i)
        volume->GetData()[i] = uint8_t(i);
    Texture3D* volumeBack = New<Texture3D>();
    ReadStack(*volumeBack, WriteStack(*volume));
    EXPECT_EQ(volumeBack->GetDataDepth(), 2);
    EXPECT_EQ(volumeBack->CountMipmaps(), 3);
    ASSERT_EQ(volumeBack->GetDataSize(), volume->GetDataSize());
    EXPECT_EQ(0, std::memcmp(volumeBack->GetData(), volume->GetData(), size_t(volume->GetDataSize())));
}

TEST_F(TextureArraysTest, StoredVolumesOfTheOldVersionAndDamagedOnesAreRead)
{
    StoredTexture3D old;
    // The full chain is 76 bytes, although the old layout stores just a flag; the reader has to
    // derive the three levels from the sides.
    old.bytes.assign(size_t(Texture3D::VolumeSize(4, 2, 2, kTexFormatRGBA32, 3)), 0x5A);
    old.dataSize = uint32_t(old.bytes.size());
    Texture3D* volume = New<Texture3D>();
    SafeReadVolume(*volume, old);
    EXPECT_EQ(volume->CountMipmaps(), 3) << "m_MipMap: the full chain of 4 x 2 x 2";
    ASSERT_NE(volume->GetData(), nullptr);
    EXPECT_TRUE(AllBytesAre(volume->GetData(), volume->GetDataSize(), 0x5A));

    struct Case
    {
        const char* what;
        void (*damage)(StoredTexture3D&);
        const char* problem;
    };
    // Each case breaks one thing in a volume that is otherwise readable. The short one has 72
    // bytes against the 76 its levels need. The mip count cases also switch to version 2, because
    // version 1 does not write m_MipCount.
    const Case cases[] = {
        {"byte count short of the levels", [](StoredTexture3D& s) { s.bytes.resize(s.bytes.size() - 4); }, "stored byte count does not match"},
        {"side past the limit", [](StoredTexture3D& s) { s.width = 4096; }, "width, height or depth out of range"},
        {"negative depth", [](StoredTexture3D& s) { s.depth = -2; }, "width, height or depth out of range"},
        {"invalid format", [](StoredTexture3D& s) { s.format = 0; }, "invalid texture format"},
        {"m_DataSize other than the bytes", [](StoredTexture3D& s) { s.dataSize += 4; }, "m_DataSize does not match the stored byte count"},
        {"mip count past the chain", [](StoredTexture3D& s) { s.version = 2, s.mipCount = 9; }, "invalid mip count"},
        // Summed level by level, this count would shift the sides past 31 bits and take 2^31 steps.
        {"mip count 2^31-1", [](StoredTexture3D& s) { s.version = 2, s.mipCount = 0x7FFFFFFF; }, "invalid mip count"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps one case's damage out of the next.
        StoredTexture3D stored = old;
        stored.mipCount = 3;
        c.damage(stored);
        Texture3D* damaged = New<Texture3D>();
        GfxLogCapture log;
        // The note is shared state, cleared before the read so that an earlier one cannot satisfy
        // the checks, and again afterwards so that none is left for later tests.
        ClearDamagedDataFile();
        SafeReadVolume(*damaged, stored);
        EXPECT_TRUE(log.Contains("has damaged data")) << log.Text();
        EXPECT_TRUE(log.Contains(c.problem)) << log.Text();
        // Noted as damage to the texture's file, which a start ends on.
        const std::string noted = GetDamagedDataFile().problem;
        EXPECT_TRUE(noted.starts_with("Texture 'stored volume' has damaged data (") && noted.find(c.problem) != std::string::npos) << noted;
        ClearDamagedDataFile();
        // A damaged volume ends up empty, with no pixels and a width of 0, and does not keep the
        // sizes that were read.
        EXPECT_EQ(damaged->GetData(), nullptr);
        EXPECT_EQ(damaged->GetDataWidth(), 0);
    }
}

namespace
{
    // Provides the class implementations that creating Texture2DArray and Texture3D objects by
    // type relies on; the device is left to the fixture.
    class TextureArraysTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ProvideTextureClassImplementations();
            ProvideTextureArrayClassImplementations();
        }
    };
}

VELTO_TEST_ENVIRONMENT(TextureArraysTestEnvironment);

TEST_F(TextureArraysTest, AnArrayWhoseStoredMipCountIsHugeIsRefusedAtOnce)
{
    // A written 4 x 2 x 3 array with only its m_MipCount (the word after width, height, depth and
    // format) changed.
    Texture2DArray* array = New<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 2, 3, kTexFormatRGBA32, true));
    dynamic_array<uint8_t> bytes = WriteStack(*array);
    // The values as they lie in the stream, 20 bytes in a row. The last one is the mip count: 4 x
    // 2, 2 x 1 and 1 x 1 make three levels.
    const int32_t fields[5] = {4, 2, 3, kTexFormatRGBA32, 3};
    size_t at = 0;
    // Moves byte by byte, as the position depends on what was written before. The condition keeps
    // the 20 compared bytes inside the buffer.
    for (; at + sizeof(fields) <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, fields, sizeof(fields)) == 0)
            break;
    // When nothing matched, the loop ends with at + 20 one past the size, so this stops the test
    // before the patch below writes out of bounds.
    ASSERT_LT(at + sizeof(fields), bytes.size());
    const int32_t huge = 0x7FFFFFFF;
    // Four fields of 4 bytes come before the mip count, hence 16.
    std::memcpy(bytes.data() + at + 16, &huge, sizeof(huge));
    Texture2DArray* back = New<Texture2DArray>();
    GfxLogCapture log;
    ReadStack(*back, bytes);
    EXPECT_TRUE(log.Contains("has damaged data (invalid mip count)")) << log.Text();
    EXPECT_EQ(back->GetData(), nullptr);
    EXPECT_EQ(back->GetDataWidth(), 0);
    // The sizes themselves take no loop of that length either, and shift no side past 31 bits.
    EXPECT_EQ(Texture3D::VolumeSize(4, 2, 2, kTexFormatRGBA32, 0x7FFFFFFF), Texture3D::VolumeSize(4, 2, 2, kTexFormatRGBA32, 3) + 4ull * (0x7FFFFFFF - 3));
    EXPECT_EQ(CalculateMipChainSize(16, 32, kTexFormatRGBA32, 0x7FFFFFFF), CalculateMipChainSize(16, 32, kTexFormatRGBA32, 6) + 4ull * (0x7FFFFFFF - 6));
}

TEST_F(TextureArraysTest, StreamedSlicesFillTheUploadCommandWithTheirByteCount)
{
    // The array's bytes are its chain times its slices, the volume's its levels, a crunched
    // texture's what the file holds.
    Texture2DArray* array = New<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(8, 4, 3, kTexFormatRGBA32, true));
    Texture3D* volume = New<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(4, 4, 4, kTexFormatRGBA32, true));
    Texture3D* flat = New<Texture3D>();
    ASSERT_TRUE(flat->InitTexture(4, 2, 2, kTexFormatRGBA32, false));
    struct Case
    {
        // The class both kinds derive from, so one loop can drive arrays and volumes alike.
        StackedTexture* texture;
        int width, height, depth;
        uint64_t bytes;
        bool mips;
    } cases[] = {
        {array, 8, 4, 3, 3u * 4u * (32 + 8 + 2 + 1), true},
        {volume, 4, 4, 4, 4u * (64 + 8 + 1), true},
        {flat, 4, 2, 2, 4u * 16, false},
    };
    for (const Case& c : cases)
    {
        c.texture->GetStreamData().path = "archive:/slices";
        c.texture->GetStreamData().offset = 64;
        // Equal to none of the expected counts of 516, 292 and 64, so a dataSize taken from this
        // field would fail the check.
        c.texture->GetStreamData().size = 7;
        AsyncUploadCommand command;
        c.texture->PrepareStreamedUpload(command);
        EXPECT_EQ(kTexFormatRGBA32, command.format);
        EXPECT_EQ("archive:/slices", command.path);
        EXPECT_EQ(64u, command.fileOffset);
        EXPECT_EQ(c.width, command.width);
        EXPECT_EQ(c.height, command.height);
        EXPECT_EQ(c.depth, command.depth);
        EXPECT_EQ(c.bytes, command.dataSize);
        EXPECT_EQ(c.mips, (command.flags & kAsyncUploadHasMips) != 0);
        // Filling the command is enough for the texture to count as uploaded; the test never runs
        // the command.
        EXPECT_TRUE(c.texture->IsUploaded());
    }
}
