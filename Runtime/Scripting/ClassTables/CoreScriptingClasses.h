/*
 * Gives native code one struct of class and method handles into a managed assembly, plus typed
 * functions that invoke some of those methods. Callers fetch the table through
 * GetCoreScriptingClasses and read a member, look up a player-loop type by its nested name, or
 * call an Invoke function. The Invoke functions share one convention for raised exceptions and
 * absent methods. Because the table is rebuilt and freed together with the script domain, a table
 * pointer or handle must not be kept across a domain change; fetch it again. The slot constants
 * depend on member order, so the struct and the constants have to change together.
 */
#pragma once
// The core module's class table: the classes and static methods of "VeltoEngine.CoreModule.dll" that
// engine code checks types against, creates or invokes, one handle per member in a fixed order.
// GetCoreScriptingClasses builds the table on first use; the script manager's domain set-up rebuilds
// it and its tear-down frees it (see ScriptingClassTable.h). A member the assembly lacks is null.
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

// The struct holds nothing but pointer-sized handles, which lets slot constants address it like an
// array. The number behind each member is one-based, so the index is that number minus one:
// allocator is number 1 at index 0, yieldInstruction number 313 at index 312. Adding or removing a
// member means renumbering those behind it, changing kCoreScriptingClassesCount and, when the
// change lies before earlyUpdate, moving kCorePlayerLoopFirstSlot too.
struct CoreScriptingClasses
{
    // Test a class handle for null before comparing a type with it: when the assembly lacks the
    // class the slot is null, and a null type would then compare equal to it.
    ScriptingClassPtr allocator;  // 1
    ScriptingClassPtr deallocateOnJobCompletionAttribute;  // 2
    ScriptingClassPtr nativeContainerAttribute;  // 3
    ScriptingClassPtr nativeContainerIsAtomicWriteOnlyAttribute;  // 4
    ScriptingClassPtr nativeContainerIsReadOnlyAttribute;  // 5
    ScriptingClassPtr nativeContainerNeedsThreadIndexAttribute;  // 6
    ScriptingClassPtr nativeContainerSupportsDeallocateOnJobCompletionAttribute;  // 7
    ScriptingClassPtr nativeContainerSupportsDeferredConvertListToArray;  // 8
    ScriptingClassPtr nativeContainerSupportsMinMaxWriteRestrictionAttribute;  // 9
    ScriptingClassPtr nativeDisableContainerSafetyRestrictionAttribute;  // 10
    ScriptingClassPtr nativeDisableUnsafePtrRestrictionAttribute;  // 11
    ScriptingClassPtr nativeSetClassTypeToNullOnScheduleAttribute;  // 12
    ScriptingClassPtr nativeSetThreadIndexAttribute;  // 13
    ScriptingClassPtr nativeDisableParallelForRestrictionAttribute;  // 14
    ScriptingClassPtr nativeFixedLengthAttribute;  // 15
    ScriptingClassPtr nativeMatchesParallelForLengthAttribute;  // 16
    ScriptingClassPtr readOnlyAttribute;  // 17
    ScriptingClassPtr writeOnlyAttribute;  // 18
    // Differs from the next member by the leading underscore alone. They are separate slots of the
    // same type, so picking the wrong one still compiles.
    ScriptingClassPtr _androidJNIHelper;  // 19
    ScriptingClassPtr androidJNIHelper;  // 20
    ScriptingClassPtr animationCurve;  // 21
    // Method members are named after the class, an underscore and the method, and have the type
    // ScriptingMethodPtr. Application has no class handle here, just its methods. For this one, a
    // false from InvokeApplicationWantsToQuit can mean that the method answered false, that it
    // raised, or that it is absent; an exception slot reveals the second case and a null check of
    // this handle the third.
    ScriptingMethodPtr application_Internal_ApplicationWantsToQuit;  // 22
    ScriptingMethodPtr application_CallLogCallback;  // 23
    ScriptingMethodPtr application_CallLowMemory;  // 24
    ScriptingMethodPtr application_Internal_ApplicationQuit;  // 25
    ScriptingMethodPtr application_InvokeOnBeforeRender;  // 26
    ScriptingClassPtr assemblyIsEditorAssembly;  // 27
    // The class handle stands directly before the handle of its method, as it does for camera,
    // display and sceneManager. Either can be null without the other, for instance when the class
    // exists but lacks the method, so check the one that is used.
    ScriptingClassPtr asyncOperation;  // 28
    ScriptingMethodPtr asyncOperation_InvokeCompletionEvent;  // 29
    ScriptingMethodPtr attributeHelperEngine_CheckIsEditorScript;  // 30
    ScriptingMethodPtr attributeHelperEngine_GetDefaultExecutionOrderFor;  // 31
    ScriptingMethodPtr attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion;  // 32
    ScriptingMethodPtr attributeHelperEngine_GetRequiredComponents;  // 33
    ScriptingClassPtr behaviour;  // 34
    ScriptingClassPtr bitStream;  // 35
    ScriptingClassPtr boneWeight;  // 36
    ScriptingMethodPtr bootConfigData_WrapBootConfigData;  // 37
    ScriptingClassPtr bounds;  // 38
    ScriptingClassPtr boundsInt;  // 39
    ScriptingClassPtr cachedAssetBundle;  // 40
    ScriptingClassPtr cacheIndex;  // 41
    ScriptingClassPtr camera;  // 42
    // The three camera events stand here as post-render, pre-cull, pre-render, while their Invoke
    // functions are declared as pre-cull, pre-render, post-render. The handles share one type, so
    // go by name and not by position.
    ScriptingMethodPtr camera_FireOnPostRender;  // 43
    ScriptingMethodPtr camera_FireOnPreCull;  // 44
    ScriptingMethodPtr camera_FireOnPreRender;  // 45
    ScriptingMethodPtr classLibraryInitializer_Init;  // 46
    ScriptingClassPtr color;  // 47
    ScriptingClassPtr color32;  // 48
    ScriptingClassPtr colorGamut;  // 49
    ScriptingClassPtr component;  // 50
    ScriptingClassPtr computeBuffer;  // 51
    ScriptingClassPtr contextMenu;  // 52
    ScriptingClassPtr coroutine;  // 53
    // InvokeCullingGroupSendEvents is the typed way to call this method. It passes the records as
    // an untyped pointer, so the compiler can't check that their layout is the one the managed
    // side reads.
    ScriptingMethodPtr cullingGroup_SendEvents;  // 54
    ScriptingClassPtr customRenderTexture;  // 55
    ScriptingClassPtr customRenderTextureUpdateZone;  // 56
    ScriptingClassPtr defaultExecutionOrder;  // 57
    ScriptingClassPtr diagnosticSwitch;  // 58
    ScriptingMethodPtr diagnosticSwitch_AppendDiagnosticSwitchToList;  // 59
    ScriptingClassPtr display;  // 60
    ScriptingMethodPtr display_FireDisplaysUpdated;  // 61
    ScriptingMethodPtr display_RecreateDisplayList;  // 62
    ScriptingMethodPtr enumInfo_CreateEnumInfoFromNativeEnum;  // 63
    ScriptingClassPtr veltoEventBase;  // 64
    ScriptingClassPtr excludeFromObjectFactoryAttribute;  // 65
    ScriptingClassPtr excludeFromPresetAttribute;  // 66
    ScriptingClassPtr lightDataGI;  // 67
    ScriptingMethodPtr lightmapping_RequestLights;  // 68
    // Lies outside the player-loop block in spite of its name: it is at index 68, five slots
    // before earlyUpdate, and the four playable classes stand between them.
    ScriptingClassPtr playerLoopSystemInternal;  // 69
    ScriptingClassPtr cameraPlayable;  // 70
    ScriptingClassPtr materialEffectPlayable;  // 71
    ScriptingClassPtr textureMixerPlayable;  // 72
    ScriptingClassPtr texturePlayableOutput;  // 73
    // Start of the player-loop block, number 74 and so index 73. Each phase has a slot of its own,
    // followed by the slots of its steps; here 34 steps take numbers 75 to 108. The member
    // earlyUpdate_ClearLines corresponds to the nested name "EarlyUpdate/ClearLines", and this
    // slot to "EarlyUpdate".
    ScriptingClassPtr earlyUpdate;  // 74
    ScriptingClassPtr earlyUpdate_ClearIntermediateRenderers;  // 75
    // FixedUpdate has a step of the same name at number 111, so a step name is unique only
    // together with its phase. That is why lookups need the "Phase/Step" form.
    ScriptingClassPtr earlyUpdate_ClearLines;  // 76
    ScriptingClassPtr earlyUpdate_CloudWebServicesUpdate;  // 77
    ScriptingClassPtr earlyUpdate_DeliverIosPlatformEvents;  // 78
    ScriptingClassPtr earlyUpdate_DirectorSampleTime;  // 79
    ScriptingClassPtr earlyUpdate_DispatchEventQueueEvents;  // 80
    ScriptingClassPtr earlyUpdate_ExecuteMainThreadJobs;  // 81
    ScriptingClassPtr earlyUpdate_GpuTimestamp;  // 82
    ScriptingClassPtr earlyUpdate_NewInputBeginFrame;  // 83
    ScriptingClassPtr earlyUpdate_PerformanceAnalyticsUpdate;  // 84
    ScriptingClassPtr earlyUpdate_PhysicsResetInterpolatedTransformPosition;  // 85
    ScriptingClassPtr earlyUpdate_PlayerCleanupCachedData;  // 86
    ScriptingClassPtr earlyUpdate_PollHtcsPlayerConnection;  // 87
    ScriptingClassPtr earlyUpdate_PollPlayerConnection;  // 88
    ScriptingClassPtr earlyUpdate_PresentBeforeUpdate;  // 89
    ScriptingClassPtr earlyUpdate_ProcessMouseInWindow;  // 90
    ScriptingClassPtr earlyUpdate_ProcessRemoteInput;  // 91
    ScriptingClassPtr earlyUpdate_ProfilerStartFrame;  // 92
    ScriptingClassPtr earlyUpdate_RendererNotifyInvisible;  // 93
    ScriptingClassPtr earlyUpdate_ResetFrameStatsAfterPresent;  // 94
    ScriptingClassPtr earlyUpdate_ScriptRunDelayedStartupFrame;  // 95
    ScriptingClassPtr earlyUpdate_SpriteAtlasManagerUpdate;  // 96
    ScriptingClassPtr earlyUpdate_TangoUpdate;  // 97
    ScriptingClassPtr earlyUpdate_VeltoConnectClientUpdate;  // 98
    ScriptingClassPtr earlyUpdate_VeltoWebRequestUpdate;  // 99
    ScriptingClassPtr earlyUpdate_UpdateAllVeltoWebStreams;  // 100
    ScriptingClassPtr earlyUpdate_UpdateAsyncReadbackManager;  // 101
    ScriptingClassPtr earlyUpdate_UpdateCanvasRectTransform;  // 102
    ScriptingClassPtr earlyUpdate_UpdateInputManager;  // 103
    ScriptingClassPtr earlyUpdate_UpdateKinect;  // 104
    ScriptingClassPtr earlyUpdate_UpdateMainGameViewRect;  // 105
    ScriptingClassPtr earlyUpdate_UpdatePreloading;  // 106
    ScriptingClassPtr earlyUpdate_UpdateTextureStreamingManager;  // 107
    ScriptingClassPtr earlyUpdate_XRUpdate;  // 108
    // Second phase of the block: 74 plus one phase slot plus 34 steps gives number 109. Its own 14
    // steps run to number 123.
    ScriptingClassPtr fixedUpdate;  // 109
    ScriptingClassPtr fixedUpdate_AudioFixedUpdate;  // 110
    ScriptingClassPtr fixedUpdate_ClearLines;  // 111
    ScriptingClassPtr fixedUpdate_DirectorFixedSampleTime;  // 112
    ScriptingClassPtr fixedUpdate_DirectorFixedUpdate;  // 113
    ScriptingClassPtr fixedUpdate_DirectorFixedUpdatePostPhysics;  // 114
    ScriptingClassPtr fixedUpdate_LegacyFixedAnimationUpdate;  // 115
    ScriptingClassPtr fixedUpdate_NewInputBeginFixedUpdate;  // 116
    ScriptingClassPtr fixedUpdate_NewInputEndFixedUpdate;  // 117
    ScriptingClassPtr fixedUpdate_Physics2DFixedUpdate;  // 118
    ScriptingClassPtr fixedUpdate_PhysicsFixedUpdate;  // 119
    ScriptingClassPtr fixedUpdate_ScriptRunBehaviourFixedUpdate;  // 120
    ScriptingClassPtr fixedUpdate_ScriptRunDelayedFixedFrameRate;  // 121
    ScriptingClassPtr fixedUpdate_ScriptRunDelayedTasks;  // 122
    ScriptingClassPtr fixedUpdate_XRFixedUpdate;  // 123
    // Phases are in alphabetical order, which is why Initialization comes third and PostLateUpdate
    // stands before PreLateUpdate. Don't derive the order in which phases run from slot positions.
    // Five steps follow, up to number 129.
    ScriptingClassPtr initialization;  // 124
    ScriptingClassPtr initialization_AsyncUploadTimeSlicedUpdate;  // 125
    ScriptingClassPtr initialization_PlayerUpdateTime;  // 126
    ScriptingClassPtr initialization_SynchronizeInputs;  // 127
    ScriptingClassPtr initialization_SynchronizeState;  // 128
    ScriptingClassPtr initialization_XREarlyUpdate;  // 129
    // The largest phase, with 41 steps in numbers 131 to 171. Their order is again alphabetical
    // and says nothing about the sequence within a frame.
    ScriptingClassPtr postLateUpdate;  // 130
    ScriptingClassPtr postLateUpdate_BatchModeUpdate;  // 131
    ScriptingClassPtr postLateUpdate_ClearImmediateRenderers;  // 132
    ScriptingClassPtr postLateUpdate_DirectorLateUpdate;  // 133
    ScriptingClassPtr postLateUpdate_DirectorRenderImage;  // 134
    ScriptingClassPtr postLateUpdate_EnlightenRuntimeUpdate;  // 135
    ScriptingClassPtr postLateUpdate_ExecuteGameCenterCallbacks;  // 136
    ScriptingClassPtr postLateUpdate_FinishFrameRendering;  // 137
    ScriptingClassPtr postLateUpdate_GUIClearEvents;  // 138
    ScriptingClassPtr postLateUpdate_InputEndFrame;  // 139
    ScriptingClassPtr postLateUpdate_MemoryFrameMaintenance;  // 140
    ScriptingClassPtr postLateUpdate_ParticlesLegacyUpdateAllParticleSystems;  // 141
    ScriptingClassPtr postLateUpdate_ParticleSystemEndUpdateAll;  // 142
    ScriptingClassPtr postLateUpdate_PhysicsSkinnedClothBeginUpdate;  // 143
    ScriptingClassPtr postLateUpdate_PhysicsSkinnedClothFinishUpdate;  // 144
    ScriptingClassPtr postLateUpdate_PlayerEmitCanvasGeometry;  // 145
    ScriptingClassPtr postLateUpdate_PlayerSendFrameComplete;  // 146
    ScriptingClassPtr postLateUpdate_PlayerSendFramePostPresent;  // 147
    ScriptingClassPtr postLateUpdate_PlayerSendFrameStarted;  // 148
    ScriptingClassPtr postLateUpdate_PlayerUpdateCanvases;  // 149
    ScriptingClassPtr postLateUpdate_PresentAfterDraw;  // 150
    ScriptingClassPtr postLateUpdate_ProcessWebSendMessages;  // 151
    ScriptingClassPtr postLateUpdate_ProfilerEndFrame;  // 152
    ScriptingClassPtr postLateUpdate_ProfilerSynchronizeStats;  // 153
    ScriptingClassPtr postLateUpdate_ResetInputAxis;  // 154
    // Update has a step of this name too, at number 198. The two are distinct types, so a handle
    // taken from the wrong phase never matches the other.
    ScriptingClassPtr postLateUpdate_ScriptRunDelayedDynamicFrameRate;  // 155
    ScriptingClassPtr postLateUpdate_ShaderHandleErrors;  // 156
    ScriptingClassPtr postLateUpdate_SortingGroupsUpdate;  // 157
    ScriptingClassPtr postLateUpdate_ThreadedLoadingDebug;  // 158
    ScriptingClassPtr postLateUpdate_TriggerEndOfFrameCallbacks;  // 159
    ScriptingClassPtr postLateUpdate_UpdateAllRenderers;  // 160
    ScriptingClassPtr postLateUpdate_UpdateAllSkinnedMeshes;  // 161
    ScriptingClassPtr postLateUpdate_UpdateAudio;  // 162
    ScriptingClassPtr postLateUpdate_UpdateCanvasRectTransform;  // 163
    ScriptingClassPtr postLateUpdate_UpdateCaptureScreenshot;  // 164
    ScriptingClassPtr postLateUpdate_UpdateCustomRenderTextures;  // 165
    ScriptingClassPtr postLateUpdate_UpdateRectTransform;  // 166
    ScriptingClassPtr postLateUpdate_UpdateResolution;  // 167
    ScriptingClassPtr postLateUpdate_UpdateSubstance;  // 168
    ScriptingClassPtr postLateUpdate_UpdateVideo;  // 169
    ScriptingClassPtr postLateUpdate_UpdateVideoTextures;  // 170
    ScriptingClassPtr postLateUpdate_XRPostPresent;  // 171
    // Twelve steps follow, in numbers 173 to 184.
    ScriptingClassPtr preLateUpdate;  // 172
    ScriptingClassPtr preLateUpdate_AIUpdatePostScript;  // 173
    ScriptingClassPtr preLateUpdate_ConstraintManagerUpdate;  // 174
    ScriptingClassPtr preLateUpdate_DirectorDeferredEvaluate;  // 175
    ScriptingClassPtr preLateUpdate_DirectorUpdateAnimationBegin;  // 176
    ScriptingClassPtr preLateUpdate_DirectorUpdateAnimationEnd;  // 177
    ScriptingClassPtr preLateUpdate_EndGraphicsJobsLate;  // 178
    ScriptingClassPtr preLateUpdate_LegacyAnimationUpdate;  // 179
    ScriptingClassPtr preLateUpdate_ParticleSystemBeginUpdateAll;  // 180
    ScriptingClassPtr preLateUpdate_ScriptRunBehaviourLateUpdate;  // 181
    ScriptingClassPtr preLateUpdate_VNetUpdate;  // 182
    ScriptingClassPtr preLateUpdate_UpdateMasterServerInterface;  // 183
    ScriptingClassPtr preLateUpdate_UpdateNetworkManager;  // 184
    // Nine steps follow, in numbers 186 to 194. Its UpdateVideo step shares its name with the one
    // of PostLateUpdate at number 169.
    ScriptingClassPtr preUpdate;  // 185
    ScriptingClassPtr preUpdate_AIUpdate;  // 186
    ScriptingClassPtr preUpdate_CheckTexFieldInput;  // 187
    ScriptingClassPtr preUpdate_IMGUISendQueuedEvents;  // 188
    ScriptingClassPtr preUpdate_NewInputUpdate;  // 189
    ScriptingClassPtr preUpdate_Physics2DUpdate;  // 190
    ScriptingClassPtr preUpdate_PhysicsUpdate;  // 191
    ScriptingClassPtr preUpdate_SendMouseEvents;  // 192
    ScriptingClassPtr preUpdate_UpdateVideo;  // 193
    ScriptingClassPtr preUpdate_WindUpdate;  // 194
    // Last phase of the block, with three steps. "Update" names this slot itself, and
    // "Update/DirectorUpdate" the one after it.
    ScriptingClassPtr update;  // 195
    ScriptingClassPtr update_DirectorUpdate;  // 196
    ScriptingClassPtr update_ScriptRunBehaviourUpdate;  // 197
    // Last slot of the player-loop block: index 197, which is the first slot 73 plus the count 125
    // minus one. A step added behind it belongs to the block only if kCorePlayerLoopTypeCount
    // grows as well.
    ScriptingClassPtr update_ScriptRunDelayedDynamicFrameRate;  // 198
    ScriptingClassPtr asyncGPUReadbackRequest;  // 199
    ScriptingClassPtr cameraProperties;  // 200
    ScriptingClassPtr coreCameraValues;  // 201
    ScriptingClassPtr cullResults;  // 202
    ScriptingClassPtr drawShadowsSettings;  // 203
    ScriptingMethodPtr renderPipelineManager_CleanupRenderPipeline;  // 204
    ScriptingMethodPtr renderPipelineManager_DoRenderLoop_Internal;  // 205
    ScriptingClassPtr scriptableCullingParameters;  // 206
    ScriptingClassPtr shadowSplitData;  // 207
    ScriptingMethodPtr supportedRenderingFeatures_FallbackMixedLightingModeByRef;  // 208
    // Called through InvokeIsLightmapBakeTypeSupportedByRef, which delivers the answer through a
    // pointer and not as the returned object. An absent method is not called and so writes
    // nothing; set the answer byte to a sensible default before the call.
    ScriptingMethodPtr supportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef;  // 209
    ScriptingMethodPtr supportedRenderingFeatures_IsLightmapsModeSupportedByRef;  // 210
    ScriptingMethodPtr supportedRenderingFeatures_IsMixedLightingModeSupportedByRef;  // 211
    ScriptingClassPtr visibleLight;  // 212
    ScriptingClassPtr visibleReflectionProbe;  // 213
    ScriptingClassPtr spriteBone;  // 214
    ScriptingClassPtr exposedReference_1;  // 215
    ScriptingClassPtr failedToLoadScriptObject;  // 216
    ScriptingClassPtr gradient;  // 217
    ScriptingClassPtr gradientAlphaKey;  // 218
    ScriptingClassPtr gradientColorKey;  // 219
    ScriptingClassPtr hash128;  // 220
    ScriptingClassPtr helpURLAttribute;  // 221
    ScriptingClassPtr hideInInspector;  // 222
    ScriptingClassPtr hostData;  // 223
    ScriptingClassPtr imageEffectAfterScale;  // 224
    ScriptingClassPtr imageEffectOpaque;  // 225
    ScriptingClassPtr imageEffectTransformsToLDR;  // 226
    ScriptingClassPtr localNotification;  // 227
    ScriptingClassPtr onDemandResourcesRequest;  // 228
    ScriptingClassPtr remoteNotification;  // 229
    ScriptingClassPtr iSerializationCallbackReceiver;  // 230
    ScriptingMethodPtr iSerializationCallbackReceiver_OnAfterDeserialize;  // 231
    ScriptingMethodPtr iSerializationCallbackReceiver_OnBeforeSerialize;  // 232
    ScriptingClassPtr keyframe;  // 233
    ScriptingClassPtr layerMask;  // 234
    ScriptingClassPtr lightmapData;  // 235
    ScriptingClassPtr lod;  // 236
    ScriptingMethodPtr managedStreamHelpers_ManagedStreamLength;  // 237
    ScriptingMethodPtr managedStreamHelpers_ManagedStreamRead;  // 238
    ScriptingMethodPtr managedStreamHelpers_ManagedStreamSeek;  // 239
    ScriptingClassPtr matrix4x4;  // 240
    // User scripts are classes derived from this one, so equality with the handle misses them;
    // recognising a script takes a check along the parent chain.
    ScriptingClassPtr monoBehaviour;  // 241
    ScriptingMethodPtr playerConnection_ConnectedCallbackInternal;  // 242
    ScriptingMethodPtr playerConnection_DisconnectedCallback;  // 243
    ScriptingMethodPtr playerConnection_MessageCallbackInternal;  // 244
    ScriptingClassPtr networkMessageInfo;  // 245
    ScriptingClassPtr networkPlayer;  // 246
    ScriptingClassPtr networkViewID;  // 247
    // The Object class of this assembly, not System.Object, which lives in the .NET core library.
    // A managed object may therefore be of a type that does not derive from this class.
    ScriptingClassPtr object;  // 248
    ScriptingClassPtr plane;  // 249
    ScriptingClassPtr playable;  // 250
    ScriptingClassPtr playableAsset;  // 251
    ScriptingMethodPtr playableAsset_Internal_CreatePlayable;  // 252
    ScriptingMethodPtr playableAsset_Internal_GetPlayableAssetDuration;  // 253
    ScriptingClassPtr playableBehaviour;  // 254
    ScriptingClassPtr playableGraph;  // 255
    ScriptingClassPtr playableHandle;  // 256
    ScriptingClassPtr playableOutput;  // 257
    ScriptingClassPtr playableOutputHandle;  // 258
    ScriptingClassPtr scriptPlayableOutput;  // 259
    ScriptingClassPtr preferBinarySerialization;  // 260
    ScriptingClassPtr customSampler;  // 261
    ScriptingClassPtr profiler;  // 262
    ScriptingClassPtr recorder;  // 263
    ScriptingClassPtr sampler;  // 264
    ScriptingClassPtr propertyName;  // 265
    ScriptingClassPtr quaternion;  // 266
    ScriptingClassPtr rect;  // 267
    ScriptingClassPtr rectInt;  // 268
    ScriptingClassPtr rectOffset;  // 269
    // RectTransform is present through this method alone. InvokeSendReapplyDrivenProperties calls
    // it with the managed object of the rect transform.
    ScriptingMethodPtr rectTransform_SendReapplyDrivenProperties;  // 270
    ScriptingClassPtr commandBuffer;  // 271
    ScriptingClassPtr gpuFence;  // 272
    ScriptingClassPtr graphicsDeviceType;  // 273
    ScriptingClassPtr reflectionProbeBlendInfo;  // 274
    ScriptingClassPtr sphericalHarmonicsL2;  // 275
    ScriptingClassPtr renderTexture;  // 276
    ScriptingClassPtr resolution;  // 277
    ScriptingClassPtr resourceRequest;  // 278
    ScriptingClassPtr rpc;  // 279
    ScriptingClassPtr sceneManager;  // 280
    // The three scene events stand here as changed, loaded, unloaded, while the Invoke functions
    // follow the order loaded, unloaded, changed.
    ScriptingMethodPtr sceneManager_Internal_ActiveSceneChanged;  // 281
    ScriptingMethodPtr sceneManager_Internal_SceneLoaded;  // 282
    ScriptingMethodPtr sceneManager_Internal_SceneUnloaded;  // 283
    ScriptingClassPtr scriptableObject;  // 284
    ScriptingMethodPtr sendMouseEvents_DoSendMouseEvents;  // 285
    ScriptingMethodPtr sendMouseEvents_SetMouseMoved;  // 286
    ScriptingClassPtr formerlySerializedAsAttribute;  // 287
    ScriptingClassPtr serializeField;  // 288
    ScriptingClassPtr serializePrivateVariables;  // 289
    ScriptingClassPtr setupCoroutine;  // 290
    ScriptingMethodPtr setupCoroutine_InvokeMember;  // 291
    ScriptingMethodPtr setupCoroutine_InvokeMoveNext;  // 292
    // This utility class has no class handle, just its four method handles in consecutive slots,
    // numbers 293 to 296.
    ScriptingMethodPtr stackTraceUtility_ExtractStackTrace;  // 293
    ScriptingMethodPtr stackTraceUtility_PostprocessStacktrace;  // 294
    ScriptingMethodPtr stackTraceUtility_ExtractStringFromExceptionInternal;  // 295
    ScriptingMethodPtr stackTraceUtility_SetProjectFolder;  // 296
    ScriptingClassPtr texture;  // 297
    ScriptingClassPtr texture2D;  // 298
    ScriptingClassPtr trackedReference;  // 299
    ScriptingMethodPtr spriteAtlasManager_RequestAtlas;  // 300
    ScriptingMethodPtr unhandledExceptionHandler_RegisterUECatcher;  // 301
    ScriptingClassPtr veltoException;  // 302
    ScriptingMethodPtr veltoSynchronizationContext_ExecuteTasks;  // 303
    ScriptingMethodPtr veltoSynchronizationContext_InitializeSynchronizationContext;  // 304
    ScriptingClassPtr vector2;  // 305
    ScriptingClassPtr vector2Int;  // 306
    ScriptingClassPtr vector3;  // 307
    ScriptingClassPtr vector3Int;  // 308
    ScriptingClassPtr vector4;  // 309
    ScriptingClassPtr waitForEndOfFrame;  // 310
    ScriptingClassPtr waitForFixedUpdate;  // 311
    ScriptingClassPtr waitForSeconds;  // 312
    ScriptingClassPtr yieldInstruction;  // 313
};
// Must equal the number behind the last member. It counts class and method handles alike.
constexpr int kCoreScriptingClassesCount = 313;
// Fails the build when a member is added or removed without changing the count, or when a handle
// type is not pointer-sized. With 8-byte pointers the struct has to be 313 * 8 = 2504 bytes. It
// can't notice members that swapped places or a shifted player-loop block, since the size stays
// the same.
static_assert(sizeof(CoreScriptingClasses) == kCoreScriptingClassesCount * sizeof(void*));

// The table, built on first use (never null).
CoreScriptingClasses* GetCoreScriptingClasses();

// The slots of the player-loop types: the seven phases and their steps, "Phase" and "Phase/Step",
// in namespace "VeltoEngine.Experimental.PlayerLoop".
constexpr int kCorePlayerLoopFirstSlot = 73;  // zero-based index of earlyUpdate
// Seven phases plus 34 + 14 + 5 + 41 + 12 + 9 + 3 = 118 steps. The block is contiguous, covering
// indices 73 to 197, so no unrelated member may be put between earlyUpdate and the last step of
// Update.
constexpr int kCorePlayerLoopTypeCount = 125;
// The player-loop type of that nested name ("Update" or "Update/ScriptRunBehaviourUpdate"), from the
// table (built on first use); null for a name outside the table or a type the assembly lacks.
ScriptingClassPtr FindCorePlayerLoopClass(const char* nestedName);

// Static methods of the table invoked as plain functions. Without an exception slot a raised
// exception is logged; with one, it is left there (null when nothing was raised) and not logged.
// Answers false when the method raised. A method the assembly lacks is not called (null, false).
bool InvokeApplicationWantsToQuit(ScriptingObjectPtr* exception = nullptr);
// A null result does not show that the method ran, because an absent method gives null as well.
ScriptingObjectPtr InvokeApplicationQuit(ScriptingObjectPtr* exception = nullptr);
// The method writes its one-byte answer through answer.
ScriptingObjectPtr InvokeIsLightmapBakeTypeSupportedByRef(int32_t bakeType, void* answer, ScriptingObjectPtr* exception = nullptr);

// The scene events and the rect transform's driven properties (the engine's hooks call these).
ScriptingObjectPtr InvokeSceneLoaded(int32_t sceneHandle, int32_t loadMode, ScriptingObjectPtr* exception = nullptr);
// Takes the scene handle alone; unlike InvokeSceneLoaded there is no load mode to pass.
ScriptingObjectPtr InvokeSceneUnloaded(int32_t sceneHandle, ScriptingObjectPtr* exception = nullptr);
// The previous scene comes first and the new one second. Both are plain int32_t handles, so
// swapped arguments compile and would report the change backwards.
ScriptingObjectPtr InvokeActiveSceneChanged(int32_t previousHandle, int32_t newHandle, ScriptingObjectPtr* exception = nullptr);
// Expects the managed object, not a pointer to the native transform. With no exception slot given,
// a raised exception goes to the log and the caller gets no sign of it.
ScriptingObjectPtr InvokeSendReapplyDrivenProperties(ScriptingObjectPtr rectTransform, ScriptingObjectPtr* exception = nullptr);
// CullingGroup.SendEvents: the group's managed object and count consecutive event records.
ScriptingObjectPtr InvokeCullingGroupSendEvents(ScriptingObjectPtr group, const void* events, int32_t count, ScriptingObjectPtr* exception = nullptr);
// Camera.FireOnPreCull, FireOnPreRender and FireOnPostRender with the camera's managed object.
ScriptingObjectPtr InvokeCameraFireOnPreCull(ScriptingObjectPtr camera, ScriptingObjectPtr* exception = nullptr);
// Has the same signature as its two siblings, so calling the wrong one for a rendering stage is
// not caught at compile time.
ScriptingObjectPtr InvokeCameraFireOnPreRender(ScriptingObjectPtr camera, ScriptingObjectPtr* exception = nullptr);
// A caller that must know whether a handler raised has to pass the exception slot and test it for
// null after the call; the returned object does not tell.
ScriptingObjectPtr InvokeCameraFireOnPostRender(ScriptingObjectPtr camera, ScriptingObjectPtr* exception = nullptr);
