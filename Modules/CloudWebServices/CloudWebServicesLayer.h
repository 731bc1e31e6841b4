#pragma once
// The cloud web services' layer: the services manager behind the "EarlyUpdate/CloudWebServicesUpdate"
// step, its start-up and clean-up.
void InstallCloudWebServicesLayer();
// Stops every started service.
void CloudWebServicesModuleCleanup();
