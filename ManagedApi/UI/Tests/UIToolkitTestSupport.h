#pragma once
// What the toolkit's tests share: the runtime started once with the core module, the toolkit and a
// helper image ("UIToolkitTests.dll"), the log lines the engine's log call received, and reading a
// raised managed exception.
#include <functional>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace uitoolkit_tests
{
    // "<log type> <text>" of every line logged through the debug class since the last Clear.
    std::vector<std::string>& LoggedLines();
    // The colours and floats the helper listeners received, in order.
    std::vector<VeltoEngine::Color>& ReceivedColors();
    std::vector<float>& ReceivedFloats();

    // Delegates over the helper image's static methods: VeltoAction<Color> and VeltoAction<float>
    // recording into the lists above, Predicate<string> that always holds, Comparison<string> that
    // orders by text, descending.
    managed::Delegate* ColorListener();
    managed::Delegate* FloatListener();
    managed::Delegate* AlwaysPredicate();
    managed::Delegate* DescendingComparison();

    // "System.ArgumentException" (the raised exception's full class name), "" when none was raised.
    std::string RaisedBy(const std::function<void()>& call);
    std::string Text(managed::String* string);
    // A method of the class by name and parameter count; fails the test when missing.
    managed::Method* MethodOf(managed::Class* klass, const char* name, int parameterCount);
}
