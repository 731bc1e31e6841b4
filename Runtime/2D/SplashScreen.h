#pragma once
// The start-up splash screen: a background (a colour, or an image slowly zooming) under each logo of
// the player settings' logo list in turn, optionally with the engine's logo small beneath, every
// logo fading in and out, and a short fade of the whole splash at the end. SplashScreen is the state
// machine over the time since start-up, drawing through a SplashPainter; the player's frame draws
// the process-wide one over each display (DrawSplashScreenForDisplay) until it has finished.
// Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Transform/Rectf.h"

struct SplashScreenSettings;

// A picture the splash draws: a texture by instance id (0: none), the part of it to show as
// (u, v, width, height) and the width / height of that part.
struct SplashImage
{
    int32_t textureID = 0;
    Vector4f uv{0, 0, 1, 1};
    float aspect = 1.0f;
};

// One entry of the logo list: its sprite's picture when the sprite exists, and whether that sprite is
// the engine's own logo.
struct SplashLogoEntry
{
    bool exists = false;
    bool isEngineLogo = false;
    SplashImage image;
    float duration = 2.0f;
};

// Everything the splash reads once when it begins, taken from the player settings and the sprites.
struct SplashSetup
{
    bool showEngineLogo = true;
    int32_t logoStyle = 1;
    int32_t animation = 1;
    float backgroundZoom = 1.0f;  // the custom animation's zooms
    float logoZoom = 1.0f;
    float overlayOpacity = 1.0f;
    ColorRGBAf backgroundColor{0, 0, 0, 1};
    // The background images (texture id 0: none) with their aspects and stored UVs.
    SplashImage landscape;
    SplashImage portrait;
    std::vector<SplashLogoEntry> logos;
    // The engine's logo; absent, its step keeps its time and draws nothing.
    bool hasEngineLogo = false;
    SplashImage engineLogo;
    // Colours reach the device in linear space.
    bool linearColorSpace = false;
};

// What the splash draws onto; the player's painter draws on the graphics device.
class SplashPainter
{
public:
    virtual ~SplashPainter() = default;
    // False when nothing can be drawn now (an invalid device handles its state and the frame is skipped).
    virtual bool BeginDrawing() { return true; }
    virtual void EndDrawing() {}
    // Colour, depth (1) and stencil (0) of the whole target.
    virtual void Clear(const ColorRGBAf& color) = 0;
    // A rectangle in pixels from the bottom left, its texture (0: the built-in white one) tinted by
    // the colour, showing the UV rectangle (u, v, width, height).
    virtual void DrawQuad(const Rectf& rect, int32_t textureID, const ColorRGBAf& color, const Vector4f& uv) = 0;
};

enum SplashState
{
    kSplashNotStarted = 0,
    kSplashShowingLogos = 1,
    kSplashFadingOut = 2,
    kSplashDone = 3,
};

class SplashScreen
{
public:
    // The splash reads its setup when it begins, from this function (the player's reads the settings).
    using SetupSource = bool (*)(SplashSetup& setup);

    // Whether the splash is shown at all; the state machine starts on the first update.
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool IsEnabled() const { return m_Enabled; }

    void Begin(double now, const SplashSetup& setup);
    void Update(double now);
    // Started: updates, then whether it is done. Not started: whether it is disabled.
    bool IsFinished(double now);
    bool IsFading() const { return m_State > kSplashShowingLogos; }
    void StartFadeOut(double now);
    void Pause(bool pause, double now);
    // Updates (beginning with the setup when not started), then draws the frame's splash.
    void Draw(double now, bool clearBackground, float screenWidth, float screenHeight, SplashPainter& painter);
    // The frame's splash while it has not finished; the background is cleared until the fade.
    void DrawForFrame(double now, float screenWidth, float screenHeight, SplashPainter& painter);
    void SetSetupSource(SetupSource source) { m_SetupSource = source; }

    int GetState() const { return m_State; }
    double GetStateDuration() const { return m_StateDuration; }
    float GetTotalDuration() const { return m_TotalDuration; }
    bool ShowsEngineLogoBeneath() const { return m_ShowEngineLogoBeneath; }
    // The current logo's picture (texture id 0: nothing to draw) and tint.
    const SplashImage& GetCurrentLogo() const { return m_CurrentLogo; }

    // (x, y, width, height) of the square area the logos are fitted into.
    static Rectf GetLogoArea(float screenWidth, float screenHeight);
    // The background's colour before the colour-space conversion: white under an image, else the
    // setting darkened (logo style 1) or lightened (style 0) by the overlay opacity.
    static ColorRGBAf GetBackgroundColor(const SplashSetup& setup);
    // The background image for the screen, or null: the portrait one only on a screen taller than
    // wide, and neither without a landscape image.
    static const SplashImage* GetBackgroundImage(const SplashSetup& setup, float screenWidth, float screenHeight);
    // The part of the background image covering the screen without distortion, cropped about its centre.
    static Vector4f GetBackgroundUVRect(const SplashSetup& setup, float screenWidth, float screenHeight);

private:
    bool SelectLogo(size_t index);
    void SelectEngineLogo(const SplashLogoEntry* entry);
    ColorRGBAf EngineLogoTint() const;
    void DrawLogo(double now, const Rectf& rect, const SplashImage& image, bool zoom, bool aligned, const ColorRGBAf& tint, float scale,
                  double start, double end, SplashPainter& painter) const;
    ColorRGBAf ToDrawn(const ColorRGBAf& color) const;

    bool m_Enabled = false;
    SetupSource m_SetupSource = nullptr;
    SplashSetup m_Setup;
    int m_State = kSplashNotStarted;
    double m_StateStart = 0;
    double m_StateDuration = 0;
    double m_SplashStart = 0;
    bool m_Paused = false;
    double m_PauseTime = 0;
    float m_BackgroundZoom = 0;
    float m_LogoZoom = 0;
    float m_TotalDuration = 2.0f;
    bool m_ShowEngineLogoBeneath = false;
    size_t m_LogoIndex = 0;
    SplashImage m_CurrentLogo;
    ColorRGBAf m_CurrentTint{1, 1, 1, 1};
    bool m_CurrentIsEngineLogo = false;
};

// Each channel's sRGB value in linear space.
ColorRGBAf SplashGammaToLinear(const ColorRGBAf& color);

// The player's splash: enabled from the player settings at the first draw, drawn over the display
// through the graphics device while it has not finished.
void DrawSplashScreenForDisplay(int displayIndex);
SplashScreen& GetPlayerSplashScreen();
