#pragma once
// Standard CRC-32 (reflected 0xEDB88320, as zlib and IEEE 802.3).

#include <cstdint>

// Continues `previous` over `length` bytes; feeding one range's result into the next
// gives the CRC of both ranges joined. A null buffer gives 0.
uint32_t CRC32(uint32_t previous, const void* buffer, uint32_t length);
