#pragma once
// The statistics page ("Assembly-CSharp.dll", global namespace): three tabs (overall, the first
// level's, the current character's), each with three headline numbers and the kills per enemy kind
// in three collapsible sections, one per family of kinds (1 to 5, 6 to 9, 10 to 15) with its total.
// Showing the page opens the social platform's leaderboard view and records the visit (the lobby's
// statistics badge then goes); a successful sign-in shows a badge for 10 seconds.
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

namespace managed
{
    class ListObject;
}
namespace VeltoEngine
{
    class RectTransform;
    namespace UI
    {
        class Scrollbar;
        class Slider;
        class Text;
    }
}
class StatsRecord;

namespace LeaderboardText
{
    inline constexpr const char* kNoRecord = "Statistics: no record to show";
    inline constexpr const char* kVisited = "Statistics: visited";
    // The arrows' z angles.
    inline constexpr float kOpenAngle = 90.0f;
    inline constexpr float kClosedAngle = 180.0f;
}

class LeaderboardPanel : public SingletonBehaviour<LeaderboardPanel>
{
public:
    VeltoEngine::UI::Slider* scrollSlider;
    VeltoEngine::UI::Scrollbar* scrollbar;
    managed::ListObject* tabPanels;      // List<GameObject>
    managed::ListObject* sectionArrows;  // List<Transform>, three
    int32_t currentTab;
    VeltoEngine::UI::Text* gamesPlayedText;
    VeltoEngine::UI::Text* bestScoreText;
    VeltoEngine::UI::Text* lastScoreText;
    VeltoEngine::RectTransform* page;
    float pageBaseHeight;
    VeltoEngine::GameObject* leaderboardOverlay;
    bool section1Open;
    float section1Height;
    VeltoEngine::GameObject* section1Content;
    VeltoEngine::UI::Text* family1TotalText;
    managed::ListObject* family1Texts;  // List<Text>, five
    float section2BaseY;
    VeltoEngine::RectTransform* section2;
    bool section2Open;
    float section2Height;
    VeltoEngine::GameObject* section2Content;
    VeltoEngine::UI::Text* family2TotalText;
    managed::ListObject* family2Texts;  // four
    float section3BaseY;
    VeltoEngine::RectTransform* section3;
    bool section3Open;
    float section3Height;
    VeltoEngine::GameObject* section3Content;
    VeltoEngine::UI::Text* family3TotalText;
    managed::ListObject* family3Texts;  // six
    VeltoEngine::GameObject* signedInBadge;
    bool badgeTimerRunning;
    float badgeTimer;     // [10]
    float badgeDuration;  // [10]
};

void LeaderboardPanel_ctor(LeaderboardPanel* self);
void LeaderboardPanel_Awake(LeaderboardPanel* self);
void LeaderboardPanel_OnEnable(LeaderboardPanel* self);
void LeaderboardPanel_SelectTab(LeaderboardPanel* self, int32_t index);
void LeaderboardPanel_RefreshTab(LeaderboardPanel* self);
void LeaderboardPanel_ShowStatistics(LeaderboardPanel* self, StatsRecord* record);
StatsRecord* LeaderboardPanel_GetCharacterStatistics();
void LeaderboardPanel_ToggleSection1(LeaderboardPanel* self);
void LeaderboardPanel_ToggleSection2(LeaderboardPanel* self);
void LeaderboardPanel_ToggleSection3(LeaderboardPanel* self);
void LeaderboardPanel_Relayout(LeaderboardPanel* self);
void LeaderboardPanel_MarkVisited(LeaderboardPanel* self);
void LeaderboardPanel_ShowSignedIn(LeaderboardPanel* self);
void LeaderboardPanel_OnApplicationPause(LeaderboardPanel* self, bool paused);
void LeaderboardPanel_Back(LeaderboardPanel* self);
void LeaderboardPanel_OpenLinkedScreen(LeaderboardPanel* self);
void LeaderboardPanel_OnSliderChanged(LeaderboardPanel* self, float value);
void LeaderboardPanel_OnScrollbarChanged(LeaderboardPanel* self, float value);
void LeaderboardPanel_Update(LeaderboardPanel* self);

void DeclareLeaderboardPanelClasses(managed::Image* image);
