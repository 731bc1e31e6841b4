#pragma once
// The performance reporting's events, sent under the service name "perf": how long the start took
// ("startupTime", version 1), how long one scene took to load ("sceneLoadingTime", version 1), and
// a context (a scene change, the first scene ready, a new target frame rate) with the frame
// statistics gathered since the last one ("renderingInfo", version 2).
#include <cstdint>

#include "Modules/CloudWebServices/CloudServiceEvent.h"
#include "Runtime/Utilities/CoreString.h"

namespace VeltoEngine
{
namespace Analytics
{
    // Event versions of the three events.
    enum : int32_t
    {
        kStartupTimeEventVersion = 1,
        kSceneLoadTimeEventVersion = 1,
        kRenderingInfoEventVersion = 2,
    };

    // "startupTime", posted at once: the milestones in microseconds since start-up, each written
    // only when it happened (not 0), after "ts".
    class StartupTimeEvent : public CloudWebService::CloudServiceEvent
    {
    public:
        StartupTimeEvent();
        void WriteFields(JSONWrite& writer) const override;

        uint64_t gfxDone = 0;
        uint64_t assembliesDone = 0;
        uint64_t domainDone = 0;
        uint64_t firstScene = 0;
        uint64_t sceneInit = 0;
        uint64_t sceneDone = 0;
        uint64_t splashBegin = 0;
        uint64_t splashFadingOut = 0;
        uint64_t splashDone = 0;
    };

    // "sceneLoadingTime": one scene's load, its durations in microseconds, after "ts".
    class SceneLoadTimeEvent : public CloudWebService::CloudServiceEvent
    {
    public:
        SceneLoadTimeEvent();
        void WriteFields(JSONWrite& writer) const override;

        core::string sceneName;
        int32_t sceneIndex = 0;
        uint64_t backgroundTime = 0;
        uint64_t integrateTime = 0;
        uint64_t timeSlicedIntegrateTime = 0;
        uint64_t totalTime = 0;
    };

    // "renderingInfo": the parameters (context, then frame statistics) written before "ts".
    class RenderingInfoEvent2 : public CloudWebService::CloudServiceEventWithParam
    {
    public:
        RenderingInfoEvent2();
    };
}
}
