#pragma once
// The GI debug overlay: while the world plays and realtime GI runs, every camera render can show one
// renderer of the scene's GI mapping with one GI texture of its system in the screen's corner, and
// step to the next renderer every few seconds. One record per process, made at runtime start-up;
// the player switches it on with the environment variable VELTO_GI_DEBUG set to a GI texture type
// (auto-cycle then on). Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/Utilities/Hash128.h"

class Camera;
class Object;

struct alignas(16) GIDebugOverlay
{
    int32_t rendererInstanceID = 0;  // 0: none shown
    int32_t viewMode = 3;            // the GI texture type shown
    Hash128 systemHash;              // the renderer's system (inputSystemHash)
    Hash128 textureKey;              // the snapshot key of the texture held
    // The debug texture held (owned), by instance id (0: none): the engine's shutdown may destroy
    // it first.
    int32_t texture = 0;
    int32_t filterMode = 0;          // the filter mode the texture is drawn with
    uint8_t autoCycle = 0;
    uint8_t cyclePaused = 0;
    int32_t currentIndex = 0;
    float cyclePeriod = 2.0f;        // seconds
    double nextCycleTime = 0.0;      // seconds since start-up
};

// One renderer of the GI mapping: its object (null when it does not resolve) and its system's hash.
struct GIDebugOverlayEntry
{
    Object* renderer = nullptr;
    Hash128 systemHash;
};
// The renderers the overlay steps through, in mapping order. Of a renderer the terrain-chunk table
// holds (one entry per chunk system), only the entry at the first renderer of its first chunk is
// taken.
std::vector<GIDebugOverlayEntry> BuildGIDebugOverlayList();

bool HasGIDebugOverlay();
GIDebugOverlay* GetGIDebugOverlay();
// The start-up and clean-up of the record (registered at order 0): creation when there is none, with
// the environment's choice applied; the clean-up destroys the texture held (when it still exists) and
// frees the record.
void CreateGIDebugOverlay();
void DestroyGIDebugOverlay();
// The value of VELTO_GI_DEBUG applied to a record: a GI texture type (0 to 7, 9 to 13) shows that type
// with auto-cycle on; anything else (or none) changes nothing. True when it was applied.
bool ApplyGIDebugOverlayChoice(GIDebugOverlay& overlay, const char* value);

// The per-camera step: the automatic step when due, the texture rebuilt when its snapshot key
// changed, then the renderer's bounds and the texture view drawn with the record's filter mode.
void UpdateGIDebugOverlay(GIDebugOverlay& overlay);
// Moves currentIndex by step through the renderer list (wrapped, then clamped) and shows that entry.
void StepGIDebugOverlay(GIDebugOverlay& overlay, int step);

// The camera render path's member: the step on the record when it exists.
void RenderGIDebugOverlayForCamera(Camera& camera);
