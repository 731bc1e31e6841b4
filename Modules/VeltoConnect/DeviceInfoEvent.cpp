#include "Modules/VeltoConnect/VeltoConnectClient.h"

// Starter bodies: the device-information event and the advertising-identifier answer come with
// the connect events.
void VeltoConnectClient::UpdateDeviceInfo(bool)
{
}

void VeltoConnectClient::OnAdvertisingId(const core::string&, bool, const core::string&)
{
}
