// Streamed textures on a real headless ES context: pixels stored in a resource file reach the device
// texture through the asynchronous reads and the time-sliced upload steps, a texture whose file is
// missing or short prints its failure and stays empty, a texture destroyed with its upload pending
// leaves its freed id alone, and the ring buffer's positions follow its allocations and releases.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/DataDamage.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/AsyncUploadManager.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/CubemapArray.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureArrays.h"
#include "Runtime/Graphics/Texture/Tests/TextureGLESTestSupport.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class AsyncUploadGLESEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            InitializeShaderPropertyNames();
            ProvideTextureClassImplementations();
            ProvideTextureArrayClassImplementations();
        }
        void ResetAfterTest() override { ResetGfxDeviceServices(); }
    };

    std::string s_StreamConsole;

    bool StreamCaptureConsole(int, const char* format, va_list args)
    {
        char line[1024];
        vsnprintf(line, sizeof(line), format, args);
        s_StreamConsole += line;
        return true;
    }

    // The pixel pattern of a texture: every byte depends on the seed, the image and the offset.
    void StreamFillPattern(uint8_t* bytes, uint64_t size, uint8_t seed)
    {
        for (uint64_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(seed + i * 7 + (i >> 10));
    }
}

VELTO_TEST_ENVIRONMENT(AsyncUploadGLESEnvironment);

class AsyncUploadGLESTest : public TextureGLESFixture<Texture2D>
{
protected:
    void SetUp() override
    {
        TextureGLESFixture<Texture2D>::SetUp();
        if (device == nullptr)
            return;
        CreateFileSystem();
        CreateAsyncReadManager();
        CreateAsyncUploadManager();
        char pattern[] = "/tmp/velto-stream-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        s_StreamConsole.clear();
        SetLogPrintHook(&StreamCaptureConsole);
    }
    void TearDown() override
    {
        SetLogPrintHook(nullptr);
        TextureGLESFixture<Texture2D>::TearDown();
        DestroyAsyncUploadManager();
        DestroyAsyncReadManager();
        if (device != nullptr)
            DestroyFileSystem();
        if (!folder.empty())
            (void)system(("rm -rf '" + folder + "'").c_str());
    }

    // A non-readable texture whose pixels were moved into the resource file: the file gets its
    // bytes at the current end, the texture keeps only the reference, and reading it queues the
    // upload as the persistent manager's read does.
    template<class T>
    T* Streamed(const char* name, int size, bool mips, uint8_t seed, std::vector<uint8_t>& expected)
    {
        T* texture = CreateObjectOfType<T>();
        textures.push_back(texture);
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(size, size, kTexFormatRGBA32, mips ? Texture2D::kMipmapMask : 0u, 1, -1));
        texture->SetName(name);
        SharedTextureData* data = texture->GetImageData();
        const uint64_t bytes = data->GetDataSize();
        StreamFillPattern(data->GetData(), bytes, seed);
        expected.assign(data->GetData(), data->GetData() + bytes);
        texture->GetStreamData().path = ResourcePath().c_str();
        texture->GetStreamData().offset = file.size();
        texture->GetStreamData().size = uint32_t(bytes);
        file.insert(file.end(), data->GetData(), data->GetData() + bytes);
        texture->SetIsReadable(false);
        texture->ReleaseImageDataAndDeviceTextures();
        return texture;
    }

    // Layered textures keep their buffer; it is cleared once its bytes are in the resource file, so
    // that only the streamed bytes can reach the device.
    void StreamLayers(Texture& texture, uint8_t* data, uint64_t bytes, uint8_t seed, std::vector<uint8_t>& expected)
    {
        StreamFillPattern(data, bytes, seed);
        expected.assign(data, data + bytes);
        texture.GetStreamData().path = ResourcePath().c_str();
        texture.GetStreamData().offset = file.size();
        texture.GetStreamData().size = uint32_t(bytes);
        file.insert(file.end(), data, data + bytes);
        memset(data, 0, size_t(bytes));
    }

    std::string ResourcePath() const { return folder + "/sharedassets0.resS"; }

    void WriteResourceFile(size_t keep = size_t(-1))
    {
        FILE* out = fopen(ResourcePath().c_str(), "wb");
        ASSERT_NE(nullptr, out);
        fwrite(file.data(), 1, std::min(keep, file.size()), out);
        fclose(out);
    }

    // Frame steps until every queued upload has finished (or a generous limit is hit).
    void PumpUploads(int timeSliceMs = 2, int bufferSizeMB = 4)
    {
        AsyncUploadManager& manager = *GetAsyncUploadManager();
        for (int step = 0; step < 5000; ++step)
        {
            device->AsyncUploadProcess(timeSliceMs, bufferSizeMB, 0);
            if (manager.GetQueuedCount() == manager.GetCompletedCount() && manager.GetQueuedCount() != 0)
                return;
            if (manager.GetQueuedCount() == 0)
                return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ADD_FAILURE() << "the uploads did not finish";
    }

    // The top level of a 2D texture or of one cube face, as the device holds it.
    std::vector<uint8_t> TopLevel(const Texture& texture, int size, GLenum target = GL_TEXTURE_2D)
    {
        return ReadTextureThroughFramebuffer(Api(), NativeName(texture), size, size, -1, target);
    }

    std::string folder;
    std::vector<uint8_t> file;
};

TEST_F(AsyncUploadGLESTest, StreamedTexturesAndACubeMapEndWithTheirPixels)
{
    std::vector<uint8_t> a, b, c, cube;
    Texture2D* first = Streamed<Texture2D>("First", 256, true, 3, a);
    Texture2D* second = Streamed<Texture2D>("Second", 128, false, 90, b);
    Cubemap* sky = Streamed<Cubemap>("Sky", 32, true, 17, cube);
    Texture2D* waited = Streamed<Texture2D>("Waited", 64, true, 200, c);
    WriteResourceFile();
    for (Texture* texture : std::vector<Texture*>{first, second, sky, waited})
        texture->AfterReload();
    ASSERT_NE(nullptr, waited->GetUploadFence().command);

    // The last one is woken before any step ran: it waits for its own upload (and the ones before it).
    waited->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(AsyncUploadManager::IsUploadDone(waited->GetUploadFence().command, waited->GetUploadFence().version));
    EXPECT_EQ(std::vector<uint8_t>(c.begin(), c.begin() + 64 * 64 * 4), TopLevel(*waited, 64));

    PumpUploads();
    for (Texture2D* texture : std::vector<Texture2D*>{first, second, sky})
    {
        EXPECT_TRUE(AsyncUploadManager::IsUploadDone(texture->GetUploadFence().command, texture->GetUploadFence().version)) << texture->GetName();
        texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(nullptr, texture->GetImageData()) << "a non-readable streamed texture keeps no pixels";
    }
    EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + 256 * 256 * 4), TopLevel(*first, 256));
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 128 * 128 * 4), TopLevel(*second, 128));
    const size_t face = cube.size() / 6;
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(std::vector<uint8_t>(cube.begin() + f * face, cube.begin() + f * face + 32 * 32 * 4),
                  TopLevel(*sky, 32, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f)))
            << "face " << f;
    EXPECT_EQ(1, sky->GetSettings().m_WrapU) << "a streamed cube samples clamped";
    EXPECT_TRUE(s_StreamConsole.empty()) << s_StreamConsole;
}

TEST_F(AsyncUploadGLESTest, StreamedArraysVolumesAndCubeArraysEndWithEveryLayer)
{
    Texture2DArray* array = CreateObjectOfType<Texture2DArray>();
    Texture3D* volume = CreateObjectOfType<Texture3D>();
    CubemapArray* cubes = CubemapArray::Produce(kMemBaseObject, AwakeFromLoadMode(4));
    array->Reset();
    volume->Reset();
    ASSERT_TRUE(array->InitTexture(16, 16, 3, kTexFormatRGBA32, false));
    ASSERT_TRUE(volume->InitTexture(8, 8, 4, kTexFormatRGBA32, false));
    const bool cubeArrays = (GetGraphicsCaps().shaderCaps & kShaderCapsCubeArray) != 0;
    ASSERT_TRUE(cubes->Create(8, 8, 1, kTexFormatRGBA32, false));
    std::vector<uint8_t> arrayBytes, volumeBytes, cubeBytes;
    StreamLayers(*array, array->GetData(), array->GetDataSize(), 9, arrayBytes);
    StreamLayers(*volume, volume->GetData(), volume->GetDataSize(), 60, volumeBytes);
    StreamLayers(*cubes, cubes->GetPixelData(), cubes->GetDataSize(), 130, cubeBytes);
    WriteResourceFile();
    for (Texture* texture : std::vector<Texture*>{array, volume, cubes})
        texture->AfterReload();
    PumpUploads();
    for (Texture* texture : std::vector<Texture*>{array, volume, cubes})
        texture->AwakeAfterLoad(AwakeFromLoadMode(3));

    struct Layers
    {
        const char* what;
        Texture* texture;
        int size, count;
        const std::vector<uint8_t>& bytes;
    };
    const Layers cases[] = {{"2D array", array, 16, 3, arrayBytes}, {"volume", volume, 8, 4, volumeBytes}, {"cube array", cubes, 8, 6, cubeBytes}};
    for (const Layers& c : cases)
    {
        if (c.texture == cubes && !cubeArrays)
            continue;
        const size_t layer = size_t(c.size) * size_t(c.size) * 4;
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(std::vector<uint8_t>(c.bytes.begin() + i * layer, c.bytes.begin() + (i + 1) * layer),
                      ReadTextureThroughFramebuffer(Api(), NativeName(*c.texture), c.size, c.size, i))
                << c.what << " layer " << i;
    }
    for (Object* object : std::vector<Object*>{array, volume, cubes})
        DeleteEngineObject(object);
}

TEST_F(AsyncUploadGLESTest, AMissingOrShortResourceFilePrintsItsFailureAndLeavesTheTextureEmpty)
{
    struct Case
    {
        const char* what;
        bool writeFile;
        size_t keepBytes;  // of the file, when it is written
    };
    const Case cases[] = {
        {"missing file", false, 0},
        {"file shorter than the first texture's bytes", true, 1000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        file.clear();
        s_StreamConsole.clear();
        ClearDamagedDataFile();
        std::vector<uint8_t> pixels;
        Texture2D* texture = Streamed<Texture2D>("Broken", 64, false, 5, pixels);
        if (c.writeFile)
            WriteResourceFile(c.keepBytes);
        else
            unlink(ResourcePath().c_str());
        texture->AfterReload();
        PumpUploads();
        texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_NE(std::string::npos, s_StreamConsole.find("async texture load: failed to load Broken from " + ResourcePath() + "\n"))
            << s_StreamConsole;
        EXPECT_EQ(nullptr, device->GetNativeTexturePointer(texture->GetTextureID())) << "nothing reached the device";
        EXPECT_EQ(nullptr, texture->GetImageData());
        // The resource file is noted as damaged: a start that needs the texture ends on it.
        const DamagedDataFile damage = GetDamagedDataFile();
        EXPECT_EQ(ResourcePath(), damage.path);
        EXPECT_EQ("The image data of texture 'Broken' did not read", damage.problem);
    }
    ClearDamagedDataFile();
}

TEST_F(AsyncUploadGLESTest, DestroyingATextureWithItsUploadPendingLeavesItsFreedIdAlone)
{
    // Destroyed before its read was issued, and while its read is in flight.
    for (int stepsBeforeDestroy : {0, 1})
    {
        SCOPED_TRACE(stepsBeforeDestroy);
        file.clear();
        std::vector<uint8_t> gone, kept;
        Texture2D* doomed = Streamed<Texture2D>("Doomed", 512, true, 11, gone);
        Texture2D* survivor = Streamed<Texture2D>("Survivor", 64, false, 77, kept);
        WriteResourceFile();
        doomed->AfterReload();
        survivor->AfterReload();
        for (int i = 0; i < stepsBeforeDestroy; ++i)
            device->AsyncUploadProcess(2, 4, 0);
        const TextureID freed = doomed->GetTextureID();
        textures.erase(std::find(textures.begin(), textures.end(), doomed));
        DeleteEngineObject(doomed);
        PumpUploads();
        EXPECT_EQ(nullptr, device->GetNativeTexturePointer(freed)) << "the cancelled upload made no device texture";
        survivor->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(kept, TopLevel(*survivor, 64));
    }
}

TEST_F(AsyncUploadGLESTest, ATextureLargerThanTheBufferGrowsItAndTheIdleBufferIsFreed)
{
    std::vector<uint8_t> pixels;
    Texture2D* big = Streamed<Texture2D>("Big", 1024, false, 42, pixels);  // 4 MB and one spare pixel
    WriteResourceFile();
    big->AfterReload();
    AsyncUploadManager& manager = *GetAsyncUploadManager();
    device->AsyncUploadProcess(2, 1, 0);
    EXPECT_EQ(1u << 20, manager.GetBufferSize()) << "the quality level's megabyte first";
    EXPECT_EQ(4u * 1024 * 1024 + 4, manager.GetRequestedSize()) << "the request that did not fit";
    device->AsyncUploadProcess(2, 1, 0);
    EXPECT_EQ(4u * 1024 * 1024 + 4, manager.GetBufferSize()) << "grown while no read was in flight";
    EXPECT_EQ(1u, manager.GetIssuedCount());
    PumpUploads(2, 1);
    big->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(pixels, TopLevel(*big, 1024));

    // The step that finished the last command found nothing waiting: the buffer went.
    EXPECT_EQ(0u, manager.GetBufferSize());
    EXPECT_EQ(0u, manager.GetQueuedCount());
    EXPECT_EQ(0u, manager.GetIssuedCount());
    EXPECT_EQ(0u, manager.GetCompletedCount());
}

TEST(AsyncUploadRingBufferTest, AllocationsWrapAndReleasesFollowThemInOrder)
{
    // Capacity 64. Each step allocates (n > 0) or releases (n < 0) and shows where the result lies
    // (-1: refused) and the positions after it.
    struct Step
    {
        int n;
        int at;
        uint32_t read, write;
    };
    const Step steps[] = {
        {40, 0, 0, 40},    // from the start
        {30, -1, 0, 40},   // neither the 24-byte tail nor the front (the reader is at 0) holds it
        {20, 40, 0, 60},   // the tail
        {-40, 0, 40, 60},  // the first allocation leaves
        {30, 0, 40, 30},   // the tail is too short: wraps to the front, before the reader
        {10, -1, 40, 30},  // behind the reader only 9 bytes are free (one stays between)
        {-20, 0, 60, 30},  // the tail's allocation leaves; the reader sits at the end mark
        {-30, 0, 30, 30},  // the reader wraps and takes the front's allocation
        {34, 30, 30, 64},  // exactly the tail
    };
    AsyncUploadRingBuffer buffer(50);
    ASSERT_EQ(64u, buffer.GetCapacity()) << "a power of two";
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.n);
        if (step.n > 0)
        {
            uint8_t* p = buffer.Allocate(uint32_t(step.n));
            EXPECT_EQ(step.at, p == nullptr ? -1 : int(p - buffer.GetStorage()));
        }
        else
            buffer.Release(uint32_t(-step.n));
        EXPECT_EQ(step.read, buffer.GetReadPosition());
        EXPECT_EQ(step.write, buffer.GetWritePosition());
    }
}
