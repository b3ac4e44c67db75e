#pragma once

// Node archives (dialog layouts). A layout is a property list in the core library's text form
// (<?xml version='1.0'?><prop.map version='4'><prop.list>...), stored as a resource of type
// "XML". The top-level list is the root node; every node is a list with these keys:
//
//   class     ustring  required: "view" (root, groups, strips), "text", "divider", "button",
//                      "checkbox", "popup" or "list"; the root is a "view"
//   id        ustring  the node identifier; unique within the layout
//   text      ustring  display text; key texts in the parenthesised form
//                      "($$$/Path/Key=Default text)" are localised when the layout is read
//   left, top int      position in the parent (default 0)
//   width, height int  required, not negative
//   fontsize  int      font size in points (default: the toolkit's)
//   hidden    int      1: not shown
//   checked   int      1: a checkbox starts checked
//   default   int      1: a button is drawn as the default button
//   children  list     the child nodes, in order, under the keys "1", "2", ...
//
// Anything else (an unknown key or class, a value of the wrong kind, a repeated identifier)
// makes the layout damaged: reading it raises kErrorLayoutDamaged naming the archive and the
// fault, through the core library's ThrowError.

#include <memory>
#include <string>

#include "vekui/Export.h"
#include "vekui/UI_Node.h"

namespace vekui::ui {

// Builds the node tree of the layout text; `archiveName` only names it in errors.
VEKUI_API std::unique_ptr<UI_Node> ReadLayout(const std::string& text, const char* archiveName);

}  // namespace vekui::ui
