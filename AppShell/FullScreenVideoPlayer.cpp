#include "AppShell/FullScreenMovie.h"

namespace
{
    // The current players (null when none), set from construction to finish.
    const void* g_CurrentMPVideoPlayback = nullptr;
    const void* g_CurrentAVKitVideoPlayback = nullptr;
}

bool VeltoIsMoviePlaying() { return g_CurrentMPVideoPlayback != nullptr || g_CurrentAVKitVideoPlayback != nullptr; }

void VeltoMovieTryResume() {}
