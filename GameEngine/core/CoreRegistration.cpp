// The core subsystem's classes at start-up (meta/TypeRegistry.h): the value types streams must
// find by hash, and the arrays and maps of them that files hold.

#include "core/CoreValueTypesMeta.h"
#include "core/containers/DCArray.h"
#include "core/containers/Map.h"
#include "core/containers/Set.h"
#include "core/debug/UID.h"
#include "core/text/StringFilter.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"

namespace {

template <class T>
void Request()
{
    MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

void RegisterCoreClasses()
{
    // values and small records
    Request<Color>();
    Request<Polar>();
    Request<Symbol>();
    Request<Vector2>();
    Request<Vector3>();
    Request<UID::Generator>();
    Request<UID::Owner>();
    Request<StringFilter>();
    // arrays
    Request<DCArray<bool>>();
    Request<DCArray<Color>>();
    Request<DCArray<DCArray<String>>>();
    Request<DCArray<float>>();
    Request<DCArray<int>>();
    Request<DCArray<String>>();
    Request<DCArray<Vector3>>();
    // maps and sets
    Request<Map<String, bool>>();
    Request<Map<String, float>>();
    Request<Map<String, int>>();
    Request<Map<String, String>>();
    Request<Map<String, DCArray<String>>>();
    Request<Map<String, Vector3>>();
    Request<Map<Symbol, Symbol>>();
    Request<Set<String>>();
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_core;
const Meta::SubsystemRegistration gRegistration_core = {
    .mpRegisterClasses = &RegisterCoreClasses,
};
