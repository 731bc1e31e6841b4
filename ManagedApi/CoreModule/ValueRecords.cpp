/*
 * Gives the managed side the members of the engine's small value structs: colours, bounds,
 * rectangles, bone weights, rays, integer ranges and keyframes. The functions here cover
 * construction, field access, boxed equality and text, and each instance function takes a pointer
 * to the value, so setters and constructors write straight into the caller's storage. Equality
 * first unboxes the other object and answers false when that yields nothing.
 * DeclareValueRecordMembers then binds these and the functions declared elsewhere to their managed
 * names. It declares some of the types itself but expects Color, Color32, Bounds, Rect and
 * Keyframe to exist already.
 */
#include "ManagedApi/CoreModule/ValueRecords.h"

#include "ManagedApi/CoreModule/RuntimeSupport.h"
#include "ManagedApi/CoreModule/ValueTypeSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // A managed value-type constructor receives the address of existing storage, so it assigns
        // the whole struct and allocates nothing. Channels are stored as given, without clamping
        // to 0 to 1.
        void ColorConstruct(Color* self, float r, float g, float b, float a) { *self = Color{r, g, b, a}; }
        // The three-channel form sets alpha to 1, which is fully opaque.
        void ColorConstructOpaque(Color* self, float r, float g, float b) { *self = Color{r, g, b, 1.0f}; }
        void Color32Construct(Color32* self, uint8_t r, uint8_t g, uint8_t b, uint8_t a) { *self = Color32{r, g, b, a}; }
        // The builder binds function addresses, so even a plain field needs a small accessor like
        // these. The vector comes back by value: changing the result does not move the bounds.
        Vector3 BoundsGetCenter(Bounds* self) { return self->center; }
        void BoundsSetCenter(Bounds* self, Vector3 value) { self->center = value; }
        Vector3 BoundsGetExtents(Bounds* self) { return self->extents; }
        // Extents are half the size, measured from the centre. A caller holding a full size has to
        // halve it first, as Bounds_ctor does.
        void BoundsSetExtents(Bounds* self, Vector3 value) { self->extents = value; }
        // Registered as both get_x and get_xMin, so a change here alters two managed properties.
        float RectGetX(Rect* self) { return self->x; }
        void RectSetX(Rect* self, float value) { self->x = value; }
        float RectGetY(Rect* self) { return self->y; }
        void RectSetY(Rect* self, float value) { self->y = value; }
        float RectGetWidth(Rect* self) { return self->width; }
        // Leaves x alone, so the far edge moves: with x 2 and width 3, setting width 5 shifts x +
        // width from 5 to 7. Negative widths are stored unchanged.
        void RectSetWidth(Rect* self, float value) { self->width = value; }
        float RectGetHeight(Rect* self) { return self->height; }
        void RectSetHeight(Rect* self, float value) { self->height = value; }
        Vector3 RayGetOrigin(Ray* self) { return self->origin; }
        Vector3 RayGetDirection(Ray* self) { return self->direction; }
        float KeyframeGetTime(Keyframe* self) { return self->time; }
        void KeyframeSetTime(Keyframe* self, float value) { self->time = value; }

        // The member pointer is a template argument, not a parameter, so every field gets a
        // distinct function whose address can be bound without extra state.
        template <class V, V BoneWeight::*Member>
        V BoneWeightGet(BoneWeight* self)
        {
            return self->*Member;
        }
        // Writes one field and nothing else: the other weights are not rescaled to keep their sum,
        // and bone indices are not range-checked.
        template <class V, V BoneWeight::*Member>
        void BoneWeightSet(BoneWeight* self, V value)
        {
            self->*Member = value;
        }
    }

    // The null test must stay first, because the channel comparisons read through the pointer.
    // SingleEquals decides each channel, and so also how NaN compares.
    bool Color_Equals(Color* self, managed::Object* other)
    {
        const Color* c = UnboxExact<Color>(other);
        return c != nullptr && SingleEquals(self->r, c->r) && SingleEquals(self->g, c->g) && SingleEquals(self->b, c->b) && SingleEquals(self->a, c->a);
    }
    // Converts the three colour channels and copies alpha unchanged, since alpha is not
    // gamma-encoded. A colour with alpha 0.5 still has alpha 0.5 afterwards.
    Color Color_get_linear(Color* self)
    {
        return Color{Mathf_GammaToLinearSpace(self->r), Mathf_GammaToLinearSpace(self->g), Mathf_GammaToLinearSpace(self->b), self->a};
    }
    managed::String* Color_ToString(Color* self)
    {
        // The array order matches the placeholders {0} to {3}, and the count passed below must
        // equal its length. Color (1, 0.5, 0, 1) gives "RGBA(1.000, 0.500, 0.000, 1.000)" where
        // the decimal separator is a point.
        const float values[] = {self->r, self->g, self->b, self->a};
        return FormatFloats("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", values, 4);
    }
    managed::String* Color32_ToString(Color32* self)
    {
        // The channels are boxed as System.Byte so that they print as whole numbers: 255, 128, 0,
        // 255 gives "RGBA(255, 128, 0, 255)".
        managed::Class* byteClass = managed::GetCoreClass("System", "Byte");
        managed::Object* const values[] = {managed::ValueBox(byteClass, &self->r), managed::ValueBox(byteClass, &self->g),
                                           managed::ValueBox(byteClass, &self->b), managed::ValueBox(byteClass, &self->a)};
        return FormatObjects("RGBA({0}, {1}, {2}, {3})", values, 4);
    }

    // Callers pass the full size but the struct keeps half of it: size (4, 2, 6) is stored as
    // extents (2, 1, 3). A negative size gives negative extents.
    void Bounds_ctor(Bounds* self, Vector3 center, Vector3 size)
    {
        self->center = center;
        self->extents = Vector3_op_Multiply(size, 0.5f);
    }
    bool Bounds_Equals(Bounds* self, managed::Object* other)
    {
        const Bounds* b = UnboxExact<Bounds>(other);
        if (b == nullptr)
            return false;
        managed::Class* vector3 = managed::ClassOf<Vector3>();
        // Vector3_Equals takes a managed object, so the other side's vectors are boxed again for
        // it. The extents are boxed only when the centres are equal, so unequal centres cost one
        // box instead of two.
        return Vector3_Equals(&self->center, managed::ValueBox(vector3, &b->center)) && Vector3_Equals(&self->extents, managed::ValueBox(vector3, &b->extents));
    }
    managed::String* Bounds_ToString(Bounds* self)
    {
        managed::Class* vector3 = managed::ClassOf<Vector3>();
        // Prints the extents, not the size passed to the constructor: bounds built with size (4,
        // 2, 6) show 2, 1, 3. Boxing the vectors leaves their text to Vector3.
        managed::Object* const values[] = {managed::ValueBox(vector3, &self->center), managed::ValueBox(vector3, &self->extents)};
        return FormatObjects("Center: {0}, Extents: {1}", values, 2);
    }

    // Keeps negative widths and heights as they are; nothing is swapped to make the size positive.
    void Rect_ctor(Rect* self, float x, float y, float width, float height) { *self = Rect{x, y, width, height}; }
    void Rect_ctorPositionSize(Rect* self, Vector2 position, Vector2 size) { *self = Rect{position.x, position.y, size.x, size.y}; }
    // Compares the stored corner and size, not the area covered. (0, 0, 2, 2) and (2, 2, -2, -2)
    // span the same square but are not equal.
    bool Rect_Equals(Rect* self, managed::Object* other)
    {
        const Rect* r = UnboxExact<Rect>(other);
        return r != nullptr && SingleEquals(self->x, r->x) && SingleEquals(self->y, r->y) && SingleEquals(self->width, r->width) &&
               SingleEquals(self->height, r->height);
    }
    managed::String* Rect_ToString(Rect* self)
    {
        const float values[] = {self->x, self->y, self->width, self->height};
        return FormatFloats("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", values, 4);
    }
    // Each number is turned into text with the caller's format first, so the outer placeholders
    // carry none. With "F1", (1, 2, 3.5, 4) becomes "(x:1.0, y:2.0, width:3.5, height:4.0)", given
    // a point as separator.
    managed::String* Rect_ToStringFormat(Rect* self, managed::String* format)
    {
        managed::Object* const values[] = {FloatText(self->x, format), FloatText(self->y, format), FloatText(self->width, format),
                                           FloatText(self->height, format)};
        return FormatObjects("(x:{0}, y:{1}, width:{2}, height:{3})", values, 4);
    }

    bool BoneWeight_Equals(BoneWeight* self, managed::Object* other)
    {
        const BoneWeight* w = UnboxExact<BoneWeight>(other);
        if (w == nullptr)
            return false;
        // The integer comparisons come first because they need no boxing. Slots are matched by
        // position: the same bones and weights listed in another order count as different.
        if (self->boneIndex0 != w->boneIndex0 || self->boneIndex1 != w->boneIndex1 || self->boneIndex2 != w->boneIndex2 ||
            self->boneIndex3 != w->boneIndex3)
            return false;
        // The four weights are packed into a Vector4 so that its Equals decides them. This copy is
        // not const because Vector4_Equals is handed a pointer to it as the object itself.
        Vector4 mine{self->weight0, self->weight1, self->weight2, self->weight3};
        const Vector4 theirs{w->weight0, w->weight1, w->weight2, w->weight3};
        return Vector4_Equals(&mine, managed::ValueBox(managed::ClassOf<Vector4>(), &theirs));
    }

    managed::String* Ray_ToString(Ray* self)
    {
        managed::Class* vector3 = managed::ClassOf<Vector3>();
        managed::Object* const values[] = {managed::ValueBox(vector3, &self->origin), managed::ValueBox(vector3, &self->direction)};
        return FormatObjects("Origin: {0}, Dir: {1}", values, 2);
    }

    // Both slopes start at zero, so the curve is flat at this key, and the remaining fields are
    // zeroed too.
    void Keyframe_ctor(Keyframe* self, float time, float value) { *self = Keyframe{time, value, 0.0f, 0.0f, 0, 0.0f, 0.0f}; }
    // Differs from the shorter constructor in the two slopes alone; passing 0 for both gives the
    // same record.
    void Keyframe_ctorSlopes(Keyframe* self, float time, float value, float inSlope, float outSlope)
    {
        *self = Keyframe{time, value, inSlope, outSlope, 0, 0.0f, 0.0f};
    }
}

// Meant to run once for an image: BoneWeight and RangeInt are declared without first checking
// whether they exist, unlike Ray. The types reached through ClassOf or by name must have been
// declared earlier.
void DeclareValueRecordMembers(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* single = GetCoreClass("System", "Single");
    Class* int32 = GetCoreClass("System", "Int32");
    // Virtual, so that Equals, GetHashCode and ToString override those of System.Object. Without
    // it, calls on a boxed value would end in the inherited versions.
    const uint32_t kOverride = kMethodPublic | kMethodVirtual;

    ClassBuilder<Color> color(ClassOf<Color>());
    color.FieldOf("r", &Color::r, TypeRef{single});
    color.FieldOf("g", &Color::g, TypeRef{single});
    color.FieldOf("b", &Color::b, TypeRef{single});
    color.FieldOf("a", &Color::a, TypeRef{single});
    // Two functions share the name .ctor here and are told apart by their four and three
    // parameters.
    color.InstanceMethod<&ColorConstruct>(".ctor");
    color.InstanceMethod<&ColorConstructOpaque>(".ctor");
    color.Method<&Color_op_Multiply>("op_Multiply");
    color.Method<&Color_Lerp>("Lerp");
    color.Method<&Color_op_Equality>("op_Equality");
    color.Method<&Color_op_Inequality>("op_Inequality");
    color.InstanceMethod<&Color_Equals>("Equals", kOverride);
    color.InstanceMethod<&Color_GetHashCode>("GetHashCode", kOverride);
    color.InstanceMethod<&Color_get_linear>("get_linear");
    // Both conversion directions carry the name op_Implicit; their parameter and return types tell
    // them apart.
    color.Method<&Color_ToVector4>("op_Implicit");
    color.Method<&Color_FromVector4>("op_Implicit");
    color.InstanceMethod<&Color_ToString>("ToString", kOverride);
    color.Method<&Color_get_red>("get_red");
    color.Method<&Color_get_green>("get_green");
    color.Method<&Color_get_white>("get_white");
    color.Method<&Color_get_black>("get_black");
    color.Method<&Color_get_yellow>("get_yellow");
    color.Method<&Color_get_gray>("get_gray");
    color.Method<&Color_get_clear>("get_clear");

    ClassBuilder<Color32> color32(ClassOf<Color32>());
    // Color32 gets methods alone here, with no field declarations.
    color32.InstanceMethod<&Color32Construct>(".ctor");
    color32.Method<&Color32_FromColor>("op_Implicit");
    color32.Method<&Color32_ToColor>("op_Implicit");
    color32.InstanceMethod<&Color32_ToString>("ToString", kOverride);

    ClassBuilder<Bounds> bounds(ClassOf<Bounds>());
    // The string is the name managed code sees, while the C++ member is called center. The member
    // may be renamed freely; the string may not.
    bounds.Field("m_Center", &Bounds::center, kFieldPrivate);
    bounds.Field("m_Extents", &Bounds::extents, kFieldPrivate);
    bounds.InstanceMethod<&Bounds_ctor>(".ctor");
    bounds.InstanceMethod<&BoundsGetCenter>("get_center");
    bounds.InstanceMethod<&BoundsSetCenter>("set_center");
    bounds.InstanceMethod<&BoundsGetExtents>("get_extents");
    bounds.InstanceMethod<&BoundsSetExtents>("set_extents");
    bounds.InstanceMethod<&Bounds_get_size>("get_size");
    bounds.InstanceMethod<&Bounds_set_size>("set_size");
    bounds.InstanceMethod<&Bounds_get_min>("get_min");
    bounds.InstanceMethod<&Bounds_get_max>("get_max");
    bounds.InstanceMethod<&Bounds_SetMinMax>("SetMinMax");
    bounds.InstanceMethod<&Bounds_Encapsulate>("Encapsulate");
    bounds.InstanceMethod<&Bounds_EncapsulateBounds>("Encapsulate");
    bounds.Method<&Bounds_op_Equality>("op_Equality");
    bounds.Method<&Bounds_op_Inequality>("op_Inequality");
    bounds.InstanceMethod<&Bounds_Equals>("Equals", kOverride);
    bounds.InstanceMethod<&Bounds_GetHashCode>("GetHashCode", kOverride);
    bounds.InstanceMethod<&Bounds_ToString>("ToString", kOverride);

    ClassBuilder<Rect> rect(ClassOf<Rect>());
    rect.FieldOf("m_XMin", &Rect::x, TypeRef{single}, kFieldPrivate);
    rect.FieldOf("m_YMin", &Rect::y, TypeRef{single}, kFieldPrivate);
    rect.FieldOf("m_Width", &Rect::width, TypeRef{single}, kFieldPrivate);
    rect.FieldOf("m_Height", &Rect::height, TypeRef{single}, kFieldPrivate);
    rect.InstanceMethod<&Rect_ctor>(".ctor");
    rect.InstanceMethod<&Rect_ctorPositionSize>(".ctor");
    rect.Method<&Rect_get_zero>("get_zero");
    rect.Method<&Rect_MinMaxRect>("MinMaxRect");
    rect.InstanceMethod<&RectGetX>("get_x");
    rect.InstanceMethod<&RectSetX>("set_x");
    rect.InstanceMethod<&RectGetY>("get_y");
    rect.InstanceMethod<&RectSetY>("set_y");
    rect.InstanceMethod<&RectGetWidth>("get_width");
    rect.InstanceMethod<&RectSetWidth>("set_width");
    rect.InstanceMethod<&RectGetHeight>("get_height");
    rect.InstanceMethod<&RectSetHeight>("set_height");
    rect.InstanceMethod<&Rect_get_position>("get_position");
    // Bound to the same function as get_position, so the two properties agree for any rectangle.
    rect.InstanceMethod<&Rect_get_position>("get_min");
    rect.InstanceMethod<&Rect_get_size>("get_size");
    rect.InstanceMethod<&Rect_get_center>("get_center");
    rect.InstanceMethod<&Rect_get_max>("get_max");
    // Returns the stored x, not the smaller edge: a rectangle at x 5 with width -2 reports xMin 5
    // although it reaches down to 3.
    rect.InstanceMethod<&RectGetX>("get_xMin");
    rect.InstanceMethod<&RectGetY>("get_yMin");
    // The edge setters have functions of their own and do not reuse RectSetX or RectSetY, even
    // though the matching getters are shared.
    rect.InstanceMethod<&Rect_set_xMin>("set_xMin");
    rect.InstanceMethod<&Rect_set_yMin>("set_yMin");
    rect.InstanceMethod<&Rect_get_xMax>("get_xMax");
    rect.InstanceMethod<&Rect_get_yMax>("get_yMax");
    rect.InstanceMethod<&Rect_set_xMax>("set_xMax");
    rect.InstanceMethod<&Rect_set_yMax>("set_yMax");
    rect.InstanceMethod<&Rect_Contains>("Contains");
    rect.InstanceMethod<&Rect_ContainsVector3>("Contains");
    rect.InstanceMethod<&Rect_Overlaps>("Overlaps");
    rect.InstanceMethod<&Rect_OverlapsInverse>("Overlaps");
    rect.Method<&RectWithPositiveSize>("WithPositiveSize", kMethodPrivate);
    rect.Method<&Rect_op_Equality>("op_Equality");
    rect.Method<&Rect_op_Inequality>("op_Inequality");
    rect.InstanceMethod<&Rect_Equals>("Equals", kOverride);
    rect.InstanceMethod<&Rect_GetHashCode>("GetHashCode", kOverride);
    rect.InstanceMethod<&Rect_ToString>("ToString", kOverride);
    // Registered without kOverride because System.Object has no ToString that takes a format; this
    // is a plain overload.
    rect.InstanceMethod<&Rect_ToStringFormat>("ToString");

    auto boneWeight = DeclareValueType<BoneWeight>(image, "VeltoEngine", "BoneWeight");
    boneWeight.FieldOf("m_Weight0", &BoneWeight::weight0, TypeRef{single}, kFieldPrivate);
    boneWeight.FieldOf("m_Weight1", &BoneWeight::weight1, TypeRef{single}, kFieldPrivate);
    boneWeight.FieldOf("m_Weight2", &BoneWeight::weight2, TypeRef{single}, kFieldPrivate);
    boneWeight.FieldOf("m_Weight3", &BoneWeight::weight3, TypeRef{single}, kFieldPrivate);
    boneWeight.FieldOf("m_BoneIndex0", &BoneWeight::boneIndex0, TypeRef{int32}, kFieldPrivate);
    boneWeight.FieldOf("m_BoneIndex1", &BoneWeight::boneIndex1, TypeRef{int32}, kFieldPrivate);
    boneWeight.FieldOf("m_BoneIndex2", &BoneWeight::boneIndex2, TypeRef{int32}, kFieldPrivate);
    boneWeight.FieldOf("m_BoneIndex3", &BoneWeight::boneIndex3, TypeRef{int32}, kFieldPrivate);
    // The first template argument has to match the field's type: float for the weights, int32_t
    // for the indices. A mismatch fails to compile.
    boneWeight.InstanceMethod<&BoneWeightGet<float, &BoneWeight::weight0>>("get_weight0");
    boneWeight.InstanceMethod<&BoneWeightSet<float, &BoneWeight::weight0>>("set_weight0");
    boneWeight.InstanceMethod<&BoneWeightGet<float, &BoneWeight::weight1>>("get_weight1");
    boneWeight.InstanceMethod<&BoneWeightSet<float, &BoneWeight::weight1>>("set_weight1");
    boneWeight.InstanceMethod<&BoneWeightGet<float, &BoneWeight::weight2>>("get_weight2");
    boneWeight.InstanceMethod<&BoneWeightSet<float, &BoneWeight::weight2>>("set_weight2");
    boneWeight.InstanceMethod<&BoneWeightGet<float, &BoneWeight::weight3>>("get_weight3");
    boneWeight.InstanceMethod<&BoneWeightSet<float, &BoneWeight::weight3>>("set_weight3");
    boneWeight.InstanceMethod<&BoneWeightGet<int32_t, &BoneWeight::boneIndex0>>("get_boneIndex0");
    boneWeight.InstanceMethod<&BoneWeightSet<int32_t, &BoneWeight::boneIndex0>>("set_boneIndex0");
    boneWeight.InstanceMethod<&BoneWeightGet<int32_t, &BoneWeight::boneIndex1>>("get_boneIndex1");
    boneWeight.InstanceMethod<&BoneWeightSet<int32_t, &BoneWeight::boneIndex1>>("set_boneIndex1");
    boneWeight.InstanceMethod<&BoneWeightGet<int32_t, &BoneWeight::boneIndex2>>("get_boneIndex2");
    boneWeight.InstanceMethod<&BoneWeightSet<int32_t, &BoneWeight::boneIndex2>>("set_boneIndex2");
    boneWeight.InstanceMethod<&BoneWeightGet<int32_t, &BoneWeight::boneIndex3>>("get_boneIndex3");
    boneWeight.InstanceMethod<&BoneWeightSet<int32_t, &BoneWeight::boneIndex3>>("set_boneIndex3");
    boneWeight.InstanceMethod<&BoneWeight_GetHashCode>("GetHashCode", kOverride);
    boneWeight.InstanceMethod<&BoneWeight_Equals>("Equals", kOverride);

    // The physics queries declare Ray for their ray forms; whichever runs first declares it.
    if (ClassFromName(image, "VeltoEngine", "Ray") == nullptr)
    {
        // The fields are added only in this branch; when Ray already exists, its earlier
        // declaration has to have supplied them.
        auto declared = DeclareValueType<Ray>(image, "VeltoEngine", "Ray");
        declared.Field("m_Origin", &Ray::origin, kFieldPrivate);
        declared.Field("m_Direction", &Ray::direction, kFieldPrivate);
    }
    // Looked up again by name so that the methods are added whether or not the branch above ran.
    ClassBuilder<Ray> ray(ClassFromName(image, "VeltoEngine", "Ray"));
    ray.InstanceMethod<&Ray_ctor>(".ctor");
    ray.InstanceMethod<&RayGetOrigin>("get_origin");
    ray.InstanceMethod<&RayGetDirection>("get_direction");
    ray.InstanceMethod<&Ray_GetPoint>("GetPoint");
    ray.InstanceMethod<&Ray_ToString>("ToString", kOverride);

    // Start and length are declared without the private flag. The keyboard's selection is passed
    // in this type.
    auto rangeInt = DeclareValueType<RangeInt>(image, "VeltoEngine", "RangeInt");
    rangeInt.FieldOf("start", &RangeInt::start, TypeRef{int32});
    rangeInt.FieldOf("length", &RangeInt::length, TypeRef{int32});
    rangeInt.InstanceMethod<&RangeInt_ctor>(".ctor");
    rangeInt.InstanceMethod<&RangeInt_get_end>("get_end");

    // Adds methods to an existing class and declares no fields. Of the key's values, time alone
    // gets accessors here.
    ClassBuilder<Keyframe> keyframe(ClassFromName(image, "VeltoEngine", "Keyframe"));
    keyframe.InstanceMethod<&Keyframe_ctor>(".ctor");
    keyframe.InstanceMethod<&Keyframe_ctorSlopes>(".ctor");
    keyframe.InstanceMethod<&KeyframeGetTime>("get_time");
    keyframe.InstanceMethod<&KeyframeSetTime>("set_time");
}
