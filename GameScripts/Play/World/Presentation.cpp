/*
 * Drives small visual behaviours: a marker that follows the player's height, lightmap set-up,
 * rotators, aspect scaling, colour pulses, camera-facing objects, a delayed quit and loading
 * indicators. Longer animations are coroutines: a Start function starts an iterator from the
 * unnamed namespace, which advances a step, yields until the end of the frame or for a set time,
 * and resumes. Settings and results live in the component's fields, while the progress of an
 * animation lives in the iterator's locals. Some behaviours follow the game clock and others
 * engine time, so slow motion doesn't affect them alike. DeclarePresentationClasses registers the
 * classes, fields and methods with the managed runtime by name.
 */
#include "GameScripts/Play/World/Presentation.h"

#include <cmath>
#include <string>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/LightingQualityApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;

    bool PrLive(ve::Object* object) { return ve::Object_op_Implicit(object); }
    // A null array counts as empty, so loops bounded by this length need no null test of their
    // own.
    size_t PrLength(managed::Array* array) { return array != nullptr ? array->Length() : 0; }
    template <class T>
    T* PrAt(managed::Array* array, size_t index)
    {
        // There is no bounds check: the index must be below PrLength of the same array. The
        // element itself may be null, so callers test it before use.
        return static_cast<T*>(array->Elements<managed::Object*>()[index]);
    }
    ve::Transform* PrOwn(ve::Component* self) { return ve::Component_get_transform(self); }

    TimeScaler* PrClock()
    {
        TimeScaler* clock = TimeScaler::GetInstance();
        return PrLive(clock) ? clock : nullptr;
    }
    // The game clock's frame and fixed-step deltas (the engine's without a clock).
    float PrGameDelta() { return PrClock() != nullptr ? TimeScaler_GetDeltaTime(PrClock()) : ve::Time_get_deltaTime(); }
    float PrGameFixedDelta() { return PrClock() != nullptr ? TimeScaler_GetFixedDeltaTime(PrClock()) : ve::Time_get_fixedDeltaTime(); }

    ve::Transform* PrPlayerTransform()
    {
        // Null means that there is no director or no live player yet; PrFollowPlayerHeight polls
        // on that.
        GameDirector* director = GameDirector_Find();
        if (director == nullptr || !PrLive(director->player))
            return nullptr;
        return PrOwn(director->player);
    }

    void PrSetScale(ve::Transform* transform, float s)
    {
        if (PrLive(transform))
            ve::Transform_set_localScale(transform, Vector3{s, s, s});
    }

    // ---- PlayerHeightMarker ----
    managed::Iterator PrFollowPlayerHeight(PlayerHeightMarker* self)
    {
        // The marker may start before the player exists, so the routine looks again each frame
        // until one is found.
        while (PrPlayerTransform() == nullptr)
            co_yield ve::NewWaitForEndOfFrame();
        self->playerTransform = PrPlayerTransform();
        // Without a spinner the routine ends here. The player's transform has been stored by then,
        // but the marker's height is not followed.
        if (!PrLive(self->spinner))
            co_return;
        for (;;)
        {
            // Once the stored player is gone the routine ends for good; it doesn't go back to
            // waiting for a new one.
            if (!PrLive(self->playerTransform))
                co_return;
            ve::Transform* own = PrOwn(self);
            ve::Transform* parent = ve::Transform_get_parent(own);
            // x and z come from the parent, or from the marker itself when it has none, and y
            // comes from the player. A player at y 12 puts the marker at y 7.
            const Vector3 base = PrLive(parent) ? ve::Transform_get_position(parent) : ve::Transform_get_position(own);
            const float y = ve::Transform_get_position(self->playerTransform).y - 5.0f;
            ve::Transform_set_position(own, Vector3{base.x, y, base.z});
            // spinnerSpeed is in degrees per second of game time: the default 80 turns the spinner
            // 1.6 degrees in a 0.02 s frame.
            ve::Transform_Rotate(self->spinner, Vector3{0.0f, self->spinnerSpeed * PrGameDelta(), 0.0f}, int32_t(ve::Space::Self));
            co_yield ve::NewWaitForEndOfFrame();
        }
    }

    // ---- ColourPulse ----
    float PrPulseDelta(ColourPulse* self) { return self->useEngineDelta ? ve::Time_get_deltaTime() : PrGameDelta(); }
    // The callers step t past both ends, so it is clamped here: a t of 1.03 shows exactly colourB
    // and -0.02 exactly colourA.
    void PrPulseApply(ColourPulse* self, float t) { ColourPulse_ApplyColour(self, ve::Color_Lerp(self->colourA, self->colourB, ve::Mathf_Clamp01(t))); }

    managed::Iterator PrPulse(ColourPulse* self)
    {
        co_yield ve::NewWaitForEndOfFrame();
        for (;;)
        {
            float t = 0.0f;
            // The time is turned into progress per second: a fadeInTime of 2 with frames of 0.5 s
            // gives t = 0.25, 0.5, 0.75 and 1. The fields are read at the start of each fade, so a
            // change made during one shows from the next.
            float rate = 1.0f / self->fadeInTime;
            // t restarts at 0, so this loop runs and yields at least once per outer pass. That
            // keeps the endless loop from holding up the frame even when pingPong is off.
            while (t < 1.0f)
            {
                t += PrPulseDelta(self) * rate;
                PrPulseApply(self, t);
                co_yield ve::NewWaitForEndOfFrame();
            }
            // Without pingPong the next pass starts at t = 0 again, so the colour jumps from
            // colourB back towards colourA instead of fading.
            if (!self->pingPong)
                continue;
            rate = 1.0f / self->fadeOutTime;
            while (t > 0.0f)
            {
                t -= PrPulseDelta(self) * rate;
                PrPulseApply(self, t);
                co_yield ve::NewWaitForEndOfFrame();
            }
        }
    }

    managed::Iterator PrQuitLater()
    {
        // The delay is fixed here and the iterator takes no component, so nothing on
        // QuitAfterDelay can change it.
        co_yield ve::NewWaitForSeconds(5.0f);
        ve::Application_Quit();
    }

    // ---- FillSpinner ----
    managed::Iterator PrFill(FillSpinner* self)
    {
        // One direction takes cycleDuration, so filling and emptying together take twice that, 2 s
        // at the default of 1. The rate is worked out once, so later changes to the field don't
        // reach a running routine.
        const float rate = 1.0f / self->cycleDuration;
        for (;;)
        {
            if (PrLive(self->fillImage))
                ve::UI::Image_set_fillClockwise(self->fillImage, true);
            float fill = 0.0f;
            do
            {
                fill += ve::Time_get_deltaTime() * rate;
                if (PrLive(self->fillImage))
                    ve::UI::Image_set_fillAmount(self->fillImage, fill);
                co_yield ve::NewWaitForEndOfFrame();
            } while (fill < 1.0f);
            // Flipping the direction at full makes a radial image empty from the point where it
            // began to fill, so the gap runs round the same way as the fill did.
            if (PrLive(self->fillImage))
                ve::UI::Image_set_fillClockwise(self->fillImage, false);
            while (fill > 0.0f)
            {
                fill -= ve::Time_get_deltaTime() * rate;
                if (PrLive(self->fillImage))
                    ve::UI::Image_set_fillAmount(self->fillImage, fill);
                co_yield ve::NewWaitForEndOfFrame();
            }
        }
    }

    // ---- LoadingAnimator ----
    managed::Iterator PrTextCycle(LoadingAnimator* self)
    {
        // The values index kLoadingTexts, which therefore needs at least four entries. One round
        // is six steps of 0.2 s, so 1.2 s, and the last text shows once per round.
        static constexpr int kOrder[] = {0, 1, 2, 1, 0, 3};
        co_yield ve::NewWaitForSeconds(0.2f);
        for (;;)
            for (int index : kOrder)
            {
                if (PrLive(self->cycleText))
                    ve::UI::Text_set_text(self->cycleText, managed::StringNew(GamePresentation::kLoadingTexts[index]));
                // The wait also happens without a text object; without it the endless loop would
                // never yield.
                co_yield ve::NewWaitForSeconds(0.2f);
            }
    }

    // Sets size and opacity of both marks together. The alpha in the passed colour is overwritten,
    // so only its red, green and blue count.
    void PrMarks(LoadingAnimator* self, ve::Color colour, float alpha, float scale)
    {
        colour.a = alpha;
        for (ve::UI::Graphic* mark : {self->markA, self->markB})
            if (PrLive(mark))
            {
                ve::Transform_set_localScale(PrOwn(mark), Vector3{scale, scale, scale});
                ve::UI::Graphic_set_color(mark, colour);
            }
    }

    // Plays one burst of flashes and then starts a fresh copy of itself through
    // LoadingAnimator_FlashRoutine instead of looping. Each burst therefore draws a new waiting
    // time and reads flashTime and the mark colour again.
    managed::Iterator PrFlash(LoadingAnimator* self)
    {
        co_yield ve::NewWaitForSeconds(ve::Random_Range(self->flashWaitMin, self->flashWaitMax));
        // With a flashTime of 0.1 the rate is 5 per second, so each of the two loops below takes
        // about 0.2 s.
        const float rate = 0.5f / self->flashTime;
        const ve::Color colour = PrLive(self->markA) ? ve::UI::Graphic_get_color(self->markA) : ve::Color{1.0f, 1.0f, 1.0f, 1.0f};
        // The limit is drawn anew before each pass. The integer range leaves out its upper end, so
        // it is 1, 2 or 3: the first flash is certain, a second follows with a chance of 2 in 3, a
        // third after that with 1 in 3, and a fourth can't happen.
        for (int32_t n = 0; n < ve::Random_Range(1, 4); ++n)
        {
            for (ve::UI::Graphic* mark : {self->markA, self->markB})
            {
                // Drawn inside the loop, so each mark gets its own angle.
                const float angle = ve::Random_Range(0.0f, 360.0f);
                if (PrLive(mark))
                    ve::Transform_set_localEulerAngles(PrOwn(mark), Vector3{0.0f, 0.0f, angle});
            }
            float t = 0.0f;
            do
            {
                PrMarks(self, colour, t, t);
                t += rate * ve::Time_get_deltaTime();
                co_yield ve::NewWaitForEndOfFrame();
            } while (t < 1.0f);
            while (t > 0.0f)
            {
                // t enters this loop at 1 or a little above, so 1 - t can be slightly negative and
                // is clamped: 1.1 gives 0 and 0.25 gives 0.75.
                const float shown = ve::Mathf_Clamp01(1.0f - t);
                PrMarks(self, colour, shown, shown);
                t -= rate * ve::Time_get_deltaTime();
                co_yield ve::NewWaitForEndOfFrame();
            }
            // Zero scale hides the marks between flashes; their colour keeps the alpha of the last
            // frame.
            for (ve::UI::Graphic* mark : {self->markA, self->markB})
                if (PrLive(mark))
                    ve::Transform_set_localScale(PrOwn(mark), Vector3{0.0f, 0.0f, 0.0f});
        }
        (void)ve::MonoBehaviour_StartCoroutine(self, LoadingAnimator_FlashRoutine(self));
    }

    // One frame of a sway phase: turn and slide toward the side by the ease factor.
    void PrSwayStep(LoadingAnimator* self, bool left, float ease, float dt)
    {
        if (!PrLive(self->swayTarget))
            return;
        // With swaySpeed 30, ease 1 and a frame of 0.02 s this turns by 0.6 degrees, and the slide
        // below is the same 0.6 times swayDistance, 1.8 units at the default 3.
        const float turn = self->swaySpeed * ease * dt;
        ve::Transform_Rotate(self->swayTarget, Vector3{0.0f, 0.0f, left ? turn : -turn}, int32_t(ve::Space::Self));
        const Vector3 side = left ? ve::Vector3_get_left() : ve::Vector3_op_UnaryNegation(ve::Vector3_get_left());
        // The slide is in world space while the turn is in the target's own, so the target keeps
        // moving along the horizontal axis however far it is tilted.
        ve::Transform_Translate(self->swayTarget, ve::Vector3_op_Multiply(side, dt * self->swaySpeed * ease * self->swayDistance), int32_t(ve::Space::World));
    }

    // Repeats three phases: left, right past the rest position, and left again to level. In each
    // phase p grows by dt times swaySpeed without the ease factor, so the phase lasts amount /
    // swaySpeed seconds, while the angle really turned is smaller than the amount. At 30 degrees
    // and speed 30 the first phase takes 1 s and turns about 27 degrees.
    managed::Iterator PrSway(LoadingAnimator* self)
    {
        float amount = ve::Random_Range(self->swayMin, self->swayMax);
        for (;;)
        {
            bool moved = false;
            // Phase 1: left; eases out over its last fifth.
            float ease = 1.0f;
            for (float p = 0.0f; p < amount;)
            {
                // The division can't be by zero: the loop is entered only when p, starting at 0,
                // is below amount.
                const float f = p / amount;
                // The ease falls in a straight line from 1 at four fifths of the phase through 0.5
                // at nine tenths to 0 at the end, without a jump at the start of the fall.
                if (f >= 0.8f)
                    ease = 5.0f - 5.0f * f;
                const float dt = ve::Time_get_deltaTime();
                PrSwayStep(self, true, ease, dt);
                p += dt * self->swaySpeed;
                moved = true;
                co_yield ve::NewWaitForEndOfFrame();
            }
            // Phase 2: right, through the rest position to a new amount; eases in and out.
            const float across = amount + ve::Random_Range(self->swayMin, self->swayMax);
            for (float p = 0.0f; p < across;)
            {
                const float f = p / across;
                // At p = 0 the ease is 0, so the first frame doesn't move the target. The phase
                // still gets going because p advances by the speed alone.
                ease = f <= 0.2f ? 5.0f * f : (f >= 0.8f ? 5.0f - 5.0f * f : 1.0f);
                const float dt = ve::Time_get_deltaTime();
                PrSwayStep(self, false, ease, dt);
                p += dt * self->swaySpeed;
                moved = true;
                co_yield ve::NewWaitForEndOfFrame();
            }
            // Phase 3: left, back by the current tilt; eases in.
            float tilt = PrLive(self->swayTarget) ? ve::Transform_get_localEulerAngles(self->swayTarget).z : 0.0f;
            // Euler angles read back as 0 to 360, so a tilt of 20 degrees to the right arrives as
            // 340 and is turned into its size, 20.
            if (tilt > 180.0f)
                tilt = 360.0f - tilt;
            for (float p = 0.0f; p < tilt;)
            {
                const float f = p / tilt;
                // Starts gently but doesn't ease out, because the next round's first phase goes on
                // in the same direction at full speed.
                ease = f <= 0.2f ? 5.0f * f : 1.0f;
                const float dt = ve::Time_get_deltaTime();
                PrSwayStep(self, true, ease, dt);
                p += dt * self->swaySpeed;
                moved = true;
                co_yield ve::NewWaitForEndOfFrame();
            }
            // The next swing to the left is as large as the tilt just undone. The random amount
            // drawn at the top serves the first round, and later variety comes from the draw in
            // phase 2.
            amount = tilt;
            // Amounts of 0 make empty phases; the routine still gives the frame back.
            if (!moved)
            {
                amount = ve::Random_Range(self->swayMin, self->swayMax);
                co_yield ve::NewWaitForEndOfFrame();
            }
        }
    }

    managed::Iterator PrSpin(LoadingAnimator* self)
    {
        for (;;)
        {
            if (PrLive(self->spinTarget))
                ve::Transform_Rotate(self->spinTarget, Vector3{0.0f, 0.0f, ve::Time_get_deltaTime() * self->spinSpeed}, int32_t(ve::Space::Self));
            co_yield ve::NewWaitForEndOfFrame();
        }
    }
}

// ---- PlayerHeightMarker ----
void PlayerHeightMarker_ctor(PlayerHeightMarker* self)
{
    self->spinnerSpeed = 80.0f;
    self->scaleDistance = 300.0f;
    self->closeScale = 0.3f;
}

void PlayerHeightMarker_Start(PlayerHeightMarker* self)
{
    ve::RequireReceiver(self);
    // The first entry of alphas, when there is one, replaces the tint's own alpha for all sprites;
    // further entries aren't used here.
    const float alpha = PrLength(self->alphas) > 0 ? self->alphas->Elements<float>()[0] : self->tint.a;
    for (size_t i = 0; i < PrLength(self->sprites); ++i)
        if (auto* sprite = PrAt<ve::SpriteRenderer>(self->sprites, i); PrLive(sprite))
            ve::SpriteRenderer_set_color(sprite, ve::Color{self->tint.r, self->tint.g, self->tint.b, alpha});
    (void)ve::MonoBehaviour_StartCoroutine(self, PlayerHeightMarker_FollowPlayerHeight(self));
    ve::Transform_set_eulerAngles(PrOwn(self), Vector3{0.0f, 0.0f, 0.0f});
    PrSetScale(self->spinner, 1.0f);
    // If the player isn't there yet, the field is left alone and the coroutine started above fills
    // it in later.
    if (ve::Transform* player = PrPlayerTransform())
        self->playerTransform = player;
}

void PlayerHeightMarker_FixedUpdate(PlayerHeightMarker* self)
{
    ve::RequireReceiver(self);
    float m = 1.0f;
    for (size_t i = 0; i < PrLength(self->rotators); ++i)
    {
        // Starting from 1, the factor runs -0.5, 1, -0.5, 1 and so on: the first rotator turns
        // backwards at half speed, the second forwards at full speed. It advances for a missing
        // rotator too, so gaps in the array don't change how the others turn. At rotatorSpeed 100
        // and a step of 0.02 s that is -1 and 2 degrees.
        if (self->alternateRotators)
            m = std::fabs(m) == 1.0f ? m * -0.5f : (m > 0.0f ? -1.0f : 1.0f);
        if (auto* rotator = PrAt<ve::Transform>(self->rotators, i); PrLive(rotator))
            ve::Transform_Rotate(rotator, Vector3{0.0f, self->rotatorSpeed * PrGameFixedDelta() * m, 0.0f}, int32_t(ve::Space::World));
    }
    // Facing the camera replaces the rest of the step: neither the rotation reset nor the scaling
    // by distance is done in this mode.
    if (self->faceCamera)
    {
        ve::Camera* camera = ve::Camera_get_main();
        if (PrLive(self->spinner) && PrLive(camera))
            ve::Transform_LookAt(self->spinner, PrOwn(camera), ve::Vector3_get_up());
        return;
    }
    ve::Transform_set_eulerAngles(PrOwn(self), Vector3{0.0f, 0.0f, 0.0f});
    if (!PrLive(self->playerTransform) || !PrLive(self->spinner))
        return;
    // Only the separation along z counts; the player's height and sideways position don't affect
    // the scale.
    const float d = std::fabs(ve::Transform_get_position(self->playerTransform).z - ve::Transform_get_position(PrOwn(self)).z);
    // At or beyond scaleDistance the last scale simply stays. Passing this test also means that
    // scaleDistance is above 0, so the division below is sound.
    if (!(d < self->scaleDistance))
        return;
    // With the defaults 300 and 0.3, a distance of 150 gives 0.65, and the scale nears 0.3 as the
    // distance goes to 0.
    const float s = ve::Mathf_Lerp(1.0f, self->closeScale, 1.0f - d / self->scaleDistance);
    PrSetScale(self->spinner, s);
    for (size_t i = 0; i < PrLength(self->scaledParts); ++i)
        PrSetScale(PrAt<ve::Transform>(self->scaledParts, i), s);
}

managed::Object* PlayerHeightMarker_FollowPlayerHeight(PlayerHeightMarker* self)
{
    ve::RequireReceiver(self);
    return PrFollowPlayerHeight(self).Get();
}

// ---- LightmapAppender ----
void LightmapAppender_Start(LightmapAppender* self)
{
    ve::RequireReceiver(self);
    // Without renderer entries nothing would use the extra textures, so the scene's lightmaps are
    // left as they are.
    if (PrLength(self->rendererInfos) == 0)
        return;
    managed::Array* current = ve::LightmapSettings_get_lightmaps();
    const size_t n = PrLength(current);
    const size_t added = PrLength(self->lightmapTextures);
    // The current lightmaps are copied to the front in their old order, so the indices that
    // renderers already hold stay valid; the new ones follow from position n.
    managed::Array* lightmaps = managed::ArrayNew(managed::ClassOf<ve::LightmapData>(), n + added);
    for (size_t i = 0; i < n; ++i)
        managed::ArraySetRef(lightmaps, i, managed::ArrayGetRef(current, i));
    for (size_t i = 0; i < added; ++i)
    {
        ve::LightmapData* data = ve::LightmapData_New();
        managed::ArraySetRef(lightmaps, n + i, data);
        data->m_Light = PrAt<ve::Texture2D>(self->lightmapTextures, i);
    }
    LightmapAppender_ApplyRendererInfos(self->rendererInfos, int32_t(n));
    ve::LightmapSettings_set_lightmaps(lightmaps);
}

void LightmapAppender_ApplyRendererInfos(managed::Array* infos, int32_t indexOffset)
{
    for (size_t i = 0; i < PrLength(infos); ++i)
    {
        auto* info = PrAt<RendererInfo>(infos, i);
        if (info == nullptr || !PrLive(info->renderer))
            continue;
        // lightmapIndex is relative to the component's own textures. With 3 lightmaps already in
        // the scene, an entry of 1 becomes 4.
        ve::Renderer_set_lightmapIndex(info->renderer, indexOffset + info->lightmapIndex);
        ve::Renderer_set_lightmapScaleOffset(info->renderer, info->lightmapScaleOffset);
    }
}

// ---- LightmapRepeater ----
void LightmapRepeater_ctor(LightmapRepeater* self) { self->count = 5; }

void LightmapRepeater_Start(LightmapRepeater* self)
{
    ve::RequireReceiver(self);
    if (!PrLive(self->templateObject))
        return;
    ve::Renderer* source = ve::GameObject_GetComponent<ve::Renderer>(self->templateObject);
    // A template without a renderer is copied without lightmap values.
    const bool lit = PrLive(source);
    // Read once from the template, since all copies get the same values.
    const int32_t index = lit ? ve::Renderer_get_lightmapIndex(source) : -1;
    const ve::Vector4 scaleOffset = lit ? ve::Renderer_get_lightmapScaleOffset(source) : ve::Vector4{1.0f, 1.0f, 0.0f, 0.0f};
    // The template counts as the first piece, so a count of 5 makes four copies, and 1 or less
    // makes none.
    for (int32_t i = 1; i < self->count; ++i)
    {
        // The position is the offset times i, without adding the template's own position: an
        // offset of (0, 0, 100) puts the copies at z 100, 200, 300 and 400, unrotated.
        ve::GameObject* copy =
            ve::Object_Instantiate<ve::GameObject>(self->templateObject, ve::Vector3_op_Multiply(self->offset, float(i)), ve::Quaternion_get_identity());
        ve::Renderer* renderer = PrLive(copy) ? ve::GameObject_GetComponent<ve::Renderer>(copy) : nullptr;
        if (!lit || !PrLive(renderer))
            continue;
        // Giving the copy the template's lightmap slot and its scale and offset makes it show the
        // same baked lighting.
        ve::Renderer_set_lightmapIndex(renderer, index);
        ve::Renderer_set_lightmapScaleOffset(renderer, scaleOffset);
    }
}

// ---- Rotators and the aspect scaler ----
// The rates and the space start at zero and false until the scene's values are applied.
void EulerRotator_ctor(EulerRotator*) {}

void EulerRotator_Update(EulerRotator* self)
{
    // eulerSpeed is in degrees per second of engine time and doesn't go through TimeScaler.
    ve::Transform_Rotate(PrOwn(self), ve::Vector3_op_Multiply(self->eulerSpeed, ve::Time_get_deltaTime()),
                         int32_t(self->rotateLocally ? ve::Space::Self : ve::Space::World));
}

void SpaceRotator_Update(SpaceRotator* self)
{
    // The field holds the number of the engine's space enum and is passed on unchanged, whereas
    // EulerRotator picks between the two spaces from a flag.
    ve::Transform_Rotate(PrOwn(self), ve::Vector3_op_Multiply(self->eulerSpeed, ve::Time_get_deltaTime()), self->space);
}

void AspectScaler_ctor(AspectScaler* self) { self->appliedScale = 1.0f; }

void AspectScaler_Start(AspectScaler* self)
{
    ve::RequireReceiver(self);
    // Converted before dividing, because whole numbers would cut 1920 / 1080 down to 1 instead of
    // 1.78.
    const float aspect = float(ve::Screen_get_width()) / float(ve::Screen_get_height());
    LogTool_Log(GamePresentation::kAspectPrefix + std::to_string(aspect), 5, 18);
    // The loop doesn't stop at the first match. When several rules fit, the last one decides
    // appliedScale and the size of a target they share, so rules for the same target belong in
    // rising order of minAspect. At an aspect of 1.78, rules for 1.5 and 1.7 both apply and the
    // second one stays.
    for (size_t i = 0; i < PrLength(self->rules); ++i)
    {
        auto* rule = PrAt<AspectScaleRule>(self->rules, i);
        // The limit itself doesn't count: an aspect equal to minAspect leaves the rule unused.
        if (rule == nullptr || !(aspect > rule->minAspect))
            continue;
        PrSetScale(rule->target, rule->scale);
        self->appliedScale = rule->scale;
    }
}

// ---- ColourPulse ----
void ColourPulse_ctor(ColourPulse* self)
{
    // Both colours start as opaque white, so a pulse isn't visible until at least one of them is
    // changed.
    self->colourA = ve::Color{1.0f, 1.0f, 1.0f, 1.0f};
    self->colourB = ve::Color{1.0f, 1.0f, 1.0f, 1.0f};
    self->fadeInTime = 1.0f;
    self->fadeOutTime = 1.0f;
    self->pingPong = true;
}

void ColourPulse_Start(ColourPulse* self) { (void)ve::MonoBehaviour_StartCoroutine(self, ColourPulse_Pulse(self)); }

// Sets the whole colour, alpha included, on each live graphic. The pulse coroutine calls it once
// per frame, so a colour set on these graphics elsewhere lasts only until the next step.
void ColourPulse_ApplyColour(ColourPulse* self, ve::Color colour)
{
    ve::RequireReceiver(self);
    for (size_t i = 0; i < PrLength(self->graphics); ++i)
        if (auto* graphic = PrAt<ve::UI::Graphic>(self->graphics, i); PrLive(graphic))
            ve::UI::Graphic_set_color(graphic, colour);
}

managed::Object* ColourPulse_Pulse(ColourPulse* self)
{
    ve::RequireReceiver(self);
    return PrPulse(self).Get();
}

// ---- CameraFacer ----
void CameraFacer_ctor(CameraFacer* self)
{
    self->maxScaleFactor = 5.0f;
    self->scaleInterval = 5;
    // FactorForYaw gives 1 to 5 with the default maximum, so this start value can't be mistaken
    // for a factor that was already applied.
    self->lastScaleFactor = -999.0f;
    self->height = -11.5f;
}

void CameraFacer_Start(CameraFacer* self)
{
    ve::RequireReceiver(self);
    ve::Transform* own = PrOwn(self);
    // A camera may not exist yet at this point; LateUpdate looks again as long as the stored one
    // isn't live.
    if (ve::Camera* camera = ve::Camera_get_main(); PrLive(camera))
        self->cameraTransform = PrOwn(camera);
    self->parentAtStart = ve::Transform_get_parent(own);
    // Kept as the reference size: ScaleByParentYaw multiplies its x, and OnDisable puts the whole
    // scale back.
    self->baseScale = ve::Transform_get_localScale(own);
    if (self->resetLocalRotation)
        ve::Transform_set_localEulerAngles(own, Vector3{0.0f, 0.0f, 0.0f});
    if (self->resetLocalPosition)
        ve::Transform_set_localPosition(own, Vector3{0.0f, 0.0f, 0.0f});
}

// Applies the enabled options in a fixed order, and a later rotation step overwrites or builds on
// an earlier one, so the order is the priority. It is a late update, so it sees movement made in
// the same frame's ordinary updates.
void CameraFacer_LateUpdate(CameraFacer* self)
{
    ve::RequireReceiver(self);
    ve::Transform* own = PrOwn(self);
    if (!PrLive(self->cameraTransform))
        if (ve::Camera* camera = ve::Camera_get_main(); PrLive(camera))
            self->cameraTransform = PrOwn(camera);
    if (self->fixedHeight)
    {
        const Vector3 position = ve::Transform_get_position(own);
        ve::Transform_set_position(own, Vector3{position.x, self->height, position.z});
    }
    if (self->copyYaw && PrLive(self->yawSource))
    {
        const Vector3 angles = ve::Transform_get_localEulerAngles(own);
        // Only the yaw is taken over, from local angles to local angles; pitch and roll stay the
        // object's own.
        ve::Transform_set_localEulerAngles(own, Vector3{angles.x, ve::Transform_get_localEulerAngles(self->yawSource).y, angles.z});
    }
    if (self->scaleByParentYaw)
        CameraFacer_ScaleByParentYaw(self);
    // At most one branch runs: clearing beats upright, and upright beats facing the camera. With
    // resetLocalRotation set, the object doesn't turn to the camera at all.
    if (self->clearRotation)
        ve::Transform_set_eulerAngles(own, Vector3{0.0f, 0.0f, 0.0f});
    else if (self->uprightYaw)
        ve::Transform_set_eulerAngles(own, Vector3{0.0f, ve::Transform_get_eulerAngles(own).y, 0.0f});
    else if (!self->resetLocalRotation && PrLive(self->cameraTransform))
        ve::Transform_LookAt(own, self->cameraTransform, ve::Vector3_get_up());
    // Works on the rotation chosen above, so it has to come after it: a pitch of 30 degrees
    // becomes -30, while yaw and roll stay.
    if (self->mirrorPitch)
    {
        const Vector3 angles = ve::Transform_get_eulerAngles(own);
        ve::Transform_set_eulerAngles(own, Vector3{-angles.x, angles.y, angles.z});
    }
    // Comes last, so fixedEuler overrides the result of all earlier rotation steps.
    if (self->fixedRotation)
        ve::Transform_set_eulerAngles(own, self->fixedEuler);
}

void CameraFacer_OnDisable(CameraFacer* self) { ve::Transform_set_localScale(PrOwn(self), self->baseScale); }

float CameraFacer_FactorForYaw(float y, float maxScaleFactor)
{
    // The distance of the parent's heading from the z axis, folded per quarter turn; up to 90
    // degrees it is the yaw itself.
    float deviation = y;
    // Exactly 90 falls through and stays 90, and exactly 180 belongs to the next branch and gives
    // 0, so the folded value has no jump at the quarter turns.
    if (y > 90.0f && y < 180.0f)
        deviation = 180.0f - y;
    else if (y >= 180.0f && y < 270.0f)
        deviation = y - 180.0f;
    else if (y >= 270.0f)
        deviation = 360.0f - y;
    // Maps 0 to 90 degrees onto 1 to maxScaleFactor. With a maximum of 5, yaws of 45 and 135 both
    // give 3, and 270 gives 5.
    const float factor = deviation / 90.0f * (maxScaleFactor - 1.0f) + 1.0f;
    // Rounding to tenths gives the caller steps it can compare with ==, so a slight turn of the
    // parent causes no new scale. A yaw of 200 gives 1.889 and is returned as 1.9.
    return ve::Mathf_Round(factor * 10.0f) / 10.0f;
}

void CameraFacer_ScaleByParentYaw(CameraFacer* self)
{
    ve::RequireReceiver(self);
    self->frameCounter += 1;
    // The work is done on each scaleInterval-th call, the fifth by default. The interval must be
    // at least 1, because the counter is raised before the test and so never equals 0.
    if (self->frameCounter != self->scaleInterval)
        return;
    self->frameCounter = 0;
    ve::Transform* own = PrOwn(self);
    // The current parent is asked each time, not the one stored in parentAtStart, so the scaling
    // follows a change of parent.
    ve::Transform* parent = ve::Transform_get_parent(own);
    if (!PrLive(parent))
        return;
    const float factor = CameraFacer_FactorForYaw(ve::Transform_get_eulerAngles(parent).y, self->maxScaleFactor);
    const Vector3 scale = ve::Transform_get_localScale(own);
    if (scale.x == factor || factor == self->lastScaleFactor)
        return;
    // Only x is stretched. It is built from the starting scale rather than the current one, so
    // factors don't pile up: a base of 2 with a factor of 1.5 gives 3 however often it is applied.
    ve::Transform_set_localScale(own, Vector3{factor * self->baseScale.x, scale.y, scale.z});
    self->lastScaleFactor = factor;
}

// ---- QuitAfterDelay ----
void QuitAfterDelay_Start(QuitAfterDelay* self) { (void)ve::MonoBehaviour_StartCoroutine(self, QuitAfterDelay_QuitLater(self)); }

managed::Object* QuitAfterDelay_QuitLater(QuitAfterDelay* self)
{
    ve::RequireReceiver(self);
    return PrQuitLater().Get();
}

// ---- Loading indicators ----
void FillSpinner_ctor(FillSpinner* self) { self->cycleDuration = 1.0f; }

void FillSpinner_Start(FillSpinner* self) { (void)ve::MonoBehaviour_StartCoroutine(self, PrFill(self).Get()); }

// With these defaults a burst of flashes comes after 2 to 5 s, the first swing of 15 to 30 degrees
// takes 0.5 to 1 s, and the spinning part makes one turn per second.
void LoadingAnimator_ctor(LoadingAnimator* self)
{
    self->flashWaitMin = 2.0f;
    self->flashWaitMax = 5.0f;
    self->flashTime = 0.1f;
    self->swaySpeed = 30.0f;
    self->swayMin = 15.0f;
    self->swayMax = 30.0f;
    self->spinSpeed = 360.0f;
    self->swayDistance = 3.0f;
}

// Puts the animated parts into their starting state and then starts four independent coroutines.
// Each one checks its own targets, so an indicator that lacks one part still animates the others.
void LoadingAnimator_Start(LoadingAnimator* self)
{
    ve::RequireReceiver(self);
    if (PrLive(self->swayTarget))
    {
        // PrSway reads its tilt from the local z angle and treats 0 as the rest position, so the
        // target has to start level.
        ve::Transform_set_localEulerAngles(self->swayTarget, Vector3{0.0f, 0.0f, 0.0f});
        ve::Transform_set_localPosition(self->swayTarget, Vector3{0.0f, 0.0f, 0.0f});
    }
    if (PrLive(self->markA))
    {
        // The colour comes from markA and goes to both marks, as in PrFlash, with alpha 0 so that
        // they stay unseen until the first burst.
        ve::Color hidden = ve::UI::Graphic_get_color(self->markA);
        hidden.a = 0.0f;
        for (ve::UI::Graphic* mark : {self->markA, self->markB})
            if (PrLive(mark))
                ve::UI::Graphic_set_color(mark, hidden);
    }
    (void)ve::MonoBehaviour_StartCoroutine(self, PrTextCycle(self).Get());
    (void)ve::MonoBehaviour_StartCoroutine(self, LoadingAnimator_FlashRoutine(self));
    (void)ve::MonoBehaviour_StartCoroutine(self, PrSway(self).Get());
    (void)ve::MonoBehaviour_StartCoroutine(self, PrSpin(self).Get());
}

managed::Object* LoadingAnimator_FlashRoutine(LoadingAnimator* self)
{
    ve::RequireReceiver(self);
    return PrFlash(self).Get();
}

// Registers each class with its fields and callable methods. The strings are the names the runtime
// knows them by, so renaming a C++ member doesn't change them, and a new field has to be added
// here to be visible to the runtime.
void DeclarePresentationClasses(managed::Image* image)
{
    using namespace managed;
    Class* transforms = ArrayClassOf(ClassOf<ve::Transform>(), 1);
    Class* enumerator = GetCoreClass("System.Collections", "IEnumerator");

    auto marker = DeclareClass<PlayerHeightMarker>(image, "", "PlayerHeightMarker", ClassOf<ve::MonoBehaviour>());
    // The C++ member is an untyped managed array, so the element class has to be stated through a
    // TypeRef.
    marker.FieldOf("sprites", &PlayerHeightMarker::sprites, TypeRef{ArrayClassOf(ClassOf<ve::SpriteRenderer>(), 1)});
    marker.FieldOf("alphas", &PlayerHeightMarker::alphas, TypeRef{ArrayClassOf(GetCoreClass("System", "Single"), 1)});
    marker.Field("tint", &PlayerHeightMarker::tint);
    marker.Field("playerTransform", &PlayerHeightMarker::playerTransform);
    marker.Field("spinnerSpeed", &PlayerHeightMarker::spinnerSpeed);
    marker.Field("spinner", &PlayerHeightMarker::spinner);
    marker.FieldOf("scaledParts", &PlayerHeightMarker::scaledParts, TypeRef{transforms});
    marker.FieldOf("rotators", &PlayerHeightMarker::rotators, TypeRef{transforms});
    marker.Field("rotatorSpeed", &PlayerHeightMarker::rotatorSpeed);
    marker.Field("alternateRotators", &PlayerHeightMarker::alternateRotators);
    marker.Field("faceCamera", &PlayerHeightMarker::faceCamera);
    marker.Field("scaleDistance", &PlayerHeightMarker::scaleDistance);
    marker.Field("closeScale", &PlayerHeightMarker::closeScale);
    marker.InstanceMethod<&PlayerHeightMarker_ctor>(".ctor");
    marker.InstanceMethod<&PlayerHeightMarker_Start>("Start", kMethodPrivate);
    marker.InstanceMethod<&PlayerHeightMarker_FixedUpdate>("FixedUpdate", kMethodPrivate);
    // The C++ function returns a plain managed object; this declares the result as IEnumerator.
    marker.InstanceMethod<&PlayerHeightMarker_FollowPlayerHeight>("FollowPlayerHeight").Returns(enumerator);

    // Has to be declared before LightmapAppender, whose rendererInfos field needs this class to
    // form its array type. It has no behaviour base class because it is plain serializable data.
    auto info = DeclareClass<RendererInfo>(image, "", "RendererInfo", nullptr, kClassPublic | kClassSerializable);
    info.Field("renderer", &RendererInfo::renderer);
    info.Field("lightmapIndex", &RendererInfo::lightmapIndex);
    info.Field("lightmapScaleOffset", &RendererInfo::lightmapScaleOffset);
    auto appender = DeclareClass<LightmapAppender>(image, "", "LightmapAppender", ClassOf<ve::MonoBehaviour>());
    appender.FieldOf("rendererInfos", &LightmapAppender::rendererInfos, TypeRef{ArrayClassOf(info.Get(), 1)});
    appender.FieldOf("lightmapTextures", &LightmapAppender::lightmapTextures, TypeRef{ArrayClassOf(ClassOf<ve::Texture2D>(), 1)});
    appender.InstanceMethod<&LightmapAppender_Start>("Start", kMethodPrivate);
    // Registered through Method rather than InstanceMethod because the function takes no
    // component, only the array and the offset.
    appender.Method<&LightmapAppender_ApplyRendererInfos>("ApplyRendererInfos");

    auto repeater = DeclareClass<LightmapRepeater>(image, "", "LightmapRepeater", ClassOf<ve::MonoBehaviour>());
    repeater.Field("count", &LightmapRepeater::count);
    // The registered name is a reserved word in C++, so the member behind it is called
    // templateObject.
    repeater.Field("template", &LightmapRepeater::templateObject);
    repeater.Field("offset", &LightmapRepeater::offset);
    repeater.InstanceMethod<&LightmapRepeater_ctor>(".ctor");
    repeater.InstanceMethod<&LightmapRepeater_Start>("Start", kMethodPrivate);

    auto euler = DeclareClass<EulerRotator>(image, "", "EulerRotator", ClassOf<ve::MonoBehaviour>());
    euler.Field("eulerSpeed", &EulerRotator::eulerSpeed);
    euler.Field("rotateLocally", &EulerRotator::rotateLocally);
    euler.InstanceMethod<&EulerRotator_ctor>(".ctor");
    euler.InstanceMethod<&EulerRotator_Update>("Update", kMethodPrivate);
    auto space = DeclareClass<SpaceRotator>(image, "", "SpaceRotator", ClassOf<ve::MonoBehaviour>());
    space.Field("eulerSpeed", &SpaceRotator::eulerSpeed);
    space.Field("space", &SpaceRotator::space);
    space.InstanceMethod<&SpaceRotator_Update>("Update", kMethodPrivate);

    // As with RendererInfo, the element class comes first so that the array type of rules can be
    // built from it.
    auto rule = DeclareClass<AspectScaleRule>(image, "", "AspectScaleRule", nullptr, kClassPublic | kClassSerializable);
    rule.Field("target", &AspectScaleRule::target);
    rule.Field("scale", &AspectScaleRule::scale);
    rule.Field("minAspect", &AspectScaleRule::minAspect);
    auto scaler = DeclareClass<AspectScaler>(image, "", "AspectScaler", ClassOf<ve::MonoBehaviour>());
    scaler.FieldOf("rules", &AspectScaler::rules, TypeRef{ArrayClassOf(rule.Get(), 1)});
    scaler.Field("appliedScale", &AspectScaler::appliedScale);
    scaler.InstanceMethod<&AspectScaler_ctor>(".ctor");
    scaler.InstanceMethod<&AspectScaler_Start>("Start", kMethodPrivate);

    auto pulse = DeclareClass<ColourPulse>(image, "", "ColourPulse", ClassOf<ve::MonoBehaviour>());
    pulse.FieldOf("graphics", &ColourPulse::graphics, TypeRef{ArrayClassOf(ClassOf<ve::UI::Graphic>(), 1)});
    pulse.Field("colourA", &ColourPulse::colourA);
    pulse.Field("colourB", &ColourPulse::colourB);
    pulse.Field("fadeInTime", &ColourPulse::fadeInTime);
    pulse.Field("fadeOutTime", &ColourPulse::fadeOutTime);
    pulse.Field("pingPong", &ColourPulse::pingPong);
    pulse.Field("useEngineDelta", &ColourPulse::useEngineDelta);
    pulse.InstanceMethod<&ColourPulse_ctor>(".ctor");
    pulse.InstanceMethod<&ColourPulse_Start>("Start", kMethodPrivate);
    pulse.InstanceMethod<&ColourPulse_ApplyColour>("ApplyColour");
    pulse.InstanceMethod<&ColourPulse_Pulse>("Pulse").Returns(enumerator);

    auto facer = DeclareClass<CameraFacer>(image, "", "CameraFacer", ClassOf<ve::MonoBehaviour>());
    facer.Field("fixedRotation", &CameraFacer::fixedRotation);
    facer.Field("fixedEuler", &CameraFacer::fixedEuler);
    facer.Field("clearRotation", &CameraFacer::clearRotation);
    facer.Field("uprightYaw", &CameraFacer::uprightYaw);
    facer.Field("resetLocalRotation", &CameraFacer::resetLocalRotation);
    facer.Field("resetLocalPosition", &CameraFacer::resetLocalPosition);
    facer.Field("cameraTransform", &CameraFacer::cameraTransform);
    facer.Field("maxScaleFactor", &CameraFacer::maxScaleFactor);
    facer.Field("scaleByParentYaw", &CameraFacer::scaleByParentYaw);
    facer.Field("parentAtStart", &CameraFacer::parentAtStart);
    facer.Field("mirrorPitch", &CameraFacer::mirrorPitch);
    facer.Field("scaleInterval", &CameraFacer::scaleInterval);
    facer.Field("frameCounter", &CameraFacer::frameCounter);
    facer.Field("lastScaleFactor", &CameraFacer::lastScaleFactor);
    facer.Field("baseScale", &CameraFacer::baseScale);
    facer.Field("copyYaw", &CameraFacer::copyYaw);
    facer.Field("yawSource", &CameraFacer::yawSource);
    facer.Field("fixedHeight", &CameraFacer::fixedHeight);
    facer.Field("height", &CameraFacer::height);
    facer.InstanceMethod<&CameraFacer_ctor>(".ctor");
    facer.InstanceMethod<&CameraFacer_Start>("Start", kMethodPrivate);
    facer.InstanceMethod<&CameraFacer_LateUpdate>("LateUpdate", kMethodPrivate);
    facer.InstanceMethod<&CameraFacer_OnDisable>("OnDisable", kMethodPrivate);
    // FactorForYaw, which this method relies on, isn't registered, so the runtime doesn't know it
    // by name.
    facer.InstanceMethod<&CameraFacer_ScaleByParentYaw>("ScaleByParentYaw", kMethodPrivate);

    auto quit = DeclareClass<QuitAfterDelay>(image, "", "QuitAfterDelay", ClassOf<ve::MonoBehaviour>());
    quit.InstanceMethod<&QuitAfterDelay_Start>("Start", kMethodPrivate);
    quit.InstanceMethod<&QuitAfterDelay_QuitLater>("QuitLater").Returns(enumerator);

    auto fill = DeclareClass<FillSpinner>(image, "", "FillSpinner", ClassOf<ve::MonoBehaviour>());
    fill.Field("cycleDuration", &FillSpinner::cycleDuration);
    fill.FieldOf("fillImage", &FillSpinner::fillImage, TypeRef{ClassOf<ve::UI::ImageGraphic>()});
    fill.InstanceMethod<&FillSpinner_ctor>(".ctor");
    fill.InstanceMethod<&FillSpinner_Start>("Start", kMethodPrivate);

    auto loading = DeclareClass<LoadingAnimator>(image, "", "LoadingAnimator", ClassOf<ve::MonoBehaviour>());
    loading.FieldOf("markA", &LoadingAnimator::markA, TypeRef{ClassOf<ve::UI::Graphic>()});
    loading.FieldOf("markB", &LoadingAnimator::markB, TypeRef{ClassOf<ve::UI::Graphic>()});
    loading.Field("flashWaitMin", &LoadingAnimator::flashWaitMin);
    loading.Field("flashWaitMax", &LoadingAnimator::flashWaitMax);
    loading.Field("flashTime", &LoadingAnimator::flashTime);
    loading.Field("swayTarget", &LoadingAnimator::swayTarget);
    loading.Field("swaySpeed", &LoadingAnimator::swaySpeed);
    loading.Field("swayMin", &LoadingAnimator::swayMin);
    loading.Field("swayMax", &LoadingAnimator::swayMax);
    loading.Field("spinTarget", &LoadingAnimator::spinTarget);
    loading.Field("spinSpeed", &LoadingAnimator::spinSpeed);
    loading.Field("swayDistance", &LoadingAnimator::swayDistance);
    loading.FieldOf("cycleText", &LoadingAnimator::cycleText, TypeRef{ClassOf<ve::UI::Text>()});
    loading.InstanceMethod<&LoadingAnimator_ctor>(".ctor");
    loading.InstanceMethod<&LoadingAnimator_Start>("Start", kMethodPrivate);
    // Of the four loading routines this one alone is registered; LoadingAnimator_Start starts the
    // other three directly from their iterators.
    loading.InstanceMethod<&LoadingAnimator_FlashRoutine>("FlashRoutine").Returns(enumerator);
}
