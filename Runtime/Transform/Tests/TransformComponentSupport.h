#pragma once
// The tests of the transform components: their environment (the engine classes registered with the
// real Transform, a recording component that logs the transform messages), the scene double and
// helpers.
#include <string>
#include <vector>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformServices.h"
#include "Runtime/Transform/Tests/SceneRootsDouble.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

// The object model with the transform library's classes, the dispatches, the recorder and the
// sprite renderer double, and the recorder's handlers of the transform messages.
class TransformComponentTestEnvironment : public ObjectModelTestEnvironment
{
protected:
    void BeforeEngineClasses() override;
    void AfterEngineClasses() override;
};

// Registered as MeshFilter: records the transform messages it receives as "name:Message".
class MessageRecorder : public Component
{
public:
    MessageRecorder(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(MeshFilter); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshFilter); }
    void Deactivate(int operation) override;
    // Run from Deactivate when set.
    void (*onDeactivate)(MessageRecorder*) = nullptr;
    void* userData = nullptr;
};

std::vector<std::string>& Messages();

// Registered as SpriteRenderer: shows the sprite described by its fields.
class FakeSpriteRenderer : public Component
{
public:
    FakeSpriteRenderer(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(SpriteRenderer); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(SpriteRenderer); }
    bool hasSprite = false;
    float width = 0, height = 0, pixelsPerUnit = 100;
    Vector3f center = Vector3f::zero;
};

// A game object with a Transform (or the given transform class) and a message recorder.
GameObject* NewObject(const char* name, const TypeRecord* transformType = nullptr);
Transform& TransformOf(GameObject* go);
// Destroys a game object, its subtree and all their components the way the destruction path does.
void DestroyObject(GameObject* go);
