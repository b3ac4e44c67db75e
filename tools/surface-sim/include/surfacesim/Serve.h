// `surface-sim serve`: the simulator's units and host session in a browser. A small HTTP
// server on the loopback serves one page (static files compiled into the program, so it
// works without any network) and a WebSocket at /ws. Over the socket the server pushes the
// picture: what every unit shows, decoded by its emulator, the host session and the last
// host operations the surface called; the page sends what a hand does on the panel, which
// becomes the very MIDI a real unit sends (the emulator's message builders) on the unit's
// virtual device. The page draws only what the server says.
//
// Threads: the network runs on a thread of its own; the simulator stays on the caller's
// thread. Input crosses over through a locked queue, the picture through the network
// thread's queue of work.
#ifndef SURFACESIM_SERVE_H
#define SURFACESIM_SERVE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "surfacesim/Runner.h"
#include "surfacesim/Script.h"
#include "surfacesim/Simulator.h"

namespace surfacesim {

// A server that cannot start: an address other than the loopback, a port that is taken.
class ServeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether `address` is one the server may listen on: a loopback address (127.0.0.0/8,
// ::1) or "localhost". Anything else would let other machines drive the simulator.
bool IsLoopbackAddress(const std::string& address);

class WebServer {
public:
    // Listens on `address` (loopback only) and `port` (0: a free one) and starts serving.
    // Throws ServeError.
    WebServer(const std::string& address, std::uint16_t port);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    std::uint16_t Port() const;
    // "http://127.0.0.1:PORT/"
    std::string Url() const;

    // Sends a picture to every open socket; a socket that is still busy with an earlier
    // one gets only the latest when it is free. New sockets get the latest picture at once.
    void Publish(std::string message);
    // The messages the pages sent since the last take, in arrival order (at most
    // kInputLimit are kept; a page that floods loses its oldest).
    std::vector<std::string> TakeInput();
    static constexpr std::size_t kInputLimit = 1000;
    // Sockets open now.
    std::size_t Connections() const;

    // Stops listening and closes every socket; the network thread ends. Also done by the
    // destructor.
    void Stop();

    struct Shared;  // what the network thread and the caller share

private:
    std::shared_ptr<Shared> shared;
};

// What a page can do, decoded from one of its messages.
struct PageInput {
    enum class Kind { Press, Release, Touch, Untouch, Fader, VPot, Jog, Unplug, Plug };
    Kind kind = Kind::Press;
    std::size_t unit = 0;
    int note = 0;     // Press, Release
    int strip = 0;    // Touch, Untouch, Fader (8: the master), VPot: 0..7
    int value = 0;    // Fader: 0..16383; VPot, Jog: ticks -63..63 but 0
};

// Reads a page's message: {"type":"press","unit":0,"note":94}, {"type":"fader","unit":0,
// "strip":2,"value":9000}, {"type":"vpot","unit":1,"strip":0,"ticks":-2}, {"type":"jog",
// "unit":0,"ticks":3}, touch/untouch (strip), release (note), unplug/plug (unit). Throws
// std::invalid_argument naming what is wrong.
PageInput ParsePageInput(const std::string& message);
// Does it: the unit sends what its emulator builds for the hand's move, or its cable is
// pulled or plugged; then the host ticks, so that the answer goes out. Throws
// std::invalid_argument or std::out_of_range for a unit the machine does not have or a
// control the unit does not have.
void ApplyPageInput(Simulator& sim, const PageInput& input);

// What the page shows besides the units and the session.
struct PictureText {
    std::string script;   // "demo.sim"
    std::string caption;  // the step running now
    std::deque<std::string> calls;  // the last host operations the surface called, oldest first
};

// The picture as one JSON object:
//   {"type":"state","hostMs":..,"script":..,"step":..,
//    "units":[{"index","model","master","device","state","plugged","lcd":[upper,lower],
//              "leds":"128 digits 0 off 1 on 2 blink","rings":[{"leds","centre"}],
//              "faders":[9],"touched":[9],"meters":[8],"overload":[8],"time","assignment"}],
//    "host":{"tracks":[{"channel","name","volume","mute","solo","arm","selected"}],
//            "master":{"name","volume"},"firstChannel","transport":{"playing","recording",
//            "rewinding","fastForwarding","scrubbing","timeFormat","time"},"rudeSolo"},
//    "calls":[...]}
// The lower LCD line carries the unit's LCD level meters where it draws them.
std::string PictureJson(Simulator& sim, const PictureText& text);
// The first message a page gets: the labels of every button and LED by note.
std::string HelloJson();

struct ServeOptions {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;  // 0: a free port
};

// Plays `script` (the demo, a scenario, or a bare start for an idle session) with the host's
// clock in real time while serving the page, then keeps the session running, idle, until
// SIGINT or SIGTERM. Prints the page's address first ("surface-sim serve: http://...").
// Returns 0, or the script's failure code (1 for a failed expectation, 2 for an error
// before anything ran, or a server that cannot start).
int Serve(RunOptions run, const Script& script, const ServeOptions& serve, std::ostream& out, std::ostream& err);

// The page's files by path ("/", "/surface.js", "/surface.css"): content and type; none
// for any other path.
struct PageFile {
    const char* content;
    const char* type;
};
std::optional<PageFile> FindPageFile(const std::string& path);

// The page's files, compiled in from tools/surface-sim/web.
extern const char* const kWebIndex;
extern const char* const kWebScript;
extern const char* const kWebStyle;

} // namespace surfacesim

#endif
