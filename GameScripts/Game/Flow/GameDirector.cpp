// Stub bodies while the director is built; the managed declaration follows with the real code.
#include "GameScripts/Game/Flow/GameDirector.h"

void GameDirector::ClearSavedRunFlag() {}
int32_t GameDirector::GetRegisteredCount() { return 0; }
void GameDirector::Awake() {}
void GameDirector::ResetRunState() {}
void GameDirector::PrepareScene() {}
void GameDirector::EnableBossPhase() {}
void GameDirector::CompleteRun() {}
void GameDirector::UpdateScoreMultiplier() {}
void GameDirector::BeginRun() {}
void GameDirector::ResetRunServices() {}
void GameDirector::Update() {}
bool GameDirector::IsBossPhase() { return false; }
void GameDirector::ReportRunAnalytics() {}
void GameDirector::PlayerDown() {}
void GameDirector::ResumeRun() {}
void GameDirector::OnActorPassed(managed::String* /*key*/) {}
void GameDirector::SetSecondaryGoal(bool /*value*/) {}
void GameDirector::StartViewSequence(VeltoEngine::Transform* /*followed*/, VeltoEngine::Transform* /*mount*/) {}
void GameDirector::StartClosingCountdown() {}
void GameDirector::Idle() {}
bool GameDirector::IsFreshStart() { return false; }
void GameDirector::PlayRunMusicLater() {}
void GameDirector::StartGame() {}
void GameDirector::ResetPlayerForNewRun() {}
void GameDirector::FinishGame() {}
void GameDirector::AddPoints(int32_t /*points*/) {}
void GameDirector::AddPointsLogged(int32_t /*points*/) {}
void GameDirector::AddCoins(int32_t /*amount*/) {}
void GameDirector::CountSpawn(int32_t /*type*/) {}
void GameDirector::CountKill(int32_t /*type*/) {}
void GameDirector::RegisterObject(managed::Object* /*object*/) {}
void GameDirector::UnregisterObject(managed::Object* /*object*/) {}
float GameDirector::GetDistance() { return 0; }
float GameDirector::GetRunTime() { return 0; }
float GameDirector::GetDifficulty() { return 0; }
float GameDirector::EvaluateDifficultyCurve() { return 0; }
bool GameDirector::GetBossPhase() { return false; }
void GameDirector::SetBossPhase(bool /*value*/) {}
managed::Object* GameDirector::RunIntro() { return nullptr; }
void GameDirector::ClearRunCounters() {}
void GameDirector_ctor(GameDirector*) {}
GameDirector* GameDirector_Find() { return nullptr; }
namespace GameFlow
{
    float GameDelta() { return 0.0f; }
    float GameTimeScale() { return 1.0f; }
    void SetGameTimeScale(float) {}
    void OpenScreen(const char*) {}
    bool CloseScreen(const char*) { return false; }
    void LockCursorForMouseMode() {}
    void PlayMusic(const char*) {}
    void SetPreferenceInt(managed::String*, int32_t) {}
}
void DeclareGameDirectorClasses(managed::Image*) {}
