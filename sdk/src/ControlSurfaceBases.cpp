/*
 * Turns the host's calls through the four control-surface suites into virtual calls on four C++
 * base classes. Each suite is a function-local static table of captureless lambdas. Each entry
 * hands its opaque handle to Forward, which rejects a null handle, runs the optional call
 * prologue, casts the handle to the matching base class and calls the virtual inside GuardedCall,
 * so a thrown exception reaches the host as errInternalFailure. The default virtuals answer
 * errNotImplemented, or for the out-parameter getters write a zero or null value and succeed.
 * RegisterSuite publishes one table in a host suite list through the Suites suite.
 */
#include "orvexsdk/ControlSurfaceBases.h"

#include <atomic>

#include "orvexsdk/GuardedCall.h"

namespace orvexsdk {
namespace {

// A byte from the host is a boolean when it is non-zero (hosts have been seen to pass 0x02).
bool Normalise(OrvexBool value) { return value != 0; }

// Optional hook called with the raw handle before every call that goes through Forward; null means
// no hook. It is atomic so SetCallPrologue may run while the host is calling in, and the release
// store pairs with the acquire load in Forward so that whatever was set up before installing the
// hook is visible to the call that runs it.
std::atomic<CallPrologue> sCallPrologue{nullptr};

// Interface must be named explicitly because the handle is void*. static_cast from void* gives a
// usable pointer only when the handle was made from a pointer of exactly that base type, as the
// interface getters below do.
template <typename Interface, typename Body>
OrvexErr Forward(void* handle, Body&& body) {
    // Checked outside the guard, so a null handle never reaches the prologue or the body.
    if (handle == nullptr) return errBadParameter;
    return GuardedCall([&] {
        // Read once per call inside the guard, so an exception thrown by the prologue also becomes
        // errInternalFailure, and a hook replaced meanwhile only affects later calls.
        if (const CallPrologue prologue = sCallPrologue.load(std::memory_order_acquire)) prologue(handle);
        return body(static_cast<Interface*>(handle));
    });
}

// Publishes `table` under `name` with API version kOrvexControlSurfaceSuitesVersion and internal
// version 1. The host reference is null, as the Suites suite requires for a plug-in's suites.
// AddSuite's code is returned unchanged. The callers pass the static tables, which satisfy
// AddSuite's rule that a table outlive the list.
template <typename Table>
OrvexErr Register(const OrvexSuitesSuite2* registry, OrvexSuiteList list, const char* name, const Table& table) {
    // A registry without an AddSuite entry is refused like a missing registry, before anything is
    // called.
    if (registry == nullptr || registry->AddSuite == nullptr) return errBadParameter;
    // The entry reference is required as an out address but is not kept.
    OrvexSuiteRef ignored = nullptr;
    return registry->AddSuite(list, nullptr, name, kOrvexControlSurfaceSuitesVersion, 1, &table, &ignored);
}

} // namespace

// Passing null removes the hook for later calls.
void SetCallPrologue(CallPrologue prologue) { sCallPrologue.store(prologue, std::memory_order_release); }

// ---- ControlSurfaceBase -------------------------------------------------------------------

ControlSurfaceBase::~ControlSurfaceBase() = default;
// The default surface has no name, and asking for one fails with errNotImplemented.
OrvexErr ControlSurfaceBase::GetSurfaceName(OrvexString*) { return errNotImplemented; }
// Matches the suite's promise of 0: a non-null address always receives 0.
OrvexErr ControlSurfaceBase::GetU32Property(std::uint32_t* outValue) {
    if (outValue == nullptr) return errBadParameter;
    *outValue = 0;
    return errNone;
}
// The interface getters share one default: a null out address gives errBadParameter. Otherwise
// they write null and succeed, so the host gets a null handle, and Forward rejects that handle
// with errBadParameter if it is passed back.
OrvexErr ControlSurfaceBase::GetTransportInterface(ControlSurfaceTransportBase** outTransport) {
    if (outTransport == nullptr) return errBadParameter;
    *outTransport = nullptr;
    return errNone;
}
OrvexErr ControlSurfaceBase::GetMixerInterface(ControlSurfaceMixerBase** outMixer) {
    if (outMixer == nullptr) return errBadParameter;
    *outMixer = nullptr;
    return errNone;
}
OrvexErr ControlSurfaceBase::GetOtherInterface(void** outInterface) {
    if (outInterface == nullptr) return errBadParameter;
    *outInterface = nullptr;
    return errNone;
}
OrvexErr ControlSurfaceBase::GetCommandInterface(ControlSurfaceCommandBase** outCommand) {
    if (outCommand == nullptr) return errBadParameter;
    *outCommand = nullptr;
    return errNone;
}
// A surface that does not override the tick reports errNotImplemented on every tick.
OrvexErr ControlSurfaceBase::UpdateTick() { return errNotImplemented; }

// The lambdas are positional aggregate initialisers, so their order must match the fields of
// OrvexControlSurfaceSuite1. Captureless lambdas convert to the C function pointers. The static is
// built once, on first use, and C++ makes that initialisation thread-safe.
const OrvexControlSurfaceSuite1& ControlSurfaceBase::Suite() {
    using B = ControlSurfaceBase;
    static const OrvexControlSurfaceSuite1 table = {
        [](OrvexSurfaceHandle h, OrvexString* out) {
            return Forward<B>(h, [&](B* s) { return s->GetSurfaceName(out); });
        },
        [](OrvexSurfaceHandle h, uint32_t* out) {
            return Forward<B>(h, [&](B* s) { return s->GetU32Property(out); });
        },
        [](OrvexSurfaceHandle h, OrvexTransportHandle* out) {
            return Forward<B>(h, [&](B* s) {
                // With no out address the virtual still runs with null, so the override decides
                // the answer; the default gives errBadParameter.
                if (out == nullptr) return s->GetTransportInterface(nullptr);
                ControlSurfaceTransportBase* transport = nullptr;
                // A typed local receives the pointer, and the implicit conversion to void* makes a
                // handle that the transport table can cast back. *out is written even when the
                // call fails, holding null unless the override set the pointer.
                OrvexErr err = s->GetTransportInterface(&transport);
                *out = transport;
                return err;
            });
        },
        [](OrvexSurfaceHandle h, OrvexMixerHandle* out) {
            return Forward<B>(h, [&](B* s) {
                // Same pattern as the transport getter: the mixer pointer becomes the handle that
                // the mixer table casts back.
                if (out == nullptr) return s->GetMixerInterface(nullptr);
                ControlSurfaceMixerBase* mixer = nullptr;
                OrvexErr err = s->GetMixerInterface(&mixer);
                *out = mixer;
                return err;
            });
        },
        [](OrvexSurfaceHandle h, void** out) {
            return Forward<B>(h, [&](B* s) { return s->GetOtherInterface(out); });
        },
        [](OrvexSurfaceHandle h, OrvexCommandHandle* out) {
            return Forward<B>(h, [&](B* s) {
                // Same pattern again, for the command handle.
                if (out == nullptr) return s->GetCommandInterface(nullptr);
                ControlSurfaceCommandBase* command = nullptr;
                OrvexErr err = s->GetCommandInterface(&command);
                *out = command;
                return err;
            });
        },
        [](OrvexSurfaceHandle h) { return Forward<B>(h, [&](B* s) { return s->UpdateTick(); }); },
    };
    return table;
}

// Must be called with the list that the plug-in hands to the host, so the surface suite is
// published next to the three interface suites.
OrvexErr ControlSurfaceBase::RegisterSuite(const OrvexSuitesSuite2* registry, OrvexSuiteList list) {
    return Register(registry, list, kOrvexControlSurfaceSuite, Suite());
}

// ---- ControlSurfaceTransportBase ----------------------------------------------------------

ControlSurfaceTransportBase::~ControlSurfaceTransportBase() = default;
// Every transport default fails with errNotImplemented. The bool arguments have already been
// normalised by the table.
OrvexErr ControlSurfaceTransportBase::TransportSlot1(bool) { return errNotImplemented; }
OrvexErr ControlSurfaceTransportBase::SetPlaying(bool) { return errNotImplemented; }
OrvexErr ControlSurfaceTransportBase::SetRecording(bool) { return errNotImplemented; }
OrvexErr ControlSurfaceTransportBase::SetRewinding(bool) { return errNotImplemented; }
OrvexErr ControlSurfaceTransportBase::SetFastForwarding(bool) { return errNotImplemented; }
OrvexErr ControlSurfaceTransportBase::TransportSlot6(bool) { return errNotImplemented; }
OrvexErr ControlSurfaceTransportBase::TransportSlot7(bool) { return errNotImplemented; }
OrvexErr ControlSurfaceTransportBase::SetTimeDisplay(std::uint32_t, OrvexString*) { return errNotImplemented; }

// Each OrvexBool goes through Normalise, so a host byte of 0x02 reaches the override as true.
const OrvexControlSurfaceTransportSuite1& ControlSurfaceTransportBase::Suite() {
    using B = ControlSurfaceTransportBase;
    static const OrvexControlSurfaceTransportSuite1 table = {
        [](OrvexTransportHandle h, OrvexBool v) {
            return Forward<B>(h, [&](B* t) { return t->TransportSlot1(Normalise(v)); });
        },
        [](OrvexTransportHandle h, OrvexBool v) {
            return Forward<B>(h, [&](B* t) { return t->SetPlaying(Normalise(v)); });
        },
        [](OrvexTransportHandle h, OrvexBool v) {
            return Forward<B>(h, [&](B* t) { return t->SetRecording(Normalise(v)); });
        },
        [](OrvexTransportHandle h, OrvexBool v) {
            return Forward<B>(h, [&](B* t) { return t->SetRewinding(Normalise(v)); });
        },
        [](OrvexTransportHandle h, OrvexBool v) {
            return Forward<B>(h, [&](B* t) { return t->SetFastForwarding(Normalise(v)); });
        },
        [](OrvexTransportHandle h, OrvexBool v) {
            return Forward<B>(h, [&](B* t) { return t->TransportSlot6(Normalise(v)); });
        },
        [](OrvexTransportHandle h, OrvexBool v) {
            return Forward<B>(h, [&](B* t) { return t->TransportSlot7(Normalise(v)); });
        },
        [](OrvexTransportHandle h, uint32_t format, OrvexString* text) {
            // Format and text are passed on unchecked: the range 1..4 and a null text are left to
            // the override, and the text handle stays the host's.
            return Forward<B>(h, [&](B* t) { return t->SetTimeDisplay(format, text); });
        },
    };
    return table;
}

OrvexErr ControlSurfaceTransportBase::RegisterSuite(const OrvexSuitesSuite2* registry, OrvexSuiteList list) {
    return Register(registry, list, kOrvexControlSurfaceTransportSuite, Suite());
}

// ---- ControlSurfaceMixerBase --------------------------------------------------------------

ControlSurfaceMixerBase::~ControlSurfaceMixerBase() = default;
// Every mixer default fails with errNotImplemented, including GetChannelCount, which leaves *out
// untouched.
OrvexErr ControlSurfaceMixerBase::GetChannelCount(std::uint32_t*) { return errNotImplemented; }
OrvexErr ControlSurfaceMixerBase::TrackChanged(std::int32_t, std::int32_t) { return errNotImplemented; }
OrvexErr ControlSurfaceMixerBase::SelectionChanged() { return errNotImplemented; }
OrvexErr ControlSurfaceMixerBase::SetTrackState(std::int32_t, std::uint32_t, bool) { return errNotImplemented; }
OrvexErr ControlSurfaceMixerBase::SetAutomationMode(std::int32_t, std::uint32_t) { return errNotImplemented; }
OrvexErr ControlSurfaceMixerBase::SetFirstChannel(std::uint32_t) { return errNotImplemented; }
OrvexErr ControlSurfaceMixerBase::SetTrackCount(std::uint32_t) { return errNotImplemented; }
OrvexErr ControlSurfaceMixerBase::SetRudeSolo(bool) { return errNotImplemented; }
OrvexErr ControlSurfaceMixerBase::MixerSlot9(std::int32_t, std::uint32_t, bool) { return errNotImplemented; }
OrvexErr ControlSurfaceMixerBase::MixerSlot10(std::int32_t, std::uint32_t, std::uint32_t, float) {
    return errNotImplemented;
}

// Entries follow the field order of OrvexControlSurfaceMixerSuite1.
const OrvexControlSurfaceMixerSuite1& ControlSurfaceMixerBase::Suite() {
    using B = ControlSurfaceMixerBase;
    static const OrvexControlSurfaceMixerSuite1 table = {
        [](OrvexMixerHandle h, uint32_t* out) { return Forward<B>(h, [&](B* m) { return m->GetChannelCount(out); }); },
        [](OrvexMixerHandle h, int32_t track, int32_t kind) {
            return Forward<B>(h, [&](B* m) { return m->TrackChanged(track, kind); });
        },
        [](OrvexMixerHandle h) { return Forward<B>(h, [&](B* m) { return m->SelectionChanged(); }); },
        [](OrvexMixerHandle h, int32_t track, uint32_t kind, OrvexBool on) {
            // Only the on/off byte is normalised; track and kind are passed on as given.
            return Forward<B>(h, [&](B* m) { return m->SetTrackState(track, kind, Normalise(on)); });
        },
        [](OrvexMixerHandle h, int32_t track, uint32_t mode) {
            return Forward<B>(h, [&](B* m) { return m->SetAutomationMode(track, mode); });
        },
        [](OrvexMixerHandle h, uint32_t first) { return Forward<B>(h, [&](B* m) { return m->SetFirstChannel(first); }); },
        [](OrvexMixerHandle h, uint32_t count) { return Forward<B>(h, [&](B* m) { return m->SetTrackCount(count); }); },
        [](OrvexMixerHandle h, OrvexBool on) {
            return Forward<B>(h, [&](B* m) { return m->SetRudeSolo(Normalise(on)); });
        },
        // The host does not expect an answer from the last two: they always succeed.
        [](OrvexMixerHandle h, int32_t a, uint32_t b, OrvexBool v) {
            // These two entries skip Forward. A null handle still gives errBadParameter, but the
            // call prologue does not run, and the override's result, or any exception turned into
            // errInternalFailure, is dropped so that the host always sees errNone.
            if (h == nullptr) return OrvexErr(errBadParameter);
            GuardedCall([&] { return static_cast<B*>(h)->MixerSlot9(a, b, Normalise(v)); });
            return OrvexErr(errNone);
        },
        [](OrvexMixerHandle h, int32_t a, uint32_t b, uint32_t c, float v) {
            if (h == nullptr) return OrvexErr(errBadParameter);
            GuardedCall([&] { return static_cast<B*>(h)->MixerSlot10(a, b, c, v); });
            return OrvexErr(errNone);
        },
    };
    return table;
}

// Publishes the mixer table under kOrvexControlSurfaceMixerSuite.
OrvexErr ControlSurfaceMixerBase::RegisterSuite(const OrvexSuitesSuite2* registry, OrvexSuiteList list) {
    return Register(registry, list, kOrvexControlSurfaceMixerSuite, Suite());
}

// ---- ControlSurfaceCommandBase ------------------------------------------------------------

ControlSurfaceCommandBase::~ControlSurfaceCommandBase() = default;
// Every command default fails with errNotImplemented, so a plain base class reports no buttons and
// no assignments.
OrvexErr ControlSurfaceCommandBase::GetButtonCount(std::uint32_t*) { return errNotImplemented; }
OrvexErr ControlSurfaceCommandBase::GetButtonId(std::uint32_t, OrvexString*) { return errNotImplemented; }
OrvexErr ControlSurfaceCommandBase::GetButtonName(OrvexString*, OrvexString*) { return errNotImplemented; }
OrvexErr ControlSurfaceCommandBase::SetAssignment(OrvexString*, OrvexString*, OrvexString*) {
    return errNotImplemented;
}
OrvexErr ControlSurfaceCommandBase::GetAssignment(OrvexString*, OrvexString*, OrvexString*) {
    return errNotImplemented;
}

// Every argument, including the string handle addresses, is passed to the override unchanged; the
// table checks nothing but the handle.
const OrvexControlSurfaceCommandSuite1& ControlSurfaceCommandBase::Suite() {
    using B = ControlSurfaceCommandBase;
    static const OrvexControlSurfaceCommandSuite1 table = {
        [](OrvexCommandHandle h, uint32_t* out) { return Forward<B>(h, [&](B* c) { return c->GetButtonCount(out); }); },
        [](OrvexCommandHandle h, uint32_t index, OrvexString* out) {
            return Forward<B>(h, [&](B* c) { return c->GetButtonId(index, out); });
        },
        [](OrvexCommandHandle h, OrvexString* id, OrvexString* out) {
            return Forward<B>(h, [&](B* c) { return c->GetButtonName(id, out); });
        },
        [](OrvexCommandHandle h, OrvexString* id, OrvexString* context, OrvexString* command) {
            return Forward<B>(h, [&](B* c) { return c->SetAssignment(id, context, command); });
        },
        [](OrvexCommandHandle h, OrvexString* id, OrvexString* context, OrvexString* command) {
            return Forward<B>(h, [&](B* c) { return c->GetAssignment(id, context, command); });
        },
    };
    return table;
}

// Publishes the command table under kOrvexControlSurfaceCommandSuite.
OrvexErr ControlSurfaceCommandBase::RegisterSuite(const OrvexSuitesSuite2* registry, OrvexSuiteList list) {
    return Register(registry, list, kOrvexControlSurfaceCommandSuite, Suite());
}

} // namespace orvexsdk
