// The line, skinned-mesh and sprite renderers, the LOD group, the sprite, its data utility and the
// field-spacing attribute as scripts find them, and their managed code: the full name each member
// binds (none is registered here), and with stand-ins of the sprite calls what sprite creation and
// the by-reference results pass and return.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/RendererClassesApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using coremoduletests::RaisedBy;

namespace renderer_classes_tests
{
    // Only allocates the object and runs no constructor itself, which is enough for tests that
    // need a receiver of the right class.
    template <class T>
    T* New()
    {
        return static_cast<T*>(managed::ObjectNew(managed::ClassOf<T>()));
    }

    // Answers null for a class that is not found, so callers assert on the result before using it.
    managed::Class* Named(const char* nameSpace, const char* name)
    {
        return managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), nameSpace, name);
    }

    // ---- Stand-ins of the sprite calls ----
    struct CreateCall
    {
        // The members are filled by position in CreateStandIn, so their order here has to follow
        // the braces there.
        managed::Object* texture = nullptr;
        Rect rect{};
        Vector2 pivot{};
        float pixelsPerUnit = 0;
        // The starting values 99 and -1 differ from the defaults that sprite creation is expected
        // to fill in, so an unwritten member could not pass for a correct one.
        uint32_t extrude = 99;
        int32_t meshType = 99;
        Vector4 border{-1, -1, -1, -1};
        // The managed Boolean is received as a 32-bit integer, so it is compared with 0 rather
        // than false.
        int32_t generateFallbackPhysicsShape = 99;
    };
    std::vector<CreateCall> g_Creates;
    // What CreateStandIn returns. A test sets it first to follow an object through the call, and
    // null stands for an engine that made no sprite.
    managed::Object* g_Created = nullptr;
    // Source of both the border and the minimum size. SetUp does not reset it, so a test assigns
    // it before reading either result.
    Vector4 g_Border{};

    // The stand-ins take the structures as the engine's calls do: untyped pointers.
    managed::Object* CreateStandIn(managed::Object* texture, const void* rect, const void* pivot, float pixelsPerUnit, uint32_t extrude, int32_t meshType,
                                   const void* border, int32_t generateFallbackPhysicsShape)
    {
        // Copies the three structures out of their pointers, so the record stays valid after the
        // caller's locals are gone.
        g_Creates.push_back({texture, *static_cast<const Rect*>(rect), *static_cast<const Vector2*>(pivot), pixelsPerUnit, extrude, meshType,
                             *static_cast<const Vector4*>(border), generateFallbackPhysicsShape});
        return g_Created;
    }
    // Adds opposite sides: a border of 2, 3, 4, 5 gives a width of 2 + 4 = 6 and a height of 3 + 5
    // = 8.
    void GetMinSizeStandIn(managed::Object*, void* size) { *static_cast<Vector2*>(size) = Vector2{g_Border.x + g_Border.z, g_Border.y + g_Border.w}; }
    void GetBorderStandIn(managed::Object*, void* border) { *static_cast<Vector4*>(border) = g_Border; }
    // Leaves the result untouched, so whatever the managed member returns is what it put there
    // before the call.
    void WritesNothing(managed::Object*, void*) {}

    const char kCreate[] = "VeltoEngine.Sprite::INTERNAL_CALL_Create(VeltoEngine.Texture2D,VeltoEngine.Rect&,VeltoEngine.Vector2&,System.Single,System.UInt32,"
                           "VeltoEngine.SpriteMeshType,VeltoEngine.Vector4&,System.Boolean)";
    const char kGetMinSize[] = "VeltoEngine.Sprites.DataUtility::Internal_GetMinSize(VeltoEngine.Sprite,VeltoEngine.Vector2&)";
    const char kGetBorder[] = "VeltoEngine.Sprite::INTERNAL_get_border(VeltoEngine.Vector4&)";
    const char kGetPadding[] = "VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetPadding(VeltoEngine.Sprite,VeltoEngine.Vector4&)";

    class SpriteStandInTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The records outlive a test, and the creation test counts them, so they have to start
            // empty.
            g_Creates.clear();
            g_Created = nullptr;
            managed::AddInternalCall(kCreate, reinterpret_cast<const void*>(&CreateStandIn));
            managed::AddInternalCall(kGetMinSize, reinterpret_cast<const void*>(&GetMinSizeStandIn));
            managed::AddInternalCall(kGetBorder, reinterpret_cast<const void*>(&GetBorderStandIn));
            managed::AddInternalCall(kGetPadding, reinterpret_cast<const void*>(&WritesNothing));
        }
        void TearDown() override
        {
            // Leave no stand-in behind: the other tests see the calls as missing.
            for (const char* name : {kCreate, kGetMinSize, kGetBorder, kGetPadding})
                managed::AddInternalCall(name, nullptr);
            // Drops the pointer to an object that belonged to the finished test.
            g_Created = nullptr;
        }
    };
}
using namespace renderer_classes_tests;

TEST(RendererClassesApiTest, ScriptsFindTheClassesWithTheirBasesAndMembers)
{
    managed::Class* renderer = Named("VeltoEngine", "Renderer");
    ASSERT_NE(nullptr, renderer);
    for (const char* name : {"LineRenderer", "SkinnedMeshRenderer", "SpriteRenderer"})
    {
        managed::Class* klass = Named("VeltoEngine", name);
        ASSERT_NE(nullptr, klass) << name;
        // Compares the direct parent, which is stricter than a subclass check: a class slipped in
        // between would fail.
        EXPECT_EQ(renderer, managed::ClassGetParent(klass)) << name << " is a Renderer";
    }
    ASSERT_NE(nullptr, Named("VeltoEngine", "LODGroup"));
    // The LOD group is a Component but not a Renderer, so it is checked apart from the loop above.
    EXPECT_EQ(managed::ClassOf<Component>(), managed::ClassGetParent(Named("VeltoEngine", "LODGroup")));
    ASSERT_NE(nullptr, Named("VeltoEngine", "Sprite"));
    EXPECT_EQ(managed::ClassOf<Object>(), managed::ClassGetParent(Named("VeltoEngine", "Sprite")));
    ASSERT_NE(nullptr, Named("VeltoEngine.Sprites", "DataUtility"));
    ASSERT_NE(nullptr, Named("VeltoEngine", "SortingLayer"));

    // LOD: two floats and the renderer array, in that order.
    managed::Class* lod = Named("VeltoEngine", "LOD");
    ASSERT_NE(nullptr, lod);
    // Starts below zero so that a first field at offset 0 still passes.
    int32_t previous = -1;
    for (const char* field : {"screenRelativeHeight", "fadeTransitionWidth", "renderers"})
    {
        managed::Field* found = managed::ClassGetFieldFromName(lod, field);
        ASSERT_NE(nullptr, found) << field;
        // Asks only for rising offsets, not for exact ones. That fixes the order of the fields
        // without depending on their sizes or padding.
        EXPECT_LT(previous, managed::FieldGetOffset(found)) << field;
        previous = managed::FieldGetOffset(found);
    }

    const struct
    {
        const char* nameSpace;
        const char* klass;
        const char* method;
        // Part of the lookup: the count selects the overload, such as the Create with four
        // parameters.
        int parameters;
    } members[] = {
        {"VeltoEngine", "LineRenderer", "SetPosition", 2},         {"VeltoEngine", "LineRenderer", "set_positionCount", 1},
        {"VeltoEngine", "LODGroup", "GetLODs", 0},                 {"VeltoEngine", "SkinnedMeshRenderer", "set_localBounds", 1},
        {"VeltoEngine", "SkinnedMeshRenderer", "SetLocalAABB", 1}, {"VeltoEngine", "SkinnedMeshRenderer", "get_bones", 0},
        {"VeltoEngine", "Sprite", "Create", 4},                    {"VeltoEngine", "Sprite", "get_textureRect", 0},
        {"VeltoEngine", "SpriteRenderer", "set_color", 1},         {"VeltoEngine.Sprites", "DataUtility", "GetMinSize", 1},
        {"VeltoEngine", "SortingLayer", "GetLayerValueFromID", 1},
    };
    // Looks up the class anew for each row and names class and method on failure, since the
    // assertion alone would only show a null.
    for (const auto& member : members)
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(Named(member.nameSpace, member.klass), member.method, member.parameters))
            << member.klass << "::" << member.method;
}

TEST(RendererClassesApiTest, EachWaitingCallRaisesTheMissingMethodExceptionNamingItsFullBinding)
{
    // The receivers have to be real objects, because a null one raises a different exception
    // before the binding is searched.
    auto* line = New<LineRenderer>();
    auto* skinned = New<SkinnedMeshRenderer>();
    auto* spriteRenderer = New<SpriteRenderer>();
    auto* sprite = New<Sprite>();
    const struct
    {
        // The text expected after the exception's type, parameter list included. SetLocalAABB and
        // set_localBounds share one entry text because both end in the same engine call.
        const char* binding;
        // Most of these lambdas capture the objects above, so a plain function pointer could not
        // hold them.
        std::function<void()> call;
    } cases[] = {
        {"VeltoEngine.LineRenderer::set_startWidth(System.Single)", [&] { LineRenderer_set_startWidth(line, 1); }},
        {"VeltoEngine.LineRenderer::set_endWidth(System.Single)", [&] { LineRenderer_set_endWidth(line, 1); }},
        {"VeltoEngine.LineRenderer::set_positionCount(System.Int32)", [&] { LineRenderer_set_positionCount(line, 2); }},
        {"VeltoEngine.LineRenderer::SetPosition_Injected(System.Int32,VeltoEngine.Vector3&)", [&] { LineRenderer_SetPosition(line, 0, Vector3{1, 2, 3}); }},
        {"VeltoEngine.SkinnedMeshRenderer::get_updateWhenOffscreen()", [&] { (void)SkinnedMeshRenderer_get_updateWhenOffscreen(skinned); }},
        {"VeltoEngine.SkinnedMeshRenderer::set_updateWhenOffscreen(System.Boolean)", [&] { SkinnedMeshRenderer_set_updateWhenOffscreen(skinned, true); }},
        {"VeltoEngine.SkinnedMeshRenderer::get_bones()", [&] { (void)SkinnedMeshRenderer_get_bones(skinned); }},
        {"VeltoEngine.SkinnedMeshRenderer::set_bones(VeltoEngine.Transform[])", [&] { SkinnedMeshRenderer_set_bones(skinned, nullptr); }},
        {"VeltoEngine.SkinnedMeshRenderer::get_sharedMesh()", [&] { (void)SkinnedMeshRenderer_get_sharedMesh(skinned); }},
        {"VeltoEngine.SkinnedMeshRenderer::set_sharedMesh(VeltoEngine.Mesh)", [&] { SkinnedMeshRenderer_set_sharedMesh(skinned, nullptr); }},
        {"VeltoEngine.SkinnedMeshRenderer::SetLocalAABB_Injected(VeltoEngine.Bounds&)", [&] { SkinnedMeshRenderer_SetLocalAABB(skinned, Bounds{}); }},
        {"VeltoEngine.SkinnedMeshRenderer::SetLocalAABB_Injected(VeltoEngine.Bounds&)", [&] { SkinnedMeshRenderer_set_localBounds(skinned, Bounds{}); }},
        {kCreate, [&] { (void)Sprite_Create(nullptr, Rect{}, Vector2{}, 100); }},
        {"VeltoEngine.Sprite::INTERNAL_get_rect(VeltoEngine.Rect&)", [&] { (void)Sprite_get_rect(sprite); }},
        {"VeltoEngine.Sprite::get_texture()", [&] { (void)Sprite_get_texture(sprite); }},
        {"VeltoEngine.Sprite::get_associatedAlphaSplitTexture()", [&] { (void)Sprite_get_associatedAlphaSplitTexture(sprite); }},
        {"VeltoEngine.Sprite::INTERNAL_get_textureRect(VeltoEngine.Rect&)", [&] { (void)Sprite_get_textureRect(sprite); }},
        {"VeltoEngine.Sprite::get_packed()", [&] { (void)Sprite_get_packed(sprite); }},
        {kGetBorder, [&] { (void)Sprite_get_border(sprite); }},
        {"VeltoEngine.Sprite::get_pixelsPerUnit()", [&] { (void)Sprite_get_pixelsPerUnit(sprite); }},
        {"VeltoEngine.SpriteRenderer::SetSprite_INTERNAL(VeltoEngine.Sprite)", [&] { SpriteRenderer_set_sprite(spriteRenderer, sprite); }},
        {"VeltoEngine.SpriteRenderer::INTERNAL_set_color(VeltoEngine.Color&)", [&] { SpriteRenderer_set_color(spriteRenderer, Color{1, 1, 1, 1}); }},
        {"VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetInnerUV(VeltoEngine.Sprite,VeltoEngine.Vector4&)", [&] { (void)Sprites::DataUtility_GetInnerUV(sprite); }},
        {"VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetOuterUV(VeltoEngine.Sprite,VeltoEngine.Vector4&)", [&] { (void)Sprites::DataUtility_GetOuterUV(sprite); }},
        {kGetPadding, [&] { (void)Sprites::DataUtility_GetPadding(sprite); }},
        {kGetMinSize, [&] { (void)Sprites::DataUtility_GetMinSize(sprite); }},
    };
    for (const auto& c : cases)
    {
        // Adds the binding to any failure inside the loop, as the rows share the same two checks.
        SCOPED_TRACE(c.binding);
        const std::string expected = std::string("System.MissingMethodException: ") + c.binding;
        // The whole text is compared, so a wrong parameter type in a binding fails just like a
        // wrong name.
        EXPECT_EQ(expected, RaisedBy(c.call));
        EXPECT_EQ(expected, RaisedBy(c.call)) << "the slot stays empty: the next call looks again";
    }
    // A null receiver is refused before any binding is looked up.
    EXPECT_EQ(0u, RaisedBy([] { LineRenderer_SetPosition(nullptr, 0, Vector3{}); }).find("System.NullReferenceException"));
    // Position 0 means the text starts with the type name. A text without it gives npos, which
    // fails as well.
    EXPECT_EQ(0u, RaisedBy([] { (void)Sprite_get_border(nullptr); }).find("System.NullReferenceException"));
}

TEST_F(SpriteStandInTest, CreateFillsTheDefaultsAndPassesTheRectanglePivotAndScale)
{
    auto* texture = New<Texture2D>();
    auto* made = New<Sprite>();
    g_Created = made;
    EXPECT_EQ(made, Sprite_Create(texture, Rect{1, 2, 30, 40}, Vector2{0.5f, 0.25f}, 100));
    // Fatal, because the record is indexed next.
    ASSERT_EQ(1u, g_Creates.size());
    // Refers into g_Creates, and the second creation at the end may move the list's storage. It
    // must not be read after that point.
    const CreateCall& call = g_Creates[0];
    EXPECT_EQ(texture, call.texture);
    // The four components differ from one another, so a swapped position or size would be noticed.
    EXPECT_TRUE(coremoduletests::SameBits(Rect{1, 2, 30, 40}, call.rect));
    EXPECT_TRUE(coremoduletests::SameBits(Vector2{0.5f, 0.25f}, call.pivot));
    EXPECT_EQ(100.0f, call.pixelsPerUnit);
    // From here on the values were not given by the caller: the four-parameter form supplies them
    // itself.
    EXPECT_EQ(0u, call.extrude);
    EXPECT_EQ(int32_t(SpriteMeshType::Tight), call.meshType);
    // Repeats the check with the bare number, so that renumbering the enumeration fails here even
    // though the line above would still pass.
    EXPECT_EQ(1, call.meshType);
    EXPECT_TRUE(coremoduletests::SameBits(Vector4{0, 0, 0, 0}, call.border)) << "no border";
    EXPECT_EQ(0, call.generateFallbackPhysicsShape);

    // What the engine answers comes back unchanged, null included.
    g_Created = nullptr;
    // A null texture is not refused on the managed side. It reaches the call as null, unlike a
    // null receiver of an instance member.
    EXPECT_EQ(nullptr, Sprite_Create(nullptr, Rect{}, Vector2{}, 100));
    EXPECT_EQ(nullptr, g_Creates.back().texture);
}

TEST_F(SpriteStandInTest, ValueResultsAreWhatTheCallWritesAndZeroWhenItWritesNothing)
{
    auto* sprite = New<Sprite>();
    g_Border = Vector4{2, 3, 4, 5};
    EXPECT_TRUE(coremoduletests::SameBits(Vector2{6, 8}, Sprites::DataUtility_GetMinSize(sprite)));
    EXPECT_TRUE(coremoduletests::SameBits(Vector4{2, 3, 4, 5}, Sprite_get_border(sprite)));
    g_Border = Vector4{0, 0, 0, 0};
    EXPECT_TRUE(coremoduletests::SameBits(Vector2{0, 0}, Sprites::DataUtility_GetMinSize(sprite)));
    // The padding call is bound to WritesNothing, so the zeros come from the managed member
    // clearing its local before the call. Without that the result would be undetermined.
    EXPECT_TRUE(coremoduletests::SameBits(Vector4{0, 0, 0, 0}, Sprites::DataUtility_GetPadding(sprite)));
}

TEST(RendererClassesApiTest, TheFieldSpacingAttributeCarriesEightUnlessGivenASpacing)
{
    managed::Class* klass = managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "", "FieldSpacingAttribute");
    ASSERT_NE(nullptr, klass);
    // Scripts can only apply the class as an attribute if it derives from System.Attribute.
    EXPECT_TRUE(managed::ClassIsSubclassOf(klass, managed::GetCoreClass("System", "Attribute")));
    managed::Field* spacing = managed::ClassGetFieldFromName(klass, "spacing");
    ASSERT_NE(nullptr, spacing);
    // The number of arguments chooses the constructor: none selects the one that supplies the
    // default, one selects the one that takes a spacing.
    auto construct = [&](std::vector<void*> arguments) {
        managed::Object* attribute = managed::ObjectNew(klass);
        managed::Object* exception = nullptr;
        managed::Method* ctor = managed::ClassGetMethodFromName(klass, ".ctor", int(arguments.size()));
        // Reports without stopping, because a lambda that returns a value cannot hold a fatal
        // assertion.
        EXPECT_NE(nullptr, ctor);
        (void)managed::RuntimeInvoke(ctor, attribute, arguments.data(), &exception);
        EXPECT_EQ(nullptr, exception);
        float value = 0;
        // The offset is added to the object's own address, so it counts from the start of the
        // object. Copying the bytes reads the float without casting the object to a C++ type.
        std::memcpy(&value, reinterpret_cast<const char*>(attribute) + managed::FieldGetOffset(spacing), sizeof value);
        return value;
    };
    EXPECT_EQ(8.0f, construct({}));
    // Needs a variable of its own, as the argument is passed by address and read during the
    // invocation.
    float six = 6;
    EXPECT_EQ(6.0f, construct({&six}));
}
