#pragma once
// The bounds of a game object's renderer, for scripts and for layout code.
#include "Runtime/Math/AABB.h"

class GameObject;

namespace RendererScripting
{
    // The renderer's world bounds, brought up to date first; false (a zero box) without a renderer.
    bool GetBounds(GameObject& gameObject, AABB& out);
}

// The renderer's local bounds in the space of its reference transform; false (a zero box) without a
// renderer or when its local bounds have no extent.
bool GetRendererBoundsInTransformSpace(GameObject& gameObject, AABB& out);
