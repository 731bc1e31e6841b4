#pragma once
// The compiled-function service's global state. The player never compiles or loads such functions:
// the state exists so that its unit sets up and tears down like the others.
//   - a hash map held by a static-instance holder (area "Managers", name "BurstCompilerService",
//     label "Manager"), created by the runtime initialisation pass and destroyed by the cleanup pass;
//   - a hash set (label "HashMap") guarded by a spin lock, emptied when the managed domain is about
//     to unload (global callbacks member 22), through a callback registered by the initialisation
//     pass.
#include <cstddef>
#include <cstdint>

// Whether the service's map exists (between the initialisation and cleanup passes).
bool BurstCompilerServiceExists();
// Adds a key to the guarded set (true when it was not there); the number of keys in it.
[[nodiscard]] bool AddBurstCompilerServiceKey(uint64_t key);
size_t GetBurstCompilerServiceKeyCount();
