// The stand-in for every protocol module not written yet: it transmits
// nothing and answers every command as a module that supports nothing.
#include "protocol/modules.h"

namespace placeholder {

const void *UNBUILT_Cmds(enum ProtoCmds cmd)
{
    // 0 would read as PROTO_TELEM_OFF: a telemetry page and a cleared
    // store for a module that has no telemetry at all.
    if (cmd == PROTOCMD_TELEMETRYSTATE)
        return PROTO_Value(PROTO_TELEM_UNSUPPORTED);
    return PROTO_Value(0);
}

void UNBUILT_Loaded(const char *name)
{
    tfp_printf("Protocol %s is not available in this build\n", name);
}

}  // namespace placeholder
