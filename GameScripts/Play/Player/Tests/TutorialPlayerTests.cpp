// The tutorial's player: its return to the run, its hits, death check and floored health drain, its
// jumps and jump timer, its input subscription one frame after the start, and its one-line actions.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Actors/Actor.h"
#include "GameScripts/Play/Input/ControlScheme.h"
#include "GameScripts/Play/Input/InputHub.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Player/Tests/PlayerTestSupport.h"
#include "GameScripts/Play/Player/TutorialPlayerController.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;

    // A damage source of these tests: its shot record and its own transform.
    class TutorialProbeShot : public ve::MonoBehaviour
    {
    public:
        // May be null: the hit test empties it to reach the branch for a source without a shot
        // record.
        ShotInfo* shot;
    };
    // Does nothing, but is declared so that the class has a Launch method for the damage source
    // interface.
    void TutorialProbeLaunch(TutorialProbeShot*) {}
    void TutorialProbeSetShot(TutorialProbeShot* self, ShotInfo* shot) { self->shot = shot; }
    ve::Transform* TutorialProbeGetTransform(TutorialProbeShot* self) { return ve::Component_get_transform(self); }
    ShotInfo* TutorialProbeGetShot(TutorialProbeShot* self) { return self->shot; }
    void TutorialDeclareProbe(managed::Image* image)
    {
        // Describes the native class to the managed runtime: its parent, the interface it
        // implements, its field and the four methods, so that the player's code can treat a probe
        // as a damage source.
        auto probe = managed::DeclareClass<TutorialProbeShot>(image, "", "TutorialProbeShot", managed::ClassOf<ve::MonoBehaviour>());
        probe.Implements(IDamageSourceClass());
        probe.Field("shot", &TutorialProbeShot::shot);
        ve::UI::DeclareVirtual<&TutorialProbeLaunch>(probe, "Launch");
        ve::UI::DeclareVirtual<&TutorialProbeSetShot>(probe, "SetShot");
        ve::UI::DeclareVirtual<&TutorialProbeGetTransform>(probe, "GetTransform");
        ve::UI::DeclareVirtual<&TutorialProbeGetShot>(probe, "GetShot");
    }

    // What the doubles of the HUD, the sound board and the tutorial director saw.
    struct TutorialSeen
    {
        // Returned by the HUD service as it is, so leaving it null plays a game without a HUD.
        ve::MonoBehaviour* hud = nullptr;
        ve::MonoBehaviour* loopSound = nullptr;
        // One x and z pair for each indicator call, in call order.
        std::vector<std::pair<float, float>> indicated;
        int stops = 0;
        int stopsNow = 0;
        int backgroundRequests = 0;
        int step18 = 0, step19 = 0, step20 = 0;
        managed::Array* itemIcons = nullptr;
        managed::Array* itemCounts = nullptr;
    };
    // Kept at namespace scope because the service functions capture nothing and have to reach it
    // from there.
    TutorialSeen g_TutorialSeen;

    // Advances a routine by one step by hand, without the engine's frame loop. True means it
    // yielded and has more to do, false means it ended.
    bool TutorialMoveNext(managed::Object* routine)
    {
        managed::Method* moveNext = managed::ClassGetMethodFromName(managed::ObjectGetClass(routine), "MoveNext", 0);
        managed::Object* exception = nullptr;
        managed::Object* result = managed::RuntimeInvoke(moveNext, routine, nullptr, &exception);
        EXPECT_EQ(nullptr, exception);
        // The result is a boxed bool. A null result counts as false, so a loop over this function
        // ends if the call throws instead of running on.
        return result != nullptr && *static_cast<bool*>(managed::ObjectUnbox(result));
    }

    std::string TutorialStd(managed::String* text)
    {
        if (text == nullptr)
            return "";
        char* utf8 = managed::StringToUtf8(text);
        std::string result(utf8 != nullptr ? utf8 : "");
        managed::FreeText(utf8);
        return result;
    }

    // Adds the tutorial's services to the player fixture and records their calls in
    // g_TutorialSeen. A test usually calls NewPlayer first, because the other helpers work on the
    // player it stores.
    class TutorialPlayerTest : public PlayerPlayTest
    {
    protected:
        void SetUp() override
        {
            // The base goes first: it installs its own services, and the copy taken further down
            // then carries them along with the additions made here.
            PlayerPlayTest::SetUp();
            static bool s_Declared = false;
            // The static flag outlives the fixture object, so the probe class is registered once
            // per process however many tests run.
            if (!s_Declared)
                managed::RegisterImageContents("Assembly-CSharp.dll", &TutorialDeclareProbe);
            s_Declared = true;
            LogTool::enabled = true;
            g_TutorialSeen = TutorialSeen{};
            // The fresh record says there is no tutorial, in which case the director lookup gives
            // null; these tests start with one present.
            PlayerRecord().tutorialPresent = true;
            GameServices services = GetGameServices();
            services.getGameHud = []() { return g_TutorialSeen.hud; };
            services.gameHudShowHitIndicator = [](float x, float z) { g_TutorialSeen.indicated.emplace_back(x, z); };
            services.getGameHudItemIcons = []() { return g_TutorialSeen.itemIcons; };
            services.getGameHudItemCounts = []() { return g_TutorialSeen.itemCounts; };
            // Gives whatever the test stored as the loop sound, which is null by default.
            services.soundBoardPlayAttached = [](ve::AudioClip*, ve::Transform*, int32_t, managed::String*, float, float) { return g_TutorialSeen.loopSound; };
            services.soundBoardPlayRequest = [](managed::Object*, ve::Transform*, int32_t, managed::String*) -> ve::MonoBehaviour* {
                ++g_TutorialSeen.backgroundRequests;
                return nullptr;
            };
            services.pooledSoundStop = [](ve::MonoBehaviour*) { ++g_TutorialSeen.stops; };
            services.pooledSoundStopNow = [](ve::MonoBehaviour*) { ++g_TutorialSeen.stopsNow; };
            services.tutorialDirectorMarkStep18Done = []() { ++g_TutorialSeen.step18; };
            services.tutorialDirectorMarkStep19Done = []() { ++g_TutorialSeen.step19; };
            services.tutorialDirectorMarkStep20Done = []() { ++g_TutorialSeen.step20; };
            // The tutorial director's placing of the guide, as the tutorial does it.
            services.tutorialDirectorPlaceGuide = []() {
                // Looked up when the service is called, not when it is installed, since the player
                // does not exist yet during set-up.
                auto* player = static_cast<PlayerController*>(GetGameServices().findPlayerController());
                if (player == nullptr)
                    return;
                ve::Transform* own = ve::Component_get_transform(player);
                Vector3 position = ve::Transform_get_position(own);
                // Only x changes; y and z are written back as they were read.
                position.x = 44.7f;
                ve::Transform_set_position(own, position);
                // The conversion drops the fraction: a maximum of 100 gives a charge of 60.
                player->stats->charge = int32_t(float(player->stats->maxCharge) * 0.6f);
                PlayerStats_SetHealth(player->stats, player->stats->maxHealth);
                // Comes after the charge and health are refilled, so the refresh works with the
                // new values.
                GetGameServices().playerControllerRefreshAfterRevival(player);
            };
            InstallGameServices(services);
        }

        void TearDown() override
        {
            // Drops the pointers to scene objects before the base ends the world they belong to.
            g_TutorialSeen = TutorialSeen{};
            PlayerPlayTest::TearDown();
        }

        // The tutorial player with a body and a death-hidden part; its start has run.
        TutorialPlayerController* NewPlayer()
        {
            // The clock must exist before the step below runs the player's start.
            Clock();
            player = AddGame<TutorialPlayerController>("TutorialPlayerController", NewGameObject("Tutorial player"));
            ve::Transform* own = ve::Component_get_transform(player);
            // The body is a child with its own transform, so SetYaw can turn it without turning
            // the player.
            player->body = ve::Component_get_transform(AddGame<AmmoLoader>("AmmoLoader", NewGameObject("Body")));
            ve::Transform_SetParent(player->body, own);
            player->resetPivot = ve::Component_get_transform(AddGame<AmmoLoader>("AmmoLoader", NewGameObject("Pivot")));
            ve::Transform_SetParent(player->resetPivot, own);
            // A step of zero length runs the start without moving time on, so timed tests begin at
            // zero.
            Step(0.0f);
            return player;
        }

        // Each shot sits on its own object, so tests can place it relative to the player.
        TutorialProbeShot* Shot(float damage)
        {
            auto* probe = AddGame<TutorialProbeShot>("TutorialProbeShot", NewGameObject("Shot"));
            probe->shot = NewShotInfo();
            probe->shot->damage = damage;
            return probe;
        }

        void SetYaw(float yaw) { ve::Transform_set_localEulerAngles(player->body, Vector3{0.0f, yaw, 0.0f}); }
        // Reads the pivot's own active flag, which doesn't depend on whether its parents are
        // active.
        bool PivotActive() { return ve::GameObject_get_activeSelf(ve::Component_get_gameObject(player->resetPivot)); }
        float Health() { return PlayerStats_GetHealth(player->stats); }

        TutorialPlayerController* player = nullptr;
    };

    // Follows a death from the check to the return: the world stops and the player is finished at
    // once, and about a second later the guide service moves and refills the player and the run
    // goes on.
    TEST_F(TutorialPlayerTest, TheRunsEndStopsTheWorldAndASecondLaterThePlayerIsBackInTheRun)
    {
        NewPlayer();
        GameDirector* director = NewDirector();
        Step(0.0f);
        // The step before this lets the director start; stopping its routines then leaves the
        // world speed to the code under test.
        ve::MonoBehaviour_StopAllCoroutines(director);
        director->player = player;
        // The world speed of 30 and the player's speed of 12 differ on purpose: 0 later shows the
        // stop, and 12 shows that the speed was taken from the player and not merely restored.
        director->worldSpeed = 30.0f;
        g_TutorialSeen.loopSound = AddGame<AmmoLoader>("AmmoLoader", NewGameObject("Loop"));
        player->alarmSound = g_TutorialSeen.loopSound;
        player->speed = 12.0f;
        // No charge left is what triggers the death. The health of 5 is set so that the refill to
        // the maximum can be seen.
        player->stats->charge = 0;
        PlayerStats_SetHealth(player->stats, 5.0f);

        EXPECT_TRUE(TutorialPlayerController_CheckDeath(player));
        EXPECT_EQ(0.0f, director->worldSpeed);
        EXPECT_TRUE(player->isFinished);
        EXPECT_FALSE(PivotActive());
        EXPECT_EQ(1, g_TutorialSeen.stops);

        // Nine steps of 0.1 s stop short of the one-second wait. Three more reach 1.2 s, which
        // leaves room for rounding in the summed steps.
        for (int i = 0; i < 9; ++i)
            Step(0.1f);
        EXPECT_TRUE(player->isFinished) << "still waiting at 0.9 s";
        for (int i = 0; i < 3; ++i)
            Step(0.1f);
        // The position and the charge of 60 come from the guide service in SetUp, so they prove
        // that it was called.
        EXPECT_FLOAT_EQ(44.7f, ve::Transform_get_position(ve::Component_get_transform(player)).x);
        EXPECT_EQ(60, player->stats->charge);
        EXPECT_EQ(player->stats->maxHealth, Health());
        EXPECT_FALSE(player->isFinished);
        EXPECT_EQ(12.0f, director->worldSpeed) << "the run hook gives the world the player's speed";
        EXPECT_TRUE(PivotActive());
    }

    TEST_F(TutorialPlayerTest, TheDeathCheckActsBelowOneHitPointAndStopsTheLoopSoundEachCall)
    {
        NewPlayer();
        g_TutorialSeen.loopSound = AddGame<AmmoLoader>("AmmoLoader", NewGameObject("Loop"));
        player->alarmSound = g_TutorialSeen.loopSound;
        // One is the lowest charge that still counts as alive: the check returns false, stops no
        // sound and leaves the pivot active.
        player->stats->charge = 1;
        EXPECT_FALSE(TutorialPlayerController_CheckDeath(player));
        EXPECT_EQ(0, g_TutorialSeen.stops);
        EXPECT_TRUE(PivotActive());
        player->stats->charge = 0;
        EXPECT_TRUE(TutorialPlayerController_CheckDeath(player));
        // A second check on a dead player returns true and stops the sound again, hence two stops:
        // the check does not remember that it has already acted.
        EXPECT_TRUE(TutorialPlayerController_CheckDeath(player));
        EXPECT_EQ(2, g_TutorialSeen.stops);
        EXPECT_FALSE(PivotActive());

        // Without a loop sound the check warns and still runs.
        player->alarmSound = nullptr;
        // The capture has to exist before the call, or the warning would be missed.
        GameLogCapture log;
        EXPECT_TRUE(TutorialPlayerController_CheckDeath(player));
        EXPECT_TRUE(log.Contains(GamePlayer::kTutorialNoLoopSoundText));
    }

    // A hit has two separate effects: the stats' charge loses the damage without its fraction,
    // while the actor's own health loses the full amount. The returned value follows the second.
    TEST_F(TutorialPlayerTest, HitsCostWholeHitPointsRunTheDamageStepAndPointTheIndicatorAlongTheGround)
    {
        NewPlayer();
        g_TutorialSeen.hud = AddGame<AmmoLoader>("AmmoLoader", NewGameObject("Hud"));
        ve::Transform_set_position(ve::Component_get_transform(player), Vector3{1.0f, 2.0f, 3.0f});
        player->stats->charge = 100;

        // The shot is 38 units above the player at the same x and z. The height is ignored, so the
        // indicator gets 0 and 0.
        TutorialProbeShot* above = Shot(0.9f);
        ve::Transform_set_position(ve::Component_get_transform(above), Vector3{1.0f, 40.0f, 3.0f});
        EXPECT_FALSE(TutorialPlayerController_OnHit(player, above, false));
        EXPECT_EQ(100, player->stats->charge) << "0.9 truncates to nothing";
        // The actor's health starts at 10, so 0.9 leaves 9.1 although the charge did not move.
        EXPECT_NEAR(9.1f, player->health, 1e-5f) << "the actor's damage step ran with 0.9";
        EXPECT_EQ((std::vector<std::pair<float, float>>{{0.0f, 0.0f}}), g_TutorialSeen.indicated);

        TutorialProbeShot* side = Shot(12.9f);
        // Seen from the player at x 1 and z 3, the shot at x 4 and z -2 gives the direction 3 and
        // -5.
        ve::Transform_set_position(ve::Component_get_transform(side), Vector3{4.0f, 0.0f, -2.0f});
        // True although 88 charge is left: 9.1 minus 12.9 takes the actor's health below zero. The
        // charge loses 12, not 12.9.
        EXPECT_TRUE(TutorialPlayerController_OnHit(player, side, false)) << "the damage step ran the actor's death";
        EXPECT_EQ(88, player->stats->charge);
        EXPECT_TRUE(ve::GameObject_get_activeSelf(ve::Component_get_gameObject(player))) << "the player stays in the scene";
        EXPECT_EQ((std::pair<float, float>{3.0f, -5.0f}), g_TutorialSeen.indicated.back());

        // No HUD: no indicator, the cost all the same; no shot record or no hitter: nothing.
        g_TutorialSeen.hud = nullptr;
        // Emptied so that the check below sees only what this hit adds, not the two earlier
        // entries.
        g_TutorialSeen.indicated.clear();
        (void)TutorialPlayerController_OnHit(player, Shot(2.0f), false);
        EXPECT_EQ(86, player->stats->charge);
        EXPECT_TRUE(g_TutorialSeen.indicated.empty());
        // The damage of 5 is lost with the record, so a charge still at 86 shows that nothing was
        // taken.
        TutorialProbeShot* empty = Shot(5.0f);
        empty->shot = nullptr;
        GameLogCapture log;
        EXPECT_FALSE(TutorialPlayerController_OnHit(player, empty, false));
        EXPECT_FALSE(TutorialPlayerController_OnHit(player, nullptr, false));
        EXPECT_EQ(86, player->stats->charge);
        EXPECT_TRUE(log.Contains(GamePlayer::kTutorialNoShotFromText));
    }

    // With a maximum of 16 the floor is 16 times 0.2, which is 3.2. The drain never leaves the
    // health below that in these cases, and it even raises a value that was lower before.
    TEST_F(TutorialPlayerTest, TheDrainStopsAtAFifthOfTheMaximumAndLiftsALowerHealthToIt)
    {
        NewPlayer();
        PlayerStats* s = player->stats;
        s->maxHealth = 16.0f;
        s->maxSpeed = 13.0f;
        // At full speed the drain costs one point per second, so a delta of 0.5 takes 0.5.
        player->speed = 13.0f;
        struct Case
        {
            float health, delta, expected;
        };
        // In order: 3.3 would fall to 2.8 and is held at 3.2; 2.0 is lifted to 3.2; 10 drops to
        // 9.5, clear of the floor; a delta of zero changes nothing.
        for (const Case& c : {Case{3.3f, 0.5f, 3.2f}, Case{2.0f, 0.5f, 3.2f}, Case{10.0f, 0.5f, 9.5f}, Case{10.0f, 0.0f, 10.0f}})
        {
            // Written straight to the field, so the drain starts from exactly this value.
            s->health = c.health;
            Clock()->deltaTime = c.delta;
            TutorialPlayerController_DrainHealth(player);
            EXPECT_NEAR(c.expected, Health(), 1e-5f) << c.health << " " << c.delta;
        }
        // With the health-loss flag cleared below the maximum the drain changes nothing above the
        // floor.
        s->drainEnabled = false;
        // 10 lies between the floor of 3.2 and the maximum of 16; with the flag set, the same
        // delta would give 9.5.
        s->health = 10.0f;
        Clock()->deltaTime = 0.5f;
        TutorialPlayerController_DrainHealth(player);
        EXPECT_EQ(10.0f, Health());
    }

    TEST_F(TutorialPlayerTest, SideJumpsFollowTheSteerLimitsAndRecordTheSignedYaw)
    {
        NewPlayer();
        struct Case
        {
            float steer;
            bool left;
            bool jumps;
        };
        // The limits are inclusive: a left jump is refused only above 0.4 and a right jump only
        // below -0.4. Steering hard to one side therefore still allows a jump to that same side,
        // as 0.41 with a right jump shows.
        for (const Case& c : {Case{0.4f, true, true}, Case{0.41f, true, false}, Case{0.41f, false, true}, Case{-0.4f, false, true},
                              Case{-0.41f, false, false}, Case{-0.41f, true, true}})
        {
            // Both flags are cleared for each case, so a jump made by the case before cannot
            // influence this one.
            player->isFlipping = player->isJumping = false;
            player->steerInput.x = c.steer;
            if (c.left)
                TutorialPlayerController_JumpLeft(player);
            else
                TutorialPlayerController_JumpRight(player);
            EXPECT_EQ(c.jumps, player->isFlipping) << c.steer << " " << c.left;
            // The direction is compared only after a jump, since a refused one leaves the value of
            // an earlier case behind.
            if (c.jumps)
                EXPECT_EQ(c.left, player->flipToLeft);
            // Ends the routines the jump may have started, so that none runs on into the next
            // case.
            ve::MonoBehaviour_StopAllCoroutines(player);
        }
        // Yaws above 180 are stored as negative angles: 270 becomes 270 minus 360, which is -90.
        // Exactly 180 keeps its sign.
        for (const std::pair<float, float>& yaw : {std::pair{270.0f, -90.0f}, std::pair{180.0f, 180.0f}, std::pair{30.0f, 30.0f}})
        {
            player->isFlipping = player->isJumping = false;
            // Neutral steering lies within both limits, so the jump is accepted and the yaw gets
            // stored.
            player->steerInput.x = 0.0f;
            SetYaw(yaw.first);
            TutorialPlayerController_JumpLeft(player);
            EXPECT_NEAR(yaw.second, player->storedYaw, 1e-3f) << yaw.first;
            ve::MonoBehaviour_StopAllCoroutines(player);
        }
    }

    TEST_F(TutorialPlayerTest, ACentreJumpAllowsOnlyARightJumpAfterItAndNotesTheFacing)
    {
        NewPlayer();
        player->steerInput.x = 0.0f;
        // Puts the body on the very edge of the facing test, where it must count as not facing
        // forward.
        SetYaw(180.0f);
        TutorialPlayerController_JumpUp(player);
        EXPECT_TRUE(player->isJumping);
        EXPECT_FALSE(player->isFlipping) << "the centre jump is no side jump";
        EXPECT_FALSE(player->centreFacing) << "a raw yaw of exactly 180 does not face forward";
        // The steering of 0 would allow this jump, so it is the running centre jump that refuses
        // it.
        TutorialPlayerController_JumpLeft(player);
        EXPECT_FALSE(player->isFlipping);
        // The right jump is accepted while the centre jump is still running.
        TutorialPlayerController_JumpRight(player);
        EXPECT_TRUE(player->isFlipping);
        EXPECT_FALSE(player->flipToLeft);
        ve::MonoBehaviour_StopAllCoroutines(player);

        player->isFlipping = player->isJumping = false;
        SetYaw(10.0f);
        TutorialPlayerController_JumpUp(player);
        EXPECT_TRUE(player->centreFacing);
        // Sets the state of a side jump without a centre jump, which shows that the side jump
        // alone is enough to refuse JumpUp.
        player->isJumping = false;
        player->isFlipping = true;
        TutorialPlayerController_JumpUp(player);
        EXPECT_FALSE(player->isJumping) << "no centre jump while airborne";
    }

    TEST_F(TutorialPlayerTest, TheJumpTimerPublishesTheProgressBelowOneAndZeroTimesWriteNothing)
    {
        NewPlayer();
        // The centre jump flag makes the timer use jumpDuration; without it the timer uses
        // flipDuration.
        player->isJumping = true;
        player->jumpDuration = 0.5f;
        // Each step adds 0.125 / 0.5 = 0.25, so the values seen are 0, 0.25, 0.5 and 0.75. The
        // step that would reach 1 ends the routine, which is why there are four entries and not
        // five.
        Clock()->deltaTime = 0.125f;
        managed::Object* timer = TutorialPlayerController_JumpTimer(player);
        std::vector<float> progress;
        // The progress is read after each step that yielded; what the last, ending step leaves is
        // not recorded.
        while (TutorialMoveNext(timer))
            progress.push_back(player->moveProgress);
        ASSERT_EQ(4u, progress.size());
        EXPECT_NEAR(0.0f, progress[0], 1e-5f);
        EXPECT_NEAR(0.75f, progress[3], 1e-5f);

        player->jumpDuration = 0.0f;
        player->isJumping = false;
        player->flipDuration = 0.0f;
        // Goes through both kinds of jump, as each reads its own duration and both are zero here.
        for (bool centre : {true, false})
        {
            player->isJumping = centre;
            // A marker value: finding 0.5 again proves that the timer wrote nothing, neither 0 nor
            // 1. With no time to pass it also ends on its first step.
            player->moveProgress = 0.5f;
            EXPECT_FALSE(TutorialMoveNext(TutorialPlayerController_JumpTimer(player)));
            EXPECT_EQ(0.5f, player->moveProgress);
        }
    }

    TEST_F(TutorialPlayerTest, TheStartSubscribesTheSwipesAndTheFirstItemAndCutsShortALeftOverJump)
    {
        NewPlayer();  // its own start found no hub
        // A hub whose scheme the test made (no input selection runs).
        InputHub* hub = AddGame<InputHub>("InputHub", NewGameObject("Hub", false));
        // Put in place by hand so that the routine finds this hub. PlayerPlayTest clears the
        // director's and the pool's slots but not this one, so the test nulls it again at the end.
        InputHub::InstanceSlot() = hub;
        hub->scheme = static_cast<ControlScheme*>(managed::ObjectNew(managed::ClassOf<ControlScheme>()));
        // Without a clip the routine has no background sound to ask for, so the request count must
        // stay at 0.
        player->engineClip = nullptr;
        // Starts false so that the true seen after the routine can only have been set along the
        // way.
        player->alarmArmed = false;
        managed::Object* routine = TutorialPlayerController_SubscribeInputRoutine(player);
        EXPECT_TRUE(TutorialMoveNext(routine)) << "the subscription waits for the end of the first frame";
        // A jump left over from before: its landing runs, the game is in slow motion.
        player->isFlipping = true;
        player->isJumping = true;
        Clock()->timeScale = 0.3f;
        // The handle is stored on the player as in a real landing, which lets the routine cut that
        // landing short.
        player->flipLandingRoutine = ve::MonoBehaviour_StartCoroutine(player, PlayerController_LandingRoutine(player));
        // The second step does the work and ends the routine: normal time is back, both jump flags
        // are cleared and the alarm is armed.
        EXPECT_FALSE(TutorialMoveNext(routine));
        EXPECT_EQ(1.0f, Clock()->timeScale);
        EXPECT_FALSE(player->isFlipping);
        EXPECT_FALSE(player->isJumping);
        EXPECT_TRUE(player->alarmArmed);
        EXPECT_EQ(0, g_TutorialSeen.backgroundRequests) << "no background clip, no request";

        // The swipes reach the tutorial's jumps (outside a playing run), the first item clears the
        // HUD's first item, the axis reaches the runner's handler.
        ve::Events::VeltoEvent_Invoke(ControlScheme_GetSwipeUpEvent(hub->scheme));
        // Seeing the flag set shows that the event is connected, since nothing here calls JumpUp
        // directly.
        EXPECT_TRUE(player->isJumping);
        // Right is the swipe to use here, because the centre jump from the previous swipe would
        // refuse a left one.
        ve::Events::VeltoEvent_Invoke(ControlScheme_GetSwipeRightEvent(hub->scheme));
        EXPECT_TRUE(player->isFlipping);
        ve::MonoBehaviour_StopAllCoroutines(player);
        EXPECT_EQ(0, g_TutorialSeen.step20);
        ve::Events::VeltoEvent_Invoke(ControlScheme_GetItemEvent(hub->scheme, 0));
        EXPECT_EQ(1, g_TutorialSeen.step20);
        ve::Events::VeltoEvent_Invoke(ControlScheme_GetItemEvent(hub->scheme, 1));
        EXPECT_EQ(1, g_TutorialSeen.step20) << "the second item has no listener";
        AxisEvent* axis = ControlScheme_GetHorizontalAxisEvent(hub->scheme);
        float value = -0.6f;
        // The runtime takes a value argument by its address, so the array holds a pointer to the
        // float, which has to stay alive during the call.
        void* arguments[] = {&value};
        managed::Object* exception = nullptr;
        managed::RuntimeInvoke(managed::ClassGetMethodFromName(managed::ObjectGetClass(axis), "Invoke", 1), axis, arguments, &exception);
        EXPECT_EQ(nullptr, exception);
        EXPECT_EQ(-0.6f, player->steerInput.x);
        InputHub::InstanceSlot() = nullptr;
        // The stopped routines' handles go as the player's OnDestroy drops them.
        PlayerController_OnDestroy(player);
    }

    TEST_F(TutorialPlayerTest, ClearingTheFirstItemHidesItsPictureEmptiesItsCountAndMarksStepTwenty)
    {
        NewPlayer();
        g_TutorialSeen.hud = AddGame<AmmoLoader>("AmmoLoader", NewGameObject("Hud"));
        // AddScript gives the script component; the managed object that the UI functions work on
        // is its instance.
        auto* icon = static_cast<ve::UI::ImageGraphic*>(AddScript(NewGameObject("Icon"), ve::UI::ImageClass())->GetInstance());
        auto* count = static_cast<ve::UI::Text*>(AddScript(NewGameObject("Count"), ve::UI::TextClass())->GetInstance());
        // Starts with some text, so that the emptied count can be told from one that was never
        // touched.
        ve::UI::Text_set_text(count, managed::StringNew("3"));
        // One element is enough, because the method under test deals only with index 0.
        g_TutorialSeen.itemIcons = managed::ArrayNew(ve::UI::ImageClass(), 1);
        managed::ArraySetRef(g_TutorialSeen.itemIcons, 0, icon);
        g_TutorialSeen.itemCounts = managed::ArrayNew(ve::UI::TextClass(), 1);
        managed::ArraySetRef(g_TutorialSeen.itemCounts, 0, count);

        TutorialPlayerController_ClearFirstItem(player);
        const ve::Color colour = ve::UI::Graphic_get_color(icon);
        // The picture is hidden through its alpha alone; red still at 1 shows that the colour
        // itself was kept.
        EXPECT_EQ(0.0f, colour.a);
        EXPECT_EQ(1.0f, colour.r);
        EXPECT_EQ("", TutorialStd(ve::UI::Text_get_text(count)));
        EXPECT_EQ(1, g_TutorialSeen.step20);

        // Without the HUD's arrays (or a tutorial) only the mark is left out where it must be.
        g_TutorialSeen.itemIcons = nullptr;
        g_TutorialSeen.itemCounts = nullptr;
        TutorialPlayerController_ClearFirstItem(player);
        EXPECT_EQ(2, g_TutorialSeen.step20);
        // The director lookup now gives null, so neither the clearing nor the step 18 note marks
        // anything and the counters stay at 2 and 0.
        PlayerRecord().tutorialPresent = false;
        TutorialPlayerController_ClearFirstItem(player);
        TutorialPlayerController_NoteTutorialStep18(player);
        EXPECT_EQ(2, g_TutorialSeen.step20);
        EXPECT_EQ(0, g_TutorialSeen.step18);
        // The services read this flag on each call, so the marks work again at once without
        // installing anything.
        PlayerRecord().tutorialPresent = true;
        TutorialPlayerController_NoteTutorialStep18(player);
        TutorialPlayerController_NoteTutorialStep19(player);
        EXPECT_EQ(1, g_TutorialSeen.step18);
        EXPECT_EQ(1, g_TutorialSeen.step19);
    }
}
