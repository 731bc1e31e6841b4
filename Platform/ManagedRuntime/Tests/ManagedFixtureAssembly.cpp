/*
 * Describes C++ fixture classes to the managed runtime and holds the method bodies too long for
 * the header. DeclareFixtureAssembly works in two passes over one image: it first creates the
 * classes, storing their handles in g_FixtureClasses, then attaches fields, methods, constants and
 * attributes to them. DeclareEngineCoreModule does the same for a second image and adds one more
 * handle to that global. Tests read the handles through Classes(), and FailTwoDeep reads them
 * while it runs, so the declare functions have to come first.
 */
#include "Platform/ManagedRuntime/Tests/ManagedFixtures.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

namespace fixtures
{
    // Static storage makes each handle null until one of the declare functions below assigns it.
    FixtureClasses g_FixtureClasses;

    const FixtureClasses& Classes() { return g_FixtureClasses; }

    // Leaves by the raise, so no String is returned. The text is passed on as a message, never as
    // a format, and "message" becomes the exception's parameter name.
    String* Animal::Fail(String* message)
    {
        char* text = managed::StringToUtf8(message);
        managed::Object* exception = managed::ExceptionNewArgument(text, "message");
        // Freed before the raise: RaiseException leaves by a C++ throw, so a call placed after it
        // would not run and the text would leak.
        managed::FreeText(text);
        managed::RaiseException(exception);
    }

    // Calls Fail through the runtime without a slot, so the exception passes through this frame.
    int32_t Animal::FailTwoDeep(String* message)
    {
        // Found by name and parameter count, even though Fail is declared with kMethodPrivate.
        managed::Method* fail = managed::ClassGetMethodFromName(g_FixtureClasses.animal, "Fail", 1);
        void* args[] = {message};
        // The null slot lets the raise continue as a C++ throw, so the return below is not reached
        // when Fail raises. The outer invoke that does have a slot catches it.
        managed::RuntimeInvoke(fail, this, args, nullptr);
        return 1;
    }

    int32_t Animal::CallPoke(int32_t value)
    {
        // One static slot serves calls from different Animals. Binding is still requested on each
        // call, which is how a later registration takes effect: with 5 as the value, a doubling
        // function gives 10 and a tripling one registered afterwards gives 15.
        static managed::InternalCallSlot slot{"Fixtures.Animal::INTERNAL_Poke(System.Int32)"};
        // The registered function is kept as an untyped pointer, so this signature must be matched
        // by hand: the target object first, then the value.
        return managed::BindInternalCallAs<int32_t(Animal*, int32_t)>(slot)(this, value);
    }

    // Returns an object, as the interface's get_Current does, so the int is boxed and callers
    // unbox it as int32_t.
    Object* Counter::Current()
    {
        return managed::ValueBox(managed::GetCoreClass("System", "Int32"), &m_Current);
    }

    // Prints the arguments in parameter order, so one string comparison shows whether each arrived
    // in its place and at full width. A null object prints "null" and a null array prints length
    // 0.
    String* Receiver::Describe(bool flag, int32_t number, float real, String* text, Object* object, Vector3 vector, Array* array,
                               BigFlags flags, int64_t big, void* pointer)
    {
        char* chars = managed::StringToUtf8(text);
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "%d %d %.1f %s %s %.1f,%.1f,%.1f %zu %lld %lld %p", flag ? 1 : 0, number, double(real),
                      chars, object ? managed::ClassGetName(managed::ObjectGetClass(object)) : "null", double(vector.x),
                      double(vector.y), double(vector.z), array ? managed::ArrayGetLength(array) : size_t(0),
                      static_cast<long long>(flags), static_cast<long long>(big), pointer);
        managed::FreeText(chars);
        return managed::StringNew(buffer);
    }

    // Constructors are free functions that take the object as first parameter, because C++ offers
    // no pointer to a real constructor. The counter lets a test see whether this one ran.
    void AnimalConstruct(Animal* self)
    {
        self->m_Legs = 4;
        ++g_AnimalConstructed;
    }
    void OrderConstruct(OrderAttribute* self, int32_t order) { self->m_Order = order; }
    // Takes Animal* because Thrower, which uses it, has no C++ class of its own and derives from
    // Animal.
    void ThrowingConstruct(Animal*) { managed::RaiseByName("System", "InvalidOperationException", "constructor failed"); }

    // Order matters inside the first pass too: a base or enclosing class must exist before it is
    // passed on, so animal precedes dog, outer precedes inner and withBuffer precedes dataBuffer.
    void DeclareFixtureAssembly(managed::Image* image)
    {
        using namespace managed;
        FixtureClasses& c = g_FixtureClasses;
        c.image = image;
        Class* int32 = GetCoreClass("System", "Int32");

        // Declarations first: members refer to each other's classes.
        auto serializeField = DeclareDerivedClass(image, "Fixtures", "SerializeField", GetCoreClass("System", "Attribute"));
        c.serializeField = serializeField;
        auto order = DeclareClass<OrderAttribute>(image, "Fixtures", "DefaultExecutionOrder", GetCoreClass("System", "Attribute"));
        c.order = order;
        auto vector3 = DeclareValueType<Vector3>(image, "Fixtures", "Vector3");
        c.vector3 = vector3;
        auto quaternion = DeclareValueType<Quaternion>(image, "Fixtures", "Quaternion");
        auto matrix = DeclareValueType<Matrix4x4>(image, "Fixtures", "Matrix4x4");
        c.matrix = matrix;
        auto rect = DeclareValueType<Rect>(image, "Fixtures", "Rect");
        auto bounds = DeclareValueType<Bounds>(image, "Fixtures", "Bounds");
        c.bounds = bounds;
        auto color32 = DeclareValueType<Color32>(image, "Fixtures", "Color32");
        c.color32 = color32;
        auto keyframe = DeclareValueType<Keyframe>(image, "Fixtures", "Keyframe");
        c.keyframe = keyframe;
        auto bigFlags = DeclareEnum<BigFlags>(image, "Fixtures", "BigFlags");
        c.bigFlags = bigFlags;
        auto animal = DeclareClass<Animal>(image, "Fixtures", "Animal", nullptr, kClassPublic | kClassSerializable);
        c.animal = animal;
        auto dog = DeclareClass<Dog>(image, "Fixtures", "Dog", animal);
        c.dog = dog;
        auto thrower = DeclareDerivedClass(image, "Fixtures", "Thrower", animal);
        c.thrower = thrower;
        auto outer = DeclareClass<Outer>(image, "Fixtures", "Outer");
        c.outer = outer;
        auto inner = DeclareClass<Inner>(image, "Fixtures", "Inner", nullptr, kClassNestedPublic, outer);
        c.inner = inner;
        // Nested in inner, which is itself nested in outer, giving a chain three classes deep.
        auto deep = DeclareDerivedClass(image, "Fixtures", "Deep", nullptr, kClassNestedPublic, inner);
        // The `1 suffix is the .NET way of writing the generic parameter count into the name, so
        // it has to agree with the last argument.
        auto pool = DeclareClass<Pool>(image, "Fixtures", "Pool`1", nullptr, kClassPublic, nullptr, 1);
        c.pool = pool;
        auto counter = DeclareClass<Counter>(image, "Fixtures", "Counter");
        c.counter = counter;
        auto allFields = DeclareClass<AllFields>(image, "Fixtures", "AllFields");
        c.allFields = allFields;
        auto receiver = DeclareClass<Receiver>(image, "Fixtures", "Receiver");
        c.receiver = receiver;
        auto withBuffer = DeclareValueType<WithBuffer>(image, "Fixtures", "WithBuffer");
        c.withBuffer = withBuffer;
        auto dataBuffer = DeclareValueType<DataBuffer>(image, "Fixtures", "<data>e__FixedBuffer", kClassSealed, withBuffer);
        c.dataBuffer = dataBuffer;
        (void)deep;

        order.Field("m_Order", &OrderAttribute::m_Order);
        order.InstanceMethod<&OrderConstruct>(".ctor");

        vector3.Field("x", &Vector3::x);
        vector3.Field("y", &Vector3::y);
        vector3.Field("z", &Vector3::z);
        vector3.Method<&Vector3::Dot>("Dot");
        vector3.Method<&Vector3::Scale>("Scale");
        // Quaternion, Rect, Color32 and Keyframe declare fields for some of their members only.
        // Quaternion's y, z and w take up space in the struct but have no metadata.
        quaternion.Field("x", &Quaternion::x);
        rect.Field("x", &Rect::x);
        bounds.Field("m_Center", &Bounds::center);
        bounds.Field("m_Extents", &Bounds::extents);
        color32.Field("r", &Color32::r);
        color32.Field("a", &Color32::a);
        keyframe.Field("m_Time", &Keyframe::time);
        keyframe.Field("m_WeightedMode", &Keyframe::weightedMode);
        // value__ is the instance field that holds a .NET enum's number. It has no C++ member to
        // point at, so its offset is given directly: 16, where a boxed value's data begins.
        bigFlags.FieldAt("value__", TypeRef{GetCoreClass("System", "Int64")}, 16);
        bigFlags.Constant("None", BigFlags::None);
        bigFlags.Constant("Far", BigFlags::Far);

        animal.Attribute(order, {-50});
        // Attribute applies to whatever the chain last returned: here the field, in the line above
        // the class itself.
        animal.Field("m_Name", &Animal::m_Name).Attribute(serializeField);
        animal.Field("m_Legs", &Animal::m_Legs, kFieldPrivate);
        animal.InstanceMethod<&AnimalConstruct>(".ctor");
        // Has to be declared virtual on both Animal and Dog for a lookup on a Dog object to reach
        // Dog's body. Add is declared with Method and resolves to itself.
        animal.VirtualMethod<&Animal::Speak>("Speak");
        animal.Method<&Animal::Add>("Add").ParamName(0, "a").ParamName(1, "b");
        // A second "Add" with one parameter. Lookups tell the overloads apart by count, and Dog
        // adds a third with three.
        animal.Method<&Animal::AddOne>("Add");
        animal.Method<&Animal::Twice>("Twice");
        animal.Method<&Animal::Fail>("Fail", kMethodPrivate);
        animal.Method<&Animal::FailTwoDeep>("FailTwoDeep");
        animal.Method<&Animal::CallPoke>("CallPoke").Attribute(serializeField);
        // Shares Twice's body, so a call doubles its argument. What it adds is a method with one
        // generic parameter in its metadata.
        animal.Method<&Animal::Twice>("Identity").GenericParameters(1);

        dog.Field("m_Tricks", &Dog::m_Tricks);
        dog.VirtualMethod<&Dog::Speak>("Speak");
        dog.Method<&Dog::Add3>("Add");

        thrower.InstanceMethod<&ThrowingConstruct>(".ctor");
        thrower.FieldAt("extra", TypeRef{GetCoreClass("System", "Int64")});

        outer.Field("m_Value", &Outer::m_Value);
        inner.Field("m_Depth", &Inner::m_Depth);

        // FieldOf spells out the managed type where the C++ type says too little: Array* does not
        // tell the element type, which here is the class's own generic parameter 0.
        pool.FieldOf("_items", &Pool::m_Items, ArrayOfGenericParameter(0), kFieldPrivate);
        pool.Field("_size", &Pool::m_Size, kFieldPrivate);
        pool.Field("_version", &Pool::m_Version, kFieldPrivate);

        counter.Implements(GetCoreClass("System.Collections", "IEnumerator"));
        counter.Field("m_Current", &Counter::m_Current);
        counter.Field("m_Limit", &Counter::m_Limit);
        counter.Method<&Counter::MoveNext>("MoveNext");
        // The interface-qualified name marks an explicit implementation. Resolving IEnumerator's
        // get_Current on a Counter must arrive here although the method's name differs.
        counter.Method<&Counter::Current>("System.Collections.IEnumerator.get_Current", kMethodPrivate);

        allFields.Field("m_Bool", &AllFields::m_Bool);
        allFields.Field("m_Char", &AllFields::m_Char);
        allFields.Field("m_SByte", &AllFields::m_SByte);
        allFields.Field("m_Byte", &AllFields::m_Byte);
        allFields.Field("m_Int16", &AllFields::m_Int16);
        allFields.Field("m_UInt16", &AllFields::m_UInt16);
        allFields.Field("m_Int32", &AllFields::m_Int32);
        allFields.Field("m_UInt32", &AllFields::m_UInt32);
        allFields.Field("m_Int64", &AllFields::m_Int64);
        allFields.Field("m_UInt64", &AllFields::m_UInt64);
        allFields.Field("m_Single", &AllFields::m_Single);
        allFields.Field("m_Double", &AllFields::m_Double);
        allFields.Field("m_String", &AllFields::m_String);
        allFields.Field("m_Vector", &AllFields::m_Vector);
        allFields.Field("m_Animal", &AllFields::m_Animal);
        allFields.Field("m_Object", &AllFields::m_Object);
        allFields.FieldOf("m_Numbers", &AllFields::m_Numbers, ArrayOf(int32));
        allFields.Field("m_Pointer", &AllFields::m_Pointer);
        // Builds the closed generic type from Pool`1 with one type argument, Int32; &int32 serves
        // as an array of length one.
        allFields.FieldOf("m_Pool", &AllFields::m_Pool, TypeRef{ClassInflate(pool, &int32, 1)});
        allFields.Field("m_Flags", &AllFields::m_Flags);
        allFields.Field("m_Hidden", &AllFields::m_Hidden, kFieldPrivate | kFieldInitOnly);
        allFields.Field("m_Transient", &AllFields::m_Transient, kFieldPublic | kFieldNotSerialized);
        allFields.StaticField("s_Shared", &AllFields::s_Shared);
        allFields.Constant("Limit", int32_t(7));

        // Parameter indexes start at 0, so 6 is the Array*, whose element type the C++ signature
        // cannot express.
        receiver.Method<&Receiver::Describe>("Describe").Param(6, ArrayClassOf(int32, 1));
        receiver.Method<&Receiver::Produce>("Produce");
        receiver.Method<&Receiver::Make>("Make");

        withBuffer.Field("count", &WithBuffer::count);
        // The attribute's element type and length must match DataBuffer: one named element plus
        // rest[7] makes eight Int32, 32 bytes.
        withBuffer.Field("data", &WithBuffer::data)
            .Attribute(GetCoreClass("System.Runtime.CompilerServices", "FixedBufferAttribute"), {int32, 8});
        dataBuffer.Field("FixedElementField", &DataBuffer::FixedElementField);
    }

    // Adds nothing to the base, so the declared class has the layout of managed::Exception and can
    // be read as one.
    class VeltoExceptionObject : public managed::Exception
    {
    };

    void DeclareEngineCoreModule(managed::Image* image)
    {
        using namespace managed;
        DeclareClass<VeltoExceptionObject>(image, "VeltoEngine", "VeltoException", GetCoreClass("System", "Exception"));
        auto engineObject = DeclareClass<EngineObject>(image, "VeltoEngine", "Object");
        engineObject.Field("m_CachedPtr", &EngineObject::m_CachedPtr, kFieldPrivate);
        g_FixtureClasses.engineObject = engineObject;
    }
}
