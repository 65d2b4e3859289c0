/*
 * Learns the parking stands of the chosen airport and uses them. Aircraft seen standing teach each
 * stand options: one per registration, weekday and kind (real or soft), each holding the half-hour
 * slots in which the aircraft stood there. A per-stand index follows each aircraft from slot to
 * slot so that gaps of a few half hours are filled. A live aircraft nearing the airport gets a
 * soft option on a stand found by ranking the stand groups that suit it. Static aircraft are
 * placed by taking, stand by stand, an option booked for an earlier time whose aircraft is not
 * present elsewhere. DaySlot packs a weekday from 1 to 7 with a slot from 0 to 47.
 */
#include "engine/park_options.h"

#include "airports/apf_state.h"
#include "airports/park_airport_choice.h"
#include "core/log.h"
#include "core/run_state.h"
#include "core/shell_port.h"
#include "engine/ac_identity.h"
#include "engine/static_parking.h"
#include "liveries/model_classes.h"
#include "liveries/registrations.h"
#include "params/parameters.h"
#include "params/park_airport.h"
#include "params/random.h"
#include "params/window_fields.h"
#include "simlink/sim_state.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <optional>

namespace {

constexpr double kNoDistance = 900.0;
constexpr double kTooSmallReachNm = 0.010799136069114472; // 20 m
constexpr double kUsedBeforeReachNm = 0.0458963282937365; // 85 m
constexpr double kEnlargeMarginNm = 0.0005399568034557236; // 1 m
constexpr double kArrivalReachNm = 5.0;
constexpr double kArrivalHeightFt = 2500.0;
constexpr double kSmallWingNm = 0.009611230689557531;   // 17.8 m
constexpr double kSmallRankStepNm = 0.00755939524838013; // 14 m
constexpr double kLargeRankStepNm = 0.011339092872570195; // 21 m
constexpr std::uint32_t kNoBetterRank = 100;
constexpr std::size_t kSmallAirportStands = 10;
constexpr double kAtStandNm = 0.029697624190064796; // 55 m

// Cache of the last stand-name lookup, valid for the same exact position and the same count of
// stand-table loads.
struct StandQuery {
    LatLon position;
    std::uint64_t tableLoad = 0;
    std::string answer;
};
std::optional<StandQuery> lastStandQuery;

// The last half-hour slot in which an aircraft's arrival was handled. Only the slot is stored,
// without a weekday.
struct HalfHourStamp {
    std::uint32_t key = 0;
    std::uint32_t slot = 0;
};
std::vector<HalfHourStamp> halfHourStamps;

// Every learned slot, option or enlarged stand counts towards the next save and is shown.
void lf_countLearned()
{
    g_mainWindow.updateCount = ++learnedUpdateCount;
    gf_invalidateParkingBand();
}

std::uint32_t lf_nextWeekday(std::uint32_t weekday)
{
    // Weekdays run from 1 to 7 and wrap, so 7, or anything above it, goes to 1.
    return weekday >= 7 ? 1 : weekday + 1;
}

std::uint32_t lf_previousWeekday(std::uint32_t weekday)
{
    return weekday <= 1 ? 7 : weekday - 1;
}

bool lf_anyOptionMatches(const Stand& stand, const AcDescription& desc)
{
    // An aircraft without a callsign matches no option, not even by airline and type.
    if (desc.callsign.empty())
        return false;
    return std::any_of(stand.opts.begin(), stand.opts.end(),
                       [&desc](const ParkPosOption& o) { return lf_isSameAircraftKey(o, desc); });
}

bool lf_fits(const Stand& stand, const AcDescription& desc)
{
    // A stand fits while the half wingspan exceeds its radius by no more than
    // kStandFitToleranceNm, so a larger stand always fits.
    return desc.halfWingspan - stand.radius <= kStandFitToleranceNm;
}

// ---- Learning ----

std::vector<ParkPosOption>::iterator lf_findLearnedOption(Stand& stand, std::uint32_t kind, std::uint32_t weekday,
                                                          const std::string& registration)
{
    // Cleared options (number 0) are skipped, and the registration must match exactly.
    return std::find_if(stand.opts.begin(), stand.opts.end(), [&](const ParkPosOption& o) {
        return o.number != 0 && o.real == kind && o.day == weekday && o.reg == registration;
    });
}

// Fills the slots after `from` up to `to` (both excluded) into the option, oldest first, until
// one fails.
void lf_fillSlots(std::vector<ParkPosOption>& options, std::uint32_t number, std::uint32_t from, std::uint32_t to,
                  const AcDescription& desc, DaySlot t)
{
    // Slots above 47 wrap with % 48, which lf_followIndexEntry needs when it fills across
    // midnight.
    for (std::uint32_t slot = from + 1; slot < to; ++slot) {
        if (!gf_updateOption(options, number, slot % 48, desc.callsign, t))
            return;
    }
}

// The aircraft was counted in an option before: the half hours since then are filled in when
// it stood there all along (at most 5 slots back); true when a new option was made for a new
// weekday.
bool lf_followIndexEntry(Stand& stand, OptionIndex& index, const StaticAc& ac, std::uint32_t kind, DaySlot t,
                         std::uint32_t foundNumber, bool final)
{
    const std::uint32_t weekday = gf_weekdayOf(t);
    const std::uint32_t slot = gf_slotOf(t);
    const auto it = index.find(ac.desc.key);
    if (it == index.end()) {
        if (!final)
            index[ac.desc.key] = {weekday, slot, foundNumber};
        return false;
    }
    OptionIndexEntry& entry = it->second;
    // Already seen in this very slot, so there is nothing to fill.
    if (entry.day == weekday && entry.slot == slot)
        return false;
    // On the same day, an entry at slot 10 and now 12 match at k=2: slot 11 is filled and 12
    // updated. On the next day, entry 46 on day 3 and now slot 1 on day 4 match at k=3. The old
    // option then gets slot 47, a new day-4 option gets slot 0 (48 % 48), and the index follows
    // the new option.
    for (std::uint32_t k = 1; k <= 5; ++k) {
        if (entry.day == weekday && (entry.slot + k) % 48 == slot) {
            lf_fillSlots(stand.opts, entry.number, entry.slot, entry.slot + k, ac.desc, t);
            gf_updateOption(stand.opts, entry.number, slot, ac.desc.callsign, t);
            entry = {weekday, slot, entry.number};
            return false;
        }
        if (lf_nextWeekday(entry.day) == weekday && slot + 48 - entry.slot == k) {
            const std::uint32_t number = gf_appendOption(stand.opts, ac.desc, t, kind);
            lf_fillSlots(stand.opts, entry.number, entry.slot, 48, ac.desc, t);
            lf_fillSlots(stand.opts, number, 47, 48 + slot, ac.desc, t);
            entry = {weekday, slot, number};
            return true;
        }
    }
    // More than five half hours since the last sighting: the entry is dropped, and the next
    // sighting starts a new one with the found option's number.
    index.erase(it);
    return false;
}

bool lf_learnOption(const char* name, std::uint32_t kind, std::uint32_t standId, const StaticAc& ac, bool slotOnly,
                    DaySlot t, bool final)
{
    // Returns true only when a new option was made. The first sighting of a registration on a
    // weekday appends an option and indexes it. A later sighting sets the slot and, unless
    // slotOnly, follows the index to fill gaps.
    try {
        Stand* stand = gf_findStandById(standId);
        if (stand == nullptr)
            return false;
        OptionIndex& index = kind == kRealOption ? stand->realOptionIndex : stand->softOptionIndex;
        const std::uint32_t slot = gf_slotOf(t);
        bool made = false;
        const auto found = lf_findLearnedOption(*stand, kind, gf_weekdayOf(t), ac.desc.registration);
        if (found == stand->opts.end()) {
            const std::uint32_t number = gf_appendOption(stand->opts, ac.desc, t, kind);
            index[ac.desc.key] = {gf_weekdayOf(t), slot, number};
            made = true;
        } else {
            if (!found->hours.test(slot)) {
                if (found->fixed != 0)
                    return false; // frozen: nothing is learned, nor is a leaving aircraft forgotten
                found->hours.set(slot);
                lf_countLearned();
            } else if (kind == kSoftOption) {
                return false;
            }
            if (!slotOnly)
                made = lf_followIndexEntry(*stand, index, ac, kind, t, found->number, final);
        }
        // An aircraft that leaves is forgotten, whether or not its option was new.
        if (final)
            index.erase(ac.desc.key);
        if (made)
            lf_countLearned();
        return made;
    } catch (const std::exception& e) {
        // Exceptions from the stand containers are logged with the slot and end the learning as a
        // failure.
        gf_logWarning(fmt::format("{}: hh_now: {}, {}", name, gf_slotOf(t), e.what()));
        return false;
    }
}

void lf_dropHalfHourStamp(std::uint32_t key)
{
    // The stamp is removed by moving the last stamp into its place and popping, so the order of
    // stamps is not kept.
    const auto it = std::find_if(halfHourStamps.begin(), halfHourStamps.end(),
                                 [key](const HalfHourStamp& s) { return s.key == key; });
    if (it == halfHourStamps.end())
        return;
    *it = halfHourStamps.back();
    halfHourStamps.pop_back();
}

// ---- Stand search for a live aircraft ----

struct StandRank {
    std::string name;
    std::uint32_t rank = 0;
    std::int32_t match = 0;
};

// The ramp and gate groups exclude cargo stands and helipads, while CargoNotHeli and NotHeli span
// both ramps and gates.
enum class StandGroup { Helipads, Ramps, CargoNotHeli, NotHeli, RampGroup, GateGroup };

bool lf_inGroup(const Stand& s, StandGroup group)
{
    switch (group) {
    case StandGroup::Helipads:
        return s.heli;
    case StandGroup::Ramps:
        return s.ramp;
    case StandGroup::CargoNotHeli:
        return s.cargo && !s.heli;
    case StandGroup::NotHeli:
        return !s.heli;
    case StandGroup::RampGroup:
        return !s.cargo && !s.heli && s.ramp;
    case StandGroup::GateGroup:
        return !s.cargo && !s.heli && !s.ramp;
    }
    return false;
}

bool lf_isBooked(const Stand& s, DaySlot t)
{
    return std::any_of(s.opts.begin(), s.opts.end(), [t](const ParkPosOption& o) {
        // Booked means that a live option of the same weekday has this half hour set, whatever its
        // aircraft.
        return o.number != 0 && o.day == gf_weekdayOf(t) && o.hours.test(gf_slotOf(t));
    });
}

void lf_rankStand(const Stand& s, const AcDescription& desc, DaySlot t, bool bySize, std::uint32_t& best,
                  std::vector<StandRank>& ranking)
{
    // By size, the rank counts rounded steps of spare radius: radius 0.03 Nm against a half wing
    // of 0.009 Nm gives 0.021 / 0.00756 = 2.78, so rank 3. Otherwise the absolute radius
    // difference is rounded as it stands.
    double k = 0.0;
    if (bySize) {
        if (!lf_fits(s, desc))
            return;
        const double step = desc.halfWingspan <= kSmallWingNm ? kSmallRankStepNm : kLargeRankStepNm;
        k = std::round((s.radius - desc.halfWingspan) / step);
    } else {
        k = std::round(std::fabs(desc.halfWingspan - s.radius));
    }
    const auto rank = static_cast<std::uint32_t>(std::max(0.0, k));
    // Only ranks no worse than the best so far in this pass are kept, and best falls as better
    // ones appear. A booked stand is rejected after this test and does not lower best. Stands kept
    // before a better one stay in the list for lf_orderRanking to sort.
    if (rank > best || lf_isBooked(s, t))
        return;
    best = rank;
    ranking.push_back({s.name, rank, lf_anyOptionMatches(s, desc) ? 1 : 0});
}

struct RankPass {
    StandGroup group;
    bool bySize;
};

std::vector<RankPass> lf_rankPasses(const AcDescription& desc)
{
    using G = StandGroup;
    // Each category tries its groups in order, first by size and then by plain difference.
    if (desc.category == AcCategory::Rotorcraft)
        return {{G::Helipads, true}, {G::Ramps, true}, {G::Helipads, false}, {G::Ramps, false}};
    if (desc.cargo != 0)
        return {{G::CargoNotHeli, true}, {G::CargoNotHeli, false}, {G::NotHeli, true}, {G::NotHeli, false}};
    if (desc.category == AcCategory::Light || desc.category == AcCategory::Buzjets || desc.airline == "PVT")
        return {{G::RampGroup, true}, {G::RampGroup, false}};
    // At airports whose code starts with 'K', gates always come first; elsewhere gates come first
    // in 90 of 100 draws.
    const std::string code = gf_parkAirport().code;
    bool gatesFirst = !code.empty() && code.front() == 'K';
    if (!gatesFirst)
        gatesFirst = gf_randomEngine()() % 100 >= 10;
    const G first = gatesFirst ? G::GateGroup : G::RampGroup;
    const G second = gatesFirst ? G::RampGroup : G::GateGroup;
    return {{first, true}, {first, false}, {second, true}, {second, false}};
}

std::vector<StandRank> lf_rankStands(DaySlot t, const AcDescription& desc)
{
    std::vector<StandRank> ranking;
    ranking.reserve(256);
    for (const RankPass& pass : lf_rankPasses(desc)) {
        // best restarts for each pass, and the first pass that yields any stand ends the search,
        // so later groups serve only as a fallback.
        std::uint32_t best = kNoBetterRank;
        for (const Stand& s : standTable) {
            if (lf_inGroup(s, pass.group))
                lf_rankStand(s, desc, t, pass.bySize, best, ranking);
        }
        if (!ranking.empty())
            break;
    }
    return ranking;
}

// Matching stands first, then the closer fit; without RANDOM the later of two equals first.
void lf_orderRanking(std::vector<StandRank>& ranking)
{
    if (ranking.size() < 2)
        return;
    // With RANDOM on, equals come in random order instead, and the stable sort keeps whichever
    // order was set.
    if (RANDOM.value.load())
        std::shuffle(ranking.begin(), ranking.end(), gf_randomEngine());
    else
        std::reverse(ranking.begin(), ranking.end());
    std::stable_sort(ranking.begin(), ranking.end(), [](const StandRank& a, const StandRank& b) {
        if (a.match != b.match)
            return a.match > b.match;
        return a.rank < b.rank;
    });
}

// ---- Static parking candidates ----

bool lf_conflictsWithNeighbourStatic(const Stand& stand, const ParkPosOption& option)
{
    // Only neighbours holding a static aircraft in the simulator count. The sum of that aircraft's
    // gf_wingspanOf and the option type's is compared with the distance from the aircraft's
    // recorded stand position to this stand.
    for (const std::uint32_t neighbourId : stand.neighbours) {
        const auto it = std::find_if(staticAcTable.begin(), staticAcTable.end(), [neighbourId](const StaticAc& ac) {
            return ac.standId == neighbourId && ac.state == AcState::InSim;
        });
        if (it == staticAcTable.end())
            continue;
        const double span = gf_wingspanOf(it->desc.type) + gf_wingspanOf(option.type);
        if (span > gf_distanceNm({it->standLat, it->standLon}, {stand.lat, stand.lon}))
            return true;
    }
    return false;
}

std::vector<std::uint32_t> lf_candidateNumbers(const Stand& stand, std::uint32_t kind, DaySlot look)
{
    std::vector<std::uint32_t> numbers;
    // Nothing is offered for an unknown kind, for a helipad while HELICOPTERS is off, or for a
    // stand blocked by a taken neighbour.
    if (kind > kRealOption || (stand.heli && !HELICOPTERS.value.load()) || stand.neighbourBlocked)
        return numbers;
    numbers.reserve(256);
    // With WEEK on, options of any weekday serve, but the slot must always match.
    const bool anyDay = WEEK.value.load();
    for (const ParkPosOption& o : stand.opts) {
        if (o.number == 0 || o.real != kind || (!anyDay && o.day != gf_weekdayOf(look)) ||
            !o.hours.test(gf_slotOf(look)))
            continue;
        if (!lf_conflictsWithNeighbourStatic(stand, o))
            numbers.push_back(o.number);
    }
    return numbers;
}

// The option of a static aircraft that already stands here wins, a cleared one too (the stand
// then gives nothing); otherwise chance decides.
void lf_chooseCandidate(const Stand& stand, std::vector<std::uint32_t>& numbers)
{
    // Without RANDOM, or with a single candidate, the first candidate in option order is used.
    if (!RANDOM.value.load() || numbers.size() < 2)
        return;
    for (const StaticAc& ac : staticAcTable) {
        if (ac.standId != stand.id)
            continue;
        for (const ParkPosOption& o : stand.opts) {
            const bool starred = (!o.cs.empty() && gf_isStarredName(o.cs, ac.desc.callsign)) ||
                                 (!o.csSuffix.empty() && gf_isStarredName(o.csSuffix, ac.desc.callsign));
            const bool sameKeys = gf_sameKeyPair(KeyPair{o.airl, o.type}, KeyPair{ac.desc.airline, ac.desc.type});
            if (starred && sameKeys) {
                // The matched option's number goes to the front place, which lf_searchOneStand
                // takes, and the shuffle is skipped.
                numbers.front() = o.number;
                return;
            }
        }
    }
    std::shuffle(numbers.begin(), numbers.end(), gf_randomEngine());
}

bool lf_inTraffic(const std::string& callsign)
{
    // A ghost under the same callsign followed by '_' counts as in traffic too.
    return parkingCallsigns.count(callsign) != 0 || parkingCallsigns.count(callsign + "_") != 0;
}

bool lf_sameText(const std::string& a, const std::string& b)
{
    // Empty texts never match, so options lacking a second callsign or registration are not taken
    // as equal.
    return !a.empty() && a == b;
}

bool lf_namesOption(const std::string& callsign, const ParkPosOption& o)
{
    return lf_sameText(callsign, o.cs) || lf_sameText(callsign, o.csSuffix);
}

enum class Verdict { Take, Reject, Clear };

// Options whose aircraft flies live, already stands or waits elsewhere are not parked again.
// The static aircraft that stands on this very stand is the option's own and no conflict: a
// re-balancing must find it still scheduled.
Verdict lf_judgeOption(const ParkPosOption& o, std::uint32_t standId)
{
    // The order of the tests matters. A registration already among the candidates clears the
    // option, and a second callsign in traffic only rejects it for now. Clear makes
    // lf_searchOneStand set the option's number to 0, which drops it from every later search.
    const auto sameReg = [&o](const StaticCandidate& c) { return lf_sameText(o.reg, c.reg); };
    if (std::any_of(staticCandidates.begin(), staticCandidates.end(), sameReg))
        return Verdict::Clear;
    if (!o.cs.empty() && lf_inTraffic(o.cs))
        return Verdict::Clear;
    if (!o.csSuffix.empty() && lf_inTraffic(o.csSuffix))
        return Verdict::Reject;
    if (std::any_of(staticAcTable.begin(), staticAcTable.end(), [&o, standId](const StaticAc& ac) {
            return ac.standId != standId &&
                   (lf_namesOption(ac.desc.cs, o) || lf_sameText(o.reg, ac.desc.registration));
        }))
        return Verdict::Clear;
    if (std::any_of(staticCandidates.begin(), staticCandidates.end(),
                    [&o](const StaticCandidate& c) { return lf_namesOption(c.cs, o) || lf_sameText(o.reg, c.reg); }))
        return Verdict::Clear;
    if (std::any_of(parkedStayers.begin(), parkedStayers.end(),
                    [&o](const ParkedStayer& s) { return lf_namesOption(s.callsign, o); }))
        return Verdict::Clear;
    return Verdict::Take;
}

// An option with a second callsign shows its first one only while the aircraft is still there
// in the next half hour (it arrived under the first and leaves under the second).
bool lf_showsFirstCallsign(const Stand& stand, const ParkPosOption& o, DaySlot t)
{
    if (o.csSuffix.empty())
        return true;
    const DaySlot next = gf_nextDaySlot(t);
    // Within the day, the option's own next slot decides. At slot 47 the next slot is slot 0 of
    // the next weekday, which would be held by another option of that day with the same airline
    // and type.
    if (gf_weekdayOf(next) == gf_weekdayOf(t))
        return o.hours.test(gf_slotOf(next));
    return std::any_of(stand.opts.begin(), stand.opts.end(), [&](const ParkPosOption& other) {
        return other.number != 0 && other.day == gf_weekdayOf(next) &&
               gf_sameKeyPair(KeyPair{other.airl, other.type}, KeyPair{o.airl, o.type}) && other.hours.test(0);
    });
}

void lf_searchOneStand(Stand& stand, DaySlot t, DaySlot look, std::uint32_t kind, std::uint32_t offset,
                       std::vector<StaticCandidate>& result)
{
    std::vector<std::uint32_t> numbers = lf_candidateNumbers(stand, kind, look);
    if (numbers.empty())
        return;
    lf_chooseCandidate(stand, numbers);
    const auto it = std::find_if(stand.opts.begin(), stand.opts.end(), [&numbers](const ParkPosOption& o) {
        // The number 0 test keeps a cleared option from matching the chosen number.
        return o.number != 0 && o.number == numbers.front();
    });
    if (it == stand.opts.end())
        return;
    switch (lf_judgeOption(*it, stand.id)) {
    case Verdict::Clear:
        it->number = 0;
        return;
    case Verdict::Reject:
        return;
    case Verdict::Take:
        break;
    }
    // The candidate records the offset it was found with. The stand and its neighbours are then
    // marked, so no second candidate lands on it or beside it.
    result.push_back({stand.id, offset, it->airl, it->type, it->cs, it->csSuffix, it->reg,
                      lf_showsFirstCallsign(stand, *it, t)});
    gf_markStandAndNeighbours(stand);
}

} // namespace

// ---- Time of the week ----

DaySlot gf_daySlotBefore(DaySlot t, std::uint32_t slots)
{
    std::uint32_t weekday = gf_weekdayOf(t);
    // Steps back across days: slot 2 minus 5 gives -3, which becomes 45 of the day before, and day
    // 1 wraps to 7. Each loop steps back one day, so any number of slots works.
    std::int64_t slot = std::int64_t{gf_slotOf(t)} - slots;
    while (slot < 0) {
        slot += 48;
        weekday = lf_previousWeekday(weekday);
    }
    return gf_packDaySlot(weekday, static_cast<std::uint32_t>(slot));
}

DaySlot gf_nextDaySlot(DaySlot t)
{
    const std::uint32_t slot = gf_slotOf(t);
    // Slot 47 rolls over to slot 0 of the next weekday.
    if (slot < 47)
        return gf_packDaySlot(gf_weekdayOf(t), slot + 1);
    return gf_packDaySlot(lf_nextWeekday(gf_weekdayOf(t)), 0);
}

std::string gf_dayHourText(DaySlot t)
{
    return fmt::format("day={} hh={}", gf_weekdayOf(t), gf_slotOf(t));
}

// ---- Stands ----

std::string lf_standNameAtPosition(LatLon position)
{
    // No name is given while the user is not on the ground or no stands are loaded.
    if (standTable.empty() || !userOnGround.load())
        return {};
    // Reuses the last answer for the very same position while no new stand table has been loaded,
    // sparing a pass over every stand.
    if (lastStandQuery && lastStandQuery->position.latitude == position.latitude &&
        lastStandQuery->position.longitude == position.longitude && lastStandQuery->tableLoad == standTableLoads)
        return lastStandQuery->answer;
    // Only stands within kAtStandNm count. The nearest wins, and because of <= a tie goes to the
    // later stand.
    double best = kAtStandNm;
    std::string answer;
    for (const Stand& s : standTable) {
        const double d = gf_distanceNm(position, {s.lat, s.lon});
        if (d <= best) {
            best = d;
            answer = s.name;
        }
    }
    lastStandQuery = StandQuery{position, standTableLoads, answer};
    return answer;
}

void gf_markStandAndNeighbours(Stand& stand)
{
    // taken keeps lf_searchStands from searching this stand again, and neighbourBlocked makes
    // lf_candidateNumbers give nothing for the neighbours.
    stand.taken = true;
    for (const std::uint32_t id : stand.neighbours) {
        if (Stand* neighbour = gf_findStandById(id))
            neighbour->neighbourBlocked = true;
    }
}

// Picks the nearest free stand within limitNm. A stand that is too small is accepted only within
// kTooSmallReachNm, and is then enlarged. When none lies within the limit and stopFlag is set, the
// fallback is the nearest fitting stand within kUsedBeforeReachNm that holds an option for this
// aircraft.
std::vector<Stand>::iterator lf_findNearestFreeStand(LatLon position, LiveAc& ac, double limitNm, bool stopFlag)
{
    double best = kNoDistance;
    double secondBest = kNoDistance;
    auto result = standTable.end();
    auto second = standTable.end();
    auto tooSmall = standTable.end();
    // A stand that many degrees north or south lies beyond both reaches, without its distance taken.
    const double reachDegrees = gf_latitudeReachDeg(std::max(limitNm, kUsedBeforeReachNm));
    for (auto it = standTable.begin(); it != standTable.end(); ++it) {
        if (it->occupied || std::abs(it->lat - position.latitude) > reachDegrees)
            continue;
        const double d = gf_distanceNm(position, {it->lat, it->lon});
        const bool fits = lf_fits(*it, ac.desc);
        if (d <= limitNm && d < best) {
            if (!fits && d > kTooSmallReachNm)
                continue;
            best = d;
            result = it;
            // stopFlag is the by-value parameter: once a stand within the limit is found, later
            // stands no longer become fallbacks.
            stopFlag = false;
            if (!fits)
                tooSmall = it;
        } else if (stopFlag && fits && d <= kUsedBeforeReachNm && d < secondBest && lf_anyOptionMatches(*it, ac.desc)) {
            secondBest = d;
            second = it;
        }
    }
    if (result == standTable.end())
        result = second;
    if (result == standTable.end())
        return result;
    // A helipad serves only rotorcraft, and a rotorcraft only a helipad, so a mismatch gives no
    // stand.
    if (result->heli != (ac.desc.category == AcCategory::Rotorcraft))
        return standTable.end();
    // Enlarging applies only when the chosen stand is the last too-small one recorded. Its radius
    // is set to the half wingspan less kEnlargeMarginNm.
    if (result == tooSmall) {
        result->radiusChange = true;
        result->radius = ac.desc.halfWingspan - kEnlargeMarginNm;
        lf_countLearned();
    }
    return result;
}

std::vector<Stand>::iterator lf_searchStandForLiveAc(DaySlot t, const LiveAc& ac, bool retry)
{
    std::vector<StandRank> ranking = lf_rankStands(t, ac.desc);
    if (ranking.empty()) {
        // Small airports get one more try half an hour later, and passing false stops any further
        // retry.
        if (retry && standTable.size() <= kSmallAirportStands)
            return lf_searchStandForLiveAc(gf_nextDaySlot(t), ac, false);
        return standTable.end();
    }
    lf_orderRanking(ranking);
    const std::string& name = ranking.front().name;
    return std::find_if(standTable.begin(), standTable.end(), [&name](const Stand& s) { return s.name == name; });
}

// ---- Learning ----

bool lf_stampHalfHourSlot(DaySlot t, std::uint32_t key, bool force)
{
    const std::uint32_t slot = gf_slotOf(t);
    for (HalfHourStamp& stamp : halfHourStamps) {
        if (stamp.key != key)
            continue;
        // A stamp younger than three half hours refuses, counting across midnight: stamp 46 and
        // now 1 give (1 + 48 - 46) % 48 = 3, so the call passes. force restamps regardless.
        if (!force && (slot + 48 - stamp.slot) % 48 < 3)
            return false;
        stamp.slot = slot;
        return true;
    }
    halfHourStamps.push_back({key, slot});
    return true;
}

void lf_stampLearnedSlot(std::uint32_t key, std::uint32_t halfHourSlot)
{
    // Only the slot of the packed value is read, so the weekday given does not matter.
    lf_stampHalfHourSlot(gf_packDaySlot(1, halfHourSlot), key, true);
}

void gf_clearHalfHourStamps()
{
    halfHourStamps.clear();
}

bool lf_addRealParkPosOption(std::uint32_t standId, const StaticAc& ac, bool slotOnly, DaySlot t, bool final)
{
    // A real option needs a registration and a callsign, since options are found by registration.
    if (standTable.empty() || ac.desc.registration.empty() || ac.desc.callsign.empty())
        return false;
    return lf_learnOption("lf_addRealParkPosOption", kRealOption, standId, ac, slotOnly, t, final);
}

bool lf_addSoftParkPosOption(std::uint32_t standId, const StaticAc& ac, bool slotOnly, DaySlot t)
{
    if (standTable.empty())
        return false;
    return lf_learnOption("lf_addSoftParkPosOption", kSoftOption, standId, ac, slotOnly, t, false);
}

void lf_chooseArrivalStand(LiveAc& ac, bool force)
{
    // Runs only while soft learning is on and allowed, for an aircraft without a stand, within
    // kArrivalReachNm of the park airport, and below kArrivalHeightFt unless forced.
    if (!LEARN_SOFT.value.load() || !softLearningAllowed.load())
        return;
    const std::optional<ParkAirportSite> site = gf_parkAirportSite();
    if (!site || ac.standId != 0 || (!force && ac.heightAboveGround >= kArrivalHeightFt))
        return;
    if (gf_distanceNm({ac.pose.latitude, ac.pose.longitude}, site->position) > kArrivalReachNm)
        return;
    const DaySlot t = currentDaySlot.load();
    const std::uint32_t key = ac.desc.key;
    // An aircraft already indexed on a stand only gets its current slot set there, and its stamp
    // is renewed when that succeeds.
    for (Stand& stand : standTable) {
        const auto it = stand.softOptionIndex.find(key);
        if (it == stand.softOptionIndex.end())
            continue;
        if (it->second.day != gf_weekdayOf(t) || it->second.slot != gf_slotOf(t)) {
            if (lf_addSoftParkPosOption(stand.id, ac, true, t))
                lf_stampLearnedSlot(key, gf_slotOf(t));
            return;
        }
    }
    // Unless forced, a new search happens at most once per three half hours per aircraft.
    if (!lf_stampHalfHourSlot(t, key, force))
        return;
    // A registration with a real option at this hour, or in a half hour beside it, is already
    // known to park here, so no soft option is made.
    const bool parkedHereNow = std::any_of(standTable.begin(), standTable.end(), [&](const Stand& s) {
        return gf_findSlotRecord(s, gf_weekdayOf(t), ac.desc.registration, gf_slotOf(t)) != nullptr;
    });
    if (parkedHereNow)
        return;
    const auto stand = lf_searchStandForLiveAc(t, ac, true);
    if (stand == standTable.end())
        return;
    if (!lf_addSoftParkPosOption(stand->id, ac, false, t))
        lf_dropHalfHourStamp(key);
}

void lf_searchForCoupledCsAroundThisTime(DaySlot t, LiveAc& ac)
{
    try {
        // Heavy aircraft look 14 half hours either side and others 10, clipped to the day: slot 5
        // with a window of 10 gives slots 0 to 15.
        const std::int32_t window = ac.desc.category == AcCategory::Heavy ? 14 : 10;
        const std::int32_t slot = static_cast<std::int32_t>(gf_slotOf(t));
        SlotSet mask;
        for (std::int32_t s = std::max(0, slot - window); s <= std::min(47, slot + window); ++s)
            mask.set(static_cast<std::size_t>(s));
        const std::string callsign = gf_withoutOneGhostMark(ac.desc.callsign);
        for (const Stand& stand : standTable) {
            for (const ParkPosOption& o : stand.opts) {
                // Takes the first live option of this day and airline that overlaps the window,
                // has a second callsign, and has either callsign equal to the aircraft's. Both of
                // its callsigns are copied to the description.
                if (o.number == 0 || o.day != gf_weekdayOf(t) || (o.hours & mask).none() ||
                    o.airl != ac.desc.airline || o.csSuffix.empty() || (o.cs != callsign && o.csSuffix != callsign))
                    continue;
                ac.desc.cs = o.cs;
                ac.desc.csSuffix = o.csSuffix;
                return;
            }
        }
    } catch (const std::exception& e) {
        gf_logWarning(fmt::format("{}: {}", "lf_searchForCoupledCsAroundThisTime", e.what()));
    }
}

// ---- Static parking candidates ----

void lf_searchStands(DaySlot t, std::uint32_t kind, std::uint32_t offset, std::vector<StaticCandidate>& result)
{
    try {
        // Options are looked up offset half hours earlier, while t itself decides
        // lf_showsFirstCallsign. Reserved and taken stands are skipped.
        const DaySlot look = gf_daySlotBefore(t, offset);
        for (Stand& stand : standTable) {
            if (!stand.reserved && !stand.taken)
                lf_searchOneStand(stand, t, look, kind, offset, result);
        }
    } catch (const std::exception& e) {
        gf_logWarning(
            fmt::format("{}: day: {}, offset {}: {}", "lf_searchStands", gf_dayHourText(t), offset, e.what()));
    }
}

std::uint64_t gf_updateStaticParkTime(bool show)
{
    std::uint64_t count = 0;
    std::uint64_t slots = 0;
    const DaySlot now = currentDaySlot.load();
    for (const StaticAc& ac : staticAcTable) {
        // Only statics in the simulator or being removed count.
        if (ac.state != AcState::InSim && ac.state != AcState::Removing)
            continue;
        ++count;
        if (ac.parkedStamp != 0)
            slots += gf_slotDistance(ac.parkedStamp, now);
    }
    if (show && !WEEK.value.load()) {
        // Half-hour slots become hours by halving, plus 0.5: two statics with 12 slots in all give
        // 12 / 4 + 0.5 = 3.5. The band is redrawn only when the shown value changes.
        const float average = count == 0 ? 0.0f : static_cast<float>(slots) / (2.0f * count) + 0.5f;
        if (g_mainWindow.staticAverageFit.exchange(average) != average)
            gf_invalidateParkingBand();
    }
    return count;
}

// ---- Options of one stand ----

std::uint32_t gf_appendOption(std::vector<ParkPosOption>& options, const AcDescription& desc, DaySlot t,
                              std::uint32_t kind)
{
    ParkPosOption option;
    option.airl = desc.airline;
    option.type = desc.type;
    // The registration record may override the airline (its operator code first) and the type. Its
    // empty fields leave the description's values in place.
    if (const std::optional<DbaseRegRecord> record = gf_regcodeLookup(desc.registration)) {
        const std::string& airline = record->operatorCode.empty() ? record->airline : record->operatorCode;
        if (!airline.empty())
            option.airl = airline;
        if (!record->model.empty())
            option.type = record->model;
    }
    option.reg = desc.registration;
    // One ghost mark is stripped, so a ghost teaches its owner's callsign.
    option.cs = gf_withoutOneGhostMark(desc.callsign);
    option.hours.set(gf_slotOf(t));
    option.day = gf_weekdayOf(t);
    option.real = kind;
    // Trailing cleared options are dropped, so numbers continue from the last live one: 1, 2, 0, 0
    // becomes 1, 2, and the new option is 3.
    while (!options.empty() && options.back().number == 0)
        options.pop_back();
    option.number = options.empty() ? 1 : options.back().number + 1;
    options.push_back(std::move(option));
    return options.back().number;
}

bool gf_updateOption(std::vector<ParkPosOption>& options, std::uint32_t number, std::uint32_t slot,
                     std::string_view callsign, DaySlot t)
{
    try {
        const auto it = std::find_if(options.begin(), options.end(),
                                     [number](const ParkPosOption& o) { return o.number == number; });
        if (it == options.end())
            return false;
        // Returning true lets lf_fillSlots go on past a fixed option.
        if (it->fixed != 0)
            return true; // what the airport file says is never changed
        if (!it->hours.test(slot)) {
            it->hours.set(slot);
            lf_countLearned();
        }
        const std::string cs = gf_withoutOneGhostMark(callsign);
        // The first callsign seen is kept, and a different one becomes the second callsign,
        // replacing any earlier one.
        if (it->cs.empty())
            it->cs = cs;
        else if (cs != it->cs && cs != it->csSuffix)
            it->csSuffix = cs;
        return true;
    } catch (const std::exception& e) {
        gf_logWarning(fmt::format("Update Option exception {} {}", gf_dayHourText(t), e.what()));
        return false;
    }
}

bool testRange(const ParkPosOption& option, std::int32_t start, std::int32_t offset, std::int32_t& reachBack)
{
    // reachBack is set before the scan. The scan covers slots start-offset (not below 0) to start,
    // so start 5 and offset 3 test slots 2 to 5.
    reachBack = offset - start;
    try {
        for (std::int32_t slot = std::max(0, start - offset); slot <= start; ++slot) {
            if (option.hours.test(static_cast<std::size_t>(slot)))
                return true;
        }
        return false;
    } catch (const std::exception& e) {
        gf_logWarning(fmt::format("exception {} in testRange, start: {}, offset: {}", e.what(), start, offset));
        return false;
    }
}

bool lf_isSameAircraftKey(const ParkPosOption& option, const AcDescription& desc)
{
    // Only live real options match. A shared callsign is enough; otherwise the airline and the
    // type must both agree.
    if (option.number == 0 || option.real != kRealOption)
        return false;
    if (lf_sameText(desc.callsign, option.cs) || lf_sameText(desc.callsign, option.csSuffix))
        return true;
    return option.airl == desc.airline && option.type == desc.type;
}

const ParkPosOption* gf_findSlotRecord(const Stand& stand, std::uint32_t weekday, std::string_view registration,
                                       std::uint32_t slot)
{
    // Neighbouring slots wrap within the same weekday: slot 0 also matches slots 47 and 1 of that
    // day's option, not of the day before.
    const std::size_t before = (slot + 47) % 48;
    const std::size_t after = (slot + 1) % 48;
    for (const ParkPosOption& o : stand.opts) {
        if (o.number == 0 || o.real != kRealOption || o.day != weekday || o.reg != registration)
            continue;
        if (o.hours.test(slot % 48) || o.hours.test(before) || o.hours.test(after))
            return &o;
    }
    return nullptr;
}
