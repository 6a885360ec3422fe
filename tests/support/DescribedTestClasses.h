#pragma once
// The described classes of the stream and container fixtures (tools/fixtures/make_stream_fixtures.py and
// tools/fixtures/make_container_fixtures.py lay their bytes out), shared by the tests and the fuzz targets.
// They stay at global scope: their type names are hashed into the committed fixtures.

#include "core/containers/DCArray.h"
#include "core/containers/List.h"
#include "core/containers/Map.h"
#include "core/containers/SArray.h"
#include "core/containers/Set.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "meta/description/MetaClassDescription_Typed.h"

class StreamTestItem {
public:
    int mId = 0;
    String mLabel;
    int mCache = 0;  // not serialized

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};
ZQ_META_CLASS_NAME(StreamTestItem);

class StreamTestRecord {
public:
    int mCount = 0;
    String mName;
    float mTemp = 0.0f;  // not serialized
    StreamTestItem mItem;
    bool mbEnabled = false;
    StreamTestItem mInline;  // no length block

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};
ZQ_META_CLASS_NAME(StreamTestRecord);

class ContainerTestPoint {
public:
    int mX = 0;
    String mTag;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};
ZQ_META_CLASS_NAME(ContainerTestPoint);

inline void PtrModifyRefCount(ContainerTestPoint*, int) {}

class ContainerTestHolder {
public:
    DCArray<int> mInts;
    Map<String, int> mScores;
    Set<int> mIds;
    SArray<float, 3> mTriple = {{0.0f, 0.0f, 0.0f}};
    DCArray<ContainerTestPoint> mPoints;
    List<String> mNames;
    DCArray<Ptr<ContainerTestPoint>> mRefs;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};
ZQ_META_CLASS_NAME(ContainerTestHolder);
