// The managed LOD group and sorting layer over the engine's calls: a group's levels as scripts read
// them, and a sorting layer's order from its id.
#include <vector>

#include "ManagedApi/CoreModule/RendererClassesApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Graphics/Mesh/Renderers/LODGroup.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"

namespace ve = VeltoEngine;

namespace renderer_class_calls
{
    class RendererClassCallTest : public ExportCallTest
    {
    protected:
        void SetUp() override
        {
            ExportCallTest::SetUp();
            if (GetCoreScriptingClasses()->lod == nullptr)
                RebuildScriptingClassTables();
        }

        // A group as Reset leaves it: three levels without renderers.
        LODGroup* NewGroup()
        {
            LODGroup* group = CreateObjectOfType<LODGroup>();
            group->Reset();
            group->ResetWithContext();
            return group;
        }
        MeshRenderer* NewRenderer()
        {
            MeshRenderer* renderer = CreateObjectOfType<MeshRenderer>();
            renderer->Reset();
            return renderer;
        }

        static std::vector<ve::LOD> Levels(managed::Array* lods)
        {
            std::vector<ve::LOD> levels;
            for (size_t i = 0; i < managed::ArrayGetLengthOrZero(lods); ++i)
                levels.push_back(*static_cast<ve::LOD*>(managed::ArrayElementAddress(lods, sizeof(ve::LOD), i)));
            return levels;
        }
    };
}
using namespace renderer_class_calls;

TEST_F(RendererClassCallTest, GetLODsGivesEachLevelItsValuesAndRenderersWithNullForADestroyedOne)
{
    LODGroup* group = NewGroup();
    MeshRenderer* kept = NewRenderer();
    MeshRenderer* destroyed = NewRenderer();
    group->GetLODs()[1].fadeTransitionWidth = 0.25f;
    group->GetLODs()[1].renderers.push_back(LODRenderer{PPtr<Renderer>(kept->GetInstanceID())});
    group->GetLODs()[1].renderers.push_back(LODRenderer{PPtr<Renderer>(destroyed->GetInstanceID())});
    DeleteEngineObject(destroyed);

    auto* managedGroup = Wrap<ve::LODGroup>(group);
    ASSERT_EQ(managed::ClassOf<ve::LODGroup>(), managed::ObjectGetClass(managedGroup));
    managed::Array* lods = ve::LODGroup_GetLODs(managedGroup);
    ASSERT_NE(nullptr, lods);
    EXPECT_EQ(managed::ArrayClassOf(managed::ClassOf<ve::LOD>(), 1), managed::ObjectGetClass(lods));
    const std::vector<ve::LOD> levels = Levels(lods);
    ASSERT_EQ(3u, levels.size());
    EXPECT_EQ(0.6f, levels[0].screenRelativeHeight);
    EXPECT_EQ(0.3f, levels[1].screenRelativeHeight);
    EXPECT_EQ(0.25f, levels[1].fadeTransitionWidth);
    EXPECT_EQ(0.1f, levels[2].screenRelativeHeight);
    for (const ve::LOD& level : levels)
    {
        ASSERT_NE(nullptr, level.renderers) << "a level without renderers still has an array";
        EXPECT_EQ(managed::ArrayClassOf(managed::ClassOf<ve::Renderer>(), 1), managed::ObjectGetClass(level.renderers));
    }
    EXPECT_EQ(0u, managed::ArrayGetLength(levels[0].renderers));
    ASSERT_EQ(2u, managed::ArrayGetLength(levels[1].renderers));
    EXPECT_EQ(Wrap<managed::Object>(kept), managed::ArrayGetRef(levels[1].renderers, 0));
    EXPECT_EQ(nullptr, managed::ArrayGetRef(levels[1].renderers, 1)) << "the destroyed renderer";

    // Every call builds new arrays: changing one leaves the next answer alone.
    managed::ArraySetRef(levels[1].renderers, 0, nullptr);
    EXPECT_EQ(Wrap<managed::Object>(kept), managed::ArrayGetRef(Levels(ve::LODGroup_GetLODs(managedGroup))[1].renderers, 0));

    group->GetLODs().clear();
    managed::Array* none = ve::LODGroup_GetLODs(managedGroup);
    ASSERT_NE(nullptr, none) << "a group without levels gives an empty array";
    EXPECT_EQ(0u, managed::ArrayGetLength(none));

    DeleteEngineObject(group);
    DeleteEngineObject(kept);
    EXPECT_EQ("System.NullReferenceException", CatchManaged([&] { (void)ve::LODGroup_GetLODs(managedGroup); }).className);
}

TEST_F(RendererClassCallTest, ASortingLayersValueCountsFromTheDefaultLayer)
{
    EXPECT_EQ(0, ve::SortingLayer_GetLayerValueFromID(0)) << "no sorting layers";
    TagManagerStoredData data;
    data.sortingLayers = {SortingLayerEntry{"Background", 7}, SortingLayerEntry{"Default", 0}, SortingLayerEntry{"Front", 9}};
    tags->ApplyStoredData(data);
    EXPECT_EQ(0, ve::SortingLayer_GetLayerValueFromID(0));
    EXPECT_EQ(-1, ve::SortingLayer_GetLayerValueFromID(7));
    EXPECT_EQ(1, ve::SortingLayer_GetLayerValueFromID(9));
    EXPECT_EQ(0, ve::SortingLayer_GetLayerValueFromID(8)) << "an id of no layer";
}
