/*
 * Gives the runtime the declarations that script-field serialization looks up by name, and the few
 * functions behind them. RegisterSerializationApiImage hands DeclareSerializationApi to the
 * runtime as the contents callback of the core module image, and that callback ties each managed
 * name to a C++ type, member or function. The two attribute classes with data only keep a string
 * for their getter. Gradient and RectOffset instead stand for native values, which their
 * constructors and finalizers create and release by passing the managed object itself to internal
 * calls.
 */
#include "ManagedApi/CoreModule/SerializationApi.h"

#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

namespace VeltoEngine
{
    // A pure marker: it carries no data, so the only thing to ask about it is whether a field has
    // it.
    class SerializeField : public managed::Object
    {
    };
    // Reading a field also fills it from data stored under the attribute's former name.
    class FormerlySerializedAsAttribute : public managed::Object
    {
    public:
        // Written by the constructor and read through get_oldName; managed code sees it as
        // private.
        managed::String* m_oldName;
    };
    // Names the native class a managed class stands for.
    class NativeClassAttribute : public managed::Object
    {
    public:
        managed::String* m_QualifiedNativeName;
    };
    // Keeps the reference as given, with no copy and no check, so a null name comes back as null
    // from the getter. NativeClass_ctor works the same way.
    void FormerlySerializedAs_ctor(FormerlySerializedAsAttribute* self, managed::String* oldName) { self->m_oldName = oldName; }
    managed::String* FormerlySerializedAs_get_oldName(FormerlySerializedAsAttribute* self) { return self->m_oldName; }
    void NativeClass_ctor(NativeClassAttribute* self, managed::String* name) { self->m_QualifiedNativeName = name; }
    managed::String* NativeClass_get_QualifiedNativeName(NativeClassAttribute* self) { return self->m_QualifiedNativeName; }

    // The finalizers release their native values on the finalizer thread: the releasing calls only
    // free memory the object owns.
    void Gradient_Construct(Gradient* self)
    {
        // The slot is a function-local static, so one slot serves all gradients and lasts between
        // calls. The engine function is chosen by this string, so its spelling matters, down to
        // the missing parameter list that the RectOffset names do have.
        static managed::InternalCallSlot slot{"VeltoEngine.Gradient::Init"};
        managed::CallInternal<void(managed::Object*)>(slot, self);
    }
    void Gradient_Finalize(Gradient* self)
    {
        // Runs without a condition, unlike RectOffset_Finalize, because a gradient has no field
        // that could name another owner of its native value.
        static managed::InternalCallSlot slot{"VeltoEngine.Gradient::Cleanup"};
        managed::CallInternal<void(managed::Object*)>(slot, self);
    }
    void RectOffset_ctor(RectOffset* self)
    {
        // Leaves m_SourceStyle alone. Managed objects start zeroed, so a rect offset made this way
        // has no style and must free its own record later.
        static managed::InternalCallSlot slot{"VeltoEngine.RectOffset::Init()"};
        managed::CallInternal<void(managed::Object*)>(slot, self);
    }
    // m_SourceStyle decides ownership. Null means the object frees its record; non-null means the
    // record is borrowed, and freeing it here would leave the style pointing at released memory.
    void RectOffset_Finalize(RectOffset* self)
    {
        // A style's record lives and dies with the style.
        if (self->m_SourceStyle != nullptr)
            return;
        static managed::InternalCallSlot slot{"VeltoEngine.RectOffset::Cleanup()"};
        managed::CallInternal<void(managed::Object*)>(slot, self);
    }

    // Runs with the image it has to fill. Base classes and field types are fetched from the core
    // library, so that library's classes must be available by then.
    void DeclareSerializationApi(managed::Image* image)
    {
        using namespace managed;
        DeclareClass<SerializeField>(image, "VeltoEngine", "SerializeField", GetCoreClass("System", "Attribute"), kClassPublic | kClassSealed);
        Class* attribute = GetCoreClass("System", "Attribute");
        auto formerly = DeclareClass<FormerlySerializedAsAttribute>(image, "VeltoEngine.Serialization", "FormerlySerializedAsAttribute", attribute,
                                                                    kClassPublic | kClassSealed);
        formerly.Field("m_oldName", &FormerlySerializedAsAttribute::m_oldName, kFieldPrivate);
        formerly.InstanceMethod<&FormerlySerializedAs_ctor>(".ctor");
        formerly.InstanceMethod<&FormerlySerializedAs_get_oldName>("get_oldName");
        auto nativeClass = DeclareClass<NativeClassAttribute>(image, "VeltoEngine", "NativeClassAttribute", attribute, kClassPublic | kClassSealed);
        nativeClass.Field("m_QualifiedNativeName", &NativeClassAttribute::m_QualifiedNativeName, kFieldPrivate);
        nativeClass.InstanceMethod<&NativeClass_ctor>(".ctor");
        nativeClass.InstanceMethod<&NativeClass_get_QualifiedNativeName>("get_QualifiedNativeName");
        // Both callbacks take no arguments (the empty braces) and return void. They are abstract,
        // so a script class that implements the interface supplies both bodies.
        auto receiver = DeclareInterface(image, "VeltoEngine", "ISerializationCallbackReceiver");
        TypeRef voidType{GetCoreClass("System", "Void")};
        receiver.AbstractMethod("OnBeforeSerialize", {}, voidType);
        receiver.AbstractMethod("OnAfterDeserialize", {}, voidType);

        Class* single = GetCoreClass("System", "Single");
        Class* byteClass = GetCoreClass("System", "Byte");
        // The engine-object calls declare Vector3 too; whichever runs first declares it (with its fields).
        if (ClassFromName(image, "VeltoEngine", "Vector3") == nullptr)
        {
            auto vector3 = DeclareValueType<Vector3>(image, "VeltoEngine", "Vector3");
            vector3.FieldOf("x", &Vector3::x, TypeRef{single});
            vector3.FieldOf("y", &Vector3::y, TypeRef{single});
            vector3.FieldOf("z", &Vector3::z, TypeRef{single});
        }
        // Four one-byte channels, declared as System.Byte, so a channel holds 0 to 255.
        auto color32 = DeclareValueType<Color32>(image, "VeltoEngine", "Color32");
        color32.FieldOf("r", &Color32::r, TypeRef{byteClass});
        color32.FieldOf("g", &Color32::g, TypeRef{byteClass});
        color32.FieldOf("b", &Color32::b, TypeRef{byteClass});
        color32.FieldOf("a", &Color32::a, TypeRef{byteClass});
        // From here to PropertyName the types get a name and their C++ type but no field list, so
        // this function offers no fields of theirs to find by name.
        DeclareValueType<Matrix4x4>(image, "VeltoEngine", "Matrix4x4");
        DeclareValueType<Vector2>(image, "VeltoEngine", "Vector2");
        DeclareValueType<Vector2Int>(image, "VeltoEngine", "Vector2Int");
        DeclareValueType<Vector3Int>(image, "VeltoEngine", "Vector3Int");
        DeclareValueType<Vector4>(image, "VeltoEngine", "Vector4");
        DeclareValueType<Color>(image, "VeltoEngine", "Color");
        DeclareValueType<Rect>(image, "VeltoEngine", "Rect");
        DeclareValueType<RectInt>(image, "VeltoEngine", "RectInt");
        DeclareValueType<Bounds>(image, "VeltoEngine", "Bounds");
        DeclareValueType<BoundsInt>(image, "VeltoEngine", "BoundsInt");
        DeclareValueType<LayerMask>(image, "VeltoEngine", "LayerMask");
        DeclareValueType<PropertyName>(image, "VeltoEngine", "PropertyName");

        DeclareAnimationCurveClasses(image);
        auto gradient = DeclareClass<Gradient>(image, "VeltoEngine", "Gradient", nullptr, kClassPublic | kClassSerializable);
        gradient.Field("m_Ptr", &Gradient::m_Ptr, kFieldPrivate);
        gradient.InstanceMethod<&Gradient_Construct>(".ctor");
        // The name together with the virtual flag makes this an override of System.Object's
        // Finalize, which is the method the garbage collector runs.
        gradient.InstanceMethod<&Gradient_Finalize>("Finalize", kMethodPrivate | kMethodVirtual);
        auto offset = DeclareClass<RectOffset>(image, "VeltoEngine", "RectOffset", nullptr, kClassPublic | kClassSerializable);
        offset.Field("m_Ptr", &RectOffset::m_Ptr, kFieldPrivate);
        // Typed as System.Object, matching the C++ member, so no style class has to be declared
        // before this one.
        offset.FieldOf("m_SourceStyle", &RectOffset::m_SourceStyle, TypeRef{GetCoreClass("System", "Object")}, kFieldPrivate);
        // The cast fixes the signature, so the template argument stays unambiguous where other
        // RectOffset_ctor overloads are visible.
        offset.InstanceMethod<static_cast<void (*)(RectOffset*)>(&RectOffset_ctor)>(".ctor");
        offset.InstanceMethod<&RectOffset_Finalize>("Finalize", kMethodPrivate | kMethodVirtual);
    }
}

void RegisterSerializationApiImage()
{
    // Makes repeated calls harmless: the core module's registration and a test may both get here,
    // and a second registration would add the same contents again.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &VeltoEngine::DeclareSerializationApi);
}
