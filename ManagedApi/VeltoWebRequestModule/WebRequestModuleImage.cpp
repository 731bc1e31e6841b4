#include <string>

#include "ManagedApi/VeltoWebRequestModule/UriReference.h"
#include "ManagedApi/VeltoWebRequestModule/WWWApi.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestApi.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestClasses.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestForms.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // The converted text is a buffer the caller must free, so it is copied before FreeText; a null
    // buffer gives an empty string.
    std::string ToText(managed::String* string)
    {
        char* utf8 = managed::StringToUtf8(string);
        std::string text(utf8 != nullptr ? utf8 : "");
        managed::FreeText(utf8);
        return text;
    }

    // VeltoEngineInternal.WebRequestUtils.RedirectTo: the engine calls it for every redirect.
    managed::String* WebRequestUtils_RedirectTo(managed::String* baseUri, managed::String* redirectUri)
    {
        std::string result;
        std::string error;
        // The call fills either the result or the error text. Raising does not return, so a failed
        // redirect never reaches the line that builds the string.
        if (!WebRequestRedirectTo(ToText(baseUri), ToText(redirectUri), result, error))
            managed::RaiseByName("System", "UriFormatException", error.c_str());
        return managed::StringNew(result.c_str());
    }

    // The request, its method and error enums, and the handler classes with their native records.
    void DeclareRequestClasses(managed::Image* image)
    {
        using namespace managed;
        using namespace VeltoEngine::Networking;
        constexpr const char* kNamespace = "VeltoEngine.Networking";

        // The three handler base classes come first, since the derived handlers and the request's
        // fields refer to them through ClassOf.
        auto certificate = DeclareClass<CertificateHandler>(image, kNamespace, "CertificateHandler");
        certificate.Field("m_Ptr", &CertificateHandler::m_Ptr, kFieldPrivate);
        auto download = DeclareClass<DownloadHandler>(image, kNamespace, "DownloadHandler");
        download.Field("m_Ptr", &DownloadHandler::m_Ptr, kFieldPrivate);
        // Derives from DownloadHandler and declares no field of its own, so m_Ptr is the inherited
        // one.
        DeclareClass<DownloadHandlerBuffer>(image, kNamespace, "DownloadHandlerBuffer", ClassOf<DownloadHandler>(), kClassPublic | kClassSealed);
        auto upload = DeclareClass<UploadHandler>(image, kNamespace, "UploadHandler");
        upload.Field("m_Ptr", &UploadHandler::m_Ptr, kFieldPrivate);
        DeclareClass<UploadHandlerRaw>(image, kNamespace, "UploadHandlerRaw", ClassOf<UploadHandler>(), kClassPublic | kClassSealed);

        using Request = VeltoEngine::Networking::VeltoWebRequest;
        auto request = DeclareClass<Request>(image, kNamespace, "VeltoWebRequest");
        request.Field("m_Ptr", &Request::m_Ptr, kFieldPrivate);
        // The handler's class is named explicitly so that the managed field gets that exact type.
        request.FieldOf("m_DownloadHandler", &Request::m_DownloadHandler, TypeRef{ClassOf<DownloadHandler>()}, kFieldPrivate);
        request.FieldOf("m_UploadHandler", &Request::m_UploadHandler, TypeRef{ClassOf<UploadHandler>()}, kFieldPrivate);
        request.FieldOf("m_CertificateHandler", &Request::m_CertificateHandler, TypeRef{ClassOf<CertificateHandler>()}, kFieldPrivate);
        request.Field("m_OwnsCertificateHandler", &Request::m_OwnsCertificateHandler, kFieldPrivate);
        request.Field("m_OwnsDownloadHandler", &Request::m_OwnsDownloadHandler, kFieldPrivate);
        request.Field("m_OwnsUploadHandler", &Request::m_OwnsUploadHandler, kFieldPrivate);
        // Both enums are nested in the request class, which therefore has to be declared before
        // them.
        DeclareEnum<Request::VeltoWebRequestMethod>(image, kNamespace, "VeltoWebRequestMethod", kClassNestedPublic | kClassSealed, ClassOf<Request>());
        DeclareEnum<Request::VeltoWebRequestError>(image, kNamespace, "VeltoWebRequestError", kClassNestedPublic | kClassSealed, ClassOf<Request>());
    }

    void DeclareWebRequestModule(managed::Image* image)
    {
        using namespace managed;
        DeclareRequestClasses(image);
        Class* systemObject = GetCoreClass("System", "Object");
        // Stays null when the core image or its AsyncOperation class is not found; the operation
        // class then derives from System.Object, so the module can still be declared.
        Class* operation = nullptr;
        if (Image* core = ImageFromName("VeltoEngine.CoreModule.dll"))
            operation = ClassFromName(core, "VeltoEngine", "AsyncOperation");
        auto webOperation = DeclareClass<VeltoEngine::Networking::VeltoWebRequestAsyncOperation>(
            image, "VeltoEngine.Networking", "VeltoWebRequestAsyncOperation", operation != nullptr ? operation : systemObject);
        // Needs the class VeltoWebRequest, one reason why DeclareRequestClasses runs at the top.
        webOperation.FieldOf("m_WebRequest", &VeltoEngine::Networking::VeltoWebRequestAsyncOperation::m_WebRequest,
                             TypeRef{ClassOf<VeltoEngine::Networking::VeltoWebRequest>()}, kFieldPrivate);
        // Has to precede DeclareWebRequestForms, which finds this class by name to add
        // MakeInitialUrl and skips that step when it is absent.
        auto utils = DeclareDerivedClass(image, "VeltoEngineInternal", "WebRequestUtils", systemObject, kClassPublic | kClassSealed);
        utils.Method<&WebRequestUtils_RedirectTo>("RedirectTo");
        DeclareWebRequestForms(image);
        DeclareWebRequestApi(image);
        DeclareWWWApi(image);
    }

    bool g_Registered = false;
}

void RegisterWebRequestModuleImage()
{
    if (g_Registered)
        return;
    // Set before the call, so repeated or nested calls return early and the contents are
    // registered once.
    g_Registered = true;
    managed::RegisterImageContents("VeltoEngine.VeltoWebRequestModule.dll", &DeclareWebRequestModule);
}
