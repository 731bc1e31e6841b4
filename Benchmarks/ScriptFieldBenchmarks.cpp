// The streamed read of script fields through their command lists against a hand-written read of the
// same bytes into the same managed objects. The two are timed in alternating rounds of one read of
// all 10,000 objects each (the calling thread's processor time) and the goal reads the median of the
// round pairs' ratios (that of the best repetitions of each, measured apart, swung between two runs
// of a loaded machine).
#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/AlternatingRounds.h"
#include "ManagedApi/CoreModule/SerializationApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/CachedTransferStream.h"
#include "Runtime/Serialize/MemoryCacheStreams.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    constexpr int kObjects = 10000;
    constexpr int kValues = 16;

    // The reads and the write all go through one layout: two integers, two floats, a string, a
    // vector and an integer array. HandWrittenRead takes the fields in the order DeclareRecords
    // declares them, so a field added or moved here has to change in both places, or the two reads
    // no longer cover the same bytes.
    class Record : public managed::Object
    {
    public:
        int32_t count;
        int32_t level;
        float speed;
        float weight;
        managed::String* name;
        VeltoEngine::Vector3 position;
        managed::Array* values;  // int[16]
    };

    // Set by DeclareRecords; Build and CommandRead use it as the class of every record.
    managed::Class* gRecordClass = nullptr;
    std::vector<managed::Object*> gObjects;  // kept alive by the array below
    managed::Array* gRoots = nullptr;
    // The records lie back to back with nothing between them, in the order of gObjects, so a read
    // has to visit the objects in that same order.
    dynamic_array<uint8_t> gBytes(kMemTempAlloc);
    SerializationCommandList gCommands;

    void DeclareRecords(managed::Image* image)
    {
        using namespace managed;
        auto record = DeclareClass<Record>(image, "Bench", "Record");
        record.Field("count", &Record::count);
        record.Field("level", &Record::level);
        record.Field("speed", &Record::speed);
        record.Field("weight", &Record::weight);
        record.Field("name", &Record::name);
        record.Field("position", &Record::position);
        record.FieldOf("values", &Record::values, ArrayOf(GetCoreClass("System", "Int32")));
        gRecordClass = record.Get();
    }

    void Build()
    {
        // The read list is kept in a global because every CommandRead uses it again, which leaves
        // the building of the list outside the timed rounds. The write list is needed only here
        // and stays local.
        BuildSerializationCommands(gRecordClass, MakeTransferKindKey(kScriptTransferStreamRead, false), gCommands);
        SerializationCommandList write;
        BuildSerializationCommands(gRecordClass, MakeTransferKindKey(kScriptTransferStreamWrite, false), write);
        gRoots = managed::ArrayNew(gRecordClass, kObjects);
        MemoryCacheWriter sink(gBytes);
        CachedWriter writer;
        writer.InitWrite(sink);
        CachedTransferStreamWriter output(writer);
        StreamWriteTransfer transfer(output, 0);
        for (int i = 0; i < kObjects; ++i)
        {
            auto* record = static_cast<Record*>(managed::ObjectNew(gRecordClass));
            // The record goes into the array before its string and its integers are allocated, so
            // it is already reachable while those allocations run.
            managed::ArraySetRef(gRoots, size_t(i), record);
            // The values differ from record to record: record 9 gets count 9, level 2, speed 4.5
            // and the integers 9 to 24.
            record->count = i;
            record->level = i % 7;
            record->speed = float(i) * 0.5f;
            record->weight = 2.f;
            record->name = managed::StringNew("record name");
            record->position = {1.f, 2.f, float(i)};
            record->values = managed::ArrayNew(managed::GetCoreClass("System", "Int32"), kValues);
            for (int v = 0; v < kValues; ++v)
                *static_cast<int32_t*>(managed::ArrayElementAddress(record->values, 4, size_t(v))) = v + i;
            // Written only once all fields are filled. The same objects are the targets of the
            // later reads, so each read finds a values array that already has 16 elements.
            ExecuteSerializationCommands(write, &transfer, 0, TransferTarget{true, record, gRecordClass, -1});
            gObjects.push_back(record);
        }
        (void)writer.Finish();  // the benchmark checks the reads' results instead
    }

    // One read of every object; answers whether it consumed exactly the written bytes.
    template<class Read>
    bool ReadAll(Read read)
    {
        // Source, reader and transfer are made anew for each call and start at offset 0, so every
        // round reads the whole buffer again. Both sides pay for this setup alike.
        MemoryCacheReader source(gBytes);
        CachedReader reader;
        reader.InitRead(source, 0, gBytes.size());
        CachedTransferStreamReader input(reader);
        StreamReadTransfer transfer(input, 0);
        for (managed::Object* object : gObjects)
            read(transfer, static_cast<Record*>(object));
        // The position shows a read that stopped short or ran past the end, but not a wrong value
        // within the right number of bytes. It is taken before the reader is ended.
        const bool consumed = input.GetPosition() == int64_t(gBytes.size());
        if (!consumed)
            std::printf("the read did not consume the data\n");
        reader.End();
        return consumed;
    }

    // Differs from HandWrittenRead only in the function given to ReadAll; stream, objects and
    // their order are the same, so the ratio compares just the work per record.
    bool CommandRead()
    {
        return ReadAll([](StreamReadTransfer& transfer, Record* record) {
            ExecuteSerializationCommands(gCommands, &transfer, 0, TransferTarget{true, record, gRecordClass, -1});
        });
    }

    bool HandWrittenRead()
    {
        return ReadAll([](StreamReadTransfer& transfer, Record* record) {
            transfer.TransferBasicData(record->count);
            transfer.TransferBasicData(record->level);
            transfer.TransferBasicData(record->speed);
            transfer.TransferBasicData(record->weight);
            // The string is stored as a length, its characters and then padding up to the
            // alignment. For "record name" the length is 11.
            int32_t length = transfer.ReadArraySize();
            char text[64];
            // Checked before the characters are read, as they go into a buffer of 64 bytes on the
            // stack. A length that fails any check becomes 0, which gives an empty name.
            if (length < 0 || length > int32_t(sizeof(text)) || !transfer.CheckArrayCount(length, 1))
                length = 0;
            transfer.GetStream().Read(text, size_t(length));
            transfer.Align();
            // A new string is made for each record in each read, so its allocation is part of the
            // measured time.
            record->name = managed::StringNewLength(text, size_t(length));
            transfer.TransferBasicData(record->position.x);
            transfer.TransferBasicData(record->position.y);
            transfer.TransferBasicData(record->position.z);
            int32_t count = transfer.ReadArraySize();
            // An array of the right length is filled in place. Build gave every record 16
            // elements, so with a stored count of 16 nothing is allocated here.
            if (record->values == nullptr || int32_t(managed::ArrayGetLength(record->values)) != count)
                record->values = managed::ArrayNew(managed::GetCoreClass("System", "Int32"), size_t(count));
            for (int32_t v = 0; v < count; ++v)
                transfer.TransferBasicData(*static_cast<int32_t*>(managed::ArrayElementAddress(record->values, 4, size_t(v))));
            transfer.Align();
        });
    }
}

int main()
{
    // The core of the engine's start, as the test processes run it, before their environment.
    if (!StartEngine(EngineStartProfile::kCore))
        return ReportUnmeasured("ScriptField", 0.5, GoalBound::kAtLeast);
    ScriptComponentTestEnvironment environment;
    environment.SetUp();
    RegisterSerializationApiImage();
    managed::RegisterImageContents("Bench.dll", &DeclareRecords);
    InitializeManagedSerialization();
    // Comes after the image registration and the serialization start, since it needs gRecordClass
    // and builds both command lists.
    Build();

    // The hand-written read's time over the command lists' is the command lists' rate over its.
    const AlternatingResult rounds = TimeAlternatingRounds(&HandWrittenRead, &CommandRead, RoundClock::kThreadProcessor);
    PrintAlternatingRounds("the hand-written read against the read through command lists, one read of 10,000 objects each a round", rounds);
    // At 2 ms for the hand-written read and 4 ms for the command lists the ratio is 0.5, just
    // enough for the goal; a higher figure means faster command lists.
    const double ratio = rounds.ratio;
    if (std::isfinite(ratio))
    {
        std::printf("streamed read of script fields through command lists / hand-written read, objects per second: %.2f\n",
                    ratio);
    }
    ReportGoal("ScriptField", ratio, 0.5, GoalBound::kAtLeast);
    // The list is a global and would otherwise hold its commands until after main, past the
    // serialization cleanup and the environment's teardown.
    gCommands.commands.clear();
    CleanupManagedSerialization();
    environment.TearDown();
    return 0;
}
