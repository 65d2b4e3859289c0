/*
 * Chooses a livery title for an aircraft description and writes it into liveryTitle.
 * lf_matchByRegcode tries the registration's forms directly. lf_matchAfterRegcode then tries the
 * airline with the exact model, then similar models, a generic airline, and finally the model
 * alone or its similar types; MATCHING_DEPTH decides how far it goes. A lookup that finds titles
 * draws one at random and avoids special titles where it can. A lookup that finds nothing leaves
 * liveryTitle as it was, so a title from an earlier lookup survives a later miss.
 */
#include "liveries/livery_matching.h"

#include "core/log.h"
#include "liveries/aircraft_labels.h"
#include "liveries/livery_tables.h"
#include "liveries/match_summary.h"
#include "liveries/model_classes.h"
#include "liveries/regcode_lists.h"
#include "liveries/registrations.h"
#include "liveries/similar_models.h"
#include "params/parameters.h"
#include "params/random.h"

#include <algorithm>
#include <fmt/format.h>

std::array<std::uint64_t, kMatchSteps> MatchStepCounters{};

namespace {

// Number of draws that may land on special titles before lf_pickLivery chooses among the ordinary
// titles only.
constexpr std::size_t kSpecialTests = 5;
const std::string kGenericAirline = "ZZZ";
const std::string kPrivateAirline = "PVT";

bool lf_isSpecialTitle(std::string_view title)
{
    return std::find(SpecialTitles.begin(), SpecialTitles.end(), title) != SpecialTitles.end();
}

std::string_view lf_randomTitle(const std::vector<std::string_view>& titles)
{
    // The list must not be empty; lf_pickLivery checks this before any draw.
    return titles[static_cast<std::size_t>(gf_randomIndex(static_cast<std::int64_t>(titles.size())))];
}

// Passenger liveries for a passenger aircraft; cargo liveries first, then passenger ones, for a
// cargo aircraft.
bool lf_lookupWithCargoPreference(AcDescription& ac, const std::string& airline, const std::string& model)
{
    const std::pair<std::string, std::string> key{airline, model};
    lf_lookupAirlineModel(ac, key, ac.cargo != 0 ? kCargoSlot : kPaxSlot);
    if (ac.liveryTitle.empty() && ac.cargo != 0)
        lf_lookupAirlineModel(ac, key, kPaxSlot);
    // A miss leaves liveryTitle unchanged, so this can also return true for a title found earlier.
    return !ac.liveryTitle.empty();
}

std::int32_t lf_sizeClass(const AcDescription& ac)
{
    return static_cast<std::int32_t>(ac.category);
}

bool lf_isSmallClass(std::int32_t sizeClass)
{
    // Size classes 0, 1 and 5 are Light, Buzjets and Rotorcraft in the category order.
    return sizeClass == 0 || sizeClass == 1 || sizeClass == 5;
}

// The aircraft's similar models (of its own size class for a live aircraft) under `airline`.
bool lf_walkSimilarModels(AcDescription& ac, const std::string& airline, bool anyClass)
{
    for (const std::string& model : gf_getSimilarTypesForAirline(ac)) {
        if (!anyClass && gf_modelSizeClass(model) != lf_sizeClass(ac))
            continue;
        if (lf_lookupWithCargoPreference(ac, airline, model))
            return true;
    }
    return false;
}

bool lf_registrationHasOperator(const AcDescription& ac)
{
    return !gf_regcodeOperatorCode(ac.registration).empty();
}

// The airline that the registration belongs to has the last word: its livery replaces the
// callsign airline's when it has the model installed.
bool lf_matchAirlineModel(AcDescription& ac)
{
    lf_lookupWithCargoPreference(ac, ac.airline, ac.type);
    if (lf_registrationHasOperator(ac))
        lf_lookupWithCargoPreference(ac, gf_regcodeAirline(ac.registration), ac.type);
    return !ac.liveryTitle.empty();
}

bool lf_matchSimilarModel(AcDescription& ac, bool staticAc)
{
    if (lf_walkSimilarModels(ac, ac.airline, staticAc))
        return true;
    // Unlike lf_matchAirlineModel, this tries the registration's airline only when the callsign
    // airline found nothing.
    return lf_registrationHasOperator(ac) && lf_walkSimilarModels(ac, gf_regcodeAirline(ac.registration), staticAc);
}

} // namespace

// Steps 2 to 6 after a failed step 1; the step that found the title, 0 for none. A static
// aircraft without airline still runs steps 2 and 3, over all size classes in step 3.
std::int32_t lf_matchAfterRegcode(AcDescription& ac, bool staticAc)
{
    const std::int32_t depth = MATCHING_DEPTH.value.load();
    if (depth < 2)
        return 0;
    // A private aircraft tries the generic airline's liveries for its own type before any other
    // step, and this counts as step 4.
    if (ac.airline == kPrivateAirline && lf_lookupWithCargoPreference(ac, kGenericAirline, ac.type))
        return 4;
    // A live aircraft without an airline skips steps 2 and 3 and goes straight to the fallback
    // steps.
    const bool byAirline = staticAc || !ac.airline.empty();
    if (byAirline && lf_matchAirlineModel(ac))
        return 2;
    // At depth 2 the match ends after the exact model; similar models and the fallback steps need
    // depth 3 or more.
    if (depth < 3)
        return 0;
    if (byAirline && lf_matchSimilarModel(ac, staticAc))
        return 3;
    std::int32_t step = 0;
    lf_matchFallbackSteps(ac, step);
    return step;
}

void lf_logMatch(const AcDescription& ac, char stepMark)
{
    if (LOG.value.load())
        gf_log(fmt::format("          {} ={}= {}", gf_aircraftLabel(ac), stepMark, ac.liveryTitle));
}

// A refused title makes the whole match fail.
void lf_dropCreateFailure(AcDescription& ac)
{
    if (!ac.liveryTitle.empty() && gf_isCreateFailure(ac.liveryTitle))
        ac.liveryTitle.clear();
}

void lf_pickLivery(AcDescription& ac, const std::vector<std::string_view>& titles)
{
    if (titles.empty())
        return;
    std::string_view title = lf_randomTitle(titles);
    // When SpecialTitles is not empty, up to five draws may land on special titles. If the fifth
    // is special too, the choice is made among the ordinary titles. If every title is special, the
    // result is an empty title, which clears liveryTitle.
    for (std::size_t tested = 1; !SpecialTitles.empty() && lf_isSpecialTitle(title); ++tested) {
        if (tested == kSpecialTests) {
            std::vector<std::string_view> ordinary;
            std::copy_if(titles.begin(), titles.end(), std::back_inserter(ordinary),
                         [](std::string_view t) { return !lf_isSpecialTitle(t); });
            title = ordinary.empty() ? std::string_view() : lf_randomTitle(ordinary);
            break;
        }
        title = lf_randomTitle(titles);
    }
    ac.liveryTitle = title;
}

bool lf_matchByRegcode(AcDescription& ac)
{
    if (ac.registration.empty())
        return false;
    for (const std::string& form : gf_regcodeVariants(ac.registration)) {
        // Variants are tried in their order, and the first one found in RegcodeMap wins.
        if (const auto it = RegcodeMap.find(form); it != RegcodeMap.end()) {
            ac.liveryTitle = it->second;
            break;
        }
    }
    return !ac.liveryTitle.empty();
}

void lf_lookupAirlineModel(AcDescription& ac, const std::pair<std::string, std::string>& key, std::size_t slot)
{
    // at throws std::out_of_range for a slot beyond the tables.
    const AirlineModelTitles& table = AirlineModelTables.at(slot);
    const auto airline = table.find(key.first);
    if (airline == table.end())
        return;
    const auto model = airline->second.find(key.second);
    if (model != airline->second.end())
        lf_pickLivery(ac, model->second);
}

bool lf_lookupModel(AcDescription& ac, const std::string& model)
{
    const ModelTitles& table = ModelTables[ac.cargo != 0 ? kCargoSlot : kPaxSlot];
    if (const auto it = table.find(model); it != table.end())
        lf_pickLivery(ac, it->second);
    return !ac.liveryTitle.empty();
}

void lf_matchFallbackSteps(AcDescription& ac, std::int32_t& step)
{
    const std::int32_t depth = MATCHING_DEPTH.value.load();
    // At depth 4 the generic airline is tried for every size class; at depth 3 only the small
    // classes reach it below.
    if (depth == 4 && lf_lookupWithCargoPreference(ac, kGenericAirline, ac.type)) {
        step = 4;
        return;
    }
    if (!lf_isSmallClass(lf_sizeClass(ac)))
        return; // large, heavy and high-performance aircraft go no further
    // A private aircraft has already tried the generic airline at the start of
    // lf_matchAfterRegcode.
    if (depth >= 3 && ac.airline != kPrivateAirline && lf_lookupWithCargoPreference(ac, kGenericAirline, ac.type)) {
        step = 4;
        return;
    }
    // Step 5 ignores the airline. A cargo aircraft looks only in the cargo table here, with no
    // fall back to passenger titles.
    if (lf_lookupModel(ac, ac.type)) {
        step = 5;
        return;
    }
    // Step 6 takes the first similar type, in the order of the list, that has any title.
    for (const std::string& model : gf_getSimilarTypes(ac.type)) {
        if (lf_lookupModel(ac, model)) {
            step = 6;
            return;
        }
    }
}
