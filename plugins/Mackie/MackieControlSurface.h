// The surface: one per plug-in instance. It listens to every unit of the chain (MIDI input,
// decoded into host operations) and implements the four interfaces through which the host
// drives it (mirrored on the units' faders, LEDs, rings, meters and displays).
#ifndef MACKIE_MACKIECONTROLSURFACE_H
#define MACKIE_MACKIECONTROLSURFACE_H

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/function.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "Bank.h"
#include "DeviceConfig.h"
#include "HostSuites.h"
#include "JogWheel.h"
#include "MackieProtocol.h"
#include "SurfaceModes.h"
#include "UnitChain.h"
#include "orvexsdk/BasicSuite.h"
#include "orvexsdk/ControlSurfaceBases.h"
#include "orvexsdk/ControlSurfaceHostSuites.h"
#include "orvexsdk/StringSuite.h"
#include "vekcore/FaderTranslator.h"
#include "vekmidi/vekmidi.h"

namespace mackiecontroller {

class ButtonNameTable;

using ButtonHandler = boost::function<void(bool pressed)>;
using MessageHandler = boost::function<void(std::uint8_t data1, std::uint8_t data2)>;

struct Assignment {
    std::u16string context;
    std::u16string commandId;
};

class MackieControlSurface : public vekmidi::MidiListener,
                             public orvexsdk::ControlSurfaceBase,
                             public orvexsdk::ControlSurfaceTransportBase,
                             public orvexsdk::ControlSurfaceCommandBase,
                             public orvexsdk::ControlSurfaceMixerBase {
public:
    MackieControlSurface(std::uint32_t hostKind, const OrvexBasicSuite* basicSuite);
    ~MackieControlSurface() override;
    MackieControlSurface(const MackieControlSurface&) = delete;
    MackieControlSurface& operator=(const MackieControlSurface&) = delete;

    // Host binding: acquires the host suites and the three handles for hostReference.
    void BindHost(void* hostReference);

    void Configure(const DeviceConfigList& configs);
    void Disconnect();
    void Suspend();
    void Resume();

    bool IsConnected() const { return connected; }
    bool HasButtonNames() const;
    const ButtonNameTable* GetButtonNames() const { return buttonNames.get(); }
    // Assignments by note number (settings read and write them).
    std::map<std::uint32_t, Assignment> GetAssignments() const;
    void SetAssignmentFor(std::uint32_t note, const Assignment* assignment);   // null removes

    // vekmidi::MidiListener
    bool OnMidiMessage(std::uint64_t stamp, const std::uint8_t* data, std::uint32_t length,
                       std::uint32_t tag) override;

    // orvexsdk::ControlSurfaceBase
    OrvexErr GetSurfaceName(OrvexString* outName) override;
    OrvexErr GetU32Property(std::uint32_t* outValue) override;
    OrvexErr GetTransportInterface(orvexsdk::ControlSurfaceTransportBase** outTransport) override;
    OrvexErr GetMixerInterface(orvexsdk::ControlSurfaceMixerBase** outMixer) override;
    OrvexErr GetCommandInterface(orvexsdk::ControlSurfaceCommandBase** outCommand) override;
    OrvexErr UpdateTick() override;

    // orvexsdk::ControlSurfaceTransportBase
    OrvexErr SetPlaying(bool playing) override;
    OrvexErr SetRecording(bool recording) override;
    OrvexErr SetRewinding(bool rewinding) override;
    OrvexErr SetFastForwarding(bool fastForwarding) override;
    OrvexErr SetTimeDisplay(std::uint32_t format, OrvexString* text) override;

    // orvexsdk::ControlSurfaceCommandBase
    OrvexErr GetButtonCount(std::uint32_t* outCount) override;
    OrvexErr GetButtonId(std::uint32_t index, OrvexString* outButtonId) override;
    OrvexErr GetButtonName(OrvexString* buttonId, OrvexString* outName) override;
    OrvexErr SetAssignment(OrvexString* buttonId, OrvexString* context, OrvexString* commandId) override;
    OrvexErr GetAssignment(OrvexString* buttonId, OrvexString* outContext, OrvexString* outCommandId) override;

    // orvexsdk::ControlSurfaceMixerBase
    OrvexErr GetChannelCount(std::uint32_t* outCount) override;
    OrvexErr TrackChanged(std::int32_t track, std::int32_t changeKind) override;
    OrvexErr SelectionChanged() override;
    OrvexErr SetTrackState(std::int32_t track, std::uint32_t kind, bool on) override;
    OrvexErr SetAutomationMode(std::int32_t track, std::uint32_t mode) override;
    OrvexErr SetFirstChannel(std::uint32_t firstChannel) override;
    OrvexErr SetTrackCount(std::uint32_t channelCount) override;
    OrvexErr SetRudeSolo(bool on) override;

private:
    using Lock = boost::lock_guard<boost::recursive_mutex>;

    // ---- life cycle (MackieControlSurface.cpp)
    void onPortListChanged();
    void buildHandlers(std::uint32_t unit, bool master, std::size_t unitCount);

    // ---- input (SurfaceInput.cpp)
    // A whole system-exclusive message from a unit (F0 up to the byte before F7).
    void onSysex(std::uint32_t unit, std::span<const std::uint8_t> message);
    void onJog(std::uint8_t value);
    void onVPotTurn(std::uint32_t unit, std::uint8_t controller, std::uint8_t value);
    void onFaderMove(std::uint32_t strip, std::uint8_t lsb, std::uint8_t msb);
    void onMasterFaderMove(std::uint8_t lsb, std::uint8_t msb);
    void onFaderTouch(std::uint32_t strip, bool pressed);
    void onMasterTouch(std::uint32_t unit, bool pressed);
    void onTrackStateButton(std::uint32_t stripIndex, std::uint32_t kind, bool pressed);
    void onSelectButton(std::uint32_t stripIndex, bool pressed);
    void onVPotPush(std::uint32_t stripIndex, bool pressed);
    void onTransportButton(std::uint8_t key, bool pressed);
    void onBankButton(std::int32_t step, bool pressed);
    void onCursorButton(std::int32_t dx, std::int32_t dy, bool pressed);
    void onZoomButton(bool pressed);
    void onScrubButton(bool pressed);
    void onAssignmentButton(AssignmentMode mode, bool pressed);
    void onHostFlagButton(bool pressed);
    void onTrackViewButton(bool pressed);
    void onAutomationReadOff(bool pressed);
    void onAutomationButton(std::uint32_t mode, bool pressed);
    void executeAssignedButton(std::uint32_t note, bool pressed);

    // ---- output (SurfaceMixer.cpp, SurfaceText.cpp, SurfaceTransport.cpp)
    // Handlers and notifications set the units' pictures; the pictures go out only on the
    // host's thread: at the end of every host entry point (EntryScope) and at every tick.
    class EntryScope;
    void flushUnits(UnitChain::FlushAt when = UnitChain::FlushAt::EntryPoint);
    // A message that is a command rather than state (go offline): what the picture owes the
    // unit goes first.
    void sendCommand(std::uint32_t unit, const protocol::Message& message);
    void setLed(std::uint32_t unit, std::uint8_t note, std::uint8_t velocity);
    void setMasterLed(std::uint8_t note, std::uint8_t velocity);
    std::uint16_t faderPositionFor(float decibels) const;
    // The same, through the fader's last reading.
    std::uint16_t faderPositionFor(float decibels, FaderReading& last) const;
    void fullRefresh();
    void runUpdateTick(bool readParameters = false);
    void queueMeter(std::uint32_t unit, std::uint8_t channel, float level);
    void setVPotRing(std::uint32_t strip);
    void setAllVPotRings();
    void setTrackStateLeds();
    void setTrackStateLed(std::uint32_t strip, std::uint32_t kind, bool on);
    void setSelectLeds();
    void setAssignmentLeds(std::uint32_t unit);
    void setAutomationLed(std::uint32_t mode, bool on);
    // Everything the units show, read from the host again.
    void refreshPictures();
    // The unit is sent its whole picture at the next flush.
    void repaintUnit(std::uint32_t unit);
    void setAssignmentMode(AssignmentMode mode);
    void setTrackViewMode(TrackView mode);

    // The parameter set the V-pots turn: EQ in EQ assignment, the pan/plug-in set otherwise.
    ParamSet activeParamSet() const { return vpotMode == AssignmentMode::Eq ? ParamSet::Eq : ParamSet::PanPlugIn; }
    // Pan and EQ assignment show a host parameter per strip (name above, value below).
    bool showsParameters() const { return vpotMode == AssignmentMode::Pan || vpotMode == AssignmentMode::Eq; }
    // Track assignment with the meter view: the LCD meters own the lower line.
    bool metersOnLowerLine() const { return vpotMode == AssignmentMode::Track && trackViewMode == TrackView::Meters; }

    void drawUpperCell(std::uint32_t strip);
    void drawLowerCell(std::uint32_t strip);
    void refreshText();
    void setMeterModes(std::uint32_t unit, bool on);
    void updateMetersOnLcd();
    void setAssignmentDisplay(std::uint32_t unit);

    void setTimeModeLeds(bool smpte, bool beats);
    void setTimeDigits();

    // Surface fields, in declaration order.
    mutable boost::recursive_mutex stateMutex;
    HostFamily hostKind;
    HostSuites host;
    vekcore::utility::FaderTranslator<float> faderLaw;
    std::atomic<bool> connected{false};
    UnitChain devices;
    std::vector<std::map<std::uint8_t, ButtonHandler>> buttonHandlers;
    std::vector<std::map<std::uint8_t, MessageHandler>> messageHandlers;
    std::uint32_t channelCount = 0;
    AssignmentMode vpotMode = AssignmentMode::Track;
    std::int32_t selectedTrack = 0;
    std::unique_ptr<ButtonNameTable> buttonNames;
    bool scrubMode = false;
    bool zoomMode = false;
    std::array<char, 10> timeDigits{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    bool smpteLit = false;
    bool beatsLit = false;
    bool rudeSoloLit = false;
    bool hostFlagLit = false;
    bool metersOnLcd = false;
    std::uint32_t selectedAutomationMode = 0;
    std::uint32_t tickCount = 0;
    JogWheel jog;
    TrackView trackViewMode = TrackView::ChannelNumber;
    std::uint64_t lastMeterTime;
    FaderReading masterFaderReading;
    Bank bank;
    std::map<std::uint32_t, Assignment> assignments;
    std::atomic<bool> suspended{false};
    std::atomic<bool> active{true};
};

// Taken by every host entry point that may change what the units show: the state lock for
// the call, and on the way out, under the same lock, the flush of what the call changed.
class MackieControlSurface::EntryScope {
public:
    explicit EntryScope(MackieControlSurface& surface, UnitChain::FlushAt when = UnitChain::FlushAt::EntryPoint)
        : surface(surface), lock(surface.stateMutex), when(when) {}
    ~EntryScope();
    EntryScope(const EntryScope&) = delete;
    EntryScope& operator=(const EntryScope&) = delete;

private:
    MackieControlSurface& surface;
    Lock lock;
    UnitChain::FlushAt when;
};

} // namespace mackiecontroller

#endif
