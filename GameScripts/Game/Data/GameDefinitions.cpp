/*
 * Creates the records that hold the game's definitions, filled with default values, and declares
 * their classes, fields and constructors to the managed runtime. C++ callers use the typed New
 * functions, while a caller holding just a runtime class uses NewDefinitionRecord. Both paths
 * share the same constructor functions, which the declaration step registers as ".ctor", so the
 * classes must be declared before records are made. BalanceTables is the root that owns the lists
 * of the other records, and those lists start empty.
 */
#include "GameScripts/Game/Data/GameDefinitions.h"

#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // Allocates without running a constructor, so each field starts as zero or null. Callers
    // either run the constructor function next or rely on that zeroed state, as NewItemVisual
    // does.
    template <class T>
    T* DefinitionsNewRaw()
    {
        return static_cast<T*>(managed::ObjectNew(managed::ClassOf<T>()));
    }

    managed::Class* DefinitionsStringClass() { return managed::GetCoreClass("System", "String"); }
    managed::Class* DefinitionsIntClass() { return managed::GetCoreClass("System", "Int32"); }
    // Each call gives a separate list, so no two records, and no two fields of one record, ever
    // share one by default.
    managed::Object* DefinitionsStrings() { return GameData::NewListOf(DefinitionsStringClass()); }
    // The elements are plain integers, not references, so GameData::ListItem and ListAdd, which
    // treat elements as object pointers, must not be used on these lists.
    managed::Object* DefinitionsInts() { return GameData::NewListOf(DefinitionsIntClass()); }
    managed::String* DefinitionsEmpty() { return managed::StringNew(""); }

    // Sets the one reference in the block; stat1 to stat8 keep the zero they got from allocation.
    void StatBlock_ctor(StatBlock* self) { self->statKeys = DefinitionsStrings(); }

    // Leaves key null on purpose of the split with NewCharacterDefinition, which assigns it
    // afterwards. A record made through NewDefinitionRecord therefore has a null key until its
    // maker fills it in. The bundle, upgrade, enemy, achievement and level constructors follow the
    // same rule.
    void CharacterDefinition_ctor(CharacterDefinition* self)
    {
        self->charA = DefinitionsEmpty();
        self->keyListA = DefinitionsStrings();
        self->keyListB = DefinitionsStrings();
        self->extraA = DefinitionsEmpty();
        // A fresh block for each character, so changing one character's stats cannot alter
        // another's, and the pointer is set from the start.
        self->statBlock = NewStatBlock();
        self->keyListC = DefinitionsStrings();
    }

    void BundleDefinition_ctor(BundleDefinition* self)
    {
        self->bundleA = DefinitionsEmpty();
        self->bundleB = DefinitionsEmpty();
        self->bundleC = DefinitionsEmpty();
    }

    // Has nothing to set because zero and null are the defaults here. It exists so that the class
    // still has a ".ctor" to register, like the other records.
    void BundleEntry_ctor(BundleEntry*) {}

    // The numbers, price and upgradeValue among them, stay zero, so an upgrade adds up to nothing
    // until its values are filled in.
    void UpgradeDefinition_ctor(UpgradeDefinition* self)
    {
        self->upgradeA = DefinitionsEmpty();
        self->upgradeB = DefinitionsEmpty();
        self->upgradeC = DefinitionsEmpty();
        self->upgradeD = DefinitionsEmpty();
        self->statBlock = NewStatBlock();
    }

    void EnemyRange_ctor(EnemyRange*) {}

    void EnemyDefinition_ctor(EnemyDefinition* self)
    {
        self->enemyA = DefinitionsEmpty();
        self->valueListA = DefinitionsInts();
        self->valueListB = DefinitionsInts();
        // Raw allocation is enough because EnemyRange_ctor is empty, which leaves low and high at
        // 0. If that constructor ever gains work, this line has to run it too, and DefinitionsNew
        // is defined further down, so it would have to move above this point.
        self->range = DefinitionsNewRaw<EnemyRange>();
        self->speciesKey = DefinitionsEmpty();
        // These three are set by hand because allocation would leave them at 0; the other enemy
        // floats and values do keep 0.
        self->cardBar1 = 1.0f;
        self->cardBar2 = 1.0f;
        self->cardBar3 = 1.0f;
        // An enemy that is given no names of its own still carries a prefab name and a card name,
        // never null ones.
        self->prefabName = managed::StringNew(GameData::kDefaultEnemyPrefab);
        self->cardName = managed::StringNew(GameData::kDefaultEnemyCard);
    }

    void AchievementDefinition_ctor(AchievementDefinition* self)
    {
        self->title = DefinitionsEmpty();
        self->category = DefinitionsEmpty();
        // Both lists start with a count of 0, so code that walks the thresholds of a new
        // achievement has no steps to visit and must not index into rewards.
        self->thresholds = DefinitionsInts();
        self->rewards = DefinitionsInts();
    }

    // Unlike most keyed records here, the key starts as an empty text instead of null, since there
    // is no New function that takes a key for this type.
    void RewardPick_ctor(RewardPick* self)
    {
        self->key = DefinitionsEmpty();
        self->pickValue1 = 5;
        self->pickValue2 = 1000;
    }

    void LevelStage_ctor(LevelStage* self) { self->stageA = DefinitionsEmpty(); }

    void LevelDefinition_ctor(LevelDefinition* self)
    {
        self->levelA = DefinitionsEmpty();
        self->levelB = DefinitionsEmpty();
        self->levelC = DefinitionsEmpty();
        self->levelD = DefinitionsEmpty();
        self->sceneName = DefinitionsEmpty();
        // Three slots, one per mark of the level; the document writes each as a default stage.
        self->stages = managed::ArrayNew(managed::ClassOf<LevelStage>(), GameData::kLevelStageCount);
        // A new array of references holds nulls, so each slot needs its own stage object. Without
        // this loop, reading a stage of a new level would go through a null pointer. The slots get
        // distinct objects, so editing one mark leaves the others alone.
        for (int32_t i = 0; i < GameData::kLevelStageCount; ++i)
            self->stages->Elements<LevelStage*>()[i] = NewLevelStage();
    }

    // The default is a complete entry, the coin kind with a value of 100, which is why
    // NewPlainEntry needs no key argument.
    void PlainEntry_ctor(PlainEntry* self)
    {
        self->key = managed::StringNew(GameData::kCoinRewardKind);
        self->plainValue = 100;
    }

    // Supplies its own key and texts, so NewItemDefinition takes no arguments. The key is the same
    // constant for each new item, so a caller adding several must set distinct keys if lookups by
    // key are to tell them apart. itemValue1 to itemValue3 stay zero.
    void ItemDefinition_ctor(ItemDefinition* self)
    {
        self->key = managed::StringNew(GameData::kDefaultItemKey);
        self->itemTextA = managed::StringNew(GameData::kDefaultItemTextA);
        self->itemTextB = managed::StringNew(GameData::kDefaultItemTextB);
        self->cooldown = 30.0f;
        // A scale has to start at 1 to leave a size unchanged when multiplied; the zero from
        // allocation would not do that.
        self->itemScale = 1.0f;
        self->altKey = DefinitionsEmpty();
        self->prefabName = DefinitionsEmpty();
    }

    // Empty but registered as ".ctor". NewItemVisual skips it, so any default added here must be
    // added there as well.
    void ItemVisual_ctor(ItemVisual*) {}
    void NoticeEntry_ctor(NoticeEntry* self) { self->key = DefinitionsEmpty(); }

    // Works as the item constructor does: key and text come from constants, and altKey and
    // effectName start empty instead of null.
    void EffectDefinition_ctor(EffectDefinition* self)
    {
        self->key = managed::StringNew(GameData::kDefaultEffectKey);
        self->effectText = managed::StringNew(GameData::kDefaultEffectText);
        self->effectLevel = 5;
        self->effectScale = 1.0f;
        self->altKey = DefinitionsEmpty();
        self->effectName = DefinitionsEmpty();
    }

    // Gives each table an empty list, so code can count or walk a table right after construction
    // without a null check. No definition records are made here, so a lookup in a new
    // BalanceTables finds no match.
    void BalanceTables_ctor(BalanceTables* self)
    {
        self->characterDefs = GameData::NewListOf(managed::ClassOf<CharacterDefinition>());
        self->bundleDefs = GameData::NewListOf(managed::ClassOf<BundleDefinition>());
        self->bundleEntries = GameData::NewListOf(managed::ClassOf<BundleEntry>());
        self->upgradeDefs = GameData::NewListOf(managed::ClassOf<UpgradeDefinition>());
        self->enemyDefs = GameData::NewListOf(managed::ClassOf<EnemyDefinition>());
        self->achievementDefs = GameData::NewListOf(managed::ClassOf<AchievementDefinition>());
        self->rewardPicks = GameData::NewListOf(managed::ClassOf<RewardPick>());
        self->levelDefs = GameData::NewListOf(managed::ClassOf<LevelDefinition>());
        self->plainEntries = GameData::NewListOf(managed::ClassOf<PlainEntry>());
        self->itemDefs = GameData::NewListOf(managed::ClassOf<ItemDefinition>());
        self->itemVisuals = GameData::NewListOf(managed::ClassOf<ItemVisual>());
        self->noticeEntries = GameData::NewListOf(managed::ClassOf<NoticeEntry>());
        self->effectDefs = GameData::NewListOf(managed::ClassOf<EffectDefinition>());
        // Starting values for the settings outside the lists. They stand until something writes
        // over them, so an interval is never 0 merely because nobody set it: a new set of tables
        // has an upload interval of 600 and a check interval of 120.
        self->socialLoginReward = 250;
        self->inviteReward = 150;
        self->shareReward = 100;
        self->dataVersion = 1;
        self->cloudUploadInterval = 600;
        self->definitionsCheckInterval = 120;
        self->spareValue = 5000;
    }

    // Pairs allocation with its constructor, which is a template argument and so fixed at compile
    // time. NewStatBlock, for example, allocates a StatBlock, runs StatBlock_ctor on it and
    // returns the record with its statKeys list in place.
    template <class T, auto Constructor>
    T* DefinitionsNew()
    {
        T* record = DefinitionsNewRaw<T>();
        Constructor(record);
        return record;
    }

    // Uses the same list class lookup as GameData::NewListOf, so the declared type of a table
    // field matches the type of the list that BalanceTables_ctor stores in it.
    template <class T>
    managed::TypeRef DefinitionsListOf()
    {
        return managed::TypeRef{SaveData_ListClassOf(managed::ClassOf<T>())};
    }
}

// The functions without a key argument make records that either have no key field or get a default
// key from their constructor.
BalanceTables* NewBalanceTables() { return DefinitionsNew<BalanceTables, &BalanceTables_ctor>(); }
StatBlock* NewStatBlock() { return DefinitionsNew<StatBlock, &StatBlock_ctor>(); }
LevelStage* NewLevelStage() { return DefinitionsNew<LevelStage, &LevelStage_ctor>(); }
PlainEntry* NewPlainEntry() { return DefinitionsNew<PlainEntry, &PlainEntry_ctor>(); }
ItemDefinition* NewItemDefinition() { return DefinitionsNew<ItemDefinition, &ItemDefinition_ctor>(); }
EffectDefinition* NewEffectDefinition() { return DefinitionsNew<EffectDefinition, &EffectDefinition_ctor>(); }

// The key goes in after the constructor has run, so nothing in the constructor may depend on it.
// The pointer is stored as given, without a copy or a null check, and the same holds for the other
// functions here that take a key.
CharacterDefinition* NewCharacterDefinition(managed::String* key)
{
    auto* record = DefinitionsNew<CharacterDefinition, &CharacterDefinition_ctor>();
    record->key = key;
    return record;
}

UpgradeDefinition* NewUpgradeDefinition(managed::String* key)
{
    auto* record = DefinitionsNew<UpgradeDefinition, &UpgradeDefinition_ctor>();
    record->key = key;
    return record;
}

EnemyDefinition* NewEnemyDefinition(managed::String* key)
{
    auto* record = DefinitionsNew<EnemyDefinition, &EnemyDefinition_ctor>();
    record->key = key;
    return record;
}

AchievementDefinition* NewAchievementDefinition(managed::String* key)
{
    auto* record = DefinitionsNew<AchievementDefinition, &AchievementDefinition_ctor>();
    record->key = key;
    return record;
}

LevelDefinition* NewLevelDefinition(managed::String* key)
{
    auto* record = DefinitionsNew<LevelDefinition, &LevelDefinition_ctor>();
    record->key = key;
    return record;
}

// Skips the constructor, which is empty, and sets both identifying fields directly; visualValue
// stays 0.
ItemVisual* NewItemVisual(managed::String* key, int32_t kind)
{
    auto* record = DefinitionsNewRaw<ItemVisual>();
    record->key = key;
    record->kind = kind;
    return record;
}

// Serves callers that learn the record type at run time. It goes through the managed constructor,
// so the record gets the same defaults as one from the typed functions, but a type whose
// constructor sets no key comes back with a null one.
managed::Object* NewDefinitionRecord(managed::Class* recordClass)
{
    managed::Object* exception = nullptr;
    managed::Object* record = managed::ObjectNewAndConstruct(recordClass, &exception);
    // The runtime hands a constructor's exception back through the out parameter instead of
    // throwing it. Raising it here keeps a half-built record from reaching the caller.
    if (exception != nullptr)
        managed::RaiseException(exception);
    return record;
}

// The order matters to anyone adding a class: each one comes before the classes that refer to it.
// StatBlock precedes characters and upgrades, EnemyRange precedes enemies, LevelStage precedes
// levels, and BalanceTables, which refers to nearly all of them, is last. A new member needs a
// line here as well as a default in its constructor, otherwise code that finds fields by name
// cannot see it.
void DeclareGameDefinitionClasses(managed::Image* image)
{
    using namespace managed;
    const uint32_t kRecord = kClassPublic | kClassSerializable;
    const TypeRef strings{SaveData_StringListClass()};
    // The same class expression that GameData::NewListOf reaches for DefinitionsInts, so declared
    // and actual list types agree.
    const TypeRef ints{SaveData_ListClassOf(GetCoreClass("System", "Int32"))};

    auto block = DeclareClass<StatBlock>(image, "", "StatBlock", nullptr, kRecord);
    block.Field("stat1", &StatBlock::stat1);
    block.Field("stat2", &StatBlock::stat2);
    block.Field("stat3", &StatBlock::stat3);
    block.Field("stat4", &StatBlock::stat4);
    block.Field("stat5", &StatBlock::stat5);
    block.Field("stat6", &StatBlock::stat6);
    block.Field("stat7", &StatBlock::stat7);
    block.Field("stat8", &StatBlock::stat8);
    // List members are untyped object pointers in C++, so FieldOf has to be told the element type.
    // Field is used where the member's own C++ type already says enough.
    block.FieldOf("statKeys", &StatBlock::statKeys, strings);
    // Registers the very function that NewStatBlock calls, so a default changed in it takes effect
    // on both creation paths. The other records repeat this pattern.
    block.InstanceMethod<&StatBlock_ctor>(".ctor");

    auto character = DeclareClass<CharacterDefinition>(image, "", "CharacterDefinition", nullptr, kRecord);
    character.Field("key", &CharacterDefinition::key);
    character.Field("charA", &CharacterDefinition::charA);
    character.FieldOf("keyListA", &CharacterDefinition::keyListA, strings);
    character.FieldOf("keyListB", &CharacterDefinition::keyListB, strings);
    character.Field("extraA", &CharacterDefinition::extraA);
    character.Field("statBlock", &CharacterDefinition::statBlock);
    character.Field("price", &CharacterDefinition::price);
    character.FieldOf("keyListC", &CharacterDefinition::keyListC, strings);
    character.Field("charValue", &CharacterDefinition::charValue);
    character.InstanceMethod<&CharacterDefinition_ctor>(".ctor");

    auto bundle = DeclareClass<BundleDefinition>(image, "", "BundleDefinition", nullptr, kRecord);
    bundle.Field("key", &BundleDefinition::key);
    bundle.Field("bundleA", &BundleDefinition::bundleA);
    bundle.Field("bundleB", &BundleDefinition::bundleB);
    bundle.Field("bundleC", &BundleDefinition::bundleC);
    bundle.Field("bundleValue1", &BundleDefinition::bundleValue1);
    bundle.Field("bundleValue2", &BundleDefinition::bundleValue2);
    bundle.InstanceMethod<&BundleDefinition_ctor>(".ctor");

    auto entry = DeclareClass<BundleEntry>(image, "", "BundleEntry", nullptr, kRecord);
    entry.Field("key", &BundleEntry::key);
    entry.Field("entryValue1", &BundleEntry::entryValue1);
    entry.Field("entryValue2", &BundleEntry::entryValue2);
    entry.Field("entryValue3", &BundleEntry::entryValue3);
    entry.Field("entryValue4", &BundleEntry::entryValue4);
    entry.InstanceMethod<&BundleEntry_ctor>(".ctor");

    auto upgrade = DeclareClass<UpgradeDefinition>(image, "", "UpgradeDefinition", nullptr, kRecord);
    upgrade.Field("key", &UpgradeDefinition::key);
    upgrade.Field("upgradeA", &UpgradeDefinition::upgradeA);
    upgrade.Field("upgradeB", &UpgradeDefinition::upgradeB);
    upgrade.Field("upgradeC", &UpgradeDefinition::upgradeC);
    upgrade.Field("upgradeD", &UpgradeDefinition::upgradeD);
    upgrade.Field("price", &UpgradeDefinition::price);
    upgrade.Field("upgradeValue", &UpgradeDefinition::upgradeValue);
    upgrade.Field("statBlock", &UpgradeDefinition::statBlock);
    upgrade.Field("directorBonus", &UpgradeDefinition::directorBonus);
    upgrade.InstanceMethod<&UpgradeDefinition_ctor>(".ctor");

    auto range = DeclareClass<EnemyRange>(image, "", "EnemyRange", nullptr, kRecord);
    range.Field("low", &EnemyRange::low);
    range.Field("high", &EnemyRange::high);
    range.InstanceMethod<&EnemyRange_ctor>(".ctor");

    auto enemy = DeclareClass<EnemyDefinition>(image, "", "EnemyDefinition", nullptr, kRecord);
    enemy.Field("key", &EnemyDefinition::key);
    enemy.Field("enemyA", &EnemyDefinition::enemyA);
    enemy.FieldOf("valueListA", &EnemyDefinition::valueListA, ints);
    enemy.FieldOf("valueListB", &EnemyDefinition::valueListB, ints);
    enemy.Field("enemyFloat1", &EnemyDefinition::enemyFloat1);
    enemy.Field("enemyFloat2", &EnemyDefinition::enemyFloat2);
    enemy.Field("enemyFloat3", &EnemyDefinition::enemyFloat3);
    enemy.Field("enemyValue1", &EnemyDefinition::enemyValue1);
    enemy.Field("enemyValue2", &EnemyDefinition::enemyValue2);
    enemy.Field("enemyValue3", &EnemyDefinition::enemyValue3);
    enemy.Field("enemyValue4", &EnemyDefinition::enemyValue4);
    enemy.Field("enemyValue5", &EnemyDefinition::enemyValue5);
    enemy.Field("enemyValue6", &EnemyDefinition::enemyValue6);
    // A typed record pointer, so plain Field suffices, as it does for the statBlock members.
    enemy.Field("range", &EnemyDefinition::range);
    enemy.Field("speciesKey", &EnemyDefinition::speciesKey);
    enemy.Field("cardBar1", &EnemyDefinition::cardBar1);
    enemy.Field("cardBar2", &EnemyDefinition::cardBar2);
    enemy.Field("cardBar3", &EnemyDefinition::cardBar3);
    enemy.Field("prefabName", &EnemyDefinition::prefabName);
    enemy.Field("cardName", &EnemyDefinition::cardName);
    enemy.InstanceMethod<&EnemyDefinition_ctor>(".ctor");

    auto achievement = DeclareClass<AchievementDefinition>(image, "", "AchievementDefinition", nullptr, kRecord);
    achievement.Field("key", &AchievementDefinition::key);
    achievement.Field("title", &AchievementDefinition::title);
    achievement.Field("category", &AchievementDefinition::category);
    achievement.FieldOf("thresholds", &AchievementDefinition::thresholds, ints);
    achievement.FieldOf("rewards", &AchievementDefinition::rewards, ints);
    achievement.InstanceMethod<&AchievementDefinition_ctor>(".ctor");

    auto pick = DeclareClass<RewardPick>(image, "", "RewardPick", nullptr, kRecord);
    pick.Field("key", &RewardPick::key);
    pick.Field("pickValue1", &RewardPick::pickValue1);
    pick.Field("pickValue2", &RewardPick::pickValue2);
    pick.InstanceMethod<&RewardPick_ctor>(".ctor");

    auto stage = DeclareClass<LevelStage>(image, "", "LevelStage", nullptr, kRecord);
    stage.Field("stageA", &LevelStage::stageA);
    stage.Field("stageB", &LevelStage::stageB);
    stage.InstanceMethod<&LevelStage_ctor>(".ctor");

    auto level = DeclareClass<LevelDefinition>(image, "", "LevelDefinition", nullptr, kRecord);
    level.Field("key", &LevelDefinition::key);
    level.Field("levelA", &LevelDefinition::levelA);
    level.Field("levelB", &LevelDefinition::levelB);
    level.Field("levelC", &LevelDefinition::levelC);
    level.Field("levelD", &LevelDefinition::levelD);
    level.Field("sceneName", &LevelDefinition::sceneName);
    // The final 1 is the rank: a one-dimensional array of LevelStage, matching what
    // LevelDefinition_ctor creates. The length is not part of the type, so kLevelStageCount is not
    // enforced by this declaration.
    level.FieldOf("stages", &LevelDefinition::stages, TypeRef{ArrayClassOf(ClassOf<LevelStage>(), 1)});
    level.Field("levelKind", &LevelDefinition::levelKind);
    level.InstanceMethod<&LevelDefinition_ctor>(".ctor");

    auto plain = DeclareClass<PlainEntry>(image, "", "PlainEntry", nullptr, kRecord);
    plain.Field("key", &PlainEntry::key);
    plain.Field("plainValue", &PlainEntry::plainValue);
    plain.InstanceMethod<&PlainEntry_ctor>(".ctor");

    auto item = DeclareClass<ItemDefinition>(image, "", "ItemDefinition", nullptr, kRecord);
    item.Field("key", &ItemDefinition::key);
    item.Field("itemTextA", &ItemDefinition::itemTextA);
    item.Field("itemTextB", &ItemDefinition::itemTextB);
    item.Field("cooldown", &ItemDefinition::cooldown);
    item.Field("itemValue1", &ItemDefinition::itemValue1);
    item.Field("itemValue2", &ItemDefinition::itemValue2);
    item.Field("itemValue3", &ItemDefinition::itemValue3);
    item.Field("itemScale", &ItemDefinition::itemScale);
    item.Field("altKey", &ItemDefinition::altKey);
    item.Field("prefabName", &ItemDefinition::prefabName);
    item.InstanceMethod<&ItemDefinition_ctor>(".ctor");

    auto visual = DeclareClass<ItemVisual>(image, "", "ItemVisual", nullptr, kRecord);
    visual.Field("key", &ItemVisual::key);
    visual.Field("kind", &ItemVisual::kind);
    visual.Field("visualValue", &ItemVisual::visualValue);
    visual.InstanceMethod<&ItemVisual_ctor>(".ctor");

    auto notice = DeclareClass<NoticeEntry>(image, "", "NoticeEntry", nullptr, kRecord);
    notice.Field("key", &NoticeEntry::key);
    notice.Field("noticeValue", &NoticeEntry::noticeValue);
    notice.InstanceMethod<&NoticeEntry_ctor>(".ctor");

    auto effect = DeclareClass<EffectDefinition>(image, "", "EffectDefinition", nullptr, kRecord);
    effect.Field("key", &EffectDefinition::key);
    effect.Field("effectText", &EffectDefinition::effectText);
    effect.Field("effectLevel", &EffectDefinition::effectLevel);
    effect.Field("effectScale", &EffectDefinition::effectScale);
    effect.Field("altKey", &EffectDefinition::altKey);
    effect.Field("effectName", &EffectDefinition::effectName);
    effect.InstanceMethod<&EffectDefinition_ctor>(".ctor");

    // Each new table takes three matching edits: a list made in BalanceTables_ctor, a field
    // declared here, and its element class declared above this point.
    auto tables = DeclareClass<BalanceTables>(image, "", "BalanceTables", nullptr, kRecord);
    tables.FieldOf("characterDefs", &BalanceTables::characterDefs, DefinitionsListOf<CharacterDefinition>());
    tables.FieldOf("bundleDefs", &BalanceTables::bundleDefs, DefinitionsListOf<BundleDefinition>());
    tables.FieldOf("bundleEntries", &BalanceTables::bundleEntries, DefinitionsListOf<BundleEntry>());
    tables.FieldOf("upgradeDefs", &BalanceTables::upgradeDefs, DefinitionsListOf<UpgradeDefinition>());
    tables.FieldOf("enemyDefs", &BalanceTables::enemyDefs, DefinitionsListOf<EnemyDefinition>());
    tables.FieldOf("achievementDefs", &BalanceTables::achievementDefs, DefinitionsListOf<AchievementDefinition>());
    tables.FieldOf("rewardPicks", &BalanceTables::rewardPicks, DefinitionsListOf<RewardPick>());
    tables.FieldOf("levelDefs", &BalanceTables::levelDefs, DefinitionsListOf<LevelDefinition>());
    tables.FieldOf("plainEntries", &BalanceTables::plainEntries, DefinitionsListOf<PlainEntry>());
    tables.FieldOf("itemDefs", &BalanceTables::itemDefs, DefinitionsListOf<ItemDefinition>());
    tables.FieldOf("itemVisuals", &BalanceTables::itemVisuals, DefinitionsListOf<ItemVisual>());
    tables.FieldOf("noticeEntries", &BalanceTables::noticeEntries, DefinitionsListOf<NoticeEntry>());
    tables.FieldOf("effectDefs", &BalanceTables::effectDefs, DefinitionsListOf<EffectDefinition>());
    tables.Field("socialLoginReward", &BalanceTables::socialLoginReward);
    tables.Field("inviteReward", &BalanceTables::inviteReward);
    tables.Field("shareReward", &BalanceTables::shareReward);
    tables.Field("dataVersion", &BalanceTables::dataVersion);
    tables.Field("cloudUploadInterval", &BalanceTables::cloudUploadInterval);
    tables.Field("definitionsCheckInterval", &BalanceTables::definitionsCheckInterval);
    tables.Field("spareValue", &BalanceTables::spareValue);
    tables.InstanceMethod<&BalanceTables_ctor>(".ctor");
}
