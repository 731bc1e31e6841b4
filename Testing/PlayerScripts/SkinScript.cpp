// PlayerTests.SkinScript: on a log viewer's bundle whose viewer names a GUI skin stored with the scene
// as its scroller skin (the built-in one or a copy in the scene's shared assets). Its first OnGUI
// logs "SkinScript: default skin <found|missing>" and "SkinScript: scene skin <missing|unbound|bound>
// <builtin|copy>" (bound: the skin is a managed GUISkin whose button style is there; builtin: it is
// the default skin); every OnGUI draws the button "Skin" (SkinScript.h) in that skin. Its first Update logs "SkinScript: screen
// <width> x <height>"; it quits in its twelfth.
#include "Testing/PlayerScripts/SkinScript.h"

#include <cstdint>
#include <string>

#include "GameScripts/LogViewer/LogViewer.h"
#include "GameScripts/LogViewer/ViewerImages.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        void SkinScriptLog(const std::string& message) { VeltoEngine::Debug_Log(managed::StringNew(message.c_str())); }

        class SkinScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            bool m_Logged;
        };

        VeltoEngine::GUISkin* SkinScriptSceneSkin()
        {
            managed::Class* viewerClass = LogViewerClass();
            VeltoEngine::GameObject* object = VeltoEngine::GameObject_Find(managed::StringNew("LogViewer"));
            if (viewerClass == nullptr || object == nullptr)
                return nullptr;
            auto* viewer = static_cast<LogViewer*>(
                static_cast<managed::Object*>(VeltoEngine::GameObject_GetComponent(object, managed::ClassGetSystemType(viewerClass))));
            return viewer != nullptr && viewer->images != nullptr ? viewer->images->scrollerSkin : nullptr;
        }

        void SkinScriptOnGUI(SkinScript* self)
        {
            VeltoEngine::GUISkin* fallback = VeltoEngine::GUIUtility_GetDefaultSkin();
            VeltoEngine::GUISkin* skin = SkinScriptSceneSkin();
            const bool hasSkin = !VeltoEngine::Object_op_Equality(skin, nullptr);
            if (!self->m_Logged)
            {
                self->m_Logged = true;
                const bool bound = hasSkin && managed::ObjectGetClass(skin) == VeltoEngine::GUISkinClass() &&
                                   VeltoEngine::GUISkin_get_button(skin) != nullptr;
                SkinScriptLog(std::string("SkinScript: default skin ") + (VeltoEngine::Object_op_Equality(fallback, nullptr) ? "missing" : "found"));
                SkinScriptLog(std::string("SkinScript: scene skin ") + (!hasSkin ? "missing" : bound ? "bound" : "unbound") +
                              (skin == fallback ? " builtin" : " copy"));
            }
            if (hasSkin)
                VeltoEngine::GUI_set_skin(skin);
            const VeltoEngine::Rect button{kSkinScriptButton[0], kSkinScriptButton[1], kSkinScriptButton[2], kSkinScriptButton[3]};
            VeltoEngine::GUI_Button(button, managed::StringNew("Skin"));
        }

        void SkinScriptUpdate(SkinScript* self)
        {
            const int32_t update = ++self->m_Updates;
            if (update == 1)
                SkinScriptLog("SkinScript: screen " + std::to_string(VeltoEngine::Screen_get_width()) + " x " +
                              std::to_string(VeltoEngine::Screen_get_height()));
            if (update == kSkinScriptQuitUpdate)
            {
                SkinScriptLog("SkinScript: done");
                VeltoEngine::Application_Quit();
            }
        }
    }

    void DeclareSkinScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<SkinScript>(image, "PlayerTests", "SkinScript", ClassOf<VeltoEngine::MonoBehaviour>());
        script.Field("m_Updates", &SkinScript::m_Updates, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Logged", &SkinScript::m_Logged, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&SkinScriptOnGUI>("OnGUI", kMethodPrivate);
        script.InstanceMethod<&SkinScriptUpdate>("Update", kMethodPrivate);
    }
}
