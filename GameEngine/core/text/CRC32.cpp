/*
 * Wraps zlib's crc32, mapping a null buffer to 0.
 */
#include "core/text/CRC32.h"

#include <zlib.h>

uint32_t CRC32(uint32_t previous, const void* buffer, uint32_t length)
{
    if (!buffer)
        return 0;
    return uint32_t(crc32(previous, static_cast<const Bytef*>(buffer), length));
}
