/*
 * Builds the on-screen controls and the cube in memory and hands them to the writer of the scene's
 * file under a run of local IDs. MakeScripts has to succeed first, since AddToScene picks the
 * scripts from m_Scripts by position. From there control runs top down: the root under the canvas,
 * the two controls under the root, then the cube on its own, each complete with its components
 * before ControlsAddObject passes it on. Objects come from the caller's Make, and a null from it
 * ends the work with false and a reason in error.
 */
#include "Testing/ContentBuilder/ControlsSceneWriter.h"

#include <iterator>

#include "GameScripts/StandardAssets/TouchControls.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/ContentBuilder.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    namespace
    {
        struct ControlsScriptPlace
        {
            const char* nameSpace;
            const char* className;
            const char* assembly;
        };
        // The order is a contract: AddToScene uses entry 0 for the root, 1 for the joystick, 2 for
        // the touch pad and 3 for the cube, and LocalIDOf numbers the assets the same way, so the
        // touch pad's script gets 70 + 2 = 72.
        constexpr ControlsScriptPlace kControlsScripts[] = {
            {"", "TouchControlsRoot", kSampleAssembly},
            {"", "OnScreenJoystick", kSampleAssembly},
            {"", "TouchPadControl", kSampleAssembly},
            {kDriverNamespace, kControlsCubeScriptClass, kDriverAssembly},
        };

        // Null means that make gave no object. The managed instance is not looked at here, so a
        // caller that needs it tests GetInstance itself.
        MonoBehaviour* ControlsBehaviour(const ControlsScene::Make& make, GameObject& owner, MonoScript& script)
        {
            auto* behaviour = static_cast<MonoBehaviour*>(make(TYPEOF(MonoBehaviour)));
            if (behaviour == nullptr)
                return nullptr;
            behaviour->Reset();
            behaviour->SetScript(script.GetInstanceID());
            behaviour->SetEnabledFlagInternal(true);
            owner.AddComponentInternal(behaviour);
            return behaviour;
        }

        // A UI object under the parent: a rect transform anchored at the parent's bottom left with
        // its pivot, size and place, and (for a control) a canvas renderer, the image and the
        // control's script.
        GameObject* ControlsRect(const ControlsScene::Make& make, Transform& parent, const char* name, const Vector2f& pivot, float size,
                                 const Vector2f& position, Transform** made = nullptr)
        {
            auto* go = static_cast<GameObject*>(make(TYPEOF(GameObject)));
            auto* rect = static_cast<RectTransform*>(make(TYPEOF(RectTransform)));
            if (go == nullptr || rect == nullptr)
                return nullptr;
            go->SetName(name);
            go->SetLayer(5);  // "UI"
            rect->Reset();
            go->AddComponentInternal(rect);
            rect->SetAnchorMin(Vector2f(0, 0));
            rect->SetAnchorMax(Vector2f(0, 0));
            rect->SetPivot(pivot);
            rect->SetSizeDelta(Vector2f(size, size));
            rect->SetAnchoredPosition(position);
            // The link is stored at both ends: the parent here, the parent's list of children on
            // the next line.
            rect->SetParentInternal(&parent);
            parent.GetChildrenInternal().push_back(rect);
            if (made != nullptr)
                *made = rect;
            return go;
        }

        // Gives the object the next free ID and its components the ones after it, leaving localID
        // past them: from 10, a control takes 10, its rect transform 11, renderer 12, image 13 and
        // script 14. A component added after this call gets no ID here.
        void ControlsAddObject(serializedwriter::SerializedFileWriter& level, int64_t& localID, GameObject& go)
        {
            go.SetActiveFlagInternal(true);
            level.AddObject(go, localID++);
            for (size_t i = 0; i < go.GetComponentCount(); ++i)
                level.AddObject(*go.GetComponentPtrAtIndex(i), localID++);
        }
    }

    bool ControlsScene::MakeScripts(const Make& make, std::string& error)
    {
        // A repeated call starts over. After a failure the list is short, which AddToScene's size
        // check turns away.
        m_Scripts.clear();
        for (const ControlsScriptPlace& place : kControlsScripts)
        {
            auto* script = static_cast<MonoScript*>(make(TYPEOF(MonoScript)));
            if (script == nullptr)
            {
                error = "the script class is not registered";
                return false;
            }
            script->Init(core::string(), core::string(place.className), core::string(place.nameSpace), core::string(place.assembly), false);
            script->SetName(place.className);
            m_Scripts.push_back(script);
        }
        return true;
    }

    bool ControlsScene::AddToScene(const Make& make, serializedwriter::SerializedFileWriter& level, int64_t& localID, Transform& canvas,
                                   MonoScript& imageScript, std::string& error)
    {
        // Guards the fixed indices 0 to 3 used below.
        if (m_Scripts.size() != std::size(kControlsScripts))
        {
            error = "the controls' scripts are missing";
            return false;
        }
        Transform* rootTransform = nullptr;
        GameObject* root = ControlsRect(make, canvas, kControlsRootName, Vector2f(0, 0), 0.0f, Vector2f(0, 0), &rootTransform);
        if (root == nullptr || ControlsBehaviour(make, *root, *m_Scripts[0]) == nullptr)
        {
            error = "cannot make the controls' root";
            return false;
        }
        ControlsAddObject(level, localID, *root);
        struct Control
        {
            const char* name;
            MonoScript* script;
            float size;
            Vector2f position;
        };
        const Control controls[] = {{kControlsJoystickName, m_Scripts[1], kControlsJoystickSize, Vector2f(kControlsJoystickX, kControlsJoystickY)},
                                    {kControlsTouchPadName, m_Scripts[2], kControlsTouchPadSize, Vector2f(kControlsTouchPadX, kControlsTouchPadY)}};
        for (const Control& control : controls)
        {
            // With the pivot in the middle, the position is the control's centre: the joystick,
            // 120 wide at (200, 650), covers x 140 to 260 and y 590 to 710. The root has size 0 at
            // the canvas's corner, so these are canvas coordinates too.
            GameObject* go = ControlsRect(make, *rootTransform, control.name, Vector2f(0.5f, 0.5f), control.size, control.position);
            auto* renderer = static_cast<UI::CanvasRenderer*>(make(UI::CanvasRenderer::GetClassTypeRecord()));
            if (go == nullptr || renderer == nullptr)
            {
                error = std::string("cannot make the control ") + control.name;
                return false;
            }
            renderer->Reset();
            go->AddComponentInternal(renderer);
            MonoBehaviour* image = ControlsBehaviour(make, *go, imageScript);
            MonoBehaviour* behaviour = ControlsBehaviour(make, *go, *control.script);
            // The image has only to exist, while the control's script also needs its managed
            // instance, which the axis names below are written to.
            if (image == nullptr || behaviour == nullptr || behaviour->GetInstance() == nullptr)
            {
                error = std::string("the control ") + control.name +
                        "'s classes are not loaded (is \"Assembly-CSharp.dll\" among the script manager's assemblies?)";
                return false;
            }
            // Tells the touch pad from the joystick, so that the cast below meets an instance of
            // the touch pad's script; the joystick's axis names are left alone.
            if (control.script == m_Scripts[2])
            {
                auto* pad = reinterpret_cast<TouchPadControl*>(behaviour->GetInstance());
                pad->xAxisName = managed::StringNew("Mouse X");
                pad->yAxisName = managed::StringNew("Mouse Y");
            }
            ControlsAddObject(level, localID, *go);
        }

        auto* cube = static_cast<GameObject*>(make(TYPEOF(GameObject)));
        auto* cubeTransform = static_cast<Transform*>(make(TYPEOF(Transform)));
        if (cube == nullptr || cubeTransform == nullptr)
        {
            error = "cannot make the cube";
            return false;
        }
        cube->SetName(kControlsCubeName);
        cubeTransform->Reset();
        cube->AddComponentInternal(cubeTransform);
        if (ControlsBehaviour(make, *cube, *m_Scripts[3]) == nullptr)
        {
            error = "cannot make the cube's script";
            return false;
        }
        ControlsAddObject(level, localID, *cube);
        return true;
    }
}
