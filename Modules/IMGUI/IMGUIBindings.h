#pragma once
// The GUI module's internal calls (IMGUIBindings.cpp) register themselves; what the module's
// clean-up needs of them is here.

// Frees the native record of the managed master event (the one event record the GUI states are
// pointed at; it lives for the rest of the run, so no finaliser frees it). Run by the module's
// clean-up after the GUI states are gone; a later Event.Cleanup of that record does nothing.
void ReleaseGUIMasterEventRecord();
