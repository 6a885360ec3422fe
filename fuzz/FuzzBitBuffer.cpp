// The bit reader over a caller's buffer and over its own: the first byte gives the number of
// fields, the next ones their widths and a start position, the rest is the buffer read.
#include <cstring>
#include <vector>

#include "core/io/BitBuffer.h"

ZQ_FUZZ_TARGET(BitBuffer, const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const unsigned count = data[0] % 65;
    unsigned start = 0;
    memcpy(&start, data + 1, 4);
    size_t at = 5;
    std::vector<unsigned char> widths;
    for (unsigned i = 0; i < count && at < size; ++i)
        widths.push_back(data[at++]);
    std::vector<unsigned char> bytes(data + at, data + size);
    std::vector<uint32_t> fields(widths.size());

    BitBuffer view;
    view.SetBuffer(bytes.data(), unsigned(bytes.size()));
    view.ReadBitBlocksOffset(start % (view.GetSizeInBits() + 64), fields.data(), widths.data(),
                             unsigned(widths.size()));
    view.ReadBitBlocksOffset(start, fields.data(), widths.data(), unsigned(widths.size()));
    view.SetPosition(int(start % (view.GetSizeInBits() + 64)));
    for (int i = 0; i < 64; ++i)
        view.ReadBit();
    view.ReadFloat();

    BitBuffer owned;
    owned.SetSizeInBytes(unsigned(bytes.size()));
    if (!bytes.empty() && owned.GetBuffer())
        memcpy(owned.GetBuffer(), bytes.data(), bytes.size());
    owned.ReadBitBlocksOffset(start % (owned.GetSizeInBits() + 64), fields.data(), widths.data(),
                              unsigned(widths.size()));
    owned.ReadFloat();
    return 0;
}
