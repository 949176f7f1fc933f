/*
 * Exchanges a header and data bytes with one chip while its select is held low, and returns the
 * byte clocked in during the header.
 */
#include "protocol/spi/spi_frame.h"

#include "protocol/interface.h"
#include "target.h"

u8 SPIFRAME_Write(int module, u8 header, const u8 *data, int length)
{
    PROTO_CS_LO(module);
    const u8 status = PROTOSPI_xfer(header);
    // With length 0 only the header goes out and data is not read.
    for (int i = 0; i < length; i++)
        PROTOSPI_xfer(data[i]);
    PROTO_CS_HI(module);
    return status;
}

u8 SPIFRAME_Read(int module, u8 header, u8 *data, int length, u8 dummy)
{
    PROTO_CS_LO(module);
    const u8 status = PROTOSPI_xfer(header);
    for (int i = 0; i < length; i++)
        data[i] = PROTOSPI_xfer(dummy);
    PROTO_CS_HI(module);
    return status;
}
