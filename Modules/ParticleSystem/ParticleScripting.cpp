/*
 * Connects scripts to the native particle system through plain settings accessors and a set of
 * registered internal calls. Each internal call first turns the managed reference into a native
 * system: component calls throw if that fails and complete the update job, while module struct
 * calls use the cached pointer and sync only where they write. The actual work is then passed to
 * the system, its store or the accessors. Script writes to the simulation speed or the emission
 * switch also set proceduralBroken in the playback state.
 */
#include "Modules/ParticleSystem/ParticleScripting.h"

#include <algorithm>
#include <cstdint>

#include "Modules/ParticleSystem/Core/ParticleRecords.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

// ---- Settings accessors -------------------------------------------------------------------------

float GetStartDelay(const ParticleSystem& system) { return system.GetSettings().startDelay.scalar; }

void SetStartDelay(ParticleSystem& system, float value)
{
    MinMaxCurve& delay = system.GetSettings().startDelay;
    delay.scalar = value;
    // The optimised form is derived from the scalar, so without this step it would still describe
    // the old delay.
    delay.RebuildOptimized();
}

float GetSimulationSpeed(const ParticleSystem& system) { return system.GetSettings().simulationSpeed; }

// Neither waits for the update job nor sets proceduralBroken; ScriptSetSimulationSpeed does both
// around this call.
void SetSimulationSpeed(ParticleSystem& system, float value)
{
    // NaN fails the >= test and becomes 0. Testing for value < 0 instead would let it through, as
    // std::min returns its first argument when the comparison is false. 250 gives 100 and -3 gives
    // 0.
    system.GetSettings().simulationSpeed = value >= 0.0f ? std::min(value, 100.0f) : 0.0f;
}

bool GetLooping(const ParticleSystem& system) { return system.GetSettings().looping; }
void SetLooping(ParticleSystem& system, bool value) { system.GetSettings().looping = value; }
float GetDuration(const ParticleSystem& system) { return system.GetSettings().lengthInSec; }
const PlaybackSettings& GetPlaybackSettings(const ParticleSystem& system) { return system.GetSettings(); }

// ---- Internal calls -----------------------------------------------------------------------------

namespace
{
    // The start lifetime as the script's curve record receives it (32 bytes, the managed
    // MinMaxCurve's native form): each curve is a new copy the managed curve made around it owns.
    struct ScriptCurveRecord
    {
        int32_t mode;
        float curveMultiplier;
        AnimationCurve* curveMin;
        AnimationCurve* curveMax;
        float constantMin;
        float constantMax;
    };
    // With 8-byte pointers the fields add up to 4 + 4 + 8 + 8 + 4 + 4 = 32. The check catches a
    // change of size, but not two fields of equal size being swapped.
    static_assert(sizeof(ScriptCurveRecord) == 32, "the managed MinMaxCurve is 32 bytes");

    // The system a component call acts on, its update job completed first.
    ParticleSystem& ScriptSyncedSystem(ScriptingObjectPtr self)
    {
        ParticleSystem& system = ScriptingObjectToNativeOrThrow<ParticleSystem>(self);
        system.SyncJobs(true);
        return system;
    }

    // The system a module struct holds; a struct made without one (or whose system is gone) is
    // refused with the module-instance message.
    ParticleSystem& ScriptModuleSystem(ScriptingObjectPtr system)
    {
        // No job is completed here, so a caller that writes must call SyncJobs itself before it
        // changes anything.
        ParticleSystem* native = ScriptingObjectGetCachedPtr<ParticleSystem>(system);
        if (native == nullptr)
            RaiseNullReferenceException("%s", kParticleModuleInstanceMessage);
        return *native;
    }

    ParticleRecord* ScriptRecordsOf(ScriptingArrayPtr array, size_t length)
    {
        // An empty array has no element 0 to take the address of, so it yields null. The native
        // record size is used as the stride, which means the script's array elements must have
        // exactly the layout of ParticleRecord.
        return length > 0 ? static_cast<ParticleRecord*>(ScriptingArrayElementAddress(array, 0, sizeof(ParticleRecord))) : nullptr;
    }

    void ScriptPlay(ScriptingObjectPtr self, bool withChildren) { ScriptSyncedSystem(self).PlayHierarchy(withChildren); }
    void ScriptPause(ScriptingObjectPtr self, bool withChildren) { ScriptSyncedSystem(self).PauseHierarchy(withChildren); }
    bool ScriptIsEmitting(ScriptingObjectPtr self) { return ScriptSyncedSystem(self).IsEmitting(); }
    bool ScriptIsPaused(ScriptingObjectPtr self) { return ScriptSyncedSystem(self).IsPaused(); }
    int32_t ScriptParticleCount(ScriptingObjectPtr self) { return int32_t(ScriptSyncedSystem(self).GetStore().GetParticleCount()); }

    int32_t ScriptGetParticles(ScriptingObjectPtr self, ScriptingArrayPtr array)
    {
        ParticleSystem& system = ScriptSyncedSystem(self);
        const size_t length = ScriptingArrayLengthOrZero(array);
        // The count is read after the sync, so it is settled. With 30 particles, an array of 100
        // receives 30 and an array of 10 receives 10; the number is returned so the script knows
        // how many elements are valid.
        const size_t n = std::min(length, system.GetStore().GetParticleCount());
        GetParticles(system, ScriptRecordsOf(array, length), n);
        return int32_t(n);
    }

    void ScriptSetParticles(ScriptingObjectPtr self, ScriptingArrayPtr array, int32_t size)
    {
        ParticleSystem& system = ScriptSyncedSystem(self);
        const size_t length = ScriptingArrayLengthOrZero(array);
        // A size beyond the array, or a negative one, takes the whole array.
        const size_t n = size >= 0 && size_t(size) <= length ? size_t(size) : length;
        SetParticles(system, ScriptRecordsOf(array, length), n);
    }

    // The module keeps its own curve and the receiver owns the copy, so neither side can free or
    // alter the other's. A missing curve stays null.
    AnimationCurve* ScriptCurveCopy(const AnimationCurve* curve) { return curve != nullptr ? new AnimationCurve(*curve) : nullptr; }

    void ScriptGetStartLifetime(ScriptingObjectPtr systemReference, void* out)
    {
        const MinMaxCurve& curve = ScriptModuleSystem(systemReference).GetModules().initial.startLifetime;
        // Below, only the mode and the fields which that mode uses are written; the rest stay as
        // ValueOut left them.
        ScriptCurveRecord& record = ValueOut<ScriptCurveRecord>(out);
        record.mode = curve.GetMode();
        switch (curve.GetMode())
        {
            case kMinMaxCurveTwoScalars:
                // The curve's plain scalar is the upper constant and minScalar the lower one.
                record.constantMin = curve.minScalar;
                record.constantMax = curve.scalar;
                break;
            case kMinMaxCurveScalar:
                record.constantMin = 0.0f;
                record.constantMax = curve.scalar;
                break;
            case kMinMaxCurveTwoCurves:
                record.curveMin = ScriptCurveCopy(curve.GetMinCurve());
                // Two curves need everything a single curve does plus the minimum, so the shared
                // part follows. In both modes the scalar is the multiplier, and a single curve is
                // handed over as curveMax.
                [[fallthrough]];
            case kMinMaxCurveCurve:
                record.curveMultiplier = curve.scalar;
                record.curveMax = ScriptCurveCopy(curve.GetMaxCurve());
                break;
            default:
                break;
        }
    }

    float ScriptGetSimulationSpeed(ScriptingObjectPtr systemReference)
    {
        const ParticleSystem* system = ScriptingObjectGetCachedPtr<ParticleSystem>(systemReference);
        // Reading through a struct without a live system gives 0 here, whereas the setter raises
        // the module-instance exception.
        return system != nullptr ? GetSimulationSpeed(*system) : 0.0f;
    }

    void ScriptSetSimulationSpeed(ScriptingObjectPtr systemReference, float value)
    {
        ParticleSystem& system = ScriptModuleSystem(systemReference);
        // Must come before the write, so that a running update job does not have its speed changed
        // midway.
        system.SyncJobs(true);
        SetSimulationSpeed(system, value);
        // The closed form works a particle out from its age, which cannot account for a speed that
        // changed along the way, so the change is recorded in the state.
        system.GetState().proceduralBroken = true;
    }

    void ScriptSetEmissionEnabled(ScriptingObjectPtr systemReference, bool enabled)
    {
        ParticleSystem& system = ScriptModuleSystem(systemReference);
        system.SyncJobs(true);
        system.GetModules().emission.enabled = enabled;
        // Switching emission by script is recorded in the same way as a speed change.
        system.GetState().proceduralBroken = true;
    }

    void RegisterParticleSystemInternalCalls()
    {
        // Each name must match the managed declaration exactly, with a slash before a nested type,
        // and each function's parameters must match the managed signature. Component calls receive
        // the component itself; module struct calls receive the system reference the struct holds.
        RegisterInternalCallFunction("VeltoEngine.ParticleSystem::Play", &ScriptPlay);
        RegisterInternalCallFunction("VeltoEngine.ParticleSystem::Pause", &ScriptPause);
        RegisterInternalCallFunction("VeltoEngine.ParticleSystem::get_isEmitting", &ScriptIsEmitting);
        RegisterInternalCallFunction("VeltoEngine.ParticleSystem::get_isPaused", &ScriptIsPaused);
        RegisterInternalCallFunction("VeltoEngine.ParticleSystem::get_particleCount", &ScriptParticleCount);
        RegisterInternalCallFunction("VeltoEngine.ParticleSystem::GetParticles", &ScriptGetParticles);
        RegisterInternalCallFunction("VeltoEngine.ParticleSystem::SetParticles", &ScriptSetParticles);
        RegisterInternalCallFunction("VeltoEngine.ParticleSystem/MainModule::GetStartLifetime", &ScriptGetStartLifetime);
        RegisterInternalCallFunction("VeltoEngine.ParticleSystem/MainModule::GetSimulationSpeed", &ScriptGetSimulationSpeed);
        RegisterInternalCallFunction("VeltoEngine.ParticleSystem/MainModule::SetSimulationSpeed", &ScriptSetSimulationSpeed);
        RegisterInternalCallFunction("VeltoEngine.ParticleSystem/EmissionModule::SetEnabled", &ScriptSetEmissionEnabled);
    }
    // Constructing this static object is what hands the function over for registration. Nothing
    // else here refers to the function, so without the object none of the calls above would be
    // bound.
    InternalCallRegistration s_ParticleSystemInternalCalls(&RegisterParticleSystemInternalCalls);
}
