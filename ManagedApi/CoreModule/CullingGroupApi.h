#pragma once
// VeltoEngine.CullingGroup of the core module: a managed object owning the engine's culling group
// through its first field, with the state-change callback the engine calls, after each cull of the
// group's camera, with the group's events (VeltoEngine.CullingGroupEvent, eight bytes each, passed
// through as the engine lays them out).
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    struct Image;
}

namespace VeltoEngine
{
    struct CullingGroupEvent
    {
        int32_t m_Index;
        uint8_t m_PrevState;
        uint8_t m_ThisState;
    };

    class CullingGroup : public managed::Object
    {
    public:
        void* m_Ptr;                          // the engine's group; zero once disposed
        managed::Object* m_OnStateChanged;    // CullingGroup.StateChanged, or null
    };

    // Destroys the engine's group and clears m_Ptr.
    void CullingGroup_Dispose(CullingGroup* self);
    // The engine's entry after a cull: each of count events (consecutive records at events) in
    // order to the group's callback, read afresh for each. A null group raises
    // NullReferenceException; no callback or a count below 1 calls nothing; a callback that clears
    // the field stops the loop with NullReferenceException.
    void CullingGroup_SendEvents(CullingGroup* group, void* events, int32_t count);
    // The delegate class CullingGroup.StateChanged (for callers building callbacks).
    managed::Class* CullingGroup_StateChangedClass();
}

// Adds CullingGroupEvent, CullingGroup and its StateChanged delegate to "VeltoEngine.CoreModule.dll"
// (run by RegisterCoreModuleImage).
void DeclareCullingGroupClasses(managed::Image* image);
