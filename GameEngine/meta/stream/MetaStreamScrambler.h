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
};
