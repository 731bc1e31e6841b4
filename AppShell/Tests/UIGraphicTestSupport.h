#pragma once
// What the toolkit's graphic tests share, in the player started as main starts it (headless, on the
// sample without its second scene): UI objects made natively (rect transform, canvas renderer,
// canvas) and seen through their managed wrappers, test graphics of a test image, the engine's log
// lines and logged exceptions, a double of the canvas renderers' absolute depth, and one registry
// update at a time.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/UI/CanvasUpdateRegistry.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/MaskableGraphic.h"
#include "ManagedApi/UI/UICollections.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace uigraphic_tests
{
    namespace ve = VeltoEngine;
    namespace ui = VeltoEngine::UI;

    // The test image's classes: a plain graphic and a plain maskable graphic (the base quad), a
    // canvas element that runs a callback in each stage, and a mesh modifier that lifts every
    // vertex by 1 in z.
    managed::Class* PlainGraphicClass();
    managed::Class* PlainMaskableClass();
    managed::Class* LiftModifierClass();
    // A parameterless VeltoAction counting its calls into the counter.
    managed::Delegate* CountingAction(int* counter);
    // A VeltoAction<bool> appending what it receives to the list.
    managed::Delegate* BoolRecorder(std::vector<bool>* received);

    // A canvas element that runs its callback in each stage of the registry it is rebuilt in.
    class StageElement : public managed::Object
    {
    public:
        int32_t m_Id;
        void (*m_OnStage)(ui::CanvasUpdate);  // native only: not a managed field
    };
    StageElement* NewStageElement(void (*onStage)(ui::CanvasUpdate));

    // "<log type> <text>" and "exception <class>" lines since the test began.
    std::vector<std::string>& Logged();

    // The canvas renderers' depths the double answers (unlisted renderers: the engine's).
    std::map<managed::Object*, int32_t>& DepthOverrides();

    // The player of the process (each toolkit test file adds its environment).
    WiredPlayer*& Player();

    class UIGraphicTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite();
        void SetUp() override;
        void TearDown() override;

        // A game object with a rect transform (and a canvas renderer unless told otherwise) below
        // the parent, its rect centred on the parent's pivot with the size given.
        ve::GameObject* MakeUI(const char* name, ve::GameObject* parent, ve::Vector2 size = {100, 100}, bool withRenderer = true);
        // A root canvas of the render mode, its rect transform placed by the canvas manager.
        ve::GameObject* MakeCanvas(int32_t renderMode, const char* name = "Canvas");
        template <class T>
        T* Add(ve::GameObject* go, managed::Class* klass)
        {
            auto* component = static_cast<T*>(ve::GameObject_AddComponent(go, managed::ClassGetSystemType(klass)));
            EXPECT_NE(nullptr, component) << managed::ClassGetName(klass);
            return component;
        }
        static ve::Canvas* CanvasOf(ve::GameObject* go) { return ve::GameObject_GetComponent<ve::Canvas>(go); }
        static UI::Canvas* NativeCanvas(ve::GameObject* go) { return static_cast<UI::Canvas*>(CanvasOf(go)->m_CachedPtr); }
        static UI::CanvasRenderer* NativeRenderer(ui::Graphic* graphic)
        {
            return static_cast<UI::CanvasRenderer*>(ui::Graphic_get_canvasRenderer(graphic)->m_CachedPtr);
        }
        static ve::RectTransform* RectOf(ve::GameObject* go) { return ve::GameObject_GetComponent<ve::RectTransform>(go); }
        // One update of the canvas update registry (the canvases' will-render event).
        static void Frame() { ve::Canvas_SendWillRenderCanvases(); }
        // Fits the root canvases' rect transforms as the player loop does.
        static void FitCanvases();
        static bool QueuedForGraphics(managed::Object* element)
        {
            return ui::IndexedSet_Contains(ui::CanvasUpdateRegistry_get_instance()->m_GraphicRebuildQueue, element);
        }

        std::vector<ve::GameObject*> m_Made;
    };
}
