#pragma once
// What the texture layer needs from the layers above it: the global shader properties, the crunch
// decoder, the formats of render, volume and array textures, the current camera's size and the sprites. Every member may be null; its comment
// names the default. A provider copies the current record, sets its members and installs it.
#include <cstdint>

class Object;
class Texture;

struct TextureServices
{
    // Sets every texture property of the global shader properties that holds the texture id to 0.
    // Null: nothing is cleared.
    // Filled by VeltoShaderAsset.
    void (*clearGlobalTextureReferences)(uint32_t textureID) = nullptr;
    // Decodes crunched data of the format into its plain block format: the new format, data and
    // size (the data allocated under the temporary label). Null or false: the decode failed.
    // Filled by VeltoTextures.
    bool (*decrunch)(int32_t format, const uint8_t* data, uint64_t size, int32_t* outFormat, uint8_t** outData, uint64_t* outSize) = nullptr;
    // The format of a render texture's created colour surface, else its descriptor's colour format
    // (-1 when unset). Null: -1.
    // Filled by VeltoTextures.
    int32_t (*getRenderTextureFormat)(const Object& renderTexture) = nullptr;
    // The stored format of a volume or array texture. Null: -1.
    // Filled by VeltoTextures.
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
    // Makes a built-in cube map: hidden (hide flags 61), one texel a face in RGBA32 with every face
    // the colour's four bytes, stored as sRGB data, named, clamped on every axis when asked. Null
    // member or result: the built-in cube maps are absent (their properties and default entry stay
    // empty).
    // Filled by VeltoTextures.
    Texture* (*makeBuiltinCubemap)(const char* name, const uint8_t colour[4], bool clamp) = nullptr;
    // Makes a built-in volume texture: hidden (hide flags 61), of the size and format from the pixels
    // (width x height x depth texels), no mips, stored as linear data for a one-channel format and as
    // sRGB data otherwise, named, point-filtered without anisotropy when asked. Null member or result:
    // the built-in volume textures are absent.
    // Filled by VeltoTextures.
    Texture* (*makeBuiltinVolumeTexture)(const char* name, int width, int height, int depth, int format, const uint8_t* pixels, bool pointFilter) = nullptr;
    // Makes a built-in 2D array texture of one 1 x 1 layer (dimension 5): hidden, RGBA32 with every
    // texel the colour's four bytes, sRGB data, named. Null for any other dimension (the built-in
    // cube array is made by the cube-array class itself). Null member or result: the built-in
    // array texture is absent.
    // Filled by VeltoTextures.
    Texture* (*makeBuiltinArrayTexture)(const char* name, int dimension, const uint8_t colour[4]) = nullptr;
    // Every sprite rebuilds its render data. Null: nothing happens.
    // Filled by VeltoSprites.
    void (*refreshSprites)() = nullptr;
};

const TextureServices& GetTextureServices();
void InstallTextureServices(const TextureServices& services);
void ResetTextureServices();
