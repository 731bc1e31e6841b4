/*
 * Holds the vector functions that need the managed runtime or the engine, and binds the members of
 * Vector2, Vector3 and Vector4 to their managed names. Text takes two routes: the default form
 * boxes the floats and lets the pattern round them, while the form with a caller's format turns
 * each float into a string first and then only joins them. Both end in VeltoString_Format with an
 * object array. The constant vectors live in one storage object per type, built on first use,
 * whether that comes from C++ code or from the type's managed static constructor.
 */
#include "ManagedApi/CoreModule/VectorTypes.h"

#include <cstring>
#include <limits>

#include "ManagedApi/CoreModule/RuntimeSupport.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/ValueTypeSupport.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        constexpr float kVectorInfinity = std::numeric_limits<float>::infinity();

        // The static initialisers: each runs once, on the type's first use.
        Vector2Statics InitializeVector2Statics()
        {
            // The values are positional, so their order must follow the fields of Vector2Statics;
            // swapping two would still compile and quietly change a constant.
            return Vector2Statics{{0, 0}, {1, 1}, {0, 1}, {0, -1}, {-1, 0}, {1, 0}, {kVectorInfinity, kVectorInfinity}, {-kVectorInfinity, -kVectorInfinity}};
        }
        Vector3Statics InitializeVector3Statics()
        {
            // After zero and one come the six unit directions in opposite pairs along y, x and z,
            // then the two infinities.
            return Vector3Statics{{0, 0, 0},  {1, 1, 1},  {0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1},
                                  {kVectorInfinity, kVectorInfinity, kVectorInfinity}, {-kVectorInfinity, -kVectorInfinity, -kVectorInfinity}};
        }
        Vector4Statics InitializeVector4Statics()
        {
            return Vector4Statics{{0, 0, 0, 0}, {1, 1, 1, 1}, {kVectorInfinity, kVectorInfinity, kVectorInfinity, kVectorInfinity}, {-kVectorInfinity, -kVectorInfinity, -kVectorInfinity, -kVectorInfinity}};
        }

    }

    // The index getters have no return statement after calling this, so it must never come back to
    // them.
    void RaiseIndexOutOfRange(const char* message) { managed::RaiseByName("System", "IndexOutOfRangeException", message); }

    managed::String* FormatObjects(const char* format, managed::Object* const* values, int count)
    {
        // An object array, since the entries may be strings or boxes. count has to match values
        // exactly, because nothing marks the end of that list.
        managed::Array* args = managed::ArrayNew(managed::GetCoreClass("System", "Object"), size_t(count));
        for (int i = 0; i < count; ++i)
            managed::ArraySetRef(args, size_t(i), values[i]);
        return VeltoString_Format(managed::StringNew(format), args);
    }

    managed::String* FloatText(float value, managed::String* format)
    {
        // Kept between calls so that Single's methods are not searched again once the overload is
        // found.
        static managed::Method* toString = nullptr;
        if (toString == nullptr)
        {
            managed::Class* single = managed::GetCoreClass("System", "Single");
            for (int i = 0; i < managed::ClassGetMethodCount(single) && toString == nullptr; ++i)
            {
                managed::Method* method = managed::ClassGetMethod(single, i);
                // The name alone is not enough, as Single has several ToString overloads. The
                // parameter type matters too: the overload that takes a format provider also has
                // one parameter.
                if (std::strcmp(managed::MethodGetName(method), "ToString") == 0 && managed::MethodGetParamCount(method) == 1 &&
                    managed::TypeGetTag(managed::MethodGetParamType(method, 0)) == managed::kTypeString)
                    toString = method;
            }
        }
        void* args[] = {format};
        // The receiver is passed as the address of the bare float, with no box, while the string
        // argument goes in as the reference itself.
        return static_cast<managed::String*>(managed::RuntimeInvoke(toString, &value, args, nullptr));
    }

    const Vector2Statics& Vector2StaticStorage()
    {
        // C++ runs the initialiser of a local static once, even if several threads arrive
        // together. Every caller gets a reference to the same object, so it may be held on to.
        static const Vector2Statics statics = InitializeVector2Statics();
        return statics;
    }
    const Vector3Statics& Vector3StaticStorage()
    {
        static const Vector3Statics statics = InitializeVector3Statics();
        return statics;
    }
    const Vector4Statics& Vector4StaticStorage()
    {
        static const Vector4Statics statics = InitializeVector4Statics();
        return statics;
    }

    managed::String* FormatFloats(const char* format, const float* values, int count)
    {
        managed::Array* args = managed::ArrayNew(managed::GetCoreClass("System", "Object"), size_t(count));
        managed::Class* single = managed::GetCoreClass("System", "Single");
        // The array holds references, so each float needs a box. Boxing it as Single rather than
        // turning it into text keeps it a number, which is what lets a specifier such as F1 in the
        // pattern still work.
        for (int i = 0; i < count; ++i)
            managed::ArraySetRef(args, size_t(i), managed::ValueBox(single, &values[i]));
        return VeltoString_Format(managed::StringNew(format), args);
    }

    // ---- Vector2 ----
    float Vector2_get_Item(Vector2* self, int32_t index)
    {
        // Index 0 is x and 1 is y; anything else, negative numbers included, raises.
        switch (index)
        {
            case 0: return self->x;
            case 1: return self->y;
            default: RaiseIndexOutOfRange("Invalid Vector2 index!");
        }
    }
    void Vector2_set_Item(Vector2* self, int32_t index, float value)
    {
        switch (index)
        {
            case 0: self->x = value; break;
            case 1: self->y = value; break;
            // Raised without any write, so a bad index leaves the vector as it was.
            default: RaiseIndexOutOfRange("Invalid Vector2 index!");
        }
    }
    bool Vector2_Equals(Vector2* self, managed::Object* other)
    {
        // Null, or a box of another class such as Vector3, comes back as null here and makes the
        // vectors unequal instead of raising.
        const Vector2* v = UnboxExact<Vector2>(other);
        // The null test must stay first, since && stops there and v is not read. Components go
        // through SingleEquals, not the vector's == operator, so the two need not agree in every
        // case.
        return v != nullptr && SingleEquals(self->x, v->x) && SingleEquals(self->y, v->y);
    }
    managed::String* Vector2_ToString(Vector2* self)
    {
        const float values[] = {self->x, self->y};
        // One decimal per component: {1, 2.34} reads (1.0, 2.3), so close but different vectors
        // can print alike. The count, the array and the placeholders have to change together.
        return FormatFloats("({0:F1}, {1:F1})", values, 2);
    }
    managed::String* Vector2_ToStringFormat(Vector2* self, managed::String* format)
    {
        // Each component is already text at this point, which is why the outer pattern has bare
        // placeholders. With the format F3, {1, 2.5} reads (1.000, 2.500).
        managed::Object* const texts[] = {FloatText(self->x, format), FloatText(self->y, format)};
        return FormatObjects("({0}, {1})", texts, 2);
    }

    // ---- Vector3 ----
    float Vector3_get_Item(Vector3* self, int32_t index)
    {
        switch (index)
        {
            // The order x, y, z is the indexer's contract and has to match the setter below.
            case 0: return self->x;
            case 1: return self->y;
            case 2: return self->z;
            default: RaiseIndexOutOfRange("Invalid Vector3 index!");
        }
    }
    void Vector3_set_Item(Vector3* self, int32_t index, float value)
    {
        switch (index)
        {
            case 0: self->x = value; break;
            case 1: self->y = value; break;
            case 2: self->z = value; break;
            default: RaiseIndexOutOfRange("Invalid Vector3 index!");
        }
    }
    Vector3 Vector3_Slerp(Vector3 a, Vector3 b, float t)
    {
        // Static so that one slot serves all calls. The text spells out the engine function with
        // its parameter types, and the call type used below has to keep the same shape: two
        // vectors by address, a float, then the result by address.
        static managed::InternalCallSlot slot{"VeltoEngine.Vector3::Slerp_Injected(VeltoEngine.Vector3&,VeltoEngine.Vector3&,System.Single,VeltoEngine.Vector3&)"};
        Vector3 result{};
        // The result arrives through the last pointer. a and b are this function's own copies, so
        // the caller's vectors are not exposed to the engine.
        managed::CallInternal<void(const void*, const void*, float, void*)>(slot, &a, &b, t, &result);
        return result;
    }
    Vector3 Vector3_SmoothDampFrame(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime)
    {
        // Fills in an infinite speed limit and the time of the current frame, so it suits one call
        // per frame; a second call in the same frame would advance the motion again. velocity is
        // passed on by reference and the caller has to keep it from frame to frame.
        return Vector3_SmoothDamp(current, target, velocity, smoothTime, kVectorInfinity, Time_get_deltaTime());
    }
    bool Vector3_Equals(Vector3* self, managed::Object* other)
    {
        // The class must match exactly, so a boxed Vector4 with the same x, y and z is not equal.
        const Vector3* v = UnboxExact<Vector3>(other);
        return v != nullptr && SingleEquals(self->x, v->x) && SingleEquals(self->y, v->y) && SingleEquals(self->z, v->z);
    }
    managed::String* Vector3_ToString(Vector3* self)
    {
        const float values[] = {self->x, self->y, self->z};
        return FormatFloats("({0:F1}, {1:F1}, {2:F1})", values, 3);
    }

    // ---- Vector4 ----
    float Vector4_get_Item(Vector4* self, int32_t index)
    {
        switch (index)
        {
            case 0: return self->x;
            case 1: return self->y;
            case 2: return self->z;
            case 3: return self->w;
            default: RaiseIndexOutOfRange("Invalid Vector4 index!");
        }
    }
    void Vector4_set_Item(Vector4* self, int32_t index, float value)
    {
        // Writes go through self, so the caller must pass the vector's own storage; setting an
        // item on a copy changes just the copy.
        switch (index)
        {
            case 0: self->x = value; break;
            case 1: self->y = value; break;
            case 2: self->z = value; break;
            case 3: self->w = value; break;
            default: RaiseIndexOutOfRange("Invalid Vector4 index!");
        }
    }
    bool Vector4_Equals(Vector4* self, managed::Object* other)
    {
        const Vector4* v = UnboxExact<Vector4>(other);
        // All four components count, so {1, 2, 3, 0} and {1, 2, 3, 1} differ.
        return v != nullptr && SingleEquals(self->x, v->x) && SingleEquals(self->y, v->y) && SingleEquals(self->z, v->z) && SingleEquals(self->w, v->w);
    }
    managed::String* Vector4_ToString(Vector4* self)
    {
        const float values[] = {self->x, self->y, self->z, self->w};
        return FormatFloats("({0:F1}, {1:F1}, {2:F1}, {3:F1})", values, 4);
    }

    namespace
    {
        // A constructor fills storage that already exists, so these assign through self instead of
        // returning a vector. Assigning the whole value leaves no component unset.
        void Vector2Construct(Vector2* self, float x, float y) { *self = Vector2{x, y}; }
        void Vector3Construct(Vector3* self, float x, float y, float z) { *self = Vector3{x, y, z}; }
        // The short form must set z to 0 itself.
        void Vector3ConstructXY(Vector3* self, float x, float y) { *self = Vector3{x, y, 0.0f}; }
        void Vector4Construct(Vector4* self, float x, float y, float z, float w) { *self = Vector4{x, y, z, w}; }
        // w becomes 0, not 1, so the translation part of a 4x4 matrix has no effect on a vector
        // built this way.
        void Vector4ConstructXYZ(Vector4* self, float x, float y, float z) { *self = Vector4{x, y, z, 0.0f}; }
        // The result is dropped because the call itself builds the constants. If C++ code asked
        // for them earlier, this finds them ready, so it doesn't matter which side comes first.
        void Vector2StaticInitializer() { (void)Vector2StaticStorage(); }
        void Vector3StaticInitializer() { (void)Vector3StaticStorage(); }
        void Vector4StaticInitializer() { (void)Vector4StaticStorage(); }
    }
}

// The strings are the names managed code sees and may differ from the C++ ones. Overloads share a
// string and are told apart by the signature of the bound function, so changing a C++ parameter
// list also changes the managed member.
void DeclareVectorMembers(managed::Image*)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* single = GetCoreClass("System", "Single");
    // A .cctor is started by the runtime, not by user code, so it can be private; it is static
    // because it has no receiver.
    const uint32_t kStaticInit = kMethodPrivate | kMethodStatic;

    ClassBuilder<Vector2> vector2(ClassOf<Vector2>());
    vector2.FieldOf("x", &Vector2::x, TypeRef{single});
    vector2.FieldOf("y", &Vector2::y, TypeRef{single});
    vector2.Method<&Vector2StaticInitializer>(".cctor", kStaticInit);
    // InstanceMethod is for functions whose first parameter is the receiver pointer, while Method
    // binds those that take all their operands as arguments. Choosing the wrong one would misplace
    // the arguments.
    vector2.InstanceMethod<&Vector2Construct>(".ctor");
    vector2.InstanceMethod<&Vector2_get_Item>("get_Item");
    vector2.InstanceMethod<&Vector2_set_Item>("set_Item");
    vector2.Method<&Vector2_get_zero>("get_zero");
    vector2.Method<&Vector2_get_one>("get_one");
    vector2.Method<&Vector2_get_up>("get_up");
    vector2.Method<&Vector2_get_right>("get_right");
    vector2.InstanceMethod<&Vector2_get_magnitude>("get_magnitude");
    vector2.InstanceMethod<&Vector2_get_sqrMagnitude>("get_sqrMagnitude");
    vector2.InstanceMethod<&Vector2_Normalize>("Normalize");
    vector2.InstanceMethod<&Vector2_get_normalized>("get_normalized");
    vector2.Method<&Vector2_Dot>("Dot");
    vector2.Method<&Vector2_Angle>("Angle");
    vector2.Method<&Vector2_Scale>("Scale");
    vector2.Method<&Vector2_op_Addition>("op_Addition");
    vector2.Method<&Vector2_op_Subtraction>("op_Subtraction");
    vector2.Method<&Vector2_op_Multiply>("op_Multiply");
    vector2.Method<&Vector2_op_Division>("op_Division");
    vector2.Method<&Vector2_op_Equality>("op_Equality");
    vector2.Method<&Vector2_op_Inequality>("op_Inequality");
    // op_Implicit is the name C# gives implicit conversions. Both directions between Vector2 and
    // Vector3 are declared on Vector2, so Vector3 has none of its own below.
    vector2.Method<&Vector2_FromVector3>("op_Implicit");
    vector2.Method<&Vector2_ToVector3>("op_Implicit");
    // These override System.Object's methods, so they must be virtual for a call on a boxed vector
    // to reach them. The flags are given as a full set, which is why public is repeated.
    vector2.InstanceMethod<&Vector2_Equals>("Equals", kMethodPublic | kMethodVirtual);
    vector2.InstanceMethod<&Vector2_GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual);
    vector2.InstanceMethod<&Vector2_ToString>("ToString", kMethodPublic | kMethodVirtual);
    // Not virtual: the overload with a format is new and overrides nothing in System.Object.
    vector2.InstanceMethod<&Vector2_ToStringFormat>("ToString");

    ClassBuilder<Vector3> vector3(ClassOf<Vector3>());
    vector3.Method<&Vector3StaticInitializer>(".cctor", kStaticInit);
    vector3.InstanceMethod<&Vector3Construct>(".ctor");
    vector3.InstanceMethod<&Vector3ConstructXY>(".ctor");
    vector3.InstanceMethod<&Vector3_get_Item>("get_Item");
    vector3.InstanceMethod<&Vector3_set_Item>("set_Item");
    vector3.Method<&Vector3_get_zero>("get_zero");
    vector3.Method<&Vector3_get_one>("get_one");
    vector3.Method<&Vector3_get_up>("get_up");
    vector3.Method<&Vector3_get_down>("get_down");
    vector3.Method<&Vector3_get_left>("get_left");
    vector3.Method<&Vector3_get_right>("get_right");
    vector3.Method<&Vector3_get_forward>("get_forward");
    vector3.Method<&Vector3_get_back>("get_back");
    vector3.InstanceMethod<&Vector3_get_magnitude>("get_magnitude");
    vector3.Method<&Vector3_Magnitude>("Magnitude");
    vector3.InstanceMethod<&Vector3_get_sqrMagnitude>("get_sqrMagnitude");
    vector3.Method<&Vector3_SqrMagnitude>("SqrMagnitude");
    vector3.InstanceMethod<&Vector3_Normalize>("Normalize");
    // Shares its name with the instance form above, but is static and returns the unit vector, the
    // way Ray_ctor uses it.
    vector3.Method<&Vector3_NormalizeValue>("Normalize");
    vector3.InstanceMethod<&Vector3_get_normalized>("get_normalized");
    vector3.Method<&Vector3_Dot>("Dot");
    vector3.Method<&Vector3_Cross>("Cross");
    vector3.Method<&Vector3_Angle>("Angle");
    vector3.Method<&Vector3_Distance>("Distance");
    vector3.Method<&Vector3_LimitLength>("LimitLength");
    vector3.Method<&Vector3_Min>("Min");
    vector3.Method<&Vector3_Max>("Max");
    vector3.Method<&Vector3_Lerp>("Lerp");
    vector3.Method<&Vector3_Slerp>("Slerp");
    // Two overloads: this one takes four parameters, and the next also takes the speed limit and
    // the time step.
    vector3.Method<&Vector3_SmoothDampFrame>("SmoothDamp");
    vector3.Method<&Vector3_SmoothDamp>("SmoothDamp");
    vector3.Method<&Vector3_op_Addition>("op_Addition");
    vector3.Method<&Vector3_op_Subtraction>("op_Subtraction");
    vector3.Method<&Vector3_op_UnaryNegation>("op_UnaryNegation");
    // Bound twice because C# picks an operator by operand order: one serves v * 2, the other 2 *
    // v.
    vector3.Method<&Vector3_op_Multiply>("op_Multiply");
    vector3.Method<&Vector3_op_MultiplyScalarFirst>("op_Multiply");
    vector3.Method<&Vector3_op_Division>("op_Division");
    vector3.Method<&Vector3_op_Equality>("op_Equality");
    vector3.Method<&Vector3_op_Inequality>("op_Inequality");
    vector3.InstanceMethod<&Vector3_Equals>("Equals", kMethodPublic | kMethodVirtual);
    vector3.InstanceMethod<&Vector3_GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual);
    vector3.InstanceMethod<&Vector3_ToString>("ToString", kMethodPublic | kMethodVirtual);

    ClassBuilder<Vector4> vector4(ClassOf<Vector4>());
    vector4.FieldOf("x", &Vector4::x, TypeRef{single});
    vector4.FieldOf("y", &Vector4::y, TypeRef{single});
    vector4.FieldOf("z", &Vector4::z, TypeRef{single});
    vector4.FieldOf("w", &Vector4::w, TypeRef{single});
    vector4.Method<&Vector4StaticInitializer>(".cctor", kStaticInit);
    vector4.InstanceMethod<&Vector4Construct>(".ctor");
    vector4.InstanceMethod<&Vector4ConstructXYZ>(".ctor");
    vector4.InstanceMethod<&Vector4_get_Item>("get_Item");
    vector4.InstanceMethod<&Vector4_set_Item>("set_Item");
    vector4.Method<&Vector4_get_zero>("get_zero");
    vector4.Method<&Vector4_get_one>("get_one");
    vector4.InstanceMethod<&Vector4_get_sqrMagnitude>("get_sqrMagnitude");
    vector4.Method<&Vector4_SqrMagnitude>("SqrMagnitude");
    vector4.Method<&Vector4_Dot>("Dot");
    vector4.Method<&Vector4_op_Subtraction>("op_Subtraction");
    vector4.Method<&Vector4_op_Multiply>("op_Multiply");
    vector4.Method<&Vector4_op_Division>("op_Division");
    vector4.Method<&Vector4_op_Equality>("op_Equality");
    vector4.Method<&Vector4_op_Inequality>("op_Inequality");
    // Vector3 and Vector2 convert into Vector4, and Vector4 back to Vector3; all three are
    // declared on Vector4.
    vector4.Method<&Vector4_FromVector3>("op_Implicit");
    vector4.Method<&Vector4_FromVector2>("op_Implicit");
    vector4.Method<&Vector4_ToVector3>("op_Implicit");
    vector4.InstanceMethod<&Vector4_Equals>("Equals", kMethodPublic | kMethodVirtual);
    // Hash tables need equal values to have equal hash codes, so a change to what Equals compares
    // has to be matched here.
    vector4.InstanceMethod<&Vector4_GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual);
    vector4.InstanceMethod<&Vector4_ToString>("ToString", kMethodPublic | kMethodVirtual);
}
