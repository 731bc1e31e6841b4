// The damage dealers' shared rules and the gun-fired shots: arming (countdown, the shooter actor's
// tag, the player's fired count), sides, the three hit counters, disabling, the area blast with its
// multi-kill bonus, the grenade's throw and contacts, the burst shot's sweep and particle watch, the
// laser bolt's look-ahead, near miss and impact, the contact hazard and the rolling bomb.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Play/Actors/NumberPopup.h"
#include "GameScripts/Play/Damage/BurstShot.h"
#include "GameScripts/Play/Damage/DamageRules.h"
#include "GameScripts/Play/Damage/Grenade.h"
#include "GameScripts/Play/Damage/LaserBolt.h"
#include "GameScripts/Play/Damage/RollingBomb.h"
#include "GameScripts/Play/Damage/Tests/DamageTestSupport.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "ManagedApi/CoreModule/RendererClassesApi.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    using ve::Vector3;

    // Adds dealer creation and a shared, lazily made player to the damage fixture. Tests that need
    // the player at a certain spot call PlayerAt themselves and leave m_Player null.
    class DamageSourceTest : public DamageTest
    {
    protected:
        // The game object takes the class name as its own name. The dealer is placed only after
        // the component has been added, and it is not armed: a test calls the matching SetShot or
        // writes the fields itself.
        template <class T>
        T* Dealer(const char* className, Vector3 at = {0.0f, 0.0f, 0.0f})
        {
            T* dealer = AddGame<T>(className, NewGameObject(className));
            Place(dealer, at);
            return dealer;
        }
        // The player's and an enemy's muzzles.
        ve::Transform* PlayerMuzzle()
        {
            // The first call makes the player at the origin, and PlayerAt also stores it as the
            // director's player, replacing one that a test made earlier. Later calls reuse the
            // player but still add a new muzzle.
            if (m_Player == nullptr)
                m_Player = PlayerAt(Vector3{0.0f, 0.0f, 0.0f});
            return MuzzleOf(m_Player);
        }
        // A running total for the popup prefab, so a test with several cases must compare the
        // values before and after a blast.
        int Popups() { return Spawned(popupPrefab); }
        PlayerController* m_Player = nullptr;
    };

    TEST_F(DamageSourceTest, ArmingCopiesTheLifetimeTakesTheShootersTagAndCountsThePlayersShots)
    {
        ve::Transform* playerGun = PlayerMuzzle();
        Enemy* shooter = EnemyAt(Vector3{0.0f, 0.0f, 50.0f});
        ve::Transform* enemyGun = MuzzleOf(shooter);
        // This shooter has the muzzle's component but no actor above it, which is the case where
        // no tag can be read from the shooter.
        ve::Transform* bare = ve::Component_get_transform(AddGame<ve::MonoBehaviour>("AmmoLoader", NewGameObject("Turret")));

        Grenade* grenade = Dealer<Grenade>("Grenade");
        // The arguments are damage 1, blast radius 0, speed 0 and lifetime 1.5; the lifetime is
        // what must turn up in the fuse.
        Grenade_SetShot(grenade, Shot(playerGun, 1.0f, 0.0f, 0.0f, 1.5f));
        EXPECT_FLOAT_EQ(1.5f, grenade->fuse);
        EXPECT_TRUE(managed::StringEquals(grenade->ownerTag, GameNames::kPlayerTag));
        EXPECT_EQ(1, ShotsFired());
        // A shooter without an actor keeps the last tag, and the player's tag still counts.
        Grenade_SetShot(grenade, Shot(bare));
        EXPECT_TRUE(managed::StringEquals(grenade->ownerTag, GameNames::kPlayerTag));
        EXPECT_EQ(2, ShotsFired());
        // Re-arming the same grenade must overwrite the player's tag left by the two earlier
        // shots; if it stayed, this enemy shot would raise the count to 3.
        Grenade_SetShot(grenade, Shot(enemyGun));
        EXPECT_TRUE(managed::StringEquals(grenade->ownerTag, "Untagged"));
        EXPECT_EQ(2, ShotsFired());

        // The bolt counts nothing without a shooter actor, and an enemy's shots are never counted.
        LaserBolt* bolt = Dealer<LaserBolt>("LaserBolt");
        LaserBolt_SetShot(bolt, Shot(playerGun, 5.0f, 0.0f, 300.0f, 2.0f));
        EXPECT_FLOAT_EQ(2.0f, bolt->fuse);
        EXPECT_EQ(3, ShotsFired());
        // Same actorless shooter as for the grenade, but here the count stays at 3, although the
        // bolt was last armed by the player.
        LaserBolt_SetShot(bolt, Shot(bare));
        EXPECT_EQ(3, ShotsFired());
        BurstShot* burst = Dealer<BurstShot>("BurstShot");
        BurstShot_SetShot(burst, Shot(enemyGun));
        EXPECT_EQ(3, ShotsFired());
        EXPECT_TRUE(managed::StringEquals(burst->ownerTag, "Untagged"));
    }

    TEST_F(DamageSourceTest, DisablingResetsTheStateAndTheThrownShotsRestoreTheirDamage)
    {
        Grenade* grenade = Dealer<Grenade>("Grenade");
        RollingBomb* bomb = Dealer<RollingBomb>("RollingBomb");
        BurstShot* burst = Dealer<BurstShot>("BurstShot");
        LaserBolt* bolt = Dealer<LaserBolt>("LaserBolt");
        // SetShot is not called here, so the undamaged value 20 is written by hand. The 99 set
        // next plays the part of a damage changed in flight, which disabling must undo for the
        // grenade and the bomb.
        grenade->baseDamage = bomb->baseDamage = 20;
        grenade->shot->damage = bomb->shot->damage = burst->shot->damage = bolt->shot->damage = 99.0f;
        grenade->state = bomb->state = burst->state = bolt->state = 2;
        bolt->killedTarget = true;
        // Deactivating the game object is what triggers the reset; no dealer method is called
        // directly. The casts give the list one element type.
        for (ve::MonoBehaviour* dealer : {static_cast<ve::MonoBehaviour*>(grenade), static_cast<ve::MonoBehaviour*>(bomb),
                                          static_cast<ve::MonoBehaviour*>(burst), static_cast<ve::MonoBehaviour*>(bolt)})
            ve::GameObject_SetActive(ve::Component_get_gameObject(dealer), false);
        EXPECT_EQ(0, grenade->state + bomb->state + burst->state + bolt->state);
        EXPECT_FLOAT_EQ(20.0f, grenade->shot->damage);
        EXPECT_FLOAT_EQ(20.0f, bomb->shot->damage);
        EXPECT_FLOAT_EQ(99.0f, burst->shot->damage);  // an overridden damage stays
        EXPECT_FLOAT_EQ(99.0f, bolt->shot->damage);
        EXPECT_FALSE(bolt->killedTarget);
    }

    // The blast's bonus by kills and the player's air state: pop-ups (one per kill with the bonus),
    // extra points (bonus - 1 times each enemy's points), the summary.
    TEST_F(DamageSourceTest, AreaBlastPaysTheMultiKillBonusOnlyForTwoKillsOrMoreOnTheGround)
    {
        struct Case
        {
            int enemies;
            bool jumping;
            int popups;
            int32_t extraScorePerEnemy;  // killPoints 10 x (bonus - 1)
        };
        // Seven kills imply a bonus of 5, as 10 x (5 - 1) = 40 extra each, so the score rises by 7
        // x (10 + 40) = 350. Three kills on the ground imply 3 and give 3 x 30 = 90. One kill
        // gives 10, and three kills by a jumping player give 30, both without pop-ups.
        const Case cases[] = {{7, false, 7, 40}, {1, false, 0, 0}, {3, false, 3, 20}, {3, true, 0, 0}};
        // The player stands 100 units off in z, far outside the blast radius of 12, so it only
        // supplies the tag and the air state.
        PlayerController* player = PlayerAt(Vector3{0.0f, 0.0f, -100.0f});
        ve::Transform* gun = MuzzleOf(player);
        float x = 0.0f;
        for (const Case& c : cases)
        {
            DamagePhysics().colliders.clear();
            player->isJumping = c.jumping;
            x += 100.0f;
            // The enemies stand one unit apart, so even the seventh is 6 units from the centre and
            // inside the radius of 12.
            for (int i = 0; i < c.enemies; ++i)
                (void)EnemyAt(Vector3{x + float(i), 0.0f, 0.0f});
            Grenade* grenade = Dealer<Grenade>("Grenade", Vector3{x, 0.0f, 0.0f});
            Grenade_SetShot(grenade, Shot(gun, 5.0f, 12.0f));
            // Score, pop-ups and counters run on through all four cases, so each case is judged by
            // its differences.
            const int32_t scoreBefore = director->score;
            const int popupsBefore = Popups();
            const int32_t hitsBefore = Hits();
            const int32_t counterBefore = director->specialHits;
            DamageBlastOptions blast;
            blast.projectile = grenade;
            blast.hitter = grenade;
            blast.shot = grenade->shot;
            // The tag is copied from the grenade, so SetShot has to run before the options are
            // filled. Calling the blast directly leaves the fuse and the contact code out of the
            // test.
            blast.ownerTag = grenade->ownerTag;
            blast.mask = -1;
            const DamageBlastResult result = DamageAreaBlast(blast);
            EXPECT_EQ(c.enemies, result.kills) << c.enemies;
            EXPECT_EQ(c.enemies, result.hits);
            EXPECT_EQ(c.popups, Popups() - popupsBefore) << c.enemies << c.jumping;
            // Each kill pays its own points once; the bonus adds (bonus - 1) x points on top.
            EXPECT_EQ(c.enemies * (10 + c.extraScorePerEnemy), director->score - scoreBefore) << c.enemies << c.jumping;
            EXPECT_EQ(c.enemies, director->specialHits - counterBefore);
            EXPECT_EQ(c.enemies, Hits() - hitsBefore);
        }
    }

    // The first half checks sides with an enemy's burst; the second checks that hits are counted
    // by collider and not by actor.
    TEST_F(DamageSourceTest, AnEnemyBlastSparesEnemiesAndCountsNothingWhileAnActorWithTwoCollidersIsHitTwice)
    {
        Enemy* shooter = EnemyAt(Vector3{0.0f, 0.0f, 0.0f}, 10);
        Enemy* neighbour = EnemyAt(Vector3{1.0f, 0.0f, 0.0f}, 10);
        PlayerController* player = PlayerAt(Vector3{2.0f, 0.0f, 0.0f});
        player->stats->charge = 100;
        BurstShot* burst = Dealer<BurstShot>("BurstShot");
        // Damage 1 and radius 8 around the origin reach all three actors, at distances 0, 1 and 2.
        // Only the player may lose something: its charge goes from 100 to 99.
        BurstShot_SetShot(burst, Shot(MuzzleOf(shooter), 1.0f, 8.0f));
        BurstShot_Burst(burst);
        EXPECT_EQ(10, neighbour->stats->health);
        EXPECT_EQ(99, player->stats->charge);
        EXPECT_EQ(0, Hits());
        EXPECT_EQ(0, director->secondaryHits);

        // Two colliders of one enemy in the sphere: two hits.
        Enemy* big = EnemyAt(Vector3{30.0f, 0.0f, 0.0f}, 10, 0, "Big");
        Place(ColliderOn(NewGameObject("Rock")), Vector3{30.5f, 0.0f, 0.0f});  // no actor: ignored
        // The wing has no Enemy of its own; its hit must reach the big enemy through the parent.
        // It is placed after parenting because SetParent with false keeps the local pose, while
        // Place sets the world position.
        ve::Transform* wing = ve::Component_get_transform(ColliderOn(NewGameObject("Wing")));
        ve::Transform_SetParent(wing, ve::Component_get_transform(big), false);
        Place(wing, Vector3{31.0f, 0.0f, 0.0f});
        Grenade* grenade = Dealer<Grenade>("Grenade", Vector3{30.0f, 0.0f, 0.0f});
        // m_Player is still null, so this makes a second player at the origin, 30 units away and
        // outside the radius of 5.
        Grenade_SetShot(grenade, Shot(PlayerMuzzle(), 2.0f, 5.0f));
        const DamageBlastResult result = [&] {
            DamageBlastOptions blast;
            blast.projectile = grenade;
            blast.hitter = grenade;
            blast.shot = grenade->shot;
            blast.ownerTag = grenade->ownerTag;
            blast.mask = -1;
            return DamageAreaBlast(blast);
        }();
        EXPECT_EQ(2, result.hits);
        // Two hits of damage 2 take the health from 10 to 6, with no loss for the wing being 1
        // unit from the centre.
        EXPECT_EQ(6, big->stats->health);
    }
}
