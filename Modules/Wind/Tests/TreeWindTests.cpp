// Tree wind: the gust generator, the advance of one tree's wind over states with known curves, the
// targets' transitions, gusts, the resting vectors, the service's update over the zones and the
// player-loop step.
#include <cmath>

#include "Modules/Wind/Tests/WindTestSupport.h"
#include "Modules/Wind/TreeWind.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    // A state whose curve n holds 100 n + i at sample i and whose frequency m holds 10 m + i, so
    // every output names the curve and the sample it came from; changes of strength and direction
    // take no time.
    TreeWindState KnownCurvesState()
    {
        TreeWindState state;
        for (int i = 0; i < 10; ++i)
        {
            // Ten samples cover the strengths 0 to 1, so strength s reads index 9 s. Frequency 3
            // holds 34 at sample 4.
            for (int m = 0; m < 10; ++m)
                state.frequencies[m][i] = float(10 * m + i);
            for (int n = 0; n < 5; ++n)
            {
                // The curves are numbered through across the arrays: 0 to 4 here, then 5 to 7, 8
                // to 12, 13 to 17, and 18 alone. So curves8[2][4] is curve 10 at sample 4 and
                // holds 1004.
                state.curves0[n][i] = float(100 * n + i);
                state.curves8[n][i] = float(100 * (n + 8) + i);
                state.curves13[n][i] = float(100 * (n + 13) + i);
            }
            for (int n = 0; n < 3; ++n)
                state.curves5[n][i] = float(100 * (n + 5) + i);
            state.curve18[i] = float(1800 + i);
        }
        // Comes back as its reciprocal, 0.25, in the third component of the global vector.
        state.global0 = 4.0f;
        state.global1 = 0.25f;
        // From here to the second frond ripple the constants run from 1 to 12 without a repeat, so
        // a vector that picks up the wrong one fails its check.
        state.turbulence0 = 1.0f;
        state.twitch1 = 2.0f;
        state.twitch2 = 3.0f;
        state.turbulence3 = 4.0f;
        state.twitch4 = 5.0f;
        state.twitch5 = 6.0f;
        state.leaf1Twitch = 7.0f;
        state.leaf1Ripple = 8.0f;
        state.leaf2Twitch = 9.0f;
        state.leaf2Ripple = 10.0f;
        state.frondRipple0 = 11.0f;
        state.frondRipple1 = 12.0f;
        state.heightScale = 2.0f;
        return state;
    }

    // The state at strength s along +x: a first advance at time 10 (dt 0), a second at 10.5.
    TreeWindState AdvancedKnownState(float s)
    {
        TreeWindState state = KnownCurvesState();
        TreeWindTarget target;
        target.direction = Vector3f(1.0f, 0.0f, 0.0f);
        target.strength = s;
        // Set before the first advance, so the direction and strength are in place by the time the
        // curves are read.
        SetTreeWindTarget(state, target);
        AdvanceTreeWind(state, true, 10.0);
        // The phases start at zero, so after this single step of 0.5 s each is half its frequency:
        // at strength 1 frequency 3 is 39 and its phase 19.5.
        AdvanceTreeWind(state, true, 10.5);
        return state;
    }

    // Checks each component on its own, so one failure does not hide the others. The tolerance is
    // absolute: near 1809, the largest curve value used here, neighbouring floats already lie
    // about 0.00012 apart, so there the values have to match exactly.
    void ExpectVector(const Vector4f& expected, const Vector4f& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what << " x";
        EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what << " y";
        EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what << " z";
        EXPECT_NEAR(expected.w, actual.w, 1e-4f) << what << " w";
    }

    // The frame clock the time manager reads in the step test.
    double s_TreeWindTestClock = 0.0;
    // A plain function, because the player-loop services take the clock as a function pointer.
    double TreeWindTestClock() { return s_TreeWindTestClock; }
}

using TreeWindTest = WindFixture;

TEST_F(TreeWindTest, TheFirstGustDrawFromTheFixedSeedIs4900118Over2To23)
{
    // A reference to the generator the advance draws from. It is copied here and put back at the
    // end, so the test leaves its sequence where it was.
    TreeWindRandom& random = GetTreeWindRandom();
    const TreeWindRandom kept = random;
    random = TreeWindRandom();
    // Exact equality holds because the numerator fits in a float's 24 bits and dividing by a power
    // of two loses nothing; the value is about 0.584.
    EXPECT_EQ(4900118.0f / 8388608.0f, random.Next());
    const float second = random.Next();
    EXPECT_GE(second, 0.0f);
    EXPECT_LT(second, 1.0f);
    random = kept;
}

TEST_F(TreeWindTest, TheFirstAdvanceHasNoTimeStepAndTheSecondMovesThePhases)
{
    TreeWindState state = KnownCurvesState();
    TreeWindTarget target;
    target.direction = Vector3f(0.0f, 0.0f, 1.0f);
    target.strength = 1.0f;
    SetTreeWindTarget(state, target);
    AdvanceTreeWind(state, true, 10.0);
    EXPECT_EQ(10.0, state.lastTime);
    // With no earlier time to measure from, the step counts as 0 s, so the phases stay at zero
    // although the time is 10.
    for (int m = 0; m < 10; ++m)
        EXPECT_EQ(0.0f, state.oscillatorPhases[m]) << m;
    AdvanceTreeWind(state, true, 10.5);
    // At strength 1 every frequency reads its sample 9.
    for (int m = 0; m < 10; ++m)
    {
        // The steps and the phases agree only because the phases were zero before. For m = 2 both
        // are 0.5 × 29 = 14.5.
        EXPECT_FLOAT_EQ(0.5f * float(10 * m + 9), state.oscillatorSteps[m]) << m;
        EXPECT_FLOAT_EQ(0.5f * float(10 * m + 9), state.oscillatorPhases[m]) << m;
    }
    // SetTreeWindTime only records the time: the next advance steps from it.
    SetTreeWindTime(state, 11.5);
    // The step is 11.75 - 11.5 = 0.25 s, not the 1.25 s since the last advance.
    AdvanceTreeWind(state, true, 11.75);
    // The step is checked, not the phase, which by now also holds the 4.5 of the advance before.
    EXPECT_FLOAT_EQ(0.25f * 9.0f, state.oscillatorSteps[0]);
}

TEST_F(TreeWindTest, TheCurvesAreSampledAtTheEffectiveStrengthIntoTheShaderVectors)
{
    struct Case
    {
        float s;
        float sample;  // the fractional sample index every curve is read at
    } cases[] = {{0.5f, 4.5f}, {1.0f, 9.0f}, {0.0f, 0.0f}, {1.0f / 3.0f, 3.0f}};
    for (const Case& c : cases)
    {
        const TreeWindState state = AdvancedKnownState(c.s);
        // Each curve rises by 1 per sample, so linear interpolation at 4.5 gives exactly 100 n +
        // 4.5.
        auto C = [&](int n) { return float(100 * n) + c.sample; };
        auto F = [&](int m) { return float(10 * m) + c.sample; };
        auto P = [&](int m) { return 0.5f * F(m); };  // one step of 0.5 s since the first advance
        const Vector4f* v = state.vectors;
        // The vector names are the same in all four cases, so a failure needs the strength beside
        // it to be placed.
        SCOPED_TRACE(c.s);
        // The direction in x, y and z, the effective strength in w.
        ExpectVector(Vector4f(1.0f, 0.0f, 0.0f, c.s), v[kTreeWindVector], "_ST_WindVector");
        ExpectVector(Vector4f(P(0), C(0), 0.25f, 0.25f), v[kTreeWindGlobal], "_ST_WindGlobal");
        // At strength 1 this is (9.5, 209, 14.5, 509): phase, curve, phase, curve.
        ExpectVector(Vector4f(P(1), C(2), P(2), C(5)), v[kTreeWindBranch], "_ST_WindBranch");
        ExpectVector(Vector4f(2.0f, 3.0f, 5.0f, 6.0f), v[kTreeWindBranchTwitch], "_ST_WindBranchTwitch");
        ExpectVector(Vector4f(C(4), C(7), 0.0f, 0.0f), v[kTreeWindBranchWhip], "_ST_WindBranchWhip");
        // The height options are off here, so the curves go in unscaled; the next test turns them
        // on.
        ExpectVector(Vector4f(C(1), C(3), C(6), 0.0f), v[kTreeWindBranchAdherences], "_ST_WindBranchAdherences");
        ExpectVector(Vector4f(1.0f, 4.0f, 0.0f, 0.0f), v[kTreeWindTurbulences], "_ST_WindTurbulences");
        ExpectVector(Vector4f(P(3), C(8), 8.0f, 0.0f), v[kTreeWindLeaf1Ripple], "_ST_WindLeaf1Ripple");
        ExpectVector(Vector4f(P(4), C(9), C(10), C(11)), v[kTreeWindLeaf1Tumble], "_ST_WindLeaf1Tumble");
        // The second component is the twitch constant times 10 over the oscillator's frequency: at
        // strength 1 it is 70 / 59, about 1.19. The second leaf follows the same rule with 9 and
        // frequency 8.
        ExpectVector(Vector4f(C(12), 7.0f * 10.0f / F(5), P(5), 0.0f), v[kTreeWindLeaf1Twitch], "_ST_WindLeaf1Twitch");
        ExpectVector(Vector4f(P(6), C(13), 10.0f, 0.0f), v[kTreeWindLeaf2Ripple], "_ST_WindLeaf2Ripple");
        ExpectVector(Vector4f(P(7), C(14), C(15), C(16)), v[kTreeWindLeaf2Tumble], "_ST_WindLeaf2Tumble");
        ExpectVector(Vector4f(C(17), 9.0f * 10.0f / F(8), P(8), 0.0f), v[kTreeWindLeaf2Twitch], "_ST_WindLeaf2Twitch");
        ExpectVector(Vector4f(P(9), C(18), 11.0f, 12.0f), v[kTreeWindFrondRipple], "_ST_WindFrondRipple");
        ExpectVector(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), v[kTreeWindAnimation], "_ST_WindAnimation");
    }
}

TEST_F(TreeWindTest, TheAnchorAndTheHeightScaledAdherencesFollowTheOptions)
{
    TreeWindState state = KnownCurvesState();
    state.anchorOffset = 1.0f;           // (1, 0, 0) lifted to (1, 1, 0), normalised
    state.anchorDistanceScale = 0.5f;    // × height scale 2: one unit along it
    state.anchorPosition = Vector3f(0.0f, 2.0f, 0.0f);
    // Each option multiplies its own component by the height scale of 2. The first component has
    // none set and keeps its plain curve value.
    state.options[kTreeWindOptionAdherenceYByHeight] = 1;
    state.options[kTreeWindOptionAdherenceZByHeight] = 1;
    TreeWindTarget target;
    target.direction = Vector3f(1.0f, 0.0f, 0.0f);
    target.strength = 1.0f;
    SetTreeWindTarget(state, target);
    // A first advance has no time step, yet it writes the vectors, so one call is enough here.
    AdvanceTreeWind(state, true, 1.0);
    const float r = std::sqrt(0.5f);
    // The lifted direction (1, 1, 0) normalised is (r, r, 0). One unit of it added to the position
    // (0, 2, 0) gives about (0.707, 2.707, 0).
    const Vector3f anchor(r, 2.0f + r, 0.0f);
    const float length = Magnitude(anchor);
    // The shader vector holds the anchor as a unit direction with its length, about 2.798, in w.
    ExpectVector(Vector4f(anchor.x / length, anchor.y / length, 0.0f, length), state.vectors[kTreeWindBranchAnchor], "anchor");
    // Curves 1, 3 and 6 at sample 9: 109 as it is, 309 doubled to 618 and 609 doubled to 1218.
    ExpectVector(Vector4f(109.0f, 2.0f * 309.0f, 2.0f * 609.0f, 0.0f), state.vectors[kTreeWindBranchAdherences], "adherences");

    // A still leaf oscillator gives no twitch, and g0 = 0 leaves the global scale at 1.
    for (float& f : state.frequencies[5])
        f = 0.0f;
    state.global0 = 0.0f;
    AdvanceTreeWind(state, true, 2.0);
    // The twitch divides by this oscillator's frequency, now zero, so the advance has to treat
    // that case apart to give 0.
    EXPECT_EQ(0.0f, state.vectors[kTreeWindLeaf1Twitch].y);
    // Likewise the reciprocal of a zero global0 is replaced by 1.
    EXPECT_EQ(1.0f, state.vectors[kTreeWindGlobal].z);
}

TEST_F(TreeWindTest, AReversedDirectionTakesTheFullResponseTimeAndAKeptOneHalf)
{
    struct Case
    {
        const char* what;
        Vector3f target;
        // With a response of 2 s the time grows with the angle: 1 s at a dot product of 1, 1.5 s
        // at 0 and 2 s at -1. The kept direction still gets a transition, although the current
        // direction already equals the target.
        double duration;
    } cases[] = {
        {"reversed", Vector3f(-1.0f, 0.0f, 0.0f), 2.0},
        {"kept", Vector3f(1.0f, 0.0f, 0.0f), 1.0},
        {"a quarter turn", Vector3f(0.0f, 0.0f, 1.0f), 1.5},
    };
    for (const Case& c : cases)
    {
        TreeWindState state;
        state.directionResponse = 2.0f;
        state.currentDirection = Vector3f(1.0f, 0.0f, 0.0f);
        // SetTreeWindTarget takes no time argument: a transition starts at the time the state last
        // recorded.
        state.lastTime = 10.0;
        TreeWindTarget target;
        target.direction = c.target;
        SetTreeWindTarget(state, target);
        EXPECT_EQ(10.0, state.directionChangeStart) << c.what;
        EXPECT_DOUBLE_EQ(10.0 + c.duration, state.directionChangeEnd) << c.what;
        // At its end the transition has arrived at the target.
        AdvanceTreeWind(state, true, 10.0 + c.duration);
        // Only x and z are checked; y is zero in every case.
        EXPECT_NEAR(c.target.x, state.currentDirection.x, 1e-6f) << c.what;
        EXPECT_NEAR(c.target.z, state.currentDirection.z, 1e-6f) << c.what;
        // The same target again starts nothing new.
        SetTreeWindTarget(state, target);
        // The state's time has moved on to the transition's end by now, so a restarted transition
        // would show a start later than 10.
        EXPECT_EQ(10.0, state.directionChangeStart) << c.what;
    }

    // A quarter turn passes through the halfway direction at the middle of its time.
    TreeWindState state;
    state.directionResponse = 2.0f;
    state.currentDirection = Vector3f(1.0f, 0.0f, 0.0f);
    state.lastTime = 0.0;
    TreeWindTarget target;
    target.direction = Vector3f(0.0f, 0.0f, 1.0f);
    SetTreeWindTarget(state, target);
    // The quarter turn takes 1.5 s at this response, so 0.75 s is its middle.
    AdvanceTreeWind(state, true, 0.75);
    // The halfway direction has unit length, about (0.707, 0, 0.707), and not the (0.5, 0, 0.5)
    // that plain mixing would leave.
    const float r = std::sqrt(0.5f);
    EXPECT_NEAR(r, state.currentDirection.x, 1e-5f);
    EXPECT_NEAR(r, state.currentDirection.z, 1e-5f);
}

TEST_F(TreeWindTest, AStrengthChangeTakesTimeByHowFarItGoes)
{
    TreeWindState state;
    // The time lies between half the response and the whole of it: a change of 0 would take 2 s
    // and a change of 1 the full 4 s.
    state.strengthResponse = 4.0f;
    state.lastTime = 1.0;
    state.currentStrength = 0.25f;
    TreeWindTarget target;
    target.strength = 0.75f;  // half the way: 4 × 0.5 + 2 × 0.5 = 3 s
    SetTreeWindTarget(state, target);
    EXPECT_EQ(1.0, state.strengthChangeStart);
    EXPECT_DOUBLE_EQ(4.0, state.strengthChangeEnd);
    // The strength at which the transition begins is kept, since each advance mixes between it and
    // the target.
    EXPECT_EQ(0.25f, state.previousStrength);
    AdvanceTreeWind(state, true, 2.5);  // w = 0.5: a = 0.5
    // Midway in time is midway in strength: 0.25 + 0.5 × (0.75 - 0.25) = 0.5.
    EXPECT_FLOAT_EQ(0.5f, state.currentStrength);
    // Long past the end at 4 s, the strength stays at the target and does not overshoot it.
    AdvanceTreeWind(state, true, 9.0);
    EXPECT_FLOAT_EQ(0.75f, state.currentStrength);
}

TEST_F(TreeWindTest, AGustTargetIsCutToWhatTheStrengthLeaves)
{
    // The test replays the draws, so it needs the generator at its fixed seed; the earlier state
    // is put back on the last line.
    TreeWindRandom& random = GetTreeWindRandom();
    const TreeWindRandom kept = random;
    random = TreeWindRandom();
    TreeWindState state;
    state.gustsEnabled = 1;
    state.gustFrequency = 1000.0f;  // a gust starts on any draw
    // Both ends of the strength range are equal, as are both ends of the hold below, so the random
    // draws cannot change the gust's 0.9 or its 1 s hold.
    state.gustStrengthA = 0.9f;
    state.gustStrengthB = 0.9f;
    state.gustRiseScale = 1.0f;
    state.gustFallScale = 1.0f;
    state.gustHoldA = 1.0f;
    state.gustHoldB = 1.0f;
    state.strengthResponse = 1.0f;
    TreeWindTarget target;
    target.direction = Vector3f(1.0f, 0.0f, 0.0f);
    target.strength = 0.5f;
    // All three strengths agree, so no strength change is under way and exactly 1 - 0.5 is left
    // for a gust.
    state.currentStrength = 0.5f;
    state.previousStrength = 0.5f;
    state.targetStrength = 0.5f;
    AdvanceTreeWind(state, true, 1.0);  // dt 0: no gust can start
    EXPECT_EQ(0.0, state.gustTarget);

    // A copy, so that looking ahead leaves the real generator untouched. The draws have to be made
    // in the order in which the advance makes them, or c and o would hold the wrong numbers.
    TreeWindRandom draws = random;
    draws.Next();                       // r
    draws.Next();                       // m
    const float c = draws.Next();
    const float h = draws.Next();
    const float o = draws.Next();
    AdvanceTreeWind(state, true, 1.5);
    EXPECT_EQ(0.5, state.gustTarget);  // 0.9 cut to 1 - 0.5
    EXPECT_EQ(1.5, state.gustStartTime);
    // |target - strength| = 0: T = 0.5 s.
    EXPECT_DOUBLE_EQ(1.5 + (0.5 * c + 1.0 * (1.0 - c)), state.gustRiseEnd);
    // The hold follows the rise and lasts 1 s.
    EXPECT_DOUBLE_EQ(state.gustRiseEnd + 1.0, state.gustFallStart);
    // The draw o places the fall between 2 T and 3 T, here 1 s to 1.5 s.
    EXPECT_DOUBLE_EQ(state.gustFallStart + (1.0 * o + 1.5 * (1.0 - o)), state.gustEnd);
    (void)h;
    // Rising: halfway through the rise the logistic curve is at one half.
    AdvanceTreeWind(state, true, (state.gustStartTime + state.gustRiseEnd) * 0.5);
    // Half of the cut target of 0.5, not of the configured 0.9.
    EXPECT_NEAR(0.25f, state.currentGust, 1e-5f);
    random = kept;
}

TEST_F(TreeWindTest, DisabledTheVectorsTakeTheirRestingValues)
{
    TreeWindState state = KnownCurvesState();
    // No resting value is 7, so a component that still reads 7 below is one the disabled advance
    // leaves alone.
    for (Vector4f& v : state.vectors)
        v = Vector4f(7.0f, 7.0f, 7.0f, 7.0f);
    AdvanceTreeWind(state, false, 3.0);
    // The time is recorded while disabled too, so that an advance after enabling again does not
    // step over the whole pause.
    EXPECT_EQ(3.0, state.lastTime);
    const Vector4f* v = state.vectors;
    ExpectVector(Vector4f(1.0f, 0.0f, 0.0f, 0.0f), v[kTreeWindVector], "_ST_WindVector");
    // The phase in x is left as it was, while the curve value goes to 0 and both remaining factors
    // go to 1.
    ExpectVector(Vector4f(7.0f, 0.0f, 1.0f, 1.0f), v[kTreeWindGlobal], "_ST_WindGlobal");
    ExpectVector(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), v[kTreeWindBranch], "_ST_WindBranch");
    ExpectVector(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), v[kTreeWindBranchTwitch], "_ST_WindBranchTwitch");
    ExpectVector(Vector4f(0.0f, 0.0f, 7.0f, 7.0f), v[kTreeWindBranchWhip], "_ST_WindBranchWhip");
    // Only the direction is cleared; the length in w is left alone.
    ExpectVector(Vector4f(0.0f, 0.0f, 0.0f, 7.0f), v[kTreeWindBranchAnchor], "_ST_WindBranchAnchor");
    ExpectVector(Vector4f(0.0f, 0.0f, 0.0f, 7.0f), v[kTreeWindBranchAdherences], "_ST_WindBranchAdherences");
    ExpectVector(Vector4f(0.0f, 0.0f, 7.0f, 7.0f), v[kTreeWindTurbulences], "_ST_WindTurbulences");
    ExpectVector(Vector4f(0.0f, 0.0f, 1.0f, 7.0f), v[kTreeWindLeaf1Ripple], "_ST_WindLeaf1Ripple");
    ExpectVector(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), v[kTreeWindLeaf1Tumble], "_ST_WindLeaf1Tumble");
    ExpectVector(Vector4f(0.0f, 0.0f, 0.0f, 7.0f), v[kTreeWindLeaf1Twitch], "_ST_WindLeaf1Twitch");
    ExpectVector(Vector4f(0.0f, 0.0f, 1.0f, 7.0f), v[kTreeWindLeaf2Ripple], "_ST_WindLeaf2Ripple");
    ExpectVector(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), v[kTreeWindLeaf2Tumble], "_ST_WindLeaf2Tumble");
    ExpectVector(Vector4f(0.0f, 0.0f, 0.0f, 7.0f), v[kTreeWindLeaf2Twitch], "_ST_WindLeaf2Twitch");
    ExpectVector(Vector4f(0.0f, 0.0f, 0.0f, 1.0f), v[kTreeWindFrondRipple], "_ST_WindFrondRipple");
    // The disabled advance does not touch this vector at all.
    ExpectVector(Vector4f(7.0f, 7.0f, 7.0f, 7.0f), v[kTreeWindAnimation], "_ST_WindAnimation");
}

TEST_F(TreeWindTest, TheUpdateAdvancesDirtyWindsTowardTheZonesAndOnlyTimesTheClean)
{
    TreeWindService service;
    TreeWindState shared;
    TreeWindState clean;
    // A shared wind is entered with its dirty flag: 1 asks for an advance, 0 only for the time.
    service.sharedWinds.push_back({&shared, 1});
    service.sharedWinds.push_back({&clean, 0});
    SpeedTreeLocalWind* local = NewSpeedTreeLocalWind();
    ASSERT_NE(nullptr, local);
    // The zones are measured at the centre of these bounds, (0, 0, 10).
    local->bounds = AABB(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(1.0f, 0.0f, 1.0f));
    local->dirty = 1;
    service.localWinds.push_back(local);

    // A quarter turn about y, which takes the zone's forward direction from +z to +x.
    AddZone(kWindZoneDirectional, Vector3f::zero, 0.5f, 0.0f, Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
    // Blows from (0, 0, 7) toward the local tree at (0, 0, 10): along +z.
    AddZone(kWindZoneSpherical, Vector3f(0.0f, 0.0f, 7.0f), 0.25f, 5.0f);

    UpdateAllTreeWinds(service, 2.0f);
    EXPECT_EQ(2.0f, service.lastUpdateTime);
    EXPECT_EQ(0, service.sharedWinds[0].dirty);
    // A shared wind belongs to no single place, so it follows the directional zone only: +x at
    // 0.5, with nothing of the spherical zone.
    EXPECT_NEAR(1.0f, shared.targetDirection.x, 1e-6f);
    EXPECT_NEAR(0.0f, shared.targetDirection.z, 1e-6f);
    EXPECT_FLOAT_EQ(0.5f, shared.targetStrength);
    EXPECT_EQ(2.0, shared.lastTime);
    // The clean wind only has the time recorded.
    EXPECT_EQ(2.0, clean.lastTime);
    EXPECT_EQ(0.0f, clean.targetStrength);
    // The local tree adds the spherical zone to the global wind: (0.5, 0, 0.25).
    EXPECT_EQ(0, local->dirty);
    const Vector3f wind(0.5f, 0.0f, 0.25f);
    // The sum has a length of about 0.559, which becomes the strength; divided by it the direction
    // is about (0.894, 0, 0.447).
    EXPECT_NEAR(wind.x / Magnitude(wind), local->state.targetDirection.x, 1e-6f);
    EXPECT_NEAR(wind.z / Magnitude(wind), local->state.targetDirection.z, 1e-6f);
    EXPECT_FLOAT_EQ(Magnitude(wind), local->state.targetStrength);

    // In a calm a dirty wind keeps its target direction and its strength goes to 0.
    TreeWindService calm;
    TreeWindState still;
    // A direction neither zone above gives, so its survival shows that a calm leaves it alone.
    still.targetDirection = Vector3f(0.0f, 1.0f, 0.0f);
    still.targetStrength = 0.75f;
    calm.sharedWinds.push_back({&still, 1});
    TearDown();  // no zones
    UpdateAllTreeWinds(calm, 1.0f);
    EXPECT_EQ(Vector3f(0.0f, 1.0f, 0.0f), still.targetDirection);
    EXPECT_EQ(0.0f, still.targetStrength);
    DeleteSpeedTreeLocalWind(local);
}

TEST_F(TreeWindTest, TheGlobalWindIsSummedAgainOnlyOncePerNewUpdateTime)
{
    TreeWindService service;
    EXPECT_EQ(Vector3f::zero, GetGlobalWind(service));  // never made: made now, for time 0
    // The default update time is 0, and the sum is stored with the update time it was made for.
    EXPECT_EQ(0.0f, service.globalWindTime);
    WindZone& zone = AddZone(kWindZoneDirectional, Vector3f::zero, 1.0f);
    // The same update time: the cached zero stands, though a zone blows now.
    EXPECT_EQ(Vector3f::zero, GetGlobalWind(service));
    // A new update time makes the cached sum out of date, so the next GetGlobalWind takes in the
    // zone, which blows along +z at strength 1.
    UpdateAllTreeWinds(service, 1.0f);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), GetGlobalWind(service));
    EXPECT_EQ(1.0f, service.globalWindTime);
    zone.mainStrength = 3.0f;
    // A change to a zone within the same update time is not seen; only the next update brings in
    // the 3.
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), GetGlobalWind(service));
    UpdateAllTreeWinds(service, 2.0f);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 3.0f), GetGlobalWind(service));
}

TEST_F(TreeWindTest, TheStepRunsTheServiceAtTheTimeManagersTimeAndCachesTheZeroGlobalWind)
{
    // The step is found by its number, so the name and the phase are asserted first: a shifted
    // list stops the test here instead of checking some other step.
    ASSERT_STREQ("WindUpdate", GetPlayerLoopStepName(59));
    ASSERT_STREQ("PreUpdate", GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(59)));
    EXPECT_EQ(&WindUpdate, GetPlayerLoopCallbacks().steps[59]);
    TreeWindService* service = GetTreeWindService();
    ASSERT_NE(nullptr, service);
    // With no winds registered, the step can change nothing but the service's times and its global
    // wind.
    EXPECT_TRUE(service->sharedWinds.empty());
    EXPECT_TRUE(service->localWinds.empty());

    // Without a time manager the step does nothing.
    SetManagerInSlot(kTimeManagerSlot, nullptr);
    const float before = service->lastUpdateTime;
    WindUpdate();
    EXPECT_EQ(before, service->lastUpdateTime);

    // One copy takes the test clock and the other stays unchanged, to be installed again at the
    // end.
    PlayerLoopServices loop = GetPlayerLoopServices();
    const PlayerLoopServices keptLoop = loop;
    loop.getTimeSinceStartup = &TreeWindTestClock;
    InstallPlayerLoopServices(loop);
    s_TreeWindTestClock = 0.0;
    TimeManager* time = CreateObjectOfType<TimeManager>();
    time->Reset();
    time->AwakeAfterLoad(kDefaultAwakeFromLoad);
    time->ResetTime(true);
    // Raised far above 1.5 s so that the jump between the two updates is not cut to the usual
    // frame limit.
    time->SetMaximumDeltaTime(1.0e6f);
    SetManagerInSlot(kTimeManagerSlot, time);
    // The first update sets the base frame at clock 0; the second, after the jump, moves the time
    // forward.
    time->Update();
    s_TreeWindTestClock = 1.5;
    time->Update();
    // Narrowed to float because the service keeps its times as floats and the checks below are
    // exact.
    const float now = float(time->GetCurTime());
    ASSERT_GT(now, 0.0f);

    WindUpdate();
    EXPECT_EQ(now, service->lastUpdateTime);
    // The step sums the global wind before it records the new time, so after one step the sum
    // still belongs to the time before.
    EXPECT_EQ(before, service->globalWindTime);  // made for the previous update's time
    EXPECT_EQ(Vector3f::zero, service->globalWind);
    // The manager's time has not moved, but the sum was made for an older one, so this step makes
    // it again for now.
    WindUpdate();
    EXPECT_EQ(now, service->globalWindTime);
    EXPECT_EQ(Vector3f::zero, service->globalWind);

    // The slot is emptied before the object is deleted, so it never points to a freed manager.
    SetManagerInSlot(kTimeManagerSlot, nullptr);
    DeleteEngineObject(time);
    InstallPlayerLoopServices(keptLoop);
}

TEST_F(TreeWindTest, TheShaderNamesAndBothLayoutsAreMadeAtInitialisation)
{
    // In the order of the vector indices, since the loop pairs the two by position. The last name
    // is not a vector but the enabled flag.
    const char* const names[] = {"_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindBranchTwitch", "_ST_WindBranchWhip",
                                 "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple",
                                 "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble",
                                 "_ST_WindLeaf2Twitch", "_ST_WindFrondRipple", "_ST_WindAnimation", "_WindEnabled"};
    // Runs one past the last vector, to reach the enabled flag.
    for (int i = 0; i <= kTreeWindVectorCount; ++i)
    {
        // An id of -1 means the name was not made.
        EXPECT_NE(-1, GetTreeWindPropertyName(i)) << names[i];
        // Looking a name up again has to give the id it already has.
        EXPECT_EQ(ShaderPropertyNameToID(names[i]), GetTreeWindPropertyName(i)) << names[i];
    }
    EXPECT_NE(0u, GetTreeWindLayoutHash(false));
    EXPECT_NE(0u, GetTreeWindLayoutHash(true));
    // The two layouts must also hash differently, or one could be taken for the other.
    EXPECT_NE(GetTreeWindLayoutHash(false), GetTreeWindLayoutHash(true));
}
