// The words the simulator shares between what scripts accept and what the pictures show:
// button and LED names (the panel's, and the shorter labels of the picture), unit states,
// and the nearest known word to a mistyped one.
#ifndef SURFACESIM_NAMES_H
#define SURFACESIM_NAMES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace surfacesim {

// The label the picture gives a button or LED where it is shorter than the panel name
// ("Fast Fwd" for "Fast Forward", "Read" for "Read/Off", "Instr" for "Instrument"); the
// panel name (mcu::ButtonName) otherwise.
std::string PictureLabel(std::uint8_t note);

// Every name a script may give a button or LED, panel names and picture labels, in note
// order; notes without a control are left out.
struct ButtonWord {
    std::uint8_t note = 0;
    std::string name;
};
std::vector<ButtonWord> ButtonWords();

// The word of `candidates` closest to `word` when it is close enough to be a typo of it,
// compared without regard to case, blanks or punctuation.
std::optional<std::string> Nearest(const std::string& word, const std::vector<std::string>& candidates);
// "; did you mean 'X'?" for the nearest candidate, or nothing.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);

// Only letters and digits, lower case: "Bank Left" and "bank-left" become "bankleft".
std::string Normalised(const std::string& text);

// The state of a unit as the picture heads it and `expect online|offline|unplugged` reads
// it: "unplugged" (its cable is out), "online", "offline, waiting for host" (a Logic
// Control the host has not answered) or "offline".
std::string UnitStateText(bool plugged, bool online, bool waitingForHost);

// The list `surface-sim names` prints: every name the script language knows.
std::string NamesText();

} // namespace surfacesim

#endif
