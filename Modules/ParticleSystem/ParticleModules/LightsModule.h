#pragma once
// The particle lights module: a share of the particles carry real-time lights copied from a
// template light, pooled per system, that join the cameras' light culling. Which particles are lit
// is decided once at birth (a bit per particle); every update places one pooled light on each lit
// particle, and light culling takes at most `maxLights` of them per camera and light type.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Core/IntrusiveList.h"
#include "Runtime/Objects/Core/PPtr.h"

class Light;
class ParticleStore;
class ParticleSystem;
class SharedLightData;
struct CallbackLights;
struct CullingOutput;
struct LightCullingJobData;
struct ParticleUpdateContext;

// One pooled light: a light record of its own (LightsModule.cpp) with its link in one of the
// module's two lists.
struct ParticleLight;

class LightsModule final : public ParticleSystemModule
{
public:
    // Offsets of the per-particle random values of the two curves.
    static constexpr uint32_t kRangeRandomOffset = 0xAAA0982Au;
    static constexpr uint32_t kIntensityRandomOffset = 0x5B5B290Au;

    // The curves with the label, the generator seeded with 0, then Reset.
    explicit LightsModule(MemLabelId label);
    // Drops whatever the module still holds (ReleaseAllLights).
    ~LightsModule() override;
    LightsModule(const LightsModule&) = delete;
    LightsModule& operator=(const LightsModule&) = delete;

    // Settings to their defaults, the ratio's running share 0, the template released and forgotten,
    // both lists emptied. The generator keeps its state.
    void Reset();
    // The template released, both lists emptied (the system is going away).
    void ReleaseAllLights();
    // The generator seeded from the system's random seed (x = seed, each next word the previous
    // · 1812433253 + 1), the ratio's running share 0.
    void SeedRandom(uint32_t seed);

    static const char* GetTypeString() { return "LightsModule"; }

    // "enabled", "ratio", "light", the four switches ("randomDistribution", "color", "range",
    // "intensity") without alignment, "rangeCurve", "intensityCurve", "maxLights"; the clamps
    // after every field in every kind.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- Simulation -------------------------------------------------------------------------------
    // Main thread, before an update: takes a count on the template light's record (brought up to
    // date first); a different template light than the pooled lights came from empties the pools.
    void PrepareTemplateLight();
    // Marks the new particles [first, particle count) in the light bits: the first `count` of them
    // by the ratio (random draws or the running share), the rest unlit.
    void AssignLightsToNewParticles(ParticleStore& store, size_t first, size_t count);
    // The per-update stage: recycles the lights culling no longer holds, then places one light on
    // every lit particle (position, direction, colour, intensity and range).
    void Update(const ParticleUpdateContext& context, const ParticleStore& store);
    // Moves every placed light that only the module still holds to the end of the free list.
    void RecycleUnusedLights();
    // Light culling of one camera and light type: hands over the first `maxLights` placed lights
    // that are bright, wide and visible enough, adding one to `added` for each.
    void AddVisibleLights(const LightCullingJobData& work, CallbackLights& lights, int& added, int type);

    // What the bounds' size margin is scaled by: the template's base range times the range curve's
    // scalar, at least 1 (base range 1 without a template).
    float GetBoundsRangeFactor() const;

    // ---- Inspection -------------------------------------------------------------------------------
    const SharedLightData* GetTemplateLightData() const { return m_TemplateLightData; }
    int32_t GetTemplateLightID() const { return m_TemplateLightID; }
    size_t GetActiveLightCount() const { return m_ActiveLights.size(); }
    size_t GetFreeLightCount() const { return m_FreeLights.size(); }
    // The placed light at the position in placement order, or null.
    SharedLightData* GetActiveLight(size_t index) const;
    SharedLightData* GetFreeLight(size_t index) const;

    // Settings. The stored order puts "ratio" before "light".
    PPtr<Light> light;
    float ratio = 0.0f;                 // 0..1
    bool randomDistribution = true;     // random draws, else the running share
    bool useParticleColor = true;       // "color"
    bool sizeAffectsRange = true;       // "range"
    bool alphaAffectsIntensity = true;  // "intensity"
    MinMaxCurve rangeCurve;             // both scalars 0 or more
    MinMaxCurve intensityCurve;         // both scalars 0 or more
    int32_t maxLights = 20;             // 0 or more

    // Run time, never stored.
    uint32_t selectionRandom[4] = {0u, 1u, 1812433254u, 1900727103u};  // seeded with 0
    float ratioAccumulator = 0.0f;

private:
    // A new light copied from the template (its own id, the module's memory label).
    ParticleLight* CreateLight() const;
    // Unlinks every light of the list and drops the module's count on each.
    static void ClearLightList(List<ParticleLight>& list);
    void ReleaseTemplate();

    List<ParticleLight> m_ActiveLights;
    List<ParticleLight> m_FreeLights;
    SharedLightData* m_TemplateLightData = nullptr;  // holds one count while resolved
    int32_t m_TemplateLightID = 0;
};

class LightsModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 10;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};

// The light culling callback of the particle systems: for every visible particle renderer of the
// culling output whose system has the lights module on, that module's AddVisibleLights.
void GatherParticleSystemLights(LightCullingJobData& work, CullingOutput& output, CallbackLights& lights, int& added, int type);
