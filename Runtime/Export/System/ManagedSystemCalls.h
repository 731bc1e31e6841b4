#pragma once
// The internal calls of the system classes that take managed arguments: player preferences (keys and
// values as managed strings) and the curve, gradient and rect-offset classes that own a native record
// through their first field.
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

template<class T> struct KeyframeTpl;
struct RectRecord;

// Registers the calls below under their full names.
void RegisterManagedSystemCalls();

// VeltoEngine.PlayerPrefs. The setters answer the store's result (false while no store is open); the
// managed setter raises PlayerPrefsException on false.
bool PlayerPrefsCall_TrySetInt(const ScriptingStringPtr* key, int32_t value);
bool PlayerPrefsCall_TrySetFloat(const ScriptingStringPtr* key, float value);
bool PlayerPrefsCall_TrySetSetString(const ScriptingStringPtr* key, const ScriptingStringPtr* value);
int32_t PlayerPrefsCall_GetInt(const ScriptingStringPtr* key, int32_t defaultValue);
float PlayerPrefsCall_GetFloat(const ScriptingStringPtr* key, float defaultValue);
ScriptingStringPtr PlayerPrefsCall_GetString(const ScriptingStringPtr* key, const ScriptingStringPtr* defaultValue);
// Callbacks (0), erase this application's entries, callbacks (1), write the file.
bool PlayerPrefsCall_HasKey(const ScriptingStringPtr* key);
void PlayerPrefsCall_DeleteAll();
void PlayerPrefsCall_Save();

// VeltoEngine.AnimationCurve; "GetRef" for a self without native curve.
void AnimationCurveCall_Init(ScriptingObjectPtr self, ScriptingArrayPtr keys);
void AnimationCurveCall_Cleanup(ScriptingObjectPtr self);
void AnimationCurveCall_SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys);
float AnimationCurveCall_Evaluate(ScriptingObjectPtr self, float time);
int32_t AnimationCurveCall_AddKey(ScriptingObjectPtr self, const void* key);
int32_t AnimationCurveCall_GetLength(ScriptingObjectPtr self);
void AnimationCurveCall_GetKey(ScriptingObjectPtr self, int32_t index, void* key);
// A new VeltoEngine.Keyframe array with a copy of the keys (empty for a curve without keys).
ScriptingArrayPtr AnimationCurveCall_GetKeys(ScriptingObjectPtr self);

// VeltoEngine.Gradient.
void GradientCall_Init(ScriptingObjectPtr self);
void GradientCall_Cleanup(ScriptingObjectPtr self);

// VeltoEngine.RectOffset.
void RectOffsetCall_Init(ScriptingObjectPtr self);
void RectOffsetCall_Cleanup(ScriptingObjectPtr self);
int32_t RectOffsetCall_GetLeft(ScriptingObjectPtr self);
void RectOffsetCall_SetLeft(ScriptingObjectPtr self, int32_t value);
int32_t RectOffsetCall_GetRight(ScriptingObjectPtr self);
void RectOffsetCall_SetRight(ScriptingObjectPtr self, int32_t value);
int32_t RectOffsetCall_GetTop(ScriptingObjectPtr self);
void RectOffsetCall_SetTop(ScriptingObjectPtr self, int32_t value);
int32_t RectOffsetCall_GetBottom(ScriptingObjectPtr self);
void RectOffsetCall_SetBottom(ScriptingObjectPtr self, int32_t value);
int32_t RectOffsetCall_GetHorizontal(ScriptingObjectPtr self);
int32_t RectOffsetCall_GetVertical(ScriptingObjectPtr self);
void RectOffsetCall_InternalAdd(ScriptingObjectPtr self, const void* rect, void* result);
void RectOffsetCall_InternalRemove(ScriptingObjectPtr self, const void* rect, void* result);

// NoAllocHelpers.ExtractArrayFromList: the list's own backing array (its length is the capacity);
// null for null; anything but a List<T> raises System.ArgumentException.
ScriptingArrayPtr NoAllocHelpersCall_ExtractArrayFromList(ScriptingObjectPtr list);

// VeltoEngine.PropertyNameUtils: the id of a property name, the CRC-32 of its UTF-8 text (0 for a
// null name).
void PropertyNameCall_FromString(ScriptingStringPtr name, int32_t* result);
