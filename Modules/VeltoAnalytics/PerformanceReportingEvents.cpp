/*
 * Writes the performance events as JSON, the base class's members first and then the event's own
 * in a fixed order. Start-up milestones and scene durations are plain fields set before writing,
 * while the rendering event relies on its base class to write the parameters it was given.
 */
#include "Modules/VeltoAnalytics/PerformanceReportingEvents.h"

#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/JSONSerialize/JSONWrite.h"

namespace VeltoEngine
{
namespace Analytics
{
    namespace
    {
        void PerfWriteMilestone(JSONWrite& writer, uint64_t value, const char* name)
        {
            // 0 stands for a milestone that never happened, so its member is left out instead of
            // reporting a time of zero.
            if (value != 0)
                writer.Transfer(value, name);
        }
    }

    StartupTimeEvent::StartupTimeEvent() : CloudServiceEvent("startupTime", int32_t(CloudWebService::kQueuedEventPostAtOnce))
    {
    }

    void StartupTimeEvent::WriteFields(JSONWrite& writer) const
    {
        CloudServiceEvent::WriteFields(writer);
        PerfWriteMilestone(writer, gfxDone, "gfx_done");
        PerfWriteMilestone(writer, assembliesDone, "assemblies_done");
        PerfWriteMilestone(writer, domainDone, "domain_done");
        PerfWriteMilestone(writer, firstScene, "first_scene");
        PerfWriteMilestone(writer, sceneInit, "scene_init");
        PerfWriteMilestone(writer, sceneDone, "scene_done");
        PerfWriteMilestone(writer, splashBegin, "splash_begin");
        PerfWriteMilestone(writer, splashFadingOut, "splash_fading_out");
        PerfWriteMilestone(writer, splashDone, "splash_done");
    }

    SceneLoadTimeEvent::SceneLoadTimeEvent() : CloudServiceEvent("sceneLoadingTime", 0)
    {
    }

    void SceneLoadTimeEvent::WriteFields(JSONWrite& writer) const
    {
        CloudServiceEvent::WriteFields(writer);
        // Unlike the milestones, these are written even when 0: scene index 0 and a phase that
        // took no time are real values.
        writer.Transfer(sceneName, "scene_name");
        writer.Transfer(sceneIndex, "scene_index");
        writer.Transfer(backgroundTime, "background_time");
        writer.Transfer(integrateTime, "integrate_time");
        writer.Transfer(timeSlicedIntegrateTime, "ts_integrate_time");
        writer.Transfer(totalTime, "total_time");
    }

    // Only the type text and flags are set here; there is no WriteFields override, so the content
    // comes from the parameters.
    RenderingInfoEvent2::RenderingInfoEvent2() : CloudServiceEventWithParam("renderingInfo", 0)
    {
    }
}
}
