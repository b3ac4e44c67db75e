// surface-sim serve: the server listens on the loopback only, speaks HTTP and a WebSocket a
// closed page does not break, and the messages both ways: the picture it sends says what the
// units show and what the host holds; the page's input becomes what a unit sends.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "surfacesim/HostModel.h"
#include "surfacesim/Serve.h"
#include "surfacesim/Simulator.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using boost::property_tree::ptree;
using surfacesim::WebServer;

TEST(ServeAddress, OnlyTheLoopbackIsTaken) {
    for (const char* address : {"127.0.0.1", "127.0.0.2", "::1", "localhost"})
        EXPECT_TRUE(surfacesim::IsLoopbackAddress(address)) << address;
    for (const char* address : {"0.0.0.0", "::", "192.168.1.20", "10.0.0.1", "example.com", "", "127.0.0.1 "})
        EXPECT_FALSE(surfacesim::IsLoopbackAddress(address)) << address;
    for (const char* address : {"0.0.0.0", "::", "192.168.1.20"}) {
        try {
            WebServer server(address, 0);
            ADD_FAILURE() << "a server listens on " << address;
        } catch (const surfacesim::ServeError& error) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find("refusing to listen on")) << error.what();
        }
    }
}

// read_json throws on text that is not JSON, and Take relies on that to report a picture that does
// not parse.
ptree Json(const std::string& text) {
    ptree tree;
    std::istringstream in(text);
    boost::property_tree::read_json(in, tree);
    return tree;
}

// Sends one HTTP/1.1 GET to the loopback and reads one response. The status goes back through the
// out parameter, so a caller can check a 404 as well as the body.
std::string HttpGet(std::uint16_t port, const std::string& target, http::status& status) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1");
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    status = response.result();
    return response.body();
}

// Waits (bounded) for what the network thread does on its own time.
template <typename Condition>
bool Eventually(Condition condition) {
    // At most 500 tries 10 ms apart, about five seconds, with one more check at the end. A
    // condition with side effects, like the one gathering input below, may therefore run up to 501
    // times.
    for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
}

TEST(ServeSocket, HelloPicturesInputAndAClosedPageLeaveTheServerServing) {
    WebServer server("127.0.0.1", 0);
    ASSERT_NE(0, server.Port());
    EXPECT_EQ("http://127.0.0.1:" + std::to_string(server.Port()) + "/", server.Url());
    // This picture is published before any page connects, so the later read shows that the latest
    // picture waits for a page that opens afterwards.
    server.Publish(R"({"type":"state","n":1})");

    http::status status{};
    EXPECT_NE(std::string::npos, HttpGet(server.Port(), "/", status).find("<script src=\"/surface.js\">"));
    EXPECT_EQ(http::status::ok, status);
    // A target that climbs above the served folder is expected to get 404, not a file.
    HttpGet(server.Port(), "/../etc/passwd", status);
    EXPECT_EQ(http::status::not_found, status);

    {
        asio::io_context io;
        websocket::stream<beast::tcp_stream> page(io);
        beast::get_lowest_layer(page).connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.Port()));
        // This page sends no Origin field, and it is still accepted.
        page.handshake("127.0.0.1", "/ws");
        beast::flat_buffer buffer;
        // The first message on a new socket must be the hello, before any picture.
        page.read(buffer);
        const ptree hello = Json(beast::buffers_to_string(buffer.data()));
        EXPECT_EQ("hello", hello.get<std::string>("type"));
        bool playLabelled = false;
        // JSON arrays come back as ptree children with empty keys, so each child is one button.
        // 0x5E is 94, the same note the page presses below.
        for (const auto& [key, button] : hello.get_child("buttons"))
            playLabelled = playLabelled || (button.get<int>("note") == 0x5E && button.get<std::string>("label") == "Play");
        EXPECT_TRUE(playLabelled) << "the page learns the buttons' labels by note";
        // Each read appends to the buffer, so it is emptied before the next comparison.
        buffer.consume(buffer.size());
        page.read(buffer);  // a new page gets the latest picture at once
        EXPECT_EQ(R"({"type":"state","n":1})", beast::buffers_to_string(buffer.data()));
        buffer.consume(buffer.size());
        server.Publish(R"({"type":"state","n":2})");
        page.read(buffer);
        EXPECT_EQ(R"({"type":"state","n":2})", beast::buffers_to_string(buffer.data()));

        page.write(asio::buffer(std::string(R"({"type":"press","unit":0,"note":94})")));
        std::vector<std::string> input;
        // Input arrives on the server's network thread, so TakeInput is polled until the message
        // turns up.
        ASSERT_TRUE(Eventually([&] {
            for (std::string& message : server.TakeInput()) input.push_back(std::move(message));
            return !input.empty();
        }));
        EXPECT_EQ(std::vector<std::string>{R"({"type":"press","unit":0,"note":94})"}, input);
        EXPECT_EQ(1u, server.Connections());
        // A normal close does the closing handshake; the page is then destroyed at the end of the
        // block.
        page.close(websocket::close_code::normal);
    }
    EXPECT_TRUE(Eventually([&] { return server.Connections() == 0; })) << "the closed socket is forgotten";
    server.Publish(R"({"type":"state","n":3})");
    HttpGet(server.Port(), "/surface.js", status);
    EXPECT_EQ(http::status::ok, status) << "the server serves on after a page closed its socket";

    // A page that goes away without the closing handshake, while the server is still
    // writing a picture it does not read, is no different.
    {
        asio::io_context io;
        websocket::stream<beast::tcp_stream> page(io);
        beast::get_lowest_layer(page).connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.Port()));
        page.handshake("127.0.0.1", "/ws");
        ASSERT_TRUE(Eventually([&] { return server.Connections() == 1; }));
        // An 8 MiB JSON string that the page never reads, so the server can still be writing it
        // when the page shuts down.
        server.Publish("\"" + std::string(8 << 20, 'x') + "\"");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Only a TCP half-close with no WebSocket close frame; the server must still drop the
        // connection.
        beast::get_lowest_layer(page).socket().shutdown(asio::ip::tcp::socket::shutdown_send);
        EXPECT_TRUE(Eventually([&] { return server.Connections() == 0; }));
    }
    HttpGet(server.Port(), "/", status);
    EXPECT_EQ(http::status::ok, status);

    // Another page the browser has open may not drive the session: its Origin is refused.
    const auto handshakeFrom = [&server](const std::string& origin) {
        asio::io_context io;
        websocket::stream<beast::tcp_stream> page(io);
        beast::get_lowest_layer(page).connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.Port()));
        page.set_option(websocket::stream_base::decorator(
            [origin](websocket::request_type& request) { request.set(http::field::origin, origin); }));
        beast::error_code error;
        page.handshake("127.0.0.1", "/ws", error);
        return !error;
    };
    const std::string port = std::to_string(server.Port());
    // Origins naming the server itself on its own port, by address or as localhost, are accepted.
    EXPECT_TRUE(handshakeFrom("http://127.0.0.1:" + port));
    EXPECT_TRUE(handshakeFrom("http://localhost:" + port));
    EXPECT_FALSE(handshakeFrom("http://evil.example"));
    // The same host on another port counts as another origin and is refused.
    EXPECT_FALSE(handshakeFrom("http://127.0.0.1:" + std::to_string(server.Port() + 1)));
    // The literal origin "null" is refused too.
    EXPECT_FALSE(handshakeFrom("null"));
    server.Stop();
}

// Each page costs a picture every 40 ms: sixteen at once are served, the next is turned away
// until one closes.
TEST(ServeSocket, PagesBeyondSixteenAtOnceAreTurnedAway) {
    WebServer server("127.0.0.1", 0);
    asio::io_context io;
    // Connects and handshakes one page, returning false on a refused handshake instead of
    // throwing.
    const auto open = [&](websocket::stream<beast::tcp_stream>& page) {
        beast::get_lowest_layer(page).connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.Port()));
        beast::error_code error;
        page.handshake("127.0.0.1", "/ws", error);
        return !error;
    };
    // Every page stays open until the test ends, so the server holds all sixteen at once.
    std::vector<std::unique_ptr<websocket::stream<beast::tcp_stream>>> pages;
    for (int i = 0; i < 16; ++i) {
        pages.push_back(std::make_unique<websocket::stream<beast::tcp_stream>>(io));
        ASSERT_TRUE(open(*pages.back())) << "page " << i + 1;
        // Waiting for the count after each page keeps the count exact before the next one opens.
        ASSERT_TRUE(Eventually([&] { return server.Connections() == pages.size(); }));
    }
    websocket::stream<beast::tcp_stream> seventeenth(io);
    // The seventeenth TCP connection succeeds, but its handshake must fail while sixteen pages are
    // open.
    EXPECT_FALSE(open(seventeenth));
    pages.front()->close(websocket::close_code::normal);
    ASSERT_TRUE(Eventually([&] { return server.Connections() == 15; }));
    websocket::stream<beast::tcp_stream> again(io);
    EXPECT_TRUE(open(again)) << "a page is served once another closed";
    server.Stop();
}

// One bad message, with a piece of text the error must contain.
struct BadInput {
    const char* message;
    const char* error;
};

TEST(PageInput, ReadsWhatAPageSendsAndRefusesTheRest) {
    // 16383 is the top of the accepted 0..16383 range. Strip 8 is accepted here because the parser
    // allows 0..8; the unit's own limits are only checked by ApplyPageInput.
    const surfacesim::PageInput fader =
        surfacesim::ParsePageInput(R"({"type":"fader","unit":1,"strip":8,"value":16383})");
    EXPECT_EQ(surfacesim::PageInput::Kind::Fader, fader.kind);
    EXPECT_EQ(1u, fader.unit);
    EXPECT_EQ(8, fader.strip);
    EXPECT_EQ(16383, fader.value);
    // A V-Pot's ticks are kept in the same value field as a fader's position, and may be negative.
    const surfacesim::PageInput vpot = surfacesim::ParsePageInput(R"({"type":"vpot","unit":0,"strip":3,"ticks":-2})");
    EXPECT_EQ(surfacesim::PageInput::Kind::VPot, vpot.kind);
    EXPECT_EQ(3, vpot.strip);
    EXPECT_EQ(-2, vpot.value);

    for (const BadInput& bad : {
             BadInput{"press Play", "not a JSON object"},
             BadInput{R"({"type":"dance","unit":0})", "unknown message type 'dance'"},
             BadInput{R"({"type":"press","note":94})", "no 'unit'"},
             BadInput{R"({"type":"press","unit":0,"note":128})", "'note' must be a whole number 0..127"},
             BadInput{R"({"type":"fader","unit":0,"strip":2,"value":16384})", "'value' must be a whole number 0..16383"},
             BadInput{R"({"type":"fader","unit":0,"strip":9,"value":0})", "'strip' must be a whole number 0..8"},
             BadInput{R"({"type":"jog","unit":0,"ticks":0})", "'ticks' must not be 0"},
             BadInput{R"({"type":"touch","unit":"x","strip":0})", "'unit' must be a whole number"},
         }) {
        // Each bad message must throw std::invalid_argument from ParsePageInput; a message that is
        // taken fails the test.
        try {
            surfacesim::ParsePageInput(bad.message);
            ADD_FAILURE() << "taken: " << bad.message;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find(bad.error)) << bad.message << ": " << error.what();
        }
    }
}

// The demo's session on a Mackie Control and an XT, running.
class Picture : public testing::Test {
protected:
    // SURFACESIM_PLUGIN is defined outside this file as the plug-in's path. Units 0x14 and 0x15
    // are added before Start, and Advance(500) lets the session run before any test looks, which
    // the "online" checks below rely on.
    void SetUp() override {
        surfacesim::SimulatorOptions options;
        options.pluginPath = SURFACESIM_PLUGIN;
        sim = std::make_unique<surfacesim::Simulator>(options);
        surfacesim::BuildDemoSession(sim->Session(), sim->Model());
        sim->AddUnit(0x14, u"MCU Pro");
        sim->AddUnit(0x15, u"MCU XT");
        sim->Start(sim->SavedSettingsText());
        sim->Advance(500);
    }

    // Builds the picture JSON with a fixed script name and one recorded call, then parses it. On a
    // parse failure it records the failure and returns an empty tree, so the test's later lookups
    // fail too.
    ptree Take() {
        surfacesim::PictureText text;
        text.script = "test";
        text.calls = {"transport.Play()"};
        const std::string json = surfacesim::PictureJson(*sim, text);
        try {
            return Json(json);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "not JSON: " << error.what() << "\n" << json;
            return {};
        }
    }

    // Parses and applies the message as a page would, then advances 100 so the plug-in's answer is
    // in place before the next picture.
    void Input(const std::string& message) {
        surfacesim::ApplyPageInput(*sim, surfacesim::ParsePageInput(message));
        sim->Advance(100);
    }

    // Returns the index-th child of a JSON array. The caller must keep index below list.size(),
    // since the iterator is advanced unchecked.
    static const ptree& At(const ptree& list, std::size_t index) {
        auto it = list.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(index));
        return it->second;
    }

    std::unique_ptr<surfacesim::Simulator> sim;
};

TEST_F(Picture, SaysWhatTheUnitsShowAndWhatTheHostHolds) {
    const ptree picture = Take();
    ASSERT_EQ(2u, picture.get_child("units").size());
    const ptree& master = At(picture.get_child("units"), 0);
    const ptree& extender = At(picture.get_child("units"), 1);
    EXPECT_EQ("Mackie Control", master.get<std::string>("model"));
    EXPECT_TRUE(master.get<bool>("master"));
    EXPECT_FALSE(extender.get<bool>("master"));
    EXPECT_EQ("online", master.get<std::string>("state"));
    const std::string upper = At(master.get_child("lcd"), 0).get_value<std::string>();
    EXPECT_EQ(0u, upper.find("Kick   Snare  Hi-Hat")) << upper;
    // One character per note, 128 in all. A lit LED shows as '1', as the Play check further on
    // reads at 0x5E.
    EXPECT_EQ(128u, master.get<std::string>("leds").size());
    // The master unit has eight strips plus the master fader, and the extender only its eight
    // strips.
    EXPECT_EQ(9u, master.get_child("faders").size()) << "eight strips and the master fader";
    EXPECT_EQ(8u, extender.get_child("faders").size());
    EXPECT_EQ(10u, master.get<std::string>("time").size());
    EXPECT_EQ("TR", master.get<std::string>("assignment"));
    const ptree& firstTrack = At(picture.get_child("host.tracks"), 0);
    EXPECT_EQ("Kick", firstTrack.get<std::string>("name"));
    EXPECT_EQ(1, firstTrack.get<int>("channel"));
    // ptree keeps values as text, so the boolean is compared as the string "false".
    EXPECT_EQ("false", picture.get<std::string>("host.transport.playing"));
    EXPECT_EQ(1, picture.get<int>("host.firstChannel"));
    EXPECT_EQ("transport.Play()", At(picture.get_child("calls"), 0).get_value<std::string>());
    // The motor position follows the host's volume.
    EXPECT_EQ(sim->Unit(0).Snapshot().Fader(0), At(master.get_child("faders"), 0).get_value<int>());
}

TEST_F(Picture, ThePagesInputBecomesWhatAUnitSends) {
    Input(R"({"type":"press","unit":0,"note":94})");
    Input(R"({"type":"release","unit":0,"note":94})");
    ptree picture = Take();
    EXPECT_EQ("true", picture.get<std::string>("host.transport.playing"));
    // Press and release of note 94 make the host play, and the plug-in then lights LED 0x5E on
    // unit 0.
    EXPECT_EQ('1', At(picture.get_child("units"), 0).get<std::string>("leds")[0x5E]) << sim->Unit(0).Snapshot().Render();

    // Index 9 is the tenth channel. The master's eight strips come first, so the XT's second strip
    // (strip 1) gives 8 + 2 = 10.
    const float before = sim->Session().GetTrack(sim->Session().Channels()[9]).volumeDb;
    // The fader is touched before it moves and untouched after, as a real motor fader reports it.
    // The volume is read only after the untouch.
    Input(R"({"type":"touch","unit":1,"strip":1})");
    Input(R"({"type":"fader","unit":1,"strip":1,"value":15000})");
    picture = Take();
    EXPECT_EQ("true", At(At(picture.get_child("units"), 1).get_child("touched"), 1).get_value<std::string>());
    Input(R"({"type":"untouch","unit":1,"strip":1})");
    const float after = sim->Session().GetTrack(sim->Session().Channels()[9]).volumeDb;
    EXPECT_GT(after, before) << "the XT's second fader drives channel 10";
    picture = Take();
    // The motor position must come back within 300 of the value the page set.
    EXPECT_NEAR(15000, At(At(picture.get_child("units"), 1).get_child("faders"), 1).get_value<int>(), 300)
        << "the motor holds the new volume's position";

    Input(R"({"type":"unplug","unit":1})");
    EXPECT_EQ("unplugged", At(Take().get_child("units"), 1).get<std::string>("state"));
    Input(R"({"type":"plug","unit":1})");
    EXPECT_EQ("online", At(Take().get_child("units"), 1).get<std::string>("state"));

    // These messages parse, but ApplyPageInput throws std::out_of_range: there is no unit 2, the
    // XT has no jog wheel, and the XT has no strip 8 (master fader).
    EXPECT_THROW(surfacesim::ApplyPageInput(*sim, surfacesim::ParsePageInput(R"({"type":"press","unit":2,"note":94})")),
                 std::out_of_range);
    EXPECT_THROW(surfacesim::ApplyPageInput(*sim, surfacesim::ParsePageInput(R"({"type":"jog","unit":1,"ticks":1})")),
                 std::out_of_range)
        << "an extender has no jog wheel";
    EXPECT_THROW(
        surfacesim::ApplyPageInput(*sim, surfacesim::ParsePageInput(R"({"type":"fader","unit":1,"strip":8,"value":1})")),
        std::out_of_range)
        << "nor a master fader";
}

} // namespace
