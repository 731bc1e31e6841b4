#pragma once
// The full-screen movies' overlay over the paused game: a view in the root view's points with a
// background colour, the movie's current picture scaled by the view's mode and the gesture
// recognizers that take its touches (the game gets none while an overlay is shown). Shown overlays
// are drawn at every display tick onto the main surface and presented; no playback controls are
// drawn. Also the aspect rule that turns aspect fit into aspect fill, and the cancel-on-touch
// gesture. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/Shell/ShellInput.h"

struct MovieSize
{
    double width = 0;
    double height = 0;
};

struct MovieRect
{
    double x = 0, y = 0, width = 0, height = 0;
};

// Whether filling the screen with the video loses no visible pixels: with r = w / h and c = sw / sh,
// YES exactly when w equals ceilf(w * r / c) and h equals ceilf(h * r / c), the products computed in
// double precision and rounded up in single precision.
bool CheckScalingModeAspectFill(MovieSize video, MovieSize screen);

// How a picture fills its view: the movie player's scaling modes (0 none: its natural size, centred;
// 1 aspect fit; 2 aspect fill; 3 fill, stretched).
enum MovieScalingMode
{
    kMovieScalingModeNone = 0,
    kMovieScalingModeAspectFit = 1,
    kMovieScalingModeAspectFill = 2,
    kMovieScalingModeFill = 3,
};
// The player view controller's gravities and the scaling mode each draws with (an unknown one draws
// as aspect fit).
inline constexpr const char kAVLayerVideoGravityResizeAspect[] = "AVLayerVideoGravityResizeAspect";
inline constexpr const char kAVLayerVideoGravityResizeAspectFill[] = "AVLayerVideoGravityResizeAspectFill";
inline constexpr const char kAVLayerVideoGravityResize[] = "AVLayerVideoGravityResize";
int ScalingModeForVideoGravity(const char* gravity);
// Where a picture of the size lies in the view under the mode (it may reach outside the view).
MovieRect MoviePictureRect(MovieSize picture, const MovieRect& view, int mode);

// The gesture recognizer's states this shell uses.
enum UIGestureRecognizerState
{
    kUIGestureRecognizerStatePossible = 0,
    kUIGestureRecognizerStateEnded = 3,
};

// A tap recognizer that ends on touch-down: the first touch that begins on its view sets the state to
// ended at once, which sends its action.
class UICancelGestureRecognizer
{
public:
    using Action = std::function<void(UICancelGestureRecognizer&)>;
    explicit UICancelGestureRecognizer(Action action) : m_Action(std::move(action)) {}
    void SetDelegate(const void* delegate) { m_Delegate = delegate; }
    const void* Delegate() const { return m_Delegate; }
    int State() const { return m_State; }
    // A change of state sends the action (the action may release the recognizer's view).
    void SetState(int state);
    void TouchesBegan(const ShellPointerEvent& touch);

private:
    Action m_Action;
    const void* m_Delegate = nullptr;
    int m_State = kUIGestureRecognizerStatePossible;
};

// A picture in 8-bit BGRA rows, top row first; `serial` changes whenever the pixels do.
struct MoviePicture
{
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    std::shared_ptr<const uint8_t> bgra;  // bytesPerRow x height bytes
    uint64_t serial = 0;
};

class MovieOverlay
{
public:
    using PictureSource = std::function<MoviePicture()>;

    void SetFrame(const MovieRect& frame) { m_Frame = frame; }
    const MovieRect& Frame() const { return m_Frame; }
    // Colour components 0..1.
    void SetBackgroundColor(float r, float g, float b, float a);
    const float* BackgroundColor() const { return m_Background; }
    void SetScalingMode(int mode) { m_ScalingMode = mode; }
    int ScalingMode() const { return m_ScalingMode; }
    // Asked for the current picture at every draw (none: only the background).
    void SetPictureSource(PictureSource source) { m_Source = std::move(source); }
    MoviePicture CurrentPicture() const { return m_Source ? m_Source() : MoviePicture(); }
    void AddGestureRecognizer(std::shared_ptr<UICancelGestureRecognizer> recognizer);
    size_t GestureRecognizerCount() const { return m_Recognizers.size(); }
    // A touch-down inside the frame goes to the recognizers; answers whether the overlay took the
    // touch (every touch while the overlay is shown: the game is covered). The overlay may be gone
    // when this returns.
    bool HandlePointer(const ShellPointerEvent& event, double x, double y);

    // Adds the overlay on top of the root view (once) / takes it away.
    void Show();
    void Hide();
    bool IsShown() const;

    ~MovieOverlay();

private:
    MovieRect m_Frame;
    float m_Background[4] = {0, 0, 0, 1};
    int m_ScalingMode = kMovieScalingModeAspectFit;
    PictureSource m_Source;
    std::vector<std::shared_ptr<UICancelGestureRecognizer>> m_Recognizers;
};

// The root view's bounds in points: the window's content area, or headless the engine's screen at
// scale 2 (the main surface's before the engine has one, 375 x 667 points before either exists).
MovieRect RootViewBounds();
// The overlay drawn on top, null when none is shown.
MovieOverlay* TopMovieOverlay();
// A pointer event in window points (fingers as fractions of the root view): the top overlay takes
// it; false when no overlay is shown.
bool RouteTouchToMovieOverlay(const ShellPointerEvent& event);
// Draws the shown overlays, bottom first, onto the main surface (framebuffer 0) with a context of
// their own, and shows the surface when `show` (a swap in a window); false when none is shown or it
// cannot be drawn.
bool DrawMovieOverlays(bool show);
// The painter's context and texture go (the last overlay was hidden, or the display closes).
void ReleaseMovieOverlayPainter();
