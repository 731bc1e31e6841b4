#pragma once
// VeltoEngine.UI.Dropdown in "VeltoEngine.UI.dll": a selectable showing the chosen option's text and
// image in its caption. A click or submit builds the option list from the inactive template: one
// toggle row per option (copies of the template's row, named "Item <index>: <text>"), laid out from
// the content's top, the chosen row on and selected, rows linked by explicit navigation; the list
// fades in over 0.15 s of real time, is mirrored on each axis it would leave the nearest canvas on,
// and sorts at 30000 over a transparent full-canvas blocker at 29999 whose click closes it. Choosing
// a row sets the value (clamped to the options; the same value reports nothing) and closes the list:
// it fades out and is destroyed 0.15 s of real time later, and until then no second list opens. A
// template without a row toggle below it, whose row has no rect parent, or whose item text or image
// lies outside the row logs one error naming the first failing check and opens nothing.
// Also here: DropdownOption (text, image), DropdownOptionList, the row component DropdownListItem
// (a pointer entering a row selects it, a cancel closes the dropdown above it) and
// Dropdown::GetOrAddComponent.
#include <cstdint>

#include "ManagedApi/UI/Selectable.h"

namespace VeltoEngine
{
    class RectTransform;
    class Sprite;
    namespace Events
    {
        class VeltoEvent1;
    }
}

namespace VeltoEngine::UI
{
    class ImageGraphic;
    class Text;
    class Toggle;
    class TweenRunner;

    class DropdownOption : public managed::Object
    {
    public:
        managed::String* m_Text;
        Sprite* m_Image;
    };

    class DropdownOptionList : public managed::Object
    {
    public:
        managed::ListObject* m_Options;  // List<DropdownOption>
    };

    class DropdownListItem : public MonoBehaviour
    {
    public:
        Text* m_Text;
        ImageGraphic* m_Image;
        RectTransform* m_RectTransform;
        Toggle* m_Toggle;
    };

    class Dropdown : public Selectable
    {
    public:
        RectTransform* m_Template;
        Text* m_CaptionText;
        ImageGraphic* m_CaptionImage;
        Text* m_ItemText;
        ImageGraphic* m_ItemImage;
        int32_t m_Value;
        DropdownOptionList* m_Options;
        Events::VeltoEvent1* m_OnValueChanged;  // a DropdownValueEvent (VeltoEvent<int>)
        GameObject* m_Dropdown;                 // the open list
        GameObject* m_Blocker;
        managed::ListObject* m_Items;           // List<DropdownListItem>
        TweenRunner* m_AlphaTweenRunner;        // TweenRunner<FloatTween>
        bool validTemplate;
    };

    // The fixed texts: the list's and the blocker's names, the rows' name format and separator, and
    // the errors of the template's set-up, in the order the checks run.
    inline constexpr const char* kDropdownListName = "Dropdown List";
    inline constexpr const char* kDropdownBlockerName = "Blocker";
    inline constexpr const char* kDropdownItemPrefix = "Item ";
    inline constexpr const char* kDropdownItemSeparator = ": ";
    inline constexpr const char* kDropdownNoTemplate = "The dropdown has no template: assign the rect transform of its list's template.";
    inline constexpr const char* kDropdownNoRowToggle =
        "The dropdown's template is not usable: a child object below the template must carry the toggle of a row.";
    inline constexpr const char* kDropdownRowParentNotRect = "The dropdown's template is not usable: the parent of the row's toggle must be a rect transform.";
    inline constexpr const char* kDropdownTextOutsideRow = "The dropdown's template is not usable: the item text must be the row's object or lie below it.";
    inline constexpr const char* kDropdownImageOutsideRow = "The dropdown's template is not usable: the item image must be the row's object or lie below it.";
    // The list's canvas sorts here; the blocker one below.
    inline constexpr int32_t kDropdownListSortingOrder = 30000;
    inline constexpr float kDropdownFadeDuration = 0.15f;

    managed::Class* DropdownClass();
    managed::Class* DropdownOptionClass();
    managed::Class* DropdownListItemClass();

    DropdownOption* DropdownOption_New(managed::String* text, Sprite* image);

    void Dropdown_ctor(Dropdown* self);
    RectTransform* Dropdown_get_template(Dropdown* self);
    void Dropdown_set_template(Dropdown* self, RectTransform* value);
    Text* Dropdown_get_captionText(Dropdown* self);
    void Dropdown_set_captionText(Dropdown* self, Text* value);
    ImageGraphic* Dropdown_get_captionImage(Dropdown* self);
    void Dropdown_set_captionImage(Dropdown* self, ImageGraphic* value);
    Text* Dropdown_get_itemText(Dropdown* self);
    void Dropdown_set_itemText(Dropdown* self, Text* value);
    ImageGraphic* Dropdown_get_itemImage(Dropdown* self);
    void Dropdown_set_itemImage(Dropdown* self, ImageGraphic* value);
    int32_t Dropdown_get_value(Dropdown* self);
    void Dropdown_set_value(Dropdown* self, int32_t value);
    managed::ListObject* Dropdown_get_options(Dropdown* self);  // the list itself
    void Dropdown_set_options(Dropdown* self, managed::ListObject* value);
    Events::VeltoEvent1* Dropdown_get_onValueChanged(Dropdown* self);
    void Dropdown_AddOptions(Dropdown* self, managed::ListObject* options);  // List<DropdownOption>
    void Dropdown_ClearOptions(Dropdown* self);
    void Dropdown_RefreshShownValue(Dropdown* self);
    void Dropdown_Show(Dropdown* self);
    void Dropdown_Hide(Dropdown* self);
    void Dropdown_OnSelectItem(Dropdown* self, Toggle* toggle);

    // The object's component of the class; when none is alive, a new one added to the object.
    Component* Dropdown_GetOrAddComponent(GameObject* go, managed::Class* componentClass);
    template <class T>
    T* Dropdown_GetOrAddComponent(GameObject* go)
    {
        return static_cast<T*>(Dropdown_GetOrAddComponent(go, managed::ClassOf<T>()));
    }
}

// Declares the dropdown's classes once the selectable, the toggle and the button are declared, then
// their members.
void DeclareUIDropdownClasses(managed::Image* image);
void DeclareUIDropdownMembers(managed::Image* image);
