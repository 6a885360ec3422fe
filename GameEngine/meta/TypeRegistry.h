#pragma once
// Start-up registration of the class descriptions.
//
// Descriptions are built on first request, but some must exist before anybody asks: a stream
// names its classes by hash, a resource name finds its class by file extension, and the
// intrinsic types need their handlers before any value is streamed, printed or compared.
// Meta::Initialize forces all of these into existence in a fixed order:
//   1. the intrinsic handler installers (a class keeps the first handler installed for an
//      operation id, so these come before any class is described);
//   2. the descriptions of the engine's classes (order has no effect);
//   3. Meta::Initialize2: each resource class with its handle type, then the animated-value
//      types of each animated value type.
// A few classes are left out on purpose: "llm", "landb", "sgm" and "dss" are described when a
// handle of the class is first named, "note" by its unit's static initialisation.
//
// Main thread only, before any other thread reads or writes streams (building is not locked).
// The descriptions live until MetaClassDescription::Shutdown, the last step of engine shutdown;
// Initialize may run again after it and builds everything anew. Running it twice without a
// shutdown changes nothing.

namespace Meta {

void Initialize();
void Initialize2();

}  // namespace Meta
