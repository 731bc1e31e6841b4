// The managed LineRenderer over the engine's line renderer calls: widths, position count and
// positions, with the messages of refused values and the self check.
#include <vector>

#include "ManagedApi/CoreModule/RendererClassesApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Graphics/LineRenderer/LineRenderer.h"
#include "Runtime/Graphics/LineRenderer/LineRenderersLayer.h"
#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"

namespace ve = VeltoEngine;

class LineRendererCallEnvironment : public ExportTestEnvironment
{
protected:
    // The base step runs first and the two class implementations are added after it, so the
    // renderer and line renderer parts are in place before the step this hook precedes.
    void BeforeEngineClasses() override
    {
        ExportTestEnvironment::BeforeEngineClasses();
        ProvideRendererClassImplementation();
        ProvideLineRendererClassImplementations();
    }
};
VELTO_TEST_ENVIRONMENT(LineRendererCallEnvironment);

namespace line_renderer_calls
{
    class LineRendererCallTest : public ExportCallTest
    {
    protected:
        void SetUp() override
        {
            ExportCallTest::SetUp();
            // The tables are rebuilt for each test, after the base set-up has run, so this must
            // stay below the base call.
            RebuildScriptingClassTables();
        }
        LineRenderer* NewLine()
        {
            LineRenderer* line = CreateObjectOfType<LineRenderer>();
            // Reset gives the line its default state, and the tests lean on it: position 1 is
            // later expected at (0, 0, 1) although no test line writes it.
            line->Reset();
            return line;
        }
    };
}
using namespace line_renderer_calls;

TEST_F(LineRendererCallTest, ScriptsSetWidthsCountAndPositionsOfTheLine)
{
    LineRenderer* line = NewLine();
    // A multiplier other than 1 makes a width and its stored curve value differ, so the division
    // done by the setters shows.
    line->GetWritableParameters().widthMultiplier = 2;
    auto* managedLine = Wrap<ve::LineRenderer>(line);

    // The count has to grow first: with 3 positions the valid indices are 0 to 2, and index 2 is
    // written next.
    ve::LineRenderer_set_positionCount(managedLine, 3);
    ve::LineRenderer_SetPosition(managedLine, 2, ve::Vector3{1, 2, 3});
    ASSERT_EQ(3, line->GetPositionsCount());
    EXPECT_EQ(Vector3f(0, 0, 1), line->GetPosition(1)) << "the earlier positions stay";
    EXPECT_EQ(Vector3f(1, 2, 3), line->GetPosition(2));

    ve::LineRenderer_set_startWidth(managedLine, 0.5f);
    ve::LineRenderer_set_endWidth(managedLine, 3);
    const AnimationCurve& curve = line->GetParameters().widthCurve;
    ASSERT_EQ(2, curve.GetKeyCount());
    // Curve values are widths divided by the multiplier: 0.5 / 2 = 0.25 at the start and 3 / 2 =
    // 1.5 at the end, whose key sits at time 1.
    EXPECT_FLOAT_EQ(0.25f, curve.GetKey(0).value);
    EXPECT_FLOAT_EQ(1.0f, curve.GetKey(1).time);
    EXPECT_FLOAT_EQ(1.5f, curve.GetKey(1).value);

    GraphicsLogCapture log;
    // Index 3 is the first one past the end of three positions.
    ve::LineRenderer_SetPosition(managedLine, 3, ve::Vector3{9, 9, 9});
    ve::LineRenderer_set_positionCount(managedLine, -3);
    EXPECT_TRUE(log.Contains("LineRenderer.SetPosition index out of bounds!")) << log.Text();
    EXPECT_TRUE(log.Contains("LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!")) << log.Text();
    // A negative count is reported and also empties the line; the three earlier positions are not
    // kept.
    EXPECT_EQ(0, line->GetPositionsCount());

    // The managed object outlives the engine object here, so the next call has a non-null receiver
    // with nothing behind it and must raise.
    DeleteEngineObject(line);
    EXPECT_EQ("System.NullReferenceException", CatchManaged([&] { ve::LineRenderer_set_positionCount(managedLine, 2); }).className);
}
