#pragma once
// Changes to the message descriptor list after start-up, for a module that goes away.
struct MessageDescriptor;

// Takes a descriptor out of the list; it keeps its index until the next
// MessageHandlerTable::Initialize numbers the rest again.
void RemoveMessageDescriptor(const MessageDescriptor& descriptor);
