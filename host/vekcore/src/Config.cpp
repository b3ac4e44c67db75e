/*
 * Builds configuration errors and the display texts they carry. The constructor localises the
 * message key through the process-wide Localizer, puts the replacement texts in place of ^1 .. ^4,
 * and caches both the UTF-16 message and its UTF-8 form. All fields live in one Data block that
 * the constructor fills and then publishes through a shared_ptr to const, so copies of an Error
 * share it and the accessors only read from it. ThrowError just constructs and throws.
 */
#include "vekcore/Config.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "vekcore/Strings.h"

namespace vekcore::config {

struct Error::Data {
    std::int32_t level;
    std::int32_t category;
    std::int32_t code;
    bool flag;
    std::string messageKey;
    utility::UTF16String message;
    std::string what;
};

namespace {

// Puts the replacement texts in place of the markers ^1 .. ^4; markers without a text
// and every other '^' stay as they are.
utility::UTF16String Substitute(const utility::UTF16String& text,
                                const std::array<const ReplacementValue*, 4>& replacements)
{
    utility::UTF16String out;
    out.reserve(text.size());
    // Example: "File ^1 at ^5" with only r1 set to "a.txt" gives "File a.txt at ^5"; ^5, a '^' at
    // the very end and markers without a text are copied as they are.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'^' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'4') {
            const ReplacementValue* r = replacements[text[i + 1] - u'1'];
            if (r->HasValue()) {
                out.append(r->Text());
                // Skips the digit, so it is not copied after the replacement text.
                ++i;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace

Error::Error(std::int32_t level, const char* messageKey, std::int32_t category, std::int32_t code, bool flag,
             const ReplacementValue& r1, const ReplacementValue& r2, const ReplacementValue& r3,
             const ReplacementValue& r4)
{
    auto d = std::make_shared<Data>();
    d->level = level;
    d->category = category;
    d->code = code;
    d->flag = flag;
    // A null key is stored as empty, so MessageKey always has a C string to return; Localize
    // likewise gives an empty message for null.
    d->messageKey = messageKey != nullptr ? messageKey : "";
    d->message = Substitute(Localizer::Get().Localize(messageKey), {&r1, &r2, &r3, &r4});
    // what() is noexcept, so the UTF-8 form is built once here, where a throwing conversion can
    // still fail the construction.
    const utility::UTF8String what = utility::UTF16to8(d->message);
    d->what.assign(what.data(), what.size());
    // Published only once it is complete, so a throw in any step above leaves no half-built Error.
    data = std::move(d);
}

Error::Error(const Error&) noexcept = default;
Error& Error::operator=(const Error&) noexcept = default;
Error::~Error() = default;

const char* Error::what() const noexcept
{
    return data->what.c_str();
}

std::int32_t Error::Level() const noexcept
{
    return data->level;
}

std::int32_t Error::Category() const noexcept
{
    return data->category;
}

std::int32_t Error::Code() const noexcept
{
    return data->code;
}

bool Error::Flag() const noexcept
{
    return data->flag;
}

const char* Error::MessageKey() const noexcept
{
    return data->messageKey.c_str();
}

utility::UTF16String Error::Message() const
{
    return data->message;
}

void ThrowError(std::int32_t level, const char* messageKey, std::int32_t category, std::int32_t code, bool flag,
                const ReplacementValue& r1, const ReplacementValue& r2, const ReplacementValue& r3,
                const ReplacementValue& r4)
{
    throw Error(level, messageKey, category, code, flag, r1, r2, r3, r4);
}

Localizer& Localizer::Get()
{
    static Localizer sLocalizer;
    return sLocalizer;
}

utility::UTF16String Localizer::Localize(const char* keyText) const
{
    if (keyText == nullptr) {
        return {};
    }
    std::string_view text(keyText);
    // The toolkit's layouts wrap key texts in parentheses.
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')' && text.substr(1, 4) == "$$$/") {
        text = text.substr(1, text.size() - 2);
    }
    if (text.substr(0, 4) == "$$$/") {
        // Without an '=', a key text comes back whole, "$$$/" prefix included.
        const std::size_t equals = text.find('=');
        if (equals != std::string_view::npos) {
            text = text.substr(equals + 1);
        }
    }
    // Invalid UTF-8 in the default text becomes U+FFFD instead of failing.
    return utility::UTF8to16(utility::UTF8String(text.data(), text.size()));
}

}  // namespace vekcore::config
