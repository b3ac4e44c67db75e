// The text form of property lists: a small XML dialect.
//
//   <?xml version='1.0'?>
//   <prop.map version='4'>
//     <prop.list>
//       <prop.pair><key>count</key><int type='i32' size='4'>2</int></prop.pair>
//       <prop.pair><key>name</key><ustring>Text</ustring></prop.pair>
//       <prop.pair><key>sub</key><prop.list>
//         ...
//       </prop.list></prop.pair>
//     </prop.list>
//   </prop.map>
//
// The reader is strict: it takes what the writer produces, with any whitespace between
// elements, single or double quotes around attribute values and an optional UTF-8 byte
// order mark, and nothing else. It works without recursion, so hostile nesting costs
// only the fixed depth limit.

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "PropListImpl.h"
#include "Unicode.h"
#include "vekcore/PropList.h"

namespace vekcore::proplist::utils {

using utility::UTF16String;
using utility::UTF8String;
namespace unicode = utility::unicode;

namespace {

// ---------------------------------------------------------------- writer

// Code points that XML 1.0 cannot carry as literal characters (C0 controls other than
// tab, LF and CR, and U+FFFE/U+FFFF), plus those a reader would normalise (tab, LF, CR)
// or that are easily mangled on the way (DEL and the C1 controls). They are written as
// numeric references so that every string reads back exactly.
bool NeedsReference(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF;
}

void AppendDecimal(UTF8String& out, std::uint32_t value)
{
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        out.push_back(digits[--count]);
    }
}

void AppendEscaped(UTF8String& out, char32_t c)
{
    switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '\'': out += "&apos;"; return;
    case '"': out += "&quot;"; return;
    default: break;
    }
    if (NeedsReference(c)) {
        out += "&#";
        AppendDecimal(out, static_cast<std::uint32_t>(c));
        out += ';';
    } else {
        unicode::AppendUTF8(out, c);
    }
}

void AppendEscapedString(UTF8String& out, const UTF16String& text)
{
    unicode::ForEachCodePoint(text, [&](char32_t c) { AppendEscaped(out, c); });
}

// Keys are 8-bit strings; they are written as UTF-8, so that the whole text survives the
// host's conversion to UTF-16. A byte sequence that is not UTF-8 is written as U+FFFD.
void AppendEscapedKey(UTF8String& out, const std::string& key)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
    for (std::size_t i = 0; i < key.size();) {
        const unicode::Decoded d = unicode::DecodeUTF8(bytes + i, key.size() - i);
        AppendEscaped(out, d.codePoint);
        i += d.length;
    }
}

void AppendIndent(UTF8String& out, std::size_t level)
{
    out.append(2 * level, ' ');
}

// Writes a list whose opening tag sits at `level`: pairs one level deeper, the closing
// tag back at `level`. Recursion follows the depth of a list built in memory.
void WriteList(UTF8String& out, const PropList& list, std::size_t level)
{
    const auto* impl = PropListAccess::Of(list);
    if (impl == nullptr || impl->entries.empty()) {
        out += "<prop.list></prop.list>";
        return;
    }
    out += "<prop.list>\n";
    for (const auto& entry : impl->entries) {
        AppendIndent(out, level + 1);
        out += "<prop.pair><key>";
        AppendEscapedKey(out, entry.key);
        out += "</key>";
        std::visit(
            [&](const auto& value) {
                using V = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<V, std::int32_t>) {
                    out += "<int type='i32' size='4'>";
                    if (value < 0) {
                        out += '-';
                    }
                    AppendDecimal(out, value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                                 : static_cast<std::uint32_t>(value));
                    out += "</int>";
                } else if constexpr (std::is_same_v<V, UTF16String>) {
                    out += "<ustring>";
                    AppendEscapedString(out, value);
                    out += "</ustring>";
                } else {
                    WriteList(out, *value, level + 1);
                }
            },
            entry.value);
        out += "</prop.pair>\n";
    }
    AppendIndent(out, level);
    out += "</prop.list>";
}

// ---------------------------------------------------------------- reader

struct Attribute {
    std::string_view name;
    std::string_view value;
};

class Reader {
public:
    Reader(const char* begin, const char* end) : p(begin), end(end) {}

    bool Read(PropList& root)
    {
        Consume("\xEF\xBB\xBF");  // a byte order mark is tolerated
        if (!ReadDeclaration()) {
            return false;
        }
        SkipSpace();
        std::vector<Attribute> attributes;
        if (!OpenTag("prop.map", &attributes) || !HasExactly(attributes, {{"version", "4"}})) {
            return false;
        }
        SkipSpace();
        if (!OpenTag("prop.list", nullptr)) {
            return false;
        }

        // The lists being filled, innermost last. Each nested list is the value of the
        // pair that opened it, so closing it also closes that pair.
        std::vector<PropList*> open{&root};
        while (!open.empty()) {
            SkipSpace();
            if (CloseTag("prop.list")) {
                open.pop_back();
                if (!open.empty()) {
                    SkipSpace();
                    if (!CloseTag("prop.pair")) {
                        return false;
                    }
                }
                continue;
            }
            PropList& list = *open.back();
            std::string key;
            if (!OpenTag("prop.pair", nullptr) || !(SkipSpace(), OpenTag("key", nullptr)) || !ReadKey(key) ||
                !CloseTag("key")) {
                return false;
            }
            SkipSpace();
            // Where a key repeats inside one list, the last value wins (in the place of
            // the first).
            if (OpenTag("prop.list", nullptr)) {
                if (open.size() >= MaxListDepth) {
                    return false;
                }
                open.push_back(&list.SetList(key.c_str(), PropList()));
                continue;
            }
            if (OpenTag("int", &attributes)) {
                std::int32_t value = 0;
                if (!HasExactly(attributes, {{"type", "i32"}, {"size", "4"}}) || !ReadI32(value) ||
                    !CloseTag("int")) {
                    return false;
                }
                list.SetI32(key.c_str(), value);
            } else if (OpenTag("ustring", nullptr)) {
                UTF16String value;
                if (!ReadText(value, true) || !CloseTag("ustring")) {
                    return false;
                }
                list.SetUTF16String(key.c_str(), value);
            } else {
                return false;
            }
            SkipSpace();
            if (!CloseTag("prop.pair")) {
                return false;
            }
        }
        SkipSpace();
        if (!CloseTag("prop.map")) {
            return false;
        }
        SkipSpace();
        return p == end;
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static bool IsNameChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-' || c == '_' || c == ':';
    }

    bool SkipSpace()
    {
        const char* start = p;
        while (p != end && IsSpace(*p)) {
            ++p;
        }
        return p != start;
    }

    bool LookingAt(std::string_view s) const
    {
        return static_cast<std::size_t>(end - p) >= s.size() && std::string_view(p, s.size()) == s;
    }

    bool Consume(std::string_view s)
    {
        if (!LookingAt(s)) {
            return false;
        }
        p += s.size();
        return true;
    }

    // "<?xml version='1.0' [encoding='UTF-8']?>"
    bool ReadDeclaration()
    {
        if (!Consume("<?xml")) {
            return false;
        }
        std::vector<Attribute> attributes;
        if (!ReadAttributes(attributes, "?>")) {
            return false;
        }
        bool version = false;
        for (const Attribute& a : attributes) {
            if (a.name == "version" && a.value == "1.0") {
                version = true;
            } else if (!(a.name == "encoding" && (a.value == "UTF-8" || a.value == "utf-8"))) {
                return false;
            }
        }
        return version;
    }

    // Attributes up to and including `terminator`; each preceded by whitespace.
    bool ReadAttributes(std::vector<Attribute>& attributes, std::string_view terminator)
    {
        attributes.clear();
        for (;;) {
            const bool spaced = SkipSpace();
            if (Consume(terminator)) {
                return true;
            }
            if (!spaced) {
                return false;
            }
            const char* nameStart = p;
            while (p != end && IsNameChar(*p)) {
                ++p;
            }
            if (p == nameStart) {
                return false;
            }
            const std::string_view name(nameStart, static_cast<std::size_t>(p - nameStart));
            SkipSpace();
            if (!Consume("=")) {
                return false;
            }
            SkipSpace();
            if (p == end || (*p != '\'' && *p != '"')) {
                return false;
            }
            const char quote = *p++;
            const char* valueStart = p;
            while (p != end && *p != quote) {
                if (*p == '<' || *p == '&') {
                    return false;
                }
                ++p;
            }
            if (p == end) {
                return false;
            }
            const std::string_view value(valueStart, static_cast<std::size_t>(p - valueStart));
            ++p;
            for (const Attribute& a : attributes) {
                if (a.name == name) {
                    return false;
                }
            }
            attributes.push_back({name, value});
        }
    }

    static bool HasExactly(const std::vector<Attribute>& attributes, std::initializer_list<Attribute> expected)
    {
        if (attributes.size() != expected.size()) {
            return false;
        }
        for (const Attribute& want : expected) {
            bool found = false;
            for (const Attribute& a : attributes) {
                found = found || (a.name == want.name && a.value == want.value);
            }
            if (!found) {
                return false;
            }
        }
        return true;
    }

    // "<name" then attributes (none allowed when `attributes` is null) and ">". On a
    // mismatch nothing is consumed, so the caller can try another element.
    bool OpenTag(std::string_view name, std::vector<Attribute>* attributes)
    {
        const char* start = p;
        if (!Consume("<") || !Consume(name) || (p != end && IsNameChar(*p))) {
            p = start;
            return false;
        }
        if (attributes != nullptr) {
            if (!ReadAttributes(*attributes, ">")) {
                p = start;
                return false;
            }
            return true;
        }
        SkipSpace();
        if (!Consume(">")) {
            p = start;
            return false;
        }
        return true;
    }

    // "</name>" with optional whitespace before ">". Nothing is consumed on a mismatch.
    bool CloseTag(std::string_view name)
    {
        const char* start = p;
        if (!Consume("</") || !Consume(name) || (SkipSpace(), !Consume(">"))) {
            p = start;
            return false;
        }
        return true;
    }

    // Optional '-', then decimal digits, within the 32-bit signed range.
    bool ReadI32(std::int32_t& value)
    {
        const bool negative = Consume("-");
        const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
        std::int64_t magnitude = 0;
        const char* digitsStart = p;
        while (p != end && *p >= '0' && *p <= '9') {
            magnitude = magnitude * 10 + (*p - '0');
            if (magnitude > limit) {
                return false;
            }
            ++p;
        }
        if (p == digitsStart) {
            return false;
        }
        value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
        return true;
    }

    // Character data up to the next '<' (not consumed): UTF-8 characters that XML allows
    // literally, and the five named and the numeric references. U+0000 only where
    // `allowNul` (keys end at the first zero byte and cannot hold one).
    bool ReadText(UTF16String& out, bool allowNul)
    {
        while (p != end && *p != '<') {
            char32_t c;
            if (*p == '&') {
                if (!ReadReference(c) || (c == 0 && !allowNul)) {
                    return false;
                }
            } else {
                const unicode::Decoded d =
                    unicode::DecodeUTF8(reinterpret_cast<const unsigned char*>(p), static_cast<std::size_t>(end - p));
                if (!d.valid) {
                    return false;
                }
                c = d.codePoint;
                if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) {
                    return false;
                }
                p += d.length;
            }
            unicode::AppendUTF16(out, c);
        }
        return true;
    }

    bool ReadKey(std::string& key)
    {
        UTF16String text;
        if (!ReadText(text, false)) {
            return false;
        }
        // The text holds no lone surrogates (they cannot be written), so this is exact.
        unicode::ForEachCodePoint(text, [&](char32_t c) { unicode::AppendUTF8(key, c); });
        return true;
    }

    bool ReadReference(char32_t& c)
    {
        static constexpr struct {
            std::string_view text;
            char32_t value;
        } named[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
        for (const auto& n : named) {
            if (Consume(n.text)) {
                c = n.value;
                return true;
            }
        }
        if (!Consume("&#")) {
            return false;
        }
        const bool hex = Consume("x");
        std::uint32_t value = 0;
        const char* digitsStart = p;
        for (; p != end && *p != ';'; ++p) {
            int digit;
            if (*p >= '0' && *p <= '9') {
                digit = *p - '0';
            } else if (hex && *p >= 'a' && *p <= 'f') {
                digit = *p - 'a' + 10;
            } else if (hex && *p >= 'A' && *p <= 'F') {
                digit = *p - 'A' + 10;
            } else {
                return false;
            }
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            if (value > 0x10FFFF) {
                return false;
            }
        }
        if (p == digitsStart || !Consume(";") || unicode::IsSurrogate(value)) {
            return false;
        }
        c = value;
        return true;
    }

    const char* p;
    const char* end;
};

}  // namespace

void WritePropList(UTF8String& out, const PropList& list)
{
    out.clear();
    out += "<?xml version='1.0'?>\n<prop.map version='4'>\n";
    AppendIndent(out, 1);
    WriteList(out, list, 1);
    out += "\n</prop.map>\n";
}

bool ReadPropList(const UTF8String& text, PropList& list)
{
    if (text.size() > MaxTextBytes) {
        return false;
    }
    try {
        PropList parsed;
        Reader reader(text.data(), text.data() + text.size());
        if (!reader.Read(parsed)) {
            return false;
        }
        list.Swap(parsed);
        return true;
    } catch (const std::exception&) {
        // Out of memory while building the tree: the caller's list stays as it was.
        return false;
    }
}

}  // namespace vekcore::proplist::utils
