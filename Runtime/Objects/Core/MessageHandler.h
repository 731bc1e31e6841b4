#pragma once
// Engine messages: named notifications that engine code sends to a game object's components.
// Descriptors are ordered and numbered at start-up; a bit table records which class handles which
// message so that sending costs one bit test per component.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Objects/Core/TypeRecord.h"
#include "Runtime/Utilities/dynamic_array.h"

class Component;
class Object;

enum MessageOptions
{
    kSendToScripts = 1 << 0,
    kDontSendToDisabled = 1 << 2,
    kUseNotificationMask = 1 << 3,
};

struct MessageDescriptor
{
    const char* name;
    const char* parameterClassName;  // the managed type scripts receive for an integer parameter
    const TypeRecord* parameterType; // null: the message carries no data
    int32_t options;
    int32_t index;                   // -1 until the descriptors are ordered

    // Declares the message: it joins the descriptor list in the initialisation pass (numbered later by
    // MessageHandlerTable::Initialize).
    MessageDescriptor(const char* name, int32_t options, const TypeRecord* parameterType, const char* parameterClassName);
    MessageDescriptor(const MessageDescriptor&) = delete;
    MessageDescriptor& operator=(const MessageDescriptor&) = delete;
};

// The data sent with a message: one 64-bit value interpreted by the parameter type, and a managed
// object for data only scripts use.
struct MessageData
{
    const TypeRecord* type = nullptr;
    uint64_t value = 0;
    void* scriptParameter = nullptr;

    template<class T> void SetData(T data, const TypeRecord* dataType)
    {
        static_assert(sizeof(T) <= sizeof(value), "message data is one 64-bit value");
        value = 0;
        std::memcpy(&value, &data, sizeof(T));
        type = dataType;
    }
    template<class T> T GetData() const
    {
        T data;
        std::memcpy(&data, &value, sizeof(T));
        return data;
    }
};

typedef void (*MessageHandlerFunction)(Component* receiver, int messageIndex, MessageData& data);
typedef bool (*MessageQueryFunction)(Component* receiver, int messageIndex, MessageData& data);
// A handler of an object that is no component (an asset told by the objects it uses through a user
// list).
typedef void (*ObjectMessageHandlerFunction)(Object* receiver, int messageIndex, MessageData& data);

class MessageHandlerTable
{
public:
    // Keeps the root type and orders and numbers the descriptors.
    void Initialize(const TypeRecord* root);
    void RegisterHandler(const TypeRecord* classType, const MessageDescriptor& message, MessageHandlerFunction handler,
                         const TypeRecord* parameterType);
    // The handler of a class that is no component; its subclasses inherit it.
    void RegisterObjectHandler(const TypeRecord* classType, const MessageDescriptor& message, ObjectMessageHandlerFunction handler);
    // The handler of the receiver's class or of its nearest base that has one; nothing without one.
    void DispatchToObject(Object* receiver, int messageIndex, MessageData& data) const;
    // The fallback dispatcher and query of a class (the script class forwards to managed methods).
    void RegisterClassHandlerHook(const TypeRecord* classType, MessageHandlerFunction dispatcher, MessageQueryFunction query);
    // Builds the bit table once every handler is registered.
    void CheckParameterTypes();
    void Cleanup();

    bool HasBit(uint32_t runtimeTypeIndex, int messageIndex) const
    {
        uint32_t classIndex = runtimeTypeIndex - m_RootIndex;
        if (classIndex >= uint32_t(m_ClassCount) || messageIndex < 0 || messageIndex >= m_MessageCount)
            return false;
        size_t bit = size_t(classIndex) + size_t(messageIndex) * size_t(m_ClassCount);
        return (m_Bits[bit / 64] >> (bit % 64)) & 1;
    }
    // Calls the class's handler for the message, or its fallback dispatcher.
    void Dispatch(Component* receiver, uint32_t runtimeTypeIndex, int messageIndex, MessageData& data) const;
    // A class with the bit set: its handler answers; without one, the fallback query decides.
    bool HasHandlerOrQuery(Component* receiver, uint32_t runtimeTypeIndex, int messageIndex, MessageData& data) const;

    int GetClassCount() const { return m_ClassCount; }
    int GetMessageCount() const { return m_MessageCount; }

private:
    struct ClassEntry
    {
        std::vector<MessageHandlerFunction> handlers;
        std::vector<const TypeRecord*> parameterTypes;
        std::vector<ObjectMessageHandlerFunction> objectHandlers;
        MessageHandlerFunction fallbackDispatcher = nullptr;
        MessageQueryFunction fallbackQuery = nullptr;
    };
    ClassEntry& GetEntry(const TypeRecord* classType);

    const TypeRecord* m_Root = nullptr;
    uint32_t m_RootIndex = 0;
    std::vector<uint64_t> m_Bits;
    std::vector<ClassEntry> m_Classes;
    int m_ClassCount = 0;
    int m_MessageCount = 0;
};

MessageHandlerTable& GetMessageHandlerTable();

// The descriptor list, in declaration order until Initialize orders it.
const dynamic_array<MessageDescriptor*>& GetMessageDescriptorList();
const MessageDescriptor* GetMessageDescriptor(int index);
int GetMaskMessageCount();
