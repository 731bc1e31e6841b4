/*
 * Applies one bought upgrade to the player: the key selects a definition and, through its position
 * in the fixed key table, one of four kinds that decide whether guns are mounted before the
 * statistics are added. ApplyUpgrade drives this, handing gun work to AddGun or AddGuns and
 * finishing in ApplyUpgradeStats, while GiveModeGun enters AddGun directly and so adds no
 * statistics. The player's weapon and statistics are reached through function pointers in
 * GameServices, each tested before its call, so an unset one skips its step. A missing prefab,
 * mount or gun is logged and ends the work on that gun without raising.
 */
#include "GameScripts/Game/Flow/UpgradeApplication.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/ResourceRegistry.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Flow/FlowSupport.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/RunModes.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using GameFlow::Live;
    using GameFlow::Services;

    // Decides how much of ApplyUpgrade runs for a key: the first three kinds mount guns when these
    // are allowed, the last goes straight to the statistics.
    enum class UpgradeKind
    {
        SingleGun,
        EveryMount,
        // Mounted in the same way as EveryMount; it is a separate kind because its notice is
        // logged even when guns are not allowed.
        PairedCannons,
        StatisticsOnly,
    };

    // The lists below are tied to the order of GameNames::kUpgradeKeys, so moving a key in that
    // table changes how its guns are mounted. Index 4, for example, gives EveryMount and index 6
    // gives SingleGun.
    UpgradeKind UpgradeKindOf(int32_t index)
    {
        switch (index)
        {
        case 0: case 1: case 3: case 6: case 8: case 9: case 12:
            return UpgradeKind::SingleGun;
        case 2: case 4: case 5: case 7: case 10: case 11:
            return UpgradeKind::EveryMount;
        case 13:
            return UpgradeKind::PairedCannons;
        // Takes in the -1 that UpgradeTableIndex returns for a null or unlisted key, as well as
        // any index above 13.
        default:
            return UpgradeKind::StatisticsOnly;
        }
    }

    ve::GameObject* UpgradeWeaponPrefab(managed::String* key)
    {
        ResourceRegistry* registry = ResourceRegistry::GetInstance();
        if (!Live(registry))
            return nullptr;
        return ResourceRegistry_GetWeaponPrefab(registry, key);
    }

    // The first stat key's attachment prefab, when the block names one.
    managed::String* UpgradeFirstStatKey(UpgradeDefinition* definition, int32_t& count)
    {
        // Zeroed first so that the early return leaves the caller a defined count.
        count = 0;
        if (definition->statBlock == nullptr || definition->statBlock->statKeys == nullptr)
            return nullptr;
        managed::ListOf<managed::String*> keys(definition->statBlock->statKeys);
        count = keys.Count();
        // The length of the list is itself the amount later passed on with the attachment: three
        // keys return the first key and a count of 3, an empty list returns null and 0.
        return count > 0 ? keys[0] : nullptr;
    }

    // Gives the transform of the registry's prefab itself, as nothing is instantiated here. A
    // registry that is not alive ends in the same log line as a missing prefab.
    ve::Transform* UpgradeAttachment(managed::String* statKey)
    {
        ResourceRegistry* registry = ResourceRegistry::GetInstance();
        ve::GameObject* prefab = Live(registry) ? ResourceRegistry_GetAttachmentPrefab(registry, statKey) : nullptr;
        if (!Live(prefab))
        {
            LogTool_Log("Upgrade: no attachment prefab " + GameFlow::ToStd(statKey), 5, 12);
            return nullptr;
        }
        return ve::GameObject_get_transform(prefab);
    }

    // A new instance of the prefab placed on the mount point and parented to it; its gun component.
    ve::MonoBehaviour* UpgradeMountGun(ve::GameObject* prefab, ve::Transform* mount, UpgradeDefinition* definition)
    {
        auto* instance = static_cast<ve::GameObject*>(ve::Object_Instantiate(prefab, ve::Vector3{}, ve::Quaternion_get_identity()));
        if (!Live(instance))
        {
            LogTool_Log("Upgrade: the weapon prefab did not instantiate", 5, 12);
            return nullptr;
        }
        ve::Transform* placed = ve::GameObject_get_transform(instance);
        ve::Transform_set_position(placed, ve::Transform_get_position(mount));
        ve::Transform_set_rotation(placed, ve::Transform_get_rotation(mount));
        ve::Transform_SetParent(placed, mount);
        // An unset getGunOf counts as no gun and is logged like an instance without one.
        ve::MonoBehaviour* gun = Services().getGunOf != nullptr ? Services().getGunOf(instance) : nullptr;
        if (!Live(gun))
        {
            LogTool_Log("Upgrade: no gun on the weapon of " + GameFlow::ToStd(definition->key), 5, 12);
            return nullptr;
        }
        return gun;
    }
}

namespace FlowUpgrades
{
    // Compares the key as text from the start of the table, so the match is exact and the first
    // one wins.
    int32_t UpgradeTableIndex(managed::String* key)
    {
        if (key == nullptr)
            return -1;
        const std::string text = GameFlow::ToStd(key);
        for (int32_t i = 0; i < int32_t(std::size(GameNames::kUpgradeKeys)); ++i)
        {
            if (text == GameNames::kUpgradeKeys[i])
                return i;
        }
        return -1;
    }

    bool GunsAllowed()
    {
        GameDirector* director = GameDirector_Find();
        if (director == nullptr || director->mode != 1)
            return true;
        // The class is looked at in mode 1 only, and a class derived from either of these two
        // counts as well.
        const bool special = managed::ObjectIsInstanceOf(director, managed::ClassOf<TargetRunDirector>()) ||
                             managed::ObjectIsInstanceOf(director, managed::ClassOf<WeaponRunDirector>());
        return !special;
    }

    void ApplyUpgradeToPlayer(managed::String* key, ve::MonoBehaviour* player) { ApplyUpgrade(player, key); }

    void ApplyUpgrade(ve::MonoBehaviour* player, managed::String* key)
    {
        UpgradeDefinition* definition = DataStore_FindUpgradeDefinition(key);
        if (definition == nullptr)
        {
            LogTool_Log(kNoUpgradeText + GameFlow::ToStd(key), 4, 12);
            return;
        }
        const bool guns = GunsAllowed();
        // Returning from a gun case also skips ApplyUpgradeStats below, while breaking reaches it.
        // AddGun and AddGuns give no result back, so the statistics are added even when a gun
        // could not be mounted.
        switch (UpgradeKindOf(UpgradeTableIndex(key)))
        {
        case UpgradeKind::SingleGun:
            if (!guns)
                return;
            AddGun(player, definition, key);
            break;
        case UpgradeKind::EveryMount:
            if (!guns)
                return;
            AddGuns(player, definition, key);
            break;
        case UpgradeKind::PairedCannons:
            if (guns)
                AddGuns(player, definition, key);
            LogTool_LogPlain(kPairedCannonsText);
            if (!guns)
                return;
            break;
        // This kind does not look at guns, so its statistics are added even where guns are not
        // allowed.
        case UpgradeKind::StatisticsOnly:
            break;
        }
        ApplyUpgradeStats(player, definition);
    }

    // The key names the weapon prefab, while the definition supplies the stat key for the
    // magazine, so the two may belong to different upgrades, as they can in GiveModeGun.
    void AddGun(ve::MonoBehaviour* player, UpgradeDefinition* definition, managed::String* key)
    {
        ve::GameObject* prefab = UpgradeWeaponPrefab(key);
        if (!Live(prefab))
        {
            LogTool_Log("Upgrade: no weapon prefab " + GameFlow::ToStd(key), 5, 12);
            return;
        }
        ve::Transform* mount = Services().getWeaponMountPoint != nullptr ? Services().getWeaponMountPoint(player) : nullptr;
        if (!Live(mount))
        {
            LogTool_Log("Upgrade: the weapon has no mount point", 5, 12);
            return;
        }
        ve::MonoBehaviour* gun = UpgradeMountGun(prefab, mount, definition);
        if (gun == nullptr)
            return;
        if (Services().weaponAttachGun != nullptr)
            Services().weaponAttachGun(player, gun, 2);
        int32_t count = 0;
        managed::String* statKey = UpgradeFirstStatKey(definition, count);
        // Without a stat key the gun stays mounted and the magazine is left as it was.
        if (statKey == nullptr)
            return;
        ve::Transform* attachment = UpgradeAttachment(statKey);
        if (attachment != nullptr && Services().weaponSetMagazine != nullptr)
            Services().weaponSetMagazine(player, attachment, count);
    }

    void AddGuns(ve::MonoBehaviour* player, UpgradeDefinition* definition, managed::String* key)
    {
        ve::GameObject* prefab = UpgradeWeaponPrefab(key);
        if (!Live(prefab))
        {
            LogTool_Log("Upgrade: no weapon prefab " + GameFlow::ToStd(key), 5, 12);
            return;
        }
        const GameServices& services = Services();
        managed::Array* mounts = services.getWeaponMounts != nullptr ? services.getWeaponMounts(player) : nullptr;
        // An unset query counts as not shared, so each mounted gun then gets its own load.
        const bool shared = services.getWeaponSharedMagazine != nullptr && services.getWeaponSharedMagazine(player);
        int32_t count = 0;
        managed::String* statKey = UpgradeFirstStatKey(definition, count);
        // The stat key and count are fixed for the whole upgrade, but the attachment is looked up
        // on each call, so a missing one is logged once per load.
        auto load = [&] {
            if (statKey == nullptr)
                return;
            ve::Transform* attachment = UpgradeAttachment(statKey);
            if (attachment != nullptr && services.weaponLoad != nullptr)
                services.weaponLoad(player, attachment, count);
        };
        const size_t mountCount = mounts != nullptr ? mounts->Length() : 0;
        for (size_t i = 0; i < mountCount; ++i)
        {
            // The cast is unchecked, so the array must hold components.
            auto* mountComponent = static_cast<ve::Component*>(mounts->Elements<managed::Object*>()[i]);
            if (!Live(mountComponent))
            {
                LogTool_Log("Upgrade: a mount point is missing", 5, 12);
                // A mount that is missing or fails is stepped over, and the remaining mounts still
                // get their guns.
                continue;
            }
            ve::MonoBehaviour* gun = UpgradeMountGun(prefab, ve::Component_get_transform(mountComponent), definition);
            if (gun == nullptr)
                continue;
            if (services.weaponAttachGun != nullptr)
                services.weaponAttachGun(player, gun, 1);
            // With three usable mounts, separate magazines load three times here, and a shared one
            // loads once after the loop.
            if (!shared)
                load();
        }
        if (shared)
            load();
    }

    void ApplyUpgradeStats(ve::MonoBehaviour* player, UpgradeDefinition* definition)
    {
        const GameServices& services = Services();
        StatBlock* block = definition->statBlock;
        // The player's part needs both a block and a live player; the director's bonus further
        // down depends on neither.
        if (block != nullptr && Live(player))
        {
            if (services.playerStatsAddInt != nullptr)
            {
                // One value feeds two integer statistics: a stat1 of 10 adds 10 at index 0 and 10
                // at index 1.
                services.playerStatsAddInt(player, 0, block->stat1);
                services.playerStatsAddInt(player, 1, block->stat1);
            }
            if (services.playerStatsAddFloat != nullptr)
            {
                // stat5 goes nowhere.
                const int32_t floats[] = {block->stat2, block->stat3, block->stat4, block->stat6, block->stat7, block->stat8};
                // The position in the array is the index of the statistic, so reordering it
                // changes what grows: stat6 lands on index 3 and stat8 on index 5.
                for (int32_t i = 0; i < 6; ++i)
                    services.playerStatsAddFloat(player, i, float(floats[i]));
            }
            // The stat8 added above as statistic 5 also raises the current health: health 80 with
            // a stat8 of 20 is set to 100. No upper limit is applied here.
            if (services.getPlayerStatsHealth != nullptr && services.playerStatsSetHealth != nullptr)
                services.playerStatsSetHealth(player, services.getPlayerStatsHealth(player) + float(block->stat8));
        }
        GameDirector* director = GameDirector_Find();
        // The bonus accumulates, so applying two upgrades with a bonus of 1 each raises the offset
        // by 2.
        if (director != nullptr)
            director->difficultyOffset += definition->directorBonus;
    }

    // Does not ask GunsAllowed, so the gun is given in the very modes where bought guns are held
    // back.
    void GiveModeGun(ve::MonoBehaviour* player, managed::String* gunKey, managed::String* slotKey)
    {
        UpgradeDefinition* definition = DataStore_FindUpgradeDefinition(gunKey);
        if (definition == nullptr)
        {
            LogTool_Log(kNoUpgradeText + GameFlow::ToStd(gunKey), 4, 12);
            return;
        }
        AddGun(player, definition, slotKey);
    }
}
