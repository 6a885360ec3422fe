#include "meta/stream/MetaStreamScrambler.h"

#include <cstdint>
#include <cstring>

#include "resources/archive/Blowfish.h"

const MetaStreamScrambleLayout MetaStreamScrambler::kLayoutVersion1 = {64, 64, 100};
const MetaStreamScrambleLayout MetaStreamScrambler::kLayoutVersion2 = {128, 32, 80};
const MetaStreamScrambleLayout MetaStreamScrambler::kLayoutVersion3 = {128, 16, 40};

static_assert(MetaStreamScrambler::kMaxBlockSize % 8 == 0, "cipher works in 8-byte blocks");

MetaStreamScrambler::BlockKind MetaStreamScrambler::KindOfBlock(const MetaStreamScrambleLayout& layout, int index)
{
    if (index % layout.mCipherPeriod == 0)
        return eBlockCiphered;
    if (index % layout.mPlainPeriod != 0)
        return eBlockInverted;
    return eBlockPlain;
}

static void InvertBlock(char* block, int size)
{
    // Word-wise: the block size is a multiple of 8.
    for (int i = 0; i < size; i += 8) {
        uint64_t w;
        memcpy(&w, block + i, 8);
        w = ~w;
        memcpy(block + i, &w, 8);
    }
}

void MetaStreamScrambler::EncodeBlock(const Blowfish& cipher, const MetaStreamScrambleLayout& layout, int index,
                                      char* block)
{
    switch (KindOfBlock(layout, index)) {
    case eBlockCiphered:
        cipher.Encrypt(block, (unsigned)layout.mBlockSize);
        break;
    case eBlockInverted:
        InvertBlock(block, layout.mBlockSize);
        break;
    case eBlockPlain:
        break;
    }
}

void MetaStreamScrambler::DecodeBlock(const Blowfish& cipher, const MetaStreamScrambleLayout& layout, int index,
                                      char* block)
{
    switch (KindOfBlock(layout, index)) {
    case eBlockCiphered:
        cipher.Decrypt(block, (unsigned)layout.mBlockSize);
        break;
    case eBlockInverted:
        InvertBlock(block, layout.mBlockSize);
        break;
    case eBlockPlain:
        break;
    }
}
