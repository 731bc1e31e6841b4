#pragma once
// The script manager's layer wires the layers below it in one call: the scripting layer's assembly
// table, common-classes record and engine-type table come from the script manager, the class tables'
// calls get the wrappers of engine objects, and the object model clears a wrapper's native pointer
// when its engine object dies.
void InstallMonoLayerServices();
