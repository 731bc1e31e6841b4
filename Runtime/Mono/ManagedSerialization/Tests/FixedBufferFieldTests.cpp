// Fixed-size buffers in script structs: moved in place, never more elements than the buffer holds.
#include <algorithm>
#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ManagedSerialization/Tests/FieldTestSupport.h"
#include "Runtime/Mono/ManagedSerialization/Tests/ScriptFieldFixtures.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    using namespace field_fixtures;

    // Builds expected or stored bytes by hand, in the byte order of the host. Padding is added
    // only where a test calls Align, so a test spells out each place where the format pads.
    struct BufferBytes
    {
        std::vector<uint8_t> data;
        template<class T>
        BufferBytes& Add(T value)
        {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
            data.insert(data.end(), p, p + sizeof(T));
            return *this;
        }
        BufferBytes& Ints(std::initializer_list<int32_t> values)
        {
            for (int32_t value : values)
                Add(value);
            return *this;
        }
        // Pads to a multiple of four counted from the start of data, not from the last value: 27
        // bytes get one zero, 28 get none.
        BufferBytes& Align()
        {
            while (data.size() % 4 != 0)
                data.push_back(0);
            return *this;
        }
    };

    BufferScript* NewBufferScript() { return static_cast<BufferScript*>(managed::ObjectNew(GetClasses().bufferScript)); }

    class FixedBufferFieldTest : public ScriptComponentTest
    {
    protected:
        FixedBufferFieldTest() : ScriptComponentTest({field_fixtures::kFieldScriptsAssembly}) {}
    };

    TEST_F(FixedBufferFieldTest, ABufferGetsOneCommandMarkedAsAFixedBufferAndNoneWhenRemapping)
    {
        SerializationCommandList list;
        BuildSerializationCommands(GetClasses().bufferScript, 0x0003, list);
        // The struct's own command comes first and is followed by one for each of its three
        // fields, hence four commands and a nested count of 3. Index 1 is the count, 2 the int
        // buffer and 3 the byte buffer.
        ASSERT_EQ(4u, list.commands.size());
        EXPECT_STREQ("buffers", list.commands[0].field.name);
        EXPECT_EQ(3u, list.commands[0].field.nestedCommandCount);
        EXPECT_STREQ("values", list.commands[2].field.name);
        EXPECT_EQ(kMetaFlagFixedBuffer, list.commands[2].field.metaFlags);
        EXPECT_EQ(managed::GetCoreClass("System", "Int32"), list.commands[2].field.elementClass);
        EXPECT_EQ(managed::GetCoreClass("System", "Byte"), list.commands[3].field.elementClass);
        // The struct holds only numbers, so with nothing to remap its own command is left out as
        // well, not just those of its fields.
        EXPECT_TRUE(CommandNames(GetClasses().bufferScript, kPPtrRemapCommandKey).empty());
    }

    TEST_F(FixedBufferFieldTest, ABufferIsWrittenAsAnArrayOfItsCapacity)
    {
        BufferScript* script = NewBufferScript();
        script->buffers.count = 2;
        // The first element is a named field and the others follow in rest, so this sets the four
        // elements 1, 2, 3, 4.
        script->buffers.values = {1, {2, 3, 4}};
        script->buffers.flags = {1, {0, 1}};
        BufferBytes expected;
        // The count 2, then the capacity 4 as the array length and its four ints, then length 3
        // with the bytes 1, 0, 1. That makes 31 bytes, and Align adds the one zero that ends the
        // data at 32.
        expected.Ints({2, 4, 1, 2, 3, 4}).Add<int32_t>(3).Add<uint8_t>(1).Add<uint8_t>(0).Add<uint8_t>(1).Align();
        EXPECT_EQ(expected.data, WriteFields(script));
    }

    TEST_F(FixedBufferFieldTest, AReadKeepsAtMostTheCapacityAndLeavesTheRestOfTheBuffer)
    {
        struct Case
        {
            std::vector<int32_t> stored;
            IntBuffer expected;
        };
        // More elements than the capacity of four, fewer, and none. The -1 values are what the
        // test puts in the buffer before the read, so they mark elements that must stay untouched.
        const Case cases[] = {
            {{10, 11, 12, 13, 14, 15}, {10, {11, 12, 13}}},
            {{10, 11}, {10, {11, -1, -1}}},
            {{}, {-1, {-1, -1, -1}}},
        };
        for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
            for (const Case& c : cases)
            {
                BufferBytes stored;
                stored.Ints({7, int32_t(c.stored.size())});
                for (int32_t value : c.stored)
                    stored.Add(value);
                stored.Add<int32_t>(4).Ints({0x01010101}).Align();  // four bytes for a buffer of three
                // Turns each stored int around: the count, the array length, the elements and the
                // length of the byte array. With six elements that is 4 * (2 + 6 + 1) = 36 bytes.
                // The four bytes after them are single-byte values and must not be swapped.
                if (flags != 0)
                    for (size_t i = 0; i < 4 * (2 + c.stored.size() + 1); i += 4)
                        std::reverse(stored.data.begin() + ptrdiff_t(i), stored.data.begin() + ptrdiff_t(i + 4));
                BufferScript* script = NewBufferScript();
                script->buffers.values = {-1, {-1, -1, -1}};
                // The surplus must be skipped, not left in the stream: with six stored ints, the
                // last two have to be passed over for the byte array to start at the right place
                // and the whole data to be used up.
                ASSERT_TRUE(ReadFields(stored.data, script, nullptr, flags));
                EXPECT_EQ(7, script->buffers.count);
                EXPECT_EQ(c.expected.FixedElementField, script->buffers.values.FixedElementField) << c.stored.size();
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(c.expected.rest[i], script->buffers.values.rest[i]) << c.stored.size() << " " << i;
                // The third and last byte of the buffer comes from the stored data; the fourth
                // stored byte has no place in it.
                EXPECT_EQ(1, script->buffers.flags.rest[1]);
            }
    }

    TEST_F(FixedBufferFieldTest, TheTypeTreeShowsABufferAsAVector)
    {
        // The nodes describe a buffer like an ordinary array, with the elements under Array.data,
        // so stored arrays and buffers can be matched to each other. Only the meta flag on the
        // vector node tells them apart.
        TypeTree tree;
        GenerateFieldTree(tree, NewBufferScript());
        const TypeTreeIterator root = tree.Root();
        const std::pair<const char*, const char*> expected[] = {
            {"buffers", "Buffers"},
            {"buffers.values", "vector"},
            {"buffers.values.Array.data", "int"},
            {"buffers.flags.Array.data", "UInt8"},
        };
        for (const auto& [path, type] : expected)
        {
            const TypeTreeIterator found = root.FindChild(path);
            ASSERT_FALSE(found.IsNull()) << path;
            EXPECT_STREQ(type, found.Type()) << path;
        }
        EXPECT_NE(0u, root.FindChild("buffers.values").GetNode().m_MetaFlag & kMetaFlagFixedBuffer);
    }

    // Stored data of the same fields where the buffer was an int array.
    struct StoredBuffers
    {
        int32_t count;
        managed::Array* values;  // int[]
    };
    // Repeats the field names buffers, count and values of the current script, which is how the
    // read pairs the two layouts although the struct and script types have other names.
    class StoredBufferScript : public VeltoEngine::MonoBehaviour
    {
    public:
        StoredBuffers buffers;
    };

    TEST_F(FixedBufferFieldTest, TheSafeReadKeepsAtMostTheCapacityAndLeavesTheRest)
    {
        using namespace managed;
        // Kept in a static so that the types are declared in the image only once, even when the
        // test is repeated in one process.
        static Class* storedClass = nullptr;
        if (storedClass == nullptr)
        {
            Image* image = ImageFromName("FieldScripts.dll");
            auto buffers = DeclareValueType<StoredBuffers>(image, "Fields", "StoredBuffers", kClassPublic | kClassSealed | kClassSerializable);
            buffers.Field("count", &StoredBuffers::count);
            // The C++ member is a plain array pointer that does not tell the element type, so the
            // int[] class is passed explicitly.
            buffers.FieldOf("values", &StoredBuffers::values, ArrayOf(GetCoreClass("System", "Int32")));
            auto script = DeclareClass<StoredBufferScript>(image, "Fields", "StoredBufferScript",
                                                           ClassFromName(ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "MonoBehaviour"));
            script.Field("buffers", &StoredBufferScript::buffers);
            storedClass = script.Get();
        }
        // One stored array longer than the buffer's four elements and one shorter.
        for (size_t storedCount : {size_t(6), size_t(2)})
        {
            auto* stored = static_cast<StoredBufferScript*>(ObjectNew(storedClass));
            stored->buffers.count = 3;
            stored->buffers.values = ArrayNew(GetCoreClass("System", "Int32"), storedCount);
            for (size_t i = 0; i < storedCount; ++i)
                *static_cast<int32_t*>(ArrayElementAddress(stored->buffers.values, 4, i)) = int32_t(20 + i);
            BufferScript* script = NewBufferScript();
            script->buffers.values = {-1, {-1, -1, -1}};
            SafeReadFields(stored, script);
            EXPECT_EQ(3, script->buffers.count);
            EXPECT_EQ(20, script->buffers.values.FixedElementField);
            EXPECT_EQ(21, script->buffers.values.rest[0]);
            // With six stored values the buffer ends up as 20, 21, 22, 23, and 24 and 25 are
            // dropped. With two, only 20 and 21 are read and the last two elements keep their -1.
            EXPECT_EQ(storedCount > 2 ? 22 : -1, script->buffers.values.rest[1]);
            EXPECT_EQ(storedCount > 3 ? 23 : -1, script->buffers.values.rest[2]);
        }
    }
}
