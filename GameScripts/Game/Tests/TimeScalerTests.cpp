// The game clock over frames with set engine deltas: the game scale acts from the next Update and
// freezes the game time at 0, the enemy scale acts at once on the enemy getters alone, and the
// engine's own time scale multiplies with the game's.
#include <cmath>

#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Tests/GameCoreTestSupport.h"

namespace
{
    // Marks a row that leaves the scale alone. It has to be a value no row sets, and 0 is taken,
    // since it means paused.
    constexpr float kNoChange = -1.0f;

    // Gives each test a fresh clock whose Awake has run but whose first Update has not, so a test
    // decides itself when frames pass.
    class TimeScalerTest : public GameCoreTest
    {
    protected:
        TimeScaler* scaler = nullptr;
        void SetUp() override
        {
            // The base fixture is prepared first, since AddGame puts the component into the world
            // it sets up.
            GameCoreTest::SetUp();
            scaler = AddGame<TimeScaler>("TimeScaler");
        }
    };

    // The deltas are results of Update and not live readings, so before any frame they are 0
    // although the scale is already 1.
    TEST_F(TimeScalerTest, StartsAtScaleOneWithNothingCounted)
    {
        EXPECT_EQ(1.0f, TimeScaler_GetTimeScale(scaler));
        EXPECT_EQ(1.0f, scaler->enemyTimeScale);
        EXPECT_EQ(0.0f, TimeScaler_GetGameTime(scaler));
        EXPECT_EQ(0.0f, TimeScaler_GetDeltaTime(scaler));
        EXPECT_EQ(0.0f, TimeScaler_GetFixedDeltaTime(scaler));
    }

    TEST_F(TimeScalerTest, GameScaleActsFromTheNextUpdate)
    {
        struct Frame
        {
            float setScale;     // set before the frame (kNoChange: none)
            float deltaBefore;  // GetDeltaTime right after the set, before the frame's Update
            float raw;
            float delta, fixedDelta, gameTime;  // after the frame
        };
        // Each row builds on the state left by the one before. The last sets scale 0.5 with a raw
        // delta of 0.2: delta 0.2 * 0.5 = 0.1, fixed delta 0.02 * 0.5 = 0.01, game time 0.3 + 0.1
        // = 0.4.
        const Frame frames[] = {
            {kNoChange, 0.0f, 0.1f, 0.1f, 0.02f, 0.1f},
            {0.0f, 0.1f, 0.1f, 0.0f, 0.0f, 0.1f},   // paused: the old delta until Update runs
            {kNoChange, 0.0f, 0.3f, 0.0f, 0.0f, 0.1f},  // the game time stands still
            {1.0f, 0.0f, 0.2f, 0.2f, 0.02f, 0.3f},
            {0.5f, 0.2f, 0.2f, 0.1f, 0.01f, 0.4f},
        };
        int index = 0;
        for (const Frame& frame : frames)
        {
            // An exact float comparison is enough, as the marker is copied into the rows and never
            // computed.
            if (frame.setScale != kNoChange)
                TimeScaler_SetTimeScale(scaler, frame.setScale);
            // Must stand between the set and the Step: only here does the old delta show, for
            // example 0.1 in the second row with the scale already 0.
            EXPECT_FLOAT_EQ(frame.deltaBefore, TimeScaler_GetDeltaTime(scaler)) << "frame " << index;
            Step(frame.raw);
            EXPECT_FLOAT_EQ(frame.delta, TimeScaler_GetDeltaTime(scaler)) << "frame " << index;
            EXPECT_FLOAT_EQ(frame.fixedDelta, TimeScaler_GetFixedDeltaTime(scaler)) << "frame " << index;
            // The game time is a running sum, so rounding adds up over the frames and a fixed
            // tolerance is used.
            EXPECT_NEAR(frame.gameTime, TimeScaler_GetGameTime(scaler), 1e-6f) << "frame " << index;
            // The enemy scale stays 1 throughout, so enemies follow the game's scale, the pause
            // included.
            EXPECT_FLOAT_EQ(frame.delta, TimeScaler_GetEnemyDeltaTime(scaler)) << "frame " << index;
            ++index;
        }
    }

    TEST_F(TimeScalerTest, EnemyScaleActsOnTheEnemyGettersAlone)
    {
        struct Case
        {
            float enemyScale;
            float enemyDelta, enemyFixedDelta;
        };
        const Case cases[] = {{1.0f, 0.1f, 0.02f}, {0.0f, 0.0f, 0.0f}, {0.5f, 0.05f, 0.01f}};
        // One frame at scale 1 gives the getters a delta of 0.1 to work on; without it every enemy
        // delta would be 0.
        Step(0.1f);
        for (const Case& c : cases)
        {
            TimeScaler_SetEnemyTimeScale(scaler, c.enemyScale);  // at once, no frame needed
            EXPECT_FLOAT_EQ(c.enemyDelta, TimeScaler_GetEnemyDeltaTime(scaler)) << c.enemyScale;
            EXPECT_FLOAT_EQ(c.enemyFixedDelta, TimeScaler_GetEnemyFixedDeltaTime(scaler)) << c.enemyScale;
            // Even with the enemies stopped at scale 0 the game time must grow by the full 0.1 of
            // the next frame.
            const float before = TimeScaler_GetGameTime(scaler);
            Step(0.1f);
            EXPECT_FLOAT_EQ(0.1f, TimeScaler_GetDeltaTime(scaler)) << c.enemyScale;
            EXPECT_FLOAT_EQ(0.02f, TimeScaler_GetFixedDeltaTime(scaler)) << c.enemyScale;
            // The enemy value is the same after an Update, so the scale is not applied twice: 0.1
            // * 0.5 stays 0.05.
            EXPECT_FLOAT_EQ(c.enemyDelta, TimeScaler_GetEnemyDeltaTime(scaler)) << c.enemyScale;
            EXPECT_NEAR(before + 0.1f, TimeScaler_GetGameTime(scaler), 1e-6f) << c.enemyScale;
        }
    }

    TEST_F(TimeScalerTest, EngineSlowMotionMultipliesWithTheGameScale)
    {
        // The factors cancel out: 0.1 * 0.5 * 2 = 0.1, and the fixed delta 0.02 * 0.5 * 2 = 0.02.
        // Leaving either factor out would give half or double.
        GameClock().engineTimeScale = 0.5f;
        TimeScaler_SetTimeScale(scaler, 2.0f);
        Step(0.1f);
        EXPECT_FLOAT_EQ(0.1f, TimeScaler_GetDeltaTime(scaler));
        EXPECT_FLOAT_EQ(0.02f, TimeScaler_GetFixedDeltaTime(scaler));
        GameClock().engineTimeScale = 0.25f;
        // Now 0.1 * 0.25 * 2 = 0.05, which brings the game time to 0.1 + 0.05 = 0.15.
        Step(0.1f);
        EXPECT_FLOAT_EQ(0.05f, TimeScaler_GetDeltaTime(scaler));
        EXPECT_NEAR(0.15f, TimeScaler_GetGameTime(scaler), 1e-6f);
    }

    TEST_F(TimeScalerTest, ManagedMembersReachTheClock)
    {
        managed::Class* klass = GameClass("TimeScaler");
        const char* const members[] = {"GetDeltaTime", "GetEnemyDeltaTime", "GetFixedDeltaTime", "GetEnemyFixedDeltaTime",
                                       "GetGameTime",  "SetTimeScale",      "SetEnemyTimeScale", "GetTimeScale", "GetInstance"};
        // The parameter count -1 matches any, so getters and setters can be looked up by name in
        // one loop.
        for (const char* member : members)
            EXPECT_NE(nullptr, managed::ClassGetMethodFromName(klass, member, -1)) << member;
        managed::Method* set = managed::ClassGetMethodFromName(klass, "SetTimeScale", 1);
        float value = 0.25f;
        // A float goes to the managed call by address, unlike an object reference.
        void* arguments[] = {&value};
        managed::Object* exception = nullptr;
        (void)managed::RuntimeInvoke(set, scaler, arguments, &exception);
        EXPECT_EQ(nullptr, exception);
        // The field changes at once; only the deltas wait for the next Update. 0.25 is exact in
        // binary, so plain equality holds.
        EXPECT_EQ(0.25f, scaler->timeScale);
    }
}
