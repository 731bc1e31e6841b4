#pragma once
// Messages from native plugins to scripts: a plugin names a game object, a method and an argument
// from any thread; the call only queues the message, and once per frame the main thread delivers
// every queued message through the scripts' message dispatch and empties the queue.
#include <cstdint>
#include <vector>

#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threads/Mutex.h"

// An owned, zero-terminated copy of a string; no buffer when the string is null or empty.
class PluginString
{
public:
    PluginString() = default;
    explicit PluginString(const char* text);
    PluginString(const char* text, int32_t length);
    PluginString(const PluginString& other);
    PluginString& operator=(const PluginString& other);
    ~PluginString();

    int32_t Length() const { return m_Length; }
    const char* Buffer() const { return m_Buffer; }
    const char* CStr() const { return m_Buffer != nullptr ? m_Buffer : ""; }

private:
    int32_t m_Length = 0;
    char* m_Buffer = nullptr;
};

enum PluginValueType : int32_t
{
    kPluginValueNone = 0,
    kPluginValueInteger = 2,
    kPluginValueFloat = 3,
    kPluginValueString = 4,
    kPluginValueArray = 5,
};

// A message argument: any type other than 2 to 5 means none. Copies are deep.
class PluginValue
{
public:
    PluginValue() = default;
    PluginValue(const PluginValue& other);
    PluginValue& operator=(const PluginValue& other);
    ~PluginValue();

    static PluginValue Integer(int32_t value);
    static PluginValue Float(float value);
    static PluginValue String(const char* text);
    // An array of the elements, copied.
    static PluginValue Array(const std::vector<PluginValue>& elements);

    int32_t type = kPluginValueNone;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    PluginString stringValue;
    int32_t arrayCount = 0;
    PluginValue* arrayValue = nullptr;
};

struct PluginMessage
{
    PluginString objectName;
    PluginString methodName;
    PluginValue argument;
};

// The process's one queue: created on first use, never destroyed.
class PluginMessageQueue
{
public:
    static PluginMessageQueue& Get();

    void Enqueue(const PluginMessage& message);
    // Delivers every queued message, those queued while delivering included, then empties the
    // queue. Main thread only; holds the queue's lock throughout, so plugin threads wait until the
    // frame's delivery is over while the main thread itself may queue more.
    void Drain();
    size_t Count();

private:
    PluginMessageQueue() = default;
    Mutex m_Mutex;
    std::vector<PluginMessage> m_Messages;
};

// The argument as a managed object: a boxed System.Int32 or System.Single, a string, or an object
// array converted element by element; null for no argument and below ten levels of nesting.
ScriptingObjectPtr ConvertPluginValue(const PluginValue& value);

// Queues a message with a typed argument.
void QueuePluginMessage(const char* objectName, const char* methodName, const PluginValue& argument);

// The native function of the step "PostLateUpdate/ProcessWebSendMessages": drains the queue.
void ProcessPluginMessages();

// The entry point native plugins call, from any thread: queues the message with the string as its
// argument.
extern "C" __attribute__((visibility("default"))) void VeltoSendMessage(const char* objectName, const char* methodName,
                                                                         const char* message);
