// The scripts of the player's process tests, "VeltoPlayerTests.dll": only bundles the tests write
// name them. The assembly registers itself when the program starts (the player links this library
// whole), so nothing in the engine or the shell refers to it.
//   PlayerTests.PrefsScript: at Start, logs the preferences and quality level it finds, stores new
//     ones and quits: a second run logs what the first stored.
//   PlayerTests.SystemInfoScript: at Start, logs the graphics device's answers through SystemInfo,
//     then the device's: operating system, model, memory, type, gyroscope and unique identifier, and
//     its name, system family and 3D-texture support.
//   PlayerTests.QuitScript: logs its Awake, OnApplicationQuit, the managed quit notice
//     (Application.quitting), OnDisable and OnDestroy, and quits in its third Update; its Awake
//     registers two runtime clean-ups (orders 5 and -5) that print "QuitScript: runtime clean-up
//     <order>" when the core shuts down.
//   PlayerTests.SceneLoadScript: at Start, keeps its game object across loads and waits in a
//     coroutine for the scene "Second" it asked for with LoadSceneAsync; logs the frames the load
//     took and the active scene after.
//   PlayerTests.CoroutineScript: starts 1,000 coroutines a frame for ten frames, each finishing in the
//     frame after its start, collects the managed heap over three frames once all have finished and
//     logs the engine's live coroutine records against the count before, and how many managed
//     Coroutine objects are still alive.
//   PlayerTests.CoroutineAssetScript: at Start, one coroutine loads the text resource "Held" and keeps
//     it only in its own frame while it waits for an hour; another loads "Dropped" and lets go of it,
//     asks for Resources.UnloadUnusedAssets, waits for the operation and logs which of the two are
//     still loaded (seen through weak handles, which keep nothing alive).
//   PlayerTests.MathScript: at Start, logs scalar math, random numbers, a colour's bytes and an Euler
//     round trip through the core module's value types, and sets Time.timeScale to 101 (refused by the
//     engine), 0 and 100, logging the scale after each.
//   PlayerTests.WebRequestScript: at Awake, sends a web request to the URL in the environment variable
//     VELTO_TEST_WEB_URL (a route the test keeps stalled) and logs it; in its fifth Update logs that
//     the request is still in flight and quits. A runtime clean-up prints the state and code the
//     request ended with once the engine stopped.
//   PlayerTests.AudioConfigScript: at Awake, subscribes a handler to
//     AudioSettings.OnAudioConfigurationChanged (logging each event with deviceWasChanged) and logs
//     the handler type it bound.
//   PlayerTests.AudioFilterScript: on the sample's "Speaker" (--script-on Speaker), its
//     OnAudioFilterRead halves every block of the tone; its first Update after blocks were filtered
//     logs "AudioFilterScript: filtered on the mixer thread, channels=<n>" (or "on the main thread").
//   PlayerTests.AudioSignalScript: on a clip-less "Speaker" (--script-on Speaker --speaker-without-clip),
//     its OnAudioFilterRead writes 0.25 into every sample: the source plays the filter as its signal.
//   PlayerTests.AudioSourceScript: on the sample's "Speaker" (--script-on Speaker), at Start sets the
//     source's pitch to NaN and infinity (both refused), plays a null one-shot (nothing), reads the
//     extension property at the count, stops the source and plays it with a delay of 44100 samples;
//     logs "AudioSourceScript: pitch=<p> clip=<length> listener=<found> extension=<value>
//     playing=<isPlaying>".
//   PlayerTests.AudioReaderScript: on a clip-less "Speaker" (--script-on Speaker --speaker-without-clip),
//     at Start makes a one-second stereo clip with AudioClip.Create whose reader writes a 660 Hz sine
//     at 0.25, and plays it looping; logs "AudioReaderScript: playing a clip of <length> s", then, once
//     the engine read it twice, "AudioReaderScript: read on the <stream|main> thread, largest=<n> floats".
//   PlayerTests.ManagedWebScript: at Start, a coroutine sends through the managed request API to the
//     server at VELTO_TEST_WEB_BASE: a GET of "/text", a POST of a form value with a space and "&"
//     to "/echo", a GET of "/missing" and a GET of "/stall" it aborts three frames later, waiting on
//     each operation and logging one line each, then "ManagedWebScript: web done". Its Update logs
//     while the stalled request is in flight.
//   PlayerTests.RenderTargetScript: at Start, through the render texture, GL, Graphics and Texture2D
//     calls: makes a 64 x 64 render texture without depth, makes it active, clears it blue and reads
//     it back into a texture; binds the back buffer again; blits the render texture into a 2 x 2 one
//     and reads that back; logs "RenderTargetScript: created=<0|1> active=<0|1> cleared=<r,g,b,a>
//     screen=<0|1> blit=<r,g,b,a>".
//   PlayerTests.TouchScript: drives the shell's input as a user would, one step a frame through SDL's
//     event queue (a left mouse button press at (100, 50) in window points, a drag to (130, 50), a
//     release), waiting each time until the touch it caused shows; logs the touch count, phase,
//     finger id, tap count, position and delta with the emulated "mouse 0" at each step, then quits.
//     After 120 updates without progress it logs that it gave up and quits.
//   PlayerTests.ImageEffectScript: on the "Main Camera" (--script-on Camera), its OnRenderImage blits
//     the camera's image through a material of "Hidden/TestInvert" (found with Shader.Find and made
//     once) into the destination; the first call logs "ImageEffectScript: OnRenderImage source=<0|1>
//     destination=<0|1> shader=<0|1>" (whether each is set).
//   PlayerTests.MaterialScript (MaterialScript.cpp): at Start, gives the sample quad its own material
//     instance showing a green texture, and draws a magenta band of a mesh built at run time.
//   PlayerTests.UIClickScript (UIClickScript.cpp): on the UI sample's "Driver" (--driver), clicks the
//     sample's "Image" and then empty space through SDL's event queue, and quits.
//   PlayerTests.UIControlsScript (UIControlsScript.cpp): on the UI sample's "Driver" (--driver), clicks
//     the sample's "Button" and drags its slider's handle to 75% of the track through SDL's event
//     queue, frame by frame.
//   PlayerTests.UIInputScript (UIInputScript.cpp): on the UI sample's "Driver" (--driver), clicks the
//     sample's "Input Field", types "Velto" and presses Return through SDL's event queue.
//   PlayerTests.CameraScript (CameraScript.cpp): at Start, clears the main camera to red, renders it
//     into a render texture and logs what it read back, attaches a command buffer drawing a magenta
//     quad and adds a post-render handler drawing a green corner in immediate mode.
//   PlayerTests.PoolCountScript (PoolCountScript.cpp): on the game bundle's "Driver", logs the prefab
//   pool's idle and active instance counts every 50 frames.
//   PlayerTests.SceneWalker (SceneWalkerScript.cpp): on the game bundle's "Driver" (--driver), loads
//     every build scene in order, logs each one's roots after two frames in it, and quits.
//   PlayerTests.SoundBoardProbe (SoundBoardProbeScript.cpp): on the game bundle's "Driver" (--driver),
//     in "Menu" switches the board's music to "MenuMusic", plays a positional one-shot and, 60 frames
//     on, logs the music's state and each pool's idle sounds, and quits.
//   PlayerTests.ScreenProbe (ScreenProbeScript.cpp): on the game bundle's "Driver" (--driver), in
//     "Menu" logs the screen stack's history and shown screens, opens the achievement screen by name,
//     loads "Menu" again and logs how many screen stacks live, and quits.
//   PlayerTests.ShopProbe (ShopProbeScript.cpp): on the game bundle's "Driver" (--driver), in "Menu"
//     opens the shop, drags to the next character and buys it, then opens the inventory and taps its
//     first slot, logging the selection, the purchase and the equipped keys, and quits.
//   PlayerTests.MenuProbe (MenuProbeScript.cpp): on the game bundle's "Driver" (--driver), clicks
//     the lobby's next arrow, claims the first daily reward and opens the statistics page, logging
//     what each click did.
//   PlayerTests.RunInput (RunInputScript.cpp): on the game bundle's "Driver" (--driver), a player's
//   hands only: keys and clicks at the layout's points, timed by the log's lines, from the tutorial's
//   skip through a run and its summary back to the lobby.
//   PlayerTests.TutorialPlay (TutorialPlayScript.cpp): on the game bundle's "Driver" (--driver), a
//   new player's hands through every step of the tutorial, its first level and back to the lobby,
//   whose play button it clicks.
//   PlayerTests.SoundPanelInput (SoundPanelInputScript.cpp): on the log viewer test scene's
//     "Driver" (--driver), opens the sound test scene and works its panel by mouse alone: the
//     music's volume slider down, then (as VELTO_SOUND_PANEL_HANDS says) the effects' volume down or
//     their pitch up, then its play button.
//   PlayerTests.RunProbe (RunProbeScript.cpp): on the game bundle's "Driver" (--driver), clicks the
//     lobby's play button, adds points, downs the player, logs the game-over summary's values and
//     clicks its menu button; on a later start it opens the statistics page and logs its values.
//   PlayerTests.RunDriverScript (RunDriverScript.cpp): on the game bundle's "Driver" (--driver), once
//     the run plays, holds UpArrow, RightArrow until the player's x reaches 8, LeftControl for 30
//     frames and taps Z, logging the player's state and the world speed every frame.
//   PlayerTests.DamageDriverScript (DamageDriverScript.cpp): on the game bundle's "Driver" (--driver),
//     once the run plays, spawns test enemies and a contact hazard and taps the gun keys and the
//     test spawner's keys, logging the charge, the hit counters, the score and the dealers out.
//   PlayerTests.EnemyDriverScript (EnemyDriverScript.cpp): on the game bundle's "Driver" (--driver),
//     spawns the test enemies from the atlas, begins them as a segment does, hits them and freezes
//     the enemy clock, logging their positions, the turret's fire, the score and their removal.
//   PlayerTests.HudCardDriverScript (HudCardDriverScript.cpp): on the game bundle's "Driver" (--driver),
//     spawns an unseen test species whose card opens, closes the card, kills the enemy and empties
//     the player's charge, logging the card's texts, the clock and the HUD's score and charge.
//   PlayerTests.TrackDriverScript (TrackDriverScript.cpp): on the game bundle's "Driver" (--driver), in
//     the track's play test, once the run plays steers right into the health pick-up's lane and logs
//     the player, the director's pick-up counters and the chain until the run has ended.
//   PlayerTests.TrackChargeDriverScript (TrackDriverScript.cpp): in the same play test, lowers the
//     player's charge, spawns the pool's charge pick-up in its lane and logs the charge and the
//     director's charge pick-up counts until the pick-up has been collected and pooled again.
//   PlayerTests.CatalogReadScript (CatalogReadScript.cpp): at Start reads the bundle's "res:" files
//     through System.IO.File, logs what each read gave and quits.
//   PlayerTests.XRStepsScript (XRStepsScript.cpp): at Awake attaches counters to the XR steps'
//     callback lists; in its tenth Update logs how often each XR step ran and whether the wind step
//     moved the tree wind on, and quits.
//   PlayerTests.VideoScript (VideoScript.cpp): at Start plays the bundle's "rgb.mp4" into a texture
//     of the sample quad's own material through the native video playback, seeks to 1.5 s and pauses.
//   PlayerTests.GUIScript (GUIScript.cpp): its OnGUI draws a box and the button "Press" in the skin;
//     its Update clicks the button through SDL's event queue and quits once the click was logged.
//   PlayerTests.GUILayoutScript (GUILayoutScript.cpp): its OnGUI lays out a toolbar, a scroll view,
//     a slider and a text field; its Update taps, holds and types into them through SDL's event queue.
//   PlayerTests.SkinScript (SkinScript.cpp): logs whether the default skin and the log viewer's scroller
//     skin (stored with the scene) are there and bound, draws a button in the latter and quits.
//   PlayerTests.LogViewerScript (LogViewerScript.cpp): on the log viewer's bundle, a thread of its
//     own logs lines, warnings and errors over ten frames; four fingers at frame 20 open the viewer;
//     it logs when the viewer opened and the viewer's counters after the thread ended.
//   PlayerTests.AnalyticsScript (AnalyticsScript.cpp): logs the analytics session and remote-settings
//     notifications it hears, sends one custom event and quits after a run time of a few seconds.
//   PlayerTests.GameCenterScript (GameCenterScript.cpp): signs in through the social platform, reports
//     1234 to "board1" and loads its top score, logging each answer, then quits.
//   PlayerTests.NetworkScript (NetworkScript.cpp): one side of a two-player run on a --network
//     bundle, server or client by VELTO_TEST_NETWORK_ROLE; logs the players and the connection.
//   PlayerTests.MasterScript (MasterScript.cpp): one side of a master-server run on a --master-server
//     bundle, a registering server or a querying client by VELTO_TEST_MASTER_ROLE.
//   PlayerTests.ControlsScript and PlayerTests.ControlsCubeScript (ControlsScript.cpp): on the controls
//     bundle (--controls-scene), the driver drags the standard assets' joystick through SDL's event
//     queue; the cube's script moves the cube by the virtual axes and logs them.
//   PlayerTests.ParticleScript (ParticleScript.cpp): on the emitter bundle's "Emitter" (--script-on
//     Emitter), logs the particle count and the range of their x, switches emission off until every particle died, plays the
//     system again, empties it with SetParticles, pauses it and checks that the count holds.
#include <SDL2/SDL.h>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "Testing/PlayerScripts/DirectorRunScript.h"
#include "Testing/PlayerScripts/TutorialRunScript.h"
#include "Testing/PlayerScripts/LogViewerTestDriverScript.h"
#include "Testing/PlayerScripts/PlayerTestScripts.h"
#include "Testing/PlayerScripts/InputDriverScript.h"
#include "Testing/PlayerScripts/RunDriverScript.h"
#include "Testing/PlayerScripts/DamageDriverScript.h"
#include "Testing/PlayerScripts/EnemyDriverScript.h"
#include "Testing/PlayerScripts/HudCardDriverScript.h"
#include "Testing/PlayerScripts/TrackDriverScript.h"
#include "Testing/PlayerScripts/KeyInputScript.h"
#include "Testing/PlayerScripts/CameraScript.h"
#include "Testing/PlayerScripts/MaterialScript.h"
#include "Testing/PlayerScripts/ThrowScript.h"
#include "Testing/PlayerScripts/TrailScript.h"
#include "Testing/PlayerScripts/LegacyAnimationScript.h"
#include "Testing/PlayerScripts/CharacterScript.h"
#include "Testing/PlayerScripts/ParticleScript.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "Testing/PlayerScripts/UIClickScript.h"
#include "Testing/PlayerScripts/ControlsScript.h"
#include "Testing/PlayerScripts/UIControlsScript.h"
#include "Testing/PlayerScripts/UIInputScript.h"
#include "Testing/PlayerScripts/GUIScript.h"
#include "Testing/PlayerScripts/LogViewerScript.h"
#include "Testing/PlayerScripts/GUILayoutScript.h"
#include "Testing/PlayerScripts/SkinScript.h"
#include "Testing/PlayerScripts/AnalyticsScript.h"
#include "Testing/PlayerScripts/PerfReportScript.h"
#include "Testing/PlayerScripts/PluginMessageScript.h"
#include "Testing/PlayerScripts/XRStepsScript.h"
#include "Testing/PlayerScripts/CatalogReadScript.h"
#include "Testing/PlayerScripts/PoolCountScript.h"
#include "Testing/PlayerScripts/SceneWalkerScript.h"
#include "Testing/PlayerScripts/SoundBoardProbeScript.h"
#include "Testing/PlayerScripts/ScreenProbeScript.h"
#include "Testing/PlayerScripts/DataRunScript.h"
#include "Testing/PlayerScripts/ShopProbeScript.h"
#include "Testing/PlayerScripts/MenuProbeScript.h"
#include "Testing/PlayerScripts/RunInputScript.h"
#include "Testing/PlayerScripts/TutorialPlayScript.h"
#include "Testing/PlayerScripts/SoundPanelInputScript.h"
#include "Testing/PlayerScripts/RunProbeScript.h"
#include "Testing/PlayerScripts/VideoScript.h"
#include "Testing/PlayerScripts/MasterScript.h"
#include "Testing/PlayerScripts/NetworkScript.h"
#include "Testing/PlayerScripts/GameCenterScript.h"
#include "Testing/PlayerScripts/ProbeShotScript.h"

#include "GameScripts/Play/GamePlayScripts.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "ManagedApi/VeltoWebRequestModule/WebRequestApi.h"
#include "Modules/VeltoWebRequest/Public/VeltoWebRequest.h"
#include "Runtime/Input/Touch.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace PlayerTests
{
    namespace
    {
        using managed::StringNew;

        void Log(const std::string& message) { VeltoEngine::Debug_Log(StringNew(message.c_str())); }

        std::string Text(managed::String* string)
        {
            char* utf8 = managed::StringToUtf8(string);
            std::string text = utf8;
            managed::FreeText(utf8);
            return text;
        }

        class PrefsScript : public VeltoEngine::MonoBehaviour
        {
        };

        void PrefsStart(PrefsScript*)
        {
            using namespace VeltoEngine;
            char line[512];
            std::snprintf(line, sizeof line, "PrefsScript: read int=%d float=%g string=%s quality=%d",
                          PlayerPrefs_GetInt(StringNew("test.int"), -1), double(PlayerPrefs_GetFloat(StringNew("test.float"), -1.0f)),
                          Text(PlayerPrefs_GetString(StringNew("test.string"), StringNew("none"))).c_str(), QualitySettings_GetQualityLevel());
            Log(line);
            PlayerPrefs_SetInt(StringNew("test.int"), 42);
            PlayerPrefs_SetFloat(StringNew("test.float"), 2.5f);
            PlayerPrefs_SetString(StringNew("test.string"), StringNew("wired player"));
            QualitySettings_SetQualityLevel(2, false);
            Log("PrefsScript: stored");
            Application_Quit();
        }

        class MathScript : public VeltoEngine::MonoBehaviour
        {
        };

        void MathStart(MathScript*)
        {
            using namespace VeltoEngine;
            char line[512];
            std::snprintf(line, sizeof line, "MathScript: RoundToInt(2.5)=%d RoundToInt(-2.5)=%d Sign(-0)=%g Repeat(-1,3)=%g LerpAngle(350,10,0.5)=%g",
                          Mathf_RoundToInt(2.5f), Mathf_RoundToInt(-2.5f), double(Mathf_Sign(-0.0f)), double(Mathf_Repeat(-1, 3)),
                          double(Mathf_LerpAngle(350, 10, 0.5f)));
            Log(line);
            int inRange = 0;
            for (int i = 0; i < 100; ++i)
            {
                const int32_t down = Random_Range(3, 0);
                const float value = Random_get_value();
                inRange += Random_Range(0, 1) == 0 && down >= 1 && down <= 3 && value >= 0.0f && value <= 1.0f;
            }
            std::snprintf(line, sizeof line, "MathScript: Range(5,5)=%d draws in range=%d", Random_Range(5, 5), inRange);
            Log(line);
            Color32 bytes = Color32_FromColor(Color{0.5f, 1.5f, -1.0f, 1.0f});
            Log("MathScript: Color32 " + Text(Color32_ToString(&bytes)));
            Quaternion turned = Quaternion_Euler(0, 370, 0);
            Vector3 euler = Quaternion_get_eulerAngles(&turned);
            Log("MathScript: Euler(0,370,0).eulerAngles " + Text(Vector3_ToString(&euler)));
            for (float scale : {101.0f, 0.0f, 100.0f})
            {
                Time_set_timeScale(scale);
                std::snprintf(line, sizeof line, "MathScript: timeScale=%g after setting %g", double(Time_get_timeScale()), double(scale));
                Log(line);
            }
            Time_set_timeScale(1.0f);
        }

        class SystemInfoScript : public VeltoEngine::MonoBehaviour
        {
        };

        void SystemInfoStart(SystemInfoScript*)
        {
            using namespace VeltoEngine;
            char line[1024];
            std::snprintf(line, sizeof line, "SystemInfoScript: device=%s type=%d maxTextureSize=%d renderTargets=%d",
                          Text(SystemInfo_get_graphicsDeviceName()).c_str(), SystemInfo_get_graphicsDeviceType(),
                          SystemInfo_get_maxTextureSize(), SystemInfo_get_supportedRenderTargetCount());
            Log(line);
            std::snprintf(line, sizeof line, "SystemInfoScript: os=%s model=%s memory=%d type=%d gyro=%s id=%s",
                          Text(SystemInfo_get_operatingSystem()).c_str(), Text(SystemInfo_get_deviceModel()).c_str(),
                          SystemInfo_get_systemMemorySize(), SystemInfo_get_deviceType(), SystemInfo_get_supportsGyroscope() ? "True" : "False",
                          Text(SystemInfo_get_deviceUniqueIdentifier()).c_str());
            Log(line);
            std::snprintf(line, sizeof line, "SystemInfoScript: name=%s family=%d supports3DTextures=%s", Text(SystemInfo_get_deviceName()).c_str(),
                          SystemInfo_get_operatingSystemFamily(), SystemInfo_get_supports3DTextures() ? "True" : "False");
            Log(line);
        }

        // Finds the built-in shaders by name through the shader name table.
        class ShaderScript : public VeltoEngine::MonoBehaviour
        {
        };

        void ShaderStart(ShaderScript*)
        {
            static managed::InternalCallSlot find{"VeltoEngine.Shader::Find"};
            for (const char* name : {"Hidden/InternalErrorShader", "Hidden/InternalClear", "Hidden/NoSuchShader"})
            {
                managed::Object* shader = managed::CallInternal<managed::Object*(managed::String*)>(find, StringNew(name));
                Log(std::string("ShaderScript: ") + name + (shader != nullptr ? " found" : " missing"));
            }
        }

        class RenderTargetScript : public VeltoEngine::MonoBehaviour
        {
        };

        // A managed object standing for a new render texture or texture (the calls bind the native one).
        managed::Object* NewManagedObject() { return managed::ObjectNew(managed::ClassOf<VeltoEngine::Object>()); }

        managed::Object* NewRenderTexture(int32_t width, int32_t height)
        {
            static managed::InternalCallSlot create{"VeltoEngine.RenderTexture::Internal_Create"};
            static managed::InternalCallSlot setWidth{"VeltoEngine.RenderTexture::set_width"};
            static managed::InternalCallSlot setHeight{"VeltoEngine.RenderTexture::set_height"};
            static managed::InternalCallSlot setDepth{"VeltoEngine.RenderTexture::set_depth"};
            managed::Object* texture = NewManagedObject();
            managed::CallInternal<void(managed::Object*)>(create, texture);
            managed::CallInternal<void(managed::Object*, int32_t)>(setWidth, texture, width);
            managed::CallInternal<void(managed::Object*, int32_t)>(setHeight, texture, height);
            managed::CallInternal<void(managed::Object*, int32_t)>(setDepth, texture, 0);
            return texture;
        }

        // The centre texel of the active target's size x size rectangle, read into a new texture, as bytes.
        std::string ReadActiveCentre(int32_t size)
        {
            static managed::InternalCallSlot createTexture{"VeltoEngine.Texture2D::Internal_CreateImpl"};
            static managed::InternalCallSlot readPixels{"VeltoEngine.Texture2D::INTERNAL_CALL_ReadPixels"};
            static managed::InternalCallSlot getPixel{"VeltoEngine.Texture2D::GetPixelBilinearImpl_Injected"};
            managed::Object* texture = NewManagedObject();
            if (managed::CallInternal<int32_t(managed::Object*, int32_t, int32_t, int32_t, int32_t, int32_t, intptr_t)>(createTexture, texture, size, size, 4, 0, 0, 0) == 0)
                return "none";
            const float rect[4] = {0.0f, 0.0f, float(size), float(size)};
            managed::CallInternal<void(managed::Object*, const void*, int32_t, int32_t, int32_t)>(readPixels, texture, rect, 0, 0, 0);
            float colour[4] = {};
            managed::CallInternal<void(managed::Object*, int32_t, float, float, void*)>(getPixel, texture, 0, 0.5f, 0.5f, colour);
            std::string text;
            for (int i = 0; i < 4; ++i)
                text += (i != 0 ? "," : "") + std::to_string(int(colour[i] * 255.0f + 0.5f));
            return text;
        }

        void RenderTargetStart(RenderTargetScript*)
        {
            static managed::InternalCallSlot createSurfaces{"VeltoEngine.RenderTexture::Create"};
            static managed::InternalCallSlot setActive{"VeltoEngine.RenderTexture::set_active"};
            static managed::InternalCallSlot getActive{"VeltoEngine.RenderTexture::get_active"};
            static managed::InternalCallSlot clear{"VeltoEngine.GL::GLClear_Injected"};
            static managed::InternalCallSlot blit{"VeltoEngine.Graphics::Blit2"};
            managed::Object* target = NewRenderTexture(64, 64);
            const int32_t created = managed::CallInternal<int32_t(managed::Object*)>(createSurfaces, target);
            managed::CallInternal<void(managed::Object*)>(setActive, target);
            const bool active = managed::CallInternal<managed::Object*()>(getActive) == target;
            const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
            managed::CallInternal<void(int32_t, int32_t, const void*, float)>(clear, 0, 1, blue, 1.0f);
            const std::string cleared = ReadActiveCentre(64);
            managed::CallInternal<void(managed::Object*)>(setActive, static_cast<managed::Object*>(nullptr));
            const bool screen = managed::CallInternal<managed::Object*()>(getActive) == nullptr;
            managed::Object* copy = NewRenderTexture(2, 2);
            managed::CallInternal<void(managed::Object*, managed::Object*)>(blit, target, copy);
            managed::CallInternal<void(managed::Object*)>(setActive, copy);
            const std::string blitted = ReadActiveCentre(2);
            managed::CallInternal<void(managed::Object*)>(setActive, static_cast<managed::Object*>(nullptr));
            Log("RenderTargetScript: created=" + std::to_string(created) + " active=" + (active ? "1" : "0") + " cleared=" + cleared +
                " screen=" + (screen ? "1" : "0") + " blit=" + blitted);
        }

        class TouchScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Step;
            int32_t m_Updates;
        };

        template<class Function>
        Function* InputCall(const char* name)
        {
            return reinterpret_cast<Function*>(const_cast<void*>(managed::LookupInternalCall(name)));
        }

        void PushMouse(uint32_t type, int x, int y)
        {
            SDL_Event event{};
            event.type = type;
            if (type == SDL_MOUSEMOTION)
            {
                event.motion.x = x;
                event.motion.y = y;
                event.motion.xrel = 30;
                event.motion.state = SDL_BUTTON_LMASK;
            }
            else
            {
                event.button.button = SDL_BUTTON_LEFT;
                event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                event.button.clicks = 1;
                event.button.x = x;
                event.button.y = y;
            }
            if (SDL_PushEvent(&event) != 1)
                Log(std::string("TouchScript: cannot push an event: ") + SDL_GetError());
        }

        void TouchUpdate(TouchScript* self)
        {
            auto* touchCount = InputCall<int32_t()>("VeltoEngine.Input::get_touchCount");
            auto* getTouch = InputCall<void(int32_t, Touch*)>("VeltoEngine.Input::INTERNAL_CALL_GetTouch");
            auto* mouseButton = InputCall<bool(int32_t)>("VeltoEngine.Input::GetMouseButton");
            if (touchCount == nullptr || getTouch == nullptr || mouseButton == nullptr)
            {
                Log("TouchScript: the input calls are missing");
                VeltoEngine::Application_Quit();
                return;
            }
            const int32_t count = touchCount();
            Touch touch;
            if (count > 0)
                getTouch(0, &touch);
            char line[256];
            std::snprintf(line, sizeof line, "TouchScript: touches %d phase %d finger %d taps %d at (%g, %g) delta (%g, %g) mouse 0 %s",
                          count, touch.phase, touch.fingerId, touch.tapCount, double(touch.positionX), double(touch.positionY),
                          double(touch.deltaX), double(touch.deltaY), mouseButton(0) ? "held" : "up");
            const int32_t expectedPhase[] = {-1, 0, 1, 3};
            const int32_t step = self->m_Step;
            bool advance = false;
            if (step == 0)
                advance = true;
            else if (step <= 3)
                advance = count == 1 && touch.phase == expectedPhase[step];
            else
                advance = count == 0;
            if (advance)
            {
                if (step > 0)
                    Log(line);
                if (step == 0)
                    PushMouse(SDL_MOUSEBUTTONDOWN, 100, 50);
                else if (step == 1)
                    PushMouse(SDL_MOUSEMOTION, 130, 50);
                else if (step == 2)
                    PushMouse(SDL_MOUSEBUTTONUP, 130, 50);
                else if (step == 4)
                {
                    Log("TouchScript: done");
                    VeltoEngine::Application_Quit();
                }
                ++self->m_Step;
            }
            if (++self->m_Updates == 120 && self->m_Step <= 4)
            {
                Log(std::string("TouchScript: gave up at step ") + std::to_string(self->m_Step) + "; " + line);
                VeltoEngine::Application_Quit();
            }
        }

        class QuitScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Updates;
        };

        void OnQuitting() { Log("QuitScript: quitting"); }

        // The log may be gone when the core's clean-ups run: they print directly.
        void PrintRuntimeCleanup(void* order)
        {
            std::printf("QuitScript: runtime clean-up %d\n", int(reinterpret_cast<intptr_t>(order)));
            std::fflush(stdout);
        }

        void QuitAwake(QuitScript*)
        {
            Log("QuitScript: Awake");
            managed::Method* onQuitting = managed::ClassGetMethodFromName(managed::ClassOf<QuitScript>(), "OnQuitting", 0);
            VeltoEngine::Application_add_quitting(managed::DelegateNew(VeltoEngine::Application_QuittingClass(), nullptr, onQuitting));
            for (intptr_t order : {5, -5})
                (void)RegisterRuntimeInitializeAndCleanup::Register(nullptr, &PrintRuntimeCleanup, int(order), reinterpret_cast<void*>(order));
        }
        void QuitUpdate(QuitScript* self)
        {
            if (++self->m_Updates != 3)
                return;
            Log("QuitScript: Quit");
            VeltoEngine::Application_Quit();
        }
        void QuitOnApplicationQuit(QuitScript*) { Log("QuitScript: OnApplicationQuit"); }
        void QuitOnDisable(QuitScript*) { Log("QuitScript: OnDisable"); }
        void QuitOnDestroy(QuitScript*) { Log("QuitScript: OnDestroy"); }

        class WebRequestScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Updates;
        };

        VeltoWebRequest* g_WebRequest = nullptr;
        DownloadHandlerBuffer* g_WebDownload = nullptr;

        void PrintWebRequestEnd(void*)
        {
            if (g_WebRequest == nullptr)
                return;
            std::printf("WebRequestScript: ended in state %u with code %llu\n", g_WebRequest->GetState(),
                        static_cast<unsigned long long>(g_WebRequest->GetResultCode()));
            std::fflush(stdout);
            g_WebRequest->Release();
            g_WebDownload->Release();
            g_WebRequest = nullptr;
            g_WebDownload = nullptr;
        }

        void WebRequestAwake(WebRequestScript*)
        {
            const char* url = std::getenv("VELTO_TEST_WEB_URL");
            g_WebRequest = VeltoWebRequest::Create();
            g_WebDownload = VELTO_NEW(DownloadHandlerBuffer, kMemWebRequest);
            (void)g_WebRequest->SetUrl(url != nullptr ? url : "");
            (void)g_WebRequest->SetDownloadHandler(g_WebDownload);
            uint32_t code = g_WebRequest->Send();
            Log("WebRequestScript: sent with code " + std::to_string(code));
            (void)RegisterRuntimeInitializeAndCleanup::Register(nullptr, &PrintWebRequestEnd, 0, nullptr);
        }
        void WebRequestUpdate(WebRequestScript* self)
        {
            if (++self->m_Updates != 5)
                return;
            Log("WebRequestScript: in flight in state " + std::to_string(g_WebRequest->GetState()));
            VeltoEngine::Application_Quit();
        }

        class ManagedWebScript : public VeltoEngine::MonoBehaviour
        {
        };
        bool g_WebStalling = false;

        std::string WebLine(VeltoEngine::Networking::VeltoWebRequest* request)
        {
            namespace net = VeltoEngine::Networking;
            using namespace VeltoEngine::Networking;
            std::string line = std::to_string(VeltoWebRequest_get_responseCode(request));
            if (managed::String* error = VeltoWebRequest_get_error(request))
                line += " error \"" + Text(error) + "\"";
            if (net::DownloadHandler* download = VeltoWebRequest_get_downloadHandler(request))
                line += " text \"" + Text(DownloadHandler_get_text(download)) + "\"";
            return line;
        }

        managed::Iterator RunManagedWeb(ManagedWebScript*)
        {
            namespace net = VeltoEngine::Networking;
            using namespace VeltoEngine::Networking;
            const char* base = std::getenv("VELTO_TEST_WEB_BASE");
            const std::string root = base != nullptr ? base : "";
            net::VeltoWebRequest* get = VeltoWebRequest_Get(StringNew((root + "/text").c_str()));
            co_yield VeltoWebRequest_SendWebRequest(get);
            Log("ManagedWebScript: GET " + WebLine(get));
            VeltoWebRequest_Dispose(get);

            net::VeltoWebRequest* post = VeltoWebRequest_Post(StringNew((root + "/echo").c_str()), StringNew("say=hello world&more"));
            co_yield VeltoWebRequest_SendWebRequest(post);
            Log("ManagedWebScript: POST " + WebLine(post));
            VeltoWebRequest_Dispose(post);

            net::VeltoWebRequest* missing = VeltoWebRequest_Get(StringNew((root + "/missing").c_str()));
            co_yield VeltoWebRequest_SendWebRequest(missing);
            Log("ManagedWebScript: GET " + WebLine(missing));
            VeltoWebRequest_Dispose(missing);

            net::VeltoWebRequest* stalled = VeltoWebRequest_Get(StringNew((root + "/stall").c_str()));
            managed::Object* operation = VeltoWebRequest_SendWebRequest(stalled);
            g_WebStalling = true;
            for (int frame = 0; frame < 3; ++frame)
                co_yield nullptr;
            VeltoWebRequest_Abort(stalled);
            co_yield operation;
            g_WebStalling = false;
            Log("ManagedWebScript: stalled GET network error " + std::string(VeltoWebRequest_get_isNetworkError(stalled) ? "true" : "false") + " " +
                WebLine(stalled));
            VeltoWebRequest_Dispose(stalled);
            Log("ManagedWebScript: web done");
        }

        void ManagedWebStart(ManagedWebScript* self) { (void)VeltoEngine::MonoBehaviour_StartCoroutine(self, StringNew("RunManagedWeb")); }
        void ManagedWebUpdate(ManagedWebScript*)
        {
            if (g_WebStalling)
                Log("ManagedWebScript: update while stalled");
        }

        std::string ActiveSceneName()
        {
            VeltoEngine::Scene scene = VeltoEngine::SceneManager_GetActiveScene();
            return Text(VeltoEngine::Scene_get_name(&scene));
        }

        class SceneLoadScript : public VeltoEngine::MonoBehaviour
        {
        };

        managed::Iterator LoadSecondScene(SceneLoadScript*)
        {
            const int32_t requested = VeltoEngine::Time_get_frameCount();
            VeltoEngine::AsyncOperation* operation = VeltoEngine::SceneManager_LoadSceneAsync(StringNew("Second"));
            Log("SceneLoadScript: loading Second from " + ActiveSceneName());
            co_yield operation;
            Log("SceneLoadScript: done after " + std::to_string(VeltoEngine::Time_get_frameCount() - requested) +
                " frames, active scene " + ActiveSceneName());
        }

        void SceneLoadStart(SceneLoadScript* self)
        {
            VeltoEngine::Object_DontDestroyOnLoad(VeltoEngine::Component_get_gameObject(self));
            (void)VeltoEngine::MonoBehaviour_StartCoroutine(self, StringNew("LoadSecondScene"));
        }

        class CoroutineScript : public VeltoEngine::MonoBehaviour
        {
        };

        constexpr int kCoroutinesPerFrame = 1000;
        constexpr int kStartFrames = 10;
        struct CoroutineRun
        {
            int frame = 0;
            int engineBefore = 0;
            std::vector<managed::GCHandle> handles;  // weak, on the managed Coroutine objects
        };
        CoroutineRun g_CoroutineRun;

        managed::Iterator FinishNextFrame(CoroutineScript*) { co_yield nullptr; }

        void CoroutineUpdate(CoroutineScript* self)
        {
            CoroutineRun& run = g_CoroutineRun;
            const int frame = run.frame++;
            if (frame == 0)
                run.engineBefore = Coroutine::GetLiveCount();
            if (frame < kStartFrames)
            {
                for (int i = 0; i < kCoroutinesPerFrame; ++i)
                {
                    VeltoEngine::Coroutine* coroutine = VeltoEngine::MonoBehaviour_StartCoroutine(self, StringNew("FinishNextFrame"));
                    if (coroutine != nullptr)
                        run.handles.push_back(managed::GCHandleNewWeak(coroutine));
                }
                return;
            }
            if (frame == kStartFrames + 1)
                Log("CoroutineScript: started " + std::to_string(run.handles.size()) + ", engine records live " +
                    std::to_string(Coroutine::GetLiveCount() - run.engineBefore));
            // The records the finalizers release are freed by the main thread's deferred calls in
            // the next frame.
            if (frame > kStartFrames + 1 && frame <= kStartFrames + 4)
            {
                managed::GCCollect();
                managed::GCWaitForPendingFinalizers();
                return;
            }
            if (frame != kStartFrames + 5)
                return;
            int alive = 0;
            for (managed::GCHandle handle : run.handles)
            {
                alive += managed::GCHandleGetTarget(handle) != nullptr;
                managed::GCHandleFree(handle);
            }
            run.handles.clear();
            Log("CoroutineScript: engine records before " + std::to_string(run.engineBefore) + " after " +
                std::to_string(Coroutine::GetLiveCount()) + ", managed coroutines alive " + std::to_string(alive));
        }

        class CoroutineAssetScript : public VeltoEngine::MonoBehaviour
        {
        };

        struct HeldAssetRun
        {
            managed::GCHandle held = managed::kInvalidGCHandle;     // weak, on the managed TextAssets
            managed::GCHandle dropped = managed::kInvalidGCHandle;
        };
        HeldAssetRun g_HeldAssetRun;

        VeltoEngine::TextAsset* LoadTextResource(const char* path)
        {
            managed::Object* type = managed::ClassGetSystemType(managed::ClassOf<VeltoEngine::TextAsset>());
            return static_cast<VeltoEngine::TextAsset*>(VeltoEngine::Resources_Load(StringNew(path), type));
        }

        // The asset behind a weak handle while its engine object is loaded; else null.
        VeltoEngine::TextAsset* LoadedAsset(managed::GCHandle handle)
        {
            auto* asset = static_cast<VeltoEngine::TextAsset*>(handle != managed::kInvalidGCHandle ? managed::GCHandleGetTarget(handle) : nullptr);
            return asset != nullptr && asset->m_CachedPtr != nullptr ? asset : nullptr;
        }

        std::string LoadedState(managed::GCHandle handle)
        {
            VeltoEngine::TextAsset* asset = LoadedAsset(handle);
            return asset != nullptr ? "loaded (" + Text(VeltoEngine::TextAsset_get_text(asset)) + ")" : "unloaded";
        }

        // The only reference to the held asset is this frame's local.
        managed::Iterator HoldAsset(CoroutineAssetScript*)
        {
            VeltoEngine::TextAsset* asset = LoadTextResource("Held");
            g_HeldAssetRun.held = managed::GCHandleNewWeak(asset);
            co_yield VeltoEngine::NewWaitForSeconds(3600.0f);
            Log("CoroutineAssetScript: still holding " + Text(VeltoEngine::TextAsset_get_text(asset)));
        }

        managed::Iterator UnloadUnusedAssets(CoroutineAssetScript*)
        {
            g_HeldAssetRun.dropped = managed::GCHandleNewWeak(LoadTextResource("Dropped"));
            Log("CoroutineAssetScript: before, held " + LoadedState(g_HeldAssetRun.held) + ", dropped " + LoadedState(g_HeldAssetRun.dropped));
            const int32_t requested = VeltoEngine::Time_get_frameCount();
            VeltoEngine::AsyncOperation* operation = VeltoEngine::Resources_UnloadUnusedAssets();
            if (operation == nullptr)
            {
                Log("CoroutineAssetScript: no operation");
                co_return;
            }
            co_yield operation;
            Log("CoroutineAssetScript: after " + std::to_string(VeltoEngine::Time_get_frameCount() - requested) + " frames, held " +
                LoadedState(g_HeldAssetRun.held) + ", dropped " + LoadedState(g_HeldAssetRun.dropped));
        }

        void CoroutineAssetStart(CoroutineAssetScript* self)
        {
            (void)VeltoEngine::MonoBehaviour_StartCoroutine(self, StringNew("HoldAsset"));
            (void)VeltoEngine::MonoBehaviour_StartCoroutine(self, StringNew("UnloadUnusedAssets"));
        }

        class AudioConfigScript : public VeltoEngine::MonoBehaviour
        {
        };

        void OnAudioConfigurationChanged(bool deviceWasChanged)
        {
            Log(std::string("AudioConfigScript: configuration changed, deviceWasChanged=") + (deviceWasChanged ? "true" : "false"));
        }

        void AudioConfigAwake(AudioConfigScript* self)
        {
            managed::Class* handlerClass = VeltoEngine::AudioConfigurationChangeHandlerClass();
            managed::Method* handler = managed::ClassGetMethodFromName(managed::ObjectGetClass(self), "OnAudioConfigurationChanged", 1);
            if (handlerClass == nullptr || handler == nullptr)
            {
                Log("AudioConfigScript: AudioSettings is missing");
                return;
            }
            VeltoEngine::AudioSettings_add_OnAudioConfigurationChanged(managed::DelegateNew(handlerClass, nullptr, handler));
            Log(std::string("AudioConfigScript: subscribed with ") + managed::ClassGetName(managed::ClassGetDeclaringType(handlerClass)) + "." +
                managed::ClassGetName(handlerClass));
        }

        class AudioFilterScript : public VeltoEngine::MonoBehaviour
        {
        public:
            bool m_Reported;
        };

        std::atomic<int> g_FilteredBlocks{0};
        std::atomic<int> g_FilteredChannels{0};
        std::atomic<bool> g_FilteredOnMainThread{false};

        void AudioFilterRead(AudioFilterScript*, managed::Array* data, int32_t channels)
        {
            const size_t count = managed::ArrayGetLength(data);
            float* samples = static_cast<float*>(managed::ArrayElementAddress(data, sizeof(float), 0));
            for (size_t i = 0; i < count; ++i)
                samples[i] *= 0.5f;
            g_FilteredChannels.store(channels);
            if (managed::IsMainThread())
                g_FilteredOnMainThread.store(true);
            g_FilteredBlocks.fetch_add(1);
        }

        void AudioFilterUpdate(AudioFilterScript* self)
        {
            if (self->m_Reported || g_FilteredBlocks.load() == 0)
                return;
            self->m_Reported = true;
            Log(std::string("AudioFilterScript: filtered on the ") + (g_FilteredOnMainThread.load() ? "main" : "mixer") +
                " thread, channels=" + std::to_string(g_FilteredChannels.load()));
        }

        class AudioSignalScript : public VeltoEngine::MonoBehaviour
        {
        };

        void AudioSignalRead(AudioSignalScript*, managed::Array* data, int32_t)
        {
            const size_t count = managed::ArrayGetLength(data);
            float* samples = static_cast<float*>(managed::ArrayElementAddress(data, sizeof(float), 0));
            for (size_t i = 0; i < count; ++i)
                samples[i] = 0.25f;
        }

        class AudioSourceScript : public VeltoEngine::MonoBehaviour
        {
        };

        void AudioSourceStart(AudioSourceScript* self)
        {
            using namespace VeltoEngine;
            AudioSource* source = Component_GetComponent<AudioSource>(self);
            if (source == nullptr)
            {
                Log("AudioSourceScript: no AudioSource");
                return;
            }
            AudioSource_set_pitch(source, std::numeric_limits<float>::quiet_NaN());
            AudioSource_set_pitch(source, std::numeric_limits<float>::infinity());
            AudioSource_PlayOneShot(source, nullptr, 1.0f);
            const float extension = AudioSource_ReadExtensionPropertyValue(source, AudioSource_GetNumExtensionProperties(source));
            AudioSource_Stop(source);
            AudioSource_Play(source, 44100);
            AudioClip* clip = AudioSource_get_clip(source);
            char line[200];
            std::snprintf(line, sizeof(line), "AudioSourceScript: pitch=%g clip=%g listener=%s extension=%g playing=%s", AudioSource_get_pitch(source),
                          clip != nullptr ? AudioClip_get_length(clip) : -1.0f, AudioExtensionManager_GetAudioListener() != nullptr ? "found" : "none",
                          extension, AudioSource_get_isPlaying(source) ? "true" : "false");
            Log(line);
        }

        // A clip the script makes and feeds: a 660 Hz sine at 0.25 in both channels, one second long
        // (660 whole periods, so its loop is seamless), read by the engine through OnAudioRead.
        class AudioReaderScript : public VeltoEngine::MonoBehaviour
        {
        public:
            bool m_Reported;
        };

        managed::Class* g_AudioReaderClass = nullptr;
        std::atomic<uint32_t> g_ReaderFrame{0};
        std::atomic<int> g_ReaderCalls{0};
        std::atomic<size_t> g_ReaderLargest{0};
        std::atomic<bool> g_ReaderOnMainThread{false};

        void AudioReaderRead(managed::Array* data)
        {
            const size_t count = managed::ArrayGetLength(data);
            float* samples = static_cast<float*>(managed::ArrayElementAddress(data, sizeof(float), 0));
            for (size_t i = 0; i + 1 < count; i += 2)
            {
                const uint32_t frame = g_ReaderFrame.fetch_add(1);
                samples[i] = samples[i + 1] = 0.25f * float(std::sin(2.0 * 3.14159265358979323846 * 660.0 * double(frame % 48000u) / 48000.0));
            }
            if (managed::IsMainThread())
                g_ReaderOnMainThread.store(true);
            if (count > g_ReaderLargest.load())
                g_ReaderLargest.store(count);
            g_ReaderCalls.fetch_add(1);
        }
        void AudioReaderSetPosition(int32_t position) { g_ReaderFrame.store(uint32_t(position)); }

        void AudioReaderStart(AudioReaderScript* self)
        {
            using namespace VeltoEngine;
            AudioSource* source = Component_GetComponent<AudioSource>(self);
            if (source == nullptr)
            {
                Log("AudioReaderScript: no AudioSource");
                return;
            }
            managed::Delegate* reader =
                managed::DelegateNew(PCMReaderCallbackClass(), nullptr, managed::ClassGetMethodFromName(g_AudioReaderClass, "OnAudioRead", 1));
            managed::Delegate* setPosition =
                managed::DelegateNew(PCMSetPositionCallbackClass(), nullptr, managed::ClassGetMethodFromName(g_AudioReaderClass, "OnAudioSetPosition", 1));
            AudioClip* clip = AudioClip_Create(StringNew("Generated"), 48000, 2, 48000, true, reader, setPosition);
            AudioSource_set_clip(source, clip);
            AudioSource_set_loop(source, true);
            AudioSource_Play(source, 0);
            char line[120];
            std::snprintf(line, sizeof(line), "AudioReaderScript: playing a clip of %g s", AudioClip_get_length(clip));
            Log(line);
        }

        void AudioReaderUpdate(AudioReaderScript* self)
        {
            if (self->m_Reported || g_ReaderCalls.load() < 2)
                return;
            self->m_Reported = true;
            Log(std::string("AudioReaderScript: read on the ") + (g_ReaderOnMainThread.load() ? "main" : "stream") +
                " thread, largest=" + std::to_string(g_ReaderLargest.load()) + " floats");
        }

        // ---- Image effects -------------------------------------------------------------------------
        class ImageEffectScript : public VeltoEngine::MonoBehaviour
        {
        };

        managed::GCHandle g_InvertMaterial = managed::kInvalidGCHandle;  // strong, made at the first call
        bool g_ImageEffectLogged = false;

        void ImageEffectRenderImage(ImageEffectScript*, managed::Object* source, managed::Object* destination)
        {
            static managed::InternalCallSlot find{"VeltoEngine.Shader::Find"};
            static managed::InternalCallSlot createMaterial{"VeltoEngine.Material::CreateWithShader"};
            static managed::InternalCallSlot blitMaterial{"VeltoEngine.Graphics::Internal_BlitMaterial"};
            managed::Object* shader = nullptr;
            if (g_InvertMaterial == managed::kInvalidGCHandle)
            {
                shader = managed::CallInternal<managed::Object*(managed::String*)>(find, StringNew("Hidden/TestInvert"));
                if (shader != nullptr)
                {
                    managed::Object* material = NewManagedObject();
                    managed::CallInternal<void(managed::Object*, managed::Object*)>(createMaterial, material, shader);
                    g_InvertMaterial = managed::GCHandleNew(material, false);
                }
            }
            if (!g_ImageEffectLogged)
            {
                g_ImageEffectLogged = true;
                Log(std::string("ImageEffectScript: OnRenderImage source=") + (source != nullptr ? "1" : "0") +
                    " destination=" + (destination != nullptr ? "1" : "0") + " shader=" + (shader != nullptr ? "1" : "0"));
            }
            if (g_InvertMaterial != managed::kInvalidGCHandle)
                managed::CallInternal<void(managed::Object*, managed::Object*, managed::Object*, int32_t, int32_t)>(
                    blitMaterial, source, destination, managed::GCHandleGetTarget(g_InvertMaterial), -1, 1);
        }

        void DeclareImageEffectScript(managed::Image* image)
        {
            using namespace managed;
            auto imageEffect = DeclareClass<ImageEffectScript>(image, "PlayerTests", "ImageEffectScript", ClassOf<VeltoEngine::MonoBehaviour>());
            Class* renderTexture = ClassOf<VeltoEngine::RenderTexture>();
            imageEffect.InstanceMethod<&ImageEffectRenderImage>("OnRenderImage", kMethodPrivate).Param(0, renderTexture).Param(1, renderTexture);
        }

        void DeclarePlayerTestAssembly(managed::Image* image)
        {
            DeclareImageEffectScript(image);
            using namespace managed;
            auto prefs = DeclareClass<PrefsScript>(image, "PlayerTests", "PrefsScript", ClassOf<VeltoEngine::MonoBehaviour>());
            prefs.InstanceMethod<&PrefsStart>("Start", kMethodPrivate);
            auto math = DeclareClass<MathScript>(image, "PlayerTests", "MathScript", ClassOf<VeltoEngine::MonoBehaviour>());
            math.InstanceMethod<&MathStart>("Start", kMethodPrivate);
            auto info = DeclareClass<SystemInfoScript>(image, "PlayerTests", "SystemInfoScript", ClassOf<VeltoEngine::MonoBehaviour>());
            info.InstanceMethod<&SystemInfoStart>("Start", kMethodPrivate);
            auto shaders = DeclareClass<ShaderScript>(image, "PlayerTests", "ShaderScript", ClassOf<VeltoEngine::MonoBehaviour>());
            shaders.InstanceMethod<&ShaderStart>("Start", kMethodPrivate);
            auto web = DeclareClass<WebRequestScript>(image, "PlayerTests", "WebRequestScript", ClassOf<VeltoEngine::MonoBehaviour>());
            web.Field("m_Updates", &WebRequestScript::m_Updates, kFieldPrivate);
            web.InstanceMethod<&WebRequestAwake>("Awake", kMethodPrivate);
            web.InstanceMethod<&WebRequestUpdate>("Update", kMethodPrivate);
            auto managedWeb = DeclareClass<ManagedWebScript>(image, "PlayerTests", "ManagedWebScript", ClassOf<VeltoEngine::MonoBehaviour>());
            managedWeb.InstanceMethod<&ManagedWebStart>("Start", kMethodPrivate);
            managedWeb.InstanceMethod<&ManagedWebUpdate>("Update", kMethodPrivate);
            managedWeb.InstanceMethod<&RunManagedWeb>("RunManagedWeb", kMethodPrivate);
            auto renderTarget = DeclareClass<RenderTargetScript>(image, "PlayerTests", "RenderTargetScript", ClassOf<VeltoEngine::MonoBehaviour>());
            renderTarget.InstanceMethod<&RenderTargetStart>("Start", kMethodPrivate);
            auto touch = DeclareClass<TouchScript>(image, "PlayerTests", "TouchScript", ClassOf<VeltoEngine::MonoBehaviour>());
            touch.Field("m_Step", &TouchScript::m_Step, kFieldPrivate);
            touch.Field("m_Updates", &TouchScript::m_Updates, kFieldPrivate);
            touch.InstanceMethod<&TouchUpdate>("Update", kMethodPrivate);
            auto quit = DeclareClass<QuitScript>(image, "PlayerTests", "QuitScript", ClassOf<VeltoEngine::MonoBehaviour>());
            quit.Field("m_Updates", &QuitScript::m_Updates, kFieldPrivate);
            quit.Method<&OnQuitting>("OnQuitting", kMethodPrivate);
            quit.InstanceMethod<&QuitAwake>("Awake", kMethodPrivate);
            quit.InstanceMethod<&QuitUpdate>("Update", kMethodPrivate);
            quit.InstanceMethod<&QuitOnApplicationQuit>("OnApplicationQuit", kMethodPrivate);
            quit.InstanceMethod<&QuitOnDisable>("OnDisable", kMethodPrivate);
            quit.InstanceMethod<&QuitOnDestroy>("OnDestroy", kMethodPrivate);
            auto sceneLoad = DeclareClass<SceneLoadScript>(image, "PlayerTests", "SceneLoadScript", ClassOf<VeltoEngine::MonoBehaviour>());
            sceneLoad.InstanceMethod<&SceneLoadStart>("Start", kMethodPrivate);
            sceneLoad.InstanceMethod<&LoadSecondScene>("LoadSecondScene", kMethodPrivate);
            auto coroutines = DeclareClass<CoroutineScript>(image, "PlayerTests", "CoroutineScript", ClassOf<VeltoEngine::MonoBehaviour>());
            coroutines.InstanceMethod<&CoroutineUpdate>("Update", kMethodPrivate);
            coroutines.InstanceMethod<&FinishNextFrame>("FinishNextFrame", kMethodPrivate);
            auto heldAsset = DeclareClass<CoroutineAssetScript>(image, "PlayerTests", "CoroutineAssetScript", ClassOf<VeltoEngine::MonoBehaviour>());
            heldAsset.InstanceMethod<&CoroutineAssetStart>("Start", kMethodPrivate);
            heldAsset.InstanceMethod<&HoldAsset>("HoldAsset", kMethodPrivate);
            heldAsset.InstanceMethod<&UnloadUnusedAssets>("UnloadUnusedAssets", kMethodPrivate);
            auto audioConfig = DeclareClass<AudioConfigScript>(image, "PlayerTests", "AudioConfigScript", ClassOf<VeltoEngine::MonoBehaviour>());
            audioConfig.Method<&OnAudioConfigurationChanged>("OnAudioConfigurationChanged", kMethodPrivate);
            audioConfig.InstanceMethod<&AudioConfigAwake>("Awake", kMethodPrivate);
            auto audioSignal = DeclareClass<AudioSignalScript>(image, "PlayerTests", "AudioSignalScript", ClassOf<VeltoEngine::MonoBehaviour>());
            audioSignal.InstanceMethod<&AudioSignalRead>("OnAudioFilterRead", kMethodPrivate).Param(0, ArrayOf(ClassFromName(GetCoreImage(), "System", "Single")));
            auto audioSource = DeclareClass<AudioSourceScript>(image, "PlayerTests", "AudioSourceScript", ClassOf<VeltoEngine::MonoBehaviour>());
            audioSource.InstanceMethod<&AudioSourceStart>("Start", kMethodPrivate);
            auto audioFilter = DeclareClass<AudioFilterScript>(image, "PlayerTests", "AudioFilterScript", ClassOf<VeltoEngine::MonoBehaviour>());
            audioFilter.Field("m_Reported", &AudioFilterScript::m_Reported, kFieldPrivate | kFieldNotSerialized);
            audioFilter.InstanceMethod<&AudioFilterRead>("OnAudioFilterRead", kMethodPrivate).Param(0, ArrayOf(ClassFromName(GetCoreImage(), "System", "Single")));
            audioFilter.InstanceMethod<&AudioFilterUpdate>("Update", kMethodPrivate);
            auto audioReader = DeclareClass<AudioReaderScript>(image, "PlayerTests", "AudioReaderScript", ClassOf<VeltoEngine::MonoBehaviour>());
            audioReader.Field("m_Reported", &AudioReaderScript::m_Reported, kFieldPrivate | kFieldNotSerialized);
            audioReader.Method<&AudioReaderRead>("OnAudioRead", kMethodPrivate).Param(0, ArrayOf(ClassFromName(GetCoreImage(), "System", "Single")));
            audioReader.Method<&AudioReaderSetPosition>("OnAudioSetPosition", kMethodPrivate);
            audioReader.InstanceMethod<&AudioReaderStart>("Start", kMethodPrivate);
            audioReader.InstanceMethod<&AudioReaderUpdate>("Update", kMethodPrivate);
            g_AudioReaderClass = audioReader.Get();
            DeclareKeyInputScripts(image);
            DeclareMaterialScript(image);
            DeclareCameraScript(image);
            DeclareUIClickScript(image);
            DeclareGUIScript(image);
            DeclareGUILayoutScript(image);
            DeclareSkinScript(image);
            DeclareAnalyticsScript(image);
            DeclarePerfReportScript(image);
            DeclareNetworkScript(image);
            DeclareGameCenterScript(image);
            DeclareMasterScript(image);
            DeclareUIControlsScript(image);
            DeclareUIInputScript(image);
            DeclareLogViewerScript(image);
            DeclarePluginMessageScript(image);
            DeclareXRStepsScript(image);
            DeclareCatalogReadScript(image);
            DeclareSceneWalkerScript(image);
            DeclarePoolCountScript(image);
            DeclareSoundBoardProbeScript(image);
            DeclareScreenProbeScript(image);
            DeclareDataRunScript(image);
            DeclareShopProbeScript(image);
            DeclareMenuProbeScript(image);
            DeclareRunProbeScript(image);
            DeclareRunInputScript(image);
            DeclareTutorialPlayScript(image);
            DeclareSoundPanelInputScript(image);
            DeclareControlsScripts(image);
            DeclareVideoScript(image);
            DeclareDirectorRunScript(image);
            DeclareTutorialRunScript(image);
            DeclareLogViewerTestDriverScript(image);
            DeclareInputDriverScripts(image);
            DeclareRunDriverScript(image);
            DeclareProbeShotScript(image);
            DeclareDamageDriverScript(image);
            DeclareEnemyDriverScript(image);
            DeclareTrackDriverScript(image);
            DeclareHudCardDriverScript(image);
        }

        struct PlayerTestAssemblyRegistration
        {
            PlayerTestAssemblyRegistration() { RegisterPlayerTestScripts(); }
        };
        const PlayerTestAssemblyRegistration s_Registration;
    }
}

void RegisterPlayerTestScripts()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterCoreModuleImage();  // the base classes are declared first
    RegisterAudioModuleImage();
    RegisterAnimationModuleImage();
    RegisterParticleSystemModuleImage();
    RegisterGamePlayScripts();  // the game's classes the probe shot derives from, and the enemy driver's damage contract and enemies
    managed::RegisterImageContents("VeltoPlayerTests.dll", &PlayerTests::DeclarePlayerTestAssembly);
    managed::RegisterImageContents("VeltoPlayerTests.dll", &PlayerTests::DeclareThrowScript);
    managed::RegisterImageContents("VeltoPlayerTests.dll", &PlayerTests::DeclareTrailScript);
    managed::RegisterImageContents("VeltoPlayerTests.dll", &PlayerTests::DeclareLegacyAnimationScript);
    managed::RegisterImageContents("VeltoPlayerTests.dll", &PlayerTests::DeclareCharacterScript);
    managed::RegisterImageContents("VeltoPlayerTests.dll", &PlayerTests::DeclareParticleScript);
}
