// Real threads against each other: counted handles dropped on several threads, listeners
// removed and ports closed while a driver thread floods them, device changes crossing threads.
#include <atomic>
#include <condition_variable>
#include <future>

#include "MidiTestSupport.h"

namespace {

using miditest::VirtualMidiTest;

class CountedProbe : public vekcore::utility::RefCountedObject {
 public:
  explicit CountedProbe(std::atomic<int>& destructions) : destructions(destructions) {}
  ~CountedProbe() override { ++destructions; }

 private:
  std::atomic<int>& destructions;
};

TEST(RefCountedObjectThreads, LastHandleDroppedOnAnyThreadDestroysTheObjectExactlyOnce) {
  constexpr int kThreads = 4;
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> destructions{0};
    boost::intrusive_ptr<CountedProbe> original(new CountedProbe(destructions));
    std::vector<boost::intrusive_ptr<CountedProbe>> handles(kThreads, original);
    original.reset();
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        auto mine = std::move(handles[t]);
        auto copy = mine;  // copies and drops race with the other threads'
        --waiting;
        while (waiting.load() > 0) std::this_thread::yield();
        mine.reset();
        copy.reset();
      });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(destructions.load(), 1) << "round " << round;
  }
}

// Keeps injecting into one device from its own thread, throttled so the backlog stays small:
// short messages, and now and then system exclusive, which goes through the port's buffers
// (some of it longer than one of them) while the port may be closing.
class Flood {
 public:
  explicit Flood(std::uint32_t deviceId)
      : thread([this, deviceId] {
          for (std::uint32_t n = 0; !stop.load(); ++n) {
            if (n % 16 == 5) {
              std::vector<std::uint8_t> sysex(n % 32 == 5 ? 1500 : 8, static_cast<std::uint8_t>(n & 0x7F));
              sysex.front() = 0xF0;
              sysex.back() = 0xF7;
              win32stub::InjectInput(deviceId, sysex);
            } else {
              win32stub::InjectInput(deviceId, 0x00000090u | ((n & 0x7F) << 8));
            }
            if (n % 64 == 63) win32stub::WaitForInputDelivered(deviceId);
          }
        }) {}
  ~Flood() {
    stop = true;
    thread.join();
  }

 private:
  std::atomic<bool> stop{false};
  std::thread thread;
};

// Counts calls made while the test believes it is not registered. `lastNote` is written by the
// delivering thread and touched by the test thread after removal without a lock of its own:
// only the port's listener lock orders the two, which ThreadSanitizer checks.
class GuardedListener : public vekmidi::MidiListener {
 public:
  bool OnMidiMessage(std::uint64_t, const std::uint8_t* data, std::uint32_t, std::uint32_t) override {
    if (!expectingCalls.load()) ++unexpectedCalls;
    lastNote = data[1];
    ++calls;
    return false;
  }
  void WaitForCallsBeyond(int count) {
    while (calls.load() <= count) std::this_thread::yield();
  }

  std::atomic<bool> expectingCalls{false};
  std::atomic<int> unexpectedCalls{0};
  std::atomic<int> calls{0};
  int lastNote = -1;
};

class FloodedPort : public VirtualMidiTest {
 protected:
  void SetUp() override {
    VirtualMidiTest::SetUp();
    deviceId = win32stub::AddInputDevice(Device(u"MCU In"));
    port = vekmidi::CreateMidiInputPort(host, u"MMEIN:65:1:MCU In", 0);
    ASSERT_TRUE(port);
    ASSERT_TRUE(port->Open());
  }
  void TearDown() override {
    port->Close();
    EXPECT_FALSE(win32stub::IsInputOpen(deviceId)) << "every buffer came back";
    VirtualMidiTest::TearDown();
  }

  vekmidi::MidiHostPtr host = vekmidi::CreateMidiHost(u"Orvex.ControlSurface.Mackie");
  std::uint32_t deviceId = 0;
  vekmidi::MidiInputPortPtr port;
};

TEST_F(FloodedPort, RemovedListenerIsNeverCalledAgainWhileTheDriverKeepsDelivering) {
  GuardedListener listener, bystander;
  bystander.expectingCalls = true;
  port->AddListener(&bystander);
  Flood flood(deviceId);
  for (int round = 0; round < 100; ++round) {
    listener.expectingCalls = true;
    const int before = listener.calls.load();
    port->AddListener(&listener);
    listener.WaitForCallsBeyond(before);
    port->RemoveListener(&listener);
    listener.expectingCalls = false;
    listener.lastNote = -1;  // no delivery may be touching it any more
  }
  // The bystander stayed registered throughout: it is called again after the last removal,
  // however the deliveries fell between the rounds.
  bystander.WaitForCallsBeyond(bystander.calls.load());
  port->RemoveListener(&bystander);
  EXPECT_EQ(listener.unexpectedCalls.load(), 0);
  EXPECT_GE(bystander.calls.load(), 100) << "it saw at least what the listener saw in every round";
}

TEST_F(FloodedPort, ClosedPortMakesNoFurtherCallsAndOpensAgainUnderLoad) {
  GuardedListener listener;
  listener.expectingCalls = true;
  port->AddListener(&listener);
  Flood flood(deviceId);
  for (int round = 0; round < 50; ++round) {
    const int before = listener.calls.load();
    ASSERT_TRUE(port->Open());
    listener.WaitForCallsBeyond(before);
    port->Close();
    ASSERT_FALSE(win32stub::IsInputOpen(deviceId)) << "round " << round << ": the driver kept a buffer";
    listener.expectingCalls = false;
    listener.lastNote = -1;
    listener.expectingCalls = true;
  }
  port->RemoveListener(&listener);
  EXPECT_EQ(listener.unexpectedCalls.load(), 0);
}

// WinMM's promise that closing waits for the callback: midiInClose must not come back while
// the device's callback is still running.
TEST_F(VirtualMidiTest, InputCloseReturnsOnlyAfterTheCallbackInProgressHasFinished) {
  const auto id = win32stub::AddInputDevice(Device(u"In"));
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    std::atomic<bool> closeReturned{false};
    bool closeReturnedDuringCallback = false;
  } gate;
  struct Callback {
    static void CALLBACK Proc(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
      if (message != MIM_DATA) return;
      auto& g = *reinterpret_cast<Gate*>(instance);
      std::unique_lock lock(g.mutex);
      g.entered = true;
      g.changed.notify_all();
      g.changed.wait(lock, [&] { return g.released; });
      g.closeReturnedDuringCallback = g.closeReturned.load();
    }
  };
  HMIDIIN handle = nullptr;
  ASSERT_EQ(midiInOpen(&handle, 0, reinterpret_cast<DWORD_PTR>(&Callback::Proc), reinterpret_cast<DWORD_PTR>(&gate),
                       CALLBACK_FUNCTION),
            static_cast<MMRESULT>(MMSYSERR_NOERROR));
  ASSERT_EQ(midiInStart(handle), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  ASSERT_TRUE(win32stub::InjectInput(id, 0x00000090u));
  {
    std::unique_lock lock(gate.mutex);
    gate.changed.wait(lock, [&] { return gate.entered; });
  }
  auto closing = std::async(std::launch::async, [&] {
    const MMRESULT result = midiInClose(handle);
    gate.closeReturned = true;
    return result;
  });
  // Give a wrong implementation the chance to return early; a right one can't fail here.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(gate.closeReturned.load());
  {
    std::lock_guard lock(gate.mutex);
    gate.released = true;
    gate.changed.notify_all();
  }
  EXPECT_EQ(closing.get(), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_FALSE(gate.closeReturnedDuringCallback);
  EXPECT_FALSE(win32stub::InjectInput(id, 0x00000090u)) << "nothing is delivered after close";
}

// The host lives on a thread of its own that pumps messages; devices change on the test
// thread. Every notification runs on the host's thread.
TEST_F(VirtualMidiTest, DeviceChangesFromAnotherThreadNotifyOnTheHostsThread) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::thread::id> notifiedOn;
  std::promise<DWORD> hostReady;
  std::thread::id hostThread;

  std::thread pump([&] {
    auto host = vekmidi::CreateMidiHost(u"Orvex.ControlSurface.Mackie");
    host->SetDeviceChangeCallback([&] {
      std::lock_guard lock(mutex);
      notifiedOn.push_back(std::this_thread::get_id());
      changed.notify_all();
    });
    hostReady.set_value(GetCurrentThreadId());
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    host.reset();  // destroyed on the thread that created it
  });
  hostThread = pump.get_id();
  const DWORD pumpThreadId = hostReady.get_future().get();

  const auto input = win32stub::AddInputDevice(Device(u"In"));
  win32stub::AddOutputDevice(Device(u"Out"));
  win32stub::RemoveInputDevice(input);
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return notifiedOn.size() >= 3; }));
  }
  PostThreadMessageW(pumpThreadId, WM_QUIT, 0, 0);
  pump.join();
  ASSERT_EQ(notifiedOn.size(), 3u);
  for (const auto& id : notifiedOn) EXPECT_EQ(id, hostThread);
}

}  // namespace
