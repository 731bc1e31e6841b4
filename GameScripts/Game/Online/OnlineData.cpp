/*
 * Gives the online managers their view of the data store: each call looks up the store afresh,
 * then reads or changes its definitions or its save. Nothing is cached here, so a store that
 * appears or goes away between calls is noticed. Without a store or save, reads answer null, 0 or
 * false and writes do nothing. Only a grant writes the save out; setting the social user id
 * changes memory alone.
 */
#include "GameScripts/Game/Online/OnlineData.h"

#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // The engine's truth test decides, not a pointer compare; a store that fails it becomes
    // nullptr, so callers need only a null check.
    DataStore* OnlineStore()
    {
        DataStore* store = DataStore::GetInstance();
        return ve::Object_op_Implicit(store) ? store : nullptr;
    }
    SaveData* OnlineSave()
    {
        DataStore* store = OnlineStore();
        return store != nullptr ? store->save : nullptr;
    }

    // The pointer leads into the save itself, so one lookup serves both reading and setting; save
    // must not be null.
    bool* OnlineRewardFlag(SaveData* save, OnlineReward reward)
    {
        switch (reward)
        {
        case OnlineReward::Login: return &save->socialLoginRewarded;
        case OnlineReward::Invite: return &save->inviteRewarded;
        case OnlineReward::Share: return &save->shareRewarded;
        }
        // A value outside the enum lands on the login flag, which keeps the result safe to
        // dereference.
        return &save->socialLoginRewarded;
    }

    // The fixed amounts apply while no definitions are loaded.
    int32_t OnlineRewardAmount(OnlineReward reward)
    {
        DataStore* store = OnlineStore();
        BalanceTables* tables = store != nullptr ? store->definitions : nullptr;
        switch (reward)
        {
        case OnlineReward::Login: return tables != nullptr ? tables->socialLoginReward : 250;
        case OnlineReward::Invite: return tables != nullptr ? tables->inviteReward : 150;
        case OnlineReward::Share: return tables != nullptr ? tables->shareReward : 100;
        }
        return 0;
    }
}

managed::ListObject* OnlineData_NoticeEntries()
{
    DataStore* store = OnlineStore();
    if (store == nullptr || store->definitions == nullptr)
        return nullptr;
    return static_cast<managed::ListObject*>(store->definitions->noticeEntries);
}

managed::String* OnlineData_NoticeKey(managed::Object* entry)
{
    if (entry == nullptr)
        managed::RaiseNullReference("a notice entry is missing");
    return static_cast<NoticeEntry*>(entry)->key;
}

managed::Class* OnlineData_NoticeListClass()
{
    managed::Class* entry = managed::ClassOf<NoticeEntry>();
    return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &entry, 1);
}

int32_t OnlineData_BestScore()
{
    SaveData* save = OnlineSave();
    return save != nullptr && save->overallStats != nullptr ? save->overallStats->bestScore : 0;
}

bool OnlineData_IsRewarded(OnlineReward reward)
{
    SaveData* save = OnlineSave();
    return save != nullptr && *OnlineRewardFlag(save, reward);
}

// The flag is not tested here, so a second call pays again; ask OnlineData_IsRewarded first. With
// 40 coins and no definitions, Invite leaves 190 and answers 150.
int32_t OnlineData_Grant(OnlineReward reward)
{
    SaveData* save = OnlineSave();
    if (save == nullptr)
        return 0;
    const int32_t amount = OnlineRewardAmount(reward);
    *OnlineRewardFlag(save, reward) = true;
    SaveData_SetCoins(save, SaveData_GetCoins(save) + amount);
    // Saving comes last so that the flag and the coins are written together.
    DataStore_Save();
    return amount;
}

managed::ListObject* OnlineData_InvitedIds()
{
    SaveData* save = OnlineSave();
    return save != nullptr ? static_cast<managed::ListObject*>(save->invitedIds) : nullptr;
}

void OnlineData_SetSocialUserId(managed::String* id)
{
    if (SaveData* save = OnlineSave(); save != nullptr)
        save->socialUserId = id;
}
