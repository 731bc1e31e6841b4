#pragma once
// The shell's main queue: functions queued from any thread (the media kit's completions, a delayed
// start of a movie) run on the main thread at the start of the next display-link tick, in the order
// they were queued.
#include <functional>

void DispatchToMainQueue(std::function<void()> function);
// Runs the functions queued before the call; those they queue wait for the next run. Answers how many
// ran. Main thread only.
int RunMainQueue();
// Whether the caller runs on the process's main thread.
bool IsMainThread();
