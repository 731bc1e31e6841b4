#pragma once
// The test scripts of script-field serialization, in "FieldScripts.dll" (namespace "Fields"): a
// script with a field of every supported type, arrays and lists of them, nested classes and structs,
// the field filter's cases, a script deriving from another, a deep composition, a 64-bit enum,
// references to engine objects and a serialization-callback receiver.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/SerializationApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Runtime/Misc/IMGUIModuleInterface.h"

namespace field_fixtures
{
    // The assembly of the field scripts.
    inline constexpr const char* kFieldScriptsAssembly = "FieldScripts.dll";

    // A serializable class and a serializable struct nested in scripts.
    class Inner : public managed::Object
    {
    public:
        int32_t number;
        managed::String* label;
    };
    struct Pair
    {
        int32_t a;
        float b;
    };

    class AllFields : public VeltoEngine::MonoBehaviour
    {
    public:
        int32_t i32;
        bool flag;
        float single;
        managed::String* text;
        VeltoEngine::Vector3 position;
        uint8_t byteValue;
        int16_t shortValue;
        int64_t longValue;
        char16_t character;
        VeltoEngine::Matrix4x4 matrix;
        VeltoEngine::Color32 color;
        int8_t sbyteValue;
        uint16_t ushortValue;
        uint32_t uintValue;
        uint64_t ulongValue;
        double doubleValue;
        managed::Array* numbers;       // int[]
        managed::ListObject* list;     // List<int>
        managed::Array* words;         // string[]
        Inner* inner;
        Pair pair;
        managed::Array* inners;        // Inner[]
        managed::Array* pairs;         // Pair[]
        VeltoEngine::Component* target; // a Component reference
        managed::Object* buddy;          // a Fields.Filtered reference
        managed::Array* buddies;         // Fields.Filtered[]
    };

    // The filter's cases: only "visible", "kept" and "shown" are serialized.
    class Filtered : public VeltoEngine::MonoBehaviour
    {
    public:
        int32_t visible;
        int32_t hidden;      // private
        int32_t kept;        // private with [SerializeField]
        int32_t constant;    // readonly
        int32_t skipped;     // [NonSerialized] (flag 0x80)
        int32_t dotted;      // name with a '.'
        int32_t shown;
        static int32_t s_Shared;
    };
    class Derived : public Filtered
    {
    public:
        int32_t own;
    };

    enum class Wide : int64_t
    {
        kOne = 1
    };
    enum class Narrow : int32_t
    {
        kTwo = 2
    };
    class Enums : public VeltoEngine::MonoBehaviour
    {
    public:
        Wide wide;
        Narrow narrow;
    };

    // A class holding an array of itself: nests until the depth limit.
    class Deep : public managed::Object
    {
    public:
        int32_t value;
        managed::Array* children;  // Deep[]
        Deep* self;                // a class containing itself: never serialized
    };
    class DeepScript : public VeltoEngine::MonoBehaviour
    {
    public:
        Deep* root;
    };

    class Receiver : public VeltoEngine::MonoBehaviour
    {
    public:
        int32_t value;
        int32_t beforeCount;
        int32_t afterCount;
        int32_t valueSeenAfter;
        void OnBeforeSerialize() { ++beforeCount; }
        void OnAfterDeserialize()
        {
            ++afterCount;
            valueSeenAfter = value;
        }
    };

    // The engine value types, the classes owning a native value, and arrays of them.
    class EngineValues : public VeltoEngine::MonoBehaviour
    {
    public:
        VeltoEngine::Vector3Int vector3Int;
        VeltoEngine::Vector2 vector2;
        VeltoEngine::Vector2Int vector2Int;
        VeltoEngine::Quaternion rotation;
        VeltoEngine::Color tint;
        VeltoEngine::Bounds bounds;
        VeltoEngine::BoundsInt boundsInt;
        VeltoEngine::Vector4 vector4;
        VeltoEngine::Rect rect;
        VeltoEngine::RectInt rectInt;
        VeltoEngine::LayerMask mask;
        VeltoEngine::PropertyName property;
        VeltoEngine::AnimationCurve* curve;
        VeltoEngine::Gradient* gradient;
        VeltoEngine::RectOffset* offset;
        managed::Array* rects;       // Rect[]
        managed::Array* properties;  // PropertyName[]
        managed::Array* offsets;     // RectOffset[]
        managed::Array* curves;      // AnimationCurve[]
    };

    // Fixed-size buffers of a struct: four ints and three bytes (the buffer types the compiler makes,
    // whose one field names the element type), and a script holding the struct.
    struct IntBuffer
    {
        int32_t FixedElementField;
        int32_t rest[3];
    };
    struct ByteBuffer
    {
        uint8_t FixedElementField;
        uint8_t rest[2];
    };
    struct Buffers
    {
        int32_t count;
        IntBuffer values;
        ByteBuffer flags;
    };
    class BufferScript : public VeltoEngine::MonoBehaviour
    {
    public:
        Buffers buffers;
    };

    // The GUI module's style class as a double: its native style is the serialized members
    // themselves; the fix-up after a read counts its calls.
    class GUIStyle : public managed::Object
    {
    public:
        GUIStyleData* m_Ptr;
        int32_t hookCalls;
    };
    class StyleHolder : public VeltoEngine::MonoBehaviour
    {
    public:
        GUIStyle* style;
        managed::Array* styles;  // GUIStyle[]
    };
    // The GUI module's interface over the double.
    IIMGUI& GetGUIModuleDouble();

    // The engine's calls behind the curve, gradient and rect-offset classes (and the style double),
    // over native values this double owns: what the collector has not finalized by the end of the
    // tests is freed by ReleaseNativeValues.
    void RegisterNativeValueCalls();
    void ReleaseNativeValues();

    struct Classes
    {
        managed::Class *allFields, *inner, *pair, *filtered, *derived, *enums, *deep, *deepScript, *receiver, *intList, *engineValues, *guiStyle,
            *styleHolder, *bufferScript;
    };
    const Classes& GetClasses();
    // Declares "FieldScripts.dll" and the serialization classes of the core module; after start-up.
    void DeclareImages();
}
