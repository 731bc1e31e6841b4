#pragma once
// A scene double for the tests of transforms and of what builds on them: one scene keeping its root
// transforms in a circular list of root links, installed as the transform's scene hooks.
#include <vector>

#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformServices.h"

struct FakeScene
{
    Transform::SceneRootLink head;
    FakeScene() { head.next = head.prev = &head; }
    std::vector<Transform*> Roots() const;
};
extern FakeScene gSceneA;

// Empties the scene and installs the hooks: new roots join gSceneA.
void InstallFakeSceneHooks();
// Unlinks the roots still listed and removes the hooks.
void RemoveFakeSceneHooks();
