// PlayerTests.LogViewerScript, on the log viewer's bundle: its Start runs a thread of its own
// (System.Threading.Thread) that logs 100 lines, 100 warnings and 100 errors, a tenth of each in
// each of ten frames; at frame 20 its Update puts four fingers on the screen through SDL's event
// queue (the shell's touches), which open the viewer. It logs "LogViewerScript: open at frame <n>"
// when it first finds the viewer open, and two frames after it joined its thread (the viewer
// stores what was logged in its next update) "LogViewerScript: counters logs <n> warnings <n>
// errors <n>" with the viewer's received counters.
#include "Testing/PlayerScripts/LogViewerScript.h"

#include <SDL2/SDL.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "GameScripts/LogViewer/LogViewer.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        void ViewerScriptLog(const std::string& message) { VeltoEngine::Debug_Log(managed::StringNew(message.c_str())); }

        class LogViewerScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Frame;
            managed::Object* m_Thread;  // System.Threading.Thread
            int32_t m_OpenFrame;        // 0 until the viewer was seen open
            int32_t m_ReportFrame;      // 0 until the thread was joined
        };

        // The frame the main thread is in, and whether the logging thread is done.
        std::atomic<int32_t> g_ViewerScriptFrame{0};
        std::atomic<bool> g_ViewerScriptThreadDone{false};

        // The thread's body: each of ten frames, a tenth of the lines of each kind; it waits for the
        // next frame (giving up after ten seconds without one).
        void ViewerScriptRunThread()
        {
            const int32_t first = g_ViewerScriptFrame.load();
            const int perFrame = kLogViewerScriptLinesPerKind / kLogViewerScriptLoggingFrames;
            int line = 0;
            for (int frame = 0; frame < kLogViewerScriptLoggingFrames; ++frame)
            {
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (g_ViewerScriptFrame.load() < first + frame && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                for (int i = 0; i < perFrame; ++i, ++line)
                {
                    const std::string number = std::to_string(line);
                    VeltoEngine::Debug_Log(managed::StringNew(("LogViewerScript: thread line " + number).c_str()));
                    VeltoEngine::Debug_LogWarning(managed::StringNew(("LogViewerScript: thread warning " + number).c_str()), nullptr);
                    VeltoEngine::Debug_LogError(managed::StringNew(("LogViewerScript: thread error " + number).c_str()));
                }
            }
            g_ViewerScriptThreadDone = true;
        }

        managed::Object* ViewerScriptCall(managed::Object* target, const char* method, void** args, int count)
        {
            managed::Object* exception = nullptr;
            managed::Object* result =
                managed::RuntimeInvoke(managed::ClassGetMethodFromName(managed::ObjectGetClass(target), method, count), target, args, &exception);
            if (exception != nullptr)
                VeltoEngine::Debug_LogException(exception);
            return result;
        }

        LogViewer* ViewerScriptFindViewer()
        {
            managed::Class* viewerClass = LogViewerClass();
            VeltoEngine::GameObject* object = VeltoEngine::GameObject_Find(managed::StringNew("LogViewer"));
            if (viewerClass == nullptr || object == nullptr)
                return nullptr;
            return static_cast<LogViewer*>(static_cast<managed::Object*>(VeltoEngine::GameObject_GetComponent(object, managed::ClassGetSystemType(viewerClass))));
        }

        void ViewerScriptStart(LogViewerScript* self)
        {
            g_ViewerScriptFrame = 0;
            g_ViewerScriptThreadDone = false;
            managed::Method* run = managed::ClassGetMethodFromName(managed::ObjectGetClass(self), "RunThread", 0);
            managed::Delegate* start = managed::DelegateNew(managed::GetCoreClass("System.Threading", "ThreadStart"), nullptr, run);
            self->m_Thread = managed::ObjectNew(managed::GetCoreClass("System.Threading", "Thread"));
            void* args[] = {start};
            (void)ViewerScriptCall(self->m_Thread, ".ctor", args, 1);
            (void)ViewerScriptCall(self->m_Thread, "Start", nullptr, 0);
        }

        // Four fingers down at once, spread along the screen's middle (the shell's touches).
        void ViewerScriptPushFingers()
        {
            for (int finger = 0; finger < 4; ++finger)
            {
                SDL_Event event{};
                event.type = SDL_FINGERDOWN;
                event.tfinger.touchId = 1;
                event.tfinger.fingerId = finger + 1;
                event.tfinger.x = 0.2f + 0.2f * float(finger);
                event.tfinger.y = 0.5f;
                event.tfinger.pressure = 1.0f;
                if (SDL_PushEvent(&event) != 1)
                    ViewerScriptLog(std::string("LogViewerScript: cannot push an event: ") + SDL_GetError());
            }
        }

        void ViewerScriptUpdate(LogViewerScript* self)
        {
            g_ViewerScriptFrame = ++self->m_Frame;
            if (self->m_Frame == kLogViewerScriptTouchFrame)
                ViewerScriptPushFingers();
            LogViewer* viewer = ViewerScriptFindViewer();
            if (viewer != nullptr && viewer->isOpen && self->m_OpenFrame == 0)
            {
                self->m_OpenFrame = self->m_Frame;
                ViewerScriptLog("LogViewerScript: open at frame " + std::to_string(self->m_Frame));
            }
            if (self->m_ReportFrame == 0 && g_ViewerScriptThreadDone.load() && self->m_Thread != nullptr)
            {
                (void)ViewerScriptCall(self->m_Thread, "Join", nullptr, 0);
                self->m_ReportFrame = self->m_Frame + 2;
            }
            if (self->m_ReportFrame != 0 && self->m_Frame == self->m_ReportFrame)
            {
                if (viewer == nullptr)
                    ViewerScriptLog("LogViewerScript: no viewer");
                else
                    ViewerScriptLog("LogViewerScript: counters logs " + std::to_string(viewer->logCount) + " warnings " + std::to_string(viewer->warningCount) +
                                    " errors " + std::to_string(viewer->errorCount));
            }
        }
    }

    void DeclareLogViewerScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<LogViewerScript>(image, "PlayerTests", "LogViewerScript", ClassOf<VeltoEngine::MonoBehaviour>());
        script.Field("m_Frame", &LogViewerScript::m_Frame, kFieldPrivate);
        script.Field("m_Thread", &LogViewerScript::m_Thread, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_OpenFrame", &LogViewerScript::m_OpenFrame, kFieldPrivate);
        script.Field("m_ReportFrame", &LogViewerScript::m_ReportFrame, kFieldPrivate);
        script.InstanceMethod<&ViewerScriptStart>("Start", kMethodPrivate);
        script.InstanceMethod<&ViewerScriptUpdate>("Update", kMethodPrivate);
        script.Method<&ViewerScriptRunThread>("RunThread", kMethodPrivate);
    }
}
