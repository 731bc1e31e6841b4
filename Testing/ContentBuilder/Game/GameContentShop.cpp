/*
 * Describes the shop and inventory screens, and the display parts of the shop's character models,
 * as lists of scene objects, and then wires the objects made from them. The work has two stages:
 * the Add functions append descriptions whose parents are indices into the list, and callbacks
 * stored on some of them run later, against the real objects. By then the indices are of no use,
 * so the link callbacks find objects by name, and a name changed in one stage must change in the
 * other. Linking writes references straight into script instances and stores persistent calls on
 * buttons, triggers and screen events. A callback reports failure by returning false with the
 * error text set, but succeeds quietly where the game's script classes are absent.
 */
#include "Testing/ContentBuilder/Game/GameContentShop.h"

#include <cstdint>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameContentHud.h"
#include "Testing/ContentBuilder/Game/GameContentText.h"
#include "Testing/ContentBuilder/Game/GameContentUI.h"
#include "Runtime/2D/Sprite.h"
#include "GameScripts/UI/Inventory/InventoryPanel.h"
#include "GameScripts/UI/Screens/NamedSprite.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "GameScripts/UI/Shop/ShopCharacterModel.h"
#include "GameScripts/UI/Shop/ShopScreen.h"
#include "GameScripts/UI/Shop/ShopUpgradeEntry.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "Modules/UI/Canvas.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/UISampleWriter.h"

namespace contentbuilder
{
    namespace
    {
        namespace ve = VeltoEngine;

        // The shop's seven stat texts, in the shop's order.
        const char* const kShopStatTexts[7] = {"ShopStat1", "ShopStat2", "ShopStat3", "ShopStat4", "ShopStat5", "ShopStat6", "ShopStat7"};
        // An upgrade entry's collapsed height (its icon, title and price in a row, its description
        // on two lines under them), and what its drawbacks' line adds below when it is expanded.
        constexpr float kShopEntryCollapsed = 108, kShopEntryDrawbacks = 36;
        // The part keys of each character's three upgrades in the shipped definitions
        // (GameDefinitions.cpp: an upgrade's part key is its place in the upgrade table).
        const char* const kShopDisplayPartKeys[3][3] = {{"0", "1", "3"}, {"8", "9", "2"}, {"6", "12", "13"}};

        // The persistent-call modes of a method without an argument and of one with a bool.
        constexpr int32_t kVoidCall = 1, kBoolCall = 6;
        // The event trigger's ids of a pointer going down and up.
        constexpr int32_t kPointerDown = 2, kPointerUp = 3;

        // Looks the script up by its full name, so "Image" is found as "VeltoEngine.UI.Image". The
        // field writer is left empty; callers that need values in the new instance assign one
        // afterwards.
        GameScript ToolkitScript(const GameAssetSet& assets, const char* className)
        {
            return GameScript{assets.scripts.at(std::string("VeltoEngine.UI.") + className), {}};
        }

        // Gives the address of the field inside the instance, not its value, so a caller casts to
        // a pointer to the field's type. For a field that holds a reference this means a pointer
        // to a pointer. A null instance or an unknown field name gives null, which lets callers
        // chain lookups and test once at the end.
        void* InstanceFieldOf(managed::Object* instance, const char* name)
        {
            managed::Field* field = instance != nullptr ? managed::ClassGetFieldFromName(managed::ObjectGetClass(instance), name) : nullptr;
            return field != nullptr ? reinterpret_cast<char*>(instance) + managed::FieldGetOffset(field) : nullptr;
        }

        // A toolkit image of the colour.
        GameScript ColouredImage(const GameAssetSet& assets, float r, float g, float b, float a)
        {
            GameScript image = ToolkitScript(assets, "Image");
            // The colour is captured by value because the writer runs later, once the behaviour
            // has an instance. When that instance has no m_Color the writer does nothing.
            image.fields = [r, g, b, a](MonoBehaviour& behaviour) {
                // The field is treated as four consecutive floats in the order red, green, blue,
                // alpha.
                if (auto* colour = static_cast<float*>(InstanceFieldOf(behaviour.GetInstance(), "m_Color")))
                {
                    colour[0] = r;
                    colour[1] = g;
                    colour[2] = b;
                    colour[3] = a;
                }
            };
            return image;
        }

        // Declared ahead of its definition because AddCaption uses it first.
        GameSceneObject UIObject(const char* name, int parent, float x, float y, float width, float height, bool draws);

        // The colour of the shop's texts that name none.
        const ve::Color kShopTextWhite{1, 1, 1, 1};

        // The words stretched over the whole of the parent's rect, centred: a button's caption.
        void AddCaption(GameSceneDescription& scene, const GameAssetSet& assets, int parent, const char* words, int32_t size,
                        const ve::Color& colour = {1, 1, 1, 1})
        {
            // The parent must already be in the scene, since its name is read through the index.
            // The caption's own name is derived from it: the caption of "ShopBuyPanel" is
            // "ShopBuyPanelCaption".
            GameSceneObject caption = UIObject((scene.objects[size_t(parent)].name + "Caption").c_str(), parent, 0, 0, 0, 0, true);
            // The minimum anchor stays at the parent's bottom left, so moving the maximum to its
            // top right, with a size of zero, makes the rect follow the parent whatever the
            // parent's size.
            caption.uiRect.anchorMax = Vector2f(1, 1);
            caption.scripts = {GameWordsScript(assets, words, size, ve::TextAnchor::MiddleCenter, colour)};
            scene.Add(caption);
        }
        constexpr ve::Color kDarkWords = {0.08f, 0.08f, 0.12f, 1};


        // A UI object under the parent at (x, y) from the parent's bottom left, of the size.
        GameSceneObject UIObject(const char* name, int parent, float x, float y, float width, float height, bool draws)
        {
            // Callers may still change the returned description before adding it: those that
            // stretch over the parent or hang from its top edge overwrite the anchors and the
            // pivot set here.
            GameSceneObject object;
            object.name = name;
            object.parent = parent;
            object.isRect = true;
            // Both anchors on one point make the size a plain width and height. With the pivot at
            // the same corner, the position is the offset of the object's bottom left corner from
            // the parent's.
            object.uiRect.anchorMin = Vector2f(0, 0);
            object.uiRect.anchorMax = Vector2f(0, 0);
            object.uiRect.pivot = Vector2f(0, 0);
            object.uiRect.size = Vector2f(width, height);
            object.uiRect.position = Vector2f(x, y);
            object.uiRect.draws = draws;
            return object;
        }

        // The script instance of the class (by its name, any namespace) on the game object; null
        // when it has none or the classes are not compiled into this builder.
        managed::Object* ScriptOn(GameObject* go, const char* className)
        { return GameScriptInstanceOn(go, className); }

        // Goes from a native object to its managed wrapper, passing null through. The cast checks
        // nothing, so T has to be the managed class that belongs to the native object.
        template <class T>
        T* Wrap(Object* object)
        {
            return object != nullptr ? reinterpret_cast<T*>(GetOrCreateScriptingWrapper(object)) : nullptr;
        }
        ve::GameObject* ObjectOf(const GameSceneObjects& made, const char* name) { return Wrap<ve::GameObject>(made.Named(name)); }
        ve::Transform* TransformOf(const GameSceneObjects& made, const char* name)
        {
            // Named may give null for a name, and the component can only be asked for on an object
            // that exists, so this is tested before the wrapping.
            GameObject* go = made.Named(name);
            return go != nullptr ? Wrap<ve::Transform>(go->QueryComponent<Transform>()) : nullptr;
        }

        // The button's click runs the target's method.
        bool StoreClick(const GameSceneObjects& made, const char* buttonName, managed::Object* target, const char* method, std::string& error)
        {
            // Yields the address of the button's m_OnClick reference, hence the two levels of
            // pointer. No event is created here: a missing object, a missing Button and an event
            // that is still null all end in the same error.
            auto** onClick = static_cast<managed::Object**>(InstanceFieldOf(ScriptOn(made.Named(buttonName), "Button"), "m_OnClick"));
            if (onClick == nullptr || *onClick == nullptr || AddStoredCall(*onClick, target, method, kVoidCall) == nullptr)
            {
                error = std::string("the click of ") + buttonName + " cannot be stored";
                return false;
            }
            return true;
        }

        // The screen (the content's parent) raises onShow into the target's methods, in order.
        bool StoreShowCalls(GameObject& content, managed::Object* target, std::initializer_list<const char*> methods, std::string& error)
        {
            // The UIScreen sits on the parent of the content object, not on the content itself, so
            // the content must already be parented when this runs.
            Transform* parent = content.QueryComponent<Transform>()->GetParent();
            auto* screen = static_cast<UIScreen*>(parent != nullptr ? ScriptOn(&parent->GetGameObject(), "UIScreen") : nullptr);
            if (screen == nullptr)
            {
                error = std::string("the screen of ") + content.GetName() + " has no UIScreen";
                return false;
            }
            // An event that already exists is kept along with the calls stored in it, and the new
            // ones go after them. Replacing it would lose what StoreShownWithScreen stored before.
            if (screen->onShow == nullptr)
            {
                screen->onShow = static_cast<ve::Events::VeltoEvent*>(managed::ObjectNew(ve::Events::VeltoEventClass()));
                // ObjectNew is followed by an explicit constructor call, so that the event is
                // initialised before a call is stored in it.
                ve::Events::VeltoEventBase_ctor(screen->onShow);
            }
            // Calls are stored in list order. A failure stops at that method and leaves the
            // earlier ones stored, but the false result reports the whole step as failed.
            for (const char* method : methods)
                if (AddStoredCall(screen->onShow, target, method, kVoidCall) == nullptr)
                {
                    error = std::string("the show call ") + method + " cannot be stored";
                    return false;
                }
            return true;
        }

        // The screen's show and hide turn the object on and off (GameObject.SetActive with its flag),
        // the show's before the calls stored after it.
        bool StoreShownWithScreen(GameObject& content, ve::GameObject* object, std::string& error)
        {
            // Finds the screen in the same way as StoreShowCalls. The object to switch is checked
            // together with it, since a call stored without a target would have nothing to turn on
            // or off.
            Transform* parent = content.QueryComponent<Transform>()->GetParent();
            auto* screen = static_cast<UIScreen*>(parent != nullptr ? ScriptOn(&parent->GetGameObject(), "UIScreen") : nullptr);
            if (screen == nullptr || object == nullptr)
            {
                error = std::string("the screen of ") + content.GetName() + " has no UIScreen or no object to show";
                return false;
            }
            // Loops over the addresses of the two event fields rather than their values, so that a
            // null field can be filled in place and the field's address tells afterwards which
            // event is being handled.
            for (ve::Events::VeltoEvent** event : {&screen->onShow, &screen->onHide})
            {
                if (*event == nullptr)
                {
                    *event = static_cast<ve::Events::VeltoEvent*>(managed::ObjectNew(ve::Events::VeltoEventClass()));
                    ve::Events::VeltoEventBase_ctor(*event);
                }
                // The same SetActive call is stored in both events and differs only in its bool
                // argument: true in onShow, false in onHide.
                managed::Object* call = AddStoredCall(*event, object, "SetActive", kBoolCall);
                // The argument does not lie in the call itself but in the object its m_Arguments
                // refers to, so the flag is reached in two steps. Null at any step falls through
                // to the one check below.
                auto* arguments = call != nullptr ? static_cast<managed::Object**>(InstanceFieldOf(call, "m_Arguments")) : nullptr;
                auto* flag = arguments != nullptr && *arguments != nullptr ? static_cast<bool*>(InstanceFieldOf(*arguments, "m_BoolArgument")) : nullptr;
                if (flag == nullptr)
                {
                    error = std::string("the show and hide of ") + content.GetName() + " cannot be stored";
                    return false;
                }
                *flag = event == &screen->onShow;
            }
            return true;
        }

        // The trigger's entries: each event id runs the target's method.
        bool StoreTriggerCalls(managed::Object* trigger, managed::Object* target, const std::vector<std::pair<int32_t, const char*>>& calls,
                               std::string& error)
        {
            // The error text is set before anything can fail, so that each early return below
            // carries it. It is cleared again on success.
            error = "the drag area's trigger entries cannot be stored";
            managed::Field* delegates = trigger != nullptr ? managed::ClassGetFieldFromName(managed::ObjectGetClass(trigger), "m_Delegates") : nullptr;
            if (delegates == nullptr)
                return false;
            // The list's class is taken from the field's own type and the entry's class from the
            // list's first generic argument, so neither has to be named here.
            managed::Class* listClass = managed::ClassFromType(managed::FieldGetType(delegates));
            managed::Class* entryClass = managed::ClassGetGenericArgument(listClass, 0);
            managed::Object* exception = nullptr;
            // A new list is filled off to the side and assigned to the trigger only after the
            // loop. A failure halfway therefore leaves the trigger's present entries as they were,
            // and success replaces them as a whole.
            managed::Object* list = managed::ObjectNewAndConstruct(listClass, &exception);
            if (exception != nullptr || list == nullptr)
                return false;
            for (const auto& [id, method] : calls)
            {
                // The entry goes through its constructor, not a bare allocation, because the code
                // below reads the callback reference out of it and stores a call in the event
                // found there.
                managed::Object* entry = managed::ObjectNewAndConstruct(entryClass, &exception);
                if (exception != nullptr || entry == nullptr)
                    return false;
                *static_cast<int32_t*>(InstanceFieldOf(entry, "eventID")) = id;
                // The callback field holds a reference, so its address is dereferenced once to
                // reach the event. The method is stored as a call without an argument, like a
                // click.
                if (AddStoredCall(*static_cast<managed::Object**>(InstanceFieldOf(entry, "callback")), target, method, kVoidCall) == nullptr)
                    return false;
                // The entry is an object reference, so the argument array holds the object pointer
                // itself. Add is looked up by its name and its single parameter.
                void* args[] = {entry};
                (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(listClass, "Add", 1), list, args, &exception);
                // RuntimeInvoke reports a managed exception through this pointer rather than by a
                // C++ throw, so it has to be tested after each Add.
                if (exception != nullptr)
                    return false;
            }
            *reinterpret_cast<managed::Object**>(reinterpret_cast<char*>(trigger) + managed::FieldGetOffset(delegates)) = list;
            // Reached only when the complete list is in the trigger; the text set at the top must
            // not outlive the success.
            error.clear();
            return true;
        }

        // Turns the native sprite of the picture into the managed wrapper that script fields hold.
        // An unknown picture gives null, which callers store as it is.
        ve::Sprite* PictureOf(const std::string& name)
        {
            Sprite* sprite = GameUIPicture(name);
            return sprite != nullptr ? reinterpret_cast<ve::Sprite*>(GetOrCreateScriptingWrapper(sprite)) : nullptr;
        }

        // Keeps the order and the null items of the vector, so that index i means the same in
        // both. This matters where a script reads several arrays side by side. An empty vector
        // gives an array of length zero.
        managed::Array* ObjectArray(managed::Class* element, const std::vector<managed::Object*>& items)
        {
            managed::Array* array = managed::ArrayNew(element, items.size());
            for (size_t i = 0; i < items.size(); ++i)
                array->Elements<managed::Object*>()[i] = items[i];
            return array;
        }

        // The content stretched over the screen with its own overlay canvas and raycaster.
        void MakeScreenCanvas(GameSceneDescription& scene, const GameAssetSet& assets, int content)
        {
            // A reference into the scene's own list, used only while nothing further is added to
            // it.
            GameSceneObject& object = scene.objects[size_t(content)];
            object.isRect = true;
            object.uiRect.anchorMin = Vector2f(0, 0);
            object.uiRect.anchorMax = Vector2f(1, 1);
            object.uiRect.size = Vector2f(0, 0);
            // Appended rather than assigned, so scripts already on the content object stay. The
            // raycaster lets pointer events find the graphics under this canvas.
            object.scripts.push_back(ToolkitScript(assets, "GraphicRaycaster"));
            // The canvas is a native component, not a script, so it cannot be listed among the
            // scripts. It is made by this callback when the real object is built.
            object.finish = [](const MakeBuiltObject& make, GameObject& made, std::string& error) {
                auto* canvas = static_cast<UI::Canvas*>(make(UI::Canvas::GetClassTypeRecord()));
                if (canvas == nullptr)
                {
                    error = "the canvas class is not registered";
                    return false;
                }
                // Reset comes first so that the render mode, scale and enabled flag set after it
                // are the ones that last. The canvas joins the object only once it is set up.
                canvas->Reset();
                canvas->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
                canvas->SetScaleFactor(1.0f);
                canvas->SetEnabledFlagInternal(true);
                made.AddComponentInternal(canvas);
                return true;
            };
        }

        void AddShop(GameSceneDescription& scene, const GameAssetSet& assets, const GameUIRootParts& parts)
        {
            const int content = parts.ContentOf(GameNames::kShopScreen);
            // A negative index means there is no content object for the shop. Nothing is added
            // then, not even the stages, which hang from the root and not from the content.
            if (content < 0)
                return;
            // The stage and its poses in front of the menu camera; the neighbour waits below. They
            // stand under a holder that is there while the shop shows: the root lives on in every
            // scene, and a model left on the stage would stand in the lobby and in the levels.
            GameSceneObject holder;
            holder.name = kShopStagesObject;
            holder.parent = parts.root;
            // Starts switched off. The calls that StoreShownWithScreen puts on the screen's show
            // and hide events turn it on and off, and the stages below it follow.
            holder.active = false;
            // The index is kept because the stages name the holder as their parent, which is why
            // the holder has to be added first.
            const int holderIndex = scene.Add(holder);
            // One fixed place for a model: a position relative to the holder and a turn about the
            // vertical axis in degrees.
            struct Pose
            {
                const char* name;
                Vector3f position;
                float yawDegrees;
            };
            // The model stands far enough from the lobby's camera (6.8 units) to fit, head to feet,
            // inside the drag area, clear of the stats' words and figures under it and of the upgrade
            // list over its top right corner.
            const Pose poses[] = {{"ShopStage", Vector3f(0, 0.6f, 0.8f), 0},
                                  {"ShopNeighbourStage", Vector3f(0, -20, 0.8f), 0},
                                  {"ShopLeftPose", Vector3f(-3, 0.6f, 0.8f), -60},
                                  {"ShopRightPose", Vector3f(3, 0.6f, 0.8f), 60}};
            for (const Pose& pose : poses)
            {
                GameSceneObject stage;
                stage.name = pose.name;
                stage.parent = holderIndex;
                stage.position = pose.position;
                // EulerToQuaternion is given radians here, so the yaw is converted first: the left
                // pose's -60 degrees become about -1.047. The turn is about y alone.
                stage.rotation = EulerToQuaternion(Vector3f(0, pose.yawDegrees * 3.14159265358979f / 180.0f, 0));
                scene.Add(stage);
            }

            MakeScreenCanvas(scene, assets, content);
            // Goes on the content object itself, because the link callback looks for ShopScreen on
            // the object it is attached to.
            scene.objects[size_t(content)].scripts.push_back(GameScriptOf(assets, "ShopScreen"));
            GameSceneObject drag = UIObject("ShopDragArea", content, kShopDragX, kShopDragY, kShopDragWidth, kShopDragHeight, true);
            // A pointer can only hit a graphic, so the trigger needs an image under it. An alpha
            // of 0.05 leaves that image barely visible over the model.
            drag.scripts = {ColouredImage(assets, 1, 1, 1, 0.05f), ToolkitScript(assets, "EventTrigger")};
            scene.Add(drag);
            GameSceneObject buy = UIObject("ShopBuyPanel", content, kShopBuyX, kShopBuyY, kShopPanelWidth, kShopPanelHeight, true);
            buy.scripts = {ColouredImage(assets, kShopBuyColour[0], kShopBuyColour[1], kShopBuyColour[2], 1), ToolkitScript(assets, "Button")};
            // Add returns the new object's index, which AddCaption needs as the parent, so the two
            // calls nest. The panel must be complete before this point, as later changes to the
            // local description do not go through the scene's list.
            AddCaption(scene, assets, scene.Add(buy), ShopCaptions::kBuy, kShopCaptionSize);
            GameSceneObject owned = UIObject("ShopOwnedPanel", content, kShopOwnedX, kShopOwnedY, kShopPanelWidth, kShopPanelHeight, true);
            owned.scripts = {ColouredImage(assets, kShopOwnedColour[0], kShopOwnedColour[1], kShopOwnedColour[2], 1)};
            // Hidden at the start, as the select button is, while the buy and price panels start
            // visible. The link callback hands all four to the shop.
            owned.active = false;
            const int ownedIndex = scene.Add(owned);
            // Stands 20 units above the top of the buy panel, with the same left edge and width.
            // Its height of 60 is repeated in the price text's label below, so the two have to
            // change together.
            GameSceneObject price = UIObject("ShopPricePanel", content, kShopBuyX, kShopBuyY + kShopPanelHeight + 20, kShopPanelWidth, 60, true);
            price.scripts = {ColouredImage(assets, 1, 0.8f, 0, 1)};
            const int priceIndex = scene.Add(price);
            // Mirrors the price panel on the other side: 20 units above the owned panel, equally
            // wide and 60 high.
            GameSceneObject select = UIObject("ShopSelectButton", content, kShopOwnedX, kShopOwnedY + kShopPanelHeight + 20, kShopPanelWidth, 60, true);
            select.scripts = {ColouredImage(assets, 1, 0.5f, 0, 1), ToolkitScript(assets, "Button")};
            select.active = false;
            AddCaption(scene, assets, scene.Add(select), ShopCaptions::kSelect, 28, kDarkWords);
            // Back to the screen before the shop (as Escape goes), between the owned and the buy
            // panels.
            GameSceneObject back = UIObject("ShopBackButton", content, kShopOwnedX + kShopPanelWidth + 12, kShopBuyY, kShopBuyX - kShopOwnedX - kShopPanelWidth - 24,
                                            kShopPanelHeight, true);
            // The back button's width is worked out from its neighbours so that a gap of 12 stays
            // on both sides. It starts 12 right of the owned panel's right edge, and taking 24 off
            // the distance between the panels puts its own right edge at kShopBuyX - 12.
            back.scripts = {ColouredImage(assets, 0.6f, 0.6f, 0.6f, 1), ToolkitScript(assets, "Button")};
            AddCaption(scene, assets, scene.Add(back), ShopCaptions::kBack, 30, kDarkWords);
            // The carousel's buttons at the drag area's sides.
            GameSceneObject previous = UIObject("ShopPreviousButton", content, kShopDragX - 60, kShopDragY + kShopDragHeight / 2 - 40, 50, 80, true);
            previous.scripts = {ColouredImage(assets, 0.8f, 0.8f, 0.8f, 1), ToolkitScript(assets, "Button")};
            AddCaption(scene, assets, scene.Add(previous), ShopCaptions::kPrevious, 36, kDarkWords);
            // Starts 10 right of the drag area. The previous button starts 60 left of it and is 50
            // wide, which leaves the same gap of 10. Subtracting 40, half of the button's height
            // of 80, centres both on the drag area's middle.
            GameSceneObject next = UIObject("ShopNextButton", content, kShopDragX + kShopDragWidth + 10, kShopDragY + kShopDragHeight / 2 - 40, 50, 80, true);
            next.scripts = {ColouredImage(assets, 0.8f, 0.8f, 0.8f, 1), ToolkitScript(assets, "Button")};
            AddCaption(scene, assets, scene.Add(next), ShopCaptions::kNext, 36, kDarkWords);
            // The texts: the name, the balance, the price over its panel, the owned state centred in
            // its panel, the seven stats, each under the name of its stat, and the equipment line.
            struct Label
            {
                // The name is also the key by which the link callback finds the text again.
                const char* name;
                // The index of the parent object, which decides what x and y are measured from:
                // the whole screen for most labels, a panel or button for the others.
                int parent;
                // Measured from the parent's bottom left. The labels placed directly in the
                // upgrade entry are the exception: there y counts down from the top edge.
                float x, y, width, height;
                int32_t size;
                ve::TextAnchor alignment;
                ve::Color colour;
            };
            constexpr ve::Color white = {1, 1, 1, 1};
            // These texts get a size, an alignment and a colour but no words, unlike the captions.
            // The price and the owned state take their panels' indices as parents and fill those
            // panels exactly, so the centred alignment centres them in the panel.
            std::vector<Label> labels = {
                {"ShopNameText", content, kShopNameTextX, kShopNameTextY, kShopNameTextWidth, kShopNameTextHeight, 32, ve::TextAnchor::MiddleLeft, white},
                {"ShopCoinsText", content, kShopCoinsTextX, kShopCoinsTextY, kShopCoinsTextWidth, kShopCoinsTextHeight, kShopCoinsTextSize,
                 ve::TextAnchor::MiddleLeft, white},
                {"ShopPriceText", priceIndex, 0, 0, kShopPanelWidth, 60, 28, ve::TextAnchor::MiddleCenter, kDarkWords},
                {"ShopOwnedStateText", ownedIndex, 0, 0, kShopPanelWidth, kShopPanelHeight, 28, ve::TextAnchor::MiddleCenter, kDarkWords},
                {"ShopEquipmentCountText", content, 75, 335, 290, 40, 24, ve::TextAnchor::MiddleLeft, white},
                {"ShopEquipmentValueText", content, 385, 335, 290, 40, 24, ve::TextAnchor::MiddleLeft, white}};
            // Spreads the figures evenly from left to right: the first stands at kShopStatX, the
            // seventh six steps further.
            for (int i = 0; i < 7; ++i)
                labels.push_back({kShopStatTexts[i], content, kShopStatX + kShopStatStep * float(i), kShopStatFigureY, kShopStatWidth, kShopStatFigureHeight,
                                  kShopStatFigureSize, ve::TextAnchor::MiddleCenter, white});
            for (const Label& label : labels)
            {
                // The parent index in a label must refer to an object already added, which holds
                // here because the panels were added before the table was built.
                GameSceneObject text = UIObject(label.name, label.parent, label.x, label.y, label.width, label.height, true);
                text.scripts = {GameTintedLabelScript(assets, label.size, label.alignment, label.colour)};
                scene.Add(text);
            }
            for (int i = 0; i < 7; ++i)
            {
                // Uses the same x and width as the figure with the same index, so name and figure
                // form a column. The object is called after the figure's text, for example
                // "ShopStat1Name".
                GameSceneObject name = UIObject((std::string(kShopStatTexts[i]) + "Name").c_str(), content, kShopStatX + kShopStatStep * float(i),
                                                kShopStatNameY, kShopStatWidth, kShopStatNameHeight, true);
                // Aligned to the lower edge of its rect, so that the name stays close to the
                // figure beneath it. The stat names must be in the same order as the figures.
                name.scripts = {GameWordsScript(assets, ShopCaptions::kStatNames[i], kShopStatNameSize, ve::TextAnchor::LowerCenter, {0.8f, 0.85f, 0.95f, 1})};
                scene.Add(name);
            }
            // The information and details panels and the hints, all hidden until the shop shows them.
            for (const char* name : {"ShopInfoPanel", "ShopDetailsPanel", "ShopHintA", "ShopHintB"})
            {
                // The four objects differ only in name, by which the link callback assigns them to
                // the shop's separate fields.
                GameSceneObject panel = UIObject(name, content, 75, 950, 200, 100, true);
                panel.scripts = {ColouredImage(assets, 0.9f, 0.9f, 0.9f, 0.8f)};
                panel.active = false;
                scene.Add(panel);
            }
            // An upgrade's three details, one row each between the balance and the figure, left of
            // the upgrade list: its heading, then the upgrade's name and use, then its price or what
            // it cost (the shop writes them all; the tutorial's upgrade shows them too).
            for (size_t i = 0; i < std::size(kShopTutorialDetails); ++i)
            {
                // Works out the bottom edge of row i, counting down from the top. Row 0 starts one
                // row height below kShopDetailsTop; row 1 starts two heights and one gap of 5
                // below it.
                const float y = kShopDetailsTop - kShopDetailHeight * float(i + 1) - 5 * float(i);
                GameSceneObject panel = UIObject(kShopTutorialDetails[i].name, content, kShopDetailsX, y, kShopDetailsWidth, kShopDetailHeight, true);
                panel.scripts = {ColouredImage(assets, 0.15f, 0.15f, 0.25f, 0.9f)};
                panel.active = false;
                const int panelIndex = scene.Add(panel);
                // The words are inset by 10 on the left and, through the width less 20, by 10 on
                // the right.
                GameSceneObject words = UIObject((std::string(kShopTutorialDetails[i].name) + "Text").c_str(), panelIndex, 10, 0, kShopDetailsWidth - 20,
                                                 kShopDetailHeight, true);
                words.scripts = {GameWordsScript(assets, kShopTutorialDetails[i].words, 24, ve::TextAnchor::MiddleLeft, kShopTextWhite)};
                scene.Add(words);
            }
            // The upgrade list: a vertical scroll view whose content stacks the entries by their
            // heights, and the entry's template under an inactive holder. Its top stays below the
            // tutorial's skip button, which stands at the screen's top right over every screen.
            GameSceneObject view = UIObject("ShopUpgradeView", content, 450, 870, 280, 325, true);
            view.scripts = {ColouredImage(assets, 0.1f, 0.1f, 0.1f, 0.6f), ToolkitScript(assets, "ScrollRect")};
            const int viewIndex = scene.Add(view);
            GameSceneObject viewport = UIObject("ShopUpgradeViewport", viewIndex, 0, 0, 0, 0, false);
            // Stretched over the view, so it clips to the view's size. It draws nothing itself and
            // only carries the mask that cuts off entries outside it.
            viewport.uiRect.anchorMax = Vector2f(1, 1);
            viewport.scripts = {ToolkitScript(assets, "RectMask2D")};
            const int viewportIndex = scene.Add(viewport);
            GameSceneObject list = UIObject("ShopUpgradeContent", viewportIndex, 0, 0, 280, 0, false);
            // Pins the list to the viewport's top left corner with its pivot there too. Its height
            // of zero can then grow without moving the top edge, and new entries go downwards.
            list.uiRect.anchorMin = list.uiRect.anchorMax = list.uiRect.pivot = Vector2f(0, 1);
            list.scripts = {GameStackingGroup(assets, "VerticalLayoutGroup")};
            scene.Add(list);
            // The template is itself active but sits under this inactive holder, so it stays out
            // of sight, while a clone of it placed under the list is active at once.
            GameSceneObject entryHolder = UIObject("ShopUpgradeTemplates", content, 0, 0, 0, 0, false);
            entryHolder.active = false;
            const int entryHolderIndex = scene.Add(entryHolder);
            GameSceneObject entry = UIObject("ShopUpgradeEntry", entryHolderIndex, 0, 0, 280, kShopEntryCollapsed, true);
            // With the pivot at the top left, a change of height moves only the bottom edge, which
            // is what lets an expanded entry grow downwards.
            entry.uiRect.anchorMin = entry.uiRect.anchorMax = entry.uiRect.pivot = Vector2f(0, 1);
            // The image gives the button something to hit, the button toggles the entry, and the
            // entry script is what the link callback fills in. It finds the last by class name on
            // this same object.
            entry.scripts = {ColouredImage(assets, 0.3f, 0.3f, 0.35f, 1), ToolkitScript(assets, "Button"), GameScriptOf(assets, "ShopUpgradeEntry")};
            const int entryIndex = scene.Add(entry);
            // The entry's parts stand from its top (x, and y down from the top edge), so that an
            // expanded entry, which grows downwards, keeps them in place and shows its drawbacks'
            // line below them: the icon, the title and the price's button in a row, the description
            // with the stat changes across the entry under them; every text in the size of the HUD's
            // figures, the three entries of a character within the list's height.
            const auto fromTop = [](GameSceneObject object, float y) {
                object.uiRect.anchorMin = object.uiRect.anchorMax = object.uiRect.pivot = Vector2f(0, 1);
                object.uiRect.position = Vector2f(object.uiRect.position.x, -y);
                return object;
            };
            GameSceneObject icon = fromTop(UIObject("ShopUpgradeIcon", entryIndex, 4, 0, 36, 36, true), 4);
            icon.scripts = {ColouredImage(assets, 1, 1, 1, 1)};
            scene.Add(icon);
            // Spans x from 200 to 276 in an entry 280 wide, leaving 4 at the right. Its top is 2
            // below the entry's top and its foot at 42, just above the benefits text, which starts
            // at 44.
            GameSceneObject entryBuy = fromTop(UIObject("ShopUpgradeBuy", entryIndex, 200, 0, 76, 40, true), 2);
            entryBuy.scripts = {ColouredImage(assets, 0, 0, 1, 1), ToolkitScript(assets, "Button")};
            const int entryBuyIndex = scene.Add(entryBuy);
            // The price stretched over its button, centred.
            for (const Label& label : {Label{"ShopUpgradePrice", entryBuyIndex, 0, 0, 76, 40, 24, ve::TextAnchor::MiddleCenter, white},
                                       Label{"ShopUpgradeStatus", entryIndex, 44, 4, 154, 34, 24, ve::TextAnchor::UpperLeft, white},
                                       Label{"ShopUpgradeBenefits", entryIndex, 5, 44, 270, 62, 24, ve::TextAnchor::UpperLeft, white},
                                       Label{"ShopUpgradeDrawbacks", entryIndex, 5, kShopEntryCollapsed, 270, kShopEntryDrawbacks - 4, 24,
                                             ve::TextAnchor::UpperLeft, white}})
            {
                // The status text runs from x 44 to 198, between the icon's right edge at 40 and
                // the button's left edge at 200. The benefits end at 44 + 62 = 106, inside the
                // collapsed 108. The drawbacks start at 108, below a collapsed entry, and end at
                // 140, inside the expanded 144.
                GameSceneObject text = UIObject(label.name, label.parent, label.x, label.y, label.width, label.height, true);
                // The price is a child of the button and keeps its bottom left coordinates, where
                // (0, 0) with 76 by 40 covers the button. The other three belong to the entry and
                // are hung from its top edge.
                if (label.parent == entryIndex)
                    text = fromTop(text, label.y);
                text.scripts = {GameTintedLabelScript(assets, label.size, label.alignment, label.colour)};
                scene.Add(text);
            }

            // Runs on the real objects, after this function has returned, so it captures nothing
            // and works from names. The content object passed in is the one that carries
            // ShopScreen.
            scene.objects[size_t(content)].link = [](const GameSceneObjects& made, GameObject& go, std::string& error) {
                // The shop's instance is both the holder of the references below and the target of
                // most of the stored calls.
                auto* shop = static_cast<ShopScreen*>(ScriptOn(&go, "ShopScreen"));
                if (shop == nullptr)
                    return true;  // the game's classes are not compiled into this builder
                shop->modelStage = TransformOf(made, "ShopStage");
                shop->neighbourStage = TransformOf(made, "ShopNeighbourStage");
                shop->leftPose = TransformOf(made, "ShopLeftPose");
                shop->rightPose = TransformOf(made, "ShopRightPose");
                shop->buyPanel = ObjectOf(made, "ShopBuyPanel");
                shop->ownedPanel = ObjectOf(made, "ShopOwnedPanel");
                shop->pricePanel = ObjectOf(made, "ShopPricePanel");
                shop->selectButton = ObjectOf(made, "ShopSelectButton");
                shop->infoPanel = ObjectOf(made, "ShopInfoPanel");
                shop->detailsPanel = ObjectOf(made, "ShopDetailsPanel");
                shop->hintObjectA = ObjectOf(made, "ShopHintA");
                shop->hintObjectB = ObjectOf(made, "ShopHintB");
                shop->tutorialHintA = ObjectOf(made, "ShopTutorialHintA");
                shop->tutorialHintB = ObjectOf(made, "ShopTutorialHintB");
                shop->tutorialHintC = ObjectOf(made, "ShopTutorialHintC");
                // Gives null when there is no such object or it has no Text script, so a missing
                // label leaves its field null without failing the link.
                auto text = [&made](const char* name) { return static_cast<ve::UI::Text*>(ScriptOn(made.Named(name), "Text")); };
                shop->characterNameText = text("ShopNameText");
                shop->coinsText = text("ShopCoinsText");
                shop->priceText = text("ShopPriceText");
                shop->ownedStateText = text("ShopOwnedStateText");
                shop->equipmentCountText = text("ShopEquipmentCountText");
                shop->equipmentValueText = text("ShopEquipmentValueText");
                // Holds the addresses of the seven fields, so that a loop can fill them. Index 0
                // pairs "ShopStat1" with statText1, and so on to index 6, which pairs "ShopStat7"
                // with statText7.
                ve::UI::Text** stats[7] = {&shop->statText1, &shop->statText2, &shop->statText3, &shop->statText4,
                                           &shop->statText5, &shop->statText6, &shop->statText7};
                for (int i = 0; i < 7; ++i)
                    *stats[i] = text(kShopStatTexts[i]);
                // The upgrades' icons go by the definitions' icon names, their numbers.
                std::vector<managed::Object*> icons;
                for (size_t i = 0; i < std::size(GameNames::kUpgradeKeys); ++i)
                {
                    // The same number serves twice: as the key stored with the sprite and as the
                    // input to the picture's name. The first upgrade is therefore filed under "0".
                    // An upgrade without a picture still gets its entry, with a null sprite.
                    const std::string icon = std::to_string(i);
                    icons.push_back(NewNamedSprite(managed::StringNew(icon.c_str()), PictureOf(GameUpgradePictureName(icon))));
                }
                shop->upgradeIcons = ObjectArray(managed::ClassOf<NamedSprite>(), icons);
                shop->upgradeListContent = TransformOf(made, "ShopUpgradeContent");
                // The template is an object of the scene itself, not a separate asset; it is the
                // one waiting under the inactive holder.
                shop->upgradeEntryPrefab = ObjectOf(made, "ShopUpgradeEntry");
                // Fetches the addresses of the scroll view's fields first and writes none of them
                // until all have been found, so a failure does not leave the scroll view half
                // wired.
                auto** scrollContent = static_cast<managed::Object**>(InstanceFieldOf(ScriptOn(made.Named("ShopUpgradeView"), "ScrollRect"), "m_Content"));
                auto** scrollViewport = static_cast<managed::Object**>(InstanceFieldOf(ScriptOn(made.Named("ShopUpgradeView"), "ScrollRect"), "m_Viewport"));
                auto* horizontal = static_cast<bool*>(InstanceFieldOf(ScriptOn(made.Named("ShopUpgradeView"), "ScrollRect"), "m_Horizontal"));
                GameObject* entryObject = made.Named("ShopUpgradeEntry");
                auto* entry = static_cast<ShopUpgradeEntry*>(ScriptOn(entryObject, "ShopUpgradeEntry"));
                // A missing entry script is an error here, although a missing ShopScreen was not:
                // since the shop's class exists in this builder, the rest of the list is expected
                // too.
                if (scrollContent == nullptr || scrollViewport == nullptr || horizontal == nullptr || entry == nullptr)
                {
                    error = "the shop's upgrade list cannot be wired";
                    return false;
                }
                *scrollContent = shop->upgradeListContent;
                *scrollViewport = TransformOf(made, "ShopUpgradeViewport");
                *horizontal = false;
                entry->collapsedHeight = kShopEntryCollapsed;
                // Equal to the collapsed height, because an entry's description is visible either
                // way and expanding has nothing to add. Only the height with drawbacks differs:
                // 108 + 36 = 144.
                entry->expandedHeight = kShopEntryCollapsed;
                entry->expandedHeightWithDrawbacks = kShopEntryCollapsed + kShopEntryDrawbacks;
                entry->iconImage = static_cast<ve::UI::ImageGraphic*>(ScriptOn(made.Named("ShopUpgradeIcon"), "Image"));
                // This field takes the button's game object, whereas the icon and the texts around
                // it are script instances.
                entry->buyButton = ObjectOf(made, "ShopUpgradeBuy");
                entry->priceText = text("ShopUpgradePrice");
                entry->statusText = text("ShopUpgradeStatus");
                entry->benefitsText = text("ShopUpgradeBenefits");
                entry->drawbacksText = text("ShopUpgradeDrawbacks");
                // The chain stops at the first step that fails, and that step's error text is the
                // one reported. The last two steps must keep their order: the call that switches
                // the stages on has to come before OnShow in the screen's event, so that the
                // stages are active when the shop's own method runs.
                return StoreClick(made, "ShopBuyPanel", shop, "BuySelected", error) &&
                       StoreClick(made, "ShopSelectButton", shop, "SelectCharacter", error) &&
                       StoreClick(made, "ShopPreviousButton", shop, "ShowPrevious", error) &&
                       StoreClick(made, "ShopNextButton", shop, "ShowNext", error) && StoreClick(made, "ShopBackButton", shop, "GoBack", error) &&
                       StoreClick(made, "ShopUpgradeEntry", entry, "ToggleExpand", error) && StoreClick(made, "ShopUpgradeBuy", entry, "Buy", error) &&
                       StoreTriggerCalls(ScriptOn(made.Named("ShopDragArea"), "EventTrigger"), shop,
                                         {{kPointerDown, "OnDragStart"}, {kPointerUp, "OnDragEnd"}}, error) &&
                       StoreShownWithScreen(go, ObjectOf(made, kShopStagesObject), error) && StoreShowCalls(go, shop, {"OnShow"}, error);
            };
        }

        // The display model's world-space canvas over the figure's head (a hundredth of a unit per
        // canvas unit), with the badge, the information panel and its markers, and per upgrade part
        // key one blink and one owned graphic.
        constexpr float kDisplayCanvasScale = 0.01f;

        constexpr float kPlaceSize = kInventoryPlaceSize, kPlaceSpacing = kInventoryPlaceSpacing, kPlacesX = kInventoryPlacesX, kPlacesY = kInventoryPlacesY;
        // Scales the HUD's colour bytes to the range from 0 to 1, so that 255 becomes 1.0. Taking
        // the HUD's constant keeps an open place the same colour on both screens.
        constexpr VeltoEngine::Color kOpenPlaceTint = {float(kHudUnlockedSlotColour[0]) / 255.0f, float(kHudUnlockedSlotColour[1]) / 255.0f,
                                                       float(kHudUnlockedSlotColour[2]) / 255.0f, 1.0f};
        // The same shade in all three channels gives a neutral grey.
        constexpr VeltoEngine::Color kLockedPlaceTint = {kInventoryLockedPlaceShade, kInventoryLockedPlaceShade, kInventoryLockedPlaceShade, 1.0f};

        // Builds the names shared by the code that adds the places and the code that links them.
        // PlaceName("", 2) gives "InventoryPlace2" and PlaceName("Icon", 2) gives
        // "InventoryPlaceIcon2".
        std::string PlaceName(const char* part, int i) { return std::string("InventoryPlace") + part + std::to_string(i); }

        void AddInventory(GameSceneDescription& scene, const GameAssetSet& assets, const GameUIRootParts& parts)
        {
            // As with the shop, a negative index means there is no inventory content, and nothing
            // is added.
            const int content = parts.ContentOf(GameNames::kInventoryScreen);
            if (content < 0)
                return;
            MakeScreenCanvas(scene, assets, content);
            scene.objects[size_t(content)].scripts.push_back(GameScriptOf(assets, "InventoryPanel"));
            GameSceneObject slots = UIObject("InventorySlots", content, kInventorySlotsX, kInventorySlotsY, kInventorySlotsWidth,
                                             kInventorySlotsHeight, false);
            // The row places its children side by side at the given spacing, while their own sizes
            // are left alone.
            slots.scripts = {GameStackingGroup(assets, "HorizontalLayoutGroup", kInventorySlotSpacing)};
            scene.Add(slots);
            // Builds a frame, an icon and a lock for each place. All three carry the place's index
            // in their names, from which the link callback builds its parallel arrays.
            for (int i = 0; i < kInventoryPlaces; ++i)
            {
                GameSceneObject frame = UIObject(PlaceName("", i).c_str(), content, kPlacesX + kPlaceSpacing * float(i), kPlacesY, kPlaceSize, kPlaceSize, true);
                // A new save has one open place: the frames start as the panel tints them.
                const VeltoEngine::Color tint = i == 0 ? kOpenPlaceTint : kLockedPlaceTint;
                frame.scripts = {ColouredImage(assets, tint.r, tint.g, tint.b, tint.a), ToolkitScript(assets, "Button")};
                const int frameIndex = scene.Add(frame);
                // Inset by 10 on each side, so a rim of the frame's tint shows around the icon.
                GameSceneObject icon = UIObject(PlaceName("Icon", i).c_str(), frameIndex, 10, 10, kPlaceSize - 20, kPlaceSize - 20, true);
                // Alpha zero hides the icon while it has no picture; an image without one would
                // show as a plain white square.
                icon.scripts = {ColouredImage(assets, 1, 1, 1, 0)};
                scene.Add(icon);
                // A place not opened yet says so on a band along its foot, in the size of the HUD's
                // figures.
                GameSceneObject lock = UIObject(PlaceName("Lock", i).c_str(), frameIndex, 0, 0, kPlaceSize, 40, true);
                lock.scripts = {ColouredImage(assets, 0.5f, 0, 0, 1)};
                // The lock is made for the first place too, although that place starts open, so
                // that the lock at index i belongs to place i without a gap.
                AddCaption(scene, assets, scene.Add(lock), ShopCaptions::kLockedPlace, 24);
            }
            // Reaches from the left edge of the first place to the right edge of the fourth: three
            // spacings plus one place's width. It stands 10 above the places.
            GameSceneObject heading = UIObject("InventoryEquippedHeading", content, kPlacesX, kPlacesY + kPlaceSize + 10, kPlaceSpacing * 3 + kPlaceSize, 40, true);
            heading.scripts = {GameWordsScript(assets, ShopCaptions::kEquippedHeading, 24, ve::TextAnchor::MiddleLeft, {0.8f, 0.85f, 0.95f, 1})};
            scene.Add(heading);
            // The slot's template waits under an inactive holder, so that it never wakes; its clones
            // are roots until the panel parents them.
            GameSceneObject holder = UIObject("InventoryTemplates", content, 0, 0, 0, 0, false);
            holder.active = false;
            const int holderIndex = scene.Add(holder);
            GameSceneObject slot = UIObject("InventorySlot", holderIndex, 0, 0, kInventorySlotSize, kInventorySlotSize, true);
            slot.scripts = {ColouredImage(assets, 1, 1, 1, 1), ToolkitScript(assets, "Button"), GameScriptOf(assets, "ItemSlot")};
            const int slotIndex = scene.Add(slot);
            // Sits in the slot's top right corner: its offsets are the slot's size less its own
            // width of 60 and height of 50.
            GameSceneObject countBack = UIObject("InventorySlotCountBack", slotIndex, kInventorySlotSize - 60, kInventorySlotSize - 50, 60, 50, true);
            countBack.scripts = {ColouredImage(assets, 0, 0, 0, 0.6f)};
            const int countBackIndex = scene.Add(countBack);
            // Has the same size as its dark backing, so the centred figure is centred in the
            // corner patch.
            GameSceneObject count = UIObject("InventorySlotCount", countBackIndex, 0, 0, 60, 50, true);
            count.scripts = {GameTintedLabelScript(assets, 24, ve::TextAnchor::MiddleCenter, kShopTextWhite)};
            scene.Add(count);
            // The pack's price with its unit under the slot, clear of the item's picture; a press on
            // it is the slot's, as on the picture.
            GameSceneObject slotPrice = UIObject("InventorySlotPrice", slotIndex, 0, -45, kInventorySlotSize, 40, true);
            slotPrice.scripts = {GameTintedLabelScript(assets, 24, ve::TextAnchor::MiddleCenter, kShopTextWhite)};
            // Wraps the label's own field writer instead of replacing it. The old writer is copied
            // into the capture before the assignment overwrites it, and it runs first, so the
            // raycast flag set afterwards is the one that stays. Without the old writer the label
            // would lose its size, alignment and colour.
            slotPrice.scripts[0].fields = [inLabel = slotPrice.scripts[0].fields](MonoBehaviour& behaviour) {
                inLabel(behaviour);
                reinterpret_cast<ve::UI::Graphic*>(behaviour.GetInstance())->m_RaycastTarget = true;
            };
            scene.Add(slotPrice);
            // The item's name over its slot.
            GameSceneObject slotName = UIObject("InventorySlotName", slotIndex, 0, kInventorySlotSize, kInventorySlotSize, 40, true);
            slotName.scripts = {GameTintedLabelScript(assets, 24, ve::TextAnchor::MiddleCenter, kShopTextWhite)};
            scene.Add(slotName);
            // The balance ends left of the tutorial's skip button at the top right.
            GameSceneObject coins = UIObject("InventoryCoinsText", content, 75, 1190, 480, 50, true);
            coins.scripts = {GameTintedLabelScript(assets, 28, ve::TextAnchor::MiddleLeft, kShopTextWhite)};
            scene.Add(coins);
            // A square in the slot's bottom left corner, diagonally opposite the count. The link
            // callback gives it to the slot script as its marker.
            GameSceneObject marker = UIObject("InventorySlotMarker", slotIndex, 0, 0, 30, 30, true);
            marker.scripts = {ColouredImage(assets, 1, 0, 1, 1)};
            scene.Add(marker);
            GameSceneObject play = UIObject("InventoryPlayButton", content, 450, 100, 250, 120, true);
            play.scripts = {ColouredImage(assets, 0, 0.6f, 0.6f, 1), ToolkitScript(assets, "Button")};
            AddCaption(scene, assets, scene.Add(play), ShopCaptions::kPlay, kShopCaptionSize);
            GameSceneObject back = UIObject("InventoryBackButton", content, 50, 100, 250, 120, true);
            back.scripts = {ColouredImage(assets, 0.6f, 0.6f, 0.6f, 1), ToolkitScript(assets, "Button")};
            AddCaption(scene, assets, scene.Add(back), ShopCaptions::kBack, kShopCaptionSize, kDarkWords);

            // Wires two scripts together: the panel on the content object and the slot on the
            // template, which serves as the panel's prefab.
            scene.objects[size_t(content)].link = [](const GameSceneObjects& made, GameObject& go, std::string& error) {
                auto* panel = static_cast<InventoryPanel*>(ScriptOn(&go, "InventoryPanel"));
                GameObject* slotObject = made.Named("InventorySlot");
                auto* slot = static_cast<ItemSlot*>(ScriptOn(slotObject, "ItemSlot"));
                if (panel == nullptr || slot == nullptr)
                    return true;  // the game's classes are not compiled into this builder
                // The same two tints that the frames were built with, so that a repaint by the
                // panel does not change the look of a place whose state is unchanged.
                panel->unlockedTint = kOpenPlaceTint;
                panel->lockedTint = kLockedPlaceTint;
                // Three parallel lists: index i in each of them refers to place i. A part that is
                // not found is entered as null and does not shift the ones after it.
                std::vector<managed::Object*> frames, icons, locks;
                for (int i = 0; i < kInventoryPlaces; ++i)
                {
                    frames.push_back(ScriptOn(made.Named(PlaceName("", i)), "Image"));
                    icons.push_back(ScriptOn(made.Named(PlaceName("Icon", i)), "Image"));
                    locks.push_back(ObjectOf(made, PlaceName("Lock", i).c_str()));
                    // Each place's button passes its index to UnequipAt.
                    auto** onClick = static_cast<managed::Object**>(InstanceFieldOf(ScriptOn(made.Named(PlaceName("", i)), "Button"), "m_OnClick"));
                    // Stored in the mode of a method with one int, unlike the plain clicks
                    // elsewhere. The value goes into the call's m_IntArgument below, so the button
                    // of place 2 runs UnequipAt(2).
                    managed::Object* call = onClick != nullptr && *onClick != nullptr ? AddStoredCall(*onClick, panel, "UnequipAt", 3) : nullptr;
                    auto* arguments = call != nullptr ? static_cast<managed::Object**>(InstanceFieldOf(call, "m_Arguments")) : nullptr;
                    auto* intArgument = arguments != nullptr && *arguments != nullptr ? static_cast<int32_t*>(InstanceFieldOf(*arguments, "m_IntArgument")) : nullptr;
                    // Stands for the whole chain above: a missing button, event, call, arguments
                    // object or field shows up here as null. Places already handled keep their
                    // stored calls.
                    if (intArgument == nullptr)
                    {
                        error = "the equipped places' clicks cannot be stored";
                        return false;
                    }
                    *intArgument = i;
                }
                // The frames are Image scripts held in an array of Graphic, the more general
                // class; the icons' array is of Image itself. The element class has to agree with
                // the type of the panel's field.
                panel->slotFrames = ObjectArray(ve::UI::GraphicClass(), frames);
                panel->equippedIcons = ObjectArray(ve::UI::ImageClass(), icons);
                panel->slotLocks = ObjectArray(managed::ClassOf<ve::GameObject>(), locks);
                panel->slotContainer = TransformOf(made, "InventorySlots");
                // The prefab is given as the ItemSlot script and not as its game object, in
                // contrast to the shop's upgrade entry.
                panel->slotPrefab = slot;
                for (const char* key : GameNames::kItemKeys)
                    managed::ListOf<NamedSprite*>(panel->itemSprites).Add(NewNamedSprite(managed::StringNew(key), PictureOf(GameItemPictureName(key))));
                // The slot's picture is the image on the slot itself, the same one that its button
                // is pressed through, and not a child object.
                slot->picture = static_cast<ve::UI::ImageGraphic*>(ScriptOn(slotObject, "Image"));
                slot->heldTint = ve::Color{1, 1, 1, 1};
                // Half grey against the full white of the held tint, so an item that is not held
                // appears darkened.
                slot->notHeldTint = ve::Color{0.5f, 0.5f, 0.5f, 1};
                slot->marker = ObjectOf(made, "InventorySlotMarker");
                slot->countText = static_cast<ve::UI::Text*>(ScriptOn(made.Named("InventorySlotCount"), "Text"));
                slot->priceText = static_cast<ve::UI::Text*>(ScriptOn(made.Named("InventorySlotPrice"), "Text"));
                slot->nameText = static_cast<ve::UI::Text*>(ScriptOn(made.Named("InventorySlotName"), "Text"));
                panel->coinsText = static_cast<ve::UI::Text*>(ScriptOn(made.Named("InventoryCoinsText"), "Text"));
                // The keyboard's Return on the screen that comes before a run starts the run.
                SetScreenFirstSelected(go, made.Named("InventoryPlayButton"));
                // As in the shop, the first failure ends the chain with its own error. The order
                // of the two show methods is the order in which the screen runs them: Rebuild
                // first, then RefreshHeader.
                return StoreClick(made, "InventorySlot", slot, "ToggleEquip", error) && StoreClick(made, "InventoryPlayButton", panel, "Play", error) &&
                       StoreClick(made, "InventoryBackButton", panel, "GoBack", error) &&
                       StoreShowCalls(go, panel, {"Rebuild", "RefreshHeader"}, error);
            };
        }
    }

    // Stands outside the unnamed namespace, unlike the helpers above, so it can be used elsewhere
    // too. The class name selects the direction, for example "VerticalLayoutGroup" for the upgrade
    // list.
    GameScript GameStackingGroup(const GameAssetSet& assets, const char* className, float spacing)
    {
        GameScript group = ToolkitScript(assets, className);
        group.fields = [spacing](MonoBehaviour& behaviour) {
            // With these four flags cleared the group only positions its children and does not
            // resize them. The upgrade list depends on this: an entry sets its own height of 108
            // or 144, and a group that controlled the height would override it.
            for (const char* name : {"m_ChildForceExpandWidth", "m_ChildForceExpandHeight", "m_ChildControlWidth", "m_ChildControlHeight"})
                if (auto* flag = static_cast<bool*>(InstanceFieldOf(behaviour.GetInstance(), name)))
                    *flag = false;
            // Applied to the instance like the flags, and skipped if the class has no such field.
            if (auto* gap = static_cast<float*>(InstanceFieldOf(behaviour.GetInstance(), "m_Spacing")))
                *gap = spacing;
        };
        return group;
    }

    void AddShopDisplayParts(GameSceneDescription& prefab, const GameAssetSet& assets, int character)
    {
        // The key table has three rows, so only characters 0 to 2 can be looked up. The prefab
        // must already hold its root object, which everything below attaches to. Otherwise the
        // prefab is left untouched.
        if (prefab.objects.empty() || character < 0 || character >= 3)
            return;
        // Goes on the root at index 0, where the link callback set further down looks for it.
        prefab.objects[0].scripts.push_back(GameScriptOf(assets, "ShopCharacterModel"));
        GameSceneObject canvas = UIObject("DisplayCanvas", 0, 0, 0, 200, 150, false);
        canvas.uiRect.anchorMin = canvas.uiRect.anchorMax = canvas.uiRect.pivot = Vector2f(0.5f, 0.5f);
        canvas.position = Vector3f(0, 2.4f, 0);
        // At a hundredth of a unit per canvas unit, the canvas of 200 by 150 measures 2 by 1.5
        // units in the world.
        canvas.scale = Vector3f(kDisplayCanvasScale, kDisplayCanvasScale, kDisplayCanvasScale);
        // Differs from the screens' canvas in its render mode: world space makes it an object over
        // the model's head that moves with it, not an overlay. No raycaster is added, so nothing
        // on it reacts to a pointer.
        canvas.finish = [](const MakeBuiltObject& make, GameObject& made, std::string& error) {
            auto* world = static_cast<UI::Canvas*>(make(UI::Canvas::GetClassTypeRecord()));
            if (world == nullptr)
            {
                error = "the canvas class is not registered";
                return false;
            }
            world->Reset();
            world->SetRenderMode(UI::kRenderModeWorldSpace);
            world->SetEnabledFlagInternal(true);
            made.AddComponentInternal(world);
            return true;
        };
        canvas.uiRect.position = Vector2f(0, 2.4f);  // a rect under a plain transform: its local x and y
        // From here on the positions are in canvas units from the canvas's bottom left corner, and
        // the small scale is inherited from the canvas.
        const int canvasIndex = prefab.Add(canvas);
        GameSceneObject badge = UIObject("DisplayBadge", canvasIndex, 0, 0, 40, 40, true);
        badge.scripts = {ColouredImage(assets, 1, 1, 1, 1)};
        prefab.Add(badge);
        GameSceneObject info = UIObject("DisplayInfo", canvasIndex, 50, 0, 150, 100, true);
        info.scripts = {ColouredImage(assets, 0.9f, 0.9f, 0.9f, 0.8f)};
        // Starts hidden; its rect already lies where the shown marker is.
        info.active = false;
        prefab.Add(info);
        // An empty rect that only marks a position, as does the shown marker after it. The two
        // have the same x and differ by 120 canvas units in height, which is 1.2 units in the
        // world.
        GameSceneObject hidden = UIObject("DisplayInfoHidden", canvasIndex, 50, -120, 0, 0, false);
        prefab.Add(hidden);
        GameSceneObject shown = UIObject("DisplayInfoShown", canvasIndex, 50, 0, 0, 0, false);
        prefab.Add(shown);
        for (const char* key : kShopDisplayPartKeys[character])
        {
            // The key is part of the name, so character 1 gets "DisplayBlink8", "DisplayBlink9"
            // and "DisplayBlink2". The graphics for the three keys share one place, as do the
            // owned graphics 40 above them.
            GameSceneObject blink = UIObject((std::string("DisplayBlink") + key).c_str(), canvasIndex, 0, 50, 30, 30, true);
            // Active but fully transparent, so it is there to be faded in. The owned graphic takes
            // the other way: opaque, but switched off as an object.
            blink.scripts = {ColouredImage(assets, 1, 1, 0, 0)};
            prefab.Add(blink);
            GameSceneObject owned = UIObject((std::string("DisplayOwned") + key).c_str(), canvasIndex, 0, 90, 30, 30, true);
            owned.scripts = {ColouredImage(assets, 0, 1, 0, 1)};
            owned.active = false;
            prefab.Add(owned);
        }
        // The character's index is captured by value because the callback runs after this function
        // has returned.
        prefab.objects[0].link = [character](const GameSceneObjects& made, GameObject& go, std::string&) {
            auto* model = static_cast<ShopCharacterModel*>(ScriptOn(&go, "ShopCharacterModel"));
            if (model == nullptr)
                return true;  // the game's classes are not compiled into this builder
            model->badge = static_cast<ve::UI::ImageGraphic*>(ScriptOn(made.Named("DisplayBadge"), "Image"));
            // The badge shows the character's picture, in grey until it is owned.
            model->ownedSprite = PictureOf(GameCharacterPictureName(GameNames::kCharacterKeys[character]));
            // The second argument, false, selects the picture for a character that is not owned.
            model->notOwnedSprite = PictureOf(GameCharacterPictureName(GameNames::kCharacterKeys[character], false));
            // The panel and its two markers are handed over as transforms, since the markers have
            // nothing but their positions to offer.
            model->infoPanel = TransformOf(made, "DisplayInfo");
            model->infoHiddenMarker = TransformOf(made, "DisplayInfoHidden");
            model->infoShownMarker = TransformOf(made, "DisplayInfoShown");
            std::vector<managed::Object*> parts;
            // Walks the same row of keys that named the graphics above, so each part finds its own
            // two and the parts keep the table's order.
            for (const char* key : kShopDisplayPartKeys[character])
            {
                ModelPart* part = NewModelPart(managed::StringNew(key));
                // The part takes arrays, so a single graphic is wrapped in an array of one.
                part->blinkGraphics = ObjectArray(ve::UI::GraphicClass(), {ScriptOn(made.Named(std::string("DisplayBlink") + key), "Image")});
                part->ownedGraphics = ObjectArray(ve::UI::GraphicClass(), {ScriptOn(made.Named(std::string("DisplayOwned") + key), "Image")});
                parts.push_back(part);
            }
            model->parts = ObjectArray(managed::ClassOf<ModelPart>(), parts);
            return true;
        };
    }

    // Adds one event system under the root and then both screens. Each screen is skipped on its
    // own when it has no content object, and the event system is added in any case.
    void AddGameShopScreens(GameSceneDescription& scene, const GameAssetSet& assets, const GameUIRootParts& parts)
    {
        GameSceneObject events;
        events.name = "UIEventSystem";
        events.parent = parts.root;
        // The event system passes input on to buttons, triggers and scroll views, and the input
        // module feeds it from pointer and keyboard. It hangs from the root and not from a screen,
        // so it stays active whichever screen is showing.
        events.scripts = {ToolkitScript(assets, "EventSystem"), ToolkitScript(assets, "StandaloneInputModule")};
        scene.Add(events);
        AddShop(scene, assets, parts);
        AddInventory(scene, assets, parts);
    }
}
