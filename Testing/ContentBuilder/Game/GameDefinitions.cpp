#include "Testing/ContentBuilder/Game/GameDefinitions.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#include <rapidjson/internal/dtoa.h>
#pragma clang attribute pop

#include "GameScripts/Game/Core/GameNames.h"
#include "Testing/ContentBuilder/Game/GameContentDamage.h"
#include "Testing/ContentBuilder/Game/GameContentEnemies.h"
#include "Testing/ContentBuilder/Game/GameContentShop.h"

namespace contentbuilder
{
    const std::vector<GameEffectText>& GameEffectTexts()
    {
        static const std::vector<GameEffectText> texts = {
            {GameNames::kEffectKeys[0], "Slow motion", "The world slows down around you"},
            {GameNames::kEffectKeys[1], "Double coins", "Every coin counts twice"},
            {GameNames::kPowerUpKeys[0], "Phase", "The boss holds back for 5 seconds"},
            {GameNames::kPowerUpKeys[1], "Barrier", "A shield guards you for 5 seconds"},
            {GameNames::kPowerUpKeys[2], "Power shot", "Your guns hit harder for 5 seconds"},
            {GameNames::kPowerUpKeys[3], "Sidekick", "A companion joins you for 5 seconds"},
            {GameNames::kPowerUpKeys[4], "Freeze", "The enemies stand still for 5 seconds"},
            {GameNames::kPowerUpKeys[5], "Armor", "Your health does not drain for 5 seconds"},
            {GameNames::kExtraLifeEffectKey, "Extra life", "One more chance to go on when you fall"},
        };
        static_assert(std::size(GameNames::kEffectKeys) == 2 && std::size(GameNames::kPowerUpKeys) == 6, "one text per effect");
        return texts;
    }

    namespace
    {
        // Writes compact JSON: members and elements separated by commas, texts escaped.
        class DefinitionsJson
        {
        public:
            DefinitionsJson& Begin()
            {
                Separate();
                m_Text += '{';
                m_First.push_back(true);
                return *this;
            }
            DefinitionsJson& End()
            {
                m_Text += '}';
                m_First.pop_back();
                return *this;
            }
            DefinitionsJson& BeginList(const char* key)
            {
                Key(key);
                m_Text += '[';
                m_First.push_back(true);
                m_AfterKey = false;
                return *this;
            }
            DefinitionsJson& EndList()
            {
                m_Text += ']';
                m_First.pop_back();
                return *this;
            }
            DefinitionsJson& Key(const char* key)
            {
                Separate();
                Quote(key);
                m_Text += ':';
                m_AfterKey = true;
                return *this;
            }
            DefinitionsJson& Text(const char* key, const char* value)
            {
                Key(key);
                Quote(value);
                m_AfterKey = false;
                return *this;
            }
            DefinitionsJson& Int(const char* key, int64_t value)
            {
                Key(key);
                m_Text += std::to_string(value);
                m_AfterKey = false;
                return *this;
            }
            DefinitionsJson& Float(const char* key, double value)
            {
                Key(key);
                // The game's floats are 32-bit: the text is the float's own value in the JSON
                // library's number form, as the engine's JSON utility writes it back.
                char buffer[32];
                char* end = rapidjson::internal::dtoa(double(float(value)), buffer);
                m_Text.append(buffer, size_t(end - buffer));
                m_AfterKey = false;
                return *this;
            }
            DefinitionsJson& Texts(const char* key, std::initializer_list<const char*> values)
            {
                BeginList(key);
                for (const char* value : values)
                {
                    Separate();
                    Quote(value);
                }
                return EndList();
            }
            DefinitionsJson& Ints(const char* key, std::initializer_list<int64_t> values)
            {
                BeginList(key);
                for (int64_t value : values)
                {
                    Separate();
                    m_Text += std::to_string(value);
                }
                return EndList();
            }
            // An object as the value of a member.
            DefinitionsJson& BeginMember(const char* key)
            {
                Key(key);
                m_Text += '{';
                m_First.push_back(true);
                m_AfterKey = false;
                return *this;
            }
            const std::string& Result() const { return m_Text; }

        private:
            void Separate()
            {
                if (m_AfterKey)
                {
                    m_AfterKey = false;
                    return;
                }
                if (m_First.empty())
                    return;
                if (!m_First.back())
                    m_Text += ',';
                m_First.back() = false;
            }
            void Quote(const char* text)
            {
                m_Text += '"';
                for (const char* c = text; *c != '\0'; ++c)
                {
                    if (*c == '\n')
                    {
                        m_Text += "\\n";
                        continue;
                    }
                    if (*c == '"' || *c == '\\')
                        m_Text += '\\';
                    m_Text += *c;
                }
                m_Text += '"';
            }

            std::string m_Text;
            std::vector<bool> m_First;
            bool m_AfterKey = false;
        };

        void WriteDefinitionsStatBlock(DefinitionsJson& json, std::initializer_list<int64_t> stats, std::initializer_list<const char*> statKeys)
        {
            json.BeginMember("statBlock");
            const char* names[8] = {"stat1", "stat2", "stat3", "stat4", "stat5", "stat6", "stat7", "stat8"};
            std::vector<int64_t> values(stats);
            values.resize(8, 0);
            for (int i = 0; i < 8; ++i)
                json.Int(names[i], values[size_t(i)]);
            json.Texts("statKeys", statKeys);
            json.End();
        }
    }

    std::string WriteGameDefinitions(bool testCharacter)
    {
        DefinitionsJson json;
        json.Begin();

        json.BeginList("characterDefs");
        // The Heavy opens the weapon run: its price is what the first runs, the target run's
        // unlocking ones, earn.
        const int64_t characterPrices[] = {0, 1500, 1800};
        // The difficulty each character adds to the director's.
        const double characterBonuses[] = {0.0, 0.05, 0.1};
        // The guns each character runs with: two main guns (a semi-automatic and an automatic one
        // of the upgrades' weapons) and the bomb gun as its special; its upgrades' guns go on the
        // secondary mount. Its stats: charge, minimum, cruise and maximum speed, yaw and health
        // (the Runner even, the Scout quick and frail, the Heavy slow and tough).
        const std::initializer_list<const char*> characterGuns[] = {
            {GameNames::kUpgradeKeys[0], GameNames::kUpgradeKeys[1]},
            {GameNames::kUpgradeKeys[8], GameNames::kUpgradeKeys[9]},
            {GameNames::kUpgradeKeys[6], GameNames::kUpgradeKeys[3]}};
        const std::initializer_list<int64_t> characterStats[] = {
            {100, 8, 10, 13, 10, 16, 0, 0}, {90, 9, 11, 14, 12, 13, 0, 0}, {120, 7, 9, 12, 8, 22, 0, 50}};
        // Each character's model goes by its key (the shop's display model adds the display suffix),
        // and the shop sells it three upgrades; the first character's first is the starter's.
        const std::initializer_list<const char*> characterUpgrades[] = {
            {GameNames::kUpgradeKeys[0], GameNames::kUpgradeKeys[1], GameNames::kUpgradeKeys[3]},
            {GameNames::kUpgradeKeys[8], GameNames::kUpgradeKeys[9], GameNames::kUpgradeKeys[2]},
            {GameNames::kUpgradeKeys[6], GameNames::kUpgradeKeys[12], GameNames::kUpgradeKeys[13]}};
        for (int i = 0; i < 3; ++i)
        {
            json.Begin().Text("key", GameNames::kCharacterKeys[i]).Text("charA", GameNames::kCharacterKeys[i]).Texts("keyListA", characterGuns[i]).Texts("keyListB", {});
            json.Text("extraA", kGameDamageGuns[1]);
            WriteDefinitionsStatBlock(json, characterStats[i], {});
            json.Int("price", characterPrices[i]).Texts("keyListC", characterUpgrades[i]).Float("charValue", characterBonuses[i]).End();
        }
        // The player tests' character (test bundles only): the flat-coloured "TestRunner" with a
        // semi-automatic and an automatic gun, a grenade gun and a bomb gun, charge 100, speeds
        // 8/10/13, yaw 10, health 16.
        if (testCharacter)
        {
            json.Begin().Text("key", "tester").Text("charA", "TestRunner").Texts("keyListA", {"TestGun", "TestAutoGun"}).Texts("keyListB", {"TestGrenadeGun"}).Text("extraA", "TestBombGun");
            WriteDefinitionsStatBlock(json, {100, 8, 10, 13, 10, 16, 0, 0}, {});
            json.Int("price", 0).Texts("keyListC", {}).Float("charValue", 0.0).End();
        }
        json.EndList();

        json.BeginList("bundleDefs");
        json.Begin().Text("key", "StarterBundle").Text("bundleA", "").Text("bundleB", "").Text("bundleC", "199").Int("bundleValue1", 1000).Int("bundleValue2", 1).End();
        json.Begin().Text("key", "CoinBundle").Text("bundleA", "").Text("bundleB", "").Text("bundleC", "499").Int("bundleValue1", 5000).Int("bundleValue2", 0).End();
        json.EndList();

        json.BeginList("bundleEntries");
        json.Begin().Text("key", "StarterBundle").Int("entryValue1", 1000).Int("entryValue2", 1).Int("entryValue3", 0).Int("entryValue4", 0).End();
        json.EndList();

        json.BeginList("upgradeDefs");
        // The shop's title of each upgrade and its description, which names the gun it gives (the
        // upgrade table's order: single guns and pairs).
        const char* const upgradeTitles[14] = {"Pistol", "Rifle", "Twin pistols", "Shotgun", "Twin rifles", "Twin shotguns", "Blaster",
                                               "Twin blasters", "SMG", "Sniper", "Twin SMGs", "Twin snipers", "Laser", "Twin cannons"};
        const char* const upgradeGuns[14] = {"A pistol", "A rifle", "Two pistols", "A shotgun", "Two rifles", "Two shotguns", "A blaster",
                                             "Two blasters", "A submachine gun", "A sniper rifle", "Two submachine guns", "Two sniper rifles",
                                             "A laser", "Two cannons"};
        for (int i = 0; i < 14; ++i)
        {
            // The shop's title, locked text and description. The locked text stands in the title's
            // one line, beside the icon, while the character is not bought: one short word.
            json.Begin().Text("key", GameNames::kUpgradeKeys[i]).Text("upgradeA", upgradeTitles[i]).Text("upgradeB", ShopCaptions::kLockedUpgrade);
            json.Text("upgradeC", upgradeGuns[i]);
            json.Text("upgradeD", std::to_string(i).c_str());
            json.Int("price", 250 * (i + 1)).Float("upgradeValue", 1.0 + 0.1 * i);
            // Every third upgrade loads a magazine attachment.
            if (i % 3 == 0)
                WriteDefinitionsStatBlock(json, {0, 1, 0, 0, 0, 0, 0, 0}, {GameNames::kAttachmentKeys[(i / 3) % 3]});
            else
                WriteDefinitionsStatBlock(json, {0, 1, 0, 0, 0, 0, 0, 0}, {});
            json.Float("directorBonus", 0.05 * (i % 4)).End();
        }
        json.EndList();

        json.BeginList("enemyDefs");
        // The roster (types 0 to 14) and the test enemies, each its own species; the card shows the
        // key, the description and the detail, its bars the health, the speed and the slot's damage.
        std::vector<GameEnemyTestDefinition> enemies = GameEnemyRosterDefinitions();
        for (const GameEnemyTestDefinition& row : GameEnemyTestDefinitions())
            enemies.push_back(row);
        for (const GameEnemyTestDefinition& row : enemies)
        {
            json.Begin().Text("key", row.key).Text("enemyA", "").Ints("valueListA", {row.slotDamage}).Ints("valueListB", {row.slotRate});
            json.Float("enemyFloat1", row.coinsMin).Float("enemyFloat2", row.coinsMax).Float("enemyFloat3", row.dropChance);
            json.Int("enemyValue1", row.hitPoints).Int("enemyValue2", row.killPoints).Int("enemyValue3", row.stopDistance);
            json.Int("enemyValue4", row.engageHard).Int("enemyValue5", row.engageEasy).Int("enemyValue6", row.activation);
            json.BeginMember("range").Int("low", row.health).Float("high", row.speed).End();
            json.Text("speciesKey", row.key).Float("cardBar1", std::min(1.0, row.health / 30.0)).Float("cardBar2", std::min(1.0, row.speed / 16.0));
            json.Float("cardBar3", std::min(1.0, row.slotDamage / 40.0));
            json.Text("prefabName", row.description).Text("cardName", row.detail).End();
        }
        json.EndList();

        json.BeginList("achievementDefs");
        const char* titles[8] = {"Defeat {0} crawlers", "Defeat {0} brutes", "Defeat {0} hoppers", "Defeat {0} golems",
                                 "Defeat {0} rollers",  "Defeat {0} chargers", "Run {0} metres",   "Collect {0} coins in a run"};
        for (int i = 0; i < 8; ++i)
            json.Begin()
                .Text("key", GameNames::kAchievementKeys[i])
                .Text("title", titles[i])
                .Text("category", i < 6 ? "0" : "1")
                .Ints("thresholds", {10, 50, 200})
                .Ints("rewards", {100, 250, 500})
                .End();
        json.EndList();

        json.BeginList("rewardPicks");
        json.Begin().Text("key", "coins").Int("pickValue1", 5).Int("pickValue2", 1000).End();
        json.Begin().Text("key", GameNames::kItemKeys[0]).Int("pickValue1", 5).Int("pickValue2", 1000).End();
        json.EndList();

        json.BeginList("levelDefs");
        struct LevelRow
        {
            const char* key;
            const char* title;
            const char* text;
            const char* scene;
            const char* goals[3];  // the names of the mode's three goal flags: completed, bonus A, bonus B
            int64_t coins[3];
            const char* unlockHint;  // shown while the level is locked (the first never is)
        };
        const LevelRow levels[3] = {
            {GameNames::kTimedLevel, "Timed Run", "Reach the end before the clock runs out", GameNames::kTimedRunScene,
             {"Finish", "Finish with time to spare", "Collect every pick-up"}, {100, 200, 400}, ""},
            {GameNames::kTargetLevel, "Target Run", "Open every target with the shots you have", GameNames::kTargetRunScene,
             {"Finish", "Finish without the window", "Take every target"}, {150, 300, 500},
             "Locked: raise any achievement to level 3"},
            {GameNames::kWeaponLevel, "Weapon Run", "Defeat the enemies the run asks for", GameNames::kWeaponRunScene,
             {"Finish with a kill", "Finish with time to spare", "Land the special hit"}, {200, 400, 600},
             "Locked: buy the Heavy in the shop"}};
        for (int i = 0; i < 3; ++i)
        {
            const LevelRow& level = levels[i];
            // The level's info text lists its goals, a line each: the lobby shows it for a plain level
            // and a locked one, where the goal panel does not show.
            const std::string goalLines = std::string(level.goals[0]) + "\n" + level.goals[1] + "\n" + level.goals[2];
            json.Begin().Text("key", level.key).Text("levelA", level.title).Text("levelB", level.text).Text("levelC", level.unlockHint).Text("levelD", goalLines.c_str());
            json.Text("sceneName", level.scene);
            json.BeginList("stages");
            for (int stage = 0; stage < 3; ++stage)
                json.Begin().Text("stageA", level.goals[stage]).Int("stageB", level.coins[stage]).End();
            json.EndList();
            json.Int("levelKind", i).End();
        }
        json.EndList();

        // The daily reward's week: coins on most days, the small item grant on the third and the big
        // one on the sixth (their amounts are items of every key).
        json.BeginList("plainEntries");
        struct RewardRow
        {
            const char* kind;
            int64_t amount;
        };
        const RewardRow rewards[7] = {{GameNames::kDailyCoinsKind, 100}, {GameNames::kDailyCoinsKind, 200}, {GameNames::kDailyItemsKindA, 1},
                                      {GameNames::kDailyCoinsKind, 300}, {GameNames::kDailyCoinsKind, 400}, {GameNames::kDailyItemsKindB, 3},
                                      {GameNames::kDailyCoinsKind, 1000}};
        for (const RewardRow& reward : rewards)
            json.Begin().Text("key", reward.kind).Int("plainValue", reward.amount).End();
        json.EndList();

        json.BeginList("itemDefs");
        const double cooldowns[3] = {30.0, 45.0, 20.0};
        // Each card says what using the item shows in the run, and no more: the Magnet and the Shield
        // show their marks on the runner until the run ends (no rule of the game gives them more),
        // the Boost (the restoring kind) fills the runner's health, charge and ammunition.
        const char* descriptions[3] = {"Shows a magnet's ring round your runner's feet until the run ends",
                                       "Shows a round shield ahead of your runner until the run ends",
                                       "Fills your runner's health, charge and ammunition at once"};
        for (int i = 0; i < 3; ++i)
        {
            const char* key = GameNames::kItemKeys[i];
            json.Begin().Text("key", key).Text("itemTextA", key).Text("itemTextB", descriptions[i]).Float("cooldown", cooldowns[i]).Float("itemValue1", 5.0);
            json.Float("itemValue2", 0.0).Float("itemValue3", 0.0).Float("itemScale", 1.0).Text("altKey", key).Text("prefabName", key).End();
        }
        json.EndList();

        json.BeginList("itemVisuals");
        for (int i = 0; i < 3; ++i)
            // Kind 1 packs of one item; the value is the pack's price in the inventory.
            json.Begin().Text("key", GameNames::kItemKeys[i]).Int("kind", 1).Int("visualValue", 100 + 50 * i).End();
        json.EndList();

        json.BeginList("noticeEntries");
        json.Begin().Text("key", "Your daily reward is waiting").Float("noticeValue", 24.0).End();
        json.Begin().Text("key", "The runners miss you").Float("noticeValue", 72.0).End();
        json.EndList();

        json.BeginList("effectDefs");
        // The two effects, the six timed power-ups (5 seconds each) and the extra life: the item card shows the
        // name as its title and the description below the picture (GameEffectPictureName).
        for (const GameEffectText& effect : GameEffectTexts())
        {
            json.Begin().Text("key", effect.key).Text("effectText", effect.description).Int("effectLevel", 5).Float("effectScale", 1.0);
            json.Text("altKey", effect.key).Text("effectName", effect.name).End();
        }
        json.EndList();

        json.Int("socialLoginReward", 250).Int("inviteReward", 150).Int("shareReward", 100).Int("dataVersion", 1);
        json.Int("cloudUploadInterval", 600).Int("definitionsCheckInterval", 120).Int("spareValue", 5000);
        json.End();
        return json.Result();
    }
}
