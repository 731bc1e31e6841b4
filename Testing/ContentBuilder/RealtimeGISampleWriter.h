#pragma once
// The realtime GI sample of --realtime-gi: the precompute's room, a 4 x 4 m white floor and a 4 x 2 m
// red wall standing on its x = -2 edge, lit by the sample's directional light, in one realtime GI
// system of a 64 x 64 atlas. The scene's LightmapSettings turn realtime GI on and hold the GI scene mapping (the
// two renderers, the system, its atlas and the probe set) and the scene's LightProbes, the
// precompute's four room probes in one probe set. The precompute writes the system's and the probe
// set's GI data files into the scene's GI folder,
// "Assets/Scenes/GI/Sample" under the bundle's "Data" folder: the player's current folder is
// "Data", so the folder the player forms from the scene path resolves there.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class LightmapSettings;
class Material;
class Object;
class PreloadData;
class TypeTree;
struct TypeRecord;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    // The sample's assets in the first scene's shared assets.
    inline constexpr int64_t kRealtimeGIShaderLocalID = 180;
    inline constexpr int64_t kRealtimeGIFloorMaterialLocalID = 181;
    inline constexpr int64_t kRealtimeGIWallMaterialLocalID = 182;
    inline constexpr int64_t kRealtimeGILightProbesLocalID = 183;

    // The GI folder of the first scene, relative to the bundle folder.
    inline constexpr const char* kRealtimeGIDataFolder = "Data/Assets/Scenes/GI/Sample";
    inline constexpr int32_t kRealtimeGIAtlasSize = 64;
    inline constexpr int32_t kRealtimeGIProbeCount = 4;

    // The room is seen from the open side, over the floor towards the wall, and the sun shines down
    // onto both the floor and the wall (the sample's own camera and sun look along the floor).
    inline constexpr float kRealtimeGICameraPosition[3] = {4.0f, 4.0f, 0.0f};
    // The rotations of the camera (looking at (-1, 0, 0)) and of the sun; false when no rotation
    // gives the direction.
    [[nodiscard]] bool RealtimeGICameraRotation(float out[4]);
    [[nodiscard]] bool RealtimeGISunRotation(float out[4]);

    struct RealtimeGISample
    {
        Object* shader = nullptr;  // stands for the shader written from its description
        Material* floorMaterial = nullptr;
        Material* wallMaterial = nullptr;
        Object* lightProbes = nullptr;  // stands for the probes written as raw data
        LightmapSettings* lightmapSettings = nullptr;
        std::shared_ptr<TypeTree> lightProbesTree;
    };
    // Adds the floor, the wall and the scene's LightmapSettings to the scene from the given local id
    // on; false with the reason in error.
    [[nodiscard]] bool AddRealtimeGISampleObjects(const std::function<Object*(const TypeRecord*)>& make, int32_t quadMeshID,
                                                  serializedwriter::SerializedFileWriter& level, int32_t levelShared, int64_t& localID,
                                                  RealtimeGISample& sample, std::string& error);
    // The shader, materials and light probes into the shared assets and their preload list.
    void AddRealtimeGISampleAssets(const RealtimeGISample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload,
                                   const TypeTree& shaderTree);
    // The GI data files of the system and the probe set into the bundle's GI folder.
    [[nodiscard]] bool WriteRealtimeGIDataFiles(const std::string& bundleFolder, std::string& error);
}
