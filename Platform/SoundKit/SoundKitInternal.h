#pragma once
// The kit's objects behind the public handles, shared by the kit's files.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "Platform/SoundKit/SoundKit.h"

namespace soundkit
{
    void* Allocate(size_t size, unsigned int type);
    void Free(void* block, unsigned int type);

    template<class T, class... Args>
    T* New(unsigned int type, Args&&... args)
    {
        void* block = Allocate(sizeof(T), type);
        return block != nullptr ? new (block) T(static_cast<Args&&>(args)...) : nullptr;
    }
    template<class T>
    void Delete(T* object, unsigned int type)
    {
        if (object == nullptr)
            return;
        object->~T();
        Free(object, type);
    }

    // A float array whose blocks come from the kit's memory callbacks.
    class FloatBuffer
    {
    public:
        explicit FloatBuffer(unsigned int type = FMOD_MEMORY_NORMAL) : m_Type(type) {}
        FloatBuffer(const FloatBuffer&) = delete;
        FloatBuffer& operator=(const FloatBuffer&) = delete;
        ~FloatBuffer() { Free(m_Data, m_Type); }
        [[nodiscard]] bool Resize(size_t count)
        {
            if (count <= m_Capacity)
            {
                m_Size = count;
                return true;
            }
            float* data = static_cast<float*>(Allocate(count * sizeof(float), m_Type));
            if (data == nullptr)
                return false;
            if (m_Data != nullptr)
                std::memcpy(data, m_Data, m_Size * sizeof(float));
            Free(m_Data, m_Type);
            m_Data = data;
            m_Capacity = count;
            m_Size = count;
            return true;
        }
        float* Data() { return m_Data; }
        const float* Data() const { return m_Data; }
        size_t Size() const { return m_Size; }

    private:
        float* m_Data = nullptr;
        size_t m_Size = 0;
        size_t m_Capacity = 0;
        unsigned int m_Type;
    };

    struct SystemImpl;
    struct GroupImpl;
    struct ChannelImpl;

    // A sound streamed from its PCM callback: the stream thread reads it a piece at a time into the
    // ring, the channel playing it takes frames from the front. Counts are frames since the last
    // start of play (free-running; a frame sits at its count modulo the capacity).
    struct SoundStream
    {
        SoundStream() = default;
        SoundStream(const SoundStream&) = delete;
        SoundStream& operator=(const SoundStream&) = delete;
        ~SoundStream()
        {
            if (fileHandle != nullptr && fileClose != nullptr)
                (void)fileClose(fileHandle, fileUser);
        }
        std::mutex mutex;
        FloatBuffer ring{FMOD_MEMORY_STREAM_DECODE};
        unsigned int capacityFrames = 0;
        unsigned int pieceFrames = 0;
        uint64_t produced = 0;
        uint64_t consumed = 0;
        uint64_t generation = 0;      // advanced by each start of play; 0 until the first
        uint64_t sourcePosition = 0;  // frames read from the source since its last rewind
        bool rewind = false;          // the next read first sets the source's position to 0
        bool ended = false;           // the whole length was read and the sound does not loop
        std::atomic<bool> loop{false};
        // A stream read from its file callbacks (a download): the open file and where its data lies.
        void* fileHandle = nullptr;
        void* fileUser = nullptr;
        FMOD_FILE_CLOSECALLBACK fileClose = nullptr;
        FMOD_FILE_READCALLBACK fileRead = nullptr;
        FMOD_FILE_SEEKCALLBACK fileSeek = nullptr;
        unsigned int dataOffset = 0;
    };

    struct SoundImpl : FMOD::Sound
    {
        SoundImpl() = default;
        SoundImpl(const SoundImpl&) = delete;
        SoundImpl& operator=(const SoundImpl&) = delete;
        ~SoundImpl() { Delete(stream, FMOD_MEMORY_STREAM_DECODE); }
        SystemImpl* system = nullptr;
        FMOD_MODE mode = 0;
        std::atomic<int> openState{FMOD_OPENSTATE_LOADING};
        FMOD_RESULT openResult = FMOD_OK;
        int type = FMOD_SOUND_TYPE_UNKNOWN;
        int format = FMOD_SOUND_FORMAT_NONE;  // the stored format, before conversion to float
        int channels = 0;
        int rate = 0;
        unsigned int frames = 0;
        unsigned int loopStart = 0;
        unsigned int loopEnd = 0;  // inclusive
        FloatBuffer samples{FMOD_MEMORY_SAMPLEDATA};
        std::vector<SoundImpl*> subSounds;
        SoundImpl* parent = nullptr;
        void* userData = nullptr;
        bool released = false;
        // What a non-blocking open needs on the stream thread.
        std::string path;
        const char* userName = nullptr;  // the name handed to the sound's own file callbacks
        const void* memory = nullptr;
        FMOD_CREATESOUNDEXINFO exinfo{};
        bool hasExinfo = false;
        SoundStream* stream = nullptr;  // a user sound opened as a stream
    };

    struct DSPImpl : FMOD::DSP
    {
        enum Kind
        {
            kUser,
            kHead,
        };
        SystemImpl* system = nullptr;
        Kind kind = kUser;
        GroupImpl* group = nullptr;  // the head's group, or the group the unit was added to
        ChannelImpl* channel = nullptr;
        FMOD_DSP_DESCRIPTION description{};
        FMOD_DSP_STATE state{};
        void* userData = nullptr;
        bool bypass = false;
        bool active = true;
        bool mixBypass = false;
        bool mixActive = true;
        // The levels of the processed signal and of the input passed by, read per block from the
        // unit's input connections (ReadConnectionLevels).
        float mixWet = 1.0f;
        float mixDry = 0.0f;
        std::vector<FMOD::DSPConnection*> inputs;
        std::vector<FMOD::DSPConnection*> outputs;
        bool released = false;
    };

    struct ChannelParams
    {
        float volume = 1.0f;
        float frequency = 0.0f;
        float pan = 0.0f;
        bool mute = false;
        bool paused = false;
        int priority = 128;
        FMOD_MODE mode = 0;
        uint64_t delay[FMOD_DELAYTYPE_MAX] = {};
        unsigned int positionRequest = 0;
        uint32_t positionSerial = 0;
        FMOD_VECTOR position{};
        FMOD_VECTOR velocity{};
        float panLevel = 1.0f;
        GroupImpl* group = nullptr;
        DSPImpl* sourceUnit = nullptr;  // a channel of playDSP: the unit whose output it plays
    };

    struct ChannelImpl : FMOD::Channel
    {
        SystemImpl* system = nullptr;
        SoundImpl* sound = nullptr;
        ChannelParams pub;
        ChannelParams mix;
        FMOD_CHANNEL_CALLBACK callback = nullptr;
        void* userData = nullptr;
        FMOD_REVERB_CHANNELPROPERTIES reverb{};
        float minDistance = 1.0f, maxDistance = 10000.0f, spread = 0.0f;
        std::vector<DSPImpl*> units;
        bool dead = false;
        bool stopping = false;
        // Mixer side.
        double readPosition = 0.0;
        uint32_t appliedSerial = 0;
        uint64_t firedPauseDelay = 0;
        std::atomic<bool> ended{false};
        std::atomic<bool> pausedByDelay{false};
        std::atomic<bool> isVirtual{false};
        std::atomic<unsigned int> position{0};
        uint64_t streamGeneration = 0;  // the start of play of its stream this channel made
        bool real = false;
        std::vector<float> unitInput, unitOutput;  // a unit channel's blocks (sized by playDSP)
    };

    struct GroupParams
    {
        float volume = 1.0f;
        float audibility = 1.0f;
        float pitch = 1.0f;
        bool mute = false;
        bool paused = false;
        GroupImpl* parent = nullptr;
    };

    struct GroupImpl : FMOD::ChannelGroup
    {
        SystemImpl* system = nullptr;
        char name[64] = {};
        GroupParams pub;
        GroupParams mix;
        std::vector<GroupImpl*> children;
        std::vector<GroupImpl*> mixChildren;
        std::vector<DSPImpl*> units;     // processed in the order added
        std::vector<DSPImpl*> mixUnits;
        DSPImpl* head = nullptr;
        FMOD::DSPConnection* parentConnection = nullptr;  // head -> parent's head
        void* userData = nullptr;
        bool dead = false;
        FloatBuffer scratch;
    };

    // The output behind a running system.
    class Output
    {
    public:
        virtual ~Output() = default;
        virtual int DriverCount() = 0;
        virtual bool DriverInfo(int id, std::string& name, FMOD_GUID& guid) = 0;
        virtual bool DriverCaps(int id, int& rate, int& speakerMode) = 0;
        virtual FMOD_RESULT CanUseSpeakerMode(int mode) = 0;
        virtual FMOD_RESULT CanUseRate(int rate) = 0;
        virtual FMOD_RESULT Start(int driver, int rate, int channels, unsigned int bufferLength) = 0;
        virtual FMOD_RESULT SwitchDriver(int driver) = 0;
        virtual void Stop() = 0;
        // A poll from update: true when the device list changed since the last poll.
        virtual bool DeviceListChanged() = 0;
        virtual bool Pumped() const { return false; }
    };
    Output* CreateSDLOutput(SystemImpl& system);
    Output* CreateNoSoundOutput(SystemImpl& system);
    Output* CreatePumpedOutput(SystemImpl& system);
    bool PumpedOutputChosenByAutodetect();
    unsigned int PumpedDefaultBufferLength();

    struct SystemImpl : FMOD::System
    {
        SystemImpl();
        ~SystemImpl();

        // Mixes one block of frames into out (frames x output channels floats); the mixer's only entry.
        void MixBlock(float* out, unsigned int frames);
        void RenderGroup(GroupImpl& group, float* out, unsigned int frames, uint64_t blockStart);
        void RenderChannel(ChannelImpl& channel, float* out, unsigned int frames, uint64_t blockStart, float pitch);
        void RenderUnitChannel(ChannelImpl& channel, float* out, unsigned int frames);
        // Mixes a streamed sound's frames from its ring; false when the channel lost its stream.
        bool RenderStreamFrames(ChannelImpl& channel, SoundImpl& sound, float* out, unsigned int begin, unsigned int end, double step, float left,
                                float right, bool audible, bool loop, bool& finished);
        // Stream thread: reads the next piece of a streamed sound when its ring has room for it.
        void FeedStream(SoundImpl& sound);
        // Opens a WAV or raw PCM stream read through the sound's own file callbacks.
        FMOD_RESULT OpenFileStream(SoundImpl& sound);
        // Makes the sound's ring of pieces and hands the sound to the stream thread.
        FMOD_RESULT StartSoundStream(SoundImpl& sound, SoundStream* stream, unsigned int pieceFrames);
        void Retire(void* object, int kind);
        void FreeRetired(bool all);
        void StartStreamThread();
        void StopStreamThread();
        void StreamThreadMain();
        FMOD_RESULT LoadSound(SoundImpl& sound);
        FMOD_RESULT ReadSource(SoundImpl& sound, FloatBuffer* unused, std::vector<unsigned char>& bytes);
        GroupImpl* NewGroup(const char* name);
        void ChooseOutput();

        // Settings.
        int outputType = FMOD_OUTPUTTYPE_AUTODETECT;
        int resolvedOutput = -1;
        Output* output = nullptr;
        int driver = 0;
        int speakerMode = FMOD_SPEAKERMODE_STEREO;
        int outputChannels = 2;
        int sampleRate = 48000;
        int maxInputChannels = 6;
        int resampler = 1;
        unsigned int bufferLength = 0;  // 0 until set or read: the output's default then
        int bufferCount = 4;
        int softwareChannels = 64;
        int maxChannels = 0;
        bool initialized = false;
        FMOD_SYSTEM_CALLBACK systemCallback = nullptr;
        FMOD_3D_ROLLOFFCALLBACK rolloffCallback = nullptr;
        float dopplerScale = 1.0f, distanceFactor = 1.0f, rolloffScale = 1.0f;
        FMOD_VECTOR listenerPosition{}, listenerVelocity{}, listenerForward{0, 0, 1}, listenerUp{0, 1, 0};
        FMOD_VECTOR mixListenerPosition{}, mixListenerRight{1, 0, 0};
        FMOD_FILE_OPENCALLBACK fileOpen = nullptr;
        FMOD_FILE_CLOSECALLBACK fileClose = nullptr;
        FMOD_FILE_READCALLBACK fileRead = nullptr;
        FMOD_FILE_SEEKCALLBACK fileSeek = nullptr;
        std::vector<FMOD_OUTPUT_DESCRIPTION> outputPlugins;
        std::vector<FMOD_OUTPUT_STATE*> outputInstances;
        void* userData = nullptr;

        // Objects. The lock guards the public side of every object and these lists; the mixer holds
        // it only while it copies that side at the start of a block.
        std::mutex lock;
        GroupImpl* master = nullptr;
        std::vector<GroupImpl*> groups;
        std::vector<ChannelImpl*> channels;
        std::vector<DSPImpl*> units;
        std::vector<SoundImpl*> sounds;
        std::vector<ChannelImpl*> mixChannels;
        struct Retired
        {
            void* object;
            int kind;  // 0 channel, 1 group, 2 unit, 3 sound
            uint64_t block;
        };
        std::vector<Retired> retired;
        std::atomic<uint64_t> blocksStarted{0};
        std::atomic<uint64_t> blocksCompleted{0};
        std::atomic<uint64_t> clock{0};
        std::atomic<bool> deviceListChanged{false};
        FloatBuffer mixScratch;

        // Stream thread.
        std::thread streamThread;
        std::mutex streamLock;
        std::condition_variable streamWake;
        std::deque<SoundImpl*> streamQueue;
        bool streamHeld = false;
        bool streamStop = false;
        bool streamRunning = false;
        std::vector<SoundImpl*> streamSounds;  // the streamed sounds the thread feeds
        SoundImpl* streamBusy = nullptr;        // the one it is reading now
        std::condition_variable streamIdle;
        std::vector<unsigned char> streamBytes;  // the stream thread's read buffer
    };

    inline SystemImpl* Impl(FMOD::System* s) { return static_cast<SystemImpl*>(s); }
    inline SoundImpl* Impl(FMOD::Sound* s) { return static_cast<SoundImpl*>(s); }
    inline ChannelImpl* Impl(FMOD::Channel* c) { return static_cast<ChannelImpl*>(c); }
    inline GroupImpl* Impl(FMOD::ChannelGroup* g) { return static_cast<GroupImpl*>(g); }
    inline DSPImpl* Impl(FMOD::DSP* d) { return static_cast<DSPImpl*>(d); }

    // A unit in a group's chain processes what its first input connection (made by addDSP) brings,
    // scaled by that connection's mix. When the same input is connected again, the first connection
    // passes the input by at its mix (the dry level) and the further connections' mixes scale the
    // processed signal (the wet level). Called under the system lock.
    void ReadConnectionLevels(DSPImpl& unit);
    // Removes and frees the unit's input connections from a group's head (the chain input).
    void DropChainInput(DSPImpl& unit);
    // Removes and frees every connection leaving the unit.
    void DropConnectionsFrom(DSPImpl& unit);

    // Parses a whole sound (container, WAV or raw PCM) from bytes into float samples.
    FMOD_RESULT DecodeSound(SoundImpl& sound, const unsigned char* bytes, size_t size, int suggestedType, const FMOD_CREATESOUNDEXINFO* exinfo);
    FMOD_GUID GuidFromName(const std::string& name);
    // Bytes of one sample of a PCM format (0 for others), and interleaved PCM to floats.
    int PCMBytesPerSample(int format);
    // The shape and data chunk of a WAV file's first bytes; FMOD_ERR_FILE_EOF when the header goes
    // on past them.
    FMOD_RESULT ParseWavHeader(const unsigned char* bytes, size_t size, int& channels, int& rate, int& format, size_t& dataOffset, size_t& dataSize);
    void ConvertPCM(const unsigned char* data, int format, size_t samples, float* out);
}
