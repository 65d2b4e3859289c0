/*
 * Decodes one airport record of a BGL scenery file, held as BglWords, into a BglAirport.
 * gf_decodeBglAirport reads the record header, then walks the subrecords by their size fields. It
 * collects names itself and hands helipad and parking subrecords to lf_decodeHelipads and
 * lf_decodeParkings. All decoders of one record share a BglAirportDecoding, whose used names and
 * helipad positions keep stand names and helipad spots unique within that airport. A bad spot is
 * skipped on its own, with a scan message, so a damaged entry costs only itself. Offsets are bytes
 * from the start of the record or subrecord.
 */
#include "airports/bgl_airport.h"

#include "core/log.h"
#include "core/text.h"
#include "liveries/scan_messages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <fmt/format.h>

namespace {

constexpr std::uint16_t kNameSubrecord = 0x0019;
constexpr std::uint16_t kHelipadSubrecord = 0x0026;
constexpr std::uint16_t kParkingsOld = 0x003D;
constexpr std::uint16_t kParkingsNew = 0x00AD;

constexpr std::size_t kSubrecordHeader = 6; // u16 id, i32 size
constexpr int kMaxNameField = 45; // declared name lengths above this are cut to it
constexpr double kLongitudeFactor = 360.0 / (3.0 * 268435456.0);
constexpr double kLatitudeFactor = 180.0 / 536870912.0;
constexpr std::array<const char*, 12> kNamePrefixes{"", "r", "p", "np", "ep", "sep", "sp", "swp", "wp", "nwp", "g", ""};
constexpr std::array<char, 6> kSuffixLetters{'a', 'b', 'c', 'd', 'e', 'f'};

// Scales raw units onto 360 degrees: 402653184 gives 180 − 180 = 0, and 805306368 gives 180.
// Larger raw values give more than 180, and lf_isUsablePosition later refuses them.
double lf_bglLongitude(std::uint32_t value)
{
    return value * kLongitudeFactor - 180.0;
}

// Counts down from the north pole: 0 gives 90, 268435456 gives 0 and 536870912 gives −90. Larger
// raw values fall below −90.
double lf_bglLatitude(std::uint32_t value)
{
    return 90.0 - value * kLatitudeFactor;
}

// The 'unset' mark of a position lies at or right next to 0,0.
bool lf_isUsablePosition(LatLon position)
{
    // Written as a negated range test so that a NaN coordinate fails every comparison and is
    // refused.
    if (!(position.latitude >= -90.0 && position.latitude <= 90.0 && position.longitude >= -180.0 &&
          position.longitude <= 180.0))
        return false;
    return !(position.latitude >= 0.0 && position.latitude <= 0.0009 && position.longitude >= 0.0 &&
             position.longitude <= 0.05);
}

LatLon lf_readPosition(const BglWords& data, std::size_t longitudeOffset)
{
    // The latitude word follows the longitude word, 4 bytes later.
    return {lf_bglLatitude(data.u32At(longitudeOffset + 4)), lf_bglLongitude(data.u32At(longitudeOffset))};
}

std::string lf_positionText(LatLon position)
{
    std::string text;
    gf_formatLatLon(position, text);
    return text;
}

// How many name bytes the word walk takes: offsets 6 and 7, then whole words, then at most two
// of the bytes left over. A declared 41 gives 40 bytes, a declared 0 or 1 gives 2, 45 gives 44.
std::size_t lf_nameByteCount(int declared)
{
    const int n = std::min(declared, kMaxNameField);
    const int words = (n - 2) / 4;
    const int leftOver = n - 2 - 4 * words;
    return static_cast<std::size_t>(2 + 4 * std::max(words, 0) + std::clamp(leftOver, 0, 2));
}

// Degrees to radians; 0 (and a value that is no number) stands for north and is kept as 2 pi.
double lf_bglHeading(float degrees)
{
    if (degrees == 0.0f || !std::isfinite(degrees))
        return geo::kTwoPi;
    return degrees * geo::kDegToRad;
}

// The name itself, or with the first free suffix letter; false when all six letters are taken.
bool lf_makeUniqueName(BglAirportDecoding& decoding, BglStand& stand)
{
    // usedNames holds every parking name already taken in this airport; insert reports whether
    // this one was new.
    if (decoding.usedNames.insert(stand.name).second)
        return true;
    decoding.airport.nameClash = true;
    stand.nameSuffixed = true;
    // A clashing p5 becomes p5a, and the next clash gives p5b, up to p5f. The seventh duplicate is
    // refused, and the caller drops that stand.
    for (const char letter : kSuffixLetters) {
        std::string candidate = stand.name + letter;
        if (decoding.usedNames.insert(candidate).second) {
            stand.name = std::move(candidate);
            stand.suffix = std::string(1, letter);
            return true;
        }
    }
    return false;
}

// Fixed fields of one parking item: packed bits at 0, radius at 4, heading at 8, and the position
// from 28.
struct ParkingItem {
    std::uint32_t bits = 0;
    float radius = 0.0f;
    float heading = 0.0f;
    LatLon position;
};

ParkingItem lf_readParkingItem(const BglWords& data, std::size_t item)
{
    return {data.u32At(item), data.floatAt(item + 4), data.floatAt(item + 8), lf_readPosition(data, item + 28)};
}

void lf_decodeOneParking(const BglWords& data, std::size_t item, BglAirportDecoding& decoding,
                         const std::filesystem::path& bglPath)
{
    const ParkingItem parking = lf_readParkingItem(data, item);
    // A radius that is no number is skipped too: kept, it would be written as NAN into the airport file.
    if (!(parking.radius > 1.0f && parking.radius < 200.0f)) {
        gf_addScanMessage(fmt::format("skipped position with radius {:.1F} meters, in {}", parking.radius,
                                      bglPath.string()));
        return;
    }
    BglStand stand;
    // Bits 0–5 pick the name prefix, bits 8–11 the kind and bits 12–23 the number. For example,
    // bits 0x5302 give code 2, kind 3 and number 5, so the name is p5: a ramp spot that is not
    // cargo.
    stand.nameCode = parking.bits & 0x3Fu;
    stand.parkingType = (parking.bits >> 8) & 0xFu;
    stand.number = (parking.bits >> 12) & 0xFFFu;
    stand.name = lf_parkingNamePrefix(stand.nameCode) + std::to_string(stand.number);
    if (stand.parkingType < 1 || stand.parkingType > 11)
        return; // fuel, vehicles and unknown kinds: no aircraft parks there
    if (!lf_isUsablePosition(parking.position)) {
        gf_addScanMessage(fmt::format("lat/lon: {}, incorrect (skipped) ", lf_positionText(parking.position)));
        return;
    }
    const std::string plainName = stand.name;
    if (!lf_makeUniqueName(decoding, stand)) {
        gf_addScanMessage(fmt::format("{}Warning more then 6 the same ids {}, in {}", "===> ", plainName,
                                      bglPath.string()));
        return;
    }
    stand.latitude = parking.position.latitude;
    stand.longitude = parking.position.longitude;
    stand.heading = lf_bglHeading(parking.heading);
    stand.radiusMetres = parking.radius;
    stand.cargo = stand.parkingType == 5;
    // Kinds 1 to 7 count as ramp and 8 to 11 do not; kind 5 alone is cargo.
    stand.ramp = stand.parkingType < 8;
    decoding.airport.stands.push_back(std::move(stand));
}

} // namespace

BglIdentifier lf_decodeIdentifierOrRegionCode(std::uint32_t packed)
{
    BglIdentifier result;
    bool blank = false;
    try {
        // The code sits above the low 5 bits as a base-38 number. Each digit is taken from the low
        // end and inserted at the front, so the text reads most significant first. Digits 2 to 11
        // become '0' to '9', and digits 12 to 37 become 'A' to 'Z'.
        std::uint32_t value = packed >> 5;
        if (value < 38)
            value = 0; // a single digit is no code at all
        for (; value > 0; value /= 38) {
            const std::uint32_t digit = value % 38;
            char character = ' ';
            if (digit == 0)
                blank = true;
            else if (digit >= 2 && digit <= 11)
                character = static_cast<char>(digit + 46);
            else
                character = static_cast<char>(digit + 53);
            result.text.insert(result.text.begin(), character);
        }
    } catch (const std::exception&) {
        gf_log(fmt::format("! Exception in {}", "lf_decodeIdentifierOrRegionCode"));
    }
    // Only four characters with no 0 digit pass. For example, value 12·38 + 13 = 469 gives AB,
    // which has two characters and is not accepted.
    result.accepted = result.text.size() == 4 && !blank;
    return result;
}

std::string lf_decodeAirportNAME(const BglWords& data, std::size_t subrecord)
{
    try {
        // declared is the subrecord size less its header, so a size below 6 gives a negative
        // count. lf_nameByteCount still turns that into 2 bytes: −3 gives words −1, leftover −1
        // clamped to 0.
        const int declared = static_cast<int>(data.u16At(subrecord + 2)) - static_cast<int>(kSubrecordHeader);
        const std::size_t length = lf_nameByteCount(declared);
        const std::size_t first = subrecord + kSubrecordHeader;
        // A name that would run past the file's bytes gives an empty name instead of a read out of
        // range.
        if (first + length > data.bytes.size()) {
            gf_log(fmt::format("! o3: {} of d out of range nrDWORDS: {}", subrecord / 4, data.wordCount()));
            return {};
        }
        std::string name(reinterpret_cast<const char*>(data.bytes.data() + first), length);
        // Padding NULs at the end of the fixed-length field are dropped.
        while (!name.empty() && name.back() == '\0')
            name.pop_back();
        return name;
    } catch (const std::exception&) {
        gf_log(std::string("lf_decodeAirportNAME") + "EXCEPTION");
        return {};
    }
}

void lf_decodeHelipads(const BglWords& data, std::size_t subrecord, BglAirportDecoding& decoding)
{
    const float width = data.floatAt(subrecord + 28);
    const LatLon position = lf_readPosition(data, subrecord + 12);
    if (!lf_isUsablePosition(position)) {
        gf_addScanMessage("lat/lon helipad incorrect (skipped): " + lf_positionText(position));
        return;
    }
    const auto same = [&](LatLon taken) {
        return taken.latitude == position.latitude && taken.longitude == position.longitude;
    };
    // The check uses exact coordinate equality against helipads already kept. The position is
    // stored only after the width check, so a helipad skipped for its width does not block a later
    // one at the same spot.
    if (std::any_of(decoding.helipadPositions.begin(), decoding.helipadPositions.end(), same)) {
        gf_addScanMessage("double helipad " + decoding.airport.name + " (skipped) " + lf_positionText(position));
        return;
    }
    if (!std::isfinite(width))
        return; // no size to give it a circle
    decoding.helipadPositions.push_back(position);
    BglStand stand;
    stand.number = decoding.helipadCounter++;
    stand.name = fmt::format("helipad{}", stand.number);
    stand.latitude = position.latitude;
    stand.longitude = position.longitude;
    stand.heading = lf_bglHeading(data.floatAt(subrecord + 32)); // after surface, colour, position, length, width
    // The stand circle's radius is half the pad width.
    stand.radiusMetres = width * 0.5;
    stand.heli = true;
    decoding.airport.stands.push_back(std::move(stand));
}

void lf_decodeParkings(const BglWords& data, std::size_t subrecord, BglAirportDecoding& decoding, bool newLayout,
                       const std::filesystem::path& bglPath)
{
    // The item count is at offset 6 and the subrecord size at offset 2; items start at 8, right
    // after them.
    const std::uint32_t count = data.u16At(subrecord + 6);
    const std::int32_t size = data.i32At(subrecord + 2);
    const std::size_t end = subrecord + static_cast<std::size_t>(std::max(size, 0));
    const std::size_t fixedPart = newLayout ? 40 : 36;
    std::size_t item = subrecord + 8;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (item + fixedPart > end)
            break; // the list claims more spots than it holds
        lf_decodeOneParking(data, item, decoding, bglPath);
        // Each item takes 36 bytes in the old layout or 40 in the new, plus 4 per airline code,
        // whose count is the byte at 3. An old-layout item with two codes therefore takes 44
        // bytes.
        item += fixedPart + 4 * static_cast<std::size_t>(data.u8At(item + 3)); // plus its airline codes
    }
}

std::string lf_parkingNamePrefix(std::uint32_t code)
{
    if (code < kNamePrefixes.size())
        return kNamePrefixes[code];
    // Codes past the table become characters from 53 on; code 12 gives 'A'.
    return std::string(1, static_cast<char>((code & 0x3Fu) + 53));
}

std::int32_t gf_bglAltitudeFeet(std::int32_t millimetres)
{
    // 100000 mm gives 328.08 feet, rounded to 328. Results below −20 or above 10000 are taken as
    // no usable elevation and give 0.
    const double feet = std::round(millimetres * 3.2808399 / 1000.0);
    if (feet < -20.0 || feet > 10000.0)
        return 0;
    return static_cast<std::int32_t>(feet);
}

BglAirport gf_decodeBglAirport(const BglWords& data, std::size_t record, bool newLayout, std::string code,
                               const std::filesystem::path& bglPath)
{
    BglAirportDecoding decoding;
    BglAirport& airport = decoding.airport;
    airport.code = std::move(code);
    airport.newLayout = newLayout;
    airport.bglPath = bglPath;
    airport.position = lf_readPosition(data, record + 12);
    airport.elevationFeet = gf_bglAltitudeFeet(data.i32At(record + 20));

    // The record's size at offset 2 bounds the walk; a negative size leaves end before the first
    // subrecord, so nothing is walked.
    const std::size_t end = record + static_cast<std::size_t>(std::max(data.i32At(record + 2), 0));
    const std::uint16_t parkingsId = newLayout ? kParkingsNew : kParkingsOld;
    // Subrecords begin after the fixed record header: 60 bytes in the new layout and 56 in the
    // old.
    for (std::size_t sub = record + (newLayout ? 60 : 56); sub < end;) {
        const std::uint16_t id = data.u16At(sub);
        const std::int32_t size = data.i32At(sub + 2);
        if (id == kNameSubrecord) {
            std::string name = lf_decodeAirportNAME(data, sub);
            // names keeps every name met, in order, even when the single name below is cleared.
            airport.names.push_back(name);
            if (airport.name.empty())
                airport.name = std::move(name);
            else if (airport.name != name)
                airport.name.clear(); // two different names: the record does not say which
        } else if (id == kHelipadSubrecord) {
            lf_decodeHelipads(data, sub, decoding);
        } else if (id == parkingsId) {
            lf_decodeParkings(data, sub, decoding, newLayout, bglPath);
            break; // later parking lists are not looked at
        }
        if (size < static_cast<std::int32_t>(kSubrecordHeader))
            break; // a subrecord that does not advance would hold the walk for ever
        sub += static_cast<std::size_t>(size);
    }
    airport.helipadCount = decoding.helipadCounter - 1;
    return std::move(decoding.airport);
}
