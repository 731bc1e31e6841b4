#pragma once
// The settings layer's start-up: the classes of the build, player, quality and graphics settings
// handed to the class registration, and the layer's one wiring call.

// Before the engine classes register.
void ProvideSettingsClassImplementations();
// Makes the player settings the math library's colour-space source and the build and quality
// settings the player loop's mouse-event switch and vSync count; scene loading reaches the scene lists
// of the build settings of the moment.
void InstallSettingsLayer();
