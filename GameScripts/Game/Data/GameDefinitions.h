#pragma once
// The game's tuning data ("Assembly-CSharp.dll", global namespace): BalanceTables and its element
// records. The fields are the definitions document's JSON members in document order; the data store
// reads the document with the engine's JSON utility and may replace it with a downloaded one.
//
// The 8-byte members no part of the data core reads are texts, except a level stage's `stageB`,
// the coin amount of its mark, which is a 64-bit integer.
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedHandles.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace GameData
{
    // Texts the records start with.
    inline constexpr const char* kCoinRewardKind = "coins";  // PlainEntry's default key
    inline constexpr const char* kDefaultItemKey = "item";
    inline constexpr const char* kDefaultItemTextA = "Item";
    inline constexpr const char* kDefaultItemTextB = "An item";
    inline constexpr const char* kDefaultEffectKey = "effect";
    inline constexpr const char* kDefaultEffectText = "An effect";
    inline constexpr const char* kDefaultEnemyPrefab = "Enemy";
    inline constexpr const char* kDefaultEnemyCard = "EnemyCard";
    inline constexpr int32_t kLevelStageCount = 3;
    // levelKind: 0 the plain card; 1 and 2 the card's alternative layout.
    inline constexpr int32_t kLevelKindPlain = 0;
    inline constexpr int32_t kLevelKindTimed = 1;
    inline constexpr int32_t kLevelKindTarget = 2;
}

class StatBlock : public managed::Object
{
public:
    int32_t stat1, stat2, stat3, stat4, stat5, stat6, stat7, stat8;
    managed::Object* statKeys;  // List<string> [empty]; the first names a weapon attachment
};

class CharacterDefinition : public managed::Object
{
public:
    managed::String* key;
    managed::String* charA;
    managed::Object* keyListA;  // List<string> [empty]
    managed::Object* keyListB;  // List<string> [empty]
    managed::String* extraA;
    StatBlock* statBlock;
    int32_t price;
    managed::Object* keyListC;  // List<string> [empty]
    float charValue;
};

class BundleDefinition : public managed::Object
{
public:
    managed::String* key;
    managed::String* bundleA;
    managed::String* bundleB;
    managed::String* bundleC;  // read by the shop
    int32_t bundleValue1;
    int32_t bundleValue2;
};

class BundleEntry : public managed::Object
{
public:
    managed::String* key;
    int32_t entryValue1, entryValue2, entryValue3, entryValue4;
};

class UpgradeDefinition : public managed::Object
{
public:
    managed::String* key;
    managed::String* upgradeA;
    managed::String* upgradeB;
    managed::String* upgradeC;
    managed::String* upgradeD;  // read by the shop
    int32_t price;
    float upgradeValue;
    StatBlock* statBlock;
    float directorBonus;
};

class EnemyRange : public managed::Object
{
public:
    int32_t low;
    float high;
};

class EnemyDefinition : public managed::Object
{
public:
    managed::String* key;
    managed::String* enemyA;
    managed::Object* valueListA;  // List<int> [empty], one entry a weapon
    managed::Object* valueListB;  // List<int> [empty]
    float enemyFloat1, enemyFloat2, enemyFloat3;
    int32_t enemyValue1, enemyValue2, enemyValue3, enemyValue4, enemyValue5, enemyValue6;
    EnemyRange* range;
    managed::String* speciesKey;
    float cardBar1, cardBar2, cardBar3;  // [1 each]
    managed::String* prefabName;         // [GameData::kDefaultEnemyPrefab]
    managed::String* cardName;           // [GameData::kDefaultEnemyCard]
};

class AchievementDefinition : public managed::Object
{
public:
    managed::String* key;
    managed::String* title;
    managed::String* category;
    managed::Object* thresholds;  // List<int> [empty]: entry n the target of level n+1
    managed::Object* rewards;     // List<int> [empty]: entry n the coins of level n+1
};

class RewardPick : public managed::Object
{
public:
    managed::String* key;
    int32_t pickValue1;  // [5]
    int32_t pickValue2;  // [1000]
};

class LevelStage : public managed::Object
{
public:
    managed::String* stageA;  // [""] the mark's name on the card
    int64_t stageB;           // [0] the mark's coins
};

class LevelDefinition : public managed::Object
{
public:
    managed::String* key;
    managed::String* levelA;
    managed::String* levelB;
    managed::String* levelC;
    managed::String* levelD;
    managed::String* sceneName;
    managed::Array* stages;  // LevelStage[3] [3 empty slots]
    int32_t levelKind;       // GameData::kLevelKind…
};

class PlainEntry : public managed::Object
{
public:
    managed::String* key;  // [GameData::kCoinRewardKind]
    int32_t plainValue;    // [100]
};

class ItemDefinition : public managed::Object
{
public:
    managed::String* key;        // [GameData::kDefaultItemKey]
    managed::String* itemTextA;  // [GameData::kDefaultItemTextA]
    managed::String* itemTextB;  // [GameData::kDefaultItemTextB]
    float cooldown;              // [30]
    float itemValue1;
    float itemValue2;
    float itemValue3;
    float itemScale;             // [1]
    managed::String* altKey;     // [""]
    managed::String* prefabName; // [""]
};

class ItemVisual : public managed::Object
{
public:
    managed::String* key;
    int32_t kind;  // only kind 1 is found
    int32_t visualValue;
};

class NoticeEntry : public managed::Object
{
public:
    managed::String* key;  // a notification text
    float noticeValue;
};

class EffectDefinition : public managed::Object
{
public:
    managed::String* key;         // [GameData::kDefaultEffectKey]
    managed::String* effectText;  // [GameData::kDefaultEffectText]
    int32_t effectLevel;          // [5]
    float effectScale;            // [1]
    managed::String* altKey;      // [""]
    managed::String* effectName;  // [""]
};

class BalanceTables : public managed::Object
{
public:
    managed::Object* characterDefs;    // List<CharacterDefinition>
    managed::Object* bundleDefs;       // List<BundleDefinition>
    managed::Object* bundleEntries;    // List<BundleEntry>
    managed::Object* upgradeDefs;      // List<UpgradeDefinition>
    managed::Object* enemyDefs;        // List<EnemyDefinition>
    managed::Object* achievementDefs;  // List<AchievementDefinition>
    managed::Object* rewardPicks;      // List<RewardPick>
    managed::Object* levelDefs;        // List<LevelDefinition>
    managed::Object* plainEntries;     // List<PlainEntry>: the daily-reward cycle
    managed::Object* itemDefs;         // List<ItemDefinition>
    managed::Object* itemVisuals;      // List<ItemVisual>
    managed::Object* noticeEntries;    // List<NoticeEntry>
    managed::Object* effectDefs;       // List<EffectDefinition>
    int32_t socialLoginReward;         // [250]
    int32_t inviteReward;              // [150]
    int32_t shareReward;               // [100]
    int32_t dataVersion;               // [1]
    int32_t cloudUploadInterval;       // [600] seconds
    int32_t definitionsCheckInterval;  // [120] seconds
    int32_t spareValue;                // [5000]
};

// New records with their defaults (what the managed constructors make).
BalanceTables* NewBalanceTables();
StatBlock* NewStatBlock();
CharacterDefinition* NewCharacterDefinition(managed::String* key);
UpgradeDefinition* NewUpgradeDefinition(managed::String* key);
EnemyDefinition* NewEnemyDefinition(managed::String* key);
AchievementDefinition* NewAchievementDefinition(managed::String* key);
LevelDefinition* NewLevelDefinition(managed::String* key);
LevelStage* NewLevelStage();
PlainEntry* NewPlainEntry();
ItemDefinition* NewItemDefinition();
ItemVisual* NewItemVisual(managed::String* key, int32_t kind);
EffectDefinition* NewEffectDefinition();
// Any element record by its class (BundleDefinition, BundleEntry, RewardPick, NoticeEntry… too).
managed::Object* NewDefinitionRecord(managed::Class* recordClass);

void DeclareGameDefinitionClasses(managed::Image* image);
