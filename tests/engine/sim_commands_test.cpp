/*
 * Checks how the engine drains queued simulator commands. Each test adds live or static aircraft
 * records to the global tables and pushes SimCommand values with gf_pushSimCommand. It then runs
 * whole passes of gf_SimCommands and checks the records, activationList, removalsToHandOver and
 * stand occupancy. Several tests rely on the commands of one pass being handled in the order they
 * were pushed, with records erased earlier in the pass already gone. The fixture reserves table
 * room so that references a test holds stay valid, and it clears the command queue and the stands
 * after each test.
 */
#include "engine_fixture.h"

#include "airports/stand.h"
#include "engine/neighbour_services.h"
#include "engine/sim_command_handling.h"
#include "engine/live_removal.h"
#include "engine/traffic_intake.h"
#include "liveries/dbase.h"
#include "liveries/match_summary.h"
#include "simlink/flight_plans.h"

#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

namespace enginetest {
namespace {

// The meaning of first and second depends on the type; for StaticCg they are the CG height and the
// pitch, and for GroundData the first is the reported ground value.
SimCommand command(SimCommandType type, std::uint32_t objectId, std::uint32_t key, double first = 0.0,
                   double second = 0.0)
{
    SimCommand c;
    c.type = type;
    c.objectId = objectId;
    c.key = key;
    c.first = first;
    c.second = second;
    return c;
}

// Each call is one engine pass, and activation delays are counted in passes, so the count matters
// exactly.
void drainPasses(int count)
{
    for (int i = 0; i < count; ++i)
        gf_SimCommands();
}

// Adds a static aircraft on stand id 0 with callsign "STA" plus the key. The key is set after
// gf_makeAircraftDescription, so the value the test passes is the one kept.
StaticAc& addStatic(std::uint32_t key, AcState state, std::uint32_t objectId = 0)
{
    AcIdentity id;
    id.callsign = "STA" + std::to_string(key);
    AcDescription desc = gf_makeAircraftDescription(id);
    desc.key = key;
    StaticAc& ac = staticAcTable.emplace_back(std::move(desc), 0, StandPose{}, false);
    ac.state = state;
    ac.objectId = objectId;
    return ac;
}

class SimCommands : public EngineTest {
protected:
    // Room enough that the records a test holds by reference never move.
    void SetUp() override
    {
        EngineTest::SetUp();
        liveAcTable.reserve(16);
        staticAcTable.reserve(16);
    }
    void TearDown() override
    {
        gf_clearSimCommands();
        standTable.clear();
        EngineTest::TearDown();
    }
};

TEST_F(SimCommands, LiveAircraftIsActivatedOnThe201stPassAfterBinding)
{
    addLive(0x3C6444, AcState::Creating, AcPhase::Taxi, position(48.1, 11.5, 0.0));
    gf_pushSimCommand(command(SimCommandType::LiveCreated, 40, 0x3C6444, 0.0, 3.5));
    // After 200 passes the aircraft is bound but still Creating, with 200 passes counted on its
    // activation entry.
    drainPasses(200); // the binding pass counts as the first
    LiveAc& ac = liveAcTable.front();
    EXPECT_EQ(ac.objectId, 40u);
    EXPECT_EQ(ac.groundMode, 1);
    EXPECT_EQ(ac.state, AcState::Creating);
    ASSERT_EQ(activationList.size(), 1u);
    EXPECT_EQ(activationList.front().reserved, 200u);
    // The 201st pass activates it and drops the entry.
    drainPasses(1);
    EXPECT_EQ(ac.state, AcState::InSim);
    EXPECT_TRUE(activationList.empty());
}

TEST_F(SimCommands, ARemovedAircraftsActivationGoesWithIt)
{
    addLive(0x3C6444, AcState::Creating, AcPhase::Taxi, position(48.1, 11.5, 0.0));
    gf_pushSimCommand(command(SimCommandType::LiveCreated, 40, 0x3C6444));
    // The binding put an activation entry in place; the removal below has to take it away.
    drainPasses(10);
    gf_pushSimCommand(command(SimCommandType::Removed, 40, 0));
    drainPasses(1);
    EXPECT_TRUE(liveAcTable.empty());
    EXPECT_TRUE(activationList.empty());
    // The same hex id received again makes a new buffered aircraft, which nothing activates.
    addLive(0x3C6444, AcState::Buffered, AcPhase::New, position(48.1, 11.5, 0.0));
    // Two hundred passes are enough to activate a bound aircraft, which shows that no stale entry
    // is left for this new buffered record.
    drainPasses(200);
    EXPECT_EQ(liveAcTable.front().state, AcState::Buffered);
}

TEST_F(SimCommands, ObjectIdsBelowThreeAreNotBound)
{
    addLive(0x3C6444, AcState::Creating, AcPhase::Taxi, position(48.1, 11.5, 0.0));
    // Object id 2 is below three, so the aircraft is neither bound nor given an activation entry.
    gf_pushSimCommand(command(SimCommandType::LiveCreated, 2, 0x3C6444));
    drainPasses(1);
    EXPECT_EQ(liveAcTable.front().objectId, 0u);
    EXPECT_TRUE(activationList.empty());
}

TEST_F(SimCommands, StaticEntryWaitsForItsAircraftAndRemovesAnUnwantedOne)
{
    gf_pushSimCommand(command(SimCommandType::StaticCreated, 77, 5));
    drainPasses(250);
    // Two hundred and fifty passes exceed the live activation delay, and the entry still waits
    // because no record with key 5 exists yet.
    ASSERT_EQ(activationList.size(), 1u); // no static aircraft with key 5 yet: looked up again
    StaticAc& ac = addStatic(5, AcState::Creating);
    ac.removeWhenCreated = 1;
    // Once the record exists, one pass binds object 77, shuts the aircraft down and hands its
    // object over for removal because of removeWhenCreated.
    drainPasses(1);
    EXPECT_TRUE(activationList.empty());
    EXPECT_EQ(ac.objectId, 77u);
    EXPECT_EQ(ac.state, AcState::Removing);
    EXPECT_EQ(ac.throttleStep, 0u); // shut down
    ASSERT_EQ(removalsToHandOver.size(), 1u);
    EXPECT_EQ(removalsToHandOver.front(), 77u);
}

TEST_F(SimCommands, RemovedObjectsEraseTheirRecordsAndSendRespawnsBack)
{
    addLive(0x100001, AcState::Removing, AcPhase::Taxi, position(48.1, 11.5), 41);
    LiveAc& respawn = addLive(0x100002, AcState::Respawning, AcPhase::Taxi, position(48.1, 11.5), 42);
    respawn.throttleStep = 2;
    respawn.flapsStep = 1;
    addLive(0x100003, AcState::Buffered, AcPhase::New, position(48.1, 11.5));
    addStatic(7, AcState::Removing, 43);
    for (std::uint32_t id : {41u, 42u, 43u, 0u})
        gf_pushSimCommand(command(SimCommandType::Removed, id, 0));
    drainPasses(1);
    ASSERT_EQ(liveAcTable.size(), 2u); // the buffered one (object id 0) stays
    // Erasing object 41 at index 0 moves the last record there, so the respawning record stays at
    // index 1.
    EXPECT_EQ(liveAcTable[0].desc.key, 0x100003u); // the last record took the erased one's place
    const LiveAc& back = liveAcTable[1];
    EXPECT_EQ(back.state, AcState::Buffered);
    EXPECT_EQ(back.objectId, 0u);
    // A respawn goes back to the buffer unbound, with throttle and flaps steps set to 5 and 4
    // whatever they were before.
    EXPECT_EQ(back.throttleStep, 5u);
    EXPECT_EQ(back.flapsStep, 4u);
    EXPECT_TRUE(staticAcTable.empty());
}

TEST_F(SimCommands, StaticCgOutsideItsRangeKeepsTheOldValueAndOddPitchesBecomeDefault)
{
    LiveAc& ac = addLive(0x100001, AcState::InSim, AcPhase::Taxi, position(48.1, 11.5), 41);
    const double deg = geo::kDegToRad;
    gf_pushSimCommand(command(SimCommandType::StaticCg, 41, 0, 10.0, 1.0 * deg));
    drainPasses(1);
    EXPECT_DOUBLE_EQ(ac.desc.staticCgHeight, 10.0);
    EXPECT_DOUBLE_EQ(ac.desc.staticPitch, 1.0 * deg);
    // Heights of 0.5 and 40 are rejected while 10 and 35 are accepted. A 3 degree pitch is never
    // kept: it becomes the default pitch the test expects.
    for (const double cg : {0.5, 40.0}) {
        gf_pushSimCommand(command(SimCommandType::StaticCg, 41, 0, cg, 3.0 * deg));
        drainPasses(1);
        EXPECT_DOUBLE_EQ(ac.desc.staticCgHeight, 10.0);
        EXPECT_DOUBLE_EQ(ac.desc.staticPitch, 0.012217304763960306);
    }
    // A height of 35 is accepted, and the negative pitch is replaced by the same default.
    gf_pushSimCommand(command(SimCommandType::StaticCg, 41, 0, 35.0, -1.0 * deg));
    drainPasses(1);
    EXPECT_DOUBLE_EQ(ac.desc.staticCgHeight, 35.0);
    EXPECT_DOUBLE_EQ(ac.desc.staticPitch, 0.012217304763960306);
    // Values that are not numbers are out of range as well, and never reach the ground pose.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    gf_pushSimCommand(command(SimCommandType::StaticCg, 41, 0, nan, nan));
    // In ground mode, a GroundData command would otherwise move the altitude; a NaN ground value
    // leaves the altitude at 100.
    ac.groundMode = 1;
    ac.pose.altitude = 100.0;
    gf_pushSimCommand(command(SimCommandType::GroundData, 41, 1, nan, 0.0));
    drainPasses(1);
    EXPECT_DOUBLE_EQ(ac.desc.staticCgHeight, 35.0);
    EXPECT_DOUBLE_EQ(ac.desc.staticPitch, 0.012217304763960306);
    EXPECT_DOUBLE_EQ(ac.pose.altitude, 100.0);
}

TEST_F(SimCommands, AFlightPlanThatCannotBeDeletedLeavesNoRecordBehind)
{
    LiveAc& ac = addLive(0x100001, AcState::Removing, AcPhase::Taxi, position(48.1, 11.5), 41);
    ac.flightPlanSet = 1;
    // A folder in the file's place cannot be removed as a file.
    const fs::path plan = gf_flightPlanFolderPath() / gf_flightPlanFileName(41);
    fs::create_directories(plan / "busy");
    gf_pushSimCommand(command(SimCommandType::Removed, 41, 0));
    EXPECT_NO_THROW(drainPasses(1));
    EXPECT_TRUE(liveAcTable.empty());
    // The log line is checked only after this wait, since the test needs the deletion attempt
    // finished first.
    gf_waitForFlightPlans();
    EXPECT_NE(logText().find("flight plan " + plan.string() + " not deleted"), std::string::npos);
    fs::remove_all(plan);
}

// An in-range reply brings a command per aircraft; records erased in the same drain move others,
// and a command for an erased object finds no record.
TEST_F(SimCommands, ObjectsAreFoundAfterRecordsMovedInOneDrain)
{
    // The Creating record sits at index 0, so the twelve bound records with ids 40 to 51 fill
    // indices 1 to 12.
    addLive(0x100100, AcState::Creating, AcPhase::Taxi, position(48.1, 11.5));
    for (std::uint32_t i = 0; i < 12; ++i)
        addLive(0x100000 + i, AcState::InSim, AcPhase::Taxi, position(48.1, 11.5), 40 + i);
    for (std::uint32_t i = 0; i < 12; ++i)
        gf_pushSimCommand(command(SimCommandType::GroundData, 40 + i, 0, 500.0 + i, 3.0));
    // Object 45 is at index 6, and erasing it moves the last record, object 51, there; the
    // GroundData for 45 that follows finds no record.
    gf_pushSimCommand(command(SimCommandType::Removed, 45, 0)); // 51 moves into its place
    gf_pushSimCommand(command(SimCommandType::GroundData, 45, 0, 900.0, 3.0));
    gf_pushSimCommand(command(SimCommandType::StaticCg, 51, 0, 20.0, 0.0));
    // An object bound in the same drain is found by its id right after.
    gf_pushSimCommand(command(SimCommandType::LiveCreated, 60, 0x100100));
    gf_pushSimCommand(command(SimCommandType::StaticCg, 60, 0, 21.0, 0.0));
    drainPasses(1);
    ASSERT_EQ(liveAcTable.size(), 12u);
    const LiveAc& moved = liveAcTable[6];
    EXPECT_EQ(moved.objectId, 51u);
    // Object 51 got the twelfth ground value, 500 + 11.
    EXPECT_EQ(moved.reportedGround, 511.0);
    EXPECT_EQ(moved.desc.staticCgHeight, 20.0);
    EXPECT_EQ(liveAcTable[0].objectId, 60u);
    EXPECT_EQ(liveAcTable[0].desc.staticCgHeight, 21.0);

    // The pass's erasure closes the gaps: the records after them move up, found by their ids.
    liveAcTable.eraseIf([](const LiveAc& ac) { return ac.objectId == 41 || ac.objectId == 43; });
    gf_pushSimCommand(command(SimCommandType::StaticCg, 51, 0, 22.0, 0.0));
    gf_pushSimCommand(command(SimCommandType::StaticCg, 44, 0, 23.0, 0.0));
    drainPasses(1);
    ASSERT_EQ(liveAcTable.size(), 10u);
    EXPECT_EQ(liveAcTable[4].objectId, 51u);
    EXPECT_EQ(liveAcTable[4].desc.staticCgHeight, 22.0);
    EXPECT_EQ(liveAcTable[3].objectId, 44u);
    EXPECT_EQ(liveAcTable[3].desc.staticCgHeight, 23.0);

    // Two records of one object id, another between them: the first is found, and once it has
    // gone, the other.
    addLive(0x100200, AcState::InSim, AcPhase::Taxi, position(48.1, 11.5), 70);
    addLive(0x100201, AcState::InSim, AcPhase::Taxi, position(48.1, 11.5), 71);
    addLive(0x100202, AcState::InSim, AcPhase::Taxi, position(48.1, 11.5), 70);
    gf_pushSimCommand(command(SimCommandType::StaticCg, 70, 0, 24.0, 0.0));
    drainPasses(1);
    EXPECT_EQ(liveAcTable[10].desc.staticCgHeight, 24.0);
    EXPECT_NE(liveAcTable[12].desc.staticCgHeight, 24.0);
    // eraseIf closes the gap, so 71 moves to index 10 and the second object 70 to index 11, which
    // then gets the next command.
    liveAcTable.eraseIf([](const LiveAc& ac) { return ac.desc.key == 0x100200; });
    gf_pushSimCommand(command(SimCommandType::StaticCg, 70, 0, 25.0, 0.0));
    drainPasses(1);
    ASSERT_EQ(liveAcTable.size(), 12u);
    EXPECT_EQ(liveAcTable[11].desc.key, 0x100202u);
    EXPECT_EQ(liveAcTable[11].desc.staticCgHeight, 25.0);
    EXPECT_NE(liveAcTable[10].desc.staticCgHeight, 25.0);
}

TEST_F(SimCommands, BlockedAircraftGoFromBufferOrSimulator)
{
    addLive(0x100001, AcState::Buffered, AcPhase::New, position(48.1, 11.5));
    addLive(0x100002, AcState::InSim, AcPhase::Taxi, position(48.1, 11.5), 42);
    addLive(0x100003, AcState::Creating, AcPhase::Taxi, position(48.1, 11.5));
    for (std::uint32_t key : {0x100001u, 0x100002u, 0x100003u})
        gf_pushSimCommand(command(SimCommandType::Block, 0, key));
    drainPasses(1);
    // A buffered aircraft has no object, so it is only marked to erase; the bound one becomes
    // Removing and is the single handover, and the Creating one is left alone.
    EXPECT_EQ(liveAcTable[0].erase, 1);
    EXPECT_EQ(liveAcTable[1].state, AcState::Removing);
    EXPECT_EQ(liveAcTable[2].state, AcState::Creating);
    EXPECT_EQ(removalsToHandOver.size(), 1u);
}

// A refused creation and a lost one (its object removed before it was bound, or refused for the
// object limit) both free the record; only the refusal counts against the livery, and only the
// lost live aircraft waits 30 s before its feed makes it again.
TEST_F(SimCommands, AFailedCreationErasesStaticUpToKey10000AndLiveAbove)
{
    LIGHT_AIRCRAFT.value = true;
    dbaseTables.ModelCodes.insert("C172");
    for (const SimCommandType type : {SimCommandType::CreateRefused, SimCommandType::CreateLost}) {
        const bool refused = type == SimCommandType::CreateRefused;
        SCOPED_TRACE(refused ? "refused" : "lost");
        // Passes are set by hand so that the 30 s wait can be checked at 2999 and at 3000 passes
        // after the failure.
        passCounter = 1000;
        standTable.clear();
        for (std::uint32_t id : {1u, 2u}) {
            standTable.emplace_back("A" + std::to_string(id), std::vector<ParkPosOption>{},
                                    StandPlacement{48.1, 11.5, 0.0}, 20.0, 0, 0, 0);
            standTable.back().id = id;
            standTable.back().occupied = true;
        }
        // A static aircraft that made way for a live one on stand 1 while its creation was queued.
        addStatic(10000, AcState::Creating).standId = 1;
        addStatic(9, AcState::Creating);
        LiveAc& live = addLive(10001, AcState::Creating, AcPhase::Parked, position(48.1, 11.5));
        const std::string title = refused ? "Refused livery" : "Lost livery";
        live.desc.liveryTitle = title;
        // The live aircraft holds stand 2, the second entry, so its failure has to free that
        // stand.
        gf_occupyStand(live, standTable[1]);
        gf_pushSimCommand(command(type, 0, 10000));
        gf_pushSimCommand(command(type, 0, 10001));
        drainPasses(1);
        ASSERT_EQ(staticAcTable.size(), 1u);
        EXPECT_EQ(staticAcTable.front().desc.key, 9u);
        EXPECT_TRUE(liveAcTable.empty());
        EXPECT_TRUE(standTable[0].occupied); // the live aircraft's: the static one never held it
        EXPECT_FALSE(standTable[1].occupied); // a refused aircraft frees the stand it held
        EXPECT_EQ(gf_isCreateFailure(title), refused);
        staticAcTable.clear();
        passCounter = 1000 + 2999;
        TrafficMessage early = message(10001, 2000.0, 48.1, 11.5, 0.0);
        lf_applyTrafficMessage(early);
        // The feed recreates a refused aircraft at once, but a lost one not yet.
        EXPECT_EQ(liveAcTable.size(), refused ? 1u : 0u);
        liveAcTable.clear();
        passCounter = 1000 + 3000;
        TrafficMessage late = message(10001, 2030.0, 48.1, 11.5, 0.0);
        lf_applyTrafficMessage(late);
        EXPECT_EQ(liveAcTable.size(), 1u);
        liveAcTable.clear();
    }
    gf_clearDbaseTables();
}

TEST_F(SimCommands, AFailingCommandDoesNotLoseTheOthers)
{
    LiveAc& broken = addLive(0x100001, AcState::Creating, AcPhase::Taxi, position(48.1, 11.5));
    // Clearing the stream makes binding this aircraft throw out_of_range, while the CreateRefused
    // queued after it must still be handled.
    broken.stream.clear();
    addStatic(9, AcState::Creating);
    gf_pushSimCommand(command(SimCommandType::LiveCreated, 40, 0x100001));
    gf_pushSimCommand(command(SimCommandType::CreateRefused, 0, 9));
    EXPECT_THROW(gf_SimCommands(), std::out_of_range);
    EXPECT_TRUE(staticAcTable.empty());
    // Nothing is left in the queue after the throw.
    EXPECT_TRUE(gf_takeSimCommands().empty());
}

TEST_F(SimCommands, AnAircraftRemovedBeforeItsActivationStaysRemoved)
{
    LiveAc& ac = addLive(0x3C6444, AcState::Creating, AcPhase::Taxi, position(48.1, 11.5, 0.0));
    gf_pushSimCommand(command(SimCommandType::LiveCreated, 40, 0x3C6444));
    drainPasses(10);
    // Removing it while its activation is pending takes the activation entry out; 200 more passes
    // then leave it Removing.
    gf_removeAc(ac);
    drainPasses(200);
    EXPECT_EQ(ac.state, AcState::Removing);
    EXPECT_TRUE(activationList.empty());
}

TEST_F(SimCommands, AnAircraftTakenOutWhileItsCreationIsUnderWayLeavesNoObject)
{
    // Its request not built yet, built and queued, and with the simulator.
    LiveAc& pending = addLive(0x100001, AcState::Creating, AcPhase::Taxi, position(48.1, 11.5));
    acToCreate.push_back(0x100001);
    LiveAc& queued = addLive(0x100002, AcState::Creating, AcPhase::Taxi, position(48.1, 11.5));
    liveCreationQueue.emplace_back().key = 0x100002;
    LiveAc& sent = addLive(0x100003, AcState::Creating, AcPhase::Taxi, position(48.1, 11.5));
    StaticAc& sentStatic = addStatic(9, AcState::Creating);
    // The static aircraft is passed through a StaticAc pointer alongside the live ones, so
    // gf_removeAc is called the same way for all four.
    for (StaticAc* ac : std::initializer_list<StaticAc*>{&pending, &queued, &sent, &sentStatic})
        gf_removeAc(*ac);
    EXPECT_TRUE(acToCreate.empty());
    EXPECT_TRUE(liveCreationQueue.empty());
    // Aircraft not yet with the simulator leave their queues and are only marked to erase; the one
    // already sent turns Removing.
    EXPECT_EQ(pending.erase, 1);
    EXPECT_EQ(queued.erase, 1);
    EXPECT_EQ(sent.state, AcState::Removing);
    gf_pushSimCommand(command(SimCommandType::LiveCreated, 40, 0x100003));
    gf_pushSimCommand(command(SimCommandType::StaticCreated, 41, 9));
    drainPasses(1);
    // The replies for the removed aircraft bind objects 40 and 41, which are handed over for
    // removal in the order the replies came.
    EXPECT_EQ(removalsToHandOver, (std::deque<std::uint32_t>{40, 41}));
    EXPECT_TRUE(activationList.empty());
    gf_removeAc(sent); // removed already: nothing more is queued
    EXPECT_EQ(removalsToHandOver.size(), 2u);
}

} // namespace
} // namespace enginetest
