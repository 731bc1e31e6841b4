/*
 * Turns queue text into a number: an upper-cased copy is matched by prefix against five named
 * queues, and a signed decimal offset may follow the name.
 */
#include "Runtime/Shaders/ShaderAsset/ShaderRenderQueue.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

bool ParseShaderRenderQueue(const char* text, int32_t& outQueue)
{
    static const struct
    {
        const char* name;
        int32_t queue;
    } kQueues[] = {{"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};
    // The output is written only on success, so a caller's default survives a false result.
    if (text == nullptr)
        return false;
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    for (const auto& queue : kQueues)
    {
        const size_t length = std::strlen(queue.name);
        if (upper.size() < length || upper.compare(0, length, queue.name) != 0)
            continue;
        if (upper.size() == length)
        {
            outQueue = queue.queue;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        // Cleared first because strtol sets errno on overflow but does not reset it.
        errno = 0;
        const long offset = std::strtol(rest, &end, 10);
        if (end == rest)
            continue;
        // An offset outside the 32-bit range saturates instead of wrapping.
        const long long sum = (long long)queue.queue + (errno == ERANGE ? (offset < 0 ? LLONG_MIN / 2 : LLONG_MAX / 2) : (long long)offset);
        // "Geometry+10" gives 2010. The halved limits above leave room to add the queue's base
        // without overflow.
        outQueue = int32_t(sum < INT32_MIN ? INT32_MIN : (sum > INT32_MAX ? INT32_MAX : sum));
        return true;
    }
    return false;
}
