// The web-request internal calls in the player started as main starts it, reached through the
// internal-call table by their full names (with parameter types) as the managed classes reach them,
// on wrappers of the module's managed classes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestApi.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestClasses.h"
#include "Modules/VeltoWebRequest/Public/VeltoWebRequest.h"
#include "Modules/VeltoWebRequest/Public/WebRequestServices.h"
#include "Modules/VeltoWebRequestTexture/DownloadHandlerTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/System/SceneCalls.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Misc/Assets/UnusedAssetCollection.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Testing/HttpServer/HttpServer.h"

namespace
{
    namespace net = VeltoEngine::Networking;

    // Calls the internal call of the full name (parameter types included) with a frame naming it.
    template<class Function, class... A>
    decltype(auto) Call(const std::string& fullName, A&&... args)
    {
        // The template argument gives the signature by hand and must agree with the parameter
        // types spelled in the name; nothing here compares the two. A call with a receiver takes
        // it as the first argument, a managed::Object*, although the name in the table does not
        // list it.
        static std::string name;  // the slot keeps the pointer while it runs
        name = fullName;
        managed::InternalCallSlot slot{name.c_str()};
        return managed::CallInternal<Function>(slot, std::forward<A>(args)...);
    }

    // Prefix shared by the request's own calls. The tests add the method with its parameter list,
    // so kRequest + "Create()" gives the full key of the table.
    const std::string kRequest = "VeltoEngine.Networking.VeltoWebRequest::";

    // What Catch saw. Without an exception raised stays false and the three texts stay empty, so a
    // test that expects a class name also fails when nothing was raised.
    struct Raised
    {
        bool raised = false;
        std::string className;
        std::string message;
        std::string paramName;  // argument exceptions only
    };
    // Runs the body and turns a managed exception into plain strings, so that tests can compare
    // them after the throw. Only managed::Raised is caught; another C++ exception passes through
    // and fails the test in GoogleTest.
    template<class Body>
    Raised Catch(Body body)
    {
        Raised result;
        try
        {
            body();
        }
        catch (const managed::Raised& raised)
        {
            managed::Object* exception = raised.GetException();
            managed::Class* klass = managed::ObjectGetClass(exception);
            result.raised = true;
            // Written as namespace, dot, class, for example "System.ArgumentNullException", which
            // is the form the expectations use.
            result.className = std::string(managed::ClassGetNamespace(klass)) + "." + managed::ClassGetName(klass);
            char* text = managed::StringToUtf8(managed::ExceptionGetMessage(exception));
            result.message = text != nullptr ? text : "";
            managed::FreeText(text);
            // The parameter name is a field of the argument exceptions, so the cast is made only
            // when the class name contains "Argument". That covers both System.ArgumentException
            // and System.ArgumentNullException.
            if (result.className.find("Argument") != std::string::npos)
            {
                managed::String* name = static_cast<managed::ArgumentException*>(exception)->m_ParamName;
                char* nameText = name != nullptr ? managed::StringToUtf8(name) : nullptr;
                result.paramName = nameText != nullptr ? nameText : "";
                managed::FreeText(nameText);
            }
        }
        return result;
    }

    // Copies a managed string into a std::string and frees the UTF-8 buffer. Null comes back as
    // the text "<null>", so an expectation can tell a null result from an empty one.
    std::string Text(managed::String* string)
    {
        if (string == nullptr)
            return "<null>";
        char* text = managed::StringToUtf8(string);
        std::string result(text);
        managed::FreeText(text);
        return result;
    }

    // Looks the class up by name in the web-request module. The result is null when either the
    // image or the class is not found, and the helpers below pass it on to ObjectNew unchecked.
    managed::Class* ModuleClass(const char* name)
    {
        managed::Image* image = managed::ImageFromName("VeltoEngine.VeltoWebRequestModule.dll");
        return image != nullptr ? managed::ClassFromName(image, "VeltoEngine.Networking", name) : nullptr;
    }

    // One player for this file's tests and every repetition of them.
    WiredPlayer* s_WebRequestCallPlayer = nullptr;
    ::testing::Environment* const s_WebRequestCallPlayerEnvironment = ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_BUNDLE, s_WebRequestCallPlayer));

    // Gives each test its own HTTP server with a /text route, and helpers that build wrappers by
    // hand. GoogleTest makes a new fixture object per test, so routes and recorded requests do not
    // carry over, while the player above is shared by them all.
    class WebRequestCallTest : public ::testing::Test
    {
    protected:
        // The ASSERT ends the set-up when the server does not start, and GoogleTest then skips the
        // test body. Many tests rely on this route's exact answer: the five bytes "hello" with the
        // type text/plain.
        void SetUp() override
        {
            ASSERT_TRUE(server.Start());
            HttpRoute text;
            text.body = "hello";
            text.headers.push_back({"Content-Type", "text/plain"});
            server.SetRoute("/text", text);
        }

        // A managed request wrapping a new native request (the wrapper holds its reference).
        net::VeltoWebRequest* NewRequest()
        {
            // Allocates the managed object and fills m_Ptr by hand, without calling a managed
            // constructor. The request therefore has no handlers and no URL from here, unlike one
            // made by VeltoWebRequest_Get, and the test must release it through Release().
            auto* wrapper = static_cast<net::VeltoWebRequest*>(managed::ObjectNew(ModuleClass("VeltoWebRequest")));
            wrapper->m_Ptr = Call<void*()>(kRequest + "Create()");
            return wrapper;
        }
        net::DownloadHandler* NewBuffer()
        {
            // Create takes the wrapper as its argument, so the object has to exist before the
            // native handler does. The test attaches the handler to a request itself and releases
            // it on its own.
            auto* wrapper = static_cast<net::DownloadHandler*>(managed::ObjectNew(ModuleClass("DownloadHandlerBuffer")));
            wrapper->m_Ptr = Call<void*(managed::Object*)>("VeltoEngine.Networking.DownloadHandlerBuffer::Create(VeltoEngine.Networking.DownloadHandlerBuffer)", wrapper);
            return wrapper;
        }
        // Dereferences m_Ptr without a check, so it may be used only between the creation of the
        // native request and its release, which sets m_Ptr to null.
        static VeltoWebRequest& Native(net::VeltoWebRequest* wrapper) { return *static_cast<VeltoWebRequest*>(wrapper->m_Ptr); }

        // Drives a sent request to its end from the main thread. It returns false after 30
        // seconds, so a transfer that hangs fails the test and does not block the run.
        static bool Wait(VeltoWebRequest& request)
        {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // Both conditions are needed: a request may report that it is done while its steps are
            // still running, and the tests read and release native state right after this wait.
            while (!(request.IsDone() && !request.AreStepsRunning()))
            {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                // The test occupies the main thread, so callbacks the workers queue for it run
                // only when the loop runs them. Sleeping alone could wait until the deadline.
                GetBackgroundWorker()->RunMainThreadCallbacks();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return true;
        }

        HttpServer server;
    };
}

TEST_F(WebRequestCallTest, EveryCallResolvesByItsNameWithParameterTypes)
{
    // The spelling must match the table character by character: a slash before a nested type, []
    // for an array, a comma without a space between parameters. A renamed parameter type therefore
    // breaks the lookup as surely as a renamed method.
    const char* const names[] = {
        "VeltoEngine.Networking.VeltoWebRequest::Create()",
        "VeltoEngine.Networking.VeltoWebRequest::Release()",
        "VeltoEngine.Networking.VeltoWebRequest::BeginWebRequest()",
        "VeltoEngine.Networking.VeltoWebRequest::Abort()",
        "VeltoEngine.Networking.VeltoWebRequest::SetMethod(VeltoEngine.Networking.VeltoWebRequest/VeltoWebRequestMethod)",
        "VeltoEngine.Networking.VeltoWebRequest::SetCustomMethod(System.String)",
        "VeltoEngine.Networking.VeltoWebRequest::GetError()",
        "VeltoEngine.Networking.VeltoWebRequest::GetUrl()",
        "VeltoEngine.Networking.VeltoWebRequest::SetUrl(System.String)",
        "VeltoEngine.Networking.VeltoWebRequest::get_responseCode()",
        "VeltoEngine.Networking.VeltoWebRequest::get_isModifiable()",
        "VeltoEngine.Networking.VeltoWebRequest::get_isDone()",
        "VeltoEngine.Networking.VeltoWebRequest::get_isNetworkError()",
        "VeltoEngine.Networking.VeltoWebRequest::get_isHttpError()",
        "VeltoEngine.Networking.VeltoWebRequest::SetChunked(System.Boolean)",
        "VeltoEngine.Networking.VeltoWebRequest::InternalSetRequestHeader(System.String,System.String)",
        "VeltoEngine.Networking.VeltoWebRequest::GetResponseHeader(System.String)",
        "VeltoEngine.Networking.VeltoWebRequest::GetResponseHeaderKeys()",
        "VeltoEngine.Networking.VeltoWebRequest::SetUploadHandler(VeltoEngine.Networking.UploadHandler)",
        "VeltoEngine.Networking.VeltoWebRequest::SetDownloadHandler(VeltoEngine.Networking.DownloadHandler)",
        "VeltoEngine.Networking.VeltoWebRequest::GetWebErrorString(VeltoEngine.Networking.VeltoWebRequest/VeltoWebRequestError)",
        "VeltoEngine.Networking.DownloadHandler::Release()",
        "VeltoEngine.Networking.DownloadHandler::GetContentType()",
        "VeltoEngine.Networking.DownloadHandler::InternalGetByteArray(VeltoEngine.Networking.DownloadHandler)",
        "VeltoEngine.Networking.DownloadHandlerBuffer::Create(VeltoEngine.Networking.DownloadHandlerBuffer)",
        "VeltoEngine.Networking.DownloadHandlerTexture::Create(VeltoEngine.Networking.DownloadHandlerTexture,System.Boolean)",
        "VeltoEngine.Networking.DownloadHandlerTexture::InternalGetTextureNative()",
        "VeltoEngine.Networking.UploadHandler::Release()",
        "VeltoEngine.Networking.UploadHandlerRaw::Create(VeltoEngine.Networking.UploadHandlerRaw,System.Byte[])",
        "VeltoEngine.Networking.UploadHandlerRaw::InternalSetContentType(System.String)",
        "VeltoEngine.Networking.CertificateHandler::Release()",
    };
    for (const char* name : names)
    {
        // Binding only resolves the name and runs nothing, so Release or Abort can be tried here
        // without a receiver. EXPECT lets the loop go on and report each missing name in one run.
        managed::InternalCallSlot slot{name};
        const Raised raised = Catch([&] { (void)managed::BindInternalCall(slot); });
        EXPECT_FALSE(raised.raised) << name << ": " << raised.message;
    }
    for (const char* name : {"VeltoWebRequest", "DownloadHandler", "DownloadHandlerBuffer", "UploadHandler", "UploadHandlerRaw", "CertificateHandler"})
        EXPECT_NE(nullptr, ModuleClass(name)) << name;

    // The old send is marked obsolete with the message that points at its replacement.
    managed::Method* send = managed::ClassGetMethodFromName(ModuleClass("VeltoWebRequest"), "Send", 0);
    // The lookup asks for the overload with no parameters. The result is used as a pointer in the
    // next steps, hence ASSERT.
    ASSERT_NE(nullptr, send);
    managed::Class* obsolete = managed::GetCoreClass("System", "ObsoleteAttribute");
    ASSERT_NE(nullptr, obsolete);
    ASSERT_TRUE(managed::MethodHasAttribute(send, obsolete));
    // Takes the attribute at index 0 and then its first argument, so the check relies on the
    // obsolete mark being the first attribute of the method.
    managed::Attribute* attribute = managed::MethodGetAttribute(send, 0);
    EXPECT_STREQ("Use SendWebRequest.  It returns a VeltoWebRequestAsyncOperation which contains a reference to the WebRequest object.",
                 managed::AttributeGetStringArgument(attribute, 0));
}

// Two receivers must fail alike: a wrapper whose native pointer was cleared by Release, and no
// wrapper at all. A second Release of the same wrapper is thus an error at this level, whereas
// VeltoWebRequest_Dispose may be called twice.
TEST_F(WebRequestCallTest, AReleasedOrNullReceiverNamesTheSelfParameter)
{
    net::VeltoWebRequest* request = NewRequest();
    Call<void(managed::Object*)>(kRequest + "Release()", request);
    // Release clears the pointer in the wrapper, which is how later calls recognise a released
    // object.
    EXPECT_EQ(nullptr, request->m_Ptr);
    struct Case
    {
        const char* what;
        managed::Object* receiver;
    };
    for (const Case& c : {Case{"released", request}, Case{"null", nullptr}})
    {
        // The list is built completely before the loop body runs, so all five calls are made first
        // and then compared. The request wrapper is also handed to the handler calls: what counts
        // is the missing object or native pointer, not the wrapper's class.
        for (const Raised& raised : {
                 Catch([&] { (void)Call<bool(managed::Object*)>(kRequest + "get_isDone()", c.receiver); }),
                 Catch([&] { Call<void(managed::Object*)>(kRequest + "Release()", c.receiver); }),
                 Catch([&] { (void)Call<uint32_t(managed::Object*, uint32_t)>(kRequest + "SetMethod(VeltoEngine.Networking.VeltoWebRequest/VeltoWebRequestMethod)", c.receiver, 1u); }),
                 Catch([&] { Call<void(managed::Object*)>("VeltoEngine.Networking.DownloadHandler::Release()", c.receiver); }),
                 Catch([&] { (void)Call<managed::Object*(managed::Object*)>("VeltoEngine.Networking.DownloadHandlerTexture::InternalGetTextureNative()", c.receiver); }),
             })
        {
            EXPECT_EQ("System.ArgumentNullException", raised.className) << c.what;
            // The parameter name separates a bad receiver from a bad ordinary argument, which
            // raises an exception of the same family.
            EXPECT_EQ("_velto_self", raised.paramName) << c.what;
        }
    }
}

// Sets up a request with a URL and a buffer, sends it, tries each setter and then reads the
// finished request. The internal setters report refusal by a returned code, not by an exception;
// the managed layer turns it into one, as a later test shows.
TEST_F(WebRequestCallTest, SettersAfterTheSendAnswerCannotModifyAndChangeNothing)
{
    net::VeltoWebRequest* request = NewRequest();
    const std::string url = server.Url("/text");
    managed::String* urlText = managed::StringNew(url.c_str());
    // The setters return 0 when they accept the value. ASSERT stops here because the rest of the
    // test means nothing without the URL.
    ASSERT_EQ(0u, (Call<uint32_t(managed::Object*, managed::String*)>(kRequest + "SetUrl(System.String)", request, urlText)));
    net::DownloadHandler* buffer = NewBuffer();
    ASSERT_EQ(0u, (Call<uint32_t(managed::Object*, managed::Object*)>(kRequest + "SetDownloadHandler(VeltoEngine.Networking.DownloadHandler)", request, buffer)));
    EXPECT_TRUE((Call<bool(managed::Object*)>(kRequest + "get_isModifiable()", request)));
    // From this call on the request is no longer modifiable. The refusals below must hold at once,
    // whether or not the transfer has already finished.
    managed::Object* operation = Call<managed::Object*(managed::Object*)>(kRequest + "BeginWebRequest()", request);
    ASSERT_NE(nullptr, operation);

    // An address no test server was given. If the setter did take it, the comparison with the
    // original URL further down would show the change.
    managed::String* other = managed::StringNew("http://127.0.0.1:1/other");
    // 31 is the code whose text is "Cannot modify request at this time", which the test of the
    // error texts reads by the same number.
    EXPECT_EQ(31u, (Call<uint32_t(managed::Object*, managed::String*)>(kRequest + "SetUrl(System.String)", request, other)));
    EXPECT_EQ(31u, (Call<uint32_t(managed::Object*, uint32_t)>(kRequest + "SetMethod(VeltoEngine.Networking.VeltoWebRequest/VeltoWebRequestMethod)", request, 2u)));
    EXPECT_EQ(31u, (Call<uint32_t(managed::Object*, managed::String*)>(kRequest + "SetCustomMethod(System.String)", request, other)));
    EXPECT_EQ(31u, (Call<uint32_t(managed::Object*, bool)>(kRequest + "SetChunked(System.Boolean)", request, true)));
    EXPECT_EQ(31u, (Call<uint32_t(managed::Object*, managed::String*, managed::String*)>(kRequest + "InternalSetRequestHeader(System.String,System.String)", request,
                                                                                         managed::StringNew("X-A"), managed::StringNew("b"))));
    // Clearing a handler counts as a change too, so null is refused in the same way as a new
    // handler would be.
    EXPECT_EQ(31u, (Call<uint32_t(managed::Object*, managed::Object*)>(kRequest + "SetDownloadHandler(VeltoEngine.Networking.DownloadHandler)", request, nullptr)));
    EXPECT_EQ(31u, (Call<uint32_t(managed::Object*, managed::Object*)>(kRequest + "SetUploadHandler(VeltoEngine.Networking.UploadHandler)", request, nullptr)));

    // The results below are settled only after the transfer, and a timeout must end the test
    // before they are read.
    ASSERT_TRUE(Wait(Native(request)));
    // The refusals are proved by state, not only by their codes: the URL, the GET method, the
    // buffer and the absence of X-A are all as they were before the send.
    EXPECT_EQ(url, Text(Call<managed::String*(managed::Object*)>(kRequest + "GetUrl()", request)));
    EXPECT_EQ(kWebRequestGET, Native(request).GetMethod());
    EXPECT_EQ(buffer->m_Ptr, Native(request).GetDownloadHandler());
    EXPECT_EQ(nullptr, Native(request).GetRequestHeaders().Find("X-A"));
    EXPECT_EQ(0u, (Call<uint32_t(managed::Object*)>(kRequest + "GetError()", request)));
    EXPECT_EQ(200, (Call<int64_t(managed::Object*)>(kRequest + "get_responseCode()", request)));
    EXPECT_TRUE((Call<bool(managed::Object*)>(kRequest + "get_isDone()", request)));
    EXPECT_FALSE((Call<bool(managed::Object*)>(kRequest + "get_isHttpError()", request)));
    // The server sent the name as "Content-Type", so finding it in lower case shows that the
    // lookup ignores case. A header that was not sent gives null, not an empty string.
    EXPECT_EQ("text/plain", Text(Call<managed::String*(managed::Object*, managed::String*)>(kRequest + "GetResponseHeader(System.String)", request, managed::StringNew("content-type"))));
    EXPECT_EQ("<null>", Text(Call<managed::String*(managed::Object*, managed::String*)>(kRequest + "GetResponseHeader(System.String)", request, managed::StringNew("X-None"))));
    // The keys keep the spelling in which the server sent them. The loop searches the whole array
    // because the response may carry further headers and nothing fixes their order.
    auto* keys = reinterpret_cast<managed::Array*>(Call<managed::Array*(managed::Object*)>(kRequest + "GetResponseHeaderKeys()", request));
    ASSERT_NE(nullptr, keys);
    bool found = false;
    for (size_t i = 0; i < ScriptingArrayLength(keys); ++i)
        found = found || Text(reinterpret_cast<managed::String*>(ScriptingArrayGetRef(keys, i))) == "Content-Type";
    EXPECT_TRUE(found);

    auto* bytes = Call<managed::Array*(managed::Object*)>("VeltoEngine.Networking.DownloadHandler::InternalGetByteArray(VeltoEngine.Networking.DownloadHandler)", buffer);
    // Five bytes for "hello": the array holds the body alone, without a terminating zero, so the
    // comparison uses memcmp with the length.
    ASSERT_EQ(5u, ScriptingArrayLength(bytes));
    EXPECT_EQ(0, memcmp("hello", ScriptingArrayElementAddress(bytes, 0, 1), 5));
    EXPECT_EQ("text/plain", Text(Call<managed::String*(managed::Object*)>("VeltoEngine.Networking.DownloadHandler::GetContentType()", buffer)));

    // The operation, the request and the buffer are let go one by one. Releasing the request
    // leaves the buffer's wrapper with its pointer, which is why the buffer needs a Release of its
    // own.
    AsyncOperationCall_InternalDestroy(operation);
    Call<void(managed::Object*)>(kRequest + "Release()", request);
    Call<void(managed::Object*)>("VeltoEngine.Networking.DownloadHandler::Release()", buffer);
    EXPECT_EQ(nullptr, buffer->m_Ptr);
    // This call takes the handler as a listed parameter and not as a receiver. A released handler
    // therefore raises a null-reference error with its own message, where a receiver call would
    // name _velto_self.
    const Raised destroyed = Catch([&] {
        (void)Call<managed::Array*(managed::Object*)>("VeltoEngine.Networking.DownloadHandler::InternalGetByteArray(VeltoEngine.Networking.DownloadHandler)", buffer);
    });
    EXPECT_EQ("System.NullReferenceException", destroyed.className);
    EXPECT_EQ("DownloadHandler has already been destroyed", destroyed.message);
}

// Covers what can be asked of a request that is never sent: the texts of error codes, empty
// response data, setters that still work, and an abort.
TEST_F(WebRequestCallTest, ErrorTextsAndHeaderKeysOfAnUnsentRequest)
{
    const std::string errorString = kRequest + "GetWebErrorString(VeltoEngine.Networking.VeltoWebRequest/VeltoWebRequestError)";
    // The call has no receiver, only the code. These two numbers are the ones the other checks of
    // this file compare: 17 after an abort, 31 after a late setter.
    EXPECT_EQ("Request aborted", Text(Call<managed::String*(uint32_t)>(errorString, 17u)));
    EXPECT_EQ("Cannot modify request at this time", Text(Call<managed::String*(uint32_t)>(errorString, 31u)));
    // A code without a text of its own gives a null string. 0, the code for no error, is among
    // them.
    for (uint32_t code : {0u, 1u, 39u})
        EXPECT_EQ("<null>", Text(Call<managed::String*(uint32_t)>(errorString, code))) << code;

    net::VeltoWebRequest* request = NewRequest();
    auto* keys = Call<managed::Array*(managed::Object*)>(kRequest + "GetResponseHeaderKeys()", request);
    ASSERT_NE(nullptr, keys);
    // Before a response the keys are an empty array and not null. The managed
    // VeltoWebRequest_GetResponseHeaders differs: it returns null at that stage.
    EXPECT_EQ(0u, ScriptingArrayLength(keys));
    EXPECT_EQ("<null>", Text(Call<managed::String*(managed::Object*, managed::String*)>(kRequest + "GetResponseHeader(System.String)", request, managed::StringNew("Content-Type"))));
    EXPECT_EQ(0, (Call<int64_t(managed::Object*)>(kRequest + "get_responseCode()", request)));

    CommonScriptingClasses* common = GetCommonScriptingClasses();
    ASSERT_NE(nullptr, common);
    // Takes away the class used for the elements of the key array, to reach the error raised when
    // there is none. The structure is shared by the whole player, so the old value is kept and
    // must be put back.
    ScriptingClassPtr stringClass = common->string;
    common->string = nullptr;
    const Raised raised = Catch([&] { (void)Call<managed::Array*(managed::Object*)>(kRequest + "GetResponseHeaderKeys()", request); });
    // Restored before any expectation is evaluated. Catch has already absorbed the exception, so
    // this line is reached even though the call failed; without it later calls that build string
    // arrays would fail too.
    common->string = stringClass;
    EXPECT_EQ("System.ArgumentException", raised.className);
    EXPECT_EQ("Cannot unmarshal. No scripting class type for element!", raised.message);

    // A custom verb and the chunked flag reach the native request while it is modifiable.
    EXPECT_EQ(0u, (Call<uint32_t(managed::Object*, managed::String*)>(kRequest + "SetCustomMethod(System.String)", request, managed::StringNew("PATCH"))));
    // Any verb set by name through this call makes the method "custom". The numeric setter below
    // then replaces it: 1 gives POST.
    EXPECT_EQ(kWebRequestCustom, Native(request).GetMethod());
    EXPECT_EQ(0u, (Call<uint32_t(managed::Object*, uint32_t)>(kRequest + "SetMethod(VeltoEngine.Networking.VeltoWebRequest/VeltoWebRequestMethod)", request, 1u)));
    EXPECT_EQ(kWebRequestPOST, Native(request).GetMethod());
    // The request is still modifiable, so this is another kind of refusal with a code of its own:
    // the header name belongs to the system. The managed setter reports it as "Cannot override
    // system-specified headers".
    EXPECT_EQ(34u, (Call<uint32_t(managed::Object*, managed::String*, managed::String*)>(kRequest + "InternalSetRequestHeader(System.String,System.String)", request,
                                                                                         managed::StringNew("X-Velto-Version"), managed::StringNew("1"))));
    // Aborting an unsent request sets the error at once. No callbacks are run in between, and
    // GetError already answers 17.
    Call<void(managed::Object*)>(kRequest + "Abort()", request);
    EXPECT_EQ(17u, (Call<uint32_t(managed::Object*)>(kRequest + "GetError()", request)));
    Call<void(managed::Object*)>(kRequest + "Release()", request);
}

// First the raw upload handler, with data and with null, then the texture handler. None of them is
// attached to a request, so the native objects are checked on their own.
TEST_F(WebRequestCallTest, TheRawUploadCopiesItsBytesAndTheTextureWaitsForItsDownload)
{
    CommonScriptingClasses* common = GetCommonScriptingClasses();
    ASSERT_NE(nullptr, common);
    ScriptingArrayPtr data = ScriptingArrayNew(common->byte, 1, 3);
    memcpy(ScriptingArrayElementAddress(data, 0, 1), "abc", 3);
    auto* upload = static_cast<net::UploadHandler*>(managed::ObjectNew(ModuleClass("UploadHandlerRaw")));
    upload->m_Ptr = Call<void*(managed::Object*, managed::Array*)>(
        "VeltoEngine.Networking.UploadHandlerRaw::Create(VeltoEngine.Networking.UploadHandlerRaw,System.Byte[])", upload, data);
    // Overwrites the managed array after the handler was made. The native data must still read
    // "abc"; if the handler only pointed into the array, it would read "xyz" and depend on an
    // object the collector may free.
    memcpy(ScriptingArrayElementAddress(data, 0, 1), "xyz", 3);
    auto* native = static_cast<UploadHandlerRaw*>(upload->m_Ptr);
    ASSERT_EQ(3u, native->GetSize());
    EXPECT_EQ(0, memcmp("abc", native->GetData(), 3));
    Call<void(managed::Object*, managed::String*)>("VeltoEngine.Networking.UploadHandlerRaw::InternalSetContentType(System.String)", upload,
                                                   managed::StringNew("text/x-test"));
    // The type set through the managed call can be read from the native handler, so it is stored
    // there and not just in the wrapper.
    EXPECT_EQ("text/x-test", std::string(native->GetContentType().c_str()));
    Call<void(managed::Object*)>("VeltoEngine.Networking.UploadHandler::Release()", upload);
    EXPECT_EQ(nullptr, upload->m_Ptr);

    // Null bytes give a handler without a body.
    auto* empty = static_cast<net::UploadHandler*>(managed::ObjectNew(ModuleClass("UploadHandlerRaw")));
    empty->m_Ptr = Call<void*(managed::Object*, managed::Array*)>(
        "VeltoEngine.Networking.UploadHandlerRaw::Create(VeltoEngine.Networking.UploadHandlerRaw,System.Byte[])", empty, nullptr);
    // Null is accepted here and gives a real handler of size 0. The managed UploadHandlerRaw_New
    // is stricter: it raises an argument exception for an array of length zero.
    EXPECT_EQ(0u, static_cast<UploadHandlerRaw*>(empty->m_Ptr)->GetSize());
    Call<void(managed::Object*)>("VeltoEngine.Networking.UploadHandler::Release()", empty);

    // The texture handler: a managed object of the download handler's class stands in for its own.
    auto* texture = static_cast<net::DownloadHandler*>(managed::ObjectNew(ModuleClass("DownloadHandler")));
    texture->m_Ptr = Call<void*(managed::Object*, bool)>(
        "VeltoEngine.Networking.DownloadHandlerTexture::Create(VeltoEngine.Networking.DownloadHandlerTexture,System.Boolean)", texture, false);
    // The flag of Create says that the texture is readable, while the native query asks the
    // opposite, so false comes back as true.
    EXPECT_TRUE(static_cast<DownloadHandlerTexture*>(texture->m_Ptr)->IsNonReadable());
    // No request was sent, so the content is not complete. Asking for the texture must raise then,
    // because null is reserved for a download that ended without a texture.
    const Raised unfinished = Catch([&] {
        (void)Call<managed::Object*(managed::Object*)>("VeltoEngine.Networking.DownloadHandlerTexture::InternalGetTextureNative()", texture);
    });
    EXPECT_EQ("System.InvalidOperationException", unfinished.className);
    EXPECT_EQ("Texture has not yet finished downloading", unfinished.message);
    // Done without a texture (loading failed): null.
    static_cast<DownloadHandlerTexture*>(texture->m_Ptr)->CompleteContent();
    // CompleteContent was called directly, with no bytes received and no texture made. The same
    // call that raised above now returns null.
    EXPECT_EQ(nullptr, (Call<managed::Object*(managed::Object*)>("VeltoEngine.Networking.DownloadHandlerTexture::InternalGetTextureNative()", texture)));
    Call<void(managed::Object*)>("VeltoEngine.Networking.DownloadHandler::Release()", texture);
}

// ---- The managed request API ----

namespace
{
    using namespace VeltoEngine::Networking;
    // Shortens the many managed string arguments. It passes a C string on, so text after a zero
    // byte would be lost; byte data goes through ByteArray instead.
    managed::String* M(const std::string& text) { return managed::StringNew(text.c_str()); }

    // Sends and runs the main thread's callbacks until the request and its operation are done.
    managed::Object* SendAndWait(net::VeltoWebRequest* request)
    {
        // The same wait as the fixture's, for requests made by the managed functions. Returns the
        // operation, which some tests compare or destroy and others ignore.
        managed::Object* operation = VeltoWebRequest_SendWebRequest(request);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The leading :: picks the native class. The using directive above makes the managed class
        // of the same name visible as well, so the bare name would be ambiguous here.
        auto* native = static_cast<::VeltoWebRequest*>(request->m_Ptr);
        // The loop also ends at the deadline without saying so; the check after it then fails the
        // test if the request has not finished.
        while (!(native->IsDone() && !native->AreStepsRunning()) && std::chrono::steady_clock::now() < deadline)
        {
            GetBackgroundWorker()->RunMainThreadCallbacks();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(VeltoWebRequest_get_isDone(request));
        return operation;
    }
}

// Follows one managed GET through its whole life: ownership flags, send, results, refused changes,
// a refused second send, and the state after Dispose.
TEST_F(WebRequestCallTest, GetGivesTextAndDataAndTheOperationCarriesItsRequest)
{
    net::VeltoWebRequest* request = VeltoWebRequest_Get(M(server.Url("/text")));
    // A new request owns all three kinds of handler, whether or not it has one. Dispose relies on
    // these flags when it decides what to release.
    EXPECT_TRUE(VeltoWebRequest_get_ownsDownloadHandler(request));
    EXPECT_TRUE(VeltoWebRequest_get_ownsUploadHandler(request));
    EXPECT_TRUE(VeltoWebRequest_get_ownsCertificateHandler(request));
    managed::Object* operation = SendAndWait(request);
    ASSERT_NE(nullptr, operation);
    EXPECT_EQ(request, VeltoWebRequestAsyncOperation_get_webRequest(static_cast<net::VeltoWebRequestAsyncOperation*>(operation)));
    EXPECT_EQ(200, VeltoWebRequest_get_responseCode(request));
    // Success is a null error text, so script can test for null and need not compare strings.
    EXPECT_EQ("<null>", Text(VeltoWebRequest_get_error(request)));
    EXPECT_EQ("hello", Text(DownloadHandler_get_text(VeltoWebRequest_get_downloadHandler(request))));
    EXPECT_EQ(5u, managed::ArrayGetLength(DownloadHandler_get_data(VeltoWebRequest_get_downloadHandler(request))));
    EXPECT_EQ("text/plain", Text(VeltoWebRequest_GetResponseHeader(request, M("content-type"))));

    // After the send each setter raises its own message, never the code's text.
    struct Case
    {
        const char* what;
        std::function<void()> set;
    };
    // Each setter is wrapped so that the loop can run it under Catch. The lambdas refer to the
    // request by reference, which holds because it is not disposed until after the loop.
    const Case cases[] = {
        {"url", [&] { VeltoWebRequest_set_url(request, M("http://127.0.0.1:1/")); }},
        {"method", [&] { VeltoWebRequest_set_method(request, M("PUT")); }},
        {"chunked", [&] { VeltoWebRequest_set_chunkedTransfer(request, true); }},
        {"header", [&] { VeltoWebRequest_SetRequestHeader(request, M("X-A"), M("b")); }},
        {"download", [&] { VeltoWebRequest_set_downloadHandler(request, nullptr); }},
        {"upload", [&] { VeltoWebRequest_set_uploadHandler(request, nullptr); }},
    };
    for (const Case& c : cases)
    {
        const Raised raised = Catch(c.set);
        EXPECT_EQ("System.InvalidOperationException", raised.className) << c.what;
        // The internal call only returns 31. The managed setter must raise its own sentence
        // containing "after the request was sent", so the general text for 31 may not show
        // through.
        EXPECT_NE("Cannot modify request at this time", raised.message) << c.what;
        EXPECT_NE(std::string::npos, raised.message.find("after the request was sent")) << c.what << ": " << raised.message;
    }
    // A second send is refused even though the first has finished. A finished request is not reset
    // to a sendable one.
    const Raised again = Catch([&] { (void)VeltoWebRequest_SendWebRequest(request); });
    EXPECT_EQ("VeltoWebRequest has already been sent; cannot begin sending the request again", again.message);

    AsyncOperationCall_InternalDestroy(operation);
    // Fetched while the request is alive, so that the handler's state after Dispose can be checked
    // below.
    net::DownloadHandler* download = VeltoWebRequest_get_downloadHandler(request);
    VeltoWebRequest_Dispose(request);
    VeltoWebRequest_Dispose(request);  // twice: nothing more
    EXPECT_EQ(nullptr, request->m_Ptr);
    // The request owned its handler, so Dispose released that too, and reading its data gives the
    // error of a destroyed handler.
    const Raised destroyed = Catch([&] { (void)DownloadHandler_get_data(download); });
    EXPECT_EQ("DownloadHandler has already been destroyed", destroyed.message);
    // The managed getter passes the released wrapper on as a receiver, so the error names the same
    // parameter as the internal calls do.
    const Raised released = Catch([&] { (void)VeltoWebRequest_get_isDone(request); });
    EXPECT_EQ("_velto_self", released.paramName);
}

// Checks the upload side against what the server recorded, then the headers and arguments that are
// refused on a request that is never sent.
TEST_F(WebRequestCallTest, VerbsHeadersAndBodiesReachTheServer)
{
    HttpRoute echo;
    echo.kind = HttpRoute::kEcho;
    server.SetRoute("/echo", echo);

    net::VeltoWebRequest* post = VeltoWebRequest_Get(M(server.Url("/echo")));
    // Known verbs are recognised without regard to case: "post" becomes the POST method. "patch"
    // is not one of the numbered methods used here and travels by name; the server sees it as
    // "PATCH".
    VeltoWebRequest_set_method(post, M("post"));
    EXPECT_EQ(kWebRequestPOST, Native(post).GetMethod());
    VeltoWebRequest_set_method(post, M("patch"));
    SendAndWait(post);

    CommonScriptingClasses* common = GetCommonScriptingClasses();
    // Four bytes, matching the body size expected below. In managed::ArrayElementAddress the 1 and
    // the 0 stand in the opposite order to ScriptingArrayElementAddress; both calls reach the
    // first byte.
    managed::Array* body = managed::ArrayNew(common->byte, 4);
    memcpy(managed::ArrayElementAddress(body, 1, 0), "data", 4);
    net::VeltoWebRequest* put = VeltoWebRequest_Put(M(server.Url("/echo")), body);
    VeltoWebRequest_set_chunkedTransfer(put, true);
    SendAndWait(put);

    const std::vector<EchoRecord> echoes = server.Echoes();
    // Each request was waited for before the next was sent, so the records stand in sending order:
    // the PATCH at 0, the PUT at 1.
    ASSERT_EQ(2u, echoes.size());
    EXPECT_EQ("PATCH", echoes[0].method);
    EXPECT_EQ("PUT", echoes[1].method);
    // The test set no type. Put supplies this one for raw bytes.
    EXPECT_EQ("application/octet-stream", echoes[1].Header("Content-Type"));
    EXPECT_EQ(4u, echoes[1].bodySize);
    EXPECT_TRUE(echoes[1].chunked);

    // Not sent, so the errors below come from checking the arguments and not from a request that
    // can no longer be changed.
    net::VeltoWebRequest* fresh = VeltoWebRequest_Get(M(server.Url("/echo")));
    struct HeaderCase
    {
        const char* name;
        const char* value;
        const char* className;
        const char* message;  // null: any message
    };
    // System names are refused in these mixed spellings too. A value with bytes outside ASCII,
    // here the two bytes of a UTF-8 letter, is refused for its characters. A null or empty name
    // and a null value are argument errors, and their message is left open.
    const HeaderCase headerCases[] = {
        {"X-Velto-Version", "1", "System.InvalidOperationException", "Cannot override system-specified headers"},
        {"SEC-Fetch", "1", "System.InvalidOperationException", "Cannot override system-specified headers"},
        {"proxy-Thing", "1", "System.InvalidOperationException", "Cannot override system-specified headers"},
        {"X-Ok", "\xC3\xA9", "System.InvalidOperationException", "Header value contains invalid characters"},
        {nullptr, "1", "System.ArgumentException", nullptr},
        {"", "1", "System.ArgumentException", nullptr},
        {"X-Ok", nullptr, "System.ArgumentException", nullptr},
    };
    for (const HeaderCase& c : headerCases)
    {
        const Raised raised = Catch([&] {
            // Null must stay a null managed string. M takes a std::string, which may not be built
            // from a null pointer, so the choice is made before the call.
            VeltoWebRequest_SetRequestHeader(fresh, c.name != nullptr ? M(c.name) : nullptr, c.value != nullptr ? M(c.value) : nullptr);
        });
        EXPECT_EQ(c.className, raised.className) << (c.name ? c.name : "<null>");
        if (c.message != nullptr)
            EXPECT_EQ(c.message, raised.message) << c.name;
    }
    // An empty value is allowed, in contrast to an empty name and to a null value in the table.
    EXPECT_FALSE(Catch([&] { VeltoWebRequest_SetRequestHeader(fresh, M("X-Empty"), M("")); }).raised);
    EXPECT_EQ("System.ArgumentException", Catch([&] { VeltoWebRequest_set_method(fresh, M("")); }).className);
    EXPECT_EQ("System.ArgumentException", Catch([&] { (void)UploadHandlerRaw_New(managed::ArrayNew(common->byte, 0)); }).className);
    for (net::VeltoWebRequest* request : {post, put, fresh})
        VeltoWebRequest_Dispose(request);
}

// Two subjects: how a failed transfer shows in the request, and who releases a download handler
// when requests are disposed.
TEST_F(WebRequestCallTest, FailuresShowInTheStateAndHandlersFollowTheirOwners)
{
    HttpRoute missing;
    missing.status = 404;
    missing.body = "none";
    server.SetRoute("/missing", missing);
    // The server answers properly, but with 404. The request completes as an HTTP error with the
    // code kept, and the error text is the general one, not the body "none".
    net::VeltoWebRequest* request = VeltoWebRequest_Get(M(server.Url("/missing")));
    SendAndWait(request);
    EXPECT_TRUE(VeltoWebRequest_get_isHttpError(request));
    EXPECT_EQ(404, VeltoWebRequest_get_responseCode(request));
    EXPECT_EQ("Generic/unknown HTTP error", Text(VeltoWebRequest_get_error(request)));

    // Delete has no download handler, yet reports.
    net::VeltoWebRequest* erase = VeltoWebRequest_Delete(M(server.Url("/missing")));
    // The status and the error come from the request itself, so they are there even when nothing
    // receives the body.
    SendAndWait(erase);
    EXPECT_EQ(nullptr, VeltoWebRequest_get_downloadHandler(erase));
    EXPECT_EQ(404, VeltoWebRequest_get_responseCode(erase));
    EXPECT_EQ("Generic/unknown HTTP error", Text(VeltoWebRequest_get_error(erase)));

    // A handler kept by its user outlives the request; one shared by two owners is released once.
    net::VeltoWebRequest* keeper = VeltoWebRequest_Get(M(server.Url("/text")));
    // With the flag off, Dispose leaves the handler alone. Its text can still be read after the
    // request is gone.
    VeltoWebRequest_set_ownsDownloadHandler(keeper, false);
    SendAndWait(keeper);
    net::DownloadHandler* kept = VeltoWebRequest_get_downloadHandler(keeper);
    VeltoWebRequest_Dispose(keeper);
    EXPECT_EQ("hello", Text(DownloadHandler_get_text(kept)));
    net::VeltoWebRequest* a = VeltoWebRequest_Get(M(server.Url("/text")));
    net::VeltoWebRequest* b = VeltoWebRequest_Get(M(server.Url("/text")));
    // Both requests own what is assigned to them, as their flags are on by default. Disposing the
    // first releases the handler and clears its pointer; disposing the second meets a released
    // handler and must not release it again.
    VeltoWebRequest_set_downloadHandler(b, kept);
    VeltoWebRequest_set_downloadHandler(a, kept);
    VeltoWebRequest_Dispose(a);
    VeltoWebRequest_Dispose(b);
    EXPECT_EQ(nullptr, kept->m_Ptr);

    // Aborted before the send: no operation.
    net::VeltoWebRequest* aborted = VeltoWebRequest_Get(M(server.Url("/text")));
    VeltoWebRequest_Abort(aborted);
    // Sending an aborted request raises nothing and returns null, so a caller has to check the
    // operation before using it.
    EXPECT_EQ(nullptr, VeltoWebRequest_SendWebRequest(aborted));
    for (net::VeltoWebRequest* r : {request, erase, aborted})
        VeltoWebRequest_Dispose(r);
}

// Serves bodies with different content types and compares the decoded text as UTF-8, counting the
// warnings that decoding logs.
TEST_F(WebRequestCallTest, TextDecodesByTheCharsetOfTheContentType)
{
    struct Case
    {
        const char* contentType;
        std::string body;
        const char* text;
        int warnings;
    };
    // Byte E9 is é in ISO-8859-1 and becomes C3 A9. The charset may be quoted either way, written
    // in capitals or followed by another parameter. ASCII turns a high byte into "?". An unknown
    // charset falls back to UTF-8 with a warning, but an empty body is not decoded and gives none.
    // Without a charset UTF-8 applies, and the invalid byte FF becomes the replacement character
    // EF BF BD.
    const Case cases[] = {
        {"text/plain; charset=\"ISO-8859-1\"", "caf\xE9", "caf\xC3\xA9", 0},
        {"text/plain; charset=utf-8; x=y", "caf\xC3\xA9", "caf\xC3\xA9", 0},
        {"text/plain; CHARSET='us-ascii'", "a\xE9", "a?", 0},
        {"text/plain; charset=x-unknown", "caf\xC3\xA9", "caf\xC3\xA9", 1},
        {"text/plain", "bad\xFF", "bad\xEF\xBF\xBD", 0},
        {"text/plain; charset=x-unknown", "", "", 0},
    };
    // Static because the log callback is a plain function: it has no object to write to, and a
    // local class can reach only static variables of the function around it.
    static std::string log;
    struct Capture
    {
        static void OnLogEntry(const LogEntry& entry, LogType, bool) { log += std::string(entry.message) + "\n"; }
    };
    int index = 0;
    for (const Case& c : cases)
    {
        log.clear();
        HttpRoute route;
        route.body = c.body;
        route.headers.push_back({"Content-Type", c.contentType});
        // A path of its own for each case, /charset0 and so on, so no case can be answered by the
        // route of the one before.
        const std::string path = "/charset" + std::to_string(index++);
        server.SetRoute(path, route);
        net::VeltoWebRequest* request = VeltoWebRequest_Get(M(server.Url(path)));
        SendAndWait(request);
        // Registered only around the decoding, so messages logged by the transfer are not counted.
        // It must be unregistered again, because the callback list is global and outlives this
        // test.
        GetGlobalCallbacks().onLogEntry.Register(&Capture::OnLogEntry);
        EXPECT_EQ(c.text, Text(DownloadHandler_get_text(VeltoWebRequest_get_downloadHandler(request)))) << c.contentType;
        GetGlobalCallbacks().onLogEntry.Unregister(&Capture::OnLogEntry);
        size_t warnings = 0;
        for (size_t at = log.find("x-unknown"); at != std::string::npos; at = log.find("x-unknown", at + 1))
            ++warnings;
        // Each warning contains the charset's name twice, so one warning gives two matches and
        // none gives zero. A change of the message text that alters this count breaks the check.
        EXPECT_EQ(c.warnings * 2, int(warnings)) << c.contentType << ": " << log;
        VeltoWebRequest_Dispose(request);
    }
}

// Post treats its text as one piece of data and encodes all of it, including characters that
// separate fields in a form.
TEST_F(WebRequestCallTest, PostSendsItsTextDataEncodedAsAForm)
{
    HttpRoute echo;
    echo.kind = HttpRoute::kEcho;
    server.SetRoute("/echo", echo);
    // Empty data sends a body of zero bytes but still announces the form's content type.
    net::VeltoWebRequest* empty = VeltoWebRequest_Post(M(server.Url("/echo")), M(""));
    SendAndWait(empty);
    net::VeltoWebRequest* text = VeltoWebRequest_Post(M(server.Url("/echo")), M("a b&c=d+%"));
    SendAndWait(text);
    const std::vector<EchoRecord> echoes = server.Echoes();
    ASSERT_EQ(2u, echoes.size());
    EXPECT_EQ("POST", echoes[0].method);
    EXPECT_EQ(0u, echoes[0].bodySize);
    EXPECT_EQ("application/x-www-form-urlencoded", echoes[0].Header("Content-Type"));
    // Worked out from "a b&c=d+%": the space becomes %20, & %26, = %3d, + %2b and % %25, with
    // lower-case hex digits. Even = and & are encoded, so the server gets one value and not a
    // field c.
    const std::string encoded = "a%20b%26c%3dd%2b%25";
    // This route does not ask for the body to be kept, so the record is compared by its SHA-256
    // digest.
    EXPECT_EQ(Sha256Hex(encoded.data(), encoded.size()), echoes[1].bodyDigest);
    VeltoWebRequest_Dispose(empty);
    VeltoWebRequest_Dispose(text);

    // Every byte survives the encoding: only printable bytes outside the forbidden set stay as they are.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    // The input includes the zero byte, so it is passed with its length and not as a C string.
    const std::string allEncoded = FormTranscoder_DataEncode(reinterpret_cast<const unsigned char*>(all.data()), all.size());
    std::string decoded;
    for (size_t i = 0; i < allEncoded.size(); ++i)
    {
        // A bare plus must not appear: form decoders commonly read it as a space, which would
        // change the data.
        ASSERT_NE('+', allEncoded[i]);
        if (allEncoded[i] == '%')
        {
            // Reads the two hex digits after the percent sign. Together with the loop's own step,
            // i += 2 moves on by three characters, the length of one escape.
            decoded += char(std::stoi(allEncoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
            decoded += allEncoded[i];
    }
    EXPECT_EQ(all, decoded);
}

namespace
{
    // Requests dropped without Dispose: nothing references them once this returns.
    [[gnu::noinline]] void MakeAndDropRequests(const std::string& url)
    {
        // The function is kept out of line so that the pointers live in a frame that is gone when
        // the test collects. Inlined, they could stay in the test's own frame and hold the
        // requests.
        for (int i = 0; i < 8; ++i)
            (void)VeltoWebRequest_Get(M(url));
    }
}

TEST_F(WebRequestCallTest, ACollectedRequestIsReleasedOnTheMainThread)
{
    // The count covers the whole player, so the test compares with the value before and does not
    // expect zero.
    const size_t before = VeltoWebRequestManager::GetLiveRequestCount();
    MakeAndDropRequests(server.Url("/text"));
    EXPECT_EQ(before + 8, VeltoWebRequestManager::GetLiveRequestCount());
    for (int i = 0; i < 3; ++i)
    {
        // The order matters: the collection finds the dropped wrappers, the wait lets their
        // finalizers finish, and only then are the calls run that release the native requests on
        // the main thread. Several rounds give objects missed by one collection another chance.
        managed::GCCollect();
        managed::GCWaitForPendingFinalizers();
        managed::RunMainThreadCalls();
    }
    // The collector scans the stack conservatively: a stale slot may keep one alive.
    EXPECT_LE(VeltoWebRequestManager::GetLiveRequestCount(), before + 1);
}

// ---- Forms, URL completion and response headers ----

namespace
{
    // Builds the string with the array's length, so zero bytes inside the data survive. Null gives
    // "<null>", as in Text.
    std::string Bytes(managed::Array* array)
    {
        return array != nullptr ? std::string(static_cast<const char*>(managed::ArrayElementAddress(array, 1, 0)), managed::ArrayGetLength(array)) : "<null>";
    }
    // An empty input gives an array of length zero and skips the copy, since such an array has no
    // first element to address.
    managed::Array* ByteArray(const std::string& bytes)
    {
        managed::Array* array = managed::ArrayNew(GetCommonScriptingClasses()->byte, bytes.size());
        if (!bytes.empty())
            memcpy(managed::ArrayElementAddress(array, 1, 0), bytes.data(), bytes.size());
        return array;
    }
    // Counts matches that may share characters, because the search goes on one character after the
    // last start: "aa" is found twice in "aaa".
    size_t OverlappingOccurrences(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
}

// Builds one form step by step, first with fields only and then with files, checks difficult names
// in a second form, and finally posts both a filled and an empty form.
TEST_F(WebRequestCallTest, FormsEncodeFieldsOrPartsWithTheMatchingContentType)
{
    using namespace VeltoEngine;
    WWWForm* fields = WWWForm_New();
    WWWForm_AddField(fields, M("a"), M("1"));
    WWWForm_AddField(fields, M("b c"), M("x y&=+"));
    EXPECT_EQ("application/x-www-form-urlencoded", WWWForm_ContentType(fields));
    // Names and values are encoded separately and then joined: "b c" becomes b%20c and "x y&=+"
    // becomes x%20y%26%3d%2b. Only the separators added by the form stay as plain & and =.
    EXPECT_EQ("a=1&b%20c=x%20y%26%3d%2b", Bytes(WWWForm_get_data(fields)));
    EXPECT_EQ("application/x-www-form-urlencoded",
              Text(static_cast<managed::String*>(managed::DictionaryGetRefOrNull(WWWForm_get_headers(fields), M("Content-Type")))));

    // Boundaries: 40 letters or digits, new for every form.
    const std::string boundary = Bytes(fields->boundary);
    ASSERT_EQ(40u, boundary.size());
    // With letters and digits alone, the boundary can stand in the header's quoted parameter and
    // in the body without any escaping.
    EXPECT_EQ(std::string::npos, boundary.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    EXPECT_NE(boundary, Bytes(WWWForm_New()->boundary));

    // One file turns the whole form multipart; each part has its type, a text part names its charset.
    const std::string png9 = std::string("\x89PNG\r\n\x1a\n", 8) + "x";
    // Neither file name nor type is given, so both come from the content. Nine bytes, the PNG
    // signature and one more, count as an image: picture.png. The next call passes just the eight
    // bytes of the signature, which is not enough, and gets blob.dat with the general type.
    WWWForm_AddBinaryData(fields, M("picture"), ByteArray(png9), nullptr, nullptr);
    WWWForm_AddBinaryData(fields, M("blob"), ByteArray(png9.substr(0, 8)), nullptr, nullptr);
    EXPECT_EQ("multipart/form-data; boundary=\"" + boundary + "\"", WWWForm_ContentType(fields));
    const std::string body = Bytes(WWWForm_get_data(fields));
    // Four parts: the two fields added earlier, now written as text parts, and the two files.
    EXPECT_EQ(4u, OverlappingOccurrences(body, "\r\n--" + boundary + "\r\nContent-Type: "));
    EXPECT_EQ(2u, OverlappingOccurrences(body, "Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Disposition: form-data; name=\""));
    EXPECT_NE(std::string::npos, body.find("Content-Type: image/png\r\nContent-Disposition: form-data; name=\"picture\"; filename=\"picture.png\"\r\n\r\n" + png9));
    EXPECT_NE(std::string::npos, body.find("Content-Type: application/octet-stream\r\nContent-Disposition: form-data; name=\"blob\"; filename=\"blob.dat\""));
    // The last delimiter carries two more dashes after the boundary. That is what tells the
    // receiver that no further part follows.
    EXPECT_TRUE(body.ends_with("\r\n--" + boundary + "--\r\n"));

    // Names that are not plain printable ASCII, or that could open a word or end the quoted
    // parameter, are written as Q-encoded words.
    WWWForm* names = WWWForm_New();
    // The file name tries to close the quotes and add a second parameter. Encoded, the quote is
    // =22, the semicolon =3B, the equals sign =3D and the space an underscore; é becomes its two
    // UTF-8 bytes, =C3=A9.
    WWWForm_AddBinaryData(names, M("caf\xC3\xA9 au lait"), ByteArray("1"), M("a\"; filename=\"b"), M("text/x"));
    // Both texts are printable ASCII and still need encoding: "=?" opens an encoded word, and a
    // backslash escapes the next character inside quotes.
    WWWForm_AddBinaryData(names, M("x=?y"), ByteArray("2"), M("back\\slash"), nullptr);
    const std::string encoded = Bytes(WWWForm_get_data(names));
    EXPECT_NE(std::string::npos, encoded.find("name=\"=?utf-8?Q?caf=C3=A9_au_lait?=\"; filename=\"=?utf-8?Q?a=22=3B_filename=3D=22b?=\"\r\n")) << encoded;
    EXPECT_NE(std::string::npos, encoded.find("name=\"=?utf-8?Q?x=3D=3Fy?=\"; filename=\"=?utf-8?Q?back=5Cslash?=\"")) << encoded;
    // One file name per part. A third match would mean that the text inside the first name had
    // become a parameter.
    EXPECT_EQ(2u, OverlappingOccurrences(encoded, "filename=\""));

    // Null contents: a null-reference error and nothing appended.
    const Raised nullContents = Catch([&] { WWWForm_AddBinaryData(names, M("n"), nullptr, nullptr, nullptr); });
    EXPECT_EQ("System.NullReferenceException", nullContents.className);
    EXPECT_EQ(2, names->fieldNames->m_Size);
    EXPECT_EQ(2, names->formData->m_Size);

    // Posted: the server sees the body and the form's content type; an empty form sends no body.
    HttpRoute echo;
    echo.kind = HttpRoute::kEcho;
    // Makes the server keep the body in its record and send it back, so the bytes can be compared
    // directly here.
    echo.echoBody = true;
    server.SetRoute("/echo", echo);
    net::VeltoWebRequest* multipart = VeltoWebRequest_PostForm(M(server.Url("/echo")), fields);
    SendAndWait(multipart);
    net::VeltoWebRequest* empty = VeltoWebRequest_PostForm(M(server.Url("/echo")), WWWForm_New());
    SendAndWait(empty);
    const std::vector<EchoRecord> echoes = server.Echoes();
    ASSERT_EQ(2u, echoes.size());
    EXPECT_EQ("POST", echoes[0].method);
    // Compared with the data taken from the form earlier, so the body must come out the same when
    // it is built again for the post.
    EXPECT_EQ(body, echoes[0].body);
    EXPECT_EQ("multipart/form-data; boundary=\"" + boundary + "\"", echoes[0].Header("Content-Type"));
    // The echoed response has other lines before the body, so only its end is compared.
    EXPECT_TRUE(Bytes(DownloadHandler_get_data(VeltoWebRequest_get_downloadHandler(multipart))).ends_with("\n" + body));
    EXPECT_EQ(0u, echoes[1].bodySize);
    EXPECT_EQ("application/x-www-form-urlencoded", echoes[1].Header("Content-Type"));
    VeltoWebRequest_Dispose(multipart);
    VeltoWebRequest_Dispose(empty);
}

TEST_F(WebRequestCallTest, AssignedUrlsAreCompletedAgainstTheLocalBase)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/path/x?q=1", "http://localhost/path/x?q=1"},
        {"example.com/a/b", "http://example.com/a/b"},
        {"www.example.com:8080", "http://www.example.com:8080/"},
        {"HTTP://Example.COM/A%20b?c=%41", "http://example.com/A%20b?c=%41"},
        {"http://host/a b\xC3\xA9", "http://host/a%20b%C3%A9"},
        {"relative/x", "http://localhost/relative/x"},
        {"./dot", "http://localhost/dot"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"file:///tmp/a%20b", "file:///tmp/a b"},
        {"file://example.com/share/x", "file://example.com/share/x"},
    };
    for (const auto& [assigned, completed] : cases)
        EXPECT_EQ(completed, Text(VeltoEngineInternal::WebRequestUtils_MakeInitialUrl(M(assigned), M(VeltoEngineInternal::kLocalBaseUrl)))) << assigned;

    // Bad input is told apart by exception class: empty text, null text and text that cannot be
    // parsed each have their own.
    EXPECT_EQ("System.IndexOutOfRangeException", Catch([&] { (void)VeltoEngineInternal::WebRequestUtils_MakeInitialUrl(M(""), nullptr); }).className);
    EXPECT_EQ("System.NullReferenceException", Catch([&] { (void)VeltoEngineInternal::WebRequestUtils_MakeInitialUrl(nullptr, nullptr); }).className);
    EXPECT_EQ("System.UriFormatException", Catch([&] { (void)VeltoEngineInternal::WebRequestUtils_MakeInitialUrl(M("http://[bad"), nullptr); }).className);

    // The url setter completes the text before the native request sees it.
    net::VeltoWebRequest* request = VeltoWebRequest_Get(M("/index.html"));
    // The request is never sent, so nothing has to listen at this address. The getter shows the
    // completed URL, not the text that was assigned.
    EXPECT_EQ("http://localhost/index.html", Text(VeltoWebRequest_get_url(request)));
    EXPECT_EQ("System.IndexOutOfRangeException", Catch([&] { VeltoWebRequest_set_url(request, M("")); }).className);
    VeltoWebRequest_Dispose(request);
}

// The same request is asked before and after its transfer. Null means that there is no response
// yet, so script can tell this from a response without headers.
TEST_F(WebRequestCallTest, ResponseHeadersAreNullBeforeAResponseAndIgnoreCaseAfter)
{
    net::VeltoWebRequest* request = VeltoWebRequest_Get(M(server.Url("/text")));
    EXPECT_EQ(nullptr, VeltoWebRequest_GetResponseHeaders(request));
    SendAndWait(request);
    managed::KeyedStoreObject* headers = VeltoWebRequest_GetResponseHeaders(request);
    ASSERT_NE(nullptr, headers);
    EXPECT_EQ("text/plain", Text(static_cast<managed::String*>(managed::DictionaryGetRefOrNull(headers, M("content-type")))));
    // The dictionary itself ignores case: both spellings find the one entry, which the server sent
    // as "Content-Type".
    EXPECT_EQ("text/plain", Text(static_cast<managed::String*>(managed::DictionaryGetRefOrNull(headers, M("CONTENT-TYPE")))));
    VeltoWebRequest_Dispose(request);
}

// Runs a texture handler through a real transfer, once with an image and once with bytes that
// cannot be decoded.
TEST_F(WebRequestCallTest, ADownloadedImageBecomesATextureUploadedOnTheMainThread)
{
    // The texture work is reached through these two hooks. If the started player had not set them,
    // no download could become a texture, so the test stops here.
    ASSERT_NE(nullptr, GetWebRequestServices().createTextureFromImage);
    ASSERT_NE(nullptr, GetWebRequestServices().finishTextureUpload);
    // A 2 x 1 RGB PNG, and bytes that are no image (the 8 x 8 placeholder).
    const std::string png(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x02\x00\x00\x00\x7b\x40\xe8\xdd\x00"
        "\x00\x00\x0f\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xc0\xf0\x9f\x01\x00\x07\xff\x01\xff\x01\x7f\x89\xa7\x00\x00\x00\x00\x49\x45\x4e\x44"
        "\xae\x42\x60\x82",
        72);
    // The number is the expected width: 2 from the image itself, 8 from the placeholder. The
    // widths differ, so the check shows which of the two was made.
    const std::pair<std::string, int> cases[] = {{png, 2}, {"not an image", 8}};
    int index = 0;
    for (const auto& [body, width] : cases)
    {
        HttpRoute route;
        route.body = body;
        const std::string path = "/image" + std::to_string(index++);
        server.SetRoute(path, route);
        auto* handler = static_cast<net::DownloadHandler*>(managed::ObjectNew(ModuleClass("DownloadHandler")));
        handler->m_Ptr = Call<void*(managed::Object*, bool)>(
            "VeltoEngine.Networking.DownloadHandlerTexture::Create(VeltoEngine.Networking.DownloadHandlerTexture,System.Boolean)", handler, true);
        net::VeltoWebRequest* request = VeltoWebRequest_Get(M(server.Url(path)));
        // Replaces the buffer that Get attached. This has to come before the send, since a sent
        // request refuses a new handler.
        VeltoWebRequest_set_downloadHandler(request, handler);
        SendAndWait(request);
        // Asks the native handler first. A missing texture stops the test here, before the managed
        // call makes a wrapper.
        Texture2D* texture = static_cast<DownloadHandlerTexture*>(handler->m_Ptr)->GetTexture();
        ASSERT_NE(nullptr, texture) << path;
        EXPECT_EQ(width, texture->GetDataWidth()) << path;
        EXPECT_NE(nullptr, (Call<managed::Object*(managed::Object*)>("VeltoEngine.Networking.DownloadHandlerTexture::InternalGetTextureNative()", handler)));
        // This flag may still be changed after the send. Were it left on, Dispose would release
        // the handler and the explicit Release below would raise for a released receiver.
        VeltoWebRequest_set_ownsDownloadHandler(request, false);
        VeltoWebRequest_Dispose(request);
        Call<void(managed::Object*)>("VeltoEngine.Networking.DownloadHandler::Release()", handler);
    }
}

// First a redirect that is followed to its end, then a request disposed while its response is
// still under way.
TEST_F(WebRequestCallTest, RedirectsChangeTheUrlAndADisposeMidTransferClosesTheConnection)
{
    server.SetRedirect("/moved/here", 302, "/text");
    net::VeltoWebRequest* moved = VeltoWebRequest_Get(M(server.Url("/moved/here")));
    SendAndWait(moved);
    EXPECT_EQ(200, VeltoWebRequest_get_responseCode(moved));
    // The URL is the one that finally answered, no longer the one assigned: /moved/here has become
    // /text.
    EXPECT_EQ(server.Url("/text"), Text(VeltoWebRequest_get_url(moved)));
    VeltoWebRequest_Dispose(moved);

    // Disposed while the server stalls: the transfer is aborted and the server sees the close.
    HttpRoute stall;
    stall.kind = HttpRoute::kStall;
    server.SetRoute("/stall", stall);
    net::VeltoWebRequest* stalled = VeltoWebRequest_Get(M(server.Url("/stall")));
    (void)VeltoWebRequest_SendWebRequest(stalled);
    auto* native = static_cast<::VeltoWebRequest*>(stalled->m_Ptr);
    // One limit of 20 seconds for both loops below, so waiting for the response shortens the time
    // left for the close.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A response code other than 0 means that the response has begun. Waiting for it makes sure
    // the Dispose hits a running transfer and not a connection that is still being opened.
    while (native->GetResponseCode() == 0 && std::chrono::steady_clock::now() < deadline)
    {
        GetBackgroundWorker()->RunMainThreadCallbacks();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // After this the native pointer taken above must not be used; the second loop asks only the
    // server.
    VeltoWebRequest_Dispose(stalled);
    EXPECT_EQ(nullptr, stalled->m_Ptr);
    // The close reaches the server some time after Dispose returns, so the test waits for it and
    // keeps running the main thread's callbacks.
    while (server.ClosedStalls().empty() && std::chrono::steady_clock::now() < deadline)
    {
        GetBackgroundWorker()->RunMainThreadCallbacks();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(std::vector<std::string>{"/stall"}, server.ClosedStalls());
}

// ---- The downloaded texture and the unused-asset collection ----

// Until script reads it, nothing but its handler knows a downloaded texture: the collection (what
// Resources.UnloadUnusedAssets and a single-mode scene load run) must keep it, also while workers
// still decode; once read it is an ordinary asset, and once its handler is gone an unreferenced
// texture is unloaded.
TEST_F(WebRequestCallTest, ADownloadedTextureOutlivesCollectionsUntilReadAndUnloadsOnceUnreferenced)
{
    HttpRoute route;
    route.body = "not an image";  // decodes to the 8 x 8 placeholder
    server.SetRoute("/texture", route);
    const std::string read = "VeltoEngine.Networking.DownloadHandlerTexture::InternalGetTextureNative()";
    // One download with the parts that are let go separately. The texture is remembered by
    // instance ID and not by pointer, since it may be gone when it is looked up again.
    struct Download
    {
        net::DownloadHandler* handler;
        net::VeltoWebRequest* request;
        int32_t textureID;
    };
    std::vector<Download> downloads;
    for (int i = 0; i < 3; ++i)
    {
        auto* handler = static_cast<net::DownloadHandler*>(managed::ObjectNew(ModuleClass("DownloadHandler")));
        handler->m_Ptr = Call<void*(managed::Object*, bool)>(
            "VeltoEngine.Networking.DownloadHandlerTexture::Create(VeltoEngine.Networking.DownloadHandlerTexture,System.Boolean)", handler, true);
        net::VeltoWebRequest* request = VeltoWebRequest_Get(M(server.Url("/texture")));
        VeltoWebRequest_set_downloadHandler(request, handler);
        // The handler must outlast its request here, because it is what keeps an unread texture
        // alive. The test releases it by itself at the end.
        VeltoWebRequest_set_ownsDownloadHandler(request, false);
        (void)VeltoWebRequest_SendWebRequest(request);
        // The ID is filled in after the transfers, when the texture exists.
        downloads.push_back({handler, request, 0});
    }
    // The main thread collects again and again while the workers decode.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The same condition as in Wait, for all three requests together. The loop below cannot use
    // Wait because it has to collect on each turn.
    auto allDone = [&] {
        for (const Download& download : downloads)
        {
            if (!(Native(download.request).IsDone() && !Native(download.request).AreStepsRunning()))
                return false;
        }
        return true;
    };
    while (!allDone() && std::chrono::steady_clock::now() < deadline)
    {
        // Placed before the callbacks, so collections fall at many points of the decoding and of
        // the steps that finish a texture on the main thread.
        CollectUnusedAssets();
        GetBackgroundWorker()->RunMainThreadCallbacks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(allDone());
    // One more collection with all transfers finished: the textures now exist, and script has read
    // none of them.
    CollectUnusedAssets();
    for (Download& download : downloads)
    {
        // The native getter does not count as a read by script. The third texture is fetched here
        // as well and is still kept for its handler later.
        Texture2D* texture = static_cast<DownloadHandlerTexture*>(download.handler->m_Ptr)->GetTexture();
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(8, texture->GetDataWidth());
        download.textureID = texture->GetInstanceID();
    }

    // Read after the collections: the wrapper names the live texture, which is an ordinary asset now.
    ScriptingObjectPtr wrapper = Call<managed::Object*(managed::Object*)>(read, downloads[0].handler);
    ASSERT_NE(nullptr, wrapper);
    // Compares IDs, so the wrapper must stand for the very texture made by the download and not
    // for a new one.
    EXPECT_EQ(downloads[0].textureID, ScriptingObjectGetInstanceID(wrapper));
    Texture2D* first = static_cast<Texture2D*>(FindRegisteredObject(downloads[0].textureID));
    ASSERT_NE(nullptr, first);
    // No flags are left that would protect the texture, so from its read on it is treated like any
    // other asset.
    EXPECT_EQ(0, first->GetHideFlags());
    EXPECT_EQ(8, first->GetDataWidth());
    // Destroyed before its read: the read gives null, not a wrapper of the freed texture.
    DeleteEngineObject(FindRegisteredObject(downloads[1].textureID));
    // The handler is still alive but its texture is not. It must find that out at the read and may
    // not rely on a pointer kept from before.
    EXPECT_EQ(nullptr, (Call<managed::Object*(managed::Object*)>(read, downloads[1].handler)));
    // Never read: still kept while its handler lives.
    CollectUnusedAssets();
    EXPECT_NE(nullptr, FindRegisteredObject(downloads[2].textureID));

    // The handlers and requests go; nothing references the textures: the collection unloads them.
    for (Download& download : downloads)
    {
        // The requests do not own the handlers, so Dispose leaves those in place and each needs
        // its own Release.
        VeltoWebRequest_Dispose(download.request);
        Call<void(managed::Object*)>("VeltoEngine.Networking.DownloadHandler::Release()", download.handler);
    }
    // Runs what is still queued for the main thread before the collection, so that no waiting
    // callback is left from the released requests.
    GetBackgroundWorker()->RunMainThreadCallbacks();
    CollectUnusedAssets();
    // Texture 0 was read, texture 1 was already destroyed by the test, and texture 2 was held only
    // by its handler. None of the IDs may lead to an object any more.
    for (const Download& download : downloads)
        EXPECT_EQ(nullptr, FindRegisteredObject(download.textureID)) << download.textureID;
}
