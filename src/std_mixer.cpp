#include "std_mixer.h"

#include "config/language.h"

const char *STDMIXER_ModeName(int mode)
{
    return mode == MIXER_ADVANCED ? _tr("Advanced") : _tr("Standard");
}
