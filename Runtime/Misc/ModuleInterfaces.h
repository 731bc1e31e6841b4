#pragma once
// Slots through which the core reaches optional modules. A module puts its interface object in its
// slot when it registers; core code asks the slot and takes its "module absent" path on null. A
// module that is not part of the build leaves its slot null for the life of the process.
//
// Slots are written once on the main thread at start-up and read from any thread afterwards.

class IAnimation;
class IAnimationStateNetworkProvider;
class IAssetBundle;
class IAudio;
class ICloth;
class IEnlighten;
class IFramePresentListener;
class IIMGUI;
class IOcclusionCulling;
class IOptionalModule;
class IParticleSystem;
class IPauseListener;
class IPauseStateProvider;
class IPhysics;
class IPhysics2D;
class IRaycast;
class ITerrainManager;
class ITransport;
class IUISystem;
class IVehicles;
class IVRDevice;
namespace TextRendering { class ITextRendering; }

IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* module);

IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider();
void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* module);

IAudio* GetIAudio();
void SetIAudio(IAudio* module);

IEnlighten* GetIEnlighten();
void SetIEnlighten(IEnlighten* module);

IIMGUI* GetIIMGUI();
void SetIIMGUI(IIMGUI* module);

IParticleSystem* GetIParticleSystem();
void SetIParticleSystem(IParticleSystem* module);

IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* module);

IRaycast* GetIRaycast();
void SetIRaycast(IRaycast* module);

TextRendering::ITextRendering* GetITextRendering();
void SetITextRendering(TextRendering::ITextRendering* module);

// Set by the UI module; read by the code that drives the UI.
void SetIUISystem(IUISystem* module);
IUISystem* GetIUISystem();

// The VR device: no module fills it on this platform, so it answers null unless a test sets one.
IVRDevice* GetIVRDevice();
void SetIVRDevice(IVRDevice* module);

// The networking transport: set by its module, cleared by its shutdown, read by nobody.
void SetTransportInterface(ITransport* module);

// Slots that no module of this system fills: they always answer null.
IAssetBundle* GetIAssetBundle();
ICloth* GetICloth();
IOcclusionCulling* GetIOcclusionCulling();
IOptionalModule* GetIOptionalModule();          // consulted by the frame-time update
IPauseStateProvider* GetIPauseStateProvider();  // queried when the player's pause state changes
IPauseListener* GetIPauseListener();            // notified of pause changes
IFramePresentListener* GetIFramePresentListener(); // called before and after present
IPhysics2D* GetIPhysics2D();
ITerrainManager* GetITerrainManager();
IVehicles* GetIVehicles();
