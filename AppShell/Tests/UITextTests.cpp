// The UI text in the player started as main starts it (headless, on Mesa, on the sample without its
// second scene): its properties' dirty marks, pixels per unit and anchor pivots, its mesh from the
// generator's vertices (through a double of the generator's vertex list, and from the built-in font
// read back from the drawn frame), its reaction to font texture rebuilds, its preferred sizes, and
// the font update tracker's sets and subscription. A frame of the canvas update registry is the
// canvases' will-render event, sent directly. The engine starts once per process, so this runs in
// a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AppShell/Tests/BackBufferPicture.h"
#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/UIGraphicTestSupport.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UI/FontData.h"
#include "ManagedApi/UI/LayoutRebuilder.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/UI/VisibleTexts.h"
#include "ManagedApi/UI/VertexHelper.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/UI/CanvasManager.h"
#include "Runtime/Camera/RenderManager.h"

using namespace uigraphic_tests;

namespace
{
    ::testing::Environment* const s_UITextEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_ONE_SCENE_BUNDLE, Player()));

    // ---- The test image: a recorder of dirty marks and a mesh modifier that counts rebuilds ----
    managed::Class* g_Recorder = nullptr;
    managed::Class* g_CountingModifier = nullptr;
    // What one recorder does when it is called: append the letter to the string. The string is a
    // local of the running test, so it has to outlive the calls.
    struct Mark
    {
        std::string* into;
        char letter;
    };
    // The managed objects carry an index into these lists and no C++ pointer. Both lists are
    // emptied before each test, which makes the indices of an earlier test invalid.
    std::vector<Mark> g_Marks;
    std::vector<int*> g_Rebuilds;

    class TextRecorder : public managed::Object
    {
    public:
        int32_t m_Index;
    };
    // The target of the dirty callbacks. Three recorders append to one string, so a result such as
    // "VL" shows the order of the calls as well as which ones came.
    void TextRecord(TextRecorder* self) { *g_Marks[size_t(self->m_Index)].into += g_Marks[size_t(self->m_Index)].letter; }

    // A component on the text's own object. The graphic calls the mesh modifiers there whenever it
    // builds its mesh, so counting the calls counts the rebuilds.
    class CountingModifier : public ve::MonoBehaviour
    {
    public:
        int32_t m_Index;
    };
    void CountVertexHelper(CountingModifier* self, ui::VertexHelper*)
    {
        // The index is one-based and 0 means not connected yet. A call that arrives between adding
        // the component and setting its index is ignored and does not count for someone else.
        if (self->m_Index > 0)
            ++*g_Rebuilds[size_t(self->m_Index - 1)];
    }
    // The interface has two overloads, one for a mesh and one for a vertex helper. Both lead to
    // the same counter, so a rebuild is seen whichever way the graphic builds its mesh.
    void CountMesh(CountingModifier* self, ve::Mesh*) { CountVertexHelper(self, nullptr); }

    void DeclareTextTestClasses(managed::Image* image)
    {
        using namespace managed;
        auto recorder = DeclareClass<TextRecorder>(image, "UITextTests", "Recorder");
        recorder.InstanceMethod<&TextRecord>("Record");
        g_Recorder = recorder.Get();
        auto modifier = DeclareClass<CountingModifier>(image, "UITextTests", "CountingModifier", ClassOf<ve::MonoBehaviour>());
        // Without the interface the graphic would not recognise the component as a mesh modifier,
        // and nothing would be counted.
        modifier.Implements(ui::IMeshModifierClass());
        modifier.Field("m_Index", &CountingModifier::m_Index);
        // Both methods are called ModifyMesh and differ in the parameter type alone, so each is
        // declared with its signature written out. They are virtual because they fill the
        // interface's slots.
        modifier.RawMethod("ModifyMesh", kMethodPublic | kMethodVirtual, &detail::InstanceThunk<&CountMesh>::Call, {TypeRef{ClassOf<ve::Mesh>()}},
                           TypeRef{GetCoreClass("System", "Void")});
        modifier.RawMethod("ModifyMesh", kMethodPublic | kMethodVirtual, &detail::InstanceThunk<&CountVertexHelper>::Call,
                           {TypeRef{ui::VertexHelperClass()}}, TypeRef{GetCoreClass("System", "Void")});
        g_CountingModifier = modifier.Get();
    }

    // ---- A double of the generator's vertex list ----
    const void* g_EngineVertices = nullptr;
    std::vector<ve::UIVertex> g_GivenVertices;
    // Takes the place of the engine's call. It empties the list it is given and copies
    // g_GivenVertices into it, so a test decides exactly what the text receives as generated
    // vertices.
    void GiveVertices(managed::Object*, managed::Object* list)
    {
        auto* vertices = static_cast<managed::ListObject*>(list);
        managed::ListClearRaw(vertices);
        for (const ve::UIVertex& vertex : g_GivenVertices)
            managed::ListAddRaw(vertices, &vertex);
    }
    // The key under which the engine's function is looked up, replaced and put back. All three
    // uses need the same string.
    constexpr const char* kVerticesCall = "VeltoEngine.TextGenerator::GetVerticesInternal(System.Object)";

    ui::Text* g_ChangedText = nullptr;
    // Runs as a stage callback of an element in the registry and pretends that the font texture
    // changed in the middle of a pass. Layout belongs to the layout pass and PreRender to the
    // graphic pass, so an element queued for one of them makes one call.
    void ChangeFontTexture(ui::CanvasUpdate stage)
    {
        if (stage == ui::CanvasUpdate::Layout || stage == ui::CanvasUpdate::PreRender)
            ui::Text_FontTextureChanged(g_ChangedText);
    }

    // The settings of a font-data record a test expects.
    struct Settings
    {
        int32_t size;
        ve::FontStyle style;
        bool bestFit;
        int32_t minSize, maxSize;
        ve::TextAnchor alignment;
        bool alignByGeometry, richText;
        float lineSpacing;
    };
    // Compares the plain settings. The font and the two overflow modes are not part of the record,
    // so a test that cares about them has to check them itself.
    void ExpectFontData(const ui::FontData& data, const Settings& expected)
    {
        EXPECT_EQ(expected.size, data.m_FontSize);
        EXPECT_EQ(expected.style, data.m_FontStyle);
        EXPECT_EQ(expected.bestFit, data.m_BestFit);
        EXPECT_EQ(expected.minSize, data.m_MinSize);
        EXPECT_EQ(expected.maxSize, data.m_MaxSize);
        EXPECT_EQ(expected.alignment, data.m_Alignment);
        EXPECT_EQ(expected.alignByGeometry, data.m_AlignByGeometry);
        EXPECT_EQ(expected.richText, data.m_RichText);
        EXPECT_EQ(expected.lineSpacing, data.m_LineSpacing);
    }

    std::string Utf8(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        // A null result becomes an empty string, since constructing a std::string from null is not
        // allowed.
        std::string result = utf8 != nullptr ? utf8 : "";
        managed::FreeText(utf8);
        return result;
    }

    struct TextTest : UIGraphicTest
    {
        static void SetUpTestSuite()
        {
            UIGraphicTest::SetUpTestSuite();
            // The image is registered once per process; g_Recorder is set as soon as its classes
            // are declared.
            if (g_Recorder == nullptr)
                managed::RegisterImageContents("UITextTests.dll", &DeclareTextTestClasses);
        }
        void SetUp() override
        {
            UIGraphicTest::SetUp();
            ASSERT_NE(nullptr, g_Recorder);
            // Taken before every test, so TearDown can put the engine's function back whether or
            // not the test replaced it.
            g_EngineVertices = managed::LookupInternalCall(kVerticesCall);
            g_Marks.clear();
            g_Rebuilds.clear();
            g_ChangedText = nullptr;
            canvas = MakeCanvas(0);
        }
        void TearDown() override
        {
            // Without this the next test would still get the vertices of the double.
            managed::AddInternalCall(kVerticesCall, g_EngineVertices);
            UIGraphicTest::TearDown();
            // Checked after the base's teardown, because texts that still have a font are tracked
            // until their objects are gone.
            EXPECT_EQ(0, ui::FontUpdateTracker_TrackedFontCount()) << "every text of the test left the tracker";
        }

        // The text starts without a font, so a test that needs glyphs or font tracking has to
        // assign one.
        ui::Text* MakeText(const char* name, ve::Vector2 size = {200, 50}, ve::GameObject* parent = nullptr)
        {
            ve::GameObject* go = MakeUI(name, parent != nullptr ? parent : canvas, size);
            return Add<ui::Text>(go, ui::TextClass());
        }
        // The graphic's layout, vertices and material marks as "L", "V" and "M", in order.
        void RecordMarks(ui::Graphic* graphic, std::string* into)
        {
            for (char letter : {'L', 'V', 'M'})
            {
                auto* target = static_cast<TextRecorder*>(managed::ObjectNew(g_Recorder));
                // The size before the push is the index of the mark added on the next line.
                target->m_Index = int32_t(g_Marks.size());
                g_Marks.push_back(Mark{into, letter});
                managed::Delegate* action =
                    managed::DelegateNew(ve::Events::VeltoActionClass(), target, managed::ClassGetMethodFromName(g_Recorder, "Record", 0));
                if (letter == 'L')
                    ui::Graphic_RegisterDirtyLayoutCallback(graphic, action);
                else if (letter == 'V')
                    ui::Graphic_RegisterDirtyVerticesCallback(graphic, action);
                else
                    ui::Graphic_RegisterDirtyMaterialCallback(graphic, action);
            }
        }
        // A modifier on the graphic's object counting its mesh rebuilds.
        void CountRebuilds(ui::Graphic* graphic, int* into)
        {
            auto* modifier = Add<CountingModifier>(ve::Component_get_gameObject(graphic), g_CountingModifier);
            // The push comes first, so the size stored on the next line is one more than the
            // entry's index. CountVertexHelper takes the one off again.
            g_Rebuilds.push_back(into);
            modifier->m_Index = int32_t(g_Rebuilds.size());
        }
        static ve::Font* BuiltinFont() { return ve::Resources_GetBuiltinResource<ve::Font>(managed::StringNew(ui::kBuiltinFontName)); }
        // A new bitmap font of the size (no characters).
        static ve::Font* BitmapFont(int32_t size)
        {
            ve::Font* font = ve::Font_New();
            // The size is written to the native font behind the managed object. It becomes the
            // numerator of the pixels per unit for a text with this font.
            static_cast<TextRendering::Font*>(font->m_CachedPtr)->SetFontSize(size);
            return font;
        }
        static void GiveGeneratorVertices(const std::vector<ve::UIVertex>& vertices)
        {
            // Copied, so the caller may change or drop its own vector before the text asks for the
            // vertices.
            g_GivenVertices = vertices;
            managed::AddInternalCall(kVerticesCall, reinterpret_cast<const void*>(&GiveVertices));
        }
        static std::vector<ve::UIVertex> VerticesOf(ui::VertexHelper* vh)
        {
            std::vector<ve::UIVertex> vertices(size_t(ui::VertexHelper_get_vertexCount(vh)));
            for (size_t i = 0; i < vertices.size(); ++i)
                ui::VertexHelper_ReadVertex(vh, vertices[i], int32_t(i));
            return vertices;
        }

        ve::GameObject* canvas = nullptr;
    };
}

// ---- Properties ----

TEST_F(TextTest, TheTextPropertyMarksOnlyRealChangesAndAnEmptyingMarksOnlyTheVertices)
{
    ui::Text* text = MakeText("Text");
    // A non-empty start, so that the first step, a null string, is a real change. The recorders
    // are added after it and do not see this mark.
    ui::Text_set_text(text, managed::StringNew("abc"));
    std::string marks;
    RecordMarks(text, &marks);
    struct Step
    {
        const char* value;  // null: a null string
        const char* stored;
        const char* marks;
    };
    // Each step starts from what the one before it stored. Null is stored as an empty string, so a
    // second null or an "" changes nothing. Going from "" to "x" marks the vertices and then the
    // layout, while emptying marks the vertices alone.
    const Step steps[] = {{nullptr, "", "V"}, {nullptr, "", ""}, {"", "", ""}, {"x", "x", "VL"}, {"x", "x", ""}, {"", "", "V"}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.value != nullptr ? std::string("\"") + step.value + "\"" : std::string("null"));
        marks.clear();
        ui::Text_set_text(text, step.value != nullptr ? managed::StringNew(step.value) : nullptr);
        ASSERT_NE(nullptr, ui::Text_get_text(text));
        EXPECT_EQ(step.stored, Utf8(ui::Text_get_text(text)));
        EXPECT_EQ(step.marks, marks);
    }
}

TEST_F(TextTest, EachSettingMarksTheVerticesThenTheLayoutAndAlignByGeometryOnlyTheVertices)
{
    ui::Text* text = MakeText("Text");
    std::string marks;
    RecordMarks(text, &marks);
    struct Setting
    {
        const char* name;
        void (*change)(ui::Text*);
        const char* marks;
    };
    // Each value differs from the default, for example size 20 against 14 and maximum 60 against
    // 40; with an equal value the first change would mark nothing. The font is the one setting
    // that also marks the material, and it starts with the layout.
    const Setting settings[] = {
        {"fontSize", [](ui::Text* t) { ui::Text_set_fontSize(t, 20); }, "VL"},
        {"fontStyle", [](ui::Text* t) { ui::Text_set_fontStyle(t, ve::FontStyle::Bold); }, "VL"},
        {"resizeTextForBestFit", [](ui::Text* t) { ui::Text_set_resizeTextForBestFit(t, true); }, "VL"},
        {"resizeTextMinSize", [](ui::Text* t) { ui::Text_set_resizeTextMinSize(t, 4); }, "VL"},
        {"resizeTextMaxSize", [](ui::Text* t) { ui::Text_set_resizeTextMaxSize(t, 60); }, "VL"},
        {"alignment", [](ui::Text* t) { ui::Text_set_alignment(t, ve::TextAnchor::LowerRight); }, "VL"},
        {"alignByGeometry", [](ui::Text* t) { ui::Text_set_alignByGeometry(t, true); }, "V"},
        {"supportRichText", [](ui::Text* t) { ui::Text_set_supportRichText(t, false); }, "VL"},
        {"horizontalOverflow", [](ui::Text* t) { ui::Text_set_horizontalOverflow(t, ve::HorizontalWrapMode::Overflow); }, "VL"},
        {"verticalOverflow", [](ui::Text* t) { ui::Text_set_verticalOverflow(t, ve::VerticalWrapMode::Overflow); }, "VL"},
        {"lineSpacing", [](ui::Text* t) { ui::Text_set_lineSpacing(t, 1.5f); }, "VL"},
        {"font", [](ui::Text* t) { ui::Text_set_font(t, BuiltinFont()); }, "LVM"},
    };
    for (const Setting& setting : settings)
    {
        SCOPED_TRACE(setting.name);
        marks.clear();
        setting.change(text);
        EXPECT_EQ(setting.marks, marks);
        marks.clear();
        // Applied a second time with the same value, so a setter that marks without comparing
        // would fail here.
        setting.change(text);
        EXPECT_EQ("", marks) << "the same value again";
    }
    // All changes were made on one text, so this also shows that no setter overwrote the field of
    // another.
    ExpectFontData(*text->m_FontData, {20, ve::FontStyle::Bold, true, 4, 60, ve::TextAnchor::LowerRight, true, false, 1.5f});
}

TEST_F(TextTest, ANewTextStartsWithTheDefaultFontDataAndAPlainRecordIsEmpty)
{
    ui::Text* text = MakeText("Text");
    EXPECT_EQ(nullptr, text->m_FontData->m_Font);
    // Size 14, best fit off between 10 and 40, upper left, rich text on and a line spacing of 1.
    // These defaults belong to the text; the plain record made below has zeros in the same fields.
    ExpectFontData(*text->m_FontData, {14, ve::FontStyle::Normal, false, 10, 40, ve::TextAnchor::UpperLeft, false, true, 1.0f});
    EXPECT_EQ("", Utf8(ui::Text_get_text(text)));
    // With the legacy way off, the mesh is built through the vertex helper, which the mesh tests
    // below rely on.
    EXPECT_FALSE(ui::Graphic_get_useLegacyMeshGeneration(text));

    ui::FontData* plain = ui::FontData_New();
    EXPECT_EQ(0, plain->m_FontSize);
    EXPECT_EQ(0, plain->m_MaxSize);
    EXPECT_FALSE(plain->m_RichText);
    EXPECT_EQ(0.0f, plain->m_LineSpacing);
}

TEST_F(TextTest, PixelsPerUnitFollowTheFontKindAndTheCanvas)
{
    ve::Font* bitmap = BitmapFont(32);
    ASSERT_FALSE(ve::Font_get_dynamic(bitmap));
    ASSERT_TRUE(ve::Font_get_dynamic(BuiltinFont()));
    ui::Text* text = MakeText("Text");
    // An odd-looking factor on purpose: 2.5 cannot be mistaken for one of the bitmap ratios or for
    // the fallback 1.
    NativeCanvas(canvas)->SetScaleFactor(2.5f);
    struct Case
    {
        const char* name;
        ve::Font* font;
        int32_t size;
        bool onCanvas;
        float expected;
    };
    // A bitmap font gives its own size divided by the text's: 32 / 16 = 2 and 32 / 64 = 0.5. A
    // text size of 0 gives 1 instead of a division by zero. A dynamic font, or none, takes the
    // canvas's factor, and without a canvas the result is 1.
    const Case cases[] = {{"bitmap 32 at 16", bitmap, 16, true, 2.0f},  {"bitmap 32 at 0", bitmap, 0, true, 1.0f},
                          {"bitmap 32 at 64", bitmap, 64, true, 0.5f},  {"dynamic", BuiltinFont(), 16, true, 2.5f},
                          {"no font", nullptr, 16, true, 2.5f},         {"no canvas", BuiltinFont(), 16, false, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ui::Text* subject = text;
        if (!c.onCanvas)
        {
            // No parent, so there is no canvas above the text to take a factor from.
            ve::GameObject* loose = MakeUI("Loose", nullptr);
            subject = Add<ui::Text>(loose, ui::TextClass());
        }
        ui::Text_set_font(subject, c.font);
        ui::Text_set_fontSize(subject, c.size);
        EXPECT_FLOAT_EQ(c.expected, ui::Text_get_pixelsPerUnit(subject));
        const ve::TextGenerationSettings settings = ui::Text_GetGenerationSettings(subject, ve::Vector2{30, 40});
        EXPECT_FLOAT_EQ(c.expected, settings.scaleFactor);
        // Sizes reach the generator for dynamic fonts only.
        const bool dynamic = c.font != nullptr && ve::Font_get_dynamic(c.font);
        // A bitmap font cannot be rendered at another size, so the generator gets 0 for all three
        // sizes and the scaling is left to the scale factor. A missing font is treated in the same
        // way.
        EXPECT_EQ(dynamic ? c.size : 0, settings.fontSize);
        EXPECT_EQ(dynamic ? 10 : 0, settings.resizeTextMinSize);
        EXPECT_EQ(dynamic ? 40 : 0, settings.resizeTextMaxSize);
        EXPECT_EQ(30.0f, settings.generationExtents.x);
        EXPECT_EQ(40.0f, settings.generationExtents.y);
        EXPECT_FALSE(settings.updateBounds);
        // Each case starts from a text without a font, and the text leaves the font tracker.
        ui::Text_set_font(subject, nullptr);
    }
}

TEST_F(TextTest, AnchorPivotsRunByRowsFromTheTopAndOthersGiveZero)
{
    // The index is row times 3 plus column, with rows from the top and columns from the left.
    // Anchor 5 is row 1, column 2, which gives x = 1 and y = 0.5.
    const ve::Vector2 expected[] = {{0, 1}, {0.5f, 1}, {1, 1}, {0, 0.5f}, {0.5f, 0.5f}, {1, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}};
    // Runs one past both ends: -1 and 9 are no anchors and have to give zero, the same as the
    // lower left anchor 6.
    for (int32_t anchor = -1; anchor <= 9; ++anchor)
    {
        SCOPED_TRACE(anchor);
        const ve::Vector2 pivot = ui::Text_GetTextAnchorPivot(ve::TextAnchor(anchor));
        const ve::Vector2 want = anchor >= 0 && anchor <= 8 ? expected[anchor] : ve::Vector2{0, 0};
        EXPECT_EQ(want.x, pivot.x);
        EXPECT_EQ(want.y, pivot.y);
    }
}

// ---- The mesh ----

TEST_F(TextTest, OnlyCompleteQuadsBeforeTheGeneratorsLastOneReachTheMesh)
{
    ui::Text* text = MakeText("Text");
    ui::Text_set_font(text, BitmapFont(16));
    ui::Text_set_fontSize(text, 16);  // 1 pixel per unit
    ui::Text_set_text(text, managed::StringNew("ab"));
    ui::VertexHelper* vh = ui::VertexHelper_New();
    struct Case
    {
        int count;
        int vertices;
    };
    // Of the complete quads the last is dropped, and an incomplete one does not count. 11 vertices
    // hold two quads, so one remains with 4 vertices; 12 hold three and leave 8; 4 or 7 hold one
    // and leave none.
    const Case cases[] = {{0, 0}, {1, 0}, {4, 0}, {7, 0}, {8, 4}, {11, 4}, {12, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        std::vector<ve::UIVertex> given(size_t(c.count), ve::UIVertex_get_defaultVertex());
        // The x of each vertex is its index, so the check below also finds vertices that were
        // skipped or put in another order.
        for (size_t i = 0; i < given.size(); ++i)
            given[i].position = ve::Vector3{float(i), float(2 * i), 0};
        GiveGeneratorVertices(given);
        // The text and its settings stay the same from case to case, so without this the generator
        // would keep its earlier result and not ask for the new vertices.
        ve::TextGenerator_Invalidate(ui::Text_get_cachedTextGenerator(text));
        // A leftover vertex. If the text did not empty the helper first, it would come out as one
        // vertex too many.
        ui::VertexHelper_AddVertex(vh, ve::Vector3{9, 9, 9}, ve::Color32{1, 2, 3, 4}, ve::Vector2{0, 0});  // cleared first
        ui::Text_OnPopulateMesh(text, vh);
        const std::vector<ve::UIVertex> made = VerticesOf(vh);
        ASSERT_EQ(size_t(c.vertices), made.size());
        // Each quad is drawn as two triangles, so 4 vertices take 6 indices.
        EXPECT_EQ(c.vertices / 4 * 6, ui::VertexHelper_get_indexCount(vh));
        for (size_t i = 0; i < made.size(); ++i)
            EXPECT_EQ(float(i), made[i].position.x);
        // The flag is raised while the text generates, so it ignores a texture rebuild it causes
        // itself. Were it still set afterwards, later rebuilds would be missed.
        EXPECT_FALSE(text->m_DisableFontTextureRebuiltCallback);
    }
    ui::VertexHelper_Dispose(vh);
}

TEST_F(TextTest, AFirstVertexOffThePixelGridShiftsEveryVertexByTheSameOffset)
{
    ui::Text* text = MakeText("Text");
    ui::Text_set_font(text, BitmapFont(16));
    // 16 / 8 gives 2 pixels per unit, so generated positions are divided by 2: an x of 20.6
    // becomes 10.3 and a z of 4 becomes 2.
    ui::Text_set_fontSize(text, 8);  // 2 pixels per unit: positions halve
    ui::Text_set_text(text, managed::StringNew("ab"));
    std::vector<ve::UIVertex> given(12, ve::UIVertex_get_defaultVertex());
    // The fractions keep the first vertex off whole pixels. Later vertices lie at other distances
    // from the grid, so snapping each one by itself would give other results than one common
    // shift.
    for (size_t i = 0; i < given.size(); ++i)
        given[i].position = ve::Vector3{20.6f + float(i), -40.7f + 3.0f * float(i), 4.0f};
    GiveGeneratorVertices(given);
    ui::VertexHelper* vh = ui::VertexHelper_New();
    for (bool pixelPerfect : {false, true})
    {
        SCOPED_TRACE(pixelPerfect ? "pixel perfect" : "not pixel perfect");
        NativeCanvas(canvas)->SetPixelPerfect(pixelPerfect);
        ve::TextGenerator_Invalidate(ui::Text_get_cachedTextGenerator(text));
        ui::Text_OnPopulateMesh(text, vh);
        const std::vector<ve::UIVertex> made = VerticesOf(vh);
        ASSERT_EQ(8u, made.size());
        const ve::Vector2 first{given[0].position.x / 2, given[0].position.y / 2};
        // The graphic's own rounding supplies the expected offset, so the test needs no assumption
        // about where the canvas lies on the pixel grid.
        const ve::Vector2 snapped = ui::Graphic_PixelAdjustPoint(text, first);
        const float dx = snapped.x - first.x, dy = snapped.y - first.y;
        // Guards the test itself: if the first vertex happened to lie on the grid, the shift would
        // be zero and the checks below would prove nothing.
        if (pixelPerfect)
            EXPECT_TRUE(std::fabs(dx) > 0.01f && std::fabs(dy) > 0.01f) << "the case must move the first vertex: " << dx << ", " << dy;
        else
            EXPECT_TRUE(dx == 0.0f && dy == 0.0f);
        for (size_t i = 0; i < made.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_NEAR(given[i].position.x / 2 + dx, made[i].position.x, 1e-4f);
            EXPECT_NEAR(given[i].position.y / 2 + dy, made[i].position.y, 1e-4f);
            EXPECT_FLOAT_EQ(2.0f, made[i].position.z) << "z is scaled, never shifted";
        }
    }
    ui::VertexHelper_Dispose(vh);
}

TEST_F(TextTest, WithoutAFontTheVertexHelperAndTheOldMeshStay)
{
    ui::Text* text = MakeText("Text");
    ui::Text_set_text(text, managed::StringNew("abc"));
    ui::VertexHelper* vh = ui::VertexHelper_New();
    // Unlike a text with a font, which empties the helper first, this one has to leave the vertex
    // where it is.
    ui::VertexHelper_AddVertex(vh, ve::Vector3{1, 2, 3}, ve::Color32{1, 2, 3, 4}, ve::Vector2{0, 0});
    ui::Text_OnPopulateMesh(text, vh);
    const std::vector<ve::UIVertex> kept = VerticesOf(vh);
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ(2.0f, kept[0].position.y);
    ui::VertexHelper_Dispose(vh);

    int rebuilds = 0;
    CountRebuilds(text, &rebuilds);
    // Called directly and not through a frame, so the count shows what this one call does.
    ui::Graphic_UpdateGeometry(text);
    EXPECT_EQ(0, rebuilds) << "no geometry update without a font";
    // The same call now reaches the modifier, which shows that the zero above came from the
    // missing font and not from a modifier that was never connected.
    ui::Text_set_font(text, BitmapFont(16));
    ui::Graphic_UpdateGeometry(text);
    EXPECT_EQ(1, rebuilds);
    ui::Text_set_font(text, nullptr);
}

// The built-in font's glyphs in the drawn frame: inside the text's rect some pixels change, outside
// it none do.
TEST_F(TextTest, OnMesaTheGlyphsOfATextFillPixelsInsideItsRect)
{
    // Draws one frame by hand. Canvas rects come first, as Frame rebuilds the texts against them;
    // then the canvases take up the new meshes and emit geometry; the overlay is drawn after the
    // cameras so that it lies on top.
    auto drawFrame = [] {
        UI::CanvasManager& manager = *UI::GetCanvasManager();
        manager.UpdateCanvasRectTransforms();
        Frame();
        manager.UpdateCanvases();
        manager.EmitGeometryForCameras(1);
        GetRenderManager()->RenderDisplayCameras(0);
        manager.RenderOverlays(0);
        return ReadBackBufferPicture();
    };
    // Taken before the text exists, so whatever the scene itself draws is the same in both
    // pictures and drops out of the comparison.
    const BackBufferPicture before = drawFrame();
    ui::Text* text = MakeText("Glyphs", ve::Vector2{240, 80});
    ui::Text_AssignDefaultFont(text);
    ASSERT_NE(nullptr, ui::Text_get_font(text));
    ui::Text_set_fontSize(text, 48);
    ui::Text_set_alignment(text, ve::TextAnchor::MiddleCenter);
    ui::Graphic_set_color(text, ve::Color{1, 1, 0, 1});
    ui::Text_set_text(text, managed::StringNew("HHHH"));
    const BackBufferPicture after = drawFrame();
    ASSERT_EQ(before.width, after.width);
    ASSERT_EQ(before.height, after.height);
    // The text's rect has to fit on the screen, otherwise part of it would be missing and the rect
    // computed below would be wrong.
    ASSERT_GT(after.width, 240);
    ASSERT_GT(after.height, 80);
    // The overlay canvas spans the screen with its pivot at the centre: the rect's pixels.
    const int left = (after.width - 240) / 2, bottom = (after.height - 80) / 2;
    int inside = 0, outside = 0, yellow = 0;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x)
        {
            const uint8_t* was = before.Texel(x, y);
            const uint8_t* now = after.Texel(x, y);
            const bool changed = was[0] != now[0] || was[1] != now[1] || was[2] != now[2];
            // One pixel of margin on each side, since a glyph's edge or the halving of an odd
            // remainder can touch the neighbouring pixel.
            const bool within = x >= left - 1 && x <= left + 240 && y >= bottom - 1 && y <= bottom + 80;
            if (!changed)
                continue;
            if (within)
            {
                ++inside;
                // The text is yellow, so red and green have to be high and blue low. The limits
                // leave out the blended pixels at the glyph edges.
                yellow += now[0] > 200 && now[1] > 200 && now[2] < 60 ? 1 : 0;
            }
            else
                ++outside;
        }
    EXPECT_GT(inside, 400) << "glyph pixels inside the rect";
    EXPECT_GT(yellow, 100) << "pixels in the text's colour";
    EXPECT_EQ(0, outside) << "pixels changed outside the rect";
    // The rect has 19200 pixels. If half of them or more changed, solid quads were drawn and not
    // letters.
    EXPECT_LT(inside, 240 * 80 / 2) << "glyphs, not a filled rect";
}

// ---- Font texture rebuilds ----

TEST_F(TextTest, ARebuildInsideTheRegistrysPassesRegeneratesAtOnceAndOutsideMarksEverything)
{
    ui::Text* text = MakeText("Text");
    ui::Text_set_font(text, BitmapFont(16));
    ui::Text_set_text(text, managed::StringNew("abc"));
    // Works off what assigning the font and the text queued, so the counts below start with a
    // clean registry.
    Frame();
    std::string marks;
    RecordMarks(text, &marks);
    int rebuilds = 0;
    CountRebuilds(text, &rebuilds);
    g_ChangedText = text;
    for (bool layoutPass : {true, false})
    {
        SCOPED_TRACE(layoutPass ? "layout pass" : "graphic pass");
        rebuilds = 0;
        marks.clear();
        auto* element = NewStageElement(&ChangeFontTexture);
        if (layoutPass)
            ui::CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild(element);
        else
            ui::CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(element);
        Frame();
        // Inside a pass the text rebuilds its geometry directly. Marking would ask the registry to
        // queue it while it is working through its queues, so no mark may appear.
        EXPECT_EQ(1, rebuilds);
        EXPECT_EQ("", marks);
    }

    rebuilds = 0;
    marks.clear();
    ui::Text_FontTextureChanged(text);
    // Outside a pass nothing is rebuilt yet. The three marks queue the text, and the next frame
    // does the single rebuild.
    EXPECT_EQ(0, rebuilds);
    EXPECT_EQ("LVM", marks);
    EXPECT_TRUE(QueuedForGraphics(text));
    Frame();
    EXPECT_EQ(1, rebuilds);

    // A disabled text only forgets its generation.
    ve::Behaviour_set_enabled(text, false);
    marks.clear();
    ui::Text_FontTextureChanged(text);
    EXPECT_EQ("", marks);
    // The generator still has to forget its result, since the old glyph coordinates do not fit the
    // new texture once the text is enabled again.
    EXPECT_FALSE(ui::Text_get_cachedTextGenerator(text)->m_HasGenerated);
}

TEST_F(TextTest, ARebuildTheTextsOwnGenerationCausesMarksNothing)
{
    // A big size of many glyphs overflows the built-in font's texture: its generation rebuilds it.
    // The rebuilt texture keeps those glyphs, so a restarted test process rebuilds it, and
    // every repetition starts from the texture as the player's start left it.
    RunInRestartedProcess([&] {
        // Large enough to hold all 26 letters at size 200, so none of them is left out for want of
        // room.
        ui::Text* big = MakeText("Big", ve::Vector2{4000, 4000});
        ui::Text* other = MakeText("Other");
        ui::Text_set_font(big, BuiltinFont());
        ui::Text_set_font(other, BuiltinFont());
        ui::Text_set_text(other, managed::StringNew("o"));
        // Both texts are generated at their first size here, so later rebuilds come from the
        // changes made below.
        Frame();
        std::string marks;
        RecordMarks(big, &marks);
        int bigRebuilds = 0, otherRebuilds = 0;
        CountRebuilds(big, &bigRebuilds);
        CountRebuilds(other, &otherRebuilds);
        ui::Text_set_fontSize(big, 200);
        ui::Text_set_text(big, managed::StringNew("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
        // Changing size and text has marked the text itself. Those marks are dropped here, so
        // anything recorded from now on would come from the frame.
        marks.clear();
        Frame();
        // Nothing about this text was changed, so a rebuild of it can come only from the new
        // texture.
        EXPECT_GE(otherRebuilds, 1) << "the font's texture was rebuilt and the other text regenerated at once";
        // Just its own rebuild: had it reacted to the texture change it caused, it would have been
        // rebuilt again or queued for the next frame.
        EXPECT_EQ(1, bigRebuilds);
        EXPECT_EQ("", marks);
        EXPECT_FALSE(QueuedForGraphics(big));
        ui::Text_set_fontSize(big, 14);
        Frame();
    });
}

// ---- Preferred sizes ----

TEST_F(TextTest, ThePreferredWidthIsTheUnwrappedTextsAndTheHeightWrapsAtTheRectsWidth)
{
    // The same words in two rects, one that forces wrapping and one wide enough for a single line,
    // so each serves as the measure for the other.
    ui::Text* narrow = MakeText("Narrow", ve::Vector2{60, 20});
    ui::Text* wide = MakeText("Wide", ve::Vector2{2000, 20});
    for (ui::Text* text : {narrow, wide})
    {
        ui::Text_AssignDefaultFont(text);
        ui::Text_set_fontSize(text, 20);
        ui::Text_set_text(text, managed::StringNew("one two three four five"));
    }
    const float width = ui::Text_get_preferredWidth(narrow);
    EXPECT_GT(width, 150.0f);
    EXPECT_FLOAT_EQ(width, ui::Text_get_preferredWidth(wide)) << "the rect does not wrap the preferred width";
    const float line = ui::Text_get_preferredHeight(wide);
    const float wrapped = ui::Text_get_preferredHeight(narrow);
    EXPECT_GT(line, 15.0f);
    // The words are more than 150 wide, so a width of 60 needs at least three lines.
    EXPECT_GT(wrapped, 2.5f * line) << "five words at width 60 take several lines";
    // The layout utility reads the text as a layout element.
    EXPECT_FLOAT_EQ(width, ui::LayoutUtility_GetPreferredWidth(RectOf(ve::Component_get_gameObject(narrow))));
    EXPECT_FLOAT_EQ(wrapped, ui::LayoutUtility_GetPreferredHeight(RectOf(ve::Component_get_gameObject(narrow))));
    // A text asks for no minimum and no flexible size; the preferred size is what it brings to a
    // layout.
    EXPECT_EQ(0.0f, ui::LayoutUtility_GetMinWidth(RectOf(ve::Component_get_gameObject(narrow))));
    EXPECT_EQ(0.0f, ui::LayoutUtility_GetFlexibleWidth(RectOf(ve::Component_get_gameObject(narrow))));
    // Without wrapping the narrow rect's height is one line's; a scale factor keeps canvas units.
    ui::Text_set_horizontalOverflow(narrow, ve::HorizontalWrapMode::Overflow);
    EXPECT_FLOAT_EQ(line, ui::Text_get_preferredHeight(narrow));
    NativeCanvas(canvas)->SetScaleFactor(2.0f);
    // Glyphs are generated at twice the size and the result is divided by 2 again. Their widths
    // are rounded differently at the other size, hence the tolerance of a tenth.
    EXPECT_NEAR(width, ui::Text_get_preferredWidth(wide), 0.1f * width);
    // Size queries keep the drawing generator's result.
    Frame();
    ve::TextGenerator* drawing = ui::Text_get_cachedTextGenerator(wide);
    ASSERT_TRUE(drawing->m_HasGenerated);
    // The pointer is compared below and not the characters, so even a new generation with an equal
    // text would be noticed if it stored another string.
    managed::String* drawn = drawing->m_LastString;
    (void)ui::Text_get_preferredWidth(wide);
    (void)ui::Text_get_preferredHeight(wide);
    EXPECT_TRUE(drawing->m_HasGenerated);
    EXPECT_EQ(drawn, drawing->m_LastString);
    // Measuring needs bounds and drawing does not. The flag still being off shows that the queries
    // did not run through the drawing generator.
    EXPECT_FALSE(drawing->m_LastSettings.updateBounds);
}

// A listed text is cut when, wrapped at its rect's width, its words need more height than a rect
// that truncates has, or when one of its words is wider than a rect that wraps (the word is broken
// inside it); a rect tall enough, one wide enough for one line, an overflowing height or width and a
// font that shrinks to fit show every word.
TEST_F(TextTest, AVisibleTextIsListedCutOnlyWhenItsWrappedWordsTruncateAtItsRectsHeightOrAWordOutgrowsItsWidth)
{
    struct Case
    {
        // The number at the front makes the words unique, so the text can be found again in the
        // collected list, which also holds whatever else is visible.
        const char* words;
        ve::Vector2 size;
        bool overflow, bestFit, cut;
        bool wideOverflow = false;
    };
    // At size 20 a line is more than 15 high. c1 needs several lines and has 30, so it is cut; c2
    // has the height, c3 the width, c4 may overflow downwards and c5 may shrink. c6 and c7 stay
    // cut at any height because one word is wider than 60, until c8 lets it run on.
    const Case cases[] = {
        {"c1 one two three four five", {60, 30}, false, false, true},
        {"c2 one two three four five", {60, 400}, false, false, false},
        {"c3 one two three four five", {2000, 30}, false, false, false},
        {"c4 one two three four five", {60, 30}, true, false, false},
        {"c5 one two three four five", {60, 30}, false, true, false},
        // One word wider than the rect, however tall the rect: its letters beyond the width are cut.
        {"c6 Unclaimable", {60, 400}, false, false, true},
        {"c7 Unclaimable", {60, 400}, true, false, true},
        {"c8 Unclaimable", {60, 400}, false, false, false, true},
        {"c9 Unclaimable", {300, 30}, false, false, false},
    };
    for (const Case& c : cases)
    {
        ui::Text* text = MakeText(c.words, c.size);
        ui::Text_AssignDefaultFont(text);
        ui::Text_set_fontSize(text, 20);
        ui::Text_set_text(text, managed::StringNew(c.words));
        if (c.overflow)
            ui::Text_set_verticalOverflow(text, ve::VerticalWrapMode::Overflow);
        if (c.wideOverflow)
            ui::Text_set_horizontalOverflow(text, ve::HorizontalWrapMode::Overflow);
        ui::Text_set_resizeTextForBestFit(text, c.bestFit);
    }
    Frame();
    const std::vector<VisibleUIText> listed = CollectVisibleUITexts(true);
    for (const Case& c : cases)
    {
        const auto found = std::find_if(listed.begin(), listed.end(), [&](const VisibleUIText& text) { return text.words == c.words; });
        // Finding the entry comes first, since its cut flag is read on the next line.
        ASSERT_NE(listed.end(), found) << c.words << " is not listed";
        EXPECT_EQ(c.cut, found->cut) << c.words;
    }
}

// A text wholly outside the screen is not listed, whichever side it lies beyond; one that reaches
// into the screen by a part of it is.
TEST_F(TextTest, ATextWhollyOutsideTheScreenIsNotListedAndOneReachingIntoItIs)
{
    const float width = float(ve::Screen_get_width());
    const float height = float(ve::Screen_get_height());
    ASSERT_GT(width, 0.0f);
    struct Case
    {
        const char* words;
        ve::Vector2 offset;  // of the rect's centre from the screen's centre, in screens
        bool listed;
    };
    // An offset of 1.1 puts the centre 0.6 of a screen beyond the edge, far more than half of a
    // 100 x 40 rect. An offset of 0.5 puts the centre on the right edge, so the left half still
    // shows.
    const Case cases[] = {
        {"o1 right", {1.1f, 0}, false}, {"o2 left", {-1.1f, 0}, false},     {"o3 above", {0, 1.1f}, false},
        {"o4 below", {0, -1.1f}, false}, {"o5 half in", {0.5f, 0}, true}, {"o6 centre", {0, 0}, true},
    };
    for (const Case& c : cases)
    {
        ui::Text* text = MakeText(c.words, {100, 40});
        ui::Text_AssignDefaultFont(text);
        ui::Text_set_text(text, managed::StringNew(c.words));
        // World positions of an overlay canvas are screen pixels from the lower left corner, so
        // 0.5 + offset times the screen's size places the centre directly.
        ve::Transform_set_position(ve::Component_get_transform(text),
                                   ve::Vector3{width * (0.5f + c.offset.x), height * (0.5f + c.offset.y), 0.0f});
    }
    Frame();
    const std::vector<VisibleUIText> listed = CollectVisibleUITexts();
    for (const Case& c : cases)
    {
        const bool found = std::any_of(listed.begin(), listed.end(), [&](const VisibleUIText& text) { return text.words == c.words; });
        EXPECT_EQ(c.listed, found) << c.words;
    }
}

// ---- The font update tracker ----

TEST_F(TextTest, TextsOfOneFontShareOneSetAndTheTrackerIsSubscribedWhileAnyIsTracked)
{
    ASSERT_EQ(0, ui::FontUpdateTracker_TrackedFontCount());
    // Counted relative to this, as other code may have handlers on the same event.
    const int32_t handlersBefore = managed::DelegateInvocationCount(ve::Font_get_textureRebuiltHandlers());
    ve::Font* font = BitmapFont(16);
    ui::Text* first = MakeText("First");
    ui::Text* second = MakeText("Second");
    ui::Text_set_font(first, font);
    EXPECT_EQ(1, ui::FontUpdateTracker_TrackedCount(font));
    // The first tracked text subscribes the tracker to the rebuilt event. The second one finds it
    // subscribed, or each rebuild would reach the texts twice.
    EXPECT_EQ(handlersBefore + 1, managed::DelegateInvocationCount(ve::Font_get_textureRebuiltHandlers()));
    ui::Text_set_font(second, font);
    EXPECT_EQ(2, ui::FontUpdateTracker_TrackedCount(font));
    EXPECT_EQ(1, ui::FontUpdateTracker_TrackedFontCount());
    EXPECT_EQ(handlersBefore + 1, managed::DelegateInvocationCount(ve::Font_get_textureRebuiltHandlers())) << "subscribed once";

    ve::Behaviour_set_enabled(first, false);
    // The other text still needs the event, so the subscription has to stay until the last one
    // leaves.
    EXPECT_EQ(1, ui::FontUpdateTracker_TrackedCount(font));
    EXPECT_EQ(handlersBefore + 1, managed::DelegateInvocationCount(ve::Font_get_textureRebuiltHandlers()));
    ve::Behaviour_set_enabled(second, false);
    EXPECT_EQ(0, ui::FontUpdateTracker_TrackedCount(font));
    EXPECT_EQ(0, ui::FontUpdateTracker_TrackedFontCount());
    EXPECT_EQ(handlersBefore, managed::DelegateInvocationCount(ve::Font_get_textureRebuiltHandlers())) << "unsubscribed";

    // Enabling again tracks again; a second track keeps one entry, one untrack removes it.
    ve::Behaviour_set_enabled(first, true);
    // Enabling has already tracked the text, so this is a second call for the same one. The set
    // keeps a single entry, and a single untrack is enough to empty it.
    ui::FontUpdateTracker_TrackText(first);
    EXPECT_EQ(1, ui::FontUpdateTracker_TrackedCount(font));
    ui::FontUpdateTracker_UntrackText(first);
    EXPECT_EQ(0, ui::FontUpdateTracker_TrackedCount(font));
    EXPECT_EQ(handlersBefore, managed::DelegateInvocationCount(ve::Font_get_textureRebuiltHandlers()));

    // Null texts, texts without a font and texts never tracked are ignored.
    ui::FontUpdateTracker_TrackText(nullptr);
    ui::FontUpdateTracker_UntrackText(nullptr);
    ui::Text* fontless = MakeText("Fontless");
    ui::FontUpdateTracker_TrackText(fontless);
    // This text was untracked a few lines above, so removing it again must change neither the
    // count nor the subscription.
    ui::FontUpdateTracker_UntrackText(first);
    EXPECT_EQ(0, ui::FontUpdateTracker_TrackedFontCount());
}

TEST_F(TextTest, ARebuildReachesTheTextsOfTheRebuiltFontOnlyAndAFontChangeMovesTheText)
{
    ve::Font* font = BitmapFont(16);
    ve::Font* other = BitmapFont(16);
    ui::Text* text = MakeText("Text");
    ui::Text_set_font(text, font);
    // Clears what assigning the font left queued. The recorders are added afterwards, so the marks
    // below come from the rebuilt events.
    Frame();
    std::string marks;
    RecordMarks(text, &marks);
    ve::Font_InvokeTextureRebuilt_Internal(other);
    EXPECT_EQ("", marks) << "a font no tracked text uses";
    ve::Font_InvokeTextureRebuilt_Internal(font);
    // The event is raised outside the registry's passes, so the text marks layout, vertices and
    // material and does not rebuild at once.
    EXPECT_EQ("LVM", marks) << "through the font's rebuilt event";

    // Changing the font takes the text out of the old font's set and puts it into the new one's.
    // If it stayed in the old set, it would go on reacting to a texture it no longer uses.
    ui::Text_set_font(text, other);
    EXPECT_EQ(0, ui::FontUpdateTracker_TrackedCount(font));
    EXPECT_EQ(1, ui::FontUpdateTracker_TrackedCount(other));
    // The font change itself has left marks, and they would hide whether the next event reaches
    // the text.
    marks.clear();
    ve::Font_InvokeTextureRebuilt_Internal(font);
    EXPECT_EQ("", marks);
    ve::Font_InvokeTextureRebuilt_Internal(other);
    EXPECT_EQ("LVM", marks);
    // Destroying disables the component first, and that takes it out of the tracker, so no entry
    // is left pointing at a dead text.
    ve::Object_DestroyImmediate(ve::Component_get_gameObject(text));
    EXPECT_EQ(0, ui::FontUpdateTracker_TrackedFontCount()) << "a destroyed text leaves";
}
