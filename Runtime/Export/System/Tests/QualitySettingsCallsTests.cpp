// Scripts change the current quality level's pixel light count and shadow distance, and read the
// player settings' colour space, through the managed QualitySettings members on the real managers.
#include <gtest/gtest.h>

#include "ManagedApi/CoreModule/LightingQualityApi.h"
#include "ManagedApi/CoreModule/SystemInfo.h"
#include "Runtime/Export/System/QualitySettingsCalls.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/GameManager.h"

namespace ve = VeltoEngine;

namespace
{
    // Puts a new QualitySettings object into the manager slot for each test. The managed calls
    // find it through the slot, while the tests look at the same object through the member
    // pointer.
    class QualitySettingsCallsTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            RegisterQualitySettingsCalls();
            quality = CreateObjectOfType<QualitySettings>();
            quality->Reset();  // the six built-in levels
            SetManagerInSlot(kQualitySettingsSlot, quality);
        }
        void TearDown() override
        {
            // Both slots are emptied before the objects are deleted, so that no slot is left
            // pointing to a deleted manager.
            SetManagerInSlot(kQualitySettingsSlot, nullptr);
            SetManagerInSlot(kPlayerSettingsSlot, nullptr);
            DeleteEngineObject(quality);
            if (player != nullptr)
                DeleteEngineObject(player);
        }

        QualitySettings* quality = nullptr;
        // Stays null unless a test makes one, which is why the teardown checks it.
        PlayerSettings* player = nullptr;
    };
}

TEST_F(QualitySettingsCallsTest, PixelLightCountBelongsToTheCurrentLevelOnly)
{
    ASSERT_EQ(6, quality->GetLevelCount());
    // Gives each level a different count, so the number read back names its level: 12 can come
    // only from level 2.
    for (int level = 0; level < 6; ++level)
        quality->GetLevels()[size_t(level)].pixelLightCount = 10 + level;

    // The second argument is false here and true further down; the count follows the new level
    // either way.
    ve::QualitySettings_SetQualityLevel(2, false);
    EXPECT_EQ(12, ve::QualitySettings_get_pixelLightCount());
    ve::QualitySettings_set_pixelLightCount(-7);  // stored as given
    EXPECT_EQ(-7, ve::QualitySettings_get_pixelLightCount());

    ve::QualitySettings_SetQualityLevel(4, true);
    EXPECT_EQ(14, ve::QualitySettings_get_pixelLightCount()) << "another level has its own count";
    ve::QualitySettings_set_pixelLightCount(3);
    ve::QualitySettings_SetQualityLevel(2, true);
    EXPECT_EQ(-7, ve::QualitySettings_get_pixelLightCount()) << "switching back brings the level's own count";
    // Levels 2 and 4 were written through the managed setter and are checked apart. The others
    // must still hold their starting counts.
    for (int level : {0, 1, 3, 5})
        EXPECT_EQ(10 + level, quality->GetLevel(level).pixelLightCount) << level;
    EXPECT_EQ(3, quality->GetLevel(4).pixelLightCount);
}

TEST_F(QualitySettingsCallsTest, ShadowDistanceIsNeverNegativeAndChangesTheCurrentLevel)
{
    ve::QualitySettings_SetQualityLevel(1, false);
    // Taken before the writes, as the reference for a level that is not the current one.
    const float otherLevel = quality->GetLevel(5).shadowDistance;
    // The order matters: 42.5 comes before 0, so that storing 0 is a visible change. The tiny
    // -0.001 shows that the limit is exact and not a rounding.
    for (auto [value, stored] : {std::pair{-10.0f, 0.0f}, {42.5f, 42.5f}, {0.0f, 0.0f}, {-0.001f, 0.0f}})
    {
        ve::QualitySettings_set_shadowDistance(value);
        EXPECT_EQ(stored, quality->GetLevel(1).shadowDistance) << value;
    }
    EXPECT_EQ(otherLevel, quality->GetLevel(5).shadowDistance);
}

TEST_F(QualitySettingsCallsTest, WithoutLevelsTheCallsReadZeroAndChangeNothing)
{
    // Two cases follow: a manager without levels, and then an empty slot. In the second the
    // setters have nowhere to write and must simply return.
    quality->GetLevels().clear();
    EXPECT_EQ(0, ve::QualitySettings_get_pixelLightCount());
    ve::QualitySettings_set_pixelLightCount(4);
    ve::QualitySettings_set_shadowDistance(30.0f);
    EXPECT_EQ(0, quality->GetLevelCount());
    SetManagerInSlot(kQualitySettingsSlot, nullptr);
    EXPECT_EQ(0, ve::QualitySettings_get_pixelLightCount());
    ve::QualitySettings_set_pixelLightCount(4);
    ve::QualitySettings_set_shadowDistance(30.0f);
}

TEST_F(QualitySettingsCallsTest, TheActiveColorSpaceIsThePlayerSettings)
{
    EXPECT_EQ(0, ve::QualitySettings_get_activeColorSpace()) << "no player settings: gamma";
    // Kept in the fixture's member so that the teardown deletes it, even if a later check fails.
    player = CreateObjectOfType<PlayerSettings>();
    player->Reset();
    SetManagerInSlot(kPlayerSettingsSlot, player);
    EXPECT_EQ(0, ve::QualitySettings_get_activeColorSpace()) << "the default: gamma";
    // Written straight into the settings, so the next read has to take the value from there and
    // not from an earlier answer.
    player->Values().m_ActiveColorSpace = 1;
    EXPECT_EQ(1, ve::QualitySettings_get_activeColorSpace());
}
