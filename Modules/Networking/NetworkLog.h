#pragma once
// The multiplayer layer's logging at the three levels of the network manager's "m_DebugLevel"
// (0 errors only, 1 informational, 2 full). Each call reads the level of the manager in slot 13
// (0 without one) and posts the entry with the context object's instance id.
#include "Runtime/Logging/LogAssert.h"

class Object;

enum NetworkDebugLevel
{
    kNetworkLogErrors = 0,
    kNetworkLogInformational = 1,
    kNetworkLogFull = 2,
};

// An error, at every level.
void NetworkLogError(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A plain message at level 1 or more.
void NetworkLogInfo(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A plain message at level 2.
void NetworkLogFull(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Posted always, whatever the level: an error, or a plain message.
void NetworkError(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NetworkMessage(const Object* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
