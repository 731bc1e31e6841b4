/*
 * Fills a tabbed statistics page from the save and lays out its collapsible sections. Enabling the
 * page or choosing a tab leads to RefreshTab, which picks a StatsRecord by currentTab and hands it
 * to ShowStatistics to be written into the texts. A section toggle flips one open flag, then
 * Relayout computes positions and page height anew from the base values measured in Awake, so
 * Awake has to run before the first toggle. A separate countdown, begun by ShowSignedIn and
 * advanced in Update, takes the signed-in badge down.
 */
#include "GameScripts/UI/Menu/LeaderboardPanel.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Online/AuthSocial.h"
#include "GameScripts/UI/Menu/MenuSupport.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/Scrollbar.h"
#include "ManagedApi/UI/Slider.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using namespace GameMenu;

    // Closes the generic List`1 over one element type. The constructor and the field declarations
    // both go through here, so the lists created match the types declared for their fields.
    managed::Class* PanelListOf(managed::Class* element)
    {
        return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
    }
    managed::ListObject* PanelNewList(managed::Class* element) { return static_cast<managed::ListObject*>(managed::ObjectNew(PanelListOf(element))); }

    void PanelNumber(ve::UI::Text* text, int32_t value) { SetText(text, std::to_string(value)); }

    // The texts of a family: counters from the first kind on.
    void PanelFamily(managed::ListObject* texts, KillCounters* counters, int32_t firstKind, int32_t count)
    {
        // Text i shows slot firstKind + i: with firstKind 5 and count 4, items 0 to 3 show slots 5
        // to 8. A null slot is written as 0, so the text does not keep a number from another tab.
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t* slot = KillCounters_Slot(counters, firstKind + i);
            PanelNumber(static_cast<ve::UI::Text*>(ListItem(texts, i)), slot != nullptr ? *slot : 0);
        }
    }

    float PanelY(ve::RectTransform* rect) { return ve::RectTransform_get_anchoredPosition(rect).y; }
    void PanelSetY(ve::RectTransform* rect, float y)
    {
        // The whole vector is read and only y is replaced, so a section keeps its horizontal
        // position.
        ve::Vector2 position = ve::RectTransform_get_anchoredPosition(rect);
        position.y = y;
        ve::RectTransform_set_anchoredPosition(rect, position);
    }
    // Sets the z angle outright instead of turning by a step, so calling it again with the same
    // state changes nothing.
    void PanelArrow(LeaderboardPanel* self, int32_t index, bool open)
    {
        auto* arrow = static_cast<ve::Transform*>(ListItem(self->sectionArrows, index));
        if (Live(arrow))
            ve::Transform_set_localEulerAngles(arrow, ve::Vector3{0.0f, 0.0f, open ? LeaderboardText::kOpenAngle : LeaderboardText::kClosedAngle});
    }
}

void LeaderboardPanel_ctor(LeaderboardPanel* self)
{
    self->tabPanels = PanelNewList(managed::ClassOf<ve::GameObject>());
    self->sectionArrows = PanelNewList(managed::ClassOf<ve::Transform>());
    self->family1Texts = PanelNewList(managed::ClassOf<ve::UI::Text>());
    self->family2Texts = PanelNewList(managed::ClassOf<ve::UI::Text>());
    self->family3Texts = PanelNewList(managed::ClassOf<ve::UI::Text>());
    self->badgeTimer = 10.0f;
    // A starting default: the field is serialized, and ShowSignedIn copies it over badgeTimer
    // before the countdown begins, so this value decides how long the badge stays.
    self->badgeDuration = 10.0f;
}

// Measures the closed layout that Relayout later adds to. The values must be taken while no
// section has been moved yet; measured after a section opened, they would contain its height and
// each later layout would add it again.
void LeaderboardPanel_Awake(LeaderboardPanel* self)
{
    SingletonBehaviour_Awake<LeaderboardPanel>(self);
    if (Live(self->page))
        self->pageBaseHeight = ve::RectTransform_get_sizeDelta(self->page).y;
    if (Live(self->section2))
        self->section2BaseY = PanelY(self->section2);
    if (Live(self->section3))
        self->section3BaseY = PanelY(self->section3);
}

// currentTab survives a disable, so the page comes back on the tab last chosen, with its numbers
// read afresh from the save.
void LeaderboardPanel_OnEnable(LeaderboardPanel* self)
{
    // Hidden before the leaderboard call below, so a badge that ShowSignedIn raises after this
    // point is not taken down again by the opening.
    SetActive(self->signedInBadge, false);
    LeaderboardPanel_RefreshTab(self);
    LeaderboardPanel_MarkVisited(self);
    SetActive(self->leaderboardOverlay, true);
    if (AuthSocial* auth = AuthSocial::GetInstance(); Live(auth))
        AuthSocial_ShowLeaderboard(auth);
}

// Hides the tab panels in a first pass and then shows the chosen one, which leaves one visible
// whichever was shown before.
void LeaderboardPanel_SelectTab(LeaderboardPanel* self, int32_t index)
{
    // Choosing the current tab ends here, without a refresh. With currentTab at 0, SelectTab(0)
    // touches no panel, so the scene has to start with the first panel visible.
    if (index == self->currentTab)
        return;
    for (int32_t i = 0; i < ListCount(self->tabPanels); ++i)
        SetActive(static_cast<ve::GameObject*>(ListItem(self->tabPanels, i)), false);
    SetActive(static_cast<ve::GameObject*>(ListItem(self->tabPanels, index)), true);
    // Must be set before RefreshTab, which takes the record to show from currentTab and not from a
    // parameter.
    self->currentTab = index;
    LeaderboardPanel_RefreshTab(self);
}

// Without a save, tabs 0 to 2 pass a null record on, and ShowStatistics deals with it. A tab
// number outside that range leaves the texts as they are.
void LeaderboardPanel_RefreshTab(LeaderboardPanel* self)
{
    SaveData* save = Save();
    switch (self->currentTab)
    {
    case 0: LeaderboardPanel_ShowStatistics(self, save != nullptr ? save->overallStats : nullptr); break;
    case 1:
        // The length is checked before element 0 is fetched, so a save with no level statistics
        // gives null instead of an access past the end.
        LeaderboardPanel_ShowStatistics(self, save != nullptr && managed::ArrayGetLengthOrZero(save->levelStats) > 0
                                                  ? static_cast<StatsRecord*>(managed::ArrayGetRef(save->levelStats, 0))
                                                  : nullptr);
        break;
    case 2: LeaderboardPanel_ShowStatistics(self, LeaderboardPanel_GetCharacterStatistics()); break;
    default: break;
    }
}

// Writes the headline numbers, then for each family its total and its single counters. The ranges
// 0 to 4, 5 to 8 and 9 to 14 follow on from one another and cover fifteen slots; changing one
// family's size means moving the start of those after it.
void LeaderboardPanel_ShowStatistics(LeaderboardPanel* self, StatsRecord* record)
{
    // A missing record is logged and the texts keep what they showed before; they are not reset to
    // 0.
    if (record == nullptr)
    {
        LogTool_Log(LeaderboardText::kNoRecord, 5, 12);
        return;
    }
    PanelNumber(self->gamesPlayedText, record->gamesPlayed);
    PanelNumber(self->bestScoreText, record->bestScore);
    PanelNumber(self->lastScoreText, record->lastScore);
    // A record may lack its counters; the totals then read 0 while the headline numbers above are
    // still shown.
    KillCounters* kills = record->kills;
    PanelNumber(self->family1TotalText, kills != nullptr ? KillCounters_SumGroupA(kills) : 0);
    PanelFamily(self->family1Texts, kills, 0, 5);
    PanelNumber(self->family2TotalText, kills != nullptr ? KillCounters_SumGroupB(kills) : 0);
    PanelFamily(self->family2Texts, kills, 5, 4);
    PanelNumber(self->family3TotalText, kills != nullptr ? KillCounters_SumGroupC(kills) : 0);
    PanelFamily(self->family3Texts, kills, 9, 6);
}

StatsRecord* LeaderboardPanel_GetCharacterStatistics()
{
    // Tested before the character is looked up, so the DataStore calls below are not made without
    // a save.
    if (Save() == nullptr)
        return nullptr;
    CharacterRecord* character = DataStore_GetCharacter(DataStore_GetCurrentCharacterIndex());
    return character != nullptr ? character->stats : nullptr;
}

// The flag is flipped first because both the content's visibility and Relayout read the new value.
// The sections open independently: opening one does not close another.
void LeaderboardPanel_ToggleSection1(LeaderboardPanel* self)
{
    self->section1Open = !self->section1Open;
    SetActive(self->section1Content, self->section1Open);
    LeaderboardPanel_Relayout(self);
}

void LeaderboardPanel_ToggleSection2(LeaderboardPanel* self)
{
    self->section2Open = !self->section2Open;
    SetActive(self->section2Content, self->section2Open);
    LeaderboardPanel_Relayout(self);
}

void LeaderboardPanel_ToggleSection3(LeaderboardPanel* self)
{
    self->section3Open = !self->section3Open;
    SetActive(self->section3Content, self->section3Open);
    LeaderboardPanel_Relayout(self);
}

// Starts from the base values on each call, so repeated toggles cannot add up an error. Example:
// bases -100 and -200, section heights 50, 40 and 60, all open. Section 2 goes to -150, section 3
// to -250 and then -290, and the page grows by 50 + 40 + 60 = 150.
void LeaderboardPanel_Relayout(LeaderboardPanel* self)
{
    float extra = 0.0f;
    if (self->section1Open)
    {
        extra = self->section1Height;
        PanelSetY(self->section2, self->section2BaseY - self->section1Height);
        PanelSetY(self->section3, self->section3BaseY - self->section1Height);
    }
    else
    {
        // Closed means back to the measured bases. Both sections are written here too, since an
        // earlier call may have moved them.
        PanelSetY(self->section2, self->section2BaseY);
        PanelSetY(self->section3, self->section3BaseY);
    }
    PanelArrow(self, 0, self->section1Open);
    if (self->section2Open)
    {
        // Reads the position just set above, so the height of section 2 comes on top of any shift
        // by section 1. This step has to stay after the section 1 block.
        PanelSetY(self->section3, PanelY(self->section3) - self->section2Height);
        extra += self->section2Height;
    }
    PanelArrow(self, 1, self->section2Open);
    // Nothing lies below section 3 to be moved, so its height only lengthens the page.
    if (self->section3Open)
        extra += self->section3Height;
    PanelArrow(self, 2, self->section3Open);
    ve::Vector2 size = ve::RectTransform_get_sizeDelta(self->page);
    size.y = self->pageBaseHeight + extra;
    ve::RectTransform_set_sizeDelta(self->page, size);
}

// Sets the preference that the lobby reads for its statistics badge; both sides share the key
// kStatisticsVisitedKey.
void LeaderboardPanel_MarkVisited(LeaderboardPanel*)
{
    managed::String* key = Text(GameNames::kStatisticsVisitedKey);
    // After the first visit the function ends here, so the write, the save and the log line happen
    // once per stored preference.
    if (ve::PlayerPrefs_GetInt(key, 0) != 0)
        return;
    ve::PlayerPrefs_SetInt(key, 1);
    ve::PlayerPrefs_Save();
    LogTool_Log(LeaderboardText::kVisited, 6, 12);
}

// A second sign-in while the badge is up starts the countdown from the full duration again.
void LeaderboardPanel_ShowSignedIn(LeaderboardPanel* self)
{
    SetActive(self->signedInBadge, true);
    self->badgeTimerRunning = true;
    self->badgeTimer = self->badgeDuration;
}

// Acts on the pause, not on the return: resuming does not bring the badge back.
void LeaderboardPanel_OnApplicationPause(LeaderboardPanel* self, bool paused)
{
    if (paused && self->badgeTimerRunning)
        SetActive(self->signedInBadge, false);
}

void LeaderboardPanel_Back(LeaderboardPanel*) { GoBack(); }
void LeaderboardPanel_OpenLinkedScreen(LeaderboardPanel*) { OpenScreen(GameNames::kAchievementScreen); }

// The slider and the scrollbar run in opposite directions, so each takes 1 minus the other: slider
// 0.25 gives scrollbar 0.75, which OnScrollbarChanged turns back into 0.25. The pair therefore
// settles; altering one formula without the other would break that. The value passed in is ignored
// and read from the control instead.
void LeaderboardPanel_OnSliderChanged(LeaderboardPanel* self, float)
{
    ve::UI::Scrollbar_set_value(self->scrollbar, 1.0f - ve::UI::Slider_get_value(self->scrollSlider));
}

void LeaderboardPanel_OnScrollbarChanged(LeaderboardPanel* self, float)
{
    ve::UI::Slider_set_value(self->scrollSlider, 1.0f - ve::UI::Scrollbar_get_value(self->scrollbar));
}

void LeaderboardPanel_Update(LeaderboardPanel* self)
{
    // Escape acts as the back button, except while the tutorial runs.
    if (EscapePressed() && !TutorialRuns())
        LeaderboardPanel_Back(self);
    if (self->badgeTimerRunning)
    {
        self->badgeTimer -= ve::Time_get_deltaTime();
        if (self->badgeTimer <= 0.0f)
            SetActive(self->signedInBadge, false);
    }
}

// Registers the class with the managed runtime. Awake, OnEnable, OnApplicationPause and Update are
// engine messages found by name, so those strings must keep their spelling.
void DeclareLeaderboardPanelClasses(managed::Image* image)
{
    using namespace managed;
    // Marks run-time state, such as open flags and measured bases, which must not be stored with
    // the scene. Fields declared without it can be set there.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* textList = PanelListOf(ClassOf<ve::UI::Text>());
    TypeRef text{ClassOf<ve::UI::Text>()};
    auto panel = DeclareClass<LeaderboardPanel>(image, "", "LeaderboardPanel", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(panel, false);
    panel.FieldOf("scrollSlider", &LeaderboardPanel::scrollSlider, TypeRef{ClassOf<ve::UI::Slider>()});
    panel.FieldOf("scrollbar", &LeaderboardPanel::scrollbar, TypeRef{ClassOf<ve::UI::Scrollbar>()});
    panel.FieldOf("tabPanels", &LeaderboardPanel::tabPanels, TypeRef{PanelListOf(ClassOf<ve::GameObject>())});
    panel.FieldOf("sectionArrows", &LeaderboardPanel::sectionArrows, TypeRef{PanelListOf(ClassOf<ve::Transform>())});
    panel.Field("currentTab", &LeaderboardPanel::currentTab, kState);
    panel.FieldOf("gamesPlayedText", &LeaderboardPanel::gamesPlayedText, text);
    panel.FieldOf("bestScoreText", &LeaderboardPanel::bestScoreText, text);
    panel.FieldOf("lastScoreText", &LeaderboardPanel::lastScoreText, text);
    panel.Field("page", &LeaderboardPanel::page);
    panel.Field("pageBaseHeight", &LeaderboardPanel::pageBaseHeight, kState);
    panel.Field("leaderboardOverlay", &LeaderboardPanel::leaderboardOverlay);
    panel.Field("section1Open", &LeaderboardPanel::section1Open, kState);
    panel.Field("section1Height", &LeaderboardPanel::section1Height);
    panel.Field("section1Content", &LeaderboardPanel::section1Content);
    panel.FieldOf("family1TotalText", &LeaderboardPanel::family1TotalText, text);
    panel.FieldOf("family1Texts", &LeaderboardPanel::family1Texts, TypeRef{textList});
    panel.Field("section2BaseY", &LeaderboardPanel::section2BaseY, kState);
    panel.Field("section2", &LeaderboardPanel::section2);
    panel.Field("section2Open", &LeaderboardPanel::section2Open, kState);
    panel.Field("section2Height", &LeaderboardPanel::section2Height);
    panel.Field("section2Content", &LeaderboardPanel::section2Content);
    panel.FieldOf("family2TotalText", &LeaderboardPanel::family2TotalText, text);
    panel.FieldOf("family2Texts", &LeaderboardPanel::family2Texts, TypeRef{textList});
    panel.Field("section3BaseY", &LeaderboardPanel::section3BaseY, kState);
    panel.Field("section3", &LeaderboardPanel::section3);
    panel.Field("section3Open", &LeaderboardPanel::section3Open, kState);
    panel.Field("section3Height", &LeaderboardPanel::section3Height);
    panel.Field("section3Content", &LeaderboardPanel::section3Content);
    panel.FieldOf("family3TotalText", &LeaderboardPanel::family3TotalText, text);
    panel.FieldOf("family3Texts", &LeaderboardPanel::family3Texts, TypeRef{textList});
    panel.Field("signedInBadge", &LeaderboardPanel::signedInBadge);
    panel.Field("badgeTimerRunning", &LeaderboardPanel::badgeTimerRunning, kState);
    panel.Field("badgeTimer", &LeaderboardPanel::badgeTimer, kState);
    panel.Field("badgeDuration", &LeaderboardPanel::badgeDuration);
    panel.InstanceMethod<&LeaderboardPanel_ctor>(".ctor");
    panel.InstanceMethod<&LeaderboardPanel_Awake>("Awake", kMethodPrivate);
    panel.InstanceMethod<&LeaderboardPanel_OnEnable>("OnEnable", kMethodPrivate);
    panel.InstanceMethod<&LeaderboardPanel_SelectTab>("SelectTab");
    panel.InstanceMethod<&LeaderboardPanel_RefreshTab>("RefreshTab");
    panel.InstanceMethod<&LeaderboardPanel_ShowStatistics>("ShowStatistics");
    // Declared with Method and not InstanceMethod because the function takes no self.
    panel.Method<&LeaderboardPanel_GetCharacterStatistics>("GetCharacterStatistics");
    panel.InstanceMethod<&LeaderboardPanel_ToggleSection1>("ToggleSection1");
    panel.InstanceMethod<&LeaderboardPanel_ToggleSection2>("ToggleSection2");
    panel.InstanceMethod<&LeaderboardPanel_ToggleSection3>("ToggleSection3");
    panel.InstanceMethod<&LeaderboardPanel_Relayout>("Relayout");
    panel.InstanceMethod<&LeaderboardPanel_MarkVisited>("MarkVisited");
    panel.InstanceMethod<&LeaderboardPanel_ShowSignedIn>("ShowSignedIn");
    panel.InstanceMethod<&LeaderboardPanel_OnApplicationPause>("OnApplicationPause", kMethodPrivate);
    panel.InstanceMethod<&LeaderboardPanel_Back>("Back");
    panel.InstanceMethod<&LeaderboardPanel_OpenLinkedScreen>("OpenLinkedScreen");
    panel.InstanceMethod<&LeaderboardPanel_OnSliderChanged>("OnSliderChanged");
    panel.InstanceMethod<&LeaderboardPanel_OnScrollbarChanged>("OnScrollbarChanged");
    panel.InstanceMethod<&LeaderboardPanel_Update>("Update", kMethodPrivate);
}
