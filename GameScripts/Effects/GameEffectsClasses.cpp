#include "GameScripts/Effects/GameEffectsScripts.h"

#include "GameScripts/Effects/Camera/CameraImageEffects.h"
#include "GameScripts/Effects/Post/DepthTemporalComponents.h"
#include "GameScripts/Effects/Post/PostProcessingBehaviour.h"
#include "GameScripts/Effects/Post/PostProcessingComponents.h"
#include "GameScripts/Effects/Post/PostProcessingFactories.h"
#include "GameScripts/Effects/Post/PostProcessingModels.h"
#include "GameScripts/Effects/Post/UberEffects.h"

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
        // The post-processing stack, in dependency order: models and profile, factories, the
        // component bases, the components, the frame, then the camera's own effects and looks.
        DeclarePostProcessingModelClasses(image);
        DeclarePostProcessingFactoryClasses(image);
        DeclarePostProcessingComponentClasses(image);
        DeclareDepthTemporalComponentClasses(image);
        DeclareUberEffectClasses(image);
        DeclarePostProcessingBehaviourClasses(image);
        DeclareCameraImageEffectClasses(image);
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
