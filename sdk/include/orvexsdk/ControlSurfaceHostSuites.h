/* The host side of a control surface: "ORVEXSDK ControlSurfaceHost Suite" and its Transport,
 * Mixer and Command suites, all version 1. Operations are known by their 0-based place in the
 * table; places the surface never calls are reserved slots. Every operation returns 0 for
 * success; callers treat anything else as failure and keep their state. Out values are preset
 * by the caller (0, false, null) before each call.
 *
 * Threads: the host accepts these calls on its own threads and on MIDI driver threads. */
#ifndef ORVEXSDK_CONTROLSURFACEHOSTSUITES_H
#define ORVEXSDK_CONTROLSURFACEHOSTSUITES_H

#include "orvexsdk/OrvexTypes.h"
#include "orvexsdk/StringSuite.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOrvexControlSurfaceHostSuite "ORVEXSDK ControlSurfaceHost Suite"
#define kOrvexControlSurfaceHostTransportSuite "ORVEXSDK ControlSurfaceHost Transport Suite"
#define kOrvexControlSurfaceHostMixerSuite "ORVEXSDK ControlSurfaceHost Mixer Suite"
#define kOrvexControlSurfaceHostCommandSuite "ORVEXSDK ControlSurfaceHost Command Suite"
#define kOrvexControlSurfaceHostSuitesVersion 1

/* First argument of every operation of the Command, Mixer and Transport suites. */
typedef uint64_t OrvexCommandRef;
typedef uint64_t OrvexMixerRef;
typedef uint64_t OrvexTransportRef;
/* Host track id; 0 means no track. */
typedef int32_t OrvexTrackId;

typedef struct OrvexControlSurfaceHostSuite1 {
    /* op 0. The command handle for the surface the host created with hostReference. */
    OrvexErr (*GetCommandRef)(void* hostReference, OrvexCommandRef* outRef);
    OrvexReservedFunction reserved1; /* op 1 */
    /* op 2. The mixer handle. */
    OrvexErr (*GetMixerRef)(void* hostReference, OrvexMixerRef* outRef);
    /* op 3. The transport handle. */
    OrvexErr (*GetTransportRef)(void* hostReference, OrvexTransportRef* outRef);
} OrvexControlSurfaceHostSuite1;

typedef struct OrvexControlSurfaceHostTransportSuite1 {
    OrvexErr (*RewindPressed)(OrvexTransportRef ref);       /* op 0 */
    OrvexErr (*RewindReleased)(OrvexTransportRef ref);      /* op 1 */
    OrvexErr (*FastForwardPressed)(OrvexTransportRef ref);  /* op 2 */
    OrvexErr (*FastForwardReleased)(OrvexTransportRef ref); /* op 3 */
    OrvexErr (*Stop)(OrvexTransportRef ref);                /* op 4 */
    OrvexErr (*Play)(OrvexTransportRef ref);                /* op 5 */
    OrvexErr (*Record)(OrvexTransportRef ref);              /* op 6 */
    OrvexReservedFunction reserved7, reserved8, reserved9, reserved10, reserved11, reserved12, reserved13,
        reserved14; /* ops 7-14 */
    /* op 15. Move the play position by `amount` steps at `stepsPerUnit` (the surface passes
     * 24.0); scrub selects scrubbing instead of shuttling. */
    OrvexErr (*Jog)(OrvexTransportRef ref, float amount, float stepsPerUnit, OrvexBool scrub);
    OrvexReservedFunction reserved16; /* op 16 */
    OrvexErr (*IsRecording)(OrvexTransportRef ref, OrvexBool* outRecording); /* op 17 */
    OrvexReservedFunction reserved18;                                         /* op 18 */
    OrvexErr (*IsPlaying)(OrvexTransportRef ref, OrvexBool* outPlaying);     /* op 19 */
} OrvexControlSurfaceHostTransportSuite1;

/* Track state kinds of mixer ops 6 and 7. */
enum { kOrvexTrackStateMute = 0, kOrvexTrackStateSolo = 1, kOrvexTrackStateArm = 2 };

typedef struct OrvexControlSurfaceHostMixerSuite1 {
    OrvexErr (*SetHostFlag)(OrvexMixerRef ref, OrvexBool on);         /* op 0 */
    OrvexErr (*GetHostFlag)(OrvexMixerRef ref, OrvexBool* outOn);     /* op 1 */
    OrvexReservedFunction reserved2;                                   /* op 2 */
    /* op 3. Track shown on host channel `channel` (0 for none). */
    OrvexErr (*GetChannelTrack)(OrvexMixerRef ref, int32_t channel, OrvexTrackId* outTrack);
    OrvexReservedFunction reserved4;                                   /* op 4 */
    OrvexErr (*GetMasterTrack)(OrvexMixerRef ref, OrvexTrackId* outTrack); /* op 5 */
    /* ops 6/7. Mute, solo or record-arm state (kOrvexTrackState*). */
    OrvexErr (*SetTrackState)(OrvexMixerRef ref, OrvexTrackId track, uint32_t kind, OrvexBool on);
    OrvexErr (*GetTrackState)(OrvexMixerRef ref, OrvexTrackId track, uint32_t kind, OrvexBool* outOn);
    OrvexReservedFunction reserved8;                                   /* op 8 */
    OrvexErr (*SelectTrack)(OrvexMixerRef ref, OrvexTrackId track);   /* op 9 */
    OrvexErr (*GetSelectedTrack)(OrvexMixerRef ref, OrvexTrackId* outTrack); /* op 10 */
    OrvexReservedFunction reserved11, reserved12;                      /* ops 11, 12 */
    /* op 13. Move the bank of channels shown on the surface by `step`; the new first channel
     * comes back through the surface's SetFirstChannel. */
    OrvexErr (*MoveBank)(OrvexMixerRef ref, int32_t step);
    OrvexErr (*SetVolume)(OrvexMixerRef ref, OrvexTrackId track, float decibels);     /* op 14 */
    OrvexErr (*GetVolume)(OrvexMixerRef ref, OrvexTrackId track, float* outDecibels); /* op 15 */
    OrvexReservedFunction reserved16;                                                  /* op 16 */
    /* op 17. Current level as linear amplitude; `which` is 1. */
    OrvexErr (*GetLevel)(OrvexMixerRef ref, OrvexTrackId track, uint32_t which, float* outLevel);
    OrvexReservedFunction reserved18; /* op 18 */
    /* op 19. Track name, at most maxLength UTF-16 units; the caller reads and disposes *outName. */
    OrvexErr (*GetTrackName)(OrvexMixerRef ref, OrvexTrackId track, uint32_t maxLength, OrvexString* outName);
    OrvexReservedFunction reserved20, reserved21, reserved22, reserved23; /* ops 20-23 */
    /* op 24. Number of parameters of `kind` (1: the pan/plug-in set, 2: the EQ set). */
    OrvexErr (*GetParameterCount)(OrvexMixerRef ref, OrvexTrackId track, uint32_t kind, uint32_t* outCount);
    /* ops 25/26. Parameter name / value text, at most maxLength units; caller disposes. */
    OrvexErr (*GetParameterName)(OrvexMixerRef ref, OrvexTrackId track, uint32_t kind, uint32_t index,
                                 uint32_t maxLength, OrvexString* outText);
    OrvexErr (*GetParameterValueText)(OrvexMixerRef ref, OrvexTrackId track, uint32_t kind, uint32_t index,
                                      uint32_t maxLength, OrvexString* outText);
    OrvexReservedFunction reserved27; /* op 27 */
    /* op 28. Normalised parameter value 0..1 (kind 0 index 0 is the volume). */
    OrvexErr (*GetParameterValue)(OrvexMixerRef ref, OrvexTrackId track, uint32_t kind, uint32_t index,
                                  float* outValue);
    /* op 29. Begin (true) or end (false) a touch of a parameter (kind 0, index 0: volume). */
    OrvexErr (*TouchParameter)(OrvexMixerRef ref, OrvexTrackId track, uint32_t kind, uint32_t index,
                               OrvexBool touched);
    OrvexReservedFunction reserved30; /* op 30 */
    /* op 31. Nudge a parameter by `delta` steps. */
    OrvexErr (*NudgeParameter)(OrvexMixerRef ref, OrvexTrackId track, uint32_t kind, uint32_t index, float delta);
    /* ops 32/33. Track option `option` (the surface uses 2: the EQ switch). */
    OrvexErr (*SetTrackOption)(OrvexMixerRef ref, OrvexTrackId track, uint32_t option, OrvexBool on);
    OrvexErr (*GetTrackOption)(OrvexMixerRef ref, OrvexTrackId track, uint32_t option, OrvexBool* outOn);
    /* ops 34/35. Automation mode: 0 off, 1 read, 2 latch, 3 touch, 4 write. */
    OrvexErr (*SetAutomationMode)(OrvexMixerRef ref, OrvexTrackId track, uint32_t mode);
    OrvexErr (*GetAutomationMode)(OrvexMixerRef ref, OrvexTrackId track, uint32_t* outMode);
    /* op 36. Assignment chosen on the surface (the surface calls it with 3, true for EQ). */
    OrvexErr (*ChooseAssignment)(OrvexMixerRef ref, uint32_t assignment, OrvexBool on);
} OrvexControlSurfaceHostMixerSuite1;

typedef struct OrvexControlSurfaceHostCommandSuite1 {
    /* op 0. Cursor key pressed or released, direction (dx, dy), zoom instead of move. */
    OrvexErr (*CursorKey)(OrvexCommandRef ref, OrvexBool pressed, int32_t dx, int32_t dy, OrvexBool zoom);
    OrvexReservedFunction reserved1, reserved2; /* ops 1, 2 */
    /* op 3. Run the command `commandId` in `context`; both strings stay the caller's. */
    OrvexErr (*RunCommand)(OrvexCommandRef ref, OrvexString* context, OrvexString* commandId);
} OrvexControlSurfaceHostCommandSuite1;

#ifdef __cplusplus
}
#endif

#endif
