/*
 * Declares, for nine engine feature modules, a plain struct of class and method handles, a getter
 * for the filled struct, and free functions that call some of the managed static methods from
 * native code. A caller fetches a table through its getter and reads handles from it, testing for
 * null where an assembly may lack the member. A size check after each struct ties its field count
 * to the numbers beside the fields. The invocation functions share one convention: the managed
 * arguments come first and an optional exception slot comes last.
 */
#pragma once
// The class tables of the engine's feature modules, one per module assembly, with the getter that
// builds it on first use (rebuilt at each domain set-up and freed at tear-down like the core table,
// see ScriptingClassTable.h), and the static methods the modules invoke as plain functions. A member
// the assembly lacks is null.
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

// "VeltoEngine.PhysicsModule.dll"
struct PhysicsScriptingClasses
{
    // The trailing numbers are one-based field positions, so the last one must equal the count in
    // the size check below. Adding a field means renumbering what follows it and raising that
    // count, here from 11 to 12.
    ScriptingClassPtr boxCollider;  // 1
    ScriptingClassPtr capsuleCollider;  // 2
    ScriptingClassPtr collider;  // 3
    ScriptingClassPtr collision;  // 4
    ScriptingClassPtr contactPoint;  // 5
    ScriptingClassPtr controllerColliderHit;  // 6
    ScriptingClassPtr meshCollider;  // 7
    // The table holds two method handles of Physics but no handle for the class itself; its class
    // handle has a row in ScriptingClassAccessors.cpp.
    ScriptingMethodPtr physics_Raycast;  // 8
    ScriptingMethodPtr physics_RaycastAll;  // 9
    ScriptingClassPtr raycastHit;  // 10
    ScriptingClassPtr sphereCollider;  // 11
};
// Holds when the struct is exactly 11 pointer-sized handles, which makes 88 bytes with 8-byte
// pointers. A field added or dropped without changing the count stops the build, but two swapped
// fields pass, since the size stays the same.
static_assert(sizeof(PhysicsScriptingClasses) == 11 * sizeof(void*));
// The table is freed at domain tear-down, so call this again after a domain change instead of
// keeping the returned pointer.
PhysicsScriptingClasses* GetPhysicsScriptingClasses();

// "VeltoEngine.AnimationModule.dll"
struct AnimationScriptingClasses
{
    ScriptingClassPtr animationEvent;  // 1
    // Fields 2 to 14 are classes of the VeltoEngine.Animations namespace, while field 1 and fields
    // 15 to 29 belong to VeltoEngine. The field names do not show the difference.
    ScriptingClassPtr aimConstraint;  // 2
    ScriptingClassPtr animationClipPlayable;  // 3
    ScriptingClassPtr animationLayerMixerPlayable;  // 4
    ScriptingClassPtr animationMixerPlayable;  // 5
    ScriptingClassPtr animationMotionXToDeltaPlayable;  // 6
    ScriptingClassPtr animationOffsetPlayable;  // 7
    ScriptingClassPtr animationPlayableOutput;  // 8
    ScriptingClassPtr animatorControllerPlayable;  // 9
    ScriptingClassPtr constraintSource;  // 10
    ScriptingClassPtr parentConstraint;  // 11
    ScriptingClassPtr positionConstraint;  // 12
    ScriptingClassPtr rotationConstraint;  // 13
    ScriptingClassPtr scaleConstraint;  // 14
    ScriptingClassPtr animationState;  // 15
    ScriptingClassPtr animator;  // 16
    ScriptingClassPtr animatorClipInfo;  // 17
    ScriptingClassPtr animatorControllerParameter;  // 18
    ScriptingClassPtr animatorOverrideController;  // 19
    // The one method handle in this table, placed right after its class at 19. The class being
    // present does not prove that the method is, so test this handle by itself.
    ScriptingMethodPtr animatorOverrideController_OnInvalidateOverrideController;  // 20
    ScriptingClassPtr animatorStateInfo;  // 21
    ScriptingClassPtr animatorTransitionInfo;  // 22
    ScriptingClassPtr avatar;  // 23
    ScriptingClassPtr avatarMask;  // 24
    ScriptingClassPtr humanBone;  // 25
    ScriptingClassPtr runtimeAnimatorController;  // 26
    ScriptingClassPtr sharedBetweenAnimatorsAttribute;  // 27
    ScriptingClassPtr skeletonBone;  // 28
    ScriptingClassPtr stateMachineBehaviour;  // 29
};
static_assert(sizeof(AnimationScriptingClasses) == 29 * sizeof(void*));
AnimationScriptingClasses* GetAnimationScriptingClasses();

// "VeltoEngine.UIModule.dll"
struct UIScriptingClasses
{
    ScriptingMethodPtr canvas_SendWillRenderCanvases;  // 1
};
static_assert(sizeof(UIScriptingClasses) == 1 * sizeof(void*));
UIScriptingClasses* GetUIScriptingClasses();

// "VeltoEngine.AudioModule.dll"
struct AudioScriptingClasses
{
    ScriptingClassPtr audioClipPlayable;  // 1
    ScriptingClassPtr audioMixerPlayable;  // 2
    ScriptingClassPtr audioPlayableOutput;  // 3
    // Fields 4 to 10 are methods of AudioClip, AudioSettings and AudioSampleProvider, whose class
    // handles are not in this struct. Fields 1 to 3 and 11 are classes.
    ScriptingMethodPtr audioClip_InvokePCMReaderCallback_Internal;  // 4
    ScriptingMethodPtr audioClip_InvokePCMSetPositionCallback_Internal;  // 5
    ScriptingMethodPtr audioSettings_InvokeOnAudioConfigurationChanged;  // 6
    ScriptingMethodPtr audioSettings_InvokeOnAudioManagerUpdate;  // 7
    ScriptingMethodPtr audioSettings_InvokeOnAudioSourcePlay;  // 8
    ScriptingMethodPtr audioSampleProvider_InvokeSampleFramesAvailable;  // 9
    ScriptingMethodPtr audioSampleProvider_InvokeSampleFramesOverflow;  // 10
    ScriptingClassPtr webCamDevice;  // 11
};
static_assert(sizeof(AudioScriptingClasses) == 11 * sizeof(void*));
AudioScriptingClasses* GetAudioScriptingClasses();

// "VeltoEngine.IMGUIModule.dll"
struct IMGUIScriptingClasses
{
    ScriptingMethodPtr event_Internal_MakeMasterEventCurrent;  // 1
    ScriptingMethodPtr gui_CallWindowDelegate;  // 2
    ScriptingClassPtr guiSkin;  // 3
    ScriptingClassPtr guiStyle;  // 4
    ScriptingMethodPtr guiTargetAttribute_GetGUITargetAttrValue;  // 5
    ScriptingMethodPtr guiUtility_EndContainerGUIFromException;  // 6
    ScriptingMethodPtr guiUtility_EndGUIFromException;  // 7
    ScriptingMethodPtr guiUtility_ProcessEvent;  // 8
    ScriptingMethodPtr guiUtility_BeginGUI;  // 9
    ScriptingMethodPtr guiUtility_EndGUI;  // 10
    ScriptingMethodPtr guiUtility_RemoveCapture;  // 11
    ScriptingMethodPtr guiUtility_TakeCapture;  // 12
    ScriptingClassPtr stylePainter;  // 13
};
static_assert(sizeof(IMGUIScriptingClasses) == 13 * sizeof(void*));
IMGUIScriptingClasses* GetIMGUIScriptingClasses();

// "VeltoEngine.TextRenderingModule.dll"
struct TextRenderingScriptingClasses
{
    ScriptingClassPtr characterInfo;  // 1
    ScriptingMethodPtr font_InvokeTextureRebuilt_Internal;  // 2
    ScriptingClassPtr textGenerator;  // 3
    ScriptingClassPtr uiCharInfo;  // 4
    ScriptingClassPtr uiLineInfo;  // 5
    ScriptingClassPtr uiVertex;  // 6
};
static_assert(sizeof(TextRenderingScriptingClasses) == 6 * sizeof(void*));
TextRenderingScriptingClasses* GetTextRenderingScriptingClasses();

// "VeltoEngine.VeltoConnectModule.dll"
struct VeltoConnectScriptingClasses
{
    ScriptingClassPtr analyticsSessionInfo;  // 1
    ScriptingMethodPtr analyticsSessionInfo_CallSessionStateChanged;  // 2
    ScriptingClassPtr analyticsSessionState;  // 3
    ScriptingMethodPtr remoteConfigSettings_RemoteConfigSettingsUpdated;  // 4
    ScriptingMethodPtr remoteSettings_RemoteSettingsBeforeFetchFromServer;  // 5
    ScriptingMethodPtr remoteSettings_RemoteSettingsUpdateCompleted;  // 6
    ScriptingMethodPtr remoteSettings_RemoteSettingsUpdated;  // 7
};
static_assert(sizeof(VeltoConnectScriptingClasses) == 7 * sizeof(void*));
VeltoConnectScriptingClasses* GetVeltoConnectScriptingClasses();

// "VeltoEngine.VeltoWebRequestModule.dll"
struct VeltoWebRequestScriptingClasses
{
    ScriptingMethodPtr certificateHandler_ValidateCertificateNative;  // 1
    ScriptingMethodPtr downloadHandler_ReceiveData;  // 2
    ScriptingMethodPtr downloadHandler_GetProgress;  // 3
    ScriptingMethodPtr downloadHandler_CompleteContent;  // 4
    ScriptingMethodPtr downloadHandler_ReceiveContentLength;  // 5
    ScriptingClassPtr veltoWebRequestAsyncOperation;  // 6
    ScriptingMethodPtr webRequestUtils_RedirectTo;  // 7
};
static_assert(sizeof(VeltoWebRequestScriptingClasses) == 7 * sizeof(void*));
VeltoWebRequestScriptingClasses* GetVeltoWebRequestScriptingClasses();

// "VeltoEngine.XRModule.dll"
struct XRScriptingClasses
{
    // The first five fields are methods of two bookkeeping classes, one for descriptors and one
    // for instances; the classes themselves have rows in ScriptingClassAccessors.cpp.
    ScriptingMethodPtr internal_SubsystemDescriptors_Internal_ClearManagedDescriptors;  // 1
    ScriptingMethodPtr internal_SubsystemDescriptors_Internal_InitializeManagedDescriptor;  // 2
    ScriptingMethodPtr internal_SubsystemInstances_Internal_ClearManagedInstances;  // 3
    ScriptingMethodPtr internal_SubsystemInstances_Internal_InitializeManagedInstance;  // 4
    ScriptingMethodPtr internal_SubsystemInstances_Internal_RemoveInstanceByPtr;  // 5
    ScriptingClassPtr subsystem;  // 6
    // A handle separate from the subsystem field above. The accessor rows in
    // ScriptingClassAccessors.cpp include Subsystem but no counterpart for this field or for
    // subsystemDescriptor_1.
    ScriptingClassPtr subsystem_1;  // 7
    ScriptingClassPtr subsystemDescriptor_1;  // 8
    ScriptingClassPtr subsystemDescriptorBase;  // 9
    ScriptingClassPtr boundedPlane;  // 10
    ScriptingClassPtr planeAlignment;  // 11
    ScriptingClassPtr referencePoint;  // 12
    ScriptingClassPtr trackableId;  // 13
    ScriptingClassPtr trackableType;  // 14
    ScriptingClassPtr trackingState;  // 15
    ScriptingClassPtr xrCameraSubsystem;  // 16
    ScriptingMethodPtr xrCameraSubsystem_InvokeFrameReceivedEvent;  // 17
    ScriptingClassPtr xrCameraSubsystemDescriptor;  // 18
    ScriptingClassPtr xrDepthSubsystem;  // 19
    ScriptingMethodPtr xrDepthSubsystem_InvokePointCloudUpdatedEvent;  // 20
    ScriptingClassPtr xrDepthSubsystemDescriptor;  // 21
    ScriptingClassPtr xrExampleSubsystem;  // 22
    ScriptingClassPtr xrExampleSubsystemDescriptor;  // 23
    ScriptingClassPtr xrInputSubsystem;  // 24
    ScriptingClassPtr xrInputSubsystemDescriptor;  // 25
    ScriptingClassPtr xrPlaneSubsystem;  // 26
    ScriptingMethodPtr xrPlaneSubsystem_InvokePlaneAddedEvent;  // 27
    ScriptingMethodPtr xrPlaneSubsystem_InvokePlaneRemovedEvent;  // 28
    ScriptingMethodPtr xrPlaneSubsystem_InvokePlaneUpdatedEvent;  // 29
    ScriptingClassPtr xrPlaneSubsystemDescriptor;  // 30
    ScriptingClassPtr xrRaycastHit;  // 31
    ScriptingClassPtr xrRaycastSubsystem;  // 32
    ScriptingClassPtr xrRaycastSubsystemDescriptor;  // 33
    ScriptingClassPtr xrReferencePointSubsystem;  // 34
    ScriptingMethodPtr xrReferencePointSubsystem_InvokeReferencePointUpdatedEvent;  // 35
    ScriptingClassPtr xrReferencePointSubsystemDescriptor;  // 36
    ScriptingClassPtr xrSessionSubsystem;  // 37
    ScriptingMethodPtr xrSessionSubsystem_InvokeTrackingStateChangedEvent;  // 38
    ScriptingClassPtr xrSessionSubsystemDescriptor;  // 39
};
static_assert(sizeof(XRScriptingClasses) == 39 * sizeof(void*));
XRScriptingClasses* GetXRScriptingClasses();

// Invocations. Without an exception slot a raised exception is logged; with one, it is left there
// (null when nothing was raised) and not logged. The bool answers are false when the method raised.
// A method the assembly lacks is not called: null (false), no exception.
ScriptingObjectPtr InvokeAudioSettingsOnAudioConfigurationChanged(bool deviceWasChanged, ScriptingObjectPtr* exception = nullptr);
// A null result is ambiguous for the functions that return an object: the method may have returned
// null, raised, or be absent. Passing an exception slot singles out the raised case.
ScriptingObjectPtr InvokeAudioSettingsOnAudioManagerUpdate(ScriptingObjectPtr* exception = nullptr);
ScriptingObjectPtr InvokeAudioSettingsOnAudioSourcePlay(ScriptingObjectPtr source, ScriptingObjectPtr* exception = nullptr);
ScriptingObjectPtr InvokeEventMakeMasterEventCurrent(int32_t displayIndex, ScriptingObjectPtr* exception = nullptr);
// The callback, skin and style are managed objects, while forceRect is an int32_t and not a bool.
// Both id and instanceID are int32_t and adjacent, so the compiler does not notice when they are
// swapped.
ScriptingObjectPtr InvokeGUICallWindowDelegate(ScriptingObjectPtr callback, int32_t id, int32_t instanceID, ScriptingObjectPtr skin,
                                               int32_t forceRect, float width, float height, ScriptingObjectPtr style,
                                               ScriptingObjectPtr* exception = nullptr);
// Takes the exception to be handled as an argument, and the slot receives a different one, raised
// by the call itself. False can mean that the method answered false, that it raised, or that the
// assembly lacks it; a filled slot identifies the second case.
bool InvokeGUIUtilityEndGUIFromException(ScriptingObjectPtr raised, ScriptingObjectPtr* exception = nullptr);
// Three int32_t arguments in a row, so their order is a matter of care at the call site: skin
// mode, instance, then the layout flag, which is an integer here.
ScriptingObjectPtr InvokeGUIUtilityBeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout, ScriptingObjectPtr* exception = nullptr);
ScriptingObjectPtr InvokeGUIUtilityEndGUI(int32_t layoutType, ScriptingObjectPtr* exception = nullptr);
ScriptingObjectPtr InvokeGUIUtilityRemoveCapture(ScriptingObjectPtr* exception = nullptr);
ScriptingObjectPtr InvokeGUIUtilityTakeCapture(ScriptingObjectPtr* exception = nullptr);
// The two int64_t values are adjacent and interchangeable to the compiler: the session's id comes
// first, then its elapsed time.
ScriptingObjectPtr InvokeAnalyticsSessionStateChanged(int32_t sessionState, int64_t sessionId, int64_t sessionElapsedTime, bool sessionChanged,
                                                      ScriptingObjectPtr* exception = nullptr);
ScriptingObjectPtr InvokeRemoteSettingsBeforeFetchFromServer(ScriptingObjectPtr* exception = nullptr);
// The first flag tells whether the update came from the server and the second whether settings
// changed; swapping them still compiles.
ScriptingObjectPtr InvokeRemoteSettingsUpdateCompleted(bool wasUpdatedFromServer, bool settingsChanged, int32_t serverResponse,
                                                       ScriptingObjectPtr* exception = nullptr);
ScriptingObjectPtr InvokeRemoteSettingsUpdated(bool wasLastUpdatedFromServer, ScriptingObjectPtr* exception = nullptr);
ScriptingObjectPtr InvokeClearManagedSubsystemDescriptors(ScriptingObjectPtr* exception = nullptr);
ScriptingObjectPtr InvokeClearManagedSubsystemInstances(ScriptingObjectPtr* exception = nullptr);
