#pragma once
// The managed side of the start-up methods, kept apart from the manager's object-model code.

// Finds the class by assembly, namespace ("" for the global one) and name, then the method of that
// name with any number of parameters in the class or its bases, and invokes it as a static method
// without arguments; an exception is logged by the invocation. False, without a message, when the
// class or the method is missing.
[[nodiscard]] bool InvokeStartupMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
