#pragma once
// The Metal device's part of the capability record (zero on other devices): what the Metal device
// knows of its GPU family, system version and the object protocols, read by its own code and by
// the engine code that asks Metal questions.
#include <cstdint>

struct MetalCaps
{
    // Render passes may end with the store-and-resolve action (both contents kept).
    bool hasStoreAndResolve = false;
    // Store actions may be decided when the encoder ends (passes start with the unknown action).
    bool hasDeferredStoreActions = false;
    // Multisample surfaces lose their resolve-option flags when they stop being a target.
    bool unbindClearsResolveFlags = false;
    bool hasDepthResolve = false;
    bool hasIndirectDraws = false;
    bool hasTessellation = false;
    // Front and back stencil are exchanged when the winding is flipped.
    bool swapsStencilFacesOnFlip = false;
    // The protocol answers: offset-only vertex-buffer rebinding, texture views of one slice and
    // level, labels on functions.
    bool hasVertexBufferOffsetRebind = false;
    bool hasTextureSliceViews = false;
    bool hasFunctionLabels = false;
    bool isAMD = false;
    bool isApple = false;
    bool isIntel = false;
    bool isNVIDIA = false;
    bool hasGPUFamily2 = false;
    // A render texture that keeps its multisample contents may store and resolve.
    bool renderTexturesStoreAndResolve = false;
    // Copy-texture kinds (31: all) and the mirror-once wrap mode.
    int32_t copyTextureKinds = 0;
    bool hasMirrorOnce = false;
};
