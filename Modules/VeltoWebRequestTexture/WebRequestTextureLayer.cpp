#include "Modules/VeltoWebRequest/Public/WebRequestServices.h"
#include "Runtime/Graphics/Texture/ImageDecoding.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // Runs on the worker that finishes the request. The new texture is reachable from nowhere else
    // until the handler is done: creating it takes the object table's and the device's locks, and
    // decoding touches only its own image. Nothing reaches the graphics device here.
    Texture2D* CreateTextureFromImage(const uint8_t* bytes, size_t length, bool markNonReadable)
    {
        Texture2D* texture = CreateObjectOfType<Texture2D>();
        if (texture == nullptr)
            return nullptr;
        texture->Reset();
        if (!DecodeImageIntoTexture(*texture, bytes, length, false, markNonReadable))
        {
            DeleteEngineObject(texture);
            return nullptr;
        }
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
