/*
 * Checks how an animation curve's path, class and attribute end up as a writable target. A type
 * tree is flattened into a table of hashed field paths, CreateGenericBinding turns texts into
 * hashes or handler-specific numbers, and the cache's Bind resolves the result against a
 * transform's object into a BoundCurve that the value functions read and write. The cache and the
 * human curve names are global state, so a test sets up what it needs first and tears it down
 * last. Handlers have to be registered before a binding is created, because its custom type is
 * settled at that moment.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Animation/Kernels/HumanCurveSlots.h"
#include "Runtime/Animation/SkinMatrices.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Misc/GenericPropertyBinding.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Utilities/CRC32.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"
#include "Testing/AnimationWriter/ValueClipWriter.h"

using namespace jorvane;

namespace
{

    // Sits inside Fields so that its members yield dotted paths, and offsets that are the sum of
    // two structs' offsets.
    struct Settings
    {
        float speed = 0.0f;
        int32_t level = 0;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(speed, "speed");
            transfer.Transfer(level, "level");
        }
        static const char* GetTypeString() { return "Settings"; }
    };
    // Mixes storage types that should and should not become animatable. The members flag and raw
    // are both uint8_t and differ just in the meta flag passed by Transfer, which decides whether
    // the byte binds as a bool or is left out.
    struct Fields
    {
        float speed = 0.0f;
        bool enabled = false;
        uint8_t flag = 0;
        uint8_t raw = 0;
        int32_t count = 0;
        double precise = 0.0;
        Settings settings;
        // The strings given here become the path segments that are hashed, so renaming one means
        // changing the matching path in the test's cases too.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(speed, "speed");
            transfer.Transfer(enabled, "enabled");
            transfer.Transfer(flag, "flag", kMetaFlagByteIsBoolean);
            transfer.Transfer(raw, "raw");
            transfer.Transfer(count, "count");
            transfer.Transfer(precise, "precise");
            transfer.Transfer(settings, "settings");
        }
        static const char* GetTypeString() { return "Fields"; }
    };

    TEST(GenericBindingCache, FieldTablesHashDottedPathsAndKeepNumericFields)
    {
        Fields fields;
        TypeTree tree;
        GenerateTypeTreeOf(fields, tree);
        dynamic_array<FieldBinding> table(kMemTempAlloc);
        CollectFieldBindings(tree, table);
        struct Case
        {
            const char* path;
            size_t offset;
            int32_t type;
        };
        // A nested field's offset counts from the start of the outer object. If settings starts at
        // byte 24 and level at byte 4 within it, the entry for "settings.level" must hold 28.
        const Case cases[] = {
            {"speed", offsetof(Fields, speed), kBoundFloat},
            {"enabled", offsetof(Fields, enabled), kBoundBool},
            {"flag", offsetof(Fields, flag), kBoundBool},
            {"count", offsetof(Fields, count), kBoundInt},
            {"settings.speed", offsetof(Fields, settings) + offsetof(Settings, speed), kBoundFloat},
            {"settings.level", offsetof(Fields, settings) + offsetof(Settings, level), kBoundInt},
        };
        // The type tree has eight leaves, six direct members and two in settings. Dropping raw and
        // precise leaves the six listed above.
        ASSERT_EQ(std::size(cases), table.size()) << "a plain byte and a double are not animatable";
        // Strictly rising hashes mean the table is sorted and holds no duplicate, which is what a
        // binary search by hash relies on.
        for (size_t i = 1; i < table.size(); ++i)
            EXPECT_LT(table[i - 1].hash, table[i].hash);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.path);
            const FieldBinding* found = nullptr;
            // A plain scan keeps this lookup independent of the sort order checked above, so a
            // wrong order and a wrong entry fail separately.
            for (const FieldBinding& f : table)
                if (f.hash == animationwriter::NameID(c.path))
                    found = &f;
            ASSERT_NE(nullptr, found);
            EXPECT_EQ(c.offset, found->offset);
            EXPECT_EQ(c.type, found->bindType);
        }
    }

    TEST(GenericBindingCache, ActiveCurvesBindBelowTheRootAndNativeFieldsByTheirPaths)
    {
        // The cache has to exist before the next line dereferences the global pointer.
        CreateGenericBindingCache();
        GenericBindingCache& cache = *GetGenericBindingCache();
        Scene scene;
        Transform& root = scene.Add("Root", nullptr, true);
        Transform& child = scene.Add("A", &root);
        BoundCurve out;
        // The type is what Bind returns and the kind is what it leaves in the output. They are
        // separate expectations because they can disagree: the Animator row returns the float type
        // while the output stays unbound.
        struct Case
        {
            const char* name;
            GenericBinding binding;
            Transform* at;
            int32_t kind;
            const TypeRecord* type;
        };
        // Rows 1 and 3 are used again by index after the loop, so new rows belong at the end.
        const Case cases[] = {
            {"the root's active state does not bind", animationwriter::MakeBinding("", ClassID::GameObject, "m_IsActive"), &root, kUnbound, nullptr},
            {"a child's does", animationwriter::MakeBinding("A", ClassID::GameObject, "m_IsActive"), &child, kBoundGameObjectActive, TYPEOF_BUILTIN(bool)},
            {"another game object attribute does not", animationwriter::MakeBinding("A", ClassID::GameObject, "m_Layer"), &child, kUnbound, nullptr},
            {"a transform field", animationwriter::MakeBinding("A", ClassID::Transform, "m_LocalPosition.y"), &child, kBoundFloat, TYPEOF_BUILTIN(float)},
            {"an unknown field", animationwriter::MakeBinding("A", ClassID::Transform, "m_LocalPosition.q"), &child, kUnbound, nullptr},
            {"a class the object lacks", animationwriter::MakeBinding("A", ClassID::Light, "m_Intensity"), &child, kUnbound, nullptr},
            {"an Animator curve is the Animator's own", animationwriter::MakeBinding("", ClassID::Animator, "Speed"), &root, kUnbound, TYPEOF_BUILTIN(float)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The same output is reused for each row. An unbound row that follows a bound one,
            // such as m_Layer after the child's m_IsActive, therefore also proves that Bind resets
            // the earlier kind.
            EXPECT_EQ(c.type, cache.Bind(c.binding, *c.at, out));
            EXPECT_EQ(c.kind, out.bindType);
        }
        // The field's address inside the component, at the same offset in every object of the class.
        ASSERT_NE(nullptr, cache.Bind(cases[3].binding, child, out));
        EXPECT_EQ(&child, out.targetObject);
        // The distance is measured in bytes from the component itself. Repeating it for the root
        // shows that the cached value is an offset applied to whichever object is bound, not an
        // address.
        const ptrdiff_t offset = static_cast<uint8_t*>(out.targetAddress) - reinterpret_cast<uint8_t*>(&child);
        EXPECT_GT(offset, 0);
        ASSERT_NE(nullptr, cache.Bind(cases[3].binding, root, out));
        EXPECT_EQ(offset, static_cast<uint8_t*>(out.targetAddress) - reinterpret_cast<uint8_t*>(&root));
        EXPECT_EQ(cache.TableOf(child), cache.TableOf(root)) << "one table per class";
        ASSERT_NE(nullptr, cache.Bind(cases[1].binding, child, out));
        // An active curve is written as a float, and 0 turns the game object off through the
        // binding alone.
        SetBoundFloatValue(out, 0.0f);
        EXPECT_FALSE(child.GetGameObject().IsActive());
        DestroyGenericBindingCache();
        EXPECT_EQ(nullptr, GetGenericBindingCache());
    }

    TEST(GenericBindingCache, KeysHashTheirTextsAndAnimatorMuscleCurvesTakeTheirSlot)
    {
        // The name table must be filled first, since both the lookup of slot 20 below and the
        // recognition of muscle names depend on it.
        InitializeHumanCurveNames();
        const char* muscle = GetHumanCurveName(20);
        ASSERT_NE(nullptr, muscle);
        struct Case
        {
            const char* name;
            const char* path;
            const TypeRecord* type;
            const char* attribute;
            bool pptr;
            uint32_t expectedAttribute;
            uint8_t customType;
            int32_t typeID;
        };
        // Only the first row gets a slot number: the muscle name together with the Animator class
        // gives attribute 20 and custom type 8. The same name on a Transform keeps its hash and
        // custom type 0, and a null class gives type ID -1.
        const Case cases[] = {
            {"an Animator muscle curve", "", TYPEOF(Animator), muscle, false, 20u, 8, ClassID::Animator},
            {"an Animator parameter curve", "", TYPEOF(Animator), "Speed", false, animationwriter::NameID("Speed"), 0, ClassID::Animator},
            {"an attribute no handler takes", "A/B", TYPEOF(Light), "m_Intensity", false, animationwriter::NameID("m_Intensity"), 0, ClassID::Light},
            {"a muscle name on another class stays a name", "A", TYPEOF(Transform), muscle, false, animationwriter::NameID(muscle), 0, ClassID::Transform},
            {"no class", "A", nullptr, "x", true, animationwriter::NameID("x"), 0, -1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The 7 is an arbitrary script instance ID that has to come back unchanged in the
            // binding.
            const GenericBinding b = CreateGenericBinding(c.path, c.type, 7, c.attribute, c.pptr);
            EXPECT_EQ(animationwriter::NameID(c.path), b.path);
            EXPECT_EQ(c.expectedAttribute, b.attribute);
            EXPECT_EQ(c.customType, b.customType);
            EXPECT_EQ(c.typeID, b.typeID);
            EXPECT_EQ(c.pptr ? 1 : 0, b.isPPtrCurve);
            EXPECT_EQ(7, b.script.GetInstanceID());
            EXPECT_EQ(c.customType == 8, IsAnimatorHumanCurve(b));
        }
        EXPECT_EQ(0u, CreateGenericBinding("", nullptr, 0, "x", false).path) << "the root path";
        CleanupHumanCurveNames();
    }

    // A table handler for the holder class (kind 25) with one float property, and a handler that
    // takes every attribute ending in "!" for the holder and for transforms.
    float GetWeight(Object* target, const BoundCurve&) { return static_cast<PropertyHolder*>(target)->weight; }
    // The cast is unchecked, so these callbacks may only be registered for the class whose
    // component is a PropertyHolder, here MeshFilter.
    void SetWeight(Object* target, const BoundCurve&, float value) { static_cast<PropertyHolder*>(target)->weight = value; }

    // Shows the two stages of a handler. GenerateBinding runs when a binding is created and stores
    // a number of its own choice as the attribute; BindValue later turns that number into the
    // index that SetFloatValue receives. For "jump!" the stored attribute is 5 and the index 50.
    class ShoutHandler final : public IAnimationBinding
    {
    public:
        float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
        void SetFloatValue(const BoundCurve& bound, float value) const override { written.push_back({bound.customIndex, value}); }
        bool GenerateBinding(const char* attribute, bool, GenericPropertyBindingRecord& out) const override
        {
            const size_t length = std::strlen(attribute);
            // The length test must come first, because for an empty text length - 1 would wrap
            // around to a huge index.
            if (length == 0 || attribute[length - 1] != '!')
                return false;
            // Using the length instead of a hash lets the tests tell whether the handler or the
            // default hashing produced the attribute.
            out.attribute = uint32_t(length);
            return true;
        }
        const TypeRecord* BindValue(Object&, const GenericPropertyBindingRecord& record, uint32_t& outIndex) const override
        {
            outIndex = record.attribute * 10;
            return TYPEOF_BUILTIN(float);
        }
        // Mutable because the interface declares SetFloatValue const, yet the test needs a log of
        // the writes.
        mutable std::vector<std::pair<uint32_t, float>> written;
    };

    TEST(GenericBindingCache, HandlersTakeTheirClassesAttributesInRegistrationOrderAndBindTheirTargets)
    {
        CreateGenericBindingCache();
        GenericBindingCache& cache = *GetGenericBindingCache();
        GenericPropertyBinding table;
        ASSERT_TRUE(table.Register("m_Intensity", TYPEOF_BUILTIN(float), &GetWeight, &SetWeight, 0));
        ShoutHandler shout;
        // The table and the handler are locals registered by address, so they have to outlive
        // their use by the cache, which is destroyed before they leave scope.
        cache.RegisterBindingHandler(TYPEOF(MeshFilter), 25, &table);
        cache.RegisterBindingHandler(TYPEOF(MeshFilter), 30, &shout);
        cache.RegisterBindingHandler(TYPEOF(Transform), 31, &shout);
        cache.RegisterBindingHandler(TYPEOF(MeshFilter), 36, &shout);  // no such kind: refused
        // The count is of accepted class and handler pairs, not of distinct classes: MeshFilter
        // counts twice and Transform once.
        ASSERT_EQ(3u, cache.GetHandlerClassCount());

        struct Case
        {
            const char* name;
            const TypeRecord* type;
            const char* attribute;
            uint8_t customType;
            uint32_t attributeHash;
        };
        // The expected attribute tells who took the text: 3 and 5 are the lengths of "go!" and
        // "jump!", while the other rows hold name hashes. On MeshFilter, "go!" reaches the second
        // handler because the table has no property of that name.
        const Case cases[] = {
            {"the table takes its property", TYPEOF(MeshFilter), "m_Intensity", 25, animationwriter::NameID("m_Intensity")},
            {"the second handler of the class", TYPEOF(MeshFilter), "go!", 30, 3},
            {"another class's handler", TYPEOF(Transform), "jump!", 31, 5},
            {"an attribute no handler takes leaves custom type 0", TYPEOF(MeshFilter), "m_Range", 0, animationwriter::NameID("m_Range")},
            {"a class without handlers", TYPEOF(GameObject), "go!", 0, animationwriter::NameID("go!")},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const GenericBinding b = CreateGenericBinding("A", c.type, 0, c.attribute, false);
            EXPECT_EQ(c.customType, b.customType);
            EXPECT_EQ(c.attributeHash, b.attribute);
        }

        // The table binds the holder's property; values go through its callbacks.
        Scene scene;
        // The third argument matters here: the root made with it has a holder component, while
        // "Bare" below, made without it, has none.
        Transform& root = scene.Add("Root", nullptr, true);
        BoundCurve out;
        const GenericBinding intensity = CreateGenericBinding("", TYPEOF(MeshFilter), 0, "m_Intensity", false);
        ASSERT_EQ(TYPEOF_BUILTIN(float), cache.Bind(intensity, root, out));
        EXPECT_EQ(25, out.bindType);
        EXPECT_EQ(&table, out.customBinding);
        // The target is the component found on the root's object, not the transform that was
        // passed to Bind.
        EXPECT_EQ(Scene::Holder(root), out.targetObject);
        EXPECT_EQ(0u, out.customIndex);
        EXPECT_FALSE(SetBoundFloatValue(out, 2.5f)) << "a handler's write answers no change";
        EXPECT_EQ(2.5f, Scene::Holder(root)->weight);
        EXPECT_EQ(2.5f, GetBoundFloatValue(out));
        // The handler's own index reaches its writes.
        const GenericBinding jump = CreateGenericBinding("", TYPEOF(Transform), 0, "jump!", false);
        ASSERT_NE(nullptr, cache.Bind(jump, root, out));
        (void)SetBoundFloatValue(out, 1.0f);
        // An assertion rather than an expectation, since the next line reads the first element.
        ASSERT_EQ(1u, shout.written.size());
        EXPECT_EQ(50u, shout.written[0].first);
        // No component of the class: nothing.
        Transform& bare = scene.Add("Bare", &root);
        EXPECT_EQ(nullptr, cache.Bind(intensity, bare, out));
        // The output still held the "jump!" binding, so this also shows that a failed Bind clears
        // it.
        EXPECT_EQ(kUnbound, out.bindType);

        // Unregistered, the kind's handler is gone: the binding made before binds nothing.
        cache.UnregisterBinding(TYPEOF(MeshFilter), 25);
        EXPECT_EQ(nullptr, cache.GetHandler(25));
        // The old binding still carries custom type 25, but the kind is looked up anew on each
        // Bind, so it finds no handler.
        EXPECT_EQ(nullptr, cache.Bind(intensity, root, out));
        EXPECT_EQ(0, CreateGenericBinding("", TYPEOF(MeshFilter), 0, "m_Intensity", false).customType);
        // A kind another class still uses keeps its handler.
        cache.UnregisterBinding(TYPEOF(MeshFilter), 30);
        cache.RegisterBindingHandler(TYPEOF(MeshFilter), 31, &shout);
        // Kind 31 is now registered for both Transform and MeshFilter. Removing the MeshFilter
        // entry must not drop the handler that Transform still needs.
        cache.UnregisterBinding(TYPEOF(MeshFilter), 31);
        EXPECT_EQ(&shout, cache.GetHandler(31));
        DestroyGenericBindingCache();
    }

    // The module's start-up publishes its interface (with the skin-matrix hook) over a new cache;
    // registrations through it reach the cache; its shutdown clears the slot and the hook and destroys
    // both.
    TEST(AnimationModule, TheStartPublishesTheInterfaceOverTheCacheAndTheShutdownClearsBoth)
    {
        StartAnimationModule();
        ASSERT_NE(nullptr, GetJorvaneAnimation());
        // The cast converts to the interface before comparing, since a base subobject need not
        // share the address of the full object.
        ASSERT_EQ(static_cast<IAnimation*>(GetJorvaneAnimation()), GetIAnimation());
        ASSERT_NE(nullptr, GetGenericBindingCache());
        EXPECT_EQ(&RunSkinMatrixJob, GetAnimatorSkinMatrices()) << "the skin-matrix hook comes with the interface";
        GenericPropertyBinding table;
        // Registering through the interface and reading back from the cache proves that both reach
        // the same state.
        GetIAnimation()->RegisterBindingHandler(TYPEOF(MeshFilter), 25, &table);
        EXPECT_EQ(&table, GetGenericBindingCache()->GetHandler(25));
        // The table is a local, so it is taken out again before the module shuts down.
        GetIAnimation()->UnregisterBinding(TYPEOF(MeshFilter), 25);
        EXPECT_EQ(nullptr, GetGenericBindingCache()->GetHandler(25));
        ShutdownAnimationModule();
        EXPECT_EQ(nullptr, GetIAnimation());
        EXPECT_EQ(nullptr, GetAnimatorSkinMatrices());
        EXPECT_EQ(nullptr, GetJorvaneAnimation());
        EXPECT_EQ(nullptr, GetGenericBindingCache());
    }
}
