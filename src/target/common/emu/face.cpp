/*
 * Holds a pointer to the face, which must be installed before EMU_Face dereferences it.
 */
#include "target/common/emu/face.h"

namespace {
const EmuFace *current_face;
}

void EMU_SetFace(const EmuFace *face)
{
    current_face = face;
}

const EmuFace &EMU_Face()
{
    return *current_face;
}
