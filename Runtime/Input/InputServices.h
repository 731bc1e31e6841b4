#pragma once
// What the input layer needs from the layers above it: the shell's published touches and the screen
// height, which the mouse emulation reads. Each provider fills its members once at start-up (copy the
// current record, set the members, install it). Without a provider the emulation sees no touches and
// a screen height of 0.
#include <cstdint>

struct Touch;

struct InputServices
{
    // The published touch count, ended and cancelled touches included.
    // Filled by VeltoEngineEntry.
    uint32_t (*getTouchCount)() = nullptr;
    // The published touches that are neither ended nor cancelled nor indirect.
    // Filled by VeltoEngineEntry.
    uint32_t (*getTouchCountExcludingEnded)() = nullptr;
    // Copies published touch index; false when the index is not below the published count.
    // Filled by VeltoEngineEntry.
    bool (*getTouch)(uint32_t index, Touch& out) = nullptr;
    // The screen manager's height in pixels.
    // Filled by VeltoScreenManager.
    int32_t (*getScreenHeight)() = nullptr;
};

const InputServices& GetInputServices();
// Replaces the whole record.
void InstallInputServices(const InputServices& services);
// Back to the defaults (all null).
void ResetInputServices();
