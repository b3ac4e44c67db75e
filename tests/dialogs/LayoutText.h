// Layout texts for the vekui tests, written the way the layout resources are.
#ifndef MACKIE_TESTS_DIALOGS_LAYOUTTEXT_H
#define MACKIE_TESTS_DIALOGS_LAYOUTTEXT_H

#include <string>
#include <vector>

namespace dialogtest {

// Each helper returns one complete prop.pair entry ending in a newline. Keys and values are joined
// into the markup exactly as given, so a value that contains markup characters goes into the
// layout unchanged.
inline std::string Text(const std::string& key, const std::string& value) {
    return "<prop.pair><key>" + key + "</key><ustring>" + value + "</ustring></prop.pair>\n";
}
inline std::string Int(const std::string& key, int value) {
    return "<prop.pair><key>" + key + "</key><int type='i32' size='4'>" + std::to_string(value) + "</int></prop.pair>\n";
}
inline std::string List(const std::string& key, const std::string& body) {
    return "<prop.pair><key>" + key + "</key><prop.list>\n" + body + "</prop.list></prop.pair>\n";
}
// A node of `nodeClass` with a frame and whatever else `extra` holds.
inline std::string Node(const std::string& nodeClass, const std::string& id, const std::string& extra = "",
                        int width = 80, int height = 19) {
    // An empty id leaves the id pair out altogether. The frame defaults to 80 by 19, and `extra`
    // comes after width and height.
    return Text("class", nodeClass) + (id.empty() ? "" : Text("id", id)) + Int("width", width) +
           Int("height", height) + extra;
}
inline std::string Children(const std::vector<std::string>& nodes) {
    std::string body;
    // Child keys count from 1, so three nodes are stored under "1", "2" and "3" in the order they
    // were given.
    for (std::size_t i = 0; i < nodes.size(); ++i) body += List(std::to_string(i + 1), nodes[i]);
    return List("children", body);
}
inline std::string Layout(const std::string& rootBody) {
    // The root node's pairs sit in the single prop.list of a version-4 prop.map.
    return "<?xml version='1.0'?>\n<prop.map version='4'>\n<prop.list>\n" + rootBody + "</prop.list>\n</prop.map>\n";
}

} // namespace dialogtest

#endif
