#pragma once
// The parts of a renderer's per-pass preparation that stand on their own: the texture-sheet values
// the billboard writers read, and the ordering of the sort entries.
#include <cstddef>
#include <cstdint>

struct ParticleRenderContext;
struct ParticleSortEntry;

// The texture-sheet values of the context from the module's switch, tile counts and channel mask
// and from `context.sheet` (mode, flip probabilities, sprite count): `sheetWord` holds the tile
// counts modulo 4096 in bits 0-11 and 12-23 and the mask's low six bits in 24-29; only with a
// channel in that mask does it get bit 30 (module on with more than one tile or in sprite mode)
// and bit 31 (module on with a flip probability above 0). Also 1 / tiles and the frame count
// (the sprite count in sprite mode, else the tile count).
void SetParticleSheetContext(ParticleRenderContext& context, bool enabled, int32_t tilesX, int32_t tilesY, int32_t uvChannelMask);

// Sorts the entries by their key bits as unsigned integers, descending or ascending: quicksort on
// ranges above 31 entries with a median-of-three pivot (of three medians above 65 entries), a
// heap sort once the budget (multiplied by 3/4 at every partition) runs out, insertion sort on
// small ranges. `budget` is normally the entry count. Equal keys end in no defined order.
void SortParticleEntries(ParticleSortEntry* entries, size_t count, bool descending, size_t budget);
