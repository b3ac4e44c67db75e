/* The four surface-side suites that the plug-in publishes, all version 1. The first argument
 * of every function is the handle of the matching interface of one surface: the
 * ControlSurfaceBase handle from CreateSurface, and the transport, mixer and command handles
 * obtained through the ControlSurface suite.
 *
 * Threads. Every entry is tagged [host thread]: the host calls it on a thread of its own (as a
 * rule the one that created the surface), one call at a time per surface; the surface takes its
 * lock for the call. Whatever a call changes on the units is sent before it returns, on that
 * thread; UpdateTick sends what the units' own input changed. Nothing is ever sent on a MIDI
 * driver's thread, where the units' input arrives.
 *
 * Ownership. Strings passed in stay the host's; out strings are new host strings (made with the
 * host's String suite) that the caller disposes of. */
#ifndef ORVEXSDK_CONTROLSURFACESUITES_H
#define ORVEXSDK_CONTROLSURFACESUITES_H

#include "orvexsdk/OrvexTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOrvexControlSurfaceSuite "ORVEXSDK ControlSurface Suite"
#define kOrvexControlSurfaceTransportSuite "ORVEXSDK ControlSurface Transport Suite"
#define kOrvexControlSurfaceMixerSuite "ORVEXSDK ControlSurface Mixer Suite"
#define kOrvexControlSurfaceCommandSuite "ORVEXSDK ControlSurface Command Suite"
#define kOrvexControlSurfaceSuitesVersion 1

typedef void* OrvexSurfaceHandle;
typedef void* OrvexTransportHandle;
typedef void* OrvexMixerHandle;
typedef void* OrvexCommandHandle;

typedef struct OrvexControlSurfaceSuite1 {
    /* [host thread] A new host string, the caller's to dispose of. */
    OrvexErr (*GetSurfaceName)(OrvexSurfaceHandle surface, OrvexString* outName);
    /* [host thread] Always 0. */
    OrvexErr (*GetU32Property)(OrvexSurfaceHandle surface, uint32_t* outValue);
    /* [host thread] The interface handles live as long as the surface. */
    OrvexErr (*GetTransportInterface)(OrvexSurfaceHandle surface, OrvexTransportHandle* outTransport);
    /* [host thread] */
    OrvexErr (*GetMixerInterface)(OrvexSurfaceHandle surface, OrvexMixerHandle* outMixer);
    /* [host thread] Reserved; the surface has no other interface. */
    OrvexErr (*GetOtherInterface)(OrvexSurfaceHandle surface, void** outInterface);
    /* [host thread] */
    OrvexErr (*GetCommandInterface)(OrvexSurfaceHandle surface, OrvexCommandHandle* outCommand);
    /* [host thread] Called repeatedly (every few milliseconds): reads the host's mixer, sends
     * what changed, and what the units' input changed since the last tick. */
    OrvexErr (*UpdateTick)(OrvexSurfaceHandle surface);
} OrvexControlSurfaceSuite1;

typedef struct OrvexControlSurfaceTransportSuite1 {
    /* [host thread] Reserved. */
    OrvexErr (*TransportSlot1)(OrvexTransportHandle transport, OrvexBool value);
    /* [host thread] The transport's state, mirrored on the masters' LEDs. */
    OrvexErr (*SetPlaying)(OrvexTransportHandle transport, OrvexBool playing);
    /* [host thread] */
    OrvexErr (*SetRecording)(OrvexTransportHandle transport, OrvexBool recording);
    /* [host thread] */
    OrvexErr (*SetRewinding)(OrvexTransportHandle transport, OrvexBool rewinding);
    /* [host thread] */
    OrvexErr (*SetFastForwarding)(OrvexTransportHandle transport, OrvexBool fastForwarding);
    /* [host thread] Reserved. */
    OrvexErr (*TransportSlot6)(OrvexTransportHandle transport, OrvexBool value);
    /* [host thread] Reserved. */
    OrvexErr (*TransportSlot7)(OrvexTransportHandle transport, OrvexBool value);
    /* [host thread] Time position as text in `format` (1..4); the string stays the host's and
     * may be null. */
    OrvexErr (*SetTimeDisplay)(OrvexTransportHandle transport, uint32_t format, OrvexString* text);
} OrvexControlSurfaceTransportSuite1;

typedef struct OrvexControlSurfaceMixerSuite1 {
    /* [host thread] Strips of the chain: 8 per unit. */
    OrvexErr (*GetChannelCount)(OrvexMixerHandle mixer, uint32_t* outCount);
    /* [host thread] changeKind 0: a new name; 4: a new parameter list. */
    OrvexErr (*TrackChanged)(OrvexMixerHandle mixer, int32_t track, int32_t changeKind);
    /* [host thread] The surface reads the new selection from the host. */
    OrvexErr (*SelectionChanged)(OrvexMixerHandle mixer);
    /* [host thread] kind 0 mute, 1 solo, 2 rec-arm. */
    OrvexErr (*SetTrackState)(OrvexMixerHandle mixer, int32_t track, uint32_t kind, OrvexBool on);
    /* [host thread] */
    OrvexErr (*SetAutomationMode)(OrvexMixerHandle mixer, int32_t track, uint32_t mode);
    /* [host thread] The bank: the channel the first strip shows. */
    OrvexErr (*SetFirstChannel)(OrvexMixerHandle mixer, uint32_t firstChannel);
    /* [host thread] The host's channel count; the surface reads its channel list again. */
    OrvexErr (*SetTrackCount)(OrvexMixerHandle mixer, uint32_t channelCount);
    /* [host thread] */
    OrvexErr (*SetRudeSolo)(OrvexMixerHandle mixer, OrvexBool on);
    /* [host thread] Reserved; always errNone. */
    OrvexErr (*MixerSlot9)(OrvexMixerHandle mixer, int32_t a, uint32_t b, OrvexBool value);
    /* [host thread] Reserved; always errNone. */
    OrvexErr (*MixerSlot10)(OrvexMixerHandle mixer, int32_t a, uint32_t b, uint32_t c, float value);
} OrvexControlSurfaceMixerSuite1;

typedef struct OrvexControlSurfaceCommandSuite1 {
    /* [host thread] The assignable keys of the chain's masters (0 without a master). */
    OrvexErr (*GetButtonCount)(OrvexCommandHandle command, uint32_t* outCount);
    /* [host thread] Button ids are note numbers in unsigned decimal; a new host string. */
    OrvexErr (*GetButtonId)(OrvexCommandHandle command, uint32_t index, OrvexString* outButtonId);
    /* [host thread] A new host string. */
    OrvexErr (*GetButtonName)(OrvexCommandHandle command, OrvexString* buttonId, OrvexString* outName);
    /* [host thread] A null or empty command removes the assignment; the strings stay the host's. */
    OrvexErr (*SetAssignment)(OrvexCommandHandle command, OrvexString* buttonId, OrvexString* context,
                              OrvexString* commandId);
    /* [host thread] New host strings; outContext may be null. */
    OrvexErr (*GetAssignment)(OrvexCommandHandle command, OrvexString* buttonId, OrvexString* outContext,
                              OrvexString* outCommandId);
} OrvexControlSurfaceCommandSuite1;

#ifdef __cplusplus
}
#endif

#endif
