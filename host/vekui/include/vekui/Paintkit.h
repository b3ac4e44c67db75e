#pragma once

// paintkit: the toolkit's drawing layer. Controls that draw through a client callback (the
// cells of a multi-column list) get a DrawContext made by the dialog's DrawingSupplier.
//
// The supplier of this build is the headless one: its contexts draw nothing on a screen but
// record every operation, so that a test can read what a dialog drew. Text is measured with a
// fixed advance per code unit (half the font size, rounded up), which keeps truncation exact
// and the same on every machine.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vekcore/SmallBlockAllocator.h"
#include "vekui/Export.h"

namespace vekui::paintkit {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// Left, top, width, height. An empty rectangle has no width or no height.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool Contains(Point p) const { return p.x >= left && p.x < Right() && p.y >= top && p.y < Bottom(); }
    // The common part; an empty rectangle (width and height 0) when there is none.
    Rect Intersect(const Rect& other) const
    {
        const int l = left > other.left ? left : other.left;
        const int t = top > other.top ? top : other.top;
        const int r = Right() < other.Right() ? Right() : other.Right();
        const int b = Bottom() < other.Bottom() ? Bottom() : other.Bottom();
        if (r <= l || b <= t) return Rect{l, t, 0, 0};
        return Rect{l, t, r - l, b - t};
    }
    bool operator==(const Rect&) const = default;
};

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Color&) const = default;
};

// Where TruncateString puts the ellipsis when the text does not fit.
enum TruncateMode : int {
    kTruncateStart = 0,   // "…end of text"
    kTruncateMiddle = 1,  // "Sta…ext"
    kTruncateEnd = 2,     // "Start of…"
};

class VEKUI_API DrawContext {
public:
    virtual ~DrawContext();
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;

    // State is clip, font and colour; RestoreState brings back the last saved one.
    virtual void SaveState() = 0;
    virtual void RestoreState() = 0;
    // Narrows the clip to its intersection with `rect`.
    virtual void ClipToRect(const Rect& rect) = 0;
    virtual void SetFont(const vekcore::utility::UTF16String& name, float size) = 0;
    virtual void SetColor(Color color) = 0;
    // Draws `text` with its baseline starting at `baseline`. (Not "DrawText": <windows.h>
    // defines that name as a macro.)
    virtual void DrawString(const vekcore::utility::UTF16String& text, Point baseline) = 0;

    // Width of `text` in the current font.
    virtual int MeasureText(const vekcore::utility::UTF16String& text) const = 0;
    // `text` itself when it fits into `width`, otherwise the longest form with an ellipsis
    // ("…", U+2026) placed by `mode` that fits; empty when not even the ellipsis fits.
    virtual vekcore::utility::UTF16String TruncateString(const vekcore::utility::UTF16String& text, int width,
                                                         TruncateMode mode) const = 0;

protected:
    DrawContext() = default;
};

class VEKUI_API DrawingSupplier {
public:
    virtual ~DrawingSupplier();
    DrawingSupplier(const DrawingSupplier&) = delete;
    DrawingSupplier& operator=(const DrawingSupplier&) = delete;

    // A context whose clip starts as `bounds`.
    virtual std::unique_ptr<DrawContext> NewContext(const Rect& bounds) = 0;

protected:
    DrawingSupplier() = default;
};

// The platform's supplier (the recording one in this build). The caller owns it and keeps it
// alive as long as any dialog made with it.
VEKUI_API std::unique_ptr<DrawingSupplier> NewOSSupplier();

// One text that reached the surface, with the state it was drawn in.
struct DrawnText {
    vekcore::utility::UTF16String text;
    Point baseline;
    Rect clip;
    vekcore::utility::UTF16String fontName;
    float fontSize = 0;
    Color color;
    // False when the baseline start lies outside the clip: nothing of it would show.
    bool visible = false;
};

// The context of the headless supplier.
class VEKUI_API RecordingContext : public DrawContext {
public:
    explicit RecordingContext(const Rect& bounds);
    ~RecordingContext() override;

    void SaveState() override;
    void RestoreState() override;
    void ClipToRect(const Rect& rect) override;
    void SetFont(const vekcore::utility::UTF16String& name, float size) override;
    void SetColor(Color color) override;
    void DrawString(const vekcore::utility::UTF16String& text, Point baseline) override;
    int MeasureText(const vekcore::utility::UTF16String& text) const override;
    vekcore::utility::UTF16String TruncateString(const vekcore::utility::UTF16String& text, int width,
                                                 TruncateMode mode) const override;

    // Every call in order, one line each: "save", "restore", "clip 6,18,24,18",
    // "font Segoe UI 11", "color #000000", "text 12,32 \"1\"" (UTF-8).
    const std::vector<std::string>& Operations() const;
    const std::vector<DrawnText>& Texts() const;
    // Saves not yet restored; a balanced drawing ends at 0.
    std::size_t SavedStates() const;

private:
    struct State {
        Rect clip;
        vekcore::utility::UTF16String fontName;
        float fontSize = 11;
        Color color;
    };
    State state;
    std::vector<State> saved;
    std::vector<std::string> operations;
    std::vector<DrawnText> texts;
};

}  // namespace vekui::paintkit
