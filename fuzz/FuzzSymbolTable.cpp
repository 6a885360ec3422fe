// Symbol tables in their stream form, from memory and through a file, then names decoded from
// the bytes after the table; a table written back reads as the same table.
#include <cstring>
#include <vector>

#include "core/io/BitBuffer.h"
#include "resources/archive/SymbolTable.h"
#include "resources/files/FileMemory.h"

ZQ_FUZZ_TARGET(SymbolTable, const uint8_t* data, size_t size)
{
    SymbolTable table;
    unsigned used = 0;
    if (table.Read(data, unsigned(size), &used)) {
        std::vector<unsigned char> rest(data + used, data + size);
        BitBuffer bits;
        bits.SetBuffer(rest.data(), unsigned(rest.size()));
        for (int i = 0; i < 4096 && bits.GetPosition() < bits.GetSizeInBits(); ++i)
            table.ReadSymbol(bits);

        std::vector<unsigned char> written(table.GetStreamSize());
        if (table.Write(written.data(), unsigned(written.size())) != written.size())
            __builtin_trap();
        SymbolTable again;
        if (!again.Read(written.data(), unsigned(written.size())) || again.GetNumSymbols() != table.GetNumSymbols())
            __builtin_trap();
    }
    std::vector<char> copy(data, data + size);
    FileInterface_MemBuffer file;
    file.SetBuffer(copy.data(), int(copy.size()), 0, false);
    SymbolTable fromFile;
    fromFile.Read(Ptr<FileInterface>(&file));
    return 0;
}
