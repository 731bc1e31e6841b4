#pragma once
// The materials layer's start-up: the material class handed to the class registration, and the
// layer's one wiring call.

// Before the engine classes register.
void ProvideMaterialsClassImplementations();
// Answers the camera's, the settings', the player's and the shader asset's material questions.
void InstallMaterialsLayer();
