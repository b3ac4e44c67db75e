// The platform-neutral parts of vekmidi: counted objects, listener registration and delivery,
// the host's device-change callback.
#include <memory>

#include "MidiTestSupport.h"

namespace {

using miditest::Bytes;
using miditest::RecordingListener;

// Port with no device behind it: Open always succeeds and Close does nothing, so these tests reach
// the base class's listener list and delivery without a driver.
class TestInputPort : public vekmidi::MidiInputPort {
 public:
  explicit TestInputPort(std::uint32_t tag = 0) : MidiInputPort(u"Test In", u"TEST:1", tag) {}
  bool Open() override { return true; }
  void Close() override {}
  bool IsOpen() const override { return false; }
  // Passes a stamp of 0 and the vector's size as the length, so a test only has to give the bytes;
  // the tag a listener sees is the one given to the constructor.
  void Deliver(const Bytes& bytes) { DeliverMessage(0, bytes.data(), static_cast<std::uint32_t>(bytes.size())); }
};

// Adds nothing, so the callback tests below run MidiHost's own storage and notification.
class TestHost : public vekmidi::MidiHost {};

// Counts its destructions; the destructor takes and drops a handle to its own object, which
// brings the count to zero once more.
class SelfReferencingObject : public vekcore::utility::RefCountedObject {
 public:
  explicit SelfReferencingObject(int& destructions) : destructions(destructions) {}
  ~SelfReferencingObject() override {
    ++destructions;
    // The handle raises the count from zero to one and, when it goes out of scope at the end of
    // the destructor, takes it back to zero. The test below expects exactly one destruction, so
    // that second drop to zero must not start another.
    boost::intrusive_ptr<SelfReferencingObject> self(this);
  }

 private:
  int& destructions;
};

TEST(RefCountedObject, HandlesShareOneCountAndTheLastOneDestroysTheObjectOnce) {
  int destructions = 0;
  auto* object = new SelfReferencingObject(destructions);
  EXPECT_EQ(object->GetRefCount(), 0u) << "a new object has no reference until a handle takes one";
  {
    boost::intrusive_ptr<SelfReferencingObject> first(object);
    auto second = first;
    // Copying the handle adds to the one count on the object: two handles give 2.
    EXPECT_EQ(object->GetRefCount(), 2u);
    first.reset();
    // After the reset the count is 1, held by `second`, so the object is still alive.
    EXPECT_EQ(destructions, 0);
  }
  EXPECT_EQ(destructions, 1) << "destroyed again by the handle its destructor took";
}

TEST(MidiInputPortDelivery, ListenersSeeTheMessageInRegistrationOrderUntilOneConsumesIt) {
  struct Case {
    std::vector<bool> consumes;
    std::vector<std::string> expectedCalls;
  };
  // Each row gives which of A, B and C return true, and the calls expected. In the second row A
  // declines, B is called and consumes, so C is never called.
  const Case cases[] = {
      {{false, false, false}, {"A", "B", "C"}},
      {{false, true, false}, {"A", "B"}},
      {{true, true, false}, {"A"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> journal;
    RecordingListener a(c.consumes[0], &journal, "A"), b(c.consumes[1], &journal, "B"), c3(c.consumes[2], &journal, "C");
    // Tag 7 is not checked here; only the order and the stopping point are.
    boost::intrusive_ptr<TestInputPort> port(new TestInputPort(7));
    port->AddListener(&a);
    port->AddListener(&b);
    port->AddListener(&c3);
    port->Deliver({0x90, 0x3C, 0x7F});
    EXPECT_EQ(journal, c.expectedCalls);
  }
}

TEST(MidiInputPortDelivery, ListenerReceivesStampBytesLengthAndThePortTag) {
  RecordingListener listener;
  boost::intrusive_ptr<TestInputPort> port(new TestInputPort(42));
  port->AddListener(&listener);
  const std::uint8_t sysex[] = {0xF0, 0x00, 0x00, 0x66, 0x14, 0x01, 0xF7};
  // Called directly so that a non-zero stamp can be given; the stamp, the bytes and the
  // constructor's tag must all arrive unchanged.
  port->DeliverMessage(1234, sysex, sizeof(sysex));
  auto received = listener.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].stamp, 1234u);
  EXPECT_EQ(miditest::Hex(received[0].bytes), "F0 00 00 66 14 01 F7");
  EXPECT_EQ(received[0].tag, 42u);
}

TEST(MidiInputPortRegistration, AddingARegisteredListenerMovesItToTheEndWithoutASecondEntry) {
  std::vector<std::string> journal;
  RecordingListener a(false, &journal, "A"), b(false, &journal, "B");
  boost::intrusive_ptr<TestInputPort> port(new TestInputPort);
  port->AddListener(&a);
  port->AddListener(&b);
  // A second AddListener for A must not make A receive twice; it moves A behind B.
  port->AddListener(&a);
  port->Deliver({0xF8});
  EXPECT_EQ(journal, (std::vector<std::string>{"B", "A"}));

  journal.clear();
  port->RemoveListener(&a);
  port->Deliver({0xF8});
  EXPECT_EQ(journal, (std::vector<std::string>{"B"})) << "one removal takes the only registration";
}

TEST(MidiInputPortRegistration, RemovingAnUnknownListenerKeepsTheOthersInOrder) {
  std::vector<std::string> journal;
  RecordingListener a(false, &journal, "A"), b(false, &journal, "B"), stranger;
  boost::intrusive_ptr<TestInputPort> port(new TestInputPort);
  port->AddListener(&a);
  port->AddListener(&b);
  // Removing a listener that was never added changes nothing.
  port->RemoveListener(&stranger);
  port->Deliver({0xF8});
  EXPECT_EQ(journal, (std::vector<std::string>{"A", "B"}));
}

TEST(MidiInputPortRegistration, MessageWithoutListenersIsDroppedAndNotKeptForLaterOnes) {
  boost::intrusive_ptr<TestInputPort> port(new TestInputPort);
  // No listener yet: this message is discarded rather than held, so the listener added next sees
  // only the second message.
  port->Deliver({0x90, 0x3C, 0x7F});
  RecordingListener listener;
  port->AddListener(&listener);
  port->Deliver({0x80, 0x3C, 0x00});
  EXPECT_EQ(listener.ReceivedHex(), (std::vector<std::string>{"80 3C 00"}));
}

// The lock is recursive: a listener that deregisters itself on the delivering thread does not
// block. The walk is over the live list, so which later listener sees that one message is not
// promised; the walk stays within the list and later messages reach the others.
TEST(MidiInputPortRegistration, ListenerMayRemoveItselfDuringDeliveryWithoutBlocking) {
  boost::intrusive_ptr<TestInputPort> port(new TestInputPort);
  struct SelfRemoving : vekmidi::MidiListener {
    TestInputPort* port = nullptr;
    int calls = 0;
    bool OnMidiMessage(std::uint64_t, const std::uint8_t*, std::uint32_t, std::uint32_t) override {
      ++calls;
      port->RemoveListener(this);
      return false;
    }
  } selfRemoving;
  // The listener needs the raw port to deregister itself from inside its own callback.
  selfRemoving.port = port.get();
  RecordingListener after;
  port->AddListener(&selfRemoving);
  port->AddListener(&after);
  port->Deliver({0xF8});
  port->Deliver({0xFA});
  // One call in total shows that the removal took effect before the second message.
  EXPECT_EQ(selfRemoving.calls, 1);
  ASSERT_FALSE(after.ReceivedHex().empty());
  // Only the last entry is checked, so the test holds whether or not `after` also got the first
  // message.
  EXPECT_EQ(after.ReceivedHex().back(), "FA");
}

TEST(MidiHostCallback, NotifyCallsTheStoredCallbackAndReplacingItDestroysTheOldOne) {
  boost::intrusive_ptr<TestHost> host(new TestHost);
  host->NotifyDeviceChange();  // no callback stored: nothing happens

  auto firstState = std::make_shared<int>(0);
  std::weak_ptr<int> firstAlive = firstState;
  // The lambda owns a copy of the shared_ptr. Once the local is reset on the next line, that copy
  // is the only owner, so `firstAlive` expires exactly when the stored callback is destroyed.
  host->SetDeviceChangeCallback([firstState] { ++*firstState; });
  firstState.reset();
  host->NotifyDeviceChange();
  ASSERT_FALSE(firstAlive.expired());
  // One notification ran the callback once.
  EXPECT_EQ(*firstAlive.lock(), 1);

  int second = 0;
  host->SetDeviceChangeCallback([&second] { ++second; });
  EXPECT_TRUE(firstAlive.expired()) << "the replaced callback is destroyed";
  host->NotifyDeviceChange();
  EXPECT_EQ(second, 1);

  // An empty function clears the callback; the notification after it calls nothing, so `second`
  // stays 1.
  host->SetDeviceChangeCallback({});
  host->NotifyDeviceChange();
  EXPECT_EQ(second, 1);
}

}  // namespace
