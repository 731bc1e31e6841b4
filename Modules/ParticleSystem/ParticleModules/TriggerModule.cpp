/*
 * Tests particles against up to six referenced colliders once per step and kills them or lists
 * them for scripts. RunTriggerStage calls Update, which collects the colliders, packs particle
 * moves into groups of four, lets the raycast interface mark the groups, then applies the actions
 * in a fixed order. The store carries the state between steps: one inside bit per particle, the
 * four index lists and the ages that kills overwrite. SendParticleTriggerMessages must follow,
 * since it lets scripts see the lists and then empties them. The rest stores the settings and
 * exposes two of them as animated properties.
 */
#include "Modules/ParticleSystem/ParticleModules/TriggerModule.h"

#include <algorithm>
#include <cstring>

#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/Core/SubEmitterTriggering.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/RaycastInterface.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    constexpr float kTrigMinRadiusScale = 0.0001f;
    // A killed particle is at the end of its life: the next step's ageing takes it past the end and
    // the particle is removed. After the messages no age is left beyond the limit.
    constexpr float kTrigKilledAge = 100.0f;
    // Floats near 100 lie about 0.0000076 apart, so this literal becomes the first float above
    // 100. A killed age of exactly 100 passes the limit unchanged, while an age of 250 comes down
    // to it.
    constexpr float kTrigAgeLimit = 100.00001f;

    // The lists of ParticleStore::triggerLists.
    enum TrigList : int
    {
        // The values index the store's list array directly, so their order is part of the contract
        // with whoever reads the lists.
        kTrigInsideList = 0,
        kTrigOutsideList = 1,
        kTrigEnterList = 2,
        kTrigExitList = 3,
    };

    // The array is sized by kShapeCount: raising that count without adding names here would still
    // compile and leave null names for Transfer to pass on.
    const char* const kTrigShapeNames[TriggerModule::kShapeCount] = {"collisionShape0", "collisionShape1", "collisionShape2",
                                                                     "collisionShape3", "collisionShape4", "collisionShape5"};

    // Brings stored values into the range of Action: -1 becomes 0 (ignore) and 7 becomes 2
    // (callback).
    inline int32_t TrigClampAction(int32_t v) { return v < 0 ? 0 : (v > 2 ? 2 : v); }
    // NaN becomes the lower bound too.
    inline float TrigClampRadiusScale(float v) { return v > kTrigMinRadiusScale ? v : kTrigMinRadiusScale; }

    // Whether the inside state of the last test is kept from update to update.
    inline bool TrigNeedsHistory(const TriggerModule& module)
    {
        // Entering with kill is absent on purpose of the rule in Update: it takes every touched
        // particle, so the previous state does not matter. Leaving can only be told from being
        // outside by that state, so both exit actions need it.
        return module.enter == TriggerModule::kTriggerCallback || module.exit == TriggerModule::kTriggerKill ||
               module.exit == TriggerModule::kTriggerCallback;
    }

    // The colliders the references stand for, in reference order: the first collider component of
    // each referenced component's game object. Only loaded objects count; nothing is loaded here.
    size_t TrigCollectVolumes(const TriggerModule& module, Object* colliders[TriggerModule::kShapeCount])
    {
        // Each reference adds at most one collider, so the array of kShapeCount entries cannot
        // overflow. Skipped references leave no gap, so a position in the result is not the slot
        // number. Two references to the same object enter its collider twice.
        size_t count = 0;
        for (const PPtr<Component>& shape : module.collisionShapes)
        {
            const int32_t id = shape.GetInstanceID();
            if (id == 0)
                continue;
            Component* component = dynamic_engine_cast<Component>(FindRegisteredObject(id));
            if (component == nullptr)
                continue;
            GameObject* go = component->GetGameObjectPtr();
            if (go == nullptr)
                continue;
            for (size_t c = 0; c < go->GetComponentCount(); ++c)
            {
                Component* candidate = go->GetComponentPtrAtIndex(c);
                if (candidate != nullptr && candidate->Is(TYPEOF(Collider)))
                {
                    colliders[count++] = candidate;
                    break;
                }
            }
        }
        return count;
    }

    // Copies the integer's bits into row 0 instead of converting the number: a float conversion
    // would stop being exact above 16777216. The index must be read back the same way.
    inline void TrigSetIndex(ParticleGroup& group, int lane, int32_t index) { std::memcpy(&group.rows[0][lane], &index, 4); }

    // The query groups of the particles [from, count): where each was at the start of the step
    // (its position less its move, without the speed modifier), where it is, its test radius and a
    // cleared result. Lanes past the last particle repeat lane 0 and carry the index `count`.
    // Outside world simulation the positions are taken into world space.
    void TrigPackGroups(const TriggerModule& module, const ParticleUpdateContext& context, const ParticleStore& store, size_t from,
                        size_t count, const float deltaTimes[4], ParticleGroup* groups, size_t groupCount)
    {
        const bool toWorld = context.settings->moveWithTransform != kParticleSimulationWorld;
        const Matrix4x4f& localToWorld = context.state->simulationMatrix;
        // Sizes are diameters, hence the half: a largest size of 2 with a radius scale of 1 gives
        // a test radius of 1.
        const float radiusFactor = module.radiusScale * 0.5f;
        for (size_t g = 0; g < groupCount; ++g)
        {
            ParticleGroup& group = groups[g];
            for (int lane = 0; lane < 4; ++lane)
            {
                const size_t i = from + g * 4 + size_t(lane);
                if (i >= count)
                {
                    // Lane 0 is always a real particle because the group count is rounded up from
                    // the particle count. With from = 8 and count = 14 there are two groups; the
                    // second holds 12 and 13, and its last two lanes repeat the move of 12 under
                    // index 14.
                    for (int row = 1; row < 8; ++row)
                        group.rows[row][lane] = group.rows[row][0];
                    TrigSetIndex(group, lane, int32_t(count));
                    group.SetResult(lane, 0);
                    continue;
                }
                const float dt = deltaTimes[lane];
                Vector3f current(store.position[0][i], store.position[1][i], store.position[2][i]);
                Vector3f previous;
                // The position has already been moved by this step, so the start is found by going
                // back: x = 5 with velocities 2 and 1 and a step of 0.1 gives 4.7. Velocity
                // belongs to the simulation space, so this must come before the change to world
                // space.
                for (int c = 0; c < 3; ++c)
                    previous[c] = current[c] - (store.velocity[c][i] + store.animatedVelocity[c][i]) * dt;
                if (toWorld)
                {
                    previous = localToWorld.MultiplyPoint3(previous);
                    current = localToWorld.MultiplyPoint3(current);
                }
                TrigSetIndex(group, lane, int32_t(i));
                for (int c = 0; c < 3; ++c)
                {
                    // Rows 1 to 3 hold the start of the move, rows 4 to 6 its end and row 7 the
                    // radius; row 0 is the index.
                    group.rows[1 + c][lane] = previous[c];
                    group.rows[4 + c][lane] = current[c];
                }
                group.rows[7][lane] = store.GetLargestSize(i) * radiusFactor;
                group.SetResult(lane, 0);
            }
        }
    }

    // What the actions of one update do to the particles, with the trigger sub-emitters each record
    // and kill fires.
    class TrigActions
    {
    public:
        TrigActions(ParticleUpdateContext& context, ParticleStore& store) : m_Context(context), m_Store(store) {}

        // Sub-emitters fire once per call, not once per particle: one that has just entered is
        // recorded twice when both inside and enter ask for a callback.
        void Record(size_t i, int list)
        {
            m_Store.triggerLists[list].push_back(uint32_t(i));
            FireSubEmitters(i);
        }
        void Kill(size_t i)
        {
            // Only the age changes. The particle keeps its index, so the lists, the inside bits
            // and the loops in Update stay valid for the rest of the stage.
            m_Store.ageFraction[i] = kTrigKilledAge;
            FireSubEmitters(i);
        }

    private:
        // Each trigger sub-emitter of the update, with the counting state of the particle's own
        // seed, over the particle's life so far.
        void FireSubEmitters(size_t i) { TriggerEventSubEmitters(m_Context, m_Store, kSubEmitterTrigger, i); }

        ParticleUpdateContext& m_Context;
        ParticleStore& m_Store;
    };
}

TriggerModule::TriggerModule(MemLabelId)
{
    // Reset leaves the references alone, so clearing them is the constructor's own job.
    enabled = false;
    for (PPtr<Component>& shape : collisionShapes)
        shape = PPtr<Component>();
    Reset();
}

void TriggerModule::Reset()
{
    enabled = false;
    inside = kTriggerKill;
    outside = kTriggerIgnore;
    enter = kTriggerIgnore;
    exit = kTriggerIgnore;
    radiusScale = 1.0f;
}

template<class TransferFunction>
void TriggerModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    for (int k = 0; k < kShapeCount; ++k)
        transfer.Transfer(collisionShapes[k], kTrigShapeNames[k]);
    // Each value is clamped directly after its transfer, so an out-of-range stored action never
    // reaches the comparisons in Update.
    transfer.Transfer(inside, "inside");
    inside = TrigClampAction(inside);
    transfer.Transfer(outside, "outside");
    outside = TrigClampAction(outside);
    transfer.Transfer(enter, "enter");
    enter = TrigClampAction(enter);
    transfer.Transfer(exit, "exit");
    exit = TrigClampAction(exit);
    transfer.Transfer(radiusScale, "radiusScale");
    radiusScale = TrigClampRadiusScale(radiusScale);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(TriggerModule)

void TriggerModule::Update(ParticleUpdateContext& context, ParticleStore& store, size_t from, const float deltaTimes[4]) const
{
    // Inside and outside describe the latest call only and are cleared even when it returns early.
    // Enter and exit are events: they gather over several calls until SendParticleTriggerMessages
    // empties them.
    store.triggerLists[kTrigInsideList].clear();
    store.triggerLists[kTrigOutsideList].clear();
    const size_t count = store.GetParticleCount();
    if (from >= count)
        return;
    if (inside == kTriggerIgnore && outside == kTriggerIgnore && enter == kTriggerIgnore && exit == kTriggerIgnore)
        return;
    const bool history = TrigNeedsHistory(*this);
    // Comes before the colliders are collected because the branch for no colliders already relies
    // on hasTriggerBits.
    store.SetTriggerBits(history);

    Object* colliders[kShapeCount];
    const size_t colliderCount = TrigCollectVolumes(*this, colliders);
    if (colliderCount == 0)
    {
        // Every volume is gone: the particles that were inside have left, without sub-emitters.
        if (store.hasTriggerBits)
        {
            // Runs from 0 rather than from `from`, since the bits of all particles are cleared
            // below and each one set has to be handled first.
            for (size_t i = 0; i < count; ++i)
            {
                if (!ParticleStore::GetBit(store.triggerBits, i))
                    continue;
                if (exit == kTriggerCallback)
                    store.triggerLists[kTrigExitList].push_back(uint32_t(i));
                else if (exit == kTriggerKill)
                    store.ageFraction[i] = kTrigKilledAge;
            }
            std::fill(store.triggerBits.begin(), store.triggerBits.end(), 0u);
        }
        return;
    }

    const size_t n = count - from;
    const size_t groupCount = (n + 3) / 4;
    dynamic_array<ParticleGroup> groups(kMemTempAlloc);
    // Leaving the memory uninitialised works because TrigPackGroups fills all eight rows and the
    // result of every lane, padding included.
    groups.resize_uninitialized(groupCount);
    TrigPackGroups(*this, context, store, from, count, deltaTimes, groups.data(), groupCount);
    // Without a raycast interface the results stay cleared, so every particle of the range counts
    // as outside and the outside and exit actions still apply.
    if (IRaycast* raycast = GetIRaycast())
        raycast->QueryParticleTriggers(groups.data(), groupCount, count, colliders, colliderCount);

    // One byte per particle of the range: whether its move touched a volume.
    dynamic_array<uint8_t> touched(kMemTempAlloc);
    touched.resize_uninitialized(n);
    // Stops at n, so results of padded lanes are not read. Particle from + k sits in group k / 4,
    // lane k % 4: k = 6 is group 1, lane 2.
    for (size_t k = 0; k < n; ++k)
        touched[k] = uint8_t(groups[k / 4].Result(int(k % 4)) & 1);
    // Reads the bits live, not a copy, so it answers for the previous test only until the history
    // is written below. Without bits nobody was inside, and every touched particle would count as
    // entering.
    auto wasInside = [&store](size_t i) { return store.hasTriggerBits && ParticleStore::GetBit(store.triggerBits, i); };

    TrigActions act(context, store);
    if (inside == kTriggerCallback)
        for (size_t k = 0; k < n; ++k)
            if (touched[k])
                act.Record(from + k, kTrigInsideList);
    if (outside == kTriggerCallback)
        for (size_t k = 0; k < n; ++k)
            if (!touched[k])
                act.Record(from + k, kTrigOutsideList);
    if (enter == kTriggerCallback)
        for (size_t k = 0; k < n; ++k)
            if (touched[k] && !wasInside(from + k))
                act.Record(from + k, kTrigEnterList);
    if (exit == kTriggerCallback)
        for (size_t k = 0; k < n; ++k)
            if (!touched[k] && wasInside(from + k))
                act.Record(from + k, kTrigExitList);
    // Has to run before the history is written: afterwards the bit of a particle that left is 0
    // and wasInside would no longer find it.
    if (exit == kTriggerKill)
        for (size_t k = 0; k < n; ++k)
            if (!touched[k] && wasInside(from + k))
                act.Kill(from + k);
    // Written only for the tested range; the bits of particles before `from` keep their last
    // state.
    if (history)
        for (size_t k = 0; k < n; ++k)
            ParticleStore::SetBit(store.triggerBits, from + k, touched[k] != 0);
    // A kill on entering takes every particle inside, whether or not it was inside before.
    if (inside == kTriggerKill || enter == kTriggerKill)
        for (size_t k = 0; k < n; ++k)
            if (touched[k])
                act.Kill(from + k);
    // Kills for inside, enter and outside use `touched` alone, so they can follow the history
    // update. They also follow the callbacks, so a particle can be both recorded and killed in one
    // step.
    if (outside == kTriggerKill)
        for (size_t k = 0; k < n; ++k)
            if (!touched[k])
                act.Kill(from + k);
}

void RunTriggerStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, const float deltaTimes[4])
{
    const TriggerModule& module = context.system->GetModules().trigger;
    if (module.enabled)
        module.Update(context, store, from, deltaTimes);
}

void SendParticleTriggerMessages(ParticleSystem& system)
{
    if (!system.GetModules().trigger.enabled)
        return;
    // A system without a game object sends nothing, but its ages and lists are still tidied below.
    if (GameObject* go = system.GetGameObjectPtr())
        go->SendEngineMessage(kOnParticleTriggerMessage);
    // The store as the scripts left it.
    ParticleStore& store = system.GetStore();
    for (float& age : store.ageFraction)
        age = std::min(age, kTrigAgeLimit);
    // Must come after the message, because the scripts read the lists while handling it.
    for (dynamic_array<uint32_t>& list : store.triggerLists)
        list.clear();
}

// ---- property bindings ----------------------------------------------------------------------------

namespace
{
    // The position in this table is the property index that GetFloatValue and SetFloatValue
    // decode, so the three must change together.
    constexpr ParticlePropertyPath kTrigBindingPaths[TriggerModulePropertyBindings::kPropertyCount] = {
        {"TriggerModule.enabled", true},
        {"TriggerModule.radiusScale", false},
    };
}

void TriggerModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kTrigBindingPaths, kPropertyCount);
}

float TriggerModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    const TriggerModule& module = system.GetModules().trigger;
    switch (index)
    {
        case 0: return ParticleSwitchToFloat(module.enabled);
        case 1: return module.radiusScale;
        default: return 0.0f;
    }
}

void TriggerModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    if (index >= kPropertyCount)
        return;
    // Jobs are synchronised before the module is written, as they may be reading its settings. An
    // unknown index has already returned and causes no wait.
    system.SyncJobs(true);
    TriggerModule& module = system.GetModules().trigger;
    if (index == 0)
        module.enabled = ParticleFloatToSwitch(value);
    else
        module.radiusScale = TrigClampRadiusScale(value);
}
