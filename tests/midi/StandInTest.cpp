// The Win32 stand-in itself: layouts, device indices, message queues, module handles and the
// debugger output that the plug-in and the tools rely on.
#include <dbt.h>
#include <dlfcn.h>
#include <mmsystem.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <type_traits>

#include "MidiTestSupport.h"

namespace {

using miditest::VirtualMidiTest;

// The static_asserts stop the build on a wrong width or signedness; sizes and offsets are checked
// at run time so each mismatch is reported by name.
TEST(Win32StandInLayout, TypesAndStructuresHaveTheirWin64SizesAndOffsets) {
  static_assert(sizeof(WORD) == 2 && sizeof(DWORD) == 4 && sizeof(UINT) == 4 && sizeof(LONG) == 4);
  static_assert(std::is_same_v<WCHAR, char16_t>);
  static_assert(sizeof(UINT_PTR) == sizeof(void*) && std::is_unsigned_v<UINT_PTR> && std::is_unsigned_v<WPARAM>);
  static_assert(sizeof(DWORD_PTR) == 8 && std::is_unsigned_v<DWORD_PTR>);
  static_assert(sizeof(LPARAM) == 8 && std::is_signed_v<LPARAM> && std::is_signed_v<LRESULT>);

  // Two WORDs and a 4-byte version put szPname at 8; its 32 two-byte WCHARs end at 72, where
  // dwSupport starts, and its 4 bytes end the structure at 76.
  EXPECT_EQ(sizeof(MIDIINCAPSW), 76u);
  EXPECT_EQ(offsetof(MIDIINCAPSW, szPname), 8u);
  EXPECT_EQ(offsetof(MIDIINCAPSW, dwSupport), 72u);
  // Same prefix; wTechnology at 72 is followed by three more WORD fields up to 80, then the 4-byte
  // dwSupport ends it at 84.
  EXPECT_EQ(sizeof(MIDIOUTCAPSW), 84u);
  EXPECT_EQ(offsetof(MIDIOUTCAPSW, wTechnology), 72u);
  EXPECT_EQ(offsetof(MIDIOUTCAPSW, dwSupport), 80u);
  EXPECT_EQ(sizeof(MIDIHDR), 112u);
  EXPECT_EQ(offsetof(MIDIHDR, dwBufferLength), 8u);
  EXPECT_EQ(offsetof(MIDIHDR, dwUser), 16u);
  EXPECT_EQ(offsetof(MIDIHDR, dwFlags), 24u);
  // lpNext at 28 directly follows the 4-byte dwFlags at 24, so an 8-byte pointer sits off its
  // natural alignment and the layout has no padding; dwReserved at 48 with eight 8-byte entries
  // gives the size of 112.
  EXPECT_EQ(offsetof(MIDIHDR, lpNext), 28u);
  EXPECT_EQ(offsetof(MIDIHDR, dwOffset), 44u);
  EXPECT_EQ(offsetof(MIDIHDR, dwReserved), 48u);
  EXPECT_EQ(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W), 32u);
  // Three 4-byte fields put the 16-byte GUID at 12 and the name right after it at 28.
  EXPECT_EQ(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_classguid), 12u);
  EXPECT_EQ(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name), 28u);
}

// Adds only the fixture's reset before and after each test.
class Win32StandIn : public VirtualMidiTest {};

// Counts the WM_USER messages dispatched to its windows.
struct Seen {
  // `count` is static, so it covers every window that uses this procedure; tests set it to zero
  // before counting.
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) ++count;
    // Every message, counted or not, goes on to the default procedure.
    return DefWindowProcW(window, message, wParam, lParam);
  }
  static inline int count = 0;
};

TEST_F(Win32StandIn, DeviceIndicesShiftDownWhenAnEarlierDeviceIsRemoved) {
  const auto a = win32stub::AddInputDevice(Device(u"A"));
  const auto b = win32stub::AddInputDevice(Device(u"B"));
  const auto c = win32stub::AddInputDevice(Device(u"C"));
  EXPECT_EQ(midiInGetNumDevs(), 3u);
  // Device ids stay fixed, while indices are positions in the current list.
  win32stub::RemoveInputDevice(a);
  EXPECT_EQ(midiInGetNumDevs(), 2u);
  EXPECT_EQ(win32stub::GetInputDeviceIndex(a), std::nullopt);
  // Removing the first device moves b from index 1 to 0 and c from 2 to 1.
  EXPECT_EQ(win32stub::GetInputDeviceIndex(b), 0u);
  EXPECT_EQ(win32stub::GetInputDeviceIndex(c), 1u);
  MIDIINCAPSW caps{};
  // Index 1 now reaches C's capabilities.
  ASSERT_EQ(midiInGetDevCapsW(1, &caps, sizeof(caps)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_EQ(caps.szPname[0], u'C');
  // With two devices left, index 2 is past the end.
  EXPECT_EQ(midiInGetDevCapsW(2, &caps, sizeof(caps)), static_cast<MMRESULT>(MMSYSERR_BADDEVICEID));
  EXPECT_EQ(midiOutGetNumDevs(), 0u) << "inputs and outputs are separate";
}

TEST_F(Win32StandIn, ADeviceIsOpenedByOneClientAtATime) {
  win32stub::AddOutputDevice(Device(u"Out"));
  HMIDIOUT first = nullptr, second = nullptr;
  ASSERT_EQ(midiOutOpen(&first, 0, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  // The device is already held through `first`, so a second open is refused rather than shared.
  EXPECT_EQ(midiOutOpen(&second, 0, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_ALLOCATED));
  EXPECT_EQ(midiOutClose(first), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_EQ(midiOutClose(first), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE)) << "a closed handle is invalid";
  // A null handle is refused the same way as a closed one.
  EXPECT_EQ(midiOutShortMsg(nullptr, 0x90), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
}

TEST_F(Win32StandIn, OutputObserverSeesEachAcceptedMessageAndCaptureCanBeTurnedOff) {
  const auto id = win32stub::AddOutputDevice(Device(u"Out"));
  std::vector<win32stub::SentMessage> observed;
  // The observer runs for each message the device accepts, whether or not capture is on.
  win32stub::SetOutputObserver(id, [&](const win32stub::SentMessage& m) { observed.push_back(m); });
  // With capture off, accepted messages still reach the observer but are not kept for TakeOutput,
  // as the last check shows.
  win32stub::SetOutputCapture(id, false);
  HMIDIOUT out = nullptr;
  ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  midiOutShortMsg(out, 0x0005C0);  // program change: two bytes on the wire
  win32stub::SetFault(win32stub::Fault::ShortSend, true);
  // Refused under the fault, so it is neither observed nor captured.
  midiOutShortMsg(out, 0x7F3C90);
  midiOutClose(out);
  ASSERT_EQ(observed.size(), 1u) << "refused messages are not observed";
  EXPECT_EQ(miditest::Hex(observed[0].bytes), "C0 05");
  EXPECT_EQ(observed[0].packed, 0x0005C0u);
  EXPECT_TRUE(win32stub::TakeOutput(id).empty());
}

TEST_F(Win32StandIn, PostedMessagesWaitInTheQueueOfTheWindowsThread) {
  win32stub::AddInputDevice(Device(u"In"));  // no window registered: nothing posted
  EXPECT_EQ(PumpMessages(), 0u);

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &Seen::Proc;
  windowClass.lpszClassName = u"Win32StandInTestWindow";
  // Static, so the class is registered once per process; a repeated run of this test keeps the
  // first atom instead of failing on registration.
  static const ATOM atom = RegisterClassW(&windowClass);
  ASSERT_NE(atom, 0);
  EXPECT_EQ(RegisterClassW(&windowClass), 0) << "a class name is registered once";
  // A message-only window made on the test thread, so messages posted to it wait in this thread's
  // queue.
  HWND window = CreateWindowExW(0, MAKEINTATOM(atom), nullptr, 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  Seen::count = 0;
  ASSERT_TRUE(PostMessageW(window, WM_USER, 0, 0));

  // Starts at 1 so that the check proves the other thread's pump really returned 0.
  std::size_t takenElsewhere = 1;
  std::thread([&] { takenElsewhere = win32stub::PumpMessages(); }).join();
  EXPECT_EQ(takenElsewhere, 0u) << "another thread's pump does not see the message";
  EXPECT_EQ(Seen::count, 0);

  MSG msg{};
  // PM_NOREMOVE looks without taking, so the pump below still finds the message.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  // The pump dispatches it through Seen::Proc, which counts it.
  EXPECT_EQ(PumpMessages(), 1u);
  EXPECT_EQ(Seen::count, 1);

  PostQuitMessage(3);
  // GetMessageW returns false for the quit message and carries the exit code 3 in wParam.
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_TRUE(DestroyWindow(window));
}

TEST_F(Win32StandIn, WindowsEndWithTheThreadThatCreatedThem) {
  static const char16_t kClass[] = u"Win32StandInThreadWindow";
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &Seen::Proc;
  windowClass.lpszClassName = kClass;
  RegisterClassW(&windowClass);  // may exist from an earlier repetition
  HWND window = nullptr;
  std::thread([&] {
    // Created on a thread that ends at the join right after.
    window = CreateWindowExW(0, kClass, nullptr, 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }).join();
  ASSERT_NE(window, nullptr);
  // The window ended with its thread, so the handle no longer names a window and posting to it
  // fails.
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(PostMessageW(window, WM_USER, 0, 0));
}

// A client of the raw input API: records the buffers the driver hands back and, when asked,
// queues each again from inside the callback as applications do.
struct RawInput {
  struct Returned {
    UINT message;
    MIDIHDR* header;
    std::string bytes;
    DWORD flags;
    bool onDriverThread;
  };
  explicit RawInput(std::thread::id testThread) : testThread(testThread) {}
  static void CALLBACK Proc(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    // Open, close and short-data notifications are ignored.
    if (message != MIM_LONGDATA && message != MIM_LONGERROR) return;
    auto& self = *reinterpret_cast<RawInput*>(instance);
    auto* header = reinterpret_cast<MIDIHDR*>(param1);
    const auto* data = reinterpret_cast<const std::uint8_t*>(header->lpData);
    std::lock_guard lock(self.mutex);
    // Only dwBytesRecorded bytes are copied, not the whole buffer, so a return with nothing
    // recorded reads "(none)".
    self.returned.push_back({message, header, miditest::Hex(miditest::Bytes(data, data + header->dwBytesRecorded)),
                             header->dwFlags, std::this_thread::get_id() != self.testThread});
    // Queued again inside the callback, while the lock is held, so the driver can fill the same
    // header with the next piece.
    if (self.requeue) midiInAddBuffer(handle, header, sizeof(MIDIHDR));
  }
  std::vector<Returned> Take() {
    std::lock_guard lock(mutex);
    // Hands over everything recorded so far and leaves the list empty.
    return std::exchange(returned, {});
  }
  const std::thread::id testThread;
  std::mutex mutex;
  std::vector<Returned> returned;
  // Read by the callback on the driver thread; tests change it only between injections, after
  // delivery has finished.
  bool requeue = false;
};

class Win32StandInInput : public VirtualMidiTest {
 protected:
  void SetUp() override {
    VirtualMidiTest::SetUp();
    deviceId = win32stub::AddInputDevice(Device(u"In"));
    // Opens device index 0, the only one, with RawInput::Proc as callback and this fixture's
    // client as instance.
    ASSERT_EQ(midiInOpen(&handle, 0, reinterpret_cast<DWORD_PTR>(&RawInput::Proc), reinterpret_cast<DWORD_PTR>(&client),
                         CALLBACK_FUNCTION),
              Ok());
    // Each of the three headers points at its own 8-byte area, so a message longer than 8 bytes
    // spans several buffers.
    for (std::size_t i = 0; i < std::size(headers); ++i) {
      headers[i].lpData = data[i];
      headers[i].dwBufferLength = sizeof data[i];
    }
  }
  // Gives the value as MMRESULT so that assertions compare equal types.
  static MMRESULT Ok() { return MMSYSERR_NOERROR; }
  MMRESULT Prepare(MIDIHDR& header) { return midiInPrepareHeader(handle, &header, sizeof header); }
  MMRESULT Add(MIDIHDR& header) { return midiInAddBuffer(handle, &header, sizeof header); }
  MMRESULT Unprepare(MIDIHDR& header) { return midiInUnprepareHeader(handle, &header, sizeof header); }
  bool Inject(const miditest::Bytes& bytes) {
    const bool queued = win32stub::InjectInput(deviceId, bytes);
    // Waits until the driver thread has finished delivering, so every callback has run before the
    // test reads what came back.
    EXPECT_TRUE(win32stub::WaitForInputDelivered(deviceId));
    return queued;
  }
  // F0, data bytes, F7: `length` bytes in all.
  static miditest::Bytes Sysex(std::size_t length) {
    miditest::Bytes bytes{0xF0};
    while (bytes.size() + 1 < length) bytes.push_back(static_cast<std::uint8_t>(0x10 + bytes.size()));
    bytes.push_back(0xF7);
    return bytes;
  }

  RawInput client{std::this_thread::get_id()};
  std::uint32_t deviceId = 0;
  HMIDIIN handle = nullptr;
  char data[3][8] = {};
  MIDIHDR headers[3] = {};
};

TEST_F(Win32StandInInput, InputBuffersArePreparedQueuedAndHandedBackByAResetAsTheDriverDoes) {
  MIDIHDR& header = headers[0];
  // A header must be prepared before it can be queued.
  EXPECT_EQ(Add(header), static_cast<MMRESULT>(MIDIERR_UNPREPARED));
  MIDIHDR noData{};
  noData.dwBufferLength = 8;
  MIDIHDR noRoom = header;
  noRoom.dwBufferLength = 0;
  // A null header, one without a data pointer and one with no room are refused by both prepare and
  // add.
  for (MIDIHDR* bad : {static_cast<MIDIHDR*>(nullptr), &noData, &noRoom}) {
    EXPECT_EQ(midiInPrepareHeader(handle, bad, sizeof(MIDIHDR)), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
    EXPECT_EQ(midiInAddBuffer(handle, bad, sizeof(MIDIHDR)), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  }
  // A size one byte short of MIDIHDR is refused.
  EXPECT_EQ(midiInAddBuffer(handle, &header, sizeof(MIDIHDR) - 1), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
  EXPECT_EQ(midiInAddBuffer(nullptr, &header, sizeof header), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));

  // A stale DONE flag is set beforehand; prepare clears it, leaving only PREPARED.
  header.dwFlags = MHDR_DONE;
  ASSERT_EQ(Prepare(header), Ok());
  EXPECT_EQ(header.dwFlags, static_cast<DWORD>(MHDR_PREPARED));
  ASSERT_EQ(Add(header), Ok());
  EXPECT_EQ(header.dwFlags, static_cast<DWORD>(MHDR_PREPARED | MHDR_INQUEUE));
  EXPECT_EQ(Add(header), static_cast<MMRESULT>(MIDIERR_STILLPLAYING)) << "already queued";
  EXPECT_EQ(win32stub::GetQueuedInputBuffers(deviceId), 1u);
  // A queued header can't be unprepared, and the device can't be closed while it holds one; the
  // device stays open.
  EXPECT_EQ(Unprepare(header), static_cast<MMRESULT>(MIDIERR_STILLPLAYING));
  EXPECT_EQ(midiInClose(handle), static_cast<MMRESULT>(MIDIERR_STILLPLAYING));
  EXPECT_TRUE(win32stub::IsInputOpen(deviceId));

  // Reset hands every queued buffer back through the callback.
  ASSERT_EQ(midiInReset(handle), Ok());
  const auto returned = client.Take();  // before the reset came back
  ASSERT_EQ(returned.size(), 1u);
  EXPECT_EQ(returned[0].message, static_cast<UINT>(MIM_LONGDATA));
  EXPECT_EQ(returned[0].header, &header);
  EXPECT_EQ(returned[0].bytes, "(none)");
  // INQUEUE is cleared and DONE set; the buffer stays prepared.
  EXPECT_EQ(returned[0].flags, static_cast<DWORD>(MHDR_PREPARED | MHDR_DONE));
  // The return came on the driver's thread, not on the thread that called reset.
  EXPECT_TRUE(returned[0].onDriverThread);
  EXPECT_EQ(win32stub::GetQueuedInputBuffers(deviceId), 0u);

  ASSERT_EQ(Unprepare(header), Ok());
  // Unprepare leaves only DONE.
  EXPECT_EQ(header.dwFlags, static_cast<DWORD>(MHDR_DONE));
  EXPECT_EQ(Unprepare(header), Ok()) << "an unprepared header is left as it is";
  EXPECT_EQ(midiInClose(handle), Ok());
}

TEST_F(Win32StandInInput, SystemExclusiveFillsTheQueuedBuffersInOrderAndIsLostWithoutOne) {
  // Started first so that injected bytes are delivered.
  ASSERT_EQ(midiInStart(handle), Ok());
  for (MIDIHDR& header : headers) {
    ASSERT_EQ(Prepare(header), Ok());
    ASSERT_EQ(Add(header), Ok());
  }
  // Twenty bytes across three 8-byte buffers: 8, then 8, then the last 4 including F7.
  ASSERT_TRUE(Inject(Sysex(20)));
  auto returned = client.Take();
  ASSERT_EQ(returned.size(), 3u);
  const char* pieces[] = {"F0 11 12 13 14 15 16 17", "18 19 1A 1B 1C 1D 1E 1F", "20 21 22 F7"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(returned[i].message, static_cast<UINT>(MIM_LONGDATA));
    EXPECT_EQ(returned[i].header, &headers[i]) << "buffers are filled in the order they were queued";
    EXPECT_EQ(returned[i].bytes, pieces[i]);
    EXPECT_EQ(returned[i].flags, static_cast<DWORD>(MHDR_PREPARED | MHDR_DONE));
  }

  EXPECT_TRUE(Inject(Sysex(4))) << "the driver takes it";
  EXPECT_TRUE(client.Take().empty()) << "but has no buffer to put it in";

  // One buffer: the rest of a longer message is lost, and the next message starts afresh.
  ASSERT_EQ(Add(headers[0]), Ok());
  // Twelve bytes but one 8-byte buffer: the first 8 come back and the other 4 are dropped.
  ASSERT_TRUE(Inject(Sysex(12)));
  // Queued again for the next message, which must start at F0 rather than with the dropped
  // remainder.
  ASSERT_EQ(Add(headers[0]), Ok());
  ASSERT_TRUE(Inject({0xF0, 0x01, 0xF7}));
  returned = client.Take();
  ASSERT_EQ(returned.size(), 2u);
  EXPECT_EQ(returned[0].bytes, "F0 11 12 13 14 15 16 17");
  EXPECT_EQ(returned[1].bytes, "F0 01 F7");

  // A buffer queued again from the callback takes the rest at once.
  client.requeue = true;
  // headers[0] was not queued again after its return above, so headers[1] is the only queued
  // buffer.
  ASSERT_EQ(Add(headers[1]), Ok());
  ASSERT_TRUE(Inject(Sysex(20)));
  returned = client.Take();
  ASSERT_EQ(returned.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(returned[i].bytes, pieces[i]);
  // The callback queued headers[1] again after each piece, so the last piece also passed through
  // that one header.
  EXPECT_EQ(returned[2].header, &headers[1]);

  // Without its F7 a message was cut short: its last buffer comes back broken.
  ASSERT_TRUE(Inject({0xF0, 0x01, 0x02}));
  returned = client.Take();
  ASSERT_EQ(returned.size(), 1u);
  EXPECT_EQ(returned[0].message, static_cast<UINT>(MIM_LONGERROR));
  // Bytes up to the cut arrive as recorded, with MIM_LONGERROR instead of MIM_LONGDATA.
  EXPECT_EQ(returned[0].bytes, "F0 01 02");

  // System exclusive never comes as a short message, and a status byte can't be inside one.
  EXPECT_FALSE(Inject({0xF0, 0x01, 0x90, 0xF7}));
  EXPECT_FALSE(Inject({0xF0, 0xF7, 0x01}));
  EXPECT_TRUE(client.Take().empty());
  // The buffer queued again by the last callback is still waiting, untouched.
  EXPECT_EQ(win32stub::GetQueuedInputBuffers(deviceId), 1u);

  // Turned off so the buffer handed back by the reset stays out of the queue and all three headers
  // can be unprepared.
  client.requeue = false;
  ASSERT_EQ(midiInReset(handle), Ok());
  EXPECT_EQ(client.Take().size(), 1u);
  // All three are out of the queue by now, so each unprepares.
  for (MIDIHDR& header : headers) EXPECT_EQ(Unprepare(header), Ok());
  EXPECT_EQ(midiInClose(handle), Ok());
}

// Short messages handed to the callback, with the thread each came on. The message 0x01 makes
// the callback try a delivery on its own (the driver's) thread and note whether it was taken.
struct ShortInput {
  static void CALLBACK Proc(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    if (message != MIM_DATA) return;
    auto& self = *reinterpret_cast<ShortInput*>(instance);
    // Runs on the driver thread while the driver is inside this very callback.
    if (param1 == 0x01) self.nestedTaken = win32stub::DeliverInputOnThisThread(self.deviceId, 0x02);
    std::lock_guard lock(self.mutex);
    self.seen.push_back({static_cast<std::uint32_t>(param1), std::this_thread::get_id()});
  }
  std::uint32_t deviceId = 0;
  // Starts true, so reading false later proves the nested attempt ran and was refused.
  std::atomic<bool> nestedTaken{true};
  std::mutex mutex;
  std::vector<std::pair<std::uint32_t, std::thread::id>> seen;
};

TEST_F(Win32StandIn, AShortMessageCanBeDeliveredOnTheCallersThreadWhileTheDriverHasNoneInHand) {
  ShortInput client;
  client.deviceId = win32stub::AddInputDevice(Device(u"In"));
  HMIDIIN handle = nullptr;
  ASSERT_EQ(midiInOpen(&handle, 0, reinterpret_cast<DWORD_PTR>(&ShortInput::Proc), reinterpret_cast<DWORD_PTR>(&client),
                       CALLBACK_FUNCTION),
            static_cast<MMRESULT>(MMSYSERR_NOERROR));
  // Before midiInStart nothing is delivered.
  EXPECT_FALSE(win32stub::DeliverInputOnThisThread(client.deviceId, 0x7F5E90)) << "not started";
  ASSERT_EQ(midiInStart(handle), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  // Delivered at once on the test thread, since the driver has no message in hand.
  EXPECT_TRUE(win32stub::DeliverInputOnThisThread(client.deviceId, 0x7F5E90));
  ASSERT_TRUE(win32stub::InjectInput(client.deviceId, 0x01));
  ASSERT_TRUE(win32stub::WaitForInputDelivered(client.deviceId));
  EXPECT_FALSE(client.nestedTaken) << "taken while the driver thread was inside the callback";
  {
    std::lock_guard lock(client.mutex);
    // Only two entries: the refused 0x02 never reached the callback.
    ASSERT_EQ(client.seen.size(), 2u);
    EXPECT_EQ(client.seen[0].first, 0x7F5E90u);
    // The first came on the test thread, the second on the driver's.
    EXPECT_EQ(client.seen[0].second, std::this_thread::get_id());
    EXPECT_EQ(client.seen[1].first, 0x01u);
    EXPECT_NE(client.seen[1].second, std::this_thread::get_id());
  }
  ASSERT_EQ(midiInClose(handle), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_FALSE(win32stub::DeliverInputOnThisThread(client.deviceId, 0x7F5E90)) << "closed";
}

// Two functions defined in the test program give two addresses inside the same loaded object.
int FunctionInThisProgram() { return 1; }
int OtherFunctionInThisProgram() { return 2; }

TEST(Win32StandInModules, ModuleHandleFromAnAddressIsTheLoadBaseOfItsObject) {
  // FROM_ADDRESS makes the name argument an address inside the module; UNCHANGED_REFCOUNT asks for
  // no reference to be taken.
  const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  HMODULE program = nullptr, again = nullptr, standIn = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&FunctionInThisProgram), &program));
  ASSERT_TRUE(GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&OtherFunctionInThisProgram), &again));
  ASSERT_TRUE(GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&midiInOpen), &standIn));
  EXPECT_EQ(program, again);
  EXPECT_NE(program, standIn);
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&midiInOpen), &info), 0);
  // The handle is the load base that dladdr reports for that object.
  EXPECT_EQ(static_cast<void*>(standIn), info.dli_fbase);

  // A non-null start value, so the check shows that failure writes nullptr.
  HMODULE none = reinterpret_cast<HMODULE>(1);
  // A null address belongs to no object: the call fails, clears the handle and sets
  // ERROR_MOD_NOT_FOUND.
  EXPECT_FALSE(GetModuleHandleExW(flags, nullptr, &none));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(Win32StandIn, DebuggerOutputIsCapturedLineByLineAndTakingItClearsIt) {
  OutputDebugStringW(u"first\n");
  OutputDebugStringW(u"second\n");
  // A null string adds nothing.
  OutputDebugStringW(nullptr);
  EXPECT_EQ(win32stub::TakeDebugOutput(), (std::vector<std::u16string>{u"first\n", u"second\n"}));
  // Taking the lines empties the capture.
  EXPECT_TRUE(win32stub::TakeDebugOutput().empty());
  // False after the fixture's reset until it is set.
  EXPECT_FALSE(IsDebuggerPresent());
  win32stub::SetDebuggerPresent(true);
  EXPECT_TRUE(IsDebuggerPresent());
}

TEST_F(Win32StandIn, ThreadIdsDifferBetweenThreadsAndStayPutWithinOne) {
  const DWORD mine = GetCurrentThreadId();
  DWORD other = 0;
  // A second thread, joined before `other` is read.
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_EQ(GetCurrentThreadId(), mine);
  EXPECT_NE(other, mine);
  // Ids are non-zero as well as distinct.
  EXPECT_NE(other, 0u);
}

}  // namespace
