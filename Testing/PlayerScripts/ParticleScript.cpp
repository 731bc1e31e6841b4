// PlayerTests.ParticleScript: on "Emitter" of the emitter bundle, driving its particle system from
// script frame by frame. Its Start logs "ParticleScript: start count <n>". After 30 updates it logs
// "ParticleScript: count <n>", then "ParticleScript: x range <smallest> <largest>" (the particles' x
// relative to the emitter: the system simulates in its own space), then "ParticleScript: largest
// speed <value>" (the largest |velocity + animatedVelocity| of the particles) and switches emission
// off, then logs "ParticleScript: all died" once
// the count is 0 (or "ParticleScript: gave up" after 600 more updates). It switches emission on and
// plays the system; 10 updates later it writes an empty particle list (SetParticles(array, 0)) and
// logs "ParticleScript: cleared count <n>"; 10 updates later it pauses the system and logs
// "ParticleScript: isPaused <True|False>", and after 10 more updates
// "ParticleScript: paused count stayed <True|False>" (the count at the pause against the count now),
// and quits. The first "OnParticleCollision" it hears logs "ParticleScript: OnParticleCollision with
// <name>", the name of the other game object; later ones log nothing.
#include "Testing/PlayerScripts/ParticleScript.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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

        constexpr int32_t kParticleFirstCountUpdate = 30;
        constexpr int32_t kParticleDyingLimit = 600;
        constexpr int32_t kParticleStepUpdates = 10;

        enum ParticleScriptPhase : int32_t
        {
            kParticlePhaseEmitting = 0,
            kParticlePhaseDying = 1,
            kParticlePhasePlaying = 2,
            kParticlePhaseCleared = 3,
            kParticlePhasePaused = 4,
            kParticlePhaseDone = 5,
        };

        class ParticleScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t updates;
            int32_t phase;
            int32_t phaseStart;
            int32_t pausedCount;
            int32_t collisionsHeard;
        };

        void LogParticles(const std::string& text) { Debug_Log(managed::StringNew(("ParticleScript: " + text).c_str())); }
        const char* ParticleYesNo(bool value) { return value ? "True" : "False"; }

        // The smallest and largest x of the live particles, in the emitter's space.
        void LogParticleXRange(ParticleSystem* system, int32_t count)
        {
            managed::Array* particles = NewParticleArray(size_t(std::max(count, 0)));
            const int32_t read = ParticleSystem_GetParticles(system, particles);
            float smallest = 0.0f;
            float largest = 0.0f;
            for (int32_t i = 0; i < read; ++i)
            {
                void* at = managed::ArrayElementAddress(particles, sizeof(ParticleSystem_Particle), size_t(i));
                const float x = Particle_get_position(static_cast<ParticleSystem_Particle*>(at)).x;
                smallest = i == 0 ? x : std::min(smallest, x);
                largest = i == 0 ? x : std::max(largest, x);
            }
            char text[96];
            std::snprintf(text, sizeof(text), "x range %.3f %.3f", double(smallest), double(largest));
            LogParticles(text);
        }

        // The largest speed of the live particles: their own velocity with what the modules added
        // in the last step (the record's animated velocity, which has no accessor).
        void LogParticleLargestSpeed(ParticleSystem* system, int32_t count)
        {
            managed::Array* particles = NewParticleArray(size_t(std::max(count, 0)));
            const int32_t read = ParticleSystem_GetParticles(system, particles);
            float largest = 0.0f;
            for (int32_t i = 0; i < read; ++i)
            {
                ParticleSystem_Particle* particle = static_cast<ParticleSystem_Particle*>(managed::ArrayElementAddress(particles, sizeof(ParticleSystem_Particle), size_t(i)));
                const Vector3 velocity = Particle_get_velocity(particle);
                const Vector3& animated = particle->m_AnimatedVelocity;
                const float x = velocity.x + animated.x, y = velocity.y + animated.y, z = velocity.z + animated.z;
                largest = std::max(largest, std::sqrt(x * x + y * y + z * z));
            }
            char text[64];
            std::snprintf(text, sizeof(text), "largest speed %.4f", double(largest));
            LogParticles(text);
        }

        ParticleSystem* ParticleSystemOf(ParticleScript* self) { return Component_GetComponent<ParticleSystem>(self); }

        void ParticleNextPhase(ParticleScript* self, int32_t phase)
        {
            self->phase = phase;
            self->phaseStart = self->updates;
        }

        void ParticleSetEmission(ParticleSystem* system, bool on)
        {
            ParticleSystem_EmissionModule emission = ParticleSystem_get_emission(system);
            EmissionModule_set_enabled(&emission, on);
        }

        void ParticleScriptStart(ParticleScript* self)
        {
            ParticleSystem* system = ParticleSystemOf(self);
            if (system == nullptr)
            {
                Debug_LogError(managed::StringNew("ParticleScript: no ParticleSystem"));
                return;
            }
            LogParticles("start count " + std::to_string(ParticleSystem_get_particleCount(system)));
        }

        void ParticleScriptOnParticleCollision(ParticleScript* self, VeltoEngine::GameObject* other)
        {
            if (self->collisionsHeard++ > 0)
                return;
            char* name = other != nullptr ? managed::StringToUtf8(Object_get_name(other)) : nullptr;
            LogParticles(std::string("OnParticleCollision with ") + (name != nullptr ? name : ""));
            managed::FreeText(name);
        }

        void ParticleScriptUpdate(ParticleScript* self)
        {
            ParticleSystem* system = ParticleSystemOf(self);
            if (system == nullptr || self->phase == kParticlePhaseDone)
                return;
            const int32_t since = ++self->updates - self->phaseStart;
            const int32_t count = ParticleSystem_get_particleCount(system);
            switch (self->phase)
            {
                case kParticlePhaseEmitting:
                    if (since < kParticleFirstCountUpdate)
                        return;
                    LogParticles("count " + std::to_string(count));
                    LogParticleXRange(system, count);
                    LogParticleLargestSpeed(system, count);
                    ParticleSetEmission(system, false);
                    ParticleNextPhase(self, kParticlePhaseDying);
                    return;
                case kParticlePhaseDying:
                    if (count == 0)
                        LogParticles("all died");
                    else if (since >= kParticleDyingLimit)
                        LogParticles("gave up");
                    else
                        return;
                    ParticleSetEmission(system, true);
                    ParticleSystem_Play(system);
                    ParticleNextPhase(self, kParticlePhasePlaying);
                    return;
                case kParticlePhasePlaying:
                    if (since < kParticleStepUpdates)
                        return;
                    ParticleSystem_SetParticles(system, NewParticleArray(4), 0);
                    LogParticles("cleared count " + std::to_string(ParticleSystem_get_particleCount(system)));
                    ParticleNextPhase(self, kParticlePhaseCleared);
                    return;
                case kParticlePhaseCleared:
                    if (since < kParticleStepUpdates)
                        return;
                    ParticleSystem_Pause(system);
                    self->pausedCount = ParticleSystem_get_particleCount(system);
                    LogParticles(std::string("isPaused ") + ParticleYesNo(ParticleSystem_get_isPaused(system)));
                    ParticleNextPhase(self, kParticlePhasePaused);
                    return;
                case kParticlePhasePaused:
                    if (since < kParticleStepUpdates)
                        return;
                    LogParticles(std::string("paused count stayed ") + ParticleYesNo(count == self->pausedCount) + " at " + std::to_string(count));
                    ParticleNextPhase(self, kParticlePhaseDone);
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
        script.Field("collisionsHeard", &ParticleScript::collisionsHeard, kFieldPrivate);
        script.InstanceMethod<&ParticleScriptStart>("Start", kMethodPrivate);
        script.InstanceMethod<&ParticleScriptUpdate>("Update", kMethodPrivate);
        script.InstanceMethod<&ParticleScriptOnParticleCollision>("OnParticleCollision", kMethodPrivate).Param(0, ClassOf<VeltoEngine::GameObject>());
    }
}
