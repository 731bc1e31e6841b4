/*
 * Runs the achievement banner, the pop-in of achievement badges and the look of the tab buttons. A
 * banner request comes in through the service function or AchievementPopup_Show and is presented
 * at once when nothing is showing, otherwise it is queued with its finished text. Presenting
 * starts a slide coroutine whose last step calls AchievementPopup_ShowNext, which presents the
 * oldest queued entry or clears isShowing. That flag therefore stays set across a whole chain of
 * banners, which keeps two slides from moving the panel together. The declare functions at the end
 * register the classes, fields and methods with the managed runtime.
 */
#include "GameScripts/UI/Achievements/AchievementPopup.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/UI/Achievements/AchievementScreen.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;
namespace ap = AchievementPresentation;

namespace
{
    bool PopupLive(ve::Object* object) { return ve::Object_op_Implicit(object); }

    // Builds the closed type List<PopupEntry>. The constructor and the field declaration both get
    // it here, so the object stored in queue matches the field's declared type.
    managed::Class* PopupEntryListClass()
    {
        managed::Class* element = managed::ClassOf<PopupEntry>();
        return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
    }

    void PopupSetText(ve::UI::Text* text, managed::String* value)
    {
        if (PopupLive(text))
            ve::UI::Text_set_text(text, value);
    }

    // Moves the panel vertically only: the current x is read back and kept, so a horizontal
    // placement made elsewhere survives the slide.
    void PopupSetY(AchievementPopup* self, float y)
    {
        if (!PopupLive(self->panel))
            return;
        const ve::Vector2 at = ve::RectTransform_get_anchoredPosition(self->panel);
        ve::RectTransform_set_anchoredPosition(self->panel, ve::Vector2{at.x, y});
    }

    void PopupSetPanelActive(AchievementPopup* self, bool active)
    {
        if (PopupLive(self->panel))
            ve::GameObject_SetActive(ve::Component_get_gameObject(self->panel), active);
    }

    // The banner's texts and picture, brought in, and the slide started.
    void PopupPresent(AchievementPopup* self, managed::String* title, managed::String* detail, managed::String* key)
    {
        // A missing icon source clears the sprite, so the banner can't keep the picture of the
        // previous achievement.
        if (PopupLive(self->iconImage))
            ve::UI::Image_set_sprite(self->iconImage, PopupLive(self->iconSource) ? AchievementScreen_GetIcon(self->iconSource, key) : nullptr);
        PopupSetText(self->detailText, detail);
        PopupSetText(self->titleText, title);
        // The panel was hidden by Start or by the end of the previous slide, so it has to be
        // switched on again for the movement to be seen.
        PopupSetPanelActive(self, true);
        (void)ve::MonoBehaviour_StartCoroutine(self, AchievementPopup_SlideRoutine(self));
        // Setting the flag after the start is sound because PopupSlide yields several times before
        // it reaches AchievementPopup_ShowNext, the one place that clears it.
        self->isShowing = true;
    }

    // Plays one banner from start to end: slide in, hold, slide out, hide, pause, then hand over
    // to the next entry. The single progress value t runs up for the way in and back down for the
    // way out, where 0 stands for hiddenY and 1 for shownY.
    managed::Iterator PopupSlide(AchievementPopup* self)
    {
        float t = 0.0f;
        while (t < 1.0f)
        {
            // Progress grows with frame time, so a slide lasts about 1 / kSlideRate seconds
            // whatever the frame rate. The last step can overshoot: 0.95 plus a step of 0.1 leaves
            // t at 1.05, and the way out counts down from there.
            t += ve::Time_get_deltaTime() * ap::kSlideRate;
            PopupSetY(self, ve::Mathf_Lerp(self->hiddenY, self->shownY, t));
            co_yield ve::NewWaitForEndOfFrame();
        }
        co_yield ve::NewWaitForSeconds(ap::kShownSeconds);
        while (t > 0.0f)
        {
            t -= ve::Time_get_deltaTime() * ap::kSlideRate;
            PopupSetY(self, ve::Mathf_Lerp(self->hiddenY, self->shownY, t));
            co_yield ve::NewWaitForEndOfFrame();
        }
        PopupSetPanelActive(self, false);
        // isShowing is still set during this pause, so a request made now is queued and picked up
        // by the call below.
        co_yield ve::NewWaitForSeconds(ap::kPauseSeconds);
        AchievementPopup_ShowNext(self);
    }

    // Pops a badge in at the given position. For the first kGrowShare of the time it fades in and
    // grows from kStartScale to kPeakScale, then it settles from the peak to scale 1.
    managed::Iterator BadgePopIn(AchievementBadge* self, float x, float y, float duration)
    {
        if (PopupLive(self->rect))
            ve::RectTransform_set_anchoredPosition(self->rect, ve::Vector2{x, y});
        float t = 0.0f;
        // No duration: the badge stands at its final size at once.
        const float rate = duration > 0.0f ? 1.0f / duration : 0.0f;
        while (t < 1.0f)
        {
            // With no duration t jumps straight to 1, which takes the settling branch with a share
            // of 1 and ends the loop after one pass.
            t = duration > 0.0f ? t + ve::Time_get_deltaTime() * rate : 1.0f;
            float scale;
            if (t < ap::kGrowShare)
            {
                const float share = t / ap::kGrowShare;
                if (PopupLive(self->mainGraphic))
                {
                    // The colour is read back first so that only its alpha changes.
                    ve::Color colour = ve::UI::Graphic_get_color(self->mainGraphic);
                    colour.a = ve::Mathf_Lerp(0.0f, 1.0f, share);
                    ve::UI::Graphic_set_color(self->mainGraphic, colour);
                }
                scale = ve::Mathf_Lerp(ap::kStartScale, ap::kPeakScale, share);
            }
            else
            {
                // Rescales the rest of the time to 0..1. If kGrowShare were 0.6, t = 0.8 would
                // give 0.2 / 0.4 = 0.5, halfway from the peak to full size.
                scale = ve::Mathf_Lerp(ap::kPeakScale, 1.0f, (t - ap::kGrowShare) / (1.0f - ap::kGrowShare));
            }
            ve::Transform_set_localScale(ve::Component_get_transform(self), ve::Vector3{scale, scale, scale});
            co_yield ve::NewWaitForEndOfFrame();
        }
    }

    // The entry installed in GameServices. A request is dropped silently when there is no live
    // popup, so callers need not check for one.
    void PopupServiceShow(managed::String* message, managed::String* value, managed::String* key)
    {
        AchievementPopup* popup = AchievementPopup::GetInstance();
        if (PopupLive(popup))
            AchievementPopup_Show(popup, message, value, key);
    }
}

// ---- AchievementPopup ----

void AchievementPopup_ctor(AchievementPopup* self)
{
    self->queue = static_cast<managed::ListObject*>(managed::ObjectNew(PopupEntryListClass()));
    self->hiddenY = ap::kHiddenY;
    self->shownY = ap::kShownY;
}

void AchievementPopup_Start(AchievementPopup* self)
{
    ve::RequireReceiver(self);
    PopupSetPanelActive(self, false);
}

managed::String* AchievementPopup_DetailOf(managed::String* value)
{
    return GameFlow::Text(std::string(GameNames::kPopupDetailPrefix) + GameFlow::ToStd(value) + GameNames::kPopupDetailSuffix);
}

// Shows a banner now or queues it. The detail text is built before the choice, so a queued entry
// already holds its final wording.
void AchievementPopup_Show(AchievementPopup* self, managed::String* title, managed::String* value, managed::String* key)
{
    ve::RequireReceiver(self);
    managed::String* detail = AchievementPopup_DetailOf(value);
    if (self->isShowing)
    {
        auto* entry = static_cast<PopupEntry*>(managed::ObjectNew(managed::ClassOf<PopupEntry>()));
        entry->title = title;
        entry->detail = detail;
        entry->key = key;
        managed::ListOf<PopupEntry*>(self->queue).Add(entry);
        return;
    }
    PopupPresent(self, title, detail, key);
}

// Continues the chain after a slide. With an empty or null queue it clears isShowing, so the next
// AchievementPopup_Show presents directly again.
void AchievementPopup_ShowNext(AchievementPopup* self)
{
    ve::RequireReceiver(self);
    if (self->queue == nullptr || managed::ListOf<PopupEntry*>(self->queue).Count() == 0)
    {
        self->isShowing = false;
        return;
    }
    // Taken from the front while new entries are added at the back, so banners appear in the order
    // they were requested.
    PopupEntry* entry = managed::ListOf<PopupEntry*>(self->queue)[0];
    managed::ListRemoveAtRaw(self->queue, 0);
    // Presents directly instead of through AchievementPopup_Show, which would put the entry back
    // in the queue because isShowing is still set.
    PopupPresent(self, entry->title, entry->detail, entry->key);
}

managed::Object* AchievementPopup_SlideRoutine(AchievementPopup* self)
{
    ve::RequireReceiver(self);
    return PopupSlide(self).Get();
}

// ---- AchievementBadge ----

void AchievementBadge_ctor(AchievementBadge* self)
{
    self->dimAlpha = ap::kDimAlpha;
    self->litAlpha = ap::kLitAlpha;
    self->levels = 4;
}

// Lights the first count marks, dims the rest and starts the pop-in. With 4 marks and a count of
// 2, marks 0 and 1 get litAlpha and marks 2 and 3 get dimAlpha; a count of 0 dims them all, and
// one above the number of marks lights them all.
void AchievementBadge_Show(AchievementBadge* self, int32_t count, float x, float y, float duration)
{
    ve::RequireReceiver(self);
    const int32_t marks = self->marks == nullptr ? 0 : int32_t(managed::ArrayGetLength(self->marks));
    if (marks > 0)
    {
        ve::UI::Graphic** graphics = self->marks->Elements<ve::UI::Graphic*>();
        // The first mark's colour is applied to every live mark, with white standing in when that
        // mark is missing. It is read before the loop starts to overwrite colours.
        const ve::Color first = PopupLive(graphics[0]) ? ve::UI::Graphic_get_color(graphics[0]) : ve::Color{1.0f, 1.0f, 1.0f, 1.0f};
        for (int32_t i = 0; i < marks; ++i)
            if (PopupLive(graphics[i]))
                ve::UI::Graphic_set_color(graphics[i], ve::Color{first.r, first.g, first.b, i < count ? self->litAlpha : self->dimAlpha});
    }
    ve::GameObject* badge = ve::Component_get_gameObject(self);
    // Activation comes before the hierarchy test, which can still fail when a parent object is
    // inactive.
    if (!ve::GameObject_get_activeSelf(badge))
        ve::GameObject_SetActive(badge, true);
    // Coroutines run only on objects active in the hierarchy.
    if (ve::GameObject_get_activeInHierarchy(badge))
        (void)ve::MonoBehaviour_StartCoroutine(self, AchievementBadge_PopInRoutine(self, x, y, duration));
}

managed::Object* AchievementBadge_PopInRoutine(AchievementBadge* self, float x, float y, float duration)
{
    ve::RequireReceiver(self);
    return BadgePopIn(self, x, y, duration).Get();
}

// ---- AchievementTabButton ----

void AchievementTabButton_ctor(AchievementTabButton* self) { self->tabName = managed::StringNew(""); }

// Changes only the button's own flag, sprite and label colour; it doesn't switch the screen's tab.
void AchievementTabButton_SetState(AchievementTabButton* self, bool on)
{
    ve::RequireReceiver(self);
    self->isOn = on;
    if (PopupLive(self->image))
        ve::UI::Image_set_sprite(self->image, on ? self->onSprite : self->offSprite);
    if (PopupLive(self->label))
        ve::UI::Graphic_set_color(self->label, on ? self->onColor : self->offColor);
}

// Passes the tab name to the screen and leaves this button's look untouched. Unlike the popup
// service, a missing screen raises a null reference error here.
void AchievementTabButton_OnClick(AchievementTabButton* self)
{
    ve::RequireReceiver(self);
    AchievementScreen* screen = AchievementScreen::GetInstance();
    if (!PopupLive(screen))
        managed::RaiseNullReference("Object reference not set to an instance of an object");
    AchievementScreen_ChangeTab(screen, self->tabName);
}

void FillAchievementPopupServices(GameServices& services) { services.achievementPopupShow = &PopupServiceShow; }

// ---- Classes ----

void DeclareAchievementPopupClasses(managed::Image* image)
{
    using namespace managed;
    // Marks run-time state, used below for isShowing and queue, which is kept out of serialized
    // data.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    // The routine functions return a plain managed::Object*, so their managed return type has to
    // be given explicitly as IEnumerator.
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");

    // Declared ahead of the popup, whose queue field has a list type built from this class.
    auto entry = DeclareClass<PopupEntry>(image, "", "PopupEntry", nullptr, kClassPublic | kClassSerializable);
    entry.Field("title", &PopupEntry::title);
    entry.Field("detail", &PopupEntry::detail);
    entry.Field("key", &PopupEntry::key);

    auto popup = DeclareClass<AchievementPopup>(image, "", "AchievementPopup", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(popup);
    popup.Field("panel", &AchievementPopup::panel);
    popup.Field("titleText", &AchievementPopup::titleText);
    popup.Field("detailText", &AchievementPopup::detailText);
    popup.Field("iconImage", &AchievementPopup::iconImage);
    popup.Field("isShowing", &AchievementPopup::isShowing, kState);
    popup.FieldOf("queue", &AchievementPopup::queue, TypeRef{PopupEntryListClass()}, kState);
    popup.Field("hiddenY", &AchievementPopup::hiddenY);
    popup.Field("shownY", &AchievementPopup::shownY);
    popup.Field("iconSource", &AchievementPopup::iconSource);
    popup.InstanceMethod<&AchievementPopup_ctor>(".ctor");
    popup.InstanceMethod<&AchievementPopup_Start>("Start", kMethodPrivate);
    popup.InstanceMethod<&AchievementPopup_Show>("Show");
    popup.InstanceMethod<&AchievementPopup_ShowNext>("ShowNext");
    popup.InstanceMethod<&AchievementPopup_SlideRoutine>("SlideRoutine").Returns(enumerator);

    auto badge = DeclareClass<AchievementBadge>(image, "", "AchievementBadge", ClassOf<ve::MonoBehaviour>());
    badge.Field("rect", &AchievementBadge::rect);
    badge.Field("mainGraphic", &AchievementBadge::mainGraphic);
    // The element type is spelled out as Graphic because the C++ field is an untyped managed
    // array, which AchievementBadge_Show reads as Graphic pointers.
    badge.FieldOf("marks", &AchievementBadge::marks, TypeRef{ArrayOf(ClassOf<ve::UI::Graphic>())});
    badge.Field("dimAlpha", &AchievementBadge::dimAlpha);
    badge.Field("litAlpha", &AchievementBadge::litAlpha);
    badge.Field("levels", &AchievementBadge::levels);
    badge.InstanceMethod<&AchievementBadge_ctor>(".ctor");
    badge.InstanceMethod<&AchievementBadge_Show>("Show");
    badge.InstanceMethod<&AchievementBadge_PopInRoutine>("PopInRoutine").Returns(enumerator);
}

void DeclareAchievementTabButtonClasses(managed::Image* image)
{
    using namespace managed;
    auto tab = DeclareClass<AchievementTabButton>(image, "", "AchievementTabButton", ClassOf<ve::MonoBehaviour>());
    tab.Field("image", &AchievementTabButton::image);
    tab.Field("onSprite", &AchievementTabButton::onSprite);
    tab.Field("offSprite", &AchievementTabButton::offSprite);
    tab.Field("label", &AchievementTabButton::label);
    tab.Field("tabName", &AchievementTabButton::tabName);
    tab.Field("onColor", &AchievementTabButton::onColor);
    tab.Field("offColor", &AchievementTabButton::offColor);
    tab.Field("isOn", &AchievementTabButton::isOn);
    tab.InstanceMethod<&AchievementTabButton_ctor>(".ctor");
    tab.InstanceMethod<&AchievementTabButton_SetState>("SetState");
    tab.InstanceMethod<&AchievementTabButton_OnClick>("OnClick");
}
