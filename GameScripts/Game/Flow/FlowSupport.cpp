/*
 * Lets the run's flow use the HUD, the tutorial, the track manager and the screen stack without
 * checking for them first. The service record holds function pointers that may be null and may
 * return destroyed objects, so the presence checks test the pointer and then pass its result
 * through Live. The HUD helpers build on HudPresent and turn whatever is missing into null or no
 * action. The text helpers convert between C++ and managed strings.
 */
#include "GameScripts/Game/Flow/FlowSupport.h"

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/UI/Image.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace GameFlow
{
    namespace ve = VeltoEngine;

    managed::String* Text(const char* text) { return managed::StringNew(text); }
    managed::String* Text(const std::string& text) { return managed::StringNewLength(text.data(), text.size()); }

    // The UTF-8 buffer belongs to the caller, so its text is copied before the buffer is freed.
    std::string ToStd(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        std::string result(utf8);
        managed::FreeText(utf8);
        return result;
    }

    // Null equals only null. The check comes before the conversion because ToStd gives "" for
    // null, which would make null and an empty string the same.
    bool SameText(managed::String* a, managed::String* b)
    {
        if (a == nullptr || b == nullptr)
            return a == b;
        return ToStd(a) == ToStd(b);
    }

    // A destroyed object can still have a non-null pointer, so comparing with nullptr is not
    // enough.
    bool Live(ve::Object* object) { return ve::Object_op_Implicit(object); }

    void SetActive(ve::GameObject* object, bool active)
    {
        if (Live(object))
            ve::GameObject_SetActive(object, active);
    }

    bool ActiveInHierarchy(ve::GameObject* object) { return Live(object) && ve::GameObject_get_activeInHierarchy(object); }

    ve::GameObject* ObjectOf(ve::Component* component) { return Live(component) ? ve::Component_get_gameObject(component) : nullptr; }

    bool HudPresent()
    {
        const GameServices& services = Services();
        return services.getGameHud != nullptr && Live(services.getGameHud());
    }

    // The result is not tested for liveness here; SetActive does that for its callers.
    ve::GameObject* HudToggledObject(int32_t index)
    {
        const GameServices& services = Services();
        if (!HudPresent() || services.getGameHudToggledObject == nullptr)
            return nullptr;
        return services.getGameHudToggledObject(index);
    }

    ve::Component* HudPicture(int32_t index)
    {
        const GameServices& services = Services();
        if (!HudPresent() || services.getGameHudPictures == nullptr)
            return nullptr;
        managed::Array* pictures = services.getGameHudPictures();
        // With three pictures, index 2 passes and index 3 gives null. The index must not be
        // negative.
        if (pictures == nullptr || int32_t(pictures->Length()) <= index)
            return nullptr;
        return static_cast<ve::Component*>(pictures->Elements<managed::Object*>()[index]);
    }

    ve::GameObject* HudFirstSlotParent()
    {
        const GameServices& services = Services();
        if (!HudPresent() || services.getGameHudItemButtons == nullptr)
            return nullptr;
        managed::Array* slots = services.getGameHudItemButtons();
        if (slots == nullptr || slots->Length() == 0)
            return nullptr;
        auto* first = static_cast<ve::Component*>(slots->Elements<managed::Object*>()[0]);
        if (!Live(first))
            return nullptr;
        // A slot at the top of the hierarchy has no parent, which the test below turns into null.
        ve::Transform* parent = ve::Transform_get_parent(ve::Component_get_transform(first));
        return Live(parent) ? ve::Component_get_gameObject(parent) : nullptr;
    }

    // The picture is held as a plain component, so its class is checked before the cast to an
    // image.
    void ClearHudItemPicture()
    {
        ve::Component* picture = HudPicture(0);
        if (Live(picture) && managed::ObjectIsInstanceOf(picture, ve::UI::ImageClass()))
            ve::UI::Image_set_sprite(static_cast<ve::UI::ImageGraphic*>(picture), nullptr);
    }

    void HidePanelParent()
    {
        if (HudPresent() && Services().gameHudHidePanelParent != nullptr)
            Services().gameHudHidePanelParent();
    }

    bool TutorialRunning()
    {
        const GameServices& services = Services();
        if (services.findTutorialDirector == nullptr || !Live(services.findTutorialDirector()))
            return false;
        // A live tutorial counts as running when the service cannot tell whether it has finished.
        return services.getTutorialDirectorFinished == nullptr || !services.getTutorialDirectorFinished();
    }

    bool TrackManagerPresent()
    {
        const GameServices& services = Services();
        return services.getTrackManager != nullptr && Live(services.getTrackManager());
    }

    bool ScreenStackPresent()
    {
        const GameServices& services = Services();
        return services.getUIScreenStack != nullptr && Live(services.getUIScreenStack());
    }

    void ApplyCameraProfile(ve::MonoBehaviour* control, const char* profile)
    {
        if (Live(control) && Services().cameraFxControlApplyProfile != nullptr)
            Services().cameraFxControlApplyProfile(control, Text(profile));
    }
}
