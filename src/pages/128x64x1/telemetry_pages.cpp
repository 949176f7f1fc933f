#include "pages/128x64x1/telemetry_pages.h"

#include "pages/128x64x1/pages.h"

void PAGE_ShowTelemetryAlarm()
{
    const int id = PAGE_GetID();
    if (id != PAGEID_TELEMMON && id != PAGEID_TELEMCFG)
        PAGE_Pop();
}
