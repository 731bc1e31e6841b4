#pragma once
// The game's web transfers ("Assembly-CSharp.dll", global namespace). A TransferRequest (a plain
// object) is configured and sent; each Send runs one transfer routine on the registered
// TransferHost's game object, which makes the engine's web request for the method kind, waits for it
// (or for its time-out periods of engine time), reports through the request's events and disposes
// of its web request whenever it ends (done, failed, timed out or stopped).
//   methodKind 0 GET (text), 1 POST of text, 2 PUT of bytes, 3 DELETE, 5 GET of a picture; any other
//   kind makes no request and reports the unsupported-kind failure.
// The header pairs of `headers` are set on the request before it is sent.
#include <cstdint>

#include "GameScripts/Game/Core/GameEvents.h"
#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

namespace managed
{
    class KeyedStoreObject;
}

namespace GameCore
{
    inline constexpr const char* kTransferEmptyAddressText = "TransferRequest: the address is empty";
    inline constexpr const char* kTransferUnsupportedKindText = "TransferRequest: unsupported method kind ";
    inline constexpr const char* kTransferTimeoutText = "TransferRequest: timed out: ";
    inline constexpr const char* kTransferNotFinishedText = "TransferRequest: not finished: ";
    inline constexpr const char* kTransferSeparator = " | ";
}

class TransferRequest : public managed::Object
{
public:
    managed::String* url;                // [""]
    int32_t methodKind;                  // [4]
    managed::String* text;               // [""]
    managed::Array* bytes;               // Byte[] [null]
    int32_t timeoutCount;                // [0]
    float startDelay;                    // [0]
    float timeout;                       // [4], seconds of engine time a period
    managed::KeyedStoreObject* headers;  // Dictionary<string, string> [empty]
    TextEvent* auxTextEvent;
    TextEvent* completedEvent;
    TransferDataEvent* headersEvent;
    TextEvent* failedEvent;
    TransferImageEvent* imageEvent;
};
void TransferRequest_ctor(TransferRequest* self);
TextEvent* TransferRequest_get_auxTextEvent(TransferRequest* self);
TextEvent* TransferRequest_get_completedEvent(TransferRequest* self);
TransferDataEvent* TransferRequest_get_headersEvent(TransferRequest* self);
TextEvent* TransferRequest_get_failedEvent(TransferRequest* self);
TransferImageEvent* TransferRequest_get_imageEvent(TransferRequest* self);
void TransferRequest_set_auxTextEvent(TransferRequest* self, TextEvent* value);
void TransferRequest_set_completedEvent(TransferRequest* self, TextEvent* value);
void TransferRequest_set_headersEvent(TransferRequest* self, TransferDataEvent* value);
void TransferRequest_set_failedEvent(TransferRequest* self, TextEvent* value);
void TransferRequest_set_imageEvent(TransferRequest* self, TransferImageEvent* value);
// An empty address raises the failure and changes nothing; otherwise each sets the fields it takes.
void TransferRequest_Configure(TransferRequest* self, managed::String* url, int32_t methodKind, managed::String* text, int32_t timeoutCount, float timeout);
void TransferRequest_Configure(TransferRequest* self, managed::String* url, int32_t methodKind, managed::Array* bytes, managed::String* text, int32_t timeoutCount,
                               float timeout);
void TransferRequest_Configure(TransferRequest* self, managed::String* url, int32_t methodKind, managed::Array* bytes, int32_t timeoutCount, float timeout);
// Starts the routine on the registered host (none: NullReferenceException).
void TransferRequest_Send(TransferRequest* self);
managed::Object* TransferRequest_TransferRoutine(TransferRequest* self);  // IEnumerator

class TransferHost : public SingletonBehaviour<TransferHost>
{
public:
    managed::String* label;  // not read
};

TransferRequest* NewTransferRequest();

void DeclareWebTransferClasses(managed::Image* image);
