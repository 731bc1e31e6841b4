// PlayerTests.ShopProbe, on the game bundle's "Driver" (--driver ShopProbe): it keeps its game object
// across loads and plays by the mouse alone, writing nothing of the game's. On a fresh home's first
// start, whose launch opens the tutorial, it clicks the tutorial's skip button as a user would, which
// leads to "Menu". Once the lobby's start-up has granted the starter character, and the lobby has
// shown for ten frames, it clicks the lobby's developer coin button (a development bundle's lobby
// carries it; the game adds 5000 coins), then the lobby's shop button. Once the shop has shown for ten
// frames it drags across the drag area 300 pixels to the left and logs "Shop: selected <index>", then
// clicks the buy panel and logs "Shop: owned and current <key>, coins <balance>" (the save's current
// character) with the frame. At frame kShopProbeInventoryFrame (or the next frame once the purchase is
// logged, when later) it clicks the shop's back button and, once the lobby shows again, the lobby's
// "Run setup" button, which opens the inventory; there it clicks the first slot, logs
// "Inventory: equipped <keys>" (the save's equipped keys, comma-separated) and quits. The pointer is
// the shell's mouse, moved by SDL events a step a frame (PushMouse), to the centres of the objects'
// rect transforms on the overlay canvases (pixels from the window's bottom left): the lobby's
// "LobbyDeveloperCoinsButton", "LobbyShopButton" and "LobbyPreRunButton", the shop's "ShopDragArea",
// "ShopBuyPanel" and "ShopBackButton" and the inventory's first slot clone. Past kShopProbeGiveUpFrame
// it logs "ShopProbe: gave up at step <n>" and quits.
#include "Testing/PlayerScripts/ShopProbeScript.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/UI/Inventory/InventoryPanel.h"
#include "GameScripts/UI/Shop/ShopScreen.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace
    {
        namespace ve = VeltoEngine;

        class ShopProbe : public ve::MonoBehaviour
        {
        public:
            int32_t m_Step;
            int32_t m_Wait;   // frames to wait before the step runs
            int32_t m_Skip;   // the tutorial's skip button: 0 not clicked, 1 pressed, 2 released
            int32_t m_Shown;  // frames the awaited object has been showing
            float m_X;        // the point the last press went to
            float m_Y;
        };

        constexpr const char* kShopProbePrefix = "ShopProbe";
        // The objects the bundle's pages carry (Testing/ContentBuilder/Game/GameContentMenu.h, GameContentShop.cpp).
        constexpr const char* kDeveloperCoinsButton = "LobbyDeveloperCoinsButton";
        constexpr const char* kShopButton = "LobbyShopButton";
        constexpr const char* kRunSetupButton = "LobbyPreRunButton";
        constexpr const char* kShopDragArea = "ShopDragArea";
        constexpr const char* kShopBuyPanel = "ShopBuyPanel";
        constexpr const char* kShopBackButton = "ShopBackButton";
        constexpr int32_t kShopProbeSettleFrames = 10;
        constexpr int32_t kShopProbeGiveUpFrame = 3000;
        // The shop stays up until this frame, so that a saved frame before it shows the purchase.
        constexpr int32_t kShopProbeInventoryFrame = 600;
        constexpr float kShopProbeDrag = 300.0f;

        bool ShopProbeLive(ve::Object* object) { return object != nullptr && ve::Object_op_Implicit(object); }

        bool ShopProbeShowing(const char* name)
        {
            ve::GameObject* object = ve::GameObject_Find(managed::StringNew(name));
            return object != nullptr && ve::GameObject_get_activeInHierarchy(object);
        }

        // Counts the frames the object has shown in a row; true once it has settled.
        bool ShopProbeSettled(ShopProbe* self, const char* name)
        {
            self->m_Shown = ShopProbeShowing(name) ? self->m_Shown + 1 : 0;
            return self->m_Shown >= kShopProbeSettleFrames;
        }

        // The screen rectangle of a rect transform (its world corners: the pages' canvases are
        // screen-space overlays); false when it is none.
        bool ShopProbeRectOf(ve::Transform* transform, ScreenRect& out)
        {
            auto* rect = ShopProbeLive(transform) ? ve::CastAs<ve::RectTransform>(transform) : nullptr;
            if (rect == nullptr)
                return false;
            managed::Array* corners = managed::ArrayNew(managed::ClassOf<ve::Vector3>(), 4);
            ve::RectTransform_GetWorldCorners(rect, corners);
            const auto* points = static_cast<const ve::Vector3*>(managed::ArrayElementAddress(corners, sizeof(ve::Vector3), 0));
            out = {points[0].x, points[0].y, points[2].x - points[0].x, points[2].y - points[0].y};
            return true;
        }

        // The press of a click at the rectangle's centre (the release follows in the next frame).
        void ShopProbePress(ShopProbe* self, const ScreenRect& rect)
        {
            self->m_X = rect.CentreX();
            self->m_Y = rect.CentreY();
            PushMouse(kShopProbePrefix, MouseEvent::Press, self->m_X, self->m_Y);
        }
        // The same at the named object, once it shows; false while it does not.
        bool ShopProbePressOn(ShopProbe* self, const char* name)
        {
            ScreenRect rect;
            if (!ShopProbeShowing(name) || !FindScreenRect(name, rect))
                return false;
            ShopProbePress(self, rect);
            return true;
        }
        void ShopProbeRelease(ShopProbe* self) { PushMouse(kShopProbePrefix, MouseEvent::Release, self->m_X, self->m_Y); }

        void ShopProbeAwake(ShopProbe* self)
        {
            self->m_Step = 0;
            self->m_Wait = 0;
            self->m_Skip = 0;
            self->m_Shown = 0;
            ve::Object_DontDestroyOnLoad(ve::Component_get_gameObject(self));
        }

        void ShopProbeUpdate(ShopProbe* self)
        {
            const int32_t frame = ve::Time_get_frameCount();
            if (self->m_Step >= 0 && frame > kShopProbeGiveUpFrame)
            {
                LogAndQuit("ShopProbe: gave up at step " + std::to_string(self->m_Step));
                self->m_Step = -1;
                return;
            }
            if (self->m_Wait > 0)
            {
                --self->m_Wait;
                return;
            }
            SaveData* save = ShopProbeLive(DataStore::GetInstance()) ? DataStore::GetInstance()->save : nullptr;
            switch (self->m_Step)
            {
            case 0:  // the lobby shows with the starter character granted
            {
                if (SkipTheTutorial(kShopProbePrefix, self->m_Skip))
                    return;
                ve::Scene active = ve::SceneManager_GetActiveScene();
                if (GameData::TextOf(ve::Scene_get_name(&active)) != GameNames::kMenuScene || save == nullptr || DataStore_GetCurrentCharacter() == nullptr ||
                    !ShopProbeSettled(self, kDeveloperCoinsButton))
                    return;
                if (!ShopProbePressOn(self, kDeveloperCoinsButton))
                    return;
                break;
            }
            case 1:
                ShopProbeRelease(self);
                self->m_Shown = 0;
                self->m_Wait = kShopProbeSettleFrames;
                break;
            case 2:
                if (!ShopProbePressOn(self, kShopButton))
                    return;
                break;
            case 3:
                ShopProbeRelease(self);
                self->m_Shown = 0;
                break;
            case 4:
                if (!ShopProbeLive(ShopScreen::GetInstance()) || !ShopProbeSettled(self, kShopDragArea))
                    return;
                {
                    ScreenRect drag;
                    if (!FindScreenRect(kShopDragArea, drag))
                        return;
                    self->m_X = drag.CentreX() + kShopProbeDrag / 2;
                    self->m_Y = drag.CentreY();
                }
                PushMouse(kShopProbePrefix, MouseEvent::Motion, self->m_X, self->m_Y);
                break;
            case 5:
                PushMouse(kShopProbePrefix, MouseEvent::Press, self->m_X, self->m_Y);
                break;
            case 6:
                PushMouse(kShopProbePrefix, MouseEvent::Motion, self->m_X - kShopProbeDrag / 2, self->m_Y);
                break;
            case 7:
                PushMouse(kShopProbePrefix, MouseEvent::Motion, self->m_X - kShopProbeDrag, self->m_Y);
                break;
            case 8:
                PushMouse(kShopProbePrefix, MouseEvent::Release, self->m_X - kShopProbeDrag, self->m_Y);
                self->m_Wait = kShopProbeSettleFrames;
                break;
            case 9:
                ScriptLog("Shop: selected " + std::to_string(ShopScreen::GetInstance()->selectedIndex));
                if (!ShopProbePressOn(self, kShopBuyPanel))
                    return;
                break;
            case 10:
                ShopProbeRelease(self);
                self->m_Wait = kShopProbeSettleFrames;
                break;
            case 11:
            {
                CharacterRecord* current = DataStore_GetCurrentCharacter();
                ScriptLog("Shop: owned and current " + (current != nullptr ? GameData::TextOf(current->key) : std::string("none")) + ", coins " +
                          std::to_string(SaveData_GetCoins(save)) + " at frame " + std::to_string(frame));
                break;
            }
            case 12:
                if (frame < kShopProbeInventoryFrame || !ShopProbePressOn(self, kShopBackButton))
                    return;
                break;
            case 13:
                ShopProbeRelease(self);
                self->m_Shown = 0;
                break;
            case 14:
                if (!ShopProbeSettled(self, kRunSetupButton) || !ShopProbePressOn(self, kRunSetupButton))
                    return;
                break;
            case 15:
                ShopProbeRelease(self);
                self->m_Shown = 0;
                break;
            case 16:
            {
                InventoryPanel* panel = InventoryPanel::GetInstance();
                if (!ShopProbeLive(panel) || !ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(panel)))
                {
                    self->m_Shown = 0;
                    return;
                }
                if (++self->m_Shown < kShopProbeSettleFrames)
                    return;
                managed::ListOf<ve::MonoBehaviour*> slots(panel->slots);
                ScreenRect slot;
                if (slots.Count() == 0 || !ShopProbeRectOf(ve::Component_get_transform(slots[0]), slot))
                    return;
                ShopProbePress(self, slot);
                break;
            }
            case 17:
                ShopProbeRelease(self);
                self->m_Wait = kShopProbeSettleFrames;
                break;
            case 18:
            {
                std::string keys;
                const int32_t count = GameData::ListCount(save->equippedItems);
                for (int32_t i = 0; i < count; ++i)
                    keys += (i > 0 ? "," : "") + GameData::TextOf(static_cast<managed::String*>(GameData::ListItem(save->equippedItems, i)));
                self->m_Step = -1;
                LogAndQuit("Inventory: equipped " + keys);
                return;
            }
            default:
                return;
            }
            ++self->m_Step;
        }
    }

    void DeclareShopProbeScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<ShopProbe>(image, "PlayerTests", "ShopProbe", ClassOf<ve::MonoBehaviour>());
        script.Field("m_Step", &ShopProbe::m_Step, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Wait", &ShopProbe::m_Wait, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Skip", &ShopProbe::m_Skip, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Shown", &ShopProbe::m_Shown, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_X", &ShopProbe::m_X, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Y", &ShopProbe::m_Y, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&ShopProbeAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&ShopProbeUpdate>("Update", kMethodPrivate);
    }
}
