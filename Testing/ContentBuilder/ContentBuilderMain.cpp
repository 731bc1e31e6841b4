// Writes the player's sample bundle at build time: VeltoContentBuilder <bundle folder>
// [--script <assembly> <namespace> <class>] (the first scene's behaviour; the sample script without)
// [--damage no-managers|no-manager-assets|metal-only|quad-channel] (a copy on which the player's start
// fails: no "globalgamemanagers", no "globalgamemanagers.assets", or Metal as the only graphics API;
// or whose "Quad" mesh stores its position channel past its stream's stride)
// [--screen <width> <height> <orientation>] (the player settings' default screen)
// [--scene <name>]... (scenes after the first, each with one game object of that name)
// [--text-resource <path> <text>]... (text assets scripts load by path from the resources folders)
// [--script-on Speaker] (the behaviour on the sound sample's "Speaker" rather than on "Sample")
// [--speaker-without-clip] (the "Speaker" source has no clip)
// [--script-on Camera] (the behaviour on the "Main Camera", with the invert shader "Hidden/TestInvert"
// in the default resources, for the image-effect test)
// [--name-sample-shader] (the shader name table names "Sample/LitTexture", which scripts then find)
// [--sprites] (the sprite sample: four sprite renderers around the quad, SpriteSampleWriter.h)
// [--splash] (with --sprites: the splash screen on, its one logo "SampleSprite").
// [--lines] (the first scene also holds the line, trail and projector sample)
// [--script-on Trail] (the behaviour on that sample's "Trail").
// [--legacy-slider] (the first scene also holds "Slider", the legacy animation sample)
// [--script-on Slider] (the behaviour on "Slider").
// [--character] (the first scene also holds "Character", the animator sample, CharacterSampleWriter.h)
// [--script-on Character] (the behaviour on "Character").
// [--optimized] (with --character: the character without bone Transforms, its body skinned from the
// Animator's skeleton).
// [--emitter] (the first scene also holds "Emitter", the particle sample, ParticleSystemWriter.h)
// [--emitter-motion] (with --emitter: the emitter's particles orbit, drift and keep under a speed
// limit, ParticleSystemWriter.h; without --emitter it is refused with exit code 2)
// [--emitter-collision] (with --emitter: the emitter's particles live 2 s, fall onto "Ground" and
// bounce off it with 0.5, and the system sends collision messages; without --emitter it is refused
// with exit code 2)
// [--emitter-trails] (with --emitter: the emitter's particles leave green trails drawn with a second
// material; without --emitter it is refused with exit code 2)
// [--emitter-mesh] (with --emitter: the emitter's particles are drawn as copies of the sample's "Quad"
// mesh; without --emitter it is refused with exit code 2)
// [--emitter-lights] (with --emitter: the emitter's particles carry white point lights that light the
// quad near them; without --emitter it is refused with exit code 2)
// [--script-on Emitter] (the behaviour on "Emitter").
// [--ui-sample] (the UI sample: first scene "UISample" with the camera and an overlay canvas,
// UISampleWriter.h).
// [--driver <class>] (a "Driver" object carrying PlayerTests.<class> of the player's test scripts in
// the first scene).
// [--shadows [off|local]] (the shadow sample: a cube over a white floor under a shadowed directional light,
// ShadowSampleWriter.h; with off the light casts no shadows, with local a point and a spot light cast them) [--probes] (the probe sample: a quad lit
// by light probes and one lit by a lightmap, ProbeSampleWriter.h) [--realtime-gi [nobounce]] (the realtime GI
// sample: a white floor and a red wall in one realtime GI system, with its GI data files,
// RealtimeGISampleWriter.h) [--sky] (the sky sample: the camera
// clearing with a six-sided sky, the quad reflecting the scene's custom reflection cube,
// SkySampleWriter.h) [--flare] (the lens-flare sample: a point light with a flare before the camera's
// flare layer, FlareSampleWriter.h) [--eye-adaptation] (the post-processing stack with eye adaptation
// alone on every scene's camera; its histogram is a compute dispatch where the device runs compute) [--reflection-probe baked|realtime] (with --sky: a baked or realtime reflection
// probe around the reflective quad, ReflectionProbeSampleWriter.h) [--deferred] (the deferred sample: the camera on the deferred shading path with a
// flare layer, a point light with its halo above the quad, DeferredSampleWriter.h)
// [--catalog-file <name> <text>]... (a file of the asset catalog, served as "res:<name>",
// CatalogFileWriter.h).
// [--video-clip <file>]... (the file copied into the bundle's "Data/Raw" folder under its own
// name, CatalogFileWriter.h).
// [--launch-screen <style>] (the bundle folder's launch images and the loading indicator's style,
// LaunchScreenWriter.h)
// [--streamed-textures [truncated]] (the sample texture and four more textures streamed from a
// resource file, StreamedTextureWriter.h; with truncated the file keeps only its first half).
// [--connect-test <configuration URL> <events URL>] (connect settings in test mode with those
// endpoints; without, the bundle carries none).
// [--performance-reporting] (with --connect-test: performance reporting enabled in those settings).
// [--no-vsync] (every quality level without vertical sync, so the target frame rate paces frames).
// [--network] (the network manager in its slot, logging informational messages).
// [--master-server] (as --network, and the master server interface in its slot).
// [--quad-tracker] (an analytics event tracker on "Quad" sending "quad_started" at Start with "x",
// its transform's "position.x").
// [--log-viewer] (the in-game log viewer's object "LogViewer" with its message receiver and
// generated pictures, LogViewerSampleWriter.h).
// [--scene-skin builtin|copy] (with --log-viewer: the viewer's scroller skin is the GUI's built-in
// skin, or a copy of it in the first scene's shared assets).
// [--controls-scene] (with --ui-sample and --driver: the standard assets' joystick and touch pad on
// the canvas and a "Cube" the test script moves by their axes, ControlsSceneWriter.h).
// [--water [plain]] (the water sample: a camera 45 degrees above a reflective water plane with a red
// cube above it, WaterSampleWriter.h; with plain the surface asks for its simple mode).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GameScripts/LogViewer/LogViewer.h"
#include "GameScripts/Sample/SampleScript.h"
#include "GameScripts/UI/GameUIScripts.h"
#include "GameScripts/StandardAssets/StandardAssets.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/ContentBuilder/CatalogFileWriter.h"
#include "Testing/ContentBuilder/ContentBuilder.h"
#include "Testing/ContentBuilder/Game/GameContentPost.h"
#include "Testing/ContentBuilder/PostDepthShaderWriter.h"

int main(int argc, char** argv)
{
    contentbuilder::SampleOptions options;
    std::vector<contentbuilder::CatalogFile> catalogFiles;
    std::vector<std::string> videoClips;
    bool usable = argc >= 2;
    for (int i = 2; usable && i < argc;)
    {
        if (std::strcmp(argv[i], "--script") == 0 && i + 3 < argc)
        {
            options.scriptAssembly = argv[i + 1];
            options.scriptNamespace = argv[i + 2];
            options.scriptClass = argv[i + 3];
            i += 4;
        }
        else if (std::strcmp(argv[i], "--damage") == 0 && i + 1 < argc)
        {
            const std::string damage = argv[i + 1];
            if (damage == "no-managers")
                options.globalGameManagers = false;
            else if (damage == "no-manager-assets")
                options.globalGameManagerAssets = false;
            else if (damage == "metal-only")
                options.graphicsAPIs = {16};
            else if (damage == "gles-only")
                options.graphicsAPIs = {11, 8};
            else if (damage == "quad-channel")
                options.quadPositionOffset = 240;
            else
                usable = false;
            i += 2;
        }
        else if (std::strcmp(argv[i], "--screen") == 0 && i + 3 < argc)
        {
            options.defaultScreenWidth = std::atoi(argv[i + 1]);
            options.defaultScreenHeight = std::atoi(argv[i + 2]);
            options.defaultScreenOrientation = std::atoi(argv[i + 3]);
            i += 4;
        }
        else if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc)
        {
            options.moreScenes.push_back(argv[i + 1]);
            i += 2;
        }
        else if (std::strcmp(argv[i], "--script-on") == 0 && i + 1 < argc && std::strcmp(argv[i + 1], "Speaker") == 0)
        {
            options.scriptOnSpeaker = true;
            i += 2;
        }
        else if (std::strcmp(argv[i], "--script-on") == 0 && i + 1 < argc && std::strcmp(argv[i + 1], "Camera") == 0)
        {
            options.scriptOnCamera = true;
            i += 2;
        }
        else if (std::strcmp(argv[i], "--sprites") == 0)
        {
            options.sprites = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--splash") == 0)
        {
            options.splash = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--ui-sample") == 0)
        {
            options.uiSample = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--scene-skin") == 0 && i + 1 < argc)
        {
            options.sceneSkin = argv[i + 1];
            i += 2;
        }
        else if (std::strcmp(argv[i], "--driver") == 0 && i + 1 < argc)
        {
            options.driverClass = argv[i + 1];
            i += 2;
        }
        else if (std::strcmp(argv[i], "--lines") == 0)
        {
            options.lineTrailSample = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--script-on") == 0 && i + 1 < argc && std::strcmp(argv[i + 1], "Trail") == 0)
        {
            options.scriptOnTrail = true;
            i += 2;
        }
        else if (std::strcmp(argv[i], "--legacy-slider") == 0)
        {
            options.legacySlider = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--script-on") == 0 && i + 1 < argc && std::strcmp(argv[i + 1], "Slider") == 0)
        {
            options.scriptOnSlider = true;
            i += 2;
        }
        else if (std::strcmp(argv[i], "--character") == 0)
        {
            options.character = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--script-on") == 0 && i + 1 < argc && std::strcmp(argv[i + 1], "Character") == 0)
        {
            options.scriptOnCharacter = true;
            i += 2;
        }
        else if (std::strcmp(argv[i], "--optimized") == 0)
        {
            options.optimizedCharacter = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--script-on") == 0 && i + 1 < argc && std::strcmp(argv[i + 1], "Emitter") == 0)
        {
            options.scriptOnEmitter = true;
            i += 2;
        }
        else if (std::strcmp(argv[i], "--emitter") == 0)
        {
            options.emitter = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--emitter-motion") == 0)
        {
            options.emitterMotion = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--emitter-collision") == 0)
        {
            options.emitterCollision = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--emitter-trails") == 0)
        {
            options.emitterTrails = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--emitter-mesh") == 0)
        {
            options.emitterMesh = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--emitter-lights") == 0)
        {
            options.emitterLights = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--shadows") == 0)
        {
            options.shadows = true;
            ++i;
            if (i < argc && std::strcmp(argv[i], "off") == 0)
            {
                options.shadowType = 0;
                ++i;
            }
            else if (i < argc && std::strcmp(argv[i], "local") == 0)
            {
                options.localShadowLights = true;
                ++i;
            }
        }
        else if (std::strcmp(argv[i], "--launch-screen") == 0 && i + 1 < argc)
        {
            options.launchScreen = true;
            options.launchIndicatorStyle = std::atoi(argv[i + 1]);
            i += 2;
        }
        else if (std::strcmp(argv[i], "--probes") == 0)
        {
            options.probes = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--realtime-gi") == 0)
        {
            options.realtimeGI = true;
            ++i;
            if (i < argc && std::strcmp(argv[i], "nobounce") == 0)
            {
                options.realtimeGINoBounce = true;
                ++i;
            }
        }
        else if (std::strcmp(argv[i], "--sky") == 0)
        {
            options.sky = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--flare") == 0)
        {
            options.flare = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--eye-adaptation") == 0)
        {
            options.eyeAdaptation = true;
            options.mapperShaders = contentbuilder::GamePostMapperShaders();
            options.computeResources.push_back({contentbuilder::kEyeHistogramResourcePath, contentbuilder::MakeEyeHistogramComputeVariants()});
            ++i;
        }
        else if (std::strcmp(argv[i], "--reflection-probe") == 0 && i + 1 < argc &&
                 (std::strcmp(argv[i + 1], "baked") == 0 || std::strcmp(argv[i + 1], "realtime") == 0))
        {
            options.reflectionProbe = std::strcmp(argv[i + 1], "baked") == 0 ? contentbuilder::ReflectionProbeSampleMode::kBaked
                                                                              : contentbuilder::ReflectionProbeSampleMode::kRealtime;
            i += 2;
        }
        else if (std::strcmp(argv[i], "--streamed-textures") == 0)
        {
            options.streamedTextures = true;
            ++i;
            if (i < argc && std::strcmp(argv[i], "truncated") == 0)
            {
                options.streamedTexturesTruncated = true;
                ++i;
            }
        }
        else if (std::strcmp(argv[i], "--deferred") == 0)
        {
            options.deferred = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--name-sample-shader") == 0)
        {
            options.nameSampleShader = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--speaker-without-clip") == 0)
        {
            options.speakerWithoutClip = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--catalog-file") == 0 && i + 2 < argc)
        {
            catalogFiles.push_back({argv[i + 1], argv[i + 2]});
            i += 3;
        }
        else if (std::strcmp(argv[i], "--connect-test") == 0 && i + 2 < argc)
        {
            options.connectTest = true;
            options.connectTestConfigUrl = argv[i + 1];
            options.connectTestEventsUrl = argv[i + 2];
            i += 3;
        }
        else if (std::strcmp(argv[i], "--performance-reporting") == 0)
        {
            options.connectTestPerformanceReporting = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--no-vsync") == 0)
        {
            options.noVSync = true;
            ++i;
        }
        else if (std::strcmp(argv[i], "--water") == 0)
        {
            options.water = true;
            if (i + 1 < argc && std::strcmp(argv[i + 1], "plain") == 0)
            {
                options.waterPlain = true;
                ++i;
            }
            ++i;
        }
        else if (std::strcmp(argv[i], "--log-viewer") == 0)
        {
            options.logViewer = true;
            i += 1;
        }
        else if (std::strcmp(argv[i], "--controls-scene") == 0)
        {
            options.controlsScene = true;
            i += 1;
        }
        else if (std::strcmp(argv[i], "--network") == 0)
        {
            options.network = true;
            i += 1;
        }
        else if (std::strcmp(argv[i], "--master-server") == 0)
        {
            options.masterServer = true;
            i += 1;
        }
        else if (std::strcmp(argv[i], "--quad-tracker") == 0)
        {
            options.quadTracker = true;
            i += 1;
        }
        else if (std::strcmp(argv[i], "--video-clip") == 0 && i + 1 < argc)
        {
            videoClips.push_back(argv[i + 1]);
            i += 2;
        }
        else if (std::strcmp(argv[i], "--text-resource") == 0 && i + 2 < argc)
        {
            options.textResources.push_back({argv[i + 1], argv[i + 2]});
            i += 3;
        }
        else
            usable = false;
    }
    if (!usable)
    {
        std::fprintf(stderr, "usage: %s <bundle folder> [--script <assembly> <namespace> <class>] [--damage no-managers|no-manager-assets|metal-only|quad-channel]\n"
                     "       [--screen <width> <height> <orientation>] [--scene <name>]... [--text-resource <path> <text>]... [--script-on Speaker|Camera] [--speaker-without-clip]\n"
                     "       [--name-sample-shader] [--sprites] [--splash] [--lines] [--script-on Trail] [--ui-sample] [--driver <class>]\n"
                     "       [--scene-skin builtin|copy]\n"
                     "       [--legacy-slider] [--script-on Slider] [--character] [--script-on Character] [--optimized] [--emitter] [--emitter-motion]\n"
                     "       [--emitter-collision] [--emitter-trails] [--emitter-mesh] [--emitter-lights]\n"
                     "       [--script-on Emitter] [--shadows [off|local]] [--probes] [--realtime-gi] [--sky [--reflection-probe baked|realtime]] [--flare] [--eye-adaptation] [--deferred] [--catalog-file <name> <text>]...\n"
                     "       [--launch-screen <style>]\n"
                     "       [--streamed-textures [truncated]] [--connect-test <configuration URL> <events URL>] [--quad-tracker] [--network]\n"
                     "       [--log-viewer] [--controls-scene] [--water [plain]]\n"
                     "       [--performance-reporting] [--no-vsync] [--master-server]\n"
                     "       [--video-clip <file>]...\n",
                     argv[0]);
        return 2;
    }
    std::string error;
    if (!contentbuilder::CheckSampleOptions(options, error))
    {
        std::fprintf(stderr, "VeltoContentBuilder: %s\n", error.c_str());
        return 2;
    }
    // The sample's scripts are compiled in: the scene stores the sample script's fields.
    RegisterSampleScripts();
    if (options.eyeAdaptation)
        RegisterGameUIScripts();  // the post-processing stack and its profile store their fields
    RegisterLogViewerScripts();  // the log viewer's scene object stores its pictures
    RegisterStandardAssetsScripts();  // the controls' scene objects store their axis names, the water sample's surface its mode
    // The engine without data, as the player starts it: the bundle's objects are written through
    // the engine's own classes and layers.
    if (!StartEngine(EngineStartProfile::kEngine))
    {
        std::fprintf(stderr, "VeltoContentBuilder: the engine did not start\n");
        return 1;
    }
    // The managed runtime without data folders: the sample script's instance holds the fields the
    // scene stores.
    (void)InitializeScriptingRuntime("", "", 1, argv);

    bool written = contentbuilder::WriteSampleBundle(argv[1], options, error);
    if (written)
        written = contentbuilder::WriteCatalogFiles(argv[1], catalogFiles, error);
    if (written)
        written = contentbuilder::CopyStreamingFiles(argv[1], videoClips, error);
    if (!written)
        std::fprintf(stderr, "VeltoContentBuilder: %s\n", error.c_str());
    // The runtime's threads end before the process does, whether or not the bundle was written.
    ShutdownScriptingRuntime();
    return written ? 0 : 1;
}
