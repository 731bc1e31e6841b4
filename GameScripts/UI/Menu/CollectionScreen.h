#pragma once
// The game's catalogue page ("Assembly-CSharp.dll", global namespace): three tabs list the enemy
// kinds (by species key), the items and the effects the definitions know, one entry per distinct
// key, each an instance of one entry prefab made once per screen and kept. Picking an entry shows
// its card: the enemy card on the enemy tab, the item card on the other two. Every key has a seen
// flag in the save's species list; an unseen entry carries a new mark, a tab button a badge while
// its tab holds an unseen key, and the lobby its collection badge while any tab does. Seen flags
// change in memory while browsing and are saved when the page closes.
//
// A tab without entries selects nothing and shows no card.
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
class ItemInfoCard;

namespace CollectionText
{
    inline constexpr const char* kShowingTab = "Collection: showing tab ";
    inline constexpr const char* kUnseenEnemy = "Collection: unseen enemy ";
    inline constexpr const char* kSeenFlag = "Collection: seen ";
    inline constexpr const char* kNoLabel = "Collection: entry without a label: ";
    inline constexpr const char* kNoMark = "Collection: entry without a new mark: ";
}

class CollectionEntry;

class CollectionScreen : public SingletonBehaviour<CollectionScreen>
{
public:
    VeltoEngine::GameObject* enemyTabBadge;
    VeltoEngine::GameObject* itemTabBadge;
    VeltoEngine::GameObject* effectTabBadge;
    VeltoEngine::GameObject* entryPrefab;
    VeltoEngine::RectTransform* content;
    managed::ListObject* enemyEntries;   // List<CollectionEntry> [empty]
    managed::ListObject* itemEntries;    // List<CollectionEntry> [empty]
    managed::ListObject* effectEntries;  // List<CollectionEntry> [empty]
    float entryHeight;                   // [40]
    bool built;
    int32_t currentTab;  // 0 enemies, 1 items, 2 effects
    ItemInfoCard* itemCard;
    VeltoEngine::MonoBehaviour* enemyCard;  // the enemy card (its Show is the game's service member)
    VeltoEngine::UI::Scrollbar* scrollbar;
    VeltoEngine::UI::Slider* scrollSlider;
};

void CollectionScreen_ctor(CollectionScreen* self);
void CollectionScreen_OnEnable(CollectionScreen* self);  // Build
void CollectionScreen_Build(CollectionScreen* self);
void CollectionScreen_ShowEnemyTab(CollectionScreen* self);
void CollectionScreen_ShowItemTab(CollectionScreen* self);
void CollectionScreen_ShowEffectTab(CollectionScreen* self);
void CollectionScreen_ShowCurrentTab(CollectionScreen* self);
void CollectionScreen_DeselectAll(CollectionScreen* self);
void CollectionScreen_ShowCard(CollectionScreen* self, managed::String* key);
void CollectionScreen_RefreshTabBadges(CollectionScreen* self);
void CollectionScreen_UpdateBadges(CollectionScreen* self);
bool CollectionScreen_HasUnseenEntries(CollectionScreen* self);
bool CollectionScreen_HasEnemyEntry(CollectionScreen* self, managed::String* key);
bool CollectionScreen_HasItemEntry(CollectionScreen* self, managed::String* key);
bool CollectionScreen_HasEffectEntry(CollectionScreen* self, managed::String* key);
bool CollectionScreen_IsSeen(managed::String* key);
void CollectionScreen_MarkSeen(managed::String* key);
void CollectionScreen_OnScrollbarChanged(CollectionScreen* self, float value);
void CollectionScreen_OnSliderChanged(CollectionScreen* self, float value);
void CollectionScreen_Close(CollectionScreen* self);

class CollectionEntry : public VeltoEngine::MonoBehaviour
{
public:
    managed::String* key;  // [""]
    VeltoEngine::GameObject* newMark;
    bool isNew;
    bool isSelected;
    VeltoEngine::GameObject* highlight;
    VeltoEngine::UI::Text* label;
};

void CollectionEntry_ctor(CollectionEntry* self);
void CollectionEntry_Refresh(CollectionEntry* self);
void CollectionEntry_OnClick(CollectionEntry* self);
void CollectionEntry_Deselect(CollectionEntry* self);

void DeclareCollectionClasses(managed::Image* image);
