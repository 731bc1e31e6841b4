#pragma once
// The launch screen: from the building of the user interface until the game view is shown the
// window (or the headless surface) shows a copy of the launch screen, the launch image of the bundle
// that best matches the screen, turned like the interface, with an optional spinning activity
// indicator at its centre. While it is up, every re-orientation also tells the engine the screen's
// size, orientation and safe area.
//
// This platform has no property list, launch storyboard or launch nibs: the supported orientations
// and the indicator's style come from the player settings (PlatformDependent/rAziduZarezo/
// VeltoLaunchScreen.h), and a launch image named N is the bundle folder's file "N.png". What the
// splash shows is drawn by LaunchScreenPainter.h. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppShell/OrientationSupport.h"

// The four supported-orientation switches of the launch screen: 1 portrait, 2 portrait upside down,
// 3 landscape right, 4 landscape left.
struct LaunchOrientations
{
    bool portrait = false;
    bool portraitUpsideDown = false;
    bool landscapeRight = false;
    bool landscapeLeft = false;
};
// From a mask of bits 1 << orientation, and back (2, 4, 8, 16 OR-ed).
LaunchOrientations LaunchOrientationsFromMask(int mask);
int LaunchOrientationsMask(const LaunchOrientations& orientations);

// "-Portrait" or "-Landscape": the orientation's own family when it is supported, else landscape
// when no portrait orientation is supported, else portrait.
const char* LaunchImageOrientationSuffix(int orientation, const LaunchOrientations& supported);

// The launch-image names tried, in order, for a screen of w x h points at the scale, the device
// family (0 phone, 1 tablet, others) and the interface orientation.
std::vector<std::string> LaunchImageCandidates(double width, double height, double scale, int idiom, int orientation,
                                               const LaunchOrientations& supported);

// What the splash controller settles at creation.
struct LaunchScreenSetupInput
{
    LaunchOrientations supported;
    int idiom = 0;
    double screenWidth = 0;  // points
    double screenHeight = 0;
    bool systemAtLeast11 = true;
    std::string launchStoryboardName;  // empty: none
};
struct LaunchScreenSetup
{
    LaunchOrientations supported;  // adjusted for a splash that does not rotate
    bool autorotates = false;
    bool launchNibInUse = false;
    int defaultOrientation = 1;
};
LaunchScreenSetup ComputeLaunchScreenSetup(const LaunchScreenSetupInput& input);

// The activity indicator's look for a style: 0 large white (37 points), 1 white (20 points), 2 grey
// (20 points); other styles look like 1. False for a negative style (no indicator).
struct ActivityIndicatorLook
{
    double size = 0;  // points, square
    uint8_t r = 0, g = 0, b = 0;
};
[[nodiscard]] bool ActivityIndicatorLookForStyle(int style, ActivityIndicatorLook& look);

// A decoded launch image: RGBA8, top row first.
struct LaunchImage
{
    std::string file;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};
// Reads a PNG launch image; false with the reason (a missing file, undecodable data, a size above
// 16384 on a side) in error.
[[nodiscard]] bool ReadLaunchImage(const std::string& file, LaunchImage& image, std::string& error);

// What the launch screen puts on the main surface: a black picture, the image (its four corners on
// the surface in pixels, top left, top right, bottom right, bottom left, y down, mapped to the image's
// corners in that order) and the indicator (centre and size in pixels, its colour, the leading
// spoke of twelve).
struct LaunchScreenPicture
{
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    std::shared_ptr<const LaunchImage> image;
    double imageCorners[4][2] = {};
    bool indicator = false;
    double indicatorCentre[2] = {};
    double indicatorSize = 0;
    uint8_t indicatorColor[3] = {};
    int indicatorPhase = 0;
};

// What the shell gives the launch screen of the platform: the main screen, the engine's side and the
// display.
struct LaunchScreenEnvironment
{
    std::string bundlePath;
    double screenWidth = 0;  // the main screen's bounds in points
    double screenHeight = 0;
    double scale = 1;        // the main screen's scale factor
    int idiom = 0;
    bool systemAtLeast11 = true;
    int supportedOrientationMask = 0;
    std::string launchStoryboardName;
    // The orientation the interface is shown in (the window's controller, clamped to 1 to 4).
    std::function<int()> controllerOrientation;
    // The engine's side: the screen's size in pixels and orientation, then its safe area.
    std::function<void(int width, int height, int orientation)> updateScreenSize;
    std::function<void(float x, float y, float width, float height)> setSafeArea;
    // The main surface's size in pixels; false without one.
    std::function<bool(int& width, int& height)> surfaceSize;
    // Puts the picture on the display.
    std::function<void(const LaunchScreenPicture& picture)> present;
    // The seconds since start-up, which turn the indicator.
    std::function<double()> time;
};

namespace shell
{
    class ActivityIndicator;

    // The splash view: a view over the whole screen holding the launch image.
    class SplashScreen
    {
    public:
        SplashScreen(double width, double height, double contentScaleFactor);
        static SplashScreen* Instance();

        // Tells the engine the screen and looks up the launch image for the orientation.
        void UpdateOrientation(int orientation);
        // The image takes the splash's bounds.
        void LayoutSubviews();
        void FreeSubviews();

        double BoundsWidth() const { return m_BoundsWidth; }
        double BoundsHeight() const { return m_BoundsHeight; }
        void SetBounds(double width, double height);
        const ShellTransform& Transform() const { return m_Transform; }
        void SetTransform(const ShellTransform& transform) { m_Transform = transform; }
        double ContentScaleFactor() const { return m_ContentScaleFactor; }
        bool Autoresizes() const { return m_AutoresizingMask == 18; }
        void SetAutoresizing(int mask) { m_AutoresizingMask = mask; }
        const std::shared_ptr<const LaunchImage>& Image() const { return m_Image; }
        // The names looked up by the last UpdateOrientation, in order.
        const std::vector<std::string>& TriedNames() const { return m_TriedNames; }
        void SetIndicator(ActivityIndicator* indicator) { m_Indicator = indicator; }
        ActivityIndicator* Indicator() const { return m_Indicator; }

    private:
        double m_BoundsWidth;
        double m_BoundsHeight;
        double m_ContentScaleFactor;
        int m_AutoresizingMask = 0;
        ShellTransform m_Transform;
        std::shared_ptr<const LaunchImage> m_Image;  // the image view's image
        std::vector<std::string> m_TriedNames;
        ActivityIndicator* m_Indicator = nullptr;
    };

    // The splash's controller: settles orientation at creation and re-lays the splash out when the
    // screen changes size.
    class SplashScreenController
    {
    public:
        static SplashScreenController* Instance();
        void Create();
        bool ShouldAutorotate() const { return true; }
        int SupportedInterfaceOrientations() const { return LaunchOrientationsMask(m_Setup.supported); }
        const LaunchScreenSetup& Setup() const { return m_Setup; }
        // The screen becomes width x height points; the transform turns the interface (null: none).
        void ViewWillTransitionToSize(double width, double height, const ShellTransform* targetTransform);

    private:
        LaunchScreenSetup m_Setup;
    };

    // The spinning indicator, centred on its parent.
    class ActivityIndicator
    {
    public:
        explicit ActivityIndicator(const ActivityIndicatorLook& look, double contentScaleFactor)
            : m_Look(look), m_ContentScaleFactor(contentScaleFactor) {}
        static ActivityIndicator* Instance();
        void Show(SplashScreen& parent);
        void LayoutSubviews();
        void StopAnimating() { m_Animating = false; }
        void RemoveFromParent();
        bool IsAnimating() const { return m_Animating; }
        double CentreX() const { return m_CentreX; }
        double CentreY() const { return m_CentreY; }
        const ActivityIndicatorLook& Look() const { return m_Look; }
        double ContentScaleFactor() const { return m_ContentScaleFactor; }
        SplashScreen* Parent() const { return m_Parent; }

    private:
        ActivityIndicatorLook m_Look;
        double m_ContentScaleFactor;
        SplashScreen* m_Parent = nullptr;
        bool m_Animating = false;
        double m_CentreX = 0;
        double m_CentreY = 0;
    };
}

// The launch screen's platform for the calls below; set before ShowSplashScreen (tests set their own).
void SetLaunchScreenEnvironment(LaunchScreenEnvironment environment);
LaunchScreenEnvironment& GetLaunchScreenEnvironment();

// Called when the user interface is built and when the game view is shown.
void ShowSplashScreen();
void HideSplashScreen();
// A style below 0 shows none; a second indicator is not made.
void ShowActivityIndicator(shell::SplashScreen* parent, int style);
void HideActivityIndicator();

// The splash's picture as it stands: false without a splash or a surface, and when it shows neither
// an image nor an indicator (an empty splash puts nothing on the display). PresentLaunchScreen puts
// it on the display.
[[nodiscard]] bool ComposeLaunchScreenPicture(LaunchScreenPicture& picture);
void PresentLaunchScreen();
// The screen became width x height pixels while the splash is up (nothing otherwise): the splash
// controller's size transition, at the environment's scale.
void LaunchScreenScreenChanged(int pixelWidth, int pixelHeight);
