// PlayerTests.ShopProbe, on the game bundle's "Driver" (--driver ShopProbe): it keeps its game object
// across loads. On a fresh home's first start, whose launch opens the tutorial, it clicks the
// tutorial's skip button as a user would, which leads to "Menu". Ten frames into the menu it sets the balance to 5000 and opens the shop by name; once the
// shop is up it drags across the drag area 300 pixels to the left and logs "Shop: selected <index>",
// then clicks the buy panel and logs "Shop: owned and current <key>, coins <balance>" (the save's
// current character) with the frame. At frame kShopProbeInventoryFrame (or the next frame once the
// purchase is logged, when later) it opens the inventory, clicks
// its first slot, logs "Inventory: equipped <keys>" (the save's equipped keys, comma-separated) and
// quits. The pointer is the shell's mouse, moved by SDL events a step a frame, to the centres of the
// shop's "ShopDragArea" and "ShopBuyPanel" and of the inventory's first slot clone as their rect
// transforms lie on the overlay canvases (pixels from the window's bottom left). Past kShopProbeGiveUpFrame
// it logs "ShopProbe: gave up at step <n>" and quits.
#include "Testing/PlayerScripts/ShopProbeScript.h"

#include <SDL2/SDL.h>

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/UI/Inventory/InventoryPanel.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "GameScripts/UI/Shop/ShopScreen.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"

namespace PlayerTests
{
    namespace
    {
        namespace ve = VeltoEngine;

        class ShopProbe : public ve::MonoBehaviour
        {
        public:
            int32_t m_Step;
            int32_t m_Wait;  // frames to wait before the step runs
            int32_t m_Skip;  // the tutorial's skip button: 0 not clicked, 1 pressed, 2 released
        };

        constexpr int32_t kShopProbeCoins = 5000;
        constexpr int32_t kShopProbeSettleFrames = 10;
        constexpr int32_t kShopProbeGiveUpFrame = 3000;
        // The shop stays up until this frame, so that a saved frame before it shows the purchase.
        constexpr int32_t kShopProbeInventoryFrame = 600;
        constexpr float kShopProbeDrag = 300.0f;

        struct ShopProbePoint
        {
            float x = 0, y = 0;
        };

        // The centre of the UI object's rect on an overlay canvas of scale 1 (its world rect is in
        // pixels); the origin when there is no such object.
        ShopProbePoint ShopProbeCentre(ve::Transform* transform)
        {
            if (transform == nullptr || !ve::Object_op_Implicit(transform) ||
                !managed::ObjectIsInstanceOf(transform, managed::ClassOf<ve::RectTransform>()))
                return {};
            auto* rect = static_cast<ve::RectTransform*>(transform);
            const ve::Rect local = ve::RectTransform_get_rect(rect);
            const ve::Vector3 position = ve::Transform_get_position(rect);
            return {position.x + local.x + local.width / 2, position.y + local.y + local.height / 2};
        }
        ShopProbePoint ShopProbeCentreOf(const char* name)
        {
            ve::GameObject* object = ve::GameObject_Find(managed::StringNew(name));
            return ShopProbeCentre(object != nullptr && ve::Object_op_Implicit(object) ? ve::GameObject_get_transform(object) : nullptr);
        }

        void ShopProbeLog(const std::string& line) { ve::Debug_Log(managed::StringNew(line.c_str())); }

        // A mouse event at the point, in pixels from the window's bottom left.
        void ShopProbeMouse(uint32_t type, float x, float y)
        {
            SDL_Event event{};
            event.type = type;
            const int column = int(x);
            const int row = ve::Screen_get_height() - int(y);
            if (type == SDL_MOUSEMOTION)
            {
                event.motion.x = column;
                event.motion.y = row;
                event.motion.state = SDL_BUTTON_LMASK;
            }
            else
            {
                event.button.button = SDL_BUTTON_LEFT;
                event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                event.button.clicks = 1;
                event.button.x = column;
                event.button.y = row;
            }
            if (SDL_PushEvent(&event) != 1)
                ShopProbeLog(std::string("ShopProbe: cannot push an event: ") + SDL_GetError());
        }

        bool ShopProbeLive(ve::Object* object) { return object != nullptr && ve::Object_op_Implicit(object); }

        bool ShopProbeShown(ve::MonoBehaviour* behaviour)
        {
            return ShopProbeLive(behaviour) && ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(behaviour));
        }

        void ShopProbeOpen(const char* screen)
        {
            UIScreenStack* stack = UIScreenStack::GetInstance();
            if (ShopProbeLive(stack))
                UIScreenStack_OpenScreen(stack, managed::StringNew(screen));
        }

        void ShopProbeAwake(ShopProbe* self)
        {
            self->m_Step = 0;
            self->m_Wait = 0;
            self->m_Skip = 0;
            ve::Object_DontDestroyOnLoad(ve::Component_get_gameObject(self));
        }

        void ShopProbeUpdate(ShopProbe* self)
        {
            const int32_t frame = ve::Time_get_frameCount();
            if (self->m_Step >= 0 && frame > kShopProbeGiveUpFrame)
            {
                ShopProbeLog("ShopProbe: gave up at step " + std::to_string(self->m_Step));
                self->m_Step = -1;
                ve::Application_Quit();
                return;
            }
            if (self->m_Wait > 0)
            {
                --self->m_Wait;
                return;
            }
            const ShopProbePoint drag = ShopProbeCentreOf("ShopDragArea");
            const float dragY = drag.y, dragStartX = drag.x + kShopProbeDrag / 2;
            const ShopProbePoint buy = ShopProbeCentreOf("ShopBuyPanel");
            const float buyX = buy.x, buyY = buy.y;
            ShopProbePoint slot;
            if (InventoryPanel* panel = InventoryPanel::GetInstance(); ShopProbeLive(panel) && managed::ListOf<ve::MonoBehaviour*>(panel->slots).Count() > 0)
                slot = ShopProbeCentre(ve::Component_get_transform(managed::ListOf<ve::MonoBehaviour*>(panel->slots)[0]));
            const float slotX = slot.x, slotY = slot.y;
            SaveData* save = ShopProbeLive(DataStore::GetInstance()) ? DataStore::GetInstance()->save : nullptr;
            switch (self->m_Step)
            {
            case 0:
            {
                if (SkipTheTutorial("ShopProbe", self->m_Skip))
                    return;
                ve::Scene active = ve::SceneManager_GetActiveScene();
                if (GameData::TextOf(ve::Scene_get_name(&active)) != GameNames::kMenuScene || save == nullptr || !ShopProbeLive(UIScreenStack::GetInstance()))
                    return;
                self->m_Wait = kShopProbeSettleFrames;
                break;
            }
            case 1:
                SaveData_SetCoins(save, kShopProbeCoins);
                DataStore_Save();
                ShopProbeOpen(GameNames::kShopScreen);
                break;
            case 2:
                if (!ShopProbeShown(ShopScreen::GetInstance()))
                    return;
                self->m_Wait = kShopProbeSettleFrames;
                break;
            case 3:
                ShopProbeMouse(SDL_MOUSEMOTION, dragStartX, dragY);
                break;
            case 4:
                ShopProbeMouse(SDL_MOUSEBUTTONDOWN, dragStartX, dragY);
                break;
            case 5:
                ShopProbeMouse(SDL_MOUSEMOTION, dragStartX - kShopProbeDrag / 2, dragY);
                break;
            case 6:
                ShopProbeMouse(SDL_MOUSEMOTION, dragStartX - kShopProbeDrag, dragY);
                break;
            case 7:
                ShopProbeMouse(SDL_MOUSEBUTTONUP, dragStartX - kShopProbeDrag, dragY);
                self->m_Wait = kShopProbeSettleFrames;
                break;
            case 8:
                ShopProbeLog("Shop: selected " + std::to_string(ShopScreen::GetInstance()->selectedIndex));
                ShopProbeMouse(SDL_MOUSEMOTION, buyX, buyY);
                break;
            case 9:
                ShopProbeMouse(SDL_MOUSEBUTTONDOWN, buyX, buyY);
                break;
            case 10:
                ShopProbeMouse(SDL_MOUSEBUTTONUP, buyX, buyY);
                self->m_Wait = kShopProbeSettleFrames;
                break;
            case 11:
            {
                CharacterRecord* current = DataStore_GetCurrentCharacter();
                ShopProbeLog("Shop: owned and current " + (current != nullptr ? GameData::TextOf(current->key) : std::string("none")) + ", coins " +
                             std::to_string(SaveData_GetCoins(save)) + " at frame " + std::to_string(frame));
                break;
            }
            case 12:
                if (frame < kShopProbeInventoryFrame)
                    return;
                ShopProbeOpen(GameNames::kInventoryScreen);
                break;
            case 13:
                if (!ShopProbeShown(InventoryPanel::GetInstance()))
                    return;
                self->m_Wait = kShopProbeSettleFrames;
                break;
            case 14:
                ShopProbeMouse(SDL_MOUSEMOTION, slotX, slotY);
                break;
            case 15:
                ShopProbeMouse(SDL_MOUSEBUTTONDOWN, slotX, slotY);
                break;
            case 16:
                ShopProbeMouse(SDL_MOUSEBUTTONUP, slotX, slotY);
                self->m_Wait = kShopProbeSettleFrames;
                break;
            case 17:
            {
                std::string keys;
                const int32_t count = GameData::ListCount(save->equippedItems);
                for (int32_t i = 0; i < count; ++i)
                    keys += (i > 0 ? "," : "") + GameData::TextOf(static_cast<managed::String*>(GameData::ListItem(save->equippedItems, i)));
                ShopProbeLog("Inventory: equipped " + keys);
                self->m_Step = -1;
                ve::Application_Quit();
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
        script.InstanceMethod<&ShopProbeAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&ShopProbeUpdate>("Update", kMethodPrivate);
    }
}
