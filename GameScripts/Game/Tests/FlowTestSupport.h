#pragma once
// The run's flow in the export layer's world (real game objects and transforms): the engine's frame
// delta, time scale and time answered by a test clock, its log recorded, a game clock in the scene,
// and recording doubles of the higher game libraries in the game's service record: a HUD with its
// toggled objects and item slot, a screen stack, a sound board, a player with a pivot, a track
// manager, actors with keys and an input hub's third-action event.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameServices.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"

class TimeScaler;

// What the doubles saw.
struct FlowRecord
{
    std::vector<std::string> opened;  // screens, in order
    std::vector<std::string> closed;
    // The screens the stack double reports open: an opened one is shown until it is closed.
    std::set<std::string> shown;
    std::vector<std::string> music;
    int oneShots = 0;
    int windowSoundPlays = 0;
    int windowSoundStops = 0;
    float effectsVolume = -1.0f;
    int hidePanelParent = 0;
    std::vector<float> gauge;
    std::vector<std::string> profiles;
    std::vector<float> glow;
    int buildQueue = 0;
    int clearTargets = 0;
    int clearLaterTargets = 0;
    std::vector<std::string> playerCalls;
    // Added through the statistics and weapon members.
    std::vector<std::pair<int, int>> statInts;
    std::vector<std::pair<int, float>> statFloats;
    float health = 10.0f;
    std::vector<std::pair<std::string, int>> attachedGuns;  // object name, mount mode
    std::vector<int> magazines;                              // count of each magazine fitted
};
FlowRecord& Flow();
// The active scene's name the scene manager answers ("TimedRun" at the start of a test).
void SetActiveSceneName(const std::string& name);

// An actor double: its key and taken flag.
struct FlowActor
{
    std::string key;
    bool taken = false;
    int statsCount = 0;
};

class ResumeCountdown;

class FlowTest : public ExportCallTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // One frame of the raw engine delta at the engine's time scale (the engine's delta is their product).
    void Step(float rawDelta, float engineScale = 1.0f);
    // Frames of the raw delta covering the seconds.
    void StepFor(float seconds, float rawDelta = 0.1f, float engineScale = 1.0f);
    // The scene's game clock at the scale (from its next update).
    void SetGameScale(float scale);
    TimeScaler* GameClockScaler() { return m_Clock; }

    // A script of the game's class on a new inactive object; activate it after setting its fields.
    template <class T>
    T* AddInactive(const char* className, GameObject** holder = nullptr)
    {
        GameObject* object = NewGameObject(className, false);
        if (holder != nullptr)
            *holder = object;
        return static_cast<T*>(AddScript(object, GameClass(className))->GetInstance());
    }
    template <class T>
    T* AddActive(const char* className)
    {
        return static_cast<T*>(AddScript(NewGameObject(className), GameClass(className))->GetInstance());
    }
    static managed::Class* GameClass(const char* className);
    static managed::String* Text(const char* text);
    static std::string Std(managed::String* text);

    // A resume countdown with its three digit objects, active.
    ResumeCountdown* NewCountdown();

    // The doubles, each installed into the record on demand.
    void InstallScreenStack();
    void InstallHud(int itemSlots = 1);
    void InstallSoundBoard();
    void InstallTrackManager();
    void InstallActors();
    // The player double: an object "Player" at the position with a pivot child and a controller.
    VeltoEngine::MonoBehaviour* MakePlayer(VeltoEngine::Vector3 position = {});
    // An actor with a key on a new object at the position.
    VeltoEngine::MonoBehaviour* MakeActor(const char* name, const char* key, VeltoEngine::Vector3 position = {});
    FlowActor& ActorOf(VeltoEngine::MonoBehaviour* actor);
    // A generic behaviour of the game's (no messages of its own).
    VeltoEngine::MonoBehaviour* MakeBehaviour(const char* name);

    VeltoEngine::GameObject* hudToggled[3] = {};
    VeltoEngine::GameObject* hudSlotParent = nullptr;
    VeltoEngine::Transform* playerPivot = nullptr;

    // The engine log's lines (their texts), and a count of lines containing the part.
    std::vector<std::string>& LogLines();
    int LogCount(const std::string& part) const;
    // The folder the test's player preferences are stored in.
    const std::string& PrefsFolder() const { return m_PrefsFolder; }

private:
    std::vector<std::unique_ptr<CallDouble>> m_Calls;
    TimeScaler* m_Clock = nullptr;
    std::string m_PrefsFolder;
};
