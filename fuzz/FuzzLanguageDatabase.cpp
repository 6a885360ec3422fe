// Classic language databases (".langdb"): the input is installed as the game language database
// through the object cache and written back, as a tool saving it would. Its lines are asked for
// text, lengths and default names, found by file name and as line resources, read through line
// references, and the database is released again.
#include "FuzzSupport.h"

#include "language/LanguageDatabase.h"
#include "language/LanguageResourceProxy.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/cache/Handle.h"

ZQ_FUZZ_TARGET(LanguageDatabase, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    zqfuzz::Put("fuzz.langdb", data, size);
    LanguageDatabase::SetGameLangDB("fuzz.langdb");
    if (LanguageDatabase* db = LanguageDatabase::GetGameLangDB().ObjectPointer()) {
        zqfuzz::WriteObject("out.langdb", db, MetaClassDescription_Typed<LanguageDatabase>::GetMetaClassDescription());
        int asked = 0;
        for (auto& [id, line] : db->mLanguageResources) {
            if (++asked > 64)
                break;
            line.GetLength();
            line.RetrieveAnimation();
            line.SetText(line.GetText());
            db->GetResourceByFile(line.GetVoiceData().GetObjectName());
            Handle<LanguageResource> resource(line.GetResourceName());
            resource.ObjectPointer();
            LanguageResourceProxy proxy;
            proxy.SetID(id);
            proxy.GetText(true);
        }
        db->GetResourceByFile("1.wav");
    }
    LanguageDatabase::Shutdown();
    zqfuzz::End();
    return 0;
}
