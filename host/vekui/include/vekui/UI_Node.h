#pragma once

// The nodes of a dialog: a tree of views and controls, each with an optional node identifier
// by which the dialog's code finds it (UI_ArchivedDialog::GetNodeForID), a frame relative to
// its parent, a text and a few flags. Archived dialogs build the tree from a layout resource;
// code may also build nodes directly.
//
// The "user input" operations (Click, Choose, ...) do what a user's click does: nothing, with
// false as the answer, while the control or one of its ancestors is disabled or hidden.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/function.hpp>

#include "vekcore/SmallBlockAllocator.h"
#include "vekui/Export.h"
#include "vekui/Paintkit.h"

namespace vekui::ui {

class UI_Dialog;

// What a node is made from.
struct NodeDescription {
    std::string id;                       // empty: the node has no identifier
    vekcore::utility::UTF16String text;   // display text (already localised)
    paintkit::Rect frame;                 // relative to the parent
    float fontSize = 0;                   // 0: the toolkit's default size
    bool hidden = false;
    bool checked = false;                 // checkboxes
    bool isDefault = false;               // buttons: drawn as the default button
};

class VEKUI_API UI_Node {
public:
    virtual ~UI_Node();
    UI_Node(const UI_Node&) = delete;
    UI_Node& operator=(const UI_Node&) = delete;

    // The class name used in layouts: "view", "text", "divider", "button", "checkbox",
    // "popup" or "list".
    virtual const char* GetNodeClass() const = 0;

    const std::string& GetID() const { return id; }
    const vekcore::utility::UTF16String& GetText() const { return text; }
    void SetText(const vekcore::utility::UTF16String& newText) { text = newText; }
    const paintkit::Rect& GetFrame() const { return frame; }
    void SetFrame(const paintkit::Rect& newFrame) { frame = newFrame; }
    float GetFontSize() const { return fontSize; }
    bool IsHidden() const { return hidden; }
    void SetHidden(bool on) { hidden = on; }

    void UI_SetDisabled(bool disabled) { this->disabled = disabled; }
    bool UI_IsDisabled() const { return disabled; }
    // True when neither this node nor an ancestor is disabled or hidden: a user can reach it.
    bool IsUsable() const;

    // Narrows the context's clip to `rect` (in this node's coordinates) and to the node's own
    // bounds, so that nothing drawn spills over the node.
    void UI_ClipToRect(paintkit::DrawContext& context, const paintkit::Rect& rect) const;

    UI_Node* GetParent() const { return parent; }
    std::size_t GetChildCount() const { return children.size(); }
    UI_Node& GetChild(std::size_t index) const { return *children.at(index); }
    // Takes `child` as the last child and returns it.
    UI_Node& AddChild(std::unique_ptr<UI_Node> child);
    // This node or the first descendant (depth first, in order) with that identifier.
    UI_Node* FindNode(std::string_view nodeId);
    // The dialog whose tree holds the node; null for a tree of no dialog.
    UI_Dialog* GetDialog() const;

protected:
    explicit UI_Node(const NodeDescription& description);

private:
    friend class UI_Dialog;

    std::string id;
    vekcore::utility::UTF16String text;
    paintkit::Rect frame;
    float fontSize;
    bool hidden;
    bool disabled = false;
    UI_Node* parent = nullptr;
    UI_Dialog* dialog = nullptr;   // set on the root node only
    std::vector<std::unique_ptr<UI_Node>> children;
};

// A plain container: the root view, groups and strips.
class VEKUI_API UI_View : public UI_Node {
public:
    explicit UI_View(const NodeDescription& description);
    ~UI_View() override;
    const char* GetNodeClass() const override { return "view"; }
};

class VEKUI_API UI_StaticText : public UI_Node {
public:
    explicit UI_StaticText(const NodeDescription& description);
    ~UI_StaticText() override;
    const char* GetNodeClass() const override { return "text"; }
};

class VEKUI_API UI_Divider : public UI_Node {
public:
    explicit UI_Divider(const NodeDescription& description);
    ~UI_Divider() override;
    const char* GetNodeClass() const override { return "divider"; }
};

// A control that reports changes made by the user.
class VEKUI_API UI_ControlView : public UI_Node {
public:
    using ChangedCallback = boost::function<void(UI_ControlView&)>;

    ~UI_ControlView() override;

    // Called after every change the user makes (a click, a choice); replaces the previous
    // callback, an empty one removes it.
    void NotifyWhenChanged(ChangedCallback callback);

protected:
    explicit UI_ControlView(const NodeDescription& description);
    void NotifyChanged();

private:
    ChangedCallback changed;
};

class VEKUI_API UI_Button : public UI_ControlView {
public:
    explicit UI_Button(const NodeDescription& description);
    ~UI_Button() override;
    const char* GetNodeClass() const override { return "button"; }

    bool IsDefault() const { return isDefault; }

    // User input: the change callback runs, then, when the dialog made this its OK or Cancel
    // button (UI_Dialog::SetButtons), the dialog's modal run ends.
    bool Click();

private:
    bool isDefault;
};

class VEKUI_API UI_Checkbox : public UI_ControlView {
public:
    explicit UI_Checkbox(const NodeDescription& description);
    ~UI_Checkbox() override;
    const char* GetNodeClass() const override { return "checkbox"; }

    bool IsChecked() const { return checked; }
    void SetChecked(bool on) { checked = on; }
    // User input: toggles, then the change callback runs.
    bool Click();

private:
    bool checked;
};

// A drop-down list of texts with one selected item, or none (value -1). It can also show a
// text that is none of its items (SetValueString), for example to say that it has nothing to
// offer.
class VEKUI_API UI_Popup : public UI_ControlView {
public:
    explicit UI_Popup(const NodeDescription& description);
    ~UI_Popup() override;
    const char* GetNodeClass() const override { return "popup"; }

    // Appends an item and returns its index.
    int AddItem(const vekcore::utility::UTF16String& itemText);
    void RemoveAllItems();
    std::size_t Size() const { return items.size(); }
    bool Empty() const { return items.empty(); }
    const vekcore::utility::UTF16String& GetItem(std::size_t index) const { return items.at(index); }

    // Selects item `index`; any index outside the items selects none.
    void SetValue(int index);
    // The selected index, -1 for none.
    int GetValue() const { return value; }
    // Selects the first item whose text equals `valueText`. When there is none: with
    // `allowOtherText` the popup selects no item and shows `valueText`; without it nothing
    // changes. Answers whether the popup now shows `valueText`.
    bool SetValueString(const vekcore::utility::UTF16String& valueText, bool allowOtherText);
    // What the popup shows: the selected item's text, the other text, or nothing.
    vekcore::utility::UTF16String GetValueString() const;

    // User input: selects item `index` (which must exist), then the change callback runs.
    bool Choose(int index);

private:
    std::vector<vekcore::utility::UTF16String> items;
    int value = -1;
    vekcore::utility::UTF16String otherText;
};

}  // namespace vekui::ui
