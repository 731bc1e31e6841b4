#include "Modules/VeltoWebRequest/Public/WebRequestServices.h"
#include "Modules/VeltoWebRequestTexture/DownloadHandlerTexture.h"
#include "Runtime/Graphics/Texture/ImageDecoding.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // Runs on the worker that finishes the request. The texture is made and decoded before it enters
    // the object table, so nothing on another thread (a collection of unused assets on the main
    // thread among them) sees it half decoded or can destroy it meanwhile; it enters the table already
    // flagged to stay loaded, as nothing references it until script reads it (the handler clears the
    // flag, see DownloadHandlerTexture.h). Nothing reaches the graphics device here.
    Texture2D* CreateTextureFromImage(const uint8_t* bytes, size_t length, bool markNonReadable)
    {
        const TypeRecord* type = TYPEOF(Texture2D);
        Object* produced = ProduceObjectFromType(type, type, Object::AllocateNextInstanceID(), kMemBaseObject, kCreateObjectFromNonMainThread);
        if (produced == nullptr)
            return nullptr;
        Texture2D* texture = static_cast<Texture2D*>(produced);
        texture->Reset();
        if (!DecodeImageIntoTexture(*texture, bytes, length, false, markNonReadable))
        {
            DeleteEngineObject(texture);  // never registered: only its resources go
            return nullptr;
        }
        texture->SetHideFlags(texture->GetHideFlags() | DownloadHandlerTexture::kKeepLoadedHideFlag);
        Object::RegisterInTablesLocked(texture);
        return texture;
    }

    // On the main thread: mips and the device upload.
    void FinishTextureUpload(Texture2D* texture) { texture->RebuildMipsAndUpload(); }
}

// Fills the web-request modules' texture hooks with the textures module's decoding and upload.
void InstallWebRequestTextureLayer()
{
    WebRequestServices services = GetWebRequestServices();
    services.createTextureFromImage = &CreateTextureFromImage;
    services.finishTextureUpload = &FinishTextureUpload;
    InstallWebRequestServices(services);
}

namespace
{
    // The texture download module fills the texture hooks of the web-request services; it has no
    // start-up or clean-up work.
    LayerRegistration s_VeltoWebRequestTextureLayer({"VeltoWebRequestTexture", &InstallWebRequestTextureLayer, nullptr, nullptr});
}
