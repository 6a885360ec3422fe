/*
 * Scrambles and unscrambles an object stream's body block by block. Each block's index, taken
 * through the layout's two periods, decides whether it goes through the Blowfish cipher, has every
 * bit inverted, or is left as it is. EncodeBlock and DecodeBlock handle one block. EncodeBlocks
 * and DecodeBlocks hand a run of whole blocks to CodeBlocks, which gathers the enciphered blocks
 * into a batch for few cipher calls and inverts neighbouring inverted blocks in one pass.
 * Inversion undoes itself, so encoding and decoding differ only in the cipher's direction.
 */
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
    // The cipher period is tested first, so an index that is a multiple of both periods is
    // enciphered. With the version 3 layout {128, 16, 40}, block 80 is enciphered, block 40 is
    // plain (40 % 16 is 8, 40 % 40 is 0) and block 5 is inverted.
    if (index % layout.mCipherPeriod == 0)
        return eBlockCiphered;
    if (index % layout.mPlainPeriod != 0)
        return eBlockInverted;
    return eBlockPlain;
}

// Inverts a block or a run of them: 64 bytes a step while they last, then 8 (every block size is
// a multiple of 8).
typedef unsigned long long InvertWords __attribute__((vector_size(64)));

static void InvertBytes(char* block, int size)
{
    int i = 0;
    for (; i + 64 <= size; i += 64) {
        InvertWords w;
        memcpy(&w, block + i, 64);
        w = ~w;
        memcpy(block + i, &w, 64);
    }
    // size must be a multiple of 8, because this tail is taken 8 bytes at a time; CodeBlocks
    // passes only whole blocks and runs of them.
    for (; i < size; i += 8) {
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
        InvertBytes(block, layout.mBlockSize);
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
        InvertBytes(block, layout.mBlockSize);
        break;
    case eBlockPlain:
        break;
    }
}

namespace {

// Enciphered blocks of a run are copied side by side here and go through the cipher in one call.
constexpr int kBatchBytes = 2048;
static_assert(kBatchBytes % MetaStreamScrambler::kMaxBlockSize == 0, "the batch holds whole blocks");

template <bool kEncode>
void CodeBlocks(const Blowfish& cipher, const MetaStreamScrambleLayout& layout, int firstIndex, char* blocks, int count)
{
    const int size = layout.mBlockSize;
    // The batch is full at 16 blocks of 128 bytes or 32 of 64 bytes. gathered has room for one
    // pointer per 8-byte unit, the most blocks the batch could hold.
    const int batchBlocks = kBatchBytes / size;
    alignas(64) char batch[kBatchBytes];
    char* gathered[kBatchBytes / 8];
    int held = 0;
    auto runCipher = [&] {
        if (kEncode)
            cipher.Encrypt(batch, unsigned(held * size));
        else
            cipher.Decrypt(batch, unsigned(held * size));
        // The coded copies go back to each block's own place in the caller's buffer.
        for (int k = 0; k < held; ++k)
            memcpy(gathered[k], batch + k * size, size_t(size));
        held = 0;
    };

    // Where the first block stands in each period; counting on avoids a division per block.
    int cipherPhase = firstIndex % layout.mCipherPeriod;
    int plainPhase = firstIndex % layout.mPlainPeriod;
    int runStart = 0;  // the first block of the run of inverted blocks that ends at i
    for (int i = 0; i < count; ++i) {
        char* block = blocks + i * size;
        const bool inverted = cipherPhase != 0 && plainPhase != 0;
        if (!inverted) {
            // A pending run of inverted blocks is inverted as soon as a block of another kind ends
            // it. Enciphered and inverted blocks never coincide, so the cipher batch can be run
            // later.
            if (runStart < i)
                InvertBytes(blocks + runStart * size, (i - runStart) * size);
            runStart = i + 1;
            if (cipherPhase == 0) {
                memcpy(batch + held * size, block, size_t(size));
                gathered[held++] = block;
                if (held == batchBlocks)
                    runCipher();
            }
        }
        if (++cipherPhase == layout.mCipherPeriod)
            cipherPhase = 0;
        if (++plainPhase == layout.mPlainPeriod)
            plainPhase = 0;
    }
    // The run and the batch still open when the loop ends are finished here.
    if (runStart < count)
        InvertBytes(blocks + runStart * size, (count - runStart) * size);
    if (held > 0)
        runCipher();
}

}  // namespace

void MetaStreamScrambler::EncodeBlocks(const Blowfish& cipher, const MetaStreamScrambleLayout& layout, int firstIndex,
                                       char* blocks, int count)
{
    CodeBlocks<true>(cipher, layout, firstIndex, blocks, count);
}

void MetaStreamScrambler::DecodeBlocks(const Blowfish& cipher, const MetaStreamScrambleLayout& layout, int firstIndex,
                                       char* blocks, int count)
{
    CodeBlocks<false>(cipher, layout, firstIndex, blocks, count);
}
