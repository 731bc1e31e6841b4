#include "Runtime/PluginMessages/PluginMessages.h"

#include <cstring>
#include <new>
#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Transform/Transform.h"

// ---- Strings.
PluginString::PluginString(const char* text) : PluginString(text, text != nullptr ? (int32_t)std::strlen(text) : 0) {}

PluginString::PluginString(const char* text, int32_t length)
{
    if (text == nullptr || length <= 0)
        return;
    m_Length = length;
    m_Buffer = new char[(size_t)length + 1];
    std::memcpy(m_Buffer, text, (size_t)length);
    m_Buffer[length] = 0;
}

PluginString::PluginString(const PluginString& other) : PluginString(other.m_Buffer, other.m_Length) {}

PluginString& PluginString::operator=(const PluginString& other)
{
    if (this != &other)
    {
        PluginString copy(other);
        std::swap(m_Length, copy.m_Length);
        std::swap(m_Buffer, copy.m_Buffer);
    }
    return *this;
}

PluginString::~PluginString() { delete[] m_Buffer; }

// ---- Values.
PluginValue::PluginValue(const PluginValue& other)
    : type(other.type), intValue(other.intValue), floatValue(other.floatValue), stringValue(other.stringValue)
{
    if (other.arrayCount > 0 && other.arrayValue != nullptr)
    {
        arrayValue = new PluginValue[(size_t)other.arrayCount];
        arrayCount = other.arrayCount;
        for (int32_t i = 0; i < arrayCount; ++i)
            arrayValue[i] = other.arrayValue[i];
    }
}

PluginValue& PluginValue::operator=(const PluginValue& other)
{
    if (this != &other)
    {
        PluginValue copy(other);
        std::swap(type, copy.type);
        std::swap(intValue, copy.intValue);
        std::swap(floatValue, copy.floatValue);
        std::swap(stringValue, copy.stringValue);
        std::swap(arrayCount, copy.arrayCount);
        std::swap(arrayValue, copy.arrayValue);
    }
    return *this;
}

PluginValue::~PluginValue() { delete[] arrayValue; }

PluginValue PluginValue::Integer(int32_t value)
{
    PluginValue result;
    result.type = kPluginValueInteger;
    result.intValue = value;
    return result;
}

PluginValue PluginValue::Float(float value)
{
    PluginValue result;
    result.type = kPluginValueFloat;
    result.floatValue = value;
    return result;
}

PluginValue PluginValue::String(const char* text)
{
    PluginValue result;
    result.type = kPluginValueString;
    result.intValue = -1;
    result.floatValue = -1.0f;
    result.stringValue = PluginString(text);
    return result;
}

PluginValue PluginValue::Array(const std::vector<PluginValue>& elements)
{
    PluginValue result;
    result.type = kPluginValueArray;
    if (!elements.empty())
    {
        result.arrayValue = new PluginValue[elements.size()];
        result.arrayCount = (int32_t)elements.size();
        for (size_t i = 0; i < elements.size(); ++i)
            result.arrayValue[i] = elements[i];
    }
    return result;
}

// ---- Conversion.
namespace
{
    constexpr int kPluginValueMaxDepth = 10;
    int s_PluginValueDepth = 0;  // main thread only, like delivery

    struct PluginValueDepth
    {
        PluginValueDepth() { ++s_PluginValueDepth; }
        ~PluginValueDepth() { --s_PluginValueDepth; }
    };

    ScriptingClassPtr PluginCorlibClass(const char* name) { return ScriptingClassFromName(ScriptingGetCorlib(), "System", name); }

    template<class T>
    ScriptingObjectPtr BoxPluginValue(const char* className, T value)
    {
        ScriptingClassPtr klass = PluginCorlibClass(className);
        ScriptingObjectPtr boxed = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
        if (boxed != nullptr)
            std::memcpy(ScriptingObjectUnbox(boxed), &value, sizeof(T));
        return boxed;
    }
}

ScriptingObjectPtr ConvertPluginValue(const PluginValue& value)
{
    PluginValueDepth depth;
    if (s_PluginValueDepth > kPluginValueMaxDepth)
        return nullptr;
    switch (value.type)
    {
        case kPluginValueInteger: return BoxPluginValue("Int32", value.intValue);
        case kPluginValueFloat: return BoxPluginValue("Single", value.floatValue);
        case kPluginValueString:
            return (ScriptingObjectPtr)ScriptingStringNewLen(value.stringValue.CStr(), (size_t)value.stringValue.Length());
        case kPluginValueArray:
        {
            ScriptingClassPtr objectClass = PluginCorlibClass("Object");
            const size_t count = value.arrayValue != nullptr && value.arrayCount > 0 ? (size_t)value.arrayCount : 0;
            ScriptingArrayPtr array = objectClass != nullptr ? ScriptingArrayNew(objectClass, sizeof(ScriptingObjectPtr), count) : nullptr;
            if (array == nullptr)
                return nullptr;
            for (size_t i = 0; i < count; ++i)
                ScriptingArraySetRef(array, i, ConvertPluginValue(value.arrayValue[i]));
            return (ScriptingObjectPtr)array;
        }
        default: return nullptr;
    }
}

// ---- The queue.
PluginMessageQueue& PluginMessageQueue::Get()
{
    // Never destroyed: plugin threads may still queue while the process exits.
    static PluginMessageQueue* queue = new PluginMessageQueue();
    return *queue;
}

void PluginMessageQueue::Enqueue(const PluginMessage& message)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Messages.push_back(message);
}

size_t PluginMessageQueue::Count()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Messages.size();
}

void PluginMessageQueue::Drain()
{
    Mutex::AutoLock lock(m_Mutex);
    for (size_t i = 0; i < m_Messages.size(); ++i)
    {
        // Receivers may queue more and so move the records: the names are taken first.
        const std::string objectName = m_Messages[i].objectName.CStr();
        const std::string methodName = m_Messages[i].methodName.CStr();
        GameObject* gameObject = FindGameObjectByPath(objectName.c_str());
        if (gameObject == nullptr)
        {
            LogPrintf("SendMessage: object %s not found!\n", objectName.c_str());
            continue;
        }
        ScriptingObjectPtr argument = ConvertPluginValue(m_Messages[i].argument);
        if (!GameObjectSendMessage(*gameObject, methodName.c_str(), argument))
            LogPrintf("SendMessage: object %s does not have receiver for function %s!\n", objectName.c_str(), methodName.c_str());
    }
    while (!m_Messages.empty())
        m_Messages.pop_back();
}

void QueuePluginMessage(const char* objectName, const char* methodName, const PluginValue& argument)
{
    PluginMessage message;
    message.objectName = PluginString(objectName);
    message.methodName = PluginString(methodName);
    message.argument = argument;
    PluginMessageQueue::Get().Enqueue(message);
}

void ProcessPluginMessages() { PluginMessageQueue::Get().Drain(); }

extern "C" void VeltoSendMessage(const char* objectName, const char* methodName, const char* message)
{
    QueuePluginMessage(objectName, methodName, PluginValue::String(message));
}
