/*
 * Builds one card per achievement and one per level other than the starting one, piles the cards
 * on their category headers, and spreads a pile into a scrollable row when its tab is chosen. Data
 * goes from the DataStore's save and definitions through Rebuild into cards that each hold a
 * single record or definition, and AchievementCard_Refresh draws a card from whichever it holds.
 * ChangeTab and Back start coroutines that move cards and headers frame by frame, while
 * isAnimating shuts out further tab changes, Back and the arrow keys. One row is open at a time: a
 * request for the other category waits in pendingTab until the closing routine passes it back to
 * ChangeTab.
 */
#include "GameScripts/UI/Achievements/AchievementScreen.h"

#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/UI/Achievements/AchievementPopup.h"
#include "GameScripts/UI/Screens/NamedSprite.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Scrollbar.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;

namespace
{
    using CardList = managed::ListOf<ve::RectTransform*>;

    // Engine objects are tested through the engine's own bool conversion instead of a pointer
    // comparison, so the code below asks this before it touches a scene reference or a listed
    // card.
    bool AchLive(ve::Object* object) { return ve::Object_op_Implicit(object); }
    // A null list counts as zero, which lets the build methods loop over a save or definition list
    // that was never created without a separate test.
    int32_t AchCount(managed::Object* list) { return list == nullptr ? 0 : managed::ListOf<managed::Object*>(list).Count(); }
    int32_t AchLength(managed::Array* array) { return array == nullptr ? 0 : int32_t(managed::ArrayGetLength(array)); }

    // The inflate call takes an array of type arguments; the address of the one element serves as
    // an array of length 1.
    managed::Class* AchListOf(managed::Class* element)
    {
        return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
    }
    managed::Class* AchCardListClass() { return AchListOf(managed::ClassOf<ve::RectTransform>()); }
    managed::ListObject* AchNewList(managed::Class* klass) { return static_cast<managed::ListObject*>(managed::ObjectNew(klass)); }

    ve::Transform* AchTransformOf(ve::Component* component) { return ve::Component_get_transform(component); }

    void AchSetFill(ve::UI::ImageGraphic* image, float fill)
    {
        if (AchLive(image))
            ve::UI::Image_set_fillAmount(image, fill);
    }
    void AchSetCaption(ve::UI::Text* text, const std::string& caption)
    {
        if (AchLive(text))
            ve::UI::Text_set_text(text, GameFlow::Text(caption));
    }
    // Pictures change only when both the image and the sprite exist.
    void AchShowPicture(ve::UI::ImageGraphic* image, ve::Sprite* sprite)
    {
        if (AchLive(image) && AchLive(sprite))
            ve::UI::Image_set_sprite(image, sprite);
    }
    // The first activeBelow children get switched on and the rest get othersActive. With
    // activeBelow 2 and four children, 0 and 1 are on and 2 and 3 follow othersActive; with 0,
    // every child follows it.
    void AchSetChildrenActive(ve::Transform* parent, int32_t activeBelow, bool othersActive)
    {
        if (!AchLive(parent))
            return;
        for (int32_t i = 0; i < ve::Transform_get_childCount(parent); ++i)
            ve::GameObject_SetActive(ve::Component_get_gameObject(ve::Transform_GetChild(parent, i)), i < activeBelow ? true : othersActive);
    }

    // Turns a tracker that is not live into a plain nullptr, so that callers can test the result
    // with an ordinary comparison.
    AchievementTracker* AchTracker()
    {
        AchievementTracker* tracker = AchievementTracker::GetInstance();
        return AchLive(tracker) ? tracker : nullptr;
    }

    // ---- Drawing a card ----

    void AchDrawEarned(AchievementCard* self)
    {
        AchievementProgress* record = self->progress;
        const int32_t pictures = AchLength(self->earnedPictures);
        // The picture is drawn at random on every refresh, so the same card can look different
        // after a rebuild. The length test keeps an empty array from being indexed.
        if (AchLive(self->picture) && pictures > 0)
            AchShowPicture(self->picture, self->earnedPictures->Elements<ve::Sprite*>()[ve::Random_Range(0, pictures)]);
        AchievementTracker* tracker = AchTracker();
        // The value is used as a share of the next target, 0 to 1: it feeds the bar as it is and
        // the percentage after multiplying by 100. Without a tracker the card shows no progress.
        const float ratio = tracker != nullptr ? tracker->GetStatValue(record->key) : 0.0f;
        // The record's level is the number of marks lit: level 2 lights the first two children and
        // darkens the others.
        AchSetChildrenActive(self->levelMarks, record->level, false);
        // Past its last level the achievement has no next target (the tracker answers -1): it is
        // complete, whatever level the record holds.
        const int32_t target = tracker != nullptr ? tracker->GetTarget(record->key) : 0;
        // Without a tracker the target is 0, not negative, so then the record's level alone can
        // choose this branch.
        if (record->level > AchievementLayout::kLastLevel || target < 0)
        {
            // The bar is filled and then hidden, because the completion caption takes its place.
            // The return keeps the goal caption below from overwriting it.
            AchSetFill(self->progressBar, 1.0f);
            AchSetCaption(self->caption, GameNames::kAchievementCompleteCaption);
            if (AchLive(self->progressBar))
                ve::GameObject_SetActive(ve::Component_get_gameObject(self->progressBar), false);
            return;
        }
        LogTool_LogPlain(GameNames::kAchievementCardText + GameFlow::ToStd(record->key) + " " + std::to_string(ratio) + " / " +
                         std::to_string(target));
        AchievementDefinition* definition = DataStore_FindAchievementDefinition(record->key);
        // The caption format is the definition's title, which the in-run notice formats with the
        // target as its one value ("Run {0} metres"): the card gives it the next target first, so
        // that it reads as the goal, and the percentage reached (shown by the bar as well) second.
        const std::string percent = std::to_string(int32_t(ratio * 100.0f)) + "%";
        // Both values go in as text. With target 500 and ratio 0.375 they are "500" and "37%",
        // since the integer cast cuts 37.5 down; a title that uses just {0} leaves the percentage
        // out.
        managed::Object* values[2] = {GameFlow::Text(std::to_string(target)), GameFlow::Text(percent)};
        // A record whose definition or title cannot be found gets an empty format, so the caption
        // becomes blank and the card is still drawn.
        managed::String* format = definition != nullptr && definition->title != nullptr ? definition->title : GameFlow::Text("");
        if (AchLive(self->caption))
            ve::UI::Text_set_text(self->caption, managed::StringFormat(format, values, 2));
        AchSetFill(self->progressBar, ratio);
    }

    // Medals are switched on here but not off: a medal whose mark is false keeps the state it
    // already has on the card.
    void AchDrawUnlockedLevel(AchievementCard* self)
    {
        AchShowPicture(self->picture, self->unlockedLevelPicture);
        const bool marks[3] = {self->levelUnlock->mark1, self->levelUnlock->mark2, self->levelUnlock->mark3};
        // The loop is bounded by the three marks and by the number of children, so a card with
        // fewer medal objects is accepted.
        if (AchLive(self->medals))
            for (int32_t i = 0; i < 3 && i < ve::Transform_get_childCount(self->medals); ++i)
                if (marks[i])
                    ve::GameObject_SetActive(ve::Component_get_gameObject(ve::Transform_GetChild(self->medals, i)), true);
        AchSetCaption(self->caption, "");
        AchSetFill(self->progressBar, 0.0f);
    }

    // The caller passes the group of marks that belongs to the card's kind, medals for a level and
    // level marks for an achievement, and all of them are switched off.
    void AchDrawLocked(AchievementCard* self, ve::Transform* marks)
    {
        AchShowPicture(self->picture, self->lockedPicture);
        AchSetChildrenActive(marks, 0, false);
        AchSetCaption(self->caption, "");
        AchSetFill(self->progressBar, 0.0f);
    }

    // ---- Building the cards ----

    // A new card under the container, holding the record or definition the setter puts in.
    AchievementCard* AchNewCard(AchievementScreen* self)
    {
        auto* made = static_cast<ve::GameObject*>(ve::Object_Instantiate(static_cast<ve::Object*>(self->cardPrefab)));
        // The last argument is false, so the card keeps its local placement and scale from the
        // prefab relative to the container instead of its former world placement.
        ve::Transform_SetParent(ve::GameObject_get_transform(made), self->cardContainer, false);
        auto* card = ve::GameObject_GetComponent<AchievementCard>(made);
        if (card == nullptr)
            managed::RaiseNullReference("the card prefab has no AchievementCard");
        // Refresh takes the first of these four that is set, so all are cleared and the caller
        // then sets exactly one. A leftover value could make the card draw as the wrong kind.
        card->progress = nullptr;
        card->lockedAchievement = nullptr;
        card->levelUnlock = nullptr;
        card->lockedLevel = nullptr;
        return card;
    }

    // Draws the card, lays it on its header's pile with its tilt and lists it.
    void AchPlaceCard(AchievementScreen* self, AchievementCard* card, managed::String* iconKey, bool earned, AchievementTabButton* header,
                      managed::ListObject* list)
    {
        // The icon is the same for earned and locked cards; the alpha alone tells them apart, full
        // for earned and reduced for locked.
        if (AchLive(card->icon))
        {
            ve::UI::Image_set_sprite(card->icon, AchievementScreen_GetIcon(self, iconKey));
            ve::UI::Graphic_set_color(card->icon, ve::Color{1.0f, 1.0f, 1.0f, earned ? 1.0f : AchievementLayout::kLockedIconAlpha});
        }
        // Refresh reads the record or definition on the card, so the caller must have set it
        // before calling this function.
        AchievementCard_Refresh(card);
        ve::Transform* transform = AchTransformOf(card);
        // The card stays a child of the container and merely takes the header's world position,
        // then moves along z by the pile depth. The closing routine adds the same depth, so
        // gathered cards return to the plane they started in.
        ve::Transform_set_position(transform, ve::Transform_get_position(AchTransformOf(header)));
        ve::Transform_Translate(transform, ve::Vector3{0.0f, 0.0f, AchievementLayout::kPileDepth});
        // Each card gets its own random angle between minus and plus the limit, which makes the
        // pile look loosely stacked. Earned and locked cards have separate limits.
        const float tilt = earned ? AchievementLayout::kEarnedTilt : AchievementLayout::kLockedTilt;
        ve::Transform_set_localEulerAngles(transform, ve::Vector3{0.0f, 0.0f, ve::Random_Range(-tilt, tilt)});
        // The list's element class is RectTransform and the routines read the entries back as
        // such, so the root of the card prefab must carry a RectTransform. The order of adding is
        // later the order in the row.
        managed::ListOf<ve::Transform*>(list).Add(transform);
        if (AchLive(card->caption))
            ve::Behaviour_set_enabled(card->caption, false);
    }

    // Keys are compared as text in a linear search and a known one is not added again, so the
    // vector holds distinct keys in the order of their first appearance.
    void AchAddKey(std::vector<std::string>& keys, managed::String* key)
    {
        const std::string text = GameFlow::ToStd(key);
        for (const std::string& known : keys)
            if (known == text)
                return;
        keys.push_back(text);
    }
    bool AchHasKey(const std::vector<std::string>& keys, managed::String* key)
    {
        const std::string text = GameFlow::ToStd(key);
        for (const std::string& known : keys)
            if (known == text)
                return true;
        return false;
    }

    // Destroys the cards' game objects and then empties the list, keeping the list object for the
    // next build. The emptying matters because the row's width and each card's place come from the
    // list's count and indices.
    void AchDestroyCards(managed::ListObject* list)
    {
        if (list == nullptr)
            return;
        CardList cards(list);
        for (int32_t i = 0; i < cards.Count(); ++i)
            if (AchLive(cards[i]))
                ve::Object_Destroy(ve::Component_get_gameObject(cards[i]));
        managed::ListClearRaw(list);
    }

    // A card's caption shows only while the card stands in an open row: the cards of a pile lie on
    // one another, and so would their captions.
    void AchShowCaptions(managed::ListObject* list, bool shown)
    {
        if (list == nullptr)
            return;
        CardList cards(list);
        for (int32_t i = 0; i < cards.Count(); ++i)
        {
            // An entry can outlive its card's game object, so it is tested before its components
            // are looked up.
            if (!AchLive(cards[i]))
                continue;
            auto* card = ve::GameObject_GetComponent<AchievementCard>(ve::Component_get_gameObject(cards[i]));
            if (AchLive(card) && AchLive(card->caption))
                ve::Behaviour_set_enabled(card->caption, shown);
        }
    }

    // ---- The panel routines ----

    // The headers between their two markers, for opening (closed to open) or closing.
    void AchMoveHeaders(AchievementScreen* self, bool opening, float t)
    {
        struct HeaderPlaces
        {
            AchievementTabButton* header;
            ve::Transform* closed;
            ve::Transform* open;
        };
        // The third header slides along with the other two, although no routine here opens a row
        // for it. A header without both of its markers stays where it is.
        const HeaderPlaces headers[] = {{self->achievementHeader, self->achievementClosedMarker, self->achievementOpenMarker},
                                        {self->levelHeader, self->levelClosedMarker, self->levelOpenMarker},
                                        {self->thirdHeader, self->thirdClosedMarker, self->thirdOpenMarker}};
        for (const HeaderPlaces& place : headers)
        {
            if (!AchLive(place.header) || !AchLive(place.closed) || !AchLive(place.open))
                continue;
            const ve::Vector3 closed = ve::Transform_get_position(place.closed);
            const ve::Vector3 open = ve::Transform_get_position(place.open);
            // Positions are read from the markers on every frame and are world positions, so the
            // headers follow the markers even if the layout shifts during the slide.
            ve::Transform_set_position(AchTransformOf(place.header), opening ? ve::Vector3_Lerp(closed, open, t) : ve::Vector3_Lerp(open, closed, t));
        }
    }

    // Changes the width alone and keeps the height, then puts the scrollbar back to 0 so that a
    // resized row is seen from its start.
    void AchSetContentWidth(AchievementScreen* self, float width)
    {
        if (!AchLive(self->content))
            return;
        const ve::Vector2 size = ve::RectTransform_get_sizeDelta(self->content);
        ve::RectTransform_set_sizeDelta(self->content, ve::Vector2{width, size.y});
        if (AchLive(self->scrollbar))
            ve::UI::Scrollbar_set_value(self->scrollbar, 0.0f);
    }

    // Spreads one category's pile into a row; the flag picks which cards move and which pile
    // merely rides on its header. The open flag is set after the last frame, so until then
    // isAnimating is what keeps other requests out.
    managed::Iterator AchOpenRoutine(AchievementScreen* self, bool achievements)
    {
        managed::ListObject* moving = achievements ? self->achievementCards : self->levelCards;
        managed::ListObject* riding = achievements ? self->levelCards : self->achievementCards;
        AchievementTabButton* ridingHeader = achievements ? self->levelHeader : self->achievementHeader;
        self->isAnimating = true;
        // The other pile travels with its header.
        CardList others(riding);
        for (int32_t i = 0; i < others.Count(); ++i)
        {
            if (!AchLive(others[i]) || !AchLive(ridingHeader))
                continue;
            // With true as the last argument the card keeps its world position while changing
            // parents, so the pile does not jump. Being put first among the siblings places it
            // before the header's other children, and as each card goes first in turn, the pile
            // ends up in reverse order.
            ve::Transform_SetParent(others[i], AchTransformOf(ridingHeader), true);
            ve::Transform_SetAsFirstSibling(others[i]);
        }
        CardList cards(moving);
        // The content must be wide enough for the whole row before the cards spread: with a
        // spacing of 200 and 5 cards it is 1000 plus the margin.
        AchSetContentWidth(self, self->rowSpacing * float(cards.Count()) + AchievementLayout::kRowMargin);
        // Start and target are recorded once per list index, so each frame interpolates between
        // fixed ends. A card that is gone still gets an entry, which keeps the indices in step
        // with the list.
        std::vector<ve::Vector3> starts, targets;
        for (int32_t k = 0; k < cards.Count(); ++k)
        {
            const ve::Vector2 at = AchLive(cards[k]) ? ve::RectTransform_get_anchoredPosition(cards[k]) : ve::Vector2{0.0f, 0.0f};
            starts.push_back(ve::Vector3{at.x, at.y, 0.0f});
            // Only x changes. With a row start of 100 and a spacing of 200, the third card (k = 2)
            // goes to 500 and keeps its y.
            targets.push_back(ve::Vector3{self->rowStartX + self->rowSpacing * float(k), at.y, 0.0f});
        }
        // t grows by the frame time, so the slide lasts about 1 minus kRoutineStart seconds
        // whatever the frame rate.
        float t = AchievementLayout::kRoutineStart + ve::Time_get_deltaTime();
        co_yield ve::NewWaitForEndOfFrame();
        for (;;)
        {
            // The list can change between two frames, for instance when a rebuild empties it, so
            // the loop is bounded by both the current count and the number of recorded starts.
            for (int32_t k = 0; k < cards.Count() && k < int32_t(starts.size()); ++k)
            {
                if (!AchLive(cards[k]))
                    continue;
                const ve::Vector3 at = ve::Vector3_Lerp(starts[size_t(k)], targets[size_t(k)], t);
                ve::RectTransform_set_anchoredPosition(cards[k], ve::Vector2{at.x, at.y});
            }
            AchMoveHeaders(self, true, t);
            // The test comes after the cards and headers have been placed, so the pass in which t
            // reaches 1 is still carried out. Testing first would leave them short of their
            // targets.
            if (t >= 1.0f)
                break;
            t += ve::Time_get_deltaTime();
            co_yield ve::NewWaitForEndOfFrame();
        }
        if (achievements)
            self->achievementsOpen = true;
        else
            self->levelsOpen = true;
        // Captions come on once the cards stand apart, and the lock is released last, when the
        // flags already describe the open row.
        AchShowCaptions(moving, true);
        self->anyPanelOpen = true;
        self->isAnimating = false;
    }

    // The reverse of opening: the row gathers at the header's closed marker and the headers slide
    // back. It works in world positions, since the pile's place is given by a marker elsewhere in
    // the hierarchy.
    managed::Iterator AchCloseRoutine(AchievementScreen* self, bool achievements)
    {
        managed::ListObject* moving = achievements ? self->achievementCards : self->levelCards;
        managed::ListObject* riding = achievements ? self->levelCards : self->achievementCards;
        ve::Transform* pileMarker = achievements ? self->achievementClosedMarker : self->levelClosedMarker;
        self->isAnimating = true;
        // Captions go off before the first movement, because the cards overlap more and more on
        // the way to the pile.
        AchShowCaptions(moving, false);
        // Narrowing the content also resets the scrollbar. Both happen before the starting
        // positions are read, so those are taken from the layout as it stands after the change.
        AchSetContentWidth(self, self->collapsedWidth);
        // Without a marker the cards gather at the world origin, moved by the pile depth.
        ve::Vector3 pile = AchLive(pileMarker) ? ve::Transform_get_position(pileMarker) : ve::Vector3{0.0f, 0.0f, 0.0f};
        pile.z += AchievementLayout::kPileDepth;
        CardList cards(moving);
        std::vector<ve::Vector3> starts;
        // A card that is gone gets the pile's own position as a placeholder, so that starts[k]
        // keeps matching cards[k].
        for (int32_t k = 0; k < cards.Count(); ++k)
            starts.push_back(AchLive(cards[k]) ? ve::Transform_get_position(cards[k]) : pile);
        float t = AchievementLayout::kRoutineStart + ve::Time_get_deltaTime();
        co_yield ve::NewWaitForEndOfFrame();
        for (;;)
        {
            for (int32_t k = 0; k < cards.Count() && k < int32_t(starts.size()); ++k)
                if (AchLive(cards[k]))
                    ve::Transform_set_position(cards[k], ve::Vector3_Lerp(starts[size_t(k)], pile, t));
            AchMoveHeaders(self, false, t);
            if (t >= 1.0f)
                break;
            t += ve::Time_get_deltaTime();
            co_yield ve::NewWaitForEndOfFrame();
        }
        // The open flags must be cleared before the pending tab is handled below, or ChangeTab
        // would find this row still open and start closing it again.
        if (achievements)
            self->achievementsOpen = false;
        else
            self->levelsOpen = false;
        self->anyPanelOpen = false;
        CardList others(riding);
        // The other pile leaves its header once that header is back in its closed place, and the
        // kept world position leaves the pile lying there.
        for (int32_t i = 0; i < others.Count(); ++i)
            if (AchLive(others[i]))
                ve::Transform_SetParent(others[i], self->cardContainer, true);
        self->isAnimating = false;
        // The lock is already off here; otherwise ChangeTab would log that the screen is busy and
        // drop the request. pendingTab is cleared before the call, since a value left behind would
        // open that tab after the next ordinary close as well.
        if (managed::String* pending = self->pendingTab; pending != nullptr)
        {
            self->pendingTab = nullptr;
            AchievementScreen_ChangeTab(self, pending);
        }
    }

    // Moves the open row by about a card (direction -1 left, 1 right), within its ends.
    void AchScrollByCard(AchievementScreen* self, int32_t direction)
    {
        const int32_t count = AchCount(self->achievementsOpen ? self->achievementCards : self->levelCards);
        // A single card gives no distance to scroll, and count - 1 would be a division by zero.
        if (!AchLive(self->scrollbar) || count < 2)
            return;
        // The scrollbar runs from 0 to 1 over count - 1 steps. With 5 cards a step is 0.25, so a
        // move right from 0.9 gives 1.15, which is clamped to 1.
        const float value = ve::UI::Scrollbar_get_value(self->scrollbar) + float(direction) / float(count - 1);
        ve::UI::Scrollbar_set_value(self->scrollbar, ve::Mathf_Clamp01(value));
    }

    // The coroutine's handle is dropped: the routines run to their own end and report through the
    // screen's flags.
    void AchStart(AchievementScreen* self, managed::Object* routine) { (void)ve::MonoBehaviour_StartCoroutine(self, routine); }
}

// ---- AchievementCard ----

void AchievementCard_Refresh(AchievementCard* self)
{
    ve::RequireReceiver(self);
    // The first field found set decides the look, and the build methods set one per card. A card
    // with none set is left as it is. Locked levels darken the medals, locked achievements the
    // level marks.
    if (self->progress != nullptr)
        AchDrawEarned(self);
    else if (self->levelUnlock != nullptr)
        AchDrawUnlockedLevel(self);
    else if (self->lockedLevel != nullptr)
        AchDrawLocked(self, self->medals);
    else if (self->lockedAchievement != nullptr)
        AchDrawLocked(self, self->levelMarks);
}

// ---- AchievementScreen ----

void AchievementScreen_ctor(AchievementScreen* self)
{
    // The three layout numbers are declared as stored fields, so values saved with the scene can
    // replace these defaults. The lists are created here so that the build methods can add cards
    // without testing for null.
    self->rowStartX = AchievementLayout::kRowStartX;
    self->rowSpacing = AchievementLayout::kRowSpacing;
    self->collapsedWidth = AchievementLayout::kCollapsedWidth;
    self->icons = AchNewList(NamedSpriteListClass());
    self->achievementCards = AchNewList(AchCardListClass());
    self->levelCards = AchNewList(AchCardListClass());
    self->thirdCards = AchNewList(AchCardListClass());
}

// Builds the cards for the first time and sets hasStarted, which hands later rebuilds over to
// OnEnable.
void AchievementScreen_Start(AchievementScreen* self)
{
    ve::RequireReceiver(self);
    AchievementScreen_Rebuild(self);
    self->hasStarted = true;
    self->anyPanelOpen = false;
    self->isAnimating = false;
    // Without a data store the headers keep the look they have in the scene. Otherwise the two
    // working categories get the on look and the third the off look.
    if (!AchLive(DataStore::GetInstance()))
        return;
    if (AchLive(self->achievementHeader))
        AchievementTabButton_SetState(self->achievementHeader, true);
    if (AchLive(self->levelHeader))
        AchievementTabButton_SetState(self->levelHeader, true);
    if (AchLive(self->thirdHeader))
        AchievementTabButton_SetState(self->thirdHeader, false);
}

// The engine enables a component before its Start, so the flag keeps the first activation from
// building the cards twice. Each later activation rebuilds them and so picks up progress made in
// the meantime.
void AchievementScreen_OnEnable(AchievementScreen* self)
{
    ve::RequireReceiver(self);
    if (self->hasStarted)
        AchievementScreen_Rebuild(self);
}

void AchievementScreen_Update(AchievementScreen* self)
{
    ve::RequireReceiver(self);
    // Escape acts as the Back button, except while a tutorial is running.
    if (ve::Input_GetKeyDown(AchievementLayout::kEscapeKey) && !GameFlow::TutorialRunning())
        AchievementScreen_Back(self);
    // Arrow keys scroll a row that is fully open; during a slide the scrollbar is left alone.
    if ((self->achievementsOpen || self->levelsOpen) && !self->isAnimating)
    {
        if (ve::Input_GetKeyDown(AchievementLayout::kRightArrowKey))
            AchScrollByCard(self, 1);
        if (ve::Input_GetKeyDown(AchievementLayout::kLeftArrowKey))
            AchScrollByCard(self, -1);
    }
}

// Opens the named category, closing the other one first if needed. A request made during a slide
// is logged and dropped, not queued; pendingTab serves the close-then-open case alone.
void AchievementScreen_ChangeTab(AchievementScreen* self, managed::String* tabName)
{
    ve::RequireReceiver(self);
    if (self->isAnimating)
    {
        LogTool_Log(GameNames::kAchievementBusyText, 5, 12);
        return;
    }
    const std::string name = GameFlow::ToStd(tabName);
    // The other category's row stands open: it gathers into its pile first, then this one opens.
    const bool otherOpen = (name == GameNames::kAchievementTabName && self->levelsOpen) || (name == GameNames::kLevelTabName && self->achievementsOpen);
    if (otherOpen)
    {
        // For example, with the level row open and the achievement tab chosen, the achievement
        // name is stored and the level row closes. The closing routine then calls this method
        // again with both open flags false, and the achievement row opens.
        self->pendingTab = tabName;
        AchStart(self, self->levelsOpen ? AchievementScreen_CloseLevelsRoutine(self) : AchievementScreen_CloseAchievementsRoutine(self));
        return;
    }
    // This category's row stands open already.
    if ((name == GameNames::kAchievementTabName && self->achievementsOpen) || (name == GameNames::kLevelTabName && self->levelsOpen))
        return;
    if (name == GameNames::kAchievementTabName)
        AchStart(self, AchievementScreen_OpenAchievementsRoutine(self));
    else if (name == GameNames::kLevelTabName)
        AchStart(self, AchievementScreen_OpenLevelsRoutine(self));
    self->anyPanelOpen = true;
}

// Goes back one step at a time: with a row open the first call gathers it into its pile and stays
// on the screen, and a further call after the slide leaves the screen.
void AchievementScreen_Back(AchievementScreen* self)
{
    ve::RequireReceiver(self);
    if (self->isAnimating)
    {
        LogTool_Log(GameNames::kAchievementBusyText, 5, 12);
        return;
    }
    if (self->anyPanelOpen)
    {
        if (self->achievementsOpen)
            AchStart(self, AchievementScreen_CloseAchievementsRoutine(self));
        if (self->levelsOpen)
            AchStart(self, AchievementScreen_CloseLevelsRoutine(self));
        return;
    }
    // The achievement cards are destroyed before the stack is looked up, so they are gone even
    // when the lookup fails and the exception is raised.
    AchievementScreen_ClearCards(self);
    UIScreenStack* stack = UIScreenStack::GetInstance();
    if (!AchLive(stack))
        managed::RaiseNullReference("Object reference not set to an instance of an object");
    UIScreenStack_GoBack(stack);
}

// Throws away the existing cards and builds both categories anew from the store, so it can be
// called repeatedly without doubling the cards.
void AchievementScreen_Rebuild(AchievementScreen* self)
{
    ve::RequireReceiver(self);
    if (AchLive(self->cardContainer))
    {
        // The forward index counts on destroyed children staying in the hierarchy until the loop
        // is over; immediate removal would shift the rest down and skip every second one.
        for (int32_t i = 0; i < ve::Transform_get_childCount(self->cardContainer); ++i)
        {
            ve::Transform* child = ve::Transform_GetChild(self->cardContainer, i);
            if (child != self->cardContainer)
                ve::Object_Destroy(ve::Component_get_gameObject(child));
        }
    }
    // The lists are cleared as well as the container, because a pile riding on its header is not a
    // child of the container at that time. They must be empty before the build methods add new
    // entries.
    AchDestroyCards(self->achievementCards);
    AchDestroyCards(self->levelCards);
    AchievementScreen_BuildAchievementCards(self);
    AchievementScreen_BuildLevelCards(self);
}

// Destroys the achievement cards alone; the level cards stay in their list until the next Rebuild.
void AchievementScreen_ClearCards(AchievementScreen* self)
{
    ve::RequireReceiver(self);
    AchDestroyCards(self->achievementCards);
}

// Gathers the keys of the saved records first, then walks the definitions, so the definitions set
// the cards' order. With records A, B, A and definitions A, B, C, the result is A from its first
// record, B earned and C locked. A record without a definition gets no card.
void AchievementScreen_BuildAchievementCards(AchievementScreen* self)
{
    ve::RequireReceiver(self);
    DataStore* store = DataStore::GetInstance();
    if (!AchLive(store) || store->definitions == nullptr || store->save == nullptr)
        return;
    managed::ListOf<AchievementProgress*> records(store->save->achievements);
    std::vector<std::string> keys;
    for (int32_t i = 0; i < AchCount(store->save->achievements); ++i)
    {
        // Empty entries and repeated keys are passed over, so each saved key is logged once.
        if (records[i] == nullptr || AchHasKey(keys, records[i]->key))
            continue;
        AchAddKey(keys, records[i]->key);
        LogTool_Log(GameNames::kAchievementRecordText + GameFlow::ToStd(records[i]->key), 2, 12);
    }
    managed::ListOf<AchievementDefinition*> definitions(store->definitions->achievementDefs);
    for (int32_t d = 0; d < AchCount(store->definitions->achievementDefs); ++d)
    {
        AchievementDefinition* definition = definitions[d];
        if (definition == nullptr)
            continue;
        if (!keys.empty() && AchHasKey(keys, definition->key))
        {
            AchievementProgress* record = nullptr;
            // The search ends at the first match, so the earliest of several records with the same
            // key is the one displayed.
            for (int32_t i = 0; i < AchCount(store->save->achievements) && record == nullptr; ++i)
                if (records[i] != nullptr && GameFlow::SameText(records[i]->key, definition->key))
                    record = records[i];
            // The keys were taken from these same records, so this is reached only if the two ways
            // of comparing text disagree. The achievement is then logged and gets no card.
            if (record == nullptr)
            {
                LogTool_Log(GameNames::kAchievementNoRecordText + GameFlow::ToStd(definition->key) + GameNames::kAchievementKeyCountText +
                                std::to_string(keys.size()),
                            4, 12);
                continue;
            }
            AchievementCard* card = AchNewCard(self);
            card->progress = record;
            AchPlaceCard(self, card, definition->key, true, self->achievementHeader, self->achievementCards);
        }
        else
        {
            AchievementCard* card = AchNewCard(self);
            card->lockedAchievement = definition;
            AchPlaceCard(self, card, definition->key, false, self->achievementHeader, self->achievementCards);
        }
    }
}

// Works like the achievement build, with records of unlocked levels. The starting level is left
// out of both the records and the definitions, so it has no card either way.
void AchievementScreen_BuildLevelCards(AchievementScreen* self)
{
    ve::RequireReceiver(self);
    DataStore* store = DataStore::GetInstance();
    if (!AchLive(store) || store->definitions == nullptr || store->save == nullptr)
        return;
    const std::string startKey = GameNames::kStartingLevelKey;
    managed::ListOf<LevelUnlock*> records(store->save->levelUnlocks);
    std::vector<std::string> keys;
    for (int32_t i = 0; i < AchCount(store->save->levelUnlocks); ++i)
    {
        if (records[i] == nullptr || GameFlow::ToStd(records[i]->key) == startKey || AchHasKey(keys, records[i]->key))
            continue;
        AchAddKey(keys, records[i]->key);
        LogTool_LogPlain(GameNames::kAchievementRecordText + GameFlow::ToStd(records[i]->key));
    }
    managed::ListOf<LevelDefinition*> definitions(store->definitions->levelDefs);
    for (int32_t d = 0; d < AchCount(store->definitions->levelDefs); ++d)
    {
        LevelDefinition* definition = definitions[d];
        if (definition == nullptr || GameFlow::ToStd(definition->key) == startKey)
            continue;
        // The record stays null for a level that is not unlocked, and that one pointer then
        // decides between the unlocked and the locked card as well as the icon's alpha and the
        // tilt.
        LevelUnlock* record = nullptr;
        if (AchHasKey(keys, definition->key))
            for (int32_t i = 0; i < AchCount(store->save->levelUnlocks) && record == nullptr; ++i)
                if (records[i] != nullptr && GameFlow::SameText(records[i]->key, definition->key))
                    record = records[i];
        AchievementCard* card = AchNewCard(self);
        if (record != nullptr)
            card->levelUnlock = record;
        else
            card->lockedLevel = definition;
        AchPlaceCard(self, card, definition->key, record != nullptr, self->levelHeader, self->levelCards);
        LogTool_LogPlain(GameNames::kAchievementLevelText + GameFlow::ToStd(definition->key));
    }
}

ve::Sprite* AchievementScreen_GetIcon(AchievementScreen* self, managed::String* key)
{
    ve::RequireReceiver(self);
    return NamedSprite_FindInList(self->icons, key);
}

// This and the three methods after it are the entry points of the two shared routines, true
// standing for achievements and false for levels. The object returned is an enumerator to be
// passed to StartCoroutine, as ChangeTab and Back do.
managed::Object* AchievementScreen_OpenAchievementsRoutine(AchievementScreen* self)
{
    ve::RequireReceiver(self);
    return AchOpenRoutine(self, true).Get();
}

managed::Object* AchievementScreen_OpenLevelsRoutine(AchievementScreen* self)
{
    ve::RequireReceiver(self);
    return AchOpenRoutine(self, false).Get();
}

managed::Object* AchievementScreen_CloseAchievementsRoutine(AchievementScreen* self)
{
    ve::RequireReceiver(self);
    return AchCloseRoutine(self, true).Get();
}

managed::Object* AchievementScreen_CloseLevelsRoutine(AchievementScreen* self)
{
    ve::RequireReceiver(self);
    return AchCloseRoutine(self, false).Get();
}

// ---- Classes ----

void DeclareAchievementScreenClasses(managed::Image* image)
{
    using namespace managed;
    // Marks run-time state: private and not stored with the scene. Fields declared without it are
    // the references and numbers set up in the scene or prefab.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");

    auto card = DeclareClass<AchievementCard>(image, "", "AchievementCard", ClassOf<ve::MonoBehaviour>());
    card.Field("picture", &AchievementCard::picture);
    // The C++ member is a plain array pointer that does not tell its element type, so FieldOf
    // names it explicitly. The list fields of the screen are declared the same way.
    card.FieldOf("earnedPictures", &AchievementCard::earnedPictures, TypeRef{ArrayOf(ClassOf<ve::Sprite>())});
    card.Field("lockedPicture", &AchievementCard::lockedPicture);
    card.Field("unlockedLevelPicture", &AchievementCard::unlockedLevelPicture);
    card.Field("progress", &AchievementCard::progress, kState);
    card.Field("lockedAchievement", &AchievementCard::lockedAchievement, kState);
    card.Field("lockedLevel", &AchievementCard::lockedLevel, kState);
    card.Field("levelUnlock", &AchievementCard::levelUnlock, kState);
    card.Field("caption", &AchievementCard::caption);
    card.Field("icon", &AchievementCard::icon);
    card.Field("levelMarks", &AchievementCard::levelMarks);
    card.Field("medals", &AchievementCard::medals);
    card.Field("progressBar", &AchievementCard::progressBar);
    card.InstanceMethod<&AchievementCard_Refresh>("Refresh");

    // One type reference serves the three card lists and comes from the same helper the
    // constructor uses, so the declared type and the created lists agree.
    const TypeRef cards{AchCardListClass()};
    auto screen = DeclareClass<AchievementScreen>(image, "", "AchievementScreen", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(screen);
    screen.Field("cardPrefab", &AchievementScreen::cardPrefab);
    screen.Field("cardContainer", &AchievementScreen::cardContainer);
    screen.Field("content", &AchievementScreen::content);
    screen.Field("rowStartX", &AchievementScreen::rowStartX);
    screen.Field("rowSpacing", &AchievementScreen::rowSpacing);
    screen.Field("collapsedWidth", &AchievementScreen::collapsedWidth);
    screen.FieldOf("icons", &AchievementScreen::icons, TypeRef{NamedSpriteListClass()});
    screen.Field("anyPanelOpen", &AchievementScreen::anyPanelOpen, kState);
    screen.FieldOf("achievementCards", &AchievementScreen::achievementCards, cards, kState);
    screen.Field("achievementHeader", &AchievementScreen::achievementHeader);
    screen.Field("achievementClosedMarker", &AchievementScreen::achievementClosedMarker);
    screen.Field("achievementsOpen", &AchievementScreen::achievementsOpen, kState);
    screen.FieldOf("levelCards", &AchievementScreen::levelCards, cards, kState);
    screen.Field("levelHeader", &AchievementScreen::levelHeader);
    screen.Field("levelOpenMarker", &AchievementScreen::levelOpenMarker);
    screen.Field("levelClosedMarker", &AchievementScreen::levelClosedMarker);
    screen.Field("levelsOpen", &AchievementScreen::levelsOpen, kState);
    screen.FieldOf("thirdCards", &AchievementScreen::thirdCards, cards, kState);
    screen.Field("thirdHeader", &AchievementScreen::thirdHeader);
    screen.Field("thirdOpenMarker", &AchievementScreen::thirdOpenMarker);
    screen.Field("thirdClosedMarker", &AchievementScreen::thirdClosedMarker);
    screen.Field("achievementOpenMarker", &AchievementScreen::achievementOpenMarker);
    screen.Field("scrollbar", &AchievementScreen::scrollbar);
    screen.Field("isAnimating", &AchievementScreen::isAnimating, kState);
    screen.Field("hasStarted", &AchievementScreen::hasStarted, kState);
    screen.Field("pendingTab", &AchievementScreen::pendingTab, kState);

    screen.InstanceMethod<&AchievementScreen_ctor>(".ctor");
    // Start, OnEnable and Update are called by the engine, which finds them by these names;
    // renaming one here would stop it from being called.
    screen.InstanceMethod<&AchievementScreen_Start>("Start", kMethodPrivate);
    screen.InstanceMethod<&AchievementScreen_OnEnable>("OnEnable", kMethodPrivate);
    screen.InstanceMethod<&AchievementScreen_Update>("Update", kMethodPrivate);
    screen.InstanceMethod<&AchievementScreen_ChangeTab>("ChangeTab");
    screen.InstanceMethod<&AchievementScreen_Back>("Back");
    screen.InstanceMethod<&AchievementScreen_Rebuild>("Rebuild");
    screen.InstanceMethod<&AchievementScreen_ClearCards>("ClearCards");
    screen.InstanceMethod<&AchievementScreen_BuildAchievementCards>("BuildAchievementCards");
    screen.InstanceMethod<&AchievementScreen_BuildLevelCards>("BuildLevelCards");
    screen.InstanceMethod<&AchievementScreen_GetIcon>("GetIcon");
    // In C++ the routines return a plain Object pointer, so the managed return type IEnumerator
    // has to be stated separately.
    screen.InstanceMethod<&AchievementScreen_OpenAchievementsRoutine>("OpenAchievementsRoutine").Returns(enumerator);
    screen.InstanceMethod<&AchievementScreen_OpenLevelsRoutine>("OpenLevelsRoutine").Returns(enumerator);
    screen.InstanceMethod<&AchievementScreen_CloseAchievementsRoutine>("CloseAchievementsRoutine").Returns(enumerator);
    screen.InstanceMethod<&AchievementScreen_CloseLevelsRoutine>("CloseLevelsRoutine").Returns(enumerator);
}
