// The picture of a unit, as printed in failure messages and animated by the simulator.
#include <gtest/gtest.h>

#include <string>

#include "HexBytes.h"
#include "mcu/Unit.h"

namespace mcu {
namespace {

using testing::Feed;

// The final "90 5E" is malformed and gives the single problems entry at the bottom; Touch(1) marks
// strip 2's fader with '*'.
TEST(UnitRender, DrawsTheWholeMasterInAFixedLayout) {
  Unit unit(0x14);
  // Worked: "E0 7F 7F" puts strip 1 at 16383, "E8 00 40" the master at 0x40 * 128 = 8192, and time
  // digits 0x49 down to 0x40 give "001 02 03 456".
  Feed(unit, {"F0 00 00 66 14 12 00 'Vocals Guitar Bass   Drums  Keys   Pad    Strngs Master' F7",
              "F0 00 00 66 14 12 38 ' -6.5   001' F7",
              "F0 00 00 66 14 20 02 07 F7", "D0 27",  // strip 3: meter on the LCD, level 7
              "D0 3C", "D0 3E",                       // strip 4: full with overload
              "90 00 7F", "90 09 01", "90 18 7F", "B0 30 06", "B0 31 19", "B0 32 43", "E0 7F 7F", "E8 00 40",
              "90 5E 7F", "90 5B 01", "90 28 7F", "90 71 7F", "90 7F 7F", "B0 4B 14", "B0 4A 12", "B0 49 30",
              "B0 48 30", "B0 47 31", "B0 46 30", "B0 45 32", "B0 44 30", "B0 43 33", "B0 42 34", "B0 41 35",
              "B0 40 36", "90 5E"});
  unit.Touch(1);
  const std::string expected = R"(Mackie Control (0x14) online
      1      2      3      4      5      6      7      8
LCD  |Vocals Guitar Bass   Drums  Keys   Pad    Strngs Master |
     | -6.5   001   ███▌                                      |
strip ring        c  rec solo mute sel  fader  meter         mode
  1   ·····●····· ·   ●    ·    ·    ●  16383  ············  ---
  2   ·····●●●●·· ·   ·    ◐    ·    ·      0* ············  ---
  3   ··●········ ●   ·    ·    ·    ·      0  ███████·····  SPL
  4   ··········· ·   ·    ·    ·    ·      0  ████████████! ---
  5   ··········· ·   ·    ·    ·    ·      0  ············  ---
  6   ··········· ·   ·    ·    ·    ·      0  ············  ---
  7   ··········· ·   ·    ·    ·    ·      0  ············  ---
  8   ··········· ·   ·    ·    ·    ·      0  ············  ---
master                                  8192
time        [001 02 03 456]  assignment [TR]  SMPTE ●  Beats ·  Rude Solo ·
transport   Rewind ◐  Fast Forward ·  Stop ·  Play ●  Record ·  Zoom ·  Scrub ·
assignment  Track ●  Send ·  Pan ·  Plug-in ·  EQ ·  Instrument ·  Flip ·  Host Flag ·  Track View ·
automation  Read/Off ·  Write ·  Trim ·  Touch ·  Latch ·  Group ·
other LEDs: Note 0x7F ●
problems: 1
  ! 90 5E: malformed: this status takes 3 bytes, got 2
)";
  // The layout is compared character for character, so any change of spacing or symbols in Render
  // needs this text updated.
  EXPECT_EQ(unit.Render(), expected) << unit.Render();
}

// Model 0x15 acts on the go-offline addressed to model 0x14 but records it, hence one problem;
// rfind with position 0 tests that the picture starts with the header.
TEST(UnitRender, ExtenderShowsOnlyItsStrips) {
  Unit unit(0x15);
  unit.Receive(testing::Hex("F0 00 00 66 14 0F 7F F7"));
  const std::string picture = unit.Render();
  EXPECT_EQ(picture.rfind("Mackie Control XT (0x15) offline\n", 0), 0u) << picture;
  EXPECT_EQ(picture.find("time"), std::string::npos) << picture;
  EXPECT_EQ(picture.find("master"), std::string::npos) << picture;
  EXPECT_NE(picture.find("problems: 1\n"), std::string::npos) << picture;
}

}  // namespace
}  // namespace mcu
