/* The four surface-side suites that the plug-in publishes, all version 1. The first argument
 * of every function is the handle of the matching interface of one surface: the
 * ControlSurfaceBase handle from CreateSurface, and the transport, mixer and command handles
 * obtained through the ControlSurface suite. Threads: host threads. */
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
    OrvexErr (*GetSurfaceName)(OrvexSurfaceHandle surface, OrvexString* outName); /* new host string, host's */
    OrvexErr (*GetU32Property)(OrvexSurfaceHandle surface, uint32_t* outValue);
    OrvexErr (*GetTransportInterface)(OrvexSurfaceHandle surface, OrvexTransportHandle* outTransport);
    OrvexErr (*GetMixerInterface)(OrvexSurfaceHandle surface, OrvexMixerHandle* outMixer);
    OrvexErr (*GetOtherInterface)(OrvexSurfaceHandle surface, void** outInterface);
    OrvexErr (*GetCommandInterface)(OrvexSurfaceHandle surface, OrvexCommandHandle* outCommand);
    OrvexErr (*UpdateTick)(OrvexSurfaceHandle surface); /* called repeatedly by the host */
} OrvexControlSurfaceSuite1;

typedef struct OrvexControlSurfaceTransportSuite1 {
    OrvexErr (*TransportSlot1)(OrvexTransportHandle transport, OrvexBool value);
    OrvexErr (*SetPlaying)(OrvexTransportHandle transport, OrvexBool playing);
    OrvexErr (*SetRecording)(OrvexTransportHandle transport, OrvexBool recording);
    OrvexErr (*SetRewinding)(OrvexTransportHandle transport, OrvexBool rewinding);
    OrvexErr (*SetFastForwarding)(OrvexTransportHandle transport, OrvexBool fastForwarding);
    OrvexErr (*TransportSlot6)(OrvexTransportHandle transport, OrvexBool value);
    OrvexErr (*TransportSlot7)(OrvexTransportHandle transport, OrvexBool value);
    /* Time position as text in `format` (1..4); the string stays the host's, may be null. */
    OrvexErr (*SetTimeDisplay)(OrvexTransportHandle transport, uint32_t format, OrvexString* text);
} OrvexControlSurfaceTransportSuite1;

typedef struct OrvexControlSurfaceMixerSuite1 {
    OrvexErr (*GetChannelCount)(OrvexMixerHandle mixer, uint32_t* outCount);
    OrvexErr (*TrackChanged)(OrvexMixerHandle mixer, int32_t track, int32_t changeKind); /* 0 name, 4 parameters */
    OrvexErr (*SelectionChanged)(OrvexMixerHandle mixer);
    OrvexErr (*SetTrackState)(OrvexMixerHandle mixer, int32_t track, uint32_t kind, OrvexBool on);
    OrvexErr (*SetAutomationMode)(OrvexMixerHandle mixer, int32_t track, uint32_t mode);
    OrvexErr (*SetFirstChannel)(OrvexMixerHandle mixer, uint32_t firstChannel);
    OrvexErr (*SetTrackCount)(OrvexMixerHandle mixer, uint32_t channelCount);
    OrvexErr (*SetRudeSolo)(OrvexMixerHandle mixer, OrvexBool on);
    OrvexErr (*MixerSlot9)(OrvexMixerHandle mixer, int32_t a, uint32_t b, OrvexBool value); /* always errNone */
    OrvexErr (*MixerSlot10)(OrvexMixerHandle mixer, int32_t a, uint32_t b, uint32_t c, float value); /* always errNone */
} OrvexControlSurfaceMixerSuite1;

typedef struct OrvexControlSurfaceCommandSuite1 {
    OrvexErr (*GetButtonCount)(OrvexCommandHandle command, uint32_t* outCount);
    /* Button ids are note numbers in unsigned decimal; out strings are new and the host's. */
    OrvexErr (*GetButtonId)(OrvexCommandHandle command, uint32_t index, OrvexString* outButtonId);
    OrvexErr (*GetButtonName)(OrvexCommandHandle command, OrvexString* buttonId, OrvexString* outName);
    OrvexErr (*SetAssignment)(OrvexCommandHandle command, OrvexString* buttonId, OrvexString* context,
                              OrvexString* commandId);
    OrvexErr (*GetAssignment)(OrvexCommandHandle command, OrvexString* buttonId, OrvexString* outContext,
                              OrvexString* outCommandId);
} OrvexControlSurfaceCommandSuite1;

#ifdef __cplusplus
}
#endif

#endif
