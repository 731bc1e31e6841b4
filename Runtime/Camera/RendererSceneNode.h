#pragma once
// One record of the renderer scene's node arrays (and of the intermediate-renderer lists): what
// culling reads of a renderer.
#include <cstdint>

class SceneRenderer;

struct RendererSceneNode
{
    uint64_t sceneCullingMask = 1ull << 63;  // the culling mask of the renderer's scene
    SceneRenderer* renderer = nullptr;
    int32_t layer = 0;
    int32_t staticIndex = -1;
    uint16_t rendererValue = 0;
    uint8_t rendererByte = 1;
    uint8_t lodByte = 0;
    int32_t flags = 0;  // bit 29: removal pending
};

inline constexpr int32_t kSceneNodeRemovalPending = 1 << 29;
// The default scene culling mask: a node in no scene, or in any scene of the player.
inline constexpr uint64_t kSceneNodeNoScene = 1ull << 63;
