/*
 * Runs the start-up splash as a small state machine over a caller-supplied clock: logos one after
 * another, a fade-out, then done. DrawForFrame is the frame's entry: it polls IsFinished, and Draw
 * advances the state through Update before painting the background and the logos of that moment.
 * The first Update fetches the setup from the setup source and calls Begin, so nothing is read
 * before the splash is needed. Drawing goes through the SplashPainter interface; the last part
 * implements it on the graphics device and fills the setup from the player settings and built-in
 * resources. One shared SplashScreen serves the displays drawn through DrawSplashScreenForDisplay.
 */
#include "Runtime/2D/SplashScreen.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Runtime/2D/Sprite.h"
#include "Runtime/Camera/DeviceMatrixUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/Assets/BuiltinResourceManager.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

namespace
{
    // Draw's fade multiplies the elapsed time by 2, the inverse of this value; change both
    // together.
    constexpr double kSplashFadeOutSeconds = 0.5;
    constexpr float kSplashMinimumLogoSeconds = 2.0f;
    constexpr float kSplashLogoFadeSeconds = 0.8f;

    // The sRGB curve up to 1, for example 0.5 becomes about 0.214. Values above 1 lie outside that
    // curve and take a plain 2.2 power.
    float SplashChannelToLinear(float c)
    {
        if (c <= 0.04045f)
            return c / 12.92f;
        if (c < 1.0f)
            return std::pow((c + 0.055f) / 1.055f, 2.4f);
        if (c == 1.0f)
            return 1.0f;
        return std::pow(c, 2.2f);
    }

    float SplashClamp01(float value) { return std::min(std::max(value, 0.0f), 1.0f); }
}

ColorRGBAf SplashGammaToLinear(const ColorRGBAf& color)
{
    // Alpha is coverage rather than light, so it passes through unconverted.
    return ColorRGBAf(SplashChannelToLinear(color.r), SplashChannelToLinear(color.g), SplashChannelToLinear(color.b), color.a);
}

// ---- State machine ---------------------------------------------------------------------------------

void SplashScreen::Begin(double now, const SplashSetup& setup)
{
    m_Setup = setup;
    m_State = kSplashShowingLogos;
    // Two clocks start together: m_StateStart restarts with each logo, while m_SplashStart stays
    // for effects that span the whole splash.
    m_StateStart = m_SplashStart = now;
    m_StateDuration = 0;
    m_Paused = false;
    switch (setup.animation)
    {
        // Draw and DrawLogo multiply these zooms by 0.05 per second, so 0.2 means 1% per second
        // for the background and 0.6 means 3% for a logo.
        case 1: m_BackgroundZoom = 0.2f; m_LogoZoom = 0.6f; break;
        case 2: m_BackgroundZoom = setup.backgroundZoom; m_LogoZoom = setup.logoZoom; break;
        default: m_BackgroundZoom = 0.0f; m_LogoZoom = 0.0f; break;
    }
    // Without the engine's logo its step still keeps its time; it draws nothing.
    if (!m_Setup.hasEngineLogo)
        m_Setup.engineLogo = SplashImage();

    // The total uses the same minimum as SelectLogo: durations of 1 and 3 seconds count as 2 + 3 =
    // 5. The final maximum covers an empty list, where the engine's logo may stand alone for 2
    // seconds.
    float total = 0.0f;
    bool engineLogoListed = false;
    for (const SplashLogoEntry& entry : m_Setup.logos)
    {
        total += std::max(entry.duration, kSplashMinimumLogoSeconds);
        engineLogoListed = engineLogoListed || entry.isEngineLogo;
    }
    m_TotalDuration = std::max(total, kSplashMinimumLogoSeconds);
    // The engine's logo accompanies the others only if it has no step of its own in the list,
    // which would show it twice.
    m_ShowEngineLogoBeneath = m_Setup.showEngineLogo && !engineLogoListed;

    m_LogoIndex = 0;
    // With an empty list and no engine logo wanted, m_StateDuration stays 0, so Update goes
    // straight on to the fade-out.
    if (!SelectLogo(0) && m_Setup.showEngineLogo)
    {
        // No logo of the project's: the engine's alone.
        m_ShowEngineLogoBeneath = false;
        SelectEngineLogo(nullptr);
    }
}

ColorRGBAf SplashScreen::EngineLogoTint() const
{
    // Style 0 draws the logo black, other styles white, matching the lightening and darkening in
    // GetBackgroundColor.
    return m_Setup.logoStyle != 0 ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(0, 0, 0, 1);
}

// Makes the entry at index the current logo and sets how long it shows. Returns false past the end
// of the list, leaving the duration to the caller.
bool SplashScreen::SelectLogo(size_t index)
{
    m_CurrentIsEngineLogo = false;
    if (index >= m_Setup.logos.size())
    {
        m_CurrentLogo.textureID = 0;
        return false;
    }
    const SplashLogoEntry& entry = m_Setup.logos[index];
    if (entry.isEngineLogo)
    {
        // The entry supplies only its duration; image and tint come from the setup's engine logo.
        SelectEngineLogo(&entry);
        return true;
    }
    // An entry whose sprite is missing keeps its time but shows no logo, since DrawLogo skips
    // texture 0.
    if (entry.exists)
    {
        m_CurrentLogo = entry.image;
        m_CurrentTint = ColorRGBAf(1, 1, 1, 1);
    }
    else
        m_CurrentLogo.textureID = 0;
    m_StateDuration = std::max(entry.duration, kSplashMinimumLogoSeconds);
    return true;
}

void SplashScreen::SelectEngineLogo(const SplashLogoEntry* entry)
{
    m_StateDuration = std::max(entry != nullptr ? entry->duration : 0.0f, kSplashMinimumLogoSeconds);
    m_CurrentLogo = m_Setup.engineLogo;
    m_CurrentTint = EngineLogoTint();
    m_CurrentIsEngineLogo = true;
}

// Moves on by at most one step per call, so a long frame cannot skip a logo.
void SplashScreen::Update(double now)
{
    if (m_Paused || m_State == kSplashDone)
        return;
    if (m_State == kSplashNotStarted)
    {
        SplashSetup setup;
        // A source that fails may have filled in part of the setup, so that is dropped for the
        // defaults.
        if (m_SetupSource != nullptr && !m_SetupSource(setup))
            setup = SplashSetup();
        Begin(now, setup);
    }
    if (float(now - m_StateStart) < m_StateDuration)
        return;
    if (m_State == kSplashShowingLogos)
    {
        ++m_LogoIndex;
        // Running out of logos is what ends this state; the fade-out then takes over the duration.
        if (!SelectLogo(m_LogoIndex))
        {
            m_State = kSplashFadingOut;
            m_StateDuration = kSplashFadeOutSeconds;
        }
    }
    else if (m_State == kSplashFadingOut)
        m_State = kSplashDone;
    // The next step counts from now rather than from the planned end: a 2-second logo first polled
    // at 2.3 is followed by one that starts at 2.3 and still gets its full time.
    m_StateStart = now;
}

bool SplashScreen::IsFinished(double now)
{
    // A splash not yet begun is finished only if it is disabled. An enabled one reports false
    // without starting, which lets DrawForFrame go on to the Draw that begins it.
    if (m_State == kSplashNotStarted)
        return !m_Enabled;
    Update(now);
    return m_State == kSplashDone;
}

void SplashScreen::StartFadeOut(double now)
{
    // Skips the remaining logos: from this state Update can only go on to done.
    m_State = kSplashFadingOut;
    m_StateDuration = kSplashFadeOutSeconds;
    m_StateStart = now;
}

void SplashScreen::Pause(bool pause, double now)
{
    if (pause)
    {
        m_PauseTime = now;
        m_Paused = true;
    }
    else
    {
        // The clock was held: the current state lasts as long as it had left.
        if (m_Paused)
            m_StateStart += now - m_PauseTime;
        m_Paused = false;
    }
}

// ---- Geometry and colours ----------------------------------------------------------------------------

Rectf SplashScreen::GetLogoArea(float w, float h)
{
    // The area lies halfway between the whole screen and its centred square. At 1920x1080, m is
    // 1080 and the result is x 210, y 0, 1500 wide and 1080 high.
    const float m = std::min(w, h);
    return Rectf((w - m) / 4, (h - m) / 4, (w + m) / 2, (h + m) / 2);
}

ColorRGBAf SplashScreen::GetBackgroundColor(const SplashSetup& setup)
{
    // White leaves the background image's own colours unchanged; the overlay applies to plain
    // colours only.
    if (setup.landscape.textureID != 0)
        return ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf c(setup.backgroundColor.r, setup.backgroundColor.g, setup.backgroundColor.b, 1.0f);
    const float o = setup.overlayOpacity;
    if (o > 0.0f)
    {
        if (setup.logoStyle == 1)
        {
            // Darkened towards black so that the white logos stand out.
            const float brightest = std::max(c.r, std::max(c.g, c.b));
            if (brightest > 0.5f)
            {
                // At opacity 1 this brings the brightest channel to exactly 0.5: (1, 0.6, 0.2)
                // gives k = 0.5 and (0.5, 0.3, 0.1). One factor for the three channels keeps the
                // hue.
                const float k = (1.0f - 0.5f / brightest) * o;
                c.r *= 1.0f - k;
                c.g *= 1.0f - k;
                c.b *= 1.0f - k;
            }
        }
        else if (setup.logoStyle == 0)
        {
            // Lightened towards white under the dark logos.
            const float darkest = std::min(c.r, std::min(c.g, c.b));
            if (darkest < 0.5f)
            {
                // The mirror case: a darkest channel of 0.2 gives k = 0.375 at opacity 1, and 0.2
                // * 0.625 + 0.375 = 0.5.
                const float k = (1.0f - 0.5f / (1.0f - darkest)) * o;
                c.r = c.r * (1.0f - k) + k;
                c.g = c.g * (1.0f - k) + k;
                c.b = c.b * (1.0f - k) + k;
            }
        }
    }
    return c;
}

const SplashImage* SplashScreen::GetBackgroundImage(const SplashSetup& setup, float w, float h)
{
    // The landscape image is the required one: without it a portrait image is ignored. A square
    // screen also takes landscape. GetBackgroundUVRect must choose by the same test, or the crop
    // would belong to the other image.
    if (setup.landscape.textureID == 0)
        return nullptr;
    if (setup.portrait.textureID != 0 && h > w)
        return &setup.portrait;
    return &setup.landscape;
}

Vector4f SplashScreen::GetBackgroundUVRect(const SplashSetup& setup, float d, float e)
{
    const bool portrait = setup.portrait.textureID != 0 && e > d;
    const SplashImage& image = portrait ? setup.portrait : setup.landscape;
    const float a = image.aspect;
    const Vector4f& u = image.uv;
    float hf = 1.0f, vf = 1.0f;
    // Crops the image so that it fills the screen undistorted; only one axis is cut. For aspect 2
    // on a 1200x800 screen, a * e is 1600, so hf = 0.75 and a full UV rect becomes x 0.125, width
    // 0.75, centred.
    if (d > a * e)
        vf = e * a / d;
    else
        hf = d / (a * e);
    return Vector4f(u.x + (u.z - hf * u.z) / 2, u.y + (u.w - vf * u.w) / 2, hf * u.z, vf * u.w);
}

ColorRGBAf SplashScreen::ToDrawn(const ColorRGBAf& color) const
{
    // Setup colours are stored in gamma space and converted only when the project renders in
    // linear space.
    return m_Setup.linearColorSpace ? SplashGammaToLinear(color) : color;
}

// ---- Drawing ------------------------------------------------------------------------------------------

void SplashScreen::DrawLogo(double now, const Rectf& rect, const SplashImage& image, bool zoom, bool aligned, const ColorRGBAf& tint,
                            float scale, double start, double end, SplashPainter& painter) const
{
    if (image.textureID == 0)
        return;
    // The nearer end of the interval sets the alpha. A 2-second logo fades in for 0.8, holds for
    // 0.4 and fades out for 0.8; outside the interval the value is negative, clamps to 0 and
    // nothing is drawn.
    const float alpha = SplashClamp01(float(std::min(end - now, now - start)) / kSplashLogoFadeSeconds);
    if (alpha <= 0.0f)
        return;
    // The logo grows towards full size as its end nears: with zoom 0.6 and 2 seconds left, f is 1
    // / 1.06, about 0.94.
    const float f = zoom ? 1.0f / (float(end - now) * m_LogoZoom * 0.05f + 1.0f) : 1.0f;
    const float boxWidth = f * scale * rect.width, boxHeight = f * scale * rect.height;
    const float boxX = rect.x + (rect.width - boxWidth) / 2;
    // An aligned box stays on the rect's y edge while it grows, which keeps its distance to
    // whatever lies across that edge; otherwise it grows about the centre.
    const float boxY = aligned ? rect.y : rect.y + (rect.height - boxHeight) / 2;
    float logoWidth = boxWidth, logoHeight = boxHeight;
    // Fits the image inside the box at its own aspect: a 400x100 box with aspect 2 gives a 200x100
    // logo, moved in by 100 on each side.
    if (boxHeight * image.aspect < boxWidth)
        logoWidth = boxHeight * image.aspect;
    else
        logoHeight = image.aspect > 0.0f ? boxWidth / image.aspect : boxHeight;
    const Rectf logo(boxX + (boxWidth - logoWidth) / 2, boxY + (boxHeight - logoHeight) / 2, logoWidth, logoHeight);
    ColorRGBAf color = ToDrawn(ColorRGBAf(tint.r, tint.g, tint.b, 1.0f));
    // The fade is set after the colour conversion, and the tint's own alpha is not used.
    color.a = alpha;
    painter.DrawQuad(logo, image.textureID, color, image.uv);
}

void SplashScreen::Draw(double now, bool clearBackground, float w, float h, SplashPainter& painter)
{
    // Runs before the painter is asked, so the splash keeps its time even while the device cannot
    // draw.
    Update(now);
    // A failed BeginDrawing needs no EndDrawing; after a successful one, each way out must call
    // it.
    if (!painter.BeginDrawing())
        return;
    if (clearBackground)
    {
        const ColorRGBAf& stored = m_Setup.backgroundColor;
        ColorRGBAf clear = ToDrawn(stored);
        clear.a = stored.a;
        painter.Clear(clear);
    }
    if (m_State == kSplashDone)
    {
        painter.EndDrawing();
        return;
    }

    // Background.
    ColorRGBAf background = ToDrawn(GetBackgroundColor(m_Setup));
    if (m_State == kSplashFadingOut && !m_Paused)
    {
        // Smoothstep over the fade: halfway, at 0.25 seconds, t and s are both 0.5; the curve is
        // flat at both ends, so the fade starts and stops softly.
        const float t = SplashClamp01(2.0f * float(std::min(now - m_StateStart, kSplashFadeOutSeconds)));
        const float s = 3 * t * t - 2 * t * t * t;
        background.a *= 1.0f - s;
    }
    const Rectf screen(0, 0, w, h);
    if (const SplashImage* image = GetBackgroundImage(m_Setup, w, h))
    {
        Vector4f uv = GetBackgroundUVRect(m_Setup, w, h);
        // The image zooms out slowly over the whole splash.
        const float z = m_BackgroundZoom * 0.05f;
        const float T = m_TotalDuration;
        const float e = float(now - m_SplashStart);
        // The factor is 1 at the start and 1 / (z * T + 1) at the end, so the visible part of the
        // image shrinks about its centre. With z = 0.01 and T = 4 it ends near 0.96. It does not
        // exceed 1, so the crop stays inside the one GetBackgroundUVRect returned.
        const float c = (z * (T - e) + 1.0f) / (z * T + 1.0f);
        const float centreX = uv.x + uv.z / 2, centreY = uv.y + uv.w / 2;
        uv.z *= c;
        uv.w *= c;
        uv.x = centreX - uv.z / 2;
        uv.y = centreY - uv.w / 2;
        painter.DrawQuad(screen, image->textureID, background, uv);
    }
    else
        painter.DrawQuad(screen, 0, background, Vector4f(0, 0, 1, 1));

    // Logos.
    if (m_State == kSplashShowingLogos)
    {
        const Rectf area = GetLogoArea(w, h);
        const float m = std::min(w, h);
        const double logoEnd = m_StateStart + m_StateDuration;
        if (m_ShowEngineLogoBeneath)
        {
            // The current logo takes the half of the screen from h / 2 on, held on that edge, with
            // its own step's times.
            DrawLogo(now, Rectf(area.x, h / 2, area.width, h / 2), m_CurrentLogo, true, true, m_CurrentTint, 0.8f, m_StateStart, logoEnd, painter);
            // The engine's logo is timed by the whole splash, so it fades in and out once while
            // the others change. Its band is 0.21 * m high, centred at 27.5% of the area's height;
            // at 1920x1080 that is y 183.6, height 226.8.
            DrawLogo(now, Rectf(area.x, area.y + 0.275f * area.height - 0.105f * m, area.width, 0.21f * m), m_Setup.engineLogo, false, false,
                     EngineLogoTint(), 1.0f, m_SplashStart, m_SplashStart + m_TotalDuration, painter);
        }
        else if (m_CurrentIsEngineLogo)
            DrawLogo(now, Rectf(area.x, area.y + area.height / 2 - 0.105f * m, area.width, 0.21f * m), m_CurrentLogo, true, false, m_CurrentTint,
                     1.0f, m_StateStart, logoEnd, painter);
        else
            DrawLogo(now, area, m_CurrentLogo, true, false, m_CurrentTint, 0.8f, m_StateStart, logoEnd, painter);
    }
    painter.EndDrawing();
}

void SplashScreen::DrawForFrame(double now, float w, float h, SplashPainter& painter)
{
    if (!IsFinished(now))
        Draw(now, m_State < kSplashFadingOut, w, h, painter);
}

// ---- The player's splash ---------------------------------------------------------------------------

namespace
{
    constexpr const char* kSplashEngineLogoName = "VeltoSplash-cube.png";
    constexpr const char* kSplashQuadShaderName = "Hidden/Internal-GUITexture";

    SplashImage SplashSpriteImage(const Sprite& sprite)
    {
        SplashImage image;
        const SpriteRenderData& data = sprite.GetRenderData();
        Texture2D* texture = data.texture;
        const Rectf& rect = sprite.GetRect();
        // The aspect comes from the sprite's rect, while the UVs come from its place in the
        // texture: 256 texels at x 512 of a 1024-wide texture give u 0.5, width 0.25. A rect
        // without height counts as square.
        image.aspect = rect.height > 0.0f ? rect.width / rect.height : 1.0f;
        if (texture == nullptr)
            return image;
        image.textureID = texture->GetInstanceID();
        const float w = float(texture->GetDataWidth()), h = float(texture->GetDataHeight());
        const Rectf& r = data.textureRect;
        if (w > 0.0f && h > 0.0f)
            image.uv = Vector4f(r.x / w, r.y / h, r.width / w, r.height / h);
        return image;
    }

    SplashImage SplashBackgroundImage(const Texture2DRef& reference, float aspect, const SettingsRect& uvs)
    {
        SplashImage image;
        Texture2D* texture = PPtr<Texture2D>(reference.instanceID);
        // An unset or unresolved reference gives an image without a texture, which the background
        // choice treats as absent.
        if (texture == nullptr)
            return image;
        image.textureID = texture->GetInstanceID();
        image.aspect = aspect;
        image.uv = Vector4f(uvs.x, uvs.y, uvs.width, uvs.height);
        return image;
    }

    bool ReadPlayerSplashSetup(SplashSetup& setup)
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        if (settings == nullptr)
            return false;
        const SplashScreenSettings& splash = settings->GetSplashScreen();
        setup.showEngineLogo = splash.m_ShowVeltoSplashLogo;
        setup.logoStyle = splash.m_SplashScreenLogoStyle;
        setup.animation = splash.m_SplashScreenAnimation;
        setup.backgroundZoom = splash.m_SplashScreenBackgroundAnimationZoom;
        setup.logoZoom = splash.m_SplashScreenLogoAnimationZoom;
        setup.overlayOpacity = splash.GetOverlayOpacity();
        setup.backgroundColor = splash.m_SplashScreenBackgroundColor;
        setup.landscape = SplashBackgroundImage(splash.m_SplashScreenBackgroundLandscape, splash.m_SplashScreenBackgroundLandscapeAspect,
                                                splash.m_SplashScreenBackgroundLandscapeUvs);
        setup.portrait = SplashBackgroundImage(splash.m_SplashScreenBackgroundPortrait, splash.m_SplashScreenBackgroundPortraitAspect,
                                               splash.m_SplashScreenBackgroundPortraitUvs);
        setup.linearColorSpace = settings->GetActiveColorSpace() == 1;

        // Looked up quietly: built-in resources without the engine's logo are expected.
        BuiltinResourceManager& resources = GetBuiltinResourceManager();
        // The ID lookup comes first, so GetResource is called only for a logo that is there.
        Sprite* engineLogo = resources.FindResourceInstanceID(TYPEOF(Sprite), kSplashEngineLogoName) != 0
                                 ? static_cast<Sprite*>(resources.GetResource(TYPEOF(Sprite), kSplashEngineLogoName))
                                 : nullptr;
        setup.hasEngineLogo = engineLogo != nullptr;
        if (engineLogo != nullptr)
            setup.engineLogo = SplashSpriteImage(*engineLogo);
        for (const SplashScreenLogo& logo : splash.m_SplashScreenLogos)
        {
            SplashLogoEntry entry;
            entry.duration = logo.duration;
            Sprite* sprite = PPtr<Sprite>(logo.logo.instanceID);
            if (sprite != nullptr)
            {
                entry.exists = true;
                // Compared by object identity; with no engine logo loaded this is false, as sprite
                // is not null here.
                entry.isEngineLogo = sprite == engineLogo;
                entry.image = SplashSpriteImage(*sprite);
            }
            // Added even without a sprite, so that the entry's time still counts.
            setup.logos.push_back(entry);
        }
        return true;
    }

    // Draws on the graphics device in the screen's pixels, with the quad material of the GUI texture
    // shader; the shader doubles the vertex colour, so the quad's colour is halved.
    class DeviceSplashPainter : public SplashPainter
    {
    public:
        DeviceSplashPainter(GfxDevice& device, int display, Material* material) : m_Device(device), m_Display(display), m_Material(material) {}

        bool BeginDrawing() override
        {
            if (!m_Device.IsValidState())
            {
                (void)m_Device.HandleInvalidState();
                return false;
            }
            // Remembers whether this painter opened the frame, so EndDrawing leaves a frame begun
            // by the caller open.
            m_BeganFrame = !m_Device.GetRenderState().insideFrame;
            if (m_BeganFrame)
                m_Device.BeginFrame();
            // Saves the matrices before the next call replaces them with pixel coordinates.
            m_Matrices.emplace(m_Device);
            SetupPixelCorrectCoordinates(m_Device, m_Display);
            return true;
        }

        void EndDrawing() override
        {
            // Restores the matrices while the frame is still open.
            m_Matrices.reset();
            if (m_BeganFrame)
                m_Device.EndFrame();
        }

        void Clear(const ColorRGBAf& color) override
        {
            const float rgba[4] = {color.r, color.g, color.b, color.a};
            GraphicsHelperClear(m_Device, 7, rgba, 1.0f, 0, nullptr);
        }

        void DrawQuad(const Rectf& rect, int32_t textureID, const ColorRGBAf& color, const Vector4f& uv) override
        {
            // Without the material quads are skipped, while Clear still works.
            if (m_Material == nullptr)
                return;
            Texture* texture = textureID != 0 ? static_cast<Texture*>(PPtr<Texture>(textureID)) : static_cast<Texture*>(GetWhiteTexture());
            m_Material->SetTextureFromScript(ShaderPropertyNameToID("_MainTex"), texture);
            ShaderPassContext* context = GetGlobalPassContext();
            // The vertices need an active pass, so a missing context or a failed SetPass drops the
            // quad before ImmediateBegin.
            if (context == nullptr || m_Material->SetPass(0, *context, 0) == -1)
                return;
            m_Device.ImmediateBegin(kPrimitiveQuads, 0xFFFFFFFFu);
            m_Device.ImmediateColor(color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a * 0.5f);
            // Each row is u, v, x, y. The corners run around the edge in order, as a quad
            // primitive needs; swapping two would fold it.
            const float corners[4][4] = {
                {uv.x, uv.y, rect.x, rect.y},
                {uv.x, uv.y + uv.w, rect.x, rect.y + rect.height},
                {uv.x + uv.z, uv.y + uv.w, rect.x + rect.width, rect.y + rect.height},
                {uv.x + uv.z, uv.y, rect.x + rect.width, rect.y},
            };
            for (const auto& corner : corners)
            {
                m_Device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
                m_Device.ImmediateVertex(corner[2], corner[3], 0.0f);
            }
            m_Device.ImmediateEnd();
        }

    private:
        GfxDevice& m_Device;
        int m_Display;
        Material* m_Material;
        // The device's matrices, restored when the splash is drawn.
        std::optional<DeviceMVPMatricesState> m_Matrices;
        bool m_BeganFrame = false;
    };

    SplashScreen s_PlayerSplash;
    bool s_PlayerSplashConfigured = false;
    PPtr<Material> s_SplashQuadMaterial;

    Material* SplashQuadMaterial()
    {
        // Created on first use and then reused; if the reference no longer resolves, a new one is
        // made. A missing shader caches nothing, so the next call looks again.
        if (Material* material = s_SplashQuadMaterial)
            return material;
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader(kSplashQuadShaderName) : nullptr;
        if (shader == nullptr)
            return nullptr;
        Material* material = Material::CreateMaterial(shader, 61);
        s_SplashQuadMaterial = material;
        return material;
    }
}

SplashScreen& GetPlayerSplashScreen() { return s_PlayerSplash; }

void DrawSplashScreenForDisplay(int displayIndex)
{
    // Done once, and only when the player settings exist; until then each call returns without
    // drawing and the next one tries again. The setup itself is read later, by the splash's first
    // Update.
    if (!s_PlayerSplashConfigured)
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        if (settings == nullptr)
            return;
        s_PlayerSplashConfigured = true;
        s_PlayerSplash.SetEnabled(settings->GetSplashScreen().m_ShowVeltoSplashScreen);
        s_PlayerSplash.SetSetupSource(&ReadPlayerSplashSetup);
    }
    TimeManager* time = GetTimeManagerPtr();
    ScreenManager* screen = GetScreenManagerPtr();
    if (time == nullptr || screen == nullptr)
        return;
    // The painter lives for this call only, while the splash's state persists between frames.
    DeviceSplashPainter painter(GetGfxDevice(), displayIndex, SplashQuadMaterial());
    s_PlayerSplash.DrawForFrame(time->GetRealtimeSinceStartup(), float(screen->GetWidth()), float(screen->GetHeight()), painter);
}
