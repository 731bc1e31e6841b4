#pragma once
// What the JSON writer and reader share: the option and meta-flag bits they interpret, the value
// types they transfer and the opaque node handle of their documents.
#include <cstdint>

#include "Modules/JSONSerialize/JSONValueTypes.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/IMGUIModuleInterface.h"
#include "Runtime/Transform/Rectf.h"
#include "Runtime/Utilities/CoreString.h"

// Option bits of a JSON transfer (fixed at construction).
enum JSONTransferOptions : uint32_t
{
    // References are stored as the file and path ids of their persistent location instead of as
    // instance ids.
    kJSONReferencesAsFileAndPathIDs = 0x1,
    // Values whose meta flags hold kJSONMetaSkippable are left out.
    kJSONSkipMarkedValues = 0x2,
    // Script serialization callbacks are not run (read by the script-field commands).
    kJSONSkipSerializationCallbacks = 0x80,
    // The options the JSON utility works with.
    kJSONUtilityOptions = 0x4000,
};

// Meta-flag bits that change how a value is written or read. A value's flags are ORed with those of
// the value it lies in.
enum JSONMetaFlags : uint32_t
{
    kJSONMetaNone = 0,
    // An 8-bit value is a boolean: true and false.
    kJSONMetaBoolean = 0x100,
    // Skipped under kJSONSkipMarkedValues.
    kJSONMetaSkippable = 0x80000,
    // A 64-bit integer is sixteen hexadecimal digits, bytes in memory order.
    kJSONMetaHex64 = 0x1000000,
    // A 16-bit value is a character (no effect on the text).
    kJSONMetaCharacter = 0x2000000,
};

// The member names of a style's states, in the order of GUIStyleData::states.
inline constexpr const char* kJSONStyleStateNames[8] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                        "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};

// A node of a JSON document (only ever handled by pointer).
struct JSONNode;

// Every element type of the sequences the transfers know: X(type).
#define VELTO_JSON_ELEMENT_TYPES(X) \
    X(uint8_t) X(int8_t) X(uint16_t) X(int16_t) X(int32_t) X(uint32_t) X(int64_t) X(uint64_t) \
    X(float) X(double) X(core::string) \
    X(Vector2f) X(Vector3f) X(Vector4f) X(Quaternionf) X(int2_storage) X(int3_storage) \
    X(ColorRGBAf) X(ColorRGBA32) X(Rectf) X(RectIntStorage) X(AABB) X(BoundsInt) X(Matrix4x4f) \
    X(BitField) X(PropertyNameStorage) X(RectOffset) X(Keyframe) X(AnimationCurve) X(Gradient) \
    X(GUIStyleData) X(JSONObjectReference)

// Every composite value type: X(type).
#define VELTO_JSON_COMPOSITE_TYPES(X) \
    X(Vector2f) X(Vector3f) X(Vector4f) X(Quaternionf) X(int2_storage) X(int3_storage) \
    X(ColorRGBAf) X(ColorRGBA32) X(Rectf) X(RectIntStorage) X(AABB) X(BoundsInt) X(Matrix4x4f) \
    X(BitField) X(PropertyNameStorage) X(RectOffset) X(Keyframe) X(AnimationCurve) X(Gradient) \
    X(GUIStyleData) X(JSONObjectReference)
