/*
 * Runs a drop-down control: a caption showing the chosen option, and a list cloned from a template
 * when it opens. A click or submit leads to Dropdown_Show, which checks the template once, clones
 * it, makes a row per option, sizes and places the list, fades it in and lays a click-catching
 * blocker behind it. Choosing a row goes through its toggle's listener to Dropdown_OnSelectItem,
 * which sets the value and hides the list; the hide fades it out and destroys it after a delay.
 * Two declare functions at the end register this with the managed runtime, classes first, then
 * members, before a dropdown can be made.
 */
#include "ManagedApi/UI/Dropdown.h"

#include <array>
#include <string>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/UI/Button.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/GraphicRaycaster.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/UI/Toggle.h"
#include "ManagedApi/UI/UITweens.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // These class handles are null until DeclareUIDropdownClasses has run; the constructors,
        // the delegates and the member declarations below all read them.
        managed::Class* g_DropdownClass = nullptr;
        managed::Class* g_DropdownOptionClass = nullptr;
        managed::Class* g_DropdownOptionListClass = nullptr;
        managed::Class* g_DropdownListItemClass = nullptr;
        managed::Class* g_DropdownValueEventClass = nullptr;
        managed::Class* g_DropdownSelectListenerClass = nullptr;
        managed::Class* g_DropdownOptionListOfClass = nullptr;  // List<DropdownOption>
        managed::Class* g_DropdownItemListClass = nullptr;      // List<DropdownListItem>
        managed::Class* g_DropdownBoolAction = nullptr;         // VeltoAction<bool>
        managed::Class* g_DropdownFloatAction = nullptr;        // VeltoAction<float>
        // Virtual method handles, filled in by DeclareUIDropdownMembers. The list code calls
        // through them instead of calling the Own functions, so that a derived class's override is
        // used.
        managed::Method* g_DropdownCreateBlocker = nullptr;
        managed::Method* g_DropdownDestroyBlocker = nullptr;
        managed::Method* g_DropdownCreateDropdownList = nullptr;
        managed::Method* g_DropdownDestroyDropdownList = nullptr;
        managed::Method* g_DropdownCreateItem = nullptr;
        managed::Method* g_DropdownDestroyItem = nullptr;
        // The option shown when the list of options is empty; it has neither text nor image. It is
        // created as the last step of DeclareUIDropdownMembers.
        DropdownOption* s_NoOptionData = nullptr;

        // The marker given to the UI profiler each time Dropdown_set_value changes the value.
        constexpr const char* kDropdownValueMarker = "Dropdown.value";

        // The closure of a row toggle's listener: the dropdown and the row's toggle.
        class SelectItemListener : public managed::Object
        {
        public:
            // The delegate needs a managed object as its target, so the pair is kept in one, with
            // both fields registered with the runtime below.
            Dropdown* m_Dropdown;
            Toggle* m_Toggle;
        };
        // The new toggle state is ignored: turning a row off by clicking it again also counts as
        // choosing it, and Dropdown_OnSelectItem reads the state itself.
        void DropdownSelectItemListenerInvoke(SelectItemListener* self, bool) { Dropdown_OnSelectItem(self->m_Dropdown, self->m_Toggle); }

        // The options sit two levels down: the dropdown holds a DropdownOptionList, which holds
        // the managed list. Neither pointer is checked, so both must be set; Dropdown_ctor sees to
        // that.
        int32_t DropdownOptionCount(Dropdown* self) { return self->m_Options->m_Options->m_Size; }
        DropdownOption* DropdownOptionAt(Dropdown* self, int32_t index) { return ListItem<DropdownOption*>(self->m_Options->m_Options, index); }

        // Yields null when the transform is not a RectTransform, because CastAs is a checked cast;
        // callers here use the result directly and so expect UI objects.
        RectTransform* DropdownRectOf(Component* component) { return CastAs<RectTransform>(Component_get_transform(component)); }
        RectTransform* DropdownRectOf(GameObject* go) { return CastAs<RectTransform>(GameObject_get_transform(go)); }
        // Picks x for axis 0 and y for any other axis, so that DropdownFlipOutside can treat both
        // axes in one loop.
        float DropdownAlong(const Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }
        float DropdownAlong(const Vector3& v, int32_t axis) { return axis == 0 ? v.x : v.y; }

        // Tests with Alive instead of comparing with null, so a sprite that has been destroyed
        // counts as missing too.
        bool DropdownHasSprite(ImageGraphic* image) { return Alive(Image_get_sprite(image)); }

        // ---- Virtual dispatch ----
        GameObject* DropdownCreateBlocker(Dropdown* self, Canvas* rootCanvas) { return CallVirtual<GameObject*>(g_DropdownCreateBlocker, self, rootCanvas); }
        // This and its neighbours go through the runtime's virtual table. Code that opens or
        // closes the list should call these and not the Own versions, or overrides in derived
        // classes would be skipped.
        void DropdownDestroyBlocker(Dropdown* self, GameObject* blocker) { CallVirtual<void>(g_DropdownDestroyBlocker, self, blocker); }
        GameObject* DropdownCreateDropdownList(Dropdown* self, GameObject* templateObject) { return CallVirtual<GameObject*>(g_DropdownCreateDropdownList, self, templateObject); }
        void DropdownDestroyDropdownList(Dropdown* self, GameObject* list) { CallVirtual<void>(g_DropdownDestroyDropdownList, self, list); }
        DropdownListItem* DropdownCreateItem(Dropdown* self, DropdownListItem* itemTemplate) { return CallVirtual<DropdownListItem*>(g_DropdownCreateItem, self, itemTemplate); }
        void DropdownDestroyItem(Dropdown* self, DropdownListItem* item) { CallVirtual<void>(g_DropdownDestroyItem, self, item); }

        // ---- The dropdown's own code of its virtuals ----
        GameObject* DropdownCreateBlockerOwn(Dropdown* self, Canvas* rootCanvas)
        {
            // The blocker lies over the whole canvas, just behind the list, and turns a click
            // anywhere outside the list into Dropdown_Hide. self->m_Dropdown must already exist,
            // since its canvas supplies the sorting values.
            GameObject* blocker = GameObject_New(managed::StringNew(kDropdownBlockerName));
            auto* rect = GameObject_AddComponent<RectTransform>(blocker);
            Transform_SetParent(rect, Component_get_transform(rootCanvas), false);
            // Anchors at the parent's opposite corners with a zero size delta make the rect
            // exactly as large as the canvas, and keep it so when the canvas is resized.
            RectTransform_set_anchorMin(rect, Vector2{0.0f, 0.0f});
            RectTransform_set_anchorMax(rect, Vector2{1.0f, 1.0f});
            RectTransform_set_sizeDelta(rect, Vector2{0.0f, 0.0f});
            auto* canvas = GameObject_AddComponent<Canvas>(blocker);
            // Without its own sorting the blocker would be ordered with the rest of the parent
            // canvas and could not be put directly below the list.
            Canvas_set_overrideSorting(canvas, true);
            Canvas* listCanvas = GameObject_GetComponent<Canvas>(self->m_Dropdown);
            Canvas_set_sortingLayerID(canvas, Canvas_get_sortingLayerID(listCanvas));
            // One below the list's order: rows stay in front and receive their clicks, while
            // controls with a lower order are covered by the blocker.
            Canvas_set_sortingOrder(canvas, Canvas_get_sortingOrder(listCanvas) - 1);
            (void)GameObject_AddComponent<GraphicRaycaster>(blocker);
            // The image is fully transparent, so nothing is seen, but it gives the raycaster a
            // graphic to hit and the button something to be clicked on.
            auto* image = GameObject_AddComponent<ImageGraphic>(blocker);
            Graphic_set_color(image, Color{0.0f, 0.0f, 0.0f, 0.0f});
            auto* button = GameObject_AddComponent<Button>(blocker);
            // Hide is looked up by its registered name and a parameter count of 0, so this line
            // and the InstanceMethod registration of Hide must be changed together.
            managed::Method* hide = managed::ClassGetMethodFromName(g_DropdownClass, "Hide", 0);
            Events::VeltoEvent_AddListener(Button_get_onClick(button), managed::DelegateNew(Events::VeltoActionClass(), self, hide));
            return blocker;
        }
        // Serves as the default for both DestroyBlocker and DestroyDropdownList, which is why the
        // dropdown argument is unnamed and the object is passed in.
        void DropdownDestroyOwn(Dropdown*, GameObject* go) { Object_Destroy(go); }
        GameObject* DropdownCreateDropdownListOwn(Dropdown*, GameObject* templateObject) { return Object_Instantiate(templateObject); }
        DropdownListItem* DropdownCreateItemOwn(Dropdown*, DropdownListItem* itemTemplate) { return Object_Instantiate(itemTemplate); }
        // Nothing to do by default: the rows are descendants of the list and go when the list is
        // destroyed. The hook lets a derived class take its rows back first.
        void DropdownDestroyItemOwn(Dropdown*, DropdownListItem*) {}

        // ---- The list's fade ----
        void DropdownSetAlpha(Dropdown* self, float alpha)
        {
            // The tween calls this through a delegate and may still be running after the list has
            // gone, so both the list and its group are checked on each call.
            if (!Alive(self->m_Dropdown))
                return;
            if (CanvasGroup* group = GameObject_GetComponent<CanvasGroup>(self->m_Dropdown); Alive(group))
                CanvasGroup_set_alpha(group, alpha);
        }
        void DropdownAlphaFadeList(Dropdown* self, float duration, float start, float end)
        {
            // Equal ends would mean a tween without any change. This also covers closing a list
            // that is already at alpha 0.
            if (end == start)
                return;
            FloatTween tween{};
            tween.m_Duration = duration;
            tween.m_StartValue = start;
            tween.m_TargetValue = end;
            // The fade runs in real time, to match the real-time wait in
            // DropdownDelayedDestroyDropdownList; otherwise a game with time scale 0 would destroy
            // the list before it had faded.
            tween.m_IgnoreTimeScale = true;
            // Each step of the tween calls SetAlpha, found by name with one parameter; it
            // therefore has to stay registered under that name, although it is private.
            FloatTween_AddOnChangedCallback(&tween, managed::DelegateNew(g_DropdownFloatAction, self, managed::ClassGetMethodFromName(g_DropdownClass, "SetAlpha", 1)));
            TweenRunner_StartTween(self->m_AlphaTweenRunner, tween);
        }
        void DropdownAlphaFadeListTo(Dropdown* self, float duration, float end)
        {
            if (!Alive(self->m_Dropdown))
                return;
            // Starts from the alpha the list has now. If the list is closed while still fading in,
            // say at 0.4, it fades from 0.4 to 0 and does not jump to 1 first. A list without a
            // group is taken to be at 1.
            CanvasGroup* group = GameObject_GetComponent<CanvasGroup>(self->m_Dropdown);
            DropdownAlphaFadeList(self, duration, Alive(group) ? CanvasGroup_get_alpha(group) : 1.0f, end);
        }

        managed::Iterator DropdownDelayedDestroyDropdownList(Dropdown* self, float delay)
        {
            // The list stays alive during this wait so that the fade-out can be seen. As
            // m_Dropdown still points to it, Dropdown_Show returns early and no second list is
            // opened meanwhile.
            co_yield NewWaitForSecondsRealtime(delay);
            // Rows are handed to DestroyItem before the list itself is destroyed, so an override
            // still finds them whole. Rows that have already been destroyed are passed over.
            for (int32_t i = 0; i < self->m_Items->m_Size; ++i)
                if (DropdownListItem* item = ListItem<DropdownListItem*>(self->m_Items, i); Alive(item))
                    DropdownDestroyItem(self, item);
            managed::ListClearRaw(self->m_Items);
            if (Alive(self->m_Dropdown))
                DropdownDestroyDropdownList(self, self->m_Dropdown);
            // Clearing the pointer ends the open state. It is done even if the list had already
            // been destroyed by other means.
            self->m_Dropdown = nullptr;
        }

        // ---- The template and the rows ----
        void DropdownSetupTemplate(Dropdown* self)
        {
            // Set to false first, so that each early return below leaves the template marked as
            // unusable and the next Dropdown_Show runs the checks again. Once they pass, Show does
            // not call this function again, and the row component is not added twice.
            self->validTemplate = false;
            if (!Alive(self->m_Template))
            {
                Debug_LogErrorContext(managed::StringNew(kDropdownNoTemplate), self);
                return;
            }
            GameObject* templateObject = Component_get_gameObject(self->m_Template);
            // The template is switched on while it is examined and completed; both the failure
            // exit and the normal end switch it off again, so it does not stay visible.
            GameObject_SetActive(templateObject, true);
            auto* toggle = Component_GetComponentInChildren<Toggle>(self->m_Template);
            const char* failure = nullptr;
            // The row toggle must sit below the template, not on it: Show clones the row under the
            // row's own parent, and that parent has to lie inside the list.
            if (!Alive(toggle) || Same(Component_get_transform(toggle), self->m_Template))
                failure = kDropdownNoRowToggle;
            else if (CastAs<RectTransform>(Transform_get_parent(Component_get_transform(toggle))) == nullptr)
                failure = kDropdownRowParentNotRect;
            else if (Alive(self->m_ItemText) && !Transform_IsChildOf(Component_get_transform(self->m_ItemText), Component_get_transform(toggle)))
                failure = kDropdownTextOutsideRow;
            else if (Alive(self->m_ItemImage) && !Transform_IsChildOf(Component_get_transform(self->m_ItemImage), Component_get_transform(toggle)))
                failure = kDropdownImageOutsideRow;
            // The first failed check wins, so one message is logged per attempt, with the template
            // as its context.
            if (failure != nullptr)
            {
                Debug_LogErrorContext(managed::StringNew(failure), self->m_Template);
                GameObject_SetActive(templateObject, false);
                return;
            }
            auto* item = GameObject_AddComponent<DropdownListItem>(Component_get_gameObject(toggle));
            // The row component records its parts once, here. Later code relies on these fields
            // pointing at the matching parts of each clone, so that a new row writes to its own
            // text, image and toggle.
            item->m_Text = self->m_ItemText;
            item->m_Image = self->m_ItemImage;
            item->m_Toggle = toggle;
            item->m_RectTransform = DropdownRectOf(toggle);
            // The canvas with its own sorting lifts the list above other UI, and
            // DropdownCreateBlockerOwn later reads its layer and order. Components already on the
            // template are reused.
            auto* canvas = Dropdown_GetOrAddComponent<Canvas>(templateObject);
            Canvas_set_overrideSorting(canvas, true);
            Canvas_set_sortingOrder(canvas, kDropdownListSortingOrder);
            (void)Dropdown_GetOrAddComponent<GraphicRaycaster>(templateObject);
            (void)Dropdown_GetOrAddComponent<CanvasGroup>(templateObject);
            GameObject_SetActive(templateObject, false);
            self->validTemplate = true;
        }

        // Makes one row from the template row and records it in m_Items. The result is null if
        // CreateItem gave nothing usable; then nothing is recorded and Show goes on to the next
        // option.
        DropdownListItem* DropdownAddItem(Dropdown* self, DropdownOption* option, DropdownListItem* itemTemplate)
        {
            DropdownListItem* item = DropdownCreateItem(self, itemTemplate);
            if (!Alive(item))
                return nullptr;
            // The row goes under the same parent as the template row, at the end of the children.
            // Dropdown_OnSelectItem derives the option index from this order. Passing false keeps
            // the local placement.
            Transform_SetParent(item->m_RectTransform, Transform_get_parent(itemTemplate->m_RectTransform), false);
            GameObject* go = Component_get_gameObject(item);
            GameObject_SetActive(go, true);
            // The number is the count of rows made so far, since the row is added to m_Items
            // further down: the first row gets 0, the second 1. The option's text follows if there
            // is one.
            std::string name = kDropdownItemPrefix + std::to_string(self->m_Items->m_Size);
            if (option->m_Text != nullptr)
            {
                char* text = managed::StringToUtf8(option->m_Text);
                name += kDropdownItemSeparator;
                name += text;
                // StringToUtf8 hands over a buffer that belongs to the caller; it is released once
                // its characters have been copied into name.
                managed::FreeText(text);
            }
            Object_set_name(go, managed::StringNew(name.c_str()));
            // Each row starts switched off, whatever the state of the template's toggle; Show then
            // turns on the row of the current value.
            if (Alive(item->m_Toggle))
                Toggle_set_isOn(item->m_Toggle, false);
            if (Alive(item->m_Text))
                Text_set_text(item->m_Text, option->m_Text);
            if (Alive(item->m_Image))
            {
                Image_set_sprite(item->m_Image, option->m_Image);
                // A row whose option has no sprite gets its image component disabled. The sprite
                // is set first, because the test reads it back from the image.
                Behaviour_set_enabled(item->m_Image, DropdownHasSprite(item->m_Image));
            }
            // The raw list call takes the address of the element, and the element here is itself a
            // pointer, hence the address of the local variable.
            managed::ListAddRaw(self->m_Items, &item);
            return item;
        }

        // Explicit navigation down (and right) from the previous row's toggle to this one, up (and
        // left) back.
        void DropdownLinkRows(Toggle* previous, Toggle* current)
        {
            // Navigation is read as a copy, changed and written back, so that the other directions
            // keep their values. A middle row is passed in twice, once as current and once as
            // previous, and ends up with links both ways.
            Navigation previousNavigation = Selectable_get_navigation(previous);
            Navigation currentNavigation = Selectable_get_navigation(current);
            previousNavigation.m_Mode = NavigationMode::Explicit;
            currentNavigation.m_Mode = NavigationMode::Explicit;
            previousNavigation.m_SelectOnDown = current;
            previousNavigation.m_SelectOnRight = current;
            currentNavigation.m_SelectOnLeft = previous;
            currentNavigation.m_SelectOnUp = previous;
            Selectable_set_navigation(previous, previousNavigation);
            Selectable_set_navigation(current, currentNavigation);
        }

        // Mirrors the list on each axis on which a corner lies outside the canvas's rect.
        void DropdownFlipOutside(RectTransform* list, Canvas* rootCanvas)
        {
            managed::Array* corners = managed::ArrayNew(managed::ClassOf<Vector3>(), 4);
            // The corners are read once, before any flip, so both axes are judged by the list's
            // position as it was first placed.
            RectTransform_GetWorldCorners(list, corners);
            auto* canvasRect = DropdownRectOf(rootCanvas);
            const Rect bounds = RectTransform_get_rect(canvasRect);
            const Vector2 min{bounds.x, bounds.y}, max{bounds.x + bounds.width, bounds.y + bounds.height};
            for (int32_t axis = 0; axis < 2; ++axis)
            {
                bool outside = false;
                for (int32_t i = 0; i < 4 && !outside; ++i)
                {
                    // World corners are brought into the canvas's local space, where its rect is
                    // expressed. Example: with a canvas from -300 to 300 in y, a lower corner at
                    // -340 lies outside and the list is mirrored on axis 1, which opens it
                    // upwards.
                    const Vector3 corner = Transform_InverseTransformPoint(canvasRect, corners->Elements<Vector3>()[i]);
                    outside = DropdownAlong(corner, axis) < DropdownAlong(min, axis) || DropdownAlong(corner, axis) > DropdownAlong(max, axis);
                }
                if (outside)
                    RectTransformUtility_FlipLayoutOnAxis(list, axis, false, false);
            }
        }

        // ---- Messages and handlers ----
        void DropdownAwake(Dropdown* self)
        {
            // The runner is needed by each fade, so Awake must have run before the list is shown.
            // It is bound to this dropdown, which it is given in Init.
            self->m_AlphaTweenRunner = TweenRunner_New(managed::ClassOf<FloatTween>());
            TweenRunner_Init(self->m_AlphaTweenRunner, self);
            if (Alive(self->m_CaptionImage))
                Behaviour_set_enabled(self->m_CaptionImage, DropdownHasSprite(self->m_CaptionImage));
            // The template is a pattern for cloning and is kept hidden from the start; Show
            // switches it on for a short time.
            if (Alive(self->m_Template))
                GameObject_SetActive(Component_get_gameObject(self->m_Template), false);
        }
        void DropdownStart(Dropdown* self)
        {
            UIBehaviour_Hook(self);
            Dropdown_RefreshShownValue(self);
        }
        void DropdownPointerClick(Dropdown* self, PointerEventData*) { Dropdown_Show(self); }
        void DropdownSubmit(Dropdown* self, BaseEventData*) { Dropdown_Show(self); }
        void DropdownCancel(Dropdown* self, BaseEventData*) { Dropdown_Hide(self); }

        // Hovering over a row also selects it in the event system, so pointer and keyboard or
        // gamepad share one current row.
        void DropdownListItemPointerEnter(DropdownListItem* self, PointerEventData*)
        {
            if (EventSystem* current = EventSystem_get_current(); Alive(current))
                EventSystem_SetSelectedGameObject(current, Component_get_gameObject(self));
        }
        void DropdownListItemCancel(DropdownListItem* self, BaseEventData*)
        {
            // While the list is open a row is usually the selected object, so Cancel arrives here
            // and not at the dropdown. The search upwards finds the dropdown if its template lies
            // below it, because the list is given the template's parent.
            if (auto* dropdown = Component_GetComponentInParent<Dropdown>(self); Alive(dropdown))
                Dropdown_Hide(dropdown);
        }

        // ---- Options ----
        void DropdownOptionCtor(DropdownOption*) {}
        void DropdownOptionCtorText(DropdownOption* self, managed::String* text) { self->m_Text = text; }
        void DropdownOptionCtorImage(DropdownOption* self, Sprite* image) { self->m_Image = image; }
        void DropdownOptionCtorBoth(DropdownOption* self, managed::String* text, Sprite* image)
        {
            self->m_Text = text;
            self->m_Image = image;
        }
        managed::String* DropdownOptionGetText(DropdownOption* self) { return self->m_Text; }
        void DropdownOptionSetText(DropdownOption* self, managed::String* value) { self->m_Text = value; }
        Sprite* DropdownOptionGetImage(DropdownOption* self) { return self->m_Image; }
        void DropdownOptionSetImage(DropdownOption* self, Sprite* value) { self->m_Image = value; }
        void DropdownOptionListCtor(DropdownOptionList* self)
        {
            // No list constructor is run; the code relies on a newly allocated list being empty as
            // it stands. The same holds for m_Items in Dropdown_ctor.
            self->m_Options = static_cast<managed::ListObject*>(managed::ObjectNew(g_DropdownOptionListOfClass));
        }

        // Wraps each string in a new option without an image and appends it to the existing ones.
        // The caption is refreshed once, after the loop. The list is read without a check and must
        // not be null.
        void DropdownAddTextOptions(Dropdown* self, managed::ListObject* texts)
        {
            for (int32_t i = 0; i < texts->m_Size; ++i)
            {
                DropdownOption* option = DropdownOption_New(ListItem<managed::String*>(texts, i), nullptr);
                managed::ListAddRaw(self->m_Options->m_Options, &option);
            }
            Dropdown_RefreshShownValue(self);
        }
        // The counterpart for sprites: each becomes an option with an image and a null text, so
        // its row name has no text part.
        void DropdownAddSpriteOptions(Dropdown* self, managed::ListObject* sprites)
        {
            for (int32_t i = 0; i < sprites->m_Size; ++i)
            {
                DropdownOption* option = DropdownOption_New(nullptr, ListItem<Sprite*>(sprites, i));
                managed::ListAddRaw(self->m_Options->m_Options, &option);
            }
            Dropdown_RefreshShownValue(self);
        }

        // Thunks typed as objects for the generic event and list types.
        managed::Object* DropdownGetEventThunk(Dropdown* self) { return self->m_OnValueChanged; }
        void DropdownSetEventThunk(Dropdown* self, managed::Object* value) { self->m_OnValueChanged = static_cast<Events::VeltoEvent1*>(value); }
        managed::Object* DropdownGetOptionsThunk(Dropdown* self) { return Dropdown_get_options(self); }
        void DropdownSetOptionsThunk(Dropdown* self, managed::Object* value) { Dropdown_set_options(self, static_cast<managed::ListObject*>(value)); }
        void DropdownAddOptionsThunk(Dropdown* self, managed::Object* options) { Dropdown_AddOptions(self, static_cast<managed::ListObject*>(options)); }
        void DropdownAddTextOptionsThunk(Dropdown* self, managed::Object* texts) { DropdownAddTextOptions(self, static_cast<managed::ListObject*>(texts)); }
        void DropdownAddSpriteOptionsThunk(Dropdown* self, managed::Object* sprites) { DropdownAddSpriteOptions(self, static_cast<managed::ListObject*>(sprites)); }
        managed::Object* DropdownOptionListGetThunk(DropdownOptionList* self) { return self->m_Options; }
        void DropdownOptionListSetThunk(DropdownOptionList* self, managed::Object* value) { self->m_Options = static_cast<managed::ListObject*>(value); }

        // The type parameter of the managed generic method is read from the method being called,
        // and stands in for the template argument that C++ callers use.
        Component* DropdownGetOrAddThunkBody(GameObject* go, managed::Method* method)
        {
            return Dropdown_GetOrAddComponent(go, managed::MethodGetGenericArgument(method, 0));
        }
        // In these raw calls a reference argument is the object pointer itself, as here, while a
        // value argument is a pointer to the value, as with the float in the next thunk.
        void DropdownGetOrAddThunk(managed::Method* method, void*, void** args, void* result)
        {
            *static_cast<managed::Object**>(result) = DropdownGetOrAddThunkBody(static_cast<GameObject*>(args[0]), method);
        }
        void DropdownDelayedDestroyThunk(managed::Method*, void* target, void** args, void* result)
        {
            // The untyped pointer is cast to Object first and then to Dropdown, since it was
            // passed as an Object and a downcast in two steps stays correct whatever the class
            // layout.
            auto* self = static_cast<Dropdown*>(static_cast<managed::Object*>(target));
            *static_cast<managed::Object**>(result) = DropdownDelayedDestroyDropdownList(self, *static_cast<float*>(args[0])).Get();
        }
    }

    // Null until DeclareUIDropdownClasses has run, so code that uses Dropdown as a base or field
    // type must be declared after it.
    managed::Class* DropdownClass() { return g_DropdownClass; }
    managed::Class* DropdownOptionClass() { return g_DropdownOptionClass; }
    managed::Class* DropdownListItemClass() { return g_DropdownListItemClass; }

    // Sets both fields directly and runs none of the registered constructors. Either argument may
    // be null: text-only and image-only options are made this way.
    DropdownOption* DropdownOption_New(managed::String* text, Sprite* image)
    {
        auto* option = static_cast<DropdownOption*>(managed::ObjectNew(g_DropdownOptionClass));
        option->m_Text = text;
        option->m_Image = image;
        return option;
    }

    void Dropdown_ctor(Dropdown* self)
    {
        // The option list, the event and the row list are made before the base constructor runs,
        // in the order of C# field initialisers, so code reached from Selectable_ctor already
        // finds them.
        self->m_Options = static_cast<DropdownOptionList*>(managed::ObjectNew(g_DropdownOptionListClass));
        DropdownOptionListCtor(self->m_Options);
        auto* event = static_cast<Events::VeltoEvent1*>(managed::ObjectNew(g_DropdownValueEventClass));
        Events::VeltoEventBase_ctor(event);
        self->m_OnValueChanged = event;
        self->m_Items = static_cast<managed::ListObject*>(managed::ObjectNew(g_DropdownItemListClass));
        Selectable_ctor(self);
    }

    RectTransform* Dropdown_get_template(Dropdown* self) { return self->m_Template; }
    // Like the other setters of parts, it refreshes the caption at once, so a part assigned at run
    // time shows the current option without a further call.
    void Dropdown_set_template(Dropdown* self, RectTransform* value)
    {
        self->m_Template = value;
        Dropdown_RefreshShownValue(self);
    }
    Text* Dropdown_get_captionText(Dropdown* self) { return self->m_CaptionText; }
    void Dropdown_set_captionText(Dropdown* self, Text* value)
    {
        self->m_CaptionText = value;
        Dropdown_RefreshShownValue(self);
    }
    ImageGraphic* Dropdown_get_captionImage(Dropdown* self) { return self->m_CaptionImage; }
    void Dropdown_set_captionImage(Dropdown* self, ImageGraphic* value)
    {
        self->m_CaptionImage = value;
        Dropdown_RefreshShownValue(self);
    }
    Text* Dropdown_get_itemText(Dropdown* self) { return self->m_ItemText; }
    void Dropdown_set_itemText(Dropdown* self, Text* value)
    {
        self->m_ItemText = value;
        Dropdown_RefreshShownValue(self);
    }
    ImageGraphic* Dropdown_get_itemImage(Dropdown* self) { return self->m_ItemImage; }
    void Dropdown_set_itemImage(Dropdown* self, ImageGraphic* value)
    {
        self->m_ItemImage = value;
        Dropdown_RefreshShownValue(self);
    }

    int32_t Dropdown_get_value(Dropdown* self) { return self->m_Value; }
    // Changes the value, then the caption, then tells the listeners. Nothing happens if the value
    // is the same or there are no options, so no event is raised in those cases.
    void Dropdown_set_value(Dropdown* self, int32_t value)
    {
        const int32_t count = DropdownOptionCount(self);
        if (value == self->m_Value || count == 0)
            return;
        // The value is limited to the valid indexes: with three options, 7 becomes 2 and -1
        // becomes 0. The count cannot be 0 here, so the upper bound is at least 0.
        self->m_Value = Mathf_ClampInt(value, 0, count - 1);
        Dropdown_RefreshShownValue(self);
        UISystemProfilerApi_AddMarker(managed::StringNew(kDropdownValueMarker), self);
        // Raised last, so a listener that reads the dropdown sees the new value and caption. It is
        // passed the clamped value, not the one asked for.
        Events::VeltoEvent1_InvokeWith(self->m_OnValueChanged, self->m_Value);
    }

    managed::ListObject* Dropdown_get_options(Dropdown* self) { return self->m_Options->m_Options; }
    void Dropdown_set_options(Dropdown* self, managed::ListObject* value)
    {
        // The list is taken over by reference, not copied. Later changes made to it directly do
        // count, but the caption follows only after Dropdown_RefreshShownValue. A null list would
        // break the option count.
        self->m_Options->m_Options = value;
        Dropdown_RefreshShownValue(self);
    }
    Events::VeltoEvent1* Dropdown_get_onValueChanged(Dropdown* self) { return self->m_OnValueChanged; }

    // Appends the given option objects themselves, so they are shared with the caller's list, and
    // refreshes the caption once at the end.
    void Dropdown_AddOptions(Dropdown* self, managed::ListObject* options)
    {
        for (int32_t i = 0; i < options->m_Size; ++i)
        {
            DropdownOption* option = ListItem<DropdownOption*>(options, i);
            managed::ListAddRaw(self->m_Options->m_Options, &option);
        }
        Dropdown_RefreshShownValue(self);
    }
    void Dropdown_ClearOptions(Dropdown* self)
    {
        // m_Value is left as it was. While there are no options Dropdown_set_value does nothing,
        // and when options are added again the caption shows the old value, clamped to the new
        // count.
        managed::ListClearRaw(self->m_Options->m_Options);
        Dropdown_RefreshShownValue(self);
    }

    // Brings the caption into line with the current value; it raises no event and does not change
    // m_Value. Both caption parts are optional.
    void Dropdown_RefreshShownValue(Dropdown* self)
    {
        const int32_t count = DropdownOptionCount(self);
        // The index is clamped for display alone: with a stored value of 5 and three options, the
        // caption shows option 2. With no options the blank option is used, which may itself be
        // null before the declarations have finished.
        DropdownOption* shown = count > 0 ? DropdownOptionAt(self, Mathf_ClampInt(self->m_Value, 0, count - 1)) : s_NoOptionData;
        if (Alive(self->m_CaptionText))
            Text_set_text(self->m_CaptionText, shown != nullptr && shown->m_Text != nullptr ? shown->m_Text : managed::StringNew(""));
        if (Alive(self->m_CaptionImage))
        {
            Image_set_sprite(self->m_CaptionImage, shown != nullptr ? shown->m_Image : nullptr);
            // The caption image is disabled when the option has no sprite and enabled again when a
            // later one has, so this must follow the sprite's assignment.
            Behaviour_set_enabled(self->m_CaptionImage, DropdownHasSprite(self->m_CaptionImage));
        }
    }

    // Opens the list. The order matters: the template is measured and the rows are made first,
    // then content and list are sized, then the list is flipped if needed, then the rows are
    // placed, and the blocker comes last.
    void Dropdown_Show(Dropdown* self)
    {
        // A living m_Dropdown means the list is open or still fading out, so a repeated click does
        // not make a second one.
        if (!UIBehaviour_IsActive(self) || !Selectable_IsInteractable(self) || Alive(self->m_Dropdown))
            return;
        if (!self->validTemplate)
        {
            DropdownSetupTemplate(self);
            if (!self->validTemplate)
                return;
        }
        // Checked before the template is switched on, so leaving here has nothing to undo.
        auto* rootCanvas = Component_GetComponentInParent<Canvas>(self);
        if (!Alive(rootCanvas))
            return;
        GameObject* templateObject = Component_get_gameObject(self->m_Template);
        GameObject_SetActive(templateObject, true);
        self->m_Dropdown = DropdownCreateDropdownList(self, templateObject);
        Object_set_name(self->m_Dropdown, managed::StringNew(kDropdownListName));
        GameObject_SetActive(self->m_Dropdown, true);
        RectTransform* listRect = DropdownRectOf(self->m_Dropdown);
        // The list takes the template's parent and, with false, keeps the template's local
        // placement, so it appears where the template was laid out.
        Transform_SetParent(listRect, Transform_get_parent(self->m_Template), false);

        // The row template is looked up in the clone, not in the original. The new rows thus
        // belong to this list and are destroyed with it, and the original template stays
        // unchanged.
        auto* itemTemplate = GameObject_GetComponentInChildren<DropdownListItem>(self->m_Dropdown);
        auto* content = CastAs<RectTransform>(Transform_get_parent(itemTemplate->m_RectTransform));
        GameObject_SetActive(Component_get_gameObject(itemTemplate), true);

        const Rect contentRect = RectTransform_get_rect(content);
        const Rect rowRect = RectTransform_get_rect(itemTemplate->m_RectTransform);
        const Vector3 rowPosition = Transform_get_localPosition(itemTemplate->m_RectTransform);
        // The margins between the row and the edges of its content, as laid out in the template.
        // Example in y: content from -28 to 0, a row 20 high centred at -14. The lower margin is
        // -10 + 28 - 14 = 4, the upper one -10 + 20 - 0 - 14 = -4.
        const Vector2 offsetMin{rowRect.x - contentRect.x + rowPosition.x, rowRect.y - contentRect.y + rowPosition.y};
        const Vector2 offsetMax{rowRect.x + rowRect.width - (contentRect.x + contentRect.width) + rowPosition.x,
                                rowRect.y + rowRect.height - (contentRect.y + contentRect.height) + rowPosition.y};
        const float h = rowRect.height;

        // Forgets the rows of an earlier list; the size of m_Items numbers the new rows and gives
        // the row count below.
        managed::ListClearRaw(self->m_Items);
        Toggle* previous = nullptr;
        for (int32_t i = 0; i < DropdownOptionCount(self); ++i)
        {
            DropdownListItem* item = DropdownAddItem(self, DropdownOptionAt(self, i), itemTemplate);
            if (item == nullptr)
                continue;
            // The state is set before the listener is added. The other way round, switching on the
            // current row could reach Dropdown_OnSelectItem and close the list while it is being
            // built.
            Toggle_set_isOn(item->m_Toggle, i == self->m_Value);
            // Each row gets its own listener object, because the delegate has one target and has
            // to know both the dropdown and the row that was clicked.
            auto* listener = static_cast<SelectItemListener*>(managed::ObjectNew(g_DropdownSelectListenerClass));
            listener->m_Dropdown = self;
            listener->m_Toggle = item->m_Toggle;
            Events::VeltoEvent1_AddListener(item->m_Toggle->onValueChanged,
                                            managed::DelegateNew(g_DropdownBoolAction, listener, managed::ClassGetMethodFromName(g_DropdownSelectListenerClass, "Invoke", 1)));
            // Selects the current row, so that keyboard or gamepad navigation starts from the
            // chosen option.
            if (Toggle_get_isOn(item->m_Toggle))
                Selectable_Select(item->m_Toggle);
            if (previous != nullptr)
                DropdownLinkRows(previous, item->m_Toggle);
            previous = item->m_Toggle;
        }

        // Counts the rows really made, which may be fewer than the options if CreateItem returned
        // nothing for some.
        const int32_t rows = self->m_Items->m_Size;
        Vector2 contentSize = RectTransform_get_sizeDelta(content);
        // Lower margin, rows, and upper margin, which is negative and therefore subtracted. With
        // the margins 4 and -4 from above and three rows of 20, the content becomes 4 + 60 + 4 =
        // 68 high.
        contentSize.y = offsetMin.y + h * float(rows) - offsetMax.y;
        RectTransform_set_sizeDelta(content, contentSize);
        // A list taller than its content is shortened to fit: 150 against 68 leaves 82 too much. A
        // list that is shorter keeps its height, and the content extends beyond it.
        const float extraSpace = RectTransform_get_rect(listRect).height - RectTransform_get_rect(content).height;
        if (extraSpace > 0.0f)
        {
            Vector2 listSize = RectTransform_get_sizeDelta(listRect);
            listSize.y -= extraSpace;
            RectTransform_set_sizeDelta(listRect, listSize);
        }
        // Done after the list has its final height; an earlier test could flip a list that fits
        // once it has been shortened.
        DropdownFlipOutside(listRect, rootCanvas);

        for (int32_t i = 0; i < rows; ++i)
        {
            RectTransform* row = ListItem<DropdownListItem*>(self->m_Items, i)->m_RectTransform;
            // Both vertical anchors go to the bottom edge of the content, so that the y position
            // counts from there and the size delta is the row's real height. The horizontal layout
            // stays as in the template.
            RectTransform_set_anchorMin(row, Vector2{RectTransform_get_anchorMin(row).x, 0.0f});
            RectTransform_set_anchorMax(row, Vector2{RectTransform_get_anchorMax(row).x, 0.0f});
            // Rows are counted from the bottom, so the first option gets the highest place. With
            // three rows of 20, a margin of 4 and a pivot of 0.5, row 0 lies at 4 + 40 + 10 = 54
            // and row 2 at 4 + 0 + 10 = 14.
            RectTransform_set_anchoredPosition(row, Vector2{RectTransform_get_anchoredPosition(row).x,
                                                            offsetMin.y + h * float(rows - 1 - i) + h * RectTransform_get_pivot(row).y});
            RectTransform_set_sizeDelta(row, Vector2{RectTransform_get_sizeDelta(row).x, h});
        }

        DropdownAlphaFadeList(self, kDropdownFadeDuration, 0.0f, 1.0f);
        // The original template and the clone's row template have served their purpose and are
        // hidden. The row template stays as a child of the content, and Dropdown_OnSelectItem
        // allows for it.
        GameObject_SetActive(templateObject, false);
        GameObject_SetActive(Component_get_gameObject(itemTemplate), false);
        // Made last because CreateBlocker reads the sorting layer and order from the canvas of
        // m_Dropdown.
        self->m_Blocker = DropdownCreateBlocker(self, rootCanvas);
    }

    // Closes the list; also reached from the blocker's button and from Cancel. If no list is open,
    // the fade is skipped and the dropdown is still selected.
    void Dropdown_Hide(Dropdown* self)
    {
        if (Alive(self->m_Dropdown))
        {
            // The fade and the delay before destruction use the same duration, so the list goes as
            // the fade ends. The coroutine is started only while the dropdown is active.
            DropdownAlphaFadeListTo(self, kDropdownFadeDuration, 0.0f);
            if (UIBehaviour_IsActive(self))
                (void)MonoBehaviour_StartCoroutine(self, DropdownDelayedDestroyDropdownList(self, kDropdownFadeDuration).Get());
        }
        // The blocker is removed at once, not after the fade, so controls behind it can be clicked
        // again straight away.
        if (Alive(self->m_Blocker))
            DropdownDestroyBlocker(self, self->m_Blocker);
        self->m_Blocker = nullptr;
        // Gives the selection back to the dropdown, since the selected row is about to be
        // destroyed and navigation would lose its place.
        Selectable_Select(self);
    }

    // Turns a clicked row into an option index by its position among its siblings, so rows must
    // follow the template row in the order of the options.
    void Dropdown_OnSelectItem(Dropdown* self, Toggle* toggle)
    {
        // Clicking the row that is already chosen turns its toggle off. It is turned on again, and
        // the click still closes the list.
        if (!Toggle_get_isOn(toggle))
            Toggle_set_isOn(toggle, true);
        Transform* row = Component_get_transform(toggle);
        Transform* parent = Transform_get_parent(row);
        int32_t index = -1;
        for (int32_t i = 0; i < Transform_get_childCount(parent); ++i)
            if (Same(Transform_GetChild(parent, i), row))
            {
                index = i - 1;  // the first child is the row template
                break;
            }
        // Reached with -1 if the row was not found or is the template row itself. A row that is
        // child 3 gives index 2, the third option.
        if (index < 0)
            return;
        // The value is set first, so its listeners run before the list starts to close.
        Dropdown_set_value(self, index);
        Dropdown_Hide(self);
    }

    // Tests with Alive, so a component that has been destroyed is replaced and not returned. The
    // class is turned into a System.Type because the component calls take that.
    Component* Dropdown_GetOrAddComponent(GameObject* go, managed::Class* componentClass)
    {
        managed::Object* type = managed::ClassGetSystemType(componentClass);
        Component* component = GameObject_GetComponent(go, type);
        if (!Alive(component))
            component = GameObject_AddComponent(go, type);
        return component;
    }
}

// First pass: creates the class handles without members. It is separate from the second pass
// because the members refer to these classes in both directions, such as the listener to the
// dropdown. Selectable must already be declared, as the base class.
void DeclareUIDropdownClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    g_DropdownClass = DeclareClass<Dropdown>(image, ns, "Dropdown", SelectableClass()).Get();
    g_DropdownOptionClass = DeclareClass<DropdownOption>(image, ns, "DropdownOption", nullptr, kClassPublic | kClassSerializable).Get();
    g_DropdownOptionListClass = DeclareClass<DropdownOptionList>(image, ns, "DropdownOptionList", nullptr, kClassPublic | kClassSerializable).Get();
    g_DropdownListItemClass = DeclareClass<DropdownListItem>(image, ns, "DropdownListItem", ClassOf<MonoBehaviour>()).Get();
    Class* int32 = GetCoreClass("System", "Int32");
    // A closed class derived from the one-argument event over Int32, so the event field has a type
    // without generic parameters of its own.
    g_DropdownValueEventClass = DeclareDerivedClass(image, ns, "DropdownValueEvent", ClassInflate(Events::VeltoEvent1Definition(), &int32, 1),
                                            kClassPublic | kClassSerializable)
                            .Get();
    // Nested in Dropdown, so g_DropdownClass has to be set before this line.
    g_DropdownSelectListenerClass = DeclareClass<SelectItemListener>(image, ns, "SelectItemListener", nullptr, kClassNestedPublic | kClassSealed, g_DropdownClass).Get();
    // The inflated list types need their element classes to exist, so they come after the
    // declarations above.
    g_DropdownOptionListOfClass = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &g_DropdownOptionClass, 1);
    g_DropdownItemListClass = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &g_DropdownListItemClass, 1);
    Class* boolean = ClassOf<bool>();
    Class* single = ClassOf<float>();
    // ClassInflate takes a pointer to an array of type arguments, which is why the classes are
    // held in local variables whose address can be passed.
    g_DropdownBoolAction = ClassInflate(Events::VeltoAction1Definition(), &boolean, 1);
    g_DropdownFloatAction = ClassInflate(Events::VeltoAction1Definition(), &single, 1);
}

// Second pass: adds fields, constructors, methods and interfaces to the classes from the first.
// The registered names matter, as Hide, SetAlpha and Invoke are looked up by name at run time.
void DeclareUIDropdownMembers(managed::Image*)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* sprite = ClassOf<Sprite>();
    Class* string = GetCoreClass("System", "String");
    Class* single = ClassOf<float>();

    ClassBuilder<void>(g_DropdownValueEventClass).InstanceMethod<&Events::VeltoEventBase_ctor>(".ctor");

    ClassBuilder<DropdownOption> option(g_DropdownOptionClass);
    option.FieldOf("m_Text", &DropdownOption::m_Text, TypeRef{string}, kFieldPrivate).Attribute(serializeField);
    option.FieldOf("m_Image", &DropdownOption::m_Image, TypeRef{sprite}, kFieldPrivate).Attribute(serializeField);
    option.InstanceMethod<&DropdownOptionCtor>(".ctor");
    // The constructors share one name and are told apart by their parameter types, which are taken
    // from the C++ signatures.
    option.InstanceMethod<&DropdownOptionCtorText>(".ctor");
    option.InstanceMethod<&DropdownOptionCtorImage>(".ctor");
    option.InstanceMethod<&DropdownOptionCtorBoth>(".ctor");
    option.InstanceMethod<&DropdownOptionGetText>("get_text");
    option.InstanceMethod<&DropdownOptionSetText>("set_text");
    option.InstanceMethod<&DropdownOptionGetImage>("get_image");
    option.InstanceMethod<&DropdownOptionSetImage>("set_image");

    ClassBuilder<DropdownOptionList> optionList(g_DropdownOptionListClass);
    optionList.FieldOf("m_Options", &DropdownOptionList::m_Options, TypeRef{g_DropdownOptionListOfClass}, kFieldPrivate).Attribute(serializeField);
    optionList.InstanceMethod<&DropdownOptionListCtor>(".ctor");
    // The thunk returns a plain object, so the real generic list type is stated here; the setter
    // does the same for its parameter.
    optionList.InstanceMethod<&DropdownOptionListGetThunk>("get_options").Returns(g_DropdownOptionListOfClass);
    optionList.InstanceMethod<&DropdownOptionListSetThunk>("set_options").Param(0, g_DropdownOptionListOfClass);

    ClassBuilder<SelectItemListener> listener(g_DropdownSelectListenerClass);
    listener.FieldOf("m_Dropdown", &SelectItemListener::m_Dropdown, TypeRef{g_DropdownClass});
    listener.FieldOf("m_Toggle", &SelectItemListener::m_Toggle, TypeRef{ToggleClass()});
    // Found by Dropdown_Show under this name with one parameter when it builds a row's delegate.
    listener.InstanceMethod<&DropdownSelectItemListenerInvoke>("Invoke");

    ClassBuilder<DropdownListItem> item(g_DropdownListItemClass);
    // The interfaces make the event system deliver pointer-enter and cancel events to a row; the
    // methods that carry them out are added below as virtual.
    item.Implements(EventSystemHandlerInterface())
        .Implements(HandlerInterface(EventTriggerType::PointerEnter))
        .Implements(HandlerInterface(EventTriggerType::Cancel));
    item.FieldOf("m_Text", &DropdownListItem::m_Text, TypeRef{TextClass()}, kFieldPrivate).Attribute(serializeField);
    item.FieldOf("m_Image", &DropdownListItem::m_Image, TypeRef{ImageClass()}, kFieldPrivate).Attribute(serializeField);
    item.Field("m_RectTransform", &DropdownListItem::m_RectTransform, kFieldPrivate).Attribute(serializeField);
    item.FieldOf("m_Toggle", &DropdownListItem::m_Toggle, TypeRef{ToggleClass()}, kFieldPrivate).Attribute(serializeField);
    item.InstanceMethod<&DropdownListItemPointerEnter>("OnPointerEnter", kMethodPublic | kMethodVirtual);
    item.InstanceMethod<&DropdownListItemCancel>("OnCancel", kMethodPublic | kMethodVirtual);

    ClassBuilder<Dropdown> dropdown(g_DropdownClass);
    dropdown.Implements(EventSystemHandlerInterface())
        .Implements(HandlerInterface(EventTriggerType::PointerClick))
        .Implements(HandlerInterface(EventTriggerType::Submit))
        .Implements(HandlerInterface(EventTriggerType::Cancel));
    dropdown.Field("m_Template", &Dropdown::m_Template, kFieldPrivate).Attribute(serializeField);
    dropdown.FieldOf("m_CaptionText", &Dropdown::m_CaptionText, TypeRef{TextClass()}, kFieldPrivate).Attribute(serializeField);
    dropdown.FieldOf("m_CaptionImage", &Dropdown::m_CaptionImage, TypeRef{ImageClass()}, kFieldPrivate).Attribute(serializeField);
    dropdown.FieldOf("m_ItemText", &Dropdown::m_ItemText, TypeRef{TextClass()}, kFieldPrivate).Attribute(serializeField);
    dropdown.FieldOf("m_ItemImage", &Dropdown::m_ItemImage, TypeRef{ImageClass()}, kFieldPrivate).Attribute(serializeField);
    dropdown.Field("m_Value", &Dropdown::m_Value, kFieldPrivate).Attribute(serializeField);
    dropdown.FieldOf("m_Options", &Dropdown::m_Options, TypeRef{g_DropdownOptionListClass}, kFieldPrivate).Attribute(serializeField);
    dropdown.FieldOf("m_OnValueChanged", &Dropdown::m_OnValueChanged, TypeRef{g_DropdownValueEventClass}, kFieldPrivate).Attribute(serializeField);
    // From here on the fields hold the state of an open list or run-time helpers, so they are kept
    // out of serialization, unlike the settings above.
    dropdown.Field("m_Dropdown", &Dropdown::m_Dropdown, kFieldPrivate | kFieldNotSerialized);
    dropdown.Field("m_Blocker", &Dropdown::m_Blocker, kFieldPrivate | kFieldNotSerialized);
    dropdown.FieldOf("m_Items", &Dropdown::m_Items, TypeRef{g_DropdownItemListClass}, kFieldPrivate | kFieldNotSerialized);
    // The temporary array of type arguments lives until the end of the whole statement, so the
    // pointer stays valid during the call.
    dropdown.FieldOf("m_AlphaTweenRunner", &Dropdown::m_AlphaTweenRunner,
                     TypeRef{ClassInflate(TweenRunnerDefinition(), std::array<Class*, 1>{ClassOf<FloatTween>()}.data(), 1)},
                     kFieldPrivate | kFieldNotSerialized);
    dropdown.Field("validTemplate", &Dropdown::validTemplate, kFieldPrivate | kFieldNotSerialized);
    // Binds the managed static field to the C++ variable, so both sides see the object assigned at
    // the end of this function.
    dropdown.StaticFieldOf("s_NoOptionData", &s_NoOptionData, TypeRef{g_DropdownOptionClass}, kFieldPrivate);

    dropdown.InstanceMethod<&Dropdown_ctor>(".ctor");
    dropdown.InstanceMethod<&Dropdown_get_template>("get_template");
    dropdown.InstanceMethod<&Dropdown_set_template>("set_template");
    dropdown.InstanceMethod<&Dropdown_get_captionText>("get_captionText").Returns(TextClass());
    dropdown.InstanceMethod<&Dropdown_set_captionText>("set_captionText").Param(0, TextClass());
    dropdown.InstanceMethod<&Dropdown_get_captionImage>("get_captionImage").Returns(ImageClass());
    dropdown.InstanceMethod<&Dropdown_set_captionImage>("set_captionImage").Param(0, ImageClass());
    dropdown.InstanceMethod<&Dropdown_get_itemText>("get_itemText").Returns(TextClass());
    dropdown.InstanceMethod<&Dropdown_set_itemText>("set_itemText").Param(0, TextClass());
    dropdown.InstanceMethod<&Dropdown_get_itemImage>("get_itemImage").Returns(ImageClass());
    dropdown.InstanceMethod<&Dropdown_set_itemImage>("set_itemImage").Param(0, ImageClass());
    dropdown.InstanceMethod<&DropdownGetOptionsThunk>("get_options").Returns(g_DropdownOptionListOfClass);
    dropdown.InstanceMethod<&DropdownSetOptionsThunk>("set_options").Param(0, g_DropdownOptionListOfClass);
    dropdown.InstanceMethod<&DropdownGetEventThunk>("get_onValueChanged").Returns(g_DropdownValueEventClass);
    dropdown.InstanceMethod<&DropdownSetEventThunk>("set_onValueChanged").Param(0, g_DropdownValueEventClass);
    dropdown.InstanceMethod<&Dropdown_get_value>("get_value");
    dropdown.InstanceMethod<&Dropdown_set_value>("set_value");
    dropdown.InstanceMethod<&DropdownAddOptionsThunk>("AddOptions").Param(0, g_DropdownOptionListOfClass);
    // AddOptions is registered three times with different list element types: options, strings and
    // sprites. The explicit parameter type is what separates the overloads, since the thunks all
    // take a plain object.
    dropdown.InstanceMethod<&DropdownAddTextOptionsThunk>("AddOptions").Param(0, ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &string, 1));
    dropdown.InstanceMethod<&DropdownAddSpriteOptionsThunk>("AddOptions").Param(0, ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &sprite, 1));
    dropdown.InstanceMethod<&Dropdown_ClearOptions>("ClearOptions");
    dropdown.InstanceMethod<&Dropdown_RefreshShownValue>("RefreshShownValue");
    dropdown.InstanceMethod<&Dropdown_Show>("Show");
    dropdown.InstanceMethod<&Dropdown_Hide>("Hide");
    // Private to managed callers but still needed in the metadata, because the fade's delegate is
    // made from it.
    dropdown.InstanceMethod<&DropdownSetAlpha>("SetAlpha", kMethodPrivate);
    dropdown.InstanceMethod<&Dropdown_OnSelectItem>("OnSelectItem", kMethodPrivate).Param(0, ToggleClass());
    DeclareVirtual<&DropdownAwake>(dropdown, "Awake");
    DeclareVirtual<&DropdownStart>(dropdown, "Start");
    DeclareVirtual<&DropdownPointerClick>(dropdown, "OnPointerClick");
    DeclareVirtual<&DropdownSubmit>(dropdown, "OnSubmit");
    DeclareVirtual<&DropdownCancel>(dropdown, "OnCancel");
    // The handles returned from here on are the ones the dispatch helpers call through, so the
    // list cannot be opened before these lines have run.
    g_DropdownCreateBlocker = DeclareVirtual<&DropdownCreateBlockerOwn>(dropdown, "CreateBlocker").Get();
    g_DropdownDestroyBlocker = DeclareVirtual<&DropdownDestroyOwn>(dropdown, "DestroyBlocker").Get();
    g_DropdownCreateDropdownList = DeclareVirtual<&DropdownCreateDropdownListOwn>(dropdown, "CreateDropdownList").Get();
    g_DropdownDestroyDropdownList = DeclareVirtual<&DropdownDestroyOwn>(dropdown, "DestroyDropdownList").Get();
    g_DropdownCreateItem = DeclareVirtual<&DropdownCreateItemOwn>(dropdown, "CreateItem").Param(0, g_DropdownListItemClass).Returns(g_DropdownListItemClass).Get();
    g_DropdownDestroyItem = DeclareVirtual<&DropdownDestroyItemOwn>(dropdown, "DestroyItem").Param(0, g_DropdownListItemClass).Get();
    // The C++ coroutine returns an iterator wrapper, not a managed object, so a raw thunk unwraps
    // it and the IEnumerator return type is given by hand.
    dropdown.RawMethod("DelayedDestroyDropdownList", kMethodPrivate, &DropdownDelayedDestroyThunk, {TypeRef{single}},
                       TypeRef{ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator")});
    // A generic method with one type parameter, which is also its return type; the thunk finds the
    // actual type from the method it is called with.
    dropdown.RawMethod("GetOrAddComponent", kMethodPrivate | kMethodStatic, &DropdownGetOrAddThunk, {TypeRef{ClassOf<GameObject>()}}, TypeRef{ClassOf<Component>()})
        .GenericParameters(1)
        .Returns(GenericParameter(0));

    // Comes last, when the option class has its fields declared, so that an object of it can be
    // created.
    s_NoOptionData = DropdownOption_New(nullptr, nullptr);
}
