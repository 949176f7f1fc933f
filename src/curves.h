// Curves: the shapes a mixer puts its source value through.
#pragma once

#include "common.h"
#include "config/model.h"

inline constexpr u32 CURVE_SMOOTH = 0x80;

constexpr unsigned CURVE_TYPE(const struct Curve *curve) { return curve->type & 0x7f; }
constexpr bool CURVE_SMOOTHING(const struct Curve *curve) { return (curve->type & CURVE_SMOOTH) != 0; }

s32 CURVE_Evaluate(s32 xval, struct Curve *curve);
// `str` holds at least CURVE_NAME_SIZE bytes; used only for the expo name.
inline constexpr int CURVE_NAME_SIZE = 20;
const char *CURVE_GetName(char *str, struct Curve *curve);
// How many points the model file stores for the curve.
unsigned CURVE_NumPoints(struct Curve *curve);
