#pragma once
// The world's and the screens' small presentation components ("Assembly-CSharp.dll", global
// namespace), each driven by its engine messages only:
//
// - PlayerHeightMarker holds itself 5 below the player at its parent's x and z, spins its central
//   part, turns its rotators every fixed step and shrinks the central part as the player draws near
//   along the track (or turns it to the main camera).
// - LightmapAppender appends its object's own lightmaps to the scene's and points its renderers at
//   them; LightmapRepeater fills a row with copies of a lightmapped template, lit like it.
// - EulerRotator and SpaceRotator turn their object on the engine's time (they keep turning while
//   the game clock stands); AspectScaler scales chosen objects by the screen's aspect at start.
// - ColourPulse fades UI graphics between two colours; CameraFacer keeps an object turned to the
//   camera (or in a fixed attitude), pinned to a height and widened as its parent turns sideways;
//   QuitAfterDelay quits the application 5 s after it starts.
// - FillSpinner and LoadingAnimator animate the loading screen on the engine's time.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/ValueRecords.h"

namespace VeltoEngine
{
    class Renderer;
    namespace UI
    {
        class Graphic;
        class ImageGraphic;
        class Text;
    }
}

namespace GamePresentation
{
    inline constexpr const char* kAspectPrefix = "Screen aspect: ";
    // The loading text's four states, shown in the order 1, 2, 3, 2, 1, 4.
    inline constexpr const char* kLoadingTexts[] = {"Loading", "Loading.", "Loading..", "Loading..."};
}

// ---- PlayerHeightMarker ----
class PlayerHeightMarker : public VeltoEngine::MonoBehaviour
{
public:
    managed::Array* sprites;  // SpriteRenderer[]
    managed::Array* alphas;   // float[]
    VeltoEngine::Color tint;
    VeltoEngine::Transform* playerTransform;
    float spinnerSpeed;  // [80]
    VeltoEngine::Transform* spinner;
    managed::Array* scaledParts;  // Transform[]
    managed::Array* rotators;     // Transform[]
    float rotatorSpeed;
    bool alternateRotators;
    bool faceCamera;
    float scaleDistance;  // [300]
    float closeScale;     // [0.3]
};
void PlayerHeightMarker_ctor(PlayerHeightMarker* self);
void PlayerHeightMarker_Start(PlayerHeightMarker* self);
void PlayerHeightMarker_FixedUpdate(PlayerHeightMarker* self);
managed::Object* PlayerHeightMarker_FollowPlayerHeight(PlayerHeightMarker* self);

// ---- LightmapAppender ----
class RendererInfo : public managed::Object
{
public:
    VeltoEngine::Renderer* renderer;
    int32_t lightmapIndex;
    VeltoEngine::Vector4 lightmapScaleOffset;
};
class LightmapAppender : public VeltoEngine::MonoBehaviour
{
public:
    managed::Array* rendererInfos;     // RendererInfo[]
    managed::Array* lightmapTextures;  // Texture2D[]
};
void LightmapAppender_Start(LightmapAppender* self);
void LightmapAppender_ApplyRendererInfos(managed::Array* infos, int32_t indexOffset);

// ---- LightmapRepeater ----
class LightmapRepeater : public VeltoEngine::MonoBehaviour
{
public:
    int32_t count;  // [5]
    VeltoEngine::GameObject* templateObject;  // "template"
    VeltoEngine::Vector3 offset;
};
void LightmapRepeater_ctor(LightmapRepeater* self);
void LightmapRepeater_Start(LightmapRepeater* self);

// ---- Rotators and the aspect scaler ----
class EulerRotator : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Vector3 eulerSpeed;
    bool rotateLocally;
};
void EulerRotator_ctor(EulerRotator* self);
void EulerRotator_Update(EulerRotator* self);

class SpaceRotator : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Vector3 eulerSpeed;
    int32_t space;  // VeltoEngine::Space
};
void SpaceRotator_Update(SpaceRotator* self);

class AspectScaleRule : public managed::Object
{
public:
    VeltoEngine::Transform* target;
    float scale;
    float minAspect;
};
class AspectScaler : public VeltoEngine::MonoBehaviour
{
public:
    managed::Array* rules;  // AspectScaleRule[]
    float appliedScale;     // [1]
};
void AspectScaler_ctor(AspectScaler* self);
void AspectScaler_Start(AspectScaler* self);

// ---- ColourPulse, CameraFacer, QuitAfterDelay ----
class ColourPulse : public VeltoEngine::MonoBehaviour
{
public:
    managed::Array* graphics;  // Graphic[]
    VeltoEngine::Color colourA;  // [white]
    VeltoEngine::Color colourB;  // [white]
    float fadeInTime;   // [1]
    float fadeOutTime;  // [1]
    bool pingPong;      // [true]
    bool useEngineDelta;
};
void ColourPulse_ctor(ColourPulse* self);
void ColourPulse_Start(ColourPulse* self);
void ColourPulse_ApplyColour(ColourPulse* self, VeltoEngine::Color colour);
managed::Object* ColourPulse_Pulse(ColourPulse* self);

class CameraFacer : public VeltoEngine::MonoBehaviour
{
public:
    bool fixedRotation;
    VeltoEngine::Vector3 fixedEuler;
    bool clearRotation;
    bool uprightYaw;
    bool resetLocalRotation;
    bool resetLocalPosition;
    VeltoEngine::Transform* cameraTransform;
    float maxScaleFactor;  // [5]
    bool scaleByParentYaw;
    VeltoEngine::Transform* parentAtStart;
    bool mirrorPitch;
    int32_t scaleInterval;  // [5]
    int32_t frameCounter;
    float lastScaleFactor;  // [-999]
    VeltoEngine::Vector3 baseScale;
    bool copyYaw;
    VeltoEngine::Transform* yawSource;
    bool fixedHeight;
    float height;  // [-11.5]
};
void CameraFacer_ctor(CameraFacer* self);
void CameraFacer_Start(CameraFacer* self);
void CameraFacer_LateUpdate(CameraFacer* self);
void CameraFacer_OnDisable(CameraFacer* self);
void CameraFacer_ScaleByParentYaw(CameraFacer* self);
// The x-scale factor for a parent yaw (degrees in 0..360) and the factor at 90 degrees.
float CameraFacer_FactorForYaw(float yaw, float maxScaleFactor);

class QuitAfterDelay : public VeltoEngine::MonoBehaviour
{
};
void QuitAfterDelay_Start(QuitAfterDelay* self);
managed::Object* QuitAfterDelay_QuitLater(QuitAfterDelay* self);

// ---- Loading indicators ----
class FillSpinner : public VeltoEngine::MonoBehaviour
{
public:
    float cycleDuration;  // [1]
    VeltoEngine::UI::ImageGraphic* fillImage;
};
void FillSpinner_ctor(FillSpinner* self);
void FillSpinner_Start(FillSpinner* self);

class LoadingAnimator : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::UI::Graphic* markA;
    VeltoEngine::UI::Graphic* markB;
    float flashWaitMin;  // [2]
    float flashWaitMax;  // [5]
    float flashTime;     // [0.1]
    VeltoEngine::Transform* swayTarget;
    float swaySpeed;  // [30]
    float swayMin;    // [15]
    float swayMax;    // [30]
    VeltoEngine::Transform* spinTarget;
    float spinSpeed;      // [360]
    float swayDistance;   // [3]
    VeltoEngine::UI::Text* cycleText;
};
void LoadingAnimator_ctor(LoadingAnimator* self);
void LoadingAnimator_Start(LoadingAnimator* self);
// The flash routine on its own (one wait, one burst, then a new flash routine).
managed::Object* LoadingAnimator_FlashRoutine(LoadingAnimator* self);

void DeclarePresentationClasses(managed::Image* image);
