#pragma once
// The game's shipped definitions document ("Data/Raw/definitions.json"): the tuning tables the data
// store loads at start-up, one compact JSON object with the members in the order the game's
// definition classes declare them, the seven integer settings at their defaults.
#include <string>
#include <vector>

namespace contentbuilder
{
    // The members of the document's top-level object, in order.
    inline constexpr const char* kDefinitionsMembers[] = {
        "characterDefs", "bundleDefs",   "bundleEntries", "upgradeDefs",  "enemyDefs",         "achievementDefs",
        "rewardPicks",   "levelDefs",    "plainEntries",  "itemDefs",     "itemVisuals",       "noticeEntries",
        "effectDefs",    "socialLoginReward", "inviteReward", "shareReward", "dataVersion", "cloudUploadInterval",
        "definitionsCheckInterval", "spareValue"};
    // An effect's words: its key (the two effects, the six power-ups and the extra life of GameNames), the name the
    // item card shows as its title (and finds its picture by) and its description.
    struct GameEffectText
    {
        const char* key;
        const char* name;
        const char* description;
    };
    const std::vector<GameEffectText>& GameEffectTexts();
    // The document's text: no line breaks, no indentation. The test bundles' document (testCharacter)
    // also defines the player tests' character, "tester"; the shipped game's sells only its own.
    std::string WriteGameDefinitions(bool testCharacter);
}
