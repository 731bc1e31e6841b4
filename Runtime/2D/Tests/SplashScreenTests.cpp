// The start-up splash's state machine, geometry and colours, drawn onto a painter that records its
// clears and quads; the clock is the time each call is given.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/2D/SplashScreen.h"

namespace
{
    // Runs the splash on made-up times and checks its states and what it draws. Begin fixes the
    // start time and the setup, Update moves the state machine on, and Draw or DrawForFrame sends
    // clears and quads to a RecordingSplashPainter. The background is the first quad of a frame
    // and logos come after it. The painter keeps collecting until Forget is called, so a test that
    // checks several frames has to empty it in between. Textures are plain ID numbers here and no
    // graphics device is needed.
    struct SplashQuad
    {
        Rectf rect;
        int32_t textureID;
        ColorRGBAf color;
        Vector4f uv;
    };

    // Clears and quads go into separate lists, so a test can check the order of the quads but not
    // whether a clear came before them.
    class RecordingSplashPainter : public SplashPainter
    {
    public:
        void Clear(const ColorRGBAf& color) override { clears.push_back(color); }
        void DrawQuad(const Rectf& rect, int32_t textureID, const ColorRGBAf& color, const Vector4f& uv) override
        {
            quads.push_back({rect, textureID, color, uv});
        }
        void Forget()
        {
            clears.clear();
            quads.clear();
        }
        std::vector<ColorRGBAf> clears;
        std::vector<SplashQuad> quads;
    };

    // The two logo IDs only have to differ from each other and from 0, the ID of a quad without a
    // texture.
    constexpr int32_t kSplashTestEngineLogo = 900;
    constexpr int32_t kSplashTestLogo = 901;

    // The duration is what the entry asks for; the splash may show the logo for longer, as 1 s
    // becomes 2 s.
    SplashLogoEntry SplashTestLogo(float duration, int32_t textureID = kSplashTestLogo)
    {
        SplashLogoEntry entry;
        entry.exists = true;
        entry.image.textureID = textureID;
        entry.duration = duration;
        return entry;
    }

    // Leaves the logo style and the overlay opacity at their defaults, with which the 0.9 grey is
    // drawn at about 0.5. Tests that expect 0.5 rely on this.
    SplashSetup SplashTestSetup()
    {
        SplashSetup setup;
        setup.backgroundColor = ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f);
        setup.hasEngineLogo = true;
        setup.engineLogo.textureID = kSplashTestEngineLogo;
        setup.engineLogo.aspect = 2.0f;
        return setup;
    }
}

TEST(SplashScreenTest, EachLogoLastsAtLeastTwoSecondsThenTheSplashFadesForHalfASecond)
{
    struct Case
    {
        const char* name;
        std::vector<SplashLogoEntry> logos;
        bool showEngineLogo;
        float total;
        // When each state begins: the logos' in turn, then the fade, then done.
        std::vector<double> steps;
    };
    // In the first case 1 s is raised to 2 s and 3 s is kept, so the logos end at 5 s and the fade
    // at 5.5 s; the total leaves the fade out. With nothing to show the total still reads 2 s, but
    // the first step has no length and the fade starts at once.
    const Case cases[] = {
        {"logos of 1 s and 3 s", {SplashTestLogo(1.0f), SplashTestLogo(3.0f)}, true, 5.0f, {0.0, 2.0, 5.0, 5.5}},
        {"the engine logo alone", {}, true, 2.0f, {0.0, 2.0, 2.5}},
        {"nothing to show", {}, false, 2.0f, {0.0, 0.0, 0.5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SplashSetup setup = SplashTestSetup();
        setup.logos = c.logos;
        setup.showEngineLogo = c.showEngineLogo;
        SplashScreen splash;
        splash.SetEnabled(true);
        // Starts at 10 s and not at 0, so a time measured from the clock's zero instead of from
        // Begin would fail.
        splash.Begin(10.0, setup);
        EXPECT_FLOAT_EQ(splash.GetTotalDuration(), c.total);
        // The states in order, each entered at its step: logos (1) until the last step but two.
        for (size_t i = 0; i + 1 < c.steps.size(); ++i)
        {
            const double begins = 10.0 + c.steps[i], ends = 10.0 + c.steps[i + 1];
            // With the four steps 0, 2, 5 and 5.5, i = 0 and 1 expect logos and i = 2 expects the
            // fade.
            const int expected = i + 2 < c.steps.size() ? kSplashShowingLogos : kSplashFadingOut;
            // A step without length has no moment of its own to look at: 0.01 s before its end
            // would lie before Begin.
            if (ends > begins)
            {
                splash.Update(ends - 0.01);
                EXPECT_EQ(splash.GetState(), expected) << "before step " << i + 1;
            }
            // A step's end already belongs to the next state, so this call makes the change that
            // the next pass checks.
            splash.Update(ends);
        }
        EXPECT_TRUE(splash.IsFinished(10.0 + c.steps.back()));
    }
}

TEST(SplashScreenTest, TheEngineLogoAloneIsDrawnAtAFifthOfTheScreenHeightInTheMiddle)
{
    SplashScreen splash;
    splash.Begin(0.0, SplashTestSetup());
    EXPECT_FALSE(splash.ShowsEngineLogoBeneath());
    RecordingSplashPainter painter;
    splash.Draw(1.0, true, 1920, 1080, painter);
    ASSERT_EQ(painter.quads.size(), 2u);  // background, logo
    const SplashQuad& logo = painter.quads[1];
    EXPECT_EQ(logo.textureID, kSplashTestEngineLogo);
    // A box of 1500 x 0.21 * 1080, zoom on: 2 s left at logo zoom 0.6 -> f = 1 / 1.06; the logo (aspect 2)
    // is as high as the box.
    const float f = 1.0f / (1.0f * 0.6f * 0.05f + 1.0f);
    // At 1 s, f is 1 / 1.03. The box is 0.21 * 1080 = 226.8 high, so the logo comes out about
    // 220.2 high and 440.4 wide.
    EXPECT_NEAR(logo.rect.height, f * 0.21f * 1080, 1e-3);
    EXPECT_NEAR(logo.rect.width, 2 * logo.rect.height, 1e-3);
    EXPECT_NEAR(logo.rect.y + logo.rect.height / 2, 540, 1e-3);
    EXPECT_NEAR(logo.rect.x + logo.rect.width / 2, 960, 1e-3);
    // Style 1 tints it white; it has faded in fully after 0.8 s.
    EXPECT_FLOAT_EQ(logo.color.r, 1.0f);
    EXPECT_FLOAT_EQ(logo.color.a, 1.0f);
}

TEST(SplashScreenTest, TheLogoAreaIsTheScreensCentralSquareWidenedHalfway)
{
    // The central square is 1080 wide and the screen 1920; halfway between them is 1500, which
    // leaves (1920 - 1500) / 2 = 210 at each side.
    const Rectf area = SplashScreen::GetLogoArea(1920, 1080);
    EXPECT_FLOAT_EQ(area.x, 210);
    EXPECT_FLOAT_EQ(area.y, 0);
    EXPECT_FLOAT_EQ(area.width, 1500);
    EXPECT_FLOAT_EQ(area.height, 1080);
}

TEST(SplashScreenTest, TheBackgroundColourIsDarkenedOrLightenedByTheOverlay)
{
    struct Case
    {
        const char* name;
        ColorRGBAf color;
        int32_t style;
        float opacity;
        ColorRGBAf expected;
    };
    // The darkening share that brings the brightest channel to one half: k is about 0.444 and 0.9
    // * (1 - k) = 0.5. At half opacity only k / 2 applies, so 0.9 becomes 0.7.
    const float k = 1.0f - 0.5f / 0.9f;
    // The lightening share for a darkest channel of 0.2, which lies 0.8 below white: 0.375, and
    // 0.2 * 0.625 + 0.375 = 0.5. The other channels move by the same share, so 0.6 becomes 0.75.
    const float lighten = 1.0f - 0.5f / 0.8f;
    // A colour whose brightest channel is already under one half, such as 0.4, isn't darkened in
    // style 1.
    const Case cases[] = {
        {"style 1 darkens a light colour to about half", ColorRGBAf(0.9f, 0.9f, 0.9f, 0.3f), 1, 1.0f, ColorRGBAf(0.5f, 0.5f, 0.5f, 1)},
        {"style 1 at half opacity", ColorRGBAf(0.9f, 0.45f, 0.0f, 1), 1, 0.5f,
         ColorRGBAf(0.9f * (1 - k / 2), 0.45f * (1 - k / 2), 0.0f, 1)},
        {"style 1 keeps a dark colour", ColorRGBAf(0.4f, 0.2f, 0.1f, 1), 1, 1.0f, ColorRGBAf(0.4f, 0.2f, 0.1f, 1)},
        {"style 0 lightens a dark colour", ColorRGBAf(0.2f, 0.6f, 0.9f, 1), 0, 1.0f,
         ColorRGBAf(0.2f * (1 - lighten) + lighten, 0.6f * (1 - lighten) + lighten, 0.9f * (1 - lighten) + lighten, 1)},
        {"no overlay", ColorRGBAf(0.9f, 0.9f, 0.9f, 1), 1, 0.0f, ColorRGBAf(0.9f, 0.9f, 0.9f, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SplashSetup setup;
        setup.backgroundColor = c.color;
        setup.logoStyle = c.style;
        setup.overlayOpacity = c.opacity;
        const ColorRGBAf drawn = SplashScreen::GetBackgroundColor(setup);
        EXPECT_NEAR(drawn.r, c.expected.r, 1e-4);
        EXPECT_NEAR(drawn.g, c.expected.g, 1e-4);
        EXPECT_NEAR(drawn.b, c.expected.b, 1e-4);
        // The drawn background is opaque even where the setup's colour isn't, as in the first case
        // with alpha 0.3.
        EXPECT_EQ(drawn.a, 1.0f);
    }
    // Under a background image the quad is white.
    SplashSetup withImage;
    withImage.backgroundColor = ColorRGBAf(0.9f, 0.9f, 0.9f, 1);
    // Without the image this grey would be drawn at about 0.5, so a red of 1 shows that the colour
    // was replaced.
    withImage.landscape.textureID = 5;
    EXPECT_EQ(SplashScreen::GetBackgroundColor(withImage).r, 1.0f);
}

TEST(SplashScreenTest, TheBackgroundImageFollowsTheScreensOrientation)
{
    struct Case
    {
        const char* name;
        int32_t landscape, portrait;
        float width, height;
        int32_t expected;  // 0: none
    };
    // The landscape image also serves a portrait screen when there is no portrait image. It
    // doesn't work the other way: a portrait image alone gives no background.
    const Case cases[] = {
        {"landscape only, portrait screen", 5, 0, 750, 1334, 5},
        {"landscape only, landscape screen", 5, 0, 1334, 750, 5},
        {"both, portrait screen", 5, 6, 750, 1334, 6},
        {"both, landscape screen", 5, 6, 1334, 750, 5},
        {"portrait only is never drawn", 0, 6, 750, 1334, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SplashSetup setup;
        setup.landscape.textureID = c.landscape;
        setup.portrait.textureID = c.portrait;
        const SplashImage* image = SplashScreen::GetBackgroundImage(setup, c.width, c.height);
        // No image comes back as null, which is read as ID 0 to match the table.
        EXPECT_EQ(image != nullptr ? image->textureID : 0, c.expected);
    }
    // A 2:1 landscape image on a 1:2 portrait screen shows a quarter of its width, centred.
    SplashSetup setup;
    setup.landscape.textureID = 5;
    setup.landscape.aspect = 2.0f;
    // The result holds x, y, width and height. The screen's aspect 0.5 over the image's 2 gives
    // the width 0.25, and (1 - 0.25) / 2 = 0.375 centres it; the full height is used.
    const Vector4f uv = SplashScreen::GetBackgroundUVRect(setup, 500, 1000);
    EXPECT_FLOAT_EQ(uv.x, 0.375f);
    EXPECT_FLOAT_EQ(uv.y, 0.0f);
    EXPECT_FLOAT_EQ(uv.z, 0.25f);
    EXPECT_FLOAT_EQ(uv.w, 1.0f);
}

TEST(SplashScreenTest, TheFrameClearsUntilTheFadeWhoseBackgroundFadesAlongTheSmoothStep)
{
    SplashSetup setup = SplashTestSetup();
    setup.showEngineLogo = false;
    // A single logo of 2 s puts the start of the fade at exactly 2 s, on which the times below are
    // built.
    setup.logos = {SplashTestLogo(2.0f)};
    SplashScreen splash;
    splash.SetEnabled(true);
    RecordingSplashPainter painter;
    splash.Begin(0.0, setup);

    // Showing logos: cleared to the stored colour, the background at about half grey over it.
    splash.DrawForFrame(1.0, 750, 1334, painter);
    ASSERT_EQ(painter.clears.size(), 1u);
    EXPECT_FLOAT_EQ(painter.clears[0].r, 0.9f);
    // Logo quads may follow, so only the first quad, the background, is looked at.
    ASSERT_GE(painter.quads.size(), 1u);
    EXPECT_EQ(painter.quads[0].textureID, 0);
    EXPECT_NEAR(painter.quads[0].color.r, 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(painter.quads[0].color.a, 1.0f);
    EXPECT_FLOAT_EQ(painter.quads[0].rect.width, 750);
    EXPECT_FLOAT_EQ(painter.quads[0].rect.height, 1334);

    // The fade from 2 s: nothing cleared, the logo gone, the background's alpha 1 - s(t).
    splash.Update(2.0);
    ASSERT_TRUE(splash.IsFading());
    // t is the time since 2 s over the fade's 0.5 s, and s(t) = 3t² - 2t³. At 2.1 s t is 0.2 and s
    // is 0.104, so alpha is 0.896; at 2.4 s t is 0.8 and alpha is 0.104.
    const struct
    {
        double at;
        float alpha;
    } fades[] = {{2.0, 1.0f}, {2.1, 1.0f - (3 * 0.04f - 2 * 0.008f)}, {2.25, 0.5f}, {2.4, 1.0f - (3 * 0.64f - 2 * 0.512f)}};
    for (const auto& fade : fades)
    {
        painter.Forget();
        splash.DrawForFrame(fade.at, 750, 1334, painter);
        EXPECT_TRUE(painter.clears.empty()) << fade.at;
        ASSERT_EQ(painter.quads.size(), 1u) << fade.at;
        EXPECT_NEAR(painter.quads[0].color.a, fade.alpha, 1e-4) << fade.at;
    }
    // Done: nothing more is drawn.
    painter.Forget();
    // There is no Update for this time, so drawing the frame has to notice by itself that the fade
    // is over.
    splash.DrawForFrame(2.5, 750, 1334, painter);
    EXPECT_TRUE(splash.IsFinished(2.5));
    EXPECT_TRUE(painter.quads.empty());
    EXPECT_TRUE(painter.clears.empty());
}

TEST(SplashScreenTest, WithoutTheEngineLogoItsStepKeepsItsTimeAndDrawsNothing)
{
    SplashSetup setup = SplashTestSetup();
    // Only the image is missing; showEngineLogo keeps its default, so the step still exists.
    // Turning showEngineLogo off without other logos would skip straight to the fade.
    setup.hasEngineLogo = false;
    SplashScreen splash;
    splash.Begin(0.0, setup);
    EXPECT_DOUBLE_EQ(splash.GetStateDuration(), 2.0);
    RecordingSplashPainter painter;
    splash.Draw(1.0, true, 1920, 1080, painter);
    EXPECT_EQ(painter.quads.size(), 1u);  // the background only
    splash.Update(2.0);
    EXPECT_EQ(splash.GetState(), kSplashFadingOut);
}

TEST(SplashScreenTest, PausingHoldsTheClockAndADisabledSplashIsFinishedBeforeItStarts)
{
    SplashSetup setup = SplashTestSetup();
    SplashScreen splash;
    // A splash starts out disabled and then counts as finished, though Begin was never called.
    EXPECT_TRUE(splash.IsFinished(0.0));
    splash.SetEnabled(true);
    EXPECT_FALSE(splash.IsFinished(0.0));
    splash.Begin(0.0, setup);
    splash.Pause(true, 1.0);
    // Far past the logo's 2 s, yet the state holds because the clock stopped at 1 s.
    splash.Update(10.0);
    EXPECT_EQ(splash.GetState(), kSplashShowingLogos);
    // Resumed at 10 s after 9 s held: the 2-second logo ends at 11 s.
    splash.Pause(false, 10.0);
    splash.Update(10.9);
    EXPECT_EQ(splash.GetState(), kSplashShowingLogos);
    splash.Update(11.0);
    EXPECT_EQ(splash.GetState(), kSplashFadingOut);
    // A fade started from outside lasts a fresh half second.
    SplashScreen forced;
    forced.Begin(0.0, setup);
    // Cuts the 2 s logo short at 0.5 s, so the fade ends at 1.0 s and not at 2.5 s.
    forced.StartFadeOut(0.5);
    forced.Update(0.9);
    EXPECT_EQ(forced.GetState(), kSplashFadingOut);
    forced.Update(1.0);
    EXPECT_EQ(forced.GetState(), kSplashDone);
}

TEST(SplashScreenTest, ColoursReachTheDeviceInLinearSpaceWhenTheProjectIsLinear)
{
    // 0.5 goes through the sRGB power curve. 0.04 lies below the curve's threshold of 0.04045 and
    // is simply divided by 12.92. 1 stays 1, and alpha isn't converted.
    const ColorRGBAf linear = SplashGammaToLinear(ColorRGBAf(0.5f, 0.04f, 1.0f, 0.5f));
    EXPECT_NEAR(linear.r, 0.21404f, 1e-4);
    EXPECT_NEAR(linear.g, 0.04f / 12.92f, 1e-6);
    EXPECT_EQ(linear.b, 1.0f);
    EXPECT_EQ(linear.a, 0.5f);

    SplashSetup setup = SplashTestSetup();
    setup.linearColorSpace = true;
    SplashScreen splash;
    splash.Begin(0.0, setup);
    RecordingSplashPainter painter;
    splash.Draw(1.0, true, 750, 1334, painter);
    ASSERT_EQ(painter.clears.size(), 1u);
    // The clear colour is converted too: 0.9 becomes about 0.787.
    EXPECT_NEAR(painter.clears[0].r, SplashGammaToLinear(ColorRGBAf(0.9f, 0.9f, 0.9f, 1)).r, 1e-5);
    ASSERT_GE(painter.quads.size(), 1u);
    // The overlay darkens before the conversion: 0.9 becomes 0.5 and then 0.214. In the reverse
    // order the result would be about 0.5.
    EXPECT_NEAR(painter.quads[0].color.r, 0.21404f, 1e-3);
}
