// The canvases' frame in the wired player on the sample: the managed will-render event runs once per
// frame after the scripts' late update and before any canvas rebuilds its batches, so what a handler
// changes is drawn in the same frame; a frame in which nothing changed starts no rebuild. The engine
// starts once per process, so this runs in a process of its own.
#include <gtest/gtest.h>

#include <vector>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "ManagedApi/UIModule/UIModule.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasBatching.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace
{
    enum { kStepScriptRunBehaviourLateUpdate = 74 };

    PlayerLoopFunction g_LateUpdate = nullptr;
    bool g_LateUpdateRan = false;
    struct HandlerCall
    {
        bool afterLateUpdate;
        uint64_t rebuildsBefore;
    };
    std::vector<HandlerCall> g_Calls;
    UI::CanvasRenderer* g_Renderer = nullptr;
    bool g_ChangeColor = false;

    void LateUpdateStep()
    {
        g_LateUpdateRan = true;
        if (g_LateUpdate != nullptr)
            g_LateUpdate();
    }

    // The handler: records when it runs and, when asked, changes the renderer as a graphic does.
    void OnWillRenderCanvases()
    {
        g_Calls.push_back({g_LateUpdateRan, UI::GetCanvasBatchJobChainCount()});
        if (g_ChangeColor && g_Renderer != nullptr)
            g_Renderer->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    }

    managed::Delegate* NewHandler()
    {
        auto handlers = managed::DeclareDerivedClass(managed::ImageFromName(kUIModuleImageName), "Tests", "CanvasUpdateOrderHandlers",
                                                     managed::GetCoreClass("System", "Object"));
        handlers.Method<&OnWillRenderCanvases>("OnWillRenderCanvases");
        managed::Delegate* handler = managed::DelegateNew(VeltoEngine::Canvas_WillRenderCanvasesClass(), nullptr,
                                                          managed::ClassGetMethodFromName(handlers.Get(), "OnWillRenderCanvases", 0));
        (void)managed::GCHandleNew(handler, false);
        return handler;
    }

    template<class T>
    T* AddComponent(GameObject& go)
    {
        T* component = CreateObjectOfType<T>();
        go.AddComponentInternal(component);
        component->Reset();
        MessageData data;
        data.SetData(static_cast<Component*>(component), TYPEOF(Component));
        go.SendEngineMessage(kOnDidAddComponentMessage, data);
        return component;
    }

    GameObject* NewObject(const char* name, GameObject* parent)
    {
        GameObject* go = CreateObjectOfType<GameObject>();
        go->SetName(name);
        Transform* transform = CreateObjectOfType<Transform>();
        transform->Reset();
        go->AddComponentInternal(transform);
        if (parent != nullptr)
            EXPECT_TRUE(SetParent(*transform, static_cast<Transform*>(parent->GetTransformComponent()), 0));
        return go;
    }

    // One quad of 10 x 10.
    Mesh* NewQuad()
    {
        Mesh* mesh = CreateObjectOfType<Mesh>();
        mesh->Reset();
        const Vector3f positions[] = {Vector3f(0, 0, 0), Vector3f(0, 10, 0), Vector3f(10, 10, 0), Vector3f(10, 0, 0)};
        EXPECT_TRUE(mesh->SetVertices(positions, 4));
        const uint32_t indices[] = {0, 1, 2, 2, 3, 0};
        EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0));
        mesh->RecalculateBounds();
        return mesh;
    }
}

TEST(CanvasUpdateOrderTest, TheWillRenderEventRunsAfterTheLateUpdateAndBeforeTheCanvasesRebuild)
{
    RunInFreshProcess([&] {
        WiredPlayer player(VELTO_SAMPLE_BUNDLE);
        ASSERT_TRUE(player.LaunchAndRunOneFrame());
        ASSERT_NE(nullptr, UI::GetCanvasManager());

        // A world-space canvas with one quad element.
        GameObject* canvasObject = NewObject("Canvas", nullptr);
        UI::Canvas* canvas = AddComponent<UI::Canvas>(*canvasObject);
        canvas->SetRenderMode(UI::kRenderModeWorldSpace);
        canvasObject->Activate();
        GameObject* element = NewObject("Element", canvasObject);
        g_Renderer = AddComponent<UI::CanvasRenderer>(*element);
        element->Activate();
        g_Renderer->SetMesh(NewQuad());
        g_Renderer->SetMaterialCount(1);
        Material* material = CreateObjectOfType<Material>();
        material->Reset();
        g_Renderer->SetMaterial(material, 0);

        PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
        g_LateUpdate = hooks.steps[kStepScriptRunBehaviourLateUpdate];
        hooks.steps[kStepScriptRunBehaviourLateUpdate] = &LateUpdateStep;
        VeltoEngine::Canvas_add_willRenderCanvases(NewHandler());

        // The frame that draws the new canvas: the handler runs once, after the late update, before the
        // rebuild.
        g_LateUpdateRan = false;
        const uint64_t before = UI::GetCanvasBatchJobChainCount();
        player.Controller().DisplayLink()->Fire();
        ASSERT_EQ(1u, g_Calls.size());
        EXPECT_TRUE(g_Calls[0].afterLateUpdate);
        EXPECT_EQ(before, g_Calls[0].rebuildsBefore);
        const uint64_t afterFirst = UI::GetCanvasBatchJobChainCount();
        EXPECT_GT(afterFirst, before);

        // Nothing changed: no rebuild.
        g_LateUpdateRan = false;
        player.Controller().DisplayLink()->Fire();
        ASSERT_EQ(2u, g_Calls.size());
        EXPECT_TRUE(g_Calls[1].afterLateUpdate);
        EXPECT_EQ(afterFirst, UI::GetCanvasBatchJobChainCount());

        // A change the handler makes is rebuilt in the same frame.
        g_ChangeColor = true;
        player.Controller().DisplayLink()->Fire();
        ASSERT_EQ(3u, g_Calls.size());
        EXPECT_EQ(afterFirst, g_Calls[2].rebuildsBefore);
        EXPECT_EQ(afterFirst + 1, UI::GetCanvasBatchJobChainCount());
        EXPECT_EQ(ColorRGBAf(0.5f, 0.5f, 0.5f, 1), g_Renderer->GetColor());
        EXPECT_EQ(0, g_Renderer->GetDirtyBits());

        hooks.steps[kStepScriptRunBehaviourLateUpdate] = g_LateUpdate;
        g_Renderer = nullptr;
        DestroyGameObjectHierarchy(*canvasObject);
        EXPECT_TRUE(player.Terminate());
    });
}
