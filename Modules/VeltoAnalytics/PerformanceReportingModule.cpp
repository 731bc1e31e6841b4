/*
 * Hooks the milestone recorder into the module registry's start and clean-up callbacks.
 */
#include "Modules/VeltoAnalytics/PerformanceReportingManager.h"

#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
    void PerformanceReportingSecondPhase() {}

    struct PerformanceReportingModuleRegistration
    {
        // Runs during static initialisation, so it only queues the function; the registry is
        // touched when that function is called.
        PerformanceReportingModuleRegistration() { AddStaticModuleRegistration(&RegisterPerformanceReportingModule); }
    } s_PerformanceReportingModuleRegistration;
}

void RegisterPerformanceReportingModule()
{
    ModuleRegistry& registry = ModuleRegistry::Get();
    // An empty entry, as this module brings no class table.
    registry.classTables.push_back(ModuleClassTable{nullptr, 0});
    (void)registry.initialize.Register(&StartPerformanceMilestoneRecorder);
    (void)registry.secondPhase.Register(&PerformanceReportingSecondPhase);
    (void)registry.cleanup.Register(&StopPerformanceMilestoneRecorder);
}
