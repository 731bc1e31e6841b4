/*
 * These tests cover the native lookups of managed classes and methods, and the helpers built on
 * them for strings, attributes, construction and liveness. Most results are compared by handle
 * with the fixture's Classes(), so a different class or method of the same name does not pass.
 * Tests that depend on engine services create a ScriptingServicesDouble first, then load the
 * fixture assemblies or fill in the member handles, and only then run the lookup. Failures are
 * expected as null or zero results, in several tests together with an entry in a
 * ScriptingLogCapture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/Tests/ScriptingFixtures.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Utilities/CoreString.h"

using scripting_fixtures::Classes;

// A slash steps from a class to one nested directly inside it, and each part is searched only
// among the nested classes of the part before. The assembly may be named with or without its
// extension.
TEST(ScriptingLookup, NestedPathsWalkTheDeclaredNestedClasses)
{
    ScriptingServicesDouble services;
    // The fixture assemblies must be loaded before a class can be found by assembly name.
    services.LoadFixtureAssemblies();
    EXPECT_EQ(FindScriptingClass("ScriptFixtures.dll", "ScriptTests", "Outer"), Classes().outer);
    EXPECT_EQ(FindScriptingClass("ScriptFixtures", "ScriptTests", "Outer/Inner"), Classes().inner);
    ScriptingClassPtr deep = FindScriptingClass("ScriptFixtures.dll", "ScriptTests", "Outer/Inner/Deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(ScriptingClassGetDeclaringType(deep), Classes().inner);
    // A class that exists but is not nested in the outer one, and an unknown first part.
    EXPECT_EQ(FindScriptingClass("ScriptFixtures.dll", "ScriptTests", "Outer/Stranger"), nullptr);
    // Deep does exist, but inside Inner, so a path that leaves out a level has to fail.
    EXPECT_EQ(FindScriptingClass("ScriptFixtures.dll", "ScriptTests", "Outer/Deep"), nullptr);
    EXPECT_EQ(FindScriptingClass("ScriptFixtures.dll", "ScriptTests", "Nobody/Inner"), nullptr);
    // An unknown assembly ends in null even though another loaded assembly has a class of that
    // name.
    EXPECT_EQ(FindScriptingClass("Missing.dll", "ScriptTests", "Outer"), nullptr);
    EXPECT_EQ(FindScriptingClass("mscorlib.dll", "System", "String"), managed::GetCoreClass("System", "String"));
}

// Derived declares Pick with two parameters and its base declares Pick with one, which lets the
// tests tell from the owning class where the search stopped. Answer is declared on the base only.
TEST(ScriptingLookup, MethodSearchSkipsOtherCountsAndGenericInstancesAndWalksBases)
{
    ScriptingClassPtr derived = Classes().derived;
    ScriptingClassPtr base = Classes().base;
    ScriptingMethodPtr pickTwo = ScriptingFindMethod(derived, "Pick", 2);
    ScriptingMethodPtr pickOne = ScriptingFindMethod(derived, "Pick", 1);
    ASSERT_NE(pickTwo, nullptr);
    ASSERT_NE(pickOne, nullptr);
    EXPECT_EQ(ScriptingMethodGetClass(pickTwo), derived);
    EXPECT_EQ(ScriptingMethodGetClass(pickOne), base);
    // A count of -1 accepts any number of parameters, so the search ends at the derived class's
    // own Pick and does not reach the base.
    EXPECT_EQ(ScriptingFindMethod(derived, "Pick", -1), pickTwo);
    // No class in the chain has a three-parameter Pick. The next check shows that names are
    // compared case-sensitively.
    EXPECT_EQ(ScriptingFindMethod(derived, "Pick", 3), nullptr);
    EXPECT_EQ(ScriptingFindMethod(derived, "pick", -1), nullptr);

    // Flag 8 stops at the class itself, even when a base has the method.
    EXPECT_EQ(ScriptingFindMethodFiltered(derived, "Pick", 1, kScriptingMethodDontSearchBases), nullptr);
    EXPECT_EQ(ScriptingFindMethodFiltered(derived, "Answer", -1, kScriptingMethodDontSearchBases), nullptr);
    EXPECT_EQ(FindMethodInClassHierarchy(derived, "Answer", 0), ScriptingFindMethod(base, "Answer", -1));
    // The limit class itself is not searched: Answer lives on the base, so stopping there finds
    // nothing. A null limit lets the walk run through the whole chain.
    EXPECT_EQ(FindMethodInClassHierarchyUntil("Answer", derived, base), nullptr);
    EXPECT_NE(FindMethodInClassHierarchyUntil("Answer", derived, nullptr), nullptr);

    // Static methods fail the instance-only flag; the parameterless flag rejects Pick.
    EXPECT_EQ(ScriptingFindMethodFiltered(derived, "Pick", -1, kScriptingMethodInstanceOnly), nullptr);
    // Flags combine, and a method has to satisfy all of them; Answer is both static and without
    // parameters.
    EXPECT_EQ(ScriptingFindMethodFiltered(base, "Answer", -1, kScriptingMethodStaticOnly | kScriptingMethodNoParameters),
              ScriptingFindMethod(base, "Answer", 0));
    EXPECT_EQ(ScriptingFindMethodFiltered(derived, "Pick", -1, kScriptingMethodNoParameters), nullptr);

    // The generic definition is found, never an instance of it.
    ASSERT_NE(Classes().echoInstance, nullptr);
    EXPECT_EQ(ScriptingFindMethod(derived, "Echo", 1), Classes().echoDefinition);
    EXPECT_EQ(FindMethodInClass(nullptr, "Echo"), nullptr);
}

// Callers outside this library pass the flags as numbers: 1 keeps static methods only, 2 instance
// methods only.
TEST(ScriptingLookup, MethodSearchFlagOneRejectsInstanceMethodsAndFlagTwoStaticOnes)
{
    ScriptingMethodPtr getTag = ScriptingFindMethod(Classes().tagged, "GetTag", -1);
    ScriptingMethodPtr answer = ScriptingFindMethod(Classes().base, "Answer", -1);
    // Both handles must be non-null, or a failed lookup would equal a failed expectation in the
    // table below.
    ASSERT_NE(getTag, nullptr);
    ASSERT_NE(answer, nullptr);
    struct Case
    {
        ScriptingClassPtr klass;
        const char* name;
        int flags;
        ScriptingMethodPtr expected;
    };
    // Each method is tried with both flags, once to be found and once to be rejected, so a search
    // that ignored the flags would fail two of the four rows.
    const Case cases[] = {
        {Classes().tagged, "GetTag", 1, nullptr},
        {Classes().tagged, "GetTag", 2, getTag},
        {Classes().base, "Answer", 1, answer},
        {Classes().base, "Answer", 2, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptingFindMethodFiltered(c.klass, c.name, -1, c.flags), c.expected) << c.name << " flags " << c.flags;
    // The named constants are tied to the numbers here, so renumbering the enum fails this test
    // before it can change what numeric callers get.
    EXPECT_EQ(int(kScriptingMethodStaticOnly), 1);
    EXPECT_EQ(int(kScriptingMethodInstanceOnly), 2);
}

// Each of the four failing lookups adds exactly one error entry and returns null. The successful
// one adds nothing, which leaves the total at four.
TEST(ScriptingLookup, RequiredLookupsLogTheirMessageOnceAndAnswerNull)
{
    ScriptingServicesDouble services;
    services.LoadFixtureAssemblies();
    ScriptingLogCapture log;
    EXPECT_EQ(FindScriptingClassRequired("ScriptFixtures.dll", "ScriptTests", "Ghost"), nullptr);
    // The class exists and only the method does not, so the log names the method and gives no
    // separate type error.
    EXPECT_EQ(FindScriptingMethodRequired("ScriptFixtures.dll", "ScriptTests", "Derived", "Ghost"), nullptr);
    EXPECT_EQ(GetCorlibClassRequired("System", "Ghost"), nullptr);
    EXPECT_EQ(GetCorlibMethodRequired("System", "String", "Ghost"), nullptr);
    EXPECT_NE(FindScriptingMethodRequired("ScriptFixtures.dll", "ScriptTests", "Derived", "Answer"), nullptr);
    ASSERT_EQ(log.entries.size(), 4u);
    EXPECT_EQ(log.Count("Unable to find type [ScriptFixtures.dll]ScriptTests.Ghost"), 1);
    EXPECT_EQ(log.Count("Unable to find method Ghost in [ScriptFixtures.dll]ScriptTests.Derived"), 1);
    EXPECT_EQ(log.Count("Unable to find corlib type System.Ghost"), 1);
    EXPECT_EQ(log.Count("Unable to find method Ghost in corlib System.String"), 1);
    for (const auto& entry : log.entries)
        EXPECT_EQ(entry.mode, kError);
}

TEST(ScriptingLookup, CommonClassesAllResolveAndClearToZero)
{
    ScriptingServicesDouble services;
    // The engine object class is taken from the service members, so it has to be set before the
    // rebuild.
    services.members[kCoreEngineObjectClass] = Classes().engineObject;
    int tablesBuilt = 0, accessorsLooked = 0, cleared = 0;
    // The hooks below are lambdas without captures, as plain function pointers require, so they
    // reach the local counters through this static array. It points at locals, which means the
    // hooks must not run after the test has returned.
    static int* s_Counters[3];
    s_Counters[0] = &tablesBuilt;
    s_Counters[1] = &accessorsLooked;
    s_Counters[2] = &cleared;
    // Starting from a copy of the current record keeps the services the double installed; only the
    // four hooks are replaced.
    ScriptingServices withRegistries = GetScriptingServices();
    withRegistries.buildClassTables = [] { ++*s_Counters[0]; };
    withRegistries.lookupAccessors = [] { ++*s_Counters[1]; };
    withRegistries.clearAccessors = [] { ++*s_Counters[2]; };
    withRegistries.clearClassTables = [] { *s_Counters[2] += 10; };
    InstallScriptingServices(withRegistries);

    ScriptingLogCapture log;
    CommonScriptingClasses& common = services.common;
    RebuildCommonScriptingClasses(common);
    EXPECT_TRUE(log.entries.empty());
    // The structure is read as a flat array of pointers. That works only while it consists of
    // pointer-sized members and the entry count matches, so a new member needs the constant raised
    // with it.
    void* const* entries = reinterpret_cast<void* const*>(&common);
    for (int i = 0; i < kCommonScriptingClassesEntryCount; ++i)
        EXPECT_NE(entries[i], nullptr) << "entry " << i;
    EXPECT_EQ(common.engineCoreImage, managed::ImageFromName("VeltoEngine.CoreModule.dll"));
    // The array class must be the same handle that a direct request for a one-dimensional array of
    // the element class returns.
    EXPECT_EQ(common.floatArray, ScriptingArrayClassOf(common.single, 1));
    EXPECT_STREQ(ScriptingMethodGetName(common.iEnumeratorGetCurrent), "get_Current");
    EXPECT_EQ(tablesBuilt, 1);
    EXPECT_EQ(accessorsLooked, 1);

    ClearCommonScriptingClasses(common);
    // One hook adds 1 and the other adds 10, so 11 stands for one run of each. A repeated or
    // omitted hook would give another sum, such as 21 or 1.
    EXPECT_EQ(cleared, 11);
    for (int i = 0; i < kCommonScriptingClassesEntryCount; ++i)
        EXPECT_EQ(entries[i], nullptr);
}

// The checks use the open generic definitions, where the suffix gives the number of type
// parameters.
TEST(ScriptingLookup, ListAndDictionaryClassesAreTheCoreLibrarysOnly)
{
    ScriptingClassPtr list = managed::GetCoreClass("System.Collections.Generic", "List`1");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsScriptingListClass(list));
    ScriptingFieldPtr items = GetListItemsField(list);
    ASSERT_NE(items, nullptr);
    // This pins the position of the items field inside a list object. A core library with a
    // different list layout would fail here.
    EXPECT_EQ(ScriptingFieldGetOffset(items), 16);
    // A class that is not a list gives null instead of some unrelated field.
    EXPECT_EQ(GetListItemsField(Classes().derived), nullptr);
    EXPECT_TRUE(IsScriptingDictionaryClass(managed::GetCoreClass("System.Collections.Generic", "Dictionary`2")));
    EXPECT_FALSE(IsScriptingDictionaryClass(list));
}

// Managed strings are UTF-16 and are converted to UTF-8 bytes. The neighbouring lengths 499 and
// 500, and the much longer 4000, check that the size of the string does not affect the result.
TEST(ScriptingLookup, StringsConvertOnTheStackAndOnTheHeapKeepingUnpairedSurrogates)
{
    struct Case
    {
        int length;
    } cases[] = {{0}, {499}, {500}, {4000}};
    for (const Case& c : cases)
    {
        // This character is one UTF-16 unit but two UTF-8 bytes, so 499 units must become 998
        // bytes. A buffer sized by the unit count would be too small.
        std::u16string units(size_t(c.length), u'\u00e9');
        ScriptingStringPtr string = managed::StringNewUtf16(units.data(), int32_t(units.size()));
        core::string converted = ScriptingStringToCoreString(string);
        ASSERT_EQ(converted.size(), size_t(c.length) * 2) << c.length;
        // An empty result has no last two bytes to step back to.
        if (c.length > 0)
        {
            EXPECT_EQ(std::string(converted.c_str() + converted.size() - 2), "\xc3\xa9");
        }
    }
    // The first two surrogates form a valid pair and become one four-byte sequence. The lone D800
    // and DC01 each become three bytes, so the six units give 1 + 4 + 3 + 1 + 3 = 12 bytes.
    const char16_t mixed[] = {u'a', 0xD83D, 0xDE00, 0xD800, u'b', 0xDC01};
    core::string converted = ScriptingStringToCoreString(managed::StringNewUtf16(mixed, 6));
    // The literal is split before the letter b because b is also a hex digit and would otherwise
    // be read as part of the preceding escape.
    EXPECT_EQ(std::string(converted.c_str(), converted.size()), "a\xf0\x9f\x98\x80\xed\xa0\x80" "b\xed\xb0\x81");
    EXPECT_TRUE(ScriptingStringToCoreString(nullptr).empty());
}

TEST(ScriptingLookup, StringReferencesConvertLikeStringsSurrogatesIncluded)
{
    // The two texts differ only in their unpaired surrogate. If both were replaced by the same
    // substitute character, they would become equal strings.
    const char16_t lone[] = {u'k', 0xD800, u'1'};
    const char16_t other[] = {u'k', 0xDBFF, u'1'};
    std::u16string at499(499, u'\u00e9'), at500(500, u'\u00e9');
    ScriptingStringPtr strings[] = {managed::StringNewUtf16(lone, 3), managed::StringNewUtf16(other, 3),
                                    managed::StringNewUtf16(at499.data(), 499), managed::StringNewUtf16(at500.data(), 500),
                                    managed::StringNew("plain \xe2\x82\xac"), nullptr};
    // The loop variable is a reference because the functions take the address of the slot that
    // holds the string.
    for (ScriptingStringPtr& string : strings)
    {
        EXPECT_EQ(ScriptingStringRefToCoreString(&string), ScriptingStringToCoreString(string));
        // A slot holding null counts as length 0 and has no characters.
        EXPECT_EQ(ScriptingStringRefLength(&string), string != nullptr ? ScriptingStringGetLength(string) : 0);
        // The character pointers must be identical, so the reference form gives access to the
        // string's own characters and makes no copy.
        EXPECT_EQ(ScriptingStringRefChars(&string), string != nullptr ? ScriptingStringGetChars(string) : nullptr);
    }
    // Texts with unpaired surrogates are kept and stay distinct keys.
    EXPECT_EQ(ScriptingStringRefToCoreString(&strings[0]), "k\xed\xa0\x80" "1");
    EXPECT_NE(ScriptingStringRefToCoreString(&strings[0]), ScriptingStringRefToCoreString(&strings[1]));
    EXPECT_EQ(ScriptingStringRefToCoreString(&strings[2]).size(), 998u);
    EXPECT_EQ(ScriptingStringRefToCoreString(&strings[3]).size(), 1000u);
    // Here the slot address itself is null, a different case from a slot that contains null.
    EXPECT_TRUE(ScriptingStringRefToCoreString(nullptr).empty());
}

TEST(ScriptingLookup, ModuleClassesAreFoundThroughTheModuleAssemblyName)
{
    ScriptingServicesDouble services;
    services.LoadFixtureAssemblies();
    EXPECT_EQ(FindModuleClass("VeltoException", "Core"), Classes().veltoException);
    // The class exists in the Core module, but the search stays within the module that was asked
    // for.
    EXPECT_EQ(FindModuleClass("VeltoException", "Audio"), nullptr);
    EXPECT_EQ(FindModuleClass("Ghost", "Core"), nullptr);
}

// Each query calls a managed helper whose handle sits in the service members. An unset handle is
// not an error: the queries then return null or 0.
TEST(ScriptingLookup, AttributeQueriesAskTheHelperWithTheClassType)
{
    ScriptingServicesDouble services;
    services.members[kCoreExtractStringFromExceptionInternal] = Classes().extractString;
    // Without the helper methods: null and 0.
    EXPECT_EQ(InvokeGetParentTypeDisallowingMultipleInclusion(Classes().derived), nullptr);
    EXPECT_EQ(InvokeGetDefaultExecutionOrderFor(Classes().derived), 0);

    services.members[kCoreGetParentTypeDisallowingMultipleInclusion] = Classes().parentTypeDisallowing;
    services.members[kCoreGetRequiredComponents] = Classes().requiredComponents;
    services.members[kCoreGetDefaultExecutionOrderFor] = Classes().defaultExecutionOrder;
    EXPECT_EQ(InvokeGetParentTypeDisallowingMultipleInclusion(Classes().derived), Classes().base);
    // In the two-argument form the class comes second, and the first argument may be null.
    EXPECT_EQ(InvokeGetParentTypeDisallowingMultipleInclusion(nullptr, Classes().tagged), nullptr);
    ScriptingArrayPtr required = InvokeGetRequiredComponents(nullptr, Classes().tagged);
    ASSERT_NE(required, nullptr);
    ASSERT_EQ(ScriptingArrayLength(required), 2u);
    // The returned array holds managed type objects, so an element has to be turned into a class
    // handle before it can be compared.
    EXPECT_EQ(ScriptingClassFromSystemType(ScriptingArrayGetRef(required, 1)), Classes().inner);
    EXPECT_EQ(InvokeGetDefaultExecutionOrderFor(nullptr, Classes().derived), 5);

    // The capture starts only here, so the single entry counted below belongs to the throwing call
    // on the base class.
    ScriptingLogCapture log;
    // The helper throws for this class and the caller gets 0, the same value as without a helper.
    // Only the log entry tells the two apart.
    EXPECT_EQ(InvokeGetDefaultExecutionOrderFor(Classes().base), 0);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "no order");
}

TEST(ScriptingLookup, DefaultConstructorsRunAndTheirExceptionsAreLogged)
{
    ScriptingServicesDouble services;
    services.members[kCoreExtractStringFromExceptionInternal] = Classes().extractString;
    // The counter lives in fixture state shared by the tests, so the check uses the difference and
    // not an absolute value.
    const int before = scripting_fixtures::State().constructed;
    ScriptingObjectPtr tagged = CreateScriptingObjectWithDefaultConstructor(Classes().tagged);
    ASSERT_NE(tagged, nullptr);
    EXPECT_EQ(scripting_fixtures::State().constructed, before + 1);
    ScriptingInvocation getTag(tagged, ScriptingFindMethod(Classes().tagged, "GetTag", 0));
    ScriptingObjectPtr exception = nullptr;
    EXPECT_EQ(getTag.InvokeInt(&exception), 99);

    ScriptingLogCapture log;
    // An object is returned even though its constructor threw. The return value therefore does not
    // show the failure, only the log does.
    EXPECT_NE(CreateScriptingObjectWithDefaultConstructor(Classes().derived), nullptr);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "cannot construct");
}

// A second Create keeps the existing manager, and calls are not counted: one Destroy ends it even
// after two Creates. The first check needs a process in which no manager has been left behind.
TEST(ScriptingLookup, TheAttributeManagerExistsBetweenCreateAndDestroy)
{
    EXPECT_EQ(GetManagedAttributeManager(), nullptr);
    ManagedAttributeManager::Create();
    ManagedAttributeManager* manager = GetManagedAttributeManager();
    EXPECT_NE(manager, nullptr);
    ManagedAttributeManager::Create();
    EXPECT_EQ(GetManagedAttributeManager(), manager);
    ManagedAttributeManager::Destroy();
    EXPECT_EQ(GetManagedAttributeManager(), nullptr);
}

// The same element is reachable three ways: through both array entries and as a root of its own.
// It must still be reported once.
TEST(ScriptingLookup, TheLivenessWalkReportsEachObjectOnce)
{
    ScriptingArrayPtr array = managed::ArrayNew(managed::GetCoreClass("System", "Object"), 2);
    ScriptingObjectPtr element = managed::ObjectNew(Classes().tagged);
    managed::ArraySetRef(array, 0, element);
    managed::ArraySetRef(array, 1, element);
    // The callbacks cannot capture, so the results go into a static vector. It outlives the test
    // and has to be emptied before a repeated run.
    static std::vector<ScriptingObjectPtr> s_Reported;
    s_Reported.clear();
    // The filter decides what is reported, not what is walked: the array fails it, yet its
    // elements are still visited.
    ScriptingLivenessState* state = ScriptingLivenessBegin([](ScriptingClassPtr klass, void*) { return klass == Classes().tagged; },
                                                           [](ScriptingObjectPtr object, void*) { s_Reported.push_back(object); }, nullptr);
    ScriptingLivenessFromRoot(state, reinterpret_cast<ScriptingObjectPtr>(array));
    // Both roots share one state, which is what lets the walk recognise the element from the first
    // root.
    ScriptingLivenessFromRoot(state, element);
    ScriptingLivenessFromStatics(state);
    ScriptingLivenessEnd(state);
    // Only the element's class passes, and the element is reported once over both roots.
    ASSERT_EQ(std::count(s_Reported.begin(), s_Reported.end(), element), 1);
    // Static fields may lead to further objects of this class, so the total is left open and only
    // the class of each report is checked.
    for (ScriptingObjectPtr object : s_Reported)
        EXPECT_EQ(ScriptingObjectGetClass(object), Classes().tagged);
}
