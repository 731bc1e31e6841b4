#pragma once
// Fingerprints of what the realtime GI solver is fed: the ambient environment, materials and lights.
// The GI manager re-sends an input only when its fingerprint changed. Every fingerprint is a running
// 128-bit hash (each step hashes a byte range seeded with the two current halves); matrices and
// directions are rounded to thousandths first, so changes below a thousandth count as unchanged.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Utilities/Hash128.h"

class Light;
class Material;
class Matrix4x4f;
class RenderSettings;
class SharedLightData;
struct Vector3f;

// A running hash of GI inputs; a fresh one starts from (0, 0).
class GIInputHash
{
public:
    GIInputHash() = default;
    explicit GIInputHash(const Hash128& start) : m_First(start.Half(0)), m_Second(start.Half(1)) {}
    void Add(const void* data, uint64_t length);
    template<class T>
    void AddValue(const T& value)
    {
        Add(&value, sizeof(T));
    }
    void AddHash(const Hash128& hash) { Add(hash.bytes, sizeof(hash.bytes)); }
    Hash128 Get() const { return Hash128(m_First, m_Second); }

private:
    uint64_t m_First = 0;
    uint64_t m_Second = 0;
};

// trunc(value x 1000 + 0.5).
int32_t RoundForGIHash(float value);
Hash128 HashRoundedMatrix(const Matrix4x4f& matrix);
Hash128 HashRoundedVector3(const Vector3f& vector);

// The scene's ambient lighting (the active render settings); (0, 0) without render settings.
Hash128 HashEnvironment();
Hash128 HashEnvironmentOf(const RenderSettings& settings);
// The skybox part: the skybox material, the sun's direction and the ambient intensity.
Hash128 HashSkyboxEnvironment();
Hash128 HashSkyboxEnvironmentOf(const RenderSettings& settings);
// The material's saved texture, float and colour properties (in an order of their own, so the
// order they were added in does not count), lightmap flags, keywords, colour space and the scene's
// albedo boost; (0, 0) for no material.
Hash128 HashMaterialForGI(const Material* material);

enum GILightCollectMode
{
    kGICollectRealtime = 0,     // lights whose effective bake type is realtime
    kGICollectNotRealtime = 1,  // lights that GI bakes (by their bake type for GI)
};
// Appends the light manager's listed lights that count for the mode; the count appended.
int CollectLights(std::vector<Light*>& lights, int mode, bool requirePositiveIntensity, int fallbackMode);
int CollectRealtimeLights(std::vector<Light*>& lights);
// {bake type, mode}: area lights bake, mixed lights count as realtime without mixed-lighting
// support, and mode 2 asks whether the light casts shadows.
std::pair<int32_t, int32_t> GetLightBakeTypeForGI(const SharedLightData& light, int mode);
// The light's GI-relevant state; brings its matrices up to date first.
Hash128 HashLight(Light& light);
Hash128 HashLightData(const SharedLightData& light);

// The optional module's notification after the GI frame step; null while none is registered.
void* NotifyOptionalGIListener();
