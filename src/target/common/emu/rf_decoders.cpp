// The packet decoder of each transceiver, by module index. Each decoder
// lives beside its driver's work in rf_<chip>.cpp.
#include <array>

#include "target.h"
#include "target/common/emu/spi.h"

namespace {

constexpr std::array<const RfDecoder *, 4> decoders = {
    &rf_decoder_cyrf6936, &rf_decoder_a7105, &rf_decoder_cc2500, &rf_decoder_nrf24l01,
};
static_assert(CYRF6936 == 0 && A7105 == 1 && CC2500 == 2 && NRF24L01 == 3);

}  // namespace

const RfDecoder *RF_DecoderFor(int module)
{
    if (module < 0 || module >= static_cast<int>(decoders.size()))
        return nullptr;
    return decoders[static_cast<std::size_t>(module)];
}
