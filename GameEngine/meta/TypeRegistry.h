#pragma once
// Start-up registration of the subsystems: their class descriptions and their services.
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
// Meta::InstallServices runs each subsystem's install step, which puts its implementations of
// the lower folders' services in place (core/ServiceSeam.h), and its agent-module rows and the
// like; Meta::RemoveServices runs the remove steps in the reverse order.
//
// Each step runs subsystem by subsystem in the one order of the layer table (tools/layers.txt,
// lowest layer first), from a list the build generates from that table. Every subsystem owns one
// registration file, <Folder>Registration.cpp, which defines its SubsystemRegistration under the
// name the list expects, gRegistration_<folder> ("/" becomes "_"):
//
//   extern const Meta::SubsystemRegistration gRegistration_scene;
//   const Meta::SubsystemRegistration gRegistration_scene = {
//       .mpRegisterClasses = &RegisterSceneClasses,
//       .mpInstallServices = &InstallSceneServices,
//       .mpRemoveServices = &RemoveSceneServices,
//   };
//
// A program holds the registrations of the libraries it links: the list names every folder of
// the table, and a folder not linked has none. Nothing else changes when a subsystem adds a
// class or a service.
//
// A few classes are left out on purpose: "llm", "landb" and "sgm" are described when a handle of
// the class is first named.
//
// Main thread only, before any other thread reads or writes streams (building is not locked).
// The descriptions live until MetaClassDescription::Shutdown, the last step of engine shutdown;
// Initialize may run again after it and builds everything anew. Running it twice without a
// shutdown changes nothing.

namespace Meta {

// One subsystem's part of start-up; any step may be null.
struct SubsystemRegistration {
    void (*mpInstallIntrinsics)() = nullptr;       // step 1
    void (*mpRegisterClasses)() = nullptr;         // step 2
    void (*mpRegisterResources)() = nullptr;       // step 3: resource classes and their handles
    void (*mpRegisterAnimatedValues)() = nullptr;  // step 3, after every subsystem's resources
    void (*mpInstallServices)() = nullptr;
    void (*mpRemoveServices)() = nullptr;
};

// The subsystems of the layer table, lowest first; the generated list fills it.
struct SubsystemEntry {
    const char* mpName;                           // its folder, as tools/layers.txt names it
    const SubsystemRegistration* mpRegistration;  // null: not linked into this program
};
extern const SubsystemEntry kSubsystems[];
extern const int kSubsystemCount;

void Initialize();
void Initialize2();

// Installs every linked subsystem's services, lowest layer first. Calls nest: only the first
// installs, and only the RemoveServices that matches it takes them out again, highest layer
// first. Engine start-up and shutdown make one such pair; a test program's main makes another
// around all its tests.
void InstallServices();
void RemoveServices();

// The subsystems with an install step that has run and whose remove step has not, in install
// order (none while nothing is installed).
int InstalledServicesCount();
const char* InstalledServicesName(int index);

}  // namespace Meta
