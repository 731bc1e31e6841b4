// The world's lightmap components in the effects library's test world (line renderers stand for the
// lit scenery): the appender's textures after the scene's and its renderers pointed at them, and the
// repeater's copies at multiples of its offset, lit like the template.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "GameScripts/Effects/Tests/EffectsTestSupport.h"
#include "GameScripts/Play/World/Presentation.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/LightingQualityApi.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Graphics/LineRenderer/LineRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"

namespace
{
    namespace ve = VeltoEngine;

    // The fixture registers one LightmapSettings of its own for the length of a test and keeps the
    // textures made along the way. The tests call the components' Start functions themselves and
    // step no frame, so a script's fields can be filled after it is added.
    class LightmapComponentTest : public EffectsWorldTest
    {
    protected:
        void SetUp() override
        {
            // The base world comes first here and last in TearDown, so the settings and textures
            // live wholly inside it.
            EffectsWorldTest::SetUp();
            // The tables are rebuilt only while they have no LightmapData entry; tables that
            // already know the class are kept.
            if (GetCoreScriptingClasses()->lightmapData == nullptr)
                RebuildScriptingClassTables();
            settings = CreateObjectOfType<LightmapSettings>();
            // The managed lightmap calls below take no settings object, so the instance has to be
            // in its manager slot before the first of them.
            SetManagerInSlot(kLightmapSettingsSlot, settings);
        }
        void TearDown() override
        {
            // The list is cleared while the settings are still registered, and the slot is emptied
            // before they are deleted, so it never points at a deleted object. The textures go
            // after the records that refer to them.
            ve::LightmapSettings_set_lightmaps(nullptr);
            SetManagerInSlot(kLightmapSettingsSlot, nullptr);
            DeleteEngineObject(settings);
            for (Texture2D* texture : textures)
                DeleteEngineObject(texture);
            EffectsWorldTest::TearDown();
        }
        // Makes a native texture and answers its managed wrapper. The fixture owns the native
        // object through the textures list, so a test must not delete it.
        ve::Texture2D* Texture()
        {
            textures.push_back(CreateObjectOfType<Texture2D>());
            return Wrap<ve::Texture2D>(textures.back());
        }
        // Replaces the scene's whole list with this many records, each with a texture of its own.
        void SceneLightmaps(int count)
        {
            managed::Array* records = managed::ArrayNew(managed::ClassOf<ve::LightmapData>(), size_t(count));
            for (int i = 0; i < count; ++i)
            {
                ve::LightmapData* record = ve::LightmapData_New();
                record->m_Light = Texture();
                managed::ArraySetRef(records, size_t(i), record);
            }
            // The array is handed over once it is full, so the setter meets no empty slot.
            ve::LightmapSettings_set_lightmaps(records);
        }
        // A null array counts as 0 lightmaps.
        static size_t SceneCount() { return managed::ArrayGetLengthOrZero(ve::LightmapSettings_get_lightmaps()); }
        ve::Renderer* NewRenderer(GameObject* go)
        {
            auto* line = CreateObjectOfType<LineRenderer>();
            line->Reset();
            go->AddComponentInternal(line);
            return Wrap<ve::Renderer>(line);
        }
        // The index counts within the appender's own textures, not the scene's: 0 means its first
        // texture, wherever that ends up in the scene's list.
        RendererInfo* Info(ve::Renderer* renderer, int32_t index, ve::Vector4 scaleOffset)
        {
            // ObjectNew only allocates, with no constructor run, so the fields are set by hand.
            auto* info = static_cast<RendererInfo*>(managed::ObjectNew(managed::ClassOf<RendererInfo>()));
            info->renderer = renderer;
            info->lightmapIndex = index;
            info->lightmapScaleOffset = scaleOffset;
            return info;
        }
        // The items keep their order, which matters for the textures: a RendererInfo's index
        // counts along that array. The caller names the element class because T alone types only
        // the C++ list.
        template <class T>
        static managed::Array* Array(managed::Class* klass, std::initializer_list<T*> items)
        {
            managed::Array* array = managed::ArrayNew(klass, items.size());
            size_t i = 0;
            for (T* item : items)
                managed::ArraySetRef(array, i++, item);
            return array;
        }

        LightmapSettings* settings = nullptr;
        std::vector<Texture2D*> textures;
    };

    // With 3 scene lightmaps the appended textures land at 3 and 4, so a renderer's new index is
    // its own plus 3: near goes from 0 to 3, far from 1 to 4.
    TEST_F(LightmapComponentTest, TheAppenderAddsItsTexturesAfterTheScenesAndPointsItsRenderersAtThem)
    {
        SceneLightmaps(3);
        ASSERT_EQ(3u, SceneCount());
        GameObject* scenery = NewGameObject("Scenery");
        auto* appender = AddGameScript<LightmapAppender>("LightmapAppender", scenery);
        ve::Renderer* near = NewRenderer(NewGameObject("Near"));
        ve::Renderer* far = NewRenderer(NewGameObject("Far"));
        // The two offsets differ, so a mix-up of the renderers would show. Their parts are exact
        // in binary, which allows plain equality below.
        const ve::Vector4 nearOffset{0.5f, 0.5f, 0.0f, 0.25f};
        const ve::Vector4 farOffset{0.25f, 0.25f, 0.5f, 0.5f};
        appender->rendererInfos = Array<RendererInfo>(managed::ClassOf<RendererInfo>(), {Info(near, 0, nearOffset), Info(far, 1, farOffset)});
        ve::Texture2D* first = Texture();
        ve::Texture2D* second = Texture();
        appender->lightmapTextures = Array<ve::Texture2D>(managed::ClassOf<ve::Texture2D>(), {first, second});
        // Start comes after both arrays are set, as it works from what they hold at that moment.
        LightmapAppender_Start(appender);
        ASSERT_EQ(5u, SceneCount());
        // The list is fetched anew after Start; slots 0 to 2 belong to the scene, so the new
        // records are looked for from 3 on.
        managed::Array* lightmaps = ve::LightmapSettings_get_lightmaps();
        EXPECT_EQ(first, static_cast<ve::LightmapData*>(managed::ArrayGetRef(lightmaps, 3))->m_Light);
        EXPECT_EQ(second, static_cast<ve::LightmapData*>(managed::ArrayGetRef(lightmaps, 4))->m_Light);
        EXPECT_EQ(3, ve::Renderer_get_lightmapIndex(near));
        EXPECT_EQ(4, ve::Renderer_get_lightmapIndex(far));
        const ve::Vector4 read = ve::Renderer_get_lightmapScaleOffset(far);
        EXPECT_EQ(farOffset.x, read.x);
        EXPECT_EQ(farOffset.z, read.z);
        EXPECT_EQ(farOffset.w, read.w);

        // No records: the scene's lightmaps stay, even with textures.
        auto* idle = AddGameScript<LightmapAppender>("LightmapAppender", NewGameObject("Idle"));
        // Only textures are given here, no renderer infos. Had this one been appended, the count
        // would be 6.
        idle->lightmapTextures = Array<ve::Texture2D>(managed::ClassOf<ve::Texture2D>(), {Texture()});
        LightmapAppender_Start(idle);
        EXPECT_EQ(5u, SceneCount());
    }

    // The count includes the template: 3 gives two copies, at 1 x 10 and 2 x 10 along z.
    TEST_F(LightmapComponentTest, TheRepeaterCopiesAtMultiplesOfItsOffsetLitLikeTheTemplate)
    {
        GameObject* templateObject = NewGameObject("Template");
        ve::Renderer* renderer = NewRenderer(templateObject);
        ve::Renderer_set_lightmapIndex(renderer, 2);
        ve::Renderer_set_lightmapScaleOffset(renderer, ve::Vector4{0.5f, 0.5f, 0.25f, 0.0f});
        // The template stands far off on x, so a copy placed relative to it would read 100 there
        // and not 0.
        ve::Transform_set_position(TransformOf(templateObject), ve::Vector3{100.0f, 0.0f, 0.0f});
        // The repeater sits on an object of its own, so a copy of the template does not carry
        // another repeater.
        auto* repeater = AddGameScript<LightmapRepeater>("LightmapRepeater", NewGameObject("Row"));
        EXPECT_EQ(5, repeater->count);
        repeater->count = 3;
        repeater->templateObject = Wrap<ve::GameObject>(templateObject);
        repeater->offset = ve::Vector3{0.0f, 0.0f, 10.0f};
        LightmapRepeater_Start(repeater);
        std::vector<float> depths;
        // The copies are found by a search for renderers of the whole world, which is why the
        // template has to be skipped.
        managed::Array* renderers = ve::Object_FindObjectsOfType(ve::TypeOf<ve::Renderer>());
        for (size_t i = 0; i < managed::ArrayGetLengthOrZero(renderers); ++i)
        {
            auto* copy = static_cast<ve::Renderer*>(managed::ArrayGetRef(renderers, i));
            if (copy == renderer)
                continue;
            const ve::Vector3 position = ve::Transform_get_position(ve::Component_get_transform(copy));
            EXPECT_EQ(0.0f, position.x) << "from the world origin, not the template";
            depths.push_back(position.z);
            EXPECT_EQ(2, ve::Renderer_get_lightmapIndex(copy));
            EXPECT_EQ(0.25f, ve::Renderer_get_lightmapScaleOffset(copy).z);
        }
        // The order of the search is not relied on.
        std::sort(depths.begin(), depths.end());
        EXPECT_EQ((std::vector<float>{10.0f, 20.0f}), depths);

        // A count of 0 or 1 makes none.
        for (int32_t count : {0, 1})
        {
            repeater->count = count;
            // The earlier copies stay in the world, so any copy made here would add to them.
            LightmapRepeater_Start(repeater);
        }
        // The template and its two copies from the first run.
        EXPECT_EQ(3u, managed::ArrayGetLengthOrZero(ve::Object_FindObjectsOfType(ve::TypeOf<ve::Renderer>())));
    }
}
