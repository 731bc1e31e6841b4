#pragma once
// The mesh renderer tests' environment (the object model with the transform, renderer, mesh and
// mesh renderer classes, the render-scene pieces and an Animator double) and helpers to build game
// objects.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

// A behaviour registered as Animator (the animation module is not linked here): what skinned
// renderers find among their parents when they bind to a skeleton. Its clean-up sends the event that
// clears the bindings, as the module's Animator does.
class AnimatorDouble : public Behaviour
{
public:
    AnimatorDouble(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(Animator); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Animator); }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void CleanupBeforeDelete() override;
};

// The messages skinned mesh renderers received ("OnMeshFilterChanged").
std::vector<std::string>& ReceivedRendererMessages();

class MeshRenderersFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // An active game object with a transform at the position.
    GameObject* NewGameObject(const char* name, const Vector3f& position = Vector3f(0, 0, 0), bool active = true);
    // Deletes the game object with its children and components, children first; a game object's
    // components (renderers) go while its transform is still in the hierarchy.
    static void DestroyGameObjectTree(GameObject* go);
    template<class T>
    T* AddComponent(GameObject& go)
    {
        T* component = CreateObjectOfType<T>();
        component->Reset();
        component->ResetWithContext();
        go.AddComponentInternal(component);
        m_Components.push_back(component->GetInstanceID());
        return component;
    }

private:
    std::vector<int32_t> m_Components;
};
