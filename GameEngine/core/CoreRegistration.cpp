// The core subsystem's classes at start-up (meta/TypeRegistry.h): the value types streams must
// find by hash, and the arrays and maps of them that files hold.

#include "core/CoreValueTypesMeta.h"
#include "core/DCArray.h"
#include "core/Map.h"
#include "core/Set.h"
#include "core/StringFilter.h"
#include "core/UID.h"
#include "meta/ContainerMetaOps.h"
#include "meta/TypeRegistry.h"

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

const Meta::ClassRegistration kRegistration = {"core", nullptr, &RegisterCoreClasses, nullptr, nullptr};
const Meta::ClassRegistrar sRegistrar(kRegistration);

}  // namespace
