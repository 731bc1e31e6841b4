/*
 * Connects script calls to native code for player preferences, animation curves, gradients, rect
 * offsets, list arrays and property-name ids. The curve, gradient and rect-offset classes share
 * one life cycle: Init stores a new native record in the managed object, calls in between fetch
 * that record and work on it, and Cleanup takes it out and destroys it. Init therefore has to come
 * before the other calls on the same object. Preference calls keep no state here; they convert
 * their strings and pass on to the store. RegisterManagedSystemCalls ties each function to the
 * full name that scripts use.
 */
#include "Runtime/Export/System/ManagedSystemCalls.h"

#include <cstring>

#include "Platform/Preferences/PlayerPreferences.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/System/SystemCalls.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/CRC32.h"

bool PlayerPrefsCall_TrySetInt(const ScriptingStringPtr* key, int32_t value)
{
    // The converted key is a temporary that lives until the end of this statement, so its c_str()
    // stays valid for the whole call. Keeping the pointer in a variable and using it in a later
    // statement would leave it dangling.
    return PlayerPrefsSetInt(ScriptingStringRefToCoreString(key).c_str(), value);
}

bool PlayerPrefsCall_TrySetFloat(const ScriptingStringPtr* key, float value)
{
    return PlayerPrefsSetFloat(ScriptingStringRefToCoreString(key).c_str(), value);
}

bool PlayerPrefsCall_TrySetSetString(const ScriptingStringPtr* key, const ScriptingStringPtr* value)
{
    return PlayerPrefsSetString(ScriptingStringRefToCoreString(key).c_str(), ScriptingStringRefToCoreString(value).c_str());
}

int32_t PlayerPrefsCall_GetInt(const ScriptingStringPtr* key, int32_t defaultValue)
{
    return PlayerPrefsGetInt(ScriptingStringRefToCoreString(key).c_str(), defaultValue);
}

float PlayerPrefsCall_GetFloat(const ScriptingStringPtr* key, float defaultValue)
{
    return PlayerPrefsGetFloat(ScriptingStringRefToCoreString(key).c_str(), defaultValue);
}

ScriptingStringPtr PlayerPrefsCall_GetString(const ScriptingStringPtr* key, const ScriptingStringPtr* defaultValue)
{
    // The result is held in a local because the next statement needs both its characters and its
    // size. The default goes through a core string as well, so what comes back is built from
    // converted text and is not the caller's own string object.
    const core::string value = PlayerPrefsGetString(ScriptingStringRefToCoreString(key).c_str(),
                                                    ScriptingStringRefToCoreString(defaultValue).c_str());
    return ScriptingStringNewLen(value.c_str(), value.size());
}

bool PlayerPrefsCall_HasKey(const ScriptingStringPtr* key)
{
    return PlayerPrefsHasKey(ScriptingStringRefToCoreString(key).c_str());
}

void PlayerPrefsCall_DeleteAll()
{
    // The entries are erased before the write. In the opposite order the file would still hold
    // them until some later write.
    PlayerPrefsDeleteAll();
    // A failed write has logged an error naming the file; the script API's DeleteAll returns nothing.
    (void)PlayerPrefsSynchronize();
}

void PlayerPrefsCall_Save()
{
    // As above: the failure is in the log.
    (void)PlayerPrefsSynchronize();
}

namespace
{
    typedef AnimationCurveTpl<float> ScriptCurve;

    // Gives a view into the managed array's own storage, not a copy, so the pointer is good only
    // as long as the array is. The count is written on every path; null and empty arrays both come
    // out as a null pointer with count 0.
    const KeyframeTpl<float>* KeyframeArrayData(ScriptingArrayPtr keys, int32_t* count)
    {
        const size_t length = ScriptingArrayLengthOrZero(keys);
        *count = (int32_t)length;
        // An empty array has no element 0 whose address could be taken, so this test has to come
        // first.
        if (length == 0)
            return nullptr;
        return static_cast<const KeyframeTpl<float>*>(ScriptingArrayElementAddress(keys, 0, sizeof(KeyframeTpl<float>)));
    }

    // Returns a reference to the live record, so the setters below change the object's own
    // offsets. A self without a record raises here, which is why the callers have no check of
    // their own.
    RectOffsetRecord& RectOffsetOf(ScriptingObjectPtr self)
    {
        return ScriptingObjectGetNativeRecordOrThrow<RectOffsetRecord>(self);
    }
}

void AnimationCurveCall_Init(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    int32_t count = 0;
    const KeyframeTpl<float>* data = KeyframeArrayData(keys, &count);
    // From here the managed object holds the only pointer to the new curve, and
    // AnimationCurveCall_Cleanup has to run for it to be freed.
    ScriptingObjectSetNativeRecord(CheckNotNullOrRaise(self), CurveCall_Create(data, count));
}

void AnimationCurveCall_Cleanup(ScriptingObjectPtr self)
{
    // The record travels as an untyped pointer, so this cast has to name the same type that Init
    // stored. The compiler can't notice a mismatch.
    CurveCall_Destroy(static_cast<ScriptCurve*>(ScriptingObjectTakeNativeRecord(self)));
}

void AnimationCurveCall_SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    // The curve is fetched before the array is read, so a self without a curve raises with nothing
    // changed. A null or empty array then reaches CurveCall_SetKeys as a null pointer and count 0.
    ScriptCurve& curve = ScriptingObjectGetNativeRecordOrThrow<ScriptCurve>(self);
    int32_t count = 0;
    const KeyframeTpl<float>* data = KeyframeArrayData(keys, &count);
    CurveCall_SetKeys(&curve, data, count);
}

float AnimationCurveCall_Evaluate(ScriptingObjectPtr self, float time)
{
    return CurveCall_Evaluate(&ScriptingObjectGetNativeRecordOrThrow<ScriptCurve>(self), time);
}

int32_t AnimationCurveCall_AddKey(ScriptingObjectPtr self, const void* key)
{
    // The key is the address of a keyframe and is read as KeyframeTpl<float>, so the script's
    // struct has to keep that exact field layout.
    return CurveCall_AddKey(&ScriptingObjectGetNativeRecordOrThrow<ScriptCurve>(self), static_cast<const KeyframeTpl<float>*>(key));
}

int32_t AnimationCurveCall_GetLength(ScriptingObjectPtr self)
{
    return CurveCall_GetLength(&ScriptingObjectGetNativeRecordOrThrow<ScriptCurve>(self));
}

void AnimationCurveCall_GetKey(ScriptingObjectPtr self, int32_t index, void* key)
{
    // A negative index is refused before self is looked at.
    if (index < 0)
        RaiseIndexOutOfRangeException("GetKey");
    const ScriptCurve& curve = ScriptingObjectGetNativeRecordOrThrow<ScriptCurve>(self);
    // The upper bound is left to the curve: a false answer, as for an index past its last key,
    // becomes the same exception that a negative index raised above.
    if (!CurveCall_GetKey(&curve, index, static_cast<KeyframeTpl<float>*>(key)))
        RaiseIndexOutOfRangeException("GetKey");
}

ScriptingArrayPtr AnimationCurveCall_GetKeys(ScriptingObjectPtr self)
{
    // Fetched first, so a self without a curve raises even when the Keyframe class is missing and
    // the answer would otherwise be null.
    const ScriptCurve& curve = ScriptingObjectGetNativeRecordOrThrow<ScriptCurve>(self);
    const CoreScriptingClasses* classes = GetCoreScriptingClasses();
    ScriptingClassPtr keyframeClass = classes != nullptr ? classes->keyframe : nullptr;
    if (keyframeClass == nullptr)
        return nullptr;  // a core module without Keyframe: the class table has logged it
    const size_t count = (size_t)curve.GetKeyCount();
    // The element size is that of the native keyframe, because the keys are then copied as one
    // block of bytes. Three keys copy 3 * sizeof(KeyframeTpl<float>) bytes. A field added on one
    // side only would break every element after the first.
    ScriptingArrayPtr keys = ScriptingArrayNew(keyframeClass, sizeof(KeyframeTpl<float>), count);
    // With no keys there is no element 0 to copy to, so the copy is skipped and the empty array is
    // returned, not null.
    if (count > 0)
        std::memcpy(ScriptingArrayElementAddress(keys, 0, sizeof(KeyframeTpl<float>)), curve.GetKeys().data(), count * sizeof(KeyframeTpl<float>));
    return keys;
}

void GradientCall_Init(ScriptingObjectPtr self)
{
    // Unlike the curve's Init, this takes no starting keys from the script. The object owns the
    // new gradient until GradientCall_Cleanup.
    ScriptingObjectSetNativeRecord(CheckNotNullOrRaise(self), GradientCall_Create());
}

void GradientCall_Cleanup(ScriptingObjectPtr self)
{
    GradientCall_Destroy(static_cast<Gradient*>(ScriptingObjectTakeNativeRecord(self)));
}

void RectOffsetCall_Init(ScriptingObjectPtr self)
{
    // All four offsets start at 0. The record comes from plain new, so Cleanup has to release it
    // with plain delete.
    ScriptingObjectSetNativeRecord(CheckNotNullOrRaise(self), new RectOffsetRecord{ 0, 0, 0, 0 });
}

void RectOffsetCall_Cleanup(ScriptingObjectPtr self)
{
    // Deleting a null pointer does nothing, so a null record needs no test here.
    delete static_cast<RectOffsetRecord*>(ScriptingObjectTakeNativeRecord(self));
}

int32_t RectOffsetCall_GetLeft(ScriptingObjectPtr self) { return RectOffsetOf(self).left; }
// The setters store the value as given, with no range check, so negative offsets are kept.
void RectOffsetCall_SetLeft(ScriptingObjectPtr self, int32_t value) { RectOffsetOf(self).left = value; }
int32_t RectOffsetCall_GetRight(ScriptingObjectPtr self) { return RectOffsetOf(self).right; }
void RectOffsetCall_SetRight(ScriptingObjectPtr self, int32_t value) { RectOffsetOf(self).right = value; }
int32_t RectOffsetCall_GetTop(ScriptingObjectPtr self) { return RectOffsetOf(self).top; }
void RectOffsetCall_SetTop(ScriptingObjectPtr self, int32_t value) { RectOffsetOf(self).top = value; }
int32_t RectOffsetCall_GetBottom(ScriptingObjectPtr self) { return RectOffsetOf(self).bottom; }
void RectOffsetCall_SetBottom(ScriptingObjectPtr self, int32_t value) { RectOffsetOf(self).bottom = value; }

int32_t RectOffsetCall_GetHorizontal(ScriptingObjectPtr self)
{
    const RectOffsetRecord& r = RectOffsetOf(self);
    // Summed on each call and not stored, so it follows every set of left or right: left 3 and
    // right 5 give 8.
    return r.left + r.right;
}

int32_t RectOffsetCall_GetVertical(ScriptingObjectPtr self)
{
    const RectOffsetRecord& r = RectOffsetOf(self);
    return r.top + r.bottom;
}

void RectOffsetCall_InternalAdd(ScriptingObjectPtr self, const void* rect, void* result)
{
    // Both rectangles arrive as untyped addresses and are viewed as RectRecord. RectOffsetOf
    // raises for a missing record before the call starts, so result is then left unwritten.
    RectOffsetCall_Add(&RectOffsetOf(self), static_cast<const RectRecord*>(rect), static_cast<RectRecord*>(result));
}

void RectOffsetCall_InternalRemove(ScriptingObjectPtr self, const void* rect, void* result)
{
    RectOffsetCall_Remove(&RectOffsetOf(self), static_cast<const RectRecord*>(rect), static_cast<RectRecord*>(result));
}

namespace
{
    // The fields of System.Collections.Generic.List<T> after the object header.
    struct ManagedListFields
    {
        // Skips the object header so that the fields below line up with the managed ones. With
        // 8-byte pointers, items is at offset 16, size at 24 and version at 28; reordering or
        // resizing any of them would make the cast below read the wrong bytes.
        char header[16];
        ScriptingArrayPtr items;
        int32_t size;
        int32_t version;
    };
}

ScriptingArrayPtr NoAllocHelpersCall_ExtractArrayFromList(ScriptingObjectPtr list)
{
    if (list == nullptr)
        return nullptr;
    // This has to precede the cast, which checks nothing: for another class, whatever lies at the
    // same offset would be taken for an array pointer.
    if (!IsScriptingListClass(ScriptingObjectGetClass(list)))
        RaiseArgumentException("ExtractArrayFromList takes a List<T>.");
    // No copy is made, so writes to the array show up in the list. A list of 3 items with capacity
    // 4 gives an array of length 4, whose last slot is not an item. Once the list grows past its
    // capacity it moves to a new array, and this one goes stale.
    return reinterpret_cast<ManagedListFields*>(list)->items;
}

void PropertyNameCall_FromString(ScriptingStringPtr name, int32_t* result)
{
    // The null test on result comes first because every later path writes through it, including
    // the one for a null name.
    if (result == nullptr)
        return;
    if (name == nullptr)
    {
        *result = 0;
        return;
    }
    // The text's code units are UTF-16, the same 16-bit values the hash reads.
    static_assert(sizeof(char16_t) == sizeof(uint16_t));
    // The length counts 16-bit code units, not bytes or characters, so a character stored as a
    // surrogate pair counts as 2. The unsigned hash is then stored as int32_t, so ids with the top
    // bit set come out negative: 0x80000000 becomes -2147483648.
    const char16_t* chars = ScriptingStringGetChars(name);
    *result = (int32_t)ComputeCRC32OfManagedString(reinterpret_cast<const uint16_t*>(chars), ScriptingStringGetLength(name));
}

void RegisterManagedSystemCalls()
{
    // Names are matched as text, so renaming a script class or method means changing its string
    // here too. The id comes back through a pointer parameter, not as a return value.
    RegisterInternalCallFunction("VeltoEngine.PropertyNameUtils::PropertyNameFromString_Injected", &PropertyNameCall_FromString);

    RegisterInternalCallFunction("VeltoEngine.NoAllocHelpers::ExtractArrayFromList", &NoAllocHelpersCall_ExtractArrayFromList);

    RegisterInternalCallFunction("VeltoEngine.PlayerPrefs::TrySetInt", &PlayerPrefsCall_TrySetInt);
    RegisterInternalCallFunction("VeltoEngine.PlayerPrefs::TrySetFloat", &PlayerPrefsCall_TrySetFloat);
    RegisterInternalCallFunction("VeltoEngine.PlayerPrefs::TrySetSetString", &PlayerPrefsCall_TrySetSetString);
    RegisterInternalCallFunction("VeltoEngine.PlayerPrefs::GetInt", &PlayerPrefsCall_GetInt);
    RegisterInternalCallFunction("VeltoEngine.PlayerPrefs::GetFloat", &PlayerPrefsCall_GetFloat);
    RegisterInternalCallFunction("VeltoEngine.PlayerPrefs::GetString", &PlayerPrefsCall_GetString);
    RegisterInternalCallFunction("VeltoEngine.PlayerPrefs::HasKey", &PlayerPrefsCall_HasKey);
    RegisterInternalCallFunction("VeltoEngine.PlayerPrefs::DeleteAll", &PlayerPrefsCall_DeleteAll);
    RegisterInternalCallFunction("VeltoEngine.PlayerPrefs::Save", &PlayerPrefsCall_Save);

    RegisterInternalCallFunction("VeltoEngine.AnimationCurve::Init", &AnimationCurveCall_Init);
    RegisterInternalCallFunction("VeltoEngine.AnimationCurve::Cleanup", &AnimationCurveCall_Cleanup);
    RegisterInternalCallFunction("VeltoEngine.AnimationCurve::SetKeys", &AnimationCurveCall_SetKeys);
    RegisterInternalCallFunction("VeltoEngine.AnimationCurve::Evaluate", &AnimationCurveCall_Evaluate);
    // The INTERNAL_CALL entries take their structs by address, which is why the functions behind
    // them have void pointer parameters.
    RegisterInternalCallFunction("VeltoEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal", &AnimationCurveCall_AddKey);
    RegisterInternalCallFunction("VeltoEngine.AnimationCurve::get_length", &AnimationCurveCall_GetLength);
    RegisterInternalCallFunction("VeltoEngine.AnimationCurve::INTERNAL_CALL_GetKey_Internal", &AnimationCurveCall_GetKey);
    RegisterInternalCallFunction("VeltoEngine.AnimationCurve::GetKeys", &AnimationCurveCall_GetKeys);

    RegisterInternalCallFunction("VeltoEngine.Gradient::Init", &GradientCall_Init);
    RegisterInternalCallFunction("VeltoEngine.Gradient::Cleanup", &GradientCall_Cleanup);

    RegisterInternalCallFunction("VeltoEngine.RectOffset::Init", &RectOffsetCall_Init);
    RegisterInternalCallFunction("VeltoEngine.RectOffset::Cleanup", &RectOffsetCall_Cleanup);
    RegisterInternalCallFunction("VeltoEngine.RectOffset::get_left", &RectOffsetCall_GetLeft);
    RegisterInternalCallFunction("VeltoEngine.RectOffset::set_left", &RectOffsetCall_SetLeft);
    RegisterInternalCallFunction("VeltoEngine.RectOffset::get_right", &RectOffsetCall_GetRight);
    RegisterInternalCallFunction("VeltoEngine.RectOffset::set_right", &RectOffsetCall_SetRight);
    RegisterInternalCallFunction("VeltoEngine.RectOffset::get_top", &RectOffsetCall_GetTop);
    RegisterInternalCallFunction("VeltoEngine.RectOffset::set_top", &RectOffsetCall_SetTop);
    RegisterInternalCallFunction("VeltoEngine.RectOffset::get_bottom", &RectOffsetCall_GetBottom);
    RegisterInternalCallFunction("VeltoEngine.RectOffset::set_bottom", &RectOffsetCall_SetBottom);
    RegisterInternalCallFunction("VeltoEngine.RectOffset::get_horizontal", &RectOffsetCall_GetHorizontal);
    RegisterInternalCallFunction("VeltoEngine.RectOffset::get_vertical", &RectOffsetCall_GetVertical);
    RegisterInternalCallFunction("VeltoEngine.RectOffset::INTERNAL_CALL_Add", &RectOffsetCall_InternalAdd);
    RegisterInternalCallFunction("VeltoEngine.RectOffset::INTERNAL_CALL_Remove", &RectOffsetCall_InternalRemove);
}
