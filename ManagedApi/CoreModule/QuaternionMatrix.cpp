/*
 * Implements quaternion and matrix members in two ways: rotation building, interpolation,
 * inversion and projection go to engine internal calls, while element access, comparison, hashing
 * and text are worked out here. The engine calls take structs by address and write their answer
 * through a last pointer to a local that is then returned by value. Matrices are stored column by
 * column, so row r of column c is m[4 * c + r], and all the indexing relies on this.
 * DeclareQuaternionMatrixMembers finally attaches the functions to the managed classes.
 */
#include "ManagedApi/CoreModule/QuaternionMatrix.h"

#include "ManagedApi/CoreModule/ValueTypeSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        using managed::CallInternal;
        using managed::InternalCallSlot;

        // Shared by the three interpolations, whose engine calls have the same shape. The slot
        // comes by reference because each caller owns a static one for its own call. The addresses
        // handed over are those of this function's copies, so the caller's quaternions cannot be
        // changed.
        Quaternion CallQuaternionPair(InternalCallSlot& slot, Quaternion a, Quaternion b, float t)
        {
            Quaternion result{};
            CallInternal<void(const void*, const void*, float, void*)>(slot, &a, &b, t, &result);
            return result;
        }

        Matrix4x4Statics InitializeMatrix4x4Statics()
        {
            // The braces set every element to zero, so only the ones of the identity need writing.
            Matrix4x4Statics statics{};
            // Diagonal elements lie 5 apart, one column of 4 plus one row: indices 0, 5, 10 and
            // 15.
            for (int i = 0; i < 4; ++i)
                statics.identity.m[i * 5] = 1.0f;
            return statics;
        }

        // Stores the components as given, without normalising them.
        void QuaternionConstruct(Quaternion* self, float x, float y, float z, float w) { *self = Quaternion{x, y, z, w}; }
        // The managed static constructor only touches the storage. Whether it or a native caller
        // comes first, the function-local static is built exactly once.
        void QuaternionStaticInitializer() { (void)QuaternionIdentityStorage(); }
        void Matrix4x4StaticInitializer() { (void)Matrix4x4StaticStorage(); }
    }

    const Quaternion& QuaternionIdentityStorage()
    {
        // No rotation is w = 1 with a zero vector part; an all-zero quaternion would not be a
        // rotation.
        static const Quaternion identity{0.0f, 0.0f, 0.0f, 1.0f};
        return identity;
    }

    Quaternion Quaternion_FromToRotation(Vector3 from, Vector3 to)
    {
        // The signature text and the template arguments in the call below must list the same
        // parameters in the same order. The compiler cannot check this, since the structs all pass
        // as untyped pointers.
        static InternalCallSlot slot{"VeltoEngine.Quaternion::FromToRotation_Injected(VeltoEngine.Vector3&,VeltoEngine.Vector3&,VeltoEngine.Quaternion&)"};
        Quaternion result{};
        CallInternal<void(const void*, const void*, void*)>(slot, &from, &to, &result);
        return result;
    }
    Quaternion Quaternion_Inverse(Quaternion q)
    {
        static InternalCallSlot slot{"VeltoEngine.Quaternion::Inverse_Injected(VeltoEngine.Quaternion&,VeltoEngine.Quaternion&)"};
        Quaternion result{};
        CallInternal<void(const void*, void*)>(slot, &q, &result);
        return result;
    }
    // Passes t on as it is; Slerp and SlerpUnclamped differ here only in the engine call they
    // name.
    Quaternion Quaternion_Slerp(Quaternion a, Quaternion b, float t)
    {
        static InternalCallSlot slot{
            "VeltoEngine.Quaternion::Slerp_Injected(VeltoEngine.Quaternion&,VeltoEngine.Quaternion&,System.Single,VeltoEngine.Quaternion&)"};
        return CallQuaternionPair(slot, a, b, t);
    }
    Quaternion Quaternion_SlerpUnclamped(Quaternion a, Quaternion b, float t)
    {
        static InternalCallSlot slot{
            "VeltoEngine.Quaternion::SlerpUnclamped_Injected(VeltoEngine.Quaternion&,VeltoEngine.Quaternion&,System.Single,VeltoEngine.Quaternion&)"};
        return CallQuaternionPair(slot, a, b, t);
    }
    Quaternion Quaternion_Lerp(Quaternion a, Quaternion b, float t)
    {
        static InternalCallSlot slot{
            "VeltoEngine.Quaternion::Lerp_Injected(VeltoEngine.Quaternion&,VeltoEngine.Quaternion&,System.Single,VeltoEngine.Quaternion&)"};
        return CallQuaternionPair(slot, a, b, t);
    }
    // The angles are in radians and are not converted here, so a caller holding degrees has to
    // convert first.
    Quaternion Quaternion_Internal_FromEulerRad(Vector3 euler)
    {
        static InternalCallSlot slot{"VeltoEngine.Quaternion::Internal_FromEulerRad_Injected(VeltoEngine.Vector3&,VeltoEngine.Quaternion&)"};
        Quaternion result{};
        CallInternal<void(const void*, void*)>(slot, &euler, &result);
        return result;
    }
    Vector3 Quaternion_Internal_ToEulerRad(Quaternion q)
    {
        static InternalCallSlot slot{"VeltoEngine.Quaternion::Internal_ToEulerRad_Injected(VeltoEngine.Quaternion&,VeltoEngine.Vector3&)"};
        Vector3 result{};
        CallInternal<void(const void*, void*)>(slot, &q, &result);
        return result;
    }
    // The angle goes by value and only the axis by address, matching the signature, where
    // System.Single has no reference mark.
    Quaternion Quaternion_AngleAxis(float angle, Vector3 axis)
    {
        static InternalCallSlot slot{"VeltoEngine.Quaternion::AngleAxis_Injected(System.Single,VeltoEngine.Vector3&,VeltoEngine.Quaternion&)"};
        Quaternion result{};
        CallInternal<void(float, const void*, void*)>(slot, angle, &axis, &result);
        return result;
    }
    // Takes both directions explicitly; the managed overload with one vector is bound to a
    // different function below.
    Quaternion Quaternion_LookRotation(Vector3 forward, Vector3 upwards)
    {
        static InternalCallSlot slot{"VeltoEngine.Quaternion::LookRotation_Injected(VeltoEngine.Vector3&,VeltoEngine.Vector3&,VeltoEngine.Quaternion&)"};
        Quaternion result{};
        CallInternal<void(const void*, const void*, void*)>(slot, &forward, &upwards, &result);
        return result;
    }
    // Each component is turned into degrees before it is wrapped: an engine answer of -pi/2
    // reaches QuaternionWrapDegrees as -90.
    Vector3 Quaternion_get_eulerAngles(Quaternion* self)
    {
        const Vector3 radians = Quaternion_Internal_ToEulerRad(*self);
        return Vector3{QuaternionWrapDegrees(radians.x * kRadiansToDegrees), QuaternionWrapDegrees(radians.y * kRadiansToDegrees),
                       QuaternionWrapDegrees(radians.z * kRadiansToDegrees)};
    }
    // Null and any other boxed type answer false. The class test has to come before unboxing,
    // because the bytes are then read as a Quaternion without further checks. The comparison is by
    // component, so (0, 0, 0, 1) and (0, 0, 0, -1) are unequal although they describe the same
    // rotation.
    bool Quaternion_Equals(Quaternion* self, managed::Object* other)
    {
        if (other == nullptr || managed::ObjectGetClass(other) != managed::ClassOf<Quaternion>())
            return false;
        const Quaternion* q = static_cast<const Quaternion*>(managed::ObjectUnbox(other));
        return SingleEquals(self->x, q->x) && SingleEquals(self->y, q->y) && SingleEquals(self->z, q->z) && SingleEquals(self->w, q->w);
    }
    managed::String* Quaternion_ToString(Quaternion* self)
    {
        // The order, the count of 4 and the placeholders belong together. One decimal is printed,
        // so 0.7071 appears as 0.7.
        const float values[] = {self->x, self->y, self->z, self->w};
        return FormatFloats("({0:F1}, {1:F1}, {2:F1}, {3:F1})", values, 4);
    }

    // ---- Matrix4x4 ----
    const Matrix4x4Statics& Matrix4x4StaticStorage()
    {
        // Built on the first call and shared afterwards; callers receive a const reference to this
        // one copy.
        static const Matrix4x4Statics statics = InitializeMatrix4x4Statics();
        return statics;
    }
    // Each argument fills four consecutive elements: column2 goes to m[8] to m[11]. All 16
    // elements are written, so the previous content does not matter.
    void Matrix4x4_ctor(Matrix4x4* self, Vector4 column0, Vector4 column1, Vector4 column2, Vector4 column3)
    {
        const Vector4 columns[] = {column0, column1, column2, column3};
        for (int c = 0; c < 4; ++c)
        {
            self->m[4 * c] = columns[c].x;
            self->m[4 * c + 1] = columns[c].y;
            self->m[4 * c + 2] = columns[c].z;
            self->m[4 * c + 3] = columns[c].w;
        }
    }
    // No determinant is tested here; what a matrix without an inverse yields is up to the engine
    // call.
    Matrix4x4 Matrix4x4_Inverse(Matrix4x4 m)
    {
        static InternalCallSlot slot{"VeltoEngine.Matrix4x4::Inverse_Injected(VeltoEngine.Matrix4x4&,VeltoEngine.Matrix4x4&)"};
        Matrix4x4 result{};
        CallInternal<void(const void*, void*)>(slot, &m, &result);
        return result;
    }
    Matrix4x4 Matrix4x4_Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
    {
        static InternalCallSlot slot{
            "VeltoEngine.Matrix4x4::Ortho_Injected(System.Single,System.Single,System.Single,System.Single,System.Single,System.Single,VeltoEngine.Matrix4x4&)"};
        Matrix4x4 result{};
        // Six floats in a row look alike to the compiler, so their order must be kept in step with
        // the signature by hand.
        CallInternal<void(float, float, float, float, float, float, void*)>(slot, left, right, bottom, top, zNear, zFar, &result);
        return result;
    }
    // The flat index counts down the columns: 6 is row 2 of column 1. The read relies on
    // RaiseIndexOutOfRange not returning.
    float Matrix4x4_get_Item(Matrix4x4* self, int32_t index)
    {
        if (index < 0 || index > 15)
            RaiseIndexOutOfRange("Invalid matrix index!");
        return self->m[index];
    }
    void Matrix4x4_set_Item(Matrix4x4* self, int32_t index, float value)
    {
        if (index < 0 || index > 15)
            RaiseIndexOutOfRange("Invalid matrix index!");
        self->m[index] = value;
    }
    Vector4 Matrix4x4_GetColumn(Matrix4x4* self, int32_t index)
    {
        if (index < 0 || index > 3)
            RaiseIndexOutOfRange("Invalid column index!");
        return Matrix4x4Column(*self, index);
    }
    // Neighbours in a row are 4 elements apart: row 1 is m[1], m[5], m[9] and m[13].
    Vector4 Matrix4x4_GetRow(Matrix4x4* self, int32_t index)
    {
        if (index < 0 || index > 3)
            RaiseIndexOutOfRange("Invalid row index!");
        return Vector4{self->m[index], self->m[index + 4], self->m[index + 8], self->m[index + 12]};
    }
    // The checks inside Matrix4x4_set_Item would not be enough: for row 4 the indices 4, 8 and 12
    // are valid, so three elements would be overwritten before 16 raised.
    void Matrix4x4_SetRow(Matrix4x4* self, int32_t index, Vector4 row)
    {
        // Checked before any write: a bad row writes nothing instead of landing in other rows.
        if (index < 0 || index > 3)
            RaiseIndexOutOfRange("Invalid row index!");
        Matrix4x4_set_Item(self, index, row.x);
        Matrix4x4_set_Item(self, index + 4, row.y);
        Matrix4x4_set_Item(self, index + 8, row.z);
        Matrix4x4_set_Item(self, index + 12, row.w);
    }
    // Combines the column hashes with different shifts, so that the position of a column counts.
    // Column hashes 1, 4, 32 and 4 give 1 ^ 16 ^ 8 ^ 2 = 27. Matrices that Matrix4x4_Equals calls
    // equal must hash alike, so both have to keep working from the same columns.
    int32_t Matrix4x4_GetHashCode(Matrix4x4* self)
    {
        Vector4 columns[4];
        for (int c = 0; c < 4; ++c)
            columns[c] = Matrix4x4Column(*self, c);
        return Vector4_GetHashCode(&columns[0]) ^ HashShiftLeft(Vector4_GetHashCode(&columns[1]), 2) ^ (Vector4_GetHashCode(&columns[2]) >> 2) ^
               (Vector4_GetHashCode(&columns[3]) >> 1);
    }
    // Compares column by column and stops at the first difference. Vector4_Equals expects a boxed
    // object, so every column compared boxes a temporary copy, up to four for equal matrices.
    bool Matrix4x4_Equals(Matrix4x4* self, managed::Object* other)
    {
        if (other == nullptr || managed::ObjectGetClass(other) != managed::ClassOf<Matrix4x4>())
            return false;
        const Matrix4x4* m = static_cast<const Matrix4x4*>(managed::ObjectUnbox(other));
        managed::Class* vector4 = managed::ClassOf<Vector4>();
        for (int c = 0; c < 4; ++c)
        {
            Vector4 mine = Matrix4x4Column(*self, c);
            const Vector4 theirs = Matrix4x4Column(*m, c);
            if (!Vector4_Equals(&mine, managed::ValueBox(vector4, &theirs)))
                return false;
        }
        return true;
    }
    managed::String* Matrix4x4_ToString(Matrix4x4* self)
    {
        // Slots follow the placeholders, four to a line: r = 1, c = 2 fills slot 6, the third
        // number of the second line. The matrix itself is stored by column, so formatting m
        // directly would print the transpose.
        float values[16];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                values[4 * r + c] = M(*self, r, c);
        // Every row ends in a newline, the last one too.
        return FormatFloats("{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n",
                            values, 16);
    }
}

// Adds members to classes that ClassOf must already be able to find, which is why the image goes
// unused.
void DeclareQuaternionMatrixMembers(managed::Image*)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* single = GetCoreClass("System", "Single");
    // The runtime expects a type initializer, ".cctor", to be static; private keeps it from being
    // called like an ordinary method.
    const uint32_t kStaticInit = kMethodPrivate | kMethodStatic;

    ClassBuilder<Quaternion> quaternion(ClassOf<Quaternion>());
    quaternion.FieldOf("x", &Quaternion::x, TypeRef{single});
    quaternion.FieldOf("y", &Quaternion::y, TypeRef{single});
    quaternion.FieldOf("z", &Quaternion::z, TypeRef{single});
    quaternion.FieldOf("w", &Quaternion::w, TypeRef{single});
    quaternion.Method<&QuaternionStaticInitializer>(".cctor", kStaticInit);
    quaternion.InstanceMethod<&QuaternionConstruct>(".ctor");
    quaternion.Method<&Quaternion_FromToRotation>("FromToRotation");
    quaternion.Method<&Quaternion_Inverse>("Inverse");
    quaternion.Method<&Quaternion_Slerp>("Slerp");
    quaternion.Method<&Quaternion_SlerpUnclamped>("SlerpUnclamped");
    quaternion.Method<&Quaternion_Lerp>("Lerp");
    quaternion.Method<&Quaternion_Internal_FromEulerRad>("Internal_FromEulerRad", kMethodPrivate);
    quaternion.Method<&Quaternion_Internal_ToEulerRad>("Internal_ToEulerRad", kMethodPrivate);
    quaternion.Method<&Quaternion_AngleAxis>("AngleAxis");
    quaternion.Method<&Quaternion_LookRotation>("LookRotation");
    // Overloads share a managed name and are told apart by their parameters. The C++ functions
    // have distinct names, so no cast is needed to choose one; op_Multiply and Euler work the same
    // way.
    quaternion.Method<&Quaternion_LookRotationForward>("LookRotation");
    quaternion.Method<&Quaternion_get_identity>("get_identity");
    quaternion.Method<&Quaternion_op_Multiply>("op_Multiply");
    quaternion.Method<&Quaternion_op_MultiplyVector>("op_Multiply");
    quaternion.Method<&Quaternion_Dot>("Dot");
    quaternion.Method<&Quaternion_IsNearlySameRotation>("IsNearlySameRotation", kMethodPrivate);
    quaternion.Method<&Quaternion_op_Equality>("op_Equality");
    quaternion.Method<&Quaternion_op_Inequality>("op_Inequality");
    quaternion.Method<&Quaternion_Angle>("Angle");
    quaternion.InstanceMethod<&Quaternion_get_eulerAngles>("get_eulerAngles");
    quaternion.Method<&Quaternion_Euler>("Euler");
    quaternion.Method<&Quaternion_EulerVector>("Euler");
    quaternion.Method<&Quaternion_RotateTowards>("RotateTowards");
    // These three override the virtual methods of System.Object, so boxed quaternions use them
    // too.
    quaternion.InstanceMethod<&Quaternion_GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual);
    quaternion.InstanceMethod<&Quaternion_Equals>("Equals", kMethodPublic | kMethodVirtual);
    quaternion.InstanceMethod<&Quaternion_ToString>("ToString", kMethodPublic | kMethodVirtual);

    ClassBuilder<Matrix4x4> matrix(ClassOf<Matrix4x4>());
    matrix.Method<&Matrix4x4StaticInitializer>(".cctor", kStaticInit);
    matrix.InstanceMethod<&Matrix4x4_ctor>(".ctor");
    matrix.Method<&Matrix4x4_Inverse>("Inverse");
    matrix.InstanceMethod<&Matrix4x4_get_inverse>("get_inverse");
    matrix.Method<&Matrix4x4_Ortho>("Ortho");
    // The indexer has two forms under one name, by row and column here and by flat index below.
    matrix.InstanceMethod<&Matrix4x4_get_ItemRowColumn>("get_Item");
    matrix.InstanceMethod<&Matrix4x4_set_ItemRowColumn>("set_Item");
    matrix.InstanceMethod<&Matrix4x4_get_Item>("get_Item");
    matrix.InstanceMethod<&Matrix4x4_set_Item>("set_Item");
    matrix.InstanceMethod<&Matrix4x4_GetColumn>("GetColumn");
    matrix.InstanceMethod<&Matrix4x4_GetRow>("GetRow");
    matrix.InstanceMethod<&Matrix4x4_SetRow>("SetRow");
    matrix.Method<&Matrix4x4_op_Multiply>("op_Multiply");
    matrix.Method<&Matrix4x4_op_MultiplyVector4>("op_Multiply");
    matrix.InstanceMethod<&Matrix4x4_MultiplyPoint>("MultiplyPoint");
    matrix.InstanceMethod<&Matrix4x4_MultiplyPoint3x4>("MultiplyPoint3x4");
    matrix.InstanceMethod<&Matrix4x4_MultiplyVector>("MultiplyVector");
    matrix.Method<&Matrix4x4_op_Equality>("op_Equality");
    matrix.Method<&Matrix4x4_op_Inequality>("op_Inequality");
    matrix.InstanceMethod<&Matrix4x4_GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual);
    matrix.InstanceMethod<&Matrix4x4_Equals>("Equals", kMethodPublic | kMethodVirtual);
    matrix.Method<&Matrix4x4_get_zero>("get_zero");
    matrix.Method<&Matrix4x4_get_identity>("get_identity");
    matrix.InstanceMethod<&Matrix4x4_ToString>("ToString", kMethodPublic | kMethodVirtual);
}
