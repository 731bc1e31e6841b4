#include <string>

#include "ManagedApi/VeltoWebRequestModule/UriReference.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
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
        if (!WebRequestRedirectTo(ToText(baseUri), ToText(redirectUri), result, error))
            managed::RaiseByName("System", "UriFormatException", error.c_str());
        return managed::StringNew(result.c_str());
    }

    void DeclareWebRequestModule(managed::Image* image)
    {
        using namespace managed;
        Class* systemObject = GetCoreClass("System", "Object");
        Class* operation = nullptr;
        if (Image* core = ImageFromName("VeltoEngine.CoreModule.dll"))
            operation = ClassFromName(core, "VeltoEngine", "AsyncOperation");
        DeclareDerivedClass(image, "VeltoEngine.Networking", "VeltoWebRequestAsyncOperation", operation != nullptr ? operation : systemObject);
        auto utils = DeclareDerivedClass(image, "VeltoEngineInternal", "WebRequestUtils", systemObject, kClassPublic | kClassSealed);
        utils.Method<&WebRequestUtils_RedirectTo>("RedirectTo");
    }

    bool g_Registered = false;
}

void RegisterWebRequestModuleImage()
{
    if (g_Registered)
        return;
    g_Registered = true;
    managed::RegisterImageContents("VeltoEngine.VeltoWebRequestModule.dll", &DeclareWebRequestModule);
}
