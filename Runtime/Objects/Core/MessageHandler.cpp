#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/Core/MessageDescriptorList.h"

#include <algorithm>
#include <map>
#include <string>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

// The descriptor list exists from the initialisation pass (order -1, before the descriptors append
// themselves at order 0) to the cleanup pass.
static dynamic_array<MessageDescriptor*>* gDescriptorList = nullptr;

static void CreateDescriptorList(void*)
{
    if (gDescriptorList == nullptr)
        gDescriptorList = VELTO_NEW(dynamic_array<MessageDescriptor*>, kMemBaseObject, kMemBaseObject);
}

static void DestroyDescriptorList(void*)
{
    GetMessageHandlerTable().Cleanup();
    VELTO_DELETE(gDescriptorList, kMemBaseObject);
    gDescriptorList = nullptr;
}

static RegisterRuntimeInitializeAndCleanup sDescriptorListRegistration(&CreateDescriptorList, &DestroyDescriptorList, kRuntimeInitOrderSharedTables);

static dynamic_array<MessageDescriptor*>& DescriptorList()
{
    CreateDescriptorList(nullptr);
    return *gDescriptorList;
}

static void AppendDescriptor(void* descriptor)
{
    auto& list = DescriptorList();
    for (MessageDescriptor* existing : list)
        if (existing == descriptor)
            return;
    list.push_back(static_cast<MessageDescriptor*>(descriptor));
}

static int gMaskMessageCount = 0;

MessageDescriptor::MessageDescriptor(const char* name_, int32_t options_, const TypeRecord* parameterType_, const char* parameterClassName_)
    : name(name_), parameterClassName(parameterClassName_), parameterType(parameterType_), options(options_), index(-1)
{
    RegisterRuntimeInitializeAndCleanup::Register(&AppendDescriptor, nullptr, kRuntimeInitOrderDefault, this);
}

const dynamic_array<MessageDescriptor*>& GetMessageDescriptorList() { return DescriptorList(); }

const MessageDescriptor* GetMessageDescriptor(int index)
{
    const auto& list = DescriptorList();
    return index >= 0 && size_t(index) < list.size() ? list[index] : nullptr;
}

void RemoveMessageDescriptor(const MessageDescriptor& descriptor)
{
    auto& list = DescriptorList();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == &descriptor)
        {
            list.erase(it);
            return;
        }
}

int GetMaskMessageCount() { return gMaskMessageCount; }

MessageHandlerTable& GetMessageHandlerTable()
{
    static MessageHandlerTable table;
    return table;
}

static bool SameClassName(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

static void RegisterMessageDescriptors()
{
    auto& list = DescriptorList();
    std::map<std::string, MessageDescriptor*> byName;
    for (MessageDescriptor* descriptor : list)
    {
        auto inserted = byName.emplace(descriptor->name, descriptor);
        if (inserted.second)
            continue;
        const MessageDescriptor* first = inserted.first->second;
        if (first->parameterType != descriptor->parameterType || !SameClassName(first->parameterClassName, descriptor->parameterClassName))
        {
            std::string message = std::string("There are conflicting definitions of the message: ") + descriptor->name +
                ". The parameter of one message has to be the same across all definitions of that message.";
            ErrorString(message.c_str());
        }
        if (first->options != descriptor->options)
        {
            std::string message = std::string("There are conflicting options of the message: ") + descriptor->name;
            ErrorString(message.c_str());
        }
    }

    std::sort(list.begin(), list.end(), [](const MessageDescriptor* a, const MessageDescriptor* b) {
        bool aMask = (a->options & kUseNotificationMask) != 0;
        bool bMask = (b->options & kUseNotificationMask) != 0;
        if (aMask != bMask)
            return aMask;
        return std::strcmp(a->name, b->name) < 0;
    });

    gMaskMessageCount = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        list[i]->index = int32_t(i);
        if (list[i]->options & kUseNotificationMask)
            ++gMaskMessageCount;
    }
    if (gMaskMessageCount > 32)
        ErrorStringFormat("Too many mask messages: %d (at most 32)", gMaskMessageCount);
}

void MessageHandlerTable::Initialize(const TypeRecord* root)
{
    // The build's own descriptors live in one unit; naming one keeps that unit in the link.
    (void)&kOnAnimatorIKMessage;
    m_Root = root;
    m_RootIndex = root->runtimeTypeIndex;
    RegisterMessageDescriptors();
}

MessageHandlerTable::ClassEntry& MessageHandlerTable::GetEntry(const TypeRecord* classType)
{
    size_t needed = std::max<size_t>(classType->runtimeTypeIndex - m_RootIndex + 1, m_Root->descendantCount);
    if (m_Classes.size() < needed)
        m_Classes.resize(needed);
    return m_Classes[classType->runtimeTypeIndex - m_RootIndex];
}

void MessageHandlerTable::RegisterHandler(const TypeRecord* classType, const MessageDescriptor& message,
                                          MessageHandlerFunction handler, const TypeRecord* parameterType)
{
    if (message.index < 0)
        return;
    ClassEntry& entry = GetEntry(classType);
    if (entry.handlers.size() <= size_t(message.index))
    {
        entry.handlers.resize(message.index + 1, nullptr);
        entry.parameterTypes.resize(message.index + 1, nullptr);
    }
    entry.handlers[message.index] = handler;
    entry.parameterTypes[message.index] = parameterType;
}

void MessageHandlerTable::RegisterObjectHandler(const TypeRecord* classType, const MessageDescriptor& message, ObjectMessageHandlerFunction handler)
{
    if (message.index < 0)
        return;
    ClassEntry& entry = GetEntry(classType);
    if (entry.objectHandlers.size() <= size_t(message.index))
        entry.objectHandlers.resize(message.index + 1, nullptr);
    entry.objectHandlers[message.index] = handler;
}

void MessageHandlerTable::DispatchToObject(Object* receiver, int messageIndex, MessageData& data) const
{
    if (receiver == nullptr || messageIndex < 0)
        return;
    for (const TypeRecord* type = GetTypeByRuntimeIndex(receiver->GetRuntimeTypeIndex()); type != nullptr; type = type->base)
    {
        const uint32_t index = type->runtimeTypeIndex - m_RootIndex;
        if (index >= m_Classes.size())
            continue;
        const std::vector<ObjectMessageHandlerFunction>& handlers = m_Classes[index].objectHandlers;
        if (size_t(messageIndex) < handlers.size() && handlers[messageIndex] != nullptr)
        {
            handlers[messageIndex](receiver, messageIndex, data);
            return;
        }
    }
}

void MessageHandlerTable::RegisterClassHandlerHook(const TypeRecord* classType, MessageHandlerFunction dispatcher, MessageQueryFunction query)
{
    ClassEntry& entry = GetEntry(classType);
    entry.fallbackDispatcher = dispatcher;
    entry.fallbackQuery = query;
}

void MessageHandlerTable::CheckParameterTypes()
{
    const auto& messages = DescriptorList();
    if (m_Classes.size() < m_Root->descendantCount)
        m_Classes.resize(m_Root->descendantCount);

    for (size_t j = 0; j < m_Classes.size(); ++j)
    {
        ClassEntry& entry = m_Classes[j];
        entry.handlers.resize(messages.size(), nullptr);
        entry.parameterTypes.resize(messages.size(), nullptr);
        const TypeRecord* type = GetTypeByRuntimeIndex(uint32_t(j) + m_RootIndex);
        if (type == nullptr)
            continue;
        for (const TypeRecord* base = type->base; base != nullptr; base = base->base)
        {
            uint32_t baseIndex = base->runtimeTypeIndex - m_RootIndex;
            if (baseIndex >= m_Classes.size())
                continue;
            const ClassEntry& baseEntry = m_Classes[baseIndex];
            for (size_t k = 0; k < messages.size() && k < baseEntry.handlers.size(); ++k)
            {
                if (entry.handlers[k] == nullptr && baseEntry.handlers[k] != nullptr)
                {
                    entry.handlers[k] = baseEntry.handlers[k];
                    entry.parameterTypes[k] = baseEntry.parameterTypes[k];
                }
            }
            if (entry.fallbackDispatcher == nullptr && baseEntry.fallbackDispatcher != nullptr)
            {
                entry.fallbackDispatcher = baseEntry.fallbackDispatcher;
                entry.fallbackQuery = baseEntry.fallbackQuery;
            }
        }
    }

    m_ClassCount = int(m_Classes.size());
    m_MessageCount = int(messages.size());
    m_Bits.assign((size_t(m_ClassCount) * size_t(m_MessageCount) + 63) / 64, 0);

    for (int j = 0; j < m_ClassCount; ++j)
    {
        const ClassEntry& entry = m_Classes[j];
        for (int k = 0; k < m_MessageCount; ++k)
        {
            const MessageDescriptor* message = messages[k];
            bool handles = entry.handlers[k] != nullptr || (entry.fallbackDispatcher != nullptr && (message->options & kSendToScripts));
            const TypeRecord* handlerParameter = entry.parameterTypes[k];
            if (handles && entry.handlers[k] != nullptr && handlerParameter != nullptr && handlerParameter != message->parameterType)
            {
                ErrorStringFormat("The message: %s in the class with type index: %d uses a parameter type that is different from the message's parameter type: %s != %s.",
                                  message->name, j, handlerParameter->className,
                                  message->parameterType ? message->parameterType->className : "null");
                handles = false;
            }
            if (handles)
            {
                size_t bit = size_t(j) + size_t(k) * size_t(m_ClassCount);
                m_Bits[bit / 64] |= uint64_t(1) << (bit % 64);
            }
        }
    }
}

void MessageHandlerTable::Cleanup()
{
    m_Bits.clear();
    m_Bits.shrink_to_fit();
    m_Classes.clear();
    m_Classes.shrink_to_fit();
    m_ClassCount = 0;
    m_MessageCount = 0;
}

void MessageHandlerTable::Dispatch(Component* receiver, uint32_t runtimeTypeIndex, int messageIndex, MessageData& data) const
{
    const ClassEntry& entry = m_Classes[runtimeTypeIndex - m_RootIndex];
    MessageHandlerFunction handler = entry.handlers[messageIndex];
    if (handler == nullptr)
        handler = entry.fallbackDispatcher;
    if (handler != nullptr)
        handler(receiver, messageIndex, data);
}

bool MessageHandlerTable::HasHandlerOrQuery(Component* receiver, uint32_t runtimeTypeIndex, int messageIndex, MessageData& data) const
{
    const ClassEntry& entry = m_Classes[runtimeTypeIndex - m_RootIndex];
    if (entry.handlers[messageIndex] != nullptr)
        return true;
    const MessageDescriptor* message = DescriptorList()[messageIndex];
    if (entry.fallbackDispatcher != nullptr && (message->options & kSendToScripts) && entry.fallbackQuery != nullptr)
        return entry.fallbackQuery(receiver, messageIndex, data);
    return false;
}
