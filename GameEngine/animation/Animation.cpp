// The animation resource: its values and their ownership, its description and operations, and
// the reader of animation files.

#include "animation/Animation.h"

#include "animated_values/AnimatedValueTypes.h"
#include "animation/AnimationRegistrationSteps.h"
#include "core/CoreValueTypesMeta.h"
#include "core/debug/ConsoleBase.h"
#include "core/io/BitBuffer.h"
#include "core/memory/MacHeap.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/archive/SymbolTable.h"
#include "resources/files/FileInterface.h"

#include <cmath>
#include <cstring>

namespace {

// The least a value can take in a file: every value class reads at least one byte.
constexpr int kMinValueBytes = 1;
// A class record of a version-4 file: the hash (8 bytes), the count and the argument.
constexpr int kMinClassRecordBytes = 12;
// A class group of an older file: the class (a String's length word or a hash) and the count.
constexpr int kMinClassGroupBytes = 8;
// The key buffer holds keys unpacked from the file, which may take many times their packed
// bytes, but never more than this many times all the bytes left.
constexpr long long kMaxKeyBufferExpansion = 1024;
// Added to the expansion limit so a small file can still name a key buffer; e.g. 10 bytes left
// allows 10*1024 + 65536 = 75776 bytes.
constexpr long long kMinKeyBufferAllowance = 65536;

// Refuses the file: one line (the stream's first fault writes it) and a bad stream.
bool Refuse(MetaStream& stream, const char* what)
{
    // Returns false so callers can write "return Refuse(...)" or "ok = Refuse(...)".
    stream.MarkBad(what);
    return false;
}

MetaClassDescription* BaseDescription()
{
    return MetaClassDescription_Typed<AnimationValueInterfaceBase>::GetMetaClassDescription();
}

// A class an animation file may name: a described animated value class, made by its description.
bool IsValueClass(const MetaClassDescription* desc)
{
    const MetaClassDescription* base = BaseDescription();
    // Needs a function table to construct values and a size of at least the base object, and must
    // derive from the base without being the base itself.
    return desc && desc != base && desc->mpFunctionTable &&
           desc->mClassSize >= int(sizeof(AnimationValueInterfaceBase)) && desc->IsDerivedFrom(base);
}

// A value the reader made belongs to its animation whatever the file says of it: a flags word
// that disowned it would leave it to nobody.
void KeepOwnership(AnimationValueInterfaceBase* value) { value->mFlags &= ~int32_t(kAnimValue_NotOwned); }

// One version-4 class record: mCount consecutive values of mpClass, each read with mArgument.
struct ClassRecord {
    const MetaClassDescription* mpClass;
    uint16_t mCount;
    uint16_t mArgument;
};

}  // namespace

// --- values ------------------------------------------------------------------------------------

Animation::Animation() = default;

// Copying takes the values, value block and key buffer out of the source, leaving it empty, so
// each is freed by exactly one animation.
Animation::Animation(const Animation& other) { TakeFrom(const_cast<Animation&>(other)); }

Animation& Animation::operator=(const Animation& other)
{
    // Self-assignment is skipped because TakeFrom clears this object first, which would destroy
    // the values it is about to take.
    if (&other != this)
        TakeFrom(const_cast<Animation&>(other));
    return *this;
}

Animation::~Animation()
{
    Clear();
    // The cache record is not owned, only forgotten.
    mpCacheRecord = nullptr;
}

// Takes only the name, length and value storage; version, flags, additive mask and cache record
// stay as they were.
void Animation::TakeFrom(Animation& other)
{
    Clear();
    mName = other.mName;
    mLength = other.mLength;
    mValues = other.mValues;
    // The source's list is emptied but its pointers are not destroyed, since this animation now
    // owns them.
    other.mValues.Clear();
    mpValueBlock = other.mpValueBlock;
    mValueBlockSize = other.mValueBlockSize;
    mpKeyBuffer = other.mpKeyBuffer;
    other.mpValueBlock = nullptr;
    other.mValueBlockSize = 0;
    other.mpKeyBuffer = nullptr;
}

const MetaClassDescription* Animation::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<Animation>::GetMetaClassDescription();
}

void Animation::Clear()
{
    // Each value goes once, however a destructor might reach back into the list.
    for (int i = 0; i < mValues.mSize; ++i) {
        AnimationValueInterfaceBase* value = mValues[i].Get();
        // The slot is nulled before destruction, so a destructor that walks the list finds no
        // dangling value.
        mValues[i] = nullptr;
        DestroyAnimatedValue(value);
    }
    mValues.Clear();
    // Runs after every value's destructor, since values living in the block must be destroyed
    // before the block is freed.
    MacHeap::Free(mpValueBlock);
    MacHeap::Free(mpKeyBuffer);
    mpValueBlock = nullptr;
    mpKeyBuffer = nullptr;
    mValueBlockSize = 0;
    mLength = 0.0f;
}

// Returns the first match; a null class or a kind of 0 matches any.
Ptr<AnimationValueInterfaceBase> Animation::FindAnimatedValue(const Symbol& name,
                                                              const MetaClassDescription* valueClass, int kind) const
{
    for (const Ptr<AnimationValueInterfaceBase>& value : mValues) {
        if (!value || value->mName != name)
            continue;
        if (valueClass && value->GetValueClassDescription() != valueClass)
            continue;
        if (kind != 0 && value->GetTypeCode() != kind)
            continue;
        return value;
    }
    return Ptr<AnimationValueInterfaceBase>();
}

void Animation::RemoveAnimatedValue(Ptr<AnimationValueInterfaceBase>& value)
{
    AnimationValueInterfaceBase* target = value.Get();
    if (!target)
        return;
    // A value not in this list is left alone and its pointer keeps its target.
    for (int i = 0; i < mValues.mSize; ++i) {
        if (mValues[i].Get() == target) {
            mValues.Remove(i);
            value = nullptr;
            DestroyAnimatedValue(target);
            return;
        }
    }
}

void Animation::DestroyAnimatedValue(AnimationValueInterfaceBase* value)
{
    // A value flagged NotOwned belongs to someone else and is neither destroyed nor freed.
    if (!value || value->TestFlag(kAnimValue_NotOwned))
        return;
    // A value inside the block gets only its destructor, because its memory is the block; one made
    // by New is deleted.
    if (IsInValueBlock(value))
        value->~AnimationValueInterfaceBase();
    else
        delete value;
}

// --- reading -----------------------------------------------------------------------------------

bool Animation::ReadValues(MetaStream& stream)
{
    // Block layout: value count, the class data for the version, then flags (version 3 and up) and
    // names (version 2 and up).
    stream.BeginBlock();
    int count = 0;
    stream.serialize_int(count);
    // Checking the count before it is used keeps a short or damaged stream from sizing anything.
    bool ok = !stream.IsBad();
    if (ok && count < 0)
        ok = Refuse(stream, "an animation with a negative value count");
    // Every value takes a byte or more, and from version 3 on a flags word too.
    if (ok && !stream.CheckElementCount(count, kMinValueBytes + (mVersion >= 3 ? 4 : 0)))
        ok = false;
    // What the writer makes of an empty animation: a value block holding a count of 0 alone.
    if (ok && count == 0 && stream.GetBytesLeft() == 0) {
        // Ends the block early, so an empty animation reads no class data, flags or names.
        stream.EndBlock();
        return !stream.IsBad();
    }
    // Grows the list by the shortfall, e.g. a count of 10 and a capacity of 4 asks for 6 more.
    if (ok && count > mValues.mCapacity && !mValues.Resize(count - mValues.mCapacity))
        ok = Refuse(stream, "no memory for an animation's value list");
    if (ok)
        ok = mVersion >= 4 ? ReadGroupedValues(stream, count) : ReadOlderValues(stream, count);
    // The older reader stops at count but can fall short of it, e.g. class counts totalling 3 for
    // a count of 5 are refused here.
    if (ok && mValues.mSize != count)
        ok = Refuse(stream, "an animation whose class counts do not add up to its value count");
    if (ok && mVersion >= 3) {
        // Flags come after every value is read, so they overwrite whatever SerializeIn set, and
        // ownership is re-claimed after each.
        for (int i = 0; i < count && !stream.IsBad(); ++i) {
            int32_t flags = 0;
            stream.serialize_int32(flags);
            mValues[i]->mFlags = flags;
            KeepOwnership(mValues[i].Get());
        }
        ok = !stream.IsBad();
    }
    if (ok && mVersion >= 2)
        ok = ReadNames(stream, count);
    // The block is ended on failure too, so the stream leaves the value block behind.
    stream.EndBlock();
    return ok && !stream.IsBad();
}

bool Animation::ReadGroupedValues(MetaStream& stream, int count)
{
    // Version-4 layout: key buffer size, class count, all class records, then the values in record
    // order.
    int keyBytes = 0, classCount = 0;
    stream.serialize_int(keyBytes);
    stream.serialize_int(classCount);
    if (stream.IsBad())
        return false;
    if (keyBytes < 0 || classCount < 0)
        return Refuse(stream, "an animation with a negative key buffer or class count");
    if (!stream.CheckElementCount(classCount, kMinClassRecordBytes))
        return false;
    // Example: 1000 bytes left allows keyBytes up to 1000*1024 + 65536 = 1089536.
    const long long keyLimit = (long long)stream.GetBytesLeft() * kMaxKeyBufferExpansion + kMinKeyBufferAllowance;
    if (keyBytes > keyLimit)
        return Refuse(stream, "an animation whose key buffer is far larger than its file");

    ClassRecord* records =
        classCount > 0 ? static_cast<ClassRecord*>(MacHeap::Alloc(int(classCount * sizeof(ClassRecord)))) : nullptr;
    if (classCount > 0 && !records)
        return Refuse(stream, "no memory for an animation's class records");
    MetaClassDescription* symbolClass = MetaClassDescription_Typed<Symbol>::GetMetaClassDescription();
    long long values = 0, blockBytes = 0;
    bool ok = true;
    for (int i = 0; i < classCount && ok; ++i) {
        Symbol hash;
        uint16_t n = 0, argument = 0;
        ok = PerformMetaOperation(&hash, symbolClass, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                  &stream) != eMetaOp_Fail;
        stream.serialize_uint16(n);
        stream.serialize_uint16(argument);
        if (!ok || stream.IsBad()) {
            ok = false;
            break;
        }
        // A hash naming no known class gives null, which IsValueClass refuses.
        const MetaClassDescription* cls = MetaClassDescription::FindMetaClassDescription(hash);
        if (!IsValueClass(cls)) {
            ok = Refuse(stream, "an animation naming a class that is no animated value");
            break;
        }
        records[i] = ClassRecord{cls, n, argument};
        values += n;
        // Summed in 64 bits, so a count of up to 65535 per record times a class size cannot wrap
        // before the limit check below; e.g. 3 values of size 40 add 120.
        blockBytes += (long long)n * cls->mClassSize;
    }
    // The records must account for every value exactly, because the flags and names that follow
    // are read per value.
    if (ok && values != count)
        ok = Refuse(stream, "an animation whose class counts do not add up to its value count");
    if (ok && blockBytes > 0x7FFFFFFF)
        ok = Refuse(stream, "an animation whose values do not fit a value block");
    if (ok && blockBytes > 0) {
        mpValueBlock = static_cast<char*>(MacHeap::Alloc(int(blockBytes)));
        if (!mpValueBlock)
            ok = Refuse(stream, "no memory for an animation's value block");
        else {
            mValueBlockSize = int(blockBytes);
            // An abstract class constructs nothing: its slot keeps a null where a value has its
            // table pointer.
            memset(mpValueBlock, 0, size_t(blockBytes));
        }
    }
    // The buffer is kept in mpKeyBuffer, so Clear frees it along with the values that point into
    // it.
    if (ok && keyBytes > 0) {
        mpKeyBuffer = static_cast<char*>(MacHeap::Alloc(keyBytes));
        if (!mpKeyBuffer)
            ok = Refuse(stream, "no memory for an animation's key buffer");
    }

    // With no buffer the context is given size 0, whatever the file claimed.
    AnimationValueSerializeContext context(&stream, mpKeyBuffer, mpKeyBuffer ? keyBytes : 0);
    MetaClassDescription* base = BaseDescription();
    // Slots are laid out back to back in record order, each the class's size, matching the block
    // size summed above.
    int offset = 0;
    for (int r = 0; r < classCount && ok; ++r) {
        const ClassRecord& record = records[r];
        for (int v = 0; v < record.mCount && ok; ++v) {
            context.BeginValue();
            char* at = mpValueBlock + offset;
            offset += record.mpClass->mClassSize;
            record.mpClass->Construct(at);
            void* tablePointer = nullptr;
            // The block was zeroed, so a first pointer-sized word still zero means Construct built
            // nothing in the slot.
            memcpy(&tablePointer, at, sizeof(tablePointer));
            auto* value = static_cast<AnimationValueInterfaceBase*>(record.mpClass->CastToBase(at, base));
            if (!tablePointer || !value) {
                // Only a constructed slot is destroyed; a zero one holds no object.
                if (tablePointer)
                    record.mpClass->Destroy(at);
                ok = Refuse(stream, "an animation naming a class that makes no values");
                break;
            }
            // Listed before it is read, so a value that fails goes with the animation.
            if (!mValues.Push_Back(Ptr<AnimationValueInterfaceBase>(value))) {
                // The value was built in place, so only its destructor runs; its memory goes with
                // the block when the animation is cleared.
                value->~AnimationValueInterfaceBase();
                ok = Refuse(stream, "no memory for an animation's value list");
                break;
            }
            const bool read = value->SerializeIn(context, record.mArgument) && !stream.IsBad();
            // Applied after SerializeIn, which may itself have set flags.
            KeepOwnership(value);
            if (!read)
                ok = Refuse(stream, "an animated value that could not be read");
        }
    }
    // Reached on every path after the allocation, so the records are freed once.
    MacHeap::Free(records);
    return ok;
}

bool Animation::ReadOlderValues(MetaStream& stream, int count)
{
    // Each group is a class, named by a String in version 0 and by a Symbol hash after, then an
    // int count of values.
    int classCount = 0;
    stream.serialize_int(classCount);
    if (stream.IsBad())
        return false;
    if (classCount < 0)
        return Refuse(stream, "an animation with a negative class count");
    if (!stream.CheckElementCount(classCount, kMinClassGroupBytes))
        return false;
    MetaClassDescription* symbolClass = MetaClassDescription_Typed<Symbol>::GetMetaClassDescription();
    MetaClassDescription* base = BaseDescription();
    AnimationValueSerializeContext context(&stream, nullptr, 0);
    for (int g = 0; g < classCount; ++g) {
        Symbol hash;
        if (mVersion == 0) {
            String name;
            stream.serialize_String(name);
            hash = Symbol(name);
        } else if (PerformMetaOperation(&hash, symbolClass, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                        &stream) == eMetaOp_Fail) {
            return Refuse(stream, "an animation's value class could not be read");
        }
        int n = 0;
        stream.serialize_int(n);
        if (stream.IsBad())
            return false;
        const MetaClassDescription* cls = MetaClassDescription::FindMetaClassDescription(hash);
        if (!IsValueClass(cls))
            return Refuse(stream, "an animation naming a class that is no animated value");
        // n must fit the slots left, e.g. with a count of 5 and 3 values read, n = 4 is refused.
        if (n < 0 || n > count - mValues.mSize)
            return Refuse(stream, "an animation whose class counts do not add up to its value count");
        for (int v = 0; v < n; ++v) {
            context.BeginValue();
            // Older files get no value block: each value is allocated on its own, and
            // DestroyAnimatedValue deletes it.
            void* object = cls->New();
            auto* value = static_cast<AnimationValueInterfaceBase*>(cls->CastToBase(object, base));
            if (!value) {
                cls->Delete(object);
                // The message tells a class that made no value apart from a failed allocation.
                return Refuse(stream, object ? "an animation naming a class that makes no values"
                                             : "no memory for an animated value");
            }
            if (!mValues.Push_Back(Ptr<AnimationValueInterfaceBase>(value))) {
                // Not yet listed, so it is deleted here rather than by Clear.
                delete value;
                return Refuse(stream, "no memory for an animation's value list");
            }
            const bool read = value->SerializeIn(context, 0) && !stream.IsBad();
            KeepOwnership(value);
            if (!read)
                return Refuse(stream, "an animated value that could not be read");
        }
    }
    return true;
}

bool Animation::ReadNames(MetaStream& stream, int count)
{
    // A size of 0 means each name is a full Symbol; otherwise the names are a bit-packed blob
    // decoded with the file's symbol table.
    uint16_t packedBytes = 0;
    stream.serialize_uint16(packedBytes);
    if (stream.IsBad())
        return false;
    if (packedBytes == 0) {
        // A Symbol takes its 8-byte hash at least.
        if (!stream.CheckElementCount(count, 8))
            return false;
        MetaClassDescription* symbolClass = MetaClassDescription_Typed<Symbol>::GetMetaClassDescription();
        for (int i = 0; i < count; ++i) {
            if (PerformMetaOperation(&mValues[i]->mName, symbolClass, nullptr, eMetaOpSerialize,
                                     Meta::MetaOperation_Serialize, &stream) == eMetaOp_Fail ||
                stream.IsBad())
                return Refuse(stream, "an animated value's name could not be read");
        }
        return true;
    }
    // Bounds the blob by the bytes left before allocating it.
    if (!stream.CheckElementCount(packedBytes, 1))
        return false;
    char* packed = static_cast<char*>(MacHeap::Alloc(packedBytes));
    if (!packed)
        return Refuse(stream, "no memory for an animation's packed names");
    stream.serialize_bytes(packed, packedBytes);
    FileInterface* file = stream.GetFile();
    const SymbolTable* table = file ? file->GetSymbolTable() : nullptr;
    bool ok = !stream.IsBad();
    // Packed names cannot be decoded without the file's symbol table.
    if (ok && (!table || !table->GetRoot()))
        ok = Refuse(stream, "an animation with packed names and no symbol table to read them");
    BitBuffer bits;
    bits.SetBuffer(packed, packedBytes);
    // Bits in the blob, e.g. 3 bytes give 24.
    const unsigned int available = unsigned(packedBytes) * 8u;
    for (int i = 0; i < count && ok; ++i) {
        mValues[i]->mName = table->ReadSymbol(bits);
        // Checked after each read, so the symbol that crossed the end is read before it is
        // refused.
        if (bits.GetPosition() > available)
            ok = Refuse(stream, "an animation whose packed names run short");
    }
    MacHeap::Free(packed);
    return ok;
}

// --- writing -----------------------------------------------------------------------------------

bool Animation::WriteValues(MetaStream& stream)
{
    // Writes the version-4 layout with an empty key buffer and full-Symbol names.
    MetaClassDescription* symbolClass = MetaClassDescription_Typed<Symbol>::GetMetaClassDescription();
    // Runs of one class in list order, each at most what a record's count holds.
    struct Run {
        const MetaClassDescription* mpClass;
        uint16_t mCount;
    };
    DCArray<Run> runs;
    for (const Ptr<AnimationValueInterfaceBase>& value : mValues) {
        const MetaClassDescription* cls = value->GetMetaClassDescription();
        // Runs split at 65535, the most a record's count holds, e.g. 70000 values of one class
        // give runs of 65535 and 4465.
        if (runs.mSize > 0 && runs[runs.mSize - 1].mpClass == cls && runs[runs.mSize - 1].mCount < 0xFFFF)
            ++runs[runs.mSize - 1].mCount;
        else if (!runs.Push_Back(Run{cls, 1}))
            return Refuse(stream, "no memory for an animation's class records");
    }

    stream.BeginBlock();
    // keyBytes is written as 0, so the reader allocates no key buffer.
    int count = mValues.mSize, keyBytes = 0, classCount = runs.mSize;
    stream.serialize_int(count);
    if (count == 0) {
        // An empty animation is its count alone, as new animation files have always been.
        stream.EndBlock();
        return !stream.IsBad();
    }
    stream.serialize_int(keyBytes);
    stream.serialize_int(classCount);
    bool ok = true;
    for (const Run& run : runs) {
        Symbol hash;
        run.mpClass->GetDescriptionSymbol(hash);
        // The argument is always written as 0.
        uint16_t n = run.mCount, argument = 0;
        ok = ok && PerformMetaOperation(&hash, symbolClass, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                        &stream) != eMetaOp_Fail;
        stream.serialize_uint16(n);
        stream.serialize_uint16(argument);
    }
    // Each value is written by its own Serialize operation; once ok is false the rest are skipped,
    // though flags and names are still written.
    for (const Ptr<AnimationValueInterfaceBase>& value : mValues)
        ok = ok && PerformMetaOperation(value->GetMetaClassObjPointer(), value->GetMetaClassDescription(), nullptr,
                                        eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream) != eMetaOp_Fail;
    for (const Ptr<AnimationValueInterfaceBase>& value : mValues) {
        int32_t flags = value->mFlags;
        stream.serialize_int32(flags);
    }
    // A packed size of 0 tells the reader that full Symbols follow.
    uint16_t packedBytes = 0;
    stream.serialize_uint16(packedBytes);
    for (const Ptr<AnimationValueInterfaceBase>& value : mValues)
        ok = ok && PerformMetaOperation(&value->mName, symbolClass, nullptr, eMetaOpSerialize,
                                        Meta::MetaOperation_Serialize, &stream) != eMetaOp_Fail;
    // The block is ended even after a failure, and the stream's state decides the result too.
    stream.EndBlock();
    return ok && !stream.IsBad();
}

// --- operations --------------------------------------------------------------------------------

MetaOpResult Animation::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData)
{
    Animation* animation = static_cast<Animation*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!animation || !stream)
        return eMetaOp_Fail;
    // Every value is checked before anything is written, so a refused animation leaves nothing in
    // the stream.
    if (stream->IsWrite()) {
        // Refused before anything is written: a value the reader could not take back.
        for (const Ptr<AnimationValueInterfaceBase>& value : animation->mValues) {
            if (value && value->CanSerializeOut())
                continue;
            const MetaClassDescription* cls = value ? value->GetMetaClassDescription() : nullptr;
            ConsoleBase::Log(0) << "Won't write the animation \"" << animation->mName.GetToolString().c_str()
                                << "\": its value \"" << (value ? value->mName.GetToolString().c_str() : "") << "\" ("
                                << (cls && cls->mTypeName ? cls->mTypeName : "no class") << ") cannot be stored\n";
            return eMetaOp_Fail;
        }
        // Set before the members are written, so the stored version matches the layout WriteValues
        // produces.
        animation->mVersion = kCurrentVersion;
        const bool ok =
            Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) != eMetaOp_Fail;
        return ok && animation->WriteValues(*stream) ? eMetaOp_Succeed : eMetaOp_Fail;
    }

    // Reading starts from an empty animation, so nothing from a previous state mixes with the
    // file's values.
    animation->Clear();
    bool ok = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) != eMetaOp_Fail &&
              !stream->IsBad();
    // Reads the members (version, flags, name, length, mask), then the values, refusing an
    // impossible version or length first.
    if (ok && animation->mVersion < 0)
        ok = Refuse(*stream, "an animation of a negative version");
    // A length that is no number (or no finite one) would leave every controller playing it
    // stuck: nothing could ever reach its end.
    if (ok && !std::isfinite(animation->mLength))
        ok = Refuse(*stream, "an animation whose length is not a finite number");
    if (ok)
        ok = animation->ReadValues(*stream);
    // Any failure leaves the stream bad and the animation empty, with no partly read values.
    if (!ok) {
        if (!stream->IsBad())
            stream->MarkBad("a damaged animation");
        animation->Clear();
        return eMetaOp_Fail;
    }
    // An unnamed animation takes the stream's file name.
    if (animation->mName.IsEmpty())
        animation->mName = Symbol(stream->mFileName);
    return eMetaOp_Succeed;
}

MetaOpResult Animation::MetaOperation_AddToCache(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void* pUserData)
{
    // Stores the cache's record pointer without owning it; the destructor only nulls it.
    static_cast<Animation*>(pObj)->mpCacheRecord = static_cast<HandleObjectInfo*>(pUserData);
    return eMetaOp_Succeed;
}

MetaOpResult Animation::MetaOperation_GetLength(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                void* pUserData)
{
    *static_cast<float*>(pUserData) = static_cast<Animation*>(pObj)->mLength;
    return eMetaOp_Succeed;
}

MetaOpResult Animation::MetaOperation_SetObjectName(void* pObj, const MetaClassDescription*,
                                                    const MetaMemberDescription*, void* pUserData)
{
    static_cast<Animation*>(pObj)->mName = Symbol(*static_cast<const String*>(pUserData));
    return eMetaOp_Succeed;
}

MetaOpResult Animation::MetaOperation_ObjectState(void* pObj, const MetaClassDescription* pClassDescription,
                                                  const MetaMemberDescription* pContextDescription, void* pUserData)
{
    // The default result is ignored; the operation then visits each non-null value and always
    // succeeds.
    Meta::MetaOperation_ObjectState(pObj, pClassDescription, pContextDescription, pUserData);
    Animation* animation = static_cast<Animation*>(pObj);
    for (const Ptr<AnimationValueInterfaceBase>& value : animation->mValues) {
        if (!value)
            continue;
        PerformMetaOperation(value->GetMetaClassObjPointer(), value->GetMetaClassDescription(), nullptr,
                             eMetaOpObjectState, Meta::MetaOperation_ObjectState, pUserData);
    }
    return eMetaOp_Succeed;
}

void Animation::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[6];
    static MetaOperationDescription sAddToCache, sGetLength, sObjectState, sSerialize, sSetObjectName;
    // The extension that AnimOrChore::SetFileName compares against to pick an animation.
    pDesc->mExtension = "anm";
    ZQ_META_MEMBER(pDesc, m[0], Animation, mVersion, 0);
    ZQ_META_MEMBER(pDesc, m[1], Animation, mFlags, 0);
    ZQ_META_MEMBER(pDesc, m[2], Animation, mName, 0);
    ZQ_META_MEMBER(pDesc, m[3], Animation, mLength, 0);
    ZQ_META_MEMBER(pDesc, m[4], Animation, mAdditiveMask, 0);
    // Not serialized as a member: ReadValues and WriteValues handle the values after the other
    // members.
    ZQ_META_MEMBER(pDesc, m[5], Animation, mValues, kMetaMember_NotSerialized);
    ContainerMeta::Install(pDesc, sAddToCache, eMetaOpAddToCache, &Animation::MetaOperation_AddToCache);
    ContainerMeta::Install(pDesc, sGetLength, eMetaOpGetLength, &Animation::MetaOperation_GetLength);
    ContainerMeta::Install(pDesc, sObjectState, eMetaOpObjectState, &Animation::MetaOperation_ObjectState);
    ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, &Animation::MetaOperation_Serialize);
    ContainerMeta::Install(pDesc, sSetObjectName, eMetaOpSetObjectName, &Animation::MetaOperation_SetObjectName);
}

// --- start-up ----------------------------------------------------------------------------------

void AnimationRegistrationSteps::RegisterAnimationClasses()
{
    // Makes the descriptions of the value list and the animation's lock handle, and registers the
    // animation's resource handle.
    MetaClassDescription_Typed<DCArray<Ptr<AnimationValueInterfaceBase>>>::GetMetaClassDescription();
    RegisterAnimatedResourceHandle<Animation>();
    MetaClassDescription_Typed<HandleLock<Animation>>::GetMetaClassDescription();
}
