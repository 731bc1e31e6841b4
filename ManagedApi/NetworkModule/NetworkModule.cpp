#include "ManagedApi/NetworkModule/NetworkModule.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    void DeclareNetworkModule(managed::Image* image)
    {
        using namespace managed;
        using namespace VeltoEngine;
        constexpr const char* kNamespace = "VeltoEngine";

        auto player = DeclareValueType<NetworkPlayer>(image, kNamespace, "NetworkPlayer");
        player.Field("index", &NetworkPlayer::index, kFieldPrivate);

        auto viewID = DeclareValueType<VeltoEngine::NetworkViewID>(image, kNamespace, "NetworkViewID");
        viewID.Field("levelPrefix", &VeltoEngine::NetworkViewID::levelPrefix, kFieldPrivate);
        viewID.Field("id", &VeltoEngine::NetworkViewID::id, kFieldPrivate);
        viewID.Field("type", &VeltoEngine::NetworkViewID::type, kFieldPrivate);

        auto info = DeclareValueType<NetworkMessageInfo>(image, kNamespace, "NetworkMessageInfo");
        info.Field("m_TimeStamp", &NetworkMessageInfo::timestamp, kFieldPrivate);
        info.Field("m_Sender", &NetworkMessageInfo::sender, kFieldPrivate);
        info.Field("m_ViewID", &NetworkMessageInfo::viewID, kFieldPrivate);

        auto error = DeclareEnum<NetworkConnectionError>(image, kNamespace, "NetworkConnectionError");
        error.Constant("NoError", NetworkConnectionError::NoError, error.Get());
        error.Constant("CreateSocketOrThreadFailure", NetworkConnectionError::CreateSocketOrThreadFailure, error.Get());
        error.Constant("ConnectNotQueued", NetworkConnectionError::ConnectNotQueued, error.Get());
        error.Constant("InternalDirectConnectFailed", NetworkConnectionError::InternalDirectConnectFailed, error.Get());
        error.Constant("ConnectionFailed", NetworkConnectionError::ConnectionFailed, error.Get());
        error.Constant("AlreadyConnectedToServer", NetworkConnectionError::AlreadyConnectedToServer, error.Get());
        error.Constant("TooManyConnectedPlayers", NetworkConnectionError::TooManyConnectedPlayers, error.Get());
        error.Constant("RSAPublicKeyMismatch", NetworkConnectionError::RSAPublicKeyMismatch, error.Get());
        error.Constant("ConnectionBanned", NetworkConnectionError::ConnectionBanned, error.Get());
        error.Constant("InvalidPassword", NetworkConnectionError::InvalidPassword, error.Get());
        error.Constant("NATTargetNotConnected", NetworkConnectionError::NATTargetNotConnected, error.Get());
        error.Constant("NATTargetConnectionLost", NetworkConnectionError::NATTargetConnectionLost, error.Get());
        error.Constant("NATPunchthroughFailed", NetworkConnectionError::NATPunchthroughFailed, error.Get());

        auto disconnection = DeclareEnum<NetworkDisconnection>(image, kNamespace, "NetworkDisconnection");
        disconnection.Constant("Disconnected", NetworkDisconnection::Disconnected, disconnection.Get());
        disconnection.Constant("LostConnection", NetworkDisconnection::LostConnection, disconnection.Get());

        auto event = DeclareEnum<MasterServerEvent>(image, kNamespace, "MasterServerEvent");
        event.Constant("RegistrationFailedGameType", MasterServerEvent::RegistrationFailedGameType, event.Get());
        event.Constant("RegistrationFailedGameName", MasterServerEvent::RegistrationFailedGameName, event.Get());
        event.Constant("RegistrationFailedNoServer", MasterServerEvent::RegistrationFailedNoServer, event.Get());
        event.Constant("RegistrationSucceeded", MasterServerEvent::RegistrationSucceeded, event.Get());
        event.Constant("HostListReceived", MasterServerEvent::HostListReceived, event.Get());

        auto stream = DeclareClass<BitStream>(image, kNamespace, "BitStream", nullptr, kClassPublic | kClassSealed);
        stream.Field("m_Ptr", &BitStream::m_Ptr, kFieldPrivate);
    }

    bool g_NetworkModuleRegistered = false;
}

void RegisterNetworkModuleImage()
{
    if (g_NetworkModuleRegistered)
        return;
    g_NetworkModuleRegistered = true;
    managed::RegisterImageContents(VeltoEngine::kNetworkModuleImageName, &DeclareNetworkModule);
}
