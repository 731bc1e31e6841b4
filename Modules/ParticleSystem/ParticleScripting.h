#pragma once
// The particle system's side of scripting: the settings accessors the script calls and the
// animation binding share, and the internal calls of "VeltoEngine.ParticleSystem" and its main and
// emission module structs (registered by full name when the runtime starts).
class ParticleSystem;
class PlaybackSettings;

// The scalar of the start delay; setting it rebuilds the curve's optimised form.
float GetStartDelay(const ParticleSystem& system);
void SetStartDelay(ParticleSystem& system, float value);
// The simulation speed, kept within 0..100 (NaN gives 0).
float GetSimulationSpeed(const ParticleSystem& system);
void SetSimulationSpeed(ParticleSystem& system, float value);
bool GetLooping(const ParticleSystem& system);
void SetLooping(ParticleSystem& system, bool value);
// One cycle's length in seconds.
float GetDuration(const ParticleSystem& system);
const PlaybackSettings& GetPlaybackSettings(const ParticleSystem& system);

// The message of the module struct calls on a struct that holds no live particle system.
inline constexpr const char* kParticleModuleInstanceMessage = "Do not create your own module instances, get them from a ParticleSystem instance";
