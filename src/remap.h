// Keeps every function of a model on its stick when the order of the first
// output channels changes with the protocol.
#pragma once

#include "common.h"

// `oldmap`: the channel map (PROTO_MAP_LEN entries) of the previous protocol,
// or null; the new map is that of `Model.protocol`. Moves the mixers,
// limits, templates, safety entries, data-log bits and every reference to
// output channels 1...PROTO_MAP_LEN to their new numbers.
void RemapChannelsForProtocol(const u8 *oldmap);
