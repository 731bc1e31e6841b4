// Script fields of the engine value types: plain values moved in place, and the curve, gradient and
// rect-offset classes that own a native value.
#include <cstring>
#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ManagedSerialization/Tests/FieldTestSupport.h"
#include "Runtime/Mono/ManagedSerialization/Tests/ScriptFieldFixtures.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    using namespace field_fixtures;

    // Checks how script fields of engine value types are streamed and described. One group of
    // tests compares written bytes with a sequence put together by hand, another writes an object
    // and reads it into a second one, and a third looks up nodes in a generated type tree. Curves,
    // gradients and rect offsets are wrapper objects around a native value, so the tests reach
    // through the wrapper to set and check it. The list test declares its own script class and
    // runs both the streamed read and the read through the type tree.
    struct EngineValueBytes
    {
        std::vector<uint8_t> data;
        template<class T>
        EngineValueBytes& Add(T value)
        {
            // Appends the value's own bytes in host order with no padding between calls, so T has
            // to be a plain type whose size equals its streamed size.
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
            data.insert(data.end(), p, p + sizeof(T));
            return *this;
        }
        // The list's element type fixes the width at four bytes per value, and returning the
        // object lets calls be chained in field order.
        EngineValueBytes& Floats(std::initializer_list<float> values)
        {
            for (float value : values)
                Add(value);
            return *this;
        }
        EngineValueBytes& Ints(std::initializer_list<int32_t> values)
        {
            for (int32_t value : values)
                Add(value);
            return *this;
        }
    };

    EngineValues* NewEngineValues() { return static_cast<EngineValues*>(managed::ObjectNew(GetClasses().engineValues)); }

    // Reads the native pointer stored 16 bytes into the wrapper object. Nothing checks that Native
    // is the type the wrapper really holds, so the caller must name the right one. A null wrapper
    // gives null.
    template<class Native>
    Native* NativeOf(managed::Object* wrapper)
    {
        return wrapper != nullptr ? *reinterpret_cast<Native**>(reinterpret_cast<char*>(wrapper) + 16) : nullptr;
    }
    // The layout through which the tests view a RectOffset's native value. The order matters:
    // assigning {1, 2, 3, 4} makes top 3 and bottom 4.
    struct OffsetValue
    {
        int32_t left, right, top, bottom;
    };

    managed::Class* EngineClass(const char* name)
    {
        return managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", name);
    }

    // Runs the managed constructor, which a bare ObjectNew call leaves to the caller, so that the
    // wrapper has its native value before a test reaches into it. An exception fails the test but
    // does not stop it.
    managed::Object* NewWrapper(const char* name)
    {
        managed::Object* exception = nullptr;
        managed::Object* object = managed::ObjectNewAndConstruct(EngineClass(name), &exception);
        EXPECT_EQ(nullptr, exception);
        return object;
    }

    // Sets the plain fields to mostly different numbers, so that swapped or shifted members show
    // up in a comparison. The wrapper and array fields are left untouched.
    void FillPlainValues(EngineValues* values)
    {
        values->vector3Int = {1, -2, 3};
        values->vector2 = {0.5f, 1.5f};
        values->vector2Int = {-4, 5};
        values->rotation = {0.f, 0.5f, 0.25f, 1.f};
        values->tint = {0.1f, 0.2f, 0.3f, 0.4f};
        values->bounds = {{1.f, 2.f, 3.f}, {4.f, 5.f, 6.f}};
        values->boundsInt = {{7, 8, 9}, {10, 11, 12}};
        values->vector4 = {2.f, 3.f, 4.f, 5.f};
        values->rect = {6.f, 7.f, 8.f, 9.f};
        values->rectInt = {-1, -2, 30, 40};
        // Sets both the highest and the lowest bit, so losing either end of the 32-bit mask would
        // be noticed.
        values->mask = {0x80000001u};
        values->property = {77};
    }

    class EngineValueFieldTest : public ScriptComponentTest
    {
    protected:
        EngineValueFieldTest() : ScriptComponentTest({field_fixtures::kFieldScriptsAssembly}) {}
    };

    TEST_F(EngineValueFieldTest, PlainValuesAreWrittenInPlaceAndANullCurveAsTheDefaultCurve)
    {
        EngineValues* values = NewEngineValues();
        FillPlainValues(values);
        const std::vector<uint8_t> written = WriteFields(values);

        // The expected bytes follow the field order with nothing in between. The plain values take
        // 164 bytes and the default curve 16 more, so the compared prefix is 180 bytes long.
        EngineValueBytes expected;
        expected.Ints({1, -2, 3}).Floats({0.5f, 1.5f}).Ints({-4, 5}).Floats({0.f, 0.5f, 0.25f, 1.f}).Floats({0.1f, 0.2f, 0.3f, 0.4f});
        expected.Floats({1.f, 2.f, 3.f, 4.f, 5.f, 6.f}).Ints({7, 8, 9, 10, 11, 12}).Floats({2.f, 3.f, 4.f, 5.f}).Floats({6.f, 7.f, 8.f, 9.f});
        expected.Ints({-1, -2, 30, 40}).Add<uint32_t>(0x80000001u).Ints({77});
        // The null curve: the keys of a new curve (none), its wrap modes and its rotation order.
        expected.Ints({0, 2, 2, 4});
        // The size is asserted first because the next line builds an iterator that far into the
        // written data.
        ASSERT_GE(written.size(), expected.data.size());
        EXPECT_EQ(expected.data, std::vector<uint8_t>(written.begin(), written.begin() + ptrdiff_t(expected.data.size())));
        // The wrapper fields keep their null; the null arrays end the data as four empty counts,
        // after the null rect offset's four zeros.
        EXPECT_EQ(nullptr, values->curve);
        EXPECT_EQ(nullptr, values->gradient);
        EXPECT_EQ(nullptr, values->offset);
        // Four offset members and four array counts at four bytes each make the 32 bytes.
        const std::vector<uint8_t> tail(written.end() - 32, written.end());
        EXPECT_EQ(std::vector<uint8_t>(32, 0), tail);
    }

    TEST_F(EngineValueFieldTest, EngineValueFieldsRoundTripInBothByteOrders)
    {
        // The same flags go to the write and the read, so the second pass stores swapped bytes and
        // has to swap them back to get equal values.
        for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
        {
            EngineValues* source = NewEngineValues();
            FillPlainValues(source);
            source->curve = static_cast<VeltoEngine::AnimationCurve*>(NewWrapper("AnimationCurve"));
            ASSERT_NE(nullptr, NativeOf<AnimationCurve>(source->curve));
            NativeOf<AnimationCurve>(source->curve)->AddKey(Keyframe(0.5f, 3.f));
            // A default curve writes 2 for its wrap modes, so reading back 1 shows that the stored
            // value was applied.
            NativeOf<AnimationCurve>(source->curve)->SetPostInfinity(1);
            source->gradient = static_cast<VeltoEngine::Gradient*>(NewWrapper("Gradient"));
            NativeOf<Gradient>(source->gradient)->SetMode(1);
            source->offset = static_cast<VeltoEngine::RectOffset*>(NewWrapper("RectOffset"));
            *NativeOf<OffsetValue>(source->offset) = {1, 2, 3, 4};
            source->rects = managed::ArrayNew(EngineClass("Rect"), 2);
            // Changing the second element instead of the first also checks that reading and
            // writing step by the full element size.
            static_cast<VeltoEngine::Rect*>(managed::ArrayElementAddress(source->rects, sizeof(VeltoEngine::Rect), 1))->height = 12.f;
            source->properties = managed::ArrayNew(EngineClass("PropertyName"), 2);
            static_cast<VeltoEngine::PropertyName*>(managed::ArrayElementAddress(source->properties, 4, 1))->id = 9;
            managed::Class* offsetClass = managed::ObjectGetClass(source->offset);
            source->offsets = managed::ArrayNew(offsetClass, 2);
            // The array shares its first wrapper with the offset field. Its values are therefore
            // written in both places, and each place is checked on its own below.
            managed::ArraySetRef(source->offsets, 0, source->offset);  // the second element stays null
            const std::vector<uint8_t> written = WriteFields(source, nullptr, flags);

            EngineValues* back = NewEngineValues();
            // This wrapper is put in place before the read so that the test can tell filling an
            // existing object from replacing it.
            managed::Object* keptOffset = NewWrapper("RectOffset");
            back->offset = static_cast<VeltoEngine::RectOffset*>(keptOffset);
            ASSERT_TRUE(ReadFields(written, back, nullptr, flags));
            // The compared range runs from the first plain field up to the curve. It relies on the
            // plain values being declared together ahead of the curve; a wrapper or array
            // reference moved in between would be compared by address and fail.
            const size_t plainBytes = size_t(reinterpret_cast<char*>(&source->curve) - reinterpret_cast<char*>(&source->vector3Int));
            EXPECT_EQ(0, std::memcmp(&source->vector3Int, &back->vector3Int, plainBytes));
            ASSERT_NE(nullptr, back->curve);  // a null wrapper field is created
            const AnimationCurve* curve = NativeOf<AnimationCurve>(back->curve);
            ASSERT_EQ(1, curve->GetKeyCount());
            EXPECT_EQ(3.f, curve->GetKey(0).value);
            EXPECT_EQ(1, curve->GetPostInfinity());
            ASSERT_NE(nullptr, back->gradient);
            EXPECT_EQ(1, NativeOf<Gradient>(back->gradient)->GetMode());
            EXPECT_EQ(keptOffset, back->offset);  // an existing wrapper is filled in place
            EXPECT_EQ(3, NativeOf<OffsetValue>(back->offset)->top);
            ASSERT_EQ(2u, managed::ArrayGetLength(back->rects));
            EXPECT_EQ(12.f, static_cast<VeltoEngine::Rect*>(managed::ArrayElementAddress(back->rects, sizeof(VeltoEngine::Rect), 1))->height);
            ASSERT_EQ(2u, managed::ArrayGetLength(back->properties));
            EXPECT_EQ(9, static_cast<VeltoEngine::PropertyName*>(managed::ArrayElementAddress(back->properties, 4, 1))->id);
            ASSERT_EQ(2u, managed::ArrayGetLength(back->offsets));
            EXPECT_EQ(4, NativeOf<OffsetValue>(managed::ArrayGetRef(back->offsets, 0))->bottom);
            // A null element was written as the default offset and is read into a new object.
            ASSERT_NE(nullptr, managed::ArrayGetRef(back->offsets, 1));
            EXPECT_EQ(0, NativeOf<OffsetValue>(managed::ArrayGetRef(back->offsets, 1))->left);
            // Writing a default value for the null element must not put an object into the source
            // array.
            EXPECT_EQ(nullptr, managed::ArrayGetRef(source->offsets, 1));
        }
    }

    TEST_F(EngineValueFieldTest, AnArrayOfPropertyNamesAlignsAfterEveryId)
    {
        EngineValues* values = NewEngineValues();
        values->properties = managed::ArrayNew(EngineClass("PropertyName"), 2);
        static_cast<VeltoEngine::PropertyName*>(managed::ArrayElementAddress(values->properties, 4, 0))->id = 5;
        static_cast<VeltoEngine::PropertyName*>(managed::ArrayElementAddress(values->properties, 4, 1))->id = 6;
        const std::vector<uint8_t> written = WriteFields(values);
        // rects (empty), properties, offsets (empty), curves (empty) end the data.
        EngineValueBytes tail;
        // Read in groups, this is a zero count for rects, then count 2 with ids 5 and 6, then zero
        // counts for offsets and curves. An id already fills four bytes, so aligning after it adds
        // no padding.
        tail.Ints({0, 2, 5, 6, 0, 0});
        ASSERT_GE(written.size(), tail.data.size());
        EXPECT_EQ(tail.data, std::vector<uint8_t>(written.end() - ptrdiff_t(tail.data.size()), written.end()));
    }

    TEST_F(EngineValueFieldTest, TypeTreeNodesOfTheEngineValueTypes)
    {
        TypeTree tree;
        // The object's wrappers and arrays are null here, yet the expected paths reach inside
        // them, so the tree has to come from the field types and not from the values present.
        GenerateFieldTree(tree, NewEngineValues());
        struct Node
        {
            // Names are joined by dots from the root. Array elements are reached through the Array
            // and data nodes, as in rects.Array.data.
            const char* path;
            const char* type;
            uint32_t metaFlags;  // the bits that must be set
            int version;
        };
        // A zero in the flags column makes no claim about that node's flags, while the type and
        // version columns are compared exactly.
        const Node expected[] = {
            {"vector3Int", "int3_storage", 0x200000, 1},
            {"vector3Int.z", "int", 0, 1},
            {"vector2", "Vector2f", 0x200000, 1},
            {"vector2Int.y", "int", 0, 1},
            {"rotation", "Quaternionf", 0x200000, 1},
            {"rotation.w", "float", 0, 1},
            {"tint", "ColorRGBA", 0x200000, 1},
            {"tint.a", "float", 0, 1},
            {"bounds", "AABB", 0, 1},
            {"bounds.m_Extent", "Vector3f", 0x200000, 1},
            {"boundsInt.m_Size", "int3_storage", 0x200000, 1},
            {"vector4", "Vector4f", 0x200000, 1},
            {"rect", "Rectf", 0, 2},
            {"rect.height", "float", 0, 1},
            {"rectInt.width", "int", 0, 1},
            {"mask", "BitField", 0, 2},
            {"mask.m_Bits", "unsigned int", 0x400001, 1},
            {"property", "string", 0, 1},
            {"property.id", "int", kMetaFlagAlignBytes, 1},
            {"curve", "AnimationCurve", 0, 2},
            {"curve.m_RotationOrder", "int", 0, 1},
            {"gradient", "Gradient", 0, 2},
            {"gradient.m_NumAlphaKeys", "UInt8", 0, 1},
            {"offset", "RectOffset", 0, 1},
            {"offset.m_Bottom", "int", 0, 1},
            {"rects", "vector", 0, 1},
            {"rects.Array.data", "Rectf", 0, 2},
            {"properties.Array.data.id", "int", 0, 1},
            {"offsets.Array.data.m_Top", "int", 0, 1},
            {"curves.Array.data", "AnimationCurve", 0, 2},
        };
        const TypeTreeIterator root = tree.Root();
        for (const Node& node : expected)
        {
            const TypeTreeIterator found = root.FindChild(node.path);
            // Stops at a missing node, since the checks after it read from the iterator. The path
            // is added to the message to tell which row failed.
            ASSERT_FALSE(found.IsNull()) << node.path;
            EXPECT_STREQ(node.type, found.Type()) << node.path;
            // Masking with the expected bits lets a node carry further flags. For mask.m_Bits both
            // bits of 0x400001 must be set, and other bits are ignored.
            EXPECT_EQ(node.metaFlags, found.GetNode().m_MetaFlag & node.metaFlags) << node.path;
            EXPECT_EQ(node.version, found.GetNode().m_Version) << node.path;
        }
    }

    // Lists of an engine value type and of a class owning a native value.
    class ValueLists : public VeltoEngine::MonoBehaviour
    {
    public:
        managed::ListObject* rects;    // List<Rect>
        managed::ListObject* offsets;  // List<RectOffset>
    };

    // Declares the class on the first call and keeps it in a static, so later calls return the
    // same class instead of declaring it again. The FieldScripts image must exist by the first
    // call.
    managed::Class* ValueListsClass()
    {
        static managed::Class* klass = nullptr;
        if (klass == nullptr)
        {
            using namespace managed;
            Class* list = GetCoreClass("System.Collections.Generic", "List`1");
            Class* rect = EngineClass("Rect");
            Class* offset = EngineClass("RectOffset");
            auto lists = DeclareClass<ValueLists>(ImageFromName("FieldScripts.dll"), "Fields", "ValueLists", EngineClass("MonoBehaviour"));
            // The field type is the generic list inflated with one element class, which is what
            // tells the serializer what the list holds.
            lists.FieldOf("rects", &ValueLists::rects, TypeRef{ClassInflate(list, &rect, 1)});
            lists.FieldOf("offsets", &ValueLists::offsets, TypeRef{ClassInflate(list, &offset, 1)});
            klass = lists.Get();
        }
        return klass;
    }

    // Takes the class from the declared field, so a list object made from it has exactly the
    // inflated type that the field expects.
    managed::Class* FieldClass(managed::Class* klass, const char* name)
    {
        return managed::ClassFromType(managed::FieldGetType(managed::ClassGetFieldFromName(klass, name)));
    }

    TEST_F(EngineValueFieldTest, ListsOfEngineValuesRoundTripStreamedAndThroughTheTypeTree)
    {
        for (bool safeRead : {false, true})
        {
            SCOPED_TRACE(safeRead ? "type tree" : "streamed");
            auto* source = static_cast<ValueLists*>(managed::ObjectNew(ValueListsClass()));
            source->rects = static_cast<managed::ListObject*>(managed::ObjectNew(FieldClass(ValueListsClass(), "rects")));
            source->rects->m_Items = managed::ArrayNew(EngineClass("Rect"), 4);  // capacity 4, two in use
            // The size is set apart from the capacity, so that the two unused slots must not be
            // written: the copy is expected to hold 2 elements, not 4.
            source->rects->m_Size = 2;
            static_cast<VeltoEngine::Rect*>(managed::ArrayElementAddress(source->rects->m_Items, sizeof(VeltoEngine::Rect), 1))->y = 6.5f;
            source->offsets = static_cast<managed::ListObject*>(managed::ObjectNew(FieldClass(ValueListsClass(), "offsets")));
            source->offsets->m_Items = managed::ArrayNew(EngineClass("RectOffset"), 1);
            source->offsets->m_Size = 1;
            managed::Object* offset = NewWrapper("RectOffset");
            NativeOf<OffsetValue>(offset)->right = 12;
            managed::ArraySetRef(source->offsets->m_Items, 0, offset);

            auto* back = static_cast<ValueLists*>(managed::ObjectNew(ValueListsClass()));
            // The safe read is given the source object itself, while the streamed path passes the
            // bytes from one call to the other. Both must leave the same result in the copy.
            if (safeRead)
                SafeReadFields(source, back);
            else
                ASSERT_TRUE(ReadFields(WriteFields(source), back));
            // Null lists are created with the stored elements.
            ASSERT_NE(nullptr, back->rects);
            ASSERT_EQ(2, back->rects->m_Size);
            EXPECT_EQ(6.5f, static_cast<VeltoEngine::Rect*>(managed::ArrayElementAddress(back->rects->m_Items, sizeof(VeltoEngine::Rect), 1))->y);
            ASSERT_NE(nullptr, back->offsets);
            ASSERT_EQ(1, back->offsets->m_Size);
            // The value is read through the new list's own wrapper, so this also shows that the
            // element was created with a native value behind it.
            EXPECT_EQ(12, NativeOf<OffsetValue>(managed::ArrayGetRef(back->offsets->m_Items, 0))->right);
        }
    }
}
