#pragma once
// The game's shipped definitions document ("Data/Raw/definitions.json"): the tuning tables the data
// store loads at start-up, one compact JSON object with the members in the order the game's
// definition classes declare them, the seven integer settings at their defaults.
#include <string>

namespace contentbuilder
{
    // The members of the document's top-level object, in order.
    inline constexpr const char* kDefinitionsMembers[] = {
        "characterDefs", "bundleDefs",   "bundleEntries", "upgradeDefs",  "enemyDefs",         "achievementDefs",
        "rewardPicks",   "levelDefs",    "plainEntries",  "itemDefs",     "itemVisuals",       "noticeEntries",
        "effectDefs",    "socialLoginReward", "inviteReward", "shareReward", "dataVersion", "cloudUploadInterval",
        "definitionsCheckInterval", "spareValue"};
    // The document's text: no line breaks, no indentation.
    std::string WriteGameDefinitions();
}
