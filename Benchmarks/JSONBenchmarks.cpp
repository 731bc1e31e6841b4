// A save-like object of about 20 KB of JSON text written with ToJson's driver and read into a new
// object with FromJson's, against the same work done with the JSON library directly: a document
// built from the object's fields, printed, parsed and read into a new object.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Set ahead of the RapidJSON headers, which read it as they are included. Without the std::string
// overloads, the code below passes strings as pointers with lengths or as literals.
#define RAPIDJSON_HAS_STDSTRING 0
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "ManagedApi/CoreModule/SerializationApi.h"
#include "Modules/JSONSerialize/JSONScriptFields.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/EngineStart.h"

namespace
{
    // CameBack compares the length of the inventory that was read with this count, so Build has to
    // fill exactly as many items.
    constexpr int kItems = 165;
    constexpr int kScores = 400;

    // Native view of the managed class that DeclareSaves registers by member pointer. The
    // registered names are also the keys that BuildDocument writes and ReadDocument looks up. A
    // field added here therefore has to be added in DeclareSaves, Build, BuildDocument and
    // ReadDocument as well, or the two paths no longer do the same work.
    class BenchItem : public managed::Object
    {
    public:
        managed::String* name;
        int32_t count;
        float weight;
        bool equipped;
        VeltoEngine::Vector3 position;
    };

    class BenchSave : public managed::Object
    {
    public:
        int32_t level;
        float health;
        bool hardcore;
        managed::String* playerName;
        double playTime;
        managed::Array* scores;     // int[]
        managed::Array* inventory;  // BenchItem[]
    };

    managed::Class* gSaveClass = nullptr;
    managed::Class* gItemClass = nullptr;
    managed::Class* gIntClass = nullptr;
    managed::Array* gRoots = nullptr;  // keeps the source alive
    BenchSave* gSave = nullptr;
    // Length of the text from the engine's path, taken once in main and used only in the printed
    // result.
    size_t gTextBytes = 0;

    // Registered for "Bench.dll" in main; it leaves the two classes in globals, which Build and
    // both round trips use. BenchItem is declared first because the inventory field of BenchSave
    // needs its finished class for the array type.
    void DeclareSaves(managed::Image* image)
    {
        using namespace managed;
        auto item = DeclareClass<BenchItem>(image, "Bench", "BenchItem", nullptr, kClassPublic | kClassSerializable);
        item.Field("name", &BenchItem::name);
        item.Field("count", &BenchItem::count);
        item.Field("weight", &BenchItem::weight);
        item.Field("equipped", &BenchItem::equipped);
        item.Field("position", &BenchItem::position);
        auto save = DeclareClass<BenchSave>(image, "Bench", "BenchSave", nullptr, kClassPublic | kClassSerializable);
        save.Field("level", &BenchSave::level);
        save.Field("health", &BenchSave::health);
        save.Field("hardcore", &BenchSave::hardcore);
        save.Field("playerName", &BenchSave::playerName);
        save.Field("playTime", &BenchSave::playTime);
        // The C++ member is a plain managed::Array*, which does not tell the element type, so the
        // array class is passed explicitly here and for the inventory.
        save.FieldOf("scores", &BenchSave::scores, ArrayOf(GetCoreClass("System", "Int32")));
        save.FieldOf("inventory", &BenchSave::inventory, ArrayOf(item.Get()));
        gSaveClass = save.Get();
        gItemClass = item.Get();
    }

    // Needs gSaveClass and gItemClass, so it runs only after the classes of Bench.dll have been
    // declared.
    void Build()
    {
        gIntClass = managed::GetCoreClass("System", "Int32");
        gRoots = managed::ArrayNew(gSaveClass, 1);
        gSave = static_cast<BenchSave*>(managed::ObjectNew(gSaveClass));
        // The save goes into the root array before the strings, arrays and items are allocated, so
        // that it is already reachable if one of those allocations starts a collection.
        managed::ArraySetRef(gRoots, 0, gSave);
        gSave->level = 37;
        // A sum of powers of two (13/16), so the float, its double and its decimal text are the
        // same number. The weights and positions below, multiples of 0.25 and 0.5, are exact in
        // the same way.
        gSave->health = 0.8125f;
        gSave->hardcore = true;
        gSave->playerName = managed::StringNew("A player with a long name");
        gSave->playTime = 98765.4321;
        gSave->scores = managed::ArrayNew(gIntClass, kScores);
        // Values run from -1000 at index 0 to 399 * 37 - 1000 = 13763 at the last index, so the
        // text holds negative numbers and numbers of different lengths. The 4 passed for the
        // address is the element size of an int32_t.
        for (int i = 0; i < kScores; ++i)
            *static_cast<int32_t*>(managed::ArrayElementAddress(gSave->scores, 4, size_t(i))) = i * 37 - 1000;
        gSave->inventory = managed::ArrayNew(gItemClass, kItems);
        // Item 10, for example, is named "item number 10" and has count 1, weight 2.5, equipped
        // false (10 % 3 is 1) and position (10, 2.5, -5).
        for (int i = 0; i < kItems; ++i)
        {
            auto* item = static_cast<BenchItem*>(managed::ObjectNew(gItemClass));
            item->name = managed::StringNew(("item number " + std::to_string(i)).c_str());
            item->count = i % 9;
            item->weight = float(i) * 0.25f;
            item->equipped = i % 3 == 0;
            item->position = {float(i), 2.5f, -float(i) * 0.5f};
            managed::ArraySetRef(gSave->inventory, size_t(i), item);
        }
    }

    // --- The engine's path ----------------------------------------------------------------------------

    bool CameBack(const BenchSave* back)
    {
        // A cheap check, as it runs inside the timed part: the object exists, has 165 items and
        // carries level 37. The other fields are not compared. The null test also catches the
        // parse error that LibraryRoundTrip reports as nullptr.
        return back != nullptr && back->inventory != nullptr && managed::ArrayGetLength(back->inventory) == size_t(kItems) &&
               back->level == gSave->level;
    }

    // Writes gSave into temporary text and reads that text into a new instance of the same class.
    // The error string stays inside this function, so the benchmark learns of a failure only by
    // passing the returned object to CameBack.
    BenchSave* EngineRoundTrip()
    {
        core::string text(kMemTempAlloc);
        SerializeObjectToJson(gSave, text, false, 0);
        core::string error(kMemTempAlloc);
        return static_cast<BenchSave*>(DeserializeJsonToNewInstance(text, gSaveClass, error, 0));
    }

    // Both paths make the same managed objects; the collector runs between iterations, untimed, so
    // that its pauses do not land on one path by chance.
    void CollectUntimed(benchmark::State& state)
    {
        state.PauseTiming();
        managed::GCCollect();
        state.ResumeTiming();
    }

    void BM_JsonUtilityToJsonFromJson(benchmark::State& state)
    {
        for (auto _ : state)
        {
            CollectUntimed(state);
            BenchSave* back = EngineRoundTrip();
            if (!CameBack(back))
            {
                // SkipWithError marks the run as failed but does not leave the loop, hence the
                // break after it.
                state.SkipWithError("the object did not come back");
                break;
            }
            benchmark::DoNotOptimize(back);
        }
        // One item per iteration makes the reported rate round trips per second, the unit of the
        // line printed in main.
        state.SetItemsProcessed(int64_t(state.iterations()));
    }

    // --- The library directly ------------------------------------------------------------------------

    typedef rapidjson::Document::AllocatorType Allocator;

    // The member name is stored by reference, so it has to outlive the document; the callers pass
    // literals. The text is copied into the document's allocator, which is why the UTF-8 buffer
    // can be freed straight away.
    void AddString(rapidjson::Value& object, const char* name, managed::String* string, Allocator& allocator)
    {
        char* text = managed::StringToUtf8(string);
        object.AddMember(rapidjson::StringRef(name), rapidjson::Value(text, allocator), allocator);
        managed::FreeText(text);
    }

    void BuildDocument(rapidjson::Document& document)
    {
        // One allocator serves every nested value: AddMember and PushBack move values into their
        // parent without copying them, so their memory has to belong to the document that ends up
        // holding them.
        Allocator& allocator = document.GetAllocator();
        document.SetObject();
        document.AddMember("level", gSave->level, allocator);
        document.AddMember("health", double(gSave->health), allocator);
        document.AddMember("hardcore", gSave->hardcore, allocator);
        AddString(document, "playerName", gSave->playerName, allocator);
        document.AddMember("playTime", gSave->playTime, allocator);
        rapidjson::Value scores(rapidjson::kArrayType);
        const size_t scoreCount = managed::ArrayGetLength(gSave->scores);
        for (size_t i = 0; i < scoreCount; ++i)
            scores.PushBack(*static_cast<int32_t*>(managed::ArrayElementAddress(gSave->scores, 4, i)), allocator);
        // AddMember takes over the array's contents and leaves `scores` null, so the elements have
        // to be pushed first. The same holds for `position`, `object` and `inventory` below.
        document.AddMember("scores", scores, allocator);
        rapidjson::Value inventory(rapidjson::kArrayType);
        const size_t itemCount = managed::ArrayGetLength(gSave->inventory);
        for (size_t i = 0; i < itemCount; ++i)
        {
            auto* item = static_cast<BenchItem*>(managed::ArrayGetRef(gSave->inventory, i));
            rapidjson::Value object(rapidjson::kObjectType);
            AddString(object, "name", item->name, allocator);
            object.AddMember("count", item->count, allocator);
            object.AddMember("weight", double(item->weight), allocator);
            object.AddMember("equipped", item->equipped, allocator);
            rapidjson::Value position(rapidjson::kObjectType);
            position.AddMember("x", double(item->position.x), allocator);
            position.AddMember("y", double(item->position.y), allocator);
            position.AddMember("z", double(item->position.z), allocator);
            object.AddMember("position", position, allocator);
            inventory.PushBack(object, allocator);
        }
        document.AddMember("inventory", inventory, allocator);
    }

    // Leaves `value` as it was when the member is missing or is not a number. Reading through a
    // double loses nothing for the fields used here: a double holds every int32_t exactly, and the
    // floats were widened from float when written.
    template<class T>
    void ReadNumber(const rapidjson::Value& object, const char* name, T& value)
    {
        rapidjson::Value::ConstMemberIterator member = object.FindMember(name);
        if (member != object.MemberEnd() && member->value.IsNumber())
            value = T(member->value.GetDouble());
    }

    // A missing member or one of another type gives an empty string. Otherwise the length is
    // passed along with the pointer, because a JSON string may contain a zero character that would
    // cut it short.
    managed::String* ReadString(const rapidjson::Value& object, const char* name)
    {
        rapidjson::Value::ConstMemberIterator member = object.FindMember(name);
        if (member == object.MemberEnd() || !member->value.IsString())
            return managed::StringNew("");
        return managed::StringNewLength(member->value.GetString(), member->value.GetStringLength());
    }

    // Fills a newly constructed save by looking up each member by name, so the order of the
    // members does not matter. Members that are absent or of the wrong type are skipped, and
    // numbers and flags then keep what the constructor left.
    BenchSave* ReadDocument(const rapidjson::Document& document)
    {
        managed::Object* exception = nullptr;
        auto* save = static_cast<BenchSave*>(managed::ObjectNewAndConstruct(gSaveClass, &exception));
        ReadNumber(document, "level", save->level);
        ReadNumber(document, "health", save->health);
        rapidjson::Value::ConstMemberIterator hardcore = document.FindMember("hardcore");
        // GetBool may be called only on a boolean value, so the type is tested first.
        if (hardcore != document.MemberEnd() && hardcore->value.IsBool())
            save->hardcore = hardcore->value.GetBool();
        save->playerName = ReadString(document, "playerName");
        ReadNumber(document, "playTime", save->playTime);
        rapidjson::Value::ConstMemberIterator scores = document.FindMember("scores");
        if (scores != document.MemberEnd() && scores->value.IsArray())
        {
            // Sized from the parsed array. GetInt requires elements that are integers within 32
            // bits, as those written by BuildDocument are.
            save->scores = managed::ArrayNew(gIntClass, scores->value.Size());
            for (rapidjson::SizeType i = 0; i < scores->value.Size(); ++i)
                *static_cast<int32_t*>(managed::ArrayElementAddress(save->scores, 4, i)) = scores->value[i].GetInt();
        }
        rapidjson::Value::ConstMemberIterator inventory = document.FindMember("inventory");
        if (inventory != document.MemberEnd() && inventory->value.IsArray())
        {
            // The length comes from the document and not from kItems, which is what gives the
            // length test in CameBack its meaning.
            save->inventory = managed::ArrayNew(gItemClass, inventory->value.Size());
            for (rapidjson::SizeType i = 0; i < inventory->value.Size(); ++i)
            {
                const rapidjson::Value& object = inventory->value[i];
                auto* item = static_cast<BenchItem*>(managed::ObjectNewAndConstruct(gItemClass, &exception));
                item->name = ReadString(object, "name");
                ReadNumber(object, "count", item->count);
                ReadNumber(object, "weight", item->weight);
                rapidjson::Value::ConstMemberIterator equipped = object.FindMember("equipped");
                if (equipped != object.MemberEnd() && equipped->value.IsBool())
                    item->equipped = equipped->value.GetBool();
                rapidjson::Value::ConstMemberIterator position = object.FindMember("position");
                if (position != object.MemberEnd() && position->value.IsObject())
                {
                    ReadNumber(position->value, "x", item->position.x);
                    ReadNumber(position->value, "y", item->position.y);
                    ReadNumber(position->value, "z", item->position.z);
                }
                managed::ArraySetRef(save->inventory, i, item);
            }
        }
        return save;
    }

    // The library's counterpart of EngineRoundTrip: build, print, parse and read, starting from
    // the same gSave and ending in a new managed object. The documents and buffers are created
    // anew on each call, so their cost is part of the measured time.
    BenchSave* LibraryRoundTrip()
    {
        rapidjson::Document built;
        BuildDocument(built);
        rapidjson::StringBuffer buffer;
        // The flag lets the writer print NaN and infinity, where it would otherwise stop with an
        // error. The parser below has the matching flag, and the two have to be changed together.
        rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag> writer(
            buffer);
        built.Accept(writer);
        // In-situ parsing writes into its input and needs a terminated, writable buffer, hence
        // this copy. The parsed strings point into `text`, so it is declared before `parsed` and
        // has to live until ReadDocument has copied them into managed strings.
        std::string text(buffer.GetString(), buffer.GetSize());
        rapidjson::Document parsed;
        parsed.ParseInsitu<rapidjson::kParseNanAndInfFlag>(text.data());
        return parsed.HasParseError() ? nullptr : ReadDocument(parsed);
    }

    // The same loop as the engine's benchmark, with the same untimed collection and the same
    // check, so that the two differ only in the round trip. A change to one loop belongs in the
    // other too.
    void BM_LibraryBuildPrintParseRead(benchmark::State& state)
    {
        for (auto _ : state)
        {
            CollectUntimed(state);
            BenchSave* back = LibraryRoundTrip();
            if (!CameBack(back))
            {
                state.SkipWithError("the object did not come back");
                break;
            }
            benchmark::DoNotOptimize(back);
        }
        state.SetItemsProcessed(int64_t(state.iterations()));
    }
}

// Fixed iterations give both paths the same amount of work: 7 repetitions of 100 round trips each.
// The function names are also the keys for BestRate in main, so renaming a function means changing
// the string there.
BENCHMARK(BM_JsonUtilityToJsonFromJson)->Unit(benchmark::kMicrosecond)->Iterations(100)->Repetitions(7);
BENCHMARK(BM_LibraryBuildPrintParseRead)->Unit(benchmark::kMicrosecond)->Iterations(100)->Repetitions(7);

int main(int argc, char** argv)
{
    // Freed memory stays with the process: otherwise every document the library path frees shrinks
    // the heap and the next one faults its pages back in, which would time the system, not JSON.
    (void)mallopt(M_TRIM_THRESHOLD, 256 << 20);
    (void)mallopt(M_MMAP_THRESHOLD, 64 << 20);
    // The main thread with its allocators, as the player's start-up sets them up: temporary blocks,
    // the JSON documents among them, come from the thread's own stack.
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    benchmark::Initialize(&argc, argv);
    ScriptComponentTestEnvironment environment;
    environment.SetUp();

    RegisterSerializationApiImage();
    // The contents are registered under the name by which the script manager is then asked for the
    // assembly, so this has to come first. Build follows later because it needs the declared
    // classes.
    managed::RegisterImageContents("Bench.dll", &DeclareSaves);
    // Nested classes serialize only from assemblies the script manager loaded.
    MonoManager* scriptManager = CreateWokenScriptManager({"Bench.dll"});
    InitializeManagedSerialization();
    CreateJSONTransferCallbackTables();
    Build();
    core::string text(kMemTempAlloc);
    // Done once outside the timing, just to learn the size of the text for the printed line.
    SerializeObjectToJson(gSave, text, false, 0);
    gTextBytes = text.size();
    // Both paths allocate the same managed objects: the collector's heap grows to its working size
    // before either is timed, so that neither pays for the growth.
    for (int i = 0; i < 300; ++i)
    {
        benchmark::DoNotOptimize(EngineRoundTrip());
        benchmark::DoNotOptimize(LibraryRoundTrip());
    }

    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double engine = reporter.BestRate("BM_JsonUtilityToJsonFromJson"), library = reporter.BestRate("BM_LibraryBuildPrintParseRead");
    const double ratio = MeasuredRatio(engine, library);
    if (std::isfinite(ratio))
    {
        std::printf("ToJson and FromJson of a %zu-byte save / the same with the JSON library directly, round trips per second: %.2f\n",
                    gTextBytes, ratio);
    }
    // The ratio is the engine's rate over the library's, so 0.5 lets the engine take up to twice
    // as long: 2,000 against 3,000 round trips per second gives 0.67 and meets the goal. The exit
    // code of main does not depend on the outcome.
    ReportGoal("JSON", ratio, 0.5, GoalBound::kAtLeast);
    benchmark::Shutdown();
    // Taken down in the reverse order of the set-up: serialization, then the script manager, then
    // the environment.
    CleanupManagedSerialization();
    DeleteEngineObject(scriptManager);
    environment.TearDown();
    return 0;
}
