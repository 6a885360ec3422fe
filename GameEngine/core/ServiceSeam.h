#pragma once
// The one kind of seam between the engine's layers. A folder that must ask a folder above it
// declares an abstract `<What>Services` class with do-nothing defaults, one per answering folder,
// and derives it from ServiceSeam<itself>; the answering folder installs its implementation from
// the install step of its registration (meta/TypeRegistry.h) and takes it out in the remove step
// (Install answers what it replaced; Restore puts that back).
//
//   class RenderWindowServices : public ServiceSeam<RenderWindowServices> {
//   public:
//       virtual bool GetDeviceRect(...) { return false; }    // the default: no window
//   };
//   RenderWindowServices::Get().GetDeviceRect(...);           // the caller
//
// Get answers the installed implementation, or the class's own defaults when none is installed.
// Install answers the one it replaces (null for the defaults), so a test can put a fake in and
// the earlier one back. Remove takes an implementation out only while it is the installed one.
// Main thread only: installing happens at start-up, at shutdown and in tests.

template <class S>
class ServiceSeam {
public:
    static S& Get() { return spInstalled ? *spInstalled : Defaults(); }

    static S* Install(S* services)
    {
        S* before = spInstalled;
        spInstalled = services;
        return before;
    }

    static void Remove(S* services)
    {
        if (spInstalled == services)
            spInstalled = nullptr;
    }

    // An install step's undoing: takes `services` out while it is the installed one, putting back
    // `before` (what its Install answered), and forgets `before`.
    static void Restore(S* services, S*& before)
    {
        if (spInstalled == services)
            spInstalled = before;
        before = nullptr;
    }

    // True while an implementation other than the defaults answers.
    static bool IsInstalled() { return spInstalled != nullptr; }

protected:
    ServiceSeam() = default;
    ~ServiceSeam() = default;

private:
    static S& Defaults()
    {
        static S sDefaults;
        return sDefaults;
    }

    static inline S* spInstalled = nullptr;
};
