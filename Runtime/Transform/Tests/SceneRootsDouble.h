#pragma once
// A scene double for the tests of transforms and of what builds on them: one scene keeping its root
// transforms in a circular list of root links. Tests put its hooks into the transform services record.
#include <vector>

#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformServices.h"

struct FakeScene
{
    Transform::SceneRootLink head;
    FakeScene() { Empty(); }
    std::vector<Transform*> Roots() const;
    // Forgets every root: the list starts over empty.
    void Empty() { head.next = head.prev = &head; }
    // Unlinks the roots still listed, so that the list can be dropped.
    void UnlinkRoots();
};
extern FakeScene gSceneA;

// The scene hooks of gSceneA: new roots join it, and it is the active scene.
const TransformSceneHooks& FakeSceneHooks();
