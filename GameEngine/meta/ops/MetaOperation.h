#pragma once
// Numbered operations run on any described object, and the handler records a class installs
// to run an operation its own way.

class MetaClassDescription;
class MetaMemberDescription;

// 1 and 2 both count as success when results are combined; 0 is failure.
enum MetaOpResult {
    eMetaOp_Fail = 0,
    eMetaOp_Succeed = 1,
    eMetaOp_Invalid = 2,  // not handled: no handler, no default, or excluded
};

enum MetaOperationId {
    eMetaOpAddToCache = 0,
    eMetaOpAddToChore = 2,
    eMetaOpAddToChoreInst = 3,
    eMetaOpAddToPanel = 4,
    eMetaOpConvertFrom = 6,
    eMetaOpCreateAnimMixer = 7,
    eMetaOpEquivalence = 9,
    eMetaOpFromString = 10,
    eMetaOpGetLength = 11,
    eMetaOpInterpolate = 12,
    eMetaOpLoadDependantResources = 13,
    eMetaOpMouseWheel = 14,
    eMetaOpObjectState = 15,
    eMetaOpOpenEditor = 16,
    eMetaOpPrepareToArchive = 17,
    eMetaOpScriptLock = 18,
    eMetaOpScriptUnlock = 19,
    eMetaOpSerialize = 20,
    eMetaOpSerializedVersionInfo = 21,
    eMetaOpSetObjectName = 22,
    eMetaOpToString = 23,
    eMetaOpGetObjectName = 24,
    eMetaOpLoad = 25,
    eMetaOpResourceUnlock = 26,
    eMetaOpResourceLock = 27,
    eMetaOpCollectTyped = 28,
    eMetaOpWriteback = 29,
    eMetaOpGetDefaultFadeTime = 30,
    eMetaOpGenerateID = 31,
    eMetaOpSendToTextTarget = 32,
    eMetaOpAddToPropertyBrowser = 34,
    eMetaOpGetUniqueID = 36,
    eMetaOpGetDependentResources = 37,
    eMetaOpGatherStats = 39,
    eMetaOpComparison = 41,
    eMetaOpArithmetic = 42,
    eMetaOpExistsResource = 44,
    eMetaOpAddToQPanel = 46,
    eMetaOpCreateComputedValue = 48,
};

// object, its class, the member it was reached through (null at the top), the argument record.
typedef MetaOpResult (*MetaOperation)(void* pObj, const MetaClassDescription* pClassDescription,
                                      const MetaMemberDescription* pContextDescription, void* pUserData);

// One handler of a class. Records are static data of the class's builder and are linked into
// the class's list by MetaClassDescription::InstallSpecializedMetaOperation (not copied), so a
// record serves one class only.
class MetaOperationDescription {
public:
    int mId = 0;
    MetaOperation mpOpFn = nullptr;
    MetaOperationDescription* mpNext = nullptr;
};

// The class's own handler for `id`; else `defaultHandler`; else eMetaOp_Invalid.
MetaOpResult PerformMetaOperation(void* pObj, const MetaClassDescription* pClassDescription,
                                  const MetaMemberDescription* pContextDescription, int id,
                                  MetaOperation defaultHandler, void* pUserData);
