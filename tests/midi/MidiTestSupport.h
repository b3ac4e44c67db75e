// Shared pieces of the vekmidi tests: a fixture over a clean set of virtual devices, a
// recording listener, and readable forms of bytes and texts for failure messages.
#ifndef MIDI_TESTS_MIDITESTSUPPORT_H
#define MIDI_TESTS_MIDITESTSUPPORT_H

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <mmsystem.h>

#include "vekmidi/vekmidi.h"
#include "win32stub/VirtualMidi.h"

namespace miditest {

using Bytes = std::vector<std::uint8_t>;

inline std::string Hex(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (auto b : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 0xF];
  }
  return text.empty() ? "(none)" : text;
}

inline std::string Narrow(const std::u16string& text) {
  std::string narrow;
  for (char16_t c : text) narrow += c < 128 ? static_cast<char>(c) : '?';
  return narrow;
}

// Every test starts and ends with no devices, faults or captured output.
class VirtualMidiTest : public ::testing::Test {
 protected:
  void SetUp() override { win32stub::Reset(); }
  void TearDown() override {
    PumpMessages();  // nothing left queued for this thread
    win32stub::Reset();
  }
  static std::size_t PumpMessages() { return win32stub::PumpMessages(); }
  static win32stub::DeviceInfo Device(std::u16string name, std::uint16_t manufacturer = 65, std::uint16_t product = 1) {
    return {manufacturer, product, std::move(name)};
  }
};

struct ReceivedMessage {
  std::uint64_t stamp;
  Bytes bytes;
  std::uint32_t tag;
  std::thread::id thread;
};

// Records what it receives; answers `consume` to every message. Safe to read from any thread.
class RecordingListener : public vekmidi::MidiListener {
 public:
  explicit RecordingListener(bool consume = false, std::vector<std::string>* journal = nullptr,
                             std::string label = {})
      : consume(consume), journal(journal), label(std::move(label)) {}

  bool OnMidiMessage(std::uint64_t stamp, const std::uint8_t* data, std::uint32_t length, std::uint32_t tag) override {
    std::lock_guard lock(mutex);
    received.push_back({stamp, Bytes(data, data + length), tag, std::this_thread::get_id()});
    if (journal) journal->push_back(label);
    return consume;
  }

  std::vector<ReceivedMessage> Received() {
    std::lock_guard lock(mutex);
    return received;
  }

  std::vector<std::string> ReceivedHex() {
    std::vector<std::string> texts;
    for (const auto& message : Received()) texts.push_back(Hex(message.bytes));
    return texts;
  }

 private:
  std::mutex mutex;
  std::vector<ReceivedMessage> received;
  const bool consume;
  std::vector<std::string>* journal;
  const std::string label;
};

}  // namespace miditest

#endif
