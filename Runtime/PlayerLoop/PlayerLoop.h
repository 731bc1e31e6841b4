#pragma once
// The player loop: one call of PlayerLoop is one frame, a tree of a root, seven phases and 115 steps
// kept in one flat node array (a node's descendants follow it). A step calls the native function
// held in its entry of the callback table (read through the entry's address, so a module that
// registers later is still called), or a managed delegate, or runs its own children. The FixedUpdate
// phase repeats its steps while the time manager says a fixed step is due.
#include <cstdint>
#include <vector>
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Utilities/CoreString.h"

typedef void (*PlayerLoopFunction)();
typedef void (*PlayerLoopDisplayFunction)(int displayIndex);

enum
{
    kPlayerLoopStepCount = 115,
    kPlayerLoopPhaseCount = 7,
    kDefaultPlayerLoopNodeCount = 1 + kPlayerLoopPhaseCount + kPlayerLoopStepCount,
};

// Indices of the steps the core registers (and the ones tests name).
enum PlayerLoopStep
{
    kStepPlayerUpdateTime = 0,
    kStepRendererNotifyInvisible = 21,
    kStepPlayerCleanupCachedData = 22,
    kStepFirstFixedUpdate = 38,
    kStepLastFixedUpdate = 51,
    kStepPlayerSendFrameStarted = 76,
    kStepPlayerUpdateCanvases = 82,
    kStepUpdateCustomRenderTextures = 86,
    kStepPlayerEmitCanvasGeometry = 95,
    kStepFinishFrameRendering = 97,
    kStepBatchModeUpdate = 98,
    kStepPlayerSendFrameComplete = 99,
    kStepPresentAfterDraw = 101,
    kStepPlayerSendFramePostPresent = 103,
};

// The process-wide callback table: the managed type of each step, its native function, and the
// hooks the frame steps call when set.
struct PlayerLoopCallbacks
{
    void* types[kPlayerLoopStepCount];                   // entries 0 to 114
    PlayerLoopFunction steps[kPlayerLoopStepCount];      // entries 115 to 229
    void* reserved230;
    PlayerLoopFunction beforeCanvasUpdate;               // 231, step PlayerUpdateCanvases
    PlayerLoopFunction afterCanvasUpdate;                // 232
    PlayerLoopFunction afterEmitCanvasGeometry;          // 233, step PlayerEmitCanvasGeometry, second
    PlayerLoopFunction emitCanvasGeometry;               // 234, step PlayerEmitCanvasGeometry, first
    PlayerLoopDisplayFunction renderDisplayCanvases;     // 235, per active display
    PlayerLoopDisplayFunction renderDisplayGUI;          // 236
    PlayerLoopFunction xrFrameStarted;                   // 237
    PlayerLoopFunction xrFrameComplete;                  // 238
    PlayerLoopFunction xrFramePostPresent;               // 239
    void* reserved240;
    PlayerLoopFunction beforeRender;                     // 241, after 237
    void* reserved242;
    PlayerLoopFunction cleanupTextCaches;                // 243
};
PlayerLoopCallbacks& GetPlayerLoopCallbacks();

// A managed delegate's target: a handle (-1 for none), or the object held directly (kind 2).
struct PlayerLoopDelegateTarget
{
    intptr_t handle = -1;
    int32_t kind = 0;
    void* object = nullptr;
};

struct PlayerLoopNode
{
    core::string name;
    uint64_t descendantCount = 0;
    void* type = nullptr;
    PlayerLoopDelegateTarget delegateTarget;
    void* delegateMethod = nullptr;
    PlayerLoopFunction* nativeFunction = nullptr;
    bool (*loopCondition)() = nullptr;
};

// The step and phase names ("PlayerUpdateTime"; "Initialization").
const char* GetPlayerLoopStepName(int step);
const char* GetPlayerLoopPhaseName(int phase);
// The phase a step belongs to.
int GetPlayerLoopStepPhase(int step);

// The table services a core step calls (PlayerLoopServices' table of steps), written into services;
// answers their number: 0 for the steps of other modules and for those that call none.
int GetPlayerLoopStepServices(int step, PlayerLoopService (&services)[2]);

// The layer's one wiring call at start-up, after the modules have written their steps: writes the
// core native steps into the callback table, registers the services this layer owns and makes the
// time manager the delayed calls' clock and the loading's first-frame mark.
void InstallPlayerLoopLayer();
// What the installer fills (PlayerLoopLayer.cpp): the core native steps in the callback table, and
// in the record the services this layer owns (the background worker's main-thread callbacks, the
// preload manager's update, the memory manager's frame maintenance).
void FillPlayerLoopLayer(PlayerLoopServices& loop);
void PlayerLoop();
void BuildDefaultPlayerLoop();
void RunPlayerLoopNodes(const PlayerLoopNode& node);
void ReleasePlayerLoopBuffers();
const std::vector<PlayerLoopNode>& GetDefaultPlayerLoop();
// Publishes a replacement loop (copied into the free replacement buffer); it runs from the next frame.
void SetPendingPlayerLoop(const std::vector<PlayerLoopNode>& nodes);

bool IsWorldPlayingThisFrame();
bool IsPlayerLoopRendering();
void SetPlayerLoopRendering(bool rendering);
void SetTargetFrameRate(int frameRate);
int GetTargetFrameRate();
float GetEffectiveTargetFrameRate();
void SleepTenMilliseconds();
