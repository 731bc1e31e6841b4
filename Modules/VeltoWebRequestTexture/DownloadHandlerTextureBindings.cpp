// The internal calls of the managed texture download handler.
#include "Modules/VeltoWebRequestTexture/DownloadHandlerTexture.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
    void* Create(ScriptingObjectPtr /*managedHandler*/, bool readable)
    {
        DownloadHandlerTexture* handler = VELTO_NEW(DownloadHandlerTexture, kMemWebRequest, readable);
        handler->OnAttachScriptingObject();
        return handler;
    }

    // The texture's managed wrapper once the download is done (null when loading failed or the
    // texture was destroyed). With its wrapper made the texture belongs to script: the handler stops
    // keeping it loaded.
    ScriptingObjectPtr InternalGetTextureNative(ScriptingObjectPtr self)
    {
        DownloadHandlerTexture& handler = ScriptingObjectGetSelfRecordOrThrow<DownloadHandlerTexture>(self);
        if (!handler.IsDone())
            RaiseInvalidOperationException("Texture has not yet finished downloading");
        ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(handler.GetTexture());
        if (wrapper != nullptr)
            handler.MarkTextureHandedToScript();
        return wrapper;
    }

    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.Networking.DownloadHandlerTexture::Create", &Create);
        RegisterInternalCallFunction("VeltoEngine.Networking.DownloadHandlerTexture::InternalGetTextureNative", &InternalGetTextureNative);
    }

    const InternalCallRegistration registration(&Register);
}
