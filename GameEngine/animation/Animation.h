#pragma once
// Animation ("anm"): a named list of animated values with a play length. The resource behind
// animation files, and the in-memory container of values that other objects build themselves
// (the navigation camera, chores' agent instances and so on).
//
// Ownership: an animation destroys the values it lists when they are removed, cleared or the
// animation goes, except a value whose flags carry kAnimValue_NotOwned (0x20000). A value read
// from a version-4 file lives in the animation's value block and is destroyed in place; any other
// value is deleted.
//
// The file (a meta stream holding one Animation):
//   members by the member walk: mVersion, mFlags, mName, mLength, mAdditiveMask
//   one length block: int32 N, then
//     version 4:    int32 key-buffer bytes, int32 K, K x (class hash Symbol, uint16 count,
//                   uint16 argument), then each class's values read in place in the value block,
//                   taking their key arrays from the key buffer
//     versions 0-3: int32 K, K x (class: name String in version 0, hash Symbol after; int32
//                   count; the values, each made on the heap)
//     version 3+:   N int32 flag words, one per value
//     version 2+:   uint16 byte count B; B > 0: B bytes of name codes of the archive's symbol
//                   table (one code per value); B = 0: N Symbols
// Writing stores version 4. An empty animation's value block is its count alone; otherwise there
// is no key buffer, one class record per run of values of one class (in list order, so reading
// gives the list back as it was), each value by its class's Serialize operation, the flags words
// and the names as plain Symbols. Only values that stream whole that way (CanSerializeOut: keyed
// tracks, single values) can be written; an animation holding any other (a packed track, a
// packed pose, a mixer) is refused with a line and nothing is written.
//
// Reading refuses a file (a console line, the stream marked bad, every value made so far
// destroyed once) whose class hash names no animated value class, whose counts do not add up to
// N, whose values overrun the value block or the key buffer, whose names are packed without a
// symbol table or run short, or one of whose values fails to read. Counts and lengths are checked
// against the bytes left before anything is sized by them.
//
// Main thread only.

#include "animated_values/AnimationValueInterface.h"
#include "core/Flags.h"
#include "core/containers/DCArray.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"
#include "meta/ops/PtrMeta.h"
#include "resources/cache/Handle.h"
#include "resources/cache/HandleObjectInfo.h"

#include <cstdint>

class MetaStream;

class Animation {
public:
    static constexpr int kCurrentVersion = 4;

    Animation();
    // Both take the other's name, length, values and blocks, leaving it without values and
    // blocks; the version, flags and additive mask stay this animation's own.
    Animation(const Animation& other);
    Animation& operator=(const Animation& other);
    virtual ~Animation();

    virtual const MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetMetaClassObjPointer() const { return const_cast<Animation*>(this); }

    // Destroys every value, frees the value block and key buffer; length 0. Name and flags stay.
    void Clear();
    // The first value of the name, skipping values of another value class (when valueClass is
    // given) and of another kind (the flags' top byte, when kind is not 0).
    Ptr<AnimationValueInterfaceBase> FindAnimatedValue(const Symbol& name, const MetaClassDescription* valueClass,
                                                       int kind) const;
    template <class T>
    Ptr<AnimationValueInterfaceBase> FindAnimatedValue(const Symbol& name, int kind = 0) const
    {
        return FindAnimatedValue(name, MetaClassDescription_Typed<T>::GetMetaClassDescription(), kind);
    }
    // A listed value leaves the list (the later ones move up), the reference is cleared and the
    // value destroyed; a value not listed changes nothing.
    void RemoveAnimatedValue(Ptr<AnimationValueInterfaceBase>& value);
    void DestroyAnimatedValue(AnimationValueInterfaceBase* value);
    // Appends a value the caller made; the animation owns it unless it carries kAnimValue_NotOwned.
    void AddAnimatedValue(AnimationValueInterfaceBase* value)
    {
        mValues.Push_Back(Ptr<AnimationValueInterfaceBase>(value));
    }

    bool IsInValueBlock(const AnimationValueInterfaceBase* value) const
    {
        const char* at = reinterpret_cast<const char*>(value);
        return mpValueBlock && at >= mpValueBlock && at < mpValueBlock + mValueBlockSize;
    }
    const char* GetValueBlock() const { return mpValueBlock; }
    int GetValueBlockSize() const { return mValueBlockSize; }
    const char* GetKeyBuffer() const { return mpKeyBuffer; }
    HandleObjectInfo* GetCacheRecord() const { return mpCacheRecord.Get(); }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_AddToCache(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    static MetaOpResult MetaOperation_GetLength(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_ObjectState(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void*);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_SetObjectName(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                    void*);

    Flags mFlags;
    int32_t mVersion = 0;
    Symbol mName;
    float mLength = 0.0f;
    float mAdditiveMask = 0.0f;
    DCArray<Ptr<AnimationValueInterfaceBase>> mValues;

private:
    // Takes other's content after clearing this one.
    void TakeFrom(Animation& other);
    bool ReadValues(MetaStream& stream);
    bool ReadGroupedValues(MetaStream& stream, int count);
    bool ReadOlderValues(MetaStream& stream, int count);
    bool ReadNames(MetaStream& stream, int count);
    // The value block of a version-4 file; the values must all be CanSerializeOut.
    bool WriteValues(MetaStream& stream);

    char* mpValueBlock = nullptr;
    int32_t mValueBlockSize = 0;
    char* mpKeyBuffer = nullptr;
    Ptr<HandleObjectInfo> mpCacheRecord;
};

inline void PtrModifyRefCount(Animation*, int) {}

ZQ_META_CLASS_NAME(Animation);
