#include "ManagedApi/UI/UIToolkit.h"

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/IMGUIModule/IMGUIModule.h"
#include "ManagedApi/UI/CanvasScaler.h"
#include "ManagedApi/UI/CanvasUpdateRegistry.h"
#include "ManagedApi/UI/ColorBlock.h"
#include "ManagedApi/UI/DefaultControls.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/ExecuteEvents.h"
#include "ManagedApi/UI/FontData.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/GraphicRaycaster.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/InputField.h"
#include "ManagedApi/UI/InputModules.h"
#include "ManagedApi/UI/LayoutElement.h"
#include "ManagedApi/UI/LayoutFitters.h"
#include "ManagedApi/UI/LayoutGroups.h"
#include "ManagedApi/UI/LayoutRebuilder.h"
#include "ManagedApi/UI/Mask.h"
#include "ManagedApi/UI/MaskableGraphic.h"
#include "ManagedApi/UI/MeshEffects.h"
#include "ManagedApi/UI/RawImage.h"
#include "ManagedApi/UI/RaycastMethodCache.h"
#include "ManagedApi/UI/RectMask2D.h"
#include "ManagedApi/UI/SetPropertyUtility.h"
#include "ManagedApi/UI/Slider.h"
#include "ManagedApi/UI/Dropdown.h"
#include "ManagedApi/UI/Navigation.h"
#include "ManagedApi/UI/Selectable.h"
#include "ManagedApi/UI/Button.h"
#include "ManagedApi/UI/Toggle.h"
#include "ManagedApi/UI/ToggleGroup.h"
#include "ManagedApi/UI/Scrollbar.h"
#include "ManagedApi/UI/ScrollRect.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/UI/UICollections.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "ManagedApi/UI/UITweens.h"
#include "ManagedApi/UI/VertexHelper.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UIModule/UIModule.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    void DeclareUIToolkit(managed::Image* image)
    {
        DeclareUICollections(image);
        DeclareUIColorBlock(image);
        DeclareUITweens(image);
        DeclareUISetPropertyUtility(image);
        DeclareUIRaycastMethodCache(image);
        DeclareUIVertexHelper(image);
        DeclareUICanvasUpdateRegistry(image);
        // Layout: the contracts, the rebuilder and the utility.
        DeclareUILayoutRebuilder(image);
        // The event machinery: every class first, then the members (they refer to each other).
        DeclareUIBehaviourClasses(image);
        DeclareUIExecuteEventsClasses(image);
        DeclareUIEventSystemClasses(image);
        DeclareUIInputModuleClasses(image);
        DeclareUIBehaviourMembers(image);
        DeclareUIExecuteEventsMembers(image);
        DeclareUIEventSystemMembers(image);
        DeclareUIInputModuleMembers(image);
        // The graphics, masks and clipping: every class first, then the members.
        DeclareUIGraphicClasses(image);
        DeclareUIMaskableGraphicClasses(image);
        DeclareUIMaskClasses(image);
        DeclareUIRectMask2DClasses(image);
        DeclareUIGraphicRaycasterClasses(image);
        DeclareUIGraphicMembers(image);
        DeclareUIMaskableGraphicMembers(image);
        DeclareUIMaskMembers(image);
        DeclareUIRectMask2DMembers(image);
        DeclareUIGraphicRaycasterMembers(image);
        // The mesh effects, on the graphic.
        DeclareUIMeshEffects(image);
        // Images and raw images, on the maskable graphic.
        DeclareUIImageClasses(image);
        DeclareUIRawImageClasses(image);
        DeclareUIImageMembers(image);
        DeclareUIRawImageMembers(image);
        // Text and its font data, on the maskable graphic.
        DeclareUIFontDataClasses(image);
        DeclareUITextClasses(image);
        DeclareUIFontDataMembers(image);
        DeclareUITextMembers(image);
        // The layout components: elements, groups, fitters, and the canvas scaler.
        DeclareUILayoutElement(image);
        DeclareUILayoutGroups(image);
        DeclareUILayoutFitters(image);
        DeclareUICanvasScaler(image);
        // The controls: every class first, then the members.
        DeclareUISelectableClasses(image);
        DeclareUINavigation(image);
        DeclareUIButtonClasses(image);
        DeclareUIToggleClasses(image);
        DeclareUIToggleGroupClasses(image);
        DeclareUISelectableMembers(image);
        DeclareUIButtonMembers(image);
        DeclareUIToggleMembers(image);
        DeclareUIToggleGroupMembers(image);
        // The scroll bar (a selectable) and the scroll view that binds two of them.
        DeclareUIScrollbarClasses(image);
        DeclareUIScrollRectClasses(image);
        DeclareUIScrollbarMembers(image);
        DeclareUIScrollRectMembers(image);
        // The slider, on the selectable.
        DeclareUISliderClasses(image);
        DeclareUISliderMembers(image);
        // The dropdown, on the selectable, the toggle and the button.
        DeclareUIDropdownClasses(image);
        DeclareUIDropdownMembers(image);
        // The input field, on the selectable.
        DeclareUIInputFieldClasses(image);
        DeclareUIInputFieldMembers(image);
        // The factory of ready-made controls, on every control.
        DeclareUIControlFactory(image);
    }

    bool g_Registered = false;
}

void RegisterUIToolkitImage()
{
    if (g_Registered)
        return;
    g_Registered = true;
    RegisterCoreModuleImage();
    // The canvas and text modules' classes (canvas renderer, UIVertex) come before the toolkit's.
    RegisterTextRenderingModuleImage();
    RegisterUIModuleImage();
    // The GUI events and clipboard the input field reads.
    RegisterIMGUIModuleImage();
    managed::RegisterImageContents(kUIToolkitImageName, &DeclareUIToolkit);
}
