// Curves: the shapes a mixer puts its source value through.
#pragma once

#include "common.h"
#include "config/model_record.h"

s32 CURVE_Evaluate(s32 xval, struct Curve *curve);
// `str` holds at least CURVE_NAME_SIZE bytes; used only for the expo name.
inline constexpr int CURVE_NAME_SIZE = 20;
const char *CURVE_GetName(char *str, struct Curve *curve);
// How many points the model file stores for the curve.
unsigned CURVE_NumPoints(struct Curve *curve);
