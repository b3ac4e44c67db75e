// The four abstract bases a surface implements. The plug-in's suite functions forward each
// call to a virtual operation of one of these; what a surface does not override answers
// with the defaults below. A surface derives from all four and hands the host pointers to
// the matching base sub-objects as interface handles.
#ifndef ORVEXSDK_CONTROLSURFACEBASES_H
#define ORVEXSDK_CONTROLSURFACEBASES_H

#include <cstdint>

#include "orvexsdk/ControlSurfaceSuites.h"
#include "orvexsdk/SuitesSuite.h"

namespace orvexsdk {

class ControlSurfaceTransportBase;
class ControlSurfaceMixerBase;
class ControlSurfaceCommandBase;

// A function run at the start of every call the host makes through the surface suites below,
// with the handle the call came with (the plug-in finishes there work that had to wait for a
// host call). Null, the default: none. Set it before the suites are published.
using CallPrologue = void (*)(void* handle);
void SetCallPrologue(CallPrologue prologue);

class ControlSurfaceBase {
public:
    virtual ~ControlSurfaceBase();
    virtual OrvexErr GetSurfaceName(OrvexString* outName);                          // errNotImplemented
    virtual OrvexErr GetU32Property(std::uint32_t* outValue);                       // 0
    virtual OrvexErr GetTransportInterface(ControlSurfaceTransportBase** outTransport); // null
    virtual OrvexErr GetMixerInterface(ControlSurfaceMixerBase** outMixer);         // null
    virtual OrvexErr GetOtherInterface(void** outInterface);                        // null
    virtual OrvexErr GetCommandInterface(ControlSurfaceCommandBase** outCommand);   // null
    virtual OrvexErr UpdateTick();                                                  // errNotImplemented

    static OrvexErr RegisterSuite(const OrvexSuitesSuite2* registry, OrvexSuiteList list);
    static const OrvexControlSurfaceSuite1& Suite();
};

class ControlSurfaceTransportBase {
public:
    virtual ~ControlSurfaceTransportBase();
    virtual OrvexErr TransportSlot1(bool value);
    virtual OrvexErr SetPlaying(bool playing);
    virtual OrvexErr SetRecording(bool recording);
    virtual OrvexErr SetRewinding(bool rewinding);
    virtual OrvexErr SetFastForwarding(bool fastForwarding);
    virtual OrvexErr TransportSlot6(bool value);
    virtual OrvexErr TransportSlot7(bool value);
    virtual OrvexErr SetTimeDisplay(std::uint32_t format, OrvexString* text);

    static OrvexErr RegisterSuite(const OrvexSuitesSuite2* registry, OrvexSuiteList list);
    static const OrvexControlSurfaceTransportSuite1& Suite();
};

class ControlSurfaceMixerBase {
public:
    virtual ~ControlSurfaceMixerBase();
    virtual OrvexErr GetChannelCount(std::uint32_t* outCount);
    virtual OrvexErr TrackChanged(std::int32_t track, std::int32_t changeKind);
    virtual OrvexErr SelectionChanged();
    virtual OrvexErr SetTrackState(std::int32_t track, std::uint32_t kind, bool on);
    virtual OrvexErr SetAutomationMode(std::int32_t track, std::uint32_t mode);
    virtual OrvexErr SetFirstChannel(std::uint32_t firstChannel);
    virtual OrvexErr SetTrackCount(std::uint32_t channelCount);
    virtual OrvexErr SetRudeSolo(bool on);
    virtual OrvexErr MixerSlot9(std::int32_t a, std::uint32_t b, bool value);
    virtual OrvexErr MixerSlot10(std::int32_t a, std::uint32_t b, std::uint32_t c, float value);

    static OrvexErr RegisterSuite(const OrvexSuitesSuite2* registry, OrvexSuiteList list);
    static const OrvexControlSurfaceMixerSuite1& Suite();
};

class ControlSurfaceCommandBase {
public:
    virtual ~ControlSurfaceCommandBase();
    virtual OrvexErr GetButtonCount(std::uint32_t* outCount);
    virtual OrvexErr GetButtonId(std::uint32_t index, OrvexString* outButtonId);
    virtual OrvexErr GetButtonName(OrvexString* buttonId, OrvexString* outName);
    virtual OrvexErr SetAssignment(OrvexString* buttonId, OrvexString* context, OrvexString* commandId);
    virtual OrvexErr GetAssignment(OrvexString* buttonId, OrvexString* outContext, OrvexString* outCommandId);

    static OrvexErr RegisterSuite(const OrvexSuitesSuite2* registry, OrvexSuiteList list);
    static const OrvexControlSurfaceCommandSuite1& Suite();
};

} // namespace orvexsdk

#endif
