#pragma once
// The streamed-texture sample of --streamed-textures: the sample's "SampleTexture" at 1024 x 1024
// (each of its 4 x 4 texels a 256 x 256 block, so the quad looks as in the plain sample), three more
// 1024 x 1024 textures ("Streamed1" to "Streamed3") and a 256 x 256 cube map ("StreamedCube"), all
// non-readable with their pixels moved into the resource file "sharedassets0.resS" of the player
// data archive, which the textures refer to by offset and size. They load with the first scene's
// shared assets and reach the device through the asynchronous upload.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Cubemap;
class Object;
class PreloadData;
class Texture2D;
struct TypeRecord;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    inline constexpr const char* kStreamedTextureResource = "sharedassets0.resS";
    inline constexpr int kStreamedTextureSize = 1024;
    inline constexpr int kStreamedCubeSize = 256;
    inline constexpr int kStreamedExtraTextureCount = 3;
    // The extra textures and the cube in the first scene's shared assets.
    inline constexpr int64_t kStreamedTextureLocalID = 190;  // 190..192
    inline constexpr int64_t kStreamedCubeLocalID = 193;

    // The byte at offset i of extra texture n (1..3) and of cube face f (n = 10 + f): a pattern that
    // differs between textures, rows and levels.
    inline uint8_t StreamedTexturePatternByte(int n, uint64_t i) { return uint8_t(uint64_t(n) * 37 + i * 13 + (i >> 12)); }

    struct StreamedTextureSample
    {
        std::vector<uint8_t> resource;  // the bytes of "sharedassets0.resS"
        std::vector<Texture2D*> textures;
        Cubemap* cube = nullptr;
    };

    // Turns the sample texture (already made by MakeSampleTextureContent) into its streamed 1024 x 1024
    // form and makes the other streamed textures; false with the reason in error.
    [[nodiscard]] bool MakeStreamedTextureSample(const std::function<Object*(const TypeRecord*)>& make, Texture2D& sampleTexture,
                                                 StreamedTextureSample& sample, std::string& error);
    // The extra textures and the cube into the shared assets and their preload list.
    void AddStreamedTextureAssets(const StreamedTextureSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload);
}
