// Stencil masks and rect clipping in the player started as main starts it (headless, on Mesa, on the
// sample without its second scene): the stencil materials of masks, nested masks and the graphics
// below them, their sharing and release, shaders without stencil properties, the rect masks' clip
// rects and culling, and both kinds of masking read back from the drawn frame.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ostream>

#include "AppShell/Tests/BackBufferPicture.h"
#include "AppShell/Tests/UIGraphicTestSupport.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/UI/Mask.h"
#include "ManagedApi/UI/RectMask2D.h"
#include "Modules/UI/CanvasManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLEntryNames.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/Material.h"

using namespace uigraphic_tests;

namespace
{
    // The six values in the order the tests' literals list them: id, operation, compare function,
    // read mask, write mask, colour mask. It is an aggregate with no names at the point of use, so
    // moving a field silently changes the meaning of each expected literal below.
    struct Stencil
    {
        int32_t id, operation, compare, readMask, writeMask, colorMask;
    };
    // gtest finds this by argument-dependent lookup and prints a failed comparison as named
    // values; without it the message would be the raw bytes of the struct.
    std::ostream& operator<<(std::ostream& out, const Stencil& s)
    {
        return out << "id " << s.id << ", op " << s.operation << ", comp " << s.compare << ", read " << s.readMask << ", write " << s.writeMask
                   << ", colour " << s.colorMask;
    }
    bool operator==(const Stencil& a, const Stencil& b)
    {
        return a.id == b.id && a.operation == b.operation && a.compare == b.compare && a.readMask == b.readMask && a.writeMask == b.writeMask &&
               a.colorMask == b.colorMask;
    }

    // Searches the shared entry list by the pointer of the stencil material. Null means that no
    // entry holds it, which the sharing test reads as "released". The pointer is only compared and
    // never followed here, so asking about a material that has been given back is allowed.
    ui::StencilMaterialEntry* EntryOf(ve::Material* custom)
    {
        managed::ListObject* entries = ui::StencilMaterial_Entries();
        for (int32_t i = 0; i < entries->m_Size; ++i)
        {
            auto* entry = ui::ListItem<ui::StencilMaterialEntry*>(entries, i);
            if (entry->customMat == custom)
                return entry;
        }
        return nullptr;
    }
    // The stencil settings of a stencil material, as its entry and its properties hold them.
    Stencil StencilOf(ve::Material* custom)
    {
        ui::StencilMaterialEntry* entry = EntryOf(custom);
        // ASSERT_NE cannot be used in a function that returns a value, so a missing entry is
        // reported here and then answered with a Stencil of -1s, which matches no expected setting
        // and avoids following the null pointer.
        EXPECT_NE(nullptr, entry);
        if (entry == nullptr)
            return Stencil{-1, -1, -1, -1, -1, -1};
        const Stencil fromEntry{entry->stencilId, int32_t(entry->operation), int32_t(entry->compareFunction), entry->readMask, entry->writeMask,
                                entry->colorMask};
        // The shader properties are floats; the cast brings them back to whole numbers, so they
        // can be compared exactly with the entry.
        auto property = [&](const char* name) { return int32_t(ve::Material_GetFloat(custom, managed::StringNew(name))); };
        const Stencil fromProperties{property(ui::kStencilRefProperty),      property(ui::kStencilOperationProperty),
                                     property(ui::kStencilCompareProperty),  property(ui::kStencilReadMaskProperty),
                                     property(ui::kStencilWriteMaskProperty), property(ui::kColorWriteMaskProperty)};
        // The entry is only the bookkeeping, while the properties are what the shader gets.
        // Comparing them on each call means that a test which checks the returned entry has
        // checked both.
        EXPECT_EQ(fromEntry, fromProperties);
        return fromEntry;
    }
    // A null object gives 0 instead of a call on null, so a missing material shows up as a failed
    // id comparison and not as a crash.
    int32_t InstanceIdOf(ve::Object* object) { return object != nullptr ? ve::Object_GetInstanceID(object) : 0; }

    struct Pixel
    {
        int r, g, b;
    };
    std::ostream& operator<<(std::ostream& out, const Pixel& p) { return out << p.r << ", " << p.g << ", " << p.b; }
    ::testing::AssertionResult Near(const Pixel& actual, const Pixel& expected)
    {
        // Each channel may differ by up to 2, which leaves room for rounding in the drawn frame: a
        // read green of 253 passes for 255, 252 does not. The result carries both pixels, so that
        // EXPECT_TRUE prints them.
        if (std::abs(actual.r - expected.r) <= 2 && std::abs(actual.g - expected.g) <= 2 && std::abs(actual.b - expected.b) <= 2)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "read " << actual << ", expected " << expected;
    }

    // The clears of the stencil alone that reach GL (the overlays' clear; a camera's clears its depth
    // with it), counted while a counter is in place.
    std::atomic<int> s_StencilOnlyClears{0};
    // The entry that the counter replaced. It is a global because a glClear replacement receives
    // nothing but the mask and so has no other way to reach it.
    PFNGLCLEARPROC s_RealClear = nullptr;
    // Needs glClear's exact signature and calling convention, since it is called through the same
    // table entry.
    void GL_APIENTRY CountingClear(GLbitfield mask)
    {
        // An equality and not a bit test: a clear of depth and stencil together has the stencil
        // bit set too, but must not count.
        if (mask == GL_STENCIL_BUFFER_BIT)
            ++s_StencilOnlyClears;
        // Each clear is still passed on, whatever its mask, so the frame is drawn as it would be
        // without the counter.
        s_RealClear(mask);
    }
    // Puts CountingClear into the GL entry table for its own lifetime and restores the saved entry
    // on destruction. Only one may exist at a time: a second would save CountingClear itself as
    // the real entry, and the first clear would then call itself without end.
    struct StencilClearCounter
    {
        // Initialised before the constructor's body runs, so the body can test it. It stays null
        // when the device is not a GLES one; the counter then changes nothing, and the test has to
        // check `api` before it trusts a count of 0.
        ApiGLES* api = GetCurrentApiGLES();
        StencilClearCounter()
        {
            if (api == nullptr)
                return;
            // Saved before the entry is replaced; the other way round the real function would be
            // lost.
            s_RealClear = reinterpret_cast<PFNGLCLEARPROC>(api->GetEntry(kGL_glClear));
            api->SetEntry(kGL_glClear, reinterpret_cast<void*>(&CountingClear));
        }
        ~StencilClearCounter()
        {
            if (api != nullptr)
                api->SetEntry(kGL_glClear, reinterpret_cast<void*>(s_RealClear));
        }
        // A copy's destructor would restore the entry while the first counter is still in use.
        StencilClearCounter(const StencilClearCounter&) = delete;
        StencilClearCounter& operator=(const StencilClearCounter&) = delete;
    };

    // Builders for small trees of graphics and masks, and the drawing of a whole frame. The
    // builders only create objects; the stencil materials and clip rects that the tests look at
    // are there after Frame() or DrawFrame().
    struct MaskTest : UIGraphicTest
    {
        // `at` is the anchored position, an offset from the parent's anchor, so a child built with
        // the default stays where its parent is and the tests can work out overlaps from sizes and
        // offsets alone.
        ui::MaskableGraphic* AddGraphic(ve::GameObject* parent, const char* name, ve::Vector2 size = {100, 100}, ve::Vector2 at = {0, 0})
        {
            ve::GameObject* go = MakeUI(name, parent, size);
            ve::RectTransform_set_anchoredPosition(RectOf(go), at);
            return Add<ui::MaskableGraphic>(go, PlainMaskableClass());
        }
        // The mask goes on the graphic's own object, because it is that graphic's shape which it
        // writes to the stencil. AddRectMask below needs no graphic, as it clips to its rect.
        ui::Mask* AddMask(ui::Graphic* graphic) { return Add<ui::Mask>(ve::Component_get_gameObject(graphic), ui::MaskClass()); }
        ui::RectMask2D* AddRectMask(ve::GameObject* parent, const char* name, ve::Vector2 size, ve::Vector2 at = {0, 0})
        {
            ve::GameObject* go = MakeUI(name, parent, size, false);
            ve::RectTransform_set_anchoredPosition(RectOf(go), at);
            return Add<ui::RectMask2D>(go, ui::RectMask2DClass());
        }
        static ve::GameObject* ObjectOf(ve::Component* c) { return ve::Component_get_gameObject(c); }

        // The canvases' part of a frame drawn as the player draws it, and display 0 read back.
        // With `stencilClears`, the stencil-only clears the frame gave GL.
        static BackBufferPicture DrawFrame(int* stencilClears = nullptr)
        {
            // Reset for each frame, so the number handed back belongs to this frame alone. It
            // stays 0 if no StencilClearCounter is in place.
            s_StencilOnlyClears = 0;
            UI::CanvasManager& manager = *UI::GetCanvasManager();
            // The order matters, as each step uses what the one before it left: the canvas rects
            // are set, Frame() lets masks and graphics update against them, the canvases take over
            // the result and emit their geometry, the cameras draw, and the overlays go on top.
            // Reading back comes last, or the overlays would be missing from the picture.
            manager.UpdateCanvasRectTransforms();
            Frame();
            manager.UpdateCanvases();
            manager.EmitGeometryForCameras(1);
            GetRenderManager()->RenderDisplayCameras(0);
            manager.RenderOverlays(0);
            BackBufferPicture picture = ReadBackBufferPicture();
            if (stencilClears != nullptr)
                *stencilClears = s_StencilOnlyClears;
            return picture;
        }
        static Pixel At(const BackBufferPicture& picture, int x, int y)
        {
            // Only the colour is kept; the tests say nothing about the back buffer's alpha.
            const uint8_t* p = picture.Texel(x, y);
            return Pixel{p[0], p[1], p[2]};
        }
    };
}

// The tree is Outer (mask) with the children Child and Inner (mask), and Deep below Inner. Child
// therefore has one mask above it and Deep has two, which covers the plain and the nested settings
// in one frame.
TEST_F(MaskTest, OneMaskAndAMaskInAMaskGiveTheirStencilSettings)
{
    ve::GameObject* canvas = MakeCanvas(0);
    ui::MaskableGraphic* outer = AddGraphic(canvas, "Outer", {300, 300});
    ui::Mask* outerMask = AddMask(outer);
    ui::MaskableGraphic* child = AddGraphic(ObjectOf(outer), "Child");
    ui::MaskableGraphic* inner = AddGraphic(ObjectOf(outer), "Inner", {200, 200});
    ui::Mask* innerMask = AddMask(inner);
    ui::MaskableGraphic* deep = AddGraphic(ObjectOf(inner), "Deep");
    Frame();

    // One mask: the graphic below tests bit 1; the mask writes it and its pop clears it.
    EXPECT_EQ((Stencil{1, 0, 3, 1, 0, 15}), StencilOf(child->m_MaskMaterial));
    EXPECT_EQ((Stencil{1, 2, 8, 255, 255, 15}), StencilOf(outerMask->m_MaskMaterial));
    // The colour mask of 0 keeps the pop from drawing the mask's shape a second time when it takes
    // the stencil bits away.
    EXPECT_EQ((Stencil{1, 1, 8, 255, 255, 0}), StencilOf(outerMask->m_UnmaskMaterial));
    UI::CanvasRenderer* outerRenderer = NativeRenderer(outer);
    EXPECT_TRUE(outerRenderer->GetHasPopInstruction());
    ASSERT_EQ(1, outerRenderer->GetPopMaterialCount());
    // The renderer holds materials by instance id, so the ids are compared and not the pointers.
    EXPECT_EQ(InstanceIdOf(outerMask->m_UnmaskMaterial), outerRenderer->GetPopMaterialIDs()[0]);
    EXPECT_EQ(InstanceIdOf(outerMask->m_MaskMaterial), outerRenderer->GetMaterialIDs()[0]);
    EXPECT_EQ(InstanceIdOf(child->m_MaskMaterial), NativeRenderer(child)->GetMaterialIDs()[0]);
    EXPECT_EQ(nullptr, outer->m_MaskMaterial) << "a mask's own graphic takes the mask's material";

    // A mask in a mask writes bit 2 over bit 1 and pops back to bit 1; its children test both.
    EXPECT_EQ((Stencil{3, 2, 3, 1, 3, 15}), StencilOf(innerMask->m_MaskMaterial));
    // The nested numbers follow from the depth. Inner's bit is 2, so its id is 1 | 2 = 3. Read
    // mask 1 reduces the test to the outer bit, and write mask 3 lets both bits be written. The
    // pop writes id 1 through the same write mask, which leaves only the outer bit for what is
    // drawn next.
    EXPECT_EQ((Stencil{1, 2, 3, 1, 3, 0}), StencilOf(innerMask->m_UnmaskMaterial));
    // Deep compares both bits (id 3, read mask 3) and has write mask 0, so drawing it can never
    // change the stencil for its siblings.
    EXPECT_EQ((Stencil{3, 0, 3, 3, 0, 15}), StencilOf(deep->m_MaskMaterial));
    // The number of masks above the graphic, here Outer and Inner.
    EXPECT_EQ(2, deep->m_StencilValue);

    // Stencil-writing materials clip transparent fragments; testing ones do not.
    auto* writing = static_cast<Material*>(outerMask->m_MaskMaterial->m_CachedPtr);
    // Keywords are asked of the native material, which the managed wrapper points to through
    // m_CachedPtr.
    auto* testing = static_cast<Material*>(child->m_MaskMaterial->m_CachedPtr);
    EXPECT_TRUE(writing->IsKeywordEnabled(ui::kUIAlphaClipKeyword));
    EXPECT_FALSE(testing->IsKeywordEnabled(ui::kUIAlphaClipKeyword));
    EXPECT_EQ(1.0f, ve::Material_GetFloat(outerMask->m_MaskMaterial, managed::StringNew(ui::kUIAlphaClipProperty)));

    // A hidden mask graphic writes the stencil only.
    ui::Mask_set_showMaskGraphic(outerMask, false);
    // The setter's effect on the material is looked at after a frame, and the material is read
    // from the mask again instead of being kept from before, since another colour mask means
    // another stencil setting.
    Frame();
    EXPECT_EQ((Stencil{1, 2, 8, 255, 255, 0}), StencilOf(outerMask->m_MaskMaterial));
}

// Each nested mask takes one bit of an 8-bit stencil. The eighth, masks[7], has seven masks above
// it: it tests 127 (bits 1 to 64), adds 128 and so writes id 255. The ninth would need bit 256,
// which does not exist.
TEST_F(MaskTest, TheNinthNestedMaskLogsAnErrorAndMasksNothing)
{
    ve::GameObject* parent = MakeCanvas(0);
    std::vector<ui::Mask*> masks;
    std::vector<ui::MaskableGraphic*> graphics;
    for (int level = 0; level < 9; ++level)
    {
        graphics.push_back(AddGraphic(parent, "Level", {100, 100}));
        masks.push_back(AddMask(graphics.back()));
        // Makes the next level a child of this one, so the masks form a chain and not a row of
        // siblings.
        parent = ObjectOf(graphics.back());
    }
    // Drops what was logged while the chain was built, so that only this frame's messages are
    // counted.
    Logged().clear();
    Frame();
    EXPECT_EQ((Stencil{255, 2, 3, 127, 255, 15}), StencilOf(masks[7]->m_MaskMaterial)) << "the eighth writes the last bit";
    EXPECT_EQ(nullptr, masks[8]->m_MaskMaterial);
    EXPECT_EQ(InstanceIdOf(ui::Graphic_get_defaultGraphicMaterial()), NativeRenderer(graphics[8])->GetMaterialIDs()[0]);
    int errors = 0;
    // A logged line starts with its type number and a space. rfind with position 0 can match only
    // at the start, so it tests for a prefix.
    for (const std::string& line : Logged())
        errors += line.rfind("0 Attempting to use a stencil mask", 0) == 0 ? 1 : 0;
    EXPECT_EQ(1, errors);
}

// Below has a mask among its ancestors, but a canvas that overrides sorting stands between them.
// The search for masks ends at that canvas, so the depth is 0 and the graphic keeps the default
// material.
TEST_F(MaskTest, ASortingCanvasRestartsTheStencilDepth)
{
    ve::GameObject* canvas = MakeCanvas(0);
    ui::MaskableGraphic* masking = AddGraphic(canvas, "Mask", {300, 300});
    AddMask(masking);
    ve::GameObject* nested = MakeUI("Nested", ObjectOf(masking), {200, 200}, false);
    ve::Canvas_set_overrideSorting(Add<ve::Canvas>(nested, managed::ClassOf<ve::Canvas>()), true);
    ui::MaskableGraphic* below = AddGraphic(nested, "Below");
    Frame();
    EXPECT_EQ(0, below->m_StencilValue);
    EXPECT_EQ(nullptr, below->m_MaskMaterial);
    EXPECT_EQ(InstanceIdOf(ui::Graphic_get_defaultGraphicMaterial()), NativeRenderer(below)->GetMaterialIDs()[0]);
}

TEST_F(MaskTest, GraphicsUnderOneMaskShareOneStencilMaterialUntilBothLetGo)
{
    ve::GameObject* canvas = MakeCanvas(0);
    ui::MaskableGraphic* masking = AddGraphic(canvas, "Mask", {300, 300});
    AddMask(masking);
    ui::MaskableGraphic* first = AddGraphic(ObjectOf(masking), "First");
    ui::MaskableGraphic* second = AddGraphic(ObjectOf(masking), "Second");
    Frame();
    ASSERT_NE(nullptr, first->m_MaskMaterial);
    EXPECT_EQ(first->m_MaskMaterial, second->m_MaskMaterial);
    ve::Material* shared = first->m_MaskMaterial;
    // One count for each of the two graphics. The mask on their parent does not add to it, because
    // its settings differ from those of the graphics it masks and so belong to other entries.
    EXPECT_EQ(2, EntryOf(shared)->count);
    // Compared relatively at the end, since the list also holds the mask's own entries.
    const int32_t entries = ui::StencilMaterial_Entries()->m_Size;

    // A rebuild of the same setting keeps the entry (taken before it is given back).
    ui::Graphic_SetMaterialDirty(first);
    Frame();
    EXPECT_EQ(shared, first->m_MaskMaterial);
    EXPECT_EQ(2, EntryOf(shared)->count);

    // No frame runs between disabling and the check: the material has to be given back at once and
    // not at the next rebuild.
    ve::Behaviour_set_enabled(first, false);
    EXPECT_EQ(1, EntryOf(shared)->count);
    ve::Behaviour_set_enabled(second, false);
    EXPECT_EQ(nullptr, EntryOf(shared)) << "the last holder's release drops the entry";
    EXPECT_EQ(entries - 1, ui::StencilMaterial_Entries()->m_Size);
}

TEST_F(MaskTest, AShaderWithoutStencilPropertiesWarnsAndMasksNothing)
{
    ::GameObject* quad = FindGameObjectByName("Quad");
    ASSERT_NE(nullptr, quad);
    // Goes from the native renderer's first material through the object registry to the managed
    // wrapper, which is the form the ui calls take.
    auto* plain = static_cast<ve::Material*>(GetOrCreateScriptingWrapper(FindRegisteredObject(quad->QueryComponent<MeshRenderer>()->GetMaterial(0))));
    ASSERT_NE(nullptr, plain);
    ve::GameObject* canvas = MakeCanvas(0);
    ui::MaskableGraphic* masking = AddGraphic(canvas, "Mask", {300, 300});
    ui::Mask* mask = AddMask(masking);
    // Both the masking graphic and the one below it get this material, so that the mask's request
    // and the masked graphic's request each meet the shader without stencil properties.
    ui::Graphic_set_material(masking, plain);
    ui::MaskableGraphic* below = AddGraphic(ObjectOf(masking), "Below");
    ui::Graphic_set_material(below, plain);
    Logged().clear();
    Frame();
    EXPECT_EQ(plain, mask->m_MaskMaterial) << "the base comes back unchanged";
    EXPECT_EQ(InstanceIdOf(plain), NativeRenderer(below)->GetMaterialIDs()[0]);
    int warnings = 0;
    // Counts lines of type 2 that also name the stencil reference property, so other warnings of
    // the frame do not add to it.
    for (const std::string& line : Logged())
        warnings += line.rfind("2 ", 0) == 0 && line.find(ui::kStencilRefProperty) != std::string::npos ? 1 : 0;
    EXPECT_GE(warnings, 2) << "one for the mask's materials, one for the graphic's";
}

TEST_F(MaskTest, OnMesaAMaskedGraphicDrawsOnlyInsideTheMaskAndOnlyAMaskClearsTheStencil)
{
    // Declared first, so it covers each DrawFrame below and is taken out only when the test ends.
    const StencilClearCounter counter;
    ASSERT_NE(nullptr, counter.api) << "the player draws with OpenGL ES";
    // Starts at -1, a value that no count can have, so a frame that failed to report would not
    // pass for one without clears.
    int stencilClears = -1;
    // Drawn before the canvas exists. The scene behind it has no single known colour, so "nothing
    // drawn here" can only be checked against this picture.
    const BackBufferPicture before = DrawFrame(&stencilClears);
    EXPECT_EQ(0, stencilClears) << "no overlay";
    ve::GameObject* canvas = MakeCanvas(0);
    ui::MaskableGraphic* masking = AddGraphic(canvas, "Mask", {100, 100});
    ui::Graphic_set_color(masking, ve::Color{1, 0, 0, 1});
    ui::Mask* mask = AddMask(masking);
    ui::Mask_set_showMaskGraphic(mask, false);
    // Green reaches 200 units from the centre and the mask only 50, so any point between the two
    // tells whether masking works.
    ui::MaskableGraphic* green = AddGraphic(ObjectOf(masking), "Green", {400, 400});
    ui::Graphic_set_color(green, ve::Color{0, 1, 0, 1});
    // The canvas's position serves as the centre of the picture, and all sample points are offsets
    // from it.
    const ve::Vector3 centre = ve::Transform_get_position(ve::GameObject_get_transform(canvas));
    const int x = int(centre.x), y = int(centre.y);
    // The unmasked frame comes first as a control: it proves that green does reach x + 120, so its
    // absence there later is the mask's doing.
    ve::Behaviour_set_enabled(mask, false);
    EXPECT_TRUE(Near(At(DrawFrame(&stencilClears), x + 120, y), Pixel{0, 255, 0})) << "unmasked, the graphic reaches past the mask";
    EXPECT_EQ(0, stencilClears) << "an overlay without a masked graphic leaves the stencil alone";
    ve::Behaviour_set_enabled(mask, true);
    const BackBufferPicture after = DrawFrame(&stencilClears);
    EXPECT_EQ(1, stencilClears) << "the masked overlay starts from a cleared stencil";
    EXPECT_TRUE(Near(At(after, x, y), Pixel{0, 255, 0})) << "inside the mask";
    EXPECT_TRUE(Near(At(after, x + 40, y - 40), Pixel{0, 255, 0})) << "inside the mask";
    // All three offsets lie within green's 200 units and beyond the mask's 50, in different
    // directions. Green would show at each of them if the stencil test failed.
    for (const auto& [dx, dy] : {std::pair{120, 0}, std::pair{0, -150}, std::pair{-180, 180}})
        EXPECT_TRUE(Near(At(after, x + dx, y + dy), At(before, x + dx, y + dy))) << "outside the mask at " << dx << ", " << dy;
}

TEST_F(MaskTest, EnabledMasksRejectRaycastsOutsideTheirRect)
{
    ve::GameObject* canvas = MakeCanvas(0);
    ui::MaskableGraphic* masking = AddGraphic(canvas, "Mask", {100, 100});
    ui::Mask* mask = AddMask(masking);
    ui::RectMask2D* rectMask = AddRectMask(canvas, "RectMask", {100, 100});
    const ve::Vector3 centre = ve::Transform_get_position(ve::GameObject_get_transform(canvas));
    // Both rects reach 50 to each side of the centre, so 40 is inside and 60 outside.
    const ve::Vector2 inside{centre.x + 40, centre.y}, outside{centre.x + 60, centre.y};
    EXPECT_TRUE(ui::Mask_IsRaycastLocationValid(mask, inside, nullptr));
    EXPECT_FALSE(ui::Mask_IsRaycastLocationValid(mask, outside, nullptr));
    EXPECT_TRUE(ui::RectMask2D_IsRaycastLocationValid(rectMask, inside, nullptr));
    EXPECT_FALSE(ui::RectMask2D_IsRaycastLocationValid(rectMask, outside, nullptr));
    // A disabled mask no longer hides anything, so it must accept the same outside point that it
    // rejected while enabled.
    ve::Behaviour_set_enabled(mask, false);
    ve::Behaviour_set_enabled(rectMask, false);
    EXPECT_TRUE(ui::Mask_IsRaycastLocationValid(mask, outside, nullptr));
    EXPECT_TRUE(ui::RectMask2D_IsRaycastLocationValid(rectMask, outside, nullptr));
}

// ---- Rect clipping ----

TEST_F(MaskTest, ARectMaskOutsideItsScreenCanvasCullsAllItsTargets)
{
    ve::GameObject* canvas = MakeCanvas(0);
    // 5000 units to the side takes the mask off the canvas altogether. Its targets sit at its
    // centre and overlap it, so they are culled because of the canvas and not for lying outside
    // the mask.
    ui::RectMask2D* mask = AddRectMask(canvas, "Away", {100, 100}, {5000, 0});
    ui::MaskableGraphic* first = AddGraphic(ObjectOf(mask), "First", {20, 20});
    ui::MaskableGraphic* second = AddGraphic(ObjectOf(mask), "Second", {20, 20});
    Frame();
    EXPECT_TRUE(NativeRenderer(first)->GetCull());
    EXPECT_TRUE(NativeRenderer(second)->GetCull());
    EXPECT_TRUE(NativeRenderer(first)->IsClippingEnabled()) << "the rect itself is valid";
}

// Outer covers x -100 to 100 and Inner, moved by 75, covers 25 to 125. They share 25 to 100, hence
// x 25 and width 75; in y the smaller Inner decides, -50 to 50. The graphic covers 50 to 100,
// which touches that overlap, so it is clipped but not culled.
TEST_F(MaskTest, NestedRectMasksClipToTheirOverlapAndCullWhenDisjoint)
{
    ve::GameObject* canvas = MakeCanvas(0);
    ui::RectMask2D* outer = AddRectMask(canvas, "Outer", {200, 200});
    ui::RectMask2D* inner = AddRectMask(ObjectOf(outer), "Inner", {100, 100}, {75, 0});
    ui::MaskableGraphic* graphic = AddGraphic(ObjectOf(inner), "Clipped", {50, 50});
    Frame();
    // The graphic registers with its nearest mask only; the outer one takes effect through the
    // combined clip rect.
    EXPECT_EQ(inner, graphic->m_ParentMask);
    UI::CanvasRenderer* renderer = NativeRenderer(graphic);
    ASSERT_TRUE(renderer->IsClippingEnabled());
    const Rectf clip = renderer->GetClipRect();
    EXPECT_FLOAT_EQ(25.0f, clip.x);
    EXPECT_FLOAT_EQ(-50.0f, clip.y);
    EXPECT_FLOAT_EQ(75.0f, clip.width);
    EXPECT_FLOAT_EQ(100.0f, clip.height);
    EXPECT_FALSE(renderer->GetCull());

    // Inner now covers x 250 to 350, past Outer's edge at 100, so there is no common rect left.
    ve::RectTransform_set_anchoredPosition(RectOf(ObjectOf(inner)), ve::Vector2{300, 0});
    Frame();
    EXPECT_FALSE(renderer->IsClippingEnabled()) << "no overlap: nothing to clip to";
    EXPECT_TRUE(renderer->GetCull());
}

TEST_F(MaskTest, LeavingTheMaskCullsOnceAndComingBackRebuilds)
{
    ve::GameObject* canvas = MakeCanvas(0);
    ui::RectMask2D* mask = AddRectMask(canvas, "Mask", {100, 100});
    ui::MaskableGraphic* graphic = AddGraphic(ObjectOf(mask), "Moving", {20, 20}, {30, 0});
    std::vector<bool> culls;
    // Records each change of the cull state, so the tests below see how often it is reported and
    // not just its last value.
    ve::Events::VeltoEvent1_AddListener(graphic->m_OnCullStateChanged, BoolRecorder(&culls));
    Frame();
    EXPECT_TRUE(culls.empty()) << "partly outside: clipped, not culled";
    EXPECT_FALSE(NativeRenderer(graphic)->GetCull());

    // The graphic now covers x 190 to 210, while the mask ends at 50. The second frame repeats the
    // same state and must not add another entry to the list.
    ve::RectTransform_set_anchoredPosition(RectOf(ObjectOf(graphic)), ve::Vector2{200, 0});
    Frame();
    Frame();
    EXPECT_EQ(std::vector<bool>{true}, culls);
    EXPECT_TRUE(NativeRenderer(graphic)->GetCull());

    // A colour change needs new vertices, but a culled graphic puts off the rebuild, so the dirty
    // flag has to survive the frame or the new colour would be lost.
    ui::Graphic_set_color(graphic, ve::Color{1, 0, 0, 1});
    Frame();
    EXPECT_TRUE(graphic->m_VertsDirty) << "kept while culled";
    ve::RectTransform_set_anchoredPosition(RectOf(ObjectOf(graphic)), ve::Vector2{0, 0});
    Frame();
    EXPECT_EQ((std::vector<bool>{true, false}), culls);
    EXPECT_FALSE(graphic->m_VertsDirty) << "rebuilt in the update that un-culled it";

    // Disabling the mask stops its clipping at once.
    ve::RectTransform_set_anchoredPosition(RectOf(ObjectOf(graphic)), ve::Vector2{200, 0});
    Frame();
    ASSERT_TRUE(NativeRenderer(graphic)->GetCull());
    // The checks follow without a frame, so the graphic must be un-culled and released by the
    // disabling itself.
    ve::Behaviour_set_enabled(mask, false);
    EXPECT_FALSE(NativeRenderer(graphic)->GetCull());
    EXPECT_FALSE(NativeRenderer(graphic)->IsClippingEnabled());
    EXPECT_EQ(nullptr, graphic->m_ParentMask);
}

// Two cases in which a rect mask is near but must be ignored: one on the graphic's own object, and
// one above a canvas that overrides sorting.
TEST_F(MaskTest, MasksOnTheGraphicItselfOrBeyondASortingCanvasDoNotClip)
{
    ve::GameObject* canvas = MakeCanvas(0);
    ui::MaskableGraphic* own = AddGraphic(canvas, "Own", {50, 50});
    Add<ui::RectMask2D>(ObjectOf(own), ui::RectMask2DClass());
    ui::RectMask2D* mask = AddRectMask(canvas, "Mask", {100, 100});
    ve::GameObject* nested = MakeUI("Nested", ObjectOf(mask), {300, 300}, false);
    ve::Canvas_set_overrideSorting(Add<ve::Canvas>(nested, managed::ClassOf<ve::Canvas>()), true);
    // At x 190 to 210 the graphic is wholly outside the mask's 50, so it would be culled if the
    // mask wrongly reached past the nested canvas.
    ui::MaskableGraphic* beyond = AddGraphic(nested, "Beyond", {20, 20}, {200, 0});
    Frame();
    for (ui::MaskableGraphic* graphic : {own, beyond})
    {
        EXPECT_EQ(nullptr, graphic->m_ParentMask);
        EXPECT_FALSE(NativeRenderer(graphic)->IsClippingEnabled());
        EXPECT_FALSE(NativeRenderer(graphic)->GetCull());
    }
}

// The mask covers x -50 to 50 and green 0 to 100. The three sample points tell the cases apart: 25
// is in both, 75 in green alone and -25 in the mask alone.
TEST_F(MaskTest, OnMesaAGraphicHalfOutsideItsRectMaskDrawsOnlyInside)
{
    const BackBufferPicture before = DrawFrame();
    ve::GameObject* canvas = MakeCanvas(0);
    ui::RectMask2D* mask = AddRectMask(canvas, "Mask", {100, 100});
    ui::MaskableGraphic* green = AddGraphic(ObjectOf(mask), "Green", {100, 100}, {50, 0});
    ui::Graphic_set_color(green, ve::Color{0, 1, 0, 1});
    const ve::Vector3 centre = ve::Transform_get_position(ve::GameObject_get_transform(canvas));
    const int x = int(centre.x), y = int(centre.y);
    // As in the stencil test, the unclipped frame first shows that green really reaches the point
    // which clipping must remove.
    ve::Behaviour_set_enabled(mask, false);
    EXPECT_TRUE(Near(At(DrawFrame(), x + 75, y), Pixel{0, 255, 0})) << "unclipped, the graphic reaches past the mask";
    ve::Behaviour_set_enabled(mask, true);
    const BackBufferPicture after = DrawFrame();
    EXPECT_TRUE(Near(At(after, x + 25, y), Pixel{0, 255, 0})) << "inside the mask";
    EXPECT_TRUE(Near(At(after, x + 75, y), At(before, x + 75, y))) << "past the mask's edge";
    EXPECT_TRUE(Near(At(after, x - 25, y), At(before, x - 25, y))) << "inside the mask, outside the graphic";
}
