// The screen stack and its screens as script components on real game objects: opening, closing,
// switching and going back by name, the transitions' timing on either clock and the rules screens
// apply.
#include <gtest/gtest.h>

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/UI/Tests/ScreensTestSupport.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // Adds to the shared fixture a stack that has run its first frame and a wait counted in
    // frames. Time moves only through Step and StepFor, so a check straight after a call sees what
    // that call did by itself.
    class ScreenStackTest : public ScreensTest
    {
    protected:
        // A shown first screen A (main) and the others hidden, the stack started.
        UIScreenStack* Started(const std::vector<UIScreen*>& screens)
        {
            // The order of the list matters: its first entry is the screen that starts shown, and
            // it decides between screens of one name.
            UIScreenStack* stack = NewStack(screens);
            Step(0.05f);  // Start: the first screen at once
            return stack;
        }
        // Frames of 0.05 s until the screen shows (its isShown set), at most the limit; the time taken.
        float TimeUntilShown(UIScreen* screen, float limit = 2.0f)
        {
            float waited = 0.0f;
            // The flag is tested before a frame runs, so a screen shown within the opening call
            // gives exactly 0.
            while (!screen->isShown && waited < limit)
            {
                Step(0.05f);
                // The result grows in steps of 0.05, and a screen that never shows ends the loop
                // near the limit, which fails the caller's comparison instead of hanging the test.
                waited += 0.05f;
            }
            return waited;
        }
    };
}

TEST_F(ScreenStackTest, StartShowsTheFirstScreenAtOnceAndRecordsIt)
{
    // The 0.5 s fade is ten times the one frame Started runs, so a full alpha after that frame can
    // only come from skipping the fade.
    UIScreen* a = NewScreen({.name = "A", .fadeIn = 0.5f});
    UIScreen* b = NewScreen({.name = "B"});
    UIScreenStack* stack = Started({a, b});
    EXPECT_TRUE(a->isShown);
    EXPECT_TRUE(ContentActive(a));
    EXPECT_FLOAT_EQ(1.0f, Alpha(a));  // no fade for the instant switch
    EXPECT_TRUE(Interactive(a));
    EXPECT_FALSE(ContentActive(b));
    EXPECT_EQ(std::vector<std::string>{"A"}, History(stack));
    EXPECT_EQ("A", Std(stack->currentScreenName));
}

TEST_F(ScreenStackTest, AnOpenDuringAMainScreensSwitchIsDroppedWithoutTrace)
{
    UIScreen* a = NewScreen({.name = "A"});
    // The clip alone keeps this switch running for 0.5 s, which leaves the transition flag up
    // while C is asked for.
    UIScreen* b = NewScreen({.name = "B", .useFade = false, .showClip = 0.5f});
    UIScreen* c = NewScreen({.name = "C"});
    UIScreenStack* stack = Started({a, b, c});
    UIScreenStack_OpenScreen(stack, Text("B"));
    EXPECT_TRUE(stack->isTransitioning);
    // Only lines written after this point are examined below.
    const size_t lines = LogLines().size();
    UIScreenStack_OpenScreen(stack, Text("C"));
    // Both ways in are tried, since the instant switch has to respect a running transition as
    // well.
    UIScreenStack_SwitchScreenNow(stack, Text("C"));
    // Twenty frames, well past the 0.5 s clip: a request that had been queued rather than dropped
    // would show C by now.
    StepFor(1.0f, 0.05f);
    EXPECT_FALSE(stack->isTransitioning);
    EXPECT_FALSE(c->isShown);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), History(stack));
    // The search is for a capital C anywhere in the line, so it is stricter than a match on the
    // screen's name.
    for (size_t i = lines; i < LogLines().size(); ++i)
        EXPECT_EQ(std::string::npos, LogLines()[i].find("C")) << LogLines()[i];
    // Once the switch is over the same request goes through.
    UIScreenStack_OpenScreen(stack, Text("C"));
    Step(0.05f);
    EXPECT_TRUE(c->isShown);
}

TEST_F(ScreenStackTest, AClosingScreensHideClipDelaysTheNextShowOnlyWhenItOutlastsItsFade)
{
    struct Case
    {
        const char* name;
        float fadeOut;
        bool engineTime;
        float gameScale;
        // Seconds between the request for B and B showing. The clip's 0.5 s counts in full on the
        // engine's clock, is multiplied by the scale on the game's (0.5 * 0.5 = 0.25), and drops
        // to 0 when the fade is as long as the clip.
        float delay;
    };
    const Case cases[] = {
        {"a 0.5 s clip outlasts a 0.2 s fade", 0.2f, true, 1.0f, 0.5f},
        {"on the game's clock at half speed", 0.2f, false, 0.5f, 0.25f},
        {"a 0.5 s fade covers the clip", 0.5f, true, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The clock made by the first round is kept for the later ones, so each round sets its own
        // scale.
        SetGameScale(c.gameScale);
        UIScreen* a = NewScreen({.name = "A", .useEngineTime = c.engineTime, .fadeOut = c.fadeOut, .hideClip = 0.5f});
        UIScreen* b = NewScreen({.name = "B"});
        // A rule sits on the screen that reacts: A closes when B opens. Without it A would stay
        // shown and there would be no hide to wait for.
        AddRule(a, "B", kScreenRuleClose);
        UIScreenStack* stack = Started({a, b});
        UIScreenStack_OpenScreen(stack, Text("B"));
        EXPECT_FALSE(a->isShown);
        // The tolerance is just over half a frame, so a result one frame off fails. For a delay of
        // 0, B must already be shown when OpenScreen returns, because one frame would give 0.05.
        EXPECT_NEAR(c.delay, TimeUntilShown(b), 0.026f);
        // The fade deactivates the closed screen, whichever lasts longer.
        StepFor(0.6f, 0.05f);
        EXPECT_FALSE(ContentActive(a));
        EXPECT_FLOAT_EQ(0.0f, Alpha(a));
        // Nothing here destroys the round's stack, so the slot is emptied to keep it from still
        // standing as the instance when the next round builds its own.
        UIScreenStack::InstanceSlot() = nullptr;
    }
}

TEST_F(ScreenStackTest, ReopeningTheLastHistoryEntryAppendsNothing)
{
    UIScreen* a = NewScreen({.name = "A"});
    UIScreen* b = NewScreen({.name = "B"});
    UIScreenStack* stack = Started({a, b});
    UIScreenStack_OpenScreen(stack, Text("B"));
    Step(0.05f);
    // B is now both the current screen and the last entry. This request and the instant one below
    // must each leave the history at two entries.
    UIScreenStack_OpenScreen(stack, Text("B"));
    Step(0.05f);
    UIScreenStack_SwitchScreenNow(stack, Text("B"));
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), History(stack));
    EXPECT_EQ("B", Std(stack->currentScreenName));
}

TEST_F(ScreenStackTest, GoingBackPopsTheHistoryOrReopensWithALogLine)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> history;
        const char* opened;
        // The history expected afterwards. From [A, B] the B is dropped and A opens, leaving [A];
        // from [A] nothing is left to return to, so A opens again and stays; from [] the default
        // opens and becomes the only entry.
        std::vector<std::string> left;
        bool logs;
    };
    const Case cases[] = {
        {"[A, B] opens A", {"A", "B"}, "A", {"A"}, false},
        {"[A] reopens A", {"A"}, "A", {"A"}, true},
        {"[] opens the default", {}, GameNames::kBackDefaultScreen, {GameNames::kBackDefaultScreen}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The count at the end of the round has to see this round's line alone.
        LogLines().clear();
        UIScreen* home = NewScreen({.name = GameNames::kBackDefaultScreen});
        UIScreen* a = NewScreen({.name = "A"});
        UIScreen* b = NewScreen({.name = "B"});
        // Each screen closes on the other two names, so only the screen gone back to may end up
        // active. The loops also give each screen a rule for its own name, and the checks expect
        // that one not to close it.
        for (UIScreen* screen : {home, a, b})
            for (const char* other : {GameNames::kBackDefaultScreen, "A", "B"})
                AddRule(screen, other, kScreenRuleClose);
        UIScreenStack* stack = Started({home, a, b});
        // Starting the stack recorded the default screen, which would otherwise sit in front of
        // the seeded entries.
        UIScreenStack_ClearHistory(stack);
        for (const std::string& name : c.history)
            managed::ListOf<managed::String*>(stack->history).Add(Text(name.c_str()));
        // The start left the default screen shown. It is hidden here so that the empty-history
        // round proves GoBack opened it.
        UIScreen_HideInstant(home);
        home->isShown = false;
        // No screen is shown at this point, so the choice can come only from the history.
        UIScreenStack_GoBack(stack);
        StepFor(0.3f, 0.05f);
        EXPECT_EQ(c.left, History(stack));
        // Checks both directions: the expected screen is active and the other two are not.
        for (UIScreen* screen : {home, a, b})
            EXPECT_EQ(Std(screen->screenName) == c.opened, ContentActive(screen)) << Std(screen->screenName);
        EXPECT_EQ(c.logs ? 1 : 0, LogCount(GameNames::kScreenBackEmptyText));
        UIScreenStack::InstanceSlot() = nullptr;
    }
}

TEST_F(ScreenStackTest, AnOverlayRunsOtherScreensOpenRulesWithoutTheSwitchingFlag)
{
    UIScreen* page = NewScreen({.name = "Page"});
    // A main screen with this 0.5 s clip would hold the transition flag up, as B does in the
    // dropped-open test; here the flag must stay down although the show takes as long.
    UIScreen* overlay = NewScreen({.name = "Overlay", .main = false, .useFade = false, .showClip = 0.5f});
    UIScreen* companion = NewScreen({.name = "Companion", .main = false});
    // The companion is never asked for by name. It opens because its own rule answers to the
    // overlay's name.
    AddRule(companion, "Overlay", kScreenRuleOpen);
    UIScreenStack* stack = Started({page, overlay, companion});
    UIScreenStack_OpenScreen(stack, Text("Overlay"));
    EXPECT_FALSE(stack->isTransitioning);
    Step(0.05f);
    EXPECT_TRUE(overlay->isShown);
    EXPECT_TRUE(companion->isShown);
    EXPECT_TRUE(page->isShown);  // no rule: it keeps its state
    EXPECT_FALSE(stack->isTransitioning);
    // The overlay leaves no entry, so going back would not lead to it.
    EXPECT_EQ(std::vector<std::string>{"Page"}, History(stack));
}

TEST_F(ScreenStackTest, SwitchingNowTakesTheLastScreenOfTheName)
{
    UIScreen* a = NewScreen({.name = "A"});
    UIScreen* first = NewScreen({.name = "Twin"});
    UIScreen* last = NewScreen({.name = "Twin"});
    // The two twins differ only by their place in this list, which is what the checks tell them
    // apart by.
    UIScreenStack* stack = Started({a, first, last});
    UIScreenStack_SwitchScreenNow(stack, Text("Twin"));
    EXPECT_FALSE(first->isShown);
    EXPECT_TRUE(last->isShown);
    EXPECT_FLOAT_EQ(1.0f, Alpha(last));
    // Open and the open test take the first.
    UIScreenStack_OpenScreen(stack, Text("Twin"));
    // The second twin is already shown under this name, and the request still has to reach the
    // first.
    Step(0.05f);
    EXPECT_TRUE(first->isShown);
}

TEST_F(ScreenStackTest, AnUnknownNameLogsAWarningAndChangesNothing)
{
    UIScreen* a = NewScreen({.name = "A"});
    UIScreenStack* stack = Started({a});
    UIScreenStack_OpenScreen(stack, Text("Nowhere"));
    UIScreenStack_CloseScreen(stack, Text("Nowhere"));
    UIScreenStack_SwitchScreenNow(stack, Text("Nowhere"));
    Step(0.05f);
    // One line for the three calls together; the count would be 3 if each of them wrote it.
    EXPECT_EQ(1, LogCount(GameLog::Decorate(std::string(GameNames::kScreenUnknownText) + "Nowhere", 5, 12)));
    EXPECT_FALSE(stack->isTransitioning);
    EXPECT_TRUE(a->isShown);
    EXPECT_EQ(std::vector<std::string>{"A"}, History(stack));
    // Asked after the count, so the count says nothing about whether this query logs.
    EXPECT_FALSE(UIScreenStack_IsScreenOpen(stack, Text("Nowhere")));
}

TEST_F(ScreenStackTest, AMainScreensShowSwitchesTheMusicOnceAndAnOverlaysDoesNot)
{
    UIScreen* a = NewScreen({.name = "A", .music = "Lobby"});
    UIScreen* b = NewScreen({.name = "B", .fadeIn = 0.2f, .music = "Race"});
    UIScreen* overlay = NewScreen({.name = "Overlay", .main = false, .music = "Pause"});
    // Starting the stack shows A, which puts "Lobby" first in the recorded tracks.
    UIScreenStack* stack = Started({a, b, overlay});
    UIScreenStack_OpenScreen(stack, Text("B"));
    // Asked for in the same frame as B, while B's 0.2 s fade is still running.
    UIScreenStack_OpenScreen(stack, Text("Overlay"));
    StepFor(0.5f, 0.05f);
    // Asked for again once B's fade is over. The recorded tracks must show neither a "Pause" from
    // the overlay nor a second "Race".
    UIScreenStack_OpenScreen(stack, Text("Overlay"));
    StepFor(0.5f, 0.05f);
    EXPECT_TRUE(overlay->isShown);
    EXPECT_EQ((std::vector<std::string>{"Lobby", "Race"}), ScreensWorld().music);
}

TEST_F(ScreenStackTest, AScreenIsOpenWhenItsContentIsActive)
{
    // Without a Content child there is nothing whose active state could be read.
    UIScreen* bare = NewScreen({.name = "Bare", .withContent = false});
    UIScreen* a = NewScreen({.name = "A"});
    UIScreen* b = NewScreen({.name = "B"});
    UIScreenStack* stack = Started({a, b, bare});
    EXPECT_TRUE(UIScreenStack_IsScreenOpen(stack, Text("A")));
    EXPECT_FALSE(UIScreenStack_IsScreenOpen(stack, Text("B")));
    // Even after a show the answer stays false, because the open test goes by the content and not
    // by whether the screen was told to show.
    UIScreen_Show(bare);
    EXPECT_FALSE(UIScreenStack_IsScreenOpen(stack, Text("Bare")));
}

// ---- The screen ----

TEST_F(ScreenStackTest, AZeroFadeWithoutAClipShowsFullyInTheShowsFrame)
{
    // No stack is made here: a screen can be shown without one. No frame runs either, so the
    // values below are set within the Show call.
    UIScreen* screen = NewScreen({.name = "A", .fadeIn = 0.0f});
    UIScreen_Show(screen);
    EXPECT_FLOAT_EQ(1.0f, Alpha(screen));
    EXPECT_TRUE(Interactive(screen));
    EXPECT_TRUE(ContentActive(screen));
}

TEST_F(ScreenStackTest, AFadeInRisesOverItsTimeAndThenTakesInput)
{
    UIScreen* screen = NewScreen({.name = "A", .fadeIn = 0.4f});
    // Puts the engine's delta at 0.1 before the show. The fade advances its parameter once in the
    // Show call, by 0.1 / 0.4 = 0.25, and that is the alpha seen one frame later.
    Step(0.1f);
    UIScreen_Show(screen);
    EXPECT_FLOAT_EQ(0.0f, Alpha(screen));
    EXPECT_FALSE(Interactive(screen));
    // Each frame shows the parameter reached by the one before.
    Step(0.1f);
    EXPECT_NEAR(0.25f, Alpha(screen), 1e-4f);
    Step(0.1f);
    EXPECT_NEAR(0.5f, Alpha(screen), 1e-4f);
    // Five more frames, although two would bring the parameter from 0.5 to 1; the rest confirm
    // that the alpha stays there.
    StepFor(0.5f, 0.1f);
    EXPECT_FLOAT_EQ(1.0f, Alpha(screen));
    EXPECT_TRUE(Interactive(screen));
}

TEST_F(ScreenStackTest, TheShowEventComesOnceAtTheStartOrAtTheEndOfTheLongerRoutine)
{
    {
        SCOPED_TRACE("at the start");
        UIScreen* screen = NewScreen({.name = "A", .fadeIn = 0.2f, .showClip = 0.5f});
        screen->showEventAtStart = true;
        // The counter also watches the content and notes whether it was active when the event
        // first came.
        CallCount* shows = CountCalls(screen->onShow, UIScreen_GetContent(screen));
        UIScreen_Show(screen);
        // No frame has run yet, so the event came inside the Show call, and the next check has it
        // coming before the content was activated.
        EXPECT_EQ(1, shows->calls);
        EXPECT_FALSE(shows->watchedActiveAtFirst);
        StepFor(1.0f, 0.05f);
        EXPECT_EQ(1, shows->calls);
    }
    struct Case
    {
        const char* name;
        float fadeIn;
        float clip;
    };
    // The longer routine takes 0.5 s in each case, so the event is due at the same moment whether
    // clip or fade decides it.
    const Case cases[] = {{"the clip is longer", 0.2f, 0.5f}, {"the fade is longer", 0.5f, 0.2f}, {"no clip", 0.5f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UIScreen* screen = NewScreen({.name = "B", .fadeIn = c.fadeIn, .showClip = c.clip});
        CallCount* shows = CountCalls(screen->onShow);
        UIScreen_Show(screen);
        // Eight frames reach 0.4 s, past the shorter 0.2 s routine but short of 0.5 s. An event
        // tied to the first routine to finish would already have come.
        StepFor(0.4f, 0.05f);
        EXPECT_EQ(0, shows->calls);
        // Six more frames reach 0.7 s, past the end of the longer routine.
        StepFor(0.3f, 0.05f);
        EXPECT_EQ(1, shows->calls);
        // Keeps running to catch a second event from whichever routine might still report its end.
        StepFor(0.5f, 0.05f);
        EXPECT_EQ(1, shows->calls);
        EXPECT_TRUE(Interactive(screen));
    }
}

TEST_F(ScreenStackTest, AHideWithoutClipOrFadeDeactivatesInTheCall)
{
    UIScreen* screen = NewScreen({.name = "A", .useFade = false});
    CallCount* hides = CountCalls(screen->onHide);
    UIScreen_Show(screen);
    EXPECT_TRUE(ContentActive(screen));
    UIScreen_Hide(screen);
    // The second hide finds the screen already hidden and must not raise the event again.
    UIScreen_Hide(screen);
    EXPECT_EQ(1, hides->calls);
    EXPECT_FALSE(ContentActive(screen));
    // The alpha goes to 0 even with fading turned off, so a hidden screen never keeps a visible
    // group.
    EXPECT_FLOAT_EQ(0.0f, Alpha(screen));
    EXPECT_FALSE(Interactive(screen));
}

TEST_F(ScreenStackTest, ClipSpeedAndWaitFollowTheScreensClock)
{
    SetGameScale(0.5f);
    // The two clocks get different scales, 2 for the engine and 0.5 for the game, so a screen
    // reading the wrong one gives a wrong number.
    ScreensWorld().timeScale = 2.0f;
    UIScreen* engine = NewScreen({.name = "Engine", .useFade = false, .showClip = 1.0f});
    UIScreen* game = NewScreen({.name = "Game", .useFade = false, .useEngineTime = false, .showClip = 1.0f});
    UIScreen_Show(engine);
    UIScreen_Show(game);
    // The clip's speed follows the scale of the clock the screen uses.
    EXPECT_FLOAT_EQ(2.0f, ClipSpeed(engine, engine->showClip));
    EXPECT_FLOAT_EQ(0.5f, ClipSpeed(game, game->showClip));
    // The wait on the engine's clock is the plain clip length; the engine's scale of 2 does not
    // shorten it.
    EXPECT_FLOAT_EQ(1.0f, UIScreen_GetShowDuration(engine));
    // Multiplied, not divided, by the game's scale.
    EXPECT_FLOAT_EQ(0.5f, UIScreen_GetShowDuration(game));
    // A fade as long as the clip leaves nothing to wait for; the hide waits only while shown.
    UIScreen* faded = NewScreen({.name = "Faded", .fadeIn = 1.0f, .fadeOut = 0.2f, .showClip = 1.0f, .hideClip = 0.5f});
    EXPECT_FLOAT_EQ(0.0f, UIScreen_GetShowDuration(faded));
    EXPECT_FLOAT_EQ(0.0f, UIScreen_GetHideDuration(faded));
    // Only the shown state changes between the two hide durations: 0 before, then 0.5, because the
    // clip outlasts the 0.2 s fade.
    UIScreen_ShowInstant(faded);
    EXPECT_FLOAT_EQ(0.5f, UIScreen_GetHideDuration(faded));
}

TEST_F(ScreenStackTest, ApplyingARuleOpensOrClosesTheScreenItself)
{
    UIScreen* a = NewScreen({.name = "A", .useFade = false});
    UIScreen* b = NewScreen({.name = "B", .useFade = false});
    UIScreen* c = NewScreen({.name = "C", .useFade = false});
    AddRule(b, "A", kScreenRuleOpen);
    AddRule(c, "A", kScreenRuleClose);
    AddRule(c, "B", kScreenRuleNone);
    UIScreenStack* stack = Started({a, b, c});
    // C has to be shown first, or the closing rule below would have nothing to close.
    UIScreen_ShowInstant(c);
    EXPECT_EQ(kScreenRuleNone, UIScreen_ApplyRule(a, Text("A")));  // its own name
    // A rule with the None action is found and leaves the screen as it was.
    EXPECT_EQ(kScreenRuleNone, UIScreen_ApplyRule(c, Text("B")));
    EXPECT_TRUE(c->isShown);
    EXPECT_EQ(kScreenRuleClose, UIScreen_ApplyRule(c, Text("A")));
    EXPECT_FALSE(c->isShown);
    UIScreenStack_ClearHistory(stack);
    // Requests to open are dropped while this flag is up, so it is lowered by hand before the
    // opening rule is tried.
    stack->isTransitioning = false;
    EXPECT_EQ(kScreenRuleOpen, UIScreen_ApplyRule(b, Text("A")));
    Step(0.05f);
    EXPECT_TRUE(b->isShown);
    // HasRule tells that an entry exists, even one whose action is None.
    EXPECT_TRUE(UIScreen_HasRule(c, Text("B")));
    // A has no rules at all, and a missing entry also reads as None. Only HasRule can tell the two
    // apart.
    EXPECT_EQ(kScreenRuleNone, UIScreen_GetRuleAction(a, Text("B")));
}

TEST_F(ScreenStackTest, SyncingRulesCopiesTheTemplateKeepingExistingActions)
{
    UIScreen* screen = NewScreen({.name = "A"});
    // The template lists B as closing, so an Open found afterwards shows that the screen's own
    // action was kept.
    AddRule(screen, "B", kScreenRuleOpen);
    // The template has no such name, so this rule must disappear.
    AddRule(screen, "Gone", kScreenRuleClose);
    auto* templ = static_cast<managed::ListObject*>(managed::ObjectNew(ScreenRuleListClass()));
    managed::ListOf<ScreenRule*> entries(templ);
    entries.Add(NewScreenRule(Text("C"), kScreenRuleClose));
    entries.Add(NewScreenRule(Text("B"), kScreenRuleClose));
    UIScreen_SyncRules(screen, templ);
    managed::ListOf<ScreenRule*> rules(screen->rules);
    // Names and order come from the template: C first with the template's action, then B.
    ASSERT_EQ(2, rules.Count());
    EXPECT_EQ("C", Std(rules[0]->screenName));
    EXPECT_EQ(kScreenRuleClose, rules[0]->action);
    EXPECT_EQ("B", Std(rules[1]->screenName));
    EXPECT_EQ(kScreenRuleOpen, rules[1]->action);
    // Copies, not the template's records.
    EXPECT_NE(entries[0], rules[0]);
    // A new rule closes.
    auto* fresh = static_cast<ScreenRule*>(managed::ObjectNew(managed::ClassOf<ScreenRule>()));
    // The constructor is looked up by name with no arguments and invoked, so the default action
    // checked is the one it leaves. This stays null unless the constructor raised something.
    managed::Object* raised = nullptr;
    (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(managed::ClassOf<ScreenRule>(), ".ctor", 0), fresh, nullptr, &raised);
    EXPECT_EQ(nullptr, raised);
    EXPECT_EQ(kScreenRuleClose, fresh->action);
}

// A person's quick hands: a page left and opened again before its hide is over. The closing page
// stops taking input at once; shown again, it stays shown whatever its hide's routines still had
// to do, answers when its show is over, and later hides and shows as ever.
TEST_F(ScreenStackTest, AScreenShownAgainWhileItClosesStaysShownAndAClosingOneTakesNoInput)
{
    struct Case
    {
        const char* name;
        ScreenOptions options;
        bool hideAtOnce;  // HideInstant instead of Hide
    };
    const Case cases[] = {
        {"a fade", {.name = "Fade", .fadeIn = 0.2f, .fadeOut = 0.3f}, false},
        {"a fade beside a longer hide clip", {.name = "FadeAndClip", .fadeIn = 0.2f, .fadeOut = 0.3f, .showClip = 0.2f, .hideClip = 0.5f}, false},
        {"a hide clip without a fade", {.name = "Clip", .useFade = false, .showClip = 0.2f, .hideClip = 0.5f}, false},
        {"hidden at once", {.name = "Instant", .fadeIn = 0.2f, .fadeOut = 0.3f}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UIScreen* screen = NewScreen(c.options);
        // Starts from a fully shown screen whatever its fade or clip, so the hide is the first
        // thing with a duration.
        UIScreen_ShowInstant(screen);
        ASSERT_TRUE(Interactive(screen));
        if (c.hideAtOnce)
            UIScreen_HideInstant(screen);
        else
            UIScreen_Hide(screen);
        // No frame has run since the hide, so input must be cut inside that call.
        EXPECT_FALSE(Interactive(screen)) << "a closing screen takes no input";
        // One frame of 0.05 s is shorter than the 0.3 s fade and the 0.5 s clip, so a timed hide
        // is still under way when the screen is shown again.
        Step(0.05f);
        EXPECT_FALSE(Interactive(screen));
        UIScreen_Show(screen);
        EXPECT_TRUE(screen->isShown);
        // A full second covers what was left of the longest hide, 0.5 s, so a late deactivation
        // would have struck by now.
        StepFor(1.0f, 0.05f);
        EXPECT_TRUE(screen->isShown);
        EXPECT_TRUE(ContentActive(screen)) << "the hide's routine deactivated the screen shown again";
        EXPECT_FLOAT_EQ(1.0f, Alpha(screen));
        EXPECT_TRUE(Interactive(screen));
        // The next hide and show work as ever.
        UIScreen_Hide(screen);
        // This time the hide runs to its end before the next show, the plain path that the
        // interrupted one must not have spoiled.
        StepFor(1.0f, 0.05f);
        EXPECT_FALSE(ContentActive(screen));
        EXPECT_FALSE(Interactive(screen));
        UIScreen_Show(screen);
        StepFor(1.0f, 0.05f);
        EXPECT_TRUE(ContentActive(screen));
        EXPECT_TRUE(Interactive(screen));
    }
}

// The reverse: a page hidden while its show still runs ends hidden; the show's routines give it
// neither its alpha nor its input back.
TEST_F(ScreenStackTest, AScreenHiddenWhileItShowsEndsHidden)
{
    const ScreenOptions cases[] = {
        {.name = "Fade", .fadeIn = 0.4f, .fadeOut = 0.1f},
        {.name = "ClipLonger", .fadeIn = 0.1f, .fadeOut = 0.1f, .showClip = 0.5f},
        {.name = "ClipOnly", .useFade = false, .showClip = 0.5f},
    };
    for (const ScreenOptions& options : cases)
    {
        SCOPED_TRACE(options.name);
        UIScreen* screen = NewScreen(options);
        UIScreen_Show(screen);
        // Stops inside the show in each case: the shortest routine among them, a 0.1 s fade, is
        // only half done.
        Step(0.05f);
        UIScreen_Hide(screen);
        // Longer than the rest of any show here, so a show routine that went on would have brought
        // the alpha or the input back.
        StepFor(1.0f, 0.05f);
        EXPECT_FALSE(screen->isShown);
        EXPECT_FALSE(ContentActive(screen));
        // Holds for the case without a fade too, where no fade routine exists to bring the alpha
        // down.
        EXPECT_FLOAT_EQ(0.0f, Alpha(screen));
        EXPECT_FALSE(Interactive(screen));
    }
}

// A screen takes one choice a show: a second press on its content, the same or another, is refused
// with a line naming the screen, as is one while it is closing; shown again it takes one more. A
// component on no screen always takes its press.
TEST_F(ScreenStackTest, AScreenTakesOneChoiceEachTimeItIsShown)
{
    UIScreen* offer = NewScreen({.name = "Offer", .fadeOut = 0.2f});
    // Sits below the screen's content, which is how a press is traced to its screen. Any component
    // will do, so the transform serves and no button script is needed.
    VeltoEngine::Component* button = VeltoEngine::GameObject_get_transform(NewUIObject("Button", UIScreen_GetContent(offer)));
    UIScreen_Show(offer);
    EXPECT_TRUE(UIScreen_TakeChoice(button));
    const size_t lines = LogLines().size();
    EXPECT_FALSE(UIScreen_TakeChoice(button));
    // Exactly one line for the refused press; the accepted one before it is not part of this
    // count.
    ASSERT_EQ(lines + 1, LogLines().size());
    EXPECT_EQ(std::string(GameNames::kScreenChoiceRefusedText) + "Offer", LogLines().back());
    // Hidden and shown within one frame, before the 0.2 s fade-out could end: the new show alone
    // gives the choice back.
    UIScreen_Hide(offer);
    UIScreen_Show(offer);
    EXPECT_TRUE(UIScreen_TakeChoice(button)) << "shown again";
    UIScreen_Hide(offer);
    EXPECT_FALSE(UIScreen_TakeChoice(button)) << "closing";
    // This object has no parent, so no screen can be found above it to limit the press.
    EXPECT_TRUE(UIScreen_TakeChoice(VeltoEngine::GameObject_get_transform(NewUIObject("Loose"))));
}
