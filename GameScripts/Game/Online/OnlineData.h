#pragma once
// What the online managers read and change of the game's data: the definitions' notice entries,
// the save's overall best score, the one-time social rewards with their amounts, the coins, the
// invited ids and the social user id, and the save itself. Every operation answers as for a new
// save when no data store is registered.
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace managed
{
    class ListObject;
}

enum class OnlineReward
{
    Login,
    Invite,
    Share,
};

// The definitions' notice entries (List<NoticeEntry>), null before the definitions are loaded.
managed::ListObject* OnlineData_NoticeEntries();
managed::String* OnlineData_NoticeKey(managed::Object* entry);
managed::Class* OnlineData_NoticeListClass();
// The best score of the save's overall statistics.
int32_t OnlineData_BestScore();
bool OnlineData_IsRewarded(OnlineReward reward);
// Sets the reward's flag, adds its amount of coins and saves; answers the amount (0 without a
// data store).
int32_t OnlineData_Grant(OnlineReward reward);
// The save's invited ids (List<string>), null without a data store.
managed::ListObject* OnlineData_InvitedIds();
void OnlineData_SetSocialUserId(managed::String* id);
