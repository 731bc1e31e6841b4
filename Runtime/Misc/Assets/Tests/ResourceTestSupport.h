#pragma once
// The resource tests: the loading tests' fixture (temporary folder, file system, read thread,
// persistent manager) and a font double beside their texture, material and script doubles.
#include "Runtime/Serialize/Persistent/Tests/PersistentTestSupport.h"

typedef Recorder<&gTypeStorage_Font> FontRecorder;
