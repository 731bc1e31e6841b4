#pragma once
// The immediate-mode GUI module's layer: the module object behind IIMGUI, the GUI manager's
// player-loop step and per-display repaint, and the GUI texture drawing of the export layer.
void InstallIMGUILayer();
