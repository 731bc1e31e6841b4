/*
 * Gives each data test real files and a real preference store in a temporary folder of its own,
 * while the engine's paths, time, keys, device details, quality level and scene loads are answered
 * from one shared record. The engine calls are replaced in SetUp on top of those the core fixture
 * has already replaced, and the log call is chained so that the core fixture still records its
 * lines. Several of these functions also compare their thread with the one SetUp ran on, which
 * lets a test see whether background work touched the engine. TearDown undoes the layers in an
 * order that matters: slots and platform record, log call, core fixture, remaining calls,
 * preference store, folder.
 */
#include "GameScripts/Game/Tests/GameDataTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "GameScripts/Game/Data/AnalyticsFacade.h"
#include "GameScripts/Game/Data/DataCloudSync.h"
#include "GameScripts/Game/Flow/Launcher.h"
#include "GameScripts/Game/Core/WebTransfer.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "Modules/JSONSerialize/JSONScriptFields.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Runtime/Export/System/ManagedSystemCalls.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/Preferences/PlayerPreferences.h"

namespace
{
    GameDataEngine g_DataEngine;
    std::string g_DataPersistent;
    std::string g_DataContent;
    std::thread::id g_DataMainThread;
    using DataLogFunction = void (*)(int32_t, managed::String* const*, managed::Object*);
    // The log function found at SetUp, normally the core fixture's recorder. Lines are passed on
    // to it, so GameLogCapture keeps working in data tests.
    DataLogFunction g_DataForwardLog = nullptr;

    void DataTestNoteThread()
    {
        // Counts a call from a worker thread and still lets it be answered, so the test can go on
        // and check the number at its end.
        if (std::this_thread::get_id() != g_DataMainThread)
            ++g_DataEngine.offMainThreadCalls;
    }
    void DataTestLog(int32_t type, managed::String* const* message, managed::Object* context)
    {
        DataTestNoteThread();
        if (g_DataForwardLog != nullptr)
            g_DataForwardLog(type, message, context);
    }

    managed::String* DataTestPersistent()
    {
        DataTestNoteThread();
        return managed::StringNew(g_DataPersistent.c_str());
    }
    managed::String* DataTestContent()
    {
        DataTestNoteThread();
        return managed::StringNew(g_DataContent.c_str());
    }
    float DataTestTime()
    {
        DataTestNoteThread();
        return g_DataEngine.time;
    }
    managed::String* DataTestDeviceId()
    {
        DataTestNoteThread();
        // The flag lets a test have a null string answered, which an empty identifier would not
        // reproduce.
        return g_DataEngine.deviceIdentifierNull ? nullptr : managed::StringNew(g_DataEngine.deviceIdentifier.c_str());
    }
    // Only key code 111 follows the flag; any other code reads as not pressed.
    bool DataTestKeyDown(int32_t key) { return key == 111 && g_DataEngine.keyODown; }
    void DataTestFrameRate(int32_t rate) { g_DataEngine.frameRates.push_back(rate); }
    // Records the scene name and returns null, so no scene is loaded and the caller gets no load
    // operation to wait on.
    managed::Object* DataTestLoadScene(managed::String* const* name, int32_t, bool, bool)
    {
        DataTestNoteThread();
        char* utf8 = managed::StringToUtf8(*name);
        g_DataEngine.sceneLoads.push_back(utf8);
        managed::FreeText(utf8);
        return nullptr;
    }

    managed::String* DataTestDeviceName() { return managed::StringNew(g_DataEngine.graphicsDeviceName.c_str()); }
    int32_t DataTestQualityLevel() { return g_DataEngine.qualityLevel; }
    // As the engine does: the level stored in the player preference it names.
    void DataTestSetQualityLevel(int32_t level, bool)
    {
        // The level becomes the current one as well as a list entry, so a later query answers it,
        // while setting the same level twice still shows as two entries.
        g_DataEngine.qualityLevel = level;
        g_DataEngine.qualityLevelsSet.push_back(level);
        VeltoEngine::PlayerPrefs_SetInt(managed::StringNew(GameData::kGraphicsQualityKey), level);
    }

    // These names carry their parameter lists, and each has its function at the same index in the
    // array below.
    const char* const kDataTestCalls[] = {
        "VeltoEngine.Application::get_persistentDataPath()",
        "VeltoEngine.Application::get_streamingAssetsPath()",
        "VeltoEngine.Time::get_time()",
        "VeltoEngine.SystemInfo::GetDeviceUniqueIdentifier()",
        "VeltoEngine.Input::GetKeyDownInt(System.Int32)",
        "VeltoEngine.Application::set_targetFrameRate(System.Int32)",
        "VeltoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,System.Boolean,System.Boolean)",
        "VeltoEngine.SystemInfo::GetGraphicsDeviceName()",
        "VeltoEngine.QualitySettings::GetQualityLevel()",
        "VeltoEngine.QualitySettings::SetQualityLevel(System.Int32,System.Boolean)"};
    const void* const kDataTestStandIns[] = {
        reinterpret_cast<const void*>(&DataTestPersistent), reinterpret_cast<const void*>(&DataTestContent),
        reinterpret_cast<const void*>(&DataTestTime),       reinterpret_cast<const void*>(&DataTestDeviceId),
        reinterpret_cast<const void*>(&DataTestKeyDown),    reinterpret_cast<const void*>(&DataTestFrameRate),
        reinterpret_cast<const void*>(&DataTestLoadScene),  reinterpret_cast<const void*>(&DataTestDeviceName),
        reinterpret_cast<const void*>(&DataTestQualityLevel), reinterpret_cast<const void*>(&DataTestSetQualityLevel)};
    static_assert(std::size(kDataTestCalls) == std::size(kDataTestStandIns));

    // The managers keep themselves in static slots. Clearing them at both ends of a test keeps one
    // test's instance from being found by the next.
    void DataTestClearSlots()
    {
        DataStore::InstanceSlot() = nullptr;
        DataCloudSync::InstanceSlot() = nullptr;
        AnalyticsFacade::InstanceSlot() = nullptr;
        Launcher::InstanceSlot() = nullptr;
        TransferHost::InstanceSlot() = nullptr;
    }
}

GameDataEngine& DataEngine() { return g_DataEngine; }

void GameDataTest::SetUp()
{
    // The core fixture goes first: its log recorder has to be registered before the lookup further
    // down picks it up for forwarding.
    GameCoreTest::SetUp();
    g_DataEngine = GameDataEngine{};
    // mkdtemp writes the unique ending into this buffer, so it must be a writable array; the
    // returned pointer refers to the same buffer.
    char pattern[] = "/tmp/velto-data-XXXXXX";
    const char* root = mkdtemp(pattern);
    ASSERT_NE(nullptr, root);
    persistentFolder = std::string(root) + "/persistent";
    contentFolder = std::string(root) + "/content";
    std::filesystem::create_directories(persistentFolder);
    std::filesystem::create_directories(contentFolder);
    g_DataPersistent = persistentFolder;
    g_DataContent = contentFolder;
    // The store opens in the folder just created, so preferences from another test or a real
    // installation are not seen.
    ASSERT_TRUE(PlayerPrefsOpen(persistentFolder.c_str(), "velto-data-test"));
    // The engine's player preferences and JSON utility as the player's start sets them up.
    RegisterManagedSystemCalls();
    RegisterJsonUtilityInternalCalls();
    InstallManagedSerializationLayer();
    InitializeManagedSerialization();
    // SetUp runs once per test, so the builder is taken off before it is added; otherwise the list
    // would gain another copy each time.
    UnregisterSerializationCommandListBuilder(&AddJSONSerializationCommandLists);
    RegisterSerializationCommandListBuilder(&AddJSONSerializationCommandLists);
    CreateJSONTransferCallbackTables();
    g_DataMainThread = std::this_thread::get_id();
    // Taken before the replacement on the next line, since a later lookup would return DataTestLog
    // and make it forward to itself.
    g_DataForwardLog = reinterpret_cast<DataLogFunction>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.DebugLogHandler::Internal_Log")));
    managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&DataTestLog));
    m_Saved.assign(std::size(kDataTestCalls), nullptr);
    for (size_t i = 0; i < std::size(kDataTestCalls); ++i)
    {
        m_Saved[i] = managed::LookupInternalCall(kDataTestCalls[i]);
        managed::AddInternalCall(kDataTestCalls[i], kDataTestStandIns[i]);
    }
    ResetGamePlatformServices();
    DataTestClearSlots();
}

void GameDataTest::TearDown()
{
    DataTestClearSlots();
    ResetGamePlatformServices();
    // The recorder goes back before the core fixture's TearDown, which in turn restores the log
    // function that came before it.
    if (g_DataForwardLog != nullptr)
        managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(g_DataForwardLog));
    GameCoreTest::TearDown();
    for (size_t i = 0; i < std::size(kDataTestCalls); ++i)
        if (m_Saved[i] != nullptr)
            managed::AddInternalCall(kDataTestCalls[i], m_Saved[i]);
    // The store lies inside the folder, so it is closed before the folder is deleted.
    PlayerPrefsClose();
    std::error_code error;
    // Both folders share one temporary root, and removing the parent takes them together. The
    // error code overload reports a failure without throwing, so clean-up does not end the test
    // run.
    std::filesystem::remove_all(std::filesystem::path(persistentFolder).parent_path(), error);
}

void GameDataTest::Advance(float rawDelta)
{
    // Time moves before the frame runs, so scripts in it see the new time. It advances by the
    // scaled delta: raw 0.1 at scale 0.5 adds 0.05.
    g_DataEngine.time += rawDelta * GameClock().engineTimeScale;
    Step(rawDelta);
}

std::string GameDataTest::ReadFile(const std::string& path) const
{
    // A file that cannot be opened reads as an empty text, the same as an empty file; FileThere
    // tells the two apart.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void GameDataTest::WriteFile(const std::string& path, const std::string& text) const
{
    // Replaces the whole content. The stream closes on return, so the text can be read back at
    // once; a missing folder is not created.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool GameDataTest::FileThere(const std::string& path) const { return std::filesystem::exists(path); }

std::string GameDataTest::PrefsText(const char* key) const { return PlayerPrefsGetString(key, "").c_str(); }

void GameDataTest::SetPrefsText(const std::string& text, const char* key) const { (void)PlayerPrefsSetString(key, text.c_str()); }

DataStore* GameDataTest::AddStore() { return AddGame<DataStore>("DataStore"); }
