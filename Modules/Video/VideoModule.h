#pragma once
// The video module's entry in the engine's module registry (made at start-up with the static
// modules' registration).

// Adds the module's entry (an empty class table) and its phase callback to the initialise,
// second-phase and clean-up lists; a second call adds nothing.
void RegisterVideoModule();
// The module's phase callback: it needs no work of its own.
void VideoModulePhase();
