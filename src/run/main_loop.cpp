/*
 * Drives the program's steady work: mainLoop runs a pass on a 10 ms grid, and each pass calls
 * lf_workOrva. While the simulator is not running, a reduced job set runs once every 100 passes.
 * While it runs, a pass acts only when it can take the tick flag, which another thread sets. It
 * then runs lf_everySecond and, chosen by tickCounter, jobs nested every 15, 30, 60, 1200 and
 * 86400 ticks. Other threads raise atomic request flags, which these jobs take and clear. An
 * exception from any job is logged and ends the loop.
 */
#include "run/main_loop.h"

#include "airports/airport_services.h"
#include "airports/parking_controls.h"
#include "airports/stand.h"
#include "airports/traffic_range.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/shell_port.h"
#include "engine/ac_records.h"
#include "engine/clearance.h"
#include "engine/live_removal.h"
#include "engine/park_options.h"
#include "engine/parked_removal.h"
#include "engine/parking_adjustments.h"
#include "engine/removal_rules.h"
#include "engine/update_pass.h"
#include "liveries/livery_services.h"
#include "params/control_port.h"
#include "params/parameters.h"
#include "params/window_fields.h"
#include "platform/thread_cpu_time.h"
#include "platform/timer_period.h"
#include "run/exit.h"
#include "run/run_flags.h"
#include "simlink/sim_client.h"
#include "simlink/sim_queues.h"
#include "simlink/sim_state.h"
#include "traffic/own_position.h"
#include "traffic/rt_link.h"
#include "traffic/traffic_queue.h"
#include "traffic/traffic_reader.h"
#include "traffic/traffic_status.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <new>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPass = std::chrono::milliseconds(10);
// Length of one watch period; the longest pass is kept and reset once per period.
constexpr auto kPassWatchPeriod = std::chrono::minutes(1);
// Only a longest pass strictly above this is logged.
constexpr auto kSlowPass = std::chrono::milliseconds(2);

// The longest work of a pass in each minute, logged when it left less than 8 of the 10 ms to
// sleep: a slow pass delays every aircraft's position write behind it. The pass's own processor
// time beside it tells its work from the waits (for the disk, or for a processor on a busy
// machine).
class PassTimeWatch {
public:
    // mainLoop passes its own start time, so the first report comes at least a minute later.
    explicit PassTimeWatch(Clock::time_point start) : periodEnd_(start + kPassWatchPeriod) {}

    // Must come before endPass in the same pass on the same thread: the processor time is that of
    // the calling thread.
    void startPass()
    {
        begin_ = Clock::now();
        cpuBegin_ = platform::currentThreadCpuTime();
    }

    void endPass()
    {
        const auto end = Clock::now();
        // The processor time is taken only for a new longest pass, so longestCpu_ always belongs
        // to longest_.
        if (end - begin_ > longest_) {
            longest_ = end - begin_;
            longestCpu_ = platform::currentThreadCpuTime() - cpuBegin_;
        }
        // The next period counts from the end of the pass that closed this one, not from the old
        // periodEnd_.
        if (end < periodEnd_)
            return;
        if (longest_ > kSlowPass)
            gf_log(fmt::format("{} Longest pass of the last minute: {:.1f} ms ({:.1f} ms of processor time)",
                               gf_utcClockNow(), lf_milliseconds(longest_), lf_milliseconds(longestCpu_)));
        longest_ = {};
        periodEnd_ = end + kPassWatchPeriod;
    }

private:
    template <typename Duration>
    static double lf_milliseconds(Duration d)
    {
        // Fractional milliseconds for the log, e.g. 2'500'000 ns gives 2.5.
        return std::chrono::duration<double, std::milli>(d).count();
    }

    Clock::time_point periodEnd_;
    Clock::time_point begin_;
    std::chrono::nanoseconds cpuBegin_{};
    Clock::duration longest_{};
    std::chrono::nanoseconds longestCpu_{};
};

// Passes left until the reduced jobs run while the flight is not running; at 10 ms a pass, 100 is
// about a second.
int notRunningCountdown = 100;

bool lf_exitRequested()
{
    return exitingFlag.load() || quitFlag.load();
}

// The periodic jobs log what they catch with their own name and pass it on to the main loop.
template <typename Job>
void lf_runJob(const char* name, Job job)
{
    try {
        job();
    } catch (const std::exception& e) {
        gf_log(fmt::format("{}: {}", name, e.what()));
        // Rethrown after logging, so mainLoop's catch ends the loop.
        throw;
    }
}

UserRangeSituation lf_userSituation()
{
    return {userOnGround.load(), userAc.altitude, {userAc.latitude, userAc.longitude}};
}

void lf_flushStaticRequest()
{
    // The exchange clears the request, so each request empties the statics once.
    if (!flushStaticRequestFlag.exchange(false))
        return;
    gf_removeAllStatics();
    if (!INITIAL_LOAD_ONLY.value.load()) {
        INITIAL_LOAD_ONLY.value = true; // in memory only
        gf_setCheckMark(INITIAL_LOAD_ONLY, true);
    }
}

// The first step of a requested recalculation collects the callsigns of the traffic for 15 ticks;
// the second adjusts the parking.
void lf_parkingRequest()
{
    if (!parkingRequestFlag.load())
        return;
    // Spread over two calls 15 ticks apart: the first only starts collecting and returns, leaving
    // parkingRequestFlag set and the controls disabled until the second.
    if (!parkingCollectingFlag.load()) {
        parkingCollectingFlag = true;
        gf_disableParkingControls();
        trafficReader.startCallsignCollection();
        return;
    }
    parkingCollectingFlag = false;
    gf_withdrawError();
    // The flag is cleared even when no adjustment runs.
    if (!gf_parkAirport().code.empty() && !standTable.empty())
        gf_parkingAdjustments();
    parkingRequestFlag = false;
}

void lf_everyMinuteJobs(std::uint32_t n)
{
    // Called when n is a multiple of 60; n = 1200 gives 20, n = 1260 gives 19, so it counts
    // minutes down from 20 to 1 over each 1200 ticks.
    g_mainWindow.renewalCountdown = 20 - ((n / 60) % 20);
    gf_invalidateStatusArea();
    if (n % 1200 != 0)
        return;
    gf_logNoMatchList();
    if (staticParkingActive.load() && !INITIAL_LOAD_ONLY.value.load() && !parkingRequestFlag.load())
        parkingRequestFlag = true;
    // Once a day of ticks the counter starts again at 0, which also restarts every modulus
    // schedule.
    if (n % 86400 != 0)
        return;
    tickCounter = 0;
    gf_logMatchingSummary();
    liveryByHexId.clear();
}

// The live aircraft in the simulator that are not parked, and the parked live and static aircraft.
void lf_updateParkedCounts()
{
    const auto moving = static_cast<std::uint64_t>(std::count_if(liveAcTable.begin(), liveAcTable.end(), [](const LiveAc& ac) {
        return ac.state == AcState::InSim && ac.phase != AcPhase::Parked;
    }));
    // exchange returns the old count, so the status area is redrawn only on a change.
    if (g_mainWindow.liveCount.exchange(moving) != moving)
        gf_invalidateStatusArea();
    const std::uint64_t parkedLive = gf_updateLiveParkTime(true);
    const std::uint64_t parkedStatic = gf_updateStaticParkTime(true);
    if (parkedLive != g_mainWindow.parkedLiveCount.load() || parkedStatic != g_mainWindow.parkedStaticCount.load()) {
        g_mainWindow.parkedLiveCount = parkedLive;
        g_mainWindow.parkedStaticCount = parkedStatic;
        gf_invalidateParkingBand();
    }
}

// One freshly spawned aircraft a tick: its coupled callsigns, and the static aircraft it replaces.
void lf_checkOneSpawnedAc()
{
    if (spawnCheckList.empty())
        return;
    // One key leaves the queue each tick; a key with no live aircraft is dropped unchecked.
    const std::uint32_t key = spawnCheckList.front();
    spawnCheckList.pop_front();
    if (LiveAc* ac = gf_findLiveAc(key))
        gf_checkSpawnedLiveAc(*ac);
}

void lf_keepClearOfUser()
{
    // On the ground only the ground rule applies, even when the air rule is on.
    if (userOnGround.load()) {
        if (COLLISION_USER_GND.value.load())
            gf_clearUserAcSurroundings();
        return;
    }
    if (!COLLISION_USER_AIR.value.load())
        return;
    // The scan stops at the first aircraft found in the user's way; the rest wait for the next
    // tick.
    for (LiveAc& ac : liveAcTable)
        if (gf_isInUsersWay(ac))
            return;
}

// Live aircraft moving on the ground keep clear of the parked static aircraft: each is tested
// again once it has moved.
void lf_keepLiveClearOfStatics()
{
    if (!COLLISION_LIVE_PARKED_GND.value.load() || staticAcTable.empty() || liveAcTable.empty())
        return;
    // Built once and shared by every test of this call.
    const StaticsByLatitude statics;
    for (LiveAc& ac : liveAcTable) {
        const bool moving = ac.phase == AcPhase::Taxi || ac.phase == AcPhase::ToStand;
        if (ac.groundMode == 0 || !moving || ac.state != AcState::InSim || ac.rollingOut != 0 || ac.takeoffRun != 0)
            continue;
        // An aircraft on the very same position as at its last test is skipped.
        if (ac.pose.latitude == ac.collisionTestLat && ac.pose.longitude == ac.collisionTestLon)
            continue;
        ac.collisionTestLat = ac.pose.latitude;
        ac.collisionTestLon = ac.pose.longitude;
        gf_collisionAvoidanceStatic(ac, statics);
    }
}

void lf_blockRequest()
{
    if (!blockRequestFlag.load())
        return;
    // With an empty callsign nothing is removed but the request is still cleared; only the first
    // in-simulator match is removed.
    if (const std::string callsign = BLOCK_CALLSIGN.getValue(); !callsign.empty()) {
        const auto it = std::find_if(liveAcTable.begin(), liveAcTable.end(), [&callsign](const LiveAc& ac) {
            return ac.desc.callsign == callsign && ac.state == AcState::InSim;
        });
        if (it != liveAcTable.end())
            gf_removeAc(*it);
    }
    blockRequestFlag = false;
}

void lf_removeStaticTwins()
{
    if (staticAcTable.empty())
        return;
    for (const LiveAc& ac : liveAcTable)
        gf_removeStaticTwin(ac);
}

} // namespace

void mainLoop()
{
    // The 10 ms passes sleep to the millisecond.
    const platform::FineTimerPeriod finePeriod;
    try {
        // True only for this first check; the periodic checks pass false.
        gf_checkForParkAirportUpdates(true);
        gf_updateReaderIndicators();
        tickCounter = 0;
        gf_reserveAcTables();
        auto deadline = Clock::now() + kPass;
        currentDaySlot = gf_dayAndHalfHour();
        gf_setAcceptTraffic(true);
        PassTimeWatch passTimes(Clock::now());
        for (;;) {
            passTimes.startPass();
            // A false result ends the loop after its pass time is recorded.
            const bool goOn = lf_workOrva();
            passTimes.endPass();
            if (!goOn)
                break;
            // Whole milliseconds left, truncated: less than one and the pass runs at once.
            if (std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count() > 0)
                std::this_thread::sleep_until(deadline);
            // A tick that this pass did not take aligns the grid to the simulator's second.
            if (tickFlag.load())
                deadline = Clock::now();
            // After an overrun the deadline stays in the past: with a 30 ms pass, the next passes
            // run back to back until the grid is caught up.
            deadline += kPass;
        }
    } catch (...) {
        // Any exception ends the loop; the fine timer period ends with the function.
        gf_reportCurrentException("mainLoop");
    }
}

bool lf_workOrva()
{
    // Without a running simulator no tick is needed; the loop ends only on an exit request.
    if (!simRunningFlag.load()) {
        lf_workSimNotRunning();
        return !lf_exitRequested();
    }
    try {
        gf_updateAI();
        gf_applyUserAcUpdates();
        bool pending = true;
        // A pass without a tick ends the loop on an exit too: a simulator that stalls with its
        // connection open sends no ticks, and a loop waiting for one would outlive the exit's wait
        // and run on over the aircraft tables while the exit removes their aircraft.
        if (!tickFlag.compare_exchange_strong(pending, false))
            return !lf_exitRequested();
        lf_everySecond();
        // An exit asked for during the second's jobs stops the pass before the tick-counted jobs.
        if (lf_exitRequested())
            return false;
        // Read after lf_everySecond raised it, so the first tick sees n = 1.
        const std::uint32_t n = tickCounter.load();
        if (n % 15 == 0) {
            lf_every5Seconds();
            // Returning here skips the later checks: at n = 240, divisible by 15 and 16, the park
            // airport check does not run.
            return true;
        }
        if (n % 16 == 0 && !parkingCollectingFlag.load())
            gf_checkForParkAirportUpdates(false);
        if (n % 59 == 0)
            gf_updateReaderIndicators();
        if (n % 61 == 0)
            lf_removeStaticTwins();
        return true;
    } catch (const std::bad_alloc& e) {
        gf_log(fmt::format("{}: {}", "lf_workOrva", e.what()));
        throw;
    } catch (const std::exception& e) {
        gf_log(fmt::format("{}: {}", "lf_workOrva", e.what()));
        throw;
    }
}

void lf_workSimNotRunning()
{
    lf_runJob("lf_workSimNotRunning", [] {
        // Only the first pass after the flight stops clears the buffers and logs.
        if (!flightNotRunningFlag.load()) {
            gf_setAcceptTraffic(false);
            flightNotRunningFlag = true;
            notRunningCountdown = 100;
            gf_clearPositionBuffers();
            gf_log(fmt::format("{} Flight not running", gf_utcClockNow()));
        }
        gf_SimCommands();
        gf_applyUserAcUpdates();
        // Decremented each pass; the jobs below run on every 100th.
        if (--notRunningCountdown > 0)
            return;
        lf_handleReReadRequest();
        lf_handleWindowRequests();
        gf_sendOwnPosition();
        notRunningCountdown = 100;
        lf_updateParkedCounts();
        currentDaySlot = gf_dayAndHalfHour();
    });
}

void lf_everySecond()
{
    // The exchange makes the first tick after a stop log the resume once.
    if (flightNotRunningFlag.exchange(false)) {
        gf_log(fmt::format("{} Flight resumed", gf_utcClockNow()));
        gf_setAcceptTraffic(true);
    }
    gf_shellTick();
    lf_updateParkedCounts();
    currentDaySlot = gf_dayAndHalfHour();
    // Raised before the jobs below, so they all see this tick's number.
    ++tickCounter;
    lf_checkOneSpawnedAc();
    lf_flushStaticRequest();
    lf_keepClearOfUser();
    lf_keepLiveClearOfStatics();
    lf_blockRequest();
    lf_handleWindowRequests();
}

void lf_every5Seconds()
{
    lf_runJob("lf_every5Seconds", [] {
        trafficReader.setReferencePosition({userAc.latitude, userAc.longitude});
        if (g_professionalEdition.load())
            lf_sendQs123(gf_simUnixTime());
        if (!reservedStand.empty())
            gf_clearReservedStand();
        lf_handleReReadRequest();
        lf_every15Seconds();
    });
}

void lf_every15Seconds()
{
    lf_runJob("lf_every15Seconds", [] {
        lf_parkingRequest();
        const TrafficStatus status = gf_trafficStatus();
        if (status.trafficIndicator == kIndicatorNoData || status.qnhIndicator == kIndicatorNoData)
            gf_updateReaderIndicators();
        // Reached only when n is a multiple of 15, so this holds on every second call, e.g. n = 60
        // but not n = 45.
        if (tickCounter.load() % 30 == 0)
            lf_every30Seconds();
    });
}

void lf_every30Seconds()
{
    lf_runJob("lf_every30Seconds", [] {
        if (matchingDepthChangedFlag.exchange(false))
            gf_clearNoMatchList();
        if (AUTO_RANGE.value.load())
            gf_chooseTrafficRange(lf_userSituation());
        if (readerErrorFlag.load()) {
            gf_reportError("1001: RT error");
            // Repeated every 30 seconds while the error lasts, but gf_requestExit ignores requests
            // while an exit is running.
            gf_requestExit(ExitReason::SystemError, 0);
        }
        const std::uint32_t n = tickCounter.load();
        // Nested in the 15 and 30 tick tests, so this runs at each multiple of 60.
        if (n % 60 == 0)
            lf_everyMinuteJobs(n);
    });
}

void lf_handleReReadRequest()
{
    // While parking is busy the request stays set and is retried on a later call.
    if (!rereadRequestFlag.load() || parkingBusyFlag.load())
        return;
    std::string message;
    if (gf_checkReservedStand(true, message))
        gf_reportMessage(message, true);
    gf_enableControl(g_rereadButton);
    gf_enableControl(DESTINATION);
    rereadRequestFlag = false;
}

void lf_handleWindowRequests()
{
    if (maxLiveRequestFlag.exchange(false))
        gf_applyMaxLive();
    if (navLightsRequestFlag.exchange(false))
        gf_applyNavLightsWhileParked();
    // The request is cleared even when automatic range is off, so it is then dropped.
    if (trafficRangeRequestFlag.exchange(false) && AUTO_RANGE.value.load())
        gf_chooseTrafficRange(lf_userSituation());
    lf_applyDestinationRequest();
}

void lf_applyDestinationRequest()
{
    // At most one destination request is applied per call.
    if (const std::optional<DestinationRequest> destination = gf_takeDestinationRequest())
        gf_setDestinationParkAirport(destination->code, destination->position);
}
