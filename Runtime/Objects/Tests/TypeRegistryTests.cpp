/*
 * Checks the type registry at two levels: the process-wide registry with the engine's class
 * records, and a small one built by hand from local records. The central rule is the numbering:
 * types get their runtime indices parent first, with siblings in name order, so a class and its
 * descendants fill one unbroken index range and a derivation test becomes a range test. Sample
 * indices and counts are fixed first, and the last test compares the range test with the base
 * pointers for each pair of engine classes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Objects/Tests/ObjectTestSupport.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
    class TypeRegistryTest : public testing::Test
    {
    };
}

TEST_F(TypeRegistryTest, ClassRecordsCarryTheBuildsNameNamespaceModuleBaseAndKind)
{
    struct Row
    {
        int id;
        const char* name;
        const char* base;
        const char* ns;
        const char* module;
        bool isAbstract;
        bool isSealed;
    };
    const Row rows[] = {
        {1, "GameObject", "EditorExtension", "", "Core", false, false},
        {2, "Component", "EditorExtension", "Velto", "Core", false, false},
        {3, "LevelGameManager", "GameManager", "", "Core", true, false},
        {8, "Behaviour", "Component", "", "Core", true, false},
        {9, "GameManager", "Object", "", "Core", true, false},
        {18, "EditorExtension", "Object", "", "Core", true, false},
        {57, "Joint", "Component", "Velto", "Physics", true, false},
        {78, "TagManager", "GlobalGameManager", "", "Core", false, true},
        {83, "AudioClip", "SampleClip", "", "Audio", false, false},
        {102, "TextMesh", "Component", "TextRenderingPrivate", "TextRendering", false, false},
        {128, "Font", "NamedObject", "TextRendering", "TextRendering", false, false},
        {224, "RectTransform", "Transform", "UI", "Core", false, true},
        {301, "CloudWebServicesManager", "GlobalGameManager", "", "CloudWebServices", false, false},
        {310, "VeltoConnectSettings", "GlobalGameManager", "", "VeltoConnect", false, false},
        {1200, "NetworkView", "Behaviour", "", "Networking", false, true},
        {1480428607, "LowerResBlitTexture", "Texture", "", "Core", false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const TypeRecord* type = FindTypeByPersistentID(row.id);
        ASSERT_NE(type, nullptr);
        // Both lookups must reach the same record, not merely an equal one, because types are
        // compared by address.
        EXPECT_EQ(type, FindTypeByName(row.name));
        EXPECT_STREQ(type->className, row.name);
        EXPECT_STREQ(type->base->className, row.base);
        EXPECT_STREQ(type->classNamespace, row.ns);
        EXPECT_STREQ(type->module, row.module);
        EXPECT_EQ(type->isAbstract, row.isAbstract);
        EXPECT_EQ(type->isSealed, row.isSealed);
        // Abstract classes have a factory as well; the next test checks for several of them that
        // it returns null.
        EXPECT_NE(type->factory, nullptr);
        EXPECT_FALSE(type->isEditorOnly || type->isStripped);
    }

    // Object is checked apart from the table because its base is null, and the loop above reads
    // base->className.
    const TypeRecord* object = FindTypeByPersistentID(ClassID::Object);
    ASSERT_EQ(object, TYPEOF(Object));
    EXPECT_STREQ(object->className, "Object");
    EXPECT_EQ(object->base, nullptr);
    EXPECT_EQ(object->factory, nullptr);
    EXPECT_TRUE(object->isAbstract);
}

TEST_F(TypeRegistryTest, ObjectModelClassesRegisterTheirSizeAndAFactoryThatProducesThem)
{
    struct Row
    {
        const TypeRecord* type;
        size_t size;
    };
    const Row concrete[] = {
        {TYPEOF(GameObject), sizeof(GameObject)},
        {TYPEOF(Component), sizeof(Component)},
        {TYPEOF(TagManager), sizeof(TagManager)},
    };
    for (const Row& row : concrete)
    {
        SCOPED_TRACE(row.type->className);
        // The recorded size is signed: tests in this suite also meet 0 for a type without a known
        // size and -1 for a placeholder.
        EXPECT_EQ(row.type->size, int32_t(row.size));
        // The factory is called directly, so the loop owns the object and has to delete it before
        // the next row.
        Object* produced = row.type->factory(kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(produced, nullptr);
        EXPECT_EQ(produced->GetType(), row.type);
        EXPECT_EQ(produced->GetMemoryLabel(), kMemBaseObject);
        DeleteObjectNoUnregister(produced);
    }
    // Abstract classes produce nothing.
    for (const TypeRecord* type : {TYPEOF(Behaviour), TYPEOF(GameManager), TYPEOF(NamedObject), TYPEOF(EditorExtension)})
    {
        SCOPED_TRACE(type->className);
        // An abstract class still records its size, although its factory makes no object.
        EXPECT_GT(type->size, 0);
        EXPECT_EQ(type->factory(kMemBaseObject, kCreateObjectDefault), nullptr);
    }
    // A class of another subsystem registers with a factory that produces nothing until that
    // subsystem supplies one.
    EXPECT_EQ(TYPEOF(Camera)->factory(kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(TYPEOF(Camera)->size, 0);
}

// The descendant count includes the type itself, so a leaf has 1. Component at index 2 with count
// 42 covers 2 to 43, which puts its next sibling, GameObject, at 44.
TEST_F(TypeRegistryTest, RuntimeIndicesAndDescendantCountsFollowTheSortedHierarchy)
{
    struct Row
    {
        const char* name;
        uint32_t index;
        uint32_t descendants;
    };
    const Row rows[] = {
        {"Object", 0, 99},        {"EditorExtension", 1, 73}, {"Component", 2, 42},
        {"Behaviour", 3, 19},     {"Animation", 4, 1},        {"Animator", 5, 1},
        {"AudioBehaviour", 6, 3}, {"Transform", 42, 2},       {"RectTransform", 43, 1},
        {"GameObject", 44, 1},    {"NamedObject", 45, 29},    {"GameManager", 74, 25},
        {"GlobalGameManager", 75, 21}, {"LevelGameManager", 96, 3}, {"LightmapSettings", 97, 1},
        {"RenderSettings", 98, 1}, {"Renderer", 0xFFFFFFFF, 7},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const TypeRecord* type = FindTypeByName(row.name);
        ASSERT_NE(type, nullptr);
        // 0xFFFFFFFF in a row means that the index is not fixed by the table; the count and the
        // round trip below are still checked.
        if (row.index != 0xFFFFFFFF)
        {
            EXPECT_EQ(type->runtimeTypeIndex, row.index);
        }
        EXPECT_EQ(type->descendantCount, row.descendants);
        // The index must lead back to the same record, which shows that the runtime table and the
        // records agree.
        EXPECT_EQ(GetTypeByRuntimeIndex(type->runtimeTypeIndex), type);
    }

    // The twelve built-in types are roots numbered after the Object subtree.
    const auto& runtime = GetTypeRegistry().GetRuntimeTypes();
    // The total is the 99 types of the Object subtree, at indices 0 to 98, plus the twelve
    // built-in ones at 99 to 110.
    EXPECT_EQ(runtime.count, 111);
    for (int id = 100000; id <= 100011; ++id)
    {
        const TypeRecord* builtin = FindTypeByPersistentID(id);
        ASSERT_NE(builtin, nullptr);
        EXPECT_GE(builtin->runtimeTypeIndex, 99u);
        EXPECT_LE(builtin->runtimeTypeIndex, 110u);
        EXPECT_EQ(builtin->descendantCount, 1u);
        EXPECT_STREQ(builtin->module, "undefined");
        EXPECT_EQ(builtin->size, 0);
        EXPECT_EQ(builtin->factory, nullptr);
    }
    EXPECT_STREQ(FindTypeByPersistentID(100011)->className, "void");
}

// With the indices of the previous test, Transform covers 42 and 43, so RectTransform at 43
// derives from it. RectTransform covers 43 alone, so Transform at 42 does not derive from it. A
// type counts as derived from itself, and a built-in type lies outside Object's range.
TEST_F(TypeRegistryTest, IsDerivedFromComparesIndexRanges)
{
    struct Row
    {
        const TypeRecord* type;
        const TypeRecord* base;
        bool derived;
    };
    const Row rows[] = {
        {TYPEOF(RectTransform), TYPEOF(Transform), true},
        {TYPEOF(Transform), TYPEOF(Component), true},
        {TYPEOF(Transform), TYPEOF(RectTransform), false},
        {TYPEOF(GameObject), TYPEOF(Component), false},
        {TYPEOF(Cubemap), TYPEOF(Texture), true},
        {TYPEOF(TagManager), TYPEOF(GameManager), true},
        {TYPEOF(GameManager), TYPEOF(EditorExtension), false},
        {TYPEOF(Object), TYPEOF(Component), false},
        {TYPEOF(Component), TYPEOF(Component), true},
        {TYPEOF_BUILTIN(int), TYPEOF(Object), false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.type->className) + " : " + row.base->className);
        EXPECT_EQ(IsDerivedFrom(row.type, row.base), row.derived);
    }
}

TEST_F(TypeRegistryTest, LookupsByNameAndPersistentID)
{
    // The second argument makes the name lookup ignore case.
    EXPECT_EQ(FindTypeByName("gameobject", true), TYPEOF(GameObject));
    EXPECT_EQ(FindTypeByName("gameobject", false), nullptr);
    EXPECT_EQ(FindTypeByName("NoSuchClass", true), nullptr);

    // This lookup must come before the next one: it shows that 999 is unknown, while
    // GetTypeByPersistentID answers an unknown id with a placeholder record.
    EXPECT_EQ(FindTypeByPersistentID(999), nullptr);
    const TypeRecord* placeholder = GetTypeByPersistentID(999);
    ASSERT_NE(placeholder, nullptr);
    // Asking again gives the same placeholder, so code may keep the pointer and compare it.
    EXPECT_EQ(GetTypeByPersistentID(999), placeholder);
    EXPECT_STREQ(placeholder->className, "[UNREGISTERED]");
    EXPECT_STREQ(placeholder->module, "undefined");
    EXPECT_EQ(placeholder->persistentTypeID, 999);
    EXPECT_EQ(placeholder->size, -1);
    EXPECT_EQ(placeholder->factory, nullptr);
    // A placeholder has no factory, so producing an object from it gives null instead of calling
    // through a null pointer.
    EXPECT_EQ(ProduceObjectFromType(placeholder, placeholder, 0, kMemBaseObject, kCreateObjectDefault), nullptr);

    TypeRegistry& registry = GetTypeRegistry();
    // The id -1 is what an unregistered record carries, so it gets no placeholder; an id already
    // registered returns its real record.
    EXPECT_EQ(registry.FindOrCreatePlaceholderByPersistentID(-1), nullptr);
    EXPECT_EQ(registry.FindOrCreatePlaceholderByPersistentID(ClassID::GameObject), TYPEOF(GameObject));
    EXPECT_EQ(registry.FindOrCreatePlaceholderByPersistentID(999), placeholder);
}

TEST_F(TypeRegistryTest, CollectDerivedTypesWalksTheSubtreeInIndexOrder)
{
    std::vector<const TypeRecord*> all;
    // The result starts with the given type itself, so seven entries mean Renderer and six
    // descendants.
    CollectDerivedTypes(TYPEOF(Renderer), all, false);
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0], TYPEOF(Renderer));
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1]->runtimeTypeIndex, all[i]->runtimeTypeIndex);

    std::vector<const TypeRecord*> concrete;
    // With the last argument true, abstract types are left out. That removes Renderer, and the six
    // remaining names come in index order, which is also name order here.
    CollectDerivedTypes(TYPEOF(Renderer), concrete, true);
    std::vector<std::string> names;
    for (const TypeRecord* type : concrete)
        names.push_back(type->className);
    EXPECT_EQ(names, (std::vector<std::string>{"LineRenderer", "MeshRenderer", "ParticleSystemRenderer",
                                               "SkinnedMeshRenderer", "SpriteRenderer", "TrailRenderer"}));
}

TEST_F(TypeRegistryTest, WeakReferenceAttributeMarksExactlyItsClasses)
{
    const char* marked[] = {"Texture", "Texture2D", "Texture2DArray", "Texture3D", "Cubemap", "RenderTexture",
                            "LowerResBlitTexture", "Mesh", "MonoScript", "TagManager", "ResourceManager",
                            "PreloadData", "NetworkManager"};
    size_t count = 0;
    const auto& runtime = GetTypeRegistry().GetRuntimeTypes();
    for (int i = 0; i < runtime.count; ++i)
        if (gWeakReferencesAttribute.HasRuntimeIndex(uint32_t(i)))
            ++count;
    // An equal total together with the check of each name below proves the set exact: an extra
    // marked class would change the count, a missing one would fail by name.
    EXPECT_EQ(count, std::size(marked));
    for (const char* name : marked)
        EXPECT_TRUE(gWeakReferencesAttribute.HasType(FindTypeByName(name))) << name;
    EXPECT_FALSE(gWeakReferencesAttribute.HasType(TYPEOF(GameObject)));
}

// A registry of its own: duplicate ids, name-sorted numbering and callback order.
namespace
{
    // The callbacks take no arguments, so they report through this shared list, which the test
    // clears before use.
    std::vector<std::string> gCallbackOrder;
    void InitA() { gCallbackOrder.push_back("init 5"); }
    void InitB() { gCallbackOrder.push_back("init 7"); }
    void PostB() { gCallbackOrder.push_back("post 7"); }
    void CleanA() { gCallbackOrder.push_back("cleanup 5"); }
    void CleanB() { gCallbackOrder.push_back("cleanup 7"); }

    // Builds a descriptor without callbacks. The values travel in desc.init, while desc.type
    // points at the caller's record, whose address serves as the type's identity and as the base
    // of its children.
    TypeRegistrationDesc Desc(TypeRecord* storage, const char* name, int id, const TypeRecord* base)
    {
        TypeRegistrationDesc desc;
        desc.init = TypeRecord VELTO_PLACEHOLDER_TYPE_RECORD;
        desc.init.className = name;
        desc.init.persistentTypeID = id;
        desc.init.base = base;
        desc.init.module = "Core";
        desc.type = storage;
        desc.initCallback = desc.postInitCallback = desc.cleanupCallback = nullptr;
        return desc;
    }
}

TEST(TypeRegistryStandalone, NumbersChildrenByNameAndReportsDuplicateIDs)
{
    // The records are declared before the registry and therefore outlive it, which matters because
    // it is given their addresses.
    TypeRecord root = VELTO_PLACEHOLDER_TYPE_RECORD, zeta = VELTO_PLACEHOLDER_TYPE_RECORD,
               alpha = VELTO_PLACEHOLDER_TYPE_RECORD, mid = VELTO_PLACEHOLDER_TYPE_RECORD,
               alphaChild = VELTO_PLACEHOLDER_TYPE_RECORD, other = VELTO_PLACEHOLDER_TYPE_RECORD,
               clash = VELTO_PLACEHOLDER_TYPE_RECORD;
    EXPECT_STREQ(root.className, "[UNREGISTERED]");
    EXPECT_EQ(root.persistentTypeID, -1);

    TypeRegistry registry;
    registry.RegisterType(Desc(&root, "Object", 0, nullptr));
    // Children arrive out of name order and before their own base is registered.
    registry.RegisterType(Desc(&alphaChild, "AlphaChild", 9, &alpha));
    // Zeta has the lower id but the later name, so the test can tell callback order apart from
    // index order.
    TypeRegistrationDesc zetaDesc = Desc(&zeta, "Zeta", 5, &root);
    zetaDesc.initCallback = InitA;
    zetaDesc.cleanupCallback = CleanA;
    registry.RegisterType(zetaDesc);
    registry.RegisterType(Desc(&mid, "Mid", 6, &root));
    TypeRegistrationDesc alphaDesc = Desc(&alpha, "Alpha", 7, &root);
    alphaDesc.initCallback = InitB;
    alphaDesc.postInitCallback = PostB;
    alphaDesc.cleanupCallback = CleanB;
    registry.RegisterType(alphaDesc);
    registry.RegisterType(Desc(&other, "OtherRoot", 100, nullptr));
    {
        LogCapture log;
        // Clash takes id 6, which Mid already holds. The message names the new class first and the
        // earlier one in brackets.
        registry.RegisterType(Desc(&clash, "Clash", 6, &root));
        EXPECT_TRUE(log.Contains("ClassID 6 (Clash) conflicts with that of another class (Mid). Please resolve the conflict."));
    }
    // The later class wins the id; both names stay.
    EXPECT_EQ(registry.FindTypeByPersistentID(6), &clash);
    EXPECT_EQ(registry.FindTypeByName("Mid"), &mid);
    EXPECT_EQ(registry.FindTypeByName("Clash"), &clash);

    registry.FinalizeTypes();
    // Object 0; Alpha 1 (AlphaChild 2); Clash 3; Zeta 4; then the other root.
    EXPECT_EQ(root.runtimeTypeIndex, 0u);
    // Five counts Object itself, Alpha, AlphaChild, Clash and Zeta; OtherRoot begins after this
    // range, at index 5.
    EXPECT_EQ(root.descendantCount, 5u);
    EXPECT_EQ(alpha.runtimeTypeIndex, 1u);
    EXPECT_EQ(alpha.descendantCount, 2u);
    EXPECT_EQ(alphaChild.runtimeTypeIndex, 2u);
    EXPECT_EQ(clash.runtimeTypeIndex, 3u);
    EXPECT_EQ(zeta.runtimeTypeIndex, 4u);
    EXPECT_EQ(other.runtimeTypeIndex, 5u);
    // Mid lost its id to Clash and so gets no runtime index, although its name can still be found.
    // That leaves six numbered types out of seven registered.
    EXPECT_EQ(mid.runtimeTypeIndex, kRuntimeTypeIndexUnassigned);
    EXPECT_EQ(registry.GetRuntimeTypes().count, 6);
    EXPECT_TRUE(alphaChild.IsDerivedFrom(&root));
    EXPECT_FALSE(zeta.IsDerivedFrom(&alpha));

    gCallbackOrder.clear();
    registry.CallTypeInitCallbacks();
    registry.CallTypePostInitCallbacks();
    registry.CallTypeCleanupCallbacks();
    // Zeta with id 5 is initialised before Alpha with id 7, although Alpha has the lower runtime
    // index. Cleanup runs in the reverse order of initialisation.
    EXPECT_EQ(gCallbackOrder, (std::vector<std::string>{"init 5", "init 7", "post 7", "cleanup 7", "cleanup 5"}));
}

TEST_F(TypeRegistryTest, StaticModulesHandTheCoreRequirementsToTheModuleRegistry)
{
    // The other module is added once for the process, as a module's own code adds itself.
    static int otherModuleCalls = 0;
    // The static initialiser runs once, so repeating the test in one process does not add the
    // module again. The comma expression supplies the value for the flag.
    static const bool otherModuleAdded = (AddStaticModuleRegistration([] { ++otherModuleCalls; }), true);
    ASSERT_TRUE(otherModuleAdded);
    // The call counter and the registry's tables outlive the test, so both checks compare with
    // values read just before the call.
    const int callsBefore = otherModuleCalls;
    size_t before = ModuleRegistry::Get().classTables.size();
    RegisterStaticModules();
    // This must stop the test on failure, because the next line indexes the table that the call
    // should have appended.
    ASSERT_EQ(ModuleRegistry::Get().classTables.size(), before + 1);
    const ModuleClassTable& core = ModuleRegistry::Get().classTables[before];
    EXPECT_EQ(otherModuleCalls, callsBefore + 1);
    EXPECT_EQ(core.count, 18u);
    bool cameraNeedsTransform = false, flareNeedsCamera = false;
    for (uint32_t i = 0; i < core.count; ++i)
    {
        if (core.pairs[i].type == nullptr)
            continue;  // a class this build does not have
        cameraNeedsTransform |= core.pairs[i].type == TYPEOF(Camera) && core.pairs[i].base == TYPEOF(Transform);
        flareNeedsCamera |= core.pairs[i].type == TYPEOF(FlareLayer) && core.pairs[i].base == TYPEOF(Camera);
        // A listed class that exists here must be a component, since each pair states which other
        // component it needs.
        EXPECT_TRUE(core.pairs[i].type->IsDerivedFrom(TYPEOF(Component)));
    }
    EXPECT_TRUE(cameraNeedsTransform);
    EXPECT_TRUE(flareNeedsCamera);
}

// Walks the base pointers as an independent answer and compares it with the index test. With 99
// classes under Object, itself included, that is 9801 pairs.
TEST_F(TypeRegistryTest, IndexRangeTestAgreesWithTheBaseChainForEveryPairOfClasses)
{
    std::vector<const TypeRecord*> classes;
    CollectDerivedTypes(TYPEOF(Object), classes, false);
    ASSERT_EQ(classes.size(), size_t(kEngineClassCount));
    for (const TypeRecord* base : classes)
    {
        uint32_t descendants = 0;
        for (const TypeRecord* type : classes)
        {
            bool onChain = false;
            // The walk starts at the type itself, so a class is on its own chain and is counted
            // among its own descendants.
            for (const TypeRecord* t = type; t != nullptr; t = t->base)
                onChain |= t == base;
            descendants += onChain ? 1 : 0;
            // Stops at the first mismatch, since one wrong index range would otherwise fail for a
            // large number of pairs.
            ASSERT_EQ(IsDerivedFrom(type, base), onChain) << type->className << " : " << base->className;
        }
        EXPECT_EQ(base->descendantCount, descendants) << base->className;
    }
}
