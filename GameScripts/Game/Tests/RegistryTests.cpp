// The prefab registry's lookups over lists filled as the scene data fills them, with the game's
// logging switched on so that its not-found line can be counted.
#include <memory>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/ResourceRegistry.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    namespace ve = VeltoEngine;

    // The lines the engine's log got.
    std::vector<std::string> g_RegistryLogged;
    // Stands in for the engine's log call and keeps the text alone, dropping the log type and the
    // context object. The message comes as a pointer to the string reference, so it is
    // dereferenced once before conversion.
    void RegistryLog(int32_t, managed::String* const* message, managed::Object*)
    {
        char* text = managed::StringToUtf8(message != nullptr ? *message : nullptr);
        // The vector builds its own std::string from the characters, which is why the converted
        // text can be freed straight afterwards.
        g_RegistryLogged.emplace_back(text);
        managed::FreeText(text);
    }
    // A capture is a view of the one shared list, not a copy. Constructing it empties that list,
    // so the count starts at the capture's own creation, and a second capture made while the first
    // is alive also empties what the first one sees.
    struct RegistryLogCapture
    {
        RegistryLogCapture() { g_RegistryLogged.clear(); }
        std::vector<std::string>& messages = g_RegistryLogged;
    };

    class RegistryTest : public ExportCallTest
    {
    protected:
        void SetUp() override
        {
            // The base fixture comes first, then the logging flag is saved before it is
            // overwritten. The flag is static and would otherwise carry the value true into
            // whichever test runs next.
            ExportCallTest::SetUp();
            m_WasEnabled = LogTool::enabled;
            LogTool::enabled = true;
            m_Log = std::make_unique<CallDouble>("VeltoEngine.DebugLogHandler::Internal_Log(VeltoEngine.LogType,System.String,VeltoEngine.Object)",
                                                 reinterpret_cast<const void*>(&RegistryLog));
        }
        void TearDown() override
        {
            // Undoes SetUp in reverse: the log double goes while the base fixture is still up,
            // then the flag gets its saved value back, even when the test body switched it off
            // itself.
            m_Log.reset();
            LogTool::enabled = m_WasEnabled;
            ExportCallTest::TearDown();
        }
        ResourceRegistry* NewRegistry()
        {
            // The script class is looked up by name in the game's assembly with an empty
            // namespace, then added to a new object as a scene would hold it.
            managed::Class* klass = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", "ResourceRegistry");
            EXPECT_NE(nullptr, klass);
            return static_cast<ResourceRegistry*>(AddScript(NewGameObject("Registry"), klass)->GetInstance());
        }
        ve::GameObject* Prefab(const char* name) { return Wrap<ve::GameObject>(NewGameObject(name)); }
        static void Add(managed::ListObject* list, const char* name, ve::GameObject* prefab)
        {
            // A null name is passed on as a null string reference, which is not the same entry as
            // one named with the empty string.
            managed::ListOf<PrefabEntry*>(list).Add(NewPrefabEntry(name != nullptr ? managed::StringNew(name) : nullptr, prefab));
        }
        static managed::String* Name(const char* text) { return managed::StringNew(text); }

    private:
        bool m_WasEnabled = false;
        std::unique_ptr<CallDouble> m_Log;
    };
}

TEST_F(RegistryTest, EachListAnswersItsFirstEntryOfTheExactName)
{
    ResourceRegistry* registry = NewRegistry();
    EXPECT_EQ(registry, ResourceRegistry::GetInstance());
    ve::GameObject* runner = Prefab("Runner");
    ve::GameObject* secondRunner = Prefab("Runner2");
    ve::GameObject* blaster = Prefab("Blaster");
    ve::GameObject* scope = Prefab("Scope");
    ve::GameObject* model = Prefab("RunnerModel");
    Add(registry->characters, "Runner", runner);
    Add(registry->characters, "Runner", secondRunner);  // a second entry of the name never answers
    Add(registry->weapons, "Blaster", blaster);
    Add(registry->attachments, "Scope", scope);
    // The display model shares the name Runner with a character on purpose: an answer from the
    // wrong list would be a different object and fail the comparison.
    Add(registry->displayModels, "Runner", model);
    RegistryLogCapture log;
    EXPECT_EQ(runner, ResourceRegistry_GetCharacterPrefab(registry, Name("Runner")));
    EXPECT_EQ(blaster, ResourceRegistry_GetWeaponPrefab(registry, Name("Blaster")));
    EXPECT_EQ(scope, ResourceRegistry_GetAttachmentPrefab(registry, Name("Scope")));
    EXPECT_EQ(model, ResourceRegistry_GetDisplayModel(registry, Name("Runner")));
    // The general lookup, given the list directly, must agree with the accessor for that list.
    EXPECT_EQ(model, ResourceRegistry_FindByName(registry->displayModels, Name("Runner")));
    // Each list is its own: a weapon's name is no character.
    EXPECT_EQ(nullptr, ResourceRegistry_GetCharacterPrefab(registry, Name("Blaster")));
    // Six lookups ran under this capture. The five hits log nothing, so the single line belongs to
    // the weapon name asked of the characters.
    EXPECT_EQ(1u, log.messages.size());
}

TEST_F(RegistryTest, AMissingNameGivesNullAndOneLineNamingIt)
{
    ResourceRegistry* registry = NewRegistry();
    Add(registry->characters, "Runner", Prefab("Runner"));
    struct Case
    {
        const char* what;
        managed::ListObject* list;
        const char* name;
    };
    // The characters list holds just Runner here, so the three cases on it are near misses that a
    // case-blind, trimming or prefix comparison would wrongly accept.
    const Case cases[] = {
        {"an empty list", registry->weapons, "Blaster"},
        {"a name differing only in case", registry->characters, "runner"},
        {"a longer name", registry->characters, "Runner "},
        {"the empty name", registry->characters, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new capture for each pass clears the line of the case before, which keeps the expected
        // count at one.
        RegistryLogCapture log;
        EXPECT_EQ(nullptr, ResourceRegistry_FindByName(c.list, Name(c.name)));
        // This must be an assertion that stops the test, because the next check reads the first
        // message.
        ASSERT_EQ(1u, log.messages.size());
        // Prefix, name and suffix are searched for as one joined piece, so the name has to stand
        // exactly between them. For the empty name the suffix follows the prefix directly.
        EXPECT_NE(std::string::npos, log.messages[0].find(std::string(GameCore::kRegistryMissingPrefix) + c.name + GameCore::kRegistryMissingSuffix)) << log.messages[0];
    }
    // Switched off, the game's log stays silent; the answer is the same.
    LogTool::enabled = false;
    RegistryLogCapture quiet;
    EXPECT_EQ(nullptr, ResourceRegistry_FindByName(registry->weapons, Name("Blaster")));
    EXPECT_TRUE(quiet.messages.empty());
}

TEST_F(RegistryTest, AMissingListOrANullEntryIsANullReference)
{
    ResourceRegistry* registry = NewRegistry();
    EXPECT_EQ("System.NullReferenceException", CatchManaged([] { (void)ResourceRegistry_FindByName(nullptr, Name("Runner")); }).className);
    // The null entry is the sole one in the list, so the search has to reach it before it could
    // find a name.
    managed::ListOf<PrefabEntry*>(registry->characters).Add(nullptr);
    EXPECT_EQ("System.NullReferenceException", CatchManaged([&] { (void)ResourceRegistry_GetCharacterPrefab(registry, Name("Runner")); }).className);
    // Here the registry's own field is null, so the error has to come through the accessor and not
    // from a direct call with a null list.
    registry->weapons = nullptr;
    EXPECT_EQ("System.NullReferenceException", CatchManaged([&] { (void)ResourceRegistry_GetWeaponPrefab(registry, Name("Blaster")); }).className);
}
