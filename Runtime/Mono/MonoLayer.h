#pragma once
// The script manager's layer wires the layers below it in one call: the scripting layer's assembly
// table, common-classes record and engine-type table come from the script manager, the class tables'
// calls get the wrappers of engine objects, and the object model clears a wrapper's native pointer
// when its engine object dies. The script component fills the hooks of the object model (handles of
// managed objects, the script message dispatch), of serialization (script binding, class names,
// execution orders), of cloning (a clone's script) and the script manager's own record.
void InstallMonoLayer();
