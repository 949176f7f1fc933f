// The firmware's one contract with the hardware, in both directions. The
// first part is answered by the platform layer (src/target/); the firmware
// cannot tell the emulator window from the headless run. The last part is
// what the platform calls in the firmware, and nothing else crosses over.
#pragma once

#include <cstdio>

#include "common.h"

// ---- Clock and tick ------------------------------------------------------
void CLOCK_Init();
u32 CLOCK_getms();
void CLOCK_SetMsecCallback(int cb, u32 msec);
void CLOCK_ClearMsecCallback(int cb);
void CLOCK_StartTimer(unsigned us, u16 (*cb)());
void CLOCK_StopTimer();
void CLOCK_StartWatchdog();
void CLOCK_ResetWatchdog();
// Called on every round of a busy-wait: lets the next tick happen. The
// window face sleeps until the tick; the headless face advances its clock.
void CLOCK_WaitTick();
void _usleep(u32 usec);
void RTC_Init();
u32 RTC_GetValue();
void RTC_SetValue(u32 value);

// ---- Power ----------------------------------------------------------------
void PWR_Init();
int PWR_CheckPowerSwitch();
void PWR_Sleep();
[[noreturn]] void PWR_Shutdown();
unsigned PWR_ReadVoltage();
void PWR_JumpToProgrammer();

// ---- Buttons, analog inputs, touch ---------------------------------------
void Initialize_ButtonMatrix();
u32 ScanButtons();
void CHAN_Init();
s32 CHAN_ReadInput(int channel);
s32 CHAN_ReadRawInput(int channel);

struct touch {
    u16 x;
    u16 y;
    u16 z1;
    u16 z2;
};
void SPITouch_Init();
struct touch SPITouch_GetCoords();
int SPITouch_IRQ();
void SPITouch_Calibrate(s32 xscale, s32 yscale, s32 xoff, s32 yoff);

// ---- LCD and backlight ----------------------------------------------------
enum DrawDir : u8 {
    DRAW_NWSE = 0,  // rows top to bottom
    DRAW_SWNE = 1,  // rows bottom to top
};
inline constexpr int LCD_WIDTH = 128;
inline constexpr int LCD_HEIGHT = 64;

void LCD_Init();
void LCD_Clear(unsigned color);
void LCD_DrawStart(unsigned x0, unsigned y0, unsigned x1, unsigned y1, enum DrawDir dir);
void LCD_DrawPixel(unsigned color);
void LCD_DrawPixelXY(unsigned x, unsigned y, unsigned color);
void LCD_DrawStop();
void LCD_ForceUpdate();
void LCD_Contrast(unsigned contrast);
void BACKLIGHT_Init();
void BACKLIGHT_Brightness(unsigned brightness);

// ---- Buzzer and vibration -------------------------------------------------
using SoundNextNote = u16 (*)();
void SOUND_Init();
void SOUND_SetFrequency(unsigned freq, unsigned volume);
void SOUND_Start(unsigned msec, SoundNextNote next_note_cb, u8 vibrate);
void SOUND_StartWithoutVibrating(unsigned msec, SoundNextNote next_note_cb);
void SOUND_Stop();
void VIBRATINGMOTOR_Init();
void VIBRATINGMOTOR_Start();
void VIBRATINGMOTOR_Stop();
void AUDIO_send_char(u8 c);
// The voice player has started clip `clip` (its file number) with the
// voice map's `label`: one line of the emulator's audio log, when one is
// open. The player calls it for every clip it starts.
void AUDIOLOG_VoiceClip(unsigned clip, const char *label);

// ---- Voice player ------------------------------------------------------------
// Starts the external player on clip `clip` (the file of the "mp3" directory
// two levels above the data directory whose name begins with the clip's
// four-digit number) at volume `factor` (32786 is full), and returns at
// once: the player is never waited for. Only the two numbers reach it. A
// missing player or clip is said once per run; the queue goes on regardless.
void VOICE_PlayClip(u16 clip, u32 factor);

// ---- RF modules -------------------------------------------------------------
struct mcu_pin {
    u32 port;
    u16 pin;  // a bit mask, or the raw value of a raw port
};
inline constexpr u32 PORT_A = 0xAAAAAAAA;
inline constexpr u32 PORT_B = 0xBBBBBBBB;
inline constexpr u32 PORT_C = 0xCCCCCCCC;
inline constexpr u32 PORT_D = 0xDDDDDDDD;
inline constexpr u32 PORT_E = 0xEEEEEEEE;
inline constexpr u32 PORT_G = 0xABCDEFAB;
inline constexpr u32 PORT_RAW = 0xFFFFFFFF;

enum {
    CYRF6936 = 0,
    A7105 = 1,
    CC2500 = 2,
    NRF24L01 = 3,
    MULTIMOD = 4,
    TX_MODULE_LAST = 5,
};
enum { BL_ID = 0 };

void SPI_ProtoInit();
void MCU_InitModules();
int MCU_SetPin(struct mcu_pin *port, const char *name);
const char *MCU_GetPinName(char *str, const struct mcu_pin *port);
u8 PROTOSPI_xfer(u8 byte);
u8 PROTOSPI_read3wire();
// The chip-select line of `module` (CYRF6936 … MULTIMOD): selected = 1 drives it
// low (the chip listens), 0 releases it. PROTO_CS_LO/HI end here.
void PROTOSPI_ChipSelect(int module, int selected);
// 1 when the module's chip is the emulator's stand-in that never answers
// (modules then make up what a receiver would have sent); 0 for a chip.
int PROTOSPI_ChipIsStub(int module);
int CYRF_Reset();
int A7105_Reset();
int CC2500_Reset();
int SPI_ConfigSwitch(unsigned csn_high, unsigned csn_low);
int SPI_ProtoGetPinConfig(int module, int state);
void SPI_AVRProgramInit();
void PWM_Initialize();
void PWM_Stop();
void PPM_Enable(unsigned low_time, volatile u16 *pulses);
void PPMin_TIM_Init();
void PPMin_Start();
void PPMin_Stop();
extern volatile s32 ppmChannels[MAX_PPM_IN_CHANNELS];
extern volatile u8 ppmSync;
extern volatile u8 ppmin_num_channels;

// ---- Storage ---------------------------------------------------------------
int FS_Mount(void *FAT, const char *drive);
int FS_OpenDir(const char *path);
// Names of directory entries: at most 12 characters (an 8.3 name), longer
// ones cut; FS_ReadDir writes the terminator too.
inline constexpr int FS_NAME_SIZE = 13;
int FS_ReadDir(char *path);  // path: at least FS_NAME_SIZE bytes
void FS_CloseDir();
void fempty(FILE *fh);

// Replacing a file of user data so that it is never lost half-written: the
// new text goes to a temporary file beside the old one, every write is
// checked, the data is flushed and synced to the disk, and only then is the
// temporary renamed over the old file. Any failure leaves the old file as it
// was.
//
//     AtomicFile af;
//     FILE *fh = ATOMIC_Open(&af, "models/model1.ini");
//     if (!fh) ...                      // nothing changed on disk
//     tfp_fprintf(fh, ...);             // write as to any FILE
//     if (!ATOMIC_Commit(&af)) ...      // old file intact, temporary gone

inline constexpr int ATOMIC_PATH_SIZE = 64;  // the path and its terminator
inline constexpr const char ATOMIC_TEMP_SUFFIX[] = ".tmp";

struct AtomicFile {
    FILE *fh;        // null when not open
    int fd;          // the temporary's descriptor, -1 when not open
    long budget;     // bytes still allowed by the test hook, -1: no limit
    char path[ATOMIC_PATH_SIZE];
    char temp[ATOMIC_PATH_SIZE + sizeof ATOMIC_TEMP_SUFFIX - 1];
};

// Creates the temporary "path.tmp" (a stale one from an interrupted write
// is replaced) and returns the stream to write to, or null (nothing
// changed) when the path is too long or the file cannot be created. `af`
// must stay where it is until Commit or Abort.
FILE *ATOMIC_Open(AtomicFile *af, const char *path);
// Finishes the write: checks the stream's error flag, flushes, syncs,
// closes, renames over `path`. 1 on success; 0 on any failure, with the old
// file intact and the temporary removed. The stream is closed either way.
int ATOMIC_Commit(AtomicFile *af);
// Drops the new text: closes the stream and removes the temporary. Safe on
// a file that is not open.
void ATOMIC_Abort(AtomicFile *af);
// Removes the temporary that a write of `path` left when it was cut short
// (the program killed, the power lost). 1 when there was one.
int ATOMIC_RemoveStale(const char *path);

// TEST HOOK: every file opened from now on accepts only `bytes` bytes; the
// write that would pass them fails as on a full disk (ENOSPC). -1 ends the
// limit (the default). The tests run as root, where permissions cannot make
// a write fail.
void ATOMIC_TestFailWritesAfter(long bytes);

void SPIFlash_Init();
void SPI_FlashBlockWriteEnable(unsigned enable);
u32 SPIFlash_ReadID();
u32 ReadFlashID();

// ---- Identity ----------------------------------------------------------------
void TxName(u8 *var, int len);
u8 *BOOTLOADER_Read(int idx);
void MCU_SerialNumber(u8 *var, int len);

// ---- USB, HID, UART, video -------------------------------------------------
void USB_Enable(unsigned type, unsigned use_interrupt);
void USB_Disable();
void HID_Enable();
void HID_Disable();
// Hands a report to the USB layer, which clears PrevXferComplete until the
// host has taken it.
void HID_Write(s8 *pkt, u8 size);
void UART_Initialize();
void UART_SetDataRate(u32 bps);
void init_err_handler();
u8 UART_Send(u8 *data, u16 len);
void VIDEO_SetChannel(int ch);
void VIDEO_Enable(int on);
void VIDEO_Brightness(int brightness);
void VIDEO_Contrast(int contrast);
u8 VIDEO_GetStandard();
void VIDEO_SetStandard(u8 standard);

// ---- Console -------------------------------------------------------------------
void printstr(const char *ptr, int len);

// ==== What the platform calls in the firmware =================================

enum MsecCallback {
    MEDIUM_PRIORITY = 0,
    LOW_PRIORITY = 1,
    LAST_PRIORITY = 2,
};

// Bit 1 << MEDIUM_PRIORITY: the 5 ms work has run; bit 1 << LOW_PRIORITY:
// 100 ms have passed. Set by the tick, cleared by the main flow.
extern volatile u8 priority_ready;

// Clears bits without losing one that the tick sets at the same instant.
inline void priority_clear(u8 bits)
{
    __atomic_fetch_and(&priority_ready, static_cast<u8>(~bits), __ATOMIC_SEQ_CST);
}
inline void priority_set(u8 bits)
{
    __atomic_fetch_or(&priority_ready, bits, __ATOMIC_SEQ_CST);
}

// Non-zero when the host has taken the last USB report (HID_Write); the
// USB joystick sends no new one before. The platform sets it.
extern volatile u8 PrevXferComplete;

// The firmware's own main(): start-up, then the main loop. Never returns;
// the host's main() parses the command line and calls it.
[[noreturn]] void FirmwareMain();
// Every module's state as at power-on: records at their defaults, nothing
// loaded, registered, queued or cached. The test fixture calls it before
// each test; a module with state of its own adds its reset here.
void FIRMWARE_Reset();
// The tick's 5 ms work: the mixer pass.
void medium_priority_cb();
