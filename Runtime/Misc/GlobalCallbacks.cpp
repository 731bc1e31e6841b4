/*
 * Holds the single record of engine-wide callback lists and hands out a reference to it. The
 * compile-time checks tie the record's size and selected members to their numbered positions, so a
 * list added, or a checked one moved, stops the build.
 */
#include "Runtime/Misc/GlobalCallbacks.h"
#include <cstddef>

static_assert(sizeof(CallbackArray<>) == sizeof(CallbackArray<const LogEntry&, LogType, bool>),
              "every callback list has the same layout");
static_assert(sizeof(GlobalCallbacks) == kGlobalCallbackCount * sizeof(CallbackArray<>), "63 callback lists");
static_assert(offsetof(GlobalCallbacks, onSceneUnloaded) == 2 * sizeof(CallbackArray<>));
static_assert(offsetof(GlobalCallbacks, onBeforeSceneUnload) == 11 * sizeof(CallbackArray<>));
static_assert(offsetof(GlobalCallbacks, onEarlyManagersLoaded) == 13 * sizeof(CallbackArray<>));
static_assert(offsetof(GlobalCallbacks, onBeforeDomainUnload) == 22 * sizeof(CallbackArray<>));
static_assert(offsetof(GlobalCallbacks, onPauseChanged) == 30 * sizeof(CallbackArray<>));
static_assert(offsetof(GlobalCallbacks, onPlayStopped) == 38 * sizeof(CallbackArray<>));
static_assert(offsetof(GlobalCallbacks, rendererWillRender) == 43 * sizeof(CallbackArray<>));
// The 13 per-renderer-type lists start at 43, so this one follows at 43 + 13 = 56; changing the
// renderer type count breaks the check.
static_assert(offsetof(GlobalCallbacks, onLogEntry) == 56 * sizeof(CallbackArray<>));
static_assert(offsetof(GlobalCallbacks, onGfxDeviceEvent) == 62 * sizeof(CallbackArray<>));

namespace
{
    // Constant-initialised (all lists empty), so registrations made from other units' static
    // constructors are never wiped by a later construction of the record.
    constinit GlobalCallbacks s_GlobalCallbacks;
}

GlobalCallbacks& GetGlobalCallbacks()
{
    return s_GlobalCallbacks;
}
