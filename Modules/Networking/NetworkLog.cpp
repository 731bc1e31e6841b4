/*
 * Filters multiplayer log calls by debug level and posts them as log entries. The level-bound
 * functions ask NetworkLogLevel first and return before any formatting when the level is too low;
 * NetworkError and NetworkMessage skip that test. Both kinds end in NetworkLogPost, which formats
 * the text and ties it to the context object.
 */
#include "Modules/Networking/NetworkLog.h"

#include <cstdarg>
#include <cstdio>

#include "Modules/Networking/NetworkManager.h"
#include "Runtime/Objects/Core/BaseObject.h"

namespace
{
    int NetworkLogLevel()
    {
        const NetworkManager* manager = GetNetworkManagerPtr();
        return manager != nullptr ? manager->GetDebugLevel() : kNetworkLogErrors;
    }

    void NetworkLogPost(const Object* context, int mode, const char* format, va_list args)
    {
        // vsnprintf cuts a longer text to 4095 characters plus the terminator, so a very long
        // message loses its end.
        char text[4096];
        std::vsnprintf(text, sizeof(text), format, args);
        LogEntry entry;
        entry.message = text;
        entry.file = __FILE__;
        entry.line = __LINE__;
        entry.mode = mode;
        entry.instanceID = context != nullptr ? context->GetInstanceID() : 0;
        PostLogEntry(entry);
    }
}

// Expands inside functions whose parameters are named context and format. At level 1 an
// informational call passes (1 < 1 is false) and a full one returns (1 < 2 is true).
#define VELTO_NETWORK_LOG_AT(minimumLevel, mode)           \
    if (NetworkLogLevel() < (minimumLevel))                \
        return;                                            \
    va_list args;                                          \
    va_start(args, format);                                \
    NetworkLogPost(context, (mode), format, args);         \
    va_end(args)

void NetworkLogError(const Object* context, const char* format, ...) { VELTO_NETWORK_LOG_AT(kNetworkLogErrors, kLogModeError); }
void NetworkLogInfo(const Object* context, const char* format, ...) { VELTO_NETWORK_LOG_AT(kNetworkLogInformational, kLogModeLog); }
void NetworkLogFull(const Object* context, const char* format, ...) { VELTO_NETWORK_LOG_AT(kNetworkLogFull, kLogModeLog); }

void NetworkError(const Object* context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    NetworkLogPost(context, kLogModeError, format, args);
    va_end(args);
}

void NetworkMessage(const Object* context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    NetworkLogPost(context, kLogModeLog, format, args);
    va_end(args);
}

#undef VELTO_NETWORK_LOG_AT
