// The playable handles and wrappers, the asset and behaviour base classes, the type test over the
// engine's node-type query, and the property-name hash, over script fixtures written in C++.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ManagedApi/CoreModule/PlayableApi.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedObjectCopy.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using coremoduletests::RaisedBy;

namespace playable_api_tests
{
    // The missing-method test expects these strings back letter for letter in the exception
    // message, so the whole signature counts, parameter type included. Registration, removal and
    // the expected text share the constant and can't drift apart.
    constexpr const char* kIsValidName = "VeltoEngine.Playables.PlayableHandle::IsValid_Injected(VeltoEngine.Playables.PlayableHandle&)";
    constexpr const char* kTypeName = "VeltoEngine.Playables.PlayableHandle::GetPlayableType_Injected(VeltoEngine.Playables.PlayableHandle&)";

    // Two playable kinds of a script module.
    struct FixturePlayable
    {
        PlayableHandle m_Handle;
    };
    struct OtherPlayable
    {
        PlayableHandle m_Handle;
    };

    // An asset that creates one fixed node and notes what it was given.
    class FixedAsset : public PlayableAsset
    {
    public:
        // Set by FixedAssetCreate, so a test can tell that the owner came through the engine's
        // entry unchanged.
        GameObject* lastOwner;
        // Number of create calls so far. It shows that a destroyed asset was not asked, which the
        // returned handle alone would not prove.
        int32_t created;
    };
    // Builds its answer from the graph, so the result shows that the graph arrived too. A graph
    // with version 5 gives the address 5 << 4 = 0x50 and the handle version 7. The address is only
    // compared, never read through.
    Playable FixedAssetCreate(FixedAsset* self, PlayableGraph graph, GameObject* owner)
    {
        self->lastOwner = owner;
        self->created += 1;
        return Playable{PlayableHandle{reinterpret_cast<void*>(uintptr_t(graph.m_Version) << 4), 7}};
    }
    // An asset with a duration of its own.
    class TimedAsset : public FixedAsset
    {
    };
    // A finite value that can't be mistaken for the infinite duration a FixedAsset reports.
    double TimedAssetDuration(TimedAsset*) { return 2.5; }

    // One plain number and one reference: the smallest pair of fields that tells a shallow clone
    // from a deep one.
    class CountingBehaviour : public PlayableBehaviour
    {
    public:
        int32_t count;
        managed::Object* target;
    };

    // Order matters here: FixedAsset is declared before TimedAsset, because fixed.Get() is handed
    // over as the parent class.
    void DeclareFixtures(managed::Image* image)
    {
        using namespace managed;
        DeclareValueType<FixturePlayable>(image, "PlayableFixtures", "FixturePlayable").Field("m_Handle", &FixturePlayable::m_Handle);
        DeclareValueType<OtherPlayable>(image, "PlayableFixtures", "OtherPlayable").Field("m_Handle", &OtherPlayable::m_Handle);
        auto fixed = DeclareClass<FixedAsset>(image, "PlayableFixtures", "FixedAsset", ClassOf<PlayableAsset>());
        fixed.Field("lastOwner", &FixedAsset::lastOwner);
        fixed.Field("created", &FixedAsset::created);
        // Declared virtual under the name CreatePlayable, which is how a call made on a
        // PlayableAsset pointer ends up in FixedAssetCreate.
        fixed.InstanceMethod<&FixedAssetCreate>("CreatePlayable", kMethodPublic | kMethodVirtual);
        // Only the duration is overridden. Creation is inherited from FixedAsset, whose class is
        // passed as the parent.
        DeclareClass<TimedAsset>(image, "PlayableFixtures", "TimedAsset", fixed.Get())
            .InstanceMethod<&TimedAssetDuration>("get_duration", kMethodPublic | kMethodVirtual);
        auto behaviour = DeclareClass<CountingBehaviour>(image, "PlayableFixtures", "CountingBehaviour", ClassOf<PlayableBehaviour>());
        behaviour.Field("count", &CountingBehaviour::count);
        behaviour.Field("target", &CountingBehaviour::target);
    }

    // The engine's side of the two handle queries: the node at address 0xA0 is a FixturePlayable
    // at version 3, the node at 0xB0 an OtherPlayable at version 3; nothing else exists.
    bool IsValidDouble(PlayableHandle* handle)
    {
        const uintptr_t node = reinterpret_cast<uintptr_t>(handle->m_Handle);
        // Both parts have to match. Address 0xA0 with version 2 is refused although a node lives
        // there, which is how a handle to a destroyed node looks.
        return (node == 0xA0 || node == 0xB0) && handle->m_Version == 3;
    }
    // Validity is tested first, so a stale handle gets no type at all rather than the type of the
    // node now at its address. For 0xA0 the answer is FixturePlayable at version 3 and null at
    // version 2.
    managed::Object* TypeDouble(PlayableHandle* handle)
    {
        if (!IsValidDouble(handle))
            return nullptr;
        return reinterpret_cast<uintptr_t>(handle->m_Handle) == 0xA0 ? TypeOf<FixturePlayable>() : TypeOf<OtherPlayable>();
    }

    class PlayableApiTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // SetUp runs before each test, while the image contents belong to the whole process.
            // The static flag keeps the registration to a single one.
            static bool s_Declared = false;
            if (!s_Declared)
            {
                s_Declared = true;
                managed::RegisterImageContents("PlayableFixtures.dll", &DeclareFixtures);
            }
            (void)managed::ImageFromName("PlayableFixtures.dll");
        }
        // Internal calls are registered outside the fixture object and would outlive it. Removing
        // them here also covers a test that stops early at an ASSERT.
        void TearDown() override { RemoveDoubles(); }

        // Called by the one test that needs the queries, not by SetUp, so the other tests run
        // without any engine side for them.
        static void RegisterDoubles()
        {
            // The cast to a plain pointer drops the signature, so the compiler can't check it. The
            // doubles take a PlayableHandle pointer because the managed parameter is passed by
            // reference.
            managed::AddInternalCall(kIsValidName, reinterpret_cast<const void*>(&IsValidDouble));
            managed::AddInternalCall(kTypeName, reinterpret_cast<const void*>(&TypeDouble));
        }
        // A name registered with no function is missing again.
        static void RemoveDoubles()
        {
            managed::AddInternalCall(kIsValidName, nullptr);
            managed::AddInternalCall(kTypeName, nullptr);
        }

        // Makes an object that counts as alive. Liveness is judged by m_CachedPtr, so T has to be
        // a class with that field; the behaviour test calls ObjectNew directly instead.
        template <class T>
        static T* NewLive()
        {
            auto* object = static_cast<T*>(managed::ObjectNew(managed::ClassOf<T>()));
            // Without this the asset would look destroyed, and the create entry would answer with
            // the null playable instead of calling the fixture.
            object->m_CachedPtr = &s_NativeStandIn;
            return object;
        }
        // Only its address is used, as a native pointer that is not null. The objects made by
        // NewLive can share it, since nothing here reads or writes the value.
        static inline int s_NativeStandIn = 0;
    };

    // PlayableHandle_Equals takes a managed object, so a handle has to be boxed under its own
    // class before it can be the right-hand side.
    managed::Object* Box(PlayableHandle handle) { return managed::ValueBox(managed::ClassOf<PlayableHandle>(), &handle); }
}
using playable_api_tests::PlayableApiTest;

TEST_F(PlayableApiTest, HandlesAreEqualOnlyWithTheSamePointerAndVersion)
{
    const PlayableHandle null = PlayableHandle_get_Null();
    EXPECT_EQ(nullptr, null.m_Handle);
    // The null handle is not all zeros: its version is 10.
    EXPECT_EQ(10, null.m_Version);
    EXPECT_TRUE(PlayableHandle_op_Equality(null, PlayableHandle_get_Null()));
    // A zero-filled handle has the same null pointer but version 0 instead of 10, so it is not
    // equal to the null handle. Code that needs the null handle has to ask get_Null for it.
    EXPECT_FALSE(PlayableHandle_op_Equality(null, PlayableHandle{nullptr, 0}));

    void* node = reinterpret_cast<void*>(0xA0);
    PlayableHandle a{node, 3};
    EXPECT_TRUE(PlayableHandle_Equals(&a, playable_api_tests::Box(PlayableHandle{node, 3})));
    EXPECT_FALSE(PlayableHandle_Equals(&a, playable_api_tests::Box(PlayableHandle{node, 4})));
    EXPECT_FALSE(PlayableHandle_Equals(&a, nullptr));
    // Same pointer and same version, but boxed as another class. Equals has to look at the class
    // of the box before it compares the contents.
    PlayableOutputHandle sameBits{node, 3};
    EXPECT_FALSE(PlayableHandle_Equals(&a, managed::ValueBox(managed::ClassOf<PlayableOutputHandle>(), &sameBits)));
    // The hash is the pointer's bits xor the version: 0xA0 ^ 3 = 0xA3, or 163.
    EXPECT_EQ(int32_t(0xA0 ^ 3), PlayableHandle_GetHashCode(&a));

    const PlayableOutputHandle nullOutput = PlayableOutputHandle_get_Null();
    EXPECT_EQ(nullptr, nullOutput.m_Handle);
    // Output handles have a null version of their own, the largest int32, not the 10 of playable
    // handles.
    EXPECT_EQ(2147483647, nullOutput.m_Version);
    PlayableOutput nullWrapper = PlayableOutput_get_Null();
    // The null wrapper has to carry the null handle rather than a zeroed one, whose version 0
    // would fail this comparison.
    EXPECT_TRUE(PlayableOutputHandle_op_Equality(nullOutput, PlayableOutput_GetHandle(&nullWrapper)));

    // Wrappers over one node whose versions differ name different nodes.
    PlayableOutput first{};
    PlayableOutput_ctor(&first, PlayableOutputHandle{node, 1});
    PlayableOutput second{};
    PlayableOutput_ctor(&second, PlayableOutputHandle{node, 2});
    EXPECT_FALSE(PlayableOutput_Equals(&first, second));
    EXPECT_TRUE(PlayableOutput_Equals(&first, first));
    Playable one{};
    Playable_ctor(&one, PlayableHandle{node, 1});
    EXPECT_FALSE(Playable_Equals(&one, Playable{PlayableHandle{node, 2}}));
    EXPECT_TRUE(PlayableHandle_op_Equality(Playable_GetHandle(&one), PlayableHandle{node, 1}));
    CameraPlayable camera{PlayableHandle{node, 1}};
    EXPECT_FALSE(CameraPlayable_Equals(&camera, CameraPlayable{PlayableHandle{node, 2}}));
    // Takes the handle out and wraps it again, so GetHandle has to return both pointer and version
    // intact.
    EXPECT_TRUE(CameraPlayable_Equals(&camera, CameraPlayable{CameraPlayable_GetHandle(&camera)}));
    ScriptPlayableOutput script{};
    ScriptPlayableOutput_ctor(&script, PlayableOutputHandle{node, 1});
    EXPECT_FALSE(ScriptPlayableOutput_Equals(&script, ScriptPlayableOutput{PlayableOutputHandle{node, 2}}));
}

TEST_F(PlayableApiTest, TheEngineCreatesPlayablesFromLiveAssetsOnly)
{
    using playable_api_tests::FixedAsset;
    auto* asset = NewLive<FixedAsset>();
    GameObject* owner = static_cast<GameObject*>(managed::ObjectNew(managed::ClassOf<GameObject>()));
    // Starts with a value that no path produces. An entry that left its out parameter alone would
    // fail the checks below.
    PlayableHandle written{reinterpret_cast<void*>(0x1), 99};
    // Graph version 5 travels through the virtual CreatePlayable into FixedAssetCreate, which
    // turns it into address 0x50 with version 7.
    PlayableAsset_Internal_CreatePlayable(asset, PlayableGraph{nullptr, 5}, owner, &written);
    EXPECT_EQ(reinterpret_cast<void*>(uintptr_t(5) << 4), written.m_Handle);
    EXPECT_EQ(7, written.m_Version);
    EXPECT_EQ(owner, asset->lastOwner);

    // Destroyed (no native object) or missing: the null playable, and the asset is not asked.
    asset->m_CachedPtr = nullptr;
    // The two ways an asset can be gone: the managed object still exists but has lost its native
    // side, or there is no object. Both have to end in the same result.
    for (PlayableAsset* dead : {static_cast<PlayableAsset*>(asset), static_cast<PlayableAsset*>(nullptr)})
    {
        // Filled with junk again in each round; otherwise the second round would pass on the null
        // handle left by the first.
        written = PlayableHandle{reinterpret_cast<void*>(0x1), 99};
        PlayableAsset_Internal_CreatePlayable(dead, PlayableGraph{nullptr, 5}, owner, &written);
        EXPECT_EQ(nullptr, written.m_Handle);
        EXPECT_EQ(10, written.m_Version);
    }
    // Still 1, from the live call at the top. Neither round of the loop reached FixedAssetCreate.
    EXPECT_EQ(1, asset->created);
}

TEST_F(PlayableApiTest, DurationsAndOutputsDefaultToInfinityAndNone)
{
    double duration = 0;
    // FixedAsset declares no get_duration, so this reads the base class's answer.
    PlayableAsset_Internal_GetPlayableAssetDuration(NewLive<playable_api_tests::FixedAsset>(), &duration);
    // isinf accepts both infinities, hence the separate test of the sign.
    EXPECT_TRUE(std::isinf(duration) && duration > 0);
    // The same entry now has to find TimedAsset's override through the object's class.
    PlayableAsset_Internal_GetPlayableAssetDuration(NewLive<playable_api_tests::TimedAsset>(), &duration);
    EXPECT_EQ(2.5, duration);
    // A null asset raises here, while the create entry accepts one and writes the null playable.
    // The whole message is compared.
    EXPECT_EQ("System.NullReferenceException: The playable asset is null.",
              RaisedBy([&] { PlayableAsset_Internal_GetPlayableAssetDuration(nullptr, &duration); }));

    managed::Array* outputs = PlayableAsset_get_outputs(NewLive<playable_api_tests::FixedAsset>());
    // Stops the test on null, because the length and element class are read from the array next.
    ASSERT_NE(nullptr, outputs);
    EXPECT_EQ(0u, managed::ArrayGetLength(outputs));
    // Compares the array objects, not their contents: an asset without outputs hands out the
    // shared None array instead of a new empty one.
    EXPECT_EQ(outputs, PlayableBinding_get_None());
    // Even with no elements the array has to be typed as PlayableBinding.
    EXPECT_EQ(managed::ClassOf<PlayableBinding>(), managed::ArrayGetElementClass(outputs));
}

TEST_F(PlayableApiTest, CloningABehaviourCopiesItsFieldsButNotWhatTheyReferTo)
{
    using playable_api_tests::CountingBehaviour;
    auto* original = static_cast<CountingBehaviour*>(managed::ObjectNew(managed::ClassOf<CountingBehaviour>()));
    original->count = 41;
    original->target = managed::StringNew("shared");
    auto* copy = static_cast<CountingBehaviour*>(PlayableBehaviour_Clone(original));
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(original, copy);
    // The clone has to have the original's runtime class, not the base class that Clone is
    // declared on. The cast above and the reads of count and target rely on it.
    EXPECT_EQ(managed::ClassOf<CountingBehaviour>(), managed::ObjectGetClass(copy));
    EXPECT_EQ(41, copy->count);
    // The same string object: the reference is copied, not what it points to.
    EXPECT_EQ(original->target, copy->target);
    // Writing to the copy must leave the original at 41, which shows that the two objects have
    // separate storage.
    copy->count = 1;
    EXPECT_EQ(41, original->count);
    // The first 29 characters are exactly the exception's type name, so the rest of the message is
    // free to change.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([] { PlayableBehaviour_Clone(nullptr); }).substr(0, 29));

    // The class library's own member, on an array and a boxed value too.
    managed::Array* array = managed::ArrayNew(managed::GetCoreClass("System", "Int32"), 3);
    // Uses the last of the three elements, so a copy that stopped short of the full length would
    // lose the 9.
    array->Elements<int32_t>()[2] = 9;
    auto* arrayCopy = static_cast<managed::Array*>(managed::ObjectMemberwiseClone(array));
    ASSERT_NE(nullptr, arrayCopy);
    EXPECT_NE(array, arrayCopy);
    EXPECT_EQ(3u, arrayCopy->Length());
    EXPECT_EQ(9, arrayCopy->Elements<int32_t>()[2]);
    managed::Object* boxed = playable_api_tests::Box(PlayableHandle{reinterpret_cast<void*>(0xA0), 3});
    managed::Object* boxedCopy = managed::ObjectMemberwiseClone(boxed);
    // Unboxing yields the handle inside the copy, and Equals then compares it with the original
    // box: same class, address 0xA0 and version 3.
    EXPECT_TRUE(PlayableHandle_Equals(static_cast<PlayableHandle*>(managed::ObjectUnbox(boxedCopy)), boxed));
    EXPECT_NE(nullptr, managed::ClassGetMethodFromName(managed::GetCoreClass("System", "Object"), "MemberwiseClone", 0));
}

TEST_F(PlayableApiTest, TheTypeTestAsksTheEngineForTheNodesType)
{
    using playable_api_tests::FixturePlayable;
    using playable_api_tests::OtherPlayable;
    // Has to come before the first query, since a query without its internal call raises instead
    // of answering.
    RegisterDoubles();
    PlayableHandle null = PlayableHandle_get_Null();
    EXPECT_FALSE(PlayableHandle_IsValid(&null));
    // For the null handle the engine's side reports no type. The type test has to turn that into
    // false rather than an exception.
    EXPECT_FALSE(PlayableHandle_IsOfPlayableType<FixturePlayable>(&null));

    PlayableHandle fixture{reinterpret_cast<void*>(0xA0), 3};
    PlayableHandle other{reinterpret_cast<void*>(0xB0), 3};
    // The address of the live fixture node with an older version, 2 instead of 3. Address alone
    // would wrongly match.
    PlayableHandle destroyed{reinterpret_cast<void*>(0xA0), 2};
    EXPECT_TRUE(PlayableHandle_IsValid(&fixture));
    EXPECT_TRUE(PlayableHandle_IsOfPlayableType<FixturePlayable>(&fixture));
    EXPECT_FALSE(PlayableHandle_IsOfPlayableType<OtherPlayable>(&fixture));
    EXPECT_FALSE(PlayableHandle_IsOfPlayableType<FixturePlayable>(&other));
    EXPECT_FALSE(PlayableHandle_IsOfPlayableType<FixturePlayable>(&destroyed));
    EXPECT_FALSE(PlayableHandle_IsValid(&destroyed));

    // Without the engine's calls the members raise, naming the call, every time.
    RemoveDoubles();
    // These calls worked a moment ago with the doubles in place, so a function pointer kept from
    // then would show up here as a missing exception. The second round checks that a failed lookup
    // leaves nothing behind that changes the next one.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_EQ(std::string("System.MissingMethodException: ") + playable_api_tests::kIsValidName, RaisedBy([&] { (void)PlayableHandle_IsValid(&fixture); }));
        // The message names the type query, not the validity query, so the type test asks for the
        // type directly without calling IsValid first.
        EXPECT_EQ(std::string("System.MissingMethodException: ") + playable_api_tests::kTypeName,
                  RaisedBy([&] { (void)PlayableHandle_IsOfPlayableType<FixturePlayable>(&fixture); }));
    }
}

TEST_F(PlayableApiTest, TheClassesAreDeclaredWithTheirMembers)
{
    managed::Image* image = managed::ImageFromName("VeltoEngine.CoreModule.dll");
    struct Member
    {
        const char* nameSpace;
        const char* className;
        const char* method;
        // Counts declared parameters without the instance: IsValid has 0, the static op_Equality
        // has 2. Internal_CreatePlayable has 4, namely asset, graph, owner and the handle to
        // write.
        int parameters;
    };
    const Member members[] = {
        {"VeltoEngine.Playables", "PlayableHandle", "get_Null", 0},
        {"VeltoEngine.Playables", "PlayableHandle", "op_Equality", 2},
        {"VeltoEngine.Playables", "PlayableHandle", "IsValid", 0},
        {"VeltoEngine.Playables", "PlayableHandle", "GetPlayableType", 0},
        {"VeltoEngine.Playables", "PlayableHandle", "IsOfPlayableType", 0},
        {"VeltoEngine.Playables", "PlayableOutputHandle", "get_Null", 0},
        {"VeltoEngine.Playables", "PlayableOutput", "GetHandle", 0},
        {"VeltoEngine.Playables", "ScriptPlayableOutput", "GetHandle", 0},
        {"VeltoEngine.Playables", "Playable", "get_Null", 0},
        {"VeltoEngine.Playables", "PlayableAsset", "Internal_CreatePlayable", 4},
        {"VeltoEngine.Playables", "PlayableAsset", "Internal_GetPlayableAssetDuration", 2},
        {"VeltoEngine.Playables", "PlayableAsset", "CreatePlayable", 2},
        {"VeltoEngine.Playables", "PlayableBehaviour", "Clone", 0},
        {"VeltoEngine.Playables", "PlayableBinding", "get_None", 0},
        {"VeltoEngine", "PropertyNameUtils", "PropertyNameFromString", 1},
    };
    for (const Member& member : members)
    {
        managed::Class* klass = managed::ClassFromName(image, member.nameSpace, member.className);
        // Ends the whole test, because the lookup below needs a class. A missing method only
        // records a failure, and the loop goes on to the next row.
        ASSERT_NE(nullptr, klass) << member.className;
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(klass, member.method, member.parameters)) << member.className << "." << member.method;
    }
    for (const char* name : {"CameraPlayable", "MaterialEffectPlayable", "TextureMixerPlayable"})
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(managed::ClassFromName(image, "VeltoEngine.Experimental.Playables", name), "Equals", 1)) << name;
    EXPECT_NE(nullptr, managed::ClassFromName(image, "VeltoEngine.Experimental.Playables", "TexturePlayableOutput"));
    // The managed parent is set when the class is declared, apart from the C++ base class, so it
    // gets a check of its own.
    EXPECT_TRUE(managed::ClassIsSubclassOf(managed::ClassOf<PlayableAsset>(), managed::ClassOf<ScriptableObject>()));
}

TEST_F(PlayableApiTest, PropertyNamesAreHashedThroughTheEngine)
{
    // Static so that the lambda can write it without a capture; a capturing lambda would not
    // convert to the plain function pointer needed below.
    static managed::String* s_Seen = nullptr;
    auto hash = [](managed::String* name, int32_t* result) {
        s_Seen = name;
        *result = 891568578;
    };
    // Converts the lambda to a function pointer with the exact signature first, since a lambda
    // object can't be cast to an address directly.
    void (*function)(managed::String*, int32_t*) = hash;
    managed::AddInternalCall("VeltoEngine.PropertyNameUtils::PropertyNameFromString_Injected", reinterpret_cast<const void*>(function));
    managed::String* name = managed::StringNew("abc");
    EXPECT_EQ(891568578, PropertyNameUtils_PropertyNameFromString(name).id);
    // The engine has to receive the very string object that the caller passed.
    EXPECT_EQ(name, s_Seen);
    // TearDown removes only the two handle queries, so this name has to be cleared here or it
    // would stay registered for later tests.
    managed::AddInternalCall("VeltoEngine.PropertyNameUtils::PropertyNameFromString_Injected", nullptr);
}
