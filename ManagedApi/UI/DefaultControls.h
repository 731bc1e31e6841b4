#pragma once
// VeltoEngine.UI.ControlFactory in "VeltoEngine.UI.dll": a static class that builds ready-made
// controls at run time: the game objects, rect transforms and components of a panel, button, text,
// image, raw image, slider, scroll bar, toggle, input field, dropdown or scroll view, with their sizes,
// anchors, sprites (from the Resources record), colours and defaults. Each returns the new root,
// without a parent; attaching a child to a parent gives it and all its descendants the parent's
// layer. Selectables get the factory's transition greys (highlighted 0.882, pressed 0.698, disabled
// 0.521) over the default colour block.
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class GameObject;
    class Sprite;
}

namespace VeltoEngine::UI
{
    class Selectable;

    // ControlFactory/Resources: the sprites the factory assigns.
    struct ControlResources
    {
        Sprite* standard;
        Sprite* background;
        Sprite* inputFieldBackground;
        Sprite* knob;
        Sprite* checkmark;
        Sprite* dropdownArrow;
        Sprite* mask;
    };

    // The factory's names and texts (the README lists them).
    inline constexpr const char* kFactoryPanelName = "Panel";
    inline constexpr const char* kFactoryButtonName = "Button";
    inline constexpr const char* kFactoryTextName = "Text";
    inline constexpr const char* kFactoryImageName = "Image";
    inline constexpr const char* kFactoryRawImageName = "RawImage";
    inline constexpr const char* kFactorySliderName = "Slider";
    inline constexpr const char* kFactoryScrollbarName = "Scrollbar";
    inline constexpr const char* kFactoryToggleName = "Toggle";
    inline constexpr const char* kFactoryInputFieldName = "InputField";
    inline constexpr const char* kFactoryDropdownName = "Dropdown";
    inline constexpr const char* kFactoryScrollViewName = "Scroll View";
    inline constexpr const char* kFactorySampleText = "New Text";
    inline constexpr const char* kFactoryPlaceholderText = "Enter text...";
    inline constexpr const char* kFactoryHorizontalScrollbarName = "Scrollbar Horizontal";
    inline constexpr const char* kFactoryVerticalScrollbarName = "Scrollbar Vertical";
    inline constexpr const char* kFactoryDropdownOptions[3] = {"Option A", "Option B", "Option C"};

    GameObject* ControlFactory_CreatePanel(ControlResources resources);
    GameObject* ControlFactory_CreateButton(ControlResources resources);
    GameObject* ControlFactory_CreateText(ControlResources resources);
    GameObject* ControlFactory_CreateImage(ControlResources resources);
    GameObject* ControlFactory_CreateRawImage(ControlResources resources);
    GameObject* ControlFactory_CreateSlider(ControlResources resources);
    GameObject* ControlFactory_CreateScrollbar(ControlResources resources);
    GameObject* ControlFactory_CreateToggle(ControlResources resources);
    GameObject* ControlFactory_CreateInputField(ControlResources resources);
    GameObject* ControlFactory_CreateDropdown(ControlResources resources);
    GameObject* ControlFactory_CreateScrollView(ControlResources resources);
    // Nothing for a null parent; else the child goes under the parent (local placement kept) and
    // takes the parent's layer, with every descendant.
    void ControlFactory_AttachToParent(GameObject* child, GameObject* parent);
    void ControlFactory_ApplyTransitionColours(Selectable* selectable);
}

void DeclareUIControlFactory(managed::Image* image);
