/*
 * Checks reading stored script fields into a class that may have changed since they were stored.
 * Pairs of managed classes play the stored and the current version; a test fills an instance of
 * one, reads it into an instance of the other and compares field by field. The classes are
 * declared on first use and shared by later calls, together with the old-name entries that let
 * renamed fields be found. Most reads run once with no flags and once with swapped byte order, and
 * the targets are often preset so that a kept value can be told from an overwritten one.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ManagedSerialization/Tests/FieldTestSupport.h"
#include "Runtime/Mono/ManagedSerialization/Tests/ScriptFieldFixtures.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/CachedTransferStream.h"
#include "Runtime/Serialize/MemoryCacheStreams.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"  // the old-name table

namespace
{
    // A nested class whose field was renamed, in its stored and current versions.
    class OldPart : public managed::Object
    {
    public:
        int32_t oldValue;
    };
    class NewPart : public managed::Object
    {
    public:
        int32_t value;
    };

    // The stored version and the current version of one script class.
    class StoredVersion : public VeltoEngine::MonoBehaviour
    {
    public:
        int32_t count;
        int32_t retyped;
        // CurrentVersion has no field of this name, so its stored value has to be passed over
        // without upsetting the fields after it.
        int32_t dropped;
        managed::Array* values;  // int[]
        managed::String* label;
        field_fixtures::Inner* inner;
        int32_t oldSpeed;
        OldPart* part;
        // The mismatch opposite to label: a stored number meets a string field, and the outcome
        // differs too, since the string is replaced while the float under label is kept.
        int32_t note;
    };
    class CurrentVersion : public VeltoEngine::MonoBehaviour
    {
    public:
        int32_t count;
        float retyped;   // was an int
        int32_t added;   // not stored
        managed::Array* values;
        float label;     // was a string: no conversion
        field_fixtures::Inner* inner;
        int32_t speed;   // was "oldSpeed"
        NewPart* part;   // its "value" was "oldValue"
        managed::String* note;  // was an int: no conversion
    };

    struct VersionClasses
    {
        managed::Class *stored = nullptr, *current = nullptr;
    };
    // Declares both versions on the first call and returns the same pair afterwards, so neither
    // the classes nor the old-name entries are registered twice. The images are looked up by name
    // and must exist by then, which is why tests call this from their bodies. OldPart can be found
    // by name only after this has run.
    const VersionClasses& Versions()
    {
        static VersionClasses classes;
        if (classes.stored == nullptr)
        {
            using namespace managed;
            Image* image = ImageFromName("FieldScripts.dll");
            Class* monoBehaviour = ClassFromName(ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "MonoBehaviour");
            Class* int32 = GetCoreClass("System", "Int32");
            auto stored = DeclareClass<StoredVersion>(image, "Fields", "StoredVersion", monoBehaviour);
            stored.Field("count", &StoredVersion::count);
            stored.Field("retyped", &StoredVersion::retyped);
            stored.Field("dropped", &StoredVersion::dropped);
            // The C++ member is a bare managed::Array pointer that says nothing about its
            // elements, so the element class is given here.
            stored.FieldOf("values", &StoredVersion::values, ArrayOf(int32));
            stored.Field("label", &StoredVersion::label);
            stored.FieldOf("inner", &StoredVersion::inner, TypeRef{field_fixtures::GetClasses().inner});
            // The nested classes are declared before the part fields below, which need their class
            // pointers as field types.
            auto oldPart = DeclareClass<OldPart>(image, "Fields", "OldPart", nullptr, kClassPublic | kClassSerializable);
            oldPart.Field("oldValue", &OldPart::oldValue);
            auto newPart = DeclareClass<NewPart>(image, "Fields", "NewPart", nullptr, kClassPublic | kClassSerializable);
            newPart.Field("value", &NewPart::value);
            stored.Field("oldSpeed", &StoredVersion::oldSpeed);
            stored.FieldOf("part", &StoredVersion::part, TypeRef{oldPart.Get()});
            stored.Field("note", &StoredVersion::note);
            auto current = DeclareClass<CurrentVersion>(image, "Fields", "CurrentVersion", monoBehaviour);
            current.Field("count", &CurrentVersion::count);
            current.Field("retyped", &CurrentVersion::retyped);
            current.Field("added", &CurrentVersion::added);
            current.FieldOf("values", &CurrentVersion::values, ArrayOf(int32));
            current.Field("label", &CurrentVersion::label);
            current.FieldOf("inner", &CurrentVersion::inner, TypeRef{field_fixtures::GetClasses().inner});
            current.Field("speed", &CurrentVersion::speed);
            current.FieldOf("part", &CurrentVersion::part, TypeRef{newPart.Get()});
            current.Field("note", &CurrentVersion::note);
            // The old-name table: (enclosing type, old name, new name). Script fields are enclosed by
            // their component's node, nested-class fields by their class.
            RegisterAllowNameConversion("MonoBehaviour", "oldSpeed", "speed");
            // The enclosing type is named as the current version knows it, NewPart, although the
            // data was stored from OldPart.
            RegisterAllowNameConversion("NewPart", "oldValue", "value");
            // Filled in last and in one step, so a non-null stored also means that current and the
            // name entries are in place.
            classes = {stored.Get(), current.Get()};
        }
        return classes;
    }

    // Stored data of engine value fields with parts missing: nested classes of the same field names
    // stand in for the engine types (a safe read finds value-type nodes by name).
    struct PartialVector
    {
        // Vector3's y is left out, so a read has x and z to offer and nothing for y.
        float x, z;
    };
    class PartialOffset : public managed::Object
    {
    public:
        // The top value is left out; the other three carry the names the safe read looks for.
        int32_t m_Left, m_Right, m_Bottom;
    };
    class StoredShapes : public VeltoEngine::MonoBehaviour
    {
    public:
        PartialVector position;
        PartialOffset* offset;
    };
    class CurrentShapes : public VeltoEngine::MonoBehaviour
    {
    public:
        VeltoEngine::Vector3 position;
        VeltoEngine::RectOffset* offset;
    };
    struct ShapeClasses
    {
        managed::Class *stored = nullptr, *current = nullptr;
    };
    // Works like Versions(): declared once, then handed out from the static pair. PartialOffset
    // has to be declared here before a test can look it up by name.
    const ShapeClasses& Shapes()
    {
        static ShapeClasses classes;
        if (classes.stored == nullptr)
        {
            using namespace managed;
            Image* image = ImageFromName("FieldScripts.dll");
            Image* module = ImageFromName("VeltoEngine.CoreModule.dll");
            Class* monoBehaviour = ClassFromName(module, "VeltoEngine", "MonoBehaviour");
            auto vector = DeclareValueType<PartialVector>(image, "Fields", "PartialVector", kClassPublic | kClassSealed | kClassSerializable);
            vector.Field("x", &PartialVector::x);
            vector.Field("z", &PartialVector::z);
            auto offset = DeclareClass<PartialOffset>(image, "Fields", "PartialOffset", nullptr, kClassPublic | kClassSerializable);
            offset.Field("m_Left", &PartialOffset::m_Left);
            offset.Field("m_Right", &PartialOffset::m_Right);
            offset.Field("m_Bottom", &PartialOffset::m_Bottom);
            auto stored = DeclareClass<StoredShapes>(image, "Fields", "StoredShapes", monoBehaviour);
            stored.Field("position", &StoredShapes::position);
            stored.Field("offset", &StoredShapes::offset);
            auto current = DeclareClass<CurrentShapes>(image, "Fields", "CurrentShapes", monoBehaviour);
            // The field keeps the name "position" but has the engine's own class as its type, so
            // stored PartialVector data meets the code that reads a Vector3.
            current.FieldOf("position", &CurrentShapes::position, TypeRef{ClassFromName(module, "VeltoEngine", "Vector3")});
            current.FieldOf("offset", &CurrentShapes::offset, TypeRef{ClassFromName(module, "VeltoEngine", "RectOffset")});
            classes = {stored.Get(), current.Get()};
        }
        return classes;
    }

    // Reads the native pointer kept 16 bytes into the wrapper object and gives null for a null
    // wrapper. Nothing checks the type, so the caller must name the one the wrapper really holds,
    // and a wrapper whose pointer lies elsewhere would give garbage.
    template<class Native>
    Native* NativeValue(managed::Object* wrapper)
    {
        return wrapper != nullptr ? *reinterpret_cast<Native**>(reinterpret_cast<char*>(wrapper) + 16) : nullptr;
    }
    // Laid over the native value of a RectOffset, so the order of the members matters: writing {1,
    // 2, 3, 4} sets top to 3 and bottom to 4.
    struct OffsetRecord
    {
        int32_t left, right, top, bottom;
    };

    // Runs the managed constructor as well as allocating, because the constructor is what creates
    // the native value that NativeValue then reaches.
    managed::Object* NewEngineObject(const char* name)
    {
        managed::Object* exception = nullptr;
        return managed::ObjectNewAndConstruct(managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", name),
                                              &exception);
    }
    managed::Class* EngineValueClass(const char* name)
    {
        return managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", name);
    }

    // The source comes first and the target second. The target must already exist, since its
    // present values decide what a field without usable data ends up with.
    void SafeRead(ScriptingObjectPtr source, ScriptingObjectPtr target, uint32_t flags) { field_fixtures::SafeReadFields(source, target, flags); }

    class SafeReadFieldTransferTest : public ScriptComponentTest
    {
    protected:
        SafeReadFieldTransferTest() : ScriptComponentTest({field_fixtures::kFieldScriptsAssembly}) {}
    };

    // Takes one instance through each kind of change: same, retyped, added, dropped, renamed and
    // unconvertible. The second pass repeats it with swapped bytes; if just one side swapped, the
    // 12 in count would come back as 201326592.
    TEST_F(SafeReadFieldTransferTest, AChangedClassReadsWhatMatchesConvertsRetypedFieldsAndKeepsTheRest)
    {
        for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
        {
            // Versions() has to run before the lookup of OldPart further down, as it is what
            // declares that class.
            auto* stored = static_cast<StoredVersion*>(managed::ObjectNew(Versions().stored));
            stored->count = 12;
            stored->retyped = 7;
            stored->dropped = 99;
            stored->values = managed::ArrayNew(managed::GetCoreClass("System", "Int32"), 2);
            *static_cast<int32_t*>(managed::ArrayElementAddress(stored->values, 4, 1)) = 5;
            stored->label = managed::StringNew("text");
            stored->inner = static_cast<field_fixtures::Inner*>(managed::ObjectNew(field_fixtures::GetClasses().inner));
            stored->inner->number = 77;
            stored->oldSpeed = 31;
            stored->part = static_cast<OldPart*>(managed::ObjectNew(managed::ClassFromName(managed::ImageFromName("FieldScripts.dll"), "Fields", "OldPart")));
            stored->part->oldValue = 64;

            auto* current = static_cast<CurrentVersion*>(managed::ObjectNew(Versions().current));
            // Presets that show what the read leaves alone: added has no stored data and must stay
            // 3, and label must stay 1.5 because "text" has no conversion to a float. The preset
            // of note, by contrast, must disappear.
            current->added = 3;
            current->label = 1.5f;
            current->note = managed::StringNew("before");
            stored->note = 8;
            SafeRead(stored, current, flags);
            EXPECT_EQ(12, current->count) << flags;
            // The stored int 7 is converted by value; copying its bits into the float would give a
            // tiny number close to zero instead.
            EXPECT_EQ(7.f, current->retyped) << flags;
            EXPECT_EQ(3, current->added) << flags;
            ASSERT_NE(nullptr, current->values);
            ASSERT_EQ(2u, managed::ArrayGetLength(current->values));
            EXPECT_EQ(5, *static_cast<int32_t*>(managed::ArrayElementAddress(current->values, 4, 1)));
            EXPECT_EQ(1.5f, current->label);
            ASSERT_NE(nullptr, current->inner);
            EXPECT_EQ(77, current->inner->number);
            EXPECT_EQ(31, current->speed) << flags;  // found under its old name
            // Two steps have to work here: part is matched by its own name although its class
            // changed, then value inside it is found through the old name oldValue.
            ASSERT_NE(nullptr, current->part);
            EXPECT_EQ(64, current->part->value) << flags;
            // A string stored as a number has no conversion: it becomes "".
            ASSERT_NE(nullptr, current->note);
            char* note = managed::StringToUtf8(current->note);
            EXPECT_STREQ("", note);
            managed::FreeText(note);
        }
    }

    // Source and target share one class here, so nothing needs converting and each checked field
    // must return exactly. The second half looks at when the callbacks run on the object being
    // read.
    TEST_F(SafeReadFieldTransferTest, EveryFieldKindOfTheSameClassReadsBackWithItsCallbackAfter)
    {
        for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
        {
            auto* source = static_cast<field_fixtures::AllFields*>(managed::ObjectNew(field_fixtures::GetClasses().allFields));
            source->i32 = 9;
            source->flag = true;
            source->position = {1.f, 2.f, 3.f};
            source->color = {1, 2, 3, 4};
            source->matrix.m[7] = 8.f;
            source->text = managed::StringNew("safe");
            auto* back = static_cast<field_fixtures::AllFields*>(managed::ObjectNew(field_fixtures::GetClasses().allFields));
            SafeRead(source, back, flags);
            EXPECT_EQ(9, back->i32) << flags;
            EXPECT_TRUE(back->flag);
            EXPECT_EQ(2.f, back->position.y) << flags;
            // The colour's four bytes keep their order in either byte order.
            EXPECT_EQ(1, back->color.r) << flags;
            EXPECT_EQ(4, back->color.a) << flags;
            EXPECT_EQ(8.f, back->matrix.m[7]) << flags;
            char* text = managed::StringToUtf8(back->text);
            EXPECT_STREQ("safe", text);
            managed::FreeText(text);
        }

        auto* receiver = static_cast<field_fixtures::Receiver*>(managed::ObjectNew(field_fixtures::GetClasses().receiver));
        receiver->value = 4;
        auto* read = static_cast<field_fixtures::Receiver*>(managed::ObjectNew(field_fixtures::GetClasses().receiver));
        SafeRead(receiver, read, 0);
        EXPECT_EQ(1, read->afterCount);
        // The callback saw 4, so it ran after the field had been filled. The callback that goes
        // before writing must not run on the target, hence the count of 0 below.
        EXPECT_EQ(4, read->valueSeenAfter);
        EXPECT_EQ(0, read->beforeCount);
    }

    // Covers engine types in three shapes: plain values compared as one block of memory, wrappers
    // around native values compared through NativeValue, and arrays of both. Each pass builds new
    // objects, so no result carries over from the other byte order.
    TEST_F(SafeReadFieldTransferTest, EngineValueFieldsAndArraysReadBackInBothByteOrders)
    {
        using field_fixtures::EngineValues;
        for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
        {
            auto* source = static_cast<EngineValues*>(managed::ObjectNew(field_fixtures::GetClasses().engineValues));
            source->vector3Int = {1, 2, 3};
            source->vector2 = {4.f, 5.f};
            source->vector2Int = {6, 7};
            source->rotation = {0.f, 0.f, 1.f, 0.5f};
            source->tint = {0.25f, 0.5f, 0.75f, 1.f};
            source->bounds = {{1.f, 2.f, 3.f}, {0.5f, 0.5f, 0.5f}};
            source->boundsInt = {{-1, -2, -3}, {4, 5, 6}};
            source->vector4 = {9.f, 8.f, 7.f, 6.f};
            source->rect = {1.f, 2.f, 30.f, 40.f};
            source->rectInt = {5, 6, 70, 80};
            source->mask = {0xf0f0u};
            source->property = {1234};
            source->curve = static_cast<VeltoEngine::AnimationCurve*>(NewEngineObject("AnimationCurve"));
            // One key at time 1 with value 2; the checks below expect a count of 1 and the value
            // 2, both for the curve field and for the array that shares this curve.
            NativeValue<AnimationCurve>(source->curve)->AddKey(Keyframe(1.f, 2.f));
            source->gradient = static_cast<VeltoEngine::Gradient*>(NewEngineObject("Gradient"));
            NativeValue<Gradient>(source->gradient)->SetMode(1);
            source->offset = static_cast<VeltoEngine::RectOffset*>(NewEngineObject("RectOffset"));
            *NativeValue<OffsetRecord>(source->offset) = {1, 2, 3, 4};
            source->rects = managed::ArrayNew(EngineValueClass("Rect"), 3);
            // The last element is the one set, so the check below fails if the elements are read
            // with a wrong size or the array is cut short.
            static_cast<VeltoEngine::Rect*>(managed::ArrayElementAddress(source->rects, sizeof(VeltoEngine::Rect), 2))->width = 11.f;
            source->properties = managed::ArrayNew(EngineValueClass("PropertyName"), 2);
            static_cast<VeltoEngine::PropertyName*>(managed::ArrayElementAddress(source->properties, 4, 1))->id = 42;
            // Element 0 is left null on purpose, and element 1 is the same wrapper as the offset
            // field. After the read both must be real objects, with element 1 holding the 3 given
            // to top above.
            source->offsets = managed::ArrayNew(EngineValueClass("RectOffset"), 2);
            managed::ArraySetRef(source->offsets, 1, source->offset);
            source->curves = managed::ArrayNew(EngineValueClass("AnimationCurve"), 1);
            managed::ArraySetRef(source->curves, 0, source->curve);

            auto* back = static_cast<EngineValues*>(managed::ObjectNew(field_fixtures::GetClasses().engineValues));
            SafeRead(source, back, flags);
            // The block runs from vector3Int up to curve, so the comparison relies on the fixture
            // declaring the plain values side by side between those two. A value field placed
            // after curve would not be compared.
            const size_t plainBytes = size_t(reinterpret_cast<char*>(&source->curve) - reinterpret_cast<char*>(&source->vector3Int));
            EXPECT_EQ(0, std::memcmp(&source->vector3Int, &back->vector3Int, plainBytes)) << flags;
            ASSERT_NE(nullptr, back->curve);
            ASSERT_EQ(1, NativeValue<AnimationCurve>(back->curve)->GetKeyCount());
            EXPECT_EQ(2.f, NativeValue<AnimationCurve>(back->curve)->GetKey(0).value);
            ASSERT_NE(nullptr, back->gradient);
            EXPECT_EQ(1, NativeValue<Gradient>(back->gradient)->GetMode());
            ASSERT_NE(nullptr, back->offset);
            EXPECT_EQ(4, NativeValue<OffsetRecord>(back->offset)->bottom);
            ASSERT_EQ(3u, managed::ArrayGetLength(back->rects));
            EXPECT_EQ(11.f, static_cast<VeltoEngine::Rect*>(managed::ArrayElementAddress(back->rects, sizeof(VeltoEngine::Rect), 2))->width);
            ASSERT_EQ(2u, managed::ArrayGetLength(back->properties));
            EXPECT_EQ(42, static_cast<VeltoEngine::PropertyName*>(managed::ArrayElementAddress(back->properties, 4, 1))->id);
            ASSERT_EQ(2u, managed::ArrayGetLength(back->offsets));
            ASSERT_NE(nullptr, managed::ArrayGetRef(back->offsets, 0));  // a null element was stored as the default
            EXPECT_EQ(3, NativeValue<OffsetRecord>(managed::ArrayGetRef(back->offsets, 1))->top);
            ASSERT_EQ(1u, managed::ArrayGetLength(back->curves));
            EXPECT_EQ(1, NativeValue<AnimationCurve>(managed::ArrayGetRef(back->curves, 0))->GetKeyCount());
        }
    }

    // Shows two different rules for data that lacks a part: the vector keeps what the target had,
    // while the offset's value becomes zero.
    TEST_F(SafeReadFieldTransferTest, MissingPartsKeepTheVectorsValuesAndReadTheOffsetsAsZero)
    {
        auto* stored = static_cast<StoredShapes*>(managed::ObjectNew(Shapes().stored));
        stored->position = {1.f, 3.f};
        stored->offset = static_cast<PartialOffset*>(managed::ObjectNew(managed::ClassFromName(managed::ImageFromName("FieldScripts.dll"), "Fields", "PartialOffset")));
        stored->offset->m_Left = 5;
        stored->offset->m_Right = 6;
        stored->offset->m_Bottom = 8;

        auto* current = static_cast<CurrentShapes*>(managed::ObjectNew(Shapes().current));
        // Negative presets differ from both the stored numbers and zero, so each result shows its
        // origin: x becomes 1 and z becomes 3 from the data, while y stays at -2.
        current->position = {-1.f, -2.f, -3.f};
        current->offset = static_cast<VeltoEngine::RectOffset*>(NewEngineObject("RectOffset"));
        *NativeValue<OffsetRecord>(current->offset) = {-1, -1, -1, -1};
        SafeRead(stored, current, 0);
        EXPECT_EQ(1.f, current->position.x);
        EXPECT_EQ(-2.f, current->position.y);
        EXPECT_EQ(3.f, current->position.z);
        // The native value is fetched again through the field after the read, so the check holds
        // whether the read reused the wrapper or put a new one there. top was -1 before and must
        // now be 0.
        const OffsetRecord& offset = *NativeValue<OffsetRecord>(current->offset);
        EXPECT_EQ(5, offset.left);
        EXPECT_EQ(6, offset.right);
        EXPECT_EQ(0, offset.top);
        EXPECT_EQ(8, offset.bottom);
    }
}
