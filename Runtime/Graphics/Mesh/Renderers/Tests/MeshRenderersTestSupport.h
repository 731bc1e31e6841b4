#pragma once
// The mesh renderer tests' environment (the object model with the transform, renderer, mesh and
// mesh renderer classes, the render-scene pieces and a renderer double) and helpers to build game
// objects.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

// A renderer that adds no node, registered as SkinnedMeshRenderer: what the LOD groups list when a
// test needs renderers that are not mesh renderers.
class LODRendererDouble : public Renderer
{
public:
    LODRendererDouble(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererTypeSkinnedMesh, label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(SkinnedMeshRenderer); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(SkinnedMeshRenderer); }
};

// The messages the renderer double received ("OnMeshFilterChanged").
std::vector<std::string>& ReceivedRendererMessages();

class MeshRenderersFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // An active game object with a transform at the position.
    GameObject* NewGameObject(const char* name, const Vector3f& position = Vector3f(0, 0, 0), bool active = true);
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
