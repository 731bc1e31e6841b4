// The launch screen without a display: the launch-image names tried for each screen, the orientation
// rules the splash settles at creation, the supported orientations the player settings give, and the
// splash and its indicator over a recording environment (the engine's screen reports, the pictures put
// on the display) as the interface is built, turned and shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "AppShell/LaunchScreen.h"
#include "PlatformDependent/rAziduZarezo/VeltoLaunchScreen.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/ImageEncoding.h"

namespace
{
    using LaunchNames = std::vector<std::string>;

    // The switches are passed as portrait, upside down, landscape right, landscape left, which is
    // also the order of their mask bits, 1 << 1 to 1 << 4. All four on make the mask 30; the two
    // landscapes alone make 8 + 16 = 24.
    LaunchOrientations Supports(bool portrait, bool upsideDown, bool right, bool left)
    {
        LaunchOrientations o;
        o.portrait = portrait;
        o.portraitUpsideDown = upsideDown;
        o.landscapeRight = right;
        o.landscapeLeft = left;
        return o;
    }
}

// A phone's list runs from the most specific name to plain "LaunchImage". The size row goes by the
// longer side, so 736 x 414 and 414 x 736 both use the 736h names. A row has its own scale: where
// the screen's scale matches, one name is tried (667h at 2 gives "@2x"); otherwise the name
// without a scale comes first and the row's own follows (736h at 2 gives the bare name, then
// "@3x"). Sizes without a row, such as 320 x 480, go straight to the general names.
TEST(LaunchImageCandidatesTest, NamesFollowTheScreenTheScaleTheFamilyAndTheOrientation)
{
    const LaunchOrientations all = Supports(true, true, true, true);
    const LaunchOrientations landscapeOnly = Supports(false, false, true, true);
    const struct
    {
        const char* name;
        double w, h, scale;
        // In these tables idiom 0 is a phone, 1 a tablet and 2 another family. Orientations 1 and
        // 2 are the portraits, 3 is landscape right and 4 landscape left.
        int idiom, orientation;
        LaunchOrientations supported;
        LaunchNames expected;
    } cases[] = {
        {"phone 375 x 667 at 2", 375, 667, 2, 0, 1, all, {"LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage@2x", "LaunchImage"}},
        {"phone 375 x 667 at 1", 375, 667, 1, 0, 1, all, {"LaunchImage-800-667h", "LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage"}},
        {"phone 736, landscape only, at 3", 414, 736, 3, 0, 3, landscapeOnly,
         {"LaunchImage-800-Landscape-736h@3x", "LaunchImage~736h", "LaunchImage@2x", "LaunchImage"}},
        {"phone 736 in landscape at 2", 736, 414, 2, 0, 1, landscapeOnly,
         {"LaunchImage-800-Landscape-736h", "LaunchImage-800-Landscape-736h@3x", "LaunchImage~736h", "LaunchImage@2x", "LaunchImage"}},
        {"phone 812 portrait at 3", 375, 812, 3, 0, 1, all, {"LaunchImage-1100-Portrait-2436h@3x", "LaunchImage@2x", "LaunchImage"}},
        {"tablet at 2 in landscape", 1024, 768, 2, 1, 3, all, {"LaunchImage-700-Landscape@2x~ipad", "LaunchImage"}},
        {"tablet at 3 is still @2x", 1024, 768, 3, 1, 1, all, {"LaunchImage-700-Portrait@2x~ipad", "LaunchImage"}},
        {"tablet at 1 without a suffix", 768, 1024, 1, 1, 1, all, {"LaunchImage-700-Portrait~ipad", "LaunchImage"}},
        {"phone 320 x 480 at 2", 320, 480, 2, 0, 1, all, {"LaunchImage@2x", "LaunchImage"}},
        {"phone 320 x 568 at 2", 320, 568, 2, 0, 1, all, {"LaunchImage-700-568h@2x", "LaunchImage~568h", "LaunchImage@2x", "LaunchImage"}},
        {"other family, no size row, at 1", 500, 500, 1, 2, 1, all, {"LaunchImage"}},
    };
    // The lists are compared whole, so a name that is missing, added or out of order fails the
    // row. Order matters because the splash takes the first name whose file it can read.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, LaunchImageCandidates(c.w, c.h, c.scale, c.idiom, c.orientation, c.supported)) << c.name;
}

// The suffix follows the orientation shown when at least one orientation of that kind is
// supported, even if it is not the very one shown: orientation 2 with portrait or 4 with landscape
// right still match. Otherwise the other kind is used. For orientation 0 a supported portrait
// gives "-Portrait", and an empty set ends at "-Landscape".
TEST(LaunchImageCandidatesTest, TheOrientationSuffixFallsBackToWhatIsSupported)
{
    const struct
    {
        int orientation;
        LaunchOrientations supported;
        const char* expected;
    } cases[] = {
        {1, Supports(true, false, false, false), "-Portrait"},
        {2, Supports(false, true, true, false), "-Portrait"},
        {3, Supports(false, false, false, true), "-Landscape"},
        {4, Supports(true, false, true, false), "-Landscape"},
        {1, Supports(false, false, true, true), "-Landscape"},  // portrait shown, none supported
        {3, Supports(true, false, false, false), "-Portrait"},  // landscape shown, none supported
        {0, Supports(true, true, false, false), "-Portrait"},
        {0, Supports(false, false, false, false), "-Landscape"},
    };
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    for (const auto& c : cases)
        EXPECT_STREQ(c.expected, LaunchImageOrientationSuffix(c.orientation, c.supported))
            << c.orientation << " with mask " << LaunchOrientationsMask(c.supported);
}

// Autorotation is on for a tablet, a 736-point phone or a system from 11 on, and the supported set
// then stays whole. Without it the set is narrowed: portrait wins over the landscapes (2 + 8 + 16
// becomes 2), and with the nib two landscapes become landscape right (24 becomes 8). The default
// orientation leaves 1 only where the nib is in use and portrait is not supported, and the nib
// counts only if its name fits the idiom.
TEST(LaunchScreenSetupTest, RotationDefaultOrientationAndMaskAsTheScreenAndTheLaunchNibSay)
{
    const struct
    {
        const char* name;
        LaunchOrientations supported;
        int idiom;
        double w, h;
        bool atLeast11;
        const char* storyboard;
        bool autorotates;
        bool nib;
        // A splash that does not rotate is laid out for this orientation. Landscape left alone
        // gives 4 on the phone, but 3 on the tablet, which rotates.
        int defaultOrientation;
        int mask;
    } cases[] = {
        {"landscape left only, phone nib, before 11", Supports(false, false, false, true), 0, 375, 667, false, "LaunchScreen-iPhone", false, true, 4, 16},
        {"both landscapes with the nib keep right", Supports(false, false, true, true), 0, 375, 667, false, "LaunchScreen-iPhone", false, true, 3, 8},
        {"portrait drops the landscapes", Supports(true, false, true, true), 0, 375, 667, false, "", false, false, 1, 2},
        {"no nib: landscape only stays portrait by default", Supports(false, false, true, true), 0, 375, 667, false, "", false, false, 1, 24},
        {"tablet nib is the tablet's", Supports(false, false, false, true), 1, 768, 1024, false, "LaunchScreen-iPad", true, true, 3, 16},
        {"phone nib on a tablet is not in use", Supports(false, false, false, true), 1, 768, 1024, false, "LaunchScreen-iPhone", true, false, 1, 16},
        {"736 points rotates", Supports(true, true, true, true), 0, 414, 736, false, "", true, false, 1, 30},
        {"system 11 rotates and keeps every orientation", Supports(true, false, true, true), 0, 375, 667, true, "LaunchScreen-iPhone", true, true, 1, 26},
    };
    for (const auto& c : cases)
    {
        LaunchScreenSetupInput input;
        input.supported = c.supported;
        input.idiom = c.idiom;
        input.screenWidth = c.w;
        input.screenHeight = c.h;
        input.systemAtLeast11 = c.atLeast11;
        input.launchStoryboardName = c.storyboard;
        const LaunchScreenSetup setup = ComputeLaunchScreenSetup(input);
        EXPECT_EQ(c.autorotates, setup.autorotates) << c.name;
        EXPECT_EQ(c.nib, setup.launchNibInUse) << c.name;
        EXPECT_EQ(c.defaultOrientation, setup.defaultOrientation) << c.name;
        // Comparing masks checks the four switches in one number: 26 is 2 + 8 + 16, so portrait
        // and both landscapes are kept.
        EXPECT_EQ(c.mask, LaunchOrientationsMask(setup.supported)) << c.name;
    }
}

// Stored values 0 to 3 name one fixed orientation, 4 reads the four switches, and anything else
// gives an empty mask. The landscapes cross over on the way: the settings' right switch sets bit 4
// and their left switch bit 3, as in the row with upside down and right, 4 + 16 = 20.
TEST(LaunchScreenSetupTest, SupportedOrientationsComeFromTheDefaultOrientationOrTheAllowedOnes)
{
    const struct
    {
        int stored;
        bool portrait, upsideDown, right, left;
        int mask;
    } cases[] = {
        {0, false, false, false, false, 1 << 1},  // a fixed orientation ignores the switches
        {1, true, true, true, true, 1 << 2},
        {2, true, true, true, true, 1 << 4},  // landscape right is the screen's 4
        {3, true, true, true, true, 1 << 3},
        {4, true, true, true, true, 30},
        {4, true, false, false, true, (1 << 1) | (1 << 3)},
        {4, false, true, true, false, (1 << 2) | (1 << 4)},
        {4, false, false, false, false, 0},
        {5, true, true, true, true, 0},
        {-1, true, true, true, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.mask, LaunchOrientationMaskForSettings(c.stored, c.portrait, c.upsideDown, c.right, c.left)) << c.stored;
    // The mask's bits are the splash's four switches.
    const LaunchOrientations o = LaunchOrientationsFromMask((1 << 1) | (1 << 4));
    // Bit 4 has to arrive as landscapeLeft, although the settings' right switch is what sets it.
    // Swapping the two landscapes on one side only would turn the splash the wrong way round.
    EXPECT_TRUE(o.portrait && o.landscapeLeft && !o.portraitUpsideDown && !o.landscapeRight);
}

// Style -1 means no indicator and returns false. Style 0 is the large white one, 2 the small grey
// one, and a style outside the list, such as 7, still gives a small white one. The same look is
// passed to each call, so the 255 after style 2's 128 shows that style 7 writes its own colour.
TEST(LaunchScreenSetupTest, IndicatorStylesAndTheirLooks)
{
    ActivityIndicatorLook look;
    EXPECT_FALSE(ActivityIndicatorLookForStyle(-1, look));
    ASSERT_TRUE(ActivityIndicatorLookForStyle(0, look));
    EXPECT_EQ(37, look.size);
    EXPECT_EQ(255, look.r);
    ASSERT_TRUE(ActivityIndicatorLookForStyle(2, look));
    EXPECT_EQ(20, look.size);
    EXPECT_EQ(128, look.g);
    ASSERT_TRUE(ActivityIndicatorLookForStyle(7, look));
    EXPECT_EQ(20, look.size);
    EXPECT_EQ(255, look.b);
}

namespace
{
    // One updateScreenSize call: the size in pixels and the interface orientation the engine was
    // told.
    struct ScreenReport
    {
        int width, height, orientation;
    };

    // A bundle folder in a temporary directory and an environment that records what the splash tells
    // the engine and puts on the display; the interface is shown in `orientation`.
    class LaunchScreenFixture : public ::testing::Test
    {
    protected:
        // The environment describes a phone of 375 x 667 points at scale 2, which matches the 750
        // x 1334 pixel surface below. systemAtLeast11 keeps its default, under which this splash
        // autorotates. Tests that need other settings change the installed environment before they
        // show the splash, because its setup is settled at creation.
        void SetUp() override
        {
            // The process id keeps test processes that run side by side out of each other's
            // folder. Clearing the folder first matters because a leftover image would change
            // which name is found.
            m_Folder = std::filesystem::path(::testing::TempDir()) / ("velto-launch-" + std::to_string(getpid()));
            std::filesystem::remove_all(m_Folder);
            std::filesystem::create_directories(m_Folder);
            LaunchScreenEnvironment env;
            env.bundlePath = m_Folder.string();
            env.screenWidth = 375;
            env.screenHeight = 667;
            env.scale = 2;
            env.supportedOrientationMask = 30;
            // The callbacks read the fixture's fields when they are called, so a test turns the
            // screen by assigning orientation and the surface size before it announces the change.
            env.controllerOrientation = [this] { return orientation; };
            env.updateScreenSize = [this](int w, int h, int o) { reports.push_back({w, h, o}); };
            env.setSafeArea = [this](float x, float y, float w, float h) { safeArea = {x, y, w, h}; };
            env.surfaceSize = [this](int& w, int& h) {
                w = surfaceWidth;
                h = surfaceHeight;
                return true;
            };
            env.present = [this](const LaunchScreenPicture& picture) { pictures.push_back(picture); };
            // A clock that stands still keeps the indicator's animation from depending on how long
            // a test runs.
            env.time = [] { return 0.0; };
            SetLaunchScreenEnvironment(std::move(env));
        }
        // The environment is replaced because its callbacks hold this fixture's address, which is
        // gone after the test. Some tests have already hidden the splash or the indicator, so both
        // hide calls have to accept that nothing is shown.
        void TearDown() override
        {
            HideActivityIndicator();
            HideSplashScreen();
            SetLaunchScreenEnvironment(LaunchScreenEnvironment());
            std::filesystem::remove_all(m_Folder);
        }
        // Writes a picture of one uniform value, so tests tell files apart by name and size. The
        // name is given without ".png". A failed ASSERT here leaves this helper only, and the test
        // itself runs on.
        void WriteImage(const std::string& name, int width, int height)
        {
            std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 200);
            std::vector<uint8_t> png;
            ASSERT_TRUE(EncodeImagePNG(ImageReference(width, height, width * 4, kTexFormatRGBA32, pixels.data()), png));
            // The temporary stream closes at the end of this statement, so the file is complete
            // before the splash looks for it.
            std::ofstream(m_Folder / (name + ".png"), std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        }
        void WriteBytes(const std::string& name, const std::string& bytes)
        {
            std::ofstream(m_Folder / (name + ".png"), std::ios::binary) << bytes;
        }
        // The file name of the image in use, or "" both when there is no splash and when the
        // splash found no image. A test that cares about the difference has to check the instance
        // itself.
        std::string ShownFile() const
        {
            const shell::SplashScreen* splash = shell::SplashScreen::Instance();
            return splash != nullptr && splash->Image() ? std::filesystem::path(splash->Image()->file).filename().string() : "";
        }

        std::filesystem::path m_Folder;
        int orientation = 1;
        // The surface in pixels. It has to be swapped together with orientation when a test turns
        // the screen.
        int surfaceWidth = 750;
        int surfaceHeight = 1334;
        std::vector<ScreenReport> reports;
        // Holds the last safe area only, as x, y, width and height; reports and pictures keep
        // growing until a test clears them.
        std::vector<float> safeArea;
        std::vector<LaunchScreenPicture> pictures;
    };
}

TEST_F(LaunchScreenFixture, TheFirstImageFoundCoversTheScreenAndTheEngineHearsTheScreen)
{
    WriteImage("LaunchImage~667h", 10, 20);
    WriteImage("LaunchImage", 4, 4);
    ShowSplashScreen();
    ASSERT_NE(nullptr, shell::SplashScreen::Instance());
    // The tried names are the full candidate list, including those after the one that was found.
    EXPECT_EQ((LaunchNames{"LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage@2x", "LaunchImage"}), shell::SplashScreen::Instance()->TriedNames());
    EXPECT_EQ("LaunchImage~667h.png", ShownFile());
    EXPECT_EQ(10, shell::SplashScreen::Instance()->Image()->width);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(750, reports[0].width);
    EXPECT_EQ(1334, reports[0].height);
    EXPECT_EQ(1, reports[0].orientation);
    EXPECT_EQ((std::vector<float>{0, 0, 750, 1334}), safeArea);
    EXPECT_TRUE(shell::SplashScreenController::Instance()->Setup().autorotates);
    EXPECT_EQ(30, shell::SplashScreenController::Instance()->SupportedInterfaceOrientations());
    ASSERT_EQ(1u, pictures.size());
    const LaunchScreenPicture& p = pictures[0];
    EXPECT_FALSE(p.indicator);
    // The corners go top left, top right, bottom right, bottom left, in pixels with y downwards.
    // The 10 x 20 image is stretched over the whole 750 x 1334 screen without keeping its
    // proportions.
    const double expected[4][2] = {{0, 0}, {750, 0}, {750, 1334}, {0, 1334}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i][0], p.imageCorners[i][0], 1e-9) << i;
        EXPECT_NEAR(expected[i][1], p.imageCorners[i][1], 1e-9) << i;
    }
    HideSplashScreen();
    EXPECT_EQ(nullptr, shell::SplashScreen::Instance());
    EXPECT_EQ(nullptr, shell::SplashScreenController::Instance());
}

TEST_F(LaunchScreenFixture, AnUnreadableImageIsPassedOverForTheNextName)
{
    WriteBytes("LaunchImage-800-667h@2x", "not a picture");
    // This file passes a check of the signature alone, so the name is passed over only if the
    // picture is really decoded.
    WriteBytes("LaunchImage~667h", std::string("\x89PNG\r\n\x1a\n", 8));  // cut short after the signature
    WriteImage("LaunchImage@2x", 6, 6);
    ShowSplashScreen();
    EXPECT_EQ("LaunchImage@2x.png", ShownFile());
}

TEST_F(LaunchScreenFixture, WithoutImageOrIndicatorNothingIsPutOnTheDisplay)
{
    // The folder is empty, so the splash exists without an image. Style -1 adds no indicator
    // either, and with neither of them nothing is presented.
    ShowSplashScreen();
    ShowActivityIndicator(shell::SplashScreen::Instance(), -1);
    EXPECT_EQ(nullptr, shell::ActivityIndicator::Instance());
    EXPECT_EQ("", ShownFile());
    EXPECT_TRUE(pictures.empty());
    // The indicator alone is a picture of its own.
    ShowActivityIndicator(shell::SplashScreen::Instance(), 2);
    ASSERT_EQ(1u, pictures.size());
    EXPECT_FALSE(pictures[0].image);
    EXPECT_TRUE(pictures[0].indicator);
    EXPECT_EQ(128, pictures[0].indicatorColor[0]);
}

TEST_F(LaunchScreenFixture, TheIndicatorSitsAtItsParentsCentreThroughATurnAndGoesBeforeTheSplash)
{
    WriteImage("LaunchImage@2x", 6, 6);
    ShowSplashScreen();
    ShowActivityIndicator(shell::SplashScreen::Instance(), 0);
    shell::ActivityIndicator* indicator = shell::ActivityIndicator::Instance();
    ASSERT_NE(nullptr, indicator);
    EXPECT_TRUE(indicator->IsAnimating());
    EXPECT_EQ(2, indicator->ContentScaleFactor());  // the main screen's scale
    // Half of 375 x 667 points. The picture is in pixels, so at scale 2 the same centre is (375,
    // 667) and the 37-point indicator measures 74.
    EXPECT_EQ(187.5, indicator->CentreX());
    EXPECT_EQ(333.5, indicator->CentreY());
    // The second call changes nothing: the instance stays the same and its size below is still
    // that of style 0.
    ShowActivityIndicator(shell::SplashScreen::Instance(), 1);  // one indicator only
    EXPECT_EQ(indicator, shell::ActivityIndicator::Instance());
    ASSERT_FALSE(pictures.empty());
    EXPECT_NEAR(375, pictures.back().indicatorCentre[0], 1e-9);
    EXPECT_NEAR(667, pictures.back().indicatorCentre[1], 1e-9);
    EXPECT_NEAR(74, pictures.back().indicatorSize, 1e-9);

    // The screen turns to landscape: the splash follows its size, the engine hears the new screen,
    // the landscape names are tried and the indicator is at the new centre.
    reports.clear();
    // These are set before the change is announced, since the splash reads them through the
    // environment while it handles it.
    orientation = 3;
    surfaceWidth = 1334;
    surfaceHeight = 750;
    // The new size is given in pixels; divided by the scale of 2 it becomes bounds of 667 x 375
    // points.
    LaunchScreenScreenChanged(1334, 750);
    EXPECT_EQ(667, shell::SplashScreen::Instance()->BoundsWidth());
    EXPECT_EQ(375, shell::SplashScreen::Instance()->BoundsHeight());
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(1334, reports[0].width);
    EXPECT_EQ(750, reports[0].height);
    EXPECT_EQ(3, reports[0].orientation);
    // The list is the same as in portrait because the 667h names carry no orientation and the row
    // goes by the longer side.
    EXPECT_EQ((LaunchNames{"LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage@2x", "LaunchImage"}), shell::SplashScreen::Instance()->TriedNames());
    // The pointer from before the turn is used again: the indicator is moved, not created anew.
    EXPECT_EQ(333.5, indicator->CentreX());
    EXPECT_EQ(187.5, indicator->CentreY());
    EXPECT_NEAR(667, pictures.back().indicatorCentre[0], 1e-9);
    EXPECT_NEAR(375, pictures.back().indicatorCentre[1], 1e-9);
    EXPECT_NEAR(1334, pictures.back().imageCorners[2][0], 1e-9);
    EXPECT_NEAR(750, pictures.back().imageCorners[2][1], 1e-9);

    HideActivityIndicator();
    EXPECT_EQ(nullptr, shell::ActivityIndicator::Instance());
    // The splash must drop its link as well, or it would keep pointing at an indicator that is
    // gone.
    EXPECT_EQ(nullptr, shell::SplashScreen::Instance()->Indicator());
}

// The indicator outlives its splash here, so its parent link has to be cleared. Without a splash
// no picture is composed, even though the indicator still exists.
TEST_F(LaunchScreenFixture, HidingTheSplashFirstLeavesTheIndicatorWithoutAParent)
{
    ShowSplashScreen();
    ShowActivityIndicator(shell::SplashScreen::Instance(), 1);
    HideSplashScreen();
    ASSERT_NE(nullptr, shell::ActivityIndicator::Instance());
    EXPECT_EQ(nullptr, shell::ActivityIndicator::Instance()->Parent());
    LaunchScreenPicture picture;
    EXPECT_FALSE(ComposeLaunchScreenPicture(picture));
    HideActivityIndicator();
    EXPECT_EQ(nullptr, shell::ActivityIndicator::Instance());
}

TEST_F(LaunchScreenFixture, ATransitionsTurnGivesTheOrientationTheSplashIsLaidOutFor)
{
    ShowSplashScreen();
    reports.clear();
    // From portrait, the coordinator's quarter turn gives landscape right; a transition without a
    // coordinator (a zero transform) keeps the orientation.
    const ShellTransform quarter = OrientationTransform(3);
    shell::SplashScreenController::Instance()->ViewWillTransitionToSize(667, 375, &quarter);
    // The fixture's own orientation is still 1, so the 3 can only come from the transform. The
    // next transition passes none and reports 1 again.
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(3, reports[0].orientation);
    shell::SplashScreenController::Instance()->ViewWillTransitionToSize(375, 667, nullptr);
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ(1, reports[1].orientation);
}

TEST_F(LaunchScreenFixture, ASplashThatDoesNotRotateIsTurnedToItsDefaultOrientation)
{
    // Landscape left only with the phone's launch nib on a system before 11: the splash keeps
    // orientation 4 and is turned a quarter back from the portrait interface, its bounds swapped.
    LaunchScreenEnvironment& env = GetLaunchScreenEnvironment();
    env.systemAtLeast11 = false;
    // The mask 1 << 4 is landscape left alone, which with the phone's nib makes the default
    // orientation 4.
    env.supportedOrientationMask = 1 << 4;
    env.launchStoryboardName = "LaunchScreen-iPhone";
    WriteImage("LaunchImage@2x", 6, 6);
    ShowSplashScreen();
    // The reference is used again after the size change, so that change has to lay out the same
    // splash again and not replace it.
    const shell::SplashScreen& splash = *shell::SplashScreen::Instance();
    EXPECT_FALSE(shell::SplashScreenController::Instance()->Setup().autorotates);
    EXPECT_EQ(16, shell::SplashScreenController::Instance()->SupportedInterfaceOrientations());
    EXPECT_FALSE(splash.Autoresizes());
    EXPECT_NEAR(667, splash.BoundsWidth(), 1e-9);
    EXPECT_NEAR(375, splash.BoundsHeight(), 1e-9);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(1, reports[0].orientation);  // the engine hears the interface's own orientation
    // The image's top edge runs up the screen's left side.
    ASSERT_EQ(1u, pictures.size());
    // The image's top left is at the screen's bottom left (0, 1334) and its top right at (0, 0),
    // so the 667-point width covers the 1334 pixels of the screen's height.
    EXPECT_NEAR(0, pictures[0].imageCorners[0][0], 1e-6);
    EXPECT_NEAR(1334, pictures[0].imageCorners[0][1], 1e-6);
    EXPECT_NEAR(0, pictures[0].imageCorners[1][0], 1e-6);
    EXPECT_NEAR(0, pictures[0].imageCorners[1][1], 1e-6);
    EXPECT_NEAR(750, pictures[0].imageCorners[2][0], 1e-6);
    EXPECT_NEAR(0, pictures[0].imageCorners[2][1], 1e-6);
    // A size change keeps it turned as it was.
    shell::SplashScreenController::Instance()->ViewWillTransitionToSize(375, 667, nullptr);
    // The size passed in is 375 x 667, but the bounds stay swapped at 667 x 375.
    EXPECT_NEAR(667, splash.BoundsWidth(), 1e-9);
    EXPECT_NEAR(375, splash.BoundsHeight(), 1e-9);
}
