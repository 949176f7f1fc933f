// The telemetry pages.
#pragma once

// A sounding alarm leaves the page shown for the one before it, unless the
// user is already watching or setting telemetry.
void PAGE_ShowTelemetryAlarm();
