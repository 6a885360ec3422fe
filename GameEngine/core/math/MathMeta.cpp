// Descriptions and meta operations of the vectors, Quaternion, Color, Transform, Polar and the
// bounding volumes.

#include "core/CoreValueTypesMeta.h"

#include "core/text/String.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

// The float members of each type with a text or stream form of its own, in member order.
template <class T>
struct FloatMembers;
template <>
struct FloatMembers<Vector3> {
    // Pointers to members let one template read and write each component without naming it, and
    // the array length chooses the three- or four-value text format.
    static constexpr float Vector3::*kList[] = {&Vector3::x, &Vector3::y, &Vector3::z};
};
template <>
struct FloatMembers<Quaternion> {
    // w comes last, so text and stream forms put it after x, y and z.
    static constexpr float Quaternion::*kList[] = {&Quaternion::x, &Quaternion::y, &Quaternion::z, &Quaternion::w};
};
template <>
struct FloatMembers<Color> {
    // Color installs no serialize op, so this list serves only its text forms and exact
    // equivalence.
    static constexpr float Color::*kList[] = {&Color::r, &Color::g, &Color::b, &Color::a};
};

template <class T>
MetaOpResult FloatsToString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    // pUserData carries the output String; with no object or no string nothing is written, yet the
    // op reports success.
    String* text = static_cast<String*>(pUserData);
    if (!pObj || !text)
        return eMetaOp_Succeed;
    const T& value = *static_cast<const T*>(pObj);
    constexpr auto& m = FloatMembers<T>::kList;
    // "%f" of the largest float takes 46 characters; four of them fit.
    char buffer[256];
    // The branch is chosen at compile time from the list length; a Vector3 of (1, 2, 3) becomes
    // "1.000000,2.000000,3.000000", six decimals each.
    if constexpr (std::size(m) == 3)
        snprintf(buffer, sizeof(buffer), "%f,%f,%f", value.*m[0], value.*m[1], value.*m[2]);
    else
        snprintf(buffer, sizeof(buffer), "%f,%f,%f,%f", value.*m[0], value.*m[1], value.*m[2], value.*m[3]);
    *text = buffer;
    return eMetaOp_Succeed;
}

// Each member in turn takes the number at the front of the text, then the text loses everything
// up to its first ','; with no ',' left, the remaining members read the same number again.
template <class T>
MetaOpResult FloatsFromString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    // pUserData is the input String; when either pointer is null the object is left as it was and
    // success is still reported.
    const String* source = static_cast<const String*>(pUserData);
    if (!pObj || !source)
        return eMetaOp_Succeed;
    T& value = *static_cast<T*>(pObj);
    // The loop trims a local copy, so the caller's string is left intact.
    String text(*source);
    for (float T::*member : FloatMembers<T>::kList) {
        // strtod yields 0 when no number leads the text, and its double is narrowed to float; for
        // a Vector3 read from "1,2", x takes 1, y takes 2, and z reads 2 again.
        value.*member = float(strtod(text.c_str(), nullptr));
        const size_t comma = text.find(',');
        if (comma != String::npos)
            text.erase(0, comma + 1);
    }
    return eMetaOp_Succeed;
}

// Near enough: squared distance below 1e-6.
bool Vector2Near(const Vector2& a, const Vector2& b) { return (a - b).LengthSquared() < 1e-6f; }

// Near enough: squared distance below 1e-8.
bool Vector3Near(const Vector3& a, const Vector3& b) { return (a - b).LengthSquared() < 1e-8f; }

// Every component exactly equal; a NaN component never is.
template <class T>
bool ExactlyEqual(const T& a, const T& b)
{
    // The same member list drives the text forms, so only listed components are compared.
    for (float T::*member : FloatMembers<T>::kList) {
        if (!(a.*member == b.*member))
            return false;
    }
    return true;
}

// Each of radius and the two angles within 1e-6, bounds included.
bool PolarNear(const Polar& a, const Polar& b)
{
    // Angles are compared as raw numbers, so two angles a full turn apart are not near.
    return fabsf(a.mR - b.mR) <= 1e-6f && fabsf(a.mTheta - b.mTheta) <= 1e-6f && fabsf(a.mPhi - b.mPhi) <= 1e-6f;
}

// Near is a template argument, so each type's tolerance is fixed when the op is installed.
template <class T, bool (*Near)(const T&, const T&)>
MetaOpResult Equivalence(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    // pUserData carries the other value and receives the verdict; without it the op fails rather
    // than succeeds.
    Meta::EquivalenceInfo* info = static_cast<Meta::EquivalenceInfo*>(pUserData);
    if (!info)
        return eMetaOp_Fail;
    const T* a = static_cast<const T*>(pObj);
    const T* b = static_cast<const T*>(info->mpOther);
    // A null on either side gives "not equal" rather than a failed op.
    info->mbEqual = a && b && Near(*a, *b);
    return eMetaOp_Succeed;
}

// The components back to back as floats: no length blocks, no version entry.
template <class T>
MetaOpResult FloatsSerialize(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    // Unlike the text ops, a null object or stream is reported as a failure.
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!pObj || !stream)
        return eMetaOp_Fail;
    T& value = *static_cast<T*>(pObj);
    // The order of kList is the stream layout; a Quaternion goes out as x, y, z, then w.
    for (float T::*member : FloatMembers<T>::kList)
        stream->serialize_float(value.*member);
    return eMetaOp_Succeed;
}

// Transforms have no text form: the text and the value stay as they are.
MetaOpResult TransformText(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

}  // namespace

void MetaClassDescriber<Vector2>::Describe(MetaClassDescription* pDesc)
{
    // The descriptions are static, so whatever pDesc keeps of them outlives this call.
    static MetaMemberDescription sX, sY;
    static MetaOperationDescription sEquivalence;
    // Flags are or-ed in, keeping any already set on the description.
    pDesc->mClassFlags |= kMetaClass_NoBlocking | kMetaClass_Intrinsic;
    InstallMetaOperation(pDesc, sEquivalence, eMetaOpEquivalence, (Equivalence<Vector2, Vector2Near>));
    ZQ_META_MEMBER(pDesc, sX, Vector2, x, 0);
    ZQ_META_MEMBER(pDesc, sY, Vector2, y, 0);
}

void MetaClassDescriber<Vector3>::Describe(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sX, sY, sZ;
    static MetaOperationDescription sSerialize, sToString, sFromString, sEquivalence;
    pDesc->mClassFlags |= kMetaClass_NoBlocking | kMetaClass_Intrinsic;
    InstallMetaOperation(pDesc, sSerialize, eMetaOpSerialize, FloatsSerialize<Vector3>);
    InstallMetaOperation(pDesc, sToString, eMetaOpToString, FloatsToString<Vector3>);
    InstallMetaOperation(pDesc, sFromString, eMetaOpFromString, FloatsFromString<Vector3>);
    // Vector3's tolerance is tighter than Vector2's: a squared distance under 1e-8 means a
    // distance under 1e-4, against 1e-3 for Vector2.
    InstallMetaOperation(pDesc, sEquivalence, eMetaOpEquivalence, (Equivalence<Vector3, Vector3Near>));
    ZQ_META_MEMBER(pDesc, sX, Vector3, x, 0);
    ZQ_META_MEMBER(pDesc, sY, Vector3, y, 0);
    ZQ_META_MEMBER(pDesc, sZ, Vector3, z, 0);
}

void MetaClassDescriber<Quaternion>::Describe(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sX, sY, sZ, sW;
    static MetaOperationDescription sSerialize, sToString, sFromString, sEquivalence;
    pDesc->mClassFlags |= kMetaClass_NoBlocking | kMetaClass_Intrinsic;
    InstallMetaOperation(pDesc, sSerialize, eMetaOpSerialize, FloatsSerialize<Quaternion>);
    InstallMetaOperation(pDesc, sToString, eMetaOpToString, FloatsToString<Quaternion>);
    InstallMetaOperation(pDesc, sFromString, eMetaOpFromString, FloatsFromString<Quaternion>);
    // Quaternions compare exactly, so q and -q, which are the same rotation, are unequal.
    InstallMetaOperation(pDesc, sEquivalence, eMetaOpEquivalence, (Equivalence<Quaternion, ExactlyEqual<Quaternion>>));
    ZQ_META_MEMBER(pDesc, sX, Quaternion, x, 0);
    ZQ_META_MEMBER(pDesc, sY, Quaternion, y, 0);
    ZQ_META_MEMBER(pDesc, sZ, Quaternion, z, 0);
    ZQ_META_MEMBER(pDesc, sW, Quaternion, w, 0);
}

// Color gets text and equivalence ops but no serialize op.
void MetaClassDescriber<Color>::Describe(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sR, sG, sB, sA;
    static MetaOperationDescription sToString, sFromString, sEquivalence;
    pDesc->mClassFlags |= kMetaClass_NoBlocking | kMetaClass_Intrinsic;
    InstallMetaOperation(pDesc, sToString, eMetaOpToString, FloatsToString<Color>);
    InstallMetaOperation(pDesc, sFromString, eMetaOpFromString, FloatsFromString<Color>);
    InstallMetaOperation(pDesc, sEquivalence, eMetaOpEquivalence, (Equivalence<Color, ExactlyEqual<Color>>));
    ZQ_META_MEMBER(pDesc, sR, Color, r, 0);
    ZQ_META_MEMBER(pDesc, sG, Color, g, 0);
    ZQ_META_MEMBER(pDesc, sB, Color, b, 0);
    ZQ_META_MEMBER(pDesc, sA, Color, a, 0);
}

// Unlike the value types above, no class flags are added; TransformText serves both text
// directions.
void MetaClassDescriber<Transform>::Describe(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sRot, sTrans;
    static MetaOperationDescription sToString, sFromString;
    InstallMetaOperation(pDesc, sToString, eMetaOpToString, TransformText);
    InstallMetaOperation(pDesc, sFromString, eMetaOpFromString, TransformText);
    ZQ_META_MEMBER(pDesc, sRot, Transform, mRot, 0);
    ZQ_META_MEMBER(pDesc, sTrans, Transform, mTrans, 0);
}

// Polar gets only its equivalence op, with a separate tolerance on each component, and no class
// flags.
void MetaClassDescriber<Polar>::Describe(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sR, sTheta, sPhi;
    static MetaOperationDescription sEquivalence;
    InstallMetaOperation(pDesc, sEquivalence, eMetaOpEquivalence, (Equivalence<Polar, PolarNear>));
    ZQ_META_MEMBER(pDesc, sR, Polar, mR, 0);
    ZQ_META_MEMBER(pDesc, sTheta, Polar, mTheta, 0);
    ZQ_META_MEMBER(pDesc, sPhi, Polar, mPhi, 0);
}

// Only the two corner members are described, and no operations are installed.
void MetaClassDescriber<BoundingBox>::Describe(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sMin, sMax;
    ZQ_META_MEMBER(pDesc, sMin, BoundingBox, mMin, 0);
    ZQ_META_MEMBER(pDesc, sMax, BoundingBox, mMax, 0);
}

// As with BoundingBox, only the members are described.
void MetaClassDescriber<Sphere>::Describe(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sCenter, sRadius;
    ZQ_META_MEMBER(pDesc, sCenter, Sphere, mCenter, 0);
    ZQ_META_MEMBER(pDesc, sRadius, Sphere, mRadius, 0);
}
