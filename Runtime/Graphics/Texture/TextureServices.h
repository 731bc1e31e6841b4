#pragma once
// What the texture layer needs from the layers above it: the global shader properties, the crunch
// decoder, the formats of render, volume and array textures, the current camera's size and the sprites. Every member may be null; its comment
// names the default. A provider copies the current record, sets its members and installs it.
#include <cstdint>

class Object;

struct TextureServices
{
    // Sets every texture property of the global shader properties that holds the texture id to 0.
    // Null: nothing is cleared.
    // Filled by VeltoShaderAsset.
    void (*clearGlobalTextureReferences)(uint32_t textureID) = nullptr;
    // Decodes crunched data of the format into its plain block format: the new format, data and
    // size (the data allocated under the temporary label). Null or false: the decode failed.
    // Waits for the crunch module.
    bool (*decrunch)(int32_t format, const uint8_t* data, uint64_t size, int32_t* outFormat, uint8_t** outData, uint64_t* outSize) = nullptr;
    // The format of a render texture's created colour surface, else its descriptor's colour format
    // (-1 when unset). Null: -1.
    // Waits for the render textures module.
    int32_t (*getRenderTextureFormat)(const Object& renderTexture) = nullptr;
    // The stored format of a volume or array texture. Null: -1.
    // Waits for the volume textures module.
    int32_t (*getStoredTextureFormat)(const Object& texture) = nullptr;
    // The pixel width and height of the current camera's viewport. Null or false: no camera renders
    // (the temporary pool then refuses camera-relative sizes).
    // Filled by VeltoMaterials.
    bool (*getCurrentCameraPixelSize)(int& width, int& height) = nullptr;
    // The camera inside its render call: its pixel rectangle and its normalized viewport rectangle
    // (x, y, width, height). Null or false: no camera renders (binding the back buffer then sets
    // the whole screen as the viewport).
    // Filled by VeltoMaterials.
    bool (*getRenderingCamera)(float pixelRect[4], float normalizedRect[4]) = nullptr;
    // The screen's size in pixels. Null: 0 x 0.
    // Filled by VeltoMaterials.
    void (*getScreenSize)(int& width, int& height) = nullptr;
    // The width and height factors of dynamically scaled surfaces. Null: 1 and 1.
    // Empty in the player: no surface is scaled dynamically on this platform, so the factors are 1.
    void (*getDynamicScale)(float& widthFactor, float& heightFactor) = nullptr;
    // Every sprite rebuilds its render data. Null: nothing happens.
    // Waits for the sprites module.
    void (*refreshSprites)() = nullptr;
};

const TextureServices& GetTextureServices();
void InstallTextureServices(const TextureServices& services);
void ResetTextureServices();
