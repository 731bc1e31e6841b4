// PlayerTests.TrailScript: on "Trail" of the line, trail and projector bundle. Its Start logs where
// the points the process test reads land on the screen, one line each:
// "TrailScript: <name> at X,Y" (through Camera.main.WorldToScreenPoint); every Update then moves the
// game object 0.2 along +X, so that the trail renderer records a ribbon behind it.
#include "Testing/PlayerScripts/TrailScript.h"

#include <cmath>
#include <string>

#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        using namespace VeltoEngine;

        class TrailScript : public VeltoEngine::MonoBehaviour
        {
        };

        struct ScreenProbe
        {
            const char* name;
            Vector3 world;
        };

        // The line from (-1.2, 1.8, 0) to (1.2, 1.8, 0); the trail starting at (-1.2, -1.8, 0); the
        // quad at the origin under the projector (which covers -0.4..0.4).
        const ScreenProbe kProbes[] = {
            {"line middle", {0.0f, 1.8f, 0.0f}},
            {"line start", {-1.19f, 1.8f, 0.0f}},
            {"line end", {1.19f, 1.8f, 0.0f}},
            {"trail behind", {-0.4f, -1.8f, 0.0f}},
            {"trail ahead", {1.3f, -1.8f, 0.0f}},
            {"quad centre", {0.0f, 0.0f, 0.0f}},
            {"quad corner", {0.9f, 0.9f, 0.0f}},
        };

        void TrailStart(TrailScript*)
        {
            Camera* camera = Camera_get_main();
            if (camera == nullptr)
            {
                Debug_LogError(managed::StringNew("TrailScript: no main camera"));
                return;
            }
            for (const ScreenProbe& probe : kProbes)
            {
                const Vector3 screen = Camera_WorldToScreenPoint(camera, probe.world);
                const std::string line = std::string("TrailScript: ") + probe.name + " at " + std::to_string(int(std::lround(screen.x))) + "," +
                                         std::to_string(int(std::lround(screen.y)));
                Debug_Log(managed::StringNew(line.c_str()));
            }
        }

        void TrailUpdate(TrailScript* self)
        {
            Transform* transform = Component_get_transform(self);
            Transform_Translate(transform, Vector3{0.2f, 0.0f, 0.0f}, int32_t(Space::World));
        }
    }

    void DeclareTrailScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<TrailScript>(image, "PlayerTests", "TrailScript", ClassOf<VeltoEngine::MonoBehaviour>());
        script.InstanceMethod<&TrailStart>("Start", kMethodPrivate);
        script.InstanceMethod<&TrailUpdate>("Update", kMethodPrivate);
    }
}
