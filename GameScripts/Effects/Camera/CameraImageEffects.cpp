/*
 * Implements three camera scripts as free functions over managed objects: colour grading through a
 * 3D lookup table, a low-resolution palette look, and a control that switches post-processing
 * presets. The two effects build materials and textures when needed, keep them in their object's
 * fields, and copy the picture unchanged while something needed is missing. Their disable handlers
 * release what was built. The control enabled last is held in s_CurrentControl, through which two
 * of the three service functions act; the third is handed its control. The closing declarations
 * bind the functions and fields to the names the managed runtime knows.
 */
#include "GameScripts/Effects/Camera/CameraImageEffects.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "GameScripts/Effects/Post/PostProcessingBehaviour.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"
#include "ManagedApi/CoreModule/LightingQualityApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/RenderTextureApi.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;
using PostProcessing::Alive;
using PostProcessing::PostPropertyID;
using PostProcessing::PostText;

namespace
{
    void EffectError(const std::string& text) { ve::Debug_LogError(managed::StringNew(text.c_str())); }

    // The table is a cube with the same edge on all three axes; callers fill it with SetPixels and
    // Apply before storing it in the effect.
    ve::Texture3D* NewLookup3D(int32_t size)
    {
        auto* texture = static_cast<ve::Texture3D*>(managed::ObjectNew(managed::ClassOf<ve::Texture3D>()));
        ve::Texture3D_ctor(texture, size, size, size, 5, false);
        return texture;
    }

    // The field is cleared even when the texture is already gone, so a later Alive test finds no
    // table and a new one can be built.
    void DestroyLookup(ColorLookupEffect* self)
    {
        if (Alive(self->converted3DLut))
            ve::Object_DestroyImmediate(self->converted3DLut);
        self->converted3DLut = nullptr;
    }

    // The control that takes the service calls naming no control.
    CameraFxControl* s_CurrentControl = nullptr;
}

// ---- ColorLookupEffect ----
void ColorLookupEffect_ctor(ColorLookupEffect* self)
{
    // Full strength and a white tint. Saturation, brightness and contrast are not set here:
    // OnRenderImage adds 1 to them, so a stored 0 means a neutral factor of 1.
    self->amount = 1.0f;
    self->tint = ve::Color{1, 1, 1, 1};
}

void ColorLookupEffect_OnEnable(ColorLookupEffect* self)
{
    ve::RequireReceiver(self);
    // Only reports the missing camera; the effect stays enabled.
    if (!Alive(ve::Component_GetComponent<ve::Camera>(self)))
        EffectError("ColorLookupEffect: this image effect needs a Camera on its game object");
}

void ColorLookupEffect_Update(ColorLookupEffect* self)
{
    ve::RequireReceiver(self);
    // The material is rebuilt only when the shader differs from the one last seen. Remembering it
    // before the build means a shader that fails is reported once, not on each update.
    if (self->shader != self->previousShader)
    {
        self->previousShader = self->shader;
        ColorLookupEffect_CreateMaterial(self);
    }
    // The strip follows the same pattern, so a rejected strip is not converted again until another
    // is assigned. Changing it to null also counts as a change and brings in the identity table.
    if (self->lookupTexture != self->previousLookup)
    {
        self->previousLookup = self->lookupTexture;
        (void)ColorLookupEffect_Convert(self, self->lookupTexture);
    }
}

void ColorLookupEffect_CreateMaterial(ColorLookupEffect* self)
{
    if (!Alive(self->shader))
    {
        // With no material, OnRenderImage falls back to copying the picture.
        self->material = nullptr;
        EffectError("ColorLookupEffect: no shader set");
        return;
    }
    auto* material = static_cast<ve::Material*>(managed::ObjectNew(managed::ClassOf<ve::Material>()));
    ve::Material_ctor(material, self->shader);
    ve::Object_set_hideFlags(material, PostProcessing::kHideAndDontSave);
    self->material = material;
}

bool ColorLookupEffect_ValidDimensions(ve::Texture2D* strip)
{
    if (!Alive(strip))
        return false;
    // A strip lays n tiles of n x n pixels side by side, so it is n * n wide and n high: a width
    // of 256 has the root 16 and needs a height of 16, a width of 1024 needs 32.
    return ve::Texture_get_height(strip) == int32_t(std::floor(std::sqrt(float(ve::Texture_get_width(strip)))));
}

bool ColorLookupEffect_Convert(ColorLookupEffect* self, ve::Texture2D* strip)
{
    if (!ve::SystemInfo_get_supports3DTextures())
    {
        EffectError("ColorLookupEffect: 3D textures are not supported on this device");
        return false;
    }
    // No strip is a valid request, answered with the identity table, which leaves colours as they
    // are.
    if (!Alive(strip))
    {
        ColorLookupEffect_SetIdentityLookup(self);
        return true;
    }
    // The old table goes before the new strip is checked. If the strip is then refused, the field
    // stays null and the next OnRenderImage builds the identity table in its place.
    DestroyLookup(self);
    if (ve::Texture2D_get_mipmapCount(strip) >= 2)
    {
        EffectError("ColorLookupEffect: the lookup strip must have mipmaps disabled");
        return false;
    }
    // Runtime calls in this block can raise managed exceptions; they are caught below and logged,
    // so that they do not leave Update.
    try
    {
        const int32_t n = ve::Texture_get_height(strip);
        if (!ColorLookupEffect_ValidDimensions(strip))
        {
            EffectError("ColorLookupEffect: the lookup strip's height must be the square root of its width");
            return false;
        }
        managed::Array* source = ve::Texture2D_GetPixels(strip);
        // Widened to size_t before multiplying, so that the products for the pixel count and the
        // indices are not formed in 32-bit int.
        const size_t width = size_t(n) * size_t(n);
        // The loops below read through a raw pointer with no bounds check, so the array must hold
        // n * n * n colours: 4096 for n = 16.
        if (managed::ArrayGetLength(source) < width * size_t(n))
        {
            EffectError("ColorLookupEffect: the lookup strip holds fewer pixels than its size");
            return false;
        }
        const ve::Color* pixels = source->Elements<ve::Color>();
        managed::Array* texels = managed::ArrayNew(managed::ClassOf<ve::Color>(), width * size_t(n));
        ve::Color* out = texels->Elements<ve::Color>();
        // Blue picks the tile, red the column in it, green the row, and rows are taken in reverse
        // order. With n = 16, x = 3, y = 2, z = 5 the target is 3 + 32 + 1280 = 1315, and the
        // source is row 13, column 83: 13 * 256 + 83 = 3411.
        for (int32_t z = 0; z < n; ++z)
            for (int32_t y = 0; y < n; ++y)
                for (int32_t x = 0; x < n; ++x)
                    out[size_t(x) + size_t(y) * size_t(n) + size_t(z) * width] = pixels[size_t(n - 1 - y) * width + size_t(z * n + x)];
        ve::Texture3D* lookup = NewLookup3D(n);
        ve::Texture3D_SetPixels(lookup, texels);
        ve::Texture3D_Apply(lookup);
        // Stored only once the pixels are applied, so an exception before this leaves no
        // half-filled table behind. lutSize has to change along with it, since OnRenderImage
        // derives its scale and offset from it.
        self->converted3DLut = lookup;
        self->lutSize = n;
        ve::Texture_set_wrapMode(lookup, 1);
        return true;
    }
    catch (const managed::Raised& raised)
    {
        char* text = managed::StringToUtf8(managed::ExceptionGetMessage(raised.GetException()));
        // Copied into a string of its own because the converted text is freed on the next line.
        const std::string message = text;
        managed::FreeText(text);
        EffectError("ColorLookupEffect: the lookup strip could not be converted: " + message);
        return true;
    }
}

void ColorLookupEffect_SetIdentityLookup(ColorLookupEffect* self)
{
    // Leaves before anything is destroyed. OnRenderImage calls this when no table exists and tests
    // again afterwards, so a device without 3D textures gets a plain copy.
    if (!ve::SystemInfo_get_supports3DTextures())
        return;
    DestroyLookup(self);
    constexpr int32_t kSize = 16;
    managed::Array* texels = managed::ArrayNew(managed::ClassOf<ve::Color>(), size_t(kSize * kSize * kSize));
    ve::Color* out = texels->Elements<ve::Color>();
    // Each texel stores its own position as a colour, with 15 = kSize - 1 so that both ends are
    // reached: (0, 0, 0) is black, (15, 15, 15) is white, and (3, 0, 15) at index 3 + 3840 = 3843
    // holds (0.2, 0, 1).
    for (int32_t z = 0; z < kSize; ++z)
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x)
                out[x + y * kSize + z * kSize * kSize] = ve::Color{float(x) / 15.0f, float(y) / 15.0f, float(z) / 15.0f, 1.0f};
    ve::Texture3D* lookup = NewLookup3D(kSize);
    ve::Texture3D_SetPixels(lookup, texels);
    ve::Texture3D_Apply(lookup);
    self->converted3DLut = lookup;
    self->lutSize = kSize;
    ve::Texture_set_wrapMode(lookup, 1);
}

void ColorLookupEffect_OnRenderImage(ColorLookupEffect* self, ve::RenderTexture* source, ve::RenderTexture* destination)
{
    ve::RequireReceiver(self);
    if (!Alive(self->converted3DLut))
        ColorLookupEffect_SetIdentityLookup(self);
    // The table is tested again because building the identity table can come back without one.
    if (!Alive(self->converted3DLut) || !Alive(self->material))
    {
        ve::Graphics_Blit(source, destination);
        return;
    }
    using namespace CameraEffectNames;
    ve::Material* m = self->material;
    // A live table implies a lutSize set together with it, so the divisions by n below do not meet
    // zero.
    const float n = float(self->lutSize);
    // The centre weight 4s + 1 is always 1 more than four side weights: sharpness 0.5 gives s =
    // 0.4 and a centre of 2.6, while sharpness 0 gives 0 and 1, which is no sharpening.
    const float s = self->sharpness * 4.0f * 0.2f;
    ve::Material_SetTexture(m, PostPropertyID(ve::kMainTexturePropertyName), source);
    ve::Material_SetTexture(m, PostPropertyID(kLookupTex), self->converted3DLut);
    ve::Material_SetFloat(m, PostPropertyID(kAmount), self->amount);
    ve::Material_SetColor(m, PostPropertyID(kTint), self->tint);
    ve::Material_SetFloat(m, PostPropertyID(kHue), self->hue);
    ve::Material_SetFloat(m, PostPropertyID(kSaturation), self->saturation + 1.0f);
    ve::Material_SetFloat(m, PostPropertyID(kBrightness), self->brightness + 1.0f);
    ve::Material_SetFloat(m, PostPropertyID(kContrast), self->contrast + 1.0f);
    // Scale and offset move a colour of 0 to 1 onto texel centres. For n = 16 they are 0.9375 and
    // 0.03125, so 0 lands on 0.03125 and 1 on 0.96875, the middles of the first and last texel;
    // without them the ends would be sampled at the table's border.
    ve::Material_SetFloat(m, PostPropertyID(kScale), (n - 1.0f) / n);
    ve::Material_SetFloat(m, PostPropertyID(kOffset), 1.0f / (2.0f * n));
    ve::Material_SetFloat(m, PostPropertyID(kSharpenCenter), s * 4.0f + 1.0f);
    ve::Material_SetFloat(m, PostPropertyID(kSharpenSide), s);
    // One source pixel in texture coordinates along each axis, so the step follows the size of the
    // picture being drawn.
    ve::Material_SetVector(m, PostPropertyID(kTexelX), ve::Vector4{1.0f / float(ve::RenderTexture_get_width(source)), 0, 0, 0});
    ve::Material_SetVector(m, PostPropertyID(kTexelY), ve::Vector4{0, 1.0f / float(ve::RenderTexture_get_height(source)), 0, 0});
    // The last argument selects the shader pass by colour space, so a shader used here needs both
    // pass 0 and pass 1.
    ve::Graphics_Blit(source, destination, m, ve::QualitySettings_get_activeColorSpace() == 1 ? 1 : 0);
}

void ColorLookupEffect_ReleaseLookup(ColorLookupEffect* self) { DestroyLookup(self); }

void ColorLookupEffect_OnDisable(ColorLookupEffect* self)
{
    ve::RequireReceiver(self);
    // Only the table is released; the material stays for the next time the effect is enabled.
    ColorLookupEffect_ReleaseLookup(self);
}

// ---- RetroPixelEffect ----
void RetroPixelEffect_ctor(RetroPixelEffect* self)
{
    self->horizontalResolution = 320;
    self->verticalResolution = 180;
    self->colorCount = CameraEffectNames::kRetroMaxColors;
    self->palette = managed::ArrayNew(managed::ClassOf<ve::Color>(), CameraEffectNames::kRetroMaxColors);
    // Entry k is for the shader with k + 1 colours, so entry 0 stays unused.
    self->shaders = managed::ArrayNew(managed::ClassOf<ve::Shader>(), CameraEffectNames::kRetroMaxColors);
}

void RetroPixelEffect_Start(RetroPixelEffect* self)
{
    ve::RequireReceiver(self);
    if (!ve::SystemInfo_get_supportsImageEffects())
        ve::Behaviour_set_enabled(self, false);
}

ve::Material* RetroPixelEffect_GetMaterial(RetroPixelEffect* self)
{
    ve::RequireReceiver(self);
    // A live material is returned at once, so the shader search below runs only until one has been
    // made.
    if (Alive(self->material))
        return self->material;
    // The array may be missing or shorter than the loop needs, for example on an object whose
    // field was not filled by the constructor; it is replaced before the unchecked writes.
    if (self->shaders == nullptr || managed::ArrayGetLength(self->shaders) < size_t(CameraEffectNames::kRetroMaxColors))
        self->shaders = managed::ArrayNew(managed::ClassOf<ve::Shader>(), CameraEffectNames::kRetroMaxColors);
    ve::Shader** shaders = self->shaders->Elements<ve::Shader*>();
    for (int32_t k = 1; k < CameraEffectNames::kRetroMaxColors; ++k)
    {
        // The name ends in the colour count, not the index: k = 1 looks for the prefix followed by
        // 2.
        const std::string name = std::string(CameraEffectNames::kRetroShaderPrefix) + std::to_string(k + 1);
        ve::Shader* found = ve::Shader_Find(managed::StringNew(name.c_str()));
        // Anything not alive is stored as plain null, so that OnRenderImage can do with a null
        // test.
        shaders[k] = Alive(found) ? found : nullptr;
    }
    // The two-colour shader is the one the material starts with, so it is required, while the
    // others may be absent. On null nothing is cached and the next call searches again.
    if (!Alive(shaders[1]))
        return nullptr;
    auto* material = static_cast<ve::Material*>(managed::ObjectNew(managed::ClassOf<ve::Material>()));
    ve::Material_ctor(material, shaders[1]);
    ve::Object_set_hideFlags(material, PostProcessing::kHideAndDontSave);
    self->material = material;
    return material;
}

void RetroPixelEffect_OnRenderImage(RetroPixelEffect* self, ve::RenderTexture* source, ve::RenderTexture* destination)
{
    ve::RequireReceiver(self);
    // The limits are written back to the fields. A colour count of at least 2 keeps the index
    // colorCount - 1 off the unused entry 0, and the upper limit keeps it inside the array.
    self->horizontalResolution = std::clamp(self->horizontalResolution, 1, 2048);
    self->verticalResolution = std::clamp(self->verticalResolution, 1, 2048);
    self->colorCount = std::clamp(self->colorCount, 2, CameraEffectNames::kRetroMaxColors);
    ve::Material* material = RetroPixelEffect_GetMaterial(self);
    if (!Alive(material))
    {
        ve::Graphics_Blit(source, destination);
        return;
    }
    // The applied count is 0 after a release and the clamped count is at least 2, so a new
    // material passes through here on its first picture.
    if (self->colorCount != self->appliedColorCount)
    {
        ve::Shader* shader = self->shaders->Elements<ve::Shader*>()[self->colorCount - 1];
        if (shader == nullptr)
            LogTool_LogPlain("RetroPixelEffect: no shader for " + std::to_string(self->colorCount) + " colours");
        else
            LogTool_LogPlain("RetroPixelEffect: switching to the " + std::to_string(self->colorCount) + "-colour shader");
        if (shader != nullptr)
            ve::Material_set_shader(material, shader);
        // Recorded even when no shader was found: the material keeps its earlier shader and the
        // message is logged once rather than for each picture.
        self->appliedColorCount = self->colorCount;
    }
    // A missing or empty palette is not sent, which leaves the material with the colours it had.
    if (self->palette != nullptr && managed::ArrayGetLength(self->palette) > 0)
        ve::Material_SetColorArray(material, PostPropertyID(CameraEffectNames::kRetroPalette), self->palette,
                                   int32_t(managed::ArrayGetLength(self->palette)));
    // The material draws at the reduced size and a plain blit stretches the result: 320 x 180
    // shown at 1280 x 720 makes each drawn pixel cover 4 x 4. The filter mode has to be set before
    // that second blit samples the target.
    ve::RenderTexture* target = ve::RenderTexture_GetTemporary(self->horizontalResolution, self->verticalResolution, 0, ve::RenderTextureFormat::Default);
    ve::Texture_set_filterMode(target, 0);
    ve::Graphics_Blit(source, target, material);
    ve::Graphics_Blit(target, destination);
    // Temporary targets go back only after their last use; a return added above this line would
    // have to release the target too.
    ve::RenderTexture_ReleaseTemporary(target);
}

void RetroPixelEffect_ReleaseMaterial(RetroPixelEffect* self)
{
    ve::RequireReceiver(self);
    if (Alive(self->material))
        ve::Object_DestroyImmediate(self->material);
    self->material = nullptr;
    // A new material starts with the two-colour shader. Were an old count of, say, 8 kept here, it
    // would equal colorCount and the switch to the eight-colour shader would be skipped.
    self->appliedColorCount = 0;
}

// ---- CameraFxControl ----
managed::Class* CameraFxPresetListClass()
{
    // Closes the generic list over the preset class. The constructor and the field declaration
    // both use this function, so the object and the declared field type agree.
    managed::Class* element = managed::ClassOf<CameraFxPreset>();
    return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
}

void CameraFxControl_ctor(CameraFxControl* self) { self->presets = static_cast<managed::ListObject*>(managed::ObjectNew(CameraFxPresetListClass())); }

void CameraFxControl_SelectPreset(CameraFxControl* self, managed::String* name)
{
    ve::RequireReceiver(self);
    if (self->presets == nullptr)
        return;
    managed::ListOf<CameraFxPreset*> presets(self->presets);
    // The whole list is walked, as presets that do not match must have their component switched
    // off. If several share the name, the profile of the last one stays; if none matches, the
    // profile is untouched and the live extra components are disabled.
    for (int32_t i = 0; i < presets.Count(); ++i)
    {
        CameraFxPreset* preset = presets[i];
        if (preset == nullptr)
            continue;
        // Lengths are compared first because std::equal reads as many characters from the preset's
        // name as the given name has. The match is exact, case included, and a null name matches
        // nothing, not even a preset without a name.
        const bool same = preset->name != nullptr && name != nullptr && managed::StringGetLength(preset->name) == managed::StringGetLength(name) &&
                          std::equal(managed::StringGetChars(name), managed::StringGetChars(name) + managed::StringGetLength(name),
                                     managed::StringGetChars(preset->name));
        if (same)
        {
            if (Alive(self->postProcessingBehaviour))
                self->postProcessingBehaviour->profile = preset->profile;
            if (Alive(preset->extraComponent))
                ve::Behaviour_set_enabled(preset->extraComponent, true);
        }
        else if (Alive(preset->extraComponent))
            ve::Behaviour_set_enabled(preset->extraComponent, false);
    }
}

void CameraFxControl_SetEffectAmount(CameraFxControl* self, float amount)
{
    ve::RequireReceiver(self);
    if (!Alive(self->postProcessingBehaviour) || !Alive(self->postProcessingBehaviour->profile))
        return;
    // The changes go into the profile object itself, so whatever else uses that profile sees them,
    // and they remain after another preset is selected.
    PostProcessing::PostProcessingProfile* profile = self->postProcessingBehaviour->profile;
    if (profile->chromaticAberration != nullptr)
    {
        // The settings are edited in a local copy, so they take effect only through the
        // SetSettings call that follows.
        PostProcessing::ChromaticAberrationSettings chroma = PostProcessing::ChromaticAberrationModel_GetSettings(profile->chromaticAberration);
        chroma.intensity = std::clamp(amount, 0.0f, 1.0f);
        PostProcessing::ChromaticAberrationModel_SetSettings(profile->chromaticAberration, chroma);
    }
    if (profile->motionBlur != nullptr)
    {
        PostProcessing::MotionBlurSettings blur = PostProcessing::MotionBlurModel_GetSettings(profile->motionBlur);
        // Blending gets 0.3 of the amount before the limit: an amount of 1 gives 0.3, and an
        // amount of 2 gives 0.6 while the chromatic intensity is already held at 1.
        blur.frameBlending = std::clamp(amount * 0.3f, 0.0f, 1.0f);
        PostProcessing::MotionBlurModel_SetSettings(profile->motionBlur, blur);
    }
}

namespace
{
    void CameraFxControl_OnEnable(CameraFxControl* self) { s_CurrentControl = self; }
    void CameraFxControl_OnDisable(CameraFxControl* self)
    {
        // Cleared only by the control that holds the place: if A is enabled, then B, disabling A
        // leaves B in charge.
        if (s_CurrentControl == self)
            s_CurrentControl = nullptr;
    }

    void ServiceSelectPresetIndex(int32_t preset)
    {
        if (!Alive(s_CurrentControl) || s_CurrentControl->presets == nullptr)
            return;
        managed::ListOf<CameraFxPreset*> presets(s_CurrentControl->presets);
        // Indices come from outside and are checked here; one out of range or pointing at an empty
        // entry changes nothing.
        if (preset < 0 || preset >= presets.Count() || presets[preset] == nullptr)
            return;
        // The index is turned into a name and selection goes on by name, so presets sharing that
        // name are matched together.
        CameraFxControl_SelectPreset(s_CurrentControl, presets[preset]->name);
    }
    void ServiceSetEffectAmount(float amount)
    {
        if (Alive(s_CurrentControl))
            CameraFxControl_SetEffectAmount(s_CurrentControl, amount);
    }
    void ServiceApplyProfile(ve::MonoBehaviour* control, managed::String* profile)
    {
        // The caller passes a general behaviour, so its class is checked first; the static_cast
        // below does no check of its own.
        if (Alive(control) && managed::ObjectIsInstanceOf(control, managed::ClassOf<CameraFxControl>()))
            CameraFxControl_SelectPreset(static_cast<CameraFxControl*>(control), profile);
    }
}

// The service functions have internal linkage, so other code reaches them through these pointers.
// Indices and amounts go to the current control, a profile name to the control passed with it.
void FillCameraFxServices(GameServices& services)
{
    services.cameraFxControlSelectPreset = &ServiceSelectPresetIndex;
    services.cameraFxControlSetEffectAmount = &ServiceSetEffectAmount;
    services.cameraFxControlApplyProfile = &ServiceApplyProfile;
}

void DeclareCameraImageEffectClasses(managed::Image* image)
{
    using namespace managed;
    // Marks fields the effects work out while running, such as the built material and table. They
    // are not serialized, so a loaded object starts without them and builds them again.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* behaviour = ClassOf<ve::MonoBehaviour>();

    auto lookup = DeclareClass<ColorLookupEffect>(image, "", "ColorLookupEffect", behaviour);
    lookup.Field("shader", &ColorLookupEffect::shader);
    lookup.FieldOf("lookupTexture", &ColorLookupEffect::lookupTexture, TypeRef{ClassOf<ve::Texture2D>()});
    lookup.Field("amount", &ColorLookupEffect::amount);
    lookup.Field("tint", &ColorLookupEffect::tint);
    lookup.Field("hue", &ColorLookupEffect::hue);
    lookup.Field("saturation", &ColorLookupEffect::saturation);
    lookup.Field("brightness", &ColorLookupEffect::brightness);
    lookup.Field("contrast", &ColorLookupEffect::contrast);
    lookup.Field("sharpness", &ColorLookupEffect::sharpness);
    lookup.Field("previousShader", &ColorLookupEffect::previousShader, kState);
    lookup.FieldOf("previousLookup", &ColorLookupEffect::previousLookup, TypeRef{ClassOf<ve::Texture2D>()}, kState);
    lookup.Field("material", &ColorLookupEffect::material, kState);
    lookup.FieldOf("converted3DLut", &ColorLookupEffect::converted3DLut, TypeRef{ClassOf<ve::Texture3D>()}, kState);
    lookup.Field("lutSize", &ColorLookupEffect::lutSize, kState);
    lookup.InstanceMethod<&ColorLookupEffect_ctor>(".ctor");
    lookup.InstanceMethod<&ColorLookupEffect_OnEnable>("OnEnable", kMethodPrivate);
    lookup.InstanceMethod<&ColorLookupEffect_Update>("Update", kMethodPrivate);
    lookup.InstanceMethod<&ColorLookupEffect_OnRenderImage>("OnRenderImage", kMethodPrivate);
    lookup.InstanceMethod<&ColorLookupEffect_OnDisable>("OnDisable", kMethodPrivate);
    lookup.InstanceMethod<&ColorLookupEffect_ReleaseLookup>("ReleaseLookup");
    lookup.InstanceMethod<&ColorLookupEffect_Convert>("Convert");
    lookup.InstanceMethod<&ColorLookupEffect_SetIdentityLookup>("SetIdentityLookup");
    // Declared with Method instead of InstanceMethod because the function takes only the strip and
    // no object of the class.
    lookup.Method<&ColorLookupEffect_ValidDimensions>("ValidDimensions");
    lookup.InstanceMethod<&ColorLookupEffect_CreateMaterial>("CreateMaterial");

    auto retro = DeclareClass<RetroPixelEffect>(image, "", "RetroPixelEffect", behaviour);
    retro.Field("horizontalResolution", &RetroPixelEffect::horizontalResolution);
    retro.Field("verticalResolution", &RetroPixelEffect::verticalResolution);
    retro.Field("colorCount", &RetroPixelEffect::colorCount);
    retro.Field("appliedColorCount", &RetroPixelEffect::appliedColorCount, kState);
    // The C++ field is an untyped managed array pointer, so the element class has to be named
    // here.
    retro.FieldOf("palette", &RetroPixelEffect::palette, ArrayOf(ClassOf<ve::Color>()));
    retro.FieldOf("shaders", &RetroPixelEffect::shaders, ArrayOf(ClassOf<ve::Shader>()), kState);
    retro.Field("material", &RetroPixelEffect::material, kState);
    retro.InstanceMethod<&RetroPixelEffect_ctor>(".ctor");
    retro.InstanceMethod<&RetroPixelEffect_Start>("Start", kMethodPrivate);
    retro.InstanceMethod<&RetroPixelEffect_OnRenderImage>("OnRenderImage", kMethodPrivate);
    // The release function is bound as the disable handler, so disabling the effect drops its
    // material and the next picture after enabling builds a new one.
    retro.InstanceMethod<&RetroPixelEffect_ReleaseMaterial>("OnDisable", kMethodPrivate);
    retro.InstanceMethod<&RetroPixelEffect_GetMaterial>("GetMaterial");

    // Has no behaviour as its base: presets are plain serializable data held in the control's
    // list.
    auto preset = DeclareClass<CameraFxPreset>(image, "", "CameraFxPreset", nullptr, kClassPublic | kClassSerializable);
    preset.Field("name", &CameraFxPreset::name);
    preset.FieldOf("profile", &CameraFxPreset::profile, TypeRef{ClassOf<PostProcessing::PostProcessingProfile>()});
    preset.Field("extraComponent", &CameraFxPreset::extraComponent);

    auto control = DeclareClass<CameraFxControl>(image, "", "CameraFxControl", behaviour);
    control.FieldOf("presets", &CameraFxControl::presets, TypeRef{CameraFxPresetListClass()});
    control.FieldOf("postProcessingBehaviour", &CameraFxControl::postProcessingBehaviour,
                    TypeRef{ClassOf<PostProcessing::PostProcessingBehaviour>()});
    control.InstanceMethod<&CameraFxControl_ctor>(".ctor");
    control.InstanceMethod<&CameraFxControl_OnEnable>("OnEnable", kMethodPrivate);
    control.InstanceMethod<&CameraFxControl_OnDisable>("OnDisable", kMethodPrivate);
    control.InstanceMethod<&CameraFxControl_SelectPreset>("SelectPreset");
    control.InstanceMethod<&CameraFxControl_SetEffectAmount>("SetEffectAmount");
    // The managed static field is backed by the C++ variable itself, so both sides read and write
    // the same reference.
    control.StaticField("s_CurrentControl", &s_CurrentControl, kFieldPrivate | kFieldNotSerialized);
}
