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
// Each step runs subsystem by subsystem, in the one order kept in TypeRegistry.cpp.
//
// Every subsystem owns one registration file, <Folder>Registration.cpp, which names its steps
// (Register<Folder>Classes() and, where it has them, its intrinsic installers and resources)
// in one Meta::ClassRegistration and hands it to a static Meta::ClassRegistrar. Nothing else
// changes when a subsystem adds a class.
//
// A few classes are left out on purpose: "llm", "landb", "sgm" and "dss" are described when a
// handle of the class is first named, "note" by its unit's static initialisation.
//
// Main thread only, before any other thread reads or writes streams (building is not locked).
// The descriptions live until MetaClassDescription::Shutdown, the last step of engine shutdown;
// Initialize may run again after it and builds everything anew. Running it twice without a
// shutdown changes nothing.

namespace Meta {

// One subsystem's part of start-up; any step may be null.
struct ClassRegistration {
    const char* mpSubsystem;             // its folder, as the order in TypeRegistry.cpp names it
    void (*mpInstallIntrinsics)();       // step 1
    void (*mpRegisterClasses)();         // step 2
    void (*mpRegisterResources)();       // step 3: resource classes and their handles
    void (*mpRegisterAnimatedValues)();  // step 3, after every subsystem's resources
};

// Made at static initialisation by each registration file; keeps `registration` (static data).
class ClassRegistrar {
public:
    explicit ClassRegistrar(const ClassRegistration& registration);
};

void Initialize();
void Initialize2();

}  // namespace Meta
