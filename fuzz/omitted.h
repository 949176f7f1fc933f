// What the model file leaves out on purpose: the writer writes only what a
// setting's type uses, so a record read from any bytes can hold more than
// its file keeps. The round-trip targets take exactly this out of the first
// record before they compare; any other difference is a finding.
#pragma once

#include "config/model_record.h"

namespace fuzz {

void ForgetWhatTheModelFileOmits(struct Model &m);
// The layout sections alone (layout files).
void ForgetWhatTheLayoutOmits(struct PageCfg2 &layout);

}  // namespace fuzz
