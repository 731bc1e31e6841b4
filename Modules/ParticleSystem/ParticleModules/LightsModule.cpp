/*
 * Gives chosen particles a light copied from one template Light and hands those lights to light
 * culling. PrepareTemplateLight takes a reference on the template's record,
 * AssignLightsToNewParticles marks which new particles are lit, and Update then takes a pooled
 * light for each marked particle and fills it. AddVisibleLights walks the same active list for one
 * camera and one light type. A light goes back to the free list only once the pool holds its last
 * reference, so one that culling still reads is not overwritten. Serialization and the animation
 * bindings reach the same settings.
 */
#include "Modules/ParticleSystem/ParticleModules/LightsModule.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Modules/ParticleSystem/Core/ParticleRecords.h"
#include "Modules/ParticleSystem/Core/ParticleRendererLink.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrTransfer.h"

// A pooled light: the record light culling and rendering hold, and its place in one of the module's
// lists. Only SharedLightData::Release ends it, which frees the whole block under the record's label.
struct ParticleLight final : SharedLightData
{
    // The link names this light as its owner, which is how list walks tell a light from the list's
    // head.
    explicit ParticleLight(const SharedLightData& source) : SharedLightData(source), link(this) {}

    ListNode<ParticleLight> link;
};

namespace
{
    // A particle whose travel is no longer than this counts as at rest, which also keeps
    // LightsPlace from dividing by a length near zero.
    constexpr float kLightsMinimumDirection = 1e-5f;
    constexpr float kLightsMinimumEmitterScale = 1e-5f;
    // Lights below this range or intensity are passed over in AddVisibleLights.
    constexpr float kLightsMinimumRangeOrIntensity = 1e-6f;

    // The light of a list node; the list's own head has none.
    inline ParticleLight* LightsOwner(ListNode<ParticleLight>* node) { return node != nullptr ? node->GetOwner() : nullptr; }

    // Walks the list from its head, so the cost grows with the index; index 0 is the first light,
    // and an index past the end gives null.
    ParticleLight* LightsAt(const List<ParticleLight>& list, size_t index)
    {
        for (ListNode<ParticleLight>* node = list.first(); LightsOwner(node) != nullptr; node = node->GetNext())
            if (index-- == 0)
                return node->GetOwner();
        return nullptr;
    }

    // The light's matrices: at p, and for every type but point lights turned to look along the
    // particle's travel (taken into the world by m); at rest it looks along m's x axis.
    void LightsPlace(SharedLightData& light, int32_t type, const Matrix4x4f& m, const Vector3f& p, const Vector3f& travel)
    {
        Matrix4x4f localToWorld;
        // A point light shines the same in every direction, so its position is enough.
        if (type == kLightPoint)
            localToWorld.SetTranslate(p);
        else
        {
            const float length = Magnitude(travel);
            Vector3f d = length > kLightsMinimumDirection ? travel / length : Vector3f(1.0f, 0.0f, 0.0f);
            // Transformed as a direction, so the translation of m does not bend it.
            d = m.MultiplyVector3(d);
            Matrix3x3f rotation = Matrix3x3f::identity;
            // Travel along the y axis leaves no side axis to build from with y as up; the second
            // try uses x as up instead. The matrix is set back to identity first so nothing of the
            // failed try remains.
            if (!LookRotationToMatrix(d, Vector3f(0.0f, 1.0f, 0.0f), &rotation))
            {
                rotation.SetIdentity();
                (void)LookRotationToMatrix(d, Vector3f(1.0f, 0.0f, 0.0f), &rotation);
            }
            localToWorld.SetPositionAndAxes(p, rotation.GetColumn(0), rotation.GetColumn(1), rotation.GetColumn(2));
        }
        // Both matrices change together: the inverse is taken from the matrix just stored. The
        // simulation matrix's scale is not put in here; Update brings the emitter's scale into the
        // range.
        light.m_LocalToWorld = localToWorld;
        (void)InvertAffineMatrix4x4(light.m_LocalToWorld, light.m_WorldToLocal);
    }

    // The settings of the template a placed light follows every update; the rest stays as the
    // light was copied.
    void LightsRefreshFromTemplate(SharedLightData& light, const SharedLightData& source)
    {
        // Colour, intensity and range are absent on purpose: Update works them out for each
        // particle, and copying them here would undo that, since this runs last.
        light.m_Type = source.m_Type;
        light.m_CullingMask = source.m_CullingMask;
        light.m_SpotAngle = source.m_SpotAngle;
        light.m_Cookie = source.m_Cookie;
        light.m_CookieRecord = source.m_CookieRecord;
        light.m_Shadows = source.m_Shadows;
        light.m_HasCookie = source.m_HasCookie;
        light.m_DrawHalo = source.m_DrawHalo;
        light.m_ColorTemperature = source.m_ColorTemperature;
        light.m_UseColorTemperature = source.m_UseColorTemperature;
    }
}

LightsModule::LightsModule(MemLabelId label) : rangeCurve(label), intensityCurve(label)
{
    enabled = false;
    // Reset leaves the generator alone, so the constructor has to give it its first state.
    SeedParticleXorshift(selectionRandom, 0);
    Reset();
}

LightsModule::~LightsModule() { ReleaseAllLights(); }

// Besides the settings this drops the template and both pools, so no light made from the old
// template outlives it in the lists. The selection generator keeps its state; SeedRandom is what
// restarts it.
void LightsModule::Reset()
{
    enabled = false;
    light = PPtr<Light>();
    ratio = 0.0f;
    randomDistribution = true;
    useParticleColor = true;
    sizeAffectsRange = true;
    alphaAffectsIntensity = true;
    rangeCurve.Reset(kMinMaxCurveScalar, 1.0f);
    intensityCurve.Reset(kMinMaxCurveScalar, 1.0f);
    maxLights = 20;
    ratioAccumulator = 0.0f;
    ReleaseTemplate();
    m_TemplateLightID = 0;
    ClearLightList(m_ActiveLights);
    ClearLightList(m_FreeLights);
}

// Gives up the references but keeps the settings and the template's ID. With the same light
// component, the next updates simply fill the empty pools again.
void LightsModule::ReleaseAllLights()
{
    ReleaseTemplate();
    ClearLightList(m_ActiveLights);
    ClearLightList(m_FreeLights);
}

// Restarts both ways of choosing lit particles, the random draws and the running sum, so the same
// seed and the same emission give the same choice.
void LightsModule::SeedRandom(uint32_t seed)
{
    SeedParticleXorshift(selectionRandom, seed);
    ratioAccumulator = 0.0f;
}

void LightsModule::ReleaseTemplate()
{
    if (m_TemplateLightData != nullptr)
        m_TemplateLightData->Release();
    // Cleared so that a second call releases nothing; Update and AddVisibleLights also read null
    // as having no template.
    m_TemplateLightData = nullptr;
}

void LightsModule::ClearLightList(List<ParticleLight>& list)
{
    while (ParticleLight* light = LightsOwner(list.first()))
    {
        // Unlinked before Release, because Release may free the block the link lives in. Release
        // gives up only the pool's reference: a light that culling still holds lives on until that
        // holder lets go.
        light->link.RemoveFromList();
        light->Release();
    }
}

SharedLightData* LightsModule::GetActiveLight(size_t index) const { return LightsAt(m_ActiveLights, index); }
SharedLightData* LightsModule::GetFreeLight(size_t index) const { return LightsAt(m_FreeLights, index); }

template<class TransferFunction>
void LightsModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    TransferClamped01Float(ratio, "ratio", transfer);
    transfer.Transfer(light, "light");
    // Four one-byte switches in a row; the curves that follow align themselves.
    TransferBoolField(randomDistribution, "randomDistribution", transfer);
    // The stored names of these three switches differ from the field names, while the binding
    // paths further down use the field names. Renaming one set must not touch the other.
    TransferBoolField(useParticleColor, "color", transfer);
    TransferBoolField(sizeAffectsRange, "range", transfer);
    TransferBoolField(alphaAffectsIntensity, "intensity", transfer);
    transfer.Transfer(rangeCurve, "rangeCurve");
    // Clamped as soon as it is read, so a negative stored value cannot give a negative range.
    ClampCurveAtLeastZero(rangeCurve);
    transfer.Transfer(intensityCurve, "intensityCurve");
    ClampCurveAtLeastZero(intensityCurve);
    TransferNonNegativeInt(maxLights, "maxLights", transfer);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(LightsModule)

// ---- Simulation -----------------------------------------------------------------------------------

void LightsModule::PrepareTemplateLight()
{
    // The old reference goes first, so if the light cannot be resolved the module is left without
    // a template: Update then only recycles and AddVisibleLights adds nothing. The pools and the
    // ID stay, ready for the same light to come back.
    ReleaseTemplate();
    Light* source = light.Resolve();
    if (source == nullptr)
        return;
    source->SyncTransform();
    m_TemplateLightData = source->GetSharedLightData();
    // This reference keeps the record alive until ReleaseTemplate gives it back.
    m_TemplateLightData->AddRef();
    // Pooled lights are copies of one light component; another one starts the pools afresh.
    if (source->GetInstanceID() != m_TemplateLightID)
    {
        ClearLightList(m_ActiveLights);
        ClearLightList(m_FreeLights);
        m_TemplateLightID = source->GetInstanceID();
    }
}

void LightsModule::AssignLightsToNewParticles(ParticleStore& store, size_t first, size_t count)
{
    // The bits must exist before SetBit writes them; Update places no lights for a store without
    // them.
    store.EnsureLightBits();
    const size_t end = store.GetParticleCount();
    for (size_t i = first; i < end; ++i)
    {
        bool lit = false;
        if (i - first < count)
        {
            // The random way decides each particle on its own, so the share of lit ones only
            // averages ratio. The other way spaces them evenly.
            if (randomDistribution)
            {
                // No draw at all for a ratio of 0: the generator's sequence stays where it is.
                if (ratio != 0.0f)
                    lit = ParticleRandomBitsTo01(StepParticleXorshift(selectionRandom)) <= ratio;
            }
            else
            {
                // With ratio 0.25 the sum runs 0.25, 0.5, 0.75, 1.0, so the fourth particle is lit
                // and the sum returns to 0. The remainder is kept between calls, so small batches
                // still reach the right share.
                ratioAccumulator += ratio;
                if (ratioAccumulator >= 1.0f)
                {
                    lit = true;
                    ratioAccumulator -= 1.0f;
                }
            }
        }
        // Written for each slot up to the particle count, not just the count new ones: slots
        // beyond them are cleared so that an old bit cannot light them.
        ParticleStore::SetBit(store.lightBits, i, lit);
    }
}

// Needs a template. The new light belongs to no list yet; the caller must link it.
ParticleLight* LightsModule::CreateLight() const
{
    void* raw = VELTO_MALLOC_ALIGNED(kMemParticles, sizeof(ParticleLight), 16);
    ParticleLight* created = nullptr;
    try
    {
        created = new (raw) ParticleLight(*m_TemplateLightData);
    }
    catch (...)
    {
        // Construction in place does not free raw memory when the constructor throws, so the block
        // is given back here.
        VELTO_FREE(kMemParticles, raw);
        throw;
    }
    // Release frees the block under the record's label, so it has to be the label the block was
    // allocated with.
    created->SetMemoryLabel(kMemParticles);
    // An ID of its own keeps the copy distinct from the template and from other pooled lights.
    created->m_OwnerInstanceID = Object::AllocateNextInstanceID();
    return created;
}

void LightsModule::Update(const ParticleUpdateContext& context, const ParticleStore& store)
{
    // Runs before the early return, so lights nobody else holds leave the active list even when
    // the template is gone.
    RecycleUnusedLights();
    if (m_TemplateLightData == nullptr || !store.hasLightBits)
        return;
    const SharedLightData& source = *m_TemplateLightData;
    const ParticleSystem& system = *context.system;
    const PlaybackState& state = *context.state;
    const ParticleModuleBlock& modules = system.GetModules();
    // World-space particles already hold world positions; others are brought there by the
    // simulation matrix.
    const Matrix4x4f m = context.settings->moveWithTransform == kParticleSimulationWorld ? Matrix4x4f::identity : state.simulationMatrix;
    const Vector3f& e = state.emitterScale;
    // The geometric mean of the three scales: 1, 1 and 8 give 2. The absolute value lets a
    // mirrored axis count like a plain one, and the lower bound keeps a flattened emitter from
    // giving exactly 0.
    const float emitterScale = std::max(kLightsMinimumEmitterScale, std::cbrt(std::fabs(e.x * e.y * e.z)));
    bool meshMode = false;
    if (store.has3DSize)
    {
        ParticleRendererValues renderer;
        meshMode = GetParticleRendererValues(system, renderer) && renderer.renderMode == 4;
    }
    // Where a size multiplier exists, its array is used in place of the plain sizes, so the
    // light's range follows it.
    const dynamic_array<float>* sizes = store.hasSizeMultiplier ? store.sizeMultiplier : store.size;
    const float baseRange = source.GetEffectiveRange();

    const size_t count = store.GetParticleCount();
    for (size_t i = 0; i < count; ++i)
    {
        if (!ParticleStore::GetBit(store.lightBits, i))
            continue;
        // A free light is used first; memory is allocated only when the pool has run dry.
        ParticleLight* placed = LightsOwner(m_FreeLights.first());
        if (placed == nullptr)
            placed = CreateLight();
        // Linked before it is filled, so the module owns the light from here on and will release
        // it.
        m_ActiveLights.push_back(placed->link);

        const Vector3f p = m.MultiplyPoint3(Vector3f(store.position[0][i], store.position[1][i], store.position[2][i]));
        const Vector3f travel(store.velocity[0][i] + store.animatedVelocity[0][i], store.velocity[1][i] + store.animatedVelocity[1][i],
                              store.velocity[2][i] + store.animatedVelocity[2][i]);
        LightsPlace(*placed, source.m_Type, m, p, travel);

        ParticleRecord record;
        // The curves and colour modules work on a packed record, so this one particle is packed
        // alone. With a start lifetime of 5 and 4 remaining, t below is 0.2.
        PackParticles(store, &record, 1, i);
        // A particle that lives for ever (no inverse lifetime) stays at the start of its curves, as
        // one of no lifetime does.
        float t = record.startLifetime != 0.0f ? (record.startLifetime - record.remainingLifetime) / record.startLifetime : 0.0f;
        if (!std::isfinite(t))
            t = 0.0f;
        // The random value comes from the particle's seed, so it is the same in every update and
        // the light does not flicker. Separate offsets let range and intensity vary independently.
        const float rangeScale = rangeCurve.Evaluate(t, ParticleRandom01(record.randomSeed, kRangeRandomOffset));
        const float intensityScale = intensityCurve.Evaluate(t, ParticleRandom01(record.randomSeed, kIntensityRandomOffset));

        uint32_t color = 0;
        if (useParticleColor || alphaAffectsIntensity)
        {
            color = store.color[i];
            // Both modules change the local copy in turn, colour over lifetime before colour by
            // speed; the store's own colour stays as it was.
            if (modules.color.enabled)
                modules.color.UpdateSingle(record, color);
            if (modules.colorBySpeed.enabled)
                modules.colorBySpeed.UpdateSingle(record, color);
        }
        // Channels r, g, b, a in memory order.
        const float alpha = float((color >> 24) & 0xFFu);
        // For example 0x80FF4000 gives red 0, green 64 / 255, blue 1 and alpha 128 / 255.
        if (useParticleColor)
            placed->m_Color = ColorRGBAf(float(color & 0xFFu) / 255.0f, float((color >> 8) & 0xFFu) / 255.0f, float((color >> 16) & 0xFFu) / 255.0f,
                                         alpha / 255.0f);
        else
            placed->m_Color = source.m_Color;
        // With a curve value of 2, a template intensity of 1.5 and alpha 128 this is about 1.51;
        // at alpha 0 the light is dark and AddVisibleLights skips it.
        placed->m_Intensity = alphaAffectsIntensity ? intensityScale * source.m_Intensity * alpha / 255.0f : intensityScale * source.m_Intensity;

        // Sizes per axis are reduced to one factor by their geometric mean, with z counted only in
        // mesh mode: 1, 4 and 16 give 4 there and 2 otherwise.
        float sizeFactor = 1.0f;
        if (sizeAffectsRange)
        {
            const float x = sizes[0][i];
            if (!store.has3DSize)
                sizeFactor = x;
            else if (meshMode)
                sizeFactor = std::cbrt(x * sizes[1][i] * sizes[2][i]);
            else
                sizeFactor = std::sqrt(x * sizes[1][i]);
        }
        // Emitter scale 2, curve 0.5, size 3 and base range 10 give 30. A particle of size 0 gets
        // range 0 while sizeAffectsRange is on.
        placed->m_Range = (emitterScale * rangeScale) * (sizeFactor * baseRange);
        LightsRefreshFromTemplate(*placed, source);
    }
}

// A count of 1 means the pool alone holds the light. One with a higher count stays in the active
// list until a later call finds it released.
void LightsModule::RecycleUnusedLights()
{
    ListNode<ParticleLight>* node = m_ActiveLights.first();
    while (ParticleLight* light = LightsOwner(node))
    {
        // Read before push_back, which relinks this node into the free list; afterwards its next
        // node would belong to the wrong list.
        node = node->GetNext();
        if (light->GetRefCount() == 1)
            m_FreeLights.push_back(light->link);
    }
}

void LightsModule::AddVisibleLights(const LightCullingJobData& work, CallbackLights& lights, int& added, int type)
{
    const SharedLightData* source = m_TemplateLightData;
    // Each call serves one light type, and pooled lights take the template's type, so one test
    // settles it for all of them.
    if (source == nullptr || source->m_Type != type || work.parameters == nullptr)
        return;
    const LightCullingParameters& parameters = *work.parameters;
    // A template the camera would not light with (baked, masked out, too dim) keeps every particle
    // light away from it.
    if (!IsLightValidToRender(*source, parameters.cullingMask))
        return;
    // The first maxLights lights are looked at; those that fail a test are not made up for by later
    // ones.
    int32_t visited = 0;
    // With maxLights 20 and five of the first 20 off screen, at most 15 are added, however many
    // more are active.
    for (ListNode<ParticleLight>* node = m_ActiveLights.first(); visited < maxLights && LightsOwner(node) != nullptr; node = node->GetNext())
    {
        ++visited;
        ParticleLight& light = *node->GetOwner();
        if (light.GetEffectiveRange() < kLightsMinimumRangeOrIntensity || light.m_Intensity < kLightsMinimumRangeOrIntensity)
            continue;
        // Update wrote the light's fields directly, so the values derived from them are refreshed
        // before the tests below use them.
        light.UpdateDerivedValues();
        const Vector3f centre = light.m_LocalToWorld.GetPosition();
        // The rim of a spot's cone lies farther from its apex than the range along the axis: a
        // secant of 2 turns a range of 10 into a reach of 20.
        const float reach = light.m_Type == kLightSpot ? light.m_Range * light.m_SpotSecant : light.m_Range;
        // Written as a negated comparison so that a distance or reach that is not a number also
        // rejects the light.
        if (!(DistanceOutsidePlanes(parameters.planes, parameters.planeCount, centre) < reach))
            continue;
        LightScreenRect rects[2];
        int32_t onScreen = 0;
        ComputeLightScreenRects(parameters, light, rects, onScreen);
        // The last test comes before the append, so no unfilled record is left in the output.
        if (onScreen == 0)
            continue;
        // The record takes the count light culling holds until it is done with the light.
        CulledLight& record = AppendCulledLight(lights.lights);
        FillLocalCulledLight(work, parameters, Vector4f(centre.x, centre.y, centre.z, light.m_Range), rects, parameters.twoEyes, true, light, record,
                             1.0f);
        ++added;
    }
}

// Combines the template's range with the range curve's scalar and never goes below 1: base range
// 10 and scalar 0.5 give 5. Emitter scale and particle size do not enter here.
float LightsModule::GetBoundsRangeFactor() const
{
    const float baseRange = m_TemplateLightData != nullptr ? m_TemplateLightData->GetEffectiveRange() : 1.0f;
    return std::max(1.0f, baseRange * rangeCurve.scalar);
}

void GatherParticleSystemLights(LightCullingJobData& work, CullingOutput& output, CallbackLights& lights, int& added, int type)
{
    // The renderer scene's static and dynamic groups; particle renderers are never intermediate.
    RendererScene& scene = GetRendererScene();
    const int nodeCount = scene.GetNodeCount();
    // Visible items count from the start of their own group: with 100 static nodes, item 3 of the
    // dynamic group is node 103.
    const int firstHandle[2] = {0, scene.GetStaticCount()};
    for (int group = 0; group < 2; ++group)
    {
        const IndexList& visible = output.visible[group];
        for (int32_t k = 0; k < visible.size; ++k)
        {
            const int handle = visible.items[k] + firstHandle[group];
            // Skips entries that point outside the scene's current nodes before GetNode is asked
            // for them.
            if (visible.items[k] < 0 || handle >= nodeCount)
                continue;
            SceneRenderer* renderer = scene.GetNode(handle).renderer;
            // The type test must come first, as the static_cast below is valid only for a particle
            // system renderer.
            if (renderer == nullptr || renderer->GetRendererType() != kRendererTypeParticleSystem)
                continue;
            GameObject* go = static_cast<ParticleSystemRenderer*>(renderer)->GetGameObjectPtr();
            ParticleSystem* system = go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
            if (system == nullptr || !system->GetModules().lights.enabled)
                continue;
            system->GetModules().lights.AddVisibleLights(work, lights, added, type);
        }
    }
}

// ---- property bindings ----------------------------------------------------------------------------

namespace
{
    // A path's place in this table is the index the getter and setter receive, so the table, the
    // enum and the two switches below must change together. The flag is true for exactly the
    // entries LightsBoundSwitch serves.
    constexpr ParticlePropertyPath kLightsBindingPaths[LightsModulePropertyBindings::kPropertyCount] = {
        {"LightsModule.enabled", true},
        {"LightsModule.ratio", false},
        {"LightsModule.randomDistribution", true},
        {"LightsModule.useParticleColor", true},
        {"LightsModule.sizeAffectsRange", true},
        {"LightsModule.alphaAffectsIntensity", true},
        {"LightsModule.rangeCurve.scalar", false},
        {"LightsModule.rangeCurve.minScalar", false},
        {"LightsModule.intensityCurve.scalar", false},
        {"LightsModule.intensityCurve.minScalar", false},
    };

    enum : uint32_t
    {
        kLightsBindEnabled = 0,
        kLightsBindRatio = 1,
        kLightsBindFirstCurve = 6,
    };

    // The switch of indices 0 and 2 to 5.
    template<class Module, class Value>
    Value* LightsBoundSwitch(Module& module, uint32_t index)
    {
        // Null means the index is no switch, and callers go on to the ratio and the curves. The
        // template arguments let the const getter and the setter share this mapping.
        switch (index)
        {
            case 0: return &module.enabled;
            case 2: return &module.randomDistribution;
            case 3: return &module.useParticleColor;
            case 4: return &module.sizeAffectsRange;
            case 5: return &module.alphaAffectsIntensity;
            default: return nullptr;
        }
    }

    // The curve of indices 6 to 9 (scalar at the even index, minScalar at the odd one).
    template<class Module, class Curve>
    Curve* LightsBoundCurve(Module& module, uint32_t index)
    {
        switch (index)
        {
            case 6: case 7: return &module.rangeCurve;
            case 8: case 9: return &module.intensityCurve;
            default: return nullptr;
        }
    }
}

void LightsModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kLightsBindingPaths, kPropertyCount);
}

float LightsModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    const LightsModule& module = system.GetModules().lights;
    if (const bool* on = LightsBoundSwitch<const LightsModule, const bool>(module, index))
        return ParticleSwitchToFloat(*on);
    if (index == kLightsBindRatio)
        return module.ratio;
    // Index 7 is one past the first curve index, so it reads the range curve's minScalar; index 8
    // reads the intensity curve's scalar.
    if (const MinMaxCurve* curve = LightsBoundCurve<const LightsModule, const MinMaxCurve>(module, index))
        return (index - kLightsBindFirstCurve) % 2 == 0 ? curve->scalar : curve->minScalar;
    return 0.0f;
}

void LightsModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    LightsModule& module = system.GetModules().lights;
    if (bool* on = LightsBoundSwitch<LightsModule, bool>(module, index))
    {
        // Running jobs may be reading the module, so they are completed before the write.
        system.SyncJobs(true);
        *on = ParticleFloatToSwitch(value);
        return;
    }
    if (index == kLightsBindRatio)
    {
        system.SyncJobs(true);
        // The same 0 to 1 range that Transfer enforces, so animation cannot set a ratio that
        // loading would refuse.
        module.ratio = Clamp01Float(value);
        return;
    }
    MinMaxCurve* curve = LightsBoundCurve<LightsModule, MinMaxCurve>(module, index);
    if (curve == nullptr)
        return;
    // Both scalars stay at 0 or more, without an upper bound; the jobs are completed again before
    // the clamp.
    system.SyncJobs(true);
    if ((index - kLightsBindFirstCurve) % 2 == 0)
    {
        curve->scalar = value;
        // The curve's optimized form has to follow a new scalar.
        curve->RebuildOptimized();
    }
    else
        curve->minScalar = value;
    system.SyncJobs(true);
    ClampCurveAtLeastZero(*curve);
}
