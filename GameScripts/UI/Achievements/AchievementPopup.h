#pragma once
// The rest of the achievement presentation ("Assembly-CSharp.dll", global namespace):
// - AchievementPopup: the banner that slides down from the top edge to announce a reached level,
//   stays two seconds, slides back and, half a second later, shows the next queued announcement
//   (about 3.1 s per announcement; none is dropped). The achievement tracker reaches it through the
//   game's service record.
// - AchievementBadge: a row of level marks that the result screens pop in (lit marks for the levels
//   reached, dim marks for the rest).
// - AchievementTabButton: a category header of the achievement screen, the button that opens its
//   category, with an on and an off look.
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"

namespace managed
{
    class ListObject;
}
namespace VeltoEngine
{
    class Sprite;
    namespace UI
    {
        class Graphic;
        class ImageGraphic;
        class Text;
    }
}
class AchievementScreen;
struct GameServices;

namespace AchievementPresentation
{
    inline constexpr float kHiddenY = 55.0f;
    inline constexpr float kShownY = -46.0f;
    // The banner slides 0.3 s each way, stays 2 s and pauses 0.5 s before the next.
    inline constexpr float kSlideRate = 10.0f / 3.0f;
    inline constexpr float kShownSeconds = 2.0f;
    inline constexpr float kPauseSeconds = 0.5f;
    inline constexpr float kDimAlpha = 0.15f;
    inline constexpr float kLitAlpha = 0.6f;
    // The badge's pop-in: it grows from 0.2 to 1.5 while fading in over the first 40 %, then settles to 1.
    inline constexpr float kGrowShare = 0.4f;
    inline constexpr float kStartScale = 0.2f;
    inline constexpr float kPeakScale = 1.5f;
}

// A waiting announcement.
class PopupEntry : public managed::Object
{
public:
    managed::String* title;
    managed::String* detail;
    managed::String* key;
};

class AchievementPopup : public SingletonBehaviour<AchievementPopup>
{
public:
    VeltoEngine::RectTransform* panel;
    VeltoEngine::UI::Text* titleText;
    VeltoEngine::UI::Text* detailText;
    VeltoEngine::UI::ImageGraphic* iconImage;
    bool isShowing;
    managed::ListObject* queue;  // List<PopupEntry>, oldest first
    float hiddenY;  // [55]
    float shownY;   // [-46]
    AchievementScreen* iconSource;
};

class AchievementBadge : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::RectTransform* rect;
    VeltoEngine::UI::Graphic* mainGraphic;
    managed::Array* marks;  // Graphic[]
    float dimAlpha;  // [0.15]
    float litAlpha;  // [0.6]
    int32_t levels;  // [4], read by no operation
};

class AchievementTabButton : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::UI::ImageGraphic* image;
    VeltoEngine::Sprite* onSprite;
    VeltoEngine::Sprite* offSprite;
    VeltoEngine::UI::Graphic* label;
    managed::String* tabName;  // [""]
    VeltoEngine::Color onColor;
    VeltoEngine::Color offColor;
    bool isOn;
};

// ---- AchievementPopup ----
void AchievementPopup_ctor(AchievementPopup* self);
void AchievementPopup_Start(AchievementPopup* self);
// Announces a reached level: the title, the value (shown between the detail's fixed texts) and the
// achievement's key (its picture).
void AchievementPopup_Show(AchievementPopup* self, managed::String* title, managed::String* value, managed::String* key);
void AchievementPopup_ShowNext(AchievementPopup* self);
managed::Object* AchievementPopup_SlideRoutine(AchievementPopup* self);  // IEnumerator
// The detail line of a value: the fixed prefix, the value, the fixed suffix.
managed::String* AchievementPopup_DetailOf(managed::String* value);

// ---- AchievementBadge ----
void AchievementBadge_ctor(AchievementBadge* self);
void AchievementBadge_Show(AchievementBadge* self, int32_t count, float x, float y, float duration);
managed::Object* AchievementBadge_PopInRoutine(AchievementBadge* self, float x, float y, float duration);  // IEnumerator

// ---- AchievementTabButton ----
void AchievementTabButton_ctor(AchievementTabButton* self);
void AchievementTabButton_SetState(AchievementTabButton* self, bool on);
void AchievementTabButton_OnClick(AchievementTabButton* self);

// The popup's member of the game's service record.
void FillAchievementPopupServices(GameServices& services);

// The tab button comes first: the achievement screen's headers are of its type, and the popup's
// picture source is the screen.
void DeclareAchievementTabButtonClasses(managed::Image* image);
void DeclareAchievementPopupClasses(managed::Image* image);
