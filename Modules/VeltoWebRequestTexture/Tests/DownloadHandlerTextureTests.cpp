/*
 * Tests the texture download handler without a graphics device or a real image decoder. Two
 * doubles take the place of the texture hooks in the web-request services and record in one shared
 * struct what they were given and on which thread they ran. The first test sends a whole request
 * for a temporary file and pumps the main-thread callbacks by hand until it ends; the second feeds
 * the handler directly, piece by piece. Both also end the handler's life and delete the texture
 * themselves, as the handler only looks it up by id.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

#include "Modules/VeltoWebRequest/Public/VeltoWebRequest.h"
#include "Modules/VeltoWebRequest/Public/WebRequestServices.h"
#include "Modules/VeltoWebRequest/WebRequestLayer.h"
#include "Modules/VeltoWebRequestTexture/DownloadHandlerTexture.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Jobs/Jobs.h"
#include "Testing/Harness/EngineTestEnvironment.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    // The object model with the texture classes: the handler finds its texture by instance id.
    class TextureClassesEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        // The doubles create real Texture2D objects, so the class needs its implementation before
        // the engine classes are set up.
        void BeforeEngineClasses() override { ProvideTextureClassImplementations(); }
    };
    VELTO_TEST_ENVIRONMENT(TextureClassesEnvironment);

    class TextureEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            // Another environment may have made the file system already. It is shared, so TearDown
            // leaves it alone.
            if (GetFileSystem() == nullptr)
                CreateFileSystem();
            CreateJobSystem();
            InstallWebRequestLayer();
            VeltoWebRequestModuleInitialize();
        }
        void TearDown() override
        {
            // Reverse order of SetUp: the clean-up waits for the steps of requests in flight,
            // which need the job system's workers to still exist.
            VeltoWebRequestModuleCleanup();
            DestroyJobSystem();
        }
    };
    VELTO_TEST_ENVIRONMENT(TextureEnvironment);

    // What the doubles saw. The worker writes while the test thread polls, hence the atomics; the
    // plain string is read only after the steps have ended.
    struct TextureDoubles
    {
        std::thread::id mainThread;
        std::atomic<int> creates{0};
        std::atomic<int> finishes{0};
        std::atomic<bool> createdOffMain{false};
        std::atomic<bool> finishedOnMain{false};
        std::atomic<bool> nonReadable{false};
        std::string bytes;
        std::atomic<Texture2D*> texture{nullptr};
    };
    TextureDoubles g_Doubles;

    Texture2D* CreateDouble(const uint8_t* bytes, size_t length, bool markNonReadable)
    {
        g_Doubles.creates.fetch_add(1);
        g_Doubles.createdOffMain = std::this_thread::get_id() != g_Doubles.mainThread;
        g_Doubles.nonReadable = markNonReadable;
        // Copied, because the bytes belong to the handler's buffer and the test compares them
        // later.
        g_Doubles.bytes.assign(reinterpret_cast<const char*>(bytes), length);
        // A real texture, undecoded, flagged to stay loaded as the real decoding leaves it.
        Texture2D* texture = CreateObjectOfType<Texture2D>();
        texture->SetHideFlags(DownloadHandlerTexture::kKeepLoadedHideFlag);
        g_Doubles.texture = texture;
        return texture;
    }

    void FinishDouble(Texture2D* texture)
    {
        EXPECT_EQ(g_Doubles.texture.load(), texture);
        g_Doubles.finishes.fetch_add(1);
        g_Doubles.finishedOnMain = std::this_thread::get_id() == g_Doubles.mainThread;
    }

    // The doubles cleared, this thread the main one; the services that call them.
    WebRequestServices FreshDoubles()
    {
        g_Doubles.mainThread = std::this_thread::get_id();
        g_Doubles.creates = 0;
        g_Doubles.finishes = 0;
        g_Doubles.createdOffMain = g_Doubles.finishedOnMain = g_Doubles.nonReadable = false;
        g_Doubles.bytes.clear();
        g_Doubles.texture = nullptr;
        // Starts from the installed services, so every hook other than the two texture ones keeps
        // its present value.
        WebRequestServices services = GetWebRequestServices();
        services.createTextureFromImage = &CreateDouble;
        services.finishTextureUpload = &FinishDouble;
        return services;
    }
}

TEST(DownloadHandlerTexture, DecodesOnAWorkerAndFinishesOnTheMainThread)
{
    ScopedServices<WebRequestServices, GetWebRequestServices, InstallWebRequestServices> scope(FreshDoubles());

    char folder[] = "/tmp/velto-texture-XXXXXX";
    // mkdtemp writes the chosen name into the array itself, so the same array names the directory
    // for rmdir at the end.
    const std::string path = std::string(mkdtemp(folder)) + "/image.png";
    const std::string image = "\x89PNG not really an image";
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(image.data(), 1, image.size(), file);
    fclose(file);

    // Not readable, so the create hook must be told true for its non-readable argument.
    DownloadHandlerTexture* handler = VELTO_NEW(DownloadHandlerTexture, kMemWebRequest, false);
    VeltoWebRequest* request = VeltoWebRequest::Create();
    ASSERT_EQ(0u, request->SetUrl(("file://" + path).c_str()));
    ASSERT_EQ(0u, request->SetDownloadHandler(handler));
    ASSERT_EQ(0u, request->Send());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Done alone is not enough: a step may still be running on a worker and touching the handler.
    // The deadline turns a hang into a failed assertion below.
    while (!(request->IsDone() && !request->AreStepsRunning()) && std::chrono::steady_clock::now() < deadline)
    {
        // The texture is not there before the main thread completed the handler.
        if (g_Doubles.finishes.load() == 0)
        {
            EXPECT_EQ(nullptr, handler->GetTexture());
        }
        // No player loop runs here. Unless the queue is pumped, the handler's main-thread
        // completion would not happen and the request would not finish.
        GetBackgroundWorker()->RunMainThreadCallbacks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(request->IsDone());
    EXPECT_EQ(0u, request->GetResultCode());
    EXPECT_EQ(1, g_Doubles.creates.load());
    EXPECT_TRUE(g_Doubles.createdOffMain.load());
    EXPECT_TRUE(g_Doubles.nonReadable.load());
    EXPECT_EQ(image, g_Doubles.bytes);
    EXPECT_EQ(1, g_Doubles.finishes.load());
    EXPECT_TRUE(g_Doubles.finishedOnMain.load());
    Texture2D* texture = g_Doubles.texture.load();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, handler->GetTexture());
    // The request gives up its reference first, so that the release on the other thread is the one
    // that destroys the handler.
    request->Release();
    // The handler goes on another thread before script read the texture: the texture stops being
    // kept loaded, on the main thread (where the collection reads the flag).
    std::thread([handler] { handler->Release(); }).join();
    // Off the main thread the destructor only queues the clearing, so the flag is still set after
    // the join and goes when the callbacks run.
    EXPECT_EQ(DownloadHandlerTexture::kKeepLoadedHideFlag, texture->GetHideFlags());
    GetBackgroundWorker()->RunMainThreadCallbacks();
    EXPECT_EQ(0, texture->GetHideFlags());
    DeleteEngineObject(texture);
    remove(path.c_str());
    rmdir(folder);
}

TEST(DownloadHandlerTexture, AnImageThatArrivedInPiecesDecodesFromAllItsBytesInOrder)
{
    ScopedServices<WebRequestServices, GetWebRequestServices, InstallWebRequestServices> scope(FreshDoubles());

    // Without a length each piece past the first grows the buffer, so the bytes lie in several blocks.
    std::string image = "\x89PNG";
    // The changing numbers make the pieces differ, so a lost or swapped piece shows in the
    // comparison. Just over 5000 bytes in steps of 777 gives seven pieces, the last one short.
    for (int i = 0; image.size() < 5000; ++i)
        image += std::to_string(i * 7919) + ",";
    DownloadHandlerTexture* handler = VELTO_NEW(DownloadHandlerTexture, kMemWebRequest, true);
    for (size_t at = 0; at < image.size(); at += 777)
    {
        const uint32_t count = uint32_t(std::min<size_t>(777, image.size() - at));
        ASSERT_EQ(count, handler->ReceiveData(image.data() + at, count));
    }
    handler->ProcessReceivedData();
    EXPECT_EQ(1, g_Doubles.creates.load());
    EXPECT_EQ(image, g_Doubles.bytes);
    EXPECT_FALSE(g_Doubles.nonReadable.load());
    // Marks the handler done; until then GetTexture answers null even though the texture exists.
    handler->CompleteContent();
    Texture2D* texture = g_Doubles.texture.load();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, handler->GetTexture());
    handler->Release();
    GetBackgroundWorker()->RunMainThreadCallbacks();
    DeleteEngineObject(texture);
}
