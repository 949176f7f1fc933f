/*
 * Speaks sound ids one after another through a player on a serial port that PPM or a protocol may
 * claim instead. AUDIO_AddQueue stores ids that have a clip, and each AUDIO_CheckQueue call starts
 * at most one of them through AUDIO_Play. Nothing is read back from the player: the clip's length
 * from the voice map, added to the clock in audio_queue_time, decides when the next may start.
 * Adding and playing do not look at the port themselves; AUDIO_VoiceAvailable answers for that,
 * and it drops what is queued when the answer is no.
 */
#include "audio.h"

#include "config/hardware.h"
#include "config/model.h"
#include "config/tx.h"
#include "config/voice.h"
#include "music.h"
#include "protocol/protocols.h"
#include "target.h"

u32 audio_queue_time;
u8 num_audio;
u8 next_audio;

namespace {

// The data rate of the voice modules' serial port.
constexpr u32 VOICE_UART_BPS = 9600;
// The player's volume factor at `audio_vol` 10 (32786, not 32768, is what
// the player has always been given).
constexpr u32 FULL_VOLUME_FACTOR = 32786;
constexpr u32 VOLUME_STEPS = 10;

u16 audio_queue[AUDIO_QUEUE_LENGTH];
void (*queue_watch)(u16 id, int taken);
bool port_lent;

// The voice module's serial port is the one PPM uses.
bool ppm_in_use()
{
    return PPMIN_MODE(Model.num_ppmin) != PPM_IN_OFF || Model.protocol == PROTOCOL_PPM;
}

bool inside_map(u16 id)
{
    return id < MAX_VOICEMAP_ENTRIES;
}

void empty_queue()
{
    num_audio = 0;
    next_audio = 0;
}

int add_to_queue(u16 id)
{
    // Slots are filled from the front and not reused until the queue is emptied: with 20 ids taken
    // and 15 of them already played, another is still refused.
    if (num_audio >= AUDIO_QUEUE_LENGTH) {
        tfp_printf("Voice: Queue full, cannot add new mp3 #%d\n", id);
        return 0;
    }
    // Ids past the map (the thousands of a large value) have no clip.
    if (!inside_map(id)) {
        tfp_printf("Voice: No mp3 for sound %d, the voice map ends at %d\n", id, MAX_VOICEMAP_ENTRIES - 1);
        return 0;
    }
    if (voice_map[id].duration == 0) {
        tfp_printf("Voice: mp3 length is zero\n");
        return 0;
    }
    audio_queue[num_audio++] = id;
    return 1;
}

}  // namespace

void AUDIO_Init()
{
    if (Transmitter.audio_player == AUDIO_DISABLED) {
        // The port was lent to a protocol; the file says whether a player is fitted.
        Transmitter.audio_player = AUDIO_NONE;
        CONFIG_LoadHardware();
    }
    tfp_printf("Voice: Initializing UART for extended-audio\n");
    if (ppm_in_use()) {
        tfp_printf("Voice: Cannot initialize UART for extended-audio, PPM in use\n");
    } else {
        tfp_printf("Voice: Setting up UART for extended-audio\n");
        UART_SetDataRate(VOICE_UART_BPS);
    }
    AUDIO_SetVolume();
}

int AUDIO_VoiceAvailable()
{
    bool available;
    if (ppm_in_use()) {
        tfp_printf("Voice: PPM port in use\n");
        available = false;
    } else if (port_lent) {
        available = false;
    } else {
        available = Transmitter.audio_player != AUDIO_NONE && Transmitter.audio_player != AUDIO_DISABLED &&
                    Transmitter.audio_vol != 0;
    }
    if (!available)
        empty_queue();
    return available;
}

int AUDIO_AddQueue(u16 id)
{
    const int taken = add_to_queue(id);
    if (queue_watch)
        queue_watch(id, taken);
    return taken;
}

void AUDIO_CheckQueue()
{
    const u32 t = CLOCK_getms();
    // With audio_queue_time at 5000, a pass at 5000 still waits and one at 5001 goes on. The same
    // wait holds back the emptying below until the last clip has had its length.
    if (t <= audio_queue_time)
        return;
    if (next_audio < num_audio) {
        const u16 id = audio_queue[next_audio];
        AUDIO_Play(id);
        // Ids are checked when queued.
        audio_queue_time = t + voice_map[id].duration;
        next_audio++;
    } else if (num_audio) {
        tfp_printf("Voice: Queue finished, resetting.\n");
        empty_queue();
        AUDIO_SetVolume();
    }
}

int AUDIO_Play(u16 id)
{
    if (id == MUSIC_KEY_PRESSING || id == MUSIC_MAXLEN) {
        tfp_printf("Voice: beep only\n");
        return 0;
    }
    if (!inside_map(id) || voice_map[id].duration == 0) {
        tfp_printf("Voice: No mp3 for sound %d\n", id);
        return 0;
    }
    const VoiceMap &clip = voice_map[id];
    tfp_printf("Voice: Playing mp3 #%d (%s)\n", clip.id, clip.label);
    // Multiplied before dividing to keep the fraction: volume 5 gives 5 * 32786 / 10 = 16393,
    // while dividing first would give 16390.
    VOICE_PlayClip(clip.id, Transmitter.audio_vol * FULL_VOLUME_FACTOR / VOLUME_STEPS);
    AUDIOLOG_VoiceClip(clip.id, clip.label);
    return 1;
}

void AUDIO_SetVolume()
{
    if (ppm_in_use())
        tfp_printf("Voice: PPM port in use, cannot set volume\n");
    else
        tfp_printf("Voice: Setting external audio volume to %d\n", Transmitter.audio_vol);
}

void AUDIO_WatchQueue(void (*asked)(u16 id, int taken))
{
    queue_watch = asked;
}

// Taking the port back sets the data rate again, because the borrower may have changed it, but not
// while PPM has the port. The queue is left alone here; AUDIO_VoiceAvailable empties it if asked
// during the loan.
void AUDIO_LendPort(bool lent)
{
    port_lent = lent;
    if (!lent && !ppm_in_use())
        UART_SetDataRate(VOICE_UART_BPS);
}

void AUDIO_Reset()
{
    port_lent = false;
    queue_watch = nullptr;
    audio_queue_time = 0;
    empty_queue();
    for (u16 &id : audio_queue)
        id = 0;
}
