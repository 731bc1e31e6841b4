// The prefab registry of the game's bundle in the player started as main starts it: the menu
// scene's registry registers and lists every prefab of the bundle by its name, and a miss answers
// null.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/ResourceRegistry.h"
#include "GameScripts/Game/GameScripts.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "Testing/ContentBuilder/Game/GameContentDamage.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // Copies the managed text into a std::string before the buffer StringToUtf8 returned goes back
    // through FreeText, so the result stays valid after the release and callers have nothing to
    // free.
    std::string RegistryPlayerText(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }
}

TEST(GameRegistryPlayerTest, TheMenuScenesRegistryListsTheBundlesPrefabsByName)
{
    RunInFreshProcess([&] {
        RegisterGameScripts();
        WiredPlayer player(VELTO_GAME_BUNDLE);
        ASSERT_TRUE(player.LaunchAndRunOneFrame());
        VeltoEngine::SceneManager_LoadScene(managed::StringNew(GameNames::kMenuScene));
        // The registry may not exist yet when LoadScene returns, so frames are fired by hand until
        // it does: none if it is already there, five at most (frame 0 to 4). If it is still
        // missing after the fifth, the assertion below fails instead of the loop waiting forever.
        for (int frame = 0; frame < 5 && !VeltoEngine::Object_op_Implicit(ResourceRegistry::GetInstance()); ++frame)
            player.Controller().DisplayLink()->Fire();
        ResourceRegistry* registry = ResourceRegistry::GetInstance();
        ASSERT_TRUE(VeltoEngine::Object_op_Implicit(registry));

        std::vector<std::string> characters, displayModels;
        // Both lists follow the order of kCharacterKeys, and they are compared by index further
        // down, so the registry has to list its prefabs in that same order.
        for (const char* key : GameNames::kCharacterKeys)
        {
            characters.push_back(key);
            displayModels.push_back(std::string(key) + GameNames::kDisplayModelSuffix);
        }
        // The shipped bundle holds no test character: no model and no guns of the player tests' own,
        // but for the special gun every character carries.
        std::vector<std::string> weapons(std::begin(GameNames::kUpgradeKeys), std::end(GameNames::kUpgradeKeys));
        // Appended last, so the registry's weapons must end with this gun, after all the upgrade
        // keys.
        weapons.push_back(contentbuilder::kGameDamageGuns[1]);
        struct Expected
        {
            managed::ListObject* list;
            std::vector<std::string> names;
        };
        const Expected lists[] = {
            {registry->characters, characters},
            {registry->weapons, weapons},
            {registry->attachments, {std::begin(GameNames::kAttachmentKeys), std::end(GameNames::kAttachmentKeys)}},
            {registry->displayModels, displayModels},
        };
        for (const Expected& expected : lists)
        {
            ASSERT_NE(nullptr, expected.list);
            managed::ListOf<PrefabEntry*> entries(expected.list);
            // Asserted before the loop because i indexes both sides: with one entry more than
            // names, the last names[i] would read past the vector's end. An extra, missing or
            // doubled entry already fails here.
            ASSERT_EQ(int32_t(expected.names.size()), entries.Count());
            for (int32_t i = 0; i < entries.Count(); ++i)
            {
                EXPECT_EQ(expected.names[size_t(i)], RegistryPlayerText(entries[i]->name));
                VeltoEngine::GameObject* prefab = ResourceRegistry_FindByName(expected.list, entries[i]->name);
                ASSERT_TRUE(VeltoEngine::Object_op_Implicit(prefab)) << expected.names[size_t(i)];
                // The entry's name and the found prefab's own name are read separately, so a
                // lookup that returned a neighbouring entry's prefab fails here even though the
                // entry's name matched.
                EXPECT_EQ(expected.names[size_t(i)], RegistryPlayerText(VeltoEngine::Object_get_name(prefab)));
            }
        }
        EXPECT_EQ(nullptr, ResourceRegistry_GetCharacterPrefab(registry, managed::StringNew("runner")));
        EXPECT_TRUE(player.Terminate());
    });
}
