#include "GameScripts/Effects/GameEffectsScripts.h"

#include "GameScripts/Effects/Sound/PooledSound.h"
#include "GameScripts/Effects/Sound/SoundBoard.h"
#include "GameScripts/Effects/World/BlobShadow.h"
#include "GameScripts/Effects/World/LightningBolt.h"
#include "GameScripts/Play/GamePlayScripts.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // One line per file of the effects library's scripts.
    void GameEffectsDeclareClasses(managed::Image* image)
    {
        DeclarePooledSoundClasses(image);
        DeclareSoundBoardClasses(image);
        DeclareLightningBoltClasses(image);
        DeclareBlobShadowClasses(image);
    }
}

void RegisterGameEffectsScripts()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterGamePlayScripts();  // the classes below come first
    RegisterAudioModuleImage();  // the sound classes' sources and clips
    managed::RegisterImageContents("Assembly-CSharp.dll", &GameEffectsDeclareClasses);
}
