#pragma once
// The lens-flare sample of --flare: the sample's first scene with a FlareLayer on its camera and the
// point light "Flare Light" whose flare is "SampleFlare", three white sprites (of the white texture
// "FlareTexture", texture layout 2: one image over the whole texture) tinted kFlareElements' colours
// and strung along the line from the light's screen position through the screen centre. The ground
// lies on layer 2, which the flare's occlusion rays pass through (the camera sits inside its box).
#include <cstdint>
#include <functional>
#include <string>

class Camera;
class Flare;
class GameObject;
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
    inline constexpr int64_t kFlareAssetLocalID = 210;
    inline constexpr int64_t kFlareTextureLocalID = 211;
    // The light, up and to the right of the quad, between it and the camera.
    inline constexpr float kFlareLightPosition[3] = {0.6f, 1.2f, -1.0f};
    inline constexpr float kFlareCameraPosition[3] = {0.0f, 0.0f, -5.0f};
    // Each sprite: its place along the flare line (0 on the light, 1 at the screen centre), its size
    // and its colour (bytes, added over the picture).
    struct FlareSampleElement
    {
        float position;
        float size;
        uint8_t colour[3];
    };
    inline constexpr FlareSampleElement kFlareElements[3] = {{0.0f, 4.0f, {255, 0, 0}}, {-0.5f, 3.0f, {0, 255, 0}}, {2.0f, 4.0f, {0, 0, 255}}};

    struct FlareSample
    {
        Flare* flare = nullptr;
        Texture2D* texture = nullptr;
    };
    // Makes the flare and its texture mapped into the first scene's shared assets, puts "Flare Light"
    // into the scene from the given local id on and a FlareLayer on the camera; false with the reason
    // in error.
    [[nodiscard]] bool AddFlareSampleObjects(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level,
                                             int32_t levelShared, int64_t& localID, GameObject& cameraObject, GameObject& ground, FlareSample& sample,
                                             std::string& error);
    // The flare and its texture into the shared assets and their preload list.
    void AddFlareSampleAssets(const FlareSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload);
}
