// PlayerTests.ParticleScript: on "Emitter" of the emitter bundle, driving its particle system from
// script frame by frame. Its Start logs "ParticleScript: start count <n>". After 30 updates it logs
// "ParticleScript: count <n>" and switches emission off, then logs "ParticleScript: all died" once
// the count is 0 (or "ParticleScript: gave up" after 600 more updates). It switches emission on and
// plays the system; 10 updates later it writes an empty particle list (SetParticles(array, 0)) and
// logs "ParticleScript: cleared count <n>"; 10 updates later it pauses the system and logs
// "ParticleScript: isPaused <True|False>", and after 10 more updates
// "ParticleScript: paused count stayed <True|False>" (the count at the pause against the count now),
// and quits.
#include "Testing/PlayerScripts/ParticleScript.h"

#include <string>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        using namespace VeltoEngine;

        constexpr int32_t kFirstCountUpdate = 30;
        constexpr int32_t kDyingLimit = 600;
        constexpr int32_t kStepUpdates = 10;

        enum ParticleScriptPhase : int32_t
        {
            kPhaseEmitting = 0,
            kPhaseDying = 1,
            kPhasePlaying = 2,
            kPhaseCleared = 3,
            kPhasePaused = 4,
            kPhaseDone = 5,
        };

        class ParticleScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t updates;
            int32_t phase;
            int32_t phaseStart;
            int32_t pausedCount;
        };

        void LogParticles(const std::string& text) { Debug_Log(managed::StringNew(("ParticleScript: " + text).c_str())); }
        const char* YesNo(bool value) { return value ? "True" : "False"; }

        ParticleSystem* SystemOf(ParticleScript* self) { return Component_GetComponent<ParticleSystem>(self); }

        void NextPhase(ParticleScript* self, int32_t phase)
        {
            self->phase = phase;
            self->phaseStart = self->updates;
        }

        void SetEmission(ParticleSystem* system, bool on)
        {
            ParticleSystem_EmissionModule emission = ParticleSystem_get_emission(system);
            EmissionModule_set_enabled(&emission, on);
        }

        void Start(ParticleScript* self)
        {
            ParticleSystem* system = SystemOf(self);
            if (system == nullptr)
            {
                Debug_LogError(managed::StringNew("ParticleScript: no ParticleSystem"));
                return;
            }
            LogParticles("start count " + std::to_string(ParticleSystem_get_particleCount(system)));
        }

        void Update(ParticleScript* self)
        {
            ParticleSystem* system = SystemOf(self);
            if (system == nullptr || self->phase == kPhaseDone)
                return;
            const int32_t since = ++self->updates - self->phaseStart;
            const int32_t count = ParticleSystem_get_particleCount(system);
            switch (self->phase)
            {
                case kPhaseEmitting:
                    if (since < kFirstCountUpdate)
                        return;
                    LogParticles("count " + std::to_string(count));
                    SetEmission(system, false);
                    NextPhase(self, kPhaseDying);
                    return;
                case kPhaseDying:
                    if (count == 0)
                        LogParticles("all died");
                    else if (since >= kDyingLimit)
                        LogParticles("gave up");
                    else
                        return;
                    SetEmission(system, true);
                    ParticleSystem_Play(system);
                    NextPhase(self, kPhasePlaying);
                    return;
                case kPhasePlaying:
                    if (since < kStepUpdates)
                        return;
                    ParticleSystem_SetParticles(system, NewParticleArray(4), 0);
                    LogParticles("cleared count " + std::to_string(ParticleSystem_get_particleCount(system)));
                    NextPhase(self, kPhaseCleared);
                    return;
                case kPhaseCleared:
                    if (since < kStepUpdates)
                        return;
                    ParticleSystem_Pause(system);
                    self->pausedCount = ParticleSystem_get_particleCount(system);
                    LogParticles(std::string("isPaused ") + YesNo(ParticleSystem_get_isPaused(system)));
                    NextPhase(self, kPhasePaused);
                    return;
                case kPhasePaused:
                    if (since < kStepUpdates)
                        return;
                    LogParticles(std::string("paused count stayed ") + YesNo(count == self->pausedCount) + " at " + std::to_string(count));
                    NextPhase(self, kPhaseDone);
                    Application_Quit();
                    return;
                default:
                    return;
            }
        }
    }

    void DeclareParticleScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<ParticleScript>(image, "PlayerTests", "ParticleScript", ClassOf<VeltoEngine::MonoBehaviour>());
        script.Field("updates", &ParticleScript::updates, kFieldPrivate);
        script.Field("phase", &ParticleScript::phase, kFieldPrivate);
        script.Field("phaseStart", &ParticleScript::phaseStart, kFieldPrivate);
        script.Field("pausedCount", &ParticleScript::pausedCount, kFieldPrivate);
        script.InstanceMethod<&Start>("Start", kMethodPrivate);
        script.InstanceMethod<&Update>("Update", kMethodPrivate);
    }
}
