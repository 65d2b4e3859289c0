// The livery matching: which step finds a title at which MATCHING_DEPTH, how cargo, special and
// refused titles are treated, and the differences of a static aircraft.

#include "airports/stand.h"
#include "engine/livery_choice.h"
#include "tables_test_fixture.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Every test starts from the TablesTest setup with RANDOM off and LOG on, since several tests read
// logText(). It also names which models are large, heavy and rotorcraft, because the similar-model
// and any-livery steps compare these size classes.
class MatchingTest : public tablestest::TablesTest {
protected:
    void SetUp() override
    {
        TablesTest::SetUp();
        RANDOM.value = false;
        LOG.value = true;
        dbaseTables.LargeModels = {"A320", "A321", "B738"};
        dbaseTables.HeavyModels = {"B744"};
        dbaseTables.RotorcraftModels = {"EC35", "EC45"};
    }

    // Builds a live aircraft from the given fields: the callsign is the airline plus "1" (for
    // example "BAW1"), and the cargo flag is stored as 1 or 0.
    static LiveAc live(const std::string& airline, const std::string& type, const std::string& registration = "",
                       AcCategory category = AcCategory::Large, bool cargo = false)
    {
        AcDescription desc;
        desc.airline = airline;
        desc.type = type;
        desc.callsign = airline + "1";
        desc.registration = registration;
        desc.category = category;
        desc.cargo = cargo ? 1 : 0;
        return LiveAc(StreamPosition{}, desc, 0.0);
    }
    // Takes the aircraft by value, so matching writes only to the copy; it returns the chosen
    // title, and an empty string means no step matched.
    static std::string match(LiveAc ac)
    {
        gf_matchLiveLivery(ac);
        return ac.desc.liveryTitle;
    }
    // Copies the six MatchStepCounters into a vector so that ElementsAre can check every counter
    // in one comparison.
    static std::vector<std::uint64_t> counters() { return {MatchStepCounters.begin(), MatchStepCounters.end()}; }
};

TEST_F(MatchingTest, DepthOneMatchesOnlyByRegistration)
{
    // At depth 1 only the registration step runs: "GEUPA" still reaches the title mapped to
    // "G-EUPA", while "G-EUPB" gets nothing even though BAW A320 titles exist.
    MATCHING_DEPTH.value = 1;
    install({{"BAW", "A320", "BA 320"}, {"BAW", "A320", "BA 320 retro"}});
    mapRegcode("G-EUPA", "BA 320 retro");
    EXPECT_EQ(match(live("BAW", "A320", "GEUPA")), "BA 320 retro") << "a spelling variant of the registration";
    EXPECT_EQ(match(live("BAW", "A320", "G-EUPB")), "");
    // Only the first counter moves, once, for the registration hit; the failed second match adds
    // nothing.
    EXPECT_THAT(counters(), ElementsAre(1, 0, 0, 0, 0, 0));
    EXPECT_THAT(logText(), HasSubstr(" =1= BA 320 retro"));
}

TEST_F(MatchingTest, AirlineStepsKeepPassengersOutOfFreighters)
{
    // At depth 2 the FedEx livery is cargo-only, so the passenger FDX gets no title and the cargo
    // FDX does. A cargo BAW finds only a passenger livery and takes it.
    MATCHING_DEPTH.value = 2;
    install({{"FDX", "B744", "FedEx 744", true}, {"BAW", "B744", "BA 744"}, {"ZZZ", "C172", "Generic 172"}});
    EXPECT_EQ(match(live("FDX", "B744", "", AcCategory::Heavy)), "") << "a passenger aircraft never gets a cargo livery";
    EXPECT_EQ(match(live("FDX", "B744", "", AcCategory::Heavy, true)), "FedEx 744");
    EXPECT_EQ(match(live("BAW", "B744", "", AcCategory::Heavy, true)), "BA 744") << "cargo falls back to passenger";
    EXPECT_EQ(match(live("PVT", "C172", "", AcCategory::Light)), "Generic 172");
    EXPECT_EQ(match(live("DLH", "C172", "", AcCategory::Light)), "") << "the generic step needs depth 3";
    // Two airline-step hits land in counter 1 (FDX cargo and BAW cargo); the PVT generic hit lands
    // in counter 3.
    EXPECT_THAT(counters(), ElementsAre(0, 2, 0, 1, 0, 0));
}

TEST_F(MatchingTest, StepTwoAlsoTriesTheAirlineOfTheRegistrationRecord)
{
    MATCHING_DEPTH.value = 2;
    // The registration record gives D-ABCD the airline TUI, separate from the airline the aircraft
    // reports.
    dbaseTables.DbaseRegcodes["D-ABCD"] = {"TUI", "B738", "TUI", false};
    install({{"TUI", "B738", "TUI 738"}, {"XYZ", "B738", "XYZ 738"}});
    EXPECT_EQ(match(live("ABC", "B738", "D-ABCD")), "TUI 738");
    // XYZ has its own B738 livery yet gets TUI 738, so the registration's airline is tried before
    // the aircraft's own; both hits count in counter 1.
    EXPECT_EQ(match(live("XYZ", "B738", "D-ABCD")), "TUI 738") << "the registration's airline wins";
    EXPECT_EQ(MatchStepCounters[1], 2U);
}

TEST_F(MatchingTest, StepThreeTakesSimilarModelsOfTheSameSizeClass)
{
    MATCHING_DEPTH.value = 3;
    // The group puts the A320, A321 and B744 together, but only the A321 shares the A320's large
    // class.
    dbaseTables.SimilarGroups = {{"A320", "A321", "B744"}};
    install({{"BAW", "B744", "BA 744"}, {"DLH", "A321", "LH 321"}, {"DLH", "B744", "LH 744"}});
    // Runs after the group and the liveries are in place, so the similar-model lists can be built
    // from both.
    gf_buildSimilarModelGroups();
    // DLH has no A320 livery, so its A321 livery stands in; BAW has only a B744 livery, which is
    // heavy, so it gets nothing.
    EXPECT_EQ(match(live("DLH", "A320")), "LH 321");
    EXPECT_EQ(match(live("BAW", "A320")), "") << "a heavy model does not stand in for a large one";
    EXPECT_EQ(MatchStepCounters[2], 1U);
}

TEST_F(MatchingTest, OnlySmallAircraftFallThroughToAnyLiveryOfTheirModel)
{
    MATCHING_DEPTH.value = 4;
    dbaseTables.SimilarGroups = {{"EC35", "EC45"}};
    // Depth 4 adds the generic and any-livery steps: the heavy B744 still gets nothing from
    // another airline's BA 744.
    install({{"BAW", "B744", "BA 744"}, {"ADA", "EC45", "ADAC 145"}, {"ZZZ", "A320", "Generic 320"}});
    gf_buildSimilarModelGroups();
    EXPECT_EQ(match(live("DLH", "B744", "", AcCategory::Heavy)), "");
    EXPECT_EQ(match(live("DLH", "A320")), "Generic 320") << "depth 4 tries the generic livery for every class";
    // The rotorcraft EC45 takes another airline's livery of its own model (counter 4), and the
    // EC35 reaches the same livery through its similar group (counter 5).
    EXPECT_EQ(match(live("DLH", "EC45", "", AcCategory::Rotorcraft)), "ADAC 145");
    EXPECT_EQ(match(live("DLH", "EC35", "", AcCategory::Rotorcraft)), "ADAC 145");
    EXPECT_THAT(counters(), ElementsAre(0, 0, 0, 1, 1, 1));
}

TEST_F(MatchingTest, SpecialTitlesAreReachedOnlyThroughTheirRegistrations)
{
    MATCHING_DEPTH.value = 4;
    // Two titles are marked special below; BAW still has one ordinary A320 title, while DLH has
    // only a special one.
    install({{"BAW", "A320", "BA A special"}, {"BAW", "A320", "BA B ordinary"}, {"DLH", "A320", "LH special"},
             {"ZZZ", "A320", "Generic 320"}});
    special("BA A special");
    special("LH special");
    mapRegcode("G-SPCL", "BA A special");
    // Special titles are skipped by the airline steps, so BAW gets the ordinary title and DLH
    // falls through to the generic one.
    EXPECT_EQ(match(live("BAW", "A320")), "BA B ordinary");
    EXPECT_EQ(match(live("DLH", "A320")), "Generic 320") << "an all-special list yields nothing";
    // The registration mapping is the one route to a special title.
    EXPECT_EQ(match(live("DLH", "A320", "G-SPCL")), "BA A special");

    // With random choice on, twenty tries never pick the special title, so the exclusion holds for
    // random selection too.
    RANDOM.value = true;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(match(live("BAW", "A320")), "BA B ordinary");
}

TEST_F(MatchingTest, ARefusedTitleFailsTheWholeMatch)
{
    MATCHING_DEPTH.value = 4;
    install({{"BAW", "A320", "BA broken"}, {"ZZZ", "A320", "Generic 320"}});
    // Registers "BA broken" as a title whose creation failed, using a description that carries
    // that title.
    LiveAc refused = live("BAW", "A320");
    refused.desc.liveryTitle = "BA broken";
    gf_registerCreateFailure(refused.desc);
    EXPECT_TRUE(gf_isCreateFailure("BA broken"));
    // Although Generic 320 exists, the match returns empty and no counter moves, so a refused
    // title ends the search instead of moving on to a lower step.
    EXPECT_EQ(match(live("BAW", "A320")), "");
    EXPECT_THAT(counters(), ElementsAre(0, 0, 0, 0, 0, 0));
}

TEST_F(MatchingTest, TheFsltlMarkIsCaseSensitive)
{
    // The upper-case "FSLTL_" prefix sets the flag; the lower-case "fsltl_" prefix does not.
    install({{"BAW", "A320", "FSLTL_BAW A320"}, {"DLH", "A320", "fsltl_DLH A320"}});
    LiveAc ba = live("BAW", "A320");
    gf_matchLiveLivery(ba);
    EXPECT_EQ(ba.desc.fsltlFlag, 1);
    LiveAc lh = live("DLH", "A320");
    // The flag is preset to 1 so the test can show that matching rewrites it to 0 rather than
    // leaving it unchanged.
    lh.desc.fsltlFlag = 1;
    gf_matchLiveLivery(lh);
    EXPECT_EQ(lh.desc.fsltlFlag, 0);
}

TEST_F(MatchingTest, AStaticAircraftTakesItsCargoFlagFromItsStand)
{
    MATCHING_DEPTH.value = 3;
    install({{"FDX", "B744", "FedEx 744", true}, {"BAW", "A320", "BA 320"}, {"DLH", "A320", "LH 320"}});
    // The two stands differ only in their fifth constructor argument, which the test names cargo
    // or passenger.
    const Stand cargoStand("C1", {}, {}, 30.0, 0, 1, 1);
    const Stand paxStand("A1", {}, {}, 30.0, 1, 1, 1);

    StaticAc freighter;
    // The description comes from live() with cargo off; the static match sets cargo to 1 from the
    // cargo stand and picks the cargo livery.
    freighter.desc = live("FDX", "B744", "", AcCategory::Heavy).desc;
    EXPECT_TRUE(gf_matchStaticLivery(freighter, cargoStand));
    EXPECT_EQ(freighter.desc.liveryTitle, "FedEx 744");
    EXPECT_EQ(freighter.desc.cargo, 1);

    StaticAc noAirline;
    noAirline.desc = live("", "A320").desc;
    // With no airline the match fails, and the log shows a row starting with the stand name A1,
    // followed by the failure line.
    EXPECT_FALSE(gf_matchStaticLivery(noAirline, paxStand)) << "step 2 runs, but no airline has no liveries";
    EXPECT_THAT(logText(), HasSubstr("A1      : 1        ") );
    EXPECT_THAT(logText(), HasSubstr(" no livery match ..."));

    StaticAc titled;
    titled.desc = live("BAW", "A320").desc;
    // A title set beforehand is kept as it is, and it is logged with the "=s=" mark instead of a
    // step number.
    titled.desc.liveryTitle = "Chosen before";
    EXPECT_TRUE(gf_matchStaticLivery(titled, paxStand));
    EXPECT_EQ(titled.desc.liveryTitle, "Chosen before");
    EXPECT_THAT(logText(), HasSubstr(" =s= Chosen before"));
    EXPECT_THAT(counters(), ElementsAre(0, 0, 0, 0, 0, 0)) << "static matches are not counted";
}

} // namespace
