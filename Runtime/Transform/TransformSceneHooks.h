#pragma once
// What the transform needs from the scene manager, which keeps each scene's list of root transforms,
// and from the game-object lists. The scene manager installs these when it comes up; without them no
// scene exists: roots join no list and path searches from the top find nothing.
class GameObject;
class RuntimeScene;
class Transform;

struct TransformSceneHooks
{
    // The scene on top of the scene manager's activation stack, else the active scene; null for none.
    RuntimeScene* (*getSceneForNewRoot)() = nullptr;
    // The active scene; null for none.
    RuntimeScene* (*getActiveScene)() = nullptr;
    // Links the transform's scene-root link into the scene's root list (the transform records the scene).
    void (*addRoot)(RuntimeScene* scene, Transform& root) = nullptr;
    // Unlinks it from the list its link is in.
    void (*removeRoot)(Transform& root) = nullptr;
    // Visits the active game objects, the tagged ones first, then the untagged ones, until visit
    // answers false.
    void (*forEachActiveGameObject)(bool (*visit)(GameObject& gameObject, void* userData), void* userData) = nullptr;
};

// Null removes them.
void SetTransformSceneHooks(const TransformSceneHooks* hooks);
const TransformSceneHooks* GetTransformSceneHooks();
