#pragma once
// Block scrambler of object streams: everything after the magic is cut into
// blocks; some are enciphered, some inverted, some kept plain. Each stream
// version has its own layout. The numbers here are part of the file format:
// change them and every scrambled stream written before becomes unreadable.

class Blowfish;

struct MetaStreamScrambleLayout {
    int mBlockSize;     // bytes per block, a multiple of the cipher's 8
    int mCipherPeriod;  // block index % this == 0: enciphered
    int mPlainPeriod;   // else index % this == 0: kept; else inverted
};

class MetaStreamScrambler {
public:
    enum { kMaxBlockSize = 128 };
    enum BlockKind { eBlockCiphered, eBlockInverted, eBlockPlain };

    static const MetaStreamScrambleLayout kLayoutVersion1;  // "SEBM"
    static const MetaStreamScrambleLayout kLayoutVersion2;  // the three version 2 magics
    static const MetaStreamScrambleLayout kLayoutVersion3;  // 0x64AFDEAA, the one we write

    static BlockKind KindOfBlock(const MetaStreamScrambleLayout& layout, int index);
    // Whole blocks only: a short tail block is stored as it is.
    static void EncodeBlock(const Blowfish& cipher, const MetaStreamScrambleLayout& layout, int index, char* block);
    static void DecodeBlock(const Blowfish& cipher, const MetaStreamScrambleLayout& layout, int index, char* block);

    // `count` whole blocks lying one after the other, the first of them block `firstIndex`
    // (not negative): the bytes EncodeBlock/DecodeBlock give block by block. A block is too
    // short to fill the cipher's vector lanes, so the enciphered ones are gathered and put
    // through the cipher together; the inverted ones are inverted run by run.
    static void EncodeBlocks(const Blowfish& cipher, const MetaStreamScrambleLayout& layout, int firstIndex,
                             char* blocks, int count);
    static void DecodeBlocks(const Blowfish& cipher, const MetaStreamScrambleLayout& layout, int firstIndex,
                             char* blocks, int count);
};
