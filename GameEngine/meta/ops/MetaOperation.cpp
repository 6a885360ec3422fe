/*
 * Runs one numbered operation on an object, using the class's installed handler or, failing that,
 * the caller's default. With a null class no lookup is made, and the default, if there is one,
 * receives the null class.
 */
#include "meta/ops/MetaOperation.h"

#include "meta/description/MetaClassDescription.h"

MetaOpResult PerformMetaOperation(void* pObj, const MetaClassDescription* pClassDescription,
                                  const MetaMemberDescription* pContextDescription, int id,
                                  MetaOperation defaultHandler, void* pUserData)
{
    MetaOperation handler = pClassDescription ? pClassDescription->FindOperationHandler(id) : nullptr;
    if (!handler)
        handler = defaultHandler;
    if (!handler)
        return eMetaOp_Invalid;
    return handler(pObj, pClassDescription, pContextDescription, pUserData);
}
