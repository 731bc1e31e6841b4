// The shot record, the actor's damage, death and pass report, the follower, the number pop-up and
// the named sound list.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Actors/Follower.h"
#include "GameScripts/Play/Actors/NamedSoundList.h"
#include "GameScripts/Play/Actors/NumberPopup.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/Tests/PoolTestSupport.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Runtime/2D/Sprite.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    using ve::Vector3;

    // The sound board's play-at-position, as the effects library would fill it.
    std::vector<Vector3> g_ActorSoundsAt;
    // Keeps the position and ignores the clip, so tests can check where a sound was played but not
    // which one.
    void ActorTestPlayAt(ve::AudioClip*, const Vector3& position) { g_ActorSoundsAt.push_back(position); }
    int g_ActorReleases = 0;
    // Only counts: the object is not returned to the pool, so a follower under test stays active
    // and can release again on the next frame.
    void ActorTestRelease(ve::MonoBehaviour*, bool) { ++g_ActorReleases; }

    class ActorTest : public PlayTest
    {
    protected:
        void SetUp() override
        {
            // The two recorders are globals that outlive a test, so they are cleared after the
            // base fixture is set up.
            PlayTest::SetUp();
            g_ActorSoundsAt.clear();
            g_ActorReleases = 0;
        }
        // The health is written after the object is made, so it replaces whatever the class or
        // prefab gave. The class name lets a test use a subclass with its own Die.
        Actor* NewActor(const char* className = "Actor", float health = 10.0f)
        {
            ve::Transform* object = NewPrefab("Target", className);
            Actor* actor = ScriptOf<Actor>(object, className);
            actor->health = health;
            return actor;
        }
        // The hitter gets a record but no transform; a new record's damage is 0, so it has to be
        // set here.
        playtests::Hitter* Shot(float damage)
        {
            ShotInfo* shot = NewShotInfo();
            shot->damage = damage;
            return playtests::NewHitter(shot, nullptr);
        }
        // The director (asleep) with a player object at the z.
        GameDirector* DirectorWithPlayerAt(float z)
        {
            auto* director = Add<GameDirector>("GameDirector", NewGameObject("Director", false));
            // The slot is filled by hand so that code asking for the director's instance finds
            // this one.
            GameDirector::InstanceSlot() = director;
            ve::Transform* player = NewPrefab("Player", "Follower");
            ve::Transform_set_position(player, Vector3{0.0f, 0.0f, z});
            // The player field takes a MonoBehaviour, and Follower merely serves as one that is at
            // hand; the tests use the player's position.
            director->player = ScriptOf<ve::MonoBehaviour>(player, "Follower");
            return director;
        }
        // Writes the reference straight into slot 0, so the caller must pass an element class that
        // fits the item.
        static managed::Array* One(managed::Class* element, ve::Object* item)
        {
            managed::Array* array = managed::ArrayNew(element, 1);
            *static_cast<ve::Object**>(managed::ArrayElementAddress(array, sizeof(void*), 0)) = item;
            return array;
        }
    };
}

// These defaults matter to code that takes a fresh record: BurstShot, for one, reads `explodes`
// when its fuse runs out to choose between a burst and a quiet return.
TEST_F(ActorTest, AShotRecordLivesFiveSecondsAndExplodesUnlessThePrefabSaysOtherwise)
{
    ShotInfo* shot = NewShotInfo();
    EXPECT_EQ(5.0f, shot->lifetime);
    EXPECT_TRUE(shot->explodes);
    EXPECT_EQ(0.0f, shot->damage);
    EXPECT_EQ(nullptr, shot->shooter);
}

TEST_F(ActorTest, AHitSubtractsTheShotsDamageAndKillsAtZero)
{
    struct Row
    {
        float damage;
        bool kills;
        float left;
    };
    // With 10 health, 10 leaves exactly 0 and kills, 9.5 leaves 0.5 and does not, and 12 leaves
    // -2, which shows that health is not clamped at zero. Each row gets a new actor, so damage
    // does not add up.
    for (const Row& row : {Row{10.0f, true, 0.0f}, Row{9.5f, false, 0.5f}, Row{12.0f, true, -2.0f}})
    {
        Actor* actor = NewActor("PlayTests.DyingActor");
        // The counter is shared by all actors of the subclass, so it is reset for each row.
        playtests::DieOverrideCalls() = 0;
        EXPECT_EQ(row.kills, Actor_CallOnHit(actor, Shot(row.damage), false)) << row.damage;
        EXPECT_FLOAT_EQ(row.left, actor->health) << row.damage;
        EXPECT_EQ(row.kills ? 1 : 0, playtests::DieOverrideCalls()) << row.damage << ": the subclass's Die runs through the table";
    }
    Actor* actor = NewActor();
    // A null hitter counts as no hit: the result is false and the health is untouched.
    EXPECT_FALSE(Actor_CallOnHit(actor, nullptr, false));
    EXPECT_FLOAT_EQ(10.0f, actor->health);
}

TEST_F(ActorTest, AHitterWithoutARecordIsLoggedByItsTransformsNameAndDoesNoDamage)
{
    Actor* actor = NewActor();
    // The bolt needs no script, since only its name is wanted for the log line.
    ve::Transform* bolt = NewPrefab("Bolt", "");
    // Lines from the set-up are dropped, so the count of one belongs to this hit.
    playtests::LogLines().clear();
    EXPECT_FALSE(Actor_CallOnHit(actor, playtests::NewHitter(nullptr, bolt), false));
    EXPECT_EQ(1, playtests::CountLines(std::string(GamePlay::kActorNoShotText) + "Bolt"));
    EXPECT_FLOAT_EQ(10.0f, actor->health);
}

TEST_F(ActorTest, PlainDamageOfAThousandOrNotANumberKillsOnce)
{
    // Comparisons with NaN are false, so this value shows which way the actor's check falls when
    // the amount cannot be ordered: it dies, exactly once, as with 1000.
    for (float amount : {1000.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        Actor* actor = NewActor("PlayTests.DyingActor");
        playtests::DieOverrideCalls() = 0;
        Actor_CallTakeDamage(actor, amount);
        EXPECT_EQ(1, playtests::DieOverrideCalls()) << amount;
    }
    // The counter-case: a small amount on a new actor must not reach Die at all.
    Actor* actor = NewActor("PlayTests.DyingActor");
    playtests::DieOverrideCalls() = 0;
    Actor_CallTakeDamage(actor, 3.0f);
    EXPECT_EQ(0, playtests::DieOverrideCalls());
}

TEST_F(ActorTest, DeathPlaysASoundAtTheActorAndSpawnsTheEffectAtTheBodyTurnedToTheActorsYaw)
{
    // The current services are copied and a single entry is replaced, so the rest of the fixture's
    // services keep working.
    GameServices services = GetGameServices();
    services.soundBoardPlayAtPosition = &ActorTestPlayAt;
    InstallGameServices(services);
    ve::Transform* effectPrefab = NewPrefab("Burst");
    // The effect is registered before the actor, which puts its record at index 0 of the active
    // records, where the test looks for it below.
    PrefabPool_RegisterPrefab(Pool(), effectPrefab, 1);
    ve::Transform* actorPrefab = NewPrefab("Enemy", "Actor");
    PrefabPool_RegisterPrefab(Pool(), actorPrefab, 1);
    ve::Transform* instance = PrefabPool_SpawnAt(Pool(), actorPrefab, Vector3{2.0f, 0.0f, 6.0f});
    ve::Transform_set_eulerAngles(instance, Vector3{0.0f, 135.0f, 0.0f});
    Actor* actor = ScriptOf<Actor>(instance, "Actor");
    // The body stands 1.5 above the actor's own position, so the effect's height tells whether it
    // was spawned at the body or at the actor.
    ve::Transform* body = TransformOf(NewGameObject("Body"));
    ve::Transform_set_position(body, Vector3{2.0f, 1.5f, 6.0f});
    actor->body = body;
    ve::AudioClip* clip = Wrap<ve::AudioClip>(reinterpret_cast<::Object*>(CreateObjectOfType<::AudioClip>()));
    // With one sound and one effect in the arrays, the outcome does not depend on which element is
    // picked.
    actor->deathSounds = One(managed::ClassOf<ve::AudioClip>(), clip);
    actor->deathEffectPrefabs = One(managed::ClassOf<ve::GameObject>(), ObjectOf(effectPrefab));
    Actor_CallDie(actor);
    EXPECT_FALSE(Active(instance)) << "back in the pool";
    ASSERT_EQ(1u, g_ActorSoundsAt.size());
    EXPECT_FLOAT_EQ(6.0f, g_ActorSoundsAt[0].z);
    PoolRecord* effects = pm::At<PoolRecord*>(Pool()->activeRecords, 0);
    ASSERT_EQ(1, PoolRecord_Count(effects));
    ve::Transform* effect = pm::At<ve::Transform*>(effects->instances, 0);
    EXPECT_FLOAT_EQ(1.5f, PositionOf(effect).y);
    // The actor was turned to a yaw of 135 after its spawn, so the effect must take the angle the
    // actor has at death, not the one it was spawned with.
    const Vector3 euler = ve::Transform_get_localEulerAngles(effect);
    EXPECT_NEAR(0.0f, euler.x, 1e-3f);
    EXPECT_NEAR(135.0f, euler.y, 1e-3f);

    // Empty arrays: the death still returns the actor.
    instance = PrefabPool_SpawnAt(Pool(), actorPrefab, Vector3{});
    // The script is fetched again, because the test does not assume that the pool hands back the
    // same instance.
    actor = ScriptOf<Actor>(instance, "Actor");
    actor->deathSounds = managed::ArrayNew(managed::ClassOf<ve::AudioClip>(), 0);
    actor->deathEffectPrefabs = managed::ArrayNew(managed::ClassOf<ve::GameObject>(), 0);
    Actor_CallDie(actor);
    EXPECT_FALSE(Active(instance));
}

TEST_F(ActorTest, ThePassReportNeedsAKeyAndComesOncePerSpawn)
{
    if (!DirectorDeclared())
        GTEST_SKIP() << "the game director is not declared";
    GameDirector* director = DirectorWithPlayerAt(20.0f);
    (void)director;
    ve::Transform* prefab = NewPrefab("Marker", "Actor");
    Actor* template_ = ScriptOf<Actor>(prefab, "Actor");
    // Set on the prefab before it is registered, so that spawned copies carry it. With the player
    // at z = 20, an actor has to be at least 5 behind, at z = 15 or less, to report.
    template_->despawnDepth = 5.0f;
    PrefabPool_RegisterPrefab(Pool(), prefab, 1);
    // At z = 10 the actor is 10 behind the player, well past the limit of 5, so the key is the
    // only thing that can hold the report back.
    ve::Transform* instance = PrefabPool_SpawnAt(Pool(), prefab, Vector3{0.0f, 0.0f, 10.0f});
    Actor* actor = ScriptOf<Actor>(instance, "Actor");
    actor->passKey = managed::StringEmpty();
    for (int frame = 0; frame < 3; ++frame)
        Step(0.1f);
    EXPECT_FALSE(actor->passed) << "an empty key never reports";
    actor->passKey = Text("gate");
    Step(0.1f);
    EXPECT_TRUE(actor->passed);
    PrefabPool_DespawnAny(Pool(), instance, false);
    // The same instance must come back, otherwise the cleared flag below would only show that a
    // new object starts clean. The key set above stays on the instance, so the later report needs
    // no new one.
    ASSERT_EQ(instance, PrefabPool_SpawnAt(Pool(), prefab, Vector3{0.0f, 0.0f, 16.0f}));
    EXPECT_FALSE(actor->passed) << "a reused actor can report again";
    Step(0.1f);
    EXPECT_FALSE(actor->passed) << "4 behind the player is short of the pass distance";
    // 20 - 15 = 5 is exactly the pass distance, so the limit itself counts as passed.
    ve::Transform_set_position(instance, Vector3{0.0f, 0.0f, 15.0f});
    Step(0.1f);
    EXPECT_TRUE(actor->passed);
}

TEST_F(ActorTest, TheFollowerSmoothsBySmoothingTimesTheGameDeltaAndSnapsWithoutSmoothing)
{
    Clock(1.0f);
    Step(0.02f);
    ve::Transform* target = TransformOf(NewGameObject("Target"));
    ve::Transform* moved = TransformOf(NewGameObject("Moved"));
    auto* follower = Add<Follower>("Follower", NewGameObject("Follower"));
    // Both objects are still at the origin, so the measured offsets are zero and moved heads for
    // the target's own position.
    Follower_Attach(follower, target, moved);
    Step(0.02f);  // the start-up measures the same zero offsets
    ve::Transform_set_position(target, Vector3{100.0f, 0.0f, 0.0f});
    Step(0.02f);
    // The interpolation factor is 0.4 x 0.02 = 0.008, and 0.008 of the 100 unit gap is 0.8.
    EXPECT_NEAR(0.8f, PositionOf(moved).x, 1e-4f) << "0.4 x 0.02 of the gap";
    // A time scale of 0 makes the delta 0, and with it the factor, so the gap of 99.2 stays as it
    // is.
    Clock(0.0f);
    Step(0.02f);
    Step(0.02f);
    EXPECT_NEAR(0.8f, PositionOf(moved).x, 1e-4f) << "a stopped clock stands";
    // The clock is still stopped here: without smoothing the position is set outright and does not
    // depend on the delta.
    follower->smooth = false;
    Step(0.02f);
    EXPECT_NEAR(100.0f, PositionOf(moved).x, 1e-4f) << "the unsmoothed mode snaps";
}

TEST_F(ActorTest, TheFollowerTurnsByTheTargetsEulerDifferenceAndAttachAtTheBodyGivesZeroOffsets)
{
    ve::Transform* target = TransformOf(NewGameObject("Target"));
    ve::Transform* moved = TransformOf(NewGameObject("Moved"));
    ve::Transform_set_position(target, Vector3{1.0f, 2.0f, 3.0f});
    ve::Transform_set_position(moved, Vector3{1.0f, 2.0f, 3.0f});
    ve::Transform_set_eulerAngles(target, Vector3{0.0f, 350.0f, 0.0f});
    ve::Transform_set_eulerAngles(moved, Vector3{0.0f, 340.0f, 0.0f});
    auto* follower = Add<Follower>("Follower", NewGameObject("Follower"));
    Follower_Attach(follower, target, moved);
    EXPECT_NEAR(0.0f, ve::Vector3_Magnitude(follower->positionOffset), 1e-5f);
    // Target minus moved gives 350 - 340 = 10.
    EXPECT_NEAR(10.0f, follower->rotationOffset.y, 1e-3f);
    // Start runs in this step and may measure the offsets again, so the poses must not have
    // changed yet. After the turn it would get 10 - 340 = -330, and moved would stay at 340.
    Step(0.02f);
    ve::Transform_set_eulerAngles(target, Vector3{0.0f, 10.0f, 0.0f});
    Step(0.02f);
    // 10 - 10 = 0: moved turned by the same 20 degrees, from 340 to 360.
    const float yaw = ve::Transform_get_eulerAngles(moved).y;
    // 0 and 360 are the same direction, and rounding may give either, so both are accepted.
    EXPECT_TRUE(std::fabs(yaw) < 1e-3f || std::fabs(yaw - 360.0f) < 1e-3f) << yaw;
}

TEST_F(ActorTest, AFollowerKeepsFollowingASwitchedOffTargetReleasingItsSoundAndReturnsWhenTheTargetIsDestroyed)
{
    GameServices services = GetGameServices();
    services.pooledSoundRelease = &ActorTestRelease;
    InstallGameServices(services);
    Clock(1.0f);
    GameObject* targetObject = NewGameObject("Target");
    ve::Transform* target = TransformOf(targetObject);
    ve::Transform* prefab = NewPrefab("Glow", "Follower");
    PrefabPool_RegisterPrefab(Pool(), prefab, 1);
    ve::Transform* glow = PrefabPool_SpawnAt(Pool(), prefab, Vector3{});
    auto* follower = ScriptOf<Follower>(glow, "Follower");
    // The spawned object is both the follower's host and the thing it moves, as with an effect
    // that rides along with a body.
    Follower_Attach(follower, target, glow);
    follower->releaseSoundWhenTargetOff = true;
    follower->smooth = false;
    Step(0.1f);
    // Switching the object off leaves its transform in place, so it can still be moved and read.
    targetObject->SetActive(false);
    ve::Transform_set_position(target, Vector3{3.0f, 0.0f, 0.0f});
    Step(0.1f);
    EXPECT_FLOAT_EQ(3.0f, PositionOf(glow).x) << "a switched-off target is still followed";
    EXPECT_EQ(0, g_ActorReleases) << "no pooled sound on the follower's object: nothing to release";
    (void)AddScript(static_cast<GameObject*>(ScriptingObjectGetCachedPointer(ObjectOf(glow))), Class("PooledSound"));
    Step(0.1f);
    Step(0.1f);
    EXPECT_EQ(2, g_ActorReleases) << "released every frame the target is off";
    targetObject->SetActive(true);
    Step(0.1f);
    EXPECT_EQ(2, g_ActorReleases);
    // With the target gone and a sound present, the return to the pool goes through the sound's
    // release, hence one more count.
    ve::Object_DestroyImmediate(ObjectOf(target));
    Step(0.1f);
    EXPECT_EQ(3, g_ActorReleases) << "a destroyed target's sound goes back to its pool";
}

// The counterpart of the test above: the release option is on but there is no PooledSound, so the
// object itself must be returned and switched off.
TEST_F(ActorTest, AFollowerWithoutASoundReturnsToThePoolWhenItsTargetIsDestroyed)
{
    Clock(1.0f);
    GameObject* targetObject = NewGameObject("Target");
    ve::Transform* prefab = NewPrefab("Glow", "Follower");
    PrefabPool_RegisterPrefab(Pool(), prefab, 1);
    ve::Transform* glow = PrefabPool_SpawnAt(Pool(), prefab, Vector3{});
    auto* follower = ScriptOf<Follower>(glow, "Follower");
    Follower_Attach(follower, TransformOf(targetObject), glow);
    follower->releaseSoundWhenTargetOff = true;
    Step(0.1f);
    ve::Object_DestroyImmediate(ObjectOf(TransformOf(targetObject)));
    Step(0.1f);
    EXPECT_FALSE(Active(glow)) << "back to the pool once the target is gone";
}

TEST_F(ActorTest, ThePopupGrowsAndRisesOverItsLifetimeStandsWhilePausedAndShowsTheFirstListedSprite)
{
    Clock(1.0f);
    // Gives the clock a delta of 0.1 before the spawn, since the animation's first step runs
    // inside it and would otherwise not advance.
    Step(0.1f);
    ve::Transform* prefab = NewPrefab("Popup", "NumberPopup");
    // Set on the prefab, because the spawned copy reads its lifetime as soon as it is enabled,
    // before the test could reach it.
    ScriptOf<NumberPopup>(prefab, "NumberPopup")->lifetime = 1.0f;
    PrefabPool_RegisterPrefab(Pool(), prefab, 1);
    ve::Transform* popup = PrefabPool_SpawnAt(Pool(), prefab, Vector3{0.0f, 0.0f, 0.0f});
    // The enable ran the first step inside the spawn, before the pose was set.
    std::vector<float> scales = {ve::Transform_get_localScale(popup).x};
    std::vector<float> heights = {PositionOf(popup).y};
    // Nine steps and the one inside the spawn make ten samples, which take the progress from 0.1
    // to 1.
    for (int frame = 0; frame < 9; ++frame)
    {
        Step(0.1f);
        scales.push_back(ve::Transform_get_localScale(popup).x);
        heights.push_back(PositionOf(popup).y);
    }
    // The scale goes from 0 to 8 over 1 s, so each 0.1 s adds 0.8: the first sample is 0.8, the
    // tenth 8.
    for (size_t i = 0; i < scales.size(); ++i)
        EXPECT_NEAR(0.8f * float(i + 1), scales[i], 1e-3f) << i;
    // Only differences are compared, because the spawn set the position after the first rise; each
    // step adds 15 x 0.1 = 1.5.
    for (size_t i = 1; i < heights.size(); ++i)
        EXPECT_NEAR(1.5f, heights[i] - heights[i - 1], 1e-3f) << i;

    PrefabPool_DespawnAny(Pool(), popup, false);
    ASSERT_EQ(popup, PrefabPool_SpawnAt(Pool(), prefab, Vector3{}));
    Clock(0.0f);
    // The respawn's first step could still use the last running delta, so one frame passes with
    // the clock stopped before the reference values are taken.
    Step(0.1f);
    const Vector3 scale = ve::Transform_get_localScale(popup);
    const float height = PositionOf(popup).y;
    Step(0.1f);
    Step(0.1f);
    // Exact equality is right here: a delta of 0 adds nothing to the progress or the height, so
    // the same values are computed again.
    EXPECT_EQ(scale.x, ve::Transform_get_localScale(popup).x);
    EXPECT_EQ(height, PositionOf(popup).y);

    auto* number = ScriptOf<NumberPopup>(popup, "NumberPopup");
    ve::Sprite* first = Wrap<ve::Sprite>(reinterpret_cast<::Object*>(CreateObjectOfType<::Sprite>()));
    ve::Sprite* second = Wrap<ve::Sprite>(reinterpret_cast<::Object*>(CreateObjectOfType<::Sprite>()));
    pm::Add<ValueSprite*>(number->valueSprites, NewValueSprite(5, first));
    // Two entries share the value 5, so the check below depends on list order; 6 is listed nowhere
    // and must give null.
    pm::Add<ValueSprite*>(number->valueSprites, NewValueSprite(5, second));
    EXPECT_EQ(first, NumberPopup_FindSprite(number, 5));
    EXPECT_EQ(nullptr, NumberPopup_FindSprite(number, 6));
}

TEST_F(ActorTest, ASoundListHandsOutOneListUntilItIsGivenNullAndANewEntryIsNamedEmpty)
{
    auto* track = static_cast<NamedSoundList*>(managed::ObjectNewAndConstruct(managed::ClassOf<NamedSoundList>(), nullptr));
    // This record has no constructor that sets a name, unlike the entry at the end of the test.
    EXPECT_EQ(nullptr, track->name);
    managed::ListObject* clips = NamedSoundList_GetClips(track);
    ASSERT_NE(nullptr, clips);
    EXPECT_EQ(0, pm::Count(clips));
    EXPECT_EQ(clips, NamedSoundList_GetClips(track));
    // Storing null discards the list for good: the next read makes another one and does not bring
    // the old one back.
    NamedSoundList_SetClips(track, nullptr);
    managed::ListObject* fresh = NamedSoundList_GetClips(track);
    ASSERT_NE(nullptr, fresh);
    EXPECT_NE(clips, fresh);
    auto* entry = static_cast<NamedSoundEntry*>(managed::ObjectNewAndConstruct(managed::ClassOf<NamedSoundEntry>(), nullptr));
    // Null and empty are checked apart, because the entry promises a real string of length zero.
    ASSERT_NE(nullptr, entry->name);
    EXPECT_TRUE(managed::StringEquals(entry->name, ""));
}
