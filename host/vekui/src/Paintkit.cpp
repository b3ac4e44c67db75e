/*
 * Supplies headless drawing contexts that record every call as a text line instead of painting.
 * Each RecordingContext holds a current state (clip, font, colour) and a stack of saved copies,
 * which SaveState and RestoreState push and pop. DrawString also stores the text with the state it
 * was drawn in and whether its baseline lay inside the clip. Text width uses a fixed advance per
 * UTF-16 code unit, and TruncateString builds on that advance.
 */
#include "vekui/Paintkit.h"

#include <cmath>
#include <cstdio>

#include "Text.h"

namespace vekui::paintkit {

using vekcore::utility::UTF16String;

DrawContext::~DrawContext() = default;
DrawingSupplier::~DrawingSupplier() = default;

namespace {

// Each context starts with its clip set to the bounds it was created with.
class HeadlessSupplier final : public DrawingSupplier {
public:
    std::unique_ptr<DrawContext> NewContext(const Rect& bounds) override
    {
        return std::make_unique<RecordingContext>(bounds);
    }
};

constexpr char16_t kEllipsis = u'\u2026';

// Formats left, top, width and height as "0,0,100,20"; four ints with commas fit easily in 64
// bytes.
std::string Describe(const Rect& r)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d,%d,%d,%d", r.left, r.top, r.width, r.height);
    return buffer;
}

}  // namespace

std::unique_ptr<DrawingSupplier> NewOSSupplier()
{
    // The only supplier is the recording one.
    return std::make_unique<HeadlessSupplier>();
}

RecordingContext::RecordingContext(const Rect& bounds)
{
    state.clip = bounds;
}

RecordingContext::~RecordingContext() = default;

void RecordingContext::SaveState()
{
    // The whole state is copied, so RestoreState brings back clip, font and colour together.
    saved.push_back(state);
    operations.emplace_back("save");
}

void RecordingContext::RestoreState()
{
    // A restore without a save is the caller's mistake; it is recorded and changes nothing.
    if (saved.empty()) {
        operations.emplace_back("restore (nothing saved)");
        return;
    }
    state = saved.back();
    saved.pop_back();
    operations.emplace_back("restore");
}

void RecordingContext::ClipToRect(const Rect& rect)
{
    // The clip can only shrink here; only RestoreState widens it again. The log records the
    // requested rect, not the resulting clip.
    state.clip = state.clip.Intersect(rect);
    operations.push_back("clip " + Describe(rect));
}

void RecordingContext::SetFont(const UTF16String& name, float size)
{
    state.fontName = name;
    state.fontSize = size;
    char buffer[32];
    // %g drops trailing zeros: 12.0 is logged as " 12", 10.5 as " 10.5".
    std::snprintf(buffer, sizeof buffer, " %g", static_cast<double>(size));
    operations.push_back("font " + detail::ToUTF8(name) + buffer);
}

void RecordingContext::SetColor(Color color)
{
    state.color = color;
    char buffer[16];
    // Red 255, green 128, blue 0 is logged as "#FF8000".
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", color.red, color.green, color.blue);
    operations.push_back(std::string("color ") + buffer);
}

void RecordingContext::DrawString(const UTF16String& text, Point baseline)
{
    DrawnText drawn;
    drawn.text = text;
    drawn.baseline = baseline;
    drawn.clip = state.clip;
    drawn.fontName = state.fontName;
    drawn.fontSize = state.fontSize;
    drawn.color = state.color;
    // Text is recorded even when its baseline falls outside the clip; only this flag marks it.
    drawn.visible = state.clip.Contains(baseline);
    texts.push_back(std::move(drawn));
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "text %d,%d ", baseline.x, baseline.y);
    operations.push_back(buffer + detail::Quoted(detail::ToUTF8(text)));
}

int RecordingContext::MeasureText(const UTF16String& text) const
{
    // Fixed advance: half the font size, rounded up, per code unit.
    const int advance = state.fontSize > 0 ? static_cast<int>(std::ceil(state.fontSize / 2.0f)) : 0;
    // Font size 13 gives ceil(6.5) = 7 per code unit, so "abc" measures 21; a size of zero or
    // below measures 0.
    return advance * static_cast<int>(text.size());
}

UTF16String RecordingContext::TruncateString(const UTF16String& text, int width, TruncateMode mode) const
{
    if (MeasureText(text) <= width) return text;
    const int advance = MeasureText(UTF16String(1, kEllipsis));
    // An empty string comes back when even a lone ellipsis does not fit.
    if (advance <= 0 || advance > width) return {};
    // Code units that fit beside one ellipsis: size 10 (advance 5), width 22 gives (22 - 5) / 5 =
    // 3, so a longer text truncated at the end becomes its first 3 units plus the ellipsis.
    const std::size_t keep = static_cast<std::size_t>((width - advance) / advance);
    switch (mode) {
    case kTruncateStart: return UTF16String(1, kEllipsis) + text.substr(text.size() - keep);
    case kTruncateMiddle: {
        // The head takes the odd unit: keep 3 gives 2 leading units and 1 trailing unit.
        const std::size_t head = (keep + 1) / 2;
        return text.substr(0, head) + kEllipsis + text.substr(text.size() - (keep - head));
    }
    case kTruncateEnd:
    default: return text.substr(0, keep) + kEllipsis;
    }
}

const std::vector<std::string>& RecordingContext::Operations() const
{
    return operations;
}

const std::vector<DrawnText>& RecordingContext::Texts() const
{
    return texts;
}

std::size_t RecordingContext::SavedStates() const
{
    // Depth of the save stack; zero after balanced SaveState and RestoreState calls.
    return saved.size();
}

}  // namespace vekui::paintkit
