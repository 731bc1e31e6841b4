#pragma once
// The Metal framework as the shell finds it at launch: whether its bundle is there (the player's
// --graphics-api metal says so; the recording Metal layer stands for the system's framework), its
// loading for the API choice's Metal entry, the system default device, and the accessors the engine
// asks once Metal was chosen. Main thread only.
#include "Platform/Metal/MetalLayer.h"

// Whether "/System/Library/Frameworks/Metal.framework" exists (false until the player says so).
void SetMetalFrameworkPresent(bool present);
[[nodiscard]] bool IsMetalFrameworkPresent();
// Tests: whether MTLCreateSystemDefaultDevice answers a device once the bundle is loaded (yes
// unless set otherwise).
void SetMetalSystemDeviceAvailable(bool available);
// Whether the bundle is loaded now.
[[nodiscard]] bool IsMetalFrameworkLoaded();
// The API choice's Metal entry: the bundle is loaded and its system default device made; true with
// the device kept. Without the bundle false; without a device the bundle is unloaded again, false.
[[nodiscard]] bool LoadMetalFrameworkAndCreateDevice();
// The choice took another API (or none): the device goes and the bundle is unloaded.
void ForgetMetalDevice();

// The loaded bundle and the device, null unless Metal was chosen.
const mtl::BundleRef& VeltoGetMetalBundle();
const mtl::DeviceRef& VeltoGetMetalDevice();
