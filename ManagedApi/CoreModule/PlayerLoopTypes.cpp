/*
 * Declares two groups of managed types in the image it is given. The first comes from a table of
 * names in which an entry without a slash opens a phase and each "Phase/Step" entry after it
 * becomes an empty struct nested in that phase, so the table's order drives the declaration. The
 * second is a pair of loop records whose managed fields are tied to the members of the C++
 * structs, plus the delegate class both records use. DeclarePlayerLoopTypes runs the two groups
 * one after the other, and nothing is kept between calls except the constant table.
 */
#include "ManagedApi/CoreModule/PlayerLoopTypes.h"

#include <cstring>
#include <string>

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    // The array has a fixed length of 125: one entry too many does not compile, while one too few
    // leaves a null pointer at the end that the loop below would pass to strchr. A new entry
    // therefore needs the count in the header raised with it, and a step must stand somewhere
    // after its own phase and before the next one. Phases are sorted by name, so a position here
    // says nothing about when a phase runs.
    const char* const kPlayerLoopTypeNames[kPlayerLoopTypeNameCount] = {
        "EarlyUpdate",
        "EarlyUpdate/ClearIntermediateRenderers",
        "EarlyUpdate/ClearLines",
        "EarlyUpdate/CloudWebServicesUpdate",
        "EarlyUpdate/DeliverIosPlatformEvents",
        "EarlyUpdate/DirectorSampleTime",
        "EarlyUpdate/DispatchEventQueueEvents",
        "EarlyUpdate/ExecuteMainThreadJobs",
        "EarlyUpdate/GpuTimestamp",
        "EarlyUpdate/NewInputBeginFrame",
        "EarlyUpdate/PerformanceAnalyticsUpdate",
        "EarlyUpdate/PhysicsResetInterpolatedTransformPosition",
        "EarlyUpdate/PlayerCleanupCachedData",
        "EarlyUpdate/PollHtcsPlayerConnection",
        "EarlyUpdate/PollPlayerConnection",
        "EarlyUpdate/PresentBeforeUpdate",
        "EarlyUpdate/ProcessMouseInWindow",
        "EarlyUpdate/ProcessRemoteInput",
        "EarlyUpdate/ProfilerStartFrame",
        "EarlyUpdate/RendererNotifyInvisible",
        "EarlyUpdate/ResetFrameStatsAfterPresent",
        "EarlyUpdate/ScriptRunDelayedStartupFrame",
        "EarlyUpdate/SpriteAtlasManagerUpdate",
        "EarlyUpdate/TangoUpdate",
        "EarlyUpdate/VeltoConnectClientUpdate",
        "EarlyUpdate/VeltoWebRequestUpdate",
        "EarlyUpdate/UpdateAllVeltoWebStreams",
        "EarlyUpdate/UpdateAsyncReadbackManager",
        "EarlyUpdate/UpdateCanvasRectTransform",
        "EarlyUpdate/UpdateInputManager",
        "EarlyUpdate/UpdateKinect",
        "EarlyUpdate/UpdateMainGameViewRect",
        "EarlyUpdate/UpdatePreloading",
        "EarlyUpdate/UpdateTextureStreamingManager",
        "EarlyUpdate/XRUpdate",
        "FixedUpdate",
        "FixedUpdate/AudioFixedUpdate",
        "FixedUpdate/ClearLines",
        "FixedUpdate/DirectorFixedSampleTime",
        "FixedUpdate/DirectorFixedUpdate",
        "FixedUpdate/DirectorFixedUpdatePostPhysics",
        "FixedUpdate/LegacyFixedAnimationUpdate",
        "FixedUpdate/NewInputBeginFixedUpdate",
        "FixedUpdate/NewInputEndFixedUpdate",
        "FixedUpdate/Physics2DFixedUpdate",
        "FixedUpdate/PhysicsFixedUpdate",
        "FixedUpdate/ScriptRunBehaviourFixedUpdate",
        "FixedUpdate/ScriptRunDelayedFixedFrameRate",
        "FixedUpdate/ScriptRunDelayedTasks",
        "FixedUpdate/XRFixedUpdate",
        "Initialization",
        "Initialization/AsyncUploadTimeSlicedUpdate",
        "Initialization/PlayerUpdateTime",
        "Initialization/SynchronizeInputs",
        "Initialization/SynchronizeState",
        "Initialization/XREarlyUpdate",
        "PostLateUpdate",
        "PostLateUpdate/BatchModeUpdate",
        "PostLateUpdate/ClearImmediateRenderers",
        "PostLateUpdate/DirectorLateUpdate",
        "PostLateUpdate/DirectorRenderImage",
        "PostLateUpdate/EnlightenRuntimeUpdate",
        "PostLateUpdate/ExecuteGameCenterCallbacks",
        "PostLateUpdate/FinishFrameRendering",
        "PostLateUpdate/GUIClearEvents",
        "PostLateUpdate/InputEndFrame",
        "PostLateUpdate/MemoryFrameMaintenance",
        "PostLateUpdate/ParticlesLegacyUpdateAllParticleSystems",
        "PostLateUpdate/ParticleSystemEndUpdateAll",
        "PostLateUpdate/PhysicsSkinnedClothBeginUpdate",
        "PostLateUpdate/PhysicsSkinnedClothFinishUpdate",
        "PostLateUpdate/PlayerEmitCanvasGeometry",
        "PostLateUpdate/PlayerSendFrameComplete",
        "PostLateUpdate/PlayerSendFramePostPresent",
        "PostLateUpdate/PlayerSendFrameStarted",
        "PostLateUpdate/PlayerUpdateCanvases",
        "PostLateUpdate/PresentAfterDraw",
        "PostLateUpdate/ProcessWebSendMessages",
        "PostLateUpdate/ProfilerEndFrame",
        "PostLateUpdate/ProfilerSynchronizeStats",
        "PostLateUpdate/ResetInputAxis",
        "PostLateUpdate/ScriptRunDelayedDynamicFrameRate",
        "PostLateUpdate/ShaderHandleErrors",
        "PostLateUpdate/SortingGroupsUpdate",
        "PostLateUpdate/ThreadedLoadingDebug",
        "PostLateUpdate/TriggerEndOfFrameCallbacks",
        "PostLateUpdate/UpdateAllRenderers",
        "PostLateUpdate/UpdateAllSkinnedMeshes",
        "PostLateUpdate/UpdateAudio",
        "PostLateUpdate/UpdateCanvasRectTransform",
        "PostLateUpdate/UpdateCaptureScreenshot",
        "PostLateUpdate/UpdateCustomRenderTextures",
        "PostLateUpdate/UpdateRectTransform",
        "PostLateUpdate/UpdateResolution",
        "PostLateUpdate/UpdateSubstance",
        "PostLateUpdate/UpdateVideo",
        "PostLateUpdate/UpdateVideoTextures",
        "PostLateUpdate/XRPostPresent",
        "PreLateUpdate",
        "PreLateUpdate/AIUpdatePostScript",
        "PreLateUpdate/ConstraintManagerUpdate",
        "PreLateUpdate/DirectorDeferredEvaluate",
        "PreLateUpdate/DirectorUpdateAnimationBegin",
        "PreLateUpdate/DirectorUpdateAnimationEnd",
        "PreLateUpdate/EndGraphicsJobsLate",
        "PreLateUpdate/LegacyAnimationUpdate",
        "PreLateUpdate/ParticleSystemBeginUpdateAll",
        "PreLateUpdate/ScriptRunBehaviourLateUpdate",
        "PreLateUpdate/VNetUpdate",
        "PreLateUpdate/UpdateMasterServerInterface",
        "PreLateUpdate/UpdateNetworkManager",
        "PreUpdate",
        "PreUpdate/AIUpdate",
        "PreUpdate/CheckTexFieldInput",
        "PreUpdate/IMGUISendQueuedEvents",
        "PreUpdate/NewInputUpdate",
        "PreUpdate/Physics2DUpdate",
        "PreUpdate/PhysicsUpdate",
        "PreUpdate/SendMouseEvents",
        "PreUpdate/UpdateVideo",
        "PreUpdate/WindUpdate",
        "Update",
        "Update/DirectorUpdate",
        "Update/ScriptRunBehaviourUpdate",
        "Update/ScriptRunDelayedDynamicFrameRate",
    };
}

namespace
{
    const char* const kPlayerLoopNamespace = "VeltoEngine.Experimental.PlayerLoop";

    // An empty struct: a phase, or a step nested in its phase.
    managed::Class* DeclareEmptyStruct(managed::Image* image, const char* name, managed::Class* declaringClass)
    {
        // Fields not set here keep the defaults of ClassDefinition; the struct gets no members at
        // all.
        managed::ClassDefinition definition;
        definition.image = image;
        definition.nameSpace = kPlayerLoopNamespace;
        definition.name = name;
        // Null makes a top-level phase. The declaring class also keeps equal step names apart:
        // ClearLines exists under both EarlyUpdate and FixedUpdate, and UpdateVideo under both
        // PreUpdate and PostLateUpdate.
        definition.declaringClass = declaringClass;
        definition.kind = managed::ClassKind::ValueType;
        // Visibility has separate flags for nested and top-level types, so it must follow the
        // declaring class.
        definition.flags = (declaringClass != nullptr ? managed::kClassNestedPublic : managed::kClassPublic) | managed::kClassSealed;
        // An empty struct still occupies one byte, in C++ as in the managed type system, so the
        // size is 1 and not 0.
        definition.valueSize = 1;
        definition.valueAlignment = 1;
        return managed::DefineClass(definition);
    }

    // Walks the table once, remembering the latest phase. "EarlyUpdate" has no slash and becomes
    // the current phase; "EarlyUpdate/ClearLines" then has its slash at offset 11, so its first 11
    // characters are compared with the phase name and "ClearLines" is declared inside it.
    void DeclarePhasesAndSteps(managed::Image* image)
    {
        // The table lists each phase before its steps.
        managed::Class* phase = nullptr;
        // Kept next to the class pointer so that a step can be matched against the phase by its
        // whole name; "Update" and "PreUpdate" must not be confused.
        std::string phaseName;
        for (const char* nested : VeltoEngine::kPlayerLoopTypeNames)
        {
            const char* slash = std::strchr(nested, '/');
            if (slash == nullptr)
            {
                phaseName = nested;
                phase = DeclareEmptyStruct(image, nested, nullptr);
                continue;
            }
            // The null test covers a step that comes before any phase. A step whose prefix is not
            // the current phase is left out without an error, so a misplaced table entry shows
            // only as an absent type.
            if (phase == nullptr || phaseName != std::string(nested, size_t(slash - nested)))
                continue;  // never: the list is ordered
            // The name points into the string literal just behind the slash. It needs no copy,
            // because the literal is zero-terminated and lives as long as the program.
            DeclareEmptyStruct(image, slash + 1, phase);
        }
    }

    // Each FieldOf pairs a managed name with a C++ member and a managed type. The two types must
    // have the same width and kind: IntPtr for intptr_t, Int32 for int32_t, and a class or array
    // reference for a pointer.
    void DeclareLoopRecords(managed::Image* image)
    {
        using namespace managed;
        using VeltoEngine::PlayerLoopSystem;
        using VeltoEngine::PlayerLoopSystemInternal;
        const char* const ns = "VeltoEngine.Experimental.LowLevel";
        Class* type = GetCoreClass("System", "Type");
        Class* intPtr = GetCoreClass("System", "IntPtr");

        // The class has to exist before its fields are added, because it is itself the declaring
        // type of the delegate and the element type of its own subSystemList.
        auto system = DeclareValueType<PlayerLoopSystem>(image, ns, "PlayerLoopSystem");
        Class* updateFunction = DeclareDelegateClass(image, ns, "UpdateFunction", 0, {}, TypeRef{GetCoreClass("System", "Void")}, system.Get());
        system.FieldOf("type", &PlayerLoopSystem::type, TypeRef{type});
        // A record can hold records of its own type only through an array reference; a direct
        // field would give the struct an endless size.
        system.FieldOf("subSystemList", &PlayerLoopSystem::subSystemList, ArrayOf(system.Get()));
        // The delegate class goes to the field updateDelegate. The field updateFunction, despite
        // sharing its name with the local variable, is a plain IntPtr.
        system.FieldOf("updateDelegate", &PlayerLoopSystem::updateDelegate, TypeRef{updateFunction});
        system.FieldOf("updateFunction", &PlayerLoopSystem::updateFunction, TypeRef{intPtr});
        system.FieldOf("loopConditionFunction", &PlayerLoopSystem::loopConditionFunction, TypeRef{intPtr});

        // This record reuses the delegate class nested in PlayerLoopSystem, so it has to come
        // second.
        auto internal = DeclareValueType<PlayerLoopSystemInternal>(image, ns, "PlayerLoopSystemInternal");
        internal.FieldOf("type", &PlayerLoopSystemInternal::type, TypeRef{type});
        internal.FieldOf("updateDelegate", &PlayerLoopSystemInternal::updateDelegate, TypeRef{updateFunction});
        internal.FieldOf("updateFunction", &PlayerLoopSystemInternal::updateFunction, TypeRef{intPtr});
        internal.FieldOf("loopConditionFunction", &PlayerLoopSystemInternal::loopConditionFunction, TypeRef{intPtr});
        // Where PlayerLoopSystem refers to an array of children, this record carries only their
        // number.
        internal.FieldOf("numSubSystems", &PlayerLoopSystemInternal::numSubSystems, TypeRef{GetCoreClass("System", "Int32")});
    }
}

// Neither step looks up a class that the other one declares.
void DeclarePlayerLoopTypes(managed::Image* image)
{
    DeclarePhasesAndSteps(image);
    DeclareLoopRecords(image);
}
