/*
 * Collects the registration functions of the system call families and puts them on the export
 * layer's list. The layer registry receives the install function through a static object, so the
 * wiring needs no direct call from elsewhere. Nothing is bound by name in this code itself; that
 * happens when the listed functions run.
 */
#include "Runtime/Export/System/ExportSystemLayer.h"

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/System/ApplicationCalls.h"
#include "Runtime/Export/System/DebugCalls.h"
#include "Runtime/Export/System/InputCalls.h"
#include "Runtime/Export/System/SceneCalls.h"
#include "Runtime/Export/System/ScreenCalls.h"
#include "Runtime/Export/System/ManagedSystemCalls.h"
#include "Runtime/Export/System/NotificationCalls.h"
#include "Runtime/Export/System/QualitySettingsCalls.h"
#include "Runtime/Export/System/SystemCalls.h"
#include "Runtime/Export/System/SystemInfoCalls.h"
#include "Runtime/Export/System/TimeCalls.h"
#include "Runtime/Export/System/TouchKeyboardCalls.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallExportSystemLayer()
{
    // The list ignores a family that is already on it.
    InternalCallRegistration randomMathCurves(&RegisterRandomMathCurveCalls);
    // The objects are locals, used only for what their constructors do. A new family needs its own
    // line here, or its calls never join the list.
    InternalCallRegistration managedObjects(&RegisterManagedSystemCalls);
    InternalCallRegistration time(&RegisterTimeCalls);
    InternalCallRegistration debug(&RegisterDebugCalls);
    InternalCallRegistration input(&RegisterInputCalls);
    InternalCallRegistration application(&RegisterApplicationCalls);
    InternalCallRegistration scenes(&RegisterSceneCalls);
    InternalCallRegistration screen(&RegisterScreenCalls);
    InternalCallRegistration keyboard(&RegisterTouchKeyboardCalls);
    InternalCallRegistration quality(&RegisterQualitySettingsCalls);
    InternalCallRegistration systemInfo(&RegisterSystemInfoCalls);
    InternalCallRegistration notifications(&RegisterNotificationCalls);
}

namespace
{
    // Supplies the layer's name and install function; the two remaining entries stay null.
    LayerRegistration s_ExportSystemLayer({"VeltoExportSystem", &InstallExportSystemLayer, nullptr, nullptr});
}
