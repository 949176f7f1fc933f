#include "config/model_format.h"

#include <climits>
#include <cstdint>
#include <cstdlib>


namespace model_file {

namespace {

// A 32-bit field: the file writes it with "%d", but it may hold an unsigned
// count, so both readings of the bits are accepted.
u32 bits32(long long v)
{
    return static_cast<u32>(std::clamp<long long>(v, INT32_MIN, UINT32_MAX));
}

}  // namespace

long long decimal(const char *value)
{
    return std::max(std::strtoll(value, nullptr, 10), -LLONG_MAX);
}

bool nonzero(const char *value)
{
    return decimal(value) != 0;
}

s32 field_get(const void *record, const KeyMap &k)
{
    const u8 *p = static_cast<const u8 *>(record) + k.offset;
    switch (k.kind) {
    case Kind::S8: return static_cast<s8>(*p);
    case Kind::U16: {
        u16 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case Kind::S16: {
        s16 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case Kind::S32: {
        s32 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default: return *p;
    }
}

void field_set(void *record, const KeyMap &k, long long v)
{
    u8 *p = static_cast<u8 *>(record) + k.offset;
    switch (k.kind) {
    case Kind::S8: *p = static_cast<u8>(clamp_to<s8>(v)); break;
    case Kind::U16: {
        const u16 x = clamp_to<u16>(v);
        std::memcpy(p, &x, sizeof x);
        break;
    }
    case Kind::S16: {
        const s16 x = clamp_to<s16>(v);
        std::memcpy(p, &x, sizeof x);
        break;
    }
    case Kind::S32: {
        const u32 x = bits32(v);
        std::memcpy(p, &x, sizeof x);
        break;
    }
    default: *p = clamp_to<u8>(v); break;
    }
}

}  // namespace model_file
