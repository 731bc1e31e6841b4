/*
 * Builds the cameras' image effects in two stages. MakeGamePostAssets first makes the shared
 * assets (the colour lookup's shader and strip, a test material and the look's profile) and keeps
 * pointers to three of them in file-level variables. AddGameCameraLooks then describes the effect
 * scripts on a camera and chains a finish step that reads those variables once the camera object
 * has its components, so the assets have to exist before a camera is finished. The noise textures
 * and the shaders found by name are returned as plain descriptions and share no state with the
 * rest.
 */
#include "Testing/ContentBuilder/Game/GameContentPost.h"

#include "GameScripts/Effects/Camera/CameraImageEffects.h"
#include "GameScripts/Effects/Post/DepthTemporalComponents.h"
#include "GameScripts/Effects/Post/PostProcessingBehaviour.h"
#include "GameScripts/Effects/Post/PostProcessingModels.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/RunModes.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Testing/ContentBuilder/Game/GameAssets.h"
#include "Testing/ContentBuilder/Game/GameContentPlay.h"
#include "Testing/ContentBuilder/PostDepthShaderWriter.h"
#include "Testing/ContentBuilder/PostProcessingShaderWriter.h"

namespace contentbuilder
{
    namespace
    {
        namespace ve = VeltoEngine;
        namespace pp = PostProcessing;

        // Written by MakeGamePostAssets and read when a camera's finish step runs. While one is
        // null, that step still succeeds: the profile is then wired as null, and the lookup's
        // shader or strip field is left as it was.
        MonoBehaviour* g_GameLookProfile = nullptr;
        Texture2D* g_LookupStrip = nullptr;
        Shader* g_ColorLookupShader = nullptr;
        bool g_LevelLooksOn = true;

        // Finds the first script on the object whose managed class has exactly this name; a script
        // of a derived class does not match. The cast to T is unchecked, so className must be the
        // name of T itself.
        template <class T>
        T* PostScriptOn(GameObject& go, const char* className)
        {
            // A camera carries several scripts that are all MonoBehaviour components natively, so
            // the managed class name is what tells them apart.
            for (size_t i = 0; i < go.GetComponentCount(); ++i)
                if (MonoBehaviour::IsObjectMonoBehaviour(go.GetComponentPtrAtIndex(i)))
                {
                    auto* behaviour = static_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(i));
                    managed::Object* instance = behaviour->GetInstance();
                    // A script without a managed instance is passed over, since there is no class
                    // to ask for its name.
                    if (instance != nullptr && std::string(managed::ClassGetName(managed::ObjectGetClass(instance))) == className)
                        return static_cast<T*>(instance);
                }
            return nullptr;
        }

        // The result is the object's managed wrapper, cast without a check: T must be the managed
        // type that matches the native object.
        template <class T>
        T* Wrapped(Object* object)
        {
            return reinterpret_cast<T*>(GetOrCreateScriptingWrapper(object));
        }

        // The look's settings: the bloom white reaches in an 8-bit target, neutral tonemapping,
        // vignette, a little chromatic aberration, dithering and FXAA; motion blur on with shutter 0.
        void ConfigureGameLook(pp::PostProcessingProfile* profile)
        {
            pp::PostProcessingModel_set_enabled(profile->bloom, true);
            // The settings are edited in a local copy, so a change reaches the model only through
            // the SetSettings call. Reading them first keeps the fields not named here at their
            // current values; the chromatic aberration and motion blur below work the same way.
            pp::BloomModelSettings bloom = pp::BloomModel_GetSettings(profile->bloom);
            bloom.bloom.threshold = 0.9f;
            pp::BloomModel_SetSettings(profile->bloom, bloom);
            pp::PostProcessingModel_set_enabled(profile->colorGrading, true);
            pp::PostProcessingModel_set_enabled(profile->vignette, true);
            pp::PostProcessingModel_set_enabled(profile->chromaticAberration, true);
            pp::ChromaticAberrationSettings chroma = pp::ChromaticAberrationModel_GetSettings(profile->chromaticAberration);
            chroma.intensity = 0.1f;
            pp::ChromaticAberrationModel_SetSettings(profile->chromaticAberration, chroma);
            pp::PostProcessingModel_set_enabled(profile->dithering, true);
            pp::PostProcessingModel_set_enabled(profile->antialiasing, true);
            pp::PostProcessingModel_set_enabled(profile->motionBlur, true);
            pp::MotionBlurSettings blur = pp::MotionBlurModel_GetSettings(profile->motionBlur);
            blur.shutterAngle = 0.0f;
            pp::MotionBlurModel_SetSettings(profile->motionBlur, blur);
        }
    }

    // Stops at the first failure and returns false with the reason in error; whatever was added to
    // the shared file before that stays there. The script assets must already be in assets,
    // because the profile's script is looked up with at(), which throws when the name is missing.
    bool MakeGamePostAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error)
    {
        // The colour lookup's shader is its field's asset; the stack's and the palette shaders are
        // found by name (GamePostMapperShaders).
        g_ColorLookupShader = shared.AddShader(MakeColorLookupShaderDescription());
        if (g_ColorLookupShader == nullptr)
        {
            error = "the shader class is not registered";
            return false;
        }

        // DescribePostTestScene looks its square's material up under this same name, so the two
        // strings have to stay equal.
        if (MakeGamePlayColourMaterial(make, shared, assets, "PostTestWhite", TexelColour{255, 255, 255, 255}) == nullptr)
        {
            error = "the material class is not registered";
            return false;
        }

        // The identity strip: 16 slices of 16 x 16, red across a slice, green down the rows (the
        // effect turns strips upside down as it converts them), blue by slice.
        g_LookupStrip = static_cast<Texture2D*>(make(TYPEOF(Texture2D)));
        if (g_LookupStrip == nullptr ||
            !MakeGameTexture(*g_LookupStrip, "LookupStrip", 256, 16,
                             [](int x, int y) {
                                 // Steps of 17 spread the indices 0 to 15 over the full byte
                                 // range, as 15 * 17 = 255. For example x = 37, y = 0 lies in
                                 // slice 2 at column 5 and gives red 85, green 255 and blue 34.
                                 const int slice = x / 16;
                                 return TexelColour{uint8_t((x % 16) * 17), uint8_t((15 - y) * 17), uint8_t(slice * 17), 255};
                             },
                             false))
        {
            error = "cannot make the lookup strip";
            return false;
        }
        g_LookupStrip->GetSettingsForWrite().m_WrapU = g_LookupStrip->GetSettingsForWrite().m_WrapV = 1;
        shared.Add(*g_LookupStrip);

        // The profile asset.
        g_GameLookProfile = static_cast<MonoBehaviour*>(make(TYPEOF(MonoBehaviour)));
        if (g_GameLookProfile == nullptr)
        {
            error = "the script component class is not registered";
            return false;
        }
        g_GameLookProfile->Reset();
        // The script is set before GetInstance is called, because it decides which managed class
        // the instance has.
        g_GameLookProfile->SetScript(assets.scripts.at("PostProcessingProfile")->GetInstanceID());
        g_GameLookProfile->SetName("GameLookProfile");
        // Without a managed instance the profile asset is still added, only with none of the
        // look's settings, and the call succeeds.
        if (auto* profile = static_cast<pp::PostProcessingProfile*>(g_GameLookProfile->GetInstance()))
        {
            // A null bloom is taken as the sign that the constructor has not run yet.
            // ConfigureGameLook needs the models to exist, and a profile that already has them is
            // not constructed again.
            if (profile->bloom == nullptr)
                pp::PostProcessingProfile_ctor(profile);
            ConfigureGameLook(profile);
        }
        shared.Add(*g_GameLookProfile);
        return true;
    }

    std::vector<SampleOptions::TextureResource> GamePostNoiseTextures()
    {
        std::vector<SampleOptions::TextureResource> textures;
        // One generator state runs on through all the textures, so each depends on those before
        // it; changing the size or the order of the loops changes the noise.
        uint32_t state = 0x2545F491u;  // fixed seed: the same noise in every build
        const std::string pattern = pp::kDitheringNoisePath;
        const size_t at = pattern.find("{0}");
        for (int i = 0; i < pp::kDitheringTextureCount; ++i)
        {
            SampleOptions::TextureResource texture;
            // Puts the index in place of the three characters "{0}", which the pattern has to
            // contain: "a{0}b" becomes "a3b" for i = 3.
            texture.path = pattern.substr(0, at) + std::to_string(i) + pattern.substr(at + 3);
            texture.width = texture.height = 64;
            texture.rgba.resize(64 * 64 * 4);
            for (size_t p = 0; p < texture.rgba.size(); p += 4)
            {
                // A xorshift step: a non-zero state never turns into zero, while a zero seed would
                // give zeros for ever. The top eight bits become the texel's value.
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                const uint8_t value = uint8_t(state >> 24);
                // The same value goes to all four channels, so a shader reads the same noise from
                // whichever one it samples.
                texture.rgba[p] = texture.rgba[p + 1] = texture.rgba[p + 2] = texture.rgba[p + 3] = value;
            }
            textures.push_back(std::move(texture));
        }
        return textures;
    }

    std::vector<ShaderAssetDescription> GamePostMapperShaders()
    {
        std::vector<ShaderAssetDescription> shaders = MakePostProcessingShaderDescriptions();
        // One shader is made for each palette size, with both ends included; a maximum of 128
        // gives 127 shaders.
        for (int count = 2; count <= CameraEffectNames::kRetroMaxColors; ++count)
            shaders.push_back(MakeRetroPixelShaderDescription(count));
        for (ShaderAssetDescription& shader : MakePostDepthShaderDescriptions())
            shaders.push_back(std::move(shader));
        return shaders;
    }

    std::vector<std::string> GameAlwaysIncludedPostShaders() { return {PostProcessing::DepthShaders::kMotionBlur, PostProcessing::DepthShaders::kCopy}; }

    // The switch is read when a level camera is described, so it has to be set before
    // AddGamePlayerParts; cameras described earlier keep their state.
    void SetGameLevelLooksOn(bool on) { g_LevelLooksOn = on; }

    void AddGameCameraLooks(GameSceneObject& camera, const GameAssetSet& assets, bool stackOn)
    {
        GameScript stack = GameScriptOf(assets, "PostProcessingBehaviour");
        // Switched off, the stack's script is still added, only disabled. The finish step needs to
        // find all four scripts and would otherwise wire none of them.
        if (!stackOn)
            stack.fields = [](MonoBehaviour& behaviour) { behaviour.SetEnabledFlagInternal(false); };
        camera.scripts.push_back(stack);
        camera.scripts.push_back(GameScriptOf(assets, "CameraFxControl"));
        GameScript lookup = GameScriptOf(assets, "ColorLookupEffect");
        // The lookup and the retro effect start disabled; the alternative presets wired below name
        // the retro effect as their extra component.
        lookup.fields = [](MonoBehaviour& behaviour) { behaviour.SetEnabledFlagInternal(false); };
        camera.scripts.push_back(lookup);
        GameScript retro = GameScriptOf(assets, "RetroPixelEffect");
        retro.fields = [](MonoBehaviour& behaviour) { behaviour.SetEnabledFlagInternal(false); };
        camera.scripts.push_back(retro);
        // The earlier finish step is copied and captured by value before being replaced, so it
        // runs first and its failure ends this one too.
        auto previous = camera.finish;
        camera.finish = [previous](const MakeBuiltObject& make, GameObject& go, std::string& error) {
            if (previous && !previous(make, go, error))
                return false;
            auto* behaviour = PostScriptOn<pp::PostProcessingBehaviour>(go, "PostProcessingBehaviour");
            auto* control = PostScriptOn<CameraFxControl>(go, "CameraFxControl");
            auto* lookup = PostScriptOn<ColorLookupEffect>(go, "ColorLookupEffect");
            auto* retro = PostScriptOn<RetroPixelEffect>(go, "RetroPixelEffect");
            if (behaviour == nullptr || control == nullptr || lookup == nullptr || retro == nullptr)
                return true;  // the game's classes are not compiled into this builder
            auto* profile = g_GameLookProfile != nullptr ? static_cast<pp::PostProcessingProfile*>(g_GameLookProfile->GetInstance()) : nullptr;
            behaviour->profile = profile;
            control->postProcessingBehaviour = behaviour;
            // The preset list must exist before the loop below adds to it, so the constructor runs
            // only when it is missing.
            if (control->presets == nullptr)
                CameraFxControl_ctor(control);
            // The look and its alternative under their own names and under the names the game's
            // directors ask for: the environments' looks and the target run's hit and normal looks.
            struct PresetRow
            {
                const char* name;
                bool alternative;
            };
            // All rows share the one profile; an alternative differs only in carrying the retro
            // effect as its extra component.
            const PresetRow presets[] = {{kGameLookPreset, false},        {kAltLookPreset, true},           {GameFlow::kProfileA, false},
                                         {GameFlow::kProfileB, true},     {GameFlow::kNormalProfile, false}, {GameFlow::kHitProfile, true}};
            for (const PresetRow& row : presets)
            {
                auto* preset = static_cast<CameraFxPreset*>(managed::ObjectNew(managed::ClassOf<CameraFxPreset>()));
                preset->name = managed::StringNew(row.name);
                preset->profile = profile;
                preset->extraComponent = row.alternative ? retro : nullptr;
                managed::ListOf<CameraFxPreset*>(control->presets).Add(preset);
            }
            if (g_ColorLookupShader != nullptr)
                lookup->shader = Wrapped<ve::Shader>(g_ColorLookupShader);
            if (g_LookupStrip != nullptr)
                lookup->lookupTexture = Wrapped<ve::Texture2D>(g_LookupStrip);
            // A 128-colour palette: 4 reds x 8 greens x 4 blues.
            if (retro->palette != nullptr)
                for (int i = 0; i < CameraEffectNames::kRetroMaxColors; ++i)
                    retro->palette->Elements<ve::Color>()[i] = ve::Color{float(i / 32) / 3.0f, float((i / 4) % 8) / 7.0f, float(i % 4) / 3.0f, 1.0f};
            return true;
        };
    }

    void AddGameLevelCameraLooks(GameSceneObject& camera, const GameAssetSet& assets) { AddGameCameraLooks(camera, assets, g_LevelLooksOn); }

    // The stack is on here whatever SetGameLevelLooksOn was given. The white square lies above the
    // bloom threshold of 0.9 and the grey background of 0.5 below it.
    void DescribePostTestScene(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        GameSceneObject camera;
        camera.name = "Main Camera";
        camera.position = Vector3f(0, 0, -5);
        camera.camera = true;
        camera.cameraColour = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
        AddGameCameraLooks(camera, assets, true);
        scene.Add(camera);
        GameSceneObject square;
        square.name = "WhiteSquare";
        square.position = Vector3f(0, 0, 0);
        square.scale = Vector3f(0.6f, 0.6f, 0.6f);
        square.mesh = assets.meshes.at("Quad");
        // A missing material leaves the square without one, whereas a missing "Quad" mesh throws
        // from at().
        if (auto it = assets.materials.find("PostTestWhite"); it != assets.materials.end())
            square.materials.push_back(it->second);
        scene.Add(square);
    }
}
