#include "timer.h"

#include <cstddef>

#include "config/language.h"

const char *TIMER_Name(char *str, int timer)
{
    if (timer < 0 || timer >= NUM_TIMERS)
        str[0] = 0;
    else
        tfp_snprintf(str, TIMER_NAME_SIZE, "%s%d", _tr("Timer"), timer + 1);
    return str;
}

const char *TIMER_TypeName(int type)
{
    if (type < 0 || type >= int{TIMER_LAST})
        return "";
    return _tr(TIMER_TYPE_NAMES[static_cast<std::size_t>(type)]);
}
