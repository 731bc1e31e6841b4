// The real player on the game's shipped bundle (build/GameBundle), headless, at a fixed frame time
// and driven only by its --input-script, reading the texts a person sees: the HUD names its item
// slots, the lives, the special gun's shots and its three bars, and the tutorial's hint stands below
// its figures; the tutorial played by hand shows the heating step's gauge clear of its prompt and of
// the HUD's texts and buttons, filling as the fire is held; played through its lobby steps it shows
// the bought upgrade's details in words,
// keeps its balance to the shop and ends on the run's setup with its buttons and one skip button;
// each scheme's tutorial prompts name its own controls only, and under the keyboard and the mouse
// schemes no HUD text stands over the runner; the mouse scheme steers the runner far with a small
// move; a swipe of a tenth of a second on the touch screen flips the runner; scripts/pictures.sh
// writes today's first frame and lobby; the tutorial's run opens no card and hurts nobody, and the
// first level's HUD names its bars, and its first card shows its species and cuts no text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "AppShell/Tests/GameCarefulHands.h"
#include "AppShell/Tests/GameTextChecks.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Testing/ContentBuilder/Game/GameContentHud.h"
#include "Testing/ContentBuilder/Game/GameContentPresent.h"
#include "Testing/ContentBuilder/Game/GameContentTutorial.h"
#include "Testing/ContentBuilder/Game/GameContentUI.h"

namespace
{
    // The visible texts whose words hold the part, in the listing's order.
    std::vector<const ScriptedText*> TextsHolding(const std::vector<ScriptedText>& listing, const std::string& part)
    {
        std::vector<const ScriptedText*> found;
        for (const ScriptedText& text : listing)
            if (text.words.find(part) != std::string::npos)
                found.push_back(&text);
        return found;
    }

    bool Overlap(const ScriptedText& a, const ScriptedText& b)
    {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    }

    namespace cb = contentbuilder;

    // A rect of the game's 750 x 1334 layout (its centre and size, pixels from the top left) as a
    // listing gives a text's: fractions of the screen from its top left.
    ScriptedText LayoutRect(float x, float y, float width, float height)
    {
        ScriptedText rect;
        rect.x = (x - width / 2) / cb::kGameUIReferenceWidth;
        rect.y = (y - height / 2) / cb::kGameUIReferenceHeight;
        rect.width = width / cb::kGameUIReferenceWidth;
        rect.height = height / cb::kGameUIReferenceHeight;
        return rect;
    }

    // The distance of a saved frame's texels around a point of the layout (pixels from the top left)
    // from the colour.
    int LayoutDeviation(const SavedFrame& frame, float x, float y, const int colour[3])
    {
        const int column = int(x * float(frame.width) / cb::kGameUIReferenceWidth);
        const int row = frame.height - 1 - int(y * float(frame.height) / cb::kGameUIReferenceHeight);
        return SavedFrameDeviation(frame, column, row, colour);
    }

    // Whether a text's rect lies wholly inside another rect (to the listing's rounding).
    bool Within(const ScriptedText& text, const ScriptedText& rect)
    {
        constexpr float kEdge = 0.0005f;
        return text.x + kEdge >= rect.x && text.y + kEdge >= rect.y && text.x + text.width <= rect.x + rect.width + kEdge &&
               text.y + text.height <= rect.y + rect.height + kEdge;
    }

    // The HUD's bars named during a run: each word listed once, whole, large enough and on the
    // screen, beside its bar (its rect ends where the bar starts, less than a hundredth of the screen
    // before it, and its middle is the bar's row), clear of every other text of the listing; in the
    // frame saved with the listing it reads with a contrast of 4.5 or more, and the bar's colour
    // stands right after its rect on its row (the bars fill from their start). The top bar's
    // multiplier gauge shows in a level's run, not in the tutorial's first steps: its word comes and goes
    // with it.
    void ExpectTheBarsNamed(const std::vector<ScriptedText>& listing, const SavedFrame* frame, const std::string& screen, bool progressShown)
    {
        const struct
        {
            const char* words;
            float x, width, y, height;  // the bar's rect (its centre and size)
            const int* colour;  // the bar's own, read right after the word; none where it starts empty
        } all[] = {{cb::RunCaptions::kHealth, cb::kHudBarX, cb::kHudBarWidth, cb::kHudHealthBarY, cb::kHudHealthBarHeight, cb::kHudHealthBarColour},
                   {cb::RunCaptions::kHeat, cb::kHudBarX, cb::kHudBarWidth, cb::kHudHeatBarY, cb::kHudHeatBarHeight, nullptr},
                   {cb::RunCaptions::kCharge, cb::kHudBarX, cb::kHudBarWidth, cb::kHudChargeBarY, cb::kHudChargeBarHeight, cb::kHudChargeBarColour},
                   // (the top bar's row is given from the bottom, the player's bars' from the top)
                   // (the multiplier's gauge named for what it shows: the run's clock and the level's
                   // end are not what fills it, and a level ends with it a fifth full)
                   {"Multiplier", cb::kHudProgressX, cb::kHudProgressWidth, cb::kGameUIReferenceHeight - cb::kHudTopBarY, cb::kHudProgressHeight,
                    nullptr}};
        const size_t count = progressShown ? std::size(all) : std::size(all) - 1;
        if (!progressShown)
            EXPECT_TRUE(TextsOf(listing, cb::RunCaptions::kMultiplier).empty()) << screen << ": the multiplier gauge's word without its gauge";
        for (size_t i = 0; i < count; ++i)
        {
            const auto& bar = all[i];
            const std::vector<const ScriptedText*> found = TextsOf(listing, bar.words);
            ASSERT_EQ(1u, found.size()) << screen << ": " << bar.words;
            const ScriptedText& word = *found[0];
            ExpectLargeEnoughAndWhole(word, screen);
            EXPECT_GE(word.x, 0.0f) << bar.words;
            EXPECT_GE(word.y, 0.0f) << bar.words;
            EXPECT_LE(word.x + word.width, 1.0f) << bar.words;
            EXPECT_LE(word.y + word.height, 1.0f) << bar.words;
            const ScriptedText rect = LayoutRect(bar.x, bar.y, bar.width, bar.height);
            EXPECT_LE(word.x + word.width, rect.x + 0.0005f) << bar.words << " over its bar";
            EXPECT_GT(word.x + word.width, rect.x - 0.01f) << bar.words << " away from its bar";
            EXPECT_NEAR(rect.CentreY(), word.CentreY(), 0.002f) << bar.words << " off its bar's row";
            for (const ScriptedText& other : listing)
                if (&other != &word)
                    EXPECT_FALSE(TextsOverlap(word, other)) << screen << ": " << bar.words << " / " << other.words;
            if (frame == nullptr)
                continue;
            EXPECT_GE(TextContrast(*frame, word), 4.5) << screen << ": " << bar.words;
            if (bar.colour == nullptr)
                continue;
            const float end = (word.x + word.width) * cb::kGameUIReferenceWidth;
            EXPECT_LE(LayoutDeviation(*frame, end + 12, word.CentreY() * cb::kGameUIReferenceHeight, bar.colour), 8) << screen << ": " << bar.words;
        }
    }

    // While the enemy card is up (its listing and saved frame, and the run's HUD's listing before it
    // opened): the card's panel stands where the layout puts it (its colour just inside each edge,
    // another just outside); no text is cut by its edge, each stands either wholly inside the panel
    // (the card's own, and the HUD's it covers) or wholly clear of it and of its button (whose
    // caption stands inside the button); the card's own texts (those where no text of the HUD stood)
    // inside the panel, its three figures' words among them (an achievement's banner over the HUD's
    // top bar may have come meanwhile).
    void ExpectNoTextCutByTheCard(const std::vector<ScriptedText>& card, const SavedFrame& frame, const std::vector<ScriptedText>& hud)
    {
        const ScriptedText panel = LayoutRect(cb::kCardPanelX, cb::kCardPanelY, cb::kCardPanelWidth, cb::kCardPanelHeight);
        const float left = cb::kCardPanelX - cb::kCardPanelWidth / 2, right = left + cb::kCardPanelWidth;
        const float top = cb::kCardPanelY - cb::kCardPanelHeight / 2, bottom = top + cb::kCardPanelHeight;
        const struct
        {
            float x, y, dx, dy;  // a point of an edge, and inwards
        } edges[] = {{left, cb::kCardPanelY, 1, 0}, {right, cb::kCardPanelY, -1, 0}, {cb::kCardPanelX, top, 0, 1}, {cb::kCardPanelX, bottom, 0, -1}};
        for (const auto& edge : edges)
        {
            constexpr float kStep = 10;
            EXPECT_LE(LayoutDeviation(frame, edge.x + edge.dx * kStep, edge.y + edge.dy * kStep, cb::kCardPanelColour), 8) << edge.x << ", " << edge.y;
            EXPECT_GT(LayoutDeviation(frame, edge.x - edge.dx * kStep, edge.y - edge.dy * kStep, cb::kCardPanelColour), 8) << edge.x << ", " << edge.y;
        }
        // The button's place is measured from the bottom left.
        const ScriptedText button =
            LayoutRect(cb::kCardButtonX, cb::kGameUIReferenceHeight - cb::kCardButtonY, cb::kCardButtonWidth, cb::kCardButtonHeight);
        for (const ScriptedText& text : card)
        {
            if (Within(text, panel))
                continue;
            EXPECT_FALSE(TextsOverlap(text, panel)) << "\"" << text.words << "\" is cut by the card's edge";
            if (text.words == cb::kCardButtonCaption)
                EXPECT_TRUE(Within(text, button)) << text.words;
            else
                EXPECT_FALSE(TextsOverlap(text, button)) << "\"" << text.words << "\" is under the card's button";
        }
        const float topBarFoot = (cb::kGameUIReferenceHeight - cb::kHudTopBarY + cb::kHudTopBarHeight / 2) / cb::kGameUIReferenceHeight;
        for (const ScriptedText& own : PageTexts(card, hud))
            if (own.words != cb::kCardButtonCaption && own.y >= topBarFoot)
                EXPECT_TRUE(Within(own, panel)) << "the card's \"" << own.words << "\" outside its panel at (" << own.x << ", " << own.y << ")";
        for (const char* figure : cb::kEnemyCardFigureWords)
        {
            const std::vector<const ScriptedText*> named = TextsOf(card, figure);
            EXPECT_TRUE(std::any_of(named.begin(), named.end(), [&](const ScriptedText* text) { return Within(*text, panel); })) << figure;
        }
    }

    // A run of the shipped bundle with the game's log on and the control scheme chosen (empty: the
    // machine's own).
    // The shipped game with the script: on the screen of the tests that read texts
    // (kTextScreenArguments), where what the test reads, texts and their places as fractions of the
    // screen, comes out as at full size; at full size where it reads the mouse scheme's steer,
    // which follows pixels moved. The game's cameras draw at the text screen's
    // scale in both: the HUD and the cards stay at the screen's size (a card's picture is read at
    // its place scaled to the screen). drawsNothing: the Metal device, for a run that reads no pixel.
    PlayerRun RunGame(const std::string& script, const std::filesystem::path& folder, const char* controls, int frames, bool fullSize = false,
                      bool drawsNothing = false)
    {
        setenv("VELTO_GAME_LOG", "1", 1);
        if (controls != nullptr)
            setenv("VELTO_GAME_CONTROLS", controls, 1);
        else
            unsetenv("VELTO_GAME_CONTROLS");
        std::vector<std::string> arguments = {"--frame-time", "0.0333", "--frames", std::to_string(frames), "--resolution-scale", kTextScreenScale};
        if (!fullSize)
            arguments.insert(arguments.end(), {"--screen", kTextScreenSize});
        if (drawsNothing)
            arguments.insert(arguments.end(), {"--graphics-api", "metal"});
        PlayerRun run = RunPlayerWithInputScript(VELTO_GAME_BUNDLE, script, folder, arguments);
        unsetenv("VELTO_GAME_LOG");
        unsetenv("VELTO_GAME_CONTROLS");
        return run;
    }

    // The frames of the heating step a test saves (none: empty): one as its prompt shows, before the
    // fire key goes down, and one kHeldGaugeFrames frames into the held fire.
    struct GaugeFrames
    {
        std::string beforeFire, fireHeld;
    };
    constexpr int kHeldGaugeFrames = 60;

    // The tutorial's run done by the keyboard, each step's keys once its prompt shows: steer, climb,
    // a side jump and a jump (each after the landing before it) and back to the middle, fire, the
    // automatic gun's gauge filled and cooled (fire held 200 frames), the second gun, the enemy shot
    // down while the runner sweeps from side to side with its guns firing (and back to the middle,
    // where the pick-ups come), the first item used. The steps given run once each of the seven
    // prompts of the steps before the enemy's shows (steer to the second gun), once the enemy's does,
    // and once the item's does (after the kill).
    std::string TutorialRunSteps(const std::string& atEachPrompt = "", const std::string& atTheEnemy = "", const std::string& afterTheKill = "",
                                 const GaugeFrames& gauge = {})
    {
        const std::string heating = gauge.beforeFire.empty() ? std::string("hold Left Ctrl 200\n")
                                                             : "save-frame " + gauge.beforeFire + "\nkey-down Left Ctrl\nwait-frames " +
                                                                   std::to_string(kHeldGaugeFrames) + "\nsave-frame " + gauge.fireHeld + "\nwait-frames " +
                                                                   std::to_string(200 - kHeldGaugeFrames - 1) + "\nkey-up Left Ctrl\n";
        return "wait-text Steer: hold Left or Right\n" + atEachPrompt +
               "hold Right 15\n"
               "hold Left 15\n"
               "wait-text Climb and dive within 300\n" + atEachPrompt +
               "hold Up 15\n"
               "hold Down 15\n"
               "wait-text Jump to the side within 300\n" + atEachPrompt +
               "key Z\n"
               "wait-log Player: landed within 300\n"
               "wait-text Jump: X within 300\n" + atEachPrompt +
               "key X\n"
               "wait-log Player: landed within 300\n"
               "key C\n"
               "wait-log Player: landed within 300\n"
               "wait-text Fire: Left Ctrl within 300\n" + atEachPrompt +
               "key Left Ctrl\n"
               "wait-text Hold fire until within 300\n" + atEachPrompt + heating +
               "wait-text Second gun within 900\n" + atEachPrompt +
               "key Left Shift\n"
               "wait-text Shoot an enemy down within 300\n" + atTheEnemy +
               "key-down Left Ctrl\n"
               "hold Left 30\nhold Right 60\nhold Left 30\n"
               "hold Left 30\nhold Right 60\nhold Left 30\n"
               "hold Left 30\nhold Right 60\nhold Left 30\n"
               "key-up Left Ctrl\n"
               "wait-text Use your item within 3000\n" + afterTheKill +
               "key 1\n";
    }

    // The beginnings of the run's step prompts (the tutorial's panels) that name controls, and the
    // words that name a control a scheme lacks: the keyboard scheme reads no mouse and shows no
    // stick or HUD button, the mouse scheme steers and fires by the mouse alone, a touch screen has
    // no keys and no mouse.
    const char* const kControlPrompts[] = {"Steer:", "Climb and dive:", "Jump to the side:", "Jump:", "Fire:", "Second gun:", "Use your item:"};
    struct SchemeWords
    {
        const char* scheme;
        std::vector<std::string> foreign;
    };
    const SchemeWords kKeyboardWords = {"keyboard", {"mouse", "stick", "swipe", "tap", "tilt", "button", "Gun or Special"}};
    const SchemeWords kMouseWords = {"mouse", {"Left or Right", "Up or Down", "Ctrl", "Shift", "stick", "swipe", "tap", "tilt", "Fire button", "Gun or Special"}};
    const SchemeWords kTouchWords = {"touch", {"mouse", "Left or Right", "Up or Down", "Ctrl", "Shift", "Alt", "Z or C", ": X", ": 1"}};

    // The prompt of a listing that names controls (null when it shows none), checked for the words of
    // the other schemes.
    const ScriptedText* ExpectPromptOfTheScheme(const std::vector<ScriptedText>& listing, const SchemeWords& words)
    {
        for (const ScriptedText& text : listing)
            for (const char* prompt : kControlPrompts)
                if (text.words.rfind(prompt, 0) == 0)
                {
                    for (const std::string& foreign : words.foreign)
                        EXPECT_EQ(std::string::npos, text.words.find(foreign))
                            << "the " << words.scheme << " scheme's prompt \"" << text.words << "\" names " << foreign;
                    EXPECT_FALSE(text.cut) << text.words;
                    return &text;
                }
        return nullptr;
    }

    // The heating step: the gauge its prompt names, the HUD's heat bar, stands on the screen clear of
    // its prompt and of every other text of the HUD (the buttons' captions, the items' slots and the
    // figures among them) and of the item slots and the action buttons; and it fills as the fire is
    // held: empty in the frame before the fire key goes down, a good part full kHeldGaugeFrames
    // frames into the held fire (the automatic gun that heats stands on the second mount: a gauge of
    // the first gun alone stays empty). The bar's heat colour in the frames lies within its place.
    void ExpectTheHeatingStepsGaugeSeenAndFilling(const std::vector<ScriptedText>& listing, const GaugeFrames& gauge)
    {
        namespace cb = contentbuilder;
        ScriptedText bar;
        bar.x = (cb::kHudHeatBarX - cb::kHudHeatBarWidth * 0.5f) / 750.0f;
        bar.width = cb::kHudHeatBarWidth / 750.0f;
        bar.y = (cb::kHudHeatBarY - cb::kHudHeatBarHeight * 0.5f) / 1334.0f;
        bar.height = cb::kHudHeatBarHeight / 1334.0f;
        EXPECT_GE(bar.x, 0.0f);
        EXPECT_LE(bar.x + bar.width, 1.0f);
        EXPECT_GE(bar.y, 0.0f);
        EXPECT_LE(bar.y + bar.height, 1.0f);
        const ScriptedText* prompt = FindScriptedText(listing, "Hold fire until the Heat gauge is full");
        ASSERT_NE(nullptr, prompt) << "the heating step's prompt does not show";
        EXPECT_FALSE(prompt->cut) << prompt->words;
        for (const ScriptedText& text : listing)
            EXPECT_FALSE(Overlap(bar, text)) << "\"" << text.words << "\" stands over the heat bar";
        // The item slots and the action buttons (centres and sizes from the bottom left).
        std::vector<ScriptedText> buttons;
        auto addButton = [&buttons](float x, float y, float width, float height) {
            ScriptedText button;
            button.x = (x - width * 0.5f) / 750.0f;
            button.width = width / 750.0f;
            button.y = 1.0f - (y + height * 0.5f) / 1334.0f;
            button.height = height / 1334.0f;
            buttons.push_back(button);
        };
        for (float x : cb::kHudItemFrameX)
            addButton(x, cb::kHudItemFrameY, cb::kHudItemFrameSize, cb::kHudItemFrameSize);
        for (int i = 0; i < 3; ++i)
            addButton(cb::kHudActionX[i], cb::kHudActionY[i], cb::kHudActionSize[i], cb::kHudActionSize[i]);
        for (const ScriptedText& button : buttons)
            EXPECT_FALSE(Overlap(bar, button)) << "a HUD button at (" << button.x << ", " << button.y << ") stands over the heat bar";

        // The bar's fill: how far from its left end its colour reaches, in each frame (the top fifth
        // of the screen searched, rows from the bottom).
        auto fill = [&bar](const std::string& file, const char* which) {
            const SavedFrame frame = ReadSavedFrame(file);
            EXPECT_TRUE(frame.read) << which;
            if (!frame.read)
                return -1.0f;
            const ColourTexels heat =
                FindColourTexels(frame, 0, int(0.8f * float(frame.height)), frame.width, frame.height, {cb::kHudHeatBarColour});
            if (heat.count == 0)
                return 0.0f;
            const float texelX = 1.0f / float(frame.width), texelY = 1.0f / float(frame.height);
            EXPECT_GE(float(heat.left) * texelX, bar.x - texelX) << which;
            EXPECT_LE(float(heat.right + 1) * texelX, bar.x + bar.width + texelX) << which;
            EXPECT_GE(1.0f - float(heat.top + 1) * texelY, bar.y - texelY) << which;
            EXPECT_LE(1.0f - float(heat.bottom) * texelY, bar.y + bar.height + texelY) << which;
            return (float(heat.right + 1) * texelX - bar.x) / bar.width;
        };
        const float before = fill(gauge.beforeFire, "before the fire");
        const float held = fill(gauge.fireHeld, "fire held");
        EXPECT_LT(before, 0.05f) << "the gauge is not empty before the fire";
        // Two of the four seconds that fill it, less the bar's smoothing: near 0.4.
        EXPECT_GT(held, 0.25f) << "the gauge does not fill while the fire is held";
        EXPECT_LT(held, 0.55f);
    }

    // The lobby's play button pressed after the tutorial's skip: the first level's run begins.
    const char* const kSkipToRun =
        "click-text Skip\n"
        "wait-text PLAY within 900\n"
        "click 0.5 0.7\n"
        "wait-log TimedRunDirector: BeginRun within 1500\n"
        "wait-frames 10\n";
}

TEST(GameScreensReadProcessTest, TheHudNamesItsItemSlotsLivesAndSpecialShotsAndTheTutorialsHintStandsBelowItsFigures)
{
    const std::filesystem::path folder = FreshTestFolder("screens-read-hud");
    const PlayerRun run = RunGame("wait-text Item 1 within 600\nwait-text Steer: within 600\nwait-text Lives within 600\nwait-text x 1 within 300\ntexts\nquit\n", folder, "keyboard", 1200);
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(run.output);
    ASSERT_EQ(1u, listings.size()) << run.output;
    const std::vector<ScriptedText>& texts = listings[0];

    // The three slots along the bottom, left to right, each with its number.
    float lastX = 0;
    for (const char* caption : {"Item 1", "Item 2", "Item 3"})
    {
        const ScriptedText* slot = FindScriptedText(texts, caption);
        ASSERT_NE(nullptr, slot) << caption << "\n" << run.output;
        EXPECT_GT(slot->CentreY(), 0.8f) << caption;
        EXPECT_GT(slot->CentreX(), lastX) << caption;
        lastX = slot->CentreX();
    }
    // The lives: the word, then its figure on its row.
    const ScriptedText* lives = FindScriptedText(texts, "Lives");
    const ScriptedText* livesLeft = FindScriptedText(texts, "x 1");
    ASSERT_NE(nullptr, lives) << run.output;
    ASSERT_NE(nullptr, livesLeft) << run.output;
    EXPECT_LT(lives->CentreX(), livesLeft->CentreX());
    EXPECT_NEAR(lives->CentreY(), livesLeft->CentreY(), 0.01f);
    // The special gun's shots under their word.
    const ScriptedText* special = FindScriptedText(texts, "Special");
    ASSERT_NE(nullptr, special) << run.output;
    bool figureBelow = false;
    for (const ScriptedText& text : texts)
        figureBelow = figureBelow || (text.words == "0" && std::abs(text.CentreX() - special->CentreX()) < 0.02f && text.CentreY() > special->CentreY());
    EXPECT_TRUE(figureBelow) << run.output;

    // The hint below every figure of the top (score, coins, lives), clear of all of them.
    const ScriptedText* hint = FindScriptedText(texts, "Steer: hold Left or Right");
    ASSERT_NE(nullptr, hint) << run.output;
    for (const char* figure : {"Score", "Coins", "Lives", "x 1", "Tutorial"})
    {
        const ScriptedText* top = FindScriptedText(texts, figure);
        ASSERT_NE(nullptr, top) << figure << "\n" << run.output;
        EXPECT_GT(hint->y, top->y + top->height) << figure;
    }
    // Its words name the keyboard scheme's keys only.
    EXPECT_EQ(hint, ExpectPromptOfTheScheme(texts, kKeyboardWords));
    // The bars' names, clear of the lives, the score, the coins and the hint.
    ExpectTheBarsNamed(texts, nullptr, "the tutorial's HUD", false);
    std::filesystem::remove_all(folder);
}

// The tutorial's first prompt under the keyboard, the mouse and the touch schemes names that
// scheme's controls only (the keyboard's run reads every prompt in the tests above). Under the
// keyboard and the mouse schemes the first level's HUD (its special gun's button and count among
// its texts) stands clear of the runner's body: the runner steered a little and let go, the game
// logs where its camera shows the body, and the frame of that moment shows its suit's red around
// that point; no HUD text stands over that box or within a fiftieth of the screen of it.
TEST(GameScreensReadProcessTest, EachSchemesPromptNamesItsOwnControlsAndNoHudTextStandsOverTheRunner)
{
    const struct
    {
        const SchemeWords& words;
        const char* expected;  // the first prompt's words
        const char* steer;     // a little steering and its let-go, in the run; none: the prompt only
    } schemes[] = {{kKeyboardWords, "Steer: hold Left or Right", "hold Right 3\n"},
                   {kMouseWords, "Steer: move the mouse left or right", "mouse-move 0.52 0.7\nwait-frames 3\nmouse-move 0.5 0.7\n"},
                   {kTouchWords, "Steer: drag the stick left or right", nullptr}};
    for (const auto& scheme : schemes)
    {
        SCOPED_TRACE(scheme.words.scheme);
        const std::filesystem::path folder = FreshTestFolder(std::string("screens-read-scheme-") + scheme.words.scheme);
        const std::string frame = (folder / "run.png").string();
        std::string script = "wait-text Steer: within 600\nwait-text Lives within 600\nwait-frames 10\ntexts\n";
        if (scheme.steer != nullptr)
            script += std::string(kSkipToRun) + scheme.steer + "wait-log Player: steering let go within 120\ntexts\nsave-frame " + frame + "\n";
        const PlayerRun run = RunGame(script + "quit\n", folder, scheme.words.scheme, 3000, true, scheme.steer == nullptr);
        ASSERT_EQ(0, run.exitCode) << run.output;
        const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(run.output);
        ASSERT_EQ(scheme.steer != nullptr ? 2u : 1u, listings.size()) << run.output;
        const ScriptedText* prompt = ExpectPromptOfTheScheme(listings[0], scheme.words);
        ASSERT_NE(nullptr, prompt) << run.output;
        EXPECT_EQ(scheme.expected, prompt->words);
        if (scheme.steer == nullptr)
        {
            std::filesystem::remove_all(folder);
            continue;
        }

        // The body's point on the screen (fractions from the bottom left), then the box of the suit's
        // red texels within a sixth of the screen of it (the frame's rows from the bottom), as
        // fractions of the screen from the top left.
        std::smatch at;
        ASSERT_TRUE(std::regex_search(run.output, at, std::regex(R"(Player: steering let go at x -?[0-9.]+, the body on the screen at \(([0-9.]+), ([0-9.]+)\))")))
            << run.output;
        const float pointX = std::stof(at[1]), pointY = std::stof(at[2]);
        SavedFrame picture;
        ASSERT_TRUE(ReadSavedPNG(frame, picture.width, picture.height, picture.pixels)) << run.output;
        int left = picture.width, right = -1, bottom = picture.height, top = -1;
        size_t suit = 0;
        for (int row = std::max(0, int((pointY - 0.17f) * float(picture.height))); row < std::min(picture.height, int((pointY + 0.17f) * float(picture.height))); ++row)
            for (int column = std::max(0, int((pointX - 0.17f) * float(picture.width))); column < std::min(picture.width, int((pointX + 0.17f) * float(picture.width)));
                 ++column)
            {
                // The suit's red, lit or in shade: red well above green and blue.
                const ColorRGBA32& p = picture.pixels[size_t(row) * size_t(picture.width) + size_t(column)];
                if (p.r < 80 || 5 * p.r < 8 * p.g || 5 * p.r < 8 * p.b)
                    continue;
                ++suit;
                left = std::min(left, column);
                right = std::max(right, column);
                bottom = std::min(bottom, row);
                top = std::max(top, row);
            }
        ASSERT_GE(suit, 200u) << "the frame shows no runner's suit around (" << pointX << ", " << pointY << ")";
        constexpr float kClear = 0.02f;
        ScriptedText body;
        body.x = float(left) / float(picture.width) - kClear;
        body.width = float(right + 1 - left) / float(picture.width) + 2 * kClear;
        body.y = 1.0f - float(top + 1) / float(picture.height) - kClear;
        body.height = float(top + 1 - bottom) / float(picture.height) + 2 * kClear;
        const std::vector<ScriptedText>& hud = listings[1];
        EXPECT_EQ(2u, TextsHolding(hud, "Special").size()) << "the HUD shows no special button and count";
        for (const ScriptedText& text : hud)
            EXPECT_FALSE(Overlap(text, body)) << "\"" << text.words << "\" at (" << text.x << ", " << text.y << ", " << text.width << ", " << text.height
                                              << ") stands over the runner, (" << body.x << ", " << body.y << ", " << body.width << ", " << body.height << ") with its margin";
        std::filesystem::remove_all(folder);
    }
}

// A fresh save's tutorial played by the keyboard and clicks on its markers' buttons: through the
// run's steps (the heating step's gauge seen and filling) into the lobby, the shop (a character, an upgrade whose details show in words beside the
// tutorial's balance), the lobby again without that balance, and at "You are ready" the run's setup
// with its items and buttons; one skip button all the way.
TEST(GameScreensReadProcessTest, TheTutorialsLobbyStepsPlayedByHandEndOnTheRunsSetupWithItsButtonsAndOneSkip)
{
    const std::filesystem::path folder = FreshTestFolder("screens-read-tutorial");
    const std::string ready = (folder / "ready.png").string();
    const GaugeFrames gauge = {(folder / "gauge-before.png").string(), (folder / "gauge-held.png").string()};
    // The markers' buttons: the lobby's over the level's picture, the shop's in the middle of the
    // screen, 0.475 from the top.
    using contentbuilder::kTutorialLobbyMarker;
    const std::string lobbyButton =
        "click 0.5 " + std::to_string(1.0f - (kTutorialLobbyMarker.y - kTutorialLobbyMarker.height * 0.5f + contentbuilder::kTutorialMarkerButtonY) / 1334.0f) +
        "\n";
    const std::string script = TutorialRunSteps("texts\n", "texts\n", "texts\n", gauge) +
                               "wait-text Open the shop within 900\n"
                               "texts\n" + lobbyButton +
                               "wait-text Buy your first character\n"
                               "wait-frames 5\n"
                               "texts\n"
                               "click 0.5 0.4753\n"
                               "wait-text Now buy an upgrade\n"
                               "click 0.5 0.4753\n"
                               "wait-text Close the upgrade's details\n"
                               "texts\n"
                               "click 0.5 0.4753\n"
                               "wait-text Back in the lobby\n"
                               "wait-gone Pistol\n"
                               "texts\n" + lobbyButton +
                               "wait-text You are ready\n"
                               "wait-frames 15\n"
                               "texts\n"
                               "save-frame " + ready + "\n"
                               "quit\n";
    const PlayerRun run = RunGame(script, folder, "keyboard", 9000);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
    std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(run.output);
    ASSERT_EQ(14u, listings.size()) << run.output;
    // Each run step's prompt, in the keyboard scheme, names its keys only: its HUD has no fire button
    // or stick, and the scheme reads no mouse. (The seven prompts up to the second gun's, then the
    // item's after the enemy's.)
    std::vector<std::string> prompts;
    for (size_t i : {0, 1, 2, 3, 4, 6, 8})
    {
        const ScriptedText* prompt = ExpectPromptOfTheScheme(listings[i], kKeyboardWords);
        ASSERT_NE(nullptr, prompt) << "listing " << i << "\n" << run.output;
        prompts.push_back(prompt->words);
    }
    EXPECT_EQ("Fire: Left Ctrl", prompts[4]);
    ExpectTheHeatingStepsGaugeSeenAndFilling(listings[5], gauge);
    listings.erase(listings.begin() + 8);
    listings.erase(listings.begin(), listings.begin() + 7);
    // The enemy step's words below the runner, clear of the track ahead, where the runner's shots
    // fly to the enemy: wholly in the screen's bottom quarter, right of the action buttons.
    const ScriptedText* enemyStep = FindScriptedText(listings[0], "Shoot an enemy down");
    ASSERT_NE(nullptr, enemyStep) << run.output;
    EXPECT_GT(enemyStep->y, 0.75f) << "the enemy step's words stand over the track ahead";
    EXPECT_FALSE(enemyStep->cut);
    for (const ScriptedText& text : listings[0])
        if (&text != enemyStep)
            EXPECT_FALSE(Overlap(*enemyStep, text)) << text.words;
    // The lobby: the marker's words and its button's caption over none of the lobby's words (the
    // level's goal line under the picture among them).
    const std::vector<ScriptedText>& firstLobby = listings[1];
    const ScriptedText* openShop = FindScriptedText(firstLobby, "Open the shop");
    ASSERT_NE(nullptr, openShop) << run.output;
    for (const ScriptedText& marker : firstLobby)
    {
        const bool ofTheMarker = &marker == openShop || (marker.words == "Shop" && marker.y > openShop->y);
        if (!ofTheMarker)
            continue;
        for (const ScriptedText& text : firstLobby)
            if (&text != openShop && !(text.words == "Shop" && text.y > openShop->y))
                EXPECT_FALSE(Overlap(marker, text)) << marker.words << " over the lobby's " << text.words;
    }
    listings.erase(listings.begin());
    // Every page: one skip button, clear of every other text.
    for (const std::vector<ScriptedText>& listing : listings)
    {
        const std::vector<const ScriptedText*> skips = TextsHolding(listing, "Skip");
        ASSERT_EQ(1u, skips.size()) << run.output;
        for (const ScriptedText& text : listing)
            if (&text != skips[0])
                EXPECT_FALSE(Overlap(*skips[0], text)) << text.words;
    }

    // The shop's first step: its marker (the panel its words and button stand on) lies over none of
    // the shop's words, the upgrade list's last description among them; only the character arrows
    // at its sides stand over it.
    {
        using contentbuilder::kTutorialShopMarker;
        ScriptedText shopMarker;
        shopMarker.x = (kTutorialShopMarker.x - kTutorialShopMarker.width * 0.5f) / 750.0f;
        shopMarker.width = kTutorialShopMarker.width / 750.0f;
        shopMarker.y = 1.0f - (kTutorialShopMarker.y + kTutorialShopMarker.height * 0.5f) / 1334.0f;
        shopMarker.height = kTutorialShopMarker.height / 1334.0f;
        const std::vector<ScriptedText>& buyFirst = listings[1];
        ASSERT_NE(nullptr, FindScriptedText(buyFirst, "A shotgun, +1 minimum speed")) << run.output;
        for (const ScriptedText& text : buyFirst)
        {
            const bool ofTheMarker = text.words == "Buy your first character" ||
                                     (text.words == "Buy" && text.y > shopMarker.y && text.y + text.height < shopMarker.y + shopMarker.height);
            if (!ofTheMarker && text.words != "<" && text.words != ">")
                EXPECT_FALSE(Overlap(shopMarker, text)) << "the shop step's marker over " << text.words;
        }
    }
    // The shop: the upgrade's three details in words, clear of the step's panel and marker.
    const std::vector<ScriptedText>& shop = listings[2];
    const ScriptedText* panel = FindScriptedText(shop, "Read the upgrade's details");
    const ScriptedText* marker = FindScriptedText(shop, "Close the upgrade's details");
    ASSERT_NE(nullptr, panel) << run.output;
    ASSERT_NE(nullptr, marker) << run.output;
    for (const char* detail : {"Your new upgrade:", "Pistol: a pistol, +1 minimum speed", "Bought for 250 coins"})
    {
        const ScriptedText* shown = FindScriptedText(shop, detail);
        ASSERT_NE(nullptr, shown) << detail << "\n" << run.output;
        EXPECT_FALSE(Overlap(*shown, *panel)) << detail;
        EXPECT_FALSE(Overlap(*shown, *marker)) << detail;
    }
    // The step's panel over none of the shop's words: not over the stats' figures and names; and
    // every word of the shop whole, its upgrade list's with the first upgrade bought among them.
    for (const ScriptedText& text : shop)
    {
        if (&text != panel)
            EXPECT_FALSE(Overlap(*panel, text)) << "the upgrade step's panel over " << text.words;
        EXPECT_FALSE(text.cut) << "\"" << text.words << "\" is cut in the tutorial's shop";
    }
    EXPECT_FALSE(TextsHolding(shop, "Coins: ").empty()) << run.output;

    // The lobby again: its own balance only, the tutorial's gone with the shop.
    const std::vector<ScriptedText>& lobby = listings[3];
    EXPECT_NE(nullptr, FindScriptedText(lobby, "PLAY")) << run.output;
    EXPECT_TRUE(TextsHolding(lobby, "Coins: ").empty()) << run.output;

    // "You are ready": the run's setup, whole: its items by name, its buttons, the marker clear of
    // the items.
    const std::vector<ScriptedText>& setup = listings[4];
    const ScriptedText* readyWords = FindScriptedText(setup, "You are ready");
    ASSERT_NE(nullptr, readyWords) << run.output;
    for (const char* item : {"Magnet", "Shield", "Boost"})
    {
        const ScriptedText* name = FindScriptedText(setup, item);
        ASSERT_NE(nullptr, name) << item << "\n" << run.output;
        EXPECT_FALSE(Overlap(*name, *readyWords)) << item;
    }
    size_t plays = 0;
    for (const ScriptedText& text : setup)
        plays += text.words == "Play" ? 1 : 0;
    EXPECT_EQ(2u, plays) << run.output;  // the setup's own and the marker's, which ends the tutorial
    EXPECT_NE(nullptr, FindScriptedText(setup, "Back")) << run.output;
    SavedFrame picture;
    EXPECT_TRUE(ReadSavedPNG(ready, picture.width, picture.height, picture.pixels)) << run.output;
    std::filesystem::remove_all(folder);
}

// The mouse scheme in the first level: the pointer moved a tenth of the width to the right steers the
// runner far to the right, held a second; moved back, the steering lets go and the game logs the
// runner's x (with the engine's own mouse axis the same move would steer less than half as far).
static void ExpectTheMouseSteersTheRunnerFar(const char* tag, const std::string& out, const std::string& back)
{
    const std::filesystem::path folder = FreshTestFolder(tag);
    const PlayerRun run = RunGame(std::string(kSkipToRun) + out + "wait-frames 30\n" + back + "wait-frames 10\nquit\n", folder, "mouse", 3000, true);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Controls: mouse controls")) << run.output;
    std::smatch letGo;
    ASSERT_TRUE(std::regex_search(run.output, letGo, std::regex("Player: steering let go at x (-?[0-9.]+)"))) << run.output;
    EXPECT_GT(std::stof(letGo[1].str()), 0.9f) << run.output;
    std::filesystem::remove_all(folder);
}

// Dragged with the button held, each move in a single frame, so that the way back undoes the way out
// exactly and the steering returns to nothing.
TEST(GameScreensReadProcessTest, AMouseMoveOfATenthOfTheScreenSteersTheRunnerFar)
{
    ExpectTheMouseSteersTheRunnerFar("screens-read-mouse", "drag 0.5 0.7 0.6 0.7 1\n", "drag 0.6 0.7 0.5 0.7 1\n");
}

// By the mouse's moves alone, no button held: the pointer, left on the play button by its click, moved
// right and back. Without a button nothing is pressed or touched, so the runner neither fires nor
// meets a touch control.
TEST(GameScreensReadProcessTest, TheMouseSchemeSteersByAFreeMouseMove)
{
    ExpectTheMouseSteersTheRunnerFar("screens-read-mouse-free", "mouse-move 0.6 0.7\n", "mouse-move 0.5 0.7\n");
}

// The touch scheme in the first level: a finger down, moved a fifth of the width to the right and
// lifted, one frame each (a tenth of a second), where no control is, flips the runner to the right.
TEST(GameScreensReadProcessTest, ASwipeOfATenthOfASecondOnTheTouchScreenFlipsTheRunner)
{
    const std::filesystem::path folder = FreshTestFolder("screens-read-swipe");
    const PlayerRun run = RunGame(std::string(kSkipToRun) +
                                      "touch-down 0.3 0.45\n"
                                      "touch-move 0.5 0.45\n"
                                      "touch-up\n"
                                      "wait-log Player: swipe right within 30\n"
                                      "quit\n",
                                  folder, "touch", 3000);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Controls: stick controls")) << run.output;
    const size_t down = run.output.find("Input script: step 6: touch-down");
    ASSERT_NE(std::string::npos, down) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Controls: swipe starts at", down)) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Player: swipe right", down)) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Player: swipe left", down)) << run.output;
    std::filesystem::remove_all(folder);
}

// scripts/pictures.sh on the built player and bundle: the first start's frame 300 (the tutorial's
// run) and the lobby after the skip, both at the screen's size, into the folder given.
TEST(GameScreensReadProcessTest, ThePicturesScriptWritesTheFirstStartsFrameAndTheLobbyFromTheBuild)
{
    const std::filesystem::path folder = FreshTestFolder("screens-read-pictures");
    const PlayerRun run = RunShellCommand("bash '" VELTO_SOURCE_DIR "/scripts/pictures.sh' --player '" VELTO_PLAYER_EXECUTABLE "' --bundle '" VELTO_GAME_BUNDLE
                                          "' '" + (folder / "pictures").string() + "'");
    ASSERT_EQ(0, run.exitCode) << run.output;
    for (const char* name : {"game.png", "lobby.png"})
    {
        SavedFrame picture;
        ASSERT_TRUE(ReadSavedPNG((folder / "pictures" / name).string(), picture.width, picture.height, picture.pixels)) << name << "\n" << run.output;
        EXPECT_EQ(750, picture.width) << name;
        EXPECT_EQ(1334, picture.height) << name;
        EXPECT_NE(std::string::npos, run.output.find(std::string("wrote ") + (folder / "pictures" / name).string())) << run.output;
    }
    // A wrong command line writes nothing.
    const PlayerRun wrong = RunShellCommand("bash '" VELTO_SOURCE_DIR "/scripts/pictures.sh' --player '" VELTO_PLAYER_EXECUTABLE "' '" + (folder / "other").string() + "'");
    EXPECT_EQ(2, wrong.exitCode) << wrong.output;
    EXPECT_FALSE(std::filesystem::exists(folder / "other"));
    std::filesystem::remove_all(folder);
}

// The first level played to its end by careful hands after the tutorial's skip, then back in the lobby and into the
// shop: the level's end reads its clock as seconds with one decimal; the lobby after the run shows
// nothing of the run or of its end, says in words which goals the level's medals stand for, and no
// two of its texts overlap, before the run as after it; in the shop the lobby's stage figure has
// left with the lobby (the menu scene the run loaded again keeps it with the lobby), and it comes
// back with the lobby. The run's setup and the daily rewards name their figures. One saved frame
// per screen.
TEST(GameScreensReadProcessTest, AfterALevelsEndTheLobbyShowsNothingOfTheRunAndItsFigureStaysWithIt)
{
    const std::filesystem::path folder = FreshTestFolder("screens-read-after-run");
    std::string script = "wait-text Skip\nclick-text Skip\nwait-text PLAY within 900\nwait-frames 30\ntexts\n";
    const char* const screens[] = {"lobby", "level-end", "lobby-after", "shop", "lobby-again", "setup", "daily"};
    const auto frame = [&folder](const char* name) { return "save-frame " + (folder / (std::string(name) + ".png")).string() + "\n"; };
    script += frame(screens[0]) +
              "click-text PLAY\nwait-log TimedRunDirector: BeginRun within 1500\n" + CarefulRunToTheLevelsEnd() +
              "wait-text Level complete within 2400\nwait-frames 30\ntexts\n" +
              frame(screens[1]) + "click-text Menu\nwait-text PLAY within 900\nwait-frames 30\ntexts\n" + frame(screens[2]) +
              "click-text Shop\nwait-log Screens: opened Shop within 300\nwait-frames 30\n" + frame(screens[3]) +
              "key Escape\nwait-text PLAY within 300\nwait-frames 30\n" + frame(screens[4]) +
              "click-text Run setup\nwait-text Items for the run within 300\nwait-frames 10\ntexts\n" + frame(screens[5]) +
              "click-text Back\nwait-text PLAY within 300\nwait-frames 30\nclick-text Daily\nwait-text Day 7 within 300\nwait-frames 10\ntexts\n" + frame(screens[6]) +
              "quit\n";
    const PlayerRun run = RunGame(script, folder, "keyboard", 10000);
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::string& out = run.output;
    EXPECT_EQ(std::string::npos, out.find("Exception")) << out;
    const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(out);
    ASSERT_EQ(5u, listings.size()) << out;

    // The level's end: the clock as a person reads it, not the float's every digit.
    const ScriptedText* clock = FindScriptedText(listings[1], "Time ");
    ASSERT_NE(nullptr, clock) << out;
    EXPECT_TRUE(std::regex_match(clock->words, std::regex("Time [0-9]+\\.[0-9]"))) << clock->words;

    // The lobby after the run: none of the run's or its end's words, the medals of the goals met
    // named, the play button there.
    const std::vector<ScriptedText>& after = listings[2];
    EXPECT_NE(nullptr, FindScriptedText(after, "PLAY")) << out;
    for (const char* run : {"Time ", "Level complete", "Again", "Menu", "Score", "Item 1"})
        EXPECT_TRUE(TextsHolding(after, run).empty()) << run;
    const std::vector<const ScriptedText*> medals = TextsHolding(after, " met");
    EXPECT_FALSE(medals.empty()) << out;
    for (const ScriptedText* medal : medals)
        EXPECT_TRUE(std::regex_match(medal->words, std::regex("Goal [1-3] met"))) << medal->words;
    // No text of the lobby stands over another's, before the run or after it.
    for (const std::vector<ScriptedText>* lobby : {&listings[0], &after})
        for (size_t i = 0; i < lobby->size(); ++i)
            for (size_t j = i + 1; j < lobby->size(); ++j)
                EXPECT_FALSE(Overlap((*lobby)[i], (*lobby)[j])) << (*lobby)[i].words << " and " << (*lobby)[j].words;

    // The stage figure hides when the shop opens and shows again with the lobby.
    const size_t shop = out.find("click-text Shop");
    ASSERT_NE(std::string::npos, shop) << out;
    const size_t hidden = out.find("CharacterStage: hidden, the lobby is closed", shop);
    EXPECT_NE(std::string::npos, hidden) << out;
    EXPECT_NE(std::string::npos, out.find("CharacterStage: showing", hidden == std::string::npos ? shop : hidden)) << out;

    // The run's setup names its row of equipped places, and a place not open yet says so.
    const ScriptedText* equipped = FindScriptedText(listings[3], "Items for the run");
    ASSERT_NE(nullptr, equipped) << out;
    const std::vector<const ScriptedText*> locked = TextsHolding(listings[3], "Locked");
    EXPECT_FALSE(locked.empty()) << out;
    for (const ScriptedText* place : locked)
        EXPECT_GT(place->y, equipped->y + equipped->height) << "under the row's words";
    // The daily rewards: each slot its day, and what its looks mean in words (today's to claim).
    for (int day = 1; day <= 7; ++day)
        EXPECT_NE(nullptr, FindScriptedText(listings[4], "Day " + std::to_string(day))) << day;
    bool claim = false;
    for (const ScriptedText& text : listings[4])
        claim = claim || text.words == "Claim";
    EXPECT_TRUE(claim) << out;
    EXPECT_FALSE(TextsHolding(listings[4], "Later").empty()) << out;
    for (const char* name : screens)
        EXPECT_TRUE(std::filesystem::exists(folder / (std::string(name) + ".png"))) << name;
    std::filesystem::remove_all(folder);
}

// A fresh save's tutorial run played by the keys its prompts name: the road brings nothing but the
// tutorial's own enemy and pick-ups, so no card opens over its steps and nothing hurts the runner.
// The enemy's prompt says, whole, that its practice kill scores nothing, and once it is shot down
// the score still reads 0 (the tutorial's enemy pays no score, coins or statistics).
// Then, skipped from the lobby, the first level's run: a second in, its HUD names the health and the
// charge bars beside them, readably. Its first enemy card: its species' title in words inside the
// card and clear of every other text, its picture the species' own (its colour, not the card's plain
// bar colour), and no text of the card or of the HUD under it cut by the card's edge (the clock
// above it, the special shots' word at its side).
TEST(GameScreensReadProcessTest, TheTutorialsRunStaysFreeOfCardsAndShotsAndTheFirstLevelsCardShowsItsSpecies)
{
    const std::filesystem::path folder = FreshTestFolder("screens-read-cards");
    const std::string cardFrame = (folder / "card.png").string();
    const std::string hudFrame = (folder / "hud.png").string();
    const std::string script = TutorialRunSteps("", "wait-frames 5\ntexts\n", "wait-frames 5\ntexts\n") +
                               "wait-text Open the shop within 900\n"
                               "click-text Skip\n"
                               // The tutorial's lobby gives way to the menu's own.
                               "wait-log TutorialDirector: loading the menu within 300\n"
                               "wait-frames 60\n"
                               "wait-text PLAY within 900\n"
                               "click 0.5 0.7\n"
                               "wait-log TimedRunDirector: BeginRun within 1500\n"
                               "wait-frames 30\n"
                               "texts\n"
                               "save-frame " + hudFrame + "\n"
                               "wait-log Enemy card: within 3000\n"
                               // Past the card's fade in.
                               "wait-frames 10\n"
                               "texts\n"
                               "save-frame " + cardFrame + "\n"
                               "quit\n";
    const PlayerRun run = RunGame(script, folder, "keyboard", 12000);
    ASSERT_EQ(0, run.exitCode) << run.output;
    const size_t skip = run.output.find("click-text Skip");
    ASSERT_NE(std::string::npos, skip) << run.output;
    const std::string tutorial = run.output.substr(0, skip);
    for (const char* unwanted : {"Player: hurt", "Enemy card: ", "Pickup: card shown for ", "Enemy: killed "})
        EXPECT_EQ(std::string::npos, tutorial.find(unwanted)) << unwanted << "\n" << tutorial;
    const std::vector<std::vector<ScriptedText>> listings = ScriptedTextListings(run.output);
    ASSERT_EQ(4u, listings.size()) << run.output;
    // The enemy's step: its prompt whole, saying what its kill is worth.
    const std::vector<const ScriptedText*> prompt = TextsHolding(listings[0], "Shoot an enemy down");
    ASSERT_EQ(1u, prompt.size()) << run.output;
    EXPECT_NE(std::string::npos, prompt[0]->words.find("practice kill scores nothing")) << prompt[0]->words;
    EXPECT_FALSE(prompt[0]->cut) << prompt[0]->words;
    // After the kill (the item's prompt comes only after the enemy's step is done): the score's figure
    // on its row still 0.
    const ScriptedText* scoreWord = FindScriptedText(listings[1], "Score");
    ASSERT_NE(nullptr, scoreWord) << run.output;
    const ScriptedText* score = nullptr;
    for (const ScriptedText& text : listings[1])
        if (&text != scoreWord && std::abs(text.CentreY() - scoreWord->CentreY()) < 0.01f && text.x > scoreWord->x)
            score = &text;
    ASSERT_NE(nullptr, score) << run.output;
    EXPECT_EQ("0", score->words);

    // The card's species, from its log line ("Enemy card: <key>", perhaps in the log's colour tags):
    // the seed's first run meets the Drone first.
    std::smatch shown;
    const std::string afterSkip = run.output.substr(skip);
    ASSERT_TRUE(std::regex_search(afterSkip, shown, std::regex("Enemy card: ([A-Za-z-]+)(<|\\n)"))) << afterSkip;
    const std::string species = shown[1].str();
    ASSERT_EQ("Drone", species) << "the seed's run no longer meets the Drone first: choose another seed\n" << afterSkip;
    // The first level's HUD a second into the run names its bars.
    const SavedFrame hud = ReadSavedFrame(hudFrame);
    ASSERT_TRUE(hud.read) << run.output;
    ExpectTheBarsNamed(listings[2], &hud, "the first level's HUD", true);

    const std::vector<ScriptedText>& texts = listings[3];
    SavedFrame picture;
    ASSERT_TRUE(ReadSavedPNG(cardFrame, picture.width, picture.height, picture.pixels)) << run.output;
    ASSERT_GT(picture.width, 0);
    ExpectNoTextCutByTheCard(texts, picture, listings[2]);
    const ScriptedText* title = nullptr;
    for (const ScriptedText& text : texts)
        if (text.words == species)
            title = &text;
    ASSERT_NE(nullptr, title) << species << "\n" << run.output;
    // The card spans the middle of the screen: a tenth in from either side, a fifth from the top
    // and the bottom.
    EXPECT_GT(title->x, 0.1f);
    EXPECT_LT(title->x + title->width, 0.9f);
    EXPECT_GT(title->y, 0.2f);
    EXPECT_LT(title->y + title->height, 0.8f);
    for (const ScriptedText& text : texts)
        if (&text != title)
            EXPECT_FALSE(Overlap(*title, text)) << text.words << " over " << species;

    // The picture's middle, a little right of and above its centre (the card's picture stands at
    // (375, 600) of the 750 x 1334 screen the canvas scales from), in the Drone's body colour.
    constexpr int kDroneBody[3] = {150, 60, 250};
    const float scale = float(picture.width) / 750.0f;
    const ColorRGBA32 middle = picture.pixels[size_t(picture.height - 1 - int(580 * scale)) * size_t(picture.width) + size_t(385 * scale)];
    EXPECT_NEAR(kDroneBody[0], int(middle.r), 40);
    EXPECT_NEAR(kDroneBody[1], int(middle.g), 40);
    EXPECT_NEAR(kDroneBody[2], int(middle.b), 40);
    std::filesystem::remove_all(folder);
}
