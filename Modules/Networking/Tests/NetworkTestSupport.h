#pragma once
// What the multiplayer layer's tests share: the process (the object model with the transform, the
// network manager and view classes, and a recorder component that hears the layer's nine engine
// messages), a log capture, managers made and deleted by the test, and a pump that polls managers
// until a condition holds.
#include <functional>
#include <string>
#include <vector>

#include "Modules/Networking/NetworkManager.h"
#include "Runtime/Logging/LogAssert.h"

class GameObject;

namespace networktest
{
    // "OnPlayerConnected 1", "OnConnectedToServer", ... in the order the messages arrived, with the
    // name of the receiving game object first when a test has several ("server: ...").
    std::vector<std::string>& ReceivedMessages();

    // Every entry posted while it lives, one line each.
    class NetworkLogCapture
    {
    public:
        NetworkLogCapture();
        ~NetworkLogCapture();
        NetworkLogCapture(const NetworkLogCapture&) = delete;
        NetworkLogCapture& operator=(const NetworkLogCapture&) = delete;
        const std::string& Text() const { return m_Text; }
        int Count(const std::string& text) const;
        bool Contains(const std::string& text) const { return Count(text) > 0; }
        void Clear() { m_Text.clear(); }

    private:
        static void OnLogEntry(const void* self, const LogEntry& entry, LogType type, bool isMainThread);
        std::string m_Text;
    };

    // A manager made for the test (not in slot 13 unless installed); deleted at the end.
    NetworkManager* NewNetworkManager();
    void DeleteNetworkManager(NetworkManager* manager);
    // Puts the manager in slot 13 (the layer's logging reads its level there); the previous one
    // comes back after the test.
    void InstallInSlot(NetworkManager* manager);

    // A game object with a transform and the message recorder, active.
    GameObject* NewRecorderObject(const char* name);
    // An enabled network view on an active game object of its own, listed by the manager.
    NetworkView* NewNetworkView(NetworkManager* manager);

    // A packet from the sender with the given bytes, dispatched by its id as PollNetwork does.
    void DispatchPacket(NetworkManager& manager, const peernet::SystemAddress& sender, const std::vector<uint8_t>& bytes,
                        peernet::RakNetGUID guid = peernet::RakNetGUID(7));
    void DispatchPacket(NetworkManager& manager, const peernet::SystemAddress& sender, const peernet::BitStream& stream);
    // 127.0.0.1 on the port.
    peernet::SystemAddress LoopbackAddress(uint16_t port);

    // Runs during every recorded message (null: none), so that a test sees the state scripts see.
    std::function<void(const std::string& message)>& OnMessage();

    // Polls the managers until the condition holds or the seconds pass; true when it held.
    bool PumpUntil(const std::vector<NetworkManager*>& managers, const std::function<bool()>& condition, double seconds = 30.0);
}
