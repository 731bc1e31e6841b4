/*
 * Gives callers the plain types, callback signatures and handle classes they need to build and
 * drive a mixer. FMOD_System_Create hands out a System, which is configured, started with init,
 * and then asked for sounds, DSP units and channel groups. playSound or playDSP ties a source to a
 * Channel, whose audio passes through its channel group, and groups nest into a tree under the
 * master group. Handles come back through out-parameters because the return value carries the
 * result code. System::update has to be called regularly, or ended channels are not reported.
 */
#pragma once
// The engine's software sound kit: sounds, channels, channel groups and DSP units mixed in 32-bit
// float on a mixer thread, over SDL2 audio, a clock-paced no-sound output, or a pumped output that
// a caller drives frame by frame. Every call returns a result (0 is success); the audio module
// checks each one.
//
// Threads: every call is made on one thread (the main thread), except System::pumpOutput, which mixes
// on the calling thread. Main-thread changes reach the mixer between blocks: no call waits for a
// running DSP callback. DSP read callbacks run on the mixer thread; PCM callbacks and non-blocking
// opens on the stream thread; channel ends and the system callback are delivered inside
// System::update on the calling thread.
#include <cstdint>
#include <string>
#include <vector>

// A plain int rather than an enum, so the compiler accepts other integers here and does not catch
// a swapped value or an ignored result.
typedef int FMOD_RESULT;
inline constexpr FMOD_RESULT FMOD_OK = 0;
inline constexpr FMOD_RESULT FMOD_ERR_CHANNEL_ALLOC = 10;
inline constexpr FMOD_RESULT FMOD_ERR_FILE_BAD = 19;
inline constexpr FMOD_RESULT FMOD_ERR_FILE_COULDNOTSEEK = 20;
inline constexpr FMOD_RESULT FMOD_ERR_FILE_EOF = 22;
inline constexpr FMOD_RESULT FMOD_ERR_FILE_NOTFOUND = 23;
inline constexpr FMOD_RESULT FMOD_ERR_FORMAT = 25;
inline constexpr FMOD_RESULT FMOD_ERR_INITIALIZED = 31;
inline constexpr FMOD_RESULT FMOD_ERR_INTERNAL = 33;
inline constexpr FMOD_RESULT FMOD_ERR_INVALID_FLOAT = 35;
inline constexpr FMOD_RESULT FMOD_ERR_INVALID_HANDLE = 36;
inline constexpr FMOD_RESULT FMOD_ERR_INVALID_PARAM = 37;
inline constexpr FMOD_RESULT FMOD_ERR_MEMORY = 43;
inline constexpr FMOD_RESULT FMOD_ERR_NOTREADY = 54;
inline constexpr FMOD_RESULT FMOD_ERR_OUTPUT_CREATEBUFFER = 57;
inline constexpr FMOD_RESULT FMOD_ERR_OUTPUT_FORMAT = 59;
inline constexpr FMOD_RESULT FMOD_ERR_OUTPUT_INIT = 60;
inline constexpr FMOD_RESULT FMOD_ERR_UNINITIALIZED = 78;
inline constexpr FMOD_RESULT FMOD_ERR_UNSUPPORTED = 80;
// One past the highest result, so valid results run from 0 to 95 and an array of this size can be
// indexed by a result.
inline constexpr FMOD_RESULT FMOD_RESULT_COUNT = 96;


// The kit's text for a result; results above 95 read "Unknown error.".
const char* FMOD_ErrorString(FMOD_RESULT result);

// Mode flags combine with a bitwise or: FMOD_SOFTWARE | FMOD_CREATESTREAM is 0x40 | 0x80 = 0xC0.
// The enum below has unsigned int as its underlying type, so the combined value converts to
// FMOD_MODE without a cast.
typedef unsigned int FMOD_MODE;
enum : unsigned int
{
    // Zero sets no bit, so masking with it gives 0 for whatever mode is tested; compare the whole
    // mode with it instead.
    FMOD_DEFAULT = 0x0,
    FMOD_LOOP_OFF = 0x1,
    FMOD_LOOP_NORMAL = 0x2,
    FMOD_3D = 0x10,
    FMOD_HARDWARE = 0x20,
    FMOD_SOFTWARE = 0x40,
    FMOD_CREATESTREAM = 0x80,
    FMOD_CREATESAMPLE = 0x100,
    FMOD_CREATECOMPRESSEDSAMPLE = 0x200,
    FMOD_OPENUSER = 0x400,
    // Turns the name_or_data argument of createSound from a name into the address of the data. An
    // address carries no size, so the size has to travel in FMOD_CREATESOUNDEXINFO::length.
    FMOD_OPENMEMORY = 0x800,
    FMOD_OPENRAW = 0x1000,
    FMOD_ACCURATETIME = 0x4000,
    FMOD_MPEGSEARCH = 0x8000,
    // The create call returns before the open has finished, so its result does not tell whether
    // the open succeeded. Poll Sound::getOpenState or supply a nonblockcallback to learn that.
    FMOD_NONBLOCKING = 0x10000,
    FMOD_IGNORETAGS = 0x2000000,
};

// Sound types: what createSound is told to expect (suggested) or found.
enum : int
{
    FMOD_SOUND_TYPE_UNKNOWN = 0,
    FMOD_SOUND_TYPE_BANK = 8,   // the project's bank of PCM sub-sounds
    FMOD_SOUND_TYPE_MOD = 12,
    FMOD_SOUND_TYPE_MPEG = 13,
    FMOD_SOUND_TYPE_OGGVORBIS = 14,
    FMOD_SOUND_TYPE_RAW = 16,
    FMOD_SOUND_TYPE_USER = 19,
    FMOD_SOUND_TYPE_WAV = 20,
};

// For the integer formats 1 to 4 the value happens to equal the bytes per sample, as PCM24 is 3.
// That breaks at PCMFLOAT, which is 5 while a 32-bit float takes 4 bytes, so do not use the value
// as a sample size.
enum : int
{
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCM24 = 3,
    FMOD_SOUND_FORMAT_PCM32 = 4,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
};

// A loop that waits for an open must stop on ERROR as well as on READY, or a failed open keeps it
// waiting for ever.
enum : int
{
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING = 1,
    FMOD_OPENSTATE_ERROR = 2,
};

// Named, unlike the enums around it, so Channel::setDelay rejects a bare int at compile time.
enum FMOD_DELAYTYPE : int
{
    FMOD_DELAYTYPE_END_MS = 0,
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
    // The number of delay types, for sizing arrays and checking ranges; it is not itself a delay
    // type.
    FMOD_DELAYTYPE_MAX = 4,
};

// The same span has a different number in each unit. One second of 48000 Hz stereo 16-bit audio is
// 1000 in MS, 48000 in PCM and 48000 x 2 x 2 = 192000 in PCMBYTES, so a position must be read back
// in the unit it was given in.
enum : unsigned int
{
    FMOD_TIMEUNIT_MS = 0x1,
    FMOD_TIMEUNIT_PCM = 0x2,
    FMOD_TIMEUNIT_PCMBYTES = 0x4,
};

// Outputs: 0 chooses (SDL2 audio, or the pumped output when its configuration asks to be chosen),
// 2 is the clock-paced no-sound output, 100 the pumped output.
enum : int
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0,
    FMOD_OUTPUTTYPE_SDL = 1,
    FMOD_OUTPUTTYPE_NOSOUND = 2,
    FMOD_OUTPUTTYPE_PUMPED = 100,
};

// These values are not channel counts. Stereo is 2 and has 2 channels, but quad is 3 with 4
// channels and 5.1 is 5 with 6, so buffers must be sized with FMOD_SpeakerModeChannels.
enum : int
{
    FMOD_SPEAKERMODE_RAW = 0,
    FMOD_SPEAKERMODE_MONO = 1,
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_QUAD = 3,
    FMOD_SPEAKERMODE_SURROUND = 4,
    FMOD_SPEAKERMODE_5POINT1 = 5,
    FMOD_SPEAKERMODE_7POINT1 = 6,
    FMOD_SPEAKERMODE_SRS5_1_MATRIX = 7,
};
// The output channel count of a speaker mode (2 for modes without a fixed count).
int FMOD_SpeakerModeChannels(int speakerMode);

// Passed as channelid to playSound or playDSP. Both are negative, so they cannot be mistaken for a
// channel index, which counts from 0.
enum : int
{
    FMOD_CHANNEL_FREE = -1,
    FMOD_CHANNEL_REUSE = -2,
};

// This type and the channel end type below are both 0, so the number alone does not tell them
// apart. A system callback and a channel callback need separate handlers, or must look at which
// object they were given.
enum : int
{
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
};
enum : int
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
};

// Bits that tag what a block is for, passed to the memory callbacks as type and to
// FMOD_Memory_Initialize as a mask. NORMAL has no bit of its own, so it must be compared for
// equality, not tested with a mask.
enum : unsigned int
{
    FMOD_MEMORY_NORMAL = 0x0,
    FMOD_MEMORY_STREAM_FILE = 0x1,
    FMOD_MEMORY_STREAM_DECODE = 0x2,
    FMOD_MEMORY_SAMPLEDATA = 0x4,
    FMOD_MEMORY_DSP_OUTPUTBUFFER = 0x8,
    FMOD_MEMORY_ALL = 0xffffffff,
};

struct FMOD_VECTOR
{
    float x, y, z;
};

// The fields fill 4 + 2 + 2 + 8 = 16 bytes with no padding, so two identifiers can be compared
// with memcmp; the struct has no equality operator.
struct FMOD_GUID
{
    unsigned int Data1;
    unsigned short Data2;
    unsigned short Data3;
    unsigned char Data4[8];
};

namespace FMOD
{
    // Declared ahead of their definitions because the structs and callback types below hold
    // pointers to them.
    class System;
    class Sound;
    class Channel;
    class ChannelGroup;
    class DSP;
    class DSPConnection;
}

// No field has a default, so a local variable holds indeterminate values until each field is set
// or it is initialised with empty braces.
struct FMOD_REVERB_CHANNELPROPERTIES
{
    int Direct;
    int Room;
    unsigned int Flags;
    FMOD::DSP* ConnectionPoint;
};

// The three memory callbacks must work on the same heap, since a block obtained from one is later
// handed to another. Sizes are 32-bit, so a single request stays below 4 GiB.
typedef void* (*FMOD_MEMORY_ALLOCCALLBACK)(unsigned int size, unsigned int type, const char* sourcestr);
typedef void* (*FMOD_MEMORY_REALLOCCALLBACK)(void* ptr, unsigned int size, unsigned int type, const char* sourcestr);
typedef void (*FMOD_MEMORY_FREECALLBACK)(void* ptr, unsigned int type, const char* sourcestr);

// Produces the handle and userdata that the close, read and seek callbacks get back, so both must
// stay valid until close. The size is 32-bit, which limits a file to just under 4 GiB.
typedef FMOD_RESULT (*FMOD_FILE_OPENCALLBACK)(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata);
typedef FMOD_RESULT (*FMOD_FILE_CLOSECALLBACK)(void* handle, void* userdata);
// The count read is reported through bytesread, apart from the result, so a short read at the end
// of a file can be told from a full one.
typedef FMOD_RESULT (*FMOD_FILE_READCALLBACK)(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void* userdata);
// The position is unsigned, so it cannot express a step backwards from the current place.
typedef FMOD_RESULT (*FMOD_FILE_SEEKCALLBACK)(void* handle, unsigned int pos, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_ASYNCREADCALLBACK)(void* info, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_ASYNCCANCELCALLBACK)(void* handle, void* userdata);

typedef FMOD_RESULT (*FMOD_SYSTEM_CALLBACK)(FMOD::System* system, int type, void* commanddata1, void* commanddata2);
typedef FMOD_RESULT (*FMOD_CHANNEL_CALLBACK)(FMOD::Channel* channel, int type, void* commanddata1, void* commanddata2);
// Returns the rolloff value itself rather than a result, so it has no way to report a failure.
typedef float (*FMOD_3D_ROLLOFFCALLBACK)(FMOD::Channel* channel, float distance);
// Runs off the main thread, so whatever it shares with main-thread code needs a lock or atomics.
// The length is in bytes: 16384 bytes of 16-bit stereo are 16384 / 4 = 4096 frames.
typedef FMOD_RESULT (*FMOD_SOUND_PCMREADCALLBACK)(FMOD::Sound* sound, void* data, unsigned int datalen);
typedef FMOD_RESULT (*FMOD_SOUND_PCMSETPOSCALLBACK)(FMOD::Sound* sound, int subsound, unsigned int position, unsigned int postype);
// Gets the result of the open as an argument, because the call that started it has already
// returned.
typedef FMOD_RESULT (*FMOD_SOUND_NONBLOCKCALLBACK)(FMOD::Sound* sound, FMOD_RESULT result);

// Has no default values, so zero the whole struct and then set cbsize and the fields in use;
// otherwise stray values reach the callback and list pointers.
struct FMOD_CREATESOUNDEXINFO
{
    // The caller's sizeof of this struct, 216 with the layout checked below.
    int cbsize;
    unsigned int length;
    unsigned int fileoffset;
    int numchannels;
    int defaultfrequency;
    int format;
    unsigned int decodebuffersize;
    int initialsubsound;
    int numsubsounds;
    int* inclusionlist;
    // The number of entries in inclusionlist; the pointer carries no length, so the two must be
    // changed together.
    int inclusionlistnum;
    FMOD_SOUND_PCMREADCALLBACK pcmreadcallback;
    FMOD_SOUND_PCMSETPOSCALLBACK pcmsetposcallback;
    FMOD_SOUND_NONBLOCKCALLBACK nonblockcallback;
    const char* dlsname;
    const char* encryptionkey;
    int maxpolyphony;
    void* userdata;
    int suggestedsoundtype;
    // These six callbacks have the same types as the ones System::setFileSystem takes, but they
    // travel with a single sound.
    FMOD_FILE_OPENCALLBACK useropen;
    FMOD_FILE_CLOSECALLBACK userclose;
    FMOD_FILE_READCALLBACK userread;
    FMOD_FILE_SEEKCALLBACK userseek;
    FMOD_FILE_ASYNCREADCALLBACK userasyncread;
    FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel;
    unsigned int speakermap;
    FMOD::ChannelGroup* initialsoundgroup;
    unsigned int initialseekposition;
    int initialseekpostype;
    int ignoresetfilesystem;
    int cddaforceaspi;
    unsigned int audioqueuepolicy;
    unsigned int minmidigranularity;
    int nonblockthreadid;
    unsigned char reserved[4];
};
// Pins the layout for 8-byte pointers: 14 pointers take 112 bytes, 21 four-byte fields take 84,
// and 5 alignment gaps of 4 add 20, which makes 216. Adding, removing or reordering fields can
// break the build here, and so does a target with 4-byte pointers.
static_assert(sizeof(FMOD_CREATESOUNDEXINFO) == 216);

// A DSP unit's state as its callbacks see it.
struct FMOD_DSP_STATE
{
    FMOD::DSP* instance;
    // The unit's own storage, which lets one set of callbacks serve several instances. What the
    // read callback reaches through it is used on the mixer thread, so values the main thread also
    // changes need atomics or a lock.
    void* plugindata;
    unsigned short speakermask;
};

struct FMOD_DSP_PARAMETERDESC
{
    float min;
    float max;
    float defaultval;
    // Holds 15 characters and the terminating zero, as does label.
    char name[16];
    char label[16];
    const char* description;
};

typedef FMOD_RESULT (*FMOD_DSP_CREATECALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_RELEASECALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_RESETCALLBACK)(FMOD_DSP_STATE* state);
// Length counts frames, not floats: 1024 frames of stereo are 2048 floats, or 8192 bytes, in each
// buffer. The in and out channel counts are separate, so each buffer must be indexed with its own.
// A slow or blocking callback holds up the mix and can cause dropouts.
typedef FMOD_RESULT (*FMOD_DSP_READCALLBACK)(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, unsigned int length, int inchannels, int outchannels);
typedef FMOD_RESULT (*FMOD_DSP_SETPOSITIONCALLBACK)(FMOD_DSP_STATE* state, unsigned int pos);
typedef FMOD_RESULT (*FMOD_DSP_SETPARAMCALLBACK)(FMOD_DSP_STATE* state, int index, float value);
typedef FMOD_RESULT (*FMOD_DSP_GETPARAMCALLBACK)(FMOD_DSP_STATE* state, int index, float* value, char* valuestr);

struct FMOD_DSP_DESCRIPTION
{
    char name[32];
    unsigned int version;
    int channels;
    FMOD_DSP_CREATECALLBACK create;
    FMOD_DSP_RELEASECALLBACK release;
    FMOD_DSP_RESETCALLBACK reset;
    FMOD_DSP_READCALLBACK read;
    FMOD_DSP_SETPOSITIONCALLBACK setposition;
    // Must equal the number of entries paramdesc points to, since the pointer carries no count.
    int numparameters;
    FMOD_DSP_PARAMETERDESC* paramdesc;
    FMOD_DSP_SETPARAMCALLBACK setparameter;
    FMOD_DSP_GETPARAMCALLBACK getparameter;
    void* config;
    int reserved;
    void* userdata;
};

// Output plug-ins the kit keeps a record of (the recorder the engine registers).
struct FMOD_OUTPUT_STATE
{
    void* plugindata;
};
struct FMOD_OUTPUT_DESCRIPTION
{
    const char* name;
    unsigned int version;
    int polling;
    FMOD_RESULT (*getnumdrivers)(FMOD_OUTPUT_STATE* state, int* numdrivers);
    FMOD_RESULT (*getdrivername)(FMOD_OUTPUT_STATE* state, int id, char* name, int namelen);
    // The rate and format are passed by pointer, so the output can answer with other values than
    // it was asked for; the channel count and buffer sizes are passed by value and cannot be
    // changed this way.
    FMOD_RESULT (*init)(FMOD_OUTPUT_STATE* state, int selecteddriver, unsigned int flags, int* outputrate, int outputchannels, int* outputformat,
                        int dspbufferlength, int dspnumbuffers, void* extradriverdata);
};

// Kit memory: every block the kit takes goes through these (null: the C heap).
FMOD_RESULT FMOD_Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc, FMOD_MEMORY_REALLOCCALLBACK userrealloc,
                                   FMOD_MEMORY_FREECALLBACK userfree, unsigned int memtypeflags);
FMOD_RESULT FMOD_Debug_GetLevel(unsigned int* level);
FMOD_RESULT FMOD_Debug_SetLevel(unsigned int level);
// The way to get a System, whose constructor is protected; System::release is its counterpart.
// Install memory callbacks before this call, so that no block is taken from one allocator and
// returned to another.
FMOD_RESULT FMOD_System_Create(FMOD::System** system);

// The pumped output's drivers and what it refuses, for tests. Installed process-wide; a system
// reads it when it selects its output and when a call asks something of the device.
struct FMOD_PUMPED_DRIVER
{
    std::string name;
    // Has no default, unlike rate and speakerMode, so a plain local driver leaves it
    // indeterminate; initialise with empty braces to get zeros.
    FMOD_GUID guid;
    int rate = 48000;
    int speakerMode = FMOD_SPEAKERMODE_STEREO;
};
// The default values refuse nothing, so a test sets just the failure it wants. The numbers quoted
// below are FMOD_ERR_UNSUPPORTED (80), FMOD_ERR_OUTPUT_FORMAT (59) and FMOD_ERR_OUTPUT_INIT (60).
struct FMOD_PUMPED_OUTPUT_CONFIG
{
    std::vector<FMOD_PUMPED_DRIVER> drivers;  // driver 0 is the default
    bool chosenByAutodetect = false;          // output 0 resolves to the pumped output
    std::vector<int> refusedSpeakerModes;     // setSpeakerMode answers 80
    std::vector<int> refusedRates;            // setSoftwareFormat answers 59
    std::vector<int> refusedDrivers;          // selecting the driver while running answers 60
    bool refuseInit = false;                  // init answers 60
    // Serves tests of retries: with 2, the first two inits fail and the third can succeed,
    // provided refuseInit is false.
    int refuseInitTimes = 0;                  // the next n inits answer 60
    bool refuseNoSound = false;               // the no-sound output refuses init too (60)
    // In frames; at the default driver rate of 48000, 1024 frames last about 21.3 ms.
    int defaultBufferLength = 1024;
};
// Null differs from a default-constructed configuration: the latter does install the pumped
// output, but output 0 does not resolve to it.
void FMOD_SetPumpedOutputConfig(const FMOD_PUMPED_OUTPUT_CONFIG* config);  // null: no pumped output
// Tells the systems on the pumped output that its device list changed (their next update reports it).
void FMOD_NotifyPumpedDeviceListChanged();

namespace FMOD
{
    // One edge of the DSP graph, carrying the signal from the input unit to the output unit. It
    // declares no destructor and holds raw pointers, so destroying a connection does not destroy
    // the units it joins.
    class DSPConnection
    {
    public:
        FMOD_RESULT setMix(float volume);
        FMOD_RESULT getMix(float* volume);
        FMOD_RESULT getInputUnit(DSP** input);
        FMOD_RESULT getOutputUnit(DSP** output);

        // Kit-internal.
        DSP* m_Input = nullptr;
        DSP* m_Output = nullptr;
        // Starts at unity, so a new connection passes its input on at full level.
        float m_Mix = 1.0f;
    };

    // The protected destructor stops callers from deleting a unit, so they must use release. The
    // methods are not virtual, so a derived type cannot override them for calls made through a DSP
    // pointer.
    class DSP
    {
    public:
        FMOD_RESULT release();
        FMOD_RESULT getSystemObject(System** system);
        FMOD_RESULT getNumInputs(int* numinputs);
        FMOD_RESULT getNumOutputs(int* numoutputs);
        // Indices start at 0 and stay below the count from getNumInputs. Changing the connections
        // can change that count, so read it again after doing so.
        FMOD_RESULT getInput(int index, DSP** input, DSPConnection** inputconnection);
        FMOD_RESULT getOutput(int index, DSP** output, DSPConnection** outputconnection);
        // The signal runs from target into this unit, so swapping the two reverses the flow. The
        // connection handed back is where the level of this one link is set.
        FMOD_RESULT addInput(DSP* target, DSPConnection** connection);
        FMOD_RESULT disconnectFrom(DSP* target);
        FMOD_RESULT disconnectAll(bool inputs, bool outputs);
        FMOD_RESULT remove();
        FMOD_RESULT setActive(bool active);
        FMOD_RESULT getActive(bool* active);
        FMOD_RESULT setBypass(bool bypass);
        FMOD_RESULT getBypass(bool* bypass);
        FMOD_RESULT setParameter(int index, float value);
        FMOD_RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen);
        FMOD_RESULT getNumParameters(int* numparams);
        FMOD_RESULT getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight);
        FMOD_RESULT reset();
        FMOD_RESULT setUserData(void* userdata);
        FMOD_RESULT getUserData(void** userdata);

    protected:
        DSP() = default;
        ~DSP() = default;
        friend class System;
    };

    // Groups form a tree through addGroup and getParentGroup, so code that handles everything
    // below a group has to walk its child groups as well as its own channels.
    class ChannelGroup
    {
    public:
        FMOD_RESULT release();
        FMOD_RESULT getSystemObject(System** system);
        FMOD_RESULT setVolume(float volume);
        FMOD_RESULT getVolume(float* volume);
        FMOD_RESULT setPitch(float pitch);
        FMOD_RESULT getPitch(float* pitch);
        FMOD_RESULT setMute(bool mute);
        FMOD_RESULT getMute(bool* mute);
        // Scales how loud the group's channels count when the voices to be heard are chosen (not
        // what they sound like); 1 at creation.
        FMOD_RESULT setAudibilityFactor(float factor);
        FMOD_RESULT getAudibilityFactor(float* factor);
        FMOD_RESULT setPaused(bool paused);
        FMOD_RESULT getPaused(bool* paused);
        FMOD_RESULT stop();
        FMOD_RESULT addGroup(ChannelGroup* group);
        FMOD_RESULT getNumGroups(int* numgroups);
        FMOD_RESULT getGroup(int index, ChannelGroup** group);
        FMOD_RESULT getParentGroup(ChannelGroup** group);
        FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
        FMOD_RESULT getDSPHead(DSP** dsp);
        FMOD_RESULT getName(char* name, int namelen);
        FMOD_RESULT getNumChannels(int* numchannels);
        FMOD_RESULT getChannel(int index, Channel** channel);
        FMOD_RESULT setUserData(void* userdata);
        FMOD_RESULT getUserData(void** userdata);

    protected:
        ChannelGroup() = default;
        ~ChannelGroup() = default;
    };

    class Sound
    {
    public:
        FMOD_RESULT release();
        FMOD_RESULT getSystemObject(System** system);
        FMOD_RESULT getLength(unsigned int* length, unsigned int lengthtype);
        // All four outputs are int pointers, so the compiler does not catch a swap of type and
        // format, which use different enums.
        FMOD_RESULT getFormat(int* type, int* format, int* channels, int* bits);
        FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
        FMOD_RESULT getOpenState(int* openstate, unsigned int* percentbuffered, bool* starving);
        FMOD_RESULT getNumSubSounds(int* numsubsounds);
        FMOD_RESULT getSubSound(int index, Sound** subsound);
        // Start and end each carry their own unit, so one may be given in milliseconds and the
        // other in PCM frames.
        FMOD_RESULT setLoopPoints(unsigned int loopstart, unsigned int loopstarttype, unsigned int loopend, unsigned int loopendtype);
        FMOD_RESULT getLoopPoints(unsigned int* loopstart, unsigned int loopstarttype, unsigned int* loopend, unsigned int loopendtype);
        FMOD_RESULT setMode(FMOD_MODE mode);
        FMOD_RESULT getMode(FMOD_MODE* mode);
        FMOD_RESULT setUserData(void* userdata);
        FMOD_RESULT getUserData(void** userdata);

    protected:
        Sound() = default;
        ~Sound() = default;
    };

    // A handle to a playing voice, not an owner of the sound. The voice can end while the caller
    // still holds the pointer, so the result of each call has to be checked.
    class Channel
    {
    public:
        FMOD_RESULT getSystemObject(System** system);
        FMOD_RESULT stop();
        FMOD_RESULT setPaused(bool paused);
        FMOD_RESULT getPaused(bool* paused);
        FMOD_RESULT setVolume(float volume);
        FMOD_RESULT getVolume(float* volume);
        FMOD_RESULT setFrequency(float frequency);
        FMOD_RESULT getFrequency(float* frequency);
        FMOD_RESULT setPan(float pan);
        FMOD_RESULT getPan(float* pan);
        // A clock time is split into two 32-bit halves. When adding a delay, join them to 64 bits
        // first: adding 1 to hi 0, lo 0xFFFFFFFF must give hi 1, lo 0, and adding to the low half
        // alone would lose the carry.
        FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo);
        FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo);
        FMOD_RESULT setMute(bool mute);
        FMOD_RESULT getMute(bool* mute);
        FMOD_RESULT setPriority(int priority);
        FMOD_RESULT getPriority(int* priority);
        FMOD_RESULT setPosition(unsigned int position, unsigned int postype);
        FMOD_RESULT getPosition(unsigned int* position, unsigned int postype);
        FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop);
        FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop);
        FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup);
        FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup);
        FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
        FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
        FMOD_RESULT get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel);
        FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
        // Takes a pointer to non-const, unlike set3DAttributes, so a const vector has to be copied
        // before it is passed.
        FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation);
        FMOD_RESULT set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume);
        FMOD_RESULT set3DPanLevel(float level);
        FMOD_RESULT set3DSpread(float angle);
        FMOD_RESULT isPlaying(bool* isplaying);
        FMOD_RESULT isVirtual(bool* isvirtual);
        FMOD_RESULT getCurrentSound(Sound** sound);
        FMOD_RESULT setMode(FMOD_MODE mode);
        FMOD_RESULT getMode(FMOD_MODE* mode);
        FMOD_RESULT setLoopCount(int loopcount);
        FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
        FMOD_RESULT setUserData(void* userdata);
        FMOD_RESULT getUserData(void** userdata);

    protected:
        Channel() = default;
        ~Channel() = default;
    };

    // Settings that shape the output, such as the output type, speaker mode, software format and
    // buffer size, belong before init. FMOD_ERR_INITIALIZED and FMOD_ERR_UNINITIALIZED are the
    // results for calls made on the wrong side of it.
    class System
    {
    public:
        FMOD_RESULT release();
        FMOD_RESULT setOutput(int output);
        FMOD_RESULT getOutput(int* output);
        FMOD_RESULT getNumDrivers(int* numdrivers);
        FMOD_RESULT getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid);
        FMOD_RESULT getDriverCaps(int id, unsigned int* caps, int* controlpaneloutputrate, int* controlpanelspeakermode);
        FMOD_RESULT setDriver(int driver);
        FMOD_RESULT getDriver(int* driver);
        FMOD_RESULT setSoftwareChannels(int numsoftwarechannels);
        FMOD_RESULT getSoftwareChannels(int* numsoftwarechannels);
        FMOD_RESULT setSoftwareFormat(int samplerate, int format, int numoutputchannels, int maxinputchannels, int resamplemethod);
        FMOD_RESULT getSoftwareFormat(int* samplerate, int* format, int* numoutputchannels, int* maxinputchannels, int* resamplemethod, int* bits);
        // The two values multiply into the audio held ahead: 4 buffers of 1024 frames are 4096
        // frames, about 85.3 ms at 48000 Hz. Smaller values cut latency but leave the mixer less
        // time before the output runs dry.
        FMOD_RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers);
        FMOD_RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers);
        FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose, FMOD_FILE_READCALLBACK userread,
                                  FMOD_FILE_SEEKCALLBACK userseek, FMOD_FILE_ASYNCREADCALLBACK userasyncread,
                                  FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel, int blockalign);
        FMOD_RESULT setSpeakerMode(int speakermode);
        FMOD_RESULT getSpeakerMode(int* speakermode);
        FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback);
        FMOD_RESULT setStreamBufferSize(unsigned int filebuffersize, unsigned int filebuffersizetype);
        FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);
        FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
        FMOD_RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
        // Forward and up should be unit vectors at right angles to each other, since they define
        // the listener's axes for panning.
        FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* forward,
                                            const FMOD_VECTOR* up);
        FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward, FMOD_VECTOR* up);
        FMOD_RESULT registerOutput(FMOD_OUTPUT_DESCRIPTION* description, unsigned int* handle);
        // Takes the handle that registerOutput wrote, so registration has to come first.
        FMOD_RESULT createOutputInstance(unsigned int handle, void** instance);
        // Can fail when the device refuses, so a caller that must keep running needs a fallback,
        // such as choosing FMOD_OUTPUTTYPE_NOSOUND and calling init again; that output may be
        // refused too.
        FMOD_RESULT init(int maxchannels, unsigned int flags, void* extradriverdata);
        FMOD_RESULT close();
        // The mixer runs on without it, but a channel's end callback waits for the next call, so a
        // stalled caller learns late that a sound has finished.
        FMOD_RESULT update();
        FMOD_RESULT getVersion(unsigned int* version);
        // Gives the clock in the same two halves that Channel::setDelay takes. At 48000 frames a
        // second the low half wraps after about 24.9 hours, so code that ignores hi fails in long
        // sessions.
        FMOD_RESULT getDSPClock(unsigned int* hi, unsigned int* lo);
        FMOD_RESULT getChannelsPlaying(int* channels);
        FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
        FMOD_RESULT createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
        FMOD_RESULT createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp);
        FMOD_RESULT createDSPByType(int type, DSP** dsp);
        FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
        FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup);
        // Start paused when volume, position or group must be set first, then call
        // Channel::setPaused(false). The mixer runs alongside the caller, so a channel started
        // unpaused may sound for a block or more with its defaults.
        FMOD_RESULT playSound(int channelid, Sound* sound, bool paused, Channel** channel);
        FMOD_RESULT playDSP(int channelid, DSP* dsp, bool paused, Channel** channel);
        FMOD_RESULT setUserData(void* userdata);
        FMOD_RESULT getUserData(void** userdata);

        // Kit additions. Mixes frames on the calling thread when the pumped output runs, writing
        // frames x output channels floats into out (out may be null); FMOD_ERR_UNSUPPORTED on any
        // other output.
        FMOD_RESULT pumpOutput(unsigned int frames, float* out);
        // Holds (true) or releases the stream thread: while held, non-blocking opens stay loading.
        FMOD_RESULT holdStreamThread(bool hold);

    protected:
        System() = default;
        ~System() = default;
    };
}
