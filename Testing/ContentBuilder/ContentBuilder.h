#pragma once
// Writes the player's sample bundle (and damaged copies of it for tests) through the project's
// serialized-file and archive writers: "Data/boot.config" and the player data archive
// "Data/data.velto3d" with the global game managers, their assets, the first scene, its shared
// assets (with the sample shader), the default resources and, when asked for, text assets under the resources folders. The object model must be started (every engine class
// registered) before anything is written.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Testing/ContentBuilder/MaterialAssetWriter.h"
#include "Testing/ContentBuilder/ReflectionProbeSampleWriter.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

class Mesh;
class MonoScript;
class Object;
class InputManager;
class QualitySettings;
class TagManager;
class Texture2D;
class TypeTree;
struct TypeRecord;
namespace archivewriter
{
    class ArchiveWriter;
}

namespace contentbuilder
{
    // What the sample script is: a behaviour of the game assembly.
    inline constexpr const char* kSampleAssembly = "Assembly-CSharp.dll";
    inline constexpr const char* kSampleNamespace = "Sample";
    inline constexpr const char* kSampleClass = "SampleScript";
    // The drivers of the process tests: classes of the player's test scripts, the script kept by
    // "globalgamemanagers.assets" at local id 6, on the first scene's "Driver" object.
    inline constexpr const char* kDriverAssembly = "VeltoPlayerTests.dll";
    inline constexpr const char* kDriverNamespace = "PlayerTests";
    inline constexpr const char* kDriverObjectName = "Driver";
    inline constexpr int64_t kDriverScriptLocalID = 6;
    // The post-processing stack's and its profile's scripts and the eye adaptation profile
    // (--eye-adaptation), kept by "globalgamemanagers.assets".
    inline constexpr int64_t kPostStackScriptLocalID = 300;
    inline constexpr int64_t kPostProfileScriptLocalID = 301;
    inline constexpr int64_t kEyeAdaptationProfileLocalID = 302;
    // The analytics event tracker's script (--quad-tracker), kept by "globalgamemanagers.assets".
    inline constexpr int64_t kQuadTrackerScriptLocalID = 30;
    // The network bundle's prefab "NetworkCube" (--network) in "globalgamemanagers.assets": its game
    // object, transform and network view (synchronisation off, observing the transform), entered in
    // the network manager's asset table under kNetworkCubeAsset.
    inline constexpr int64_t kNetworkCubeLocalID = 140;
    inline constexpr int64_t kNetworkCubeTransformLocalID = 141;
    inline constexpr int64_t kNetworkCubeViewLocalID = 142;
    inline constexpr uint32_t kNetworkCubeAsset[4] = {0x6e657477u, 0x6f726b00u, 0x63756265u, 1u};
    // The crate's script of the physics sample (a static "Ground" box, a falling "Crate").
    inline constexpr const char* kCrateClass = "CrateScript";
    // The copy of the GUI skin in the first scene's shared assets (SampleOptions::sceneSkin).
    // The first local id of SampleOptions::mapperShaders in the default resources.
    inline constexpr int64_t kMapperShaderFirstLocalID = 20000;
    inline constexpr int64_t kSceneSkinCopyLocalID = 13000;
    // The sample shader's place in the first scene's shared assets: "Sample/LitTexture".
    inline constexpr int64_t kSampleShaderLocalID = 3;
    // The sample's readable 4 x 4 texture in the first scene's shared assets.
    inline constexpr int64_t kSampleTextureLocalID = 4;
    // "SampleSpin", the sample animation clip in "sharedassets0.assets" (named in its preload data).
    inline constexpr int64_t kSampleSpinLocalID = 5;
    // "Tone", the sample audio clip in "sharedassets0.assets": 1 s of a 440 Hz sine at half level,
    // 48000 Hz mono 16-bit, decompressed on load and preloaded; its bank is "sharedassets0.resource".
    inline constexpr int64_t kToneClipLocalID = 6;
    inline constexpr const char* kToneResource = "sharedassets0.resource";
    // "SampleController", the sample animator controller playing "SampleSpin", and "SampleRig", the
    // sample avatar, in "sharedassets0.assets" (named in its preload data).
    inline constexpr int64_t kSampleControllerLocalID = 7;
    inline constexpr int64_t kSampleRigLocalID = 8;
    // "SampleMaterial" in "sharedassets0.assets": the sample shader drawing "SampleTexture" as
    // "_MainTex"; the material of the "Quad" renderer's slot 0.
    inline constexpr int64_t kSampleMaterialLocalID = 9;
    // "SlideRight" and "SlideUp", the legacy animation sample's clips in "sharedassets0.assets".
    inline constexpr int64_t kSlideRightLocalID = 130;
    inline constexpr int64_t kSlideUpLocalID = 131;
    // Makes the texture the sample's "SampleTexture": readable 4 x 4 RGBA32, point filtered, clamped,
    // without mips; the four centre texels orange (255, 128, 0); of the outer ring the bottom-left
    // quadrant red, bottom-right green, top-left blue, top-right white (rows stored from the bottom up).
    [[nodiscard]] bool MakeSampleTextureContent(Texture2D& texture);

    // What a bundle with scenes of its own (the game's, Game/GameBundle.h) is handed while the sample
    // bundle's writer writes it: a maker of objects that live until the bundle is written, the
    // driver's script (in "globalgamemanagers.assets" at kDriverScriptLocalID; null when none was
    // asked for) and the stored layout of shaders.
    struct BundleSceneContext
    {
        std::function<Object*(const TypeRecord*)> make;
        MonoScript* driverScript = nullptr;
        const TypeTree* shaderTree = nullptr;
    };
    // A bundle's own scenes in place of the sample's: the writer keeps its managers, scripts and
    // default resources and asks this for the build's scene list, the tags and layers, the quality
    // levels and the scene files with their shared assets ("level<i>", "sharedassets<i>.assets").
    class BundleScenes
    {
    public:
        virtual ~BundleScenes() = default;
        // The build settings' scene paths, first scene first.
        virtual std::vector<std::string> ScenePaths() const = 0;
        virtual void ConfigureTags(TagManager& tags) const = 0;
        // How many of the built-in quality levels the build keeps (the first ones), and which one is
        // current.
        virtual int32_t QualityLevelCount() const = 0;
        virtual int32_t CurrentQualityLevel() const = 0;
        // Changes the kept levels' settings where the build wants its own (by default none).
        virtual void ConfigureQuality(QualitySettings&) const {}
        // Changes the input settings' axes where the build wants its own (by default the engine's).
        virtual void ConfigureInput(InputManager&) const {}
        // Adds the scene files, their shared assets and whatever else the scenes read to the archive.
        [[nodiscard]] virtual bool WriteScenes(const BundleSceneContext& context, archivewriter::ArchiveWriter& archive, std::string& error) = 0;
    };

    struct SampleOptions
    {
        bool bootConfig = true;
        bool globalGameManagers = true;            // false: the archive holds no "globalgamemanagers"
        bool globalGameManagerAssets = true;       // false: the archive holds no "globalgamemanagers.assets"
        int32_t managerInBuildSettingsSlot = 0;    // a class id put into the build settings' slot instead (0: none)
        std::vector<int32_t> graphicsAPIs = {16, 11, 8};
        // The behaviour of the first scene's "Sample" game object: the sample script, or another
        // script class the player has (the process tests' scripts). When the script's assembly is
        // compiled into the builder, the behaviour's script fields are written too (the sample
        // script's score event with its one persistent call).
        std::string scriptAssembly = kSampleAssembly;
        std::string scriptNamespace = kSampleNamespace;
        std::string scriptClass = kSampleClass;
        // The player settings' default screen size and orientation (0 to 3 fixed, 4 auto-rotation).
        int32_t defaultScreenWidth = 1024;
        int32_t defaultScreenHeight = 768;
        int32_t defaultScreenOrientation = 4;
        // Scenes after the first, by name ("Assets/Scenes/<name>.scene" in the build): each holds one
        // game object of that name and the sample's view (the first scene's "Main Camera" with its
        // audio listener, "Directional Light", "Quad" drawing "SampleMaterial" and render settings),
        // so that the picture stays the same when the sample script moves on to the next scene.
        std::vector<std::string> moreScenes;
        // Text assets under the resources folders, in "resources.assets": each named by its path and
        // listed by the resource manager under that path, so that scripts load it by path.
        struct TextResource
        {
            std::string path;
            std::string text;
        };
        std::vector<TextResource> textResources;
        // Compute shaders under the resources folders, in "resources.assets" after the text assets,
        // each named by its path and listed under it (scripts load them by path).
        struct ComputeResource
        {
            std::string path;
            std::vector<ComputeVariantDescription> variants;
        };
        std::vector<ComputeResource> computeResources;
        // The time manager's largest frame step in seconds (0: its default), so that a slow machine
        // slows the game's clock rather than lengthening its frames.
        float maximumDeltaTime = 0.0f;
        // Texture assets under the resources folders, the same way: RGBA32 rows from the bottom up.
        struct TextureResource
        {
            std::string path;
            int width = 0;
            int height = 0;
            std::vector<uint8_t> rgba;
        };
        std::vector<TextureResource> textureResources;
        // Shaders scripts find by name: written into the default resources from kMapperShaderFirstLocalID
        // on and named in the shader name table.
        std::vector<ShaderAssetDescription> mapperShaders;
        // Names among mapperShaders the graphics settings load before the first scene (their always-
        // included shaders), so that a script's first find of one reads no file and compiles nothing.
        std::vector<std::string> alwaysIncludedMapperShaders;
        // The behaviour goes on the sound sample's "Speaker" rather than on "Sample".
        bool scriptOnSpeaker = false;
        // The "Speaker" source has no clip.
        bool speakerWithoutClip = false;
        // A damaged copy for the stored-data readers: the "Quad" mesh's position channel stored at
        // this offset of its 32-byte stream, past the stride (0: where it belongs).
        uint8_t quadPositionOffset = 0;
        // The image-effect test: the behaviour goes on the "Main Camera", and the default resources
        // hold the invert shader ("Hidden/TestInvert"), which the shader name table names.
        bool scriptOnCamera = false;
        // The shader name table also names the sample shader ("Sample/LitTexture", in the first
        // scene's shared assets), so that scripts find it by name.
        bool nameSampleShader = false;
        // The sprite sample (SpriteSampleWriter.h): its sprite, shader and material in the first
        // scene's shared assets, four sprite renderers around the quad, and the graphics settings'
        // default sprite material.
        bool sprites = false;
        // The splash screen on (needs sprites): background (0.9, 0.9, 0.9), logo style 1, opacity 1 and
        // one 3-second logo, "SampleSprite"; the default resources hold the GUI texture shader it draws
        // with. Without it the splash is off.
        bool splash = false;
        // The first scene also holds the line, trail and projector sample ("Line", "Trail",
        // "Projector"; LineTrailSampleWriter.h).
        bool lineTrailSample = false;
        // The behaviour goes on that sample's "Trail" rather than on "Sample".
        bool scriptOnTrail = false;
        // The first scene also holds "Slider", the legacy animation sample (the quad at half size with
        // an Animation of "SlideRight" and "SlideUp").
        bool legacySlider = false;
        // The behaviour goes on "Slider" rather than on "Sample".
        bool scriptOnSlider = false;
        // The first scene also holds "Character", the animator sample, in place of the sample's
        // "Quad" (CharacterSampleWriter.h).
        bool character = false;
        // The behaviour goes on "Character" rather than on "Sample".
        bool scriptOnCharacter = false;
        // The character without bone Transforms: its Animator ("m_HasTransformHierarchy" off) keeps the
        // pose in the avatar's skeleton, from which the body takes its matrices.
        bool optimizedCharacter = false;
        // The first scene also holds "Emitter", the particle sample (ParticleSystemWriter.h).
        bool emitter = false;
        // The emitter's particles also move by the velocity, force, noise and velocity-limit modules
        // (ParticleSystemWriter.h); only with emitter.
        bool emitterMotion = false;
        // The emitter's particles collide with the physics scene, bounce with 0.5 and live 2 s, and
        // the system sends collision messages (ParticleSystemWriter.h); only with emitter.
        bool emitterCollision = false;
        // The emitter's particles leave green trails drawn with a second material
        // (ParticleSystemWriter.h); only with emitter.
        bool emitterTrails = false;
        // The emitter's particles are drawn as copies of the sample's "Quad" mesh rather than as
        // billboards (ParticleSystemWriter.h); only with emitter.
        bool emitterMesh = false;
        // The emitter's particles carry white point lights copied from a disabled template light
        // "ParticleLight" (ParticleSystemWriter.h); only with emitter.
        bool emitterLights = false;
        // The behaviour goes on "Emitter" rather than on "Sample".
        bool scriptOnEmitter = false;
        // The UI sample (UISampleWriter.h): the first scene is "UISample" with the sample's camera,
        // render settings and the overlay canvas "Canvas" in place of the sample's other objects.
        bool uiSample = false;
        // A class of the player's test scripts (PlayerTests.<class>) for a "Driver" object in the
        // first scene; empty: none.
        std::string driverClass;
        // The shadow sample (ShadowSampleWriter.h): the first scene's camera at (0, 6, -6) looking at
        // the origin, its directional light shining along (1, -1, 0) normalised with shadows of
        // shadowType at strength 1, "Floor" and "Cube" in place of the sample's "Quad"; the quality
        // levels' shadows 1 at distance 20 with one cascade, the build's "hasShadows" on and
        // cascaded shadow maps on every graphics tier.
        bool shadows = false;
        // Shadows for scenes of their own (options.scenes): the build's "hasShadows" on, the scenes'
        // lights and shaders left as they are.
        bool sceneShadows = false;
        // With sceneShadows: a directional light's map collected into the screen-space texture its
        // receivers read (cascaded shadow maps on every graphics tier); off, the receivers read the
        // map itself, and a camera draws no depth texture for the shadows' sake.
        bool sceneShadowsCollected = true;
        // The light's shadow type in the shadow sample (0 none, 1 hard, 2 soft).
        int32_t shadowType = 1;
        // With the shadow sample (--shadows local): its sun dark and without shadows, a point and a
        // spot light casting hard shadows from either side, the build's "hasLocalLightShadows" on and
        // four pixel lights in every quality level.
        bool localShadowLights = false;
        // The probe sample (ProbeSampleWriter.h): "ProbeLit" lit by the scene's light probes and
        // "Lightmapped" lit by its lightmap in place of the sample's "Quad", with the scene's
        // LightmapSettings holding the probes and the lightmap.
        bool probes = false;
        // The realtime GI sample (RealtimeGISampleWriter.h): the white floor and red wall of one
        // realtime GI system in place of the sample's "Quad", the scene's LightmapSettings with
        // realtime GI on, its GI scene mapping and light probes, and the GI data files.
        bool realtimeGI = false;
        // With realtimeGI: the sun's bounce intensity is 0, so it lights the room directly only.
        bool realtimeGINoBounce = false;
        // The sky sample (SkySampleWriter.h): the first scene's camera clears with the skybox, its
        // render settings draw "Sample/SixSidedSky" and reflect the custom cube map
        // "SampleReflection" (mode 1, intensity 1), and the "Quad" is drawn with "Sample/Reflective".
        bool sky = false;
        // The lens-flare sample (FlareSampleWriter.h): a FlareLayer on the first scene's camera and
        // the point light "Flare Light" with the flare "SampleFlare".
        bool flare = false;
        // Eye adaptation on the sample's cameras (every scene's "Main Camera"): the post-processing
        // stack's behaviour with the profile "SampleEyeAdaptation", which enables only eye
        // adaptation (its histogram is a compute dispatch where the device runs compute). The stack's
        // shaders and the histogram program come with mapperShaders and computeResources.
        bool eyeAdaptation = false;
        // With sky: the reflection probe sample (ReflectionProbeSampleWriter.h), a baked or realtime
        // probe whose box holds the reflective "Quad".
        ReflectionProbeSampleMode reflectionProbe = ReflectionProbeSampleMode::kNone;
        // The deferred sample (DeferredSampleWriter.h): the first scene's camera on rendering path 3
        // with a FlareLayer, the "Quad" drawn with "Sample/DeferredLitTexture", and a point light with
        // its halo on above the quad.
        bool deferred = false;
        // The launch screen (LaunchScreenWriter.h): the bundle folder's launch images, and the player
        // settings' loading indicator style (-1, none, without it).
        bool launchScreen = false;
        int32_t launchIndicatorStyle = -1;
        // The streamed-texture sample (StreamedTextureWriter.h): "SampleTexture" at 1024 x 1024, three
        // more 1024 x 1024 textures and a cube map, their pixels in "sharedassets0.resS".
        bool streamedTextures = false;
        // The resource file cut to its first half: the textures whose pixels lie past the cut fail to load.
        bool streamedTexturesTruncated = false;
        // Connect settings in test mode (init mode 0) with these endpoints, in manager slot 21;
        // without, the bundle carries no connect settings.
        bool connectTest = false;
        std::string connectTestConfigUrl;
        std::string connectTestEventsUrl;
        // With connectTest: performance reporting enabled in those connect settings.
        bool connectTestPerformanceReporting = false;
        // Every quality level without vertical sync: the target frame rate paces the frames.
        bool noVSync = false;
        // The network manager in manager slot 13, logging at the informational level, with the prefab
        // "NetworkCube" in its asset table; without, the bundle carries none.
        bool network = false;
        // The network manager as with network, and the master server interface in manager slot 14.
        bool masterServer = false;
        // An analytics event tracker on "Quad": at Start it sends "quad_started" with the required
        // parameter "x", the transform's "position.x".
        bool quadTracker = false;
        // The log viewer's object (LogViewerSampleWriter.h) in the first scene.
        bool logViewer = false;
        // "builtin" or "copy": the log viewer's scroller skin is the GUI's built-in skin in the
        // default resources, or a copy of it (kSceneSkinCopyLocalID, its script, textures and font
        // still the default resources') in the first scene's shared assets; the shared assets'
        // preload data names it. Empty: the viewer names none. Needs logViewer.
        std::string sceneSkin;
        // The standard assets' on-screen controls and a cube they move (ControlsSceneWriter.h), on
        // the UI sample's canvas; needs uiSample and a driver (the cube's script is a test script).
        bool controlsScene = false;
        // The water sample (WaterSampleWriter.h): the first scene's camera 45 degrees above "Water",
        // which carries the standard assets' WaterSurface, and the red "Cube" above it, in place of
        // the sample's "Quad"; with waterPlain the surface asks for its simple mode.
        bool water = false;
        bool waterPlain = false;
        // The build settings' debug-build switch on (off: the default's for the sample, off for a
        // bundle of its own scenes).
        bool development = false;
        // The bundle's own scenes in place of the sample's (not owned; null: the sample's scenes).
        BundleScenes* scenes = nullptr;
    };

    // Hands the classes the bundle holds to the object model; before the engine classes register.
    void ProvideBundleClassImplementations();
    // The sample's "Quad": corners (+-1, +-1, 0), normal (0, 0, -1), uv0 from the corners, two
    // triangles facing -Z with 16-bit indices, readable.
    // With secondUVSet its second UV set repeats the first (the realtime GI room's lightmap layout).
    void BuildSampleQuad(Mesh& quad, bool secondUVSet = false);
    // The script component's services the written scripts release their caches through; after the
    // engine classes are started.
    void InstallBundleLayerServices();
    // Whether the options go together (--emitter-motion, --emitter-collision, --emitter-trails, --emitter-mesh and --emitter-lights need --emitter); false with the reason in
    // error.
    [[nodiscard]] bool CheckSampleOptions(const SampleOptions& options, std::string& error);
    // Writes the bundle into bundleFolder (created when missing); false with the reason in error,
    // also for options that do not go together.
    [[nodiscard]] bool WriteSampleBundle(const std::string& bundleFolder, const SampleOptions& options, std::string& error);
    // For tests that run the player in their own process: starts the engine without data (the
    // engine start's profile kEngine), then writes the sample bundle into bundleFolder.
    [[nodiscard]] bool StartEngineAndWriteSampleBundle(const std::string& bundleFolder, std::string& error);

    // Deletes the objects all together, so no object may tell another of its going once that one is
    // freed: the transforms' children lists are emptied first (a canvas tells its children's
    // components), then each game object's components go last-added first, each leaving the game
    // object's list once gone (so it tells only its own game object's remaining ones); then the rest
    // in reverse of the list, managers last: the script manager holds the script caches the others
    // release.
    void DeleteObjectsTogether(const std::vector<Object*>& objects);
}
