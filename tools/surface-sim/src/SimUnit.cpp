/*
 * Stands in for one control-surface unit on a simulated MIDI cable. It registers virtual input and
 * output devices and passes every message the plug-in sends the unit to the unit model through an
 * output observer. The observer only queues the unit's answers in pendingAnswers under the mutex;
 * they are injected as input later, when SendPendingAnswers is called. A WireMeter records each
 * outgoing message with the simulator clock, and CameOnline marks the points where a full repaint
 * is expected. PortId and ParsePortId write and read the port identity strings that tie a unit to
 * saved port settings.
 */
#include "surfacesim/SimUnit.h"

#include <cstdio>

#include "surfacesim/Simulator.h"

namespace surfacesim {

namespace {

// Widens the ASCII digits one by one into UTF-16, so 123 becomes u"123".
std::u16string Decimal(std::uint32_t value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// A decimal field of a port identity string, at most 65535.
bool ReadField(std::u16string_view text, std::uint16_t& value) {
    // Five digits are enough for 65535, and a five-digit value cannot overflow the 32-bit
    // accumulator; the check after the loop rejects 65536 to 99999.
    if (text.empty() || text.size() > 5) return false;
    std::uint32_t number = 0;
    for (char16_t c : text) {
        // A sign, a space or any other character fails the whole field, so "+12" and " 12" are
        // rejected.
        if (c < u'0' || c > u'9') return false;
        number = number * 10 + static_cast<std::uint32_t>(c - u'0');
    }
    if (number > 0xFFFF) return false;
    value = static_cast<std::uint16_t>(number);
    return true;
}

mcu::UnitOptions OptionsFor(std::size_t index, std::uint8_t model) {
    mcu::UnitOptions options;
    char serial[16];
    // The modulo keeps the number to four digits: unit 3 and unit 10003 both get "SIM0003".
    std::snprintf(serial, sizeof serial, "SIM%04u", static_cast<unsigned>(index % 10000));
    options.serial = serial;
    // The unit greets a host that asks who is there with its connection message, as a unit
    // coming on line does; the plug-in asks every time it opens the unit's output port. A
    // Logic Control is asked with a device query as well, which it answers anyway: answering
    // both would announce it twice.
    options.answerIdentityRequest = model != 0x10 && model != 0x11;
    return options;
}

// F0 00 00 66 m 01, 7 serial bytes, 4 challenge bytes, F7: a unit announcing itself.
bool IsConnectionMessage(const Bytes& m) {
    // 18 bytes are the 6 header bytes, 7 serial, 4 challenge and the end byte; m[4], the model
    // byte, is not checked, so an announcement from any model matches.
    return m.size() == 18 && m[0] == 0xF0 && m[1] == 0x00 && m[2] == 0x00 && m[3] == 0x66 && m[5] == 0x01 &&
           m[17] == 0xF7;
}

} // namespace

// Example: an input port with manufacturer 1, product 2 and name u"A" gives u"MMEIN:1:2:A";
// ParsePortId reads this form back.
std::u16string PortId(bool input, const win32stub::DeviceInfo& device) {
    return (input ? u"MMEIN:" : u"MMEOUT:") + Decimal(device.manufacturer) + u":" + Decimal(device.product) + u":" +
           device.name;
}

std::optional<win32stub::DeviceInfo> ParsePortId(const std::u16string& id, bool input) {
    const std::u16string_view prefix = input ? u"MMEIN:" : u"MMEOUT:";
    if (id.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::size_t first = prefix.size();
    const std::size_t second = id.find(u':', first);
    if (second == std::u16string::npos) return std::nullopt;
    // Only the two colons after the prefix split fields; the name is everything after the third
    // colon, so it may contain colons itself.
    const std::size_t third = id.find(u':', second + 1);
    if (third == std::u16string::npos) return std::nullopt;
    win32stub::DeviceInfo device;
    const std::u16string_view whole(id);
    // An empty or non-numeric field, or a number above 65535, rejects the whole id, as with
    // u"MMEIN::2:A".
    if (!ReadField(whole.substr(first, second - first), device.manufacturer) ||
        !ReadField(whole.substr(second + 1, third - second - 1), device.product))
        return std::nullopt;
    device.name = id.substr(third + 1);
    // The device name field of the multimedia capabilities holds at most 31 code units.
    if (device.name.empty() || device.name.size() > 31) return std::nullopt;
    return device;
}

// An absent input or output info gives that direction no device. Devices are added at once, so a
// new unit starts plugged.
SimUnit::SimUnit(std::size_t index, std::uint8_t model, std::optional<win32stub::DeviceInfo> input,
                 std::optional<win32stub::DeviceInfo> output, TraceFunction trace)
    : index(index), model(model), inputInfo(std::move(input)), outputInfo(std::move(output)), trace(std::move(trace)),
      unit(model, OptionsFor(index, model)), wire(model) {
    AddDevices();
}

// The output observer captures this, and RemoveDevices clears it before the members are destroyed.
SimUnit::~SimUnit() { RemoveDevices(); }

void SimUnit::AddDevices() {
    // A unit with only one direction, or none, still counts as plugged.
    plugged = true;
    if (inputInfo) inputDevice = win32stub::AddInputDevice(*inputInfo);
    if (!outputInfo) return;
    outputDevice = win32stub::AddOutputDevice(*outputInfo);
    // Only observed, never collected: a long run must not pile up captured output.
    win32stub::SetOutputCapture(outputDevice, false);
    // Runs for each message the plug-in sends the unit. The trace is written before the lock is
    // taken; Receive and wire.Sent run under it, and wire.Sent is told whether the message changed
    // the unit so unchanged bytes can be counted.
    win32stub::SetOutputObserver(outputDevice, [this](const win32stub::SentMessage& message) {
        if (trace) trace(index, true, message.bytes);
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Bytes> answers = unit.Receive(message.bytes.data(), message.bytes.size());
        wire.Sent(Simulator::NowMs(), message.bytes, unit.LastReceiveChanged());
        for (Bytes& answer : answers) pendingAnswers.push_back(std::move(answer));
    });
}

void SimUnit::RemoveDevices() {
    if (outputDevice != 0) {
        // The observer is cleared before the device goes, so no callback arrives for a device
        // being removed.
        win32stub::SetOutputObserver(outputDevice, {});
        win32stub::RemoveOutputDevice(outputDevice);
    }
    if (inputDevice != 0) win32stub::RemoveInputDevice(inputDevice);
    // Zero marks "no device"; Send and the checks above rely on it, so a second call does nothing.
    inputDevice = outputDevice = 0;
    plugged = false;
    std::lock_guard<std::mutex> lock(mutex);
    // Answers queued for the old connection are dropped so a later Plug does not send them.
    pendingAnswers.clear();
}

void SimUnit::Unplug() {
    if (plugged) RemoveDevices();
}

void SimUnit::Plug() {
    if (!plugged) AddDevices();
}

std::u16string SimUnit::DeviceName() const {
    if (inputInfo) return inputInfo->name;
    if (outputInfo) return outputInfo->name;
    return {};
}

std::u16string SimUnit::InputPortId() const { return inputInfo ? PortId(true, *inputInfo) : std::u16string(); }

std::u16string SimUnit::OutputPortId() const { return outputInfo ? PortId(false, *outputInfo) : std::u16string(); }

void SimUnit::Send(const Bytes& message) {
    // Messages to an unplugged unit, or to one without an input device, are dropped without
    // notice.
    if (inputDevice == 0 || message.empty()) return;
    if (trace) trace(index, false, message);
    // The wire meter is told before the bytes reach the plug-in, so the paint they provoke falls
    // after the point where the unit came online.
    if (IsConnectionMessage(message)) CameOnline();
    win32stub::InjectUnitBytes(inputDevice, message);
    win32stub::WaitForInputDelivered(inputDevice);
}

bool SimUnit::SendPendingAnswers() {
    std::vector<Bytes> answers;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The queue is taken under the lock and sent outside it: sending can make the plug-in
        // write to the unit, and the observer locks the same non-recursive mutex.
        answers.swap(pendingAnswers);
    }
    for (const Bytes& answer : answers) Send(answer);
    // True when anything went out, which Settle treats as more work to do.
    return !answers.empty();
}

Bytes SimUnit::Build(const std::function<Bytes(mcu::Unit&)>& make) {
    std::lock_guard<std::mutex> lock(mutex);
    // make runs under the lock, so it cannot interleave with the observer's changes to the unit.
    return make(unit);
}

mcu::Unit SimUnit::Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex);
    return unit;
}

WireMeter SimUnit::Wire() const {
    std::lock_guard<std::mutex> lock(mutex);
    return wire;
}

void SimUnit::CameOnline() {
    std::lock_guard<std::mutex> lock(mutex);
    wire.CameOnline(Simulator::NowMs());
}

void SimUnit::AdvanceTime(double milliseconds) {
    std::lock_guard<std::mutex> lock(mutex);
    unit.AdvanceTime(milliseconds);
}

// An unknown name leaves model untouched and returns false.
bool ModelFromName(const std::string& name, std::uint8_t& model) {
    if (name == "mcu") model = mcu::kMackieControl;
    else if (name == "xt") model = mcu::kMackieControlXt;
    else if (name == "lc") model = mcu::kLogicControl;
    else if (name == "lcxt") model = mcu::kLogicControlXt;
    else return false;
    return true;
}

} // namespace surfacesim
