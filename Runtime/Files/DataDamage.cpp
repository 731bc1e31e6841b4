/*
 * Holds one process-wide record of a damaged data file under a mutex, with an atomic flag beside
 * it so that asking whether there is one takes no lock. A non-empty path is what marks the record
 * as set, so the first note stays until it is cleared.
 */
#include "Runtime/Files/DataDamage.h"

#include <atomic>
#include <cstdarg>
#include <mutex>

#include "Runtime/Logging/LogAssert.h"

namespace
{
    std::mutex g_DamageLock;
    DamagedDataFile g_Damage;
    std::atomic<bool> g_DamageNoted{false};

    void PrintErrorLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
    void PrintErrorLine(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        PrintToConsole(kPrintError, format, args);
        va_end(args);
    }
}

void NoteDamagedDataFile(const char* path, const char* problem)
{
    std::lock_guard<std::mutex> lock(g_DamageLock);
    if (!g_Damage.path.empty())
        return;
    // An empty path would read as no damage, so a null or empty one is stored under a placeholder
    // name.
    g_Damage.path = path != nullptr && path[0] != '\0' ? path : "(unnamed)";
    g_Damage.problem = problem != nullptr ? problem : "";
    g_DamageNoted.store(true, std::memory_order_release);
}

void ClearDamagedDataFile()
{
    std::lock_guard<std::mutex> lock(g_DamageLock);
    g_Damage = DamagedDataFile();
    g_DamageNoted.store(false, std::memory_order_release);
}

bool DamagedDataFileNoted() { return g_DamageNoted.load(std::memory_order_acquire); }

DamagedDataFile GetDamagedDataFile()
{
    std::lock_guard<std::mutex> lock(g_DamageLock);
    return g_Damage;
}

bool PrintDamagedDataFileQuit()
{
    // Works on a copy, so the lock is not held while printing.
    const DamagedDataFile damage = GetDamagedDataFile();
    if (damage.path.empty())
        return false;
    // A start that names the damage where it finds it and again where it ends says it once.
    static std::atomic<bool> printed{false};
    // Later calls still return true, and ClearDamagedDataFile does not bring the line back.
    if (printed.exchange(true))
        return true;
    PrintErrorLine("The player data file '%s' could not be read (%s), quitting player!\n", damage.path.c_str(), damage.problem.c_str());
    return true;
}
