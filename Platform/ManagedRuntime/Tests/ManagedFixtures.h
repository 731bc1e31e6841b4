/*
 * These C++ classes double as the memory layout of managed objects: ManagedFixtureAssembly.cpp
 * registers their members by pointer, and tests cast objects to them to read or set fields
 * directly. Small method bodies sit here and run when a test invokes them by name. FixtureClasses
 * carries the resulting class handles to the tests through Classes(). A member that is renamed or
 * retyped here needs its declaration there kept in step.
 */
#pragma once
// The fixture assembly "Fixtures.dll" (and the part of "VeltoEngine.CoreModule.dll" the runtime
// looks up): C++ managed classes exercising what the runtime offers.

#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace fixtures
{
    using managed::Array;
    using managed::Object;
    using managed::String;

    // Engine value types with their native layouts.
    struct Vector3
    {
        float x, y, z;
        float Dot(Vector3 other) const { return x * other.x + y * other.y + z * other.z; }
        // Writes through this, so an invoke on a bare struct changes the caller's own vector, and
        // one on a box changes the boxed copy.
        void Scale(float factor) { x *= factor; y *= factor; z *= factor; }
    };
    struct Quaternion { float x, y, z, w; };
    struct Matrix4x4 { float m[16]; };  // column-major: m[column * 4 + row]
    struct Rect { float x, y, width, height; };
    struct Bounds { Vector3 center, extents; };
    struct Color32 { uint8_t r, g, b, a; };
    struct Keyframe { float time, value, inTangent, outTangent, inWeight, outWeight; int32_t weightedMode; };

    // Far is 1099511627776, beyond 32 bits; if only the low 32 bits were passed on, it would read
    // as 0.
    enum class BigFlags : int64_t { None = 0, Far = int64_t(1) << 40 };

    // A struct with a fixed-size buffer of eight Int32 ("fixed int data[8]").
    struct DataBuffer { int32_t FixedElementField; int32_t rest[7]; };
    // The buffer follows count directly: 4 bytes, then 32, with no padding because both parts
    // align to 4.
    struct WithBuffer { int32_t count; DataBuffer data; };

    class Animal : public Object
    {
    public:
        String* m_Name;
        int32_t m_Legs;

        // Differs from Dog's "Woof", so the returned text tells which body an invoke reached.
        virtual String* Speak() { return managed::StringNew("..."); }
        // The m_Legs term is always zero, so the sum does not depend on the object's state: 2 and
        // 3 give 5.
        int32_t Add(int32_t a, int32_t b) { return a + b + m_Legs * 0; }
        int32_t AddOne(int32_t a) { return a + 1; }
        static int32_t Twice(int32_t value) { return value * 2; }
        String* Fail(String* message);
        int32_t FailTwoDeep(String* message);
        int32_t CallPoke(int32_t value);
    };

    class Dog : public Animal
    {
    public:
        int32_t m_Tricks;
        String* Speak() override { return managed::StringNew("Woof"); }
        // Declared to the runtime as "Add", where its three parameters tell it apart from Animal's
        // two.
        int32_t Add3(int32_t a, int32_t b, int32_t c) { return a + b + c; }
    };

    class Outer : public Object { public: int32_t m_Value; };
    class Inner : public Object { public: int32_t m_Depth; };

    // A generic class shaped like List`1: items at 16, size at 24, version at 28.
    class Pool : public Object
    {
    public:
        // The object header takes the first 16 bytes. An 8-byte pointer then puts the size at 24,
        // and a 4-byte size puts the version at 28.
        Array* m_Items;
        int32_t m_Size;
        int32_t m_Version;
    };

    // A counter enumerating 1..limit through IEnumerator.
    class Counter : public Object
    {
    public:
        int32_t m_Current;
        int32_t m_Limit;
        // Increments before comparing, also on the call that returns false. From 0 with limit 3 it
        // yields true at 1, 2 and 3, then false with m_Current left at 4, so a new pass needs
        // m_Current set back to 0.
        bool MoveNext() { return ++m_Current <= m_Limit; }
        Object* Current();
    };

    // Holds a spread of primitive, struct, reference, array, pointer, generic and enum fields.
    // m_Hidden and m_Transient are plain ints here; what sets them apart is the flags given at
    // declaration.
    class AllFields : public Object
    {
    public:
        bool m_Bool;
        char16_t m_Char;
        int8_t m_SByte;
        uint8_t m_Byte;
        int16_t m_Int16;
        uint16_t m_UInt16;
        int32_t m_Int32;
        uint32_t m_UInt32;
        int64_t m_Int64;
        uint64_t m_UInt64;
        float m_Single;
        double m_Double;
        String* m_String;
        Vector3 m_Vector;
        Animal* m_Animal;
        Object* m_Object;
        Array* m_Numbers;
        void* m_Pointer;
        Pool* m_Pool;
        BigFlags m_Flags;
        int32_t m_Hidden;
        int32_t m_Transient;
        static inline Object* s_Shared = nullptr;
    };

    // Takes every argument kind the engine passes.
    class Receiver : public Object
    {
    public:
        String* Describe(bool flag, int32_t number, float real, String* text, Object* object, Vector3 vector, Array* array,
                         BigFlags flags, int64_t big, void* pointer);
        // C++ references stand for by-reference parameters: the invoker passes the address of its
        // own variable, and the assignment lands there.
        void Produce(int32_t& number, String*& text) { number = 42; text = managed::StringNew("out"); }
        Vector3 Make(float value) { return Vector3{value, value * 2, value * 3}; }
    };

    class OrderAttribute : public managed::AttributeObject
    {
    public:
        int32_t m_Order;
    };

    class EngineObject : public Object
    {
    public:
        void* m_CachedPtr;
    };

    // Counts objects created and constructed by the fixture's constructors.
    inline int g_AnimalConstructed = 0;

    // Class handles the tests use.
    struct FixtureClasses
    {
        managed::Image* image;
        managed::Class* animal;
        managed::Class* dog;
        managed::Class* outer;
        managed::Class* inner;
        managed::Class* pool;
        managed::Class* counter;
        managed::Class* allFields;
        managed::Class* receiver;
        managed::Class* vector3;
        managed::Class* matrix;
        managed::Class* keyframe;
        managed::Class* color32;
        managed::Class* bounds;
        managed::Class* bigFlags;
        managed::Class* withBuffer;
        managed::Class* dataBuffer;
        managed::Class* serializeField;
        managed::Class* order;
        managed::Class* thrower;
        managed::Class* engineObject;
    };
    // Refers to the live global, not a snapshot, so handles assigned after this call are visible
    // through the same reference.
    const FixtureClasses& Classes();
}
