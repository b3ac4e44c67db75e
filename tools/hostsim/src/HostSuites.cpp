/*
 * Builds the C function tables the host hands to plug-ins and routes each call to the right Host.
 * Functions without a handle argument (basic, string and suite-list operations, reserved slots) go
 * to the single current Host, while host, transport, mixer and command operations carry a value
 * that Resolve looks up in a process-wide map to find its Host and check its kind. Ops::Run is the
 * common path for those operations: resolve, report a wrong handle as misuse, apply an injected
 * failure, run the body against the Host's session, and record the call. A Host must be registered
 * before its calls can be served, and Unregister removes every value it was given.
 */
#include "HostSuites.h"

#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostsim/Text.h"

namespace hostsim {
namespace {

// The kinds of value a plug-in can pass back; Resolve compares the stored kind with the one each
// operation expects.
enum class RefKind { Host, Command, Mixer, Transport };

// Used in misuse texts, e.g. a mixer handle given to a transport operation reads "mixer handle
// passed as transport handle".
const char* KindName(RefKind kind) {
    switch (kind) {
    case RefKind::Host: return "host reference";
    case RefKind::Command: return "command handle";
    case RefKind::Mixer: return "mixer handle";
    case RefKind::Transport: return "transport handle";
    }
    return "?";
}

// What a registered value maps to: its owning Host and the kind it was issued as.
struct RefEntry {
    Host* host = nullptr;
    RefKind kind = RefKind::Host;
};

// The current Host for the functions without a context, and every registered reference and
// handle value. Non-owning: a Host registers itself for its lifetime.
std::mutex sContextMutex;
Host* sCurrentHost = nullptr;
std::map<std::uint64_t, RefEntry> sRefs;
// Counts Hosts ever registered, so a handle kept from an earlier Host never resolves to a later
// one.
std::uint64_t sHostSerial = 0;

// Handles are tagged numbers that are no address of this process.
constexpr std::uint64_t kRefTag = 0x4853000000000000ull;

Host* CurrentHost() {
    std::lock_guard lock(sContextMutex);
    return sCurrentHost;
}

struct Resolved {
    Host* host = nullptr;      // whom to record the call with
    bool kindMatches = false;  // the handle is this suite's handle of that Host
    std::string problem;       // why not
};

// An unknown value is charged to the current Host so the misuse still lands in a log, and a known
// value of the wrong kind to its own Host; only a known value of the expected kind sets
// kindMatches. host stays null when the value is unknown and no Host is registered.
Resolved Resolve(std::uint64_t ref, RefKind expected) {
    std::lock_guard lock(sContextMutex);
    const auto it = sRefs.find(ref);
    if (it == sRefs.end()) {
        char text[96];
        std::snprintf(text, sizeof text, "unknown %s 0x%llx", KindName(expected), static_cast<unsigned long long>(ref));
        return {sCurrentHost, false, text};
    }
    if (it->second.kind != expected) {
        return {it->second.host, false, std::string(KindName(it->second.kind)) + " passed as " + KindName(expected)};
    }
    return {it->second.host, true, {}};
}

std::string I(std::int64_t value) { return std::to_string(value); }
std::string F(float value) { return FloatText(value); }
// Booleans cross as one byte; a byte other than 0 or 1 is shown as such.
std::string B(OrvexBool value) {
    if (value == 0) return "false";
    if (value == 1) return "true";
    char text[16];
    // For example a byte 2 reads true(0x02), so a boolean that is not 0 or 1 stays visible in the
    // record.
    std::snprintf(text, sizeof text, "true(0x%02X)", value);
    return text;
}
std::string BoolText(bool value) { return value ? "true" : "false"; }

} // namespace

// Holds every function whose address goes into a table below, each with the signature of its slot.
struct HostSuites::Ops {
    // One operation being served. Its record is filled only while the Host records calls;
    // the names are there either way, for misuse reports.
    struct Served {
        Call call;
        const char* suite = "";
        const char* name = "";
        // Copied from the log's Recording() when the call starts; while false, no part of the
        // record is built.
        bool recording = true;

        // The out value's text, made only for a record.
        template <typename Text>
        void SetOut(Text&& text) {
            // The callable runs only while recording, so an unrecorded call formats nothing.
            if (recording) call.out = text();
        }
    };

    using Args = std::vector<std::string>;
    // Argument texts of an operation without arguments.
    static Args NoArgs() { return {}; }

    // Runs one host operation: resolves the Host, applies an injected failure, runs the body,
    // records the call. `args` makes the argument texts; it runs only when the call is
    // recorded, so that a Host that does not record allocates nothing for its bookkeeping.
    template <typename MakeArgs, typename Body>
    static OrvexErr Run(std::uint64_t ref, RefKind expected, const char* suite, int op, const char* name,
                        MakeArgs&& args, Body&& body) {
        // A value that resolves to no Host returns errBadParameter with neither a record nor a
        // misuse entry, as there is no log to hold them.
        const Resolved resolved = Resolve(ref, expected);
        if (resolved.host == nullptr) return errBadParameter;
        Host& host = *resolved.host;
        // served owns the Call; call refers into it so Run and the body fill the same record.
        Served served;
        served.suite = suite;
        served.name = name;
        served.recording = host.calls.Recording();
        Call& call = served.call;
        if (served.recording) {
            call.suite = suite;
            call.op = op;
            call.name = name;
            // args() runs only here, once and before the body, so the argument texts show the
            // inputs as passed.
            call.args = args();
            call.thread = std::this_thread::get_id();
        }
        // A wrong or unknown handle is misuse: its problem is prepended as a ref=<...> argument
        // and the body never runs.
        if (!resolved.kindMatches) {
            if (served.recording) call.args.insert(call.args.begin(), "ref=<" + resolved.problem + ">");
            call.result = errBadParameter;
            host.misuse.Add(std::string(suite) + "." + name + " called with " + resolved.problem);
        } else if (const OrvexErr injected = host.calls.TakeFailure(suite, op); injected != errNone) {
            call.result = injected;
        } else {
            try {
                call.result = body(host, served);
            } catch (...) {
                call.result = errHostInternal;
            }
        }
        // Read before the call is moved into the log.
        const OrvexErr result = call.result;
        if (served.recording) host.calls.Record(std::move(call));
        return result;
    }

    // Shared answer to a null out pointer: a misuse entry and errBadParameter, with nothing
    // written.
    static OrvexErr NullOut(Host& host, const Served& served) {
        host.misuse.Add(std::string(served.suite) + "." + served.name + " with a null out pointer");
        return errBadParameter;
    }

    template <typename T, typename Text>
    static OrvexErr Out(Served& served, OrvexErr err, T* out, const T& value, Text&& text) {
        if (err != errNone) return err;
        *out = value;
        served.SetOut(text);
        return errNone;
    }

    // A text result: a new host string that the caller reads and disposes.
    static OrvexErr OutString(Host& host, Served& served, OrvexErr err, OrvexString* out, const std::u16string& text) {
        // Nothing is made on error, so a failing getter leaves no string to dispose; the record
        // shows the text quoted.
        if (err != errNone) return err;
        *out = host.strings.MakeString(text);
        served.SetOut([&] { return Quoted(text); });
        return errNone;
    }

    // ---- Basic suite ----------------------------------------------------------------------

    static OrvexErr AcquireSuite(const char* name, std::int32_t version, const void** outSuite) {
        // The basic suite carries no reference, so it serves the current Host; with none
        // registered it answers errBadParameter.
        Host* host = CurrentHost();
        if (host == nullptr) return errBadParameter;
        return host->Acquire(name, version, outSuite);
    }
    static OrvexErr ReleaseSuite(const char* name, std::int32_t version) {
        Host* host = CurrentHost();
        if (host == nullptr) return errBadParameter;
        return host->Release(name, version);
    }

    // ---- String suite and suite registry: the current Host ---------------------------------

    static OrvexErr DisposeString(OrvexString* string) {
        Host* host = CurrentHost();
        return host == nullptr ? errBadParameter : host->strings.SuiteDispose(string);
    }
    static OrvexErr NewStringFromUTF16(const OrvexChar16* text, OrvexString* outString) {
        Host* host = CurrentHost();
        return host == nullptr ? errBadParameter : host->strings.SuiteMake(text, outString);
    }
    static OrvexErr GetUTF16(OrvexString* string, OrvexChar16* buffer, std::uint32_t* ioLength) {
        Host* host = CurrentHost();
        return host == nullptr ? errBadParameter : host->strings.SuiteRead(string, buffer, ioLength);
    }
    static OrvexErr NewSuiteList(void* reserved1, void* reserved2, OrvexSuiteList* outList) {
        Host* host = CurrentHost();
        return host == nullptr ? errBadParameter : host->registry.SuiteNewList(reserved1, reserved2, outList);
    }
    static OrvexErr FreeSuiteList(OrvexSuiteList list) {
        Host* host = CurrentHost();
        return host == nullptr ? errBadParameter : host->registry.SuiteFreeList(list);
    }
    static OrvexErr AddSuite(OrvexSuiteList list, void* hostReference, const char* name, std::int32_t apiVersion,
                             std::int32_t internalVersion, const void* table, OrvexSuiteRef* outRef) {
        Host* host = CurrentHost();
        return host == nullptr ? errBadParameter
                               : host->registry.SuiteAdd(list, hostReference, name, apiVersion, internalVersion,
                                                         table, outRef);
    }

    // A reserved slot: no arguments to find a Host by, so the current one records it.
    template <int SuiteIndex, int Op>
    static OrvexErr Reserved() {
        // Order matches the SuiteIndex used in the tables below: 0 string, 1 host, 2 transport, 3
        // mixer, 4 command.
        static constexpr const char* kSuites[] = {"string", "host", "transport", "mixer", "command"};
        Host* host = CurrentHost();
        // Reserved slots bypass Run, so they are neither resolved nor subject to injected
        // failures; a call is misuse and answers errNotImplemented whether or not a Host is
        // registered.
        if (host != nullptr) {
            Call call;
            call.suite = kSuites[SuiteIndex];
            call.op = Op;
            call.name = "reserved" + std::to_string(Op);
            call.result = errNotImplemented;
            call.thread = std::this_thread::get_id();
            host->misuse.Add("reserved slot " + call.suite + " op " + std::to_string(Op) + " called");
            host->calls.Record(std::move(call));
        }
        return errNotImplemented;
    }

    // ---- ControlSurfaceHost Suite ---------------------------------------------------------

    template <int Op>
    static OrvexErr HandleQuery(void* hostReference, std::uint64_t* outRef) {
        // Indexed by Op; slot 1 is reserved, hence the empty name.
        static constexpr const char* kNames[] = {"GetCommandRef", "", "GetMixerRef", "GetTransportRef"};
        // A wrong reference is named by Run ("ref=<unknown host reference 0x...>").
        return Run(reinterpret_cast<std::uintptr_t>(hostReference), RefKind::Host, "host", Op, kNames[Op], NoArgs,
                   [&](Host& h, Served& c) -> OrvexErr {
                       if (outRef == nullptr) return NullOut(h, c);
                       // Op 0 reads the command handle, 2 the mixer handle and any other the
                       // transport handle, each the value Register assigned.
                       const std::uint64_t value = Op == 0 ? h.commandRef : Op == 2 ? h.mixerRef : h.transportRef;
                       *outRef = value;
                       c.SetOut([&] {
                           char text[32];
                           std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
                           return std::string(text);
                       });
                       return errNone;
                   });
    }

    // ---- Transport ------------------------------------------------------------------------

    template <int Op>
    static OrvexErr TransportButton(OrvexTransportRef ref) {
        // Indexed by Op, the slot number in the transport table.
        static constexpr const char* kNames[] = {"RewindPressed", "RewindReleased", "FastForwardPressed",
                                                 "FastForwardReleased", "Stop", "Play", "Record"};
        return Run(ref, RefKind::Transport, "transport", Op, kNames[Op], NoArgs, [](Host& h, Served&) -> OrvexErr {
            // Op is a template argument, so each instantiation takes one branch; ops 0 and 1 share
            // OpRewind with pressed true and false, and op 6 falls to OpRecord.
            switch (Op) {
            case 0: return h.session.OpRewind(true);
            case 1: return h.session.OpRewind(false);
            case 2: return h.session.OpFastForward(true);
            case 3: return h.session.OpFastForward(false);
            case 4: return h.session.OpStop();
            case 5: return h.session.OpPlay();
            default: return h.session.OpRecord();
            }
        });
    }
    static OrvexErr Jog(OrvexTransportRef ref, float amount, float stepsPerUnit, OrvexBool scrub) {
        // The op numbers passed to Run match the table slot each function fills, e.g. Jog at slot
        // 15, so failure injection addresses an operation by its slot.
        return Run(ref, RefKind::Transport, "transport", 15, "Jog",
                   [&] { return Args{"amount=" + F(amount), "stepsPerUnit=" + F(stepsPerUnit), "scrub=" + B(scrub)}; },
                   [&](Host& h, Served&) -> OrvexErr { return h.session.OpJog(amount, stepsPerUnit, scrub != 0); });
    }
    static OrvexErr IsRecording(OrvexTransportRef ref, OrvexBool* out) {
        return Run(ref, RefKind::Transport, "transport", 17, "IsRecording", NoArgs, [&](Host& h, Served& c) -> OrvexErr {
            if (out == nullptr) return NullOut(h, c);
            bool on = false;
            const OrvexErr err = h.session.OpIsRecording(on);
            // OrvexBool is named as T so the bool result is written as the one-byte value 1 or 0.
            return Out<OrvexBool>(c, err, out, on ? 1 : 0, [&] { return BoolText(on); });
        });
    }
    static OrvexErr IsPlaying(OrvexTransportRef ref, OrvexBool* out) {
        return Run(ref, RefKind::Transport, "transport", 19, "IsPlaying", NoArgs, [&](Host& h, Served& c) -> OrvexErr {
            if (out == nullptr) return NullOut(h, c);
            bool on = false;
            const OrvexErr err = h.session.OpIsPlaying(on);
            return Out<OrvexBool>(c, err, out, on ? 1 : 0, [&] { return BoolText(on); });
        });
    }

    // ---- Mixer ----------------------------------------------------------------------------

    static OrvexErr SetHostFlag(OrvexMixerRef ref, OrvexBool on) {
        // Any non-zero byte counts as on for the session, while the record shows the raw byte
        // through B.
        return Run(ref, RefKind::Mixer, "mixer", 0, "SetHostFlag", [&] { return Args{"on=" + B(on)}; },
                   [&](Host& h, Served&) -> OrvexErr { return h.session.OpSetHostFlag(on != 0); });
    }
    static OrvexErr GetHostFlag(OrvexMixerRef ref, OrvexBool* out) {
        return Run(ref, RefKind::Mixer, "mixer", 1, "GetHostFlag", NoArgs, [&](Host& h, Served& c) -> OrvexErr {
            if (out == nullptr) return NullOut(h, c);
            bool on = false;
            const OrvexErr err = h.session.OpGetHostFlag(on);
            return Out<OrvexBool>(c, err, out, on ? 1 : 0, [&] { return BoolText(on); });
        });
    }
    static OrvexErr GetChannelTrack(OrvexMixerRef ref, std::int32_t channel, OrvexTrackId* out) {
        return Run(ref, RefKind::Mixer, "mixer", 3, "GetChannelTrack", [&] { return Args{"channel=" + I(channel)}; },
                   [&](Host& h, Served& c) -> OrvexErr {
                       if (out == nullptr) return NullOut(h, c);
                       OrvexTrackId track = 0;
                       const OrvexErr err = h.session.OpGetChannelTrack(channel, track);
                       return Out(c, err, out, track, [&] { return I(track); });
                   });
    }
    static OrvexErr GetMasterTrack(OrvexMixerRef ref, OrvexTrackId* out) {
        return Run(ref, RefKind::Mixer, "mixer", 5, "GetMasterTrack", NoArgs, [&](Host& h, Served& c) -> OrvexErr {
            if (out == nullptr) return NullOut(h, c);
            OrvexTrackId track = 0;
            const OrvexErr err = h.session.OpGetMasterTrack(track);
            return Out(c, err, out, track, [&] { return I(track); });
        });
    }
    static OrvexErr SetTrackState(OrvexMixerRef ref, OrvexTrackId track, std::uint32_t kind, OrvexBool on) {
        return Run(ref, RefKind::Mixer, "mixer", 6, "SetTrackState",
                   [&] { return Args{"track=" + I(track), "kind=" + I(kind), "on=" + B(on)}; },
                   [&](Host& h, Served&) -> OrvexErr { return h.session.OpSetTrackState(track, kind, on != 0); });
    }
    static OrvexErr GetTrackState(OrvexMixerRef ref, OrvexTrackId track, std::uint32_t kind, OrvexBool* out) {
        return Run(ref, RefKind::Mixer, "mixer", 7, "GetTrackState",
                   [&] { return Args{"track=" + I(track), "kind=" + I(kind)}; },
                   [&](Host& h, Served& c) -> OrvexErr {
                       if (out == nullptr) return NullOut(h, c);
                       bool on = false;
                       const OrvexErr err = h.session.OpGetTrackState(track, kind, on);
                       return Out<OrvexBool>(c, err, out, on ? 1 : 0, [&] { return BoolText(on); });
                   });
    }
    static OrvexErr SelectTrack(OrvexMixerRef ref, OrvexTrackId track) {
        return Run(ref, RefKind::Mixer, "mixer", 9, "SelectTrack", [&] { return Args{"track=" + I(track)}; },
                   [&](Host& h, Served&) -> OrvexErr { return h.session.OpSelectTrack(track); });
    }
    static OrvexErr GetSelectedTrack(OrvexMixerRef ref, OrvexTrackId* out) {
        return Run(ref, RefKind::Mixer, "mixer", 10, "GetSelectedTrack", NoArgs, [&](Host& h, Served& c) -> OrvexErr {
            if (out == nullptr) return NullOut(h, c);
            OrvexTrackId track = 0;
            const OrvexErr err = h.session.OpGetSelectedTrack(track);
            return Out(c, err, out, track, [&] { return I(track); });
        });
    }
    static OrvexErr MoveBank(OrvexMixerRef ref, std::int32_t step) {
        return Run(ref, RefKind::Mixer, "mixer", 13, "MoveBank", [&] { return Args{"step=" + I(step)}; },
                   [&](Host& h, Served&) -> OrvexErr { return h.session.OpMoveBank(step); });
    }
    static OrvexErr SetVolume(OrvexMixerRef ref, OrvexTrackId track, float decibels) {
        return Run(ref, RefKind::Mixer, "mixer", 14, "SetVolume",
                   [&] { return Args{"track=" + I(track), "dB=" + F(decibels)}; },
                   [&](Host& h, Served&) -> OrvexErr { return h.session.OpSetVolume(track, decibels); });
    }
    static OrvexErr GetVolume(OrvexMixerRef ref, OrvexTrackId track, float* out) {
        return Run(ref, RefKind::Mixer, "mixer", 15, "GetVolume",
                   [&] { return Args{"track=" + I(track)}; }, [&](Host& h, Served& c) -> OrvexErr {
            if (out == nullptr) return NullOut(h, c);
            float value = 0.0f;
            const OrvexErr err = h.session.OpGetVolume(track, value);
            return Out(c, err, out, value, [&] { return F(value); });
        });
    }
    static OrvexErr GetLevel(OrvexMixerRef ref, OrvexTrackId track, std::uint32_t which, float* out) {
        return Run(ref, RefKind::Mixer, "mixer", 17, "GetLevel",
                   [&] { return Args{"track=" + I(track), "which=" + I(which)}; },
                   [&](Host& h, Served& c) -> OrvexErr {
                       if (out == nullptr) return NullOut(h, c);
                       float value = 0.0f;
                       const OrvexErr err = h.session.OpGetLevel(track, which, value);
                       return Out(c, err, out, value, [&] { return F(value); });
                   });
    }
    // maxLength is handed to the session unchanged; the answer is a new host string through
    // OutString.
    static OrvexErr GetTrackName(OrvexMixerRef ref, OrvexTrackId track, std::uint32_t maxLength, OrvexString* out) {
        return Run(ref, RefKind::Mixer, "mixer", 19, "GetTrackName",
                   [&] { return Args{"track=" + I(track), "maxLength=" + I(maxLength)}; },
                   [&](Host& h, Served& c) -> OrvexErr {
                       if (out == nullptr) return NullOut(h, c);
                       std::u16string text;
                       const OrvexErr err = h.session.OpGetTrackName(track, maxLength, text);
                       return OutString(h, c, err, out, text);
                   });
    }
    static OrvexErr GetParameterCount(OrvexMixerRef ref, OrvexTrackId track, std::uint32_t kind, std::uint32_t* out) {
        return Run(ref, RefKind::Mixer, "mixer", 24, "GetParameterCount",
                   [&] { return Args{"track=" + I(track), "kind=" + I(kind)}; },
                   [&](Host& h, Served& c) -> OrvexErr {
                       if (out == nullptr) return NullOut(h, c);
                       std::uint32_t count = 0;
                       const OrvexErr err = h.session.OpGetParameterCount(track, kind, count);
                       return Out(c, err, out, count, [&] { return I(count); });
                   });
    }
    static OrvexErr GetParameterName(OrvexMixerRef ref, OrvexTrackId track, std::uint32_t kind, std::uint32_t index,
                                     std::uint32_t maxLength, OrvexString* out) {
        return Run(ref, RefKind::Mixer, "mixer", 25, "GetParameterName",
                   [&] {
                       return Args{"track=" + I(track), "kind=" + I(kind), "index=" + I(index),
                                   "maxLength=" + I(maxLength)};
                   },
                   [&](Host& h, Served& c) -> OrvexErr {
                       if (out == nullptr) return NullOut(h, c);
                       std::u16string text;
                       const OrvexErr err = h.session.OpGetParameterName(track, kind, index, maxLength, text);
                       return OutString(h, c, err, out, text);
                   });
    }
    static OrvexErr GetParameterValueText(OrvexMixerRef ref, OrvexTrackId track, std::uint32_t kind,
                                          std::uint32_t index, std::uint32_t maxLength, OrvexString* out) {
        return Run(ref, RefKind::Mixer, "mixer", 26, "GetParameterValueText",
                   [&] {
                       return Args{"track=" + I(track), "kind=" + I(kind), "index=" + I(index),
                                   "maxLength=" + I(maxLength)};
                   },
                   [&](Host& h, Served& c) -> OrvexErr {
                       if (out == nullptr) return NullOut(h, c);
                       std::u16string text;
                       const OrvexErr err = h.session.OpGetParameterValueText(track, kind, index, maxLength, text);
                       return OutString(h, c, err, out, text);
                   });
    }
    static OrvexErr GetParameterValue(OrvexMixerRef ref, OrvexTrackId track, std::uint32_t kind, std::uint32_t index,
                                      float* out) {
        return Run(ref, RefKind::Mixer, "mixer", 28, "GetParameterValue",
                   [&] { return Args{"track=" + I(track), "kind=" + I(kind), "index=" + I(index)}; },
                   [&](Host& h, Served& c) -> OrvexErr {
                       if (out == nullptr) return NullOut(h, c);
                       float value = 0.0f;
                       const OrvexErr err = h.session.OpGetParameterValue(track, kind, index, value);
                       return Out(c, err, out, value, [&] { return F(value); });
                   });
    }
    static OrvexErr TouchParameter(OrvexMixerRef ref, OrvexTrackId track, std::uint32_t kind, std::uint32_t index,
                                   OrvexBool touched) {
        return Run(ref, RefKind::Mixer, "mixer", 29, "TouchParameter",
                   [&] {
                       return Args{"track=" + I(track), "kind=" + I(kind), "index=" + I(index),
                                   "touched=" + B(touched)};
                   },
                   [&](Host& h, Served&) -> OrvexErr {
                       return h.session.OpTouchParameter(track, kind, index, touched != 0);
                   });
    }
    static OrvexErr NudgeParameter(OrvexMixerRef ref, OrvexTrackId track, std::uint32_t kind, std::uint32_t index,
                                   float delta) {
        return Run(ref, RefKind::Mixer, "mixer", 31, "NudgeParameter",
                   [&] {
                       return Args{"track=" + I(track), "kind=" + I(kind), "index=" + I(index),
                                   "delta=" + F(delta)};
                   },
                   [&](Host& h, Served&) -> OrvexErr { return h.session.OpNudgeParameter(track, kind, index, delta); });
    }
    static OrvexErr SetTrackOption(OrvexMixerRef ref, OrvexTrackId track, std::uint32_t option, OrvexBool on) {
        return Run(ref, RefKind::Mixer, "mixer", 32, "SetTrackOption",
                   [&] { return Args{"track=" + I(track), "option=" + I(option), "on=" + B(on)}; },
                   [&](Host& h, Served&) -> OrvexErr { return h.session.OpSetTrackOption(track, option, on != 0); });
    }
    static OrvexErr GetTrackOption(OrvexMixerRef ref, OrvexTrackId track, std::uint32_t option, OrvexBool* out) {
        return Run(ref, RefKind::Mixer, "mixer", 33, "GetTrackOption",
                   [&] { return Args{"track=" + I(track), "option=" + I(option)}; },
                   [&](Host& h, Served& c) -> OrvexErr {
                       if (out == nullptr) return NullOut(h, c);
                       bool on = false;
                       const OrvexErr err = h.session.OpGetTrackOption(track, option, on);
                       return Out<OrvexBool>(c, err, out, on ? 1 : 0, [&] { return BoolText(on); });
                   });
    }
    static OrvexErr SetAutomationMode(OrvexMixerRef ref, OrvexTrackId track, std::uint32_t mode) {
        return Run(ref, RefKind::Mixer, "mixer", 34, "SetAutomationMode",
                   [&] { return Args{"track=" + I(track), "mode=" + I(mode)}; },
                   [&](Host& h, Served&) -> OrvexErr { return h.session.OpSetAutomationMode(track, mode); });
    }
    static OrvexErr GetAutomationMode(OrvexMixerRef ref, OrvexTrackId track, std::uint32_t* out) {
        return Run(ref, RefKind::Mixer, "mixer", 35, "GetAutomationMode", [&] { return Args{"track=" + I(track)}; },
                   [&](Host& h, Served& c) -> OrvexErr {
                       if (out == nullptr) return NullOut(h, c);
                       std::uint32_t mode = 0;
                       const OrvexErr err = h.session.OpGetAutomationMode(track, mode);
                       return Out(c, err, out, mode, [&] { return I(mode); });
                   });
    }
    static OrvexErr ChooseAssignment(OrvexMixerRef ref, std::uint32_t assignment, OrvexBool on) {
        return Run(ref, RefKind::Mixer, "mixer", 36, "ChooseAssignment",
                   [&] { return Args{"assignment=" + I(assignment), "on=" + B(on)}; },
                   [&](Host& h, Served&) -> OrvexErr { return h.session.OpChooseAssignment(assignment, on != 0); });
    }

    // ---- Command --------------------------------------------------------------------------

    static OrvexErr CursorKey(OrvexCommandRef ref, OrvexBool pressed, std::int32_t dx, std::int32_t dy, OrvexBool zoom) {
        // Resolved, checked and recorded like any other operation, but the body changes nothing
        // and answers errNone unless a failure is injected.
        return Run(ref, RefKind::Command, "command", 0, "CursorKey",
                   [&] { return Args{"pressed=" + B(pressed), "dx=" + I(dx), "dy=" + I(dy), "zoom=" + B(zoom)}; },
                   [](Host&, Served&) -> OrvexErr { return errNone; });
    }
    // Argument text for a string handle: "null" for a null pointer or handle, "?" without a Host,
    // the quoted text for a live string, otherwise <unknown string>.
    static std::string StringArg(Host* host, OrvexString* string) {
        if (string == nullptr || *string == nullptr) return "null";
        if (host == nullptr) return "?";
        const auto text = host->strings.Find(*string);
        return text ? Quoted(*text) : "<unknown string>";
    }
    static OrvexErr RunCommand(OrvexCommandRef ref, OrvexString* context, OrvexString* commandId) {
        // ran is set just before the session call, so with result errNone it means the session
        // accepted the command.
        Host* ran = nullptr;
        std::u16string ranContext;
        std::u16string ranCommand;
        const OrvexErr result = Run(ref, RefKind::Command, "command", 3, "RunCommand",
                   [&] {
                       // The argument callable has no Host of its own, so it resolves the
                       // reference again; it runs before the body, showing the strings as passed.
                       Host* current = Resolve(ref, RefKind::Command).host;
                       return Args{"context=" + StringArg(current, context), "command=" + StringArg(current, commandId)};
                   },
                   [&](Host& h, Served&) -> OrvexErr {
                       if (context == nullptr || *context == nullptr || commandId == nullptr || *commandId == nullptr) {
                           h.misuse.Add("command.RunCommand with a null string");
                           return errBadParameter;
                       }
                       auto contextText = h.strings.Find(*context);
                       auto commandText = h.strings.Find(*commandId);
                       if (!contextText || !commandText) {
                           h.misuse.Add("command.RunCommand with an unknown or disposed string");
                           return errBadParameter;
                       }
                       ran = &h;
                       // Copies are kept for the handler because the found texts are moved into
                       // the session.
                       ranContext = *contextText;
                       ranCommand = *commandText;
                       return h.session.OpRunCommand(std::move(*contextText), std::move(*commandText));
                   });
        // A host that handles the command at once, on the caller's thread.
        if (result == errNone && ran != nullptr) ran->RunCommandHandler(ranContext, ranCommand);
        return result;
    }
};

using O = HostSuites::Ops;

// Each table is a function-local static built once and shared by every Host.
const OrvexBasicSuite& HostSuites::BasicTable() {
    static const OrvexBasicSuite table = {&O::AcquireSuite, &O::ReleaseSuite};
    return table;
}

const OrvexStringSuite1& HostSuites::StringTable() {
    // Reserved slots are filled with Reserved<0, n>, so a call to one reports misuse and answers
    // errNotImplemented.
    static const OrvexStringSuite1 table = {
        .DisposeString = &O::DisposeString,
        .reserved1 = &O::Reserved<0, 1>,
        .reserved2 = &O::Reserved<0, 2>,
        .NewStringFromUTF16 = &O::NewStringFromUTF16,
        .GetUTF16 = &O::GetUTF16,
    };
    return table;
}

const OrvexSuitesSuite2& HostSuites::SuitesTable() {
    static const OrvexSuitesSuite2 table = {&O::NewSuiteList, &O::FreeSuiteList, &O::AddSuite};
    return table;
}

const OrvexControlSurfaceHostSuite1& HostSuites::HostTable() {
    // GetCommandRef, GetMixerRef and GetTransportRef are one template with Op 0, 2 and 3, matching
    // their slots.
    static const OrvexControlSurfaceHostSuite1 table = {
        .GetCommandRef = &O::HandleQuery<0>,
        .reserved1 = &O::Reserved<1, 1>,
        .GetMixerRef = &O::HandleQuery<2>,
        .GetTransportRef = &O::HandleQuery<3>,
    };
    return table;
}

const OrvexControlSurfaceHostTransportSuite1& HostSuites::TransportTable() {
    // Each reserved slot carries its own op number, so misuse reports name the exact slot.
    static const OrvexControlSurfaceHostTransportSuite1 table = {
        .RewindPressed = &O::TransportButton<0>,
        .RewindReleased = &O::TransportButton<1>,
        .FastForwardPressed = &O::TransportButton<2>,
        .FastForwardReleased = &O::TransportButton<3>,
        .Stop = &O::TransportButton<4>,
        .Play = &O::TransportButton<5>,
        .Record = &O::TransportButton<6>,
        .reserved7 = &O::Reserved<2, 7>,
        .reserved8 = &O::Reserved<2, 8>,
        .reserved9 = &O::Reserved<2, 9>,
        .reserved10 = &O::Reserved<2, 10>,
        .reserved11 = &O::Reserved<2, 11>,
        .reserved12 = &O::Reserved<2, 12>,
        .reserved13 = &O::Reserved<2, 13>,
        .reserved14 = &O::Reserved<2, 14>,
        .Jog = &O::Jog,
        .reserved16 = &O::Reserved<2, 16>,
        .IsRecording = &O::IsRecording,
        .reserved18 = &O::Reserved<2, 18>,
        .IsPlaying = &O::IsPlaying,
    };
    return table;
}

const OrvexControlSurfaceHostMixerSuite1& HostSuites::MixerTable() {
    static const OrvexControlSurfaceHostMixerSuite1 table = {
        .SetHostFlag = &O::SetHostFlag,
        .GetHostFlag = &O::GetHostFlag,
        .reserved2 = &O::Reserved<3, 2>,
        .GetChannelTrack = &O::GetChannelTrack,
        .reserved4 = &O::Reserved<3, 4>,
        .GetMasterTrack = &O::GetMasterTrack,
        .SetTrackState = &O::SetTrackState,
        .GetTrackState = &O::GetTrackState,
        .reserved8 = &O::Reserved<3, 8>,
        .SelectTrack = &O::SelectTrack,
        .GetSelectedTrack = &O::GetSelectedTrack,
        .reserved11 = &O::Reserved<3, 11>,
        .reserved12 = &O::Reserved<3, 12>,
        .MoveBank = &O::MoveBank,
        .SetVolume = &O::SetVolume,
        .GetVolume = &O::GetVolume,
        .reserved16 = &O::Reserved<3, 16>,
        .GetLevel = &O::GetLevel,
        .reserved18 = &O::Reserved<3, 18>,
        .GetTrackName = &O::GetTrackName,
        .reserved20 = &O::Reserved<3, 20>,
        .reserved21 = &O::Reserved<3, 21>,
        .reserved22 = &O::Reserved<3, 22>,
        .reserved23 = &O::Reserved<3, 23>,
        .GetParameterCount = &O::GetParameterCount,
        .GetParameterName = &O::GetParameterName,
        .GetParameterValueText = &O::GetParameterValueText,
        .reserved27 = &O::Reserved<3, 27>,
        .GetParameterValue = &O::GetParameterValue,
        .TouchParameter = &O::TouchParameter,
        .reserved30 = &O::Reserved<3, 30>,
        .NudgeParameter = &O::NudgeParameter,
        .SetTrackOption = &O::SetTrackOption,
        .GetTrackOption = &O::GetTrackOption,
        .SetAutomationMode = &O::SetAutomationMode,
        .GetAutomationMode = &O::GetAutomationMode,
        .ChooseAssignment = &O::ChooseAssignment,
    };
    return table;
}

const OrvexControlSurfaceHostCommandSuite1& HostSuites::CommandTable() {
    // RunCommand fills slot 3 after two reserved slots, matching the op number it passes to Run.
    static const OrvexControlSurfaceHostCommandSuite1 table = {
        .CursorKey = &O::CursorKey,
        .reserved1 = &O::Reserved<4, 1>,
        .reserved2 = &O::Reserved<4, 2>,
        .RunCommand = &O::RunCommand,
    };
    return table;
}

// Only one Host may be current; constructing a second one throws std::logic_error and registers
// nothing.
void HostSuites::Register(Host& host) {
    std::lock_guard lock(sContextMutex);
    if (sCurrentHost != nullptr) {
        throw std::logic_error("hostsim::Host: another Host exists; the basic suite serves one Host at a time");
    }
    sCurrentHost = &host;
    // A handle combines the tag, the serial shifted up one byte and a kind in the low byte: the
    // first Host's base is the tag with 0x100, plus 1, 2 or 3 for command, mixer and transport.
    const std::uint64_t base = kRefTag | (++sHostSerial << 8);
    host.commandRef = base | 0x01;
    host.mixerRef = base | 0x02;
    host.transportRef = base | 0x03;
    // The host reference is the address of referenceTag rather than a tagged number, kept in the
    // same map as the handles.
    sRefs[reinterpret_cast<std::uintptr_t>(&host.referenceTag)] = {&host, RefKind::Host};
    sRefs[host.commandRef] = {&host, RefKind::Command};
    sRefs[host.mixerRef] = {&host, RefKind::Mixer};
    sRefs[host.transportRef] = {&host, RefKind::Transport};
}

// Removes every value registered for this Host, so later calls passing its handles resolve as
// unknown; the current Host is cleared only if it is this one.
void HostSuites::Unregister(Host& host) {
    std::lock_guard lock(sContextMutex);
    for (auto it = sRefs.begin(); it != sRefs.end();) {
        it = it->second.host == &host ? sRefs.erase(it) : std::next(it);
    }
    if (sCurrentHost == &host) sCurrentHost = nullptr;
}

} // namespace hostsim
