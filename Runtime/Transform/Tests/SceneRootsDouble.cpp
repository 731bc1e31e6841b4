/*
 * Stands in for a scene by keeping root transforms in a circular list whose sentinel is the head
 * inside gSceneA. The hooks hand gSceneA out as a RuntimeScene pointer, and AddRoot casts it back
 * before linking. The links live in the transforms, so the list owns nothing.
 */
#include "Runtime/Transform/Tests/SceneRootsDouble.h"
#include "Runtime/Transform/TransformServices.h"

FakeScene gSceneA;

std::vector<Transform*> FakeScene::Roots() const
{
    std::vector<Transform*> out;
    for (const Transform::SceneRootLink* l = head.next; l != &head; l = l->next)
        out.push_back(l->owner);
    return out;
}

namespace
{
    RuntimeScene* SceneA() { return reinterpret_cast<RuntimeScene*>(&gSceneA); }
    void AddRoot(RuntimeScene* scene, Transform& root)
    {
        FakeScene* s = reinterpret_cast<FakeScene*>(scene);
        Transform::SceneRootLink& link = root.GetSceneRootLink();
        // Inserts before the sentinel, so Roots() gives the order of adding.
        link.prev = s->head.prev;
        link.next = &s->head;
        s->head.prev->next = &link;
        s->head.prev = &link;
    }
    void RemoveRoot(Transform& root)
    {
        Transform::SceneRootLink& link = root.GetSceneRootLink();
        link.prev->next = link.next;
        link.next->prev = link.prev;
        link.next = link.prev = nullptr;
    }
    TransformSceneHooks MakeHooks()
    {
        TransformSceneHooks hooks;
        hooks.getSceneForNewRoot = SceneA;
        hooks.getActiveScene = SceneA;
        hooks.addRoot = AddRoot;
        hooks.removeRoot = RemoveRoot;
        return hooks;
    }
    TransformSceneHooks gHooks = MakeHooks();
}

const TransformSceneHooks& FakeSceneHooks() { return gHooks; }

void FakeScene::UnlinkRoots()
{
    // RemoveRoot moves head.next on, so each pass takes the new first root.
    while (head.next != &head && head.next != nullptr)
        RemoveRoot(*head.next->owner);
}
