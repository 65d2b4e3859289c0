/*
 * Tests the exit machine, which runs at most one exit at a time and is started by gf_requestExit
 * from any thread; gf_waitForExitIdle waits until that exit is over. An exit runs named steps in a
 * fixed order: readers, aircraft, link, simconnect, flight plans, then reset and countdown for a
 * restart or final for the last exit. The tests watch those steps through an observer and watch
 * messages posted through the GUI queue. They check results in the log text, the saved parameter
 * document and the shared flags. FakeWorkThread holds a WorkThreadScope open until it is told to
 * end, so a test can keep an exit waiting for a work thread.
 */
#include "airports/apf_state.h"
#include "airports/stand.h"
#include "app/app_messages.h"
#include "app/gui_queue.h"
#include "app/message_line.h"
#include "params/names.h"
#include "params/parameter_store.h"
#include "params/park_airport.h"
#include "platform/stream_connection.h"
#include "run/exit.h"
#include "run/work_thread.h"
#include "simlink/sim_commands.h"
#include "support/limiter_clock.h"
#include "support/params_fixture.h"
#include "support/test_seams.h"
#include "traffic/own_position.h"
#include "traffic/rt_link.h"
#include "traffic/traffic_reader.h"

#include <gtest/gtest.h>


#include <condition_variable>
#include <fmt/format.h>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

using namespace std::chrono_literals;

namespace {

class ExitMachine : public paramstest::ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        // The short exit timings keep each test fast; TearDown passes an empty set to put them
        // back.
        gf_setExitTimings({1ms, 1ms, 1ms, 20ms});
        // These flags are globals that the exit machine changes, so each test starts them from the
        // same values.
        exitingFlag = false;
        quitFlag = false;
        restartFlag = false;
        exitReason = ExitReason::NotYetSet;
    }
    void TearDown() override
    {
        // Waiting for idle first means no exit is still running when its observer and message
        // handler are cleared below.
        ASSERT_TRUE(gf_waitForExitIdle(10s));
        gf_setExitStepObserver(nullptr);
        gf_setAppMessageHandler(nullptr);
        gf_setExitTimings({});
        ParamsTest::TearDown();
    }
    // Overlapping matches count, since the search goes on one character past each match: "aa"
    // appears twice in "aaa".
    std::size_t count(const std::string& text) const
    {
        const std::string log = logText();
        std::size_t n = 0;
        for (std::size_t pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1))
            ++n;
        return n;
    }
    // Reads the saved document rather than the value held in memory, so it shows what an exit
    // wrote out; a missing node gives an empty string.
    static std::string storedValue(const char* key)
    {
        pugi::xml_document document;
        EXPECT_TRUE(gf_loadParametersDocument(document));
        return document.select_node(gf_parameterQuery(key).c_str()).node().attribute("value").value();
    }
};

// A work thread of the test's own that ends when told to.
class FakeWorkThread {
public:
    // The constructor blocks until the thread is inside its scope, so an exit requested right
    // after construction already finds a work thread running.
    FakeWorkThread()
        : thread_([this] {
              WorkThreadScope scope;
              std::unique_lock lock(mutex_);
              started_ = true;
              changed_.notify_all();
              // The thread stays in its scope until end() sets release_.
              changed_.wait(lock, [this] { return release_; });
          })
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return started_; });
    }
    ~FakeWorkThread() { end(); }
    // end() can be called more than once: after the first join, the thread is no longer joinable
    // and the join is skipped.
    void end()
    {
        {
            // release_ is set under the mutex so the waiting thread cannot miss the change between
            // its check and its wait.
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool release_ = false;
    // thread_ is declared last, so the mutex, the condition variable and both flags are built
    // before the thread starts using them.
    std::thread thread_;
};

} // namespace

TEST_F(ExitMachine, ConcurrentRequestsStartOneExit)
{
    // Without the held work thread, the first exit could finish before the later requests came in,
    // and a second exit would be a valid result.
    FakeWorkThread work; // keeps the first exit running until every request was made
    std::vector<std::thread> requesters;
    // Odd i gives SimWasClosed and even i gives SystemError, so two kinds of request race each
    // other.
    for (int i = 0; i < 8; ++i)
        requesters.emplace_back([i] { gf_requestExit(i % 2 ? ExitReason::SimWasClosed : ExitReason::SystemError, 0); });
    for (std::thread& t : requesters)
        t.join();
    work.end();
    ASSERT_TRUE(gf_waitForExitIdle(10s));
    EXPECT_EQ(count("Exiting: "), 1u);
    EXPECT_FALSE(exitingFlag);
}

TEST_F(ExitMachine, FinalExitEmptiesDestinationAndBlockedCallsignARestartKeepsThem)
{
    gf_setParameterString(DESTINATION, "KLAX");
    gf_setParameterString(BLOCK_CALLSIGN, "DAL123");
    // A restart with zero seconds goes straight on, with no countdown message.
    gf_requestExit(ExitReason::Restart, 0);
    ASSERT_TRUE(gf_waitForExitIdle(10s));
    EXPECT_TRUE(restartFlag);
    EXPECT_EQ(storedValue("DESTINATION"), "KLAX");
    EXPECT_EQ(storedValue("BLOCK_CALLSIGN"), "DAL123");
    EXPECT_EQ(count("Restarting after"), 0u) << "no countdown for 0 seconds";

    // A final exit after the restart clears both values, as the two empty strings show.
    gf_requestExit(ExitReason::UserClosedSim, 0);
    ASSERT_TRUE(gf_waitForExitIdle(10s));
    EXPECT_FALSE(restartFlag);
    EXPECT_TRUE(quitFlag);
    EXPECT_EQ(storedValue("DESTINATION"), "");
    EXPECT_EQ(storedValue("BLOCK_CALLSIGN"), "");
    EXPECT_NE(logText().find("Exiting: RESTART\n"), std::string::npos);
    EXPECT_NE(logText().find("Exiting: USER CLOSED SIM\nUser closed Orvanta_P3D\n"), std::string::npos);
}

// A burst of drops shorter than the report's minute is told in full by the exit.
TEST_F(ExitMachine, TheExitWritesTheCommandDropsThatTheReportHeldBack)
{
    gf_clearSimCommands();
    // The limiter clock lets the first drop be logged at once and holds back the next two, leaving
    // two drops for the exit to report.
    testsupport::useLimiterClock(); // the first drop is logged at once, the next two are held back
    // Pushing three commands past kSimCommandLimit makes three drops.
    for (std::uint32_t i = 0; i < kSimCommandLimit + 3; ++i)
        gf_pushSimCommand({100000 + i, 0, 0, SimCommandType::GroundData, 0.0, 0.0});
    // The total is read before the exit so that the expected line can quote it.
    const std::uint64_t total = gf_droppedSimCommands();
    gf_requestExit(ExitReason::SimWasClosed, 0);
    ASSERT_TRUE(gf_waitForExitIdle(10s));
    // The clock is put back only after the exit is idle, because the exit's report uses that
    // clock.
    RepeatLimiter::setClock(nullptr);
    gf_clearSimCommands();
    EXPECT_EQ(count(fmt::format("2 commands dropped since the previous report, {} in all", total)), 1u);
}

TEST_F(ExitMachine, OnlyAPlainRestartSwitchesTheScansOff)
{
    for (ExitReason reason : {ExitReason::RestartIpp, ExitReason::Restart}) {
        SCAN_LIVERIES.value = true;
        SCAN_AIRPORTS.value = true;
        gf_requestExit(reason, 0);
        ASSERT_TRUE(gf_waitForExitIdle(10s));
        // RestartIpp keeps both scans on and Restart turns them off; Restart is last, so the saved
        // value ends as "false".
        const bool kept = reason == ExitReason::RestartIpp;
        EXPECT_EQ(SCAN_LIVERIES.value.load(), kept);
        EXPECT_EQ(SCAN_AIRPORTS.value.load(), kept);
        // After each restart the reset sets exitReason back to NotYetSet.
        EXPECT_EQ(exitReason.load(), ExitReason::NotYetSet) << "the reset forgets the reason";
    }
    EXPECT_EQ(storedValue("SCAN_LIVERIES"), "false");
}

TEST_F(ExitMachine, CountdownShowsEverySecondAndAFinalExitDuringItWins)
{
    gf_setExitTimings({1ms, 1ms, 1ms, 300ms});
    gf_requestExit(ExitReason::Restart, 3);
    // Wait until the countdown shows, then close the window.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // rfind at position 0 tests for the prefix; the loop polls until the countdown shows or 10
    // seconds pass.
    while (gf_messageLineState().text.rfind("Restarting after", 0) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(gf_messageLineState().text, "Restarting after 3 seconds");
    // A final exit that comes while the restart counts down cancels the restart, so restartFlag
    // ends false.
    gf_requestExit(ExitReason::UserClosedSim, 0);
    ASSERT_TRUE(gf_waitForExitIdle(10s));
    EXPECT_FALSE(restartFlag) << "the restart was cancelled";
    EXPECT_TRUE(quitFlag);
    // Two exits are logged: the restart and then the final one.
    EXPECT_EQ(count("Exiting: "), 2u);
    EXPECT_NE(logText().find("Restarting after 3 seconds\n\n\n\n\n\n"), std::string::npos);
    EXPECT_NE(logText().find("Exiting: USER CLOSED SIM"), std::string::npos);
    EXPECT_EQ(storedValue("DESTINATION"), "");
}

TEST_F(ExitMachine, ARestartWaitsForThePreviousWorkThread)
{
    FakeWorkThread work;
    gf_requestExit(ExitReason::Restart, 0);
    // With the fake thread still open, the exit stays busy; 300 ms of waiting fails and
    // exitingFlag stays set.
    EXPECT_FALSE(gf_waitForExitIdle(300ms)) << "the reset must not run beside the old work thread";
    EXPECT_TRUE(exitingFlag);
    // Releasing the thread lets the waiting restart finish.
    work.end();
    ASSERT_TRUE(gf_waitForExitIdle(10s));
    EXPECT_FALSE(exitingFlag);
}

TEST_F(ExitMachine, CountdownMessages)
{
    // A countdown of zero seconds logs nothing.
    lf_restartCountdown(0);
    EXPECT_EQ(count("Restarting"), 0u);
    gf_setExitTimings({1ms, 1ms, 1ms, 1ms});
    std::vector<std::string> shown;
    // The sink collects the message line each time it changes: two seconds give two messages, and
    // the last one uses the singular "second".
    gf_setMessageLineSink([&shown] { shown.push_back(gf_messageLineState().text); });
    lf_restartCountdown(2);
    gf_setMessageLineSink(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"Restarting after 2 seconds", "Restarting after 1 second"}));
}

namespace {

// These are shared by the test thread and the exit thread, which runs the observer and the
// handler, so every access takes recordMutex.
std::mutex recordMutex;
std::vector<std::string> steps;
std::vector<AppMessage> posted;

void lf_recordPosted(AppMessage message)
{
    std::lock_guard lock(recordMutex);
    posted.push_back(message);
}

} // namespace

TEST_F(ExitMachine, StepsRunInTheirOrderAndEndInTheWindowsMessage)
{
    steps.clear();
    posted.clear();
    gf_setExitStepObserver([](std::string_view step) {
        std::lock_guard lock(recordMutex);
        steps.emplace_back(step);
    });
    gf_setAppMessageHandler(lf_recordPosted);
    // Messages posted by the exit wait in the queue until gf_drainGuiQueue hands them to the
    // handler on this thread.
    gf_openGuiQueue(nullptr); // this thread stands in for the window's
    // A one-second restart adds the countdown step after the reset; the restart posts StartUp, and
    // the final exit after it posts FinalExit.
    gf_requestExit(ExitReason::Restart, 1);
    ASSERT_TRUE(gf_waitForExitIdle(10s));
    gf_requestExit(ExitReason::SimWasClosed, 0);
    ASSERT_TRUE(gf_waitForExitIdle(10s));
    gf_drainGuiQueue();
    gf_closeGuiQueue();
    // The lock keeps the exit thread from recording while the vectors are compared.
    std::lock_guard lock(recordMutex);
    const std::vector<std::string> expected{"readers", "aircraft", "link", "simconnect", "flight plans", "reset",
                                            "countdown", "readers", "aircraft", "link", "simconnect",
                                            "flight plans", "final"};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(posted, (std::vector<AppMessage>{AppMessage::StartUp, AppMessage::FinalExit}));
}

// A SimConnect thread slow to end makes the exit look hung: what was learned at the park airport
// is saved before the exit waits for that thread, so that killing the program loses nothing.
TEST_F(ExitMachine, WhatWasLearnedIsSavedBeforeTheExitWaitsForTheSimConnectThread)
{
    fs::create_directories(g_learnedStockFolder);
    const fs::path learned = g_learnedStockFolder / "KLAX.xml";
    // A park airport with one manual stand and one learned update gives the exit something learned
    // to write to the file.
    gf_setParkAirport({"KLAX", "LAX", 33.94, -118.41, 125.0});
    parkApfInfo = {"Los Angeles Intl", "stock", 125, learned.string()};
    standTable.push_back(Stand("A1", {}, {33.94, -118.41, 0.0}, 30.0, 1, 1, 1));
    standTable.back().manual = true;
    standsLoaded = true;
    learnedUpdateCount = 1;
    // A static local needs no capture, so the observer on the exit thread can set it.
    static std::atomic<bool> savedBeforeTheWait{false};
    savedBeforeTheWait = false;
    gf_setExitStepObserver([learned](std::string_view step) {
        if (step == "simconnect")
            savedBeforeTheWait = fs::exists(learned);
    });
    gf_requestExit(ExitReason::SimWasClosed, 0);
    ASSERT_TRUE(gf_waitForExitIdle(10s));
    EXPECT_TRUE(savedBeforeTheWait.load());
    // parkApfInfo is global and is cleared so later tests do not see KLAX.
    parkApfInfo = {};
}

TEST_F(ExitMachine, AnExceptionInTheExitThreadIsReportedAndTheProgramStillEnds)
{
    posted.clear();
    gf_setAppMessageHandler(lf_recordPosted);
    gf_setExitStepObserver([](std::string_view step) {
        if (step == "link")
            throw std::runtime_error("link would not close");
    });
    // restartFlag starts true so the test can show that the failed exit clears it.
    restartFlag = true;
    gf_openGuiQueue(nullptr);
    gf_requestExit(ExitReason::Restart, 0);
    ASSERT_TRUE(gf_waitForExitIdle(10s));
    gf_drainGuiQueue();
    gf_closeGuiQueue();
    // The error is logged under FinalExit, and the restart becomes a final exit.
    EXPECT_NE(logText().find("Error FinalExit: link would not close\n"), std::string::npos);
    EXPECT_FALSE(exitingFlag) << "later exit requests still get through";
    EXPECT_FALSE(restartFlag);
    {
        std::lock_guard lock(recordMutex);
        EXPECT_EQ(posted, (std::vector<AppMessage>{AppMessage::FinalExit})) << "a final exit, not a restart";
    }
    // The new request goes through, which shows the failed exit left the machine ready again.
    gf_setExitStepObserver(nullptr);
    gf_requestExit(ExitReason::UserClosedSim, 0);
    ASSERT_TRUE(gf_waitForExitIdle(10s));
    EXPECT_NE(logText().find("Exiting: USER CLOSED SIM"), std::string::npos);
}

namespace {

// A RealTraffic client of the test that connects and then says nothing.
std::unique_ptr<platform::StreamConnection> lf_connectSilentClient(std::uint16_t port)
{
    // A failed connect is recorded by EXPECT_TRUE and returns null; callers check the pointer
    // before using it.
    auto client = platform::StreamConnection::openTcp(false, "127.0.0.1", std::to_string(port), 5s);
    EXPECT_TRUE(client);
    return client;
}

// Reads from the client up to the text, or to the end of the stream; true when the text came.
bool lf_clientReceives(platform::StreamConnection& client, std::string_view text)
{
    std::string received;
    std::uint8_t buffer[256];
    // The whole received text is searched each pass, so a match split across two reads is still
    // found.
    while (received.find(text) == std::string::npos) {
        const platform::StreamIo io = client.read(buffer);
        if (io.state == platform::StreamIo::State::Pending) {
            // Pending means no data yet: wait until the stream can be read, then try again.
            client.wait(false);
            continue;
        }
        // Any state other than Done or Pending ends the search without the text.
        if (io.state != platform::StreamIo::State::Done)
            return false;
        received.append(reinterpret_cast<const char*>(buffer), io.count);
    }
    return true;
}

void lf_clientSends(platform::StreamConnection& client, std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // Partial writes move sent forward until every byte is out; ASSERT_EQ returns from this
    // function on a failed write.
    for (std::size_t sent = 0; sent < text.size();) {
        const platform::StreamIo io = client.write({bytes + sent, text.size() - sent});
        if (io.state == platform::StreamIo::State::Pending) {
            client.wait(true);
            continue;
        }
        ASSERT_EQ(io.state, platform::StreamIo::State::Done);
        sent += io.count;
    }
}

} // namespace

// A close or restart while the work thread waits on the RealTraffic link: in accept for the first
// client, in recv for its version, in accept for a client that went away, in send to a client
// that answered its version and then reads nothing. The exit wakes it before it waits for it, so
// the exit ends without its bound.
TEST_F(ExitMachine, AWorkThreadWaitingOnTheRealTrafficLinkIsWokenByTheExit)
{
    enum class Wait { FirstClient, VersionReply, ReturningClient, ClientThatStopsReading };
    ExitTimings timings{1ms, 1ms, 1ms, 1ms};
    // An hour-long bound for the work thread means an exit that waited for it would fail the 20
    // second check below; the exit ends in time only if it wakes the thread.
    timings.workThreadEnd = std::chrono::hours(1);
    gf_setExitTimings(timings);
    gf_setRtSendPatienceForTest(std::chrono::hours(1)); // only the exit ends a send
    for (const Wait wait :
         {Wait::FirstClient, Wait::VersionReply, Wait::ReturningClient, Wait::ClientThatStopsReading}) {
        SCOPED_TRACE(static_cast<int>(wait));
        // The final exit of an earlier pass keeps its reason, so each pass sets it back.
        exitReason = ExitReason::NotYetSet; // the final exit keeps its reason
        quitFlag = false;
        rtClientLocal = true;
        gf_storeOwnPosition({0.0, 0.0, 0.0, 1000.0, 0.0, 33.94, -118.4});
        // The server is given port "0"; the port it bound is read later through
        // gf_realTrafficServerPort.
        gf_startRealTrafficServer("0");
        std::promise<void> entered;
        std::thread work([&] {
            WorkThreadScope scope;
            // Signalled inside the scope, so the exit is requested only once the work thread runs.
            entered.set_value();
            if (wait == Wait::ReturningClient)
                gf_sendOwnPosition();
            else if (lf_connectRealTraffic() && wait == Wait::ClientThatStopsReading) {
                // More than the buffers of both ends hold: this send waits for the client.
                sendDataPacket(std::string(std::size_t{64} << 20, 'x'));
            }
        });
        entered.get_future().wait();
        std::unique_ptr<platform::StreamConnection> client;
        if (wait == Wait::VersionReply || wait == Wait::ClientThatStopsReading) {
            client = lf_connectSilentClient(gf_realTrafficServerPort());
            ASSERT_TRUE(client && lf_clientReceives(*client, "Qs999=version\r\n"));
        }
        if (wait == Wait::ClientThatStopsReading) {
            lf_clientSends(*client, "{\"version\":\"10.0\",\"level\":2}\r\n");
            // The first byte of the send has come: the send is under way. The client reads no more.
            ASSERT_TRUE(lf_clientReceives(*client, "x"));
        }
        // Only the first kind of wait is tested with a close; the other three are tested with
        // RestartIpp.
        gf_requestExit(wait == Wait::FirstClient ? ExitReason::UserClosedSim : ExitReason::RestartIpp, 0);
        const bool ended = gf_waitForExitIdle(20s);
        // If the exit hung, closing the client and the server frees the blocked thread so join
        // does not hang the test.
        if (!ended) {
            client.reset(); // ends a send to it
            gf_closeRealTrafficServer(); // lets the test end
        }
        work.join();
        ASSERT_TRUE(ended) << "the exit waited for a work thread blocked on the link";
        // Only the VersionReply client can look for the goodbye; the other client's stream is
        // filled with the large send first.
        if (client && wait != Wait::ClientThatStopsReading)
            EXPECT_TRUE(lf_clientReceives(*client, "exit\r\n")) << "the woken link still says goodbye";
        EXPECT_EQ(count("waiting for the work thread to end"), 0u);
    }
    // Puts back the send patience and the shared link state for the tests that follow.
    gf_setRtSendPatienceForTest(kRtSendPatience);
    gf_storeOwnPosition({});
    rtClientLocal = false;
}

// A close goes on without it; a restart ends the program instead of starting a second work thread.
TEST_F(ExitMachine, AWorkThreadThatDoesNotEndIsLeftBehindAfterTheBound)
{
    ExitTimings timings{1ms, 1ms, 1ms, 1ms};
    // With a 50 ms bound, the fake thread, which never ends by itself, makes each exit go on
    // without it.
    timings.workThreadEnd = 50ms;
    gf_setExitTimings(timings);
    for (const ExitReason reason : {ExitReason::UserClosedSim, ExitReason::Restart}) {
        SCOPED_TRACE(gf_exitReasonName(reason));
        quitFlag = false;
        posted.clear();
        gf_setAppMessageHandler(lf_recordPosted);
        gf_openGuiQueue(nullptr);
        // The thread ends when work is destroyed at the end of each pass, after the exit has
        // already gone on.
        FakeWorkThread work;
        gf_requestExit(reason, 0);
        ASSERT_TRUE(gf_waitForExitIdle(20s));
        gf_drainGuiQueue();
        gf_closeGuiQueue();
        // Only the close sets quitFlag; the restart also ends the program, and both post only
        // FinalExit.
        EXPECT_EQ(quitFlag, reason == ExitReason::UserClosedSim);
        EXPECT_NE(logText().find("===> the work thread did not end, the exit goes on without it"), std::string::npos);
        std::lock_guard lock(recordMutex);
        EXPECT_EQ(posted, (std::vector<AppMessage>{AppMessage::FinalExit}));
    }
    EXPECT_NE(logText().find("The work thread did not end: Orvanta_P3D closes instead of restarting"),
              std::string::npos);
}
