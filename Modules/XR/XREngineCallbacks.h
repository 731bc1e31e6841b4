#pragma once
// The engine's attachment points for XR providers: nine callback lists run by the three XR steps of
// the player loop, the three XR frame hooks and the player's pause-state event. The object is made
// at runtime initialisation (or on first use), and while it exists the steps and hooks are
// installed. No provider exists in this player, so every list stays empty unless a test fills it.
#include "Runtime/Utilities/CallbackArray.h"

struct XREngineCallbacks
{
    XREngineCallbacks();
    ~XREngineCallbacks();
    XREngineCallbacks(const XREngineCallbacks&) = delete;
    XREngineCallbacks& operator=(const XREngineCallbacks&) = delete;

    CallbackArray<> earlyUpdate;           // "Initialization/XREarlyUpdate", first
    CallbackArray<> lateEarlyUpdate;       // "Initialization/XREarlyUpdate", after earlyUpdate
    CallbackArray<> update;                // "EarlyUpdate/XRUpdate"
    CallbackArray<> fixedUpdate;           // "FixedUpdate/XRFixedUpdate", once per fixed step
    CallbackArray<> frameStarted;          // the frame-started hook, after beforeFrameStarted
    CallbackArray<> frameComplete;         // the frame-complete hook
    CallbackArray<> framePostPresent;      // the post-present hook
    CallbackArray<bool> pauseChanged;      // the player's pause state (true: paused)
    CallbackArray<int> beforeFrameStarted; // the frame-started hook, first; given 0
    // Skips beforeFrameStarted when set; nothing sets it in this player.
    bool suppressRenderList = false;
};

// The process's object, made now when it does not exist yet (label "VR").
XREngineCallbacks& GetXREngineCallbacks();
// The object, or null before runtime initialisation and after cleanup.
XREngineCallbacks* GetXREngineCallbacksIfCreated();

// The steps and hooks as the player loop calls them.
void XREarlyUpdate();
void XRUpdate();
void XRFixedUpdate();
void XRFrameStarted();
void XRFrameComplete();
void XRFramePostPresent();
