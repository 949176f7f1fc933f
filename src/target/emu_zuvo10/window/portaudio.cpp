// The buzzer on the host's default audio output. The stream's callback runs
// on PortAudio's own thread and only takes the samples the tick rendered.
#include "target/emu_zuvo10/window/portaudio.h"

#include <dlfcn.h>
#include <portaudio.h>

#include "target/common/emu/sound.h"
#include "tfp_printf.h"

namespace {

constexpr unsigned long FRAMES_PER_BUFFER = 64;
constexpr int CHANNELS = 2;
// Beyond the stream's own latency, the tick renders this far ahead: a tick
// that comes late still finds samples waiting.
constexpr double LEAD_MARGIN_S = 0.010;

struct PortAudioState {
    PaStreamParameters outputParameters;
    PaStream *stream;
    bool initialised;
};
PortAudioState pa;

// While PortAudio probes the host's audio back ends, ALSA and JACK report
// every device they cannot find on stderr. PortAudio's own result says
// whether sound works, so their reports are muted for the probe only. Both
// libraries come with PortAudio; they are looked up, not linked, so a build
// without either still runs.
using AlsaErrorHandler = void (*)(const char *file, int line, const char *function, int err,
                                  const char *fmt, ...);
using AlsaSetHandler = int (*)(AlsaErrorHandler handler);
using JackMessageHandler = void (*)(const char *msg);
using JackSetHandler = void (*)(JackMessageHandler handler);

void quiet_alsa(const char *, int, const char *, int, const char *, ...) {}
void quiet_jack(const char *) {}

template <typename Fn>
Fn host_function(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

// quiet: mute the reports; otherwise give the libraries their defaults back.
void mute_probe_reports(bool quiet)
{
    if (auto set = host_function<AlsaSetHandler>("snd_lib_error_set_handler"))
        set(quiet ? quiet_alsa : nullptr);
    constexpr const char *JACK_SETTERS[] = {"jack_set_error_function", "jack_set_info_function"};
    for (const char *name : JACK_SETTERS) {
        if (auto set = host_function<JackSetHandler>(name))
            set(quiet ? quiet_jack : nullptr);
    }
}

int stream_callback(const void *, void *output, unsigned long frames,
                    const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags, void *)
{
    return SOUND_Fill(static_cast<float *>(output), frames) ? paContinue : paComplete;
}

void shut_down()
{
    Pa_Terminate();
    pa.initialised = false;
}

}  // namespace

int PORTAUDIO_Init()
{
    pa = PortAudioState{};
    mute_probe_reports(true);
    PaError err = Pa_Initialize();
    mute_probe_reports(false);
    if (err != paNoError) {
        tfp_printf("Sound initialization failed.  Disabling sound\n");
        Pa_Terminate();
        return 0;
    }
    pa.initialised = true;
    PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo *info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info) {
        tfp_printf("Error: No default output device.\n");
        shut_down();
        return 0;
    }
    pa.outputParameters.device = device;
    pa.outputParameters.channelCount = CHANNELS;
    pa.outputParameters.sampleFormat = paFloat32;
    pa.outputParameters.suggestedLatency = info->defaultLowOutputLatency;
    pa.outputParameters.hostApiSpecificStreamInfo = nullptr;
    return 1;
}

int PORTAUDIO_Start()
{
    if (!pa.initialised)
        return 0;
    PORTAUDIO_Stop();
    PaStream *stream = nullptr;
    PaError err = Pa_OpenStream(&stream, nullptr, &pa.outputParameters, SOUND_SAMPLE_RATE,
                                FRAMES_PER_BUFFER, paClipOff, stream_callback, nullptr);
    if (err == paNoError) {
        // The stream fills its whole latency at once when it starts.
        const PaStreamInfo *info = Pa_GetStreamInfo(stream);
        double latency = info ? info->outputLatency : pa.outputParameters.suggestedLatency;
        SOUND_SetLead(static_cast<u32>((latency + LEAD_MARGIN_S) * SOUND_SAMPLE_RATE));
        err = Pa_StartStream(stream);
        if (err != paNoError)
            Pa_CloseStream(stream);
    }
    if (err != paNoError) {
        tfp_printf("Sound Failed.  Disabling\n");
        shut_down();
        return 0;
    }
    pa.stream = stream;
    return 1;
}

void PORTAUDIO_Stop()
{
    if (!pa.stream)
        return;
    // Stopping waits for the callback to return: afterwards nothing reads
    // the ring, and the next start may clear it.
    Pa_StopStream(pa.stream);
    Pa_CloseStream(pa.stream);
    pa.stream = nullptr;
}
