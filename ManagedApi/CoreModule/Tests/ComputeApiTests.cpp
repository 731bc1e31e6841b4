// The managed compute buffer and compute shader members' own code, with stand-ins for the engine
// calls: the constructor's checks, release and finalization, the element size SetData passes, and
// the by-name members' property ids. (A dispatch over the engine's calls and a real device is
// tested with the engine's bindings.)
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ManagedApi/CoreModule/ComputeApi.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using coremoduletests::RaisedBy;

namespace compute_api_tests
{
    // What the stand-ins saw.
    int g_Inits = 0;
    int g_Frees = 0;
    // Counts every call, while g_Frees counts only those that found a native pointer; the
    // difference is the number of releases with nothing left to free.
    int g_DestroyCalls = 0;
    // Only the addresses matter: they serve as distinct non-null values for m_Ptr, and the
    // contents are never read.
    int32_t g_NativeRecords[8] = {};
    // Holds the arguments of one call. The array pointer is kept only to compare its identity with
    // the array the test passed.
    struct SetDataCall
    {
        managed::Array* data;
        int32_t managedStart, bufferStart, count, elementSize;
    };
    std::vector<SetDataCall> g_SetData;
    struct VectorCall
    {
        int32_t nameID;
        Vector4 value;
    };
    std::vector<VectorCall> g_Vectors;
    // Taken by InternalLog around each append and by the collection test while it reads the log,
    // as a finalizer's warning need not come from the test's own thread.
    std::mutex g_LogMutex;
    std::vector<std::string> g_ComputeLog;  // "<log type> <text>"

    void InitBuffer(managed::Object* self, int32_t, int32_t, int32_t)
    {
        // The post-increment counts the call and picks the record in one step, wrapping after
        // eight: calls 1 to 8 take records 0 to 7, and call 9 takes record 0 again.
        static_cast<ComputeBuffer*>(self)->m_Ptr = &g_NativeRecords[g_Inits++ % 8];
    }
    // As the engine: frees the record the pointer names, and leaves the pointer to the managed side.
    void DestroyBuffer(managed::Object* self)
    {
        ++g_DestroyCalls;
        if (static_cast<ComputeBuffer*>(self)->m_Ptr != nullptr)
            ++g_Frees;
    }
    void InternalSetData(managed::Object*, managed::Array* data, int32_t managedStart, int32_t bufferStart, int32_t count, int32_t elementSize)
    {
        g_SetData.push_back({data, managedStart, bufferStart, count, elementSize});
    }
    // Any non-null name maps to 42, so a 42 seen in SetVector shows that the name went through
    // this lookup.
    int32_t PropertyToID(managed::String* name) { return name == nullptr ? -1 : 42; }
    // The vector arrives by address and is copied here, so the record stays valid after the
    // caller's value is gone.
    void SetVector(managed::Object*, int32_t nameID, const void* value) { g_Vectors.push_back({nameID, *static_cast<const Vector4*>(value)}); }
    void InternalLog(int32_t type, managed::String* const* text, managed::Object*)
    {
        // The text arrives as a pointer to the string reference, so it is dereferenced once before
        // conversion.
        const std::lock_guard<std::mutex> lock(g_LogMutex);
        g_ComputeLog.push_back(std::to_string(type) + " " + coremoduletests::Text(*text));
    }

    // Allocates without constructing; m_Ptr stays null until ComputeBuffer_ctor reaches
    // InitBuffer.
    ComputeBuffer* NewBuffer() { return static_cast<ComputeBuffer*>(managed::ObjectNew(managed::ClassOf<ComputeBuffer>())); }

    // Paired by index with kStandIns: entry 3, PropertyToID, must stand at position 3 in both. An
    // entry added, removed or moved in one array needs the same change in the other, since SetUp
    // walks both using this array's size.
    const char* const kCalls[] = {"VeltoEngine.ComputeBuffer::InitBuffer",      "VeltoEngine.ComputeBuffer::DestroyBuffer",
                                  "VeltoEngine.ComputeBuffer::InternalSetData", "VeltoEngine.Shader::PropertyToID",
                                  "VeltoEngine.ComputeShader::INTERNAL_CALL_SetVector", "VeltoEngine.DebugLogHandler::Internal_Log"};
    const void* const kStandIns[] = {reinterpret_cast<const void*>(&InitBuffer),      reinterpret_cast<const void*>(&DestroyBuffer),
                                     reinterpret_cast<const void*>(&InternalSetData), reinterpret_cast<const void*>(&PropertyToID),
                                     reinterpret_cast<const void*>(&SetVector),       reinterpret_cast<const void*>(&InternalLog)};

    class ComputeApiTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The records are globals that outlive a test, so each test starts by clearing them;
            // the exact counts below depend on it.
            g_Inits = g_Frees = g_DestroyCalls = 0;
            g_SetData.clear();
            g_Vectors.clear();
            g_ComputeLog.clear();
            for (size_t i = 0; i < std::size(kCalls); ++i)
                managed::AddInternalCall(kCalls[i], kStandIns[i]);
        }
        void TearDown() override
        {
            for (const char* name : kCalls)
                managed::AddInternalCall(name, nullptr);
        }
    };

    using coremoduletests::ArgumentRaisedBy;

    // A constructed buffer nothing refers to: made on a thread of its own, which ends, so no stale
    // pointer on this thread's stack keeps it alive.
    void ConstructAndDrop()
    {
        // The new thread must be attached before it allocates managed objects and detached before
        // it ends. The join means that the buffer is both constructed and dropped when this
        // returns.
        std::thread([] {
            managed::Thread* thread = managed::ThreadAttach(managed::GetRootDomain());
            ComputeBuffer_ctor(NewBuffer(), 4, 16);
            managed::ThreadDetach(thread);
        }).join();
    }
}
using namespace compute_api_tests;

TEST_F(ComputeApiTest, ScriptsFindTheClassesAndMembersByName)
{
    managed::Image* image = managed::ImageFromName("VeltoEngine.CoreModule.dll");
    ASSERT_NE(nullptr, image);
    managed::Class* buffer = managed::ClassFromName(image, "VeltoEngine", "ComputeBuffer");
    ASSERT_EQ(managed::ClassOf<ComputeBuffer>(), buffer);
    EXPECT_EQ(managed::GetCoreClass("System", "Object"), managed::ClassGetParent(buffer));
    // The parent checked above is Object, so this answer comes from the interface the class
    // implements.
    EXPECT_TRUE(managed::ClassIsSubclassOf(buffer, managed::GetCoreClass("System", "IDisposable")));
    using Member = std::pair<const char*, int>;
    // The parameter count tells the overloads apart: .ctor is asked for with two and with three.
    for (auto [name, count] : {Member{".ctor", 2}, Member{".ctor", 3}, Member{"Dispose", 0}, Member{"Release", 0}, Member{"Finalize", 0}, Member{"SetData", 1}})
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(buffer, name, count)) << name << "/" << count;
    managed::Class* shader = managed::ClassFromName(image, "VeltoEngine", "ComputeShader");
    ASSERT_EQ(managed::ClassOf<ComputeShader>(), shader);
    EXPECT_EQ(managed::ClassOf<Object>(), managed::ClassGetParent(shader));
    for (auto [name, count] : {Member{"FindKernel", 1}, Member{"SetVector", 2}, Member{"SetTexture", 3}, Member{"SetBuffer", 3}, Member{"Dispatch", 4}})
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(shader, name, count)) << name << "/" << count;
    // The material's SetBuffer takes this class, not any object.
    managed::Method* setBuffer = managed::ClassGetMethodFromName(managed::ClassFromName(image, "VeltoEngine", "Material"), "SetBuffer", 2);
    ASSERT_NE(nullptr, setBuffer);
    // Parameter indices start at 0, so 1 is the second parameter, the buffer.
    EXPECT_EQ(buffer, managed::ClassFromType(managed::MethodGetParamType(setBuffer, 1)));
}

TEST_F(ComputeApiTest, TheConstructorRefusesAnEmptyBufferAndANegativeStrideBeforeTheEngine)
{
    struct Case
    {
        int32_t count, stride;
        const char* raised;  // "<exception class> <parameter>"; "" for none
    };
    // The case {0, -1} breaks both rules and must name count, which fixes the order of the checks.
    // A stride of 0 is accepted; only negative ones are refused.
    const Case cases[] = {
        {0, 16, "ArgumentException count"}, {-3, 16, "ArgumentException count"}, {0, -1, "ArgumentException count"},
        {4, -1, "ArgumentException stride"}, {4, 0, ""},                         {1, 16, ""},
    };
    for (const Case& c : cases)
    {
        // g_Inits keeps growing across the cases, so each one is compared with the value just
        // before it.
        const int before = g_Inits;
        ComputeBuffer* buffer = NewBuffer();
        EXPECT_EQ(c.raised, ArgumentRaisedBy([&] { ComputeBuffer_ctor(buffer, c.count, c.stride); })) << c.count << " " << c.stride;
        const bool made = *c.raised == '\0';
        EXPECT_EQ(made ? before + 1 : before, g_Inits) << "the engine is asked only after the checks";
        EXPECT_EQ(made, buffer->m_Ptr != nullptr);
        // Two of these buffers are constructed and never released. Without this their finalizers
        // would log the warning at some later collection, possibly into the log of a test that
        // counts entries.
        managed::GCSuppressFinalize(buffer);
    }
}

TEST_F(ComputeApiTest, ReleaseFreesOnceAndLeavesNothingToFinalize)
{
    ComputeBuffer* buffer = NewBuffer();
    ComputeBuffer_ctor(buffer, 4, 16);
    // This call finds m_Ptr set, so both counters rise, and then clears it. The second Release and
    // the Dispose reach DestroyBuffer with a null pointer: three calls, one free.
    ComputeBuffer_Release(buffer);
    EXPECT_EQ(nullptr, buffer->m_Ptr);
    ComputeBuffer_Release(buffer);
    ComputeBuffer_Dispose(buffer);
    EXPECT_EQ(3, g_DestroyCalls) << "each release asks the engine";
    EXPECT_EQ(1, g_Frees) << "only the first finds a native buffer";
    // The first 29 characters are exactly the namespace and class name, which leaves the message
    // out of the comparison.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([] { ComputeBuffer_Release(nullptr); }).substr(0, 29));

    // Run by hand, the finalizer of a released buffer has nothing to say.
    ComputeBuffer_Finalize(buffer);
    EXPECT_TRUE(g_ComputeLog.empty());
}

TEST_F(ComputeApiTest, ABufferCollectedWithoutReleaseWarnsOnceAndFreesNothing)
{
    ConstructAndDrop();
    // Each round collects, lets the finalizers finish, then runs the calls queued for the main
    // thread. Repeating it also gives a second warning the chance to show up, which the count of
    // one below would catch.
    for (int i = 0; i < 3; ++i)
    {
        managed::GCCollect();
        managed::GCWaitForPendingFinalizers();
        managed::RunMainThreadCalls();
    }
    EXPECT_EQ(1, g_Inits);
    // The finalizer only warns; it does not ask the engine to destroy the buffer.
    EXPECT_EQ(0, g_DestroyCalls);
    const std::lock_guard<std::mutex> lock(g_LogMutex);
    ASSERT_EQ(1u, g_ComputeLog.size());
    // The "2 " is the log type that InternalLog puts before the text.
    EXPECT_EQ(std::string("2 ") + kComputeBufferNotReleasedWarning, g_ComputeLog[0]) << "a warning";
}

TEST_F(ComputeApiTest, SetDataPassesTheWholeArrayAndItsElementSize)
{
    ComputeBuffer* buffer = NewBuffer();
    ComputeBuffer_ctor(buffer, 10, 16);
    managed::Array* vectors = managed::ArrayNew(managed::ClassOf<Vector4>(), 10);
    ComputeBuffer_SetData(buffer, vectors);
    // Three ints are fewer than the buffer's ten elements and smaller than its stride of 16, so
    // the expected count 3 and size 4 can only come from the array.
    managed::Array* ints = managed::ArrayNew(managed::GetCoreClass("System", "Int32"), 3);
    ComputeBuffer_SetData(buffer, ints);
    ASSERT_EQ(2u, g_SetData.size());
    EXPECT_EQ(vectors, g_SetData[0].data);
    // Both starts are 0, the count is the array's length of 10, and the size is 16 for a Vector4
    // of four 4-byte floats.
    EXPECT_EQ((std::vector<int32_t>{0, 0, 10, 16}),
              (std::vector<int32_t>{g_SetData[0].managedStart, g_SetData[0].bufferStart, g_SetData[0].count, g_SetData[0].elementSize}));
    EXPECT_EQ(3, g_SetData[1].count);
    EXPECT_EQ(4, g_SetData[1].elementSize);

    EXPECT_EQ("ArgumentNullException data", ArgumentRaisedBy([&] { ComputeBuffer_SetData(buffer, nullptr); }));
    // Still two records: the null array was refused before the engine call.
    EXPECT_EQ(2u, g_SetData.size());
    // Released here so that its finalizer has no warning to add to a later test's log.
    ComputeBuffer_Release(buffer);
}

TEST_F(ComputeApiTest, SetVectorByNameAndByItsIdSetTheSameValue)
{
    auto* shader = static_cast<ComputeShader*>(managed::ObjectNew(managed::ClassOf<ComputeShader>()));
    // Four different components, so a swapped or dropped one would fail the bitwise comparison.
    const Vector4 value{1.5f, -2.0f, 3.25f, 4.0f};
    ComputeShader_SetVector(shader, managed::StringNew("_Scale"), value);
    ComputeShader_SetVector(shader, PropertyToID(managed::StringNew("_Scale")), value);
    ASSERT_EQ(2u, g_Vectors.size());
    for (const VectorCall& call : g_Vectors)
    {
        EXPECT_EQ(42, call.nameID);
        EXPECT_TRUE(coremoduletests::SameBits(value, call.value));
    }
}
