/*
 * Serves a browser page for a running script over loopback HTTP and WebSocket. A WebServer runs
 * one io_context on its own thread. That thread accepts connections, answers requests for the
 * page's three files, and upgrades /ws into a SocketSession, which pushes pictures to the page and
 * queues what the page sends. Serve runs the script through a Runner. Between slices of host time,
 * its onAdvance hook drains the queued messages with TakeInput, turns each into a unit action with
 * ParsePageInput and ApplyPageInput, then builds a PictureJson and Publishes it. The socket set,
 * latest and hello are touched only on the network thread through asio::post; the input queue is
 * guarded by the mutex, and the connection count and stop flag are atomics. A stop signal ends the
 * idle loop, and Stop then closes everything on the network thread and joins it before the Runner
 * is destroyed.
 */
#include "surfacesim/Serve.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "hostsim/Text.h"
#include "surfacesim/Json.h"
#include "surfacesim/Names.h"

namespace surfacesim {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A page's message is a few dozen bytes; anything near this is no page of ours.
constexpr std::size_t kMessageLimit = 64 * 1024;
// How long an HTTP connection may take to send its request.
constexpr std::chrono::seconds kRequestTimeout{30};
// Pages at once: each costs a picture every 40 ms of host time. More are turned away (503).
constexpr std::size_t kMaxPages = 16;

// Declared ahead because Shared holds shared_ptrs to it before the class is defined.
class SocketSession;

// Set by SIGINT or SIGTERM while serving; the simulator's thread looks at it every slice.
volatile std::sig_atomic_t sStopSignal = 0;
// Given to std::signal with C linkage, and it only stores into the sig_atomic_t flag, the one kind
// of write a handler may portably make.
extern "C" void OnStopSignal(int) { sStopSignal = 1; }

// Host operations the page lists.
constexpr std::size_t kShownCalls = 12;

} // namespace

// Owned through a shared_ptr by WebServer. Lambdas on the network thread capture a raw pointer to
// it, which stays valid because Stop, called again by the destructor, joins that thread before the
// WebServer lets go of it.
struct WebServer::Shared {
    // Declared first, destroyed last: the sessions its pending work still holds go with it.
    asio::io_context io;
    // Closing it in Stop makes the pending async_accept complete, and AcceptNext's is_open check
    // then ends the accept chain.
    tcp::acceptor acceptor{io};
    std::thread thread;
    std::string address;
    // The port the acceptor actually bound, so asking for port 0 yields the one the system chose.
    // Url and OriginAllowed both use this value.
    std::uint16_t port = 0;

    // The network thread's own.
    std::set<std::shared_ptr<SocketSession>> sockets;
    // Replayed to each page as it connects, so the page draws the current state without waiting
    // for the next Publish.
    std::string latest;  // the last picture published
    // Built once in the constructor and sent first, and never replaced, to every page.
    std::string hello;

    // Shared with the caller.
    mutable std::mutex mutex;
    // Raw page messages in arrival order. Reads push to it and TakeInput drains it; past
    // WebServer::kInputLimit the oldest ones are dropped.
    std::deque<std::string> input;
    // Read by Connections from the caller's thread without taking the mutex.
    std::atomic<std::size_t> connections{0};
    // Set once by Stop; Publish checks it so that no work is posted after the io_context has been
    // told to stop.
    std::atomic<bool> stopped{false};
};

namespace {

using Shared = WebServer::Shared;

// One page's WebSocket. Pictures wait in a short queue; a picture waiting behind the one
// being written is replaced by a newer one, so a slow page costs no memory and sees the
// latest state when it catches up.
class SocketSession : public std::enable_shared_from_this<SocketSession> {
public:
    SocketSession(tcp::socket socket, Shared& shared) : ws(std::move(socket)), shared(shared) {}

    // Takes the upgrade request HttpSession already read, so the handshake answers it without
    // reading again. The handler's captured shared_ptr is all that keeps the session alive until
    // OnAccept runs.
    void Accept(http::request<http::string_body> request) {
        ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        // A frame over kMessageLimit fails the read, which ends the session through Forget.
        ws.read_message_max(kMessageLimit);
        ws.async_accept(request, [self = shared_from_this()](beast::error_code error) { self->OnAccept(error); });
    }

    // A picture (replaceable) or another message.
    void Send(const std::string& message, bool replaceable) {
        if (closed) return;
        // A picture replaces the last queued entry only when more than one entry is queued and the
        // last is itself a picture. The front entry is being written and must stay intact.
        // Example: with [hello being written, picture A] queued, picture B overwrites A and the
        // size stays 2; with only the front queued, B is appended.
        if (replaceable && outbox.size() > 1 && outboxReplaceable.back()) {
            outbox.back() = message;
            return;
        }
        outbox.push_back(message);
        outboxReplaceable.push_back(replaceable);
        // A write starts only when this push made the queue non-empty; otherwise OnWrite chains to
        // it, since a Beast stream allows one async_write at a time.
        if (outbox.size() == 1) WriteNext();
    }

    // Closing the socket makes the pending read and write finish with errors, which lead to
    // Forget. The flag makes repeated calls harmless and makes Send drop anything that arrives
    // later.
    void Close() {
        if (closed) return;
        closed = true;
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
    }

private:
    void OnAccept(beast::error_code error) {
        // On a failed handshake nothing registers the session, and it is freed when this handler's
        // captured pointer goes.
        if (error) return;
        // Registered only after the handshake, so Publish and Stop reach only open sockets.
        shared.sockets.insert(shared_from_this());
        ++shared.connections;
        // hello goes out before the latest picture, so the page has the button labels before its
        // first state.
        Send(shared.hello, false);
        if (!shared.latest.empty()) Send(shared.latest, true);
        Read();
    }

    void Read() {
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->OnRead(error);
        });
    }

    void OnRead(beast::error_code error) {
        if (error) {  // the page closed its socket, or went away
            Forget();
            return;
        }
        // Copies the whole message out and empties the buffer so the next read starts from
        // nothing.
        std::string text = beast::buffers_to_string(buffer.data());
        buffer.consume(buffer.size());
        {
            // The lock is needed because TakeInput runs on the simulator's thread. If the page
            // sends faster than the simulator drains the queue, the oldest messages give way.
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.input.push_back(std::move(text));
            while (shared.input.size() > WebServer::kInputLimit) shared.input.pop_front();
        }
        Read();
    }

    void WriteNext() {
        // Every frame is sent as text, since all of them are JSON.
        ws.text(true);
        // The buffer points into outbox.front(), which must neither change nor be popped until
        // OnWrite; that is why Send never replaces the front entry.
        ws.async_write(asio::buffer(outbox.front()), [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->OnWrite(error);
        });
    }

    void OnWrite(beast::error_code error) {
        // Pops the written entry even on error, keeping outbox and outboxReplaceable the same
        // length. After Close the chain stops instead of writing the rest.
        outbox.pop_front();
        outboxReplaceable.pop_front();
        if (error || closed) {
            Forget();
            return;
        }
        if (!outbox.empty()) WriteNext();
    }

    // The page is gone. A write may still be under way: the outbox keeps the text it
    // writes from until it ends (OnWrite).
    void Forget() {
        // erase returns 1 only the first time, so the count drops once even when both a read and a
        // write fail.
        if (shared.sockets.erase(shared_from_this()) > 0) --shared.connections;
        Close();
    }

    websocket::stream<beast::tcp_stream> ws;
    Shared& shared;
    beast::flat_buffer buffer;
    std::deque<std::string> outbox;  // front: being written
    // One flag per outbox entry, in the same order, telling whether a newer picture may overwrite
    // it.
    std::deque<bool> outboxReplaceable;
    bool closed = false;
};

// A browser names the page that opens a WebSocket in its Origin header. Any page the user has
// open could try this port on the loopback and drive the session; only the server's own page
// may (as http://127.0.0.1:PORT, http://localhost:PORT or http://[::1]:PORT). A client that is
// not a browser sends no Origin and is let in: no page can make it connect.
bool OriginAllowed(std::string_view origin, std::uint16_t port) {
    if (origin.empty()) return true;
    const std::string suffix = ":" + std::to_string(port);
    for (const char* host : {"http://127.0.0.1", "http://localhost", "http://[::1]"})
        if (origin == std::string(host) + suffix) return true;
    return false;
}

// One HTTP connection: the page's files, or the upgrade to the WebSocket at /ws.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, Shared& shared) : stream(std::move(socket)), shared(shared) {}

    void Read() {
        // Reset so that a second request on a kept-alive connection starts with no fields left
        // from the first; the timeout restarts for each request.
        request = {};
        stream.expires_after(kRequestTimeout);
        http::async_read(stream, buffer, request,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
    }

private:
    void OnRead(beast::error_code error) {
        // Covers the request timeout and a closed connection too. After the half-close the session
        // is freed once this handler returns.
        if (error) {
            stream.socket().shutdown(tcp::socket::shutdown_send, error);
            return;
        }
        std::string path(request.target());
        // A query is dropped before the lookup, so "/surface.js?v=2" still finds the script.
        if (const std::size_t query = path.find('?'); query != std::string::npos) path.erase(query);
        const auto origin = request[http::field::origin];
        // Origin and the page limit are checked only for upgrade requests; plain file requests are
        // served whatever their Origin. This handler runs on the network thread, so reading
        // sockets needs no lock.
        const bool foreignPage =
            websocket::is_upgrade(request) && !OriginAllowed(std::string_view(origin.data(), origin.size()), shared.port);
        const bool full = websocket::is_upgrade(request) && shared.sockets.size() >= kMaxPages;
        // The only way into a WebSocket. The request timeout is removed because the WebSocket sets
        // its own, and release_socket hands the connection to the new session, ending this
        // HttpSession.
        if (websocket::is_upgrade(request) && path == "/ws" && !foreignPage && !full) {
            stream.expires_never();
            std::make_shared<SocketSession>(stream.release_socket(), shared)->Accept(std::move(request));
            return;
        }
        // Held in a shared_ptr captured by the write handler, because async_write needs the
        // response to live until it completes.
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(request.version());
        response->keep_alive(request.keep_alive());
        response->set(http::field::server, "surface-sim");
        response->set(http::field::cache_control, "no-store");
        // Looked up for every request but used only by the last branch. The checks run in order:
        // foreign page (403), too many pages (503), method (405), unknown path (404).
        const std::optional<PageFile> file = FindPageFile(path);
        if (foreignPage) {
            response->result(http::status::forbidden);
            response->set(http::field::content_type, "text/plain");
            response->body() = "only the page served here\n";
        } else if (full) {
            response->result(http::status::service_unavailable);
            response->set(http::field::content_type, "text/plain");
            response->body() = "too many pages open\n";
        } else if (request.method() != http::verb::get && request.method() != http::verb::head) {
            response->result(http::status::method_not_allowed);
            response->set(http::field::content_type, "text/plain");
            response->body() = "only GET\n";
        } else if (!file) {
            response->result(http::status::not_found);
            response->set(http::field::content_type, "text/plain");
            response->body() = "not found\n";
        } else {
            response->result(http::status::ok);
            response->set(http::field::content_type, file->type);
            response->body() = file->content;
        }
        response->prepare_payload();
        // prepare_payload sets Content-Length from the full body first, so a HEAD answer states
        // the length a GET would get but sends no body.
        if (request.method() == http::verb::head) response->body().clear();
        http::async_write(stream, *response, [self = shared_from_this(), response](beast::error_code error, std::size_t) {
            // Half-closes after an error or when the client asked not to keep the connection;
            // otherwise the same session reads the next request.
            if (error || !response->keep_alive()) {
                self->stream.socket().shutdown(tcp::socket::shutdown_send, error);
                return;
            }
            self->Read();
        });
    }

    beast::tcp_stream stream;
    Shared& shared;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
};

void AcceptNext(Shared& shared) {
    // Each completed accept queues the next one, so exactly one accept is pending while the
    // acceptor is open. An error on one connection does not end the chain; a closed acceptor does.
    shared.acceptor.async_accept([&shared](beast::error_code error, tcp::socket socket) {
        if (!shared.acceptor.is_open()) return;
        if (!error) std::make_shared<HttpSession>(std::move(socket), shared)->Read();
        AcceptNext(shared);
    });
}

// ---- JSON ------------------------------------------------------------------------------

std::string Quoted(const std::string& text) { return JsonString(text); }

std::string Bool(bool value) { return value ? "true" : "false"; }

// Non-finite values become null because JSON has no NaN or infinity. Example: Number(-6.5, 2)
// gives "-6.50".
std::string Number(double value, int decimals) {
    if (!std::isfinite(value)) return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Joins each(0)..each(count-1) into a JSON array. Example: count 3 gives "[e0,e1,e2]", and count 0
// gives "[]".
template <typename Each>
std::string List(int count, Each each) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) out += (i > 0 ? "," : "") + each(i);
    return out + "]";
}

// The lower LCD line as the glass shows it: where a strip's LCD level meter is on, the unit
// draws the meter over the strip's six characters (two segments a column).
std::string LowerLcdLine(const mcu::Unit& unit) {
    std::string line;
    for (int c = 0; c < mcu::Unit::kStrips; ++c) {
        const std::string cell = unit.LcdCell(1, c);
        // A strip without bit 0x04 set in its meter mode shows its cell text unchanged.
        if ((unit.MeterMode(c) & 0x04) == 0) {
            line += cell;
            continue;
        }
        const int level = unit.MeterLevel(c);
        for (int column = 0; column < 6; ++column) {
            // Each column covers two meter segments. Example: level 5 gives segments 5, 3, 1, -1,
            // -3, -5 for the six columns, which draw as two full blocks, one half block and three
            // blanks.
            const int segments = level - 2 * column;
            line += segments >= 2 ? "█" : segments == 1 ? "▌" : " ";
        }
        // The cell's seventh column as written (the cell is UTF-8: take its last glyph).
        std::size_t last = cell.size();
        while (last > 0 && (static_cast<unsigned char>(cell[last - 1]) & 0xC0) == 0x80) --last;
        // An empty cell still contributes one blank, so every strip takes the same width.
        line += last > 0 ? cell.substr(last - 1) : std::string(" ");
    }
    return line;
}

std::string UnitJson(std::size_t index, const SimUnit& simUnit) {
    // Every field below comes from this one copy, so a picture never mixes two moments of the
    // unit.
    const mcu::Unit unit = simUnit.Snapshot();
    const bool master = unit.IsMaster();
    // A master unit reports one more fader than it has strips; rings and meters stay at the strip
    // count.
    const int faders = master ? mcu::Unit::kStrips + 1 : mcu::Unit::kStrips;
    std::string leds;
    // A 128-character string indexed by note number: 0 off, 1 on, 2 blinking.
    for (int note = 0; note < 128; ++note) {
        const mcu::LedState state = unit.Led(static_cast<std::uint8_t>(note));
        leds += state == mcu::LedState::On ? '1' : state == mcu::LedState::Blink ? '2' : '0';
    }
    std::string out = "{\"index\":" + std::to_string(index) + ",\"model\":" + Quoted(mcu::ModelName(unit.Model())) +
                      ",\"master\":" + Bool(master) + ",\"device\":" + Quoted(hostsim::Utf8(simUnit.DeviceName())) +
                      ",\"state\":" + Quoted(UnitStateText(simUnit.Plugged(), unit.Online(), unit.WaitingForHost())) +
                      ",\"plugged\":" + Bool(simUnit.Plugged());
    out += ",\"lcd\":[" + Quoted(unit.LcdLine(0)) + "," + Quoted(LowerLcdLine(unit)) + "]";
    out += ",\"leds\":\"" + leds + "\"";
    out += ",\"rings\":" + List(mcu::Unit::kStrips, [&](int c) {
        return "{\"leds\":" + std::to_string(unit.RingLeds(c)) + ",\"centre\":" + Bool(unit.RingCentre(c)) + "}";
    });
    out += ",\"faders\":" + List(faders, [&](int c) { return std::to_string(unit.Fader(c)); });
    out += ",\"touched\":" + List(faders, [&](int c) { return Bool(unit.Touched(c)); });
    out += ",\"meters\":" + List(mcu::Unit::kStrips, [&](int c) { return std::to_string(unit.MeterLevel(c)); });
    out += ",\"overload\":" + List(mcu::Unit::kStrips, [&](int c) { return Bool(unit.MeterOverload(c)); });
    // Extenders send empty strings here, not absent fields, so the page always finds both keys.
    out += ",\"time\":" + Quoted(master ? unit.TimeDisplay() : std::string());
    out += ",\"assignment\":" + Quoted(master ? unit.AssignmentDisplay() : std::string());
    return out + "}";
}

std::string HostJson(Simulator& sim) {
    hostsim::Session& session = sim.Session();
    const std::vector<OrvexTrackId> channels = session.Channels();
    const OrvexTrackId selected = session.SelectedTrack();
    std::string tracks;
    // Channel numbers come from the position in Channels, counted from 1. A channel whose track is
    // not found is skipped but still uses up its number, so the third channel stays 3.
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const std::optional<hostsim::Track> track = session.FindTrack(channels[c]);
        if (!track) continue;
        tracks += std::string(tracks.empty() ? "" : ",") + "{\"channel\":" + std::to_string(c + 1) +
                  ",\"name\":" + Quoted(hostsim::Utf8(track->name)) + ",\"volume\":" + Number(track->volumeDb, 2) +
                  ",\"mute\":" + Bool(track->mute) + ",\"solo\":" + Bool(track->solo) + ",\"arm\":" + Bool(track->arm) +
                  ",\"selected\":" + Bool(track->id == selected && selected != 0) + "}";
    }
    // Stays null when the session has no master track.
    std::string master = "null";
    if (const std::optional<hostsim::Track> track = session.FindTrack(session.MasterTrack()))
        master = "{\"name\":" + Quoted(hostsim::Utf8(track->name)) + ",\"volume\":" + Number(track->volumeDb, 2) + "}";
    const hostsim::TransportState transport = session.Transport();
    // firstChannel counts from 1 like the track list, and the time is null when the host has given
    // no time text.
    return "{\"tracks\":[" + tracks + "],\"master\":" + master +
           ",\"firstChannel\":" + std::to_string(session.FirstChannel() + 1) +
           ",\"transport\":{\"playing\":" + Bool(transport.playing) + ",\"recording\":" + Bool(transport.recording) +
           ",\"rewinding\":" + Bool(transport.rewinding) + ",\"fastForwarding\":" + Bool(transport.fastForwarding) +
           ",\"scrubbing\":" + Bool(transport.scrubbing) + ",\"timeFormat\":" + std::to_string(transport.timeFormat) +
           ",\"time\":" + (transport.timeText ? Quoted(hostsim::Utf8(*transport.timeText)) : std::string("null")) +
           "},\"rudeSolo\":" + Bool(session.RudeSolo()) + "}";
}

// The value is read as text, so both 5 and "5" in the JSON pass. A missing key, an empty or
// non-numeric text, an overflow (stoi throws, so used is 0), trailing characters ("12x": used 2 of
// 3) or a value out of range all throw invalid_argument. Example: unit "70" against 0..63 gives
// "'unit' must be a whole number 0..63, not '70'".
int IntegerField(const boost::property_tree::ptree& tree, const char* key, int low, int high) {
    const boost::optional<std::string> text = tree.get_optional<std::string>(key);
    if (!text) throw std::invalid_argument(std::string("the message has no '") + key + "'");
    int value = 0;
    std::size_t used = 0;
    try {
        value = std::stoi(*text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text->size() || value < low || value > high)
        throw std::invalid_argument(std::string("'") + key + "' must be a whole number " + std::to_string(low) + ".." +
                                    std::to_string(high) + ", not '" + *text + "'");
    return value;
}

} // namespace

// ---- WebServer ---------------------------------------------------------------------------

bool IsLoopbackAddress(const std::string& address) {
    // "localhost" is accepted by name; anything else must parse as an IP literal that is a
    // loopback address, so other host names fail to parse and are refused.
    if (address == "localhost") return true;
    beast::error_code error;
    const asio::ip::address parsed = asio::ip::make_address(address, error);
    return !error && parsed.is_loopback();
}

WebServer::WebServer(const std::string& address, std::uint16_t port) : shared(std::make_shared<Shared>()) {
    if (!IsLoopbackAddress(address))
        throw ServeError("refusing to listen on " + address +
                         ": the simulator serves the loopback only (127.0.0.1), never other machines");
    const std::string listenOn = address == "localhost" ? "127.0.0.1" : address;
    beast::error_code error;
    const tcp::endpoint endpoint(asio::ip::make_address(listenOn), port);
    shared->acceptor.open(endpoint.protocol(), error);
    // reuse_address lets a restarted server bind a port whose earlier connections are still
    // closing. Each step runs only if the one before it succeeded, and the first error is
    // reported.
    if (!error) shared->acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) shared->acceptor.bind(endpoint, error);
    if (!error) shared->acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) throw ServeError("cannot listen on " + listenOn + ":" + std::to_string(port) + ": " + error.message());
    // Read back after binding, so a requested port 0 reports the port actually chosen.
    shared->port = shared->acceptor.local_endpoint().port();
    // IPv6 literals are bracketed so that Url forms a valid URL, e.g. "[::1]".
    shared->address = endpoint.address().is_v6() ? "[" + listenOn + "]" : listenOn;
    shared->hello = HelloJson();
    // The first accept is queued before the thread starts, so io.run has work and does not return
    // at once.
    AcceptNext(*shared);
    shared->thread = std::thread([s = shared.get()] { s->io.run(); });
}

WebServer::~WebServer() { Stop(); }

std::uint16_t WebServer::Port() const { return shared->port; }

std::string WebServer::Url() const { return "http://" + shared->address + ":" + std::to_string(shared->port) + "/"; }

// Called from the simulator's thread. The message is moved into a task on the network thread, the
// only thread that touches latest and the sockets.
void WebServer::Publish(std::string message) {
    if (shared->stopped) return;
    asio::post(shared->io, [s = shared.get(), message = std::move(message)] {
        s->latest = message;
        for (const std::shared_ptr<SocketSession>& socket : s->sockets) socket->Send(message, true);
    });
}

// Moves every queued message out and clears the queue under one lock, in arrival order. It returns
// an empty vector when nothing came.
std::vector<std::string> WebServer::TakeInput() {
    std::lock_guard<std::mutex> lock(shared->mutex);
    std::vector<std::string> taken(std::make_move_iterator(shared->input.begin()),
                                   std::make_move_iterator(shared->input.end()));
    shared->input.clear();
    return taken;
}

std::size_t WebServer::Connections() const { return shared->connections; }

void WebServer::Stop() {
    // exchange lets only the first call proceed, so the destructor's call after an explicit Stop
    // returns at once.
    if (shared->stopped.exchange(true)) return;
    // Everything closes on the network thread, which then finds no more work and ends;
    // what was still pending goes with the io_context.
    asio::post(shared->io, [s = shared.get()] {
        beast::error_code ignored;
        s->acceptor.close(ignored);
        for (const std::shared_ptr<SocketSession>& socket : s->sockets) socket->Close();
        s->sockets.clear();
        // io.stop after the closes means the handlers those closes trigger are not run, and the
        // thread leaves run. join waits for it, after which no network work touches Shared.
        s->io.stop();
    });
    if (shared->thread.joinable()) shared->thread.join();
}

// ---- Messages ------------------------------------------------------------------------------

PageInput ParsePageInput(const std::string& message) {
    // The size check comes before parsing, so an oversized text never reaches the JSON reader.
    if (message.size() > kMessageLimit) throw std::invalid_argument("the message is too long");
    boost::property_tree::ptree tree;
    try {
        std::istringstream in(message);
        boost::property_tree::read_json(in, tree);
    } catch (const boost::property_tree::ptree_error&) {
        throw std::invalid_argument("the message is not a JSON object");
    }
    static const std::map<std::string, PageInput::Kind> kKinds = {
        {"press", PageInput::Kind::Press},   {"release", PageInput::Kind::Release}, {"touch", PageInput::Kind::Touch},
        {"untouch", PageInput::Kind::Untouch}, {"fader", PageInput::Kind::Fader},   {"vpot", PageInput::Kind::VPot},
        {"jog", PageInput::Kind::Jog},       {"unplug", PageInput::Kind::Unplug},   {"plug", PageInput::Kind::Plug}};
    // A missing type reads as the empty string and is refused as unknown.
    const std::string type = tree.get<std::string>("type", "");
    const auto kind = kKinds.find(type);
    if (kind == kKinds.end()) throw std::invalid_argument("unknown message type '" + type + "'");
    PageInput input;
    input.kind = kind->second;
    // Bounded only loosely here; ApplyPageInput checks the unit against the machine's actual
    // count.
    input.unit = static_cast<std::size_t>(IntegerField(tree, "unit", 0, 63));
    switch (input.kind) {
        case PageInput::Kind::Press:
        case PageInput::Kind::Release: input.note = IntegerField(tree, "note", 0, 127); break;
        case PageInput::Kind::Touch:
        // Touch and fader allow strip 8, while V-pots stop at 7 below, matching the extra fader
        // UnitJson reports for a master unit.
        case PageInput::Kind::Untouch: input.strip = IntegerField(tree, "strip", 0, 8); break;
        case PageInput::Kind::Fader:
            input.strip = IntegerField(tree, "strip", 0, 8);
            input.value = IntegerField(tree, "value", 0, 16383);
            break;
        case PageInput::Kind::VPot:
            input.strip = IntegerField(tree, "strip", 0, 7);
            // A V-pot reads its strip, then shares the ticks rules with the jog wheel: -63..63,
            // never 0.
            [[fallthrough]];
        case PageInput::Kind::Jog:
            input.value = IntegerField(tree, "ticks", -63, 63);
            if (input.value == 0) throw std::invalid_argument("'ticks' must not be 0");
            break;
        case PageInput::Kind::Unplug:
        case PageInput::Kind::Plug: break;
    }
    return input;
}

void ApplyPageInput(Simulator& sim, const PageInput& input) {
    // Refused with out_of_range when the unit does not exist, so the caller reports it and goes on
    // with the next message.
    if (input.unit >= sim.UnitCount())
        throw std::out_of_range("there is no unit " + std::to_string(input.unit) + " (the machine has " +
                                std::to_string(sim.UnitCount()) + ")");
    SimUnit& unit = sim.Unit(input.unit);
    // Narrowed once for every kind, but read only by press and release, whose note ParsePageInput
    // bounded to 0..127.
    const auto note = static_cast<std::uint8_t>(input.note);
    switch (input.kind) {
        // Each action asks the unit model to build the bytes for the gesture, then sends them as
        // the unit would.
        case PageInput::Kind::Press: unit.Send(unit.Build([&](mcu::Unit& u) { return u.Press(note); })); break;
        case PageInput::Kind::Release: unit.Send(unit.Build([&](mcu::Unit& u) { return u.Release(note); })); break;
        case PageInput::Kind::Touch: unit.Send(unit.Build([&](mcu::Unit& u) { return u.Touch(input.strip); })); break;
        case PageInput::Kind::Untouch:
            unit.Send(unit.Build([&](mcu::Unit& u) { return u.Untouch(input.strip); }));
            break;
        case PageInput::Kind::Fader:
            unit.Send(unit.Build(
                [&](mcu::Unit& u) { return u.MoveFader(input.strip, static_cast<std::uint16_t>(input.value)); }));
            break;
        case PageInput::Kind::VPot:
            unit.Send(unit.Build([&](mcu::Unit& u) { return u.TurnVPot(input.strip, input.value); }));
            break;
        case PageInput::Kind::Jog:
            // Refused on extenders because only a master unit has a jog wheel.
            if (!unit.Snapshot().IsMaster()) throw std::out_of_range("an extender has no jog wheel");
            unit.Send(unit.Build([&](mcu::Unit& u) { return u.Jog(input.value); }));
            break;
        case PageInput::Kind::Unplug: sim.Unplug(input.unit); break;
        case PageInput::Kind::Plug: sim.Plug(input.unit); break;
    }
    // Settling and then a host tick let the picture published right after this reflect the
    // plug-in's answer to the action.
    sim.Settle();
    sim.HostTick();
}

std::string PictureJson(Simulator& sim, const PictureText& text) {
    // hostMs has three decimals; units appear in chain order, followed by the host and the recent
    // calls.
    std::string out = "{\"type\":\"state\",\"hostMs\":" + Number(Simulator::NowMs(), 3) +
                      ",\"script\":" + Quoted(text.script) + ",\"step\":" + Quoted(text.caption) + ",\"units\":[";
    for (std::size_t u = 0; u < sim.UnitCount(); ++u) out += (u > 0 ? "," : "") + UnitJson(u, sim.Unit(u));
    out += "],\"host\":" + HostJson(sim) + ",\"calls\":[";
    for (std::size_t i = 0; i < text.calls.size(); ++i) out += (i > 0 ? "," : "") + Quoted(text.calls[i]);
    return out + "]}";
}

std::string HelloJson() {
    std::string out = "{\"type\":\"hello\",\"buttons\":[";
    bool first = true;
    for (int note = 0; note < 128; ++note) {
        const std::string label = PictureLabel(static_cast<std::uint8_t>(note));
        // Notes whose label keeps the generic "Note " form are left out, so the page learns only
        // the notes that have a control.
        if (label.rfind("Note ", 0) == 0) continue;  // no control on this note
        out += std::string(first ? "" : ",") + "{\"note\":" + std::to_string(note) + ",\"label\":" + Quoted(label) + "}";
        first = false;
    }
    return out + "]}";
}

int Serve(RunOptions run, const Script& script, const ServeOptions& serve, std::ostream& out, std::ostream& err) {
    std::unique_ptr<WebServer> server;
    try {
        // A listening failure is reported and returns kExitError before any signal handler is
        // installed.
        server = std::make_unique<WebServer>(serve.address, serve.port);
    } catch (const ServeError& error) {
        err << "surface-sim: " << error.what() << "\n";
        return kExitError;
    }
    // Cleared so that a stop from an earlier Serve in the same process does not end this one at
    // once.
    sStopSignal = 0;
    // The previous handlers are kept and restored once serving ends.
    const auto previousInterrupt = std::signal(SIGINT, OnStopSignal);
    const auto previousTerminate = std::signal(SIGTERM, OnStopSignal);
    out << "surface-sim serve: " << server->Url() << " (" << script.name << "; Ctrl-C stops)" << std::endl;

    PictureText picture;
    picture.script = script.name;
    Runner* runner = nullptr;
    run.presentation = Presentation::Quiet;
    run.realTime = true;
    // Each host call is kept through Remember, bounded to the last kShownCalls, for the next
    // picture.
    run.onCall = [&picture](const std::string& call) { Remember(picture.calls, call, kShownCalls); };
    // Between two slices of host time: the pages' input, then the picture.
    run.onAdvance = [&] {
        // Before the simulator starts, nothing is applied or published. Like the path below, it
        // returns true until a stop signal has come.
        if (runner == nullptr || !runner->SimStarted()) return sStopSignal == 0;
        Simulator& sim = runner->Sim();
        for (const std::string& message : server->TakeInput()) {
            try {
                ApplyPageInput(sim, ParsePageInput(message));
            } catch (const std::exception& error) {
                err << "surface-sim: the page's message was refused: " << error.what() << "\n";
            }
        }
        picture.caption = runner->Caption();
        server->Publish(PictureJson(sim, picture));
        return sStopSignal == 0;
    };
    int code = kExitOk;
    {
        Runner running(run, out, err);
        // Set so the hook can reach the Runner, and cleared before the Runner goes out of scope.
        runner = &running;
        code = running.Run(script);
        if (running.SimStarted()) {
            // The session goes on, idle, with the host's clock in real time.
            while (sStopSignal == 0) running.Advance(40.0);
        }
        // The server stops before the Runner is destroyed. Any Publish after this returns at once
        // because of the stopped flag.
        server->Stop();
        runner = nullptr;
    }  // the host closes the surface: the plug-in says goodbye to the units
    std::signal(SIGINT, previousInterrupt);
    std::signal(SIGTERM, previousTerminate);
    out << "surface-sim serve: stopped" << std::endl;
    // The script's own result; a stop signal that ends the idle loop does not change it.
    return code;
}

// Three fixed paths; anything else yields nullopt, which becomes a 404.
std::optional<PageFile> FindPageFile(const std::string& path) {
    if (path == "/" || path == "/index.html") return PageFile{kWebIndex, "text/html; charset=utf-8"};
    if (path == "/surface.js") return PageFile{kWebScript, "text/javascript; charset=utf-8"};
    if (path == "/surface.css") return PageFile{kWebStyle, "text/css; charset=utf-8"};
    return std::nullopt;
}

} // namespace surfacesim
