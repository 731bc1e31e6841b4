#pragma once
// The trophy room ("Assembly-CSharp.dll", global namespace): one card per achievement definition and
// one per level definition (the starting level never gets one), lying in two loose piles under
// their category headers. Choosing a category fans its pile out into a scrollable row; going back
// gathers the row into its pile again, and going back once more leaves the screen through the
// screen stack. Cards of earned achievements and unlocked levels show in full colour with their
// progress, the others faded as locked cards. A third header shows in its off state and has no
// cards.
//
// The four panel routines run on the screen itself and share one timing: the parameter starts at
// halfway, so the first visible frame is already half-way, and finishes about half a second later
// on the engine's clock. While one runs (isAnimating) category changes and back presses are
// refused with a log line.
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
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
        class ImageGraphic;
        class Scrollbar;
        class Text;
    }
}
class AchievementDefinition;
class AchievementProgress;
class AchievementTabButton;
class LevelDefinition;
class LevelUnlock;

namespace AchievementLayout
{
    inline constexpr float kRowStartX = -258.0f;
    inline constexpr float kRowSpacing = 234.0f;
    inline constexpr float kCollapsedWidth = 757.0f;
    // The row's width beyond its cards.
    inline constexpr float kRowMargin = 40.0f;
    // Cards lie this far behind their header (and the pile point behind its marker).
    inline constexpr float kPileDepth = 5.0f;
    // Earned cards tilt up to this many degrees either way, locked ones half as much.
    inline constexpr float kEarnedTilt = 20.0f;
    inline constexpr float kLockedTilt = 10.0f;
    inline constexpr float kLockedIconAlpha = 0.4f;
    // The panel routines' parameter starts here.
    inline constexpr float kRoutineStart = 0.5f;
    // An achievement past this level is complete.
    inline constexpr int32_t kLastLevel = 3;
    inline constexpr int32_t kEscapeKey = 27;
    // The arrow keys move an open row by a card.
    inline constexpr int32_t kRightArrowKey = 275;
    inline constexpr int32_t kLeftArrowKey = 276;
}

class AchievementCard : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::UI::ImageGraphic* picture;
    managed::Array* earnedPictures;  // Sprite[]
    VeltoEngine::Sprite* lockedPicture;
    VeltoEngine::Sprite* unlockedLevelPicture;
    // Exactly one of the four is set on a built card.
    AchievementProgress* progress;
    AchievementDefinition* lockedAchievement;
    LevelDefinition* lockedLevel;
    LevelUnlock* levelUnlock;
    VeltoEngine::UI::Text* caption;
    VeltoEngine::UI::ImageGraphic* icon;
    VeltoEngine::Transform* levelMarks;  // one child per achievement level
    VeltoEngine::Transform* medals;      // the first three children are the level's medals
    VeltoEngine::UI::ImageGraphic* progressBar;
};

class AchievementScreen : public SingletonBehaviour<AchievementScreen>
{
public:
    VeltoEngine::GameObject* cardPrefab;
    VeltoEngine::Transform* cardContainer;
    VeltoEngine::RectTransform* content;
    float rowStartX;       // [-258]
    float rowSpacing;      // [234]
    float collapsedWidth;  // [757]
    managed::ListObject* icons;  // List<NamedSprite>
    bool anyPanelOpen;
    managed::ListObject* achievementCards;  // List<RectTransform>
    AchievementTabButton* achievementHeader;
    VeltoEngine::Transform* achievementClosedMarker;
    bool achievementsOpen;
    managed::ListObject* levelCards;  // List<RectTransform>
    AchievementTabButton* levelHeader;
    VeltoEngine::Transform* levelOpenMarker;
    VeltoEngine::Transform* levelClosedMarker;
    bool levelsOpen;
    managed::ListObject* thirdCards;  // List<RectTransform>, never filled
    AchievementTabButton* thirdHeader;
    VeltoEngine::Transform* thirdOpenMarker;
    VeltoEngine::Transform* thirdClosedMarker;
    VeltoEngine::Transform* achievementOpenMarker;
    VeltoEngine::UI::Scrollbar* scrollbar;
    bool isAnimating;
    // Start ran. The room lives as long as its persistent root, so Start runs once; leaving the room
    // clears its achievement cards, and each later show (OnEnable) builds all cards anew from the
    // save, with what the runs since have earned.
    bool hasStarted;
    // The category asked for while the other one stood open: the open one gathers first, and this
    // one opens once it has (the two rows never lie over each other). Null: none waits.
    managed::String* pendingTab;
};

// ---- AchievementCard ----
void AchievementCard_Refresh(AchievementCard* self);

// ---- AchievementScreen ----
void AchievementScreen_ctor(AchievementScreen* self);
void AchievementScreen_Start(AchievementScreen* self);
void AchievementScreen_OnEnable(AchievementScreen* self);
void AchievementScreen_Update(AchievementScreen* self);
void AchievementScreen_ChangeTab(AchievementScreen* self, managed::String* tabName);
void AchievementScreen_Back(AchievementScreen* self);
void AchievementScreen_Rebuild(AchievementScreen* self);
void AchievementScreen_ClearCards(AchievementScreen* self);
void AchievementScreen_BuildAchievementCards(AchievementScreen* self);
void AchievementScreen_BuildLevelCards(AchievementScreen* self);
// The picture of a definition key (the first icon entry of that name); null when none has it.
VeltoEngine::Sprite* AchievementScreen_GetIcon(AchievementScreen* self, managed::String* key);

// The panel routines (IEnumerator).
managed::Object* AchievementScreen_OpenAchievementsRoutine(AchievementScreen* self);
managed::Object* AchievementScreen_OpenLevelsRoutine(AchievementScreen* self);
managed::Object* AchievementScreen_CloseAchievementsRoutine(AchievementScreen* self);
managed::Object* AchievementScreen_CloseLevelsRoutine(AchievementScreen* self);

void DeclareAchievementScreenClasses(managed::Image* image);
