#include <gtest/gtest.h>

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
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace
{
    // The stored version and the current version of one script class.
    class StoredVersion : public VeltoEngine::MonoBehaviour
    {
    public:
        int32_t count;
        int32_t retyped;
        int32_t dropped;
        managed::Array* values;  // int[]
        managed::String* label;
        field_fixtures::Inner* inner;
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
    };

    struct VersionClasses
    {
        managed::Class *stored = nullptr, *current = nullptr;
    };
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
            stored.FieldOf("values", &StoredVersion::values, ArrayOf(int32));
            stored.Field("label", &StoredVersion::label);
            stored.FieldOf("inner", &StoredVersion::inner, TypeRef{field_fixtures::GetClasses().inner});
            auto current = DeclareClass<CurrentVersion>(image, "Fields", "CurrentVersion", monoBehaviour);
            current.Field("count", &CurrentVersion::count);
            current.Field("retyped", &CurrentVersion::retyped);
            current.Field("added", &CurrentVersion::added);
            current.FieldOf("values", &CurrentVersion::values, ArrayOf(int32));
            current.Field("label", &CurrentVersion::label);
            current.FieldOf("inner", &CurrentVersion::inner, TypeRef{field_fixtures::GetClasses().inner});
            classes = {stored.Get(), current.Get()};
        }
        return classes;
    }

    // Reads the fields of the target through the stored tree of the source's class.
    void SafeRead(ScriptingObjectPtr source, ScriptingObjectPtr target, uint32_t flags)
    {
        TypeTree tree;
        {
            TypeTreeGenerateTransfer generate(tree, 0);
            generate.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
            TransferScriptFields(kScriptTransferTypeTreeGenerate, &generate, 0, source, managed::ObjectGetClass(source), nullptr);
            generate.EndTransfer();
        }
        const std::vector<uint8_t> written = field_fixtures::WriteFields(source, nullptr, flags);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(written.data(), written.data() + written.size());
        MemoryCacheReader memory(bytes);
        CachedReader reader;
        reader.InitRead(memory, 0, bytes.size());
        CachedTransferStreamReader input(reader);
        TypeTreeReadTransfer read(input);
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), flags);
        ConversionFunction conversion = nullptr;
        (void)read.BeginTransfer("Base", "MonoBehaviour", &conversion, 0);  // the root always matches
        TransferScriptFields(kScriptTransferTypeTreeRead, &read, flags, target, managed::ObjectGetClass(target), nullptr);
        read.EndTransfer();
        reader.End();
    }

    class SafeReadFieldTransferTest : public ScriptComponentTest
    {
    };

    TEST_F(SafeReadFieldTransferTest, AChangedClassReadsWhatMatchesConvertsRetypedFieldsAndKeepsTheRest)
    {
        for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
        {
            auto* stored = static_cast<StoredVersion*>(managed::ObjectNew(Versions().stored));
            stored->count = 12;
            stored->retyped = 7;
            stored->dropped = 99;
            stored->values = managed::ArrayNew(managed::GetCoreClass("System", "Int32"), 2);
            *static_cast<int32_t*>(managed::ArrayElementAddress(stored->values, 4, 1)) = 5;
            stored->label = managed::StringNew("text");
            stored->inner = static_cast<field_fixtures::Inner*>(managed::ObjectNew(field_fixtures::GetClasses().inner));
            stored->inner->number = 77;

            auto* current = static_cast<CurrentVersion*>(managed::ObjectNew(Versions().current));
            current->added = 3;
            current->label = 1.5f;
            SafeRead(stored, current, flags);
            EXPECT_EQ(12, current->count) << flags;
            EXPECT_EQ(7.f, current->retyped) << flags;
            EXPECT_EQ(3, current->added) << flags;
            ASSERT_NE(nullptr, current->values);
            ASSERT_EQ(2u, managed::ArrayGetLength(current->values));
            EXPECT_EQ(5, *static_cast<int32_t*>(managed::ArrayElementAddress(current->values, 4, 1)));
            EXPECT_EQ(1.5f, current->label);
            ASSERT_NE(nullptr, current->inner);
            EXPECT_EQ(77, current->inner->number);
        }
    }

    TEST_F(SafeReadFieldTransferTest, EveryFieldKindOfTheSameClassReadsBackWithItsCallbackAfter)
    {
        auto* source = static_cast<field_fixtures::AllFields*>(managed::ObjectNew(field_fixtures::GetClasses().allFields));
        source->i32 = 9;
        source->flag = true;
        source->position = {1.f, 2.f, 3.f};
        source->color = {1, 2, 3, 4};
        source->matrix.m[7] = 8.f;
        source->text = managed::StringNew("safe");
        auto* back = static_cast<field_fixtures::AllFields*>(managed::ObjectNew(field_fixtures::GetClasses().allFields));
        SafeRead(source, back, 0);
        EXPECT_EQ(9, back->i32);
        EXPECT_TRUE(back->flag);
        EXPECT_EQ(2.f, back->position.y);
        EXPECT_EQ(3, back->color.b);
        EXPECT_EQ(8.f, back->matrix.m[7]);
        char* text = managed::StringToUtf8(back->text);
        EXPECT_STREQ("safe", text);
        managed::FreeText(text);

        auto* receiver = static_cast<field_fixtures::Receiver*>(managed::ObjectNew(field_fixtures::GetClasses().receiver));
        receiver->value = 4;
        auto* read = static_cast<field_fixtures::Receiver*>(managed::ObjectNew(field_fixtures::GetClasses().receiver));
        SafeRead(receiver, read, 0);
        EXPECT_EQ(1, read->afterCount);
        EXPECT_EQ(4, read->valueSeenAfter);
        EXPECT_EQ(0, read->beforeCount);
    }
}
