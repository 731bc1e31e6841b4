/*
 * Keeps two independent pieces of global state: a map whose lifetime follows the runtime
 * initialisation and cleanup passes, and a set of 64-bit keys that can be used from several
 * threads. Access to the keys goes through one spin lock, and a callback registered during
 * initialisation empties them before each managed domain unload.
 */
#include "Runtime/Misc/BurstCompilerService.h"

#include <atomic>
#include <utility>

#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/StaticInstanceHolder.h"
#include "Runtime/Utilities/hash_map.h"

namespace
{
    // Keyed by a 64-bit function hash.
    struct BurstCompilerServiceMap
    {
        hash_map<uint64_t, void*> entries{kMemManager};
    };

    StaticInstanceHolder<BurstCompilerServiceMap> s_BurstCompilerService(kMemManager, 16, "Managers", "BurstCompilerService",
                                                                         kStaticInstanceCreatedByInitializationPass, 0);

    // Held only for a few instructions, by any thread.
    class BurstSpinLock
    {
    public:
        // The inner loop only reads, so waiting threads do not keep writing the shared cache line;
        // the exchange is retried once the flag looks clear. Acquire here pairs with release in
        // Unlock, making the previous holder's changes visible. The lock is not recursive: taking
        // it twice on one thread spins forever.
        void Lock()
        {
            while (m_Flag.test_and_set(std::memory_order_acquire))
                while (m_Flag.test(std::memory_order_relaxed)) {}
        }
        void Unlock() { m_Flag.clear(std::memory_order_release); }

    private:
        std::atomic_flag m_Flag = ATOMIC_FLAG_INIT;
    };

    struct BurstSpinLockScope
    {
        explicit BurstSpinLockScope(BurstSpinLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
        ~BurstSpinLockScope() { m_Lock.Unlock(); }
        BurstSpinLock& m_Lock;
    };

    BurstSpinLock s_BurstKeyLock;
    // Used as a set: the mapped byte carries no information and is written as 0.
    hash_map<uint64_t, uint8_t> s_BurstKeys{kMemHashMap};

    void ReleaseBurstKeys()
    {
        BurstSpinLockScope lock(s_BurstKeyLock);
        // Declared after the lock scope and therefore destroyed before it, so the old storage is
        // freed while the lock is still held.
        hash_map<uint64_t, uint8_t> released(std::move(s_BurstKeys));  // leaves the set empty, without storage
    }

    void RegisterBurstDomainUnloadCallback(void*)
    {
        // The pass runs again after a cleanup pass: register once.
        CallbackArray<>& beforeDomainUnload = GetGlobalCallbacks().onBeforeDomainUnload;
        if (!beforeDomainUnload.IsRegistered(&ReleaseBurstKeys))
            beforeDomainUnload.Register(&ReleaseBurstKeys);
    }

    // Only an initialisation function is given, so the domain callback stays registered across a
    // cleanup pass; hence the check before registering.
    RegisterRuntimeInitializeAndCleanup s_BurstDomainUnloadRegistration(&RegisterBurstDomainUnloadCallback, nullptr, 0);
}

bool BurstCompilerServiceExists()
{
    return s_BurstCompilerService.Get() != nullptr;
}

bool AddBurstCompilerServiceKey(uint64_t key)
{
    BurstSpinLockScope lock(s_BurstKeyLock);
    // The second member of the result is true only for a new key: adding 7 twice gives true, then
    // false.
    return s_BurstKeys.insert(key, 0).second;
}

size_t GetBurstCompilerServiceKeyCount()
{
    // The count is exact only under the lock; another thread may change the set as soon as this
    // returns.
    BurstSpinLockScope lock(s_BurstKeyLock);
    return s_BurstKeys.size();
}
