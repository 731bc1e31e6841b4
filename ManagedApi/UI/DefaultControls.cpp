#include "ManagedApi/UI/DefaultControls.h"

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UI/ColorBlock.h"
#include "ManagedApi/UI/Dropdown.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/InputField.h"
#include "ManagedApi/UI/Mask.h"
#include "ManagedApi/UI/RawImage.h"
#include "ManagedApi/UI/ScrollRect.h"
#include "ManagedApi/UI/Scrollbar.h"
#include "ManagedApi/UI/Selectable.h"
#include "ManagedApi/UI/Slider.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/UI/Toggle.h"
#include "ManagedApi/UI/Button.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        const Vector2 kTallControlSize{160, 30};
        const Vector2 kShortControlSize{160, 20};
        const Vector2 kImageSize{100, 100};
        const Color kSelectableColour{1, 1, 1, 1};
        const Color kPanelColour{1, 1, 1, 0.392f};
        const Color kTextColour{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};

        RectTransform* RectOf(GameObject* go) { return GameObject_GetComponent<RectTransform>(go); }

        GameObject* CreateRoot(const char* name, Vector2 size)
        {
            GameObject* go = GameObject_New(managed::StringNew(name));
            (void)GameObject_AddComponent(go, TypeOf<RectTransform>());
            RectTransform_set_sizeDelta(RectOf(go), size);
            return go;
        }
        GameObject* CreateChild(const char* name, GameObject* parent)
        {
            GameObject* go = GameObject_New(managed::StringNew(name));
            (void)GameObject_AddComponent(go, TypeOf<RectTransform>());
            ControlFactory_AttachToParent(go, parent);
            return go;
        }
        void SetLayerDeep(GameObject* go, int32_t layer)
        {
            GameObject_set_layer(go, layer);
            Transform* transform = GameObject_get_transform(go);
            for (int32_t i = 0; i < Transform_get_childCount(transform); ++i)
                SetLayerDeep(Component_get_gameObject(Transform_GetChild(transform, i)), layer);
        }
        template <class T>
        T* Add(GameObject* go, managed::Class* klass)
        {
            return static_cast<T*>(GameObject_AddComponent(go, managed::ClassGetSystemType(klass)));
        }
        // A graphic draws through a canvas renderer on its object, added first when missing.
        template <class T>
        T* AddGraphic(GameObject* go, managed::Class* klass)
        {
            if (!Alive(GameObject_GetComponent<CanvasRenderer>(go)))
                (void)GameObject_AddComponent(go, TypeOf<CanvasRenderer>());
            return Add<T>(go, klass);
        }
        void SetRect(GameObject* go, Vector2 anchorMin, Vector2 anchorMax, Vector2 sizeDelta)
        {
            RectTransform* rect = RectOf(go);
            RectTransform_set_anchorMin(rect, anchorMin);
            RectTransform_set_anchorMax(rect, anchorMax);
            RectTransform_set_sizeDelta(rect, sizeDelta);
        }
        void SetOffsets(GameObject* go, Vector2 offsetMin, Vector2 offsetMax)
        {
            RectTransform_set_offsetMin(RectOf(go), offsetMin);
            RectTransform_set_offsetMax(RectOf(go), offsetMax);
        }
        ImageGraphic* AddImage(GameObject* go, Sprite* sprite, bool sliced, const Color* colour)
        {
            auto* image = AddGraphic<ImageGraphic>(go, ImageClass());
            Image_set_sprite(image, sprite);
            if (sliced)
                Image_set_type(image, ImageType::Sliced);
            if (colour != nullptr)
                Graphic_set_color(image, *colour);
            return image;
        }
        Text* AddText(GameObject* go, const char* content)
        {
            auto* text = AddGraphic<Text>(go, TextClass());
            Text_set_text(text, managed::StringNew(content));
            Graphic_set_color(text, kTextColour);
            Text_AssignDefaultFont(text);
            return text;
        }
        Scrollbar* ScrollbarOf(GameObject* go) { return static_cast<Scrollbar*>(GameObject_GetComponent(go, managed::ClassGetSystemType(ScrollbarClass()))); }
    }

    void ControlFactory_AttachToParent(GameObject* child, GameObject* parent)
    {
        if (!Alive(child) || !Alive(parent))
            return;
        Transform_SetParent(GameObject_get_transform(child), GameObject_get_transform(parent), false);
        SetLayerDeep(child, GameObject_get_layer(parent));
    }

    void ControlFactory_ApplyTransitionColours(Selectable* selectable)
    {
        ColorBlock colours = Selectable_get_colors(selectable);
        colours.m_HighlightedColor = Color{0.882f, 0.882f, 0.882f, 1.0f};
        colours.m_PressedColor = Color{0.698f, 0.698f, 0.698f, 1.0f};
        colours.m_DisabledColor = Color{0.521f, 0.521f, 0.521f, 1.0f};
        Selectable_set_colors(selectable, colours);
    }

    GameObject* ControlFactory_CreatePanel(ControlResources resources)
    {
        GameObject* root = CreateRoot(kFactoryPanelName, kTallControlSize);
        SetRect(root, Vector2{0, 0}, Vector2{1, 1}, Vector2{0, 0});
        RectTransform_set_anchoredPosition(RectOf(root), Vector2{0, 0});
        (void)AddImage(root, resources.background, true, &kPanelColour);
        return root;
    }

    GameObject* ControlFactory_CreateButton(ControlResources resources)
    {
        GameObject* root = CreateRoot(kFactoryButtonName, kTallControlSize);
        GameObject* label = GameObject_New(managed::StringNew(kFactoryTextName));
        (void)GameObject_AddComponent(label, TypeOf<RectTransform>());
        ControlFactory_AttachToParent(label, root);
        ImageGraphic* image = AddImage(root, resources.standard, true, &kSelectableColour);
        auto* button = Add<Button>(root, ButtonClass());
        Selectable_set_targetGraphic(button, image);
        ControlFactory_ApplyTransitionColours(button);
        Text* text = AddText(label, kFactoryButtonName);
        Text_set_alignment(text, TextAnchor::MiddleCenter);
        SetRect(label, Vector2{0, 0}, Vector2{1, 1}, Vector2{0, 0});
        return root;
    }

    GameObject* ControlFactory_CreateText(ControlResources)
    {
        GameObject* root = CreateRoot(kFactoryTextName, kTallControlSize);
        (void)AddText(root, kFactorySampleText);
        return root;
    }

    GameObject* ControlFactory_CreateImage(ControlResources)
    {
        GameObject* root = CreateRoot(kFactoryImageName, kImageSize);
        (void)AddGraphic<ImageGraphic>(root, ImageClass());
        return root;
    }

    GameObject* ControlFactory_CreateRawImage(ControlResources)
    {
        GameObject* root = CreateRoot(kFactoryRawImageName, kImageSize);
        (void)AddGraphic<Graphic>(root, RawImageClass());
        return root;
    }

    namespace
    {
        // A scroll bar from the factory under the name, bottom to top along the parent's right edge
        // at its own width.
        Scrollbar* AddVerticalScrollbar(ControlResources resources, const char* name, GameObject* parent)
        {
            GameObject* bar = ControlFactory_CreateScrollbar(resources);
            Object_set_name(bar, managed::StringNew(name));
            ControlFactory_AttachToParent(bar, parent);
            Scrollbar* scrollbar = ScrollbarOf(bar);
            Scrollbar_SetDirection(scrollbar, ScrollbarDirection::BottomToTop, true);
            RectTransform* rect = RectOf(bar);
            RectTransform_set_anchorMin(rect, Vector2{1, 0});
            RectTransform_set_anchorMax(rect, Vector2{1, 1});
            RectTransform_set_pivot(rect, Vector2{1, 1});
            RectTransform_set_sizeDelta(rect, Vector2{RectTransform_get_sizeDelta(rect).x, 0});
            return scrollbar;
        }
    }

    GameObject* ControlFactory_CreateSlider(ControlResources resources)
    {
        GameObject* root = CreateRoot(kFactorySliderName, kShortControlSize);
        GameObject* background = CreateChild("Background", root);
        GameObject* fillArea = CreateChild("Fill Area", root);
        GameObject* fill = CreateChild("Fill", fillArea);
        GameObject* handleArea = CreateChild("Handle Slide Area", root);
        GameObject* handle = CreateChild("Handle", handleArea);
        (void)AddImage(background, resources.background, true, &kSelectableColour);
        SetRect(background, Vector2{0, 0.25f}, Vector2{1, 0.75f}, Vector2{0, 0});
        SetRect(fillArea, Vector2{0, 0.25f}, Vector2{1, 0.75f}, Vector2{-20, 0});
        RectTransform_set_anchoredPosition(RectOf(fillArea), Vector2{-5, 0});
        (void)AddImage(fill, resources.standard, true, &kSelectableColour);
        RectTransform_set_sizeDelta(RectOf(fill), Vector2{10, 0});
        SetRect(handleArea, Vector2{0, 0}, Vector2{1, 1}, Vector2{-20, 0});
        ImageGraphic* handleImage = AddImage(handle, resources.knob, false, &kSelectableColour);
        RectTransform_set_sizeDelta(RectOf(handle), Vector2{20, 0});
        auto* slider = Add<Slider>(root, SliderClass());
        Slider_set_fillRect(slider, RectOf(fill));
        Slider_set_handleRect(slider, RectOf(handle));
        Selectable_set_targetGraphic(slider, handleImage);
        Slider_set_direction(slider, SliderDirection::LeftToRight);
        ControlFactory_ApplyTransitionColours(slider);
        return root;
    }

    GameObject* ControlFactory_CreateScrollbar(ControlResources resources)
    {
        GameObject* root = CreateRoot(kFactoryScrollbarName, kShortControlSize);
        GameObject* area = CreateChild("Sliding Area", root);
        GameObject* handle = CreateChild("Handle", area);
        (void)AddImage(root, resources.background, true, &kSelectableColour);
        ImageGraphic* handleImage = AddImage(handle, resources.standard, true, &kSelectableColour);
        RectTransform_set_sizeDelta(RectOf(handle), Vector2{20, 20});
        SetRect(area, Vector2{0, 0}, Vector2{1, 1}, Vector2{-20, -20});
        auto* bar = Add<Scrollbar>(root, ScrollbarClass());
        Scrollbar_set_handleRect(bar, RectOf(handle));
        Selectable_set_targetGraphic(bar, handleImage);
        ControlFactory_ApplyTransitionColours(bar);
        return root;
    }

    GameObject* ControlFactory_CreateToggle(ControlResources resources)
    {
        GameObject* root = CreateRoot(kFactoryToggleName, kShortControlSize);
        auto* toggle = Add<Toggle>(root, ToggleClass());
        Toggle_set_isOn(toggle, true);
        GameObject* background = CreateChild("Background", root);
        GameObject* checkmark = CreateChild("Checkmark", background);
        GameObject* label = CreateChild("Label", root);
        ImageGraphic* backgroundImage = AddImage(background, resources.standard, true, &kSelectableColour);
        SetRect(background, Vector2{0, 1}, Vector2{0, 1}, Vector2{20, 20});
        RectTransform_set_anchoredPosition(RectOf(background), Vector2{10, -10});
        ImageGraphic* checkImage = AddImage(checkmark, resources.checkmark, false, nullptr);
        SetRect(checkmark, Vector2{0.5f, 0.5f}, Vector2{0.5f, 0.5f}, Vector2{20, 20});
        RectTransform_set_anchoredPosition(RectOf(checkmark), Vector2{0, 0});
        (void)AddText(label, kFactoryToggleName);
        SetRect(label, Vector2{0, 0}, Vector2{1, 1}, Vector2{0, 0});
        SetOffsets(label, Vector2{23, 1}, Vector2{-5, -2});
        toggle->graphic = checkImage;
        Selectable_set_targetGraphic(toggle, backgroundImage);
        ControlFactory_ApplyTransitionColours(toggle);
        return root;
    }

    GameObject* ControlFactory_CreateInputField(ControlResources resources)
    {
        GameObject* root = CreateRoot(kFactoryInputFieldName, kTallControlSize);
        GameObject* placeholder = CreateChild("Placeholder", root);
        GameObject* textObject = CreateChild("Text", root);
        (void)AddImage(root, resources.inputFieldBackground, true, &kSelectableColour);
        auto* field = Add<InputField>(root, InputFieldClass());
        ControlFactory_ApplyTransitionColours(field);
        Text* text = AddText(textObject, "");
        Text_set_supportRichText(text, false);
        auto* prompt = AddGraphic<Text>(placeholder, TextClass());
        Text_set_text(prompt, managed::StringNew(kFactoryPlaceholderText));
        Text_set_fontStyle(prompt, FontStyle::Italic);
        Color faded = Graphic_get_color(text);
        faded.a *= 0.5f;
        Graphic_set_color(prompt, faded);
        for (GameObject* child : {textObject, placeholder})
        {
            SetRect(child, Vector2{0, 0}, Vector2{1, 1}, Vector2{0, 0});
            SetOffsets(child, Vector2{10, 6}, Vector2{-10, -7});
        }
        InputField_set_textComponent(field, text);
        InputField_set_placeholder(field, prompt);
        return root;
    }

    GameObject* ControlFactory_CreateDropdown(ControlResources resources)
    {
        GameObject* root = CreateRoot(kFactoryDropdownName, kTallControlSize);
        GameObject* label = CreateChild("Label", root);
        GameObject* arrow = CreateChild("Arrow", root);
        GameObject* templateObject = CreateChild("Template", root);
        GameObject* viewport = CreateChild("Viewport", templateObject);
        GameObject* content = CreateChild("Content", viewport);
        GameObject* item = CreateChild("Item", content);
        GameObject* itemBackground = CreateChild("Item Background", item);
        GameObject* itemCheckmark = CreateChild("Item Checkmark", item);
        GameObject* itemLabel = CreateChild("Item Label", item);

        Scrollbar* scrollbar = AddVerticalScrollbar(resources, kFactoryScrollbarName, templateObject);

        // The row: a toggle over its background, check mark and label.
        Text* itemText = AddText(itemLabel, "");
        Text_set_alignment(itemText, TextAnchor::MiddleLeft);
        const Color rowColour{245.0f / 255.0f, 245.0f / 255.0f, 245.0f / 255.0f, 1.0f};
        ImageGraphic* rowImage = AddImage(itemBackground, nullptr, false, &rowColour);
        ImageGraphic* checkImage = AddImage(itemCheckmark, resources.checkmark, false, nullptr);
        auto* row = Add<Toggle>(item, ToggleClass());
        Selectable_set_targetGraphic(row, rowImage);
        row->graphic = checkImage;
        Toggle_set_isOn(row, true);

        // The template: a clamped vertical scroll rect over the masked viewport.
        (void)AddImage(templateObject, resources.standard, true, nullptr);
        auto* scroll = Add<ScrollRect>(templateObject, ScrollRectClass());
        ScrollRect_set_content(scroll, RectOf(content));
        ScrollRect_set_viewport(scroll, RectOf(viewport));
        scroll->m_Horizontal = false;
        scroll->m_MovementType = ScrollRectMovementType::Clamped;
        ScrollRect_set_verticalScrollbar(scroll, scrollbar);
        ScrollRect_set_verticalScrollbarVisibility(scroll, ScrollbarVisibility::AutoHideAndExpandViewport);
        ScrollRect_set_verticalScrollbarSpacing(scroll, -3);
        auto* mask = Add<Mask>(viewport, MaskClass());
        Mask_set_showMaskGraphic(mask, false);
        (void)AddImage(viewport, resources.mask, true, nullptr);

        // The caption, the arrow and the root's own image.
        Text* caption = AddText(label, "");
        Text_set_alignment(caption, TextAnchor::MiddleLeft);
        (void)AddImage(arrow, resources.dropdownArrow, false, nullptr);
        ImageGraphic* rootImage = AddImage(root, resources.standard, true, &kSelectableColour);

        auto* dropdown = Add<Dropdown>(root, DropdownClass());
        Selectable_set_targetGraphic(dropdown, rootImage);
        ControlFactory_ApplyTransitionColours(dropdown);
        Dropdown_set_template(dropdown, RectOf(templateObject));
        Dropdown_set_captionText(dropdown, caption);
        Dropdown_set_itemText(dropdown, itemText);
        Text_set_text(itemText, managed::StringNew(kFactoryDropdownOptions[0]));
        for (const char* option : kFactoryDropdownOptions)
        {
            DropdownOption* added = DropdownOption_New(managed::StringNew(option), nullptr);
            managed::ListAddRaw(Dropdown_get_options(dropdown), &added);
        }
        Dropdown_RefreshShownValue(dropdown);

        SetRect(label, Vector2{0, 0}, Vector2{1, 1}, Vector2{0, 0});
        SetOffsets(label, Vector2{10, 6}, Vector2{-25, -7});
        SetRect(arrow, Vector2{1, 0.5f}, Vector2{1, 0.5f}, Vector2{20, 20});
        RectTransform_set_anchoredPosition(RectOf(arrow), Vector2{-15, 0});
        SetRect(templateObject, Vector2{0, 0}, Vector2{1, 0}, Vector2{0, 150});
        RectTransform_set_pivot(RectOf(templateObject), Vector2{0.5f, 1});
        RectTransform_set_anchoredPosition(RectOf(templateObject), Vector2{0, 2});
        SetRect(viewport, Vector2{0, 0}, Vector2{1, 1}, Vector2{-18, 0});
        RectTransform_set_pivot(RectOf(viewport), Vector2{0, 1});
        SetRect(content, Vector2{0, 1}, Vector2{1, 1}, Vector2{0, 28});
        RectTransform_set_pivot(RectOf(content), Vector2{0.5f, 1});
        RectTransform_set_anchoredPosition(RectOf(content), Vector2{0, 0});
        SetRect(item, Vector2{0, 0.5f}, Vector2{1, 0.5f}, Vector2{0, 20});
        SetRect(itemBackground, Vector2{0, 0}, Vector2{1, 1}, Vector2{0, 0});
        SetRect(itemCheckmark, Vector2{0, 0.5f}, Vector2{0, 0.5f}, Vector2{20, 20});
        RectTransform_set_anchoredPosition(RectOf(itemCheckmark), Vector2{10, 0});
        SetRect(itemLabel, Vector2{0, 0}, Vector2{1, 1}, Vector2{0, 0});
        SetOffsets(itemLabel, Vector2{20, 1}, Vector2{-10, -2});

        GameObject_SetActive(templateObject, false);
        return root;
    }

    GameObject* ControlFactory_CreateScrollView(ControlResources resources)
    {
        GameObject* root = CreateRoot(kFactoryScrollViewName, Vector2{200, 200});
        GameObject* viewport = CreateChild("Viewport", root);
        GameObject* content = CreateChild("Content", viewport);
        GameObject* horizontal = ControlFactory_CreateScrollbar(resources);
        Object_set_name(horizontal, managed::StringNew(kFactoryHorizontalScrollbarName));
        ControlFactory_AttachToParent(horizontal, root);
        Scrollbar* horizontalBar = ScrollbarOf(horizontal);
        RectTransform* horizontalRect = RectOf(horizontal);
        RectTransform_set_anchorMin(horizontalRect, Vector2{0, 0});
        RectTransform_set_anchorMax(horizontalRect, Vector2{1, 0});
        RectTransform_set_pivot(horizontalRect, Vector2{0, 0});
        RectTransform_set_sizeDelta(horizontalRect, Vector2{0, RectTransform_get_sizeDelta(horizontalRect).y});
        Scrollbar* verticalBar = AddVerticalScrollbar(resources, kFactoryVerticalScrollbarName, root);
        SetRect(viewport, Vector2{0, 0}, Vector2{1, 1}, Vector2{0, 0});
        RectTransform_set_pivot(RectOf(viewport), Vector2{0, 1});
        SetRect(content, Vector2{0, 1}, Vector2{1, 1}, Vector2{0, 300});
        RectTransform_set_pivot(RectOf(content), Vector2{0, 1});
        auto* scroll = Add<ScrollRect>(root, ScrollRectClass());
        ScrollRect_set_content(scroll, RectOf(content));
        ScrollRect_set_viewport(scroll, RectOf(viewport));
        ScrollRect_set_horizontalScrollbar(scroll, horizontalBar);
        ScrollRect_set_verticalScrollbar(scroll, verticalBar);
        ScrollRect_set_horizontalScrollbarVisibility(scroll, ScrollbarVisibility(2));
        ScrollRect_set_verticalScrollbarVisibility(scroll, ScrollbarVisibility(2));
        ScrollRect_set_horizontalScrollbarSpacing(scroll, -3);
        ScrollRect_set_verticalScrollbarSpacing(scroll, -3);
        (void)AddImage(root, resources.background, true, &kPanelColour);
        auto* mask = Add<Mask>(viewport, MaskClass());
        Mask_set_showMaskGraphic(mask, false);
        (void)AddImage(viewport, resources.mask, true, nullptr);
        return root;
    }
}

void DeclareUIControlFactory(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    auto factory = DeclareDerivedClass(image, ns, "ControlFactory", GetCoreClass("System", "Object"), kClassPublic | kClassSealed);
    auto resources = DeclareValueType<ControlResources>(image, ns, "Resources", kClassNestedPublic | kClassSealed, factory.Get());
    const TypeRef sprite{ClassOf<Sprite>()};
    resources.FieldOf("standard", &ControlResources::standard, sprite);
    resources.FieldOf("background", &ControlResources::background, sprite);
    resources.FieldOf("inputFieldBackground", &ControlResources::inputFieldBackground, sprite);
    resources.FieldOf("knob", &ControlResources::knob, sprite);
    resources.FieldOf("checkmark", &ControlResources::checkmark, sprite);
    resources.FieldOf("dropdownArrow", &ControlResources::dropdownArrow, sprite);
    resources.FieldOf("mask", &ControlResources::mask, sprite);
    factory.Method<&ControlFactory_CreatePanel>("CreatePanel");
    factory.Method<&ControlFactory_CreateButton>("CreateButton");
    factory.Method<&ControlFactory_CreateText>("CreateText");
    factory.Method<&ControlFactory_CreateImage>("CreateImage");
    factory.Method<&ControlFactory_CreateRawImage>("CreateRawImage");
    factory.Method<&ControlFactory_CreateSlider>("CreateSlider");
    factory.Method<&ControlFactory_CreateScrollbar>("CreateScrollbar");
    factory.Method<&ControlFactory_CreateToggle>("CreateToggle");
    factory.Method<&ControlFactory_CreateInputField>("CreateInputField");
    factory.Method<&ControlFactory_CreateDropdown>("CreateDropdown");
    factory.Method<&ControlFactory_CreateScrollView>("CreateScrollView");
    factory.Method<&ControlFactory_AttachToParent>("AttachToParent", kMethodPrivate);
    factory.Method<&ControlFactory_ApplyTransitionColours>("ApplyTransitionColours", kMethodPrivate).Param(0, SelectableClass());
}
