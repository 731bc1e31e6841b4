#include "Runtime/Files/DataDamage.h"

#include <mutex>

namespace
{
    std::mutex g_DamageLock;
    DamagedDataFile g_Damage;
}

void NoteDamagedDataFile(const char* path, const char* problem)
{
    std::lock_guard<std::mutex> lock(g_DamageLock);
    if (!g_Damage.path.empty())
        return;
    g_Damage.path = path != nullptr && path[0] != '\0' ? path : "(unnamed)";
    g_Damage.problem = problem != nullptr ? problem : "";
}

DamagedDataFile GetDamagedDataFile()
{
    std::lock_guard<std::mutex> lock(g_DamageLock);
    return g_Damage;
}
