// Animations (".anm"): the input is read as an animation file by itself and, when it is a packed
// archive, every animation in it is read through the archive, whose symbol table decodes packed
// value names. Each animation read is looked up, evaluated at a few times through computed values
// of its value classes, copied away and cleared.
#include "FuzzSupport.h"

#include "animated_values/ComputedValue.h"
#include "animation/Animation.h"
#include "core/text/StringMask.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "resources/archive/WkArchive.h"

#include <vector>

namespace {

void Evaluate(Animation& animation)
{
    for (const Ptr<AnimationValueInterfaceBase>& value : animation.mValues) {
        const MetaClassDescription* valueClass = value->GetValueClassDescription();
        ComputedValueBase* computed = nullptr;
        if (!valueClass ||
            PerformMetaOperation(nullptr, valueClass, nullptr, eMetaOpCreateComputedValue, nullptr, &computed) !=
                eMetaOp_Succeed ||
            !computed)
            continue;
        for (float time : {-1.0f, 0.0f, value->GetMinTime(), 0.5f * (value->GetMinTime() + value->GetMaxTime()),
                           value->GetMaxTime(), 1000.0f})
            value->ComputeValue(computed->GetComputedValue(), time, 1.0f);
        delete computed;
        animation.FindAnimatedValue(value->mName, valueClass, value->GetTypeCode());
    }
}

void Read(const char* name)
{
    Animation animation;
    if (!zqfuzz::ReadObject(name, &animation, MetaClassDescription_Typed<Animation>::GetMetaClassDescription()))
        return;
    Evaluate(animation);
    Animation taken(animation);
    taken.Clear();
}

}  // namespace

ZQ_FUZZ_TARGET(Animation, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    zqfuzz::Put("fuzz.anm", data, size);
    zqfuzz::Put("fuzz.wkarch", data, size);
    WkArchive::spJobManager = zqfuzz::Jobs();
    zqfuzz::Data()->OpenArchives();
    Read("fuzz.anm");
    std::vector<String> names;
    const StringMask animations("*.anm");
    for (FileSys_Directory* archive : zqfuzz::Data()->GetSubDirectoryList())
        for (String name = archive->FindFirst(animations); !name.empty() && names.size() < 64;
             name = archive->FindNext(animations))
            if (name != "fuzz.anm")
                names.push_back(name);
    for (const String& name : names)
        Read(name.c_str());
    zqfuzz::End();
    WkArchive::spJobManager = nullptr;
    return 0;
}
