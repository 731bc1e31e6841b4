// The kit's outputs: SDL2 audio (SDL's own audio thread mixes), the clock-paced no-sound output and
// the pumped output that tests drive.
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "Platform/SoundKit/SoundKitInternal.h"

namespace soundkit
{
    namespace
    {
        // Guards g_Pumped, which a test may replace while an output on another thread reads it.
        // The version counter below is atomic and needs no lock.
        std::mutex g_PumpedLock;
        std::unique_ptr<FMOD_PUMPED_OUTPUT_CONFIG> g_Pumped;
        // Counts the announced device list changes. Each output compares it with the value it last
        // saw, so no output clears a flag that another still needs.
        std::atomic<uint64_t> g_PumpedDeviceListVersion{0};

        // Returns a copy made under the lock, so callers can walk the driver list while a test
        // swaps the configuration. Without one set, the result is a default-constructed
        // configuration.
        FMOD_PUMPED_OUTPUT_CONFIG PumpedConfig()
        {
            std::lock_guard<std::mutex> guard(g_PumpedLock);
            return g_Pumped != nullptr ? *g_Pumped : FMOD_PUMPED_OUTPUT_CONFIG{};
        }

        bool Contains(const std::vector<int>& list, int value) { return std::find(list.begin(), list.end(), value) != list.end(); }

        // A count with no mode of its own here, such as 3 or 7, is treated as stereo, just like 2.
        int SpeakerModeForChannels(int channels)
        {
            switch (channels)
            {
                case 1: return FMOD_SPEAKERMODE_MONO;
                case 4: return FMOD_SPEAKERMODE_QUAD;
                case 5: return FMOD_SPEAKERMODE_SURROUND;
                case 6: return FMOD_SPEAKERMODE_5POINT1;
                case 8: return FMOD_SPEAKERMODE_7POINT1;
                default: return FMOD_SPEAKERMODE_STEREO;
            }
        }

        // An output with neither device nor thread. It answers questions about drivers and formats
        // from the configuration as it is at the time of the call, so a test can change refusals
        // while a system exists.
        class PumpedOutput : public Output
        {
        public:
            // Starting from the current version keeps changes announced before this output existed
            // from being reported.
            explicit PumpedOutput(SystemImpl&) : m_SeenVersion(g_PumpedDeviceListVersion.load()) {}
            int DriverCount() override { return int(PumpedConfig().drivers.size()); }
            bool DriverInfo(int id, std::string& name, FMOD_GUID& guid) override
            {
                // The bounds check and the reads use one copy; two separate calls could see
                // different driver lists and index past the end.
                const FMOD_PUMPED_OUTPUT_CONFIG config = PumpedConfig();
                if (id < 0 || size_t(id) >= config.drivers.size())
                    return false;
                name = config.drivers[size_t(id)].name;
                guid = config.drivers[size_t(id)].guid;
                return true;
            }
            bool DriverCaps(int id, int& rate, int& speakerMode) override
            {
                const FMOD_PUMPED_OUTPUT_CONFIG config = PumpedConfig();
                if (id < 0 || size_t(id) >= config.drivers.size())
                    return false;
                rate = config.drivers[size_t(id)].rate;
                speakerMode = config.drivers[size_t(id)].speakerMode;
                return true;
            }
            FMOD_RESULT CanUseSpeakerMode(int mode) override { return Contains(PumpedConfig().refusedSpeakerModes, mode) ? FMOD_ERR_UNSUPPORTED : FMOD_OK; }
            FMOD_RESULT CanUseRate(int rate) override { return Contains(PumpedConfig().refusedRates, rate) ? FMOD_ERR_OUTPUT_FORMAT : FMOD_OK; }
            FMOD_RESULT Start(int driver, int, int, unsigned int) override
            {
                const FMOD_PUMPED_OUTPUT_CONFIG config = PumpedConfig();
                if (config.refuseInitTimes > 0)
                {
                    std::lock_guard<std::mutex> guard(g_PumpedLock);
                    --g_Pumped->refuseInitTimes;
                    return FMOD_ERR_OUTPUT_INIT;
                }
                // A standing refusal, a refused driver and an empty driver list give the same
                // error, that of a device that cannot be opened.
                if (config.refuseInit || Contains(config.refusedDrivers, driver) || config.drivers.empty())
                    return FMOD_ERR_OUTPUT_INIT;
                return FMOD_OK;
            }
            FMOD_RESULT SwitchDriver(int driver) override { return Contains(PumpedConfig().refusedDrivers, driver) ? FMOD_ERR_OUTPUT_INIT : FMOD_OK; }
            void Stop() override {}
            bool DeviceListChanged() override
            {
                // Several notifications between two polls give one true: after three of them the
                // next poll reports a change and the one after it does not.
                const uint64_t version = g_PumpedDeviceListVersion.load();
                const bool changed = version != m_SeenVersion;
                m_SeenVersion = version;
                return changed;
            }
            bool Pumped() const override { return true; }

        private:
            uint64_t m_SeenVersion;
        };

        // No device: a thread mixes a block each block's duration, so the clock and everything on it
        // run as on a device.
        class NoSoundOutput : public Output
        {
        public:
            explicit NoSoundOutput(SystemImpl& system) : m_System(system) {}
            // The thread uses this object's members, so it has to be joined before they are
            // destroyed.
            ~NoSoundOutput() override { Stop(); }
            int DriverCount() override { return 1; }
            bool DriverInfo(int id, std::string& name, FMOD_GUID& guid) override
            {
                if (id != 0)
                    return false;
                name = "No sound";
                guid = GuidFromName(name);
                return true;
            }
            bool DriverCaps(int id, int& rate, int& speakerMode) override
            {
                rate = 48000;
                speakerMode = FMOD_SPEAKERMODE_STEREO;
                return id == 0;
            }
            FMOD_RESULT CanUseSpeakerMode(int) override { return FMOD_OK; }
            FMOD_RESULT CanUseRate(int) override { return FMOD_OK; }
            FMOD_RESULT Start(int, int rate, int channels, unsigned int bufferLength) override
            {
                // Checked before Stop, so a refused start leaves a thread that is already running
                // as it was.
                if (PumpedConfig().refuseNoSound)
                    return FMOD_ERR_OUTPUT_INIT;
                // Assigning to a std::thread that is still joinable ends the program, so an
                // earlier run is joined first. With no thread left, m_Stop can be reset without
                // the lock.
                Stop();
                m_Stop = false;
                m_Thread = std::thread([this, rate, channels, bufferLength] { Run(rate, channels, bufferLength); });
                return FMOD_OK;
            }
            FMOD_RESULT SwitchDriver(int) override { return FMOD_OK; }
            // May be called repeatedly: without a thread to join it returns at once. It waits for
            // the block being mixed, so it must not be called from the mixing thread or while
            // holding a lock MixBlock needs.
            void Stop() override
            {
                if (!m_Thread.joinable())
                    return;
                {
                    // Setting the flag under the lock keeps the change from falling between the
                    // thread's test of m_Stop and its sleep, where the notification would be lost.
                    // The lock is given up before the join because Run needs it to see the flag.
                    std::lock_guard<std::mutex> guard(m_Lock);
                    m_Stop = true;
                }
                m_Wake.notify_all();
                m_Thread.join();
            }
            bool DeviceListChanged() override { return false; }

        private:
            void Run(int rate, int channels, unsigned int bufferLength)
            {
                FloatBuffer block;
                if (!block.Resize(size_t(bufferLength) * size_t(channels)))
                    return;
                // The length of one block in seconds: 1024 frames at 48000 Hz last about 21.33 ms.
                const auto period = std::chrono::duration<double>(double(bufferLength) / double(rate));
                auto next = std::chrono::steady_clock::now();
                std::unique_lock<std::mutex> guard(m_Lock);
                while (!m_Stop)
                {
                    // The lock is open during the mix, so Stop can set the flag in the middle of a
                    // long block.
                    guard.unlock();
                    m_System.MixBlock(block.Data(), bufferLength);
                    guard.lock();
                    // Each deadline is counted from the one before and not from the present time,
                    // so mixing time and late wake-ups do not add up to drift. After a block that
                    // overran, the wait ends at once and the next blocks catch up.
                    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
                    m_Wake.wait_until(guard, next, [this] { return m_Stop; });
                }
            }

            SystemImpl& m_System;
            std::thread m_Thread;
            std::mutex m_Lock;
            std::condition_variable m_Wake;
            bool m_Stop = false;
        };

        // SDL2 audio: SDL's playback devices are the drivers (0 the default); SDL's audio thread
        // mixes through the callback.
        class SDLOutput : public Output
        {
        public:
            explicit SDLOutput(SystemImpl& system) : m_System(system)
            {
                // SDL counts the starts of a subsystem, so a successful start is matched by one
                // quit in the destructor and a failed one by none. While m_Started is false the
                // output has no drivers and refuses to start.
                m_Started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
                if (m_Started)
                    m_Names = DeviceNames();
                m_LastPoll = std::chrono::steady_clock::now();
            }
            ~SDLOutput() override
            {
                Stop();
                if (m_Started)
                    SDL_QuitSubSystem(SDL_INIT_AUDIO);
            }
            // SDL returns -1 when it cannot list its devices; that counts as none.
            int DriverCount() override { return m_Started ? std::max(0, SDL_GetNumAudioDevices(0)) : 0; }
            bool DriverInfo(int id, std::string& name, FMOD_GUID& guid) override
            {
                if (!m_Started || id < 0 || id >= DriverCount())
                    return false;
                const char* deviceName = SDL_GetAudioDeviceName(id, 0);
                name = deviceName != nullptr ? deviceName : "";
                guid = GuidFromName(name);
                return true;
            }
            bool DriverCaps(int id, int& rate, int& speakerMode) override
            {
                if (!m_Started || id < 0 || id >= DriverCount())
                    return false;
                // Where SDL reports nothing (its dummy and disk drivers): 48000 Hz stereo.
                rate = 48000;
                speakerMode = FMOD_SPEAKERMODE_STEREO;
                SDL_AudioSpec deviceFormat{};
                bool known = SDL_GetAudioDeviceSpec(id, 0, &deviceFormat) == 0 && deviceFormat.freq > 0;
                // Driver 0 stands for the default device, so when its own entry tells nothing,
                // SDL's default device information is tried. Other drivers keep the values set
                // above.
                if (!known && id == 0)
                {
                    char* defaultName = nullptr;
                    known = SDL_GetDefaultAudioInfo(&defaultName, &deviceFormat, 0) == 0 && deviceFormat.freq > 0;
                    // SDL allocates the name and leaves freeing it to the caller. After a failed
                    // call the pointer can still be null, which SDL_free accepts.
                    SDL_free(defaultName);
                }
                if (known)
                {
                    rate = deviceFormat.freq;
                    speakerMode = SpeakerModeForChannels(deviceFormat.channels);
                }
                return true;
            }
            FMOD_RESULT CanUseSpeakerMode(int mode) override { return FMOD_SpeakerModeChannels(mode) <= 8 ? FMOD_OK : FMOD_ERR_UNSUPPORTED; }
            FMOD_RESULT CanUseRate(int rate) override { return rate >= 8000 && rate <= 192000 ? FMOD_OK : FMOD_ERR_OUTPUT_FORMAT; }
            FMOD_RESULT Start(int driver, int rate, int channels, unsigned int bufferLength) override
            {
                if (!m_Started)
                    return FMOD_ERR_OUTPUT_INIT;
                // Stored before the open, because Open builds its request from these values and
                // the callback divides by m_Channels. SwitchDriver opens its device with the same
                // three.
                m_Rate = rate;
                m_Channels = channels;
                m_BufferLength = bufferLength;
                return Open(driver) ? FMOD_OK : FMOD_ERR_OUTPUT_INIT;
            }
            // Closes the current device first and, when the new one does not open, tries the
            // previous one again but still reports the failure. Open sets m_Driver only on
            // success, so a failed switch leaves it naming the previous driver.
            FMOD_RESULT SwitchDriver(int driver) override
            {
                const int previous = m_Driver;
                Stop();
                if (Open(driver))
                    return FMOD_OK;
                (void)Open(previous);
                return FMOD_ERR_OUTPUT_INIT;
            }
            void Stop() override
            {
                // SDL lets a running callback finish before the close returns, so no mix is under
                // way on this device afterwards. Zero is SDL's value for no device, so a second
                // call does nothing.
                if (m_Device != 0)
                    SDL_CloseAudioDevice(m_Device);
                m_Device = 0;
            }
            bool DeviceListChanged() override
            {
                if (!m_Started)
                    return false;
                const auto now = std::chrono::steady_clock::now();
                // The device list is read at most once a second, however often it is polled. A
                // lasting change within that second is found by the next reading, which compares
                // with the last names read.
                if (now - m_LastPoll < std::chrono::seconds(1))
                    return false;
                m_LastPoll = now;
                std::vector<std::string> names = DeviceNames();
                // Comparing names and not just counts also notices one device replaced by another.
                const bool changed = names != m_Names;
                m_Names = std::move(names);
                return changed;
            }

        private:
            static std::vector<std::string> DeviceNames()
            {
                std::vector<std::string> names;
                const int count = SDL_GetNumAudioDevices(0);
                for (int i = 0; i < count; ++i)
                {
                    const char* name = SDL_GetAudioDeviceName(i, 0);
                    names.emplace_back(name != nullptr ? name : "");
                }
                return names;
            }

            bool Open(int driver)
            {
                SDL_AudioSpec want{};
                want.freq = m_Rate;
                want.format = AUDIO_F32SYS;
                want.channels = Uint8(m_Channels);
                // The field has 16 bits, so the length is capped before the cast; 65536 would
                // otherwise become 0.
                want.samples = Uint16(std::min(m_BufferLength, 8192u));
                want.callback = &SDLOutput::Callback;
                want.userdata = this;
                // A null name asks SDL for the default device, which is what driver 0 means.
                const char* name = driver > 0 ? SDL_GetAudioDeviceName(driver, 0) : nullptr;
                SDL_AudioSpec have{};
                // Allowing no changes makes SDL convert to the device's own format, so the
                // callback gets floats at the wanted rate and channel count.
                m_Device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
                if (m_Device == 0)
                    return false;
                m_Driver = driver;
                // SDL opens a device paused; this call starts the callbacks.
                SDL_PauseAudioDevice(m_Device, 0);
                return true;
            }

            static void Callback(void* user, Uint8* stream, int length)
            {
                SDLOutput* self = static_cast<SDLOutput*>(user);
                // The length is in bytes: 8192 bytes of stereo floats are 8192 / (4 * 2) = 1024
                // frames.
                const unsigned int frames = unsigned(length) / unsigned(sizeof(float) * size_t(self->m_Channels));
                self->m_System.MixBlock(reinterpret_cast<float*>(stream), frames);
            }

            SystemImpl& m_System;
            bool m_Started = false;
            SDL_AudioDeviceID m_Device = 0;
            int m_Driver = 0;
            int m_Rate = 48000;
            int m_Channels = 2;
            unsigned int m_BufferLength = 1024;
            std::vector<std::string> m_Names;
            std::chrono::steady_clock::time_point m_LastPoll;
        };
    }

    Output* CreateSDLOutput(SystemImpl& system) { return new SDLOutput(system); }
    Output* CreateNoSoundOutput(SystemImpl& system) { return new NoSoundOutput(system); }
    Output* CreatePumpedOutput(SystemImpl& system) { return new PumpedOutput(system); }

    bool PumpedOutputChosenByAutodetect()
    {
        std::lock_guard<std::mutex> guard(g_PumpedLock);
        return g_Pumped != nullptr && g_Pumped->chosenByAutodetect;
    }

    unsigned int PumpedDefaultBufferLength()
    {
        const FMOD_PUMPED_OUTPUT_CONFIG config = PumpedConfig();
        // A configured length of zero or less falls back to 1024 frames.
        return config.defaultBufferLength > 0 ? unsigned(config.defaultBufferLength) : 1024u;
    }
}

void FMOD_SetPumpedOutputConfig(const FMOD_PUMPED_OUTPUT_CONFIG* config)
{
    std::lock_guard<std::mutex> guard(soundkit::g_PumpedLock);
    // Keeps a copy, so the caller's configuration may go out of scope; null removes the current
    // one. Pumped outputs that already exist see the change at their next question.
    soundkit::g_Pumped = config != nullptr ? std::make_unique<FMOD_PUMPED_OUTPUT_CONFIG>(*config) : nullptr;
}

void FMOD_NotifyPumpedDeviceListChanged() { soundkit::g_PumpedDeviceListVersion.fetch_add(1); }
