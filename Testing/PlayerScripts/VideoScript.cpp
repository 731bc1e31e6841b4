// PlayerTests.VideoScript, on "Sample": at Start it opens the bundle's "Raw/rgb.mp4" (a path the
// loader makes absolute from the player's current folder, the bundle's Data folder) through the
// engine's native video playback, gives the sample quad's own material
// a new texture for the pictures and plays; once the video's own clock has passed 0.1 s it pauses
// and logs "VideoScript: played to <seconds, %.1f> s", then seeks to 1.5 s; once the seek reports
// its completion and the picture there is in the texture it logs "VideoScript: paused at <seconds,
// %.1f> s". The video runs on its own clock, so each step waits for what the video reports, never
// for an amount of time or frames: paused before the seek, the same picture comes out however
// loaded the machine is. Start waits for each step (the player's frames after it show the paused
// picture), with no limit of its own; a step the video reports failing logs "VideoScript: <what>
// failed: <why>".
// Each Update lets the playback update (nothing new while paused); the playback goes with the
// script.
#include "Testing/PlayerScripts/VideoScript.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "Modules/Video/AVFoundationVideoPlayback.h"
#include "Modules/Video/VideoMediaKit.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace PlayerTests
{
    namespace
    {
        class VideoScript : public VeltoEngine::MonoBehaviour
        {
        };

        // The script's playback (one VideoScript in the bundle).
        std::unique_ptr<AVFoundationVideoPlayback> s_VideoScriptPlayback;
        std::string s_VideoScriptError;
        bool s_VideoScriptSeekDone = false;

        void VideoScriptLog(const std::string& message, bool error = false)
        {
            managed::String* text = managed::StringNew(("VideoScript: " + message).c_str());
            if (error)
                VeltoEngine::Debug_LogError(text);
            else
                VeltoEngine::Debug_Log(text);
        }

        void VideoScriptOnError(void*, const core::string& message) { s_VideoScriptError = message.c_str(); }
        // The seek's completion (main thread, inside the playback's Update). The picture where it landed
        // is copied by this Update or by a later one: paused, the clock stays there.
        void VideoScriptOnSeekDone(void*) { s_VideoScriptSeekDone = true; }

        // Runs the video work the kit moved to the main thread until the condition holds, which the
        // video's own clock and state decide: no amount of time is a failure, however loaded the
        // machine (a video that never answers is ended by the test's own time limit).
        template<class Condition>
        bool VideoScriptWait(const char* what, Condition condition)
        {
            for (;;)
            {
                (void)s_VideoScriptPlayback->Update();
                if (!s_VideoScriptError.empty())
                {
                    VideoScriptLog(std::string(what) + " failed: " + s_VideoScriptError, true);
                    return false;
                }
                if (condition())
                    return true;
                // A pause between looks leaves the processor to the kit's threads; it limits nothing.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }

        void VideoScriptStart(VideoScript*)
        {
            VeltoEngine::GameObject* quad = VeltoEngine::GameObject_Find(managed::StringNew("Quad"));
            VeltoEngine::Renderer* renderer = quad != nullptr ? VeltoEngine::GameObject_GetComponent<VeltoEngine::MeshRenderer>(quad) : nullptr;
            if (renderer == nullptr)
            {
                VideoScriptLog("no renderer on \"Quad\"", true);
                return;
            }
            // The quad's own material shows a texture of the video's size that the playback fills (one
            // level: the playback writes the picture into the first).
            auto* texture = static_cast<VeltoEngine::Texture2D*>(managed::ObjectNew(managed::ClassOf<VeltoEngine::Texture2D>()));
            VeltoEngine::Texture2D_ctor(texture, 1280, 720, int32_t(kTexFormatRGBA32), false);
            ::Texture2D* target = static_cast<::Texture2D*>(ScriptingObjectGetCachedPointer(reinterpret_cast<ScriptingObjectPtr>(texture)));
            VeltoEngine::Material_set_mainTexture(VeltoEngine::Renderer_get_material(renderer), texture);

            const core::string clip("Raw/rgb.mp4");
            s_VideoScriptPlayback = std::make_unique<AVFoundationVideoPlayback>();
            s_VideoScriptPlayback->SetErrorCallback(&VideoScriptOnError, nullptr);
            s_VideoScriptPlayback->SetTargetTexture(target);
            if (!s_VideoScriptPlayback->OpenFile(clip))
            {
                VideoScriptLog(std::string("open failed: ") + clip.c_str(), true);
                return;
            }
            if (!VideoScriptWait("open", [] { return s_VideoScriptPlayback->IsReady(); }))
                return;
            // Plays until the video's own clock shows it, however long the machine takes.
            s_VideoScriptPlayback->Play();
            if (!VideoScriptWait("play", [] { return s_VideoScriptPlayback->GetTime() > 0.1; }))
                return;
            s_VideoScriptPlayback->Pause();
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f", s_VideoScriptPlayback->GetTime());
            VideoScriptLog(std::string("played to ") + seconds + " s");
            // Paused, the seek lands where it was sent and the clock stays there.
            s_VideoScriptPlayback->GetPlayerPriv().frameCopied = false;
            s_VideoScriptPlayback->Seek(1.5, &VideoScriptOnSeekDone, nullptr);
            if (!VideoScriptWait("seek", [] { return s_VideoScriptSeekDone; }))
                return;
            if (!VideoScriptWait("picture", [] { return s_VideoScriptPlayback->GetPlayerPriv().frameCopied; }))
                return;
            std::snprintf(seconds, sizeof seconds, "%.1f", s_VideoScriptPlayback->GetTime());
            VideoScriptLog(std::string("paused at ") + seconds + " s");
        }

        void VideoScriptUpdate(VideoScript*)
        {
            if (s_VideoScriptPlayback)
                (void)s_VideoScriptPlayback->Update();
        }

        void VideoScriptOnDestroy(VideoScript*) { s_VideoScriptPlayback.reset(); }
    }

    void DeclareVideoScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<VideoScript>(image, "PlayerTests", "VideoScript", ClassOf<VeltoEngine::MonoBehaviour>());
        script.InstanceMethod<&VideoScriptStart>("Start", kMethodPrivate);
        script.InstanceMethod<&VideoScriptUpdate>("Update", kMethodPrivate);
        script.InstanceMethod<&VideoScriptOnDestroy>("OnDestroy", kMethodPrivate);
    }
}
