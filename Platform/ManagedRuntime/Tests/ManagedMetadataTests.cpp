/*
 * Checks what the metadata queries answer about images, classes, fields, methods, attributes and
 * System.Type objects. Apart from the test on overloaded constructors, each test starts from
 * fixtures::Classes() and compares the answers with the class pointers it hands out. Classes,
 * inflated methods and type objects are compared by address, so asking twice for the same thing
 * must give the same pointer. Tests that declare something extra do so in an image of their own,
 * which leaves the member counts and orders of the shared fixtures unchanged. Those declarations
 * last for the whole process, so a repeated run has to cope with finding them already there.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedMetadata.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Tests/ManagedFixtures.h"

using namespace managed;

namespace
{
    // Takes over a text the runtime allocated: the characters are copied before FreeText, so the
    // caller's pointer is dead afterwards and the comparison works on the copy. The text must not
    // be null, since std::string cannot be built from a null pointer.
    std::string OwnedText(char* text)
    {
        std::string copy(text);
        FreeText(text);
        return copy;
    }

    // Only looks the image up and registers nothing; both tests that use it call
    // fixtures::Classes() first.
    Image* FixtureImage() { return ImageFromName("Fixtures.dll"); }
}

TEST(ManagedMetadataLookup, ClassesByNamespaceNameAndNestedPath)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    EXPECT_EQ(ClassFromName(FixtureImage(), "Fixtures", "Animal"), c.animal);
    // A slash separates nesting levels in a lookup, whereas ClassGetFullName writes the same class
    // with a plus sign.
    EXPECT_EQ(ClassFromName(FixtureImage(), "Fixtures", "Outer/Inner"), c.inner);
    // Stops the test on null, because the next line passes the same lookup on to
    // ClassGetDeclaringType.
    ASSERT_NE(ClassFromName(FixtureImage(), "Fixtures", "Outer/Inner/Deep"), nullptr);
    EXPECT_EQ(ClassGetDeclaringType(ClassFromName(FixtureImage(), "Fixtures", "Outer/Inner/Deep")), c.inner);
    // The backtick and the argument count are part of a generic definition's name, so the lookup
    // has to spell them out.
    EXPECT_EQ(ClassFromName(FixtureImage(), "Fixtures", "Pool`1"), c.pool);
    // Nested classes are not top-level, and an outer class that does not nest the name gives null.
    EXPECT_EQ(ClassFromName(FixtureImage(), "Fixtures", "Inner"), nullptr);
    EXPECT_EQ(ClassFromName(FixtureImage(), "Fixtures", "Animal/Inner"), nullptr);
    EXPECT_EQ(ClassFromName(FixtureImage(), "Fixtures", "Missing"), nullptr);
    EXPECT_EQ(ClassFromName(FixtureImage(), "Other", "Animal"), nullptr);
    EXPECT_EQ(ClassFromName(GetCoreImage(), "System", "Int32"), GetCoreClass("System", "Int32"));
    EXPECT_EQ(ClassGetDeclaringType(c.inner), c.outer);
    EXPECT_EQ(ClassGetNestedTypeCount(c.outer), 1);
    EXPECT_EQ(ClassGetNestedType(c.outer, 0), c.inner);
    // The assembly name comes without the extension, although the image is looked up as
    // "Fixtures.dll".
    EXPECT_STREQ(ClassGetAssemblyName(c.animal), "Fixtures");
}

TEST(ManagedMetadataLookup, ANameAskedAgainGivesItsClassAlsoFromAReusedBufferAndOnceDeclaredLater)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    struct Case
    {
        Image* image;
        const char* nameSpace;
        const char* name;
        Class* expected;
    };
    // The entries vary one part of the key at a time: "Animal" is asked for in "Fixtures" and in
    // the empty namespace, and neighbouring entries switch image. An answer remembered by name
    // alone would therefore be wrong somewhere in the list.
    const Case cases[] = {
        {FixtureImage(), "Fixtures", "Animal", c.animal},
        {FixtureImage(), "Fixtures", "Outer/Inner", c.inner},
        {FixtureImage(), "Fixtures", "Missing", nullptr},
        {GetCoreImage(), "System", "Int32", GetCoreClass("System", "Int32")},
        {FixtureImage(), "", "Animal", nullptr},
        {GetCoreImage(), "System", "Object", GetCoreClass("System", "Object")},
    };
    // The same two buffers carry every name, twice over, on this thread and on others.
    auto askAll = [&]() {
        // The addresses stay the same while the text changes: the buffer that held "Animal" holds
        // "Outer/Inner" on the next pass. A lookup that remembered the pointer instead of the
        // characters would return the previous class. Being locals, the buffers are not shared
        // between threads.
        char nameSpace[64], name[64];
        // The second round asks for names that were already answered in the first, including
        // "Missing", whose null has to stay null.
        for (int round = 0; round < 2; ++round)
            for (const Case& k : cases)
            {
                std::snprintf(nameSpace, sizeof nameSpace, "%s", k.nameSpace);
                std::snprintf(name, sizeof name, "%s", k.name);
                EXPECT_EQ(ClassFromName(k.image, nameSpace, name), k.expected) << k.nameSpace << "." << k.name;
            }
    };
    // This thread asks first, so the three threads below ask for names that have been looked up
    // before, and do so at the same time as each other.
    askAll();
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(askAll);
    for (std::thread& thread : threads)
        thread.join();

    // A name that named nothing names the class declared under it afterwards.
    static int s_Round = 0;
    // The counter gives each run in one process a fresh name, Late0 and then Late1. With a fixed
    // name, a repeated run would find the class declared earlier and the null check below would
    // fail.
    const std::string lateName = "Late" + std::to_string(s_Round++);
    Image* image = ImageFromName("LateNames.dll");
    if (image == nullptr)
        image = CreateImage("LateNames.dll");
    // This miss has to come before the declaration: it gives the lookup the chance to remember
    // that the name means nothing, which the query after the declaration must not still report.
    EXPECT_EQ(ClassFromName(image, "Tests", lateName.c_str()), nullptr);
    Class* late = DeclareDerivedClass(image, "Tests", lateName.c_str(), GetCoreClass("System", "Object")).Get();
    EXPECT_EQ(ClassFromName(image, "Tests", lateName.c_str()), late);

    // Its array class, made while several threads ask for it, is one class.
    std::vector<Class*> arrays(4, nullptr);
    // Drops the threads that were already joined. If they stayed in the vector, the next loop
    // would join them a second time, which throws std::system_error.
    threads.clear();
    // Each thread writes only its own slot, so the vector needs no lock; the index is captured by
    // value because the loop goes on changing it.
    for (size_t t = 0; t < arrays.size(); ++t)
        threads.emplace_back([&, t]() { arrays[t] = ArrayClassOf(late, 1); });
    for (std::thread& thread : threads)
        thread.join();
    // Without this check, four null results would pass the comparison below as one and the same
    // class.
    ASSERT_NE(arrays[0], nullptr);
    for (Class* array : arrays)
        EXPECT_EQ(array, arrays[0]);
    EXPECT_EQ(ArrayClassOf(late, 1), arrays[0]);
    EXPECT_EQ(ClassGetElementClass(arrays[0]), late);
    // The rank belongs to the identity of an array class: the same element type with two
    // dimensions is another class.
    EXPECT_NE(ArrayClassOf(late, 2), arrays[0]);
    EXPECT_EQ(ClassGetRank(ArrayClassOf(late, 2)), 2);
}

TEST(ManagedMetadataLookup, FullAndAssemblyQualifiedNames)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    Class* int32 = GetCoreClass("System", "Int32");
    struct Case { Class* klass; const char* fullName; };
    // One entry for each form a name can take here: plain, nested with a plus sign, a
    // one-dimensional array, a rank 2 array with one comma between the brackets, and a generic
    // instance with its argument in brackets.
    const Case cases[] = {
        {c.animal, "Fixtures.Animal"},
        {c.inner, "Fixtures.Outer+Inner"},
        {ArrayClassOf(int32, 1), "System.Int32[]"},
        {ArrayClassOf(c.vector3, 2), "Fixtures.Vector3[,]"},
        {ClassInflate(c.pool, &int32, 1), "Fixtures.Pool`1[System.Int32]"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(OwnedText(ClassGetFullName(test.klass)), test.fullName);
    EXPECT_EQ(OwnedText(ClassGetAssemblyQualifiedName(c.dog)), "Fixtures.Dog, Fixtures");
    // The by-reference form of a class is told apart by the ampersand after its name.
    EXPECT_EQ(OwnedText(TypeGetName(ClassGetByRefType(int32))), "System.Int32&");
}

TEST(ManagedMetadataClasses, KindsFlagsParentsAndSubclassing)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    Class* object = GetCoreClass("System", "Object");
    Class* enumerator = GetCoreClass("System.Collections", "IEnumerator");
    EXPECT_EQ(ClassGetParent(c.dog), c.animal);
    EXPECT_EQ(ClassGetParent(c.animal), object);
    EXPECT_EQ(ClassGetParent(object), nullptr);
    // Masked, so that other flags on the class do not matter to the test.
    EXPECT_EQ(ClassGetFlags(c.animal) & kClassSerializable, kClassSerializable);
    EXPECT_TRUE(ClassIsValueType(c.vector3));
    EXPECT_FALSE(ClassIsValueType(c.animal));
    EXPECT_TRUE(ClassIsEnum(c.bigFlags));
    EXPECT_EQ(ClassEnumBaseType(c.bigFlags), GetCoreClass("System", "Int64"));
    EXPECT_TRUE(ClassIsInterface(enumerator));
    // An interface counts as abstract as well.
    EXPECT_TRUE(ClassIsAbstract(enumerator));
    EXPECT_TRUE(ClassIsAbstract(GetCoreClass("System", "ValueType")));

    EXPECT_TRUE(ClassIsSubclassOf(c.dog, c.animal));
    // A class counts as a subclass of itself, so callers that need a strict subclass have to
    // compare the pointers too.
    EXPECT_TRUE(ClassIsSubclassOf(c.dog, c.dog));
    EXPECT_TRUE(ClassIsSubclassOf(c.vector3, object));
    // ClassIsSubclassOf also follows implemented interfaces, while ClassHasParent looks at base
    // classes alone; the same pair of classes gives false further down.
    EXPECT_TRUE(ClassIsSubclassOf(c.counter, enumerator));
    EXPECT_FALSE(ClassIsSubclassOf(c.animal, c.dog));
    EXPECT_TRUE(ClassHasParent(c.dog, c.animal));
    EXPECT_FALSE(ClassHasParent(c.counter, enumerator));
    EXPECT_FALSE(ClassHasParent(c.animal, c.dog));
}

TEST(ManagedMetadataClasses, GenericDefinitionsAndInstancesWithConcreteFieldTypes)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    Class* int32 = GetCoreClass("System", "Int32");
    Class* string = GetCoreClass("System", "String");
    // The arguments are passed as an array with a count; the address of a single variable serves
    // as an array of one.
    Class* ofInt = ClassInflate(c.pool, &int32, 1);
    Class* ofString = ClassInflate(c.pool, &string, 1);
    ASSERT_NE(ofInt, nullptr);
    // Inflating again with the same arguments gives the existing class, which is what makes
    // comparing instances by pointer meaningful.
    EXPECT_EQ(ClassInflate(c.pool, &int32, 1), ofInt);
    EXPECT_NE(ofInt, ofString);
    EXPECT_TRUE(ClassIsGeneric(c.pool));
    EXPECT_FALSE(ClassIsInflated(c.pool));
    EXPECT_TRUE(ClassIsInflated(ofInt));
    EXPECT_FALSE(ClassIsGeneric(ofInt));
    // The short name stays that of the definition, so it cannot tell two instances apart; the
    // arguments appear in the full name only.
    EXPECT_STREQ(ClassGetName(ofInt), "Pool`1");
    EXPECT_EQ(ClassGetGenericDefinition(ofInt), c.pool);
    EXPECT_EQ(ClassGetGenericArgument(ofInt, 0), int32);
    EXPECT_EQ(TypeGetTag(ClassGetType(ofInt)), kTypeGenericInstance);
    // A class that is not generic cannot be inflated and gives null.
    EXPECT_EQ(ClassInflate(c.animal, &int32, 1), nullptr);

    Field* items = ClassGetFieldFromName(ofInt, "_items");
    ASSERT_NE(items, nullptr);
    // The field belongs to the instance and has a concrete type: Int32[] here and String[] for the
    // instance over String.
    EXPECT_EQ(ClassFromType(FieldGetType(items)), ArrayClassOf(int32, 1));
    EXPECT_EQ(TypeGetTag(FieldGetType(items)), kTypeSZArray);
    // For an array type this gives the element class, not the array class that ClassFromType
    // returned above.
    EXPECT_EQ(TypeGetClassOrElementClass(FieldGetType(items)), int32);
    EXPECT_EQ(ClassFromType(FieldGetType(ClassGetFieldFromName(ofString, "_items"))), ArrayClassOf(string, 1));
    // The list layout: items 16, size 24, version 28.
    EXPECT_EQ(FieldGetOffset(items), 16);
    // After the 16 byte header, the 8 byte array reference fills 16 to 23, so the size starts at
    // 24; its 4 bytes put the version at 28.
    EXPECT_EQ(FieldGetOffset(ClassGetFieldFromName(ofInt, "_size")), 24);
    EXPECT_EQ(FieldGetOffset(ClassGetFieldFromName(ofInt, "_version")), 28);
}

TEST(ManagedMetadataFields, DeclarationOrderFlagsOffsetsAndTypeTags)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    struct Case { const char* name; uint8_t tag; };
    // The order of the entries is part of the test, since they are compared by index. Static and
    // literal fields are listed among the instance fields, and the enum m_Flags carries the value
    // type tag, not that of its underlying integer.
    const Case cases[] = {
        {"m_Bool", kTypeBoolean}, {"m_Char", kTypeChar}, {"m_SByte", kTypeI1}, {"m_Byte", kTypeU1},
        {"m_Int16", kTypeI2}, {"m_UInt16", kTypeU2}, {"m_Int32", kTypeI4}, {"m_UInt32", kTypeU4},
        {"m_Int64", kTypeI8}, {"m_UInt64", kTypeU8}, {"m_Single", kTypeR4}, {"m_Double", kTypeR8},
        {"m_String", kTypeString}, {"m_Vector", kTypeValueType}, {"m_Animal", kTypeClass}, {"m_Object", kTypeObject},
        {"m_Numbers", kTypeSZArray}, {"m_Pointer", kTypeIntPtr}, {"m_Pool", kTypeGenericInstance}, {"m_Flags", kTypeValueType},
        {"m_Hidden", kTypeI4}, {"m_Transient", kTypeI4}, {"s_Shared", kTypeObject}, {"Limit", kTypeI4},
    };
    // Has to stop the test on a mismatch, because the loop indexes the table with the class's own
    // field count.
    ASSERT_EQ(ClassGetFieldCount(c.allFields), int(std::size(cases)));
    for (int i = 0; i < ClassGetFieldCount(c.allFields); ++i)
    {
        Field* field = ClassGetField(c.allFields, i);
        SCOPED_TRACE(cases[i].name);
        EXPECT_STREQ(FieldGetName(field), cases[i].name);
        EXPECT_EQ(TypeGetTag(FieldGetType(field)), cases[i].tag);
        EXPECT_EQ(FieldGetParent(field), c.allFields);
    }
    fixtures::AllFields probe;
    // Measures from the start of the object, header included, which is the way FieldGetOffset
    // counts; the first field is therefore at 16 and not at 0.
    const auto offsetOf = [&probe](const void* member) { return int32_t(static_cast<const char*>(member) - reinterpret_cast<const char*>(&probe)); };
    EXPECT_EQ(FieldGetOffset(ClassGetField(c.allFields, 0)), 16);
    EXPECT_EQ(FieldGetOffset(ClassGetFieldFromName(c.allFields, "m_Double")), offsetOf(&probe.m_Double));
    EXPECT_EQ(FieldGetOffset(ClassGetFieldFromName(c.allFields, "m_Pool")), offsetOf(&probe.m_Pool));
    EXPECT_EQ(ClassFromType(FieldGetType(ClassGetFieldFromName(c.allFields, "m_Flags"))), c.bigFlags);

    EXPECT_EQ(FieldGetFlags(ClassGetFieldFromName(c.allFields, "m_Int32")), kFieldPublic);
    // Compared whole, so an extra flag on the field would fail here, unlike the masked checks
    // around it.
    EXPECT_EQ(FieldGetFlags(ClassGetFieldFromName(c.allFields, "m_Hidden")), kFieldPrivate | kFieldInitOnly);
    EXPECT_EQ(FieldGetFlags(ClassGetFieldFromName(c.allFields, "m_Transient")) & kFieldNotSerialized, kFieldNotSerialized);
    Field* shared = ClassGetFieldFromName(c.allFields, "s_Shared");
    EXPECT_EQ(FieldGetFlags(shared) & kFieldStatic, kFieldStatic);
    // The metadata points at the C++ variable itself, so managed and native code read and write
    // the same storage.
    EXPECT_EQ(FieldGetStaticAddress(shared), &fixtures::AllFields::s_Shared);
    Field* limit = ClassGetFieldFromName(c.allFields, "Limit");
    EXPECT_EQ(FieldGetFlags(limit), kFieldPublic | kFieldStatic | kFieldLiteral);
    // A literal has readable storage too, here an Int32 holding 7.
    EXPECT_EQ(*static_cast<int32_t*>(FieldGetStaticAddress(limit)), 7);

    // Lookup by name searches the bases; fields of the base are not listed by the derived class.
    EXPECT_EQ(ClassGetFieldFromName(c.dog, "m_Legs"), ClassGetFieldFromName(c.animal, "m_Legs"));
    // Counts only the field Dog declares itself, although the lookup by name above also finds
    // m_Legs of its base.
    EXPECT_EQ(ClassGetFieldCount(c.dog), 1);
    EXPECT_EQ(ClassGetFieldFromName(c.dog, "missing"), nullptr);
    // A field of a class without its own C++ type is laid out after the parent's.
    Field* extra = ClassGetFieldFromName(c.thrower, "extra");
    EXPECT_GE(FieldGetOffset(extra), int32_t(sizeof(fixtures::Animal)));
    // The instance has to be large enough to hold the 8 bytes of the added field, not just to
    // reach its offset.
    EXPECT_GE(ClassGetInstanceSize(c.thrower), FieldGetOffset(extra) + 8);
}

TEST(ManagedMetadataFields, ValueTypeLayoutsCountTheHeaderAndMatchTheNativeStructs)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    struct Case { Class* klass; int32_t size; };
    // Sizes without the header. A Vector3 is three 4 byte floats, 12 in all; the bounds are two of
    // those, 24; the enum has the 8 bytes of its Int64 base.
    const Case cases[] = {
        {c.vector3, 12}, {c.matrix, 64}, {c.keyframe, 28}, {c.color32, 4}, {c.bounds, 24}, {c.bigFlags, 8},
        {GetCoreClass("System", "Boolean"), 1}, {GetCoreClass("System", "Char"), 2}, {GetCoreClass("System", "Double"), 8},
        {GetCoreClass("System", "IntPtr"), 8},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(ClassGetName(test.klass));
        EXPECT_EQ(ClassGetValueSize(test.klass), test.size);
        EXPECT_EQ(ClassArrayElementSize(test.klass), test.size);
        // The boxed size adds the 16 byte header: a Vector3 takes 12 bytes inside an array but 28
        // as an object of its own.
        EXPECT_EQ(ClassGetInstanceSize(test.klass), 16 + test.size);
    }
    // An array of a reference type stores pointers, so its elements take 8 bytes however large the
    // class is.
    EXPECT_EQ(ClassArrayElementSize(c.animal), 8);
    EXPECT_EQ(FieldGetOffset(ClassGetFieldFromName(c.vector3, "x")), 16);
    // Offsets of value type fields count the header as well: 16 plus two floats of 4 bytes is 24.
    // Code that works on an unboxed value has to subtract the 16.
    EXPECT_EQ(FieldGetOffset(ClassGetFieldFromName(c.vector3, "z")), 24);
    EXPECT_EQ(FieldGetOffset(ClassGetFieldFromName(c.keyframe, "m_WeightedMode")), 16 + 24);
    EXPECT_EQ(FieldGetOffset(ClassGetFieldFromName(c.bounds, "m_Extents")), 16 + 12);
    EXPECT_EQ(FieldGetOffset(ClassGetFieldFromName(c.color32, "a")), 16 + 3);
    EXPECT_EQ(FieldGetOffset(ClassGetFieldFromName(c.engineObject, "m_CachedPtr")), 16);
}

TEST(ManagedMetadataFields, FixedBufferIsAnAttributedFieldOfANestedStruct)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    Class* fixedBuffer = GetCoreClass("System.Runtime.CompilerServices", "FixedBufferAttribute");
    Field* data = ClassGetFieldFromName(c.withBuffer, "data");
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(FieldHasAttribute(data, fixedBuffer));
    Attribute* attribute = FieldGetAttribute(data, 0);
    // The arguments keep the order they were declared in: the element type at 0 and the element
    // count at 1.
    EXPECT_EQ(AttributeGetClassArgument(attribute, 0), GetCoreClass("System", "Int32"));
    EXPECT_EQ(AttributeGetIntArgument(attribute, 1), 8);
    Class* bufferClass = ClassFromType(FieldGetType(data));
    EXPECT_EQ(bufferClass, c.dataBuffer);
    EXPECT_EQ(ClassGetDeclaringType(bufferClass), c.withBuffer);
    ASSERT_EQ(ClassGetFieldCount(bufferClass), 1);
    EXPECT_STREQ(FieldGetName(ClassGetField(bufferClass, 0)), "FixedElementField");
    // The struct declares a single Int32 field, yet its size covers the whole buffer: 8 elements
    // of 4 bytes make 32.
    EXPECT_EQ(ClassGetValueSize(bufferClass), 32);
    EXPECT_EQ(FieldGetOffset(data), 16 + 4);

    // The attribute as an object, built by its constructor.
    Object* exception = nullptr;
    Object* object = AttributeCreateObject(attribute, &exception);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(exception, nullptr);
    // The offset already counts the header, so it is added to the object pointer as it is. The
    // field holds a System.Type object, which has to be mapped back to its class before it can be
    // compared.
    EXPECT_EQ(ClassFromSystemType(*reinterpret_cast<Object**>(reinterpret_cast<char*>(object) + FieldGetOffset(ClassGetFieldFromName(fixedBuffer, "elementType")))),
              GetCoreClass("System", "Int32"));
}

TEST(ManagedMetadataMethods, DeclarationOrderParametersAndFlags)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    // The checks below pick methods by their index in this list, so declaring a method earlier
    // shifts them: 1 is Speak, 2 the first Add, 4 Twice and 5 Fail. Overloads such as Add are
    // listed one by one.
    const char* names[] = {".ctor", "Speak", "Add", "Add", "Twice", "Fail", "FailTwoDeep", "CallPoke", "Identity"};
    ASSERT_EQ(ClassGetMethodCount(c.animal), int(std::size(names)));
    for (int i = 0; i < ClassGetMethodCount(c.animal); ++i)
        EXPECT_STREQ(MethodGetName(ClassGetMethod(c.animal, i)), names[i]);

    Method* add = ClassGetMethod(c.animal, 2);
    EXPECT_EQ(MethodGetParamCount(add), 2);
    EXPECT_EQ(MethodGetClass(add), c.animal);
    EXPECT_EQ(ClassFromType(MethodGetParamType(add, 1)), GetCoreClass("System", "Int32"));
    EXPECT_STREQ(MethodGetParamName(add, 1), "b");
    EXPECT_EQ(TypeGetTag(MethodGetReturnType(add)), kTypeI4);
    EXPECT_TRUE(MethodIsInstance(add));
    EXPECT_FALSE(MethodIsInstance(ClassGetMethod(c.animal, 4)));
    // The access level is a value within the mask and not a single bit, so the flags are masked
    // and then compared.
    EXPECT_EQ(MethodGetFlags(ClassGetMethod(c.animal, 5)) & kMethodAccessMask, kMethodPrivate);
    EXPECT_TRUE(MethodIsVirtual(ClassGetMethod(c.animal, 1)));
    EXPECT_EQ(TypeGetTag(MethodGetReturnType(ClassGetMethod(c.animal, 0))), kTypeVoid);
    EXPECT_EQ(OwnedText(MethodGetFullName(add, true)), "Fixtures.Animal::Add(System.Int32,System.Int32)");

    Method* produce = ClassGetMethodFromName(c.receiver, "Produce", 2);
    EXPECT_TRUE(TypeIsByRef(MethodGetParamType(produce, 0)));
    EXPECT_EQ(TypeGetTag(MethodGetParamType(produce, 1)), kTypeString);

    // A count of -1 accepts any number of parameters.
    Method* identity = ClassGetMethodFromName(c.animal, "Identity", -1);
    EXPECT_TRUE(MethodIsGenericDefinition(identity));
    EXPECT_FALSE(MethodIsInflated(identity));
    Class* int32 = GetCoreClass("System", "Int32");
    Method* inflated = MethodInflate(identity, &int32, 1);
    ASSERT_NE(inflated, nullptr);
    EXPECT_TRUE(MethodIsInflated(inflated));
    EXPECT_FALSE(MethodIsGenericDefinition(inflated));
    EXPECT_EQ(MethodGetGenericDefinition(inflated), identity);
    // An inflated method is unique for its arguments, as an inflated class is.
    EXPECT_EQ(MethodInflate(identity, &int32, 1), inflated);
    // A method that is not a generic definition gives null.
    EXPECT_EQ(MethodInflate(add, &int32, 1), nullptr);
}

TEST(ManagedMetadataMethods, SearchByNameAndCountWalksTheBases)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    struct Case { Class* klass; const char* name; int count; Class* declaring; int params; };
    // The search goes from the class up to its bases and stops at the first method that fits both
    // name and count. An overload in Dog therefore hides Animal's only when the count matches, or
    // when any count will do.
    const Case cases[] = {
        {c.dog, "Add", 3, c.dog, 3},       // the derived overload
        {c.dog, "Add", 2, c.animal, 2},    // not in Dog with two parameters: the base's
        {c.dog, "Add", 1, c.animal, 1},
        {c.dog, "Add", -1, c.dog, 3},      // any count: the first on the way up
        {c.dog, "Speak", 0, c.dog, 0},
        {c.dog, "Twice", -1, c.animal, 1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.name) + "/" + std::to_string(test.count));
        Method* method = ClassGetMethodFromName(test.klass, test.name, test.count);
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(MethodGetClass(method), test.declaring);
        EXPECT_EQ(MethodGetParamCount(method), test.params);
    }
    // Animal and Dog both have an Add, but none with four parameters, so the name alone is not
    // enough.
    EXPECT_EQ(ClassGetMethodFromName(c.dog, "Add", 4), nullptr);
    EXPECT_EQ(ClassGetMethodFromName(c.dog, "Missing", -1), nullptr);
}

TEST(ManagedMetadataAttributes, ClassFieldAndMethodAttributesWithArguments)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    EXPECT_TRUE(ClassHasAttribute(c.animal, c.order));
    EXPECT_FALSE(ClassHasAttribute(c.animal, c.serializeField));
    // Animal has a single attribute, of class c.order, so this is answered through the base class
    // of that attribute: asking for a base finds the derived ones.
    EXPECT_TRUE(ClassHasAttribute(c.animal, GetCoreClass("System", "Attribute")));
    EXPECT_TRUE(FieldHasAttribute(ClassGetFieldFromName(c.animal, "m_Name"), c.serializeField));
    EXPECT_FALSE(FieldHasAttribute(ClassGetFieldFromName(c.animal, "m_Legs"), c.serializeField));
    EXPECT_TRUE(MethodHasAttribute(ClassGetMethodFromName(c.animal, "CallPoke", 1), c.serializeField));

    ASSERT_EQ(ClassGetAttributeCount(c.animal), 1);
    Attribute* order = ClassGetAttribute(c.animal, 0);
    EXPECT_EQ(AttributeGetClass(order), c.order);
    ASSERT_EQ(AttributeGetArgumentCount(order), 1);
    EXPECT_EQ(AttributeGetIntArgument(order, 0), -50);
    Object* exception = nullptr;
    Object* object = AttributeCreateObject(order, &exception);
    ASSERT_NE(object, nullptr);
    // Creating the object has run the constructor with the recorded argument, so the value reaches
    // the field and is not just kept in the metadata.
    EXPECT_EQ(static_cast<fixtures::OrderAttribute*>(object)->m_Order, -50);
}

TEST(ManagedMetadataTypes, SystemTypeObjectsAreCachedAndMapBack)
{
    const fixtures::FixtureClasses& c = fixtures::Classes();
    Object* type = ClassGetSystemType(c.dog);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(ClassGetSystemType(c.dog), type);
    EXPECT_TRUE(ObjectIsInstanceOf(type, GetCoreClass("System", "Type")));
    EXPECT_EQ(ClassFromSystemType(type), c.dog);
    // Null maps to null in both directions.
    EXPECT_EQ(ClassGetSystemType(nullptr), nullptr);
    EXPECT_EQ(ClassFromSystemType(nullptr), nullptr);
    // An object that is not a System.Type gives null instead of being read as one.
    EXPECT_EQ(ClassFromSystemType(ObjectNew(c.animal)), nullptr);
    GCCollect();
    // The mapping has to hold after a collection too; the class is compared here, not the address
    // of the earlier type object.
    EXPECT_EQ(ClassFromSystemType(ClassGetSystemType(c.dog)), c.dog);
    EXPECT_EQ(ClassGetElementClass(ArrayClassOf(c.dog, 1)), c.dog);
    EXPECT_EQ(ClassGetRank(ArrayClassOf(c.dog, 1)), 1);
    EXPECT_EQ(ArrayClassOf(c.dog, 1), ArrayClassOf(c.dog, 1));
}

namespace
{
    // An attribute whose two one-argument constructors differ by type.
    class OverloadedAttribute : public AttributeObject
    {
    public:
        int32_t m_Number;
        String* m_Text;
    };
    // Each constructor is a free function that takes the object first and sets one field only. The
    // other field keeps its zero or null, which shows the test which of the two has run.
    void OverloadedFromNumber(OverloadedAttribute* self, int32_t number) { self->m_Number = number; }
    void OverloadedFromText(OverloadedAttribute* self, String* text) { self->m_Text = text; }
}

TEST(ManagedMetadataAttributes, TheConstructorIsTheOneWhoseParametersTakeTheArguments)
{
    // The image stays registered for the process, so a repeated run finds it and skips the
    // declarations. It is registered with the .dll extension and found without it.
    Image* image = ImageFromName("AttributeOverloads");
    if (image == nullptr)
        RegisterImageContents("AttributeOverloads.dll", [](Image* declared) {
            auto overloaded = DeclareClass<OverloadedAttribute>(declared, "Tests", "OverloadedAttribute", GetCoreClass("System", "Attribute"));
            overloaded.InstanceMethod<&OverloadedFromNumber>(".ctor");
            overloaded.InstanceMethod<&OverloadedFromText>(".ctor");
            auto annotated = DeclareDerivedClass(declared, "Tests", "AnnotatedTwice", GetCoreClass("System", "Object"));
            // Both attributes have the same class and one argument each, so the argument count
            // cannot choose the constructor; only the kind, a number or a text, can. Their order
            // here gives the indices 0 and 1 used below.
            annotated.Attribute(overloaded.Get(), {7}).Attribute(overloaded.Get(), {"seven"});
        });
    Class* annotated = ClassFromName(ImageFromName("AttributeOverloads"), "Tests", "AnnotatedTwice");
    ASSERT_NE(annotated, nullptr);
    ASSERT_EQ(ClassGetAttributeCount(annotated), 2);
    Object* exception = nullptr;
    auto* number = static_cast<OverloadedAttribute*>(AttributeCreateObject(ClassGetAttribute(annotated, 0), &exception));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->m_Number, 7);
    // The text constructor did not run for the number.
    EXPECT_EQ(number->m_Text, nullptr);
    auto* text = static_cast<OverloadedAttribute*>(AttributeCreateObject(ClassGetAttribute(annotated, 1), &exception));
    ASSERT_NE(text, nullptr);
    // Likewise the number constructor did not run for the text: the field still has the zero of a
    // new object.
    EXPECT_EQ(text->m_Number, 0);
    // The converted text belongs to the caller, so it is freed once it has been compared.
    char* chars = StringToUtf8(text->m_Text);
    EXPECT_STREQ(chars, "seven");
    FreeText(chars);
}
