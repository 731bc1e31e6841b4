/*
 * Runs a renderer's animation bindings through the steps a curve takes: GenerateBinding turns a
 * path into a record, BindValue turns the record into a custom index, and the get and set calls
 * take that index inside a BoundCurve. The tests share a fixture whose renderer has material slots
 * 501 to 503, with property values answered by a function put into the camera services. Recording
 * doubles for the animation and global illumination modules show what is passed on to them. Both
 * module pointers outlive a test, so they have to be cleared again when it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererAnimationBindings.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Misc/GIModuleInterface.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // Keeps registrations in call order, so a test can compare them by position and then call the
    // handlers through the stored pointers.
    struct AnimationDouble final : IAnimation
    {
        struct Registration
        {
            const TypeRecord* type;
            int kind;
            // Borrowed: the double hands the pointer back to the test and does not delete it.
            IAnimationBinding* binding;
        };
        std::vector<Registration> registered;
        // Holds the kinds in call order; the type passed to UnregisterBinding is dropped.
        std::vector<int> unregistered;
        void RegisterBindingHandler(const TypeRecord* type, int kind, IAnimationBinding* binding) override { registered.push_back({type, kind, binding}); }
        void UnregisterBinding(const TypeRecord*, int kind) override { unregistered.push_back(kind); }
    };

    // Notes the blue component of each emission update, so the size of the list is also the number
    // of updates. The other overrides just satisfy the interface.
    struct GIDouble final : IEnlighten
    {
        std::vector<float> blues;
        bool UpdateRendererEmission(Object&, const float* rgba) override
        {
            // The array is in red, green, blue, alpha order, so index 2 is blue.
            blues.push_back(rgba[2]);
            return true;
        }
        bool QueueRendererMaterialUpdate(int32_t) override { return false; }
        void OnSceneLoaded(int, int) override {}
        void SyncSceneSystems(int, bool, const core::string&) override {}
        bool LoadSceneData(int, int, LightmapSettings*, int) override { return true; }
        void QueueAllSystemsForMaterialUpdate() override {}
        void InvalidateEnvironment() override {}
        void SuspendUpdates() override {}
        void Reserved() override {}
    };

    // Material instance ids 501 to 503 answer "_Color" = (0.1, 0.2, 0.3, 0.4) and "_Glossiness" =
    // 0.7 from the second one on.
    bool ReadMaterialDouble(int32_t materialID, int nameID, bool color, float* out)
    {
        // Id 501 falls through here, so slot 0 has no values and a lookup must go on to slot 1 to
        // find them.
        if (materialID < 502 || materialID > 503)
            return false;
        // The colour flag has to match as well as the name: asking for "_Color" as a float finds
        // nothing.
        if (color && nameID == ShaderPropertyNameToID("_Color"))
        {
            out[0] = 0.1f, out[1] = 0.2f, out[2] = 0.3f, out[3] = 0.4f;
            return true;
        }
        if (!color && nameID == ShaderPropertyNameToID("_Glossiness"))
        {
            // A float answer fills the first element and leaves the other three as the caller had
            // them.
            out[0] = 0.7f;
            return true;
        }
        return false;
    }

    // Gives each test a fresh renderer and two of the bindings; the field binding is made by the
    // test that needs it.
    class RendererAnimationBindingsTest : public CameraFixture
    {
    protected:
        void SetUp() override
        {
            CameraFixture::SetUp();
            // Changes one entry in a copy of the current services, so the rest stay as the base
            // fixture set them up. That is why the base SetUp has to run first.
            CameraServices services = GetCameraServices();
            services.readMaterialPropertyFromScript = &ReadMaterialDouble;
            InstallCameraServices(services);
            renderer = CreateObjectOfType<RendererComponentDouble>();
            // Reset comes before the material count because it puts the renderer back to its
            // default slots, which would undo the three set next.
            renderer->ResetWithContext();
            renderer->SetMaterialCount(3);
            // Slots 0, 1 and 2 get ids 501, 502 and 503.
            for (int i = 0; i < 3; ++i)
                renderer->SetMaterial(i, 501 + i);
        }
        void TearDown() override
        {
            // The renderer goes before the base fixture takes down what it was created in.
            DeleteEngineObject(renderer);
            SetIEnlighten(nullptr);
            CameraFixture::TearDown();
        }
        // Fills in just the target and the index, which is what the bindings under test are given
        // to find the renderer and the value.
        BoundCurve Curve(uint32_t index) const
        {
            BoundCurve curve;
            curve.targetObject = renderer;
            curve.customIndex = index;
            return curve;
        }
        // The bound custom index of a material-property path.
        uint32_t Bind(const char* path)
        {
            GenericPropertyBindingRecord record;
            // The path is added to the message because several tests bind through this helper, and
            // the line alone would not tell which one failed.
            EXPECT_TRUE(properties.GenerateBinding(path, false, record)) << path;
            uint32_t index = 0;
            (void)properties.BindValue(*renderer, record, index);
            return index;
        }
        RendererComponentDouble* renderer = nullptr;
        RendererAnimationBinding slots;
        RendererMaterialAnimationBinding properties;
    };
}

// A slot path carries its index in the brackets, and that number becomes the record's attribute
// and then the bound index.
TEST_F(RendererAnimationBindingsTest, MaterialSlotsBindOnObjectReferenceCurvesWithinTheMaterials)
{
    GenericPropertyBindingRecord record;
    ASSERT_TRUE(slots.GenerateBinding("m_Materials.Array.data[2]", true, record));
    EXPECT_EQ(2u, record.attribute);
    // The same path on a float curve is refused, since a slot holds an object reference.
    EXPECT_FALSE(slots.GenerateBinding("m_Materials.Array.data[2]", false, record));
    // The next three are malformed in one place each: a negative index, a missing closing bracket
    // and a wrong array name.
    EXPECT_FALSE(slots.GenerateBinding("m_Materials.Array.data[-1]", true, record));
    EXPECT_FALSE(slots.GenerateBinding("m_Materials.Array.data[2", true, record));
    EXPECT_FALSE(slots.GenerateBinding("m_Material.Array.data[2]", true, record));
    // The record has been through four refused paths since it was filled, yet must still bind to
    // 2: a refusal leaves the attribute alone.
    uint32_t index = 0;
    (void)slots.BindValue(*renderer, record, index);
    EXPECT_EQ(2u, index);

    slots.SetPPtrValue(Curve(2), 777);
    EXPECT_EQ(777, renderer->GetMaterial(2));
    EXPECT_EQ(777, slots.GetPPtrValue(Curve(2)));
    slots.SetPPtrValue(Curve(5), 888);  // slot 5 of 3 materials
    // The write to slot 5 was dropped, and reading a slot past the end gives 0, the same as an
    // empty slot.
    EXPECT_EQ(0, slots.GetPPtrValue(Curve(5)));
    // 0xFFFFFFFF would turn into -1 in a signed comparison and slip in below the count of 3, so
    // the range check has to cover this end too.
    EXPECT_EQ(0, slots.GetPPtrValue(Curve(uint32_t(-1))));
    EXPECT_EQ((std::vector<int32_t>{501, 502, 777}), (std::vector<int32_t>{renderer->GetMaterial(0), renderer->GetMaterial(1), renderer->GetMaterial(2)}));
    // A float read of a slot curve gives 0, although the slot holds 777.
    EXPECT_EQ(0.0f, slots.GetFloatValue(Curve(2)));
}

// The suffix decides the kind: r, g, b, a give kind 1, x, y, z, w give kind 0, and a path without
// a suffix gives kind 2. The component is the letter's position, so ".a" is 3 and ".z" is 2.
TEST_F(RendererAnimationBindingsTest, MaterialPropertyPathsGiveTheirKindAndComponent)
{
    const struct
    {
        const char* path;
        // Rows with false here leave the loop early, so their remaining columns are not read.
        bool binds;
        int kind, component;
        const char* name;
    } cases[] = {
        {"material._Color.a", true, 1, 3, "_Color"},
        {"material._MainTex_ST.z", true, 0, 2, "_MainTex_ST"},
        {"material._Glossiness", true, 2, 0, "_Glossiness"},
        {"material._Color.r", true, 1, 0, "_Color"},
        {"material._Color.y", true, 0, 1, "_Color"},
        {"material._Color.rg", false, 0, 0, nullptr},
        {"material._Color.q", false, 0, 0, nullptr},
        {"material._Color.", false, 0, 0, nullptr},
        {"materials._Color.r", false, 0, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        GenericPropertyBindingRecord record;
        // Asserted, not expected, because the checks below would read a record that was not filled
        // in.
        ASSERT_EQ(c.binds, properties.GenerateBinding(c.path, false, record)) << c.path;
        if (!c.binds)
            continue;
        EXPECT_EQ(c.kind, RendererMaterialAnimationBinding::KindOf(record.attribute)) << c.path;
        EXPECT_EQ(c.component, RendererMaterialAnimationBinding::ComponentOf(record.attribute)) << c.path;
        // The low 28 bits of the attribute hold the hash of the property name without its suffix;
        // the top four are left for kind and component.
        EXPECT_EQ(ComputePropertyNameHash(c.name), record.attribute & 0x0FFFFFFFu) << c.path;
        uint32_t index = 0;
        (void)properties.BindValue(*renderer, record, index);
        // Binding replaces the name hash with the shader property id in the same 28 bits, so later
        // reads and writes need no lookup by hash.
        EXPECT_EQ(uint32_t(ShaderPropertyNameToID(c.name)), index & 0x0FFFFFFFu) << c.path;
        // The top four bits pass through unchanged, which lets the bound index alone tell kind and
        // component.
        EXPECT_EQ(record.attribute & 0xF0000000u, index & 0xF0000000u) << c.path;
    }
    GenericPropertyBindingRecord record;
    // The path bound in the third row, so the refusal comes from the curve type and not from the
    // name.
    EXPECT_FALSE(properties.GenerateBinding("material._Glossiness", true, record));  // object-reference curve
}

// Reads ask the renderer's own sheet first, then its materials in slot order, and end at 0. Writes
// go to the sheet and leave the materials alone.
TEST_F(RendererAnimationBindingsTest, PropertiesAreWrittenToTheRenderersOwnSheetAndReadFromItOrTheMaterials)
{
    const uint32_t colorA = Bind("material._Color.a");
    const uint32_t gloss = Bind("material._Glossiness");
    const uint32_t offsetZ = Bind("material._MainTex_ST.z");
    // No sheet yet: the first material that has the property answers.
    EXPECT_FLOAT_EQ(0.4f, properties.GetFloatValue(Curve(colorA)));
    EXPECT_FLOAT_EQ(0.7f, properties.GetFloatValue(Curve(gloss)));
    // Neither the sheet nor a material knows "_MainTex_ST", so the value falls back to 0.
    EXPECT_EQ(0.0f, properties.GetFloatValue(Curve(offsetZ)));
    // Reading three properties must not have created a sheet.
    EXPECT_EQ(nullptr, renderer->GetCustomProperties());

    // The first write creates the sheet; the second adds to it.
    properties.SetFloatValue(Curve(offsetZ), 2.5f);
    properties.SetFloatValue(Curve(gloss), 0.25f);
    ShaderPropertySheet* sheet = renderer->GetCustomProperties();
    ASSERT_NE(nullptr, sheet);
    // One animated component is stored as part of a whole vector property, so the sheet is
    // searched for the vector type.
    const int vector = sheet->FindPropertyIndex(ShaderPropertyNameToID("_MainTex_ST"), kShaderPropertyVector);
    ASSERT_GE(vector, 0);
    EXPECT_FLOAT_EQ(2.5f, sheet->GetVector(vector).z);
    EXPECT_FLOAT_EQ(2.5f, properties.GetFloatValue(Curve(offsetZ)));
    // The sheet's 0.25 now hides the 0.7 of material 502.
    EXPECT_FLOAT_EQ(0.25f, properties.GetFloatValue(Curve(gloss)));
    EXPECT_FLOAT_EQ(0.4f, properties.GetFloatValue(Curve(colorA)));  // not in the sheet: the material
}

// An emission write goes to the sheet in any case, and on to the global illumination module if the
// renderer has a realtime lightmap.
TEST_F(RendererAnimationBindingsTest, EmissionReachesTheGlobalIlluminationOnlyWithARealtimeLightmap)
{
    GIDouble gi;
    SetIEnlighten(&gi);
    const uint32_t emissionB = Bind("material._EmissionColor.b");
    // 0xFFFF is the stored form of "no realtime lightmap".
    renderer->GetRendererData().realtimeLightmapIndex = 0xFFFF;
    properties.SetFloatValue(Curve(emissionB), 0.5f);
    EXPECT_TRUE(gi.blues.empty());
    // The module heard nothing, but the value still has to be in the sheet.
    ASSERT_NE(nullptr, renderer->GetCustomProperties());
    EXPECT_TRUE(renderer->GetCustomProperties()->HasProperty(ShaderPropertyNameToID("_EmissionColor")));

    renderer->GetRendererData().realtimeLightmapIndex = 3;
    properties.SetFloatValue(Curve(emissionB), 0.75f);
    properties.SetFloatValue(Curve(Bind("material._EmissionColor.g")), 0.1f);  // not the blue component
    // One entry after two writes: the blue write was passed on, and the green one was not.
    ASSERT_EQ(1u, gi.blues.size());
    // Asks for a positive value, not for 0.75 itself.
    EXPECT_GT(gi.blues[0], 0.0f);
}

// The order is rounded as floor(value + 0.5): 2.5 gives floor(3.0) = 3, -2.5 gives floor(-2.0) =
// -2 and -2.6 gives floor(-2.1) = -3.
TEST_F(RendererAnimationBindingsTest, SortingOrderRoundsHalvesUpAndReceiveShadowsFollowsTheThreshold)
{
    RendererFieldAnimationBinding fields;
    // Calls go through the base type, so the field class is tested by way of the shared table
    // interface.
    const GenericPropertyBinding& table = fields;
    ASSERT_EQ(2u, table.Count());
    EXPECT_EQ(0, table.Flag(0));
    EXPECT_EQ(1, table.Flag(1));
    GenericPropertyBindingRecord receive, sorting;
    ASSERT_TRUE(table.GenerateBinding("m_ReceiveShadows", false, receive));
    ASSERT_TRUE(table.GenerateBinding("m_SortingOrder", false, sorting));
    uint32_t receiveIndex = 0, sortingIndex = 0;
    (void)table.BindValue(*renderer, receive, receiveIndex);
    (void)table.BindValue(*renderer, sorting, sortingIndex);

    const struct
    {
        float value;
        int expected;
    } orders[] = {{2.5f, 3}, {-2.5f, -2}, {-2.6f, -3}, {0.49f, 0}, {-0.5f, 0}};
    for (const auto& c : orders)
    {
        table.SetFloatValue(Curve(sortingIndex), c.value);
        EXPECT_EQ(c.expected, renderer->GetSortingOrder()) << c.value;
        EXPECT_EQ(float(c.expected), table.GetFloatValue(Curve(sortingIndex)));
        // The layer stays 0, which is 0x8000 in the upper half. The lower half is the order plus
        // 32768, so order 3 gives 0x80008003 and order -2 gives 0x80007FFE.
        EXPECT_EQ((0x8000u << 16) | uint32_t(uint16_t(c.expected + 32768)), renderer->GetRendererData().sortingKey);
    }

    // 0.0005 is close enough to zero to count as off.
    table.SetFloatValue(Curve(receiveIndex), 0.0005f);
    EXPECT_EQ(0u, renderer->GetRendererData().flags & kRendererReceiveShadowsBit);
    EXPECT_EQ(0.0f, table.GetFloatValue(Curve(receiveIndex)));
    // The distance from zero counts, not the sign, so -1 turns the flag on.
    table.SetFloatValue(Curve(receiveIndex), -1.0f);
    EXPECT_NE(0u, renderer->GetRendererData().flags & kRendererReceiveShadowsBit);
    // Reads back 1, not the -1 written, since a single bit is kept.
    EXPECT_EQ(1.0f, table.GetFloatValue(Curve(receiveIndex)));
}

// Registration goes through the installed animation module, so the order of SetIAnimation and the
// register and cleanup calls decides what happens.
TEST_F(RendererAnimationBindingsTest, TheRendererTypeRegistersTheThreeBindingsOnlyWithTheAnimationModule)
{
    RegisterRendererAnimationBindings();  // no module: nothing
    CleanupRendererAnimationBindings();
    AnimationDouble animation;
    SetIAnimation(&animation);
    RegisterRendererAnimationBindings();
    // Asserted because the code below indexes three entries.
    ASSERT_EQ(3u, animation.registered.size());
    // In registration order: material slots, material properties, renderer fields.
    const int kinds[3] = {21, 22, 26};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(TYPEOF(Renderer), animation.registered[i].type);
        EXPECT_EQ(kinds[i], animation.registered[i].kind);
        ASSERT_NE(nullptr, animation.registered[i].binding);
    }
    // Each answers through the handler interface: generate, bind, then write and read the value.
    const IAnimationBinding& slotHandler = *animation.registered[0].binding;
    const IAnimationBinding& propertyHandler = *animation.registered[1].binding;
    const IAnimationBinding& fieldHandler = *animation.registered[2].binding;
    GenericPropertyBindingRecord record;
    // 99 is outside the three slots. Had BindValue left it as it was, the write below would be
    // dropped and 640 would not be read back.
    uint32_t index = 99;
    ASSERT_TRUE(slotHandler.GenerateBinding("m_Materials.Array.data[1]", true, record));
    // BindValue returns the type of the animated value: Material here, float and int for the other
    // two handlers.
    EXPECT_EQ(FindTypeByName("Material"), slotHandler.BindValue(*renderer, record, index));
    slotHandler.SetPPtrValue(Curve(index), 640);
    EXPECT_EQ(640, slotHandler.GetPPtrValue(Curve(index)));
    ASSERT_TRUE(propertyHandler.GenerateBinding("material._Color.a", false, record));
    EXPECT_EQ(FindTypeByName("float"), propertyHandler.BindValue(*renderer, record, index));
    propertyHandler.SetFloatValue(Curve(index), 0.25f);
    // 0.25 is exact in binary, so a plain comparison works; the material's own alpha of 0.4 would
    // show that the write was lost.
    EXPECT_EQ(0.25f, propertyHandler.GetFloatValue(Curve(index)));
    ASSERT_TRUE(fieldHandler.GenerateBinding("m_SortingOrder", false, record));
    EXPECT_EQ(FindTypeByName("int"), fieldHandler.BindValue(*renderer, record, index));
    fieldHandler.SetFloatValue(Curve(index), 4.2f);
    // 4.2 is rounded before it is stored, so the read gives the whole number.
    EXPECT_EQ(4.0f, fieldHandler.GetFloatValue(Curve(index)));
    EXPECT_EQ(4, renderer->GetSortingOrder());
    // Has to run while the module is still installed, or the unregister calls would not reach it.
    CleanupRendererAnimationBindings();
    EXPECT_EQ((std::vector<int>{21, 22, 26}), animation.unregistered);
    // The double is a local variable, so the global pointer must be cleared before it goes out of
    // scope.
    SetIAnimation(nullptr);
}
