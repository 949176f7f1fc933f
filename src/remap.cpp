#include "remap.h"

#include <array>
#include <cstring>

#include "config/model_record.h"
#include "datalog.h"
#include "mixer.h"
#include "pages/128x64x1/main_layout.h"
#include "protocol/interface.h"

namespace {

// Old channel i (0-based) becomes channel chmap[i].
using ChannelPerm = std::array<u8, PROTO_MAP_LEN>;

// The numbers under which channel i is referred to: offset + i.
constexpr int CHANNEL_SOURCE_OFFSET = FIRST_CHANNEL_SRC;  // sources 21...
constexpr int BAR_SOURCE_OFFSET = 1;                  // bar graphs 1...
static_assert(BOX_SRC_FIRST_CHANNEL == CHANNEL_SOURCE_OFFSET + BOX_SRC_CHANNEL_OFFSET);

const u8 *map_of_current_protocol()
{
    if (Model.protocol >= PROTOCOL_COUNT)
        return nullptr;
    return ProtocolChannelMap[Model.protocol];
}

// Each old channel goes to the first free position of the new map carrying
// the same stick. A map that repeats or lacks a stick must not fold two
// channels into one, so the channels left over keep their place if it is
// free, else take the free positions in order: the result is always a
// permutation.
ChannelPerm channel_perm(const u8 *oldmap, const u8 *newmap)
{
    ChannelPerm perm{};
    std::array<bool, PROTO_MAP_LEN> taken{};
    std::array<bool, PROTO_MAP_LEN> placed{};
    for (int i = 0; i < PROTO_MAP_LEN; i++) {
        for (int j = 0; j < PROTO_MAP_LEN; j++) {
            if (!taken[j] && newmap[j] == oldmap[i]) {
                perm[i] = static_cast<u8>(j);
                taken[j] = placed[i] = true;
                break;
            }
        }
    }
    for (int i = 0; i < PROTO_MAP_LEN; i++) {
        if (placed[i])
            continue;
        int j = i;
        if (taken[j]) {
            j = 0;
            while (taken[j])
                j++;
        }
        perm[i] = static_cast<u8>(j);
        taken[j] = true;
    }
    return perm;
}

void _map_inp(const ChannelPerm &chmap, u8 *val, int offset)
{
    const int i = *val - offset;
    if (i >= 0 && i < PROTO_MAP_LEN)
        *val = static_cast<u8>(offset + chmap[i]);
}

// A stored source keeps its inversion bit.
void map_inp(const ChannelPerm &chmap, u8 *val)
{
    u8 src = static_cast<u8>(SRC_NUM(*val));
    _map_inp(chmap, &src, CHANNEL_SOURCE_OFFSET);
    *val = static_cast<u8>(src | (*val & SRC_INVERTED));
}

// A mixer reading or switched by a moved channel follows it as well, or a
// virtual channel built from channel 1 would read another stick.
void remap_mixers(const ChannelPerm &chmap)
{
    for (Mixer &m : Model.mixers) {
        if (m.src == 0)
            break;
        if (m.dest < PROTO_MAP_LEN)
            m.dest = chmap[m.dest];
        map_inp(chmap, &m.src);
        map_inp(chmap, &m.sw);
    }
}

// Everything stored per channel moves as a whole.
void move_channel_records(const ChannelPerm &chmap)
{
    std::array<u8, PROTO_MAP_LEN> templates;
    std::array<Limit, PROTO_MAP_LEN> limits;
    std::array<u8, PROTO_MAP_LEN> safety;
    struct datalog log = Model.datalog;
    std::memcpy(templates.data(), Model.templates, sizeof(templates));
    std::memcpy(limits.data(), Model.limits, sizeof(limits));
    std::memcpy(safety.data(), &Model.safety[CHANNEL_SOURCE_OFFSET], sizeof(safety));
    for (int i = 0; i < PROTO_MAP_LEN; i++) {
        const int to = chmap[i];
        Model.templates[to] = templates[i];
        Model.limits[to] = limits[i];
        Model.safety[CHANNEL_SOURCE_OFFSET + to] = safety[i];
        const int item = DLOG_CHANNELS + i;
        DATALOG_ApplyMask(DLOG_CHANNELS + to, DATALOG_IS_LOGGED(log, static_cast<unsigned>(item)));
    }
}

// Every stored source that may name an output channel.
void remap_references(const ChannelPerm &chmap)
{
    for (Limit &l : Model.limits)
        map_inp(chmap, &l.safetysw);
    map_inp(chmap, &Model.datalog.enable);
    map_inp(chmap, &Model.train_sw);
    for (Trim &t : Model.trims) {
        map_inp(chmap, &t.src);
        map_inp(chmap, &t.sw);
    }
    for (Timer &t : Model.timer) {
        map_inp(chmap, &t.src);
        map_inp(chmap, &t.resetsrc);
    }
    for (elem &e : Model.pagecfg2.elem) {
        switch (ELEM_TYPE(e)) {
        case ELEM_SMALLBOX:
        case ELEM_BIGBOX: _map_inp(chmap, &e.src, BOX_SRC_FIRST_CHANNEL); break;
        case ELEM_TOGGLE: map_inp(chmap, &e.src); break;
        case ELEM_BAR: _map_inp(chmap, &e.src, BAR_SOURCE_OFFSET); break;
        default: break;
        }
    }
}

}  // namespace

void RemapChannelsForProtocol(const u8 *oldmap)
{
    const u8 *newmap = map_of_current_protocol();
    if (!oldmap || !newmap || std::memcmp(oldmap, newmap, PROTO_MAP_LEN) == 0)
        return;
    const ChannelPerm chmap = channel_perm(oldmap, newmap);
    remap_mixers(chmap);
    move_channel_records(chmap);
    remap_references(chmap);
    MIXER_SetMixers(nullptr, 0);
}
