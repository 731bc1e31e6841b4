#pragma once
// What the web-request modules need from the layers above them: the texture decoding and upload
// behind the texture download handler.
#include <cstddef>
#include <cstdint>

class Texture2D;

struct WebRequestServices
{
    // A new texture from PNG or JPEG bytes (other bytes give the loader's 8x8 placeholder); null when
    // loading fails. Runs on a worker thread.
    // Filled by VeltoWebRequestTexture.
    Texture2D* (*createTextureFromImage)(const uint8_t* bytes, size_t length, bool markNonReadable) = nullptr;
    // Completes the texture's upload to the graphics device, on the main thread.
    // Filled by VeltoWebRequestTexture.
    void (*finishTextureUpload)(Texture2D* texture) = nullptr;
};

const WebRequestServices& GetWebRequestServices();
void InstallWebRequestServices(const WebRequestServices& services);
void ResetWebRequestServices();
