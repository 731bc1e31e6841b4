#pragma once
// The game's data classes as script components of the script component's world, on real files
// and real player preferences: each test gets its own persistent-data and content folders (the
// preferences store opened in the first), the engine's clock, key state, device identifier, frame
// rate, scene loads, graphics device name and quality level answered by the test, and the cloud and analytics members of the platform
// record empty until the test fills them.
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GamePlatformServices.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Tests/GameCoreTestSupport.h"

// What the engine was told and what it answers, as the tests set it.
struct GameDataEngine
{
    float time = 0.0f;                  // scaled time since start
    std::string deviceIdentifier = "device-1";
    bool deviceIdentifierNull = false;
    bool keyODown = false;
    std::vector<int32_t> frameRates;    // set_targetFrameRate calls
    std::vector<std::string> sceneLoads;
    std::string graphicsDeviceName = "Test GPU";
    int32_t qualityLevel = 2;                // the current quality level
    std::vector<int32_t> qualityLevelsSet;   // SetQualityLevel calls
    // Engine calls (the stand-ins above and the log) made off the test's thread.
    int offMainThreadCalls = 0;
};
GameDataEngine& DataEngine();

class GameDataTest : public GameCoreTest
{
protected:
    GameDataTest() = default;
    // The fixture's script manager also loads these test assemblies (the UI toolkit's, for one).
    explicit GameDataTest(std::initializer_list<const char*> testAssemblies) : GameCoreTest(testAssemblies) {}
    void SetUp() override;
    void TearDown() override;

    // A frame of raw delta d that also advances the engine's scaled time.
    void Advance(float rawDelta);
    // Whole files of the test's folders.
    std::string ReadFile(const std::string& path) const;
    void WriteFile(const std::string& path, const std::string& text) const;
    bool FileThere(const std::string& path) const;
    // The stored preferences copy ("" when none).
    std::string PrefsText(const char* key = GameNames::kProgressKey) const;
    void SetPrefsText(const std::string& text, const char* key = GameNames::kProgressKey) const;
    // A data store on its own object (its Awake has run).
    DataStore* AddStore();

    std::string persistentFolder;
    std::string contentFolder;

private:
    std::vector<const void*> m_Saved;
};
