// Phoneme tables (".ptable"): the input is loaded through the object cache as a table (merged into
// the twelve default phonemes) and written back, as a tool saving it would; then every phoneme's
// name and length are asked for, which loads what the references name (nothing exists here).
#include "FuzzSupport.h"

#include "animation/PhonemeTable.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/cache/Handle.h"

ZQ_FUZZ_TARGET(PhonemeTable, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    zqfuzz::Put("fuzz.ptable", data, size);
    {
        Handle<PhonemeTable> handle("fuzz.ptable");
        if (PhonemeTable* table = handle.ObjectPointer()) {
            zqfuzz::WriteObject("out.ptable", table,
                                MetaClassDescription_Typed<PhonemeTable>::GetMetaClassDescription());
            Set<Symbol> phonemes;
            table->GetPhonemes(phonemes);
            for (const auto& [phoneme, entry] : table->mAnimations) {
                table->GetPhonemeName(phoneme);
                table->GetPhonemeLength(phoneme);
            }
        }
    }
    zqfuzz::End();
    return 0;
}
