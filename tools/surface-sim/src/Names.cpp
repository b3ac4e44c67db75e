/*
 * Maps between button notes and the words people and scripts use for them. Panel names come from
 * mcu::ButtonName, and a few notes get a shorter picture label where the drawn LED row lacks room.
 * ButtonWords gathers both spellings for every note that has a control. Nearest and DidYouMean
 * offer the closest known word for a misspelt one, comparing Normalised texts by edit distance.
 * NamesText builds the help listing of notes, names, unit models, states and the demo session's
 * tracks, and UnitStateText gives the heading a unit's picture shows.
 */
#include "surfacesim/Names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "hostsim/Text.h"
#include "mcu/Protocol.h"
#include "surfacesim/HostModel.h"

namespace surfacesim {

namespace {

// Pairs a note with the shorter label the picture uses for it.
struct Label {
    std::uint8_t note;
    const char* label;
};

// Where the picture's row of LEDs has no room for the panel name.
constexpr Label kPictureLabels[] = {{0x2D, "Instr"}, {0x4A, "Read"}, {0x5C, "Fast Fwd"}};

// Counts a note as having a control when its ButtonName does not begin with "Note "; only those
// first five characters are compared.
bool HasControl(std::uint8_t note) { return mcu::ButtonName(note).compare(0, 5, "Note ") != 0; }

// Levenshtein distance kept in a single row: row[j] holds the cost of the first i characters of a
// against the first j of b, and diagonal saves the previous row's row[j-1] before it is
// overwritten. Example: "rewnd" against "rewind" gives 1, one insertion.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // Deletion, insertion, or substitution, the last free when the two characters match.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Two upper-case hex digits after 0x, e.g. 0x5C; the eight-byte buffer holds the four characters
// and the terminator.
std::string Hex(std::uint8_t note) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", note);
    return text;
}

} // namespace

// A note listed in kPictureLabels gets its short label and any other note its panel name, so
// callers compare the two to learn whether the picture differs.
std::string PictureLabel(std::uint8_t note) {
    for (const Label& label : kPictureLabels)
        if (label.note == note) return label.label;
    return mcu::ButtonName(note);
}

// Each note from 0 to 127 that has a control adds its panel name, plus a second entry with the
// same note when the picture label differs, so 0x5C yields two words.
std::vector<ButtonWord> ButtonWords() {
    std::vector<ButtonWord> words;
    for (int n = 0; n < 128; ++n) {
        const auto note = static_cast<std::uint8_t>(n);
        if (!HasControl(note)) continue;
        words.push_back({note, mcu::ButtonName(note)});
        if (PictureLabel(note) != mcu::ButtonName(note)) words.push_back({note, PictureLabel(note)});
    }
    return words;
}

// Keeps only letters and digits, lower-cased, so "Bank Left" and bank-left both become "bankleft";
// a text with neither yields an empty string.
std::string Normalised(const std::string& text) {
    std::string out;
    for (unsigned char c : text)
        if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
    return out;
}

// Candidates are compared after Normalised; only a strictly smaller distance replaces the best so
// far, so among equally close candidates the first one wins. Nothing is offered when the word
// normalises to empty or no candidate falls within the allowance.
std::optional<std::string> Nearest(const std::string& word, const std::vector<std::string>& candidates) {
    const std::string wanted = Normalised(word);
    if (wanted.empty()) return std::nullopt;
    // A typo is a slip of a character or two, more in a long word.
    const std::size_t allowed = std::max<std::size_t>(1, wanted.size() / 4);
    std::optional<std::string> best;
    // Starting one past the allowance means only candidates within allowed edits can win;
    // "fastfwd" has seven characters, 7/4 is 1, so one edit is allowed, while a twelve-character
    // word allows three.
    std::size_t bestDistance = allowed + 1;
    for (const std::string& candidate : candidates) {
        const std::string known = Normalised(candidate);
        std::size_t distance = EditDistance(wanted, known);
        // A word cut short ("Rewin") counts as close.
        if (known.size() > wanted.size() && wanted.size() >= 3 && known.compare(0, wanted.size(), wanted) == 0)
            distance = std::min<std::size_t>(distance, 1);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidate;
        }
    }
    return best;
}

// Returns a suffix for an error message, or an empty string when nothing is near enough, so
// callers can append it either way.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
    const std::optional<std::string> nearest = Nearest(word, candidates);
    return nearest ? "; did you mean '" + *nearest + "'?" : std::string();
}

// Unplugged wins over online, and the waiting flag only matters for a plugged unit that is
// offline.
std::string UnitStateText(bool plugged, bool online, bool waitingForHost) {
    if (!plugged) return "unplugged";
    if (online) return "online";
    return waitingForHost ? "offline, waiting for host" : "offline";
}

// Builds the help text from the notes 0..127 that have controls, collapsing each strip block of
// eight notes into one range line and listing every other note on its own line.
std::string NamesText() {
    std::string text =
        "Buttons and LEDs: a script takes the panel name or the picture's label, without regard to\n"
        "case, blanks or punctuation (\"Bank Left\", bank-left), or the note as 0xNN.\n\n"
        "  note        panel name               on the picture, where it differs\n";
    // The strip rows of eight go on one line each.
    struct Row {
        std::uint8_t first;
        const char* picture;
    };
    // Each entry starts a block of eight consecutive notes; an empty picture text means that line
    // gets no picture column.
    constexpr Row kStripRows[] = {{0x00, "R on the keys row"},   {0x08, "S on the keys row"},
                                  {0x10, "M on the keys row"},   {0x18, "\u25B2 on the keys row"},
                                  {0x20, ""},                    {0x36, ""},
                                  {0x68, "* beside the fader"}};
    for (int n = 0; n < 128; ++n) {
        const auto note = static_cast<std::uint8_t>(n);
        if (!HasControl(note)) continue;
        const auto row = std::find_if(std::begin(kStripRows), std::end(kStripRows),
                                      [note](const Row& r) { return note >= r.first && note < r.first + 8; });
        std::string line;
        std::string picture;
        if (row != std::end(kStripRows)) {
            // Only the first note of a strip block prints; the other seven are covered by its
            // range line, e.g. 0x08..0x0F.
            if (note != row->first) continue;
            line = "  " + Hex(note) + "..0x" + Hex(static_cast<std::uint8_t>(note + 7)).substr(2) + "  " +
                   mcu::ButtonName(note) + " .. " + mcu::ButtonName(static_cast<std::uint8_t>(note + 7));
            picture = row->picture;
        } else {
            line = "  " + Hex(note) + "        " + mcu::ButtonName(note);
            if (PictureLabel(note) != mcu::ButtonName(note)) picture = PictureLabel(note);
        }
        // The picture text starts after padding the line to 39 bytes, or three blanks after a line
        // already that long.
        if (!picture.empty()) line += std::string(line.size() < 39 ? 39 - line.size() : 3, ' ') + picture;
        text += line + "\n";
    }
    text += "\nUnit models (chain, spare): mcu (Mackie Control), xt (Mackie Control XT), lc (Logic Control),\n"
            "  lcxt (Logic Control XT)\n"
            "Unit states as the picture heads them: online, offline, offline, waiting for host (a Logic Control\n"
            "  the host has not answered), unplugged; expect online|offline|unplugged (an unplugged unit is\n"
            "  offline too)\n"
            "LCD lines: upper, lower (or 0, 1)    LED states: on, off, blink\n"
            "Strips: 1..8, and master for the master fader    Units: unit 0, unit 1, ... in chain order\n"
            "Automation modes: off, read, latch, touch, write    Parameter sets: pan (1), eq (2)\n"
            "Time formats: 1 time, 2 SMPTE, 3 samples, 4 bars and beats\n"
            "Track states in host calls: kind=0 mute, kind=1 solo, kind=2 rec\n"
            "\nTracks go by host channel number (from 1) or by name. The demo session:\n";
    const std::vector<std::u16string> tracks = DemoTrackNames();
    // Track numbers are right-aligned in four columns, so track 12 prints as two blanks and then
    // 12.
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        text += std::string(4 - std::min<std::size_t>(4, number.size()), ' ') + number + "  " +
                hostsim::Utf8(tracks[i]) + "\n";
    }
    text += "        Master (the master track, on no channel)\n";
    return text;
}

} // namespace surfacesim
