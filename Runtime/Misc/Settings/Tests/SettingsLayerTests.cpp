// The settings layer's class registration and its wiring into the math library and the player loop.
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Misc/Settings/SettingsLayer.h"
#include "Runtime/Misc/Settings/Tests/SettingsTestSupport.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"

using SettingsLayerTest = SettingsServicesFixture;

// Each class has to come out of the factory as exactly the type asked for, so object->GetType() is
// compared with the requested record, not with a base type.
TEST_F(SettingsLayerTest, TheClassesAreProducedWithTheirOwnCode)
{
    const TypeRecord* types[] = { TYPEOF(PlayerSettings), TYPEOF(BuildSettings), TYPEOF(QualitySettings), TYPEOF(GraphicsSettings) };
    for (const TypeRecord* type : types)
    {
        // Names the class in a failure message, since one loop body covers four types.
        SCOPED_TRACE(type->className);
        Object* object = ProduceObjectFromType(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetType(), type);
        DeleteEngineObject(object);
    }
}

TEST_F(SettingsLayerTest, ColorSpaceMouseEventsAndVSyncComeFromTheManagersInTheirSlots)
{
    // Installed while the slots are still empty: the first expectations pin the answers without
    // managers, which are -1 for the colour space, no mouse events and vSync 0.
    InstallSettingsLayer();
    EXPECT_EQ(GetActiveColorSpace(), -1);
    const PlayerLoopServices& loop = GetPlayerLoopServices();
    ASSERT_NE(loop.usesMouseEvents, nullptr);
    ASSERT_NE(loop.getVSyncCount, nullptr);
    EXPECT_FALSE(loop.usesMouseEvents());
    EXPECT_EQ(loop.getVSyncCount(), 0);

    PlayerSettings* player = CreateObjectOfType<PlayerSettings>();
    player->Reset();
    player->Values().m_ActiveColorSpace = 1;
    BuildSettings* build = CreateObjectOfType<BuildSettings>();
    QualitySettings* quality = CreateObjectOfType<QualitySettings>();
    quality->Reset();
    quality->SetCurrentIndexUnchecked(1);  // "Low": vSync 0
    // A value the level does not have by itself, so the 3 read back below can only come from this
    // object's current level.
    quality->GetLevels()[1].vSyncCount = 3;
    SetManagerInSlot(kPlayerSettingsSlot, player);
    SetManagerInSlot(kBuildSettingsSlot, build);
    SetManagerInSlot(kQualitySettingsSlot, quality);
    EXPECT_EQ(GetActiveColorSpace(), 1);
    EXPECT_TRUE(loop.usesMouseEvents());
    EXPECT_EQ(loop.getVSyncCount(), 3);
    // The hook has to follow a later change of the switch, so its answer may not be remembered
    // from the first call.
    build->SetSwitch(BuildSettings::kUsesOnMouseEvents, false);
    EXPECT_FALSE(loop.usesMouseEvents());

    // The slots are emptied before the objects are deleted; otherwise they would keep pointing at
    // freed managers. The colour space falling back to -1 shows that the slot is read again on
    // each call.
    SetManagerInSlot(kPlayerSettingsSlot, nullptr);
    SetManagerInSlot(kBuildSettingsSlot, nullptr);
    SetManagerInSlot(kQualitySettingsSlot, nullptr);
    EXPECT_EQ(GetActiveColorSpace(), -1);
    DeleteEngineObject(player);
    DeleteEngineObject(build);
    DeleteEngineObject(quality);
}

TEST_F(SettingsLayerTest, ThePlayerSettingsApplyTheDefaultCursorAfterGraphicsStart)
{
    PlayerSettings::PostInitializeClass();  // none loaded: nothing
    EXPECT_TRUE(Double().calls.empty());
    PlayerSettings* player = CreateObjectOfType<PlayerSettings>();
    player->Reset();
    player->Values().defaultCursor.instanceID = 12;
    SetManagerInSlot(kPlayerSettingsSlot, player);
    PlayerSettings::PostInitializeClass();
    // std::to_string prints floats with six decimals, hence 0.000000 for a hotspot left at zero.
    // Comparing the whole list also proves that there was exactly one call.
    EXPECT_EQ(Double().calls, std::vector<std::string>{ "cursor 12 0.000000 0.000000" });
    SetManagerInSlot(kPlayerSettingsSlot, nullptr);
    DeleteEngineObject(player);
}
