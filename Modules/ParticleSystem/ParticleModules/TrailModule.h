#pragma once
// The trail module: which particles get trails and how. In per-particle mode its stage records, for
// every chosen particle, a ring of points (position and the module's clock) as the particle moves,
// and drops the points that outlived the trail's lifetime; in ribbon mode the renderer joins the
// particles themselves and nothing is recorded. The appearance settings (texture mode, widths,
// colours, lighting data, ribbons) are the renderer's trail geometry's to read.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

class ParticleStore;
struct ParticleUpdateContext;

enum ParticleTrailMode : int32_t
{
    kParticleTrailPerParticle = 0,
    kParticleTrailRibbon = 1,
};

class TrailModule final : public ParticleSystemModule
{
public:
    // Offsets of the per-particle random values: the point lifetime and the ratio's choice.
    static constexpr uint32_t kLifetimeRandomOffset = 0x34BBAB1Bu;
    static constexpr uint32_t kRatioRandomOffset = 0x8ABFF360u;

    // The curves and gradients take the label, then Reset.
    explicit TrailModule(MemLabelId label);
    // Every setting to its default and the run-time fields to their initial values.
    void Reset();

    static const char* GetTypeString() { return "TrailModule"; }

    // "enabled", "mode", "ratio", "lifetime", "minVertexDistance", "textureMode", "ribbonCount",
    // the seven flags, an alignment step, "colorOverLifetime", "widthOverTrail", "colorOverTrail",
    // each clamped right after it in every kind; a changed mode or world-space flag sets
    // trailResetPending.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The stage over the particles [first, particle count) of one step; lane 0 of deltaTimes
    // advances the module's clock. The store's rings must exist.
    void Update(ParticleUpdateContext& context, ParticleStore& store, size_t first, const float deltaTimes[4]);

    // Whether the module's stage records point rings: on, in per-particle mode.
    bool RecordsTrails() const { return enabled && mode == kParticleTrailPerParticle; }
    // Whether points are recorded in world space while the particles simulate in another space.
    bool RecordsInWorldSpace(int32_t moveWithTransform) const;

    int32_t mode = kParticleTrailPerParticle;
    float ratio = 1.0f;                 // share of the particles that get a trail (0 to 1)
    MinMaxCurve lifetime;               // point lifetime over the particle's start lifetime (0 to 1)
    float minVertexDistance = 0.2f;     // a new point lies farther than this from the newest one
    int32_t textureMode = 0;            // 0 to 3: stretch, tile, distribute per segment, repeat per segment
    int32_t ribbonCount = 1;            // at least 1
    bool worldSpace = false;
    bool dieWithParticles = true;
    bool sizeAffectsWidth = true;
    bool sizeAffectsLifetime = false;
    bool inheritParticleColor = true;
    bool generateLightingData = false;
    bool splitSubEmitterRibbons = false;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;         // at least 0
    MinMaxGradient colorOverTrail;

    // Run-time state, not stored.
    bool trailResetPending = false;     // every ring is emptied at the next stage call
    float trailTime = 0.0f;             // the module's clock in seconds, stamped on new points
};

// The trail post stage of one step over [first, particle count): the module's stage while it
// records trails; otherwise rings kept from an earlier use are emptied, so that stale points never
// come back when recording resumes.
void RunTrailStage(ParticleUpdateContext& context, ParticleStore& store, size_t first, const float deltaTimes[4]);

// The trail vertices the rings need, kept in the rings after every update: 2 per point plus 4 per
// particle that has points, 0 while the module records nothing.
void UpdateTrailVertexTotal(const TrailModule& module, ParticleStore& store);

class TrailModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 27;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};
