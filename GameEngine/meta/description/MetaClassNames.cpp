/*
 * Builds a type's demangled name into a buffer that starts in the inline array and moves to the
 * engine heap once it outgrows it. Begin and End bracket a template argument list and track the
 * nesting depth. Each Arg form calls NextArg, which writes ", " before every argument but the
 * first at the current depth, using one first-argument flag per level.
 */
#include "meta/description/MetaClassNames.h"

#include "core/memory/MacHeap.h"

#include <cstdio>
#include <cstring>

MetaTypeNameBuilder::MetaTypeNameBuilder() : mpText(mInline), mLength(0), mCapacity(int(sizeof(mInline))), mDepth(0)
{
    mInline[0] = 0;
    for (bool& first : mbFirstArg)
        first = true;
}

MetaTypeNameBuilder::~MetaTypeNameBuilder()
{
    if (mpText != mInline)
        MacHeap::Free(mpText);
}

void MetaTypeNameBuilder::Reserve(int extra)
{
    if (mLength + extra + 1 <= mCapacity)
        return;
    // Capacity doubles until the text, the addition and the terminating zero fit: length 250 plus
    // 10 more in a 256-byte buffer needs 261, so it grows to 512.
    int capacity = mCapacity * 2;
    while (capacity < mLength + extra + 1)
        capacity *= 2;
    char* text = static_cast<char*>(MacHeap::Alloc(capacity));
    // The copy includes the terminating zero, so the text stays terminated even before anything is
    // appended.
    memcpy(text, mpText, size_t(mLength) + 1);
    if (mpText != mInline)
        MacHeap::Free(mpText);
    mpText = text;
    mCapacity = capacity;
}

void MetaTypeNameBuilder::Add(const char* text)
{
    if (!text)
        return;
    int length = int(strlen(text));
    Reserve(length);
    memcpy(mpText + mLength, text, size_t(length) + 1);
    mLength += length;
}

void MetaTypeNameBuilder::AddInt(long long value)
{
    char digits[32];
    snprintf(digits, sizeof(digits), "%lld", value);
    Add(digits);
}

void MetaTypeNameBuilder::Begin(const char* templateName)
{
    Add(templateName);
    Add("<");
    // Deeper nesting than the flag table holds only loses the ", " bookkeeping, never memory.
    if (mDepth < int(sizeof(mbFirstArg)))
        mbFirstArg[mDepth] = true;
    ++mDepth;
}

void MetaTypeNameBuilder::NextArg()
{
    int level = mDepth - 1;
    if (level < 0 || level >= int(sizeof(mbFirstArg)))
        return;
    if (!mbFirstArg[level])
        Add(", ");
    mbFirstArg[level] = false;
}

void MetaTypeNameBuilder::ArgText(const char* text)
{
    NextArg();
    Add(text);
}

void MetaTypeNameBuilder::ArgInt(long long value)
{
    NextArg();
    AddInt(value);
}

void MetaTypeNameBuilder::ArgBool(bool value) { ArgText(value ? "true" : "false"); }

void MetaTypeNameBuilder::End()
{
    // "std::less<String>" nested in "Map<" ends in '>', so the closing bracket comes out as " >",
    // matching the demangler's spelling.
    if (mLength > 0 && mpText[mLength - 1] == '>')
        Add(" ");
    Add(">");
    if (mDepth > 0)
        --mDepth;
}
