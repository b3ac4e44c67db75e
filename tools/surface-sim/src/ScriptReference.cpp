/*
 * Returns the whole reference for the simulator's script language as one string: the quoting and
 * comment rules, the set-up commands, what a unit and the host can do, the commands that advance
 * time, the presentation commands, the expectations, and how a run reports its result and exit
 * code. It is plain text for a reader. Nothing in this code parses it or checks it against the
 * commands it describes, so a change to a command's form or meaning has to be made in this text by
 * hand.
 */
#include "surfacesim/Script.h"

namespace surfacesim {

// Builds a fresh std::string from the literal on every call, so a caller may keep or edit its copy
// freely. The text ends with a newline just before the closing delimiter, so a caller can print it
// as it is.
std::string ScriptReference() {
    return R"REF(Script language: one command per line; words are separated by blanks, texts with blanks
go in double quotes (\" and \\ inside), and # starts a comment. Units count from 0 in chain
order; unit commands and expectations take a trailing `unit N` (default unit 0). Strips
count 1..8, `master` is the master fader. Buttons go by their panel names or by the labels
the picture shows ("Fast Forward" or "Fast Fwd", "Read/Off" or Read, "Instrument" or Instr),
without regard to case, blanks or punctuation ("Bank Left", play, "Select 3", smpte/beats,
"Fader 2 Touch"), or as a note 0x5E; `surface-sim names` lists them all, and a mistyped
name is answered with the nearest one. Tracks go by host channel number (from 1) or by name
("Lead Vocal", Master), as the set-up, renames and added tracks before the line leave them.
The whole script is checked before anything runs: a bad line, a unit the machine does not
have, a track the session does not have or a control the plug-in's dialogs do not have
stops it with exit code 2.

Set-up (before the first action; the surface starts at the first action):
  host-kind N                   host kind handed to EntryPoint (default 1)
  chain mcu xt ...              the units: mcu, xt, lc (Logic Control), lcxt (default mcu xt)
  session demo|empty            the 22-track demo session (default) or no tracks
  track "NAME"                  one more track on a new channel
  spare MODEL "DEVICE"          a unit plugged in on its own devices but not in the chain
                                (units count on after the chain's)
  start                         start now

The unit does (unit -> plug-in):
  press|release|click BUTTON    a button (click: press and release)
  fader STRIP VALUE             move a fader by hand: 0..16383 or a percentage (75%)
  touch|untouch STRIP           touch or let go of a fader
  vpot STRIP TICKS              turn a V-pot (negative: counter-clockwise)
  jog TICKS [times N] [every MS]  turn the jog wheel N times, MS of host time apart (default 10)
  send HEX ...                  short messages (90 5E 7F) or one system exclusive (F0 .. F7)
  connect                       the unit sends its connection message
  unplug | plug                 pull its cable out or plug it back in

The host does:
  host rename TRACK "NAME"      host volume TRACK DB          host level TRACK DB
  host mute|solo|arm TRACK on|off                              host select TRACK|none
  host automation TRACK off|read|latch|touch|write
  host param TRACK pan|eq INDEX VALUE ["TEXT"]  a parameter value 0..1 (index from 0)
  host params TRACK pan|eq "NAME" ...           replace the track's parameter list
  host bank CHANNEL             the host channel on strip 1 of unit 0 (from 1)
  host play | host stop         host record|rewind|ffwd on|off
  host locate SECONDS           host time-format 1|2|3|4 (time, SMPTE, samples, beats)
  host time FORMAT "TEXT"|none  hand the surface a time text as it is
  host flag on|off              host music on|off (levels that follow the beat while playing)
  host assign BUTTON "CONTEXT" "COMMAND" | host assign BUTTON none   through the surface's
                                command interface
  host add-track "NAME"
  suspend | resume              the host suspends or resumes the surface

Time (the host ticks the surface every 10 ms of host time):
  tick [N]                      N update ticks (default 1)
  wait MS                       MS of host time (real time too in the animated demo)

Presentation:
  step "CAPTION"                begins a step (a frame is printed at its end with --frames)
  show                          print a frame now

Expectations (a failure prints the unit's state and exits with 1):
  expect lcd upper|lower "TEXT"         a whole LCD line (trailing blanks ignored)
  expect cell upper|lower STRIP "TEXT"  one strip's cell (blanks around ignored)
  expect led BUTTON on|off|blink
  expect fader STRIP|master MATCH       motor position 0..16383
  expect ring STRIP MATCH               ring position 0..11 (0 dark)
  expect meter STRIP MATCH              meter level 0..12
  expect time "TEXT"                    ten time digits, "." after a lit point
  expect assignment "TEXT"              the two-character assignment display
  expect online|offline|unplugged       the unit's state as the picture heads it (a unit
                                        whose cable is out is offline too)
  expect call "PATTERN"                 a host operation called by the last action, by its
  expect no-call "PATTERN"              text form as shown; * matches anything. A track is
                                        the host's id with its channel and name, numbered
                                        kinds and modes have their meaning beside them:
                                        "mixer.SetVolume(track=4 (ch 3 \"Hi-Hat\"), dB=*)";
                                        "mixer.SetVolume(track=4, dB=*)" and "kind=2 rec" match
  expect no-problems                    no unit saw a message it would not accept or would
                                        misread (`unit N`: that unit only), and the host no
                                        misuse
  expect settings "TEXT"                the settings text the host would save contains TEXT
  MATCH is N, A..B, >N, >=N, <N, <=N or !=N.

Configuration dialog: `configure` followed by dialog lines (see surface-sim configure --help).

The last line of a run is its result: "SCRIPT: ok (N expectations held)", with "; stopped
after S steps, M skipped" when --steps ended it early, or "SCRIPT: failed (N expectations
held, 1 failed, M not run)". Exit codes: 0 ok, 1 an expectation failed, 2 a usage, script or
set-up error (nothing has run when the script's check found it).
)REF";
}

} // namespace surfacesim
