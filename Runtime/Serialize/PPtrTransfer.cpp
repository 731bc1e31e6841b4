#include "Runtime/Serialize/PPtrTransfer.h"
#include <map>
#include <string>
#include "Runtime/Threads/Mutex.h"

const char* GetPPtrTypeString(const TypeRecord* type)
{
    // Names are kept in map nodes, which never move: the returned texts stay valid.
    static Mutex s_Mutex;
    static std::map<std::string, std::string> s_Names;
    const char* className = type != nullptr ? type->className : "Object";
    Mutex::AutoLock lock(s_Mutex);
    auto it = s_Names.find(className);
    if (it == s_Names.end())
        it = s_Names.emplace(className, std::string("PPtr<") + className + ">").first;
    return it->second.c_str();
}
