#pragma once
// The connect module's layer: the connect settings' class and the managed image of the analytics
// and remote-settings classes, "VeltoEngine.VeltoConnectModule.dll".
void InstallConnectLayer();
