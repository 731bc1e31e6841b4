// The WWW facade and the texture download handler in the player started as main starts it, against
// the loopback server: error texts, response headers, waiting for local files, the header
// constructor's request, and the texture handler's cached and re-decoded textures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/VeltoWebRequestModule/WWWApi.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestApi.h"
#include "Modules/VeltoWebRequest/Public/VeltoWebRequest.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Testing/HttpServer/HttpServer.h"

namespace
{
    namespace net = VeltoEngine::Networking;
    using VeltoEngine::WWW;

    // A 2 x 1 RGB PNG.
    const std::string kPng(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x02\x00\x00\x00\x7b\x40\xe8\xdd\x00"
        "\x00\x00\x0f\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xc0\xf0\x9f\x01\x00\x07\xff\x01\xff\x01\x7f\x89\xa7\x00\x00\x00\x00\x49\x45\x4e\x44"
        "\xae\x42\x60\x82",
        72);

    // The text passes as a C string, so it would end at an embedded zero byte; the tests give it
    // only URLs, header names and short plain texts.
    managed::String* WwwString(const std::string& text) { return managed::StringNew(text.c_str()); }

    // Null becomes the marker "<null>", so an expectation of "" accepts an empty string but not a
    // null one. The error and text checks below depend on that difference.
    std::string WwwText(managed::String* string)
    {
        if (string == nullptr)
            return "<null>";
        char* text = managed::StringToUtf8(string);
        std::string result(text);
        // The UTF-8 buffer belongs to the caller, so it is copied into the result first and then
        // given back.
        managed::FreeText(text);
        return result;
    }

    // The length comes from the array and not from a terminator, so zero bytes survive. Comparing
    // a download with kPng needs this, because the PNG holds many of them. Null gives "<null>", as
    // in WwwText.
    std::string WwwBytes(managed::Array* array)
    {
        return array != nullptr ? std::string(static_cast<const char*>(managed::ArrayElementAddress(array, 1, 0)), managed::ArrayGetLength(array)) : "<null>";
    }

    // A name that is not in the dictionary reads as "<null>". The key is a newly made string on
    // each call, so a hit shows that keys are compared by their text and not by identity.
    std::string Header(managed::KeyedStoreObject* headers, const char* name)
    {
        return WwwText(static_cast<managed::String*>(managed::DictionaryGetRefOrNull(headers, WwwString(name))));
    }

    // className stays empty when nothing was raised, so comparing it with an expected name also
    // fails if the body returned normally.
    struct WwwRaised
    {
        bool raised = false;
        std::string className;
    };
    // Runs the body and turns a managed exception into a plain value that an expectation can
    // compare. Only managed::Raised is caught; another C++ exception goes on to the test
    // framework.
    template<class Body>
    WwwRaised WwwCatch(Body body)
    {
        WwwRaised result;
        try
        {
            body();
        }
        catch (const managed::Raised& raised)
        {
            managed::Class* klass = managed::ObjectGetClass(raised.GetException());
            result.raised = true;
            // Namespace and name are joined with a dot, for example
            // "System.NullReferenceException".
            result.className = std::string(managed::ClassGetNamespace(klass)) + "." + managed::ClassGetName(klass);
        }
        return result;
    }

    // The log's messages while it lives.
    class LogCapture
    {
    public:
        LogCapture()
        {
            // The text is static because the registered callback is a plain function without an
            // object. A second capture opened while one lives would clear the first one's text, so
            // captures must follow each other and not overlap.
            s_Log.clear();
            GetGlobalCallbacks().onLogEntry.Register(&OnLogEntry);
        }
        ~LogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&OnLogEntry); }
        static size_t Count(const std::string& part)
        {
            size_t count = 0;
            // The search resumes one character after each hit, so overlapping occurrences count
            // too: "aa" is found twice in "aaa".
            for (size_t at = s_Log.find(part); at != std::string::npos; at = s_Log.find(part, at + 1))
                ++count;
            return count;
        }

    private:
        // The line break keeps neighbouring entries apart, so a searched text without one cannot
        // match across the end of one message and the start of the next.
        static void OnLogEntry(const LogEntry& entry, LogType, bool) { s_Log += std::string(entry.message) + "\n"; }
        static inline std::string s_Log;
    };

    // One player for this file's tests and every repetition of them.
    WiredPlayer* s_WWWCallPlayer = nullptr;
    ::testing::Environment* const s_WWWCallPlayerEnvironment = ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_BUNDLE, s_WWWCallPlayer));

    // Each test gets a new fixture and so its own server with the same routes and no echoes from
    // earlier tests. The wired player, by contrast, is shared by all of them.
    class WWWCallTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A failure here is fatal in SetUp, so the test body does not run against a server
            // that is not listening.
            ASSERT_TRUE(server.Start());
            HttpRoute text;
            text.body = "hello";
            text.headers.push_back({"Content-Type", "text/plain"});
            text.headers.push_back({"X-Test", "yes"});
            server.SetRoute("/text", text);
            // A status without a body just below the error range: 304 has to give a null error and
            // an empty text.
            HttpRoute notModified;
            notModified.status = 304;
            server.SetRoute("/not-modified", notModified);
            HttpRoute missing;
            missing.status = 404;
            missing.body = "none";
            server.SetRoute("/missing", missing);
            HttpRoute image;
            image.body = kPng;
            image.headers.push_back({"Content-Type", "image/png"});
            server.SetRoute("/image.png", image);
            // Keeps a request unfinished for as long as a test wants to look at it. Requests to
            // this route are disposed while running and not passed to Finish, which would wait out
            // its deadline and fail.
            HttpRoute stall;
            stall.kind = HttpRoute::kStall;
            server.SetRoute("/stall", stall);
            // The server records what it received here; a test reads the records back with
            // Echoes(), in the order of the requests.
            HttpRoute echo;
            echo.kind = HttpRoute::kEcho;
            server.SetRoute("/echo", echo);
        }

        // Runs the main thread's callbacks until the request and its steps are done.
        static void Finish(net::VeltoWebRequest* request)
        {
            // Two types share this name: the managed object in the networking namespace and the
            // global native request that its m_Ptr points to. The leading :: selects the native
            // one.
            auto* native = static_cast<::VeltoWebRequest*>(request->m_Ptr);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // Being done is not enough: the request's steps may still be running then, so the loop
            // waits for both. The deadline keeps a hanging request from blocking the whole run.
            while (!(native->IsDone() && !native->AreStepsRunning()) && std::chrono::steady_clock::now() < deadline)
            {
                // The test occupies the main thread, so nothing else would run the callbacks
                // queued for it while the loop waits. The short sleep leaves time to the threads
                // that do the transfer.
                GetBackgroundWorker()->RunMainThreadCallbacks();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // A fatal failure in a helper returns only from the helper; the calling test is marked
            // as failed but goes on.
            ASSERT_TRUE(native->IsDone());
        }
        static void Finish(WWW* www) { Finish(www->request); }

        // How many log entries one managed error log makes (the log may echo an entry).
        static size_t EntriesPerError()
        {
            // The number is measured and not taken as one. If the log echoed each entry, this
            // would return 2, and a test that provokes four errors would expect 8 entries.
            LogCapture log;
            VeltoEngine::Debug_LogError(WwwString("WWWCallTest marker"));
            return LogCapture::Count("WWWCallTest marker");
        }

        HttpServer server;
    };
}

TEST_F(WWWCallTest, ErrorIsNullUntilDoneAndBelow400AndNamesTheHttpError)
{
    WWW* running = VeltoEngine::WWW_New(WwwString(server.Url("/stall")));
    EXPECT_FALSE(VeltoEngine::WWW_get_isDone(running));
    EXPECT_TRUE(VeltoEngine::WWW_get_keepWaiting(running));
    // A coroutine yielding it waits: the yield instruction reaches the override.
    EXPECT_TRUE(VeltoEngine::CustomYieldInstruction_MoveNext(running));
    EXPECT_EQ("<null>", WwwText(VeltoEngine::WWW_get_error(running)));
    // The request is dropped while the server still holds its answer back, so there is no Finish
    // before this.
    VeltoEngine::WWW_Dispose(running);

    struct Case
    {
        const char* path;
        int64_t code;
        // "<null>" stands for a null error string, as WwwText renders it.
        const char* error;
        const char* text;  // an HTTP error keeps its body
    };
    // The cases lie on both sides of 400. 304 is done and has no error although it is not a
    // success code, while 404 gives an error made of the code and its reason phrase, "404 Not
    // Found".
    const Case cases[] = {
        {"/text", 200, "<null>", "hello"},
        {"/not-modified", 304, "<null>", ""},
        {"/missing", 404, "404 Not Found", "none"},
    };
    for (const Case& c : cases)
    {
        WWW* www = VeltoEngine::WWW_New(WwwString(server.Url(c.path)));
        Finish(www);
        EXPECT_EQ(c.code, net::VeltoWebRequest_get_responseCode(www->request)) << c.path;
        EXPECT_TRUE(VeltoEngine::WWW_get_isDone(www)) << c.path;
        EXPECT_FALSE(VeltoEngine::WWW_get_keepWaiting(www)) << c.path;
        EXPECT_FALSE(VeltoEngine::CustomYieldInstruction_MoveNext(www)) << c.path;
        EXPECT_EQ(c.error, WwwText(VeltoEngine::WWW_get_error(www))) << c.path;
        EXPECT_EQ(c.text, WwwText(VeltoEngine::WWW_get_text(www))) << c.path;
        EXPECT_EQ(c.text, WwwBytes(VeltoEngine::WWW_get_bytes(www))) << c.path;
        VeltoEngine::WWW_Dispose(www);
    }

    // A network error gives the request's error text, no text, no bytes and no texture.
    LogCapture log;
    // Nothing is expected to listen on port 1 of the loopback address, so the connection itself
    // fails. That gives a network error and no HTTP status.
    WWW* refused = VeltoEngine::WWW_New(WwwString("http://127.0.0.1:1/refused"));
    Finish(refused);
    ASSERT_TRUE(net::VeltoWebRequest_get_isNetworkError(refused->request));
    // The facade hands on the request's own text. The next line rules out that the two agree only
    // because both are null.
    EXPECT_EQ(WwwText(net::VeltoWebRequest_get_error(refused->request)), WwwText(VeltoEngine::WWW_get_error(refused)));
    EXPECT_NE("<null>", WwwText(VeltoEngine::WWW_get_error(refused)));
    // Text and bytes are empty but not null, since null would read "<null>" here. The texture
    // getter below does return null.
    EXPECT_EQ("", WwwText(VeltoEngine::WWW_get_text(refused)));
    EXPECT_EQ("", WwwBytes(VeltoEngine::WWW_get_bytes(refused)));
    EXPECT_EQ(nullptr, VeltoEngine::WWW_get_texture(refused));
    VeltoEngine::Texture2D* target = VeltoEngine::Texture2D_New(4, 4);
    VeltoEngine::WWW_LoadImageIntoTexture(refused, target);
    // At least one entry is asked for and not exactly one, because the log may echo it. The width
    // of 4 below shows that the target kept its own size.
    EXPECT_LE(1u, LogCapture::Count(VeltoEngine::kWWWNetworkErrorImageMessage));
    EXPECT_EQ(4, VeltoEngine::Texture_get_width(target));
    VeltoEngine::WWW_Dispose(refused);
}

TEST_F(WWWCallTest, ReasonPhrasesCoverTheHttpTablesOnly)
{
    // The cases test the ends of the tables: 206, 307, 417 and 505 have a phrase, while 207, 308,
    // 418 and 506 right after them have none. 306 does have one, "Unused". Codes outside the
    // tables, including 0 and a negative one, must give an empty string; a null would read
    // "<null>" and fail.
    const std::pair<int64_t, const char*> cases[] = {
        {200, "OK"},           {206, "Partial Content"},     {207, ""},
        {300, "Multiple Choices"}, {304, "Not Modified"},    {306, "Unused"},
        {307, "Temporary Redirect"}, {308, ""},              {400, "Bad Request"},
        {404, "Not Found"},    {417, "Expectation Failed"},  {418, ""},
        {499, ""},             {500, "Internal Server Error"}, {505, "HTTP Version Not Supported"},
        {506, ""},             {600, ""},                    {199, ""},
        {0, ""},               {-300, ""},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(name, WwwText(VeltoEngine::WWW_GetStatusCodeName(code))) << code;
}

TEST_F(WWWCallTest, ResponseHeadersAreNewAndEmptyUntilDoneThenKeptWithTheStatus)
{
    WWW* running = VeltoEngine::WWW_New(WwwString(server.Url("/stall")));
    managed::KeyedStoreObject* first = VeltoEngine::WWW_get_responseHeaders(running);
    managed::KeyedStoreObject* second = VeltoEngine::WWW_get_responseHeaders(running);
    ASSERT_NE(nullptr, first);
    // Each early call makes its own dictionary and leaves the cache null. If an empty one were
    // kept, the real headers would never show once the request is done.
    EXPECT_NE(first, second);
    EXPECT_EQ(0, first->m_Count);
    EXPECT_EQ(0, second->m_Count);
    EXPECT_EQ(nullptr, running->responseHeadersCache);
    VeltoEngine::WWW_Dispose(running);

    // The expected value is the whole status line, with protocol version, code and reason phrase,
    // stored among the headers under a key of its own.
    const std::pair<const char*, const char*> cases[] = {{"/text", "HTTP/1.1 200 OK"}, {"/missing", "HTTP/1.1 404 Not Found"}};
    for (const auto& [path, status] : cases)
    {
        WWW* www = VeltoEngine::WWW_New(WwwString(server.Url(path)));
        Finish(www);
        managed::KeyedStoreObject* headers = VeltoEngine::WWW_get_responseHeaders(www);
        ASSERT_NE(nullptr, headers) << path;
        EXPECT_EQ(status, Header(headers, VeltoEngine::kWWWStatusHeader)) << path;
        // The same entry is found under a lower-case key. With "content-length" and "CONTENT-TYPE"
        // below, this shows that the lookup ignores case.
        EXPECT_EQ(status, Header(headers, "status")) << path;
        // The body lengths: "hello" has 5 bytes and "none" has 4. The routes do not set this
        // header themselves.
        const std::string length = std::to_string(std::string(path) == "/text" ? 5 : 4);
        EXPECT_EQ(length, Header(headers, "content-length")) << path;
        if (std::string(path) == "/text")
        {
            EXPECT_EQ("yes", Header(headers, "X-Test"));
            EXPECT_EQ("text/plain", Header(headers, "CONTENT-TYPE"));
        }
        // Once done, the dictionary is built once and kept, so later calls return the same object,
        // unlike the calls on the running request above.
        EXPECT_EQ(headers, VeltoEngine::WWW_get_responseHeaders(www)) << path;
        EXPECT_EQ(headers, VeltoEngine::WWW_get_responseHeaders(www)) << path;
        VeltoEngine::WWW_Dispose(www);
    }
}

TEST_F(WWWCallTest, ARunningRemoteAnswerLogsAndIsEmptyWhileALocalFileIsWaitedFor)
{
    // Measured before this test opens its own capture, because the measurement uses a LogCapture
    // too and would clear the shared text.
    const size_t perError = EntriesPerError();
    // With zero entries per error, the equalities below would also hold if nothing were logged.
    ASSERT_LE(1u, perError);
    WWW* running = VeltoEngine::WWW_New(WwwString(server.Url("/stall")));
    {
        LogCapture log;
        EXPECT_EQ("", WwwText(VeltoEngine::WWW_get_text(running)));
        EXPECT_EQ(perError, LogCapture::Count(VeltoEngine::kWWWNotDoneMessage));
        EXPECT_EQ("", WwwBytes(VeltoEngine::WWW_get_bytes(running)));
        // A running request gives a small texture of width 2, not null as after a network error.
        VeltoEngine::Texture2D* empty = VeltoEngine::WWW_get_texture(running);
        ASSERT_NE(nullptr, empty);
        EXPECT_EQ(2, VeltoEngine::Texture_get_width(empty));
        VeltoEngine::Texture2D* target = VeltoEngine::Texture2D_New(4, 4);
        VeltoEngine::WWW_LoadImageIntoTexture(running, target);
        EXPECT_EQ(4, VeltoEngine::Texture_get_width(target));
        // Text, bytes, texture and LoadImageIntoTexture were each called once, and each logged one
        // error. With one entry per error the count is 4.
        EXPECT_EQ(4 * perError, LogCapture::Count(VeltoEngine::kWWWNotDoneMessage));
        // Still not done, so the reads above returned at once and did not wait for the answer.
        EXPECT_FALSE(VeltoEngine::WWW_get_isDone(running));
    }
    VeltoEngine::WWW_Dispose(running);

    // A local file: every read waits in place, without the main thread's callbacks.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("www-local-" + std::to_string(::getpid()) + ".txt");
    {
        // The inner block closes the stream, so the content is on disk before the first request
        // reads it.
        std::ofstream file(path, std::ios::binary);
        file << "local content";
    }
    for (const char* scheme : {"file://", "FILE://"})
    {
        LogCapture log;
        WWW* local = VeltoEngine::WWW_New(WwwString(scheme + path.string()));
        // This read comes before any Finish, so the getter itself has to wait for the file. The
        // missing log message below confirms that it did not take the path of a running remote
        // request.
        EXPECT_EQ("local content", WwwText(VeltoEngine::WWW_get_text(local))) << scheme;
        EXPECT_TRUE(VeltoEngine::WWW_get_isDone(local)) << scheme;
        EXPECT_EQ("local content", WwwBytes(VeltoEngine::WWW_get_bytes(local))) << scheme;
        EXPECT_EQ(0u, LogCapture::Count(VeltoEngine::kWWWNotDoneMessage)) << scheme;
        // Reading did not need the main thread's callbacks, but remaining steps may; they are run
        // to their end before the object is disposed.
        Finish(local);
        VeltoEngine::WWW_Dispose(local);
    }
    std::filesystem::remove(path);
}

TEST_F(WWWCallTest, TheHeaderConstructorSendsItsHeadersWithAUrlEncodedUploadHandler)
{
    // The dictionary type is put together at run time: the generic definition with two parameters,
    // hence the "`2" in its name, is inflated with String for both the key and the value.
    managed::Class* string = managed::GetCoreClass("System", "String");
    managed::Class* const arguments[] = {string, string};
    managed::Class* dictionaryClass = managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "Dictionary`2"), arguments, 2);
    managed::KeyedStoreObject* headers = managed::DictionaryNew(dictionaryClass, 0, nullptr);
    managed::DictionaryAddRef(headers, WwwString("X-One"), WwwString("1"));
    managed::DictionaryAddRef(headers, WwwString("X-Two"), WwwString("two"));

    WWW* get = VeltoEngine::WWW_NewHeaders(WwwString(server.Url("/echo")), nullptr, headers);
    // The upload handler exists even though the body is null. The GET record below accordingly
    // carries the form content type while its body size is 0.
    ASSERT_NE(nullptr, net::VeltoWebRequest_get_uploadHandler(get->request));
    // Each request is finished before the next is sent, so the echo records arrive in the order
    // get, post, posted. The indices below rely on that.
    Finish(get);
    managed::Array* body = managed::ArrayNew(managed::GetCoreClass("System", "Byte"), 3);
    memcpy(managed::ArrayElementAddress(body, 1, 0), "a=b", 3);
    WWW* post = VeltoEngine::WWW_NewHeaders(WwwString(server.Url("/echo")), body, headers);
    Finish(post);

    // Null headers: a null-reference error before anything is sent.
    EXPECT_EQ("System.NullReferenceException", WwwCatch([&] { (void)VeltoEngine::WWW_NewHeaders(WwwString(server.Url("/echo")), nullptr, nullptr); }).className);

    // A form: a POST of its body with its content type.
    VeltoEngine::WWWForm* form = VeltoEngine::WWWForm_New();
    VeltoEngine::WWWForm_AddField(form, WwwString("k"), WwwString("v"));
    WWW* posted = VeltoEngine::WWW_NewForm(WwwString(server.Url("/echo")), form);
    Finish(posted);

    const std::vector<EchoRecord> echoes = server.Echoes();
    // Exactly three records: the call with null headers raised its exception without reaching the
    // server, or there would be a fourth.
    ASSERT_EQ(3u, echoes.size());
    EXPECT_EQ("GET", echoes[0].method);
    EXPECT_EQ(0u, echoes[0].bodySize);
    EXPECT_EQ("POST", echoes[1].method);
    // The record keeps a size and a digest of the body, so the expected bytes are hashed for the
    // comparison.
    EXPECT_EQ(Sha256Hex("a=b", 3), echoes[1].bodyDigest);
    // Only the first two records come from the header constructor; the third is the form's and
    // carries neither X-One nor X-Two.
    for (int i : {0, 1})
    {
        EXPECT_EQ("application/x-www-form-urlencoded", echoes[i].Header("Content-Type")) << i;
        EXPECT_EQ("1", echoes[i].Header("X-One")) << i;
        EXPECT_EQ("two", echoes[i].Header("X-Two")) << i;
        EXPECT_FALSE(echoes[i].chunked) << i;
    }
    EXPECT_EQ("POST", echoes[2].method);
    // The single field "k" with the value "v" is encoded as the three bytes "k=v".
    EXPECT_EQ(Sha256Hex("k=v", 3), echoes[2].bodyDigest);
    EXPECT_FALSE(echoes[2].chunked);
    for (WWW* www : {get, post, posted})
        VeltoEngine::WWW_Dispose(www);
}

TEST_F(WWWCallTest, ADownloadedTextureIsFetchedOnceAndDecodedAgainOnceDestroyed)
{
    // Both settings run through the same steps, because the flag has to hold for the fetched
    // texture and also for the one decoded later.
    for (bool nonReadable : {false, true})
    {
        net::VeltoWebRequest* request = net::VeltoWebRequestTexture_GetTexture(WwwString(server.Url("/image.png")), nonReadable);
        // Checked before sending: the factory only prepares the request, and the caller can still
        // change it.
        ASSERT_TRUE(net::VeltoWebRequest_get_isModifiable(request));
        auto* handler = static_cast<net::DownloadHandlerTexture*>(net::VeltoWebRequest_get_downloadHandler(request));
        ASSERT_NE(nullptr, handler);
        // The cast above is unchecked; this confirms through the managed class that the handler
        // really is of that type.
        EXPECT_TRUE(managed::ObjectIsInstanceOf(handler, managed::ClassOf<net::DownloadHandlerTexture>()));
        EXPECT_EQ(nonReadable, handler->nonReadable);
        (void)net::VeltoWebRequest_SendWebRequest(request);
        Finish(request);

        VeltoEngine::Texture2D* fetched = net::DownloadHandlerTexture_get_texture(handler);
        ASSERT_NE(nullptr, fetched) << nonReadable;
        EXPECT_TRUE(handler->hasTexture);
        // The second read returns the same object, so the handler keeps the texture and does not
        // make one per call.
        EXPECT_EQ(fetched, net::DownloadHandlerTexture_get_texture(handler)) << nonReadable;
        EXPECT_EQ(2, VeltoEngine::Texture_get_width(fetched));
        EXPECT_EQ(!nonReadable, VeltoEngine::Texture2D_IsReadable(fetched)) << nonReadable;
        // The raw PNG bytes stay available beside the texture; there is no second request below,
        // although a texture is needed again.
        EXPECT_EQ(kPng, WwwBytes(net::DownloadHandler_get_data(handler)));

        // This destroys the engine's texture while the managed object still exists. The handler
        // therefore cannot rely on a non-null reference and has to notice that its texture is
        // gone.
        VeltoEngine::Object_DestroyImmediate(fetched);
        VeltoEngine::Texture2D* decoded = net::DownloadHandlerTexture_get_texture(handler);
        ASSERT_NE(nullptr, decoded) << nonReadable;
        EXPECT_NE(fetched, decoded);
        // The conversion to bool tells whether the engine object is alive, which a non-null
        // pointer alone does not.
        EXPECT_TRUE(VeltoEngine::Object_op_Implicit(decoded));
        EXPECT_EQ(2, VeltoEngine::Texture_get_width(decoded));
        EXPECT_EQ(1, VeltoEngine::Texture_get_height(decoded));
        EXPECT_EQ(!nonReadable, VeltoEngine::Texture2D_IsReadable(decoded)) << nonReadable;
        EXPECT_EQ(decoded, net::DownloadHandlerTexture_get_texture(handler));
        net::VeltoWebRequest_Dispose(request);
        // Disposing the request comes first; the test then destroys the texture itself.
        VeltoEngine::Object_DestroyImmediate(decoded);
    }

    // WWW decodes the body into new textures, or into the caller's.
    WWW* www = VeltoEngine::WWW_New(WwwString(server.Url("/image.png")));
    Finish(www);
    VeltoEngine::Texture2D* readable = VeltoEngine::WWW_get_texture(www);
    VeltoEngine::Texture2D* unreadable = VeltoEngine::WWW_get_textureNonReadable(www);
    ASSERT_NE(nullptr, readable);
    ASSERT_NE(nullptr, unreadable);
    // The two getters each give a texture of their own, so the readable one is not turned
    // unreadable by the other call.
    EXPECT_NE(readable, unreadable);
    EXPECT_EQ(2, VeltoEngine::Texture_get_width(readable));
    EXPECT_TRUE(VeltoEngine::Texture2D_IsReadable(readable));
    EXPECT_FALSE(VeltoEngine::Texture2D_IsReadable(unreadable));
    VeltoEngine::Texture2D* target = VeltoEngine::Texture2D_New(4, 4);
    VeltoEngine::WWW_LoadImageIntoTexture(www, target);
    // The target was 4 x 4 and takes on the image's width of 2. In the failing and the running
    // cases of the other tests it stays at 4.
    EXPECT_EQ(2, VeltoEngine::Texture_get_width(target));
    EXPECT_TRUE(VeltoEngine::Texture2D_IsReadable(target));
    VeltoEngine::WWW_Dispose(www);
}

TEST_F(WWWCallTest, TheClassesAndTheirMembersAreDeclaredOnTheModuleImage)
{
    managed::Image* image = managed::ImageFromName("VeltoEngine.VeltoWebRequestModule.dll");
    ASSERT_NE(nullptr, image);
    managed::Class* handler = managed::ClassFromName(image, "VeltoEngine.Networking", "DownloadHandlerTexture");
    ASSERT_NE(nullptr, handler);
    EXPECT_EQ(managed::ClassFromName(image, "VeltoEngine.Networking", "DownloadHandler"), managed::ClassGetParent(handler));
    managed::Class* www = managed::ClassFromName(image, "VeltoEngine", "WWW");
    ASSERT_NE(nullptr, www);
    // This base class is what lets a coroutine yield a WWW, and the
    // CustomYieldInstruction_MoveNext calls in the first test rely on it.
    EXPECT_EQ(managed::ClassOf<VeltoEngine::CustomYieldInstruction>(), managed::ClassGetParent(www));
    // The numbers are parameter counts. The three constructors correspond to the calls in these
    // tests: a URL; a URL and a form; a URL, a body and headers.
    const std::pair<const char*, int> wwwMembers[] = {{".ctor", 1}, {".ctor", 2}, {".ctor", 3}, {"get_responseHeaders", 0}, {"LoadImageIntoTexture", 1},
                                                      {"get_keepWaiting", 0}, {"Dispose", 0}, {"get_textureNonReadable", 0}};
    for (const auto& [name, count] : wwwMembers)
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(www, name, count)) << name << "/" << count;
    managed::Class* factory = managed::ClassFromName(image, "VeltoEngine.Networking", "VeltoWebRequestTexture");
    ASSERT_NE(nullptr, factory);
    // The second parameter is the non-readable flag used in the texture test; the lookup by count
    // tells the two overloads apart.
    for (int count : {1, 2})
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(factory, "GetTexture", count)) << count;
    EXPECT_NE(nullptr, managed::ClassGetMethodFromName(handler, "get_texture", 0));
}
