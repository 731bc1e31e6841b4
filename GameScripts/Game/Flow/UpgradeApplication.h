#pragma once
// The bought upgrades applied to the player when it is set up for a run: guns are installed on the
// player's weapon from the registry's weapon prefab named by the key, and the upgrade definition's
// statistics block is added to the player's statistics (and its director bonus to the director's
// difficulty offset). The player's statistics and weapon are reached through GameServices.
//
// The fixed upgrade table (GameNames::kUpgradeKeys, index 0 to 13): single guns at 0, 1, 3, 6, 8,
// 9, 12; guns on every mount at 2, 4, 5, 7, 10, 11; 13 guns on every mount with a logged notice. A
// key outside the table adds its statistics only. Guns are not allowed while the director's mode is
// 1 in a target or weapon level; a table key then applies nothing.
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedHandles.h"

class UpgradeDefinition;

namespace VeltoEngine
{
    class MonoBehaviour;
}

namespace FlowUpgrades
{
    // Logged for a key without a definition (the key follows).
    inline constexpr const char* kNoUpgradeText = "Upgrade: no definition for ";
    // Logged by the table's last key whether or not guns are allowed.
    inline constexpr const char* kPairedCannonsText = "Upgrade: paired cannons";

    // The index of the key in the fixed table, -1 outside it.
    int32_t UpgradeTableIndex(managed::String* key);
    // Whether the bought guns go on the player in this scene.
    bool GunsAllowed();

    // DataStore.ApplyUpgradeToPlayer(key, player) and DataStore.ApplyUpgrade(stats, weapons, key):
    // the player is both the statistics and the weapon system here.
    void ApplyUpgradeToPlayer(managed::String* key, VeltoEngine::MonoBehaviour* player);
    void ApplyUpgrade(VeltoEngine::MonoBehaviour* player, managed::String* key);
    // One gun on the weapon's single mount point, made the current gun (mount mode 2).
    void AddGun(VeltoEngine::MonoBehaviour* player, UpgradeDefinition* definition, managed::String* key);
    // One gun on every mount point of the weapon's list (mount mode 1).
    void AddGuns(VeltoEngine::MonoBehaviour* player, UpgradeDefinition* definition, managed::String* key);
    void ApplyUpgradeStats(VeltoEngine::MonoBehaviour* player, UpgradeDefinition* definition);

    // The weapon mode's given gun: the definition of gunKey created with slotKey.
    void GiveModeGun(VeltoEngine::MonoBehaviour* player, managed::String* gunKey, managed::String* slotKey);
}
