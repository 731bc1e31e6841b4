#pragma once
// The reflection probe sample of --reflection-probe (with --sky): a "Reflection Probe" game object
// at the origin whose box (kProbeSampleBoxSize) holds the sample's reflective "Quad", so that the
// quad reflects the probe's cube in place of the scene's default reflection. A baked probe shows
// the cube map "ProbeCube" of six face colours (kProbeCubeColours) that the builder writes; a
// realtime probe refreshes once on awake without time slicing, rendering nothing but its clear (the
// sample's sky, culling mask 0) into its own cube.
#include <cstdint>
#include <functional>
#include <string>

class Cubemap;
class GameObject;
class Object;
class PreloadData;
struct TypeRecord;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    inline constexpr int64_t kProbeCubeLocalID = 185;
    // The baked cube's colours in the cube's face order: +X, -X, +Y, -Y, +Z, -Z (bytes).
    inline constexpr uint8_t kProbeCubeColours[6][3] = {{230, 30, 160}, {30, 230, 160}, {160, 30, 230},
                                                        {230, 230, 30}, {30, 160, 230}, {220, 110, 30}};
    inline constexpr int kProbeCubeSize = 4;
    inline constexpr float kProbeSampleBoxSize[3] = {6.0f, 6.0f, 6.0f};

    enum class ReflectionProbeSampleMode { kNone, kBaked, kRealtime };

    struct ReflectionProbeSample
    {
        GameObject* probeObject = nullptr;
        Cubemap* bakedCube = nullptr;  // null for a realtime probe
    };
    // Makes the probe's game object (written into the level at localID and on) and, for a baked
    // probe, its cube map mapped into the first scene's shared assets; false with the reason in error.
    [[nodiscard]] bool AddReflectionProbeSampleObjects(const std::function<Object*(const TypeRecord*)>& make, ReflectionProbeSampleMode mode,
                                                       serializedwriter::SerializedFileWriter& level, int32_t levelShared, int64_t& localID,
                                                       ReflectionProbeSample& sample, std::string& error);
    // The baked cube into the shared assets and their preload list.
    void AddReflectionProbeSampleAssets(const ReflectionProbeSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload);
}
