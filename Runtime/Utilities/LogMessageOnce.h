#pragma once
// Messages that are logged only once per (text, mode, instance id).

// Posts the message through the log unless the same text, mode and instance id were posted
// before. Before the set exists (and after it is gone) every call posts.
void PostLogMessageOnce(const char* message, int mode, int instanceID = 0);
// Forgets the messages posted so far.
void ClearLoggedOnceMessages();

// The set ("LogMessages", label "Utility") is created by the runtime initialisation pass and destroyed
// by the cleanup pass; these do the same outside the passes.
void CreateLoggedOnceMessages();
void DestroyLoggedOnceMessages();
bool LoggedOnceMessagesExist();
