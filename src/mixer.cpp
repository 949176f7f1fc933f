#include "mixer.h"

#include "util.h"

volatile s32 Channels[NUM_OUT_CHANNELS];

void MIXER_SetDefaultLimit(struct Limit *limit)
{
    limit->max = 150;
    limit->min = 150;
    limit->servoscale = 100;
    limit->servoscale_neg = 0;
    limit->displayscale = 100;
    strlcpy(limit->displayformat, "%3d%%", sizeof(limit->displayformat));
}
