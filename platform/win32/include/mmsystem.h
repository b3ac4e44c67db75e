/* The WinMM MIDI subset: device capabilities, input with a callback function (short messages,
 * and system exclusive into buffers the client hands the driver), short and long output
 * messages. Layouts are those of 64-bit Windows: the multimedia structures are
 * byte-packed there, which is what makes MIDIHDR 112 bytes. */
#ifndef MACKIE_WIN32_MMSYSTEM_H
#define MACKIE_WIN32_MMSYSTEM_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* MMRESULT holds MMSYSERR_NOERROR (0) on success; system errors count up from MMSYSERR_BASE (0)
   and MIDI errors from MIDIERR_BASE (64), so MIDIERR_STILLPLAYING is 65 and never collides with
   the system codes 1 to 11. */
typedef UINT MMRESULT;
typedef UINT MMVERSION;
/* Each handle kind points to its own incomplete struct, so passing an input handle to an output
   function fails to compile; clients only pass the handles back and never dereference them. */
typedef struct Win32StubMidiIn* HMIDIIN;
typedef struct Win32StubMidiOut* HMIDIOUT;
typedef HMIDIIN* LPHMIDIIN;
typedef HMIDIOUT* LPHMIDIOUT;
typedef struct Win32StubDriver* HDRVR;

/* Counted in WCHAR code units, so szPname takes 64 bytes of each capability struct. */
#define MAXPNAMELEN 32

#define MMSYSERR_BASE 0
#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR (MMSYSERR_BASE + 1)
#define MMSYSERR_BADDEVICEID (MMSYSERR_BASE + 2)
#define MMSYSERR_NOTENABLED (MMSYSERR_BASE + 3)
#define MMSYSERR_ALLOCATED (MMSYSERR_BASE + 4)
#define MMSYSERR_INVALHANDLE (MMSYSERR_BASE + 5)
#define MMSYSERR_NODRIVER (MMSYSERR_BASE + 6)
#define MMSYSERR_NOMEM (MMSYSERR_BASE + 7)
#define MMSYSERR_NOTSUPPORTED (MMSYSERR_BASE + 8)
#define MMSYSERR_INVALFLAG (MMSYSERR_BASE + 10)
#define MMSYSERR_INVALPARAM (MMSYSERR_BASE + 11)

#define MIDIERR_BASE 64
#define MIDIERR_UNPREPARED (MIDIERR_BASE + 0)
#define MIDIERR_STILLPLAYING (MIDIERR_BASE + 1)
#define MIDIERR_NOMAP (MIDIERR_BASE + 2)
#define MIDIERR_NOTREADY (MIDIERR_BASE + 3)
#define MIDIERR_NODEVICE (MIDIERR_BASE + 4)
#define MIDIERR_INVALIDSETUP (MIDIERR_BASE + 5)

/* Masks the callback kind out of the flags of midiInOpen and midiOutOpen; with CALLBACK_FUNCTION
   the callback argument is a MIDICALLBACK cast to DWORD_PTR. CALLBACK_THREAD shares the value of
   CALLBACK_TASK. */
#define CALLBACK_TYPEMASK 0x00070000L
#define CALLBACK_NULL 0x00000000L
#define CALLBACK_WINDOW 0x00010000L
#define CALLBACK_TASK 0x00020000L
#define CALLBACK_FUNCTION 0x00030000L
#define CALLBACK_THREAD CALLBACK_TASK
#define CALLBACK_EVENT 0x00050000L

/* Values passed as the UINT message argument of MIDICALLBACK: MIM_* for input devices, MOM_* for
   output devices. */
#define MM_MIM_OPEN 0x3C1
#define MM_MIM_CLOSE 0x3C2
#define MM_MIM_DATA 0x3C3
#define MM_MIM_LONGDATA 0x3C4
#define MM_MIM_ERROR 0x3C5
#define MM_MIM_LONGERROR 0x3C6
#define MM_MOM_OPEN 0x3C7
#define MM_MOM_CLOSE 0x3C8
#define MM_MOM_DONE 0x3C9
#define MM_MIM_MOREDATA 0x3CC

#define MIM_OPEN MM_MIM_OPEN
#define MIM_CLOSE MM_MIM_CLOSE
#define MIM_DATA MM_MIM_DATA
#define MIM_LONGDATA MM_MIM_LONGDATA
#define MIM_ERROR MM_MIM_ERROR
#define MIM_LONGERROR MM_MIM_LONGERROR
#define MIM_MOREDATA MM_MIM_MOREDATA
#define MOM_OPEN MM_MOM_OPEN
#define MOM_CLOSE MM_MOM_CLOSE
#define MOM_DONE MM_MOM_DONE

/* Bits in MIDIHDR.dwFlags, combined with OR: a header handed back by an input driver carries
   MHDR_DONE. */
#define MHDR_DONE 0x00000001
#define MHDR_PREPARED 0x00000002
#define MHDR_INQUEUE 0x00000004
#define MHDR_ISSTRM 0x00000008

#define MOD_MIDIPORT 1
#define MIDICAPS_VOLUME 0x0001

/* Arguments in WinMM order: the device handle, the MIM_* or MOM_* message, the instance value
   given to the open call, then the two message parameters. */
typedef void(CALLBACK* MIDICALLBACK)(HDRVR, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);
typedef MIDICALLBACK* LPMIDICALLBACK;

#pragma pack(push, 1)

/* Packed size: 2 + 2 + 4 + 64 + 4 = 76 bytes. */
typedef struct tagMIDIINCAPSW {
  WORD wMid;
  WORD wPid;
  MMVERSION vDriverVersion;
  WCHAR szPname[MAXPNAMELEN];
  DWORD dwSupport;
} MIDIINCAPSW, *PMIDIINCAPSW, *LPMIDIINCAPSW;

/* Packed size: 2 + 2 + 4 + 64 + 4 × 2 + 4 = 84 bytes. */
typedef struct tagMIDIOUTCAPSW {
  WORD wMid;
  WORD wPid;
  MMVERSION vDriverVersion;
  WCHAR szPname[MAXPNAMELEN];
  WORD wTechnology;
  WORD wVoices;
  WORD wNotes;
  WORD wChannelMask;
  DWORD dwSupport;
} MIDIOUTCAPSW, *PMIDIOUTCAPSW, *LPMIDIOUTCAPSW;

/* Packed, the fields sum to 8 + 4 + 4 + 8 + 4 + 8 + 8 + 4 + 64 = 112; with natural alignment
   lpNext would move to offset 32 and the tail would pad, giving 120. */
typedef struct midihdr_tag {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  struct midihdr_tag* lpNext;
  DWORD_PTR reserved;
  DWORD dwOffset;
  DWORD_PTR dwReserved[8];
} MIDIHDR, *PMIDIHDR, *LPMIDIHDR;

#pragma pack(pop)

#ifdef __cplusplus
/* Any edit to a field or to the packing changes these sizes and stops the build. */
static_assert(sizeof(MIDIINCAPSW) == 76, "MIDIINCAPSW must match 64-bit Windows");
static_assert(sizeof(MIDIOUTCAPSW) == 84, "MIDIOUTCAPSW must match 64-bit Windows");
static_assert(sizeof(MIDIHDR) == 112, "MIDIHDR must match 64-bit Windows");
#else
_Static_assert(sizeof(MIDIINCAPSW) == 76, "MIDIINCAPSW must match 64-bit Windows");
_Static_assert(sizeof(MIDIOUTCAPSW) == 84, "MIDIOUTCAPSW must match 64-bit Windows");
_Static_assert(sizeof(MIDIHDR) == 112, "MIDIHDR must match 64-bit Windows");
#endif

WIN32STUB_API UINT WINAPI midiInGetNumDevs(void);
WIN32STUB_API MMRESULT WINAPI midiInGetDevCapsW(UINT_PTR deviceId, LPMIDIINCAPSW caps, UINT capsSize);
/* Input follows open, prepare header, add buffer, start; midiInReset hands held buffers back, and
   midiInClose or midiInUnprepareHeader answer MIDIERR_STILLPLAYING while the driver still holds
   one. */
WIN32STUB_API MMRESULT WINAPI midiInOpen(LPHMIDIIN handle, UINT deviceId, DWORD_PTR callback,
                                         DWORD_PTR instance, DWORD flags);
WIN32STUB_API MMRESULT WINAPI midiInPrepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT headerSize);
WIN32STUB_API MMRESULT WINAPI midiInUnprepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT headerSize);
WIN32STUB_API MMRESULT WINAPI midiInAddBuffer(HMIDIIN handle, LPMIDIHDR header, UINT headerSize);
WIN32STUB_API MMRESULT WINAPI midiInStart(HMIDIIN handle);
WIN32STUB_API MMRESULT WINAPI midiInStop(HMIDIIN handle);
WIN32STUB_API MMRESULT WINAPI midiInReset(HMIDIIN handle);
WIN32STUB_API MMRESULT WINAPI midiInClose(HMIDIIN handle);

WIN32STUB_API UINT WINAPI midiOutGetNumDevs(void);
WIN32STUB_API MMRESULT WINAPI midiOutGetDevCapsW(UINT_PTR deviceId, LPMIDIOUTCAPSW caps, UINT capsSize);
WIN32STUB_API MMRESULT WINAPI midiOutOpen(LPHMIDIOUT handle, UINT deviceId, DWORD_PTR callback,
                                          DWORD_PTR instance, DWORD flags);
WIN32STUB_API MMRESULT WINAPI midiOutClose(HMIDIOUT handle);
/* The message packs status in the low byte, then the first and second data bytes; note-on channel
   1, key 60, velocity 100 is 0x00643C90. */
WIN32STUB_API MMRESULT WINAPI midiOutShortMsg(HMIDIOUT handle, DWORD message);
WIN32STUB_API MMRESULT WINAPI midiOutPrepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT headerSize);
WIN32STUB_API MMRESULT WINAPI midiOutUnprepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT headerSize);
/* The header must first pass midiOutPrepareHeader; it is later released with
   midiOutUnprepareHeader, which may answer MIDIERR_STILLPLAYING. */
WIN32STUB_API MMRESULT WINAPI midiOutLongMsg(HMIDIOUT handle, LPMIDIHDR header, UINT headerSize);
WIN32STUB_API MMRESULT WINAPI midiOutReset(HMIDIOUT handle);

#ifdef __cplusplus
}
#endif

#endif
