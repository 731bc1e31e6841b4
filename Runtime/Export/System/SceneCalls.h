#pragma once
// The native sides of VeltoEngine.SceneManagement.Scene and SceneManager that read the scene manager:
// scenes by handle, the active scene, the loaded scenes by index and the build settings' scene count;
// and VeltoEngine.TextAsset's text.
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
