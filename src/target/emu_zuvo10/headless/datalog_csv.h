// zuvo10 --datalog FILE: a data log ("datalog.bin") as CSV on standard
// output, read with the firmware's own record rules.
#pragma once

#include "target/common/platform_only.h"

// One table per header record, tables parted by an empty line: a line of
// column names (time_s, then each selected item's name as the transmitter
// names it, the telemetry values as the family a model starts with does;
// an item it has no name for is "Item" and its number), then one row per
// data record: its time in seconds from the table's start at the header's
// rate, and the values as recorded (the GPS position as latitude and
// longitude parted by a space). Returns the exit status: 0 when the log
// ended at its free space or at the end of the file; 1 at a damaged record,
// after the rows before it, with a message on standard error; 2 when the
// file cannot be read.
int DLOGCSV_Print(const char *path);
