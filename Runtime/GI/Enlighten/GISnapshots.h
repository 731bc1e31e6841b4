#pragma once
// Snapshots of a GI system's textures for the debug views: a key that changes whenever the content a
// view shows can have changed, and a fresh texture holding the current content. Also whether GI runs
// and whether its irradiance output is shared-exponent RGB. Main thread only.
#include <cstdint>

#include "Runtime/Utilities/Hash128.h"

class EnlightenRuntimeManager;

// The key of the content of the system (its inputSystemHash) for the GI texture type: the type hashed
// with the system hash as seeds, then for albedo and emission the albedo-apply count, for irradiance,
// directionality and the input workspace the texture-upload count.
Hash128 GetSnapshotKey(const EnlightenRuntimeManager& manager, const Hash128& systemHash, int32_t type);
// A new debug texture (uploaded; the caller owns it) with the system's current content of the type;
// its instance id, 0 when the system is not mapped, has no content of the type or the fill fails (a
// texture made on the way is destroyed at once).
int32_t BuildSnapshotTexture(EnlightenRuntimeManager& manager, const Hash128& systemHash, int32_t type);

// The GI layer's start-up made the runtime manager.
bool IsGIRunning();
// The irradiance output is texture format 22 (shared-exponent RGB).
bool IsIrradianceRGB9e5();
