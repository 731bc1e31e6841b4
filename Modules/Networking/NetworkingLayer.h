#pragma once
// The multiplayer layer's registration: the network managers' per-frame update and quit hooks in
// the player loop, and the managed image "VeltoEngine.NetworkModule.dll".
void InstallNetworkingLayer();

// The frame steps "PreLateUpdate/UpdateNetworkManager" (slot 13) and
// "PreLateUpdate/UpdateMasterServerInterface" (slot 14): the update of the manager in the slot.
void NetworkManagersUpdate(int slot);

// Gives the class registry the layer's classes (the network manager, the master server interface and the network view).
void ProvideNetworkingClassImplementations();
