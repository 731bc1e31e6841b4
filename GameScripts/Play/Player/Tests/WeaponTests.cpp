// The weapon and its guns: rate of fire on the game clock, rounds, heat and overheating, the shot
// counters, the secondary guns' reserve and magazines, turn-by-turn firing, ammunition refills and
// the loadout queries; and the player's statistics record.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Player/Tests/PlayerTestSupport.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace
{
    namespace ve = VeltoEngine;
    using Rounds = managed::ListOf<ve::Transform*>;

    using WeaponTest = PlayerPlayTest;

    // Each write is read back through the getter, so a refused write shows up as the previous
    // value repeated: 10 is taken, 8 is dropped and 10 stays, 12 is taken. Only the lower value is
    // refused.
    TEST_F(WeaponTest, PlayerStatsIgnoreADrainWhileHealthIsBelowItsMaximumAndDrainIsOff)
    {
        PlayerStats* stats = NewPlayerStats();
        stats->drainEnabled = false;
        std::vector<float> seen;
        for (float value : {10.0f, 8.0f, 12.0f})
        {
            PlayerStats_SetHealth(stats, value);
            seen.push_back(PlayerStats_GetHealth(stats));
        }
        EXPECT_EQ((std::vector<float>{10.0f, 10.0f, 12.0f}), seen);
        // With the drain on, a fall is accepted as well. The 30 goes in first so that the 2 is a
        // real drop from a known value and not a write that might pass for another reason.
        stats->drainEnabled = true;
        PlayerStats_SetHealth(stats, 30.0f);  // above the maximum is taken too
        PlayerStats_SetHealth(stats, 2.0f);
        EXPECT_EQ(2.0f, stats->health);
    }

    TEST_F(WeaponTest, AGunFiresOncePerIntervalOnTheGameClock)
    {
        WeaponGun* gun = NewGun();
        gun->projectilePrefab = Prefab("Bolt");
        ASSERT_FLOAT_EQ(0.15f, gun->shotInterval);
        // The three pulls are measured from the shot at 10.0 against an interval of 0.15: 10.14 is
        // 0.14 later and is refused, 10.16 is 0.16 later and fires. The refused pull must not
        // restart the interval, or the pull at 10.16 would come only 0.02 after it and be refused
        // too.
        SetGameTime(10.0f);
        WeaponGun_TryFire(gun);
        ASSERT_EQ(1, Spawned());
        SetGameTime(10.14f);
        WeaponGun_TryFire(gun);
        EXPECT_EQ(1, Spawned());
        SetGameTime(10.16f);
        WeaponGun_TryFire(gun);
        EXPECT_EQ(2, Spawned());

        // At exactly the interval the gun reports itself not ready, yet a trigger pull fires.
        SetGameTime(gun->lastShotTime + gun->shotInterval);
        // The time is built from the gun's own fields so that it lands on the boundary itself. The
        // readiness query needs more than the interval to have passed, while the trigger accepts
        // equality, so a false answer here does not predict that a pull will fail.
        EXPECT_FALSE(WeaponGun_CanFire(gun));
        WeaponGun_TryFire(gun);
        EXPECT_EQ(3, Spawned());
        // Three shots leave 47, so the gun started with 50. Neither the refused pull nor the
        // readiness query may spend a round.
        EXPECT_EQ(47, gun->rounds);
    }

    TEST_F(WeaponTest, RoundsRunOutOnlyWithACapacity)
    {
        WeaponGun* unlimited = NewGun();
        unlimited->projectilePrefab = Prefab("Bolt");
        // A capacity of 0 means the count is not consulted: the gun fires with 0 rounds and is not
        // marked as out of ammunition.
        unlimited->maxRounds = 0;
        unlimited->rounds = 0;
        SetGameTime(5.0f);
        WeaponGun_TryFire(unlimited);
        EXPECT_EQ(1, Spawned());
        EXPECT_FALSE(unlimited->outOfAmmo);

        WeaponGun* limited = NewGun();
        limited->projectilePrefab = Prefab("Bolt");
        limited->rounds = 0;
        // The total stays at the one projectile of the first gun. The second gun has its own last
        // shot time, so the shared clock value of 5.0 is not what stops it; the empty count is.
        WeaponGun_TryFire(limited);
        EXPECT_EQ(1, Spawned());
        EXPECT_TRUE(limited->outOfAmmo);
        WeaponGun_SetRounds(limited, 5);
        EXPECT_FALSE(limited->outOfAmmo);
        // The clock has not moved since the failed pull, so this shot also proves that a pull on
        // an empty gun does not start the fire interval. One shot takes the 5 rounds to 4.
        WeaponGun_TryFire(limited);
        EXPECT_EQ(2, Spawned());
        EXPECT_EQ(4, WeaponGun_GetRoundsLeft(limited));
    }

    TEST_F(WeaponTest, OnlyAnAutomaticGunOverheatsAndItCoolsAfterItsDelay)
    {
        // The overheat and cool-down marks checked below are recorded with a tutorial present and
        // a gun that is tracked for it, so both are switched on.
        PlayerRecord().tutorialPresent = true;
        for (bool automatic : {false, true})
        {
            WeaponGun* gun = NewGun(automatic);
            gun->projectilePrefab = Prefab(automatic ? "AutoBolt" : "Bolt");
            // Hides the fixture's counter of the same name to count this gun's own prefab only.
            // Otherwise the 100 bolts of the first pass would be added to the count of the
            // automatic gun.
            auto Spawned = [&]() { return PlayerPlayTest::Spawned(gun->projectilePrefab); };
            gun->maxRounds = 0;
            gun->tutorialTracked = true;
            float time = 1.0f;
            // With a frame time of 0 no cooling by elapsed time can take place while the shots
            // build up heat.
            Clock()->deltaTime = 0.0f;
            for (int shot = 1; shot <= 100 && !gun->overheated; ++shot)
            {
                // A step of 0.151 s is just over the 0.15 s interval, so each pass of the loop is
                // able to fire and the shot count equals the number of passes.
                time += 0.151f;
                SetGameTime(time);
                // The two kinds are driven through different inputs, a held trigger for the
                // automatic gun and a firing request for the other, and both are then updated in
                // the same way.
                if (automatic)
                    gun->triggerHeld = true;
                else
                    WeaponGun_SetFiring(gun, true);
                WeaponGun_Update(gun);
            }
            if (!automatic)
            {
                // The loop ran to its limit of 100 because this gun was not marked as overheated,
                // even though its heat went past the capacity.
                EXPECT_EQ(100, Spawned());
                EXPECT_FALSE(gun->overheated);
                EXPECT_GT(gun->heat, gun->heatCapacity);
                continue;
            }
            EXPECT_EQ(81, Spawned());
            EXPECT_TRUE(gun->overheated);
            // The heat is compared without a tolerance, so it has to come to rest on exactly 12
            // and not a rounding error beside it.
            EXPECT_EQ(12.0f, gun->heat);
            EXPECT_EQ(1, PlayerRecord().overheatMarks);

            // Overheated, it refuses to fire and cools at 36 a second once 0.3 s have passed.
            Clock()->deltaTime = 0.1f;
            // Only 0.2 s have passed since the last shot, so the heat must not move yet, although
            // the frame time is now 0.1.
            SetGameTime(time + 0.2f);
            WeaponGun_Update(gun);
            EXPECT_EQ(81, Spawned());
            EXPECT_EQ(12.0f, gun->heat);
            SetGameTime(time + 0.31f);
            WeaponGun_Update(gun);
            // One frame of 0.1 s removes 36 * 0.1 = 3.6, which takes 12 to 8.4.
            EXPECT_NEAR(8.4f, gun->heat, 1e-4f);
            // The heat goes 8.4, 4.8, 1.2, and the third frame would give -2.4, so it has to stop
            // at 0. Reaching 0 also clears the overheated flag and leaves a single cool-down mark.
            for (int i = 0; i < 3; ++i)
                WeaponGun_Update(gun);
            EXPECT_EQ(0.0f, gun->heat);
            EXPECT_FALSE(gun->overheated);
            EXPECT_EQ(1, PlayerRecord().cooledMarks);
        }
    }

    TEST_F(WeaponTest, ShotsCountInTheRunOnlyForAttachedGuns)
    {
        GameDirector* director = NewDirector();
        ASSERT_NE(nullptr, director);
        SetGameTime(3.0f);
        // The counters are compared as differences from this snapshot, so the test does not depend
        // on what a new director starts with.
        const int32_t before[3] = {director->primaryShots, director->secondaryShots, director->specialShots};
        for (int32_t kind = 0; kind < 3; ++kind)
            for (bool attached : {false, true})
            {
                // A new gun for each combination keeps the fire interval out of the way, since all
                // six shots happen at time 3.0. Each kind is fired once detached and once
                // attached, and its counter may rise by one only.
                WeaponGun* gun = NewGun();
                gun->projectilePrefab = Prefab("Bolt");
                gun->shotKind = kind;
                gun->attached = attached;
                WeaponGun_TryFire(gun);
            }
        EXPECT_EQ(before[0] + 1, director->primaryShots);
        EXPECT_EQ(before[1] + 1, director->secondaryShots);
        EXPECT_EQ(before[2] + 1, director->specialShots);
    }

    // The player's shots tell the director of the player, as a trigger zone or an item does, so that
    // the turrets of a run hold their fire only until the player's first shot; an enemy's do not.
    TEST_F(WeaponTest, AnAttachedGunsShotTellsTheDirectorOfThePlayer)
    {
        GameDirector* director = NewDirector();
        ASSERT_NE(nullptr, director);
        SetGameTime(3.0f);
        for (int32_t kind = 0; kind < 3; ++kind)
            for (bool attached : {false, true})
            {
                // Cleared before each shot because an attached gun's shot leaves it set, which
                // would make the next detached gun appear to have set it.
                director->bossPhase = false;
                WeaponGun* gun = NewGun();
                gun->projectilePrefab = Prefab("Bolt");
                gun->shotKind = kind;
                gun->attached = attached;
                WeaponGun_TryFire(gun);
                EXPECT_EQ(attached, director->bossPhase) << "kind " << kind << " attached " << attached;
                // The accessor is checked next to the field so that the two cannot drift apart.
                EXPECT_EQ(attached, director->IsBossPhase()) << "kind " << kind << " attached " << attached;
            }
    }

    TEST_F(WeaponTest, AmmoRefillsAFractionUpToTheFirstLoadsCapacity)
    {
        Weapon* weapon = NewWeapon();
        AddGun(weapon, 1);
        ve::Transform* round = Prefab("Grenade");
        Weapon_Load(weapon, round, 20);
        Weapon_Load(weapon, round, 30);  // a later load never changes the capacity
        EXPECT_EQ(20, weapon->reserveCapacity);
        EXPECT_EQ(50, Weapon_CountReady(weapon));

        // Emptying the list leaves the capacity of 20 from the first load in place, which is what
        // the refill is measured against.
        managed::ListClearRaw(weapon->reserve);
        Weapon_Load(weapon, round, 15);
        // Half of the capacity of 20 is 10 rounds, but 15 are held, so only 5 fit. The result is
        // true because something was added; the second call finds the reserve full, adds nothing
        // and returns false.
        EXPECT_TRUE(Weapon_AddAmmoFraction(weapon, 0.5f));
        EXPECT_EQ(20, Weapon_CountReady(weapon));
        EXPECT_FALSE(Weapon_AddAmmoFraction(weapon, 0.5f));
        EXPECT_EQ(20, Weapon_CountReady(weapon));
    }

    TEST_F(WeaponTest, OwnMagazinesTakeEachRoundIntoTheShortestFirstOnTies)
    {
        struct Case
        {
            std::vector<int> held;
            int added;
            std::vector<int> expected;
        };
        // In the first case the two magazines of 1 tie and the earlier one gets the round. In the
        // second, 3 and 5 take 10 rounds: the first 2 level them at 5 and 5, and the other 8 are
        // dealt alternately up to 9 and 9.
        const Case cases[] = {{{2, 1, 1}, 1, {2, 2, 1}}, {{3, 5}, 10, {9, 9}}};
        for (const Case& c : cases)
        {
            Weapon* weapon = NewWeapon();
            // Without a shared reserve a load goes straight into the guns' magazines, which is why
            // the weapon's reserve must still be empty at the end.
            weapon->sharedReserve = false;
            ve::Transform* round = Prefab("Missile");
            std::vector<WeaponGun*> guns;
            for (int held : c.held)
            {
                guns.push_back(AddGun(weapon, 1));
                // The starting rounds are put into the magazine directly, since a load would level
                // the guns and destroy the uneven start the case needs.
                for (int i = 0; i < held; ++i)
                    Rounds(guns.back()->magazine).Add(round);
            }
            Weapon_Load(weapon, round, c.added);
            std::vector<int> counts;
            for (WeaponGun* gun : guns)
                counts.push_back(Rounds(gun->magazine).Count());
            EXPECT_EQ(c.expected, counts);
            EXPECT_EQ(0, Rounds(weapon->reserve).Count());
        }
    }

    TEST_F(WeaponTest, LoadingRegistersAnUnknownRoundWithAPreloadByTheFirstSecondaryGunsRate)
    {
        // The preload is a quarter of the rate: 100 gives 25, and 39 gives 9.75, which must become
        // 10, so cutting off the fraction would fail the second pair.
        for (const auto& [rate, preload] : {std::pair{100, 25}, std::pair{39, 10}})
        {
            Weapon* weapon = NewWeapon();
            AddGun(weapon, 1)->roundsPerMinute = rate;
            ve::Transform* round = Prefab("Grenade", 0);
            Weapon_Load(weapon, round, 3);
            EXPECT_EQ(preload, PreloadOf(round)) << rate;
            Weapon_Load(weapon, round, 3);  // known now: not registered twice
            managed::ListOf<ve::Transform*> known(Pool()->prefabs);
            // The entries are counted rather than searched for, so that a second registration of
            // the same prefab shows as 2.
            int entries = 0;
            for (int32_t i = 0; i < known.Count(); ++i)
                entries += known[i] == round;
            EXPECT_EQ(1, entries);
        }
    }

    TEST_F(WeaponTest, TurnByTurnFiringWrapsAndWaitsForAGunThatCannotFire)
    {
        Weapon* weapon = NewWeapon();
        weapon->sharedReserve = false;
        weapon->fireSecondaryTogether = false;
        ve::Transform* round = Prefab("Missile");
        for (int i = 0; i < 4; ++i)
        {
            WeaponGun* gun = AddGun(weapon, 1);
            // With no round capacity, only the magazine, the fire interval and overheating can
            // hold a gun back here.
            gun->maxRounds = 0;
        }
        // Eight rounds over four guns are two each, so gun 0 still has one for its second turn at
        // time 60.
        Weapon_Load(weapon, round, 8);
        SetGameTime(50.0f);
        // Each call fires one gun and moves the index on, so four calls at the same time give four
        // shots, and the index goes from 3 back to 0.
        for (int call = 1; call <= 4; ++call)
            Weapon_UpdateSecondary(weapon);
        EXPECT_EQ(0, weapon->nextSecondary);
        EXPECT_EQ(4, Spawned(round));

        Weapon_UpdateSecondary(weapon);  // gun 0 fired at this very time: it cannot fire again
        EXPECT_EQ(0, weapon->nextSecondary);
        SetGameTime(60.0f);
        Weapon_UpdateSecondary(weapon);
        EXPECT_EQ(1, weapon->nextSecondary);
        // Gun 1 is next in turn and now cannot fire. The index has to stay at 1 and the total at
        // 5: the turn waits for the gun and does not pass to gun 2.
        managed::ListOf<WeaponGun*>(weapon->secondaryGuns)[1]->overheated = true;
        Weapon_UpdateSecondary(weapon);
        EXPECT_EQ(1, weapon->nextSecondary);
        EXPECT_EQ(5, Spawned(round));
    }

    TEST_F(WeaponTest, OutOfRangeGunIndexesAndMissingGunsAreIgnored)
    {
        Weapon* weapon = NewWeapon();
        WeaponGun* first = AddGun(weapon, 0, true);
        WeaponGun* second = AddGun(weapon, 0, true);
        // With two main guns the valid indexes are 0 and 1, so 2 is the first one past the end and
        // -1 the one before the start.
        for (int32_t index : {2, -1})
        {
            Weapon_PullTrigger(weapon, index);
            Weapon_ReleaseTrigger(weapon, index);
        }
        EXPECT_FALSE(first->triggerHeld);
        EXPECT_FALSE(second->triggerHeld);
        // A valid index does set the trigger, which shows that the calls above were ignored
        // because of their index.
        Weapon_PullTrigger(weapon, 1);
        EXPECT_TRUE(second->triggerHeld);
        Weapon_ResetGuns(weapon);
        EXPECT_FALSE(second->triggerHeld);

        EXPECT_EQ(0, Weapon_CountReserve(weapon));
        Weapon_AddSpecialRounds(weapon, Prefab("Bomb"), 3);  // no special gun: nothing
        EXPECT_EQ(0, Weapon_CountReserve(weapon));
        first->heatCapacity = 0.0f;
        first->heat = 3.0f;
        // A capacity of 0 must give a gauge of 0 and not the result of dividing 3 by 0.
        EXPECT_EQ(0.0f, Weapon_GetFirstGunHeat(weapon));
    }

    // The HUD's gauge follows the hottest main gun that overheats, wherever it is mounted: a
    // semi-automatic first gun (whose heat only grows, never to an overheat) leaves it to the
    // automatic gun after it.
    TEST_F(WeaponTest, TheGaugesHeatIsTheHottestAutomaticMainGunsWhereverItIsMounted)
    {
        // The gauge is the largest heat divided by capacity among automatic guns with a capacity.
        // In the second row the first gun would give 30 / 12 = 2.5 but is not automatic, so 1 / 4
        // = 0.25 counts; in the third, 9 / 12 = 0.75 beats 0.25.
        const struct
        {
            const char* what;
            bool firstAutomatic;
            float firstCapacity, firstHeat, secondCapacity, secondHeat, gauge;
        } cases[] = {
            {"a semi-automatic first gun without a capacity", false, 0.0f, 3.0f, 4.0f, 2.0f, 0.5f},
            {"a semi-automatic first gun with a capacity", false, 12.0f, 30.0f, 4.0f, 1.0f, 0.25f},
            {"the first automatic gun hotter", true, 12.0f, 9.0f, 4.0f, 1.0f, 0.75f},
            {"the second automatic gun overheated", true, 12.0f, 3.0f, 4.0f, 4.0f, 1.0f},
            {"no gun with a capacity", false, 0.0f, 3.0f, 0.0f, 2.0f, 0.0f},
        };
        for (const auto& c : cases)
        {
            Weapon* weapon = NewWeapon();
            WeaponGun* first = AddGun(weapon, 0, c.firstAutomatic);
            WeaponGun* second = AddGun(weapon, 0, true);
            first->heatCapacity = c.firstCapacity;
            first->heat = c.firstHeat;
            second->heatCapacity = c.secondCapacity;
            second->heat = c.secondHeat;
            EXPECT_FLOAT_EQ(c.gauge, Weapon_GetFirstGunHeat(weapon)) << c.what;
        }
    }

    // The player's special gun fires what its count says once special rounds were loaded: a gun with
    // its own projectile spends a round with each shot, and with none left neither its projectile
    // nor the secondary guns' shared reserve leaves. Never loaded, it fires as any gun does.
    TEST_F(WeaponTest, TheSpecialGunSpendsARoundWithEachShotAndFiresNothingWithNoneLeft)
    {
        Weapon* weapon = NewWeapon();
        weapon->specialGun = NewGun();
        weapon->specialGun->shotKind = 2;
        weapon->specialGun->weapon = weapon;  // its weapon's shared reserve within its reach
        ve::Transform* bolt = Prefab("Bolt");
        weapon->specialGun->projectilePrefab = bolt;
        weapon->specialGun->maxRounds = 0;
        // These five grenades are the control: the same five must still be ready at the end,
        // whatever the special gun does.
        Weapon_Load(weapon, Prefab("Grenade"), 5);
        SetGameTime(8.0f);
        Weapon_FireSpecial(weapon);
        EXPECT_EQ(1, Spawned(bolt));
        Weapon_AddSpecialRounds(weapon, Prefab("Bomb"), 2);
        std::vector<int32_t> counts;
        // The shots are two seconds apart, far more than the fire interval, so only the round
        // count can stop one. The two bombs go 1, 0, and the third pull leaves the count at 0.
        for (float time : {10.0f, 12.0f, 14.0f})
        {
            SetGameTime(time);
            Weapon_FireSpecial(weapon);
            counts.push_back(Weapon_CountReserve(weapon));
        }
        EXPECT_EQ((std::vector<int32_t>{1, 0, 0}), counts);
        EXPECT_EQ(3, Spawned(bolt));
        // One shot before the loading and two after it make 3 bolts. The total over all prefabs is
        // also 3, so no bomb or grenade left along with them.
        EXPECT_EQ(3, Spawned());
        EXPECT_TRUE(weapon->specialGun->outOfAmmo);
        EXPECT_EQ(5, Weapon_CountReady(weapon));

        // Its magazine's rounds without a projectile of its own: the same count, and then nothing.
        weapon->specialGun->projectilePrefab = nullptr;
        // A new round makes the gun usable again after it ran out. The pull at 16.0 uses it and
        // raises the total to 4, and the pull at 18.0 finds nothing and leaves it there.
        Weapon_AddSpecialRounds(weapon, Prefab("Bomb"), 1);
        SetGameTime(16.0f);
        Weapon_FireSpecial(weapon);
        SetGameTime(18.0f);
        Weapon_FireSpecial(weapon);
        EXPECT_EQ(0, Weapon_CountReserve(weapon));
        EXPECT_EQ(4, Spawned());
        EXPECT_EQ(5, Weapon_CountReady(weapon));
    }

    TEST_F(WeaponTest, SpecialRoundsFillTheSpecialGunsMagazineAndRefillByFraction)
    {
        Weapon* weapon = NewWeapon();
        weapon->specialGun = NewGun();
        ve::Transform* bomb = Prefab("Bomb");
        Weapon_AddSpecialRounds(weapon, bomb, 10);
        Weapon_AddSpecialRounds(weapon, bomb, 4);
        // The first load of 10 fixes the magazine's capacity, and the later 4 rounds are still
        // added above it, giving 14.
        EXPECT_EQ(10, weapon->specialGun->magazineCapacity);
        EXPECT_EQ(14, Weapon_CountReserve(weapon));

        managed::ListClearRaw(weapon->specialGun->magazine);
        // The refill is 0.3 of the capacity of 10, so 3 rounds, and not a share of the 14 that
        // were held.
        EXPECT_TRUE(Weapon_AddAmmoFraction(weapon, 0.3f));  // no reserve capacity: only the magazine
        EXPECT_EQ(3, Weapon_CountReserve(weapon));

        SetGameTime(20.0f);
        Weapon_FireSpecial(weapon);
        EXPECT_EQ(2, Weapon_CountReserve(weapon));
        // The gun was given no projectile here, so what leaves it is the bomb taken from its
        // magazine.
        EXPECT_EQ(1, Spawned(bomb));
    }
}
