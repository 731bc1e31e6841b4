#pragma once
// The canvas module's managed classes, "VeltoEngine.UIModule.dll" (namespace VeltoEngine).

inline constexpr const char* kUIModuleImageName = "VeltoEngine.UIModule.dll";

// Compiles "VeltoEngine.UIModule.dll" in, before or after the runtime starts; later calls do
// nothing. The canvas module registers it when its layer is installed.
void RegisterUIModuleImage();
