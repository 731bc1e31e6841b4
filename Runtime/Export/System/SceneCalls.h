#pragma once
// The native sides of VeltoEngine.SceneManagement.Scene and SceneManager that read the scene manager:
// scenes by handle, the active scene, the loaded scenes by index and the build settings' scene count;
// scene loads and their asynchronous operations; VeltoEngine.Resources; and VeltoEngine.TextAsset's
// text.
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

void RegisterSceneCalls();

// Null when no loaded scene has the handle.
ScriptingStringPtr SceneCall_GetNameInternal(int32_t handle);
// -1 when no loaded scene has the handle.
int32_t SceneCall_GetBuildIndexInternal(int32_t handle);
int32_t SceneManagerCall_GetSceneCountInBuildSettings();
// The active scene's handle, 0 when no scene is loaded.
void SceneManagerCall_GetActiveScene(int32_t* handle);
// Raises IndexOutOfRangeException "Scene index \"%d\" is out of range." outside the loaded scenes.
void SceneManagerCall_GetSceneAt(int32_t index, int32_t* handle);

// The text up to its first zero byte; a null or destroyed self raises NullReferenceException.
ScriptingStringPtr TextAssetCall_GetText(ScriptingObjectPtr self);

// Starts a scene load by name or build index; null (the scene manager has logged why) when the build
// settings have no such scene. The managed AsyncOperation returned owns the load's reference.
ScriptingObjectPtr SceneManagerCall_LoadSceneAsyncNameIndexInternal(const ScriptingStringPtr* sceneName, int32_t buildIndex, bool additive,
                                                                   bool mustCompleteNextFrame);
// Resources.Load: the resource container's entries of the path (backslashes taken as slashes, ASCII
// letters lower-cased), in container order, each loaded with its dependencies first; the first whose
// managed object is of the type, or is a game object with a component of the type (that component).
// Null when none is; a null type raises NullReferenceException "(null)".
ScriptingObjectPtr ResourcesCall_Load(const ScriptingStringPtr* path, ScriptingObjectPtr systemType);
// Resources.GetBuiltinResource: the engine's own asset of that name when its managed class is the
// type or derives from it, else null. A null type raises NullReferenceException "(null)", an empty
// path ArgumentException "Invalid path".
ScriptingObjectPtr ResourcesCall_GetBuiltinResource(ScriptingObjectPtr systemType, const ScriptingStringPtr* path);
// Resources.UnloadUnusedAssets: queues the unused-asset collection with the managed-heap walk behind
// the preload manager's other operations; the managed AsyncOperation returned owns a reference to it
// and is done once the collection has run on the main thread.
ScriptingObjectPtr ResourcesCall_UnloadUnusedAssets();

// The managed AsyncOperation's finaliser: releases the operation's handle on it and the reference it
// owns. Nothing for a null self or one without operation.
void AsyncOperationCall_InternalDestroy(ScriptingObjectPtr self);
