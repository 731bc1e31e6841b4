/*
 * Checks the bytes that script fields are written as and what reading those bytes back does to a
 * managed object. Most tests fill an object through its native view, pass it to WriteFields, hand
 * the bytes to ReadFields with a second object and compare the two. Others compare the bytes with
 * a hand-built sequence, or overwrite an id inside them to steer how a reference is resolved. The
 * flags given to a read must agree with those of the write on byte order. For references, a
 * recording persistence double tells whether an object was found or a load was asked for, and
 * which kind of load.
 */
#include <cstring>
#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ManagedSerialization/Tests/FieldTestSupport.h"
#include "Runtime/Mono/ManagedSerialization/Tests/ScriptFieldFixtures.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Testing/Harness/Objects/NullPersistence.h"

namespace
{
    using namespace field_fixtures;
    const Classes& StreamClasses() { return GetClasses(); }

    // The managed object is viewed through a native struct, so the tests can set and read its
    // fields directly without going through the runtime.
    AllFields* NewAllFields() { return static_cast<AllFields*>(managed::ObjectNew(StreamClasses().allFields)); }

    managed::Array* IntArray(std::initializer_list<int32_t> values)
    {
        // The 4 passed to ArrayElementAddress below is the size of an Int32 element and must match
        // the class the array is created with.
        managed::Array* array = managed::ArrayNew(managed::GetCoreClass("System", "Int32"), values.size());
        size_t i = 0;
        for (int32_t value : values)
            *static_cast<int32_t*>(managed::ArrayElementAddress(array, 4, i++)) = value;
        return array;
    }
    int32_t IntAt(managed::Array* array, size_t index) { return *static_cast<int32_t*>(managed::ArrayElementAddress(array, 4, index)); }

    // Builds an expected byte sequence. Add appends a value without any padding, so each place
    // where the stream pads has to be spelled out with Align.
    struct Bytes
    {
        std::vector<uint8_t> data;
        template<class T>
        Bytes& Add(T value)
        {
            // Copies the value's bytes in the machine's own order, which matches only data written
            // without byte swapping.
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
            data.insert(data.end(), p, p + sizeof(T));
            return *this;
        }
        Bytes& Align()
        {
            // Pads with zeros up to a multiple of four counted from the start of the data. After
            // an int32 and a one-byte flag the size is 5, so three zeros bring it to 8; a size
            // that is already a multiple gets nothing.
            while (data.size() % 4 != 0)
                data.push_back(0);
            return *this;
        }
    };

    // Many values would be damaged by a wrong width or sign: 200 does not fit a signed byte, 60000
    // a signed 16-bit value, 4000000000 a signed 32-bit one, and -5000000000 needs 64 bits.
    void FillScalars(AllFields* fields)
    {
        fields->i32 = -7;
        fields->flag = true;
        fields->single = 1.5f;
        fields->text = nullptr;
        fields->position = {1.f, 2.f, 3.f};
        fields->byteValue = 200;
        fields->shortValue = -300;
        fields->longValue = -5000000000;
        fields->character = u'Z';
        // Each element holds its own index, so a swapped row and column cannot go unnoticed.
        for (int i = 0; i < 16; ++i)
            fields->matrix.m[i] = float(i);
        fields->color = {1, 2, 3, 4};
        fields->sbyteValue = -5;
        fields->ushortValue = 60000;
        fields->uintValue = 4000000000u;
        fields->ulongValue = 18000000000000000000ull;
        fields->doubleValue = 2.25;
    }

    class StreamedFieldTransferTest : public ScriptComponentTest
    {
    protected:
        StreamedFieldTransferTest() : ScriptComponentTest({field_fixtures::kFieldScriptsAssembly}) {}
    };

    TEST_F(StreamedFieldTransferTest, ScalarFieldsAreWrittenInTheirByteForms)
    {
        AllFields* fields = NewAllFields();
        FillScalars(fields);
        const std::vector<uint8_t> written = WriteFields(fields);

        Bytes expected;
        // The int32 takes bytes 0 to 3, the flag takes byte 4 and is padded to 8, and the float
        // ends at 12.
        expected.Add<int32_t>(-7).Add<uint8_t>(1).Align().Add(1.5f);
        // A null string is written as a zero length with no characters after it, the same form an
        // empty one would have.
        expected.Add<int32_t>(0);  // a null string
        expected.Add(1.f).Add(2.f).Add(3.f);
        // Small values are padded one by one, not packed together. The 64-bit value starts at
        // offset 36, so padding goes to four bytes and not to the value's own size.
        expected.Add<uint8_t>(200).Align().Add<int16_t>(-300).Align().Add<int64_t>(-5000000000).Add<uint16_t>(u'Z').Align();
        // The matrix is written row by row although element (row, column) is stored at 4 * column
        // + row. The stream therefore begins with 0, 4, 8, 12 and goes on with 1, 5, 9, 13.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                expected.Add(float(4 * column + row));
        // The four color channels are single bytes with no padding between them.
        expected.Add<uint8_t>(1).Add<uint8_t>(2).Add<uint8_t>(3).Add<uint8_t>(4);
        expected.Add<int8_t>(-5).Align().Add<uint16_t>(60000).Align().Add<uint32_t>(4000000000u).Add<uint64_t>(18000000000000000000ull).Add(2.25);
        // The scalars come to 144 bytes and the arrays, nested classes and references follow them,
        // so only the front is compared. The check must be fatal, because the range below would
        // otherwise run past the end of shorter data.
        ASSERT_GE(written.size(), expected.data.size());
        EXPECT_EQ(expected.data, std::vector<uint8_t>(written.begin(), written.begin() + ptrdiff_t(expected.data.size())));
    }

    TEST_F(StreamedFieldTransferTest, EveryFieldKindRoundTripsInBothByteOrders)
    {
        // Each order is used for both the write and the read; the result must be the same either
        // way.
        for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
        {
            AllFields* source = NewAllFields();
            FillScalars(source);
            // The accented letter takes two bytes in UTF-8, so the length in bytes differs from
            // the length in characters.
            source->text = managed::StringNew("héllo");
            source->numbers = IntArray({4, 5, 6});
            source->list = static_cast<managed::ListObject*>(managed::ObjectNew(StreamClasses().intList));
            // The items array has four slots but m_Size is 3, so the last one is spare capacity
            // and not an element of the list.
            source->list->m_Items = IntArray({9, 8, 7, 0});
            source->list->m_Size = 3;
            source->words = managed::ArrayNew(managed::GetCoreClass("System", "String"), 2);
            // Only element 0 is set; element 1 stays null to show how a null string inside an
            // array is read back.
            managed::ArraySetRef(source->words, 0, reinterpret_cast<managed::Object*>(managed::StringNew("a")));
            source->inner = static_cast<Inner*>(managed::ObjectNew(StreamClasses().inner));
            source->inner->number = 42;
            source->pair = {3, 0.5f};
            source->pairs = managed::ArrayNew(StreamClasses().pair, 2);
            static_cast<Pair*>(managed::ArrayElementAddress(source->pairs, sizeof(Pair), 1))->a = 11;
            // The single element is left null on purpose; the end of the loop checks what became
            // of it.
            source->inners = managed::ArrayNew(StreamClasses().inner, 1);
            const std::vector<uint8_t> written = WriteFields(source, nullptr, flags);

            AllFields* back = NewAllFields();
            ASSERT_TRUE(ReadFields(written, back, nullptr, flags));
            EXPECT_EQ(-7, back->i32);
            EXPECT_TRUE(back->flag);
            EXPECT_EQ(1.5f, back->single);
            char* text = managed::StringToUtf8(back->text);
            EXPECT_STREQ("héllo", text);
            // The text returned by StringToUtf8 has to be given back with FreeText by the caller.
            managed::FreeText(text);
            EXPECT_EQ(3.f, back->position.z);
            EXPECT_EQ(200, back->byteValue);
            EXPECT_EQ(-300, back->shortValue);
            EXPECT_EQ(-5000000000, back->longValue);
            EXPECT_EQ(u'Z', back->character);
            // Reading undoes the row-by-row order of the stream, so the matrices match in memory
            // as well.
            EXPECT_EQ(0, std::memcmp(&source->matrix, &back->matrix, sizeof(back->matrix)));
            EXPECT_EQ(3, back->color.b);
            EXPECT_EQ(-5, back->sbyteValue);
            EXPECT_EQ(60000, back->ushortValue);
            EXPECT_EQ(4000000000u, back->uintValue);
            EXPECT_EQ(18000000000000000000ull, back->ulongValue);
            EXPECT_EQ(2.25, back->doubleValue);
            ASSERT_NE(nullptr, back->numbers);
            ASSERT_EQ(3u, managed::ArrayGetLength(back->numbers));
            EXPECT_EQ(6, IntAt(back->numbers, 2));
            ASSERT_NE(nullptr, back->list);
            EXPECT_EQ(3, back->list->m_Size);
            EXPECT_EQ(7, IntAt(back->list->m_Items, 2));
            ASSERT_EQ(2u, managed::ArrayGetLength(back->words));
            // A null string element comes back as "".
            char* second = managed::StringToUtf8(reinterpret_cast<managed::String*>(managed::ArrayGetRef(back->words, 1)));
            EXPECT_STREQ("", second);
            managed::FreeText(second);
            ASSERT_NE(nullptr, back->inner);
            EXPECT_EQ(42, back->inner->number);
            EXPECT_EQ(3, back->pair.a);
            EXPECT_EQ(0.5f, back->pair.b);
            ASSERT_EQ(2u, managed::ArrayGetLength(back->pairs));
            EXPECT_EQ(11, static_cast<Pair*>(managed::ArrayElementAddress(back->pairs, sizeof(Pair), 1))->a);
            // A null element of a nested-class array was written as a new default instance.
            ASSERT_EQ(1u, managed::ArrayGetLength(back->inners));
            EXPECT_NE(nullptr, managed::ArrayGetRef(back->inners, 0));
            // Writing changed the source too: its null element was replaced by the new instance.
            // Writing is therefore not free of side effects on the object written.
            EXPECT_NE(nullptr, managed::ArrayGetRef(source->inners, 0));
        }
    }

    TEST_F(StreamedFieldTransferTest, AnArrayOfTheSameLengthIsReusedAndAnotherLengthReplacesIt)
    {
        AllFields* source = NewAllFields();
        source->numbers = IntArray({1, 2, 3});
        const std::vector<uint8_t> three = WriteFields(source);
        source->numbers = IntArray({1, 2, 3, 4, 5});
        const std::vector<uint8_t> five = WriteFields(source);

        AllFields* target = NewAllFields();
        managed::Array* kept = IntArray({0, 0, 0});
        target->numbers = kept;
        ASSERT_TRUE(ReadFields(three, target));
        // The same array object was filled in place, so script code that holds a reference to it
        // sees the new values 1, 2, 3.
        EXPECT_EQ(kept, target->numbers);
        EXPECT_EQ(3, IntAt(kept, 2));
        ASSERT_TRUE(ReadFields(five, target));
        EXPECT_NE(kept, target->numbers);
        EXPECT_EQ(5u, managed::ArrayGetLength(target->numbers));

        // A null array read from zero elements becomes an empty array.
        source->numbers = nullptr;
        AllFields* empty = NewAllFields();
        // The data holds just a count for the array, so null and empty cannot be told apart after
        // a round trip.
        ASSERT_TRUE(ReadFields(WriteFields(source), empty));
        ASSERT_NE(nullptr, empty->numbers);
        EXPECT_EQ(0u, managed::ArrayGetLength(empty->numbers));
    }

    TEST_F(StreamedFieldTransferTest, AReferenceOfAClassNotDerivingFromTheFieldsReadsAsNull)
    {
        GameObject* holder = NewGameObject("Holder");
        MonoBehaviour* derived = AddScript(holder, StreamClasses().derived);
        MonoBehaviour* unrelated = AddScript(holder, StreamClasses().receiver);
        AllFields* source = NewAllFields();
        source->target = reinterpret_cast<VeltoEngine::Component*>(unrelated->GetInstance());
        source->buddy = unrelated->GetInstance();  // stored though the field is declared Filtered
        // The element class is Object so that the array can hold instances of two script classes,
        // one that fits the field and one that does not.
        source->buddies = managed::ArrayNew(managed::GetCoreClass("System", "Object"), 2);
        managed::ArraySetRef(source->buddies, 0, derived->GetInstance());
        managed::ArraySetRef(source->buddies, 1, unrelated->GetInstance());
        const std::vector<uint8_t> written = WriteFields(source);

        AllFields* back = NewAllFields();
        ASSERT_TRUE(ReadFields(written, back));
        EXPECT_EQ(unrelated->GetInstance(), back->target);  // Receiver derives from Component
        // The class is checked against the field's declared class when reading. The same object
        // was accepted for "target" just above, since only the declared class differs.
        EXPECT_EQ(nullptr, back->buddy);
        ASSERT_EQ(2u, managed::ArrayGetLength(back->buddies));
        EXPECT_EQ(derived->GetInstance(), managed::ArrayGetRef(back->buddies, 0));
        // A refused element becomes null in its place; it is not dropped, so the length stays 2
        // and the other element keeps its index.
        EXPECT_EQ(nullptr, managed::ArrayGetRef(back->buddies, 1));
        // The stored data keeps the id: writing the source again gives the same bytes.
        EXPECT_EQ(written, WriteFields(source));
    }

    TEST_F(StreamedFieldTransferTest, SerializationCallbacksRunPerKindUnlessTheOptionStopsThem)
    {
        auto* receiver = static_cast<Receiver*>(managed::ObjectNew(StreamClasses().receiver));
        receiver->value = 5;
        const std::vector<uint8_t> written = WriteFields(receiver);
        // Writing runs the before callback only, and reading runs the after callback only.
        EXPECT_EQ(1, receiver->beforeCount);
        EXPECT_EQ(0, receiver->afterCount);
        auto* back = static_cast<Receiver*>(managed::ObjectNew(StreamClasses().receiver));
        ASSERT_TRUE(ReadFields(written, back));
        EXPECT_EQ(0, back->beforeCount);
        EXPECT_EQ(1, back->afterCount);
        // The after callback saw 5, which shows that it runs once the fields have been read.
        EXPECT_EQ(5, back->valueSeenAfter);

        (void)WriteFields(receiver, nullptr, kTransferSkipSerializationCallbacks);
        // Both counts stay at 1 where another callback would have made them 2. The objects are
        // reused so that the old counts serve as the baseline.
        EXPECT_EQ(1, receiver->beforeCount);
        ASSERT_TRUE(ReadFields(written, back, nullptr, kTransferSkipSerializationCallbacks));
        EXPECT_EQ(1, back->afterCount);
    }

    TEST_F(StreamedFieldTransferTest, TheCachedListGivesTheSameDataAsAnUncachedOne)
    {
        MonoScriptCache* cache = BuildMonoScriptCache(StreamClasses().allFields, nullptr, 0);
        AllFields* source = NewAllFields();
        FillScalars(source);
        source->numbers = IntArray({1, 2});
        // The call without a cache works from a list of its own, so equal bytes mean that caching
        // does not alter the layout.
        EXPECT_EQ(WriteFields(source), WriteFields(source, cache));
        cache->Release();
    }

    // Records which load the reads ask for.
    class LoadRecorder : public NullPersistence
    {
    public:
        // Records the id and gives no object, so an unregistered reference read without the
        // threaded flag ends as null.
        Object* ReadObject(int32_t instanceID) override
        {
            mainThreadLoads.push_back(instanceID);
            return nullptr;
        }
        Object* LoadObjectThreaded(int32_t instanceID) override
        {
            threadedLoads.push_back(instanceID);
            return threadedResult;
        }
        // Accepts any id, so no reference is turned down before a load is asked for.
        bool IsInstanceIDLoadable(int32_t) override { return true; }

        std::vector<int32_t> mainThreadLoads, threadedLoads;
        Object* threadedResult = nullptr;
    };

    TEST_F(StreamedFieldTransferTest, AThreadedReadFindsRegisteredObjectsUnderTheLockAndLoadsOthersThroughTheThreadedLoad)
    {
        LoadRecorder loads;
        // Starts from the services in place and swaps only the persistence part, so the rest keeps
        // working.
        ObjectServices services = GetObjectServices();
        UsePersistenceDouble(services, &loads);
        InstallObjectServices(services);

        GameObject* holder = NewGameObject("Holder");
        MonoBehaviour* registered = AddScript(holder, StreamClasses().derived);
        // Its own id is never stored in the data. It can reach the field only as the result of the
        // threaded load.
        MonoBehaviour* loadedLater = AddScript(holder, StreamClasses().derived);
        constexpr int32_t kUnregistered = 1000001;  // an id no object has: only a load could give it
        struct Case
        {
            int32_t storedID;
            uint32_t flags;
            bool threadedLoadGivesAnObject;
            managed::Object* expected;
            size_t mainThreadLoads, threadedLoads;
        };
        // A registered object needs no load with or without the flag. An unregistered id asks for
        // exactly one load, of the kind the flag selects. Id 0 asks for none and stays null, even
        // though the threaded load would have given an object.
        const Case cases[] = {
            {registered->GetInstanceID(), 0, false, registered->GetInstance(), 0, 0},
            {registered->GetInstanceID(), kTransferThreadedRead, false, registered->GetInstance(), 0, 0},
            {kUnregistered, 0, false, nullptr, 1, 0},
            {kUnregistered, kTransferThreadedRead, false, nullptr, 0, 1},
            {kUnregistered, kTransferThreadedRead, true, loadedLater->GetInstance(), 0, 1},
            {0, kTransferThreadedRead, true, nullptr, 0, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.storedID) + (c.flags != 0 ? " threaded" : ""));
            // One recorder serves all cases, so it is emptied before each; otherwise the counts
            // would add up.
            loads.mainThreadLoads.clear();
            loads.threadedLoads.clear();
            loads.threadedResult = c.threadedLoadGivesAnObject ? loadedLater : nullptr;
            // The data ends with "target" (12 bytes), "buddy" (12) and the empty "buddies" (4).
            std::vector<uint8_t> data = WriteFields(NewAllFields());
            // The sizes are unsigned, so subtracting 28 from a smaller one would wrap around to a
            // huge offset.
            ASSERT_GE(data.size(), 28u);
            // 12 + 12 + 4 puts the start of "target" 28 bytes before the end. Only the first 4
            // bytes, the id, are replaced; the other 8 stay as written for a null reference.
            std::memcpy(data.data() + data.size() - 28, &c.storedID, 4);
            AllFields* back = NewAllFields();
            ASSERT_TRUE(ReadFields(data, back, nullptr, c.flags));
            // The load returns a native object, while the field must hold that object's managed
            // instance.
            EXPECT_EQ(c.expected, back->target);
            EXPECT_EQ(c.mainThreadLoads, loads.mainThreadLoads.size());
            EXPECT_EQ(c.threadedLoads, loads.threadedLoads.size());
        }
    }
}
