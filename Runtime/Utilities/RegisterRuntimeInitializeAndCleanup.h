#pragma once
// Start-up and shutdown order of the engine's global state.
//
// Every unit registers, from a static constructor, an initialisation and a cleanup function with an
// order number. The engine core start-up runs the initialisations sorted by order (lower first); the
// shutdown runs the cleanups in the reverse order. The table holds at most 2,000 registrations and
// never allocates; registering past the limit ends the process.
#include <cstdint>

typedef void (*RuntimeInitializeCallback)(void* userData);

// The engine's start-up orders, lowest first. Units that need nothing of the others register with
// kRuntimeInitOrderDefault.
enum RuntimeInitializeOrder : int
{
    // The transform change dispatch: the transform systems register with it while they start.
    kRuntimeInitOrderTransformDispatch = -2,
    // The shared name tables: the common strings and the engine message descriptors.
    kRuntimeInitOrderSharedTables = -1,
    // The object table, the type conversions of the safe read, the scene manager and the rest.
    kRuntimeInitOrderDefault = 0,
};

// One registration table. The process has one (used through RegisterRuntimeInitializeAndCleanup);
// the class stands on its own so that a table can also be exercised in isolation.
class RuntimeInitializeTable
{
public:
    enum { kMaxLimit = 2000 };

    // Appends an entry and returns its handle; past the limit it logs the limit message and ends the
    // process with exit code -1.
    uint64_t Register(RuntimeInitializeCallback init, RuntimeInitializeCallback cleanup, int order, void* userData);
    // Removes the entry with that handle (swapping the last entry into its place); unknown handles are ignored.
    void Unregister(uint64_t handle);
    // Sorts by order and runs every init that has not run yet; entries appended while the pass runs
    // are run in the same pass.
    void ExecuteInitializations();
    // Sorts by order and runs every cleanup from the last entry to the first, clearing the ran flags.
    void ExecuteCleanup();

    uint32_t Count() const { return m_Count; }

private:
    struct Entry
    {
        int32_t order;
        void* userData;
        RuntimeInitializeCallback init;
        RuntimeInitializeCallback cleanup;
        uint64_t handle;
        uint8_t ran;
    };

    void SortByOrder();

    uint32_t m_Count = 0;
    Entry m_Entries[kMaxLimit] = {};
};

// The static registration object: constructed (usually as a file-scope static) it registers with the
// process's table; destroyed at process exit it unregisters.
class RegisterRuntimeInitializeAndCleanup
{
public:
    RegisterRuntimeInitializeAndCleanup(RuntimeInitializeCallback init, RuntimeInitializeCallback cleanup,
                                        int order = kRuntimeInitOrderDefault, void* userData = nullptr);
    ~RegisterRuntimeInitializeAndCleanup();
    RegisterRuntimeInitializeAndCleanup(const RegisterRuntimeInitializeAndCleanup&) = delete;
    RegisterRuntimeInitializeAndCleanup& operator=(const RegisterRuntimeInitializeAndCleanup&) = delete;

    static uint64_t Register(RuntimeInitializeCallback init, RuntimeInitializeCallback cleanup, int order, void* userData);
    static void Unregister(uint64_t handle);
    // Run once by the engine core start-up, after the main thread's temporary allocator and the file
    // system exist; a later call runs only the entries added since.
    static void ExecuteInitializations();
    // Run by the engine core shutdown.
    static void ExecuteCleanup();

    // The process's table.
    static RuntimeInitializeTable& GetTable();

private:
    uint64_t m_Handle;
};
