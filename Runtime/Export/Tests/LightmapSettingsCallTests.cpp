// Scripts read and replace the scene's lightmaps through VeltoEngine.LightmapSettings: new records
// per read, textures as instance ids, a null array and a refused null element.
#include <vector>

#include "ManagedApi/CoreModule/LightingQualityApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"

namespace ve = VeltoEngine;

namespace
{
    class LightmapSettingsCallTest : public ExportCallTest
    {
    protected:
        void SetUp() override
        {
            ExportCallTest::SetUp();
            // The lightmap record class may not be resolved yet after the base setup. The tables
            // are then rebuilt before any test asks for records.
            if (GetCoreScriptingClasses()->lightmapData == nullptr)
                RebuildScriptingClassTables();
            settings = CreateObjectOfType<LightmapSettings>();
            // The script calls are static and take no settings object; they reach this one through
            // the manager slot.
            SetManagerInSlot(kLightmapSettingsSlot, settings);
        }
        void TearDown() override
        {
            // Emptied before the delete so that the slot does not keep a dangling pointer.
            SetManagerInSlot(kLightmapSettingsSlot, nullptr);
            DeleteEngineObject(settings);
            ExportCallTest::TearDown();
        }
        // Builds a managed array of references. A null record is stored as it is, which the test
        // of the refused element depends on.
        static managed::Array* Records(std::initializer_list<ve::LightmapData*> records)
        {
            managed::Array* array = managed::ArrayNew(managed::ClassOf<ve::LightmapData>(), records.size());
            size_t i = 0;
            for (ve::LightmapData* record : records)
                managed::ArraySetRef(array, i++, record);
            return array;
        }
        // Null for a texture means that the record has none.
        static ve::LightmapData* Record(ve::Texture2D* color, ve::Texture2D* direction, ve::Texture2D* mask)
        {
            ve::LightmapData* record = ve::LightmapData_New();
            record->m_Light = color;
            record->directionalTexture = direction;
            record->shadowMaskTexture = mask;
            return record;
        }
        LightmapSettings* settings = nullptr;
    };
}

TEST_F(LightmapSettingsCallTest, ScriptsReadAndReplaceTheLightmaps)
{
    managed::Array* none = ve::LightmapSettings_get_lightmaps();
    ASSERT_NE(nullptr, none) << "no lightmaps give an empty array";
    EXPECT_EQ(0u, managed::ArrayGetLength(none));

    Texture2D* texture = CreateObjectOfType<Texture2D>();
    // This texture is deleted after it has been wrapped, which leaves a managed reference that is
    // not null but has no native texture behind it.
    Texture2D* destroyed = CreateObjectOfType<Texture2D>();
    auto* managedTexture = Wrap<ve::Texture2D>(texture);
    auto* managedDestroyed = Wrap<ve::Texture2D>(destroyed);
    DeleteEngineObject(destroyed);
    // The first record mixes a live, a missing and a destroyed texture, and the second is empty.
    // An empty record still counts, so the list has two entries.
    ve::LightmapSettings_set_lightmaps(Records({Record(managedTexture, nullptr, managedDestroyed), Record(nullptr, nullptr, nullptr)}));
    ASSERT_EQ(2u, settings->GetLightmaps().size());
    EXPECT_EQ(texture->GetInstanceID(), settings->GetLightmaps()[0].m_Lightmap);
    EXPECT_EQ(0, settings->GetLightmaps()[0].m_ShadowMask) << "a destroyed texture is none";
    EXPECT_EQ(0, settings->GetLightmaps()[1].m_Lightmap);

    managed::Array* read = ve::LightmapSettings_get_lightmaps();
    ASSERT_EQ(2u, managed::ArrayGetLength(read));
    auto* first = static_cast<ve::LightmapData*>(managed::ArrayGetRef(read, 0));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(managed::ClassOf<ve::LightmapData>(), managed::ObjectGetClass(first));
    // The stored instance id leads back to the wrapper the script passed in, not to a new one.
    EXPECT_EQ(managedTexture, first->m_Light);
    EXPECT_EQ(nullptr, first->directionalTexture);
    // The destroyed texture was stored as id 0, so reading gives plain null and not the old
    // reference.
    EXPECT_EQ(nullptr, first->shadowMaskTexture);
    EXPECT_NE(first, managed::ArrayGetRef(ve::LightmapSettings_get_lightmaps(), 0)) << "every read makes new records";

    // A null element is refused by its index and the list stays.
    const RaisedException refused = CatchManaged([&] { ve::LightmapSettings_set_lightmaps(Records({Record(nullptr, nullptr, nullptr), nullptr})); });
    EXPECT_EQ("System.NullReferenceException", refused.className);
    EXPECT_EQ("Element 1 is null", refused.message);
    // The valid record at index 0 did not get through either: the list still has its earlier two
    // entries.
    EXPECT_EQ(2u, settings->GetLightmaps().size());

    // Null is accepted as an array and clears the list, although a null element is refused.
    ve::LightmapSettings_set_lightmaps(nullptr);
    EXPECT_TRUE(settings->GetLightmaps().empty());
    // Only this texture is left to delete; the other one was deleted right after it was wrapped.
    DeleteEngineObject(texture);
}
