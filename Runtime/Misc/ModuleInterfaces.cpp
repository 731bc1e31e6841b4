/*
 * Keeps one pointer per module that can register and returns it unchanged from the matching
 * getter. The setters just assign: a later call replaces the earlier module, and passing null
 * empties the slot. Nothing here deletes a module, so the object must outlive its stay in the
 * slot.
 */
#include "Runtime/Misc/ModuleInterfaces.h"

namespace
{
    // Static storage makes these null before any constructor runs, so an early getter call sees an
    // absent module and a registration from a static constructor is not wiped later. They are
    // plain pointers without locking, which is why writing has to be finished before other threads
    // read.
    IAnimation* s_Animation;
    IAnimationStateNetworkProvider* s_AnimationStateNetworkProvider;
    IAudio* s_Audio;
    IEnlighten* s_Enlighten;
    IIMGUI* s_IMGUI;
    IParticleSystem* s_ParticleSystem;
    IPhysics* s_Physics;
    IRaycast* s_Raycast;
    TextRendering::ITextRendering* s_TextRendering;
    IUISystem* s_UISystem;
    ITransport* s_Transport;
    IVRDevice* s_VRDevice;
}

IAnimation* GetIAnimation() { return s_Animation; }
void SetIAnimation(IAnimation* module) { s_Animation = module; }

IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider() { return s_AnimationStateNetworkProvider; }
void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* module) { s_AnimationStateNetworkProvider = module; }

IAudio* GetIAudio() { return s_Audio; }
void SetIAudio(IAudio* module) { s_Audio = module; }

IEnlighten* GetIEnlighten() { return s_Enlighten; }
void SetIEnlighten(IEnlighten* module) { s_Enlighten = module; }

IIMGUI* GetIIMGUI() { return s_IMGUI; }
void SetIIMGUI(IIMGUI* module) { s_IMGUI = module; }

IParticleSystem* GetIParticleSystem() { return s_ParticleSystem; }
void SetIParticleSystem(IParticleSystem* module) { s_ParticleSystem = module; }

IPhysics* GetIPhysics() { return s_Physics; }
void SetIPhysics(IPhysics* module) { s_Physics = module; }

IRaycast* GetIRaycast() { return s_Raycast; }
void SetIRaycast(IRaycast* module) { s_Raycast = module; }

TextRendering::ITextRendering* GetITextRendering() { return s_TextRendering; }
void SetITextRendering(TextRendering::ITextRendering* module) { s_TextRendering = module; }

void SetIUISystem(IUISystem* module) { s_UISystem = module; }
IUISystem* GetIUISystem() { return s_UISystem; }

IVRDevice* GetIVRDevice() { return s_VRDevice; }
void SetIVRDevice(IVRDevice* module) { s_VRDevice = module; }

void SetTransportInterface(ITransport* module) { s_Transport = module; }

// The getters from here on have no pointer behind them and no setter. To let a module fill one,
// add a slot and a setter as above; callers already have to handle null.
IAssetBundle* GetIAssetBundle() { return nullptr; }
ICloth* GetICloth() { return nullptr; }
IOcclusionCulling* GetIOcclusionCulling() { return nullptr; }
IOptionalModule* GetIOptionalModule() { return nullptr; }
IPauseStateProvider* GetIPauseStateProvider() { return nullptr; }
IPauseListener* GetIPauseListener() { return nullptr; }
IFramePresentListener* GetIFramePresentListener() { return nullptr; }
IPhysics2D* GetIPhysics2D() { return nullptr; }
ITerrainManager* GetITerrainManager() { return nullptr; }
IVehicles* GetIVehicles() { return nullptr; }
