// The cached text-mesh generators: sharing, expiry, anchor 9, alignment fix-up, cursor lookups, the
// size-override warning and the meshes they fill.
#include <gtest/gtest.h>

#include <string>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/FontEngine.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Modules/TextRendering/Tests/TextGeneratorTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
    using TextRendering::Font;

    const ColorRGBA32 kWhite(255, 255, 255, 255);

    // One request to the generator cache. Size and style 0 ask for no override, so the defaults
    // raise no warning on the static test font.
    struct Lookup
    {
        std::string text = "Hi";
        int anchor = 0;
        int alignment = 0;
        bool richText = false;
        ColorRGBA32 color = kWhite;
        int fontSize = 0;
        int style = 0;
    };

    TextMeshGenerator* Get(Font* font, const Lookup& l)
    {
        // A null font is passed on as a null state, which the last test needs. The closing 5 is
        // the keep-alive in frames that the expiry test counts against.
        return GetTextMeshGenerator(UTF16String(l.text.c_str()), font != nullptr ? &font->GetState() : nullptr, l.anchor, l.alignment, l.richText,
                                    true, l.color, l.fontSize, 0.0f, 4.0f, 1.0f, 1.0f, l.style, 5);
    }

    class TextMeshGeneratorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Generators age by frames, so a time manager has to sit in its slot before a test
            // asks for one.
            time = CreateObjectOfType<TimeManager>();
            time->Reset();
            time->AwakeAfterLoad(AwakeFromLoadMode(0));
            SetManagerInSlot(kTimeManagerSlot, time);
            font = MakeTestGridFont();
        }
        void TearDown() override
        {
            // The cache is shared by the whole process; clearing it lets the next test count from
            // 0. The slot is emptied before the manager is deleted, so it never holds a dead
            // pointer.
            ClearTextMeshGeneratorCache();
            SetManagerInSlot(kTimeManagerSlot, nullptr);
            DeleteEngineObject(time);
        }
        void NextFrames(int n)
        {
            for (int i = 0; i < n; ++i)
                time->Update();
        }

        TimeManager* time = nullptr;
        Font* font = nullptr;
    };
}

TEST_F(TextMeshGeneratorTest, EqualSettingsShareAGeneratorAndAnUnusedOneGoesAfterItsKeepAlive)
{
    Lookup white;
    TextMeshGenerator* first = Get(font, white);
    EXPECT_EQ(first, Get(font, white));
    Lookup red = white;
    red.color = ColorRGBA32(255, 0, 0, 255);
    TextMeshGenerator* second = Get(font, red);
    EXPECT_NE(first, second);
    EXPECT_EQ(2u, GetTextMeshGeneratorCount());

    // Only the red one is asked for from now on; the white one is 5 frames unused, then 6.
    NextFrames(5);
    // Asking again marks the red generator as used in the current frame. The white one was last
    // asked for before the 5 frames, and an age of 5 still counts as alive; one more frame makes
    // it 6 and the next collection removes it.
    EXPECT_EQ(second, Get(font, red));
    CollectUnusedTextMeshGenerators();
    EXPECT_EQ(2u, GetTextMeshGeneratorCount());
    NextFrames(1);
    EXPECT_EQ(second, Get(font, red));
    CollectUnusedTextMeshGenerators();
    ASSERT_EQ(1u, GetTextMeshGeneratorCount());
    // The count alone would not tell which of the two survived; the colour does.
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), Get(font, red)->GetColor());

    ClearTextMeshGeneratorCache();
    EXPECT_EQ(0u, GetTextMeshGeneratorCount());
}

TEST_F(TextMeshGeneratorTest, AnchorNineMatchesAnyAnchorAndAlignmentThreeTakesTheAnchorsColumn)
{
    Lookup middleRight;
    // Anchors run three to a row, so 5 is column 5 % 3 = 2, and alignment 3 is replaced by that 2.
    middleRight.anchor = 5;
    middleRight.alignment = 3;
    TextMeshGenerator* made = Get(font, middleRight);
    EXPECT_EQ(5, made->GetAnchor());
    EXPECT_EQ(2, made->GetAlignment());

    Lookup any = middleRight;
    any.anchor = 9;
    // The stored generator has alignment 2, yet a request with 0 finds it: with anchor 9 the
    // differing alignment does not prevent the match.
    any.alignment = 0;
    EXPECT_EQ(made, Get(font, any));

    // A generator made for anchor 9 is stored with anchor 0.
    any.text = "other";
    EXPECT_EQ(0, Get(font, any)->GetAnchor());
}

TEST_F(TextMeshGeneratorTest, CursorPositionsAndIndicesAtPoints)
{
    Lookup two;
    two.text = "ab\ncd";
    TextMeshGenerator* generator = Get(font, two);
    const Rectf rect(100.0f, 50.0f, 200.0f, 100.0f);
    // Five characters, the line break among them, plus the position after the last one.
    ASSERT_EQ(6u, generator->GetCursorPositions().size());
    // Lines are 12 apart; anchor 0 puts the origin at the rectangle's corner.
    EXPECT_EQ(Vector2f(100.0f, 50.0f), generator->GetCursorPosition(rect, -3));
    // Index 1 lies behind a: 100 + 6. Index 99 is held to the last position, behind d: 100 + 2 * 6
    // across and 50 + 12 down. Negative indices are held to 0 in the same way.
    EXPECT_EQ(Vector2f(106.0f, 50.0f), generator->GetCursorPosition(rect, 1));
    EXPECT_EQ(Vector2f(112.0f, 62.0f), generator->GetCursorPosition(rect, 99));

    struct Case
    {
        Vector2f point;
        int index;
    };
    // Relative to the rectangle, the third point is at x 7, which is 1 from the position at 6 and
    // 5 from the one at 12. The last point answers 2, the end of the first line, and not 3, which
    // already starts the second.
    const Case cases[] = {
        {Vector2f(105.0f, 30.0f), 0},   // above every line
        {Vector2f(95.0f, 64.0f), 3},    // left of the second line
        {Vector2f(107.0f, 52.0f), 1},   // nearer b than a
        {Vector2f(300.0f, 52.0f), 2},   // right of the first line's end
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(c.index, generator->GetCursorIndexAtPosition(rect, c.point));
    }
}

TEST_F(TextMeshGeneratorTest, StaticFontsIgnoreSizeAndStyleOverridesWithAWarning)
{
    // The warning is posted during the lookup, so the capture has to exist before it.
    TextLogCapture log;
    Lookup big;
    big.fontSize = 20;
    big.style = 1;
    TextMeshGenerator* generator = Get(font, big);
    EXPECT_EQ(1, log.Count("Font size and style overrides are only supported for dynamic fonts."));
    EXPECT_EQ(0, generator->GetFontSize());
    EXPECT_EQ(0, generator->GetStyle());
    // The override is dropped before the lookup: the plain generator is the same one, and found silently.
    EXPECT_EQ(generator, Get(font, Lookup()));
    EXPECT_EQ(1, log.Count("Font size and style overrides are only supported for dynamic fonts."));
}

TEST_F(TextMeshGeneratorTest, FilledMeshHasOneSubMeshPerMaterialAndTheRectAsBounds)
{
    Lookup materials;
    materials.text = "b<material=2>a</material>";
    materials.richText = true;
    TextMeshGenerator* generator = Get(font, materials);
    Mesh* mesh = generator->GetMesh();
    ASSERT_NE(nullptr, mesh);
    // The text has 25 characters, so there are 26 * 4 = 104 vertices: tag characters and the end
    // keep their quads as vertices.
    EXPECT_EQ(((int)materials.text.size() + 1) * 4, (int)mesh->GetVertexCount());
    // The highest material used is 2, so sub-meshes 0 to 2 exist and the unused 1 is empty. Six
    // indices are the two triangles of one visible letter; tag characters add none.
    ASSERT_EQ(3u, mesh->GetSubMeshCount());
    EXPECT_EQ(6u, mesh->GetSubMesh(0).indexCount);
    EXPECT_EQ(0u, mesh->GetSubMesh(1).indexCount);
    EXPECT_EQ(6u, mesh->GetSubMesh(2).indexCount);
    const Rectf& r = generator->GetRect();
    // Two letters of advance 6 make 12, and ascent 8 plus descent 2 make 10. Centre and extent of
    // the bounds are both half of that.
    EXPECT_EQ(Rectf(0.0f, 0.0f, 12.0f, 10.0f), r);
    EXPECT_EQ(Vector3f(6.0f, 5.0f, 0.0f), mesh->GetLocalAABB().m_Center);
    EXPECT_EQ(Vector3f(6.0f, 5.0f, 0.0f), mesh->GetLocalAABB().m_Extent);
}

TEST_F(TextMeshGeneratorTest, LongTextsAreCappedAt65532Vertices)
{
    TextLogCapture log;
    Lookup longText;
    longText.text = std::string(20000, 'a');
    TextMeshGenerator* generator = Get(font, longText);
    ASSERT_NE(nullptr, generator->GetMesh());
    // 16383 quads of 4 vertices; one more quad would reach 65536.
    EXPECT_EQ(65532u, generator->GetMesh()->GetVertexCount());
    EXPECT_EQ(1, log.Count("String too long for TextMeshGenerator. Cutting off characters."));
    // Positions past the cut answer the last laid-out one.
    EXPECT_EQ(generator->GetCursorPositions()[16382], generator->GetCursorPosition(Rectf(), 19999));
}

TEST_F(TextMeshGeneratorTest, WithoutAnyFontTheAnswerDrawsNothing)
{
    // No font given and no built-in default font in this process.
    ASSERT_EQ(nullptr, TextRendering::GetDefaultFont());
    TextMeshGenerator* generator = Get(nullptr, Lookup());
    ASSERT_NE(nullptr, generator);
    EXPECT_EQ(nullptr, generator->GetMesh());
    // A single position at the origin keeps cursor lookups valid: index 5 is held to it, and any
    // point can only answer 0.
    ASSERT_EQ(1u, generator->GetCursorPositions().size());
    EXPECT_EQ(Vector2f(0.0f, 0.0f), generator->GetCursorPosition(Rectf(), 5));
    EXPECT_EQ(0, generator->GetCursorIndexAtPosition(Rectf(), Vector2f(10.0f, 10.0f)));
    // The answer given without a font is not entered in the cache.
    EXPECT_EQ(0u, GetTextMeshGeneratorCount());
}
