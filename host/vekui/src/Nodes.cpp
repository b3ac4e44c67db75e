/*
 * Builds a tree of UI nodes from descriptions and runs the controls' click and choice behaviour
 * over it. AddChild takes ownership and sets the child's parent link. IsUsable, GetDialog and
 * Button clicks use that link to climb the tree, and FindNode walks down it. Controls keep one
 * change callback. A click or choice first checks that the node and its ancestors are usable, then
 * updates the control's state, then runs the callback; a button also reports itself to the root's
 * dialog.
 */
#include "vekui/UI_Dialog.h"
#include "vekui/UI_Node.h"

#include <utility>

namespace vekui::ui {

using vekcore::utility::UTF16String;

// ---- UI_Node

UI_Node::UI_Node(const NodeDescription& description)
    : id(description.id),
      text(description.text),
      frame(description.frame),
      fontSize(description.fontSize),
      hidden(description.hidden)
{
}

UI_Node::~UI_Node() = default;

// Walks from this node up through the parent links, so a visible, enabled button inside a hidden
// view still returns false.
bool UI_Node::IsUsable() const
{
    for (const UI_Node* node = this; node != nullptr; node = node->parent) {
        if (node->disabled || node->hidden) return false;
    }
    return true;
}

void UI_Node::UI_ClipToRect(paintkit::DrawContext& context, const paintkit::Rect& rect) const
{
    // The rect is in the node's own coordinates and is intersected with the node's bounds (origin
    // 0,0, frame size) before reaching the context.
    context.ClipToRect(rect.Intersect(paintkit::Rect{0, 0, frame.width, frame.height}));
}

UI_Node& UI_Node::AddChild(std::unique_ptr<UI_Node> child)
{
    // The parent link is set before the move, which leaves child empty.
    child->parent = this;
    children.push_back(std::move(child));
    // The returned reference stays valid while this parent owns the child.
    return *children.back();
}

// Searches depth-first, this node before its children, so with duplicate ids the first one in that
// order wins; a node with an empty id never matches, even for an empty nodeId.
UI_Node* UI_Node::FindNode(std::string_view nodeId)
{
    if (!id.empty() && id == nodeId) return this;
    for (const auto& child : children) {
        if (UI_Node* found = child->FindNode(nodeId)) return found;
    }
    return nullptr;
}

UI_Dialog* UI_Node::GetDialog() const
{
    const UI_Node* node = this;
    while (node->parent != nullptr) node = node->parent;
    // Only the root's dialog field is consulted; a node whose root has none yields null.
    return node->dialog;
}

UI_View::UI_View(const NodeDescription& description) : UI_Node(description) {}
UI_View::~UI_View() = default;
UI_StaticText::UI_StaticText(const NodeDescription& description) : UI_Node(description) {}
UI_StaticText::~UI_StaticText() = default;
UI_Divider::UI_Divider(const NodeDescription& description) : UI_Node(description) {}
UI_Divider::~UI_Divider() = default;

// ---- controls

UI_ControlView::UI_ControlView(const NodeDescription& description) : UI_Node(description) {}
UI_ControlView::~UI_ControlView() = default;

void UI_ControlView::NotifyWhenChanged(ChangedCallback callback)
{
    // A second call replaces the earlier callback, so each control has at most one.
    changed = std::move(callback);
}

void UI_ControlView::NotifyChanged()
{
    // A copy: the callback may replace itself (or run a dialog that does).
    ChangedCallback callback = changed;
    if (callback) callback(*this);
}

UI_Button::UI_Button(const NodeDescription& description)
    : UI_ControlView(description), isDefault(description.isDefault)
{
}

UI_Button::~UI_Button() = default;

bool UI_Button::Click()
{
    // An unusable button changes nothing and returns false; the callback runs before the dialog
    // hears of the click, and a button with no dialog at its root only notifies.
    if (!IsUsable()) return false;
    NotifyChanged();
    if (UI_Dialog* dialog = GetDialog()) dialog->ButtonClicked(*this);
    return true;
}

UI_Checkbox::UI_Checkbox(const NodeDescription& description)
    : UI_ControlView(description), checked(description.checked)
{
}

UI_Checkbox::~UI_Checkbox() = default;

bool UI_Checkbox::Click()
{
    if (!IsUsable()) return false;
    // Toggled before notifying, so the callback sees the new state.
    checked = !checked;
    NotifyChanged();
    return true;
}

UI_Popup::UI_Popup(const NodeDescription& description) : UI_ControlView(description) {}
UI_Popup::~UI_Popup() = default;

int UI_Popup::AddItem(const UTF16String& itemText)
{
    items.push_back(itemText);
    // Returns the new item's index; duplicates are allowed, and SetValueString picks the first
    // match.
    return static_cast<int>(items.size()) - 1;
}

void UI_Popup::RemoveAllItems()
{
    items.clear();
    // With no items left, no index can be valid, so the selection and free text are reset too.
    value = -1;
    otherText.clear();
}

void UI_Popup::SetValue(int index)
{
    // Any index outside the list, negative included, means no selection, e.g. SetValue(3) with 3
    // items gives -1; clearing otherText keeps the index and the free text from both being set.
    value = (index >= 0 && static_cast<std::size_t>(index) < items.size()) ? index : -1;
    otherText.clear();
}

bool UI_Popup::SetValueString(const UTF16String& valueText, bool allowOtherText)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == valueText) {
            SetValue(static_cast<int>(i));
            return true;
        }
    }
    // Without allowOtherText an unknown string leaves value and otherText unchanged.
    if (!allowOtherText) return false;
    value = -1;
    otherText = valueText;
    return true;
}

UTF16String UI_Popup::GetValueString() const
{
    if (value >= 0) return items[static_cast<std::size_t>(value)];
    // Empty unless SetValueString stored free text.
    return otherText;
}

bool UI_Popup::Choose(int index)
{
    // Unlike SetValue, an out-of-range index is refused here rather than cleared, and only a
    // successful choice notifies.
    if (!IsUsable() || index < 0 || static_cast<std::size_t>(index) >= items.size()) return false;
    SetValue(index);
    NotifyChanged();
    return true;
}

}  // namespace vekui::ui
