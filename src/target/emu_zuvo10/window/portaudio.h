// The buzzer's stream on the host's default audio output (PortAudio). The
// stream's callback pulls the tick's samples through SOUND_Fill.
#pragma once

#include "target/common/platform_only.h"

// 0 when sound cannot work (the reason is printed once).
int PORTAUDIO_Init();
// Opens and starts a new stream; 0 on failure (printed, sound shut down).
int PORTAUDIO_Start();
// Stops and releases the current stream, if any.
void PORTAUDIO_Stop();
