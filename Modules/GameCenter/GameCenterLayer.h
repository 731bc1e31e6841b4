#pragma once
// The game-centre module's registration: its internal calls join the export layer's list, and its
// start-up connects the bridge to the game service named by VELTO_GAME_SERVICE_URL (none without
// it) and serves the frame step "PostLateUpdate/ExecuteGameCenterCallbacks".
void InstallGameCenterLayer();
void GameCenterModuleInitialize();
void GameCenterModuleCleanup();
