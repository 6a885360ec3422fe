#pragma once
// The engine's cipher: Blowfish over whole 8-byte blocks, each block two
// little-endian 32-bit words (left half first), no chaining. It departs from
// the published algorithm in one entry of the first initial S-box and in the
// order Encrypt/Decrypt take the P-array entries; keying and BF_En are the
// published ones. Reset keys it with the engine's fixed key.

#include <cstdint>

class Blowfish {
public:
    typedef uint32_t Word;

    // The key schedule uses at most this many key bytes (18 subkeys of 4 bytes).
    static const unsigned int kMaxKeyLength = 72;

    Blowfish() {}
    ~Blowfish() {}

    // Initial tables, then the key schedule with the fixed key.
    void Reset();
    // Published key schedule with a zero-terminated key; an empty key does nothing.
    void Gen_Subkeys(const char* key);
    // Published block encryption of one block given as its halves.
    void BF_En(Word* left, Word* right) const;
    // In place, block by block; a length that is not a multiple of 8 leaves the
    // buffer untouched (callers pass length - length % 8).
    void Encrypt(void* buffer, unsigned int length) const;
    void Decrypt(void* buffer, unsigned int length) const;

    // Blocks run side by side on the vector units: 64 byte lanes (a block's halves spread over
    // them, the S-boxes looked up by byte permutes), or 16 or 8 lanes of one block each, where
    // the processor has them, else 1 (four blocks interleaved on the scalar units). Every width gives
    // the same bytes. SetLanes narrows it (tests and benchmarks reach each path so) and returns
    // the width set: the widest the processor allows up to `lanes`. Set it while no cipher runs.
    static int GetLanes();
    static int SetLanes(int lanes);

    // The fixed key Reset uses: the built-in default, or the hex bytes in the
    // environment variable ZQ_CIPHER_KEY, or what SetFixedKey last set (null or
    // empty restores the default). Set it at start-up, before any cipher is used;
    // keys past kMaxKeyLength bytes are cut there (the schedule never reads further).
    static void SetFixedKey(const char* key);
    static const char* GetFixedKey();

protected:
    // Published tables with the engine's S-box entry.
    void LoadInitialTables();
    Word F(Word x) const;
    void Rounds(Word* left, Word* right, const unsigned char* order) const;
    // Whole 8-byte blocks as two little-endian words; a length off the block size is left alone.
    void CryptBlocks(void* buffer, unsigned int length, const unsigned char* order) const;

    static const Word kPublishedP[18];
    static const Word kPublishedS[4][256];
    static const unsigned int kEngineSBoxIndex;
    static const Word kEngineSBoxValue;
    static const unsigned char kEncryptOrder[18];
    static const unsigned char kPublishedOrder[18];
    static const unsigned char kDefaultKey[56];
    static char* KeyStorage();

    Word mP[18] = {};
    Word mS[4][256] = {};
};
