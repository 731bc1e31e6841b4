/*
 * Puts up the launch picture, a PNG looked up by name with an optional activity indicator, until
 * the splash is hidden. ShowSplashScreen creates the controller, which works out the orientation
 * setup from the shared launch environment, builds the splash, loads its image and turns it.
 * ComposeLaunchScreenPicture then maps splash and indicator from points to surface pixels, and
 * PresentLaunchScreen hands the result to the environment's callback. The splash, controller and
 * indicator are file-wide single instances whose Instance() is null while there is none. The
 * environment has to be set before the splash is shown, because sizes, scale, paths and callbacks
 * are read from it.
 */
#include "AppShell/LaunchScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <png.h>
#include <sys/stat.h>

#include "Runtime/Logging/LogAssert.h"

// Bit n of the mask stands for orientation n, the numbering used throughout this code: 1 portrait,
// 2 upside down, 3 landscape right, 4 landscape left. Mask 26 (2 + 8 + 16) gives portrait and both
// landscapes. Other bits are ignored.
LaunchOrientations LaunchOrientationsFromMask(int mask)
{
    LaunchOrientations o;
    o.portrait = (mask & (1 << 1)) != 0;
    o.portraitUpsideDown = (mask & (1 << 2)) != 0;
    o.landscapeRight = (mask & (1 << 3)) != 0;
    o.landscapeLeft = (mask & (1 << 4)) != 0;
    return o;
}

// The inverse of LaunchOrientationsFromMask for bits 1 to 4; portrait with landscape left gives 2
// + 16 = 18.
int LaunchOrientationsMask(const LaunchOrientations& o)
{
    return (o.portrait ? 2 : 0) | (o.portraitUpsideDown ? 4 : 0) | (o.landscapeRight ? 8 : 0) | (o.landscapeLeft ? 16 : 0);
}

// The orientation's own suffix is used when that family is supported. Otherwise the supported
// family decides: orientation 3 in a portrait-only app gives "-Portrait". With nothing supported
// the result is "-Landscape".
const char* LaunchImageOrientationSuffix(int orientation, const LaunchOrientations& supported)
{
    const bool anyPortrait = supported.portrait || supported.portraitUpsideDown;
    const bool anyLandscape = supported.landscapeRight || supported.landscapeLeft;
    if ((orientation == 1 || orientation == 2) && anyPortrait)
        return "-Portrait";
    if ((orientation == 3 || orientation == 4) && anyLandscape)
        return "-Landscape";
    return anyPortrait ? "-Portrait" : "-Landscape";
}

// Names run from the most specific to the plain "LaunchImage", and the caller takes the first that
// can be loaded, so their order is the priority. A 375 x 667 screen at scale 2 gives
// "LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage@2x", "LaunchImage".
std::vector<std::string> LaunchImageCandidates(double width, double height, double scale, int idiom, int orientation,
                                               const LaunchOrientations& supported)
{
    std::vector<std::string> names;
    const std::string n = LaunchImageOrientationSuffix(orientation, supported);
    if (idiom == 1)
    {
        // Every scale above 1 is "@2x" on a tablet.
        names.push_back("LaunchImage-700" + n + (scale > 1 ? "@2x" : "") + "~ipad");
        names.push_back("LaunchImage");
        return names;
    }
    // Either side may match, so a screen reported as 667 x 375 finds the same names as 375 x 667.
    // The comparison is exact: a size in points that is off by a fraction falls through to the
    // generic names.
    const auto either = [&](double side) { return width == side || height == side; };
    if (either(568))
    {
        names.push_back("LaunchImage-700-568h@2x");
        names.push_back("LaunchImage~568h");
    }
    else if (either(667))
    {
        // A screen below the image's native scale tries the unscaled file first, then still
        // accepts the larger one.
        if (scale < 2)
            names.push_back("LaunchImage-800-667h");
        names.push_back("LaunchImage-800-667h@2x");
        names.push_back("LaunchImage~667h");
    }
    else if (either(736))
    {
        if (scale < 3)
            names.push_back("LaunchImage-800" + n + "-736h");
        names.push_back("LaunchImage-800" + n + "-736h@3x");
        names.push_back("LaunchImage~736h");
    }
    else if (either(812))
    {
        if (scale < 3)
            names.push_back("LaunchImage-1100" + n + "-2436h");
        names.push_back("LaunchImage-1100" + n + "-2436h@3x");
    }
    if (scale > 1)
        names.push_back("LaunchImage@2x");
    names.push_back("LaunchImage");
    return names;
}

// Decides whether the splash follows rotation and, when it does not, which single orientation it
// is held in. An autorotating setup keeps the supported set as given.
LaunchScreenSetup ComputeLaunchScreenSetup(const LaunchScreenSetupInput& input)
{
    LaunchScreenSetup setup;
    setup.supported = input.supported;
    setup.autorotates = input.idiom != 0 || input.screenWidth == 736 || input.screenHeight == 736 || input.systemAtLeast11;
    setup.launchNibInUse = input.launchStoryboardName == (input.idiom != 0 ? "LaunchScreen-iPad" : "LaunchScreen-iPhone");
    // A reference, so the trimming below changes setup.supported itself, which later picks the
    // image suffix. The default orientation is worked out before that trimming.
    LaunchOrientations& s = setup.supported;
    setup.defaultOrientation = setup.launchNibInUse && !s.portrait && !s.portraitUpsideDown ? 3 : 1;
    if (!setup.autorotates)
    {
        // A splash that cannot rotate keeps one family, and portrait wins: portrait with both
        // landscapes becomes portrait alone.
        if (s.portrait || s.portraitUpsideDown)
            s.landscapeRight = s.landscapeLeft = false;
        // Reached with landscapeLeft still set only when no portrait is supported, so the default
        // is 3 here. With both landscapes, right is kept and 3 stands; with left alone the default
        // becomes 4.
        if (setup.launchNibInUse && s.landscapeLeft)
        {
            if (s.landscapeRight)
                s.landscapeLeft = false;
            else
                setup.defaultOrientation = 4;
        }
    }
    return setup;
}

// A negative style means no indicator: the result is false and look stays untouched. Styles other
// than 0 and 2 share the small white look.
bool ActivityIndicatorLookForStyle(int style, ActivityIndicatorLook& look)
{
    if (style < 0)
        return false;
    if (style == 0)
        look = ActivityIndicatorLook{37, 255, 255, 255};
    else if (style == 2)
        look = ActivityIndicatorLook{20, 128, 128, 128};
    else
        look = ActivityIndicatorLook{20, 255, 255, 255};
    return true;
}

// Decodes a PNG into tightly packed RGBA, 4 bytes a pixel. out is written after the whole decode
// has succeeded, so a failure leaves it as it was and sets error.
bool ReadLaunchImage(const std::string& file, LaunchImage& out, std::string& error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
    {
        error = image.message[0] != '\0' ? image.message : "not a PNG file";
        png_image_free(&image);
        return false;
    }
    // Checked before the pixel buffer is allocated, since the size comes from the file's header.
    // The largest accepted image needs 16384 x 16384 x 4 bytes, 1 GiB, which still fits libpng's
    // 32-bit size arithmetic.
    constexpr png_uint_32 kLargestSide = 16384;
    if (image.width == 0 || image.height == 0 || image.width > kLargestSide || image.height > kLargestSide)
    {
        error = "its size " + std::to_string(image.width) + " x " + std::to_string(image.height) + " is not between 1 and 16384 on each side";
        png_image_free(&image);
        return false;
    }
    // The format must be set between the two read calls: PNG_IMAGE_SIZE depends on it, and libpng
    // converts grey, palette or opaque files to it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows without padding, matching the buffer's size. No background
    // colour is needed because the alpha channel is kept.
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
    {
        error = image.message[0] != '\0' ? image.message : "its pixels cannot be decoded";
        png_image_free(&image);
        return false;
    }
    out.file = file;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgba = std::move(rgba);
    return true;
}

namespace
{
    LaunchScreenEnvironment s_LaunchEnvironment;
    std::unique_ptr<shell::SplashScreen> s_SplashScreen;
    std::unique_ptr<shell::SplashScreenController> s_SplashController;
    std::unique_ptr<shell::ActivityIndicator> s_ActivityIndicator;

    // A missing callback, or an answer outside 1 to 4, counts as portrait (1).
    int LaunchControllerOrientationClamped()
    {
        const int o = s_LaunchEnvironment.controllerOrientation ? s_LaunchEnvironment.controllerOrientation() : 1;
        return o >= 2 && o <= 4 ? o : 1;
    }

    // Turns the view from the controller's orientation to the given one: its transform becomes the
    // rotation between them, its bounds the old bounds seen through the change of turn.
    void LaunchOrientView(int controllerOrientation, shell::SplashScreen& view, int orientation)
    {
        const ShellTransform t = TransformBetweenOrientations(controllerOrientation, orientation);
        // Has to be taken before SetTransform, as it is the step from the old turn to the new one.
        // For a quarter turn a and d are 0 and b and c are 1 and -1, so 320 x 568 becomes 568 x
        // 320; fabs drops the sign the rotation brings.
        const ShellTransform c = ConcatTransforms(InvertTransform(view.Transform()), t);
        const double w = view.BoundsWidth();
        const double h = view.BoundsHeight();
        view.SetTransform(t);
        view.SetBounds(std::fabs(c.a * w + c.c * h), std::fabs(c.b * w + c.d * h));
    }

    // A directory of that name does not count as a launch image.
    bool LaunchFileExists(const std::string& path)
    {
        struct stat info;
        return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }
}

void SetLaunchScreenEnvironment(LaunchScreenEnvironment environment) { s_LaunchEnvironment = std::move(environment); }

LaunchScreenEnvironment& GetLaunchScreenEnvironment() { return s_LaunchEnvironment; }

namespace shell
{
    SplashScreen::SplashScreen(double width, double height, double contentScaleFactor)
        : m_BoundsWidth(width), m_BoundsHeight(height), m_ContentScaleFactor(contentScaleFactor)
    {
    }

    SplashScreen* SplashScreen::Instance() { return s_SplashScreen.get(); }

    void SplashScreen::SetBounds(double width, double height)
    {
        m_BoundsWidth = width;
        m_BoundsHeight = height;
    }

    // Reports the new size to the environment, then looks for the image that suits the
    // orientation. When no candidate can be loaded, the image shown before stays.
    void SplashScreen::UpdateOrientation(int orientation)
    {
        const LaunchScreenEnvironment& env = s_LaunchEnvironment;
        const double scale = env.scale;
        if (env.updateScreenSize)
            env.updateScreenSize(int(m_BoundsWidth * scale), int(m_BoundsHeight * scale), orientation);
        // No insets on this platform: the safe area is the whole view.
        if (env.setSafeArea)
            env.setSafeArea(0.0f, 0.0f, float(m_BoundsWidth * m_ContentScaleFactor), float(m_BoundsHeight * m_ContentScaleFactor));
        // No launch storyboard or nib exists here: the launch image is looked up by name. A named
        // image and the bundle's PNG file of that name are the same file, so one pass does.
        const LaunchOrientations supported = SplashScreenController::Instance() != nullptr ? SplashScreenController::Instance()->Setup().supported
                                                                                          : LaunchOrientationsFromMask(env.supportedOrientationMask);
        // With a controller, supported is its trimmed set, so a splash that cannot rotate and
        // supports portrait never asks for a landscape name. The screen size is the environment's,
        // not the view's bounds.
        m_TriedNames = LaunchImageCandidates(env.screenWidth, env.screenHeight, scale, env.idiom, orientation, supported);
        for (const std::string& name : m_TriedNames)
        {
            const std::string file = env.bundlePath + "/" + name + ".png";
            // Reaching the current image means no better name could be loaded, so it is kept
            // without being decoded again.
            if (m_Image && m_Image->file == file)
                return;  // already shown
            if (!LaunchFileExists(file))
                continue;
            auto image = std::make_shared<LaunchImage>();
            std::string error;
            if (!ReadLaunchImage(file, *image, error))
            {
                WarningStringFormat("The launch image '%s' cannot be read: %s", file.c_str(), error.c_str());
                // A damaged file is treated like an absent one, and the next, less specific name
                // gets its turn.
                continue;
            }
            m_Image = std::move(image);
            return;
        }
    }

    void SplashScreen::LayoutSubviews()
    {
        // The image view takes the whole bounds (the picture is composed from them); the indicator
        // keeps to the centre.
        if (m_Indicator != nullptr)
            m_Indicator->LayoutSubviews();
    }

    void SplashScreen::FreeSubviews() { m_Image.reset(); }

    SplashScreenController* SplashScreenController::Instance() { return s_SplashController.get(); }

    // Expects to be the registered controller already, since UpdateOrientation reads the setup
    // through Instance().
    void SplashScreenController::Create()
    {
        const LaunchScreenEnvironment& env = s_LaunchEnvironment;
        LaunchScreenSetupInput input;
        input.supported = LaunchOrientationsFromMask(env.supportedOrientationMask);
        input.idiom = env.idiom;
        input.screenWidth = env.screenWidth;
        input.screenHeight = env.screenHeight;
        input.systemAtLeast11 = env.systemAtLeast11;
        input.launchStoryboardName = env.launchStoryboardName;
        // Must come before UpdateOrientation below, which takes the supported orientations from
        // m_Setup.
        m_Setup = ComputeLaunchScreenSetup(input);
        s_SplashScreen = std::make_unique<SplashScreen>(env.screenWidth, env.screenHeight, env.scale);
        if (m_Setup.autorotates)
            s_SplashScreen->SetAutoresizing(18);
        const int o = LaunchControllerOrientationClamped();
        s_SplashScreen->UpdateOrientation(o);
        // The image was chosen for the controller's orientation. An autorotating splash stays in
        // it; any other is turned to its default orientation.
        LaunchOrientView(o, *s_SplashScreen, m_Setup.autorotates ? o : m_Setup.defaultOrientation);
        s_SplashScreen->LayoutSubviews();
    }

    // Takes the new size in points. An autorotating splash looks up its image again for the
    // resulting orientation, while a fixed one keeps its image and is turned back to the default.
    void SplashScreenController::ViewWillTransitionToSize(double width, double height, const ShellTransform* targetTransform)
    {
        ShellTransform none;
        none.a = none.d = 0;  // no coordinator: a zero transform, which keeps the orientation
        const int from = LaunchControllerOrientationClamped();
        const int o = OrientationAfterTransform(from, targetTransform != nullptr ? *targetTransform : none);
        // Stored before UpdateOrientation, whose image lookup reads them, and even when there is
        // no splash.
        s_LaunchEnvironment.screenWidth = width;
        s_LaunchEnvironment.screenHeight = height;
        SplashScreen* splash = SplashScreen::Instance();
        if (splash == nullptr)
            return;
        if (splash->Autoresizes())
            splash->SetBounds(width, height);
        if (m_Setup.autorotates)
            splash->UpdateOrientation(o);
        else
            LaunchOrientView(from, *splash, m_Setup.defaultOrientation);  // the transition's completion
        splash->LayoutSubviews();
    }

    ActivityIndicator* ActivityIndicator::Instance() { return s_ActivityIndicator.get(); }

    // Links both ways with plain pointers: the indicator knows its parent and the parent its
    // indicator. RemoveFromParent must undo both before either object is destroyed.
    void ActivityIndicator::Show(SplashScreen& parent)
    {
        m_Parent = &parent;
        parent.SetIndicator(this);
        m_Animating = true;
        LayoutSubviews();
    }

    void ActivityIndicator::RemoveFromParent()
    {
        // The parent's link is cleared only if it still names this indicator, so one that has
        // since taken its place stays attached.
        if (m_Parent != nullptr && m_Parent->Indicator() == this)
            m_Parent->SetIndicator(nullptr);
        m_Parent = nullptr;
    }

    // The centre is in the parent's bounds, measured from their corner, so it has to be worked out
    // again whenever those bounds change.
    void ActivityIndicator::LayoutSubviews()
    {
        if (m_Parent == nullptr)
            return;
        m_CentreX = m_Parent->BoundsWidth() * 0.5;
        m_CentreY = m_Parent->BoundsHeight() * 0.5;
    }
}

void ShowSplashScreen()
{
    // No launch storyboard exists here: always the splash controller of its own.
    s_SplashController = std::make_unique<shell::SplashScreenController>();
    // A separate step after the assignment above, because Create needs
    // SplashScreenController::Instance() to return this controller.
    s_SplashController->Create();
    PresentLaunchScreen();
}

void HideSplashScreen()
{
    // The indicator is detached while the splash still exists, as RemoveFromParent calls into its
    // parent. The indicator object itself lives on until HideActivityIndicator.
    if (s_SplashScreen)
    {
        // Removed with its parent: an indicator still on it is left without one.
        if (s_ActivityIndicator && s_ActivityIndicator->Parent() == s_SplashScreen.get())
            s_ActivityIndicator->RemoveFromParent();
        s_SplashScreen->FreeSubviews();
    }
    s_SplashScreen.reset();
    s_SplashController.reset();
}

void ShowActivityIndicator(shell::SplashScreen* parent, int style)
{
    ActivityIndicatorLook look;
    // One indicator at a time: a second request is ignored, even with another style or parent,
    // until HideActivityIndicator has run.
    if (parent == nullptr || s_ActivityIndicator || !ActivityIndicatorLookForStyle(style, look))
        return;
    s_ActivityIndicator = std::make_unique<shell::ActivityIndicator>(look, s_LaunchEnvironment.scale);
    s_ActivityIndicator->Show(*parent);
    PresentLaunchScreen();
}

void HideActivityIndicator()
{
    if (!s_ActivityIndicator)
        return;
    s_ActivityIndicator->StopAnimating();
    // Detached before it is destroyed, or the splash would keep a pointer to a dead indicator for
    // the next layout or picture.
    s_ActivityIndicator->RemoveFromParent();
    s_ActivityIndicator.reset();
}

// Returns false, leaving picture untouched, when there is no splash, no surface size, no valid
// screen size or nothing to draw.
bool ComposeLaunchScreenPicture(LaunchScreenPicture& picture)
{
    const LaunchScreenEnvironment& env = s_LaunchEnvironment;
    const shell::SplashScreen* splash = shell::SplashScreen::Instance();
    int width = 0, height = 0;
    // The surface size is asked for in the middle of this test, which fills width and height. The
    // screen size must be positive because it divides below.
    if (splash == nullptr || !env.surfaceSize || !env.surfaceSize(width, height) || env.screenWidth <= 0 || env.screenHeight <= 0)
        return false;
    const shell::ActivityIndicator* indicator = splash->Indicator();
    if (!splash->Image() && indicator == nullptr)
        return false;
    picture = LaunchScreenPicture();
    picture.surfaceWidth = width;
    picture.surfaceHeight = height;
    // The splash is centred on the screen and turned by its transform; points become the surface's
    // pixels.
    const double sx = double(width) / env.screenWidth;
    const double sy = double(height) / env.screenHeight;
    const double cx = env.screenWidth * 0.5;
    const double cy = env.screenHeight * 0.5;
    const ShellTransform& t = splash->Transform();
    // Takes a point relative to the splash's centre. On a 320 x 568 screen with a 640 x 1136
    // surface and no turn, (-160, -284) lands on (0, 0) and (160, 284) on (640, 1136).
    const auto place = [&](double x, double y, double out[2]) {
        out[0] = (cx + t.a * x + t.c * y) * sx;
        out[1] = (cy + t.b * x + t.d * y) * sy;
    };
    const double hw = splash->BoundsWidth() * 0.5;
    const double hh = splash->BoundsHeight() * 0.5;
    if (splash->Image())
    {
        picture.image = splash->Image();
        // The corners go round the image in its own frame, so a turned splash yields turned
        // corners and the picture needs no separate rotation.
        place(-hw, -hh, picture.imageCorners[0]);
        place(hw, -hh, picture.imageCorners[1]);
        place(hw, hh, picture.imageCorners[2]);
        place(-hw, hh, picture.imageCorners[3]);
    }
    if (indicator != nullptr)
    {
        picture.indicator = true;
        // The indicator's centre counts from the bounds' corner, while place counts from the
        // middle, hence the half sizes taken off.
        place(indicator->CentreX() - hw, indicator->CentreY() - hh, picture.indicatorCentre);
        // The smaller factor keeps the indicator round when the surface stretches the two axes
        // differently.
        picture.indicatorSize = indicator->Look().size * std::min(sx, sy);
        picture.indicatorColor[0] = indicator->Look().r;
        picture.indicatorColor[1] = indicator->Look().g;
        picture.indicatorColor[2] = indicator->Look().b;
        const double seconds = env.time ? env.time() : 0.0;
        // Twelve steps a second: at 2.75 seconds the fraction 0.75 gives step 9. A stopped
        // indicator rests at step 0.
        picture.indicatorPhase = indicator->IsAnimating() ? int(std::fmod(seconds, 1.0) * 12.0) % 12 : 0;
    }
    return true;
}

// Draws one still picture per call; the indicator's phase moves on when this is called again.
// Nothing happens without a present callback or anything to show.
void PresentLaunchScreen()
{
    LaunchScreenPicture picture;
    if (s_LaunchEnvironment.present && ComposeLaunchScreenPicture(picture))
        s_LaunchEnvironment.present(picture);
}

// Converts pixels to points, with a scale of 1 when none is set: 1334 x 750 at scale 2 becomes 667
// x 375. Without a controller, or with an empty size, the stored screen size is left alone.
void LaunchScreenScreenChanged(int pixelWidth, int pixelHeight)
{
    shell::SplashScreenController* controller = shell::SplashScreenController::Instance();
    const double scale = s_LaunchEnvironment.scale > 0 ? s_LaunchEnvironment.scale : 1.0;
    if (controller == nullptr || pixelWidth <= 0 || pixelHeight <= 0)
        return;
    controller->ViewWillTransitionToSize(pixelWidth / scale, pixelHeight / scale, nullptr);
    PresentLaunchScreen();
}
