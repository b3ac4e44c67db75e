/*
 * Turns a layout archive's text into a node tree. The text is parsed as a property list, and a
 * Builder then walks it depth first, checks each node's keys and values, and makes the matching UI
 * node class. Any fault ends the read by throwing a damaged-layout error naming the archive and
 * the node's path, for example root/2/1 (ok) for the first child, with id ok, of the root's second
 * child. Faults include unparseable text, an unknown key, a wrong value type, a repeated
 * identifier and children out of sequence.
 */
#include "vekui/Layout.h"

#include <set>
#include <string_view>
#include <utility>

#include "Text.h"
#include "vekcore/Config.h"
#include "vekcore/PropList.h"
#include "vekui/UI_Dialog.h"
#include "vekui/UI_MultiColumnTree.h"

namespace vekui::ui {

namespace {

using vekcore::proplist::PropList;
using vekcore::utility::UTF16String;

[[noreturn]] void Damaged(const char* archiveName, const std::string& fault)
{
    vekcore::config::ThrowError(
        1, "$$$/vekui/Error/LayoutDamaged=The dialog layout ^1 cannot be read: ^2", 105, kErrorLayoutDamaged, true,
        vekcore::config::ReplacementValue(detail::ToUTF16(archiveName != nullptr ? archiveName : "")),
        vekcore::config::ReplacementValue(detail::ToUTF16(fault)));
}

class Builder {
public:
    explicit Builder(const char* archiveName) : archiveName(archiveName) {}

    // The id is read first so that every later fault message can name the node by it. Duplicates
    // are caught across the whole tree, because ids is shared by all the recursive calls of one
    // Builder.
    std::unique_ptr<UI_Node> Build(const PropList& list, const std::string& path, bool isRoot)
    {
        NodeDescription description;
        description.id = text(list, "id", path, false);
        const std::string path2 = description.id.empty() ? path : path + " (" + description.id + ")";
        // Any key outside kKnownKeys is a fault, including a misspelt one, rather than being
        // ignored.
        for (const std::string& key : list.Keys()) {
            if (kKnownKeys.count(key) == 0) fail(path2, "unknown key \"" + key + "\"");
        }
        const std::string nodeClass = text(list, "class", path2, true);
        if (!description.id.empty() && !ids.insert(description.id).second)
            fail(path2, "the identifier is used twice");
        const std::string rawText = text(list, "text", path2, false);
        // Key texts in the layout are localised now; plain texts come back unchanged.
        description.text = vekcore::config::Localizer::Get().Localize(rawText.c_str());
        // left and top default to 0 and may be negative; width and height are required and must
        // not be negative.
        description.frame.left = number(list, "left", path2, false, 0);
        description.frame.top = number(list, "top", path2, false, 0);
        description.frame.width = number(list, "width", path2, true, 0);
        description.frame.height = number(list, "height", path2, true, 0);
        if (description.frame.width < 0 || description.frame.height < 0) fail(path2, "negative size");
        const int fontSize = number(list, "fontsize", path2, false, 0);
        if (fontSize < 0) fail(path2, "negative font size");
        description.fontSize = static_cast<float>(fontSize);
        description.hidden = flag(list, "hidden", path2);
        description.checked = flag(list, "checked", path2);
        description.isDefault = flag(list, "default", path2);

        if (isRoot && nodeClass != "view") fail(path2, "the root must be a view");
        std::unique_ptr<UI_Node> node = make(nodeClass, description, path2);

        // Children must be a list whose keys run "1", "2", "3" and so on in the order Keys returns
        // them. A gap fails, so keys 1 and 3 fail at 3.
        if (list.HasKey("children")) {
            const PropList* children = list.GetList("children");
            if (children == nullptr) fail(path2, "\"children\" is not a list");
            std::size_t position = 0;
            for (const std::string& key : children->Keys()) {
                ++position;
                if (key != std::to_string(position)) fail(path2, "child \"" + key + "\" out of order");
                const PropList* child = children->GetList(key.c_str());
                if (child == nullptr) fail(path2, "child " + key + " is not a list");
                node->AddChild(Build(*child, path2 + "/" + key, false));
            }
        }
        return node;
    }

private:
    inline static const std::set<std::string, std::less<>> kKnownKeys = {
        "class", "id", "text", "left", "top", "width", "height", "fontsize", "hidden", "checked", "default", "children"};

    [[noreturn]] void fail(const std::string& path, const std::string& fault) const
    {
        Damaged(archiveName, "node " + path + ": " + fault);
    }

    // A key that is present with a non-text value is a fault even when the key is optional; an
    // absent optional key reads as empty.
    std::string text(const PropList& list, const char* key, const std::string& path, bool required) const
    {
        UTF16String value;
        if (list.GetUTF16String(key, value)) return detail::ToUTF8(value);
        if (list.HasKey(key)) fail(path, std::string("\"") + key + "\" is not a text");
        if (required) fail(path, std::string("\"") + key + "\" is missing");
        return {};
    }

    // Works like text: a wrong type is a fault even for optional keys, and an absent optional key
    // gives the fallback.
    int number(const PropList& list, const char* key, const std::string& path, bool required, int fallback) const
    {
        std::int32_t value = fallback;
        if (list.GetI32(key, value)) return value;
        if (list.HasKey(key)) fail(path, std::string("\"") + key + "\" is not a number");
        if (required) fail(path, std::string("\"") + key + "\" is missing");
        return fallback;
    }

    bool flag(const PropList& list, const char* key, const std::string& path) const
    {
        const int value = number(list, key, path, false, 0);
        // Only 0 and 1 are accepted, and an absent key counts as 0, so for example "hidden" = 2
        // fails.
        if (value != 0 && value != 1) fail(path, std::string("\"") + key + "\" is neither 0 nor 1");
        return value == 1;
    }

    std::unique_ptr<UI_Node> make(const std::string& nodeClass, const NodeDescription& d, const std::string& path) const
    {
        if (nodeClass == "view") return std::make_unique<UI_View>(d);
        if (nodeClass == "text") return std::make_unique<UI_StaticText>(d);
        if (nodeClass == "divider") return std::make_unique<UI_Divider>(d);
        if (nodeClass == "button") return std::make_unique<UI_Button>(d);
        if (nodeClass == "checkbox") return std::make_unique<UI_Checkbox>(d);
        if (nodeClass == "popup") return std::make_unique<UI_Popup>(d);
        if (nodeClass == "list") return std::make_unique<UI_MultiColumnTree>(d);
        // fail never returns, so no final return is needed.
        fail(path, "unknown class \"" + nodeClass + "\"");
    }

    const char* archiveName;
    std::set<std::string> ids;
};

}  // namespace

// archiveName is used only in fault messages, and a null name shows there as empty.
std::unique_ptr<UI_Node> ReadLayout(const std::string& text, const char* archiveName)
{
    PropList list;
    if (!vekcore::proplist::utils::ReadPropList(vekcore::utility::UTF8String(text.begin(), text.end()), list))
        Damaged(archiveName, "not a property list");
    return Builder(archiveName).Build(list, "root", true);
}

}  // namespace vekui::ui
