// PlayerTests.LogViewerTestDriver: at frame 20 its Update puts four fingers on the screen through
// SDL's event queue and logs "LogViewerTestDriver: open at frame <n>" the first frame it sees the
// viewer open; once the scene's LogViewerTest has logged all its update lines and its log thread
// has ended it logs, two frames later, "LogViewerTestDriver: counters logs <n> warnings <n> errors
// <n>" with the viewer's received counters.
#include "Testing/PlayerScripts/LogViewerTestDriverScript.h"

#include <SDL2/SDL.h>
#include <cstdint>
#include <string>

#include "GameScripts/LogViewer/LogViewer.h"
#include "GameScripts/LogViewer/LogViewerTest.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        namespace ve = VeltoEngine;

        // Copies the text into a new managed string, since Debug_Log takes a managed object and
        // not a C++ string.
        void LvdLog(const std::string& message) { ve::Debug_Log(managed::StringNew(message.c_str())); }

        // State of one driver. Both frame fields use 0 for "not yet", which works because
        // LvdUpdate raises m_Frame before it stores it anywhere, so a stored frame is at least 1.
        class LogViewerTestDriver : public ve::MonoBehaviour
        {
        public:
            int32_t m_Frame;
            int32_t m_OpenFrame;
            // The update in which the counters are logged, set once when the test has finished.
            int32_t m_ReportFrame;
        };

        // Finds a scene object by name and returns its component of the given class, or null when
        // the class or the object is missing. The casts are unchecked, so T must be the C++ type
        // that klass was declared with.
        template <class T>
        T* LvdFind(const char* objectName, managed::Class* klass)
        {
            ve::GameObject* object = ve::GameObject_Find(managed::StringNew(objectName));
            if (klass == nullptr || !ve::Object_op_Implicit(object))
                return nullptr;
            return static_cast<T*>(static_cast<managed::Object*>(ve::GameObject_GetComponent(object, managed::ClassGetSystemType(klass))));
        }

        void LvdPushFingers()
        {
            // SDL touch positions are fractions of the window, so the fingers land at x 0.2, 0.4,
            // 0.6 and 0.8, halfway down. No finger-up event follows, so they stay down.
            for (int finger = 0; finger < 4; ++finger)
            {
                SDL_Event event{};
                event.type = SDL_FINGERDOWN;
                event.tfinger.touchId = 1;
                event.tfinger.fingerId = finger + 1;
                event.tfinger.x = 0.2f + 0.2f * float(finger);
                event.tfinger.y = 0.5f;
                event.tfinger.pressure = 1.0f;
                // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it
                // and a negative value on failure; the last two are both logged.
                if (SDL_PushEvent(&event) != 1)
                    LvdLog(std::string("LogViewerTestDriver: cannot push an event: ") + SDL_GetError());
            }
        }

        void LvdUpdate(LogViewerTestDriver* self)
        {
            ++self->m_Frame;
            if (self->m_Frame == kLogViewerTestTouchFrame)
                LvdPushFingers();
            // Looked up again in each update, so no pointer to the viewer is kept between frames.
            LogViewer* viewer = LvdFind<LogViewer>("LogViewer", LogViewerClass());
            if (viewer != nullptr && viewer->isOpen && self->m_OpenFrame == 0)
            {
                self->m_OpenFrame = self->m_Frame;
                LvdLog("LogViewerTestDriver: open at frame " + std::to_string(self->m_Frame));
            }
            auto* test = LvdFind<LogViewerTest>("LogViewerTest", managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", "LogViewerTest"));
            // The m_ReportFrame test makes this fire once; later updates would otherwise keep
            // pushing the report back. The null tests must come before the reads and the cast that
            // depend on them.
            if (self->m_ReportFrame == 0 && test != nullptr && test->loggedCount >= test->updateLogCount && test->logThread != nullptr &&
                static_cast<managed::ThreadObject*>(test->logThread)->m_State.load() == 2)
                self->m_ReportFrame = self->m_Frame + 2;
            // m_Frame rises by one per update, so equality is met exactly once: a test finished at
            // frame 50 is reported at frame 52.
            if (self->m_ReportFrame != 0 && self->m_Frame == self->m_ReportFrame)
            {
                if (viewer == nullptr)
                    LvdLog("LogViewerTestDriver: no viewer");
                else
                    LvdLog("LogViewerTestDriver: counters logs " + std::to_string(viewer->logCount) + " warnings " + std::to_string(viewer->warningCount) +
                           " errors " + std::to_string(viewer->errorCount));
            }
        }
    }

    void DeclareLogViewerTestDriverScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<LogViewerTestDriver>(image, "PlayerTests", "LogViewerTestDriver", ClassOf<ve::MonoBehaviour>());
        constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
        script.Field("m_Frame", &LogViewerTestDriver::m_Frame, kState);
        script.Field("m_OpenFrame", &LogViewerTestDriver::m_OpenFrame, kState);
        script.Field("m_ReportFrame", &LogViewerTestDriver::m_ReportFrame, kState);
        script.InstanceMethod<&LvdUpdate>("Update", kMethodPrivate);
    }
}
