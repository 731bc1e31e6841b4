// The engine half of the network benchmark: 10,000 unreliable-sequenced Transform state updates
// from a server to a client on loopback, each packed by NetworkView::SendState, carried by the peer
// transport and applied by the client's dispatch (NetworkManager::ProcessPacket, HandleStateUpdate).
// Like the raw-UDP baseline it sends bursts of 50 and reads each burst in full before the next.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkView.h"
#include "Modules/Networking/NetworkingLayer.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"
#include "Benchmarks/BenchmarkGoal.h"

namespace
{
    const int kStateSyncUpdates = 10000;
    const int kStateSyncBurst = 50;

    class StateSyncBenchmarkEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideNetworkingClassImplementations();
        }
        void AfterEngineClasses() override
        {
            InstallMiscLayer();
            InstallNetworkingLayer();
        }
    };

    // A server and a connected client, each with a view of one id observing its game object's
    // transform, in the unreliable mode.
    struct StateSyncSession
    {
        NetworkManager* server = nullptr;
        NetworkManager* client = nullptr;
        NetworkView* moving = nullptr;
        Transform* source = nullptr;
        Transform* target = nullptr;
        float step = 0.0f;
        int received = 0;

        static Transform* NewViewed(NetworkManager* manager, const NetworkViewID& viewID, NetworkView*& view)
        {
            GameObject* gameObject = CreateObjectOfType<GameObject>();
            Transform* transform = CreateObjectOfType<Transform>();
            transform->Reset();
            gameObject->AddComponentInternal(transform);
            view = CreateObjectOfType<NetworkView>();
            view->SetNetworkManager(manager);
            view->SetStateSynchronization(kNetworkStateSyncUnreliable);
            gameObject->AddComponentInternal(view);
            view->SetEnabledFlagInternal(true);
            gameObject->Activate();
            view->SetObserved(transform);
            view->SetViewID(viewID);
            return transform;
        }

        bool Pump(const std::function<bool()>& condition)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!condition())
            {
                if (std::chrono::steady_clock::now() > end)
                    return false;
                server->PollNetwork();
                client->PollNetwork();
            }
            return true;
        }

        bool Open()
        {
            server = CreateObjectOfType<NetworkManager>();
            server->Reset();
            client = CreateObjectOfType<NetworkManager>();
            client->Reset();
            if (!server->InitializeServer(2, 0) || client->ConnectToServer("127.0.0.1", server->GetListenPort(), "") != 0)
                return false;
            if (!Pump([&] { return client->m_PeerType == kNetworkClient && server->m_Players.size() == 1; }))
                return false;
            NetworkViewID viewID;
            if (!server->AllocateViewID(viewID))
                return false;
            NetworkView* copy = nullptr;
            source = NewViewed(server, viewID, moving);
            target = NewViewed(client, viewID, copy);
            // The initial state goes first, so that every timed message is an update.
            source->SetLocalTRS(Vector3f(1.5f, 2.5f, -3.5f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
            moving->SendState(moving->GetOwnerAddress(), true);
            return ReadUpdates(0) && Pump([&] { return std::fabs(target->GetLocalPosition().x - 1.5f) < 1e-6f; });
        }

        // Hands the client's packets to its dispatch until count state updates arrived.
        bool ReadUpdates(int count)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            int updates = 0;
            while (updates < count)
            {
                peernet::Packet* packet = client->m_Peer->ReceiveRaw();
                if (packet == nullptr)
                {
                    if (std::chrono::steady_clock::now() > end)
                        return false;
                    // The transport's threads carry the burst: a short sleep leaves them the
                    // processor and the packet queue's lock, which a spinning reader would contend.
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                    continue;
                }
                const unsigned char id = peernet::GetPacketIdentifier(*packet);
                client->m_CurrentPacket = packet;
                client->ProcessPacket(id);
                client->m_CurrentPacket = nullptr;
                client->m_Peer->DeallocatePacket(packet);
                updates += id == kNetworkViewStateUpdateMessage ? 1 : 0;
            }
            received += updates;
            return true;
        }

        bool Transfer()
        {
            for (int sent = 0; sent < kStateSyncUpdates; sent += kStateSyncBurst)
            {
                const int burst = sent + kStateSyncBurst <= kStateSyncUpdates ? kStateSyncBurst : kStateSyncUpdates - sent;
                for (int i = 0; i < burst; ++i)
                {
                    step += 1.0f;
                    source->SetLocalTRS(Vector3f(step, 2.5f, -3.5f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
                    moving->SendState(moving->GetOwnerAddress(), true);
                }
                if (!ReadUpdates(burst))
                    return false;
            }
            // The last update is the one the client shows.
            return target->GetLocalPosition().x == step;
        }
    };

    StateSyncSession* OpenStateSyncSession()
    {
        static StateSyncSession* session = [] {
            if (!StartEngine(EngineStartProfile::kCore))
                return static_cast<StateSyncSession*>(nullptr);
            static StateSyncBenchmarkEnvironment environment;
            environment.SetUp();
            static StateSyncSession opened;
            return opened.Open() ? &opened : nullptr;
        }();
        return session;
    }

    void BM_NetworkStateSync(benchmark::State& state)
    {
        StateSyncSession* session = OpenStateSyncSession();
        if (session == nullptr)
        {
            state.SkipWithError("the server and client did not connect on loopback");
            return;
        }
        for (auto _ : state)
            if (!session->Transfer())
                state.SkipWithError("an update was lost");
        state.SetItemsProcessed(int64_t(state.iterations()) * kStateSyncUpdates);
    }
}

BENCHMARK(BM_NetworkStateSync)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3)->UseRealTime();
