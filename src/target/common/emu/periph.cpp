// USB, HID, video, vibration and the external audio port: no effect on
// the host beyond their console traces. The console itself.
#include <unistd.h>

#include <cerrno>

#include "target.h"
#include "target/common/emu/face.h"

namespace {

bool console_muted;

}  // namespace

void USB_Enable(unsigned, unsigned) {}
void USB_Disable() {}
void init_err_handler() {}

void VIDEO_SetChannel(int ch)
{
    tfp_printf("Video Channel: %d\n", ch);
}

void VIDEO_Enable(int on)
{
    tfp_printf("Video Enable: %s\n", on ? "On" : "Off");
}

void VIDEO_Brightness(int brightness)
{
    tfp_printf("Video Brightness: %d\n", brightness);
}

void VIDEO_Contrast(int contrast)
{
    tfp_printf("Video Contrast: %d\n", contrast);
}

u8 VIDEO_GetStandard()
{
    return 254;
}

void VIDEO_SetStandard(u8 standard)
{
    tfp_printf("Video Standard: %d\n", standard);
}

void VIBRATINGMOTOR_Init() {}
void VIBRATINGMOTOR_Start() {}
void VIBRATINGMOTOR_Stop() {}
void AUDIO_send_char(u8) {}

void EMU_MuteConsole(bool muted)
{
    console_muted = muted;
}

void printstr(const char *ptr, int len)
{
    if (!console_muted)
        EMU_ConsoleWrite(ptr, len);
}

void EMU_ConsoleWrite(const char *ptr, int len)
{
    // write(2) rather than stdio: the console must stay usable wherever
    // the firmware prints from.
    while (len > 0) {
        ssize_t n = write(STDOUT_FILENO, ptr, static_cast<std::size_t>(len));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        ptr += n;
        len -= static_cast<int>(n);
    }
}
