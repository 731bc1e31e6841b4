#pragma once
// The game camera's own image effects and its looks ("Assembly-CSharp.dll", global namespace):
//   ColorLookupEffect: every image through a 3D colour lookup (converted once from a strip of n
//     slices of n x n side by side), blended with the incoming colour, with hue, saturation,
//     brightness, contrast, a tint and sharpening; a copy where the device has no 3D textures.
//   RetroPixelEffect: the image drawn through a palette-reduction shader (one per colour count, 2 to
//     128) into a small point-filtered target, then stretched back, so every target pixel is a block.
//   CameraFxControl: named looks (a profile and an optional extra component), and one amount that
//     drives the profile's chromatic aberration and the motion blur's frame blending.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace PostProcessing
{
    class PostProcessingBehaviour;
    class PostProcessingProfile;
}
struct GameServices;

namespace CameraEffectNames
{
    // The colour lookup shader's properties.
    inline constexpr const char* kLookupTex = "_ClutTex";
    inline constexpr const char* kAmount = "_Amount";
    inline constexpr const char* kTint = "_TintColor";
    inline constexpr const char* kHue = "_Hue";
    inline constexpr const char* kSaturation = "_Saturation";
    inline constexpr const char* kBrightness = "_Brightness";
    inline constexpr const char* kContrast = "_Contrast";
    inline constexpr const char* kScale = "_Scale";
    inline constexpr const char* kOffset = "_Offset";
    inline constexpr const char* kSharpenCenter = "_SharpenCenter";
    inline constexpr const char* kSharpenSide = "_SharpenSide";
    inline constexpr const char* kTexelX = "_TexelX";
    inline constexpr const char* kTexelY = "_TexelY";
    // The retro pixel shaders: the prefix followed by the colour count (2 to 128), and their palette.
    inline constexpr const char* kRetroShaderPrefix = "Hidden/Velto/RetroPixel/Colors";
    inline constexpr const char* kRetroPalette = "_Palette";
    inline constexpr int32_t kRetroMaxColors = 128;
}

class ColorLookupEffect : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Shader* shader;
    VeltoEngine::Texture2D* lookupTexture;
    float amount;  // [1]
    VeltoEngine::Color tint;  // [white]
    float hue;
    float saturation;
    float brightness;
    float contrast;
    float sharpness;

    VeltoEngine::Shader* previousShader;
    VeltoEngine::Texture2D* previousLookup;
    VeltoEngine::Material* material;
    VeltoEngine::Texture3D* converted3DLut;
    int32_t lutSize;
};

void ColorLookupEffect_ctor(ColorLookupEffect* self);
void ColorLookupEffect_OnEnable(ColorLookupEffect* self);
void ColorLookupEffect_Update(ColorLookupEffect* self);
void ColorLookupEffect_OnRenderImage(ColorLookupEffect* self, VeltoEngine::RenderTexture* source, VeltoEngine::RenderTexture* destination);
void ColorLookupEffect_OnDisable(ColorLookupEffect* self);
void ColorLookupEffect_ReleaseLookup(ColorLookupEffect* self);
[[nodiscard]] bool ColorLookupEffect_Convert(ColorLookupEffect* self, VeltoEngine::Texture2D* strip);
void ColorLookupEffect_SetIdentityLookup(ColorLookupEffect* self);
bool ColorLookupEffect_ValidDimensions(VeltoEngine::Texture2D* strip);
void ColorLookupEffect_CreateMaterial(ColorLookupEffect* self);

class RetroPixelEffect : public VeltoEngine::MonoBehaviour
{
public:
    int32_t horizontalResolution;  // [320]
    int32_t verticalResolution;    // [180]
    int32_t colorCount;            // [128]
    int32_t appliedColorCount;
    managed::Array* palette;  // Color[128]
    managed::Array* shaders;  // Shader[128]: entry k for k + 1 colours
    VeltoEngine::Material* material;
};

void RetroPixelEffect_ctor(RetroPixelEffect* self);
void RetroPixelEffect_Start(RetroPixelEffect* self);
VeltoEngine::Material* RetroPixelEffect_GetMaterial(RetroPixelEffect* self);
void RetroPixelEffect_OnRenderImage(RetroPixelEffect* self, VeltoEngine::RenderTexture* source, VeltoEngine::RenderTexture* destination);
void RetroPixelEffect_ReleaseMaterial(RetroPixelEffect* self);

class CameraFxPreset : public managed::Object
{
public:
    managed::String* name;
    PostProcessing::PostProcessingProfile* profile;
    VeltoEngine::Behaviour* extraComponent;
};

class CameraFxControl : public VeltoEngine::MonoBehaviour
{
public:
    managed::ListObject* presets;  // List<CameraFxPreset>
    PostProcessing::PostProcessingBehaviour* postProcessingBehaviour;
};

void CameraFxControl_ctor(CameraFxControl* self);
void CameraFxControl_SelectPreset(CameraFxControl* self, managed::String* name);
void CameraFxControl_SetEffectAmount(CameraFxControl* self, float amount);
managed::Class* CameraFxPresetListClass();

// The control members of the game's service record (the last enabled control takes the calls
// that name none).
void FillCameraFxServices(GameServices& services);

void DeclareCameraImageEffectClasses(managed::Image* image);
