#pragma once
// The shader asset layer's start-up: the shader class handed to the class registration, and the
// layer's one wiring call.

// Before the engine classes register.
void ProvideShaderAssetClassImplementations();
// Makes the shader compiler platform of the running graphics device the settings' answer.
void InstallShaderAssetLayer();
