/*
 * Builds an aircraft's description from identity data and provides the texts derived from it.
 * These are the fixed-width aimo key, the labels of log lines, and callsign handling for the
 * trailing '_' that marks a ghost. The category comes from the size class of the type code, and
 * the take-off and landing figures are copied from that category's row of kManoeuvres. The pitches
 * are then varied at random and converted to radians.
 */
#include "engine/ac_identity.h"

#include "core/geodesy.h"
#include "core/log.h"
#include "params/random.h"
#include "liveries/livery_services.h"
#include "params/parameters.h"

#include <array>
#include <fmt/format.h>

namespace {

// What every aircraft of a category does on take-off and landing: passes of the flare, the
// touchdown, the rotation and the climb, and the rotation and climb angles (degrees, negative
// is nose up).
struct CategoryManoeuvres {
    std::uint32_t flarePasses;
    std::uint32_t touchdownPasses;
    std::uint32_t rotationPasses;
    std::uint32_t climbPasses;
    double rotationAngle;
    double climbAngle;
};

// Rows are picked by category through gf_categoryEntry, and the trailing comments name each row's
// category. Angles stay in degrees here and are converted only after gf_makeAircraftDescription
// varies them.
constexpr std::array<CategoryManoeuvres, kCategoryCount> kManoeuvres{{
    {250, 250, 100, 200, -9.0, -15.0},  // Light
    {300, 300, 200, 250, -8.0, -18.0},  // Buzjets
    {400, 350, 200, 300, -6.0, -16.5},  // Large
    {450, 450, 250, 400, -5.0, -12.5},  // Heavy
    {150, 150, 100, 200, -6.0, -20.0},  // HighPerf
    {100, 100, 100, 100, -20.0, -30.0}, // Rotorcraft
}};

std::string lf_routeText(const AcDescription& desc)
{
    // Eight blanks match the width of "{:3}->{:3}" for three-letter codes, so labels stay aligned
    // when no route is known. When only one code is known, the other is padded to three blanks.
    if (desc.origin.empty() && desc.destination.empty())
        return std::string(8, ' ');
    return fmt::format("{:3}->{:3}", desc.origin, desc.destination);
}

} // namespace

AcDescription gf_makeAircraftDescription(const AcIdentity& identity)
{
    AcDescription desc;
    desc.airline = identity.airline;
    desc.type = identity.type;
    desc.origin = identity.departure;
    desc.destination = identity.destination;
    desc.callsign = identity.callsign;
    desc.cs = identity.coupledCallsign1;
    desc.csSuffix = identity.coupledCallsign2;
    desc.registration = identity.registration;
    desc.flag = identity.flag;
    // The category depends on the size class of the type code, while the half wingspan comes
    // straight from the type.
    desc.category = gf_categoryOf(gf_modelSizeClass(desc.type));
    desc.halfWingspan = gf_wingspanOf(desc.type);
    const CategoryManoeuvres& row = gf_categoryEntry(kManoeuvres, desc.category);
    desc.flarePasses = row.flarePasses;
    desc.touchdownPasses = row.touchdownPasses;
    desc.rotationPasses = row.rotationPasses;
    desc.climbPasses = row.climbPasses;
    // The random variation is applied to the degree value, and the result is converted to radians,
    // the unit the pitch fields hold.
    desc.rotationPitch = gf_randomVariation(row.rotationAngle, 2.5) * geo::kDegToRad;
    desc.climbPitch = gf_randomVariation(row.climbAngle, 5.0) * geo::kDegToRad;
    return desc;
}

bool gf_isCallsignUsable(const AcDescription& desc)
{
    return !desc.callsign.empty() && desc.callsign != "@@@@@@@@" && desc.callsign.size() <= 8;
}

bool gf_sameKeyPair(const KeyPair& a, const KeyPair& b)
{
    return a.first == b.first && a.second == b.second;
}

bool gf_sameKeyPair(const AcDescription& a, const AcDescription& b)
{
    // Views on the descriptions' own strings, used only within this call.
    return gf_sameKeyPair(KeyPair{a.airline, a.type}, KeyPair{b.airline, b.type});
}

std::string gf_aimoKey(std::string_view airline, std::string_view type)
{
    // Pads the airline to three and the type to four characters, so "AB" and "B73" give "AB  B73
    // "; fmt does not cut longer codes.
    return fmt::format("{:3} {:4}", airline, type);
}

std::string gf_aimoKey(const AcDescription& desc)
{
    return gf_aimoKey(desc.airline, desc.type);
}

std::string gf_flightKeyWithSuffix(const AcDescription& desc)
{
    return fmt::format("{} {}", gf_aimoKey(desc), desc.registration);
}

std::string lf_aircraftLabelText(const AcDescription& desc)
{
    // Callsign and registration are padded to eight, and lf_routeText keeps the route at eight
    // too, so lines for different aircraft line up.
    return fmt::format("{:8} {:8} {}", desc.callsign, desc.registration, lf_routeText(desc));
}

std::string gf_aircraftLabel(const AcDescription& desc)
{
    return fmt::format("{} {}", lf_aircraftLabelText(desc), gf_aimoKey(desc));
}

std::string gf_aircraftLabelAt(const AcDescription& desc)
{
    // Gives the same text as gf_aircraftLabel.
    return gf_aircraftLabel(desc);
}

std::string gf_aircraftShortLabel(const AcDescription& desc)
{
    // Unlike gf_aircraftLabel, only the callsign is padded and no route is shown.
    return fmt::format("{:8} {} {}", desc.callsign, desc.registration, gf_aimoKey(desc));
}

bool gf_isGhostCallsign(std::string_view callsign)
{
    return !callsign.empty() && callsign.back() == '_';
}

std::string gf_withoutGhostMark(std::string_view callsign)
{
    // Strips every trailing '_': "AB12__" becomes "AB12", while gf_withoutOneGhostMark gives
    // "AB12_".
    while (gf_isGhostCallsign(callsign))
        callsign.remove_suffix(1);
    return std::string(callsign);
}

std::string gf_withoutOneGhostMark(std::string_view callsign)
{
    // Only a ghost callsign loses a character; any other comes back unchanged.
    return std::string(gf_isGhostCallsign(callsign) ? gf_callsignWithoutLast(callsign) : callsign);
}

bool lf_detail()
{
    // LOG is read on every call, so a change applies to the next line.
    return LOG.value.load();
}

void lf_logDetail(const std::string& line)
{
    if (lf_detail())
        gf_log(line);
}

std::string_view gf_callsignWithoutLast(std::string_view callsign)
{
    // An empty callsign stays empty instead of underflowing size() - 1.
    return callsign.empty() ? callsign : callsign.substr(0, callsign.size() - 1);
}
