// Stands for live aircraft and the parking options the engine learns and searches.

#include "engine_fixture.h"

#include "airports/apf_state.h"
#include "airports/stand.h"
#include "airports/static_parking_calc.h"
#include "engine/park_options.h"
#include "engine/static_parking.h"
#include "run/run_flags.h"

#include <gtest/gtest.h>

namespace enginetest {
namespace {

// One degree of latitude is sixty nautical miles of 1852 metres, 111120 metres, so dividing a
// distance north in metres by this gives its latitude offset in degrees.
constexpr double kMetresPerDegree = 1852.0 * 60.0;
// The default half wingspan of the test aircraft, in the same unit as stand radii once converted
// with kNmPerMetre.
constexpr double kHalfA320 = 0.0095; // nautical miles

// Only Cargo, Ramp and Heli change anything in addStand; a Gate stand gets all three constructor
// flags set to 1.
enum Kind { Gate, Ramp, Heli, Cargo };

// Places a stand on longitude 0 at northMetres north of the origin. The returned reference points
// into standTable and stays valid only while SetUp's reserve keeps the table from reallocating.
Stand& addStand(const std::string& name, double northMetres, double radiusMetres, Kind kind = Gate)
{
    const StandPlacement placement{northMetres / kMetresPerDegree, 0.0, 0.0};
    // Each of the last three flags is 1 unless the kind matches: Cargo clears the first, Ramp the
    // second, Heli the third; for example, Ramp passes 1, 0, 1.
    Stand& s = standTable.emplace_back(name, std::vector<ParkPosOption>{}, placement, radiusMetres,
                                       kind == Cargo ? 0 : 1, kind == Ramp ? 0 : 1, kind == Heli ? 0 : 1);
    // Ids count from 1, since the id is the table size after the insert; the neighbour ids and
    // standId values in the tests depend on this.
    s.id = static_cast<std::uint32_t>(standTable.size());
    return s;
}

// Builds a DLH A320 option for one weekday with the listed half-hour slots set in its hours
// bitset; a slot at or past the bitset's size would make set throw std::out_of_range.
ParkPosOption option(std::uint32_t day, std::initializer_list<int> slots, std::uint32_t number, std::uint32_t real = 1)
{
    ParkPosOption o;
    o.airl = "DLH";
    o.type = "A320";
    o.day = day;
    o.number = number;
    o.real = real;
    for (int slot : slots)
        o.hours.set(static_cast<std::size_t>(slot));
    return o;
}

class ParkOptionsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        clearAll();
        // emplace_back keeps earlier Stand references valid only up to 16 stands; the largest test
        // adds 11.
        standTable.reserve(16); // the tests keep references to the stands they add
        // Every test starts with RANDOM off; only the static-aircraft test turns it on.
        RANDOM.value = false;
    }
    void TearDown() override
    {
        clearAll();
        EngineTest::TearDown();
    }
    // Runs both before and after each test, so the global tables and the half-hour learning stamps
    // never carry over from one test to the next.
    static void clearAll()
    {
        standTable.clear();
        staticCandidates.clear();
        parkingCallsigns.clear();
        parkedStayers.clear();
        gf_clearHalfHourStamps();
        learnedUpdateCount = 0;
        userOnGround = false;
    }
    // Each call adds a live aircraft with the same hex key 0x3C6401, taxiing at the origin; each
    // test calls it at most once.
    static LiveAc& aircraft(AcCategory category = AcCategory::Large, double halfWingspan = kHalfA320)
    {
        LiveAc& ac = addLive(0x3C6401, AcState::InSim, AcPhase::Taxi, position(0.0, 0.0));
        ac.desc.category = category;
        ac.desc.halfWingspan = halfWingspan;
        ac.desc.registration = "D-AIAB";
        return ac;
    }
    // The stands lie on the same meridian, so a point built here is simply the difference in
    // metres from each stand.
    static LatLon north(double metres) { return {metres / kMetresPerDegree, 0.0}; }
};

TEST_F(ParkOptionsTest, ATooSmallStandIsTakenOnlyWithinTwentyMetresAndThenEnlarged)
{
    addStand("A1", 0.0, 10.0);
    LiveAc& ac = aircraft();
    EXPECT_EQ(lf_findNearestFreeStand(north(30.0), ac, 0.0297, false), standTable.end());
    EXPECT_EQ(standTable[0].radius, 10.0 * kNmPerMetre) << "a stand that is not taken keeps its size";

    // At 15 metres the small stand is taken, whereas at 30 metres it was not.
    const auto it = lf_findNearestFreeStand(north(15.0), ac, 0.0297, false);
    ASSERT_EQ(it, standTable.begin());
    EXPECT_TRUE(it->radiusChange);
    // The enlarged radius is derived from the aircraft's half wingspan, not from the stand's old
    // 10 metres.
    EXPECT_DOUBLE_EQ(it->radius, kHalfA320 - 0.0005399568034557236);
    EXPECT_EQ(learnedUpdateCount.load(), 1u);
}

TEST_F(ParkOptionsTest, HelipadsAndRotorcraftOnlyGoTogether)
{
    addStand("G1", 0.0, 40.0);
    LiveAc& heli = aircraft(AcCategory::Rotorcraft, 0.005);
    // A rotorcraft finds no place on a gate stand, only on the helipad added next, and the helipad
    // in turn refuses the same aircraft once it is Large.
    EXPECT_EQ(lf_findNearestFreeStand(north(5.0), heli, 0.0297, false), standTable.end());
    standTable.clear();
    addStand("H1", 0.0, 40.0, Heli);
    EXPECT_EQ(lf_findNearestFreeStand(north(5.0), heli, 0.0297, false), standTable.begin());
    heli.desc.category = AcCategory::Large;
    EXPECT_EQ(lf_findNearestFreeStand(north(5.0), heli, 0.0297, false), standTable.end());
}

TEST_F(ParkOptionsTest, WithTheStopFlagAStandUsedBeforeIsTheFallback)
{
    addStand("FAR", 70.0, 40.0).opts.push_back(option(1, {3}, 1));
    addStand("OCC", 0.0, 40.0).occupied = true;
    LiveAc& ac = aircraft();
    // The occupied stand is nearer, so with the stop flag true the search skips it for FAR, whose
    // only mark is the option it already holds.
    EXPECT_EQ(lf_findNearestFreeStand(north(0.0), ac, 0.0297, true), standTable.begin());
    EXPECT_EQ(lf_findNearestFreeStand(north(0.0), ac, 0.0297, false), standTable.end());
}

TEST_F(ParkOptionsTest, TheStandAtAPositionIsTheNearestWithin55MetresOnTheGround)
{
    addStand("A1", 0.0, 30.0);
    addStand("A2", 60.0, 30.0);
    userOnGround = true;
    // A2 is 20 metres away and A1 is 40 metres away, so the nearer stand wins.
    EXPECT_EQ(lf_standNameAtPosition(north(40.0)), "A2");
    EXPECT_EQ(lf_standNameAtPosition(north(-54.0)), "A1");
    EXPECT_EQ(lf_standNameAtPosition(north(-56.0)), "");
    // The same query made right after a miss still finds A1.
    EXPECT_EQ(lf_standNameAtPosition(north(-54.0)), "A1");
    standTable[0].name = "B1"; // a new load of the stand file, into the same buffer
    // Bumping the load counter announces the reload; the renamed stand sits at the same address,
    // and after the bump its new name is returned.
    ++standTableLoads;
    EXPECT_EQ(lf_standNameAtPosition(north(-54.0)), "B1");
    userOnGround = false;
    EXPECT_EQ(lf_standNameAtPosition(north(40.0)), "") << "in the air";
}

TEST_F(ParkOptionsTest, AKeyLearnsAtMostOnceInThreeHalfHoursAcrossMidnight)
{
    // Slots are half hours, so stamping day 1 slot 47 and then asking for day 2 slots 0 and 1
    // tests a window that crosses midnight.
    EXPECT_TRUE(lf_stampHalfHourSlot(gf_packDaySlot(1, 47), 7, false));
    EXPECT_FALSE(lf_stampHalfHourSlot(gf_packDaySlot(1, 47), 7, false));
    EXPECT_FALSE(lf_stampHalfHourSlot(gf_packDaySlot(2, 0), 7, false));
    EXPECT_FALSE(lf_stampHalfHourSlot(gf_packDaySlot(2, 1), 7, false));
    EXPECT_TRUE(lf_stampHalfHourSlot(gf_packDaySlot(2, 1), 7, true)) << "forced";
    // Day 2 slot 4 is three half hours after the forced stamp at slot 1, which is just far enough.
    EXPECT_TRUE(lf_stampHalfHourSlot(gf_packDaySlot(2, 4), 7, false));
    EXPECT_TRUE(lf_stampHalfHourSlot(gf_packDaySlot(2, 4), 8, false)) << "another key";
    gf_resetEngineQueues(); // a restart forgets the stamps
    EXPECT_TRUE(lf_stampHalfHourSlot(gf_packDaySlot(2, 4), 8, false));
}

TEST_F(ParkOptionsTest, ARealOptionIsLearnedAndFilledWhileTheAircraftStays)
{
    Stand& stand = addStand("A1", 0.0, 40.0);
    stand.opts.push_back(option(3, {}, 0)); // an empty entry at the end is dropped
    LiveAc& ac = aircraft();
    ac.desc.callsign.clear();
    // With an empty callsign nothing is learned at all.
    EXPECT_FALSE(lf_addRealParkPosOption(stand.id, ac, false, gf_packDaySlot(1, 10), false)) << "no callsign";
    ac.desc.callsign = "DLH4AB__";
    // "DLH4AB__" loses one trailing underscore, which gives the cs expected below.
    ASSERT_TRUE(lf_addRealParkPosOption(stand.id, ac, false, gf_packDaySlot(1, 10), false));
    ASSERT_EQ(stand.opts.size(), 1u);
    const ParkPosOption& o = stand.opts[0];
    EXPECT_EQ(o.number, 1u);
    EXPECT_EQ(o.cs, "DLH4AB_") << "one trailing '_' is taken off";
    EXPECT_EQ(o.day, 1u);
    EXPECT_EQ(o.real, 1u);

    // Three half hours later, leaving: the slots between are filled in.
    EXPECT_FALSE(lf_addRealParkPosOption(stand.id, ac, false, gf_packDaySlot(1, 13), true));
    EXPECT_EQ(stand.opts[0].hours, lf_hours2bitset("10,11,12,13"));
    EXPECT_EQ(stand.opts[0].csSuffix, "") << "the same callsign again";
    EXPECT_TRUE(stand.realOptionIndex.empty()) << "a leaving aircraft is forgotten";
    // A second stand shows the leaving rule when the option is newly created rather than updated.
    Stand& other = addStand("A2", 100.0, 40.0);
    EXPECT_TRUE(lf_addRealParkPosOption(other.id, ac, false, gf_packDaySlot(1, 13), true));
    EXPECT_TRUE(other.realOptionIndex.empty()) << "also when its option is new";

    // Too long a gap: only the slot itself is added, and the index entry is dropped.
    lf_addRealParkPosOption(stand.id, ac, false, gf_packDaySlot(1, 20), false);
    lf_addRealParkPosOption(stand.id, ac, false, gf_packDaySlot(1, 30), false);
    EXPECT_FALSE(stand.opts[0].hours.test(25));
    EXPECT_TRUE(stand.opts[0].hours.test(30));
    EXPECT_TRUE(stand.realOptionIndex.empty());
}

TEST_F(ParkOptionsTest, ParkingOverMidnightFillsBothWeekdays)
{
    // The stand already holds a day 2 option for the same registration, which is why the day 2
    // slot 1 also lands in opts[0].
    Stand& stand = addStand("A1", 0.0, 40.0);
    LiveAc& ac = aircraft();
    ac.desc.callsign = "DLH4AB";
    stand.opts.push_back(option(2, {5}, 1));
    stand.opts[0].reg = "D-AIAB";
    // Day 1 slot 46 to day 2 slot 1 is three half hours across midnight. The first day's share
    // gets a new day 1 option, and the second day's share gets a new day 2 option.
    ASSERT_TRUE(lf_addRealParkPosOption(stand.id, ac, false, gf_packDaySlot(1, 46), false));
    ASSERT_TRUE(lf_addRealParkPosOption(stand.id, ac, false, gf_packDaySlot(2, 1), false));
    ASSERT_EQ(stand.opts.size(), 3u);
    EXPECT_TRUE(stand.opts[1].hours.test(47)) << "the rest of the first day";
    EXPECT_EQ(stand.opts[2].day, 2u);
    EXPECT_TRUE(stand.opts[2].hours.test(0));
    EXPECT_TRUE(stand.opts[2].hours.test(1));
    EXPECT_TRUE(stand.opts[0].hours.test(1)) << "the day's option found first gets the slot";
}

TEST_F(ParkOptionsTest, AnOptionFromTheAirportFileIsNeverChanged)
{
    Stand& stand = addStand("A1", 0.0, 40.0);
    stand.opts.push_back(option(1, {3}, 1));
    stand.opts[0].reg = "D-AIAB";
    // A fixed option is left untouched, so learning slot 4 returns false and adds no hour.
    stand.opts[0].fixed = 1;
    LiveAc& ac = aircraft();
    ac.desc.callsign = "DLH4AB";
    EXPECT_FALSE(lf_addRealParkPosOption(stand.id, ac, false, gf_packDaySlot(1, 4), false));
    EXPECT_FALSE(stand.opts[0].hours.test(4));
    // Puts the aircraft into the index by hand, so that the leaving call has an entry it could
    // forget.
    stand.realOptionIndex[ac.desc.key] = {1, 3, 1};
    EXPECT_FALSE(lf_addRealParkPosOption(stand.id, ac, true, gf_packDaySlot(1, 4), true));
    EXPECT_TRUE(stand.realOptionIndex.contains(ac.desc.key))
        << "a frozen option returns before the leaving aircraft is forgotten";
    EXPECT_TRUE(lf_addSoftParkPosOption(stand.id, ac, false, gf_packDaySlot(1, 4))) << "a soft option is new";
    EXPECT_FALSE(lf_addSoftParkPosOption(stand.id, ac, false, gf_packDaySlot(1, 4))) << "its slot is known";
}

TEST_F(ParkOptionsTest, StandSearchRanksByKindAndSize)
{
    // KJFK is the park airport here, and its first letter 'K' is what the gate-first ranking looks
    // at.
    gf_setParkAirport({"KJFK", "JFK", 0.0, 0.0, 0.0});
    addStand("R1", 0.0, 20.0, Ramp);
    addStand("G1", 200.0, 20.0);
    LiveAc& ac = aircraft();
    const DaySlot t = gf_packDaySlot(1, 10);
    EXPECT_EQ(lf_searchStandForLiveAc(t, ac, false)->name, "G1") << "'K' airports: gates first";
    ac.desc.category = AcCategory::Buzjets;
    // Once the category is Buzjets, the ramp stand wins even though the gate stand also fits.
    EXPECT_EQ(lf_searchStandForLiveAc(t, ac, false)->name, "R1");
    standTable[0].ramp = false;
    EXPECT_EQ(lf_searchStandForLiveAc(t, ac, false), standTable.end()) << "a buzjet only ever takes a ramp stand";
}

TEST_F(ParkOptionsTest, AMatchingOptionOutranksACloserFitThatComesLater)
{
    gf_setParkAirport({"KJFK", "", 0.0, 0.0, 0.0});
    LiveAc& ac = aircraft();
    ac.desc.callsign = "DLH1";
    // Stand radii are given in metres, so both sizes are converted back from the nautical-mile
    // half wingspan.
    const double exact = kHalfA320 / kNmPerMetre;
    const double twoSteps = (kHalfA320 + 2 * 0.00755939524838013) / kNmPerMetre;
    addStand("BIG", 0.0, twoSteps).opts.push_back(option(3, {1}, 1));
    addStand("EXACT", 200.0, exact);
    const DaySlot t = gf_packDaySlot(1, 10);
    // BIG comes first and holds a DLH A320 option, and it outranks EXACT even though EXACT fits
    // the aircraft more closely.
    EXPECT_EQ(lf_searchStandForLiveAc(t, ac, false)->name, "BIG");
    std::swap(standTable[0], standTable[1]);
    EXPECT_EQ(lf_searchStandForLiveAc(t, ac, false)->name, "EXACT") << "the larger stand ranks above the best";
    standTable[1].opts.clear();
    // Now both stands have no options and the same radius, so the choice falls to table order.
    standTable[1].radius = standTable[0].radius;
    EXPECT_EQ(lf_searchStandForLiveAc(t, ac, false)->name, "BIG") << "of equals, the later one";
}

TEST_F(ParkOptionsTest, ASmallAirportFullyBookedIsSearchedHalfAnHourLater)
{
    gf_setParkAirport({"KJFK", "", 0.0, 0.0, 0.0});
    LiveAc& ac = aircraft();
    // Day 7 slot 47 is the last half hour of the week, so half an hour later is day 1 slot 0.
    const DaySlot t = gf_packDaySlot(7, 47);
    for (int i = 0; i < 10; ++i)
        addStand("G" + std::to_string(i), 100.0 * i, 40.0).opts.push_back(option(7, {47}, 1));
    // G4's day 7 option now covers slot 0 as well, and a second day 1 option books slot 0 again.
    standTable[4].opts[0].hours.set(0);
    standTable[4].opts.push_back(option(1, {0}, 2));
    // All ten stands are booked at day 7 slot 47, so any stand returned here comes from the search
    // made half an hour later.
    const auto it = lf_searchStandForLiveAc(t, ac, true);
    ASSERT_NE(it, standTable.end());
    EXPECT_NE(it->name, "G4") << "booked at slot 0 of Monday";
    // With an eleventh stand booked like the rest, the search returns nothing.
    addStand("G10", 1000.0, 40.0).opts.push_back(option(7, {47}, 1));
    EXPECT_EQ(lf_searchStandForLiveAc(t, ac, true), standTable.end());
}

TEST_F(ParkOptionsTest, CoupledCallsignsComeFromAnOptionAroundNow)
{
    addStand("A1", 0.0, 40.0).opts.push_back(option(2, {14}, 1));
    ParkPosOption& o = standTable[0].opts[0];
    o.cs = "DLH1";
    LiveAc& ac = aircraft();
    ac.desc.airline = "DLH";
    ac.desc.callsign = "DLH1_";
    // "DLH1_" loses its one underscore and then matches the option's cs "DLH1".
    lf_searchForCoupledCsAroundThisTime(gf_packDaySlot(2, 4), ac);
    EXPECT_TRUE(ac.desc.cs.empty()) << "no second callsign, nothing coupled";
    o.csSuffix = "DLH2";
    lf_searchForCoupledCsAroundThisTime(gf_packDaySlot(2, 3), ac);
    EXPECT_TRUE(ac.desc.cs.empty()) << "slot 14 is beyond 3 + 10";
    // From slot 4 the window reaches slot 14, which is 4 + 10.
    lf_searchForCoupledCsAroundThisTime(gf_packDaySlot(2, 4), ac);
    EXPECT_EQ(ac.desc.cs, "DLH1");
    EXPECT_EQ(ac.desc.csSuffix, "DLH2");
    ac.desc.cs.clear();
    ac.desc.callsign = "DLH1__";
    lf_searchForCoupledCsAroundThisTime(gf_packDaySlot(2, 4), ac);
    EXPECT_TRUE(ac.desc.cs.empty()) << "only one trailing '_' is taken off";
}

TEST_F(ParkOptionsTest, TestRangeLooksBackAndTellsHowFarBeforeMidnight)
{
    // Day 1 with slots 0 and 45 set, so that a look back from slot 2 finds slot 0 before midnight.
    const ParkPosOption o = option(1, {0, 45}, 1);
    std::int32_t reach = 0;
    EXPECT_TRUE(testRange(o, 2, 5, reach));
    EXPECT_EQ(reach, 3);
    EXPECT_FALSE(testRange(o, 44, 3, reach));
    EXPECT_LE(reach, 0);
    EXPECT_FALSE(testRange(o, 48, 1, reach)) << "slot 48 does not exist";
    // Counting back five half hours from day 1 slot 2 gives slots 1, 0, then day 7 slots 47, 46
    // and 45, since the week wraps from day 1 to day 7.
    EXPECT_EQ(gf_daySlotBefore(gf_packDaySlot(1, 2), 5), gf_packDaySlot(7, 45));
}

TEST_F(ParkOptionsTest, SearchStandsLooksBackIntoThePreviousDay)
{
    addStand("A1", 0.0, 40.0).opts.push_back(option(7, {45}, 1));
    std::vector<StaticCandidate> found;
    // Four half hours back from day 1 slot 2 reaches day 7 slot 46, one short of the option's slot
    // 45.
    lf_searchStands(gf_packDaySlot(1, 2), kRealOption, 4, found);
    EXPECT_TRUE(found.empty());
    lf_searchStands(gf_packDaySlot(1, 2), kSoftOption, 5, found);
    EXPECT_TRUE(found.empty()) << "a soft search takes no real option";
    // Five half hours back reaches slot 45, so the stand becomes a candidate and is marked taken.
    lf_searchStands(gf_packDaySlot(1, 2), kRealOption, 5, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].sortKey, 5u);
    EXPECT_TRUE(found[0].searchFlag);
    EXPECT_TRUE(standTable[0].taken);
}

TEST_F(ParkOptionsTest, SearchStandsSkipsOptionsFlyingLive)
{
    Stand& a = addStand("A1", 0.0, 40.0);
    a.opts.push_back(option(1, {10}, 1));
    a.opts[0].cs = "DLH1";
    a.opts[0].csSuffix = "DLH2";
    Stand& b = addStand("B1", 200.0, 40.0);
    b.opts.push_back(option(1, {10}, 1));
    b.opts[0].cs = "DLH3";
    // The second entry has a trailing underscore, and the test expects it to match B1's first
    // callsign "DLH3" all the same.
    parkingCallsigns = {"DLH2", "DLH3_"};
    std::vector<StaticCandidate> found;
    lf_searchStands(gf_packDaySlot(1, 10), kRealOption, 0, found);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(standTable[0].opts[0].number, 1u) << "second callsign live: skipped, kept";
    EXPECT_EQ(standTable[1].opts[0].number, 0u) << "first callsign live: cleared";
}

TEST_F(ParkOptionsTest, TheStaticAircraftOnAStandKeepsItsOptionEvenWhenCleared)
{
    RANDOM.value = true;
    Stand& a = addStand("A1", 0.0, 40.0);
    // Two options are in use and the third is cleared, with number 0, and carries the parked
    // static aircraft's callsign base.
    a.opts = {option(1, {10}, 1), option(1, {10}, 2), option(1, {10}, 0)};
    a.opts[2].cs = "DLH7";
    AcDescription parked;
    parked.airline = "DLH";
    parked.type = "A320";
    parked.callsign = "DLH7*";
    // The static aircraft stands on A1 through a.id, its callsign "DLH7*" tied to the cleared
    // option's "DLH7".
    staticAcTable.emplace_back(std::move(parked), a.id, StandPose{}, false);
    std::vector<StaticCandidate> found;
    lf_searchStands(gf_packDaySlot(1, 10), kRealOption, 0, found);
    EXPECT_TRUE(found.empty()) << "its cleared option leaves the stand without a candidate";
}

TEST_F(ParkOptionsTest, ACandidateBlocksItsNeighboursAndKeepsTheArrivalCallsignOnlyWhileStaying)
{
    Stand& a = addStand("A1", 0.0, 40.0);
    a.opts.push_back(option(1, {10, 11}, 1));
    a.opts[0].cs = "DLH1";
    a.opts[0].csSuffix = "DLH2";
    Stand& b = addStand("B1", 30.0, 40.0);
    b.opts.push_back(option(1, {10}, 1));
    // Neighbours are listed by id, so A1 (id 1) and B1 (id 2) block each other.
    a.neighbours = {2};
    b.neighbours = {1};
    std::vector<StaticCandidate> found;
    lf_searchStands(gf_packDaySlot(1, 10), kRealOption, 0, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].searchFlag) << "still there at slot 11";
    EXPECT_TRUE(standTable[1].neighbourBlocked);
    // A second search with a look back of one adds nothing, because A1 is taken and B1 is still
    // blocked.
    lf_searchStands(gf_packDaySlot(1, 10), kRealOption, 1, found);
    EXPECT_EQ(found.size(), 1u);

    // The flags from the first search are cleared by hand so that the search at slot 11 starts
    // fresh.
    standTable[0].taken = standTable[1].neighbourBlocked = false;
    found.clear();
    lf_searchStands(gf_packDaySlot(1, 11), kRealOption, 0, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found[0].searchFlag) << "gone at slot 12: shows its second callsign";
}

} // namespace
} // namespace enginetest
