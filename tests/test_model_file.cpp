#include <filesystem>
#include <fstream>
#include <sstream>
#include "harness.h"
#include "config/model_file.h"
#include "datalog.h"
#include "telemetry.h"
#include "timer.h"
#include "pages/128x64x1/main_layout.h"
#include "pages/128x64x1/pages.h"
#include "inputs.h"
TEST(Scratch, Names) {
    char b[64];
    for (int i = 1; i <= TELEMETRY_GetNumTelemSrc(); i++) printf("T %d [%s] [%s]\n", i, TELEMETRY_ShortName(b, i), TELEMETRY_Name(b+32, i));
    for (int i = 0; i < 120; i++) printf("D %d [%s]\n", i, DATALOG_Source(b, i));
    for (int i = 0; i < 5; i++) printf("R [%s]\n", DATALOG_RateString(i));
    for (int i = 0; i < 9; i++) printf("E [%s]\n", GetElemName(i));
    for (int i = 0; i < 55; i++) printf("S %d [%s] [%s] [%s]\n", i, INPUT_SourceNameReal(b, i), INPUT_SourceNameAbbrevSwitchReal(b+32, i), INPUT_SourceName(b+20,i));
    for (int i = 0; i < 19; i++) printf("B %d [%s]\n", i, INPUT_ButtonName(i));
    clear_model(1);
    std::filesystem::current_path("/tmp/mf");
    CONFIG_WriteModelFile("out.ini", &Model);
}
