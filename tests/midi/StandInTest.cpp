// The Win32 stand-in itself: layouts, device indices, message queues, module handles and the
// debugger output that the plug-in and the tools rely on.
#include <dbt.h>
#include <dlfcn.h>
#include <mmsystem.h>

#include <cstddef>
#include <type_traits>

#include "MidiTestSupport.h"

namespace {

using miditest::VirtualMidiTest;

TEST(Win32StandInLayout, TypesAndStructuresHaveTheirWin64SizesAndOffsets) {
  static_assert(sizeof(WORD) == 2 && sizeof(DWORD) == 4 && sizeof(UINT) == 4 && sizeof(LONG) == 4);
  static_assert(std::is_same_v<WCHAR, char16_t>);
  static_assert(sizeof(UINT_PTR) == sizeof(void*) && std::is_unsigned_v<UINT_PTR> && std::is_unsigned_v<WPARAM>);
  static_assert(sizeof(DWORD_PTR) == 8 && std::is_unsigned_v<DWORD_PTR>);
  static_assert(sizeof(LPARAM) == 8 && std::is_signed_v<LPARAM> && std::is_signed_v<LRESULT>);

  EXPECT_EQ(sizeof(MIDIINCAPSW), 76u);
  EXPECT_EQ(offsetof(MIDIINCAPSW, szPname), 8u);
  EXPECT_EQ(offsetof(MIDIINCAPSW, dwSupport), 72u);
  EXPECT_EQ(sizeof(MIDIOUTCAPSW), 84u);
  EXPECT_EQ(offsetof(MIDIOUTCAPSW, wTechnology), 72u);
  EXPECT_EQ(offsetof(MIDIOUTCAPSW, dwSupport), 80u);
  EXPECT_EQ(sizeof(MIDIHDR), 112u);
  EXPECT_EQ(offsetof(MIDIHDR, dwBufferLength), 8u);
  EXPECT_EQ(offsetof(MIDIHDR, dwUser), 16u);
  EXPECT_EQ(offsetof(MIDIHDR, dwFlags), 24u);
  EXPECT_EQ(offsetof(MIDIHDR, lpNext), 28u);
  EXPECT_EQ(offsetof(MIDIHDR, dwOffset), 44u);
  EXPECT_EQ(offsetof(MIDIHDR, dwReserved), 48u);
  EXPECT_EQ(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W), 32u);
  EXPECT_EQ(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_classguid), 12u);
  EXPECT_EQ(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name), 28u);
}

class Win32StandIn : public VirtualMidiTest {};

// Counts the WM_USER messages dispatched to its windows.
struct Seen {
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) ++count;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  static inline int count = 0;
};

TEST_F(Win32StandIn, DeviceIndicesShiftDownWhenAnEarlierDeviceIsRemoved) {
  const auto a = win32stub::AddInputDevice(Device(u"A"));
  const auto b = win32stub::AddInputDevice(Device(u"B"));
  const auto c = win32stub::AddInputDevice(Device(u"C"));
  EXPECT_EQ(midiInGetNumDevs(), 3u);
  win32stub::RemoveInputDevice(a);
  EXPECT_EQ(midiInGetNumDevs(), 2u);
  EXPECT_EQ(win32stub::GetInputDeviceIndex(a), std::nullopt);
  EXPECT_EQ(win32stub::GetInputDeviceIndex(b), 0u);
  EXPECT_EQ(win32stub::GetInputDeviceIndex(c), 1u);
  MIDIINCAPSW caps{};
  ASSERT_EQ(midiInGetDevCapsW(1, &caps, sizeof(caps)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_EQ(caps.szPname[0], u'C');
  EXPECT_EQ(midiInGetDevCapsW(2, &caps, sizeof(caps)), static_cast<MMRESULT>(MMSYSERR_BADDEVICEID));
  EXPECT_EQ(midiOutGetNumDevs(), 0u) << "inputs and outputs are separate";
}

TEST_F(Win32StandIn, ADeviceIsOpenedByOneClientAtATime) {
  win32stub::AddOutputDevice(Device(u"Out"));
  HMIDIOUT first = nullptr, second = nullptr;
  ASSERT_EQ(midiOutOpen(&first, 0, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_EQ(midiOutOpen(&second, 0, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_ALLOCATED));
  EXPECT_EQ(midiOutClose(first), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  EXPECT_EQ(midiOutClose(first), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE)) << "a closed handle is invalid";
  EXPECT_EQ(midiOutShortMsg(nullptr, 0x90), static_cast<MMRESULT>(MMSYSERR_INVALHANDLE));
}

TEST_F(Win32StandIn, OutputObserverSeesEachAcceptedMessageAndCaptureCanBeTurnedOff) {
  const auto id = win32stub::AddOutputDevice(Device(u"Out"));
  std::vector<win32stub::SentMessage> observed;
  win32stub::SetOutputObserver(id, [&](const win32stub::SentMessage& m) { observed.push_back(m); });
  win32stub::SetOutputCapture(id, false);
  HMIDIOUT out = nullptr;
  ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  midiOutShortMsg(out, 0x0005C0);  // program change: two bytes on the wire
  win32stub::SetFault(win32stub::Fault::ShortSend, true);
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
  static const ATOM atom = RegisterClassW(&windowClass);
  ASSERT_NE(atom, 0);
  EXPECT_EQ(RegisterClassW(&windowClass), 0) << "a class name is registered once";
  HWND window = CreateWindowExW(0, MAKEINTATOM(atom), nullptr, 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  Seen::count = 0;
  ASSERT_TRUE(PostMessageW(window, WM_USER, 0, 0));

  std::size_t takenElsewhere = 1;
  std::thread([&] { takenElsewhere = win32stub::PumpMessages(); }).join();
  EXPECT_EQ(takenElsewhere, 0u) << "another thread's pump does not see the message";
  EXPECT_EQ(Seen::count, 0);

  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  EXPECT_EQ(PumpMessages(), 1u);
  EXPECT_EQ(Seen::count, 1);

  PostQuitMessage(3);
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
    window = CreateWindowExW(0, kClass, nullptr, 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }).join();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(PostMessageW(window, WM_USER, 0, 0));
}

int FunctionInThisProgram() { return 1; }
int OtherFunctionInThisProgram() { return 2; }

TEST(Win32StandInModules, ModuleHandleFromAnAddressIsTheLoadBaseOfItsObject) {
  const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  HMODULE program = nullptr, again = nullptr, standIn = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&FunctionInThisProgram), &program));
  ASSERT_TRUE(GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&OtherFunctionInThisProgram), &again));
  ASSERT_TRUE(GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&midiInOpen), &standIn));
  EXPECT_EQ(program, again);
  EXPECT_NE(program, standIn);
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&midiInOpen), &info), 0);
  EXPECT_EQ(static_cast<void*>(standIn), info.dli_fbase);

  HMODULE none = reinterpret_cast<HMODULE>(1);
  EXPECT_FALSE(GetModuleHandleExW(flags, nullptr, &none));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(Win32StandIn, DebuggerOutputIsCapturedLineByLineAndTakingItClearsIt) {
  OutputDebugStringW(u"first\n");
  OutputDebugStringW(u"second\n");
  OutputDebugStringW(nullptr);
  EXPECT_EQ(win32stub::TakeDebugOutput(), (std::vector<std::u16string>{u"first\n", u"second\n"}));
  EXPECT_TRUE(win32stub::TakeDebugOutput().empty());
  EXPECT_FALSE(IsDebuggerPresent());
  win32stub::SetDebuggerPresent(true);
  EXPECT_TRUE(IsDebuggerPresent());
}

TEST_F(Win32StandIn, ThreadIdsDifferBetweenThreadsAndStayPutWithinOne) {
  const DWORD mine = GetCurrentThreadId();
  DWORD other = 0;
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_EQ(GetCurrentThreadId(), mine);
  EXPECT_NE(other, mine);
  EXPECT_NE(other, 0u);
}

}  // namespace
